// Writers of log types with a document structure of their own (header, one text per message,
// footer, their own file naming). Texts returned by GetHeader, GetFooter and FormatMessage are
// NUL-terminated strings from the C heap that the caller frees; null means nothing is written.
#pragma once

#include "pluginapi/PluginTypes.h"

class CMsgBase;

class CLogFormatWriter
{
public:
    CLogFormatWriter() = default;
    CLogFormatWriter(const CLogFormatWriter&) = delete;
    CLogFormatWriter& operator=(const CLogFormatWriter&) = delete;
    // Frees the file name and the extension.
    virtual ~CLogFormatWriter();
    virtual char* GetHeader() = 0;
    virtual char* GetFooter() = 0;
    virtual char* FormatMessage(CMsgBase* message) = 0;
    // The base name cut at its first '.', then "." and the extension; kept and returned (owned by the
    // writer, valid until the next call). Null without an extension.
    virtual const char* MakeFileName(const char* baseName);
    // The kept file name, null when none.
    virtual const char* GetFileName();

protected:
    char* fileName_ = nullptr;
    char* extension_ = nullptr;
};

// A new writer for LT_GPX and LT_GPX_NMEA (GPX track) and LT_RINEX; null for other types. *owns is
// true exactly when a writer was made; the caller then deletes it.
CLogFormatWriter* CreateLogFormatWriter(LogType type, bool* owns, const CRinexSettings* rinex);
