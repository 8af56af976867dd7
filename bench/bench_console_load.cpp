// The window under load: with the main window offscreen, log-player receivers play a large NMEA log
// at the player's default pace (as fast as it reads), each into its message console and an XML and a
// GPX recording. Prints how late the event loop got (the worst lateness of a 10 ms timer), the peak
// memory of the process and the messages that went in; exits 1 when the event loop was 100 ms late
// or more.
//
// The log is made at run time from the real NMEA captures beside the clone, repeated to the size
// asked for. Usage:
//   bench_console_load [--size-mb N] [--receivers N] [--no-recordings] [--keep]
// --size-mb: size of the played log (default 1024); --receivers: players at once (default 8);
// --no-recordings: consoles only; --keep: leave the work folder (log, recordings) in place. The
// recordings take about ten times the log's size for each player: a run that would not fit on the
// disk is refused.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/BenchCaptures.h"
#include "bench/BenchListener.h"
#include "core/Core.h"
#include "core/PluginDll.h"
#include "core/Receiver.h"
#include "datafiles/RecordingServices.h"
#include "messages/MsgBase.h"
#include "platform/Numbers.h"
#include "protocols/nmea/NmeaProtocol.h"
#include "ui/frame/MainFrame.h"
#include "ui/kit/Prompts.h"

namespace
{

constexpr int kTickMs = 10;
constexpr double kLatenessBoundMs = 100.0;
// Bytes an XML and a GPX recording write for each byte of NMEA log played (about 9.5, measured).
constexpr std::uint64_t kRecordingsPerLogByte = 10;

struct Options
{
    std::uint64_t sizeMb = 1024;
    int receivers = 8;
    bool recordings = true;
    bool keep = false;
};

bool ParseOptions(int argc, char** argv, Options* options)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string_view arg = argv[i];
        std::int32_t value = 0;
        if ((arg == "--size-mb" || arg == "--receivers") && i + 1 < argc &&
            platform::ParseIntExact(argv[i + 1], value) && value > 0)
        {
            if (arg == "--size-mb")
            {
                options->sizeMb = static_cast<std::uint64_t>(value);
            }
            else
            {
                options->receivers = value;
            }
            ++i;
        }
        else if (arg == "--no-recordings")
        {
            options->recordings = false;
        }
        else if (arg == "--keep")
        {
            options->keep = true;
        }
        else
        {
            return false;
        }
    }
    return true;
}

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void Count(void* context, CMsgBase*)
{
    ++*static_cast<std::uint64_t*>(context);
}

std::uint64_t MessagesOf(const std::string& bytes)
{
    CNmeaProtocol protocol;
    protocol.SetDeviceGuid(kLogPlayerDeviceKind);
    std::uint64_t messages = 0;
    protocol.SetMsgCallback(&Count, &messages);
    for (std::size_t at = 0; at < bytes.size(); at += 4096)
    {
        protocol.Feed(reinterpret_cast<const std::uint8_t*>(bytes.data() + at),
                      static_cast<unsigned>(std::min<std::size_t>(4096, bytes.size() - at)));
    }
    return messages;
}

// Writes the captures, one after the other, repeated to at least sizeMb MB into file; the messages the
// NMEA protocol makes of it (the first copy counted alone, every further copy as the second one).
std::uint64_t MakeBigLog(const std::filesystem::path& file, std::uint64_t sizeMb)
{
    std::string once;
    for (const auto& capture : RealNmeaCaptures())
    {
        once += ReadFile(capture);
    }
    if (once.empty())
    {
        return 0;
    }
    const std::uint64_t first = MessagesOf(once);
    const std::uint64_t further = MessagesOf(once + once) - first;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    std::uint64_t copies = 0;
    for (std::uint64_t written = 0; written < sizeMb * 1024 * 1024; written += once.size())
    {
        out.write(once.data(), static_cast<std::streamsize>(once.size()));
        ++copies;
    }
    return first + (copies - 1) * further;
}

double ResidentMb()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double PeakResidentMb()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

class CBenchOwner : public IFrameOwner
{
public:
    std::string GetConfigurationPath() const override { return {}; }
    std::string GetConfigurationName() const override { return {}; }
    std::vector<std::string> GetRecentFiles() const override { return {}; }
    void OpenRecentFile(int) override {}
    void ShowAbout() override {}
};

