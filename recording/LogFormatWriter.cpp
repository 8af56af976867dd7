// The format-writer base: file names from a base name, C-heap texts, and the writer of each log type.
#include "recording/LogFormatWriter.h"

#include <cstring>

#include "recording/GpxTrackWriter.h"
#include "recording/RinexNavWriter.h"

char* NewCHeapText(std::string_view text)
{
    auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy == nullptr)
    {
        return nullptr;
    }
    if (!text.empty())
    {
        std::memcpy(copy, text.data(), text.size());
    }
    copy[text.size()] = '\0';
    return copy;
}

CLogFormatWriter::~CLogFormatWriter()
{
    std::free(fileName_);
    std::free(extension_);
}

const char* CLogFormatWriter::MakeFileName(const char* baseName)
{
    if (extension_ == nullptr)
    {
        return nullptr;
    }
    std::free(fileName_);
    fileName_ = nullptr;
    std::string_view base = baseName != nullptr ? std::string_view(baseName) : std::string_view();
    // '.' never occurs inside a multibyte UTF-8 character, so a byte search finds the first dot.
    base = base.substr(0, base.find('.'));
    std::string name(base);
    name += '.';
    name += extension_;
    fileName_ = NewCHeapText(name);
    return fileName_;
}

const char* CLogFormatWriter::GetFileName() const
{
    return fileName_;
}

void CLogFormatWriter::SetExtension(std::string_view extension)
{
    std::free(extension_);
    extension_ = NewCHeapText(extension);
}

CLogFormatWriter* CreateLogFormatWriter(LogType type, bool* owns, const CRinexSettings* rinex)
{
    CLogFormatWriter* writer = nullptr;
    if (type == LT_GPX || type == LT_GPX_NMEA)
    {
        writer = new CGpxTrackWriter();
    }
    else if (type == LT_RINEX)
    {
        writer = new CRinexNavWriter(rinex != nullptr ? *rinex : CRinexSettings());
    }
    if (owns != nullptr)
    {
        *owns = writer != nullptr;
    }
    return writer;
}
