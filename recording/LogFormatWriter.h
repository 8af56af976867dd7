// CLogFormatWriter: the writer of a log type whose files have a document structure of their own
// (a header, one text per message, a footer): GPX tracks and RINEX navigation files.
#pragma once

#include <cstdlib>
#include <memory>
#include <string_view>

#include "pluginapi/PluginTypes.h"

class CMsgBase;

// Texts handed from a format writer to its recording are NUL-terminated strings from the C heap
// (malloc); whoever receives one frees it with std::free. CHeapText frees it at the end of a scope.
struct CHeapTextFree
{
    void operator()(char* text) const { std::free(text); }
};
using CHeapText = std::unique_ptr<char, CHeapTextFree>;

// A C-heap copy of text with its terminator; null when memory runs out.
char* NewCHeapText(std::string_view text);

// Used only by its recording's writer thread (and by the recording's Open before that thread starts):
// no lock.
class CLogFormatWriter
{
public:
    CLogFormatWriter() = default;
    CLogFormatWriter(const CLogFormatWriter&) = delete;
    CLogFormatWriter& operator=(const CLogFormatWriter&) = delete;

    // ---- Virtual operations, in their fixed order ----
    // Frees the file name and the extension.
    virtual ~CLogFormatWriter();
    // The text that opens the file; a new C-heap text for the caller, or null for nothing.
    virtual char* GetHeader() = 0;
    // The text that closes the file; a new C-heap text for the caller, or null for nothing.
    virtual char* GetFooter() = 0;
    // The message's text; a new C-heap text for the caller, or null when the message gives nothing.
    virtual char* FormatMessage(CMsgBase* message) = 0;
    // Without an extension: null, nothing changes. Otherwise the base name up to its first '.',
    // then "." and the extension ("Log_A.B" gives "Log_A.GPX"). The writer keeps the name (see
    // GetFileName); null when memory runs out.
    virtual const char* MakeFileName(const char* baseName);
    // The name MakeFileName made, or null. Owned by the writer: valid until the next MakeFileName or
    // the writer's destruction.
    virtual const char* GetFileName() const;

protected:
    // The extension MakeFileName appends (without the dot); derived constructors set it.
    void SetExtension(std::string_view extension);

private:
    char* fileName_ = nullptr;
    char* extension_ = nullptr;
};

// The format writer of a log type: a GPX track writer for LT_GPX and LT_GPX_NMEA, a RINEX navigation
// writer for LT_RINEX; null for every other type. *owns becomes true exactly when a writer was made;
// the caller then deletes it. rinex: the settings a RINEX writer copies (null: the defaults).
CLogFormatWriter* CreateLogFormatWriter(LogType type, bool* owns, const CRinexSettings* rinex);
