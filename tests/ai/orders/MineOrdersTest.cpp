// The mine orders over soldiers with real inventories and a plan of three
// cells: the squat's length from "mine/time" (0.1 s without), a mine laid
// armed under its layer's player at the point (its cell's planned marks
// taken, its miner its statistics party), the start without tags or
// with a busy hand, two soldiers never on one cell and a stopped one
// freeing his, a zone without passengers waiting until stopped (which
// raises its flag), an unknown zone failing, and a miner's order left
// without a sink once the order that followed it is gone.
#include "tests/units/inventory/InventoryTestSupport.h"

#include "ai/humans/eHuman.h"
#include "ai/orders/eAnimationOrders.h"
#include "ai/orders/eBindOrders.h"
#include "ai/orders/eExamineOrders.h"
#include "ai/orders/eMineOrders.h"
#include "core/XRnd.h"
#include "core/eQuantControl.h"
#include "entity/extenders/eMineExtender.h"
#include "units/actor/eActor.h"
#include "units/eBrain.h"
#include "units/extenders/eStuffExtender.h"
#include "units/inventory/eInventoryBox.h"
#include "units/inventory/eInventoryHolder.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/inventory/eInventoryManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

using namespace InventoryTest;

namespace {

// Stands in for a real child order, such as a walk or an animation, so a test decides how that
// step ended. Phase 2 answers Done whatever the script says; all other phases give the answer
// passed to the constructor, as often as they are asked.
class eScripted : public eSingleOrder
{
public:
    explicit eScripted(int answer) : m_answer(answer) {}
    int Process(int phase) override { return phase == 2 ? Done : m_answer; }

private:
    int m_answer;
};

// Three cells along x, 40 apart; reserved ones are skipped.
class ePlan : public Order::eMineCellPlan
{
public:
    // The tag must match the one on the item kinds in SetUp, since a sequence hands these tags on
    // to the mine order, which looks in the soldier's box by them.
    ePlan() { m_tags.Insert(eTag("mine")); }
    int FindNearestFree(const Vector3& point) override
    {
        // Only x counts, and -1 comes back when each cell is reserved or filled. The best < 0 test
        // stands first so that -1 is never used as a cell position. The comparison is strict, so a
        // tie keeps the lower index. From x = 5 the distances are 5, 35 and 75: cell 0 wins, or
        // cell 1 if cell 0 is reserved.
        int best = -1;
        for (int i = 0; i < 3; ++i)
            if (!reserved[i] && !filled[i] && (best < 0 || std::fabs(point.x - 40.0f * float(i)) <
                                                               std::fabs(point.x - 40.0f * float(best))))
                best = i;
        return best;
    }
    // The pointer is the whole reservation: non-null means taken, and tests compare it to see who
    // holds the cell.
    void ReserveCell(int index, eActor* unit) override { reserved[index] = unit; }
    void ReleaseCell(int index) override { reserved[index] = nullptr; }
    // Counts the calls and nothing else; a cell becomes filled only when a test sets the flag by
    // hand.
    void RefreshCell(int index) override { ++refreshed[index]; }
    // The height of 7 is deliberately off the ground: a sequence must bring it down to 0, which a
    // test checks through cellPoint.z.
    Vector3 LayingPoint(int index) override { return Vector3(40.0f * float(index), 0.0f, 7.0f); }
    const eTags& GetMineTags() const override { return m_tags; }
    bool IsComplete() const override { return filled[0] && filled[1] && filled[2]; }
    bool GetCellSquare(int index, Vector2& centre, float& half) const override
    {
        // Half of 20 against a spacing of 40 makes the squares meet without overlapping: cell 1
        // covers x from 20 to 60.
        centre = Vector2(40.0f * float(index), 0.0f);
        half = 20.0f;
        return true;
    }

