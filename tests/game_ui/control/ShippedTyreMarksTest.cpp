// The convoy truck's tyre marks in the running demo mission on the headless
// device: told to drive past the embankment, its two rear tracers lay a
// print every half metre along its path (each at the ground under it, none
// lying off the path), and a frame of the view shows them where the truck
// has been, darker than the same ground before it came. The frames are
// kept in the test's scratch folder.
#include "tests/game_ui/control/ShippedViewFixture.h"
#include "tests/velmorand/SceneDataSteps.h"

#include "ai/orders/eMovementOrders.h"
#include "entity/terrain/eTerritory.h"
#include "geometry/eMatrix.h"
#include "render/eCamera.h"
#include "render/particles/eParticle.h"
#include "render/particles/eParticleManager.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/eBrain.h"
#include "units/eOrderComplex.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr uint16_t kTruck = 0x8080;
const Vector2 kTarget(2600.0f, 2700.0f);

class ShippedTyreMarks : public GuiFrameTest::ShippedView
{
protected:
    ShippedTyreMarks() : ShippedView("shipped_tyre_marks") {}
    static eActor* Truck() { return eActor::Cast(Scene::FindEntityById(kTruck)); }
    // Every placed tyre print, oldest first.
    static std::vector<Vector3> Marks()
    {
        std::vector<Vector3> marks;
        const ParticleSystem::eParticleManager* manager = ParticleSystem::eParticleManager::Current();
        if (!manager)
            return marks;
        for (const ParticleSystem::eEffectGroup& group : manager->Groups())
            for (const ParticleSystem::Particle* p = group.oldest; p; p = p->nextInGroup)
                marks.push_back(p->position);
        return marks;
    }
    static float Luma(uint32_t c) { return float(c & 0xFF) + float((c >> 8) & 0xFF) + float((c >> 16) & 0xFF); }
};

} // namespace

TEST_F(ShippedTyreMarks, TheTruckLeavesPrintsHalfAMetreApartAlongItsPathAndAFrameShowsThem)
{
    eActor* truck = Truck();
    ASSERT_NE(truck, nullptr);
    ASSERT_NE(truck->GetBrain(), nullptr);
    EXPECT_TRUE(Marks().empty()) << "no prints before it moves";
    const Vector3 start = truck->GetPosition();
    const Vector3 centre((start.x + kTarget.x) * 0.5f, (start.y + kTarget.y) * 0.5f, 0.0f);
    eCamera& camera = *Render::CurrentCamera;
    camera.SetFov(0.9f);
    camera.SetNearOverride(1);
    camera.SetFarOverride(20000);
    camera.LookAt(centre + Vector3(0, -300, 500), centre, 0, true);
    const std::vector<uint32_t> before = Kept("before.png");

    truck->GetBrain()->GetOrders().Truncate(0);
    eActor::OrderMode mode;
    mode.flags = 1;
    ASSERT_NE(truck->AddOrder(Order::eMoveTask::Create(kTarget), mode), nullptr);
    std::vector<Vector3> path;
    for (int q = 0; q < 4000 && truck->GetBrain()->GetOrders().Count() > 0; ++q) {
        eQuantControl::Instance().RunQuant();
        path.push_back(truck->GetPosition());
    }
    const Vector3 end = truck->GetPosition();
    float driven = 0.0f;
    for (size_t i = 1; i < path.size(); ++i)
        driven += std::hypot(path[i].x - path[i - 1].x, path[i].y - path[i - 1].y);
    ASSERT_GT(driven, 300.0f);

    const std::vector<Vector3> marks = Marks();
    // Two rear tracers, a print each half metre (10 units) driven.
    EXPECT_NEAR(float(marks.size()), 2.0f * driven / 10.0f, 0.1f * 2.0f * driven / 10.0f);
    const Terrain::eTerritory* territory = Terrain::GetTerritory();
    int spaced = 0, onThePath = 0, onTheGround = 0;
    for (const Vector3& m : marks) {
        float nearest = 1e9f;
        for (const Vector3& o : marks)
            if (&o != &m)
                nearest = std::min(nearest, std::hypot(o.x - m.x, o.y - m.y));
        spaced += std::fabs(nearest - 10.0f) < 1.0f ? 1 : 0;
        float fromPath = 1e9f;
        for (const Vector3& p : path)
            fromPath = std::min(fromPath, std::hypot(p.x - m.x, p.y - m.y));
        // The rear wheels stand 2 m behind and 1.3 m beside the centre.
        onThePath += fromPath < 60.0f ? 1 : 0;
        onTheGround += std::fabs(m.z - territory->GetHeight(m.x, m.y)) < 0.5f ? 1 : 0;
    }
    ASSERT_FALSE(marks.empty());
    EXPECT_GT(spaced, int(marks.size()) * 9 / 10) << "the next print of a track lies half a metre on";
    EXPECT_EQ(onThePath, int(marks.size()));
    EXPECT_EQ(onTheGround, int(marks.size()));

    const std::vector<uint32_t> after = Kept("tyre_marks.png");
    ASSERT_EQ(after.size(), before.size());
    // Prints well behind the truck and its towed gun, inside the view.
    int looked = 0, darker = 0;
    for (const Vector3& m : marks) {
        if (std::hypot(m.x - end.x, m.y - end.y) < 200.0f || std::hypot(m.x - start.x, m.y - start.y) < 100.0f)
            continue;
        const Point2i pixel = PixelOf(m);
        if (pixel.x < 1 || pixel.y < 1 || pixel.x + 1 >= width ||
            size_t(pixel.y + 1) * size_t(width) + size_t(pixel.x + 1) >= after.size())
            continue;
        // The print's darkest pixel next to the point (a print is a few pixels wide).
        float drop = 0.0f;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const size_t i = size_t(pixel.y + dy) * size_t(width) + size_t(pixel.x + dx);
                drop = std::max(drop, Luma(before[i]) - Luma(after[i]));
            }
        ++looked;
        darker += drop > 6.0f ? 1 : 0;
    }
    ASSERT_GT(looked, 10) << "prints in the view";
    EXPECT_GT(darker, looked * 2 / 3) << "the frame shows the prints on the ground";
}
