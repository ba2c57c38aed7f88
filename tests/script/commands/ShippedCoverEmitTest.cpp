// "actor_to_cover" and "emit" in the running demo mission: three riflemen
// sent to two groups of placed covers take covers of those groups that keep
// the reservation margin apart, and the one left over says so; the convoy
// truck's driver, let out by "emit" toward p1, walks out of the cab and
// takes the route from there.
#include "../../scene_battle/SceneFixture.h"

#include "TestSupport.h"
#include "ai/orders/eCoverOrders.h"
#include "ai/orders/eOrderEmit.h"
#include "ai/paths/eCoverBase.h"
#include "data/eDDAService.h"
#include "data/eSDLReader.h"
#include "entity/eGameEntity.h"
#include "entity/physics/eBoarder.h"
#include "scene/eSceneIds.h"
#include "script/commands/eEditorText.h"
#include "script/commands/eHelperCommand.h"
#include "script/commands/eHelperCommandActor.h"
#include "script/commands/eScriptContext.h"
#include "units/actor/eActor.h"
#include "units/actor/eCoverReservations.h"
#include "units/eBrain.h"
#include "units/eOrderComplex.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Helper;

namespace {

// These tests run scripted commands inside the started demo mission. Each one builds a command
// from text (or sets up its target by hand), executes it, and then reads the order it left in the
// unit's queue. Only the emit test also lets the game run on to see the order carried out. The
// cover tests share the cover base's global list of entries, so they clear it before adding their
// own covers and again at the end; a leftover cover would change which ones the next command can
// pick.
class eShippedCoverEmit : public SceneTest::eShippedFixture
{
protected:
    void SetUp() override
    {
        SceneTest::eShippedFixture::SetUp();
        StartDemo();
    }
    // Builds the command by its registered name and fills it from the text through the data
    // reader, the form a mission uses. The caller owns the result.
    static std::unique_ptr<eCommand> Read(const char* name, const std::string& text)
    {
        std::unique_ptr<eCommand> command(CreateCommand(name, 0));
        eSDLReader reader(eSDLSource{text});
        DDA::Load(*command, reader);
        return command;
    }
    static std::string Summary(const eCommand& command)
    {
        EditorText text;
        command.AppendSummary(text);
        return text.Text();
    }
    static eActor* Unit(uint16_t object) { return eActor::Cast(Scene::FindEntityById(object)); }
    // Walks the queue from the front and returns the first order of type T, or null. The pointer
    // belongs to the queue, so use it before truncating the queue or running the game. The actor
    // must have a brain.
    template <class T> static T* Queued(eActor& actor)
    {
        const eComplexOrder& orders = actor.GetBrain()->GetOrders();
        for (size_t i = 0; i < orders.Count(); ++i)
            if (T* order = dynamic_cast<T*>(orders.At(i)))
                return order;
        return nullptr;
    }
    static void AddCover(const char* group, float x, float y)
    {
        Cover::eStoredCover cover;
        cover.name = eTag(group);
        cover.position = Vector2(x, y);
        cover.SetType(Cover::TypeHideStand);
        Cover::eCoverBase::Get().entries.push_back(cover);
    }
};

} // namespace

TEST_F(eShippedCoverEmit, UnitsTakeCoversOfTheNamedGroupsApartAndTheOneLeftOverWarns)
{
    const uint16_t riflemen[] = {0x8000, 0x8001, 0x8013};
    std::string mids;
    for (uint16_t object : riflemen) {
        eActor* unit = Unit(object);
        ASSERT_NE(unit, nullptr);
        // With the queue emptied, a cover order found later can only come from this command.
        unit->GetBrain()->GetOrders().Truncate(0);
        mids += " " + std::to_string(unit->GetActorId());
    }
    // Two free spots in the groups: the second "north" cover is within the
    // margin of the first, and the "other" cover inside the box is not asked for.
    Cover::eCoverBase::Get().entries.clear();
    AddCover("north", 1300.0f, 1480.0f);
    // Half a radius from the first "north" cover, so taking either one rules out the other.
    // "north" can then serve one unit and "south", 160 units away, a second, which leaves the
    // third rifleman without a place.
    AddCover("north", 1300.0f + 0.5f * Cover::GetReservationRadius(), 1480.0f);
    AddCover("other", 1300.0f, 1400.0f);
    AddCover("south", 1300.0f, 1320.0f);
    auto command = Read("actor_to_cover", "{selector {mids" + mids + "}} {covers \"north south\"}");
    EXPECT_NE(Summary(*command).find("north south"), std::string::npos) << Summary(*command);
    TestSupport::LogCapture log;
    eScriptContext context;
    command->Execute(context);

    std::vector<Vector2> taken;
    std::vector<uint16_t> without;
    for (uint16_t object : riflemen) {
        const Order::eMoveToCover* order = Queued<Order::eMoveToCover>(*Unit(object));
        // Which rifleman misses out is not fixed here, so the one without an order is collected
        // and matched against the warning later.
        if (!order) {
            without.push_back(object);
            continue;
        }
        // The group name is read through the stored entry, so the place has to refer to one.
        ASSERT_NE(order->GetPlace().stored, nullptr);
        const std::string group = order->GetPlace().stored->name.Str();
        EXPECT_TRUE(group == "north" || group == "south") << group;
        taken.push_back(order->GetPlace().position);
    }
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_GT(Vector2::Subtract(taken[0], taken[1]).Length(), Cover::GetReservationRadius());
    ASSERT_EQ(without.size(), 1u);
    EXPECT_TRUE(log.Contains("Unit [" + eEntity::GetDebugName(Unit(without[0])) +
                             "] cannot move to covers \"north south\""));

    // A second execution starts with no covers taken: the covers are free
    // again for the command (the orders reserve them only when they run).
    for (uint16_t object : riflemen)
        Unit(object)->GetBrain()->GetOrders().Truncate(0);
    command->Execute(context);
    int again = 0;
    for (uint16_t object : riflemen)
        again += Queued<Order::eMoveToCover>(*Unit(object)) ? 1 : 0;
    // Two again: if the first run's picks were still counted as taken, no cover would be left and
    // this would be 0.
    EXPECT_EQ(again, 2);
    Cover::eCoverBase::Get().entries.clear();
}

