// Orders in the running demo mission: an animation order made by its name
// and read from its text form, inside a stack of its own, given to a
// rifleman: it plays and ends and his stack empties; a save taken while it
// plays writes his "Orders" and loads them back, the loaded order going on
// rather than playing again, and runs that save and load there keep every
// quant's checksum, those of the unsaved game.
#include "SceneFixture.h"

#include "ai/orders/eAnimationOrders.h"
#include "animation/eBoneAnimationSystem.h"
#include "data/eSDLReader.h"
#include "profile/eProfiles.h"
#include "scene/battle/eSaveInfo.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/actor/eFsm.h"
#include "units/actor/eSquad.h"
#include "units/eBrain.h"
#include "units/eOrderComplex.h"

#include <gtest/gtest.h>

namespace {

constexpr const char* kSaves = "@/profiles/tester/save/";
constexpr uint16_t kRifleman = 0x8003;
constexpr int kGiveAt = 10;

using SceneTest::eTesterProfile;

// The brain block's "Orders" of the saved mission file, from "{Orders" to
// its brace; the demo's standing orders (a walk, an attack, the officer's
// idle list, the mechanic's repair, the wounded's bandage and the two
// riflemen's boarding of the broken truck) are passed over.
std::string OrdersBlock(const std::string& game)
{
    for (size_t start = game.find("{Orders"); start != std::string::npos; start = game.find("{Orders", start + 1)) {
        int depth = 0;
        for (size_t i = start; i < game.size(); ++i) {
            depth += game[i] == '{' ? 1 : game[i] == '}' ? -1 : 0;
            if (depth != 0)
                continue;
            const std::string block = game.substr(start, i + 1 - start);
            if (block.find("{eMoveTask ") == std::string::npos && block.find("{attack ") == std::string::npos &&
                block.find("{ePlayAnimations ") == std::string::npos && block.find("{eSmartRepair ") == std::string::npos &&
                block.find("{eHeal") == std::string::npos && block.find("{eBoard ") == std::string::npos)
                return block;
            break;
        }
    }
    return std::string();
}

class ShippedOrders : public SceneTest::eShippedFixture
{
protected:
    static eActor* Rifleman() { return eActor::Cast(Scene::FindEntityById(kRifleman)); }

    // The order as a mission file would give it: by its name, its fields
    // read from text.
    static void GiveWalk()
    {
        SetPatrolAside();
        eOrder* order = eOrder::CreateByName("EPLAYANIMATION");
        ASSERT_NE(order, nullptr);
        eSDLReader reader(eSDLSource{"\"walk\" 1 1"});
        order->Load(reader);
        auto* sequence = new eComplexOrder();
        sequence->Push(order);
        eActor::OrderMode mode;
        mode.flags = 1;
        ASSERT_NE(Rifleman()->AddOrder(sequence, mode), nullptr);
    }
    static bool Walking()
    {
        const Bone::eAnimationSystem* system = Order::AnimationsOf(Rifleman());
        const Bone::eAnimator* walk = system ? system->FindActive(eTag("walk")) : nullptr;
        return walk && walk->IsPlaying();
    }
    // The demo with the rifles loaded, so the rifleman is free for the
    // order's animation from the start.
    Scene::eManager* StartGame()
    {
        Scene::eManager* manager = BeginDemo();
        LoadTheRiflesAtOnce();
        return manager;
    }
    Scene::eManager* SaveAndContinue(Scene::eManager& manager, const std::string& folder)
    {
        manager.SaveGame(folder);
        EXPECT_TRUE(manager.SaveSucceeded());
        manager.Unload();
        return ContinueSave(kSaves, folder);
    }
    std::vector<uint32_t> Run(int quants, int saveAt, const std::string& folder)
    {
        Scene::eManager* manager = StartGame();
        std::vector<uint32_t> sums;
        for (int q = 0; q < quants; ++q) {
            if (q == kGiveAt)
                GiveWalk();
            if (q == saveAt)
                manager = SaveAndContinue(*manager, folder);
            eQuantControl::Instance().RunQuant();
            sums.push_back(Scene::GetScene()->GetQuantChecksum());
        }
        Scene::Manager()->Unload();
        return sums;
    }
    eTesterProfile profile;
};

} // namespace

