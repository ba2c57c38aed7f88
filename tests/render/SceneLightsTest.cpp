// The scene-light registry: slot reuse, the frame's active list in priority
// then distance order, holes for lights that leave mid-frame, and the
// attenuated intensity of point and spot lights.
#include "core/eVector.h"
#include "platform/gfx/eGfxEnums.h"
#include "render/eRenderEnvironment.h"
#include "render/eSceneLights.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

using namespace Render;

namespace {

// Light and owner in one object. The scene light keeps a raw pointer back to it, so it must stay
// at one address while registered; the tests with many lights hold them through unique_ptr for
// that reason.
class eTestLight final : public eSceneLightOwner
{
public:
    eTestLight(int priority, float key, bool shines = true) : shines(shines)
    {
        scene.owner = this;
        scene.priority = priority;
        scene.orderKey = key;
    }
    // Called by RebuildActiveLights. The result decides whether the light enters the active list,
    // and the count lets a test prove that it was asked.
    bool UpdateLight() override
    {
        ++updates;
        return shines;
    }
    eSceneLight scene;
    bool shines;
    int updates = 0;
};

struct SceneLightRegistry : ::testing::Test
{
    // The registry is shared by the whole process. This runs after the test body's own lights are
    // gone, so the next test inherits no entries.
    ~SceneLightRegistry() override { ClearLightRegistry(); }
};

} // namespace

TEST_F(SceneLightRegistry, FreedSlotsAreReusedMostRecentlyFreedFirst)
{
    ClearLightRegistry();
    eTestLight a(0, 0), b(0, 0), c(0, 0);
    a.scene.SetRegistered(true);
    b.scene.SetRegistered(true);
    c.scene.SetRegistered(true);
    EXPECT_EQ(a.scene.registryIndex, 0);
    EXPECT_EQ(c.scene.registryIndex, 2);
    EXPECT_EQ(RegisteredLightCount(), 3);
    // Slot 0 is freed first and slot 2 last, so d must receive 2 and the returning a must receive
    // 0.
    a.scene.SetRegistered(false);
    c.scene.SetRegistered(false);
    EXPECT_EQ(RegisteredLightCount(), 1);
    EXPECT_EQ(a.scene.registryIndex, -1);
    eTestLight d(0, 0);
    d.scene.SetRegistered(true);
    EXPECT_EQ(d.scene.registryIndex, 2);
    a.scene.SetRegistered(true);
    EXPECT_EQ(a.scene.registryIndex, 0);
    // Registering twice changes nothing.
    a.scene.SetRegistered(true);
    EXPECT_EQ(RegisteredLightCount(), 3);
    {
        // Goes out of scope while still registered, so the count falling back to 3 shows that
        // destruction alone gives up the slot.
        eTestLight gone(0, 0);
        gone.scene.SetRegistered(true);
        EXPECT_EQ(RegisteredLightCount(), 4);
    }
    EXPECT_EQ(RegisteredLightCount(), 3);
}

TEST_F(SceneLightRegistry, ActiveListOrdersByPriorityThenKeyAndSkipsDarkLights)
{
    ClearLightRegistry();
    // Higher priority comes first and the smaller key breaks ties: farHigh leads despite its key
    // of 90, then nearLow at 1, then farLow at 50. The dark light has the highest priority of all,
    // so it would be first if its false result were ignored.
    eTestLight farLow(0, 50.0f), nearLow(0, 1.0f), farHigh(2, 90.0f), dark(5, 0.0f, false);
    for (eTestLight* light : {&farLow, &nearLow, &farHigh, &dark})
        light->scene.SetRegistered(true);
    RebuildActiveLights();
    ASSERT_EQ(ActiveLights().size(), 3u);
    EXPECT_EQ(ActiveLights()[0], &farHigh.scene.light);
    EXPECT_EQ(ActiveLights()[1], &nearLow.scene.light);
    EXPECT_EQ(ActiveLights()[2], &farLow.scene.light);
    EXPECT_EQ(GetActiveSceneLight(1), &nearLow.scene);
    EXPECT_EQ(GetActiveSceneLight(3), nullptr);
    EXPECT_EQ(dark.updates, 1);

    // Leaving mid-frame keeps the other lights' indices.
    nearLow.scene.SetRegistered(false);
    // The entry turns null and the size stays 3, so an index handed out earlier in the frame still
    // means the same light. The next rebuild closes the hole.
    ASSERT_EQ(ActiveLights().size(), 3u);
    EXPECT_EQ(ActiveLights()[1], nullptr);
    EXPECT_EQ(GetActiveSceneLight(1), nullptr);
    EXPECT_EQ(ActiveLights()[2], &farLow.scene.light);
    RebuildActiveLights();
    EXPECT_EQ(ActiveLights().size(), 2u);
}

TEST_F(SceneLightRegistry, AnOwnerThatUnregistersInItsUpdateDoesNotShine)
{
    ClearLightRegistry();
    // Changes the registry from inside the callback while the rebuild is walking it. The true
    // result must not bring the light back in.
    struct eLeaving final : eSceneLightOwner
    {
        bool UpdateLight() override
        {
            scene.SetRegistered(false);
            return true;
        }
        eSceneLight scene;
    } leaving;
    leaving.scene.owner = &leaving;
    leaving.scene.SetRegistered(true);
    // Registered after the leaving light, so the walk has to carry on past the slot that was freed
    // under it.
    eTestLight stays(0, 0);
    stays.scene.SetRegistered(true);
    RebuildActiveLights();
    ASSERT_EQ(ActiveLights().size(), 1u);
    EXPECT_EQ(ActiveLights()[0], &stays.scene.light);
}

