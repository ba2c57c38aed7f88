// The entity handler and the generic actions on it: delays and calls in game
// time, their replacement and killing, the update order, the saved form
// and corrupt saves, deletion mid-run, the effector swap, the data items,
// and the terrain effects.
#include "tests/entity/InteractionFixture.h"

#include "animation/eIkBone.h"
#include "data/eSDLWriter.h"
#include "entity/eSkeleton.h"
#include "entity/eZoneShapes.h"
#include "entity/physics/ePlacement.h"
#include "geometry/spatial/eSpatialArea.h"
#include "geometry/spatial/eSpatialStorage.h"
#include "io/eIOStreamMemory.h"
#include "scene/eSceneQuant.h"
#include "scene/eSceneValues.h"

#include <gtest/gtest.h>

using namespace InteractionTest;

namespace {

using Handler = eFixture;

// The types the older heightmap codes name, which every terrains file defines.
const char kOlderNames[] = R"({"rock"} {"sand"} {"road"} {"grass"} {"mud"} {"country_road"} {"puddle"} {"snow"}
    {"ice"} {"swamp"})";

// A kept value with a kind name, as "for_each_volume" keeps its queue.
struct eQueue
{
    static const char* KindName() { return "volumes_queue"; }
    void Load(eSDLReader& reader) { next = reader.ReadInteger(); }
    void Save(eSDLWriter& writer) { writer.WriteInteger(next); }
    int next = 0;
};

TEST_F(Handler, ADelayRunsItsListAtItsTimeAndASecondOneReplacesThePendingCall)
{
    Load(R"({"generic" {on "go" {probe "go"} {delay 2 "wait" {probe "late"}}}})");
    eRefPtr<eGameEntity> entity = Entity("box", "\"box\"");
    Interaction::eInfo(entity.Get()).RaiseMappedEvent("go");
    Advance(*entity, 1000);
    // Again within its time: one call, due at the later time.
    Interaction::eInfo(entity.Get()).RaiseMappedEvent("go");
    ASSERT_EQ(entity->GetInteraction()->Calls().size(), 1u);
    EXPECT_EQ(entity->GetInteraction()->Calls()[0].due, 3000);
    EXPECT_EQ(entity->GetInteraction()->Calls()[0].name, eTag("wait"));
    Advance(*entity, 1980);
    EXPECT_EQ(Joined(), "go,go");
    Advance(*entity, 20);
    EXPECT_EQ(Joined(), "go,go,late");
    EXPECT_FALSE(entity->GetInteraction()->IsActive());
}

TEST_F(Handler, DelayExKeepsTheEventsPositionButNotItsEffector)
{
    Load(R"({"generic" {on "go" {delay_ex 0.1 {if "f" {probe "x"}} {spawn "nothing"}}}})");
    // Record what the resumed list sees through a probe of positions.
    eRefPtr<eGameEntity> entity = Entity("box", "\"box\"");
    eRefPtr<eGameEntity> other = Entity("tank", "\"tank\"");
    Interaction::eInfo info(entity.Get());
    info.SetPosition(Vector3(5, 6, 7));
    info.SetEffector(other.Get());
    info.SetData(3.0f);
    info.RaiseMappedEvent("go");
    const Interaction::eEntityHandler& handler = *entity->GetInteraction();
    ASSERT_EQ(handler.Calls().size(), 1u);
    const Interaction::eInfo& stored = *handler.Calls()[0].info;
    EXPECT_TRUE(stored.Has(Interaction::eInfo::BitFrozen));
    EXPECT_FALSE(stored.Has(Interaction::eInfo::BitEffector));
    EXPECT_EQ(stored.effector, nullptr);
    EXPECT_EQ(stored.position, Vector3(5, 6, 7));
    EXPECT_TRUE(stored.Has(Interaction::eInfo::BitData));
}

TEST_F(Handler, KillDelayRemovesTheFirstCallAndDelayOfTheName)
{
    Load(R"({"generic"
        {on "go" {delay 1 "n" {probe "a"}} {delay 1 "n" {probe "b"}} {delay_effect 1 "n"}}
        {on "kill" {kill_delay "n"}}
        {on "n" {probe "effect"}}})");
    eRefPtr<eGameEntity> entity = Entity("box", "\"box\"");
    Interaction::eInfo(entity.Get()).RaiseMappedEvent("go");
    EXPECT_EQ(entity->GetInteraction()->Calls().size(), 2u);
    EXPECT_EQ(entity->GetInteraction()->Delays().size(), 1u);
    Interaction::eInfo(entity.Get()).RaiseMappedEvent("kill");
    EXPECT_EQ(entity->GetInteraction()->Calls().size(), 1u);
    EXPECT_TRUE(entity->GetInteraction()->Delays().empty());
    Advance(*entity, 1000);
    EXPECT_EQ(Joined(), "b");
}

TEST_F(Handler, EffectDelaysRaiseBeforeCallsAndACallAddedWhileRunningWaitsItsTurn)
{
    Load(R"({"generic"
        {on "go" {delay 0.1 "c" {probe "call"} {delay 0.1 "c2" {probe "again"}}} {delay_effect 0.1 "fx"}}
        {on "fx" {probe "fx"}}
        {on "unknown" {probe "never"}}})");
    eRefPtr<eGameEntity> entity = Entity("box", "\"box\"");
    Interaction::eInfo(entity.Get()).RaiseMappedEvent("go");
    entity->GetInteraction()->SetDelay(eTag("not listed"), 0.1f);
    Advance(*entity, 100);
    EXPECT_EQ(Joined(), "fx,call");
    ASSERT_EQ(entity->GetInteraction()->Calls().size(), 1u);
    EXPECT_EQ(entity->GetInteraction()->Calls()[0].due, 200);
    Advance(*entity, 100);
    EXPECT_EQ(Joined(), "fx,call,again");
}

TEST_F(Handler, CallsInfosEffectsFlagsAndDataItemsGoWithTheSaveAndComeBack)
{
    DataStorage::ReleaseKinds();
    DataStorage::RegisterKind<eQueue>();
    Load(R"({"generic" {on "go" {set "lit"} {delay 3 "later" {probe "late"}} {delay_ex 1 {probe "kept"}} {delay_effect 2 "fx"}}
        {on "fx" {probe "fx"}}})");
    eRefPtr<eGameEntity> entity = Entity("box", "\"box\"");
    Interaction::eInfo info(entity.Get());
    info.SetPosition(Vector3(1, 2, 3));
    info.SetName(eTag("hinge"));
    info.SetData(9.0f);
    info.RaiseMappedEvent("go");
    Interaction::eEntityHandler& handler = *entity->GetInteraction();
    DataStorage::Store(handler, Interaction::ActionByIndex(0), new eQueue{7});
    DataStorage::Store(handler, Interaction::ActionByIndex(1), new int(5));
    eQuantControl::Instance().SetGameTime(500);
    const std::string saved = Saved(handler);
    EXPECT_NE(saved.find("{Flags \"lit\"}"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\"later\" 1 2.5"), std::string::npos) << saved;
    EXPECT_NE(saved.find("{Position 1 2 3}"), std::string::npos) << saved;
    EXPECT_NE(saved.find("{Name \"hinge\"}"), std::string::npos) << saved;
    EXPECT_NE(saved.find("{Effects \"fx\" 1.5}"), std::string::npos) << saved;
    EXPECT_NE(saved.find("{0 \"volumes_queue\" 7}"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("Data"), saved.find("Datas")) << "no data value in a saved info\n" << saved;

    eRefPtr<eGameEntity> restored = Make(*dynamic_cast<eGameEntity*>(Entity::FindRawEntity("box")));
    Interaction::eEntityHandler& back = restored->CreateInteractionHandler();
    LoadSaved(back, saved);
    EXPECT_TRUE(back.flags.Test(eInteractionFlags::Find(eTag("lit"))));
    ASSERT_EQ(back.Calls().size(), 2u);
    EXPECT_EQ(back.Calls()[0].name, eTag("later"));
    EXPECT_EQ(back.Calls()[0].due, 3000);
    ASSERT_NE(back.Calls()[1].info, nullptr);
    EXPECT_EQ(back.Calls()[1].info->position, Vector3(1, 2, 3));
    EXPECT_EQ(back.Calls()[1].info->name, eTag("hinge"));
    EXPECT_FALSE(back.Calls()[1].info->Has(Interaction::eInfo::BitData));
    ASSERT_EQ(back.Delays().size(), 1u);
    EXPECT_EQ(back.Delays()[0].due, 2000);
    ASSERT_NE(DataStorage::Fetch<eQueue>(back, Interaction::ActionByIndex(0)), nullptr);
    EXPECT_EQ(DataStorage::Fetch<eQueue>(back, Interaction::ActionByIndex(0))->next, 7);
    EXPECT_EQ(back.Get(Interaction::ActionByIndex(1)), nullptr) << "an unsaved kind stays out";
    DataStorage::ReleaseKinds();
}

