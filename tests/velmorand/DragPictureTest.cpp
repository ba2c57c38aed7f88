// An item dragged in the running game's GUI on the real headless device:
// the drag picture shows the kind's inventory picture centred in the item's
// cells under the pointer, the amount above 1 at the top right and the
// kind's description at the bottom left, in the full alpha of its pulse;
// a change of the amount draws the picture again, and after the drop
// nothing of it stays.
#include "GuiFrameFixture.h"

#include "gui/eDragNDrop.h"
#include "gui/eGUICursor.h"
#include "gui/eStuffInfo.h"
#include "platform/input/eInputDevice.h"
#include "render/eRenderDevice.h"
#include "render/sprites/eSprite.h"
#include "render/eTarget.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/inventory/eStuff.h"

namespace {

using namespace GuiFrameTest;
using GUI::DragNDrop::eStuffInfo;

eSprite* g_picture = nullptr;

class DragPicture : public GuiFrame
{
protected:
    void SetUp() override
    {
        GuiFrame::SetUp();
        GUI::DragNDrop::StuffServices().inventoryCellSize = [] { return Point2i{30, 20}; };
        picture = eRefPtr<eSprite>::Adopt(GUI::LoadSprite("/interface/skin/game/progress/bar"));
        g_picture = picture.Get();
        Stuff::SetInventoryPictureHook([](eStuff*, int type) { return type == 0 ? g_picture : nullptr; });
        kind = eRefPtr<eStuff>::Adopt(new eStuff());
        kind->inventory.width = 4;
        kind->inventory.height = 3;
        kind->description = "Rifle rounds";
        kind->descriptionCached = 1;
        // A free item of 10: the locations naming it own it, the last lets it go.
        item = new Inventory::eItem(eStuffObject(kind.Get(), 10));
        keeper = Inventory::eLocation::AtItem(item);
    }
    void TearDown() override
    {
        GUI::DragNDrop::ResetDragNDrop();
        Stuff::SetInventoryPictureHook(nullptr);
        keeper = Inventory::eLocation();
        g_picture = nullptr;
        picture = nullptr;
        GuiFrame::TearDown();
    }
    void PointAt(int x, int y)
    {
        Platform::Input::InjectCursorPosition(x, y);
        Input::PollDevices();
    }
    // The clock moved to a multiple of 1024 ms since the start: the pulse at its full alpha.
    void FullPulse()
    {
        const int64_t ms = (ClockNow() - ProcessStartTicks()) / TicksPerMs();
        g_now += (1024 - ms % 1024) * TicksPerMs();
        ASSERT_EQ(GUI::DragNDrop::PulseAlpha((ClockNow() - ProcessStartTicks()) / TicksPerMs()), 255);
    }
    // Pixels of the area that differ from the plain frame.
    int Changed(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int x0, int y0, int x1, int y1) const
    {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += !Near(At(a, x, y), At(b, x, y), 8);
        return n;
    }

