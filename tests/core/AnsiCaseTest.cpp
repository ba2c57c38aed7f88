// Case-blind comparison by the code page 1252 table.
#include "core/eAnsiCase.h"

#include <gtest/gtest.h>

TEST(AnsiCase, EqualNoCaseFoldsBothSidesAndNeedsTheSameLength)
{
    struct Case
    {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {"", "", true},
        {"Volumes_Queue", "volumes_queue", true},
        {"\xC9T\xC9", "\xE9t\xE9", true},  // accented capitals of the Latin-1 block
        {"\x8A\x9F", "\x9A\xFF", true},    // the capitals placed in 0x80-0x9F
        {"\xD7", "\xF7", false},           // multiplication and division signs stay apart
        {"box", "box3", false},
        {"box3", "box", false},
        {"a", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(Core::AnsiEqualNoCase(c.a, c.b), c.equal);
    }
}