TEST_F(ShippedOrders, AnAnimationOrderPlaysEndsAndComesBackFromASave)
{
    // How long the order plays on in the unsaved game.
    int unsavedQuants = 0;
    {
        StartGame();
        RunQuants(kGiveAt);
        GiveWalk();
        RunQuants(3);
        while (Rifleman()->GetBrain()->GetOrders().Count() > 0 && unsavedQuants < 2000) {
            RunQuants(1);
            ++unsavedQuants;
        }
        Scene::Manager()->Unload();
    }
    Scene::eManager* manager = StartGame();
    RunQuants(kGiveAt);
    ASSERT_NE(Rifleman(), nullptr);
    ASSERT_NE(Rifleman()->GetBrain(), nullptr);
    GiveWalk();
    const eComplexOrder& stack = Rifleman()->GetBrain()->GetOrders();
    ASSERT_EQ(stack.Count(), 1u);
    RunQuants(3);
    ASSERT_TRUE(Walking()) << "the order plays the animation";
    ASSERT_EQ(stack.Count(), 1u);

    const std::string folder = std::string(kSaves) + "walking/";
    manager = SaveAndContinue(*manager, folder);
    ASSERT_NE(manager, nullptr);
    const std::string saved = OrdersBlock(SceneTest::ReadUserFile(folder + "mission.scn"));
    EXPECT_NE(saved.find("{eComplexOrder"), std::string::npos) << saved;
    EXPECT_NE(saved.find("{ePlayAnimation \"walk\""), std::string::npos) << saved;
    ASSERT_NE(Rifleman(), nullptr);
    const eComplexOrder& loaded = Rifleman()->GetBrain()->GetOrders();
    ASSERT_EQ(loaded.Count(), 1u);
    ASSERT_STREQ(loaded.Front()->GetName(), "eComplexOrder");
    ASSERT_EQ(static_cast<const eComplexOrder*>(loaded.Front())->Count(), 1u);
    const std::string again = std::string(kSaves) + "walking_again/";
    manager->SaveGame(again);
    ASSERT_TRUE(manager->SaveSucceeded());
    EXPECT_EQ(OrdersBlock(SceneTest::ReadUserFile(again + "mission.scn")), saved);

    // It goes on after the load (it does not play again), plays to its end
    // in the quant the unsaved one does and the stack empties.
    int quants = 0;
    while (Rifleman()->GetBrain()->GetOrders().Count() > 0 && quants < 2000) {
        RunQuants(1);
        ++quants;
    }
    EXPECT_LT(quants, 2000);
    EXPECT_EQ(quants, unsavedQuants);
    EXPECT_FALSE(Walking());
    const std::string done = std::string(kSaves) + "walked/";
    manager->SaveGame(done);
    ASSERT_TRUE(manager->SaveSucceeded());
    EXPECT_EQ(OrdersBlock(SceneTest::ReadUserFile(done + "mission.scn")), "") << "an empty stack writes no block";
}

TEST_F(ShippedOrders, RunsThatSaveAndLoadWhileTheOrderPlaysKeepEveryQuantsChecksum)
{
    const std::vector<uint32_t> first = Run(60, kGiveAt + 4, std::string(kSaves) + "orders_first/");
    const std::vector<uint32_t> second = Run(60, kGiveAt + 4, std::string(kSaves) + "orders_second/");
    ASSERT_EQ(first.size(), 60u);
    EXPECT_EQ(first, second);
    // And the way the unsaved game goes: the loaded order goes on playing,
    // it does not start the animation again.
    const std::vector<uint32_t> unsaved = Run(60, -1, std::string());
    EXPECT_EQ(first, unsaved);
    // A run without the order goes the same way until it is given; at the
    // default sync level a brain writes its state word alone, so the order
    // shows once it changes what the unit does.
    const std::vector<uint32_t> plain = Run(kGiveAt + 2, -1, std::string());
    std::vector<uint32_t> without;
    {
        Scene::eManager* manager = StartGame();
        (void)manager;
        for (int q = 0; q < kGiveAt + 2; ++q) {
            eQuantControl::Instance().RunQuant();
            without.push_back(Scene::GetScene()->GetQuantChecksum());
        }
        Scene::Manager()->Unload();
    }
    for (int q = 0; q < kGiveAt; ++q)
        EXPECT_EQ(plain[size_t(q)], without[size_t(q)]) << q;
}

