// The cover, examine and collect orders over a scripted chassis: a
// hideout with no cover in reach fails at once; a loaded move-to-cover with
// no cover left at its point walks there and ends without taking a place;
// a loaded examine or collect order whose entity did not come back ends
// with 2, and their saved form names the entity by its "0x" id; an item
// taken by someone else before the unit arrives fails the collect order; an
// examine waits while the player has an examination open, then opens one,
// and opens none on a target examined already; a creature examined gets a
// turn queued toward the unit first; a stopped move-to-cover frees its
// place, and a place someone else holds is refused; a collect whose pick-up
// took the item's world entity away ends with 1; an examiner whose walk is
// stuck goes on once its body touches the target.
#include "tests/ai/paths/PatherFixture.h"
#include "ai/orders/eAttachOrder.h"
#include "ai/orders/eBindOrders.h"
#include "ai/orders/eCoverOrders.h"
#include "ai/orders/eExamineOrders.h"
#include "ai/orders/eMovementOrders.h"
#include "ai/paths/ePP_Prediction.h"
#include "core/eQuantControl.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "io/eIOStreamMemory.h"
#include "scene/eSceneIds.h"
#include "scene/eSceneState.h"
#include "units/actor/eActorCover.h"
#include "units/actor/eCoverReservations.h"
#include "units/actor/eGameControlServices.h"
#include "units/inventory/eInventoryServices.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

// Moves its unit by the step on every drive and reports the status.
class eStepChassis : public Actor::eChassis
{
public:
    int GetChassisType() const override { return 2; }
    bool CanMove() const override { return true; }
    bool CanCrewDrive() const override { return true; }
    void CreateLocomotionPath(const std::vector<Vector2>& route, Locomotion::Path& path, int flag) override
    {
        (void)flag;
        for (size_t i = route.size() - 1; i > 0; --i)
            path.AppendLine(int(route.size() - 1 - i), route[i], route[i - 1]);
        goal = route.front();
    }
    // Straight onto the goal of the path.
    int ExecuteMove(Actor::eMoveTask& order, int phase) override
    {
        (void)order;
        if (phase == Actor::PhaseEnd)
            return Actor::StatusRefused;
        if (held)
            return Actor::StatusRunning;
        const Vector3 p(goal.x, goal.y, 0.0f);
        owner->SetTransform(&p, nullptr);
        return Actor::StatusDone;
    }
    Vector2 goal{0.0f, 0.0f};
    // Held: every drive runs on without moving.
    bool held = false;
    void InsertCollisionTrack(const Locomotion::PathCursor& cursor) override { (void)cursor; }
};

const char kCrate[] = R"({game_entity {Skeleton {Bone "b"}}
  {Volume "hull" {Bone "b"} {Position 0 0 5} {Box 10 10 10}}})";

class CoverExamineOrders : public PatherTest::ePatherFixture
{
protected:
    void SetUp() override
    {
        ePatherFixture::SetUp();
        Pather::InstallPatherServices();
        Scene::RegisterSceneIds();
        Ground();
        eQuantControl::Instance().SetGameTime(1000);
        eQuantControl::Instance().SetQuantPeriod(20);
        unit = MakeActor();
        unit->SetChassis(new eStepChassis());
        unit->SetSlotId(7);
        Place(*unit, {50.0f, 50.0f});
        Order::RegisterMovementOrders();
        Order::RegisterBindOrders();
        Order::RegisterCoverOrders();
        Order::RegisterExamineOrders();
        Order::RegisterAttachOrder();
    }
    void TearDown() override
    {
        if (order)
            order->Stop();
        order.reset();
        held.clear();
        eOrder::ResetRegistry();
        Pather::ePredictionRegistry::Get().Reset();
        Scene::ReleaseSceneIds();
        Pather::RemovePatherServices();
        unit = nullptr;
        ePatherFixture::TearDown();
    }
    static void Place(eGameEntity& entity, const Vector2& at)
    {
        const Vector3 p(at.x, at.y, 0.0f);
        entity.SetTransform(&p, nullptr);
    }
    void Give(eOrder* made)
    {
        order.reset(made);
        order->SetOwner(unit.Get());
    }
    // Made by the registry and read from the text, as a saved game loads it.
    void GiveLoaded(const char* name, const char* text)
    {
        eOrder* made = eOrder::CreateByName(name);
        ASSERT_NE(made, nullptr) << name;
        eSDLReader reader(eSDLSource{text});
        made->Load(reader);
        Give(made);
    }
    int Run(int times)
    {
        int result = eOrder::Running;
        for (int i = 0; i < times && result == eOrder::Running; ++i) {
            result = order->Execute();
            eQuantControl::Instance().SetGameTime(eQuantControl::Instance().GetGameTime() + 20);
        }
        return result;
    }
    eGameEntity* Crate(const Vector2& at, uint16_t id)
    {
        held.push_back(Spawn(*Define("crate", kCrate), Vector3(at.x, at.y, 0.0f)));
        eGameEntity* crate = held.back().Get();
        crate->SetSlotId(int16_t(id));
        Scene::SetEntityById(id, crate);
        return crate;
    }
    static std::string Saved(const eOrder& saved)
    {
        IO::eMemoryStream stream(256);
        {
            eSDLWriter writer(stream);
            saved.Save(writer);
            writer.Close();
        }
        return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    }

