// What an order's call may do to its own brain: free the brain (replaced,
// or its actor freed) while the stack executes, stops or cuts it down,
// execute other brains or this one again, or push an order in front of
// itself. Each order goes exactly once, never while its own call runs,
// and nothing of a freed brain is touched afterwards (run under
// AddressSanitizer to see the writes).
#include "ActorTestSupport.h"

#include "core/eQuantControl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>

using namespace ActorTest;

namespace {

// An order that runs a call in its first (or its finishing) phase, may
// hold a reference to its actor, and says whether it went under its own
// call.
class eCallOrder : public eSingleOrder
{
public:
    eCallOrder(const char* name, std::function<void()> call = {}, int result = Running, bool onFinish = false)
        : m_name(name), m_call(std::move(call)), m_result(result), m_onFinish(onFinish)
    {
    }
    ~eCallOrder() override
    {
        bool under = false;
        for (const eCallOrder* at : s_calling)
            under |= at == this;
        Note(std::string("order.delete ") + m_name + (under ? " under its call" : ""));
    }
    const char* GetName() const override { return m_name; }
    int Process(int phase) override
    {
        Note(std::string("order.process ") + m_name + " " + std::to_string(phase));
        if (phase == 0)
            SetFlag(FlagNeedsFinish, true);
        // Nothing of the order is read after the call but its result.
        const int result = m_result;
        if ((phase == 2) == m_onFinish && m_call) {
            const std::function<void()> call = std::exchange(m_call, {});
            s_calling.push_back(this);
            call();
            s_calling.pop_back();
        }
        if (phase == 2)
            held.Reset();
        return result;
    }

    eRefPtr<eActor> held;
    static inline std::vector<const eCallOrder*> s_calling;

private:
    const char* m_name;
    std::function<void()> m_call;
    int m_result;
    bool m_onFinish;
};

class BrainSteps : public eActorFixture
{
protected:
    static int Count(const std::string& call) { return int(std::count(Calls().begin(), Calls().end(), call)); }
    static void AdvanceTo(int32_t time) { eQuantControl::Instance().SetGameTime(time); }
    static eActor::OrderMode Back()
    {
        eActor::OrderMode mode;
        mode.flags = 1;
        return mode;
    }
    // Deleted once, never under its own call.
    static void ExpectGoneOnce(const char* name)
    {
        EXPECT_EQ(Count(std::string("order.delete ") + name), 1) << name;
        EXPECT_EQ(Count(std::string("order.delete ") + name + " under its call"), 0) << name;
    }
};

} // namespace

TEST_F(BrainSteps, ABrainFreedUnderItsOwnOrderIsLeftAloneAndItsOrdersGoOnce)
{
    for (const bool replaced : {true, false}) {
        SCOPED_TRACE(replaced ? "brain replaced" : "actor freed");
        Calls().clear();
        eRefPtr<eActor> actor = MakeActor();
        eActor* raw = actor.Get();
        eRecBrain* old = brain;
        eRecBrain* replacement = nullptr;
        std::function<void()> call;
        if (replaced)
            call = [&] { raw->SetBrain(replacement = new eRecBrain()); };
        else
            call = [&] { actor.Reset(); };
        ASSERT_NE(raw->AddOrder(new eCallOrder("first", call), Back()), nullptr);
        ASSERT_NE(raw->AddOrder(new eCallOrder("behind"), Back()), nullptr);
        eActor::OrderMode later = Back();
        later.delay = 500;
        ASSERT_NE(raw->AddOrder(new eCallOrder("later"), later), nullptr);
        // The actor's own quant holds the actor; the brain's alone does not.
        if (replaced)
            raw->Quant();
        else
            old->Quant();
        EXPECT_EQ(Count("order.process first 0"), 1);
        EXPECT_EQ(Count("order.process first 2"), 1) << "stopped once its call returned";
        ExpectGoneOnce("first");
        ExpectGoneOnce("behind");
        ExpectGoneOnce("later");
        EXPECT_EQ(Count("order.process behind 0"), 0) << "nothing started on a freed brain";
        if (replaced) {
            EXPECT_EQ(raw->GetBrain(), replacement);
            EXPECT_EQ(replacement->GetCurrentOrder(), nullptr);
            EXPECT_EQ(replacement->TimedCount(), 0u);
        }
    }
}

