// The broken truck's boarders in the running demo mission on the headless
// device: the two riflemen board it from the mission's orders, an "eEmit"
// made by name from its text with an "eEmitToPoint" rule unloads them, and
// frames of the view over the truck and the point show it: nobody at the
// point while they ride (hidden in the truck's places), both drawn there
// once the truck holds nobody. The frames are kept in the test's scratch
// folder.
#include "tests/game_ui/control/ShippedViewFixture.h"
#include "tests/scene_battle/TreeStatesScope.h"

#include "ai/orders/eOrderEmit.h"
#include "core/eQuantControl.h"
#include "data/eSDLReader.h"
#include "entity/physics/ePlacement.h"
#include "geometry/eMatrix.h"
#include "render/eCamera.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/eBrain.h"
#include "units/eOrder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint16_t kTruck = 0x80C4;
constexpr uint16_t kBoarders[2] = {0x80E8, 0x80E9};
const Vector3 kPoint(8350.0f, 900.0f, 0.0f);

class ShippedEmitView : public GuiFrameTest::ShippedView
{
protected:
    ShippedEmitView() : ShippedView("shipped_emit_view") {}
    void SetUp() override
    {
        ShippedView::SetUp();
        if (HasFatalFailure())
            return;
        const Vector3 centre(8425.0f, 950.0f, 0.0f);
        eCamera& camera = *Render::CurrentCamera;
        camera.SetFov(0.9f);
        camera.SetNearOverride(1);
        camera.SetFarOverride(20000);
        camera.LookAt(centre + Vector3(0, -400, 500), centre, 0, true);
    }
    static eActor* Unit(uint16_t id) { return eActor::Cast(Scene::FindEntityById(id)); }
    std::vector<uint32_t> Opaque(const char* name)
    {
        std::vector<uint32_t> pixels = Kept(name);
        for (uint32_t& p : pixels)
            p |= 0xFF000000u;
        return pixels;
    }
    // Of the square of pixels round a point of a frame, how many stand out
    // from the ground beside it (the square's colour 40 pixels to the side).
    int Drawn(const std::vector<uint32_t>& frame, const Vector3& at, int& looked) const
    {
        const Point2i middle = PixelOf(at);
        const auto pixel = [&](int x, int y) -> const uint32_t* {
            const size_t i = size_t(y) * size_t(width) + size_t(x);
            return x < 0 || y < 0 || x >= width || i >= frame.size() ? nullptr : &frame[i];
        };
        const auto far = [](uint32_t a, uint32_t b) {
            for (int shift = 0; shift < 24; shift += 8)
                if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 40)
                    return true;
            return false;
        };
        int drawn = 0;
        looked = 0;
        for (int dy = -4; dy <= 4; ++dy)
            for (int dx = -4; dx <= 4; ++dx) {
                const uint32_t* here = pixel(middle.x + dx, middle.y + dy);
                const uint32_t* ground = pixel(middle.x + dx - 40, middle.y + dy);
                if (!here || !ground)
                    continue;
                ++looked;
                drawn += far(*here, *ground) ? 1 : 0;
            }
        return drawn;
    }
};

} // namespace

TEST_F(ShippedEmitView, TheBoardersAreUnloadedTowardThePointAndAFrameShowsTheTruckEmpty)
{
    SceneTest::eTreeStatesScope tree(false);
    eActor* truck = Unit(kTruck);
    ASSERT_NE(truck, nullptr);
    const auto seated = [truck](uint16_t id) {
        eActor* unit = Unit(id);
        return unit && truck->GetPlacer().FindPlaceOfOccupant(*unit) >= 0;
    };
    for (int q = 0; q < 1500 && !(seated(kBoarders[0]) && seated(kBoarders[1])); ++q)
        eQuantControl::Instance().RunQuant();
    ASSERT_TRUE(seated(kBoarders[0]) && seated(kBoarders[1])) << "both boarded from the mission's orders";
    const std::vector<uint32_t> aboard = Opaque("aboard.png");

    std::unique_ptr<eOrder> emit(eOrder::CreateByName("eEmit"));
    ASSERT_NE(emit, nullptr);
    eSDLReader reader(eSDLSource{std::string("\"\" 0 0 \"eEmitToPoint\" 8350 900 0")});
    emit->Load(reader);
    // The broken truck stands without a brain of its own: its orders need one.
    if (!truck->GetBrain())
        truck->SetBrain(new Actor::eBrain());
    eActor::OrderMode mode;
    mode.flags = 4 | 1;
    ASSERT_NE(truck->AddOrder(emit.release(), mode), nullptr);
    const auto arrived = [](uint16_t id) {
        const eActor* unit = Unit(id);
        return unit && !unit->IsLinked() &&
               std::hypot(unit->GetPosition().x - kPoint.x, unit->GetPosition().y - kPoint.y) < 60.0f;
    };
    for (int q = 0; q < 1500 && !(arrived(kBoarders[0]) && arrived(kBoarders[1])); ++q)
        eQuantControl::Instance().RunQuant();
    EXPECT_TRUE(truck->GetPlacer().GetHumanPlaces().empty()) << "nobody left aboard";
    const std::vector<uint32_t> emptied = Opaque("emptied.png");
    ASSERT_EQ(emptied.size(), aboard.size());
    for (uint16_t id : kBoarders) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(arrived(id));
        const Vector3 at = Unit(id)->GetPosition() + Vector3(0, 0, 15);
        int looked = 0;
        const int before = Drawn(aboard, at, looked);
        ASSERT_GT(looked, 0) << "the point lies in the view";
        const int after = Drawn(emptied, at, looked);
        // The grass's own grain sets a few pixels apart from it.
        EXPECT_LT(before, looked / 8) << "nobody stands at the point while they ride";
        EXPECT_GT(after, looked / 4) << "the frame shows him at the point";
    }
}
