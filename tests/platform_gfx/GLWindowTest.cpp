// The OpenGL device on a display (a virtual X server of the test's own): the
// back buffer drawn straight into the window and the one drawn apart and
// copied to it at present give the same picture, read back from the device
// and as the X server shows it. The scene asks for everything that depends
// on which way the rows run: rectangles cleared and filled, a viewport and a
// scissor off the corner, depth, culled and kept windings, blending, copies
// out of the back buffer and into it, and pixels written through a lock.
#include "HeadlessGLTest.h"
#include "VirtualDisplay.h"
#include "platform/gfx/eGfxDevice.h"
#include "platform/gfx/eRecordingDevice.h"
#include "platform/system/eDesktop.h"
#include "platform/window/eWindow.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

using namespace Gfx;

namespace {

// The screen, the window and the back buffer: one size, not square.
constexpr int kWidth = 320, kHeight = 240;

class GLWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (m_display.Start(kWidth, kHeight).empty())
            GTEST_SKIP() << "no Xvfb to give the device a window";
        setenv("DISPLAY", m_display.Name().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        Platform::SetHeadless(false);
        ASSERT_TRUE(Platform::InitWindowSystem());
        ASSERT_NE(Platform::CreateMainWindow("GLWindow"), 0u);
        Platform::ActivateMainWindow();
        Platform::eWindowEvent event;
        while (Platform::PollWindowEvent(event)) {
        }
        system = CreateSystem();
        ASSERT_NE(system, nullptr) << LastSystemError();
        parameters = DefaultPresentParameters(kWidth, kHeight);
        // The depth the game asks for.
        parameters.AutoDepthStencilFormat = FMT_D24X8;
        ASSERT_EQ(system->CreateDevice(0, DEVTYPE_HAL, Platform::MainWindowNativeHandle(), 0, &parameters, &device),
                  RESULT_OK)
            << LastSystemError();
        m_x = XOpenDisplay(m_display.Name().c_str());
        ASSERT_NE(m_x, nullptr);
    }
    void TearDown() override
    {
        if (m_x)
            XCloseDisplay(m_x);
        if (device)
            device->Release();
        if (system)
            system->Release();
        SetWindowFramebufferAllowed(true);
        Platform::DestroyMainWindow();
        Platform::ShutdownWindowSystem();
        Platform::ResetHeadless();
    }

