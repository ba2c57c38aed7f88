// The battle on the screen: the shipped demo mission drawn by the render
// task through the scene view and Scene::DrawPass on the real headless
// device, read back through a lossless screenshot, which the test also
// keeps in its scratch folder. From a fixed camera the land, a crate and a
// soldier stand at known pixels; a crate past its "off" distance leaves
// the land; without occlusion queries the picture is the same. Then the
// draw list's rules over probe entities: one draw per entity with the
// union of its passes, a fog-hidden entity not drawn while its overlays
// are, no distance culling without haze, no silhouette without a game
// control. With the fog of war on, the ground lies dark but under the
// blue soldiers' sectors, and the fog map's dump is white there only.
#include "GuiFrameFixture.h"
#include "SceneDataSteps.h"
#include "eMapMesh.h"

#include "app/velmorand/eStartupTable.h"
#include "animation/eBone.h"
#include "core/eConsoleVar.h"
#include "core/eClockTicks.h"
#include "core/eEngineThreads.h"
#include "core/XRnd.h"
#include "core/eQuantControl.h"
#include "core/eRegistry.h"
#include "core/eTimerQueue.h"
#include "data/eCoreInit.h"
#include "data/eSDLReader.h"
#include "device/eDeviceInput.h"
#include "device/eDeviceScreen.h"
#include "device/eDevices.h"
#include "device/eWindowMain.h"
#include "entity/extenders/eBurning.h"
#include "entity/eEntity.h"
#include "entity/eEntityRaw.h"
#include "entity/environment/eEnvironmentLight.h"
#include "entity/environment/eEnvironmentPresets.h"
#include "entity/environment/eEnvironmentThunder.h"
#include "entity/environment/eSkySettings.h"
#include "entity/eGameEntity.h"
#include "entity/eLODControl.h"
#include "entity/eSkeleton.h"
#include "visuals/eLightView.h"
#include "entity/physics/eBoarder.h"
#include "geometry/eBoundingVolumes.h"
#include "entity/physics/ePlacement.h"
#include "scene/eSceneIds.h"
#include "script/commands/eScriptContext.h"
#include "script/commands/eTermCamera.h"
#include "script/mission/eHelper.h"
#include "script/mission/eHelperEdifice.h"
#include "data/eDDAService.h"
#include "units/weapons/eBullet.h"
#include "animation/eBone.h"
#include "core/eActiveTemplate.h"
#include "entity/extenders/eLandExtender.h"
#include "entity/extenders/eLandPatchExtender.h"
#include "entity/eEntityFunctions.h"
#include "visuals/eBigMesh.h"
#include "visuals/eBigPolyView.h"
#include "entity/terrain/eSceneGrass.h"
#include "entity/terrain/eTerrainServices.h"
#include "entity/environment/eEnvironmentWeather.h"
#include "entity/terrain/eTerritory.h"
#include "game_ui/control/eSceneOverlayVideo.h"
#include "game_ui/control/eSceneView.h"
#include "geometry/eBoundingVolumes.h"
#include "geometry/eViewFrustum.h"
#include "geometry/spatial/eViewPyramid.h"
#include "gui/eGUI.h"
#include "gui/eScreenshots.h"
#include "io/eIOInit.h"
#include "io/eIOStreamFile.h"
#include "io/eRepository.h"
#include "platform/system/eDesktop.h"
#include "render/eCamera.h"
#include "render/eRenderDevice.h"
#include "scene/eSceneIds.h"
#include "render/eFrameServices.h"
#include "render/ePipeline.h"
#include "render/eCollectState.h"
#include "render/eHaze.h"
#include "render/images/eImage.h"
#include "render/eLayer.h"
#include "render/eLineMesh.h"
#include "render/images/eBitmapManager.h"
#include "render/eRenderEnvironment.h"
#include "render/eRenderOptions.h"
#include "render/text/eTextRender.h"
#include "scene/battle/eScene.h"
#include "scene/battle/eSceneDraw.h"
#include "scene/battle/eSceneManager.h"
#include "scene/battle/eScenePreload.h"
#include "entity/eEntitySpawn.h"
#include "scene/battle/eSceneOverlays.h"
#include "scene/eLoadingProgress.h"
#include "scene/eSceneDebugLines.h"
#include "scene/eSceneValues.h"
#include "TestSupport.h"
#include "core/eEventable.h"
#include "core/eEventMessage.h"
#include "io/eResourceName.h"
#include "platform/image/eImageFiles.h"
#include "scene/battle/eSaveInfo.h"
#include "entity/eArmor.h"
#include "entity/eVolume.h"
#include "units/inventory/eStuff.h"
#include "units/extenders/eRailway.h"
#include "units/chassis/eTrajectory.h"
#include "units/damage/eArmorHit.h"
#include "visuals/eMeshDecals.h"
#include "units/actor/eActor.h"
#include "ai/humans/eHuman.h"
#include "ai/humans/eHumanFsmHandler.h"
#include "units/actor/eFsm.h"
#include "units/extenders/eVitalityExtender.h"
#include "units/actor/eActorComponent.h"
#include "units/chassis/eChassisVehicle.h"
#include "units/damage/eDamageEffects.h"
#include "units/sensing/eSectorFog.h"
#include "units/sensing/eSensingData.h"
#include "render/eFogOfWar.h"

#include "ai/paths/ePP_Network.h"
#include "ai/paths/ePP_Tasks.h"
#include "ai/paths/ePP_Types.h"
#include "ConsoleLines.h"
#include "io/eIOStreamFile.h"
#include "render/images/eImage.h"
#include "render/images/ePixelFormat.h"

#include <gtest/gtest.h>

#include <functional>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <tuple>
#include <filesystem>
#include <iterator>
#include <fstream>

namespace {

class eSceneFrame : public GuiFrameTest::GuiFrame
{
protected:
    void SetUp() override
    {
        GuiFrame::SetUp();
        GuiFrameTest::StartSceneData();
        GuiFrameTest::StartDemoView(view);
        if (HasFatalFailure())
            return;
        scratch = TestSupport::ScratchFolder("scene_frame");
    }
    void TearDown() override
    {
        view.reset();
        GuiFrameTest::StopSceneData();
        Render::SetGrass(false);
        GuiFrame::TearDown();
        eQuantControl::Instance().Reset();
        Core::eConsoleVar::ResetValues();
        Render::Haze().Reset();
    }

    static void Look(const Vector3& eye, const Vector3& target, float fov)
    {
        eCamera& camera = *Render::CurrentCamera;
        camera.SetFov(fov);
        camera.SetNearOverride(1);
        camera.SetFarOverride(20000);
        camera.LookAt(eye, target, 0, true);
    }
    // A frame as the render task draws it, kept in the scratch folder under the name.
    std::vector<uint32_t> Frame(const std::string& name)
    {
        std::vector<uint32_t> pixels = GuiFrame::Frame();
        height = int(pixels.size()) / width;
        std::filesystem::copy_file(GUI::GetScreenshotPath("frame.png"), scratch / name,
                                   std::filesystem::copy_options::overwrite_existing);
        for (uint32_t& p : pixels)
            p |= 0xFF000000u;
        return pixels;
    }
    uint32_t At(const std::vector<uint32_t>& pixels, const Vector3& point) const
    {
        const Vector3 ndc = Matrix44::TransformCoord(point, Render::CurrentCamera->GetViewProjection());
        const int x = std::clamp(int((ndc.x + 1.0f) * 0.5f * float(width)), 0, width - 1);
        const int y = std::clamp(int((1.0f - ndc.y) * 0.5f * float(height)), 0, height - 1);
        return pixels[size_t(y) * size_t(width) + size_t(x)];
    }
    static int R(uint32_t p) { return int((p >> 16) & 0xFF); }
    static int G(uint32_t p) { return int((p >> 8) & 0xFF); }
    static int B(uint32_t p) { return int(p & 0xFF); }
    static bool IsLand(uint32_t p) { return G(p) > R(p) + 40 && G(p) > B(p) + 40; }
    static bool IsWood(uint32_t p) { return R(p) > G(p) && G(p) > B(p) && R(p) > B(p) + 30; }
    static bool IsUniform(uint32_t p) { return R(p) + G(p) + B(p) < 240 && !IsLand(p); }
    static eEntity* Nth(const std::string& name, int nth = 0)
    {
        for (const eRefPtr<eEntity>& entity : Scene::GetScene()->GetEntities())
            if (entity->GetDefinitionName() == name && nth-- == 0)
                return entity.Get();
        return nullptr;
    }

    std::unique_ptr<eSceneView> view;
    std::filesystem::path scratch;
    int height = 0;
};

} // namespace

TEST_F(eSceneFrame, TheDemoMissionFromAFixedCamera)
{
    // The mission's crate before the three soldiers of the player.
    eEntity* crate = Nth("crate", 2);
    eEntity* soldier = Nth("soldier", 1);
    ASSERT_TRUE(crate && soldier);
    const Vector3 at = crate->GetPosition();
    Look(at + Vector3(0, -300, 200), at + Vector3(0, 60, 0), 0.9f);
    const std::vector<uint32_t> frame = Frame("demo.png");
    ASSERT_EQ(width, 1024);
    EXPECT_TRUE(std::filesystem::exists(scratch / "demo.png"));
    EXPECT_TRUE(IsWood(At(frame, at + Vector3(0, 0, 7)))) << std::hex << At(frame, at + Vector3(0, 0, 7));
    EXPECT_TRUE(IsUniform(At(frame, soldier->GetPosition() + Vector3(0, 0, 20))));
    EXPECT_TRUE(IsLand(At(frame, at + Vector3(-150, -100, 0))));
    EXPECT_TRUE(IsLand(At(frame, at + Vector3(150, -100, 0))));

    // The same picture without occlusion queries.
    const std::vector<uint32_t> again = Frame("again.png");
    Render::r_occlusionCulling.value = false;
    const std::vector<uint32_t> open = Frame("open.png");
    Render::r_occlusionCulling.value = true;
    EXPECT_EQ(again, open);
    EXPECT_EQ(frame, again);
}

TEST_F(eSceneFrame, ASoldierKilledFromTheFrontFallsOnHisBackAndStaysDead)
{
    // A soldier standing at rest with his rifle, in his stance poses, once
    // the rifles' start-up loading (2.5 s) is over.
    for (int q = 0; q < 200; ++q)
        eQuantControl::Instance().RunQuant();
    eHuman* soldier = nullptr;
    for (int nth = 0; nth < 8 && !soldier; ++nth)
        if (eHuman* candidate = dynamic_cast<eHuman*>(Nth("soldier", nth)))
            if (candidate->GetFsm().GetCurrentState() && candidate->GetFsm().GetCurrentState()->name == eTag("idle"))
                soldier = candidate;
    ASSERT_NE(soldier, nullptr) << "a soldier at rest";
    ASSERT_NE(soldier->GetFsmHandler(), nullptr);
    EXPECT_EQ(soldier->GetFsmHandler()->HandKind(), Human::HandRifle);
    EXPECT_FALSE(soldier->GetFsmHandler()->StancePoses().names[1].IsEmpty());

    const Vector3 feet = soldier->GetPosition();
    Look(feet + Vector3(0, -160, 60), feet + Vector3(0, 0, 12), 0.6f);
    const std::vector<uint32_t> standing = Frame("soldier_standing.png");
    EXPECT_TRUE(IsUniform(At(standing, feet + Vector3(0, 0, 26)))) << std::hex << At(standing, feet + Vector3(0, 0, 26));

    // Hit from the front: an ordinary hit, the body falls backwards.
    soldier->SetKillFlags(Human::KillPiercing | Human::KillFront);
    Actor::eVitalityExtender* vitality = Actor::eVitalityExtender::OfEntity(soldier);
    ASSERT_NE(vitality, nullptr);
    vitality->Kill();
    eQuantControl::Instance().RunQuant();
    EXPECT_EQ(soldier->GetFsm().GetCurrentState()->name.Str(), "stand_dying");
    const eTag fall = soldier->GetLastDyingAnimation();
    EXPECT_EQ(fall.Str().rfind("stand_die_back", 0), 0u) << fall.Str();
    // He stays in the dying state while his clip plays, then lies dead.
    int quants = 1;
    while (soldier->GetFsm().GetCurrentState()->name.Str() == "stand_dying" && quants < 200) {
        eQuantControl::Instance().RunQuant();
        ++quants;
    }
    EXPECT_GT(quants, 10) << "the clip took its time";
    EXPECT_EQ(soldier->GetFsm().GetCurrentState()->name.Str(), "dead");
    for (int q = 0; q < 50; ++q)
        eQuantControl::Instance().RunQuant();
    EXPECT_EQ(soldier->GetFsm().GetCurrentState()->name.Str(), "dead");
    const std::vector<uint32_t> lying = Frame("soldier_dead.png");
    // Where his chest stood is the land behind now; he lies low.
    EXPECT_FALSE(IsUniform(At(lying, feet + Vector3(0, 0, 26)))) << std::hex << At(lying, feet + Vector3(0, 0, 26));
    EXPECT_NE(standing, lying);
}

