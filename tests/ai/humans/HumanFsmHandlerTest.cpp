// The soldier's animation handler on scripted draws: the hands' kinds, the
// idle choice (no bazooka idle, no idle twice running, the smoking
// sequence), the dying queues (rotation and wrap, both direction bits, the
// forceful positions, the trench cycle, the spot fallback, the forced name),
// the rifleman's stance cycle and the grenade's throw style by distance.
#include "ai/humans/eHuman.h"
#include "ai/humans/eHumanDyingQueues.h"
#include "ai/humans/eHumanFsmHandler.h"

#include "tests/units/ActorTestSupport.h"
#include "TestSupport.h"
#include "core/XRnd.h"
#include "core/eConsoleVar.h"
#include "core/eTags.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "io/eIOStreamMemory.h"
#include "scene/eSceneIds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds a tag set from words parted by single spaces, as the tables below write them.
eTags Tags(const std::string& text)
{
    eTags tags;
    tags.Parse(text, ' ');
    return tags;
}

// The queues' positions, the trench counter, the room test, the console values and the current
// random generator are shared by the whole program. SetUp brings the first three to a known state
// and picks the generator; TearDown takes back what a test may have changed.
class HumanFsmHandler : public ActorTest::eActorFixture
{
protected:
    void SetUp() override
    {
        eActorFixture::SetUp();
        Human::RegisterHumanModule();
        XRnd::ResetAll();
        // A fixed seed makes the draws repeatable. The generator that was current is kept, so that
        // TearDown can put it back.
        XRnd::synced.SetSeed(12345);
        previous = XRnd::SetCurrent(&XRnd::synced);
        Human::StandingQueue().ResetPositions();
        Human::SquattingQueue().ResetPositions();
        Human::ResetTrenchCounter();
        // Stands in for the real check of free ground, so a test decides by s_room whether a fall
        // has room. The lambda captures nothing, which is why s_room has to be static.
        Human::eAnimationQueue::SetRoomTest([](eHuman&, const eTag&, float*) { return s_room; });
        s_room = true;
        human = eRefPtr<eHuman>::Adopt(new eHuman());
    }
    void TearDown() override
    {
        human.Reset();
        // Null takes the scripted room test out again, so that later tests are not ruled by
        // s_room.
        Human::eAnimationQueue::SetRoomTest(nullptr);
        XRnd::SetCurrent(previous);
        // Undoes "g_dyingAnimation", which one test sets; left in place it would force that name
        // on deaths in later tests.
        Core::eConsoleVar::ResetValues();
        Human::ReleaseHumanModule();
        eActorFixture::TearDown();
    }
    // A chain of idle choices in mode 1.
    std::vector<std::string> Idles(Human::eFsmHandler& handler, int count)
    {
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i) {
            // ChooseIdle may itself change the mode, for instance to the start of smoking. Setting
            // it back before each call makes every entry of the chain a fresh choice.
            handler.SetIdleMode(Human::eFsmHandler::IdleChoose);
            handler.ChooseIdle();
            names.push_back(handler.IdleAnimation().Str());
        }
        return names;
    }

    static inline bool s_room = true;
    XRnd* previous = nullptr;
    eRefPtr<eHuman> human;
};

} // namespace

TEST_F(HumanFsmHandler, HandAndSmallItemKindsFollowTheTablesFirstMatch)
{
    // The weapon kinds need two tags: "rocketlauncher weapon" is a launcher in the hands,
    // "rocketlauncher" alone is nothing. The small item is judged apart from the hand, so "knife
    // axe" leaves the hand at nothing and still gives a knife.
    const struct
    {
        const char* tags;
        int hand;
        int small;
    } rows[] = {
        {"", Human::HandNothing, Human::SmallNothing},
        {"rocketlauncher weapon", Human::HandRocketLauncher, 0},
        {"rocketlauncher", Human::HandNothing, 0},
        {"mgun weapon", Human::HandMgun, 0},
        {"smg weapon", Human::HandSmg, 0},
        {"rifle weapon", Human::HandRifle, 0},
        {"pistol weapon", Human::HandPistol, 0},
        {"flame_thrower weapon", Human::HandFlameThrower, 0},
        {"smallitemin1hand grenade", Human::HandSmallItem, Human::SmallGrenade},
        {"smallitemin1hand binocular", Human::HandSmallItem, Human::SmallBinocular},
        {"itemin1hand mine_detector", Human::HandItemIn1Hand, 0},
        {"itemin2hands", Human::HandItemIn2Hands, 0},
        {"human", Human::HandHuman, 0},
        {"flag", Human::HandFlag, 0},
        // The first row in order wins: a rifle that is also a flag is a rifle.
        {"flag rifle weapon", Human::HandRifle, 0},
        {"knife axe", Human::HandNothing, Human::SmallKnife},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(Human::ClassifyHand(Tags(row.tags)), row.hand) << row.tags;
        EXPECT_EQ(Human::ClassifySmallItem(Tags(row.tags)), row.small) << row.tags;
    }
}

