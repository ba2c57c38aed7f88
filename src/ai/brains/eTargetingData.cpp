/*
 * Loads and releases the talk situations, with one flag that turns true after loading and false
 * again after releasing.
 */
#include "ai/brains/eTargetingData.h"

#include "units/actor/eTalkScanner.h"

namespace Actor {

namespace {
bool g_talkScannerLoaded = false;
} // namespace

void LoadTalkScannerData()
{
    LoadTalkSituations();
    g_talkScannerLoaded = true;
}

void ReleaseTalkScannerData()
{
    ReleaseTalkSituations();
    g_talkScannerLoaded = false;
}

bool IsTalkScannerDataLoaded() { return g_talkScannerLoaded; }

} // namespace Actor
