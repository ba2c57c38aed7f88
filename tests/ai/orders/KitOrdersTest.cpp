// The kit orders over soldiers with real inventories and vitality and a
// truck with two breakable components: the heal's pace, its bandage
// thresholds and its end at full health; the repair's steps as one table
// from a set state, its interrupted work kept on the component, two
// soldiers on two components, a truck without "repaired"; the smart
// repair's look-around tries and its kit hand-back; the registry's names.
#include "tests/units/inventory/InventoryTestSupport.h"

#include "ai/humans/eHuman.h"
#include "ai/orders/eBindOrders.h"
#include "ai/orders/eKitOrders.h"
#include "ai/orders/eMovementOrders.h"
#include "core/XRnd.h"
#include "core/eQuantControl.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "io/eIOStreamMemory.h"
#include "scene/eSceneIds.h"
#include "scene/eSceneState.h"
#include "entity/eVolume.h"
#include "entity/eZoneShapes.h"
#include "geometry/eBoundingAreas.h"
#include "geometry/spatial/eSpatialArea.h"
#include "geometry/spatial/eSpatialStorage.h"
#include "scene/eSceneQuant.h"
#include "units/actor/eActor.h"
#include "units/actor/eActorComponent.h"
#include "units/actor/eGameControlServices.h"
#include "units/extenders/eStuffExtender.h"
#include "units/extenders/eVitalityExtender.h"
#include "units/inventory/eInventoryBox.h"
#include "units/inventory/eInventoryHolder.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/inventory/eInventoryManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

using namespace InventoryTest;

namespace {

// A child that answers what the test sets.
class eScripted : public eSingleOrder
{
public:
    explicit eScripted(int answer) : m_answer(answer) {}
    // Phase 2 gets Done whatever the script says; other phases get the scripted answer, so one
    // class can play a child that arrived or one that failed.
    int Process(int phase) override { return phase == 2 ? Done : m_answer; }

private:
    int m_answer;
};

// The two bones lie 80 apart on the x axis, which lets a soldier's spot decide the nearest part:
// from x 60 the engine at 40 is 20 away and the wheel at -40 is 100. A RepairTime of 0.1 shows up
// in the tests as a repairTimeLeft of 100, five quants of 20.
const char kTruck[] = R"({actor {Props "vehicle"} {Skeleton {Bone "hull" {Bone "front" {Position 40 0 0}} {Bone "back" {Position -40 0 0}}}}
  {Volume "engine" {Bone "front"} {Box 10 10 10} {Component "engine"}}
  {Volume "wheel" {Bone "back"} {Box 4 4 4} {Component "wheel"}}
  {Component "engine" {RepairTime 0.1}}
  {Component "wheel" {RepairTime 0.1}}})";

