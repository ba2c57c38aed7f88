// Markup layout, measuring and alignment, font lookup, and word wrapping
// with justification, over hand-made fonts whose glyphs advance size / 2 + 1
// pixels.
#include "TextTestSupport.h"

#include "render/text/eTextWrap.h"

using namespace TextTest;

namespace {

class TextLayout : public eTextFixture
{
protected:
    void SetUp() override
    {
        eTextFixture::SetUp();
        StartWithTestFonts();
    }
    std::string Lay(const std::string& text, const char* tags = nullptr)
    {
        Text::eLayout layout;
        layout.Begin(tags);
        return Describe(layout.Layout(text));
    }
};

} // namespace

TEST_F(TextLayout, MarkupCases)
{
    struct eCase
    {
        const char* text;
        const char* expected;
    } cases[] = {
        {"a<<b", "F8 @0,0 ga @5,0 g< @10,0 gb @15,0"},
        {"a<>b", "F8 @0,0 ga @5,0 gb @10,0"},
        {"a<c(ff0000)><b>b", "F8 @0,0 ga F8b cffff0000 @5,0 gb @10,0"},
        {"<c(ff0000)>x</c>y", "F8 cffff0000 @0,0 gx cffffffff @5,0 gy @10,0"},
        // Sizes 10, 12 and -1 (the default size 8).
        {"<s(10)>a<s+(2)>b</s-(1)>c", "F10 @0,0 ga F12 @6,0 gb F8 @13,0 gc @18,0"},
        {"<x(40)>a", "F8 @40,0 ga @45,0"},
        {"a<x(+5)>b c\nd", "F8 @0,0 ga @5,0 +5,0 gb @10,0 g_ @15,0 gc @20,0 | @0,8 gd @5,8"},
        {"\ta", "F8 @80,0 ga @85,0"},
        {"<x(79)>\ta", "F8 @80,0 ga @85,0"},
        // A tab width of 0 leaves the pen where it is.
        {"<t(0)>a\tb", "F8 @0,0 ga @5,0 gb @10,0"},
        {"<x.y+>a", "F8 @0,0 ga @5,0 x1 y2"},
        {"Hi <e(highlight)>w", "F8 @0,0 gH @5,0 gi @10,0 g_ E8s e4 @15,0 gw @20,0"},
        {"", "F8 @0,0"},
        {"</ b>x", "F8b @0,0 gx @5,0"},
        {"<f(a>b)>x", "F8 @0,0 gx @5,0"},
        {"<c(ff0000)c*(0.5)>x", "F8 cff7f0000 @0,0 gx @5,0"},
        {"<c(ff0000)c*>x", "F8 cff020000 @0,0 gx @5,0"},
        // e without "(" reuses the last text argument.
        {"<e(shadow)>a<e>b", "F8 e1 @0,0 ga @5,0 gb @10,0"},
        {"a<", "F8 @0,0 ga @5,0"},
        {"<p(3)>ab", "F8 @0,0 ga @7,0 gb @14,0"},
        {"<b>a<b->b", "F8b @0,0 ga F8 @5,0 gb @10,0"},
        {"<x(0x10)>a", "F8 @16,0 ga @21,0"},
        {"<y(+3)>a", "F8 @0,0 +0,3 ga @5,0"},
        // Positions beyond 16 bits are clamped, not wrapped.
        {"<x(40000)>a", "F8 @32767,0 ga @32767,0"},
        {"<x(-40000)>a", "F8 @0,0 +-32768,0 ga @5,0"},
        {"a\rb", "F8 @0,0 ga @5,0 | @0,0 gb @5,0"},
        {"<c(1 2 3)>a", "F8 cff010203 @0,0 ga @5,0"},
        {"<c(ff0000>a", "F8 @0,0"},
        // A '>' ends the group even right after a '/'.
        {"a</>b", "F8 @0,0 ga @5,0 gb @10,0"},
        {"a<b/>c", "F8 @0,0 ga F8b @5,0 gc @10,0"},
        // Pens and sizes near the integer limits saturate; nothing wraps.
        {"<x(2147483647)>ab", "F8 @32767,0 ga @32767,0 gb @32767,0"},
        {"<x(0x7fffffff)>\ta", "F8 @32767,0 ga @32767,0"},
        {"<y(2147483647)>a\nb", "F8 @0,32767 ga @5,32767 | @0,32767 gb @5,32767"},
        {"<s(2147483647)>a<s+(2147483647)>b", "F12 @0,0 ga @7,0 gb @14,0"},
        {"<s(-2147483647)>a<s-(2147483647)>b", "F8 @0,0 ga @5,0 gb @10,0"},
        {"<p(70000)>ab", "F8 @0,0 ga @32767,0 gb @32767,0"},
        {"<t(-70000)>\ta", "F8 @-32768,0 ga @-32763,0"},
        // A factor that is no number reads as missing; one too large is clamped.
        {"<c(ff0000)c*(nan)>x", "F8 cff020000 @0,0 gx @5,0"},
        {"<c(ff0000)c*(1e99)>x", "F8 cffff0000 @0,0 gx @5,0"},
        {"<c(0x204060)c*(2.5)>x", "F8 cff50a0f0 @0,0 gx @5,0"},
    };
    for (const eCase& c : cases)
        EXPECT_EQ(Lay(c.text), c.expected) << c.text;
}

