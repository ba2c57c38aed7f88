// The weapon and attack orders over a real weapon whose aimer answers a
// scripted status and firing solution: eWeaponFire's answer per status, the
// "visor" weapon stuck past 100 ms, the aim hold of 0 ms, the aim sweep's
// steps, the brain's own
// aims taken back, the attack loop failing without a weapon and widening its
// firing-position search, the aimed shot's radii, its single shot and its
// tag that leaves however the order ends, and the text forms.
#include "tests/units/StuffTestSupport.h"

#include "ai/orders/eAttachOrder.h"
#include "ai/orders/eAttackOrders.h"
#include "ai/orders/eFightOrder.h"
#include "ai/orders/eFireSupportOrders.h"
#include "ai/orders/eItemOrders.h"
#include "ai/orders/eKitOrders.h"
#include "ai/orders/eMovementOrders.h"
#include "ai/orders/eOrderSelector.h"
#include "ai/orders/ePlayerMoveOrders.h"
#include "ai/orders/eWaitOrder.h"
#include "ai/orders/eWeaponOrders.h"
#include "animation/eBone.h"
#include "core/eCRC32.h"
#include "core/eQuantControl.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eGameEntity.h"
#include "entity/eVolume.h"
#include "ai/humans/eHuman.h"
#include "entity/physics/ePlacement.h"
#include "entity/interaction/eInteractionInfo.h"
#include "units/actor/eActorComponent.h"
#include "io/eIOStreamMemory.h"
#include "scene/eSceneIds.h"
#include "scene/eSceneState.h"
#include "units/actor/eActor.h"
#include "units/eOrderComplex.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eStuff.h"
#include "units/inventory/eInventoryServices.h"
#include "units/inventory/eStuffObject.h"
#include "units/weapons/eStuffWeapon.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponDamageCurve.h"
#include "units/weapons/eWeaponMechanics.h"
#include "units/weapons/eWeaponPlace.h"
#include "units/weapons/eWeaponTrace.h"
#include "units/weapons/eWeaponry.h"
#include "tests/units/weapons/RifleCurve.h"

#include <gtest/gtest.h>

#include <cstring>

#include <cmath>
#include <memory>
#include <string>

namespace {

using Actor::eWeapon;
using eAimer = Actor::Weapon::eWeaponAimer;

// The bone that each scripted aimer takes in its constructor. It points into the fixture's
// skeleton and owns nothing, so SetUp fills it before a test arms a unit, and TearDown clears it
// before it lets the skeleton go.
eBone* g_gun = nullptr;
// What ComputeAim answers for whatever target it is asked about. SetUp puts it back to Aimed, so a
// test that sets another answer does not pass it on to the next one.
int32_t g_solution = eAimer::Aimed;

// Reports what the test sets and answers the scripted firing solution.
class eScriptAimer : public Actor::Weapon::eWeaponAimer
{
public:
    explicit eScriptAimer(eWeapon& weapon) : Actor::Weapon::eWeaponAimer(weapon) { SetAimBone(g_gun); }
    // Does nothing, so a status that a test writes into the aimer's state is not worked out anew
    // here before the order reads it.
    void Refresh() override {}
    // Ignores the target and hands back a blank trace with the scripted answer, so nothing from an
    // earlier trace stays in the caller's record. The second argument is left as the caller set
    // it.
    int32_t ComputeAim(const eTarget&, int32_t&, Actor::Weapon::eTraceRecord& hit, const Vector3*) override
    {
        hit = Actor::Weapon::eTraceRecord();
        return g_solution;
    }
};

// A selector of a fixed list of entities.
class eListSelector : public Order::eSelectorLink
{
public:
    Order::eSelectorLink* CloneLink() const override { return new eListSelector(*this); }
    // Returns the list itself, not a copy, so a change to entities shows at the next call. The
    // pointers own nothing; the test keeps the entities alive while an order may still select from
    // them.
    const std::vector<eGameEntity*>& SelectActorsNow() override { return entities; }
    void ReadLink(eSDLReader&) override {}
    void WriteLink(eSDLWriter&) override {}
    std::vector<eGameEntity*> entities;
};

// Tests arm a unit with Arm, hand their orders to Own and step them by hand: Execute runs one
// order once and NextQuant moves the clock. Neither does the other's work, so a test that leaves
// out NextQuant runs several steps at the same game time.
class WeaponOrders : public StuffTest::eStuffFixture
{
protected:
    // The order of the steps matters. The bone keywords are registered before the bone file is
    // read, the aimer factory and the gun bone are set before a weapon can ask for an aimer, and
    // the gun and ammunition texts are in place before Stuff::LoadAll reads them.
    void SetUp() override
    {
        eStuffFixture::SetUp();
        Bone::RegisterBoneKeywords();
        WeaponTest::LoadRifleCurve();
        Actor::Weapon::RegisterWeaponry();
        Actor::Weapon::SetAimerFactory([](eWeapon& w) -> eAimer* { return new eScriptAimer(w); });
        eQuantControl::Instance().SetQuantPeriod(20);
        // The tests count from this time: a deadline or failure time written as 10000 plus
        // something is measured from here. The clock moves in steps of the 20 ms period set just
        // above.
        eQuantControl::Instance().SetGameTime(10000);
        Put("/test/gun.bone", R"({bone "root" {Bone "gun"}})");
        skeleton = eRefPtr<eBone>::Adopt(Bone::LoadBoneFile("/test/gun.bone"));
        g_gun = skeleton->FindBone(eTag("gun"));
        g_solution = eAimer::Aimed;
        Put("b9.ammo", "{bullet {Trace {Length 3}}}");
        // Aim range 10 m (200 units), max range 200 m (4000 units).
        Put("k.gun", "{weapon_bullet {Curve \"rifle\"} {Range 10 200} {Speed 800} {Filling \"b9\" 30}}");
        // The same gun as "k" but for its tag, so a difference in behaviour between the two comes
        // from "visor" alone.
        Put("v.gun", "{weapon_bullet {Tag \"visor\"} {Curve \"rifle\"} {Range 10 200} {Speed 800} {Filling \"b9\" 30}}");
        Stuff::LoadAll();
    }
    // Takes things down from the users to what they use: the orders are stopped while their actor
    // still exists, the actor goes before the skeleton, and the factory is taken back before the
    // weaponry is released.
    void TearDown() override
    {
        Clear();
        actor = nullptr;
        g_gun = nullptr;
        skeleton = nullptr;
        Actor::Weapon::SetAimerFactory(nullptr);
        Actor::Weapon::ReleaseWeaponry();
        eWeaponDamageCurves::Clear();
        eStuffFixture::TearDown();
    }

    // A unit at the origin holding the named gun on an aiming place.
    eWeapon* Arm(const char* gun)
    {
        // Replaces the fixture's actor, so a test that arms again clears the orders of the
        // previous unit first. The weapon returned belongs to the new actor's weaponry and must
        // not be used after the next call.
        actor = eRefPtr<eActor>::Adopt(new eActor());
        auto* weaponry = new Actor::Weapon::eWeaponry();
        eSDLReader places(eSDLSource{"{Place \"gun\"}"});
        weaponry->Load(places);
        // Without this flag the place does not count as aiming and a fire order fails at its first
        // step, which a later test shows by clearing the flag again.
        weaponry->GetPlaces()[0]->SetFlag(Actor::Weapon::ePlace::FlagAim, true);
        // The item is loaded with 30 rounds of "b9", the number its Filling names. The gun
        // therefore starts full, which lets the preload test expect Done at once.
        weaponry->GetPlaces()[0]->EnsureWeapon().SetItem(new Inventory::eItem(eStuffObject(Find(gun), 1, Find("b9"), 30)),
                                                         true);
        actor->SetWeaponry(weaponry);
        return weaponry->GetCurrentWeapon();
    }
    template <class T>
    T* Own(T* order)
    {
        // The fixture takes ownership here, and the plain pointer returned stays good until Clear.
        // The owner is whatever actor is set at this moment, so Arm or a new actor has to come
        // first.
        orders.emplace_back(order);
        order->SetOwner(actor.Get());
        return order;
    }
    // Stops every order before it goes, as the stack does.
    void Clear()
    {
        // All the orders are stopped before the first is destroyed, so no Stop runs when some of
        // the others are already gone. A second call finds an empty list and does nothing, which
        // matters because TearDown calls this again after tests that did so themselves.
        for (std::unique_ptr<eOrder>& order : orders)
            order->Stop();
        orders.clear();
    }
    static void NextQuant()
    {
        // Moves the clock on by one period, 20 ms in this fixture, and runs nothing; the test
        // calls Execute itself.
        eQuantControl& quant = eQuantControl::Instance();
        quant.SetGameTime(quant.GetGameTime() + quant.GetQuantPeriod());
    }
    template <class T>
    static std::string Written(const T& order)
    {
        // The text depends on the scene's save content mask at the time of the call: with
        // SaveGameState set, orders under way also write their progress in a braced block.
        IO::eMemoryStream stream;
        eSDLWriter writer(stream);
        order.Save(writer);
        // The writer is closed, and the result checked, before the bytes are taken from the
        // stream, so a failed write shows here and not as a puzzling text further on.
        EXPECT_TRUE(writer.Close());
        return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    }
    template <class T>
    static void ReadInto(T& order, const std::string& text)
    {
        eSDLReader reader(eSDLSource{text});
        order.Load(reader);
    }

