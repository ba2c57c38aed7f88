// The order base and single orders: the registry, copies through text,
// report sinks, descriptions, the phases of Process, retries and children.
#include "OrderTestSupport.h"

#include "TestSupport.h"
#include "core/eCRC32.h"

#include <climits>
#include <memory>

using namespace OrderTest;

namespace {

// This class and eSecond answer to one name, so two registrations under it differ only in what
// their factories make. A dynamic_cast on the created order then shows which record was used.
class eFirst : public eOrder
{
public:
    const char* GetName() const override { return "eTwice"; }
};
class eSecond : public eOrder
{
public:
    const char* GetName() const override { return "eTwice"; }
};

class Orders : public OrderFixture
{
};

} // namespace

TEST_F(Orders, TheRegistryFindsANameInAnyCaseAndTheFirstOfTwoRecords)
{
    eOrderRegistration first, second;
    eOrder::Register(first, "eTwice", []() -> eOrder* { return new eFirst(); });
    // A second record under a taken name is accepted without an error, but lookups keep answering
    // with the first: CreateByName makes an eFirst and FindRegistration returns the address of
    // that very record.
    eOrder::Register(second, "eTwice", []() -> eOrder* { return new eSecond(); });
    for (const char* name : {"eScripted", "ESCRIPTED", "escripted"}) {
        std::unique_ptr<eOrder> made(eOrder::CreateByName(name));
        EXPECT_NE(dynamic_cast<eScripted*>(made.get()), nullptr) << name;
    }
    std::unique_ptr<eOrder> twice(eOrder::CreateByName("etwice"));
    EXPECT_NE(dynamic_cast<eFirst*>(twice.get()), nullptr);
    EXPECT_EQ(eOrder::FindRegistration(std::string("ETWICE")), &first);
    EXPECT_EQ(eOrder::CreateByName("eNothing"), nullptr);
    EXPECT_TRUE(eScripted().IsRegistered());
    EXPECT_FALSE(eHidden().IsRegistered());
    EXPECT_FALSE(eSingleOrder().IsRegistered());
}

TEST_F(Orders, ACloneIsANewBlankOrderWithTheSameSavedFields)
{
    eOwner owner;
    eOrderReport sink;
    eScripted order({0});
    order.value = -17;
    // The copy travels as text, so quotes inside a label have to survive being written and read
    // back.
    order.label = "with \"quotes\"";
    order.SetOwner(&owner);
    order.SetReportSink(&sink);
    order.SetRetryCount(2);
    // Running the order before cloning gives it a started flag on top of its retry count. The
    // copy's flags must still be 0, so neither run state nor retries carry over; only the fields
    // the order saves do.
    order.Execute();
    std::unique_ptr<eOrder> copy(order.Clone());
    auto* same = dynamic_cast<eScripted*>(copy.get());
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(same->value, -17);
    EXPECT_EQ(same->label, "with \"quotes\"");
    EXPECT_EQ(copy->GetOwner(), nullptr);
    EXPECT_EQ(copy->GetReportSink(), nullptr);
    EXPECT_EQ(copy->GetFlags(), 0u);
    EXPECT_EQ(SaveText(*copy), SaveText(order));
    // A stack copies its orders through their blocks.
    eComplexOrder stack;
    stack.Push(new eScripted({1}, false, "a")).Push(new eScripted({1}, false, "b"));
    std::unique_ptr<eOrder> stackCopy(stack.Clone());
    EXPECT_EQ(static_cast<eComplexOrder&>(*stackCopy).Count(), 2u);
    EXPECT_EQ(SaveText(*stackCopy), SaveText(stack));
    order.Stop();
}

TEST_F(Orders, CloningAnUnregisteredOrderIsFatal)
{
    eHidden hidden;
    // A clone starts from a new instance made through the registry, so an order without a
    // registration has nothing to be made from. The fatal error names the order.
    EXPECT_FATAL(hidden.Clone(), "Can't make instance of this order eHidden");
}

TEST_F(Orders, ReportSinksFollowTheOrderAndBothSidesClearTheLink)
{
    eOrderReport first, second;
    auto order = std::make_unique<eScripted>(std::vector<int>{2});
    order->Execute();
    // Attached after the order failed: the sink reads 2 at once.
    order->SetReportSink(&first);
    EXPECT_EQ(first.order, order.get());
    EXPECT_EQ(first.report, 2);
    order->SetReportSink(&second);
    EXPECT_EQ(first.order, nullptr);
    EXPECT_EQ(first.report, 1) << "detached";
    order.reset();
    EXPECT_EQ(second.order, nullptr);
    EXPECT_EQ(second.report, 2) << "the last report stays";

    // A supervisor's record freed while its order runs: the order writes no
    // more into it (AddressSanitizer shows a write after the free).
    eScripted running({0, 0, 1});
    auto record = std::make_unique<eOrderReport>();
    running.SetReportSink(record.get());
    running.Execute();
    record.reset();
    EXPECT_EQ(running.GetReportSink(), nullptr);
    running.Execute();
    EXPECT_EQ(running.Execute(), 1);
}

