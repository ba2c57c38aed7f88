// The mission helpers in a running scene: the demo mission's helper data
// read, settled on the terrain and saved, zones holding the scene's
// entities (a hidden one counted by its carrier), events and variables
// through a saved game.
#include "../../scene_battle/SceneFixture.h"

#include "animation/eView.h"
#include "entity/eGameEntity.h"
#include "scene/battle/eScene.h"
#include "entity/terrain/eTerritory.h"
#include "scene/battle/eSaveInfo.h"
#include "scene/battle/eSceneDraw.h"
#include "scene/eSceneIds.h"
#include "scene/eSceneSignal.h"
#include "scene/eSceneState.h"
#include "script/mission/eHelper.h"
#include "script/mission/eHelperEvent.h"
#include "script/mission/eHelperVar.h"
#include "script/mission/eHelperZones.h"
#include "geometry/eBoundingAreas.h"


#include <cmath>

using namespace Helper;

namespace {

// Folder names are joined straight on to this prefix, so it ends in a slash, and so does each
// folder passed on from the tests below.
constexpr const char* kSaves = "@/profiles/tester/save/";

// Tests on this fixture play the shipped demo mission and may unload it and load it back. Zones,
// events and variables are reached through global registries, so pointers into them are good only
// until the next Unload.
class eShippedHelpers : public SceneTest::eShippedFixture
{
protected:
    // Loaded as the front end loads a save, without the restart's quant.
    Scene::eManager* Continue(const std::string& folder) { return ContinueSave(kSaves, folder); }
    // Gives definition names instead of ids or pointers, so that lists taken from two separate
    // runs can be compared. Duplicates stay in: two entities made from one definition give the
    // name twice.
    static std::vector<std::string> Inside(eZone& zone)
    {
        std::vector<std::string> names;
        // The zone holds soft links, which may outlive their entity, so a link whose target is
        // gone is skipped.
        for (const SoftLink<eEntity>& entity : zone.GetEntities())
            if (entity.Get())
                names.push_back(entity.Get()->GetDefinitionName());
        return names;
    }
};

using eHelperScene = SceneTest::eSceneFixture;

} // namespace

TEST_F(eShippedHelpers, TheDemoMissionsHelpersSettleOnTheTerrainAndHoldTheirEntities)
{
    StartDemo();
    const char* names[] = {"mine", "village", "landing"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        // Zones are looked up by tag. The null check below must stop the test, since the later
        // lines use the same three names without checking again.
        eZone* zone = Zones().Find(eTag(name));
        ASSERT_NE(zone, nullptr);
        const Vector3& at = zone->GetPosition();
        // An exact comparison of floats on purpose: z has to be the very value the terrain gives
        // for this x and y, with nothing added and nothing rounded.
        EXPECT_EQ(at.z, Scene::GetTerrainHeight(at));
        EXPECT_NE(zone->GetView(), nullptr) << "the registry's helper view";
    }
    // The cast is unchecked and relies on the demo's "village" being a polygon zone; its existence
    // was asserted in the loop above.
    EXPECT_TRUE(static_cast<eZonePolygonal*>(Zones().Find(eTag("village")))->IsValid());
    eZone& mine = *Zones().Find(eTag("mine"));
    // The list is refreshed by hand before it is read, as no quant is run in this test.
    mine.RefreshEntities();
    std::vector<std::string> inside = Inside(mine);
    EXPECT_EQ(std::count(inside.begin(), inside.end(), "mine"), 2) << ::testing::PrintToString(inside);
    // Comparing with an optional holding false tells a declared event that is off from an
    // undeclared one, whose state is empty and would fail here.
    for (const char* event : {"go", "alarm", "patrol_done", "reinf_called", "reinf_arrived"})
        EXPECT_EQ(Events().GetState(eTag(event)), std::optional<bool>(false)) << event;
    ASSERT_NE(Vars().FindByName("wave"), nullptr);
    // The draw pass outlines them (in mission-design mode) through its hook,
    // and draws their views, whose radius settles at that first draw.
    EXPECT_EQ(Scene::DrawServices().missionHelpers, &DrawMissionHelpers);
    EXPECT_EQ(mine.GetViewRadius(), 0.0f);
    // The switch is a global, so it is on for this one pass and put back at once; otherwise the
    // tests that follow would draw in design mode.
    Scene::ed_missionDesign.value = 1;
    Scene::DrawPass(nullptr);
    Scene::ed_missionDesign.value = 0;
    // Drawing the helpers' views sets global view flags for the time of the drawing. Zero here
    // shows that they were put back.
    EXPECT_EQ(Views::GetDrawFlags(), 0u);
    for (const char* name : names)
        EXPECT_GT(Zones().Find(eTag(name))->GetViewRadius(), 0.0f) << name;
}

