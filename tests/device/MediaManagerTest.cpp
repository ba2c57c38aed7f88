// Music and narration over the scripted sound system: finding media files,
// fades by the quant, the three channels, event 114, stopping, the engine
// events, the sound restart and the saved game's "Music" block.
#include "SoundTestFixture.h"

#include "core/eEventMessage.h"
#include "data/eDDAParameter.h"
#include "data/eSDLWriter.h"
#include "device/eDeviceMedia.h"
#include "device/eDevices.h"
#include "eMediaEncoders.h"
#include "io/eIOInit.h"
#include "io/eIOStreamMemory.h"
#include "scene/eSceneMusic.h"

#include <cmath>

namespace SoundTest {
namespace {

using Platform::Audio::eFakeSoundSystem;
namespace Media = Device::Media;

// Every event 114 in order: the stream index of parameter B.
class FinishedEvents : public eEventable
{
public:
    // The subscription is made at construction, so this object records from the moment it exists.
    // Failed plays arrive here as -1 and finished or faded-out streams as their record index.
    FinishedEvents() { Subscribe(Media::EventMediaFinished); }
    void OnEvent(eEventMessage& message) override { indices.push_back(int(message.b)); }
    std::vector<int> indices;
};

// The stop-all listener is a lambda without captures, so it reaches its record through this
// function. The vector lives as long as the process, which is why SetUp clears it before each
// test. An entry is true for a stop at once and false for one with a fade.
std::vector<bool>& StopAllCalls()
{
    static std::vector<bool> calls;
    return calls;
}

class MediaManager : public SoundFixture
{
protected:
    // The options are percentages and become channel volumes between 0 and 1: 80, 60 and 40 give
    // 0.8, 0.6 and 0.4 for channels 0, 1 and 2. The level checks below rest on these numbers. They
    // are set before Startup and Init, so the manager starts with them.
    void SetUp() override
    {
        SoundFixture::SetUp();
        Media::RegisterMediaModule();
        Scene::RegisterSceneFileKeywords();
        StopAllCalls().clear();
        Media::SetStopAllListener([](bool atOnce) { StopAllCalls().push_back(atOnce); });
        // This must stay equal to the 20 ms that Quant() adds to the fake's clock. Otherwise fades
        // and stream positions would run at different speeds and the quant counts in the tests
        // would no longer hold.
        eQuantControl::Instance().SetQuantPeriod(20);
        SetOption("sound/volume/game_music", 80.0f);
        SetOption("sound/volume/narrator", 60.0f);
        SetOption("sound/volume/interface", 40.0f);
        Manager().Startup();
        Music().Init();
    }

    // Puts back the process-wide state the tests change, including the game control flag that
    // SceneEventsStopCloseAndResume sets. The base fixture goes last, as its SetUp ran first.
    void TearDown() override
    {
        Media::ReleaseMediaModule();
        Scene::ReleaseSceneFileKeywords();
        Scene::SetGameControlExists(false);
        eQuantControl::Instance().SetQuantPeriod(1);
        SoundFixture::TearDown();
    }

    void SetOption(const char* path, float value) { DDA::eParameter<float>(User::LiveOptions(), path).Set(value); }

    Media::eManager& Music() { return Media::GetManager(); }
    Media::eStream& Record(int index) { return Music().GetStream(size_t(index)); }
    // The cast holds because the streams of these tests are opened by the fake sound system. A
    // closed record has a null stream and gives null here, so a test must know that the record is
    // open before it looks through the pointer.
    eFakeSoundSystem::eFakeStream* Fake(int index)
    {
        return static_cast<eFakeSoundSystem::eFakeStream*>(Record(index).stream);
    }

    // One quant: the fake's clock moves and event 1024 steps the fades.
    void Quant()
    {
        // The clock moves before the event, so the manager's step sees the position at the end of
        // the quant. A 100 ms file is therefore past its end in the step that follows the sixth
        // advance, at 120 ms.
        fake.Advance(20);
        eEventMessage(Media::eManager::EventQuantStart).Send();
    }
    void Quants(int n)
    {
        for (int i = 0; i < n; ++i)
            Quant();
    }

