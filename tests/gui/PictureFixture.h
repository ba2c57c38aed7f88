// The GUI with pictures: the drawing fixture, bitmaps and materials, and
// Targa pictures (single or strips of frames under a bitmap header) written
// into the test's own folder.
#pragma once

#include "../render/ImageTestSupport.h"
#include "GuiDrawFixture.h"

#include "gui/eFXViewer.h"
#include "render/images/eBitmap.h"
#include "render/eMaterial.h"
#include "render/sprites/eSprite.h"

#include <functional>
#include <string>

namespace GuiTest {

using PixelFunction = std::function<uint32_t(int x, int y)>;

// A 32-bit top-down Targa, each pixel's ARGB from the function.
inline std::vector<uint8_t> PatternTga(int width, int height, const PixelFunction& colour)
{
    ImageTest::eTarga t;
    t.width = width;
    t.height = height;
    t.descriptor = 0x20;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t c = colour(x, y);
            t.pixels.insert(t.pixels.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), uint8_t(c >> 24)});
        }
    return t.Bytes();
}

class PictureFixture : public GuiDrawFixture
{
protected:
    void SetUp() override
    {
        GuiDrawFixture::SetUp();
        Bitmap::RegisterBitmapResources();
        Render::RegisterMaterialKinds();
    }
    void TearDown() override
    {
        GuiDrawFixture::TearDown();
        GUI::ReleaseHitMasks();
        Render::ReleaseMaterialKinds();
        Bitmap::ReleaseBitmapResources();
    }

    // "/name.tga".
    void PutPicture(const std::string& name, int width, int height, const PixelFunction& colour)
    {
        Put(name + ".tga", PatternTga(width, height, colour));
    }
    void PutSolid(const std::string& name, int width, int height, uint32_t colour)
    {
        PutPicture(name, width, height, [colour](int, int) { return colour; });
    }
    // "/name.ebm" over "/name_<n>.tga", frame n of one colour each.
    void PutStrip(const std::string& name, int width, int height, const std::vector<uint32_t>& colours)
    {
        const std::string file = name.substr(name.rfind('/') + 1);
        std::string header = "{bitmap";
        for (size_t i = 0; i < colours.size(); ++i) {
            PutSolid(name + "_" + std::to_string(i), width, height, colours[i]);
            header += " {Frame \"" + file + "_" + std::to_string(i) + ".tga\"}";
        }
        PutText(name + ".ebm", header + "}");
    }
    // The colour of frame n of a strip.
    static uint32_t FrameColour(int n) { return 0xFF000000u | uint32_t(0x10 + n) << 16 | 0x2030; }
    // Vertical scroll bar pictures 16 pixels wide under "/p/scroll/", the default skin's folder.
    void PutScrollBarSkin()
    {
        PutStrip("/p/scroll/v_point", 16, 24, StripColours(5));
        PutStrip("/p/scroll/v_prev", 16, 16, StripColours(5));
        PutStrip("/p/scroll/v_next", 16, 16, StripColours(5));
        PutSolid("/p/scroll/v_background", 16, 16, 0xff102030u);
        SetRegistry("interfaceskin/default_skin/scrollbar/folder", "/p/scroll/");
        SetRegistry("interfaceskin/main_menu_skin/scrollbar/folder", "/p/scroll/");
        RegistryRead();
    }
    // The cursors of the resize grip and the splitter.
    void PutHandleCursors()
    {
        PutSolid("/interface/cursor/resizer", 8, 8, 0xffffffffu);
        PutSolid("/interface/cursor/splitter", 8, 8, 0xffffffffu);
    }
    // The grip's cursor and a 12 x 12 close button for dialog boxes.
    void PutDialogBoxSkin()
    {
        PutHandleCursors();
        PutStrip("/p/close", 12, 12, StripColours(5));
        SetRegistry("interfaceskin/default_skin/dialogbox/title/close_button", "/p/close");
        RegistryRead();
    }
    static std::vector<uint32_t> StripColours(int frames)
    {
        std::vector<uint32_t> colours;
        for (int n = 0; n < frames; ++n)
            colours.push_back(FrameColour(n));
        return colours;
    }
    // The frame a viewer's current picture shows (-1 for none).
    static int ShownFrame(const GUI::eFXViewer& viewer)
    {
        const GUI::eFXViewer::eAnimation* current = viewer.FindAnimation(viewer.CurrentAnimation());
        return current ? current->frame : -1;
    }
};

} // namespace GuiTest
