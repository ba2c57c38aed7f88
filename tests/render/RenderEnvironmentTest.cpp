// The render environment and the lights that reach an object: the default
// sun and its derived records, the override pairs, the shadow camera turned
// to the sun, the lights chosen for an object's box on a table of light
// set-ups, the light list's checksum, the point-lit question, the syncer's
// share and the entity preview's own lights.
#include "animation/eView.h"
#include "core/eCRC32.h"
#include "geometry/eBoundingVolumes.h"
#include "platform/gfx/eGfxEnums.h"
#include "render/eCamera.h"
#include "render/eLightSelection.h"
#include "render/eRenderEnvironment.h"
#include "render/eSceneLights.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace Render;

namespace {

class eLamp final : public eSceneLightOwner
{
public:
    eLamp(Gfx::eLightType type, Vector3 at, float range, int priority = 0)
    {
        scene.owner = this;
        scene.priority = priority;
        scene.light.Type = type;
        scene.light.Position = {at.x, at.y, at.z};
        scene.light.Range = range;
        scene.light.Attenuation0 = 1;
        scene.light.Direction = {0, 0, -1};
        scene.light.Theta = 0.5f;
        scene.light.Phi = 0.8f;
        scene.rangeSq = range * range;
        scene.SetRegistered(true);
    }
    bool UpdateLight() override { return true; }
    eSceneLight scene;
};

struct RenderEnvironment : ::testing::Test
{
    void SetUp() override
    {
        ClearLightRegistry();
        ResetEnvironmentOverrides();
        SetDefaultEnvironment();
    }
    void TearDown() override
    {
        ClearLightRegistry();
        ResetEnvironmentOverrides();
        SetDefaultEnvironment();
        Views::SetNightQuery(nullptr);
        ResetCameras();
    }
};

eBoundingBox3 BoxAround(const Vector3& centre, float half)
{
    eBoundingBox3 box;
    box.SetTransformed(Box3(centre - Vector3(half, half, half), centre + Vector3(half, half, half)), Matrix34::Identity);
    return box;
}

} // namespace

