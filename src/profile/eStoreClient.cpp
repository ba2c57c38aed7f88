#include "profile/eStoreClient.h"

namespace User {

namespace {
bool g_started = false;
} // namespace

bool StartStoreClient()
{
    g_started = false;
    return g_started;
}

void StopStoreClient()
{
    g_started = false;
}

void RunStoreCallbacks()
{
}

bool IsStoreClientStarted()
{
    return g_started;
}

} // namespace User
