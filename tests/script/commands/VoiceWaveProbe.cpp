// voice_wave_probe <resource folder>: the demo officer's voiced line queued
// twice in one step on the real sound system, in a process of its own
// (OpenAL Soft reads ALSOFT_DRIVERS and ALSOFT_CONF, set by the calling
// test, once per process). The timers and the sound manager's quant run in
// real time for 2.6 s; prints "played=1" once the queue is empty again.
#include "app/velmorand/eStartupTable.h"
#include "core/eClockTicks.h"
#include "core/eEventMessage.h"
#include "core/eRegistry.h"
#include "core/eTimerQueue.h"
#include "device/eDeviceSoundManager.h"
#include "io/eIOInit.h"
#include "io/eRepository.h"
#include "script/commands/eVoiceQueue.h"

#include <chrono>
#include <cstdio>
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
    eTimerQueue::Instance().ResetTime();
    Helper::CreateVoiceQueue();
    Helper::PlayVoiceLine("mission/demo/alarm");
    Helper::PlayVoiceLine("mission/demo/alarm");
    std::printf("queued=%d\n", int(Helper::VoiceQueue().Waiting()));
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::milliseconds(2600);
    while (Clock::now() < end) {
        eTimerQueue::Instance().Tick(ClockNow(), MsToTicks(10.0f));
        eEventMessage(1023).Send();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::printf("played=%d\n", Helper::VoiceQueue().Waiting() == 0 ? 1 : 0);
    std::fflush(stdout);
    Helper::ReleaseVoiceQueue();
    Device::Sound::ResetManager();
    Velmorand::RunStartupReleases();
    return 0;
}