TEST_F(HumanFsmHandler, ABazookaManChoosesNoIdleAndNoIdleComesTwiceRunning)
{
    Human::eFsmHandler bazooka;
    bazooka.RefreshHands(Tags("rocketlauncher weapon"));
    // Two hundred choices in a row must all come out empty; a single name would fail.
    for (const std::string& name : Idles(bazooka, 200))
        EXPECT_EQ(name, "");

    for (const char* held : {"", "rifle weapon", "smallitemin1hand"}) {
        Human::eFsmHandler handler;
        handler.RefreshHands(Tags(held));
        const std::vector<std::string> names = Idles(handler, 400);
        int chosen = 0;
        for (size_t i = 1; i < names.size(); ++i) {
            chosen += names[i].empty() ? 0 : 1;
            // An empty name may follow another, as a choice may end without an animation. Only
            // neighbours are compared, so the same idle may return once something else, even an
            // empty name, lies between.
            if (!names[i].empty()) {
                EXPECT_NE(names[i], names[i - 1]) << held << " at " << i;
            }
        }
        // Guards the loop above: a handler that chose nothing at all would never reach its check
        // and would pass unnoticed.
        EXPECT_GT(chosen, 10) << held;
    }
}

TEST_F(HumanFsmHandler, TheSmokingSequenceStartsEndsAndComesBackToChoosing)
{
    Human::eFsmHandler handler;
    handler.RefreshHands(eTags());
    // The interaction's "smoke": the next choice starts smoking.
    handler.ArmIdleNow();
    handler.SetIdleMode(Human::eFsmHandler::IdleChoose);
    // Smoking takes two calls to show. The first only switches the mode and leaves the name empty;
    // the second hands out "stand_smoke_1".
    handler.ChooseIdle();
    EXPECT_EQ(handler.IdleMode(), Human::eFsmHandler::IdleSmokeStart);
    EXPECT_EQ(handler.IdleAnimation().Str(), "");
    handler.ChooseIdle();
    EXPECT_EQ(handler.IdleAnimation().Str(), "stand_smoke_1");
    std::vector<std::string> steps;
    // The limit of 100 makes a sequence that never ends fail at the mode check below instead of
    // looping for ever.
    for (int i = 0; i < 100 && handler.IdleMode() == Human::eFsmHandler::IdleSmoking; ++i) {
        handler.ChooseIdle();
        steps.push_back(handler.IdleAnimation().Str());
    }
    ASSERT_EQ(handler.IdleMode(), Human::eFsmHandler::IdleSmokeEnd);
    ASSERT_GE(steps.size(), 5u) << "more than 4 steps before the end";
    // The steps alternate, beginning with a pause: "", "stand_smoke_2", "", "stand_smoke_2", "" is
    // the shortest run accepted.
    for (size_t i = 0; i < steps.size(); ++i)
        EXPECT_EQ(steps[i], i % 2 == 0 ? "" : "stand_smoke_2") << i;
    handler.ChooseIdle();
    EXPECT_EQ(handler.IdleAnimation().Str(), "stand_smoke_3");
    // The call that hands out the last smoking animation also sets the mode back and clears the
    // pick count, with no further call needed.
    EXPECT_EQ(handler.IdleMode(), Human::eFsmHandler::IdleChoose);
    EXPECT_EQ(handler.IdlePickCount(), 0);
}