TEST(SceneLightIntensity, PointAndSpotLightsAttenuateWithinRangeAndCone)
{
    Gfx::eLight point{};
    point.Type = Gfx::LIGHT_POINT;
    point.Range = 10.0f;
    point.Attenuation0 = 1.0f;
    point.Attenuation1 = 0.5f;
    Gfx::eLight spot = point;
    spot.Type = Gfx::LIGHT_SPOT;
    spot.Direction = {0, 0, -1};
    spot.Theta = 0.5f; // inner cone, full angle
    spot.Phi = 1.0f;   // outer cone
    spot.Falloff = 1.0f;
    // Theta and Phi are full angles, so the edges lie at half of each: 0.25 and 0.5 radians from
    // the axis.
    const float innerEdge = std::cos(0.25f), outerEdge = std::cos(0.5f);
    const float between = std::cos(0.375f);
    // Attenuation gives 1 / (1 + 0.5 * distance): a third at 4 and a half at 2. Past the range of
    // 10 the result is cut to 0, and so it is for a spot at 0.6 radians, beyond the outer edge.
    // Between the edges the blend is linear in the cosine, not the angle: at 0.375 it is about
    // 0.58, which leaves roughly 0.29 after attenuation.
    struct eCase
    {
        const Gfx::eLight* light;
        Vector3 point;
        float expected;
    } cases[] = {
        {&point, {0, 0, 0}, 1.0f},
        {&point, {4, 0, 0}, 1.0f / 3.0f},
        {&point, {0, 10.5f, 0}, 0.0f},
        {&spot, {0, 0, -2}, 0.5f},
        {&spot, {2, 0, 0}, 0.0f},
        {&spot, {2 * std::sin(0.375f), 0, -2 * between}, 0.5f * (between - outerEdge) / (innerEdge - outerEdge)},
        {&spot, {2 * std::sin(0.6f), 0, -2 * std::cos(0.6f)}, 0.0f},
    };
    for (const eCase& c : cases)
        EXPECT_NEAR(LightIntensityAt(*c.light, c.point), c.expected, 1e-4f)
            << c.point.x << " " << c.point.y << " " << c.point.z;
}

TEST_F(SceneLightRegistry, ASlotPastSixteenBitsIsReusedAsItself)
{
    ClearLightRegistry();
    std::vector<std::unique_ptr<eTestLight>> lights;
    // The bound is inclusive, making 65537 lights, so the last one gets index 65536, the first
    // that does not fit in 16 bits.
    for (int i = 0; i <= 65536; ++i) {
        lights.push_back(std::make_unique<eTestLight>(0, float(i)));
        lights.back()->scene.SetRegistered(true);
    }
    ASSERT_EQ(lights.back()->scene.registryIndex, 65536);
    lights.back()->scene.SetRegistered(false);
    eTestLight late(0, 1e9f);
    late.scene.SetRegistered(true);
    // An index cut to 16 bits would come back as 0 and displace the first light, which is why
    // lights[0] is checked below as well.
    EXPECT_EQ(late.scene.registryIndex, 65536);
    // Every light registered is asked and shines, the first one too.
    RebuildActiveLights();
    EXPECT_EQ(ActiveLights().size(), 65537u);
    EXPECT_EQ(lights[0]->updates, 1);
    EXPECT_EQ(late.updates, 1);
    // Emptied at once rather than light by light through the long active list.
    ClearLightRegistry();
}

TEST_F(SceneLightRegistry, TheActiveOrderIsThatOfASortByPriorityThenKey)
{
    ClearLightRegistry();
    // The fixed seed repeats the same number sequence on every run, so a failure can be
    // reproduced.
    std::mt19937 random(27);
    std::vector<std::unique_ptr<eTestLight>> lights;
    for (int i = 0; i < 300; ++i) {
        // Few priorities and keys, so that ties of both occur.
        lights.push_back(std::make_unique<eTestLight>(int(random() % 4) - 1, float(random() % 20), random() % 5 != 0));
        lights.back()->scene.SetRegistered(true);
    }
    // Some leave and others take their slots.
    for (int i = 0; i < 300; i += 7)
        lights[size_t(i)]->scene.SetRegistered(false);
    // 43 lights left and 22 of them return. The last slot freed is handed out first, so light 0
    // comes back in slot 294 and slot order no longer follows creation order.
    for (int i = 0; i < 300; i += 14)
        lights[size_t(i)]->scene.SetRegistered(true);
    // Collected in slot order. A light still unregistered has index -1 and matches no slot.
    std::vector<const eSceneLight*> expected;
    for (int slot = 0; slot < 300; ++slot)
        for (const auto& light : lights)
            if (light->scene.registryIndex == slot && light->shines)
                expected.push_back(&light->scene);
    // Stability matters here: lights equal in both priority and key stay in slot order, and the
    // rebuild must break such ties the same way.
    std::stable_sort(expected.begin(), expected.end(), [](const eSceneLight* a, const eSceneLight* b) {
        if (a->priority != b->priority)
            return a->priority > b->priority;
        return a->orderKey < b->orderKey;
    });
    RebuildActiveLights();
    ASSERT_EQ(ActiveLights().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(GetActiveSceneLight(int(i)), expected[i]) << i;
        EXPECT_EQ(ActiveLights()[i], &expected[i]->light) << i;
    }
}
