// The speaker in a running scene on the recording sound system: its loop
// starts at the spawn, a listed signal silences it for its recovery, then it
// plays again; single sounds follow their cycle; "Switch" and "on" restart
// only on a change; a failed start keeps -1; the sound stops with the entity
// and with the speaker itself; the saved blocks hold what differs from the
// definition; the entity shows only on editor layers.
#include "SceneFixture.h"

#include "core/XRnd.h"

#include "data/eDDAFunction.h"
#include "data/eDDAPack.h"
#include "data/eDDAPackTypes.h"
#include "data/eDDAPropertyPath.h"
#include "data/eDDAService.h"
#include "data/eDDATypeRegistry.h"
#include "data/eDDAValue.h"
#include "data/eSDLWriter.h"
#include "device/eDeviceSoundManager.h"
#include "device/eDeviceSoundPlayback.h"
#include "entity/eEntityCommands.h"
#include "entity/eEntityRaw.h"
#include "entity/extenders/eExtenderFunctions.h"
#include "entity/eGameEntity.h"
#include "entity/physics/ePlacement.h"
#include "entity/extenders/eSpeakerExtender.h"
#include "io/eIOStreamMemory.h"
#include "platform/audio/eFakeSoundSystem.h"
#include "platform/audio/eWaveFile.h"
#include "scene/eSceneIds.h"
#include "scene/eSceneSignal.h"
#include "scene/eSceneValues.h"

#include <algorithm>
#include <cmath>

using namespace SceneTest;

namespace {

class SpeakerExtender : public eSceneFixture
{
protected:
    void SetUp() override
    {
        eSceneFixture::SetUp();
        Put("/sound/sound.set", "{sound {loudness \"default\" 5 60}}");
        std::vector<int16_t> tone(2205);
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = int16_t(std::lround(std::sin(double(i) * 0.2) * 8000.0));
        // The manager admits one file at one position once: each speaker that
        // plays beside another has a sound of its own.
        for (const char* folder : {"radio", "beep", "hum"})
            Put(std::string("/sound/world/") + folder + "/tone.wav",
                Platform::Audio::MakeWaveFile(1, 22050, 16, tone.data(), tone.size() * 2));
        Put("/entity/demo/radio.def", R"({game_entity {Extender "speaker" {SoundName "World/Radio"} {Loop}
          {RecoveryTime 1} {SignalDepend "shot   Explosion nonsense"}}})");
        Put("/entity/demo/beeper.def", R"({game_entity {Extender "speaker" {SoundName "world/radio"} {CycleTime 0.5}}})");
        Put("/entity/demo/once.def", R"({game_entity {Extender "speaker" {SoundName "world/radio"} {CycleTime 0}}})");
        Put("/entity/demo/jitter.def", R"({game_entity {Extender "speaker" {SoundName "world/beep"} {CycleTime 0.5 0.2}}})");
        Put("/entity/demo/hum.def", R"({game_entity {Extender "speaker" {SoundName "world/hum"} {Loop}}})");
        Put("/entity/demo/broken.def", R"({game_entity {Extender "speaker" {SoundName "world/nothing"} {Loop}}})");
        Platform::Audio::SetSoundSystem(&fake);
        Device::Sound::GetManager().Startup();
    }
    void TearDown() override
    {
        eSceneFixture::TearDown();
        Device::Sound::ResetManager();
        Platform::Audio::SetSoundSystem(nullptr);
    }
    static DDA::ePropertyPath Path(const char* where)
    {
        DDA::ePropertyPath path(where);
        path.SetTrailing(false);
        return path;
    }
    static void Signal(eGameEntity& entity, int kind)
    {
        Scene::eSignalRecord record;
        record.kind = kind;
        entity.OnSignal(record);
    }
    // Quants of 20 ms; the fake's clock keeps pace.
    void Run(int ms)
    {
        for (int t = 0; t < ms; t += 20) {
            eQuantControl::Instance().RunQuant();
            fake.Advance(20);
        }
    }
    int Started() const { return fake.samplesStarted; }
    static std::string Write(Entity::eSpeakerExtender& speaker, const Entity::eExtender* reference)
    {
        IO::eMemoryStream stream;
        eSDLWriter writer(stream);
        speaker.Save(writer, reference);
        EXPECT_TRUE(writer.Close());
        std::string text(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
        for (size_t at; (at = text.find('\r')) != std::string::npos;)
            text.erase(at, 1);
        return text.substr(text.rfind('\n', 0) == 0 ? 1 : 0);
    }

    Platform::Audio::eFakeSoundSystem fake;
};

} // namespace

