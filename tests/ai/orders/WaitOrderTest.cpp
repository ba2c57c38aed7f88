// The wait order counts quant periods off its time: a blank one lasts 0, a
// second of 20-ms quanta ends at its 50th step, a loaded one waits what was
// left from its next start, and an older save's "time deadline" form ends
// at its deadline.
#include "ai/orders/eOrderClasses.h"
#include "ai/orders/eWaitOrder.h"
#include "core/eQuantControl.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "io/eIOStreamMemory.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

class WaitOrder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        eOrder::ResetRegistry();
        Order::RegisterOrderClasses();
        eQuantControl::Instance().SetQuantPeriod(20);
        eQuantControl::Instance().SetGameTime(1000);
    }
    void TearDown() override
    {
        eOrder::ResetRegistry();
        eQuantControl::Instance().ResetGameTime();
    }
    // The step (1 the first) at which the order is done, stepping the clock
    // 20 ms a step; -1 when it runs on past `limit`.
    static int DoneAt(eOrder& order, int limit = 1000)
    {
        for (int step = 1; step <= limit; ++step) {
            if (order.Execute() != eOrder::Running)
                return step;
            eQuantControl::Instance().SetGameTime(GetGameTime() + 20);
        }
        return -1;
    }
    static std::unique_ptr<eOrder> Read(const std::string& text)
    {
        std::unique_ptr<eOrder> order(eOrder::CreateByName("eWait"));
        eSDLReader reader(eSDLSource{text});
        order->Load(reader);
        return order;
    }
    static std::string SaveText(const eOrder& order)
    {
        IO::eMemoryStream stream(64);
        {
            eSDLWriter writer(stream);
            order.Save(writer);
            writer.Close();
        }
        return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    }
};

} // namespace

TEST_F(WaitOrder, AWaitEndsAtTheStepItsTimeRunsOut)
{
    struct eCase
    {
        const char* what;
        std::function<eOrder*()> make;
        int doneAt;
    };
    const eCase cases[] = {
        {"blank, as the registry makes it", [] { return eOrder::CreateByName("eWait"); }, 1},
        {"zero seconds", [] { return Order::eWait::Create(0.0f); }, 1},
        {"one second", [] { return Order::eWait::Create(1.0f); }, 50},
        {"1.0199 s, cut to 1019 ms", [] { return Order::eWait::Create(1.0199f); }, 51},
        {"a loaded wait of 300 ms", [] { return Read("300").release(); }, 15},
        {"an older save's unstarted wait", [] { return Read("400 0").release(); }, 20},
        // Saved under way with its end at game time 1300: done in the step at 1300.
        {"an older save's running wait", [] { return Read("4000 1300").release(); }, 16},
    };
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.what);
        eQuantControl::Instance().SetGameTime(1000);
        std::unique_ptr<eOrder> order(c.make());
        EXPECT_EQ(DoneAt(*order), c.doneAt);
    }
}

// Saved under way it writes what is left, which the loaded wait takes as
// its whole time: it ends in the step the unsaved one does. Saved before
// its start it keeps its whole time.
TEST_F(WaitOrder, ASavedWaitGoesOnToTheStepTheUnsavedOneEndsAt)
{
    std::unique_ptr<Order::eWait> unstarted(Order::eWait::Create(0.7f));
    EXPECT_EQ(SaveText(*unstarted), "700");
    for (const int stepsBefore : {1, 7, 34}) {
        SCOPED_TRACE(stepsBefore);
        Order::eWait plain(700), saved(700);
        eQuantControl::Instance().SetGameTime(1000);
        const int plainEnd = DoneAt(plain);
        eQuantControl::Instance().SetGameTime(1000);
        for (int s = 0; s < stepsBefore; ++s) {
            ASSERT_EQ(saved.Execute(), eOrder::Running);
            eQuantControl::Instance().SetGameTime(GetGameTime() + 20);
        }
        EXPECT_EQ(SaveText(saved), std::to_string(700 - 20 * stepsBefore));
        std::unique_ptr<eOrder> loaded = Read(SaveText(saved));
        EXPECT_EQ(SaveText(*loaded), SaveText(saved)) << "saved again before a step: the same";
        EXPECT_EQ(stepsBefore + DoneAt(*loaded), plainEnd);
        std::string details;
        saved.DescribeDetails(details);
        EXPECT_EQ(details, std::to_string(700 - 20 * stepsBefore) + " [700]");
    }
}