TEST_F(HumanFsmHandler, TheStandingQueueHandsOutItsNamesInTurnAndWraps)
{
    Human::eAnimationQueue& queue = Human::StandingQueue();
    // A queue that was just reset begins with "stand_die_back_2"; "stand_die_back_1" comes ninth
    // and closes the round. The second round must repeat the same order.
    const char* const expected[] = {"stand_die_back_2",         "stand_die_back_3",         "stand_die_back_4",
                                    "stand_die_back_5",         "stand_scenic-die_front_1", "stand_scenic-die_front_2",
                                    "stand_scenic-die_back_1",  "stand_scenic-die_back_2",  "stand_die_back_1"};
    for (int round = 0; round < 2; ++round)
        for (const char* name : expected) {
            // The count is compared because one extra draw from the synced generator would shift
            // the results of all draws after it.
            const uint32_t before = XRnd::synced.Count();
            // The direction bits are 0x40 and 0x80. 0x5F holds only 0x40, which gives backward
            // falls.
            EXPECT_EQ(queue.Choose(*human, 0x5F, nullptr).Str(), name) << round;
            EXPECT_EQ(XRnd::synced.Count(), before) << "one direction bit: no draw";
        }
    // Forceful requests keep a position of their own.
    EXPECT_EQ(queue.Choose(*human, 0x60, nullptr).Str(), "stand_die_back_4_blast");
    // Two full rounds ended on "stand_die_back_1", so the next ordinary name is
    // "stand_die_back_2". Had the forceful request moved the same position, a later name would
    // come.
    EXPECT_EQ(queue.Choose(*human, 0x5F, nullptr).Str(), "stand_die_back_2");
    // From behind: the forward falls.
    EXPECT_EQ(queue.Choose(*human, 0x90, nullptr).Str(), "stand_die_front_2");
    // Both bits: one draw decides which direction is tried first.
    const uint32_t before = XRnd::synced.Count();
    // 0xD0 holds both 0x40 and 0x80. Either direction may win, so only the single draw and a
    // non-empty name are checked.
    const std::string both = queue.Choose(*human, 0xD0, nullptr).Str();
    EXPECT_EQ(XRnd::synced.Count(), before + 1);
    EXPECT_FALSE(both.empty());
    // The special variants serve only their own requests.
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(queue.Choose(*human, 0x5F, nullptr).Str().find("stand_die_front"), std::string::npos);
    // A scene's end sets every position back.
    eEventMessage(Human::eAnimationQueue::kSceneDestroyedEvent).Send(&queue);
    // The loop has left the queue somewhere within a round, and the first name after a reset is
    // back.
    EXPECT_EQ(queue.Choose(*human, 0x5F, nullptr).Str(), "stand_die_back_2");
}

TEST_F(HumanFsmHandler, ABlockedOrUnservedDeathFallsOnTheSpotAndTheConsoleNameWins)
{
    // With no room, none of the queue's directed falls can be used, and one of the two spot deaths
    // has to answer. Which one is left open.
    s_room = false;
    for (int i = 0; i < 6; ++i) {
        const std::string name = Human::StandingQueue().Choose(*human, 0x50, nullptr).Str();
        EXPECT_TRUE(name == "stand_die_spot" || name == "stand_die_spot_1") << name;
    }
    s_room = true;
    // The squatting queue has no special variant: its Next finds nothing.
    const std::string squat = Human::SquattingQueue().Choose(*human, 0x150, nullptr).Str();
    EXPECT_TRUE(squat == "stand_die_spot" || squat == "stand_die_spot_1") << squat;
    EXPECT_EQ(Human::SquattingQueue().Next(0x150).Str(), "");

    s_room = false;
    Core::eConsoleVar::Find<std::string>("g_dyingAnimation")->assign("stand_die_front_4");
    Human::eFsmHandler handler;
    // There is still no room at this point, so the forced name passes over the room test as well
    // as the queue's order.
    EXPECT_EQ(handler.ChooseDyingAnimation(Human::StandingQueue(), *human, 0x50, nullptr).Str(), "stand_die_front_4");
}