    eActor* reserved[3] = {};
    bool filled[3] = {};
    int refreshed[3] = {};

private:
    eTags m_tags;
};

// Mines to clear; an entry whose mine is no longer armed is dropped on refresh.
class eClearing : public Order::eMineClearingPlan
{
public:
    int FindNearestMine(const Vector3& point) override
    {
        // Squared distances are enough, as only their order matters. For a defuser at x = 40, a
        // mine at 200 gives 25600 and one at 60 gives 400, so the second wins. The result is -1
        // when no entry qualifies.
        int best = -1;
        float bestDistance = 0.0f;
        for (int i = 0; i < int(mines.size()); ++i) {
            // An entry is passed over when its mine is gone or was dropped by RefreshEntry, or
            // when another unit has taken it.
            if (!mines[size_t(i)].Get() || taken[size_t(i)])
                continue;
            const Vector3 d = mines[size_t(i)]->GetPosition() - point;
            const float distance = d.x * d.x + d.y * d.y + d.z * d.z;
            if (best < 0 || distance < bestDistance)
                best = i, bestDistance = distance;
        }
        return best;
    }
    eGameEntity* GetMine(int index) override { return mines[size_t(index)].Get(); }
    void TakeEntry(int index, eActor* unit) override { taken[size_t(index)] = unit; }
    void ReleaseEntry(int index) override { taken[size_t(index)] = nullptr; }
    void RefreshEntry(int index) override
    {
        // Counts each call, including those that leave the entry as it was.
        ++refreshed;
        const Entity::eMineExtender* mine = Entity::eMineExtender::OfEntity(mines[size_t(index)].Get());
        // The entry is emptied, not erased. Orders hold entries by index, and erasing one would
        // shift the later ones and break the pairing with taken.
        if (mine && !mine->IsMined())
            mines[size_t(index)] = nullptr;
    }
    // Both vectors must grow together, because one index addresses the mine and its taker. Entries
    // are numbered in the order they are added, from 0.
    void Add(eGameEntity* mine)
    {
        mines.emplace_back(mine);
        taken.push_back(nullptr);
    }

    std::vector<SoftLink<eGameEntity>> mines;
    std::vector<eActor*> taken;
    int refreshed = 0;
};

class MineOrders : public eInventoryFixture
{
protected:
    void SetUp() override
    {
        eInventoryFixture::SetUp();
        Inventory::RegisterManagerModule();
        Entity::RegisterStuffExtender();
        Entity::RegisterMineExtender();
        XRnd::ResetAll();
        eQuantControl::Instance().SetQuantPeriod(20);
        eQuantControl::Instance().SetGameTime(1000);
        // The only mine kind here with a world entity: it can lie on the ground, and its mine
        // extender supplies the 2.5 s laying time.
        Define("slow_mine", "{game_entity {Skeleton \"/mesh/t/item.bone\"} {Props \"item\"} {Extender \"stuff\"} "
                            "{Extender \"mine\" {Time 2.5}}}");
        PutStuff("slow.mine", "{item {Tag \"mine\"} {Entity \"slow_mine\"} {Inventory {Size 1 1}}}");
        // Has the same tag but no entity, so it offers no laying time and nothing to put down.
        // Tests use it for the default squat, for a laying that fails and as plain ballast.
        PutStuff("bare.mine", "{item {Tag \"mine\"} {Inventory {Size 1 1}}}");
        // The item kinds are read again after both files are put in place, so that Give and Kind
        // can find them.
        Stuff::UnloadAll();
        Stuff::LoadAll();
        // A box of 6 by 4 cells leaves room for all the mines a test hands out.
        Define("sapper", R"({human {Skeleton "/mesh/t/soldier.bone"} {Props "human"}
  {Extender "inventory" {hand_right} {hand_left} {box {size 6 4} {weight 10}}}})");
        // A box of one cell is full after a single 1 by 1 mine, which is how a test gets a soldier
        // who can't pick anything up.
        Define("packed", R"({human {Skeleton "/mesh/t/soldier.bone"} {Props "human"}
  {Extender "inventory" {hand_right} {hand_left} {box {size 1 1} {weight 10}}}})");
        // Adopt takes over the first reference without adding one, so the count starts at 1 and an
        // order holding the plan makes it 2.
        plan = eRefPtr<ePlan>::Adopt(new ePlan());
        // The services are shared by all tests, so hooks set by one must not reach the next.
        Order::MiningServices() = Order::eMiningServices();
    }
    void TearDown() override
    {
        // Orders end first, while their soldiers, the plan and the hooks still exist: stopping one
        // can give back a cell or raise a flag. Only then may the people and the plan go.
        for (std::unique_ptr<eOrder>& order : orders)
            if (order)
                order->Stop();
        orders.clear();
        people.clear();
        plan = nullptr;
        Order::MiningServices() = Order::eMiningServices();
        XRnd::ResetAll();
        eInventoryFixture::TearDown();
    }

    // The reference stays valid until TearDown because people keeps the soldier alive. The kind
    // must name a human definition, as the result is cast to eActor without a check.
    eActor& NewSoldier(const Vector3& at, const char* kind = "sapper")
    {
        eRefPtr<eGameEntity> soldier = Spawn(*static_cast<eGameEntity*>(Entity::FindRawEntity(kind)), at);
        soldier->NotifyExtenders(eGameEntity::EventRefresh);
        people.push_back(soldier);
        return *static_cast<eActor*>(soldier.Get());
    }
    static Inventory::eItem* Give(eGameEntity& soldier, const char* kind, bool inHand = false)
    {
        // The item goes through the box even when it is meant for the hand, so the box needs a
        // free place in both cases.
        Inventory::eBox* box = Inventory::GetBox(&soldier);
        Inventory::eItem* item = Item(kind, 1);
        Inventory::eCell cell;
        EXPECT_GT(box->FindPlace(*item, &cell, false), 0) << kind;
        box->PutAt(item, cell, 1);
        if (inHand)
            item->SetHolder(Inventory::GetRightHandHolder(&soldier));
        return item;
    }
    template <class T>
    T& Own(T* order, eGameEntity& owner)
    {
        // The fixture owns the order from here on: a test may stop it but must not delete it. The
        // reference stays good until TearDown. The owner must really be an eActor, since the cast
        // is unchecked.
        orders.emplace_back(order);
        order->SetOwner(static_cast<eActor*>(&owner));
        return *order;
    }
    static eTags Tags(const char* text)
    {
        eTags tags;
        tags.Parse(text, ' ');
        return tags;
    }

    eRefPtr<ePlan> plan;
    std::vector<eRefPtr<eGameEntity>> people;
    std::vector<std::unique_ptr<eOrder>> orders;
};

} // namespace