    // A wave file of ms milliseconds (one frame per millisecond).
    void AddWave(const std::string& name, int ms) { AddFile(name, WaveOfMs(ms)); }
    // Encodes a quiet mono sine at 22050 Hz. The ASSERT inside leaves only this helper, not the
    // calling test, so after a failed encoding the test runs on without the file and reports
    // further errors.
    void AddMp3(const std::string& name, int ms)
    {
        // The product is taken before the division, which keeps lengths exact that are no whole
        // number of seconds: 100 ms give 2205 samples and 300 ms give 6615.
        std::vector<int16_t> pcm(size_t(ms) * 22050 / 1000);
        for (size_t i = 0; i < pcm.size(); ++i)
            pcm[i] = int16_t(std::lround(std::sin(double(i) * 0.06) * 8000.0));
        std::string error;
        const std::string mp3 = AssetTool::EncodeMp3(pcm, 1, 22050, AssetTool::eMp3Options(), error);
        ASSERT_FALSE(mp3.empty()) << error;
        AddFile(name, mp3);
    }

    // Returns the block as text, so that tests can search it for single records. The writer is
    // closed inside its own scope before the bytes are read from the stream.
    std::string SavedBlock()
    {
        IO::eMemoryStream stream(256);
        {
            eSDLWriter writer(stream);
            Scene::WriteMusicBlock(writer);
            writer.Close();
        }
        return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    }
    // The keywords have to be pushed before OpenBlock, since the block's name is compared as the
    // keyword kMusicBlock. ReadBlockEnd then expects the handler to have consumed the records and
    // stopped at the closing brace, which also checks that unwanted records are read past
    // completely.
    void LoadBlock(const std::string& text)
    {
        eSDLReader reader(eSDLSource{text});
        reader.PushKeywords(Scene::SceneFileKeywords());
        ASSERT_EQ(reader.OpenBlock(), Scene::kMusicBlock);
        Scene::ReadMusicBlock(reader);
        reader.ReadBlockEnd();
    }