// The actor held only by its running order: its finish frees the actor and
// its brain, whether the order ended in its quant, a reset cut the stack
// down or a new order's flag 4 did.
TEST_F(BrainSteps, AnOrderWhoseFinishFreesTheBrainEndsTheCallThere)
{
    enum eHow { Finishes, ResetByMask, ResetByNewOrder, StoppedByThePush };
    for (const eHow how : {Finishes, ResetByMask, ResetByNewOrder, StoppedByThePush}) {
        SCOPED_TRACE(int(how));
        Calls().clear();
        eRefPtr<eActor> actor = MakeActor();
        eActor* raw = actor.Get();
        eRecBrain* rawBrain = brain;
        auto* holder = new eCallOrder("holder", {}, how == Finishes ? eOrder::Done : eOrder::Running);
        holder->held = actor;
        ASSERT_NE(raw->AddOrder(holder, Back()), nullptr);
        ASSERT_NE(raw->AddOrder(new eCallOrder("behind"), Back()), nullptr);
        if (how != Finishes)
            rawBrain->Quant();
        actor.Reset();
        if (how == Finishes) {
            rawBrain->Quant();
        } else if (how == ResetByMask) {
            rawBrain->Reset(3);
        } else if (how == ResetByNewOrder) {
            eActor::OrderMode reset = Back();
            reset.flags |= 4;
            EXPECT_EQ(raw->AddOrder(new eCallOrder("next"), reset), nullptr) << "gone with the brain";
            ExpectGoneOnce("next");
        } else {
            // Pushed in front: the holder is stopped at the next quant.
            eActor::OrderMode front;
            front.flags = 2;
            ASSERT_NE(raw->AddOrder(new eCallOrder("front"), front), nullptr);
            rawBrain->Quant();
            ExpectGoneOnce("front");
            EXPECT_EQ(Count("order.process front 0"), 0) << "the freed stack starts nothing";
        }
        EXPECT_EQ(Count("order.process holder 2"), 1);
        ExpectGoneOnce("holder");
        ExpectGoneOnce("behind");
        EXPECT_EQ(Count("order.process behind 0"), 0);
    }
}

// An order that frees its brain from its finish (phase 2), reached by a
// stop of the stack from outside.
TEST_F(BrainSteps, AFinishThatFreesTheBrainEndsTheStackStop)
{
    Calls().clear();
    eRefPtr<eActor> actor = MakeActor();
    eActor* raw = actor.Get();
    eRecBrain* rawBrain = brain;
    ASSERT_NE(raw->AddOrder(new eCallOrder("stopper", [&] { actor.Reset(); }, eOrder::Running, true), Back()),
              nullptr);
    rawBrain->Quant();
    rawBrain->GetOrders().Stop();
    EXPECT_EQ(Count("order.process stopper 2"), 1);
    ExpectGoneOnce("stopper");
}

// Brains executed from inside another's order: the inner order cuts the
// outer brain's stack down or replaces its brain, or the outer order
// executes its own brain again (which runs nothing twice).
TEST_F(BrainSteps, QuantsNestedInAnOrderEndOnlyWhatTheyMayEnd)
{
    enum eInner { EndsOuterOrder, ReplacesOuterBrain, QuantsItself };
    for (const eInner inner : {EndsOuterOrder, ReplacesOuterBrain, QuantsItself}) {
        SCOPED_TRACE(int(inner));
        Calls().clear();
        eRefPtr<eActor> outer = MakeActor();
        eRecBrain* outerBrain = brain;
        eRefPtr<eActor> other = MakeActor();
        std::function<void()> innerCall;
        if (inner == EndsOuterOrder)
            innerCall = [&] { outerBrain->Reset(1); };
        else if (inner == ReplacesOuterBrain)
            innerCall = [&] { outer->SetBrain(new eRecBrain()); };
        ASSERT_NE(other->AddOrder(new eCallOrder("inner", innerCall), Back()), nullptr);
        const auto outerCall = [&] {
            if (inner == QuantsItself)
                outerBrain->Quant();
            other->Quant();
        };
        ASSERT_NE(outer->AddOrder(new eCallOrder("outer", outerCall), Back()), nullptr);
        outer->Quant();
        EXPECT_EQ(Count("order.process inner 0"), 1);
        EXPECT_EQ(Count("order.process outer 0"), 1) << "run once, not again from inside its call";
        if (inner == QuantsItself) {
            EXPECT_EQ(Count("order.delete outer"), 0) << "still running";
            EXPECT_NE(outerBrain->GetCurrentOrder(), nullptr);
        } else {
            ExpectGoneOnce("outer");
            EXPECT_EQ(outer->GetBrain()->GetCurrentOrder(), nullptr);
        }
        EXPECT_EQ(Count("order.delete inner"), 0) << "the inner order runs on";
        EXPECT_NE(other->GetBrain()->GetCurrentOrder(), nullptr);
    }
}

