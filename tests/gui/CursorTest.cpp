// Mouse cursors: the slots loaded from "/interface/cursor/", a forced slot
// winning over a dialog's own cursor, the device left alone while the game
// is inactive, and a cursor of several frames stepping through them.
#include "../render/ImageTestSupport.h"
#include "GuiDrawFixture.h"

#include "gui/eStuffInfo.h"

#include "gui/eGUICursor.h"
#include "platform/window/eHardwareCursor.h"
#include "render/images/eBitmap.h"
#include "render/eMaterial.h"
#include "render/sprites/eSprite.h"

#include <malloc.h>

namespace GuiTest {
namespace {

// Each picture is filled with one colour of its own, none of them 0, so a single pixel tells which
// cursor is up.
constexpr uint32_t kDefault = 0xFF112233u, kHold = 0xFF445566u, kBusy1 = 0xFFAA0000u, kBusy2 = 0xFF00AA00u,
                   kOwn = 0xFF0000AAu;

// A dialog that shows a cursor of its own while the pointer is over it.
class eOwnCursor : public eDialog
{
public:
    bool ApplyCursor() override
    {
        // Counted so that a test can tell whether the dialog was asked at all, and not just which
        // cursor won.
        ++asked;
        GUI::SetCursor(sprite.Get());
        return true;
    }
    eRefPtr<eSprite> sprite;
    int asked = 0;
};

// The files put in SetUp fill slot 0 with the default cursor, 1 with the busy one and 2 with the
// hold one; slot 3 stays empty.
class Cursors : public GuiDrawFixture
{
protected:
    void SetUp() override
    {
        GuiDrawFixture::SetUp();
        Bitmap::RegisterBitmapResources();
        Render::RegisterMaterialKinds();
        // The record outlives a test, so without this a cursor left by the one before could pass
        // for a result.
        Platform::ResetRecordedCursor();
        PutPicture("/interface/cursor/default.tga", 8, 8, kDefault);
        PutText("/interface/cursor/default.ebm", "{bitmap {Axis 2 3} {Cursor 1} {Frame \"default.tga\"}}");
        // This one has no .ebm beside it: a bare picture serves as a cursor too.
        PutPicture("/interface/cursor/hold.tga", 8, 8, kHold);
        PutPicture("/interface/cursor/busy1.tga", 8, 8, kBusy1);
        PutPicture("/interface/cursor/busy2.tga", 8, 8, kBusy2);
        PutText("/interface/cursor/busy.ebm", "{bitmap {Animation Play Loop} {Axis 4 4} {Cursor 1} "
                                              "{Frame \"busy1.tga\" 100} {Frame \"busy2.tga\" 100}}");
        PutPicture("/interface/own.tga", 8, 8, kOwn);
        // Comes after the kinds are registered and the files are in place, since it reads them. It
        // also shows the default cursor at once, without waiting for a frame.
        GUI::LoadCursors();
    }
    void TearDown() override
    {
        // The cursors go before the material and bitmap kinds that SetUp registered ahead of them.
        GUI::ReleaseCursors();
        GuiDrawFixture::TearDown();
        Render::ReleaseMaterialKinds();
        Bitmap::ReleaseBitmapResources();
        Platform::ResetRecordedCursor();
    }
    void PutPicture(const std::string& name, int width, int height, uint32_t colour)
    {
        Put(name, ImageTest::SolidTga(width, height, colour));
    }
    // The first pixel stands for the whole picture; 0 means that none was recorded.
    static uint32_t Shown()
    {
        const Platform::eRecordedCursor& cursor = Platform::RecordedCursor();
        return cursor.pixels.empty() ? 0 : cursor.pixels[0];
    }
    // Runs the cursor's step of a frame alone, without drawing the dialogs.
    void Frame()
    {
        GUI::ePaintContext context(nullptr, 20, FakeScreen());
        GUI::DrawCursor(context);
    }
};

TEST_F(Cursors, TheDefaultCursorShowsWithItsHotSpot)
{
    // A reference to the live record: the count compared after the two frames is the current one,
    // while pictures below is a copy.
    const Platform::eRecordedCursor& cursor = Platform::RecordedCursor();
    EXPECT_TRUE(cursor.shown);
    EXPECT_EQ(cursor.width, 8);
    EXPECT_EQ(cursor.height, 8);
    EXPECT_EQ(cursor.hotX, 2);
    EXPECT_EQ(cursor.hotY, 3);
    EXPECT_EQ(Shown(), kDefault);
    const int pictures = cursor.pictures;
    Frame();
    Frame();
    EXPECT_EQ(cursor.pictures, pictures) << "the same picture is not made again";
    // Valid slots are 0 to 3, and 4 and -1 lie just outside. SelectCursor, in contrast, clamps
    // such a number.
    EXPECT_FATAL(GUI::SetCursorSlot(4, "/interface/own"), "Invalid _id of cursor");
    EXPECT_FATAL(GUI::SetCursorSlot(-1, "/interface/own"), "Invalid _id of cursor");
}

TEST_F(Cursors, AForcedIdWinsOverADialogsOwnCursorUntilItIsReset)
{
    auto* own = Make<eOwnCursor>(desktop, 100, 100, 50, 50);
    own->sprite = eRefPtr<eSprite>::Adopt(GUI::LoadSprite("/interface/own"));
    // Inside the dialog, which covers 100 to 150 both ways.
    MoveTo(120, 120);
    Frame();
    EXPECT_EQ(Shown(), kOwn);
    GUI::SetCursorId(1);
    EXPECT_EQ(Shown(), kBusy1) << "at once";
    const int asked = own->asked;
    Frame();
    EXPECT_EQ(Shown(), kBusy1);
    EXPECT_EQ(own->asked, asked) << "a forced id asks nobody";
    GUI::ResetCursorId();
    // The dialog's own cursor returns only with the next frame, when the dialog is asked again.
    EXPECT_EQ(Shown(), kDefault) << "the default slot at once";
    Frame();
    EXPECT_EQ(Shown(), kOwn);
    MoveTo(10, 10);
    Frame();
    EXPECT_EQ(Shown(), kDefault) << "away from the dialog";
    GUI::SelectCursor(7);
    EXPECT_EQ(GUI::GetCursor(), GUI::GetCursorSlot(3)) << "clamped to the last slot (empty)";
    GUI::ApplyCursor(false);
    EXPECT_FALSE(Platform::RecordedCursor().shown) << "no cursor: hidden";
}

TEST_F(Cursors, WhileTheGameIsInactiveTheDeviceCursorIsNotTouched)
{
    Device::SetMainWindowActive(false);
    const int pictures = Platform::RecordedCursor().pictures;
    // While the game is active this would show at once. Here the choice is kept, and the first
    // frame after activation brings it to the device.
    GUI::SetCursorId(2);
    Frame();
    EXPECT_EQ(Platform::RecordedCursor().pictures, pictures);
    EXPECT_EQ(Shown(), kDefault);
    Device::SetMainWindowActive(true);
    Frame();
    EXPECT_EQ(Shown(), kHold);
}

TEST_F(Cursors, ACursorOfSeveralFramesAnimatesAsItIsApplied)
{
    GUI::SetCursorId(1);
    EXPECT_EQ(Shown(), kBusy1);
    // Each frame lasts 100 ms, so a round takes 200. 150 falls in the second frame, and 250 is 50
    // into the next round and so in the first.
    g_now += 150 * TicksPerMs();
    Frame();
    EXPECT_EQ(Shown(), kBusy2);
    EXPECT_EQ(Platform::RecordedCursor().hotX, 4);
    g_now += 100 * TicksPerMs();
    Frame();
    EXPECT_EQ(Shown(), kBusy1) << "it loops";
    // 350 ms in all is 150 into the second round, which would show kBusy2.
    g_now += 100 * TicksPerMs(); // the second frame again, but for the rewind
    GUI::ResetCursorAnimations();
    Frame();
    EXPECT_EQ(Shown(), kBusy1) << "rewound to the first frame";
}

TEST_F(Cursors, CursorsOfOddSizesAndHotSpotsReachTheDeviceWhole)
{
    // Hot spots off the picture are the device's to clamp; the record keeps them.
    struct C
    {
        int w, h, ax, ay;
    } cases[] = {{1, 1, 0, 0}, {33, 17, 32, 16}, {5, 300, 2, 299}, {8, 8, 40, -3}, {256, 256, 128, 128}};
    int i = 0;
    for (const C& c : cases) {
        // A new name for each case, so that no picture loaded earlier can be taken for this one.
        const std::string base = "/interface/cursor/odd" + std::to_string(i++);
        Put(base + ".tga", ImageTest::SolidTga(c.w, c.h, 0xFF123456u));
        // The frame is named relative to the .ebm's own folder, so the path is cut off: "odd0.tga"
        // for the first case.
        PutText(base + ".ebm", "{bitmap {Axis " + std::to_string(c.ax) + " " + std::to_string(c.ay) +
                                   "} {Cursor 1} {Frame \"" + base.substr(base.rfind('/') + 1) + ".tga\"}}");
        eRefPtr<eSprite> s = eRefPtr<eSprite>::Adopt(GUI::LoadSprite(base));
        GUI::SetCursor(s.Get());
        GUI::ApplyCursor(false);
        const Platform::eRecordedCursor& r = Platform::RecordedCursor();
        EXPECT_EQ(r.width, c.w) << c.w << "x" << c.h;
        EXPECT_EQ(r.height, c.h) << c.w << "x" << c.h;
        EXPECT_EQ(r.hotX, c.ax);
        EXPECT_EQ(r.hotY, c.ay);
        EXPECT_EQ(r.pixels.size(), size_t(c.w * c.h));
        if (!r.pixels.empty()) {
            EXPECT_EQ(r.pixels.front(), 0xFF123456u);
            // First and last pixel together with the size show that the picture arrived complete.
            EXPECT_EQ(r.pixels.back(), 0xFF123456u);
        }
        // Taken off before s gives up its sprite at the end of the round, so that no cursor is
        // left pointing at it.
        GUI::SetCursor(nullptr);
        GUI::ApplyCursor(false);
    }
}

TEST_F(Cursors, AnItemDragShowsTheHoldCursorOverAnAcceptingTargetElseTheForbiddingOne)
{
    // The drag lives as long as the button is held; letting go at the end of the test ends it.
    Button(0, true);
    auto* drag = new GUI::DragNDrop::eStuffInfo(desktop, Inventory::eLocation());
    drag->button = 256;
    drag->Start();
    drag->accepted = 1;
    Frame();
    EXPECT_EQ(Shown(), kHold) << "accepted, no hover cursor of the target's";
    eRefPtr<eSprite> own = eRefPtr<eSprite>::Adopt(GUI::LoadSprite("/interface/own"));
    drag->SetHoverCursor(own.Get());
    Frame();
    EXPECT_EQ(Shown(), kOwn) << "the target's hover cursor";
    // The hover cursor is still set, but it counts only while the target accepts.
    drag->accepted = 0;
    Frame();
    EXPECT_EQ(Shown(), kDefault) << "refused, and no forbidding action known";
    // Static, because the lambda below captures nothing and can still name it.
    static eSprite* forbidding = nullptr;
    forbidding = own.Get();
    GUI::DragNDrop::StuffServices().forbiddingCursor = [] { return forbidding; };
    Frame();
    EXPECT_EQ(Shown(), kOwn) << "the forbidding action's cursor";
    // The services are shared by all tests. Left in place, the lambda would go on handing out a
    // sprite that is released with own.
    GUI::DragNDrop::StuffServices() = GUI::DragNDrop::eStuffServices();
    Button(0, false);
    EXPECT_EQ(GUI::DragNDrop::GetActive(), nullptr);
}

// A picture that cannot be read is a fatal error that takes its half-made
// sprite with it: a thousand failures hold no more memory than one.
TEST_F(Cursors, APictureThatCannotBeReadLeavesNoSpriteBehind)
{
    // The braces are left open and the picture it names does not exist.
    PutText("/interface/cursor/broken.ebm", "{bitmap {Frame \"nothing.tga\"");
    for (const char* path : {"/interface/cursor/missing", "/interface/cursor/broken"}) {
        // One failure before measuring, so that memory allocated once and kept is not counted.
        EXPECT_FATAL(GUI::LoadSprite(path), "");
        const auto held = [] { return int64_t(mallinfo2().uordblks); };
        const int64_t before = held();
        for (int i = 0; i < 1000; ++i)
            try {
                GUI::LoadSprite(path);
            } catch (const TestSupport::FatalError&) {
            }
        // A quarter of a sprite per failure is allowed for noise. A thousand sprites left behind
        // would come to four times the limit.
        EXPECT_LT(held() - before, 1000 * int64_t(sizeof(eSprite)) / 4) << path;
    }
}

} // namespace
} // namespace GuiTest
