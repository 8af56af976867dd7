// The log converter's kinds, checks, block feeding and worker.
#include "converters/LogConverter.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/Numbers.h"
#include "platform/ThreadPriority.h"
#include "protocols/framework/Protocol.h"
#include "protocols/nmea/NmeaProtocol.h"
#include "protocols/tbp/TbpProtocol.h"
#include "recording/HeadlessRecording.h"
#include "recording/LogWriter.h"
#include "resources/ConverterStrings.h"
#include "resources/Strings.h"

namespace
{

constexpr std::array<ConvertKind, 5> kKinds{{
    {1, res::ID_CONVERT_TBP_NMEA, res::kConvertTbpNmeaTitle, res::kConvertTbpInputLabel,
     res::kConvertNmeaOutputLabel, false, LT_NMEA_ASCII, PROTOCOL_TBP},
    {2, res::ID_CONVERT_TBP_GML, res::kConvertTbpGmlTitle, res::kConvertTbpInputLabel, res::kConvertGmlOutputLabel,
     false, LT_GML, PROTOCOL_TBP},
    {3, res::ID_CONVERT_TBP_TRACE, res::kConvertTbpTraceTitle, res::kConvertTbpInputLabel,
     res::kConvertTraceOutputLabel, false, LT_TRACE, PROTOCOL_TBP},
    {4, res::ID_CONVERT_TBP_GPX, res::kConvertTbpGpxTitle, res::kConvertTbpInputLabel, res::kConvertGpxOutputLabel,
     false, LT_GPX, PROTOCOL_TBP},
    {5, res::ID_CONVERT_NMEA_GPX, res::kConvertNmeaGpxTitle, res::kConvertNmeaInputLabel,
     res::kConvertGpxOutputLabel, true, LT_GPX_NMEA, PROTOCOL_NMEA},
}};

std::string ErrorText(int error)
{
    return std::generic_category().message(error);
}

// A new protocol instance of the kind's input, owned by whoever gets it.
CProtocol* MakeProtocol(const ConvertKind& kind)
{
    if (kind.protocolType == PROTOCOL_NMEA)
    {
        return new CNmeaProtocol();
    }
    return new CTbpProtocol();
}

struct FileCloser
{
    void operator()(std::FILE* file) const
    {
        if (file != nullptr)
        {
            std::fclose(file);
        }
    }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

} // namespace

const ConvertKind* FindConvertKind(int kind)
{
    return kind >= 1 && kind <= static_cast<int>(kKinds.size()) ? &kKinds[static_cast<std::size_t>(kind - 1)]
                                                                 : nullptr;
}

const ConvertKind* FindConvertKindByCommand(unsigned command)
{
    for (const ConvertKind& kind : kKinds)
    {
        if (kind.command == command)
        {
            return &kind;
        }
    }
    return nullptr;
}

std::filesystem::path ConversionOutputPath(const ConvertKind& kind, const std::string& input,
                                           const std::string& folder)
{
    return std::filesystem::path(folder) / ExplicitLogFileName(kind.logType, input);
}

std::string CheckConversion(const ConvertKind& kind, const std::string& input, const std::string& folder)
{
    std::error_code ec;
    if (input.empty() || std::filesystem::is_directory(input, ec))
    {
        return platform::FormatC(res::kConvertInputMissing, {input, ErrorText(EISDIR)});
    }
    if (const FilePtr in{std::fopen(input.c_str(), "rb")}; in == nullptr)
    {
        return platform::FormatC(res::kConvertInputMissing, {input, ErrorText(errno)});
    }
    if (folder.empty() || !std::filesystem::is_directory(folder, ec))
    {
        return platform::FormatC(res::kConvertFolderMissing, {folder});
    }
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
    {
        return platform::FormatC(res::kConvertFolderNotWritable, {folder, ErrorText(errno)});
    }
    // A conversion never writes over its own input.
    const std::filesystem::path output = ConversionOutputPath(kind, input, folder);
    if (std::filesystem::equivalent(output, input, ec))
    {
        return platform::FormatC(res::kConvertOutputIsInput, {output.string()});
    }
    return {};
}

std::uint64_t FeedInBlocks(std::FILE* in, const std::function<void(const std::uint8_t*, std::size_t)>& feed,
                           const std::function<void(std::uint64_t)>& progress, const std::atomic<bool>& stop,
                           bool* failed)
{
    std::array<std::uint8_t, kConvertBlockSize> block{};
    std::uint64_t total = 0;
    while (!stop.load())
    {
        const std::size_t got = std::fread(block.data(), 1, block.size(), in);
        total += got;
        feed(block.data(), got);
        if (std::ferror(in) != 0)
        {
            if (failed != nullptr)
            {
                *failed = true;
            }
            break;
        }
        if (std::feof(in) != 0)
        {
            break;
        }
        if (progress)
        {
            progress(total);
        }
    }
    return total;
}

CLogConversion::CLogConversion(const ConvertKind& kind, std::string input, std::string folder)
    : kind_(kind), input_(std::move(input)), folder_(std::move(folder))
{
}

CLogConversion::~CLogConversion()
{
    Stop();
}

bool CLogConversion::Start(Progress progress, Done done, bool lowPriority)
{
    if (thread_.joinable())
    {
        return false;
    }
    result_ = Result{};
    result_.output = ConversionOutputPath(kind_, input_, folder_);
    result_.error = CheckConversion(kind_, input_, folder_);
    if (!result_.error.empty())
    {
        return false;
    }
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(input_, ec);
    inputSize_ = ec ? 0 : static_cast<std::uint64_t>(size);
    progress_ = std::move(progress);
    done_ = std::move(done);
    stop_.store(false);
    try
    {
        thread_ = std::thread(&CLogConversion::Work, this, lowPriority);
    }
    catch (const std::system_error& e)
    {
        result_.error = e.what();
        return false;
    }
    return true;
}

void CLogConversion::Stop()
{
    stop_.store(true);
    Wait();
}

void CLogConversion::Wait()
{
    if (thread_.joinable())
    {
        thread_.join();
    }
}

void CLogConversion::Work(bool lowPriority)
{
    if (lowPriority)
    {
        (void)platform::LowerCurrentThreadPriority();
    }
    const FilePtr in{std::fopen(input_.c_str(), "rb")};
    if (in == nullptr)
    {
        result_.error = platform::FormatC(res::kConvertInputMissing, {input_, ErrorText(errno)});
    }
    else
    {
        // The receiver is the conversion's own: the user's receivers, indices, running-recordings
        // count and application mode stay as they are.
        CHeadlessRecording recording(MakeProtocol(kind_), std::string());
        const std::string stem = std::filesystem::path(input_).stem().string();
        if (!recording.Start(kind_.logType, folder_, stem) || recording.GetFiles().empty())
        {
            result_.error = platform::FormatC(res::kConvertNotStarted, {result_.output.string()});
        }
        else
        {
            result_.started = true;
            result_.output = recording.GetFiles().front();
            bool readFailed = false;
            const int readError = [&] {
                result_.bytesRead = FeedInBlocks(
                    in.get(), [&recording](const std::uint8_t* data, std::size_t n) { recording.Feed(data, n); },
                    progress_, stop_, &readFailed);
                return errno;
            }();
            const bool reachedEnd = std::feof(in.get()) != 0;
            const bool whole = recording.Stop();
            result_.stopped = !reachedEnd && !readFailed;
            if (readFailed)
            {
                result_.error = platform::FormatC(res::kConvertReadFailed, {input_, ErrorText(readError)});
            }
            else if (!whole)
            {
                result_.error = platform::FormatC(res::kConvertWriteFailed, {result_.output.string()});
            }
            result_.complete = reachedEnd && whole && !readFailed;
        }
    }
    if (done_)
    {
        done_();
    }
}

CLogConversion::Result RunLogConversion(const ConvertKind& kind, const std::string& input, const std::string& folder)
{
    CLogConversion conversion(kind, input, folder);
    if (conversion.Start({}, {}, false))
    {
        conversion.Wait();
    }
    return conversion.GetResult();
}
