#include "profile/eStoreClient.h"

#include "core/eLogStream.h"
#include "platform/store/eLocalStore.h"

namespace User {

bool StartStoreClient()
{
    if (Platform::Store::IsRunning())
        return true;
    const bool started = Platform::Store::Init();
    if (!started) {
        Core::eLogStream log(3);
        log << "Store client failed to start";
        log.EndLine();
    }
    return started;
}

void StopStoreClient()
{
    Platform::Store::Shutdown();
}

void RunStoreCallbacks()
{
    Platform::Store::RunCallbacks();
}

bool IsStoreClientStarted()
{
    return Platform::Store::IsRunning();
}

} // namespace User
