// A soldier's body box is measured from his pose at most every 0.15 s, when
// a bone moved since the last check; between checks the world queries (a
// bullet's path among them) meet the last box measured. A saved game keeps
// that box and whether a bone moved since: measured afresh at the load, a
// fallen soldier's box came back as the spawn measured it, a bullet already
// through its edge missed him, and the loaded game went its own way.
#include "SceneFixture.h"

#include "core/eQuantControl.h"
#include "entity/eGameEntity.h"
#include "entity/eZoneShapes.h"
#include "scene/eSceneIds.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>

namespace {

constexpr const char* kSaves = "@/profiles/tester/save/";
// The blue rifleman standing by the truck.
constexpr uint16_t kSoldier = 0x8000;

class ShippedBodyBoxSave : public SceneTest::eShippedFixture
{
protected:
    static eBoundingHandler* BodyBox(uint16_t id)
    {
        eGameEntity* soldier = Scene::FindEntityById(id);
        return soldier ? dynamic_cast<eBoundingHandler*>(soldier->GetBodyZone().local.get()) : nullptr;
    }
    SceneTest::eTesterProfile profile;
};

} // namespace

TEST_F(ShippedBodyBoxSave, TheLastCheckedBodyBoxComesBackFromASavedGame)
{
    Scene::eManager* manager = BeginDemo();
    ASSERT_NE(manager, nullptr);
    RunQuants(50);
    eGameEntity* soldier = Scene::FindEntityById(kSoldier);
    eBoundingHandler* box = BodyBox(kSoldier);
    ASSERT_TRUE(soldier && box);
    ASSERT_TRUE(soldier->GetCheckDeadline().IsArmed()) << "the check has its beat";
    const Box3 measured(box->min, box->max);
    // As a last check left it: a pose the soldier has since moved from, no
    // bone moved after, so the next beat keeps it.
    box->min.x -= 7.25f;
    box->max.z += 3.5f;
    soldier->RefreshZone(soldier->GetBodyZone());
    for (const std::unique_ptr<Entity::eVolume>& volume : soldier->GetVolumes().Items())
        volume->SetBoneMovedSinceCheck(false);
    const Box3 kept(box->min, box->max);

    const std::string folder = std::string(kSaves) + "body_box/";
    manager = SaveAndContinue(*manager, kSaves, folder);
    ASSERT_NE(manager, nullptr);
    box = BodyBox(kSoldier);
    ASSERT_NE(box, nullptr);
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_EQ((&box->min.x)[axis], (&kept.min.x)[axis]) << axis;
        EXPECT_EQ((&box->max.x)[axis], (&kept.max.x)[axis]) << axis;
    }
    soldier = Scene::FindEntityById(kSoldier);
    for (const std::unique_ptr<Entity::eVolume>& volume : soldier->GetVolumes().Items())
        EXPECT_FALSE(volume->HasBoneMovedSinceCheck()) << "no bone moved since the check";
    Scene::Manager()->Unload();

    // A save of the beat alone (as before the box was kept) loads, its boxes
    // measured from the poses.
    const std::string file = folder + "mission.scn";
    std::string text = SceneTest::ReadUserFile(file);
    ASSERT_NE(text.find("{Beats"), std::string::npos);
    text = std::regex_replace(text, std::regex(R"(\{Beats (-?[0-9]+)[^}]*\})"), "{Beats $1}");
    std::ofstream(IO::ExpandPath(file), std::ios::binary | std::ios::trunc) << text;
    ASSERT_NE(ContinueSave(kSaves, folder), nullptr);
    box = BodyBox(kSoldier);
    ASSERT_NE(box, nullptr);
    EXPECT_NE(box->min.x, kept.min.x) << "measured from the pose";
    EXPECT_EQ(box->min.x, measured.min.x);
    Scene::Manager()->Unload();
}

