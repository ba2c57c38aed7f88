// The brain base and its state tree on bare brains: the quant's order
// steps, the update's passes, the suspension count, the checksum's levels,
// the brain block and the waypoint route.
#include "OrderTestSupport.h"

#include "core/eCRC32.h"
#include "core/eConsoleVar.h"
#include "core/eQuantControl.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eGameEntity.h"
#include "io/eIOStreamMemory.h"
#include "scene/eSceneState.h"
#include "TestSupport.h"
#include "units/actor/eActor.h"
#include "units/actor/eWaypointIterator.h"
#include "units/eBrain.h"
#include "units/eOrderComplex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace OrderTest;

namespace {

using Actor::eBrain;
using Actor::eBrainEvent;
using Actor::eBrainState;

// One log shared by the states, the orders and the tests. Entries are compared in sequence, so a
// test clears it after its set-up steps and before the step it measures.
std::vector<std::string>& Events()
{
    static std::vector<std::string> events;
    return events;
}

// A state that writes down "<name> <code> <param>" and counts its passes.
class eRecState : public eBrainState
{
public:
    // The tag is optional: without one the state's tag set stays as it was built. Chain() uses
    // this for the root, which has a name but no tag.
    explicit eRecState(std::string kind, std::string tag = std::string())
    {
        name = std::move(kind);
        if (!tag.empty())
            tags.Add(tag);
    }
    // Written as plain numbers, so "idle 4 1" reads as state idle, event code 4, parameter 1. The
    // expected lists below depend on this exact format.
    void OnEvent(const eBrainEvent& event) override
    {
        Events().push_back(name + " " + std::to_string(event.code) + " " + std::to_string(event.param));
    }
    // The entry is written before the hook runs, so it stands even when the hook replaces the tree
    // this state belongs to.
    void CheckTransitions() override
    {
        Events().push_back(name + " check");
        if (check)
            check(*this);
    }
    void Update() override { Events().push_back(name + " update"); }
    // Empty by default, so a pass over an untouched state only logs. Tests set it to act from
    // inside a running update.
    std::function<void(eRecState&)> check;
};

class Brains : public OrderFixture
{
protected:
    // The order fixture comes up first and the brain base is registered on top of it; TearDown
    // releases them in the reverse order.
    void SetUp() override
    {
        OrderFixture::SetUp();
        Actor::RegisterBrainBase();
        Events().clear();
        // Every test starts at game time 1000. Deadlines below are counted from it, for example a
        // delay of 20 falls due at 1020.
        eQuantControl::Instance().SetGameTime(1000);
    }
    // Puts back the process-wide values a test may have changed, so that the next one does not
    // start with a foreign sync level or route services.
    void TearDown() override
    {
        // The checksum test leaves this at 3 after its loop; the other tests count on 1.
        Entity::mp_syncLevel.value = 1;
        Helper::WaypointServices() = Helper::eWaypointServices();
        Actor::BrainServices() = Actor::eBrainServices();
        Actor::ReleaseBrainBase();
        OrderFixture::TearDown();
    }
    // Writes the brain without a prototype to compare with and returns the text. The mask is a
    // global the save reads, so it is set just for the write.
    static std::string Save(const eBrain& brain, uint32_t mask)
    {
        Scene::SetSaveContentMask(mask);
        IO::eMemoryStream stream(1024);
        {
            // The writer is closed and destroyed in its own scope before the stream's bytes are
            // read below.
            eSDLWriter writer(stream);
            brain.Save(writer, nullptr);
            writer.Close();
        }
        // Back to 0, so a later save that does not go through this helper is a map save.
        Scene::SetSaveContentMask(0);
        // The length is passed along, so the text ends where the stream ends and needs no closing
        // zero in the buffer.
        return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    }
    static void Load(eBrain& brain, const std::string& text)
    {
        eSDLReader reader(eSDLSource{text});
        brain.Load(reader);
    }
    // Root "soldier" > "idle" > "wait" > "leaf", each the active child.
    static std::vector<eRecState*> Chain(eBrain& brain, int depth)
    {
        // Four names, so depth may be 4 at most. A depth of 0 would still make a root, which is
        // why a test that wants none must skip the call.
        static const char* const names[] = {"soldier", "idle", "wait", "leaf"};
        // The tree belongs to the brain once it is attached; the returned pointers are only for
        // looking and end with the brain or with the next SetRootState.
        std::vector<eRecState*> chain{new eRecState(names[0])};
        brain.SetRootState(chain[0]);
        for (int i = 1; i < depth; ++i) {
            chain.push_back(new eRecState(names[i], names[i]));
            chain[i - 1]->ActivateChild(chain[i - 1]->AddChild(chain[i]));
        }
        // Attaching and activating send events of their own. They are dropped here so that a
        // test's list begins with its own step.
        Events().clear();
        return chain;
    }
};

// ---- states

TEST_F(Brains, LeavingAStateLeavesItsActiveChainDeepestFirstAndMakesTheParentCurrent)
{
    eBrain brain;
    const std::vector<eRecState*> chain = Chain(brain, 4);
    chain[1]->Leave(4);
    // Code 4 goes down from the state that is left to the deepest one, then code 3 comes back up
    // to each parent. The 4 given to Leave appears on the outer pair, "idle 4 4" and "soldier 3
    // 4"; the states further down are left with 2.
    EXPECT_EQ(Events(), (std::vector<std::string>{"idle 4 4", "wait 4 2", "leaf 4 2", "wait 3 2", "idle 3 2",
                                                  "soldier 3 4"}));
    EXPECT_EQ(brain.GetCurrentState(), chain[0]);
    // Both links are cut: the root forgets idle, and idle forgets wait, so activating idle again
    // would not revive the old chain.
    EXPECT_EQ(chain[0]->GetActiveChild(), nullptr);
    EXPECT_EQ(chain[1]->GetActiveChild(), nullptr);
    EXPECT_NE(brain.flags & eBrain::FlagTransition, 0u);
    // The root is never left.
    Events().clear();
    chain[0]->Leave(0);
    EXPECT_TRUE(Events().empty());
}

TEST_F(Brains, SwitchingToTheActiveChildLeavesAndReentersIt)
{
    eBrain brain;
    const std::vector<eRecState*> chain = Chain(brain, 2);
    // Asking for the child that is already active is not a no-op. It is left with 1, the parent
    // hears of that, and then it is entered again with code 2.
    chain[0]->SwitchChild(chain[1]);
    EXPECT_EQ(Events(), (std::vector<std::string>{"idle 4 1", "soldier 3 1", "idle 2 0"}));
    EXPECT_EQ(chain[0]->GetActiveChild(), chain[1]);
    EXPECT_EQ(brain.GetCurrentState(), chain[1]);
}

TEST_F(Brains, LeafTagsAndPathNames)
{
    eBrain brain;
    const std::vector<eRecState*> chain = Chain(brain, 3);
    // The root reports the tags of the deepest active state, here wait, two levels below it.
    EXPECT_TRUE(chain[0]->LeafTags().Contains(eTag("wait")));
    EXPECT_TRUE(chain[2]->LeafTags().Size() == 0) << "no active child: the empty set, not its own";
    // The label is added to the state's own name after a dot, and so it also shows inside the path
    // of each state below it.
    chain[1]->SetLabel("wait", false);
    EXPECT_EQ(chain[1]->PathName(), "/soldier/idle.wait");
    EXPECT_EQ(chain[2]->PathName(), "/soldier/idle.wait/wait");
}

TEST_F(Brains, NoticesSayOnceWhetherTheirOrdersRan)
{
    struct eCase
    {
        const char* what;
        bool run;
        std::vector<std::string> events;
    };
    const eCase cases[] = {
        {"ran, then deleted", true, {"soldier 9 1"}},
        {"dropped before it ran", false, {"soldier 9 0"}},
    };
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.what);
        eBrain brain;
        Chain(brain, 1);
        // The notice sends code 9 to the root. Its parameter carries the outcome: 1 when the order
        // ran, 0 when it was dropped before that.
        brain.SetOrder(Order::eNotifyState::Create(brain.GetRootState(), 9));
        if (c.run)
            brain.Quant();
        // In the first case the notice has already reported during the quant, so this drop must
        // not add a second entry.
        brain.SetOrder(nullptr);
        EXPECT_EQ(Events(), c.events);
        Events().clear();
    }
    // A brain that goes takes its states along: its notices stay silent.
    {
        // Held by pointer so that the brain can be destroyed before the log is checked.
        auto brain = std::make_unique<eBrain>();
        Chain(*brain, 1);
        brain->SetOrder(Order::eNotifyState::Create(brain->GetRootState(), 9));
        brain.reset();
        EXPECT_TRUE(Events().empty());
    }
}

