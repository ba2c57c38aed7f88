// The demo mission's script in the real quant loop: the "start" trigger
// fires at the first check of play, raises "go" after 3 s and calls
// "count_waves", which counts "wave" up to 3 over 30 s. A save taken in the
// middle holds the waiting thread, and its load resumes it on time; two
// runs from one seed keep every quant's checksum.
#include "SceneFixture.h"
#include "core/XRnd.h"
#include "core/eQuantControl.h"
#include "core/eTag.h"
#include "data/eSDLWriter.h"
#include "io/eIOStreamMemory.h"
#include "profile/eProfiles.h"
#include "scene/battle/eSaveInfo.h"
#include "scene/battle/eScene.h"
#include "scene/battle/eSceneManager.h"
#include "script/mission/eHelper.h"
#include "script/mission/eHelperEvent.h"
#include "script/mission/eHelperThreadExec.h"
#include "script/mission/eHelperVar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr const char* kSaves = "@/profiles/tester/save/";

using SceneTest::eTesterProfile;

// What one run saw: when "go" turned on and each wave was counted (game
// time from the first quant of play), and every quant's checksum.
struct eRun
{
    int32_t go = -1;
    std::vector<int32_t> waves;
    std::vector<uint32_t> sums;
    std::string threads;
};

class ShippedScript : public SceneTest::eShippedFixture
{
protected:
    Scene::eManager* StartDemo() { return BeginDemo(); }
    Scene::eManager* Continue(const std::string& folder) { return ContinueSave(kSaves, folder); }
    // What the saved game's "Threads" block holds.
    static std::string SavedThreads()
    {
        IO::eMemoryStream stream(256);
        {
            eSDLWriter writer(stream);
            Helper::Threads().Save(writer);
            writer.Close();
        }
        return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    }
    static int Wave()
    {
        const Helper::eVarInt* wave = Helper::Vars().FindByName("wave");
        return wave ? wave->value : -1;
    }
    static bool Go()
    {
        const std::optional<bool> state = Helper::Events().GetState(eTag("go"));
        return state && *state;
    }
    // The quants of 31 s of play, saved and loaded back at saveAtMs when it is not negative.
    eRun Run(int32_t saveAtMs, const std::string& folder)
    {
        eRun run;
        Scene::eManager* manager = StartDemo();
        const int32_t start = eQuantControl::Instance().GetGameTime();
        bool saved = false;
        while (eQuantControl::Instance().GetGameTime() - start < 31000) {
            const int32_t now = eQuantControl::Instance().GetGameTime() - start;
            if (saveAtMs >= 0 && !saved && now >= saveAtMs) {
                saved = true;
                run.threads = SavedThreads();
                manager->SaveGame(folder);
                EXPECT_TRUE(manager->SaveSucceeded());
                manager->Unload();
                EXPECT_EQ(Helper::Threads().Executers().size(), 0u);
                manager = Continue(folder);
                if (!manager)
                    return run;
            }
            eQuantControl::Instance().RunQuant();
            const int32_t at = eQuantControl::Instance().GetGameTime() - start;
            if (run.go < 0 && Go())
                run.go = at;
            while (int(run.waves.size()) < Wave())
                run.waves.push_back(at);
            run.sums.push_back(Scene::GetScene()->GetQuantChecksum());
        }
        Scene::Manager()->Unload();
        return run;
    }
};

} // namespace

TEST_F(ShippedScript, StartRaisesGoAtThreeSecondsAndCountsThreeWavesByThirty)
{
    const eRun run = Run(-1, std::string());
    // Within a quant of the marks: the trigger's first check comes in the
    // first quant of play, and the function's delays follow one another.
    EXPECT_GE(run.go, 3000);
    EXPECT_LE(run.go, 3040);
    ASSERT_EQ(run.waves.size(), 3u);
    for (int wave = 0; wave < 3; ++wave) {
        EXPECT_GE(run.waves[size_t(wave)], 10000 * (wave + 1)) << wave;
        EXPECT_LE(run.waves[size_t(wave)], 10000 * (wave + 1) + 40) << wave;
    }
}

TEST_F(ShippedScript, ASaveAtFifteenSecondsKeepsTheWaitingThreadAndItsLoadResumesIt)
{
    const eTesterProfile profile;
    const eRun plain = Run(-1, std::string());
    const eRun first = Run(15000, std::string(kSaves) + "first/");
    EXPECT_NE(first.threads.find("{trigger \"start\""), std::string::npos) << first.threads;
    EXPECT_NE(first.threads.find("{origin \"count_waves\""), std::string::npos);
    EXPECT_NE(first.threads.find("{delay "), std::string::npos);
    EXPECT_EQ(first.go, plain.go);
    EXPECT_EQ(first.waves, plain.waves);
    // Two runs from one seed, each saved and loaded at the same time.
    const eRun second = Run(15000, std::string(kSaves) + "second/");
    ASSERT_EQ(second.sums.size(), first.sums.size());
    EXPECT_EQ(second.sums, first.sums);
    EXPECT_EQ(second.waves, first.waves);
}