TEST_F(MineOrders, TheSquatLastsTheMinesLayingTime)
{
    const struct
    {
        const char* kind;
        float seconds;
    } cases[] = {{"slow mine", 2.5f}, {"bare mine", 0.1f}};
    for (const auto& row : cases) {
        // A new soldier for each row: both kinds carry the tag "mine", so one soldier holding both
        // would leave it open which of them the order found.
        eActor& soldier = NewSoldier({0, 0, 0});
        Give(soldier, row.kind);
        Order::eMine& mine = Own(Order::eMine::Create({}, nullptr, -1, Kind(row.kind)->nameTags), soldier);
        ASSERT_EQ(mine.Execute(), eOrder::Running) << row.kind;
        EXPECT_EQ(mine.state, Order::eMine::StateSquat);
        const auto* squat = dynamic_cast<const Order::ePlayAnimations*>(mine.GetChild());
        ASSERT_NE(squat, nullptr) << row.kind;
        EXPECT_FLOAT_EQ(squat->GetDescriptor().timeLimit, row.seconds) << row.kind;
        EXPECT_EQ(squat->GetDescriptor().names, "squat_repair_1 squat_repair_2");
        // Both bits of the mask must be set; the other flags are left free.
        EXPECT_EQ(squat->GetDescriptor().flags & 0x8100, 0x8100) << "looped, in random order";
    }
}

TEST_F(MineOrders, AMineMadeByNameWithoutTagsFailsAndABusyHandIsFreedFirst)
{
    eActor& soldier = NewSoldier({0, 0, 0});
    // Made by name, the order has no tags to search by, so its first Execute fails. It isn't
    // passed to Own, so the test stops it itself.
    std::unique_ptr<eOrder> blank(eOrder::CreateByName("eMine"));
    ASSERT_NE(blank, nullptr);
    blank->SetOwner(&soldier);
    EXPECT_EQ(blank->Execute(), eOrder::Failed);
    blank->Stop();

    Give(soldier, "bare mine", true);
    // The mine is in the right hand, so the order stays in its hand-freeing state and has no child
    // yet.
    Order::eMine& mine = Own(Order::eMine::Create({}, nullptr, -1, Tags("mine")), soldier);
    EXPECT_EQ(mine.Execute(), eOrder::Running);
    EXPECT_EQ(mine.state, Order::eMine::StateFreeHands);
    EXPECT_EQ(mine.GetChild(), nullptr) << "no squat before the hands are free";
}

