// The character filter of the field grid's cell editor: which typed characters a value may take.
#pragma once

#include <string>

struct CellFilter
{
    int minLength = 0; // kept for the editor's owner; typing is not limited by it
    int maxLength = 512;
    bool numeric = false;
    bool decimal = false; // with numeric: one decimal separator ('.' or ',') allowed
    bool upperCase = false;
    bool time = false; // digits with ':' and '.'

    // numeric on with the decimal switch; clears the time switch.
    void SetNumeric(bool on, bool withDecimal);
    // Time on: numeric on, decimal off.
    void SetTime();

    // Whether ch may be typed into text with the caret at `caret` and a selection or not. Backspace is
    // always accepted.
    bool Accepts(const std::string& text, int caret, bool hasSelection, char ch) const;
};
