// The demo mission saved and loaded back: the same entities in the same
// state, the files saved again at once equal to the first, runs that save
// and load half way keep every quant's synchronised checksum, and no spawn
// event runs twice.
#include "SceneFixture.h"
#include "units/chassis/eChassis.h"
#include "units/eBrain.h"
#include "units/extenders/eVitalityExtender.h"

#include "ai/eCannonExtender.h"
#include "ai/humans/eHuman.h"
#include "animation/eBone.h"
#include "animation/eIkBone.h"
#include "ai/orders/eMovementOrders.h"
#include "ai/paths/eCoverCache.h"
#include "ai/paths/ePP_Network.h"
#include "core/XRnd.h"
#include "core/eCRC32.h"
#include "core/eQuantControl.h"
#include "core/eTextHelpers.h"
#include "data/eSDLReader.h"
#include "entity/physics/eBodySimulator.h"
#include "entity/physics/ePlacement.h"
#include "entity/eEntitySpawn.h"
#include "entity/extenders/eStructureExtenders.h"
#include "entity/eGameEntity.h"
#include "entity/interaction/eInteractionEntity.h"
#include "entity/interaction/eInteractionEntityInfo.h"
#include "entity/interaction/eInteractionInfo.h"
#include "entity/extenders/eLandPatchExtender.h"
#include "entity/terrain/eSceneGrass.h"
#include "entity/eSkeleton.h"
#include "geometry/eBoundingAreas.h"
#include "game_ui/control/eGameSave.h"
#include "visuals/eBigMesh.h"
#include "visuals/eBigPolyView.h"
#include "io/eIOStreamMemory.h"
#include "io/eResourceName.h"
#include "data/eSDLWriter.h"
#include "profile/eProfiles.h"
#include "scene/battle/eSaveInfo.h"
#include "scene/battle/eScene.h"
#include "scene/battle/eSceneManager.h"
#include "scene/eLoadingProgress.h"
#include "scene/eSceneIds.h"
#include "scene/eSceneValues.h"
#include "units/actor/eActor.h"
#include "units/actor/eFsm.h"
#include "units/weapons/eAmmo.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponry.h"
#include "units/chassis/eChassis.h"
#include "units/chassis/eChassisFoot.h"
#include "entity/terrain/eTerritory.h"
#include "units/eOrderComplex.h"
#include "units/inventory/eInventoryBox.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eInventoryManager.h"
#include "units/inventory/eInventoryHolder.h"
#include "units/inventory/eInventoryLocation.h"
#include "ai/humans/eHumanBrain.h"
#include "units/inventory/eStuff.h"
#include "units/extenders/eStuffExtender.h"
#include "units/actor/eSquad.h"
#include "units/extenders/eVitalityExtender.h"
#include "units/sensing/eVisibilityHeightmap.h"

#include <algorithm>
#include <bit>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <map>
#include <set>
#include <sstream>
#include <tuple>
#include <utility>

namespace {

constexpr const char* kSaves = "@/profiles/tester/save/";

struct eEntityState
{
    std::string definition;
    std::vector<std::string> tags;
    uint32_t flags = 0;
    int manager = 0;
    Matrix34 placement;
};

std::map<uint16_t, eEntityState> Snapshot()
{
    std::map<uint16_t, eEntityState> states;
    for (const eRefPtr<eEntity>& entity : Scene::GetScene()->GetEntities()) {
        eEntityState& state = states[uint16_t(entity->GetSlotId())];
        state.definition = entity->GetDefinitionName();
        state.flags = entity->GetFlags();
        state.manager = entity->GetManager();
        state.placement = entity->GetPlacement();
        if (entity->GetKind() & eEntity::KindGameEntity)
            for (const eTag& tag : static_cast<eGameEntity&>(*entity).GetTags())
                state.tags.push_back(tag.Str());
    }
    return states;
}

// The land's map mesh and the triangles cut from it.
int RemovedFromMapMesh()
{
    const eGameEntity* land = Scene::GetLandEntity();
    const eBigPolyView* map = nullptr;
    if (land && land->GetSkeleton())
        land->GetSkeleton()->ForEachView(eView::TypePoly, [&map](eView& v) {
            if (!map)
                map = dynamic_cast<const eBigPolyView*>(&v);
        });
    return map && map->GetBigMesh() ? map->GetBigMesh()->removedTriangles : -1;
}

// Every periodic timer's deadline by owner, entry by entry ("id:deadline").
using eBeatTable = std::map<std::string, std::vector<std::string>>;

void AddBeat(eBeatTable& table, const char* owner, const std::string& id, const eQuantTimer& timer)
{
    if (timer.IsArmed())
        table[owner].push_back(id + ":" + std::to_string(timer.GetDeadline()));
}

void CollectBeats(eBeatTable& table)
{
    const Scene::eScene* scene = Scene::GetScene();
    AddBeat(table, "fog", "scene", scene->GetFogRefresh());
    for (const eRefPtr<eEntity>& entity : scene->GetEntities()) {
        if (!(entity->GetKind() & eEntity::KindGameEntity))
            continue;
        const eGameEntity& game = static_cast<const eGameEntity&>(*entity);
        // By definition in scene order: what the play spawns after a load
        // may take other slot ids than in the unsaved game.
        const std::string id = entity->GetDefinitionName();
        AddBeat(table, "entity check", id, game.GetCheckDeadline());
        if (const Physics::eBodySimulator* body = game.GetSimulator())
            AddBeat(table, "water check", id, body->GetWaterCheck());
        if (const Entity::eCannonExtender* cannon = Entity::eCannonExtender::OfEntity(&game))
            AddBeat(table, "cannon", id, cannon->GetTerrainTimer());
        if (const Actor::eVitalityExtender* vitality = Actor::eVitalityExtender::OfEntity(&game))
            AddBeat(table, "vitality", id, vitality->GetRegenerationTimer());
        if (const Entity::eStructureRoot* root = Entity::eStructureRoot::OfEntity(&game)) {
            AddBeat(table, "structure check", id, root->GetCheckTimer());
            AddBeat(table, "structure flags", id, root->GetFlagTimer());
        }
    }
    for (size_t i = 0; i < Actor::eSquad::Count(); ++i)
        if (const Actor::eSquad* squad = Actor::eSquad::GetByIndex(int(i)))
            AddBeat(table, "squad", std::to_string(squad->id), squad->stepTimer);
}

// The bridge's check window opened, as a part's event does.
void StartBridgeChecks()
{
    Entity::eStructureRoot* root = Entity::eStructureRoot::OfEntity(Scene::FindEntityById(0x8040));
    ASSERT_NE(root, nullptr);
    root->StartChecks();
}

// Every path network cell by cell, without the indexes that free lists hand
// out: the BSP lines, each node's centre, cost and state, and each node's
// portals by the cell and BSP leaf of the node across, in hex floats.
std::vector<std::string> NetworkCells()
{
    std::vector<std::string> out;
    char text[160];
    for (size_t t = 0; t < Pather::NetworkTableSize(); ++t) {
        const Pather::eNetwork* net = Pather::GetNetwork(uint8_t(t));
        if (!net)
            continue;
        for (int y = 0; y < net->Height(); ++y)
            for (int x = 0; x < net->Width(); ++x) {
                const Pather::eNetwork::Cell& cell = net->CellOf(x, y);
                std::snprintf(text, sizeof text, "type %zu cell %d %d:", t, x, y);
                std::string line = text;
                for (const Pather::eNetwork::BspNode& b : cell.bsp) {
                    const auto child = [](uint32_t c) {
                        return c & Pather::eNetwork::kInner ? int64_t(c & ~Pather::eNetwork::kInner) : int64_t(-1);
                    };
                    std::snprintf(text, sizeof text, " [%a %a %a %lld %lld %d]", double(b.nx), double(b.ny),
                                  double(b.offset), (long long)child(b.negative), (long long)child(b.positive),
                                  b.parent);
                    line += text;
                }
                for (const int32_t n : cell.nodes) {
                    const Pather::eNetwork::Node& node = net->nodes[size_t(n)];
                    std::snprintf(text, sizeof text, " {%a %a %a %x", double(node.centre.x), double(node.centre.y),
                                  double(node.cost), node.state);
                    line += text;
                    std::vector<std::string> links;
                    for (const int32_t p : node.portals) {
                        const Pather::eNetwork::Portal& portal = net->portals[size_t(p)];
                        const int32_t other = portal.Other(n);
                        const Pather::eNetwork::Node* across = other >= 0 ? &net->nodes[size_t(other)] : nullptr;
                        std::snprintf(text, sizeof text, " (%d %d %x %a %a %a %a %a)", across ? across->cellX : -1,
                                      across ? across->cellY : -1,
                                      across ? across->state & Pather::eNetwork::kStateBsp : 0u, double(portal.cost),
                                      double(portal.start.x), double(portal.start.y), double(portal.direction.x),
                                      double(portal.direction.y));
                        links.push_back(text);
                    }
                    std::sort(links.begin(), links.end());
                    for (const std::string& link : links)
                        line += link;
                    line += "}";
                }
                out.push_back(line);
            }
    }
    return out;
}

// The pending rebuilds run as a unit planning a path in a quant runs them.
void RebuildNetworksInTheSimulation()
{
    XRnd* was = XRnd::SetCurrent(&XRnd::synced);
    for (size_t t = 0; t < Pather::NetworkTableSize(); ++t)
        if (Pather::eNetwork* net = Pather::GetNetwork(uint8_t(t)))
            net->Rebuild();
    XRnd::SetCurrent(was);
}

using SceneTest::eTesterProfile;

class ShippedSave : public SceneTest::eShippedFixture
{
protected:
    Scene::eManager* StartDemo() { return BeginDemo(); }
    // The save's manager from the save list, installed as the front end
    // does, its game loaded without the quant a restart runs.
    Scene::eManager* Continue(const std::string& folder, bool restart)
    {
        Scene::eSaveList list(kSaves);
        const Scene::eSaveInfo* entry = list.Find(folder);
        EXPECT_NE(entry, nullptr) << folder;
        if (!entry)
            return nullptr;
        Scene::eManager* copy = entry->manager->Clone();
        Scene::InstallManager(copy);
        if (restart) {
            copy->Restart();
        } else {
            copy->LoadGame();
            copy->BeginPlay();
        }
        return copy;
    }
    // The save's "mission.scn" with the first match of the pattern put
    // right by broken, loaded: what the load raised (empty when it loaded),
    // the scene unloaded again.
    std::string LoadBroken(const std::string& folder, const std::string& mission, const char* pattern,
                           const char* broken)
    {
        std::ofstream(IO::ExpandPath(folder + "mission.scn"), std::ios::binary | std::ios::trunc)
            << std::regex_replace(mission, std::regex(pattern), broken, std::regex_constants::format_first_only);
        std::string error;
        try {
            Continue(folder, false);
        } catch (const TestSupport::FatalError& fatal) {
            error = std::string(fatal.what()) + "\n" + fatal.report;
        }
        if (Scene::Manager())
            Scene::Manager()->Unload();
        return error;
    }
    // The game saved under the name, unloaded and loaded back from the save list.
    Scene::eManager* SaveAndContinue(Scene::eManager& manager, const char* name)
    {
        const std::string folder = std::string(kSaves) + name;
        manager.SaveGame(folder);
        EXPECT_TRUE(manager.SaveSucceeded());
        manager.Unload();
        Scene::eManager* loaded = Continue(folder, false);
        EXPECT_NE(Scene::GetScene(), nullptr);
        return loaded;
    }
    // Runs the demo unsaved, then saved while the rifles load and loaded,
    // and compares every quant's checksum after the save.
    void ReloadSaveCase()
    {
        constexpr int kQuants = 400;
        constexpr uint16_t kRifleman = 0x8000;
        const auto play = [this](int saveAt, std::vector<bool>* loading) {
            std::vector<uint32_t> sums;
            Scene::eManager* manager = StartDemo();
            for (int q = 0; q < kQuants; ++q) {
                if (q == saveAt && !(manager = SaveAndContinue(*manager, "reload/")))
                    return sums;
                eQuantControl::Instance().RunQuant();
                sums.push_back(Scene::GetScene()->GetQuantChecksum());
                if (loading) {
                    const eActor* rifleman = eActor::Cast(Scene::FindEntityById(kRifleman));
                    const Actor::eWeapon* weapon =
                        rifleman ? rifleman->GetWeaponry().GetCurrentWeapon() : nullptr;
                    loading->push_back(weapon && weapon->GetAmmo().IsBusy());
                }
            }
            Scene::Manager()->Unload();
            return sums;
        };
        std::vector<bool> loading;
        const std::vector<uint32_t> plain = play(-1, &loading);
        ASSERT_EQ(plain.size(), size_t(kQuants));
        int busy = 0, last = -1;
        for (int q = 0; q < kQuants; ++q)
            if (loading[size_t(q)])
                ++busy, last = q;
        ASSERT_GT(busy, 100) << "the loading lasts the rifle's recharge time";
        for (const int saveAt : {10, last / 2, last - 2}) {
            SCOPED_TRACE("saved at quant " + std::to_string(saveAt));
            const std::vector<uint32_t> loaded = play(saveAt, nullptr);
            ASSERT_EQ(loaded.size(), plain.size());
            for (int q = saveAt; q < kQuants; ++q)
                ASSERT_EQ(loaded[size_t(q)], plain[size_t(q)]) << "quant " << q + 1;
        }
    }
    std::vector<uint32_t> Run(int quants, int saveAt, const std::string& folder)
    {
        Scene::eManager* manager = StartDemo();
        std::vector<uint32_t> sums;
        for (int q = 0; q < quants; ++q) {
            if (q == saveAt) {
                manager->SaveGame(folder);
                EXPECT_TRUE(manager->SaveSucceeded());
                manager->Unload();
                manager = Continue(folder, false);
            }
            eQuantControl::Instance().RunQuant();
            sums.push_back(Scene::GetScene()->GetQuantChecksum());
        }
        Scene::Manager()->Unload();
        return sums;
    }
};

} // namespace