    eRefPtr<eSprite> picture;
    eRefPtr<eStuff> kind;
    Inventory::eItem* item = nullptr;
    Inventory::eLocation keeper;
};

TEST_F(DragPicture, TheItemsPictureAmountAndNameFollowThePointerAndGoWithTheDrop)
{
    const Point2i pointer{200, 600};
    PointAt(pointer.x, pointer.y);
    const std::vector<uint32_t> plain = Frame();

    Platform::Input::InjectMouseButton(0, true, 50);
    Input::PollDevices();
    auto* drag = new eStuffInfo(desktop, Inventory::eLocation::AtItem(item, -1));
    drag->button = 256;
    drag->Start();
    // 4 x 3 cells of 30 x 20: a 120 x 60 picture centred on the pointer.
    ASSERT_EQ(drag->pictureOffset, (Point2i{-60, -30}));
    FullPulse();
    const std::vector<uint32_t> dragged = Frame();
    const Point2i corner{pointer.x - 60, pointer.y - 30};
    // The 16 x 16 bar picture in the middle of the cells: its rows lighter at the top.
    const Point2i inside{corner.x + (120 - 16) / 2, corner.y + (60 - 16) / 2};
    for (int y : {0, 8, 15}) {
        const int shade = 0xE0 - y * 6;
        const uint32_t expected = 0xFF000000u | uint32_t(shade) * 0x010101u;
        EXPECT_TRUE(Near(At(dragged, inside.x + 8, inside.y + y), expected, 3))
            << "row " << y << std::hex << " " << At(dragged, inside.x + 8, inside.y + y);
    }
    // The amount "10" at the top right, the name at the bottom left.
    EXPECT_GT(Changed(dragged, plain, corner.x + 100, corner.y, corner.x + 120, corner.y + 14), 8);
    EXPECT_GT(Changed(dragged, plain, corner.x, corner.y + 46, corner.x + 60, corner.y + 60), 20);
    // Nothing drawn past the item's cells (the picture's own corner is clear).
    EXPECT_EQ(Changed(dragged, plain, corner.x + 125, corner.y, corner.x + 200, corner.y + 60), 0);

    // One unit: the amount goes from the picture, which is drawn again.
    drag->SetAmount(1);
    EXPECT_TRUE(drag->NeedsRedraw());
    FullPulse();
    const std::vector<uint32_t> single = Frame();
    EXPECT_FALSE(drag->NeedsRedraw());
    EXPECT_EQ(Changed(single, plain, corner.x + 100, corner.y, corner.x + 120, corner.y + 14), 0);
    EXPECT_GT(Changed(single, plain, corner.x, corner.y + 46, corner.x + 60, corner.y + 60), 20);

    // The release of the button that started it drops it: the desktop and the pointer as they were.
    Platform::Input::InjectMouseButton(0, false, 100);
    Input::PollDevices();
    EXPECT_EQ(GUI::DragNDrop::GetActive(), nullptr);
    const std::vector<uint32_t> after = Frame();
    EXPECT_EQ(Changed(after, plain, corner.x, corner.y, corner.x + 120, corner.y + 60), 0);
}

} // namespace

namespace {

TEST_F(DragPicture, ThePictureIsDrawnAgainWhenItsTargetMovedInTheAtlasOrWasMadeAgain)
{
    const Point2i pointer{300, 400};
    PointAt(pointer.x, pointer.y);
    const std::vector<uint32_t> plain = Frame();
    // Another user of the atlas placed before the drag picture: its release moves the picture's rectangle.
    auto other = std::make_unique<Render::eTargetRequest>(Point2i{64, 64}, false);
    Render::eTarget* held = Render::TargetManager().GetTarget(*other);
    ASSERT_NE(held, nullptr);
    held->Clear(0xFF00FF00u, 1.0f, 0);

    Platform::Input::InjectMouseButton(0, true, 50);
    Input::PollDevices();
    auto* drag = new eStuffInfo(desktop, Inventory::eLocation::AtItem(item, -1));
    drag->button = 256;
    drag->Start();
    const Point2i corner{pointer.x - 60, pointer.y - 30};
    const Point2i inside{corner.x + (120 - 16) / 2 + 8, corner.y + (60 - 16) / 2 + 8};
    const uint32_t expected = 0xFF000000u | uint32_t(0xE0 - 8 * 6) * 0x010101u;
    FullPulse();
    const std::vector<uint32_t> first = Frame();
    ASSERT_TRUE(Near(At(first, inside.x, inside.y), expected, 3)) << std::hex << At(first, inside.x, inside.y);
    const int shown = Changed(first, plain, corner.x, corner.y, corner.x + 120, corner.y + 60);

    Render::TargetManager().Release(other->id);
    other.reset();
    FullPulse();
    const std::vector<uint32_t> moved = Frame();
    EXPECT_TRUE(Near(At(moved, inside.x, inside.y), expected, 3)) << std::hex << At(moved, inside.x, inside.y);
    EXPECT_EQ(Changed(moved, plain, corner.x, corner.y, corner.x + 120, corner.y + 60), shown);
    EXPECT_EQ(Changed(moved, plain, corner.x + 125, corner.y, corner.x + 260, corner.y + 130), 0)
        << "nothing of the other target's pixels";

    // The device reset (a mode change): the atlas is made again, empty; the
    // first frame after a reset shows nothing yet.
    RenderDevice()->DoReset();
    Frame();
    FullPulse();
    const std::vector<uint32_t> remade = Frame();
    EXPECT_TRUE(Near(At(remade, inside.x, inside.y), expected, 3)) << std::hex << At(remade, inside.x, inside.y);
    EXPECT_EQ(Changed(remade, plain, corner.x, corner.y, corner.x + 120, corner.y + 60), shown);
    Platform::Input::InjectMouseButton(0, false, 100);
    Input::PollDevices();
}

} // namespace