TEST_F(Handler, SavedCallsAndEffectsFallDueInTheMillisecondTheyWouldHaveWithoutTheSave)
{
    // Data delays whose milliseconds six digits cannot carry, and the float
    // product's limits (past 8192 s seconds times 0.001 no longer multiply
    // back to the same millisecond).
    Load(R"({"generic" {on "go"
        {delay 5000.013 "a" {probe "a"}} {delay 12345.678 "b" {probe "b"}} {delay 0.251 "c" {probe "c"}}
        {delay 8192.005 "d" {probe "d"}} {delay 2000000.001 "e" {probe "e"}}
        {delay_effect 12345.678 "fx"} {delay_effect 5000.013 "fy"}}})");
    eRefPtr<eGameEntity> entity = Entity("box", "\"box\"");
    eQuantControl::Instance().SetGameTime(37);
    Interaction::eInfo(entity.Get()).RaiseMappedEvent("go");
    // Saved later, at a time that is no whole number of seconds.
    eQuantControl::Instance().SetGameTime(1777);
    const Interaction::eEntityHandler& handler = *entity->GetInteraction();
    const std::string saved = Saved(handler);
    EXPECT_NE(saved.find(" 4998.273"), std::string::npos) << "every millisecond written\n" << saved;

    eRefPtr<eGameEntity> restored = Make(*dynamic_cast<eGameEntity*>(Entity::FindRawEntity("box")));
    Interaction::eEntityHandler& back = restored->CreateInteractionHandler();
    LoadSaved(back, saved);
    ASSERT_EQ(back.Calls().size(), handler.Calls().size());
    for (size_t i = 0; i < handler.Calls().size(); ++i)
        EXPECT_EQ(back.Calls()[i].due, handler.Calls()[i].due) << handler.Calls()[i].name.Str();
    ASSERT_EQ(back.Delays().size(), handler.Delays().size());
    for (size_t i = 0; i < handler.Delays().size(); ++i)
        EXPECT_EQ(back.Delays()[i].due, handler.Delays()[i].due) << handler.Delays()[i].name.Str();
}

TEST_F(Handler, OlderSavesWithSixDigitSecondsStillLoad)
{
    Load(R"({"generic" {on "go" {delay 5 {probe "due"}}}})");
    eRefPtr<eGameEntity> entity = Entity("box", "\"box\"");
    Interaction::eEntityHandler& handler = entity->CreateInteractionHandler();
    eQuantControl::Instance().SetGameTime(1000);
    LoadSaved(handler, "{Calls {\"n\" 0 5000.01}} {Effects \"fx\" 12345.7 \"fy\" 1.23457e+06 \"fz\" 0.0199999}");
    ASSERT_EQ(handler.Calls().size(), 1u);
    EXPECT_EQ(handler.Calls()[0].due, 1000 + 5000010);
    ASSERT_EQ(handler.Delays().size(), 3u);
    EXPECT_EQ(handler.Delays()[0].due, 1000 + 12345700);
    EXPECT_EQ(handler.Delays()[1].due, 1000 + SecondsToMs(1.23457e+06f));
    EXPECT_EQ(handler.Delays()[2].due, 1000 + 19) << "a longer form is read as it always was";
}

TEST_F(Handler, ACallLoadedWithNoTimeLeftFallsDueAtTheNextUpdate)
{
    Load(R"({"generic" {on "go" {delay 5 {probe "due"}}}})");
    eRefPtr<eGameEntity> entity = Entity("box", "\"box\"");
    Interaction::eEntityHandler& handler = entity->CreateInteractionHandler();
    eQuantControl::Instance().SetGameTime(4000);
    LoadSaved(handler, "{Calls {0 0}}");
    Advance(*entity, 20);
    EXPECT_EQ(Joined(), "due");
}

TEST_F(Handler, CorruptSavesAreErrorsNamingTheSave)
{
    DataStorage::ReleaseKinds();
    Load(R"({"generic" {on "go" {delay 5 {probe "due"}}}})");
    struct Row
    {
        const char* text;
        const char* message;
    };
    const Row rows[] = {
        {"{Calls {\"x\" 2 1.0}}", "Calls: action index 2 is out of range (2 actions loaded)"},
        {"{Calls {-1 1.0}}", "Calls: action index -1 is out of range"},
        {"{Datas {9 \"volumes_queue\" 1}}", "Datas: action index 9 is out of range"},
        {"{Datas {0 \"tex_morphs\" 1}}", "unknown data \"tex_morphs\""},
        {"{Flags keep \"a\"}", "unexpected token"},
        {"{Calls {0 1.0 {Volume \"v\"}}}", "Invalid block identifier!"},
        {"{Calls {0 1.0 {Info 0 {Speed 3}}}}", "unexpected token"},
        {"{Speed 3}", "unexpected token"},
    };
    for (const Row& row : rows) {
        eRefPtr<eGameEntity> entity = Entity("box", "\"box\"");
        Interaction::eEntityHandler& handler = entity->CreateInteractionHandler();
        try {
            LoadSaved(handler, row.text);
            ADD_FAILURE() << "no error for " << row.text;
        } catch (const TestSupport::FatalError& e) {
            EXPECT_NE(std::string(e.what()).find(row.message), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("/save/game.scn"), std::string::npos) << e.what();
        }
        Entity::ClearDefinitions(true);
    }
}

TEST_F(Handler, ALoadedInfoKeepsOnlyWhatASaveWritesAndFindsItsVolumeByName)
{
    Load(R"({"generic" {on "go" {delay 5 {probe "due"}}}})");
    eGameEntity* prototype =
        Define("boxed", R"({game_entity {Props "boxed"} {Volume "lid" {Position 0 0 7} {Box 16 16 14}}})");
    eRefPtr<eGameEntity> entity = Make(*prototype);
    Interaction::eEntityHandler& handler = entity->CreateInteractionHandler();
    // Every bit set in the word: effector, bullet, bone, data, volume, component.
    LoadSaved(handler, "{Calls {0 1.0 {Info -1 {Volume \"lid\"} {Component \"turret\"}}}}");
    ASSERT_EQ(handler.Calls().size(), 1u);
    const Interaction::eInfo& info = *handler.Calls()[0].info;
    using I = Interaction::eInfo;
    for (uint32_t bit : {I::BitEffector, I::BitBullet, I::BitBone, I::BitData, I::BitComponent, I::BitStuff})
        EXPECT_FALSE(info.Has(bit)) << std::hex << bit;
    EXPECT_TRUE(info.Has(I::BitVolume));
    ASSERT_NE(info.volume, nullptr);
    EXPECT_EQ(info.volume->GetName(), eTag("lid"));
    EXPECT_EQ(info.level, 255);
}

