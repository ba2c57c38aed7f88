// Without a desktop (a quit from the start-up scripts) the exit runs at once:
// events 3 and 4, then the quit flag; gone managers hear nothing.
#include "core/eEventMessage.h"
#include "core/eEventable.h"
#include "core/eMainLoop.h"
#include "game_ui/frontend/eShutdownManager.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
struct eProbe : eEventable
{
    eProbe()
    {
        Subscribe(3);
        Subscribe(4);
    }
    void OnEvent(eEventMessage& message) override { heard.push_back({message.id, Core::IsQuitRequested()}); }
    std::vector<std::pair<int32_t, bool>> heard;
};
} // namespace

TEST(ShutdownManager, WithoutADesktopTheExitRunsAtOnce)
{
    Core::ClearQuitRequest();
    {
        GUI::eShutdownManager manager;
        eProbe probe;
        eEventMessage(2).Send();
        EXPECT_FALSE(Core::IsQuitRequested());
        eEventMessage(GUI::eShutdownManager::kEventQuitRequest).Send();
        EXPECT_TRUE(Core::IsQuitRequested());
        EXPECT_EQ(probe.heard, (std::vector<std::pair<int32_t, bool>>{{3, false}, {4, false}}));
        EXPECT_EQ(manager.Dialog(), nullptr);
    }
    Core::ClearQuitRequest();
    // Gone managers hear nothing.
    eEventMessage(GUI::eShutdownManager::kEventQuitRequest).Send();
    EXPECT_FALSE(Core::IsQuitRequested());
}

TEST(NetworkQueries, AlwaysFalse)
{
    EXPECT_FALSE(Core::IsNetworkGame());
    EXPECT_FALSE(Core::IsNetworkHost());
    EXPECT_FALSE(Core::IsMultiplayerGame());
    EXPECT_FALSE(Core::IsNetworkFlagSet());
}
