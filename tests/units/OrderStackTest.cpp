// The layered order stack: pushes by layer, the interrupted order's stop,
// truncation while it executes, nested stacks and owners, its blocks in a
// saved game, and its fatal errors.
#include "OrderTestSupport.h"

#include "TestSupport.h"
#include "core/eCRC32.h"
#include "core/eConsoleVar.h"
#include "scene/eSceneState.h"

#include <memory>

using namespace OrderTest;

namespace {

class OrderStack : public OrderFixture
{
};

eComplexOrder* LoadStack(const std::string& text)
{
    auto stack = std::make_unique<eComplexOrder>();
    eSDLReader reader(eSDLSource{text});
    stack->Load(reader);
    return stack.release();
}

} // namespace

TEST_F(OrderStack, ExecutionRunsTheFrontAndStartsTheNextInTheSameQuant)
{
    struct eCase
    {
        const char* name;
        std::vector<std::vector<int>> orders;
        int result;
        size_t left;
        std::vector<std::string> trace;
    };
    const eCase cases[] = {
        {"empty", {}, 1, 0, {}},
        {"three done at their first run", {{1}, {2}, {1}}, 1, 0, {"0:0", "1:0", "2:0"}},
        {"the second runs on", {{1}, {0}, {1}}, 0, 2, {"0:0", "1:0"}},
    };
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.name);
        Trace().clear();
        eComplexOrder stack;
        for (size_t i = 0; i < c.orders.size(); ++i)
            stack.Push(new eScripted(c.orders[i], false, std::to_string(i)));
        EXPECT_EQ(stack.Execute(), c.result);
        EXPECT_EQ(stack.Count(), c.left);
        EXPECT_EQ(Trace(), c.trace);
    }
    // A nested stack whose orders all finish in one quant finishes in it too.
    eComplexOrder outer;
    auto* inner = new eComplexOrder();
    inner->Push(new eScripted({1})).Push(new eScripted({1}));
    outer.Push(inner).Push(new eScripted({0}, false, "after"));
    EXPECT_EQ(outer.Execute(), 0);
    EXPECT_EQ(outer.Count(), 1u);
    EXPECT_EQ(Trace().back(), "after:0");
}

TEST_F(OrderStack, APushInFrontStopsTheRunningOrderAtTheNextExecution)
{
    eComplexOrder stack;
    auto* old = new eScripted({0}, true, "old");
    stack.Push(old);
    stack.Execute();
    // In front of an order that has not started: nothing pending.
    auto* fresh = new eScripted({0}, false, "fresh");
    eComplexOrder idle;
    idle.Push(new eScripted({0})).Push(fresh, 1);
    EXPECT_EQ(idle.GetPendingStop(), nullptr);

    auto* urgent = new eScripted({0, 1}, false, "urgent");
    stack.Push(urgent, 1);
    EXPECT_EQ(stack.Front(), urgent);
    EXPECT_EQ(stack.GetPendingStop(), old);
    EXPECT_TRUE(old->HasFlag(eOrder::FlagStopPending));
    EXPECT_EQ(Trace(), (std::vector<std::string>{"old:0"})) << "not stopped inside the push";
    stack.Execute();
    EXPECT_EQ(Trace(), (std::vector<std::string>{"old:0", "old:2", "urgent:0"}));
    EXPECT_FALSE(old->HasFlag(eOrder::FlagStopPending | eOrder::FlagStarted));
    stack.Execute();
    EXPECT_EQ(Trace(), (std::vector<std::string>{"old:0", "old:2", "urgent:0", "urgent:1", "old:0"}))
        << "the old order starts over once the front one finished";
    // A second interrupted order while one still waits for its stop (a
    // started order behind the front is made by hand: pushes take only
    // unstarted ones).
    auto* behind = new eScripted({0}, false, "behind");
    stack.Push(behind);
    behind->SetFlag(eOrder::FlagStarted, true);
    stack.Push(new eScripted({0}), unsigned(stack.Count()));
    EXPECT_NE(stack.GetPendingStop(), nullptr);
    EXPECT_FATAL(stack.Push(new eScripted({0}), 1), "Stop order overload");
    behind->SetFlag(eOrder::FlagStarted, false);
}