TEST_F(Handler, ADeleteEndsTheRunOfItsEntityInADispatchAndInTheUpdate)
{
    Load(R"({"generic"
        {on "now" {probe "before"} {delete} {probe "after"}}
        {on "later" {delay 0.1 {delete} {probe "after delay"}} {delay 0.1 "second" {probe "second call"}}}})");
    eRefPtr<eGameEntity> first = Entity("box", "\"box\"");
    Interaction::eInfo(first.Get()).RaiseMappedEvent("now");
    EXPECT_TRUE(first->IsDead());
    EXPECT_EQ(Joined(), "before");

    Ran().clear();
    eRefPtr<eGameEntity> second = Make(*dynamic_cast<eGameEntity*>(Entity::FindRawEntity("box")));
    Interaction::eInfo(second.Get()).RaiseMappedEvent("later");
    eQuantControl::Instance().SetGameTime(100);
    second->GetInteraction()->Update();
    EXPECT_TRUE(second->IsDead());
    EXPECT_EQ(Joined(), "") << "the list ends at the delete; the second call waits with the destroyed entity";
}

TEST_F(Handler, WithEffectorSwapsForTheRestOfTheListAndDoesNothingWithoutOne)
{
    Load(R"({"generic" {on "hit" {with_effector {set "struck"}} {set "after"}}})");
    eRefPtr<eGameEntity> victim = Entity("box", "\"box\"");
    eRefPtr<eGameEntity> tank = Entity("tank", "\"tank\"");
    Interaction::eInfo info(victim.Get());
    info.SetEffector(tank.Get());
    info.RaiseMappedEvent("hit");
    const int struck = eInteractionFlags::Find(eTag("struck")), after = eInteractionFlags::Find(eTag("after"));
    EXPECT_TRUE(tank->GetInteraction()->flags.Test(struck));
    EXPECT_TRUE(tank->GetInteraction()->flags.Test(after)) << "the info stays swapped";
    EXPECT_EQ(info.effector, victim.Get());
    EXPECT_FALSE(victim->GetInteraction()->flags.Test(struck));

    eRefPtr<eGameEntity> alone = Make(*dynamic_cast<eGameEntity*>(Entity::FindRawEntity("box")));
    Interaction::eInfo(alone.Get()).RaiseMappedEvent("hit");
    EXPECT_FALSE(alone->GetInteraction()->flags.Test(struck));
    EXPECT_TRUE(alone->GetInteraction()->flags.Test(after));
}

// "inherited" in a list that acts on another entity (the effector, an
// occupant, what it spawned) still runs the levels below in the list's own
// description, not the same numbers in the other entity's.
TEST_F(Handler, InheritedRunsTheLowerLevelsOfTheDescriptionItsListStandsIn)
{
    static std::vector<eRefPtr<eEntity>> made;
    made.clear();
    Entity::EntityServices().registerEntity = [](eEntity& entity) {
        made.emplace_back(&entity);
        return true;
    };
    const char* const rows[] = {
        "{with_effector {inherited}}",
        "{with_effector {probe \"swapped\"}} {inherited}",
        "{for_each_link {inherited}}",
        "{with_linked_entity \"seat\" {inherited}}",
        "{spawn \"rock\" {inherited}}",
        // Stored for later by the occupant's handler, which runs it.
        "{with_linked_entity \"seat\" {delay_ex 0.02 {inherited}}}",
        // Another event raised on the same info leaves this list its own.
        "{call \"other\"} {inherited}",
    };
    for (const char* row : rows) {
        Interaction::ClearInteractions();
        // The box's "hit" and the rock's "z" share number 0 and level 1.
        Load(std::string(R"({"thing" {on "hit" {probe "thing-hit"}}}
            {"rock" {on "z" {probe "rock-z"}}}
            {"box" {on "other" {probe "other"}} {on "hit" overload )") + row + "}}");
        eGameEntity* boxType = Define("box", R"({game_entity {Props "thing" "box"} {Skeleton {Bone "b"}}
            {Placer {Place "seat" {LinkBone "b"}}}})");
        eGameEntity* rockType = Define("rock", "{game_entity {Props \"rock\"}}");
        eRefPtr<eGameEntity> box = Spawn(*boxType, Vector3());
        eRefPtr<eGameEntity> rock = Spawn(*rockType, Vector3());
        ASSERT_TRUE(box->GetPlacer().LinkToPlace(rock.Get(), 0));
        Ran().clear();
        Interaction::eInfo info(box.Get());
        info.SetEffector(rock.Get());
        info.RaiseMappedEvent("hit");
        Advance(*box, 20);
        Advance(*rock, 20);
        std::string ran = Joined();
        EXPECT_EQ(ran.find("rock-z"), std::string::npos) << row << ": " << ran;
        EXPECT_NE(ran.find("thing-hit"), std::string::npos) << row << ": " << ran;
        made.clear();
        Entity::ClearDefinitions(true);
    }
}

// A stored info whose list acts on another entity keeps, through a save,
// the description whose lower levels its "inherited" runs; a save without
// that block runs the entity's own, as before.
TEST_F(Handler, AStoredInheritedRunsTheSameLevelsAfterALoad)
{
    Load(R"({"thing" {on "hit" {probe "thing-hit"}}}
        {"rock" {on "z" {probe "rock-z"}}}
        {"box" {on "hit" overload {with_linked_entity "seat" {delay_ex 0.02 {inherited}}}}})");
    eGameEntity* boxType = Define("box", R"({game_entity {Props "thing" "box"} {Skeleton {Bone "b"}}
        {Placer {Place "seat" {LinkBone "b"}}}})");
    eGameEntity* rockType = Define("rock", "{game_entity {Props \"rock\"}}");
    eRefPtr<eGameEntity> box = Spawn(*boxType, Vector3());
    eRefPtr<eGameEntity> rock = Spawn(*rockType, Vector3());
    ASSERT_TRUE(box->GetPlacer().LinkToPlace(rock.Get(), 0));
    Interaction::eInfo info(box.Get());
    info.SetEffector(rock.Get());
    info.RaiseMappedEvent("hit");
    ASSERT_NE(rock->GetInteraction(), nullptr);
    const std::string saved = Saved(*rock->GetInteraction());
    auto ranAfterLoading = [&](const std::string& text) {
        eRefPtr<eGameEntity> back = Spawn(*rockType, Vector3());
        LoadSaved(back->CreateInteractionHandler(), text);
        Ran().clear();
        Advance(*back, 20);
        return Joined();
    };
    EXPECT_EQ(ranAfterLoading(saved), "thing-hit") << saved;
    const size_t block = saved.find("{Description");
    ASSERT_NE(block, std::string::npos) << saved;
    const std::string older = saved.substr(0, block) + saved.substr(saved.find('}', block) + 1);
    EXPECT_EQ(ranAfterLoading(older), "rock-z") << older;
    // An entity's own description is not written again.
    Interaction::eInfo plain(rock.Get());
    plain.level = 1;
    plain.description = Interaction::DescriptionOf(*rock);
    IO::eMemoryStream stream;
    {
        eSDLWriter writer(stream);
        plain.Save(writer);
        writer.Close();
    }
    const std::string own(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    EXPECT_EQ(own.find("Description"), std::string::npos) << own;
}

