// Object ids: the ranges by origin, stored ids kept or renumbered with their
// remap records, the hold of released entity ids and the records' lifetimes.
#include "core/eEventDispatcher.h"
#include "core/eEventMessage.h"
#include "core/eQuantControl.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "io/eIOStreamMemory.h"
#include "scene/eSceneIds.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

namespace {

class eIdsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Scene::RegisterSceneIds();
        eEventMessage(1008).Send();
    }
    void TearDown() override
    {
        eEventMessage(1010).Send();
        Scene::ReleaseSceneIds();
    }
    static Scene::eRegistrator& Actors() { return *Scene::ActorRegistrator(); }
    static Scene::eRegistrator& Entities() { return *Scene::EntityRegistrator(); }
    static uint16_t Take(Scene::eRegistrator& registrator, uint16_t stored, bool map,
                         Scene::eIdResult expected)
    {
        uint16_t id = 0;
        EXPECT_EQ(registrator.Take(stored, map, id), expected) << stored;
        return id;
    }
    static void Quants(int count)
    {
        for (int i = 0; i < count; ++i)
            eEventMessage(1023).Send();
    }
};

std::string WrittenIdState(const Scene::eUnsavedIds& unsaved = Scene::eUnsavedIds())
{
    IO::eMemoryStream out;
    {
        eSDLWriter writer(out);
        Scene::WriteIdState(writer, unsaved);
        EXPECT_TRUE(writer.Close());
    }
    return std::string(reinterpret_cast<const char*>(out.GetData()), size_t(out.GetLength()));
}

// The blocks as the quant block's reader hands them over.
void ReadIdState(const std::string& text)
{
    eSDLReader reader{eSDLSource{text}};
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        EXPECT_TRUE(Scene::ReadIdStateBlock(reader.ReadIdentifier(true), reader));
        reader.ReadBlockEnd();
    }
}

} // namespace

TEST_F(eIdsTest, NewIdsComeFromTheRangeOfTheirOrigin)
{
    EXPECT_EQ(Take(Actors(), 0, false, Scene::IdAllocated), 1) << "0 is no actor";
    EXPECT_EQ(Take(Actors(), 0, true, Scene::IdAllocated), 10001) << "10000 is never handed out";
    EXPECT_EQ(Take(Entities(), 65535, true, Scene::IdAllocated), 0);
    EXPECT_EQ(Take(Entities(), 65535, false, Scene::IdAllocated), 32768);
    // A stored id chooses its pool by its value, whatever the origin.
    EXPECT_EQ(Take(Entities(), 40000, true, Scene::IdKept), 40000);
    EXPECT_EQ(Take(Actors(), 12000, false, Scene::IdKept), 12000);
}

TEST_F(eIdsTest, AClashIsRenumberedAndLaterReferencesFollowIt)
{
    EXPECT_EQ(Take(Entities(), 0x8000, false, Scene::IdKept), 0x8000);
    const uint16_t renumbered = Take(Entities(), 0x8000, false, Scene::IdRenumbered);
    EXPECT_NE(renumbered, 0x8000);
    EXPECT_GE(renumbered, 0x8000);
    uint16_t reference = 0x8000;
    Scene::RemapEntityId(reference);
    EXPECT_EQ(reference, renumbered);
    // The value it was renumbered onto names an object the file does not
    // hold, not the renumbered one; once that value is renumbered in turn,
    // it follows.
    reference = renumbered;
    Scene::RemapEntityId(reference);
    EXPECT_EQ(reference, Scene::kNoEntityId);
    const uint16_t again = Take(Entities(), renumbered, false, Scene::IdRenumbered);
    reference = renumbered;
    Scene::RemapEntityId(reference);
    EXPECT_EQ(reference, again);
    // The mission file has been read: its records go; the map pool's stay.
    EXPECT_EQ(Take(Entities(), 5, true, Scene::IdKept), 5);
    EXPECT_NE(Take(Entities(), 5, true, Scene::IdRenumbered), 5);
    eEventMessage(1041, 0, 1).Send();
    reference = 0x8000;
    Scene::RemapEntityId(reference);
    EXPECT_EQ(reference, 0x8000) << "a game file read afterwards no longer remaps";
    uint16_t mapReference = 5;
    Scene::RemapEntityId(mapReference);
    EXPECT_NE(mapReference, 5);
    eEventMessage(1040, 0, 0).Send();
    EXPECT_EQ(Entities().First().RemapCount(), 1u) << "only the end of the map file empties them";
    eEventMessage(1040, 0, 1).Send();
    EXPECT_EQ(Entities().First().RemapCount(), 0u);
}

