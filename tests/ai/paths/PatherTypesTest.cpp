// Pather types from "/set/pather.set" and obstacle kinds from "obstacles":
// the defaults, the terrain factors, the flags, the errors naming the file
// and line, the warnings, and the agents made from a type or an actor.
#include "tests/ai/paths/PatherFixture.h"

#include "core/eErrors.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace PatherTest;

namespace {

// Adds nothing to the shared fixture. TEST_F takes the suite name from a fixture class, so these
// tests need one of their own.
class PatherTypes : public ePatherFixture
{
};

} // namespace

TEST_F(PatherTypes, ProfilesTakeTheirDefaultsAndTheirBlocks)
{
    // "bare" shows the defaults and "full" sets every block. A terrain entry is a name and a speed
    // factor, with an optional number that says whether strict agents may enter.
    LoadTypes(R"({pathers
  {Profile "bare"}
  {Profile "full" {Network} {LinearPath} {Human} {BattleCrusher} {SkipImpregnable} {Priority 3} {Radius 1.5}
    {Height 1 2 3 4 5 6 7 8 9 10 11 12 13 14 -1}
    {Terrain "ground" 0.5 "road" 2 "water" 0 "swamp" 1 0 "deep_water" 1 1}}
})");
    ASSERT_EQ(Pather::GetProfileCount(), 2u);
    const Pather::eProfile& bare = *Pather::GetProfile(0);
    EXPECT_EQ(bare.name, "bare");
    EXPECT_EQ(bare.radius, 30.0f);
    EXPECT_EQ(bare.flags, 0u);
    EXPECT_EQ(bare.terrainCost[0], -1.0f) << "undefined ground is impassable unless listed";
    for (int c = 1; c < 16; ++c)
        EXPECT_EQ(bare.terrainCost[c], 0.0f) << c;

    const Pather::eProfile& full = *Pather::GetProfile(1);
    // Five blocks without values set the five lowest bits: 1 + 2 + 4 + 8 + 16.
    EXPECT_EQ(full.flags, 31u);
    EXPECT_EQ(full.priority, 3);
    // Lengths in the file are in metres at 20 units each: 1.5 * 20 = 30.
    EXPECT_EQ(full.radius, 30.0f) << "1.5 m";
    EXPECT_EQ(full.heightCost[13], 14.0f);
    EXPECT_EQ(full.heightCost[14], -1.0f);
    // The cost is 1 / factor - 1, the extra per unit of length: 0.5 gives 1, 1 gives 0 and 2 gives
    // -0.5. Factor 0 cannot be divided by and gives -1, impassable.
    const struct
    {
        int terrainClass;
        float cost;
        int allowed;
    } cases[] = {
        {Scene::PPGround, 1.0f, 1},     // half speed: twice the cost per unit
        {Scene::PPRoad, -0.5f, 1},      // faster than normal: negative, so impassable
        {Scene::PPWater, -1.0f, 1},     // factor 0
        {Scene::PPSwamp, 0.0f, 0},      // passable, but not for strict agents
        {Scene::PPDeepWater, 0.0f, 1},  // the flag given as 1
        {Scene::PPShallowWater, 0.0f, 1},
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(full.terrainCost[c.terrainClass], c.cost) << c.terrainClass;
        EXPECT_EQ(full.terrainAllowed[c.terrainClass], c.allowed) << c.terrainClass;
    }
    // 255 stands for "not found", so it cannot be the index of a type.
    EXPECT_EQ(Pather::FindProfile("full"), 1);
    EXPECT_EQ(Pather::FindProfile("Full"), 255) << "names match exactly";
}