// Holds the references to the spawned entities and owns the orders, so the plain references that
// the helpers return stay good until TearDown.
class KitOrders : public eInventoryFixture
{
protected:
    // The base fixture comes up first; the modules and extenders are registered before the two
    // prototypes that use them are defined.
    void SetUp() override
    {
        eInventoryFixture::SetUp();
        Inventory::RegisterManagerModule();
        Entity::RegisterStuffExtender();
        Actor::RegisterVitality();
        // Reset here and again in TearDown, so that no test inherits the random state another one
        // left.
        XRnd::ResetAll();
        // The repair tests count on this period: one quant of work takes 20 off repairTimeLeft,
        // for example 100 down to 80.
        eQuantControl::Instance().SetQuantPeriod(20);
        // A start away from zero; the test of game time zero sets its own clock after this.
        eQuantControl::Instance().SetGameTime(1000);
        PutStuff("bandage", "{item {Tag \"stackable\" \"bandage\"} {Inventory {Size 1 1}}}");
        PutStuff("toolkit", "{item {Tag \"repair_kit\"} {Entity \"canteen\"} {Inventory {Size 2 1}}}");
        // Both item files are put in place above, so that this reload finds them along with the
        // rest.
        Stuff::UnloadAll();
        Stuff::LoadAll();
        Define("medic", R"({human {Skeleton "/mesh/t/soldier.bone"} {Props "human"} {Extender "vitality" {Health 100}}
  {Extender "inventory" {hand_right} {hand_left} {box {size 6 4} {weight 10}}}})");
        Define("truck", kTruck);
        // The index is kept because NewTruck sets the flag by number, not by tag.
        repaired = eActor::RegisterAbleFlag(eTag("repaired"));
    }
    void TearDown() override
    {
        // The orders hold their owners and vehicles, so they are stopped and deleted while those
        // entities still exist. An order that a test has already stopped is stopped a second time
        // here, so Stop has to bear repeating.
        for (std::unique_ptr<eOrder>& order : orders)
            order->Stop();
        orders.clear();
        people.clear();
        XRnd::ResetAll();
        eInventoryFixture::TearDown();
    }

    eHuman& NewSoldier(const Vector3& at)
    {
        eRefPtr<eGameEntity> soldier = Spawn(*static_cast<eGameEntity*>(Entity::FindRawEntity("medic")), at);
        soldier->NotifyExtenders(eGameEntity::EventRefresh);
        // The kept reference outlives the local one and keeps the returned soldier alive until the
        // fixture lets people go.
        people.push_back(soldier);
        eHuman* human = dynamic_cast<eHuman*>(soldier.Get());
        EXPECT_NE(human, nullptr);
        return *human;
    }
    // The truck stands at the origin with every component broken. Soldiers' spots and expected
    // distances in the tests are reckoned from there. Passing false leaves the parts broken but
    // takes away the "repaired" ability.
    eActor& NewTruck(bool canBeRepaired = true)
    {
        eRefPtr<eGameEntity> truck = Spawn(*static_cast<eGameEntity*>(Entity::FindRawEntity("truck")), {0, 0, 0});
        people.push_back(truck);
        eActor& actor = *static_cast<eActor*>(truck.Get());
        actor.SetAbleFlag(repaired, canBeRepaired);
        for (Actor::eComponent* entry : actor.Components())
            Actor::eComponentGeneric::SetState(*entry, Actor::eComponentGeneric::StateBroken);
        return actor;
    }
    static Actor::eComponent& Part(eActor& truck, const char* name)
    {
        // The result is dereferenced unchecked, so the name must be a component of kTruck:
        // "engine" or "wheel".
        return *truck.FindComponent(eTag(name));
    }
    static Inventory::eItem* Give(eGameEntity& soldier, const char* kind, int amount, bool inHand = false)
    {
        Inventory::eBox* box = Inventory::GetBox(&soldier);
        Inventory::eItem* item = Item(kind, amount);
        Inventory::eCell cell;
        // A positive answer means that a place was found, and cell then says where; PutAt below
        // relies on it.
        EXPECT_GT(box->FindPlace(*item, &cell, false), 0) << kind;
        box->PutAt(item, cell, amount);
        // The item goes through the box even when it is meant for the hand: it is placed first and
        // then given the right hand as its holder.
        if (inHand)
            item->SetHolder(Inventory::GetRightHandHolder(&soldier));
        return item;
    }
    static int Count(eGameEntity& soldier, const char* kind)
    {
        // Adds up amounts, not items, so a single stack of two bandages counts as two.
        int count = 0;
        for (const Inventory::eItem* item : Inventory::GetBox(&soldier)->Items())
            if (item->GetStuff() == Kind(kind))
                count += item->GetAmount();
        return count;
    }
    static Actor::eVitalityExtender& Vitality(eGameEntity& soldier)
    {
        // For soldiers only: the "medic" prototype has the vitality extender, the truck's does
        // not.
        return *Actor::eVitalityExtender::OfEntity(&soldier);
    }
    template <class T>
    T& Own(T* order, eGameEntity& owner)
    {
        // Takes ownership of the raw pointer. The orders live on the heap, so a returned reference
        // stays valid when the vector grows with later orders.
        orders.emplace_back(order);
        // The cast is unchecked, so the owner has to be an actor, as soldiers are.
        order->SetOwner(static_cast<eActor*>(&owner));
        return *order;
    }
    // Runs the order a quant at a time until it answers; the report. The
    // soldier's own step (which regenerates health) only when asked.
    static int Run(eOrder& order, eGameEntity* soldier, int most, int* quants = nullptr)
    {
        // Counts from 1, so an order that answers on its first quant reports 1. If it has not
        // answered after the given number of quants, the result is Running and the quants output
        // is left untouched.
        for (int q = 1; q <= most; ++q) {
            const int report = order.Execute();
            if (soldier)
                soldier->Quant();
            // The clock moves before the report is looked at, so it has also passed the quant in
            // which the order answered.
            eQuantControl::Instance().AdvanceTime();
            if (report != eOrder::Running) {
                if (quants)
                    *quants = q;
                return report;
            }
        }
        return eOrder::Running;
    }

    // No flag until SetUp registers one.
    int repaired = -1;
    std::vector<eRefPtr<eGameEntity>> people;
    std::vector<std::unique_ptr<eOrder>> orders;
};

} // namespace

