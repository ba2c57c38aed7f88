// What the text tests share: hand-made fonts written as description and
// glyph files into the test's own folder and loaded as the engine loads
// them, over the recording device (surfaces with pixels), and a compact
// text form of a laid-out command list.
//
// Test fonts: every glyph of a code from 32 up is a solid box as wide as
// half the font's size (so with the default spacing a character advances
// size / 2 + 1 pixels) and as tall as the height; a 1-bit font by default,
// an 8-bit one with full coverage when asked.
#pragma once

#include "TestSupport.h"

#include "core/eConsoleVar.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "io/resource/eResource.h"
#include "platform/gfx/eRecordingDevice.h"
#include "render/images/eImage.h"
#include "render/eRenderDevice.h"
#include "render/sprites/eSprite.h"
#include "render/eSurface.h"
#include "render/text/eTextDraw.h"
#include "render/text/eTextFont.h"
#include "render/text/eTextLayout.h"
#include "render/text/eTextRender.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace TextTest {

struct eFontSpec
{
    std::string file; // below "/interface/font/", without extension
    int size = 8;
    int height = 8;
    int style = 0;
    std::string face = Text::kDefaultFace;
    bool hq = false;
    int margin = 0;
    int width = -1; // of every glyph; -1: size / 2
};

inline void Put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
inline void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    Put16(out, v);
    Put16(out, v >> 16);
}

// The glyph file of a spec: solid boxes.
inline std::vector<uint8_t> GlyphFile(const eFontSpec& spec)
{
    const int w = spec.width < 0 ? spec.size / 2 : spec.width;
    std::vector<uint8_t> out;
    for (int code = 0; code < 256; ++code)
        out.push_back(uint8_t(code >= 32 ? w : 0));
    if (!spec.hq) {
        const int words = (w + 31) / 32;
        for (int code = 0; code < 256; ++code)
            Put16(out, code >= 32 ? uint32_t((code - 32) * words) : 0);
        const int stride = 224 * words;
        Put16(out, uint32_t(stride));
        const uint32_t row = w >= 32 ? 0xFFFFFFFFu : (1u << w) - 1;
        for (int y = 0; y < spec.height; ++y)
            for (int i = 0; i < stride; ++i)
                Put32(out, row);
        return out;
    }
    const uint32_t cells = uint32_t(w * spec.height);
    for (int code = 0; code < 256; ++code)
        Put32(out, code >= 32 ? uint32_t(code - 32) * cells : 0);
    Put32(out, 224 * cells);
    out.insert(out.end(), 224 * cells, 255);
    out.push_back(uint8_t(spec.margin));
    return out;
}

inline std::string Description(const eFontSpec& spec)
{
    return std::string("{ ") + (spec.hq ? "font_hq" : "font") + " { name \"" + spec.face + "\" } { size " +
           std::to_string(spec.size) + " } { height " + std::to_string(spec.height) + " } { style " +
           std::to_string(spec.style) + " } { binary_data \"/interface/font/" + spec.file + ".bin\" } }";
}

