// music_wave_probe <resource folder>: the demo's start music run as the
// mission command does it, on the real sound system, in a process of its
// own (OpenAL Soft reads ALSOFT_DRIVERS and ALSOFT_CONF, set by the calling
// test, once per process). The media quants run in real time for 1.5 s;
// prints "started=1" when the command opened a stream.
#include "app/velmorand/eStartupTable.h"
#include "core/eClockTicks.h"
#include "core/eEventMessage.h"
#include "core/eRegistry.h"
#include "core/eTimerQueue.h"
#include "data/eDDAService.h"
#include "data/eSDLReader.h"
#include "device/eDeviceMedia.h"
#include "device/eDeviceSoundManager.h"
#include "io/eIOInit.h"
#include "io/eRepository.h"
#include "script/commands/eHelperCommand.h"
#include "script/commands/eScriptContext.h"
#include "script/mission/eHelper.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    Velmorand::RunStartupRegistrations();
    IO::Repository::Reset();
    IO::MountFolder(argv[1], "resource/");
    eRegistry::Load();
    Device::Sound::GetManager().Startup();
    Helper::RegisterMissionHelpers();
    eTimerQueue::Instance().ResetTime();
    std::unique_ptr<Helper::eCommand> music(Helper::CreateCommand("music", 0));
    if (!music)
        return 3;
    eSDLReader reader(eSDLSource{"{start \"/music/demo/battle\"} {loop 1}"});
    DDA::Load(*music, reader);
    Helper::eScriptContext context;
    music->Execute(context);
    Device::Media::eManager& media = Device::Media::GetManager();
    bool started = false;
    for (size_t i = 0; i < media.GetStreamCount(); ++i)
        started = started || media.GetStream(i).playing;
    std::printf("started=%d\n", started ? 1 : 0);
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::milliseconds(1500);
    while (Clock::now() < end) {
        eTimerQueue::Instance().Tick(ClockNow(), MsToTicks(10.0f));
        eEventMessage(Device::Media::eManager::EventQuantStart).Send();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::fflush(stdout);
    music.reset();
    Helper::ReleaseMissionHelpers();
    Device::Media::ResetManager();
    Device::Sound::ResetManager();
    Velmorand::RunStartupReleases();
    return 0;
}
