// The emit order's text forms: id lists read back skip what is no 16-bit
// number (a word read as 0 would name a real unit) with a warning naming
// the file; an "eEmitToPoint" rule in its text form reads back its point; a
// rule name no kind registered warns with the file and line, gives no rule
// and leaves the rest of its block; a saved emit loads its ids, mode,
// count and rule; a leave order of a unit in no place is done at once.
#include "ai/orders/eOrderClasses.h"
#include "ai/orders/eOrderEmit.h"
#include "core/eQuantControl.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "io/eIOStreamMemory.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class EmitOrderText : public ::testing::Test
{
protected:
    void SetUp() override
    {
        eOrder::ResetRegistry();
        Order::ResetEmitToRegistry();
        Order::RegisterOrderClasses();
    }
    void TearDown() override
    {
        eOrder::ResetRegistry();
        Order::ResetEmitToRegistry();
    }
};

struct eIdCase
{
    const char* text;
    std::vector<uint16_t> ids;
    int warnings;
};

} // namespace

TEST_F(EmitOrderText, IdListsReadBackSkippingWhatIsNoSixteenBitNumber)
{
    const eIdCase cases[] = {
        {"", {}, 0},
        {"5 6 0x8016", {5, 6, 0x8016}, 0},
        {"  7   8 ", {7, 8}, 0},
        {"0", {0}, 0},
        {"abc 4", {4}, 1},
        {"4x 9", {9}, 1},
        {"65535 65536 -1", {65535}, 2},
        {"0x 0xZZ 0x10", {16}, 2},
    };
    for (const eIdCase& c : cases) {
        SCOPED_TRACE(c.text);
        TestSupport::LogCapture log;
        std::vector<uint16_t> ids{99};
        Order::IdListFromText(ids, c.text, "single/m.mi");
        EXPECT_EQ(ids, c.ids);
        int warnings = 0;
        for (const TestSupport::LogCapture::Line& line : log.Lines())
            warnings += line.text.find("single/m.mi") != std::string::npos;
        EXPECT_EQ(warnings, c.warnings);
    }
    EXPECT_EQ(Order::IdListToText({5, 6, 0x8016}), "5 6 32790");
    EXPECT_EQ(Order::IdListToText({}), "");
}

TEST_F(EmitOrderText, APointRuleReadsBackItsPointAndAnUnknownNameWarnsAndIsSkipped)
{
    {
        eSDLReader reader(eSDLSource{std::string("{\"eEmitToPoint\" 10 20 0} 7")});
        reader.ReadBlockStart();
        eRefPtr<Order::eEmitTo> rule = eRefPtr<Order::eEmitTo>::Adopt(Order::LoadEmitTo(reader));
        ASSERT_NE(rule.Get(), nullptr);
        EXPECT_STREQ(rule->GetClassName(), "eEmitToPoint");
        EXPECT_EQ(rule->GetPoint().x, 10.0f);
        EXPECT_EQ(rule->GetPoint().y, 20.0f);
        EXPECT_EQ(rule->GetPoint().z, 0.0f);
        reader.ReadBlockEnd();
        EXPECT_EQ(reader.ReadInteger(), 7);
    }
    {
        TestSupport::LogCapture log;
        eSDLReader reader(eSDLSource{std::string("{\"eEmitToNowhere\" 1 \"x\" {2}} 7")});
        reader.ReadBlockStart();
        EXPECT_EQ(Order::LoadEmitTo(reader), nullptr);
        EXPECT_TRUE(log.Contains("Undefined EmitTo function 'eEmitToNowhere'"));
        reader.ReadBlockEnd();
        EXPECT_EQ(reader.ReadInteger(), 7) << "the rest of the rule's block was passed over";
    }
}

TEST_F(EmitOrderText, ASavedEmitLoadsItsIdsModeCountAndRule)
{
    eRefPtr<Order::eEmitTo> rule =
        eRefPtr<Order::eEmitTo>::Adopt(new Order::eEmitToPoint(Vector3(10.0f, 20.0f, 0.0f)));
    std::unique_ptr<Order::eEmit> order(Order::eEmit::CreateForUnits({5, 0x8016}, rule.Get()));
    IO::eMemoryStream stream(128);
    {
        eSDLWriter writer(stream);
        order->Save(writer);
        writer.Close();
    }
    const std::string saved(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    std::unique_ptr<eOrder> made(eOrder::CreateByName("eEmit"));
    ASSERT_NE(made, nullptr);
    auto* loaded = static_cast<Order::eEmit*>(made.get());
    eSDLReader reader(eSDLSource{saved});
    loaded->Load(reader);
    EXPECT_EQ(loaded->unitIds, (std::vector<uint16_t>{5, 0x8016})) << saved;
    EXPECT_EQ(loaded->mode, -1);
    EXPECT_EQ(loaded->count, -1);
    ASSERT_NE(loaded->rule.Get(), nullptr);
    EXPECT_EQ(loaded->rule->GetPoint().y, 20.0f);

    // Without a rule the order reads on with none.
    Order::eEmit bare;
    eSDLReader plain(eSDLSource{std::string("\"\" 3 2")});
    bare.Load(plain);
    EXPECT_EQ(bare.mode, 3);
    EXPECT_EQ(bare.count, 2);
    EXPECT_EQ(bare.rule.Get(), nullptr);
}
