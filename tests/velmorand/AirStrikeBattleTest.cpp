// The demo battle's air strike on the headless device: at the first wave the
// mission's aircraft flies in over Blue's start toward Red's patrol; with the
// camera close above it there (its near plane would lie below the aircraft if
// fitted to the land alone) it is drawn where it flies, the log names each leg,
// and it is gone past the map edge when the strike ends.
#include "DemoBattleFixture.h"

#include "ai/orders/eAirAttackOrder.h"
#include "core/eEngineThreads.h"
#include "entity/eGameEntity.h"
#include "game_ui/control/eSceneControl.h"
#include "render/eCamera.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/eBrain.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace GuiFrameTest;

constexpr uint16_t kAircraft = 0x80F0;
// Where Blue starts: its soldiers see the aircraft fly in over them.
const Vector2 kBlue(1300.0f, 1400.0f);

class AirStrikeBattle : public DemoBattleFrame
{
protected:
    void SetUp() override { EnterTheDemoBattle("air_strike_tester", "air_strike_battle"); }
    static Point2i PixelOf(const Vector3& world)
    {
        const Vector3 ndc = Matrix44::TransformCoord(world, Render::CurrentCamera->GetViewProjection());
        return eSceneControl::ScreenToPixel(ndc);
    }
    static const Order::eAirAttack* Strike(eActor& plane)
    {
        return plane.GetBrain() ? dynamic_cast<const Order::eAirAttack*>(plane.GetBrain()->GetCurrentOrder())
                                : nullptr;
    }
    // Pixels of a box around the point that differ between two frames.
    int Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, const Point2i& at) const
    {
        int count = 0;
        const int height = int(a.size()) / width;
        for (int y = std::max(0, at.y - 40); y < std::min(height, at.y + 40); ++y)
            for (int x = std::max(0, at.x - 40); x < std::min(width, at.x + 40); ++x)
                count += At(a, x, y) != At(b, x, y) ? 1 : 0;
        return count;
    }
};

} // namespace

TEST_F(AirStrikeBattle, TheMissionsAircraftIsDrawnWhereItFliesAndLeavesPastTheMapEdge)
{
    TestSupport::LogCapture log;
    eRefPtr<eGameEntity> kept(Scene::FindEntityById(kAircraft));
    eActor* plane = eActor::Cast(kept.Get());
    ASSERT_NE(plane, nullptr);
    EXPECT_EQ(Strike(*plane), nullptr) << "no strike before the first wave";
    Core::eQuantThread quants;
    int q = 0;
    for (; q < 3000; ++q) {
        quants.Execute();
        const Order::eAirAttack* strike = Strike(*plane);
        const Vector3 p = plane->GetPosition();
        if (strike && (Vector2(p.x, p.y) - kBlue).Length() < 400.0f)
            break;
    }
    ASSERT_LT(q, 3000) << "the strike flew in over Blue's start";

    const Vector3 at = plane->GetPosition();
    eCamera& camera = *Render::CurrentCamera;
    camera.SetFov(0.9f);
    camera.LookAt(at + Vector3(0, -400, 500), at, 0, true);
    RunFor(20);
    const Point2i pixel = PixelOf(at);
    ASSERT_TRUE(pixel.x > 40 && pixel.y > 40) << "the aircraft is in view";
    Frame();
    Frame();
    const std::vector<uint32_t> shown = Frame();
    plane->SetDrawn(false);
    const std::vector<uint32_t> hidden = Frame();
    plane->SetDrawn(true);
    EXPECT_GT(Differing(shown, hidden, pixel), 60) << "the aircraft is drawn where it flies";

    for (q = 0; q < 3000 && kept->IsSpawned() && !kept->IsFinalized(); ++q)
        quants.Execute();
    EXPECT_TRUE(kept->IsFinalized() || !kept->IsSpawned()) << "removed at its exit past the map edge";
    for (const char* leg : {": approach at", ": dive at", ": attack at", ": leave at"})
        EXPECT_TRUE(log.Contains(std::string("Air attack ") + eEntity::GetDebugName(plane) + leg)) << leg;
}