TEST_F(eShippedHelpers, ASaveKeepsFlagsPendingRaisesAndValuesAndLoadsBackToTheSameFiles)
{
    StartDemo();
    // The two raises cover both forms in a save: "go" has no delay and is stored as a flag, while
    // "reinf_arrived" is still pending when the game is saved.
    Events().Raise(eTag("go"), true, 0.0f);
    Events().Raise(eTag("reinf_arrived"), true, 10.0f);
    Vars().FindByName("wave")->value = 2;
    // 50 quants of 20 ms make one second, so 9 of the 10 seconds are left. The text searched for
    // below stops after the 9, which leaves room for a fraction.
    RunQuants(50);
    Scene::eManager* manager = Scene::Manager();
    const std::string folder = std::string(kSaves) + "helpers/";
    manager->SaveGame(folder);
    ASSERT_TRUE(manager->SaveSucceeded());
    // The text is read into memory here because the later saves are compared with this first one.
    const std::string mission = SceneTest::ReadUserFile(folder + "mission.scn");
    EXPECT_NE(mission.find("{event \"go\" 1}"), std::string::npos);
    EXPECT_NE(mission.find("{event delayed \"reinf_arrived\" 1 9"), std::string::npos);
    EXPECT_NE(mission.find("{value 2}"), std::string::npos);
    manager->Unload();
    EXPECT_TRUE(Zones().Map().empty());

    // Unload has destroyed the helpers, so whatever the checks below find was read back from the
    // folder.
    manager = Continue(folder);
    ASSERT_NE(Scene::GetScene(), nullptr);
    EXPECT_EQ(Events().GetState(eTag("go")), std::optional<bool>(true));
    EXPECT_EQ(Events().GetState(eTag("reinf_arrived")), std::optional<bool>(false));
    EXPECT_EQ(Vars().FindByName("wave")->value, 2);
    ASSERT_NE(Zones().Find(eTag("village")), nullptr);
    // No quant runs between loading and saving again, so the remaining delay must be written with
    // the same number. Any drift between the files comes from reading or writing.
    const std::string again = std::string(kSaves) + "helpers_again/";
    manager->SaveGame(again);
    manager->Unload();
    Continue(again);
    const std::string third = std::string(kSaves) + "helpers_third/";
    Scene::Manager()->SaveGame(third);
    Scene::Manager()->Unload();
    // Cuts out the Helpers block: from its opening brace to the first closing brace indented by
    // one tab. With no such block it gives an empty string; with no closing brace the rest of the
    // text is taken.
    const auto helpers = [](const std::string& text) {
        const size_t from = text.find("{Helpers");
        return from == std::string::npos ? std::string() : text.substr(from, text.find("\r\n\t}", from) - from);
    };
    // Without this check two texts lacking the block would compare as equal and the loop would
    // prove nothing.
    ASSERT_FALSE(helpers(mission).empty());
    // Both later generations are held against the first save, so a change that shows only on the
    // second load is caught as well.
    for (const std::string* name : {&again, &third}) {
        SCOPED_TRACE(*name);
        EXPECT_EQ(helpers(SceneTest::ReadUserFile(*name + "mission.scn")), helpers(mission));
        for (const char* file : {"map.scn", "mission.scn"})
            EXPECT_EQ(SceneTest::ReadUserFile(*name + file), SceneTest::ReadUserFile(folder + file)) << file;
    }
    // A fresh start of the mission has its variables at 0 again.
    StartDemo();
    EXPECT_EQ(Vars().FindByName("wave")->value, 0);
    EXPECT_EQ(Events().GetState(eTag("go")), std::optional<bool>(false));
}

