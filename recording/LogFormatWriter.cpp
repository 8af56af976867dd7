// CLogFormatWriter's file naming and the writer factory.
#include "recording/LogFormatWriter.h"

#include <cstdlib>
#include <cstring>

CLogFormatWriter::~CLogFormatWriter()
{
    std::free(fileName_);
    std::free(extension_);
}

const char* CLogFormatWriter::MakeFileName(const char* baseName)
{
    if (extension_ == nullptr || baseName == nullptr)
    {
        return nullptr;
    }
    const std::size_t stem = std::strcspn(baseName, ".");
    const std::size_t extension = std::strlen(extension_);
    auto* name = static_cast<char*>(std::malloc(stem + 1 + extension + 1));
    if (name == nullptr)
    {
        return nullptr;
    }
    std::memcpy(name, baseName, stem);
    name[stem] = '.';
    std::memcpy(name + stem + 1, extension_, extension + 1);
    std::free(fileName_);
    fileName_ = name;
    return fileName_;
}

const char* CLogFormatWriter::GetFileName()
{
    return fileName_;
}

CLogFormatWriter* CreateLogFormatWriter(LogType /*type*/, bool* owns, const CRinexSettings* /*rinex*/)
{
    if (owns != nullptr)
    {
        *owns = false;
    }
    return nullptr;
}
