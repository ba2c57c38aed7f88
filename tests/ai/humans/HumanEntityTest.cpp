// The human's saved posture: the state a scene file names for a dead,
// downed, boarded or standing soldier of the demo machine, and an unknown
// state name that warns and keeps the start state.
#include "ai/humans/eHuman.h"
#include "ai/eFsmHandlers.h"

#include "tests/units/ActorTestSupport.h"
#include "TestSupport.h"
#include "data/eSDLReader.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "io/resource/eResource.h"
#include "units/actor/eFsm.h"
#include "units/extenders/eVitalityExtender.h"

#include <gtest/gtest.h>

namespace {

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
        eSDLReader reader(std::string("/entity/demo/soldier.fsm"));
        reader.ReadBlockStart();
        reader.ReadIdentifier();
        machine->Load(reader);
        reader.ReadBlockEnd();
        human->SetFsm(machine);
        machine->AttachActor(human.Get());
        machine->Update();
    }
    void TearDown() override
    {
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
    fsm.SetState(eTag("idle"));
    vitality->SetSenseless(true, false);
    EXPECT_EQ(human->SavedFsmState(), "dead") << "down, not lying knocked down";
    human->SetHumanFlag(eHuman::FlagLyingKnockedDown, true);
    EXPECT_EQ(human->SavedFsmState(), "knock_down");
}

TEST_F(HumanEntity, AnUnknownStateNameWarnsAndKeepsTheStartState)
{
    TestSupport::LogCapture log;
    const int32_t start = human->GetFsm().GetStartIndex();
    EXPECT_FALSE(human->ApplyFsmStateName("crouch-rifle", "mission.scn:12"));
    EXPECT_EQ(human->GetFsm().GetStartIndex(), start);
    bool warned = false;
    for (const TestSupport::LogCapture::Line& line : log.Lines())
        warned = warned || (line.channel == 2 && line.text.find("mission.scn:12") != std::string::npos &&
                            line.text.find("crouch-rifle") != std::string::npos &&
                            line.text.find("soldier.fsm") != std::string::npos);
    EXPECT_TRUE(warned);
    EXPECT_TRUE(human->ApplyFsmStateName("dead", "mission.scn:13"));
    EXPECT_EQ(human->GetFsm().GetStartIndex(), human->GetFsm().FindState(eTag("dead")));
}