// No box may wait for a click: each is printed and answered at once.
class CBenchPrompts : public CPrompts
{
public:
    void Show(QWidget*, const std::string& text, Icon) override
    {
        std::fprintf(stderr, "box: %s\n", text.c_str());
    }
    bool AskYesNo(QWidget*, const std::string& text) override
    {
        std::fprintf(stderr, "question (no): %s\n", text.c_str());
        return false;
    }
    bool AskOkCancel(QWidget*, const std::string& text, const std::string&) override
    {
        std::fprintf(stderr, "question (cancel): %s\n", text.c_str());
        return false;
    }
    std::optional<std::string> AskFolder(QWidget*, const std::string&, const std::string&) override
    {
        return {};
    }
    std::optional<std::string> AskSaveFile(QWidget*, const std::string&) override { return {}; }
    std::optional<std::string> AskOpenFile(QWidget*, const std::string&) override { return {}; }
    std::optional<std::string> AskFirmwareFile(QWidget*, const std::string&) override { return {}; }
};

// The worst lateness of a periodic timer on the GUI thread, and the largest resident size sampled.
class CLatenessProbe
{
public:
    CLatenessProbe()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(kTickMs);
        QObject::connect(&timer_, &QTimer::timeout,
                         [this]
                         {
                             const double now = static_cast<double>(clock_.nsecsElapsed()) / 1e6;
                             worstMs_ = std::max(worstMs_, now - lastMs_ - kTickMs);
                             lastMs_ = now;
                             if (++ticks_ % 10 == 0)
                             {
                                 residentMb_ = std::max(residentMb_, ResidentMb());
                             }
                         });
    }
    void Start()
    {
        worstMs_ = 0;
        clock_.start();
        lastMs_ = 0;
        timer_.start();
    }
    void Stop() { timer_.stop(); }
    double WorstMs() const { return worstMs_; }
    double ResidentMbSampled() const { return residentMb_; }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    double lastMs_ = 0;
    double worstMs_ = 0;
    double residentMb_ = 0;
    std::uint64_t ticks_ = 0;
};

