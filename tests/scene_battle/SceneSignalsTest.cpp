// Scene signals reaching listening entities by range and hearing bias, the
// mission's listeners, the shutter's event and scenario message steps with
// and without a camera flight.
#include "SceneFixture.h"

#include "entity/eGameEntity.h"
#include "geometry/eBoundingVolumes.h"
#include "scene/battle/eScenarioMessage.h"
#include "scene/eSceneIds.h"
#include "scene/eSceneSignal.h"
#include "units/actor/eActor.h"
#include "data/eDDABrowseItems.h"
#include "data/eDDAPropertyPath.h"
#include "data/eDDAService.h"
#include "data/eDDAValue.h"
#include "data/eSDLWriter.h"
#include "io/eIOStreamMemory.h"

using namespace SceneTest;

namespace {

// Hearing biases 5 and 10 metres: 100 and 200 world units.
// Their body zones are sensible: what signals find.
const char kKeen[] = R"({game_entity {HearingBias 5} {Body {Proper Body Sensible} {Sphere3 {Radius 5}}}})";
// Test entities placed with this definition stand beside keen ones, so a difference in what they
// hear comes from the bias and not from the distance.
const char kDull[] = R"({game_entity {HearingBias -10} {Body {Proper Body Sensible} {Sphere3 {Radius 5}}}})";
const char kScout[] = R"({actor {Body {Proper Body Sensible} {Sphere3 {Radius 5}}}})";

// Tests place entities with Start, switch them to listening, emit a signal and then read from the
// captured log who heard it. The definitions must be put in place before Start names them.
class eSignalsTest : public eSceneFixture
{
protected:
    void SetUp() override
    {
        eSceneFixture::SetUp();
        Put("/entity/t/keen.def", kKeen);
        Put("/entity/t/dull.def", kDull);
        Put("/entity/t/scout.def", kScout);
        // Heard and the order test work from the signal lines in the log, so signal debugging is
        // switched on before any test emits.
        Entity::dbg_signal.value = 1;
    }
    void TearDown() override
    {
        // Services installed by a test are replaced with default ones, so its lambdas do not carry
        // over into the next test.
        Scene::ScenarioServices() = Scene::eScenarioServices();
        eSceneFixture::TearDown();
    }
    // Returns the nth entity of a definition, counting from 0, or null when there are fewer. The
    // count drops only on a name match, because && skips nth-- otherwise. The cast is unchecked,
    // so name must belong to a game entity.
    static eGameEntity* Nth(const std::string& name, int nth = 0)
    {
        for (const eRefPtr<eEntity>& entity : Scene().GetEntities())
            if (entity->GetDefinitionName() == name && nth-- == 0)
                return static_cast<eGameEntity*>(entity.Get());
        return nullptr;
    }
    // Reaches only the entities that exist now, so call it after Start. The kind test guards the
    // cast.
    static void ListenAll()
    {
        for (const eRefPtr<eEntity>& entity : Scene().GetEntities())
            if (entity->GetKind() & eEntity::KindGameEntity)
                static_cast<eGameEntity&>(*entity).SetListening(true);
    }
    // Counts matching lines, one per line at most. The name matches as a prefix: "keen" would also
    // count a definition called "keener".
    static int Heard(const TestSupport::LogCapture& log, const std::string& name)
    {
        int n = 0;
        for (const auto& line : log.Lines())
            n += line.text.find("Signal -> " + name) != std::string::npos;
        return n;
    }
    // Takes metres at 20 world units each: Shot(10) has strength 200, Shot(4) has 80.
    static Scene::eSignal Shot(float metres)
    {
        Scene::eSignal signal;
        signal.kind = 2;
        signal.strength = metres * 20.0f;
        return signal;
    }
};

} // namespace