    // Members are destroyed from the last to the first, so the orders go before the actor and the
    // actor before the skeleton, even if a test ended early.
    eRefPtr<eBone> skeleton;
    eRefPtr<eActor> actor;
    std::vector<std::unique_ptr<eOrder>> orders;
};

TEST_F(WeaponOrders, FireAnswersByTheAimerStatusAtAPointTarget)
{
    struct Row
    {
        int32_t status;
        int answer;
    };
    // A point is never destroyed, so an aimed weapon keeps firing at it.
    const Row rows[] = {{0, eOrder::Failed},  {1, eOrder::Failed},  {2, eOrder::Failed},  {3, eOrder::Running},
                        {4, eOrder::Running}, {5, eOrder::Running}, {6, eOrder::Failed},  {7, eOrder::Running},
                        {8, eOrder::Running}, {9, eOrder::Failed},  {11, eOrder::Failed}};
    for (const Row& row : rows) {
        // A new unit and weapon for each row, so neither the status nor the target of the row
        // before can influence this one.
        eWeapon* weapon = Arm("k");
        ASSERT_NE(weapon, nullptr);
        Order::eWeaponFire* fire = Own(Order::eWeaponFire::Create(eTarget(Vector3{100.0f, 0.0f, 0.0f}), 1, false));
        // The first step hands the target to the weapon and answers Running whatever comes later.
        // The scripted status is written only afterwards, so it is the second step that judges it.
        EXPECT_EQ(fire->Execute(), eOrder::Running);
        EXPECT_TRUE(weapon->HasTarget());
        EXPECT_EQ(weapon->GetRequester(), 3) << "an order's attack";
        weapon->GetAimer().state = row.status;
        EXPECT_EQ(fire->Execute(), row.answer) << "status " << row.status;
        fire->Stop();
        EXPECT_FALSE(weapon->HasTarget()) << "the stop resets the weapon";
        Clear();
    }
}

TEST_F(WeaponOrders, FireIsDoneOnceTheWeaponDropsItsTargetAndFailsWithoutAWeapon)
{
    eWeapon* weapon = Arm("k");
    Order::eWeaponFire* fire = Own(Order::eWeaponFire::Create(eTarget(Vector3{100.0f, 0.0f, 0.0f}), 1, false));
    fire->Execute();
    // NotAimed is a status at which the order keeps running, as the next line confirms. The Done
    // that follows the Reset can then only come from the weapon having lost its target.
    weapon->GetAimer().state = eAimer::NotAimed;
    EXPECT_EQ(fire->Execute(), eOrder::Running);
    weapon->Reset(1);
    EXPECT_EQ(fire->Execute(), eOrder::Done) << "the burst ended";

    // Taking the flag from the only place leaves the unit without an aiming weapon, though the gun
    // is still in its hands. The new order has to notice this at its first step.
    actor->GetWeaponry().GetPlaces()[0]->SetFlag(Actor::Weapon::ePlace::FlagAim, false);
    Order::eWeaponFire* idle = Own(Order::eWeaponFire::Create(eTarget(Vector3{100.0f, 0.0f, 0.0f}), 1, false));
    EXPECT_EQ(idle->Execute(), eOrder::Failed) << "a place that does not aim";
}

TEST_F(WeaponOrders, AVisorWeaponFailsFireJustPast100Ms)
{
    eWeapon* weapon = Arm("v");
    Order::eWeaponFire* fire = Own(Order::eWeaponFire::Create(eTarget(Vector3{100.0f, 0.0f, 0.0f}), 1, false));
    fire->Execute();
    weapon->GetAimer().state = eAimer::NotAimed;
    int quants = 0;
    int answer = eOrder::Running;
    // The order starts at 10000 and each turn adds 20 ms. After five turns exactly 100 ms have
    // passed, which is not yet too long; the sixth makes 120 and fails. The limit of 50 turns ends
    // the loop if the failure does not come.
    while (answer == eOrder::Running && quants < 50) {
        NextQuant();
        answer = fire->Execute();
        ++quants;
    }
    EXPECT_EQ(answer, eOrder::Failed);
    EXPECT_EQ(quants, 6) << "120 ms of 20 ms quants is the first past 100 ms";
}

TEST_F(WeaponOrders, AimTargetOfNoTimeIsDoneOnItsSecondQuantAndKeepsItsDeadlineThroughText)
{
    eWeapon* weapon = Arm("k");
    Order::eWeaponAimTarget* aim = Own(Order::eWeaponAimTarget::Create(eTarget(Vector3{50.0f, 0.0f, 0.0f}), 0, false));
    EXPECT_EQ(aim->Execute(), eOrder::Running);
    // A fire mode of 0 tells an aim from a burst: the weapon has been given its target but no
    // order to shoot.
    EXPECT_EQ(weapon->GetFireMode(), 0) << "aiming only";
    NextQuant();
    EXPECT_EQ(aim->Execute(), eOrder::Done);

    Order::eWeaponAimTarget* later = Own(Order::eWeaponAimTarget::Create(eTarget(Vector3{50.0f, 0.0f, 0.0f}), 700, true));
    Order::eWeaponAimTarget copy;
    eSDLReader reader(eSDLSource{Written(*later)});
    copy.Load(reader);
    // The clock stood at 10020 when the order was created, so its end is 10020 + 700 = 10720. The
    // order was not run before it was written, so the deadline is set on creation and not at the
    // first step.
    EXPECT_EQ(copy.deadline, 10000 + 20 + 700) << "the absolute deadline";
    EXPECT_TRUE(copy.waitChassis);
}

TEST_F(WeaponOrders, AimTrajectorySweepsAtItsSpeedAndEndsOnTheDestination)
{
    eWeapon* weapon = Arm("k");
    // 5 m/s: 0.1 units per ms, 2 units per 20 ms quant.
    Order::eWeaponAimTrajectory* sweep =
        Own(Order::eWeaponAimTrajectory::Create(Vector3{100.0f, 0.0f, 0.0f}, Vector3{100.0f, 5.0f, 0.0f}, 5.0f));
    // The first step only takes aim at the start, y = 0. The next ones give 2, 4 and then 5, since
    // a whole step to 6 would overshoot, and the fifth answers Done. The clock stands still
    // meanwhile: the stride comes from the quant period, not from the game time that has passed.
    EXPECT_EQ(sweep->Execute(), eOrder::Running);
    EXPECT_EQ(sweep->Execute(), eOrder::Running);
    EXPECT_NEAR(sweep->aimPoint.y, 2.0f, 1e-5f);
    EXPECT_NEAR(weapon->GetTarget().GetPosition().y, 2.0f, 1e-5f) << "the weapon follows the sweep";
    EXPECT_EQ(sweep->Execute(), eOrder::Running);
    EXPECT_EQ(sweep->Execute(), eOrder::Running) << "the last, shorter step lands on the destination";
    // Compared exactly, unlike the points on the way: the last step must land on the destination
    // itself and not on a sum of rounded strides.
    EXPECT_EQ(sweep->aimPoint.y, 5.0f);
    EXPECT_EQ(sweep->Execute(), eOrder::Done);

    Order::eWeaponAimTrajectory* still =
        Own(Order::eWeaponAimTrajectory::Create(Vector3{1.0f, 2.0f, 3.0f}, Vector3{1.0f, 2.0f, 3.0f}, 1.0f));
    EXPECT_EQ(still->Execute(), eOrder::Running);
    EXPECT_EQ(still->Execute(), eOrder::Done) << "start on the destination: done on the second quant";
    Order::eWeaponAimTrajectory copy;
    eSDLReader reader(eSDLSource{Written(*sweep)});
    copy.Load(reader);
    // Create takes metres per second and turns 5 into 0.1. The text holds the converted value, so
    // a load must take it as it is; converting again would slow the sweep down.
    EXPECT_FLOAT_EQ(copy.speed, 0.1f) << "saved in units per ms";
}

// Saved mid-sweep in a game, the sweep goes on from its aim point at its
// next quant, step for step with the unsaved one; begun again it lost a
// quant taking aim and ended a quant late. A text copy keeps no progress.
TEST_F(WeaponOrders, ASweepSavedUnderWayGoesOnFromItsAimPoint)
{
    // The registry is shared by the whole process, so the test starts from an empty one and
    // empties it again at its end, after Clear has let go of the orders.
    eOrder::ResetRegistry();
    Order::RegisterWeaponOrders();
    eWeapon* weapon = Arm("k");
    Order::eWeaponAimTrajectory* sweep =
        Own(Order::eWeaponAimTrajectory::Create(Vector3{100.0f, 0.0f, 0.0f}, Vector3{100.0f, 9.0f, 0.0f}, 5.0f));
    EXPECT_EQ(sweep->Execute(), eOrder::Running);
    EXPECT_EQ(sweep->Execute(), eOrder::Running);
    ASSERT_NEAR(sweep->aimPoint.y, 2.0f, 1e-5f);
    EXPECT_EQ(Written(*sweep).find('{'), std::string::npos) << "a text copy keeps no progress";
    // The mask is global. It is set only around the one write and put back to 0 at once, or the
    // later writes would carry progress as well.
    Scene::SetSaveContentMask(Scene::SaveGameState);
    const std::string saved = Written(*sweep);
    Scene::SetSaveContentMask(0);

    Order::eWeaponAimTrajectory* loaded = Own(new Order::eWeaponAimTrajectory());
    ReadInto(*loaded, saved);
    EXPECT_TRUE(loaded->IsResumed()) << saved;
    Scene::SetSaveContentMask(Scene::SaveGameState);
    // A loaded order that has not stepped yet must still write its progress; otherwise saving
    // twice in a row would lose the place in the sweep.
    EXPECT_EQ(Written(*loaded), saved) << "saved again before its first step";
    Scene::SetSaveContentMask(0);
    // Each quant both step on together until both are done at once.
    for (int quant = 0; quant < 6; ++quant) {
        SCOPED_TRACE(quant);
        // From y = 2 the turns give 4, 6, 8 and 9, the fifth answers Done, and the sixth asks a
        // finished order once more. The loaded order must move at its very first step; if it took
        // aim again it would stay one stride behind.
        const int going = sweep->Execute();
        EXPECT_EQ(loaded->Execute(), going);
        EXPECT_EQ(loaded->aimPoint.y, sweep->aimPoint.y);
        // Both orders steer the same weapon, and the loaded one runs second, so the target read
        // here is the one it has set.
        EXPECT_EQ(weapon->GetTarget().GetPosition().y, loaded->aimPoint.y);
    }
    EXPECT_EQ(loaded->aimPoint.y, 9.0f);
    EXPECT_EQ(loaded->Execute(), eOrder::Done);
    Clear();
    eOrder::ResetRegistry();
}

TEST_F(WeaponOrders, PreloadOfAWeaponInHandAndFullIsDoneAtOnceAndAMissingOneFailsAfterOneTry)
{
    Arm("k");
    Order::eWeaponPreload* ready = Own(Order::eWeaponPreload::Create(Words("k")));
    EXPECT_EQ(ready->Execute(), eOrder::Done);
    // The unit holds only "k", so no place matches the tag "v". The first step looks and keeps
    // running, the second gives up instead of trying again without end.
    Order::eWeaponPreload* missing = Own(Order::eWeaponPreload::Create(Words("v")));
    EXPECT_EQ(missing->Execute(), eOrder::Running) << "no hand: looks for a matching place";
    EXPECT_EQ(missing->Execute(), eOrder::Failed) << "one try only";
}

TEST_F(WeaponOrders, SuppressionFirePreloadsFirstFiresAtTheCircleAndEndsEightSecondsOn)
{
    // The point choice measures reach from the weapon's actor, as the
    // actor's binding sets it.
    Arm("k")->SetActor(actor.Get());
    Order::eSuppressionFire* fire =
        Own(Order::eSuppressionFire::Create(eTags(), Vector3{100.0f, 0.0f, 0.0f}, 50.0f));
    // Two steps are needed before the first shot: one preloads, and the one a quant later chooses
    // a point and sets up the fire order as child.
    EXPECT_EQ(fire->Execute(), eOrder::Running);
    EXPECT_EQ(fire->stepKind, Order::eSuppressionFire::StepPreload) << "an empty tag set still preloads once";
    NextQuant();
    EXPECT_EQ(fire->Execute(), eOrder::Running);
    EXPECT_EQ(fire->stepKind, Order::eSuppressionFire::StepFire) << "a point of the circle with a solution";
    ASSERT_NE(dynamic_cast<Order::eWeaponFire*>(fire->GetChild()), nullptr);
    const Vector3 at = fire->target.GetPosition();
    // The point is chosen within the circle, so only its distance from the centre, measured in the
    // ground plane, can be tested, not its coordinates.
    EXPECT_LE(std::hypot(at.x - 100.0f, at.y), 50.0f);
    // The eight seconds count from the step that opens fire, not from the preload: with the clock
    // at 10020 the end is 18020, not 18000.
    EXPECT_EQ(fire->end, eQuantControl::Instance().GetGameTime() + 8000);
    const int32_t end = fire->end;

    Order::eSuppressionFire copy;
    eSDLReader reader(eSDLSource{Written(*fire)});
    copy.Load(reader);
    EXPECT_EQ(copy.stepKind, Order::eSuppressionFire::StepFire);
    EXPECT_EQ(copy.steps, 1);
    EXPECT_EQ(copy.preloadTries, 1);
    EXPECT_EQ(copy.end, end);
    EXPECT_EQ(copy.target.GetType(), eTarget::TypePoint) << "the burst's target is saved";

    int answer = eOrder::Running;
    // The limit lies a second past the expected end, so an order that runs on too long fails the
    // checks below instead of looping for ever. Done has to come exactly in the quant at the end
    // time.
    while (answer == eOrder::Running && eQuantControl::Instance().GetGameTime() < end + 1000) {
        NextQuant();
        answer = fire->Execute();
    }
    EXPECT_EQ(answer, eOrder::Done);
    EXPECT_EQ(eQuantControl::Instance().GetGameTime(), end);
}

TEST_F(WeaponOrders, AttackBySelectorLooksAgainEveryHalfSecondAndPausesByTheRechargeTimeBetweenBursts)
{
    Put("r.gun", "{weapon_bullet {Curve \"rifle\"} {Range 10 200} {Speed 800} {Filling \"b9\" 30} {RechargeTime 2.5}}");
    // SetUp has already loaded the stuff, so the new gun must be loaded by a second call before
    // Arm can find it.
    Stuff::LoadAll();
    Arm("r");
    eRefPtr<eActor> victim = eRefPtr<eActor>::Adopt(new eActor());
    const Vector3 there{100.0f, 0.0f, 0.0f};
    victim->SetTransform(&there, nullptr);
    // One hit part to aim at: an entity without any gives no target.
    victim->GetVolumes().Append(std::make_unique<Entity::eVolume>(eTag("body")));
    eListSelector selector;
    selector.entities.push_back(victim.Get());
    Order::eAttackBySelector* attack = Own(Order::eAttackBySelector::Create(selector, 1, {}, {}));
    const int32_t start = eQuantControl::Instance().GetGameTime();
    // A victim that is not drawn is passed over by the order, though the selector still lists it.
    // The first look therefore finds nobody and sets the next one 500 ms on.
    victim->SetDrawn(false);
    EXPECT_EQ(attack->Execute(), eOrder::Running);
    EXPECT_EQ(attack->GetChild(), nullptr) << "nobody active to fire at";
    EXPECT_EQ(attack->nextAttempt, start + 500);
    EXPECT_FLOAT_EQ(attack->interval.mean, 2.5f) << "no interval: the weapon's recharge time";
    victim->SetDrawn(true);
    // 500 ms are 25 quanta, and the last Execute falls exactly on the time of the next look. The
    // victim is drawn again from the start of the loop, yet fire opens only when that look is due.
    while (eQuantControl::Instance().GetGameTime() < start + 500) {
        NextQuant();
        attack->Execute();
    }
    ASSERT_NE(dynamic_cast<Order::eWeaponFire*>(attack->GetChild()), nullptr) << "fires once the look comes round";
    // The gun's RechargeTime of 2.5 s stands in for the interval that was not given, so after a
    // look at 10500 the next attempt is due at 13000.
    EXPECT_EQ(attack->nextAttempt, start + 500 + 2500);
}

TEST_F(WeaponOrders, ASelectorBlockOpenedByAnythingElseIsAFatalDataError)
{
    // Stays empty if the load does not fail, so both searches below then find nothing and the test
    // fails without a check of its own for that.
    std::string error;
    try {
        eSDLReader reader(eSDLSource{"{target 1 2} 0 0 -1 -1 1"});
        Order::eAttackBySelector loaded;
        loaded.Load(reader);
    } catch (const TestSupport::FatalError& fatal) {
        error = fatal.what();
    }
    EXPECT_NE(error.find("Invalid block"), std::string::npos) << error;
    EXPECT_NE(error.find("line 1"), std::string::npos) << "names where: " << error;
}

TEST_F(WeaponOrders, ACoverMoveOfAUnitWithoutACoverOfItsOwnFails)
{
    Arm("k");
    Order::eCoverMove* move = Own(Order::eCoverMove::Create(1));
    EXPECT_EQ(move->Execute(), eOrder::Failed);
}

// A brain order that moves a soldier in his cover and then goes on keeps
// the cover move through a save (it was left out, and the loaded order
// went on at once); one saved under way goes on asking, not from its start.
TEST_F(WeaponOrders, ACoverMoveIsSavedWithTheOrdersAroundIt)
{
    // The sequence makes its children again by their registered names, so both kinds have to be
    // registered before it is read.
    Order::RegisterFireSupportOrders();
    Order::RegisterWaitOrder();
    eComplexOrder sequence;
    sequence.Push(Order::eCoverMove::Create(3));
    sequence.Push(Order::eWait::Create(2.0f));
    const std::string saved = Written(sequence);
    eComplexOrder loaded;
    ReadInto(loaded, saved);
    // An assertion and not an expectation: with fewer children, the At(0) that follows would have
    // nothing to look at.
    ASSERT_EQ(loaded.Count(), 2u) << saved;
    const auto* move = dynamic_cast<const Order::eCoverMove*>(loaded.At(0));
    ASSERT_NE(move, nullptr) << saved;
    EXPECT_EQ(move->lookMode, 3);
    EXPECT_FALSE(move->IsResumed()) << "saved before its start";
    Order::eCoverMove underWay;
    // The first field is the look mode and the second tells whether the order had already asked
    // for the look; 1 makes the loaded order a resumed one.
    ReadInto(underWay, "5 1");
    EXPECT_EQ(underWay.lookMode, 5);
    EXPECT_TRUE(underWay.IsResumed());
    // A copy outside a saved game asks for the look from its start; a saved
    // game keeps it going on.
    const std::unique_ptr<eOrder> copy(underWay.Clone());
    const auto* copied = dynamic_cast<const Order::eCoverMove*>(copy.get());
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->lookMode, 5);
    EXPECT_FALSE(copied->IsResumed()) << "a copy went on as if it had asked already";
    Scene::SetSaveContentMask(Scene::SaveGameState);
    const std::string inGame = Written(underWay);
    Scene::SetSaveContentMask(0);
    Order::eCoverMove reloaded;
    ReadInto(reloaded, inGame);
    EXPECT_TRUE(reloaded.IsResumed()) << inGame;
    // Each text puts one field out of its range: a look mode of 19, a look mode of -1, and a
    // second field of 2 where 0 and 1 are the values used. The load has to refuse them, not cut
    // them to fit.
    for (const char* bad : {"19 0", "-1 0", "3 2"}) {
        eSDLReader reader(eSDLSource{bad});
        Order::eCoverMove broken;
        EXPECT_THROW(broken.Load(reader), std::exception) << bad;
    }
}

