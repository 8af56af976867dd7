// The list of recently opened configurations (most recent first), kept in the per-user profile.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class CRecentFileList
{
public:
    static constexpr std::size_t kCapacity = 9;

    // Puts the path at the head; an entry equal to it without regard to case goes first. The oldest
    // entry beyond the capacity drops off. An empty path is ignored.
    void Add(const std::string& path);
    // Removes entry index; nothing when there is none.
    void Remove(std::size_t index);
    // Removes the entries equal to the path without regard to case.
    void RemovePath(const std::string& path);
    // Moves entry index to the head.
    void MoveToHead(std::size_t index);
    // Entry index, or "" when there is none.
    std::string Get(std::size_t index) const;
    std::size_t Size() const { return entries_.size(); }
    const std::vector<std::string>& Entries() const { return entries_; }
    // Replaces the entries (empty ones are skipped; only the first kCapacity are kept).
    void Assign(const std::vector<std::string>& entries);

private:
    std::vector<std::string> entries_;
};
