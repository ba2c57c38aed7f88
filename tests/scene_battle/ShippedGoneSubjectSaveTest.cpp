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

#include <algorithm>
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
    // With firstGone, the first quant that starts with a gone record.
    std::vector<uint32_t> Run(int quants, int saveAt, const std::string& folder, int* goneAtSave = nullptr,
                              int* firstGone = nullptr)
    {
        Scene::eManager* manager = BeginDemo();
        std::vector<uint32_t> sums;
        if (!manager) {
            ADD_FAILURE() << "the demo did not start";
            return sums;
        }
        for (int q = 0; q < quants; ++q) {
            if (firstGone && *firstGone < 0 && GoneRecords() > 0)
                *firstGone = q;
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
    // The save goes where the battle first leaves such a record (its quant
    // moves with the demo's course), with 250 quants after it.
    constexpr int kSearch = 4000;
    constexpr int kAfter = 250;
    int saveAt = -1;
    std::vector<uint32_t> unsaved = Run(kSearch, -1, std::string(), nullptr, &saveAt);
    ASSERT_GE(saveAt, 0) << "no sensor held a record of a destroyed entity in " << kSearch << " quants";
    const int quants = std::min(kSearch, saveAt + kAfter);
    unsaved.resize(size_t(quants));
    int gone = 0;
    const std::vector<uint32_t> loaded = Run(quants, saveAt, std::string(kSaves) + "gone_subjects/", &gone);
    EXPECT_GT(gone, 0) << "some sensor held a record of a destroyed entity at the save";
    ASSERT_EQ(loaded.size(), size_t(quants));
    for (int q = saveAt; q < quants; ++q)
        ASSERT_EQ(loaded[size_t(q)], unsaved[size_t(q)]) << "quant " << q + 1 << " (saved at " << saveAt << ")";
}