// A raise pending across a save comes due in the same quant as in the game
// that never saved, and the quant checksum follows the flags and the pending
// raises (a game that parts from another there is out of sync).
TEST_F(eShippedHelpers, APendingRaiseComesDueInItsQuantAfterALoadAndTheChecksumFollowsIt)
{
    // Long enough to go on well past the last save, which is made before quant 30.
    constexpr int kQuants = 60;
    // What one playthrough leaves behind: a checksum after each quant, and the quant after which
    // "alarm" was first seen on, or -1 if it never was.
    struct eRun
    {
        std::vector<uint32_t> checksums;
        int flipped = -1;
    };
    // "alarm" raised at quant 5 with a delay of 0.5 s: due 25 quants on.
    const auto play = [this](int saveAt, bool raise) {
        // The order inside a quant matters: first the raise, then the save and load, then the
        // quant itself. A saveAt of -1 matches no quant and gives the run without a save.
        eRun run;
        StartDemo();
        for (int q = 0; q < kQuants; ++q) {
            if (q == 5 && raise)
                Events().Raise(eTag("alarm"), true, 0.5f);
            if (q == saveAt) {
                const std::string folder = std::string(kSaves) + "due/";
                Scene::Manager()->SaveGame(folder);
                EXPECT_TRUE(Scene::Manager()->SaveSucceeded());
                Scene::Manager()->Unload();
                // A failed load ends the run early. The short checksum list then differs from the
                // plain run's, so the failure cannot pass unseen.
                if (!Continue(folder))
                    return run;
            }
            eQuantControl::Instance().RunQuant();
            run.checksums.push_back(Scene::GetScene()->GetQuantChecksum());
            // The first quant is kept, as the flag stays on afterwards and would otherwise
            // overwrite it up to the last quant.
            if (run.flipped < 0 && Events().GetState(eTag("alarm")) == std::optional<bool>(true))
                run.flipped = q;
        }
        Scene::Manager()->Unload();
        return run;
    };
    const eRun plain = play(-1, true);
    ASSERT_EQ(plain.checksums.size(), size_t(kQuants));
    // The raise is made before quant 5 runs, so quant 5 is the first of the 25 that the delay
    // takes: 5 + 25 - 1 = 29.
    EXPECT_EQ(plain.flipped, 29);
    // The saves surround the moment the raise comes due: one quant after the raise, with two
    // quants left, with one quant left, and just after the flag has flipped, when nothing is
    // pending any more.
    for (const int saveAt : {6, 28, 29, 30}) {
        SCOPED_TRACE("saved before quant " + std::to_string(saveAt));
        const eRun loaded = play(saveAt, true);
        EXPECT_EQ(loaded.flipped, plain.flipped);
        EXPECT_EQ(loaded.checksums, plain.checksums);
    }
    // Without the raise the checksums part at the raise and stay apart.
    const eRun quiet = play(-1, false);
    ASSERT_EQ(quiet.checksums.size(), size_t(kQuants));
    // Up to quant 4 both runs are the same game. From 5 on the pending raise tells them apart, and
    // from 29 on the flag does.
    for (int q = 0; q < 5; ++q)
        EXPECT_EQ(quiet.checksums[size_t(q)], plain.checksums[size_t(q)]) << q;
    for (int q = 5; q < kQuants; ++q)
        EXPECT_NE(quiet.checksums[size_t(q)], plain.checksums[size_t(q)]) << q;
}

