// The GUI in the engine's frame on the real headless device: the start-up
// table's render task draws the desktop onto the dialog layer. A buffered
// static text reads back as its glyphs, a framed dialog as its face and
// frame colours, the shadow frame as a darker band at its lower right, and
// 755 ms after the pointer came to rest on a hinted dialog the hint stands
// above the pointer, opaque. The shipped cursor is the window's, and Print
// Screen writes "screenshots/yymmdd-hhmm-nn.jpg" in the user folder.
#include "GuiFrameFixture.h"

#include "game_ui/frontend/eFrameView.h"
#include "gui/eDialogFactory.h"
#include "gui/eFocus.h"
#include "gui/eHint.h"
#include "gui/ePaintContext.h"
#include "gui/eStaticText.h"
#include "io/eResourceName.h"
#include "platform/input/eInputDevice.h"
#include "platform/window/eHardwareCursor.h"
#include "render/sprites/eSprite.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

using namespace GuiFrameTest;

// A backdrop of one colour: a solid sprite stretched over the dialog.
class eBackdrop : public eDialog
{
public:
    void OnPaint(GUI::ePaintContext& context) override
    {
        if (!sprite)
            sprite = eRefPtr<eSprite>::Adopt(CreateSolidSprite());
        sprite->RebuildVertices();
        sprite->SetBlockParam(8, float(Width()));
        sprite->SetBlockParam(9, float(Height()));
        sprite->SetColor(colour);
        context.DrawPictureAt(*sprite, {0, 0});
    }
    eRefPtr<eSprite> sprite;
    uint32_t colour = 0;
};

