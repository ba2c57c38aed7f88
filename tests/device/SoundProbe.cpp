// sound_probe <mode> <game folder>: runs the sound manager on OpenAL Soft in a
// process of its own, since OpenAL Soft reads its configuration (ALSOFT_DRIVERS,
// ALSOFT_CONF, set by the calling test) once per process. The game folder's
// "resource/" is the repository. Prints "key=value" lines and every warning.
//   mix      looping 2-D sounds (stereo, mono) and 3-D ones (mono, stereo) for 900 ms
//   startup  the manager's start-up alone (pool, adapter, the disable switch)
//   down     a looping 3-D sound heard by a camera tilted to look straight down
//   music    the media manager streams "/music/tone" on the game music channel
//            for 900 ms
//   video    the video player plays "/video/tone" with its sound for 900 ms
//   (music and video: with PROBE_RESTART the sound driver restarts on the way)
#include "core/eConsoleVar.h"
#include "core/eLogStream.h"
#include "data/eDDAParameter.h"
#include "data/eDDATypeRegistry.h"
#include "device/eDeviceMedia.h"
#include "device/eDeviceSoundManager.h"
#include "device/eDeviceVideo.h"
#include "io/eIOInit.h"
#include "profile/eOptionSections.h"
#include "profile/eOptions.h"
#include "render/eCamera.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

using namespace Device::Sound;

void PrintWarnings(int channel, const std::string& line, void*)
{
    if (channel == 2)
        std::printf("warning=%s", Core::StripColorTags(line).c_str());
}

// Runs for ms, calling the update every 10 ms. With PROBE_RESTART the sound
// driver restarts 300 ms in, as the audio options do (the wave writer then
// starts its file again), then the second call runs, and the run is 300 ms
// longer.
template <class Update, class Restarted = void (*)()> void PlayFor(int ms, Update update, Restarted restarted_ = [] {})
{
    const bool restart = std::getenv("PROBE_RESTART") != nullptr;
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::milliseconds(restart ? ms + 300 : ms);
    bool restarted = false;
    while (std::chrono::steady_clock::now() < end) {
        if (restart && !restarted && std::chrono::steady_clock::now() > start + std::chrono::milliseconds(300)) {
            Device::Sound::Restart();
            restarted = true;
            std::printf("restarted=1\n");
            restarted_();
        }
        update();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    const std::string mode = argv[1];
    DDA::RegisterDataTypes();
    RegisterSoundVariables();
    RegisterSoundResources();
    SetOptionsRecord([]() -> DDA::eServer& { return User::LiveOptions(); });
    Core::SetLogLineObserver(&PrintWarnings, nullptr);
    IO::MountFolder(std::string(argv[2]) + "/resource", "resource/");
    if (const char* buffers = std::getenv("PROBE_BUFFERS"))
        DDA::eParameter<int>(User::LiveOptions(), "sound/buffers").Set(std::atoi(buffers));
    if (const char* rate = std::getenv("PROBE_RATE"))
        DDA::eParameter<int>(User::LiveOptions(), "sound/rate").Set(std::atoi(rate));

    eManager& manager = GetManager();
    manager.Startup();
    std::printf("disabled=%d\n", snd_disable.value);
    std::printf("pool=%d\n", int(SamplePoolSize()));
    std::printf("adapter=%s\n", GetAdapterDescription().c_str());
    int maximum = 0;
    if (GetDigitalDriver() && Platform::Audio::GetSoundSystem().MaximumSupportedSamples(GetDigitalDriver(), maximum))
        std::printf("maximum=%d\n", maximum);

    if (mode == "mix") {
        // Looking along +y from the origin: the listener 10 % of the way out.
        eCamera camera;
        camera.LookAt(Vector3(0, 0, 0), Vector3(0, 100, 0), 0.0f, false);
        manager.SetListenerCamera(&camera);
        const Vector3 listener = manager.GetListener();
        // On the screen's right: right = up x forward = -x for a view along +y.
        const SoundHandle stereo = Play2DLooped("ui/stereo");
        const SoundHandle mono = Play2DLooped("ui/mono8");
        const SoundHandle tone = Play3DLooped("world/tone", listener + Vector3(-200, 0, 0));
        const SoundHandle wide = Play3DLooped("world/wide", listener + Vector3(200, 0, 0));
        manager.ScheduleVoices();
        std::printf("playing=%d %d %d %d\n", manager.FindVoice(stereo)->buffer.IsPlaying(),
                    manager.FindVoice(mono)->buffer.IsPlaying(), manager.FindVoice(tone)->buffer.IsPlaying(),
                    manager.FindVoice(wide)->buffer.IsPlaying());
        std::this_thread::sleep_for(std::chrono::milliseconds(900));
        Stop(stereo);
        Stop(mono);
        Stop(tone);
        Stop(wide);
        manager.SetListenerCamera(nullptr);
    }
    if (mode == "down") {
        // Looking along +y, then tilted to look straight down at the same spot.
        eCamera camera;
        camera.LookAt(Vector3(0, -100, 0), Vector3(0, 0, 0), 0.0f, false);
        manager.SetListenerCamera(&camera);
        camera.SetPitch(1.57079633f);
        manager.UpdateListener();
        const SoundHandle tone = Play3DLooped("world/tone", manager.GetListener() + Vector3(-200, 0, 0));
        manager.ScheduleVoices();
        std::printf("playing=%d\n", manager.FindVoice(tone)->buffer.IsPlaying());
        std::this_thread::sleep_for(std::chrono::milliseconds(900));
        Stop(tone);
        manager.SetListenerCamera(nullptr);
    }
    if (mode == "music") {
        Device::Media::RegisterMediaModule();
        Device::Media::GetManager().Init();
        const int index = Device::Media::Play("/music/tone", 0, 0.0f, true);
        std::printf("stream=%d\n", index);
        PlayFor(900, [] {}, [] {
            std::printf("resumed=%d\n", Device::Media::GetManager().GetStream(0).Position());
        });
        std::printf("position=%d\n", Device::Media::GetManager().GetStream(0).Position());
        Device::Media::ReleaseMediaModule();
    }
    if (mode == "video") {
        Device::Video::ePlayer player;
        player.Open("/video/tone");
        std::printf("sound=%d\n", player.HasSound());
        PlayFor(900, [&player] { player.UpdateAudio(); });
        std::printf("after=%d\n", player.HasSound());
        player.Close();
    }
    manager.Shutdown();
    ResetManager();
    std::fflush(stdout);
    return 0;
}