// A brain order to take up a weapon keeps the take through a save (it was
// left out, and the loaded order went on at once), with where the weapon
// is; in a saved game under way also the operation it waits for, which a
// copy leaves behind.
TEST_F(WeaponOrders, AWeaponTakeIsSavedWithTheOrdersAroundIt)
{
    Order::RegisterWeaponOrders();
    Order::RegisterWaitOrder();
    Scene::RegisterSceneIds();
    Arm("k");
    constexpr uint16_t kSlot = 0x8123;
    actor->SetSlotId(kSlot);
    // The text names the entity by its slot number, so the actor must be entered under that slot
    // before the sequence is read, or the location would find no entity.
    Scene::SetEntityById(kSlot, actor.Get());
    eComplexOrder sequence;
    sequence.Push(Order::eWeaponTake::Create(Inventory::eLocation::AtEntity(actor.Get())));
    sequence.Push(Order::eWait::Create(2.0f));
    const std::string saved = Written(sequence);
    eComplexOrder loaded;
    ReadInto(loaded, saved);
    ASSERT_EQ(loaded.Count(), 2u) << saved;
    const auto* take = dynamic_cast<const Order::eWeaponTake*>(loaded.At(0));
    ASSERT_NE(take, nullptr) << saved;
    EXPECT_EQ(take->from.GetEntity(), actor.Get()) << saved;
    EXPECT_FALSE(take->IsResumed()) << "saved before its start";

    // Under way in a saved game: the operation comes back, not in a copy.
    const std::string fields = Written(*take);
    Order::eWeaponTake underWay;
    // The fields of an unstarted take, with the block of a running one added by hand: the number
    // in braces is the operation it waits for. The copy made below must drop it and show -1, which
    // means none.
    ReadInto(underWay, fields + " {5}");
    EXPECT_TRUE(underWay.IsResumed());
    EXPECT_EQ(underWay.operationId, 5);
    const std::unique_ptr<eOrder> copy(underWay.Clone());
    const auto* copied = dynamic_cast<const Order::eWeaponTake*>(copy.get());
    ASSERT_NE(copied, nullptr);
    EXPECT_FALSE(copied->IsResumed());
    EXPECT_EQ(copied->operationId, -1);
    EXPECT_EQ(copied->from.GetEntity(), actor.Get());
    Scene::SetSaveContentMask(Scene::SaveGameState);
    const std::string inGame = Written(underWay);
    Scene::SetSaveContentMask(0);
    Order::eWeaponTake reloaded;
    ReadInto(reloaded, inGame);
    EXPECT_TRUE(reloaded.IsResumed()) << inGame;
    EXPECT_EQ(reloaded.operationId, 5) << inGame;
    {
        // The negative operation -2 must be refused as the text is read. The -1 of an order that
        // waits for nothing is expressed by leaving the block out.
        eSDLReader reader(eSDLSource{fields + " {-2}"});
        Order::eWeaponTake broken;
        EXPECT_THROW(broken.Load(reader), std::exception);
    }
    // The slot entry is removed before the ids are released and while the actor still exists, so
    // no entry is left pointing to an actor that TearDown destroys.
    Scene::EraseEntityById(kSlot);
    Scene::ReleaseSceneIds();
}

