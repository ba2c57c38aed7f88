// A soldier saved just as he starts running: the loaded game plays his
// gait's clips in the unsaved game's order (the later clip of two on the
// same bones is the one that shows), quant by quant.
#include "SceneFixture.h"

#include "ai/humans/eHuman.h"
#include "ai/orders/eAnimationOrders.h"
#include "ai/orders/eMovementOrders.h"
#include "animation/eBoneAnimationSystem.h"
#include "core/eQuantControl.h"
#include "scene/battle/eScene.h"
#include "scene/battle/eSceneManager.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr uint16_t kRunner = 0x8012;
constexpr int kOrder = 20, kQuants = 60;

class ShippedGaitSave : public SceneTest::eShippedFixture
{
protected:
    // The playing clips of the runner, in the animation system's order.
    static std::string Clips()
    {
        std::string text;
        eActor* runner = eActor::Cast(Scene::FindEntityById(kRunner));
        Bone::eAnimationSystem* system = runner ? Order::AnimationsOf(runner) : nullptr;
        if (!system)
            return text;
        for (const auto& animator : system->GetAnimators())
            if (animator->IsPlaying())
                text += animator->GetDefinition()->GetName().Str() + std::string(" ");
        return text;
    }
    struct eRun
    {
        std::vector<std::string> clips;
        std::vector<uint32_t> sums;
    };
    eRun Run(int saveAt, const std::string& folder)
    {
        eRun run;
        StartDemo();
        LoadTheRiflesAtOnce();
        for (int q = 0; q < kQuants; ++q) {
            if (q == kOrder)
                if (eActor* runner = eActor::Cast(Scene::FindEntityById(kRunner))) {
                    const Vector3 at = runner->GetPosition();
                    eActor::OrderMode mode;
                    mode.flags = 1;
                    EXPECT_NE(runner->AddOrder(Order::eMoveTask::Create(Vector2(at.x + 600.0f, at.y)), mode), nullptr);
                }
            if (q == saveAt && !SaveAndContinue(*Scene::Manager(), "@/profiles/tester/save/", folder))
                return run;
            RunQuants(1);
            run.clips.push_back(Clips());
            run.sums.push_back(Scene::GetScene()->GetQuantChecksum());
        }
        Scene::Manager()->Unload();
        return run;
    }
};

TEST_F(ShippedGaitSave, ASoldierSavedAsHeStartsRunningPlaysHisGaitClipsInTheirOrder)
{
    const eRun unsaved = Run(-1, std::string());
    ASSERT_EQ(unsaved.clips.size(), size_t(kQuants));
    int started = -1;
    for (int q = kOrder; q < kQuants && started < 0; ++q)
        if (unsaved.clips[size_t(q)].find("run_down") != std::string::npos)
            started = q;
    ASSERT_GE(started, 0) << "he ran";
    // Saved before the quant his clips start, after it, and one later.
    for (const int saveAt : {started, started + 1, started + 2}) {
        SCOPED_TRACE("saved before quant " + std::to_string(saveAt) + ", clips " + unsaved.clips[size_t(saveAt)]);
        const eRun loaded = Run(saveAt, "@/profiles/tester/save/gait_" + std::to_string(saveAt) + "/");
        ASSERT_EQ(loaded.clips.size(), unsaved.clips.size());
        for (int q = saveAt; q < kQuants; ++q) {
            ASSERT_EQ(loaded.clips[size_t(q)], unsaved.clips[size_t(q)]) << "quant " << q;
            ASSERT_EQ(loaded.sums[size_t(q)], unsaved.sums[size_t(q)]) << "quant " << q;
        }
    }
}

} // namespace
