/*
 * Checks how events reach their receivers: at once through Send, or queued through Post until
 * DispatchPending runs. Each Receiver writes its calls into one shared list, and the tests compare
 * that list with the expected order. Most of the cases change subscriptions or destroy receivers
 * from inside a handler, then look at the dispatcher's lists for entries left null. The dispatcher
 * is a single shared instance, so the fixture resets it around each test.
 */
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eEventDispatcher.h"
#include "core/eEventable.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t Id = 5000;

// Kept outside the receivers, so the record of a call survives the receiver that made it.
std::vector<std::string> g_calls;

struct Receiver : eEventable
{
    // Inside the parentheses, name means the parameter, not the member of the same name.
    explicit Receiver(std::string name) : name(std::move(name)) {}
    void OnEvent(eEventMessage& message) override
    {
        // Recorded before the action runs, because an action may destroy this very receiver. For
        // the same reason nothing follows the action.
        g_calls.push_back(name + ":" + std::to_string(message.id) + ":" + std::to_string(message.b));
        if (action)
            action(message);
    }
    std::string name;
    std::function<void(eEventMessage&)> action;
};

class Events : public ::testing::Test
{
protected:
    void SetUp() override
    {
        eEventDispatcher::Instance().Reset();
        ResetEventNames();
        g_calls.clear();
    }
    void TearDown() override { eEventDispatcher::Instance().Reset(); }

    // Null entries count too, so a size is proof of compaction only together with HasNull. An id
    // without a list counts as 0.
    static size_t ListSize(int32_t id)
    {
        const std::vector<eEventable*>* list = eEventDispatcher::Instance().Subscribers(id);
        return list ? list->size() : 0;
    }
    static bool HasNull(int32_t id)
    {
        const std::vector<eEventable*>* list = eEventDispatcher::Instance().Subscribers(id);
        return list && std::find(list->begin(), list->end(), nullptr) != list->end();
    }
};

} // namespace

TEST_F(Events, SendReachesSubscribersInOrderOnce)
{
    Receiver a("a"), b("b"), other("other");
    a.Subscribe(Id);
    b.Subscribe(Id);
    a.Subscribe(Id); // twice: one entry
    other.Subscribe(Id + 1);
    eEventMessage(Id, 0, 7).Send();
    // The second Subscribe of a neither adds an entry nor moves a behind b.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"a:5000:7", "b:5000:7"}));
    g_calls.clear();
    eEventMessage(Id).Send(&b); // a target gets it alone, subscribed or not
    eEventMessage(Id).Send(&other);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"b:5000:0", "other:5000:0"}));
    g_calls.clear();
    eEventMessage(Id + 99).Send(); // nobody listens
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(Events, UnsubscribingALaterReceiverDuringDelivery)
{
    Receiver a("a"), b("b"), c("c");
    a.Subscribe(Id);
    b.Subscribe(Id);
    c.Subscribe(Id);
    // While a is handling the event, b has not been reached yet. It must be skipped, and the list
    // must shrink from three entries to two once the delivery ends.
    a.action = [&](eEventMessage&) { b.Subscribe(Id, false); };
    eEventMessage(Id).Send();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"a:5000:0", "c:5000:0"}));
    EXPECT_EQ(ListSize(Id), 2u);
    EXPECT_FALSE(HasNull(Id));
}

TEST_F(Events, DestroyingReceiversDuringDelivery)
{
    Receiver a("a");
    auto b = std::make_unique<Receiver>("b");
    auto c = std::make_unique<Receiver>("c");
    a.Subscribe(Id);
    b->Subscribe(Id);
    c->Subscribe(Id);
    // b destroys itself and the not yet reached c.
    b->action = [&](eEventMessage&) {
        // c goes first: b.reset() also destroys this lambda together with its captured references,
        // so nothing may use them afterwards.
        c.reset();
        b.reset();
    };
    eEventMessage(Id).Send();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"a:5000:0", "b:5000:0"}));
    EXPECT_EQ(ListSize(Id), 1u);
}

TEST_F(Events, SubscribingDuringDeliveryStartsWithTheNextOne)
{
    Receiver a("a"), late("late");
    a.Subscribe(Id);
    // On the second Send this runs again, but late is already subscribed and still gets the event
    // once.
    a.action = [&](eEventMessage&) { late.Subscribe(Id); };
    eEventMessage(Id).Send();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"a:5000:0"}));
    g_calls.clear();
    eEventMessage(Id).Send();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"a:5000:0", "late:5000:0"}));
}

