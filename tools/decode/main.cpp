// sarlo-decode: feeds captures through a protocol in blocks and prints every message it hands out.
#include "datafiles/RecordingServices.h"
#include "messages/MsgBase.h"
#include "platform/Numbers.h"
#include "protocols/agps/AgpsProtocol.h"
#include "protocols/framework/Protocol.h"
#include "protocols/nmea/NmeaProtocol.h"
#include "protocols/tbp/TbpProtocol.h"
#include "recording/HeadlessRecording.h"
#include "recording/LogWriter.h"
#include "tools/decode/DecodeOutput.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{

// Command-line decoder: ParseArgs fills Options, MakeProtocol picks the parser, and main reads
// each input and feeds it on in blocks. Without --record, the protocol calls OnMessage, which adds
// text or counts to the shared State, and Flush moves that text to standard output. With --record,
// a CHeadlessRecording takes over the protocol and the bytes, so OnMessage is not installed and
// State stays unused. Exit code 2 means bad arguments, 1 a failed input, output or recording.
const char* const kHelp =
    "usage: sarlo-decode [options] [file ...]\n"
    "Feeds the files (or standard input) through a protocol in blocks and prints one JSON object per\n"
    "line for every message the protocol hands out.\n"
    "\n"
    "options:\n"
    "  --protocol NAME      nmea (default), tbp, agps3gpp or agps3gpp2\n"
    "  --chunk N            feed blocks of N bytes (1..65535, default 4096)\n"
    "  --random-chunks SEED feed blocks of random sizes 1..4096 drawn from SEED\n"
    "  --xml                print each message's XML instead of JSON\n"
    "  --stats              print only the counts per status and name at the end, and the rate\n"
    "  --record TYPE        record the messages instead, through a receiver with one recording of the\n"
    "                       log type named TYPE (\"ASCII\", \"XML\", \"TBP-raw\", \"GML Log\", \"NMEA ASCII\",\n"
    "                       \"Trace Log\", \"GPX\", \"GPX (NMEA)\", \"Rinex v2.11\"); prints each file written\n"
    "                       (RINEX: one per period) and, on standard error, the rate; exits 1 when\n"
    "                       the recording failed (a full disk, a removed folder)\n"
    "  --out FOLDER         the folder of the recording (default: the current folder)\n"
    "  --help               this text\n"
    "\n"
    "JSON keys (a getter's keys appear only when the message answers it):\n"
    "  status     status text (\"Ok\", \"Checksum error\", ...)\n"
    "  name, id   message-type name and ID; size: bytes of the sentence or frame\n"
    "  utc        \"YYYY-MM-DDThh:mm:ss.sssZ\" when the message carries a valid date,\n"
    "  utc_time   otherwise \"hh:mm:ss.sss\" (time of day only)\n"
    "  lat, lon   degrees, north and east positive (only with a fix)\n"
    "  alt_hae    metres above the WGS84 ellipsoid; alt_msl: metres above mean sea level\n"
    "  speed      m/s over ground; heading: degrees from true north, when there is a course\n"
    "  sats_used  satellites used in the fix\n"
    "  fix_mode   1 manual, 0 automatic selection (NMEA), fix flag (TBP); fix_dim: 0 none, 2, 3\n"
    "             2 alone: an estimated (dead-reckoning) fix (NMEA GGA, GLL, RMC)\n"
    "  dops       [{\"pdop\":x},{\"vdop\":x},{\"hdop\":x},...] dimensionless\n"
    "  sats       satellites in view [{\"prn\",\"az\" deg,\"el\" deg,\"snr\" dB-Hz}] or,\n"
    "             for active-satellite messages, [{\"prn\",\"usage\"}] (2 in view, 3 used 3D, 5 used 2D)\n";

