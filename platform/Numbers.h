// Number formatting and parsing in the C locale, whatever the process locale is.
// Qt sets the process locale from the environment, so printf/atof-style functions
// would write and read decimal commas; everything of ours goes through these.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace platform
{

// One argument of FormatC. Integers keep their signedness; texts are not copied.
class FormatArg
{
public:
    enum class Kind
    {
        Signed,
        Unsigned,
        Double,
        Text
    };
    FormatArg(int v) : kind_(Kind::Signed), i_(v) {}
    FormatArg(long v) : kind_(Kind::Signed), i_(v) {}
    FormatArg(long long v) : kind_(Kind::Signed), i_(v) {}
    FormatArg(short v) : kind_(Kind::Signed), i_(v) {}
    FormatArg(signed char v) : kind_(Kind::Signed), i_(v) {}
    FormatArg(char v) : kind_(Kind::Signed), i_(static_cast<unsigned char>(v)) {}
    FormatArg(unsigned v) : kind_(Kind::Unsigned), u_(v) {}
    FormatArg(unsigned long v) : kind_(Kind::Unsigned), u_(v) {}
    FormatArg(unsigned long long v) : kind_(Kind::Unsigned), u_(v) {}
    FormatArg(unsigned short v) : kind_(Kind::Unsigned), u_(v) {}
    FormatArg(unsigned char v) : kind_(Kind::Unsigned), u_(v) {}
    FormatArg(bool v) : kind_(Kind::Signed), i_(v ? 1 : 0) {}
    FormatArg(double v) : kind_(Kind::Double), d_(v) {}
    FormatArg(float v) : kind_(Kind::Double), d_(static_cast<double>(v)) {}
    FormatArg(const char* v) : kind_(Kind::Text), s_(v ? std::string_view(v) : std::string_view("(null)")) {}
    FormatArg(std::string_view v) : kind_(Kind::Text), s_(v) {}
    FormatArg(const std::string& v) : kind_(Kind::Text), s_(v) {}

    Kind kind() const { return kind_; }
    long long asSigned() const;
    unsigned long long asUnsigned() const;
    double asDouble() const;
    std::string_view asText() const { return kind_ == Kind::Text ? s_ : std::string_view(); }

private:
    Kind kind_;
    union
    {
        long long i_;
        unsigned long long u_;
        double d_;
    };
    std::string_view s_;
};

struct FormatOptions
{
    // Smallest number of exponent digits of %e/%E/%g/%G. The C standard says 2;
    // texts that must match the workbench's older output (field values) ask for 3.
    int minExponentDigits = 2;
};

// printf-compatible formatting in the C locale. Supports %% and the conversions
// d i u o x X c s f F e E g G with flags "-+ #0", width, precision (also '*') and
// the length modifiers hh h l ll j z t L I64 (ignored; the argument's own type rules).
// A conversion without a matching argument prints nothing; surplus arguments are ignored.
std::string FormatC(std::string_view format, std::initializer_list<FormatArg> args, FormatOptions options = {});

// Appends to out instead of returning a new string (for hot paths).
void AppendFormatC(std::string& out, std::string_view format, std::initializer_list<FormatArg> args,
                   FormatOptions options = {});

// Shortest text that reads back as the same double ("1.5", "1e+20").
std::string ShortestDouble(double value);

// Parsing with the lenient rules of atoi/atol/atof: leading white space, an optional
// sign, then as many characters as form a number; the rest is ignored; no number gives 0.
// Integers saturate at the limits of their type instead of overflowing.
std::int32_t ParseIntPrefix(std::string_view text);
std::int64_t ParseInt64Prefix(std::string_view text);
double ParseDoublePrefix(std::string_view text);

// Strict parsing: the whole text must be the number (no blanks, no sign on unsigned).
// Returns false and leaves out alone on any fault or overflow.
bool ParseIntExact(std::string_view text, std::int32_t& out);
bool ParseUIntExact(std::string_view text, std::uint32_t& out, int base = 10);
bool ParseDoubleExact(std::string_view text, double& out);

} // namespace platform
