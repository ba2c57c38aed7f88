// The layered order stack: pushes by layer, the interrupted order's stop,
// truncation while it executes, nested stacks and owners, its blocks in a
// saved game, and its fatal errors.
#include "OrderTestSupport.h"

#include "TestSupport.h"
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
