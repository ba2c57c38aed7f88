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