    // As a fixture member it is built anew for each test and before SetUp runs, so the list starts
    // empty and no event sent during a test is missed.
    FinishedEvents finished;
};

TEST_F(MediaManager, TheWaveFileOfABaseNameWinsOverItsMp3)
{
    AddWave("/music/theme.wav", 100);
    AddMp3("/music/theme.mp3", 100);
    AddMp3("/music/theme2.mp3", 100);
    AddMp3("/music/only.mp3", 100);
    AddFile("/music/other.ogg", "OggS");
    // The extension asked for does not decide: "theme.mp3" gives the wave and "only.wav" gives the
    // mp3. Upper case is folded, "theme2" must not be mistaken for "theme", and an ogg file alone
    // counts as not found.
    const struct
    {
        const char* name;
        const char* file;
    } cases[] = {
        {"/music/theme", "/music/theme.wav"},  {"/music/theme.mp3", "/music/theme.wav"},
        {"/Music/THEME.wav", "/music/theme.wav"}, {"/music/theme2", "/music/theme2.mp3"},
        {"/music/only.wav", "/music/only.mp3"}, {"/music/other", ""},
        {"/music/missing", ""},                 {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Music().FindMediaFile(c.name), c.file) << c.name;

    // The capture begins after the table, whose missing names would otherwise add their own
    // warnings. The count of one line below then belongs to "/music/missing" alone.
    TestSupport::LogCapture log;
    Music().FindMediaFile("/music/missing");
    EXPECT_TRUE(log.Contains("Media file \"/music/missing\" not found (eDeviceMedia, 386)", 2));
    Music().FindMediaFile("");
    EXPECT_EQ(log.Lines().size(), 1u) << "an empty name is no warning";
}

// Speeds are in volume per millisecond. A fade of 2 s has the speed 1 / 2000 = 0.0005, which makes
// 0.01 for a quant of 20 ms. The second pass plays the same name again with no fade-in, from the
// paused record the first pass left.
TEST_F(MediaManager, FadesReachTheirTargetOnTheQuantTheSingleFloatsGive)
{
    AddWave("/music/long.wav", 60000);
    // 2 s: 100 steps of 0.01 in single precision stay just below 1, so the
    // 101st quant reaches it; a fade-out of 2 s lands on 0 at the same quant.
    const struct
    {
        float fadeIn;
        int quantsToFull;
    } fadesIn[] = {{2.0f, 101}, {0.0f, 0}};
    for (const auto& c : fadesIn) {
        const int index = Media::Play("/music/long", 0, c.fadeIn, true);
        ASSERT_GE(index, 0);
        int quants = 0;
        // The limit of 1000 quants turns a fade that never ends into a failed count instead of an
        // endless loop. With a fade-in of zero the volume is 1 at once, so the body is skipped and
        // its division by zero is never evaluated.
        while (Record(index).volume < 1.0f && quants < 1000) {
            // Checked before the step, because the speed drops to 0 in the quant that reaches full
            // volume.
            EXPECT_EQ(Record(index).fadeSpeed, 1.0f / (c.fadeIn * 1000.0f)) << quants;
            Quant();
            ++quants;
        }
        EXPECT_EQ(quants, c.quantsToFull) << c.fadeIn;
        EXPECT_EQ(Record(index).volume, 1.0f);
        EXPECT_EQ(Record(index).fadeSpeed, 0.0f);
        EXPECT_FLOAT_EQ(Fake(index)->left, 0.8f) << "full volume x the game music channel";

        Media::Stop("/music/long", 2.0f);
        // The record counts as not playing from the moment of the stop, although its stream is
        // still heard while it fades. Code that asks whether a stream is audible must look at the
        // fade as well.
        EXPECT_EQ(Record(index).playing, 0);
        EXPECT_EQ(Record(index).fadeSpeed, -1.0f / 2000.0f);
        quants = 0;
        while (Record(index).IsFading() && quants < 1000) {
            EXPECT_TRUE(finished.indices.empty()) << quants;
            Quant();
            ++quants;
        }
        EXPECT_EQ(quants, 101);
        EXPECT_EQ(Record(index).volume, 0.0f);
        EXPECT_EQ(finished.indices, std::vector<int>{index}) << "a timed fade-out ends with event 114";
        EXPECT_FALSE(Fake(index)->playing) << "and leaves the stream paused";
        // Cleared so that the second pass can again expect an empty list while its fade-out runs.
        finished.indices.clear();
    }
}

// A stop without a fade differs from a timed one in two ways: the stream is silent and paused
// before any quant passes, and nobody is told of an end. The five quants afterwards show that the
// event does not come late either.
TEST_F(MediaManager, AFadeOutOfZeroPausesAtOnceWithoutEvent114)
{
    AddWave("/music/long.wav", 60000);
    const int index = Media::Play("/music/long", 1, 0.0f, false);
    Quants(3);
    Media::Stop("/music/long", 0.0f);
    EXPECT_FALSE(Fake(index)->playing);
    EXPECT_EQ(Fake(index)->left, 0.0f);
    EXPECT_EQ(Record(index).playing, 0);
    EXPECT_FALSE(Record(index).IsFading());
    Quants(5);
    EXPECT_TRUE(finished.indices.empty());
    EXPECT_EQ(Record(index).name, "/music/long.wav") << "a paused record stays open";
}

// Four quants make 80 ms, still inside the 100 ms file, and two more make 120 ms, past its end.
// The fifty that follow are a full second, ten rounds of the looping file, in which neither record
// may send an event.
TEST_F(MediaManager, TheEndOfAFileSendsEvent114UnlessItLoops)
{
    AddWave("/music/short.wav", 100);
    AddWave("/music/loop.wav", 100);
    const int once = Media::Play("/music/short", 1, 0.0f, false);
    const int looping = Media::Play("/music/loop", 0, 0.0f, true);
    ASSERT_EQ(once, 0);
    ASSERT_EQ(looping, 1);
    Quants(4);
    EXPECT_TRUE(finished.indices.empty());
    Quants(2);
    EXPECT_EQ(finished.indices, std::vector<int>{once});
    EXPECT_EQ(Record(once).playing, 0);
    EXPECT_FALSE(Fake(once)->playing) << "paused at its end";
    Quants(50);
    EXPECT_EQ(finished.indices, std::vector<int>{once}) << "the loop goes on, and the end is told once";
    EXPECT_TRUE(Fake(looping)->playing);
    // The fake holds 0 for a stream that repeats without end and 1 for one that plays once, as the
    // music block test shows for both.
    EXPECT_EQ(Fake(looping)->loopCount, 0);
}

TEST_F(MediaManager, EachChannelHasItsOptionVolumeAndAChangeReachesOnlyItsPlayingRecords)
{
    AddWave("/music/a.wav", 60000);
    AddWave("/music/b.wav", 60000);
    AddWave("/music/c.wav", 60000);
    AddWave("/music/d.wav", 60000);
    EXPECT_FLOAT_EQ(Music().GetChannelVolume(0), 0.8f);
    EXPECT_FLOAT_EQ(Music().GetChannelVolume(1), 0.6f);
    EXPECT_FLOAT_EQ(Music().GetChannelVolume(2), 0.4f);
    const int music = Media::Play("/music/a", 0, 0.0f, true);
    const int narrator = Media::Play("/music/b", 1, 0.0f, false);
    const int interface = Media::Play("/music/c", 2, 0.0f, true);
    // Shares channel 1 with the narrator but is paused at once, so the change of that channel's
    // volume below has one playing and one paused record to tell apart.
    const int paused = Media::Play("/music/d", 1, 0.0f, true);
    Media::Stop("/music/d", 0.0f);
    EXPECT_FLOAT_EQ(Fake(music)->left, 0.8f);
    EXPECT_FLOAT_EQ(Fake(narrator)->right, 0.6f);
    EXPECT_FLOAT_EQ(Fake(interface)->left, 0.4f);

    Music().SetChannelVolume(1, 0.25f);
    EXPECT_FLOAT_EQ(Fake(narrator)->left, 0.25f);
    EXPECT_FLOAT_EQ(Fake(music)->left, 0.8f);
    EXPECT_FLOAT_EQ(Fake(interface)->left, 0.4f);
    EXPECT_EQ(Fake(paused)->left, 0.0f) << "a paused record keeps its level";

    // The new channel volume was kept for the paused record's next play: its level is 0.25 now,
    // not the 0.6 of its first play.
    Media::Play("/music/d", 1, 0.0f, true);
    EXPECT_FLOAT_EQ(Fake(paused)->left, 0.25f) << "until it plays again";

    SetOption("sound/volume/interface", 10.0f);
    // The changed option is taken over by ReadVolumes, where 10 percent becomes 0.1 and is passed
    // on to the playing record.
    Music().ReadVolumes();
    EXPECT_FLOAT_EQ(Fake(interface)->left, 0.1f);
}

// Covers two cases of playing a name that is already open: a steady stream is rewound and takes
// over the new channel, while a loop that is fading out just turns its fade round.
TEST_F(MediaManager, PlayingAnOpenNameRestartsItWithoutReopening)
{
    AddWave("/music/voice.wav", 5000);
    AddWave("/music/loop.wav", 5000);
    const int voice = Media::Play("/music/voice", 1, 0.0f, false);
    Quants(10);
    EXPECT_EQ(fake.StreamPosition(Record(voice).stream), 200);
    // The name differs from the first, yet the file lookup leads both to voice.wav. The open
    // record is found by that file name, so no second stream is opened.
    EXPECT_EQ(Media::Play("/music/voice.mp3", 2, 0.0f, false), voice);
    EXPECT_EQ(fake.streamsOpened, 1);
    EXPECT_EQ(fake.StreamPosition(Record(voice).stream), 0) << "rewound";
    EXPECT_EQ(Record(voice).channel, 2);
    EXPECT_FLOAT_EQ(Fake(voice)->left, 0.4f) << "on the new channel";

    // A loop fading out and played again fades back in from where it is.
    const int loop = Media::Play("/music/loop", 0, 0.0f, true);
    Quants(5);
    Media::Stop("/music/loop", 1.0f);
    // A fade of 1 s takes 0.02 from the volume in a quant, so twenty quants bring it from 1 to
    // about 0.6. The way back at the same speed needs about twenty quants, and the 25 below leave
    // a margin.
    Quants(20);
    const float reached = Record(loop).volume;
    ASSERT_GT(reached, 0.5f);
    ASSERT_LT(reached, 0.7f);
    const int position = fake.StreamPosition(Record(loop).stream);
    EXPECT_EQ(Media::Play("/music/loop", 0, 1.0f, true), loop);
    EXPECT_EQ(Record(loop).volume, reached);
    EXPECT_GT(Record(loop).fadeSpeed, 0.0f);
    EXPECT_EQ(fake.StreamPosition(Record(loop).stream), position) << "not restarted";
    Quants(25);
    EXPECT_EQ(Record(loop).volume, 1.0f);
    // The loop's fade-out was turned round before it reached 0, and the voice has played only
    // about 1000 of its 5000 ms since it was rewound, so no event is due.
    EXPECT_TRUE(finished.indices.empty());
}

TEST_F(MediaManager, StoppingANameThatMatchesNothingStopsEverything)
{
    AddWave("/music/a.wav", 60000);
    AddWave("/music/b.wav", 60000);
    const int a = Media::Play("/music/a", 0, 0.0f, true);
    const int b = Media::Play("/music/b", 1, 0.0f, true);
    Media::Stop("/music/b", 0.0f);
    EXPECT_EQ(Record(a).playing, 1);
    EXPECT_EQ(Record(b).playing, 0);
    EXPECT_TRUE(StopAllCalls().empty()) << "a named stop is no stop-all";

    Media::Play("/music/b", 1, 0.0f, true);
    TestSupport::LogCapture log;
    // An unknown name fades out both records, as an empty one would, but does not call the
    // stop-all listener. That call is kept for the empty name.
    Media::Stop("/music/nothing", 3.0f);
    EXPECT_TRUE(log.Contains("Media file \"/music/nothing\" not found"));
    EXPECT_LT(Record(a).fadeSpeed, 0.0f);
    EXPECT_LT(Record(b).fadeSpeed, 0.0f);
    EXPECT_TRUE(StopAllCalls().empty());

    Media::Stop("", 0.0f);
    EXPECT_FALSE(Fake(a)->playing);
    EXPECT_FALSE(Fake(b)->playing);
    EXPECT_EQ(StopAllCalls(), std::vector<bool>{true}) << "the front end hears of it, at once";
    // Both streams are paused already, yet the listener is called again. The false says that this
    // stop has a fade time, so the call does not depend on whether anything was playing.
    Media::Stop("", 2.0f);
    EXPECT_EQ(StopAllCalls(), (std::vector<bool>{true, false}));
}

// One name has no file, and two have files whose contents cannot be decoded. In each case the
// caller gets -1 and whoever waits for the end of the sound is still told, with -1 as the index,
// so that the wait does not hang.
TEST_F(MediaManager, WhatCannotPlaySendsEvent114WithMinusOneAndTheGameGoesOn)
{
    AddFile("/music/broken.mp3", std::string(3000, 'x'));
    AddFile("/music/broken2.wav", "RIFF....WAVEfmt ");
    TestSupport::LogCapture log;
    const struct
    {
        const char* name;
        const char* warning;
    } cases[] = {
        {"/music/missing", "Media file \"/music/missing\" not found (eDeviceMedia, 386)"},
        {"/music/broken", "MediaManager: cannot play \"/music/broken.mp3\""},
        {"/music/broken2", "MediaManager: cannot play \"/music/broken2.wav\""},
    };
    for (const auto& c : cases) {
        // Twice: a record that did not open must not answer the second time.
        for (int attempt = 0; attempt < 2; ++attempt) {
            finished.indices.clear();
            EXPECT_EQ(Media::Play(c.name, 0, 0.0f, false), -1) << c.name << " " << attempt;
            EXPECT_EQ(finished.indices, std::vector<int>{-1}) << c.name;
        }
        EXPECT_TRUE(log.Contains(c.warning, 2)) << c.warning;
    }
    EXPECT_TRUE(fake.Streams().empty());
    EXPECT_EQ(Music().FindByName("/music/broken.mp3"), -1);

    // A file that vanished between the lookup and the open.
    EXPECT_EQ(Music().OpenFree("/music/gone.wav"), -1);
    EXPECT_TRUE(log.Contains("MediaManager: file not exist \"/music/gone.wav\" (eDeviceMedia, 92)", 2));
}

TEST_F(MediaManager, WithMediaDisabledNothingPlaysNorUpdates)
{
    AddWave("/music/a.wav", 60000);
    const int index = Media::Play("/music/a", 0, 2.0f, true);
    // The shutdown has to come before the switch, as the first play must still work. The Init that
    // follows leaves the manager uninitialised while the switch is 1.
    Music().Shutdown();
    Media::s_mediaDisabled.value = 1;
    Music().Init();
    EXPECT_FALSE(Music().IsInitialised());
    EXPECT_EQ(Media::Play("/music/a", 0, 0.0f, true), -1);
    EXPECT_EQ(finished.indices, std::vector<int>{-1});
    EXPECT_TRUE(fake.Streams().empty()) << "the shutdown closed the first play";
    EXPECT_EQ(Record(index).name, "");
    // Without an initialised manager even the empty name does not reach the stop-all listener.
    Media::Stop("", 0.0f);
    EXPECT_TRUE(StopAllCalls().empty());

    // Not subscribed: a quant steps nothing.
    Media::s_mediaDisabled.value = 0;
    // The switch is off again but Init has not been called, so Play works while event 1024 reaches
    // nobody. The fade-in of 2 s would stand at about 0.05 after five quants and stays at 0.
    const int again = Music().Play("/music/a", 0, 2.0f, true);
    Quants(5);
    EXPECT_EQ(Record(again).volume, 0.0f);
}

TEST_F(MediaManager, ABadChannelIsToldAndPlaysOnTheMusicChannel)
{
    AddWave("/music/a.wav", 60000);
    TestSupport::LogCapture log;
    const int index = Media::Play("/music/a", 7, 0.0f, true);
    EXPECT_EQ(Record(index).channel, 0);
    EXPECT_TRUE(log.Contains("MediaManager: channel 7 is not 0, 1 or 2; channel 0 plays it", 2));
    // 0.8 is the level of channel 0, so the replacement holds for the sound and not just for the
    // record's field.
    EXPECT_FLOAT_EQ(Fake(index)->left, 0.8f);
}

TEST_F(MediaManager, SceneEventsStopCloseAndResume)
{
    AddWave("/music/a.wav", 60000);
    AddWave("/music/b.wav", 60000);
    const int a = Media::Play("/music/a", 0, 0.0f, true);
    const int b = Media::Play("/music/b", 2, 0.0f, true);

    // The early event works like a stop of everything without a fade: both streams are paused and
    // the listener hears true. The late event then decides which of the paused records are closed.
    eEventMessage(Media::eManager::EventSceneDestroyEarly).Send();
    EXPECT_FALSE(Fake(a)->playing);
    EXPECT_FALSE(Fake(b)->playing);
    EXPECT_EQ(StopAllCalls(), std::vector<bool>{true});

    // Without a game control (the front end) the paused records stay open.
    eEventMessage(Media::eManager::EventSceneDestroyLate).Send();
    EXPECT_EQ(fake.Streams().size(), 2u);
    Scene::SetGameControlExists(true);
    // Played again so that one record is idle and one is playing when the late event comes with a
    // game control present.
    Media::Play("/music/b", 2, 0.0f, true);
    eEventMessage(Media::eManager::EventSceneDestroyLate).Send();
    EXPECT_EQ(Record(a).name, "") << "the idle record is closed";
    EXPECT_EQ(Record(b).name, "/music/b.wav") << "the playing one stays";
    EXPECT_EQ(fake.Streams().size(), 1u);

    // The free record is reused first.
    AddWave("/music/c.wav", 60000);
    // A closed record keeps its place in the list, so the indices of the others do not shift, and
    // the next open fills the gap before the list grows.
    EXPECT_EQ(Media::Play("/music/c", 0, 0.0f, true), a);
}

TEST_F(MediaManager, ASoundRestartReopensStreamsWhereTheyStood)
{
    AddWave("/music/a.wav", 60000);
    AddWave("/music/voice.wav", 100);
    const int a = Media::Play("/music/a", 0, 0.0f, true);
    const int voice = Media::Play("/music/voice", 1, 0.0f, false);
    Quants(25); // 500 ms: the voice has ended
    ASSERT_EQ(finished.indices, std::vector<int>{voice});
    const int position = fake.StreamPosition(Record(a).stream);
    EXPECT_EQ(position, 500);

    Restart();
    ASSERT_NE(Record(a).stream, nullptr);
    // Two closes, because the ended voice had been paused and not closed. Both streams belong to
    // the old device and have to be opened again on the new one.
    EXPECT_EQ(fake.streamsClosed, 2);
    EXPECT_EQ(fake.StreamPosition(Record(a).stream), 500);
    EXPECT_TRUE(Fake(a)->playing);
    EXPECT_EQ(Fake(a)->loopCount, 0);
    EXPECT_FLOAT_EQ(Fake(a)->left, 0.8f);
    // The ended voice stays paused at its end and is not told a second time.
    ASSERT_NE(Record(voice).stream, nullptr);
    EXPECT_FALSE(Fake(voice)->playing);
    Quants(10);
    EXPECT_EQ(finished.indices, std::vector<int>{voice});

    // A file that went away during the restart closes its record.
    IO::Repository::Remove("/music/a.wav");
    // The record cannot be reopened without its file. It is emptied, with no name and no stream,
    // so that it is free for another play.
    Restart();
    EXPECT_EQ(Record(a).name, "");
    EXPECT_EQ(Record(a).stream, nullptr);
}

// During a fade-out the playing field is already 0 while the stream is still heard. A restart that
// went by this field alone would bring the stream back paused, and its fade would end in silence.
TEST_F(MediaManager, ARestartDuringAFadeOutKeepsTheStreamFadingAndUnsaved)
{
    AddWave("/music/falling.wav", 60000);
    const int falling = Media::Play("/music/falling", 0, 0.0f, true);
    Quants(10);
    Media::Stop("/music/falling", 2.0f);
    Quants(10);
    ASSERT_EQ(Record(falling).playing, 0);
    ASSERT_LT(Record(falling).fadeSpeed, 0.0f);
    // Ten quants of 0.01 have brought the volume to about 0.9. With the 100 quants after the
    // restart the fade gets 110 in all, more than the 101 it needs.
    const float volume = Record(falling).volume;

    Restart();
    ASSERT_NE(Record(falling).stream, nullptr);
    EXPECT_TRUE(Fake(falling)->playing) << "the fade-out goes on being heard";
    EXPECT_EQ(Record(falling).playing, 0);
    EXPECT_FLOAT_EQ(Record(falling).volume, volume);
    EXPECT_EQ(SavedBlock().find("falling"), std::string::npos) << SavedBlock();
    // The fade ends as it would have: paused, with its event.
    Quants(100);
    EXPECT_FALSE(Fake(falling)->playing);
    EXPECT_EQ(finished.indices, std::vector<int>{falling});
}

TEST_F(MediaManager, TheMusicBlockKeepsPlayingStreamsInMilliseconds)
{
    AddWave("/music/steady.wav", 60000);
    AddWave("/music/rising.wav", 60000);
    AddWave("/music/falling.wav", 60000);
    AddWave("/music/paused.wav", 60000);
    const int steady = Media::Play("/music/steady", 0, 0.0f, true);
    const int rising = Media::Play("/music/rising", 1, 4.0f, false);
    // The indices show that records are handed out in order. Steady and rising hold 0 and 1, and
    // as they are also the only two saved, they get the same indices again when the block is read.
    ASSERT_EQ(Media::Play("/music/falling", 2, 0.0f, true), 2);
    ASSERT_EQ(Media::Play("/music/paused", 2, 0.0f, true), 3);
    Quants(50); // a second
    Media::Stop("/music/falling", 5.0f);
    Media::Stop("/music/paused", 0.0f);
    const float risingVolume = Record(rising).volume;

    const std::string text = SavedBlock();
    EXPECT_NE(text.find("Music"), std::string::npos) << text;
    // A record holds the file, loop, channel, volume, fade speed per millisecond and position in
    // milliseconds. The rising stream fades over 4 s, a speed of 0.00025, so after 1000 ms its
    // volume is 0.25.
    EXPECT_NE(text.find("\"/music/steady.wav\" 1 0 1 0 1000"), std::string::npos) << text;
    EXPECT_NE(text.find("\"/music/rising.wav\" 0 1 0.25 0.00025 1000"), std::string::npos) << text;
    EXPECT_EQ(text.find("falling"), std::string::npos) << "a fading-out stream is not saved: " << text;
    EXPECT_EQ(text.find("paused"), std::string::npos) << text;
    ASSERT_NEAR(risingVolume, 0.25f, 1e-6f);

    // A new game: every stream gone, then the block read back.
    Music().CloseAll();
    ASSERT_TRUE(fake.Streams().empty());
    LoadBlock(text);
    ASSERT_EQ(fake.Streams().size(), 2u);
    EXPECT_EQ(Record(steady).name, "/music/steady.wav");
    EXPECT_EQ(Record(rising).name, "/music/rising.wav");
    for (int index : {steady, rising}) {
        // The saved volumes were 1 and 0.25, but both streams start again from silence. The
        // position is only remembered here and applied when the scene has loaded.
        EXPECT_EQ(Record(index).volume, 0.0f);
        EXPECT_EQ(Record(index).savedPosition, 1000);
        EXPECT_TRUE(Record(index).resumePending);
        EXPECT_FALSE(Fake(index)->playing) << "nothing plays before the load phases end";
    }
    EXPECT_EQ(Record(steady).fadeSpeed, 1.0f / 2000.0f) << "a steady stream fades in over two seconds";
    EXPECT_EQ(Record(rising).fadeSpeed, 0.00025f) << "a rising one at its own speed";
    EXPECT_EQ(Record(rising).loop, 0);
    EXPECT_EQ(Record(rising).channel, 1);

    // This event ends the waiting: the pending streams are set to their saved position and
    // started, and their fades move from the next quant on, by 20 / 2000 = 0.01 for the steady
    // one.
    eEventMessage(Media::eManager::EventSceneLoaded).Send();
    for (int index : {steady, rising}) {
        EXPECT_TRUE(Fake(index)->playing);
        EXPECT_EQ(fake.StreamPosition(Record(index).stream), 1000);
        EXPECT_EQ(Record(index).playing, 1);
    }
    EXPECT_EQ(Fake(steady)->loopCount, 0);
    EXPECT_EQ(Fake(rising)->loopCount, 1);
    Quant();
    EXPECT_FLOAT_EQ(Record(steady).volume, 0.01f);
}

TEST_F(MediaManager, ARecordOfAMissingFileIsSkipped)
{
    AddWave("/music/a.wav", 60000);
    TestSupport::LogCapture log;
    // The nested block in the record that fails checks that the rest of it is skipped by its
    // braces. If reading stopped too early, the record for a.wav behind it would be lost.
    LoadBlock("{Music {\"/music/missing.wav\" 1 0 1 0 500 {nested}} {\"/music/a.wav\" 0 2 0.5 0.001 700}}");
    EXPECT_TRUE(log.Contains("MediaManager: file not exist \"/music/missing.wav\""));
    ASSERT_EQ(Music().GetStreamCount(), 1u) << "the failed record was free again for the next";
    EXPECT_EQ(Record(0).name, "/music/a.wav");
    EXPECT_EQ(Record(0).loop, 0);
    EXPECT_EQ(Record(0).channel, 2);
    EXPECT_EQ(Record(0).savedPosition, 700);
    EXPECT_EQ(Record(0).fadeSpeed, 0.001f);
}

TEST_F(MediaManager, WithoutAMediaManagerTheBlockIsWrittenEmptyAndReadPast)
{
    // Default handlers stand for a program in which no media manager has registered itself. Saving
    // and loading must still keep the block well-formed.
    Scene::SetMusicBlockHandlers(Scene::eMusicBlockHandlers());
    AddWave("/music/a.wav", 60000);
    Media::Play("/music/a", 0, 0.0f, true);
    EXPECT_EQ(SavedBlock().find("a.wav"), std::string::npos);
    LoadBlock("{Music {\"/music/a.wav\" 1 0 1 0 500} {\"/music/b.wav\" {1} 2}}");
    // The one stream is the one played by hand. The block's records opened nothing, and the braces
    // in the middle of the second record did not end the reading early.
    EXPECT_EQ(Music().GetStreamCount(), 1u);
}

TEST_F(MediaManager, AnMp3StreamPlaysItsDecodedLength)
{
    AddMp3("/music/voice.mp3", 300);
    const int index = Media::Play("/music/voice", 1, 0.0f, false);
    ASSERT_GE(index, 0);
    EXPECT_EQ(Fake(index)->lengthMs, 300) << "the encoder's delay and padding are not played";
    EXPECT_EQ(Fake(index)->rate, 22050);
    EXPECT_EQ(Fake(index)->channels, 1);
    // Fourteen quants are 280 ms, just before the end of the 300 ms, and two more are 320 ms.
    // Extra samples from the encoder left at either end would move the event.
    Quants(14);
    EXPECT_TRUE(finished.indices.empty());
    Quants(2);
    EXPECT_EQ(finished.indices, std::vector<int>{index});
}

TEST_F(MediaManager, TheShippedThemePlaysItsWaveAndTheNarrationItsMp3)
{
    IO::MountFolder(std::string(TARRINE_SOURCE_DIR) + "/data/resource", "resource/");
    EXPECT_EQ(Music().FindMediaFile("/music/theme.mp3"), "/music/theme.wav");
    const int theme = Media::Play("/music/theme", 0, 2.0f, true);
    const int narration = Media::Play("/music/narration/welcome", 1, 0.0f, false);
    ASSERT_GE(theme, 0);
    ASSERT_GE(narration, 0);
    EXPECT_EQ(Fake(theme)->lengthMs, 4000);
    EXPECT_EQ(Fake(narration)->lengthMs, 2000);
    // The narration's 2000 ms are over after 100 quants, and the theme's fade-in of 2 s needs the
    // 101st. The looping theme itself sends no event.
    Quants(101);
    EXPECT_EQ(finished.indices, std::vector<int>{narration});
    EXPECT_EQ(Record(theme).volume, 1.0f);
}

TEST_F(MediaManager, TheEmergencyReleaseClosesTheStreamsBeforeTheSoundDeviceGoes)
{
    AddWave("/music/long.wav", 60000);
    const int index = Media::Play("/music/long", 0, 0.0f, true);
    ASSERT_GE(index, 0);
    ASSERT_NE(Record(index).stream, nullptr);
    // SetUp and the play may have closed streams of their own, so the check below compares with
    // the count just before the release.
    const int closedBefore = fake.streamsClosed;
    Device::ReleaseAll();
    // Closed by the manager, not dropped with the driver: no record keeps a stream that is gone.
    EXPECT_EQ(Record(index).stream, nullptr);
    EXPECT_EQ(fake.streamsClosed, closedBefore + 1);
    EXPECT_FALSE(Music().IsInitialised());
}

} // namespace
} // namespace SoundTest
