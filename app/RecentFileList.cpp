// The recent-file list of configurations.
#include "app/RecentFileList.h"

#include <algorithm>

#include "platform/AsciiCase.h"

void CRecentFileList::Add(const std::string& path)
{
    if (path.empty())
    {
        return;
    }
    // Dropping the old entry first makes a re-added path a move to the head, so a full list loses
    // no other entry.
    RemovePath(path);
    entries_.insert(entries_.begin(), path);
    if (entries_.size() > kCapacity)
    {
        entries_.resize(kCapacity);
    }
}

void CRecentFileList::RemovePath(const std::string& path)
{
    std::erase_if(entries_, [&](const std::string& entry) { return platform::EqualsNoCase(entry, path); });
}

void CRecentFileList::Remove(std::size_t index)
{
    if (index < entries_.size())
    {
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
    }
}

void CRecentFileList::MoveToHead(std::size_t index)
{
    if (index > 0 && index < entries_.size())
    {
        // Only the entries up to index shift, keeping their order: index 2 of A B C D gives C A B
        // D.
        std::rotate(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(index),
                    entries_.begin() + static_cast<std::ptrdiff_t>(index) + 1);
    }
}

std::string CRecentFileList::Get(std::size_t index) const
{
    // LoadConfiguration takes the empty string as its cue to write and open the default
    // configuration.
    return index < entries_.size() ? entries_[index] : std::string();
}

void CRecentFileList::Assign(const std::vector<std::string>& entries)
{
    entries_.clear();
    for (const std::string& entry : entries)
    {
        // Counts kept entries, so gaps LoadProfile passes for missing keys close up; duplicates
        // stay.
        if (!entry.empty() && entries_.size() < kCapacity)
        {
            entries_.push_back(entry);
        }
    }
}
