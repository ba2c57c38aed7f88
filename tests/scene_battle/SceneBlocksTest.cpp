// The scene file's blocks: the empty ones, the small scene values, entity
// blocks and their ids by origin, renumbered ids followed by later
// references, links and tags waiting for their entities, the blocks kept
// for later owners, and the land and limits a map gets without its own.
#include "SceneFixture.h"

#include "ai/humans/eHuman.h"
#include "entity/eEntity.h"
#include "entity/environment/eEnvironmentPresets.h"
#include "entity/eEntityRaw.h"
#include "entity/eGameEntity.h"
#include "render/eCamera.h"
#include "scene/battle/eSceneRegister.h"
#include "scene/eSceneClippers.h"
#include "scene/eSceneIds.h"
#include "scene/eSceneKeywords.h"
#include "scene/eScenePlayers.h"
#include "scene/eSceneValues.h"
#include "units/actor/eActor.h"

using namespace SceneTest;

namespace {

// Returns the nth entity of that definition, counting from 0 in the scene's list order, or null
// when there are fewer. The name is tested before nth is decremented, so entities of other
// definitions between two crates don't count: nth 1 passes the first crate and returns the second.
const eEntity* ByDefinition(const std::string& name, int nth = 0)
{
    for (const eRefPtr<eEntity>& entity : Scene::GetScene()->GetEntities())
        if (entity->GetDefinitionName() == name && nth-- == 0)
            return entity.Get();
    return nullptr;
}

} // namespace

TEST_F(eSceneFixture, EmptyUserSubmissionAndToBlocksChangeNothing)
{
    // The first text goes into the map and the second into the mission. The mixed spellings also
    // show that block keywords match in either case.
    Start("{User} {Submission} {To}", "{user} {TO}");
    // The single entity is the default land, which a map without a Land block is given.
    EXPECT_EQ(Scene().GetEntities().size(), 1u);
    for (const char* block : {"{User 1}", "{Submission \"x\"}", "{To {a}}"}) {
        // A fatal load leaves its scene half made, so it is unloaded before the next text is
        // tried. The first round unloads the good load above.
        manager->Unload();
        EXPECT_FATAL(Start(block), "Block terminator expected!");
    }
}

TEST_F(eSceneFixture, TheSmallSceneValuesComeFromTheirBlocks)
{
    // A saved game's camera comes with a land: no default camera position.
    Start("{Land} {Azimuth 0.5} {MapOrientation 3}",
          "{Fog 0} {Environment \"dusk\"} {Timer 5000 \"hold\"} {GameProgress 1 7} "
          "{ObjectiveProgress 2 \"objectives/found\"} {Camera {position 100 200} {altitude 5} {distance 400}}");
    EXPECT_FLOAT_EQ(Scene::GetAzimuth(), 0.5f);
    EXPECT_EQ(Scene::GetMapOrientation(), 3);
    EXPECT_FALSE(Scene::GetFogMode());
    EXPECT_TRUE(Scene().GetEnvironment().IsEmpty()) << "no preset of that name: the defaults are in force";
    EXPECT_EQ(Scene::GetTimerEnd(), 5000);
    EXPECT_EQ(Scene::GetTimerCaption(), "hold");
    EXPECT_EQ(Scene::GameProgress().result, 1);
    EXPECT_EQ(Scene::GameProgress().status, 7);
    EXPECT_EQ(Scene::GetObjectiveCounter(), 2);
    EXPECT_EQ(Render::CurrentCamera->GetDistance(), 400.0f);
    // The second number of {position 100 200} is the target's y.
    EXPECT_EQ(Render::CurrentCamera->GetTarget().y, 200.0f);
    // Without the unload the values checked below could be the first scene's. Azimuth and timer
    // must go back to zero although the second pair of files doesn't mention them.
    manager->Unload();
    Start("", "{Fog}");
    EXPECT_TRUE(Scene::GetFogMode()) << "no number switches it on";
    EXPECT_EQ(Scene::GetAzimuth(), 0.0f) << "a new scene starts afresh";
    EXPECT_EQ(Scene::GetTimerEnd(), 0);
}