TEST_F(RenderEnvironment, TheDefaultSunAndItsDerivedRecords)
{
    const Gfx::eLight& sun = GetEnvironmentSlot(9);
    const float length = std::sqrt(0.780869f * 0.780869f + 0.624695f * 0.624695f);
    EXPECT_NEAR(sun.Direction.x, -0.780869f / length, 1e-6f);
    EXPECT_NEAR(sun.Direction.z, -0.624695f / length, 1e-6f);
    EXPECT_FLOAT_EQ(sun.Diffuse.r, 1.0f);
    EXPECT_FLOAT_EQ(sun.Diffuse.a, 1.0f);
    EXPECT_NEAR(sun.Ambient.g, 148 / 255.0f, 1e-6f);
    EXPECT_EQ(GetSunAmbientColour(), 0xFF949494u);
    EXPECT_EQ(GetSunDiffuseColour(), 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(GetSunDirection().x, sun.Direction.x);
    // Record 1: the highlight ambient (2 x, then half of that in green and blue).
    const Gfx::eLight& one = GetEnvironmentSlot(1);
    EXPECT_NEAR(one.Ambient.r, 2 * 148 / 255.0f, 1e-5f);
    EXPECT_NEAR(one.Ambient.g, 148 / 255.0f, 1e-5f);
    EXPECT_NEAR(one.Ambient.b, 148 / 255.0f, 1e-5f);
    // The shadow camera looks along the sun: pitch acos(z) - pi/2, yaw -(atan2(y, x) + pi/2).
    EXPECT_NEAR(ShadowMapCamera.GetPitch(), std::acos(sun.Direction.z) - 1.5707963f, 1e-5f);
    EXPECT_NEAR(ShadowMapCamera.GetYaw(), -(std::atan2(0.0f, sun.Direction.x) + 1.5707963f), 1e-5f);
}

TEST_F(RenderEnvironment, AnOverridePairReplacesOnlyWhatItSets)
{
    SetEnvironmentOverride(0, kKeepSunColour, 0xFF00FF00u);
    SetEnvironmentOverride(5, 0xFF102030u, kKeepSunColour);
    const Gfx::eLight& three = GetEnvironmentSlot(3);
    EXPECT_FLOAT_EQ(three.Ambient.r, GetEnvironmentSlot(9).Ambient.r);
    EXPECT_FLOAT_EQ(three.Diffuse.r, 0.0f);
    EXPECT_FLOAT_EQ(three.Diffuse.g, 1.0f);
    EXPECT_FLOAT_EQ(three.Diffuse.b, 0.0f);
    const Gfx::eLight& eight = GetEnvironmentSlot(8);
    EXPECT_NEAR(eight.Ambient.r, 0x10 / 255.0f, 1e-6f);
    EXPECT_NEAR(eight.Ambient.b, 0x30 / 255.0f, 1e-6f);
    EXPECT_FLOAT_EQ(eight.Diffuse.r, 1.0f);
    // The pairs survive a new sun colour.
    SetSunDiffuse({0.5f, 0.5f, 0.5f, 0.2f});
    EXPECT_FLOAT_EQ(GetEnvironmentSlot(3).Diffuse.g, 1.0f);
    EXPECT_FLOAT_EQ(GetEnvironmentSlot(4).Diffuse.g, 0.5f);
    EXPECT_FLOAT_EQ(GetEnvironmentSlot(9).Diffuse.a, 1.0f);
}

TEST_F(RenderEnvironment, LightsAreChosenByRangeConeAndNearness)
{
    // Five lamps along x at 10, 20, 30, 40 and 200 units from a box at the
    // origin of half size 5, and a spot light pointing away from it.
    std::vector<std::unique_ptr<eLamp>> lamps;
    for (float x : {40.0f, 10.0f, 30.0f, 20.0f, 200.0f})
        lamps.push_back(std::make_unique<eLamp>(Gfx::LIGHT_POINT, Vector3(x + 5, 0, 0), 100.0f));
    auto spot = std::make_unique<eLamp>(Gfx::LIGHT_SPOT, Vector3(0, 0, 20), 100.0f);
    spot->scene.light.Direction = {0, 0, 1};
    RebuildActiveLights();
    ASSERT_EQ(ActiveLightCount(), 6);
    struct Case
    {
        int maximum;
        bool spotDown;
        std::vector<uint16_t> expected;
    } cases[] = {
        {0, false, {0, 1, 2, 3}},      // every light in range, in active order
        {-1, false, {0, 1, 2, 3}},
        {2, false, {1, 3}},            // the two nearest to the box
        {3, true, {1, 5, 3}},          // nearest first: the spot turned toward the box is second
        {10, true, {0, 1, 2, 3, 5}},
    };
    eLightIndexList list;
    for (const Case& c : cases) {
        spot->scene.light.Direction = {0, 0, c.spotDown ? -1.0f : 1.0f};
        const int n = SelectLights(BoxAround({0, 0, 0}, 5), list, c.maximum);
        ASSERT_EQ(n, int(c.expected.size())) << c.maximum;
        ASSERT_EQ(list.Count(), n);
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(list.Index(i), c.expected[size_t(i)]) << c.maximum << " " << i;
    }
    // The list grows only when it must; the checksum tells sets apart and is 0 for none.
    const int capacity = list.Capacity();
    list.SetCount(2);
    EXPECT_EQ(list.Capacity(), capacity);
    eLightIndexList other;
    EXPECT_EQ(LightListChecksum(other), 0u);
    other.SetCount(0);
    EXPECT_EQ(LightListChecksum(other), 0u);
    SelectLights(BoxAround({0, 0, 0}, 5), list, 2);
    SelectLights(BoxAround({0, 0, 0}, 5), other, 3);
    EXPECT_NE(LightListChecksum(list), LightListChecksum(other));
    const uint16_t indices[2] = {list.Index(0), list.Index(1)};
    EXPECT_EQ(LightListChecksum(list), CRC32::Update(indices, 4, CRC32::Start));
}

TEST_F(RenderEnvironment, APointIsLitOnlyAtNightWithinALightsReach)
{
    eLamp lamp(Gfx::LIGHT_POINT, {0, 0, 0}, 50.0f);
    EXPECT_FALSE(IsPointLit({10, 0, 0}, 0.5f)); // by day
    Views::SetNightQuery([] { return true; });
    EXPECT_TRUE(IsPointLit({10, 0, 0}, 0.5f));
    EXPECT_FALSE(IsPointLit({10, 0, 0}, 1.0f)); // not brighter than the threshold
    EXPECT_FALSE(IsPointLit({60, 0, 0}, 0.5f)); // out of reach
    lamp.scene.SetRegistered(false);
    EXPECT_FALSE(IsPointLit({10, 0, 0}, 0.5f));
}

TEST_F(RenderEnvironment, TheSyncerTakesTheCountAndEverySlotsPosition)
{
    eLamp a(Gfx::LIGHT_POINT, {1, 2, 3}, 10.0f);
    eLamp b(Gfx::LIGHT_POINT, {4, 5, 6}, 10.0f);
    a.scene.SetRegistered(false); // slot 0 free
    eSyncer syncer;
    AddLightsToSyncer(syncer);
    const int32_t count = 1;
    const float positions[6] = {0, 0, 0, 4, 5, 6};
    eSyncer expected;
    expected.Add(&count, 4).Add(positions, sizeof positions);
    EXPECT_EQ(syncer.GetCrc(), expected.GetCrc());
}

TEST_F(RenderEnvironment, ThePreviewLightsStandInForTheScenesAndGiveThemBack)
{
    eLamp lamp(Gfx::LIGHT_POINT, {0, 0, 0}, 50.0f);
    RebuildActiveLights();
    ASSERT_EQ(ActiveLightCount(), 1);
    const float sunX = GetEnvironmentSlot(9).Direction.x;
    UsePreviewLights(false);
    EXPECT_EQ(ActiveLightCount(), 0);
    EXPECT_FLOAT_EQ(GetEnvironmentSlot(9).Direction.z, -1.0f);
    EXPECT_FLOAT_EQ(GetEnvironmentSlot(9).Diffuse.r, 0.0f);
    Gfx::eLight own{};
    own.Type = Gfx::LIGHT_POINT;
    own.Range = 30;
    AddPreviewLight(own);
    AddPreviewLight(own);
    EXPECT_EQ(ActiveLightCount(), 2);
    EXPECT_FLOAT_EQ(GetActiveSceneLight(1)->rangeSq, 900.0f);
    UsePreviewLights(true);
    EXPECT_EQ(ActiveLightCount(), 1);
    EXPECT_EQ(GetActiveSceneLight(0), &lamp.scene);
    EXPECT_FLOAT_EQ(GetEnvironmentSlot(9).Direction.x, sunX);
}

TEST_F(RenderEnvironment, ANewSunIsNormalisedIntoEveryRecordAndAZeroOnePointsUp)
{
    struct Case
    {
        Vector3 given, expected;
    } cases[] = {
        {{3, 0, -4}, {0.6f, 0, -0.8f}},
        {{0, -2, 0}, {0, -1, 0}},
        {{0, 0, 0}, {0, 0, 1}},       // no direction at all
        {{1e-6f, 0, 0}, {0, 0, 1}},   // too short to normalise
    };
    for (const Case& c : cases) {
        SetSunDirection(c.given.x, c.given.y, c.given.z);
        for (int n = 0; n < kEnvironmentSlots; ++n) {
            const Gfx::eVector3& d = GetEnvironmentSlot(n).Direction;
            EXPECT_NEAR(d.x, c.expected.x, 1e-6f) << c.given.x << " record " << n;
            EXPECT_NEAR(d.y, c.expected.y, 1e-6f) << c.given.x << " record " << n;
            EXPECT_NEAR(d.z, c.expected.z, 1e-6f) << c.given.x << " record " << n;
        }
        EXPECT_NEAR(GetSunDirection().z, c.expected.z, 1e-6f);
        EXPECT_NEAR(ShadowMapCamera.GetPitch(), std::acos(c.expected.z) - 1.5707963f, 1e-5f);
        // The colours stay the default sun's.
        EXPECT_EQ(GetSunAmbientColour(), 0xFF949494u);
        EXPECT_EQ(GetSunDiffuseColour(), 0xFFFFFFFFu);
    }
}