// A weapon lying on the ground that a saved game lists after the soldier
// about to take it up: the load links the take to it once it has made it
// (it came back as none, and the take failed at its start). Outside a load
// nothing waits.
TEST_F(WeaponOrders, AWeaponTakeReadBeforeItsLyingWeaponIsLinkedByTheLoad)
{
    Order::RegisterWeaponOrders();
    Scene::RegisterSceneIds();
    Arm("k");
    // Static, so the lambda below can use it without capturing anything.
    static Inventory::eItem* s_lying = nullptr;
    // The item points to this kind, so it is declared outside the inner block and outlives the
    // take that holds the item.
    eStuff kind;
    s_lying = new Inventory::eItem(eStuffObject(&kind, 1));
    Inventory::InventoryServices().entityItem = [](const eGameEntity&) { return s_lying; };
    constexpr uint16_t kSlot = 0x8124;
    // An item location naming only its world entity, by slot.
    const std::string text = "4 4 " + std::to_string(kSlot) + " 0";
    const int was = Scene::GetLifeState();
    {
        // The sequence is that of a real load: the state is set to Loading, the take is read, its
        // entity appears, the links are made, and only then is the state put back. The take
        // registers itself for linking while it is read, so the state must be set before that.
        Scene::SetLifeState(Scene::Loading);
        Order::eWeaponTake take;
        {
            eSDLReader reader(eSDLSource{text});
            take.Load(reader);
        }
        EXPECT_EQ(take.from.GetReferredItem(), nullptr) << "its weapon is not made yet";
        actor->SetSlotId(kSlot);
        Scene::SetEntityById(kSlot, actor.Get());
        eLoadLink::LinkAllLoaded();
        Scene::SetLifeState(was);
        EXPECT_EQ(take.from.GetReferredItem(), s_lying) << "linked by the load's end";
        EXPECT_FALSE(take.from.IsEmpty());
        Scene::EraseEntityById(kSlot);

        // The same text and the same entity, but read after the life state was put back.
        // LinkAllLoaded then has nothing registered for this order, and its item stays null
        // although the entity can now be found.
        Order::eWeaponTake late;
        {
            eSDLReader reader(eSDLSource{text});
            late.Load(reader);
        }
        Scene::SetEntityById(kSlot, actor.Get());
        eLoadLink::LinkAllLoaded();
        EXPECT_EQ(late.from.GetReferredItem(), nullptr) << "outside a load nothing waits";
        Scene::EraseEntityById(kSlot);
    }
    // The take let go of the item, its last holder.
    Inventory::InventoryServices().entityItem = nullptr;
    s_lying = nullptr;
    Scene::ReleaseSceneIds();
}

TEST_F(WeaponOrders, OrdersTakeBackTheBrainsOwnAims)
{
    eWeapon* weapon = Arm("k");
    // The last argument is the requester: 2 marks the brain's own aim. The order's first step must
    // take the weapon over from it and leave 3, the number for an order.
    weapon->Attack(eTarget(Vector3{0.0f, 80.0f, 0.0f}), 0, 2);
    ASSERT_EQ(weapon->GetRequester(), 2);
    Order::eWeaponWaitReady* wait = Own(Order::eWeaponWaitReady::Create(eTarget(Vector3{80.0f, 0.0f, 0.0f})));
    wait->Execute();
    EXPECT_EQ(weapon->GetRequester(), 3);
    EXPECT_EQ(wait->Execute(), eOrder::Done) << "a unit that is no soldier is ready";
}

TEST_F(WeaponOrders, AimerStatusNamesAndTheEmptyNameOutsideTheTable)
{
    EXPECT_STREQ(Order::AimerStatusName(3), "OK");
    EXPECT_STREQ(Order::AimerStatusName(7), "REQUIRE_ROTATE");
    EXPECT_STREQ(Order::AimerStatusName(9), "REQUIRE_NOTHING");
    // Numbers outside the table give an empty string and not a null pointer, so a caller may print
    // the result without testing it first.
    EXPECT_STREQ(Order::AimerStatusName(10), "");
    EXPECT_STREQ(Order::AimerStatusName(-1), "");
}

TEST_F(WeaponOrders, AttackWithoutAWeaponFailsAtItsFirstDueStep)
{
    // This actor is made without Arm and has no weaponry. The attack must give that as its answer
    // in the first step and not wait for a weapon to turn up.
    actor = eRefPtr<eActor>::Adopt(new eActor());
    Order::eAttack* attack = Own(Order::eAttack::Create(eTarget(Vector3{100.0f, 0.0f, 0.0f}), false));
    EXPECT_EQ(attack->Execute(), eOrder::Failed);
}

TEST_F(WeaponOrders, AttackFiresAtAPointInRangeWithASolutionAndFiresAgainAfterTheBurst)
{
    eWeapon* weapon = Arm("k");
    Order::eAttack* attack = Own(Order::eAttack::Create(eTarget(Vector3{100.0f, 0.0f, 0.0f}), false));
    EXPECT_EQ(attack->Execute(), eOrder::Running);
    // This step only chooses to fire and attaches the child. The weapon gets its fire mode a quant
    // later, when the child has run for the first time.
    EXPECT_EQ(attack->state, Order::eAttackBasic::StateFire);
    ASSERT_NE(dynamic_cast<Order::eWeaponFire*>(attack->GetChild()), nullptr);
    NextQuant();
    EXPECT_EQ(attack->Execute(), eOrder::Running) << "the fire order starts";
    EXPECT_EQ(weapon->GetFireMode(), 4) << "the burst chosen by distance";
    // The burst ends: the next due step fires again.
    weapon->Reset(1);
    NextQuant();
    EXPECT_EQ(attack->Execute(), eOrder::Running);
    EXPECT_NE(dynamic_cast<Order::eWeaponFire*>(attack->GetChild()), nullptr);
    // After the Reset a single step must see that the burst is over, attach a new fire order and
    // run it, because the weapon has a target again at the end of that same step.
    EXPECT_TRUE(weapon->HasTarget());
}

TEST_F(WeaponOrders, AttackWithoutLineOfFireStandingStillFails10SecondsAfterItsLastSolution)
{
    Arm("k");
    // The target is well in range, but the aimer now answers that it has no solution, so the
    // attack neither fires nor has a reason to come closer.
    g_solution = eAimer::NotAimedAtLimit;
    Order::eAttack* attack = Own(Order::eAttack::Create(eTarget(Vector3{100.0f, 0.0f, 0.0f}), false));
    int answer = attack->Execute();
    int32_t failedAt = -1;
    // 700 quanta are 14 s, enough to go past the 10 s at which the attack gives up. If it did not
    // give up, failedAt would stay -1 and the lower limit below would fail.
    for (int q = 0; q < 700 && answer == eOrder::Running; ++q) {
        NextQuant();
        answer = attack->Execute();
        if (answer != eOrder::Running)
            failedAt = eQuantControl::Instance().GetGameTime();
    }
    EXPECT_EQ(answer, eOrder::Failed);
    EXPECT_GE(failedAt - 10000, 10000);
    EXPECT_LT(failedAt - 10000, 10600) << "at the first still step past 10 s";
}