// The parsed command line. An empty record selects printing instead of recording, an empty files
// list means standard input, and chunk is ignored once randomChunks is set.
struct Options
{
    std::string protocol = "nmea";
    unsigned chunk = 4096;
    bool randomChunks = false;
    std::uint32_t seed = 0;
    bool xml = false;
    bool stats = false;
    std::string record;
    std::string out = ".";
    std::vector<std::string> files;
};

// What OnMessage needs between calls, passed to it as the untyped context pointer. The options
// pointer must be set before the first block is fed, because OnMessage reads it without a check.
struct State
{
    const Options* options = nullptr;
    std::string out;
    // Per status and type name's address (names are program-wide strings): a few dozen entries, looked
    // up for every message, so a flat list.
    struct Count
    {
        int status;
        const std::string* name;
        std::uint64_t count;
    };
    std::vector<Count> counts;
    std::uint64_t messages = 0;
    // Stays set after the first short write, so main can still report the failure at the end
    // although Flush drops the text either way.
    bool writeFailed = false;
};

// Writes the collected text and empties the buffer. OnMessage calls it when the buffer grows
// large, and main calls it once more for the remainder.
void Flush(State& state)
{
    if (!state.out.empty())
    {
        if (std::fwrite(state.out.data(), 1, state.out.size(), stdout) != state.out.size())
            state.writeFailed = true;
        state.out.clear();
    }
}

void OnMessage(void* context, CMsgBase* message)
{
    auto& state = *static_cast<State*>(context);
    ++state.messages;
    if (state.options->stats)
    {
        const int status = static_cast<int>(message->GetStatus());
        // The address is the key, so no string is copied or compared for each message. Should two
        // addresses hold the same text, main adds their counts together when it prints the table.
        const std::string* name = &message->GetName();
        for (auto& entry : state.counts)
            if (entry.name == name && entry.status == status)
            {
                ++entry.count;
                return;
            }
        state.counts.push_back({status, name, 1});
        return;
    }
    if (state.options->xml)
    {
        // WriteXml fills a fresh string, so when it reports failure nothing it may have written
        // reaches the output, only the placeholder line.
        std::string xml;
        if (message->WriteXml(&xml))
            state.out += xml;
        else
            state.out += "<!-- no XML form -->\r\n";
    }
    else
    {
        decode::AppendMessageJson(state.out, *message);
        state.out += '\n';
    }
    // The check comes after the append, so the buffer may pass 65536 bytes by the length of one
    // message. This keeps writes few without holding a whole capture's output in memory.
    if (state.out.size() > (1u << 16))
        Flush(state);
}

// Returns an owning pointer that ends the protocol through Destroy() rather than delete. An
// unknown name gives a null pointer, which main turns into exit code 2.
std::unique_ptr<CProtocol, void (*)(CProtocol*)> MakeProtocol(const std::string& name)
{
    auto destroy = [](CProtocol* p) {
        if (p)
            p->Destroy();
    };
    if (name == "nmea")
        return {new CNmeaProtocol(), destroy};
    if (name == "tbp")
        return {new CTbpProtocol(), destroy};
    if (name == "agps3gpp")
        return {new CAgps3gppProtocol(), destroy};
    if (name == "agps3gpp2")
        return {new CAgps3gpp2Protocol(), destroy};
    return {nullptr, destroy};
}

