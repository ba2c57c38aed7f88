#include "ai/brains/eTargetingData.h"

namespace Actor {

namespace {
bool g_talkScannerLoaded = false;
bool g_targetSelectionLoaded = false;
} // namespace

void LoadTalkScannerData() { g_talkScannerLoaded = true; }
void ReleaseTalkScannerData() { g_talkScannerLoaded = false; }
void LoadTargetSelectionData() { g_targetSelectionLoaded = true; }
void ReleaseTargetSelectionData() { g_targetSelectionLoaded = false; }
bool AreTargetingDataLoaded() { return g_talkScannerLoaded && g_targetSelectionLoaded; }

} // namespace Actor