// A zone's masks, refresh timer and entities are play state: a game saved
// and loaded between two refreshes goes on with the same checksums as the
// game that never saved, and holds the same entities.
TEST_F(eShippedHelpers, AZoneRefreshedAcrossASaveKeepsItsStateAndTheChecksums)
{
    // 40 quants of 20 ms are 0.8 s, so refreshes 0.25 s apart come round several times after
    // either save.
    constexpr int kQuants = 40;
    struct eRun
    {
        std::vector<uint32_t> checksums;
        std::vector<std::string> inside;
        uint32_t received = 0;
    };
    const auto play = [this](int saveAt) {
        eRun run;
        StartDemo();
        for (int q = 0; q < kQuants; ++q) {
            eZone* mine = Zones().Find(eTag("mine"));
            // The zone has to listen before the signal is offered. Kind 3 answers to bit 3, value
            // 8, and the zone's own position surely lies within reach.
            if (q == 2) {
                mine->Listen(1u << 3);
                Scene::eSignalRecord record;
                record.kind = 3;
                record.position = mine->GetPosition();
                Scene::OfferToListeners(record);
            }
            if (q == saveAt) {
                const std::string folder = std::string(kSaves) + "zones/";
                Scene::Manager()->SaveGame(folder);
                EXPECT_TRUE(Scene::Manager()->SaveSucceeded());
                const std::string text = SceneTest::ReadUserFile(folder + "mission.scn");
                // One string with the three fields side by side also pins their order. The time
                // left on the timer is not spelled out; the checksums cover it.
                EXPECT_NE(text.find("{Listen 8}{Received 8}{Refresh "), std::string::npos);
                EXPECT_NE(text.find("{Entities "), std::string::npos);
                Scene::Manager()->Unload();
                if (!Continue(folder))
                    return run;
                // The zone found at the top of the loop was destroyed by Unload, so the pointer
                // must be fetched anew before it is used below.
                mine = Zones().Find(eTag("mine"));
            }
            // Asked for in every quant, although the list is gathered anew only when the zone's
            // timer allows it. The saves rely on that gap.
            mine->RefreshEntities();
            eQuantControl::Instance().RunQuant();
            run.checksums.push_back(Scene::GetScene()->GetQuantChecksum());
        }
        eZone& mine = *Zones().Find(eTag("mine"));
        // Names and mask are copied out before Unload takes the zone away.
        run.inside = Inside(mine);
        run.received = mine.GetReceivedMask();
        Scene::Manager()->Unload();
        return run;
    };
    const eRun plain = play(-1);
    ASSERT_EQ(plain.checksums.size(), size_t(kQuants));
    EXPECT_EQ(std::count(plain.inside.begin(), plain.inside.end(), "mine"), 2);
    EXPECT_EQ(plain.received, 1u << 3);
    // Refreshes 0.25 s apart, quants of 20 ms: 5 and 9 lie between two.
    for (const int saveAt : {5, 9}) {
        SCOPED_TRACE("saved before quant " + std::to_string(saveAt));
        const eRun loaded = play(saveAt);
        EXPECT_EQ(loaded.checksums, plain.checksums);
        EXPECT_EQ(loaded.inside, plain.inside);
        EXPECT_EQ(loaded.received, plain.received);
    }
}

