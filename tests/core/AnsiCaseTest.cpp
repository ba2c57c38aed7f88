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

TEST(AnsiCase, WellFormedUtf8IsLeftAsItIsAndStrayBytesFold)
{
    struct Case
    {
        const char* text;
        const char* lowered;
    } cases[] = {
        {"\xC3\x84rger", "\xC3\x84rger"},                  // "Ärger": C3 is a 1252 capital, here a UTF-8 lead
        {"\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD", "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD"}, // "Иван"
        {"A\xE6\x97\xA5Z", "a\xE6\x97\xA5z"},              // a three-byte sequence among ASCII
        {"\xF0\x9F\x98\x80X", "\xF0\x9F\x98\x80x"},        // four bytes
        {"\xC9T\xC9", "\xE9t\xE9"},                        // 1252 capitals: no sequence
        {"\xC3", "\xE3"},                                  // a lead byte with nothing after it
        {"\xC3\xC9", "\xE3\xE9"},                          // a lead byte without its continuation
        {"\xC0\x80", "\xE0\x80"},                          // an overlong form is no sequence
        {"\xED\xA0\x80", "\xED\xA0\x80"},                  // a surrogate: no sequence, but no capital either
        {"\xE6\x97", "\xE6\x97"},                          // cut short
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        Core::AnsiLowerInPlace(text);
        EXPECT_EQ(text, c.lowered) << c.text;
    }
    EXPECT_TRUE(Core::AnsiEqualNoCase("ANNA \xC3\x84", "anna \xC3\x84"));
    EXPECT_FALSE(Core::AnsiEqualNoCase("\xC3\x84", "\xE3\x84")) << "a sequence does not fold into another text";
    EXPECT_FALSE(Core::AnsiEqualNoCase("\xC3\x89mile", "\xC3\xA9mile")) << "UTF-8 letters are not folded";
}