    eRefPtr<eActor> unit;
    std::unique_ptr<eOrder> order;
    std::vector<eRefPtr<eGameEntity>> held;
};

} // namespace

TEST_F(CoverExamineOrders, AHideoutWithNoCoverInReachFailsAtOnce)
{
    Give(Order::eHideout::Create(200.0f));
    EXPECT_EQ(order->Execute(), eOrder::Failed);
}

TEST_F(CoverExamineOrders, ALoadedMoveToCoverWithNoCoverLeftWalksToItsPointAndTakesNoPlace)
{
    GiveLoaded("eMoveToCover", "300 240");
    const auto& cover = static_cast<const Order::eMoveToCover&>(*order);
    EXPECT_TRUE(cover.WasLoaded());
    EXPECT_EQ(Run(200), eOrder::Done);
    EXPECT_NEAR(unit->GetPosition().x, 300.0f, 20.0f);
    EXPECT_NEAR(unit->GetPosition().y, 240.0f, 20.0f);
    EXPECT_FALSE(unit->GetCover().HoldsPlace());
    EXPECT_FALSE(cover.IsReserving()) << "the reservation goes with the walk";
    // Saved again, it is its point.
    EXPECT_NE(Saved(*order).find("300"), std::string::npos);
}

TEST_F(CoverExamineOrders, ALoadedExamineOrCollectWhoseEntityIsGoneEndsWithTwo)
{
    struct eCase
    {
        const char* name;
        const char* text;
    };
    const eCase cases[] = {
        {"eExamine", "0x7ff0"}, {"eExamine", "0xffff"}, {"eCollect", "0x7ff0"}, {"eCollect", "0xffff"}};
    for (const eCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.text);
        GiveLoaded(c.name, c.text);
        EXPECT_EQ(order->Execute(), eOrder::Failed);
        order->Stop();
        order.reset();
    }
}

TEST_F(CoverExamineOrders, ExamineAndCollectSaveTheirEntityByIdAndLoadItBack)
{
    eGameEntity* crate = Crate({200.0f, 50.0f}, 0x123);
    const std::function<eOrder*(eGameEntity*)> makers[] = {
        [](eGameEntity* e) -> eOrder* { return Order::eExamine::Create(e); },
        [](eGameEntity* e) -> eOrder* { return Order::eCollect::Create(e); }};
    for (const auto& make : makers) {
        std::unique_ptr<eOrder> given(make(crate));
        const std::string text = Saved(*given);
        SCOPED_TRACE(text);
        EXPECT_NE(text.find("0x123"), std::string::npos);
        std::unique_ptr<eOrder> loaded(eOrder::CreateByName(given->GetName()));
        eSDLReader reader(eSDLSource{text});
        loaded->Load(reader);
        const eGameEntity* back = dynamic_cast<Order::eExamine*>(loaded.get())
                                      ? static_cast<Order::eExamine&>(*loaded).GetTarget()
                                      : static_cast<Order::eCollect&>(*loaded).GetTarget();
        EXPECT_EQ(back, crate);
        std::unique_ptr<eOrder> none(make(nullptr));
        EXPECT_NE(Saved(*none).find("0xffff"), std::string::npos);
    }
}

TEST_F(CoverExamineOrders, AnItemTakenBySomeoneElseBeforeTheUnitArrivesFailsTheCollect)
{
    eGameEntity* item = Crate({400.0f, 50.0f}, 0x124);
    eGameEntity* holder = Crate({800.0f, 800.0f}, 0x125);
    Give(Order::eCollect::Create(item));
    ASSERT_EQ(order->Execute(), eOrder::Running);
    item->GetPlaceLink().Link(holder, Entity::ePlaceLink::KindPlace);
    ASSERT_TRUE(item->IsLinked());
    EXPECT_EQ(order->Execute(), eOrder::Failed);
    item->GetPlaceLink().Link(nullptr, 0);
}

