// The running state machine on small descriptions: answers by kind, the
// path search, priorities against a holding request, interrupts, switch
// jumps with their carried waits, jobs and their exit tags, subsets, the
// handler's calls over parts, values, chains, copies, and the bound on a
// walk whose default next states cycle.
#include "FsmTestSupport.h"

#include "core/eCRC32.h"

#include <random>

using namespace FsmTest;
using namespace Actor::Fsm;

namespace {

class Fsm : public eFsmFixture
{
};

// Three states in a ring with a shortcut; "walk" on two of them.
const char kTriangle[] = R"("script"
  {state "a" {tag "idle"} {to "b"} {to "c"}}
  {state "b" {tag "walk"} {to "a"} {to "c"}}
  {state "c" {tag "run"} {tag "walk"} {to "a"}}
  {start "a"}
  {request "walk"} {request "run" {priority 2}} {request "idle"} {request "stand"}
)";

} // namespace

TEST_F(Fsm, RequestsAnswerByKind)
{
    eRefPtr<Actor::eFsm> machine = Start(kTriangle);
    ASSERT_EQ(Current(*machine), "a");
    // The empty name is always satisfied, whatever the kind.
    for (int32_t kind : {0, 1, 2, 3, 7})
        EXPECT_TRUE(machine->Request(kind, eTag::Empty(), ChainStart, kNoChain)) << kind;
    EXPECT_EQ(machine->GetRequestStatus(eTag::Empty()), 3);

    // An action: false until the machine is inside a state carrying it; then
    // asked again, it answers true and is finished.
    EXPECT_FALSE(Act(*machine, "walk"));
    EXPECT_EQ(machine->GetRequestStatus(eTag("walk")), 2);
    machine->Update();
    // The last declared transition is searched first: "c" before "b".
    EXPECT_EQ(Current(*machine), "c");
    EXPECT_EQ(machine->GetRequestStatus(eTag("walk")), 3);
    EXPECT_TRUE(Act(*machine, "walk"));
    EXPECT_EQ(machine->GetRequestStatus(eTag("walk")), 1);

    // A state request answers whether it runs and stays until stopped.
    EXPECT_TRUE(Act(*machine, "run", KindState));
    EXPECT_TRUE(Act(*machine, "run", KindState));
    for (int i = 0; i < 3; ++i)
        machine->Update();
    EXPECT_EQ(machine->GetRequestStatus(eTag("run")), 3);
    machine->StopRequest(eTag("run"));
    EXPECT_EQ(machine->GetRequestStatus(eTag("run")), 1);

    // A switch answers true at once; a job answers whether it runs (this one,
    // of duration 0, ends with the next Update before it arrives).
    EXPECT_TRUE(Act(*machine, "idle", KindSwitch));
    EXPECT_EQ(machine->GetRequestStatus(eTag("idle")), 2);
    EXPECT_FALSE(Act(*machine, "walk", KindJob));
    machine->Update();
    EXPECT_EQ(Current(*machine), "a");
    EXPECT_EQ(machine->GetRequestStatus(eTag("idle")), 1);
    EXPECT_EQ(machine->GetRequestStatus(eTag("walk")), 1);

    // An action whose state is the current one runs and answers true at once.
    EXPECT_TRUE(Act(*machine, "idle"));
    // One asked in one quant and not in the next is finished by that Update.
    EXPECT_FALSE(Act(*machine, "walk"));
    machine->Update();
    EXPECT_EQ(machine->GetRequestStatus(eTag("walk")), 3);
    machine->Update();
    EXPECT_EQ(machine->GetRequestStatus(eTag("walk")), 1);

    EXPECT_EQ(machine->GetRequestStatus(eTag("fly")), 0);
    EXPECT_FATAL(Act(*machine, "fly"), "unknown request - fly");
    EXPECT_FATAL(machine->SetRequestValue(eTag("fly"), 3), "unknown request - fly");

    // An unloaded machine says yes to everything and does nothing.
    EXPECT_TRUE(Actor::eFsm::Empty().Request(KindAction, eTag("fly"), ChainStart, kNoChain));
    Actor::eFsm::Empty().SetRequestValue(eTag("fly"), 4);
    EXPECT_FALSE(Actor::eFsm::Empty().IsLoaded());
    EXPECT_FALSE(Actor::eFsm::Empty().IsBusy());
}

