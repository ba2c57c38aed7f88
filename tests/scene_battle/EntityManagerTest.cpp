// The entity manager over small settings files in a running scene: scaled
// limits, removal modes, cancelled dissolves, untouchable entities, the
// sorting step's bound, the status text and the settings' errors; groups of
// plain entities, and in the demo mission the shipped corpses, wrecks and
// items grouped by their kinds' tags.
#include "SceneFixture.h"

#include "core/XRnd.h"
#include "core/eQuantControl.h"
#include "entity/eEntity.h"
#include "entity/eEntityServices.h"
#include "entity/eEntitySpawn.h"
#include "entity/eGameEntity.h"
#include "scene/battle/eEntityManager.h"
#include "scene/battle/eScene.h"
#include "scene/battle/eSceneQueries.h"
#include "scene/eSceneIds.h"
#include "scene/eSceneValues.h"
#include "units/actor/eActor.h"
#include "units/extenders/eStuffExtender.h"
#include "units/extenders/eVitalityExtender.h"
#include "units/inventory/eStuff.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <tuple>
#include <vector>

using namespace SceneTest;

namespace {

const char kCart[] = R"({game_entity {Skeleton {Bone "b"}} {Placer {Place "seat"}}})";

class eManagerTest : public eSceneFixture
{
protected:
    void Begin(const std::string& groups, const std::string& mission = std::string())
    {
        Put("/set/entitymanager.set", "{entitymanager\n" + groups + "\n}");
        Put("/entity/t/cart.def", kCart);
        Start("", mission);
        manager = Entity::GetEntityManager();
        ASSERT_NE(manager, nullptr);
    }
    eEntity* Crate(float x = 0.0f) { return eEntitySpawn("crate").SetPosition2(x, 0).Spawn(); }
    // Game time moves on by the quant period; the manager's quant runs.
    void Quants(int n)
    {
        for (int i = 0; i < n; ++i) {
            eQuantControl::Instance().SetGameTime(GetGameTime() + 20);
            eEventMessage quant(Scene::kEventQuant);
            manager->OnEvent(quant);
        }
    }
    // The game saved into folder, unloaded and loaded back into the same
    // scene manager, its play begun.
    static ::testing::AssertionResult SaveAndLoadBack(const std::string& folder)
    {
        Scene::Manager()->SaveGame(folder);
        if (!Scene::Manager()->SaveSucceeded())
            return ::testing::AssertionFailure() << "saving " << folder;
        Scene::Manager()->Unload();
        Scene::Manager()->LoadGame();
        Scene::Manager()->BeginPlay();
        if (!Scene::GetScene())
            return ::testing::AssertionFailure() << "no scene after loading " << folder;
        return ::testing::AssertionSuccess();
    }
    Entity::eManager* manager = nullptr;
};

TEST_F(eManagerTest, TheCountScaleScalesEveryLimit)
{
    Begin(R"({Group "a" GameEntity {Entity "crate"} {Limit 2}} {CountScale "X0.5"})");
    EXPECT_EQ(manager->GetCountScale(), Entity::eManager::ScaleHalf);
    EXPECT_EQ(manager->ScaledLimit(2), 1);
    manager->SetCountScale(Entity::eManager::ScaleX5);
    EXPECT_EQ(manager->ScaledLimit(2), 10);
    EXPECT_EQ(Entity::CountScaleFromName("x7"), Entity::eManager::ScaleX1);
    EXPECT_STREQ(Entity::CountScaleName(Entity::eManager::ScaleX3), "x3");
}

TEST_F(eManagerTest, MembersBeyondTheKeptCountAreRemovedOldestFirst)
{
    Begin(R"({Group "crates" GameEntity {Entity "crate"} {Remove Instant} {Limit 2}} {Enabled})");
    ASSERT_TRUE(manager->IsEnabled());
    eEntity* first = Crate(10);
    Crate(20);
    Crate(30);
    EXPECT_EQ(manager->Classify(*first), 0);
    manager->SortStep();
    ASSERT_EQ(manager->MemberCount(0), 3u);
    EXPECT_EQ(manager->Member(0, 0), first);
    EXPECT_EQ(manager->GetStatusText(), "crates:3, removing:0(0)");
    const uint32_t draws = XRnd::Current().Count();
    manager->RemovalPass();
    EXPECT_EQ(manager->MemberCount(0), 2u);
    ASSERT_EQ(manager->GetRemovals().size(), 1u);
    EXPECT_EQ(manager->GetRemovals()[0].entity.Get(), first);
    // One synchronised draw for the delay of 5 to 19 whole seconds.
    EXPECT_EQ(XRnd::Current().Count(), draws + 1);
    const int32_t delay = manager->GetRemovals()[0].deadline - GetGameTime();
    EXPECT_GE(delay, 5000);
    EXPECT_LE(delay, 19000);
    EXPECT_EQ(delay % 1000, 0);
    eQuantControl::Instance().SetGameTime(GetGameTime() + delay);
    manager->RemovalPass();
    EXPECT_TRUE(first->IsDead());
    EXPECT_EQ(manager->GetRemovedCount(), 1);
    // The record goes once the scene swept the entity out.
    Scene().RemoveDeadEntities();
    manager->RemovalPass();
    EXPECT_TRUE(manager->GetRemovals().empty());
    EXPECT_EQ(manager->GetRemovedCount(), 1);
}

TEST_F(eManagerTest, NoLimitKeepsNothingAndANegativeLimitRemovesNothing)
{
    Begin(R"({Group "gone" GameEntity {Entity "crate"} {Remove Instant}}
             {Group "forgotten" GameEntity {Entity "stone"}}
             {Group "kept" GameEntity {Entity "truck"} {Remove Instant} {Limit -1}})");
    eEntity* crate = Crate();
    eEntity* stone = eEntitySpawn("stone").SetPosition2(0, 0).Spawn();
    (void)stone;
    eEntity* truck = eEntitySpawn("truck").SetPosition2(0, 0).Spawn();
    ASSERT_NE(truck, nullptr);
    manager->AddMember(*crate, 0);
    manager->AddMember(*crate, 0);
    EXPECT_EQ(manager->MemberCount(0), 1u);
    manager->AddMember(*truck, 2);
    manager->RemovalPass();
    EXPECT_EQ(manager->MemberCount(0), 0u);
    EXPECT_EQ(manager->GetRemovals().size(), 1u);
    EXPECT_EQ(manager->MemberCount(2), 1u);
}

TEST_F(eManagerTest, ADissolvingCrateFadesAndOnePickedUpReturnsOpaqueToTheEnd)
{
    Begin(R"({Group "crates" GameEntity {Entity "crate"} {Remove Dissolve}})");
    eEntity* fading = Crate(10);
    eEntity* taken = Crate(20);
    manager->AddMember(*fading, 0);
    manager->AddMember(*taken, 0);
    manager->RemovalPass();
    ASSERT_EQ(manager->GetRemovals().size(), 2u);
    EXPECT_EQ(fading->GetStoredOpacityMode(), 1);
    // Past the longest delay: every pass takes one step of opacity.
    eQuantControl::Instance().SetGameTime(GetGameTime() + 20000);
    manager->RemovalPass();
    manager->RemovalPass();
    // The pass that reaches the deadline already takes its step.
    EXPECT_EQ(fading->GetOpacity(), 253);

    eEntitySpawn cartRequest("cart");
    eGameEntity* cart = static_cast<eGameEntity*>(cartRequest.SetPosition2(50, 50).Spawn());
    ASSERT_NE(cart, nullptr);
    int place = -1;
    ASSERT_TRUE(Scene::LinkToPlace(static_cast<eGameEntity&>(*taken), *cart, place));
    manager->RemovalPass();
    EXPECT_EQ(taken->GetOpacity(), 255);
    EXPECT_EQ(taken->GetStoredOpacityMode(), taken->GetOpacityMode());
    ASSERT_EQ(manager->GetRemovals().size(), 1u);
    ASSERT_EQ(manager->MemberCount(0), 1u);
    EXPECT_EQ(manager->Member(0, 0), taken);

    for (int i = 0; i < 300 && !fading->IsDead(); ++i)
        manager->RemovalPass();
    EXPECT_TRUE(fading->IsDead());
    EXPECT_EQ(manager->GetRemovedCount(), 1);
}

// The game control's answer reaches the manager through the entity services.
eEntity* g_held = nullptr;

TEST_F(eManagerTest, AnEntityTheGameControlHoldsStaysOutOfTheRemovalPass)
{
    Begin(R"({Group "crates" GameEntity {Entity "crate"} {Remove Instant}})");
    eEntity* held = Crate(10);
    eEntity* free = Crate(20);
    ASSERT_TRUE(held && free);
    // Start-up installed the game control's answer: it holds nothing yet.
    auto* const installed = Entity::EntityServices().holdsEntity;
    ASSERT_NE(installed, nullptr);
    EXPECT_FALSE(Entity::HeldByGameControl(*held));
    g_held = held;
    Entity::EntityServices().holdsEntity = [](const eEntity& entity) { return &entity == g_held; };
    struct eRestore
    {
        decltype(installed) previous;
        ~eRestore() { Entity::EntityServices().holdsEntity = previous; }
    } restore{installed};
    EXPECT_TRUE(Entity::HeldByGameControl(*held));
    EXPECT_FALSE(Entity::HeldByGameControl(*free));

    manager->AddMember(*held, 0);
    manager->AddMember(*free, 0);
    eQuantControl::Instance().SetGameTime(GetGameTime() + 20000);
    manager->RemovalPass();
    eQuantControl::Instance().SetGameTime(GetGameTime() + 20000);
    manager->RemovalPass();
    EXPECT_FALSE(held->IsDead());
    EXPECT_TRUE(free->IsDead());
    EXPECT_EQ(manager->GetRemovedCount(), 1);
    // Back at the end of its group, waiting for the next pass.
    ASSERT_EQ(manager->MemberCount(0), 1u);
    EXPECT_EQ(manager->Member(0, 0), held);

    // Nothing installed: the game control holds nothing.
    Entity::EntityServices().holdsEntity = nullptr;
    EXPECT_FALSE(Entity::HeldByGameControl(*held));
    manager->RemovalPass();
    eQuantControl::Instance().SetGameTime(GetGameTime() + 20000);
    manager->RemovalPass();
    EXPECT_TRUE(held->IsDead());
    EXPECT_EQ(manager->GetRemovedCount(), 2);
}

TEST_F(eManagerTest, UntouchableEntitiesAreNeverGroupedAndBuryWaits)
{
    Begin(R"({Group "crates" GameEntity {Entity "crate"} {Remove Bury}} {Enabled})");
    eGameEntity* marked = static_cast<eGameEntity*>(Crate());
    eTags tags;
    tags.Add("em_notouch");
    marked->SetTags(tags);
    EXPECT_EQ(manager->Classify(*marked), -1);
    eEntity* buried = Crate();
    manager->AddMember(*buried, 0);
    manager->RemovalPass();
    eQuantControl::Instance().SetGameTime(GetGameTime() + 60000);
    for (int i = 0; i < 10; ++i)
        manager->RemovalPass();
    EXPECT_EQ(manager->GetRemovals().size(), 1u);
    EXPECT_FALSE(buried->IsDead());
}

TEST_F(eManagerTest, TheSortingStepTakesFiftyEntitiesAQuant)
{
    Begin(R"({Group "crates" GameEntity {Entity "crate"} {Limit -1}} {Enabled})");
    for (int i = 0; i < 70; ++i)
        Crate(float(i) * 10.0f);
    // The land is passed over.
    const size_t total = Scene().GetEntities().size() - 1;
    ASSERT_GE(total, 70u);
    manager->SortStep();
    EXPECT_EQ(manager->GetSortCursor(), 50u);
    manager->SortStep();
    EXPECT_EQ(manager->GetSortCursor(), std::min<size_t>(100, total));
    while (manager->GetSortCursor() < total)
        manager->SortStep();
    EXPECT_EQ(manager->MemberCount(0), 70u);
    // Past the end: back to the start.
    manager->SortStep();
    EXPECT_EQ(manager->GetSortCursor(), std::min<size_t>(50, total));
}

TEST_F(eManagerTest, TheSceneDestructionResetsAndTheSceneBlockOverrides)
{
    Begin(R"({Group "crates" GameEntity {Entity "crate"}} {CountScale "x2"})",
          R"({EntityManager {Enabled} {CountScale "x5"}})");
    EXPECT_TRUE(manager->IsEnabled());
    EXPECT_EQ(manager->GetCountScale(), Entity::eManager::ScaleX5);
    manager->AddMember(*Crate(), 0);
    Scene::Manager()->Unload();
    EXPECT_FALSE(manager->IsEnabled());
    EXPECT_EQ(manager->GetCountScale(), Entity::eManager::ScaleX1);
    EXPECT_EQ(manager->MemberCount(0), 0u);
    EXPECT_EQ(manager->GetGroups().size(), 1u);
}

// What goes next and when comes back from a saved game: each group's members
// in their order (here not the scene's, which a new sort would give), the
// removals with their deadlines and fading, the sort's place, the next
// pass and the count removed. A load that lost them drew the delays of other
// entities at other quants than the unsaved game.
TEST_F(eManagerTest, ASavedGameKeepsTheMembersRemovalsAndTimesOfTheRemovals)
{
    const eTesterProfile profile;
    std::string crates;
    for (int i = 1; i <= 6; ++i)
        crates += "{Entity \"crate\" 0x800" + std::to_string(i) + " {Position " + std::to_string(10 * i) + " 0}}\n";
    Begin(R"({Group "trucks" Actor {Entity "truck"}}
             {Group "crates" GameEntity {Entity "crate"} {Remove Dissolve} {Limit 2}} {Enabled})",
          crates);
    Scene::Manager()->BeginPlay();
    for (uint16_t id : {0x8005, 0x8002, 0x8006, 0x8001, 0x8004, 0x8003}) {
        eGameEntity* crate = Scene::FindEntityById(id);
        ASSERT_NE(crate, nullptr) << id;
        manager->AddMember(*crate, 1);
    }
    // Into the fading of the first removals, one of them destroyed already.
    Quants(1);
    ASSERT_EQ(manager->GetRemovals().size(), 4u);
    while (manager->GetRemovedCount() == 0)
        Quants(1);
    Quants(7);
    struct eState
    {
        std::vector<int> members;
        std::vector<std::tuple<int32_t, int32_t, float, int>> removals;
        uint32_t cursor = 0;
        int32_t nextPass = 0, removed = 0;
        bool operator==(const eState&) const = default;
    };
    const auto state = [](const Entity::eManager& m) {
        eState s;
        for (size_t i = 0; i < m.MemberCount(1); ++i)
            s.members.push_back(m.Member(1, i) ? int(uint16_t(m.Member(1, i)->GetSlotId())) : -1);
        for (const Entity::eManager::eRemoval& r : m.GetRemovals())
            if (r.entity.Get() && !r.entity->IsDead())
                s.removals.emplace_back(r.group, r.deadline, r.opacity, int(uint16_t(r.entity->GetSlotId())));
        s.cursor = m.GetSortCursor();
        s.nextPass = m.GetNextPass();
        s.removed = m.GetRemovedCount();
        return s;
    };
    const eState saved = state(*manager);
    ASSERT_EQ(saved.members, (std::vector<int>{0x8004, 0x8003}));
    ASSERT_EQ(saved.removals.size(), 3u);
    int fading = 0;
    for (const auto& removal : saved.removals)
        fading += std::get<2>(removal) < 255.0f;
    ASSERT_GT(fading, 0) << "one at least is fading";
    ASSERT_GT(saved.cursor, 0u);