TEST_F(ShippedSave, TheDemoMissionLoadsBackAsItWasSaved)
{
    Scene::eManager* manager = StartDemo();
    // Long enough for the map's dropped crates to have come to rest.
    for (int q = 0; q < 400; ++q)
        eQuantControl::Instance().RunQuant();
    const std::map<uint16_t, eEntityState> before = Snapshot();
    // The map mesh comes from the map's Land block, the crater's hole in it.
    const int removed = RemovedFromMapMesh();
    EXPECT_GT(removed, 0);
    const std::string folder = std::string(kSaves) + "round/";
    TestSupport::LogCapture log;
    manager->SaveGame(folder);
    ASSERT_TRUE(manager->SaveSucceeded());
    manager->Unload();
    manager = Continue(folder, false);
    ASSERT_NE(Scene::GetScene(), nullptr);
    EXPECT_FALSE(log.Contains("can't spawn"));
    EXPECT_FALSE(log.Contains("Remap entity_id"));
    const std::map<uint16_t, eEntityState> after = Snapshot();
    EXPECT_EQ(RemovedFromMapMesh(), removed) << "the loaded map mesh, cut as it was";
    EXPECT_TRUE(Entity::eLandPatchExtender::IsMeshApplied(Scene::FindEntityById(0x4)));
    ASSERT_EQ(after.size(), before.size());
    for (const auto& [id, was] : before) {
        SCOPED_TRACE(std::to_string(id) + " " + was.definition);
        auto found = after.find(id);
        ASSERT_NE(found, after.end());
        const eEntityState& now = found->second;
        EXPECT_EQ(now.definition, was.definition);
        EXPECT_EQ(now.tags, was.tags);
        // A crate the physics left tilted comes back with its tilt read from
        // the file, so marked as given: the spawn-time mark alone may differ
        // (the placement itself is compared below).
        // What the play spawned (manager 0, the grenade's splinter) keeps
        // its origin through the save like everything else.
        // A land patch stands above the ground it lowered under itself, the
        // convoy's vehicles on their wheels' fit and the driver in the cab:
        // their height is written, so read back as given.
        // So is a passenger on his way out of the truck, and the waiting
        // aircraft on its wheels.
        const bool patch = was.definition == "shell_crater" || was.definition == "embankment" ||
                           id == 0x8080 || id == 0x8081 || id == 0x8082 || id == 0x80E6 || id == 0x80E7 ||
                           id == 0x80F0;
        const uint32_t given = eEntity::FlagOrientationGiven | (patch ? eEntity::FlagHeightGiven : 0u);
        EXPECT_EQ(now.flags & ~given, was.flags & ~given);
        EXPECT_EQ(now.manager, was.manager);
        const auto near = [](const Vector3& a, const Vector3& b, float tolerance) {
            EXPECT_NEAR(a.x, b.x, tolerance);
            EXPECT_NEAR(a.y, b.y, tolerance);
            EXPECT_NEAR(a.z, b.z, tolerance);
        };
        near(now.placement.T, was.placement.T, 0.01f);
        // 0.01 degrees of turn move an axis' tip by at most 0.00018.
        near(now.placement.X, was.placement.X, 0.0002f);
        near(now.placement.Y, was.placement.Y, 0.0002f);
    }

    const std::string again = std::string(kSaves) + "again/";
    manager->SaveGame(again);
    ASSERT_TRUE(manager->SaveSucceeded());
    EXPECT_FALSE(SceneTest::ReadUserFile(folder + "mission.scn").empty());
    for (const char* file : {"map.scn", "mission.scn", "game.scn"})
        EXPECT_EQ(SceneTest::ReadUserFile(again + file), SceneTest::ReadUserFile(folder + file)) << file;
}

TEST_F(ShippedSave, RunsThatSaveAndLoadHalfWayKeepEveryQuantsChecksum)
{
    const std::vector<uint32_t> first = Run(500, 250, std::string(kSaves) + "first/");
    const std::vector<uint32_t> second = Run(500, 250, std::string(kSaves) + "second/");
    ASSERT_EQ(first.size(), 500u);
    EXPECT_EQ(first, second);
    // The checksums follow the battle: equal runs are not equal by standing still.
    EXPECT_GT(std::set<uint32_t>(first.begin(), first.end()).size(), 10u);
    // Without the save only the quants before it compare: loading may draw
    // from the synchronised generator and the save rounds placements.
    const std::vector<uint32_t> plain = Run(500, -1, std::string());
    for (int q = 0; q < 250; ++q)
        ASSERT_EQ(plain[size_t(q)], first[size_t(q)]) << "quant " << q;
}

// Every unit of the demo carries a real brain; the saved game keeps each
// brain's block, so the loaded brains write the same blocks again.
TEST_F(ShippedSave, SavedGamesKeepEveryBrainsBlock)
{
    const auto blocks = [] {
        std::map<uint16_t, std::string> texts;
        Scene::SetSaveContentMask(Scene::SaveGameState);
        for (uint16_t id = 0x8000; id <= 0x8070; ++id) {
            const eActor* actor = eActor::Cast(Scene::FindEntityById(id));
            if (!actor || !actor->GetBrain())
                continue;
            IO::eMemoryStream stream(1024);
            {
                eSDLWriter writer(stream);
                actor->GetBrain()->Save(writer, nullptr);
                writer.Close();
            }
            texts[id] = std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
        }
        Scene::SetSaveContentMask(0);
        return texts;
    };
    Scene::eManager* manager = StartDemo();
    for (int q = 0; q < 250; ++q)
        eQuantControl::Instance().RunQuant();
    const std::map<uint16_t, std::string> before = blocks();
    // The soldiers, the officer and the crewed gun.
    EXPECT_GE(before.size(), 7u);
    EXPECT_EQ(before.count(0x8042), 1u) << "the gun";
    const eActor* officer = eActor::Cast(Scene::FindEntityById(0x8006));
    ASSERT_NE(officer, nullptr);
    ASSERT_NE(officer->GetBrain(), nullptr);
    EXPECT_TRUE(officer->GetBrain()->IsZone());
    EXPECT_EQ(officer->GetBrain()->GetMoveRadius(), 240.0f);
    const eActor* soldier = eActor::Cast(Scene::FindEntityById(0x8003));
    ASSERT_NE(soldier, nullptr);
    EXPECT_EQ(soldier->GetBrain()->GetConstant(eTag("bomb/range"), -1.0f), 25.0f);
    manager = SaveAndContinue(*manager, "brains/");
    ASSERT_NE(manager, nullptr);
    std::string files;
    for (const char* file : {"map.scn", "mission.scn", "game.scn"})
        files += SceneTest::ReadUserFile(std::string(kSaves) + "brains/" + file);
    EXPECT_NE(files.find("{Walker"), std::string::npos);
    EXPECT_NE(files.find("{StateWord"), std::string::npos);
    EXPECT_EQ(blocks(), before);
    // The villager's own root, not his rifleman prototype's, comes back.
    const eActor* villager = eActor::Cast(Scene::FindEntityById(0x80A6));
    ASSERT_NE(villager, nullptr);
    ASSERT_NE(villager->GetBrain(), nullptr);
    EXPECT_EQ(villager->GetBrain()->stateName, "civilian");
    ASSERT_NE(villager->GetBrain()->GetRootState(), nullptr);
    EXPECT_EQ(villager->GetBrain()->GetRootState()->name, "civilian");
    Scene::Manager()->Unload();
}

// A game saved and loaded goes on quant for quant as the game that never
// saved: the scene's checksum, every entity's own state stream and the
// synchronised generator's count, for a save before the first 200 ms, one
// at 150 (a crate static since its spawn wants quants by then, so its load
// would not make it static),
// one at 300, at 453 and 500 (a crate's quant and the burning ones run in
// the order they came to want quants, which a load's spawning order is not)
// one at 600 (a flying crate, whose placement is not its body's own
// transform to the last bit) and one at 700 quants, up to quant 1,000.
TEST_F(ShippedSave, ALoadedGameKeepsEveryQuantsChecksumAndEachEntitysStateAsTheUnsavedGame)
{
    constexpr int kQuants = 1000;
    struct eQuant
    {
        uint32_t checksum = 0;
        uint32_t draws = 0;
        // Id, definition and the crc of each stored entity's state stream.
        std::map<uint16_t, std::pair<std::string, uint32_t>> entities;
    };
    const auto play = [this](int saveAt) {
        std::vector<eQuant> quants;
        Scene::eManager* manager = StartDemo();
        for (int q = 0; q < kQuants; ++q) {
            if (q == saveAt && !(manager = SaveAndContinue(*manager, "same/")))
                return quants;
            eQuantControl::Instance().RunQuant();
            eQuant& quant = quants.emplace_back();
            quant.checksum = Scene::GetScene()->GetQuantChecksum();
            quant.draws = XRnd::synced.Count();
            for (const eRefPtr<eEntity>& entity : Scene::GetScene()->GetEntities()) {
                // What the save leaves out (effects) is not there after a load.
                if (!entity->IsStoreable())
                    continue;
                eSyncer syncer;
                entity->SerializeState(syncer);
                quant.entities[uint16_t(entity->GetSlotId())] = {entity->GetDefinitionName(), syncer.GetCrc()};
            }
        }
        Scene::Manager()->Unload();
        return quants;
    };
    const std::vector<eQuant> plain = play(-1);
    ASSERT_EQ(plain.size(), size_t(kQuants));
    for (const int saveAt : {5, 150, 300, 453, 500, 600, 700}) {
        SCOPED_TRACE("saved at quant " + std::to_string(saveAt));
        const std::vector<eQuant> loaded = play(saveAt);
        ASSERT_EQ(loaded.size(), plain.size());
        for (int q = saveAt; q < kQuants; ++q) {
            const eQuant& was = plain[size_t(q)];
            const eQuant& now = loaded[size_t(q)];
            std::string differ;
            for (const auto& [id, entity] : was.entities) {
                const auto found = now.entities.find(id);
                if (found == now.entities.end() || found->second != entity)
                    differ += " " + std::to_string(id) + ":" + entity.first;
            }
            for (const auto& [id, entity] : now.entities)
                if (!was.entities.count(id))
                    differ += " +" + std::to_string(id) + ":" + entity.first;
            ASSERT_TRUE(differ.empty() && now.checksum == was.checksum && now.draws == was.draws)
                << "quant " << q + 1 << ": checksum " << now.checksum << " against " << was.checksum << ", draws "
                << now.draws << " against " << was.draws << ", entities" << differ;
        }
    }
}

// The rifles load as the mission starts: a game saved early in the
// loading, half way and two quants before it ends goes on quant by quant
// as the unsaved game through the end of the loading and after it.
TEST_F(ShippedSave, AGameSavedMidReloadLoadsToTheUnsavedChecksums)
{
    ReloadSaveCase();
}


// Energy is not in the checksum, yet the movement limit reads it: saved just
// short of full (a walker five quants in) and after the rifles have loaded
// (their rounds in the carried mass a walk spends energy by), every unit's
// energy goes on to the bit as in the unsaved game.
TEST_F(ShippedSave, ALoadedGameSpendsEachUnitsEnergyAsTheUnsavedGame)
{
    constexpr int kQuants = 300;
    using eEnergies = std::map<uint16_t, float>;
    const auto play = [this](int saveAt) {
        std::vector<eEnergies> quants;
        Scene::eManager* manager = StartDemo();
        for (int q = 0; q < kQuants; ++q) {
            if (q == saveAt && !(manager = SaveAndContinue(*manager, "energy/")))
                return quants;
            eQuantControl::Instance().RunQuant();
            eEnergies& energies = quants.emplace_back();
            for (const eRefPtr<eEntity>& entity : Scene::GetScene()->GetEntities())
                if (const Actor::eVitalityExtender* vitality =
                        Actor::eVitalityExtender::OfEntity(eActor::Cast(entity.Get())))
                    energies[uint16_t(entity->GetSlotId())] = vitality->GetEnergy();
        }
        Scene::Manager()->Unload();
        return quants;
    };
    const std::vector<eEnergies> plain = play(-1);
    ASSERT_EQ(plain.size(), size_t(kQuants));
    for (const int saveAt : {5, 150}) {
        SCOPED_TRACE("saved at quant " + std::to_string(saveAt));
        const std::vector<eEnergies> loaded = play(saveAt);
        ASSERT_EQ(loaded.size(), plain.size());
        for (int q = saveAt; q < kQuants; ++q)
            for (const auto& [id, energy] : plain[size_t(q)]) {
                const auto found = loaded[size_t(q)].find(id);
                ASSERT_TRUE(found != loaded[size_t(q)].end() && found->second == energy)
                    << "quant " << q + 1 << ": unit " << std::hex << id << std::dec << " has "
                    << (found == loaded[size_t(q)].end() ? -1.0f : found->second) << " against " << energy;
            }
    }
}

// The networks are not saved: the load builds them from the obstacles it
// restores. They come out cell for cell as the unsaved game has them, and
// neither that build nor later rebuilds move the synchronised sequence.
TEST_F(ShippedSave, ALoadedGameHasTheNetworksOfTheUnsavedGameAndItsSequence)
{
    constexpr int kQuants = 400, kEvery = 50;
    struct eCheck
    {
        std::vector<std::string> cells;
        uint32_t seed = 0, draws = 0;
    };
    const auto play = [this](int saveAt) {
        std::map<int, eCheck> checks;
        Scene::eManager* manager = StartDemo();
        for (int q = 0; q < kQuants; ++q) {
            if (q == saveAt && !(manager = SaveAndContinue(*manager, "networks/")))
                return checks;
            if (q % kEvery == 0) {
                eCheck& check = checks[q];
                check.draws = XRnd::synced.Count();
                RebuildNetworksInTheSimulation();
                check.cells = NetworkCells();
                check.seed = XRnd::synced.Seed();
                check.draws = XRnd::synced.Count() - check.draws;
                // The count after the rebuild, beside the draws it made.
                checks[q + kQuants].draws = XRnd::synced.Count();
            }
            eQuantControl::Instance().RunQuant();
        }
        Scene::Manager()->Unload();
        return checks;
    };
    const std::map<int, eCheck> plain = play(-1);
    ASSERT_EQ(plain.size(), size_t(2 * kQuants / kEvery));
    ASSERT_FALSE(plain.at(0).cells.empty()) << "the demo has a network";
    for (const int saveAt : {100, 250}) {
        SCOPED_TRACE("saved at quant " + std::to_string(saveAt));
        const std::map<int, eCheck> loaded = play(saveAt);
        ASSERT_EQ(loaded.size(), plain.size());
        for (int q = saveAt; q < kQuants; q += kEvery) {
            const eCheck& was = plain.at(q);
            const eCheck& now = loaded.at(q);
            EXPECT_EQ(now.draws, 0u) << "quant " << q;
            EXPECT_EQ(now.seed, was.seed) << "quant " << q;
            EXPECT_EQ(loaded.at(q + kQuants).draws, plain.at(q + kQuants).draws) << "quant " << q;
            ASSERT_EQ(now.cells.size(), was.cells.size()) << "quant " << q;
            int differ = 0;
            for (size_t i = 0; i < was.cells.size(); ++i)
                if (now.cells[i] != was.cells[i] && ++differ <= 3)
                    ADD_FAILURE() << "quant " << q << "\nloaded " << now.cells[i] << "\nunsaved " << was.cells[i];
            EXPECT_EQ(differ, 0) << "quant " << q << ", of " << was.cells.size() << " cells";
        }
    }
}