TEST_F(OrderStack, TruncationKeepsTheBottomLayersAndWaitsForTheExecutionToEnd)
{
    eComplexOrder stack;
    stack.Push(new eScripted({0}, true, "front")).Push(new eScripted({0}, false, "mid"));
    auto* bottom = new eScripted({0}, false, "bottom");
    stack.Push(bottom);
    stack.Execute();
    stack.Truncate(1);
    ASSERT_EQ(stack.Count(), 1u);
    EXPECT_EQ(stack.Front(), bottom);
    EXPECT_FALSE(bottom->HasFlag(eOrder::FlagStarted));
    EXPECT_EQ(Trace(), (std::vector<std::string>{"front:0", "front:2"}));

    // Requests of 2 and then 1 from inside the running order: the stack
    // keeps the smaller once the execution ends.
    eComplexOrder three;
    auto* runner = new eScripted({0}, true, "runner");
    runner->call = [&] {
        three.Truncate(2);
        three.Truncate(1);
        three.Stop();
        EXPECT_EQ(three.Count(), 3u) << "nothing goes under the running order";
    };
    three.Push(runner).Push(new eScripted({0})).Push(new eScripted({0}, false, "kept"));
    EXPECT_EQ(three.Execute(), 0);
    ASSERT_EQ(three.Count(), 1u);
    EXPECT_EQ(static_cast<eScripted*>(three.Front())->label, "kept");
}

TEST_F(OrderStack, OwnersReachEveryOrderOfNestedStacks)
{
    eOwner owner;
    eComplexOrder outer;
    outer.SetOwner(&owner);
    auto* inner = new eComplexOrder();
    auto* deep = new eScripted({0});
    auto* child = new eScripted({0});
    deep->SetChild(child);
    inner->Push(deep).Push(new eScripted({0}));
    EXPECT_EQ(deep->GetOwner(), nullptr);
    outer.Push(inner);
    EXPECT_EQ(inner->GetOwner(), &owner);
    EXPECT_EQ(deep->GetOwner(), &owner);
    EXPECT_EQ(inner->At(1)->GetOwner(), &owner);
    EXPECT_EQ(child->GetOwner(), &owner) << "and the child of an order in it";
    deep->DropChild();
}

TEST_F(OrderStack, QueriesReachTheFrontOrder)
{
    eComplexOrder stack;
    eOrderQuery query;
    query.kind = eOrderQuery::KindName;
    query.value = reinterpret_cast<intptr_t>("ESCRIPTED");
    EXPECT_FALSE(stack.Query(query)) << "empty";
    stack.Push(new eHidden({0}));
    auto* child = new eScripted({0});
    static_cast<eScripted*>(stack.Front())->SetChild(child);
    EXPECT_TRUE(stack.Query(query)) << "the front order's child answers for it";
    static_cast<eScripted*>(stack.Front())->DropChild();
    EXPECT_FALSE(stack.Query(query));
}

TEST_F(OrderStack, ItsBlocksSaveRegisteredOrdersFrontFirstAndLoadInTheirOrder)
{
    eComplexOrder stack;
    auto* a = new eScripted({0}, false, "a");
    a->value = 5;
    stack.Push(a).Push(new eHidden({0})).Push(new eScripted({0}, false, "b"));
    auto* nested = new eComplexOrder();
    nested->Push(new eScripted({0}, false, "c"));
    stack.Push(nested);
    stack.Execute();
    const std::string text = SaveText(stack);
    EXPECT_EQ(text.find("eHidden"), std::string::npos) << "not registered, never saved";
    std::unique_ptr<eComplexOrder> loaded(LoadStack(text));
    ASSERT_EQ(loaded->Count(), 3u);
    EXPECT_EQ(static_cast<eScripted*>(loaded->At(0))->value, 5);
    EXPECT_FALSE(loaded->At(0)->HasFlag(eOrder::FlagStarted)) << "a loaded order starts over";
    EXPECT_EQ(static_cast<eScripted*>(loaded->At(1))->label, "b");
    EXPECT_EQ(static_cast<eComplexOrder*>(loaded->At(2))->Count(), 1u);
    EXPECT_EQ(SaveText(*loaded), text);
}

