// Payload layouts of TBP debugging, NMEA and timing messages.
#include "protocols/tbp/TbpPayloads.h"

#include "platform/Numbers.h"
#include "protocols/tbp/TbpDesc.h"
#include "protocols/tbp/TbpLayout.h"
#include "protocols/tbp/TbpMsg.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tbp
{
namespace
{

using K = LayoutKind;
using Row = LayoutRow;
using Item = LayoutItem;

// ---- Memory access and errors ---------------------------------------------------------------------

constexpr std::array kMemReadRows{
    Row{"memory_selection", 0, K::U16, 0, false, "0 = X, 1 = Y, 2 = I"},
    Row{"start_address_MSB", 2, K::U16, 0, true, nullptr},
    Row{"start_address_LSB", 4, K::U16, 0, true, nullptr},
    Row{"stop_address_MSB", 6, K::U16, 0, true, nullptr},
    Row{"stop_address_LSB", 8, K::U16, 0, true, nullptr},
};

constexpr std::array kMemDataHeadRows{
    Row{"memory_selection", 0, K::U16, 0, false, "0 = X, 1 = Y, 2 = I"},
    Row{"start_address_MSB", 2, K::U16, 0, true, nullptr},
    Row{"start_address_LSB", 4, K::U16, 0, true, nullptr},
};
constexpr Row kMemDataWord{"data", 0, K::U16, 0, true, nullptr};
constexpr std::uint32_t kMemDataMaxWords = 61;

// Memory data and memory write: the selection and start address, then the data words that follow them in
// the data part (data_length - 3 of them, at most 61) from data byte 6. Nodes stop at the end of the
// data part, so none of them shows or edits the footer as memory data.
bool BuildMemData(CTbpMsgDescBase& desc, CMsgField& payload)
{
    AddLayoutRows(desc, &payload, kMemDataHeadRows);
    const std::uint32_t words = desc.GetTbpMessage()->FramedDataWords();
    const std::uint32_t count = std::min(words > 3 ? words - 3 : 0u, kMemDataMaxWords);
    for (std::uint32_t i = 0; i < count; ++i)
        if (CTbpFieldBase* leaf =
                AddLayoutRow(desc, &payload, kMemDataWord, 6 + 2 * i, kMemDataWord.name, nullptr))
            leaf->SetArrayIndex(static_cast<std::int32_t>(i));
    return true;
}

constexpr std::array kDebugErrorRows{Row{"error_code", 0, K::U16, 0, false, nullptr}};

// ---- Profiler -------------------------------------------------------------------------------------

constexpr std::array kProfHeadFirstRows{
    Row{"data_validity", 0, K::U16, 0, true, nullptr},
    Row{"cpu_idle", 2, K::U32, 0, false, "ms"},
    Row{"cpu_kernel", 6, K::U32, 0, false, "ms"},
    Row{"cpu_total", 10, K::U32, 0, false, "ms"},
};
constexpr std::array kIrqNameRows{Row{"irq_name %d", 0, K::Text, 16, false, nullptr}};
constexpr std::array kIrqTimeRows{Row{"irq_time %d", 0, K::U32, 0, false, "ms"}};
constexpr std::array kIrqCountRows{Row{"irq_count %d", 0, K::U32, 0, false, nullptr}};
constexpr std::array kTasksFirstRows{Row{"tasks", 782, K::U16, 0, false, nullptr}};
// Task names are 15-byte texts in 30-byte slots.
constexpr std::array kTaskNameRows{Row{"task_name %d", 0, K::Text, 15, false, nullptr}};
constexpr std::array kTaskTimeRows{Row{"task_time %d", 0, K::U32, 0, false, "ms"}};
constexpr std::array kTaskCountRows{Row{"task_count %d", 0, K::U32, 0, false, nullptr}};
constexpr std::array kTaskStackSizeRows{Row{"task_stack_size %d", 0, K::U32, 0, false, nullptr}};
constexpr std::array kTaskStackPeakRows{Row{"task_stack_peak %d", 0, K::U32, 0, false, nullptr}};
constexpr std::array kProfTailFirstRows{
    Row{"peak_interrupt_disable", 2118, K::U32, 0, false, nullptr},
    Row{"task_interrupt_disable", 2122, K::Text, 15, false, nullptr},
};
constexpr std::array kProfilerFirst{
    Item{nullptr, kProfHeadFirstRows},
    Item{"IrqNames", kIrqNameRows, 32, 14, 16},
    Item{"irqTimes", kIrqTimeRows, 32, 526, 4},
    Item{"irqCounts", kIrqCountRows, 32, 654, 4},
    Item{nullptr, kTasksFirstRows},
    Item{"TaskNames", kTaskNameRows, 29, 784, 30},
    Item{"taskTimes", kTaskTimeRows, 29, 1654, 4},
    Item{"TaskCounts", kTaskCountRows, 29, 1770, 4},
    Item{"TaskStackSizes", kTaskStackSizeRows, 29, 1886, 4},
    Item{"TaskStackPeaks", kTaskStackPeakRows, 29, 2002, 4},
    Item{nullptr, kProfTailFirstRows},
};

constexpr std::array kProfHeadSecondRows{
    Row{"peak_interrupt_disable", 0, K::U16, 0, false, "Max interrupt disable time"},
    Row{"cpu_idle", 2, K::U32, 0, false, "ms"},
    Row{"cpu_kernel", 6, K::U32, 0, false, "ms"},
    Row{"cpu_total", 10, K::U32, 0, false, "ms"},
};
constexpr std::array kIrqSecondRows{
    Row{"name", 0, K::Text, 12, false, nullptr},
    Row{"time", 12, K::U32, 0, false, "Execution time"},
    Row{"count", 16, K::U32, 0, false, "Execution count"},
};
constexpr std::array kTasksSecondRows{
    Row{"task_int_disable_id", 654, K::U16, 0, false, nullptr},
    Row{"tasks", 656, K::U16, 0, false, nullptr},
};
constexpr std::array kTaskSecondRows{
    Row{"name", 0, K::Text, 16, false, nullptr},
    Row{"time", 16, K::U32, 0, false, "Execution time"},
    Row{"count", 20, K::U32, 0, false, "Execution count"},
    Row{"stack_size", 24, K::U16, 0, false, "Stack size"},
    Row{"stack_peak", 26, K::U16, 0, false, "Stack peak"},
};
// The layout reaches data byte 1217, past the largest data part of the variant (1216 bytes): the last
// task's "stack_peak" lies on the footer of the largest frame, so a whole profiler answer never fits.
constexpr std::array kProfilerSecond{
    Item{nullptr, kProfHeadSecondRows},
    Item{"Irq %d", kIrqSecondRows, 32, 14, 20, false},
    Item{nullptr, kTasksSecondRows},
    Item{"Task %d", kTaskSecondRows, 20, 658, 28, false},
};

// ---- Trace, debug navigation, AGC -----------------------------------------------------------------

constexpr std::array kTraceFirstRows{Row{"TraceMessage", 0, K::DataText, 128, false, nullptr}};
constexpr std::array kTraceSecondRows{Row{"TraceMessage", 0, K::DataText, 256, false, nullptr}};

constexpr std::array kDebugNavRows{
    Row{"LSqStatus", 0, K::U16, 0, true, "LSQ status bits"},
    Row{"Msec", 2, K::U32, 0, false, "Msec epoch"},
    Row{"TOW", 6, K::U32, 0, false, "Millisecond TOW"},
    Row{"Lat", 10, K::F48, 0, false, "LSQ Latitude (degrees)"},
    Row{"Lon", 16, K::F48, 0, false, "LSQ Longitude (degrees)"},
    Row{"Alt", 22, K::I32, 0, false, "LSQ Altitude (meters)"},
    Row{"Vx", 26, K::I16, 0, false, "x-speed (centimeters/s)"},
    Row{"Vy", 28, K::I16, 0, false, "y-speed (centimeters/s)"},
    Row{"Vz", 30, K::I16, 0, false, "z-speed (centimeters/s)"},
    Row{"NavFlags", 32, K::U16, 0, true, "Navigation flags"},
    Row{"LSqClkVar", 34, K::U16, 0, false, "LSQ clock variance (m[0])"},
    Row{"LSqAltVar", 36, K::U16, 0, false, "LSQ altitude variance"},
    Row{"LSqPosVar", 38, K::U16, 0, false, "LSQ position variance"},
    Row{"ClockDriftVar", 40, K::U16, 0, false, "LSQV clock drift variance"},
    Row{"ClimbRateVar", 42, K::U16, 0, false, "LSQV Climb rate variance"},
    Row{"HSpeedVar", 44, K::U16, 0, false, "LSQV horizontal speed variance"},
    Row{"M2", 46, K::U16, 0, false, "Position diag. element (x)"},
    Row{"M5", 48, K::U16, 0, false, "Position diag. element (y)"},
    Row{"M9", 50, K::U16, 0, false, "Position diag. element (z)"},
    Row{"NumSatUsedVel", 52, K::U16, 0, false, "Number of satellites used in velocity"},
    Row{"LsqAvailChannels", 54, K::U16, 0, true, "Available PRNs in LSQ"},
    Row{"LSqExcludedChannels", 56, K::U16, 0, true, "Excluded PRNs in LSQ"},
    Row{"LSqVExcludeMask", 58, K::U16, 0, true, "Excluded PRNs in LSQV"},
    Row{"ch3_0_ms", 60, K::U16, 0, false, "ms errors in channels 0-3"},
    Row{"ch7_4_ms", 62, K::U16, 0, false, "ms errors in channels 4-7"},
    Row{"ch11_8_ms", 64, K::U16, 0, false, "ms errors in channels 8-11"},
    Row{"DRmsec", 66, K::U16, 0, false, "DR Time in msec"},
    Row{"MeasNoiseVar", 68, K::U16, 0, false, "Speed filter measurement noise"},
    Row{"SpdCov0", 70, K::U16, 0, false, "Speed filter covariace [0] * 100"},
    Row{"SpdCov1", 72, K::U16, 0, false, "Speed filter covariace [1] * 100"},
    Row{"SpdCov2", 74, K::U16, 0, false, "Speed filter covariace [2] * 100"},
    Row{"Gain0", 76, K::U16, 0, false, "Speed filter gain[0] * 1000"},
    Row{"Gain1", 78, K::U16, 0, false, "Speed filter gain[1] * 1000"},
    Row{"MeasNoise", 80, K::U16, 0, false, "Position filter Meas noise"},
    Row{"PosVar", 82, K::U16, 0, false, "Position filter variance"},
    Row{"PosGain", 84, K::U16, 0, false, "Position filter gain * 1000"},
};

constexpr double kMagnitudePercentPerUnit = 0.0030517578125; // 100 / 32768

std::string MagnitudeText(std::uint16_t word)
{
    return platform::FormatC("%f", {static_cast<std::int16_t>(word) * kMagnitudePercentPerUnit});
}

// Message XML gives a built text back to the word it was made from.
void StoreNodeWord(CTbpFieldBase& node, std::uint16_t word)
{
    std::uint8_t* at = node.GetValuePtr();
    at[0] = static_cast<std::uint8_t>(word & 0xFF);
    at[1] = static_cast<std::uint8_t>(word >> 8);
}

// "[rail : gain]" in hexadecimal, each at most 0xFF.
bool ReadGainText(CTbpFieldBase& node, std::string_view text, bool*)
{
    const std::size_t colon = text.find(" : ");
    if (text.size() < 7 || text.front() != '[' || text.back() != ']' || colon == std::string_view::npos)
        return false;
    std::uint32_t rail = 0;
    std::uint32_t gain = 0;
    if (!platform::ParseUIntExact(text.substr(1, colon - 1), rail, 16) ||
        !platform::ParseUIntExact(text.substr(colon + 3, text.size() - colon - 4), gain, 16) || rail > 0xFF ||
        gain > 0xFF)
        return false;
    StoreNodeWord(node, static_cast<std::uint16_t>((rail << 8) | gain));
    return true;
}

// A magnitude in percent: the signed word it was made from (the text keeps six decimals, finer than a
// step of the word).
bool ReadMagnitudeText(CTbpFieldBase& node, std::string_view text, bool*)
{
    double percent = 0.0;
    if (!platform::ParseDoubleExact(text, percent))
        return false;
    const double steps = std::round(percent / kMagnitudePercentPerUnit);
    if (!(steps >= -32768.0 && steps <= 32767.0))
        return false;
    StoreNodeWord(node, static_cast<std::uint16_t>(static_cast<std::int16_t>(steps)));
    return true;
}

constexpr std::array kAgcGainRows{
    Row{"i_gain", 2, K::U16, 0, false, "I Gain"},
    Row{"q_gain", 4, K::U16, 0, false, "Q Gain"},
};

bool BuildAgc(CTbpMsgDescBase& desc, CMsgField& payload)
{
    const std::uint16_t gain = DataWord(desc, 0);
    desc.AddBuiltText(&payload, "Gain adjustments", 0, 2,
                      platform::FormatC("[%x : %x]", {gain >> 8, gain & 0xFF}), "[RAIL : GAIN]", &ReadGainText);
    AddLayoutRows(desc, &payload, kAgcGainRows);
    desc.AddBuiltText(&payload, "i_mag", 6, 2, MagnitudeText(DataWord(desc, 3)), "I Mag, %", &ReadMagnitudeText);
    desc.AddBuiltText(&payload, "q_mag", 8, 2, MagnitudeText(DataWord(desc, 4)), "Q Mag, %", &ReadMagnitudeText);
    return true;
}

// ---- NMEA inside TBP ------------------------------------------------------------------------------

constexpr std::array kNmeaFirstRows{Row{"NMEA message", 0, K::Text, 128, false, nullptr}};

// The sentences of the second variant's NMEA text: the text at data byte 0 (up to its zero byte, at most
// to the end of the data part) cut at every run of carriage returns and line feeds; empty pieces are no
// sentence. Each as its data byte and its text.
std::vector<std::pair<std::uint32_t, std::string_view>> NmeaSentences(const CTbpMsgBase& msg)
{
    const std::size_t dataBytes = 2u * msg.FramedDataWords();
    const char* text = reinterpret_cast<const char*>(msg.Frame().data() + kHeaderBytes);
    const std::string_view all(text, strnlen(text, dataBytes));
    std::vector<std::pair<std::uint32_t, std::string_view>> sentences;
    std::size_t at = 0;
    while (at < all.size())
    {
        const std::size_t begin = all.find_first_not_of("\r\n", at);
        if (begin == std::string_view::npos)
            break;
        std::size_t end = all.find_first_of("\r\n", begin);
        if (end == std::string_view::npos)
            end = all.size();
        sentences.emplace_back(static_cast<std::uint32_t>(begin), all.substr(begin, end - begin));
        at = end;
    }
    return sentences;
}

// Message XML gives sentence k (the reader's argument, from 1; one past the last appends) back: the
// sentences, each ended by CR LF as a receiver sends them, and a zero byte become the text of the data
// part (which keeps its length while the text fits it).
bool ReadNmeaSentence(CTbpFieldBase& node, std::string_view text, bool* rebuilt)
{
    if (text.empty() || text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
        return false;
    CTbpMsgDescBase& desc = node.Description();
    CTbpMsgBase& msg = *desc.GetTbpMessage();
    std::vector<std::string> sentences;
    for (const auto& [at, sentence] : NmeaSentences(msg))
        sentences.emplace_back(sentence);
    const auto k = static_cast<std::size_t>(node.GetReaderArgument() - 1);
    if (k > sentences.size())
        return false;
    if (k == sentences.size())
        sentences.emplace_back(text);
    else
        sentences[k] = text;
    std::string joined;
    for (const std::string& sentence : sentences)
        joined.append(sentence).append("\r\n");
    if (!msg.PutDataText(joined))
        return false;
    // The node is gone after the rebuild: only the description is used.
    desc.Build();
    if (rebuilt != nullptr)
        *rebuilt = true;
    return true;
}

// One built text per sentence. While reading XML one more, empty, follows them, so that XML can append.
bool BuildNmeaSecond(CTbpMsgDescBase& desc, CMsgField& payload)
{
    int number = 0;
    std::uint32_t end = 0;
    for (const auto& [at, sentence] : NmeaSentences(*desc.GetTbpMessage()))
    {
        ++number;
        end = at + static_cast<std::uint32_t>(sentence.size());
        desc.AddBuiltText(&payload, platform::FormatC("NMEA message #%d", {number}), at,
                          static_cast<std::uint32_t>(sentence.size()), std::string(sentence), nullptr,
                          &ReadNmeaSentence, number);
    }
    if (desc.IsReadingXml())
        desc.AddBuiltText(&payload, platform::FormatC("NMEA message #%d", {number + 1}), end, 0, std::string(),
                          nullptr, &ReadNmeaSentence, number + 1);
    return true;
}

// ---- Timing ---------------------------------------------------------------------------------------

constexpr std::array kTimebaseRows{
    Row{"tc_last", 0, K::U16, 0, false, "32MHz cycles to start of next epoch"},
    Row{"te_last", 2, K::U32, 0, false, "epoch, during which the pulse edge was detected"},
    Row{"timebase", 6, K::U16, 0, false, "configured pulse interval, in milliseconds"},
    Row{"cyc_in_epoch", 8, K::U16, 0, false, "32MHz cycles between consequtive epochs"},
    Row{"flags", 10, K::U16, 0, false, nullptr},
    Row{"fractions", 12, K::U16, 0, false, nullptr},
    Row{"seconds", 14, K::U32, 0, false, nullptr},
    Row{"start_mode", 18, K::U16, 0, false, nullptr},
    Row{"sleep_mode", 20, K::U16, 0, false, nullptr},
    Row{"win_mode", 22, K::U16, 0, false, nullptr},
};

constexpr std::array kRtcRows{
    Row{"status", 0, K::U16, 0, false, "status"},
    Row{"epoch", 2, K::U32, 0, false, "epoch"},
    Row{"TOWms", 6, K::U32, 0, false, "TOW in ms"},
    Row{"week", 10, K::U16, 0, false, "week"},
};

// ---- Rows -----------------------------------------------------------------------------------------

constexpr TbpPayloadRow kRows[] = {
    {0x0205, &BuildRows<kNmeaFirstRows>, &BuildNmeaSecond},
    {0x0214, nullptr, &BuildRows<kTimebaseRows>},
    {0x0215, nullptr, &BuildRows<kRtcRows>},
    {0x0216, nullptr, &BuildRows<kRtcRows>},
    {0x0701, &BuildRows<kMemReadRows>, &BuildRows<kMemReadRows>},
    {0x0702, &BuildMemData, &BuildMemData},
    {0x0703, &BuildMemData, &BuildMemData},
    {0x0704, &BuildRows<kDebugErrorRows>, &BuildRows<kDebugErrorRows>},
    {0x0705, &BuildNameOnly, &BuildNameOnly},
    {0x0706, &BuildLayout<kProfilerFirst>, &BuildLayout<kProfilerSecond>},
    {0x0707, &BuildRows<kTraceFirstRows>, &BuildRows<kTraceSecondRows>},
    {0x0709, nullptr, &BuildRows<kDebugNavRows>},
    {0x070A, nullptr, &BuildAgc},
};

} // namespace

std::span<const TbpPayloadRow> DebuggingPayloadRows()
{
    return kRows;
}

} // namespace tbp
