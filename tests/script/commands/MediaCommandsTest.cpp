// The music, sound, extraspawn, autoassign and mp_event commands: their
// text (fade 0 not written, unset names not written), summaries, event 1121
// with the actor, and squads of auto-assigned actors over the demo (one
// squad for ten, the eleventh in the next letter's, the local player's own
// units still joining).
#include "../../scene_battle/SceneFixture.h"
#include "../../support/TestSupport.h"

#include "core/eEventable.h"
#include "core/eQuantControl.h"
#include "data/eDDAService.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eEntitySpawn.h"
#include "entity/eGameEntity.h"
#include "io/eIOStreamMemory.h"
#include "scene/eSceneIds.h"
#include "scene/eScenePlayers.h"
#include "script/commands/eHelperCommand.h"
#include "script/commands/eMediaCommands.h"
#include "script/commands/eScriptContext.h"
#include "units/actor/eActor.h"
#include "units/actor/eSquad.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Helper;

namespace {

// Creates the command by its script name and loads the properties over its defaults; an empty text
// skips the load. EXPECT_NE does not end the function, so the load has its own null check. The
// caller owns the result.
std::unique_ptr<eCommand> Command(const char* name, const std::string& properties)
{
    std::unique_ptr<eCommand> command(CreateCommand(name, 0));
    EXPECT_NE(command, nullptr) << name;
    if (command && !properties.empty()) {
        eSDLReader reader(eSDLSource{properties});
        DDA::Load(*command, reader);
    }
    return command;
}

// Saves the command through the same writer that produces script text, so a test can look for the
// names that were or were not written.
std::string Text(eCommand& command)
{
    IO::eMemoryStream stream(256);
    {
        // The writer is closed and destroyed in this inner block, before the bytes are read below.
        eSDLWriter writer(stream);
        DDA::SaveAll(command, writer);
        writer.Close();
    }
    // The length bounds the copy; no terminating zero is relied on.
    return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
}

// Listens from construction on and keeps the actor pointer of each message received, so the size
// of the list is also the number of times the event was sent.
struct eSeen : eEventable
{
    explicit eSeen(int32_t id) { Subscribe(id); }
    void OnEvent(eEventMessage& message) override { actors.push_back(eEventMessage::ToPointer<eActor>(message.a)); }
    std::vector<eActor*> actors;
};

class eMediaCommandsTest : public SceneTest::eShippedFixture
{
protected:
    // Calls the actor step directly: neither the command's selector nor the gate in
    // ExecuteForEntity takes part. The cast is unchecked, so the command must be one of KindActor.
    static void RunFor(eCommand& command, eActor& actor)
    {
        eEntityTarget target;
        target.entity = &actor;
        target.actor = &actor;
        static_cast<eActorCommand&>(command).ExecuteForActor(target);
    }
};

} // namespace

TEST_F(eMediaCommandsTest, TextAndSummariesLeaveOutWhatIsUnset)
{
    StartDemo();
    struct Case
    {
        const char* name;
        const char* properties;
        // Fragments looked for anywhere in the saved text, so an absent word must not be part of
        // another word that is written.
        std::vector<std::string> present, absent;
        const char* summary;
    };
    // In the second music row the absent word ends in a quote, because a bare "stop" would be
    // found inside "stop_all". The last row has an event but no team, and its summary is empty.
    const Case cases[] = {
        {"music", "{start \"/music/demo/theme\"} {fade 0} {loop 1}", {"start", "loop"}, {"fade", "stop", "volume"},
         "start /music/demo/theme"},
        {"music", "{stop_all 1} {start \"a\"} {fade 1.5} {volume narrator}", {"stop_all", "fade", "narrator"}, {"stop\""},
         "start a stop_all 1.5"},
        {"sound", "{name \"ui/click\"}", {"name"}, {"waypoint"}, "ui/click"},
        {"mp_event", "{team \"red\"} {event \"flag\"}", {"team", "event"}, {}, "red \"flag\""},
        {"mp_event", "{event \"flag\"}", {"event"}, {"team"}, ""},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<eCommand> command = Command(c.name, c.properties);
        const std::string text = Text(*command);
        for (const std::string& word : c.present)
            EXPECT_NE(text.find(word), std::string::npos) << c.properties << " -> " << text;
        for (const std::string& word : c.absent)
            EXPECT_EQ(text.find(word), std::string::npos) << c.properties << " -> " << text;
        // Compared whole, unlike the fragments above.
        EXPECT_EQ(command->Caption(), c.summary) << c.properties;
    }
    EXPECT_EQ(Command("music", "")->GetKind(), eCommand::KindPlain);
    // RunFor's cast depends on this kind for both actor commands.
    EXPECT_EQ(Command("autoassign", "")->GetKind(), eCommand::KindActor);
    EXPECT_EQ(Command("extraspawn", "")->GetKind(), eCommand::KindActor);
}