    Scene::Manager()->SaveGame(std::string("@/profiles/tester/save/manager/"));
    ASSERT_TRUE(Scene::Manager()->SaveSucceeded());
    Scene::Manager()->Unload();
    EXPECT_EQ(manager->MemberCount(1), 0u);
    Scene::Manager()->LoadGame();
    Scene::Manager()->BeginPlay();
    ASSERT_NE(Scene::GetScene(), nullptr);
    const eState loaded = state(*manager);
    EXPECT_EQ(loaded.members, saved.members);
    EXPECT_EQ(loaded.removals, saved.removals);
    EXPECT_EQ(loaded.cursor, saved.cursor);
    EXPECT_EQ(loaded.nextPass, saved.nextPass);
    EXPECT_EQ(loaded.removed, saved.removed);
}

// A save made before the manager kept its run-time state: the members are
// sorted again and the settings' group index out of range is left alone.
TEST_F(eManagerTest, AnOldSceneBlockOrAGroupTheSettingsLackLeavesTheListsToTheSort)
{
    Begin(R"({Group "crates" GameEntity {Entity "crate"} {Limit 2}})",
          "{Entity \"crate\" 0x8001 {Position 10 0}}\n{EntityManager {Enabled} {Members 7 0x8001}}");
    EXPECT_TRUE(manager->IsEnabled());
    EXPECT_EQ(manager->MemberCount(0), 0u);
    EXPECT_EQ(manager->GetSortCursor(), 0u);
    EXPECT_EQ(manager->GetNextPass(), 0);
}

