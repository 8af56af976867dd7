// Safe file-name parts made from names that come from outside.
#include "core/FileNames.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <system_error>

#include "platform/FileLock.h"
#include "platform/Numbers.h"

std::string SafeFileName(std::string_view name)
{
    std::string safe(name);
    for (char& c : safe)
    {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || c == ':' || byte < 0x20 || byte == 0x7F)
        {
            c = '_';
        }
    }
    if (!safe.empty() && std::all_of(safe.begin(), safe.end(), [](char c) { return c == '.'; }))
    {
        safe = "_";
    }
    return safe;
}

std::string MessageConsoleLogOwner(int receiverIndex)
{
    return platform::FormatC("message console of receiver %d", {receiverIndex});
}

std::string ClaimConsoleLogName(const std::filesystem::path& folder, std::string_view owner,
                                std::string_view baseName, std::string_view extension)
{
    static std::mutex lock;
    // Every console log file claimed in this run, by full path, with its owner.
    static std::map<std::filesystem::path, std::string> owners;

    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(folder, ec);
    if (ec)
    {
        absolute = folder;
    }
    absolute = absolute.lexically_normal();
    // The lock file is the log itself, so its folder has to be there.
    std::filesystem::create_directories(absolute, ec);
    std::lock_guard<std::mutex> guard(lock);
    for (unsigned number = 1;; ++number)
    {
        const std::string suffix = number > 1 ? platform::FormatC(" (%u)", {number}) : std::string();
        // A long base name is cut so that the name with its number and extension is still one the
        // file system takes.
        const std::string name =
            FitNamePart(baseName, suffix.size() + extension.size()) + suffix + std::string(extension);
        const std::filesystem::path path = absolute / name;
        if (const auto it = owners.find(path); it != owners.end())
        {
            if (it->second == owner)
            {
                return name;
            }
            continue;
        }
        // Another instance of the program in the same folder keeps its logs: a file it holds is
        // passed over. A file that cannot be locked (a read-only folder) is claimed all the same; its
        // open fails later and says so.
        if (platform::LockFileForProcess(path) == platform::FileLockResult::HeldElsewhere)
        {
            continue;
        }
        owners.emplace(path, owner);
        return name;
    }
}

std::string CutToBytes(std::string_view text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes)
    {
        return std::string(text);
    }
    std::size_t end = maxBytes;
    // Back over continuation bytes (10xxxxxx) to the lead byte of the character that would be cut.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
    {
        --end;
    }
    return std::string(text.substr(0, end));
}

std::string FitNamePart(std::string_view namePart, std::size_t fixedBytes)
{
    return CutToBytes(namePart, fixedBytes >= kMaxFileNameBytes ? 0 : kMaxFileNameBytes - fixedBytes);
}