// The scene answers the preset in force, the one its writer keeps: the name
// a file gives only when the list has it, and whatever a later apply chose.
TEST_F(eSceneFixture, TheScenesEnvironmentIsThePresetInForce)
{
    namespace E = Scene::Environment;
    // The preset list outlives the scenes, so one entry serves all the starts below, across the
    // unloads between them.
    E::Presets().Append(E::Presets().CreateItem("dusk"));
    struct Case
    {
        const char* block;
        const char* expected;
    };
    // The three cases are a name on the list, a name not on it, and no block at all. The last two
    // must give the same answer, so a wrong name in a file is not kept.
    for (const Case& c : {Case{"{Environment \"dusk\"}", "dusk"}, Case{"{Environment \"nowhere\"}", ""},
                          Case{"", ""}}) {
        Start("{Land}", c.block);
        EXPECT_EQ(Scene().GetEnvironment(), eTag(c.expected)) << c.block;
        EXPECT_EQ(Scene().GetEnvironment(), E::Presets().current) << c.block;
        manager->Unload();
    }
    Start("{Land}", "{Environment \"dusk\"}");
    // The preset is changed behind the scene's back, with no block read. The scene passes only if
    // it asks the list for the preset in force instead of remembering the name from its file.
    E::Presets().ApplyPreset(eTag("nowhere"));
    EXPECT_TRUE(Scene().GetEnvironment().IsEmpty()) << "a later apply replaced the file's preset";
    E::Presets().ApplyPreset(eTag("dusk"));
    EXPECT_EQ(Scene().GetEnvironment(), eTag("dusk"));
    manager->Unload();
    // Neither the list nor its current tag goes with the scene, so both are emptied by hand.
    // Otherwise "dusk" would be a known preset in later tests, including the one that expects it
    // to be missing.
    E::Presets().Clear();
    E::Presets().current = eTag();
}

TEST_F(eSceneFixture, EntitiesTakeTheIdsOfTheirFileAndOrigin)
{
    Start("{Land} {Entity \"crate\"} {Entity \"crate\" 0x10} {Human \"rifleman\" {Player 1}} {Entity \"stone\"}",
          "{Entity \"crate\"} {Human \"sniper\"} {Entity \"truck\"} {Human \"rifleman\" {MID 10500}}");
    // The list keeps loading order, map before mission. Crates 0 and 1 are therefore the map's
    // two, and crate 2 is the mission's.
    const eEntity* mapCrate = ByDefinition("crate", 0);
    ASSERT_NE(mapCrate, nullptr);
    EXPECT_EQ(Scene::GetLandEntity()->GetSlotId(), 0) << "the land comes first";
    EXPECT_EQ(mapCrate->GetSlotId(), 1);
    // The manager number tells the origin: 1 for what the map file made, 2 for what the mission
    // file made.
    EXPECT_EQ(mapCrate->GetManager(), 1);
    // Slot ids are held as signed 16-bit numbers. Without the cast, 0x8000 would read as -32768
    // and never equal the literal, so ids are compared as uint16_t throughout.
    EXPECT_EQ(uint16_t(ByDefinition("crate", 1)->GetSlotId()), 0x10);
    EXPECT_EQ(uint16_t(ByDefinition("crate", 2)->GetSlotId()), 0x8000) << "the mission's range";
    EXPECT_EQ(ByDefinition("crate", 2)->GetManager(), 2);
    EXPECT_EQ(ByDefinition("stone")->GetKind(), 0) << "a plain entity gets an id but no map entry";
    EXPECT_EQ(Scene::FindEntityById(uint16_t(ByDefinition("stone")->GetSlotId())), nullptr);

    // A Human block names a breed, but the entity made from it has the definition "soldier". The
    // index counts soldiers of both files: 0 is the map's rifleman, 1 the sniper and 2 the
    // rifleman with the stored id.
    const eHuman* mapSoldier = dynamic_cast<const eHuman*>(ByDefinition("soldier", 0));
    const eHuman* sniper = dynamic_cast<const eHuman*>(ByDefinition("soldier", 1));
    const eActor* truck = dynamic_cast<const eActor*>(ByDefinition("truck"));
    ASSERT_TRUE(mapSoldier && sniper && truck);
    // Actor ids run in two series by origin, from 10001 for the map and from 1 for the mission.
    // Humans and other actors share a series, so the sniper takes 1 and the truck after it takes
    // 2.
    EXPECT_EQ(mapSoldier->GetActorId(), 10001) << "the first map actor";
    EXPECT_EQ(mapSoldier->GetPlayer(), 1);
    EXPECT_EQ(mapSoldier->GetBreedName(), eTag("rifleman"));
    EXPECT_EQ(sniper->GetActorId(), 1) << "the first mission actor";
    EXPECT_EQ(truck->GetActorId(), 2);
    // A stored id is kept as it is, even one from beyond the mission's own series.
    EXPECT_EQ(dynamic_cast<const eActor*>(ByDefinition("soldier", 2))->GetActorId(), 10500);
    EXPECT_EQ(Scene::FindActorById(2), truck);
    EXPECT_EQ(Scene::GetPlayerEntityRelation(1, mapSoldier, true), 0) << "not operatable";
}

