// The store client: started first at engine start, stopped at shutdown, its
// callbacks run once per main-loop pass.
//
// No store client is linked into this build yet: the start fails, so no
// achievements object exists and the stop has nothing to shut down. Main
// thread.
#pragma once

namespace User {

bool StartStoreClient();
void StopStoreClient();
void RunStoreCallbacks();
bool IsStoreClientStarted();

} // namespace User
