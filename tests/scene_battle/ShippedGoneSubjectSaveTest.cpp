// Soldiers' sensors keep a record of an entity destroyed in the last quant
// until their next quant releases it. Saved in between, the record came back
// as a plain position record the loaded game kept, and the brains weighed
// it (another tactic a hundred quants on); it now comes back gone and goes
// in the same quant as in the unsaved game.
#include "SceneFixture.h"
#include "TreeStatesScope.h"

#include "core/eQuantControl.h"
#include "scene/battle/eScene.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/sensing/eActorSensor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr const char* kSaves = "@/profiles/tester/save/";

// Records whose entity is destroyed and not yet released, over all sensors.
int GoneRecords()
{
    int gone = 0;
    for (const auto& [id, actor] : Scene::ActorsById())
        if (actor)
            for (int type = 0; type < Actor::eSensor::kTypes; ++type)
                for (const Actor::eSensorSubject* subject : actor->GetSensor().Subjects(type))
                    if (subject->gone || (subject->entity && !subject->link.Get()))
                        ++gone;
    return gone;
}

class ShippedGoneSubjectSave : public SceneTest::eShippedFixture
{
protected:
    // Each quant's checksum; with saveAt not negative saved and loaded
    // before that quant, the records gone at the save counted into goneAtSave.
    std::vector<uint32_t> Run(int quants, int saveAt, const std::string& folder, int* goneAtSave = nullptr)
    {
        Scene::eManager* manager = BeginDemo();
        std::vector<uint32_t> sums;
        if (!manager) {
            ADD_FAILURE() << "the demo did not start";
            return sums;
        }
        for (int q = 0; q < quants; ++q) {
            if (q == saveAt) {
                if (goneAtSave)
                    *goneAtSave = GoneRecords();
                manager = SaveAndContinue(*manager, kSaves, folder);
                if (!manager) {
                    ADD_FAILURE() << "no save " << folder;
                    return sums;
                }
                if (goneAtSave)
                    EXPECT_EQ(GoneRecords(), *goneAtSave) << "loaded as gone, not as position records";
            }
            eQuantControl::Instance().RunQuant();
            sums.push_back(Scene::GetScene()->GetQuantChecksum());
            if (q == saveAt)
                EXPECT_EQ(GoneRecords(), 0) << "released in the first quant";
        }
        Scene::Manager()->Unload();
        return sums;
    }

    SceneTest::eTesterProfile profile;
};

} // namespace

TEST_F(ShippedGoneSubjectSave, TheMissionSavedWithRecordsOfDestroyedEntitiesLoadsToTheUnsavedChecksums)
{
    SceneTest::eTreeStatesScope tree(true);
    constexpr int kQuants = 1400;
    constexpr int kSaveAt = 1147;
    const std::vector<uint32_t> unsaved = Run(kQuants, -1, std::string());
    int gone = 0;
    const std::vector<uint32_t> loaded = Run(kQuants, kSaveAt, std::string(kSaves) + "gone_subjects/", &gone);
    EXPECT_GT(gone, 0) << "some sensor held a record of a destroyed entity at the save";
    ASSERT_EQ(unsaved.size(), size_t(kQuants));
    ASSERT_EQ(loaded.size(), size_t(kQuants));
    for (int q = kSaveAt; q < kQuants; ++q)
        ASSERT_EQ(loaded[size_t(q)], unsaved[size_t(q)]) << "quant " << q + 1 << " (saved at " << kSaveAt << ")";
}