// A state-machine request order made by its name: the rifleman crouches and
// the order ends once the request is active; it reads back to the same text.
TEST_F(ShippedOrders, AStateMachineRequestOrderEndsOnceTheRequestIsActive)
{
    StartGame();
    RunQuants(kGiveAt);
    SetPatrolAside();
    eOrder* order = eOrder::CreateByName("EFSMREQUEST");
    ASSERT_NE(order, nullptr);
    {
        eSDLReader reader(eSDLSource{"\"crouch\""});
        order->Load(reader);
    }
    std::string described;
    order->Describe(described, 0);
    EXPECT_NE(described.find("\"crouch\""), std::string::npos) << described;
    eActor::OrderMode mode;
    mode.flags = 1;
    ASSERT_NE(Rifleman()->AddOrder(order, mode), nullptr);
    int quants = 0;
    while (Rifleman()->GetBrain()->GetOrders().Count() > 0 && quants < 200) {
        RunQuants(1);
        ++quants;
    }
    EXPECT_LT(quants, 200) << "the request became active";
    EXPECT_TRUE(Rifleman()->GetFsm().CurrentStateHas(eTag("crouch")));
    Scene::Manager()->Unload();
}

// An animation order saved in each of the last quants of its animation,
// played either way (past the last frame or before the first one in the
// quant before it stops), loads to end in the quant the unsaved one does.
TEST_F(ShippedOrders, AnAnimationOrderSavedAsItsAnimationEndsEndsInTheUnsavedQuant)
{
    for (const char* text : {"\"walk\" 1 1", "\"walk\" -1 1"}) {
        SCOPED_TRACE(text);
        const auto give = [&] {
            SetPatrolAside();
            eOrder* order = eOrder::CreateByName("EPLAYANIMATION");
            ASSERT_NE(order, nullptr);
            eSDLReader reader(eSDLSource{text});
            order->Load(reader);
            auto* sequence = new eComplexOrder();
            sequence->Push(order);
            eActor::OrderMode mode;
            mode.flags = 1;
            ASSERT_NE(Rifleman()->AddOrder(sequence, mode), nullptr);
        };
        // The quants after the order was given until its stack empties, the
        // game saved and loaded `saveAfter` quants after it when not negative.
        const auto run = [&](int saveAfter, const std::string& folder) {
            Scene::eManager* manager = StartGame();
            RunQuants(kGiveAt);
            give();
            int quants = 0;
            while (Rifleman()->GetBrain()->GetOrders().Count() > 0 && quants < 2000) {
                if (quants == saveAfter)
                    manager = SaveAndContinue(*manager, folder);
                RunQuants(1);
                ++quants;
            }
            Scene::Manager()->Unload();
            return quants;
        };
        const int unsaved = run(-1, std::string());
        ASSERT_LT(unsaved, 2000);
        ASSERT_GT(unsaved, 4);
        for (int saveAfter = unsaved - 4; saveAfter < unsaved; ++saveAfter) {
            SCOPED_TRACE("saved " + std::to_string(saveAfter) + " quants after the order");
            EXPECT_EQ(run(saveAfter, std::string(kSaves) + "anim_end_" + std::to_string(text[7] == '-') + "_" +
                                         std::to_string(saveAfter) + "/"),
                      unsaved);
        }
    }
}