    void Quad(float left, float top, float right, float bottom, float z, uint32_t color)
    {
        const eScreenVertex quad[4] = {{left, top, z, 1, color}, {right, top, z, 1, color},
                                       {left, bottom, z, 1, color}, {right, bottom, z, 1, color}};
        device->SetFVF(FVF_XYZRHW | FVF_DIFFUSE);
        device->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, quad, sizeof(eScreenVertex));
    }

    void Scene()
    {
        device->SetRenderState(RS_LIGHTING, 0);
        device->SetTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
        device->SetTextureStageState(0, TSS_COLORARG1, TA_DIFFUSE);
        device->SetTextureStageState(0, TSS_ALPHAOP, TOP_SELECTARG1);
        device->SetTextureStageState(0, TSS_ALPHAARG1, TA_DIFFUSE);
        device->SetTexture(0, nullptr);
        ASSERT_EQ(device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF203040u, 1.0f, 0), RESULT_OK);
        const eRect cleared[2] = {{10, 10, 70, 40}, {250, 180, 310, 230}};
        ASSERT_EQ(device->Clear(2, cleared, CLEAR_TARGET, 0xFFC02010u, 1.0f, 0), RESULT_OK);

        // Depth: the far quad first, the near one, then one between them.
        device->SetRenderState(RS_ZENABLE, ZB_TRUE);
        device->SetRenderState(RS_ZFUNC, CMP_LESSEQUAL);
        device->SetRenderState(RS_CULLMODE, CULL_NONE);
        Quad(20, 50, 140, 120, 0.7f, 0xFF00C000u);
        Quad(60, 70, 180, 150, 0.3f, 0xFF0000E0u);
        Quad(40, 60, 200, 90, 0.5f, 0xFFE00000u);

        // A viewport off the corner; of two windings one is culled.
        const eViewport viewport{150, 20, 120, 100, 0.0f, 1.0f};
        device->SetViewport(&viewport);
        device->SetRenderState(RS_CULLMODE, CULL_CCW);
        const eScreenVertex kept[3] = {{150, 20, 0.5f, 1, 0xFFFFFF00u}, {270, 20, 0.5f, 1, 0xFFFFFF00u},
                                       {150, 120, 0.5f, 1, 0xFFFFFF00u}};
        const eScreenVertex culled[3] = {{270, 120, 0.5f, 1, 0xFF00FFFFu}, {270, 20, 0.5f, 1, 0xFF00FFFFu},
                                         {150, 120, 0.5f, 1, 0xFF00FFFFu}};
        device->SetFVF(FVF_XYZRHW | FVF_DIFFUSE);
        device->DrawPrimitiveUP(PT_TRIANGLELIST, 1, kept, sizeof(eScreenVertex));
        device->DrawPrimitiveUP(PT_TRIANGLELIST, 1, culled, sizeof(eScreenVertex));
        device->SetRenderState(RS_CULLMODE, CULL_NONE);
        const eViewport whole{0, 0, uint32_t(kWidth), uint32_t(kHeight), 0.0f, 1.0f};
        device->SetViewport(&whole);

        // Edges through pixel centres: the fill rule's ties, on every side and a diagonal.
        Quad(100.5f, 160.5f, 140.5f, 200.5f, 0.5f, 0xFF8040C0u);
        const eScreenVertex slanted[3] = {{230.5f, 60.5f, 0.5f, 1, 0xFF40C080u}, {290.5f, 60.5f, 0.5f, 1, 0xFF40C080u},
                                          {230.5f, 100.5f, 0.5f, 1, 0xFF40C080u}};
        device->SetFVF(FVF_XYZRHW | FVF_DIFFUSE);
        device->DrawPrimitiveUP(PT_TRIANGLELIST, 1, slanted, sizeof(eScreenVertex));

        // Half-transparent through a scissor.
        device->SetRenderState(RS_ZENABLE, ZB_FALSE);
        device->SetRenderState(RS_ALPHABLENDENABLE, 1);
        device->SetRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
        device->SetRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
        const eRect scissor{30, 130, 150, 210};
        device->SetScissorRect(&scissor);
        device->SetRenderState(RS_SCISSORTESTENABLE, 1);
        Quad(0, 100, 320, 240, 0.5f, 0x80FFFFFFu);
        device->SetRenderState(RS_SCISSORTESTENABLE, 0);
        device->SetRenderState(RS_ALPHABLENDENABLE, 0);

        eSurface* back = nullptr;
        ASSERT_EQ(device->GetBackBuffer(0, 0, BACKBUFFER_TYPE_MONO, &back), RESULT_OK);
        const eRect filled{200, 10, 240, 30};
        ASSERT_EQ(device->ColorFill(back, &filled, 0xFF80FF80u), RESULT_OK);

        // Pixels written through a lock: a ramp across a strip.
        const eRect strip{0, 220, 100, 236};
        eLockedRect locked{};
        ASSERT_EQ(back->LockRect(&locked, &strip, 0), RESULT_OK);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 100; ++x) {
                const uint32_t value = 0xFF000000u | uint32_t(x * 2) << 16 | uint32_t(y * 16) << 8;
                std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, &value, 4);
            }
        ASSERT_EQ(back->UnlockRect(), RESULT_OK);

        // The top-left corner copied out into a texture and drawn back elsewhere,
        // and copied back directly, scaled.
        eTexture* texture = nullptr;
        ASSERT_EQ(device->CreateTexture(128, 96, 1, USAGE_RENDERTARGET, FMT_X8R8G8B8, POOL_DEFAULT, &texture, nullptr),
                  RESULT_OK);
        eSurface* level = nullptr;
        texture->GetSurfaceLevel(0, &level);
        const eRect corner{0, 0, 128, 96};
        ASSERT_EQ(device->StretchRect(back, &corner, level, nullptr, TEXF_POINT), RESULT_OK);
        const eRect small{260, 120, 320, 168};
        ASSERT_EQ(device->StretchRect(level, nullptr, back, &small, TEXF_POINT), RESULT_OK);
        struct eTextured
        {
            float x, y, z, rhw, u, v;
        };
        const eTextured quad[4] = {{170, 130, 0.5f, 1, 0, 0}, {298, 130, 0.5f, 1, 1, 0}, {170, 226, 0.5f, 1, 0, 1},
                                   {298, 226, 0.5f, 1, 1, 1}};
        device->SetTexture(0, texture);
        device->SetTextureStageState(0, TSS_COLORARG1, TA_TEXTURE);
        device->SetFVF(FVF_XYZRHW | FVF_TEX1);
        device->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, quad, sizeof(eTextured));
        device->SetTexture(0, nullptr);
        level->Release();
        texture->Release();
        back->Release();
    }

    // The back buffer as the device reads it: 0xRRGGBB per pixel, rows from the top.
    std::vector<uint32_t> Read()
    {
        std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
        eSurface* back = nullptr;
        device->GetBackBuffer(0, 0, BACKBUFFER_TYPE_MONO, &back);
        eLockedRect locked{};
        EXPECT_EQ(back->LockRect(&locked, nullptr, LOCK_READONLY), RESULT_OK);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                uint32_t value = 0;
                std::memcpy(&value, static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, 4);
                pixels[size_t(y) * kWidth + size_t(x)] = value & 0xFFFFFFu;
            }
        back->UnlockRect();
        back->Release();
        return pixels;
    }

    // What the X server shows of the screen, once it shows the picture.
    std::vector<uint32_t> Shown(const std::vector<uint32_t>& expected)
    {
        std::vector<uint32_t> pixels(expected.size());
        // The server takes the window's pixels over another connection: wait for them.
        for (int tries = 0; tries < 100; ++tries) {
            XImage* image = XGetImage(m_x, DefaultRootWindow(m_x), 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
            if (!image)
                break;
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x)
                    pixels[size_t(y) * kWidth + size_t(x)] = uint32_t(XGetPixel(image, x, y)) & 0xFFFFFFu;
            XDestroyImage(image);
            if (pixels == expected)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return pixels;
    }

    // The frame through the path the device now has: what it reads and what the screen shows.
    void Frame(std::vector<uint32_t>& read, std::vector<uint32_t>& shown)
    {
        ASSERT_EQ(device->BeginScene(), RESULT_OK);
        Scene();
        ASSERT_EQ(device->EndScene(), RESULT_OK);
        read = Read();
        ASSERT_EQ(device->Present(nullptr, nullptr, nullptr), RESULT_OK);
        shown = Shown(read);
    }

    static size_t Differences(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
    {
        size_t count = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            count += a[i] != b[i];
        return count + (a.size() > b.size() ? a.size() - b.size() : b.size() - a.size());
    }

    TestSupport::VirtualDisplay m_display;
    Display* m_x = nullptr;
    eSystem* system = nullptr;
    eDevice* device = nullptr;
    ePresentParameters parameters{};
};

uint32_t At(const std::vector<uint32_t>& pixels, int x, int y)
{
    return pixels[size_t(y) * kWidth + size_t(x)];
}

} // namespace