TEST_F(eHelperScene, AHiddenEntityCountsOnlyInACarriersPlaceAndByTheCarrier)
{
    // The place "in" names no bone, although the skeleton has one, and that is what makes the
    // carrier hide whatever it holds.
    Put("/entity/t/carrier.def", R"({game_entity {Skeleton {Bone "b"}} {Placer {Place "in"}}})");
    // Crate 0x8002 is written at 100 100, the middle of "near", but linked into the carrier at 500
    // 500, the middle of "far". Crate 0x8003 stands free, 20 from the middle of "near" and within
    // its radius of 50.
    Start("", "{Entity \"carrier\" 0x8001 {Position 500 500}} {Entity \"crate\" 0x8002 {Position 100 100}}"
              "{Entity \"crate\" 0x8003 {Position 120 100}} {Link 0x8002 {0x8001 \"in\"}}"
              "{Helpers {zone \"circle\" {position 500 500 0} {Name \"far\"} {Radius 50}}"
              " {zone \"circle\" {position 100 100 0} {Name \"near\"} {Radius 50}}}");
    eGameEntity* carrier = Scene::FindEntityById(0x8001);
    eGameEntity* carried = Scene::FindEntityById(0x8002);
    eGameEntity* loose = Scene::FindEntityById(0x8003);
    ASSERT_TRUE(carrier && carried && loose);
    eZone& far = *Zones().Find(eTag("far"));
    eZone& near = *Zones().Find(eTag("near"));
    // Checked while the crate is still visible, so that the opposite answer below can come from
    // the hiding alone.
    EXPECT_TRUE(near.ContainsEntity(*loose));
    loose->SetInactive(true);
    EXPECT_FALSE(near.ContainsEntity(*loose)) << "hidden and in no place";
    // Both conditions are what the last two checks are about; without them those would test an
    // ordinary visible crate.
    ASSERT_TRUE(carried->IsLinked());
    ASSERT_TRUE(carried->IsInactive()) << "a place without a bone hides its occupant";
    EXPECT_TRUE(far.ContainsEntity(*carried)) << "by the carrier's position";
    EXPECT_FALSE(near.ContainsEntity(*carried));
}


// A polygon zone turns far entities away by its box first: around its edges
// and corners the answers stay those of the exact area test.
TEST_F(eHelperScene, APolygonZonesAnswersAroundItsEdgesAreTheExactTests)
{
    // The last corner is at 30 -50 instead of 50 -50, so the right side slants. The box around the
    // zone, 950 to 1050 both ways, then has a lower right corner that the polygon does not fill,
    // where box and exact test disagree.
    Start("", "{Entity \"crate\" 0x8001 {Position 100 100}}"
              "{Helpers {zone \"poly\" {position 1000 1000 0} {Name \"sq\"} {Point -50 -50} {Point -50 50}"
              " {Point 50 50} {Point 30 -50}}}");
    eGameEntity* crate = Scene::FindEntityById(0x8001);
    ASSERT_NE(crate, nullptr);
    eZone& zone = *Zones().Find(eTag("sq"));
    const eBoundingArea& area = zone.GetArea();
    // A polygon that is not accepted falls back to a small circle, which would make the sweep
    // below meaningless.
    ASSERT_EQ(area.GetType(), BoundingType::Polygon2);
    const float size = crate->GetSize();
    int inside = 0, outside = 0;
    // 57 columns by 7 rows. The rows set the crate's circle right at the lower and upper edge, a
    // hair beyond them (0.004 and 0.02), on the lower edge, through the middle and further out,
    // where a box test that is slightly too tight would give itself away.
    for (float dx = -70.0f; dx <= 70.0f; dx += 2.5f)
        for (float dy : {-50.0f - size, -50.0f - size - 0.004f, -50.0f, 0.0f, 50.0f + size, 50.0f + size + 0.02f, 65.0f}) {
            const Vector3 at(1000.0f + dx, 1000.0f + dy, 0.0f);
            crate->Placement().T = at;
            // Writing the translation is not enough; the placement has to be updated before the
            // position is read back below.
            crate->UpdatePlacementAll();
            const Vector3& p = crate->GetPosition();
            // The expected answer is built from the crate's own size and the position read back
            // from it, flat in x and y.
            const eBoundingCircle2 circle(Vector2(p.x, p.y), size);
            const bool exact = eBoundingArea::Intersect(area.GetType(), area, circle.GetType(), circle);
            EXPECT_EQ(zone.ContainsEntity(*crate), exact) << dx << " " << dy;
            // A point has no size, so near the edges this answer can differ from the entity's and
            // is checked by itself.
            EXPECT_EQ(zone.ContainsPoint(p), area.ContainsPoint(p)) << dx << " " << dy;
            (exact ? inside : outside)++;
        }
    // Shows that the sweep met both answers; a zone that gave the same one everywhere could
    // otherwise agree with an equally stuck exact test.
    EXPECT_GT(inside, 0);
    EXPECT_GT(outside, 0);
}