// A saved row the writer never makes is refused, naming the file and the
// fault: a fading past 0..255 would set a byte out of range, and a negative
// place or count has no meaning.
TEST_F(eManagerTest, AMalformedSavedRowIsAnErrorNamingTheFileAndTheFault)
{
    const struct
    {
        const char* block;
        const char* error;
    } cases[] = {
        {"{Members crates 0x8001}", "Integer expected!"},
        {"{Members 0 0x8001 crate}", "Block terminator expected!"},
        {"{Removal 0 1.5 255 0x8001}", "Integer expected!"},
        {"{Removal 0 1000 1e999 0x8001}", "removal opacity inf outside 0..255"},
        {"{Removal 0 1000 -1e999 0x8001}", "removal opacity -inf outside 0..255"},
        {"{Removal 0 1000 255.5 0x8001}", "removal opacity 255.5 outside 0..255"},
        {"{Removal 0 1000 -0.5 0x8001}", "removal opacity -0.5 outside 0..255"},
        {"{Removal 0 1000 255}", "Integer expected!"},
        {"{Sort -1 0 0}", "negative sort cursor -1"},
        {"{Sort 0 0 -3}", "negative removed count -3"},
        {"{Sort 0 0}", "Integer expected!"},
        {"{Sort 4294967296 0 0}", "4294967296"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.block);
        Put("/set/entitymanager.set", R"({entitymanager {Group "crates" GameEntity {Entity "crate"} {Remove Dissolve}}})");
        Put("/entity/t/cart.def", kCart);
        try {
            Start("", std::string("{Entity \"crate\" 0x8001 {Position 10 0}}\n{EntityManager ") + c.block + "}");
            ADD_FAILURE() << "no fatal error";
        } catch (const ::TestSupport::FatalError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(c.error), std::string::npos) << what;
            EXPECT_NE(what.find("m.mi"), std::string::npos) << what;
        }
        Scene::Manager()->Unload();
    }
}

