// Glyphs drawn into 32-bit pixels (clip edges, the 8-bit blend rule), the
// effects of text drawing, and font descriptions and glyph files: the
// loader's errors and the checks against the description.
#include "TextTestSupport.h"

#include "tests/fuzz/FontFuzzBody.h"

#include <iterator>

using namespace TextTest;

namespace {

// A 3 x 4 solid 1-bit glyph for every code of a font of height 4.
std::unique_ptr<eFontMono> BoxFont()
{
    auto font = std::make_unique<eFontMono>();
    font->SetHeight(4);
    const std::vector<uint8_t> file = GlyphFile({.file = "", .size = 6, .height = 4});
    EXPECT_TRUE(font->ParseGlyphs(file.data(), file.size()));
    return font;
}

struct ePixelBlock
{
    ePixelBlock(int w, int h) : width(w), height(h), pixels(size_t(w) * h, 0) {}
    Text::ePixels View() { return {reinterpret_cast<uint8_t*>(pixels.data()), width * 4, width, height}; }
    uint32_t At(int x, int y) const { return pixels[size_t(y) * width + x]; }
    int Count(uint32_t value) const { return int(std::count(pixels.begin(), pixels.end(), value)); }
    int width, height;
    std::vector<uint32_t> pixels;
};

class TextDraw : public eTextFixture
{
};

} // namespace

TEST(TextGlyphs, ClipEdgesDrawOnlyInsidePixels)
{
    std::unique_ptr<eFontMono> font = BoxFont();
    ePixelBlock block(16, 16);
    // Straddling the clip's left edge: only the columns inside.
    font->DrawGlyphPixels({-1, 0}, 'a', 0xFF00FF00u, block.View(), {4, 4, 12, 12});
    EXPECT_EQ(block.At(3, 4), 0u);
    EXPECT_EQ(block.At(4, 4), 0xFF00FF00u);
    EXPECT_EQ(block.At(5, 7), 0xFF00FF00u);
    EXPECT_EQ(block.At(6, 4), 0u);
    EXPECT_EQ(block.Count(0xFF00FF00u), 2 * 4);
    // Touching the clip only at its right or bottom edge: nothing.
    ePixelBlock edge(16, 16);
    font->DrawGlyphPixels({8, 0}, 'a', 0xFFFFFFFFu, edge.View(), {4, 4, 12, 12});
    font->DrawGlyphPixels({0, 8}, 'a', 0xFFFFFFFFu, edge.View(), {4, 4, 12, 12});
    EXPECT_EQ(edge.Count(0), 16 * 16);
    // A clip reaching past the pixels never writes outside them.
    ePixelBlock small(4, 4);
    font->DrawGlyphPixels({2, 2}, 'a', 0xFFFFFFFFu, small.View(), {0, 0, 100, 100});
    EXPECT_EQ(small.Count(0xFFFFFFFFu), 4);
}

TEST(TextGlyphs, HighQualityBlendRule)
{
    // Over a transparent pixel: the colour's RGB with the coverage as alpha,
    // whatever the colour's own alpha.
    EXPECT_EQ(eFontHQ::BlendPixel(0x00000000u, 0x10FF8040u, 77), 0x4DFF8040u);
    EXPECT_EQ(eFontHQ::BlendPixel(0x00ABCDEFu, 0xFF112233u, 0), 0x00112233u);
    // Full coverage over opaque: the colour; none: the target.
    EXPECT_EQ(eFontHQ::BlendPixel(0xFF102030u, 0x00405060u, 255), 0xFF405060u);
    EXPECT_EQ(eFontHQ::BlendPixel(0x80102030u, 0xFF405060u, 0), 0x80102030u);
    // Half over half-transparent black: channels colour x k, alpha a + target alpha (capped).
    EXPECT_EQ(eFontHQ::BlendPixel(0x80000000u, 0xFFFFFFFFu, 128), 0xFF808080u);
    // k = 100 / 255: each side truncated apart, then added; alpha 100 + 0x80.
    // Red 32 k + 96 (1 - k) = 12 + 58, green 25 + 38, blue 50 + 19.
    EXPECT_EQ(eFontHQ::BlendPixel(0x80604020u, 0xFF204080u, 100), 0xE4463F45u);
    // An 8-bit glyph is drawn up and left by its margin.
    eFontHQ font;
    font.SetHeight(4);
    const std::vector<uint8_t> file = GlyphFile({.file = "", .size = 6, .height = 4, .hq = true, .margin = 2});
    ASSERT_TRUE(font.ParseGlyphs(file.data(), file.size()));
    ePixelBlock block(8, 8);
    font.DrawGlyphPixels({3, 3}, 'a', 0xFF0000FFu, block.View(), {0, 0, 8, 8});
    EXPECT_EQ(block.At(0, 0), 0u);
    EXPECT_EQ(block.At(1, 1), 0xFF0000FFu);
    EXPECT_EQ(block.At(3, 4), 0xFF0000FFu);
    EXPECT_EQ(block.At(4, 1), 0u);
}