// Laid in a cell, the mine also takes the plan's planned marks inside that
// cell's square (once, before the cell is given back) and names its miner
// as its statistics party, so what it hits later counts for him.
TEST_F(MineOrders, ALaidMineIsArmedUnderTheLayersPlayerAtThePoint)
{
    struct eMarks
    {
        const Order::eMineCellPlan* plan = nullptr;
        Vector2 centre{0.0f, 0.0f};
        float half = 0.0f;
        int calls = 0;
        bool cellHeld = false;
    };
    // Static, so that the hook can reach the record without capturing anything. It is cleared at
    // the start because a static keeps its values when the test is run again.
    static eMarks marks;
    marks = eMarks();
    static ePlan* held = nullptr;
    held = plan.Get();
    Order::MiningServices().removePlannedMarks = [](const Order::eMineCellPlan& owner, const Vector2& centre,
                                                    float half) {
        // The right side is built before the assignment, so marks.calls + 1 still reads the old
        // count. The last value samples cell 1 at the moment of the call, which is what proves the
        // order of steps.
        marks = {&owner, centre, half, marks.calls + 1, held->reserved[1] != nullptr};
    };
    eActor& soldier = NewSoldier({10, 10, 0});
    soldier.SetPlayer(3);
    Give(soldier, "slow mine");
    // Reserved by hand, as no sequence runs here; the mine order is only told that its cell is 1.
    plan->ReserveCell(1, &soldier);
    Order::eMine& mine = Own(Order::eMine::Create({40, 0, 0}, plan.Get(), 1, Tags("mine")), soldier);
    ASSERT_EQ(mine.Execute(), eOrder::Running);
    const size_t before = Spawned().size();
    // The squat ends: the mine goes down in that quant.
    mine.SetChild(new eScripted(eOrder::Done));
    EXPECT_EQ(mine.Execute(), eOrder::Done);
    ASSERT_GT(Spawned().size(), before);
    // The newest entity is the last in the list; the size check before it makes sure that
    // something was added.
    auto* laid = dynamic_cast<eGameEntity*>(Spawned().back().Get());
    ASSERT_NE(laid, nullptr);
    const Entity::eMineExtender* extender = Entity::eMineExtender::OfEntity(laid);
    ASSERT_NE(extender, nullptr);
    EXPECT_TRUE(extender->IsMined());
    EXPECT_EQ(extender->GetMiner(), 3);
    EXPECT_FLOAT_EQ(laid->GetPosition().x, 40.0f);
    EXPECT_FALSE(Order::eMine::FindMineItem(&soldier, Tags("mine"))) << "taken out of his box";
    EXPECT_EQ(plan->reserved[1], nullptr) << "the cell is given back";
    EXPECT_EQ(plan->refreshed[1], 1);
    EXPECT_EQ(marks.calls, 1);
    EXPECT_EQ(marks.plan, plan.Get());
    EXPECT_FLOAT_EQ(marks.centre.x, 40.0f);
    EXPECT_FLOAT_EQ(marks.half, 20.0f);
    EXPECT_TRUE(marks.cellHeld) << "the marks go before the cell is released";
    const Entity::eStuffExtender* stuff = Entity::eStuffExtender::OfEntity(laid);
    ASSERT_NE(stuff, nullptr);
    EXPECT_EQ(stuff->activator.GetUnit(), &soldier);
    EXPECT_EQ(stuff->GetCause().party.GetUnit(), &soldier) << "the cause its blast carries";

    // A mine laid with no cell removes no marks.
    Give(soldier, "slow mine");
    // The count of calls must stay at 1: with a null plan and cell -1 there is no square to take
    // marks from.
    Order::eMine& free = Own(Order::eMine::Create({80, 0, 0}, nullptr, -1, Tags("mine")), soldier);
    ASSERT_EQ(free.Execute(), eOrder::Running);
    free.SetChild(new eScripted(eOrder::Done));
    EXPECT_EQ(free.Execute(), eOrder::Done);
    EXPECT_EQ(marks.calls, 1);
}

