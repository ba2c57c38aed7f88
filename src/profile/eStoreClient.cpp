#include "profile/eStoreClient.h"

#include "core/eErrors.h"
#include "core/eLogStream.h"
#include "platform/store/eLocalStore.h"

namespace User {

bool StartStoreClient()
{
    if (Platform::Store::IsRunning())
        return true;
    Platform::Store::SetWarningHandler(
        [](const std::string& text) { Core::LogWarningString(__FILE__, __LINE__, "Store client: " + text); });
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
    if (!Platform::Store::Shutdown()) {
        Core::eLogStream log(3);
        log << "Store client could not save the stats: " << Platform::Store::StatsFilePath() << ": "
            << Platform::Store::LastWriteError();
        log.EndLine();
    }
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