TEST_F(eSceneFixture, AClashingStoredIdIsRenumberedAndLaterReferencesReachTheSecondEntity)
{
    TestSupport::LogCapture log;
    // Both crates are stored as 0x8000, and the Tags block comes after both. From the second crate
    // on, a reference to 0x8000 in this file must mean that crate under its new id.
    Start("", "{Entity \"crate\" 0x8000} {Entity \"crate\" 0x8000 {Position 9 9}} {Tags \"marked\" 0x8000}");
    const eGameEntity* first = static_cast<const eGameEntity*>(ByDefinition("crate", 0));
    const eGameEntity* second = static_cast<const eGameEntity*>(ByDefinition("crate", 1));
    // The casts above leave a null pointer null, so a crate that failed to load is caught here,
    // before it is used.
    ASSERT_TRUE(first && second);
    EXPECT_EQ(uint16_t(first->GetSlotId()), 0x8000);
    EXPECT_NE(uint16_t(second->GetSlotId()), 0x8000);
    EXPECT_TRUE(log.Contains("Remap entity_id crate{0x8000}to 0x", 4));
    // The pair of checks matters: a plain lookup of 0x8000 would have tagged the first crate,
    // which still holds that id.
    EXPECT_TRUE(second->GetTags().Contains(eTag("marked")));
    EXPECT_FALSE(first->GetTags().Contains(eTag("marked")));
}

TEST_F(eSceneFixture, AnActorIdOutsideEveryRangeIsAWarningNamingTheFileAndAFreshId)
{
    TestSupport::LogCapture log;
    Start("", "{Entity \"truck\"}\n{Entity \"truck\" {MID 25000}}\n{Human \"x\" {MID 9999}}");
    EXPECT_TRUE(log.Contains("Actor id 25000 of truck", 2));
    // The first truck already has mission id 1, so the refused 25000 is replaced by 2.
    EXPECT_TRUE(log.Contains("lies outside every range, given 2 (file \"/map/t/m.mi\", line 3)", 2));
    // 9999 falls in the gap just below the map's first id, 10001. It is refused like a number that
    // is far too large.
    EXPECT_TRUE(log.Contains("Actor id 9999", 2));
    EXPECT_EQ(dynamic_cast<const eActor*>(ByDefinition("truck", 1))->GetActorId(), 2);
}