// Odd rows a save of other settings or another build could hold load soundly:
// a member twice in a group counts once, one the load lacks keeps its place
// against the limit, one in two groups stays in both (a soldier sorted alive
// and then dead is), an unknown group's row or a removal of an unknown group
// (or one removing nothing) is given up, a removal of a crate under another
// group's removal is carried out by that group, and a sort place past the
// end starts over at the next step.
TEST_F(eManagerTest, OddSavedRowsLoadSoundly)
{
    const int none = -1;
    const struct
    {
        const char* block;
        std::vector<int> crates, stones;
        std::vector<int> removals;
        uint32_t cursor;
        int removedAfterPass;
    } cases[] = {
        {"{Members 0 0x8001 0x8002 0x8001}", {0x8001, 0x8002}, {}, {}, 0, 0},
        {"{Members 0 0x9999 0x8001 65535 70000}", {none, 0x8001, none, none}, {}, {}, 0, 0},
        {"{Members 0 0x8001} {Members 1 0x8001}", {0x8001}, {0x8001}, {}, 0, 0},
        {"{Members 9 0x8001} {Members -1 0x8002}", {}, {}, {}, 0, 0},
        {"{Removal 7 1000 120 0x8001} {Removal -1 0 255 0x8002} {Removal 2 0 255 0x8003}", {}, {}, {}, 0, 0},
        {"{Removal 0 0 255 0x9999}", {}, {}, {}, 0, 0},
        {"{Removal 1 0 255 0x8001}", {}, {}, {0x8001}, 0, 1},
        {"{Sort 100000 0 0}", {}, {}, {}, 100000, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.block);
        Begin(R"({Group "crates" GameEntity {Entity "crate"} {Remove Instant} {Limit 5}}
                 {Group "stones" GameEntity {Entity "stone"} {Remove Instant} {Limit 5}}
                 {Group "kept" GameEntity {Entity "truck"} {Limit 0}})",
              std::string("{Entity \"crate\" 0x8001 {Position 10 0}}\n{Entity \"crate\" 0x8002 {Position 20 0}}\n"
                          "{Entity \"crate\" 0x8003 {Position 30 0}}\n{EntityManager ") +
                  c.block + "}");
        const auto ids = [this](int group) {
            std::vector<int> list;
            for (size_t i = 0; i < manager->MemberCount(group); ++i)
                list.push_back(manager->Member(group, i) ? int(uint16_t(manager->Member(group, i)->GetSlotId())) : none);
            return list;
        };
        EXPECT_EQ(ids(0), c.crates);
        EXPECT_EQ(ids(1), c.stones);
        std::vector<int> removals;
        for (const Entity::eManager::eRemoval& removal : manager->GetRemovals())
            removals.push_back(int(uint16_t(removal.entity->GetSlotId())));
        EXPECT_EQ(removals, c.removals);
        EXPECT_EQ(manager->GetSortCursor(), c.cursor);
        manager->RemovalPass();
        EXPECT_EQ(manager->GetRemovedCount(), c.removedAfterPass);
        for (uint16_t id : {0x8001, 0x8002, 0x8003}) {
            const eGameEntity* crate = Scene::FindEntityById(id);
            ASSERT_NE(crate, nullptr);
            EXPECT_EQ(crate->IsDead(), c.removedAfterPass != 0 && id == 0x8001) << id;
            if (!crate->IsDead()) {
                EXPECT_EQ(crate->GetOpacity(), 255) << id;
            }
        }
        // The crate destroyed by the pass waits in the list for the sweep:
        // the sort passes it over, as it does the land.
        const size_t total = Scene().GetEntities().size() - 1 - size_t(c.removedAfterPass);
        manager->SortStep();
        EXPECT_EQ(manager->GetSortCursor(), std::min<size_t>(50, total));
        // Sorted again, every live crate is in its group once.
        size_t live = 0;
        for (size_t i = 0; i < manager->MemberCount(0); ++i)
            live += manager->Member(0, i) && !manager->Member(0, i)->IsDead();
        EXPECT_EQ(live, c.removedAfterPass ? 2u : 3u);
        Scene::Manager()->Unload();
    }
}

// A member destroyed and swept out before the save still holds its place in
// the unsaved game's list and counts against the limit until the pass takes
// it: the loaded game has the same count, so its next pass removes the same
// crate at the same time.
TEST_F(eManagerTest, AMemberGoneAtTheSaveStillCountsAgainstTheLimitAfterTheLoad)
{
    const eTesterProfile profile;
    Begin(R"({Group "crates" GameEntity {Entity "crate"} {Remove Dissolve} {Limit 2}})",
          "{Entity \"crate\" 0x8001 {Position 10 0}}\n{Entity \"crate\" 0x8002 {Position 20 0}}\n"
          "{Entity \"crate\" 0x8003 {Position 30 0}}");
    Scene::Manager()->BeginPlay();
    for (uint16_t id : {0x8002, 0x8003, 0x8001})
        manager->AddMember(*Scene::FindEntityById(id), 0);
    Scene::FindEntityById(0x8001)->Destroy(1);
    Scene().RemoveDeadEntities();
    ASSERT_EQ(manager->MemberCount(0), 3u);

    Scene::Manager()->SaveGame(std::string("@/profiles/tester/save/gone-member/"));
    ASSERT_TRUE(Scene::Manager()->SaveSucceeded());
    using eRow = std::tuple<int32_t, float, int>;
    const auto removals = [this] {
        std::vector<eRow> rows;
        for (const Entity::eManager::eRemoval& r : manager->GetRemovals())
            rows.emplace_back(r.deadline, r.opacity, int(uint16_t(r.entity->GetSlotId())));
        return rows;
    };
    manager->RemovalPass();
    const std::vector<eRow> unsaved = removals();
    ASSERT_EQ(unsaved.size(), 1u);
    EXPECT_EQ(std::get<2>(unsaved[0]), 0x8002);

    Scene::Manager()->Unload();
    Scene::Manager()->LoadGame();
    Scene::Manager()->BeginPlay();
    ASSERT_NE(Scene::GetScene(), nullptr);
    EXPECT_EQ(manager->MemberCount(0), 3u);
    EXPECT_EQ(manager->Member(0, 2), nullptr);
    manager->RemovalPass();
    EXPECT_EQ(removals(), unsaved);
}

// Effects are in the running game's list but not in a saved one (nor are the
// destroyed awaiting the sweep), and the land is listed elsewhere after a
// load: the sort passes them over and its place counts the rest, so a loaded
// game sorts the same crates at the same steps, also once the effects are
// gone from before the place. Counted, they moved the running game's wrap
// (and their sweep its place) against the loaded game's: its corpses were
// dissolved at another pass.
TEST_F(eManagerTest, TheSortPassesOverWhatASaveLeavesOutSoALoadedGameSortsInStep)
{
    const eTesterProfile profile;
    Put("/entity/t/puff.def", R"({fx {Skeleton {Bone "root"}}})");
    std::string crates;
    for (int i = 1; i <= 70; ++i)
        crates += "{Entity \"crate\" " + std::to_string(0x8000 + i) + " {Position " + std::to_string(5 * i) + " 0}}\n";
    Begin(R"({Group "crates" GameEntity {Entity "crate"} {Limit -1}} {Enabled})", crates);
    Scene::Manager()->BeginPlay();
    std::vector<eRefPtr<eEntity>> puffs;
    for (int i = 0; i < 12; ++i) {
        puffs.emplace_back(eEntitySpawn("puff").SetPosition2(float(i), 5).Spawn());
        ASSERT_NE(puffs.back().Get(), nullptr);
        ASSERT_FALSE(puffs.back()->IsStoreable());
    }
    for (int i = 0; i < 45; ++i)
        ASSERT_NE(Crate(400.0f + float(i)), nullptr);
    // A crate destroyed in the first stretch waits for the sweep.
    Scene::FindEntityById(0x8010)->Destroy(0);
    // Two steps: past the effects, into the later crates.
    manager->SortStep();
    manager->SortStep();
    ASSERT_EQ(manager->MemberCount(0), 100u) << "the first 100 crates, the destroyed one passed over";

    Scene::Manager()->SaveGame(std::string("@/profiles/tester/save/sort-place/"));
    ASSERT_TRUE(Scene::Manager()->SaveSucceeded());
    // The effects end and the destroyed crate goes, before the place.
    for (eRefPtr<eEntity>& puff : puffs)
        puff->Destroy(0);
    puffs.clear();
    Scene().RemoveDeadEntities();
    struct eStep
    {
        uint32_t cursor = 0;
        size_t members = 0;
        bool operator==(const eStep&) const = default;
    };
    const auto steps = [this] {
        std::vector<eStep> list;
        for (int i = 0; i < 6; ++i) {
            // A crate new at each step, at the list's end.
            Crate(700.0f + float(i));
            manager->SortStep();
            list.push_back({manager->GetSortCursor(), manager->MemberCount(0)});
        }
        return list;
    };
    const std::vector<eStep> unsaved = steps();
    ASSERT_EQ(unsaved.back().members, 120u) << "every live crate sorted";

    Scene::Manager()->Unload();
    Scene::Manager()->LoadGame();
    Scene::Manager()->BeginPlay();
    ASSERT_NE(Scene::GetScene(), nullptr);
    EXPECT_EQ(manager->MemberCount(0), 100u);
    EXPECT_EQ(steps(), unsaved);
}