TEST_F(PatherTypes, BadFilesAreFatalNamingFileAndLine)
{
    const struct
    {
        const char* text;
        const char* message;
    } cases[] = {
        {"{pathers\n {Radius 1}}", "unexpected token\nfile \"/set/pather.set\", line 2"},
        {"{pathers\n {Profile \"a\"\n  {Speed 1}}}", "unexpected token\nfile \"/set/pather.set\", line 3"},
        {"{pathers\n {Profile \"a\"\n  {Height 1 2 3}}}", "Profile: \"Height\" needs 15 numbers\nfile \"/set/pather.set\", line 3"},
        {"{pathers {Profile \"a\" {Height 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0}}}", "Profile: \"Height\" needs 15 numbers"},
        {"{pathers {Profile \"a\" {Height 0 0 0 0 0 0 0 0 0 0 0 0 0 \"x\" 0}}}", "Profile: \"Height\" needs 15 numbers"},
    };
    // Line numbers count from 1 and point at the offending block, not at the start of its profile.
    // "Height" is refused with too few numbers, too many, or a text among them.
    for (const auto& c : cases) {
        Put(Pather::kProfilesFile, c.text);
        EXPECT_FATAL(Pather::LoadProfiles(), c.message);
    }
}

TEST_F(PatherTypes, AnUnknownTerrainNameWarnsAndNamesClassZero)
{
    TestSupport::LogCapture log;
    LoadTypes(R"({pathers {Profile "a" {Terrain "lava" 0.5}}})");
    EXPECT_TRUE(log.Contains("unknown terrain_pp type - lava"));
    // The entry is not dropped: its cost 1 / 0.5 - 1 = 1 replaces the -1 of class 0, so undefined
    // ground becomes passable for this type.
    EXPECT_FLOAT_EQ(Pather::GetProfile(0)->terrainCost[0], 1.0f);
}

TEST_F(PatherTypes, ObstacleKindsReadCostsAndFlagsByKey)
{
    // Has to exist before the load, as the warnings are written during it.
    TestSupport::LogCapture log;
    Obstacles(R"({obstacles
  {crate {walker 50} {tank 0x1F} {flag_human 0}}
  {wall}
  {fence {walker -1} {tank 7} {ghost 5} {flag_damage} {flag_crush_in_battle} {flag_skip_impregnable}}
  {mud {walker "soft"} {tank "12abc"} }
})");
    ASSERT_EQ(Pather::GetObstacleCount(), 4u);
    const Pather::eObstacle& crate = *Pather::GetObstacle(0);
    // Costs are indexed by pather type: "walker" is 0 and "tank" is 1.
    EXPECT_EQ(crate.cost[0], 50.0f);
    EXPECT_EQ(crate.cost[1], 31.0f) << "hexadecimal";
    EXPECT_EQ(crate.flags, uint32_t(Pather::ObstacleHuman)) << "only the key counts";
    const Pather::eObstacle& wall = *Pather::GetObstacle(1);
    EXPECT_EQ(wall.cost, std::vector<float>({100000.0f, 100000.0f})) << "a kind naming no type blocks every type";
    const Pather::eObstacle& fence = *Pather::GetObstacle(2);
    EXPECT_EQ(fence.cost[0], 100000.0f) << "a negative cost keeps it impassable";
    EXPECT_EQ(fence.cost[1], 7.0f) << "the keys after an unknown one still apply";
    // Three flags are set, 1 + 4 + 8; flag_human, the one with value 2, is not among them.
    EXPECT_EQ(fence.flags, 13u);
    EXPECT_TRUE(log.Contains("unknown pid \"ghost\" in obstacle \"fence\" description"));
    // Text that is no number must not make the kind free to cross.
    const Pather::eObstacle& mud = *Pather::GetObstacle(3);
    EXPECT_EQ(mud.cost[0], 100000.0f);
    // A number followed by other text is refused as a whole, not read as 12.
    EXPECT_EQ(mud.cost[1], 100000.0f);
    EXPECT_TRUE(log.Contains("cost \"soft\" of \"walker\" in obstacle \"mud\" is no number"));
    EXPECT_EQ(Pather::FindObstacle("fence"), 2);
    EXPECT_EQ(Pather::FindObstacle("gate"), 255);
    EXPECT_EQ(Pather::GetObstacle(4), nullptr);
    // The "not found" index gives null, so a failed FindObstacle can be passed straight on and
    // tested once.
    EXPECT_EQ(Pather::GetObstacle(255), nullptr);
}