TEST_F(WeaponOrders, AttackBeyondRangeApproachesIntoNinetyFivePerCentOfIt)
{
    Arm("k");
    // The gun reaches 4000 units (200 m at 20 units a metre), so a point at 5000 is out of range
    // and the first step moves instead of firing.
    Order::eAttack* attack = Own(Order::eAttack::Create(eTarget(Vector3{5000.0f, 0.0f, 0.0f}), false));
    EXPECT_EQ(attack->Execute(), eOrder::Running);
    EXPECT_EQ(attack->state, Order::eAttackBasic::StateMove);
    EXPECT_EQ(attack->approachTries, 1);
    auto* move = dynamic_cast<Order::eMoveTask*>(attack->GetChild());
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(move->RetryCount(), 3);
}

TEST_F(WeaponOrders, FiringPositionRadiiOfTheAttackAndTheAimedShot)
{
    // Each radius is 1.4 times the one before: 28, 39.2, 54.88 and so on. The eighth would be
    // about 295 and is cut to 240, after which the count returns to 0 and the ninth call gives 28
    // again. SearchRadius moves the count on itself, through its reference argument.
    const float attack[] = {28.0f, 39.2f, 54.88f, 76.83f, 107.56f, 150.59f, 210.82f, 240.0f, 28.0f};
    int32_t widening = 0;
    for (float expected : attack)
        EXPECT_NEAR(Order::eAttackBasic::SearchRadius(widening), expected, 0.01f) << "step " << widening;
    EXPECT_EQ(widening, 1) << "starts over after the capped step";
    // This search grows by half at each step and has no cap: 20, 30, 45, 67.5, and about 2595 at
    // step 12. The count is passed in by the caller and not changed.
    const float aimed[] = {20.0f, 30.0f, 45.0f, 67.5f};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(Order::eAimedShot::SearchRadius(i), aimed[i], 0.001f);
    EXPECT_NEAR(Order::eAimedShot::SearchRadius(12), 20.0f * std::pow(1.5f, 12.0f), 0.1f) << "without bound";
}

TEST_F(WeaponOrders, TheAttacksTextFormReadsAMissingFlagAsAnActorTarget)
{
    Order::eAttack loaded;
    eSDLReader reader(eSDLSource{""});
    loaded.Load(reader);
    // An empty text must leave the flag at true, as missions that do not write it mean an actor.
    EXPECT_TRUE(loaded.targetIsActor);
    Order::eWeaponShot shot;
    Order::eWeaponShot* made = Order::eWeaponShot::Create(Words("rocketlauncher demo"), 1, eTarget(Vector3{1, 2, 3}));
    // Handed to the list directly and not through Own, because this test has no actor to set as
    // owner. TearDown still stops and deletes it.
    orders.emplace_back(made);
    eSDLReader again(eSDLSource{Written(*made)});
    shot.Load(again);
    // Tags are a set, so the words are asked for in another order than they were given in.
    EXPECT_TRUE(shot.weaponTags.ContainsAll(Words("demo rocketlauncher")));
    EXPECT_EQ(shot.fireMode, 1);
    EXPECT_EQ(shot.target.GetType(), eTarget::TypePoint);
}

namespace {

// Reduces the order's sync state to one checksum, so that two orders can be compared without
// reading their fields. It covers only what WriteSyncState passes on: a field left out there can
// differ without being noticed here.
uint32_t SyncOf(const eOrder& order)
{
    eSyncer syncer;
    order.WriteSyncState(syncer);
    return syncer.GetCrc();
}

} // namespace

// A target its order dropped keeps its last point, which the sync state
// counts and the turn goes on toward: the order's text carries it, so the
// loaded order counts what the saved one did and writes the same text.
TEST_F(WeaponOrders, ADroppedTargetsLastPointGoesThroughTheOrdersText)
{
    // The -0 is there on purpose. It equals 0 in a float comparison but has other bits, so the
    // point is compared byte by byte to show a sign lost in the text.
    const Vector3 kept{120.5f, -0.0f, 7.25f};
    // An unstarted fight saves no radius: its sync state is compared apart.
    auto check = [&](const char* name, const eOrder& made, const eTarget& target, eOrder& loaded, const eTarget& back,
                     bool sameSync = true) {
        // The caller must have dropped the target already. Both target arguments refer to fields
        // within the two orders, so back shows the loaded value once Load has run. A failed
        // assertion leaves only this lambda, and the next kind is still checked.
        ASSERT_TRUE(target.IsNone()) << name;
        const std::string text = Written(made);
        eSDLReader reader(eSDLSource{text});
        loaded.Load(reader);
        EXPECT_TRUE(back.IsNone()) << name;
        EXPECT_EQ(std::memcmp(&back.GetStoredPosition(), &kept, sizeof kept), 0) << name << ": " << text;
        if (sameSync) {
            EXPECT_EQ(SyncOf(loaded), SyncOf(made)) << name;
        }
        EXPECT_EQ(Written(loaded), text) << name;
    };
    // Clear makes the target none but leaves its stored point in place; that remaining point is
    // what this test follows through the text.
    auto drop = [&](eTarget& target) { target.Clear(); };
    {
        std::unique_ptr<Order::eWeaponFire> made{Order::eWeaponFire::Create(eTarget(kept), 1, false)};
        drop(made->target);
        Order::eWeaponFire loaded;
        check("eWeaponFire", *made, made->target, loaded, loaded.target);
    }
    {
        std::unique_ptr<Order::eLookAt> made{Order::eLookAt::Create(eTarget(kept), true)};
        drop(made->target);
        Order::eLookAt loaded;
        check("eLookAt", *made, made->target, loaded, loaded.target);
    }
    {
        std::unique_ptr<Order::eAttack> made{Order::eAttack::Create(eTarget(kept), false)};
        drop(made->target);
        Order::eAttack loaded;
        check("eAttack", *made, made->target, loaded, loaded.target);
    }
    {
        std::unique_ptr<Order::eAimedShot> made{Order::eAimedShot::Create(eTags(), eTarget(kept))};
        drop(made->target);
        Order::eAimedShot loaded;
        check("eAimedShot", *made, made->target, loaded, loaded.target);
    }
    {
        std::unique_ptr<Order::eAttach> made{new Order::eAttach()};
        made->target = eTarget(kept);
        drop(made->target);
        Order::eAttach loaded;
        check("eAttach", *made, made->target, loaded, loaded.target);
    }
    {
        std::unique_ptr<Order::eFight> made{Order::eFight::CreateAtPoint(kept, 40.0f)};
        drop(made->target);
        Order::eFight loaded;
        check("eFight", *made, made->target, loaded, loaded.target, false);
        // With the radius copied by hand, the one field the text leaves out no longer differs, and
        // everything else in the sync state has to agree.
        loaded.radius = made->radius;
        EXPECT_EQ(SyncOf(loaded), SyncOf(*made)) << "eFight";
    }
    {
        std::unique_ptr<Order::eRotate> made{Order::eRotate::Create(eTarget(kept), 0.25f)};
        drop(made->target);
        Order::eRotate loaded;
        check("eRotate", *made, made->target, loaded, loaded.target);
        EXPECT_EQ(loaded.tolerance, 0.25f) << "the point trails the order's own fields";
    }
}

