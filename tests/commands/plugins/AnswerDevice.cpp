// The answering test device and its plug-in exports.
#include "tests/commands/plugins/AnswerDevice.h"

#include <new>
#include <string>

#include "tools/tbpgen/TbpGen.h"

namespace
{

// The four device kinds of the workbench: a serial one.
constexpr platform::Guid kSerialKind{
    0x950FA3AD, 0x6718, 0x4E6A, {0x95, 0x75, 0x58, 0x96, 0x2E, 0x48, 0x42, 0x19}};

constexpr std::uint16_t kIdNmeaInTbp = 0x0205;
constexpr std::uint16_t kIdCommand = 0x0206;
constexpr std::uint16_t kIdConfigReply = 0x0207;
constexpr std::uint16_t kIdError = 0x0601;
constexpr std::uint16_t kIdTrace = 0x0707;

// "$" + body + "*HH\r\n".
std::string Sentence(const std::string& body)
{
    // The checksum is the XOR of the characters between the dollar sign and the asterisk. XOR of
    // bytes stays below 256, so both hex digits index within the table: the body "A" is 0x41 and
    // gives "$A*41".
    unsigned sum = 0;
    for (char c : body)
    {
        sum ^= static_cast<unsigned char>(c);
    }
    const char* const hex = "0123456789ABCDEF";
    return "$" + body + "*" + hex[sum >> 4] + hex[sum & 0x0F] + "\r\n";
}

bool StartsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

std::string Frame(int variant, std::uint16_t id, const std::vector<std::uint16_t>& words)
{
    tbpgen::FrameSpec spec;
    spec.variant = variant;
    spec.id = id;
    spec.data = tbpgen::WordsToData(words);
    const std::vector<std::uint8_t> bytes = tbpgen::BuildWireFrame(spec);
    return std::string(bytes.begin(), bytes.end());
}

// Characters packed two to a word, the first in the low byte.
void PutText(std::vector<std::uint16_t>& words, std::size_t at, const std::string& text)
{
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const auto c = static_cast<std::uint16_t>(static_cast<unsigned char>(text[i]));
        // The characters are ORed in, so the target words must be zero beforehand and the vector
        // already long enough. "V1.2.3" at 6 fills words 6 to 8, the first becoming 0x3156 from
        // 'V' (0x56) and '1' (0x31).
        words[at + i / 2] = static_cast<std::uint16_t>(words[at + i / 2] | (i % 2 == 0 ? c : c << 8));
    }
}

// Commands are matched by prefix only, so their remaining fields and checksum play no part in the
// answer. An empty result means that nothing is sent back; the variant matters only for the reply
// to GETCONFIG 09.
std::string NmeaAnswer(const std::string& command, int variant, bool errors)
{
    const bool query = StartsWith(command, "$PTRK,GETCONFIG,");
    // Tested before the single queries, so in error mode each GETCONFIG gets the error sentence,
    // even one without a prepared answer, while CONFIG settings are still confirmed.
    if (errors && query)
    {
        return Sentence("PTRK,ERR,01");
    }
    if (StartsWith(command, "$PTRK,GETCONFIG,09"))
    {
        return Sentence(variant == 1 ? "PTRK,CFG_R,09,V1.2.3,1,2,TBP_00.09,3,4,5,6"
                                     : "PTRK,CFG_R,09,V2.0.1,TBP_01.00,7,8,1,2,3,4,26000000");
    }
    if (StartsWith(command, "$PTRK,GETCONFIG,13"))
    {
        return Sentence("PTRK,CFG_R,13,0,0,0,0,0,KKJ,221");
    }
    if (StartsWith(command, "$PTRK,GETCONFIG,00"))
    {
        return Sentence("PTRK,CFG_R,00,0000,00,1000,4800,1D,0");
    }
    for (const char* item : {"00", "10", "16"})
    {
        if (StartsWith(command, (std::string("$PTRK,CONFIG,") + item + ",").c_str()))
        {
            return Sentence(std::string("PTRK,CFG_S,") + item);
        }
    }
    return {};
}

