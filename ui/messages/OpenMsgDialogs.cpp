/*
 * Tracks the open message windows and hands new descriptions to the ones that show the same
 * message stream and renew themselves. One mutex guards the list for changes, lookups and
 * deliveries, while an atomic copy of its size lets lookups and deliveries return without locking
 * when no window is listed.
 */
#include "ui/messages/OpenMsgDialogs.h"

#include <algorithm>

#include "messages/MsgDesc.h"

COpenMsgDialogList& COpenMsgDialogList::Instance()
{
    static COpenMsgDialogList list;
    return list;
}

void COpenMsgDialogList::Add(IOpenMsgDialog* dialog)
{
    if (dialog == nullptr)
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (std::find(dialogs_.begin(), dialogs_.end(), dialog) != dialogs_.end())
        return;
    dialogs_.push_back(dialog);
    count_.store(dialogs_.size(), std::memory_order_release);
}

void COpenMsgDialogList::Remove(IOpenMsgDialog* dialog)
{
    std::lock_guard<std::mutex> lock(mutex_);
    dialogs_.erase(std::remove(dialogs_.begin(), dialogs_.end(), dialog), dialogs_.end());
    count_.store(dialogs_.size(), std::memory_order_release);
}

std::size_t COpenMsgDialogList::Count() const
{
    return count_.load(std::memory_order_acquire);
}

bool COpenMsgDialogList::Matches(const IOpenMsgDialog& dialog, const std::string& protocolName,
                                 const std::string& typeName, std::int32_t receiverIndex) const
{
    // The renew flag comes first, so a window that is not renewing never matches, whatever stream
    // it shows.
    return dialog.AutoRenew() && dialog.ProtocolName() == protocolName && dialog.TypeName() == typeName &&
           dialog.ReceiverIndex() == receiverIndex;
}

bool COpenMsgDialogList::FindOpen(const std::string& protocolName, const std::string& typeName,
                                  std::int32_t receiverIndex) const
{
    if (Count() == 0)
        return false;
    std::lock_guard<std::mutex> lock(mutex_);
    return std::any_of(dialogs_.begin(), dialogs_.end(), [&](const IOpenMsgDialog* dialog) {
        return Matches(*dialog, protocolName, typeName, receiverIndex);
    });
}

int COpenMsgDialogList::PublishToOpen(CMsgDesc* desc)
{
    if (desc == nullptr || Count() == 0)
        return 0;
    const std::string* protocol = desc->GetProtocolName();
    const std::string protocolName = protocol != nullptr ? *protocol : std::string();
    const std::string& typeName = desc->GetName();
    const CMsgBase* message = desc->GetMessage();
    const std::int32_t receiverIndex = message != nullptr ? message->GetReceiverIndex() : 0;
    int posted = 0;
    // Held through the whole loop: a window being destroyed waits in Remove until its delivery is
    // done.
    std::lock_guard<std::mutex> lock(mutex_);
    for (IOpenMsgDialog* dialog : dialogs_)
    {
        if (!Matches(*dialog, protocolName, typeName, receiverIndex))
            continue;
        // Post takes over one reference per window, so three matches add three; the caller's own
        // reference is untouched.
        desc->AddRef();
        dialog->Post(desc);
        ++posted;
    }
    return posted;
}

void COpenMsgDialogList::CloseAll()
{
    for (;;)
    {
        IOpenMsgDialog* head = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (dialogs_.empty())
                return;
            head = dialogs_.front();
        }
        // Called with the mutex free, because closing a window calls Remove, which locks it again.
        // The window may be deleted here, so head must not be dereferenced afterwards.
        head->Close();
        // A window that failed to leave the list on closing must not keep this loop going forever.
        Remove(head);
    }
}