TEST_F(Fsm, AJobOfDurationZeroEndsWithTheFirstUpdateEvenWhenAskedEveryQuant)
{
    eRefPtr<Actor::eFsm> machine = Start(R"("script"
      {state "idle" {tag "idle"} {to "work"}}
      {state "work" {tag "work"} {to "idle"}}
      {start "idle"}
      {request "work"} {request "long"}
    )");
    EXPECT_FALSE(Act(*machine, "work", KindJob));
    machine->Update();
    EXPECT_EQ(Current(*machine), "work");
    EXPECT_EQ(machine->GetRequestStatus(eTag("work")), 1);
    for (int quant = 0; quant < 3; ++quant) {
        EXPECT_TRUE(Act(*machine, "work", KindJob)) << quant; // inside "work": runs at once
        machine->Update();
        EXPECT_EQ(machine->GetRequestStatus(eTag("work")), 1) << quant;
    }
}

TEST_F(Fsm, AJobLastsWhileAskedWithinItsDuration)
{
    eRefPtr<Actor::eFsm> machine = Start(R"("script"
      {state "idle" {tag "idle"} {to "work"}}
      {state "work" {tag "work"} {to "idle"}}
      {start "idle"}
      {request "work" {duration 2}}
    )");
    Act(*machine, "work", KindJob);
    // Asked every other quant, it stays; left for three Updates, it ends.
    for (int quant = 0; quant < 6; ++quant) {
        if (quant % 2 == 0)
            Act(*machine, "work", KindJob);
        machine->Update();
        EXPECT_EQ(machine->GetRequestStatus(eTag("work")), 3) << quant;
    }
    // Last asked two Updates ago: the third one ends it.
    machine->Update();
    EXPECT_EQ(machine->GetRequestStatus(eTag("work")), 1);
}

TEST_F(Fsm, EqualPriorityKeepsAHoldingRequestAndAHigherOnePreemptsIt)
{
    eRefPtr<Actor::eFsm> machine = Start(R"("script"
      {state "idle" {tag "idle"} {to "guard"} {to "shoot"}}
      {state "guard" {tag "guard"} {to "idle"} {to "shoot"}}
      {state "shoot" {tag "shoot"} {tag "snipe"} {to "guard"} {to "idle"}}
      {start "idle"}
      {request "guard" {priority 5}} {request "shoot" {priority 5}} {request "snipe" {priority 7}}
    )");
    EXPECT_FALSE(Act(*machine, "guard", KindState));
    machine->Update();
    EXPECT_TRUE(Act(*machine, "guard", KindState));
    EXPECT_EQ(Current(*machine), "guard");

    // Equal priority: the holding request keeps the machine where it is.
    for (int quant = 0; quant < 3; ++quant) {
        EXPECT_FALSE(Act(*machine, "shoot"));
        machine->Update();
        EXPECT_EQ(Current(*machine), "guard");
        EXPECT_EQ(machine->GetRequestStatus(eTag("shoot")), 2);
    }
    machine->Update(); // not asked in this quant: the action goes
    EXPECT_EQ(machine->GetRequestStatus(eTag("shoot")), 1);

    // Strictly higher: the holder is preempted (active, not running) and the
    // machine leaves at once.
    EXPECT_FALSE(Act(*machine, "snipe"));
    EXPECT_EQ(machine->GetRequestStatus(eTag("guard")), 2);
    EXPECT_EQ(machine->GetPhase(), PhaseDoEnter);
    EXPECT_EQ(Current(*machine), "shoot");
    machine->Update();
    // Arrived: the action runs; the preempted holder takes the machine back
    // and runs again once it is there.
    EXPECT_EQ(machine->GetRequestStatus(eTag("snipe")), 3);
    EXPECT_EQ(Current(*machine), "guard");
    EXPECT_TRUE(Act(*machine, "snipe"));
    machine->Update();
    EXPECT_EQ(machine->GetRequestStatus(eTag("guard")), 3);
    const std::vector<std::string> expected = {"+idle", "-idle", "+guard", "-guard", "+shoot", "-shoot", "+guard"};
    EXPECT_EQ(Script(*machine).calls, expected);
}

