// A log or text file that knows its folder: the default "logs" folder rule, opening for writing and
// counted block writes. Results report failure; nothing throws.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

class CLogTextFile
{
public:
    CLogTextFile() = default;
    ~CLogTextFile();
    CLogTextFile(const CLogTextFile&) = delete;
    CLogTextFile& operator=(const CLogTextFile&) = delete;

    // The folder of the file; empty means the default "logs" folder. With create the folder is
    // made when missing (the result shows only when the file is opened).
    void SetDirectory(const std::string& directory, bool create);
    // Composes the full path from the folder and the name; empty when the folder cannot be had.
    void SetFileName(const std::string& name);
    const std::string& GetFullPath() const { return fullPath_; }
    bool IsOpen() const { return state_ == 1; }
    // Creates the file (emptying an existing one unless append); false when open already or on failure.
    bool OpenWrite(bool append);
    void Close();
    // False when not open or when the bytes could not all be written.
    bool WriteBytes(const void* data, std::uint32_t length);

private:
    std::string fullPath_;
    std::string directory_;
    int state_ = 0;
    std::uint32_t bytesWritten_ = 0;
    std::FILE* file_ = nullptr;
};
