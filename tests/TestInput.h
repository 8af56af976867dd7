// Files the tests read as input: the real captures and files beside the clone (SARLO_SHARED_DATA)
// and the fixtures of tests/data. A missing or empty input fails its test at once, naming the file:
// a test fed nothing could otherwise wait forever for data that never comes.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace testinput
{

// The path, once it names a file that is not empty or a folder; otherwise throws, which GoogleTest
// reports as the test's failure with the message (and goes on with the next test).
inline std::filesystem::path Checked(const std::filesystem::path& path)
{
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (std::filesystem::is_directory(status))
        return path;
    if (!std::filesystem::is_regular_file(status))
        throw std::runtime_error("test input missing: " + path.string());
    if (std::filesystem::file_size(path, ec) == 0 || ec)
        throw std::runtime_error("test input empty: " + path.string());
    return path;
}

// A file of the real data beside the clone ("nmea-real/garmin17n.log"), checked as above.
inline std::filesystem::path Shared(std::string_view relative)
{
    return Checked(std::filesystem::path(SARLO_SHARED_DATA) / relative);
}

// The whole file as bytes, checked as above.
inline std::string Read(const std::filesystem::path& path)
{
    std::ifstream in(Checked(path), std::ios::binary);
    if (!in)
        throw std::runtime_error("test input unreadable: " + path.string());
    return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace testinput