namespace {

// The game control as the examine order sees it.
class eExamineControl : public GameControl::eControl
{
public:
    eEntity* GetActiveEntity() const override { return nullptr; }
    bool IsSelected(const eActor*) const override { return false; }
    SceneEditor::eSelectionAbstract& GetSelection() override { return selection; }
    bool SelectEntity(eEntity*, bool) override { return false; }
    bool InSelection(const eEntity*) const override { return false; }
    void DropManualControl(eActor&) override {}
    bool IsHighlightOn() const override { return false; }
    bool HasExamination(int player) const override { return open && player == 0; }
    bool IsInExamination(const eEntity* entity) const override { return entity && entity == examined; }
    void BeginExamination(eActor* unit, eGameEntity* target, bool useHolder) override
    {
        examiner = unit;
        examined = target;
        opened = useHolder ? 1 : 2;
    }

    SceneEditor::eSelectionAbstract selection;
    bool open = false;
    const eActor* examiner = nullptr;
    const eGameEntity* examined = nullptr;
    int opened = 0;
};

} // namespace

TEST_F(CoverExamineOrders, AnExamineOpensTheExaminationOnceThePlayersLastOneIsClosedAndNotTwice)
{
    eExamineControl control;
    Actor::ControlServices().control = &control;
    unit->SetPlayer(0);
    eGameEntity* crate = Crate({70.0f, 50.0f}, 0x126);
    control.open = true;
    Give(Order::eExamine::Create(crate));
    int result = Run(40);
    EXPECT_EQ(result, eOrder::Running) << "waits while the player has one open";
    EXPECT_EQ(control.opened, 0);
    control.open = false;
    result = Run(40);
    EXPECT_EQ(result, eOrder::Done);
    EXPECT_EQ(control.examiner, unit.Get());
    EXPECT_EQ(control.examined, crate);
    EXPECT_EQ(control.opened, 1) << "the crate is not carried by the unit";
    // Examined already: the order ends without opening a second one.
    control.opened = 0;
    Give(Order::eExamine::Create(crate));
    EXPECT_EQ(Run(40), eOrder::Done);
    EXPECT_EQ(control.opened, 0);
    Actor::ControlServices().control = nullptr;
}

TEST_F(CoverExamineOrders, AMoveToCoverStoppedOnItsWayFreesThePlaceAndAPlaceTakenAlreadyIsRefused)
{
    Cover::BuildReservations({0.0f, 0.0f}, {1600.0f, 1600.0f});
    eRefPtr<eActor> other = MakeActor();
    other->SetSlotId(8);
    Cover::ePlace place;
    place.Reset();
    place.MakeAt({400.0f, 300.0f}, 1);
    Give(Order::eMoveToCover::Create(place));
    ASSERT_EQ(order->Execute(), eOrder::Running);
    ASSERT_TRUE(static_cast<const Order::eMoveToCover&>(*order).IsReserving());
    EXPECT_TRUE(Cover::IsReserved({400.0f, 300.0f}, other.Get())) << "held for the unit on its way";
    // Stopped and deleted on its way, as a brain reset drops its stack.
    order->Stop();
    order.reset();
    EXPECT_FALSE(Cover::IsReserved({400.0f, 300.0f}, other.Get()));
    // Reserved by another unit already, the place is refused at once.
    Cover::ePlace taken = place;
    taken.Reserve(*other);
    Give(Order::eMoveToCover::Create(place));
    EXPECT_EQ(order->Execute(), eOrder::Failed);
    taken.Unreserve();
    Cover::DestroyReservations();
}

