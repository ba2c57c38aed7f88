// Units who meet on the way in the running demo mission: two blue soldiers
// walking head-on or across each other's way both reach their points with
// their orders running and neither is thrown into the simulation; a truck
// that runs into an enemy soldier still throws him; a rifleman loading his
// rifle runs from a grenade at once.
#include "SceneFixture.h"

#include "ai/orders/eGrenadeOrder.h"
#include "ai/orders/eMovementOrders.h"
#include "ai/paths/ePP_Probe.h"
#include "core/eQuantControl.h"
#include "entity/eGameEntity.h"
#include "entity/terrain/eTerritory.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/actor/eActorCover.h"
#include "units/actor/eFsm.h"
#include "units/chassis/eChassis.h"
#include "units/eBrain.h"
#include "units/eOrderComplex.h"
#include "units/weapons/eAmmo.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>
#include <cstdio>

namespace {

constexpr float kMetre = 20.0f;

float Planar(const Vector3& a, const Vector2& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

class ShippedWalkers : public SceneTest::eShippedFixture
{
protected:
    static eActor* Unit(uint16_t id) { return eActor::Cast(Scene::FindEntityById(id)); }
    static void Put(eActor& unit, const Vector2& at)
    {
        const Vector3 p(at.x, at.y, 0.0f);
        unit.Placement().T = Vector3(at.x, at.y, Scene::GetTerrainHeight(p));
        unit.UpdatePlacementAll();
    }
    // Right after the start, his rifle still loading: the rifleman a metre
    // from the mission's burning grenade, told to get away from it. False
    // when the scene is not as the case needs.
    static bool SendFromTheGrenade()
    {
        RunQuants(5);
        SetRedSquadAside();
        SetPatrolAside();
        SetBoardersAside();
        eActor* unit = Unit(0x8000);
        eGameEntity* grenade = Scene::FindEntityById(0x8020);
        if (!unit || !unit->GetBrain() || !Reloading(*unit) || !grenade || grenade->IsDead())
            return false;
        unit->GetBrain()->Reset(0x401);
        // His own brain decides, not the player's.
        unit->GetBrain()->settings &= ~3u;
        unit->GetCover().Release();
        const Vector3 g = grenade->GetPosition();
        Put(*unit, Vector2(g.x + kMetre, g.y));
        eActor::OrderMode mode;
        mode.flags = 4 | 1;
        return unit->AddOrder(Order::eAvoidGrenade::Create(grenade), mode) != nullptr && Reloading(*unit);
    }
    // The demo with its shooting parties out of the way and the rifles loaded.
    void StartQuiet()
    {
        StartDemo();
        ASSERT_TRUE(QuietTheStartedDemo());
    }
};

} // namespace

// Each walks ten metres; their ways meet half way, where they come at the
// same time. Friends on their own orders are not met by the collision: a
// touch would put both into the simulation, which ends their orders.
TEST_F(ShippedWalkers, TwoFriendsWhoseWaysMeetBothArriveOnTheirOrders)
{
    struct eCase
    {
        const char* what;
        Vector2 from[2], to[2];
    };
    const Vector2 c(1320.0f, 1620.0f);
    const float h = 5.0f * kMetre;
    const eCase cases[] = {
        {"head-on on one line", {{c.x - h, c.y}, {c.x + h, c.y}}, {{c.x + h, c.y}, {c.x - h, c.y}}},
        {"head-on a shoulder apart", {{c.x - h, c.y}, {c.x + h, c.y + 6.0f}}, {{c.x + h, c.y}, {c.x - h, c.y + 6.0f}}},
        {"across at right angles", {{c.x - h, c.y}, {c.x, c.y - h}}, {{c.x + h, c.y}, {c.x, c.y + h}}},
        {"one overtaking the other", {{c.x - h, c.y}, {c.x - h + 30.0f, c.y}}, {{c.x + h, c.y}, {c.x + h - 40.0f, c.y}}},
    };
    const uint16_t ids[2] = {0x8000, 0x8001};
    for (const eCase& k : cases) {
        SCOPED_TRACE(k.what);
        StartQuiet();
        eActor* men[2] = {Unit(ids[0]), Unit(ids[1])};
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(men[i] && men[i]->GetBrain());
            men[i]->GetBrain()->Reset(0x401);
            men[i]->GetCover().Release();
            Put(*men[i], k.from[i]);
            Pather::eAgent agent;
            agent.SetEntity(men[i]);
            ASSERT_FALSE(Pather::IsBlocked(agent, k.to[i])) << "free ground at the goal";
        }
        RunQuants(1);
        for (int i = 0; i < 2; ++i) {
            eActor::OrderMode mode;
            mode.flags = 1;
            ASSERT_NE(men[i]->AddOrder(Order::eMoveTask::Create(k.to[i]), mode), nullptr);
        }
        bool thrown[2] = {false, false}, lost[2] = {false, false}, in[2] = {false, false};
        for (int q = 0; q < 1500 && !(in[0] && in[1]); ++q) {
            RunQuants(1);
            for (int i = 0; i < 2; ++i) {
                thrown[i] = thrown[i] || men[i]->IsSimulating();
                in[i] = in[i] || Planar(men[i]->GetPosition(), k.to[i]) < 0.5f * kMetre;
                const eOrder* order = men[i]->GetBrain()->GetCurrentOrder();
                if (!in[i] && !dynamic_cast<const Order::eMoveTask*>(order))
                    lost[i] = true;
            }
        }
        for (int i = 0; i < 2; ++i) {
            EXPECT_FALSE(thrown[i]) << i << " was thrown into the simulation";
            EXPECT_FALSE(lost[i]) << i << " lost his order on the way";
            EXPECT_TRUE(in[i]) << i << " stopped " << Planar(men[i]->GetPosition(), k.to[i]) << " wu short";
        }
        Scene::Manager()->Unload();
    }
}