TEST_F(KitOrders, HealingRestoresAPointFiveAQuantAndStopsByTheBandageThresholds)
{
    const struct
    {
        float health;
        int bandages;
        int used;
        int report;
        float after;
    } cases[] = {
        // Above 99 %: no bandage spent.
        {100.0f, 2, 0, eOrder::Done, 100.0f},
        {99.5f, 2, 0, eOrder::Done, 99.5f},
        // A bandage gives 30.144 points (157 quants of 0.192): 86 % stops.
        {56.0f, 2, 1, eOrder::Done, 86.144f},
        // At 85 % or less he takes the next, which ends at full health.
        {54.0f, 2, 2, eOrder::Done, 100.0f},
        // No bandage in reach fails.
        {50.0f, 0, 0, eOrder::Failed, 50.0f},
    };
    // Each row gets a soldier of his own, so neither health nor bandages carry over from the row
    // before.
    for (const auto& row : cases) {
        eHuman& soldier = NewSoldier({100, 50, 0});
        Vitality(soldier).SetHealth(row.health);
        if (row.bandages)
            Give(soldier, "bandage", row.bandages);
        Order::eHeal& heal = Own(Order::eHeal::Create(), soldier);
        // No soldier is passed, so his own regeneration cannot blur the sums. The limit is ample:
        // from 54 the first bandage takes 157 quants to reach 84.144, and the second needs 83 more
        // for the remaining 15.856.
        const int report = Run(heal, nullptr, 2000);
        EXPECT_EQ(report, row.report) << row.health;
        EXPECT_EQ(Count(soldier, "bandage"), row.bandages - row.used) << row.health;
        // The tolerance is just over one quant's 0.192, so one heal quant more or less passes but
        // a whole bandage does not.
        EXPECT_NEAR(Vitality(soldier).GetHealth(), row.after, 0.2f) << row.health;
        EXPECT_FALSE(soldier.healing) << "the stop clears the mark";
    }
}

TEST_F(KitOrders, ABandageLastsAbout157QuantsAt0Point192PointsEach)
{
    eHuman& soldier = NewSoldier({100, 50, 0});
    Vitality(soldier).SetHealth(50.0f);
    Give(soldier, "bandage", 1);
    Order::eHeal& heal = Own(Order::eHeal::Create(), soldier);
    // Bandage and free hands, then the first heal quant.
    for (int q = 0; q < 2; ++q)
        ASSERT_EQ(heal.Execute(), eOrder::Running);
    EXPECT_TRUE(soldier.healing);
    EXPECT_EQ(heal.request, eTag("heal-leg"));
    // One heal quant on top of 50, which shows that the first of the two quants above healed
    // nothing.
    EXPECT_NEAR(Vitality(soldier).GetHealth(), 50.192f, 1e-3f);
    int quants = 0;
    // The count starts after the two quants run by hand, so the first heal quant is not in it.
    EXPECT_EQ(Run(heal, nullptr, 1000, &quants), eOrder::Failed) << "the second bandage is missing";
    // 157 heal quants in all (the first already run), one asking for the
    // next bandage, one finding none.
    EXPECT_EQ(quants, 156 + 2);
    // 157 times 0.192 is 30.144. The resulting 80.144 is below the 85 % mark, which is why a
    // second bandage is asked for at all; failing for want of it takes back none of the health
    // gained.
    EXPECT_NEAR(Vitality(soldier).GetHealth(), 80.0f + 0.144f, 0.01f);
}

TEST_F(KitOrders, TheHealRequestFollowsHowBadTheWoundIs)
{
    const struct
    {
        float health;
        // The rows sit on both sides of each border: below 30 is the head, from 30 to below 60 the
        // leg, from 60 the hand. The last row stays at 99 because above that no treatment starts.
        const char* request;
    } cases[] = {{20.0f, "heal-head"}, {29.9f, "heal-head"}, {30.0f, "heal-leg"}, {59.0f, "heal-leg"},
                 {60.0f, "heal-hand"}, {99.0f, "heal-hand"}};
    for (const auto& row : cases) {
        eHuman& soldier = NewSoldier({100, 50, 0});
        Vitality(soldier).SetHealth(row.health);
        Give(soldier, "bandage", 1);
        Order::eHeal& heal = Own(Order::eHeal::Create(), soldier);
        // One quant is enough: the request is already set when the bandage is taken, before any
        // health is gained that could move the soldier over a border.
        heal.Execute();
        EXPECT_EQ(heal.request, eTag(row.request)) << row.health;
    }
}