// The sort goes on from where its last step stopped while that place still
// counts the same entities; any change that may move it (a destroy, a sweep,
// a stored flag, a cut list, a load) must leave it taking exactly what the
// walk from the list's start takes. Random changes between the steps, each
// step against that walk.
TEST_F(eManagerTest, EachSortStepTakesWhatTheWalkFromTheStartTakes)
{
    const eTesterProfile profile;
    Put("/entity/t/puff.def", R"({fx {Skeleton {Bone "root"}}})");
    Begin(R"({Group "crates" GameEntity {Entity "crate"} {Limit -1}} {Enabled})");
    Scene::Manager()->BeginPlay();
    struct eTaken
    {
        std::vector<const eEntity*> entities;
        uint32_t cursor = 0;
        bool operator==(const eTaken&) const = default;
    };
    // The walk from the start, as the sort's place is defined.
    const auto reference = [](const std::vector<eRefPtr<eEntity>>& list, uint32_t cursor) {
        size_t at = 0;
        for (uint32_t passed = 0; at < list.size(); ++at)
            if (Scene::eScene::IsWrittenBySave(*list[at]) && passed++ == cursor)
                break;
        if (at >= list.size()) {
            cursor = 0;
            at = 0;
        }
        eTaken taken;
        for (; taken.entities.size() < 50 && at < list.size(); ++at)
            if (Scene::eScene::IsWrittenBySave(*list[at])) {
                taken.entities.push_back(list[at].Get());
                ++cursor;
            }
        taken.cursor = cursor;
        return taken;
    };
    const auto taken = [this] {
        const std::vector<eRefPtr<eEntity>>& list = Scene().GetEntities();
        eTaken got;
        got.cursor = manager->GetSortCursor();
        const auto [from, to] = manager->GetLastSorted();
        if (from == SIZE_MAX)
            return got;
        EXPECT_LE(to, list.size());
        EXPECT_EQ(to, Scene().GetSortPlace());
        for (size_t i = from; i < std::min(to, list.size()); ++i)
            if (Scene::eScene::IsWrittenBySave(*list[i]))
                got.entities.push_back(list[i].Get());
        return got;
    };
    for (const uint32_t seed : {1u, 7u, 42u, 2027u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        const auto chance = [&random](int percent) { return int(random() % 100) < percent; };
        const auto any = [this, &random]() -> eEntity* {
            const std::vector<eRefPtr<eEntity>>& list = Scene().GetEntities();
            return list.empty() ? nullptr : list[random() % list.size()].Get();
        };
        for (int i = 0; i < 150; ++i)
            ASSERT_NE(Crate(float(i)), nullptr);
        manager->Reset();
        manager->SetEnabled(true);
        int loads = 0;
        for (int step = 0; step < 400; ++step) {
            SCOPED_TRACE(step);
            // A broken read's end cut off again: live crates go from the list,
            // which may grow past the old place again before the step.
            if (chance(5)) {
                Scene::eScene::eReadMark mark = Scene().MarkRead();
                mark.entities -= std::min<size_t>(mark.entities - 1, random() % 12);
                Scene().DiscardReadSince(mark);
            }
            if (chance(30))
                for (int n = int(random() % 8); n > 0; --n)
                    Crate(float(random() % 500));
            if (chance(20)) {
                for (int n = int(random() % 5); n > 0; --n)
                    ASSERT_NE(eEntitySpawn("puff").SetPosition2(float(random() % 50), 5).Spawn(), nullptr);
            }
            // Crates and effects alike.
            if (chance(25))
                if (eEntity* entity = any(); entity && entity != Scene::GetLandEntity())
                    entity->Destroy(0);
            if (chance(10))
                if (eEntity* entity = any(); entity && !entity->IsDead() && entity->GetDefinitionName() == "crate")
                    entity->SetStoreable(!entity->IsStoreable());
            if (chance(12))
                Scene().RemoveDeadEntities();
            if (loads < 2 && step % 150 == 149) {
                ++loads;
                // Stored crates stay stored across the round trip.
                for (const eRefPtr<eEntity>& entity : Scene().GetEntities())
                    if (entity->GetDefinitionName() == "puff")
                        entity->Destroy(0);
                Scene().RemoveDeadEntities();
                const std::string folder = "@/profiles/tester/save/sort-walk-" + std::to_string(seed) + "/";
                ASSERT_TRUE(SaveAndLoadBack(folder));
            }
            const eTaken expected = reference(Scene().GetEntities(), manager->GetSortCursor());
            manager->SortStep();
            ASSERT_EQ(taken(), expected);
        }
        // The next seed starts from a fresh list of crates.
        for (const eRefPtr<eEntity>& entity : Scene().GetEntities())
            if (entity.Get() != Scene::GetLandEntity())
                entity->Destroy(0);
        Scene().RemoveDeadEntities();
    }
}

// Membership on random scenes against a brute-force reading of the manager's
// own lists: members added by hand and by the sort, taken by the removal
// pass and given back, destroyed between and during the sort's walk, swept
// (their memory going to new crates), a save and load between. An entity
// joins a group at its end exactly when no member of that group and no
// removal links it; nothing else in any list moves.
TEST_F(eManagerTest, MembershipMatchesABruteForceReadingOfTheListsOnRandomScenes)
{
    const eTesterProfile profile;
    Put("/entity/t/puff.def", R"({fx {Skeleton {Bone "root"}}})");
    Begin(R"({Group "crates" GameEntity {Entity "crate"} {Remove Dissolve} {Limit 40}}
             {Group "carts" GameEntity {Entity "cart"} {Remove Instant} {Limit 8}}
             {Group "kept" GameEntity {Entity "none"} {Limit -1}} {Enabled})");
    Scene::Manager()->BeginPlay();
    constexpr int kGroups = 3;
    using eLists = std::vector<std::vector<const eEntity*>>;
    const auto lists = [this] {
        eLists all(kGroups);
        for (int g = 0; g < kGroups; ++g)
            for (size_t i = 0; i < manager->MemberCount(g); ++i)
                all[size_t(g)].push_back(manager->Member(g, i));
        return all;
    };
    const auto linked = [this](const eLists& all, const eEntity* entity, int group) {
        const std::vector<const eEntity*>& list = all[size_t(group)];
        if (std::find(list.begin(), list.end(), entity) != list.end())
            return true;
        return std::any_of(manager->GetRemovals().begin(), manager->GetRemovals().end(),
                           [entity](const Entity::eManager::eRemoval& r) { return r.entity.Get() == entity; });
    };
    // The walk from the list's start to the sort's place, then its 50.
    const auto sorted = [](uint32_t cursor) {
        const std::vector<eRefPtr<eEntity>>& list = Scene::GetScene()->GetEntities();
        size_t at = 0;
        for (uint32_t passed = 0; at < list.size(); ++at)
            if (Scene::eScene::IsWrittenBySave(*list[at]) && passed++ == cursor)
                break;
        if (at >= list.size())
            at = 0;
        std::vector<eEntity*> taken;
        for (; taken.size() < 50 && at < list.size(); ++at)
            if (Scene::eScene::IsWrittenBySave(*list[at]))
                taken.push_back(list[at].Get());
        return taken;
    };
    // Saved ids of the members, a gone one (or one no save keeps, as an effect) as none.
    const auto ids = [this] {
        std::vector<std::vector<int>> all(kGroups);
        for (int g = 0; g < kGroups; ++g)
            for (size_t i = 0; i < manager->MemberCount(g); ++i) {
                const eEntity* member = manager->Member(g, i);
                all[size_t(g)].push_back(member && Scene::eScene::IsWrittenBySave(*member)
                                             ? int(uint16_t(member->GetSlotId()))
                                             : -1);
            }
        return all;
    };
    int reused = 0, givenUp = 0, loads = 0, checkedBack = 0;
    for (const uint32_t seed : {3u, 11u, 2027u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        const auto chance = [&random](int percent) { return int(random() % 100) < percent; };
        const auto any = [this, &random]() -> eEntity* {
            const std::vector<eRefPtr<eEntity>>& list = Scene().GetEntities();
            eEntity* entity = list.empty() ? nullptr : list[random() % list.size()].Get();
            return entity != Scene::GetLandEntity() ? entity : nullptr;
        };
        // Entities swept while a member or removal still linked them.
        std::vector<const eEntity*> swept;
        const auto spawn = [&](const char* name) {
            eEntity* entity = eEntitySpawn(name).SetPosition2(float(random() % 500), float(random() % 50)).Spawn();
            ASSERT_NE(entity, nullptr);
            reused += std::find(swept.begin(), swept.end(), entity) != swept.end();
        };
        for (int i = 0; i < 120; ++i)
            spawn(i % 6 ? "crate" : "cart");
        manager->Reset();
        manager->SetEnabled(true);
        for (int step = 0; step < 600; ++step) {
            SCOPED_TRACE(step);
            if (chance(30))
                for (int n = int(random() % 6); n > 0; --n)
                    spawn(chance(20) ? "cart" : chance(15) ? "puff" : "crate");
            // By hand, into any group: a crate may be in two groups at once.
            for (int n = int(random() % 4); n > 0; --n)
                if (eEntity* entity = any()) {
                    const int group = int(random() % kGroups);
                    eLists expected = lists();
                    if (!linked(expected, entity, group))
                        expected[size_t(group)].push_back(entity);
                    manager->AddMember(*entity, group);
                    ASSERT_EQ(lists(), expected) << "by hand into " << group;
                }
            if (chance(25))
                if (eEntity* entity = any())
                    entity->Destroy(0);
            if (chance(25)) {
                // An entity in the removal pass taken up again: given back to its group's end.
                for (const Entity::eManager::eRemoval& removal : manager->GetRemovals())
                    if (removal.entity.Get() && !removal.entity->IsDead() &&
                        removal.entity->GetDefinitionName() == "crate") {
                        eEntitySpawn cart("cart");
                        eGameEntity* holder = static_cast<eGameEntity*>(cart.SetPosition2(50, 50).Spawn());
                        ASSERT_NE(holder, nullptr);
                        int place = -1;
                        ASSERT_TRUE(Scene::LinkToPlace(static_cast<eGameEntity&>(*removal.entity), *holder, place));
                        ++givenUp;
                        break;
                    }
            }
            if (chance(12)) {
                for (const eRefPtr<eEntity>& entity : Scene().GetEntities())
                    if (entity->IsDead())
                        swept.push_back(entity.Get());
                Scene().RemoveDeadEntities();
            }
            if (chance(20)) {
                const eLists before = lists();
                std::vector<const eEntity*> removing;
                std::vector<std::pair<const eEntity*, int>> linkedUp;
                for (const Entity::eManager::eRemoval& removal : manager->GetRemovals()) {
                    removing.push_back(removal.entity.Get());
                    linkedUp.emplace_back(removal.entity.Get(), removal.group);
                }
                eQuantControl::Instance().SetGameTime(GetGameTime() + int32_t(random() % 6000));
                manager->RemovalPass();
                // Those it took left their group's front, the rest kept their
                // order; after them only ones it took or was removing, given
                // back, each once.
                const eLists after = lists();
                for (int g = 0; g < kGroups; ++g) {
                    const std::vector<const eEntity*>& was = before[size_t(g)];
                    const std::vector<const eEntity*>& now = after[size_t(g)];
                    size_t cut = 0;
                    while (cut <= was.size() && !(was.size() - cut <= now.size() &&
                                                  std::equal(was.begin() + std::ptrdiff_t(cut), was.end(), now.begin())))
                        ++cut;
                    ASSERT_LE(cut, was.size()) << "the kept members moved in " << g;
                    for (size_t i = was.size() - cut; i < now.size(); ++i) {
                        const bool known = std::find(removing.begin(), removing.end(), now[i]) != removing.end() ||
                                           std::find(was.begin(), was.begin() + std::ptrdiff_t(cut), now[i]) !=
                                               was.begin() + std::ptrdiff_t(cut);
                        ASSERT_TRUE(known) << "a stranger given back to " << g;
                        ASSERT_EQ(std::count(now.begin(), now.end(), now[i]), 1) << "twice in " << g;
                    }
                    for (size_t i = 0; i < cut; ++i)
                        linkedUp.emplace_back(was[i], g);
                }
                // One taken up while under removal is a member again, of a
                // group that removed it (of the last, when two did).
                for (const auto& [entity, group] : linkedUp) {
                    if (!entity || entity->IsDead() || !(entity->GetKind() & eEntity::KindGameEntity) ||
                        !static_cast<const eGameEntity*>(entity)->IsLinked())
                        continue;
                    long found = 0;
                    for (const auto& [other, g] : linkedUp)
                        if (other == entity)
                            found += std::count(after[size_t(g)].begin(), after[size_t(g)].end(), entity);
                    ASSERT_GE(found, 1) << "not given back to " << group;
                    ++checkedBack;
                }
            }
            if (step == 300) {
                ++loads;
                const std::vector<std::vector<int>> saved = ids();
                const std::string folder = "@/profiles/tester/save/membership-" + std::to_string(seed) + "/";
                ASSERT_TRUE(SaveAndLoadBack(folder));
                ASSERT_EQ(ids(), saved);
                swept.clear();
            }
            // The sort's 50: each joins the group it falls in, unless linked there already.
            eLists expected = lists();
            for (eEntity* entity : sorted(manager->GetSortCursor())) {
                const int group = manager->Classify(*entity);
                if (group >= 0 && !linked(expected, entity, group))
                    expected[size_t(group)].push_back(entity);
            }
            manager->SortStep();
            ASSERT_EQ(lists(), expected) << "the sort";
        }
        for (const eRefPtr<eEntity>& entity : Scene().GetEntities())
            if (entity.Get() != Scene::GetLandEntity())
                entity->Destroy(0);
        Scene().RemoveDeadEntities();
    }
    // The random scenes reached the cases that matter.
    EXPECT_GT(reused, 0) << "no crate made where a swept member was";
    EXPECT_GT(givenUp, 0);
    EXPECT_GT(checkedBack, 0);
    EXPECT_EQ(loads, 3);
}

// The manager's own resets between the steps: the scene's reset event and a
// reload of the settings (to more groups or fewer) empty every list at any
// point of the sort's walk, and a removal pass or a cut list may come
// between. Whatever came before, an entity joins a group exactly when the
// lists as they read now lack it, and each step takes what the walk from
// the list's start takes.
TEST_F(eManagerTest, AfterAResetOrAReloadMidWalkTheListsAndTheSortAgreeWithABruteForceReading)
{
    const char kThree[] = R"({Group "crates" GameEntity {Entity "crate"} {Remove Instant} {Limit 30}}
                             {Group "carts" GameEntity {Entity "cart"} {Remove Dissolve} {Limit 6}}
                             {Group "kept" GameEntity {Entity "none"} {Limit -1}} {Enabled})";
    const char kTwo[] = R"({Group "carts" GameEntity {Entity "cart"} {Remove Instant} {Limit 4}}
                           {Group "crates" GameEntity {Entity "crate"} {Limit -1}} {Enabled})";
    Begin(kThree);
    Scene::Manager()->BeginPlay();
    using eLists = std::vector<std::vector<const eEntity*>>;
    const auto lists = [this] {
        eLists all(manager->GetGroups().size());
        for (size_t g = 0; g < all.size(); ++g)
            for (size_t i = 0; i < manager->MemberCount(int(g)); ++i)
                all[g].push_back(manager->Member(int(g), i));
        return all;
    };
    const auto join = [this](eLists& all, const eEntity* entity, int group) {
        if (group < 0 || size_t(group) >= all.size())
            return;
        const std::vector<const eEntity*>& list = all[size_t(group)];
        if (std::find(list.begin(), list.end(), entity) != list.end())
            return;
        for (const Entity::eManager::eRemoval& removal : manager->GetRemovals())
            if (removal.entity.Get() == entity)
                return;
        all[size_t(group)].push_back(entity);
    };
    int resets = 0, reloads = 0, midWalk = 0;
    std::mt19937 random(5);
    const auto chance = [&random](int percent) { return int(random() % 100) < percent; };
    const auto any = [this, &random]() -> eEntity* {
        const std::vector<eRefPtr<eEntity>>& list = Scene().GetEntities();
        eEntity* entity = list.empty() ? nullptr : list[random() % list.size()].Get();
        return entity != Scene::GetLandEntity() ? entity : nullptr;
    };
    for (int i = 0; i < 180; ++i)
        ASSERT_NE(eEntitySpawn(i % 5 ? "crate" : "cart").SetPosition2(float(i), 0).Spawn(), nullptr);
    bool three = true;
    for (int step = 0; step < 500; ++step) {
        SCOPED_TRACE(step);
        if (chance(25))
            for (int n = int(random() % 6); n > 0; --n)
                eEntitySpawn(chance(25) ? "cart" : "crate").SetPosition2(float(random() % 400), 3).Spawn();
        for (int n = int(random() % 3); n > 0; --n)
            if (eEntity* entity = any()) {
                const int group = int(random() % 3);
                eLists expected = lists();
                join(expected, entity, group);
                manager->AddMember(*entity, group);
                ASSERT_EQ(lists(), expected) << "by hand into " << group;
            }
        if (chance(20))
            if (eEntity* entity = any())
                entity->Destroy(0);
        if (chance(8))
            if (eEntity* entity = any(); entity && !entity->IsDead())
                entity->SetStoreable(!entity->IsStoreable());
        if (chance(10))
            Scene().RemoveDeadEntities();
        if (chance(5)) {
            Scene::eScene::eReadMark mark = Scene().MarkRead();
            mark.entities -= std::min<size_t>(mark.entities - 1, random() % 10);
            Scene().DiscardReadSince(mark);
        }
        if (chance(15)) {
            eQuantControl::Instance().SetGameTime(GetGameTime() + int32_t(random() % 8000));
            manager->RemovalPass();
        }
        if (chance(4)) {
            ++resets;
            midWalk += manager->GetSortCursor() != 0;
            eEventMessage reset(1013);
            manager->OnEvent(reset);
            EXPECT_EQ(manager->GetSortCursor(), 0u);
            EXPECT_TRUE(manager->GetRemovals().empty());
            for (const std::vector<const eEntity*>& list : lists())
                EXPECT_TRUE(list.empty());
        }
        if (chance(4)) {
            ++reloads;
            three = !three;
            Put("/set/entitymanager.set", std::string("{entitymanager\n") + (three ? kThree : kTwo) + "\n}");
            eEventMessage created(Scene::kEventSceneCreated);
            manager->OnEvent(created);
            ASSERT_EQ(manager->GetGroups().size(), three ? 3u : 2u);
            for (const std::vector<const eEntity*>& list : lists())
                EXPECT_TRUE(list.empty());
        }
        // The walk from the start to the cursor, then its 50, each joining its group.
        const std::vector<eRefPtr<eEntity>>& list = Scene().GetEntities();
        uint32_t cursor = manager->GetSortCursor();
        size_t at = 0;
        for (uint32_t passed = 0; at < list.size(); ++at)
            if (Scene::eScene::IsWrittenBySave(*list[at]) && passed++ == cursor)
                break;
        if (at >= list.size())
            at = cursor = 0;
        eLists expected = lists();
        std::vector<const eEntity*> taken;
        for (; taken.size() < 50 && at < list.size(); ++at)
            if (Scene::eScene::IsWrittenBySave(*list[at])) {
                taken.push_back(list[at].Get());
                join(expected, list[at].Get(), manager->Classify(*list[at]));
            }
        manager->SortStep();
        ASSERT_EQ(lists(), expected) << "the sort";
        ASSERT_EQ(manager->GetSortCursor(), cursor + uint32_t(taken.size()));
        std::vector<const eEntity*> got;
        const auto [from, to] = manager->GetLastSorted();
        for (size_t i = from; from != SIZE_MAX && i < to; ++i)
            if (Scene::eScene::IsWrittenBySave(*list[i]))
                got.push_back(list[i].Get());
        ASSERT_EQ(got, taken);
    }
    EXPECT_GT(resets, 5);
    EXPECT_GT(reloads, 5);
    EXPECT_GT(midWalk, 0) << "no reset came mid-walk";
}