TEST_F(Brains, ReplacingTheRootDropsTheOrderFirstSoNoNoticeReachesAFreedState)
{
    eBrain brain;
    std::vector<eRecState*> chain = Chain(brain, 2);
    // The notice sits inside a stack here, so the drop has to reach the orders within it and not
    // just the outermost one.
    auto* order = new eComplexOrder();
    order->Push(Order::eNotifyState::Create(chain[1], 5));
    brain.SetOrder(order);
    // One more kept where the tree does not reach: the own stack.
    brain.GetOrders().Push(Order::eNotifyState::Create(chain[1], 6));
    brain.SetRootState(new eRecState("civilian"));
    // "idle 5 0" comes first: the old order goes while idle still exists, and only then is the new
    // root entered with code 1. The other way round, the notice would call into a freed state.
    EXPECT_EQ(Events(), (std::vector<std::string>{"idle 5 0", "civilian 1 0"}));
    Events().clear();
    // The state it named is gone: dropping the notice calls nothing (ASan).
    brain.Reset(1);
    EXPECT_TRUE(Events().empty());
}

// A state that runs a call on one event code.
class eReactState : public eRecState
{
public:
    using eRecState::eRecState;
    // Logs first, then reacts. The exchange empties the call before running it, so it happens at
    // most once even if it brings the same event back to this state.
    void OnEvent(const eBrainEvent& event) override
    {
        eRecState::OnEvent(event);
        if (event.code == on && react)
            std::exchange(react, {})();
    }
    int32_t on = 0;
    std::function<void()> react;
};

// A scripted order that says whether it was deleted under its own call.
class eNotedOrder : public eScripted
{
public:
    using eScripted::eScripted;
    // The flag tells a deletion from inside Process apart from one after it returned; the test
    // counts both texts.
    ~eNotedOrder() override { Events().push_back(label + (calling ? " deleted under its call" : " deleted")); }
    // The flag is written again after the scripted call, so this object has to outlive whatever
    // that call does to its brain. The report is kept in a local for the same reason: nothing
    // follows the flag but the return.
    int Process(int phase) override
    {
        calling = true;
        const int report = eScripted::Process(phase);
        calling = false;
        return report;
    }
    bool calling = false;
};

TEST_F(Brains, ABrainOrderDroppedUnderItsOwnRunGoesAfterItAndTheNewOneStays)
{
    // A notice whose state issues its next order at once, as a single order,
    // inside a stack, after TakeControl (the freed stack's address is free
    // for the new one), or replaces the whole tree.
    enum eHow { Single, Stack, TakeControl, NewRoot };
    for (const eHow how : {Single, Stack, TakeControl, NewRoot}) {
        SCOPED_TRACE(how);
        // A new brain and tree for each case, since a case may have thrown the whole tree away.
        auto brain = std::make_unique<eBrain>();
        auto* root = new eReactState("soldier");
        brain->SetRootState(root);
        auto* order = new eNotedOrder({0}, false, "first");
        // The captures are references to this round's locals. That holds because the order is
        // processed within the same round of the loop.
        order->call = [&] {
            // The old root belongs to the tree just replaced, so this branch returns without
            // touching it again.
            if (how == NewRoot) {
                brain->SetRootState(new eRecState("civilian"));
                return;
            }
            // Taking control drops the running stack first, so the new one is made while the old
            // one's call is still open.
            if (how == TakeControl)
                root->TakeControl();
            if (how == Single)
                root->SetBrainOrder(new eNotedOrder({1}, false, "next"));
            else
                root->NewBrainOrder()->Push(new eNotedOrder({1}, false, "next"));
        };
        if (how == Single) {
            brain->SetOrder(order);
        } else {
            auto* stack = new eComplexOrder();
            stack->Push(order);
            stack->Push(new eNotedOrder({0}, false, "behind"), 0);
            brain->SetOrder(stack);
        }
        // Entering the root was logged as well; from here on only the quant's entries count.
        Events().clear();
        brain->Quant();
        // Deletions are counted instead of comparing the whole list, because the other entries
        // differ between the four ways.
        EXPECT_EQ(std::count(Events().begin(), Events().end(), "first deleted"), 1) << testing::PrintToString(Events());
        EXPECT_EQ(std::count(Events().begin(), Events().end(), "first deleted under its call"), 0);
        EXPECT_EQ(std::count(Trace().begin(), Trace().end(), "behind:0"), 0) << "a dropped stack starts nothing more";
        if (how == NewRoot) {
            EXPECT_EQ(brain->GetBrainOrder(), nullptr);
        } else {
            ASSERT_NE(brain->GetBrainOrder(), nullptr) << "the new order is kept";
            Events().clear();
            // One quant finishes the new order, and its single deletion shows that it was neither
            // lost nor freed twice.
            brain->Quant();
            EXPECT_EQ(std::count(Events().begin(), Events().end(), "next deleted"), 1);
        }
        // Cleared per case, since the next one searches this trace for "behind:0" again.
        Trace().clear();
    }
    // An order that frees its brain: it goes once its call returned.
    auto brain = std::make_unique<eBrain>();
    auto* order = new eNotedOrder({1}, false, "first");
    order->call = [&] { brain.reset(); };
    // The smart pointer is emptied in the middle of the call, so the quant is started through a
    // plain pointer. This pointer is dead afterwards and is not used again.
    eBrain* raw = brain.get();
    raw->SetOrder(order);
    Events().clear();
    raw->Quant();
    // The single entry without "under its call" shows that the order outlived its brain until
    // Process had returned.
    EXPECT_EQ(Events(), (std::vector<std::string>{"first deleted"}));
}