// Saved with a bone moved since the last check, the loaded body keeps the
// saved box until its next beat, which measures it from the pose again.
TEST_F(ShippedBodyBoxSave, ABoneMovedBeforeTheSaveIsMeasuredAtTheFirstBeatAfterTheLoad)
{
    Scene::eManager* manager = BeginDemo();
    ASSERT_NE(manager, nullptr);
    RunQuants(50);
    eGameEntity* soldier = Scene::FindEntityById(kSoldier);
    eBoundingHandler* box = BodyBox(kSoldier);
    ASSERT_TRUE(soldier && box);
    box->min.x -= 7.25f;
    soldier->RefreshZone(soldier->GetBodyZone());
    for (const std::unique_ptr<Entity::eVolume>& volume : soldier->GetVolumes().Items())
        volume->SetBoneMovedSinceCheck(true);
    const float kept = box->min.x;

    const std::string folder = std::string(kSaves) + "body_box_moved/";
    manager = SaveAndContinue(*manager, kSaves, folder);
    ASSERT_NE(manager, nullptr);
    soldier = Scene::FindEntityById(kSoldier);
    box = BodyBox(kSoldier);
    ASSERT_TRUE(soldier && box);
    EXPECT_EQ(box->min.x, kept) << "until the next beat";
    bool moved = false;
    for (const std::unique_ptr<Entity::eVolume>& volume : soldier->GetVolumes().Items())
        moved = moved || volume->HasBoneMovedSinceCheck();
    EXPECT_TRUE(moved);
    // 0.15 s and a quant to spare.
    RunQuants(9);
    EXPECT_GT(box->min.x, kept + 7.0f) << "measured from the pose";
    Scene::Manager()->Unload();
}

// A saved body box the game could not have measured is refused with the
// save's file named: a box past a float's range, one whose corners stand
// the wrong way round, a bone flag other than 0 or 1.
TEST_F(ShippedBodyBoxSave, ABadSavedBodyBoxIsRefusedWithTheFileNamed)
{
    Scene::eManager* manager = BeginDemo();
    ASSERT_NE(manager, nullptr);
    RunQuants(50);
    const std::string folder = std::string(kSaves) + "body_box_bad/";
    manager->SaveGame(folder);
    ASSERT_TRUE(manager->SaveSucceeded());
    manager->Unload();
    const std::string file = folder + "mission.scn";
    const std::string saved = SceneTest::ReadUserFile(file);
    const std::regex beats(R"(\{Beats (-?[0-9]+)[^}]*\})");
    ASSERT_TRUE(std::regex_search(saved, beats));

    struct eCase
    {
        const char* box;
        const char* message;
    };
    for (const eCase& bad : {
             eCase{"1e39 0 0 2 1 1 0", "not finite"},
             eCase{"0 0 -1e39 1 1 1 1", "not finite"},
             eCase{"0 0 0 1 1 1e39 0", "not finite"},
             eCase{"0 2 0 1 1 1 0", "corner past the other"},
             eCase{"0 0 1.5 1 1 1 0", "corner past the other"},
             eCase{"0 0 0 1 1 1 2", "out of range"},
         }) {
        SCOPED_TRACE(bad.box);
        const std::string text = std::regex_replace(saved, beats, std::string("{Beats $1 ") + bad.box + "}",
                                                    std::regex_constants::format_first_only);
        std::ofstream(IO::ExpandPath(file), std::ios::binary | std::ios::trunc) << text;
        EXPECT_FATAL(ContinueSave(kSaves, folder), bad.message);
        EXPECT_FATAL(ContinueSave(kSaves, folder), "mission.scn");
        if (Scene::Manager())
            Scene::Manager()->Unload();
    }
    // The box as written loads.
    std::ofstream(IO::ExpandPath(file), std::ios::binary | std::ios::trunc) << saved;
    ASSERT_NE(ContinueSave(kSaves, folder), nullptr);
    Scene::Manager()->Unload();
}