// The two riflemen south of the broken truck board it from the mission's
// orders: first they stand on the ground there, then, seated in its cab,
// the ground shows where they stood and no soldier stands between there and
// the truck.
TEST_F(eSceneFrame, TheTwoRiflemenBoardTheTruckAndAreGoneFromTheGround)
{
    eGameEntity* truck = Scene::FindEntityById(0x80C4);
    eActor* boarders[2] = {eActor::Cast(Scene::FindEntityById(0x80E8)), eActor::Cast(Scene::FindEntityById(0x80E9))};
    ASSERT_TRUE(truck && boarders[0] && boarders[1]);
    const Vector3 stood[2] = {boarders[0]->GetPosition(), boarders[1]->GetPosition()};
    const Vector3 middle = (stood[0] + stood[1]) * 0.5f;
    Look(middle + Vector3(-60, -320, 220), middle + Vector3(-60, 0, 0), 0.9f);
    const std::vector<uint32_t> before = Frame("boarders_standing.png");
    for (const Vector3& at : stood)
        EXPECT_TRUE(IsUniform(At(before, at + Vector3(0, 0, 20)))) << std::hex << At(before, at + Vector3(0, 0, 20));
    int quants = 0;
    while (quants < 2000 && !(boarders[0]->GetCarrier() == truck && boarders[1]->GetCarrier() == truck &&
                              !truck->GetBoarder().Root().IsWalking(*boarders[0]) &&
                              !truck->GetBoarder().Root().IsWalking(*boarders[1]))) {
        eQuantControl::Instance().RunQuant();
        ++quants;
    }
    ASSERT_EQ(boarders[0]->GetCarrier(), truck) << "after " << quants << " quants";
    ASSERT_EQ(boarders[1]->GetCarrier(), truck);
    const std::vector<uint32_t> after = Frame("boarders_seated.png");
    for (const Vector3& at : stood) {
        EXPECT_FALSE(IsUniform(At(after, at + Vector3(0, 0, 20)))) << std::hex << At(after, at + Vector3(0, 0, 20));
        EXPECT_NE(At(after, at + Vector3(0, 0, 20)), At(before, at + Vector3(0, 0, 20)));
        // Along their way to the truck's near side (the box of its body, which
        // stands north of them), the ground; the truck's middle is under its bed.
        eBoundingBox3 box;
        ASSERT_NE(truck->GetBodyZone().GetWorldShape(), nullptr);
        truck->GetBodyZone().GetWorldShape()->GetBox3(box);
        ASSERT_LT(at.y, box.min.y);
        const Vector3 toMiddle = truck->GetPosition() - at;
        const Vector3 side = at + toMiddle * ((box.min.y - at.y) / toMiddle.y);
        for (float f : {0.25f, 0.5f, 0.75f})
            EXPECT_FALSE(IsUniform(At(after, at + (side - at) * f + Vector3(0, 0, 20)))) << f;
    }
    EXPECT_NE(before, after);
}

TEST_F(eSceneFrame, TheMapsCratesFallFromTheirHeightAndStandOnTheGround)
{
    // The map drops its two crates from 80 and 120 units: first the ground
    // under the first shows where it will land, then, once the quants have
    // run, the crate stands there and the air where it hung is clear.
    eEntity* crate = Scene::FindEntityById(0x1);
    ASSERT_NE(crate, nullptr);
    const Vector3 start = crate->GetPosition();
    const Vector3 ground(start.x, start.y, Scene::GetTerrainHeight(start));
    ASSERT_GT(start.z - ground.z, 50.0f);
    Look(ground + Vector3(0, -260, 120), ground + Vector3(0, 0, 40), 0.9f);
    const std::vector<uint32_t> hanging = Frame("crates_hanging.png");
    EXPECT_TRUE(IsWood(At(hanging, start + Vector3(0, 0, 7))));
    for (int i = 0; i < 400; ++i)
        eQuantControl::Instance().RunQuant();
    EXPECT_FALSE(static_cast<eGameEntity*>(crate)->IsSimulating());
    EXPECT_NEAR(crate->GetPosition().z, ground.z, 1.0f);
    const std::vector<uint32_t> landed = Frame("crates_landed.png");
    EXPECT_TRUE(IsWood(At(landed, ground + Vector3(0, 0, 7)))) << std::hex << At(landed, ground + Vector3(0, 0, 7));
    EXPECT_FALSE(IsWood(At(landed, start + Vector3(0, 0, 7))));
}

// A shot of the sniper's burst in flight draws its tracer: the same frame
// with the tracers' flag cleared differs only around the bullet.
TEST_F(eSceneFrame, ATracerInFlightIsDrawnAlongItsBullet)
{
    const Actor::eBullet* shown = nullptr;
    for (int q = 0; q < 3000 && !shown; ++q) {
        eQuantControl::Instance().RunQuant();
        for (const Actor::eBullet* bullet : Actor::eBullet::All())
            if ((bullet->flags & Actor::eBullet::FlagTracer) && (bullet->GetPosition() - bullet->start).Length() > 150.0f)
                shown = bullet;
    }
    ASSERT_NE(shown, nullptr) << "a traced bullet 7.5 m out";
    const Vector3 at = shown->GetPosition();
    Vector3 side(-shown->velocity.y, shown->velocity.x, 0.0f);
    Vector3::Normalize(side);
    Look(at + side * 120.0f + Vector3(0, 0, 15), at, 0.6f);
    const std::vector<uint32_t> traced = Frame("tracer.png");
    Actor::eBullet& mine = const_cast<Actor::eBullet&>(*shown);
    mine.flags &= ~uint32_t(Actor::eBullet::FlagTracer);
    const std::vector<uint32_t> plain = Frame("no_tracer.png");
    mine.flags |= Actor::eBullet::FlagTracer;
    const std::vector<uint32_t> again = Frame("tracer_again.png");
    ASSERT_EQ(traced.size(), plain.size());
    int noise = 0;
    for (size_t k = 0; k < traced.size(); ++k)
        noise += traced[k] != again[k];
    EXPECT_EQ(noise, 0) << "the same frame twice";
    // The pixels that differ lie along the bullet's last stretch on the screen.
    Vector3 back = shown->Velocity();
    Vector3::Normalize(back);
    const auto screen = [&](const Vector3& point) {
        const Vector3 ndc = Matrix44::TransformCoord(point, Render::CurrentCamera->GetViewProjection());
        return std::pair<int, int>(int((ndc.x + 1.0f) * 0.5f * float(width)), int((1.0f - ndc.y) * 0.5f * float(height)));
    };
    const auto [hx, hy] = screen(at);
    const auto [tx, ty] = screen(at - back * shown->GetTraceLength());
    // Within a band of 64 pixels around the segment from tail to head.
    const auto offSegment = [&](int x, int y) {
        const float dx = float(hx - tx), dy = float(hy - ty), l2 = dx * dx + dy * dy;
        const float t = l2 > 0.0f ? std::clamp((float(x - tx) * dx + float(y - ty) * dy) / l2, 0.0f, 1.0f) : 0.0f;
        const float ex = float(x - tx) - t * dx, ey = float(y - ty) - t * dy;
        return std::sqrt(ex * ex + ey * ey);
    };
    int near = 0, far = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (traced[size_t(y) * size_t(width) + size_t(x)] != plain[size_t(y) * size_t(width) + size_t(x)])
                ++(offSegment(x, y) < 64.0f ? near : far);
    EXPECT_GT(near, 20) << "the tracer's pixels";
    EXPECT_EQ(far, 0) << "head " << hx << "," << hy << " tail " << tx << "," << ty << ", " << near << " near";
}

TEST_F(eSceneFrame, GrassStandsBesideTheRoadAndTheHeightmapOverlaysDraw)
{
    // Down on the road from the south, over the grass of its near side.
    const float x = 2000.0f, y = AssetTool::RoadY(x, 10240.0f);
    const Vector3 road(x, y, Scene::GetTerrainHeight(Vector3(x, y, 0.0f)));
    Look(road + Vector3(0, -260, 260), road, 0.9f);
    const Entity::eLandGrassExtender* field = Entity::eLandGrassExtender::OfEntity(Scene::GetLandEntity());
    ASSERT_TRUE(field && field->GetGrass());
    EXPECT_TRUE(field->GetGrass()->HasMaterial());
    EXPECT_TRUE(Scene::GetLandEntity()->GetExtenders().Wants(eGameEntity::EventRender));
    Render::SetGrass(false);
    const std::vector<uint32_t> bare = Frame("bare.png");
    Render::SetGrass(true);
    const std::vector<uint32_t> grass = Frame("grass.png");
    int changed = 0;
    for (size_t i = 0; i < bare.size(); ++i)
        changed += bare[i] != grass[i];
    EXPECT_GT(changed, int(bare.size() / 20)) << "grass beside the road";
    EXPECT_EQ(At(grass, road), At(bare, road)) << "none on it";

    // v_hmapMode 2 to 4: the landscape's lines over the ground, each mode its own.
    int* mode = Core::eConsoleVar::Find<int>("v_hmapMode");
    std::vector<std::vector<uint32_t>> overlays;
    for (int m = 2; m <= 4; ++m) {
        *mode = m;
        overlays.push_back(Frame("hmap" + std::to_string(m) + ".png"));
        EXPECT_NE(overlays.back(), grass) << m;
    }
    *mode = 0;
    EXPECT_NE(overlays[0], overlays[2]) << "heights and slope classes in their own colours";
}

// v_hmapMode 1: the visibility grid's lines, blue over open ground and in
// the colours of greater heights over the house's roof.
TEST_F(eSceneFrame, TheVisibilityGridOverlayShowsTheGroundAndTheHouse)
{
    eEntity* house = Scene::FindEntityById(0x800a);
    ASSERT_NE(house, nullptr);
    // Still a moment, the house is stationary and its patch is in the grid.
    for (int i = 0; i < 10; ++i)
        eQuantControl::Instance().RunQuant();
    ASSERT_TRUE(static_cast<eGameEntity*>(house)->IsStatic());
    const Vector3 at = house->GetPosition();
    Look(at + Vector3(0, -200, 300), at, 0.9f);
    const std::vector<uint32_t> plain = Frame("grid_off.png");
    int* mode = Core::eConsoleVar::Find<int>("v_hmapMode");
    *mode = 1;
    const std::vector<uint32_t> grid = Frame("grid_on.png");
    *mode = 0;
    auto count = [](const std::vector<uint32_t>& pixels, auto&& test) {
        int n = 0;
        for (uint32_t p : pixels)
            n += test(p) ? 1 : 0;
        return n;
    };
    auto blue = [](uint32_t p) { return (p & 0xFFFFFFu) == 0x0000FFu; };
    auto high = [](uint32_t p) {
        const uint32_t c = p & 0xFFFFFFu;
        return c == 0xFF0000u || c == 0x7FFF7Fu || c == 0xFFFF00u || c == 0xFF00FFu;
    };
    EXPECT_GT(count(grid, blue), count(plain, blue) + 500) << "the ground's lines";
    EXPECT_GT(count(grid, high), count(plain, high) + 20) << "the roof's lines";
}

TEST_F(eSceneFrame, ACratersRemoveGrassLeavesItsCircleBareGround)
{
    const Scene::Grass::eManager* grass = Entity::eLandGrassExtender::OfEntity(Scene::GetLandEntity())->GetGrass();
    ASSERT_NE(grass, nullptr);
    // The cells whose centres lie within the distance of a point: those with grass, and all.
    auto cells = [grass](const Vector2& at, float distance) {
        std::pair<int, int> count{0, 0};
        for (int y = grass->originY; y < grass->originY + grass->height; ++y)
            for (int x = grass->originX; x < grass->originX + grass->width; ++x)
                if ((grass->Centre(x, y) - at).LengthSq() < distance * distance) {
                    count.first += const_cast<Scene::Grass::eManager*>(grass)->At(x, y).HasGrass();
                    ++count.second;
                }
        return count;
    };
    // The mission's crater in the meadow beside the road: 6 m of bare earth.
    eEntity* placed = Nth("crater");
    ASSERT_NE(placed, nullptr);
    const std::pair<int, int> under = cells(placed->GetPosition().XY(), 100.0f);
    EXPECT_GT(under.second, 50);
    EXPECT_EQ(under.first, 0);

    // A crater blown into the grass on the far side: its circle in the
    // picture is the bare ground's again.
    const float x = 2600.0f, y = AssetTool::RoadY(x, 10240.0f) + AssetTool::kRoadHalfWidth + 110.0f;
    const Vector3 centre(x, y, Scene::GetTerrainHeight(Vector3(x, y, 0.0f)));
    EXPECT_GT(cells(centre.XY(), 100.0f).first, 50) << "grass grows there";
    Look(centre + Vector3(0, -120, 450), centre, 0.9f);
    Render::SetGrass(false);
    const std::vector<uint32_t> bare = Frame("crater_bare.png");
    Render::SetGrass(true);
    const std::vector<uint32_t> before = Frame("crater_before.png");
    // The ground points within 70 units (the circle less a tuft's reach)
    // around the crater's own pit.
    std::vector<Vector3> inside;
    for (float dy = -70.0f; dy <= 70.0f; dy += 5.0f)
        for (float dx = -70.0f; dx <= 70.0f; dx += 5.0f)
            if (dx * dx + dy * dy <= 70.0f * 70.0f && dx * dx + dy * dy > 36.0f * 36.0f) {
                const Vector3 p(x + dx, y + dy, 0.0f);
                inside.push_back(Vector3(p.x, p.y, Scene::GetTerrainHeight(p)));
            }
    int grassy = 0;
    for (const Vector3& p : inside)
        grassy += At(before, p) != At(bare, p);
    // Seen from above, blades cover a tenth of the ground or so.
    EXPECT_GT(grassy, int(inside.size()) / 20) << "the grass shows before";

    ASSERT_NE(eEntitySpawn("crater").SetPosition2(x, y).Spawn(), nullptr);
    EXPECT_EQ(cells(centre.XY(), 100.0f).first, 0);
    const std::vector<uint32_t> after = Frame("crater_after.png");
    int left = 0;
    for (const Vector3& p : inside)
        left += At(after, p) != At(bare, p);
    EXPECT_EQ(left, 0) << "no grass pixel left in the circle";
    // A ring past the circle keeps its grass.
    int outside = 0;
    for (int step = 0; step < 360; ++step) {
        const float angle = float(step) * 0.0174533f, r = 140.0f + float(step % 6) * 10.0f;
        const Vector3 p(x + r * std::cos(angle), y + r * std::sin(angle), 0.0f);
        const Vector3 q(p.x, p.y, Scene::GetTerrainHeight(p));
        outside += At(after, q) != At(bare, q);
    }
    EXPECT_GT(outside, 10) << "the grass around it stays";
}

