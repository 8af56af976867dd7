// CLogMarkerList: the markers a user sets in recorded or replayed traffic, kept in a list and saved to
// a ".lmf" XML file beside the log or history they belong to.
#pragma once

#include <cstdint>
#include <list>
#include <span>
#include <string>

#include "core/RecordingServices.h"
#include "platform/Time.h"

// A marker is 64 bits: a FileTime (bit 63 clear) or a byte offset with bit 63 set.
inline constexpr std::uint64_t kLogMarkerOffsetBit = 0x8000000000000000ULL;

// The interface through which receivers, recordings, the replayer and its windows use a marker list.
// No lock: used on the GUI thread and by the owner that made it.
class CLogMarkerListBase : public ILogMarkerList
{
public:
    using MarkerList = std::list<std::uint64_t>;

    ~CLogMarkerListBase() override = default;
    // Stores the path, then loads that file (Load's result).
    virtual bool SetPathAndLoad(const std::string& path) = 0;
    // Rebasing reference of Load: that moment's UTC date and time, to the second.
    virtual void SetBaseTime(const platform::FileTime* time) = 0;
    // Appends the marker, then saves when a path is set. True when appended.
    virtual bool Add(const std::uint64_t& marker) = 0;
    // Appends the offset as an offset marker (bit 63 set), saving like Add.
    virtual bool AddOffset(std::uint64_t offset) = 0;
    // Removes the marker at index (list order, from 0); true when it existed. Saves when a path is
    // set, also when nothing was removed.
    virtual bool RemoveAt(int index) = 0;
    // Removes the markers whose elements (addresses of elements of GetList, as a list view keeps them)
    // are given; unknown addresses are ignored. An empty selection changes nothing and saves nothing;
    // otherwise saves when a path is set. Always true.
    virtual bool RemoveSelected(std::span<const std::uint64_t* const> elements) = 0;
    // The same with indices in list order; indices out of range are ignored.
    virtual bool RemoveSelectedIndices(std::span<const int> indices) = 0;
    // Empties the list without saving.
    virtual void RemoveAll() = 0;
    int GetCount() const override = 0;
    // The markers themselves, in the order they were added or read (never sorted).
    virtual MarkerList& GetList() = 0;
    // Stores the path only; later changes are written there on the caller's thread.
    virtual void SetPath(const std::string& path) = 0;
    // Writes the list to path; false when the file could not be written (an old file then stays).
    bool Save(const std::string& path) override = 0;
    // Empties the list and reads path; false when it cannot be read or its root is not a marker list.
    virtual bool Load(const std::string& path) = 0;
    // True for an offset marker. Clears bit 63 of *marker in any case, so the caller holds the plain
    // offset (or the unchanged FileTime).
    virtual bool IsOffset(std::uint64_t* marker) const = 0;
};

class CLogMarkerList : public CLogMarkerListBase
{
public:
    // Empty, no path, base time = the current local date and time, to the second.
    CLogMarkerList();
    ~CLogMarkerList() override;

    bool SetPathAndLoad(const std::string& path) override;
    void SetBaseTime(const platform::FileTime* time) override;
    bool Add(const std::uint64_t& marker) override;
    bool AddOffset(std::uint64_t offset) override;
    bool RemoveAt(int index) override;
    bool RemoveSelected(std::span<const std::uint64_t* const> elements) override;
    bool RemoveSelectedIndices(std::span<const int> indices) override;
    void RemoveAll() override;
    int GetCount() const override;
    MarkerList& GetList() override { return markers_; }
    void SetPath(const std::string& path) override
    {
        path_ = path;
        inBackground_ = false;
    }
    void KeepSavedAt(const std::string& path) override;
    bool LoadRebased(const std::string& path, platform::FileTime base) override;
    bool Save(const std::string& path) override;
    bool Load(const std::string& path) override;
    bool IsOffset(std::uint64_t* marker) const override;

    const std::string& GetPath() const { return path_; }
    // The base time as calendar fields read as UTC, whole seconds.
    platform::FileTime GetBaseTime() const { return baseTime_; }

private:
    void SaveIfPathSet();
    // The ".lmf" document of the list, with its declaration.
    std::string ToText() const;

    MarkerList markers_;
    platform::FileTime baseTime_;
    std::string path_;
    // Changes are written by the background file writer (KeepSavedAt), not on the caller's thread.
    bool inBackground_ = false;
};
