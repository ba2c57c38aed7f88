// The human's saved posture: the state a scene file names for a dead,
// downed, boarded or standing soldier of the demo machine, and an unknown
// state name that warns and keeps the start state; the aim modes and the
// posture word of a human block.
#include "ai/humans/eHuman.h"
#include "ai/eFsmHandlers.h"
#include "animation/eIkBone.h"
#include "entity/eSkeleton.h"

#include "tests/units/ActorTestSupport.h"
#include "TestSupport.h"
#include "data/eSDLReader.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "io/resource/eResource.h"
#include "units/actor/eFsm.h"
#include "units/extenders/eVitalityExtender.h"
#include "core/eQuantControl.h"
#include "core/eConsoleVar.h"

#include <algorithm>
#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace {

// Gives each test a human with a vitality extender and a running machine read from the demo
// soldier's file. Tests that call GetFsm or look up the vitality extender on the fixture's human
// rely on this set-up.
class HumanEntity : public ActorTest::eActorFixture
{
protected:
    void SetUp() override
    {
        eActorFixture::SetUp();
        Human::RegisterHumanModule();
        Human::RegisterFsmHandlers();
        Actor::RegisterVitality();
        IO::Repository::RegisterFile(TARRINE_SOURCE_DIR "/data/resource/entity/demo/soldier.fsm",
                                     IO::RepositoryKey("/entity/demo/soldier.fsm"));
        human = eRefPtr<eHuman>::Adopt(new eHuman());
        human->GetOrCreateExtender(eTag("vitality"));
        Actor::eFsm* machine = new Actor::eFsm();
        // The machine's block is opened by hand: the opening brace and the leading word are taken
        // here, so Load begins at the content, and the closing brace is taken after it.
        eSDLReader reader(std::string("/entity/demo/soldier.fsm"));
        reader.ReadBlockStart();
        reader.ReadIdentifier();
        machine->Load(reader);
        reader.ReadBlockEnd();
        human->SetFsm(machine);
        machine->AttachActor(human.Get());
        // One update runs after the actor is attached, so a test starts with a machine that has
        // already been stepped once.
        machine->Update();
    }
    void TearDown() override
    {
        // The human goes first, while the module he was made under is still registered; the base
        // fixture comes down last, in the reverse order of SetUp.
        human.Reset();
        Human::ReleaseHumanModule();
        eActorFixture::TearDown();
    }
    eRefPtr<eHuman> human;
};

} // namespace

TEST_F(HumanEntity, TheSavedStateFollowsThePosture)
{
    Actor::eFsm& fsm = human->GetFsm();
    // The saved name is the state's own name in five rows. Boarding is the exception: it yields an
    // empty name, so there is no posture to save.
    const struct
    {
        const char* state;
        const char* saved;
    } alive[] = {
        {"idle", "idle"}, {"squat", "squat"}, {"lie", "lie"}, {"swim_idle", "swim_idle"},
        {"throwoff", "throwoff"}, {"board", ""},
    };
    for (const auto& row : alive) {
        fsm.SetState(eTag(row.state));
        EXPECT_EQ(human->SavedFsmState(), row.saved) << row.state;
    }
    Actor::eVitalityExtender* vitality = Actor::eVitalityExtender::OfEntity(human.Get());
    ASSERT_NE(vitality, nullptr);
    // The table left the machine in "board", which saves as nothing. Back in "idle", any other
    // name seen below must come from the vitality and the flag.
    fsm.SetState(eTag("idle"));
    vitality->SetSenseless(true, false);
    EXPECT_EQ(human->SavedFsmState(), "dead") << "down, not lying knocked down";
    // The machine still stands in "idle" here. Being senseless overrides that, and this flag alone
    // turns the saved name from "dead" into "knock_down".
    human->SetHumanFlag(eHuman::FlagLyingKnockedDown, true);
    EXPECT_EQ(human->SavedFsmState(), "knock_down");
}