// The generic level deleting the effector ends nothing of the box's own
// levels: only the entity the dispatch started on going does.
TEST_F(Handler, ALowerLevelDeletingTheEffectorLeavesTheUpperLevelsToRun)
{
    Load(R"({"generic" {on "hit" {with_effector {delete}}}}
        {"box" {on "hit" {set "boxed"} {probe "box"}}}
        {"crate" {on "hit" {probe "crate"}}})");
    eRefPtr<eGameEntity> box = Entity("box", "\"box\" \"crate\"");
    eRefPtr<eGameEntity> rock = Entity("rock", "\"rock\"");
    Interaction::eInfo info(box.Get());
    info.SetEffector(rock.Get());
    info.RaiseMappedEvent("hit");
    EXPECT_TRUE(rock->IsDead());
    EXPECT_FALSE(box->IsDead());
    EXPECT_EQ(Joined(), "box,crate");
    EXPECT_TRUE(box->GetInteraction()->flags.Test(eInteractionFlags::Find(eTag("boxed"))))
        << "each level's list acts on the entity it was raised on";

    // Nor does the rest of a list after an "inherited" whose levels did it.
    Interaction::ClearInteractions();
    Ran().clear();
    Load(R"({"generic" {on "hit" {with_effector {delete}}}}
        {"box" {on "hit" overload {inherited} {set "after"} {probe "after"}}})");
    eRefPtr<eGameEntity> again = Entity("box", "\"box\"");
    eRefPtr<eGameEntity> stone = Entity("rock", "\"rock\"");
    Interaction::eInfo second(again.Get());
    second.SetEffector(stone.Get());
    second.RaiseMappedEvent("hit");
    EXPECT_TRUE(stone->IsDead());
    EXPECT_EQ(Joined(), "after");
    EXPECT_TRUE(again->GetInteraction()->flags.Test(eInteractionFlags::Find(eTag("after"))));

    // The entity itself going still ends the levels above.
    Interaction::ClearInteractions();
    Ran().clear();
    Load(R"({"generic" {on "hit" {delete}}} {"box" {on "hit" {probe "box"}}})");
    eRefPtr<eGameEntity> gone = Entity("box", "\"box\"");
    Interaction::eInfo(gone.Get()).RaiseMappedEvent("hit");
    EXPECT_TRUE(gone->IsDead());
    EXPECT_EQ(Joined(), "");
}

TEST_F(Handler, ABindingPastTheExtendersIsRefusedAndBoundExtendersHearTheirEvents)
{
    Load(R"({"generic" {on "go"}})");
    eRefPtr<eGameEntity> entity = Entity("box", "\"box\"");
    Interaction::eEntityHandler& handler = entity->CreateInteractionHandler();
    handler.BindExtender(255, 9);
    EXPECT_TRUE(handler.Bindings().empty()) << "event 255 binds nothing";
    EXPECT_FATAL(handler.BindExtender(0, 0), "extender 0 bound to interaction event 0 does not exist (0 extenders)");
}

TEST_F(Handler, AReloadDropsPendingCallsAndGivesEntitiesTheNewDescriptions)
{
    Load(R"({"generic" {on "go" {delay 1 {probe "old"}}}})");
    eRefPtr<eGameEntity> entity = Entity("box", "\"box\"");
    Interaction::eInfo(entity.Get()).RaiseMappedEvent("go");
    ASSERT_EQ(entity->GetInteraction()->Calls().size(), 1u);
    Put(Interaction::kEntityFile, R"({entities {"generic" {on "go" {probe "new"}}}})");
    TestSupport::LogCapture log;
    Interaction::ReloadInteractions();
    EXPECT_TRUE(log.Contains("interactions successfully reloaded", 1));
    EXPECT_TRUE(entity->GetInteraction()->Calls().empty());
    Interaction::eInfo(entity.Get()).RaiseMappedEvent("go");
    Advance(*entity, 1000);
    EXPECT_EQ(Joined(), "new");
}

TEST_F(Handler, TerrainEffectsRunTheListOfTheirKindForTheTerrainAtThePoint)
{
    Put(Scene::kTerrainsFile, std::string(R"({terrains {"undef" {effect "dust"}})") + kOlderNames + "}");
    Put(Scene::kLandTexturesFile, "{textures}");
    Load(R"({"generic"})", R"({effects
        {"dust" {on bullet {probe "bullet"}} {on bullet {probe "bullet 2"}} {on detonate {probe "boom"}}}
    })");
    ASSERT_EQ(Interaction::TerrainEffects().size(), 1u);
    eRefPtr<eGameEntity> entity = Entity("box", "\"box\"");
    entity->Placement().T = Vector3(10, 20, 0);
    // No territory: every point reads as the undefined type.
    Interaction::eInfo info(entity.Get());
    Interaction::SpawnTerrainEffect(Interaction::EffectBullet, info);
    EXPECT_TRUE(info.Has(Interaction::eInfo::BitPosition));
    EXPECT_EQ(info.position, Vector3(10, 20, 0));
    Interaction::SpawnTerrainEffect(Interaction::EffectHit, info);
    Interaction::SpawnTerrainEffect(Interaction::EffectDetonate, info);
    Interaction::SpawnTerrainEffect(7, info);
    EXPECT_EQ(Joined(), "bullet,bullet 2,boom");

    // A terrain naming an effect the file lacks fails at the spawn.
    Put(Scene::kTerrainsFile, std::string(R"({terrains {"undef" {effect "mud"}})") + kOlderNames + "}");
    Load(R"({"generic"})", "{effects}");
    EXPECT_FATAL(Interaction::SpawnTerrainEffect(Interaction::EffectHit, info), "Unknown terrain effect : mud");
}

TEST_F(Handler, EffectFileErrorsNameTheFileAndLine)
{
    for (const char* text : {"{effects\n{\"dust\" {when bullet}}}", "{effects\n{\"dust\" {on splash}}}"}) {
        Put(Interaction::kEntityFile, "{entities}");
        Put(Interaction::kEffectsFile, text);
        try {
            Interaction::LoadInteractions();
            ADD_FAILURE() << text;
        } catch (const TestSupport::FatalError& e) {
            EXPECT_NE(std::string(e.what()).find("unexpected token"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("/set/interaction_terrain/effects.set\", line 2"),
                      std::string::npos)
                << e.what();
        }
    }
}

} // namespace

namespace {

TEST_F(Handler, ADestroyedEntityReactsToNothingMore)
{
    Load(R"({"generic" {on "now" {probe "ran"} {set "after"}}})");
    eRefPtr<eGameEntity> entity = Entity("box", "\"box\"");
    entity->Destroy(0);
    Interaction::eInfo(entity.Get()).RaiseMappedEvent("now");
    EXPECT_EQ(Joined(), "");
    EXPECT_EQ(entity->GetInteraction(), nullptr) << "no handler is made for it either";
}

} // namespace

TEST_F(Handler, AKillDelayRunByADueTimerRemovesTheTimersStillWaiting)
{
    Load(R"({"generic"
        {on "go" {delay 0.1 "a" {kill_delay "b"}} {delay 5 "b" {probe "call b"}} {delay_effect 0.1 "x"} {delay_effect 5 "y"}}
        {on "x" {kill_delay "y"}}
        {on "y" {probe "effect y"}}})");
    eRefPtr<eGameEntity> entity = Entity("box", "\"box\"");
    Interaction::eInfo(entity.Get()).RaiseMappedEvent("go");
    Advance(*entity, 100);
    EXPECT_TRUE(entity->GetInteraction()->Calls().empty());
    EXPECT_TRUE(entity->GetInteraction()->Delays().empty());
    Advance(*entity, 5000);
    EXPECT_EQ(Joined(), "");
}

