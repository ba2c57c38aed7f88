/*
 * Runs the game speed command against the shared eQuantControl and checks its requests, which are
 * filed under the control's own address: each new one replaces the last, while a dialog's request
 * stays beside it.
 */
#include "script/commands/eCmdGameSpeed.h"
#include "core/eEventDispatcher.h"
#include "core/eQuantControl.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

TEST(GameSpeedCommand, ScriptRequestsReplaceEachOther)
{
    eEventDispatcher::Instance().Reset();
    eQuantControl& qc = eQuantControl::Instance();
    qc.Reset();
    int dialog = 0;
    qc.SetSpeed(&dialog, 1.8f, 20);

    Helper::eCmd_game_speed command;
    command.mode = 3; // fast
    command.Run();
    command.mode = 4; // very fast replaces it
    command.Run();
    ASSERT_EQ(qc.GetSpeedRequests().size(), 2u);
    EXPECT_FLOAT_EQ(qc.GetTargetSpeed(), 0.3f);
    EXPECT_FLOAT_EQ(qc.FindSpeedRequest(&qc)->quants, 20.0f);

    command.mode = Helper::eCmd_game_speed::Unset; // normal at once
    command.Run();
    EXPECT_FLOAT_EQ(qc.GetTargetSpeed(), 1.0f);
    EXPECT_FLOAT_EQ(qc.FindSpeedRequest(&qc)->quants, 1.0f);
    // With quants at 1, a single advance completes the change.
    qc.AdvanceQuant();
    EXPECT_FLOAT_EQ(qc.GetTimeScale(), 1.0f);
    qc.Reset();
}
