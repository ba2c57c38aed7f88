// The "human" and "animal" handlers by name, and the demo soldier's state
// machine as the asset tool writes it: read silently, then walked through
// the requests the inventory operations and the vitality make.
#include "ai/eFsmHandlers.h"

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
    for (const char* name : {"common", "dying", "dead", "boarding"})
        EXPECT_GE(machine->FindState(eTag(name)), 0) << name;
    // The names the inventory operations and the vitality ask for are all requests.
    for (const char* name : {"idle", "dead", "pick-item", "mount-rifle", "unmount-rifle", "switch-weapon",
                             "ground-drop", "hold-rifle", "hold-nothing"})
        EXPECT_NE(machine->GetRequestStatus(eTag(name)), 0) << name;

    // The handler waits for nothing: the whole walk within one quant.
    machine->AttachActor(nullptr);
    machine->Update();
    EXPECT_EQ(Current(*machine), "stand");
    EXPECT_EQ(machine->GetCurrentParts()[0], eTag("stand"));

    // Taking a rifle into the hand, as the mount operation asks: the action
    // until it answers, then the hold switch at the end of its chain.
    EXPECT_FALSE(machine->Request(KindAction, eTag("mount-rifle"), ChainStart, "mount"));
    machine->Update();
    EXPECT_EQ(Current(*machine), "stand-rifle");
    EXPECT_EQ(machine->GetChain(), "mount");
    EXPECT_TRUE(machine->Request(KindAction, eTag("mount-rifle"), ChainStart, "mount"));
    EXPECT_TRUE(machine->Request(KindSwitch, eTag("hold-rifle"), ChainEnd, "mount"));
    EXPECT_EQ(machine->GetChain(), "none");
    EXPECT_EQ(machine->GetCurrentParts()[1], eTag("rifle"));
    // Back to empty hands through the switch: a jump to the partner at once.
    EXPECT_TRUE(machine->Request(KindSwitch, eTag("hold-nothing"), ChainEnd, "unmount"));
    EXPECT_EQ(Current(*machine), "stand");
    machine->Update();
    EXPECT_TRUE(machine->CurrentStateHas(eTag("hold-nothing")));

    // "standing" keeps the walk out of the crouching states; "free" lets it in.
    ASSERT_TRUE(machine->SetSubset(eTag("standing")));
    EXPECT_FALSE(machine->Request(KindAction, eTag("crouch"), ChainStart, "none"));
    machine->Update();
    EXPECT_EQ(Current(*machine), "stand");
    machine->Update(); // not asked again: the action ends
    ASSERT_TRUE(machine->SetSubset(eTag("free")));
    EXPECT_FALSE(machine->Request(KindAction, eTag("crouch"), ChainStart, "none"));
    machine->Update();
    EXPECT_EQ(Current(*machine), "crouch");

    // Death interrupts whatever runs and walks through "dying".
    EXPECT_FALSE(machine->Request(KindState, eTag("dead"), ChainStart, "none"));
    EXPECT_EQ(Current(*machine), "dying");
    machine->Update();
    EXPECT_EQ(Current(*machine), "dead");
    EXPECT_TRUE(machine->Request(KindState, eTag("dead"), ChainStart, "none"));
    EXPECT_EQ(machine->GetCurrentParts()[0], eTag("down"));
    for (const TestSupport::LogCapture::Line& line : log.Lines())
        EXPECT_NE(line.channel, 2) << line.text;
}
