#include "ai/brains/eTargetingData.h"

namespace Actor {

namespace {
bool g_talkScannerLoaded = false;
} // namespace

void LoadTalkScannerData() { g_talkScannerLoaded = true; }
void ReleaseTalkScannerData() { g_talkScannerLoaded = false; }
bool IsTalkScannerDataLoaded() { return g_talkScannerLoaded; }

} // namespace Actor
