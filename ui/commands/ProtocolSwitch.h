// Replacing a receiver by one that speaks the other protocol, after a port-switch command made the
// receiver change the protocol of its serial port. Used by the NMEA and TBP command dialogs.
#pragma once

#include <functional>
#include <string_view>

class CVXCore;
class CVXReceiver;

// What the new receiver gets: its name (with the old receiver's index), its protocol, the baud rate
// of its device and the protocol flags of the settings.
struct ProtocolSwitchTarget
{
    std::string_view nameFormat;
    int protocolKind; // CVXCore::GetProtocol kind: 1 NMEA, 2 TBP
    int baudRate;
    int flags[4]; // NMEA, TBP, AGPS 3GPP, AGPS 3GPP2
};

// From NMEA to TBP at 115200 baud ("TBP %d"), and from TBP to NMEA at 4800 baud ("NMEA %d").
extern const ProtocolSwitchTarget kSwitchToTbp;
extern const ProtocolSwitchTarget kSwitchToNmea;

// Replaces the old receiver by a new one on the first serial-kind device plug-in, with the old
// device's properties, the same index, the target's protocol and baud rate, and opens it; the
// settings' protocol flags then name only the new protocol. beforeOldGoes runs just before the old
// receiver is destroyed (a dialog detaches its answer sink there). The new receiver, or null: with
// no serial-kind plug-in nothing changes; when the new receiver cannot be made or opened, the old
// one comes back as it was (plug-in, protocols, properties) and the event console says so.
CVXReceiver* SwitchReceiverProtocol(CVXCore& core, CVXReceiver* old, const ProtocolSwitchTarget& target,
                                    const std::function<void()>& beforeOldGoes = {});