// Glyphs of random widths, coverage and margins over pixels transparent row
// by row or partly covered, at random places and clips, against the rule
// applied pixel by pixel.
TEST(TextGlyphs, HighQualityGlyphsMatchThePixelRule)
{
    uint32_t state = 12345;
    auto next = [&state](uint32_t n) {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % n;
    };
    for (int run = 0; run < 40; ++run) {
        const int height = 1 + int(next(20)), margin = int(next(4));
        std::vector<uint8_t> file;
        std::vector<uint32_t> offsets;
        std::vector<uint8_t> data;
        for (int code = 0; code < 256; ++code)
            file.push_back(uint8_t(next(4) == 0 ? 0 : next(24)));
        for (int code = 0; code < 256; ++code) {
            offsets.push_back(uint32_t(data.size()));
            for (int i = 0; i < file[size_t(code)] * height; ++i)
                data.push_back(uint8_t(next(3) == 0 ? 0 : next(256)));
        }
        for (uint32_t offset : offsets)
            Put32(file, offset);
        Put32(file, uint32_t(data.size()));
        file.insert(file.end(), data.begin(), data.end());
        file.push_back(uint8_t(margin));
        eFontHQ font;
        font.SetHeight(height);
        ASSERT_TRUE(font.ParseGlyphs(file.data(), file.size()));

        const int side = 24 + int(next(16));
        ePixelBlock block(side, side);
        for (int y = 0; y < side; ++y) {
            const bool clear = next(2) == 0;
            for (int x = 0; x < side; ++x)
                block.pixels[size_t(y) * side + x] = clear ? next(0x1000000) : next(3) == 0 ? next(0x1000000) : state;
        }
        std::vector<uint32_t> expected = block.pixels;
        for (int k = 0; k < 30; ++k) {
            const uint8_t code = uint8_t(next(256));
            const Point2i at{int(next(unsigned(side + 20))) - 10, int(next(unsigned(side + 20))) - 10};
            const eIntRect clip{int(next(8)) - 4, int(next(8)) - 4, side - int(next(8)) + 4, side - int(next(8)) + 4};
            const uint32_t colour = state;
            font.DrawGlyphPixels(at, code, colour, block.View(), clip);
            const int width = file[code], x0 = clip.left + at.x - margin, y0 = clip.top + at.y - margin;
            for (int y = std::max({y0, clip.top, 0}); y < std::min({y0 + height, clip.bottom, side}); ++y)
                for (int x = std::max({x0, clip.left, 0}); x < std::min({x0 + width, clip.right, side}); ++x) {
                    const uint8_t a = data[offsets[code] + size_t(y - y0) * width + size_t(x - x0)];
                    uint32_t& pixel = expected[size_t(y) * side + x];
                    pixel = pixel >> 24 == 0 ? (colour & 0xFFFFFFu) | uint32_t(a) << 24
                                             : eFontHQ::BlendPixel(pixel, colour, a);
                }
            ASSERT_EQ(block.pixels, expected) << "run " << run << " glyph " << k;
        }
    }
}

