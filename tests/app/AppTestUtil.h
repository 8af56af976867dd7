// What the application tests share: a fresh program folder and profile for each test, standard error
// into a file, sentences with their checksum, and a feeder that fills a terminal at full speed.
#pragma once

#include <gtest/gtest.h>

#include <QSettings>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "app/VexlarApp.h"
#include "core/Receiver.h"
#include "tests/ui/UiTestUtil.h"
#include "ui/frame/OutputConsole.h"

namespace apptest
{

// Standard error goes into a file from construction to Restore (or the end of the scope).
class CStderrToFile
{
public:
    explicit CStderrToFile(const std::filesystem::path& file)
    {
        std::fflush(stderr);
        saved_ = ::dup(2);
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ok_ = saved_ >= 0 && fd >= 0;
        if (fd >= 0)
        {
            ::dup2(fd, 2);
            ::close(fd);
        }
    }
    ~CStderrToFile() { Restore(); }
    CStderrToFile(const CStderrToFile&) = delete;
    CStderrToFile& operator=(const CStderrToFile&) = delete;
    bool Ok() const { return ok_; }
    void Restore()
    {
        if (saved_ >= 0)
        {
            std::fflush(stderr);
            ::dup2(saved_, 2);
            ::close(saved_);
            saved_ = -1;
        }
    }

private:
    int saved_ = -1;
    bool ok_ = false;
};

// Exit signals as senders really send them: the first, and the second that far behind it.
struct ExitSignals
{
    const char* sender;
    int first;
    int second;
    std::chrono::microseconds apart;
};
// A logout: SIGTERM and 5 ms later SIGHUP; `timeout`: SIGTERM twice at once.
constexpr ExitSignals kLogout{"logout", SIGTERM, SIGHUP, std::chrono::microseconds(5000)};
constexpr ExitSignals kTimeout{"timeout", SIGTERM, SIGTERM, std::chrono::microseconds(100)};

// Sends them to this process, as another process would (call it from a thread of its own).
inline void SendExitSignals(const ExitSignals& sent)
{
    ::kill(::getpid(), sent.first);
    std::this_thread::sleep_for(sent.apart);
    ::kill(::getpid(), sent.second);
}

inline std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// An NMEA sentence with its checksum worked out here.
inline std::string Sentence(const std::string& body)
{
    unsigned sum = 0;
    for (const char c : body)
    {
        sum ^= static_cast<unsigned char>(c);
    }
    const char* hex = "0123456789ABCDEF";
    return "$" + body + "*" + hex[(sum >> 4) & 0xF] + hex[sum & 0xF] + "\r\n";
}

// A fresh program folder (with our plug-ins) and a fresh per-user profile for each test.
class AppTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        root_ = std::filesystem::temp_directory_path() /
                ("sarlo-app-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(Program() / "plugins");
        // Every plug-in the build made.
        for (const auto& entry : std::filesystem::directory_iterator(SARLO_PLUGIN_DIR))
        {
            if (entry.path().extension() == ".so")
            {
                plugins_.push_back(entry.path().filename().string());
                std::filesystem::copy_file(entry.path(), Program() / "plugins" / entry.path().filename());
            }
        }
        options_.programFolder = Program();
        options_.profilePath = root_ / "profile" / "Sarlo Analyzer.ini";
        options_.prompts = &prompts_;
        options_.showWindow = false;
        // The built-in configuration's serial receiver finds no port (the test programs list none):
        // its open is not retried for seconds.
        CVXReceiver::SetOpenRetryDelay(std::chrono::milliseconds(1));
    }
    void TearDown() override
    {
        CVXReceiver::SetOpenRetryDelay(std::chrono::milliseconds(200));
        std::filesystem::remove_all(root_);
    }

    std::filesystem::path Program() const { return root_ / "program"; }
    std::filesystem::path EventLog() const { return Program() / "logs" / "eventconsole.log"; }
    void SetRecent(const std::vector<std::string>& entries)
    {
        QSettings profile(QString::fromStdString(options_.profilePath.string()), QSettings::IniFormat);
        for (std::size_t i = 0; i < entries.size(); ++i)
        {
            profile.setValue(QStringLiteral("Recent File List/File%1").arg(i + 1),
                             QString::fromStdString(entries[i]));
        }
    }
    // The application with these program arguments (after the program name).
    std::unique_ptr<CVexlarApp> MakeApp(const std::vector<std::string>& arguments = {})
    {
        args_ = {"sarlo-workbench"};
        args_.insert(args_.end(), arguments.begin(), arguments.end());
        argv_.clear();
        for (std::string& arg : args_)
        {
            argv_.push_back(arg.data());
        }
        argv_.push_back(nullptr);
        argc_ = static_cast<int>(args_.size());
        return std::make_unique<CVexlarApp>(argc_, argv_.data(), options_);
    }
    static QString Shown(CVexlarApp& app)
    {
        COutputConsole* console = app.GetMainFrame()->GetEventConsole();
        return console != nullptr ? console->GetShownText() : QString();
    }

    std::filesystem::path root_;
    std::vector<std::string> plugins_;
    uitest::CRecordingPrompts prompts_;
    AppOptions options_;
    std::vector<std::string> args_;
    std::vector<char*> argv_;
    int argc_ = 0;
};

using AppWindow = AppTest;

// Writes the blocks over and over into the terminal as fast as it takes them, never blocking,
// until stopped.
class CTerminalFeeder
{
public:
    CTerminalFeeder(int fd, std::function<std::string(unsigned)> block)
        : thread_([this, fd, block = std::move(block)] {
              for (unsigned n = 0; !stop_.load(); ++n)
              {
                  const std::string bytes = block(n);
                  std::size_t done = 0;
                  while (done < bytes.size() && !stop_.load())
                  {
                      pollfd out{fd, POLLOUT, 0};
                      if (::poll(&out, 1, 20) > 0)
                      {
                          const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
                          done += wrote > 0 ? static_cast<std::size_t>(wrote) : 0;
                      }
                  }
              }
          })
    {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    ~CTerminalFeeder()
    {
        stop_.store(true);
        thread_.join();
    }
    CTerminalFeeder(const CTerminalFeeder&) = delete;
    CTerminalFeeder& operator=(const CTerminalFeeder&) = delete;

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Every line of an NMEA text log is a whole sentence with its right checksum; the count of lines.
inline std::size_t WholeSentenceLines(const std::string& text)
{
    EXPECT_TRUE(text.ends_with("\r\n"));
    std::size_t lines = 0;
    for (std::size_t at = 0; at < text.size();)
    {
        const std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos)
        {
            ADD_FAILURE() << "a cut line at the end";
            break;
        }
        const std::string line = text.substr(at, end - at);
        if (!(line.starts_with("$") && line.size() > 5 && line[line.size() - 3] == '*') ||
            Sentence(line.substr(1, line.size() - 4)) != line + "\r\n")
        {
            ADD_FAILURE() << "not a whole sentence: " << line;
        }
        at = end + 2;
        ++lines;
    }
    return lines;
}

} // namespace apptest
