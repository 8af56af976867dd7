// CMsgBase: reference counting, history unlinking, status texts and the base behaviour of every slot.
#include "messages/MsgBase.h"

// Turns status codes into display text and gives every message its starting state, shared lifetime
// and default answers. The constructor and Reset both go through one field-setting routine, so a
// reused object starts out like a new one, apart from its protocol name and type. AddRef and
// Release move the count that this routine sets to 1. The Release that reaches 0 joins the two
// neighbours to each other and then calls the virtual Recycle, which here deletes the object. The
// data getters refuse by returning false, so a derived class overrides just the ones its message
// type can serve.
std::string_view MsgStatusText(MsgStatus status)
{
    switch (status)
    {
    case MsgStatus::Unknown:
        return "Unknown";
    case MsgStatus::Ok:
        return "Ok";
    case MsgStatus::Error:
        return "Error";
    case MsgStatus::ChecksumError:
        return "Checksum error";
    case MsgStatus::Invalid:
        return "Invalid";
    case MsgStatus::NotSupported:
        return "Not supported";
    case MsgStatus::SentMessage:
        return "Sent message";
    case MsgStatus::Template:
        return "Template";
    }
    // Reached for a value outside the enumerators, which a cast from an integer can produce. The
    // switch has no default, so a compiler that checks enums can warn when a new status lacks a
    // case.
    return "Unknown";
}

CMsgBase::CMsgBase() noexcept
{
    ResetBaseFields();
}

CMsgBase::~CMsgBase() = default;

// Overwrites the count and the links without telling other holders or mending the neighbours. It
// must therefore run only while the message is outside every chain and has a single user.
void CMsgBase::ResetBaseFields() noexcept
{
    // A plain store drops whatever count the previous use left, such as the 0 after the last
    // Release. Relaxed order is enough because no other thread may hold the message yet.
    refCount_.store(1, std::memory_order_relaxed);
    serial_ = 0;
    msgId_ = 0;
    typeName_ = nullptr;
    prev_ = nullptr;
    next_ = nullptr;
    receiverIndex_ = -1;
    // Each reset takes a new time, so a reader that restores a recorded time must call
    // SetTimeStamp after Reset, not before.
    timeStamp_ = platform::FileTime::NowCoarse();
    status_ = MsgStatus::Unknown;
    tbpVariant_ = 1;
    echoFlag_ = 0;
}

const std::string& CMsgBase::NotAvailableName()
{
    // Built once on the first call, even when threads race for it, and the address stays the same
    // afterwards, so SetName may keep a pointer to it.
    static const std::string name("N/A");
    return name;
}

std::int32_t CMsgBase::AddRef() noexcept
{
    // A new holder only ever comes from an existing one, which already orders its accesses.
    return refCount_.fetch_add(1, std::memory_order_relaxed) + 1;
}

std::int32_t CMsgBase::Release() noexcept
{
    // acq_rel: every holder's writes happen before the last holder recycles the object.
    const std::int32_t count = refCount_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    // fetch_sub gives the old value, hence the subtraction above: with two holders the first
    // Release sees 1 and the second sees 0. Just one thread can see 0, so the unlinking runs once.
    if (count == 0)
    {
        try
        {
            // In a chain A, B, C, releasing B sets A's next to C and C's prev to A. At an end of
            // the chain the missing neighbour is null and the remaining one receives that null.
            if (prev_ != nullptr)
            {
                prev_->next_ = next_;
            }
            if (next_ != nullptr)
            {
                next_->prev_ = prev_;
            }
            // Has to come after the unlinking, since the object and its links may be gone once
            // this returns.
            Recycle();
        }
        catch (...)
        {
            // Nothing may escape to the holder; the message is gone either way.
        }
    }
    // Returns the local copy because refCount_ may no longer exist here.
    return count;
}

void CMsgBase::Reset()
{
    ResetBaseFields();
}

CMsgDesc* CMsgBase::CreateDesc()
{
    return nullptr;
}

void CMsgBase::Recycle()
{
    // The virtual destructor lets this destroy the derived part too. It requires an object made by
    // plain new, so a class that gets its memory elsewhere must override Recycle.
    delete this;
}

bool CMsgBase::SetRawBytes(const std::uint8_t*, unsigned)
{
    return false;
}

const std::string& CMsgBase::GetName() const
{
    return typeName_ != nullptr ? *typeName_ : NotAvailableName();
}