// A vehicle's obstacle outline is measured from its volumes where it first
// stands and only carried along after: a load measuring it anew at the pose
// the drive left would put other outlines in the path network than the
// unsaved game's. It comes back from the save to the bit; a save without it
// measures anew, and a broken one is an error naming the file.
TEST_F(ShippedSave, AVehiclesObstacleOutlineComesBackFromASaveAsItWasMeasured)
{
    using eOutline = std::vector<float>;
    const auto outline = [](uint16_t id) {
        eOutline out;
        auto* entity = static_cast<eGameEntity*>(Scene::FindEntityById(id));
        const eGameEntity::eZone* zone = entity ? entity->FindObstacleZone() : nullptr;
        const eBoundingObject* shape = zone && zone->IsActive() ? zone->GetLocalShape() : nullptr;
        if (!shape)
            return out;
        out.push_back(float(zone->GetMode()));
        if (shape->GetType() == BoundingType::Obb2) {
            const auto& box = static_cast<const eBoundingObb2&>(*shape);
            out.insert(out.end(), {box.center.x, box.center.y, box.axis.x, box.axis.y, box.halfLength, box.halfWidth});
        } else if (shape->GetType() == BoundingType::Circle2) {
            const auto& circle = static_cast<const eBoundingCircle2&>(*shape);
            out.insert(out.end(), {circle.center.x, circle.center.y, circle.radius});
        }
        return out;
    };
    Scene::eManager* manager = StartDemo();
    const eOutline truckAtStart = outline(0x8080), gunAtStart = outline(0x8081);
    ASSERT_FALSE(truckAtStart.empty()) << "the convoy truck is an obstacle";
    ASSERT_FALSE(gunAtStart.empty()) << "and its gun";
    const Vector3 start = Scene::FindEntityById(0x8080)->GetPosition();
    for (int q = 0; q < 200; ++q)
        eQuantControl::Instance().RunQuant();
    ASSERT_GT((Scene::FindEntityById(0x8080)->GetPosition() - start).Length(), 100.0f) << "the truck drove";
    EXPECT_EQ(outline(0x8080), truckAtStart) << "carried, not measured anew";
    const std::string folder = std::string(kSaves) + "outline/";
    manager = SaveAndContinue(*manager, "outline/");
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(outline(0x8080), truckAtStart);
    EXPECT_EQ(outline(0x8081), gunAtStart);
    manager->Unload();

    // The block's file: the truck's lies in one of the three.
    std::string file;
    for (const char* name : {"map.scn", "mission.scn", "game.scn"})
        if (file.empty() && SceneTest::ReadUserFile(folder + name).find("{ObstacleShape 2 19 ") != std::string::npos)
            file = name;
    ASSERT_FALSE(file.empty()) << "no box outline saved";
    const std::string text = SceneTest::ReadUserFile(folder + file);
    const auto write = [&](const std::string& with) {
        std::ofstream(IO::ExpandPath(folder + file), std::ios::binary | std::ios::trunc) << with;
    };
    for (const char* broken : {"{ObstacleShape 3}", "{ObstacleShape 2 18 0 0 5}", "{ObstacleShape 2 17 0 0 -5}",
                               "{ObstacleShape 2 19 0 0 2 0 5 5}", "{ObstacleShape 2 19 0 0 1 0 -5 5}",
                               "{ObstacleShape 2 17 0 0 nan}"}) {
        SCOPED_TRACE(broken);
        write(std::regex_replace(text, std::regex("\\{ObstacleShape 2 19 [^}]*\\}"), broken,
                                 std::regex_constants::format_first_only));
        std::string error;
        try {
            Continue(folder, false);
        } catch (const TestSupport::FatalError& fatal) {
            error = std::string(fatal.what()) + "\n" + fatal.report;
        }
        if (Scene::Manager())
            Scene::Manager()->Unload();
        EXPECT_NE(error.find("outline/" + file + "\", line "), std::string::npos) << error;
    }
    // A save from before the block: the outline is measured at the load's pose.
    write(std::regex_replace(text, std::regex("\\{ObstacleShape[^}]*\\}\\r\\n\\t*"), ""));
    ASSERT_EQ(SceneTest::ReadUserFile(folder + file).find("{ObstacleShape"), std::string::npos);
    ASSERT_NE(Continue(folder, false), nullptr);
    ASSERT_NE(Scene::GetScene(), nullptr);
    const eOutline measured = outline(0x8080);
    ASSERT_EQ(measured.size(), truckAtStart.size()) << "an older save's truck is an obstacle still";
    EXPECT_NE(measured, truckAtStart) << "measured anew where the drive left it";
    Scene::Manager()->Unload();
}

// The counters of the motionless detection and the static flag, which the
// checksum reads, come back from a save as they were, and so does which
// entities have their obstacles in the path networks (those that moved and
// have not rested since have them out); a save from before them loads with
// them counting anew, and a broken block is an error naming the file.
TEST_F(ShippedSave, TheMotionlessCountersComeBackFromASave)
{
    using eCounters = std::map<uint16_t, std::tuple<int16_t, int16_t, int32_t, bool, bool>>;
    const auto counters = [] {
        eCounters all;
        for (const eRefPtr<eEntity>& entity : Scene::GetScene()->GetEntities())
            if ((entity->GetKind() & eEntity::KindGameEntity) && entity->IsStoreable()) {
                const eGameEntity& game = static_cast<const eGameEntity&>(*entity);
                all[uint16_t(entity->GetSlotId())] = {game.GetPlacementCounter(), game.GetMotionlessCounter(),
                                                      game.GetMotionlessTime(), game.IsStatic(),
                                                      game.HasGameFlag(eGameEntity::FlagPathObstaclesIn)};
            }
        return all;
    };
    Scene::eManager* manager = StartDemo();
    while (eQuantControl::Instance().GetGameTime() < 6000)
        eQuantControl::Instance().RunQuant();
    const eCounters saved = counters();
    ASSERT_GT(std::get<2>(saved.at(0x8000)), 1000) << "the soldier has stood still a while";
    const auto obstaclesIn = [&saved](bool atRest) {
        return std::any_of(saved.begin(), saved.end(), [atRest](const auto& entry) {
            return std::get<4>(entry.second) && std::get<3>(entry.second) == atRest;
        });
    };
    ASSERT_TRUE(obstaclesIn(true)) << "those at rest have them in";
    const std::string folder = std::string(kSaves) + "counters/";
    manager = SaveAndContinue(*manager, "counters/");
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(counters(), saved);
    manager->Unload();

    const std::string mission = SceneTest::ReadUserFile(folder + "mission.scn");
    for (const char* broken : {"{Counters 1 2 3}", "{Counters 1 2 -5 0}", "{Counters 40000 2 5 0}", "{Counters 1 2 5 2}",
                               "{Counters 1 2 5 0 0 2}", "{Counters 1 2 5 0 0 -1}", "{Counters 1 2 5 0 2 1}",
                               "{Counters 1 2 5 0 0 1 1}"}) {
        SCOPED_TRACE(broken);
        const std::string error = LoadBroken(folder, mission, "\\{Counters [^}]*\\}", broken);
        EXPECT_NE(error.find("counters/mission.scn\", line "), std::string::npos) << error;
    }
    for (const char* file : {"map.scn", "mission.scn", "game.scn"}) {
        const std::string text = SceneTest::ReadUserFile(folder + file);
        std::ofstream(IO::ExpandPath(folder + file), std::ios::binary | std::ios::trunc)
            << std::regex_replace(text, std::regex("\\{Counters [^}]*\\}\\r\\n\\t*"), "");
    }
    ASSERT_EQ(SceneTest::ReadUserFile(folder + "mission.scn").find("{Counters"), std::string::npos);
    ASSERT_NE(Continue(folder, false), nullptr);
    ASSERT_NE(Scene::GetScene(), nullptr);
    EXPECT_EQ(std::get<2>(counters().at(0x8000)), 0) << "an older save counts anew";
    Scene::Manager()->Unload();
}

// Which entities have their obstacles in the path networks comes back from a
// save: a truck at rest since the start (in since the first build, though not
// static), a walking soldier (out until he rests), the land and a crater set
// up while the scene loaded (static, yet out), each with as many network
// obstacles as at the save. A save from before the word goes by the static
// flag.
TEST_F(ShippedSave, WhichEntitiesHaveTheirPathObstaclesInComesBackFromASave)
{
    struct eObstacles
    {
        bool in = false;
        bool stationary = false;
        int count = 0;
        bool operator==(const eObstacles&) const = default;
    };
    using eTable = std::map<uint16_t, eObstacles>;
    const auto table = [] {
        eTable all;
        for (const eRefPtr<eEntity>& entity : Scene::GetScene()->GetEntities())
            if (entity->GetKind() & eEntity::KindGameEntity) {
                const eGameEntity& game = static_cast<const eGameEntity&>(*entity);
                eObstacles& row = all[uint16_t(entity->GetSlotId())];
                row.in = game.HasGameFlag(eGameEntity::FlagPathObstaclesIn);
                row.stationary = game.IsStatic();
            }
        for (size_t t = 0; t < Pather::NetworkTableSize(); ++t)
            if (const Pather::eNetwork* net = Pather::GetNetwork(uint8_t(t)))
                for (const Pather::eNetwork::Obstacle& obstacle : net->obstacles)
                    if (obstacle.InUse() && obstacle.entity)
                        ++all[uint16_t(obstacle.entity->GetSlotId())].count;
        return all;
    };
    const auto units = [](const eTable& all) {
        int sum = 0;
        for (const auto& [id, row] : all)
            sum += row.count;
        return sum;
    };
    constexpr uint16_t kLand = 0, kCrater = 0x4, kTruck = 0x8007, kWalker = 0x8001;
    Scene::eManager* manager = StartDemo();
    EXPECT_TRUE(QuietTheStartedDemo());
    eActor* walker = eActor::Cast(Scene::FindEntityById(kWalker));
    ASSERT_NE(walker, nullptr);
    const Vector3 at = walker->GetPosition();
    Pather::ePath path;
    path.points = {Vector3(at.x + 30.0f, at.y, 1.0f), Vector3(at.x, at.y, 0.0f)};
    path.done = true;
    walker->GetBrain()->GetOrders().Truncate(0);
    eActor::OrderMode mode;
    mode.flags = 1;
    walker->AddOrder(Order::eMove::Create(path, Order::eMove::OptionDirect), mode);
    RunQuants(2);
    const eTable saved = table();
    ASSERT_EQ(Scene::GetLandEntity(), Scene::FindEntityById(kLand));
    const auto row = [&saved](uint16_t id) { return saved.count(id) ? saved.at(id) : eObstacles{true, true, -1}; };
    // Not static yet: the flag comes once its first motionless stretch is over.
    EXPECT_TRUE(row(kTruck).in && !row(kTruck).stationary && row(kTruck).count > 0) << "the truck at rest";
    EXPECT_TRUE(!row(kWalker).in && !row(kWalker).stationary && row(kWalker).count == 0) << "the walker";
    for (const uint16_t id : {kLand, kCrater})
        EXPECT_TRUE(!row(id).in && row(id).stationary) << std::hex << id;
    ASSERT_GT(units(saved), 0);

    const std::string folder = std::string(kSaves) + "obstacles/";
    manager = SaveAndContinue(*manager, "obstacles/");
    ASSERT_NE(manager, nullptr);
    const eTable loaded = table();
    EXPECT_EQ(units(loaded), units(saved));
    for (const auto& [id, was] : saved) {
        SCOPED_TRACE(std::to_string(id));
        ASSERT_TRUE(loaded.count(id));
        EXPECT_EQ(loaded.at(id).in, was.in);
        EXPECT_EQ(loaded.at(id).stationary, was.stationary);
        EXPECT_EQ(loaded.at(id).count, was.count);
    }
    manager->Unload();

    // A save from before the word (neither it nor the usual link word) loads
    // as such saves always did: the network build enters the static entities
    // it finds, and only those have the flag on; the truck, in at the save
    // but not static, comes back out.
    for (const char* file : {"map.scn", "mission.scn"}) {
        const std::string text = SceneTest::ReadUserFile(folder + file);
        std::string older =
            std::regex_replace(text, std::regex("\\{Counters ((?:-?[0-9]+ ){4}-?[0-9]+) [01]\\}"), "{Counters $1}");
        older = std::regex_replace(older, std::regex("\\{Counters ((?:-?[0-9]+ ){3}-?[0-9]+) 0\\}"), "{Counters $1}");
        ASSERT_FALSE(std::regex_search(older, std::regex("\\{Counters (-?[0-9]+ ){5}-?[0-9]+"))) << file;
        std::ofstream(IO::ExpandPath(folder + file), std::ios::binary | std::ios::trunc) << older;
    }
    ASSERT_NE(Continue(folder, false), nullptr);
    ASSERT_NE(Scene::GetScene(), nullptr);
    const eTable older = table();
    int entered = 0;
    for (const auto& [id, row] : older) {
        SCOPED_TRACE(std::to_string(id));
        EXPECT_EQ(row.in, row.count > 0);
        EXPECT_TRUE(row.count == 0 || row.stationary);
        entered += row.in ? 1 : 0;
    }
    EXPECT_GT(entered, 0);
    for (const uint16_t id : {kLand, kCrater, kTruck, kWalker}) {
        ASSERT_TRUE(older.count(id)) << std::hex << id;
        EXPECT_FALSE(older.at(id).in) << std::hex << id;
        EXPECT_EQ(older.at(id).count, 0) << std::hex << id;
    }
    EXPECT_LT(units(older), units(saved));
    Scene::Manager()->Unload();
}

TEST_F(ShippedSave, ACrateSavedInMidFallFallsOnAlongTheSamePathAfterTheLoad)
{
    // The map's crates fall from a height as the mission starts: saved after
    // a few quants, the loaded ones go on as the unsaved ones do and settle.
    // The file keeps each falling body's own placement, its moments and its
    // rest check exactly (the entity's Position is rounded to hundredths, the
    // moments come from random inside points a load draws anew), so the
    // loaded crates fall, land, tumble and stop to the bit.
    struct eSample
    {
        Vector3 position;
        bool simulating;
    };
    const auto track = [this](bool save) {
        Scene::eManager* manager = StartDemo();
        for (int q = 0; q < 15; ++q)
            eQuantControl::Instance().RunQuant();
        if (save) {
            const std::string folder = std::string(kSaves) + "midfall/";
            manager->SaveGame(folder);
            EXPECT_TRUE(manager->SaveSucceeded());
            manager->Unload();
            Continue(folder, false);
        }
        std::vector<eSample> samples;
        for (int q = 0; q < 150; ++q) {
            eQuantControl::Instance().RunQuant();
            for (uint16_t id : {uint16_t(0x1), uint16_t(0x2)}) {
                auto* crate = static_cast<eGameEntity*>(Scene::FindEntityById(id));
                EXPECT_NE(crate, nullptr);
                if (crate)
                    samples.push_back({crate->GetPosition(), crate->IsSimulating()});
            }
        }
        Scene::Manager()->Unload();
        return samples;
    };
    const std::vector<eSample> plain = track(false);
    const std::vector<eSample> loaded = track(true);
    ASSERT_EQ(plain.size(), 300u);
    ASSERT_EQ(loaded.size(), plain.size());
    ASSERT_TRUE(plain[0].simulating && loaded[0].simulating) << "the crates fall after the save";
    for (size_t i = 0; i < plain.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(loaded[i].position.x, plain[i].position.x);
        EXPECT_EQ(loaded[i].position.y, plain[i].position.y);
        EXPECT_EQ(loaded[i].position.z, plain[i].position.z);
        EXPECT_EQ(loaded[i].simulating, plain[i].simulating);
    }
    for (size_t i = plain.size() - 2; i < plain.size(); ++i) {
        EXPECT_FALSE(plain[i].simulating) << i;
        EXPECT_FALSE(loaded[i].simulating) << i;
    }
}

// The first crate lands and tumbles on: saved while it is down and still
// moving, the loaded crates are down or in the air as the unsaved ones are,
// quant by quant, and where they are (the load took the first one up as
// thrown into the air again).
TEST_F(ShippedSave, ACrateSavedWhileDownAndMovingIsDownAfterTheLoad)
{
    struct eSample
    {
        Vector3 position;
        bool grounded, simulating;
    };
    const auto track = [this](bool save) {
        Scene::eManager* manager = StartDemo();
        for (int q = 0; q < 55; ++q)
            eQuantControl::Instance().RunQuant();
        if (save) {
            const std::string folder = std::string(kSaves) + "down/";
            manager->SaveGame(folder);
            EXPECT_TRUE(manager->SaveSucceeded());
            const std::string map = SceneTest::ReadUserFile(folder + "map.scn");
            // The first crate's only: the second is in the air.
            const size_t down = map.find("{Simulation {State 1}{Grounded 1}{Velocity");
            EXPECT_NE(down, std::string::npos);
            EXPECT_EQ(map.find("{Grounded", map.find("{Grounded") + 1), std::string::npos);
            manager->Unload();
            Continue(folder, false);
        }
        // At the load, then after each quant (the placement read at the load
        // is the saved one, rounded, until the body's first step).
        std::vector<eSample> samples;
        for (int q = 0; q <= 60; ++q) {
            if (q)
                eQuantControl::Instance().RunQuant();
            for (uint16_t id : {uint16_t(0x1), uint16_t(0x2)}) {
                auto* crate = static_cast<eGameEntity*>(Scene::FindEntityById(id));
                EXPECT_NE(crate, nullptr);
                if (crate)
                    samples.push_back({q ? crate->GetPosition() : Vector3(), crate->IsGrounded(), crate->IsSimulating()});
            }
        }
        Scene::Manager()->Unload();
        return samples;
    };
    const std::vector<eSample> plain = track(false);
    const std::vector<eSample> loaded = track(true);
    ASSERT_EQ(plain.size(), 122u);
    ASSERT_EQ(loaded.size(), plain.size());
    ASSERT_TRUE(plain[0].simulating && plain[0].grounded) << "the first crate is down and moving at the save";
    ASSERT_TRUE(plain[1].simulating && !plain[1].grounded) << "the second is in the air";
    for (size_t i = 0; i < plain.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(loaded[i].grounded, plain[i].grounded);
        EXPECT_EQ(loaded[i].simulating, plain[i].simulating);
        EXPECT_EQ(loaded[i].position.x, plain[i].position.x);
        EXPECT_EQ(loaded[i].position.y, plain[i].position.y);
        EXPECT_EQ(loaded[i].position.z, plain[i].position.z);
    }
}

