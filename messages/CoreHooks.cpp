// The line printer and message-window hooks: atomic installation and their headless defaults.
#include "messages/CoreHooks.h"

#include <atomic>
#include <cstdio>

#include "messages/MsgBase.h"
#include "messages/MsgDesc.h"

namespace hooks
{
namespace
{

// Holds the installed line printer and window service in two atomic pointers, where null means the
// built-in default. Setters store with release and readers load with acquire, so a thread that
// sees a pointer also sees the object's construction. The message functions build a description,
// lend it to the window service and then drop their own reference.
std::atomic<ILinePrinter*> g_printer{nullptr};
std::atomic<IMsgWindows*> g_windows{nullptr};

// Headless: no window is ever open.
class NoMsgWindows final : public IMsgWindows
{
public:
    CMsgDialog* OpenDialog(CMsgDesc*, IMsgOwner*, bool, bool, const std::string&) override { return nullptr; }
    bool FindOpen(const std::string&, const std::string&, std::int32_t) override { return false; }
    void PublishToOpen(CMsgDesc*) override {}
};

void PrintToStandardError(std::string_view line)
{
    // One write per line, so lines of different threads do not interleave.
    std::string text(line);
    text.push_back('\n');
    std::fwrite(text.data(), 1, text.size(), stderr);
}

} // namespace

void SetLinePrinter(ILinePrinter* printer)
{
    g_printer.store(printer, std::memory_order_release);
}

ILinePrinter* GetLinePrinter()
{
    return g_printer.load(std::memory_order_acquire);
}

void PrintLine(std::string_view line)
{
    // The pointer is loaded once, so a concurrent reset to null cannot slip in between the test
    // and the call.
    if (ILinePrinter* printer = GetLinePrinter())
    {
        printer->PrintLine(line);
    }
    else
    {
        PrintToStandardError(line);
    }
}

void PrintFormatted(std::string_view format, std::initializer_list<platform::FormatArg> args)
{
    PrintLine(platform::FormatC(format, args));
}

void SetMsgWindows(IMsgWindows* windows)
{
    g_windows.store(windows, std::memory_order_release);
}

IMsgWindows& GetMsgWindows()
{
    // A function-local static is initialised once even when several threads arrive together, so
    // the returned reference stays valid.
    static NoMsgWindows none;
    IMsgWindows* windows = g_windows.load(std::memory_order_acquire);
    return windows != nullptr ? *windows : none;
}

CMsgDialog* OpenMessageDialog(CMsgBase& message, IMsgOwner* owner, bool autoRenew)
{
    CMsgDesc* desc = message.CreateDesc();
    if (desc == nullptr)
    {
        return nullptr;
    }
    // The owner must be set before OpenDialog, which expects a description that already has it.
    desc->SetOwner(owner);
    const bool editable = message.GetStatus() == MsgStatus::Template;
    CMsgDialog* dialog = GetMsgWindows().OpenDialog(desc, owner, editable, autoRenew, desc->GetDescription());
    // Also runs when no window was created; an open window keeps its own reference.
    desc->Release();
    return dialog;
}

void PublishToMessageWindows(CMsgBase& message)
{
    static const std::string noName;
    const std::string* protocol = message.GetProtocolName();
    IMsgWindows& windows = GetMsgWindows();
    // Asked before CreateDesc, so a message nobody watches costs no description. A null protocol
    // name is looked up as an empty string.
    if (!windows.FindOpen(protocol != nullptr ? *protocol : noName, message.GetName(),
                          message.GetReceiverIndex()))
    {
        return;
    }
    CMsgDesc* desc = message.CreateDesc();
    if (desc == nullptr)
    {
        return;
    }
    windows.PublishToOpen(desc);
    desc->Release();
}

} // namespace hooks
