// The quit flag of the main loop and the network-game queries.
//
// RequestQuit (the front end's shutdown manager, which a window close, the
// console's "q", SIGINT and SIGTERM reach) sets the flag; the loop ends after
// the pass in which it finds it set. This build
// plays against the computer only: every network-game query answers false.
// Main thread.
#pragma once

namespace Core {

void RequestQuit();
bool IsQuitRequested();
// Called when the main loop starts.
void ClearQuitRequest();

bool IsNetworkGame();
bool IsNetworkHost();
bool IsMultiplayerGame();
bool IsNetworkFlagSet();

} // namespace Core