TEST_F(HumanEntity, AnUnknownStateNameWarnsAndKeepsTheStartState)
{
    TestSupport::LogCapture log;
    const int32_t start = human->GetFsm().GetStartIndex();
    // The second argument is the place in the scene file; it does not affect the lookup but has to
    // turn up in the warning.
    EXPECT_FALSE(human->ApplyFsmStateName("crouch-rifle", "mission.scn:12"));
    EXPECT_EQ(human->GetFsm().GetStartIndex(), start);
    bool warned = false;
    // One single line on channel 2 must carry the place, the unknown name and the machine's file.
    // Other lines may be logged as well, since a match is kept once found.
    for (const TestSupport::LogCapture::Line& line : log.Lines())
        warned = warned || (line.channel == 2 && line.text.find("mission.scn:12") != std::string::npos &&
                            line.text.find("crouch-rifle") != std::string::npos &&
                            line.text.find("soldier.fsm") != std::string::npos);
    EXPECT_TRUE(warned);
    // A known name moves the start index, which is what the return value reports. The check is on
    // that index, not on the machine's current state.
    EXPECT_TRUE(human->ApplyFsmStateName("dead", "mission.scn:13"));
    EXPECT_EQ(human->GetFsm().GetStartIndex(), human->GetFsm().FindState(eTag("dead")));
}

// A knock-down of 0 seconds is a kick that leaves him up; any positive one
// puts him down and arms the get-up that far on. Standing up keeps a soldier
// downed for good on the ground unless forced.
TEST_F(HumanEntity, KnockDownKicksAtZeroAndDownsForAPositiveTimeAndStandUpHonoursStayDown)
{
    Actor::eVitalityExtender* vitality = Actor::eVitalityExtender::OfEntity(human.Get());
    ASSERT_NE(vitality, nullptr);
    Actor::eFsm& fsm = human->GetFsm();
    // The negative row shows that a time below zero is handled as zero: a kick, and he stays up.
    const struct
    {
        float seconds;
        bool down;
        const char* requested;
        const char* notRequested;
    } rows[] = {
        {0.0f, false, "kick", "knock-down"},
        {-3.0f, false, "kick", "knock-down"},
        {0.5f, true, "knock-down", "kick"},
        {4.0f, true, "knock-down", "kick"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.seconds);
        // Requests and the senseless state outlive a row. Without clearing both, an old "kick"
        // would break the notRequested check, and a man still down would ignore the next
        // knock-down.
        fsm.StopAllRequests();
        vitality->SetSenseless(false, false);
        const int32_t now = eQuantControl::Instance().GetGameTime();
        Human::KnockDown(*human, row.seconds);
        EXPECT_EQ(vitality->IsSenseless(), row.down);
        EXPECT_TRUE(human->IsKnockDownArmed());
        // Game time counts in milliseconds and the argument in seconds: 0.5 gives now + 500, 4
        // gives now + 4000, and -3 is clamped to 0 and gives now itself. The timer is armed even
        // for a kick.
        EXPECT_EQ(human->GetUpTime(), now + int32_t(std::max(row.seconds, 0.0f) * 1000.0f));
        // A request status of 2 or more is taken as requested, anything below as not requested.
        EXPECT_GE(fsm.GetRequestStatus(eTag(row.requested)), 2) << row.requested;
        EXPECT_LT(fsm.GetRequestStatus(eTag(row.notRequested)), 2) << row.notRequested;
        // The kick also asks the machine to stop his movement.
        if (row.seconds <= 0.0f) {
            EXPECT_GE(fsm.GetRequestStatus(eTag("stop-move")), 2);
        }
        // A second knock-down while down changes nothing.
        if (row.down) {
            const int32_t upTime = human->GetUpTime();
            // Sixty seconds would move the get-up time far on if the second call were obeyed, so
            // an unchanged time proves it was ignored.
            Human::KnockDown(*human, 60.0f);
            EXPECT_EQ(human->GetUpTime(), upTime);
        }
    }

    const struct
    {
        bool stayDown;
        bool force;
        bool upAfter;
    } stands[] = {{false, false, true}, {true, false, false}, {true, true, true}};
    for (const auto& row : stands) {
        SCOPED_TRACE(std::string(row.stayDown ? "stay-down" : "down") + (row.force ? ", forced" : ""));
        // He must be up before KnockDown, which does nothing to a man already down. The second row
        // leaves him on the ground, so without this line the third would start with no timer
        // armed.
        vitality->SetSenseless(false, false);
        Human::KnockDown(*human, 2.0f);
        // KnockDown arms the timer, then this call keeps him down and adds the stay-down mark that
        // the row asks for.
        vitality->SetSenseless(true, row.stayDown);
        human->StandUp(row.force);
        // The timer is cleared in all three rows, even in the one where StandUp leaves him on the
        // ground.
        EXPECT_FALSE(human->IsKnockDownArmed());
        EXPECT_EQ(human->GetUpTime(), 0);
        EXPECT_EQ(!vitality->IsSenseless(), row.upAfter);
    }
}