TEST_F(eSignalsTest, ASignalReachesListenersInRangeThatHearBetterThanItsStrength)
{
    Start("", "{Entity \"keen\" {Position 150 0}} {Entity \"dull\" {Position 150 0}} {Entity \"keen\" {Position 400 0}} "
              "{Entity \"keen\" {Position 0 150}}");
    ListenAll();
    // This one stands at (0, 150), as near as the first keen, so only its listening flag can keep
    // it silent.
    Nth("keen", 2)->SetListening(false);
    TestSupport::LogCapture log;
    Shot(10).Emit(nullptr, Vector3(0, 0, 0), nullptr);
    EXPECT_EQ(Heard(log, "keen"), 1) << "the near listener; the far one and the one not listening hear nothing";
    EXPECT_EQ(Heard(log, "dull"), 0) << "a bias of 200 needs more than 200";
    EXPECT_TRUE(log.Contains(" : shot", 1));

    // A second capture keeps the line logged by the first shot out of this count.
    TestSupport::LogCapture weak;
    Shot(4).Emit(nullptr, Vector3(0, 0, 0), nullptr);
    EXPECT_EQ(Heard(weak, "keen"), 0) << "80 units reach nobody 150 away";
}

// The storage answers in the order its cells were filled, which a loaded game
// fills otherwise: the listeners hear in the order of their ids whatever
// order they were placed or moved in.
TEST_F(eSignalsTest, ListenersHearInTheOrderOfTheirIdsWhateverOrderTheStorageKeeps)
{
    // The ids are placed out of order, and distance does not give their order either: from x = 500
    // they lie 530, 490 and 20 away. Shot(60) carries 1200 units and reaches all three.
    Start("", "{Entity \"keen\" 0x8010 {Position 1030 0}} {Entity \"keen\" 0x8030 {Position 10 0}} "
              "{Entity \"keen\" 0x8020 {Position 520 0}}");
    ListenAll();
    // Fires one shot and returns the listeners' names in the order they were logged, cutting out
    // the text between "Signal -> " (10 characters) and " : ".
    const auto order = [] {
        TestSupport::LogCapture log;
        Shot(60).Emit(nullptr, Vector3(500, 0, 0), nullptr);
        std::vector<std::string> heard;
        for (const auto& line : log.Lines())
            if (const size_t at = line.text.find("Signal -> "); at != std::string::npos)
                heard.push_back(line.text.substr(at + 10, line.text.find(" : ") - at - 10));
        return heard;
    };
    const std::vector<std::string> first = order();
    ASSERT_EQ(first.size(), 3u);
    std::vector<std::string> expected;
    for (uint16_t id : {0x8010, 0x8020, 0x8030})
        expected.push_back(eEntity::GetDebugName(Scene::FindEntityById(id)));
    EXPECT_EQ(first, expected);
    // Moved away and back: filed again in the storage, after the others.
    eGameEntity* lowest = Scene::FindEntityById(0x8010);
    ASSERT_NE(lowest, nullptr);
    const Vector3 away(5000, 5000, 0), back(1030, 0, 0);
    // The lowest id was placed first and is now filed last, yet it must still hear first. A quant
    // runs after each transform, because two in a row would simply leave the entity where it
    // began.
    lowest->SetTransform(&away, nullptr);
    eQuantControl::Instance().RunQuant();
    lowest->SetTransform(&back, nullptr);
    eQuantControl::Instance().RunQuant();
    EXPECT_EQ(order(), expected) << "filed again after a move";
}

TEST_F(eSignalsTest, TheEmittingActorNeverHearsItselfButAnotherEmitterIsNoSource)
{
    // Both stand on the same spot, so distance cannot explain who hears and who does not.
    Start("", "{Entity \"scout\" {Position 10 10}} {Entity \"keen\" {Position 10 10}}");
    ListenAll();
    eGameEntity* scout = Nth("scout");
    eGameEntity* keen = Nth("keen");
    {
        TestSupport::LogCapture log;
        Shot(10).Emit(scout, scout->GetPosition(), nullptr);
        EXPECT_EQ(Heard(log, "scout"), 0);
        EXPECT_EQ(Heard(log, "keen"), 1);
    }
    {
        TestSupport::LogCapture log;
        Shot(10).Emit(keen, keen->GetPosition(), nullptr);
        EXPECT_EQ(Heard(log, "keen"), 1) << "a non-actor emitter passes no source";
        // The scout can hear a shot from here, so its silence above came from being the emitter.
        EXPECT_EQ(Heard(log, "scout"), 1);
    }
}

