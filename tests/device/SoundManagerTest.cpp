// The sound manager's life cycle over the scripted sound system: options,
// driver fallbacks, the listener, events, restarts and the file callbacks.
#include "SoundTestFixture.h"

#include "core/eEventMessage.h"
#include "data/eText.h"
#include "data/eDDAParameter.h"
#include "render/eCamera.h"

#include <cmath>
#include <cstring>

namespace SoundTest {
namespace {

using Platform::Audio::eFakeSoundSystem;

// Runs the manager against a fake sound system that records what it is asked to do, so startup,
// fallbacks and the listener can be checked without a device. A test sets the options or the
// fake's failure switches first, because Startup acts on them, then plays sounds and calls
// ScheduleVoices or sends an engine event. Results are read from the fake's open driver, the
// manager and the captured log. A startup that fails sets snd_disable, after which plays still
// make voices but stay silent.
class SoundManager : public SoundFixture
{
protected:
    // The overloads choose the type of the option. A number with a fraction needs the f suffix: a
    // plain double converts equally well to float and int, and the call would be ambiguous.
    void SetOption(const char* path, float value)
    {
        DDA::eParameter<float>(User::LiveOptions(), path).Set(value);
    }
    void SetOption(const char* path, int value) { DDA::eParameter<int>(User::LiveOptions(), path).Set(value); }
    void SetOption(const char* path, const std::string& value)
    {
        DDA::eParameter<std::string>(User::LiveOptions(), path).Set(value);
    }
    // Reads the option back from the live options, since Startup rewrites it when the driver opens
    // with other speakers than those asked for.
    std::string Speakers()
    {
        return DDA::eParameter<std::string>(User::LiveOptions(), "sound/speaker_config").GetString();
    }
};

TEST_F(SoundManager, StartupOpensTheDriverWithThePlayersOptions)
{
    SetOption("sound/rate", 0);
    SetOption("sound/buffers", 8);
    SetOption("sound/speaker_config", std::string("Headphones"));
    SetOption("sound/volume/effects", 30.0f);
    SetOption("sound/volume/emotions", 40.0f);
    SetOption("sound/volume/narrator", 60.0f);
    SetOption("sound/volume/environment", 70.0f);
    Manager().Startup();

    const eFakeSoundSystem::eFakeDriver* driver = fake.OpenDriver();
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(GetDigitalDriver(), driver);
    EXPECT_EQ(driver->rate, 44100) << "rate 0 opens at 44100 Hz";
    EXPECT_EQ(driver->bits, 16);
    EXPECT_EQ(driver->spec, 0x20) << "headphones, found ignoring case";
    // 0.05 is 1 / 20, the inverse of the factor that turns "sound.set" distances into world units.
    EXPECT_FLOAT_EQ(driver->distanceFactor, 0.05f) << "20 world units per metre";
    EXPECT_FLOAT_EQ(driver->rolloff, 5.0f);
    EXPECT_TRUE(driver->hasFileCallbacks);
    EXPECT_EQ(SamplePoolSize(), 8u);
    EXPECT_EQ(GetBufferCount(), 8);
    // The options are percentages, so 30 gives 0.3. The fifth channel comes out at the same 0.7 as
    // the environment. The array needs an entry for each of the ChannelCount channels.
    const float volumes[] = {0.3f, 0.4f, 0.6f, 0.7f, 0.7f};
    for (int c = 0; c < ChannelCount; ++c)
        EXPECT_FLOAT_EQ(Manager().GetChannelVolume(c), volumes[c]) << c;
    EXPECT_EQ(GetAdapterDescription(), "fake device, 44100 Hz");

    // The new rate is only an option until Restart opens the driver again. The driver is fetched
    // anew afterwards, as the pointer above belongs to the one opened before.
    SetOption("sound/rate", 22050);
    Restart();
    EXPECT_EQ(fake.OpenDriver()->rate, 22050);
    EXPECT_EQ(GetOutputRate(), 22050);
}

TEST_F(SoundManager, RefusedSpeakersFallBackToStereoAndTheOptionSaysSo)
{
    // 0x60 is 96, the value of "51_discrete". The first attempt is therefore refused and the
    // second, with 2 for stereo, succeeds.
    fake.refusedSpecs = {0x60};
    SetOption("sound/speaker_config", std::string("51_discrete"));
    TestSupport::LogCapture log;
    Manager().Startup();
    ASSERT_NE(fake.OpenDriver(), nullptr);
    EXPECT_EQ(fake.openedSpecs, (std::vector<int>{0x60, 2}));
    EXPECT_EQ(fake.OpenDriver()->spec, 2);
    EXPECT_EQ(Manager().GetSpeakers(), 2);
    // The fallback is written into the options, so a later startup with them would ask for stereo
    // at once.
    EXPECT_EQ(Speakers(), "stereo_speakers");
    EXPECT_FALSE(log.Contains("MSS")) << "the retry is silent";
    EXPECT_EQ(snd_disable.value, 0);
}

TEST_F(SoundManager, NoDriverAtAllDisablesSoundWithThreeWarnings)
{
    fake.refuseEveryDriver = true;
    fake.errorText = "no device here";
    AddFile("/sound/ui/click.wav", WaveOfMs(50));
    TestSupport::LogCapture log;
    Manager().Startup();
    EXPECT_EQ(fake.OpenDriver(), nullptr);
    EXPECT_EQ(snd_disable.value, 1);
    EXPECT_TRUE(log.Contains("Unable to open MSS digital driver (eDeviceSoundManager, 908)", 2));
    EXPECT_TRUE(log.Contains("no device here (eDeviceSoundManager, 908)", 2));
    EXPECT_TRUE(log.Contains("Disabling sound system (eDeviceSoundManager, 908)", 2));
    EXPECT_EQ(Speakers(), "use_system_settings") << "nothing was opened";
    EXPECT_EQ(GetAdapterDescription(), "options/audio/adapter_failed");

    const SoundHandle loop = Play2DLooped("ui/click");
    ASSERT_NE(loop, NoSound) << "plays still make voices";
    // The play adds a cache entry even when sound is disabled, but one without a buffer. Callers
    // get an ordinary handle and need no special case for a silent game.
    EXPECT_EQ(Manager().GetCache().back().buffer.Get(), nullptr) << "but load nothing";
    Manager().ScheduleVoices();
    EXPECT_NE(Voice(loop), nullptr) << "a loop stays allocated, silent";
    EXPECT_TRUE(fake.Samples().empty());
}

TEST_F(SoundManager, AStartupFailureLeavesTheGameSilent)
{
    // Here the library itself fails to start, so no driver is tried and openedSpecs stays empty.
    // The messages end in 146, where a refused driver gives 908.
    fake.failStartup = true;
    TestSupport::LogCapture log;
    Manager().Startup();
    EXPECT_EQ(snd_disable.value, 1);
    EXPECT_TRUE(log.Contains("Unable to initialize MSS (eDeviceSoundManager, 146)", 2));
    EXPECT_TRUE(log.Contains("the fake refused (eDeviceSoundManager, 146)", 2));
    EXPECT_TRUE(log.Contains("Disabling sound system (eDeviceSoundManager, 146)", 2));
    EXPECT_TRUE(fake.openedSpecs.empty());
    EXPECT_EQ(Manager().GetLoudnesses().size(), 1u) << "sound.set was read first";
}

TEST_F(SoundManager, DisabledAtStartStillReadsSoundSet)
{
    // Set before Startup, the switch keeps the library from being started at all, yet the
    // loudnesses are still loaded.
    snd_disable.value = 1;
    Manager().Startup();
    EXPECT_EQ(fake.startups, 0);
    EXPECT_EQ(fake.OpenDriver(), nullptr);
    EXPECT_NE(Manager().FindLoudness("default", false), nullptr);

    // The switch is still set, so this shows that a broken "sound.set" is fatal even when the game
    // runs without sound.
    AddFile("/sound/sound.set", "{sound {volume 3}}");
    Manager().Shutdown();
    EXPECT_FATAL(Manager().Startup(), "unexpected token");
}

TEST_F(SoundManager, TheListenerMovesTowardsTheTargetAsTheCameraLooksDown)
{
    Manager().Startup();
    eCamera camera;
    camera.SetPosition(Vector3(0, 0, 0));
    camera.SetDistance(100.0f);
    Manager().SetListenerCamera(&camera);
    // The blend is the part of the way from the eye to the target. It grows evenly from 0.1 at a
    // level view to 0.9 straight down: 0.785398 is half of the right angle and gives 0.1 + 0.8 / 2
    // = 0.5. Pitches outside that range, such as -1 and 2, stay at the ends.
    const struct
    {
        float pitch, blend;
    } cases[] = {{0.0f, 0.1f}, {1.57079633f, 0.9f}, {0.785398f, 0.5f}, {-1.0f, 0.1f}, {2.0f, 0.9f}};
    for (const auto& c : cases) {
        camera.SetPitch(c.pitch);
        Manager().UpdateListener();
        const Vector3 expected = camera.GetEye() + c.blend * (camera.GetTarget() - camera.GetEye());
        const float* heard = fake.OpenDriver()->listener;
        EXPECT_NEAR(heard[0], expected.x, 0.001f) << c.pitch;
        EXPECT_NEAR(heard[1], expected.y, 0.001f) << c.pitch;
        EXPECT_NEAR(heard[2], expected.z, 0.001f) << c.pitch;
        EXPECT_NEAR(Vector3::Distance(Manager().GetListener(), expected), 0.0f, 0.001f);
    }
    camera.SetPitch(0.3f);
    Manager().UpdateListener();
    // This points into the driver's own array, so the check after the next UpdateListener reads
    // the new values through it. It holds only as long as the same driver stays open.
    const float* forward = fake.OpenDriver()->forward;
    EXPECT_NEAR(forward[0], 0.0f, 1e-6f);
    EXPECT_NEAR(forward[1], -1.0f, 1e-6f) << "the view direction without its height, normalised";
    EXPECT_FLOAT_EQ(forward[2], 0.0f);
    EXPECT_FLOAT_EQ(fake.OpenDriver()->up[2], 1.0f);

    camera.SetPitch(1.57079633f); // straight down: no horizontal direction
    Manager().UpdateListener();
    EXPECT_FLOAT_EQ(forward[2], 1.0f);
    // The camera is a local object and the manager was given its address, so it is taken away
    // before the camera is destroyed.
    Manager().SetListenerCamera(nullptr);
}

TEST_F(SoundManager, EngineEventsDriveTheManager)
{
    AddFile("/sound/ui/click.wav", WaveOfMs(500));
    AddFile("/sound/world/hum.wav", WaveOfMs(500));
    Manager().Startup();
    const SoundHandle hum = Play3DLooped("world/hum", Vector3(10, 0, 0));
    EXPECT_FALSE(Sounding(hum)) << "3-D voices wait for the quant";
    // The quant event does for the waiting 3-D voice what the other tests get by calling
    // ScheduleVoices.
    eEventMessage(eManager::EventQuant).Send();
    EXPECT_TRUE(Sounding(hum));

    // The last argument carries the state: 1 pauses and 0 resumes. The voice survives the pause
    // and sounds again without another play.
    eEventMessage(eManager::EventPause, 0, 1).Send();
    EXPECT_TRUE(Manager().IsPaused());
    EXPECT_FALSE(Sounding(hum));
    eEventMessage(eManager::EventPause, 0, 0).Send();
    EXPECT_TRUE(Sounding(hum));

    // Destroying the scene frees even looping voices, and the old handle then finds nothing.
    eEventMessage(eManager::EventSceneDestroy).Send();
    EXPECT_EQ(Manager().GetVoiceCount(), 0u);
    EXPECT_EQ(Voice(hum), nullptr);
    EXPECT_EQ(fake.PlayingSamples(), 0);

    Scene::SetAudibilitySource(nullptr);
    // Loading a scene puts the next refresh time at 0, so a time set under an earlier scene does
    // not carry over.
    eEventMessage(eManager::EventSceneLoaded).Send();
    EXPECT_EQ(Manager().GetNextAudibilityRefresh(), 0);
}

TEST_F(SoundManager, ApplyingTheSettingsWhilePlayingRestartsWhatLoops)
{
    AddFile("/sound/world/shot.wav", WaveOfMs(1000));
    AddFile("/sound/world/hum.wav", WaveOfMs(1000));
    AddFile("/sound/ui/music.wav", WaveOfMs(1000));
    Manager().Startup();
    // One voice of each kind, because the restart treats a one-shot, a 3-D loop and a 2-D loop
    // differently.
    const SoundHandle shot = Play3D("world/shot", Vector3(5, 0, 0));
    const SoundHandle hum = Play3DLooped("world/hum", Vector3(5, 0, 0));
    const SoundHandle music = Play2DLooped("ui/music");
    Manager().ScheduleVoices();
    ASSERT_TRUE(Sounding(shot) && Sounding(hum) && Sounding(music));
    // At 1000 samples a second, 300 ms is 300 samples. The position has to be away from 0 here, or
    // the check that the loop begins again would prove nothing.
    Advance(300);
    EXPECT_EQ(FakeSample(hum)->playbackRate, 1000);
    ASSERT_EQ(Voice(hum)->buffer.GetMsPosition(), 300);

    Manager().ApplySettings();
    EXPECT_TRUE(Manager().GetCache().empty()) << "the buffer cache is emptied";
    EXPECT_EQ(fake.PlayingSamples(), 0);
    // ApplySettings has silenced everything and emptied the cache. After this pass the one-shot is
    // gone, the 3-D loop plays on a newly loaded buffer, and the 2-D loop is left without a
    // sample.
    Manager().ScheduleVoices();
    EXPECT_EQ(Voice(shot), nullptr) << "the one-shot is freed";
    ASSERT_TRUE(Sounding(hum)) << "the 3-D loop is admitted again";
    EXPECT_EQ(Voice(hum)->buffer.GetMsPosition(), 0) << "from the beginning";
    ASSERT_NE(Voice(music), nullptr) << "the 2-D loop stays allocated";
    EXPECT_EQ(Voice(music)->buffer.GetSample(), nullptr) << "without sound until it is stopped";
}

TEST_F(SoundManager, ShutdownReleasesTheDeviceAndKeepsTheLoudnesses)
{
    AddFile("/sound/world/hum.wav", WaveOfMs(1000));
    Manager().Startup();
    Play3DLooped("world/hum", Vector3(5, 0, 0));
    Play2DLooped("world/hum");
    Manager().ScheduleVoices();
    // Shutdown runs while both loops are still held, so it has to release their voices and samples
    // itself along with the cache, the folders and the pool.
    Manager().Shutdown();
    EXPECT_EQ(fake.OpenDriver(), nullptr);
    EXPECT_TRUE(fake.Samples().empty());
    EXPECT_EQ(fake.shutdowns, 1);
    EXPECT_EQ(Manager().GetVoiceCount(), 0u);
    EXPECT_TRUE(Manager().GetCache().empty());
    EXPECT_TRUE(Manager().GetFolders().empty());
    EXPECT_EQ(SamplePoolSize(), 0u);
    // The loudnesses outlive Shutdown; it is the next reading of "sound.set" that replaces them.
    EXPECT_EQ(Manager().GetLoudnesses().size(), 1u);

    Manager().Startup();
    EXPECT_EQ(fake.startups, 2) << "an engine reload starts it again";
    EXPECT_NE(fake.OpenDriver(), nullptr);
}

TEST_F(SoundManager, AStartupOverARunningManagerFirstStopsItsVoices)
{
    AddFile("/sound/world/hum.wav", WaveOfMs(1000));
    Manager().Startup();
    const SoundHandle hum = Play3DLooped("world/hum", Vector3(5, 0, 0));
    Manager().ScheduleVoices();
    ASSERT_TRUE(Sounding(hum));
    Manager().Startup(); // the folders the voice points into are read again
    EXPECT_EQ(Manager().GetVoiceCount(), 0u);
    EXPECT_TRUE(Manager().GetCache().empty());
    // A handle kept over the second Startup gives null, not a voice of the new run.
    EXPECT_EQ(Voice(hum), nullptr);
}

TEST_F(SoundManager, SpeakerConfigurationsByName)
{
    EXPECT_EQ(GetSpeakerConfigCount(), 10);
    // An empty or unknown name gives index 0 and value 16, the same as "use_system_settings", so
    // the result does not tell whether the name was found.
    const struct
    {
        const char* name;
        int index, spec;
    } cases[] = {
        {"use_system_settings", 0, 16}, {"HEADPHONES", 1, 32}, {"stereo_speakers", 2, 2}, {"40_discrete", 3, 80},
        {"51_discrete", 4, 96},         {"61_discrete", 5, 112}, {"71_discrete", 6, 128}, {"81_discrete", 7, 144},
        {"directsound3d", 8, 160},      {"eax", 9, 192},        {"", 0, 16},              {"quadro", 0, 16},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FindSpeakerConfig(c.name), c.index) << c.name;
        EXPECT_EQ(SpeakerConfigValue(c.name), c.spec) << c.name;
    }
    EXPECT_STREQ(GetSpeakerConfigName(5), "61_discrete");
    // The ten names have the indices 0 to 9. Index 10, one past the end, gives an empty string
    // rather than null.
    EXPECT_STREQ(GetSpeakerConfigName(10), "");
}

TEST_F(SoundManager, FileCallbacksReadTheRepositoryFromMemory)
{
    AddFile("/sound/music/theme.mp3", "0123456789");
    void* file = FileOpen("/sound/music/theme.mp3");
    ASSERT_NE(file, nullptr);
    char buffer[16] = {};
    EXPECT_EQ(FileRead(file, buffer, 4), 4u);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    // The last argument counts as in fseek: 0 from the start, 1 from the current position, 2 from
    // the end. Four bytes are read, so 4 + 2 = 6, and the new position is returned.
    EXPECT_EQ(FileSeek(file, 2, 1), 6);
    EXPECT_EQ(FileRead(file, buffer, 16), 4u) << "only what remains";
    EXPECT_EQ(std::string(buffer, 4), "6789");
    EXPECT_EQ(FileSeek(file, -3, 2), 7) << "fseek's offsets: negative before the end";
    EXPECT_EQ(FileSeek(file, 100, 0), 10) << "past the end stops at the end";
    // The position is 10 after the seek before, and 10 - 20 would be -10, so it stops at 0. The
    // read that follows proves the file is still usable.
    EXPECT_EQ(FileSeek(file, -20, 1), 0);
    EXPECT_EQ(FileRead(file, buffer, 3), 3u);
    EXPECT_EQ(std::string(buffer, 3), "012");
    FileClose(file);
    // A missing file is a fatal error, not a null handle.
    EXPECT_FATAL(FileOpen("/sound/music/none.mp3"), "File not found");
}

} // namespace
} // namespace SoundTest
