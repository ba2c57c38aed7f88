/*
 * Resets the process-wide singletons one after another, purging tags last so that any tag released
 * by an earlier step can lose its entry too.
 */
#include "core/eRuntimeReset.h"

#include "core/XRnd.h"
#include "core/eClockTicks.h"
#include "core/eEventDispatcher.h"
#include "core/eQuantControl.h"
#include "core/eTag.h"
#include "core/eTaskTimeline.h"
#include "core/eTimerQueue.h"

void ResetRuntimeState()
{
    eTimerQueue::Instance().Reset();
    eEventDispatcher::Instance().Reset();
    ResetEventNames();
    eQuantControl::Instance().Reset();
    XRnd::ResetAll();
    eTaskTimeline::Instance().Reset();
    ResetTimelineChannels();
    ResetClock();
    eTag::PurgeUnused();
}