TEST(TextLayers, BlendRules)
{
    struct eCase
    {
        uint32_t target, layer, over, add;
    } cases[] = {
        // Half red over opaque black: alpha 127 + 64.25, red 128.
        {0xFF000000u, 0x80FF0000u, 0xBF800000u, 0xFFFF0000u},
        // a = 64 / 255. Over: alpha 95.87 + 16.06, red 23.97 + 4.02, green
        // 47.94 + 8.03, blue 71.91 + 12.05. Add: colour S + D x D alpha (16 +
        // 16.06, 32 + 32.13, 48 + 48.19), alpha 64 + 128 x (1 - a) = 64 + 95.87.
        {0x80204060u, 0x40102030u, 0x6F1B3753u, 0x9F204060u},
        // A transparent layer pixel leaves the target to the over rule; an
        // opaque one replaces it. Add: 171 + 52 x 18 / 255, 205 + 6.07,
        // 239 + 8.47; alpha 0 + 18, or 255 + 0.
        {0x12345678u, 0x00ABCDEFu, 0x12345678u, 0x12AED3F7u},
        {0x12345678u, 0xFFABCDEFu, 0xFFABCDEFu, 0xFFAED3F7u},
        // Add caps every channel at 255.
        {0xFFFFFFFFu, 0xFF808080u, 0xFF808080u, 0xFFFFFFFFu},
    };
    for (const eCase& c : cases) {
        EXPECT_EQ(Text::BlendOver(c.target, c.layer), c.over) << std::hex << c.target << " " << c.layer;
        EXPECT_EQ(Text::BlendAdd(c.target, c.layer), c.add) << std::hex << c.target << " " << c.layer;
    }
}

TEST_F(TextDraw, ShadowAndDisabledColours)
{
    PutFont({.file = "box", .size = 6, .height = 4});
    TextRender::Startup();
    Text::eLayout layout;
    layout.Begin(nullptr);
    eRefPtr<eSprite> target = Target(16, 16);
    layout.Layout("<e(shadow)c(ff0000)>a").Draw(*target, {2, 2, 16, 16});
    // The glyph covers (2..4, 2..5); black shows one pixel right and down where it does not.
    EXPECT_EQ(Pixel(*target, 2, 2), 0xFFFF0000u);
    EXPECT_EQ(Pixel(*target, 4, 5), 0xFFFF0000u);
    EXPECT_EQ(Pixel(*target, 5, 3), 0xFF000000u);
    EXPECT_EQ(Pixel(*target, 3, 6), 0xFF000000u);
    EXPECT_EQ(Pixel(*target, 2, 6), 0u);
    EXPECT_EQ(Pixel(*target, 5, 2), 0u);

    eRefPtr<eSprite> disabled = Target(16, 16);
    layout.Layout("<e(disabled)c(200 100 40)>a").Draw(*disabled, {0, 0, 16, 16});
    EXPECT_EQ(Pixel(*disabled, 0, 0), 0xFF643214u); // (100, 50, 20)
    EXPECT_EQ(Pixel(*disabled, 3, 1), 0xFFFFC850u); // (255, 200, 80)
}

TEST_F(TextDraw, HighlightTextsInARowLeaveNoRemains)
{
    PutFont({.file = "a", .size = 6, .height = 4, .face = std::string(Text::kDefaultFace) + "_shadow", .hq = true});
    PutFont({.file = "b", .size = 6, .height = 4});
    TextRender::Startup();
    Text::eLayout layout;
    layout.Begin(nullptr);
    eRefPtr<eSprite> target = Target(32, 16);
    layout.Layout("<e(highlight)c(ff0000)>ab").Draw(*target, {0, 0, 16, 8});
    // Layer 1 over the target: white glyphs; the red companion is added on top.
    EXPECT_EQ(Pixel(*target, 1, 1), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(*target, 5, 2) >> 24, 255u);
    layout.Layout("<e(highlight)c(ff0000)>a").Draw(*target, {16, 0, 32, 8});
    EXPECT_EQ(Pixel(*target, 17, 1), 0xFFFFFFFFu);
    // Where the first text's second glyph lay in the layers, the second shows nothing.
    EXPECT_EQ(Pixel(*target, 16 + 5, 2), 0u);
    EXPECT_EQ(Pixel(*target, 16 + 6, 3), 0u);
}

TEST_F(TextDraw, AlignedTextShiftsItsGlyphsAndKeepsRunningOffsets)
{
    PutFont({.file = "box", .size = 6, .height = 4});
    TextRender::Startup();
    Text::eLayout layout;
    layout.Begin(nullptr);
    eRefPtr<eSprite> target = Target(32, 16);
    // "ab" is 8 wide, centred in 20: 6 to the right; b moves 2 more.
    layout.Layout("<x.>a<x(+2)>b").Draw(*target, {0, 0, 20, 8});
    EXPECT_EQ(Pixel(*target, 5, 0), 0u);
    EXPECT_EQ(Pixel(*target, 6, 0), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(*target, 9, 0), 0u);
    EXPECT_EQ(Pixel(*target, 12, 0), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(*target, 15, 0), 0u);
}

