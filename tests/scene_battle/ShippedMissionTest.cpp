// The shipped demo mission through the scene manager, on the shipped tree:
// what it holds, the ids its entities take, players, limits, the land, the
// map's mod in force while it is loaded, and what is left after unloading.
#include "SceneFixture.h"

#include "app/velmorand/eStartupTable.h"
#include "ai/eHuman.h"
#include "core/eConsoleVar.h"
#include "core/eQuantControl.h"
#include "core/eRegistry.h"
#include "data/eSDLReader.h"
#include "data/eText.h"
#include "entity/eEntityRaw.h"
#include "entity/eGameEntity.h"
#include "entity/eLandExtender.h"
#include "entity/eTerritory.h"
#include "io/eIOInit.h"
#include "io/eRepository.h"
#include "io/resource/eMountRoot.h"
#include "scene/battle/eScene.h"
#include "scene/battle/eSceneManager.h"
#include "scene/eSceneClippers.h"
#include "scene/eSceneIds.h"
#include "scene/eScenePlayers.h"
#include "scene/eSceneState.h"
#include "scene/eSceneValues.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

using ShippedMission = SceneTest::eShippedFixture;

} // namespace

TEST_F(ShippedMission, TheDemoMissionLoadsWithItsPlayersLimitsLandAndTheMapsMod)
{
    Scene::eManager* manager = Scene::CreateManager("default", true);
    ASSERT_NE(manager, nullptr);
    manager->SetDifficulty(eTag("normal"));
    TestSupport::LogCapture log;
    manager->Start("demo", "demo", "", true);
    Scene::eScene* scene = Scene::GetScene();
    ASSERT_NE(scene, nullptr);
    EXPECT_FALSE(log.Contains("Remap entity_id")) << "the shipped files hold no clashing ids";
    EXPECT_FALSE(log.Contains("can't spawn"));

    std::map<std::string, int> counts;
    for (const eRefPtr<eEntity>& entity : scene->GetEntities())
        ++counts[entity->GetDefinitionName()];
    EXPECT_EQ(counts["crate"], 3);
    EXPECT_EQ(counts["crate_prop"], 1);
    EXPECT_EQ(counts["soldier"], 5);
    EXPECT_EQ(counts["officer"], 1);
    EXPECT_EQ(counts["truck"], 1);
    EXPECT_EQ(scene->GetEntities().size(), 12u) << "and the land";

    // Ids by origin: the map's from 0, the mission's from 0x8000, actors from 1.
    eGameEntity* land = Scene::GetLandEntity();
    ASSERT_NE(land, nullptr);
    EXPECT_EQ(land->GetSlotId(), 0);
    EXPECT_NE(Entity::eLandExtender::OfEntity(land), nullptr);
    ASSERT_NE(Scene::FindEntityById(0x1), nullptr);
    EXPECT_EQ(Scene::FindEntityById(0x1)->GetManager(), 1);
    EXPECT_TRUE(Scene::FindEntityById(0x1)->GetTags().Contains(eTag("depot")));
    ASSERT_NE(Scene::FindEntityById(0x8005), nullptr);
    EXPECT_TRUE(Scene::FindEntityById(0x8005)->GetTags().Contains(eTag("supply")));
    std::vector<int> actors;
    for (const auto& [id, actor] : Scene::ActorsById())
        actors.push_back(id);
    EXPECT_EQ(actors, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
    const eHuman* sniper = dynamic_cast<const eHuman*>(Scene::FindEntityById(0x8002));
    ASSERT_NE(sniper, nullptr);
    EXPECT_EQ(sniper->GetBreedName(), eTag("sniper"));
    EXPECT_NE(sniper->GetBreed(), nullptr) << "the shipped breed list has it";
    EXPECT_EQ(static_cast<const eActor*>(Scene::FindEntityById(0x8003))->GetPlayer(), 1);

    // Players and diplomacy, play begun for the user's side.
    EXPECT_EQ(Scene::GetPlayerCount(), 3);
    EXPECT_EQ(Scene::GetCurrentPlayer(), 0);
    EXPECT_EQ(Scene::GetPlayerName(1), "Red platoon");
    EXPECT_EQ(Scene::GetPlayerRelation(0, 1), 1);
    EXPECT_EQ(Scene::GetPlayerRelation(2, 0), 0);
    EXPECT_TRUE(Scene::IsStarted());
    EXPECT_EQ(Scene::GetLifeState(), Scene::Loaded);
    EXPECT_TRUE(Scene::GetFogMode());

    // The limits and the water level of the map's clippers.
    EXPECT_EQ(Scene::Clippers().Size(), 2u);
    EXPECT_EQ(Scene::Clippers().Common().world.max.x, 10240.0f);
    EXPECT_EQ(Scene::Clippers().ForCurrentPlayer().pather.min.x, 256.0f);
    EXPECT_EQ(Scene::Clippers().Find(eTag("north")).world.min.y, 5120.0f);
    ASSERT_NE(Terrain::GetTerritory(), nullptr);
    EXPECT_EQ(Terrain::GetTerritory()->waterLevel, -35.0f);
    EXPECT_TRUE(Terrain::GetTerritory()->HasHeightmap()) << "the land's big mesh is the ground";
    const Vector3& soldier = Scene::FindEntityById(0x8000)->GetPosition();
    EXPECT_NEAR(soldier.z, Scene::GetTerrainHeight(soldier), 0.5f) << "soldiers stand on the ground";

    // The map's mod paints its crate props.
    const eEntity* prop = nullptr;
    for (const eRefPtr<eEntity>& entity : scene->GetEntities())
        if (entity->GetDefinitionName() == "crate_prop")
            prop = entity.Get();
    ASSERT_NE(prop, nullptr);
    EXPECT_EQ(prop->GetColor(), 0xffb07040u);
    EXPECT_EQ(Scene::GetSceneModState(), 2);

    const auto& modes = eSDLReader::LoadingModes();
    EXPECT_EQ(std::find(modes.begin(), modes.end(), "dl_normal"), modes.end());
    EXPECT_EQ(eQuantControl::Instance().GetGameTime(), 20) << "one quant at once";

    manager->Unload();
    EXPECT_EQ(Scene::GetScene(), nullptr);
    EXPECT_EQ(Scene::GetLifeState(), Scene::NoScene);
    EXPECT_EQ(Scene::GetSceneModState(), 0);
    EXPECT_TRUE(Scene::ActorsById().empty());
    EXPECT_TRUE(Scene::EntitiesById().empty());
    const eEntity* unmodded = Entity::FindRawEntity("crate_prop");
    ASSERT_NE(unmodded, nullptr);
    EXPECT_EQ(unmodded->GetColor(), 0xffffffffu) << "the game's own definition again";
}

namespace {

// The share done at every step of a load, and the step's text.
struct eProgressTrail : eEventable
{
    eProgressTrail() { Subscribe(Scene::kEventProgressStep); }
    void OnEvent(eEventMessage& message) override
    {
        steps.push_back(eEventMessage::ToPointer<const char>(message.a));
        fractions.push_back(Scene::LoadingProgress().fraction);
    }
    std::vector<std::string> steps;
    std::vector<float> fractions;
};

void ExpectEndsAtTheTotal(const eProgressTrail& trail)
{
    ASSERT_FALSE(trail.fractions.empty());
    for (size_t i = 0; i < trail.fractions.size(); ++i)
        EXPECT_LE(trail.fractions[i], 1.0f + 1e-5f) << i << " " << trail.steps[i];
    EXPECT_NEAR(trail.fractions.back(), 1.0f, 1e-5f) << trail.steps.back();
}

} // namespace

TEST_F(ShippedMission, TheLoadingProgressEndsAtItsTotalWithTheMapsModsAndLand)
{
    // A map with mods and a Land block went on to 115%, its last six steps at
    // 100% and more: neither the mod step nor the land was in the total.
    Scene::eManager* manager = Scene::CreateManager("default", true);
    ASSERT_NE(manager, nullptr);
    eProgressTrail trail;
    manager->Start("demo", "demo", "", false);
    ExpectEndsAtTheTotal(trail);
    EXPECT_NE(std::find(trail.steps.begin(), trail.steps.end(), std::string(Lang::GetText("loading/apply_scene_mod"))),
              trail.steps.end());
}

using SceneTest::eSceneFixture;

TEST_F(eSceneFixture, TheLoadingProgressEndsAtItsTotalWithTheDefaultLand)
{
    eProgressTrail trail;
    Start("{Entity \"crate\"} {Entity \"crate\"}", "{Human \"rifleman\"}");
    ExpectEndsAtTheTotal(trail);
}
