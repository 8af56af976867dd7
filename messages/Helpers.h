// Text and number helpers shared by the state file, settings, field editors, log writers and TBP code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Conversions read like atoi/atol/atof (leading blanks, optional sign, as much as forms a number, else 0)
// but always in the C locale, whatever locale the process runs in.
int StringToInt(std::string_view text);
// The workbench's long is 32 bits wide on every platform.
std::int32_t StringToLong(std::string_view text);
// Every comma is read as a decimal point, so "3,25" and "3.25" both give 3.25.
double StringToDouble(std::string_view text);

// "%i", "%u", "%f" (six decimals) and "0x%x" in the C locale.
std::string IntToString(int value);
std::string ULongToString(std::uint32_t value);
std::string DoubleToString(double value);
std::string IntToHexString(int value);

// 0-9, a-f and A-F give 0 to 15 in out and true; any other character gives false and leaves out alone.
bool HexDigitValue(char c, std::uint8_t& out);

// Reads hexadecimal digits with an optional lower-case "0x" prefix into 32 bits (a ninth digit pushes the
// first out). An empty text (or "0x" alone) gives 0. One bad character gives false and leaves out alone.
bool ParseHex(std::string_view text, std::uint32_t& out);

// True when path is an existing folder. Otherwise, with create, the result is that of creating the folder
// (one level: the parent must exist); an existing file is never a folder and gives false.
bool EnsureFolder(const std::string& path, bool create);

// Swaps the two bytes of every 16-bit word in place (host order to wire order and back). An odd trailing
// byte is left alone; nothing happens for a null buffer or fewer than 2 bytes. Nothing past lengthBytes is
// read or written.
void SwapWords16(void* buffer, std::size_t lengthBytes);
void SwapWords16(std::span<std::uint8_t> bytes);