TEST_F(Fsm, AnInterruptGoesAtOnceUnlessAnEqualOrHigherInterruptIsActive)
{
    eRefPtr<Actor::eFsm> machine = Start(R"("script"
      {state "idle" {tag "idle"} {to "a"} {to "b"}}
      {state "a" {tag "a"} {to "idle"} {to "b"}}
      {state "b" {tag "b"} {tag "c"} {to "idle"} {to "a"}}
      {start "idle"}
      {request "a" {priority 3} {interrupt}}
      {request "b" {priority 3} {interrupt}}
      {request "c" {priority 4} {interrupt}}
    )");
    Script(*machine).waitOn["a"] = {"anim"};
    // Taken at once, before any Update.
    EXPECT_FALSE(Act(*machine, "a", KindState));
    EXPECT_EQ(Current(*machine), "a");
    machine->Update();
    EXPECT_EQ(machine->GetPhase(), PhaseEntering); // held by the handler's wait
    // Equal priority to an active interrupt: no redirection, not even later.
    EXPECT_FALSE(Act(*machine, "b", KindState));
    EXPECT_EQ(Current(*machine), "a");
    machine->RemoveWait(eTag("anim"));
    machine->Update();
    EXPECT_EQ(Current(*machine), "a");
    EXPECT_EQ(machine->GetRequestStatus(eTag("a")), 3);
    EXPECT_EQ(machine->GetRequestStatus(eTag("b")), 2);
    // Higher: it redirects at once, even while the machine is moving.
    Script(*machine).waitOn["a"].clear();
    machine->SetState(eTag("idle"));
    EXPECT_TRUE(machine->IsMoving());
    EXPECT_FALSE(Act(*machine, "c", KindState));
    EXPECT_EQ(Current(*machine), "b");
}

TEST_F(Fsm, ASwitchJumpCarriesThePendingWaits)
{
    eRefPtr<Actor::eFsm> machine = Start(R"("script"
      {state "s-nothing" {tag "idle"} {tag "hold-nothing"} {to "w-nothing"}}
      {state "w-nothing" {tag "walk"} {tag "hold-nothing"} {to "s-nothing"} {to "other"}}
      {state "s-rifle" {tag "idle"} {tag "hold-rifle"} {to "w-rifle"}}
      {state "w-rifle" {tag "walk"} {tag "hold-rifle"} {to "s-rifle"}}
      {state "other" {tag "far"} {transit "s-nothing"}}
      {switch "hold" {link "s-nothing" "s-rifle"} {link "w-nothing" "w-rifle"}}
      {start "s-nothing"}
      {request "walk"}
      {request "hold-rifle" {switch "hold" 1}}
      {request "hold-nothing" {switch "hold" 0}}
      {request "far"}
    )");
    eScriptHandler& script = Script(*machine);
    script.waitOn["w-nothing"] = {"step"};
    script.waitOn["w-rifle"] = {"aim"};
    EXPECT_FALSE(Act(*machine, "walk", KindState));
    machine->Update();
    ASSERT_EQ(machine->GetPhase(), PhaseEntering);
    ASSERT_EQ(machine->GetWaits(), (eTagList{eTag("step")}));
    script.calls.clear();
    script.switched.clear();
    // The switch maps the current state at once; entering the partner waits
    // for what was pending, not for what its handler started.
    EXPECT_TRUE(Act(*machine, "hold-rifle", KindSwitch));
    EXPECT_EQ(Current(*machine), "w-rifle");
    EXPECT_EQ(machine->GetRequestStatus(eTag("hold-rifle")), 1);
    machine->Update();
    EXPECT_EQ(script.calls, (std::vector<std::string>{"-w-nothing", "+w-rifle"}));
    EXPECT_EQ(script.switched, (std::vector<bool>{false, true}));
    EXPECT_FALSE(machine->IsSwitched());
    EXPECT_EQ(machine->GetWaits(), (eTagList{eTag("step")}));
    machine->RemoveWait(eTag("step"));
    machine->Update();
    EXPECT_EQ(machine->GetPhase(), PhaseInside);
    EXPECT_EQ(machine->GetRequestStatus(eTag("walk")), 3);

    // A path entry without a partner keeps the whole switch back: the
    // request waits like any other.
    machine->StopAllRequests();
    machine->SetState(eTag("s-nothing"));
    machine->Update();
    ASSERT_EQ(Current(*machine), "s-nothing");
    EXPECT_FALSE(Act(*machine, "far"));
    ASSERT_EQ(Current(*machine), "w-nothing");
    ASSERT_EQ(machine->GetPath(), (std::vector<int32_t>{machine->FindState(eTag("other"))}));
    EXPECT_TRUE(Act(*machine, "hold-rifle", KindSwitch));
    EXPECT_EQ(machine->GetRequestStatus(eTag("hold-rifle")), 2);
    EXPECT_EQ(Current(*machine), "w-nothing");
    EXPECT_EQ(machine->GetPath(), (std::vector<int32_t>{machine->FindState(eTag("other"))}));
}

