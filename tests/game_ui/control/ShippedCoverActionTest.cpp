// "cover" on the demo mission: the mouse ray's cover point (none for a
// ray of zero length or a hit high above the ground), the marks it sends
// and their pause while the mouse travels, and a squad spread over cover
// places around the clicked one.
#include "tests/scene_battle/SceneFixture.h"

#include "ai/orders/eCoverOrders.h"
#include "core/eClockTicks.h"
#include "game_ui/control/eActionKindSupport.h"
#include "game_ui/control/ePlayerActions.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/actor/eCoverPlace.h"
#include "units/eBrain.h"
#include "units/eOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace Interface::Action;
using Interface::Action::eTarget;

constexpr uint16_t kRifleman = 0x8000, kCrate = 0x8030, kTruck = 0x8007;

int64_t g_now = 0;
int64_t FakeClock()
{
    return g_now;
}

class ShippedCoverAction : public SceneTest::eShippedFixture
{
protected:
    void SetUp() override
    {
        eShippedFixture::SetUp();
        LoadActions();
        StartDemo();
        RunQuants(2);
        SetOrderWatch([this](eActor& unit, eOrder& order, int32_t mode, int32_t) {
            given.push_back({&unit, order.GetName(), mode, Vector2(0, 0)});
            if (auto* cover = dynamic_cast<Order::eMoveToCover*>(&order))
                given.back().at = cover->GetPlace().position;
        });
    }
    void TearDown() override
    {
        SetClockSource(nullptr);
        SetOrderWatch(nullptr);
        eShippedFixture::TearDown();
        ReleaseActions();
    }
    static eActor* Unit(uint16_t id) { return eActor::Cast(Scene::FindEntityById(id)); }
    // A ray straight down onto the ground point.
    static eTarget Down(const Vector3& point, float from = 400.0f)
    {
        eTarget target;
        target.anchor.SetPoint(point);
        target.rayStart = Vector3(point.x, point.y, point.z + from);
        target.rayEnd = Vector3(point.x, point.y, point.z - 100.0f);
        return target;
    }
    struct eGiven
    {
        eActor* unit;
        std::string order;
        int32_t mode;
        Vector2 at;
    };
    std::vector<eGiven> given;
};

} // namespace

// The ray's cover point: nothing for a ray of zero length; a click by the
// demo's crate gives a place once the cover data there is up to date.
TEST_F(ShippedCoverAction, TheMarksFollowTheMouseAndPauseWhileItTravels)
{
    eActor* rifleman = Unit(kRifleman);
    eGameEntity* crate = Scene::FindEntityById(kCrate);
    ASSERT_TRUE(rifleman && crate);
    eGeneric* cover = FindAction("cover");
    SetClockSource(&FakeClock);
    g_now = 1'000'000'000'000;
    SceneTest::eEventLog log({1067});

    Interface::Action::eTarget zero = Down(crate->GetPosition() + Vector3(30, 0, 0));
    zero.rayEnd = zero.rayStart;
    EXPECT_FALSE(cover->CanPerform(0, rifleman, zero));
    EXPECT_EQ(log.Count(1067), 0);

    // The first test asks the simulation for the cover data around the point.
    const Vector3 near = crate->GetPosition() + Vector3(24, 0, 0);
    cover->CanPerform(0, rifleman, Down(near));
    RunQuants(2);
    ASSERT_TRUE(cover->CanPerform(0, rifleman, Down(near)));
    ASSERT_GE(log.Count(1067), 1);
    auto marks = [&log] { return reinterpret_cast<const std::vector<Cover::ePlace>*>(log.firsts.back()); };
    EXPECT_TRUE(marks()->empty()) << "just arrived: the mouse counts as travelling";
    g_now += MsToTicks(250.0f);
    ASSERT_TRUE(cover->CanPerform(0, rifleman, Down(near)));
    EXPECT_EQ(marks()->size(), 1u) << "settled: the place is shown";
    // To the crate's other side, 48 world units on: hidden again for 0.2 s.
    const Vector3 other = crate->GetPosition() + Vector3(-24, 0, 0);
    ASSERT_TRUE(cover->CanPerform(0, rifleman, Down(other)));
    EXPECT_TRUE(marks()->empty());
    g_now += MsToTicks(150.0f);
    ASSERT_TRUE(cover->CanPerform(0, rifleman, Down(other)));
    EXPECT_TRUE(marks()->empty()) << "the pause still runs";
    g_now += MsToTicks(100.0f);
    ASSERT_TRUE(cover->CanPerform(0, rifleman, Down(other)));
    EXPECT_FALSE(marks()->empty());
}

TEST_F(ShippedCoverAction, ASquadSpreadsOverPlacesAroundTheClickedOne)
{
    // The long side of the demo's truck has room for the whole squad.
    eGameEntity* truck = Scene::FindEntityById(kTruck);
    ASSERT_NE(truck, nullptr);
    std::vector<eActor*> squad;
    for (uint16_t id : {0x8000, 0x8001, 0x8002, 0x8004})
        if (eActor* unit = Unit(id); unit && unit->GetPlayer() == 0 && eActor::IsFreeHuman(unit))
            squad.push_back(unit);
    ASSERT_EQ(squad.size(), 3u) << "the demo's three free riflemen";
    const Vector3 near = truck->GetPosition() + Vector3(-24, -72, 0);
    FindAction("cover")->Perform(squad, Down(near), 0);
    std::vector<eGiven> covers;
    for (const eGiven& g : given)
        if (g.order == "eMoveToCover")
            covers.push_back(g);
    ASSERT_EQ(covers.size(), 3u) << "one place each";
    EXPECT_EQ(covers.front().unit, squad.back()) << "the leader (the last unit) takes the clicked place";
    EXPECT_LT((covers.front().at - Vector2(near.x, near.y)).Length(), 20.0f);
    for (size_t i = 0; i < covers.size(); ++i)
        for (size_t j = i + 1; j < covers.size(); ++j) {
            EXPECT_NE(covers[i].unit, covers[j].unit);
            EXPECT_GT((covers[i].at - covers[j].at).Length(), 10.0f) << "no two share a place";
        }
    // Each soldier leaves, moves and takes cover, the first order replacing his current ones.
    for (eActor* unit : squad) {
        std::vector<std::string> names;
        for (const eGiven& g : given)
            if (g.unit == unit)
                names.push_back(g.order);
        if (names.empty())
            continue;
        ASSERT_EQ(names.size(), 3u);
        EXPECT_EQ(names[0], "eLeave");
        EXPECT_EQ(names[2], "eMoveToCover");
        EXPECT_TRUE(unit->GetBrain()->flags & Actor::eBrain::FlagStayInCover);
    }
}