TEST_F(Brains, AStateThatReplacesTheTreeEndsThePassAndTheBroadcastThere)
{
    // In its check: the rest of the chain is freed, nothing of it is called.
    {
        eBrain brain;
        std::vector<eRecState*> chain = Chain(brain, 3);
        chain[0]->check = [&](eRecState&) { brain.SetRootState(new eRecState("civilian")); };
        brain.RunUpdate();
        // Neither "idle check" nor any update follows: the pass stops as soon as its tree is gone,
        // and the new root waits for the next pass.
        EXPECT_EQ(Events(), (std::vector<std::string>{"soldier check", "civilian 1 0"}));
        EXPECT_EQ(brain.GetCurrentState(), brain.GetRootState());
        Events().clear();
        // The second pass starts afresh at the new root. As the only state it is also the deepest,
        // so it gets both the check and the update.
        brain.RunUpdate();
        EXPECT_EQ(Events(), (std::vector<std::string>{"civilian check", "civilian update"}));
    }
    // In its handler of a broadcast (a reset's event 7).
    {
        eBrain brain;
        auto* root = new eReactState("soldier");
        brain.SetRootState(root);
        auto* child = new eRecState("idle");
        root->ActivateChild(root->AddChild(child));
        // The root is the first to hear the broadcast, so its reaction frees the child before the
        // child's turn comes.
        root->on = 7;
        root->react = [&] { brain.SetRootState(new eRecState("civilian")); };
        Events().clear();
        brain.Reset(0x100 | 0x200);
        // No "idle 7 0" follows. It could only come from a child that went with the old tree.
        EXPECT_EQ(Events(), (std::vector<std::string>{"soldier 7 0", "civilian 1 0"}));
    }
}

TEST_F(Brains, AnUnknownStateNameIsFatalAndNamesWhere)
{
    // The second argument only says where the name came from; it ends up in brackets in the
    // message.
    EXPECT_FATAL(eBrainState::Create("nobody", "soldier#7"), "try to create unknown state - \"nobody\" (soldier#7)");
    eBrain brain;
    // Written with a capital on purpose, while the kind below is registered in lower case.
    brain.stateName = "Soldier";
    // Static, so the kind lives on after the test body and a registration that refers to it stays
    // valid.
    static Actor::eBrainStateKind kind;
    eBrainState::Register(kind, "soldier", []() -> eBrainState* { return new eRecState("soldier"); }, 2);
    brain.Start();
    ASSERT_NE(brain.GetRootState(), nullptr) << "found without case";
    EXPECT_EQ(Events(), (std::vector<std::string>{"soldier 1 0"}));
}

// ---- update

TEST_F(Brains, UpdateRunsTheStatePassOnlyWhenItMay)
{
    struct eCase
    {
        const char* what;
        int depth;
        uint32_t flags;
        bool order;
        std::vector<std::string> events;
    };
    // The 1 is a manual suspension count of one, as Suspend(true) leaves it, while FlagSuspended
    // is a bit outside that count. Either is enough to stop the whole pass. A brain order stops
    // less: the checks still run down the chain, only the leaf's update is left out.
    const eCase cases[] = {
        {"no root", 0, 0, false, {}},
        {"suspended", 2, 1, false, {}},
        {"disabled", 2, eBrain::FlagSuspended, false, {}},
        {"free", 2, 0, false, {"soldier check", "idle check", "idle update"}},
        {"with a brain order", 2, 0, true, {"soldier check", "idle check"}},
    };
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.what);
        eBrain brain;
        if (c.depth)
            Chain(brain, c.depth);
        // Added to the default flags, not assigned, so the rest of the brain's start state stays
        // in place.
        brain.flags |= c.flags;
        if (c.order)
            brain.SetOrder(new eScripted({0}));
        // Set-up entries are dropped again, as giving the order comes after Chain() cleared the
        // log.
        Events().clear();
        brain.RunUpdate();
        EXPECT_EQ(Events(), c.events);
        EXPECT_TRUE(brain.weaponRangeTimer.IsArmed()) << "the weapon range comes first";
        // On a bare brain the range comes out as 1e38, and it does so in the suspended and
        // rootless cases too, because this step does not depend on the state pass.
        EXPECT_EQ(brain.weaponRange, 1e38f);
    }
}

TEST_F(Brains, ATransitionEndsThePassWithEventFive)
{
    eBrain brain;
    std::vector<eRecState*> chain = Chain(brain, 3);
    // Idle takes control from the middle of the chain, so wait below it is no longer current and
    // gets neither a check nor an update in this pass.
    chain[1]->check = [](eRecState& state) { state.TakeControl(); };
    brain.RunUpdate();
    // Idle hears code 5 after its own check has returned, and its update is left for a later pass.
    EXPECT_EQ(Events(), (std::vector<std::string>{"soldier check", "idle check", "idle 5 0"}));
    EXPECT_EQ(brain.GetCurrentState(), chain[1]);
}

TEST_F(Brains, AStatePassBegunInsideAnotherKeepsTheOuterChain)
{
    eBrain outer, inner;
    std::vector<eRecState*> outerChain = Chain(outer, 3);
    std::vector<eRecState*> innerChain = Chain(inner, 2);
    // Both chains are built with the same names, so the inner one is renamed to tell the two apart
    // in the shared log.
    innerChain[0]->name = "inner";
    innerChain[1]->name = "inner.child";
    outerChain[1]->check = [&](eRecState&) { inner.RunUpdate(); };
    outer.RunUpdate();
    // The outer walk goes on with wait after the inner pass has ended. A list of states shared
    // between passes would have been overwritten by the inner chain at that point.
    EXPECT_EQ(Events(), (std::vector<std::string>{"soldier check", "idle check", "inner check", "inner.child check",
                                                  "inner.child update", "wait check", "wait update"}));
}

