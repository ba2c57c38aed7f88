// The loading progress (nesting, weighted steps, the counted scene files)
// and the load tips (the draw by weight, the last tip, the synchronised
// generator left alone).
#include "core/XRnd.h"
#include "core/eEventable.h"
#include "data/eSDLReader.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "scene/eLoadingProgress.h"
#include "scene/eSceneTips.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct eProgressEvents : eEventable
{
    std::vector<int32_t> ids;
    std::vector<std::string> steps;
    eProgressEvents()
    {
        Subscribe(Scene::kEventProgressBegin);
        Subscribe(Scene::kEventProgressStep);
        Subscribe(Scene::kEventProgressEnd);
    }
    void OnEvent(eEventMessage& message) override
    {
        ids.push_back(message.id);
        if (message.id == Scene::kEventProgressStep)
            steps.push_back(eEventMessage::ToPointer<const char>(message.a));
    }
};

class eFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        IO::Repository::Reset();
        m_folder = TestSupport::ScratchFolder("loading_progress");
    }
    void TearDown() override
    {
        Scene::TipList().Clear();
        IO::Repository::Reset();
    }
    void Put(const std::string& name, const std::string& text)
    {
        const std::filesystem::path path = m_folder / std::to_string(++m_count);
        std::ofstream(path, std::ios::binary) << text;
        IO::Repository::RegisterFile(path.string(), IO::RepositoryKey(name));
    }
    std::filesystem::path m_folder;
    int m_count = 0;
};

} // namespace

TEST(LoadingProgress, StepsCountOnlyInsideTheOutermostBeginAndEnd)
{
    Scene::eLoadingProgress progress;
    eProgressEvents events;
    progress.Step("before", 1.0f);
    EXPECT_EQ(progress.done, 0.0f);
    EXPECT_TRUE(events.ids.empty());

    progress.BeginSaving();
    progress.AddTotal(4.0f);
    progress.BeginLoading();
    EXPECT_EQ(progress.mode, Scene::eLoadingProgress::Saving) << "an inner begin keeps the outer mode";
    progress.Step("half", 2.0f);
    EXPECT_FLOAT_EQ(progress.fraction, 0.5f);
    progress.End();
    EXPECT_EQ(progress.mode, Scene::eLoadingProgress::Saving);
    progress.End();
    EXPECT_EQ(progress.mode, Scene::eLoadingProgress::Idle);
    EXPECT_EQ(progress.total, 0.0f);
    EXPECT_EQ(events.ids, (std::vector<int32_t>{1044, 1043, 1045}));
    EXPECT_EQ(events.steps, std::vector<std::string>{"half"});
    progress.End();
    EXPECT_EQ(progress.depth, 0) << "an unmatched end is harmless";
}

TEST_F(eFilesTest, CountingAFileAddsForEveryTopLevelEntityAndHumanBlock)
{
    Put("/map/x/map", R"({map
  {Entity "a" {Position 1 2 {Entity "nested"}}}
  {entity "b"}
  {Clips {"[auto]"}}
  {ENTITY "c"}
  {Human "rifleman"}
})");
    Scene::eLoadingProgress progress;
    progress.CountFile("/map/x/map");
    EXPECT_FLOAT_EQ(progress.total, 9.2f);
}

TEST_F(eFilesTest, TipsAreDrawnByWeightAmongThoseThatFitAndNotTheLastOne)
{
    Put("/set/tips.set", R"({tips
  {"single" "tips/often" 3}
  {"single demo" "tips/rare"}
}
{TIPS {"multi" "tips/network" 5}})");
    Scene::eTipList& list = Scene::TipList();
    list.Load();
    ASSERT_EQ(list.Tips().size(), 3u);
    EXPECT_EQ(list.Tips()[1].weight, 1);

    eTags single;
    single.Insert(eTag("single"));
    std::string last;
    for (int i = 0; i < 200; ++i) {
        XRnd::Draw("test");
        const std::string picked = list.Pick(single);
        EXPECT_NE(picked, "tips/network") << "it shares no tag with the context";
        EXPECT_NE(picked, last) << "two loads in a row never show the same tip while another fits";
        last = picked;
    }
    bool network = false;
    for (int i = 0; i < 200 && !network; ++i) {
        XRnd::Draw("test");
        network = list.Pick(eTags()) == "tips/network";
    }
    EXPECT_TRUE(network) << "an empty context lets every tip compete";
}

