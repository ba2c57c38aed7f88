// Mines, fortification lines and their ghosts on the demo mission: the
// ghost map follows its orders (an order ended or destroyed takes its
// ghost, a scene reset empties the map), a click lays from the doer, the
// doer standing on the click keeps the line as clicked, and a fortification
// line gives each rifleman carrying a piece the order made by its name.
#include "tests/scene_battle/SceneFixture.h"

#include "data/eSDLReader.h"
#include "game_ui/control/eActionKindSupport.h"
#include "game_ui/control/eActionKinds.h"
#include "game_ui/control/eGhosts.h"
#include "game_ui/control/ePlayerActions.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/eOrder.h"
#include "units/inventory/eInventoryBox.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/inventory/eStuff.h"
#include "units/inventory/eStuffObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Interface::Action;

constexpr uint16_t kRifleman = 0x8000, kSecond = 0x8001;

// Stands for the fortification order the orders bring: it keeps what it read.
struct eRead
{
    std::string tags;
    Vector3 from, to;
    std::string definition;
    float spacing = 0.0f;
    std::string action;
};
std::vector<eRead> g_read;
class eTestFortify : public eOrder
{
public:
    const char* GetName() const override { return "eFortifySequence"; }
    void Load(eSDLReader& reader) override
    {
        eRead read;
        read.tags = reader.ReadString();
        for (Vector3* point : {&read.from, &read.to}) {
            point->x = reader.ReadFloat();
            point->y = reader.ReadFloat();
            point->z = reader.ReadFloat();
        }
        read.definition = reader.ReadString();
        read.spacing = reader.ReadFloat();
        read.action = reader.ReadString();
        g_read.push_back(read);
    }
};
eOrderRegistration g_testFortify;

class eEndingOrder : public eOrder
{
};

class ShippedMineActions : public SceneTest::eShippedFixture
{
protected:
    void SetUp() override
    {
        eShippedFixture::SetUp();
        LoadActions();
        StartDemo();
        RunQuants(2);
        folder = TestSupport::ScratchFolder("shipped_mine_actions");
        g_read.clear();
    }
    void TearDown() override
    {
        SetOrderWatch(nullptr);
        ClearGhosts();
        eShippedFixture::TearDown();
        ReleaseActions();
    }
    std::string Register(const std::string& text)
    {
        const std::filesystem::path path = folder / std::to_string(++count);
        std::ofstream(path, std::ios::binary) << text;
        const std::string key = "/test/mine" + std::to_string(count) + ".set";
        IO::Repository::RegisterFile(path.string(), IO::RepositoryKey(key));
        return key;
    }
    eActionRef Make(const char* name, const std::string& body)
    {
        const std::string key = Register("{action " + body + "}");
        eGeneric* action = CreateMineAction(name);
        action->SetName(eTag(name));
        eSDLReader reader(key, "action");
        action->Load(reader);
        return eActionRef(action);
    }
    eStuff* MakeStuff(const char* words)
    {
        eTags tags;
        tags.Parse(words, ' ');
        return Stuff::LoadStuff(tags, Register("{item {Mass 1} {Inventory {Size 1 1}}}"));
    }
    static bool Give(eActor& unit, eStuff* stuff, int32_t amount)
    {
        Inventory::eBox* box = Inventory::GetBox(&unit);
        auto* item = new Inventory::eItem(eStuffObject(stuff, amount));
        Inventory::eCell cell;
        if (!box || box->FindPlace(*item, &cell, false) < 0) {
            delete item;
            return false;
        }
        box->PutAt(item, cell, amount);
        return true;
    }
    static eActor* Unit(uint16_t id) { return eActor::Cast(Scene::FindEntityById(id)); }
    static std::unique_ptr<ePreview> Record(int32_t count, size_t points)
    {
        auto record = std::make_unique<ePreview>();
        record->count = count;
        for (size_t i = 0; i < points; ++i)
            record->points.push_back(Vector3(float(i) * 10.0f, 0, 0));
        return record;
    }
    std::filesystem::path folder;
    int count = 0;
};

} // namespace