TEST_F(Brains, MayIssueRefusesOnceTheAskingTokenIssuedTheOrder)
{
    eBrain brain;
    std::vector<eRecState*> chain = Chain(brain, 1);
    // Only the address serves as the identity, the value is not used. Static gives one address for
    // both passes.
    static const int token = 0;
    std::vector<bool> answers;
    chain[0]->check = [&](eRecState& state) {
        // The first pass finds no order from this token and may issue. In the second that order
        // still stands, because no quant ran in between, so the answer is no.
        const bool may = state.MayIssue(&token);
        answers.push_back(may);
        if (may)
            state.SetBrainOrder(new eScripted({0}));
    };
    brain.RunUpdate();
    brain.RunUpdate();
    EXPECT_EQ(answers, (std::vector<bool>{true, false}));
}

TEST_F(Brains, TheWeaponRangeIsRefreshedOnceASecondAndCatchesUp)
{
    eBrain brain;
    brain.RunUpdate();
    // The first deadline lies somewhere within the second after the start, not on a fixed tick, so
    // only its bounds are checked.
    const int32_t first = brain.weaponRangeTimer.GetDeadline();
    EXPECT_GE(first, 1000);
    EXPECT_LT(first, 2000);
    // Three whole periods are overdue now. Each pass moves the deadline on by one period of 1000
    // instead of jumping to the present, so it reads first + 1000, + 2000, + 3000.
    eQuantControl::Instance().SetGameTime(first + 3500);
    for (int step = 1; step <= 3; ++step) {
        brain.RunUpdate();
        EXPECT_EQ(brain.weaponRangeTimer.GetDeadline(), first + 1000 * step);
    }
}

// ---- quant

TEST_F(Brains, QuantRunsTheBrainOrderTheDelayedOrdersAndTheOwnStack)
{
    eBrain brain;
    brain.SetOrder(new eScripted({0, 1}, false, "brain"));
    EXPECT_EQ(brain.flags & eBrain::FlagRunOrders, 0u) << "a brain order stops the own stack";
    // With an empty stack and no delay, the order goes to the own stack at once. It cannot start
    // yet, as the brain order has cleared the run flag.
    brain.QueueOrder(new eScripted({0}, false, "own"), {1, 0});
    brain.Quant();
    brain.Quant();
    // The second quant ends the brain order and sets the run flag again without outside help.
    EXPECT_EQ(brain.GetBrainOrder(), nullptr);
    EXPECT_NE(brain.flags & eBrain::FlagRunOrders, 0u) << "dropping it lets the stack run again";
    brain.Quant();
    // The stack runs in the quant that dropped the brain order.
    EXPECT_EQ(Trace(), (std::vector<std::string>{"brain:0", "brain:1", "own:0", "own:1"}));

    // Disabled: the brain order runs once and goes, the own stack waits.
    Trace().clear();
    eBrain disabled;
    disabled.flags |= eBrain::FlagSuspended;
    disabled.QueueOrder(new eScripted({0}, false, "own"), {1, 0});
    disabled.SetOrder(new eScripted({0}, false, "brain"));
    disabled.Quant();
    // The second quant is there to show that the own stack stays still even when no brain order is
    // in its way any more.
    disabled.Quant();
    EXPECT_EQ(disabled.GetBrainOrder(), nullptr);
    EXPECT_EQ(Trace(), (std::vector<std::string>{"brain:0"}));
}

TEST_F(Brains, DelayedOrdersKeepTheirOrderAndWaitBehindTheStack)
{
    struct eCase
    {
        int32_t flags;
        bool dispatched;
    };
    // The queue flags decide about a busy stack: with 1 the order waits behind it, with 2 or with
    // 4 added it is sent out as soon as it is due.
    const eCase cases[] = {{1, false}, {2, true}, {4 | 1, true}};
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.flags);
        eBrain brain;
        // Goes straight to the empty stack and keeps it busy, which is why it is not among the two
        // timed orders counted below.
        brain.QueueOrder(new eScripted({0}, false, "running"), {1, 0});
        brain.QueueOrder(new eScripted({0}, false, "late"), {c.flags, 20});
        // Delay 0 behind a waiting entry waits too.
        brain.QueueOrder(new eScripted({0}, false, "next"), {2, 0});
        EXPECT_EQ(brain.TimedCount(), 2u);
        // Exactly the moment the late order falls due, 1000 + 20, so the limit itself counts as
        // due.
        eQuantControl::Instance().SetGameTime(1020);
        brain.Quant();
        // With flag 1 both stay. The second entry could go by its own flags, but it does not
        // overtake the one ahead of it.
        EXPECT_EQ(brain.TimedCount(), c.dispatched ? 0u : 2u);
        // Back to the start, so that the next case's delay is counted from 1000 again.
        eQuantControl::Instance().SetGameTime(1000);
    }
}

TEST_F(Brains, TheSuspensionCountSaturatesAndAnUnpairedReleaseChangesNothing)
{
    eBrain brain;
    // A release without a matching suspension must leave the count at 0. Wrapping below it would
    // fill the field.
    brain.Suspend(false);
    EXPECT_EQ(brain.ManualCount(), 0);
    EXPECT_FALSE(brain.IsSuspended());
    // More than the field holds: the count stops at 63, and the seven calls after that change
    // nothing.
    for (int i = 0; i < 70; ++i)
        brain.Suspend(true);
    EXPECT_EQ(brain.ManualCount(), 63);
    EXPECT_EQ(brain.flags & ~eBrain::kManualMask, eBrain::kDefaultState) << "no carry into bit 6";
    // This brain never boarded anything, so leaving must not take away one of the manual
    // suspensions.
    brain.SetBoarded(false);
    EXPECT_EQ(brain.ManualCount(), 63) << "not on board: no change";
}