TEST_F(MineOrders, TwoSoldiersNeverShareACellAndAStoppedOneFreesHis)
{
    eActor& first = NewSoldier({0, 0, 0});
    eActor& second = NewSoldier({5, 0, 0});
    Order::eMineSequence& a = Own(Order::eMineSequence::Create(*plan), first);
    Order::eMineSequence& b = Own(Order::eMineSequence::Create(*plan), second);
    // The order of these two calls matters: the first takes cell 0, so the second, at x = 5, must
    // pass over it and settle for cell 1, 35 away.
    EXPECT_EQ(a.Execute(), eOrder::Running);
    EXPECT_EQ(b.Execute(), eOrder::Running);
    EXPECT_EQ(a.GetCell(), 0);
    EXPECT_EQ(b.GetCell(), 1) << "the nearest cell not taken";
    EXPECT_EQ(plan->reserved[0], &first);
    EXPECT_NE(dynamic_cast<const Order::eBindHand*>(a.GetChild()), nullptr) << "walking to it";
    EXPECT_FLOAT_EQ(a.cellPoint.z, 0.0f) << "the laying point on the ground";

    // Stopping both releases the cell and refreshes it once, so the plan can look at it anew.
    a.Stop();
    EXPECT_EQ(plan->reserved[0], nullptr);
    EXPECT_EQ(plan->refreshed[0], 1);
    eActor& third = NewSoldier({0, 0, 0});
    Order::eMineSequence& c = Own(Order::eMineSequence::Create(*plan), third);
    c.Execute();
    EXPECT_EQ(c.GetCell(), 0) << "the freed cell is offered again";

    // A failed walk fails the sequence and gives the cell back.
    b.SetChild(new eScripted(eOrder::Failed));
    EXPECT_EQ(b.Execute(), eOrder::Failed);
}

TEST_F(MineOrders, TheSequenceLaysIntoItsCellAndEndsWhenNoneIsLeft)
{
    eActor& soldier = NewSoldier({0, 0, 0});
    // Leaves cell 0 as the only choice, so the sequence has to end after one mine.
    plan->filled[1] = plan->filled[2] = true;
    Order::eMineSequence& sequence = Own(Order::eMineSequence::Create(*plan), soldier);
    ASSERT_EQ(sequence.Execute(), eOrder::Running);
    // The walk counts as finished, so the next Execute must swap it for the mine order.
    sequence.SetChild(new eScripted(eOrder::Done));
    ASSERT_EQ(sequence.Execute(), eOrder::Running);
    const auto* mine = dynamic_cast<const Order::eMine*>(sequence.GetChild());
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->tags, plan->GetMineTags());
    EXPECT_FLOAT_EQ(mine->point.x, 0.0f);
    // The mine laid: the cell counts it, the next choice finds nothing.
    sequence.SetChild(new eScripted(eOrder::Done));
    // The scripted child lays nothing, so the test marks the cell itself; otherwise cell 0 would
    // be offered again.
    plan->filled[0] = true;
    // Ending takes two calls: this one gives the cell back and still answers Running, the next one
    // searches, gets -1 and answers Done.
    EXPECT_EQ(sequence.Execute(), eOrder::Running);
    EXPECT_EQ(plan->reserved[0], nullptr);
    EXPECT_EQ(sequence.Execute(), eOrder::Done);
}

TEST_F(MineOrders, AZoneWithoutPassengersWaitsUntilStoppedWhichRaisesItsFlag)
{
    static eTag raised;
    static eRefPtr<ePlan> shared;
    shared = plan;
    raised = eTag();
    Order::MiningServices().zoneField = [](uint8_t, const eTag& zone) -> Order::eMineCellPlan* {
        if (zone != eTag("field"))
            return nullptr;
        // The hook returns a bare pointer, so it adds a reference for the receiver; the one in
        // shared stays with the test.
        shared->AddRef();
        return shared.Get();
    };
    Order::MiningServices().raiseFlag = [](const eTag& name) { raised = name; };
    eActor& carrier = NewSoldier({0, 0, 0});
    Order::eMineZone& unknown = Own(Order::eMineZone::Create(0, eTag("nowhere"), eTag("gone")), carrier);
    EXPECT_EQ(unknown.Execute(), eOrder::Failed);
    EXPECT_EQ(raised, eTag("gone")) << "its end, failed too, raises the flag";
    // Cleared so that the first zone's flag can't be mistaken for the second's.
    raised = eTag();

    Order::eMineZone& zone = Own(Order::eMineZone::Create(0, eTag("field"), eTag("done")), carrier);
    // Repeated calls show that the wait is steady: with nobody to send out, the zone neither
    // finishes nor fails by itself.
    for (int q = 0; q < 20; ++q)
        ASSERT_EQ(zone.Execute(), eOrder::Running);
    EXPECT_EQ(zone.state, Order::eMineZone::StateRecharge);
    EXPECT_TRUE(raised.IsEmpty());
    zone.Stop();
    EXPECT_EQ(raised, eTag("done"));
    // A static would otherwise keep the plan alive past the test.
    shared = nullptr;
}

