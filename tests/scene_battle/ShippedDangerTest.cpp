// A disguised soldier in the real quant loop of the demo: the blue squad's
// sensors see the red walker dressed as one of theirs, their unmasking
// profile earns progress on him while he stays in view, the human brain
// takes him as its danger while it has no enemy, and once the progress
// reaches 100 he is seen through and becomes a threat.
#include "SceneFixture.h"

#include "ai/humans/eHumanBrain.h"
#include "core/eQuantControl.h"
#include "scene/battle/eScene.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/eOrderComplex.h"
#include "units/sensing/eActorSensor.h"
#include "units/sensing/eActorUnmasking.h"
#include "units/sensing/eSensingData.h"

#include <gtest/gtest.h>

namespace {

using S = Actor::eSensorSubject;
constexpr uint16_t kBlue[] = {0x8000, 0x8001, 0x8002};
constexpr uint16_t kWalker = 0x8012;

class ShippedDanger : public SceneTest::eShippedFixture
{
protected:
    void SetUp() override
    {
        eShippedFixture::SetUp();
        Actor::LoadSensorSettings();
    }
    void TearDown() override
    {
        Actor::ReleaseSensorSettings();
        eShippedFixture::TearDown();
    }
    static eActor* Unit(uint16_t id) { return eActor::Cast(Scene::FindEntityById(id)); }
    // The blue soldier who sees the walker, with his record of him.
    static eActor* Watcher(eActor& walker, const S** record)
    {
        for (uint16_t id : kBlue)
            if (const S* s = Unit(id)->GetSensor().FindSubject(&walker))
                if (s->Has(S::SF_SEEN)) {
                    *record = s;
                    return Unit(id);
                }
        return nullptr;
    }
    // Stepped toward the blue squad until one of them sees him, 3 m off
    // their row: along it the sniper, standing between, hides him.
    static eActor* WalkIntoView(eActor& walker, const S** record)
    {
        const float z = walker.GetPosition().z;
        eActor* watcher = nullptr;
        for (int q = 0; q < 50 * 30 && !(watcher = Watcher(walker, record)); ++q) {
            Vector3& at = walker.Placement().T;
            at = Vector3(std::max(2100.0f, at.x - 1.5f), 1460.0f, z);
            walker.UpdatePlacementAll();
            RunQuants(1);
        }
        return watcher;
    }
};

} // namespace

TEST_F(ShippedDanger, ADisguisedWalkerIsTheBrainsDangerUntilHeIsSeenThrough)
{
    StartDemo();
    SetPatrolAside();
    // The red squad, seen first, would be the brains' enemy.
    SetRedSquadAside();
    eActor* walker = Unit(kWalker);
    ASSERT_TRUE(walker);
    for (uint16_t id : kBlue) {
        ASSERT_TRUE(Unit(id)) << id;
        Unit(id)->GetSensor().unmasking = "watchful";
    }
    // Dressed as blue: he shows their player, and his disguise can be seen through.
    walker->SetMaskPlayer(Unit(kBlue[0])->GetPlayer());
    const int unmask = eActor::FindAbleFlag(eTag("unmask"));
    ASSERT_GE(unmask, 0);
    walker->SetAbleFlag(unmask, true);
    walker->GetBrain()->GetOrders().Truncate(0);

    const S* record = nullptr;
    eActor* watcher = WalkIntoView(*walker, &record);
    ASSERT_NE(watcher, nullptr) << "a blue soldier sees the walker";
    auto* mind = dynamic_cast<Actor::eHumanBrain*>(watcher->GetBrain());
    ASSERT_NE(mind, nullptr);

    // Once recognised he looks like a friend, and the progress grows while
    // he stays in view.
    bool friendly = false, danger = false;
    float highest = 0.0f;
    const Vector3 spot = walker->GetPosition();
    for (int q = 0; q < 50 * 60; ++q) {
        // He stays where he was seen.
        walker->Placement().T = spot;
        walker->UpdatePlacementAll();
        RunQuants(1);
        record = watcher->GetSensor().FindSubject(walker);
        ASSERT_NE(record, nullptr);
        if (record->HasRelation(S::RF_UNMASKED))
            break;
        if (!record->HasRelation(S::RF_CLASSIFIED))
            continue;
        ASSERT_TRUE(record->HasRelation(S::RF_FRIEND)) << "he shows the blue player";
        ASSERT_FALSE(record->HasRelation(S::RF_SAME_SIDE));
        friendly = true;
        highest = std::max(highest, record->unmaskProgress);
        if (!mind->GetEnemy() && !mind->GetSuspect() && record->unmaskProgress > 0.0f &&
            mind->GetDanger() == record)
            danger = true;
    }
    EXPECT_TRUE(friendly) << "recognised as a friend";
    EXPECT_GT(highest, 0.0f) << "the profile earns progress on him";
    EXPECT_TRUE(danger) << "the brain without an enemy takes him as its danger";
    ASSERT_TRUE(record->HasRelation(S::RF_UNMASKED)) << "seen through within a minute";

    // Seen through: no friend any more, a threat the brain may fight.
    RunQuants(50);
    record = watcher->GetSensor().FindSubject(walker);
    ASSERT_NE(record, nullptr);
    EXPECT_FALSE(record->HasRelation(S::RF_FRIEND));
    EXPECT_NE(mind->GetDanger(), record);
}