TEST_F(TextLayout, InitialTagsFormTheBaseThatClosingItemsReturnTo)
{
    EXPECT_EQ(Lay("a<c(ff0000)>b</c>c", "<c(00ff00)s(10)>"),
              "F10 cff00ff00 @0,0 ga cffff0000 @6,0 gb cff00ff00 @12,0 gc @18,0");
    // /s takes the base size and reads the same forms: base 10 + 2.
    EXPECT_EQ(Lay("a</s+(2)>b", "s(10)"), "F10 @0,0 ga F12 @6,0 gb @13,0");
}

TEST_F(TextLayout, TextArgumentsAreCutAt255Characters)
{
    Text::eLayout layout;
    layout.Begin(("f(" + std::string(400, 'q') + ")").c_str());
    EXPECT_EQ(layout.Base().face.Str(), std::string(255, 'q'));
    // The rest of the long argument is not read as items.
    EXPECT_EQ(Describe(layout.Layout("a")), "F8 @0,0 ga @5,0");
    for (const size_t length : {254, 255, 256}) {
        layout.Begin(("f(" + std::string(length, 'r') + ")").c_str());
        EXPECT_EQ(layout.Base().face.Str(), std::string(std::min<size_t>(length, 255), 'r'));
    }
}

TEST_F(TextLayout, MeasureAndAlignment)
{
    Text::eLayout layout;
    layout.Begin(nullptr);
    const Text::eCommandList& offset = layout.Layout("a<x(+5)>b");
    EXPECT_EQ(offset.Measure(false), Point2i(15, 8));
    EXPECT_EQ(offset.Measure(true), Point2i(10, 8));
    EXPECT_EQ(layout.Layout("").Measure(false), Point2i(0, 8));
    EXPECT_EQ(layout.Layout("\t").Measure(false), Point2i(0, 8));
    EXPECT_EQ(layout.Layout("ab\n<s(12)>c").Measure(false), Point2i(10, 20));
    // Centred across, at the bottom; the x(+n) offset does not count.
    EXPECT_EQ(layout.Layout("<x.y+>a<x(+7)>b").AlignOffset({0, 0, 100, 50}), Point2i(45, 42));
    EXPECT_EQ(layout.Layout("<x+y.>ab").AlignOffset({0, 0, 100, 51}), Point2i(90, 21));
    EXPECT_EQ(layout.Layout("ab").AlignOffset({0, 0, 100, 50}), Point2i(0, 0));
    EXPECT_EQ(layout.LineHeight(), 8);
    EXPECT_EQ(layout.Advance('a'), 5);
}