// A mission text may give a unit an order on an actor it lists later: read
// before that actor exists, the order keeps its id, writes and counts it as
// the linked target would, and links it at its next step.
TEST_F(WeaponOrders, AnOrderReadBeforeItsTargetActorLinksItAtItsNextStep)
{
    Scene::RegisterSceneIds();
    Arm("k")->SetActor(actor.Get());
    constexpr uint16_t kFoe = 0x77;
    eRefPtr<eActor> foe = eRefPtr<eActor>::Adopt(new eActor());
    foe->SetActorId(kFoe);
    foe->Placement().T = Vector3{150.0f, 0.0f, 0.0f};
    // Whether a load can link the target depends on this entry alone: the test removes it to read
    // an order too early and puts it back to let the actor appear.
    Scene::SetActorById(kFoe, foe.Get());
    const eTarget onFoe(foe.Get(), eTag::Empty());
    struct eMade
    {
        std::unique_ptr<eOrder> order;
        const eTarget* target;
    };
    // Makes an order of the named kind, aimed at the foe or at nothing, with a pointer to the
    // target inside it. The pointer stays good while the order lives, also when its unique_ptr is
    // moved. A name that matches no branch gives an eRotate, so a misspelt kind would not be
    // noticed.
    const auto made = [&](const std::string& kind, bool aimed) -> eMade {
        const eTarget t = aimed ? onFoe : eTarget();
        if (kind == "eAttack") {
            auto* order = aimed ? Order::eAttack::Create(t, false) : new Order::eAttack();
            return {std::unique_ptr<eOrder>(order), &order->target};
        }
        if (kind == "eWeaponShot") {
            auto* order = Order::eWeaponShot::Create(eTags(), 1, t);
            return {std::unique_ptr<eOrder>(order), &order->target};
        }
        if (kind == "eAimedShot") {
            auto* order = Order::eAimedShot::Create(eTags(), t);
            return {std::unique_ptr<eOrder>(order), &order->target};
        }
        if (kind == "eWeaponFire") {
            auto* order = Order::eWeaponFire::Create(t, 1, false);
            return {std::unique_ptr<eOrder>(order), &order->target};
        }
        if (kind == "eWeaponAimTarget") {
            auto* order = Order::eWeaponAimTarget::Create(t, 500, true);
            return {std::unique_ptr<eOrder>(order), &order->target};
        }
        if (kind == "eWeaponWaitReady") {
            auto* order = Order::eWeaponWaitReady::Create(t);
            return {std::unique_ptr<eOrder>(order), &order->target};
        }
        if (kind == "eAttackProximityCharge") {
            auto* order = Order::eAttackProximityCharge::Create(t);
            return {std::unique_ptr<eOrder>(order), &order->target};
        }
        if (kind == "eLookAt") {
            auto* order = Order::eLookAt::Create(t, true);
            return {std::unique_ptr<eOrder>(order), &order->target};
        }
        if (kind == "eAttach") {
            auto* order = new Order::eAttach();
            order->target = t;
            return {std::unique_ptr<eOrder>(order), &order->target};
        }
        if (kind == "eFight") {
            auto* order = aimed ? Order::eFight::Create(foe.Get()) : new Order::eFight();
            return {std::unique_ptr<eOrder>(order), &order->target};
        }
        if (kind == "eAdvance") {
            // Its enemy is saved only with a game's advance under way.
            auto* order = new Order::eAdvance();
            if (aimed) {
                // The enemy has no setter used here, so it comes in by way of a text with the
                // target's type and the foe's id. The foe must be entered under its id when this
                // runs, or the order would start unlinked.
                const std::string text = "40 0 {0 0 0 0 0 0 0 0 0 " + std::to_string(int(eTarget::TypeActor)) + " " +
                                         std::to_string(int(kFoe)) + " \"\" {}}";
                eSDLReader reader(eSDLSource{text});
                order->Load(reader);
            }
            return {std::unique_ptr<eOrder>(order), &order->GetEnemy()};
        }
        auto* order = Order::eRotate::Create(t, 0.25f);
        return {std::unique_ptr<eOrder>(order), &order->target};
    };
    const char* const kKinds[] = {"eAttack",  "eWeaponShot", "eAimedShot", "eWeaponFire", "eWeaponAimTarget",
                                  "eWeaponWaitReady", "eLookAt", "eAttach", "eRotate", "eFight", "eAdvance",
                                  "eAttackProximityCharge"};
    for (const char* kind : kKinds) {
        SCOPED_TRACE(kind);
        const bool advance = std::string(kind) == "eAdvance";
        // The mask must stay on until both the given and the loaded order have been written, since
        // the two texts are compared. It goes back to 0 before the orders are run.
        if (advance)
            Scene::SetSaveContentMask(Scene::SaveGameState);
        Scene::SetActorById(kFoe, foe.Get());
        eMade given = made(kind, true);
        const std::string text = Written(*given.order);
        const uint32_t sync = SyncOf(*given.order);
        // From here the id leads nowhere, as when the order stands in the mission text before its
        // actor.
        Scene::EraseActorById(kFoe);
        eMade loaded = made(kind, false);
        eSDLReader reader(eSDLSource{text});
        loaded.order->Load(reader);
        EXPECT_TRUE(loaded.target->IsNone()) << "no such actor yet";
        EXPECT_EQ(Written(*loaded.order), text) << "written as the linked target";
        EXPECT_EQ(SyncOf(*loaded.order), sync);
        // The target counts: the same order on none sums apart.
        EXPECT_NE(SyncOf(*made(kind, false).order), sync);
        // An actor the text names that the load never makes: the order
        // does not wait for it.
        eMade never = made(kind, false);
        eSDLReader again(eSDLSource{text});
        never.order->Load(again);
        Scene::SetSaveContentMask(0);
        never.order->SetOwner(actor.Get());
        int result = eOrder::Running;
        // The foe is still not entered, so the order has to end in some way within 500 steps, 10 s
        // of game time. Whether it is done or has failed makes no difference here.
        for (int step = 0; step < 500 && result == eOrder::Running; ++step) {
            result = never.order->Execute();
            NextQuant();
        }
        EXPECT_TRUE(never.target->IsNone());
        EXPECT_NE(result, eOrder::Running) << "waited for an actor never made";
        never.order->Stop();

        // Only now does the actor appear. The order that was read earlier has to look its id up
        // again in its next Execute, with no second load.
        Scene::SetActorById(kFoe, foe.Get());
        loaded.order->SetOwner(actor.Get());
        loaded.order->Execute();
        EXPECT_EQ(loaded.target->GetActor(), foe.Get()) << "linked at its first step";
        loaded.order->Stop();
        given.order->Stop();
    }
    Scene::EraseActorById(kFoe);
    Scene::ReleaseSceneIds();
}

// A charge carried toward its target, saved in a game between two steps:
// the loaded order goes on from its step and its target, and counts as the
// saved one; a copy through text, or an older save, keeps the target.
TEST_F(WeaponOrders, AProximityChargeSavedOnItsWayGoesOnFromItsStep)
{
    const Vector3 at{310.0f, -42.5f, 0.0f};
    // The target's type and point come first, then a block with the state, the still steps, the
    // time of the next step and the last position, as the checks after the load show.
    const std::string text = "2 310 -42.5 0 {1 3 5250 300 -40 0 {}}";
    Order::eAttackProximityCharge loaded;
    eSDLReader reader(eSDLSource{text});
    loaded.Load(reader);
    EXPECT_EQ(loaded.target.GetType(), eTarget::TypePoint);
    EXPECT_EQ(loaded.state, 1);
    EXPECT_EQ(loaded.stillSteps, 3);
    EXPECT_EQ(loaded.nextStep, 5250);
    EXPECT_EQ(loaded.lastPosition.x, 300.0f);
    EXPECT_TRUE(loaded.IsResumed());
    Scene::SetSaveContentMask(Scene::SaveGameState);
    const std::string again = Written(loaded);
    Scene::SetSaveContentMask(0);
    std::unique_ptr<Order::eAttackProximityCharge> made{Order::eAttackProximityCharge::Create(eTarget(at))};
    made->state = 1;
    made->stillSteps = 3;
    made->nextStep = 5250;
    made->lastPosition = Vector3(300.0f, -40.0f, 0.0f);
    // The second order is built field by field and not read, so equal sums show that the load
    // restored what counts and not merely that two loads agree.
    EXPECT_EQ(SyncOf(loaded), SyncOf(*made));
    Order::eAttackProximityCharge back;
    eSDLReader second(eSDLSource{again});
    back.Load(second);
    EXPECT_EQ(back.nextStep, 5250) << again;
    EXPECT_EQ(again, text);
    // Through text outside a game save: the target alone.
    const std::string copy = Written(loaded);
    EXPECT_EQ(copy.find('{'), std::string::npos) << copy;
    Order::eAttackProximityCharge older;
    eSDLReader plain(eSDLSource{copy});
    older.Load(plain);
    EXPECT_EQ(older.target.GetType(), eTarget::TypePoint);
    EXPECT_EQ(older.nextStep, 0);

    // A saved approach out of its range is refused, saying what is wrong.
    const std::pair<const char*, const char*> broken[] = {
        {"2 310 -42.5 0 {3 3 5250 300 -40 0 {}}", "charge state 3 is outside 0..2"},
        {"2 310 -42.5 0 {1 -1 5250 300 -40 0 {}}", "still steps -1 is outside"},
        {"2 310 -42.5 0 {1 1000 5250 300 -40 0 {}}", "still steps 1000 is outside"},
    };
    // A load that accepts the text leaves the error empty, so the search for the expected words
    // fails. Finding those words also shows that the right field was refused and not some other
    // one.
    for (const auto& [bad, says] : broken) {
        SCOPED_TRACE(bad);
        std::string error;
        try {
            Order::eAttackProximityCharge charge;
            eSDLReader badReader(eSDLSource{bad});
            charge.Load(badReader);
        } catch (const TestSupport::FatalError& fatal) {
            error = fatal.what();
        }
        EXPECT_NE(error.find(says), std::string::npos) << error;
    }
}

// Texts written before the kept point: the fields after the target stay
// where they were and the point is the origin.
TEST_F(WeaponOrders, AnOrderSavedWithoutTheKeptPointReadsTheOrigin)
{
    Order::eRotate rotate;
    // A target of type 0, then the turn animation and the tolerance, with no point after them. New
    // texts add the point at the end, so the older fields keep their places.
    eSDLReader turn(eSDLSource{"0 1 0.5"});
    rotate.Load(turn);
    EXPECT_TRUE(rotate.target.IsNone());
    EXPECT_EQ(rotate.turnAnimation, 1);
    EXPECT_EQ(rotate.tolerance, 0.5f);
    EXPECT_EQ(rotate.target.GetStoredPosition().x, 0.0f);

    Order::eAttach attach;
    // What follows the target is a brace and not a number, and that is how the reader can tell a
    // retry block from a kept point.
    eSDLReader retry(eSDLSource{"0 {3 0 40}"});
    attach.Load(retry);
    EXPECT_TRUE(attach.target.IsNone());
    EXPECT_EQ(attach.target.GetStoredPosition().x, 0.0f);
    EXPECT_EQ(attach.RetryCount(), 3) << "the retry block is not read as a point";

    Order::eWeaponFire fire;
    // The text ends after the burst mode, so the target itself has to fall back to none at the
    // origin.
    eSDLReader burst(eSDLSource{"2"});
    fire.Load(burst);
    EXPECT_EQ(fire.burstMode, 2);
    EXPECT_TRUE(fire.target.IsNone());
    EXPECT_EQ(fire.target.GetStoredPosition().y, 0.0f);
}