TEST_F(Fsm, AJobsExitTag)
{
    const char text[] = R"("script"
      {state "idle" {tag "idle"} {to "hall"}}
      {state "hall" {tag "hall"} {to "work"} {to "idle"}}
      {state "work" {tag "work"} {to "idle"} {to "done"}}
      {state "done" {tag "done"} {to "idle"}}
      {start "idle"}
      {switch "fin" {link "work" "done"}}
      {request "work" {duration 1} {exit "done"}}
      {request "done" {switch "fin" 1}}
    )";
    // Finished inside its state: the exit switch is asked for and taken.
    eRefPtr<Actor::eFsm> machine = Start(text);
    Act(*machine, "work", KindJob);
    machine->Update();
    ASSERT_EQ(Current(*machine), "work");
    EXPECT_EQ(machine->GetRequestStatus(eTag("work")), 3);
    machine->Update();
    EXPECT_EQ(machine->GetRequestStatus(eTag("work")), 1);
    EXPECT_EQ(machine->GetRequestStatus(eTag("done")), 1);
    EXPECT_EQ(Current(*machine), "done");
    EXPECT_EQ(machine->GetPhase(), PhaseInside);

    // Finished on its way: the end of the walk moves to the exit's partner.
    eRefPtr<Actor::eFsm> walker = Start(text);
    Script(*walker).waitOn["hall"] = {"door"};
    Act(*walker, "work", KindJob);
    walker->Update();
    ASSERT_EQ(Current(*walker), "hall");
    ASSERT_EQ(walker->GetPath(), (std::vector<int32_t>{walker->FindState(eTag("work"))}));
    walker->Update();
    walker->Update();
    EXPECT_EQ(walker->GetRequestStatus(eTag("work")), 1);
    EXPECT_EQ(walker->GetPath(), (std::vector<int32_t>{walker->FindState(eTag("done"))}));
    walker->RemoveWait(eTag("door"));
    walker->Update();
    EXPECT_EQ(Current(*walker), "done");
}

TEST_F(Fsm, ThePathSearchHonoursSubsetsAndConditions)
{
    const char text[] = R"("script"
      {state "start" {tag "home"} {to "low"} {to "high"} {to "gate"}}
      {state "low" {tag "low"} {to "goal"} {to "start"}}
      {state "high" {tag "high"} {tag "steep"} {to "goal"} {to "start"}}
      {state "gate" {condition "key"} {to "goal"}}
      {state "goal" {tag "goal"} {tag "key"} {to "start"}}
      {start "start"}
      {subset "flat" {disable "steep"}}
      {subset "none" {disable} {enable "high"}}
      {request "goal"} {request "key"} {request "home"}
    )";
    eRefPtr<Actor::eFsm> machine = Start(text);
    // The gate passes only a search for "key"; the last declared way is tried first.
    Act(*machine, "goal");
    EXPECT_EQ(machine->GetPath(), (std::vector<int32_t>{machine->FindState(eTag("goal"))}));
    EXPECT_EQ(Current(*machine), "high");
    eRefPtr<Actor::eFsm> keyed = Start(text);
    Act(*keyed, "key");
    EXPECT_EQ(Current(*keyed), "gate");
    machine = Start(text);
    // A disabled state is not entered by the search.
    EXPECT_TRUE(machine->SetSubset(eTag("flat")));
    EXPECT_FALSE(machine->GetStates()[size_t(machine->FindState(eTag("high")))].IsEnabled());
    Act(*machine, "goal");
    EXPECT_EQ(Current(*machine), "low");
    // An unknown subset warns and changes nothing.
    TestSupport::LogCapture log;
    EXPECT_FALSE(machine->SetSubset(eTag("steepest")));
    EXPECT_TRUE(log.Contains("subset `steepest` not found", 2));
    EXPECT_FALSE(machine->GetStates()[size_t(machine->FindState(eTag("high")))].IsEnabled());
    EXPECT_EQ(machine->GetCurrentSubset()->name, eTag("flat"));
    // Rules apply in order: an empty tag list matches every state.
    EXPECT_TRUE(machine->SetSubset(eTag("none")));
    for (const eState& state : machine->GetStates())
        EXPECT_EQ(state.IsEnabled(), state.name == eTag("high")) << state.name.Str();
}

TEST_F(Fsm, TheHandlerSeesTheChangedPartsThenTheState)
{
    eRefPtr<Actor::eFsm> machine = Start(R"("script"
      {split 2}
      {state "stand" {tag "stand"} {split "up" "empty"} {to "crouch"} {to "aim"}}
      {state "crouch" {tag "crouch"} {split "down" "empty"} {to "aim"}}
      {state "aim" {tag "aim"} {split "down" "rifle"} {to "stand"}}
      {start "stand"}
      {request "aim"} {request "stand"}
    )");
    eScriptHandler& script = Script(*machine);
    EXPECT_EQ(script.attaches, 1);
    EXPECT_EQ(script.GetActor(), &actor);
    EXPECT_EQ(script.calls, (std::vector<std::string>{"-0:linked", "+0:up", "-1:linked", "+1:empty", "+stand"}));
    script.calls.clear();
    Act(*machine, "aim");
    machine->Update();
    Act(*machine, "stand");
    machine->Update();
    EXPECT_EQ(script.calls, (std::vector<std::string>{"-stand", "-0:up", "+0:down", "-1:empty", "+1:rifle", "+aim",
                                                       "-aim", "-0:down", "+0:up", "-1:rifle", "+1:empty", "+stand"}));
    EXPECT_EQ(machine->GetCurrentParts(), (eTagList{eTag("up"), eTag("empty")}));
    // Attached again (a refresh): the handler is not attached twice.
    machine->AttachActor(&actor);
    EXPECT_EQ(script.attaches, 1);
}

