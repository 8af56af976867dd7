// The program-wide list of open message windows: which of them renew themselves with new messages of
// their type, handing new descriptions to them from any thread, and closing them all. Free of widgets:
// the windows take part through IOpenMsgDialog.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class CMsgDesc;

// What the list needs of an open message window. The identity values do not change while the window
// is listed.
class IOpenMsgDialog
{
public:
    virtual ~IOpenMsgDialog() = default;
    virtual bool AutoRenew() const = 0;
    virtual const std::string& ProtocolName() const = 0;
    virtual const std::string& TypeName() const = 0;
    virtual std::int32_t ReceiverIndex() const = 0;
    // Any thread, under the list's lock: takes over one reference on desc (already added) and hands
    // it to the window's own thread, which shows and releases it; never touches the window here.
    virtual void Post(CMsgDesc* desc) = 0;
    // GUI thread, without the list's lock: closes the window (and the frame that hosts it); the
    // window leaves the list while it goes.
    virtual void Close() = 0;
};

class COpenMsgDialogList
{
public:
    // The one list of the program.
    static COpenMsgDialogList& Instance();

    // A window adds itself when it opens (at the tail) and removes itself when it goes.
    void Add(IOpenMsgDialog* dialog);
    void Remove(IOpenMsgDialog* dialog);
    std::size_t Count() const;

    // Any thread: whether an auto-renewing window shows messages of these three values.
    bool FindOpen(const std::string& protocolName, const std::string& typeName, std::int32_t receiverIndex) const;
    // Any thread: each matching auto-renewing window gets its own reference on desc. The caller keeps
    // its reference. Returns how many windows got one.
    int PublishToOpen(CMsgDesc* desc);
    // GUI thread: closes every listed window, oldest first, until none is left.
    void CloseAll();

private:
    bool Matches(const IOpenMsgDialog& dialog, const std::string& protocolName, const std::string& typeName,
                 std::int32_t receiverIndex) const;

    mutable std::mutex mutex_;
    std::vector<IOpenMsgDialog*> dialogs_;
    // Read without the lock so the per-message check costs nothing while no window is open.
    std::atomic<std::size_t> count_{0};
};
