// The order registry as the game's start-up builds it: every record makes its own
// class, and a copy of each (blank, and with fields set) saves the text
// of the order it was made from.
#include "ai/orders/eAnimationOrders.h"
#include "ai/orders/eMovementOrders.h"
#include "data/eSDLReader.h"
#include "tests/support/TestSupport.h"
#include "ai/orders/eOrderClasses.h"
#include "ai/orders/eWaitOrder.h"
#include "core/eQuantControl.h"
#include "io/eIOStreamMemory.h"
#include "data/eSDLWriter.h"
#include "units/eOrderComplex.h"
#include "units/eOrderSingle.h"

#include <gtest/gtest.h>

#include <strings.h>

#include <functional>
#include <memory>
#include <string>

namespace {

std::string SaveText(const eOrder& order)
{
    IO::eMemoryStream stream(256);
    {
        eSDLWriter writer(stream);
        order.Save(writer);
        writer.Close();
    }
    return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
}

class OrderRegistry : public ::testing::Test
{
protected:
    void SetUp() override
    {
        eOrder::ResetRegistry();
        Order::RegisterOrderClasses();
    }
    void TearDown() override { eOrder::ResetRegistry(); }
};

} // namespace

TEST_F(OrderRegistry, EveryRegisteredClassIsMadeByItsNameAndClonesToTheSameText)
{
    int records = 0;
    bool complex = false;
    for (const eOrderRegistration* record = eOrder::RegistryHead(); record; record = record->next) {
        SCOPED_TRACE(record->name);
        ++records;
        complex |= std::string(record->name) == "eComplexOrder";
        std::unique_ptr<eOrder> made(record->create());
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(strcasecmp(made->GetName(), record->name), 0) << "the record makes its own class";
        EXPECT_TRUE(made->IsRegistered());
        std::unique_ptr<eOrder> copy(made->Clone());
        EXPECT_EQ(SaveText(*copy), SaveText(*made));
        std::string lower(record->name);
        for (char& c : lower)
            c = char(tolower(c));
        std::unique_ptr<eOrder> byName(eOrder::CreateByName(lower));
        ASSERT_NE(byName, nullptr);
        EXPECT_EQ(strcasecmp(byName->GetName(), record->name), 0);
    }
    EXPECT_GT(records, 4);
    EXPECT_TRUE(complex);
}

TEST_F(OrderRegistry, ACopyKeepsEveryFieldToTheBit)
{
    std::unique_ptr<eOrder> animation(Order::ePlayAnimation::Create("salute \"left\"", 0.1f, 0x10101));
    Order::ePlayAnimations::eDescriptor play;
    play.animation = eTag("reload");
    play.speed = -1.0f / 3.0f;
    play.delayBefore = 250;
    play.delayAfter = 1500;
    std::unique_ptr<eOrder> animations(Order::ePlayAnimations::Create(play));
    auto* stack = new eComplexOrder();
    stack->Push(Order::ePlayAnimation::Create("wave", 1.25f, 1)).Push(Order::ePlayAnimations::Create(play));
    std::unique_ptr<eOrder> nested(stack);
    for (const eOrder* order : {animation.get(), animations.get(), nested.get()}) {
        SCOPED_TRACE(order->GetName());
        std::unique_ptr<eOrder> copy(order->Clone());
        EXPECT_EQ(SaveText(*copy), SaveText(*order));
    }
    std::unique_ptr<eOrder> copy(animations->Clone());
    const auto& same = static_cast<const Order::ePlayAnimations&>(*copy).GetDescriptor();
    EXPECT_EQ(same.speed, play.speed);
    EXPECT_EQ(same.delayAfter, 1500);
}

// A move saved between two tries keeps its tries left, the wait still to go
// and the delay it grew from; numbers out of range are refused.
TEST_F(OrderRegistry, AMoveBetweenTwoTriesKeepsItsTriesAndWait)
{
    std::unique_ptr<Order::eMoveTask> fresh(Order::eMoveTask::Create(Vector2(3.0f, 4.0f)));
    EXPECT_EQ(SaveText(*fresh).find('{'), std::string::npos) << "a fresh order writes no wait";
    Order::eMoveTask move;
    {
        eSDLReader reader(eSDLSource{"3 4 {1 420 1300}"});
        move.Load(reader);
    }
    EXPECT_EQ(move.RetryCount(), 1);
    EXPECT_TRUE(move.HasFlag(eOrder::FlagPaused));
    EXPECT_EQ(move.GetPauseLeft(), 420);
    EXPECT_EQ(move.GetLastDelay(), 1300);
    EXPECT_NE(SaveText(move).find("{1 420 1300}"), std::string::npos) << SaveText(move);
    for (const char* broken : {"3 4 {70000 0 0}", "3 4 {1 -5 0}", "3 4 {1 0 -1}"}) {
        SCOPED_TRACE(broken);
        std::string error;
        try {
            Order::eMoveTask bad;
            eSDLReader reader(eSDLSource{broken});
            bad.Load(reader);
        } catch (const TestSupport::FatalError& fatal) {
            error = fatal.what();
        }
        EXPECT_NE(error.find("Order"), std::string::npos) << error;
    }
}

// An order loaded while under way (a saved game, the clock back at the saved
// time) ends at the game time the unsaved order does, not a whole wait later;
// one saved before its start, as older saves wrote every one, starts afresh.
TEST_F(OrderRegistry, AnOrderLoadedHalfWayEndsWhenTheUnsavedOneDoes)
{
    struct eCase
    {
        const char* name;
        std::function<eOrder*()> make;
    };
    Order::ePlayAnimations::eDescriptor play;
    play.delayBefore = 1000;
    play.delayAfter = 2000;
    const eCase cases[] = {
        {"wait", [] { return new Order::eWait(3000); }},
        {"animations", [&play] { return Order::ePlayAnimations::Create(play); }},
    };
    const auto endOf = [](eOrder& order, int32_t from) {
        for (int32_t t = from; t < from + 20000; t += 20) {
            eQuantControl::Instance().SetGameTime(t);
            if (order.Execute() != eOrder::Running)
                return t;
        }
        return -1;
    };
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<eOrder> plain(c.make()), saved(c.make());
        const int32_t plainEnd = endOf(*plain, 1000);
        ASSERT_EQ(plainEnd, 4000);
        // Both started at 1000 and run to 2500; the copy goes on from there.
        for (int32_t t = 1000; t <= 2500; t += 20) {
            eQuantControl::Instance().SetGameTime(t);
            ASSERT_EQ(saved->Execute(), eOrder::Running);
        }
        std::unique_ptr<eOrder> loaded(saved->Clone());
        EXPECT_EQ(endOf(*loaded, 2520), plainEnd) << SaveText(*saved);
        std::unique_ptr<eOrder> unstarted(c.make());
        std::unique_ptr<eOrder> fresh(unstarted->Clone());
        EXPECT_EQ(endOf(*fresh, 5000), 8000) << SaveText(*unstarted);
    }
    eQuantControl::Instance().ResetGameTime();
}