TEST_F(eFilesTest, WeightsDecideTheDrawWhenTheLastTipDoesNotFit)
{
    Put("/set/tips.set", R"({tips {"single" "tips/a" 3} {"single demo" "tips/b" 1} {"multi" "tips/c"}})");
    Scene::eTipList& list = Scene::TipList();
    list.Load();
    eTags single;
    single.Insert(eTag("single"));
    eTags multi;
    multi.Insert(eTag("multi"));
    int a = 0;
    const int draws = 8000;
    for (int i = 0; i < draws; ++i) {
        EXPECT_EQ(list.Pick(multi), "tips/c");
        a += list.Pick(single) == "tips/a";
    }
    EXPECT_NEAR(double(a) / draws, 0.75, 0.03) << "weight 3 against 1";
}

TEST_F(eFilesTest, ALoneTipShownLastLeavesNothingAndPickingLeavesTheSyncedGeneratorAlone)
{
    Put("/set/tips.set", R"({tips {"single" "tips/only"}})");
    Scene::eTipList& list = Scene::TipList();
    list.Load();
    eTags single;
    single.Insert(eTag("single"));
    const uint32_t seed = XRnd::synced.Seed(), count = XRnd::synced.Count();
    const uint32_t localCount = XRnd::local.Count();
    XRnd* previous = XRnd::SetCurrent(&XRnd::synced);
    EXPECT_EQ(list.Pick(single), "tips/only");
    EXPECT_EQ(list.Pick(single), "") << "nothing fits";
    EXPECT_EQ(list.Last(), "");
    EXPECT_EQ(list.Pick(single), "tips/only");
    EXPECT_TRUE(XRnd::IsSyncedCurrent()) << "the previous generator is current again";
    XRnd::SetCurrent(previous);
    EXPECT_EQ(XRnd::synced.Seed(), seed);
    EXPECT_EQ(XRnd::synced.Count(), count);
    EXPECT_EQ(XRnd::local.Count(), localCount + 2) << "one local draw a pick that had candidates";
}

TEST_F(eFilesTest, EachPickDrawsAfreshFromTheLocalGenerator)
{
    // Two tips that fit and no last one: with nothing else drawing between
    // loads, the picks still follow the local generator's own sequence.
    Put("/set/tips.set", R"({tips {"single" "tips/a"} {"single" "tips/b"} {"single" "tips/c"} {"single" "tips/d"}})");
    Scene::eTipList& list = Scene::TipList();
    list.Load();
    eTags single;
    single.Insert(eTag("single"));
    XRnd::local.Restore(12345, 0);
    XRnd expected;
    expected.Restore(12345, 0);
    std::string last;
    for (int i = 0; i < 50; ++i) {
        // The candidates are the tips but the last one, in file order.
        std::vector<std::string> candidates;
        for (const char* key : {"tips/a", "tips/b", "tips/c", "tips/d"})
            if (key != last)
                candidates.push_back(key);
        const std::string want = candidates[expected.Step() % candidates.size()];
        last = list.Pick(single);
        ASSERT_EQ(last, want) << i;
    }
    EXPECT_EQ(XRnd::local.Count(), 50u);
}

TEST_F(eFilesTest, ATipsFileWithAnotherBlockWordIsFatal)
{
    Put("/set/tips.set", R"({hints {"single" "tips/x"}})");
    EXPECT_FATAL(Scene::TipList().Load(), "unexpected token");
    Put("/set/tips.set", R"({tips {"single" 3}})");
    EXPECT_FATAL(Scene::TipList().Load(), "String expected!");
    TestSupport::LogCapture log;
    Scene::TipList().Load("/set/none.set");
    EXPECT_TRUE(log.Contains("/set/none.set not found", 2));
}