// The orders the first table leaves out, over the points that read back
// differently: a kept -0 alone, the origin itself, a target dropped twice
// and one dropped and then given a new point.
TEST_F(WeaponOrders, TheKeptPointOfEachOrderSurvivesItsOwnText)
{
    struct eMade
    {
        std::unique_ptr<eOrder> order;
        eTarget* target;
    };
    // As in the test above, the pointer leads to the target inside the order, here writable, so
    // the loop can set and drop it directly. The last kind, eRotate, needs no test of its name.
    const auto made = [](const char* name) -> eMade {
        const std::string kind = name;
        if (kind == "eWeaponAimTarget") {
            auto* order = Order::eWeaponAimTarget::Create(eTarget(), 500, true);
            return {std::unique_ptr<eOrder>(order), &order->target};
        }
        if (kind == "eWeaponWaitReady") {
            auto* order = Order::eWeaponWaitReady::Create(eTarget());
            return {std::unique_ptr<eOrder>(order), &order->target};
        }
        if (kind == "eWeaponShot") {
            auto* order = Order::eWeaponShot::Create(eTags(), 1, eTarget());
            return {std::unique_ptr<eOrder>(order), &order->target};
        }
        if (kind == "eRepair") {
            auto* order = new Order::eRepair();
            return {std::unique_ptr<eOrder>(order), &order->target};
        }
        if (kind == "eSmartRepair") {
            auto* order = new Order::eSmartRepair();
            return {std::unique_ptr<eOrder>(order), &order->target};
        }
        if (kind == "eSuppressionFire") {
            auto* order = Order::eSuppressionFire::Create(eTags(), Vector3{3.0f, 4.0f, 0.0f}, 20.0f);
            return {std::unique_ptr<eOrder>(order), &order->target};
        }
        auto* order = Order::eRotate::Create(eTarget(), 0.25f);
        return {std::unique_ptr<eOrder>(order), &order->target};
    };
    const char* kinds[] = {"eWeaponAimTarget", "eWeaponWaitReady", "eWeaponShot", "eRepair",
                           "eSmartRepair",     "eSuppressionFire", "eRotate"};
    struct eCase
    {
        const char* what;
        Vector3 first;
        bool again; // a new point after the drop
    };
    const eCase cases[] = {
        {"-0 alone", Vector3{-0.0f, 0.0f, 0.0f}, false},
        {"the origin", Vector3{0.0f, 0.0f, 0.0f}, false},
        {"far and negative", Vector3{-4096.125f, 1.0e-7f, -3.5f}, false},
        {"given again", Vector3{9.0f, 8.0f, 7.0f}, true},
    };
    const Vector3 later{-1.5f, 2.5f, -0.0f};
    for (const char* kind : kinds)
        for (const eCase& c : cases) {
            SCOPED_TRACE(std::string(kind) + ", " + c.what);
            eMade saved = made(kind);
            saved.target->SetPoint(c.first);
            saved.target->Clear();
            // The second Clear works on a target that is already none and must not replace the
            // kept point with the origin.
            saved.target->Clear();
            if (c.again)
                saved.target->SetPoint(later);
            const std::string text = Written(*saved.order);
            eMade loaded = made(kind);
            eSDLReader reader(eSDLSource{text});
            loaded.order->Load(reader);
            EXPECT_EQ(loaded.target->GetType(), saved.target->GetType()) << text;
            // What must come back is the last point given: the first one if the target was only
            // dropped, the later one if it was set again. In the second case the target is also a
            // point once more, which the type check covers.
            const Vector3 want = c.again ? later : c.first;
            EXPECT_EQ(std::memcmp(&loaded.target->GetStoredPosition(), &want, sizeof want), 0) << text;
            EXPECT_EQ(SyncOf(*loaded.order), SyncOf(*saved.order)) << text;
            EXPECT_EQ(Written(*loaded.order), text);
        }
}

// The suppression fire's target is in its sync state: a loaded order fires
// on at the point its burst was given, and an older text without it loads
// with no target.
TEST_F(WeaponOrders, SuppressionFireKeepsItsTargetThroughItsText)
{
    Arm("k")->SetActor(actor.Get());
    Order::eSuppressionFire* fire =
        Own(Order::eSuppressionFire::Create(eTags(), Vector3{100.0f, 0.0f, 0.0f}, 50.0f));
    EXPECT_EQ(fire->Execute(), eOrder::Running);
    NextQuant();
    EXPECT_EQ(fire->Execute(), eOrder::Running);
    ASSERT_EQ(fire->stepKind, Order::eSuppressionFire::StepFire);
    ASSERT_EQ(fire->target.GetType(), eTarget::TypePoint);

    const std::string text = Written(*fire);
    Order::eSuppressionFire copy;
    eSDLReader reader(eSDLSource{text});
    copy.Load(reader);
    EXPECT_EQ(copy.target.GetType(), eTarget::TypePoint);
    const Vector3 at = fire->target.GetPosition();
    EXPECT_EQ(std::memcmp(&copy.target.GetStoredPosition(), &at, sizeof at), 0) << text;
    // The started flag and the child are the running order's own: the
    // target's share of the sync state is compared.
    eSyncer mine, loaded;
    // Two syncers are each given one target and nothing else, so their sums can be compared
    // although the orders around the targets differ.
    fire->target.WriteSyncState(mine);
    copy.target.WriteSyncState(loaded);
    EXPECT_EQ(loaded.GetCrc(), mine.GetCrc()) << text;

    Order::eSuppressionFire old;
    // The text stops before the target. The step must still load as firing, so a burst read from
    // such a text goes on with no target instead of being refused.
    eSDLReader older(eSDLSource{"\"\" 100 0 0 50 1 0 0 1 7.5 0.25 4"});
    old.Load(older);
    EXPECT_EQ(old.stepKind, Order::eSuppressionFire::StepFire);
    EXPECT_EQ(old.radius, 50.0f);
    EXPECT_TRUE(old.target.IsNone());
    EXPECT_EQ(old.target.GetStoredPosition().x, 0.0f);
}

// A burst aimed at an actor the load makes after the shooter: read before
// it, the order writes and counts it as the linked target, and links it at
// its next step.
TEST_F(WeaponOrders, ASuppressionFireReadBeforeTheActorItAimsAtLinksIt)
{
    Scene::RegisterSceneIds();
    Arm("k")->SetActor(actor.Get());
    constexpr uint16_t kFoe = 0x78;
    eRefPtr<eActor> foe = eRefPtr<eActor>::Adopt(new eActor());
    foe->SetActorId(kFoe);
    foe->Placement().T = Vector3{150.0f, 0.0f, 0.0f};
    Scene::SetActorById(kFoe, foe.Get());
    std::unique_ptr<Order::eSuppressionFire> fire{
        Order::eSuppressionFire::Create(eTags(), Vector3{100.0f, 0.0f, 0.0f}, 50.0f)};
    // Set directly, because Create only takes the circle and the order would otherwise choose a
    // point in it.
    fire->target.SetActor(foe.Get(), eTag::Empty());
    const std::string text = Written(*fire);
    const uint32_t sync = SyncOf(*fire);
    Scene::EraseActorById(kFoe);

    Order::eSuppressionFire loaded;
    eSDLReader reader(eSDLSource{text});
    loaded.Load(reader);
    EXPECT_TRUE(loaded.target.IsNone()) << "no such actor yet";
    EXPECT_EQ(Written(loaded), text);
    EXPECT_EQ(SyncOf(loaded), sync);
    Scene::SetActorById(kFoe, foe.Get());
    // The loaded order has been given no owner, so the link has to be made before the step looks
    // for its unit.
    loaded.Execute();
    EXPECT_EQ(loaded.target.GetActor(), foe.Get()) << "linked at its first step";
    loaded.Stop();
    // The order is destroyed while the foe and its id are still in place, and only then are the
    // scene's tables taken down.
    fire.reset();
    Scene::EraseActorById(kFoe);
    Scene::ReleaseSceneIds();
}

// A saved game keeps the suppression fire's step under way: the loaded
// order goes on with its burst instead of preloading and starting its
// eight seconds over; a copy through text starts afresh.
TEST_F(WeaponOrders, ASavedSuppressionFireGoesOnWithItsStepUnderWay)
{
    // The child is saved by its registered name.
    eOrder::ResetRegistry();
    Order::RegisterWeaponOrders();
    Arm("k")->SetActor(actor.Get());
    Order::eSuppressionFire* fire =
        Own(Order::eSuppressionFire::Create(eTags(), Vector3{100.0f, 0.0f, 0.0f}, 50.0f));
    EXPECT_EQ(fire->Execute(), eOrder::Running);
    NextQuant();
    EXPECT_EQ(fire->Execute(), eOrder::Running);
    ASSERT_EQ(fire->stepKind, Order::eSuppressionFire::StepFire);
    ASSERT_NE(dynamic_cast<Order::eWeaponFire*>(fire->GetChild()), nullptr);
    EXPECT_EQ(Written(*fire).find('{'), std::string::npos) << "a text copy keeps no step";
    Scene::SetSaveContentMask(Scene::SaveGameState);
    const std::string saved = Written(*fire);
    Scene::SetSaveContentMask(0);

    Order::eSuppressionFire* loaded = Own(new Order::eSuppressionFire());
    eSDLReader reader(eSDLSource{saved});
    loaded->Load(reader);
    EXPECT_TRUE(loaded->IsResumed()) << saved;
    ASSERT_NE(dynamic_cast<Order::eWeaponFire*>(loaded->GetChild()), nullptr) << saved;
    Scene::SetSaveContentMask(Scene::SaveGameState);
    EXPECT_EQ(Written(*loaded), saved) << "saved again before its first step";
    Scene::SetSaveContentMask(0);
    NextQuant();
    // Both orders run in the same quant on the same weapon. The loaded one must carry on from its
    // saved step, so the counters, times and sync sums below are compared only after both have
    // stepped.
    EXPECT_EQ(fire->Execute(), eOrder::Running);
    EXPECT_EQ(loaded->Execute(), eOrder::Running);
    EXPECT_EQ(loaded->stepKind, fire->stepKind);
    EXPECT_EQ(loaded->preloadTries, 1) << "no second preload";
    EXPECT_EQ(loaded->steps, fire->steps);
    EXPECT_EQ(loaded->end, fire->end) << "its eight seconds run on";
    EXPECT_EQ(loaded->nextStep, fire->nextStep);
    EXPECT_EQ(SyncOf(*loaded), SyncOf(*fire));
    Clear();
    eOrder::ResetRegistry();
}

