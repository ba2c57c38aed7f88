// The "near" term's pair test gives the same answer as the plain measure
// (centre distance less both sizes under the limit) for pairs right at the
// limit, far off it, at distance 0 and with negative or huge limits: its
// quick rejection of far pairs must never turn a near one away.
#include "entity/eGameEntity.h"
#include "script/commands/eConditionTermKinds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

eRefPtr<eGameEntity> At(const Vector3& at)
{
    eRefPtr<eGameEntity> entity = eRefPtr<eGameEntity>::Adopt(new eGameEntity());
    entity->SetTransform(&at, nullptr);
    return entity;
}

bool Plain(eGameEntity& a, eGameEntity& b, float limit)
{
    return (a.GetPosition() - b.GetPosition()).Length() - (a.GetSize() + b.GetSize()) < limit;
}

TEST(NearPairs, TheQuickRejectionNeverChangesAnAnswer)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const float limits[] = {0.0f, 200.0f, -15.0f, -25.0f, 1e6f, -1e6f, 3.5f};
    int checked = 0, near = 0;
    for (float limit : limits)
        for (int i = 0; i < 400; ++i) {
            eRefPtr<eGameEntity> u = At(Vector3(unit(random) * 5000.0f, unit(random) * 5000.0f, unit(random) * 50.0f));
            const float reach = limit + u->GetSize() * 2.0f;
            // Right at the limit, nudged by a few steps of the float, or anywhere.
            const float angle = unit(random) * 6.2831853f;
            float distance = reach > 0.0f ? reach : 0.0f;
            for (int k = int(random() % 9) - 4; k != 0; k += k > 0 ? -1 : 1)
                distance = std::nextafter(distance, k > 0 ? 1e30f : 0.0f);
            if (i % 5 == 0)
                distance = unit(random) * 3.0f * std::fabs(reach);
            const Vector3 from = u->GetPosition();
            eRefPtr<eGameEntity> t =
                At(Vector3(from.x + distance * std::cos(angle), from.y + distance * std::sin(angle), from.z));
            const Helper::eEntityList units{u.Get()}, targets{t.Get()};
            const bool expected = Plain(*u, *t, limit);
            EXPECT_EQ(Helper::eTerm_near::AnyPairNear(units, targets, limit, false), expected)
                << "limit " << limit << " distance " << distance;
            ++checked;
            near += expected;
        }
    // Both answers came up often enough to mean something.
    EXPECT_GT(near, checked / 5);
    EXPECT_LT(near, checked - checked / 5);
}

TEST(NearPairs, AnyNearPairAmongManyAnswersAndNoneDoesNot)
{
    std::vector<eRefPtr<eGameEntity>> owned;
    Helper::eEntityList units, targets;
    for (int i = 0; i < 50; ++i) {
        owned.push_back(At(Vector3(float(i) * 37.0f, 0.0f, 0.0f)));
        units.push_back(owned.back().Get());
        owned.push_back(At(Vector3(float(i) * 37.0f, 40000.0f, 0.0f)));
        targets.push_back(owned.back().Get());
    }
    EXPECT_FALSE(Helper::eTerm_near::AnyPairNear(units, targets, 200.0f, false));
    // One target brought next to the last unit.
    owned.push_back(At(Vector3(49.0f * 37.0f, 30.0f, 0.0f)));
    targets.push_back(owned.back().Get());
    EXPECT_TRUE(Helper::eTerm_near::AnyPairNear(units, targets, 200.0f, false));
    EXPECT_FALSE(Helper::eTerm_near::AnyPairNear(units, targets, 5.0f, false));
}

} // namespace
