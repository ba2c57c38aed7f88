// The talk scanner's data, as engine start-up and the data reload reach it.
//
// Loaded with the game data and released before a reload; the brains own
// what they hold. Until the brains exist there is nothing to read, so these
// keep only the loaded state the sequences rely on. Main thread.
#pragma once

namespace Actor {

void LoadTalkScannerData();
void ReleaseTalkScannerData();
bool IsTalkScannerDataLoaded();

} // namespace Actor
