// music_wave_probe <resource folder>: the demo's start music run as the
// mission command does it, on the real sound system, in a process of its
// own (OpenAL Soft reads ALSOFT_DRIVERS and ALSOFT_CONF, set by the calling
// test, once per process). The media quants run in real time for 1.5 s;
// prints "narration=1" once the narration plays, "started=1" when the
// command opened the battle loop and "narration_after=0" when its
// "stop_all" stopped the narration.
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
#include <string>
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
    // The narration first, then the demo's start: "stop_all" and the battle loop.
    std::unique_ptr<Helper::eCommand> narration(Helper::CreateCommand("music", 0));
    std::unique_ptr<Helper::eCommand> music(Helper::CreateCommand("music", 0));
    if (!narration || !music)
        return 3;
    {
        eSDLReader reader(eSDLSource{"{start \"/music/narration/welcome\"}"});
        DDA::Load(*narration, reader);
    }
    {
        eSDLReader reader(eSDLSource{"{stop_all 1} {start \"/music/demo/battle\"} {loop 1}"});
        DDA::Load(*music, reader);
    }
    Helper::eScriptContext context;
    Device::Media::eManager& media = Device::Media::GetManager();
    const auto playing = [&](const char* word) {
        for (size_t i = 0; i < media.GetStreamCount(); ++i)
            if (media.GetStream(i).name.find(word) != std::string::npos)
                return media.GetStream(i).playing != 0;
        return false;
    };
    narration->Execute(context);
    std::printf("narration=%d\n", playing("welcome") ? 1 : 0);
    music->Execute(context);
    std::printf("started=%d\n", playing("battle") ? 1 : 0);
    std::printf("narration_after=%d\n", playing("welcome") ? 1 : 0);
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::milliseconds(1500);
    while (Clock::now() < end) {
        eTimerQueue::Instance().Tick(ClockNow(), MsToTicks(10.0f));
        eEventMessage(Device::Media::eManager::EventQuantStart).Send();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::fflush(stdout);
    music.reset();
    narration.reset();
    Helper::ReleaseMissionHelpers();
    Device::Media::ResetManager();
    Device::Sound::ResetManager();
    Velmorand::RunStartupReleases();
    return 0;
}