// One looped speaker through its life. Each step: what is done, then whether
// a sample plays, how many were ever started and whether a start is armed.
TEST_F(SpeakerExtender, TheLoopStopsForItsRecoveryAfterAListedSignalAndPlaysAgain)
{
    Start("{Entity \"radio\" 0x21 {Position 100 100}}");
    eGameEntity* radio = Scene::FindEntityById(0x21);
    ASSERT_NE(radio, nullptr);
    Entity::eSpeakerExtender* speaker = Entity::eSpeakerExtender::OfEntity(radio);
    ASSERT_NE(speaker, nullptr);
    EXPECT_EQ(speaker->GetSoundName().Str(), "world/radio");
    EXPECT_EQ(speaker->GetSignals(), (1u << 2) | (1u << 5)) << "shot and explosion; the rest skipped";
    EXPECT_EQ(speaker->GetSignalsText(), "shot explosion");
    EXPECT_TRUE(radio->IsListening());

    struct Step
    {
        const char* what;
        int playing, started;
        bool armed;
    };
    const Step steps[] = {
        {"spawned", 1, 1, false},
        {"a hit is not listed", 1, 1, false},
        {"a shot", 0, 1, true},
        {"800 ms later", 0, 1, true},
        {"the recovery is over", 1, 2, false},
        {"Switch off", 0, 2, false},
        {"Switch off again", 0, 2, false},
        {"Switch on", 1, 3, false},
        {"Switch on again: no restart", 1, 3, false},
        {"\"on\" set to what it is: restarts", 1, 4, false},
        {"an explosion with recovery -1", 0, 5, false},
        {"a long wait", 0, 5, false},
    };
    for (const Step& step : steps) {
        const std::string what = step.what;
        if (what == "spawned") {
            Run(40);
        } else if (what == "a hit is not listed") {
            Signal(*radio, 3);
            Run(40);
        } else if (what == "a shot") {
            Signal(*radio, 2);
            EXPECT_EQ(speaker->GetChannel(), -1);
            EXPECT_EQ(speaker->GetRestartTime(), GetGameTime() + 1000);
            Run(20);
        } else if (what == "800 ms later") {
            Run(800);
        } else if (what == "the recovery is over") {
            Run(300);
        } else if (what.rfind("Switch", 0) == 0) {
            std::vector<DDA::eValue> values(1);
            DDA::Pack(what.find(" on") != std::string::npos ? 1 : 0, values[0]);
            ASSERT_TRUE(DDA::CallWithValues(*radio, Path("speaker/Switch"), nullptr, &values, nullptr)) << what;
            Run(40);
        } else if (what.rfind("\"on\"", 0) == 0) {
            DDA::eValue value;
            DDA::Pack(true, value);
            ASSERT_TRUE(DDA::SetProperty(*radio, Path("speaker/on"), value, nullptr));
            Run(40);
        } else if (what.rfind("an explosion", 0) == 0) {
            DDA::eValue value;
            DDA::Pack(std::string("-1"), value);
            ASSERT_TRUE(DDA::SetProperty(*radio, Path("speaker/recovery"), value, nullptr));
            Run(40);
            Signal(*radio, 5);
            Run(20);
        } else if (what == "a long wait") {
            Run(3000);
        }
        EXPECT_EQ(fake.PlayingSamples(), step.playing) << what;
        EXPECT_EQ(Started(), step.started) << what;
        EXPECT_EQ(speaker->GetRestartTime() != 0, step.armed) << what;
        EXPECT_EQ(speaker->GetChannel() != -1, step.playing == 1) << what;
    }
    EXPECT_FLOAT_EQ(speaker->GetRecovery().centre, -1.0f);
}