TEST_F(eIdsTest, ActorIdsAreReusedLowestFirstAtOnce)
{
    EXPECT_EQ(Take(Actors(), 0, false, Scene::IdAllocated), 1);
    EXPECT_EQ(Take(Actors(), 0, false, Scene::IdAllocated), 2);
    Actors().Release(1);
    EXPECT_EQ(Take(Actors(), 0, false, Scene::IdAllocated), 1);
}

TEST_F(eIdsTest, RecentlyReleasedEntityIdsArePassedOverWhileTheHoldLasts)
{
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(Take(Entities(), 65535, false, Scene::IdAllocated), 32768 + i);
    for (int i = 0; i < 64; ++i)
        Entities().Release(uint16_t(32768 + i));
    EXPECT_EQ(Take(Entities(), 65535, false, Scene::IdAllocated), 49152)
        << "the upper half of the range, where nothing was released recently";
    Entities().Release(49152, 0);
    Quants(60000);
    EXPECT_EQ(Take(Entities(), 65535, false, Scene::IdAllocated), 32768);
}

TEST_F(eIdsTest, IdsOutsideEveryPoolAndFullRangesAreReportedNotTaken)
{
    EXPECT_EQ(Take(Actors(), 19999, false, Scene::IdOutside), 1) << "a fresh id of the object's origin";
    EXPECT_EQ(Take(Actors(), 9999, true, Scene::IdOutside), 10001);
    for (int i = 0; i < 9998 - 1; ++i)
        Take(Actors(), 0, false, Scene::IdAllocated);
    EXPECT_EQ(Take(Actors(), 0, false, Scene::IdRangeFull), 0);
    uint16_t reference = 19999;
    Scene::RemapActorId(reference);
    EXPECT_EQ(reference, 19999);
}

TEST_F(eIdsTest, TheTreesLiveFromSceneCreationToItsEnd)
{
    eEventMessage(1010).Send();
    EXPECT_EQ(Take(Entities(), 65535, false, Scene::IdRangeFull), 65535);
    eEventMessage(1008).Send();
    EXPECT_EQ(Take(Entities(), 65535, false, Scene::IdAllocated), 32768);
}

// Nothing a scene's pools hold outlives it: a value renumbered onto in one
// mission names its own object in the next, as any other stored id does.
TEST_F(eIdsTest, RenumberingsEndWithTheirScene)
{
    struct eCase
    {
        Scene::eRegistrator& registrator;
        uint16_t stored;
        bool map;
    };
    const eCase cases[] = {{Entities(), 0x8000, false}, {Entities(), 7, true}, {Actors(), 5, false},
                           {Actors(), 10005, true}};
    std::vector<uint16_t> renumbered;
    for (const eCase& each : cases) {
        Take(each.registrator, each.stored, each.map, Scene::IdKept);
        renumbered.push_back(Take(each.registrator, each.stored, each.map, Scene::IdRenumbered));
    }
    eEventMessage(1010).Send();
    eEventMessage(1008).Send();
    for (size_t i = 0; i < std::size(cases); ++i)
        for (const uint16_t value : {cases[i].stored, renumbered[i]}) {
            SCOPED_TRACE(value);
            EXPECT_EQ(cases[i].registrator.Remap(value), value);
            EXPECT_EQ(Take(cases[i].registrator, value, cases[i].map, Scene::IdKept), value);
            EXPECT_EQ(cases[i].registrator.Remap(value), value);
        }
}