TEST_F(Handler, ATimerSetAgainByADueOneIsKeptOnceAtTheNewerTime)
{
    Load(R"({"generic"
        {on "go" {delay_effect 0.1 "x"} {delay_effect 5 "y"} {delay 0.1 "c" {call "d"}}}
        {on "d" {delay 4.9 "d" {probe "d"}}}
        {on "x" {delay_effect 1 "y"} {delay_effect 0.1 "z"}}
        {on "z" {probe "z"}}
        {on "y" {probe "y"}}})");
    eRefPtr<eGameEntity> entity = Entity("box", "\"box\"");
    Interaction::eInfo(entity.Get()).RaiseMappedEvent("d");
    Interaction::eInfo(entity.Get()).RaiseMappedEvent("go");
    Advance(*entity, 100);
    const Interaction::eEntityHandler& handler = *entity->GetInteraction();
    // Set while raising: before the ones put back.
    ASSERT_EQ(handler.Delays().size(), 2u);
    EXPECT_EQ(handler.Delays()[0].name, eTag("y"));
    EXPECT_EQ(handler.Delays()[0].due, 1100);
    EXPECT_EQ(handler.Delays()[1].name, eTag("z"));
    ASSERT_EQ(handler.Calls().size(), 1u);
    EXPECT_EQ(handler.Calls()[0].due, 5000);
    Advance(*entity, 6000);
    EXPECT_EQ(Joined(), "z,y,d");
}

TEST_F(Handler, FlagsSetBeforeAReloadKeepTheirNamesWhateverBitsTheNewFileGives)
{
    Load(R"({"generic" {on "go" {set "b"}} {on "test" {if "b" {probe "b"} else {probe "not b"}}}})");
    eRefPtr<eGameEntity> entity = Entity("box", "\"box\"");
    Interaction::eInfo(entity.Get()).RaiseMappedEvent("go");
    Put(Interaction::kEntityFile,
        R"({entities {"generic" {on "x" {set "a"}} {on "test" {if "b" {probe "b"} else {probe "not b"}}}}})");
    Interaction::ReloadInteractions();
    EXPECT_EQ(eInteractionFlags::Find(eTag("a")), 0);
    Interaction::eInfo(entity.Get()).RaiseMappedEvent("test");
    EXPECT_EQ(Joined(), "b");
    EXPECT_EQ(entity->GetInteraction()->flags.JoinNames(' '), "b");
}

TEST_F(Handler, TimesPastTheClocksRangeWaitToItsEndInsteadOfFallingDueAtOnce)
{
    Load(R"({"generic" {on "go" {delay 3000000 {probe "call"}} {delay_effect 1e30 "fx"}} {on "fx" {probe "fx"}}})");
    eRefPtr<eGameEntity> entity = Entity("box", "\"box\"");
    eQuantControl::Instance().SetGameTime(1000);
    Interaction::eInfo(entity.Get()).RaiseMappedEvent("go");
    Interaction::eEntityHandler& handler = *entity->GetInteraction();
    handler.SetDelay(eTag("late"), -1e30f);
    ASSERT_EQ(handler.Calls().size(), 1u);
    EXPECT_EQ(handler.Calls()[0].due, INT32_MAX);
    ASSERT_EQ(handler.Delays().size(), 2u);
    EXPECT_EQ(handler.Delays()[0].due, INT32_MAX);
    EXPECT_LT(handler.Delays()[1].due, 0) << "long past: due now";
    Advance(*entity, 100);
    EXPECT_EQ(Joined(), "");
    EXPECT_EQ(handler.Calls().size(), 1u);
    EXPECT_EQ(handler.Delays().size(), 1u);
}

TEST_F(Handler, ASaveCutOrBrokenAnywhereLoadsOrFailsNamingTheSave)
{
    DataStorage::ReleaseKinds();
    DataStorage::RegisterKind<eQueue>();
    Load(R"({"generic" {on "go" {set "lit"} {delay 3 "later" {probe "late"}} {delay_ex 1 {probe "kept"}} {delay_effect 2 "fx"}}
        {on "fx" {probe "fx"}}})");
    eRefPtr<eGameEntity> entity = Entity("box", "\"box\"");
    Interaction::eInfo info(entity.Get());
    info.SetPosition(Vector3(1, 2, 3));
    info.SetName(eTag("hinge"));
    info.RaiseMappedEvent("go");
    DataStorage::Store(*entity->GetInteraction(), Interaction::ActionByIndex(0), new eQueue{7});
    const std::string saved = Saved(*entity->GetInteraction());
    std::vector<std::string> broken;
    for (size_t cut = 0; cut < saved.size(); ++cut) {
        broken.push_back(saved.substr(0, cut));
        for (char c : {'{', '}', '"', '-', 'x'}) {
            std::string text = saved;
            text[cut] = c;
            broken.push_back(text);
        }
    }
    int failures = 0;
    for (const std::string& text : broken) {
        eRefPtr<eGameEntity> other = Make(*dynamic_cast<eGameEntity*>(Entity::FindRawEntity("box")));
        Interaction::eEntityHandler& handler = other->CreateInteractionHandler();
        try {
            LoadSaved(handler, text);
        } catch (const TestSupport::FatalError& e) {
            ++failures;
            EXPECT_NE(std::string(e.what()).find("/save/game.scn"), std::string::npos) << text << "\n" << e.what();
        }
        for (const Interaction::eEntityHandler::eCall& call : handler.Calls())
            EXPECT_NE(call.action, nullptr) << text;
    }
    EXPECT_GT(failures, int(saved.size()));
    DataStorage::ReleaseKinds();
}

TEST_F(Handler, ACraterIsNotSpawnedWhereABodyBoxStands)
{
    // The scene's part: it keeps what is spawned.
    static std::vector<eRefPtr<eEntity>> made;
    made.clear();
    Entity::EntityServices().registerEntity = [](eEntity& entity) {
        made.emplace_back(&entity);
        return true;
    };
    Load(R"({"generic" {on "go" {spawn "crater" {probe "crater made"}}}})");
    const std::string volume = R"({Skeleton {Bone "b"}} {Volume "box" {Bone "b"} {Position 0 0 7} {Box 16 16 14}})";
    Define("crater", "{game_entity {Props \"crater\"} " + volume + "}");
    eGameEntity* prototype = Define("gun", "{game_entity {Props \"gun\"} " + volume + "}");
    eRefPtr<eGameEntity> gun = Make(*prototype);
    gun->Spawn();
    gun->Placement().T = Vector3(200, 100, 0);
    gun->UpdatePlacement(3, 0);
    // A body given as a box (structures, guns) is what a crater keeps away from.
    gun->SetBodyBox(Box3({-8, -8, 0}, {8, 8, 14}));
    ASSERT_TRUE(gun->GetBodyZone().IsInStorage());
    ASSERT_EQ(gun->GetBodyZone().registration.m_typeMask, uint32_t(eGameEntity::KindBodyBox));
    Interaction::eInfo at(gun.Get());
    at.SetPosition(Vector3(205, 100, 0));
    at.RaiseMappedEvent("go");
    EXPECT_EQ(Joined(), "") << "a body box stands there";
    Interaction::eInfo away(gun.Get());
    away.SetPosition(Vector3(-900, 100, 0));
    away.RaiseMappedEvent("go");
    EXPECT_EQ(Joined(), "crater made");
    EXPECT_EQ(made.size(), 1u);
    // Beside the box, beyond the crater's size: a long zone filed in the
    // gun's cell (of a kind the check does not ask for) spreads that cell
    // over the point, and the gun's own box still decides.
    eBoundingHandler wide(Vector3(-200, 95, 0), Vector3(600, 105, 14));
    eSpatialArea arm(Scene::GetSpatialStorage(0), &wide, eGameEntity::KindParticle, 0);
    arm.Insert();
    Interaction::eInfo beside(gun.Get());
    beside.SetPosition(Vector3(240, 100, 0));
    beside.RaiseMappedEvent("go");
    arm.Remove();
    EXPECT_EQ(Joined(), "crater made,crater made");
    EXPECT_EQ(made.size(), 2u);
    made.clear();
}