TEST_F(SpeakerExtender, SingleSoundsFollowTheirCycleAndAFailedStartKeepsMinusOne)
{
    Start("{Entity \"beeper\" 0x21 {Position 100 100}}\n{Entity \"broken\" 0x23 {Position 500 100}}");
    Entity::eSpeakerExtender* beeper = Entity::eSpeakerExtender::OfEntity(Scene::FindEntityById(0x21));
    Entity::eSpeakerExtender* broken = Entity::eSpeakerExtender::OfEntity(Scene::FindEntityById(0x23));
    ASSERT_TRUE(beeper && broken);
    EXPECT_EQ(broken->GetChannel(), -1) << "the sound manager found no such sound";
    EXPECT_EQ(beeper->GetRestartTime(), GetGameTime() + 500);
    Run(1060);
    EXPECT_EQ(Started(), 3) << "at 0, 500 and 1000 ms";
    EXPECT_EQ(broken->GetChannel(), -1);
    // Switched twice and back on a sound that cannot start: nothing breaks.
    for (int mode : {0, 0, 1, 1}) {
        std::vector<DDA::eValue> values(1);
        DDA::Pack(mode, values[0]);
        EXPECT_TRUE(DDA::CallWithValues(*Scene::FindEntityById(0x23), Path("speaker/Switch"), nullptr, &values, nullptr));
        EXPECT_EQ(broken->GetChannel(), -1);
        EXPECT_EQ(broken->IsOn(), mode != 0);
    }
    // A stored function object does the same.
    const DDA::eFunctionEntry* entry = DDA::FindFunctionEntry("speaker/Switch");
    ASSERT_NE(entry, nullptr);
    DDA::eFunction* object = entry->create();
    static_cast<Entity::eFunctionOn*>(object)->mode = Entity::eFunctionOn::ModeOff;
    EXPECT_TRUE(DDA::InvokeFunctionObject(*Scene::FindEntityById(0x21), *object));
    delete object;
    EXPECT_FALSE(beeper->IsOn());
    EXPECT_EQ(beeper->GetRestartTime(), 0) << "off: the next start is disarmed";
    Run(1000);
    EXPECT_EQ(Started(), 3);

    // A cycle of 0 plays once.
    Start("{Entity \"once\" 0x22 {Position 300 100}}");
    Entity::eSpeakerExtender* once = Entity::eSpeakerExtender::OfEntity(Scene::FindEntityById(0x22));
    ASSERT_NE(once, nullptr);
    EXPECT_EQ(once->GetRestartTime(), 0);
    Run(1000);
    EXPECT_EQ(Started(), 4);
}

// A restart's randomised delay only times a sound: it is drawn from the
// local generator, and the synchronised sequence (and its tag log) is the
// same with or without it. The time drawn is still the speaker's to keep.
TEST_F(SpeakerExtender, ARestartLeavesTheSynchronisedSequenceAlone)
{
    Start("{Entity \"jitter\" 0x24 {Position 100 100}}");
    Entity::eSpeakerExtender* speaker = Entity::eSpeakerExtender::OfEntity(Scene::FindEntityById(0x24));
    ASSERT_NE(speaker, nullptr);
    XRnd* before = XRnd::SetCurrent(&XRnd::synced);
    const uint32_t seed = XRnd::synced.Seed(), count = XRnd::synced.Count(), local = XRnd::local.Count();
    const int tags = XRndTagRing::Position();
    for (int i = 0; i < 8; ++i) {
        speaker->Restart();
        const int32_t wait = speaker->GetRestartTime() - GetGameTime();
        EXPECT_GE(wait, 300);
        EXPECT_LE(wait, 700);
    }
    EXPECT_EQ(XRnd::synced.Seed(), seed);
    EXPECT_EQ(XRnd::synced.Count(), count);
    EXPECT_EQ(XRndTagRing::Position(), tags);
    EXPECT_EQ(XRnd::local.Count(), local + 8);
    XRnd::SetCurrent(before);
}