TEST_F(KitOrders, TheRepairStepsFromEachState)
{
    // Each row sets the order at a step after a normal start and runs one quant.
    struct eRow
    {
        const char* name;
        int step;
        // Runs after the common set-up of the row, so it can override any of it; null leaves that
        // set-up as it is.
        std::function<void(Order::eRepair&, eActor& truck, eHuman& soldier)> prepare;
        int report;
        // Checked for orders that end as well: a row that fails or is done expects the step to
        // stay where it was.
        int nextStep;
        std::function<void(Order::eRepair&, eActor& truck, eHuman& soldier)> check;
    };
    const eRow rows[] = {
        {"choose: the nearest repairable component, walking to its volume", Order::eRepair::StepChoose, nullptr,
         eOrder::Running, Order::eRepair::StepApproach,
         [](Order::eRepair& o, eActor& t, eHuman&) {
             // The soldier at x 60 is 20 from the engine's bone and 100 from the wheel's.
             EXPECT_EQ(o.component, &Part(t, "engine"));
             // The child walks him to the component's volume, not merely to the vehicle.
             EXPECT_NE(dynamic_cast<Order::eBindVolume*>(o.GetChild()), nullptr);
         }},
        {"choose: nothing left to repair is done", Order::eRepair::StepChoose,
         [](Order::eRepair&, eActor& t, eHuman&) {
             // State 0 is a whole component, so with all of them at 0 there is nothing left to
             // choose.
             for (Actor::eComponent* c : t.Components())
                 Actor::eComponentGeneric::SetState(*c, 0);
         },
         eOrder::Done, Order::eRepair::StepChoose, nullptr},
        {"approach: arrived, the vehicle's place is kept", Order::eRepair::StepApproach,
         [](Order::eRepair& o, eActor&, eHuman&) { o.SetChild(new eScripted(eOrder::Done)); }, eOrder::Running,
         Order::eRepair::StepPutDown,
         [](Order::eRepair& o, eActor& t, eHuman&) { EXPECT_EQ(o.targetPosition.x, t.GetPosition().x); }},
        {"approach: a failed approach fails", Order::eRepair::StepApproach,
         [](Order::eRepair& o, eActor&, eHuman&) { o.SetChild(new eScripted(eOrder::Failed)); }, eOrder::Failed,
         Order::eRepair::StepApproach, nullptr},
        {"put down: an empty hand starts the work", Order::eRepair::StepPutDown,
         [](Order::eRepair&, eActor&, eHuman& s) {
             // The start left the kit in his right hand. With no holder the hand is empty, and the
             // step has nothing to put down.
             Inventory::GetRightHandHolder(&s)->GetItem()->SetHolder(nullptr);
         },
         eOrder::Running, Order::eRepair::StepStart, nullptr},
        {"start: marks the component and gives it its repair time", Order::eRepair::StepStart,
         [](Order::eRepair& o, eActor& t, eHuman&) { o.component = &Part(t, "engine"); }, eOrder::Running,
         Order::eRepair::StepWork,
         [](Order::eRepair&, eActor& t, eHuman&) {
             // The mark is what keeps other soldiers off this component.
             EXPECT_TRUE(Part(t, "engine").flags & Actor::eComponent::FlagRepair);
             EXPECT_EQ(Part(t, "engine").repairTimeLeft, 100);
         }},
        {"start: work left from before is kept", Order::eRepair::StepStart,
         [](Order::eRepair& o, eActor& t, eHuman&) {
             o.component = &Part(t, "engine");
             // Anything above zero counts as work begun earlier, so the step must not set the full
             // 100 again.
             Part(t, "engine").repairTimeLeft = 40;
         },
         eOrder::Running, Order::eRepair::StepWork,
         [](Order::eRepair&, eActor& t, eHuman&) { EXPECT_EQ(Part(t, "engine").repairTimeLeft, 40); }},
        {"start: a component taken by another soldier chooses again", Order::eRepair::StepStart,
         [](Order::eRepair& o, eActor& t, eHuman&) {
             o.component = &Part(t, "engine");
             // The mark is set by hand, as if another soldier had begun between the choice and the
             // start.
             Part(t, "engine").flags |= Actor::eComponent::FlagRepair;
         },
         eOrder::Running, Order::eRepair::StepChoose, nullptr},
        {"work: one quant's work off the time left", Order::eRepair::StepWork,
         [](Order::eRepair& o, eActor& t, eHuman&) {
             o.component = &Part(t, "engine");
             // With the period of 20, one quant leaves 80.
             Part(t, "engine").repairTimeLeft = 100;
         },
         eOrder::Running, Order::eRepair::StepWork,
         [](Order::eRepair&, eActor& t, eHuman&) { EXPECT_EQ(Part(t, "engine").repairTimeLeft, 80); }},
        {"work: the last quant makes it whole", Order::eRepair::StepWork,
         [](Order::eRepair& o, eActor& t, eHuman&) {
             o.component = &Part(t, "engine");
             // Less than one quant's 20, so the time left has to stop at 0 and not run on to -5.
             Part(t, "engine").repairTimeLeft = 15;
         },
         eOrder::Running, Order::eRepair::StepEnd,
         [](Order::eRepair&, eActor& t, eHuman&) {
             EXPECT_EQ(Part(t, "engine").state, 0);
             EXPECT_EQ(Part(t, "engine").repairTimeLeft, 0);
         }},
        {"work: a vehicle moved 2 m fails", Order::eRepair::StepWork,
         [](Order::eRepair& o, eActor& t, eHuman&) {
             o.component = &Part(t, "engine");
             Part(t, "engine").repairTimeLeft = 100;
             // The kept place is shifted instead of the truck; the work step sees the same
             // distance of 40 units, which is the 2 m of the row's name.
             o.targetPosition = t.GetPosition() + Vector3(40, 0, 0);
         },
         eOrder::Failed, Order::eRepair::StepWork, nullptr},
        {"end: picks the kit up again", Order::eRepair::StepEnd,
         [](Order::eRepair&, eActor&, eHuman&) {}, eOrder::Running, Order::eRepair::StepPickUp,
         [](Order::eRepair& o, eActor&, eHuman&) { EXPECT_NE(o.operationId, -1); }},
    };
    for (const eRow& row : rows) {
        SCOPED_TRACE(row.name);
        eActor& truck = NewTruck();
        eHuman& soldier = NewSoldier({60, 0, 0});
        Give(soldier, "toolkit", 1, true);
        Order::eRepair& repair = Own(Order::eRepair::Create(&truck), soldier);
        // The start takes the kit and chooses the nearest part.
        ASSERT_EQ(repair.Execute(), eOrder::Running);
        // The normal start left a walking child. It is dropped so that the next Execute runs the
        // step under test and not the walk.
        repair.DropChild();
        repair.componentOwner = &truck;
        repair.step = row.step;
        // The place kept is the one where the truck stands, so the check for a moved vehicle
        // passes unless the row changes it.
        repair.targetPosition = truck.GetPosition();
        if (row.prepare)
            row.prepare(repair, truck, soldier);
        // Exactly one quant, so report, step and check describe the effect of a single step.
        EXPECT_EQ(repair.Execute(), row.report);
        EXPECT_EQ(repair.step, row.nextStep);
        if (row.check)
            row.check(repair, truck, soldier);
        repair.Stop();
    }
}

