// Case-blind comparison of names: ASCII letters only, against the C library's strcasecmp in the "C" locale.
#include "platform/AsciiCase.h"

#include <gtest/gtest.h>

#include <strings.h>

#include <string>

TEST(AsciiCase, EqualsAndOrdersAsStrcasecmpInTheCLocale)
{
    struct Case
    {
        std::string a;
        std::string b;
    };
    const Case cases[] = {
        {"NMEA", "nmea"},
        {"AGPS3GPP2", "agps3gpp"},
        {"Trace Log", "trace log"},
        {"a.SO", "A.so"},
        {"", ""},
        {"", "x"},
        {"[", "{"},
        {"@", "`"},
        {"TBP_msg", "tbp_MSG"},
        {"abc", "abd"},
        {"ABD", "abc"},
        {"Z", "a"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.a + " / " + c.b);
        const int reference = ::strcasecmp(c.a.c_str(), c.b.c_str());
        EXPECT_EQ(platform::EqualsNoCase(c.a, c.b), reference == 0);
        EXPECT_EQ(platform::LessNoCase(c.a, c.b), reference < 0);
        EXPECT_EQ(platform::LessNoCase(c.b, c.a), reference > 0);
    }
    // Bytes outside ASCII compare as they are, whatever the process locale: "É" is not "é".
    EXPECT_FALSE(platform::EqualsNoCase("\xC3\x89", "\xC3\xA9"));
    EXPECT_TRUE(platform::EqualsNoCase("caf\xC3\xA9", "CAF\xC3\xA9"));
}
