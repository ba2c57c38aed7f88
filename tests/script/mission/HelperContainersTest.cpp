// The thirteen mission helper containers: each one there, empty, from the
// registration on, following the events it is built to follow; the section
// names the mission files use; and the waypoints' numeric names kept unique
// by their pool.
#include "script/mission/eHelper.h"
#include "script/mission/eHelperCameraPath.h"
#include "script/mission/eHelperContainers.h"
#include "script/mission/eHelperEdifice.h"
#include "script/mission/eHelperModifier.h"
#include "script/mission/eHelperReinforcement.h"
#include "script/mission/eHelperThreadExec.h"
#include "script/mission/eHelperTrigger.h"
#include "script/mission/eHelperEvent.h"
#include "script/mission/eHelperTasks.h"
#include "script/mission/eHelperVar.h"
#include "script/mission/eHelperWaypoint.h"
#include "script/mission/eHelperZones.h"

#include "TestSupport.h"
#include "core/eEventDispatcher.h"
#include "core/eEventMessage.h"
#include "core/eUIDManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace Helper;

namespace {

class eContainersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ReleaseMissionHelpers();
        RegisterMissionHelpers();
    }
    void TearDown() override
    {
        eEventMessage(kEventSceneDestroyed).Send();
        ReleaseMissionHelpers();
    }
};

bool Follows(const eEventable& object, int32_t id)
{
    const std::vector<eEventable*>* list = eEventDispatcher::Instance().Subscribers(id);
    return list && std::find(list->begin(), list->end(), &object) != list->end();
}

struct eExpected
{
    const eEventable* object;
    const char* section;
    std::vector<int32_t> events;
};

} // namespace

TEST_F(eContainersTest, EveryContainerStandsWithItsSectionAndEvents)
{
    const eExpected expected[] = {
        {&Triggers(), "triggers", {1010, 1056}},
        {&Waypoints(), "waypoints", {1012, 1010}},
        {&Zones(), "zone", {1012, 1013}},
        {&Events(), "event", {1008, 1010, 1023}},
        {&Trajectories(), "cameras", {1010, 1056}},
        {&Edifices(), "edifice", {1010, 1012, 1023}},
        {&Tasks(), "tasks", {1010}},
        {&Vars(), "vars", {1010}},
        {&Threads(), nullptr, {1013, 1023}},
        {&ModifierFiles(), "modifiers", {1010}},
        {&Functions(), "functions", {1010}},
        {&Reinforcements(), "reinforcements", {1010, 1023}},
    };
    const int32_t allEvents[] = {1008, 1010, 1012, 1013, 1023, 1056};
    for (const eExpected& entry : expected) {
        const std::string name = entry.section ? entry.section : "thread manager";
        if (const auto* helpers = dynamic_cast<const eHelpers*>(entry.object)) {
            ASSERT_NE(helpers->SectionName(), nullptr) << name;
            EXPECT_STREQ(helpers->SectionName(), entry.section);
        } else {
            EXPECT_EQ(entry.section, nullptr) << name << " is a helper container";
        }
        for (int32_t id : allEvents) {
            const bool wanted = std::count(entry.events.begin(), entry.events.end(), id) > 0;
            EXPECT_EQ(Follows(*entry.object, id), wanted) << name << " and event " << id;
        }
    }
    EXPECT_EQ(Waypoints().Size(), 0u);
    EXPECT_EQ(Vars().Size(), 0u);
    EXPECT_EQ(WaypointIds().GetCapacity(), kWaypointIds);
    for (int id : {0, 12, 8191})
        EXPECT_FALSE(WaypointIds().IsUsed(id));
}

// Containers built in their order follow an event in that order too.
TEST_F(eContainersTest, AnEventReachesTheContainersInConstructionOrder)
{
    const std::vector<eEventable*>* list = eEventDispatcher::Instance().Subscribers(kEventSceneDestroyed);
    ASSERT_NE(list, nullptr);
    const eEventable* order[] = {&Triggers(), &Waypoints(), &Events(), &Trajectories(), &Edifices(),
                                 &Tasks(), &Vars(), &ModifierFiles(), &Functions(), &Reinforcements()};
    auto previous = list->begin();
    for (const eEventable* object : order) {
        const auto found = std::find(list->begin(), list->end(), object);
        ASSERT_NE(found, list->end());
        EXPECT_TRUE(found >= previous);
        previous = found;
    }
}