TEST_F(Brains, TheChecksumGrowsWithTheSyncLevel)
{
    eBrain brain;
    brain.stateName = "soldier";
    Chain(brain, 1);
    brain.QueueOrder(new eScripted({0}, false, "own"), {1, 0});
    // Sets the global level and runs the brain's own writer; the expected value below is built by
    // hand from the same brain.
    const auto crc = [&](int level) {
        Entity::mp_syncLevel.value = level;
        eSyncer syncer;
        brain.WriteSyncState(syncer);
        return syncer.GetCrc();
    };
    // Rebuilds the byte stream the brain is meant to write at a level, so a change in the order,
    // width or number of fields makes this test fail.
    const auto expected = [&](int level) {
        std::vector<uint8_t> bytes;
        // Four bytes, lowest first: 0x01020304 goes in as 04 03 02 01 whatever machine runs the
        // test.
        const auto word = [&](uint32_t v) {
            for (int i = 0; i < 4; ++i)
                bytes.push_back(uint8_t(v >> (8 * i)));
        };
        // The length counts the closing zero. "soldier" is written as 8, then its seven letters
        // and a zero, 12 bytes in all.
        const auto text = [&](const std::string& s) {
            word(uint32_t(s.size() + 1));
            bytes.insert(bytes.end(), s.begin(), s.end());
            bytes.push_back(0);
        };
        word(brain.flags);
        // The route word: no walk.
        word(0);
        eSyncer syncer;
        // From level 2 on these fields follow. The numeric ones are zero on a bare brain, but they
        // still take up their bytes.
        if (level != 1) {
            word(0);
            bytes.push_back(0);
            word(0);
            text("soldier");
            text("soldier");
        }
        // Everything goes in as one block while the brain may add field by field; the sums agree
        // because only the byte sequence matters.
        syncer.Add(bytes.data(), bytes.size());
        // The third level adds the own stack through its own writer, on the same running sum. This
        // is why an order was queued above.
        if (level >= 3)
            brain.GetOrders().WriteSyncState(syncer);
        return syncer.GetCrc();
    };
    for (int level : {1, 2, 3})
        EXPECT_EQ(crc(level), expected(level)) << level;
}

// ---- the block

TEST_F(Brains, AMapSaveKeepsOnlyPropertiesAndWalker)
{
    eBrain brain;
    // These values differ from a fresh brain's, so each has something to lose in the map save and
    // something to bring back from the game save.
    brain.SetFireMode(2);
    brain.SetMoveMode(2);
    brain.SetMayLeave(false);
    brain.seenCorpses = 5;
    brain.QueueOrder(new eScripted({0}, false, "own"), {1, 0});
    const std::string map = Save(brain, 0);
    EXPECT_NE(map.find("{Properties"), std::string::npos) << map;
    EXPECT_NE(map.find("{Walker"), std::string::npos) << map;
    for (const char* word : {"Orders", "ZonePosition", "StayHere", "SeenCorpse"})
        EXPECT_EQ(map.find(word), std::string::npos) << word << ": " << map;
    EXPECT_NE(map.find("return"), std::string::npos) << map;

    const std::string game = Save(brain, Scene::SaveGameState);
    eBrain loaded;
    Load(loaded, game);
    EXPECT_EQ(loaded.FireMode(), 2);
    EXPECT_EQ(loaded.MoveMode(), 2);
    EXPECT_FALSE(loaded.MayLeave());
    EXPECT_EQ(loaded.seenCorpses, 5u);
    EXPECT_EQ(loaded.GetOrders().Count(), 1u);
    // Saving the loaded brain must give the same text again. That also covers fields not checked
    // one by one above.
    EXPECT_EQ(Save(loaded, Scene::SaveGameState), game);
}

// The return point stored where a soldier stood at the start goes with a
// game save whatever his move mode (he walks back to it after a state
// mark): a load would otherwise store where he stands at the load.
TEST_F(Brains, TheStoredReturnPointGoesWithAGameSaveInEveryMoveMode)
{
    for (int moveMode : {0, 1, 2}) {
        SCOPED_TRACE(moveMode);
        eBrain brain;
        brain.SetMoveMode(moveMode);
        // Both numbers have an exact float value, so they can be compared for equality after the
        // way through text.
        brain.zonePoint = Vector2(2700.0f, 1440.5f);
        const std::string game = Save(brain, Scene::SaveGameState);
        eBrain loaded;
        Load(loaded, game);
        EXPECT_EQ(loaded.zonePoint.x, 2700.0f) << game;
        EXPECT_EQ(loaded.zonePoint.y, 1440.5f) << game;
        EXPECT_EQ(Save(loaded, Scene::SaveGameState), game);
        EXPECT_EQ(Save(brain, 0).find("ZonePosition"), std::string::npos) << "a map keeps none";
    }
    eBrain none;
    // A brain that never stored a point writes no entry, so the load can tell "none" from a real
    // position.
    EXPECT_EQ(Save(none, Scene::SaveGameState).find("ZonePosition"), std::string::npos) << "none stored";
}

// The time of his last shot goes with a game save (his stance when hit and
// the targeting read it): a loaded soldier had it at 0, as if he had never
// fired. A save without it (an older one) reads as never.
TEST_F(Brains, TheLastAttackTimeGoesWithAGameSave)
{
    eBrain brain;
    brain.lastAttackTime = 11060;
    const std::string game = Save(brain, Scene::SaveGameState);
    eBrain loaded;
    Load(loaded, game);
    EXPECT_EQ(loaded.lastAttackTime, 11060) << game;
    EXPECT_EQ(Save(loaded, Scene::SaveGameState), game);

    eBrain never;
    const std::string plain = Save(never, Scene::SaveGameState);
    // The state block itself must be there, otherwise the load below would prove nothing about a
    // time missing from it.
    ASSERT_NE(plain.find("StateWord"), std::string::npos) << plain;
    eBrain older;
    // A value other than 0, so the check fails if the load simply leaves the field alone.
    older.lastAttackTime = 500;
    Load(older, plain);
    EXPECT_EQ(older.lastAttackTime, 0) << plain;
}