TEST_F(WeaponOrders, ATagOfARunningOrderLeavesWithItsStop)
{
    Arm("k");
    Order::eAimedShot* shot = Own(Order::eAimedShot::Create(eTags(), eTarget(Vector3{100.0f, 0.0f, 0.0f})));
    shot->Execute();
    EXPECT_TRUE(actor->GetTags().Contains(eTag("sniping")));
    // This order is stopped here and once more when the fixture clears its list, so a second Stop
    // has to be harmless.
    shot->Stop();
    EXPECT_FALSE(actor->GetTags().Contains(eTag("sniping")));

    Order::eWeaponShot* fire = Own(Order::eWeaponShot::Create(eTags(), 1, eTarget(Vector3{100.0f, 0.0f, 0.0f})));
    fire->Execute();
    EXPECT_TRUE(actor->GetTags().Contains(eTag("shooting")));
    Clear();
    EXPECT_FALSE(actor->GetTags().Contains(eTag("shooting"))) << "stopped as its stack drops it";
}

TEST_F(WeaponOrders, AShotWhoseUnitIsGoneFirstFailsAndStopsWithoutTouchingHim)
{
    Arm("k");
    Order::eWeaponShot* fire = Own(Order::eWeaponShot::Create(eTags(), 1, eTarget(Vector3{100.0f, 0.0f, 0.0f})));
    Order::eAimedShot* snipe = Own(Order::eAimedShot::Create(eTags(), eTarget(Vector3{100.0f, 0.0f, 0.0f})));
    fire->Execute();
    snipe->Execute();
    ASSERT_TRUE(actor->GetTags().Contains(eTag("shooting")));
    // The fixture gives up the unit while both orders are under way and their tags are set. Their
    // next step has to fail, and the Stop calls in Clear must then manage without a unit to take
    // the tags from.
    actor.Reset();
    NextQuant();
    EXPECT_EQ(fire->Execute(), eOrder::Failed);
    EXPECT_EQ(snipe->Execute(), eOrder::Failed);
    Clear();
}

// Parts of a vehicle, each on a component of its own.
Actor::eComponent g_parts[3] = {{nullptr, nullptr}, {nullptr, nullptr}, {nullptr, nullptr}};
// The names stand in the same order as g_parts, so that the service below finds a component by the
// index of its name. A change to one list has to be made in the other.
const char* const kPartNames[3] = {"turret", "hull", "wheel"};

TEST_F(WeaponOrders, AnAttackOnABrokenPartMovesToAWholeOneNotTaggedNoTarget)
{
    Arm("k");
    // The services are global, so the function is taken back at the end of the test. A name that
    // is not in the table gives a null component.
    Interaction::InteractionServices().findComponent = [](eGameEntity&, const eTag& name) -> Actor::eComponent* {
        for (int i = 0; i < 3; ++i)
            if (name == eTag(kPartNames[i]))
                return &g_parts[i];
        return nullptr;
    };
    eRefPtr<eActor> tank = eRefPtr<eActor>::Adopt(new eActor());
    tank->SetOperatable(true);
    tank->Placement().T = Vector3(100.0f, 0.0f, 0.0f);
    for (const char* name : kPartNames) {
        auto volume = std::make_unique<Entity::eVolume>(eTag(name));
        volume->GetDescription()->component = eTag(name);
        if (std::string(name) == "wheel")
            volume->GetDescription()->tags.Insert(eTag("no_target"));
        // The owner is set before the volume is moved into the tank's list; after the move the
        // local pointer is empty.
        volume->SetOwner(tank.Get());
        tank->GetVolumes().Append(std::move(volume));
    }
    struct eCase
    {
        uint8_t turret, hull;
        const char* aimed;
    };
    // The wheel stays whole throughout and is never chosen.
    const eCase cases[] = {{1, 0, "hull"}, {0, 0, "turret"}, {1, 1, "turret"}};
    for (const eCase& c : cases) {
        g_parts[0].state = c.turret;
        g_parts[1].state = c.hull;
        g_parts[2].state = 0;
        Order::eAttack* attack = Own(Order::eAttack::Create(eTarget(tank.Get(), eTag("turret")), false));
        attack->Execute();
        EXPECT_EQ(attack->target.GetVolumeName(), eTag(c.aimed)) << int(c.turret) << int(c.hull);
        EXPECT_EQ(attack->target.GetActor(), tank.Get());
    }
    Clear();
    Interaction::InteractionServices().findComponent = nullptr;
}

TEST_F(WeaponOrders, AnAttackOnASeatedCrewMemberAimsAtHisNearestFlaggedPartWithin5Metres)
{
    Arm("k");
    Human::RegisterHumanModule();
    eRefPtr<eActor> gun = eRefPtr<eActor>::Adopt(new eActor());
    struct eCase
    {
        float x;
        bool seated;
        bool flagged;
        bool aimsAtPart;
    };
    // His part stands at the origin (no bone moves it); his box centre is
    // where he stands.
    const eCase cases[] = {{50.0f, true, true, true},
                           {99.0f, true, true, true},
                           {101.0f, true, true, false},
                           {50.0f, false, true, false},
                           {50.0f, true, false, false}};
    for (const eCase& c : cases) {
        eRefPtr<eHuman> crew = eRefPtr<eHuman>::Adopt(new eHuman());
        crew->Placement().T = Vector3(c.x, 0.0f, 0.0f);
        auto volume = std::make_unique<Entity::eVolume>(eTag("chest"));
        // Adds the one bit and keeps the other flags the volume was made with.
        if (c.flagged)
            volume->SetFlags(uint16_t(volume->GetFlags() | 0x100));
        volume->SetOwner(crew.Get());
        crew->GetVolumes().Append(std::move(volume));
        // The link has to be created before a man can be seated with it. It is made for the
        // standing man too, so the two cases differ only in whether it is linked.
        crew->CreatePlaceLink();
        if (c.seated)
            crew->GetPlaceLink().Link(gun.Get(), Entity::ePlaceLink::KindPlace);
        Order::eAttack* attack = Own(Order::eAttack::Create(eTarget(crew.Get(), eTag()), false));
        attack->Execute();
        EXPECT_EQ(attack->target.GetType(), c.aimsAtPart ? eTarget::TypePoint : eTarget::TypeActor)
            << c.x << " " << c.seated << " " << c.flagged;
        // The attack is stopped before the man is unseated, and he is unlinked from the gun before
        // his reference ends with this turn of the loop.
        Clear();
        if (c.seated)
            crew->GetPlaceLink().Unlink();
    }
    Human::ReleaseHumanModule();
}

} // namespace

TEST_F(WeaponOrders, PuttingOnAUniformFailsAtOnceForAUnitThatIsNoSoldier)
{
    actor = eRefPtr<eActor>::Adopt(new eActor());
    // Create returns a more general order type, hence the cast. The location is empty, but the
    // expected failure comes from the unit being no soldier.
    Order::ePutOn* putOn = Own(static_cast<Order::ePutOn*>(Order::ePutOn::Create(Inventory::eLocation())));
    EXPECT_EQ(putOn->Execute(), eOrder::Failed);
    EXPECT_EQ(putOn->GetChild(), nullptr) << "no squat for a vehicle";
}

// A saved game keeps a firing attack's step and its fire child; a copy
// through text outside a save starts afresh; a bad saved state names the file.
TEST_F(WeaponOrders, AnAttackUnderWayKeepsItsProgressOnlyInASavedGame)
{
    // Both sets are needed: the attack is copied and read back, and its fire child is made again
    // by its registered name.
    Order::RegisterWeaponOrders();
    Order::RegisterAttackOrders();
    Arm("k");
    Order::eAttack* attack = Own(Order::eAttack::Create(eTarget(Vector3{100.0f, 0.0f, 0.0f}), true));
    attack->Execute();
    NextQuant();
    attack->Execute();
    ASSERT_EQ(attack->state, Order::eAttackBasic::StateFire);

    // Clone runs with the mask at 0, so it goes through the short text: the target comes along,
    // but the step, the child and the resumed mark do not.
    std::unique_ptr<eOrder> copy(attack->Clone());
    const auto& fresh = static_cast<const Order::eAttack&>(*copy);
    EXPECT_FALSE(fresh.IsResumed());
    EXPECT_EQ(fresh.state, Order::eAttackBasic::StateStart);
    EXPECT_EQ(fresh.GetChild(), nullptr);

    Scene::SetSaveContentMask(Scene::SaveGameState);
    const std::string saved = Written(*attack);
    Scene::SetSaveContentMask(0);
    Order::eAttack loaded;
    eSDLReader reader(eSDLSource{saved});
    loaded.Load(reader);
    EXPECT_TRUE(loaded.IsResumed());
    EXPECT_EQ(loaded.state, Order::eAttackBasic::StateFire);
    EXPECT_TRUE(loaded.reposition) << "kept though the text form has no place for it";
    EXPECT_EQ(loaded.savedPlace, attack->savedPlace);
    EXPECT_EQ(loaded.nextStep, attack->nextStep);
    EXPECT_NE(dynamic_cast<const Order::eWeaponFire*>(loaded.GetChild()), nullptr) << "the burst goes on";
    loaded.Stop();

    // The state word past the last step.
    std::string bad = saved;
    // The block opens with the state, so overwriting the first character after the brace changes
    // that word alone and leaves the rest of the text valid.
    const size_t at = bad.find('{');
    ASSERT_NE(at, std::string::npos);
    bad.replace(at + 1, 1, "9");
    Order::eAttack broken;
    eSDLReader badReader(eSDLSource{bad});
    EXPECT_THROW(broken.Load(badReader), std::exception);
}
