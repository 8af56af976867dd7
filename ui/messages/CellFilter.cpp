/*
 * Decides for each typed character whether a cell may take it; SetNumeric and SetTime choose the
 * rules that Accepts applies, and the finished text is not checked as a whole.
 */
#include "ui/messages/CellFilter.h"

void CellFilter::SetNumeric(bool on, bool withDecimal)
{
    numeric = on;
    decimal = withDecimal;
    time = false;
}

void CellFilter::SetTime()
{
    time = true;
    // Needed for times too, because Accepts lets everything through before its time test when this
    // is off.
    numeric = true;
    decimal = false;
}

bool CellFilter::Accepts(const std::string& text, int caret, bool hasSelection, char ch) const
{
    if (ch == '\b')
        return true;
    if (static_cast<int>(text.size()) >= maxLength && !hasSelection)
        return false;
    if (!numeric)
        return true;
    if (ch >= '0' && ch <= '9')
        return true;
    if ((ch == '-' || ch == '+') && caret == 0 && !time)
        return true;
    if (time)
        return ch == ':' || ch == '.';
    // One separator in all: "1.5" takes neither another point nor a comma.
    if (decimal)
        return (ch == ',' || ch == '.') && text.find_first_of(",.") == std::string::npos;
    // Integers, decimal or hexadecimal ("0x1F").
    if (ch == 'x')
        return caret == 1 && !text.empty() && text[0] == '0';
    if ((ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F'))
        return caret >= 2 && text.size() >= 2 && text[1] == 'x';
    return false;
}