TEST(TextFonts, FindFontBySizeThenStyleThenFace)
{
    // Sizes 8, 10, 10, 14; the size-10 pair: regular face A, then bold face B.
    auto make = [](int size, uint8_t style, const char* face) {
        eFontMono* font = new eFontMono();
        font->SetSize(size);
        font->SetStyle(style);
        font->SetFace(eTag(face));
        Text::AddFont(font);
        font->Release();
        return font;
    };
    // Added out of order: the list sorts by size, equal sizes in load order.
    eFont* f14 = make(14, 0, "a");
    eFont* f10a = make(10, 0, "a");
    eFont* f8 = make(8, 0, "a");
    eFont* f10b = make(10, 1, "b");
    ASSERT_EQ(Text::Fonts(), (std::vector<eFont*>{f8, f10a, f10b, f14}));
    struct eCase
    {
        int size;
        const char* face;
        uint8_t style;
        eFont* expected;
    } cases[] = {
        {12, "", 1, f10b},  {12, "", 0, f10a}, {12, "", 2, f10b}, {6, "", 0, f8},   {0, "", 0, f8},
        {-3, "", 0, f8},    {14, "", 1, f14},  {99, "", 0, f14},  {10, "b", 0, f10a},
        // The face search walks down from the style's match: face A wins over bold.
        {10, "a", 1, f10a},
    };
    for (const eCase& c : cases)
        EXPECT_EQ(Text::FindFont(c.size, eTag(c.face), c.style), c.expected) << c.size << " " << c.face;
    Text::ReleaseFonts();
    EXPECT_EQ(Text::FindFont(8, eTag(), 0), nullptr);

    // Below every loaded size the smallest size is chosen, searched for style
    // and face from its last font like any other.
    eFont* small = make(8, 0, "a");
    eFont* smallBold = make(8, 1, "b");
    make(10, 0, "a");
    EXPECT_EQ(Text::FindFont(6, eTag(), 1), smallBold);
    EXPECT_EQ(Text::FindFont(6, eTag("b"), 1), smallBold);
    EXPECT_EQ(Text::FindFont(6, eTag(), 0), small);
    EXPECT_EQ(Text::FindFont(8, eTag(), 1), smallBold);
    Text::ReleaseFonts();
}

TEST_F(TextLayout, WrapCases)
{
    struct eCase
    {
        const char* text;
        int width;
        int alignment;
        bool justify;
        const char* expected;
    } cases[] = {
        {"", 100, 0, false, ""},
        {"abc\n", 100, 0, false, "abc"},
        {"ab\ncd", 100, 0, false, "ab cd"},
        {"ab\r\n\r\ncd", 100, 0, false, "ab\n\ncd"},
        {"ab\n cd", 100, 0, false, "ab\n cd"},
        {"ab cd ef", 25, 0, false, "ab cd\nef"},
        // Widths of 0 and 1 put every word on its own line; a single word is
        // never justified.
        {"a b c", 0, 0, false, "a\nb\nc"},
        {"a b c", 1, 1, true, "a\nb\nc"},
        {"word", 100, 0, true, "word"},
        // A word wider than the width stays whole; right-aligned it starts left of 0.
        {"abcdefgh", 20, 0, false, "abcdefgh"},
        {"abcdefgh", 20, 2, false, "<x(-20)>abcdefgh"},
        {"ab", 20, 1, false, "<x(5)>ab"},
        {"ab", 20, 2, false, "<x(10)>ab"},
        // Two spaces before the cut: one stays at the end of the line.
        {"ab  cd", 25, 0, false, "ab \ncd"},
        // Spaces inside a tag group never split a line.
        {"<c(1 2 3)>abcdef", 20, 0, false, "<c(1 2 3)>abcdef"},
        {"x\n abcdefgh", 20, 0, false, "x\n\nabcdefgh"},
        // Empty lines at the start stay, as everywhere else.
        {" abcdefgh", 20, 0, false, "\nabcdefgh"},
        {"\n\nab", 100, 0, false, "\n\nab"},
        {"\nab\n\n", 100, 0, false, "\nab\n"},
        // Six pixels short with four gaps: 1, 2, 1, 2; the last line is not justified.
        {"a b c d e f", 51, 0, true, "a <x(+1)>b <x(+2)>c <x(+1)>d <x(+2)>e\nf"},
        {"a b c d e\n f", 51, 0, true, "a b c d e\n f"},
    };
    for (const eCase& c : cases)
        EXPECT_EQ(Text::WrapLines(c.text, nullptr, c.width, c.alignment, c.justify), c.expected) << c.text;
    // Widths are measured in the initial style: size 10 advances 6.
    EXPECT_EQ(Text::WrapLines("ab cd", "s(10)", 25, 0, false), "ab\ncd");
}

TEST(TextWrapSteps, GapsAndLastWords)
{
    EXPECT_EQ(Text::FindGaps("a  b c"), (std::vector<size_t>{3, 5}));
    EXPECT_EQ(Text::FindGaps("<c(a b)>x y"), (std::vector<size_t>{10}));
    std::string line = "ab <c(1 2)>cd", rest = "x";
    ASSERT_TRUE(Text::SplitLastWord(line, rest));
    EXPECT_EQ(line, "ab");
    EXPECT_EQ(rest, " <c(1 2)>cdx");
    std::string word = "abc";
    EXPECT_FALSE(Text::SplitLastWord(word, rest));
}
