// The emit and leave orders on the fixture truck: an emit of count 2 from
// five seated passengers lets out exactly two; the player's direct control
// of the carrier passes to the first soldier out whose brain is in control
// mode 1; "eLeave" by each link kind: not linked done at once, a place on a
// bone, a hidden place and an attached gun walked out or released, and a
// bone link refused fatally.
#include "BoarderFixture.h"

#include "ai/orders/eOrderEmit.h"
#include "core/eQuantControl.h"
#include "entity/eEntityFunctions.h"
#include "entity/interaction/eInteraction.h"
#include "entity/interaction/eInteractionEntityInfo.h"
#include "entity/interaction/eInteractionInfo.h"
#include "entity/interaction/eInteractionTerrain.h"
#include "units/actor/eActor.h"
#include "units/eBrain.h"
#include "TestSupport.h"

#include <memory>
#include <string>
#include <vector>

using namespace BoarderTest;

namespace {

const char kFiveSeats[] = R"({Door "door_l"} {Door "door_r"} {Node "cab"}
    {Link "door_l" "cab"} {Link "door_r" "cab"} {Link "cab" "driver"} {Link "cab" "commander"} {Link "cab" "gun"}
    {Link "cab" "p1"} {Link "cab" "p2"} {Link "cab" "p3"} {Link "cab" "p4"} {Link "cab" "p5"})";

class EmitLeaveOrders : public eBoarderFixture
{
protected:
    void SetUp() override
    {
        eBoarderFixture::SetUp();
        Put(Interaction::kEffectsFile, "{effects}");
        Put(Interaction::kEntityFile, "{entities {\"human\" {on board out {con \"leaving\"}}}}");
        saved = Entity::BoarderServices();
        Entity::eBoarderServices& services = Entity::BoarderServices();
        services.walkSpeed = [](const eGameEntity&) { return 0.05f; };
        services.turnRate = [](const eGameEntity&) { return 0.01f; };
        services.fsmRequest = [](eGameEntity&, int, const eTag&, const eTag&) { return true; };
        StartWith(kFiveSeats, R"( {Place "p1"} {Place "p2"} {Place "p3"} {Place "p4"} {Place "p5"})");
        Interaction::LoadInteractions();
        truck = Make("lorry");
        ASSERT_NE(truck, nullptr);
    }
    void TearDown() override
    {
        Entity::BoarderServices() = saved;
        eBoarderFixture::TearDown();
    }
    eGameEntity* Seat(const char* place, float y)
    {
        eGameEntity* man = Make("man", Vector3(0, y, 0));
        EXPECT_TRUE(man && truck->GetPlacer().LinkToPlace(man, Place(*truck, place)));
        return man;
    }
    static void Quants(int count)
    {
        for (int i = 0; i < count; ++i)
            eQuantControl::Instance().RunQuant();
    }
    // Runs the order to its end (1000 quants at most); its last answer.
    static int RunOut(eOrder& order)
    {
        int result = eOrder::Running;
        for (int steps = 0; steps < 1000 && result == eOrder::Running; ++steps) {
            result = order.Execute();
            Quants(1);
        }
        return result;
    }
    int Seated() const
    {
        int count = 0;
        for (const auto& place : truck->GetPlacer().GetPlaces())
            count += place.occupant.Get() && place.occupant->HasGeneric() &&
                     place.occupant->GetGeneric().props.Contains(eTag("human"));
        return count;
    }

    Entity::eBoarderServices saved;
    eGameEntity* truck = nullptr;
};

} // namespace

TEST_F(EmitLeaveOrders, AnEmitOfTwoFromFiveSeatedPassengersLetsOutTwo)
{
    const char* seats[] = {"p1", "p2", "p3", "p4", "p5"};
    for (int i = 0; i < 5; ++i)
        Seat(seats[i], 60.0f + 20.0f * float(i));
    ASSERT_EQ(Seated(), 5);
    std::unique_ptr<Order::eEmit> order(Order::eEmit::Create(2, Order::eEmit::KindAll, nullptr));
    order->SetOwner(static_cast<eActor*>(truck));
    EXPECT_EQ(RunOut(*order), eOrder::Done);
    order.reset();
    Quants(200);
    EXPECT_EQ(Seated(), 3);
}

// An emit by a list of units takes them from the back of the list: the
// whole list lets out each of them; a list whose last unit is no longer
// aboard lets out nobody, whoever else of it still sits there.
TEST_F(EmitLeaveOrders, AnEmitByAListStopsAtItsLastUnitGone)
{
    struct eCase
    {
        const char* name;
        // The seated men by number; -1 a unit not aboard.
        int units[3];
        int seatedAfter;
    };
    const eCase cases[] = {
        {"all aboard", {0, 1, 2}, 0},
        {"the last one gone", {0, 1, -1}, 3},
        {"the first one gone", {-1, 1, 2}, 1},
    };
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.name);
        const char* seats[] = {"p1", "p2", "p3"};
        std::vector<eActor*> men;
        for (int i = 0; i < 3; ++i) {
            eActor* man = eActor::Cast(Seat(seats[i], 60.0f + 20.0f * float(i)));
            ASSERT_NE(man, nullptr);
            men.push_back(man);
        }
        ASSERT_EQ(Seated(), 3);
        std::vector<uint16_t> ids;
        for (int unit : c.units) {
            // The truck is not aboard itself.
            ids.push_back(unit < 0 ? static_cast<eActor*>(truck)->GetActorId() : men[size_t(unit)]->GetActorId());
        }
        ASSERT_NE(ids[1], ids[2]);
        std::unique_ptr<Order::eEmit> order(Order::eEmit::CreateForUnits(ids, nullptr));
        order->SetOwner(static_cast<eActor*>(truck));
        EXPECT_EQ(RunOut(*order), eOrder::Done);
        order.reset();
        Quants(200);
        EXPECT_EQ(Seated(), c.seatedAfter);
        // The next case seats its own men.
        for (eActor* man : men) {
            const int place = truck->GetPlacer().FindPlaceOfOccupant(*man);
            if (place >= 0)
                truck->GetPlacer().ReleasePlace(place);
            man->SendMessage(eEntity::MsgDestroyRequest);
        }
        Quants(2);
    }
}