TEST_F(OrderStack, UnknownBlocksAreSkippedWithAWarningEach)
{
    TestSupport::LogCapture log;
    std::unique_ptr<eComplexOrder> loaded(
        LoadStack("{eScripted 1 \"a\"}\n{eMissing 3 {nested 4}}\n{eScripted 2 \"b\"}\n{eGone}\n"));
    ASSERT_EQ(loaded->Count(), 2u);
    EXPECT_EQ(static_cast<eScripted*>(loaded->At(0))->label, "a");
    EXPECT_EQ(static_cast<eScripted*>(loaded->At(1))->label, "b");
    EXPECT_TRUE(log.Contains("Cannot load order \"emissing\", line 2"));
    EXPECT_TRUE(log.Contains("Cannot load order \"egone\", line 4"));
    // A block whose fields are wrong is the reader's error, with its line.
    EXPECT_FATAL(LoadStack("{eScripted 1 \"a\"}\n{eScripted \"x\" \"b\"}"), "line 2");
    EXPECT_FATAL(LoadStack("{eScripted 1 \"a\" 7}"), "line 1");
}

TEST_F(OrderStack, PushingAnInvalidOrderOrPastTheLayersIsFatal)
{
    eComplexOrder stack;
    EXPECT_FATAL(stack.Push(nullptr), "invalid order to push");
    auto* started = new eScripted({0});
    started->Execute();
    EXPECT_FATAL(stack.Push(started), "invalid order to push");
    started->Stop();
    delete started;
    auto* far = new eScripted({0});
    EXPECT_FATAL(stack.Push(far, 1), "specified layer is lost");
    delete far;
}

// The brain's "Orders" block: written only in a saved game's state, read
// back in place of what its stack held, an unknown order warned of.
TEST_F(OrderStack, TheBrainWritesItsStackUnderOrdersAndReadsItBack)
{
    Actor::RegisterActorParts();
    Actor::eBrain brain;
    auto* first = new eScripted({0}, false, "first");
    first->value = 3;
    brain.AddOrder(first, {1, 0});
    brain.AddOrder(new eScripted({0}, false, "second"), {1, 0});
    brain.Quant();
    const auto save = [&](uint32_t mask) {
        Scene::SetSaveContentMask(mask);
        IO::eMemoryStream stream(256);
        {
            eSDLWriter writer(stream);
            brain.Save(writer, nullptr);
            writer.Close();
        }
        Scene::SetSaveContentMask(0);
        return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    };
    EXPECT_EQ(save(0).find("Orders"), std::string::npos) << "only a saved game's state holds orders";
    const std::string text = save(Scene::SaveGameState);
    EXPECT_EQ(text.find("{Orders"), 0u) << text;

    Actor::eBrain loaded;
    loaded.AddOrder(new eScripted({0}, false, "stale"), {1, 0});
    {
        TestSupport::LogCapture log;
        eSDLReader reader(eSDLSource{text + "{Orders {eScripted 9 \"third\"} {eNope 1}}"});
        loaded.Load(reader);
        EXPECT_TRUE(log.Contains("Cannot load order \"enope\""));
    }
    ASSERT_EQ(loaded.GetOrders().Count(), 1u) << "the last block read stands, the stale order gone";
    EXPECT_EQ(static_cast<eScripted*>(loaded.GetCurrentOrder())->label, "third");
    {
        eSDLReader reader(eSDLSource{text});
        loaded.Load(reader);
    }
    ASSERT_EQ(loaded.GetOrders().Count(), 2u);
    EXPECT_EQ(static_cast<eScripted*>(loaded.GetCurrentOrder())->value, 3);
    EXPECT_FALSE(loaded.GetCurrentOrder()->HasFlag(eOrder::FlagStarted));
    EXPECT_EQ(save(Scene::SaveGameState), text);
    Actor::ReleaseActorParts();
}

// A save taken while delayed orders wait: the "Delayed" blocks carry each
// one's due time, flags and order, so the game loaded back holds the same
// queue, keeps the same checksum and dispatches the orders at the same
// quant. A map save keeps none; an unknown order is warned of and skipped.
namespace {
// A scripted order that keeps running, also as made by the registry.
class eRunning : public eScripted
{
public:
    explicit eRunning(std::string label = "s") : eScripted({0}, false, std::move(label)) {}
    const char* GetName() const override { return "eRunning"; }
};
eOrderRegistration g_running;
} // namespace