TEST_F(Fsm, ValuesChainsAndStops)
{
    eRefPtr<Actor::eFsm> machine = Start(R"("script"
      {state "idle" {tag "idle"} {to "pick"} {to "hold"}}
      {state "pick" {tag "pick"} {transit "hold"}}
      {state "hold" {tag "hold"} {to "idle"}}
      {start "idle"}
      {request "pick"} {request "hold"} {request "idle"}
    )");
    // A value reaches the actor (message 5) when its request ends, and when
    // it is replaced; an inactive request is activated as a switch.
    machine->SetRequestValue(eTag("idle"), 4);
    EXPECT_EQ(machine->GetRequestStatus(eTag("idle")), 1); // done at once inside "idle"
    EXPECT_EQ(actor.values, (std::vector<int32_t>{4}));
    machine->SetRequestValue(eTag("hold"), 6);
    EXPECT_EQ(machine->GetRequestStatus(eTag("hold")), 2);
    machine->SetRequestValue(eTag("hold"), 0);
    EXPECT_EQ(actor.values, (std::vector<int32_t>{4, 6}));
    machine->StopAllRequests();
    machine->Update();
    ASSERT_EQ(Current(*machine), "hold");

    // An operation's chain: opened where its first request runs, kept while
    // its requests finish, closed by its end request.
    EXPECT_FALSE(Act(*machine, "pick", KindAction, ChainStart, "pick"));
    machine->Update();
    EXPECT_EQ(Current(*machine), "hold"); // through "pick" on to its default next
    EXPECT_EQ(machine->GetRequestStatus(eTag("pick")), 3);
    EXPECT_EQ(machine->GetChain(), "pick");
    EXPECT_TRUE(Act(*machine, "pick", KindAction, ChainStart, "pick"));
    EXPECT_EQ(machine->GetChain(), "pick");
    // A request inside another chain is no candidate until that chain is the machine's.
    EXPECT_FALSE(Act(*machine, "idle", KindState, ChainInside, "walk"));
    EXPECT_EQ(Current(*machine), "hold");
    EXPECT_TRUE(Act(*machine, "hold", KindSwitch, ChainEnd, "pick"));
    EXPECT_EQ(machine->GetChain(), "none");
    EXPECT_EQ(machine->GetRequestStatus(eTag("idle")), 2);
    // Stopping a chain deactivates its requests and leaves the machine's chain.
    machine->SetStartState(eTag("hold"), "walk");
    EXPECT_EQ(machine->GetChain(), "walk");
    machine->StopChain("walk");
    EXPECT_EQ(machine->GetChain(), "none");
    EXPECT_EQ(machine->GetRequestStatus(eTag("idle")), 1);
    // Stopping the empty name or an unknown one does nothing.
    machine->StopRequest(eTag::Empty());
    machine->StopRequest(eTag("nothing"));
    EXPECT_FALSE(machine->IsBusy());
}

