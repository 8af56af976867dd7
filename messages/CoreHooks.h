// The two services the message model needs from the rest of the program: an event-console line
// printer and the message windows. Each is set once at start-up; until then a default serves.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/Numbers.h"

class CMsgBase;
class CMsgDesc;
class CMsgDialog;
class IMsgOwner;

namespace hooks
{

// ---- Line printer ----

// Receives the one-line reports of the message model and the protocols (validation errors, version
// requests). Called from any thread (device, player, converter and GUI threads); an implementation
// must be thread-safe and must not call back into the protocol that printed.
class ILinePrinter
{
public:
    virtual ~ILinePrinter() = default;
    // line: one line of text without its line end.
    virtual void PrintLine(std::string_view line) = 0;
};

// Installs the printer (not owned; it must outlive every use, so reset it with nullptr only after
// the threads that print have stopped). nullptr restores the default, which writes each line and
// a line feed to standard error. Thread-safe.
void SetLinePrinter(ILinePrinter* printer);
// The installed printer, or nullptr while the default serves.
ILinePrinter* GetLinePrinter();

// One line through the installed printer (or to standard error).
void PrintLine(std::string_view line);
// printf-style line formatted in the C locale (platform::FormatC), then PrintLine.
void PrintFormatted(std::string_view format, std::initializer_list<platform::FormatArg> args);

// ---- Message windows ----

// Opening and renewing the message windows of the user interface. Until the UI installs its
// implementation a default serves that opens nothing and finds no window.
class IMsgWindows
{
public:
    virtual ~IMsgWindows() = default;

    // GUI thread. Creates an edit window (editable, for a template message) or a read-only show
    // window on the description, whose owner is already set. The show window renews itself when
    // autoRenew is true. The window receives owner (may be null) for the messages it builds, takes
    // its own reference on desc for as long as it is open and is titled with the receiver's name,
    // " - " and title. Returns the window, or null when it could not be created (then nothing of it
    // remains). The caller keeps and releases its own reference on desc.
    virtual CMsgDialog* OpenDialog(CMsgDesc* desc, IMsgOwner* owner, bool editable, bool autoRenew,
                                   const std::string& title) = 0;

    // Any thread (called for every message a receiver history appends, on the delivering thread).
    // True when an open auto-renewing window shows a message of this protocol name, type name and
    // receiver index. Must be cheap while no window is open.
    virtual bool FindOpen(const std::string& protocolName, const std::string& typeName,
                          std::int32_t receiverIndex) = 0;

    // Any thread. Hands desc to every open auto-renewing window whose protocol name, type name and
    // receiver index equal those of desc's message; each takes its own reference (CMsgDesc::AddRef)
    // and shows and releases it on the GUI thread. Nothing for null. The caller keeps its reference.
    virtual void PublishToOpen(CMsgDesc* desc) = 0;
};

// Installs the window service (not owned; it must outlive every use). nullptr restores the
// default. Thread-safe.
void SetMsgWindows(IMsgWindows* windows);
// The installed service, or the default that does nothing.
IMsgWindows& GetMsgWindows();

// What every message class's CMsgBase::OpenDialog does: makes the message's description (no
// description, no window), sets its owner, asks the window service for an edit window when the
// message is a template (status 7) or else a show window with autoRenew, titled with the
// description text; then releases its own description reference. GUI thread.
CMsgDialog* OpenMessageDialog(CMsgBase& message, IMsgOwner* owner, bool autoRenew);

// What every message class's CMsgBase::PublishToWindows does: when an open window watches this
// message's protocol name, type name and receiver index, makes a description, publishes it and
// releases it. Called on the delivering thread after the history append.
void PublishToMessageWindows(CMsgBase& message);

} // namespace hooks