TEST_F(OrderStack, ASaveWhileADelayedOrderWaitsLoadsBackWithEqualChecksums)
{
    Actor::RegisterActorParts();
    eOrder::Register(g_running, "eRunning", []() -> eOrder* { return new eRunning(); });
    const int32_t start = eQuantControl::Instance().GetGameTime();
    eQuantControl::Instance().SetGameTime(1000);
    const auto checksum = [](const Actor::eBrain& brain) {
        eSyncer syncer;
        brain.WriteSyncState(syncer);
        return syncer.GetCrc();
    };
    const auto save = [](const Actor::eBrain& brain, uint32_t mask) {
        Scene::SetSaveContentMask(mask);
        IO::eMemoryStream stream(512);
        {
            eSDLWriter writer(stream);
            brain.Save(writer, nullptr);
            writer.Close();
        }
        Scene::SetSaveContentMask(0);
        return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    };
    Actor::eBrain brain;
    auto* first = new eRunning("first");
    first->value = 7;
    EXPECT_TRUE(brain.AddOrder(first, {1, 500}));
    // Delay 0 behind a waiting entry waits too.
    EXPECT_TRUE(brain.AddOrder(new eRunning("second"), {2, 0}));
    brain.Quant();
    ASSERT_EQ(brain.TimedCount(), 2u);
    EXPECT_TRUE(brain.HasQueuedOrders());

    EXPECT_EQ(save(brain, 0).find("Delayed"), std::string::npos) << "a map save keeps no run-time queue";
    const std::string text = save(brain, Scene::SaveGameState);
    EXPECT_NE(text.find("{Delayed 1500 1 {eRunning 7 \"first\"}}"), std::string::npos) << text;
    EXPECT_NE(text.find("{Delayed 1000 2 {eRunning 0 \"second\"}}"), std::string::npos) << text;

    Actor::eBrain loaded;
    loaded.AddOrder(new eScripted({0}, false, "stale"), {1, 900});
    {
        eSDLReader reader(eSDLSource{text});
        loaded.Load(reader);
    }
    ASSERT_EQ(loaded.TimedCount(), 2u) << "the saved queue replaces the stale one";
    EXPECT_EQ(checksum(loaded), checksum(brain));
    EXPECT_EQ(save(loaded, Scene::SaveGameState), text);

    // Due at the same quant in both.
    for (const int32_t now : {1020, 1480, 1500, 1520}) {
        SCOPED_TRACE(now);
        eQuantControl::Instance().SetGameTime(now);
        brain.Quant();
        loaded.Quant();
        EXPECT_EQ(loaded.TimedCount(), brain.TimedCount());
        EXPECT_EQ(loaded.GetOrders().Count(), brain.GetOrders().Count());
        EXPECT_EQ(checksum(loaded), checksum(brain));
    }
    EXPECT_EQ(brain.TimedCount(), 0u);
    EXPECT_EQ(brain.GetOrders().Count(), 2u);
    EXPECT_TRUE(brain.HasQueuedOrders()) << "the own stack holds them";
    EXPECT_FALSE(Actor::eBrain().HasQueuedOrders());

    Actor::eBrain unknown;
    {
        TestSupport::LogCapture log;
        eSDLReader reader(eSDLSource{"{Delayed 5 1 {eNope 1}} {Delayed 6 1 {eScripted 2 \"kept\"}}"});
        unknown.Load(reader);
        EXPECT_TRUE(log.Contains("Cannot load delayed order \"enope\""));
    }
    EXPECT_EQ(unknown.TimedCount(), 1u);
    eQuantControl::Instance().SetGameTime(start);
    Actor::ReleaseActorParts();
}

// Direct-control suspensions: the 6-bit count saturates rather than wraps
// to zero (which woke a unit still under 64 controls), an unpaired release
// at zero changes nothing, and becoming suspended lets the own orders run.
TEST_F(OrderStack, TheSuspensionCountSaturatesAndAnUnpairedReleaseChangesNothing)
{
    const struct
    {
        int start;
        bool on;
        int count;
        bool runOrders;
    } cases[] = {{0, true, 1, true}, {1, true, 2, false}, {63, true, 63, false},
                 {1, false, 0, false}, {0, false, 0, false}, {2, false, 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + (c.on ? " on" : " off"));
        Actor::eBrain brain;
        brain.SetManualCount(c.start);
        brain.flags &= ~Actor::eBrain::FlagRunOrders;
        const uint32_t before = brain.flags & ~Actor::eBrain::kManualMask;
        brain.Suspend(c.on);
        EXPECT_EQ(brain.ManualCount(), c.count);
        EXPECT_EQ(brain.IsSuspended(), c.count != 0);
        EXPECT_EQ((brain.flags & Actor::eBrain::FlagRunOrders) != 0, c.runOrders);
        EXPECT_EQ(brain.flags & ~(Actor::eBrain::kManualMask | Actor::eBrain::FlagRunOrders), before);
    }
    Actor::eBrain brain;
    for (int i = 0; i < 70; ++i)
        brain.Suspend(true);
    EXPECT_EQ(brain.ManualCount(), 63) << "never wraps to awake";
}