TEST_F(SpeakerExtender, TheSoundStopsWithTheEntityAndWithTheSpeakerItself)
{
    Start("{Entity \"radio\" 0x21 {Position 100 100}}\n{Entity \"crate\" 0x22 {Position 300 100}}");
    Run(40);
    ASSERT_EQ(fake.PlayingSamples(), 1);
    Scene::FindEntityById(0x21)->Destroy(0);
    Run(40);
    EXPECT_EQ(fake.PlayingSamples(), 0) << "the destroyed one is silent";

    // A speaker freed while its sound plays (no destruction event) stops it.
    eGameEntity* crate = Scene::FindEntityById(0x22);
    ASSERT_NE(crate, nullptr);
    Entity::eSpeakerExtender* loose = static_cast<Entity::eSpeakerExtender*>(Entity::eSpeakerExtender::Create());
    loose->SetOwner(crate);
    for (const char* where : {"loop", "name"}) {
        DDA::eValue value;
        if (where == std::string("loop"))
            DDA::Pack(true, value);
        else
            DDA::Pack(IO::eResourceName("world/hum"), value);
        ASSERT_TRUE(DDA::SetProperty(*loose, Path(where), value, nullptr)) << where;
    }
    Run(40);
    EXPECT_EQ(fake.PlayingSamples(), 1) << "a set restarts it";
    loose->Release();
    Run(40);
    EXPECT_EQ(fake.PlayingSamples(), 0);
    Run(2000);
    EXPECT_EQ(fake.PlayingSamples(), 0);
}

// Each case destroys a playing radio at another moment and holds on to the
// entity: nothing of it sounds again, and later layer and signal news reach
// it without harm.
TEST_F(SpeakerExtender, ADestroyedSpeakerNeverSoundsAgain)
{
    for (const char* when : {"before its first quant", "while it plays", "during its recovery"}) {
        Start("{Entity \"radio\" 0x21 {Position 100 100}}");
        eRefPtr<eGameEntity> radio(Scene::FindEntityById(0x21));
        ASSERT_NE(radio.Get(), nullptr) << when;
        Entity::eSpeakerExtender* speaker = Entity::eSpeakerExtender::OfEntity(radio.Get());
        ASSERT_NE(speaker, nullptr) << when;
        if (std::string(when) != "before its first quant")
            Run(40);
        if (std::string(when) == "during its recovery") {
            Signal(*radio, 2);
            ASSERT_NE(speaker->GetRestartTime(), 0) << when;
        }
        radio->Destroy(0);
        Run(40);
        EXPECT_EQ(speaker->GetChannel(), -1) << when;
        Run(2000);
        Scene::SetCurrentManagerValue(2);
        Scene::SetCurrentManagerValue(0);
        EXPECT_EQ(fake.PlayingSamples(), 0) << when;
        EXPECT_EQ(speaker->GetChannel(), -1) << when;
        radio = nullptr;
        Run(40);
        EXPECT_EQ(fake.PlayingSamples(), 0) << when;
    }
}

