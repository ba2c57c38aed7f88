// Map limits: the common union, the per-player copies, clamping and
// clipping against the world box, the camera setters and the haze queries,
// and the "Clips" text with its water value.
#include "core/eConsoleVar.h"
#include "data/eDDARequest.h"
#include "data/eDDAService.h"
#include "data/eDDAValue.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "geometry/eBox.h"
#include "io/eIOStreamMemory.h"
#include "render/eCamera.h"
#include "render/eHaze.h"
#include "scene/eSceneClippers.h"
#include "scene/eScenePlayers.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

Scene::eClipper* Add(const char* name, Box2 world)
{
    Scene::eClipper* clipper = new Scene::eClipper;
    clipper->name = eTag(name);
    clipper->world = clipper->pather = clipper->camera = eBoundingBox2(world);
    Scene::Clippers().Append(clipper);
    return clipper;
}

float g_water = 0.0f;

class eClippersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Scene::RegisterClipperVariables();
        Scene::Clippers().Reset();
        Scene::ResetPlayers();
        g_water = 0.0f;
        Scene::ClipperServices().getWaterLevel = [](float& level) {
            level = g_water;
            return true;
        };
        Scene::ClipperServices().setWaterLevel = [](float level) { g_water = level; };
        m_camera = *Render::CurrentCamera;
    }
    void TearDown() override
    {
        *Render::CurrentCamera = m_camera;
        Scene::ClipperServices() = Scene::eClipperServices();
        Scene::Clippers().Reset();
        Scene::ResetPlayers();
        Render::Haze().SetEnabled(false);
        Core::eConsoleVar::ResetValues();
    }
    eCamera m_camera;
};

} // namespace

TEST_F(eClippersTest, AnEmptyListGainsOneAutoClipperBeforeTheCommonIsBuilt)
{
    Scene::Clippers().Clear();
    Scene::Clippers().BuildCommon();
    ASSERT_EQ(Scene::Clippers().Size(), 1u);
    EXPECT_EQ(Scene::Clippers().First()->name, eTag("[auto]"));
    EXPECT_EQ(Scene::Clippers().Common().world.max.x, 0.0f);
}

TEST_F(eClippersTest, TheCommonIsTheUnionAndTheFirstGrowsToIt)
{
    Scene::Clippers().Clear();
    Add("south", Box2({0, 0}, {100, 50}));
    Scene::eClipper* north = Add("north", Box2({-20, 40}, {80, 200}));
    Scene::Clippers().BuildCommon();
    const eBoundingBox2& common = Scene::Clippers().Common().world;
    EXPECT_EQ(common.min.x, -20.0f);
    EXPECT_EQ(common.min.y, 0.0f);
    EXPECT_EQ(common.max.x, 100.0f);
    EXPECT_EQ(common.max.y, 200.0f);
    EXPECT_EQ(Scene::Clippers().First()->pather.max.y, 200.0f) << "the first keeps the widened boxes";
    EXPECT_EQ(north->world.min.y, 40.0f) << "the others stay as they are";

    Scene::Clippers().SetForAllPlayers(eTag("NORTH"));
    EXPECT_EQ(Scene::Clippers().ForPlayer(5).world.min.y, 40.0f);
    EXPECT_EQ(Scene::Clippers().ForPlayer(17).name, eTag("north"));
    EXPECT_EQ(Scene::Clippers().ForPlayer(18).world.min.x, -20.0f) << "above 17: the common limits";
    Scene::Clippers().SetForAllPlayers(eTag("nowhere"));
    EXPECT_EQ(Scene::Clippers().ForPlayer(0).world.max.y, 200.0f);
    EXPECT_TRUE(Scene::Clippers().ForPlayer(0).name.IsEmpty());
}