TEST_F(Events, NestedDispatchLeavesNullsForTheOutermost)
{
    Receiver outer("outer"), a("a"), b("b");
    outer.Subscribe(Id + 1);
    a.Subscribe(Id);
    b.Subscribe(Id);
    // Inside a dispatch of another id, a removal and a delivery of Id.
    outer.action = [&](eEventMessage&) {
        b.Subscribe(Id, false);
        // This delivery passes over the entry b left and reaches only a. Being nested, it may not
        // compact the list.
        eEventMessage(Id).Send();
    };
    eEventMessage(Id + 1).Send();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"outer:5001:0", "a:5000:0"}));
    // The outer delivery was for 5001 and leaves the list of 5000 as it is. The next outermost
    // Send of 5000 removes the null.
    EXPECT_TRUE(HasNull(Id));
    eEventMessage(Id).Send();
    EXPECT_FALSE(HasNull(Id));
    EXPECT_EQ(ListSize(Id), 1u);
    EXPECT_EQ(eEventDispatcher::Instance().Depth(), 0);
}

// A receiver's fatal error unwinds through the delivery (tests catch it): the
// dispatcher must not stay inside a delivery that has ended, or it never
// again compacts the receivers that left.
TEST_F(Events, AFatalErrorInAReceiverEndsTheDelivery)
{
    Receiver a("a");
    auto b = std::make_unique<Receiver>("b");
    a.Subscribe(Id);
    b->Subscribe(Id);
    a.action = [](eEventMessage&) { RAISE_FATAL("receiver failed"); };
    EXPECT_FATAL(eEventMessage(Id).Send(), "receiver failed");
    EXPECT_EQ(eEventDispatcher::Instance().Depth(), 0);
    a.action = nullptr;
    // Were the depth still 1 after the error, the Send below would count as nested and the entry
    // of b would stay as a null.
    b.reset();
    eEventMessage(Id).Send();
    EXPECT_FALSE(HasNull(Id));
    EXPECT_EQ(ListSize(Id), 1u);
}

TEST_F(Events, PostedMessagesWaitForTheNextPass)
{
    Receiver a("a"), b("b");
    a.Subscribe(Id);
    a.action = [&](eEventMessage& message) {
        // Without this condition every pass would queue another message and the queue would never
        // become empty.
        if (message.b == 1)
            eEventMessage(Id, 0, 2).Post();
    };
    eEventMessage(Id, 0, 1).Post();
    eEventMessage(Id, 0, 9).Post(&b);
    EXPECT_TRUE(g_calls.empty());
    eEventDispatcher::Instance().DispatchPending();
    // Message 2 was posted during this pass, so it waits for the next one. b gets 9 as a target
    // although it never subscribed.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"a:5000:1", "b:5000:9"}));
    g_calls.clear();
    eEventDispatcher::Instance().DispatchPending();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"a:5000:2"}));
    EXPECT_EQ(eEventDispatcher::Instance().PendingCount(), 0u);
}

TEST_F(Events, PostToADestroyedTargetIsDropped)
{
    Receiver listener("listener");
    listener.Subscribe(Id);
    auto target = std::make_unique<Receiver>("target");
    eEventMessage(Id).Post(target.get());
    // Post alone sets this flag, as the target never subscribed to anything.
    EXPECT_TRUE(target->GetEventFlags() & eEventable::Subscribed);
    target.reset();
    eEventDispatcher::Instance().DispatchPending();
    // A dropped target must not turn the message into one without a target, or listener would
    // receive it.
    EXPECT_TRUE(g_calls.empty()); // neither the dead target nor the subscribers
}

TEST_F(Events, PostedTargetDestroyedEarlierInThePass)
{
    auto victim = std::make_unique<Receiver>("victim");
    Receiver killer("killer");
    killer.action = [&](eEventMessage&) { victim.reset(); };
    eEventMessage(Id).Post(&killer);
    // Both messages are queued while victim is alive. The handler of the first destroys it, so the
    // pass must notice the loss between two deliveries.
    eEventMessage(Id).Post(victim.get());
    eEventDispatcher::Instance().DispatchPending();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"killer:5000:0"}));
}

TEST_F(Events, NamesGetIdsInOrderOfFirstRequest)
{
    EXPECT_EQ(GetEventIdByName("guimediastart"), 0x10000001);
    // Names are case-sensitive, so this spelling gets a new id. The exact values hold because
    // SetUp resets the names.
    EXPECT_EQ(GetEventIdByName("GuiMediaStart"), 0x10000002);
    EXPECT_EQ(GetEventIdByName("guimediastart"), 0x10000001);
}

TEST_F(Events, PointersFitInParameterWords)
{
    Receiver r("r");
    // The word must be as wide as a pointer: 32 bits would lose the upper half of a 64-bit
    // address.
    eEventMessage message(Id, eEventMessage::FromPointer(&r));
    EXPECT_EQ(eEventMessage::ToPointer<Receiver>(message.a), &r);
}