// A saved game carries what decides the next ids beyond the live objects'
// own: the entity ids' holds and the actor ids kept without their actor. A
// load that takes the live ids back, and releases some of its own, then
// hands out the ids the unsaved game would.
TEST_F(eIdsTest, TheNextIdsAfterALoadAreTheUnsavedGames)
{
    for (int i = 0; i < 64; ++i)
        Take(Entities(), 65535, false, Scene::IdAllocated);
    for (int i = 0; i < 64; ++i)
        Entities().Release(uint16_t(32768 + i));
    Quants(100);
    const uint16_t live = Take(Entities(), 65535, false, Scene::IdAllocated);
    // Gone without its release mark: its id stays taken.
    EXPECT_EQ(Take(Actors(), 0, false, Scene::IdAllocated), 1);
    const uint16_t liveActor = Take(Actors(), 0, false, Scene::IdAllocated);
    const std::string saved = WrittenIdState();
    EXPECT_NE(saved.find("idholds 32768"), std::string::npos) << saved;
    EXPECT_NE(saved.find("heldids 1 2"), std::string::npos) << saved;

    // What the unsaved game hands out next (the actor 2 is live, yet not
    // in the map here: only the held 1 matters below).
    std::vector<uint16_t> unsaved;
    for (int i = 0; i < 3; ++i)
        unsaved.push_back(Take(Entities(), 65535, false, Scene::IdAllocated));
    const uint16_t unsavedActor = Take(Actors(), 0, false, Scene::IdAllocated);

    eEventMessage(1010).Send();
    eEventMessage(1008).Send();
    Scene::ForgetLoadedIds();
    EXPECT_EQ(Take(Entities(), live, false, Scene::IdKept), live);
    EXPECT_EQ(Take(Actors(), liveActor, false, Scene::IdKept), liveActor);
    ReadIdState(saved);
    // The load spawns and frees one of its own before it ends.
    Entities().Release(Take(Entities(), 65535, false, Scene::IdAllocated));
    Scene::RestoreLoadedIds();
    std::vector<uint16_t> loaded;
    for (int i = 0; i < 3; ++i)
        loaded.push_back(Take(Entities(), 65535, false, Scene::IdAllocated));
    EXPECT_EQ(loaded, unsaved);
    EXPECT_EQ(Take(Actors(), 0, false, Scene::IdAllocated), unsavedActor);
}

// A save without the blocks leaves the pools as the load left them; holds
// of no pool or node are warned about and skipped, ticks beyond a fresh
// release's hold or in the past are clamped.
TEST_F(eIdsTest, IdStateFromAnOlderOrBrokenSave)
{
    Scene::ForgetLoadedIds();
    Scene::RestoreLoadedIds();
    EXPECT_EQ(Take(Entities(), 65535, false, Scene::IdAllocated), 32768);
    TestSupport::LogCapture log;
    ReadIdState("{idholds 1234 0 10}{idholds 32768 -1 10 99999 10 1 2000000000 2 -50}{heldids 70000}");
    EXPECT_TRUE(log.Contains("fits no pool"));
    Scene::RestoreLoadedIds();
    // The lower half is held back as a fresh release would be, the upper not at all.
    EXPECT_EQ(Entities().Second().NodeHold(1), 60000);
    EXPECT_EQ(Entities().Second().NodeHold(2), 0);
    EXPECT_EQ(Take(Entities(), 65535, false, Scene::IdAllocated), 49152);
    Quants(60000);
    EXPECT_EQ(Entities().Second().NodeHold(1), 0);
    EXPECT_EQ(Take(Entities(), 65535, false, Scene::IdAllocated), 32769);
}