// The aim modes take the three aiming bones together: with any of them
// missing, or there as a plain bone, the mode stays; the foresight's limits
// follow every call all the same.
TEST_F(HumanEntity, AimModesNeedAllThreeAimingBones)
{
    const char* const names[] = {"basis", "ik_leftright", "ik_updown", "foresight2rot"};
    // Leaving out "foresight2rot" does not hinder mode 3, as it is not one of the three. A refused
    // mode leaves the new human at 0.
    const struct
    {
        const char* missing;
        bool plain;
        int modeAfter;
    } rows[] = {
        {"", false, 3},
        {"basis", false, 0},
        {"ik_leftright", false, 0},
        {"ik_updown", true, 0},
        {"foresight2rot", false, 3},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.missing) + (row.plain ? " plain" : " missing"));
        // A new human per row, so that no bone or mode is carried over from the row before. This
        // one has no machine and no vitality extender, which the test does not need.
        human.Reset();
        human = eRefPtr<eHuman>::Adopt(new eHuman());
        eSkeleton* skeleton = human->EnsureSkeleton();
        // The bones form one chain below the skeleton. When a name is skipped, the next bone hangs
        // on the one before it, so the others can still be found.
        eBone* parent = skeleton;
        eRevoluteBone* foresight = nullptr;
        for (const char* name : names) {
            const bool gone = std::string(name) == row.missing;
            if (gone && !row.plain)
                continue;
            // The plain bone bears the right name but is not a revolute one, so finding
            // "ik_updown" by name is not enough to allow the mode.
            eBone* bone = gone ? new eBone() : new eRevoluteBone();
            bone->SetNameTag(eTag(name));
            bone->SetParent(parent);
            parent = bone;
            if (std::string(name) == "foresight2rot")
                foresight = dynamic_cast<eRevoluteBone*>(bone);
        }
        // The bones are looked up once the chain is complete and before the mode is set.
        human->FindAimBones();
        human->SetAimMode(3);
        EXPECT_EQ(human->GetAimMode(), row.modeAfter);
        if (row.modeAfter == 3) {
            const eBone* leftRight = skeleton->FindBone(eTag("ik_leftright"));
            const eBone* upDown = skeleton->FindBone(eTag("ik_updown"));
            // With the mode accepted, both IK bones stand at level 2.
            EXPECT_EQ(leftRight->GetIkLevel(), 2);
            EXPECT_EQ(upDown->GetIkLevel(), 2);
        }
        // Null only in the last row, which has no such bone. The other four expect -20 to 20,
        // three of them with the mode refused.
        if (foresight) {
            float low = 0.0f, high = 0.0f;
            foresight->GetLimits(low, high);
            EXPECT_NEAR(low, -20.0f, 1e-3f);
            EXPECT_NEAR(high, 20.0f, 1e-3f);
        }
    }
}