TEST_F(eContainersTest, NumericWaypointNamesComeFromThePoolAndGoBack)
{
    eWaypoints& waypoints = Waypoints();
    waypoints.Create("12");
    EXPECT_TRUE(WaypointIds().IsUsed(12));
    EXPECT_FATAL(waypoints.Create("12"), "Can't use waypoint id, it already used");
    // Leading zeros name the same number.
    EXPECT_FATAL(waypoints.Create("012"), "Can't use waypoint id, it already used");
    EXPECT_TRUE(waypoints.Destroy(eRemapableId("12")));
    EXPECT_FALSE(WaypointIds().IsUsed(12));
    EXPECT_NE(waypoints.Find(eRemapableId(waypoints.Create("12").Name())), nullptr);

    // Unnamed ones take distinct free numbers, never the taken 12.
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i)
        names.push_back(waypoints.Create().Name().Str());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
    EXPECT_EQ(std::count(names.begin(), names.end(), "12"), 0);
    for (const std::string& name : names) {
        ASSERT_TRUE(IsNumericName(name)) << name;
        EXPECT_LT(std::stoi(name), kWaypointIds);
    }
}

TEST_F(eContainersTest, OtherNamesMustBeUniqueAndNumbersInRange)
{
    eWaypoints& waypoints = Waypoints();
    waypoints.Create("bridge");
    EXPECT_FATAL(waypoints.Create("bridge"), "waypoint ID must be unique");
    EXPECT_FATAL(waypoints.Create("BRIDGE"), "waypoint ID must be unique");
    waypoints.Create("8191");
    // Beyond the pool a number takes no slot: no allocated id can be the same.
    waypoints.Create("8192");
    waypoints.Create("99999999999999999999");
    EXPECT_NE(waypoints.Find(eRemapableId("8192")), nullptr);
    EXPECT_FATAL(waypoints.Create("8192"), "waypoint ID must be unique");
    // A name that is not all digits takes no number.
    waypoints.Create("12a");
    EXPECT_FALSE(WaypointIds().IsUsed(12));
}

// The scene's end takes the waypoints and gives every number back.
TEST_F(eContainersTest, TheSceneEndEmptiesWaypointsAndThePool)
{
    Waypoints().Create("7");
    Waypoints().Create();
    eEventMessage(kEventSceneDestroyed).Send();
    EXPECT_EQ(Waypoints().Size(), 0u);
    Waypoints().Create("7");
    EXPECT_TRUE(WaypointIds().IsUsed(7));
}

TEST_F(eContainersTest, AFullPoolIsAClearError)
{
    for (int i = 0; i < kWaypointIds; ++i)
        Waypoints().Create();
    EXPECT_FATAL(Waypoints().Create(), "No free waypoint id");
}

// Two scenes in a row, and two registrations: the waypoints still held when
// the helpers go give their numbers back to a pool that is still there, and
// every container comes back empty.
TEST_F(eContainersTest, ContainersSurviveTwoScenesAndTwoRegistrations)
{
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Waypoints().Create("12");
        Waypoints().Create("bridge");
        Waypoints().Create();
        eEventMessage(kEventSceneDestroyed).Send();
        EXPECT_EQ(Waypoints().Size(), 0u);
        EXPECT_FALSE(WaypointIds().IsUsed(12));
        Waypoints().Create("12");
        Waypoints().Create("bridge");
        // Released with waypoints in it: the pool goes after them.
        ReleaseMissionHelpers();
        EXPECT_FATAL(Waypoints(), "The mission helpers are not registered");
        RegisterMissionHelpers();
        EXPECT_EQ(Waypoints().Size(), 0u);
        EXPECT_FALSE(WaypointIds().IsUsed(12));
        EXPECT_TRUE(Follows(Reinforcements(), kEventQuant));
    }
}
