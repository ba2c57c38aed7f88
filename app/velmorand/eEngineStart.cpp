#include "app/velmorand/eEngineStart.h"

#include "app/velmorand/eStartupTable.h"
#include "core/eClockTicks.h"
#include "core/eEngineThreads.h"
#include "device/eWindowMain.h"
#include "platform/system/eInstanceGuard.h"
#include "profile/eStoreClient.h"

namespace Velmorand {

void StartEngine()
{
    InitClock();
    User::StartStoreClient();
    Device::eWindowMain::Create("Velmorand");
    if (Platform::SingleInstanceGuard* guard = InstanceGuard())
        guard->SetWindow(Device::eWindowMain::Handle());
    Device::eWindowMain::Activate();
    Core::CreateEngineThreads();
}

void ShutdownEngine()
{
    Core::DestroyEngineThreads();
    Device::ShutdownDevices();
    User::StopStoreClient();
}

} // namespace Velmorand
