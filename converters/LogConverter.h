// The log converter: a recorded log fed in blocks through a temporary receiver that records it in
// another log type. The worker thread reads the input, the receiver's protocol decodes it and its
// one recording writes the output; the caller sees progress and the end through callbacks.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "pluginapi/PluginTypes.h"

class CHeadlessRecording;

// One kind of conversion (1 to 5): the main-window command that offers it, its texts, the protocol
// that reads the input and the log type written.
struct ConvertKind
{
    int kind;
    unsigned command;
    std::string_view title;
    std::string_view inputLabel;
    std::string_view outputLabel;
    bool nmeaInput; // the input is an NMEA log (else a TBP raw log)
    LogType logType;
    int protocolType;
    std::string_view needs; // what the output records, as in "the log holds no <needs>"
};
// The kind, or null for a number outside 1 to 5.
const ConvertKind* FindConvertKind(int kind);
// The kind the command offers, or null.
const ConvertKind* FindConvertKindByCommand(unsigned command);

// The input is read and fed in blocks of this many bytes.
inline constexpr std::size_t kConvertBlockSize = 1024;

// Why an input file could not be opened by platform::OpenRegularFileForReading (its error): the
// system's reason, or that it is not a regular file.
std::string InputErrorText(int error);

// The file a conversion writes: the input's name up to its last dot with the log type's extension,
// in the folder ("run1.tbp.log" of kind 2 in "/out" gives "/out/run1.tbp.gml"). A file of that name
// that exists is never emptied: the recording then takes a free variant of the name.
std::filesystem::path ConversionOutputPath(const ConvertKind& kind, const std::string& input,
                                           const std::string& folder);

// Why the conversion cannot run (the input cannot be read or is not a regular file, the folder is missing or cannot be written,
// the output would be the input itself), as one line; empty when it can.
std::string CheckConversion(const ConvertKind& kind, const std::string& input, const std::string& folder);

// Reads the file in blocks of kConvertBlockSize and hands each to feed, whatever its size: the read
// that finds the end gives the last block (empty when the size is a multiple of the block size, and
// for an empty file). After each block that did not reach the end, progress gets the bytes read so
// far. Between blocks a set stop ends the feeding. The bytes read; *failed set on a read error.
std::uint64_t FeedInBlocks(std::FILE* in, const std::function<void(const std::uint8_t*, std::size_t)>& feed,
                           const std::function<void(std::uint64_t)>& progress, const std::atomic<bool>& stop,
                           bool* failed);

// One conversion. Start on the caller's thread; the worker runs the whole road (protocol, receiver,
// recording) and, at its end, stops the recording (the queued messages and the footer are written:
// the output ends with a whole record), then calls done. Stop asks the worker to end after the block
// it is feeding and joins it. The callbacks run on the worker thread and must not wait for the
// caller's thread.
class CLogConversion
{
public:
    struct Result
    {
        bool started = false;  // the recording was started (the output file exists)
        bool complete = false; // the whole input was read and the output written whole
        bool stopped = false;  // ended by Stop before the end of the input
        // The whole input was read but held nothing the output records: the output, which held only
        // what an empty log of its type holds, was removed (error says so).
        bool nothingFound = false;
        std::string error;     // why it did not start or did not finish, one line; empty otherwise
        std::filesystem::path output;
        std::uint64_t bytesRead = 0;
    };
    using Progress = std::function<void(std::uint64_t bytesRead)>;
    using Done = std::function<void()>;

    CLogConversion(const ConvertKind& kind, std::string input, std::string folder);
    // Stops and joins a running conversion.
    ~CLogConversion();
    CLogConversion(const CLogConversion&) = delete;
    CLogConversion& operator=(const CLogConversion&) = delete;

    // Checks the paths, takes the input's size and starts the worker. False (with the result's error)
    // when the conversion cannot run or the thread cannot start; done is then not called.
    // lowPriority: the worker runs at the lowest thread priority (the dialog's conversions).
    bool Start(Progress progress, Done done, bool lowPriority);
    // Asks the worker to stop after its block and joins it. Idempotent.
    void Stop();
    // Asks the worker to stop after its block without waiting for it (done still comes).
    void RequestStop() { stop_.store(true); }
    // The same, but an output that is not finished by then is not kept (a stop that ends the
    // program): it is removed wherever it now is, and the error says so. Any thread.
    void RequestAbandon()
    {
        abandon_.store(true);
        stop_.store(true);
    }
    // Joins the worker without asking it to stop.
    void Wait();
    bool IsRunning() const { return thread_.joinable(); }
    // The input's size when Start looked (0 when it could not tell).
    std::uint64_t GetInputSize() const { return inputSize_; }
    // Valid once the worker has been joined.
    const Result& GetResult() const { return result_; }

private:
    void Work(bool lowPriority);
    // Feeds the input into the started recording (writing the temporary file part), stops it,
    // judges the output and gives a finished one the output's name; any other goes, wherever it now
    // is (a folder renamed meanwhile takes it along).
    void Finish(std::FILE* in, CHeadlessRecording& recording, const std::string& part);

    const ConvertKind& kind_;
    std::string input_;
    std::string folder_;
    Progress progress_;
    Done done_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> abandon_{false};
    std::uint64_t inputSize_ = 0;
    Result result_;
    std::thread thread_;
};

// A conversion from start to end on the calling thread's behalf (the command line).
CLogConversion::Result RunLogConversion(const ConvertKind& kind, const std::string& input, const std::string& folder);