// A delayed order waits in the timed list and is pushed by its flags when
// it is due: flag 2 in front of the running order, which is stopped first
// and starts over once the front one finished.
TEST_F(BrainSteps, ADueOrderInFrontInterruptsAndTheInterruptedOneStartsOver)
{
    Calls().clear();
    eRefPtr<eActor> actor = MakeActor();
    ASSERT_NE(actor->AddOrder(new eCountOrder("long", 5), Back()), nullptr);
    brain->Quant();
    eActor::OrderMode front;
    front.flags = 2;
    front.delay = 40;
    ASSERT_NE(actor->AddOrder(new eCountOrder("urgent", 2), front), nullptr);
    AdvanceTo(::GetGameTime() + 20);
    brain->Quant();
    EXPECT_EQ(brain->TimedCount(), 1u) << "not due yet";
    AdvanceTo(::GetGameTime() + 20);
    Calls().clear();
    brain->Quant();
    EXPECT_EQ(brain->TimedCount(), 0u);
    brain->Quant();
    std::vector<std::string> orders;
    for (const std::string& call : Calls())
        if (call.rfind("order.", 0) == 0)
            orders.push_back(call);
    EXPECT_EQ(orders, (std::vector<std::string>{"order.release long", "order.step urgent 0", "order.step urgent 1",
                                                "order.release urgent", "order.delete urgent", "order.step long 0"}));
}

namespace {

// An order with a call at its start, at its finish and at its deletion.
class eHookOrder : public eSingleOrder
{
public:
    explicit eHookOrder(const char* name, int result = Running) : m_name(name), m_result(result) {}
    ~eHookOrder() override
    {
        Note(std::string("order.delete ") + m_name);
        if (onDelete)
            std::exchange(onDelete, {})();
    }
    const char* GetName() const override { return m_name; }
    int Process(int phase) override
    {
        Note(std::string("order.process ") + m_name + " " + std::to_string(phase));
        if (phase == 0)
            SetFlag(FlagNeedsFinish, true);
        const int result = m_result;
        if (phase == 0 && onStart)
            std::exchange(onStart, {})();
        if (phase == 2 && onFinish)
            std::exchange(onFinish, {})();
        return result;
    }
    std::function<void()> onStart, onFinish, onDelete;

private:
    const char* m_name;
    int m_result;
};

} // namespace

// The actor freed from the other places a stack calls its orders: a cut or
// a stop asked for from inside the running order (run when the execution
// ends), a finished order's deletion, a child's start, and an order of a
// stack nested in the brain's stack, which then starts nothing more.
TEST_F(BrainSteps, AnActorFreedAnywhereUnderTheStacksCallsLeavesEveryOrderToGoOnce)
{
    enum eWhere { CutFromInside, StoppedFromInside, FinishedOrderDeleted, ChildStarts, NestedFinishes, NestedRuns };
    for (const eWhere where :
         {CutFromInside, StoppedFromInside, FinishedOrderDeleted, ChildStarts, NestedFinishes, NestedRuns}) {
        SCOPED_TRACE(int(where));
        Calls().clear();
        eRefPtr<eActor> actor = MakeActor();
        eActor* raw = actor.Get();
        eRecBrain* rawBrain = brain;
        eRefPtr<eActor> held = actor;
        const auto free = [&held] { held.Reset(); };
        auto* first = new eHookOrder("first", where == FinishedOrderDeleted || where == NestedFinishes
                                                  ? eOrder::Done
                                                  : eOrder::Running);
        eOrder* given = first;
        if (where == CutFromInside || where == StoppedFromInside) {
            first->onStart = [rawBrain, where] {
                if (where == CutFromInside)
                    rawBrain->Reset(1);
                else
                    rawBrain->GetOrders().Stop();
            };
            first->onFinish = free;
        } else if (where == FinishedOrderDeleted) {
            first->onDelete = free;
        } else if (where == ChildStarts) {
            auto* child = new eHookOrder("child");
            child->onStart = free;
            first->onStart = [first, child] {
                first->SetChild(child);
                first->RunChild(true);
            };
        } else {
            first->onStart = free;
            auto* nested = new eComplexOrder();
            nested->Push(first).Push(new eHookOrder("nested next"));
            given = nested;
        }
        ASSERT_NE(raw->AddOrder(given, Back()), nullptr);
        ASSERT_NE(raw->AddOrder(new eHookOrder("behind"), Back()), nullptr);
        actor.Reset();
        rawBrain->Quant();
        ExpectGoneOnce("first");
        ExpectGoneOnce("behind");
        EXPECT_EQ(Count("order.process behind 0"), 0) << "nothing started on a freed brain";
        if (where == ChildStarts) {
            ExpectGoneOnce("child");
            EXPECT_EQ(Count("order.process child 2"), 1);
        }
        if (where == NestedFinishes || where == NestedRuns) {
            ExpectGoneOnce("nested next");
            EXPECT_EQ(Count("order.process nested next 0"), 0) << "nothing started on a freed brain";
        }
    }
}