TEST_F(eShippedCoverEmit, WithoutGroupsANonHumanWarnsAndAHumanGetsACoverAroundItself)
{
    eActor* truck = Unit(0x8080);
    eActor* rifleman = Unit(0x8000);
    ASSERT_NE(truck, nullptr);
    ASSERT_NE(rifleman, nullptr);
    Cover::eCoverBase::Get().entries.clear();
    // The sandbags and the low wall stand within five metres of this spot.
    AddCover("", 1000.0f, 1330.0f);
    TestSupport::LogCapture log;
    // Built directly, with no groups filled in, which is why the warning below quotes an empty
    // list. ExecuteForActor is called without a selector so that the test can set the target's
    // position and radius itself.
    eCmd_actor_to_cover command;
    eEntityTarget target;
    target.entity = truck;
    target.actor = truck;
    command.ExecuteForActor(target);
    // The truck produces two messages: one that the command failed for it, and the same "cannot
    // move" line a human without a cover gets.
    EXPECT_TRUE(log.Contains("actor_to_cover for " + eEntity::GetDebugName(truck) + " failed"));
    EXPECT_TRUE(log.Contains("Unit [" + eEntity::GetDebugName(truck) + "] cannot move to covers \"\""));

    rifleman->GetBrain()->GetOrders().Truncate(0);
    const Vector3 near(1000.0f, 1340.0f, 0.0f);
    // Puts the rifleman 10 units from the added cover (y 1340 against 1330), well inside the 100
    // units searched when the radius is 0.
    rifleman->SetTransform(&near, nullptr);
    target.entity = rifleman;
    target.actor = rifleman;
    target.x = 1000.0f;
    target.y = 1340.0f;
    target.radius = 0.0f;
    command.ExecuteForActor(target);
    const Order::eMoveToCover* order = Queued<Order::eMoveToCover>(*rifleman);
    ASSERT_NE(order, nullptr) << "a radius of 0 searches within 100 units";
    // Only the distance is checked, not which cover was chosen, because the scenery nearby may
    // offer one as well.
    EXPECT_LT(Vector2::Subtract(order->GetPlace().position, Vector2(1000.0f, 1340.0f)).Length(), 100.0f);
    Cover::eCoverBase::Get().entries.clear();
}

TEST_F(eShippedCoverEmit, EmitLetsTheDriverOutTowardTheWaypointAndHeTakesTheRouteFromThere)
{
    eActor* truck = Unit(0x8080);
    eActor* driver = Unit(0x8082);
    ASSERT_NE(truck, nullptr);
    ASSERT_NE(driver, nullptr);
    ASSERT_EQ(driver->GetCarrier(), truck);
    // Drops what the mission gave the truck, so the emit order is not queued behind a route.
    truck->GetBrain()->GetOrders().Truncate(0);
    auto command = Read("emit", "{selector {mids " + std::to_string(truck->GetActorId()) +
                                    "}} {waypoint \"p1\"} {emit {count 1}}");
    EXPECT_NE(Summary(*command).find("all =>p1"), std::string::npos) << Summary(*command);
    eScriptContext context;
    command->Execute(context);
    const Order::eEmit* emit = Queued<Order::eEmit>(*truck);
    ASSERT_NE(emit, nullptr);
    EXPECT_EQ(emit->count, 1);
    // The text gives only a count, so the kind of occupant stays at its default, all.
    EXPECT_EQ(emit->mode, Order::eEmit::KindAll);
    ASSERT_NE(emit->rule.Get(), nullptr);
    EXPECT_STREQ(emit->rule->GetClassName(), "eEmitToWaypoint");
    EXPECT_EQ(static_cast<const eEmitToWaypoint*>(emit->rule.Get())->waypoint.Str(), std::string("p1"));

    // Leaving has two phases, seated and walking out, and the loop waits for both to end. The
    // limit keeps a stuck driver from hanging the test: at 20 ms a quant, 1500 quants are 30 s of
    // game time.
    for (int q = 0; q < 1500 && (driver->GetCarrier() || truck->GetBoarder().IsWalking(*driver)); ++q)
        RunQuants(1);
    EXPECT_EQ(driver->GetCarrier(), nullptr) << "out of the cab";
    EXPECT_FALSE(truck->GetBoarder().IsWalking(*driver));
    ASSERT_NE(driver->GetBrain(), nullptr);
    // The emit order itself is the truck's; this shows that the driver's own walker was given the
    // waypoint once he was out.
    EXPECT_EQ(driver->GetBrain()->Walker().to.Str(), std::string("p1")) << "sent on along the route";
}
