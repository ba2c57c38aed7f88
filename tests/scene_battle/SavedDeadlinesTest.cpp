// Saved deadlines: what a saved game holds as a time to come ends in the
// same quant after a load as in the game that never saved.
#include "SceneFixture.h"

#include "core/XRnd.h"
#include "core/eQuantControl.h"
#include "scene/battle/eSaveInfo.h"
#include "scene/battle/eScene.h"
#include "scene/battle/eSceneManager.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/actor/eSquad.h"
#include "units/eBrain.h"
#include "units/eOrderComplex.h"
#include "ai/orders/eWaitOrder.h"
#include "entity/eGameEntity.h"
#include "entity/interaction/eInteractionEntity.h"

#include <utility>
#include <vector>

#include <cstdio>
#include <string>

namespace {

constexpr const char* kSaves = "@/profiles/tester/save/";

class SavedDeadlines : public SceneTest::eShippedFixture
{
protected:
    Scene::eManager* Begin()
    {
        eQuantControl::Instance().ResetGameTime();
        XRnd::ResetAll();
        Scene::eManager* manager = Scene::CreateManager("default", true);
        manager->SetDifficulty(eTag("normal"));
        manager->Start("single/demo/demo", "demo", "", true);
        return manager;
    }
    Scene::eManager* SaveAndContinue(Scene::eManager& manager, const std::string& name)
    {
        return eShippedFixture::SaveAndContinue(manager, kSaves, std::string(kSaves) + name);
    }
};

bool Waits(uint16_t id)
{
    const eActor* actor = eActor::Cast(Scene::FindEntityById(id));
    if (!actor || !actor->GetBrain())
        return false;
    std::string text;
    actor->GetBrain()->GetOrders().Describe(text, 0);
    return text.find("eWait") != std::string::npos;
}

int32_t DelayDue(uint16_t id, const char* name)
{
    const eGameEntity* entity = Scene::FindEntityById(id);
    const Interaction::eEntityHandler* handler = entity ? entity->GetInteraction() : nullptr;
    if (handler)
        for (const Interaction::eEntityHandler::eEffectDelay& delay : handler->Delays())
            if (delay.name == eTag(name))
                return delay.due;
    return -1;
}

} // namespace

// A soldier told to wait four seconds, saved two seconds in: the loaded
// game's wait ends in the quant the unsaved game's does, every quant's
// checksum the same on the way.
TEST_F(SavedDeadlines, AWaitSavedHalfWayEndsInTheQuantOfTheUnsavedGame)
{
    constexpr uint16_t kSoldier = 0x8003;
    const auto play = [this](bool save) {
        std::vector<uint32_t> sums;
        int ended = -1;
        Scene::eManager* manager = Begin();
        RunQuants(50);
        const eActor* actor = eActor::Cast(Scene::FindEntityById(kSoldier));
        EXPECT_TRUE(actor && actor->GetBrain());
        if (!actor || !actor->GetBrain())
            return std::make_pair(ended, sums);
        // The soldier walks with the Red patrol, whose moves would drop the wait.
        if (Actor::eSquad* patrol = Actor::eSquad::FindByName(eTag("red_patrol"))) {
            for (const Actor::eSquad::eMember& member : patrol->members)
                if (Actor::eBrain* brain = member.actor->GetBrain())
                    brain->Reset(0x401);
            patrol->Dissolve();
        }
        actor->GetBrain()->QueueOrder(new Order::eWait(4000), {1, 0});
        for (int q = 0; q < 400 && ended < 0; ++q) {
            if (save && q == 100 && !(manager = SaveAndContinue(*manager, "wait/")))
                break;
            eQuantControl::Instance().RunQuant();
            sums.push_back(Scene::GetScene()->GetQuantChecksum());
            if (q > 0 && !Waits(kSoldier))
                ended = q;
        }
        Scene::Manager()->Unload();
        return std::make_pair(ended, sums);
    };
    const auto plain = play(false);
    const auto loaded = play(true);
    ASSERT_GT(plain.first, 150) << "the wait outlasts the save";
    EXPECT_EQ(loaded.first, plain.first);
    EXPECT_EQ(loaded.second, plain.second);
}

// A map crate's pending effect delay: the map file is read before the
// mission file puts the clock back, yet the delay comes back due at the
// game time it had.
TEST_F(SavedDeadlines, AMapEntitysPendingDelayIsDueAtItsOwnTimeAfterALoad)
{
    Scene::eManager* manager = Begin();
    RunQuants(300);
    eGameEntity* crate = Scene::FindEntityById(0x1);
    ASSERT_TRUE(crate && crate->GetInteraction());
    crate->GetInteraction()->SetDelay(eTag("later"), 5.0f);
    const int32_t due = DelayDue(0x1, "later");
    ASSERT_GT(due, GetGameTime());
    const int32_t now = GetGameTime();
    manager = SaveAndContinue(*manager, "delay/");
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(GetGameTime(), now);
    EXPECT_EQ(DelayDue(0x1, "later"), due);
    Scene::Manager()->Unload();
}