TEST_F(Fsm, StateLookupsAndTheChecksumPart)
{
    eRefPtr<Actor::eFsm> machine = Start(kTriangle);
    EXPECT_EQ(machine->FindState(eTag("b")), 1);
    EXPECT_EQ(machine->FindState(eTag("z")), -1);
    EXPECT_EQ(machine->FindStateWithTags({eTag("walk")}), 2);
    EXPECT_EQ(machine->FindStateWithTags({}), 2);
    EXPECT_EQ(machine->FindStateWithTags({eTag("walk"), eTag("idle")}), -1);
    EXPECT_EQ(machine->GetStateName(0), eTag("a"));
    EXPECT_EQ(machine->GetStateName(9), eTag::Empty());
    EXPECT_TRUE(machine->CurrentStateHas(eTag("idle")));
    EXPECT_FALSE(machine->CurrentStateHas(eTag("run")));
    machine->SetStartState(eTag("b"), "patrol");
    EXPECT_EQ(machine->GetStartIndex(), 1);
    EXPECT_EQ(machine->GetChain(), "patrol");
    machine->SetStartState(eTag("z"), "none");
    EXPECT_EQ(machine->GetChain(), "patrol");
    // Four bytes: the current state's index; nothing for an unloaded machine.
    machine->SetState(eTag("c"));
    eSyncer syncer, expected, none;
    machine->WriteSyncState(syncer);
    const int32_t index = 2;
    expected.Add(&index, 4);
    EXPECT_EQ(syncer.GetCrc(), expected.GetCrc());
    Actor::eFsm::Empty().WriteSyncState(none);
    EXPECT_EQ(none.GetCrc(), eSyncer().GetCrc());
    // Its trace line names the module, not the path it was built at, so
    // traces of two builds compare.
    static std::vector<std::string> lines;
    lines.clear();
    eSyncer::SetTraceSink([](const std::string& line) { lines.push_back(line); });
    eSyncer traced;
    machine->WriteSyncState(traced);
    eSyncer::SetTraceSink(nullptr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("eFsm(", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(") CurrentState() = 2\r\n"), std::string::npos) << lines[0];
}

TEST_F(Fsm, ACopyHasItsOwnHandlerAndNoneOfTheRunningState)
{
    eRefPtr<Actor::eFsm> prototype = Load(kTriangle);
    prototype->SetSubset(eTag("nothing"));
    eRefPtr<Actor::eFsm> copy =
        eRefPtr<Actor::eFsm>::Adopt(static_cast<Actor::eFsm*>(prototype->Acquire(eResource::AcquireCopy)));
    EXPECT_TRUE(copy->IsLoaded());
    EXPECT_EQ(copy->GetStates().size(), 3u);
    EXPECT_EQ(copy->GetRequests().size(), 4u);
    EXPECT_EQ(copy->GetStartIndex(), 0);
    EXPECT_NE(&copy->GetHandler(), &prototype->GetHandler());
    EXPECT_EQ(copy->GetHandler().GetName(), "script");
    EXPECT_EQ(copy->GetHandler().GetMachine(), copy.Get());
    EXPECT_EQ(copy->GetCurrentState(), nullptr);
    EXPECT_EQ(copy->GetPhase(), PhaseOutside);
    EXPECT_EQ(copy->GetActor(), nullptr);
    copy->AttachActor(&actor);
    copy->Update();
    EXPECT_EQ(Current(*copy), "a");
    EXPECT_EQ(prototype->GetCurrentState(), nullptr);
    // The do-nothing handler is its own copy.
    EXPECT_EQ(Actor::Fsm::eHandler::DoNothing().Clone(), &Actor::Fsm::eHandler::DoNothing());
}

TEST_F(Fsm, DefaultNextStatesThatCycleAreWalkedBoundedAndWarnedOnce)
{
    TestSupport::LogCapture log;
    const char text[] = R"({state "a" {transit "b"} {to "c"}}
      {state "b" {transit "a"}}
      {state "c" {tag "c"}}
      {start "a"}
      {request "c"})";
    eRefPtr<Actor::eFsm> machine = Load(text);
    actor.SetDefinitionName("looper");
    machine->AttachActor(&actor);
    machine->Update();
    EXPECT_TRUE(machine->IsMoving());
    const std::string warning = "fsm: state \"b\" - walk cut after 7 states in one quant, default next states may "
                                "cycle (definition \"looper\", file \"/fsm/1.fsm\")";
    EXPECT_TRUE(log.Contains(warning, 2));
    machine->Update();
    size_t warnings = 0;
    for (const TestSupport::LogCapture::Line& line : log.Lines())
        warnings += line.text.find("walk cut") != std::string::npos;
    EXPECT_EQ(warnings, 1u);
    // A copy of the same description does not warn again.
    eRefPtr<Actor::eFsm> copy =
        eRefPtr<Actor::eFsm>::Adopt(static_cast<Actor::eFsm*>(machine->Acquire(eResource::AcquireCopy)));
    copy->AttachActor(&actor);
    copy->Update();
    warnings = 0;
    for (const TestSupport::LogCapture::Line& line : log.Lines())
        warnings += line.text.find("walk cut") != std::string::npos;
    EXPECT_EQ(warnings, 1u);
    // The walk never settles, so nothing is scheduled out of it; each quant
    // still ends.
    EXPECT_TRUE(machine->IsMoving());
}