TEST_F(eSceneFrame, NothingOfACratePastItsOffDistance)
{
    // "prop" switches the crates off from 1600 units on, and the player's
    // model quality shifts the levels by its bias; a narrow view keeps them large.
    eEntity* crate = Nth("crate", 2);
    ASSERT_NE(crate, nullptr);
    const Vector3 middle = crate->GetPosition() + Vector3(0, 0, 7);
    // The mission's haze would hide it sooner.
    Render::Haze().SetEnabled(false);
    // The nearest level distance the class's selection (bias included) answers "off" at.
    const eLODClass* prop = eLODControl::Find("prop");
    ASSERT_NE(prop, nullptr);
    float off = -1.0f;
    for (const eLODLevel& level : prop->levels)
        if (off < 0.0f && prop->SelectLevel(level.distance)->IsOff())
            off = level.distance;
    ASSERT_GT(off, 100.0f) << "the model quality leaves the crates never, or always, off";
    for (const auto& [distance, drawn] : {std::pair{off - 100.0f, true}, std::pair{off + 100.0f, false}}) {
        Look(middle + Vector3(0.0f, -0.8f, 0.6f) * distance, middle, 0.05f);
        const uint32_t p = At(Frame("far" + std::to_string(int(distance)) + ".png"), middle);
        EXPECT_EQ(IsWood(p), drawn) << distance << " " << std::hex << p;
        EXPECT_EQ(IsLand(p), !drawn) << distance << " " << std::hex << p;
    }
}

TEST_F(eSceneFrame, TheMissionsSmokeShowsAfterItsDelayAndIsGoneAfterItsEnd)
{
    // The map's falling crates are set down first: only the smoke may change the picture.
    for (uint16_t id : {uint16_t(0x1), uint16_t(0x2)})
        if (eGameEntity* crate = Scene::FindEntityById(id)) {
            crate->StopSimulation();
            crate->Placement().T.z = Scene::GetTerrainHeight(crate->GetPosition());
            crate->UpdatePlacement(1, 0);
        }
    eEntity* smoke = Nth("smoke");
    ASSERT_NE(smoke, nullptr);
    const SoftLink<eEntity> held(smoke);
    const Vector3 puff = smoke->GetPosition() + Vector3(0, 0, 40);
    Look(puff + Vector3(0, -250, 120), puff, 0.6f);
    // The pixels that differ between two frames of the still camera.
    auto changed = [](const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
        int n = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            n += a[i] != b[i];
        return n;
    };
    auto quants = [](int n) {
        for (int i = 0; i < n; ++i)
            eQuantControl::Instance().RunQuant();
    };
    // Its 0.2 s start delay has not run out: nothing of it yet.
    const std::vector<uint32_t> before = Frame("smoke_before.png");
    quants(4);
    EXPECT_EQ(changed(before, Frame("smoke_waiting.png")), 0);
    quants(10);
    ASSERT_TRUE(held.Get());
    // The frame that sees the sprite start measures its box again; the next one draws it.
    Frame("smoke_started.png");
    EXPECT_GT(changed(before, Frame("smoke_shown.png")), 1000) << "the puff is drawn after its delay";
    // One second of sprite, then the effect removes itself.
    quants(75);
    EXPECT_EQ(held.Get(), nullptr) << "the effect removed itself";
    EXPECT_EQ(changed(before, Frame("smoke_gone.png")), 0);
}

namespace {

// Records how the pass draws it.
class eProbe : public eEntity
{
public:
    eProbe()
    {
        EnsureSkeleton();
        SetFlag(FlagActive, true);
        SetFlag(FlagFogState, true);
    }
    void Render(Render::ePipeline*) override
    {
        passes.push_back(Bone::DrawState().passFlags);
        silhouettes.push_back(Render::CollectState().silhouetteColour);
    }
    void SetShown(bool on) { SetFlag(FlagFogState, on); }
    std::vector<uint32_t> passes;
    std::vector<uint32_t> silhouettes;
};

} // namespace

TEST_F(eSceneFrame, EveryEntityIsDrawnOnceWithTheUnionOfItsPasses)
{
    Scene::SetFogOption(0);
    eRefPtr<eProbe> a = eRefPtr<eProbe>::Adopt(new eProbe());
    eRefPtr<eProbe> b = eRefPtr<eProbe>::Adopt(new eProbe());
    eRefPtr<eProbe> hidden = eRefPtr<eProbe>::Adopt(new eProbe());
    hidden->SetShown(false);
    std::vector<Scene::eDrawEntry> entries = {{a->GetSkeleton(), Scene::PassMain},
                                              {b->GetSkeleton(), Scene::PassMain},
                                              {hidden->GetSkeleton(), Scene::PassMain},
                                              {a->GetSkeleton(), Scene::PassReflection},
                                              {a->GetSkeleton(), Scene::PassShadow}};
    eLineMesh* lines = Scene::GetDebugLines(Scene::DebugLinesMain);
    ASSERT_NE(lines, nullptr);
    Render::PrepareFramePipeline();
    const int before = lines->GetLineCount();
    Scene::v_boxView.value = 1;
    Scene::DrawEntries(&Render::GetFramePipeline(), entries);
    Scene::v_boxView.value = 0;
    EXPECT_EQ(a->passes, std::vector<uint32_t>{13u});
    EXPECT_EQ(b->passes, std::vector<uint32_t>{4u});
    EXPECT_TRUE(hidden->passes.empty()) << "hidden under the fog";
    // Two boxes of twelve lines for each main-view entry, the hidden one's too.
    EXPECT_EQ(lines->GetLineCount() - before, 3 * 24);
    // Without a game control nothing is highlighted.
    EXPECT_EQ(a->silhouettes, std::vector<uint32_t>{0u});
    EXPECT_EQ(Bone::DrawState().passFlags, 0u);
    lines->Flush(&Render::GetFramePipeline());
    Render::DrawFramePipeline();
}

TEST_F(eSceneFrame, OnlyTheHazeCullsByDistance)
{
    Look({0, 0, 100}, {10000, 0, 100}, 0.9f);
    const eViewFrustum& frustum = Render::CurrentCamera->GetFrustum();
    const Box3 far({15000, -10, 90}, {15010, 10, 110});
    const Box3 near({500, -10, 90}, {510, 10, 110});
    const Box3 behind({-600, -10, 90}, {-500, 10, 110});
    Render::Haze().SetEnabled(false);
    EXPECT_TRUE(Scene::IsBoxInView(far, frustum));
    EXPECT_TRUE(Scene::IsBoxInView(near, frustum));
    EXPECT_FALSE(Scene::IsBoxInView(behind, frustum));
    Render::Haze().SetEnabled(true);
    Render::Haze().SetBaseNear(500);
    Render::Haze().SetBaseFar(1000);
    Render::Haze().Update();
    ASSERT_TRUE(Render::Haze().IsOn());
    EXPECT_FALSE(Scene::IsBoxInView(far, frustum));
    EXPECT_TRUE(Scene::IsBoxInView(near, frustum));
}

namespace {

// Node queries answered by the test: a query is the address of a flag.
class eNodeQueries : public SpatialPyramid::eOcclusionService
{
public:
    bool Available() const override { return true; }
    Render::eOcclusionQuery* New(SpatialPyramid::View::eAggregate&, int) override { return nullptr; }
    bool IsHidden(const Render::eOcclusionQuery* query) const override
    {
        return *reinterpret_cast<const bool*>(query);
    }
    void Release(Render::eOcclusionQuery*) override {}
};

} // namespace

TEST_F(eSceneFrame, AHiddenPyramidCellStopsOnlyItsOwnSkeletons)
{
    // Two entities in different leaves: the one the walk meets first lies
    // in a cell its node query reports hidden; the other still comes after.
    SpatialPyramid::eViewPyramid& pyramid = SpatialPyramid::GetViewPyramid();
    const int leaf = pyramid.GetLeafLevel();
    struct eAt
    {
        eSkeleton* skeleton;
        SpatialPyramid::Cell cell;
        uint64_t order;
    };
    std::vector<eAt> found;
    for (int y = 0; y < (1 << leaf); ++y)
        for (int x = 0; x < (1 << leaf); ++x)
            for (SpatialPyramid::eViewObject* node : pyramid.GetLeaf({x, y}).objects)
                if (eSkeleton* skeleton = dynamic_cast<eSkeleton*>(node)) {
                    const eEntity* owner = skeleton->GetOwner();
                    // Crates only: they stay in their cells while the frames run.
                    if (!owner || owner->GetDefinitionName() != "crate")
                        continue;
                    // The walk's order: the children's bits interleaved, y above x.
                    uint64_t order = 0;
                    for (int bit = 0; bit < leaf; ++bit)
                        order |= uint64_t((x >> bit) & 1) << (2 * bit) | uint64_t((y >> bit) & 1) << (2 * bit + 1);
                    found.push_back({skeleton, {x, y}, order});
                }
    std::sort(found.begin(), found.end(), [](const eAt& a, const eAt& b) { return a.order < b.order; });
    ASSERT_GE(found.size(), 2u);
    const eAt first = found.front();
    const auto later = std::find_if(found.begin(), found.end(), [&](const eAt& a) { return a.order != first.order; });
    ASSERT_NE(later, found.end());
    const eAt second = *later;

    // From high above, everything in view, haze off.
    Render::Haze().SetEnabled(false);
    const Vector3 middle = (first.skeleton->GetOwner()->GetPosition() + second.skeleton->GetOwner()->GetPosition()) * 0.5f;
    Look(middle + Vector3(0, -1, 6000), middle, 0.9f);
    auto collected = [](const eSkeleton* skeleton) {
        for (const Scene::eDrawEntry& entry : Scene::GetDrawList())
            if (entry.skeleton == skeleton && (entry.mask & Scene::PassMain))
                return true;
        return false;
    };
    Frame("above.png");
    ASSERT_TRUE(collected(first.skeleton));
    ASSERT_TRUE(collected(second.skeleton));

    eNodeQueries service;
    SpatialPyramid::SetOcclusionService(&service);
    static bool hidden = true;
    SpatialPyramid::View::eAggregate& cell = pyramid.GetNode(leaf, first.cell).aggregate[0];
    cell.query = reinterpret_cast<Render::eOcclusionQuery*>(&hidden);
    // Drawn at the last walk: entered whatever its query says.
    Frame("drawn_last.png");
    EXPECT_TRUE(collected(first.skeleton));
    // Quiet since: cut off by its query, and only it.
    cell.issued = 0;
    Frame("cut.png");
    EXPECT_FALSE(collected(first.skeleton));
    EXPECT_TRUE(collected(second.skeleton)) << "the stop ends with the hidden cell";
    EXPECT_EQ(cell.issued, 0) << "nothing drawn there";
    EXPECT_EQ(pyramid.m_stopIssuing, 0);
    // Reported visible again: drawn.
    hidden = false;
    Frame("back.png");
    EXPECT_TRUE(collected(first.skeleton));
    cell.query = nullptr;
    SpatialPyramid::SetOcclusionService(nullptr);
}

namespace {

// A game entity the test may make able to simulate.
class eSimulated : public eGameEntity
{
public:
    void Simulate()
    {
        SetGameFlag(FlagSimulationAble, true);
        StartSimulation(true, "test");
    }
};

} // namespace

TEST_F(eSceneFrame, TheBodyCentreSwitchDrawsThreeAxesThroughASimulatedEntity)
{
    eRefPtr<eSimulated> body = eRefPtr<eSimulated>::Adopt(new eSimulated());
    eRefPtr<eSimulated> still = eRefPtr<eSimulated>::Adopt(new eSimulated());
    body->Simulate();
    ASSERT_NE(body->GetSimulator(), nullptr);
    ASSERT_EQ(still->GetSimulator(), nullptr);
    Render::PrepareFramePipeline();
    Render::ePipeline& pipeline = Render::GetFramePipeline();
    const Render::eLayer* lines = pipeline.FindLayer(18);
    ASSERT_NE(lines, nullptr);
    auto queued = [&](eGameEntity& entity) {
        const size_t before = lines->Queue().size();
        Scene::DrawGameEntityOverlays(&pipeline, entity);
        return lines->Queue().size() - before;
    };
    EXPECT_EQ(queued(*body), 0u) << "off by default";
    Scene::v_bodyCom.value = 1;
    EXPECT_EQ(queued(*body), 3u) << "x, y and z through the centre of mass";
    EXPECT_EQ(queued(*still), 0u) << "nothing without a simulator";
    Scene::v_bodyCom.value = 0;
    Render::DrawFramePipeline();
}

namespace {

int Brightness(uint32_t p)
{
    return int((p >> 16) & 0xFF) + int((p >> 8) & 0xFF) + int(p & 0xFF);
}

} // namespace

