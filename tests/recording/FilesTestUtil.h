// Helpers of the tests of log files, markers and format writers: a scratch folder, a working-directory
// switch, whole files, and running the outside tools that check written files.
#pragma once

#include <atomic>
#include <cctype>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "platform/Numbers.h"

namespace rectest
{

// A fresh folder under the system's temporary folder, removed again at the end.
class TempFolder
{
public:
    TempFolder()
    {
        static std::atomic<int> counter{0};
        root_ = std::filesystem::temp_directory_path() /
                platform::FormatC("sarlo-rec-%d-%d", {::getpid(), counter.fetch_add(1)});
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
    }
    ~TempFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& Path() const { return root_; }
    std::string String() const { return root_.string(); }
    std::string operator/(const std::string& name) const { return (root_ / name).string(); }

private:
    std::filesystem::path root_;
};

// Makes folder the current directory for a scope.
class WorkingDirectory
{
public:
    explicit WorkingDirectory(const std::filesystem::path& folder)
        : previous_(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    ~WorkingDirectory()
    {
        std::error_code ec;
        std::filesystem::current_path(previous_, ec);
    }
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

private:
    std::filesystem::path previous_;
};

inline std::string ReadWhole(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteWhole(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Switches the process to a locale with decimal commas for a scope (Qt does the like at start-up).
// Active() is false when the machine has no such locale.
class CommaLocale
{
public:
    CommaLocale() : previous_(std::setlocale(LC_ALL, nullptr))
    {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"})
            if (std::setlocale(LC_ALL, name) != nullptr)
            {
                active_ = true;
                break;
            }
    }
    ~CommaLocale() { std::setlocale(LC_ALL, previous_.c_str()); }
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;
    bool Active() const { return active_; }

private:
    std::string previous_;
    bool active_ = false;
};

// Runs a shell command; its standard output, and its exit status in *status.
inline std::string RunCommand(const std::string& command, int* status)
{
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
    {
        *status = -1;
        return output;
    }
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, got);
    const int raw = ::pclose(pipe);
    *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return output;
}

inline bool HaveTool(const std::string& name)
{
    return std::system(("command -v " + name + " > /dev/null 2>&1").c_str()) == 0;
}

// An outside check whose tool is missing is skipped with a note, not failed (CI installs both tools).
inline bool ToolForCheck(const std::string& tool)
{
    if (HaveTool(tool))
        return true;
    std::fprintf(stderr, "outside check skipped: %s is not installed\n", tool.c_str());
    return false;
}

// xmllint finds the file well formed (and, with a schema, valid).
inline bool XmllintAccepts(const std::filesystem::path& path, const std::string& schema = {})
{
    if (!ToolForCheck("xmllint"))
        return true;
    std::string command = "xmllint --noout ";
    if (!schema.empty())
        command += "--schema '" + schema + "' ";
    command += "'" + path.string() + "' 2>&1";
    int status = 0;
    const std::string output = RunCommand(command, &status);
    if (status != 0)
        std::fprintf(stderr, "%s", output.c_str());
    return status == 0;
}

// The outside reader of NMEA takes every sentence of the file: it runs, and it finds no sentence
// damaged (it names each one it ignores).
inline bool GpsbabelReadsNmea(const std::filesystem::path& path)
{
    if (!ToolForCheck("gpsbabel"))
        return true;
    int status = 0;
    const std::string output =
        RunCommand("gpsbabel -i nmea -f '" + path.string() + "' -o unicsv -F /dev/null 2>&1", &status);
    const bool clean =
        output.find("Invalid") == std::string::npos && output.find("rror") == std::string::npos;
    if (status != 0 || !clean)
        std::fprintf(stderr, "%s", output.c_str());
    return status == 0 && clean;
}

// The outside check of a file we wrote, by its kind (the name's end): GPX against the GPX 1.0 schema,
// XML and marker lists by xmllint, NMEA logs by the outside NMEA reader. Other files have none (true).
inline bool OutsideCheckAccepts(const std::filesystem::path& path)
{
    const std::string name = path.filename().string();
    const auto endsWith = [&](const char* end)
    {
        std::string lower = name;
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return lower.ends_with(end);
    };
    if (endsWith(".gpx"))
        return XmllintAccepts(path, std::string(SARLO_SHARED_DATA) + "/schemas/gpx10.xsd");
    if (endsWith(".xml") || endsWith(".lmf"))
        return XmllintAccepts(path);
    if (endsWith(".nmea.log") || endsWith(".nmea"))
        return GpsbabelReadsNmea(path);
    return true;
}

} // namespace rectest