// The recording device, an empty repository over the test's folder and
// the font keywords; no font list.
class eTextFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = TestSupport::ScratchFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        IO::Repository::Reset();
        RegisterResourceKinds();
        Text::RegisterFontKeywords();
        Bitmap::RegisterImageCodecs();
        wrapper = std::make_unique<eRenderDevice>(&device, nullptr);
        SetRenderDevice(wrapper.get());
    }
    void TearDown() override
    {
        TextRender::Shutdown();
        TextRender::SetPictureDrawer(nullptr);
        Text::SetDefaultFontSize(Text::kInitialDefaultSize);
        IO::Repository::Reset();
        Text::ReleaseFontKeywords();
        Bitmap::ReleaseImageCodecs();
        ReleaseResourceKinds();
        SetRenderDevice(nullptr);
        wrapper.reset();
    }

    void Put(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        const std::filesystem::path path = folder / name.substr(1);
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        IO::Repository::RegisterFile(path.string(), IO::RepositoryKey(name));
    }
    void PutText(const std::string& name, const std::string& text)
    {
        Put(name, std::vector<uint8_t>(text.begin(), text.end()));
    }
    void PutFont(const eFontSpec& spec)
    {
        Put("/interface/font/" + spec.file + ".bin", GlyphFile(spec));
        PutText("/interface/font/" + spec.file + ".font", Description(spec));
    }
    // Sizes 8 (the 8-bit "_shadow" companion, regular, bold: in this order the
    // lookup finds each), 10 and 12, loaded with the layers: the text system
    // as it starts.
    void StartWithTestFonts()
    {
        PutFont({.file = "a08a", .size = 8, .height = 8, .face = std::string(Text::kDefaultFace) + "_shadow",
                 .hq = true});
        PutFont({.file = "a08b", .size = 8, .height = 8});
        PutFont({.file = "a08c", .size = 8, .height = 8, .style = 1});
        PutFont({.file = "a10", .size = 10, .height = 10});
        PutFont({.file = "a12", .size = 12, .height = 12});
        TextRender::Startup();
    }

    // A sprite with a cleared 32-bit surface of the text pages' kind.
    eRefPtr<eSprite> Target(int width, int height)
    {
        eRefPtr<eSprite> sprite = eRefPtr<eSprite>::Adopt(new eSprite());
        sprite->CreateSurface({width, height}, 145, 0x130040);
        sprite->GetSurface()->Fill({0, 0, width, height}, 0);
        return sprite;
    }
    static uint32_t Pixel(eSprite& sprite, int x, int y)
    {
        eSurface& surface = *sprite.GetSurface();
        surface.Lock();
        uint32_t value = 0;
        std::memcpy(&value, surface.GetData() + y * surface.GetPitch() + x * 4, 4);
        surface.Unlock();
        return value;
    }

    std::filesystem::path folder;
    Gfx::eRecordingDevice device;
    std::unique_ptr<eRenderDevice> wrapper;
};

// "F8" set font (size, "b" for bold, "s" for a "_shadow" face), "E8" or
// "E-" effect font, "cAARRGGBB" colour, "e1" effect, "gX" glyph (g_ for a
// space), "@x,y" pen position, "+dx,dy" offset, "|" offset reset; then
// " x1"/" y2" for alignments other than 0.
inline std::string Describe(const Text::eCommandList& list)
{
    std::string out;
    auto font = [](intptr_t value) {
        const auto* f = reinterpret_cast<const eFont*>(value);
        if (!f)
            return std::string("-");
        std::string text = std::to_string(f->GetSize());
        if (f->GetStyle() & eFont::StyleBold)
            text += "b";
        if (f->GetFace().Str().find("_shadow") != std::string::npos)
            text += "s";
        return text;
    };
    char buffer[32];
    for (const Text::eCommand& c : list.commands) {
        if (!out.empty())
            out += ' ';
        const Point2i p = Text::UnpackPoint(c.value);
        switch (c.kind) {
        case Text::CmdSetFont: out += "F" + font(c.value); break;
        case Text::CmdSetEffectFont: out += "E" + font(c.value); break;
        case Text::CmdSetColour:
            std::snprintf(buffer, sizeof buffer, "c%08x", uint32_t(c.value));
            out += buffer;
            break;
        case Text::CmdSetEffect: out += "e" + std::to_string(c.value); break;
        case Text::CmdGlyph: out += std::string("g") + (char(c.value) == ' ' ? '_' : char(c.value)); break;
        case Text::CmdPenPosition: out += "@" + std::to_string(p.x) + "," + std::to_string(p.y); break;
        case Text::CmdAddOffset: out += "+" + std::to_string(p.x) + "," + std::to_string(p.y); break;
        case Text::CmdResetOffset: out += "|"; break;
        default: out += "?"; break;
        }
    }
    if (list.horizontalAlign)
        out += " x" + std::to_string(list.horizontalAlign);
    if (list.verticalAlign)
        out += " y" + std::to_string(list.verticalAlign);
    return out;
}

} // namespace TextTest