// "FsmState" in a human block: a name alone starts the machine in that
// posture; the actor's saved machine state under the same word still reads.
TEST_F(HumanEntity, AFsmStateNameAloneIsThePostureAndTheActorsRecordStillReads)
{
    // Parses a block from memory. The actor's and the human's keywords are both pushed before the
    // first token is read, so one block may hold words of either.
    const auto load = [this](const std::string& text) {
        eSDLReader reader(std::make_shared<const std::string>(text));
        reader.PushKeywords(eActor::ActorKeywords());
        reader.PushKeywords(Human::HumanKeywords());
        reader.ReadBlockStart();
        human->LoadBlock(0, reader);
        reader.ReadBlockEnd();
    };
    load("{FsmState \"lie\"}");
    EXPECT_EQ(human->GetFsm().GetStartIndex(), human->GetFsm().FindState(eTag("lie")));
    TestSupport::LogCapture log;
    // The same human is loaded a second time, so the start state to be kept is "lie" from the
    // first load and not the machine's own.
    load("{FsmState \"levitate\"}");
    EXPECT_EQ(human->GetFsm().GetStartIndex(), human->GetFsm().FindState(eTag("lie"))) << "kept";
    bool warned = false;
    for (const TestSupport::LogCapture::Line& line : log.Lines())
        warned = warned || line.text.find("levitate") != std::string::npos;
    EXPECT_TRUE(warned);
    // Values after the name make it the actor's record, and there an unknown state is fatal, while
    // the name alone only warned above.
    EXPECT_THROW(load("{FsmState \"levitate\" 2 0 1 \"none\" {0}{0}}"), TestSupport::FatalError)
        << "the actor's record names a state the machine lacks";
}

// The outline colours under r_highlightHumans: blue for his own side's
// soldier the player may command and has not taken in hand, red for a
// revealed enemy, nothing for an ally, for the dead and without a game
// control.
TEST_F(HumanEntity, OutlineColoursFollowTheSideTheRevealAndTheControl)
{
    bool* highlight = Core::eConsoleVar::Find<bool>("r_highlightHumans");
    ASSERT_NE(highlight, nullptr);
    // The switch is shared by the whole program, so its value is kept here and put back at the
    // end.
    const bool was = *highlight;
    *highlight = true;
    ActorTest::eTestControl control;
    Actor::ControlServices().control = &control;
    // The alliance is set in both directions. Player 1 gets no relation here, and the rows expect
    // him to count as an enemy.
    Scene::SetPlayerRelation(0, 2, Scene::RelationAlly);
    Scene::SetPlayerRelation(2, 0, Scene::RelationAlly);
    Actor::eVitalityExtender* vitality = Actor::eVitalityExtender::OfEntity(human.Get());
    constexpr uint32_t kBlue = 0xff0000ffu, kRed = 0xffff0000u;
    const struct
    {
        const char* what;
        int player;
        bool selected;
        bool dead; // the dead rows come last: a death is for good
        bool revealed;
        bool controlOn;
        uint32_t colour;
    } rows[] = {
        {"own", 0, false, false, false, true, kBlue},
        {"own, taken in hand", 0, true, false, false, true, 0},
        {"own, no game control", 0, false, false, false, false, 0},
        {"enemy revealed", 1, false, false, true, true, kRed},
        {"ally", 2, false, false, true, true, 0},
        {"own, dead", 0, false, true, false, true, 0},
        {"enemy revealed, dead", 1, false, true, true, true, 0},
    };
    *highlight = false;
    // He is made selectable first, so a lack of that ability cannot be what gives the 0 while the
    // switch is off.
    human->SetAbleFlag(Actor::AbleSelect, true);
    EXPECT_EQ(human->GetHighlightColor(), 0u) << "the switch off";
    *highlight = true;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        human->SetPlayer(uint8_t(row.player));
        human->SetAbleFlag(Actor::AbleSelect, true);
        human->SetActorFlag(eActor::FlagSelected, row.selected);
        // The second dead row finds him already dead, so he is killed only once.
        if (row.dead && !vitality->IsDead())
            vitality->Kill();
        // Starting from an empty reveal state keeps one row's reveal out of the next: "own, dead"
        // follows "ally", which was revealed.
        human->Reveal() = eActor::RevealState();
        if (row.revealed)
            human->Reveal().RevealFor(0, 60000);
        Actor::ControlServices().control = row.controlOn ? &control : nullptr;
        EXPECT_EQ(human->GetHighlightColor(), row.colour);
    }
    *highlight = was;
}