TEST_F(eSceneFixture, NumbersNoIdOrPlayerByteHoldsAreWarningsNamingTheLineNotAliases)
{
    // Each of these once kept its low bits: 0x18000 was entity 0x8000,
    // MID 75000 actor 9464, Player 256 player 0.
    TestSupport::LogCapture log;
    // The mission's first line is its signature.
    Start("", "{Entity \"crate\" 0x8000}\n"
              "{Entity \"crate\" 0x18000}\n"
              "{Entity \"truck\" {MID 75000} {Player 256}}\n"
              "{Entity \"truck\" {MID -5} {MaskPlayer -1}}\n"
              "{Link 0x18000 {0x1 \"seat\"}}\n"
              "{Entity \"crate\" 0x100008000}");
    // 98304 is 0x18000. Cut to 16 bits it would be 0x8000, the first crate's id.
    EXPECT_TRUE(log.Contains("Entity id 98304 lies outside every range, taken as none (file \"/map/t/m.mi\", line 3)", 2));
    EXPECT_TRUE(log.Contains("Actor id 75000 lies outside every range, taken as none (file \"/map/t/m.mi\", line 4)", 2));
    EXPECT_TRUE(log.Contains("Player 256 is no player, taken as none (file \"/map/t/m.mi\", line 4)", 2));
    EXPECT_TRUE(log.Contains("Actor id -5 lies outside every range", 2));
    EXPECT_TRUE(log.Contains("Player -1 is no player", 2));
    EXPECT_TRUE(log.Contains("Entity id 98304 lies outside every range, taken as none (file \"/map/t/m.mi\", line 6)", 2));
    // The refused id in the Link block becomes the "none" value, which the message prints as ffff.
    // The crate at 0x8000 must not receive a link meant for another number.
    EXPECT_TRUE(log.Contains("Link failed: no entity to link ffff", 2)) << "not the crate at 0x8000";
    // Past 32 bits a hexadecimal number is not its low bits either.
    EXPECT_TRUE(log.Contains("Entity id 4295000064 lies outside every range, taken as none (file \"/map/t/m.mi\", line 7)", 2));
    // Had the number been cut to 0x8000, the second crate would have clashed with the first and
    // been renumbered. With the number taken as none there is nothing to remap.
    EXPECT_FALSE(log.Contains("Remap entity_id")) << "no clash with the first crate";
    const eEntity* second = ByDefinition("crate", 1);
    ASSERT_NE(second, nullptr);
    // The first crate holds 0x8000, so the next free id of the mission's range is 0x8001.
    EXPECT_EQ(uint16_t(second->GetSlotId()), 0x8001) << "a fresh id";
    const eActor* first = dynamic_cast<const eActor*>(ByDefinition("truck", 0));
    const eActor* other = dynamic_cast<const eActor*>(ByDefinition("truck", 1));
    ASSERT_TRUE(first && other);
    EXPECT_EQ(first->GetActorId(), 1) << "a fresh id, not 9464";
    // Read as none, not as player 0 or 255's alias; an actor with no player
    // takes player 0 (and shows it) at its first refresh.
    EXPECT_EQ(first->GetPlayer(), 0);
    EXPECT_EQ(other->GetActorId(), 2);
    EXPECT_EQ(other->GetMaskPlayer(), 0);
}

TEST_F(eSceneFixture, UnregisteringAnObjectThatDoesNotHoldItsIdsLeavesTheirHolderAlone)
{
    // The loaded truck is the rightful holder of entity id 0x8000 and actor id 5. The copy made
    // below gets the same two numbers by hand.
    Start("", "{Entity \"truck\" 0x8000 {MID 5}}");
    eGameEntity* holder = Scene::FindEntityById(0x8000);
    ASSERT_NE(holder, nullptr);
    // A copy never registered, carrying the same ids (as a refused one does).
    eRefPtr<eEntity> stray = eRefPtr<eEntity>::Adopt(
        static_cast<eEntity*>(Entity::FindRawEntity("truck")->Acquire(eResource::AcquireCopy)));
    eActor* actor = dynamic_cast<eActor*>(stray.Get());
    ASSERT_NE(actor, nullptr);
    stray->SetSlotId(int16_t(0x8000));
    actor->SetActorId(5);
    // The mark is set by hand as well, so the removal below meets an object that looks registered
    // in its ids and its flag but never was.
    actor->SetActorFlag(eActor::FlagReleaseMark, true);
    // False takes an entity out of the registers. It has to compare the registered object with the
    // one passed in: clearing by number alone would remove the truck that really holds these ids.
    Scene::RegisterEntity(*stray, false);
    EXPECT_EQ(Scene::FindEntityById(0x8000), holder);
    EXPECT_EQ(Scene::FindActorById(5), holder);
    // Both ids are still in use: a newcomer with them is renumbered.
    TestSupport::LogCapture log;
    eRefPtr<eEntity> newcomer = eRefPtr<eEntity>::Adopt(
        static_cast<eEntity*>(Entity::FindRawEntity("truck")->Acquire(eResource::AcquireCopy)));
    newcomer->SetSlotId(int16_t(0x8000));
    static_cast<eActor*>(newcomer.Get())->SetActorId(5);
    ASSERT_TRUE(Scene::RegisterEntity(*newcomer, true));
    // This is the stronger proof. Had the stray's removal freed either number, the newcomer would
    // have kept it and no Remap line would have been logged.
    EXPECT_NE(uint16_t(newcomer->GetSlotId()), 0x8000);
    EXPECT_NE(static_cast<eActor*>(newcomer.Get())->GetActorId(), 5);
    EXPECT_TRUE(log.Contains("Remap entity_id", 4));
    EXPECT_TRUE(log.Contains("Remap actor_id", 4));
}

