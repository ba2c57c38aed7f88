// The demo mission's growing crate on the shipped tree, in the quant loop:
// placed small, it grows step by step to its full size in six seconds, and
// eight seconds later its planks start to char, the morph running through
// its levels until the charred look is settled.
#include "SceneFixture.h"

#include "core/eQuantControl.h"
#include "entity/eGameEntity.h"
#include "entity/eSkeleton.h"
#include "scene/eSceneIds.h"

#include <gtest/gtest.h>

namespace {

constexpr uint16_t kGrowing = 0x8058;

class ShippedGrowingCrate : public SceneTest::eShippedFixture
{
};

} // namespace

TEST_F(ShippedGrowingCrate, ItGrowsToFullSizeThenCharsSlowly)
{
    StartDemo();
    eGameEntity* crate = Scene::FindEntityById(kGrowing);
    ASSERT_NE(crate, nullptr);
    const SoftLink<eGameEntity> held(crate);
    EXPECT_NEAR(crate->GetScale(), 0.3f, 0.05f);
    float last = crate->GetScale();
    int grown = -1, morphStart = -1, settled = -1, maxLevel = 0;
    // 20 ms quanta: 6 s of growth, 8 s of wait, 12 s of morph, and some to spare.
    for (int q = 0; q < 1500 && settled < 0; ++q) {
        eQuantControl::Instance().RunQuant();
        ASSERT_TRUE(held.Get());
        const float scale = crate->GetScale();
        EXPECT_GE(scale, last) << q;
        last = scale;
        if (grown < 0 && scale == 1.0f)
            grown = q;
        const int level = crate->GetSkeleton()->morphStep;
        maxLevel = std::max(maxLevel, level);
        if (morphStart < 0 && level > 0)
            morphStart = q;
        if (morphStart >= 0 && level == 0)
            settled = q;
    }
    ASSERT_GT(grown, 0);
    EXPECT_NEAR(grown * 20, 6000, 200);
    ASSERT_GT(morphStart, grown);
    ASSERT_GT(settled, morphStart);
    // 120 steps of 0.1 s add 2 each (256 / 120 in integers): 128 steps to pass 255.
    EXPECT_NEAR((settled - morphStart) * 20, 12800, 200);
    EXPECT_GT(maxLevel, 200);
    EXPECT_EQ(crate->GetSkeleton()->GetTexMod(), eTag("charred"));
}
