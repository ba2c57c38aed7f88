// Edifices over the demo: the "entities" list read with its missing ids and
// written back, a building of structure parts switched through its parts,
// and the occupancy answer of the cottage's interior area ("v_interior",
// the player's units against enemies, before and during play).
#include "../../scene_battle/SceneFixture.h"
#include "../../support/TestSupport.h"

#include "core/eActiveTemplate.h"
#include "core/eQuantControl.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eGameEntity.h"
#include "entity/eSkeleton.h"
#include "io/eIOStreamMemory.h"
#include "scene/eSceneIds.h"
#include "scene/eScenePlayers.h"
#include "scene/eSceneState.h"
#include "script/mission/eHelper.h"
#include "script/mission/eHelperEdifice.h"
#include "units/actor/eActor.h"

#include <gtest/gtest.h>

#include <string>

using namespace Helper;

namespace {

// The sections list entities in decimal: 0x800a appears there as 32778 and 0x8040 as 32832.
constexpr uint16_t kHouse = 0x800a;
constexpr uint16_t kBridge = 0x8040;

// Adds to what the demo has already loaded instead of replacing it, which is why the tests take
// the last edifice as the one just read.
void Read(const std::string& text)
{
    eSDLReader reader(eSDLSource{text});
    ReadSections(reader);
}

// Writes all map sections, not just the edifices. The writer is closed and gone before the bytes
// are copied, and the copy goes by the stream's length, not by a terminator.
std::string MapPartText()
{
    IO::eMemoryStream stream(256);
    {
        eSDLWriter writer(stream);
        WriteSections(writer, MapPart);
        writer.Close();
    }
    return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
}

class eEdificesTest : public SceneTest::eShippedFixture
{
};

} // namespace

TEST_F(eEdificesTest, MissingIdsWarnOnceEachAndTheOthersStay)
{
    StartDemo();
    TestSupport::LogCapture log;
    // 30583 is 0x7777, an id no entity of the demo has. It is listed twice between two valid ids
    // to show that each mention warns and that the valid one after it is still read.
    Read("{edifice {\"row\" {entities 32778 30583 30583 32832}}}");
    eEdifice* row = Edifices().Item(Edifices().Size() - 1);
    ASSERT_EQ(row->name, eTag("row"));
    ASSERT_EQ(row->entities.size(), 2u);
    EXPECT_EQ(row->entities[0].Get(), Scene::FindEntityById(kHouse));
    size_t warnings = 0;
    for (const TestSupport::LogCapture::Line& line : log.Lines())
        warnings += line.text.find("Edifice item failed: entity 0x7777 not found") != std::string::npos;
    EXPECT_EQ(warnings, 2u) << "one warning for each id that finds nothing";
    const std::string text = MapPartText();
    // The two ids stand next to each other in the text, so the missing ones are not written back.
    EXPECT_NE(text.find("32778 32832"), std::string::npos) << text;
    // Editor operations ignore null and entities already listed.
    row->AddEntity(nullptr);
    row->AddEntity(Scene::FindEntityById(kHouse));
    EXPECT_EQ(row->entities.size(), 2u);
    row->RemoveEntityAt(0);
    // With one entity left, index 5 is out of range and must change nothing; only the removal at 0
    // counts.
    row->RemoveEntityAt(5);
    EXPECT_EQ(row->entities.size(), 1u);
}

TEST_F(eEdificesTest, AStructureIsSwitchedThroughItsParts)
{
    StartDemo();
    Read("{edifice {\"crossing\" {entities 32832 32778}}}");
    eEdifice* crossing = Edifices().Item(Edifices().Size() - 1);
    const std::vector<eEntity*> parts = crossing->CollectParts();
    ASSERT_GE(parts.size(), 3u) << "two spans and the house";
    for (eEntity* part : parts)
        EXPECT_NE(part, Scene::FindEntityById(kBridge)) << "the structure itself is not switched";
    // Parts come in the order of the list: the structure's own first, then the house, which was
    // listed second.
    EXPECT_EQ(parts.back(), Scene::FindEntityById(kHouse));
    // A destroyed building drops out of every walk.
    Scene::FindEntityById(kHouse)->Destroy(1);
    // Gives the destruction time to take effect before the parts are collected again.
    RunQuants(2);
    EXPECT_EQ(crossing->CollectParts().size(), parts.size() - 1);
}