TEST_F(GLWindow, TheWindowsOwnFramebufferAndACopyShowTheSamePicture)
{
    ASSERT_TRUE(DrawsIntoWindow(device)) << "the window can hold this back buffer";
    std::vector<uint32_t> direct, directShown;
    Frame(direct, directShown);
    EXPECT_EQ(Differences(directShown, direct), 0u) << "the screen shows what the device reads";

    SetWindowFramebufferAllowed(false);
    ASSERT_EQ(device->Reset(&parameters), RESULT_OK);
    ASSERT_FALSE(DrawsIntoWindow(device));
    std::vector<uint32_t> copied, copiedShown;
    Frame(copied, copiedShown);
    EXPECT_EQ(Differences(copiedShown, copied), 0u);
    EXPECT_EQ(Differences(direct, copied), 0u) << "both paths draw the same pixels";

    // The picture stands the right way: a cleared rectangle near the top-left
    // corner, the near quad over the far one, the kept triangle's corner and
    // not the culled one's, the blend inside the scissor alone, the fill, the ramp.
    for (const std::vector<uint32_t>* picture : {&direct, &directShown}) {
        EXPECT_EQ(At(*picture, 12, 12), 0xC02010u);
        EXPECT_EQ(At(*picture, 100, 100), 0x0000E0u);
        EXPECT_EQ(At(*picture, 30, 55), 0x00C000u);
        EXPECT_EQ(At(*picture, 155, 25), 0xFFFF00u);
        EXPECT_EQ(At(*picture, 265, 115), 0x203040u) << "the culled winding leaves the background";
        EXPECT_NE(At(*picture, 40, 140), At(*picture, 40, 125)) << "the scissor's top edge";
        EXPECT_EQ(At(*picture, 210, 20), 0x80FF80u);
        EXPECT_EQ(At(*picture, 50, 225), uint32_t(100) << 16 | uint32_t(5 * 16) << 8);
        EXPECT_EQ(At(*picture, 182, 142), 0xC02010u) << "the corner copied out and drawn back, upright";
        EXPECT_EQ(At(*picture, 268, 128), 0xC02010u) << "the corner copied back scaled, upright";
    }

    // Back again: the next reset gives the window's framebuffer once more.
    SetWindowFramebufferAllowed(true);
    ASSERT_EQ(device->Reset(&parameters), RESULT_OK);
    EXPECT_TRUE(DrawsIntoWindow(device));
}