TEST_F(GuiFrame, TheDesktopsDialogsTheHintAndTheCursorReachTheScreen)
{
    ASSERT_NE(desktop, nullptr);
    ASSERT_EQ(GUI::GetScreenSize(), (Point2i{1024, 768}));

    auto* label = new eStaticText();
    label->OnCreate();
    label->SetParent(desktop);
    label->SetText("Fire at will");
    label->SetSize(-1, -1);
    label->SetPosition(20, 20);

    eDialog* panel = GUI::NewDialog(desktop, {80, 40}, {200, 20});
    panel->SetFillBackground(true);
    panel->SetFlagBits(eDialog::FlagFrame, true);

    // The shadow over a light backdrop.
    auto* backdrop = new eBackdrop();
    backdrop->OnCreate();
    backdrop->SetParent(desktop);
    backdrop->SetSize(100, 60);
    backdrop->SetPosition(390, 10);
    backdrop->colour = 0xFFC0C0C0u;
    eFrameView* shadow = NewFrameView(desktop, GUI::eFrameViewBase::KindShadow, {60, 30}, "");
    ASSERT_NE(shadow, nullptr);
    shadow->SetPosition(400, 20);

    eDialog* hinted = GUI::NewDialog(desktop, {100, 40}, {500, 300});
    hinted->SetHint("Take cover");
    Platform::Input::InjectCursorPosition(520, 330);
    Input::PollDevices();
    ASSERT_EQ(GUI::GetHoverDialog(), hinted);

    const std::vector<uint32_t> first = Frame();
    const uint32_t background = At(first, 700, 600);
    // The label's glyphs in the default skin's text colour (e8e0c8) over the cleared frame.
    int inked = 0;
    for (int y = 20; y < 20 + label->Height(); ++y)
        for (int x = 20; x < 20 + label->Width(); ++x)
            inked += Near(At(first, x, y), 0xe8e0c8, 24);
    EXPECT_GT(inked, 20) << "glyph pixels of \"Fire at will\"";
    EXPECT_TRUE(Near(At(first, 20 + label->Width() + 4, 25), background, 2)) << "nothing right of the label";

    // The panel: the face colour inside (1c232b at alpha f0, blended over
    // what lies under it), the frame colour on its outline.
    uint32_t face = 0;
    for (int shift = 0; shift < 24; shift += 8)
        face |= ((0x1c232bu >> shift & 0xFF) * 0xF0 + (background >> shift & 0xFF) * 0x0F) / 0xFF << shift;
    EXPECT_TRUE(Near(At(first, 240, 40), face, 2)) << std::hex << At(first, 240, 40) << " for " << face;
    int framed = 0;
    for (int x = 205; x < 275; ++x)
        framed += Near(At(first, x, 20), 0x8a9aa8, 8) || Near(At(first, x, 21), 0x8a9aa8, 8);
    EXPECT_GT(framed, 60) << "the top edge in the frame colour";

    // The shadow frame: clear on its lit sides, darker right of and below its inner dialog.
    const eIntRect borders = shadow->Borders();
    EXPECT_EQ(borders, (eIntRect{3, 3, 3, 3}));
    const int right = 400 + borders.left + 60;
    const uint32_t light = 0xC0C0C0;
    EXPECT_TRUE(Near(At(first, 395, 35), light, 2)) << "the backdrop";
    EXPECT_LT(Brightness(At(first, right, 35)), Brightness(light) - 60) << "the shadow's right band";
    EXPECT_LT(Brightness(At(first, right, 35)), Brightness(At(first, right + 2, 35))) << "fading outward";
    EXPECT_LT(Brightness(At(first, 430, 20 + borders.top + 30)), Brightness(light) - 60) << "its bottom band";
    EXPECT_TRUE(Near(At(first, 401, 35), light, 2)) << "its left side is clear";
    EXPECT_TRUE(Near(At(first, 430, 21), light, 2)) << "and its top";
    EXPECT_FALSE(GUI::GetHint()->IsVisible());
    // The frame follows its inner dialog.
    shadow->Inner()->SetSize(80, 40);
    EXPECT_EQ(shadow->Size(), (Point2i{86, 46}));
    shadow->Inner()->SetSize(60, 30);

    // The pointer rests: after 500 ms the hint fades in, opaque 255 ms later
    // (the clock task's 10 ms steps may show it up to one step late).
    RunFor(765);
    GUI::eHint* hint = GUI::GetHint();
    ASSERT_TRUE(hint->IsVisible());
    EXPECT_EQ(hint->Position(), (Point2i{520, 330 - 5 - hint->Height()}));
    const std::vector<uint32_t> later = Frame();
    ASSERT_NE(hint->FrameView(), nullptr) << "the front end's shadow frame";
    EXPECT_EQ(hint->FrameView()->Alpha(), 255);
    EXPECT_EQ(hint->FrameView()->Inner()->Size(), (Point2i{hint->Width() - 4, hint->Height() - 4}));
    // The face colour f6eec8 inside the hint, clear of the text; the outline 4a4030.
    const Point2i inside{hint->X() + 2, hint->Y() + hint->Height() / 2};
    EXPECT_TRUE(Near(At(later, inside.x, inside.y), 0xf6eec8, 6)) << std::hex << At(later, inside.x, inside.y);
    int text = 0;
    for (int y = hint->Y(); y < hint->Y() + hint->Height(); ++y)
        for (int x = hint->X(); x < hint->X() + hint->Width(); ++x)
            text += Brightness(At(later, x, y)) < 200;
    EXPECT_GT(text, 10) << "the dark hint text";

    // The shipped default cursor over the window, hot spot at the arrow's tip.
    const Platform::eRecordedCursor& cursor = Platform::RecordedCursor();
    EXPECT_TRUE(cursor.shown);
    EXPECT_EQ(cursor.width, 32);
    EXPECT_EQ(cursor.height, 32);
    EXPECT_EQ(cursor.hotX, 1);
    EXPECT_EQ(cursor.hotY, 1);
    EXPECT_EQ(cursor.pixels[size_t(1) * 32 + 1] >> 24, 0xFFu) << "the tip is drawn";

    // Print Screen: the next free name of this minute.
    namespace fs = std::filesystem;
    const std::string folder = IO::GetUserFolder() + "screenshots/";
    size_t jpgs = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        jpgs += entry.path().extension() == ".jpg";
    Platform::Input::InjectKey(183, true, 1000);
    Platform::Input::InjectKey(183, false, 1010);
    Input::PollDevices();
    std::vector<fs::path> shots;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".jpg")
            shots.push_back(entry.path());
    ASSERT_EQ(shots.size(), jpgs + 1);
    std::sort(shots.begin(), shots.end());
    const std::string name = shots.back().filename().string();
    EXPECT_EQ(name.size(), std::string("yymmdd-hhmm-nn.jpg").size()) << name;
    EXPECT_EQ(name[6], '-');
    std::ifstream jpeg(shots.back(), std::ios::binary);
    EXPECT_EQ(jpeg.get(), 0xFF);
    EXPECT_EQ(jpeg.get(), 0xD8);
}

} // namespace

namespace {

TEST_F(GuiFrame, AScreenshotThatCannotBeWrittenIsReportedAndTheGameGoesOn)
{
    namespace fs = std::filesystem;
    // The folder the pictures go to is taken by a file.
    const std::string folder = IO::GetUserFolder() + "screenshots";
    fs::remove_all(folder);
    fs::create_directories(IO::GetUserFolder());
    std::ofstream(folder) << "not a folder";
    Core::RenderFrame();
    EXPECT_FALSE(GUI::SaveScreenshot("blocked.png"));
    Platform::Input::InjectKey(183, true, 1000);
    Platform::Input::InjectKey(183, false, 1010);
    Input::PollDevices();
    EXPECT_TRUE(fs::is_regular_file(folder)) << "nothing written";
    fs::remove(folder);
}

} // namespace
