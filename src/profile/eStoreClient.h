// The store client: started first at engine start, stopped at shutdown, its
// callbacks run once per main-loop pass.
//
// The client is the local store of the portable layer: stats and
// achievements kept in the user folder. Main thread.
#pragma once

namespace User {

bool StartStoreClient();
void StopStoreClient();
void RunStoreCallbacks();
bool IsStoreClientStarted();

} // namespace User