// The carrier under the player's direct control hands it to the first
// soldier out whose brain is in control mode 1: the truck's lock goes to him.
TEST_F(EmitLeaveOrders, DirectControlOfTheCarrierPassesToTheFirstSoldierOutInControlModeOne)
{
    eActor* man = eActor::Cast(Seat("p1", 60.0f));
    ASSERT_NE(man, nullptr);
    man->SetBrain(new Actor::eBrain());
    man->GetBrain()->settings = (man->GetBrain()->settings & ~3u) | 1u;
    ASSERT_TRUE(man->IsBrainMode1());
    auto* carrier = static_cast<eActor*>(truck);
    carrier->SetManualControlLock(true);
    std::unique_ptr<Order::eEmit> order(Order::eEmit::Create(-1, Order::eEmit::KindAll, nullptr));
    order->SetOwner(carrier);
    EXPECT_EQ(RunOut(*order), eOrder::Done);
    order.reset();
    EXPECT_FALSE(carrier->HasActorFlag(eActor::FlagSelected));
    EXPECT_TRUE(man->HasActorFlag(eActor::FlagSelected));
}

// "eLeave" by the soldier's link: not linked, done at once; seated on a
// place bone, hidden inside, or an attached gun, he comes off the truck;
// linked to a bone, the order refuses fatally.
TEST_F(EmitLeaveOrders, LeaveByEachLinkKind)
{
    struct eCase
    {
        const char* name;
        int kind;
    };
    const eCase cases[] = {
        {"not linked", Entity::ePlaceLink::KindNone},
        {"place", Entity::ePlaceLink::KindPlace},
        {"hidden", Entity::ePlaceLink::KindHidden},
        {"attached", Entity::ePlaceLink::KindAttached},
    };
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.name);
        eActor* unit = nullptr;
        switch (c.kind) {
        case Entity::ePlaceLink::KindNone:
            unit = eActor::Cast(Make("man", Vector3(200, 0, 0)));
            break;
        case Entity::ePlaceLink::KindPlace:
            unit = eActor::Cast(Seat("driver", 60.0f));
            break;
        case Entity::ePlaceLink::KindHidden:
            unit = eActor::Cast(Seat("commander", 80.0f));
            break;
        default:
            unit = eActor::Cast(Gun(*truck));
            break;
        }
        ASSERT_NE(unit, nullptr);
        ASSERT_EQ(unit->GetPlaceLink().GetKind(), c.kind);
        std::unique_ptr<eOrder> order(eOrder::CreateByName("eLeave"));
        ASSERT_NE(order, nullptr);
        order->SetOwner(unit);
        EXPECT_EQ(RunOut(*order), eOrder::Done);
        EXPECT_FALSE(unit->IsLinked());
        EXPECT_LT(truck->GetPlacer().FindPlaceOfOccupant(*unit), 0);
    }
}

TEST_F(EmitLeaveOrders, LeaveFromABoneLinkIsFatal)
{
    eActor* unit = eActor::Cast(Make("man", Vector3(0, 60, 0)));
    ASSERT_NE(unit, nullptr);
    unit->CreatePlaceLink();
    ASSERT_TRUE(Entity::eLinkRequest(Entity::ePlaceLink::KindBone, unit, truck->GetSkeleton()).Execute());
    std::unique_ptr<eOrder> order(eOrder::CreateByName("eLeave"));
    order->SetOwner(unit);
    std::string report;
    try {
        order->Execute();
    } catch (const TestSupport::FatalError& error) {
        report = error.what();
    }
    EXPECT_NE(report.find("unsupported uplink type for order Leave"), std::string::npos) << report;
    order.reset();
}

// The carrier destroyed while it lets its soldiers out: the order sends
// nobody more and ends; the lock it took is let go through its soft link.
TEST_F(EmitLeaveOrders, ACarrierDestroyedMidEmitSendsNobodyMore)
{
    Seat("p1", 60.0f);
    Seat("p2", 80.0f);
    Seat("p3", 100.0f);
    std::unique_ptr<Order::eEmit> order(Order::eEmit::Create(-1, Order::eEmit::KindAll, nullptr));
    order->SetOwner(static_cast<eActor*>(truck));
    EXPECT_EQ(order->Execute(), eOrder::Running);
    Quants(1);
    truck->SendMessage(eEntity::MsgDestroyRequest);
    EXPECT_EQ(RunOut(*order), eOrder::Done);
    EXPECT_EQ(Seated(), 0);
    order.reset();
    Quants(20);
}