TEST_F(GLWindow, AReadAfterThePresentGivesTheFrameShownOnEitherPath)
{
    // A screenshot locks the back buffer between frames, after the swap.
    for (const bool direct : {true, false}) {
        SCOPED_TRACE(direct ? "drawn into the window" : "drawn apart and copied");
        SetWindowFramebufferAllowed(direct);
        ASSERT_EQ(device->Reset(&parameters), RESULT_OK);
        ASSERT_EQ(DrawsIntoWindow(device), direct);
        std::vector<uint32_t> read, shown;
        Frame(read, shown);
        EXPECT_EQ(Differences(Read(), read), 0u) << "the frame just presented";
        EXPECT_EQ(Differences(Read(), read), 0u) << "read twice";

        // A write after the present changes the kept frame only where it writes.
        eSurface* back = nullptr;
        ASSERT_EQ(device->GetBackBuffer(0, 0, BACKBUFFER_TYPE_MONO, &back), RESULT_OK);
        const eRect filled{0, 0, 8, 8};
        ASSERT_EQ(device->ColorFill(back, &filled, 0xFF102030u), RESULT_OK);
        back->Release();
        std::vector<uint32_t> written = read;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                written[size_t(y) * kWidth + size_t(x)] = 0x102030u;
        EXPECT_EQ(Differences(Read(), written), 0u);
    }
}

TEST_F(GLWindow, AWindowOfAnotherSizeTakesTheCopyFromTheNextFrameOn)
{
    ASSERT_TRUE(DrawsIntoWindow(device));
    std::vector<uint32_t> whole, shown;
    Frame(whole, shown);

    // The window shrinks under the device (the desktop, or a window manager).
    auto Resize = [](int width, int height) {
        Platform::PlaceMainWindow(width, height);
        for (int tries = 0; tries < 200; ++tries) {
            Platform::eWindowEvent event;
            while (Platform::PollWindowEvent(event)) {
            }
            int w = 0, h = 0;
            Platform::MainWindowClientSize(w, h);
            if (w == width && h == height)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    };
    ASSERT_TRUE(Resize(kWidth / 2, kHeight / 2));
    std::vector<uint32_t> small;
    ASSERT_EQ(device->BeginScene(), RESULT_OK);
    EXPECT_FALSE(DrawsIntoWindow(device)) << "the frame is drawn apart at once";
    Scene();
    ASSERT_EQ(device->EndScene(), RESULT_OK);
    small = Read();
    EXPECT_EQ(Differences(small, whole), 0u) << "the back buffer keeps its size and picture";
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr), RESULT_OK);
    EXPECT_EQ(Differences(Read(), whole), 0u) << "and reads after the present";

    // Back to the back buffer's size: the window's framebuffer again, the same picture.
    ASSERT_TRUE(Resize(kWidth, kHeight));
    ASSERT_EQ(device->BeginScene(), RESULT_OK);
    Scene();
    ASSERT_EQ(device->EndScene(), RESULT_OK);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr), RESULT_OK);
    std::vector<uint32_t> again;
    Frame(again, shown);
    EXPECT_TRUE(DrawsIntoWindow(device));
    EXPECT_EQ(Differences(again, whole), 0u);
    EXPECT_EQ(Differences(shown, whole), 0u);
}

TEST_F(GLWindow, TheEnvironmentCanKeepTheCopy)
{
    ASSERT_TRUE(DrawsIntoWindow(device));
    setenv("TARRINE_GL_PRESENT", "copy", 1);
    ASSERT_EQ(device->Reset(&parameters), RESULT_OK);
    EXPECT_FALSE(DrawsIntoWindow(device));
    std::vector<uint32_t> read, shown;
    Frame(read, shown);
    EXPECT_FALSE(DrawsIntoWindow(device)) << "a present does not take the window back";
    EXPECT_EQ(Differences(shown, read), 0u);
    setenv("TARRINE_GL_PRESENT", "direct", 1);
    ASSERT_EQ(device->Reset(&parameters), RESULT_OK);
    EXPECT_TRUE(DrawsIntoWindow(device)) << "only \"copy\" keeps it";
    unsetenv("TARRINE_GL_PRESENT");
}
