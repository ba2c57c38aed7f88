// The demo officer's idle list in the running mission: his brain's saved
// ePlayAnimations turns his head, pauses 1.5 s, turns it back (the
// animation played backwards) and starts again after its cycle delay, the animations
// really playing on his skeleton; a game saved mid-list loads to the
// unsaved game's checksums every quant after.
#include "SceneFixture.h"

#include "ai/orders/eAnimationOrders.h"
#include "ai/orders/eWaitOrder.h"
#include "animation/eBoneAnimationSystem.h"
#include "profile/eProfiles.h"
#include "scene/battle/eSaveInfo.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

constexpr const char* kSaves = "@/profiles/tester/save/";
constexpr uint16_t kOfficer = 0x8006;

using SceneTest::eTesterProfile;

struct eIdleRun
{
    std::vector<uint32_t> sums;
    // "play look_around 1", "play look_around -1", "wait 1500", ... as they came.
    std::vector<std::string> children;
    int raisedQuants = 0;
    int rounds = 0;
    // The first quant after which the head turned back stands before its
    // first frame, still playing (it stops at the next step): -1 if none.
    int pastStart = -1;
    // The first quant after which the head turned back stands on its first
    // frame exactly, still playing: -1 if none.
    int onFirstFrame = -1;
};

class ShippedIdleList : public SceneTest::eShippedFixture
{
protected:
    eIdleRun Run(int quants, int saveAt, const std::string& folder)
    {
        eIdleRun run;
        Scene::eManager* manager = BeginDemo();
        int lastIndex = -1;
        for (int q = 0; q < quants; ++q) {
            if (q == saveAt) {
                manager = SaveAndContinue(*manager, kSaves, folder);
                EXPECT_NE(manager, nullptr);
                if (!manager)
                    return run;
            }
            eQuantControl::Instance().RunQuant();
            run.sums.push_back(Scene::GetScene()->GetQuantChecksum());
            eActor* officer = eActor::Cast(Scene::FindEntityById(kOfficer));
            if (!officer)
                continue;
            const auto* list = dynamic_cast<const Order::ePlayAnimations*>(officer->GetBrain()->GetCurrentOrder());
            if (!list)
                continue;
            std::string child;
            if (const auto* play = dynamic_cast<const Order::ePlayAnimation*>(list->GetChild()))
                child = "play " + play->GetAnimation() + " " + std::to_string(int(play->GetSpeed()));
            else if (const auto* wait = dynamic_cast<const Order::eWait*>(list->GetChild()))
                child = wait->total == 1500 ? "wait 1500" : "pause";
            if (!child.empty() && (run.children.empty() || run.children.back() != child))
                run.children.push_back(child);
            if (list->GetIndex() == 0 && lastIndex == 2)
                ++run.rounds;
            lastIndex = list->GetIndex();
            const Bone::eAnimationSystem* system = Order::AnimationsOf(officer);
            const Bone::eAnimator* raise = system ? system->FindActive(eTag("look_around")) : nullptr;
            run.raisedQuants += raise && raise->IsPlaying() ? 1 : 0;
            if (run.pastStart < 0 && raise && raise->IsPlaying() && raise->GetPosition() < 0.0f)
                run.pastStart = q;
            if (run.onFirstFrame < 0 && raise && raise->IsPlaying() && raise->GetSpeed() < 0.0f &&
                raise->GetPosition() == 0.0f)
                run.onFirstFrame = q;
        }
        Scene::Manager()->Unload();
        return run;
    }
    eTesterProfile profile;
};

} // namespace

TEST_F(ShippedIdleList, TheOfficerPlaysHisIdleListOverAndOver)
{
    const eIdleRun run = Run(900, -1, std::string());
    ASSERT_GE(run.children.size(), 6u) << "his brain runs the list";
    const std::vector<std::string> round(run.children.begin(), run.children.begin() + 6);
    const std::vector<std::string> expected = {"play look_around 1", "pause", "wait 1500", "pause", "play look_around -1", "pause"};
    EXPECT_EQ(round, expected);
    EXPECT_GE(run.rounds, 1) << "the loop starts the list again";
    EXPECT_GT(run.raisedQuants, 0) << "the animation plays on his skeleton";
}

TEST_F(ShippedIdleList, AGameSavedMidListLoadsToTheUnsavedChecksums)
{
    const eIdleRun unsaved = Run(600, -1, std::string());
    for (const int saveAt : {40, 130}) {
        SCOPED_TRACE(saveAt);
        const eIdleRun loaded = Run(600, saveAt, std::string(kSaves) + "idle_list_" + std::to_string(saveAt) + "/");
        ASSERT_EQ(loaded.sums.size(), unsaved.sums.size());
        for (size_t q = 0; q < unsaved.sums.size(); ++q)
            ASSERT_EQ(loaded.sums[q], unsaved.sums[q]) << "quant " << q;
    }
}

// Saved in the quant where the backwards turn has run past its first frame:
// the order's saved position must load, and the game go on as unsaved.
TEST_F(ShippedIdleList, AGameSavedAsTheTurnBackEndsLoadsToTheUnsavedChecksums)
{
    const eIdleRun unsaved = Run(600, -1, std::string());
    ASSERT_GE(unsaved.pastStart, 0) << "the turn back ends within the run";
    const int saveAt = unsaved.pastStart + 1;
    const eIdleRun loaded = Run(600, saveAt, std::string(kSaves) + "idle_list_past_start/");
    ASSERT_EQ(loaded.sums.size(), unsaved.sums.size());
    for (size_t q = 0; q < unsaved.sums.size(); ++q)
        ASSERT_EQ(loaded.sums[q], unsaved.sums[q]) << "quant " << q;
    EXPECT_EQ(loaded.children, unsaved.children);
}

// Saved in the quant where the backwards turn stands on its first frame: it
// loads there, not back at its last frame, and the game goes on as unsaved.
TEST_F(ShippedIdleList, AGameSavedAsTheTurnBackReachesItsFirstFrameLoadsToTheUnsavedChecksums)
{
    const eIdleRun unsaved = Run(600, -1, std::string());
    ASSERT_GE(unsaved.onFirstFrame, 0) << "the turn back reaches its first frame within the run";
    const int saveAt = unsaved.onFirstFrame + 1;
    const eIdleRun loaded = Run(600, saveAt, std::string(kSaves) + "idle_list_first_frame/");
    ASSERT_EQ(loaded.sums.size(), unsaved.sums.size());
    for (size_t q = 0; q < unsaved.sums.size(); ++q)
        ASSERT_EQ(loaded.sums[q], unsaved.sums[q]) << "quant " << q;
    EXPECT_EQ(loaded.children, unsaved.children);
    EXPECT_EQ(loaded.raisedQuants, unsaved.raisedQuants);
}