// A unit whose root is not its prototype's (a rifleman made a "civilian")
// keeps it in a saved game; one that has the prototype's writes none.
TEST_F(Brains, ARootOtherThanThePrototypesIsSavedAndLoaded)
{
    eBrain prototype;
    prototype.stateName = "soldier";
    eBrain brain;
    brain.stateName = "civilian";
    // Written out here because the Save helper passes no prototype, and the comparison with one is
    // the point of this test.
    Scene::SetSaveContentMask(Scene::SaveGameState);
    IO::eMemoryStream stream(1024);
    {
        eSDLWriter writer(stream);
        brain.Save(writer, &prototype);
        writer.Close();
    }
    Scene::SetSaveContentMask(0);
    const std::string game(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    EXPECT_NE(game.find("civilian"), std::string::npos) << game;
    eBrain loaded;
    // The brain starts from the prototype's settings, as a unit of that kind does, so the name
    // read afterwards has to win over them.
    loaded.CopySettings(prototype);
    Load(loaded, game);
    EXPECT_EQ(loaded.stateName, "civilian");

    IO::eMemoryStream same(1024);
    {
        eSDLWriter writer(same);
        // Compared with itself, the brain has no name that differs, so no state entry is due.
        prototype.Save(writer, &prototype);
        writer.Close();
    }
    const std::string plain(reinterpret_cast<const char*>(same.GetData()), size_t(same.GetLength()));
    EXPECT_EQ(plain.find("{State"), std::string::npos) << plain;
}

// The state tree a mission names goes with both saves and comes back from
// them; one the definition names already is not written again.
TEST_F(Brains, AStateNameOtherThanThePrototypesIsSavedAndLoaded)
{
    for (uint32_t mask : {0u, uint32_t(Scene::SaveGameState)}) {
        SCOPED_TRACE(mask);
        eBrain brain;
        brain.stateName = "vehicle";
        const std::string text = Save(brain, mask);
        eBrain loaded;
        Load(loaded, text);
        EXPECT_EQ(loaded.stateName, "vehicle") << text;
        EXPECT_EQ(Save(loaded, mask), text);
    }
    eBrain prototype;
    prototype.stateName = "vehicle";
    eBrain same;
    same.stateName = "vehicle";
    eBrain other;
    other.stateName = "animal";
    // Like the fixture's helper, but with a prototype. It sets no mask, so these are map saves.
    const auto save = [](const eBrain& brain, const eBrain& base) {
        IO::eMemoryStream stream(1024);
        {
            eSDLWriter writer(stream);
            brain.Save(writer, &base);
            writer.Close();
        }
        return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    };
    // The space after the word matters: without it the search would also match longer keywords
    // such as StateWord.
    EXPECT_EQ(save(same, prototype).find("{State "), std::string::npos) << save(same, prototype);
    EXPECT_NE(save(other, prototype).find("{State \"animal\"}"), std::string::npos) << save(other, prototype);
}

TEST_F(Brains, KeywordsConstantsAndTheirErrors)
{
    eBrain brain;
    // One text for several rules: a nested Const becomes the path "bomb/throw", and "Rest" and
    // "rest" are the same key because case does not count.
    Load(brain, "{Const \"bomb\" {Const \"throw\" 4.5}} {Const \"Rest\" 2} {Const \"rest\" 3} {HoldZone} "
                "{State \"soldier\"} {SeenCorpse 0x5} {Properties {move_radius 10}}");
    EXPECT_EQ(brain.GetConstant(eTag("BOMB/throw")), 4.5f);
    // The constant is in seconds: 3 becomes 3000 milliseconds. The default of 1 is not used, since
    // the key exists.
    EXPECT_EQ(brain.GetConstantMs(eTag("rest"), 1), 3000) << "a later entry replaces";
    // The key is missing, so the default is taken, and it is scaled like a stored value: 2 * 20 =
    // 40. The move radius below uses the same factor, 10 * 20 = 200.
    EXPECT_EQ(brain.GetConstantDistance(eTag("missing"), 2.0f), 40.0f);
    EXPECT_EQ(brain.MoveMode(), 2);
    EXPECT_EQ(brain.stateName, "soldier");
    EXPECT_EQ(brain.seenCorpses, 5u);
    EXPECT_EQ(brain.GetMoveRadius(), 200.0f);
    {
        TestSupport::LogCapture log;
        // Without a default the lookup still returns, with 0, and the log names the missing key.
        EXPECT_EQ(brain.GetConstant(eTag("nothing")), 0.0f);
        EXPECT_TRUE(log.Contains("constant 'nothing' not declared in brain"));
    }
    {
        TestSupport::LogCapture log;
        eBrain named;
        Load(named, "{Properties {control robot}}");
        EXPECT_EQ(named.ControlSetting(), 3) << "all ones of the field";
        EXPECT_TRUE(log.Contains("Unknown value of brain property \"control\": line 1"));
    }
    eBrain other;
    EXPECT_FATAL(Load(other, "{Order eNope {}}"), "Invalid order");
    // Each round wraps the text in one more block, so the load meets 40 nested ones and has to
    // stop with an error instead of recursing as deep as the text asks.
    std::string deep = "1";
    for (int i = 0; i < 40; ++i)
        deep = "{Const \"n\" " + deep + "}";
    EXPECT_FATAL(Load(other, deep), "Const blocks nested too deep");
}

TEST_F(Brains, EnableOnIsWrittenAndReadAsItsNames)
{
    eBrain brain;
    Actor::eMoveControl record;
    record.mode = Actor::eMoveControl::ModeDisable;
    record.enableOn = Actor::eMoveControl::EnableInjure | Actor::eMoveControl::EnableEnemy;
    brain.SetAiMoveRecord(record);
    const std::string text = Save(brain, 0);
    const size_t at = text.find("injure enemy");
    // Must hold before the edits: replacing at a position that was not found would throw.
    ASSERT_NE(at, std::string::npos) << text;
    struct eCase
    {
        const char* words;
        uint8_t set;
    };
    // Either order; a word the set lacks is ignored.
    const eCase cases[] = {{"injure enemy", 3}, {"enemy injure", 3}, {"enemy robot", 2}, {"Injure", 1}};
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.words);
        std::string edited = text;
        // 12 is the length of "injure enemy"; the replacement may be shorter or longer, and the
        // rest of the text stays as it was saved.
        edited.replace(at, 12, c.words);
        eBrain loaded;
        Load(loaded, edited);
        EXPECT_EQ(loaded.AiMove().enableOn, c.set);
        EXPECT_EQ(loaded.AiMove().mode, Actor::eMoveControl::ModeDisable);
    }
}

// ---- waypoints

struct eRoute
{
    struct ePoint
    {
        Vector2 at;
        float radius;
        std::string next, previous;
    };
    // The handles given out are addresses of this map's entries. They stay put while the map is
    // untouched; after the next Install() none taken earlier may be used.
    static std::map<std::string, ePoint>& Points()
    {
        static std::map<std::string, ePoint> points;
        return points;
    }
    static std::vector<std::string>& Scripts()
    {
        static std::vector<std::string> scripts;
        return scripts;
    }
    static void Install()
    {
        // A straight line at x = 100, 200 and 300, linked in both directions. The x value alone
        // therefore identifies a waypoint in the logs below.
        Points() = {{"a", {{100, 0}, 1, "b", ""}}, {"b", {{200, 0}, 1, "c", "a"}}, {"c", {{300, 0}, 1, "", "b"}}};
        Scripts().clear();
        // A waypoint's handle is its point record; only these services look into it.
        Helper::eWaypointServices& s = Helper::WaypointServices();
        // An unknown id gives a null handle, not an error.
        s.find = [](const eTag& id) {
            const auto found = Points().find(id.Str());
            return found == Points().end() ? nullptr : reinterpret_cast<Helper::eWaypoint*>(&found->second);
        };
        s.position = [](const Helper::eWaypoint& w) {
            const Vector2& at = Of(w).at;
            return Vector3(at.x, at.y, 0.0f);
        };
        // A radius of 1 becomes 20 in world units. Standing at x = 300 is thus well outside
        // waypoint b at 200.
        s.radius = [](const Helper::eWaypoint& w) { return Of(w).radius * 20.0f; };
        // The actor and the tag are ignored, so the next waypoint does not depend on chance or on
        // who walks.
        s.selectNext = [](const Helper::eWaypoint& w, const eActor*, const eTag&) { return eTag(Of(w).next); };
        s.getPrevious = [](const Helper::eWaypoint& w, const eTag&) { return eTag(Of(w).previous); };
        // A point does not hold its own name, so the entry with the same address is looked up to
        // log which script was started.
        s.startActorScript = [](Helper::eWaypoint& w, eActor&) {
            for (const auto& [name, point] : Points())
                if (&point == &Of(w))
                    Scripts().push_back(name);
        };
    }
    // Valid only for handles that came from find above, since those really are point records.
    static const ePoint& Of(const Helper::eWaypoint& w) { return reinterpret_cast<const ePoint&>(w); }
};

