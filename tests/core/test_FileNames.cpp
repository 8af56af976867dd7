// Names from outside (receiver names, log names) made safe as file names.
#include <gtest/gtest.h>

#include "core/FileNames.h"

TEST(FileNames, NamesFromOutsideStayInsideTheirFolder)
{
    struct Case
    {
        const char* name;
        const char* safe;
    };
    for (const Case& c : {Case{"NMEA 1", "NMEA 1"}, Case{"../../etc/passwd", ".._.._etc_passwd"},
                          Case{"..", "_"}, Case{".", "_"}, Case{"a\\b:c", "a_b_c"},
                          Case{"tab\there", "tab_here"}, Case{"", ""}, Case{"x.log", "x.log"}})
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SafeFileName(c.name), c.safe);
    }
}

TEST(FileNames, LongNamesAreCutAtACharacterBoundary)
{
    const std::string han = "\xE6\xBC\xA2";        // 3 bytes
    const std::string face = "\xF0\x9F\x98\x80"; // 4 bytes
    struct Case
    {
        std::string text;
        std::size_t maxBytes;
        std::string cut;
    };
    for (const Case& c : {Case{"abcdef", 4, "abcd"}, Case{"abc", 3, "abc"}, Case{"abc", 10, "abc"},
                          Case{"a" + han + han, 6, "a" + han}, Case{"a" + han + han, 7, "a" + han + han},
                          Case{"a" + han + han, 3, "a"}, Case{face + "x", 3, ""}, Case{face + "x", 4, face},
                          Case{han, 0, ""}})
    {
        SCOPED_TRACE(c.text + " " + std::to_string(c.maxBytes));
        EXPECT_EQ(CutToBytes(c.text, c.maxBytes), c.cut);
    }
    // The name part leaves room for the rest of the name.
    std::string seventy;
    for (int i = 0; i < 70; ++i)
    {
        seventy += han;
    }
    EXPECT_EQ(FitNamePart(seventy, 50).size(), 204u); // 68 characters: 204 + 50 <= 255
    EXPECT_EQ(FitNamePart("short", 50), "short");
    EXPECT_EQ(FitNamePart("x", 300), "");
}