TEST_F(KitOrders, AStoppedRepairLeavesItsWorkOnTheComponentForTheNext)
{
    eActor& truck = NewTruck();
    eHuman& first = NewSoldier({60, 0, 0});
    Give(first, "toolkit", 1, true);
    Order::eRepair& repair = Own(Order::eRepair::Create(&truck), first);
    ASSERT_EQ(repair.Execute(), eOrder::Running);
    Actor::eComponent& engine = Part(truck, "engine");
    ASSERT_EQ(repair.component, &engine);
    repair.DropChild();
    // Skips the walk and the putting down of the kit, with the vehicle's place filled in by hand
    // since the approach step did not run.
    repair.step = Order::eRepair::StepStart;
    repair.targetPosition = truck.GetPosition();
    // The first quant marks the engine and sets 100, the second works off 20, which leaves 80.
    repair.Execute();
    repair.Execute();
    EXPECT_EQ(engine.repairTimeLeft, 80);
    eOrderQuery query;
    query.kind = eOrderQuery::KindRepair;
    ASSERT_TRUE(repair.Query(query));
    // The query hands the component back as a plain value, so it is cast back to a pointer to
    // compare.
    EXPECT_EQ(reinterpret_cast<Actor::eComponent*>(query.value), &engine);

    // A second soldier beside the engine takes the other part meanwhile.
    eHuman& second = NewSoldier({50, 0, 0});
    Give(second, "toolkit", 1, true);
    Order::eRepair& other = Own(Order::eRepair::Create(&truck), second);
    ASSERT_EQ(other.Execute(), eOrder::Running);
    EXPECT_EQ(other.component, &Part(truck, "wheel")) << "one soldier a component";
    other.Stop();

    // Stopping clears the mark but not the time left, so the engine is free again with its
    // progress kept.
    repair.Stop();
    EXPECT_FALSE(engine.flags & Actor::eComponent::FlagRepair);
    EXPECT_EQ(engine.repairTimeLeft, 80) << "the work done stays";
    Order::eRepair& again = Own(Order::eRepair::Create(&truck), second);
    ASSERT_EQ(again.Execute(), eOrder::Running);
    ASSERT_EQ(again.component, &engine);
    again.DropChild();
    again.step = Order::eRepair::StepStart;
    again.targetPosition = truck.GetPosition();
    // A single quant, which is the start step and does no work yet: a fresh start would show 100,
    // and a quant of work 60.
    again.Execute();
    EXPECT_EQ(engine.repairTimeLeft, 80) << "resumed where the first stopped";
}

TEST_F(KitOrders, AVehicleWithoutRepairedFailsTheRepairAndTheSmartRepairOnlyHandsTheKitBack)
{
    // Both parts are broken, so the failure below comes from the missing ability and not from a
    // lack of work.
    eActor& truck = NewTruck(false);
    eHuman& soldier = NewSoldier({60, 0, 0});
    Give(soldier, "toolkit", 1, true);
    Order::eRepair& repair = Own(Order::eRepair::Create(&truck), soldier);
    EXPECT_EQ(repair.Execute(), eOrder::Failed);
    Order::eSmartRepair& smart = Own(Order::eSmartRepair::Create(&truck), soldier);
    // The same vehicle that fails the plain repair keeps the smart one running, since he still
    // holds a kit to hand over.
    EXPECT_EQ(smart.Execute(), eOrder::Running);
    EXPECT_NE(dynamic_cast<Order::eKitExchange*>(smart.GetChild()), nullptr) << "the kit goes back to the vehicle";
    // The tag lasts as long as the order and is taken off by its stop.
    EXPECT_TRUE(soldier.GetTags().Contains(eTag("repairing")));
    smart.Stop();
    EXPECT_FALSE(soldier.GetTags().Contains(eTag("repairing")));
}

