// Scene signals read from text and emitted once play has begun, and the
// audibility of a point under the fog of war.
#include "core/eSoftLink.h"
#include "data/eSDLReader.h"
#include "scene/eSceneAudibility.h"
#include "scene/eSceneSignal.h"
#include "scene/eSceneState.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Holds the records in order of arrival. It is global so that a receiver without captures can
// append to it.
std::vector<Scene::eSignalRecord> g_received;

Scene::eSignal ReadSignal(const std::string& text)
{
    eSDLReader reader(eSDLSource{text});
    Scene::eSignal signal;
    signal.Read(reader);
    return signal;
}

TEST(SceneSignal, NamesAndNumbers)
{
    // Kinds count from 1 and the array from 0, hence the kind - 1; 0 is the answer for an unknown
    // name.
    const char* names[] = {"movement", "shot", "hit", "injure", "explosion", "mandie", "sound", "ally_info"};
    for (int kind = 1; kind <= 8; ++kind) {
        EXPECT_EQ(Scene::SignalByName(names[kind - 1]), kind);
        EXPECT_STREQ(Scene::SignalName(kind), names[kind - 1]);
    }
    EXPECT_EQ(Scene::SignalByName("EXPLOSION"), 5);
    EXPECT_EQ(Scene::SignalByName("thunder"), 0);
    EXPECT_STREQ(Scene::SignalName(9), "");

    // 12.5 metres times 20 units per metre gives 250. The capital letter does not matter, as names
    // are matched without regard to case.
    const Scene::eSignal read = ReadSignal("Shot 12.5");
    EXPECT_EQ(read.kind, 2);
    EXPECT_FLOAT_EQ(read.strength, 250.0f) << "metres in the text, world units in memory";
    EXPECT_FATAL(ReadSignal("thunder 3"), "Unknown signal");
}

TEST(SceneSignal, EmittedOnlyOncePlayHasBegun)
{
    g_received.clear();
    Scene::SetSignalReceiver([](const Scene::eSignalRecord& r) { g_received.push_back(r); });
    Scene::eSignal signal;
    signal.kind = 7;
    signal.strength = 100.0f;
    SoftLinkable source, origin;
    Scene::SetStarted(false);
    // A signal emitted before play is dropped, not queued: after the start the list holds exactly
    // one record, that of the second call.
    signal.Emit(&source, Vector3(1, 2, 3), &origin);
    EXPECT_TRUE(g_received.empty());
    Scene::SetStarted(true);
    signal.Emit(&source, Vector3(1, 2, 3), &origin);
    ASSERT_EQ(g_received.size(), 1u);
    EXPECT_EQ(g_received[0].kind, 7);
    EXPECT_EQ(g_received[0].strength, 100.0f);
    EXPECT_EQ(g_received[0].position, Vector3(1, 2, 3));
    EXPECT_EQ(g_received[0].source, &source);
    EXPECT_EQ(g_received[0].origin, &origin);
    // Beginning the destruction is enough to end play; the matching end call follows so that later
    // tests do not find a scene half destroyed.
    Scene::BeginSceneDestroy();
    EXPECT_FALSE(Scene::IsStarted()) << "a scene going away has stopped play";
    Scene::EndSceneDestroy();
    Scene::SetSignalReceiver(nullptr);
}

// Stands in for the game's units. Its fields are changed between queries, and the default distance
// lies far beyond every maximum used below.
struct eUnits final : Scene::eAudibilitySource
{
    bool IsFogOfWarOn() const override { return fog; }
    float NearestOwnUnitDistance(const Vector3&) const override { return distance; }
    bool fog = true;
    float distance = 1e19f;
};

TEST(SceneAudibility, FadesBetweenTheDistancesUnderTheFog)
{
    EXPECT_EQ(Scene::GetAudibility(Vector3(), 10, 20), 1.0f) << "no scene";
    eUnits units;
    Scene::SetAudibilitySource(&units);
    // Between the limits the sound fades linearly: at 15 in 10..20 it is (20 - 15) / (20 - 10) =
    // 0.5. With both limits at 10 that quotient would divide by zero, so 10 must give 1 and 12
    // must give 0 without it.
    const struct
    {
        bool fog;
        float distance, minimum, maximum, heard;
    } cases[] = {
        {false, 500, 10, 20, 1.0f}, {true, 5, 10, 20, 1.0f},   {true, 10, 10, 20, 1.0f}, {true, 15, 10, 20, 0.5f},
        {true, 20, 10, 20, 0.0f},   {true, 1e19f, 10, 20, 0.0f}, {true, 12, 10, 10, 0.0f}, {true, 10, 10, 10, 1.0f},
    };
    for (const auto& c : cases) {
        units.fog = c.fog;
        units.distance = c.distance;
        EXPECT_FLOAT_EQ(Scene::GetAudibility(Vector3(), c.minimum, c.maximum), c.heard)
            << c.distance << " in " << c.minimum << ".." << c.maximum;
    }
    EXPECT_TRUE(Scene::IsFogOfWarOn());
    // The source is a local object, so it is unregistered before it goes; without a source the fog
    // counts as off.
    Scene::SetAudibilitySource(nullptr);
    EXPECT_FALSE(Scene::IsFogOfWarOn());
}

} // namespace
