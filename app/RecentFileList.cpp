// The recent-file list of configurations.
#include "app/RecentFileList.h"

#include <algorithm>

namespace
{

bool EqualNoCase(const std::string& a, const std::string& b)
{
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

} // namespace

void CRecentFileList::Add(const std::string& path)
{
    if (path.empty())
    {
        return;
    }
    RemovePath(path);
    entries_.insert(entries_.begin(), path);
    if (entries_.size() > kCapacity)
    {
        entries_.resize(kCapacity);
    }
}

void CRecentFileList::RemovePath(const std::string& path)
{
    std::erase_if(entries_, [&](const std::string& entry) { return EqualNoCase(entry, path); });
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
        std::rotate(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(index),
                    entries_.begin() + static_cast<std::ptrdiff_t>(index) + 1);
    }
}

std::string CRecentFileList::Get(std::size_t index) const
{
    return index < entries_.size() ? entries_[index] : std::string();
}

void CRecentFileList::Assign(const std::vector<std::string>& entries)
{
    entries_.clear();
    for (const std::string& entry : entries)
    {
        if (!entry.empty() && entries_.size() < kCapacity)
        {
            entries_.push_back(entry);
        }
    }
}