TEST_F(eMediaCommandsTest, ExtraspawnHandsTheActorToEvent1121)
{
    StartDemo();
    // Subscribed before the command runs, or the event would pass unheard.
    eSeen seen(kEventExtraSpawn);
    TestSupport::LogCapture log;
    // A fallback: the loop replaces it with the first actor of player 1. If there is none, the
    // owner check at the end fails.
    eActor* red = Scene::FindActorById(0);
    for (const auto& [id, actor] : Scene::ActorsById())
        if (actor && actor->GetPlayer() == 1) {
            red = actor;
            break;
        }
    ASSERT_NE(red, nullptr);
    // The temporary command lives until the end of this statement, which covers the whole run.
    RunFor(*Command("extraspawn", ""), *red);
    ASSERT_EQ(seen.actors.size(), 1u);
    EXPECT_EQ(seen.actors[0], red);
    EXPECT_TRUE(log.Contains(">extraspawn " + eEntity::GetDebugName(red), 1));
    EXPECT_EQ(red->GetPlayer(), 1) << "nothing else changes";
}

// Runs one autoassign command for eleven units with no quant in between, so the game time in the
// squads' names is the same for all: ten fill squad "a" and the eleventh opens squad "b".
TEST_F(eMediaCommandsTest, TheEleventhActorOfAQuantGoesToTheNextLettersSquad)
{
    StartDemo();
    const uint8_t local = Scene::GetCurrentPlayer();
    std::vector<eActor*> units;
    for (int i = 0; i < 11; ++i) {
        eEntitySpawn request;
        request.SetHumanModel(eTag("rifleman"));
        request.SetPosition(Vector3(2000.0f + 30.0f * float(i), 3000.0f, 0.0f));
        auto* actor = eActor::Cast(request.SpawnGameEntity());
        ASSERT_NE(actor, nullptr);
        // Any player but the local one: 0 when the local player is 1, otherwise 1. The owner check
        // at the end then proves that the command changed it.
        actor->SetPlayer(uint8_t(local == 1 ? 0 : 1));
        units.push_back(actor);
    }
    // One of the local player's own units still joins and loses "recruit".
    units.back()->SetPlayer(local);
    // Set by hand so that its clearing can be seen on the eleventh unit.
    units.back()->SetAbleFlag(Actor::AbleRecruit, true);
    const std::unique_ptr<eCommand> assign = Command("autoassign", "{nearest 1}");
    TestSupport::LogCapture log;
    for (eActor* actor : units)
        RunFor(*assign, *actor);
    // Read after the runs, yet still the time they used, as no quant has passed since.
    const std::string time = std::to_string(eQuantControl::Instance().GetGameTime());
    // A squad's name is player, letter and time: player 0 at time 1200 would give "0a1200" and
    // "0b1200".
    const std::string prefix = std::to_string(int(local));
    Actor::eSquad* a = Actor::eSquad::FindByName(eTag(prefix + "a" + time));
    Actor::eSquad* b = Actor::eSquad::FindByName(eTag(prefix + "b" + time));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->members.size(), 10u);
    EXPECT_EQ(b->members.size(), 1u);
    EXPECT_TRUE(b->IsMember(units.back()));
    EXPECT_EQ(a->commander, units.front()) << "the first to join leads";
    for (eActor* actor : units) {
        EXPECT_EQ(actor->GetPlayer(), local);
        EXPECT_FALSE(actor->HasFlag(Actor::AbleRecruit));
    }
    EXPECT_TRUE(log.Contains(">autoassign " + eEntity::GetDebugName(units.front()) + " .nearest", 1));
    EXPECT_TRUE(log.Contains(eEntity::GetDebugName(units.back()) + " is joined to " + prefix + "b" + time + " squad", 1));
}

// The start trigger runs the music command with the battle loop; the
// headless fixture has no sound driver, so the stream itself is heard in
// MusicWaveTest.
TEST_F(eMediaCommandsTest, TheDemoStartTriggerHoldsItsBattleLoop)
{
    StartDemo();
    TestSupport::LogCapture log;
    const std::unique_ptr<eCommand> music = Command("music", "{stop_all 1} {start \"/music/demo/battle\"} {loop 1}");
    eScriptContext context;
    music->Execute(context);
    // The missing warning is the sign that the track was found; the last test of this file shows
    // the same warning for a name without a file.
    EXPECT_FALSE(log.Contains("Media file \"/music/demo/battle\" not found")) << "the asset tool wrote the track";
}

// Names from a mission file go through the repository's name check: one
// that climbs out of the game's tree or is rooted is a clear error, never a
// file opened outside it.
TEST_F(eMediaCommandsTest, MusicAndSoundNamesOutsideTheTreeAreRefused)
{
    StartDemo();
    eScriptContext context;
    // Pairs of command name and properties. The last one starts in a real-looking subfolder and
    // climbs out from there.
    const char* const cases[][2] = {
        {"music", "{start \"../../etc/passwd\"}"},
        {"music", "{stop \"//../etc/passwd\"}"},
        {"sound", "{name \"../../etc/passwd\"}"},
        {"sound", "{name \"ui/../../../etc/passwd\"}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c[0]) + " " + c[1]);
        // Loading happens outside EXPECT_FATAL: the name is accepted as text and refused only when
        // the command executes.
        const std::unique_ptr<eCommand> command = Command(c[0], c[1]);
        EXPECT_FATAL(command->Execute(context), "Bad resource name");
    }
    // A name that is fine but names nothing only warns.
    TestSupport::LogCapture log;
    Command("music", "{start \"/music/demo/none\"}")->Execute(context);
    EXPECT_TRUE(log.Contains("Media file \"/music/demo/none\" not found"));
}
