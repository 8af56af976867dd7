// The service objects the host lends to plug-ins through VXHostFactory: the progress dialog and the
// sky-view control, with their GUIDs. Plug-ins delete them through VXHostObject's virtual destructor.
#pragma once

#include <cstdint>
#include <string>

#include "messages/MsgBase.h"
#include "platform/Guid.h"
#include "pluginapi/PluginTypes.h"
#include "pluginapi/Receiver.h"

// {15B3079B-2A68-4523-935C-265DE6F2C09E}: a new progress dialog (VXProgressDialog).
inline constexpr platform::Guid kProgressDialogService{
    0x15B3079B, 0x2A68, 0x4523, {0x93, 0x5C, 0x26, 0x5D, 0xE6, 0xF2, 0xC0, 0x9E}};
// {39473EFD-1493-4B4E-A690-1B02B2179D76}: a new sky-view control (VXSkyView), not yet shown.
inline constexpr platform::Guid kSkyViewService{
    0x39473EFD, 0x1493, 0x4B4E, {0xA6, 0x90, 0x1B, 0x02, 0xB2, 0x17, 0x9D, 0x76}};

// Flags of the progress dialog.
inline constexpr std::uint32_t kProgressAutoTime = 2;
inline constexpr std::uint32_t kProgressNoTime = 4;
inline constexpr std::uint32_t kProgressNoMinimize = 8;
inline constexpr std::uint32_t kProgressNoProgressBar = 16;

// A progress dialog for a plug-in's long work. Used on the GUI thread by the plug-in that owns it.
// Every operation does nothing until Create succeeded, unless its comment says otherwise. Texts are
// UTF-8; a null text is ignored. Deleting the object closes the dialog first.
class VXProgressDialog : public VXHostObject
{
public:
    // Makes the dialog (hidden): created, not running, total 0, flags no-time + no-minimize.
    virtual void Create() = 0;
    // Animations have no meaning here: both do nothing.
    virtual void SetAnimation(void* module, unsigned resourceId) = 0;
    virtual void SetAnimationRes(unsigned resourceId) = 0;
    virtual void SetTitle(const char* text) = 0;
    virtual void SetLine1(const char* text) = 0;
    virtual void SetLine2(const char* text) = 0;
    // The text shown once the user has cancelled.
    virtual void SetCancelMsg(const char* text) = 0;
    virtual void ResetTimer() = 0;
    // Shows the dialog over parent (a window of the plug-in); nothing for a null parent.
    virtual void Start(WindowHandle parent) = 0;
    // Hides a running dialog.
    virtual void Stop() = 0;
    // Stop, then the dialog is destroyed: not created any more.
    virtual void Close() = 0;
    // SetProgressTotal(done, the last accepted total).
    virtual void SetProgress(std::uint32_t done) = 0;
    // done of total; a total of 0 changes nothing.
    virtual void SetProgressTotal(std::uint32_t done, std::uint32_t total) = 0;
    // The user pressed Cancel; true while the dialog does not exist, so a polling plug-in stops.
    virtual bool HasUserCancelled() = 0;
    virtual bool IsCreated() = 0;
};

// What a sky view asks of the plug-in that shows it (SetOwner). Called on the GUI thread.
class SkyViewOwner
{
public:
    virtual ~SkyViewOwner() = default;
    // Slot 0: the elevation mask in whole degrees (a red ring; markers below it are outlined red).
    virtual int GetElevationMask() = 0;
    // Slot 1: not called.
    virtual void Reserved1() {}
    // Slot 2: a right-button press at (x, y) in the control's coordinates; flags: the mouse buttons
    // and modifier keys held.
    virtual void OnSkyViewRightButton(unsigned flags, int x, int y) = 0;
};

// A point in a control's own coordinates, pixels.
struct SkyPoint
{
    int x = 0;
    int y = 0;
};

// The sky plot of up to 32 GPS satellites (north up, zenith in the centre). The plug-in places the
// window (GetWindow, a QWidget* in the GUI build) in its own view, feeds satellite records and
// repaints it itself; it deletes the object after the window is no longer used. GUI thread only.
// Records carry FieldId::SatPrn (87), SatAzimuthDeg (90), SatElevationDeg (91), SatSnrDbHz (93) and
// SatUsage (94; only 3 counts as used).
class VXSkyView : public VXHostObject
{
public:
    // The window of the control (not owned by the caller until it reparents it).
    virtual WindowHandle GetWindow() = 0;
    // Not owned; null removes it.
    virtual void SetOwner(SkyViewOwner* owner) = 0;
    // Empties all 32 satellite slots and markers.
    virtual void Reset() = 0;
    // True when *prn is 1..32, its marker was drawn and point lies inside it.
    virtual bool HitTest(const std::uint16_t* prn, const SkyPoint* point) = 0;
    virtual void ShowLegend(bool show) = 0;
    // Positions and S/N of the records whose usage is 2 or more; other slots keep their contents.
    virtual void Update(const CFieldRecordArray& satellites) = 0;
    // The usage state of every record's PRN.
    virtual void UpdateUsage(const CFieldRecordArray& satellites) = 0;
    // Does nothing.
    virtual void Reserved(std::uint32_t value) = 0;
};
