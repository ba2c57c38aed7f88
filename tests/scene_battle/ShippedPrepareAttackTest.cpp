// A blue rifleman of the demo prepares an attack on a red soldier: the
// weapon's Prepare request reaches his state machine only when the target
// is in reach and no fire pause runs, and a prepared attack stamps the
// brain's attack time. Ordered to attack with empty hands, he takes up what
// the weapon choice names from his box instead of giving up.
#include "SceneFixture.h"

#include "ai/humans/eHumanBrain.h"
#include "ai/orders/eAttackOrders.h"
#include "core/eQuantControl.h"
#include "scene/battle/eScene.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/actor/eFsm.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/inventory/eStuff.h"
#include "units/sensing/eActorSensor.h"
#include "units/weapons/eTarget.h"
#include "units/weapons/eWeaponry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using S = Actor::eSensorSubject;
constexpr uint16_t kBlue = 0x8000;
constexpr uint16_t kRed = 0x8003;

// Filled by Observe in the order the requests come. It stands at namespace level because the
// observer is a static function with no fixture object to write to.
std::vector<std::pair<std::string, int32_t>> g_requests;

class ShippedPrepareAttack : public SceneTest::eShippedFixture
{
protected:
    void TearDown() override
    {
        // A failed ASSERT leaves a test before its own reset of the observer, so it is taken off
        // here too, before the scene goes down and the next test starts.
        Actor::eFsm::SetRequestObserver(nullptr);
        g_requests.clear();
        eShippedFixture::TearDown();
    }
    static eActor* Unit(uint16_t id) { return eActor::Cast(Scene::FindEntityById(id)); }
    // Only x and y of the target are used: the unit keeps its own height, so a z passed in has no
    // effect. The new place is written straight into the placement, and UpdatePlacementAll must
    // follow it.
    static void Teleport(eActor& unit, const Vector3& at)
    {
        unit.Placement().T = Vector3(at.x, at.y, unit.GetPosition().z);
        unit.UpdatePlacementAll();
    }
    static void Observe(const Actor::eFsm&, int32_t kind, const eTag& name, int32_t, const std::string&, bool)
    {
        g_requests.emplace_back(name.Str(), kind);
    }
    static int RequestsOf(const char* name, int32_t kind)
    {
        int n = 0;
        // The comparison adds 1 only when both name and kind match, so a request of the same name
        // but another kind is not counted.
        for (const auto& [seen, k] : g_requests)
            n += seen == name && k == kind;
        return n;
    }
};

} // namespace

TEST_F(ShippedPrepareAttack, TheWeaponIsRaisedOnlyForAnAttackInReachAndOutOfThePause)
{
    StartDemo();
    SetPatrolAside();
    RunQuants(5);
    eActor* blue = Unit(kBlue);
    eActor* red = Unit(kRed);
    ASSERT_TRUE(blue && red);
    auto* mind = dynamic_cast<Actor::eHumanBrain*>(blue->GetBrain());
    ASSERT_NE(mind, nullptr);
    ASSERT_NE(blue->GetWeaponry().GetCurrentWeapon(), nullptr) << "the blue rifleman holds his rifle";

    // The reference taken here is given back by Release at the end. The loop between uses EXPECT
    // alone, so a failing row can't skip that release.
    S* subject = blue->GetSensor().CreateSubject(red);
    subject->AddRef();
    // Set after the opening quants, so what the soldiers request while the demo starts is not
    // recorded.
    Actor::eFsm::SetRequestObserver(&Observe);
    struct Row
    {
        float metres; // red's distance east of blue
        int32_t pause; // fire pause end from now, ms
        bool raised;
        const char* why;
    } rows[] = {
        {2000.0f, 0, false, "out of reach: -2 before anything"},
        {20.0f, 500, false, "the fire pause runs: 1"},
        {20.0f, 0, true, "in reach, no pause: the rifle's Prepare state"},
    };
    for (const Row& row : rows) {
        // 20 units make a metre: the 20 m rows put red 400 units east of blue, the 2000 m row
        // 40000.
        Teleport(*red, blue->GetPosition() + Vector3(row.metres * 20.0f, 0.0f, 0.0f));
        // No quant runs inside the loop, so the subject is given red's new position by hand.
        subject->SetPosition(red->GetPosition());
        // A pause of 0 ends at the present game time and has to count as over; 500 is still
        // running when PrepareAttack is called.
        mind->firePauseEnd = GetGameTime() + row.pause;
        g_requests.clear();
        eTarget target;
        const int result = mind->PrepareAttack(*subject, target);
        EXPECT_EQ(RequestsOf("hold-rifle", Actor::Fsm::KindAction), row.raised ? 1 : 0) << row.why;
        if (row.metres > 1000.0f)
            EXPECT_EQ(result, Actor::eHumanBrain::PrepareOutOfReach) << row.why;
        else if (row.pause > 0)
            EXPECT_EQ(result, Actor::eHumanBrain::PreparePaused) << row.why;
        else {
            // The raise request is required in this row, but readiness at once is not: the stamp,
            // launcher flag and target are checked only when the call reports ready.
            EXPECT_LE(result, 0) << row.why;
            if (result == Actor::eHumanBrain::PrepareReady) {
                EXPECT_EQ(mind->lastAttackTime, GetGameTime());
                EXPECT_FALSE(mind->rocketLauncher);
                EXPECT_FALSE(target.IsNone());
            }
        }
    }
    Actor::eFsm::SetRequestObserver(nullptr);
    S::Release(subject);
}

TEST_F(ShippedPrepareAttack, AnAttackOrderedWithEmptyHandsTakesUpWhatTheChoiceNames)
{
    StartDemo();
    SetPatrolAside();
    RunQuants(5);
    eActor* blue = Unit(kBlue);
    eActor* red = Unit(kRed);
    ASSERT_TRUE(blue && red);
    Inventory::FreeHands(blue, false);
    // Emptying the hand may take many quants. The limit of 250 ends the wait if it never happens,
    // and the assertion below then fails.
    for (int q = 0; q < 250 && Inventory::GetRightHandStuff(blue); ++q)
        RunQuants(1);
    ASSERT_EQ(Inventory::GetRightHandStuff(blue), nullptr) << "the rifle went into the box";

    Teleport(*red, blue->GetPosition() + Vector3(20.0f * 20.0f, 0.0f, 0.0f));
    eTarget foe;
    foe.SetActor(red, eTag());
    ASSERT_NE(blue->AddOrder(Order::eAttack::Create(foe, false), eActor::OrderMode{4 | 1, 0}), nullptr);
    for (int q = 0; q < 250 && !Inventory::GetRightHandStuff(blue); ++q)
        RunQuants(1);
    const eStuff* held = Inventory::GetRightHandStuff(blue);
    ASSERT_NE(held, nullptr) << "the order took a weapon into his hands";
    EXPECT_TRUE(held->allTags.Contains(eTag("weapon")) || held->allTags.Contains(eTag("missile")));
}
