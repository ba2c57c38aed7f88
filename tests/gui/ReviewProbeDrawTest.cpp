// Review probes for drawing (throwaway).
#include "GuiDrawFixture.h"

#include "gui/eHint.h"
#include "gui/eStaticText.h"
#include "platform/window/eClipboard.h"
#include "render/eSprite.h"

#include <climits>

namespace GuiTest {
namespace {

using GUI::ePaintContext;
using DrawProbe = GuiDrawFixture;

TEST_F(DrawProbe, ExtremeRectangles)
{
    eRefPtr<eSprite> target = Target(32, 32);
    ePaintContext context(*target);
    const eIntRect rects[] = {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {INT_MAX, INT_MAX, INT_MIN, INT_MIN},
                              {-100, -100, -50, -50},            {1000, 1000, 2000, 2000},
                              {5, 5, 4, 4},                      {0, 0, 0, 0}};
    for (const eIntRect& r : rects) {
        context.FillRect(r, 0xFF00FF00u);
        context.DrawRect(r, 0xFF00FF00u);
        context.DrawBevel(r, 0xFF808080u, 0);
        context.DrawBevel(r, 0xFF808080u, ePaintContext::BevelEtched);
        context.DrawBevel(r, 0xFF808080u, ePaintContext::BevelFill | 0xFF);
        context.DrawFrameHalf(r, 0xFF808080u, 0);
        context.DrawFrameHalf(r, 0xFF808080u, 1);
        context.DrawLine(r, 0xFF808080u);
        context.PushClip(r, 0);
        context.FillRect({0, 0, 10, 10}, 0xFFFF0000u);
        context.DrawText("x", "");
        context.Pop();
    }
    context.DrawHLine({10, 10}, INT_MAX, 0xFF0000FFu);
    context.DrawVLine({10, 10}, INT_MIN, 0xFF0000FFu);
    context.DrawHLine({INT_MIN, 10}, INT_MAX, 0xFF0000FFu);
    ePaintContext screen(nullptr, 20, {640, 480});
    for (const eIntRect& r : rects) {
        screen.FillRect(r, 1);
        screen.DrawRect(r, 1);
        screen.DrawBevel(r, 1, ePaintContext::BevelFill | 3);
        screen.PushClip(r, 1);
        screen.Fill(1);
        screen.Pop();
    }
}

class ePainted : public eDialog
{
public:
    void OnCreate() override
    {
        eDialog::OnCreate();
        SetBuffered(true);
    }
    void OnPaint(GUI::ePaintContext& context) override
    {
        ++paints;
        context.FillRect({0, 0, Width(), Height()}, 0xFF0000FFu);
    }
    int paints = 0;
};

TEST_F(DrawProbe, BufferSizes)
{
    struct C
    {
        int w, h;
        bool has;
        bool shared;
        int bw, bh;
    } cases[] = {{0, 10, false, false, 0, 0},     {10, 0, false, false, 0, 0},   {1, 1, true, true, 1, 1},
                 {127, 1, true, true, 127, 1},    {128, 1, true, false, 128, 1}, {1, 128, true, false, 1, 128},
                 {2048, 16, true, false, 2048, 16}, {2049, 16, true, false, 2048, 16},
                 {2049, 2049, true, false, 2048, 2048}};
    for (const C& c : cases) {
        auto* d = Make<ePainted>(desktop, 0, 0, c.w, c.h);
        DrawFrame();
        EXPECT_EQ(d->Buffer() != nullptr, c.has) << c.w << "x" << c.h;
        if (d->Buffer()) {
            EXPECT_EQ(d->HasFlag(eDialog::FlagSharedSurface), c.shared) << c.w << "x" << c.h;
            EXPECT_EQ(d->Buffer()->GetSourceRect().Width(), c.bw) << c.w << "x" << c.h;
            EXPECT_EQ(d->Buffer()->GetSourceRect().Height(), c.bh) << c.w << "x" << c.h;
            EXPECT_EQ(BufferPixel(*d, c.bw - 1, c.bh - 1), 0xFF0000FFu);
        }
        const int paints = d->paints;
        DrawFrame();
        EXPECT_EQ(d->paints, paints) << "clean " << c.w << "x" << c.h;
        eSprite* before = d->Buffer();
        d->SetSize(c.w, c.h);
        EXPECT_EQ(d->Buffer(), before);
        d->SetPosition(3, 3);
        DrawFrame();
        EXPECT_EQ(d->paints, paints) << "a move keeps a buffered dialog clean " << c.w << "x" << c.h;
        d->Destroy();
    }
}

TEST_F(DrawProbe, HintWhenTheDialogGoesMidFade)
{
    SetRegistry("interfaceskin/default_skin/hint/offset", "4");
    RegistryRead();
    GUI::eHint* hint = GUI::GetHint();
    eProbe* p = NewProbe(desktop, 100, 100, 60, 20, "p");
    p->SetHint("Hello");
    MoveTo(110, 110);
    RunUntil(g_now + 520);
    ASSERT_TRUE(hint->IsVisible());
    g_now += 100 * TicksPerMs();
    DrawFrame();
    p->Destroy();
    EXPECT_FALSE(hint->IsVisible());
    EXPECT_EQ(GUI::GetHintOwner(), nullptr);
    DrawFrame();
    RunUntil(g_now + 5000);
    // deferred destruction mid fade
    eProbe* q = NewProbe(desktop, 100, 100, 60, 20, "q");
    q->SetHint("World");
    MoveTo(111, 111);
    MoveTo(112, 112);
    RunUntil(g_now + 520);
    ASSERT_TRUE(hint->IsVisible());
    {
        GUI::eDispatchScope running(q);
        q->Destroy();
    }
    EXPECT_FALSE(hint->IsVisible());
    DrawFrame();
    Tick();
    DrawFrame();
    // the hint owner hidden mid fade
    eProbe* r = NewProbe(desktop, 100, 100, 60, 20, "r");
    r->SetHint("Again");
    MoveTo(113, 113);
    MoveTo(114, 114);
    RunUntil(g_now + 520);
    ASSERT_TRUE(hint->IsVisible());
    r->SetVisible(false);
    Tick();
    EXPECT_FALSE(hint->IsVisible()) << "owner hidden";
}

TEST_F(DrawProbe, ClipboardTexts)
{
    Platform::ResetClipboard();
    std::string longText(100000, 'x');
    GUI::CopyToClipboard(longText);
    EXPECT_EQ(GUI::PasteFromClipboard(), longText);
    GUI::CopyToClipboard("caf\xE9 \x80");
    EXPECT_EQ(GUI::PasteFromClipboard(), "caf\xE9 \x80");
    GUI::CopyToClipboard(std::string("a\0b", 3));
    EXPECT_EQ(GUI::PasteFromClipboard(), "a");
    Platform::ResetClipboard();
}

} // namespace
} // namespace GuiTest
#include "../render/ImageTestSupport.h"
#include "gui/eGUICursor.h"
#include "platform/window/eHardwareCursor.h"
#include "render/eBitmap.h"
#include "render/eMaterial.h"
namespace GuiTest {
namespace {
TEST_F(DrawProbe, CursorsOfOddSizes)
{
    Bitmap::RegisterBitmapResources();
    Render::RegisterMaterialKinds();
    Platform::ResetRecordedCursor();
    struct C { int w, h, ax, ay; } cases[] = {{1, 1, 0, 0}, {33, 17, 32, 16}, {5, 300, 2, 299}, {8, 8, 40, -3}, {256, 256, 128, 128}};
    int i = 0;
    for (const C& c : cases) {
        const std::string base = "/interface/cursor/odd" + std::to_string(i++);
        Put(base + ".tga", ImageTest::SolidTga(c.w, c.h, 0xFF123456u));
        PutText(base + ".ebm", "{bitmap {Axis " + std::to_string(c.ax) + " " + std::to_string(c.ay) + "} {Cursor 1} {Frame \"" + base.substr(base.rfind('/') + 1) + ".tga\"}}");
        eRefPtr<eSprite> s = eRefPtr<eSprite>::Adopt(GUI::LoadSprite(base));
        GUI::SetCursor(s.Get());
        GUI::ApplyCursor(false);
        const Platform::eRecordedCursor& r = Platform::RecordedCursor();
        EXPECT_EQ(r.width, c.w) << c.w << "x" << c.h;
        EXPECT_EQ(r.height, c.h) << c.w << "x" << c.h;
        EXPECT_EQ(r.hotX, c.ax);
        EXPECT_EQ(r.hotY, c.ay);
        EXPECT_EQ(r.pixels.size(), size_t(c.w * c.h));
        if (!r.pixels.empty())
            EXPECT_EQ(r.pixels.back(), 0xFF123456u);
        GUI::SetCursor(nullptr);
        GUI::ApplyCursor(false);
    }
    GUI::ReleaseCursors();
    Render::ReleaseMaterialKinds();
    Bitmap::ReleaseBitmapResources();
}
} // namespace
} // namespace GuiTest
namespace GuiTest {
namespace {
class eHook : public eDialog
{
public:
    std::function<void()> onPaint;
    bool buffered = false;
    void OnCreate() override
    {
        eDialog::OnCreate();
        if (buffered)
            SetBuffered(true);
    }
    void OnPaint(GUI::ePaintContext& context) override
    {
        context.FillRect({0, 0, Width(), Height()}, 0xFF00FF00u);
        if (onPaint)
            onPaint();
        context.FillRect({0, 0, Width(), Height()}, 0xFF00FF00u);
    }
};

TEST_F(DrawProbe, AChildResizingItsBufferedParentWhilePainting)
{
    auto* p = new eHook();
    p->buffered = true;
    p->OnCreate();
    p->SetParent(desktop);
    p->SetSize(200, 50);
    auto* c = Make<eHook>(p, 0, 0, 10, 10);
    c->SetInputFlag(eDialog::InputBufferPass, true);
    auto* c2 = Make<eHook>(p, 20, 0, 10, 10);
    c2->SetInputFlag(eDialog::InputBufferPass, true);
    c->onPaint = [&] { p->SetSize(190, 40); };
    DrawFrame();
    c->onPaint = nullptr;
    DrawFrame();
    ASSERT_NE(p->Buffer(), nullptr);
    EXPECT_EQ(p->Buffer()->GetSourceRect().Width(), 190);
    EXPECT_EQ(BufferPixel(*p, 5, 5), 0xFF00FF00u);
    EXPECT_EQ(BufferPixel(*p, 25, 5), 0xFF00FF00u);
}
} // namespace
} // namespace GuiTest