// Code that asks for the handler where one may exist (a revival, a blast
// flag, a binding) gets that one: its flags and calls stay.
TEST_F(Handler, AskingForTheHandlerAgainKeepsTheOneItHas)
{
    Load(R"({"generic" {on "go" {delay 5 {probe "due"}}}})");
    eRefPtr<eGameEntity> entity = Entity("box", "\"box\"");
    Interaction::eEntityHandler& first = entity->CreateInteractionHandler();
    const int bit = eInteractionFlags::Register(eTag("kept_flag"));
    first.flags.Assign(bit, true);
    LoadSaved(first, "{Calls {0 1.0}}");
    Interaction::eEntityHandler& again = entity->CreateInteractionHandler();
    EXPECT_EQ(&again, &first);
    EXPECT_EQ(&entity->EnsureInteractionHandler(), &first);
    EXPECT_TRUE(again.flags.Test(bit));
    EXPECT_EQ(again.Calls().size(), 1u);
}

// A watched bone whose move a save cut: the load gives it its value with no
// step left to go, and the move comes back as going on. When nothing drives
// it on it raises its "end"; when its driver moves it on it raises no second
// "begin", and its "end" when it arrives. A save with no bone moving writes
// the same as before.
TEST_F(Handler, AMoveCutByASaveEndsWithItsEventAfterTheLoad)
{
    const IkBonesRegistered ikBones;
    Load(R"({"crate" {on ik begin "lid" {probe "begin"}} {on ik end "lid" {probe "end"}}})");
    eGameEntity* prototype =
        Define("crate", R"({game_entity {Skeleton {Bone "base" {Bone revolute "lid" {Speed2 90}}}} {Props "crate"}})");
    const auto lidOf = [](eGameEntity& entity) {
        return dynamic_cast<eRevoluteBone*>(entity.GetSkeleton()->FindBone(eTag("lid")));
    };
    eRefPtr<eGameEntity> crate = Make(*prototype);
    Interaction::eEntityHandler& handler = crate->EnsureInteractionHandler();
    EXPECT_EQ(Saved(handler).find("Moving"), std::string::npos) << "nothing moving, nothing written";
    ASSERT_NE(lidOf(*crate), nullptr);
    lidOf(*crate)->StepToward(1.0f);
    handler.Update();
    ASSERT_EQ(Joined(), "begin");
    const std::string saved = Saved(handler);
    EXPECT_NE(saved.find("{Moving \"lid\"}"), std::string::npos) << saved;
    IO::eMemoryStream stream;
    {
        eSDLWriter writer(stream);
        crate->GetSkeleton()->SaveState(writer, prototype->GetSkeleton());
        ASSERT_TRUE(writer.Close());
    }
    const std::string bones(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));

    for (const bool drivenOn : {false, true}) {
        Ran().clear();
        eRefPtr<eGameEntity> restored = Make(*prototype);
        Put("/save/skeleton.scn", bones);
        eSDLReader reader(std::string("/save/skeleton.scn"));
        restored->GetSkeleton()->Load(reader);
        restored->GetSkeleton()->RestoreSavedState(false);
        eRevoluteBone* lid = lidOf(*restored);
        ASSERT_NE(lid, nullptr);
        ASSERT_NEAR(lid->GetValue(), lidOf(*crate)->GetValue(), 1e-6f) << "the value as the save wrote it";
        ASSERT_EQ(lid->TimeToStepTarget(), 0) << "a loaded bone has no step left";
        Interaction::eEntityHandler& back = restored->CreateInteractionHandler();
        LoadSaved(back, saved);
        EXPECT_TRUE(back.IsActive()) << "updated, so the move ends";
        EXPECT_NE(Saved(back).find("{Moving \"lid\"}"), std::string::npos) << "saved again before an update";
        for (int quant = 0; quant < 3; ++quant) {
            back.Update();
            if (drivenOn)
                lid->StepToward(1.0f);
        }
        EXPECT_EQ(Joined(), drivenOn ? "" : "end") << "driven on: " << drivenOn;
        if (drivenOn) {
            lid->StepToward(lid->GetValue()); // arrived
            back.Update();
            EXPECT_EQ(Joined(), "end");
        }
        back.Update();
        EXPECT_EQ(Joined(), "end") << "one end only";
        EXPECT_EQ(Saved(back).find("Moving"), std::string::npos);
    }
}

namespace {

const char kTouchy[] = R"({game_entity {Skeleton {Bone "b"}} {Props "touchy"}
    {Volume "skin" {Bone "b"} {Sphere 3} {able {overlap}}} {Volume "rim" {Bone "b"} {Sphere 1} {able {overlap}}}})";

} // namespace

// A volume in an overlap when the game is saved: after the load the overlap
// goes on, with no second "overlap begin" while it is reported, and its
// "overlap end" comes at the quant it would have come without the save
// (saved just reported, or saved with the quant's check already past). A
// save with no volume in an overlap writes nothing of it.
TEST_F(Handler, AnOverlapCutByASaveGoesOnAfterTheLoad)
{
    Load(R"({"touchy" {on overlap begin {probe "begin"}} {on overlap end {probe "end"}}})");
    eGameEntity* prototype = Define("touchy", kTouchy);
    eRefPtr<eGameEntity> entity = Make(*prototype);
    entity->Spawn();
    EXPECT_EQ(SavedGamePart(*entity, prototype).find("Overlaps"), std::string::npos);
    Entity::eVolume& skin = *entity->GetVolumes().FindByName(eTag("skin"));
    skin.Overlap(nullptr);
    entity->Quant();
    ASSERT_EQ(Joined(), "begin");
    const std::string checked = SavedGamePart(*entity, prototype);
    EXPECT_NE(checked.find("{Overlaps \"skin\" 1}"), std::string::npos) << checked;
    skin.Overlap(nullptr);
    const std::string reported = SavedGamePart(*entity, prototype);
    EXPECT_NE(reported.find("{Overlaps \"skin\" 3}"), std::string::npos) << reported;

    // Each quant: the check, then the contacts (reporting while touching).
    struct Case
    {
        const std::string* saved;
        int touching; // quants the contact goes on after the load
        const char* ran;
    };
    const Case cases[] = {{&reported, 2, ",,,end"}, {&reported, 0, ",end"}, {&checked, 0, "end"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(*c.saved + " " + std::to_string(c.touching));
        Ran().clear();
        eRefPtr<eGameEntity> restored = Make(*prototype);
        Put("/save/game.scn", *c.saved);
        eSDLReader reader(std::string("/save/game.scn"));
        restored->LoadBlocks(reader);
        restored->Spawn();
        EXPECT_TRUE(restored->HasFlag(eEntity::FlagQuantWanted));
        Entity::eVolume& back = *restored->GetVolumes().FindByName(eTag("skin"));
        std::string ran;
        for (int quant = 0; quant < 4; ++quant) {
            Ran().clear();
            restored->Quant();
            if (quant < c.touching)
                back.Overlap(nullptr);
            ran += (quant ? "," : "") + Joined();
            if (ran.find("end") != std::string::npos)
                break;
        }
        EXPECT_EQ(ran, c.ran);
        EXPECT_EQ(back.GetState() & 3, 0);
        EXPECT_EQ(SavedGamePart(*restored, prototype).find("Overlaps"), std::string::npos);
    }
}

// A body simulating when the game is saved, in the air or on the ground:
// after the load it goes on in the state it was in, with no "grounded off"
// (its start raised that before the save) and no "grounded on" again for
// a body that was down. The load restarted it as just thrown up, raising
// "grounded off", and a body on the ground came down once more.
TEST_F(Handler, ABodySimulatingAtTheSaveGoesOnGroundedOrNotWithoutItsEventsAgain)
{
    Load(R"({"faller" {on grounded on {probe "on"}} {on grounded off {probe "off"}}})");
    eGameEntity* prototype = Define("faller", R"({game_entity {Skeleton {Bone "b"}} {Props "faller"}
        {Volume "box" {Bone "b"} {Position 0 0 7} {Box 16 16 14}} {Simulation {Able}}})");
    struct Case
    {
        bool grounded;
        const char* block; // the saved block of the state, null: none
    };
    const Case cases[] = {{false, nullptr}, {true, "{Grounded 1}"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.grounded);
        eRefPtr<eGameEntity> entity = Make(*prototype);
        entity->SetSlotId(13);
        entity->Spawn();
        ASSERT_TRUE(entity->StartSimulation(false, "test"));
        if (c.grounded)
            entity->SetGrounded(true);
        ASSERT_EQ(Joined(), c.grounded ? "off,on" : "off");
        const std::string saved = SavedGamePart(*entity, prototype);
        if (c.block) {
            EXPECT_NE(saved.find(std::string("{Simulation {State 1}") + c.block + "{Velocity"), std::string::npos)
                << saved;
        } else {
            EXPECT_EQ(saved.find("Grounded"), std::string::npos) << saved;
        }
        entity->StopSimulation();

        Ran().clear();
        eRefPtr<eGameEntity> restored = Make(*prototype);
        restored->SetSlotId(13);
        Put("/save/game.scn", saved);
        eSDLReader reader(std::string("/save/game.scn"));
        restored->LoadBlocks(reader);
        restored->Spawn();
        ASSERT_TRUE(restored->IsSimulating());
        EXPECT_EQ(restored->IsGrounded(), c.grounded);
        EXPECT_EQ(Joined(), "");
        // Landing or lifting off afterwards raises its event as before.
        restored->SetGrounded(!c.grounded);
        EXPECT_EQ(Joined(), c.grounded ? "off" : "on");
        restored->StopSimulation();
        eGameEntity::ClearRestoredVelocities();
        Ran().clear();
    }
}