// A standing change of the vehicle (its engine mended, its crew out) keeps
// it as the smart repair's vehicle; leaving play lets it go.
TEST_F(KitOrders, TheSmartRepairKeepsItsVehicleThroughAStandingChangeAndDropsItWhenItLeavesPlay)
{
    // Without "repaired" the smart repair goes straight to handing the kit back, so the child of
    // its first quant shows whether it still knows its vehicle.
    eActor& truck = NewTruck(false);
    eHuman& soldier = NewSoldier({60, 0, 0});
    Give(soldier, "toolkit", 1, true);
    Order::eSmartRepair& smart = Own(Order::eSmartRepair::Create(&truck), soldier);
    // The standing change, delivered before the order has run at all; the target must already be
    // following the vehicle.
    truck.Deliver(1);
    EXPECT_EQ(smart.target.GetActor(), &truck);
    EXPECT_EQ(smart.Execute(), eOrder::Running);
    EXPECT_NE(dynamic_cast<Order::eKitExchange*>(smart.GetChild()), nullptr) << "the kit still goes back";
    smart.Stop();
    Order::eSmartRepair& gone = Own(Order::eSmartRepair::Create(&truck), soldier);
    // Leaving play clears the target, and with no vehicle the first quant fails.
    truck.Deliver(3);
    EXPECT_EQ(gone.target.GetActor(), nullptr);
    EXPECT_EQ(gone.Execute(), eOrder::Failed);
}

TEST_F(KitOrders, ASmartRepairWithNoKitInReachLooksAwayFromTheVehicleThreeTimesThenFails)
{
    eActor& truck = NewTruck();
    eHuman& soldier = NewSoldier({100, 0, 0});
    Order::eSmartRepair& smart = Own(Order::eSmartRepair::Create(&truck), soldier);
    int turns = 0;
    int report = eOrder::Running;
    // The limit ends the loop if the order never answers; the report check below then fails.
    for (int q = 0; q < 1000 && report == eOrder::Running; ++q) {
        report = smart.Execute();
        // The turn is caught in the quant it appears and dropped below, so each look-around is
        // counted once and none has to be played out.
        if (const auto* turn = dynamic_cast<const Order::eRotate*>(smart.GetChild())) {
            ++turns;
            // Within a half circle facing away from the truck (which stands at the origin).
            const Vector3 point = turn->target.GetPosition();
            // He stands at x 100 with the truck at 0, so facing away means a point at x 100 or
            // more. The small margin allows for rounding when he looks exactly sideways.
            EXPECT_GT(point.x - 100.0f, -1e-3f) << "away from the truck";
            // The point looked at lies 200 from the soldier himself, not from the truck.
            EXPECT_NEAR(std::hypot(point.x - 100.0f, point.y), 200.0f, 0.5f);
            smart.DropChild();
        }
        eQuantControl::Instance().AdvanceTime();
    }
    EXPECT_EQ(report, eOrder::Failed);
    EXPECT_EQ(turns, 3);
}