// An actor that took its id before the scene registered it (as one whose
// component block is read with it does) keeps that id: taken again it was
// renumbered, and the first id stayed in the map, naming it after it went.
TEST_F(eSceneFixture, AnActorThatTookItsIdEarlyIsRegisteredUnderItOnce)
{
    TestSupport::LogCapture log;
    Start("", "{Entity \"truck\" 0x8000}");
    eRefPtr<eEntity> early = eRefPtr<eEntity>::Adopt(
        static_cast<eEntity*>(Entity::FindRawEntity("truck")->Acquire(eResource::AcquireCopy)));
    eActor* actor = dynamic_cast<eActor*>(early.Get());
    ASSERT_NE(actor, nullptr);
    // This takes only the actor id. The entity id follows with RegisterEntity below, which must
    // notice that the actor is already in the map under its own id.
    ASSERT_TRUE(Scene::RegisterActor(*actor, true));
    const uint16_t id = actor->GetActorId();
    ASSERT_NE(id, Scene::kNoActorId);
    ASSERT_TRUE(Scene::RegisterEntity(*early, true));
    EXPECT_EQ(actor->GetActorId(), id);
    EXPECT_FALSE(log.Contains("Remap actor_id"));
    // Counts the map entries that point at the actor. A lookup by its current id would miss a
    // second entry left under an older number.
    const auto holding = [&] {
        int count = 0;
        for (const auto& [key, held] : Scene::ActorsById())
            count += held == actor;
        return count;
    };
    EXPECT_EQ(holding(), 1);
    // The entity is still referenced here, so the pointer that holding() compares with stays valid
    // after the removal.
    Scene::RegisterEntity(*early, false);
    EXPECT_EQ(holding(), 0) << "no id left naming it";
    EXPECT_EQ(Scene::FindActorById(id), nullptr);
}

// An actor that took its id early and is dropped before the scene registered
// it (its entity refused) leaves no id naming it: the map held freed memory.
TEST_F(eSceneFixture, AnActorThatTookItsIdEarlyAndIsDroppedLeavesNoIdNamingIt)
{
    Start("", "{Entity \"truck\" 0x8000}");
    eRefPtr<eEntity> early = eRefPtr<eEntity>::Adopt(
        static_cast<eEntity*>(Entity::FindRawEntity("truck")->Acquire(eResource::AcquireCopy)));
    eActor* actor = dynamic_cast<eActor*>(early.Get());
    ASSERT_NE(actor, nullptr);
    ASSERT_TRUE(Scene::RegisterActor(*actor, true));
    // The id is copied out because the actor is gone once its last reference is dropped below.
    const uint16_t id = actor->GetActorId();
    ASSERT_EQ(Scene::FindActorById(id), actor);
    // This drops the only reference, as the scene never took the entity in, so the actor is
    // destroyed here. Its pointer must not be used after this line, and giving the id back is left
    // to the actor's own end.
    early = nullptr;
    EXPECT_EQ(Scene::FindActorById(id), nullptr);
    // The id is free again: the next actor may take it.
    eRefPtr<eEntity> next = eRefPtr<eEntity>::Adopt(
        static_cast<eEntity*>(Entity::FindRawEntity("truck")->Acquire(eResource::AcquireCopy)));
    eActor* other = dynamic_cast<eActor*>(next.Get());
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(Scene::RegisterActor(*other, true));
    EXPECT_EQ(Scene::FindActorById(other->GetActorId()), other);
    // Only the actor id was taken, so only that is given back. RegisterEntity was never called for
    // this one.
    Scene::RegisterActor(*other, false);
}

