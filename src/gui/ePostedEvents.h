// Work deferred to the next tick: the GUI's posted engine events.
//
// An entry keeps a copy of the event and a weak link to its target dialog
// (or none, for a broadcast). Every run of the clock and quant tasks first
// empties the dispatch stack (no dispatch runs between ticks) and then
// delivers what was queued before it, in posting order: to a target that
// still lives, or to every subscriber of the id; events posted meanwhile
// wait for the next tick. With coalescing, an event whose id is already
// queued is not queued again. Main thread.
#pragma once

#include "core/eEventMessage.h"

#include <cstddef>

class eDialog;

namespace GUI {

void PostEvent(const eEventMessage& message, eDialog* target, bool coalesce);
// Once per tick, before the input devices are polled.
void ProcessPostedEvents();
size_t PostedEventCount();
// GUI shutdown: every dialog still waiting for its deferred destruction is
// destroyed now, and the queue is emptied.
void DestroyPendingDialogs();
void ResetPostedEvents();

} // namespace GUI