// The kit search asks the storage for what stands within 400 of the soldier;
// a body box there counts by its own box, not by its cell's: a mate with a
// kit beyond the reach is not gone to when two long arms (owned by nobody)
// filed in his cell spread it over the reach, one whose box reaches in is.
TEST_F(KitOrders, TheKitSearchTakesAMateByHisOwnBodyBox)
{
    eActor& truck = NewTruck();
    eHuman& soldier = NewSoldier({100, 0, 0});
    soldier.SetPlayer(0);
    soldier.SetOperatable(true);
    eSpatialStorage* storage = Scene::GetSpatialStorage(0);
    ASSERT_NE(storage, nullptr);
    struct Case
    {
        float x; // the mate's spot on the x axis, his box 10 each way; the reach ends at 500
        bool arms;
        bool taken;
    };
    // The reach is 400 from x 100, so it ends at 500. A mate at 560 has a box from 550 to 570,
    // outside; one at 485 has a box from 475 to 495, inside. The arms must not change either
    // result.
    const Case cases[] = {
        {560, false, false},
        {560, true, false},
        {485, true, true},
        {485, false, true},
    };
    // One mate for each case, spawned before the storage is set up so that it
    // holds only what each case files; only the case's mate is on duty.
    std::vector<eHuman*> mates;
    for (const Case& c : cases) {
        eHuman& mate = NewSoldier({c.x, 0, 0});
        mate.SetPlayer(0);
        // Off duty until his own case comes, since all four mates carry a kit and could otherwise
        // be chosen.
        mate.SetOperatable(false);
        Give(mate, "toolkit", 1);
        mates.push_back(&mate);
    }
    storage->Init(Box3({-4096, -4096, -1000}, {4096, 4096, 1000}), 2000);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        eHuman& mate = *mates[i];
        SCOPED_TRACE(testing::Message() << c.x << (c.arms ? " with" : " without") << " arms");
        mate.SetOperatable(true);
        eBoundingHandler body(Vector3(c.x - 10, -10, 0), Vector3(c.x + 10, 10, 30));
        eSpatialArea bodyArea(storage, &body, eGameEntity::KindBody, 0);
        // The owner is how the search gets from the found box to the mate; the arms are given
        // none.
        bodyArea.m_owner = static_cast<eGameEntity*>(&mate);
        bodyArea.Insert();
        // Each arm is 800 long and crosses the mate's spot. For the mate at 560 this one runs from
        // 160 to 960, well into the reach.
        eBoundingHandler alongX(Vector3(c.x - 400, -5, 0), Vector3(c.x + 400, 5, 30));
        eBoundingHandler alongY(Vector3(c.x - 5, -400, 0), Vector3(c.x + 5, 400, 30));
        // Another kind than the body, so a query for bodies does not list the arms themselves;
        // they matter through the cell they share.
        eSpatialArea armX(storage, &alongX, eGameEntity::KindSensible, 0);
        eSpatialArea armY(storage, &alongY, eGameEntity::KindSensible, 0);
        if (c.arms) {
            armX.Insert();
            armY.Insert();
            // The fixture shows the fault: the storage itself lists the body.
            eBoundingCircle2 reach(Vector2(100, 0), 400.0f);
            std::vector<eSpatialArea*> raw;
            // A probe over the same circle as the search, asking for bodies only.
            eSpatialArea probe(storage, &reach, 0, eGameEntity::KindBody);
            storage->QueryIntersecting(raw, &probe);
            EXPECT_NE(std::find(raw.begin(), raw.end(), &bodyArea), raw.end());
        }
        Order::eSmartRepair& smart = Own(Order::eSmartRepair::Create(&truck), soldier);
        // Runs until the order picks a child of some kind: a kit exchange if a mate was accepted,
        // a turn if not.
        for (int q = 0; q < 500 && !smart.GetChild(); ++q) {
            ASSERT_EQ(smart.Execute(), eOrder::Running);
            eQuantControl::Instance().AdvanceTime();
        }
        const auto* exchange = dynamic_cast<const Order::eKitExchange*>(smart.GetChild());
        EXPECT_EQ(exchange != nullptr, c.taken);
        if (exchange) {
            EXPECT_EQ(exchange->other.Get(), &mate);
        } else {
            EXPECT_NE(dynamic_cast<const Order::eRotate*>(smart.GetChild()), nullptr) << "he looks around instead";
        }
        smart.Stop();
        if (c.arms) {
            // The areas and their bounds are locals of this pass, so they have to leave the
            // storage before the pass ends.
            armX.Remove();
            armY.Remove();
        }
        bodyArea.Remove();
        mate.SetOperatable(false);
    }
    storage->Clear();
}

TEST_F(KitOrders, TheOrdersGoByTheirNamesAndTheRepairsCopyTheirVehicle)
{
    Order::RegisterKitOrders();
    for (const char* name : {"eKitExchange", "eHeal", "eRepair", "eSmartRepair"}) {
        // The new orders have no owner and are not run, so they are kept here and not in the
        // fixture's list.
        std::unique_ptr<eOrder> order(eOrder::CreateByName(name));
        ASSERT_NE(order, nullptr) << name;
        EXPECT_STREQ(order->GetName(), name);
    }
    EXPECT_EQ(eOrder::CreateByName("heal"), nullptr) << "the stub's name is gone";
}