// Ids of objects a save left out: taken back after the load unless the load
// gave them to its own objects, freed with the full hold in the quant their
// objects would have ended in (never for -1), and written again by a later
// save while they wait.
TEST_F(eIdsTest, KeptIdsWaitForTheirObjectsEnd)
{
    eQuantControl::Instance().SetGameTime(1000);
    Scene::ForgetLoadedIds();
    EXPECT_EQ(Take(Entities(), 32770, false, Scene::IdKept), 32770);
    ReadIdState("{keptids 32768 1100 32769 -1 32770 1100 65535 5 70000 9}");
    Scene::RestoreLoadedIds();
    ASSERT_EQ(Entities().KeptIds().size(), 2u) << "the load's own 32770 and the no-id values are not kept";
    EXPECT_TRUE(Entities().Second().IsUsed(0));
    EXPECT_TRUE(Entities().Second().IsUsed(1));
    EXPECT_NE(WrittenIdState().find("{keptids 32768 1100 32769 -1}"), std::string::npos) << WrittenIdState();
    eQuantControl::Instance().SetGameTime(1080);
    Quants(1);
    Scene::ReleaseDueKeptIds();
    EXPECT_TRUE(Entities().Second().IsUsed(0));
    eQuantControl::Instance().SetGameTime(1100);
    Quants(1);
    Scene::ReleaseDueKeptIds();
    EXPECT_FALSE(Entities().Second().IsUsed(0));
    EXPECT_TRUE(Entities().Second().IsUsed(1));
    EXPECT_EQ(Entities().Second().NodeHold(0), 60000) << "held as a fresh release";
    ASSERT_EQ(Entities().KeptIds().size(), 1u);
    eQuantControl::Instance().SetGameTime(0);
}

// A live actor the save leaves out keeps its actor id from the newcomers of the loaded game.
TEST_F(eIdsTest, TheActorIdOfAnActorTheSaveLeavesOutIsHeld)
{
    const uint16_t id = Take(Actors(), 0, false, Scene::IdAllocated);
    int stand = 0;
    Scene::SetActorById(id, reinterpret_cast<eActor*>(&stand));
    EXPECT_EQ(WrittenIdState().find("heldids"), std::string::npos) << "a saved actor takes its id back itself";
    Scene::eUnsavedIds unsaved;
    unsaved.actors.push_back(id);
    unsaved.entities.push_back({32800, 4000});
    const std::string saved = WrittenIdState(unsaved);
    EXPECT_NE(saved.find("{heldids 1}"), std::string::npos) << saved;
    EXPECT_NE(saved.find("{keptids 32800 4000}"), std::string::npos) << saved;
    Scene::ClearIdMaps();
    eEventMessage(1010).Send();
    eEventMessage(1008).Send();
    Scene::ForgetLoadedIds();
    ReadIdState(saved);
    Scene::RestoreLoadedIds();
    EXPECT_EQ(Take(Actors(), 0, false, Scene::IdAllocated), 2);
}

