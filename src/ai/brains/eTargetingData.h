// The talk scanner's data, as engine start-up and the data reload reach it.
//
// The talk situations under "/set/talk/", read with the game data and
// released before a reload (scanners find their lists again after it). Main
// thread.
#pragma once

namespace Actor {

void LoadTalkScannerData();
void ReleaseTalkScannerData();
bool IsTalkScannerDataLoaded();

} // namespace Actor