// A received TBP frame in wire order: its ID and data words, or false.
bool ReadFrame(const std::string& block, int* variant, std::uint16_t* id, std::vector<std::uint16_t>* data)
{
    // Wire words are high byte first and counted from the start of the block, so word(2) is bytes
    // 4 and 5. The lambda checks no bounds; the size tests below must come before the reads they
    // cover.
    auto word = [&block](std::size_t i)
    {
        return static_cast<std::uint16_t>((static_cast<unsigned char>(block[2 * i]) << 8) |
                                          static_cast<unsigned char>(block[2 * i + 1]));
    };
    if (block.size() < 12 || block[0] != 'T' || (block[1] != 'k' && block[1] != 'K'))
    {
        return false;
    }
    *variant = block[1] == 'k' ? 1 : 2;
    *id = word(2);
    const std::size_t count = word(4);
    // The header takes five words, so data starts at byte 10; a count of 2 needs at least 14
    // bytes. The variant and ID are already stored when this test fails, so callers may use them
    // only after a true result.
    if (10 + 2 * count > block.size())
    {
        return false;
    }
    data->clear();
    for (std::size_t i = 0; i < count; ++i)
    {
        data->push_back(word(5 + i));
    }
    return true;
}

// A receiver understands only frames of its own variant.
std::string TbpAnswer(const std::string& block, int ownVariant, bool errors)
{
    int variant = 0;
    std::uint16_t id = 0;
    std::vector<std::uint16_t> data;
    // ReadFrame has to come first, since the other tests read what it fills in. The size test
    // covers data[0] and data[1], which are read right below.
    if (!ReadFrame(block, &variant, &id, &data) || variant != ownVariant || id != kIdCommand || data.size() < 2)
    {
        return {};
    }
    // The two variants swap the first two words and use different query codes: {0, 9} in variant 1
    // and {9, 0x1100} in variant 2 both ask for section 9. The code for a setting is 1 in both.
    const bool first = variant == 1;
    const std::uint16_t section = first ? data[1] : data[0];
    const std::uint16_t command = first ? data[0] : data[1];
    const bool query = first ? command == 0 : command == 0x1100;
    const bool set = command == 1;
    if (errors && query)
    {
        return Frame(variant, kIdError, {1, 0});
    }
    std::vector<std::uint16_t> answer;
    if (query && section == 9)
    {
        if (first)
        {
            // Words not assigned below stay zero, which PutText relies on and which also supplies
            // the high word of the clock at index 33.
            answer.assign(34, 0);
            answer[0] = 0;
            answer[1] = 9;
            answer[3] = 30;
            answer[4] = 0x5678; // serial, low word first
            answer[5] = 0x1234;
            PutText(answer, 6, "V1.2.3");
            answer[26] = 1;    // baseband
            answer[27] = 2;    // flash
            answer[28] = 0x0009; // TBP 0.9
            answer[29] = 3;
            answer[30] = 4;
            answer[31] = 5;
            answer[32] = 6; // receiver clock, low word first
        }
        else
        {
            answer.assign(45, 0);
            answer[0] = 9;
            answer[3] = 0x0100; // TBP 1.0
            answer[4] = 7;      // baseband
            PutText(answer, 7, "V2.0.1");
            answer[31] = 8; // flash
            answer[35] = 1;
            answer[36] = 2;
            answer[37] = 3;
            answer[38] = 4;      // TCXO ppb
            // 0x018C is 396 and 0xBA80 is 47744, and 396 * 65536 + 47744 = 26000000, the same
            // frequency as in the NMEA version answer.
            answer[39] = 0xBA80; // TCXO frequency 26000000, low word first
            answer[40] = 0x018C;
            answer[41] = 16; // nominal MCLK
            answer[43] = 5;  // its fraction
        }
    }
    else if (query && section == 13)
    {
        // Carries the same "KKJ" and 221 as the NMEA answer to GETCONFIG 13, so a test can expect
        // equal values over either protocol. Only the length and the positions differ between
        // variants.
        answer.assign(first ? 28 : 23, 0);
        answer[first ? 1 : 0] = 13;
        if (first)
        {
            PutText(answer, 19, "KKJ");
            answer[27] = 221;
        }
        else
        {
            PutText(answer, 13, "KKJ");
            answer[21] = 221;
        }
    }
    else if (set && (section == 16 || section == 0))
    {
        // The confirmation of a setting: class "set" with the section.
        answer = first ? std::vector<std::uint16_t>{1, section, 0, 0} : std::vector<std::uint16_t>{section, 1, 0, 0, 0};
    }
    // A section or command not handled above leaves the answer empty, and the caller then sends
    // nothing.
    return answer.empty() ? std::string() : Frame(variant, kIdConfigReply, answer);
}

} // namespace