TEST_F(eSceneFixture, MissingDefinitionsAndHumanModelsAreReported)
{
    TestSupport::LogCapture log;
    // The good crate stands after the bad name, to show that the reader goes on to the next block.
    Start("{Entity \"nothing\" 0x5 {Position 1 2}} {Entity \"crate\"}");
    EXPECT_TRUE(log.Contains("can't spawn entity nothing", 2));
    // The two are the default land and the crate.
    EXPECT_EQ(Scene().GetEntities().size(), 2u) << "loading goes on";
    manager->Unload();
    // This tree has no breed list: no breed name is found in it.
    Start("{Human \"rifelman\"}");
    EXPECT_TRUE(log.Contains("Human breed rifelman not found (/map/t/map, 2)", 2));
    ASSERT_NE(ByDefinition("soldier"), nullptr) << "the soldier is made all the same";
    manager->Unload();
    // This registry value names the definition that Human blocks are built from. One that doesn't
    // exist is fatal, while a missing Entity definition is only logged.
    eRegistryKey("editor/human_model").SetValue("phantom");
    EXPECT_FATAL(Start("{Human \"rifleman\"}"), "Can't spawn human model - phantom");
    manager->Unload();
    // The definition exists this time but doesn't make a human, which is caught by a separate
    // check with its own message.
    eRegistryKey("editor/human_model").SetValue("crate");
    EXPECT_FATAL(Start("{Human \"rifleman\"}"), "Human model crate is not a human class");
}

TEST_F(eSceneFixture, ALinkWithOnePlaceIsAppliedAsReadAndOneWithTwoWaitsForTheSpawning)
{
    // Both links fail in the end, so the final log can't tell them apart. This listener looks at
    // the log in the middle of loading and notes which failure is there already.
    struct eAtMissionEnd : eEventable
    {
        TestSupport::LogCapture* log;
        bool seenOne = false, seenTwo = false;
        explicit eAtMissionEnd(TestSupport::LogCapture* l) : log(l) { Subscribe(Scene::kEventMissionFile); }
        void OnEvent(eEventMessage& message) override
        {
            // The event is also sent with other values of b. Only the one with 1 is the moment to
            // look, and a later look would find both messages.
            if (message.b == 1) {
                seenOne = log->Contains("no entity to link 0123");
                seenTwo = log->Contains("no entity to link 0456");
            }
        }
    };
    TestSupport::LogCapture log;
    // The listener has to exist before Start, or it would miss the event. It keeps a pointer to
    // the log, so the log is declared first and outlives it.
    eAtMissionEnd check(&log);
    // Nothing has the id 0x123 or 0x456, so both links must fail. They differ only in the number
    // of places after the target's id: one for the first, two for the second.
    Start("", "{Link 0x123 {0x1 \"seat\"}} {Link 0x456 {0x1 \"deck\" \"gun\"}}");
    EXPECT_TRUE(check.seenOne);
    EXPECT_FALSE(check.seenTwo) << "two places wait for the spawning";
    EXPECT_TRUE(log.Contains("Link failed: no entity to link 0456", 2));
}