// The mission's "day" preset stands the sky dome around the camera: looking
// at the horizon, the sky is brighter toward where the sun shines from, and
// follows the sun when it turns; with the sky off the dome is gone.
TEST_F(eSceneFrame, TheDaySkyIsBrightestTowardTheSun)
{
    ASSERT_EQ(Scene::Environment::Presets().current, eTag("day"));
    ASSERT_NE(Scene::Environment::GetSky(), nullptr);
    ASSERT_TRUE(Scene::Environment::GetSky()->HasDome());
    ASSERT_TRUE(Scene::Environment::GetSky()->IsEnabled());
    // The dome's turn: pi for a sun travelling along x, 1.5 pi along y; its
    // half-height 2700 units, its second row mirrored.
    for (const auto& [sun, cosine, sine] : {std::tuple{Vector3(1, 0, -1), -1.0f, 0.0f},
                                            std::tuple{Vector3(0, 1, -1), 0.0f, -1.0f}}) {
        Render::SetSunDirection(sun.x, sun.y, sun.z);
        Matrix34 dome;
        ASSERT_TRUE(Scene::Environment::GetSky()->DomeMatrix(dome));
        const float k = 2700.0f / 1000.0f;
        EXPECT_NEAR(dome.X.x, cosine * k, 1e-4f);
        EXPECT_NEAR(dome.X.y, sine * k, 1e-4f);
        EXPECT_NEAR(dome.Y.x, sine * k, 1e-4f);
        EXPECT_NEAR(dome.Y.y, -cosine * k, 1e-4f);
        EXPECT_NEAR(dome.Z.z, k, 1e-4f);
        EXPECT_EQ(dome.T.x, Render::CurrentCamera->GetEye().x);
    }
    const Vector3 eye(5120.0f, 5120.0f, 400.0f);
    // Above the horizon, toward an azimuth: the left of the frame, clear of the interface.
    auto skyToward = [&](float azimuth, const std::string& name) {
        const Vector3 along(std::cos(azimuth), std::sin(azimuth), 0.0f);
        Look(eye, eye + along * 1000.0f + Vector3(0.0f, 0.0f, 250.0f), 0.9f);
        const std::vector<uint32_t> frame = Frame(name);
        return frame[size_t(height * 11 / 20) * size_t(width) + size_t(width / 8)];
    };
    struct Case
    {
        Vector3 sun; // the way the light travels
    };
    for (const Case& c : {Case{{-0.78f, 0.3f, -0.62f}}, Case{{0.2f, 0.9f, -0.5f}}}) {
        Scene::Environment::eLightParameters light;
        light.direction = c.sun;
        light.Apply();
        const float from = std::atan2(-c.sun.y, -c.sun.x);
        const uint32_t toward = skyToward(from, "toward.png");
        const uint32_t away = skyToward(from + 3.14159265f, "away.png");
        const uint32_t side = skyToward(from + 1.5707963f, "side.png");
        EXPECT_GT(Brightness(toward), Brightness(away) + 30) << std::hex << toward << " " << away;
        EXPECT_GT(Brightness(toward), Brightness(side)) << std::hex << toward << " " << side;
        EXPECT_GT(B(away), R(away)) << "blue sky away from the sun " << std::hex << away;
    }
    // The sky switched off: the dome is not drawn.
    const float from = std::atan2(-0.9f, -0.2f);
    const uint32_t with = skyToward(from, "with.png");
    Scene::Environment::eSkyParameters off;
    off.Apply();
    EXPECT_NE(skyToward(from, "without.png"), with);
}

// The mission with "night_rain": drops fall around the camera, pale streaks
// against the dark sky once the weather has run a few quants, none with the
// weather off; no airborne drop is ever left below the ground or the water.
TEST_F(eSceneFrame, NightRainShowsFallingDropsAndNoneWithTheWeatherOff)
{
    // The frame has no sound settings: the preset's sounds stay silent here.
    Scene::Environment::ePreset* preset = Scene::Environment::Presets().FindPreset(eTag("night_rain"));
    ASSERT_NE(preset, nullptr);
    preset->Get<Scene::Environment::eWeatherParameters>("weather")->sound.clear();
    preset->Get<Scene::Environment::eThunderParameters>("thunder")->enable = false;
    ASSERT_TRUE(Scene::Environment::Presets().ApplyPreset(eTag("night_rain")));
    Scene::Environment::eVisualizer* rain = Scene::Environment::GetWeather()->Visualizer();
    ASSERT_NE(rain, nullptr);
    EXPECT_TRUE(Scene::Environment::IsRaining());
    const Vector3 eye(5120.0f, 5120.0f, 300.0f);
    Look(eye, eye + Vector3(0.0f, 600.0f, -150.0f), 0.9f);
    // The game's own view depth: the drops fill what the camera sees.
    Render::CurrentCamera->SetFarOverride(3000);
    Render::CurrentCamera->LookAt(eye, eye + Vector3(0.0f, 600.0f, -150.0f), 0, true);
    auto pale = [](const std::vector<uint32_t>& frame, const std::vector<uint32_t>& dry) {
        int count = 0;
        for (size_t i = 0; i < frame.size(); ++i)
            count += Brightness(frame[i]) > Brightness(dry[i]) + 20 ? 1 : 0;
        return count;
    };
    const std::vector<uint32_t> dry = Frame("dry.png");
    for (int i = 0; i < 30; ++i) {
        eQuantControl::Instance().SetGameTime(eQuantControl::Instance().GetGameTime() + 20);
        rain->Update();
    }
    int airborne = 0;
    for (const Scene::Environment::eWeatherParticle& p : rain->Particles()) {
        if (!p.Alive() || p.Stage() != Scene::Environment::eWeatherParticle::StageAir)
            continue;
        ++airborne;
        EXPECT_GE(p.position.z, Scene::GetTerrainHeight(p.position) - 0.01f);
    }
    EXPECT_GT(airborne, 100);
    const std::vector<uint32_t> wet = Frame("rain.png");
    EXPECT_GT(pale(wet, dry), 50);

    Scene::Environment::eWeatherParameters off;
    off.Apply();
    EXPECT_FALSE(Scene::Environment::IsRaining());
    EXPECT_EQ(pale(Frame("off.png"), dry), 0);
}

// A lightning flash brightens the lit land and puts the picture back when it
// ends; the blind covers the view in its colour and is gone half a second on.
TEST_F(eSceneFrame, AFlashAndTheBlindBrightenTheFrameAndRestoreIt)
{
    eEntity* crate = Nth("crate", 2);
    ASSERT_NE(crate, nullptr);
    const Vector3 at = crate->GetPosition();
    Look(at + Vector3(0, -300, 200), at + Vector3(0, 60, 0), 0.9f);
    const Vector3 ground = at + Vector3(-150, -100, 0);
    const std::vector<uint32_t> before = Frame("before.png");
    {
        Scene::Environment::eThunderFlash flash(0xFFFFFFFFu);
        EXPECT_TRUE(Scene::Environment::IsLightningFlash());
        const std::vector<uint32_t> lit = Frame("lit.png");
        EXPECT_GT(Brightness(At(lit, ground)), Brightness(At(before, ground)) + 20)
            << std::hex << At(lit, ground) << " " << At(before, ground);
        flash.End();
    }
    EXPECT_FALSE(Scene::Environment::IsLightningFlash());
    EXPECT_EQ(Frame("after.png"), before);

    Scene::Environment::BlindScreen(0xFF806040u);
    const std::vector<uint32_t> blind = Frame("blind.png");
    EXPECT_GT(R(At(blind, ground)), R(At(before, ground)) + 40) << std::hex << At(blind, ground);
    eQuantControl::Instance().SetGameTime(eQuantControl::Instance().GetGameTime() + 250);
    const std::vector<uint32_t> fading = Frame("fading.png");
    EXPECT_LT(R(At(fading, ground)), R(At(blind, ground)));
    EXPECT_GT(R(At(fading, ground)), R(At(before, ground)));
    eQuantControl::Instance().SetGameTime(eQuantControl::Instance().GetGameTime() + 250);
    EXPECT_EQ(Frame("unblind.png"), before);
}

// The dome (2700 units round the camera) stands behind everything: land
// farther than its radius shows as it does without a sky, and so does the
// near land; only the empty sky above the horizon takes the dome.
TEST_F(eSceneFrame, FarLandStandsInFrontOfTheSkyDome)
{
    ASSERT_TRUE(Scene::Environment::GetSky()->IsEnabled());
    const Vector3 eye(5120.0f, 1200.0f, 300.0f);
    Look(eye, Vector3(5120.0f, 5200.0f, 0.0f), 0.9f);
    const std::vector<uint32_t> with = Frame("sky.png");
    Scene::Environment::eSkyParameters off;
    off.Apply();
    const std::vector<uint32_t> without = Frame("nosky.png");
    for (float y : {1800.0f, 3000.0f, 4500.0f, 6000.0f}) {
        const Vector3 ground(5120.0f, y, 0.0f);
        EXPECT_EQ(At(with, ground), At(without, ground)) << "land " << y - eye.y << " units away " << std::hex
                                                         << At(with, ground) << " " << At(without, ground);
    }
    size_t changed = 0;
    for (size_t i = 0; i < with.size(); ++i)
        changed += with[i] != without[i];
    EXPECT_GT(changed, with.size() / 50) << "the dome shows above the horizon";
}

// A preset's overlay video, started by the scene view on the apply's event
// 1064: light blend (mode 4) tinted green adds to the green of the battle
// and leaves its red and blue; it loops past its last picture; a preset
// without it stops it and the frame is the battle's alone again.
TEST_F(eSceneFrame, TheOverlayVideoLoopsOverTheBattleInLightBlendTinted)
{
    namespace E = Scene::Environment;
    E::Presets().Append(E::Presets().CreateItem("film"));
    E::ePreset& film = *E::Presets().FindPreset(eTag("film"));
    auto* overlay = film.Get<E::eVideoOverlayParameters>("video_overlay");
    overlay->file = "/video/logo.avi";
    overlay->color = 0xFF00FF00u;
    Look(Vector3(5120.0f, 5000.0f, 600.0f), Vector3(5120.0f, 5400.0f, 0.0f), 0.9f);

    ASSERT_TRUE(E::Presets().ApplyPreset(eTag("film")));
    EXPECT_FALSE(view->OverlayVideo().IsPlaying()) << "off while \"on\" is false";
    const std::vector<uint32_t> battle = Frame("battle.png");

    overlay->on = true;
    ASSERT_TRUE(E::Presets().ApplyPreset(eTag("film")));
    ASSERT_TRUE(view->OverlayVideo().IsPlaying());
    EXPECT_EQ(view->OverlayVideo().File(), "/video/logo.avi");
    const std::vector<uint32_t> covered = Frame("overlay.png");
    ASSERT_EQ(covered.size(), battle.size());
    size_t greener = 0, other = 0;
    for (size_t i = 0; i < battle.size(); ++i) {
        if (G(covered[i]) > G(battle[i]) + 8)
            ++greener;
        if (std::abs(R(covered[i]) - R(battle[i])) > 1 || std::abs(B(covered[i]) - B(battle[i])) > 1)
            ++other;
        if (G(covered[i]) + 1 < G(battle[i]))
            ++other;
    }
    EXPECT_GT(greener, battle.size() / 2) << "the video covers the view";
    EXPECT_EQ(other, 0u) << "a green tint adds only green";

    // The logo has 25 pictures at 25 a second: played on, it starts over.
    for (int i = 0; i < 100 && view->OverlayVideo().FramesShown() <= 25; ++i) {
        GuiFrameTest::g_now += 100 * TicksPerMs(); // the fixture's clock
        Core::RenderFrame();
    }
    EXPECT_GT(view->OverlayVideo().FramesShown(), 25);
    EXPECT_TRUE(view->OverlayVideo().IsPlaying());

    ASSERT_TRUE(E::Presets().ApplyPreset(eTag("day")));
    EXPECT_FALSE(view->OverlayVideo().IsPlaying());
    EXPECT_TRUE(view->OverlayVideo().File().empty());
}

TEST_F(eSceneFrame, AReloadOfTheScenesBitmapsKeepsThePictureAndLeavesCommonOnesAlone)
{
    // Two tufts of the grass packed into the map's common texture, among the
    // mission's crates and soldiers.
    for (float x : {1990.0f, 2010.0f})
        ASSERT_NE(eEntitySpawn("grass_tuft").SetPosition2(x, 2000.0f).Spawn(), nullptr);
    eEntity* crate = Nth("crate", 2);
    ASSERT_NE(crate, nullptr);
    const Vector3 at = crate->GetPosition();
    Look(at + Vector3(0, -300, 200), at + Vector3(0, 60, 0), 0.9f);
    const std::vector<uint32_t> before = Frame("before.png");
    TestSupport::LogCapture log;
    Scene::ReloadSceneBitmaps();
    int skipped = 0;
    for (const auto& line : log.Lines()) {
        EXPECT_NE(line.text.find("Skipped reloading of common bitmap '/texture/demo/grass_tuft'"), std::string::npos)
            << line.text;
        ++skipped;
    }
    EXPECT_EQ(skipped, 1) << "the bitmap both tufts share, once";
    EXPECT_EQ(Frame("after.png"), before) << "the crates' own textures reloaded in place";
    EXPECT_EQ(Render::GetTextureQualityHandler(), &Scene::ReloadSceneBitmaps) << "what a new texture quality runs";
}