TEST_F(CoverExamineOrders, AnExaminedCreatureIsGivenATurnTowardTheUnitAndTheOrderWaitsForIt)
{
    eExamineControl control;
    Actor::ControlServices().control = &control;
    unit->SetPlayer(0);
    eGameEntity* prototype = Define("beast", R"({actor {Props "creature"}})");
    held.push_back(Spawn(*prototype, Vector3(70.0f, 50.0f, 0.0f)));
    eActor* beast = eActor::Cast(held.back().Get());
    ASSERT_NE(beast, nullptr);
    beast->SetBrain(new Actor::eBrain());
    Give(Order::eExamine::Create(beast));
    EXPECT_EQ(Run(40), eOrder::Running) << "the creature has not turned yet";
    const auto& examine = static_cast<const Order::eExamine&>(*order);
    EXPECT_EQ(examine.GetStep(), Order::eExamine::StepCreatureTurns);
    ASSERT_EQ(beast->GetBrain()->GetOrders().Count(), 1u);
    EXPECT_EQ(control.opened, 0);
    beast->GetBrain()->GetOrders().Truncate(0);
    EXPECT_EQ(Run(5), eOrder::Done) << "turned, the creature is looked into";
    EXPECT_EQ(control.examined, beast);
    Actor::ControlServices().control = nullptr;
}

namespace {
bool g_pickupQueued = true;
}

TEST_F(CoverExamineOrders, ACollectEndsWithOneWhenThePickUpTookTheItemsWorldEntityAway)
{
    Inventory::eInventoryServices& services = Inventory::InventoryServices();
    services.submit = [](const char* name, eGameEntity&, const Inventory::eLocation&, const Inventory::eLocation&,
                         Inventory::eParams*) { return std::string(name) == "PickupToRight" ? 5 : -1; };
    services.isQueued = [](const eGameEntity&, int id) { return id == 5 && g_pickupQueued; };
    g_pickupQueued = true;
    eGameEntity* item = Crate({60.0f, 50.0f}, 0x127);
    Give(Order::eCollect::Create(item));
    const auto& collect = static_cast<const Order::eCollect&>(*order);
    EXPECT_EQ(Run(40), eOrder::Running);
    ASSERT_EQ(collect.GetStep(), 1) << "the pick-up was submitted";
    EXPECT_EQ(collect.GetOperation(), 5);
    // The operation puts the item into the box and its world entity goes.
    item->Destroy(0);
    g_pickupQueued = false;
    EXPECT_EQ(order->Execute(), eOrder::Done);
    Inventory::ResetInventoryServices();
}

namespace {

// Never gets anywhere: the bind only ends by touching.
class eStuckChassis : public eStepChassis
{
public:
    int ExecuteMove(Actor::eMoveTask& order, int phase) override
    {
        (void)order;
        return phase == Actor::PhaseEnd ? Actor::StatusRefused : Actor::StatusRunning;
    }
};

} // namespace

TEST_F(CoverExamineOrders, AnExaminerStillOnItsWayGoesOnOnceItsBodyTouchesTheTarget)
{
    eExamineControl control;
    Actor::ControlServices().control = &control;
    eGameEntity* walkerKind = Define("walker", R"({actor {Skeleton {Bone "b"}}
      {Volume "hull" {Bone "b"} {Position 0 0 5} {Box 10 10 10}}})");
    held.push_back(Spawn(*walkerKind, Vector3(300.0f, 300.0f, 0.0f)));
    eActor* walker = eActor::Cast(held.back().Get());
    ASSERT_NE(walker, nullptr);
    walker->SetChassis(new eStuckChassis());
    walker->SetBrain(new Actor::eBrain());
    walker->SetPlayer(0);
    eGameEntity* crate = Crate({600.0f, 300.0f}, 0x128);
    order.reset(Order::eExamine::Create(crate));
    order->SetOwner(walker);
    EXPECT_EQ(Run(5), eOrder::Running) << "far off, it walks";
    EXPECT_FALSE(Order::Touches(*walker, *crate));
    // Carried against the crate: the bodies overlap and the storage says so.
    Place(*walker, {594.0f, 300.0f});
    Main().UpdateCollisions();
    ASSERT_TRUE(Order::Touches(*walker, *crate));
    EXPECT_EQ(Run(5), eOrder::Done);
    EXPECT_EQ(control.examined, crate);
    order->Stop();
    order.reset();
    Actor::ControlServices().control = nullptr;
}