// The event log keeps lines only while dbg_ai is set, each with its game
// time, and is written under its heading (the heading also when empty).
TEST_F(OrderStack, TheEventLogKeepsLinesOnlyWhileDbgAiIsSet)
{
    Actor::RegisterActorParts();
    int* dbg = Core::eConsoleVar::Find<int>("dbg_ai");
    ASSERT_NE(dbg, nullptr);
    const int was = *dbg;
    const int32_t start = eQuantControl::Instance().GetGameTime();
    Actor::eBrain brain;
    {
        TestSupport::LogCapture log;
        brain.WriteEventLog();
        ASSERT_EQ(log.Lines().size(), 1u);
        EXPECT_EQ(log.Lines()[0].channel, 1);
        EXPECT_EQ(log.Lines()[0].text, "events log ================================================\n");
    }
    *dbg = 0;
    brain.Log("quiet");
    EXPECT_TRUE(brain.EventLog().empty());
    *dbg = 1;
    eQuantControl::Instance().SetGameTime(2040);
    brain.Log("/soldier/idle.wait");
    {
        TestSupport::LogCapture log;
        brain.WriteEventLog();
        ASSERT_EQ(log.Lines().size(), 2u);
        EXPECT_EQ(log.Lines()[1].text, "Q: 2040 E: /soldier/idle.wait\n");
    }
    *dbg = was;
    eQuantControl::Instance().SetGameTime(start);
    Actor::ReleaseActorParts();
}

// Due delayed orders leave the queue front first: one with neither flag 2
// nor 4 waits (and all behind it) while the own stack holds layers; with
// flag 2 it is dispatched in front.
TEST_F(OrderStack, ADueDelayedOrderWithoutFlagTwoOrFourWaitsForTheStack)
{
    Actor::RegisterActorParts();
    const int32_t start = eQuantControl::Instance().GetGameTime();
    eQuantControl::Instance().SetGameTime(100);
    const struct
    {
        int flags;
        size_t waiting;
    } cases[] = {{1, 1}, {2, 0}, {3, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        Actor::eBrain brain;
        brain.AddOrder(new eScripted({0}, false, "running"), {1, 0});
        brain.AddOrder(new eScripted({0}, false, "delayed"), {c.flags, 20});
        eQuantControl::Instance().SetGameTime(120);
        brain.Quant();
        EXPECT_EQ(brain.TimedCount(), c.waiting);
        EXPECT_EQ(brain.GetOrders().Count(), 2u - c.waiting);
        eQuantControl::Instance().SetGameTime(100);
    }
    // Once the stack is empty the waiting one goes.
    Actor::eBrain brain;
    auto* running = new eScripted({0}, false, "running");
    brain.AddOrder(running, {1, 0});
    brain.AddOrder(new eScripted({0}, false, "delayed"), {1, 20});
    eQuantControl::Instance().SetGameTime(120);
    brain.Quant();
    ASSERT_EQ(brain.TimedCount(), 1u);
    brain.GetOrders().Truncate(0);
    brain.Quant();
    EXPECT_EQ(brain.TimedCount(), 0u);
    EXPECT_EQ(brain.GetOrders().Count(), 1u);
    eQuantControl::Instance().SetGameTime(start);
    Actor::ReleaseActorParts();
}

// Boarding sets bit 19 and suspends the brain, leaving clears it and
// resumes; the same value twice changes nothing.
TEST_F(OrderStack, BoardingSuspendsTheBrainAndLeavingResumesIt)
{
    Actor::eBrain brain;
    brain.SetBoarded(true);
    EXPECT_NE(brain.flags & Actor::eBrain::FlagOnBoard, 0u);
    EXPECT_EQ(brain.ManualCount(), 1);
    brain.SetBoarded(true);
    EXPECT_EQ(brain.ManualCount(), 1) << "no second suspension for the same boarding";
    brain.SetBoarded(false);
    EXPECT_EQ(brain.flags & Actor::eBrain::FlagOnBoard, 0u);
    EXPECT_EQ(brain.ManualCount(), 0);
    brain.SetBoarded(false);
    EXPECT_EQ(brain.ManualCount(), 0);
}