TEST_F(TextDraw, ShadowExTextIsCutToTheLayers)
{
    PutFont({.file = "a", .size = 6, .height = 4, .face = std::string(Text::kDefaultFace) + "_shadow", .hq = true});
    PutFont({.file = "b", .size = 6, .height = 4});
    TextRender::Startup();
    Text::eLayout layout;
    layout.Begin(nullptr);
    eRefPtr<eSprite> target = Target(1100, 8);
    layout.Layout("<e(shadow_ex)>" + std::string(270, 'a')).Draw(*target, {0, 0, 1100, 8});
    // Layer 1 reaches from 5 to 1024: 1019 pixels of the text.
    EXPECT_EQ(Pixel(*target, 1016, 0), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(*target, 1020, 0) >> 24, 0u);
    EXPECT_EQ(Pixel(*target, 1060, 0), 0u);
}

TEST_F(TextDraw, DescriptionsLoadEitherKindAndTheirErrorsAreFatal)
{
    PutFont({.file = "one", .size = 10, .height = 4});
    // The kind is lower-cased; keywords in any order, "height" after the data too.
    Put("/interface/font/two.bin", GlyphFile({.file = "", .size = 8, .height = 5, .hq = true}));
    PutText("/interface/font/two.font",
            "{ Font_HQ { binary_data \"/interface/font/two.bin\" } { height 5 } { size 8 } { name \"B\" } }");
    Text::LoadFonts();
    ASSERT_EQ(Text::Fonts().size(), 2u);
    EXPECT_NE(dynamic_cast<eFontHQ*>(Text::Fonts()[0]), nullptr);
    EXPECT_EQ(Text::Fonts()[0]->GetHeight(), 5);
    EXPECT_EQ(Text::Fonts()[0]->GetFace(), eTag("b"));
    EXPECT_EQ(Text::Fonts()[0]->GetPath(), "/interface/font/two.font");
    EXPECT_NE(dynamic_cast<eFontMono*>(Text::Fonts()[1]), nullptr);
    Text::ReleaseFonts();

    struct eCase
    {
        const char* text;
        const char* error;
    } cases[] = {
        {"{ bitmap { size 8 } }", "Can't create font from \"/interface/font/bad.font\""},
        {"font { size 8 }", "Block start expected!"},
        {"{ { size 8 } }", "Identifier expected!"},
        {"{ font { colour 8 } }", "unexpected token"},
        {"{ font { size 8 }", "Block terminator expected!"},
        // The glyph file is checked against the height only once it is known.
        {"{ font { binary_data \"/interface/font/one.bin\" } { height 5 } }",
         "Can't create font from \"/interface/font/bad.font\""},
        {"{ font_hq { height 4 } { binary_data \"/interface/font/one.bin\" } }",
         "Can't create font from \"/interface/font/bad.font\""},
    };
    for (const eCase& c : cases) {
        PutText("/interface/font/bad.font", c.text);
        EXPECT_FATAL(Text::LoadFonts(), c.error);
        Text::ReleaseFonts();
    }
}

TEST_F(TextDraw, NoFontIsFatal)
{
    EXPECT_FATAL(TextRender::Startup(), "No fonts found in /interface/font");
}

TEST(TextFontFuzzReplay, KeptInputsAreHandled)
{
    const std::filesystem::path folder = std::filesystem::path(TARRINE_FIXTURES_DIR) / "font_fuzz";
    int accepted = 0, refused = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const bool ok = FontFuzz::Run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        const bool expected = entry.path().filename().string().find("valid") != std::string::npos ||
                              entry.path().filename() == "mono_wide_glyph" ||
                              entry.path().filename() == "hq_margin_past_clip";
        EXPECT_EQ(ok, expected) << entry.path().filename();
        ++(ok ? accepted : refused);
    }
    EXPECT_GT(accepted, 0);
    EXPECT_GT(refused, 0);
}