TEST_F(eClippersTest, ClampAndClipKeepPointsAndSegmentsInTheWorldBox)
{
    Scene::eClipper clipper;
    clipper.world = eBoundingBox2({0, 0}, {100, 10});
    Vector3 low(50, 5, -5000);
    EXPECT_TRUE(clipper.ClampPoint(low, 0.0f));
    EXPECT_EQ(low.z, -1024.0f);
    Vector3 narrow(50, 5, 0);
    EXPECT_TRUE(clipper.ClampPoint(narrow, 6.0f));
    EXPECT_EQ(narrow.y, 6.0f) << "the lower bound wins in a box narrower than twice the margin";
    Vector3 inside(10, 5, 0);
    EXPECT_FALSE(clipper.ClampPoint(inside, 1.0f));

    Vector3 end(90, 5, 10);
    EXPECT_FALSE(clipper.ClipSegment(Vector3(10, 5, 10), end));
    EXPECT_EQ(end.x, 90.0f);
    Vector3 out(250, 5, 10);
    EXPECT_TRUE(clipper.ClipSegment(Vector3(50, 5, 10), out));
    EXPECT_NEAR(out.x, 100.0f, 1e-4f) << "on the box face";
    EXPECT_NEAR(out.y, 5.0f, 1e-4f);
}

TEST_F(eClippersTest, CameraSettersClampByTheCurrentPlayersLimits)
{
    Scene::cam_clip.value = 0;
    Scene::eClippers::SetCameraViewAngle(120.0f);
    EXPECT_NEAR(Scene::GetCameraViewAngle(), 90.0f, 1e-3f);
    Scene::eClippers::SetCameraDistance(0.5f);
    EXPECT_EQ(Scene::GetCameraDistance(), 1.0f);

    Scene::cam_clip.value = 1;
    Scene::eClippers::SetCameraViewAngle(120.0f);
    EXPECT_NEAR(Scene::GetCameraViewAngle(), 85.0f, 1e-3f);
    Scene::Clippers().First()->distance = {20.0f, 100.0f};
    Scene::Clippers().BuildCommon();
    Scene::Clippers().SetForAllPlayers(eTag());
    Scene::SetCurrentPlayer(1);
    Scene::eClippers::SetCameraDistance(5.0f);
    EXPECT_EQ(Scene::GetCameraDistance(), 20.0f);
    Scene::eClippers::SetCameraDistance(400.0f);
    EXPECT_EQ(Scene::GetCameraDistance(), 250.0f) << "the range in force is 20..250";

    Scene::SetCameraYawAngle(90.0f);
    EXPECT_NEAR(Scene::GetCameraYawAngle(), 90.0f, 1e-3f);
}

TEST_F(eClippersTest, TheViewAngleFollowsTheDistanceWhenItIsNotFree)
{
    Scene::eClipper& first = *Scene::Clippers().First();
    first.distance = {200.0f, 600.0f};
    first.viewAngle = {20.0f, 60.0f};
    EXPECT_FLOAT_EQ(first.ViewAngleForDistance(400.0f), 20.0f + 0.5f * 40.0f * 0.5f);
    Scene::Clippers().BuildCommon();
    Scene::cam_viewAngleFree.value = false;
    Scene::eClippers::SetCameraDistance(200.0f);
    Scene::eClippers::SetCameraViewAngle(10.0f);
    EXPECT_NEAR(Scene::GetCameraViewAngle(), 20.0f, 1e-3f) << "the distance-dependent minimum";
    Scene::eClippers::SetCameraDistance(600.0f);
    // The minimum is 20 at 200 and 40 at 600: the angle keeps its proportion.
    EXPECT_NEAR(Scene::GetCameraViewAngle(), 40.0f, 1e-3f);
}

TEST_F(eClippersTest, TheHazeBoundaryAndFactorFollowTheExtendedPatherBox)
{
    const eBoundingBox2& unlimited = Scene::GetHazeBoundary();
    EXPECT_EQ(unlimited.min.x, -1000000.0f);
    EXPECT_EQ(unlimited.max.y, 1000000.0f);
    EXPECT_EQ(Scene::GetHazeFactor(Vector3(-99999, 0, 0)), 1.0f) << "no haze, no fade";

    Scene::eClipper& first = *Scene::Clippers().First();
    first.pather = eBoundingBox2({0, 0}, {2000, 2000});
    Scene::Clippers().BuildCommon();
    Render::Haze().SetEnabled(true);
    const eBoundingBox2& boundary = Scene::GetHazeBoundary();
    EXPECT_EQ(boundary.min.x, -500.0f);
    EXPECT_EQ(boundary.max.y, 2500.0f);
    EXPECT_EQ(Scene::GetHazeFactor(Vector3(1000, 1000, 0)), 1.0f);
    EXPECT_FLOAT_EQ(Scene::GetHazeFactor(Vector3(-250, 1000, 0)), 0.5f);
    EXPECT_EQ(Scene::GetHazeFactor(Vector3(-800, 1000, 0)), 0.0f);
    EXPECT_TRUE(Scene::IsOutsidePatherBox(Box3({-1, 10, 0}, {10, 20, 5})));
    EXPECT_FALSE(Scene::IsOutsidePatherBox(Box3({1, 10, 0}, {10, 20, 5})));
}