CAnswerDevice::CAnswerDevice()
{
    name_ = "AnswerDevice";
    kindGuid_ = kSerialKind;
    capabilities_ = 3;
    // These starting texts agree with how SetProperty reads them: variant 2, not silent, no
    // errors.
    AddProperty("Variant", "2");
    AddProperty("Speak", "NMEA");
    AddProperty("Silent", "0");
    AddProperty("Errors", "0");
    AddProperty("Written", "");
    AddProperty("Answers", "0");
    AddProperty("RefuseBaud", "");
    SetBaudRate(4800);
}

// The worker thread uses this object's members and must be joined before they go; destroying a
// std::thread that is still joinable would end the program.
CAnswerDevice::~CAnswerDevice()
{
    Close();
}

bool CAnswerDevice::Open(WindowHandle* window)
{
    if (window != nullptr)
    {
        *window = nullptr;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // A repeated open succeeds without starting a second worker or queueing a second announcement.
    if (open_)
    {
        return true;
    }
    // Refused before any state changes, so the device stays closed with no thread and can be
    // opened again at another baud rate.
    if (GetPropertyValue(kRefuseBaudProperty) == std::to_string(GetBaudField()))
    {
        return false;
    }
    open_ = true;
    stop_ = false;
    if (GetPropertyValue(kSpeakProperty) == "TBP")
    {
        const int variant = GetPropertyValue(kVariantProperty) == "1" ? 1 : 2;
        // A trace line, as the receiver writes them, announces the variant.
        const std::vector<std::uint8_t> text = tbpgen::TextToData("ready");
        std::vector<std::uint16_t> words;
        for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        {
            words.push_back(static_cast<std::uint16_t>(text[i] | (text[i + 1] << 8)));
        }
        // The leading zero byte makes Run send the frame unchanged, past AnswerFor, so even a
        // silent device announces its variant. It is queued before the worker starts and therefore
        // goes out first.
        pending_.push_back(std::string(1, '\0') + Frame(variant, kIdTrace, words));
    }
    // The mutex is still held here, so the worker cannot look at the queue until Open returns. Its
    // wait tests the condition first, so the queued announcement needs no notification.
    thread_ = std::thread([this] { Run(); });
    return true;
}

bool CAnswerDevice::IsOpen()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return open_;
}

void CAnswerDevice::Close()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Makes a second Close harmless, such as the destructor's after an explicit one.
        if (!open_)
        {
            return;
        }
        open_ = false;
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
    {
        // Joined without the mutex, because Run needs it to see stop_; holding it here would
        // deadlock.
        thread_.join();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Drops blocks the worker did not reach, so a later Open does not answer them. The written
    // record and the answer count are kept.
    pending_.clear();
}

// Only records and queues the block; the answer comes later from the worker thread, so true means
// accepted, not answered. Blocks are recorded even when the device is silent.
bool CAnswerDevice::Write(const std::uint8_t* data, unsigned length)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!open_ || data == nullptr)
        {
            return false;
        }
        std::string block(reinterpret_cast<const char*>(data), length);
        written_.push_back(block);
        pending_.push_back(block);
    }
    wake_.notify_all();
    return true;
}