void CMsgBase::UpdateId() {}

void CMsgBase::PublishToWindows() {}

bool CMsgBase::IsConfigReply() const
{
    return false;
}

bool CMsgBase::BuildFromParams(CFieldRecord*)
{
    return false;
}

bool CMsgBase::DecodeToParams(CFieldRecord*) const
{
    return false;
}

bool CMsgBase::ParseTagHeader(std::string*, std::uint32_t*, platform::SystemTime*) const
{
    return false;
}

bool CMsgBase::GetUtcTime(platform::SystemTime*, bool*) const
{
    return false;
}

bool CMsgBase::GetWeekTow(std::uint16_t*, double*) const
{
    return false;
}

bool CMsgBase::GetEcefPosition(double*, double*, double*) const
{
    return false;
}

bool CMsgBase::GetLatLon(double*, double*) const
{
    return false;
}

bool CMsgBase::GetAltitude(CFieldRecord*) const
{
    return false;
}

bool CMsgBase::GetEcefVelocity(double*, double*, double*) const
{
    return false;
}

bool CMsgBase::GetEnuVelocity(double*, double*, double*) const
{
    return false;
}

bool CMsgBase::GetSpeedHeading(double*, double*) const
{
    return false;
}

bool CMsgBase::GetSatsUsedCount(std::uint16_t*) const
{
    return false;
}

bool CMsgBase::GetDops(CFieldRecord*) const
{
    return false;
}

bool CMsgBase::GetFixMode(int*, int*) const
{
    return false;
}

bool CMsgBase::GetFigureOfMerit(double*) const
{
    return false;
}

bool CMsgBase::GetReceiverSeconds(std::uint32_t*) const
{
    return false;
}

bool CMsgBase::GetDatumId(std::uint16_t*) const
{
    return false;
}

bool CMsgBase::GetUtcIono(CFieldRecord*) const
{
    return false;
}

// The array keeps its earlier size and content here, so a caller must check the result before
// indexing it as 32 satellites.
bool CMsgBase::GetSatInfo(CFieldRecordArray&) const
{
    return false;
}

bool CMsgBase::UpdateSatInView(CFieldRecordArray&) const
{
    return false;
}

bool CMsgBase::GetVisibilityList(CFieldRecordArray&) const
{
    return false;
}

bool CMsgBase::GetVisListPosition(double*, double*, double*) const
{
    return false;
}

bool CMsgBase::UpdateSatUsage(CFieldRecordArray&) const
{
    return false;
}

bool CMsgBase::GetEphemeris(CFieldRecord*) const
{
    return false;
}

bool CMsgBase::GetAlmanac(CFieldRecord*) const
{
    return false;
}

bool CMsgBase::GetPrnControl(CFieldRecord*) const
{
    return false;
}

bool CMsgBase::GetEphemerisPrn(CFieldRecord*) const
{
    return false;
}

bool CMsgBase::GetAlmanacPrn(CFieldRecord*) const
{
    return false;
}

bool CMsgBase::GetAcqMasks(CFieldRecord*) const
{
    return false;
}

bool CMsgBase::GetAcqData(CFieldRecord*) const
{
    return false;
}

bool CMsgBase::GetSamplingTime(std::uint32_t*, CFieldRecordArray&) const
{
    return false;
}

bool CMsgBase::GetTrackData(CFieldRecordArray&) const
{
    return false;
}

bool CMsgBase::GetSubframe(CFieldRecord*) const
{
    return false;
}

bool CMsgBase::GetTimebase(CFieldRecord*) const
{
    return false;
}

bool CMsgBase::GetProfilerData(CFieldRecord*, std::vector<std::string>&, std::vector<std::string>&) const
{
    return false;
}

bool CMsgBase::SetMemoryData(CFieldRecord*)
{
    return false;
}

bool CMsgBase::SetMemoryRequest(CFieldRecord*)
{
    return false;
}

bool CMsgBase::GetMemoryData(CFieldRecord*) const
{
    return false;
}

bool CMsgBase::ClearData()
{
    return false;
}

void CMsgBase::LearnVersion() {}

// LearnVersion and AssumeLatestVersion do nothing in the base, so this stays false however often
// they run. Code that waits for a known version would never finish on a class that keeps these
// defaults.
bool CMsgBase::IsVersionKnown() const
{
    return false;
}

void CMsgBase::ResetVersion() {}

void CMsgBase::AssumeLatestVersion() {}
