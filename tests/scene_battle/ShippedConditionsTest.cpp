// The shipped crates that look round them, in the demo mission's quant loop:
// the one on the pond and the one on the road each run the branch their
// ground, the light and the weather select, by day and under night rain.
#include "SceneFixture.h"

#include "core/eQuantControl.h"
#include "entity/environment/eEnvironmentLight.h"
#include "entity/environment/eEnvironmentPresets.h"
#include "entity/environment/eEnvironmentThunder.h"
#include "entity/environment/eEnvironmentWeather.h"
#include "entity/eGameEntity.h"
#include "entity/interaction/eInteractionEntity.h"
#include "entity/eTaggedFlags.h"
#include "entity/terrain/eTerritoryTypes.h"
#include "scene/battle/eScene.h"
#include "scene/eSceneIds.h"
#include "script/commands/eCmdEnvironment.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

class ShippedConditions : public SceneTest::eShippedFixture
{
protected:
    void TearDown() override
    {
        SceneTest::eShippedFixture::TearDown();
        Scene::StopEnvironment();
    }
    static void RunUntil(int32_t time)
    {
        while (eQuantControl::Instance().GetGameTime() < time)
            eQuantControl::Instance().RunQuant();
    }
    static void Environment(const char* preset)
    {
        Helper::eCmd_environment command;
        command.name = preset;
        command.Run();
        ASSERT_EQ(Scene::Environment::Presets().current, eTag(preset));
    }
    static int Count(const TestSupport::LogCapture& log, const char* text)
    {
        int count = 0;
        for (const TestSupport::LogCapture::Line& line : log.Lines())
            count += line.text.find(text) != std::string::npos ? 1 : 0;
        return count;
    }
    static bool Flag(eGameEntity* entity, const char* name)
    {
        const int bit = eInteractionFlags::Find(eTag(name));
        return entity && entity->GetInteraction() && bit >= 0 && entity->GetInteraction()->flags.Test(bit);
    }
};

TEST_F(ShippedConditions, EachCrateRunsTheBranchOfItsGroundLightAndWeather)
{
    TestSupport::LogCapture log;
    // The game data's environment: the presets and the weather that shows them.
    Scene::StartEnvironment();
    // No sound settings here: the rain and thunder stay silent.
    Scene::Environment::ePreset* rain = Scene::Environment::Presets().FindPreset(eTag("night_rain"));
    ASSERT_NE(rain, nullptr);
    rain->Get<Scene::Environment::eWeatherParameters>("weather")->sound.clear();
    rain->Get<Scene::Environment::eThunderParameters>("thunder")->enable = false;
    StartDemo();
    eGameEntity* pond = Scene::FindEntityById(0x80c0);
    eGameEntity* road = Scene::FindEntityById(0x80c1);
    ASSERT_NE(pond, nullptr);
    ASSERT_NE(road, nullptr);
    EXPECT_EQ(Scene::GetPPName(Scene::GetTerrainType(pond->GetPosition()) & 0xFF), eTag("water"));
    EXPECT_EQ(Scene::GetPPName(Scene::GetTerrainType(road->GetPosition()) & 0xFF), eTag("road"));
    EXPECT_EQ(Scene::Environment::Presets().current, eTag("day")) << "the mission's preset";
    EXPECT_FALSE(Scene::Environment::IsNight());
    EXPECT_FALSE(Scene::Environment::IsRaining());

    // A second after they are placed they look round, then every five seconds.
    const int32_t start = eQuantControl::Instance().GetGameTime();
    RunUntil(start + 900);
    EXPECT_EQ(Count(log, "crate: afloat on the pond by day"), 0);
    RunUntil(start + 1100);
    EXPECT_EQ(Count(log, "crate: afloat on the pond by day"), 1);
    EXPECT_EQ(Count(log, "crate: on the road by day"), 1);
    EXPECT_EQ(Count(log, "crate: on the grass"), 0);
    EXPECT_FALSE(Flag(pond, "wet"));
    EXPECT_FALSE(Flag(road, "lit"));

    // Night and rain: the pond's crate feels the rain, the road's lights up.
    Environment("night_rain");
    EXPECT_TRUE(Scene::Environment::IsNight());
    EXPECT_TRUE(Scene::Environment::IsRaining());
    RunUntil(start + 6100);
    EXPECT_EQ(Count(log, "crate: adrift on the pond in the rain"), 1);
    EXPECT_EQ(Count(log, "crate: on the road at night"), 1);
    EXPECT_EQ(Count(log, "crate: afloat on the pond by day"), 1) << "no second look by day";
    EXPECT_TRUE(Flag(pond, "wet"));
    EXPECT_TRUE(Flag(road, "lit"));

    // Day again: the lantern goes out; the pond stays wet.
    Environment("day");
    RunUntil(start + 11100);
    EXPECT_EQ(Count(log, "crate: on the road by day"), 2);
    EXPECT_EQ(Count(log, "crate: afloat on the pond by day"), 2);
    EXPECT_FALSE(Flag(road, "lit"));
    EXPECT_TRUE(Flag(pond, "wet"));
}

} // namespace