TEST_F(ShippedSave, ACrateSavedAtRestAndHitAfterTheLoadMovesAsTheUnsavedOne)
{
    // The crates settle, the game is saved with them at rest, and after a
    // while one is hit off its place: the loaded crate tumbles as the
    // unsaved one does. Its moments come from random inside points drawn
    // when it first fell; drawn anew at the wake they would differ, and
    // the drawing would move the synchronised generator on.
    const auto track = [this](bool save) {
        Scene::eManager* manager = StartDemo();
        for (int q = 0; q < 220; ++q)
            eQuantControl::Instance().RunQuant();
        auto* resting = static_cast<eGameEntity*>(Scene::FindEntityById(0x1));
        EXPECT_TRUE(resting && !resting->IsSimulating()) << "the crate rests when saved";
        if (save) {
            const std::string folder = std::string(kSaves) + "atrest/";
            manager->SaveGame(folder);
            EXPECT_TRUE(manager->SaveSucceeded());
            manager->Unload();
            Continue(folder, false);
        }
        for (int q = 0; q < 10; ++q)
            eQuantControl::Instance().RunQuant();
        std::vector<Vector3> samples;
        auto* crate = static_cast<eGameEntity*>(Scene::FindEntityById(0x1));
        EXPECT_NE(crate, nullptr);
        if (!crate)
            return samples;
        // The hit: off centre, so the crate turns on its moments.
        EXPECT_TRUE(crate->StartSimulation(false, "test hit"));
        EXPECT_NE(crate->GetSimulator(), nullptr);
        if (crate->GetSimulator())
            crate->GetSimulator()->ApplyImpulse(crate->GetPosition() + Vector3(3.0f, 2.0f, 8.0f),
                                                Vector3(40.0f, -25.0f, 60.0f) * crate->GetOwnMass());
        for (int q = 0; q < 300; ++q) {
            eQuantControl::Instance().RunQuant();
            samples.push_back(crate->GetPosition());
            samples.push_back(crate->GetPlacement().X);
        }
        Scene::Manager()->Unload();
        return samples;
    };
    const std::vector<Vector3> plain = track(false);
    const std::vector<Vector3> loaded = track(true);
    ASSERT_EQ(plain.size(), 600u);
    ASSERT_EQ(loaded.size(), plain.size());
    EXPECT_GT((plain[2] - plain[598]).Length(), 1.0f) << "the hit moves the crate";
    for (size_t i = 0; i < plain.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(loaded[i].x, plain[i].x);
        ASSERT_EQ(loaded[i].y, plain[i].y);
        ASSERT_EQ(loaded[i].z, plain[i].z);
    }
}

TEST_F(ShippedSave, EntitiesSpawnedInPlayKeepTheirOriginThroughASave)
{
    // Past the charged crate's break: its debris and the blast's dust were
    // made in play, origin 0, and the save holds them in the mission file,
    // whose reading alone would make them mission entities (2).
    Scene::eManager* manager = StartDemo();
    while (eQuantControl::Instance().GetGameTime() < 11500)
        eQuantControl::Instance().RunQuant();
    const std::map<uint16_t, eEntityState> before = Snapshot();
    size_t spawned = 0;
    for (const auto& [id, was] : before)
        spawned += was.definition.find("debris") != std::string::npos && was.manager == 0 ? 1 : 0;
    ASSERT_GE(spawned, 1u) << "the crate has broken";
    const std::string folder = std::string(kSaves) + "origin/";
    manager->SaveGame(folder);
    ASSERT_TRUE(manager->SaveSucceeded());
    manager->Unload();
    manager = Continue(folder, false);
    ASSERT_NE(Scene::GetScene(), nullptr);
    const std::map<uint16_t, eEntityState> after = Snapshot();
    for (const auto& [id, was] : before) {
        auto found = after.find(id);
        if (found == after.end() || found->second.definition != was.definition)
            continue;
        EXPECT_EQ(found->second.manager, was.manager) << was.definition << " " << id;
    }
    EXPECT_NE(SceneTest::ReadUserFile(folder + "mission.scn").find("{Manager 0}"), std::string::npos);
    EXPECT_EQ(SceneTest::ReadUserFile(folder + "map.scn").find("{Manager"), std::string::npos)
        << "the map's own entities need no origin of their own";
}

TEST_F(ShippedSave, ALoadedGameRaisesNoSpawnEventAgainAndKeepsWhatItsSpawnEntriesDid)
{
    Scene::eManager* manager = StartDemo();
    const eTag supply("supply");
    auto hasSupply = [&supply](uint16_t id) {
        eGameEntity* crate = Scene::FindEntityById(id);
        EXPECT_NE(crate, nullptr);
        const Interaction::eEntityHandler* handler = crate ? crate->GetInteraction() : nullptr;
        return handler && handler->flags.Test(eInteractionFlags::Find(supply));
    };
    // The grass cells within 100 units of the crater's centre.
    auto grassAtCrater = [] {
        const eGameEntity* crater = Scene::FindEntityById(0x800b);
        EXPECT_NE(crater, nullptr);
        const Scene::Grass::eManager* grass = Scene::Grass::LandscapeGrass();
        EXPECT_NE(grass, nullptr);
        std::pair<int, int> count{0, 0};
        if (!crater || !grass)
            return count;
        for (int y = grass->originY; y < grass->originY + grass->height; ++y)
            for (int x = grass->originX; x < grass->originX + grass->width; ++x)
                if ((grass->Centre(x, y) - crater->GetPosition().XY()).LengthSq() < 100.0f * 100.0f) {
                    count.first += const_cast<Scene::Grass::eManager*>(grass)->At(x, y).HasGrass();
                    ++count.second;
                }
        return count;
    };
    auto linkedSounds = [] {
        std::vector<std::string> names;
        eGameEntity* truck = Scene::FindEntityById(0x8007);
        EXPECT_NE(truck, nullptr);
        if (truck && truck->GetInteraction())
            for (const auto& sound : truck->GetInteraction()->LinkedSounds())
                names.push_back(sound.name.Str() + "=" + sound.file);
        return names;
    };
    // The second crate is looted; the charged crate's blast is 9 s off, the
    // house's fire 20 s.
    Interaction::eInfo(Scene::FindEntityById(0x2)).RaiseMappedEvent("open");
    ASSERT_TRUE(hasSupply(0x1));
    ASSERT_FALSE(hasSupply(0x2));
    while (eQuantControl::Instance().GetGameTime() < 5000)
        eQuantControl::Instance().RunQuant();
    const std::pair<int, int> bare = grassAtCrater();
    ASSERT_GT(bare.second, 50);
    ASSERT_EQ(bare.first, 0);
    const std::vector<std::string> sounds = linkedSounds();
    ASSERT_FALSE(sounds.empty()) << "the truck links its engine on spawn";

    TestSupport::LogCapture log;
    manager = SaveAndContinue(*manager, "spawned/");
    ASSERT_NE(Scene::GetScene(), nullptr);
    EXPECT_EQ(eQuantControl::Instance().GetGameTime(), 5000);
    EXPECT_FALSE(log.Contains("crate: ready with supplies")) << "no second spawn event";
    EXPECT_TRUE(hasSupply(0x1));
    EXPECT_FALSE(hasSupply(0x2)) << "a looted crate stays empty";
    Interaction::eInfo(Scene::FindEntityById(0x2)).RaiseMappedEvent("open");
    EXPECT_TRUE(log.Contains("crate: empty", 1));
    EXPECT_EQ(grassAtCrater(), bare) << "the crater's bare ground comes back with the save";
    EXPECT_EQ(linkedSounds(), sounds);

    // The saved timers run on: the charge goes off at 9 s, not 14, and the
    // house's fire starts at 20 s, not 25.
    auto charged = [] { return Scene::FindEntityById(0x800C); };
    ASSERT_NE(charged(), nullptr);
    bool thrown = false;
    while (eQuantControl::Instance().GetGameTime() < 9500) {
        eQuantControl::Instance().RunQuant();
        if (eQuantControl::Instance().GetGameTime() < 8980) {
            ASSERT_FALSE(charged()->IsSimulating()) << eQuantControl::Instance().GetGameTime();
        }
        thrown = thrown || charged()->IsSimulating();
    }
    EXPECT_TRUE(thrown) << "the charge's saved delay ran on";
    while (eQuantControl::Instance().GetGameTime() < 19980)
        eQuantControl::Instance().RunQuant();
    EXPECT_FALSE(log.Contains("house: fire"));
    while (eQuantControl::Instance().GetGameTime() < 20100)
        eQuantControl::Instance().RunQuant();
    EXPECT_TRUE(log.Contains("house: fire", 1));
    // A new game still raises it.
    manager->Unload();
    TestSupport::LogCapture fresh;
    StartDemo();
    EXPECT_TRUE(fresh.Contains("crate: ready with supplies", 1));
    EXPECT_TRUE(hasSupply(0x2));
    Scene::Manager()->Unload();
}

TEST_F(ShippedSave, ThePillarSavedHalfFadedGoesOnFadingFromWhereItWas)
{
    // The pillar's charge topples it at about 11 s; once down it fades for 2 s.
    Scene::eManager* manager = StartDemo();
    auto pillar = [] { return Scene::FindEntityById(0x800D); };
    ASSERT_NE(pillar(), nullptr);
    while (pillar() && pillar()->GetOpacity() > 150 && eQuantControl::Instance().GetGameTime() < 16000)
        eQuantControl::Instance().RunQuant();
    ASSERT_NE(pillar(), nullptr);
    const uint8_t opacity = pillar()->GetOpacity();
    ASSERT_LE(opacity, 150);
    ASSERT_GT(opacity, 0);
    const int32_t saved = eQuantControl::Instance().GetGameTime();

    const std::string folder = std::string(kSaves) + "fading/";
    manager->SaveGame(folder);
    ASSERT_TRUE(manager->SaveSucceeded());
    manager->Unload();
    Continue(folder, false);
    ASSERT_NE(pillar(), nullptr);
    EXPECT_EQ(pillar()->GetStoredOpacityMode(), 1);
    EXPECT_EQ(pillar()->GetOpacity(), opacity);
    // 12 off every 0.1 s from there, and gone one step after nothing is left.
    uint8_t last = opacity;
    while (pillar() && !pillar()->IsDead() && eQuantControl::Instance().GetGameTime() < saved + 2400) {
        eQuantControl::Instance().RunQuant();
        if (pillar() && !pillar()->IsDead()) {
            EXPECT_LE(pillar()->GetOpacity(), last);
            last = pillar()->GetOpacity();
        }
    }
    EXPECT_TRUE(!pillar() || pillar()->IsDead());
    EXPECT_LE(eQuantControl::Instance().GetGameTime(), saved + 100 * (opacity / 12 + 2));
    Scene::Manager()->Unload();
}

namespace {

// The box of an entity as "<kind> x<amount> @x,y" per item in box order.
std::string InventoryOf(uint16_t id)
{
    eGameEntity* entity = Scene::FindEntityById(id);
    Inventory::eBox* box = entity ? Inventory::GetBox(entity) : nullptr;
    if (!box)
        return "-";
    std::string text;
    for (const Inventory::eItem* item : box->Items())
        text += (item->GetStuff() ? item->GetStuff()->GetName() : std::string("?")) + " x" +
                std::to_string(item->GetAmount()) + " @" + std::to_string(item->GetCell().x) + "," +
                std::to_string(item->GetCell().y) + (item->IsUsed() ? " used" : "") + "; ";
    return text;
}

} // namespace

// The soldiers' inventories come back as saved, and the grenade by the
// truck, saved with its fuse burning, goes off at the game time it would have.
TEST_F(ShippedSave, InventoriesAndABurningFuseComeBackFromASave)
{
    constexpr uint16_t kGrenade = 0x8020;
    Scene::eManager* manager = StartDemo();
    auto stuff = [] { return Entity::eStuffExtender::OfEntity(Scene::FindEntityById(kGrenade)); };
    ASSERT_NE(stuff(), nullptr);
    while (eQuantControl::Instance().GetGameTime() < 1200)
        eQuantControl::Instance().RunQuant();
    ASSERT_TRUE(stuff()->IsArmed());
    const int32_t fuse = stuff()->GetFuseTime();
    std::vector<std::string> boxes;
    for (uint16_t id = 0x8000; id <= 0x8003; ++id)
        boxes.push_back(InventoryOf(id));
    ASSERT_NE(boxes[0], "-");
    EXPECT_NE(boxes[0].find("rifle weapon x1 @0,0 used"), std::string::npos) << boxes[0];

    const std::string folder = std::string(kSaves) + "fuse/";
    TestSupport::LogCapture log;
    manager->SaveGame(folder);
    ASSERT_TRUE(manager->SaveSucceeded());
    manager->Unload();
    Continue(folder, false);
    ASSERT_NE(stuff(), nullptr);
    ASSERT_NE(stuff()->GetStuff(), nullptr);
    EXPECT_EQ(stuff()->GetStuff()->GetName(), "frag grenade");
    ASSERT_TRUE(stuff()->IsArmed());
    EXPECT_EQ(stuff()->GetFuseTime(), fuse);
    for (uint16_t id = 0x8000; id <= 0x8003; ++id)
        EXPECT_EQ(InventoryOf(id), boxes[id - 0x8000]) << id;
    EXPECT_FALSE(log.Contains("nventory"));
    int32_t wentOff = -1;
    while (wentOff < 0 && eQuantControl::Instance().GetGameTime() < fuse + 1000) {
        eQuantControl::Instance().RunQuant();
        eGameEntity* grenade = Scene::FindEntityById(kGrenade);
        if (!grenade || grenade->IsDead())
            wentOff = eQuantControl::Instance().GetGameTime();
    }
    EXPECT_GE(wentOff, fuse);
    EXPECT_LT(wentOff, fuse + 50);
    Scene::Manager()->Unload();
}

// The weather crates' look repeats itself every five seconds through a
// delayed call: a save between two looks keeps the one call due, neither
// lost nor doubled by the load.
TEST_F(ShippedSave, TheCratesRepeatingLookKeepsItsBeatThroughASave)
{
    Scene::eManager* manager = StartDemo();
    auto runUntil = [](int32_t time) {
        while (eQuantControl::Instance().GetGameTime() < time)
            eQuantControl::Instance().RunQuant();
    };
    auto count = [](const TestSupport::LogCapture& log, const char* text) {
        int n = 0;
        for (const TestSupport::LogCapture::Line& line : log.Lines())
            n += line.text.find(text) != std::string::npos ? 1 : 0;
        return n;
    };
    const int32_t start = eQuantControl::Instance().GetGameTime();
    {
        TestSupport::LogCapture before;
        runUntil(start + 3000);
        ASSERT_EQ(count(before, "crate: afloat on the pond by day"), 1);
    }
    TestSupport::LogCapture log;
    manager = SaveAndContinue(*manager, "look/");
    ASSERT_NE(Scene::GetScene(), nullptr);
    runUntil(start + 5900);
    EXPECT_EQ(count(log, "crate: afloat on the pond by day"), 0) << "no look out of beat";
    runUntil(start + 6100);
    EXPECT_EQ(count(log, "crate: afloat on the pond by day"), 1);
    EXPECT_EQ(count(log, "crate: on the road by day"), 1);
    runUntil(start + 11100);
    EXPECT_EQ(count(log, "crate: afloat on the pond by day"), 2);
    EXPECT_EQ(count(log, "crate: on the road by day"), 2);
    Scene::Manager()->Unload();
}

