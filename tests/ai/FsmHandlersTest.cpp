// The "human" and "animal" handlers by name, and the demo soldier's state
// machine as the asset tool writes it: read silently, then walked through
// the requests the inventory operations and the vitality make.
#include "ai/eFsmHandlers.h"
#include "ai/humans/eHumanFsmHandler.h"

#include "TestSupport.h"
#include "data/eSDLReader.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "io/resource/eResource.h"
#include "units/actor/eFsm.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Actor::Fsm;

namespace {

struct FsmHandlers : ::testing::Test
{
    void SetUp() override
    {
        IO::Repository::Reset();
        RegisterResourceKeywords();
        Actor::RegisterFsmModule();
        Human::RegisterFsmHandlers();
    }
    void TearDown() override
    {
        Actor::ReleaseFsmModule();
        ReleaseResourceKeywords();
        IO::Repository::Reset();
    }
    // The shipped "/entity/demo/soldier.fsm": its one "Fsm" block.
    static eRefPtr<Actor::eFsm> LoadDemo()
    {
        IO::Repository::RegisterFile(TARRINE_SOURCE_DIR "/data/resource/entity/demo/soldier.fsm",
                                     IO::RepositoryKey("/entity/demo/soldier.fsm"));
        eRefPtr<Actor::eFsm> machine = eRefPtr<Actor::eFsm>::Adopt(new Actor::eFsm());
        eSDLReader reader(std::string("/entity/demo/soldier.fsm"));
        reader.ReadBlockStart();
        EXPECT_EQ(reader.ReadIdentifier(), "Fsm");
        machine->Load(reader);
        reader.ReadBlockEnd();
        return machine;
    }
    static std::string Current(const Actor::eFsm& machine)
    {
        return machine.GetCurrentState() ? machine.GetCurrentState()->name.Str() : std::string();
    }
};

} // namespace

TEST_F(FsmHandlers, BothAreFoundByNameInAnyCase)
{
    const eHandlerRegistration* human = FindHandlerFactory("Human");
    const eHandlerRegistration* animal = FindHandlerFactory("ANIMAL");
    ASSERT_NE(human, nullptr);
    ASSERT_NE(animal, nullptr);
    std::unique_ptr<eHandler> made(CreateHandler(*human));
    EXPECT_NE(dynamic_cast<Human::eFsmHandler*>(made.get()), nullptr);
    EXPECT_EQ(made->GetName(), "human");
    std::unique_ptr<eHandler> copy(made->Clone());
    EXPECT_NE(copy.get(), made.get());
    EXPECT_NE(dynamic_cast<Human::eFsmHandler*>(copy.get()), nullptr);
    std::unique_ptr<eHandler> beast(CreateHandler(*animal));
    EXPECT_NE(dynamic_cast<Actor::eAnimalFsmHandler*>(beast.get()), nullptr);
    EXPECT_EQ(FindHandlerFactory("robot"), nullptr);
}

TEST_F(FsmHandlers, TheDemoSoldiersMachineReadsSilentlyAndAnswersItsRequests)
{
    TestSupport::LogCapture log;
    eRefPtr<Actor::eFsm> machine = LoadDemo();
    for (const TestSupport::LogCapture::Line& line : log.Lines())
        EXPECT_NE(line.channel, 2) << line.text;
    ASSERT_TRUE(machine->IsLoaded());
    EXPECT_NE(dynamic_cast<Human::eFsmHandler*>(&machine->GetHandler()), nullptr);
    EXPECT_EQ(machine->GetPartCount(), 2);
    for (const char* name : {"common", "stand", "idle", "walk", "stand_aim_prepare", "stand_recoil", "stand_dying",
                             "squat_dying", "dead", "board", "boarding", "throwoff", "stand_kick", "knock_down"})
        EXPECT_GE(machine->FindState(eTag(name)), 0) << name;
    // The names the inventory operations, the weapon and the vitality ask for are all requests.
    for (const char* name : {"idle", "idle-prepare", "dead", "pick-item", "mount-rifle", "unmount-rifle",
                             "switch-weapon", "ground-drop", "hold-rifle", "hold-nothing", "fire-rifle", "recoil",
                             "keep-knock-down"})
        EXPECT_NE(machine->GetRequestStatus(eTag(name)), 0) << name;
    for (const char* subset : {"default", "with_weapon", "with_bazooka", "with_item", "on_board"})
        EXPECT_TRUE(machine->SetSubset(eTag(subset))) << subset;
    ASSERT_TRUE(machine->SetSubset(eTag("default")));

    // Without a skeleton nothing plays, so nothing holds the walk: through
    // the stance poses into the idle state at once.
    machine->AttachActor(nullptr);
    machine->Update();
    EXPECT_EQ(Current(*machine), "idle");
    EXPECT_EQ(machine->GetCurrentParts()[0], eTag("stand"));

    // The rifle's fire action aims first; the shot's switch recoils.
    EXPECT_FALSE(machine->Request(KindAction, eTag("fire-rifle"), ChainStart, "fire"));
    machine->Update();
    EXPECT_TRUE(machine->CurrentStateHas(eTag("fire-rifle")));
    EXPECT_TRUE(machine->CurrentStateHas(eTag("can-aim")));

    // An item in both hands keeps the walk out of the crouching states.
    ASSERT_TRUE(machine->SetSubset(eTag("with_item")));
    machine->Request(KindAction, eTag("crouch"), ChainStart, "none");
    machine->Update();
    EXPECT_FALSE(machine->CurrentStateHas(eTag("crouch")));

    // Death interrupts whatever runs and walks through the standing death.
    machine->Request(KindState, eTag("dead"), ChainStart, "none");
    machine->Update();
    EXPECT_EQ(Current(*machine), "dead");
    for (const TestSupport::LogCapture::Line& line : log.Lines())
        EXPECT_NE(line.channel, 2) << line.text;
}