// A save's screenshot is the draw pass from the same camera, at 1024 x 768,
// and the save continues through its manager's clone and a restart.
TEST_F(eSceneFrame, ASavesScreenshotIsTheBattleAndTheSaveContinues)
{
    eEntity* crate = Nth("crate", 2);
    ASSERT_NE(crate, nullptr);
    const Vector3 at = crate->GetPosition();
    Look(at + Vector3(0, -300, 200), at + Vector3(0, 60, 0), 0.9f);
    const std::vector<uint32_t> frame = Frame("before_save.png");
    ASSERT_EQ(width, 1024);
    ASSERT_EQ(height, 768);
    const std::string folder = "@/profiles/tester/save/shot/";
    // While the save runs its screenshot stands in for the scene.
    struct eDuringSave : eEventable
    {
        eDuringSave() { Subscribe(1037); }
        void OnEvent(eEventMessage&) override { shown = Scene::ScreenShotView()->GetSprite() != nullptr; }
        bool shown = false;
    } during;
    Scene::Manager()->SaveGame(folder);
    ASSERT_TRUE(Scene::Manager()->SaveSucceeded());
    EXPECT_TRUE(during.shown);
    EXPECT_EQ(Scene::ScreenShotView()->GetSprite(), nullptr) << "and goes when it ends";

    std::ifstream in(IO::ExpandPath(folder + "screenshot.jpg"), std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(file.empty());
    std::filesystem::path kept = scratch / "screenshot.jpg";
    std::ofstream(kept, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    Platform::ImageFiles::eInfo info;
    std::vector<uint32_t> picture;
    std::string error;
    ASSERT_TRUE(Platform::ImageFiles::Decode(Platform::ImageFiles::eKind::JPEG, file.data(), file.size(), info,
                                             picture, error))
        << error;
    EXPECT_EQ(info.width, 1024);
    EXPECT_EQ(info.height, 768);
    // Within JPEG error: the mean difference per channel stays small, over
    // rows the front end's page leaves free (the frame has it on top).
    double difference = 0;
    int counted = 0;
    for (int y = 300; y < 600; ++y)
        for (int x = 0; x < 1024; ++x) {
            const size_t i = size_t(y) * 1024 + size_t(x);
            difference += std::abs(R(frame[i]) - R(picture[i])) + std::abs(G(frame[i]) - G(picture[i])) +
                          std::abs(B(frame[i]) - B(picture[i]));
            counted += 3;
        }
    EXPECT_LT(difference / counted, 4.0);
    const uint32_t wood = At(picture, at + Vector3(0, 0, 7));
    EXPECT_GT(R(wood), B(wood) + 20) << std::hex << wood;
    EXPECT_TRUE(IsLand(At(picture, at + Vector3(150, -100, 0))));

    // The load page's way in: the save's entry, its manager cloned and
    // installed, restarted; the battle runs on.
    Scene::eSaveList list("@/profiles/tester/save/");
    const Scene::eSaveInfo* entry = list.Find(folder);
    ASSERT_NE(entry, nullptr);
    Scene::eManager* copy = entry->manager->Clone();
    Scene::InstallManager(copy);
    copy->Restart();
    ASSERT_NE(Scene::GetScene(), nullptr);
    EXPECT_TRUE(copy->IsStarted());
    EXPECT_EQ(copy->GetSaveFolder(), folder);
    ASSERT_NE(Nth("crate", 2), nullptr);
    EXPECT_NEAR(Nth("crate", 2)->GetPosition().x, at.x, 0.01f);
    EXPECT_NEAR(Nth("crate", 2)->GetPosition().y, at.y, 0.01f);
    for (int q = 0; q < 20; ++q)
        eQuantControl::Instance().RunQuant();
    EXPECT_NE(Scene::GetScene()->GetQuantChecksum(), 0u);
    const std::vector<uint32_t> after = Frame("after_restart.png");
    EXPECT_EQ(after.size(), frame.size());
}

// A blast beside the demo truck, stepped through the scene's quants, leaves
// the steel's first scorch stage on the hull where the wave met it: the
// mark, its decal cast onto the hull's own mesh around the hit point, and
// the armour left there is what the mark's damage left.
TEST_F(eSceneFrame, ABlastScorchesTheTruckWhereItHitAndLowersItsArmourThere)
{
    auto* truck = static_cast<eGameEntity*>(Nth("truck"));
    ASSERT_NE(truck, nullptr);
    Entity::eVolume* hull = truck->GetVolumes().FindByName(eTag("hull"));
    ASSERT_NE(hull, nullptr);
    hull->Refresh();
    const Matrix34 world = hull->GetWorldMatrix();
    Vector3 out = world.RotateVector(Vector3(0.0f, 1.0f, 0.0f));
    Vector3::Normalize(out);
    const Vector3 side = world.TransformPoint(Vector3(0.0f, 25.0f, 0.0f));
    const Vector3 centre = side + out * 30.0f;
    Look(side + out * 160.0f + Vector3(0.0f, 0.0f, 40.0f), side, 0.5f);
    const std::vector<uint32_t> before = Frame("blast_before.png");

    Damage::eEffectDescBlastwave desc;
    desc.energy = 6.0f;
    desc.r0 = 20.0f;
    desc.r1 = 120.0f;
    desc.Apply(centre, Vector3(0.0f, 0.0f, 1.0f), Scene::Stats::eCause());
    ASSERT_EQ(Damage::GetEffectList().Effects().size(), 1u);
    for (int q = 0; q < 400 && !Damage::GetEffectList().Effects().empty(); ++q)
        eQuantControl::Instance().RunQuant();
    EXPECT_TRUE(Damage::GetEffectList().Effects().empty()) << "the wave ends after its front passed r1";
    // The dust the blast raised settles before the picture.
    for (int q = 0; q < 100; ++q)
        eQuantControl::Instance().RunQuant();

    // The first mark on the hull is this wave's (the wheel it broke sets
    // off the engine's own blast, which leaves marks of its own).
    const Entity::eWoundMark* mark = nullptr;
    for (const Entity::eWoundMark& m : truck->GetArmor().wounds.marks)
        if (m.volumeName == eTag("hull") && !mark)
            mark = &m;
    ASSERT_NE(mark, nullptr);
    const Vector3 at = mark->GetWorldPosition();
    EXPECT_LT(std::fabs((at - side).x) + std::fabs((at - side).y) + std::fabs((at - side).z), 2.0f)
        << "the mark sits where the ray from the centre met the hull";
    // EnergyAt(30) = 5.4, 27 raw over the hull's blast durability of 60.
    EXPECT_NEAR(mark->damage, 0.45f, 1e-4f);
    Entity::eVolumeHit probe;
    probe.position = at;
    probe.volume = hull;
    EXPECT_FLOAT_EQ(Entity::eArmorHit(*truck, nullptr, probe, nullptr).GetRemaining(), 1.0f - mark->damage);

    // The stage's decal lies on the hull's face, around the hit point.
    ASSERT_EQ(mark->decals.size(), 1u);
    const eMeshDecalViewPool& pool = eMeshDecalViewPool::GetForBone(*hull->GetBone());
    const eMeshDecalView* view = nullptr;
    for (const eMeshDecalView* v : pool.GetViews())
        for (const eMeshDecalEntry& entry : v->GetEntries())
            if (entry.id == mark->decals[0])
                view = v;
    ASSERT_NE(view, nullptr);
    eMeshDecalMesh* mesh = view->GetDecalMesh();
    const auto* data = static_cast<const float*>(mesh->LockVertices(eVideoMesh::LockRead, 0, 0));
    const Matrix34& bone = hull->GetBone()->GetWorldMatrix();
    Box3 patch(bone.TransformPoint(Vector3(data[0], data[1], data[2])), bone.TransformPoint(Vector3(data[0], data[1], data[2])));
    for (int i = 1; i < mesh->usedVertices; ++i)
        patch.AddPoint(bone.TransformPoint(Vector3(data[i * 9], data[i * 9 + 1], data[i * 9 + 2])));
    mesh->UnlockVertices();
    EXPECT_NEAR(patch.min.x, side.x, 0.5f);
    EXPECT_NEAR(patch.max.x, side.x, 0.5f) << "flat on the side face";
    EXPECT_LT(patch.min.y, at.y);
    EXPECT_GT(patch.max.y, at.y);
    EXPECT_LT(patch.min.z, at.z);
    EXPECT_GT(patch.max.z, at.z);
    const std::vector<uint32_t> after = Frame("blast_after.png");
    ASSERT_EQ(after.size(), before.size());
    // In the picture: the scorch's dark grey in place of the hull's green at the hit point.
    const uint32_t was = At(before, at), now = At(after, at);
    EXPECT_GT(G(was), R(was) + 10) << std::hex << was;
    EXPECT_LT(G(now) + 16, G(was)) << std::hex << now;
    EXPECT_LE(std::abs(R(now) - G(now)) + std::abs(G(now) - B(now)), 8) << std::hex << now;
}

TEST_F(eSceneFrame, TheFieldGunHangsAtTheTrucksHitchAndGLinkWantsTwoEntities)
{
    eGameEntity* truck = Scene::FindEntityById(0x8007);
    eGameEntity* gun = Scene::FindEntityById(0x8009);
    ASSERT_TRUE(truck && gun);
    ASSERT_EQ(gun->GetCarrier(), truck);
    EXPECT_EQ(gun->GetPlaceLink().GetKind(), Entity::ePlaceLink::KindTowed);
    EXPECT_EQ(truck->GetPlaceLink().FindLinkedByPlaceKind(), gun);
    const Vector3 hitch = truck->GetSkeleton()->FindBone(eTag("link2"))->GetWorldPosition();
    const Vector3 eye = gun->GetSkeleton()->FindBone(eTag("link1"))->GetWorldPosition();
    EXPECT_LT(std::hypot(hitch.x - eye.x, hitch.y - eye.y), 1.0f) << hitch.x << " " << hitch.y << " / " << eye.x
                                                                  << " " << eye.y;
    EXPECT_LT(std::fabs(hitch.z - eye.z), 20.0f);
    TestSupport::LogCapture log;
    ActiveTemplate::ExecuteConsoleLine("g_link");
    EXPECT_TRUE(log.Contains("Selection must include 2 entities", 3));
}

// The machine gun's weapon, linked by its place "mg", sits at the mount bone
// and is drawn there in the main pass: its skeleton is in the frame's draw
// list with its box around the mount, and the mount's pixel is not ground.
TEST_F(eSceneFrame, TheTrucksGunWeaponLinkedByItsPlaceDrawsAtItsMount)
{
    eGameEntity* gun = Scene::FindEntityById(0x8011);
    ASSERT_NE(gun, nullptr);
    eGameEntity* weapon = nullptr;
    for (const eRefPtr<eEntity>& entity : Scene::GetScene()->GetEntities())
        if ((entity->GetKind() & eEntity::KindGameEntity) && entity->GetDefinitionName() == "rifle" &&
            static_cast<eGameEntity&>(*entity).GetCarrier() == gun)
            weapon = static_cast<eGameEntity*>(entity.Get());
    ASSERT_NE(weapon, nullptr) << "the gun's weapon entity";
    ASSERT_NE(weapon->GetSkeleton(), nullptr);
    const Vector3 mount = gun->GetSkeleton()->FindBone(eTag("mg"))->GetWorldPosition();
    const Vector3 at = weapon->GetPosition();
    EXPECT_LT((at - mount).Length(), 1.0f) << at.x << " " << at.y << " " << at.z;
    Look(mount + Vector3(-60, -90, 40), mount, 0.5f);
    Frame("mg_settle.png");
    const std::vector<uint32_t> pixels = Frame("mg.png");
    bool drawn = false;
    for (const Scene::eDrawEntry& entry : Scene::GetDrawList())
        drawn |= entry.skeleton == weapon->GetSkeleton() && (entry.mask & Scene::PassMain) != 0;
    EXPECT_TRUE(drawn) << "the weapon in the main pass";
    const Box3& box = weapon->GetSkeleton()->GetViewBox();
    EXPECT_TRUE(box.min.x - 1.0f <= mount.x && mount.x <= box.max.x + 1.0f && box.min.y - 1.0f <= mount.y &&
                mount.y <= box.max.y + 1.0f)
        << "the drawn box holds the mount";
    EXPECT_FALSE(IsLand(At(pixels, mount))) << std::hex << At(pixels, mount);
}

// The incendiary grenade beside the burnable crate goes off, its fire heats
// the crate until it ignites, and the flames its burning hangs on their
// bones draw above it: the pixels over the crate change from the frame
// before the ignition.
TEST_F(eSceneFrame, TheGrenadesFireSetsTheCrateAlightAndItsFlamesDrawAboveIt)
{
    auto* crate = static_cast<eGameEntity*>(Nth("crate_burnable"));
    ASSERT_NE(crate, nullptr);
    const SoftLink<eEntity> held(crate);
    const Vector3 top = crate->GetPosition() + Vector3(0, 0, 14);
    Look(top + Vector3(0, -160, 60), top, 0.6f);
    const auto burning = [crate] { return Entity::eBurning::OfEntity(crate, false); };
    int q = 0;
    for (; q < 1500 && !(burning() && burning()->GetHeatLevel() > 0.97f); ++q)
        eQuantControl::Instance().RunQuant();
    ASSERT_TRUE(held.Get());
    ASSERT_NE(burning(), nullptr) << "the fire reached the crate";
    ASSERT_FALSE(burning()->IsOnFire());
    Frame("fire_settle.png");
    const std::vector<uint32_t> before = Frame("fire_before.png");
    for (; q < 1500 && !burning()->IsOnFire(); ++q)
        eQuantControl::Instance().RunQuant();
    ASSERT_TRUE(burning()->IsOnFire()) << "the crate ignited";
    ASSERT_FALSE(burning()->GetItems().empty());
    for (int i = 0; i < 3; ++i)
        eQuantControl::Instance().RunQuant();
    // The frame that sees the flames' views start measures their boxes; the next draws them.
    Frame("fire_started.png");
    const std::vector<uint32_t> after = Frame("fire_burning.png");
    // Above the crate's top: 0.1 to 1 m over it, as wide as the crate.
    const auto pixel = [this](const Vector3& point) {
        const Vector3 ndc = Matrix44::TransformCoord(point, Render::CurrentCamera->GetViewProjection());
        return std::pair<int, int>(int((ndc.x + 1.0f) * 0.5f * float(width)), int((1.0f - ndc.y) * 0.5f * float(height)));
    };
    const auto [x0, y0] = pixel(top + Vector3(-8, 0, 2));
    const auto [x1, y1] = pixel(top + Vector3(8, 0, 20));
    const int left = std::min(x0, x1), right = std::max(x0, x1), high = std::min(y0, y1), low = std::max(y0, y1);
    int changed = 0;
    for (int y = std::max(high, 0); y < std::min(low, height); ++y)
        for (int x = std::max(left, 0); x < std::min(right, width); ++x)
            changed += before[size_t(y) * size_t(width) + size_t(x)] != after[size_t(y) * size_t(width) + size_t(x)];
    EXPECT_GT(changed, (right - left) * (low - high) / 4) << "the flames over the crate";

    // The entity debug drawing writes the burning's state in red over it.
    *Core::eConsoleVar::Find<bool>("v_burning") = true;
    Frame("fire_label_started.png");
    const std::vector<uint32_t> labelled = Frame("fire_label.png");
    const auto [lx, ly] = pixel(burning()->GetDebugPoint());
    // Copied: clang 14 refuses to capture structured bindings.
    const auto red = [&, lx = lx, ly = ly](const std::vector<uint32_t>& pixels) {
        int n = 0;
        for (int y = std::max(ly - 30, 0); y < std::min(ly + 30, height); ++y)
            for (int x = std::max(lx - 150, 0); x < std::min(lx + 150, width); ++x) {
                const uint32_t p = pixels[size_t(y) * size_t(width) + size_t(x)];
                n += R(p) > 180 && G(p) < 90 && B(p) < 90;
            }
        return n;
    };
    EXPECT_GT(red(labelled), red(after) + 20) << "\"hC : ..., tL : ..., i : ...\" in red";
}

// v_boarder over the truck: every vertex of its graph with a bone (the
// doors green, the cab yellow, the gun's place on the mount and the gun's
// seat red) shows its colour at the bone; without the switch the same
// spots hold none of it.
TEST_F(eSceneFrame, TheBoarderOverlayShowsTheTrucksVerticesInTheirColoursAtTheirBones)
{
    eGameEntity* truck = Scene::FindEntityById(0x8007);
    ASSERT_NE(truck, nullptr);
    const Entity::eBoarder& boarder = truck->GetBoarder();
    ASSERT_FALSE(boarder.GetVertices().empty()) << "the truck built its graph when it was refreshed";
    const Vector3 at = truck->GetPosition();
    Look(at + Vector3(0, -160, 220), at + Vector3(0, 0, 20), 0.9f);
    // Pixels of the colour near the bone's projection.
    auto count = [&](const std::vector<uint32_t>& frame, const Vector3& point, uint32_t colour) {
        const Vector3 ndc = Matrix44::TransformCoord(point, Render::CurrentCamera->GetViewProjection());
        const int cx = int((ndc.x + 1.0f) * 0.5f * float(width));
        const int cy = int((1.0f - ndc.y) * 0.5f * float(height));
        int n = 0;
        for (int y = std::max(cy - 14, 0); y <= std::min(cy + 14, height - 1); ++y)
            for (int x = std::max(cx - 14, 0); x <= std::min(cx + 14, width - 1); ++x) {
                const uint32_t p = frame[size_t(y) * size_t(width) + size_t(x)];
                n += std::abs(R(p) - int((colour >> 16) & 0xFF)) < 40 && std::abs(G(p) - int((colour >> 8) & 0xFF)) < 40 &&
                     std::abs(B(p) - int(colour & 0xFF)) < 40;
            }
        return n;
    };
    const std::vector<uint32_t> plain = Frame("boarder_off.png");
    Scene::v_boarder.value = 1;
    const std::vector<uint32_t> shown = Frame("boarder_on.png");
    Scene::v_boarder.value = 0;
    int drawn = 0;
    for (const Entity::eBoarder::eVertex& vertex : boarder.GetVertices()) {
        if (!vertex.bone)
            continue;
        ++drawn;
        const uint32_t colour = Entity::eBoarder::VertexColour(vertex.kind);
        const Vector3 point = vertex.bone->GetWorldPosition();
        const std::string name = vertex.bone->GetNameTag().Str();
        EXPECT_GT(count(shown, point, colour), 3) << name;
        EXPECT_EQ(count(plain, point, colour), 0) << name;
    }
    EXPECT_EQ(drawn, 6) << "two doors, the cab, the mount, the gun's step and seat";
}

TEST_F(eSceneFrame, TheGroundAfterTheCraterAndTheEmbankmentIsTheSameWithoutADevice)
{
    // The ground over both patches, on the headless GL device.
    auto ground = [] {
        std::vector<float> heights;
        for (const char* name : {"shell_crater", "embankment"}) {
            const eEntity* patch = Nth(name);
            if (!patch)
                return std::vector<float>();
            const Vector3 c = patch->GetPosition();
            for (float dx = -140.0f; dx <= 140.0f; dx += 7.0f)
                for (float dy = -110.0f; dy <= 110.0f; dy += 7.0f)
                    heights.push_back(Scene::GetTerrainHeight(c + Vector3(dx, dy, 0)));
        }
        return heights;
    };
    const std::vector<float> drawn = ground();
    ASSERT_FALSE(drawn.empty());
    // The mission again, its definitions and meshes read anew without a device.
    Scene::Manager()->Unload();
    Entity::ReleaseEntityData();
    Entity::LoadEntityData();
    eRenderDevice* device = RenderDevice();
    SetRenderDevice(nullptr);
    // A run without a device packs no common textures.
    BitmapManager::ReleaseBitmapManager();
    BitmapManager::RegisterBitmapManager();
    Scene::Manager()->Start("single/demo/demo", "demo", "", true);
    const std::vector<float> headless = ground();
    const eEntity* crater = Nth("shell_crater");
    const float bottom = crater ? Scene::GetTerrainHeight(crater->GetPosition()) - crater->GetPosition().z : 0.0f;
    Scene::Manager()->Unload();
    SetRenderDevice(device);
    BitmapManager::LoadTextureMap();
    ASSERT_EQ(headless.size(), drawn.size());
    for (size_t i = 0; i < drawn.size(); ++i)
        ASSERT_EQ(headless[i], drawn[i]) << i;
    EXPECT_NEAR(bottom, -30.0f, 1.5f) << "the crater's floor, without a device too";
}

TEST_F(eSceneFrame, TheShellCraterCutsItsHoleIntoTheMapMeshAndTheGroundThereIsTheCraters)
{
    eEntity* crater = Nth("shell_crater");
    ASSERT_NE(crater, nullptr);
    const Vector3 c = crater->GetPosition();
    // The bowl: 30 below the rim at the centre, rising to the rim 100 out.
    for (float r : {0.0f, 30.0f, 60.0f})
        EXPECT_NEAR(Scene::GetTerrainHeight(c + Vector3(r, 0, 0)), c.z - 30.0f + 0.3f * r, 1.5f) << r;
    EXPECT_TRUE(Entity::eLandPatchExtender::IsMeshApplied(crater));
    const eBigPolyView* map = nullptr;
    Scene::GetLandEntity()->GetSkeleton()->ForEachView(eView::TypePoly, [&map](eView& v) {
        if (!map)
            map = dynamic_cast<const eBigPolyView*>(&v);
    });
    ASSERT_TRUE(map && map->GetBigMesh());
    EXPECT_GT(map->GetBigMesh()->removedTriangles, 0);

    // The map's embankment beside it: its ridge 12 over where it stands.
    const eEntity* embankment = Nth("embankment");
    ASSERT_NE(embankment, nullptr);
    EXPECT_NEAR(Scene::GetTerrainHeight(embankment->GetPosition()), embankment->GetPosition().z + 12.0f, 1.0f);
    EXPECT_TRUE(Entity::eLandPatchExtender::IsMeshApplied(embankment));

    // From above: the dirt bowl shows through the hole, the meadow around it.
    Look(c + Vector3(0, -1, 500), c, 0.9f);
    const std::vector<uint32_t> cut = Frame("shell_crater.png");
    for (float r : {0.0f, 40.0f})
        EXPECT_FALSE(IsLand(At(cut, c + Vector3(r, 0, 0.3f * r - 30.0f)))) << "in the hole, " << r;
    EXPECT_TRUE(IsLand(At(cut, c + Vector3(140, 0, 0)))) << "the meadow beyond the rim";
    // Without the bowl the hole is empty: the ground there is gone.
    Entity::SetBoneVisible(crater, eTag("bowl"), false);
    const std::vector<uint32_t> empty = Frame("shell_crater_hole.png");
    EXPECT_NE(At(empty, c), At(cut, c));
    EXPECT_FALSE(IsLand(At(empty, c)));
}

// The demo's engine and wagon stand on the embankment's rails: their bodies
// cover the rails' pixels, and hidden they show the rails again.
// The camera term with the camera the device draws through: looking down
// into the village the frame shows its ground and the term reads visible;
// on its east edge, partial; over the landing ground the village lies off
// the frame and the term reads invisible.
TEST_F(eSceneFrame, TheCameraTermReadsTheVillageAsTheFrameShowsIt)
{
    const Vector3 village(1160, 1730, Scene::GetTerrainHeight(Vector3(1160, 1730, 0)));
    struct Case
    {
        Vector2 at;
        int expected;
        const char* name;
    };
    const Case cases[] = {
        {{1160, 1730}, Helper::eTerm_camera::Visible, "village_visible.png"},
        {{1250, 1730}, Helper::eTerm_camera::Partial, "village_partial.png"},
        {{3000, 3000}, Helper::eTerm_camera::Invisible, "village_invisible.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const float ground = Scene::GetTerrainHeight(Vector3(c.at.x, c.at.y, 0));
        Look(Vector3(c.at.x, c.at.y + 1, ground + 50), Vector3(c.at.x, c.at.y, ground), 0.9f);
        const std::vector<uint32_t> frame = Frame(c.name);
        Helper::eTerm_camera term;
        {
            eSDLReader reader(eSDLSource{std::string("{zone village} {appearance visible}")});
            DDA::Load(term, reader);
        }
        XRndScope seed(12345);
        term.OnStart();
        term.ClearEvaluated();
        Helper::eScriptContext context;
        term.Value(context);
        EXPECT_EQ(term.measured, c.expected) << "fraction " << term.lastFraction;
        // Where the village's middle falls in the drawn frame.
        const Vector3 ndc = Matrix44::TransformCoord(village, Render::CurrentCamera->GetViewProjection());
        const bool onFrame = std::fabs(ndc.x) <= 1.0f && std::fabs(ndc.y) <= 1.0f && ndc.z >= 0.0f && ndc.z <= 1.0f;
        EXPECT_EQ(onFrame, c.expected == Helper::eTerm_camera::Visible);
        if (c.expected != Helper::eTerm_camera::Invisible) {
            const Vector3 middle(c.at.x, c.at.y, ground);
            EXPECT_TRUE(IsLand(At(frame, middle))) << std::hex << At(frame, middle);
        }
    }
}

// The cottage seen from above: its roof gives way to the furnished floor
// while a Blue soldier stands inside, and comes back once he has left.
TEST_F(eSceneFrame, TheCottagesRoofGivesWayToItsInteriorWhileABlueSoldierIsInside)
{
    eEntity* cottage = Scene::FindEntityById(0x8010);
    eActor* blue = Scene::FindActorById(1);
    ASSERT_TRUE(cottage && blue);
    ASSERT_EQ(cottage->GetDefinitionName(), "cottage");
    Helper::eEdifice* edifice = nullptr;
    for (size_t i = 0; i < Helper::Edifices().Size(); ++i)
        if (Helper::Edifices().Item(i)->name == eTag("cottage"))
            edifice = Helper::Edifices().Item(i);
    ASSERT_NE(edifice, nullptr);
    const Vector3 at = cottage->GetPosition();
    Look(at + Vector3(0, 1, 320), at, 0.9f);
    // Roof points clear of the middle, where the soldier will stand.
    std::vector<Vector3> roof;
    for (float dx : {-14.0f, 14.0f})
        for (float dy : {-9.0f, 9.0f})
            roof.push_back(at + Vector3(dx, dy, 54));
    const auto pixels = [&](const std::vector<uint32_t>& frame) {
        std::vector<uint32_t> seen;
        for (const Vector3& point : roof)
            seen.push_back(At(frame, point));
        return seen;
    };
    const auto settle = [&](bool occupied) {
        for (int q = 0; q < 40 && edifice->occupied != occupied; ++q)
            eQuantControl::Instance().RunQuant();
        return edifice->occupied == occupied;
    };
    eQuantControl::Instance().RunQuant();
    const std::vector<uint32_t> closed = pixels(Frame("cottage_closed.png"));
    const Vector3 home = blue->GetPosition();
    const auto teleport = [&](const Vector3& to) {
        blue->Placement().T = Vector3(to.x, to.y, blue->GetPosition().z);
        blue->UpdatePlacementAll();
    };
    blue->SetOperatable(true);
    teleport(at);
    ASSERT_TRUE(settle(true)) << "the check finds him inside";
    const std::vector<uint32_t> open = pixels(Frame("cottage_open.png"));
    for (size_t i = 0; i < roof.size(); ++i)
        EXPECT_NE(open[i], closed[i]) << "roof point " << i << " still shows the roof: " << std::hex << open[i];
    teleport(home);
    ASSERT_TRUE(settle(false)) << "he has left";
    const std::vector<uint32_t> again = pixels(Frame("cottage_again.png"));
    EXPECT_EQ(again, closed) << "the roof is back as it was";
}

TEST_F(eSceneFrame, TheDemoTrainStandsOnTheRails)
{
    eEntity* engine = Nth("locomotive");
    eEntity* wagon = Nth("rail_car");
    ASSERT_NE(engine, nullptr);
    ASSERT_NE(wagon, nullptr);
    const Vector3 c = engine->GetPosition();
    Look(c + Vector3(0, -120, 200), c, 0.9f);
    const std::vector<uint32_t> shown = Frame("train_on.png");
    std::function<void(eBone&)> hide = [&](eBone& bone) {
        bone.SetVisibility(false);
        for (eBone* child : bone.GetChildren())
            hide(*child);
    };
    hide(*engine->GetSkeleton());
    hide(*wagon->GetSkeleton());
    const std::vector<uint32_t> hidden = Frame("train_off.png");
    for (const eEntity* car : {engine, wagon}) {
        const Vector3 body = car->GetPosition() + Vector3(0, 0, 15);
        EXPECT_NE(At(shown, body), At(hidden, body)) << car->GetDefinitionName();
    }
}

TEST_F(eSceneFrame, VRailsDrawsTheSegmentsActivePathsOverTheEmbankment)
{
    eEntity* segment = Nth("rail_switch");
    ASSERT_NE(segment, nullptr);
    const Entity::eRailway* switchRail = Entity::eRailway::OfEntity(segment);
    ASSERT_TRUE(switchRail && switchRail->GetActiveTrajectory());
    const Vector3 c = segment->GetPosition();
    // The demo's train stands on these rails: hidden here, so that every
    // segment's way shows.
    std::function<void(eBone&)> hide = [&](eBone& bone) {
        bone.SetVisibility(false);
        for (eBone* child : bone.GetChildren())
            hide(*child);
    };
    for (uint16_t id : {0x8090, 0x8091})
        if (eEntity* car = Scene::FindEntityById(id); car && car->GetSkeleton())
            hide(*car->GetSkeleton());
    Look(c + Vector3(0, -60, 260), c, 0.9f);
    const std::vector<uint32_t> plain = Frame("rails_off.png");
    Entity::v_rails.value = 1;
    const std::vector<uint32_t> drawn = Frame("rails_on.png");
    Entity::v_rails.value = 0;
    // What changed is the lines: blue-red gradient steps and green ones,
    // on the rails' band across the frame (the sleepers and the blade cover some).
    auto lineColour = [](uint32_t p) {
        return (G(p) > 180 && R(p) < 90 && B(p) < 90) || (G(p) < 90 && R(p) + B(p) > 180);
    };
    int changed = 0, coloured = 0;
    for (size_t i = 0; i < plain.size(); ++i)
        if (plain[i] != drawn[i]) {
            ++changed;
            coloured += lineColour(drawn[i]);
        }
    EXPECT_GT(coloured, 100);
    EXPECT_GE(coloured * 10, changed * 8) << "nothing else changed";
    // Each segment's way passes its own pixels.
    for (uint16_t id : {0x8070, 0x8071, 0x8072}) {
        const Entity::eRailway* rail = Entity::eRailway::OfEntity(Scene::FindEntityById(id));
        ASSERT_NE(rail, nullptr);
        const Trajectory::Basic* way = rail->GetActiveTrajectory();
        ASSERT_NE(way, nullptr);
        int hits = 0;
        for (float t = 0.05f; t < 1.0f; t += 0.1f) {
            const Vector3 point = Scene::GroundPoint(way->Point(t), 0.0f);
            hits += At(plain, point) != At(drawn, point);
        }
        EXPECT_GT(hits, 0) << id;
    }
}

// An autosave runs inside a quant, with the synchronised generator current:
// its screenshot's draw pass, with pulsing lamps due in view, draws nothing
// from it, so the game goes on as it would have without the save.
TEST_F(eSceneFrame, AScreenshotTakenInsideAQuantLeavesTheSynchronisedSequenceAlone)
{
    for (int q = 0; q < 60; ++q)
        eQuantControl::Instance().RunQuant();
    eEntity* lamp = Nth("lamp_post");
    ASSERT_NE(lamp, nullptr);
    int lights = 0;
    lamp->GetSkeleton()->ForEachView(eView::TypeLight, [&lights](eView& view) {
        static_cast<eLightView&>(view).SetPulse({0.5f, 0.2f});
        view.SetShown(eView::RequestShow);
        ++lights;
    });
    ASSERT_GT(lights, 0);
    const Vector3 at = lamp->GetPosition();
    Look(at + Vector3(0, -300, 200), at + Vector3(0, 60, 0), 0.9f);
    // The lamps pulse in the frame drawn here and are due again at the save.
    Frame("pulsing.png");
    for (int q = 0; q < 40; ++q)
        eQuantControl::Instance().RunQuant();
    eQuantControl::Instance().PushSyncMode(true);
    const uint32_t seed = XRnd::synced.Seed(), count = XRnd::synced.Count();
    Scene::Manager()->SaveGame("@/profiles/tester/save/inquant/");
    EXPECT_TRUE(Scene::Manager()->SaveSucceeded());
    EXPECT_EQ(XRnd::synced.Count(), count);
    EXPECT_EQ(XRnd::synced.Seed(), seed);
    EXPECT_TRUE(XRnd::IsSyncedCurrent());
    eQuantControl::Instance().PopSyncMode();
}

// v_patherId rings each actor with its pather type's radius in yellow: the
// truck's ring of 1.5 m shows on the ground beside it.
TEST_F(eSceneFrame, ThePatherOverlayRingsTheTruck)
{
    eEntity* truck = Nth("truck");
    ASSERT_NE(truck, nullptr);
    const Vector3 at = truck->GetPosition();
    Look(at + Vector3(0, -10, 400), at, 0.9f);
    const std::vector<uint32_t> before = Frame("pather_off.png");
    int* overlay = Core::eConsoleVar::Find<int>("v_patherId");
    ASSERT_NE(overlay, nullptr);
    *overlay = 1;
    const std::vector<uint32_t> after = Frame("pather_on.png");
    *overlay = 0;
    auto yellow = [](uint32_t p) { return R(p) > 180 && G(p) > 180 && B(p) < 90; };
    int added = 0;
    for (size_t i = 0; i < after.size(); ++i)
        added += yellow(after[i]) && !yellow(before[i]);
    EXPECT_GT(added, 40) << "the ring's pixels";
    // Somewhere on the circle of 30 units round the truck the ring is drawn.
    bool onRing = false;
    for (int k = 0; k < 32 && !onRing; ++k) {
        const float a = float(k) * 6.2831853f / 32.0f;
        const Vector3 p = at + Vector3(30.0f * std::cos(a), 30.0f * std::sin(a), 0.0f);
        onRing = yellow(At(after, p)) && !yellow(At(before, p));
    }
    EXPECT_TRUE(onRing);
}

namespace {

// No point of the path lies in an impassable obstacle of the network.
bool AvoidsBlocks(const Pather::eNetwork& net, const Pather::ePath& path)
{
    Pather::eAgent probe;
    probe.SetType(net.type);
    for (const Vector3& p : path.points)
        if (net.IsPointBlocked(probe, Vector2(p.x, p.y)))
            return false;
    return true;
}

} // namespace

TEST_F(eSceneFrame, RiflemenPlanAroundTheHouseAndSettledCratesOnTheHumanNetwork)
{
    const uint8_t human = Pather::FindProfile("human");
    Pather::eNetwork* net = Pather::GetNetwork(human);
    ASSERT_NE(net, nullptr) << "the loading step builds the soldiers' network";
    eActor* rifleman = static_cast<eActor*>(Scene::FindEntityById(0x8000));
    eEntity* house = Scene::FindEntityById(0x800a);
    ASSERT_TRUE(rifleman && house);
    Pather::eAgent agent;
    agent.SetEntity(rifleman);
    const Vector2 at(house->GetPosition().x, house->GetPosition().y);
    ASSERT_TRUE(net->IsPointBlocked(agent, at)) << "the house stands in the network";
    {
        Pather::Task::ePointExact task(at + Vector2(250, 0));
        Pather::ePath path;
        ASSERT_TRUE(task.Plan(agent, path, at - Vector2(250, 0)));
        EXPECT_GT(path.points.size(), 2u);
        EXPECT_TRUE(AvoidsBlocks(*net, path));
        EXPECT_GE(path.cost, 500.0f);
    }
    // The dropped crates come to rest; their obstacles then enter the network.
    eEntity* crate = Scene::FindEntityById(0x1);
    ASSERT_NE(crate, nullptr);
    for (int i = 0; i < 400; ++i)
        eQuantControl::Instance().RunQuant();
    ASSERT_FALSE(static_cast<eGameEntity*>(crate)->IsSimulating());
    bool entered = false;
    for (const Pather::eNetwork::Obstacle& o : net->obstacles)
        entered = entered || (o.InUse() && o.entity == crate);
    EXPECT_TRUE(entered);
    const Vector2 landed(crate->GetPosition().x, crate->GetPosition().y);
    Pather::Task::ePointExact task(landed + Vector2(0, 120));
    Pather::ePath path;
    ASSERT_TRUE(task.Plan(agent, path, landed - Vector2(0, 120)));
    EXPECT_GT(path.points.size(), 2u) << "the path turns aside around the crate";
    EXPECT_TRUE(AvoidsBlocks(*net, path));
}

TEST_F(eSceneFrame, TheNetworkDumpWritesTheCostMapAndTheNodeList)
{
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(scratch);
    TestSupport::ConsoleLines console;
    console.Run("dbg_pnetDump 0");
    std::filesystem::current_path(before);
    EXPECT_TRUE(console.log.Contains("dump done", 1));
    ASSERT_TRUE(std::filesystem::exists(scratch / "network-dump.log"));
    ASSERT_TRUE(std::filesystem::exists(scratch / "cost-map.tga"));
    std::ifstream text(scratch / "network-dump.log");
    std::string first;
    std::getline(text, first);
    EXPECT_EQ(first.rfind("node #0 cost ", 0), 0u) << first;

    std::unique_ptr<Bitmap::eImage> image = Bitmap::OpenImageStream(
        std::make_unique<IO::eFileStream>((scratch / "cost-map.tga").string(), IO::STREAM_READ), "cost-map.tga");
    ASSERT_NE(image, nullptr);
    const Point2i size = image->GetSize();
    const Terrain::eHeightmap::Level& level = Terrain::GetTerritory()->GetHeightmap().GetLevel(0);
    ASSERT_EQ(size.x, level.width);
    ASSERT_EQ(size.y, level.height);
    std::vector<uint32_t> pixels(size_t(size.x) * size_t(size.y));
    ePixelBuffer buffer;
    buffer.data = reinterpret_cast<uint8_t*>(pixels.data());
    buffer.pitch = size.x * 4;
    buffer.width = size.x;
    buffer.height = size.y;
    image->LoadToSurface(buffer, {0, 0, size.x, size.y});
    const Pather::eProfile& profile = *Pather::GetProfile(Pather::FindProfile("human"));
    int free = 0, deep = 0;
    for (int y = 0; y < level.height; ++y)
        for (int x = 0; x < level.width; ++x) {
            const uint16_t word = level.At(x, y).word;
            const int height = (word >> 11) & 15;
            const float b = profile.terrainCost[word & 15], d = height < 15 ? profile.heightCost[height] : 0.0f;
            const uint32_t grey = pixels[size_t(y) * size_t(size.x) + size_t(x)] & 0xFF;
            if (b == 0.0f && d == 0.0f && free < 50) {
                ++free;
                EXPECT_EQ(grey, 255u) << x << " " << y;
            } else if (b < 0.0f && deep < 50) {
                ++deep;
                EXPECT_EQ(grey, 0u) << x << " " << y;
            }
        }
    EXPECT_GT(free, 0);
    EXPECT_GT(deep, 0) << "the demo map has deep water";
}

// The blue rifleman on his saved move order: drawn where he starts, then,
// after the quants have walked him on, drawn where he has got to and gone
// from where he stood.
TEST_F(eSceneFrame, TheWalkingBlueRiflemanIsDrawnWhereHisWalkTookHim)
{
    eActor* rifleman = eActor::Cast(Scene::FindEntityById(0x8001));
    ASSERT_NE(rifleman, nullptr);
    ASSERT_TRUE(rifleman->GetTags().Contains(eTag("blue")));
    const Vector3 start = rifleman->GetPosition();
    // His way leads north-east; the camera sees its first 200 units from the south.
    const Vector3 middle = start + Vector3(50, 60, 0);
    Look(middle + Vector3(0, -320, 260), middle, 0.9f);
    const std::vector<uint32_t> before = Frame("rifleman_start.png");
    EXPECT_TRUE(IsUniform(At(before, start + Vector3(0, 0, 20)))) << std::hex << At(before, start + Vector3(0, 0, 20));
    for (int q = 0; q < 250; ++q)
        eQuantControl::Instance().RunQuant();
    const Vector3 walked = rifleman->GetPosition();
    ASSERT_GT(std::hypot(walked.x - start.x, walked.y - start.y), 60.0f) << "he walked on";
    const std::vector<uint32_t> after = Frame("rifleman_walked.png");
    EXPECT_TRUE(IsUniform(At(after, walked + Vector3(0, 0, 20)))) << std::hex << At(after, walked + Vector3(0, 0, 20));
    EXPECT_FALSE(IsUniform(At(after, start + Vector3(0, 0, 20)))) << std::hex << At(after, start + Vector3(0, 0, 20));
    EXPECT_TRUE(IsLand(At(after, Vector3(start.x, start.y, Scene::GetTerrainHeight(start)))))
        << "the ground where he stood";
}

namespace {

// An uncompressed Targa file read back as one grey level a pixel (the
// brightest channel), top row first.
struct eGreyImage
{
    int width = 0, height = 0;
    std::vector<uint8_t> grey;
    int At(int x, int y) const { return grey[size_t(y) * size_t(width) + size_t(x)]; }
};

eGreyImage ReadTga(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    eGreyImage image;
    if (bytes.size() < 18 || (bytes[2] != 2 && bytes[2] != 3))
        return image;
    const int depth = bytes[16] / 8;
    const int w = bytes[12] | bytes[13] << 8, h = bytes[14] | bytes[15] << 8;
    const size_t start = 18 + size_t(bytes[0]);
    if (depth < 1 || bytes.size() < start + size_t(w) * size_t(h) * size_t(depth))
        return image;
    const bool topFirst = (bytes[17] & 0x20) != 0;
    image.width = w;
    image.height = h;
    image.grey.resize(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = &bytes[start + (size_t(y) * size_t(w) + size_t(x)) * size_t(depth)];
            const uint8_t v = depth == 1 ? p[0] : std::max({p[0], p[1], p[2]});
            image.grey[size_t(topFirst ? y : h - 1 - y) * size_t(w) + size_t(x)] = v;
        }
    return image;
}

// The working folder for the test's span: the fog map's dump goes there.
struct eWorkingFolder
{
    explicit eWorkingFolder(const std::filesystem::path& folder) : previous(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    ~eWorkingFolder() { std::filesystem::current_path(previous); }
    std::filesystem::path previous;
};

} // namespace

TEST_F(eSceneFrame, TheFogOfWarShowsTheGroundUnderTheBlueSectorsOnly)
{
    // As the game: the sensors' settings, the demo's "Fog 1" and the player's option.
    Actor::LoadSensorSettings();
    struct eRelease
    {
        ~eRelease() { Actor::ReleaseSensorSettings(); }
    } release;
    ASSERT_TRUE(Scene::GetFogMode()) << "the demo mission turns the fog on";
    Scene::SetFogOption(1);
    // Past the first scans and the 0.2 s refresh of the fog grid.
    for (int i = 0; i < 15; ++i)
        eQuantControl::Instance().RunQuant();
    eActor* blue = eActor::Cast(Scene::FindEntityById(0x8000));
    eActor* red = eActor::Cast(Scene::FindEntityById(0x8003));
    ASSERT_TRUE(blue && red);
    ASSERT_FALSE(Visibility::eSectorFog::TestPoint(blue->GetPosition()));
    ASSERT_TRUE(Visibility::eSectorFog::TestPoint(red->GetPosition()));

    // Ground a little way off each soldier, away from any model: clear of
    // fog by the blue one, in it by the red one.
    auto ground = [](const Vector3& at, bool fogged) {
        for (float r = 40.0f; r <= 160.0f; r += 20.0f)
            for (int step = 0; step < 16; ++step) {
                const float angle = float(step) * 0.3926991f;
                Vector3 p(at.x + r * std::cos(angle), at.y + r * std::sin(angle), 0.0f);
                p.z = Scene::GetTerrainHeight(p);
                bool nearUnit = false;
                for (const eRefPtr<eEntity>& entity : Scene::GetScene()->GetEntities())
                    if (eActor::Cast(entity.Get()) && (entity->GetPosition().XY() - p.XY()).Length() < 40.0f)
                        nearUnit = true;
                // The blurred map's edge is no place to look: a point further out agrees.
                const Vector3 q = at + (p - at) * 1.25f;
                if (!nearUnit && Visibility::eSectorFog::TestPoint(p) == fogged &&
                    Visibility::eSectorFog::TestPoint(Vector3(q.x, q.y, p.z)) == fogged)
                    return p;
            }
        return Vector3(0, 0, -1e9f);
    };
    const Vector3 lit = ground(blue->GetPosition(), false);
    const Vector3 dark = ground(red->GetPosition(), true);
    ASSERT_GT(lit.z, -1e8f);
    ASSERT_GT(dark.z, -1e8f);

    // Over each spot in turn, the haze off so that only the fog darkens;
    // the first frame writes the fog map's dump into the working folder.
    Render::Haze().SetEnabled(false);
    const std::filesystem::path launch = std::filesystem::current_path();
    const eWorkingFolder folder(scratch);
    auto frames = [&](const char* suffix) {
        // Nearly straight down, so that no standing soldier hides the spot.
        Look(lit + Vector3(0, -40, 400), lit, 0.9f);
        std::vector<uint32_t> blueView = Frame(std::string("fog_blue") + suffix + ".png");
        Look(dark + Vector3(0, -40, 400), dark, 0.9f);
        std::vector<uint32_t> redView = Frame(std::string("fog_red") + suffix + ".png");
        return std::pair{std::move(blueView), std::move(redView)};
    };
    Render::Fog::dbg_saveFogmap.value = true;
    const auto [blueOn, redOn] = frames("_on");
    EXPECT_FALSE(Render::Fog::dbg_saveFogmap.value) << "the dump is written once";
    Scene::SetFogOption(0);
    const auto [blueOff, redOff] = frames("_off");
    Scene::SetFogOption(1);
    // Kept past the run for a look: the scratch folder goes with the process.
    std::error_code ignored;
    std::filesystem::create_directories(launch / "scene_frame_fog", ignored);
    for (const char* name : {"fog_blue_on.png", "fog_red_on.png", "fog_blue_off.png", "fog_red_off.png"})
        std::filesystem::copy_file(scratch / name, launch / "scene_frame_fog" / name,
                                   std::filesystem::copy_options::overwrite_existing, ignored);

    auto brightness = [](uint32_t p) { return R(p) + G(p) + B(p); };
    const uint32_t litOn = At(blueOn, lit), litOff = At(blueOff, lit);
    const uint32_t darkOn = At(redOn, dark), darkOff = At(redOff, dark);
    EXPECT_TRUE(IsLand(litOn)) << std::hex << litOn;
    EXPECT_NEAR(brightness(litOn), brightness(litOff), 30) << std::hex << litOn << " " << litOff;
    EXPECT_TRUE(IsLand(darkOff)) << std::hex << darkOff;
    EXPECT_LT(brightness(darkOn), brightness(darkOff) * 85 / 100) << std::hex << darkOn << " " << darkOff;

    // The dump over the map's rectangle, its first row at the rectangle's
    // low edge: white under the blue sectors, black elsewhere.
    std::filesystem::path dump;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(scratch))
        if (entry.path().filename() == "fogmap.tga")
            dump = entry.path();
    ASSERT_FALSE(dump.empty()) << "no fogmap.tga under " << scratch;
    const eGreyImage map = ReadTga(dump);
    ASSERT_GT(map.width, 0) << dump;
    float rect[4] = {0, 0, 0, 0};
    ASSERT_TRUE(Render::Fog::FogServices().mapRect && Render::Fog::FogServices().mapRect(rect));
    auto texel = [&](const Vector3& p) {
        const int x = std::clamp(int((p.x - rect[0]) / (rect[2] - rect[0]) * float(map.width)), 0, map.width - 1);
        const int y = std::clamp(int((p.y - rect[1]) / (rect[3] - rect[1]) * float(map.height)), 0, map.height - 1);
        return map.At(x, y);
    };
    EXPECT_GT(texel(lit), 200);
    EXPECT_GT(texel(blue->GetPosition()), 200);
    EXPECT_LT(texel(dark), 50);
    EXPECT_LT(texel(red->GetPosition()), 50);
    // The dump holds the sectors the camera of its frame saw: those whose
    // sphere lies wholly out of view are not drawn (the convoy's, far off
    // the blue spot). Ground clear only by such sectors is left out.
    Look(lit + Vector3(0, -40, 400), lit, 0.9f);
    const eViewFrustum& frustum = Render::CurrentCamera->GetFrustum();
    auto drawn = [&](const Vector3& p) {
        if (Visibility::eSectorFog::TestPoint(p))
            return true;
        Vector3 ground = p;
        ground.z = Scene::GetTerrainHeight(p);
        for (const Visibility::eSectorFog* sector : Visibility::eSectorFog::Sectors())
            if (!sector->watched && sector->Contains(ground) &&
                frustum.IntersectsSphere(eBoundingSphere3(sector->centre, sector->radius)))
                return true;
        return false;
    };
    // Against the grid over the whole map, the blurred edges aside.
    int cells = 0, white = 0, agree = 0, unseen = 0;
    for (int y = 8; y < map.height; y += 16)
        for (int x = 8; x < map.width; x += 16) {
            const Vector3 p(rect[0] + (float(x) + 0.5f) / float(map.width) * (rect[2] - rect[0]),
                            rect[1] + (float(y) + 0.5f) / float(map.height) * (rect[3] - rect[1]), 0.0f);
            const int v = texel(p);
            if (v > 64 && v < 192)
                continue;
            if (!drawn(p)) {
                ++unseen;
                continue;
            }
            ++cells;
            white += v >= 192;
            agree += (v >= 192) == !Visibility::eSectorFog::TestPoint(p);
        }
    EXPECT_GT(white, 50) << "the blue sectors";
    EXPECT_LT(white, cells / 10) << "and little besides";
    EXPECT_GE(agree, cells - cells / 200) << white << " white of " << cells << ", " << unseen << " out of view";
}

// The demo's convoy truck drives off under its brain: after the drive
// it is drawn where it went (no ground colour under the camera's look at
// its body) and the spot it left shows bare ground again.
TEST_F(eSceneFrame, TheConvoyTruckIsDrawnWhereItsDriveTookIt)
{
    Scene::Manager()->Unload();
    eQuantControl::Instance().ResetGameTime();
    Scene::eManager* manager = Scene::CreateManager("default", true);
    ASSERT_NE(manager, nullptr);
    manager->SetDifficulty(eTag("normal"));
    manager->Start("single/demo/demo", "demo", "", true);
    eGameEntity* truck = Scene::FindEntityById(0x8080);
    ASSERT_NE(truck, nullptr);
    const Vector3 start = truck->GetPosition();
    const auto look = [](const Vector3& at) { Look(at + Vector3(0, -10, 500), at, 0.9f); };
    look(start);
    const std::vector<uint32_t> before = Frame("truck_start.png");
    EXPECT_FALSE(IsLand(At(before, start + Vector3(0, 0, 30)))) << std::hex << At(before, start + Vector3(0, 0, 30));
    for (int q = 0; q < 400; ++q)
        eQuantControl::Instance().RunQuant();
    const Vector3 end = truck->GetPosition();
    ASSERT_GT(std::hypot(end.x - start.x, end.y - start.y), 200.0f) << "the truck drove";
    look(start);
    const std::vector<uint32_t> left = Frame("truck_left.png");
    EXPECT_TRUE(IsLand(At(left, start))) << std::hex << At(left, start);
    look(end);
    const std::vector<uint32_t> there = Frame("truck_there.png");
    EXPECT_FALSE(IsLand(At(there, end + Vector3(0, 0, 30)))) << std::hex << At(there, end + Vector3(0, 0, 30));
    EXPECT_TRUE(IsLand(At(there, end + Vector3(150, 0, 0)))) << "ground beside it";
}

// The support points switch: an axis cross (three lines) at each ground
// sample the convoy truck's fit takes, nothing for a soldier's foot chassis.
TEST_F(eSceneFrame, TheSupportPointsSwitchDrawsEachGroundSampleOfAVehicle)
{
    eActor* truck = eActor::Cast(Scene::FindEntityById(0x8080));
    eActor* soldier = eActor::Cast(Scene::FindEntityById(0x8000));
    ASSERT_NE(truck, nullptr);
    ASSERT_NE(soldier, nullptr);
    ASSERT_TRUE(truck->GetChassis().IsVehicle());
    Render::PrepareFramePipeline();
    Render::ePipeline& pipeline = Render::GetFramePipeline();
    const Render::eLayer* lines = pipeline.FindLayer(18);
    ASSERT_NE(lines, nullptr);
    auto queued = [&](eActor& actor) {
        const size_t before = lines->Queue().size();
        Scene::DrawActorOverlays(&pipeline, actor);
        return lines->Queue().size() - before;
    };
    EXPECT_EQ(queued(*truck), 0u) << "off by default";
    Scene::v_supportPoints.value = 1;
    // Its four wheels are its support points: one sample under each.
    const auto& vehicle = static_cast<const Actor::eChassisVehicle&>(truck->GetChassis());
    ASSERT_EQ(vehicle.supportPoints.size(), 4u);
    EXPECT_EQ(queued(*truck), 3u * 4u);
    EXPECT_EQ(queued(*soldier), 0u);
    Scene::v_supportPoints.value = 0;
    Render::DrawFramePipeline();
}