// A saved game loads back the synchronised generator where the save left it
// and every periodic timer at its next beat (none armed anew at another phase).
TEST_F(ShippedSave, ASavedGameLoadsBackTheGeneratorAndEachTimersBeat)
{
    Scene::eManager* manager = StartDemo();
    for (int q = 0; q < 300; ++q) {
        // Saved inside the bridge's check window.
        if (q == 280)
            StartBridgeChecks();
        eQuantControl::Instance().RunQuant();
    }
    eBeatTable before;
    CollectBeats(before);
    const uint32_t seed = XRnd::synced.Seed(), count = XRnd::synced.Count();
    const std::string folder = std::string(kSaves) + "beats/";
    manager->SaveGame(folder);
    ASSERT_TRUE(manager->SaveSucceeded());
    manager->Unload();
    // The loading process's generator stands elsewhere.
    XRnd::synced.Restore(0x1234u, 7u);
    ASSERT_NE(Continue(folder, false), nullptr);
    EXPECT_EQ(XRnd::synced.Seed(), seed);
    EXPECT_EQ(XRnd::synced.Count(), count);
    eBeatTable after;
    CollectBeats(after);
    for (const char* owner : {"fog", "entity check", "water check", "vitality", "squad", "cannon", "structure check",
                              "structure flags"}) {
        SCOPED_TRACE(owner);
        EXPECT_FALSE(before[owner].empty());
        EXPECT_EQ(after[owner], before[owner]);
    }
    Scene::Manager()->Unload();
}

// A save from before the generator's block loads, and the generator goes on
// from where the load leaves it.
TEST_F(ShippedSave, ASaveWithoutTheGeneratorsBlockLoadsAsBefore)
{
    Scene::eManager* manager = StartDemo();
    for (int q = 0; q < 100; ++q)
        eQuantControl::Instance().RunQuant();
    const std::string folder = std::string(kSaves) + "old/";
    manager->SaveGame(folder);
    ASSERT_TRUE(manager->SaveSucceeded());
    const uint32_t savedCount = XRnd::synced.Count();
    manager->Unload();
    const std::string mission = SceneTest::ReadUserFile(folder + "mission.scn");
    const std::string old = std::regex_replace(mission, std::regex("\\{syncrandom [-0-9]+ [-0-9]+\\}\\r\\n\\t*"), "");
    ASSERT_NE(old, mission);
    std::ofstream(IO::ExpandPath(folder + "mission.scn"), std::ios::binary | std::ios::trunc) << old;
    XRnd::synced.Restore(0x1234u, 100000u);
    ASSERT_NE(Continue(folder, false), nullptr);
    ASSERT_NE(Scene::GetScene(), nullptr);
    EXPECT_GE(XRnd::synced.Count(), 100000u);
    EXPECT_NE(XRnd::synced.Count(), savedCount);
    Scene::Manager()->Unload();
}

// A game saved after N quants and loaded goes on as the unsaved game: the
// synchronised generator at the same draw, each periodic timer on its beat.
TEST_F(ShippedSave, ALoadedGameDrawsAndBeatsAsTheUnsavedGame)
{
    constexpr int kBefore = 300, kAfter = 300;
    struct eBeatRun
    {
        uint32_t seed = 0;
        uint32_t count = 0;
        eBeatTable beats;
    };
    const auto play = [this](bool save) {
        eBeatRun run;
        Scene::eManager* manager = StartDemo();
        for (int q = 0; q < kBefore; ++q) {
            if (q == kBefore - 20)
                StartBridgeChecks();
            eQuantControl::Instance().RunQuant();
        }
        if (save && !SaveAndContinue(*manager, "beats/"))
            return run;
        for (int q = 0; q < kAfter; ++q) {
            eQuantControl::Instance().RunQuant();
            CollectBeats(run.beats);
        }
        run.seed = XRnd::synced.Seed();
        run.count = XRnd::synced.Count();
        Scene::Manager()->Unload();
        return run;
    };
    const eBeatRun plain = play(false);
    const eBeatRun loaded = play(true);
    EXPECT_GT(plain.count, 0u);
    EXPECT_EQ(loaded.count, plain.count);
    EXPECT_EQ(loaded.seed, plain.seed);
    for (const auto& [owner, beats] : plain.beats) {
        SCOPED_TRACE(owner);
        auto found = loaded.beats.find(owner);
        ASSERT_NE(found, loaded.beats.end());
        ASSERT_EQ(found->second.size(), beats.size());
        // The first entry apart names the timer and its deadline in each run.
        const auto apart = std::mismatch(beats.begin(), beats.end(), found->second.begin());
        EXPECT_TRUE(apart.first == beats.end()) << "entry " << (apart.first - beats.begin()) << ": unsaved "
                                                << *apart.first << ", loaded " << *apart.second;
    }
    EXPECT_EQ(loaded.beats.size(), plain.beats.size());
    // Every owner the demo has was on the table (the structure's window
    // spans the save).
    for (const char* owner : {"fog", "entity check", "water check", "vitality", "squad", "cannon", "structure check",
                              "structure flags"})
        EXPECT_TRUE(plain.beats.count(owner)) << owner;
}

// The sight grid a loaded game builds from its entities is the one the
// unsaved game holds: the crate that grew since it was placed blocks sight
// at its grown size in both (a scan's sight tests, and the draws they make,
// read the grid).
TEST_F(ShippedSave, ALoadedGameHasTheSightGridOfTheUnsavedGame)
{
    const auto grid = [] {
        const eVisibilityHeightmap& map = eVisibilityHeightmap::Instance();
        std::vector<int32_t> cells;
        for (int32_t cy = 0; cy < map.Height(); ++cy)
            for (int32_t cx = 0; cx < map.Width(); ++cx)
                cells.push_back(map.Level(cx, cy) | map.Kind(cx, cy) << 8);
        return std::make_pair(map.Width(), cells);
    };
    Scene::eManager* manager = StartDemo();
    for (int q = 0; q < 300; ++q)
        eQuantControl::Instance().RunQuant();
    const auto unsaved = grid();
    ASSERT_FALSE(unsaved.second.empty());
    ASSERT_NE(SaveAndContinue(*manager, "grid/"), nullptr);
    const auto loaded = grid();
    ASSERT_EQ(loaded.first, unsaved.first);
    ASSERT_EQ(loaded.second.size(), unsaved.second.size());
    std::string differ;
    for (size_t i = 0; i < unsaved.second.size(); ++i)
        if (loaded.second[i] != unsaved.second[i])
            differ += " (" + std::to_string(i % size_t(unsaved.first)) + "," +
                      std::to_string(i / size_t(unsaved.first)) + ")";
    EXPECT_TRUE(differ.empty()) << "cells apart:" << differ;
    Scene::Manager()->Unload();
}

// What play spawns after a load takes the ids the unsaved game gives it:
// the ids released before the save are held back as long as they were.
TEST_F(ShippedSave, WhatPlaySpawnsAfterALoadTakesTheUnsavedGamesIds)
{
    constexpr int kBefore = 300, kAfter = 300;
    const auto play = [this](bool save) {
        // Every entity first seen after the save point, as "id definition".
        std::vector<std::string> spawned;
        Scene::eManager* manager = StartDemo();
        for (int q = 0; q < kBefore; ++q)
            eQuantControl::Instance().RunQuant();
        if (save && !SaveAndContinue(*manager, "ids/"))
            return spawned;
        std::set<uint16_t> seen;
        for (const eRefPtr<eEntity>& entity : Scene::GetScene()->GetEntities())
            seen.insert(uint16_t(entity->GetSlotId()));
        for (int q = 0; q < kAfter; ++q) {
            eQuantControl::Instance().RunQuant();
            for (const eRefPtr<eEntity>& entity : Scene::GetScene()->GetEntities())
                if (seen.insert(uint16_t(entity->GetSlotId())).second)
                    spawned.push_back(std::string(Core::IntToText(uint16_t(entity->GetSlotId()), true)) + " " +
                                      entity->GetDefinitionName());
        }
        Scene::Manager()->Unload();
        return spawned;
    };
    const std::vector<std::string> plain = play(false);
    const std::vector<std::string> loaded = play(true);
    ASSERT_FALSE(plain.empty()) << "the demo spawns after the save point";
    EXPECT_EQ(loaded, plain);
}

// The entity pools as the next ids depend on them: every id in use and the
// hold each tree node has left.
std::string EntityPoolState()
{
    std::string state;
    for (Scene::eIdPool* pool : {&Scene::EntityRegistrator()->First(), &Scene::EntityRegistrator()->Second()}) {
        for (int index = 0; index < pool->capacity; ++index)
            if (pool->IsUsed(index))
                state += Core::IntToText(uint16_t(pool->base + index), true) + std::string(" ");
        state += "| holds";
        for (int node = 0; node < pool->NodeCount(); ++node)
            if (pool->NodeHold(node) != 0)
                state += " " + std::to_string(node) + ":" + std::to_string(pool->NodeHold(node));
        state += "\n";
    }
    return state;
}

// The save leaves out the smoke a blast makes early in the demo (effects are
// not storeable); its id stays taken after the load until the smoke would
// have ended and is then held back as its release holds it, so the dust made
// meanwhile and everything after takes the unsaved game's ids.
TEST_F(ShippedSave, TheIdOfAnEffectTheSaveLeavesOutStaysTakenUntilItsEnd)
{
    constexpr int32_t kSaveAt = 300;
    // The smoke ends at 1180, dust comes at 1700 and 1720.
    const std::vector<int32_t> checks = {kSaveAt, 1000, 1180, 1200, 1800, 3000};
    const auto play = [&](bool save) {
        std::vector<std::string> states;
        Scene::eManager* manager = StartDemo();
        while (eQuantControl::Instance().GetGameTime() < kSaveAt)
            eQuantControl::Instance().RunQuant();
        if (save && !SaveAndContinue(*manager, "unsaved/"))
            return states;
        for (int32_t at : checks) {
            while (eQuantControl::Instance().GetGameTime() < at)
                eQuantControl::Instance().RunQuant();
            states.push_back(std::to_string(at) + "\n" + EntityPoolState());
        }
        Scene::Manager()->Unload();
        return states;
    };
    const std::vector<std::string> plain = play(false);
    const std::vector<std::string> loaded = play(true);
    ASSERT_EQ(loaded.size(), plain.size());
    EXPECT_NE(plain[0].find(" 0x8008 "), std::string::npos) << "the smoke lives at the save: " << plain[0];
    EXPECT_EQ(plain[3].find(" 0x8008 "), std::string::npos) << "and is gone at 1200: " << plain[3];
    for (size_t i = 0; i < plain.size(); ++i)
        EXPECT_EQ(loaded[i], plain[i]);
    const std::string mission = SceneTest::ReadUserFile(std::string(kSaves) + "unsaved/mission.scn");
    EXPECT_NE(mission.find("{keptids 32776 1180}"), std::string::npos) << mission.substr(0, 400);
}

// What a scripted game does at a game time, the same with or without a save:
// effects of several lifetimes, a crate killed right at the save (dead while
// it is written) and a crate the save leaves out (not storeable) that lives on.
struct eIdScript
{
    uint16_t killed = Scene::kNoEntityId;
    uint16_t unsaved = Scene::kNoEntityId;
    void Act(int32_t now, int32_t saveAt)
    {
        const auto spawn = [](const char* name, float x) {
            eEntity* entity = eEntitySpawn(name).SetPosition(Vector3{x, 1200.0f, 0.0f}).Spawn();
            EXPECT_NE(entity, nullptr) << name;
            return entity;
        };
        if (now == 100)
            killed = uint16_t(spawn("crate", 1500.0f)->GetSlotId());
        if (now == 120) {
            eEntity* crate = spawn("crate", 1550.0f);
            crate->SetStoreable(false);
            unsaved = uint16_t(crate->GetSlotId());
        }
        for (const auto& [at, name] : {std::pair{200, "splash"}, {240, "shockwave"}, {260, "dust"}, {440, "smoke"},
                                        {600, "dust"}, {620, "splash"}})
            if (now == at)
                spawn(name, 1600.0f + float(at) * 0.1f);
        if (now == saveAt)
            if (eGameEntity* crate = Scene::FindEntityById(killed))
                crate->Destroy(0);
    }
};

// Effects of several lifetimes and a crate dead at the save: after the load,
// and after a second save and load of the loaded game, every id in use and
// every hold are the unsaved game's, quant by quant, for saves before,
// between and right at the effects' ends.
TEST_F(ShippedSave, KeptIdsGoInTheQuantTheUnsavedGameLetsThemGo)
{
    constexpr int32_t kUntil = 1800;
    const auto play = [&](int32_t saveAt, bool save) {
        std::vector<std::string> states;
        eIdScript script;
        Scene::eManager* manager = StartDemo();
        while (eQuantControl::Instance().GetGameTime() < kUntil) {
            const int32_t now = eQuantControl::Instance().GetGameTime();
            script.Act(now, saveAt);
            // The loaded game saved and loaded again while the ids it kept wait.
            if (save && now == saveAt + 160 && !(manager = SaveAndContinue(*manager, "kept/")))
                return states;
            if (save && now == saveAt) {
                if (!(manager = SaveAndContinue(*manager, "kept/")))
                    return states;
                const std::string mission = SceneTest::ReadUserFile(std::string(kSaves) + "kept/mission.scn");
                EXPECT_NE(mission.find(" " + std::to_string(script.killed) + " " + std::to_string(saveAt)),
                          std::string::npos)
                    << "the crate dead at the save goes at the next sweep: " << mission.substr(0, 300);
                EXPECT_NE(mission.find(" " + std::to_string(script.unsaved) + " -1"), std::string::npos)
                    << "the crate left out lives on";
            }
            if (now >= saveAt)
                states.push_back(std::to_string(now) + "\n" + EntityPoolState());
            eQuantControl::Instance().RunQuant();
        }
        Scene::Manager()->Unload();
        return states;
    };
    for (int32_t saveAt : {300, 460, 520, 540, 600, 620}) {
        SCOPED_TRACE(saveAt);
        const std::vector<std::string> plain = play(saveAt, false);
        const std::vector<std::string> loaded = play(saveAt, true);
        ASSERT_EQ(loaded.size(), plain.size());
        size_t differ = 0;
        for (size_t i = 0; i < plain.size() && differ < 3; ++i)
            if (loaded[i] != plain[i]) {
                ++differ;
                ADD_FAILURE() << "loaded:\n" << loaded[i] << "unsaved:\n" << plain[i];
            }
    }
}

// An actor killed right before the save, its id to be given back at its
// sweep: until that sweep the id is still in use, after a load as in the
// unsaved game, so an actor made meanwhile gets another id.
TEST_F(ShippedSave, TheActorIdOfAnActorDeadAtTheSaveIsInUseUntilItsSweep)
{
    constexpr int32_t kSaveAt = 200;
    const auto play = [&](bool save) {
        std::vector<int> ids;
        Scene::eManager* manager = StartDemo();
        eActor* dying = nullptr;
        while (eQuantControl::Instance().GetGameTime() < kSaveAt) {
            if (eQuantControl::Instance().GetGameTime() == 100)
                dying = eActor::Cast(eEntitySpawn("officer").SetPosition(Vector3{6000, 6400, 0}).Spawn());
            eQuantControl::Instance().RunQuant();
        }
        EXPECT_NE(dying, nullptr);
        if (!dying)
            return ids;
        ids.push_back(dying->GetActorId());
        dying->SetIdRelease(true);
        dying->Destroy(0);
        if (save && !SaveAndContinue(*manager, "deadactor/"))
            return ids;
        // One made before the sweep, one after it.
        for (int round = 0; round < 2; ++round) {
            eActor* newcomer = eActor::Cast(eEntitySpawn("officer").SetPosition(Vector3{6100, 6400, 0}).Spawn());
            EXPECT_NE(newcomer, nullptr);
            ids.push_back(newcomer ? newcomer->GetActorId() : -1);
            eQuantControl::Instance().RunQuant();
        }
        eEntitySpawn("officer").SetPosition(Vector3{6200, 6400, 0}).Spawn();
        Scene::Manager()->Unload();
        return ids;
    };
    const std::vector<int> plain = play(false);
    const std::vector<int> loaded = play(true);
    ASSERT_EQ(plain.size(), 3u);
    EXPECT_NE(plain[1], plain[0]) << "the dead actor's id is in use until its sweep";
    EXPECT_EQ(loaded, plain);
}

