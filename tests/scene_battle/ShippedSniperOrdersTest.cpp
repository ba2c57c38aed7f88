// Sniper's rifles under weapon orders in the running demo: the mission's
// attack on a point with a sniper's rifle fires,
// and games saved while the mission's own point attack and aimed shot run
// load to the unsaved game's checksums.
#include "SceneFixture.h"

#include "ai/orders/eAttackOrder.h"
#include "ai/orders/eAttackOrders.h"
#include "ai/orders/eWaitOrder.h"
#include "entity/terrain/eTerritory.h"
#include "scene/battle/eScene.h"
#include "scene/battle/eSceneManager.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/eBrain.h"
#include "units/eOrder.h"
#include "units/weapons/eTarget.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponMechanics.h"
#include "units/weapons/eWeaponry.h"

#include <functional>
#include <string>
#include <vector>

namespace {

constexpr uint16_t kSniper = 0x8002;
constexpr uint16_t kMarksman = 0x8013;
constexpr uint16_t kRed = 0x8012;
constexpr uint16_t kWalker = 0x8001;

eActor* Unit(uint16_t id)
{
    return eActor::Cast(Scene::FindEntityById(id));
}

int Shots(uint16_t id)
{
    eActor* unit = Unit(id);
    Actor::eWeapon* weapon = unit ? unit->GetWeaponry().GetCurrentWeapon() : nullptr;
    return weapon ? weapon->GetShooter().shotCount : -1;
}

template <class T> const T* Current(uint16_t id)
{
    eActor* unit = Unit(id);
    return unit && unit->GetBrain() ? dynamic_cast<const T*>(unit->GetBrain()->GetCurrentOrder()) : nullptr;
}

class ShippedSniperOrders : public SceneTest::eShippedFixture
{
protected:
    static constexpr const char* kSaves = "@/profiles/tester/save/";

    static void Give(uint16_t id, eOrder* order)
    {
        eActor* unit = Unit(id);
        ASSERT_NE(unit, nullptr);
        ASSERT_NE(unit->AddOrder(order, eActor::OrderMode{4 | 1, 0}), nullptr);
    }
    // When the attack on a point comes: right after a loaded start, during
    // the start-up loading, or once the loaded rifle is ready to fire.
    enum class eWhen { Loaded, Loading, Ready };
    void AttackOnAPoint(eWhen when);

