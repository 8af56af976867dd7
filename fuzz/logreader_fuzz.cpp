// libFuzzer target: any bytes as an index file (or, with the first byte odd, as a plain log) through
// the recorded-log reader: every record read, seeks, and the block sizes checked against the files.
#include "replay/LogFileReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace
{

// Turns each input into a file on disk, opens it with CLogFileReader and reads until the reader
// reports an end or a pass limit is hit. The first byte selects the mode and, for a plain log,
// also the data rate and chunk size. The companion files are made once per process, while the
// index or log is overwritten by each input. A block of impossible size aborts, which the fuzzer
// records as a crash.
constexpr std::size_t kDataLength = 2048;
constexpr std::size_t kRecordFileLength = 256;

// A folder of this process with the data file and one per-record file beside the index.
const std::string& Folder()
{
    static const std::string folder = [] {
        // mkdtemp replaces the X characters in place, so this must be a writable array.
        char name[] = "/tmp/sarlo-logreader-fuzz-XXXXXX";
        const char* made = ::mkdtemp(name);
        if (made == nullptr)
        {
            std::abort();
        }
        const std::string dir = std::string(made) + "/";
        std::ofstream(dir + "f.dat", std::ios::binary) << std::string(kDataLength, 'd');
        std::ofstream(dir + "r", std::ios::binary) << std::string(kRecordFileLength, 'r');
        return dir;
    }();
    return folder;
}

void Write(const std::string& path, const std::uint8_t* data, std::size_t size)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
    {
        return 0;
    }
    const bool plain = (data[0] & 1U) != 0;
    const std::string path = Folder() + (plain ? "Log_2024_01_31-12_34_56_Fuzz.log" : "f.index");
    Write(path, data + 1, size - 1);
    CLogFileReader reader;
    if (!reader.Open(path))
    {
        return 0;
    }
    std::vector<std::uint8_t> block;
    platform::FileTime start;
    if (plain)
    {
        // Rates run from 1 (first byte 1) to 382 (first byte 255: 1 + 127 * 3).
        reader.SetDataRate(1U + (data[0] >> 1U) * 3U);
        for (int i = 0; i < 1000; ++i)
        {
            std::uint64_t want = 1U + static_cast<std::uint64_t>(data[0]) * 1000003U;
            const ReadStatus st = reader.ReadChunk(block, want);
            // After the call want must equal the block's length, so a short read has to lower it
            // from the requested count.
            if (block.size() != want || block.size() > size)
            {
                std::abort();
            }
            if (st != kReadOk)
            {
                break;
            }
        }
    }
    else
    {
        for (int i = 0; i < 10000; ++i)
        {
            platform::FileTime t;
            const ReadStatus st = reader.ReadNext(block, &t);
            // A block may come from either companion file, so only one longer than both fails: 300
            // bytes pass, 2049 abort.
            if (block.size() > kDataLength && block.size() > kRecordFileLength)
            {
                std::abort();
            }
            if (st == kReadLast || st == kReadFailed)
            {
                break;
            }
        }
    }
    if (reader.GetStartTime(&start))
    {
        // FileTime ticks are 100 ns, so this seeks 150 ms past the start.
        reader.SeekToTime(platform::FileTime{start.ticks + 1500000});
        platform::FileTime next;
        reader.GetReadPositionTime(&next);
        reader.ReadNext(block, &next);
    }
    return 0;
}