// Saved and loaded again and again at one moment, a game keeps the same ids
// aside: what a load keeps is not kept once more by the next save.
TEST_F(ShippedSave, SaveLoadChainsKeepNoMoreIdsThanOneSave)
{
    Scene::eManager* manager = StartDemo();
    while (eQuantControl::Instance().GetGameTime() < 300)
        eQuantControl::Instance().RunQuant();
    std::vector<std::string> kept;
    for (int round = 0; round < 3; ++round) {
        manager = SaveAndContinue(*manager, "chain/");
        ASSERT_NE(manager, nullptr);
        const std::string mission = SceneTest::ReadUserFile(std::string(kSaves) + "chain/mission.scn");
        const size_t at = mission.find("{keptids");
        kept.push_back(at == std::string::npos ? std::string() : mission.substr(at, mission.find('}', at) - at + 1));
        kept.back() += "\n" + EntityPoolState();
    }
    Scene::Manager()->Unload();
    EXPECT_EQ(kept[1], kept[0]);
    EXPECT_EQ(kept[2], kept[0]);
}

// A save whose kept-ids block is broken (an id without its time, a time that
// is no integer) or missing (an older save): the broken one is refused with
// an error naming the mission file, the save stays as it was; the older one
// loads with the left-out ids free, as before. A stopped load or restart
// leaves nothing of its own state to the next load of the process.
TEST_F(ShippedSave, ABrokenOrMissingKeptIdsBlock)
{
    Scene::eManager* manager = StartDemo();
    while (eQuantControl::Instance().GetGameTime() < 300)
        eQuantControl::Instance().RunQuant();
    const std::string folder = std::string(kSaves) + "keptbroken/";
    manager->SaveGame(folder);
    ASSERT_TRUE(manager->SaveSucceeded());
    manager->Unload();
    const std::string path = IO::ExpandPath(folder + "mission.scn");
    const std::string mission = SceneTest::ReadUserFile(folder + "mission.scn");
    ASSERT_NE(mission.find("{keptids 32776 1180}"), std::string::npos);
    // Loaded as the save list does, and by the manager's restart.
    for (const bool restart : {false, true})
    for (const char* broken : {"{keptids 32776}", "{keptids 32776 1.5}"}) {
        SCOPED_TRACE(broken);
        SCOPED_TRACE(restart ? "restart" : "load");
        const std::string text = std::regex_replace(mission, std::regex("\\{keptids 32776 1180\\}"), broken);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        const bool synced = eQuantControl::Instance().IsSyncMode();
        const size_t modes = eSDLReader::LoadingModes().size();
        std::string error;
        try {
            Continue(folder, restart);
        } catch (const TestSupport::FatalError& fatal) {
            error = std::string(fatal.what()) + "\n" + fatal.report;
        }
        EXPECT_NE(error.find("Integer expected!"), std::string::npos) << error;
        EXPECT_NE(error.find("keptbroken/mission.scn\", line "), std::string::npos) << error;
        // The stopped load leaves nothing of its own state to the next one.
        EXPECT_FALSE(Scene::IsSavedGameLoad());
        EXPECT_EQ(eQuantControl::Instance().IsSyncMode(), synced);
        EXPECT_EQ(eSDLReader::LoadingModes().size(), modes);
        EXPECT_EQ(Scene::LoadingProgress().depth, 0);
        if (Scene::Manager())
            Scene::Manager()->Unload();
        EXPECT_EQ(SceneTest::ReadUserFile(folder + "mission.scn"), text) << "the save is left as it was";
    }
    const std::string old = std::regex_replace(mission, std::regex("\\{keptids 32776 1180\\}\\r\\n\\t*"), "");
    ASSERT_NE(old, mission);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << old;
    ASSERT_NE(Continue(folder, false), nullptr);
    ASSERT_NE(Scene::GetScene(), nullptr);
    EXPECT_FALSE(Scene::EntityRegistrator()->Second().IsUsed(8)) << "an older save frees the smoke's id at once";
    EXPECT_TRUE(Scene::EntityRegistrator()->KeptIds().empty());
    Scene::Manager()->Unload();
}

// The mission's autosave is taken inside a quant. The game loaded from it
// goes on quant by quant as the unsaved game does: no quant of scene work
// (entities, ids and their holds, the synchronised draws) skipped or run
// twice, and the game time counts on from the same quant.
TEST_F(ShippedSave, AGameLoadedFromAnAutosaveGoesOnQuantByQuantAsTheUnsavedGame)
{
    const eTesterProfile profile;
    ASSERT_NE(GameControl::Autosave(), nullptr);
    constexpr int kBefore = 300, kAfter = 40;
    // One text per quant after the save: time, draws, pools and every
    // entity's state. Not the actor checksum, nor the flags a placement
    // read from a file sets: a load changes them however it is saved.
    constexpr uint32_t kReadFlags = eEntity::FlagOrientationGiven | eEntity::FlagHeightGiven;
    const auto play = [this](bool save, bool load) {
        std::vector<std::string> quants;
        // The first autosave of the profile, whatever ran before.
        std::filesystem::remove_all(IO::ExpandPath(kSaves));
        Scene::eManager* manager = StartDemo();
        for (int q = 0; q < kBefore; ++q)
            eQuantControl::Instance().RunQuant();
        if (save)
            eEventMessage(GameControl::kEventAutosaveRequest).Send();
        eQuantControl::Instance().RunQuant();
        const std::string folder = std::string(kSaves) + "autosave1/";
        EXPECT_EQ(std::filesystem::exists(IO::ExpandPath(folder + "status")), save);
        if (load) {
            manager->Unload();
            if (!Continue(folder, false))
                return quants;
        }
        for (int q = 0; q < kAfter; ++q) {
            eQuantControl::Instance().RunQuant();
            std::ostringstream line;
            line << "time " << eQuantControl::Instance().GetGameTime() << " draws " << XRnd::synced.Seed() << ":"
                 << XRnd::synced.Count() << "\n"
                 << EntityPoolState();
            for (const auto& [id, state] : Snapshot()) {
                const Vector3& at = state.placement.T;
                line << std::hex << id << std::dec << " " << state.definition << " " << (state.flags & ~kReadFlags) << " "
                     << std::hexfloat << at.x << " " << at.y << " " << at.z << std::defaultfloat << "\n";
            }
            quants.push_back(line.str());
        }
        Scene::Manager()->Unload();
        return quants;
    };
    const std::vector<std::string> plain = play(false, false);
    ASSERT_EQ(plain.size(), size_t(kAfter));
    // The game that saved and played on, and the game loaded from the save.
    for (bool load : {false, true}) {
        SCOPED_TRACE(load ? "loaded" : "saved and played on");
        const std::vector<std::string> run = play(true, load);
        ASSERT_EQ(run.size(), plain.size());
        for (size_t q = 0; q < plain.size(); ++q)
            ASSERT_EQ(run[q], plain[q]) << "quant " << q << " after the autosave";
    }
}

// An autosave asked for and due at its quant's end, when a later subscriber
// of that quant ends the battle (and starts another) or takes the autosave
// object down: nothing is saved, of the dead battle or the new one, and
// nothing calls the gone object.
TEST_F(ShippedSave, AnAutosaveWhoseBattleOrItselfGoesDuringItsQuantSavesNothing)
{
    const eTesterProfile profile;
    struct eMidQuant : eEventable
    {
        std::function<void()> act;
        explicit eMidQuant(std::function<void()> what) : act(std::move(what)) { Subscribe(1023); }
        void OnEvent(eEventMessage&) override
        {
            if (act)
                std::exchange(act, nullptr)();
        }
    };
    const std::string autosave = IO::ExpandPath(std::string(kSaves) + "autosave1");
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"battle unloaded", [] { Scene::Manager()->Unload(); }},
        {"battle unloaded and another started", [this] { StartDemo(); }},
        {"autosave destroyed", [] { GameControl::DestroyAutosave(); }},
    };
    for (const auto& [name, act] : cases) {
        SCOPED_TRACE(name);
        std::filesystem::remove_all(IO::ExpandPath(kSaves));
        StartDemo();
        ASSERT_NE(GameControl::Autosave(), nullptr);
        ASSERT_NE(eQuantControl::Instance().GetQuantEndHook(), nullptr);
        eEventMessage(GameControl::kEventAutosaveRequest).Send();
        {
            const eMidQuant during(act);
            eQuantControl::Instance().RunQuant();
        }
        EXPECT_FALSE(std::filesystem::exists(autosave));
        if (GameControl::Autosave()) {
            EXPECT_FALSE(GameControl::Autosave()->IsPending());
        } else {
            EXPECT_EQ(eQuantControl::Instance().GetQuantEndHook(), nullptr);
            GameControl::CreateAutosave();
        }
        if (!Scene::GetScene())
            StartDemo();
        eQuantControl::Instance().RunQuant();
        EXPECT_FALSE(std::filesystem::exists(autosave));
        Scene::Manager()->Unload();
    }

    // A request made during the quant that takes a save is the next quant's.
    std::filesystem::remove_all(IO::ExpandPath(kSaves));
    StartDemo();
    eEventMessage(GameControl::kEventAutosaveRequest).Send();
    {
        const eMidQuant during([] { eEventMessage(GameControl::kEventAutosaveRequest).Send(); });
        eQuantControl::Instance().RunQuant();
    }
    EXPECT_TRUE(std::filesystem::exists(autosave + "/status"));
    EXPECT_TRUE(GameControl::Autosave()->IsPending());
    eQuantControl::Instance().RunQuant();
    EXPECT_TRUE(std::filesystem::exists(IO::ExpandPath(std::string(kSaves) + "autosave2/status")));
    EXPECT_FALSE(GameControl::Autosave()->IsPending());
    Scene::Manager()->Unload();
}

// A volume in an overlap when the game is saved is in it after the load, as
// it was (in it and reported this quant), through the game's own save and
// load; with no contact reporting it, it ends when it would have in the
// unsaved game.
TEST_F(ShippedSave, AVolumeInAnOverlapAtTheSaveIsInItAfterTheLoad)
{
    Scene::eManager* manager = StartDemo();
    for (int q = 0; q < 20; ++q)
        eQuantControl::Instance().RunQuant();
    uint16_t id = 0;
    eTag name;
    for (const eRefPtr<eEntity>& entity : Scene::GetScene()->GetEntities()) {
        if (!(entity->GetKind() & eEntity::KindGameEntity) || entity->GetSlotId() <= 0)
            continue;
        const Entity::eVolumes& volumes = static_cast<eGameEntity&>(*entity).GetVolumes();
        for (const std::unique_ptr<Entity::eVolume>& volume : volumes.Items())
            if (volume->GetShape() && !volume->GetName().IsEmpty() && volumes.FindByName(volume->GetName()) == volume.get()) {
                id = uint16_t(entity->GetSlotId());
                name = volume->GetName();
                volume->Overlap(nullptr);
                break;
            }
        if (id)
            break;
    }
    ASSERT_NE(id, 0);
    const std::string folder = std::string(kSaves) + "overlap/";
    manager->SaveGame(folder);
    ASSERT_TRUE(manager->SaveSucceeded());
    // The map's own entities have their game part in the map's file.
    std::string all;
    for (const char* file : {"map.scn", "mission.scn", "game.scn"})
        all += SceneTest::ReadUserFile(folder + file);
    EXPECT_NE(all.find("{Overlaps \"" + name.Str() + "\" 3}"), std::string::npos);
    // Its state in the two quants after the save, in the unsaved game.
    const Entity::eVolume* kept = Scene::FindEntityById(id)->GetVolumes().FindByName(name);
    std::vector<int> unsaved;
    for (int q = 0; q < 2; ++q) {
        eQuantControl::Instance().RunQuant();
        unsaved.push_back(kept->GetState() & 3);
    }
    EXPECT_EQ(unsaved, (std::vector<int>{1, 0}));
    manager->Unload();
    manager = Continue(folder, false);
    ASSERT_NE(Scene::GetScene(), nullptr);
    eGameEntity* back = Scene::FindEntityById(id);
    ASSERT_NE(back, nullptr);
    const Entity::eVolume* volume = back->GetVolumes().FindByName(name);
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->GetState() & 3, 3);
    EXPECT_TRUE(back->GetVolumes().HasChanged());
    // Not reported again (it has no contact): the next quant's check finds
    // it reported in the quant of the save, the one after ends it.
    std::vector<int> loaded;
    for (int q = 0; q < 2; ++q) {
        eQuantControl::Instance().RunQuant();
        loaded.push_back(volume->GetState() & 3);
    }
    EXPECT_EQ(loaded, unsaved);
    Scene::Manager()->Unload();
}

// The truck's machine gun sits on its mount bone. A load restores the
// truck's bones, which moves their change counters: the gun's link must not
// take that for a move of the mount and place the gun once more at the
// truck's next step, where the unsaved game leaves it (its placement
// counter and, to the last bit, its matrix are in the checksum).
TEST_F(ShippedSave, AnAttachedGunIsNotPlacedAgainByItsCarriersFirstStepAfterALoad)
{
    Scene::eManager* manager = StartDemo();
    for (int q = 0; q < 5; ++q)
        eQuantControl::Instance().RunQuant();
    const auto gun = [] { return static_cast<eGameEntity*>(Scene::FindEntityById(0x8011)); };
    const auto truck = [] { return static_cast<eGameEntity*>(Scene::FindEntityById(0x8007)); };
    ASSERT_NE(gun(), nullptr);
    ASSERT_NE(truck(), nullptr);
    ASSERT_EQ(gun()->GetCarrier(), truck());
    EXPECT_FALSE(gun()->GetPlaceLink().IsBoneStale());
    const int16_t counter = gun()->GetPlacementCounter();
    truck()->GetPlaceLink().UpdateLinkedTransforms();
    ASSERT_EQ(gun()->GetPlacementCounter(), counter) << "up to date in the unsaved game";

    manager = SaveAndContinue(*manager, "gun/");
    ASSERT_NE(manager, nullptr);
    ASSERT_NE(gun(), nullptr);
    ASSERT_EQ(gun()->GetCarrier(), truck());
    EXPECT_EQ(gun()->GetPlacementCounter(), counter);
    EXPECT_FALSE(gun()->GetPlaceLink().IsBoneStale());
    truck()->GetPlaceLink().UpdateLinkedTransforms();
    EXPECT_EQ(gun()->GetPlacementCounter(), counter) << "and still after the load";
    Scene::Manager()->Unload();
}