TEST_F(Brains, TheIteratorGivesApproachPointsAndTurnsBack)
{
    eRoute::Install();
    Helper::eWaypointIterator walker;
    walker.Start(eTag("a"), nullptr);
    Vector3 points[3];
    // Looks ahead from the target: a, b and c fill all three places. After one step only b and c
    // are left.
    ASSERT_EQ(walker.GetPoints(points), 3);
    EXPECT_EQ(points[2].x, 300.0f);
    walker.Advance();
    EXPECT_EQ(walker.to.Str(), "b");
    EXPECT_EQ(walker.GetPoints(points), 2);
    walker.SetDirection(Helper::Waypoint::Backward);
    EXPECT_EQ(walker.to.Str(), "a") << "backward makes the one come from current";
    walker.Advance();
    // Nothing comes before a, so this step leaves the route and no current waypoint remains.
    EXPECT_EQ(walker.current, nullptr);
}

// A loaded walker holds the next waypoint drawn for its old direction;
// turning back heads for the one it came from, going on keeps the drawn next.
TEST_F(Brains, TurningBackAfterALoadLeavesTheForwardNextBehind)
{
    eRoute::Install();
    Helper::eWaypointIterator walker;
    eSDLReader reader(eSDLSource{std::string("{From \"a\"} {To \"b\"} {Next \"c\"}")});
    walker.Load(reader);
    // Resolve looks the loaded ids up through the services, so the route must be installed before
    // it.
    walker.Resolve();
    ASSERT_EQ(walker.to.Str(), "b");
    walker.SetDirection(Helper::Waypoint::Backward);
    EXPECT_EQ(walker.to.Str(), "a");

    Helper::eWaypointIterator forward;
    eSDLReader again(eSDLSource{std::string("{From \"a\"} {To \"b\"} {Next \"c\"}")});
    forward.Load(again);
    forward.Resolve();
    forward.Advance();
    EXPECT_EQ(forward.to.Str(), "c") << "going on the same way keeps the drawn next";
}

// Puts a brain on a real actor and replaces the order services with recorders. Nothing moves by
// itself: a test sets the position with Place() and asks for the next order with Next().
class BrainRoutes : public Brains
{
protected:
    void SetUp() override
    {
        Brains::SetUp();
        eRoute::Install();
        Actor::eBrainServices& s = Actor::BrainServices();
        // Each service notes the whole x values it was given and returns a trivial order, so the
        // log tells which kind of move was chosen and for which points.
        s.moveTask = [](eActor&, const Vector2& to) -> eOrder* {
            Orders().push_back("task " + std::to_string(int(to.x)));
            return new eScripted({0});
        };
        s.moveSmooth = [](eActor&, const Vector2* p, int count) -> eOrder* {
            std::string text = "smooth";
            for (int i = 0; i < count; ++i)
                text += " " + std::to_string(int(p[i].x));
            Orders().push_back(text);
            return new eScripted({0});
        };
        s.planMove = [](eActor&, const Vector2& to) -> eOrder* {
            Orders().push_back("plan " + std::to_string(int(to.x)));
            // A null order stands for a target that cannot be reached; tests switch this through
            // the flag.
            return plans ? new eScripted({0}) : nullptr;
        };
        s.wait = [](float seconds) -> eOrder* {
            Waits().push_back(seconds);
            return new eScripted({0});
        };
        // These lists and the flag are static and would otherwise carry over from the test before.
        Orders().clear();
        Waits().clear();
        plans = true;
        actor = eRefPtr<eActor>::Adopt(new eActor());
        // The actor owns the brain. The plain pointer is valid until the actor is released in
        // TearDown.
        actor->SetBrain(brain = new eBrain());
    }
    void TearDown() override
    {
        // The actor and its brain go first, while the services and the brain base they were built
        // on are still in place.
        actor = nullptr;
        Brains::TearDown();
    }
    void Place(float x)
    {
        const Vector3 at(x, 0.0f, 0.0f);
        actor->SetTransform(&at, nullptr);
    }
    // The next order, deleted: what the services were asked for tells.
    void Next()
    {
        // The caller owns the returned order. A null result, at the end of a route, may be deleted
        // as well.
        delete brain->NextWaypointOrder();
    }
    static std::vector<std::string>& Orders()
    {
        static std::vector<std::string> orders;
        return orders;
    }
    static std::vector<float>& Waits()
    {
        static std::vector<float> waits;
        return waits;
    }
    // Static, so that the service lambda can read it without a capture.
    static inline bool plans = true;
    eRefPtr<eActor> actor;
    eBrain* brain = nullptr;
};

