// One JSON line per decoded message: status, name, ID, size and every navigation getter that answers.
#pragma once

#include <string>

class CMsgBase;

namespace decode
{

// Appends one JSON object (no line end) describing the message to out. TBP messages also answer
// the position, velocity, time, ephemeris, almanac, UTC/ionosphere and receiver-internal getters.
void AppendMessageJson(std::string& out, const CMsgBase& message);

// The help lines of those TBP getters: each JSON key with its fields and their units.
std::string TbpGetterHelp();

// Appends text as a JSON string literal, with quotes and escapes; bytes >= 0x80 are written as \u00XX
// so that any byte a receiver sends still gives valid JSON.
void AppendJsonString(std::string& out, std::string_view text);

} // namespace decode
