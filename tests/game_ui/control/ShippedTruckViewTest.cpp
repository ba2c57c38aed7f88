// The convoy truck told to drive past the embankment in the running demo
// mission on the headless device: its vehicle brain drives the move around
// the ridge (no sampled place of its on the ridge's footprint) to the far
// side, and a frame of the view over that point shows it there, its pixels
// changed from a frame of the same view before it came. The frames are kept
// in the test's scratch folder.
#include "tests/game_ui/control/ShippedViewFixture.h"
#include "tests/velmorand/SceneDataSteps.h"

#include "ai/orders/eMovementOrders.h"
#include "device/eDeviceScreen.h"
#include "game_ui/control/eGameControl.h"
#include "game_ui/control/ePlayerActions.h"
#include "game_ui/control/eSceneView.h"
#include "geometry/eMatrix.h"
#include "render/eCamera.h"
#include "scene/battle/eScene.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/eBrain.h"
#include "units/eOrderComplex.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace {

constexpr uint16_t kTruck = 0x8080;
// North of the ridge, which lies 240 long and 60 wide about (2600, 2400).
const Vector2 kPastTheRidge(2600.0f, 2700.0f);

bool OnTheRidge(const Vector2& at)
{
    return std::fabs(at.x - 2600.0f) < 120.0f && std::fabs(at.y - 2400.0f) < 30.0f;
}

class ShippedTruckView : public GuiFrameTest::ShippedView
{
protected:
    ShippedTruckView() : ShippedView("shipped_truck_view") {}
    void SetUp() override
    {
        ShippedView::SetUp();
        if (HasFatalFailure())
            return;
        const Vector3 centre(kPastTheRidge.x, kPastTheRidge.y, 0.0f);
        eCamera& camera = *Render::CurrentCamera;
        camera.SetFov(0.9f);
        camera.SetNearOverride(1);
        camera.SetFarOverride(20000);
        camera.LookAt(centre + Vector3(0, -500, 600), centre, 0, true);
    }
    static eActor* Truck() { return eActor::Cast(Scene::FindEntityById(kTruck)); }
    std::vector<uint32_t> Kept(const char* name)
    {
        std::vector<uint32_t> pixels = ShippedView::Kept(name);
        for (uint32_t& p : pixels)
            p |= 0xFF000000u;
        return pixels;
    }
};

} // namespace

TEST_F(ShippedTruckView, TheTruckDrivesAroundTheEmbankmentAndAFrameShowsItPastIt)
{
    eActor* truck = Truck();
    ASSERT_NE(truck, nullptr);
    ASSERT_NE(truck->GetBrain(), nullptr);
    const std::vector<uint32_t> before = Kept("before.png");
    truck->GetBrain()->GetOrders().Truncate(0);
    eActor::OrderMode mode;
    mode.flags = 1;
    ASSERT_NE(truck->AddOrder(Order::eMoveTask::Create(kPastTheRidge), mode), nullptr);
    int onTheRidge = 0;
    for (int q = 0; q < 4000 && truck->GetBrain()->GetOrders().Count() > 0; ++q) {
        eQuantControl::Instance().RunQuant();
        if (q % 10 == 0)
            onTheRidge += OnTheRidge(truck->GetPosition().XY()) ? 1 : 0;
    }
    EXPECT_EQ(onTheRidge, 0);
    const Vector3 at = truck->GetPosition();
    EXPECT_NEAR(at.x, kPastTheRidge.x, 40.0f);
    EXPECT_NEAR(at.y, kPastTheRidge.y, 40.0f);
    const std::vector<uint32_t> after = Kept("past_the_embankment.png");
    ASSERT_EQ(after.size(), before.size());
    // The truck's pixels: a square around its middle differs from the empty view.
    const Point2i middle = PixelOf(at + Vector3(0, 0, 20));
    int changed = 0, looked = 0;
    for (int dy = -6; dy <= 6; ++dy)
        for (int dx = -6; dx <= 6; ++dx) {
            const int x = middle.x + dx, y = middle.y + dy;
            if (x < 0 || y < 0 || x >= width || size_t(y) * size_t(width) + size_t(x) >= after.size())
                continue;
            ++looked;
            const size_t i = size_t(y) * size_t(width) + size_t(x);
            changed += after[i] != before[i] ? 1 : 0;
        }
    ASSERT_GT(looked, 0) << "the truck stands in the view";
    EXPECT_GT(changed, looked / 2) << "the frame shows the truck past the embankment";
}