// The charged pillar tips about its foot, which its simulator holds it to
// until it has fallen. The load starts the simulation again at the saved,
// rounded placement: the foot comes back from the save, or the column tips
// about another point than in the unsaved game.
TEST_F(ShippedSave, ATippingPillarKeepsItsFootThroughASave)
{
    Scene::eManager* manager = StartDemo();
    const auto pillar = []() -> const Physics::ePillarSimulator* {
        auto* entity = static_cast<eGameEntity*>(Scene::FindEntityById(0x800d));
        if (!entity || !entity->IsSimulating())
            return nullptr;
        return dynamic_cast<const Physics::ePillarSimulator*>(entity->GetSimulator());
    };
    int q = 0;
    for (; q < 1500 && !(pillar() && !pillar()->IsFallen()); ++q)
        eQuantControl::Instance().RunQuant();
    ASSERT_NE(pillar(), nullptr) << "the pillar tips over in the demo";
    eQuantControl::Instance().RunQuant();
    ASSERT_NE(pillar(), nullptr);
    ASSERT_FALSE(pillar()->IsFallen());
    const Vector3 foot = pillar()->GetPivot();
    manager = SaveAndContinue(*manager, "pillar/");
    ASSERT_NE(manager, nullptr);
    ASSERT_NE(pillar(), nullptr);
    EXPECT_EQ(pillar()->GetPivot().x, foot.x);
    EXPECT_EQ(pillar()->GetPivot().y, foot.y);
    Scene::Manager()->Unload();
}

// A walking soldier's state machine comes back where it stood, with the
// request it was granted still running; a block naming what the machine
// lacks is an error naming the file.
TEST_F(ShippedSave, TheStateMachineComesBackWhereItStoodWithItsRunningRequests)
{
    Scene::eManager* manager = StartDemo();
    for (int q = 0; q < 300; ++q)
        eQuantControl::Instance().RunQuant();
    const auto machine = [] { return &eActor::Cast(Scene::FindEntityById(0x8001))->GetFsm(); };
    ASSERT_EQ(machine()->GetRequestStatus(eTag("move")), 3) << "the rifleman walks";
    const int32_t state = machine()->GetCurrentIndex();
    manager = SaveAndContinue(*manager, "machine/");
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(machine()->GetCurrentIndex(), state);
    EXPECT_EQ(machine()->GetRequestStatus(eTag("move")), 3);
    manager->Unload();

    const std::string folder = std::string(kSaves) + "machine/";
    const std::string mission = SceneTest::ReadUserFile(folder + "mission.scn");
    ASSERT_NE(mission.find("{FsmState \"walk"), std::string::npos);
    for (const char* broken : {"{FsmState \"flying\" 2 0 1 \"none\" {0}{0}}",
                               "{FsmState \"stand\" 9 0 1 \"none\" {0}{0}}",
                               "{FsmState \"stand\" 2 0 1 \"none\" {0}{0}{2 1 1 0 0 2 \"levitate\" \"none\"}}"}) {
        SCOPED_TRACE(broken);
        const std::string error = LoadBroken(folder, mission, "\\{FsmState [^\\r]*\\}", broken);
        EXPECT_NE(error.find("machine/mission.scn\", line "), std::string::npos) << error;
        EXPECT_NE(error.find("FsmState"), std::string::npos) << error;
    }
}

// The red rifleman turns as he sets off: his heading is his chassis's own,
// which his placement holds only rounded. It comes back from the save as it
// was (taken from the placement, his next turn went a bit off the unsaved
// game's and the checksums parted); a heading that is no direction is an
// error naming the file.
TEST_F(ShippedSave, ATurningSoldiersHeadingComesBackAsItWasNotAsHisPlacementRoundsIt)
{
    Scene::eManager* manager = StartDemo();
    const auto walker = [] { return eActor::Cast(Scene::FindEntityById(0x8012)); };
    const auto rounded = [](const eActor& actor) {
        const Vector3& x = actor.GetPlacement().X;
        const float length = std::sqrt(x.x * x.x + x.y * x.y);
        return Vector2(x.x / length, x.y / length);
    };
    int q = 0;
    for (; q < 100; ++q) {
        eQuantControl::Instance().RunQuant();
        const Vector2 facing = walker()->GetChassis().facing;
        if (facing.x != rounded(*walker()).x || facing.y != rounded(*walker()).y)
            break;
    }
    ASSERT_LT(q, 100) << "his heading and his placement's part by a rounding as he turns";
    const Vector2 facing = walker()->GetChassis().facing;
    manager = SaveAndContinue(*manager, "heading/");
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(walker()->GetChassis().facing.x, facing.x);
    EXPECT_EQ(walker()->GetChassis().facing.y, facing.y);
    manager->Unload();

    const std::string folder = std::string(kSaves) + "heading/";
    const std::string mission = SceneTest::ReadUserFile(folder + "mission.scn");
    ASSERT_NE(mission.find("{Facing "), std::string::npos);
    for (const char* broken : {"{Facing 0 0}", "{Facing 3 4}", "{Facing nan 1}"}) {
        SCOPED_TRACE(broken);
        const std::string error = LoadBroken(folder, mission, "\\{Facing [^}]*\\}", broken);
        EXPECT_NE(error.find("heading/mission.scn\", line "), std::string::npos) << error;
        EXPECT_NE(error.find("Facing"), std::string::npos) << error;
    }
}

// A soldier set down in the shallows since his start keeps the swim height
// of where he began, which a load's binding would take from the water
// there: saved and loaded, he keeps it (dead in that water, he sinks from
// it, and the loaded one sank from another height).
TEST_F(ShippedSave, ASoldierSetIntoTheShallowsKeepsHisSwimHeightThroughASave)
{
    StartDemo();
    const auto foot = [] {
        eActor* unit = eActor::Cast(Scene::FindEntityById(0x8012));
        return unit ? dynamic_cast<Actor::eChassisFoot*>(&unit->GetChassis()) : nullptr;
    };
    eActor* red = eActor::Cast(Scene::FindEntityById(0x8012));
    ASSERT_NE(red, nullptr);
    red->GetBrain()->GetOrders().Truncate(0);
    Vector3 shallows{2250.0f, 1400.0f, 0.0f};
    shallows.z = Scene::GetTerrainHeight(shallows);
    red->SetTransform(&shallows, nullptr);
    RunQuants(2);
    ASSERT_NE(foot(), nullptr);
    const float height = foot()->swimHeight;
    float bound = height;
    int32_t preset = foot()->swimHeightPreset;
    foot()->BoundSwimHeight(bound, preset);
    ASSERT_NE(bound, height) << "a bind where he stands gives another height";
    ASSERT_NE(SaveAndContinue(*Scene::Manager(), "swim_height/"), nullptr);
    ASSERT_NE(foot(), nullptr);
    EXPECT_EQ(foot()->swimHeight, height);
    Scene::Manager()->Unload();
}

// The rifleman crossing the hollow, saved just after he stopped at the water's edge,
// while he swims, as he is about to stand up and after he stood up in the
// shallows beyond it, keeps his posture, his own state and the scene's
// checksum as the unsaved game does. The save points come from the unsaved
// game's own timeline, so they hold wherever the walk's quants fall. A
// planned path keeps out of the deep water, so he is sent straight across
// (a direct eMove, saved with its progress) and sent on again when the
// chassis refuses a step, as the player would.
TEST_F(ShippedSave, ASoldierSavedSwimmingOrInTheShallowsKeepsHisPostureAsTheUnsavedGame)
{
    constexpr int kQuants = 1500;
    constexpr int kShallow = 3;
    constexpr int kSwimming = 3;
    struct eSwimQuant
    {
        int posture = 0;
        int pather = 0;
        int terrain = 0;
        uint32_t state = 0;
        uint32_t checksum = 0;
    };
    const Vector2 beyond(1980.0f, 2140.0f);
    const auto play = [this, beyond](int saveAt) {
        std::vector<eSwimQuant> states;
        Scene::eManager* manager = StartDemo();
        // The red squad's fire would down the swimmer on his way.
        SetRedSquadAside();
        // Sent once his rifle has loaded.
        EXPECT_TRUE(WaitOutTheStartReload());
        int sends = 0;
        const auto send = [&sends, beyond](eActor& unit) {
            const Vector3 at = unit.GetPosition();
            Pather::ePath path;
            path.points = {Vector3(beyond.x, beyond.y, 1.0f), Vector3(at.x, at.y, 0.0f)};
            path.done = true;
            unit.GetBrain()->GetOrders().Truncate(0);
            eActor::OrderMode mode;
            mode.flags = 1;
            ++sends;
            unit.AddOrder(Order::eMove::Create(path, Order::eMove::OptionDirect), mode);
        };
        send(*eActor::Cast(Scene::FindEntityById(0x8001)));
        for (int q = 0; q < kQuants; ++q) {
            if (q == saveAt && !(manager = SaveAndContinue(*manager, "swim/")))
                return states;
            eActor* walker = eActor::Cast(Scene::FindEntityById(0x8001));
            if (sends < 4 && !walker->GetBrain()->GetCurrentOrder() &&
                std::hypot(walker->GetPosition().x - beyond.x, walker->GetPosition().y - beyond.y) > 1.0f)
                send(*walker);
            eQuantControl::Instance().RunQuant();
            eActor* swimmer = eActor::Cast(Scene::FindEntityById(0x8001));
            eSyncer syncer;
            swimmer->SerializeState(syncer);
            states.push_back({swimmer->GetChassis().movementType, swimmer->GetChassis().patherState,
                              int(swimmer->GetTerrainType() & 0xFF), syncer.GetCrc(),
                              Scene::GetScene()->GetQuantChecksum()});
        }
        Scene::Manager()->Unload();
        return states;
    };
    const auto plain = play(-1);
    ASSERT_EQ(plain.size(), size_t(kQuants));
    // The first quant from `from` on where the test holds; kQuants for none.
    const auto first = [&plain](int from, const std::function<bool(const eSwimQuant&)>& test) {
        int q = from;
        while (q < kQuants && !test(plain[size_t(q)]))
            ++q;
        return q;
    };
    const int waits = first(1, [](const eSwimQuant& s) { return s.pather == 0; });
    const int swims = first(waits, [](const eSwimQuant& s) { return s.posture == kSwimming && s.pather != 0; });
    const int standsUp = first(swims, [](const eSwimQuant& s) { return s.posture == 0; });
    ASSERT_LT(standsUp + 30, kQuants) << "he crosses the hollow within the run";
    ASSERT_EQ(plain[size_t(waits)].posture, kSwimming) << "he waits at the water's edge at " << waits;
    ASSERT_NE(plain[size_t(waits + 2)].pather, 0) << "and is sent on by " << waits + 2;
    ASSERT_EQ(plain[size_t(standsUp - 1)].terrain, kShallow) << "he reaches the shallows swimming at " << standsUp - 1;
    for (int q = swims; q < standsUp; ++q)
        ASSERT_EQ(plain[size_t(q)].posture, kSwimming) << "he swims at " << q;
    for (int q = standsUp; q < standsUp + 30; ++q) {
        ASSERT_EQ(plain[size_t(q)].posture, 0) << "he stands beyond the hollow at " << q;
        ASSERT_EQ(plain[size_t(q)].terrain, kShallow) << "in the shallows at " << q;
    }
    // A save before quant q holds the game after quant q - 1. Saved swimming
    // he swims on to the same quant he stands up, and saved standing in the
    // shallows he stays up.
    const int midSwim = (swims + standsUp) / 2;
    for (const int saveAt : {waits + 3, midSwim, standsUp, standsUp + 30}) {
        SCOPED_TRACE("saved at quant " + std::to_string(saveAt));
        const auto loaded = play(saveAt);
        ASSERT_EQ(loaded.size(), plain.size());
        for (int q = saveAt; q < kQuants; ++q) {
            const eSwimQuant& was = plain[size_t(q)];
            const eSwimQuant& now = loaded[size_t(q)];
            ASSERT_EQ(now.posture, was.posture) << "quant " << q + 1;
            ASSERT_EQ(now.pather, was.pather) << "quant " << q + 1;
            ASSERT_EQ(now.state, was.state) << "his state at quant " << q + 1;
            ASSERT_EQ(now.checksum, was.checksum) << "the checksum at quant " << q + 1;
        }
    }
}

// The demo soldiers hold their rifles in poses that finished clips left on
// the bones: nothing in a loaded game plays them again. Saved while they
// stand, fidget and walk, every bone of every soldier and every item he
// carries stand after the load exactly where the unsaved game has them; a
// broken pose record is an error naming the file, and a save without one
// (an older one) still loads.
TEST_F(ShippedSave, HeldItemsAndEveryBoneOfASoldierStandAfterALoadAsInTheUnsavedGame)
{
    struct eBody
    {
        std::vector<std::array<float, 12>> bones;
        std::map<uint16_t, std::array<float, 12>> carried;
    };
    const auto matrix = [](const Matrix34& m) {
        std::array<float, 12> out;
        std::memcpy(out.data(), m.Data(), sizeof(float) * 12);
        return out;
    };
    const auto bodies = [&matrix] {
        std::map<uint16_t, eBody> out;
        for (const eRefPtr<eEntity>& entity : Scene::GetScene()->GetEntities()) {
            if (!(entity->GetKind() & eEntity::KindHuman) || !entity->GetSkeleton())
                continue;
            eBody& body = out[uint16_t(entity->GetSlotId())];
            std::vector<eBone*> stack{entity->GetSkeleton()};
            while (!stack.empty()) {
                eBone* bone = stack.back();
                stack.pop_back();
                body.bones.push_back(matrix(bone->GetWorldMatrix()));
                for (eBone* child : bone->GetChildren())
                    stack.push_back(child);
            }
        }
        for (const eRefPtr<eEntity>& entity : Scene::GetScene()->GetEntities())
            if (eGameEntity* game = dynamic_cast<eGameEntity*>(entity.Get()))
                if (eGameEntity* carrier = game->GetCarrier(); carrier && out.count(uint16_t(carrier->GetSlotId())))
                    out[uint16_t(carrier->GetSlotId())].carried[uint16_t(game->GetSlotId())] =
                        matrix(game->GetPlacement());
        return out;
    };
    int carriedSeen = 0;
    for (const int saveAt : {60, 240}) {
        SCOPED_TRACE("saved at quant " + std::to_string(saveAt));
        Scene::eManager* manager = StartDemo();
        for (int q = 0; q + 1 < saveAt; ++q)
            eQuantControl::Instance().RunQuant();
        // Whether an idle clip has run by now is the random course's; one
        // soldier's rifle arm is left raised as a finished clip leaves it,
        // a quant before the save so that his rifle follows it.
        for (const eRefPtr<eEntity>& entity : Scene::GetScene()->GetEntities())
            if ((entity->GetKind() & eEntity::KindHuman) && entity->GetSkeleton())
                if (eBone* arm = entity->GetSkeleton()->FindBone(eTag("arm_r"))) {
                    Matrix34 raised = arm->GetLocalMatrix();
                    const float c = std::cos(0.7f), s = std::sin(0.7f);
                    raised.X = Vector3(c, 0.0f, s);
                    raised.Y = Vector3(0.0f, 1.0f, 0.0f);
                    raised.Z = Vector3(-s, 0.0f, c);
                    arm->SetLocalMatrix(raised);
                    entity->GetSkeleton()->UpdateSubtreeWorldMatrices();
                    break;
                }
        eQuantControl::Instance().RunQuant();
        const std::map<uint16_t, eBody> before = bodies();
        ASSERT_FALSE(before.empty());
        manager = SaveAndContinue(*manager, "pose/");
        ASSERT_NE(manager, nullptr);
        const std::map<uint16_t, eBody> after = bodies();
        ASSERT_EQ(after.size(), before.size());
        for (const auto& [id, body] : before) {
            SCOPED_TRACE("soldier " + std::to_string(id));
            ASSERT_TRUE(after.count(id));
            EXPECT_TRUE(after.at(id).bones == body.bones) << "a bone stands elsewhere";
            EXPECT_TRUE(after.at(id).carried == body.carried) << "a held item stands elsewhere";
            carriedSeen += int(body.carried.size());
        }
        manager->Unload();
    }
    EXPECT_GT(carriedSeen, 0) << "the soldiers carry their rifles";

    const std::string folder = std::string(kSaves) + "pose/";
    const std::string mission = SceneTest::ReadUserFile(folder + "mission.scn");
    ASSERT_NE(mission.find("{Pose "), std::string::npos);
    // A count, a bone's marks, an aim joint's flags and the holds out of range.
    for (const char* broken : {"{Pose -1}", "{Pose 2 0 1 0 0}", "{Pose 1 0 1 0 0 0 1 0 0 0 1 0 0 x}",
                               "{Pose 1 1024 1 0 0 0 1 0 0 0 1 0 0 0}",
                               "{Pose 1 256 1 0 0 0 1 0 0 0 1 0 0 0 0 0 0 0 0 7}",
                               "{Pose 1 0 1 0 0 0 1 0 0 0 1 0 0 0 64}"}) {
        SCOPED_TRACE(broken);
        const std::string error = LoadBroken(folder, mission, "\\{Pose [^}]*\\}", broken);
        EXPECT_NE(error.find("pose/mission.scn\", line "), std::string::npos) << error;
    }
    std::ofstream(IO::ExpandPath(folder + "mission.scn"), std::ios::binary | std::ios::trunc)
        << std::regex_replace(mission, std::regex("\\{Pose [^}]*\\}\\r\\n\\t*"), "");
    ASSERT_NE(Continue(folder, false), nullptr) << "a save without poses loads";
    ASSERT_NE(Scene::GetScene(), nullptr);
    Scene::Manager()->Unload();
}