TEST_F(eSceneFixture, LinkedBlocksCheckTheirEntityAndAreKeptForTheirOwners)
{
    TestSupport::LogCapture log;
    Start("{Helpers {Triggers {\"t1\" 3}}}",
          "{Entity \"crate\" 0x8000} {Entity \"truck\" 0x8001}\n"
          "{Brain 0x8000 {Mode 2}} {Inventory 0x7777 {Box 1}} {Sensor 0x8001 {Seen 0x8000}}\n"
          "{LinkTrailer 0x8000 0x9999}");
    // The crate exists but can't take a Brain block, so the message names the entity itself and
    // not just a number.
    EXPECT_TRUE(log.Contains("Unsupported entity type for link crate{0x8000}", 2));
    EXPECT_TRUE(log.Contains("LinkTrailer failed - 8000 to 9999", 2));
    // The Helpers block goes to the mission scripts' reader, not the kept blocks.
    const std::vector<Scene::eKeptBlock>& kept = Scene().GetKeptBlocks();
    // Of the three linked blocks only Sensor is kept. Brain was refused by the crate, and no
    // entity has the id 0x7777 that Inventory names.
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].keyword, Scene::BlockSensor);
    EXPECT_EQ(kept[0].file, Scene::LoadMissionFile);
    EXPECT_EQ(kept[0].entity.Get(), ByDefinition("truck"));
    // The kept text is only the block's inside. The keyword and the entity id are held in fields
    // of their own, with the id already resolved to the truck.
    EXPECT_EQ(kept[0].text, "{Seen 0x8000}");
}

TEST_F(eSceneFixture, TagsThatNeverFindTheirEntityAreReportedOnce)
{
    TestSupport::LogCapture log;
    // The first Tags block finds its crate. The second names 0x8123, which no entity takes, so its
    // tags are still waiting when loading ends.
    Start("", "{Entity \"crate\" 0x8000} {Tags \"a\" 0x8000} {Tags \"b\" \"c\" 0x8123}");
    EXPECT_TRUE(static_cast<const eGameEntity*>(ByDefinition("crate"))->GetTags().Contains(eTag("a")));
    EXPECT_TRUE(log.Contains("Not all entities will get their tags", 2));
}

TEST_F(eSceneFixture, AMapWithoutALandGetsTheDefaultLandAndLimits)
{
    Start("");
    ASSERT_NE(Scene::GetLandEntity(), nullptr);
    // The default land is marked as not to be stored, though it counts as the map's entity like
    // one read from a file.
    EXPECT_FALSE(Scene::GetLandEntity()->IsStoreable());
    EXPECT_EQ(Scene::GetLandEntity()->GetManager(), 1);
    const Scene::eClipper& first = *Scene::Clippers().First();
    EXPECT_EQ(first.viewAngle.min, 20.0f);
    EXPECT_EQ(first.viewAngle.max, 50.0f);
    EXPECT_EQ(first.distance.min, 200.0f);
    EXPECT_EQ(first.distance.max, 850.0f);
    // The default limits run from -128 to 128, and the camera starts at the middle of them.
    EXPECT_EQ(first.world.min.x, -128.0f);
    EXPECT_EQ(Scene::Clippers().Common().camera.max.y, 128.0f);
    EXPECT_EQ(Render::CurrentCamera->GetTarget().x, 0.0f);
}

TEST_F(eSceneFixture, ClipsReplaceTheAutoClipperAndClipForAllChoosesForEveryPlayer)
{
    TestSupport::LogCapture log;
    // The old Clip block comes after Clips on purpose. It must change the first clipper, "south",
    // and not add a third.
    Start("{Clips {\"south\" {world 0 0 100 100}} {\"north\" {world 0 50 100 300}}} {Clip {world -5 0 100 100}}",
          "{ClipForAll \"north\"}");
    // Two means that the automatic clipper is gone and that the Clip block added none.
    EXPECT_EQ(Scene::Clippers().Size(), 2u);
    EXPECT_EQ(Scene::Clippers().Common().world.min.x, -5.0f) << "the obsolete block loads into the first";
    // The common limits enclose both clippers: the lowest x is the smaller of -5 and 0, and the
    // highest y is the larger of 100 and 300.
    EXPECT_EQ(Scene::Clippers().Common().world.max.y, 300.0f);
    // Player 3 has no choice of his own here, so he gets "north", whose y begins at 50.
    EXPECT_EQ(Scene::Clippers().ForPlayer(3).world.min.y, 50.0f);
    EXPECT_EQ(Scene::Clippers().ForAllName(), eTag("north"));
    EXPECT_TRUE(log.Contains("Obsolete block clip. Resave map", 2));
}