TEST_F(SpeakerExtender, ThePlacedCopySavesOnlyWhatDiffersFromItsDefinition)
{
    Start("{Entity \"radio\" 0x21 {Position 100 100}}\n"
          "{Entity \"radio\" 0x22 {Position 300 100} {Extender \"speaker\" {On 0} {CycleTime 2 0.5} {SignalDepend \"hit\"}}}");
    const Entity::eExtender* definition = nullptr;
    for (eGameEntity* entity : {Scene::FindEntityById(0x21), Scene::FindEntityById(0x22)})
        ASSERT_NE(entity, nullptr);
    Entity::eSpeakerExtender* same = Entity::eSpeakerExtender::OfEntity(Scene::FindEntityById(0x21));
    Entity::eSpeakerExtender* changed = Entity::eSpeakerExtender::OfEntity(Scene::FindEntityById(0x22));
    eEntity* prototype = Entity::FindRawEntity("radio");
    ASSERT_NE(prototype, nullptr);
    definition = static_cast<eGameEntity*>(prototype)->FindExtender(eTag("speaker"));
    ASSERT_NE(definition, nullptr);
    EXPECT_EQ(Write(*same, definition), "");
    EXPECT_EQ(Write(*changed, definition), "{On 0}\n{CycleTime 2 0.5}\n{SignalDepend \"hit\"}\n");
    EXPECT_EQ(Write(*same, nullptr),
              "{SoundName \"world/radio\"}\n{Loop 1}\n{RecoveryTime 1}\n{SignalDepend \"shot explosion\"}\n");
    EXPECT_EQ(changed->GetChannel(), -1) << "off";

    manager->SaveGame("@/profiles/tester/save/speakers/");
    ASSERT_TRUE(manager->SaveSucceeded());
    manager->Unload();
    manager->LoadGame();
    Entity::eSpeakerExtender* back = Entity::eSpeakerExtender::OfEntity(Scene::FindEntityById(0x22));
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(back->IsOn());
    EXPECT_FLOAT_EQ(back->GetCycle().centre, 2.0f);
    EXPECT_FLOAT_EQ(back->GetCycle().spread, 0.5f);
    EXPECT_EQ(back->GetSignalsText(), "hit");
    EXPECT_EQ(back->GetSoundName().Str(), "world/radio");
    DDA::eValue value;
    ASSERT_TRUE(DDA::GetProperty(*Scene::FindEntityById(0x22), Path("speaker/cycle"), value, nullptr));
    EXPECT_EQ(std::string(DDA::ToString(value)), "1.5 2.5");
}

// A loop heard by the units around (its folder signals every 2 s): a saved
// game keeps its next signal, and the loaded loop sounds on with that beat
// instead of a whole period from the load.
TEST_F(SpeakerExtender, ALoadedLoopKeepsItsSignalBeat)
{
    std::vector<int16_t> tone(2205, 4000);
    Put("/sound/world/drone/tone.wav", Platform::Audio::MakeWaveFile(1, 22050, 16, tone.data(), tone.size() * 2));
    Put("/sound/world/drone/folder.set", "{sound {Signal sound 30} {SignalPeriod 2}}");
    Put("/entity/demo/drone.def", R"({game_entity {Extender "speaker" {SoundName "world/drone"} {Loop}}})");
    Start("{Entity \"drone\" 0x21 {Position 100 100}}");
    Run(700);
    const auto speaker = []() { return Entity::eSpeakerExtender::OfEntity(Scene::FindEntityById(0x21)); };
    ASSERT_NE(speaker(), nullptr);
    const int32_t beat = Device::Sound::NextSignalAt(speaker()->GetChannel());
    ASSERT_GT(beat, eQuantControl::Instance().GetGameTime()) << "the loop signals on a beat";
    const size_t records = Device::Sound::GetManager().GetSignals().size();

    manager->SaveGame("@/profiles/tester/save/speaker_beat/");
    ASSERT_TRUE(manager->SaveSucceeded());
    manager->Unload();
    manager->LoadGame();
    ASSERT_NE(speaker(), nullptr);
    EXPECT_TRUE(speaker()->IsLoop());
    EXPECT_EQ(Device::Sound::NextSignalAt(speaker()->GetChannel()), beat) << "not a whole period from the load";
    EXPECT_EQ(Device::Sound::GetManager().GetSignals().size(), records);
    Run(20);
    EXPECT_EQ(Device::Sound::NextSignalAt(speaker()->GetChannel()), beat);
}

