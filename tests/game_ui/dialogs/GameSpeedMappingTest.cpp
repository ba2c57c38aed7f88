// The game speed window's slider: positions on the steps give the steps'
// factors, positions between them speeds between, and the two mappings
// round-trip over every slider position; speeds outside the table clamp.
#include "game_ui/dialogs/eGameSpeedDialog.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using GameControl::eGameSpeedDialog;

TEST(GameSpeedMapping, StepsAndBetweenAndBack)
{
    const float steps[][2] = {{0, 3.6f}, {20, 1.8f}, {40, 1.0f}, {60, 0.5f}, {80, 0.3f}};
    for (const auto& row : steps) {
        EXPECT_FLOAT_EQ(eGameSpeedDialog::SpeedAt(row[0]), row[1]) << row[0];
        EXPECT_FLOAT_EQ(eGameSpeedDialog::PositionOf(row[1]), row[0]) << row[1];
    }
    // From step k's factor toward step k + 1's.
    EXPECT_NEAR(eGameSpeedDialog::SpeedAt(50), 0.75f, 1e-5f);
    EXPECT_NEAR(eGameSpeedDialog::PositionOf(0.75f), 50.0f, 1e-4f);
    for (int p = 0; p <= 80; ++p) {
        const float speed = eGameSpeedDialog::SpeedAt(float(p));
        EXPECT_EQ(std::lround(eGameSpeedDialog::PositionOf(speed)), p) << p;
    }
    EXPECT_FLOAT_EQ(eGameSpeedDialog::PositionOf(9.0f), 0.0f);
    EXPECT_FLOAT_EQ(eGameSpeedDialog::PositionOf(0.01f), 80.0f);
}

} // namespace