TEST_F(eManagerTest, AnEntityHeldAfterItsDestructionIsDestroyedAndCountedOnce)
{
    Begin(R"({Group "crates" GameEntity {Entity "crate"} {Remove Instant} {Limit 0}} {Enabled})");
    // A reference elsewhere keeps the destroyed crate in memory (the quants
    // here never sweep the scene either).
    eRefPtr<eEntity> held(Crate(5));
    Quants(1100);
    EXPECT_TRUE(held->IsDead());
    EXPECT_EQ(manager->GetRemovedCount(), 1);
    EXPECT_TRUE(manager->GetRemovals().empty());
    EXPECT_EQ(manager->MemberCount(0), 0u);

    // One destroyed by someone else is neither grouped nor chosen.
    eRefPtr<eEntity> other(Crate(9));
    other->Destroy(0);
    EXPECT_EQ(manager->Classify(*other), -1);
    Quants(1100);
    EXPECT_EQ(manager->GetRemovedCount(), 1);
}

TEST_F(eManagerTest, AHugeLimitUnderTheScaleNeverWrapsToNothing)
{
    Begin(R"({Group "a" GameEntity {Entity "crate"} {Limit 1000000000}} {CountScale "x3"})");
    EXPECT_EQ(manager->ScaledLimit(1000000000), INT32_MAX);
    manager->SetCountScale(Entity::eManager::ScaleX2);
    EXPECT_EQ(manager->ScaledLimit(1500000000), INT32_MAX);
    EXPECT_EQ(manager->ScaledLimit(-1500000000), INT32_MIN);
    manager->SetCountScale(Entity::eManager::ScaleHalf);
    EXPECT_EQ(manager->ScaledLimit(3), 1);
}

