// Orders given to a demo rifleman and saved in the same quant, before their
// first step: what each was given with (an attack's target, the other unit
// and direction of a kit exchange, a cover move's whole place) must load for
// the game to go on to the unsaved checksums.
#include "SceneFixture.h"

#include "ai/orders/eAttackOrders.h"
#include "ai/orders/eCoverOrders.h"
#include "ai/orders/eKitOrders.h"
#include "ai/paths/eCoverRequest.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/actor/eCoverPlace.h"
#include "units/eBrain.h"
#include "units/eOrderComplex.h"
#include "units/weapons/eTarget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr const char* kSaves = "@/profiles/tester/save/";
constexpr uint16_t kRifleman = 0x8000;
constexpr int kQuants = 150;

using SceneTest::eTesterProfile;

class ShippedGivenOrderSave : public SceneTest::eShippedFixture
{
protected:
    static eActor* Unit(uint16_t id) { return eActor::Cast(Scene::FindEntityById(id)); }

    // Checksums of the quants after the order was given; saved and loaded
    // saveAfter quants after it (0: in the quant it was given) when folder is
    // not empty.
    std::vector<uint32_t> Run(const std::function<eOrder*(eActor&)>& make, const std::string& folder, int saveAfter = 0)
    {
        std::vector<uint32_t> sums;
        Scene::eManager* manager = BeginDemo();
        EXPECT_NE(manager, nullptr);
        if (!manager)
            return sums;
        EXPECT_TRUE(QuietTheStartedDemo());
        eActor* unit = Unit(kRifleman);
        EXPECT_TRUE(unit && unit->GetBrain());
        if (!unit || !unit->GetBrain())
            return sums;
        unit->GetBrain()->Reset(0x401);
        eOrder* order = make(*unit);
        EXPECT_NE(order, nullptr) << "the scene is not as the case needs";
        if (!order)
            return sums;
        eActor::OrderMode mode;
        mode.flags = 1;
        EXPECT_NE(unit->AddOrder(order, mode), nullptr);
        return ChecksumsSavingAt(manager, kQuants, folder.empty() ? -1 : saveAfter, kSaves, folder);
    }
    // The first quant at which the game saved saveAfter quants after the
    // order was given parts from the unsaved one, -1 for none.
    int SplitOf(const std::function<eOrder*(eActor&)>& make, const std::string& folder, int saveAfter = 0)
    {
        const std::vector<uint32_t> unsaved = Run(make, std::string());
        EXPECT_EQ(unsaved.size(), size_t(kQuants));
        const std::vector<uint32_t> saved = Run(make, std::string(kSaves) + folder, saveAfter);
        EXPECT_EQ(saved.size(), unsaved.size());
        if (saved.size() != unsaved.size() || unsaved.size() != size_t(kQuants))
            return -2;
        for (int q = 0; q < kQuants; ++q)
            if (saved[size_t(q)] != unsaved[size_t(q)])
                return q;
        return -1;
    }
    eTesterProfile profile;
};

} // namespace

TEST_F(ShippedGivenOrderSave, AnOrderSavedInTheQuantItWasGivenLoadsToTheUnsavedChecksums)
{
    struct eCase
    {
        const char* what;
        std::function<eOrder*(eActor&)> make;
    };
    const eCase cases[] = {
        {"an attack from where he stands",
         [](eActor&) -> eOrder* {
             eActor* enemy = Unit(0x8012);
             if (!enemy)
                 return nullptr;
             eTarget target;
             target.SetActor(enemy, eTag::Empty());
             return Order::eAttack::Create(target, false);
         }},
        {"a kit exchange taking from a friend",
         [](eActor&) -> eOrder* {
             eActor* other = Unit(0x8001);
             return other ? Order::eKitExchange::Create(other, true) : nullptr;
         }},
        {"a move to a cover place found for him",
         [](eActor& unit) -> eOrder* {
             Cover::eRequest request(&unit, unit.GetPosition().XY(), 15.0f * 20.0f);
             const float weights[8] = {10.0f, 0.0f, 10.0f, 2.0f, 0.0f, 3.0f, 0.0f, 0.0f};
             std::copy(weights, weights + 8, request.weights);
             if (!request.Search())
                 return nullptr;
             for (const Cover::ePlace& place : request.results)
                 if (place.type != 0)
                     return Order::eMoveToCover::Create(place);
             return nullptr;
         }},
    };
    int index = 0;
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.what);
        const int split = SplitOf(c.make, "given_" + std::to_string(index++) + "/");
        EXPECT_EQ(split, -1) << "splits at " << split;
    }
}

// On his way to the friend he takes the kit from: the walk there is read
// back as it ran, at its first steps and further on.
TEST_F(ShippedGivenOrderSave, AKitExchangeSavedOnItsWayLoadsToTheUnsavedChecksums)
{
    const auto make = [](eActor&) -> eOrder* {
        eActor* other = Unit(0x8001);
        return other ? Order::eKitExchange::Create(other, true) : nullptr;
    };
    for (const int saveAfter : {1, 2, 30}) {
        SCOPED_TRACE(saveAfter);
        const int split = SplitOf(make, "exchange_" + std::to_string(saveAfter) + "/", saveAfter);
        EXPECT_EQ(split, -1) << "splits at " << split;
    }
}

// Told to reposition, the rifleman closes in on the walker with a move whose
// path goes round the units standing near him: the loaded path networks hold
// the same unit obstacles as the running game's, saved as given or after the
// first step.
TEST_F(ShippedGivenOrderSave, AnAttackToldToRepositionSavedAsGivenLoadsToTheUnsavedChecksums)
{
    const auto make = [](eActor&) -> eOrder* {
        eActor* enemy = Unit(0x8012);
        if (!enemy)
            return nullptr;
        eTarget target;
        target.SetActor(enemy, eTag::Empty());
        return Order::eAttack::Create(target, true);
    };
    for (const int saveAfter : {0, 1}) {
        SCOPED_TRACE(saveAfter);
        const int split = SplitOf(make, "given_reposition_" + std::to_string(saveAfter) + "/", saveAfter);
        EXPECT_EQ(split, -1) << "splits at " << split;
    }
}