TEST_F(HumanFsmHandler, SoldiersInATrenchTakeTheTrenchDeathsInTurn)
{
    eRefPtr<eGameEntity> trench = eRefPtr<eGameEntity>::Adopt(new eGameEntity());
    trench->SetTags(Tags("trench"));
    Scene::SetEntityById(77, trench.Get());
    // A trench by its definition's Props, no tag of its own.
    eRefPtr<eGameEntity> dug = eRefPtr<eGameEntity>::Adopt(new eGameEntity());
    dug->OnMessage({eEntity::MsgPrototypeCreated, 0, 0});
    dug->GetGeneric().props.Insert(eTag("trench"));
    Scene::SetEntityById(78, dug.Get());
    eHuman::eCoverSnapshot snapshot;
    snapshot.type = 4;
    snapshot.canFire = 1;
    snapshot.provider = 77;
    human->SetCoverSnapshot(snapshot);
    const char* const expected[] = {"stand_die_trench_1", "stand_die_trench_2", "stand_die_trench_3",
                                    "stand_die_trench_1"};
    // 0x90 would normally give a forward fall, so the trench is asked before the queue. Three
    // names take turns, and the fourth call is back at the first.
    for (const char* name : expected)
        EXPECT_EQ(Human::StandingQueue().Choose(*human, 0x90, nullptr).Str(), name);
    snapshot.provider = 78;
    human->SetCoverSnapshot(snapshot);
    // All trenches share one counter: four deaths in the first trench ended on
    // "stand_die_trench_1", so the second trench goes on with "stand_die_trench_2".
    EXPECT_EQ(Human::StandingQueue().Choose(*human, 0x90, nullptr).Str(), "stand_die_trench_2")
        << "the definition's kind counts as the trench's own tag";
    // Out of the firing pose the queue decides again.
    snapshot.canFire = 0;
    human->SetCoverSnapshot(snapshot);
    // This is the first forward name of a reset queue, which shows that the five trench deaths did
    // not move the queue's position.
    EXPECT_EQ(Human::StandingQueue().Choose(*human, 0x90, nullptr).Str(), "stand_die_front_2");
    // The ids were set with plain pointers, so both are erased while the local references still
    // keep the entities alive.
    Scene::EraseEntityById(77);
    Scene::EraseEntityById(78);
}

namespace {

// Returns the text a save would hold for the queues, or an empty string when nothing has moved.
std::string WrittenDyingQueues()
{
    IO::eMemoryStream stream(256);
    {
        eSDLWriter writer(stream);
        Human::WriteDyingQueues(writer);
        // The writer is closed, and its scope left, before the stream's bytes are read.
        writer.Close();
    }
    // The length is passed along, so the text does not depend on a closing zero in the stream's
    // memory.
    return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
}

void ReadDyingQueues(const std::string& text)
{
    eSDLReader reader(eSDLSource{text});
    reader.ReadBlockStart();
    const std::string name = reader.ReadIdentifier(true);
    // The block's name is read first and handed over; the result tells whether the reader took the
    // block. A failed ASSERT here leaves only this helper, and the calling test runs on.
    ASSERT_TRUE(Human::ReadDyingQueuesBlock(name, reader)) << name;
    reader.ReadBlockEnd();
}

} // namespace