// Fills options from left to right, so a repeated option keeps its last value. Returns false once
// a message has been printed; --help does not return but ends the program.
bool ParseArgs(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        // Reads the number after the current option and steps i past it only on success. The argc
        // test comes first, so argv is not read beyond its last argument. For example, --chunk 0
        // fails because 0 is below the minimum of 1, while --chunk 65535 passes.
        auto value = [&](std::uint32_t& out, std::uint32_t min, std::uint32_t max) {
            if (i + 1 >= argc || !platform::ParseUIntExact(argv[i + 1], out) || out < min || out > max)
            {
                std::fprintf(stderr, "sarlo-decode: %s needs a number from %u to %u\n", arg.c_str(), min, max);
                return false;
            }
            ++i;
            return true;
        };
        if (arg == "--help" || arg == "-h")
        {
            std::fputs(kHelp, stdout);
            std::fputs(decode::TbpGetterHelp().c_str(), stdout);
            // The flush shows whether the help text really got out, for example into a closed pipe
            // or a full disk, and decides the exit code.
            std::exit(std::fflush(stdout) == 0 ? 0 : 1);
        }
        else if (arg == "--protocol" && i + 1 < argc)
            options.protocol = argv[++i];
        else if (arg == "--chunk")
        {
            std::uint32_t n = 0;
            if (!value(n, 1, 65535))
                return false;
            options.chunk = n;
        }
        else if (arg == "--random-chunks")
        {
            if (!value(options.seed, 0, 0xFFFFFFFFu))
                return false;
            options.randomChunks = true;
        }
        else if (arg == "--xml")
            options.xml = true;
        else if (arg == "--stats")
            options.stats = true;
        else if (arg == "--record" && i + 1 < argc)
            options.record = argv[++i];
        else if (arg == "--out" && i + 1 < argc)
            options.out = argv[++i];
        else if (!arg.empty() && arg[0] == '-' && arg != "-")
        {
            std::fprintf(stderr, "sarlo-decode: unknown option %s (see --help)\n", arg.c_str());
            return false;
        }
        else
            options.files.push_back(arg);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseArgs(argc, argv, options))
        return 2;
    auto protocol = MakeProtocol(options.protocol);
    if (!protocol)
    {
        std::fprintf(stderr, "sarlo-decode: unknown protocol %s\n", options.protocol.c_str());
        return 2;
    }
    State state;
    state.options = &options;
    std::unique_ptr<CHeadlessRecording> recording;
    if (!options.record.empty())
    {
        const LogType type = LogTypeFromName(options.record);
        if (type == LT_UNDEFINED)
        {
            std::fprintf(stderr, "sarlo-decode: unknown log type %s (see --help)\n", options.record.c_str());
            return 2;
        }
        InstallRecordingServices();
        // The recording is named after the first file only, though all files are fed into it:
        // captures/day1.nmea gives the stem day1.
        const std::string stem =
            options.files.empty() ? std::string("stdin") : std::filesystem::path(options.files[0]).stem().string();
        // After release() the protocol pointer here is null, so from now on everything must go
        // through recording. The feed lambda below tests recording first for this reason.
        recording = std::make_unique<CHeadlessRecording>(protocol.release(), "sarlo-decode");
        if (!recording->Start(type, options.out, stem))
        {
            std::fprintf(stderr, "sarlo-decode: cannot record into %s\n", options.out.c_str());
            return 1;
        }
    }
    else
    {
        // A capture is a recording: like the log player, never ask it for a version.
        protocol->SetDeviceGuid(kLogPlayerDeviceKind);
        protocol->SetMsgCallback(&OnMessage, &state);
    }

    // Done only after the stem is chosen, which relies on the list still being empty to use the
    // name "stdin" instead of "-".
    if (options.files.empty())
        options.files.emplace_back("-");
    // Seeded once for the whole run, so the sequence of sizes continues from one file to the next.
    // The same seed, files and standard library repeat the same blocks, which lets a result that
    // depends on block borders be reproduced.
    std::mt19937 random(options.seed);
    std::uniform_int_distribution<unsigned> sizes(1, 4096);
    std::vector<std::uint8_t> buffer(1 << 20);
    std::uint64_t bytes = 0;
    const auto start = std::chrono::steady_clock::now();
    // An input that fails sets this to 1, but the remaining files are still processed, and the
    // code is returned at the end.
    int status = 0;
    for (const auto& file : options.files)
    {
        // Binary mode keeps the bytes as they are, with no line-end translation.
        std::FILE* in = file == "-" ? stdin : std::fopen(file.c_str(), "rb");
        if (in == nullptr)
        {
            std::fprintf(stderr, "sarlo-decode: cannot open %s: %s\n", file.c_str(), std::strerror(errno));
            status = 1;
            continue;
        }
        // Cuts one read into blocks and hands each to the recording or the protocol. No reset
        // happens between reads or files, so the protocol sees one continuous stream.
        auto feed = [&](const std::uint8_t* data, std::size_t got) {
            bytes += got;
            std::size_t pos = 0;
            while (pos < got)
            {
                const std::size_t want = options.randomChunks ? sizes(random) : options.chunk;
                // The last block of a read is cut to what is left. With --chunk 1000, a full read
                // of 1048576 bytes gives 1048 blocks of 1000 and one of 576.
                const std::size_t n = std::min(want, got - pos);
                if (recording)
                    recording->Feed(data + pos, n);
                else
                    protocol->Feed(data + pos, static_cast<unsigned>(n));
                pos += n;
            }
        };
        std::size_t got = 0;
        // fread returns 0 both at the end and on an error, so the loop alone cannot tell them
        // apart; ferror does that afterwards.
        while ((got = std::fread(buffer.data(), 1, buffer.size(), in)) > 0)
            feed(buffer.data(), got);
        // A folder opens but does not read; a failing disk stops part way: both are errors.
        if (std::ferror(in) != 0)
        {
            std::fprintf(stderr, "sarlo-decode: cannot read %s: %s\n", file.c_str(), std::strerror(errno));
            status = 1;
        }
        if (in != stdin)
            std::fclose(in);
    }
    if (recording)
    {
        // Stopping writes what is still queued: the time counts up to the last byte on disk.
        const bool whole = recording->Stop();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!whole)
        {
            // The event console (standard error) said why: a full disk, a removed folder.
            std::fprintf(stderr, "sarlo-decode: the recording failed\n");
            return 1;
        }
        if (recording->GetFiles().empty())
        {
            std::fprintf(stderr, "sarlo-decode: the recording wrote no file\n");
            return 1;
        }
        // Each file as it was actually named: a free variant when the name was taken meanwhile, and
        // every period's file of a RINEX recording.
        for (const std::filesystem::path& file : recording->GetFiles())
        {
            std::printf("%s\n", file.string().c_str());
        }
        std::fprintf(stderr, "%s", platform::FormatC("recorded %llu bytes in %.3f s: %.1f MB/s\n",
                                                     {bytes, seconds,
                                                      seconds > 0 ? static_cast<double>(bytes) / seconds / 1e6 : 0.0})
                                       .c_str());
        // Still 1 if an input could not be opened or read, even when the recording itself
        // succeeded.
        return status;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (options.stats)
    {
        // Regroups the counts by text, which also sorts the table by status and then name, so its
        // order does not depend on which message came first.
        std::map<std::pair<std::string, std::string>, std::uint64_t> byText;
        for (const auto& entry : state.counts)
            byText[{std::string(MsgStatusText(static_cast<MsgStatus>(entry.status))), *entry.name}] += entry.count;
        for (const auto& [key, count] : byText)
            state.out += platform::FormatC("%s\t%s\t%llu\n", {key.first, key.second, count});
        // MB means a million bytes: 10000000 bytes in 2 s print as 5.0 MB/s. A zero duration
        // prints a rate of 0 instead of dividing by it.
        state.out += platform::FormatC("total\t%llu messages\t%llu bytes\t%.3f s\t%.1f MB/s\t%.0f messages/s\n",
                                       {state.messages, bytes, seconds,
                                        seconds > 0 ? static_cast<double>(bytes) / seconds / 1e6 : 0.0,
                                        seconds > 0 ? static_cast<double>(state.messages) / seconds : 0.0});
    }
    Flush(state);
    // Output may be buffered until here, so a full disk can first show up in this fflush. All
    // three checks are needed to catch early and late failures.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0 || state.writeFailed)
    {
        std::fprintf(stderr, "sarlo-decode: cannot write the output: %s\n", std::strerror(errno));
        return 1;
    }
    return status;
}