// The convoy truck under way and a man set just before its bumper: an enemy
// is met and thrown into the simulation; a friend only when the player
// drives the truck himself: on their orders, units of one side keep apart
// by their paths and waits, not by the collision.
TEST_F(ShippedWalkers, ATruckThrowsTheSoldierItRunsIntoUnlessAFriendAndOnItsOrders)
{
    struct eCase
    {
        const char* what;
        uint16_t man;
        bool driven;
        bool thrown;
    };
    const eCase cases[] = {
        {"an enemy", 0x8012, false, true},
        {"a friend, the truck on its orders", 0x8002, false, false},
        {"a friend, the truck driven by the player", 0x8002, true, true},
    };
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.what);
        StartQuiet();
        eActor* truck = Unit(0x8080);
        eActor* man = Unit(c.man);
        ASSERT_TRUE(truck && truck->GetBrain() && man && man->GetBrain());
        ASSERT_EQ(truck->GetPlayer() == man->GetPlayer(), c.man == 0x8002);
        truck->GetBrain()->GetOrders().Truncate(0);
        man->GetBrain()->Reset(0x401);
        man->GetCover().Release();
        const Vector3 at = truck->GetPosition();
        const Vector2 goal(at.x - 40.0f * kMetre, at.y);
        Pather::eAgent agent;
        agent.SetEntity(truck);
        Pather::ePath path;
        Pather::MakeDirectPath(agent, goal, path);
        path.done = true;
        ASSERT_GE(path.points.size(), 2u);
        eActor::OrderMode mode;
        mode.flags = 1;
        ASSERT_NE(truck->AddOrder(Order::eMove::Create(path, Order::eMove::OptionDirect), mode), nullptr);
        // It turns round first; then, driving west, it finds him there.
        RunQuants(250);
        const Vector3 x = truck->GetPlacement().X;
        const float length = std::hypot(x.x, x.y);
        ASSERT_GT(length, 0.0f);
        const Vector2 ahead(x.x / length, x.y / length);
        ASSERT_LT(ahead.x, -0.8f) << "heading west";
        if (c.driven)
            truck->GetChassis().manualBits |= Actor::eChassis::ManualControl;
        const Vector3 t = truck->GetPosition();
        Put(*man, Vector2(t.x + ahead.x * 3.0f * kMetre, t.y + ahead.y * 3.0f * kMetre));
        bool thrown = false;
        for (int q = 0; q < 50 && !thrown; ++q) {
            RunQuants(1);
            thrown = man->IsSimulating();
        }
        EXPECT_EQ(thrown, c.thrown) << "the truck " << Planar(truck->GetPosition(), goal) << " wu short of its goal";
        truck->GetChassis().manualBits &= ~uint32_t(Actor::eChassis::ManualControl);
        Scene::Manager()->Unload();
    }
}