void CAnswerDevice::Run()
{
    for (;;)
    {
        std::string block;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stop_ || !pending_.empty(); });
            // Stopping takes precedence over queued blocks, so Close does not wait for the whole
            // queue to be answered.
            if (stop_)
            {
                return;
            }
            block = std::move(pending_.front());
            pending_.pop_front();
        }
        // A block that starts with a zero byte is the device's own: sent as it stands.
        const std::string answer = !block.empty() && block[0] == '\0' ? block.substr(1) : AnswerFor(block);
        VXReceiver* host = GetHost();
        if (answer.empty() || host == nullptr)
        {
            continue;
        }
        // Called without the mutex, so the host may call Write from inside OnData without
        // deadlocking. The call runs on the worker thread, not on the one that wrote the block.
        host->OnData(reinterpret_cast<const std::uint8_t*>(answer.data()), static_cast<std::uint16_t>(answer.size()));
        std::lock_guard<std::mutex> lock(mutex_);
        // Counted only after OnData has returned, so whoever sees the new count knows the answer
        // was handed over; the fixture's OpenReceiver waits on this. Blocks without an answer are
        // not counted.
        ++answers_;
    }
}

std::string CAnswerDevice::AnswerFor(const std::string& block)
{
    bool errors = false;
    int ownVariant = 2;
    {
        // The settings are copied under the lock and the answer is built without it, so a
        // concurrent SetProperty affects later blocks, not this one.
        std::lock_guard<std::mutex> lock(mutex_);
        if (silent_)
        {
            return {};
        }
        errors = errors_;
        ownVariant = variant_;
    }
    // A TBP frame starts with 'T', so the first character is enough to tell the two protocols
    // apart.
    if (!block.empty() && block[0] == '$')
    {
        return NmeaAnswer(block, ownVariant, errors);
    }
    int variant = 0;
    std::uint16_t id = 0;
    std::vector<std::uint16_t> data;
    if (ReadFrame(block, &variant, &id, &data) && id == kIdNmeaInTbp)
    {
        return {};
    }
    return TbpAnswer(block, ownVariant, errors);
}

bool CAnswerDevice::GetProperty(int index, std::string* name, std::vector<std::string>* values)
{
    // The base call rejects bad indexes and fills in the name; the two live values then replace
    // the stored text. They are read under the lock because tests poll them while the worker runs.
    if (!VXDeviceBase::GetProperty(index, name, values))
    {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (index == kWrittenProperty)
    {
        *values = written_;
    }
    else if (index == kAnswersProperty)
    {
        *values = {std::to_string(answers_)};
    }
    return true;
}

bool CAnswerDevice::SetProperty(int index, std::string name, const std::vector<std::string>& values)
{
    if (index == kWrittenProperty)
    {
        // A device that takes over another's properties carries on its record.
        std::lock_guard<std::mutex> lock(mutex_);
        // Replaces the whole record; the fixture passes an empty list to clear it between steps.
        written_ = values;
        return true;
    }
    const bool set = VXDeviceBase::SetProperty(index, std::move(name), values);
    std::lock_guard<std::mutex> lock(mutex_);
    // Parsed again after each change, whatever the index, so the worker reads plain members
    // instead of property texts. Any text but "1" means variant 2, or off for the two switches.
    // Speak is not kept here: Open reads it, so it must be set before opening.
    variant_ = GetPropertyValue(kVariantProperty) == "1" ? 1 : 2;
    silent_ = GetPropertyValue(kSilentProperty) == "1";
    errors_ = GetPropertyValue(kErrorsProperty) == "1";
    return set;
}

SARLO_PLUGIN_EXPORT void VXPluginDll_Version(std::string* version)
{
    *version = "v4.0";
}

SARLO_PLUGIN_EXPORT void VXPluginDll_Type(int* type)
{
    *type = 1;
}

SARLO_PLUGIN_EXPORT void VXPluginDll_Description(std::string* description)
{
    *description = "answering test device";
}

// When memory runs out the caller receives a null pointer rather than an exception from the
// allocation. No pointer to the new object is kept here.
SARLO_PLUGIN_EXPORT void VXPluginDll_CreateInstance(VXPluginObject** object)
{
    *object = new (std::nothrow) CAnswerDevice();
}