// Saved in a game while it walks, the move to cover comes back with its
// whole place, its reservation and the bind under way: it goes on to the
// same wall instead of searching again around the bare point (which found
// nothing here and took no place).
TEST_F(CoverExamineOrders, AMoveToCoverSavedOnItsWayKeepsItsPlaceReservationAndBind)
{
    Cover::BuildReservations({0.0f, 0.0f}, {1600.0f, 1600.0f});
    eRefPtr<eActor> other = MakeActor();
    other->SetSlotId(8);
    Cover::ePlace place;
    place.Reset();
    place.MakeAt({400.0f, 300.0f}, Cover::TypeLookLeft);
    place.has_wall = true;
    place.wall_begin = {390.0f, 310.0f};
    place.wall_end = {410.0f, 310.0f};
    place.score = 0.75f;
    // Along a vehicle's side: an entity id from 0x8000 up.
    place.slot.entity = int16_t(uint16_t(0x8007));
    Give(Order::eMoveToCover::Create(place));
    ASSERT_EQ(order->Execute(), eOrder::Running);
    Scene::SetSaveContentMask(Scene::SaveGameState);
    const std::string game = Saved(*order);
    Scene::SetSaveContentMask(0);
    EXPECT_EQ(Saved(*order), "400 300") << "a copy outside a saved game keeps the point alone";
    order->Stop();
    order.reset();
    ASSERT_FALSE(Cover::IsReserved({400.0f, 300.0f}, other.Get()));

    GiveLoaded("eMoveToCover", game.c_str());
    const auto& loaded = static_cast<const Order::eMoveToCover&>(*order);
    EXPECT_EQ(loaded.GetPlace().type, int32_t(Cover::TypeLookLeft));
    EXPECT_TRUE(loaded.GetPlace().has_wall);
    EXPECT_EQ(loaded.GetPlace().score, 0.75f);
    EXPECT_EQ(uint16_t(loaded.GetPlace().slot.entity), 0x8007) << "the wall's entity";
    ASSERT_NE(dynamic_cast<const Order::eBindPosition*>(loaded.GetChild()), nullptr) << "the bind under way";
    Scene::SetSaveContentMask(Scene::SaveGameState);
    EXPECT_EQ(Saved(*order), game) << "saved again before a step, the same text";
    Scene::SetSaveContentMask(0);
    EXPECT_EQ(Run(200), eOrder::Done);
    EXPECT_TRUE(unit->GetCover().HoldsPlace()) << "the saved wall, not a bare point";
    EXPECT_EQ(unit->GetCover().place.type, int32_t(Cover::TypeLookLeft));
    EXPECT_NEAR(unit->GetPosition().x, 400.0f, 20.0f);
    unit->GetCover().Release();
    Cover::DestroyReservations();
}

// The reservation comes back at the loaded move's first step and goes with
// the order; bad fields are an error.
TEST_F(CoverExamineOrders, ALoadedMoveToCoverReservesItsPlaceAgainAndRefusesBadFields)
{
    Cover::BuildReservations({0.0f, 0.0f}, {1600.0f, 1600.0f});
    eRefPtr<eActor> other = MakeActor();
    other->SetSlotId(8);
    Cover::ePlace place;
    place.Reset();
    place.MakeAt({400.0f, 300.0f}, Cover::TypeLookLeft);
    Give(Order::eMoveToCover::Create(place));
    ASSERT_EQ(order->Execute(), eOrder::Running);
    Scene::SetSaveContentMask(Scene::SaveGameState);
    const std::string game = Saved(*order);
    Scene::SetSaveContentMask(0);
    order->Stop();
    order.reset();
    // Stopped before its first step, it leaves nothing reserved.
    GiveLoaded("eMoveToCover", game.c_str());
    EXPECT_TRUE(static_cast<const Order::eMoveToCover&>(*order).IsReserving());
    order->Stop();
    order.reset();
    EXPECT_FALSE(Cover::IsReserved({400.0f, 300.0f}, other.Get()));
    // Stepped, it holds the place against the other unit, and lets it go
    // when stopped.
    static_cast<eStepChassis&>(unit->GetChassis()).held = true;
    GiveLoaded("eMoveToCover", game.c_str());
    EXPECT_EQ(order->Execute(), eOrder::Running);
    EXPECT_TRUE(Cover::IsReserved({400.0f, 300.0f}, other.Get()));
    order->Stop();
    order.reset();
    EXPECT_FALSE(Cover::IsReserved({400.0f, 300.0f}, other.Get())) << "and it goes with the order";
    Cover::DestroyReservations();

    for (const char* bad : {"400 300 99 0 0 0 0 0 0 0 0 -1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 {}",
                            "400 300 1 0 0 nan 0 0 0 0 0 -1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 {}"}) {
        eOrder* made = eOrder::CreateByName("eMoveToCover");
        eSDLReader reader(eSDLSource{bad});
        EXPECT_THROW(made->Load(reader), std::exception) << bad;
        delete made;
    }
}