// A game saved after some deaths goes on handing out the names the unsaved
// game would: both queues' positions and the trench counter come back.
TEST_F(HumanFsmHandler, ASavedGameKeepsTheDyingQueuesPositionsAndTheTrenchCounter)
{
    EXPECT_EQ(WrittenDyingQueues(), "") << "nothing moved: the save keeps its old form";
    Human::eAnimationQueue& standing = Human::StandingQueue();
    Human::eAnimationQueue& squatting = Human::SquattingQueue();
    // The positions are moved by different amounts: three ordinary deaths, one forceful, one
    // squatting and, further down, one in the trench. Values swapped by a save would then show up
    // as wrong names.
    for (int i = 0; i < 3; ++i)
        standing.Choose(*human, 0x5F, nullptr);
    standing.Choose(*human, 0x60, nullptr);
    squatting.Choose(*human, 0x50, nullptr);
    eRefPtr<eGameEntity> trench = eRefPtr<eGameEntity>::Adopt(new eGameEntity());
    trench->SetTags(Tags("trench"));
    Scene::SetEntityById(77, trench.Get());
    eHuman::eCoverSnapshot inTrench;
    inTrench.type = 4;
    inTrench.canFire = 1;
    inTrench.provider = 77;
    human->SetCoverSnapshot(inTrench);
    standing.Choose(*human, 0x90, nullptr);

    const std::string saved = WrittenDyingQueues();
    ASSERT_NE(saved.find("dyingqueues"), std::string::npos) << saved;
    // Asks once for each position that was moved, and for a forward fall too. The calls themselves
    // move the positions, so two lists match only if both started from the same state.
    const auto nextNames = [&] {
        std::vector<std::string> names;
        human->SetCoverSnapshot(inTrench);
        names.push_back(standing.Choose(*human, 0x90, nullptr).Str());
        // He has to leave the trench before the masks are tried, or the trench deaths would answer
        // for them.
        human->SetCoverSnapshot(eHuman::eCoverSnapshot());
        for (uint32_t mask : {0x5Fu, 0x60u, 0x90u})
            names.push_back(standing.Choose(*human, mask, nullptr).Str());
        names.push_back(squatting.Choose(*human, 0x50, nullptr).Str());
        return names;
    };
    // What the running game would go on with: three ordinary deaths used up 2, 3 and 4, so
    // "stand_die_back_5" is next, and the trench is at its second name. After a bare reset these
    // would be "stand_die_back_2" and "stand_die_trench_1".
    const std::vector<std::string> unsaved = nextNames();
    // As a load does: the scene's end resets the queues, the save sets them.
    eEventMessage(Human::eAnimationQueue::kSceneDestroyedEvent).Send(&standing);
    eEventMessage(Human::eAnimationQueue::kSceneDestroyedEvent).Send(&squatting);
    Human::ResetTrenchCounter();
    ReadDyingQueues(saved);
    EXPECT_EQ(nextNames(), unsaved);
    Scene::EraseEntityById(77);
}

TEST_F(HumanFsmHandler, ASavedDyingQueuePositionOutsideItsQueueIsRefused)
{
    const size_t standing = Human::StandingQueue().Entries().size();
    // Of the nine numbers the first is bounded by the standing queue's size, the eighth by the
    // squatting queue's, and the ninth is the trench counter. A position equal to the size is
    // already one past the last entry, so it is refused just as -1 is.
    for (const std::string& bad :
         {std::string("{dyingqueues -1 0 0 0 0 0 0 0 0}"), "{dyingqueues " + std::to_string(standing) + " 0 0 0 0 0 0 0 0}",
          "{dyingqueues 0 0 0 0 0 0 0 " + std::to_string(Human::SquattingQueue().Entries().size()) + " 0}"}) {
        SCOPED_TRACE(bad);
        EXPECT_FATAL(ReadDyingQueues(bad), "outside its queue");
    }
    // The last position of each and a wrapped trench counter are sound.
    const std::string last = std::to_string(standing - 1) + " 0 0 0 0 0 0 0 -1";
    ReadDyingQueues("{dyingqueues " + last + "}");
    // The accepted numbers must be written back unchanged, with the -1 in the ninth place.
    EXPECT_NE(WrittenDyingQueues().find(last), std::string::npos) << WrittenDyingQueues();
}