// Runs the event loop until done() holds, checking every 50 ms.
void RunUntil(const std::function<bool()>& done)
{
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout,
                     [&]
                     {
                         if (done())
                         {
                             loop.quit();
                         }
                     });
    check.start(50);
    if (!done())
    {
        loop.exec();
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    Options options;
    if (!ParseOptions(argc, argv, &options))
    {
        std::fprintf(stderr, "usage: %s [--size-mb N] [--receivers N] [--no-recordings] [--keep]\n", argv[0]);
        return 2;
    }
    InstallRecordingServices();

    const std::filesystem::path work =
        std::filesystem::temp_directory_path() / platform::FormatC("sarlo-bench-console-%d", {::getpid()});
    const std::filesystem::path program = work / "program";
    const std::filesystem::path records = work / "records";
    std::filesystem::create_directories(program / "plugins");
    std::filesystem::create_directories(records);
    std::filesystem::copy_file(std::filesystem::path(SARLO_PLUGIN_DIR) / "LogPlayer.so",
                               program / "plugins" / "LogPlayer.so");
    // An XML and a GPX recording of an NMEA log take about ten times its size.
    const std::uint64_t needed =
        options.sizeMb * 1024 * 1024 *
        (1 +
         (options.recordings ? kRecordingsPerLogByte * static_cast<std::uint64_t>(options.receivers) : 0));
    std::error_code ec;
    const std::filesystem::space_info space = std::filesystem::space(work, ec);
    if (ec || space.available < needed)
    {
        std::fprintf(
            stderr,
            "%s has %llu MB free, the run needs about %llu MB: give a smaller --size-mb or --no-recordings\n",
            work.string().c_str(), static_cast<unsigned long long>(space.available / (1024 * 1024)),
            static_cast<unsigned long long>(needed / (1024 * 1024)));
        std::filesystem::remove_all(work, ec);
        return 2;
    }
    const std::filesystem::path log = work / "big.nmea";
    std::printf("making a %llu MB log from the real captures...\n",
                static_cast<unsigned long long>(options.sizeMb));
    std::fflush(stdout);
    const std::uint64_t expected = MakeBigLog(log, options.sizeMb);
    if (expected == 0)
    {
        std::fprintf(stderr, "no captures found under %s\n", SARLO_SHARED_DATA);
        return 2;
    }

    int result = 0;
    {
        CBenchOwner owner;
        CBenchPrompts prompts;
        CMainFrame frame(&owner, &prompts, program);
        if (!frame.Create())
        {
            std::fprintf(stderr, "the main window could not start\n");
            return 2;
        }
        frame.resize(1280, 800);
        frame.show();
        CVXCore& core = frame.GetCore();
        CVXPluginDll* player = core.FindDeviceDll("LogPlayer.so");
        if (player == nullptr)
        {
            std::fprintf(stderr, "LogPlayer.so not loaded\n");
            return 2;
        }

        std::vector<CVXReceiver*> receivers;
        std::vector<std::unique_ptr<CCountingListener>> listeners;
        for (int i = 0; i < options.receivers; ++i)
        {
            auto* receiver = new CVXReceiver();
            receiver->SetName("Player " + std::to_string(i + 1));
            receiver->Create(player, 0, true);
            receiver->GetDevice()->SetProperty(0, "FileName", {log.string()});
            receiver->AddProtocol(core.GetProtocol(1, false));
            listeners.push_back(std::make_unique<CCountingListener>());
            receiver->AddListener(listeners.back().get());
            if (options.recordings)
            {
                const std::string stem = "player-" + std::to_string(i + 1);
                for (LogType type : {LT_XML, LT_GPX_NMEA})
                {
                    if (!receiver->StartLog(type, records.string(), "", 0, platform::FileTime{},
                                            (stem + ".x").c_str(), nullptr))
                    {
                        std::fprintf(stderr, "a recording did not start\n");
                        return 2;
                    }
                }
            }
            receivers.push_back(receiver);
        }
        const auto received = [&]
        {
            std::uint64_t total = 0;
            for (const auto& listener : listeners)
            {
                total += static_cast<std::uint64_t>(listener->count.load(std::memory_order_relaxed));
            }
            return total;
        };
        const std::uint64_t all = expected * static_cast<std::uint64_t>(options.receivers);

        CLatenessProbe probe;
        probe.Start();
        QElapsedTimer clock;
        clock.start();
        for (CVXReceiver* receiver : receivers)
        {
            receiver->Open();
        }
        RunUntil([&] { return received() >= all; });
        const double playSeconds = static_cast<double>(clock.elapsed()) / 1000.0;
        const double playLateness = probe.WorstMs();

        // Stopping the recordings writes what they still hold: how long the window waits for it.
        probe.Start();
        clock.restart();
        for (CVXReceiver* receiver : receivers)
        {
            receiver->CloseDevice();
            receiver->StopAllLogs();
        }
        QApplication::processEvents();
        const double stopSeconds = static_cast<double>(clock.elapsed()) / 1000.0;
        const double stopLateness = probe.WorstMs();
        probe.Stop();
        std::uintmax_t recorded = 0;
        for (const auto& entry : std::filesystem::directory_iterator(records))
        {
            recorded += entry.file_size();
        }
        for (CVXReceiver* receiver : receivers)
        {
            receiver->Destroy();
        }
        frame.close();

        const double mb = static_cast<double>(options.sizeMb) * static_cast<double>(options.receivers);
        std::printf("receivers                 %d, each playing %llu MB (%llu messages)%s\n",
                    options.receivers, static_cast<unsigned long long>(options.sizeMb),
                    static_cast<unsigned long long>(expected),
                    options.recordings ? " with an XML and a GPX recording" : "");
        std::printf("messages in               %llu of %llu\n", static_cast<unsigned long long>(received()),
                    static_cast<unsigned long long>(all));
        std::printf("play time                 %.1f s (%.1f MB/s of log in all)\n", playSeconds,
                    mb / playSeconds);
        std::printf("event-loop lateness       %.1f ms worst while playing (bound %.0f ms)\n", playLateness,
                    kLatenessBoundMs);
        std::printf("stopping the recordings   %.2f s, event loop %.1f ms late\n", stopSeconds, stopLateness);
        std::printf("recordings written        %.1f MB\n", static_cast<double>(recorded) / (1024.0 * 1024.0));
        std::printf("resident memory           %.0f MB peak (%.0f MB largest sampled)\n", PeakResidentMb(),
                    probe.ResidentMbSampled());
        result = playLateness < kLatenessBoundMs ? 0 : 1;
    }
    if (!options.keep)
    {
        std::filesystem::remove_all(work, ec);
    }
    else
    {
        std::printf("kept %s\n", work.string().c_str());
    }
    return result;
}
