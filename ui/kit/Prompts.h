// Message boxes and questions of the program, behind one interface so that tests can answer them.
#pragma once

#include <optional>
#include <string>

class QWidget;

// GUI thread only.
class CPrompts
{
public:
    enum class Icon
    {
        None,
        Information,
        Exclamation,
        Error
    };

    virtual ~CPrompts() = default;
    // A box with an OK button, titled with the application name; returns when it is closed.
    virtual void Show(QWidget* parent, const std::string& text, Icon icon);
    // Yes/No question; true for Yes.
    virtual bool AskYesNo(QWidget* parent, const std::string& text);
    // OK/Cancel question with a warning sign, titled with caption (empty: the application name); true
    // for OK.
    virtual bool AskOkCancel(QWidget* parent, const std::string& text, const std::string& caption = {});
    // A folder chosen by the user; nothing when cancelled.
    virtual std::optional<std::string> AskFolder(QWidget* parent, const std::string& title,
                                                 const std::string& prompt);
    // A file name to save an XML configuration under, starting at proposed; nothing when cancelled.
    virtual std::optional<std::string> AskSaveFile(QWidget* parent, const std::string& proposed);
    // An existing XML configuration to open, starting at proposed; nothing when cancelled.
    virtual std::optional<std::string> AskOpenFile(QWidget* parent, const std::string& proposed);
    // A firmware image to open (".bin", ".cof", ".fsh"), starting at proposed; nothing when cancelled.
    virtual std::optional<std::string> AskFirmwareFile(QWidget* parent, const std::string& proposed);
};

// A dialog that may hold edits nobody has applied. An exit that nobody attends (started by a signal:
// a logout, `timeout`) closes it without asking: it drops the edits and lets go of what it holds of
// the receivers, before the dialog is ended. GUI thread.
class IUnattendedClose
{
public:
    virtual ~IUnattendedClose() = default;
    // The event-console line saying what was dropped; empty when nothing was.
    virtual std::string DropEditsForExit() = 0;
};