// A broken or hostile kept-ids block: ids outside every range are warned of
// and skipped with their times, a time before -1 is none known, a huge one
// never comes, a repeated id is kept once; an id with no time is a read error.
TEST_F(eIdsTest, AStrangeKeptIdsBlockKeepsOnlyWhatFitsAPool)
{
    eQuantControl::Instance().SetGameTime(100);
    Scene::ForgetLoadedIds();
    TestSupport::LogCapture log;
    ReadIdState("{keptids -5 200 70000 200 65535 200 32768 -7 32768 120 0 2147483647 40000 120}");
    EXPECT_TRUE(log.Contains("Kept entity id -5 lies outside every range"));
    EXPECT_TRUE(log.Contains("Kept entity id 70000 lies outside every range"));
    Scene::RestoreLoadedIds();
    const auto& kept = Entities().KeptIds();
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[0].id, 32768);
    EXPECT_EQ(kept[0].releaseAt, -1);
    EXPECT_EQ(kept[1].id, 0);
    EXPECT_EQ(kept[1].releaseAt, INT32_MAX);
    EXPECT_EQ(kept[2].id, 40000);
    eQuantControl::Instance().SetGameTime(120);
    Quants(1);
    Scene::ReleaseDueKeptIds();
    EXPECT_TRUE(Entities().Second().IsUsed(0)) << "the repeat's time is not the id's";
    EXPECT_FALSE(Entities().Second().IsUsed(40000 - 32768));
    EXPECT_TRUE(Entities().First().IsUsed(0));
    ASSERT_EQ(Entities().KeptIds().size(), 2u);
    eQuantControl::Instance().SetGameTime(0);
    Scene::ForgetLoadedIds();
}

// A dead actor whose id goes back at its sweep: the save keeps the id aside
// with the save's time, the loaded game's newcomers of the next quant get
// others until the sweep gives it back, and no later save holds it forever.
TEST_F(eIdsTest, TheActorIdOfAnActorDeadAtTheSaveWaitsForTheSweep)
{
    eQuantControl::Instance().SetGameTime(500);
    Scene::eUnsavedIds unsaved;
    unsaved.releasedActors.push_back({3, 500});
    const std::string saved = WrittenIdState(unsaved);
    EXPECT_NE(saved.find("{keptactorids 3 500}"), std::string::npos) << saved;
    eEventMessage(1010).Send();
    eEventMessage(1008).Send();
    Scene::ForgetLoadedIds();
    ReadIdState(saved + "{keptactorids 0 9 10000 9 20000 9}");
    Scene::RestoreLoadedIds();
    ASSERT_EQ(Actors().KeptIds().size(), 1u) << "no-id values and ids outside the pools are not kept";
    const std::string again = WrittenIdState();
    EXPECT_NE(again.find("{keptactorids 3 500}"), std::string::npos) << again;
    EXPECT_EQ(again.find("heldids"), std::string::npos) << again;
    eQuantControl::Instance().SetGameTime(520);
    Quants(1);
    EXPECT_EQ(Take(Actors(), 0, false, Scene::IdAllocated), 1);
    EXPECT_EQ(Take(Actors(), 0, false, Scene::IdAllocated), 2);
    EXPECT_EQ(Take(Actors(), 0, false, Scene::IdAllocated), 4) << "3 waits for the sweep";
    Scene::ReleaseDueKeptIds();
    EXPECT_EQ(Take(Actors(), 0, false, Scene::IdAllocated), 3);
    EXPECT_TRUE(Actors().KeptIds().empty());
    eQuantControl::Instance().SetGameTime(0);
}

// An effect the save left out ends in the quant of its time, but its id goes
// back only at that quant's sweep: a newcomer made earlier in the quant gets
// the id next to it, as in the unsaved game, not one the fresh hold sends
// to the range's other half.
TEST_F(eIdsTest, AKeptIdStaysInUseUntilTheSweepOfItsQuant)
{
    eQuantControl::Instance().SetGameTime(1000);
    Scene::ForgetLoadedIds();
    ReadIdState("{keptids 32768 1100}");
    Scene::RestoreLoadedIds();
    eQuantControl::Instance().SetGameTime(1100);
    Quants(1);
    EXPECT_EQ(Take(Entities(), 65535, false, Scene::IdAllocated), 32769);
    Scene::ReleaseDueKeptIds();
    EXPECT_FALSE(Entities().Second().IsUsed(0));
    EXPECT_EQ(Entities().Second().NodeHold(0), 60000);
    EXPECT_EQ(Take(Entities(), 65535, false, Scene::IdAllocated), 49152) << "the fresh hold passes it over";
    eQuantControl::Instance().SetGameTime(0);
}