// A body at rest off the ground (stopped in the air, or on another body) is
// off it after the load, its obstacles as they were: its wake raises no
// "grounded off" the unsaved body's does not. The load took it up as down.
// A body at rest on the ground saves as before, with no state written.
TEST_F(Handler, ABodyAtRestOffTheGroundIsOffItAfterTheLoad)
{
    Load(R"({"faller" {on grounded on {probe "on"}} {on grounded off {probe "off"}}})");
    eGameEntity* prototype = Define("faller", R"({game_entity {Skeleton {Bone "b"}} {Props "faller"}
        {Volume "box" {Bone "b"} {Position 0 0 7} {Box 16 16 14}} {Simulation {Able}}})");
    for (const bool down : {false, true}) {
        SCOPED_TRACE(down ? "down" : "off the ground");
        eRefPtr<eGameEntity> entity = Make(*prototype);
        entity->SetSlotId(15);
        entity->Spawn();
        ASSERT_TRUE(entity->StartSimulation(false, "test"));
        if (down)
            entity->SetGrounded(true);
        entity->StopSimulation();
        ASSERT_EQ(Joined(), down ? "off,on" : "off");
        const bool obstaclesOff = entity->HasGameFlag(eGameEntity::FlagObstaclesOff);
        const std::string saved = SavedGamePart(*entity, prototype);
        if (down) {
            EXPECT_EQ(saved.find("Grounded"), std::string::npos) << saved;
        } else {
            EXPECT_NE(saved.find("{Simulation {Grounded 0}{Resting"), std::string::npos) << saved;
        }
        Ran().clear();
        ASSERT_TRUE(entity->StartSimulation(false, "test"));
        const std::string woken = Joined();
        EXPECT_EQ(woken, down ? "off" : "");
        entity->StopSimulation();

        Ran().clear();
        eRefPtr<eGameEntity> restored = Make(*prototype);
        restored->SetSlotId(15);
        Put("/save/game.scn", saved);
        eSDLReader reader(std::string("/save/game.scn"));
        restored->LoadBlocks(reader);
        restored->Spawn();
        ASSERT_FALSE(restored->IsSimulating());
        EXPECT_EQ(restored->IsGrounded(), down);
        EXPECT_EQ(restored->HasGameFlag(eGameEntity::FlagObstaclesOff), obstaclesOff);
        EXPECT_EQ(Joined(), "");
        ASSERT_TRUE(restored->StartSimulation(false, "test"));
        EXPECT_EQ(Joined(), woken);
        restored->StopSimulation();
        eGameEntity::ClearRestoredVelocities();
        Ran().clear();
    }
}

// The bodies resting on a still one go through a save: after the load, its
// move wakes them as it woke them before (its own placing at the load wakes
// none). The load lost them, and a body left resting on nothing hung in
// the air.
TEST_F(Handler, ABodyRestingOnAStillOneIsWokenByItsMoveAfterTheLoad)
{
    Load(R"({"faller" {on grounded on {probe "on"}} {on grounded off {probe "off"}}})");
    eGameEntity* prototype = Define("faller", R"({game_entity {Skeleton {Bone "b"}} {Props "faller"}
        {Volume "box" {Bone "b"} {Position 0 0 7} {Box 16 16 14}} {Simulation {Able}}})");
    eGameEntity* table = Define("table", R"({game_entity {Skeleton {Bone "b"}} {Props "table"}})");
    eRefPtr<eGameEntity> top = Make(*prototype);
    top->SetSlotId(21);
    top->Spawn();
    eRefPtr<eGameEntity> other = Make(*prototype);
    other->SetSlotId(23);
    other->Spawn();
    eRefPtr<eGameEntity> still = Make(*table);
    still->SetSlotId(22);
    still->Spawn();
    EXPECT_EQ(SavedGamePart(*still, table).find("Supports"), std::string::npos);
    // Each contact of a quant lists the body again; the save lists it once.
    still->AddRestingEntity(*top);
    still->AddRestingEntity(*top);
    still->AddRestingEntity(*other);
    const std::string saved = SavedGamePart(*still, table);
    EXPECT_NE(saved.find("{Supports 21 23}"), std::string::npos) << saved;
    static eGameEntity* s_bodies[2];
    s_bodies[0] = top.Get();
    s_bodies[1] = other.Get();
    Entity::EntityServices().findEntityById = [](uint16_t id) -> eEntity* {
        for (eGameEntity* body : s_bodies)
            if (uint16_t(body->GetSlotId()) == id)
                return body;
        return nullptr;
    };
    // The unsaved table's move wakes both.
    const auto moved = [](eGameEntity& entity) {
        entity.Placement().T.x += 5.0f;
        entity.UpdatePlacement(3, 0);
    };
    moved(*still);
    EXPECT_TRUE(top->IsSimulating());
    EXPECT_TRUE(other->IsSimulating());
    EXPECT_EQ(Joined(), "off,off");
    top->StopSimulation();
    other->StopSimulation();
    top->SetGrounded(true);
    other->SetGrounded(true);

    Ran().clear();
    eRefPtr<eGameEntity> restored = Make(*table);
    restored->SetSlotId(22);
    Put("/save/game.scn", saved);
    {
        const Scene::eSavedGameLoadScope load(true);
        eSDLReader reader(std::string("/save/game.scn"));
        restored->LoadBlocks(reader);
        restored->Spawn();
    }
    EXPECT_FALSE(top->IsSimulating()) << "placed by the load, the table has not moved";
    EXPECT_EQ(Joined(), "");
    moved(*restored);
    EXPECT_TRUE(top->IsSimulating());
    EXPECT_TRUE(other->IsSimulating());
    EXPECT_EQ(Joined(), "off,off");
    top->StopSimulation();
    other->StopSimulation();
    eGameEntity::ClearRestoredVelocities();
}