TEST_F(eSignalsTest, TheMissionsListenersRecordTheKindsTheyWaitForInTheirArea)
{
    Start("");
    eBoundingSphere3 area(Vector3(0, 0, 0), 50.0f);
    Scene::eSignalListener listener;
    // One bit per signal kind: this waits for kinds 2 and 5.
    listener.mask = 1u << 2 | 1u << 5;
    // The listener only points to the area, so the sphere has to outlive its registration.
    listener.area = &area;
    Scene::AddSignalListener(listener);
    Shot(1).Emit(nullptr, Vector3(10, 0, 0), nullptr);
    // Kind 1 is emitted inside the area, but its bit is not in the mask, so it must leave no
    // trace.
    Scene::eSignal movement;
    movement.kind = 1;
    movement.strength = 20.0f;
    movement.Emit(nullptr, Vector3(10, 0, 0), nullptr);
    Shot(1).Emit(nullptr, Vector3(300, 0, 0), nullptr);
    Scene::RemoveSignalListener(listener);
    // Bit 5 stays clear although it is waited for, since no signal of kind 5 was emitted.
    EXPECT_EQ(listener.received, 1u << 2);
    manager->Unload();
    Scene::SetStarted(false);
    Scene::AddSignalListener(listener);
    // Cleared so that the bit from the first half cannot pass for a new one; the shot below is the
    // same one that was recorded during play.
    listener.received = 0;
    Shot(1).Emit(nullptr, Vector3(10, 0, 0), nullptr);
    Scene::RemoveSignalListener(listener);
    EXPECT_EQ(listener.received, 0u) << "nothing before play has started";
}

TEST_F(eSignalsTest, EverySetShutterSendsItsEvent)
{
    // The log has to exist before the first call. The second SetShutter(true) changes nothing, yet
    // it still sends an event, hence three in all.
    eEventLog events({Scene::kEventShutter});
    Scene::SetShutter(true);
    Scene::SetShutter(true);
    EXPECT_TRUE(Scene::IsShutterOn());
    Scene::SetShutter(false);
    EXPECT_FALSE(Scene::IsShutterOn());
    EXPECT_EQ(events.events.size(), 3u);
    EXPECT_EQ(events.firsts, (std::vector<intptr_t>{1, 1, 0})) << "the flag is the parameter";
}

namespace {
// Stands in for the camera services and records each call as text. The state is static because the
// lambdas capture nothing, so it outlives a test and Install has to clear it.
struct eFlights
{
    static inline std::vector<std::string> calls;
    static inline bool running = false;
    static void Install()
    {
        calls.clear();
        running = false;
        Scene::eScenarioServices& s = Scene::ScenarioServices();
        s.play = [](const eTag& name, int flags) { calls.push_back("play " + name.Str() + " " + std::to_string(flags)); running = true; };
        s.storeCamera = [] { calls.push_back("store"); };
        s.restoreCamera = [](bool smooth) { calls.push_back(smooth ? "fly back" : "jump back"); };
        s.stop = [] { calls.push_back("stop"); running = false; };
        s.isRunning = [] { return running; };
    }
};
} // namespace

