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
