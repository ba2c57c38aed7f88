// The weapon orders in the running demo: the sniper, given an aimed shot at
// the red rifleman, fires one round and is done, his "sniping" tag gone with
// the order; a blue rifleman attacking a point by the crater fires bursts
// whose rounds pass within 2 m of it; a game saved while they fire or aim
// loads to the unsaved game's checksums.
#include "SceneFixture.h"

#include "ai/orders/eAttackOrders.h"
#include "ai/orders/eWaitOrder.h"
#include "profile/eProfiles.h"
#include "scene/battle/eSaveInfo.h"
#include "entity/terrain/eTerritory.h"
#include "scene/battle/eScene.h"
#include "scene/battle/eSceneManager.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/eBrain.h"
#include "units/weapons/eBullet.h"
#include "units/weapons/eTarget.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponMechanics.h"
#include "units/weapons/eWeaponry.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr uint16_t kWalker = 0x8001;
constexpr uint16_t kSniper = 0x8002;
constexpr uint16_t kRed = 0x8012;
constexpr uint16_t kGunner = 0x8000;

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

float Distance(const Vector3& a, const Vector3& b)
{
    const Vector3 d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

float LegDistance(const Vector3& from, const Vector3& to, const Vector3& point)
{
    const Vector3 leg = to - from, off = point - from;
    const float length2 = leg.x * leg.x + leg.y * leg.y + leg.z * leg.z;
    float t = length2 > 0.0f ? (off.x * leg.x + off.y * leg.y + off.z * leg.z) / length2 : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    return Distance(from + leg * t, point);
}

Vector3 ByTheCrater()
{
    Vector3 point{3900.0f, 3800.0f, 0.0f};
    point.z = Scene::GetTerrainHeight(point) + 20.0f;
    return point;
}

class ShippedWeaponOrders : public SceneTest::eShippedFixture
{
protected:
    // Orders in place of the standing ones (the brain's orders reset first).
    static void Give(uint16_t id, eOrder* order)
    {
        eActor* unit = Unit(id);
        ASSERT_NE(unit, nullptr);
        ASSERT_NE(unit->AddOrder(order, eActor::OrderMode{4 | 1, 0}), nullptr);
    }
};

TEST_F(ShippedWeaponOrders, TheSnipersAimedShotFiresOneRoundAndItsTagLeavesWithIt)
{
    StartDemo();
    // The blue walker waits, so that only the sniper fires at the red
    // rifleman; the two stand 26 m apart in the open, the sniper facing him.
    Give(kWalker, Order::eWait::Create(120.0f));
    Give(kRed, Order::eWait::Create(120.0f));
    Vector3 open{2250.0f, 1400.0f, 0.0f};
    open.z = Scene::GetTerrainHeight(open);
    Unit(kRed)->SetTransform(&open, nullptr);
    Vector3 post{1730.0f, 1400.0f, 0.0f};
    post.z = Scene::GetTerrainHeight(post);
    const Vector3 east{1.0f, 0.0f, 0.0f};
    Unit(kSniper)->SetTransform(&post, &east);
    RunQuants(50);
    const int shotsBefore = Shots(kSniper);
    eTags rifle;
    rifle.Parse("rifle", ' ');
    Give(kSniper, Order::eAimedShot::Create(rifle, eTarget(Unit(kRed), eTag())));
    bool tagged = false;
    int endedAt = -1;
    for (int q = 0; q < 1500 && endedAt < 0; ++q) {
        RunQuants(1);
        const bool sniping = Unit(kSniper)->GetTags().Contains(eTag("sniping"));
        tagged = tagged || sniping;
        if (tagged && !sniping)
            endedAt = q;
    }
    ASSERT_TRUE(tagged) << "the order ran";
    ASSERT_GE(endedAt, 0) << "the order ended and its tag went with it";
    RunQuants(100);
    EXPECT_EQ(Shots(kSniper), shotsBefore + 1) << "one aimed round, then no more";
    Scene::Manager()->Unload();
}

TEST_F(ShippedWeaponOrders, ARiflemansAttackOnAPointByTheCraterStrikesNearIt)
{
    StartDemo();
    // The idle blue rifleman stands 15 m short of the point, in the open.
    eActor* gunner = Unit(kGunner);
    ASSERT_NE(gunner, nullptr);
    Vector3 stand{3606.65f, 3805.25f, 0.0f};
    stand.z = Scene::GetTerrainHeight(stand);
    gunner->SetTransform(&stand, nullptr);
    RunQuants(50);
    const Vector3 point = ByTheCrater();
    Give(kGunner, Order::eAttack::Create(eTarget(point), false));
    // How near each of the gunner's rounds came to the point: the distance
    // from the point to the leg it flew in each quant.
    std::map<uint32_t, Vector3> last;
    std::map<uint32_t, float> nearest;
    for (int q = 0; q < 1500; ++q) {
        RunQuants(1);
        for (const Actor::eBullet* bullet : Actor::eBullet::All()) {
            if (bullet->GetShooter() != gunner)
                continue;
            const Vector3 at = bullet->GetPosition();
            const auto was = last.find(bullet->id);
            const float d = was == last.end() ? Distance(at, point) : LegDistance(was->second, at, point);
            const auto best = nearest.find(bullet->id);
            nearest[bullet->id] = best == nearest.end() ? d : std::min(best->second, d);
            last[bullet->id] = at;
        }
    }
    EXPECT_GT(Shots(kGunner), 3) << "bursts, not one round";
    ASSERT_GT(nearest.size(), size_t(3)) << "the gunner's rounds flew";
    int near = 0;
    for (const auto& [id, d] : nearest)
        near += d < 40.0f;
    EXPECT_GT(near * 2, int(nearest.size())) << near << " of " << nearest.size() << " rounds within 2 m of the point";
    Scene::Manager()->Unload();
}

// A rifleman facing away from his target turns his body until his rifle
// lines up, then fires: a turn that stops once the body faces the point
// leaves a rifle held off the body's axis never aimed.
TEST_F(ShippedWeaponOrders, ARiflemanFacingAwayTurnsUntilHisRifleLinesUpAndFires)
{
    StartDemo();
    // A red patrol rifleman, his rifle in hand.
    constexpr uint16_t kPatrol = 0x8003;
    eActor* red = Unit(kPatrol);
    ASSERT_NE(red, nullptr);
    Vector3 stand{3606.65f, 3805.25f, 0.0f};
    stand.z = Scene::GetTerrainHeight(stand);
    red->SetTransform(&stand, nullptr);
    RunQuants(50);
    // The point lies behind him and a little to his side.
    const Vector3 x = red->GetPlacement().X;
    Vector3 point{stand.x - x.x * 300.0f + x.y * 60.0f, stand.y - x.y * 300.0f - x.x * 60.0f, 0.0f};
    point.z = Scene::GetTerrainHeight(point) + 20.0f;
    Give(kPatrol, Order::eAttack::Create(eTarget(point), false));
    int q = 0;
    while (Shots(kPatrol) <= 0 && q < 50 * 20) {
        RunQuants(1);
        ++q;
    }
    EXPECT_GT(Shots(kPatrol), 0) << "no round in " << q << " quants";
    Scene::Manager()->Unload();
}

// A game saved mid-attack and mid-aimed-shot loads to the unsaved game's
// checksums: the orders go on from where they were, not from their start.
class ShippedWeaponOrdersSave : public ShippedWeaponOrders
{
protected:
    static constexpr const char* kSaves = "@/profiles/tester/save/";

    // The rifleman attacks the point by the crater and the sniper aims at the
    // red rifleman; saved at quant saveAt when it is given.
    // The states of both orders before each quant, when states is given.
    struct eStates
    {
        int shot, attack;
    };
    std::vector<uint32_t> Run(int quants, int saveAt, const std::string& folder, int shotState = 0,
                              int attackState = 0, std::vector<eStates>* states = nullptr)
    {
        std::vector<uint32_t> sums;
        Scene::eManager* manager = BeginDemo();
        EXPECT_NE(manager, nullptr);
        if (!manager)
            return sums;
        // The red squad fights by the start meanwhile: saved at 307, the
        // truck's passenger 0x80E7, out by the truck and waiting to try his
        // escape from it again, lost the escapes he had counted and stood
        // where the unsaved one walked off at quant 449.
        Give(kWalker, Order::eWait::Create(120.0f));
        Give(kRed, Order::eWait::Create(120.0f));
        Vector3 open{2250.0f, 1400.0f, 0.0f};
        open.z = Scene::GetTerrainHeight(open);
        Unit(kRed)->SetTransform(&open, nullptr);
        Vector3 post{1730.0f, 1400.0f, 0.0f};
        post.z = Scene::GetTerrainHeight(post);
        const Vector3 east{1.0f, 0.0f, 0.0f};
        Unit(kSniper)->SetTransform(&post, &east);
        Vector3 stand{3606.65f, 3805.25f, 0.0f};
        stand.z = Scene::GetTerrainHeight(stand);
        Unit(kGunner)->SetTransform(&stand, nullptr);
        eQuantControl::Instance().RunQuant();
        eTags rifle;
        rifle.Parse("rifle", ' ');
        Give(kSniper, Order::eAimedShot::Create(rifle, eTarget(Unit(kRed), eTag())));
        Give(kGunner, Order::eAttack::Create(eTarget(ByTheCrater()), false));
        const auto now = [] {
            const auto* shot = dynamic_cast<const Order::eAimedShot*>(Unit(kSniper)->GetBrain()->GetCurrentOrder());
            const auto* attack = dynamic_cast<const Order::eAttack*>(Unit(kGunner)->GetBrain()->GetCurrentOrder());
            return eStates{shot ? shot->state : -1, attack ? attack->state : -1};
        };
        for (int q = 0; q < quants; ++q) {
            if (states)
                states->push_back(now());
            if (q == saveAt) {
                // The orders under way when saved, in the states asked for.
                const eStates at = now();
                EXPECT_EQ(at.shot, shotState) << "the aimed shot";
                EXPECT_EQ(at.attack, attackState) << "the attack";
                manager = SaveAndContinue(*manager, kSaves, folder);
                EXPECT_NE(manager, nullptr);
                if (!manager)
                    return sums;
            }
            eQuantControl::Instance().RunQuant();
            sums.push_back(Scene::GetScene()->GetQuantChecksum());
        }
        Scene::Manager()->Unload();
        return sums;
    }
    SceneTest::eTesterProfile profile;
};

TEST_F(ShippedWeaponOrdersSave, SavedMidAttackAndMidAimLoadsToTheUnsavedChecksums)
{
    // The sniper waiting for his rifle, aiming (one quant in the open),
    // firing, and gone; the rifleman loading and firing bursts, then, his
    // one magazine spent, at the reload that finds none. Each save falls on
    // the first quant of the unsaved run (from a floor on) that shows its
    // states, so a shift in the demo's course moves the quant, not the case.
    using Order::eAimedShot;
    using Order::eAttack;
    constexpr int kLength = 700;
    std::vector<eStates> states;
    Run(kLength, -1, std::string(), 0, 0, &states);
    ASSERT_EQ(states.size(), size_t(kLength));
    const struct
    {
        int from, shotState, attackState;
    } cases[] = {{60, 0, eAttack::StateFire},
                 {0, eAimedShot::StateAim, eAttack::StateFire},
                 {0, eAimedShot::StateShot, eAttack::StateFire},
                 {0, -1, eAttack::StateReload}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.from << ", states " << c.shotState << " " << c.attackState);
        int saveAt = -1;
        for (int q = c.from; q < kLength - 300 && saveAt < 0; ++q)
            if (states[size_t(q)].shot == c.shotState && states[size_t(q)].attack == c.attackState)
                saveAt = q;
        ASSERT_GE(saveAt, 0) << "the orders pass through these states";
        SCOPED_TRACE(saveAt);
        const std::vector<uint32_t> unsaved = Run(saveAt + 300, -1, std::string());
        const std::vector<uint32_t> loaded =
            Run(saveAt + 300, saveAt, std::string(kSaves) + "mid_attack_" + std::to_string(saveAt) + "/", c.shotState,
                c.attackState);
        ASSERT_EQ(loaded.size(), unsaved.size());
        for (size_t q = 0; q < unsaved.size(); ++q)
            ASSERT_EQ(loaded[q], unsaved[q]) << "quant " << q;
    }
}

} // namespace