// A broken resting list is an error naming the save.
TEST_F(Handler, ABrokenRestingListIsAnErrorNamingTheSave)
{
    eGameEntity* table = Define("table", R"({game_entity {Skeleton {Bone "b"}} {Props "table"}})");
    const struct
    {
        const char* text;
        const char* message;
    } rows[] = {
        {"{Supports 21 \"x\"}", "Integer expected!"},
        {"{Supports -1}", "Bad entity id -1 in the resting list"},
        {"{Supports 65536}", "Bad entity id 65536 in the resting list"},
        {"{Supports 0x100000005}", "Bad entity id 4294967301 in the resting list"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        eRefPtr<eGameEntity> entity = Make(*table);
        Put("/save/game.scn", row.text);
        try {
            eSDLReader reader(std::string("/save/game.scn"));
            entity->LoadBlocks(reader);
            ADD_FAILURE() << "no error";
        } catch (const TestSupport::FatalError& e) {
            EXPECT_NE(std::string(e.what()).find(row.message), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("/save/game.scn"), std::string::npos) << e.what();
        }
    }
    eGameEntity::ClearRestoredVelocities();
}

// The resting list names only the bodies the save holds: the id of one it
// leaves out (not stored, dead) may be another entity's after the load, and
// the table's move would wake that one.
TEST_F(Handler, ARestingListNamesOnlyTheBodiesTheSaveHolds)
{
    eGameEntity* prototype = Define("faller", R"({game_entity {Skeleton {Bone "b"}} {Props "faller"}
        {Volume "box" {Bone "b"} {Position 0 0 7} {Box 16 16 14}} {Simulation {Able}}})");
    eGameEntity* table = Define("table", R"({game_entity {Skeleton {Bone "b"}} {Props "table"}})");
    std::vector<eRefPtr<eGameEntity>> bodies;
    for (int16_t id : {61, 62, 63}) {
        bodies.push_back(Make(*prototype));
        bodies.back()->SetSlotId(id);
        bodies.back()->Spawn();
    }
    bodies[1]->SetStoreable(false);
    bodies[2]->SendMessage(eEntity::MsgDestroyRequest);
    ASSERT_TRUE(bodies[2]->IsDead());
    eRefPtr<eGameEntity> still = Make(*table);
    still->SetSlotId(64);
    still->Spawn();
    for (const eRefPtr<eGameEntity>& body : bodies)
        still->AddRestingEntity(*body);
    const std::string saved = SavedGamePart(*still, table);
    EXPECT_NE(saved.find("{Supports 61}"), std::string::npos) << saved;
    // None of them held: no list at all.
    bodies[0]->SetStoreable(false);
    EXPECT_EQ(SavedGamePart(*still, table).find("Supports"), std::string::npos);
}

// The saved down state read as the other simulation flags are: a number
// gives it (0: in the air), a bare block is down, the last one read wins, a
// string or a second value is the reader's error naming the save, and so
// is the block out of the simulation block.
TEST_F(Handler, ASavedDownStateIsReadAsTheOtherSimulationFlags)
{
    Load(R"({"faller" {on grounded on {probe "on"}} {on grounded off {probe "off"}}})");
    eGameEntity* prototype = Define("faller", R"({game_entity {Skeleton {Bone "b"}} {Props "faller"}
        {Volume "box" {Bone "b"} {Position 0 0 7} {Box 16 16 14}} {Simulation {Able}}})");
    eRefPtr<eGameEntity> entity = Make(*prototype);
    entity->SetSlotId(14);
    entity->Spawn();
    ASSERT_TRUE(entity->StartSimulation(false, "test"));
    const std::string saved = SavedGamePart(*entity, prototype);
    entity->StopSimulation();
    const std::string state = "{Simulation {State 1}";
    const size_t at = saved.find(state);
    ASSERT_NE(at, std::string::npos) << saved;
    struct Row
    {
        const char* inside; // put after the state, in the simulation block
        const char* outside; // put before the simulation block
        bool grounded;
        const char* message; // null: loads
    };
    const Row rows[] = {
        {"", "", false, nullptr},
        {"{Grounded 1}", "", true, nullptr},
        {"{Grounded}", "", true, nullptr},
        {"{Grounded 0}", "", false, nullptr},
        {"{Grounded 1}{Grounded 0}", "", false, nullptr},
        {"{Grounded 0}{Grounded 1}", "", true, nullptr},
        {"{Grounded \"yes\"}", "", false, "Block terminator expected!"},
        {"{Grounded 1 1}", "", false, "Block terminator expected!"},
        // Out of its block: an error naming the save, as for the other
        // simulation words (those read since the body was kept as Resting).
        {"", "{State 1}", false, "unexpected token"},
        {"", "{Resting 1}", false, "Block terminator expected!"},
        {"", "{Grounded 1}", false, "Block terminator expected!"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.inside) + "|" + row.outside);
        std::string text = saved;
        text.insert(at + state.size(), row.inside);
        text.insert(at, row.outside);
        Ran().clear();
        eRefPtr<eGameEntity> restored = Make(*prototype);
        restored->SetSlotId(14);
        Put("/save/game.scn", text);
        try {
            eSDLReader reader(std::string("/save/game.scn"));
            restored->LoadBlocks(reader);
            EXPECT_EQ(row.message, nullptr) << "no error";
            restored->Spawn();
            ASSERT_TRUE(restored->IsSimulating());
            EXPECT_EQ(restored->IsGrounded(), row.grounded);
            EXPECT_EQ(Joined(), "");
            restored->StopSimulation();
        } catch (const TestSupport::FatalError& e) {
            ASSERT_NE(row.message, nullptr) << e.what();
            EXPECT_NE(std::string(e.what()).find(row.message), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("/save/game.scn"), std::string::npos) << e.what();
        }
        eGameEntity::ClearRestoredVelocities();
    }
}

// A broken overlap list is an error naming the save; a name the entity has
// no volume of is passed over.
TEST_F(Handler, ABrokenOverlapListIsAnErrorNamingTheSave)
{
    eGameEntity* prototype = Define("touchy", kTouchy);
    struct Row
    {
        const char* text;
        const char* message; // null: loads
    };
    const Row rows[] = {
        {"{Overlaps \"skin\"}", "Integer expected!"},
        {"{Overlaps \"skin\" 2}", "Bad overlap state 2 for volume \"skin\""},
        {"{Overlaps \"skin\" 5}", "Bad overlap state 5"},
        {"{Overlaps \"skin\" 3 7}", "Bad overlap list"},
        {"{Overlaps 3}", "Bad overlap list"},
        {"{Overlaps \"gone\" 3 \"skin\" 1}", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        eRefPtr<eGameEntity> entity = Make(*prototype);
        Put("/save/game.scn", row.text);
        try {
            eSDLReader reader(std::string("/save/game.scn"));
            entity->LoadBlocks(reader);
            EXPECT_EQ(row.message, nullptr) << "no error";
            EXPECT_EQ(entity->GetVolumes().FindByName(eTag("skin"))->GetState() & 3, 1);
        } catch (const TestSupport::FatalError& e) {
            ASSERT_NE(row.message, nullptr) << e.what();
            EXPECT_NE(std::string(e.what()).find(row.message), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("/save/game.scn"), std::string::npos) << e.what();
        }
    }
}