TEST_F(MineOrders, AMinersOrderOutlivingItsFollowerWritesIntoNoFreedRecord)
{
    eActor& miner = NewSoldier({0, 0, 0});
    miner.SetBrain(new Actor::eBrain());
    // Declared outside the block so that the order can still be examined after its record is
    // destroyed.
    eOrder* walk = nullptr;
    {
        // The record lives only to the end of this block, while the order given to the miner goes
        // on. The order's sink points at the record's report member, so it must be cleared when
        // the record dies.
        auto record = std::make_unique<Order::eMinerRecord>();
        record->miner = &miner;
        record->GiveOrder(new eScripted(eOrder::Running));
        ASSERT_NE(record->report.order, nullptr);
        walk = record->report.order;
        EXPECT_EQ(walk->GetReportSink(), &record->report);
        EXPECT_TRUE(record->IsBusy());
    }
    // The record went with its zone: the order runs on without a sink.
    EXPECT_EQ(walk->GetReportSink(), nullptr);
    EXPECT_EQ(walk->Execute(), eOrder::Running);
    // A charge order gone while its miner walks leaves the same.
    eActor& carrier = NewSoldier({50, 0, 0});
    // Not passed to Own, because the test has to delete the order itself to see what remains
    // afterwards.
    auto* charge = Order::eChargeMiner::Create(&miner, plan.Get());
    charge->SetOwner(&carrier);
    ASSERT_EQ(charge->Execute(), eOrder::Running);
    // Copied out first, as minerReport is gone once the charge order is deleted.
    eOrder* given = charge->minerReport.order;
    ASSERT_NE(given, nullptr);
    charge->Stop();
    delete charge;
    EXPECT_EQ(given->GetReportSink(), nullptr);
}

TEST_F(MineOrders, AMineThatCannotLieOnTheGroundStaysInTheBox)
{
    // "bare mine" names no world entity: it cannot be put down.
    eActor& soldier = NewSoldier({10, 10, 0});
    Give(soldier, "bare mine");
    plan->ReserveCell(1, &soldier);
    Order::eMine& mine = Own(Order::eMine::Create({40, 0, 0}, plan.Get(), 1, Tags("mine")), soldier);
    ASSERT_EQ(mine.Execute(), eOrder::Running);
    mine.SetChild(new eScripted(eOrder::Done));
    // The squat ends well, so the failure comes from the laying step. The item must still be in
    // the box with its amount of 1 unchanged.
    EXPECT_EQ(mine.Execute(), eOrder::Failed);
    const Inventory::eItem* kept = Order::eMine::FindMineItem(&soldier, Tags("mine"));
    ASSERT_NE(kept, nullptr) << "the mine is not lost";
    EXPECT_EQ(kept->GetAmount(), 1);
    mine.Stop();
    EXPECT_EQ(plan->reserved[1], nullptr) << "the cell is given back";
}

namespace {

// The mine the order lays, lying armed in the world (its squat cut short).
eGameEntity* LayAt(Order::eMine& mine)
{
    // Null is returned if the order doesn't start or the laying fails, so callers check the
    // result. The mine is found as the last spawned entity, which holds only right after the
    // laying.
    if (mine.Execute() != eOrder::Running)
        return nullptr;
    mine.SetChild(new eScripted(eOrder::Done));
    if (mine.Execute() != eOrder::Done)
        return nullptr;
    return dynamic_cast<eGameEntity*>(Spawned().back().Get());
}

} // namespace

