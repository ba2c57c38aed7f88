// The soldiers' location states in the shipped demo with "ai_tree" on: the
// tree's labels reach the brains' event logs (dbg_ai) as they fight, and
// two runs of the same start make the same draws and checksums quant by
// quant (the tree draws only from the synchronised generator).
#include "SceneFixture.h"

#include "ai/humans/eHumanLocations.h"
#include "core/eQuantControl.h"
#include "scene/battle/eScene.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/eBrain.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace {

class ShippedMindTree : public SceneTest::eShippedFixture
{
protected:
    void SetUp() override
    {
        eShippedFixture::SetUp();
        m_treeWas = Human::TreeStatesOn();
        Human::SetTreeStatesOn(true);
        *Core::eConsoleVar::Find<int>("dbg_ai") = 1;
    }
    void TearDown() override
    {
        Human::SetTreeStatesOn(m_treeWas);
        eShippedFixture::TearDown();
    }
    // The switch as the fixture found it, put back when the case ends.
    bool m_treeWas = true;
    // Every state path a soldier's brain logged.
    static std::set<std::string> LoggedPaths()
    {
        std::set<std::string> paths;
        for (const auto& [id, actor] : Scene::ActorsById())
            if (const Actor::eBrain* brain = actor ? actor->GetBrain() : nullptr)
                for (const Actor::eBrain::eLogEntry& entry : brain->EventLog())
                    paths.insert(entry.text);
        return paths;
    }
    static bool AnyContains(const std::set<std::string>& paths, const char* part)
    {
        for (const std::string& path : paths)
            if (path.find(part) != std::string::npos)
                return true;
        return false;
    }
    static std::vector<uint32_t> Checksums(int quants)
    {
        std::vector<uint32_t> sums;
        for (int q = 0; q < quants; ++q) {
            RunQuants(1);
            sums.push_back(Scene::GetScene()->GetQuantChecksum());
        }
        return sums;
    }
};

} // namespace

TEST_F(ShippedMindTree, TheDemoSoldiersRunTheirLocationStates)
{
    StartDemo();
    RunQuants(50 * 40);
    const std::set<std::string> paths = LoggedPaths();
    ASSERT_FALSE(paths.empty()) << "no state logged a label";
    EXPECT_TRUE(AnyContains(paths, "/soldier/outdoors/")) << "open-ground states ran";
    EXPECT_TRUE(AnyContains(paths, "/soldier/outdoors/battle.attacking")) << "the open-ground battle fired";
    EXPECT_TRUE(AnyContains(paths, "_to_cover")) << "a battle move or detour went into cover";
    EXPECT_TRUE(AnyContains(paths, "/soldier/cover_")) << "a soldier in cover ran the cover states";
}

TEST_F(ShippedMindTree, TwoRunsOfTheSameStartGoTheSameWay)
{
    StartDemo();
    const std::vector<uint32_t> first = Checksums(50 * 20);
    SceneTest::ReleaseScene();
    eShippedFixture::SetUp();
    Human::SetTreeStatesOn(true);
    StartDemo();
    const std::vector<uint32_t> second = Checksums(50 * 20);
    ASSERT_EQ(first.size(), second.size());
    for (size_t q = 0; q < first.size(); ++q)
        ASSERT_EQ(first[q], second[q]) << "quant " << q;
}