TEST_F(SpeakerExtender, TheSpeakerShowsOnlyOnEditorLayers)
{
    Start("{Entity \"radio\" 0x21 {Position 100 100}}");
    eGameEntity* radio = Scene::FindEntityById(0x21);
    ASSERT_NE(radio, nullptr);
    Scene::SetCurrentManagerValue(0);
    EXPECT_FALSE(radio->IsActive());
    Scene::SetCurrentManagerValue(2);
    EXPECT_TRUE(radio->IsActive());
    Scene::SetCurrentManagerValue(0);
    EXPECT_FALSE(radio->IsActive());
    // Hidden and shown again, it still follows the layer.
    for (int layer : {0, 2}) {
        Scene::SetCurrentManagerValue(layer);
        radio->SetInactive(true);
        radio->SetInactive(false);
        EXPECT_EQ(radio->IsActive(), layer != 0) << "layer " << layer;
    }
    // The layer code is the process's: the game's again for the next test.
    Scene::SetCurrentManagerValue(0);
}

// In a place that hides it, an editor layer does not draw the speaker;
// taken out, it does.
TEST_F(SpeakerExtender, AnEditorLayerDoesNotDrawASpeakerInAPlaceThatHidesIt)
{
    Put("/entity/demo/crate_rack.def", R"({game_entity {Skeleton {Bone "b" {Bone "rack"}}}
      {Placer {Place "hidden" {LinkBone "rack"} {TurnOff {Visible}}}}})");
    Start("{Entity \"radio\" 0x21 {Position 100 100}} {Entity \"crate_rack\" 0x22 {Position 140 100}}");
    eGameEntity* radio = Scene::FindEntityById(0x21);
    eGameEntity* rack = Scene::FindEntityById(0x22);
    ASSERT_TRUE(radio && rack);
    // The layer code is the process's: the game's again for the next test, however this one ends.
    struct eGameLayerAfter
    {
        ~eGameLayerAfter() { Scene::SetCurrentManagerValue(0); }
    } gameLayerAfter;
    Scene::SetCurrentManagerValue(2);
    ASSERT_TRUE(radio->IsActive());
    const int hidden = rack->GetPlacer().FindPlaceIndex(eTag("hidden"));
    ASSERT_TRUE(Entity::LinkToCarrier(*radio, *rack, hidden));
    EXPECT_FALSE(radio->IsActive());
    Scene::SetCurrentManagerValue(0);
    Scene::SetCurrentManagerValue(2);
    EXPECT_FALSE(radio->IsActive()) << "an editor layer, in the hiding place";
    ASSERT_EQ(rack->GetPlacer().ReleasePlace(hidden), radio);
    EXPECT_TRUE(radio->IsActive()) << "an editor layer, taken out";
}

namespace {

class ShippedSpeaker : public eShippedFixture
{
protected:
    void SetUp() override
    {
        eShippedFixture::SetUp();
        Platform::Audio::SetSoundSystem(&fake);
        Device::Sound::GetManager().Startup();
    }
    void TearDown() override
    {
        eShippedFixture::TearDown();
        Device::Sound::ResetManager();
        Platform::Audio::SetSoundSystem(nullptr);
    }
    // The samples of the radio's loop that play.
    // A sample of the demo's radio, not one far off (the convoy truck's
    // engine hums a loop of its own).
    bool AtRadio(const Platform::Audio::eFakeSoundSystem::eFakeSample& sample) const
    {
        const eGameEntity* radio = Scene::FindEntityById(0x80A4);
        return !radio || !sample.positioned ||
               std::hypot(sample.x - radio->GetPosition().x, sample.y - radio->GetPosition().y) <= 200.0f;
    }
    // Loops playing at the radio.
    int RadioPlaying()
    {
        int n = 0;
        for (auto* sample : fake.Samples())
            n += sample->looping && AtRadio(*sample) && fake.SampleStatus(sample) == Platform::Audio::SamplePlaying;
        return n;
    }
    // The latest start of a loop playing at the radio, in the fake's ms; -1 for none.
    int RadioStartedAt()
    {
        int at = -1;
        for (auto* sample : fake.Samples())
            if (sample->looping && AtRadio(*sample) && fake.SampleStatus(sample) == Platform::Audio::SamplePlaying)
                at = std::max(at, sample->startMs);
        return at;
    }
    void Run(int ms)
    {
        for (int t = 0; t < ms; t += 20) {
            eQuantControl::Instance().RunQuant();
            fake.Advance(20);
        }
    }
    Platform::Audio::eFakeSoundSystem fake;
};

} // namespace

