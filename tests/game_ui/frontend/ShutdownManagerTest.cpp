#include "core/eEventMessage.h"
#include "core/eMainLoop.h"
#include "game_ui/frontend/eShutdownManager.h"

#include <gtest/gtest.h>

TEST(ShutdownManager, EngineEventOneRequestsTheQuit)
{
    Core::ClearQuitRequest();
    {
        GUI::eShutdownManager manager;
        eEventMessage(2).Send();
        EXPECT_FALSE(Core::IsQuitRequested());
        eEventMessage(GUI::eShutdownManager::kQuitEvent).Send();
        EXPECT_TRUE(Core::IsQuitRequested());
    }
    Core::ClearQuitRequest();
    // Gone managers hear nothing.
    eEventMessage(GUI::eShutdownManager::kQuitEvent).Send();
    EXPECT_FALSE(Core::IsQuitRequested());
}

TEST(NetworkQueries, AlwaysFalse)
{
    EXPECT_FALSE(Core::IsNetworkGame());
    EXPECT_FALSE(Core::IsNetworkHost());
    EXPECT_FALSE(Core::IsMultiplayerGame());
    EXPECT_FALSE(Core::IsNetworkFlagSet());
}