TEST_F(Fsm, AHandlerThatRequestsFromInsideItsCallIsServedOnArrival)
{
    eRefPtr<Actor::eFsm> machine = Start(kTriangle);
    eScriptHandler& script = Script(*machine);
    bool asked = false;
    script.react = [&](int32_t part, const eTag& tag, bool entering) {
        if (part == -1 && entering && tag == eTag("c") && !asked) {
            asked = true;
            // The machine is moving: the request waits for the arrival.
            EXPECT_FALSE(Act(*machine, "idle"));
            EXPECT_EQ(Current(*machine), "c");
            EXPECT_TRUE(machine->IsInHandler());
        }
    };
    Act(*machine, "walk");
    machine->Update();
    EXPECT_TRUE(asked);
    EXPECT_FALSE(machine->IsInHandler());
    // Arrived in "c", the walk ran; then the handler's request took the machine on.
    EXPECT_EQ(script.calls, (std::vector<std::string>{"+a", "-a", "+c", "-c", "+a"}));
    EXPECT_EQ(Current(*machine), "a");
    EXPECT_EQ(machine->GetRequestStatus(eTag("idle")), 3);
    EXPECT_EQ(machine->GetRequestStatus(eTag("walk")), 3);
    machine->Update();
    EXPECT_EQ(machine->GetRequestStatus(eTag("walk")), 1);
}

// A holding request running in its state, then a forced state without its
// tag (a boarder's walk ending in "stand"): the request is over, and an
// equal request is served from the new state instead of being held off by
// a holder the machine has left.
TEST_F(Fsm, AForcedStateEndsTheRequestsRunningInTheStateItLeft)
{
    eRefPtr<Actor::eFsm> machine = Start(R"("script"
      {state "idle" {tag "idle"} {to "walk"} {to "held"}}
      {state "held" {tag "hold-back"} {to "idle"} {to "walk_held"}}
      {state "walk_held" {tag "move"} {tag "hold-back"} {to "held"}}
      {state "walk" {tag "move"} {to "idle"}}
      {start "idle"}
      {request "hold-back"} {request "move"}
    )");
    EXPECT_FALSE(Act(*machine, "hold-back", KindState));
    machine->Update();
    ASSERT_EQ(Current(*machine), "held");
    ASSERT_EQ(machine->GetRequestStatus(eTag("hold-back")), 3);
    machine->SetState(eTag("idle"));
    machine->Update();
    EXPECT_EQ(Current(*machine), "idle");
    EXPECT_EQ(machine->GetRequestStatus(eTag("hold-back")), 1) << "over with the state it ran in";
    EXPECT_FALSE(Act(*machine, "move", KindState));
    machine->Update();
    EXPECT_EQ(Current(*machine), "walk");
    EXPECT_EQ(machine->GetRequestStatus(eTag("move")), 3);
    // A request the forced state carries runs on.
    machine->SetState(eTag("walk_held"));
    machine->Update();
    EXPECT_EQ(machine->GetRequestStatus(eTag("move")), 3);
}

// A request is refused when the machine at rest has no way to it: no such
// request, no enabled state carrying it within reach, or a way leaving a
// state that a running hold of at least its priority keeps. Not refused: one
// its state carries, one whose priority preempts the hold, and any while the
// machine walks or is not loaded.
TEST_F(Fsm, ARequestIsRefusedOnlyWhenNoWayOrAHoldKeepsTheMachineFromIt)
{
    eRefPtr<Actor::eFsm> machine = Start(R"("script"
      {state "squat" {tag "squat"} {tag "hold"} {to "rise"} {to "crawl"}}
      {state "rise" {to "stand"}}
      {state "stand" {tag "up"} {tag "stand"} {tag "hold"} {to "squat"}}
      {state "crawl" {tag "low"} {tag "hold"} {to "squat"}}
      {state "roof" {tag "roof"}}
      {start "squat"}
      {subset "flat" {disable "low"}}
      {request "hold"} {request "squat"} {request "up"} {request "stand" {priority 1}} {request "low"} {request "roof"}
    )");
    EXPECT_TRUE(Act(*machine, "hold", KindState));
    const struct
    {
        const char* name;
        bool refused;
    } held[] = {
        {"squat", false}, // his state carries it
        {"low", false},   // the way keeps the hold
        {"up", true},     // the way up leaves the hold, of the same priority
        {"stand", false}, // a higher priority preempts the hold
        {"roof", true},   // no way there
        {"nowhere", true}, // no such request
    };
    for (const auto& one : held)
        EXPECT_EQ(machine->Refuses(eTag(one.name)), one.refused) << one.name;
    ASSERT_TRUE(machine->SetSubset(eTag("flat")));
    EXPECT_TRUE(machine->Refuses(eTag("low"))) << "its only state disabled";
    machine->StopRequest(eTag("hold"));
    EXPECT_FALSE(machine->Refuses(eTag("up"))) << "the hold gone";
    Act(*machine, "up");
    ASSERT_TRUE(machine->IsMoving());
    EXPECT_FALSE(machine->Refuses(eTag("roof"))) << "judged at rest only";
    eRefPtr<Actor::eFsm> unloaded = eRefPtr<Actor::eFsm>::Adopt(new Actor::eFsm());
    EXPECT_FALSE(unloaded->Refuses(eTag("roof")));
}

