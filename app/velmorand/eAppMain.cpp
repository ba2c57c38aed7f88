#include "app/velmorand/eAppMain.h"

#include "app/velmorand/eEngineStart.h"
#include "app/velmorand/eStartupTable.h"
#include "core/XRnd.h"
#include "core/eClockTicks.h"
#include "core/eDebugStack.h"
#include "core/eEngineThreads.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eLogStream.h"
#include "core/eMainLoop.h"
#include "core/eProfilerMemory.h"
#include "device/eDeviceInput.h"
#include "device/eWindowMain.h"
#include "gui/eGUI.h"
#include "gui/eScreenshots.h"
#include "platform/system/eClock.h"
#include "platform/system/eDesktop.h"
#include "platform/system/eInstanceGuard.h"
#include "platform/system/eMessageBox.h"
#include "platform/system/eSignals.h"
#include "profile/eStoreClient.h"
#include "render/eFpuControl.h"

#include <cstdlib>

namespace Velmorand {

namespace {
const int kMinimumWidth = 1024;
const int kMinimumHeight = 720;
const int kMinimumBits = 16;

// Longest wait of one pass when no task is scheduled.
const int64_t kIdleWaitNs = 1000000000LL;

int64_t NextWaitNanoseconds()
{
    const int64_t ticks = Core::TicksUntilNextTask(Device::IsMainWindowActive());
    if (ticks < 0)
        return kIdleWaitNs;
    if (ticks == 0)
        return 0;
    const int64_t ns = ticks * 1000000 / TicksPerMs();
    return ns > 0 ? ns : 1;
}
// The frame the loop left on the screen (the shutdown's wait box), for a
// process test or a report: nothing is drawn after it.
void SaveLastFrame()
{
    const char* name = std::getenv("VELMORAND_LAST_FRAME");
    if (!name || !*name)
        return;
    if (!GUI::SaveScreenshot(name))
        Core::LogWarning(__FILE__, __LINE__, Core::format("The last frame could not be saved as \"%1%\"") %
                                                 GUI::GetScreenshotPath(name));
}
} // namespace

bool IsDesktopSupported(int width, int height, int bitsPerPixel)
{
    return bitsPerPixel >= kMinimumBits && width >= kMinimumWidth && height >= kMinimumHeight;
}

int WinMain()
{
    Memory::Stack::Push(Memory::core);
    AppMain();
    Memory::Stack::Pop(Memory::core);
    return 0;
}

void AppMain()
{
    Platform::SingleInstanceGuard* guard = InstanceGuard();
    if (guard && guard->IsAlreadyRunning()) {
        guard->ActivateRunning();
        return;
    }
    const Platform::eDesktopMode mode = Platform::QueryDesktopMode();
    if (!IsDesktopSupported(mode.width, mode.height, mode.bitsPerPixel)) {
        const std::string text =
            Core::format("Current display settings are not supported.\nPlease setup desktop to minimum 16-bit "
                         "color, minimum %d width, minimum %d height\nand try again.") %
            kMinimumWidth % kMinimumHeight;
        Platform::ShowMessageBox("Error", text.c_str(), Platform::eMessageBoxIcon::Error);
        return;
    }
    EnableLowFragmentationHeap();
    XRnd::local.SetSeed(uint32_t(Platform::MonotonicNanoseconds() / 1000000));
    Core::eDebugStack::Get()->Push("main");
    RunMainLoop();
    Core::eDebugStack::Get()->Pop();
}

void EnableLowFragmentationHeap()
{
    // The system allocator has no low-fragmentation heap to switch to here.
    {
        Core::eLogStream line(1);
        line << "Enabling Low Fragmentation Heap ";
        line << "failed";
        line.EndLine();
    }
    // The line keeps its text; the one after it says why it is harmless.
    Core::eLogStream why(1);
    why << "(this system has no such heap: its own allocator is used, and nothing is wrong)";
    why.EndLine();
}

void RunMainLoop()
{
    Core::ClearQuitRequest();
    Platform::InstallQuitSignals();
    Render::SaveFpuControlWord();
    Core::InstallExceptionFilter();
    StartEngine();
    GUI::Startup();
    GUI::ApplyDefaultSkin();
    Input::FlushDevices();
    Memory::Stack::Push(Memory::mainloop);
    while (!Core::IsQuitRequested()) {
        Device::MainWindow().PumpMessage(NextWaitNanoseconds());
        Steam::RunCallbacks();
        Core::StepThreadManagers();
        // SIGINT and SIGTERM end the game as the window's close does: through
        // the shutdown manager, with its wait box and events 3 and 4. Taken
        // here, outside the handler, and once: the waits sleep again while an
        // exit that asks for time runs.
        if (Platform::TakeQuitSignal())
            Device::SendQuitRequest();
    }
    Memory::Stack::Pop(Memory::mainloop);
    SaveLastFrame();
    ShutdownEngine();
    // The window is gone: a later start must not ask this process to raise it
    // once the signal is no longer handled.
    if (Platform::SingleInstanceGuard* guard = InstanceGuard())
        guard->SetWindow(0);
    Core::RestoreExceptionFilter();
    Platform::RestoreQuitSignals();
}

} // namespace Velmorand