// Saved while the kit is being handed over: the loaded order waits for the
// saved operation, which a loaded game brings back, and submits no second one.
TEST_F(KitOrders, AKitExchangeSavedUnderWayWaitsForItsOperationAfterTheLoad)
{
    eHuman& giver = NewSoldier({0, 0, 0});
    eHuman& taker = NewSoldier({10, 0, 0});
    // The loaded order finds the other soldier by his id.
    taker.SetSlotId(0x40);
    Scene::SetEntityById(0x40, &taker);
    // Two kits, so that one would still be left to hand over if the loaded order wrongly began
    // again.
    Give(giver, "toolkit", 1);
    Give(giver, "toolkit", 1);
    Order::eKitExchange& exchange = Own(Order::eKitExchange::Create(&taker, false), giver);
    // An operationId of -1 means that nothing has been submitted yet; the save has to come after
    // that changes.
    for (int q = 0; q < 50 && exchange.operationId == -1; ++q)
        ASSERT_EQ(exchange.Execute(), eOrder::Running);
    ASSERT_NE(exchange.operationId, -1) << "the handing over has begun";
    // Taken with the operation already queued; the same number after the load proves that no other
    // was added.
    const size_t queued = Inventory::eManager::OfEntity(&giver)->QueueSize();
    IO::eMemoryStream stream(512);
    {
        // The mask is global, so it is set for this save only and put back to 0 right after.
        Scene::SetSaveContentMask(Scene::SaveGameState);
        eSDLWriter writer(stream);
        exchange.Save(writer);
        writer.Close();
        Scene::SetSaveContentMask(0);
    }
    // Built with an explicit length, as the stream's bytes are not a terminated string.
    const std::string text(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    std::unique_ptr<eOrder> loaded(eOrder::CreateByName("eKitExchange"));
    ASSERT_NE(loaded, nullptr);
    eSDLReader reader(eSDLSource{text});
    loaded->Load(reader);
    loaded->SetOwner(&giver);
    // The first quant after the load, where an order that had lost its operation would submit a
    // new one.
    EXPECT_EQ(loaded->Execute(), eOrder::Running) << text;
    auto& resumed = static_cast<Order::eKitExchange&>(*loaded);
    EXPECT_EQ(resumed.operationId, exchange.operationId) << text;
    EXPECT_EQ(resumed.other.Get(), &taker) << text;
    EXPECT_EQ(Inventory::eManager::OfEntity(&giver)->QueueSize(), queued) << "no second \"Xchange\"";
    loaded->Stop();
    // Lets go of the id given to the taker, so that no later test finds him by it.
    Scene::ReleaseSceneIds();
}

TEST_F(KitOrders, ASmartRepairStartedAtGameTimeZeroDecidesAtOnce)
{
    // Its first decision is due "now", and now may be the very start.
    eQuantControl::Instance().SetGameTime(0);
    eActor& truck = NewTruck();
    eHuman& soldier = NewSoldier({400, 0, 0});
    Give(soldier, "toolkit", 1, true);
    Order::eSmartRepair& smart = Own(Order::eSmartRepair::Create(&truck), soldier);
    // A single quant with no time advanced: a decision put off to a later quant would leave no
    // child here.
    EXPECT_EQ(smart.Execute(), eOrder::Running);
    EXPECT_NE(dynamic_cast<Order::eBindTight*>(smart.GetChild()), nullptr) << "he walks to the truck";
    // The first walk already counts as a try.
    EXPECT_EQ(smart.approachTries, 1);
}

namespace {

// The game control as the repair's stop sees it: which built-in action it
// was asked to give up.
class eRepairControl : public GameControl::eControl
{
public:
    eEntity* GetActiveEntity() const override { return active; }
    bool IsSelected(const eActor*) const override { return false; }
    SceneEditor::eSelectionAbstract& GetSelection() override { return selection; }
    bool SelectEntity(eEntity*, bool) override { return false; }
    bool InSelection(const eEntity*) const override { return false; }
    void DropManualControl(eActor&) override {}
    bool IsHighlightOn() const override { return false; }
    // Appends each name with a separator, so a repeated call shows up as "repair;repair;" and not
    // as one.
    void ResetAction(const char* builtIn) override { resets += std::string(builtIn) + ";"; }

    SceneEditor::eSelectionAbstract selection;
    eEntity* active = nullptr;
    std::string resets;
};

} // namespace

TEST_F(KitOrders, AStoppedRepairGivesThePlayerActingThroughTheSoldierHisDefaultActionBack)
{
    eRepairControl control;
    // The service keeps a plain pointer to this local, so it is set back to null at the end of the
    // test.
    Actor::ControlServices().control = &control;
    eActor& truck = NewTruck();
    eHuman& soldier = NewSoldier({60, 0, 0});
    eHuman& other = NewSoldier({60, 10, 0});
    // The first pass acts through another soldier and expects no reset, the second through the one
    // who repairs. The casts give both entries the one type the list needs.
    for (eEntity* active : {static_cast<eEntity*>(&other), static_cast<eEntity*>(&soldier)}) {
        control.active = active;
        control.resets.clear();
        Give(soldier, "toolkit", 1, true);
        Order::eRepair& repair = Own(Order::eRepair::Create(&truck), soldier);
        ASSERT_EQ(repair.Execute(), eOrder::Running);
        repair.Stop();
        // The whole string is compared, so exactly one reset is allowed, and for the repair action
        // alone.
        EXPECT_EQ(control.resets, active == &soldier ? "repair;" : "") << "acting through " << eEntity::GetDebugName(active);
        EXPECT_EQ(repair.kit.Get(), nullptr) << "the kit is let go";
    }
    Actor::ControlServices().control = nullptr;
}
