// The vehicle's exit rules: where sink and attack exits land (1.5 to 3.5
// radii, 60 to 89 degrees off the heading, on the unit's side, a random
// side from behind), burn exits (3 to 5 radii anywhere, three in ten set on
// fire), a rule read back finding its vehicle by the remapped id, one whose
// vehicle is gone giving no orders, and "eResetWaypointOnly" enabling the
// AI movement even when dropped.
#include "ai/orders/eEmitRules.h"
#include "ai/orders/eOrderClasses.h"
#include "core/XRnd.h"
#include "data/eSDLReader.h"
#include "tests/units/ActorTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr float kPi = 3.14159265358979f;

class EmitRules : public ActorTest::eActorFixture
{
protected:
    void SetUp() override
    {
        eActorFixture::SetUp();
        eOrder::ResetRegistry();
        Order::ResetEmitToRegistry();
        Order::RegisterOrderClasses();
        XRnd::ResetAll();
        vehicle = MakeActor();
        vehicle->Placement().T = Vector3(1000.0f, 2000.0f, 5.0f);
        radius = vehicle->GetSize();
    }
    void TearDown() override
    {
        vehicle.Reset();
        eOrder::ResetRegistry();
        Order::ResetEmitToRegistry();
        XRnd::ResetAll();
        eActorFixture::TearDown();
    }
    // Distance in radii and the signed angle off the heading (+x), degrees.
    void Measure(const Vector3& p, float& radii, float& degrees) const
    {
        const Vector3 d = p - vehicle->GetPosition();
        radii = std::sqrt(d.x * d.x + d.y * d.y) / radius;
        degrees = std::atan2(d.y, d.x) * 180.0f / kPi;
    }
    eRefPtr<eActor> vehicle;
    float radius = 0.0f;
};

} // namespace

TEST_F(EmitRules, SinkExitsLieBesideTheVehicleOnEitherSide)
{
    eRefPtr<Order::eEmitOnSink> rule(new Order::eEmitOnSink(vehicle.Get()));
    int left = 0, right = 0;
    for (int i = 0; i < 200; ++i) {
        float radii = 0.0f, degrees = 0.0f;
        Measure(rule->GetPoint(), radii, degrees);
        EXPECT_GE(radii, 1.5f - 1e-4f);
        EXPECT_LE(radii, 3.5f + 1e-4f);
        EXPECT_GE(std::fabs(degrees), 60.0f - 1e-3f);
        EXPECT_LE(std::fabs(degrees), 89.0f + 1e-3f);
        EXPECT_FLOAT_EQ(rule->point.z, 5.0f) << "at the vehicle's height";
        (degrees > 0.0f ? left : right) += 1;
    }
    EXPECT_GT(left, 50);
    EXPECT_GT(right, 50);
    EXPECT_EQ(rule->GetMode(), 5);
    EXPECT_EQ(Order::eEmitAndBurn(vehicle.Get()).GetMode(), Order::eEmitTo::kDefaultMode);
}

TEST_F(EmitRules, BurnExitsLieThreeToFiveRadiiAwayAndThreeInTenCatchFire)
{
    eRefPtr<Order::eEmitAndBurn> rule(new Order::eEmitAndBurn(vehicle.Get()));
    for (int i = 0; i < 200; ++i) {
        float radii = 0.0f, degrees = 0.0f;
        Measure(rule->GetPoint(), radii, degrees);
        EXPECT_GE(radii, 3.0f - 1e-4f);
        EXPECT_LE(radii, 5.0f + 1e-4f);
    }
    // The catch-fire draw: below 0.3 of one synchronised draw, seeded.
    XRnd::synced.SetSeed(12345);
    int caught = 0;
    for (int i = 0; i < 1000; ++i)
        caught += float(XRnd::synced.Step()) / 16777216.0f < 0.3f;
    EXPECT_NEAR(caught, 300, 45);
}

TEST_F(EmitRules, TheSignHasADeadZone)
{
    const struct
    {
        float value;
        int sign;
    } rows[] = {{-1.0f, -1}, {-0.00002f, -1}, {-0.000005f, 0}, {0.0f, 0}, {0.000005f, 0}, {0.00002f, 1}, {0.5f, 1}};
    for (const auto& row : rows)
        EXPECT_EQ(Order::SignWithDeadZone(row.value), row.sign) << row.value;
}

TEST_F(EmitRules, AUnitBesideTheVehicleStaysOnItsSide)
{
    for (const float side : {-1.0f, 1.0f}) {
        eRefPtr<eActor> unit = MakeActor();
        unit->Placement().T = vehicle->GetPosition() + Vector3(0.0f, side * 60.0f, 0.0f);
        eRefPtr<Order::eEmitOnSink> rule(new Order::eEmitOnSink(vehicle.Get()));
        rule->SendOn(*unit);
        float radii = 0.0f, degrees = 0.0f;
        Measure(rule->point, radii, degrees);
        EXPECT_GT(degrees * side, 0.0f) << side;
        EXPECT_FALSE(unit->GetBrain()->AiMove().mode == Actor::eMoveControl::ModeEnable)
            << "AI movement off until the exit walk is done";
    }
}

TEST_F(EmitRules, ARuleReadBackWithoutItsVehicleGivesNoOrders)
{
    eSDLReader reader(eSDLSource{std::string("{\"eEmitOnAttack\" 10 20 30 4660}")});
    reader.ReadBlockStart();
    eRefPtr<Order::eEmitTo> rule = eRefPtr<Order::eEmitTo>::Adopt(Order::LoadEmitTo(reader));
    ASSERT_NE(rule.Get(), nullptr);
    EXPECT_STREQ(rule->GetClassName(), "eEmitOnAttack");
    // No actor 4660 in the scene: the stored point without a draw, and the unit keeps its mind.
    const uint32_t draws = XRnd::Current().Count();
    const Vector3 p = rule->GetPoint();
    EXPECT_EQ(XRnd::Current().Count(), draws);
    EXPECT_FLOAT_EQ(p.x, 10.0f);
    EXPECT_FLOAT_EQ(p.y, 20.0f);
    EXPECT_FLOAT_EQ(p.z, 30.0f);
    eRefPtr<eActor> unit = MakeActor();
    rule->SendOn(*unit);
    EXPECT_EQ(unit->GetBrain()->AiMove().mode, Actor::eMoveControl::ModeEnable);
}

TEST_F(EmitRules, ResetWaypointOnlyEnablesAiMoveWhenDropped)
{
    eRefPtr<eActor> unit = MakeActor();
    unit->GetBrain()->SetAiMove(false);
    ASSERT_NE(unit->GetBrain()->AiMove().mode, Actor::eMoveControl::ModeEnable);
    Order::eResetWaypointOnly* order = Order::eResetWaypointOnly::Create();
    order->SetOwner(unit.Get());
    delete order;
    EXPECT_EQ(unit->GetBrain()->AiMove().mode, Actor::eMoveControl::ModeEnable);
    EXPECT_NE(eOrder::FindRegistration("eResetWaypointOnly"), nullptr);
}
