// The log converter's kinds, checks, block feeding and worker.
#include "converters/LogConverter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <cstring>
#include <system_error>

#include "platform/Numbers.h"
#include "platform/RegularFile.h"
#include "platform/Threads.h"
#include "protocols/framework/Protocol.h"
#include "protocols/nmea/NmeaProtocol.h"
#include "protocols/tbp/TbpProtocol.h"
#include "recording/HeadlessRecording.h"
#include "recording/LogTextFile.h"
#include "recording/LogFormatWriter.h"
#include "recording/LogWriter.h"
#include "resources/ConverterStrings.h"
#include "resources/Strings.h"

namespace
{

constexpr std::array<ConvertKind, 5> kKinds{{
    {1, res::ID_CONVERT_TBP_NMEA, res::kConvertTbpNmeaTitle, res::kConvertTbpInputLabel,
     res::kConvertNmeaOutputLabel, false, LT_NMEA_ASCII, PROTOCOL_TBP, res::kConvertNeedsNmea},
    {2, res::ID_CONVERT_TBP_GML, res::kConvertTbpGmlTitle, res::kConvertTbpInputLabel, res::kConvertGmlOutputLabel,
     false, LT_GML, PROTOCOL_TBP, res::kConvertNeedsGml},
    {3, res::ID_CONVERT_TBP_TRACE, res::kConvertTbpTraceTitle, res::kConvertTbpInputLabel,
     res::kConvertTraceOutputLabel, false, LT_TRACE, PROTOCOL_TBP, res::kConvertNeedsTrace},
    {4, res::ID_CONVERT_TBP_GPX, res::kConvertTbpGpxTitle, res::kConvertTbpInputLabel, res::kConvertGpxOutputLabel,
     false, LT_GPX, PROTOCOL_TBP, res::kConvertNeedsTbpTrack},
    {5, res::ID_CONVERT_NMEA_GPX, res::kConvertNmeaGpxTitle, res::kConvertNmeaInputLabel,
     res::kConvertGpxOutputLabel, true, LT_GPX_NMEA, PROTOCOL_NMEA, res::kConvertNeedsNmeaTrack},
}};

std::string ErrorText(int error)
{
    return std::generic_category().message(error);
}

std::string InputError(const std::string& input, int error)
{
    return platform::FormatC(res::kConvertInputMissing, {input, InputErrorText(error)});
}

// The bytes a log of the type holds when nothing was recorded into it: the format writer's header
// and footer (none for the types without one).
std::uint64_t EmptyLogSize(LogType type)
{
    const std::unique_ptr<CLogFormatWriter> writer(CreateLogFormatWriter(type, nullptr, nullptr));
    if (writer == nullptr)
    {
        return 0;
    }
    std::uint64_t size = 0;
    for (char* text : {writer->GetHeader(), writer->GetFooter()})
    {
        if (text != nullptr)
        {
            size += std::strlen(text);
            std::free(text);
        }
    }
    return size;
}

// A descriptor closed at the end of its scope.
class Descriptor
{
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
        {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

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

std::string InputErrorText(int error)
{
    return error == EINVAL ? std::string(res::kConvertNotRegular) : ErrorText(error);
}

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
    // Only a regular file: a named pipe would hold the caller (the dialog's thread) until a writer
    // comes, a device such as /dev/zero never ends.
    int openError = 0;
    if (const FilePtr in{platform::OpenRegularFileForReading(input, &openError)}; in == nullptr)
    {
        return InputError(input, openError);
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
    abandon_.store(false);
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
    int openError = 0;
    const FilePtr in{platform::OpenRegularFileForReading(input_, &openError)};
    if (in == nullptr)
    {
        result_.error = InputError(input_, openError);
    }
    else
    {
        // The receiver is the conversion's own: the user's receivers, indices, running-recordings
        // count and application mode stay as they are.
        CHeadlessRecording recording(MakeProtocol(kind_), std::string());
        // Written under a hidden temporary name and given the output's name only once it is a
        // finished file: a failed conversion leaves no partial file that looks like a result.
        const std::string stem = std::filesystem::path(input_).stem().string();
        const std::string partStem = platform::FormatC(".%s.%d.part", {stem, ::getpid()});
        if (!recording.Start(kind_.logType, folder_, partStem) || recording.GetFiles().empty())
        {
            result_.error = platform::FormatC(res::kConvertNotStarted, {result_.output.string()});
        }
        else
        {
            result_.started = true;
            Finish(in.get(), recording, recording.GetFiles().front().string());
        }
    }
    if (done_)
    {
        done_();
    }
}

void CLogConversion::Finish(std::FILE* in, CHeadlessRecording& recording, const std::string& part)
{
    // A descriptor of the conversion's own on the output: once the recording has closed its file,
    // it still tells whether the path names the file written (a folder removed or renamed meanwhile
    // takes the file with it, while every write still succeeds) and what it holds.
    const Descriptor output(::open(part.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    bool readFailed = false;
    const int readError = [&] {
        result_.bytesRead = FeedInBlocks(
            in, [&recording](const std::uint8_t* data, std::size_t n) { recording.Feed(data, n); }, progress_,
            stop_, &readFailed);
        return errno;
    }();
    const bool reachedEnd = std::feof(in) != 0;
    const bool whole = recording.Stop();
    struct stat written{};
    const bool open = output.Get() >= 0 && ::fstat(output.Get(), &written) == 0;
    // The path names the file the descriptor holds.
    const auto names = [&written](const std::string& path) {
        struct stat named{};
        return ::lstat(path.c_str(), &named) == 0 && named.st_dev == written.st_dev && named.st_ino == written.st_ino;
    };
    // The file is still in a folder, and in the one it was made in.
    const bool exists = open && written.st_nlink > 0;
    bool kept = exists && names(part);
    result_.stopped = !reachedEnd && !readFailed && kept;
    result_.complete = reachedEnd && whole && !readFailed && kept;
    result_.nothingFound =
        result_.complete && static_cast<std::uint64_t>(written.st_size) <= EmptyLogSize(kind_.logType);
    if (result_.nothingFound)
    {
        result_.complete = false;
    }
    const bool abandoned = result_.stopped && abandon_.load();
    // A finished file (whole, or ended early by Stop with its footer) takes the output's name, or a
    // free variant of it when a file of that name has come meanwhile; anything else goes.
    bool renamed = false;
    if ((result_.complete || (result_.stopped && whole && !abandoned)) && kept)
    {
        CLogTextFile file;
        file.SetFullPath(part);
        const std::string extension = LogTypeExtension(kind_.logType);
        const std::string wanted = result_.output.filename().string();
        const std::string name =
            file.RenameToFreeName(wanted.substr(0, wanted.size() - std::min(wanted.size(), extension.size())), extension);
        renamed = !name.empty();
        if (renamed)
        {
            result_.output = file.GetFullPath();
            kept = names(result_.output.string());
        }
    }
    // Where a partial file went that was moved meanwhile, once removed there; where one is left
    // that could not be removed.
    std::string removedAt;
    std::string leftAt;
    if (!renamed && exists)
    {
        // Only the file this conversion made goes, not one put in its place meanwhile.
        const std::string where = names(part) ? part : platform::CurrentPathOf(output.Get());
        if (!where.empty() && names(where) && ::unlink(where.c_str()) == 0)
        {
            removedAt = where != part ? where : std::string();
        }
        else
        {
            leftAt = where.empty() ? part : where;
        }
    }
    if (readFailed)
    {
        result_.error = platform::FormatC(res::kConvertReadFailed, {input_, ErrorText(readError)});
    }
    else if (!leftAt.empty())
    {
        result_.error = platform::FormatC(res::kConvertPartLeft, {result_.output.string(), leftAt});
    }
    else if (!removedAt.empty())
    {
        result_.error = platform::FormatC(res::kConvertOutputMoved, {result_.output.string(), removedAt});
    }
    else if (!kept)
    {
        result_.error = platform::FormatC(res::kConvertOutputGone, {result_.output.string()});
    }
    else if (abandoned)
    {
        result_.error = platform::FormatC(res::kConvertAbandoned, {result_.output.string()});
    }
    else if (!whole || ((result_.complete || result_.stopped) && !renamed))
    {
        result_.error = platform::FormatC(res::kConvertWriteFailed, {result_.output.string()});
    }
    else if (result_.nothingFound)
    {
        result_.error = platform::FormatC(res::kConvertNothingFound, {input_, kind_.needs});
    }
    if (!result_.error.empty())
    {
        result_.complete = false;
        result_.stopped = result_.stopped && renamed;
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
