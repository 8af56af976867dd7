// VXViewerHost: the services the host offers a viewer plug-in object, in their fixed slot order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pluginapi/Receiver.h"

class CFieldRecord;
class CMsgBase;
struct MsgTypeList;

// Handed to a viewer with VXViewer::SetHost; valid until the viewer is released. A viewer may call
// these on any thread: from inside VXViewer::OnMessage (the receiver's delivering thread) or from
// its own window thread. Receivers are found by their index (1 to 8); 0 means "any subscribed one"
// where a comment says so.
class VXViewerHost
{
public:
    virtual ~VXViewerHost() = default;
    // The viewer's view window is gone: the host forgets the viewer's record. GUI thread.
    virtual void OnViewClosed() = 0;
    // The viewer's properties become its plug-in's defaults. GUI thread.
    virtual bool SaveDefaults() = 0;
    // Message-type name of an ID from the first subscribed receiver; points at the host's buffer for
    // this viewer, valid until the next call; empty when nothing matched.
    virtual const std::string* GetMsgNameById(int protocolType, std::uint16_t id) = 0;
    // History count and limit of any receiver; false when no receiver has the index.
    virtual bool GetHistoryInfo(int receiverIndex, int* count, int* maximum) = 0;
    // Kind 1 the oldest, 2 the newest kept message of that subscribed receiver; kind 3 the message with
    // that serial number (index 0: any receiver of the program). The message comes with one reference
    // for the caller, who gives it back with CMsgBase::Release. Null when none.
    virtual CMsgBase* GetHistoryMessage(int kind, std::uint32_t serial, int receiverIndex) = 0;
    // Opens a message window on the kept message with that serial number. GUI thread.
    virtual bool OpenMessageWindow(std::uint32_t serial) = 0;
    // Replaces the lists by one list per protocol of the first subscribed receiver with that index
    // (0: the first subscribed receiver).
    virtual void GetMsgTypeLists(std::vector<MsgTypeList>* lists, int receiverIndex) = 0;
    // A new message of a type name by that subscribed receiver (0: the first); see
    // VXReceiver::CreateMsgByName for *inOut.
    virtual bool CreateMsgByName(int receiverIndex, int protocolType, const char* name, CMsgBase** inOut) = 0;
    // Sends the message through the subscribed receiver of the message's receiver index.
    virtual bool SendMsg(CMsgBase* message) = 0;
    // Index and name of every receiver of the program, in registry order (the list is replaced).
    virtual bool GetReceivers(std::vector<ReceiverEntry>* receivers) = 0;
    // Subscribes to / leaves the receiver with that index. GUI thread.
    virtual bool Subscribe(int receiverIndex) = 0;
    virtual bool Unsubscribe(int receiverIndex) = 0;
    // The almanac and ephemeris of a receiver: PRN lists of the 32 slots (0 for an empty slot) and
    // the record of one PRN. False when no receiver has the index or nothing is there.
    virtual bool GetEphemerisPrns(int receiverIndex, std::vector<std::uint16_t>* prns) = 0;
    virtual bool GetAlmanacPrns(int receiverIndex, std::vector<std::uint16_t>* prns) = 0;
    virtual bool GetEphemeris(int receiverIndex, std::uint16_t prn, CFieldRecord* record) = 0;
    virtual bool GetAlmanac(int receiverIndex, std::uint16_t prn, CFieldRecord* record) = 0;
    // The program folder; false when it is not known.
    virtual bool GetAppFolder(std::string* folder) = 0;
    // One line into the event console, already formatted (printf-style callers format it first with
    // platform::FormatC, so a '%' in a name is never read as a format).
    virtual void Log(const std::string& line) = 0;
    // value (not 0) goes to every other viewer's VXViewer::OnViewerBroadcast; a broadcast made while
    // this viewer's own broadcast runs is dropped.
    virtual void Broadcast(std::uintptr_t value) = 0;
};
