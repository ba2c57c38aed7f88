// The demo mission's course through its scene and game-flow commands, in the
// real quant loop: play opens on "startview" with the order on the console
// and the 30 s timer running, night and rain fall with an autosave at the
// second wave (20 s), and at 30 s "hold" is completed and the mission won,
// one game-over event. A reinforcement called from the HUD at 5 s lands its
// truck inside "landing" at 15 s.
#include "SceneFixture.h"

#include "TestSupport.h"
#include "core/eEventable.h"
#include "core/eQuantControl.h"
#include "entity/environment/eEnvironmentPresets.h"
#include "entity/environment/eEnvironmentWeather.h"
#include "render/eCamera.h"
#include "scene/battle/eCarryOver.h"
#include "scene/battle/eScene.h"
#include "scene/eSceneValues.h"
#include "script/commands/eSceneCommands.h"
#include "script/mission/eHelper.h"
#include "script/mission/eHelperCameraPath.h"
#include "script/mission/eHelperReinforcement.h"
#include "script/mission/eHelperTasks.h"
#include "script/mission/eHelperEvent.h"
#include "script/commands/eHelperCommand.h"
#include "script/commands/eScriptContext.h"
#include "data/eDDAService.h"
#include "data/eSDLReader.h"
#include <memory>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

class eCount : public eEventable
{
public:
    explicit eCount(int32_t id) { Subscribe(id); }
    void OnEvent(eEventMessage&) override { ++count; }
    int count = 0;
};

class ShippedSceneFlow : public SceneTest::eShippedFixture
{
protected:
    void SetUp() override
    {
        eShippedFixture::SetUp();
        // The game data's presets, the rain without its sound.
        Scene::StartEnvironment();
        if (Scene::Environment::ePreset* rain = Scene::Environment::Presets().FindPreset(eTag("night_rain")))
            rain->Get<Scene::Environment::eWeatherParameters>("weather")->sound.clear();
    }
    void TearDown() override
    {
        eShippedFixture::TearDown();
        Scene::StopEnvironment();
    }
    static int32_t Now() { return eQuantControl::Instance().GetGameTime(); }
    static void RunUntil(int32_t start, int32_t ms)
    {
        while (Now() - start < ms)
            eQuantControl::Instance().RunQuant();
    }
    static int TrucksNear(const Vector3& point, float radius)
    {
        int count = 0;
        for (const eRefPtr<eEntity>& entity : Scene::GetScene()->GetEntities()) {
            if (entity->GetDefinitionName() != "truck")
                continue;
            const Vector3 d = entity->GetPosition() - point;
            if (std::sqrt(d.x * d.x + d.y * d.y) <= radius)
                ++count;
        }
        return count;
    }
};

} // namespace

TEST_F(ShippedSceneFlow, PlayOpensOnStartviewAndTheMissionIsWonAtThirtySeconds)
{
    TestSupport::LogCapture log;
    eCount over(Scene::kEventGameOver);
    eCount autosave(Helper::kEventAutosave);
    StartDemo();
    const Helper::Camera::eTrajectory* start = Helper::Trajectories().Find(eTag("startview"));
    ASSERT_NE(start, nullptr);
    const eCamera& camera = *Render::CurrentCamera;
    EXPECT_NEAR(camera.GetTarget().x, start->Key(0).look_at.x, 0.01f);
    EXPECT_NEAR(camera.GetTarget().y, start->Key(0).look_at.y, 0.01f);
    EXPECT_NEAR(camera.GetEye().z, start->Key(0).position.z, 0.5f);
    EXPECT_NEAR(camera.GetFov(), 0.785398f, 1e-4f);

    const int32_t begin = Now();
    RunQuants(2);
    EXPECT_TRUE(log.Contains("Hold the crossroads", 1));
    EXPECT_EQ(Scene::GetTimerEnd() - begin <= 30000 && Scene::GetTimerEnd() - begin > 29000, true)
        << Scene::GetTimerEnd() - begin;
    EXPECT_EQ(Helper::Reinforcements().Size(), 2u) << "the convoy and the mortar";

    RunUntil(begin, 19900);
    EXPECT_NE(Scene::Environment::Presets().current, eTag("night_rain"));
    EXPECT_EQ(autosave.count, 0);
    RunUntil(begin, 20500);
    EXPECT_EQ(Scene::Environment::Presets().current, eTag("night_rain"));
    EXPECT_EQ(autosave.count, 1);

    RunUntil(begin, 29900);
    EXPECT_EQ(Scene::GameProgress().result, 0);
    RunUntil(begin, 30600);
    EXPECT_EQ(Scene::GameProgress().result, 1);
    EXPECT_EQ(over.count, 1);
    EXPECT_EQ(Helper::Tasks().Find(eTag("hold"))->state, Helper::eTask::Completed);
    RunUntil(begin, 31500);
    EXPECT_EQ(over.count, 1) << "won once";
}

TEST_F(ShippedSceneFlow, ACallOfTheConvoyAtFiveSecondsLandsATruckAtFifteen)
{
    StartDemo();
    const int32_t begin = Now();
    const Vector3 landing(3000, 3000, 0);
    RunUntil(begin, 5000);
    ASSERT_EQ(TrucksNear(landing, 200.0f), 0);
    Helper::Reinforcements().CallByIndex(0, landing);
    const Helper::eReinforcement* convoy = Helper::Reinforcements().Find(eTag("convoy"));
    ASSERT_NE(convoy, nullptr);
    EXPECT_EQ(convoy->state, Helper::eReinforcement::Working);
    EXPECT_EQ(Helper::Reinforcements().scoreCurrent, 5);
    EXPECT_TRUE(Helper::Events().GetState(eTag("reinf_called")).value_or(false));
    RunUntil(begin, 14900);
    EXPECT_EQ(TrucksNear(landing, 200.0f), 0);
    // The arrival raises its event and the mission's trigger on it lands the truck.
    RunUntil(begin, 15500);
    EXPECT_TRUE(Helper::Events().GetState(eTag("reinf_arrived")).value_or(false));
    EXPECT_EQ(TrucksNear(landing, 200.0f), 1);
    EXPECT_EQ(convoy->state, Helper::eReinforcement::Available);
    RunUntil(begin, 17000);
    EXPECT_EQ(TrucksNear(landing, 200.0f), 1) << "one truck for one arrival";

    // Asked for inside the camera's view, far from where it looks: nothing.
    std::unique_ptr<Helper::eCommand> seen(Helper::CreateCommand("spawn", 0));
    eSDLReader seenReader(eSDLSource{"{entity \"truck\"} {waypoint \"landing\"} {in_camera 1}"});
    DDA::Load(*seen, seenReader);
    Helper::eScriptContext context;
    seen->Execute(context);
    EXPECT_EQ(TrucksNear(landing, 200.0f), 1);
}
