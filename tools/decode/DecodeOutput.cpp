// JSON form of a decoded message for sarlo-decode (golden tests, comparisons with other decoders).
#include "tools/decode/DecodeOutput.h"

#include "messages/FieldId.h"
#include "messages/FieldValue.h"
#include "messages/MsgBase.h"
#include "platform/Numbers.h"
#include "protocols/agps/AgpsMsg.h"

#include <cmath>
#include <span>
#include <string_view>
#include <vector>

namespace decode
{

namespace
{

// Writes one decoded message as one JSON object by asking the message's getters in turn and adding
// keys for those that answer. AppendMessageJson writes the common keys and, for protocol type 1,
// lets AppendTbpGetters add the rest. Two tables steer the record output: kRecordGetters gives
// each getter a range of field IDs, and kRecordFields gives each ID its key and unit;
// TbpGetterHelp prints its field list from the same tables. All helpers append to the caller's
// string, and Key begins with a comma, so an object needs a first member before Key is used.
void AppendNumber(std::string& out, double value)
{
    // JSON has no form for NaN or infinity, and writing one would make the whole line unreadable
    // to a parser.
    if (!std::isfinite(value))
    {
        out += "null";
        return;
    }
    out += platform::ShortestDouble(value);
}

// The key goes in without escaping, so it must be a plain literal with no quotes or backslashes.
void Key(std::string& out, const char* key)
{
    out += ",\"";
    out += key;
    out += "\":";
}

// Both forms are quoted strings with fixed-width fields: 9 h 5 min 7.25 s gives "09:05:07.250".
// Only the dated form ends in Z.
void AppendTime(std::string& out, const platform::SystemTime& t, bool withDate)
{
    if (withDate)
        platform::AppendFormatC(out, "\"%04u-%02u-%02uT%02u:%02u:%02u.%03uZ\"",
                                {t.year, t.month, t.day, t.hour, t.minute, t.second, t.milliseconds});
    else
        platform::AppendFormatC(out, "\"%02u:%02u:%02u.%03u\"", {t.hour, t.minute, t.second, t.milliseconds});
}

struct DopName
{
    int id;
    const char* name;
};
// The order here is the order in the output, whatever order the message holds its values in.
constexpr DopName kDops[] = {{FieldId::Pdop, "pdop"}, {FieldId::Vdop, "vdop"}, {FieldId::Hdop, "hdop"},
                             {FieldId::Tdop, "tdop"}, {FieldId::Gdop, "gdop"}};

// ---- The TBP getters beyond the fix ----

// A field of the records the TBP getters fill: its JSON key and unit ("" for a count, code or flag;
// "raw" where the value is passed on as the receiver's message holds it).
struct FieldKey
{
    // Compared by number with a getter's first and last ID, so the value decides which records the
    // row belongs to, not its place in the table.
    int id;
    // Unique only within one getter's range: prn, for example, stands for the ephemeris, almanac
    // and subframe IDs alike, each inside its own object.
    const char* key;
    // Shown by the help text only; the JSON carries bare values.
    const char* unit;
};

// Row order sets the order of keys inside each JSON object and in the help. A field that a getter
// fills but that has no row here does not appear in the output, so a new FieldId needs a row as
// well as a getter range that includes it.
constexpr FieldKey kRecordFields[] = {
    // Ephemeris and almanac (orbit terms as the receiver sends them: angles in rad, rates in rad/s).
    {FieldId::EphPrn, "prn", ""}, {FieldId::EphHealth, "health", ""}, {FieldId::EphToeWeek, "toe_week", "week"},
    {FieldId::EphToe, "toe", "s"}, {FieldId::EphEcc, "ecc", ""}, {FieldId::EphI0, "i0", "rad"},
    {FieldId::EphOmegaDot, "omega_dot", "rad/s"}, {FieldId::EphSqrtA, "sqrt_a", "m^0.5"},
    {FieldId::EphOmega0, "omega0", "rad"}, {FieldId::EphOmega, "omega", "rad"}, {FieldId::EphM0, "m0", "rad"},
    {FieldId::EphAf0, "af0", "s"}, {FieldId::EphAf1, "af1", "s/s"}, {FieldId::EphAf2, "af2", "s/s^2"},
    {FieldId::EphGroupDelay, "tgd", "s"}, {FieldId::EphIodc, "iodc", ""}, {FieldId::EphIode, "iode", ""},
    {FieldId::EphTocWeek, "toc_week", "week"}, {FieldId::EphToc, "toc", "s"},
    {FieldId::EphDeltaN, "delta_n", "rad/s"}, {FieldId::EphCrs, "crs", "raw"}, {FieldId::EphCrc, "crc", "raw"},
    {FieldId::EphCus, "cus", "raw"}, {FieldId::EphCuc, "cuc", "raw"}, {FieldId::EphCis, "cis", "raw"},
    {FieldId::EphCic, "cic", "raw"}, {FieldId::EphIdot, "idot", "rad/s"}, {FieldId::EphFit, "fit", ""},
    {FieldId::AlmPrn, "prn", ""}, {FieldId::AlmHealth, "health", ""}, {FieldId::AlmWna, "wna", "week"},
    {FieldId::AlmToa, "toa", "s"}, {FieldId::AlmEcc, "ecc", ""}, {FieldId::AlmI0, "i0", "raw"},
    {FieldId::AlmOmegaDot, "omega_dot", "raw"}, {FieldId::AlmSqrtA, "sqrt_a", "raw"},
    {FieldId::AlmOmega0, "omega0", "raw"}, {FieldId::AlmOmega, "omega", "raw"}, {FieldId::AlmM0, "m0", "raw"},
    {FieldId::AlmAf0, "af0", "raw"}, {FieldId::AlmAf1, "af1", "raw"},
    // UTC and ionosphere.
    {FieldId::UtcTow, "tow", "s (-1 not valid)"}, {FieldId::UtcGpsWeek, "week", "week"},
    {FieldId::UtcA0, "a0", "s"}, {FieldId::UtcA1, "a1", "s/s"}, {FieldId::UtcDtLs, "dt_ls", "s"},
    {FieldId::UtcTot, "tot", "s"}, {FieldId::UtcWnt, "wnt", "week"}, {FieldId::UtcWnLsf, "wn_lsf", "week"},
    {FieldId::UtcDn, "dn", "day"}, {FieldId::UtcDtLsf, "dt_lsf", "s"}, {FieldId::IonoAlpha0, "alpha0", "raw"},
    {FieldId::IonoAlpha1, "alpha1", "raw"}, {FieldId::IonoAlpha2, "alpha2", "raw"},
    {FieldId::IonoAlpha3, "alpha3", "raw"}, {FieldId::IonoBeta0, "beta0", "raw"},
    {FieldId::IonoBeta1, "beta1", "raw"}, {FieldId::IonoBeta2, "beta2", "raw"}, {FieldId::IonoBeta3, "beta3", "raw"},
    // Profiler.
    {FieldId::ProfDataValidity, "valid", ""}, {FieldId::ProfCpuIdle, "cpu_idle", "ms"},
    {FieldId::ProfCpuKernel, "cpu_kernel", "ms"}, {FieldId::ProfCpuTotal, "cpu_total", "ms"},
    {FieldId::ProfInterruptTimes, "interrupt_times", "raw"}, {FieldId::ProfInterruptCalls, "interrupt_calls", ""},
    {FieldId::ProfTasks, "tasks", ""}, {FieldId::ProfTaskTimes, "task_times", "raw"},
    {FieldId::ProfTaskCalls, "task_calls", ""}, {FieldId::ProfTaskStackSizes, "task_stack_sizes", "raw"},
    {FieldId::ProfTaskStackPeaks, "task_stack_peaks", "raw"},
    {FieldId::ProfPeakInterruptDisable, "peak_interrupt_disable", "raw"},
    {FieldId::ProfPeakInterruptDisableTask, "peak_interrupt_disable_task", ""},
    // Memory.
    {FieldId::MemSelection, "memory", "0 X, 1 Y, 2 I"}, {FieldId::MemAddress, "address", ""},
    {FieldId::MemLength, "length", "words"}, {FieldId::MemData, "data", "words"},
    // Visibility list.
    {FieldId::VisPrn, "prn", ""}, {FieldId::VisPriority, "priority", ""}, {FieldId::VisFlags, "flags", ""},
    {FieldId::VisDoppler, "doppler", "raw"}, {FieldId::VisDopplerUnc, "doppler_unc", "raw"},
    {FieldId::VisDopplerDrift, "doppler_drift", "raw"}, {FieldId::VisCodePhase, "code_phase", "raw"},
    {FieldId::VisCodePhaseUnc, "code_phase_unc", "raw"}, {FieldId::VisStrengthDbm, "strength", "dBm"},
    {FieldId::VisBitSync, "bit_sync", "raw"}, {FieldId::VisTimeout, "timeout", "raw"},
    {FieldId::VisRefTime, "ref_time", "raw"}, {FieldId::VisAzimuthDeg, "az", "deg"},
    {FieldId::VisElevationDeg, "el", "deg"},
    // Track channels.
    {FieldId::TrkPrn, "prn", "PRN flags in the high byte"}, {FieldId::TrkStatus1, "status1", ""},
    {FieldId::TrkStatus2, "status2", ""}, {FieldId::TrkMeanCn0, "mean_cn0", "dB-Hz"},
    {FieldId::TrkMinCn0, "min_cn0", "dB-Hz"}, {FieldId::TrkLoopCohIntMs, "loop_coh_int", "ms"},
    {FieldId::TrkNumCohRounds, "num_coh_rounds", ""}, {FieldId::TrkPrnPhase, "prn_phase", "chip/65536"},
    {FieldId::TrkPrnChip, "prn_chip", "chip"}, {FieldId::TrkPrnCycles, "prn_cycles", "ms"},
    {FieldId::TrkPrnBits, "prn_bits", "bits"}, {FieldId::TrkTowMs, "tow", "ms"},
    {FieldId::TrkCarrFreq, "carr_freq", "raw"}, {FieldId::TrkDeltaPhase, "delta_phase", "raw"},
    {FieldId::TrkExtrapMs, "extrap", "ms"},
    // Subframe.
    {FieldId::SfPrn, "prn", "PRN flags in the high byte"}, {FieldId::SfId, "sid", ""},
    {FieldId::SfTow, "tow", "1.5 s"}, {FieldId::SfTowTime, "tow_time", "raw"}, {FieldId::SfWords, "words", ""},
    {FieldId::SfMinCn0, "min_cn0", "dB-Hz"}, {FieldId::SfQuality, "quality", ""},
    // Timebase pulse.
    {FieldId::TbTcLast, "tc_last", "raw"}, {FieldId::TbTeLast, "te_last", "raw"},
    {FieldId::TbTimebaseMs, "timebase", "ms"}, {FieldId::TbCycInEpoch, "cyc_in_epoch", ""},
    {FieldId::TbFlags, "flags", ""}, {FieldId::TbFractions, "fractions", "raw"},
    {FieldId::TbSeconds, "seconds", "s"}, {FieldId::TbStartMode, "start_mode", ""},
    {FieldId::TbSleepMode, "sleep_mode", ""}, {FieldId::TbWinMode, "win_mode", ""},
    // Acquisition.
    {FieldId::AcqSearchGps, "search_gps", "PRN bits"}, {FieldId::AcqSearchSbas, "search_sbas", "PRN bits"},
    {FieldId::AcqFoundGps, "found_gps", "PRN bits"}, {FieldId::AcqFoundSbas, "found_sbas", "PRN bits"},
    {FieldId::AcqFailedGps, "failed_gps", "PRN bits"}, {FieldId::AcqFailedSbas, "failed_sbas", "PRN bits"},
    {FieldId::AcqWaitGps, "wait_gps", "PRN bits"}, {FieldId::AcqWaitSbas, "wait_sbas", "PRN bits"},
    {FieldId::AcqIdleGps, "idle_gps", "PRN bits"}, {FieldId::AcqIdleSbas, "idle_sbas", "PRN bits"},
    {FieldId::AcqCarrFreq, "carr_freq", "raw"}, {FieldId::AcqCarrFreqUnc, "carr_freq_unc", "raw"},
    {FieldId::AcqCn0, "cn0", "dB-Hz"}, {FieldId::AcqCodePhase, "code_phase", "raw"},
    {FieldId::AcqPrn, "prn", "PRN flags in the high byte"}, {FieldId::AcqRefTime, "ref_time", "raw"},
    {FieldId::AcqReliability, "reliability", ""},
    // PRN control.
    {FieldId::PrnCtlPrn, "prn", "255 all; priority in the high byte"}, {FieldId::PrnCtlDoppler, "doppler", "mHz"},
    {FieldId::PrnCtlDopplerUnc, "doppler_unc", "Hz"}, {FieldId::PrnCtlDopplerDrift, "doppler_drift", "mHz"},
    {FieldId::PrnCtlCodePhase, "code_phase", "raw"}, {FieldId::PrnCtlCodePhaseUnc, "code_phase_unc", "raw"},
    {FieldId::PrnCtlStrength, "strength", "dBm"}, {FieldId::PrnCtlSensitivity, "sensitivity", ""},
    {FieldId::PrnCtlUsageFlags, "usage_flags", ""}, {FieldId::PrnCtlRefTime, "ref_time", "raw"},
    {FieldId::PrnCtlGpsDisableMask, "gps_disable", "PRN bits"},
    {FieldId::PrnCtlSbasDisableMask, "sbas_disable", "PRN bits"},
};

// The record getters: the JSON key, the getter, and the first and last FieldId of its fields.
struct RecordGetter
{
    const char* key;
    // Null for getters whose parameters differ from this signature. AppendTbpGetters calls those
    // by hand, and the row then serves only for the key and the range.
    bool (CMsgBase::*get)(CFieldRecord*) const;
    // Both ends are included and compared as numbers, so the IDs of one record must lie together
    // in FieldId, with no field of another record between them.
    int first;
    int last;
};

// Ranges may overlap: ephemeris_prn uses just the first ID of the ephemeris range, while utc_iono
// runs from the UTC fields through to the last ionosphere field. The rows with a null getter must
// stay, since Getter looks them up and the help lists them. The first row is also what Getter
// returns for an unknown key.
constexpr RecordGetter kRecordGetters[] = {
    {"ephemeris", &CMsgBase::GetEphemeris, FieldId::EphPrn, FieldId::EphFit},
    {"ephemeris_prn", &CMsgBase::GetEphemerisPrn, FieldId::EphPrn, FieldId::EphPrn},
    {"almanac", &CMsgBase::GetAlmanac, FieldId::AlmPrn, FieldId::AlmAf1},
    {"almanac_prn", &CMsgBase::GetAlmanacPrn, FieldId::AlmPrn, FieldId::AlmPrn},
    {"utc_iono", &CMsgBase::GetUtcIono, FieldId::UtcTow, FieldId::IonoBeta3},
    {"subframe", &CMsgBase::GetSubframe, FieldId::SfPrn, FieldId::SfQuality},
    {"timebase", &CMsgBase::GetTimebase, FieldId::TbTcLast, FieldId::TbWinMode},
    {"acq_masks", &CMsgBase::GetAcqMasks, FieldId::AcqSearchGps, FieldId::AcqIdleSbas},
    {"acq_data", &CMsgBase::GetAcqData, FieldId::AcqCarrFreq, FieldId::AcqReliability},
    {"prn_control", &CMsgBase::GetPrnControl, FieldId::PrnCtlPrn, FieldId::PrnCtlSbasDisableMask},
    {"memory", &CMsgBase::GetMemoryData, FieldId::MemSelection, FieldId::MemData},
    {"profiler", nullptr, FieldId::ProfDataValidity, FieldId::ProfPeakInterruptDisableTask},
    {"vis_list", nullptr, FieldId::VisPrn, FieldId::VisElevationDeg},
    {"channels", nullptr, FieldId::TrkPrn, FieldId::TrkExtrapMs},
};

// Strings become JSON strings, scalars become numbers, and arrays become JSON arrays of numbers.
void AppendValue(std::string& out, CFieldValue& value)
{
    const FieldValueType type = value.GetType();
    if (type == FV_STRING)
    {
        AppendJsonString(out, value.Format());
        return;
    }
    if (!IsArrayFieldValueType(type))
    {
        // A double holds every 32-bit integer exactly, so counts, codes and bit masks of that size
        // lose nothing on the way.
        AppendNumber(out, value.AsDouble());
        return;
    }
    // Arrays: every element through a scalar value of the element type.
    const auto* bytes = static_cast<const std::uint8_t*>(value.GetArray());
    // Used as the step in bytes through the raw array, so it must equal the real element size: in
    // a word array, element 2 starts at 2 * 2 = 4. Array types not named here are taken as 4 bytes
    // wide, so a new type of another width needs its own case.
    const std::size_t width = type == FV_DOUBLE_ARRAY                                  ? sizeof(double)
                              : type == FV_WORD_ARRAY || type == FV_SHORT_ARRAY        ? 2u
                              : type == FV_BYTE_ARRAY                                   ? 1u
                                                                                        : 4u;
    out += '[';
    // A null array is tested before the count and gives an empty [], which keeps the JSON valid.
    for (int i = 0; bytes != nullptr && i < value.GetCount(); ++i)
    {
        if (i > 0)
            out += ',';
        CFieldValue element;
        // Relies on the enum placing each array type directly after its scalar type, so that
        // subtracting 1 gives the element type. Reordering or inserting values there would make
        // the elements read as something else.
        element.Set(static_cast<FieldValueType>(type - 1), bytes + static_cast<std::size_t>(i) * width, 1);
        AppendNumber(out, element.AsDouble());
    }
    out += ']';
}

// The fields of a record that the getter filled, as one JSON object.
void AppendRecord(std::string& out, CFieldRecord& record, const RecordGetter& getter)
{
    out += '{';
    // Tracks whether a field has been written rather than the loop position, because skipped
    // fields must not leave a comma behind. With no usable field the result is {}.
    bool first = true;
    for (const FieldKey& field : kRecordFields)
    {
        // Contains is asked before GetField, so the pointer is used only for a field that the
        // record holds. A field that is present but empty is left out, not written as null.
        if (field.id < getter.first || field.id > getter.last || !record.Contains(field.id) ||
            record.GetField(field.id)->IsEmpty())
            continue;
        if (!first)
            out += ',';
        first = false;
        AppendJsonString(out, field.key);
        out += ':';
        AppendValue(out, *record.GetField(field.id));
    }
    out += '}';
}

// Takes one getter row for all records, since every element of the list has the same fields.
void AppendRecords(std::string& out, CFieldRecordArray& records, const RecordGetter& getter)
{
    out += '[';
    bool first = true;
    for (CFieldRecord& record : records)
    {
        // Slots without any field are dropped, so an element's position in the JSON is not its
        // slot number: with slots 0 and 2 filled, slot 2 becomes element 1.
        if (record.GetCount() == 0)
            continue;
        if (!first)
            out += ',';
        first = false;
        AppendRecord(out, record, getter);
    }
    out += ']';
}

// Finds a table row by the text of its key. An unknown key gives the first row, whose range would
// match none of the intended fields, so callers pass keys that stand in the table.
const RecordGetter& Getter(std::string_view key)
{
    for (const RecordGetter& getter : kRecordGetters)
        if (key == getter.key)
            return getter;
    return kRecordGetters[0];
}

// The array keeps three elements in every case; a component that is not finite becomes null in its
// place.
void AppendTriple(std::string& out, const char* key, double a, double b, double c)
{
    Key(out, key);
    out += '[';
    AppendNumber(out, a);
    out += ',';
    AppendNumber(out, b);
    out += ',';
    AppendNumber(out, c);
    out += ']';
}

// Continues the object that AppendMessageJson has opened, so each part starts with Key and its
// comma. The sequence of calls fixes the key order, which text comparisons of the output depend
// on.
void AppendTbpGetters(std::string& out, const CMsgBase& message)
{
    std::uint16_t week = 0;
    double towMs = 0;
    if (message.GetWeekTow(&week, &towMs))
    {
        Key(out, "week");
        platform::AppendFormatC(out, "%u", {week});
        Key(out, "tow_ms");
        AppendNumber(out, towMs);
    }
    // Shared by all the position and velocity getters. Each triple is written only straight after
    // its own getter has returned true, so values left from an earlier one are not shown under the
    // wrong key.
    double x = 0, y = 0, z = 0;
    if (message.GetEcefPosition(&x, &y, &z))
        AppendTriple(out, "ecef", x, y, z);
    if (message.GetEcefVelocity(&x, &y, &z))
        AppendTriple(out, "ecef_vel", x, y, z);
    if (message.GetEnuVelocity(&x, &y, &z))
        AppendTriple(out, "enu_vel", x, y, z);
    double figure = 0;
    if (message.GetFigureOfMerit(&figure))
    {
        Key(out, "fom");
        AppendNumber(out, figure);
    }
    std::uint32_t seconds = 0;
    if (message.GetReceiverSeconds(&seconds))
    {
        Key(out, "rx_seconds");
        platform::AppendFormatC(out, "%u", {seconds});
    }
    std::uint16_t datum = 0;
    if (message.GetDatumId(&datum))
    {
        Key(out, "datum");
        platform::AppendFormatC(out, "%u", {datum});
    }
    for (const RecordGetter& getter : kRecordGetters)
    {
        // A fresh record for each getter, because some share field IDs: a PRN left by one would
        // otherwise show up in the object of the next.
        CFieldRecord record;
        // The null test must come first, since calling through a null member pointer is undefined.
        // Those rows are handled below.
        if (getter.get != nullptr && (message.*getter.get)(&record))
        {
            Key(out, getter.key);
            AppendRecord(out, record, getter);
        }
    }
    CFieldRecord profile;
    // The profiler getter needs these two lists as arguments, but their content is not part of the
    // JSON.
    std::vector<std::string> interrupts;
    std::vector<std::string> tasks;
    if (message.GetProfilerData(&profile, interrupts, tasks))
    {
        Key(out, "profiler");
        AppendRecord(out, profile, Getter("profiler"));
    }
    CFieldRecordArray list;
    if (message.GetVisibilityList(list))
    {
        Key(out, "vis_list");
        AppendRecords(out, list, Getter("vis_list"));
    }
    if (message.GetVisListPosition(&x, &y, &z))
        AppendTriple(out, "vis_pos", x, y, z);
    CFieldRecordArray channels;
    std::uint32_t sampling = 0;
    // The getter also takes the record list, yet only the time is written here; the records are
    // written from GetTrackData.
    if (message.GetSamplingTime(&sampling, channels))
    {
        Key(out, "sampling_time");
        platform::AppendFormatC(out, "%u", {sampling});
    }
    // Empties the list that the sampling call was given, so that the channel output starts from
    // nothing.
    channels.clear();
    if (message.GetTrackData(channels))
    {
        Key(out, "channels");
        AppendRecords(out, channels, Getter("channels"));
    }
}

} // namespace

void AppendJsonString(std::string& out, std::string_view text)
{
    out += '"';
    for (char c : text)
    {
        // Plain char may be signed. Without this cast the byte 0xE9 would widen to a negative
        // number and print as ffffffe9 instead of 00e9.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\')
        {
            out += '\\';
            out += c;
        }
        else if (u < 0x20 || u >= 0x7F)
            platform::AppendFormatC(out, "\\u%04x", {static_cast<unsigned>(u)});
        else
            out += c;
    }
    out += '"';
}

// Status, name, id and size are written for every message, so even one that answers no getter
// gives a valid object. Other keys are missing when their getter declines, which a reader must not
// confuse with zero. The object is appended to the string without a line end.
void AppendMessageJson(std::string& out, const CMsgBase& message)
{
    // The first member is written by hand because Key would put a comma straight after the brace.
    out += "{\"status\":";
    AppendJsonString(out, MsgStatusText(message.GetStatus()));
    out += ",\"name\":";
    AppendJsonString(out, message.GetName());
    Key(out, "id");
    platform::AppendFormatC(out, "%u", {message.GetMsgId()});
    Key(out, "size");
    platform::AppendFormatC(out, "%u", {message.GetSize(true)});

    // AGPS responses arrive as decoded text.
    if (const auto* agps = dynamic_cast<const CAgpsMsg*>(&message))
    {
        Key(out, "text");
        AppendJsonString(out, agps->GetPacketText());
    }

    platform::SystemTime utc{};
    bool dateValid = false;
    if (message.GetUtcTime(&utc, &dateValid))
    {
        // The key tells a reader which form follows: utc has a date, utc_time is a time of day
        // alone.
        Key(out, dateValid ? "utc" : "utc_time");
        AppendTime(out, utc, dateValid);
    }
    double lat = 0;
    double lon = 0;
    if (message.GetLatLon(&lat, &lon))
    {
        Key(out, "lat");
        AppendNumber(out, lat);
        Key(out, "lon");
        AppendNumber(out, lon);
    }
    // Used again for the DOP values further down, where it has to be emptied first.
    CFieldRecord record;
    if (message.GetAltitude(&record))
    {
        // Metres above the ellipsoid and above mean sea level, each when the message gives it.
        if (record.Contains(FieldId::FixAltitudeEllipsoid))
        {
            Key(out, "alt_hae");
            AppendNumber(out, record.GetField(FieldId::FixAltitudeEllipsoid)->AsDouble());
        }
        if (record.Contains(FieldId::FixAltitudeMsl))
        {
            Key(out, "alt_msl");
            AppendNumber(out, record.GetField(FieldId::FixAltitudeMsl)->AsDouble());
        }
    }
    double speed = 0;
    double heading = 0;
    if (message.GetSpeedHeading(&speed, &heading))
    {
        Key(out, "speed");
        AppendNumber(out, speed);
        // A speed without a course has no heading.
        if (!std::isnan(heading))
        {
            Key(out, "heading");
            AppendNumber(out, heading);
        }
    }
    std::uint16_t used = 0;
    if (message.GetSatsUsedCount(&used))
    {
        Key(out, "sats_used");
        platform::AppendFormatC(out, "%u", {used});
    }
    // The getter fills both values; -1 is merely the start value and is not written unless the
    // getter leaves it there and still returns true.
    int mode = -1;
    int dimension = -1;
    if (message.GetFixMode(&mode, &dimension))
    {
        Key(out, "fix_mode");
        platform::AppendFormatC(out, "%d", {mode});
        // An estimated fix says nothing of its dimension.
        if (mode != kFixModeEstimated)
        {
            Key(out, "fix_dim");
            platform::AppendFormatC(out, "%d", {dimension});
        }
    }
    // Removes the altitude fields, so that the DOP checks see only what GetDops puts in.
    record.RemoveAll();
    if (message.GetDops(&record))
    {
        Key(out, "dops");
        // An array of objects with one key each, such as [{"pdop":1.8},{"hdop":0.9}], not a single
        // object.
        out += '[';
        bool first = true;
        for (const auto& dop : kDops)
        {
            // Type 0 is treated as no value, so a DOP that is present without one is skipped. The
            // skip comes before the comma logic, which keeps the separators right.
            if (!record.Contains(dop.id) || record.GetField(dop.id)->GetType() == 0)
                continue;
            out += first ? "{\"" : ",{\"";
            first = false;
            out += dop.name;
            out += "\":";
            AppendNumber(out, record.GetField(dop.id)->AsDouble());
            out += '}';
        }
        out += ']';
    }
    CFieldRecordArray sats;
    // Two sources feed the same key. Satellite information is preferred and gives azimuth,
    // elevation and snr; without it, the message may still supply a usage value for each
    // satellite.
    const bool inView = message.GetSatInfo(sats);
    // UpdateSatUsage works on an existing list, so it gets 32 blank records in place of whatever
    // the declined call may have left.
    if (!inView)
        sats.assign(32, CFieldRecord());
    if (inView || message.UpdateSatUsage(sats))
    {
        Key(out, "sats");
        out += '[';
        bool first = true;
        for (auto& sat : sats)
        {
            const int prn = sat.GetField(FieldId::SatPrn)->AsInt();
            // A PRN of 0 marks a slot that holds no satellite. In the usage case this drops those
            // of the 32 records that were not filled.
            if (prn == 0)
                continue;
            out += first ? "{" : ",{";
            first = false;
            platform::AppendFormatC(out, "\"prn\":%d", {prn});
            // Both branches close the object with the brace at the end of their last format
            // string, so a key added after those values must go before that brace.
            if (inView)
            {
                out += ",\"az\":";
                AppendNumber(out, sat.GetField(FieldId::SatAzimuthDeg)->AsDouble());
                out += ",\"el\":";
                AppendNumber(out, sat.GetField(FieldId::SatElevationDeg)->AsDouble());
                platform::AppendFormatC(out, ",\"snr\":%d}", {sat.GetField(FieldId::SatSnrDbHz)->AsInt()});
            }
            else
                platform::AppendFormatC(out, ",\"usage\":%d}", {sat.GetField(FieldId::SatUsage)->AsInt()});
        }
        out += ']';
    }
    if (message.GetProtocolType() == 1)
        AppendTbpGetters(out, message);
    out += '}';
}

// The fixed lines describe the single values that AppendTbpGetters writes by hand and must be
// changed along with it. The record part follows the tables by itself.
std::string TbpGetterHelp()
{
    std::string help =
        "TBP messages also (each key only when the message answers its getter):\n"
        "  week, tow_ms      GPS week and time of week (ms)\n"
        "  ecef              WGS84 position [x,y,z] (m); ecef_vel [x,y,z] (m/s)\n"
        "  enu_vel           velocity [north,east,up] (m/s)\n"
        "  fom               figure of merit; rx_seconds: receiver time (s); datum: datum ID\n"
        "  vis_pos           visibility-list position [x,y,z] (m); sampling_time: track sampling time\n"
        "Record keys, each an object of these fields (unit in brackets; raw: as the receiver sends it);\n"
        "vis_list and channels are arrays of such objects:\n";
    for (const RecordGetter& getter : kRecordGetters)
    {
        // Two blanks plus the key padded to 14 make a prefix of 16 characters. The checks against
        // 16 below rely on this, so a key longer than 14 characters would upset them.
        std::string line = platform::FormatC("  %-14s", {getter.key});
        for (const FieldKey& field : kRecordFields)
        {
            // The same range test as in AppendRecord, so the help lists what a record can contain;
            // a given message may fill fewer fields.
            if (field.id < getter.first || field.id > getter.last)
                continue;
            std::string item = field.key;
            if (field.unit[0] != '\0')
                item += platform::FormatC(" [%s]", {field.unit});
            // The 2 is the room for a comma and a blank. A line of 90 characters and an item of 9
            // give 101, so the item moves to the next line.
            if (line.size() + item.size() + 2 > 100)
            {
                help += line + ",\n";
                // Blanks as wide as the prefix line the continued fields up under the first ones.
                // At exactly 16 characters the line counts as having no item yet, so no separator
                // is put before the next one.
                line.assign(16, ' ');
            }
            else if (line.size() > 16)
                line += ", ";
            line += item;
        }
        // Writes the last line of each record, which the wrapping above has not yet added.
        help += line + "\n";
    }
    return help;
}

} // namespace decode