    // The demo as the mission runs it, saved at quant saveAt (none: -1)
    // into folder; the checksum after each quant.
    std::vector<uint32_t> Run(int quants, int saveAt, const std::string& folder)
    {
        std::vector<uint32_t> sums;
        Scene::eManager* manager = BeginDemo();
        EXPECT_NE(manager, nullptr);
        if (!manager)
            return sums;
        return ChecksumsSavingAt(manager, quants, saveAt, kSaves, folder);
    }
    // The first quant of an unsaved run, within limit, at which test holds.
    int FirstQuant(int limit, const std::function<bool()>& test)
    {
        Scene::eManager* manager = BeginDemo();
        EXPECT_NE(manager, nullptr);
        int found = -1;
        for (int q = 0; manager && q < limit && found < 0; ++q) {
            if (test())
                found = q;
            eQuantControl::Instance().RunQuant();
        }
        Scene::Manager()->Unload();
        return found;
    }
    // Saved at each quant given, the run equals the unsaved one quant by quant.
    void ExpectSavesKeepTheCourse(const std::vector<int>& saves, int after, const std::string& name)
    {
        for (int saveAt : saves) {
            SCOPED_TRACE(saveAt);
            const std::vector<uint32_t> unsaved = Run(saveAt + after, -1, std::string());
            const std::vector<uint32_t> loaded =
                Run(saveAt + after, saveAt, std::string(kSaves) + name + "_" + std::to_string(saveAt) + "/");
            ASSERT_EQ(loaded.size(), unsaved.size());
            for (size_t q = 0; q < unsaved.size(); ++q)
                ASSERT_EQ(loaded[q], unsaved[q]) << "quant " << q;
        }
    }
    SceneTest::eTesterProfile profile;
};

// The marksman, his sniper's rifle in hand, stands in the open facing the
// point, nobody else about, and is given the mission's own attack order on
// it, which leaves the firing to the weapon.
void ShippedSniperOrders::AttackOnAPoint(eWhen when)
{
    if (when != eWhen::Loading)
        LoadTheRiflesAtOnce();
    Give(kWalker, Order::eWait::Create(120.0f));
    Give(kRed, Order::eWait::Create(120.0f));
    Give(kMarksman, Order::eWait::Create(120.0f));
    Vector3 away{2750.0f, 2400.0f, 0.0f};
    away.z = Scene::GetTerrainHeight(away);
    Unit(kRed)->SetTransform(&away, nullptr);
    Vector3 post{1730.0f, 1400.0f, 0.0f};
    post.z = Scene::GetTerrainHeight(post);
    const Vector3 east{1.0f, 0.0f, 0.0f};
    Unit(kMarksman)->SetTransform(&post, &east);
    RunQuants(50);
    Vector3 point{2400.0f, 1400.0f, 0.0f};
    point.z = Scene::GetTerrainHeight(point) + 20.0f;
    const int shotsBefore = Shots(kMarksman);
    ASSERT_GE(shotsBefore, 0) << "his rifle is in his hands";
    const Actor::eWeapon* rifle = Unit(kMarksman)->GetWeaponry().GetCurrentWeapon();
    for (int q = 0; when == eWhen::Ready && q < 300 && !rifle->IsReady(); ++q)
        RunQuants(1);
    if (when == eWhen::Loading)
        ASSERT_TRUE(Reloading(*Unit(kMarksman))) << "the order comes during his loading";
    if (when == eWhen::Ready)
        ASSERT_TRUE(rifle->IsReady()) << "the order comes with the rifle ready";
    auto* attack = new Order::eAttackCommand();
    attack->point = point;
    attack->mode = 2;
    Give(kMarksman, attack);
    int stuckAtLimit = 0;
    for (int q = 0; q < 1000 && Shots(kMarksman) == shotsBefore; ++q) {
        RunQuants(1);
        const Actor::eWeapon* weapon = Unit(kMarksman)->GetWeaponry().GetCurrentWeapon();
        stuckAtLimit += weapon && weapon->GetAimer().state == Actor::Weapon::eWeaponAimer::NotAimedAtLimit;
    }
    EXPECT_GT(Shots(kMarksman), shotsBefore) << "rounds fired at the point (" << stuckAtLimit
                                             << " quants not aimed at the limit)";
    Scene::Manager()->Unload();
}

TEST_F(ShippedSniperOrders, AnAttackOnAPointWithASnipersRifleFires)
{
    StartDemo();
    AttackOnAPoint(eWhen::Loaded);
}

// The rifle loaded and ready when the order comes: no recovery left to run
// out between the aiming and the shooter, the point needs its clear shot.
TEST_F(ShippedSniperOrders, AnAttackOnAPointGivenWithTheRifleReadyFires)
{
    StartDemo();
    AttackOnAPoint(eWhen::Ready);
}

// Given while his arms play the start-up loading, the attack fires once the
// rifle is ready: the aim at a point gets its clear shot as an actor does
// (the loaded start above fired only because the rifle's recovery ran out
// between its aiming and its shooter's step).
TEST_F(ShippedSniperOrders, AnAttackOnAPointGivenDuringTheLoadingFiresOnceItEnds)
{
    StartDemo();
    AttackOnAPoint(eWhen::Loading);
}

// The sniper's mission orders end in an attack on a point (after his 40 s
// wait): saved as it starts and while it runs, the game goes on as the
// unsaved one, the red squad fighting by the start (a red rifleman saved
// ducking in his cover lost the duck at the load and went on at once).
TEST_F(ShippedSniperOrders, SavedDuringTheMissionsPointAttackLoadsToTheUnsavedChecksums)
{
    const int started = FirstQuant(4000, [] { return Current<Order::eAttackCommand>(kSniper) != nullptr; });
    ASSERT_GE(started, 0) << "the mission's point attack became the sniper's order";
    ExpectSavesKeepTheCourse({started + 1, started + 40, started + 150}, 300, "point_attack");
}

// The marksman's mission aimed shot through his rifle's preparation time
// (its "Special" block's PrepareTime of 1 s): saved while he aims and
// prepares, the game goes on as the unsaved one.
TEST_F(ShippedSniperOrders, SavedDuringTheMissionsAimedShotLoadsToTheUnsavedChecksums)
{
    const int aiming = FirstQuant(5000, [] {
        const auto* shot = Current<Order::eAimedShot>(kMarksman);
        return shot && shot->state == Order::eAimedShot::StateAim;
    });
    ASSERT_GE(aiming, 0) << "the mission's aimed shot came to its aim";
    ExpectSavesKeepTheCourse({aiming, aiming + 5, aiming + 25}, 300, "aimed_shot");
}

} // namespace
