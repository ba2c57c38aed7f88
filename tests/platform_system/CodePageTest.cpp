// Windows-1252 texts to and from UTF-8: every byte there and back, and what
// UTF-8 the code page cannot hold or that is not well formed.
#include "platform/system/eCodePage.h"

#include <gtest/gtest.h>

namespace {

TEST(CodePage, EveryByteGoesToUtf8AndBack)
{
    std::string all;
    for (int code = 1; code < 256; ++code)
        all += char(code);
    const std::string utf8 = Platform::Cp1252ToUtf8(all);
    EXPECT_EQ(Platform::Utf8ToCp1252(utf8), all);
    EXPECT_EQ(Platform::Cp1252ToUtf8("\x80\x9F\xA0\xFF"), "\xE2\x82\xAC\xC5\xB8\xC2\xA0\xC3\xBF");
    EXPECT_EQ(Platform::Cp1252ToUnicode(0x99), 0x2122u);
    EXPECT_EQ(Platform::Cp1252ToUnicode(0x8D), 0u) << "unassigned";
}

TEST(CodePage, Utf8ThePageCannotHoldOrThatIsBroken)
{
    struct eCase
    {
        const char* utf8;
        const char* expected;
    } cases[] = {
        {"\xE2\x9C\x93", "?"},                  // a check mark: not in the page
        {"\xF0\x9F\x98\x80!", "?!"},            // beyond the first plane
        {"\xC2\x80", "?"},                       // U+0080: 0x80 is the euro sign's
        {"\xC3", "\xC3"},                        // cut short: the byte as it is
        {"\xC0\xAF", "\xC0\xAF"},                // overlong
        {"\xE0\x80\xAF", "\xE0\x80\xAF"},        // overlong
        {"\xED\xA0\x80", "\xED\xA0\x80"},        // a surrogate
        {"\xF4\x90\x80\x80", "\xF4\x90\x80\x80"}, // beyond the last character
        {"\xF8\x88\x80\x80\x80", "\xF8\x88\x80\x80\x80"},
        {"a\xE2\x82\xAC" "b", "a\x80" "b"},
    };
    for (const eCase& c : cases)
        EXPECT_EQ(Platform::Utf8ToCp1252(c.utf8), c.expected) << c.utf8;
}

} // namespace