// A supervisor hands its record on to its next order while the first one
// still exists (waiting in a stack to be dropped): the first one writes no
// more into it, not after the record is freed either, and its deletion
// leaves the record following the next one.
TEST_F(Orders, ARecordHandedToTheNextOrderLeavesTheFirst)
{
    auto record = std::make_unique<eOrderReport>();
    // The first run reports 0 before the record is attached; the 2 comes only after the record has
    // moved to the next order. The record must therefore still read 0 when this order fails.
    auto first = std::make_unique<eScripted>(std::vector<int>{0, 2});
    eScripted next({0, 0, 1});
    first->Execute();
    first->SetReportSink(record.get());
    next.SetReportSink(record.get());
    EXPECT_EQ(first->GetReportSink(), nullptr);
    EXPECT_EQ(record->order, &next);
    EXPECT_EQ(first->Execute(), 2);
    EXPECT_EQ(record->report, 0) << "the first order's failure is not the next one's";
    first.reset();
    EXPECT_EQ(record->order, &next) << "the first order's end is not the next one's";
    // Handed on once more and freed while both run: neither writes into it
    // afterwards (AddressSanitizer shows a write after the free).
    eScripted last({0, 0});
    next.Execute();
    last.SetReportSink(record.get());
    record.reset();
    EXPECT_EQ(next.GetReportSink(), nullptr);
    EXPECT_EQ(last.GetReportSink(), nullptr);
    next.Execute();
    last.Execute();
    next.Stop();
    last.Stop();
}

TEST_F(Orders, DescriptionsIndentEveryLineOfTheTree)
{
    eComplexOrder stack;
    auto* first = new eScripted({0});
    first->details = "two\nlines";
    auto* child = new eScripted({0});
    child->details = "child";
    first->SetChild(child);
    stack.Push(first).Push(new eScripted({0}));
    // Each level indents by two spaces, and a second line of details is indented like the order it
    // belongs to, so the child of a stacked order starts at four. Orders behind the front carry
    // "waiting " before their indent.
    EXPECT_EQ(stack.DescribeToString(), "[eComplexOrder] \n"
                                        "  [eScripted] two\n"
                                        "  lines\n"
                                        "    [eScripted] child\n"
                                        "waiting   [eScripted] ");
    // Destroying an order that still holds a child is fatal, so the child has to go before the
    // stack does.
    first->DropChild();
}

TEST_F(Orders, ASingleOrderRunsItsPhasesByTheTable)
{
    struct eCase
    {
        const char* name;
        std::vector<int> reports;
        bool finish;
        int executes;
        bool stopAfterFirst;
        // Phase 0 is the start, 1 a later run and 2 the finishing of an effect, which is called
        // only when the order was made with finish set. In the last row the first run gives 0,
        // Stop adds 2 and clears the started flag, and the second run gives 0 again.
        std::vector<int> phases;
        int result;
    };
    const eCase cases[] = {
        {"done at its start", {1}, false, 1, false, {0}, 1},
        {"done at its start with an effect", {1}, true, 1, false, {0, 2}, 1},
        {"a normal end finishes the effect", {0, 0, 1}, true, 3, false, {0, 1, 1, 2}, 1},
        {"failed without retries", {0, 2}, false, 2, false, {0, 1}, 2},
        {"a finished order calls nothing", {1}, true, 3, false, {0, 2}, 1},
        {"stopped, it starts over", {0}, true, 2, true, {0, 2, 0}, 0},
    };
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.name);
        eScripted order(c.reports, c.finish);
        int result = -1;
        for (int i = 0; i < c.executes; ++i) {
            result = order.Execute();
            if (i == 0 && c.stopAfterFirst) {
                order.Stop();
                EXPECT_FALSE(order.HasFlag(eOrder::FlagStarted));
            }
        }
        EXPECT_EQ(order.phases, c.phases);
        EXPECT_EQ(result, c.result);
        // Done covers failure as well as success: it is set for results 1 and 2 and clear only
        // while the order still runs.
        EXPECT_EQ(order.HasFlag(eOrder::FlagDone), c.result != 0);
        // The stopped row ends running again with its effect unfinished, and destroying it like
        // that would be fatal. The phases are compared before this call, since it adds another 2
        // to them.
        order.Stop();
    }
}

