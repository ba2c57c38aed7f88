// One call that returns every runtime global to its start-up state.
//
// For tests that touch several of them: the generators and the tag ring,
// quant control, timer queue, event dispatcher with the event names, the
// task timeline with its channels, the clock source, and unused tag entries
// (live tags keep theirs). Objects still alive keep their own flags; they
// forget themselves harmlessly later. Main thread only.
#pragma once

void ResetRuntimeState();