// The demo's field radio loops from the start; a shot fired beside it (the
// scene's own signal road) silences it for a second, then it plays again.
TEST_F(ShippedSpeaker, TheDemoRadioFallsSilentForASecondAfterAShotBesideIt)
{
    StartDemo();
    eGameEntity* radio = Scene::FindEntityById(0x80A4);
    ASSERT_NE(radio, nullptr);
    Entity::eSpeakerExtender* speaker = Entity::eSpeakerExtender::OfEntity(radio);
    ASSERT_NE(speaker, nullptr);
    EXPECT_TRUE(radio->IsListening());
    EXPECT_FALSE(radio->IsActive()) << "the game's layer hides the radio itself";
    Run(100);
    ASSERT_EQ(RadioPlaying(), 1);
    const int started = RadioStartedAt();
    Scene::eSignal shot;
    shot.kind = Scene::SignalByName("shot");
    shot.strength = 400.0f;
    shot.Emit(nullptr, radio->GetPosition() + Vector3(60, 0, 0), nullptr);
    Run(20);
    EXPECT_EQ(RadioPlaying(), 0);
    Run(800);
    EXPECT_EQ(RadioPlaying(), 0) << "still recovering";
    Run(300);
    EXPECT_EQ(RadioPlaying(), 1);
    EXPECT_GT(RadioStartedAt(), started) << "started anew after the recovery";
}

// Saved while a shot keeps it silent, the radio comes back silent with the
// time of its next start, and plays again when the unsaved game's did.
TEST_F(ShippedSpeaker, ASavedSilencedRadioKeepsItsRestartTime)
{
    Scene::eManager* manager = BeginDemo();
    ASSERT_NE(manager, nullptr);
    Run(100);
    eGameEntity* radio = Scene::FindEntityById(0x80A4);
    ASSERT_NE(radio, nullptr);
    Scene::eSignal shot;
    shot.kind = Scene::SignalByName("shot");
    shot.strength = 400.0f;
    shot.Emit(nullptr, radio->GetPosition() + Vector3(60, 0, 0), nullptr);
    Run(300);
    const Entity::eSpeakerExtender* speaker = Entity::eSpeakerExtender::OfEntity(radio);
    ASSERT_NE(speaker, nullptr);
    const int32_t restart = speaker->GetRestartTime();
    ASSERT_GT(restart, eQuantControl::Instance().GetGameTime());
    ASSERT_EQ(RadioPlaying(), 0);
    manager = SaveAndContinue(*manager, "@/profiles/tester/save/", "@/profiles/tester/save/radio_silent/");
    ASSERT_NE(manager, nullptr);
    radio = Scene::FindEntityById(0x80A4);
    ASSERT_NE(radio, nullptr);
    speaker = Entity::eSpeakerExtender::OfEntity(radio);
    ASSERT_NE(speaker, nullptr);
    EXPECT_EQ(speaker->GetRestartTime(), restart);
    Run(20);
    EXPECT_EQ(RadioPlaying(), 0) << "still recovering after the load";
    while (eQuantControl::Instance().GetGameTime() < restart - 20)
        Run(20);
    EXPECT_EQ(RadioPlaying(), 0);
    Run(40);
    EXPECT_EQ(RadioPlaying(), 1);
    EXPECT_EQ(speaker->GetRestartTime(), 0);
}