namespace {

constexpr uint16_t kCottage = 0x8010;

// Searches depth first and returns the first match, the starting bone included. Empty child slots
// are skipped, and a name that is not found gives null.
eBone* FindBone(eBone& bone, const char* name)
{
    if (bone.GetNameTag() == eTag(name))
        return &bone;
    for (eBone* child : bone.GetChildren())
        if (eBone* found = child ? FindBone(*child, name) : nullptr)
            return found;
    return nullptr;
}

class eCottageTest : public SceneTest::eShippedFixture
{
protected:
    // Changes only x and y and keeps the unit's height. The placement is written directly, so the
    // update has to follow for the rest of the unit to move along.
    static void Teleport(eActor& unit, float x, float y)
    {
        unit.Placement().T = Vector3(x, y, unit.GetPosition().z);
        unit.UpdatePlacementAll();
    }
    // Looks the edifice up on each call and throws if the demo has none of that name, which fails
    // the test at once.
    static eEdifice& Cottage()
    {
        for (size_t i = 0; i < Edifices().Size(); ++i)
            if (Edifices().Item(i)->name == eTag("cottage"))
                return *Edifices().Item(i);
        throw std::runtime_error("no edifice \"cottage\"");
    }
    // Dereferences the search result, so the bone must exist. The first test below asserts that
    // for "exterior".
    static eBone& Roof() { return *FindBone(*Scene::FindEntityById(kCottage)->GetSkeleton(), "exterior"); }
    static eBone& Floor() { return *FindBone(*Scene::FindEntityById(kCottage)->GetSkeleton(), "interior"); }
    // Quants of 0.5 s of game time at most until the interior shows as wanted.
    static int QuantsUntil(bool shown)
    {
        for (int quant = 1; quant <= 25; ++quant) {
            RunQuants(1);
            // The edifice's flag and both bones must agree in the same quant: the floor visible
            // exactly when occupied and the roof exactly when not. If that never happens within
            // the 25 quants, the result is -1.
            if (Cottage().occupied == shown && Floor().IsVisible() == shown && Roof().IsVisible() == !shown)
                return quant;
        }
        return -1;
    }
};

} // namespace

TEST_F(eCottageTest, ABlueSoldierInsideShowsTheInteriorAndLeavingHidesIt)
{
    StartDemo();
    ASSERT_EQ(Cottage().entities.size(), 1u);
    ASSERT_NE(FindBone(*Scene::FindEntityById(kCottage)->GetSkeleton(), "exterior"), nullptr);
    RunQuants(2);
    EXPECT_FALSE(Cottage().occupied);
    eActor& blue = *Scene::FindActorById(1);
    // Only the current player's units open the interior during play, so the rest of the test
    // depends on this.
    ASSERT_EQ(blue.GetPlayer(), Scene::GetCurrentPlayer());
    blue.SetOperatable(true);
    Teleport(blue, 1160, 1730);
    const int in = QuantsUntil(true);
    EXPECT_GT(in, 0) << "shown within 0.5 s";
    // "v_interior" 0 hides the interior at the next check.
    EXPECT_EQ(ActiveTemplate::ExecuteConsoleLine("v_interior 0"), "");
    // The soldier has not moved, so only the setting can have hidden the interior, and turning it
    // back on must show it again.
    EXPECT_GT(QuantsUntil(false), 0);
    EXPECT_EQ(ActiveTemplate::ExecuteConsoleLine("v_interior 1"), "");
    EXPECT_GT(QuantsUntil(true), 0);
    Teleport(blue, 1160, 1900);
    EXPECT_GT(QuantsUntil(false), 0) << "left: the roof again";
}

TEST_F(eCottageTest, AnEnemyCountsOnlyBeforeTheMissionStarts)
{
    StartDemo();
    eActor* red = nullptr;
    // The map may hold empty entries, hence the check before the actor is used. Any human of
    // player 1 will do.
    for (const auto& [id, actor] : Scene::ActorsById())
        if (actor && actor->GetPlayer() == 1 && actor->GetKind() & eEntity::KindHuman) {
            red = actor;
            break;
        }
    ASSERT_NE(red, nullptr);
    red->SetOperatable(true);
    Teleport(*red, 1160, 1730);
    RunQuants(2);
    // Here -1 is the wanted result: all 25 quants pass without the interior being shown.
    EXPECT_EQ(QuantsUntil(true), -1) << "an enemy inside during play";
    // The flag is switched and the edifice asked directly, with no quants in between. The same
    // enemy on the same spot gives both answers, so only the started state decides.
    Scene::SetStarted(false);
    EXPECT_TRUE(Cottage().IsOccupied()) << "before the start any unit counts";
    Scene::SetStarted(true);
    EXPECT_FALSE(Cottage().IsOccupied());
}