TEST_F(BrainRoutes, TheFirstCallApproachesThenInsideTheRadiusTheWaypointIsReached)
{
    Place(100.0f);
    brain->SetWaypoint("a", false);
    Next();
    EXPECT_EQ(Orders(), (std::vector<std::string>{"smooth 100 200 300"})) << "even inside the radius";
    EXPECT_TRUE(eRoute::Scripts().empty());
    Next();
    EXPECT_EQ(eRoute::Scripts(), (std::vector<std::string>{"a"}));
    EXPECT_EQ(Orders().back(), "smooth 200 300 300") << "two points: the second given twice";
    // 100 away from b and so outside its radius of 20. The approach was already given once, so
    // this call asks for a planned move instead.
    Place(300.0f);
    Next();
    EXPECT_EQ(Orders().back(), "plan 200") << "moved and still outside: a planned move";
    Place(200.0f);
    Next();
    EXPECT_EQ(eRoute::Scripts(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(Orders().back(), "task 300") << "the last waypoint: one point";
    Place(300.0f);
    Next();
    EXPECT_EQ(eRoute::Scripts(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_FALSE(brain->HasRoute());
    EXPECT_EQ(brain->NextWaypointOrder(), nullptr);
}

TEST_F(BrainRoutes, SkipRunsTheFirstCommandsWithoutMoving)
{
    // The actor stands 100 short of a and is nowhere near its radius; with skip set, its script
    // runs on the first call all the same.
    Place(0.0f);
    brain->SetWaypoint("a", true);
    Next();
    EXPECT_EQ(eRoute::Scripts(), (std::vector<std::string>{"a"}));
    EXPECT_EQ(Orders(), (std::vector<std::string>{"smooth 200 300 300"}));
    EXPECT_EQ(brain->WaypointDebugName(), "waypoint [b]");
}

TEST_F(BrainRoutes, AnUnreachableWaypointWaitsLongerEachTimeThenWarnsAndGoesOn)
{
    plans = false;
    Place(0.0f);
    brain->SetWaypoint("c", false);
    // The first call is the approach, which asks for no plan. The failures are counted from the
    // next call on.
    Next();
    TestSupport::LogCapture log;
    // Five calls end in a wait. The sixth gives up, logs the warning and treats the waypoint as
    // reached, so its script still runs.
    for (int i = 0; i < 6; ++i)
        Next();
    ASSERT_EQ(Waits().size(), 5u);
    float base = 1.0f;
    for (float wait : Waits()) {
        // The base grows by half each time: 1.5, 2.25, 3.375 and so on. The random factor keeps
        // the first wait between 0.75 and 2.25.
        base *= 1.5f;
        EXPECT_GE(wait, 0.5f * base);
        EXPECT_LT(wait, 1.5f * base);
    }
    EXPECT_TRUE(log.Contains("cannot move to waypoint c"));
    EXPECT_EQ(eRoute::Scripts(), (std::vector<std::string>{"c"}));
}

TEST_F(BrainRoutes, TheRetryWaitsDrawOnceEachFromTheSynchronisedGeneratorWithTheirTag)
{
    plans = false;
    Place(0.0f);
    brain->SetWaypoint("c", false);
    // The approach is done before the generator is seeded, so the draws counted below belong to
    // the waits alone.
    Next();
    XRnd::ResetAll();
    XRnd::synced.SetSeed(0x5EED1234u);
    XRnd* const previous = XRnd::SetCurrent(&XRnd::synced);
    // A copy taken before the first draw gives the same numbers later without disturbing the real
    // generator.
    XRnd replay = XRnd::synced;
    for (int i = 0; i < 5; ++i)
        Next();
    // Put back before the first ASSERT, which may leave the test early.
    XRnd::SetCurrent(previous);
    ASSERT_EQ(Waits().size(), 5u);
    EXPECT_EQ(XRnd::synced.Count(), 5u);
    float base = 1.0f, low = 2.0f, high = 0.0f;
    for (int i = 0; i < 5; ++i) {
        base *= 1.5f;
        // Maps a draw to between -1 and 1: 0 gives just above -1, and 8388608 just above 0. The
        // half step keeps the result off 0 and off both ends, and the wait's factor becomes 1 +
        // 0.5 * v.
        const float v = (float(int32_t(replay.Step()) - 8388608) + 0.5f) / 8388608.0f;
        EXPECT_FLOAT_EQ(Waits()[size_t(i)], base * (1.0f + 0.5f * v)) << i;
        EXPECT_STREQ(XRndTagRing::Entry(i), "rnd:a.ww.gorder");
        low = std::min(low, Waits()[size_t(i)] / base);
        high = std::max(high, Waits()[size_t(i)] / base);
    }
    // Guards against a factor that matches the formula but hardly varies; the five waits must
    // differ by more than 0.05.
    EXPECT_LT(low, high - 0.05f) << "the factor spreads over [0.5, 1.5)";
}

TEST_F(BrainRoutes, ALoadedStepGoesOnFromWhereTheSavedOneStoodAndTheWalkIsInTheChecksum)
{
    Place(100.0f);
    brain->SetWaypoint("a", false);
    Next();
    ASSERT_EQ(Orders(), (std::vector<std::string>{"smooth 100 200 300"}));
    // Saved after the approach was given, so the text has to carry that this step is already under
    // way.
    const std::string text = Save(*brain, Scene::SaveGameState);
    eRefPtr<eActor> other = eRefPtr<eActor>::Adopt(new eActor());
    eBrain* loaded = new eBrain();
    other->SetBrain(loaded);
    Load(*loaded, text);
    loaded->Walker().Resolve();
    // The actor is set by hand, after Resolve, before the loaded route is asked for an order.
    loaded->Walker().actor = other.Get();
    const Vector3 at(100.0f, 0.0f, 0.0f);
    other->SetTransform(&at, nullptr);
    // Inside the radius: the saved step arrives instead of approaching anew.
    delete loaded->NextWaypointOrder();
    EXPECT_EQ(eRoute::Scripts(), (std::vector<std::string>{"a"})) << text;
    // A walker that had forgotten its step would have given "smooth 100 200 300" once more and
    // started no script.
    EXPECT_EQ(Orders().back(), "smooth 200 300 300");

    const auto crc = [](const eBrain& b) {
        eSyncer syncer;
        b.WriteSyncState(syncer);
        return syncer.GetCrc();
    };
    const uint32_t atA = crc(*brain);
    // The first brain still stands inside a, so this call reaches a and turns the walk to b, which
    // must change the sum.
    Next();
    EXPECT_NE(crc(*brain), atA) << "the walk's next waypoint is in the checksum, at the game's own sync level";
}

TEST_F(BrainRoutes, ASuspendedRouteKeepsItsPlaceAndTheWalkerBlockRoundTrips)
{
    Place(0.0f);
    brain->SetWaypoint("b", false);
    brain->Walker().suspended = true;
    // No order while suspended, yet the route is not ended: the block saved below still has it.
    EXPECT_EQ(brain->NextWaypointOrder(), nullptr);
    EXPECT_TRUE(brain->IsRouteSuspended());
    const std::string text = Save(*brain, 0);
    eBrain loaded;
    Load(loaded, text);
    loaded.Walker().Resolve();
    // The walker's actor comes back through the scene's ids, which this fixture leaves out.
    EXPECT_NE(text.find("{Actor"), std::string::npos) << text;
    // Needed for the comparison on the next line, which covers the whole walker.
    loaded.Walker().actor = brain->Walker().actor;
    EXPECT_EQ(loaded.Walker(), brain->Walker()) << text;
    brain->Walker().suspended = false;
    Next();
    // The call made while suspended did not use up the approach: b is still approached as on a
    // first call, with c given twice to fill the three points.
    EXPECT_EQ(Orders(), (std::vector<std::string>{"smooth 200 300 300"}));
}

} // namespace