TEST_F(HumanFsmHandler, ARiflemanAtEaseCyclesHisPosesByTheVariantCounter)
{
    Human::eFsmHandler handler;
    handler.RefreshHands(Tags("rifle weapon"));
    // An empty standing name is expected in the last four rows: those variants have a pose only
    // for the lowered weapon.
    const struct
    {
        const char* standing; // pose 0
        const char* down;     // pose 1
    } cycle[] = {
        {"pose_stand_fire_rifle_up", "pose_stand_fire_rifle_down"},                 // c = 0
        {"pose_stand_assault-fire_rifle_up", "pose_stand_assault-fire_rifle_down"}, // c = 1
        {"", "pose_stand_look_around_gun_1"},
        {"", "pose_stand_gun_aside"},
        {"", "pose_stand_gun_aside_1"},
        {"", "pose_stand_gun_aside_2"},
    };
    for (int build = 1; build <= 12; ++build) {
        // The flag is set anew for each build, because a repeated request for the same stance
        // would otherwise keep the old poses and leave the counter alone.
        handler.SetFlags(Human::eFsmHandler::FlagStanceRebuild);
        handler.SelectStance(Human::eFsmHandler::StanceStand);
        // The counter moves on before the poses are chosen: build 1 takes the row c = 1, build 6
        // wraps to c = 0, and twelve builds make two full rounds.
        const auto& row = cycle[build % 6];
        EXPECT_EQ(handler.StancePoses().names[0].Str(), row.standing) << build;
        EXPECT_EQ(handler.StancePoses().names[1].Str(), row.down) << build;
        // The sixth name follows the assault variant only at c = 1, in builds 1 and 7; the other
        // builds share one name.
        EXPECT_EQ(handler.StancePoses().names[5].Str(), build % 6 == 1 ? "stand_assault-fire_rifle_down"
                                                                       : "stand_fire_rifle_down")
            << build;
    }
    // Without a hand change or a rebuild the same stance keeps its poses.
    const int c = handler.VariantCounter();
    handler.SelectStance(Human::eFsmHandler::StanceStand);
    EXPECT_EQ(handler.VariantCounter(), c);
}

TEST_F(HumanFsmHandler, AGrenadeAtTwelveMetresDrawsOnceAndAtThirtyNotAtAll)
{
    const eTags grenade = Tags("smallitemin1hand grenade m24");
    for (int i = 0; i < 20; ++i) {
        const uint32_t before = XRnd::synced.Count();
        const int style = Human::ThrowStyleFor(grenade, 12.0f);
        // At 12 metres the style is 1 or 2 by chance, and exactly one draw may be spent on it.
        EXPECT_EQ(XRnd::synced.Count(), before + 1);
        EXPECT_TRUE(style == 1 || style == 2) << style;
    }
    // The count is taken afresh, and the six calls that follow must leave it untouched.
    const uint32_t before = XRnd::synced.Count();
    EXPECT_EQ(Human::ThrowStyleFor(grenade, 30.0f), 3);
    EXPECT_EQ(Human::ThrowStyleFor(grenade, 4.0f), 0);
    EXPECT_EQ(Human::ThrowStyleFor(grenade, 8.0f), 1);
    // The distance limits depend on the item: "rpg43" changes from 1 to 3 between 8 and 11 metres,
    // while "molotov_coctail" keeps style 1 even at 40, where a grenade at 30 is thrown with style
    // 3.
    EXPECT_EQ(Human::ThrowStyleFor(Tags("rpg43"), 8.0f), 1);
    EXPECT_EQ(Human::ThrowStyleFor(Tags("rpg43"), 11.0f), 3);
    EXPECT_EQ(Human::ThrowStyleFor(Tags("molotov_coctail"), 40.0f), 1);
    EXPECT_EQ(XRnd::synced.Count(), before);
}

TEST_F(HumanFsmHandler, AnUnknownUnhideAnimationWarnsAndPlaysNothing)
{
    // The capture has to exist before the handler is asked, or the warning would go by unseen.
    TestSupport::LogCapture log;
    Human::eFsmHandler handler;
    handler.RefreshHands(Tags("itemin2hands"));
    // The failed lookup is no fatal error: the caller gets an empty name, and the warning goes to
    // channel 2.
    EXPECT_TRUE(handler.GetUnhideAnimation(0).IsEmpty());
    bool warned = false;
    for (const TestSupport::LogCapture::Line& line : log.Lines())
        warned = warned || (line.channel == 2 && line.text.find("Unknown unhide animation") != std::string::npos);
    EXPECT_TRUE(warned);
    // The same handler answers properly once the hands change, so the failed request leaves
    // nothing behind that blocks the next one.
    handler.RefreshHands(Tags("pistol weapon"));
    EXPECT_EQ(handler.GetUnhideAnimation(3).Str(), "llook_stealth_pistol");
}
