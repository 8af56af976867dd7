// Receiver lists: connection, recording and combo rows, and the CVXReceiverList snapshot.
#include "core/ReceiverList.h"

#include "core/Receiver.h"
#include "pluginapi/PluginObject.h"
#include "protocols/framework/Protocol.h"

namespace
{
// Builds list rows by walking the live receivers, and answers look-ups by position from a snapshot
// of names and indices. The row functions hand out receiver pointers, while the snapshot keeps
// indices and GetReceiver resolves them anew on each call. Before the first Refresh the snapshot
// is empty, so look-ups give defaults. Protocol and baud-rate queries build on GetReceiver and
// take the first matching entry.
constexpr int kLargestBaudRate = 256000;
} // namespace

std::vector<ConnectionRow> GetConnectionRows()
{
    std::vector<ConnectionRow> rows;
    CVXReceiver::ForEach(
        [&rows](CVXReceiver* receiver)
        {
            VXDevice* device = receiver->GetDevice();
            // A device that failed while open is listed too: the user reopens it from these lists.
            if (device == nullptr || (!device->IsOpen() && !receiver->IsDeviceLost()))
            {
                return;
            }
            ConnectionRow row;
            row.name = *receiver->GetName();
            const PortInfo* port = device->GetPortInfo();
            if (port != nullptr && !port->portName.empty())
            {
                row.device = port->portName + " - ";
            }
            // Appends, because the port prefix may already be in place; a plain assignment would
            // lose it.
            row.device += device->GetObjectName();
            row.receiver = receiver;
            rows.push_back(std::move(row));
        });
    return rows;
}

std::vector<RecordingRow> GetRecordingRows()
{
    std::vector<RecordingRow> rows;
    CVXReceiver::ForEach(
        [&rows](CVXReceiver* receiver)
        {
            // One receiver gives a row for each of its recordings, and no row when nothing is
            // being recorded.
            for (const auto& [type, protocol] : receiver->GetRecordings())
            {
                rows.push_back(RecordingRow{*receiver->GetName(), CProtocol::GetTypeName(protocol),
                                            LogTypeName(type), receiver, type, protocol});
            }
        });
    return rows;
}

std::vector<ReceiverComboEntry> GetComboEntries()
{
    std::vector<ReceiverComboEntry> entries;
    CVXReceiver::ForEach(
        [&entries](CVXReceiver* receiver)
        {
            if (!receiver->GetName()->empty())
            {
                entries.push_back(ReceiverComboEntry{*receiver->GetName(), receiver});
            }
        });
    return entries;
}

void CVXReceiverList::Refresh()
{
    entries_.clear();
    CVXReceiver::GetNamesAndIndices(&entries_);
}

const ReceiverEntry* CVXReceiverList::GetEntry(int i)
{
    // Reset first, so that a position outside the snapshot does not return the entry of the
    // previous look-up.
    scratch_ = ReceiverEntry{};
    if (i >= 0 && i < GetCount())
    {
        scratch_ = entries_[static_cast<std::size_t>(i)];
    }
    return &scratch_;
}

const std::string* CVXReceiverList::GetName(int i)
{
    // Points into scratch_, which GetIndex and GetEntry overwrite too: copy the first name before
    // asking for a second.
    return &GetEntry(i)->name;
}

int CVXReceiverList::GetIndex(int i)
{
    return GetEntry(i)->index;
}

CVXReceiver* CVXReceiverList::GetReceiver(int i)
{
    if (i < 0 || i >= GetCount())
    {
        return nullptr;
    }
    // Reads entries_ directly, so a pointer from GetEntry or GetName survives this call.
    return CVXReceiver::FindByIndex(entries_[static_cast<std::size_t>(i)].index);
}

CProtocol* CVXReceiverList::GetFirstProtocol(int i)
{
    CVXReceiver* receiver = GetReceiver(i);
    return receiver != nullptr && receiver->GetProtocolCount() > 0 ? receiver->GetProtocol(0) : nullptr;
}

int CVXReceiverList::GetProtocolType(int i)
{
    CProtocol* protocol = GetFirstProtocol(i);
    return protocol != nullptr ? protocol->GetType() : -1;
}

// Looks at first protocols only. A type of -1 matches an entry whose receiver is gone or has no
// protocol.
bool CVXReceiverList::HasProtocolType(int type)
{
    for (int i = 0; i < GetCount(); ++i)
    {
        if (GetProtocolType(i) == type)
        {
            return true;
        }
    }
    return false;
}

CVXReceiver* CVXReceiverList::FindWithDevice(int protocolType)
{
    for (int i = 0; i < GetCount(); ++i)
    {
        CVXReceiver* receiver = GetReceiver(i);
        if (receiver != nullptr && GetProtocolType(i) == protocolType && receiver->GetDevice() != nullptr)
        {
            return receiver;
        }
    }
    return nullptr;
}

int CVXReceiverList::SetBaudRate(int protocolType, int baud)
{
    // The limit itself is accepted: 256000 goes on to the device, 256001 returns 0 before a
    // receiver is looked up.
    if (baud <= 0 || baud > kLargestBaudRate)
    {
        return 0;
    }
    CVXReceiver* receiver = FindWithDevice(protocolType);
    // The && binds tighter than the ?:, so a missing receiver gives 0 without touching a device.
    return receiver != nullptr && receiver->GetDevice()->SetBaudRate(baud) ? 1 : 0;
}

std::uint32_t CVXReceiverList::GetBaudRate(int protocolType)
{
    CVXReceiver* receiver = FindWithDevice(protocolType);
    return receiver != nullptr ? receiver->ReadBaudRateField() : 0;
}
