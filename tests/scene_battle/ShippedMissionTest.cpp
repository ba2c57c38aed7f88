// The shipped demo mission through the scene manager, on the shipped tree:
// what it holds, the ids its entities take, players, limits, the land, the
// map's mod in force while it is loaded, and what is left after unloading.
#include "SceneFixture.h"
#include "eMapMesh.h"

#include "app/velmorand/eStartupTable.h"
#include "ai/brains/eVehicleBrain.h"
#include "ai/humans/eHuman.h"
#include "core/eConsoleVar.h"
#include "core/eQuantControl.h"
#include "core/eRegistry.h"
#include "data/eSDLReader.h"
#include "data/eText.h"
#include "entity/eEntityRaw.h"
#include "entity/eGameEntity.h"
#include "entity/extenders/eLandExtender.h"
#include "entity/extenders/eLandPatchExtender.h"
#include "units/extenders/eRailway.h"
#include "entity/terrain/eSceneGrass.h"
#include "entity/terrain/eTerrainServices.h"
#include "entity/terrain/eTerritory.h"
#include "entity/terrain/eTerritoryTypes.h"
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
#include "units/actor/eActor.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace {

using ShippedMission = SceneTest::eShippedFixture;

} // namespace

TEST_F(ShippedMission, TheDemoMissionLoadsWithItsPlayersLimitsLandAndTheMapsMod)
{
    Scene::eManager* manager = Scene::CreateManager("default", true);
    ASSERT_NE(manager, nullptr);
    manager->SetDifficulty(eTag("normal"));
    TestSupport::LogCapture log;
    manager->Start("single/demo/demo", "demo", "", true);
    Scene::eScene* scene = Scene::GetScene();
    ASSERT_NE(scene, nullptr);
    EXPECT_FALSE(log.Contains("Remap entity_id")) << "the shipped files hold no clashing ids";
    EXPECT_FALSE(log.Contains("Remap actor_id")) << "nor does an actor that took its id early take another";
    EXPECT_FALSE(log.Contains("can't spawn"));

    std::map<std::string, int> counts;
    for (const eRefPtr<eEntity>& entity : scene->GetEntities())
        ++counts[entity->GetDefinitionName()];
    EXPECT_EQ(counts["crate"], 3);
    EXPECT_EQ(counts["crate_prop"], 1);
    EXPECT_EQ(counts["soldier"], 23)
        << "the squad's fourth, the dry-ground walker, the red walker, the convoy's driver, the convoy's unarmed rider, the one to recruit, the villager, the truck's two passengers, the truck gun's and the crewed gun's gunners, the mechanic, the wounded, the red squad's three and the two who board the broken truck included";
    EXPECT_EQ(counts["officer"], 1);
    EXPECT_EQ(counts["truck"], 2) << "the broken one by the east edge";
    EXPECT_EQ(counts["truck_mg"], 1);
    EXPECT_EQ(counts["field_gun"], 1);
    EXPECT_EQ(counts["convoy_truck"], 1);
    EXPECT_EQ(counts["towed_gun"], 1);
    EXPECT_EQ(counts["smoke"], 1);
    EXPECT_EQ(counts["house"], 1);
    EXPECT_EQ(counts["crater"], 1);
    EXPECT_EQ(counts["crate_charged"], 1);
    EXPECT_EQ(counts["pillar_charged"], 1);
    EXPECT_EQ(counts["lamp_post"], 1);
    EXPECT_EQ(counts["radar"], 1);
    EXPECT_EQ(counts["cottage"], 1);
    EXPECT_EQ(counts["grenade"], 2);
    EXPECT_EQ(counts["crate_burnable"], 1);
    EXPECT_EQ(counts["shell_crater"], 1);
    EXPECT_EQ(counts["embankment"], 1);
    EXPECT_EQ(counts["bridge"], 1);
    EXPECT_EQ(counts["bridge_span_west"], 1) << "spawned into its place";
    EXPECT_EQ(counts["bridge_span_east"], 1);
    EXPECT_EQ(counts["shield_post"], 1);
    EXPECT_EQ(counts["crewed_gun"], 1);
    EXPECT_EQ(counts["mine"], 2);
    EXPECT_EQ(counts["map_point"], 1);
    EXPECT_EQ(counts["spawn_point"], 1);
    EXPECT_EQ(counts["radio"], 1);
    EXPECT_EQ(counts["crate_weather"], 2);
    EXPECT_EQ(counts["crate_growing"], 1);
    EXPECT_EQ(counts["rail_straight"], 2);
    EXPECT_EQ(counts["rail_switch"], 1);
    EXPECT_EQ(counts["sandbags"], 1);
    EXPECT_EQ(counts["low_wall"], 1);
    EXPECT_EQ(counts["bush8"], 1) << "the autumn bush by the riflemen";
    // Twelve at their bearers' hands (the marksman's sniper's rifle among
    // them), the truck gun's, the aircraft's in its "bomb" place, and the
    // spare one on the ground; the red squad's three.
    EXPECT_EQ(counts["rifle"], 19);
    // With the world entity of each unit's weapon: twelve rifles at their
    // bearers' hands (the dry-ground walker carries none) and the truck gun's at
    // its mount; the sandbag line, the low wall and the spare rifle; the
    // convoy's truck, towed gun and driver; the engine and wagon on the rails;
    // the bush by the riflemen; the rider the alarm seats in the convoy's truck;
    // the medkit and the fuel can by the start; the villager west of the village;
    // the truck's two passengers with their rifles; the aircraft of the strike
    // and its rifle; the broken truck, its mechanic with the repair kit he
    // takes in hand at once, and the wounded rifleman; the red squad's three
    // riflemen with theirs; the two riflemen who board the broken truck with
    // theirs. The hare in the meadow north of the village. The unarmed
    // gunners of the truck's gun and of the crewed gun.
    EXPECT_EQ(scene->GetEntities().size(), 93u) << "and the land";
    // The three segments along the embankment, listed for the trains.
    EXPECT_EQ(Entity::eRailway::List().size(), 3u);
    for (uint16_t id : {0x8070, 0x8071, 0x8072}) {
        const Entity::eRailway* rail = Entity::eRailway::OfEntity(Scene::FindEntityById(id));
        ASSERT_NE(rail, nullptr) << id;
        EXPECT_NE(rail->GetActiveTrajectory(), nullptr);
        EXPECT_NEAR(Scene::FindEntityById(id)->GetPosition().z, Scene::FindEntityById(0x5)->GetPosition().z + 12.0f, 1.0f)
            << "on top of the embankment";
    }
    EXPECT_EQ(Entity::eRailway::OfEntity(Scene::FindEntityById(0x8071))->GetRail()->pathCount, 2);

    // Ids by origin: the map's from 0, the mission's from 0x8000, actors from
    // 1 (a given one kept).
    eGameEntity* land = Scene::GetLandEntity();
    ASSERT_NE(land, nullptr);
    EXPECT_EQ(land->GetSlotId(), 0);
    EXPECT_NE(Entity::eLandExtender::OfEntity(land), nullptr);
    // The map's embankment, its map mesh refitted (its ridge is in the frame tests).
    const eGameEntity* embankment = Scene::FindEntityById(0x5);
    ASSERT_NE(embankment, nullptr);
    EXPECT_EQ(embankment->GetDefinitionName(), "embankment");
    EXPECT_TRUE(Entity::eLandPatchExtender::IsMeshApplied(embankment));
    ASSERT_NE(Scene::FindEntityById(0x1), nullptr);
    EXPECT_EQ(Scene::FindEntityById(0x1)->GetManager(), 1);
    EXPECT_TRUE(Scene::FindEntityById(0x1)->GetTags().Contains(eTag("depot")));
    ASSERT_NE(Scene::FindEntityById(0x8005), nullptr);
    EXPECT_TRUE(Scene::FindEntityById(0x8005)->GetTags().Contains(eTag("supply")));
    std::vector<int> actors;
    for (const auto& [id, actor] : Scene::ActorsById())
        actors.push_back(id);
    EXPECT_EQ(actors, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 40, 41,
                                        42, 43, 44, 45, 46, 48, 49, 50, 51}));
    // The machine gun sits on the truck's mount, in its place "mg".
    eGameEntity* truck = Scene::FindEntityById(0x8007);
    ASSERT_NE(truck, nullptr);
    EXPECT_EQ(Scene::FindEntityById(0x8011)->GetCarrier(), truck);
    // It and the crewed gun are under the vehicle brain, a Blue gunner in
    // each one's first place.
    for (const auto& [gunId, gunnerId] : {std::pair<uint16_t, uint16_t>{0x8011, 0x80EA}, {0x8042, 0x80EB}}) {
        eActor* gun = eActor::Cast(Scene::FindEntityById(gunId));
        ASSERT_NE(gun, nullptr) << gunId;
        EXPECT_NE(dynamic_cast<Actor::eVehicleBrain*>(gun->GetBrain()), nullptr) << gunId;
        ASSERT_FALSE(gun->GetPlacer().GetPlaces().empty()) << gunId;
        EXPECT_EQ(gun->GetPlacer().GetPlaces()[0].occupant.Get(), Scene::FindEntityById(gunnerId)) << gunId;
        const eActor* gunner = eActor::Cast(Scene::FindEntityById(gunnerId));
        ASSERT_NE(gunner, nullptr) << gunnerId;
        EXPECT_EQ(gunner->GetPlayer(), 0) << gunnerId;
    }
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
    EXPECT_TRUE(Terrain::GetTerritory()->HasHeightmap()) << "the land's heightmap is the ground";
    const Vector3& soldier = Scene::FindEntityById(0x8000)->GetPosition();
    EXPECT_NEAR(soldier.z, Scene::GetTerrainHeight(soldier), 0.5f) << "soldiers stand on the ground";
    // The queried ground is the drawn one; the road and the hollows under the water have their types.
    const Terrain::eTerritory& territory = *Terrain::GetTerritory();
    EXPECT_EQ(territory.bounds.min.x, -20.0f);
    EXPECT_EQ(territory.bounds.max.y, 10270.0f) << "1029 cells of 10 units";
    // The land patches have their own ground (without a device too: their
    // meshes are read from the copies they keep).
    std::vector<Box2> patches;
    for (const char* name : {"shell_crater", "embankment"})
        for (const eRefPtr<eEntity>& entity : scene->GetEntities())
            if (entity->GetDefinitionName() == name)
                if (const Entity::eLandExtender* land = Entity::eLandExtender::OfEntity(entity.Get())) {
                    const Box2 area = land->GetArea().Bounds();
                    patches.push_back(Box2(area.min - Vector2(20, 20), area.max + Vector2(20, 20)));
                }
    ASSERT_EQ(patches.size(), 2u);
    const eEntity* crater = Scene::FindEntityById(0x4);
    ASSERT_TRUE(crater && crater->GetDefinitionName() == "shell_crater");
    const Vector3 c = crater->GetPosition();
    for (float r : {0.0f, 30.0f, 60.0f})
        EXPECT_NEAR(Scene::GetTerrainHeight(c + Vector3(r, 0, 0)), c.z - 30.0f + 0.3f * r, 1.5f) << "the crater, " << r;
    int road = 0, water = 0;
    for (int k = 0; k < 2000; ++k) {
        const Vector3 p(float((k * 7919) % 10240), float((k * 104729) % 10240), 0.0f);
        if (std::any_of(patches.begin(), patches.end(), [&p](const Box2& b) {
                return p.x >= b.min.x && p.x <= b.max.x && p.y >= b.min.y && p.y <= b.max.y;
            }))
            continue;
        ASSERT_NEAR(Scene::GetTerrainHeight(p), AssetTool::MapHeight(p.x, p.y), 2.0f) << p.x << " " << p.y;
        const int pp = Scene::GetTerrainType(p) & 0xFF;
        if (std::fabs(p.y - AssetTool::RoadY(p.x, 10240.0f)) < AssetTool::kRoadHalfWidth - 10.0f &&
            AssetTool::MapHeight(p.x, p.y) > -30.0f) {
            EXPECT_EQ(pp, Scene::PPRoad) << p.x << " " << p.y;
            ++road;
        }
        if (AssetTool::MapHeight(p.x, p.y) < -45.0f) {
            EXPECT_TRUE(Scene::IsWaterPP(pp)) << p.x << " " << p.y;
            Vector3 surface = p;
            EXPECT_TRUE(territory.GetWaterSurface(surface));
            EXPECT_EQ(surface.z, -35.0f);
            ++water;
        }
    }
    EXPECT_GT(road, 0);
    EXPECT_GT(water, 0);
    // Grass beside the road, none on it.
    const Entity::eLandGrassExtender* grass = Entity::eLandGrassExtender::OfEntity(land);
    ASSERT_NE(grass, nullptr);
    ASSERT_NE(grass->GetGrass(), nullptr) << "the land's grass map";
    Scene::Grass::eManager& field = *grass->GetGrass();
    EXPECT_FALSE(field.IsEmpty());
    EXPECT_EQ(field.width, 512);
    int grassy = 0, onRoad = 0;
    for (int y = 0; y < field.height; y += 3)
        for (int x = 0; x < field.width; x += 3) {
            const Vector2 c = field.Centre(x, y);
            const float off = std::fabs(c.y - AssetTool::RoadY(c.x, 10240.0f));
            grassy += field.At(x, y).HasGrass() && off < 200.0f;
            onRoad += field.At(x, y).HasGrass() && off < AssetTool::kRoadHalfWidth;
        }
    EXPECT_GT(grassy, 500);
    EXPECT_EQ(onRoad, 0);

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
    manager->Start("single/demo/demo", "demo", "", false);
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