TEST_F(MineOrders, ADefuserWalksToTheNearestMineDisarmsItAndStoresIt)
{
    eActor& layer = NewSoldier({0, 0, 0});
    Give(layer, "slow mine");
    Give(layer, "slow mine");
    // The far mine is added first and gets entry 0, so choosing entry 1 shows that distance
    // decides and not the order of entries: 160 against 20 from x = 40.
    eGameEntity* far = LayAt(Own(Order::eMine::Create({200, 0, 0}, nullptr, -1, Tags("mine")), layer));
    eGameEntity* near = LayAt(Own(Order::eMine::Create({60, 0, 0}, nullptr, -1, Tags("mine")), layer));
    ASSERT_NE(far, nullptr);
    ASSERT_NE(near, nullptr);
    auto field = eRefPtr<eClearing>::Adopt(new eClearing());
    field->Add(far);
    field->Add(near);
    eActor& defuser = NewSoldier({40, 0, 0});
    Order::eDefuseSequence& clear = Own(Order::eDefuseSequence::Create(*field), defuser);
    EXPECT_EQ(field->GetRefCount(), 2) << "the order holds the field";

    ASSERT_EQ(clear.Execute(), eOrder::Running);
    EXPECT_EQ(clear.step, Order::eDefuseSequence::StepWalk);
    EXPECT_EQ(clear.GetEntry(), 1) << "the nearer mine";
    EXPECT_EQ(field->taken[1], &defuser);
    EXPECT_NE(dynamic_cast<Order::eBindHand*>(clear.GetChild()), nullptr);

    // Arrived: the mine is disarmed and picked up, its entry given back.
    clear.SetChild(new eScripted(eOrder::Done));
    ASSERT_EQ(clear.Execute(), eOrder::Running);
    const Entity::eMineExtender* disarmed = Entity::eMineExtender::OfEntity(near);
    ASSERT_NE(disarmed, nullptr);
    EXPECT_FALSE(disarmed->IsMined());
    EXPECT_TRUE(disarmed->IsDefused());
    EXPECT_NE(dynamic_cast<Order::eCollect*>(clear.GetChild()), nullptr);
    EXPECT_EQ(field->taken[1], nullptr);
    EXPECT_EQ(field->refreshed, 1);
    EXPECT_EQ(field->mines[1].Get(), nullptr) << "a disarmed mine leaves the field";

    // Picked up: put away, then the next mine.
    clear.SetChild(new eScripted(eOrder::Done));
    ASSERT_EQ(clear.Execute(), eOrder::Running);
    EXPECT_EQ(clear.step, Order::eDefuseSequence::StepStore);
    EXPECT_NE(clear.operationId, -1) << "the put-away submitted";
    // The put-away is an operation of the inventory manager, so the manager has to run before the
    // order can see it finished. The limit of 50 turns a put-away that never ends into a failed
    // check instead of an endless loop.
    for (int q = 0; q < 50 && clear.step == Order::eDefuseSequence::StepStore; ++q) {
        Inventory::eManager::OfEntity(&defuser)->RunOperations();
        clear.Execute();
    }
    EXPECT_EQ(clear.step, Order::eDefuseSequence::StepChoose);
    ASSERT_EQ(clear.Execute(), eOrder::Running);
    EXPECT_EQ(clear.GetEntry(), 0) << "then the far one";

    // Stopped on the way: the entry goes back.
    clear.Stop();
    EXPECT_EQ(field->taken[0], nullptr);
    // None left for him: done.
    field->mines[0] = nullptr;
    EXPECT_EQ(clear.Execute(), eOrder::Done);
}

TEST_F(MineOrders, ADefuserWithAFullBoxStopsWithoutTouchingTheMine)
{
    eActor& layer = NewSoldier({0, 0, 0});
    Give(layer, "slow mine");
    eGameEntity* mine = LayAt(Own(Order::eMine::Create({60, 0, 0}, nullptr, -1, Tags("mine")), layer));
    ASSERT_NE(mine, nullptr);
    auto field = eRefPtr<eClearing>::Adopt(new eClearing());
    field->Add(mine);
    eActor& packed = NewSoldier({40, 0, 0}, "packed");
    // Fills the only cell of the box, so a disarmed mine would have nowhere to go.
    Give(packed, "bare mine");
    Order::eDefuseSequence& clear = Own(Order::eDefuseSequence::Create(*field), packed);
    // A full box ends the order with Done, not Failed, in the first call, and the entry is free
    // afterwards.
    EXPECT_EQ(clear.Execute(), eOrder::Done);
    EXPECT_EQ(field->taken[0], nullptr);
    EXPECT_TRUE(Entity::eMineExtender::OfEntity(mine)->IsMined()) << "left armed";

    // Made by name, the order has no field to clear, and that does count as a failure.
    std::unique_ptr<eOrder> blank(eOrder::CreateByName("eDefuseSequence"));
    ASSERT_NE(blank, nullptr);
    blank->SetOwner(&packed);
    EXPECT_EQ(blank->Execute(), eOrder::Failed) << "no field";
    blank->Stop();
}