TEST_F(eManagerTest, AGroupWithNoKindTakesPlainEntitiesByName)
{
    Put("/entity/t/pebble.def", "{entity}");
    Begin(R"({Group "rocks" {Entity "stone"} {Remove Instant}}
             {Group "crates" GameEntity {Entity "crate"}} {Enabled})");
    eEntity* stone = eEntitySpawn("stone").SetPosition2(0, 0).Spawn();
    eEntity* crate = Crate(10);
    ASSERT_TRUE(stone && crate);
    EXPECT_EQ(manager->Classify(*stone), 0);
    EXPECT_EQ(manager->Classify(*crate), 1);
    // A plain entity of a name the group does not list stays out.
    eEntity* pebble = eEntitySpawn("pebble").SetPosition2(0, 0).Spawn();
    ASSERT_NE(pebble, nullptr);
    EXPECT_EQ(manager->Classify(*pebble), -1);
    Quants(2);
    EXPECT_EQ(manager->MemberCount(0) + manager->GetRemovals().size(), 1u);
}

TEST_F(eManagerTest, ADestroyedVehicleGoesToTheDeadVehiclesGroupAnIntactOneNowhere)
{
    Begin(R"({Group "wrecks" {DeadVehicles} {Remove Instant}}
             {Group "trucks" Actor {Entity "truck"}})");
    eGameEntity* truck = static_cast<eGameEntity*>(eEntitySpawn("truck").SetPosition2(0, 0).SpawnActor());
    ASSERT_NE(truck, nullptr);
    EXPECT_EQ(manager->Classify(*truck), 1);
    eTags tags;
    tags.Add("destroyed");
    truck->SetTags(tags);
    EXPECT_EQ(manager->Classify(*truck), 0);
    // A destroyed game entity that is no actor is no wreck.
    eGameEntity* crate = static_cast<eGameEntity*>(Crate());
    crate->SetTags(tags);
    EXPECT_EQ(manager->Classify(*crate), -1);
}