TEST_F(Orders, AFailedOrderRetriesAfterGrowingRandomPausesWhileItsSinkReadsZero)
{
    eScripted order({2});
    eOrderReport sink;
    order.SetReportSink(&sink);
    order.SetRetryCount(3);
    // A copy of the synced generator taken before the first failure predicts each draw without
    // disturbing it. Any extra draw by the order would put the two out of step.
    XRnd expected = XRnd::synced;
    int lastDelay = 0;
    int executes = 0;
    int result = 0;
    while ((result = order.Execute()) == 0 && executes < 100000) {
        ++executes;
        EXPECT_EQ(sink.report, 0);
        // A pause lasts many quants, so only a changed delay marks a new one. Each delay is at
        // least 200 more than twice the last, so two pauses in a row cannot have equal delays.
        if (order.HasFlag(eOrder::FlagPaused) && order.GetLastDelay() != lastDelay) {
            const float u = 0.2f + 0.6f * float(expected.Step()) / 16777216.0f;
            // The random part is 200 to 799, and twice the previous delay is added. The first
            // pause is thus 200 to 799, the second 600 to 2397 and the third 1400 to 5593.
            const int delay = int(1000.0f * u) + 2 * lastDelay;
            EXPECT_EQ(order.GetLastDelay(), delay);
            EXPECT_GE(order.GetLastDelay() - 2 * lastDelay, 200);
            EXPECT_LT(order.GetLastDelay() - 2 * lastDelay, 800);
            lastDelay = delay;
        }
    }
    EXPECT_EQ(result, 2);
    EXPECT_EQ(sink.report, 2);
    EXPECT_EQ(order.phases, (std::vector<int>{0, 0, 0, 0})) << "four runs, each from its start";
    EXPECT_EQ(order.RetryCount(), 0);
    // One tagged draw is expected for each of the three pauses and none for the final failure.
    // Ring entries can be null, so each is checked before it is made a string.
    int tags = 0;
    for (int i = 0; i < XRndTagRing::Size; ++i)
        tags += XRndTagRing::Entry(i) && std::string(XRndTagRing::Entry(i)) == "rnd:so.exec";
    EXPECT_EQ(tags, 3);
}

TEST_F(Orders, RetryDelaysStopAtTheIntMaximum)
{
    // Every pause runs out in one quant, so each Execute is one more retry.
    eQuantControl::Instance().SetQuantPeriod(INT_MAX);
    eScripted order({2});
    // Even with the smallest draws the delay is 200 * (2^n - 1) after n retries, which passes
    // INT_MAX at the 24th. Forty retries therefore reach the limit whatever is drawn, and a sum
    // that wrapped would break the check that delays never shrink.
    order.SetRetryCount(40);
    int previous = 0;
    for (int i = 0; i < 40; ++i) {
        ASSERT_EQ(order.Execute(), 0);
        EXPECT_GE(order.GetLastDelay(), previous) << i;
        previous = order.GetLastDelay();
    }
    EXPECT_EQ(order.GetLastDelay(), INT_MAX);
    EXPECT_EQ(order.Execute(), 2);
}

TEST_F(Orders, ChildrenAreReplacedRunAndDropped)
{
    eOwner owner;
    eScripted parent({0});
    parent.SetOwner(&owner);
    EXPECT_EQ(parent.RunChild(true), 1) << "no child";
    auto* old = new eScripted({0}, true, "old");
    parent.SetChild(old);
    EXPECT_EQ(old->GetOwner(), &owner);
    EXPECT_EQ(parent.RunChild(true), 0);
    auto* next = new eScripted({1}, false, "next");
    // Replacing a child that has started stops it first, so its effect is finished ("old:2")
    // before the new child takes its place.
    parent.SetChild(next);
    EXPECT_EQ(Trace(), (std::vector<std::string>{"old:0", "old:2"})) << "the old child stopped and went";
    // A child that reports 1 is removed within the same call, which leaves the parent free to take
    // another.
    EXPECT_EQ(parent.RunChild(true), 1);
    EXPECT_EQ(parent.GetChild(), nullptr);
    // A new owner reaches the child too.
    parent.SetChild(new eScripted({0}));
    eOwner other;
    parent.SetOwner(&other);
    EXPECT_EQ(parent.GetChild()->GetOwner(), &other);
    parent.Execute();
    parent.Stop();
    EXPECT_EQ(parent.GetChild(), nullptr) << "a stop drops the child";
}

TEST_F(Orders, DestroyingAnOrderThatHoldsAnEffectOrAChildIsFatal)
{
    auto* unfinished = new eScripted({0}, true);
    // The run starts an effect that only a Stop would finish, and this is what the destructor
    // refuses.
    unfinished->Execute();
    EXPECT_FATAL(delete unfinished, "Destructor called for unfinished order");
    auto* parent = new eScripted({0});
    auto* child = new eScripted({0});
    parent->SetChild(child);
    EXPECT_FATAL(delete parent, "Undone child order in destructor: [eScripted] ");
    delete child;
}

TEST_F(Orders, TheSyncStateIsTheNameFlagsAndReportLittleEndian)
{
    eScripted order({0});
    order.SetRetryCount(0x0102);
    order.Execute();
    eSyncer fromOrder;
    order.WriteSyncState(fromOrder);
    // The name comes first with its length, 10 for nine letters and the closing zero. The flags
    // are 0x00010102: the retry count 0x0102 fills the low half and the started bit lies above it.
    // The last four bytes are the report, 0 while the order runs.
    const uint8_t bytes[] = {10, 0, 0, 0, 'e', 'S', 'c', 'r', 'i', 'p', 't', 'e', 'd', 0,
                             0x02, 0x01, 0x01, 0x00, 0, 0, 0, 0};
    eSyncer expected;
    expected.Add(bytes, sizeof bytes);
    EXPECT_EQ(fromOrder.GetCrc(), expected.GetCrc());
    order.Stop();
}