TEST_F(ShippedMineActions, AGhostFollowsItsOrder)
{
    // Destroyed without ending: the ghost goes with it.
    std::unique_ptr<eEndingOrder> destroyed(new eEndingOrder());
    // Only the address is kept: the order itself is never touched once freed.
    volatile std::uintptr_t address = reinterpret_cast<std::uintptr_t>(destroyed.get());
    auto key = [&address] { return reinterpret_cast<const void*>(std::uintptr_t(address)); };
    AttachOrderGhost(*destroyed, Record(2, 5));
    ASSERT_NE(FindGhost(key()), nullptr);
    destroyed.reset();
    EXPECT_EQ(FindGhost(key()), nullptr);
    EXPECT_EQ(GhostCount(), 0u);

    // Consumed: a point placed drops the count, never below 0.
    std::unique_ptr<eEndingOrder> order(new eEndingOrder());
    AttachOrderGhost(*order, Record(1, 5));
    ConsumeGhost(order.get(), [](const Vector3& point) { return point.x < 25.0f; });
    ASSERT_NE(FindGhost(order.get()), nullptr);
    EXPECT_EQ(FindGhost(order.get())->points.size(), 2u);
    EXPECT_EQ(FindGhost(order.get())->count, 0);
    DetachGhost(order.get());
    EXPECT_EQ(FindGhost(order.get()), nullptr);

    // A scene reset leaves no ghost for the next scene's orders.
    AttachOrderGhost(*order, Record(0, 3));
    int field = 0;
    AttachGhost(&field, Record(0, 3));
    EXPECT_EQ(GhostCount(), 2u);
    eEventMessage reset(1013);
    eEventDispatcher::Instance().Dispatch(reset);
    EXPECT_EQ(GhostCount(), 0u);
}

TEST_F(ShippedMineActions, AClickLaysFromTheDoerAndTheDoerOnTheClickKeepsIt)
{
    eActor* rifleman = Unit(kRifleman);
    ASSERT_NE(rifleman, nullptr);
    ASSERT_TRUE(Give(*rifleman, MakeStuff("barricade item"), 3));
    eActionRef fortify = Make("barricade", "{Item \"barricade\"} {entity \"Barricade\"} {spacing 2} {ShowCount}");
    const std::vector<eActor*> units{rifleman};
    const Vector3 at = rifleman->GetPosition();

    Interface::Action::eTarget click;
    click.anchor.SetPoint(at + Vector3(200, 0, 0));
    AdjustDrag(*fortify.Get(), units, click, *rifleman, 0);
    EXPECT_EQ(click.anchor.GetPoint(), at) << "from the doer";
    // Three pieces along 200 units at 40: the line is cut at the fourth.
    EXPECT_NEAR(click.anchor.GetSecondPoint().x, at.x + 120.0f, 0.01f);

    Interface::Action::eTarget onDoer;
    onDoer.anchor.SetPoint(at);
    AdjustDrag(*fortify.Get(), units, onDoer, *rifleman, 0);
    const Vector3 kept = onDoer.anchor.GetSecondPoint();
    EXPECT_TRUE(std::isfinite(kept.x) && std::isfinite(kept.y) && std::isfinite(kept.z));
    EXPECT_EQ(kept, at) << "no line to cut: the point stays as clicked";
}

TEST_F(ShippedMineActions, ALineGivesEveryCarrierTheFortificationOrder)
{
    eActor* rifleman = Unit(kRifleman);
    eActor* second = Unit(kSecond);
    ASSERT_TRUE(rifleman && second);
    eStuff* piece = MakeStuff("barricade item");
    ASSERT_TRUE(Give(*rifleman, piece, 5) && Give(*second, piece, 5));
    eActionRef fortify = Make("barricade", "{Item \"barricade\"} {entity \"Set\\\\Barricade\"} {spacing 2}");
    Interface::Action::eTarget line;
    line.anchor.SetPoint(rifleman->GetPosition() + Vector3(0, 50, 0));
    line.anchor.SetSecondPoint(rifleman->GetPosition() + Vector3(200, 50, 0));
    const std::vector<eActor*> units{rifleman, second};

    if (!eOrder::FindRegistration("eFortifySequence")) {
        TestSupport::LogCapture log;
        fortify->Perform(units, line, ModLocal);
        EXPECT_TRUE(log.Contains("needs the order class \"eFortifySequence\""));
        EXPECT_EQ(GhostCount(), 0u) << "no order, no ghost";
        eOrder::Register(g_testFortify, "eFortifySequence", []() -> eOrder* { return new eTestFortify(); });
    }
    std::vector<eActor*> given;
    SetOrderWatch([&given](eActor& unit, eOrder& order, int32_t mode, int32_t) {
        EXPECT_STREQ(order.GetName(), "eFortifySequence");
        EXPECT_EQ(mode, 5);
        given.push_back(&unit);
    });
    fortify->Perform(units, line, ModLocal);
    ASSERT_EQ(given.size(), 2u);
    ASSERT_EQ(g_read.size(), 2u);
    for (const eRead& read : g_read) {
        EXPECT_EQ(read.tags, "barricade item");
        EXPECT_EQ(read.definition, "set/barricade") << "lower case, slashes";
        EXPECT_FLOAT_EQ(read.spacing, 40.0f);
        EXPECT_EQ(read.action, "barricade");
        EXPECT_FLOAT_EQ(read.to.x - read.from.x, 200.0f);
    }
    EXPECT_EQ(GhostCount(), 1u) << "one ghost for the line";
}
