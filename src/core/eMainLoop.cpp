/*
 * An unlocked bool carries the quit request until ClearQuitRequest resets it; the network queries
 * are constants.
 */
#include "core/eMainLoop.h"

namespace Core {

namespace {
bool g_quit = false;
} // namespace

void RequestQuit() { g_quit = true; }
bool IsQuitRequested() { return g_quit; }
void ClearQuitRequest() { g_quit = false; }

bool IsNetworkGame() { return false; }
bool IsNetworkHost() { return false; }
bool IsMultiplayerGame() { return false; }
bool IsNetworkFlagSet() { return false; }

} // namespace Core
