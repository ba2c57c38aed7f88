// The follow order in the running demo mission: a rifleman told to ride on
// the truck's towing bone stands on it every quant and the order never ends
// on its own; an order naming an entity or bone that is not there (given,
// or read from a saved game whose entity did not come back) fails with 2 in
// its first quant, and the chassis's follow flag goes with the order.
#include "SceneFixture.h"

#include "ai/orders/eBasicOrders.h"
#include "animation/eBone.h"
#include "data/eSDLReader.h"
#include "entity/eSkeleton.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/chassis/eChassis.h"
#include "units/eOrderComplex.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

constexpr uint16_t kRifleman = 0x8000;
constexpr uint16_t kTruck = 0x8007;

class ShippedFollowAnimation : public SceneTest::eShippedFixture
{
protected:
    static eActor* Rifleman() { return eActor::Cast(Scene::FindEntityById(kRifleman)); }
    // Gives the rifleman the order alone on his stack, watched by report.
    static void Give(eOrder* order, eOrderReport& report)
    {
        eActor* rifleman = Rifleman();
        rifleman->GetBrain()->GetOrders().Truncate(0);
        order->SetReportSink(&report);
        eActor::OrderMode mode;
        mode.flags = 1;
        rifleman->AddOrder(order, mode);
    }
};

} // namespace

TEST_F(ShippedFollowAnimation, ARiflemanRidesOnTheTrucksBoneUntilTheOrderIsStopped)
{
    StartDemo();
    ASSERT_NE(Rifleman(), nullptr);
    eOrderReport report;
    Give(Order::eFollowAnimation::Create(kTruck, eTag("link2")), report);
    eBone* bone = Scene::FindEntityById(kTruck)->GetSkeleton()->FindBone(eTag("link2"));
    ASSERT_NE(bone, nullptr);
    for (int q = 0; q < 60; ++q) {
        RunQuants(1);
        ASSERT_EQ(report.report, eOrder::Running) << "quant " << q;
        const Vector3 at = bone->GetWorldMatrix().T;
        ASSERT_NEAR(Rifleman()->GetPosition().x, at.x, 0.01f) << "quant " << q;
        ASSERT_NEAR(Rifleman()->GetPosition().y, at.y, 0.01f) << "quant " << q;
        ASSERT_TRUE(Rifleman()->GetChassis().flags & Actor::eChassis::FlagFollowAnimation);
    }
    // The bone's frame, never a mirrored one: the truck's bones are proper,
    // so he takes them as they stand.
    EXPECT_NEAR(Rifleman()->GetPlacement().X.x, bone->GetWorldMatrix().X.x, 0.0001f);
    EXPECT_NEAR(Rifleman()->GetPlacement().Y.x, bone->GetWorldMatrix().Y.x, 0.0001f);
    EXPECT_GT(Rifleman()->GetPlacement().Determinant(), 0.5f);
    Rifleman()->GetBrain()->GetOrders().Truncate(0);
    RunQuants(1);
    EXPECT_FALSE(Rifleman()->GetChassis().flags & Actor::eChassis::FlagFollowAnimation) << "off with the order";
    Scene::Manager()->Unload();
}

TEST_F(ShippedFollowAnimation, AnEntityOrBoneThatIsNotThereFailsTheOrderInItsFirstQuant)
{
    StartDemo();
    ASSERT_NE(Rifleman(), nullptr);
    struct eCase
    {
        const char* what;
        std::function<eOrder*()> make;
    };
    const eCase cases[] = {
        {"no such bone", [] { return Order::eFollowAnimation::Create(kTruck, eTag("no_such_bone")); }},
        {"no such entity", [] { return Order::eFollowAnimation::Create(0x7ff0, eTag("link2")); }},
        {"an id past 16 bits", [] { return Order::eFollowAnimation::Create(0x18007, eTag("link2")); }},
        {"read from a save whose entity is gone",
         [] {
             eOrder* order = eOrder::CreateByName("eFollowAnimation");
             eSDLReader reader(eSDLSource{"32752 \"link2\""});
             order->Load(reader);
             return order;
         }},
    };
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.what);
        eOrderReport report;
        Give(c.make(), report);
        RunQuants(1);
        EXPECT_EQ(report.report, eOrder::Failed);
        EXPECT_FALSE(Rifleman()->GetChassis().flags & Actor::eChassis::FlagFollowAnimation);
    }
    Scene::Manager()->Unload();
}