// Small machines made at random (cycles, self loops, disabled states,
// conditions, interrupts, holds of lower, equal and higher priority): the
// refusal judged at rest must be what asking shows. A refused request never
// runs however long it is asked; one not refused runs within a walk of the
// machine's size. A machine held mid-walk by its handler is never refused.
TEST_F(Fsm, ARefusalAgreesWithWhatAskingForTheRequestDoesOnRandomMachines)
{
    std::mt19937 random(20270102u);
    const auto pick = [&](int below) { return int(random() % uint32_t(below)); };
    const char* const targets[] = {"a", "b", "c"};
    int refused = 0, taken = 0, blocked = 0, mid = 0;
    for (int round = 0; round < 250; ++round) {
        const int count = 2 + pick(5);
        std::string text = "\"script\"\n";
        bool holdAnywhere = false;
        for (int s = 0; s < count; ++s) {
            text += "{state \"s" + std::to_string(s) + "\"";
            for (const char* tag : {"a", "b", "c", "h", "x"})
                if (pick(3) == 0) {
                    text += std::string(" {tag \"") + tag + "\"}";
                    holdAnywhere = holdAnywhere || tag[0] == 'h';
                }
            if (s > 0 && pick(6) == 0)
                text += std::string(" {condition \"") + targets[pick(3)] + "\"}";
            for (int t = 0; t < count; ++t)
                if (pick(3) == 0)
                    text += " {to \"s" + std::to_string(t) + "\"}";
            text += "}\n";
        }
        text += "{start \"s0\"}\n{subset \"off\" {disable \"x\"}}\n";
        text += "{request \"h\" {priority " + std::to_string(pick(3)) + "}}\n";
        for (const char* tag : targets)
            text += std::string("{request \"") + tag + "\" {priority " + std::to_string(pick(3)) + "}" +
                    (pick(5) == 0 ? " {interrupt}" : "") + "}\n";
        const bool hold = holdAnywhere && pick(3) != 0;
        const bool subset = pick(2) == 0;
        const int waitIn = pick(4) == 0 ? pick(count) : -1;
        SCOPED_TRACE(text + (hold ? "held" : "") + (subset ? " off" : ""));

        for (const char* target : targets) {
            // The same machine anew for each request asked.
            eRefPtr<Actor::eFsm> machine = Start(text);
            if (hold) {
                Act(*machine, "h", KindState);
                for (int q = 0; q < 2 * count && machine->GetRequestStatus(eTag("h")) != 3; ++q)
                    machine->Update();
            }
            if (subset) {
                ASSERT_TRUE(machine->SetSubset(eTag("off")));
            }
            if (waitIn >= 0) {
                // The handler holds the machine entering the state: a walk there stays under way.
                Script(*machine).waitOn["s" + std::to_string(waitIn)] = {"w"};
                machine->SetState(eTag("s" + std::to_string(waitIn)));
                machine->Update();
                ASSERT_TRUE(machine->IsMoving());
                EXPECT_FALSE(machine->Refuses(eTag(target))) << target << " asked mid-walk";
                ++mid;
                continue;
            }
            ASSERT_FALSE(machine->IsMoving());
            const bool heldNow = machine->GetRequestStatus(eTag("h")) == 3;
            const bool judged = machine->Refuses(eTag(target));
            bool ran = false;
            for (int q = 0; q < 3 * count + 2 && !ran; ++q) {
                ran = Act(*machine, target) || machine->GetRequestStatus(eTag(target)) == 3;
                machine->Update();
            }
            EXPECT_EQ(judged, !ran) << target;
            (judged ? refused : taken) += 1;
            if (judged && heldNow) {
                // Refused for the hold alone when it runs once the hold goes.
                machine->StopRequest(eTag("h"));
                for (int q = 0; q < 3 * count + 2 && !ran; ++q) {
                    ran = Act(*machine, target) || machine->GetRequestStatus(eTag(target)) == 3;
                    machine->Update();
                }
                blocked += ran;
            }
        }
    }
    // The draw covers every answer.
    EXPECT_GT(refused, 50);
    EXPECT_GT(taken, 50);
    EXPECT_GT(blocked, 10);
    EXPECT_GT(mid, 20);
}