// A ray onto the house's roof, which stands more than 30 world units over
// the ground, gives no cover; the ground by the crate, tested alike, does.
TEST_F(ShippedCoverAction, TheHousesRoofGivesNoCoverAndTheGroundByTheCrateDoes)
{
    eActor* rifleman = Unit(kRifleman);
    eGameEntity* house = Scene::FindEntityById(0x800a);
    eGameEntity* crate = Scene::FindEntityById(kCrate);
    ASSERT_TRUE(rifleman && house && crate);
    eGeneric* cover = FindAction("cover");
    SetClockSource(&FakeClock);
    g_now = 2'000'000'000'000;
    const Vector3 roof = house->GetPosition();
    const Vector3 beside = crate->GetPosition() + Vector3(24, 0, 0);
    // The first tests ask the simulation for the cover data around both points.
    for (const Vector3& at : {roof, beside}) {
        cover->CanPerform(0, rifleman, Down(at));
        RunQuants(2);
        g_now += MsToTicks(600.0f);
    }
    EXPECT_FALSE(cover->CanPerform(0, rifleman, Down(roof))) << "a hit high over the ground";
    EXPECT_TRUE(cover->CanPerform(0, rifleman, Down(beside)));
}

// Four free soldiers sent to cover behind the sandbag line: four places
// spaced along it, the leader (the last unit) at the clicked one, and each
// other soldier in turn given the nearest remaining place of all the pairs
// left (the greedy choice).
TEST_F(ShippedCoverAction, FourSoldiersTakeFourSpacedPlacesByGreedyNearest)
{
    // One of the broken truck's boarders joins the demo's three free riflemen.
    eActor* fourth = Unit(kMissionBoarders[0]);
    ASSERT_TRUE(fourth && fourth->GetBrain());
    fourth->GetBrain()->Reset(0x401);
    eGameEntity* bags = Scene::FindEntityById(0x8014);
    ASSERT_NE(bags, nullptr);
    fourth->Placement().T = bags->GetPosition() + Vector3(60, -120, 0);
    fourth->UpdatePlacementAll();
    std::vector<eActor*> squad;
    for (uint16_t id : {uint16_t(0x8000), uint16_t(0x8001), uint16_t(0x8002), uint16_t(0x8004), kMissionBoarders[0]})
        if (eActor* unit = Unit(id); unit && unit->GetPlayer() == 0 && eActor::IsFreeHuman(unit))
            squad.push_back(unit);
    ASSERT_EQ(squad.size(), 4u);
    std::vector<Vector2> from;
    for (eActor* unit : squad)
        from.push_back(unit->GetPosition().XY());
    const Vector3 near = bags->GetPosition() + Vector3(0, -16, 0);
    FindAction("cover")->Perform(squad, Down(near), 0);
    std::vector<eGiven> covers;
    for (const eGiven& g : given)
        if (g.order == "eMoveToCover")
            covers.push_back(g);
    ASSERT_EQ(covers.size(), 4u) << "one place each";
    EXPECT_EQ(covers.front().unit, squad.back()) << "the leader takes the clicked place";
    for (size_t i = 0; i < covers.size(); ++i) {
        float nearest = 1e9f;
        for (size_t j = 0; j < covers.size(); ++j)
            if (j != i)
                nearest = std::min(nearest, (covers[i].at - covers[j].at).Length());
        // The spacing that follows a choice makes up for its miss, and the
        // search's places run out along the bags: a later one may fall
        // closer than 30 to one taken.
        EXPECT_GT(nearest, 10.0f) << "place " << i << ": no two share a place";
        EXPECT_LT(nearest, 45.0f) << "place " << i << ": the group keeps together";
    }
    // The others' places in the order given: each the nearest pair left.
    std::vector<size_t> members{0, 1, 2};
    std::vector<Vector2> places;
    for (size_t k = 1; k < covers.size(); ++k)
        places.push_back(covers[k].at);
    for (size_t k = 1; k < covers.size(); ++k) {
        float best = 1e18f;
        for (size_t m : members)
            for (const Vector2& p : places)
                best = std::min(best, (from[m] - p).LengthSq());
        const auto member = std::find(squad.begin(), squad.end(), covers[k].unit) - squad.begin();
        ASSERT_LT(size_t(member), 3u);
        EXPECT_FLOAT_EQ((from[size_t(member)] - covers[k].at).LengthSq(), best) << "pair " << k;
        members.erase(std::find(members.begin(), members.end(), size_t(member)));
        places.erase(std::find_if(places.begin(), places.end(), [&](const Vector2& p) {
            return p.x == covers[k].at.x && p.y == covers[k].at.y;
        }));
    }
}