TEST_F(eManagerTest, AKeywordOutOfPlaceIsFatal)
{
    Put("/set/entitymanager.set", R"({entitymanager {Group "a" Limit}})");
    EXPECT_FATAL(Start(""), "unexpected token");
    // The scene the stopped start made is the current one, for the unload to take down.
    EXPECT_NE(Scene::GetScene(), nullptr);
}

// The demo mission with the shipped groups ("crates", "corpses") and, read
// after them, groups of items by their kinds' tags.
class eShippedManagerTest : public eShippedFixture
{
protected:
    void StartWith(const char* groups)
    {
        StartDemo();
        manager = Entity::GetEntityManager();
        ASSERT_NE(manager, nullptr);
        ASSERT_EQ(manager->GetGroups().size(), 2u);
        eSDLReader reader(eSDLSource{groups});
        manager->Read(reader);
    }
    Entity::eManager* manager = nullptr;
};

TEST_F(eShippedManagerTest, TheCorpsesTakeDeadSoldiersAndAWreckGroupDestroyedVehicles)
{
    StartWith(R"({Group "wrecks" {DeadVehicles} {Remove Dissolve}})");
    ASSERT_EQ(manager->GetGroups()[1].name, "corpses");
    // A rifleman, a sniper and the officer.
    for (uint16_t id : {0x8003, 0x8002, 0x8006}) {
        SCOPED_TRACE(id);
        eActor* soldier = eActor::Cast(Scene::FindEntityById(id));
        ASSERT_NE(soldier, nullptr);
        EXPECT_EQ(manager->Classify(*soldier), -1) << "alive";
        Actor::eVitalityExtender* life = Actor::eVitalityExtender::OfEntity(soldier);
        ASSERT_NE(life, nullptr);
        life->Kill();
        if (life->IsDead())
            EXPECT_EQ(manager->Classify(*soldier), 1) << soldier->GetDefinitionName();
        else
            EXPECT_EQ(manager->Classify(*soldier), -1) << "only knocked out";
    }
    eGameEntity* truck = Scene::FindEntityById(0x8007);
    ASSERT_NE(truck, nullptr);
    EXPECT_EQ(manager->Classify(*truck), -1);
    eTags tags = truck->GetTags();
    tags.Add("destroyed");
    truck->SetTags(tags);
    EXPECT_EQ(manager->Classify(*truck), 2);
}

TEST_F(eShippedManagerTest, AStuffGroupTakesALyingItemWhoseKindCarriesEveryTagOfOneSet)
{
    StartWith(R"({Group "named" Stuff {Entity "grenade"}}
                 {Group "rifles" Stuff {Tag "rifle weapon"}}
                 {Group "grenades" Stuff {Tag "no_such_tag"} {Tag "grenade"} {Remove Instant}})");
    eGameEntity* lying = Scene::FindEntityById(0x8020);
    ASSERT_NE(lying, nullptr);
    ASSERT_EQ(lying->GetDefinitionName(), "grenade");
    const Entity::eStuffExtender* stuff = Entity::eStuffExtender::OfEntity(lying);
    ASSERT_TRUE(stuff && stuff->GetStuff());
    ASSERT_TRUE(stuff->GetStuff()->allTags.Contains(eTag("grenade")));
    ASSERT_FALSE(lying->IsLinked());
    // Not by its entity's name: by its kind's tags, one set of them.
    EXPECT_EQ(manager->Classify(*lying), 4);
}

} // namespace