// At the start the rifles load for about 2.5 s and their men stand for it;
// told to get away from a burning grenade a metre off, the rifleman is on
// his way within half a second, his loading or not.
TEST_F(ShippedWalkers, ARiflemanStillLoadingRunsFromAGrenadeAtOnce)
{
    StartDemo();
    ASSERT_TRUE(SendFromTheGrenade()) << "told while his rifle loads";
    eActor* unit = Unit(0x8000);
    const Vector3 from = unit->GetPosition();
    float moved = 0.0f;
    for (int q = 0; q < 25; ++q) {
        RunQuants(1);
        moved = std::max(moved, Planar(unit->GetPosition(), from.XY()));
    }
    EXPECT_GT(moved, 0.2f * kMetre) << "he stood in his loading";
    // The loading goes on by its time while he runs.
    const auto loading = [unit] {
        for (Actor::eWeapon* weapon : unit->GetWeaponry().GetWeapons())
            if (weapon && weapon->GetAmmo().IsBusy())
                return true;
        return false;
    };
    for (int q = 0; q < 150 && loading(); ++q)
        RunQuants(1);
    EXPECT_FALSE(loading()) << "the rifle still loads 3.5 s into the mission";
}

// Saved before the order's first step (its grenade and the loading read
// back before either runs again), as the run cuts his loading short, or
// while he runs with the rifle loading: the loaded game goes on to the
// unsaved one's checksums.
TEST_F(ShippedWalkers, ARunFromAGrenadeMidLoadSavedLoadsToTheUnsavedChecksums)
{
    SceneTest::eTesterProfile profile;
    constexpr const char* kSaves = "@/profiles/tester/save/";
    constexpr int kQuants = 80;
    const auto run = [&](int saveAfter, const std::string& folder) {
        std::vector<uint32_t> sums;
        Scene::eManager* manager = BeginDemo();
        EXPECT_NE(manager, nullptr);
        if (!manager || !SendFromTheGrenade()) {
            ADD_FAILURE() << "the scene is not as the case needs";
            return sums;
        }
        return ChecksumsSavingAt(manager, kQuants, saveAfter, kSaves, folder);
    };
    const std::vector<uint32_t> straight = run(-1, "");
    ASSERT_EQ(straight.size(), size_t(kQuants));
    struct eCase
    {
        const char* what;
        int saveAfter;
    };
    const eCase cases[] = {
        {"told, before his first step", 0}, {"as the run cuts the loading", 1}, {"on his way", 4}, {"kicking", 20}};
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint32_t> saved = run(c.saveAfter, std::string(kSaves) + "walkers_flee_" + std::to_string(c.saveAfter) + "/");
        ASSERT_EQ(saved.size(), straight.size());
        int split = -1;
        for (int q = 0; q < kQuants && split < 0; ++q)
            if (saved[size_t(q)] != straight[size_t(q)])
                split = q;
        EXPECT_EQ(split, -1) << "splits at " << split;
    }
}