TEST_F(eSignalsTest, AScenarioStepFliesItsCameraAndBringsTheCameraBack)
{
    eFlights::Install();
    Scene::eScenarioMessage step;
    step.camera = "tour";
    step.loop = true;
    step.disableCancel = true;
    step.Start();
    EXPECT_FALSE(step.IsCameraDone());
    // Ends the pretended flight by hand; IsCameraDone follows the isRunning service.
    eFlights::running = false;
    EXPECT_TRUE(step.IsCameraDone());
    step.Finish();
    // The camera is stored before the flight so that there is a view to return to. Flags 7 come
    // from loop and disableCancel together with the defaults. Finish calls stop even though the
    // flight is already over.
    EXPECT_EQ(eFlights::calls, (std::vector<std::string>{"store", "play tour 7", "stop", "fly back"}));
    EXPECT_TRUE(step.camera.IsEmpty()) << "reset after the finish";
    EXPECT_TRUE(step.smoothEnd);

    eFlights::calls.clear();
    // Finish has reset the step, so loop and disableCancel are off again. With notSynced set and
    // smoothBegin cleared, the flags come to 0.
    step.camera = "tour";
    step.notSynced = true;
    step.smoothBegin = false;
    step.smoothEnd = false;
    step.Start();
    step.Finish();
    EXPECT_EQ(eFlights::calls, (std::vector<std::string>{"store", "play tour 0", "stop", "jump back"}));

    // Without a camera only the flight's stop runs, whatever the other switches say.
    eFlights::calls.clear();
    step.smoothEnd = false;
    step.Start();
    // Nothing is running here, as the last stop cleared the flag, yet a step without a camera does
    // not report its camera done.
    EXPECT_FALSE(step.IsCameraDone());
    step.Finish();
    EXPECT_EQ(eFlights::calls, (std::vector<std::string>{"stop"}));
}


TEST_F(eSignalsTest, AScenarioStepsFormOffersItsBrowsersAndWritesWhatDiffersFromItsDefaults)
{
    eFlights::Install();
    // Install leaves this service unset, and the camera name's choice list is filled from it.
    Scene::ScenarioServices().listTrajectories = [](std::vector<std::string>& names) { names = {"tour", "sunset"}; };
    Scene::eScenarioMessage step;
    // Looks up a property of the step by its path and returns a copy of its attributes. It uses
    // EXPECT because ASSERT cannot be used in a function that returns a value.
    auto attributes = [&](const char* path) {
        DDA::eValue value;
        DDA::ePropertyPath property(path);
        property.SetTrailing(false);
        EXPECT_TRUE(DDA::GetProperty(step, property, value, nullptr)) << path;
        return value.attributes;
    };
    for (const auto& [path, browser] : {std::pair<const char*, const char*>{"message/sound", "sound_browser"},
                                        {"trigger_on_next", "trigger_browser"},
                                        {"trigger_on_cancel", "trigger_browser"}}) {
        const DDA::eAttributes a = attributes(path);
        EXPECT_EQ(a.GetChoiceKind(), DDA::eAttributes::ChoiceBrowserDialog) << path;
        EXPECT_STREQ(static_cast<const char*>(a.ChoiceSource()), browser) << path;
    }
    const DDA::eAttributes camera = attributes("camera/name");
    ASSERT_NE(camera.ChoiceFunction(), nullptr);
    DDA::eBrowseItems items;
    camera.ChoiceFunction()(items, camera.ChoiceContext(), 0);
    // An empty entry comes before the two trajectories, which puts "sunset" at index 2.
    ASSERT_EQ(items.Size(), 3);
    EXPECT_STREQ(items.Text(0), "");
    EXPECT_STREQ(items.Text(2), "sunset");

    // Saves the step as it stands at the moment of the call. The writer is closed before the
    // stream is read, and the length is passed explicitly, so the text needs no terminator.
    auto written = [&] {
        IO::eMemoryStream stream(1024);
        eSDLWriter writer(stream);
        DDA::SaveAll(step, writer);
        writer.Close();
        return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    };
    const std::string plain = written();
    for (const char* name : {"smooth_begin", "smooth_end", "quant_mode"})
        EXPECT_EQ(plain.find(name), std::string::npos) << name << " at its default\n" << plain;
    step.smoothEnd = false;
    step.quantMode = 3;
    step.camera = "tour";
    const std::string changed = written();
    EXPECT_NE(changed.find("smooth_end"), std::string::npos) << changed;
    EXPECT_NE(changed.find("quant_mode"), std::string::npos) << changed;
    // Loading into a fresh step shows that a field left out of the text keeps its default, as
    // smoothBegin does.
    Scene::eScenarioMessage back;
    eSDLReader reader(eSDLSource{changed});
    DDA::Load(back, reader);
    EXPECT_FALSE(back.smoothEnd);
    EXPECT_TRUE(back.smoothBegin);
    EXPECT_EQ(back.quantMode, 3);
    EXPECT_EQ(back.camera, eTag("tour"));
}