TEST_F(PatherTypes, NoObstaclesNodeLeavesTheTableEmpty)
{
    Obstacles("");
    EXPECT_EQ(Pather::GetObstacleCount(), 0u);
}

TEST_F(PatherTypes, ATypeNamingNoProfileReadsTheDefaultNeverPastTheTable)
{
    LoadTypes("{pathers}");
    // With no profiles loaded even type 0 is out of range. The agent still gets a profile with the
    // default values, so code reading its radius or costs needs no null check.
    for (uint8_t type : {uint8_t(0), uint8_t(3), uint8_t(255)}) {
        const Pather::eAgent agent = Agent(type);
        ASSERT_NE(agent.profile, nullptr);
        EXPECT_EQ(agent.profile->radius, 30.0f);
        EXPECT_EQ(agent.profile->terrainCost[0], -1.0f);
    }
    Obstacles("{obstacles {crate {walker 5}}}");
    // A type outside the kind's cost list is blocked, not let through free.
    EXPECT_EQ(Pather::GetObstacle(0)->CostFor(255), 100000.0f);
}

TEST_F(PatherTypes, AgentsTakeTheirFlagsFromTypeAndActor)
{
    LoadTypes(R"({pathers {Profile "a" {SkipImpregnable}} {Profile "b" {BattleCrusher}}})");
    Pather::eAgent agent = Agent(0, Pather::AvoidHumans | 0x100);
    agent.SetType(0);
    EXPECT_EQ(agent.flags, uint32_t(Pather::SkipImpregnable | 0x100)) << "bits 0-4 cleared, higher bits kept";
    EXPECT_EQ(agent.entity, nullptr);

    eRefPtr<eActor> actor = MakeActor();
    // The type bits are cleared before 1 is set, so nothing of an earlier type mixes in.
    actor->SetActorFlag(eActor::FlagPatherMask, false);
    actor->SetActorFlag(1, true);
    brain->settings = 0;
    brain->flags |= Actor::eBrain::FlagInBattle;
    agent.SetEntity(actor.Get());
    EXPECT_EQ(agent.entity, actor.Get());
    EXPECT_EQ(agent.type, 1);
    // Profile "b" may crush, but the flag appears only with the brain in battle. Settings of 0 add
    // the strict terrain flag.
    EXPECT_EQ(agent.flags & 0x3F, uint32_t(Pather::StrictTerrain | Pather::CrushInBattle));
    brain->settings = 1;
    brain->flags &= ~Actor::eBrain::FlagInBattle;
    // Taking the same actor again has to drop both flags set before, not just add new ones.
    agent.SetEntity(actor.Get());
    EXPECT_EQ(agent.flags & 0x3F, 0u);
}

TEST_F(PatherTypes, PointsAreClampedIntoTheAgentsBox)
{
    Scene::Clippers().Common().world = eBoundingBox2(Vector2(0.0f, 0.0f), Vector2(100.0f, 50.0f));
    const Pather::eAgent agent = Agent(0);
    // The upper limits lie one unit inside the world box, so 100 becomes 99 and 50 becomes 49,
    // while the lower limits are 0 itself. A coordinate that is no number goes to the lower limit,
    // and an infinite one to the limit on its side.
    const struct
    {
        Vector2 in, out;
        bool moved;
    } cases[] = {
        {{10.0f, 10.0f}, {10.0f, 10.0f}, false},
        {{100.0f, 50.0f}, {99.0f, 49.0f}, true},
        {{99.0f, 49.0f}, {99.0f, 49.0f}, false},
        {{-5.0f, 60.0f}, {0.0f, 49.0f}, true},
        {{NAN, 20.0f}, {0.0f, 20.0f}, true},
        {{INFINITY, -INFINITY}, {99.0f, 0.0f}, true},
    };
    for (const auto& c : cases) {
        Vector2 p = c.in;
        EXPECT_EQ(agent.ClampToPatherBounds(p), c.moved) << c.in.x << " " << c.in.y;
        EXPECT_EQ(p.x, c.out.x);
        EXPECT_EQ(p.y, c.out.y);
    }
}