// The aim mode sets the aim bones' levels and limits, which a loaded skeleton
// takes from its definition: a soldier saved aiming turns his waist and
// upper body after the load as the unsaved game does. A mode out of range is
// an error naming the file.
TEST_F(ShippedSave, TheAimBonesComeBackWithTheirAimModesLevelsAndLimits)
{
    struct eAim
    {
        int mode = 0;
        std::vector<std::array<float, 3>> bones;
        bool operator==(const eAim&) const = default;
    };
    const auto aims = [] {
        std::map<uint16_t, eAim> all;
        for (const eRefPtr<eEntity>& entity : Scene::GetScene()->GetEntities()) {
            eHuman* human = dynamic_cast<eHuman*>(entity.Get());
            if (!human)
                continue;
            eAim& aim = all[uint16_t(entity->GetSlotId())];
            aim.mode = human->GetAimMode();
            for (int i = 0; i < 4; ++i) {
                float low = 0, high = 0;
                if (auto* joint = dynamic_cast<eParametricBone*>(human->GetAimBone(i)))
                    joint->GetLimits(low, high);
                const eBone* bone = human->GetAimBone(i);
                aim.bones.push_back({bone ? float(bone->GetIkLevel()) : -1.0f, low, high});
            }
        }
        return all;
    };
    Scene::eManager* manager = StartDemo();
    for (int q = 0; q < 100; ++q)
        eQuantControl::Instance().RunQuant();
    // Two soldiers in the modes whose levels and limits differ most from a
    // skeleton's own: one aiming with both axes, one with the waist alone.
    dynamic_cast<eHuman*>(Scene::FindEntityById(0x8000))->SetAimMode(3);
    dynamic_cast<eHuman*>(Scene::FindEntityById(0x8012))->SetAimMode(2);
    const std::map<uint16_t, eAim> before = aims();
    ASSERT_EQ(before.at(0x8000).mode, 3);
    ASSERT_EQ(before.at(0x8000).bones[2][0], 2.0f) << "the up-down bone aims";
    manager = SaveAndContinue(*manager, "aim/");
    ASSERT_NE(manager, nullptr);
    const std::map<uint16_t, eAim> after = aims();
    for (const auto& [id, aim] : before) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(after.count(id));
        EXPECT_TRUE(after.at(id) == aim) << "mode " << after.at(id).mode << " against " << aim.mode;
    }
    manager->Unload();

    const std::string folder = std::string(kSaves) + "aim/";
    const std::string mission = SceneTest::ReadUserFile(folder + "mission.scn");
    ASSERT_NE(mission.find("{AimMode 3 "), std::string::npos);
    for (const char* broken : {"{AimMode 7 0}", "{AimMode 2 5}"}) {
        SCOPED_TRACE(broken);
        const std::string error = LoadBroken(folder, mission, "\\{AimMode [^}]*\\}", broken);
        EXPECT_NE(error.find("aim/mission.scn\", line "), std::string::npos) << error;
        EXPECT_NE(error.find("aim mode out of range"), std::string::npos) << error;
    }
}

namespace {

// Each cell's build time, state and places, the floats by their bits.
std::vector<std::string> CoverCells()
{
    std::vector<std::string> cells;
    for (const Cover::eCache::eCell& cell : Cover::eCache::Get().cells) {
        std::string text = std::to_string(cell.updated) + (cell.dirty ? " dirty" : " built");
        for (const Cover::eCache::eSector& sector : cell.sectors)
            for (const float f : {sector.position.x, sector.position.y, sector.wall_begin.x, sector.wall_begin.y,
                                  sector.wall_end.x, sector.wall_end.y})
                text += " " + std::to_string(sector.type) + ":" + std::to_string(sector.slot) + ":" +
                        std::to_string(std::bit_cast<uint32_t>(f));
        cells.push_back(text);
    }
    return cells;
}

} // namespace

// A cell of the cover cache waits a second after a change before it is
// built again: a loaded game has each cell as it was saved, the places of
// one changed since its build included, not a cache built afresh (which
// finds other places than the game that went on). A game saved without the
// cells starts with every cell to build.
TEST_F(ShippedSave, TheCoverCacheComesBackFromASaveCellByCell)
{
    StartDemo();
    RunQuants(600);
    Cover::eCache& cache = Cover::eCache::Get();
    // A built cell with places, changed just now.
    Cover::eCache::eCell* stale = nullptr;
    size_t index = 0;
    for (size_t i = 0; i < cache.cells.size() && !stale; ++i)
        if (!cache.cells[i].dirty && !cache.cells[i].sectors.empty())
            stale = &cache.cells[index = i];
    ASSERT_NE(stale, nullptr) << "a cell built with places";
    const Vector2 corner = cache.CellCorner(int32_t(index % size_t(cache.cols)), int32_t(index / size_t(cache.cols)));
    cache.MarkDirtyAt(corner + Vector2(1.0f, 1.0f));
    ASSERT_TRUE(stale->dirty);
    // What a build now would find there is not what it holds.
    stale->sectors.pop_back();
    const std::vector<std::string> saved = CoverCells();
    size_t built = 0;
    for (const Cover::eCache::eCell& cell : cache.cells)
        built += cell.updated != 0;
    ASSERT_GT(built, 1u);

    const std::string folder = std::string(kSaves) + "cover_cache/";
    ASSERT_TRUE(SaveAndReload(folder));
    EXPECT_EQ(CoverCells(), saved);

    // Without the block, as games saved before it.
    Scene::Manager()->Unload();
    const std::string game = SceneTest::ReadUserFile(folder + "mission.scn");
    const size_t from = game.find("{covercache");
    ASSERT_NE(from, std::string::npos);
    size_t to = from, depth = 0;
    do {
        depth += game[to] == '{' ? 1 : 0;
        depth -= game[to] == '}' ? 1 : 0;
        ++to;
    } while (depth > 0 && to < game.size());
    std::ofstream(IO::ExpandPath(folder + "mission.scn"), std::ios::binary | std::ios::trunc)
        << game.substr(0, from) + game.substr(to);
    ASSERT_NE(ContinueSave(kSaves, folder), nullptr);
    ASSERT_EQ(Cover::eCache::Get().cells.size(), saved.size());
    for (const Cover::eCache::eCell& cell : Cover::eCache::Get().cells) {
        EXPECT_TRUE(cell.dirty);
        EXPECT_EQ(cell.updated, 0);
        EXPECT_TRUE(cell.sectors.empty());
    }
    Scene::Manager()->Unload();

    // As earlier saves kept them: in the game file's block, a block for each
    // cell, an entity id from 0x8000 up written negative.
    std::istringstream tokens(game.substr(from + std::strlen("{covercache"), to - 1 - from - std::strlen("{covercache")));
    int64_t cols = 0, rows = 0;
    tokens >> cols >> rows;
    std::string earlier = "{CoverCache " + std::to_string(cols) + " " + std::to_string(rows) + "\n";
    bool negative = false;
    for (std::string index; tokens >> index;) {
        std::string updated, dirty;
        int count = 0;
        tokens >> updated >> dirty >> count;
        earlier += "{" + index + " " + updated + " " + dirty + " " + std::to_string(count);
        for (int sector = 0; sector < count; ++sector)
            for (int field = 0; field < 8; ++field) {
                std::string value;
                tokens >> value;
                if (field == 3 && std::stol(value) >= 0x8000) {
                    value = std::to_string(int16_t(uint16_t(std::stol(value))));
                    negative = true;
                }
                earlier += " " + value;
            }
        earlier += "}\n";
    }
    earlier += "}\n";
    EXPECT_TRUE(negative) << "a wall's entity id written negative";
    const std::string gameFile = SceneTest::ReadUserFile(folder + "game.scn");
    const size_t bullets = gameFile.find("{Bullets");
    ASSERT_NE(bullets, std::string::npos);
    std::ofstream(IO::ExpandPath(folder + "game.scn"), std::ios::binary | std::ios::trunc)
        << gameFile.substr(0, bullets) + earlier + gameFile.substr(bullets);
    ASSERT_NE(ContinueSave(kSaves, folder), nullptr);
    EXPECT_EQ(CoverCells(), saved);
    Scene::Manager()->Unload();
}

// A soldier saved while his move task walks him, and killed in the first
// quant after the load, before the loaded task stepped again: the task is
// stopped as the started one of the unsaved game is, and his brain no longer
// counts him as moving (the loaded one kept the flag, and its state split).
TEST_F(ShippedSave, AWalkerKilledBeforeHisLoadedMoveStepsStopsMovingAsTheUnsavedOne)
{
    constexpr uint16_t kWalker = 0x8001;
    const auto walker = [] { return eActor::Cast(Scene::FindEntityById(kWalker)); };
    const auto moving = [](const eActor& unit) { return (unit.GetBrain()->flags & Actor::eBrain::FlagMoving) != 0; };
    // The first quant his move task walks him.
    int saveAt = -1;
    {
        StartDemo();
        for (int q = 0; q < 1500 && saveAt < 0; ++q) {
            eQuantControl::Instance().RunQuant();
            if (moving(*walker()) && walker()->GetChassis().patherState == Actor::eChassis::PatherMoving)
                saveAt = q + 1;
        }
        Scene::Manager()->Unload();
    }
    ASSERT_GE(saveAt, 0) << "the walker never walked";
    struct eAfter
    {
        uint32_t brainFlags = 0;
        uint32_t state = 0;
    };
    const auto play = [&](bool save) {
        Scene::eManager* manager = StartDemo();
        for (int q = 0; q < saveAt; ++q)
            eQuantControl::Instance().RunQuant();
        if (save)
            manager = SaveAndContinue(*manager, "killed/");
        eAfter after;
        if (!manager)
            return after;
        EXPECT_TRUE(moving(*walker()));
        Actor::eVitalityExtender::OfEntity(walker())->Kill();
        eQuantControl::Instance().RunQuant();
        after.brainFlags = walker()->GetBrain()->flags;
        eSyncer syncer;
        walker()->SerializeState(syncer);
        after.state = syncer.GetCrc();
        Scene::Manager()->Unload();
        return after;
    };
    const eAfter plain = play(false);
    const eAfter loaded = play(true);
    EXPECT_EQ(plain.brainFlags & Actor::eBrain::FlagMoving, 0u);
    EXPECT_EQ(loaded.brainFlags, plain.brainFlags);
    EXPECT_EQ(loaded.state, plain.state);
}

// A rifle taken into a hand in play (the unarmed red soldier picks up the
// spare one, which comes to his hand as a new entity) is saved with its
// entity: after the load the same entity, at the same place in the entity
// list, is in the same hand, and the game goes on quant by quant as the
// unsaved one (a rifle the save left out came back spawned anew at the end
// of the list, under a new id).
TEST_F(ShippedSave, ARifleTakenIntoAHandInPlayComesBackInThatHandAtItsPlaceInTheList)
{
    constexpr uint16_t kRed = 0x8012, kLyingRifle = 0x8021;
    constexpr int kAfter = 120;
    struct eHeld
    {
        uint16_t id = 0;
        size_t place = 0;
        std::string hand;
    };
    const auto held = [](eActor& unit) {
        eHeld out;
        Inventory::eHolder* right = Inventory::GetRightHandHolder(&unit);
        Inventory::eItem* item = right ? right->GetItem() : nullptr;
        eGameEntity* entity = item ? item->GetWorldEntity() : nullptr;
        if (!entity)
            return out;
        out.id = uint16_t(entity->GetSlotId());
        out.hand = item->GetHolder() == static_cast<Inventory::eHolderGeneric*>(right) ? right->name.Str() : "";
        const auto& list = Scene::GetScene()->GetEntities();
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].Get() == entity)
                out.place = i;
        return out;
    };
    const auto play = [&](bool save, eHeld& before, eHeld& after) {
        std::vector<uint32_t> sums;
        Scene::eManager* manager = StartDemo();
        SetPatrolAside();
        eActor* red = eActor::Cast(Scene::FindEntityById(kRed));
        eGameEntity* rifle = Scene::FindEntityById(kLyingRifle);
        EXPECT_TRUE(red && rifle);
        if (!red || !rifle)
            return sums;
        rifle->Placement().T = red->GetPosition() + Vector3(60.0f, 0.0f, 0.0f);
        rifle->UpdatePlacementAll();
        auto* mind = dynamic_cast<Actor::eHumanBrain*>(red->GetBrain());
        mind->groundSearchTimer.Start(0);
        Actor::eHumanBrain::ePickupPlan plan;
        EXPECT_TRUE(mind->TakeNewWeaponFromGround(plan));
        red->AddOrder(plan.order.release(), eActor::OrderMode{4 | 1, 0});
        for (int q = 0; q < 1000 && !Inventory::GetRightHandStuff(red); ++q)
            eQuantControl::Instance().RunQuant();
        for (int q = 0; q < 30; ++q)
            eQuantControl::Instance().RunQuant();
        before = held(*red);
        if (save && !(manager = SaveAndContinue(*manager, "held/")))
            return sums;
        red = eActor::Cast(Scene::FindEntityById(kRed));
        after = red ? held(*red) : eHeld();
        for (int q = 0; q < kAfter; ++q) {
            eQuantControl::Instance().RunQuant();
            sums.push_back(Scene::GetScene()->GetQuantChecksum());
        }
        Scene::Manager()->Unload();
        return sums;
    };
    eHeld plainHeld, unused, savedHeld, loadedHeld;
    const std::vector<uint32_t> plain = play(false, plainHeld, unused);
    TestSupport::LogCapture log;
    const std::vector<uint32_t> loaded = play(true, savedHeld, loadedHeld);
    ASSERT_NE(plainHeld.id, 0) << "the red soldier holds the rifle";
    EXPECT_EQ(plainHeld.hand, "hand_right");
    EXPECT_EQ(savedHeld.id, plainHeld.id);
    EXPECT_EQ(loadedHeld.id, savedHeld.id) << "the same entity";
    EXPECT_EQ(loadedHeld.hand, savedHeld.hand);
    EXPECT_EQ(loadedHeld.place, savedHeld.place) << "at its place in the list";
    EXPECT_FALSE(log.Contains("Entity item not found"));
    ASSERT_EQ(loaded.size(), plain.size());
    for (size_t q = 0; q < plain.size(); ++q)
        ASSERT_EQ(loaded[q], plain[q]) << "quant " << q + 1 << " after the load";
}
