// What an order's step may do to its own brain: end the order (a reset, an
// order started at once), delete the brain (replaced, or its actor freed),
// quant other brains or this one again. The step always finishes on a live
// order, the order goes exactly once and never under its step, and nothing
// of a deleted brain is touched afterwards (run under AddressSanitizer to
// see the writes).
#include "ActorTestSupport.h"

#include "core/eQuantControl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>

using namespace ActorTest;

namespace {

// An order that runs a call inside its first step, may hold a reference to
// its actor (let go at its release) and says whether it went under its own
// step.
class eCallOrder : public eSingleOrder
{
public:
    eCallOrder(const char* name, std::function<void()> call = {}, int result = Running)
        : m_name(name), m_call(std::move(call)), m_result(result)
    {
    }
    ~eCallOrder() override
    {
        bool under = false;
        for (const eCallOrder* at : s_stepping)
            under |= at == this;
        Note(std::string("order.delete ") + m_name + (under ? " under its step" : ""));
    }
    const char* GetName() const override { return m_name; }
    void Release() override
    {
        Note(std::string("order.release ") + m_name);
        held.Reset();
    }
    int Step(int phase) override
    {
        Note(std::string("order.step ") + m_name + " " + std::to_string(phase));
        // Nothing of the order is read after the call: a fault would show as
        // the note of its deletion under the step, not as a crash.
        const int result = m_result;
        const std::function<void()> call = std::exchange(m_call, {});
        s_stepping.push_back(this);
        if (call)
            call();
        s_stepping.pop_back();
        return result;
    }

    eRefPtr<eActor> held;
    static inline std::vector<const eCallOrder*> s_stepping;

private:
    const char* m_name;
    std::function<void()> m_call;
    int m_result;
};

class BrainSteps : public eActorFixture
{
protected:
    static int Count(const std::string& call) { return int(std::count(Calls().begin(), Calls().end(), call)); }
    static void AdvanceTo(int32_t time) { eQuantControl::Instance().SetGameTime(time); }
    // Released once and deleted once, never under its own step.
    static void ExpectGoneOnce(const char* name)
    {
        EXPECT_EQ(Count(std::string("order.release ") + name), 1) << name;
        EXPECT_EQ(Count(std::string("order.delete ") + name), 1) << name;
        EXPECT_EQ(Count(std::string("order.delete ") + name + " under its step"), 0) << name;
    }
    // An order due at once in the delayed queue, started as soon as the
    // brain is free (flags 2: even while an order runs).
    static void QueueDue(eActor& actor, const char* name, int32_t flags)
    {
        eActor::OrderMode later;
        later.delay = 10;
        later.flags = flags;
        ASSERT_NE(actor.AddOrder(new eCallOrder(name), later), nullptr);
        AdvanceTo(::GetGameTime() + 10);
    }
};

} // namespace

TEST_F(BrainSteps, ABrainDeletedUnderItsOwnStepIsLeftAloneAndItsOrdersGoOnce)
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
        ASSERT_NE(raw->AddOrder(new eCallOrder("first", call), eActor::OrderMode()), nullptr);
        QueueDue(*raw, "later", 2);
        // The actor's own quant holds the actor; the brain's alone does not.
        if (replaced)
            raw->Quant();
        else
            old->Quant();
        EXPECT_EQ(Count("order.step first 0"), 1);
        ExpectGoneOnce("first");
        ExpectGoneOnce("later");
        EXPECT_EQ(Count("order.step later 0"), 0) << "nothing started on a deleted brain";
        if (replaced) {
            EXPECT_EQ(raw->GetBrain(), replacement);
            EXPECT_EQ(replacement->GetCurrentOrder(), nullptr);
            EXPECT_EQ(replacement->DelayedCount(), 0u);
        }
    }
}

// The actor held only by its current order: the order's end frees the
// actor and its brain, whether the order finished or a due order ended it.
TEST_F(BrainSteps, AnOrderWhoseEndFreesTheBrainEndsTheQuantThere)
{
    for (const bool finishes : {true, false}) {
        SCOPED_TRACE(finishes ? "finished in its step" : "ended by a due order");
        Calls().clear();
        eRefPtr<eActor> actor = MakeActor();
        eRecBrain* raw = brain;
        auto* holder = new eCallOrder("holder", {}, finishes ? eSingleOrder::Done : eSingleOrder::Running);
        holder->held = actor;
        ASSERT_NE(actor->AddOrder(holder, eActor::OrderMode()), nullptr);
        QueueDue(*actor, "later", finishes ? 0 : 2);
        actor.Reset();
        raw->Quant();
        EXPECT_EQ(Count("order.step holder 0"), 1);
        ExpectGoneOnce("holder");
        ExpectGoneOnce("later");
        EXPECT_EQ(Count("order.step later 0"), 0);
    }
}

// The step starts another order at once (with or without the reset of flag
// 4): the stepping order goes after its step, whatever it answered, and the
// new one is neither ended nor counted as started.
TEST_F(BrainSteps, AnOrderStartedUnderTheStepRunsFromItsFirstPhase)
{
    for (const int flags : {0, 4})
        for (const int result : {int(eSingleOrder::Running), int(eSingleOrder::Done)}) {
            SCOPED_TRACE(testing::Message() << "flags " << flags << " result " << result);
            Calls().clear();
            eRefPtr<eActor> actor = MakeActor();
            eOrder* next = nullptr;
            const auto start = [&] {
                eActor::OrderMode mode;
                mode.flags = flags;
                next = actor->AddOrder(new eCallOrder("next"), mode);
            };
            ASSERT_NE(actor->AddOrder(new eCallOrder("first", start, result), eActor::OrderMode()), nullptr);
            actor->Quant();
            ASSERT_NE(next, nullptr);
            ExpectGoneOnce("first");
            EXPECT_EQ(brain->GetCurrentOrder(), next);
            EXPECT_EQ(Count("order.release next"), 0);
            actor->Quant();
            EXPECT_EQ(Count("order.step next 0"), 1) << "its first step";
            EXPECT_EQ(brain->GetCurrentOrder(), next);
        }
}

// Brains quanted from inside another's step: the inner step ends or
// deletes the outer brain's order or brain, or the step quants its own
// brain again (which leaves the order on the stack to its step).
TEST_F(BrainSteps, QuantsNestedInAStepEndOnlyWhatTheyMayEnd)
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
        ASSERT_NE(other->AddOrder(new eCallOrder("inner", innerCall), eActor::OrderMode()), nullptr);
        const auto outerCall = [&] {
            if (inner == QuantsItself)
                outerBrain->Quant();
            other->Quant();
        };
        ASSERT_NE(outer->AddOrder(new eCallOrder("outer", outerCall), eActor::OrderMode()), nullptr);
        outer->Quant();
        EXPECT_EQ(Count("order.step inner 0"), 1);
        EXPECT_EQ(Count("order.step outer 0"), 1) << "stepped once, not again from inside its step";
        if (inner == QuantsItself) {
            EXPECT_EQ(Count("order.delete outer"), 0) << "still running";
            EXPECT_NE(outerBrain->GetCurrentOrder(), nullptr);
        } else {
            ExpectGoneOnce("outer");
        }
        EXPECT_EQ(Count("order.delete inner"), 0) << "the inner order runs on";
        EXPECT_NE(other->GetBrain()->GetCurrentOrder(), nullptr);
    }
}