TEST_F(eClippersTest, ClipsTextLoadsNamedClippersAndTheWaterLevel)
{
    const std::string text = R"({"[auto]" {world 0 0 1000 800} {pather 10 10 990 790} {camera 50 50 950 750}
  {distance 200 850} {viewAngle 20 50} {water -35}}
 {"North" {world 0 400 1000 800}})";
    eSDLReader reader(eSDLSource{text});
    DDA::Load(Scene::Clippers(), reader);
    Scene::Clippers().BuildCommon();
    ASSERT_EQ(Scene::Clippers().Size(), 2u);
    EXPECT_EQ(Scene::Clippers().First()->world.max.y, 800.0f);
    EXPECT_EQ(Scene::Clippers().First()->distance.max, 850.0f);
    EXPECT_EQ(Scene::Clippers().First()->viewAngle.min, 20.0f);
    EXPECT_EQ(Scene::Clippers().Find(eTag("north")).world.min.y, 400.0f);
    EXPECT_EQ(g_water, -35.0f);

    IO::eMemoryStream stream(512);
    eSDLWriter writer(stream);
    DDA::SaveAll(Scene::Clippers(), writer);
    writer.Close();
    const std::string saved(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    EXPECT_NE(saved.find("water"), std::string::npos) << saved;
    EXPECT_NE(saved.find("north"), std::string::npos) << saved;
    g_water = 0.0f;
    Scene::Clippers().Clear();
    eSDLReader again(eSDLSource{saved});
    DDA::Load(Scene::Clippers(), again);
    EXPECT_EQ(g_water, -35.0f);
    EXPECT_EQ(Scene::Clippers().Find(eTag("north")).world.min.y, 400.0f);
}

TEST_F(eClippersTest, BoxesAndRangesAreTypedValuesWithTheEditorsRoundedTexts)
{
    // They were text-only entries: a get or set through the reflection
    // layer found nothing, and the property editor had no text to show.
    Scene::eClipper clipper;
    const struct
    {
        const char* path;
        float values[4];
        int count;
        const char* text;
    } cases[] = {
        {"world", {0.125f, -1.125f, 10240.0f, 7.5f}, 4, "{(0.13 -1.13) (10240 7.5)}"},
        {"pather", {-0.004f, 2.0f, 3.0f, 4.0f}, 4, "{(0 2) (3 4)}"},
        {"distance", {0.0625f, -2.0625f}, 2, "(0.063 -2.063)"},
        {"viewAngle", {20.0f, 50.0f}, 2, "(20 50)"},
    };
    for (const auto& c : cases) {
        DDA::ePropertyRecord record;
        record.path = DDA::ePropertyPath(c.path);
        record.value.SetRaw(c.values, c.count == 4 ? DDA::TypeOf<eBoundingBox2>() : DDA::TypeOf<Scene::tRange<float>>(),
                            uint32_t(sizeof(float) * size_t(c.count)));
        ASSERT_TRUE(DDA::SetAndReadBack(clipper, record)) << c.path;
        EXPECT_STREQ(record.text.c_str(), c.text) << c.path;
        DDA::eValue got;
        ASSERT_TRUE(DDA::GetProperty(clipper, DDA::ePropertyPath(c.path), got, nullptr)) << c.path;
        ASSERT_EQ(got.Length(), sizeof(float) * size_t(c.count)) << c.path;
        for (int i = 0; i < c.count; ++i)
            EXPECT_EQ(reinterpret_cast<const float*>(got.Data())[i], c.values[i]) << c.path << " " << i;
    }
    EXPECT_EQ(clipper.world.max.x, 10240.0f);
    EXPECT_EQ(clipper.distance.max, -2.0625f);
    // A value of another type is not taken.
    DDA::eValue wrong;
    wrong.SetRaw(cases[0].values, DDA::TypeOf<Scene::tRange<float>>(), 8);
    EXPECT_FATAL(DDA::SetProperty(clipper, DDA::ePropertyPath("camera"), wrong, nullptr), "Type mismatch");
    EXPECT_EQ(clipper.camera.max.x, 0.0f);
}
