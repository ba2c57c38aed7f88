// Threats and marks in the real quant loop of the shipped demo mission: the
// soldiers, the truck and the guns carry the shipped rates; a grenade the
// attack order takes for a point claims it until the mark expires; the red
// walker, lost by the blue squad, leaves one mark their sensors share,
// searched sector by sector once all vote it stale; a blue rifleman's eye
// given a line of fire looks from his rifle's smoothed aim point.
#include "SceneFixture.h"

#include "ai/orders/eAttackOrder.h"
#include "core/XRnd.h"
#include "core/eQuantControl.h"
#include "io/eResourceName.h"
#include "entity/eGameEntity.h"
#include "scene/battle/eScene.h"
#include "scene/battle/eSceneManager.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/actor/eSquad.h"
#include "units/eBrain.h"
#include "units/eOrderComplex.h"
#include "units/inventory/eInventoryBox.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/inventory/eStuff.h"
#include "units/inventory/eStuffObject.h"
#include "units/sensing/eActorSensor.h"
#include "units/sensing/eActorVision.h"
#include "units/sensing/eActorVisor.h"
#include "units/sensing/eSensingData.h"
#include "units/sensing/eTimedMarks.h"
#include "units/weapons/eAmmo.h"
#include "units/weapons/eHitPoints.h"
#include "units/weapons/eLineOfSight.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponry.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>

namespace {

using S = Actor::eSensorSubject;
constexpr uint16_t kBlue[] = {0x8000, 0x8001, 0x8002};
constexpr uint16_t kWalker = 0x8012;

class ShippedThreat : public SceneTest::eShippedFixture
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
    static bool BlueSees(eActor& walker)
    {
        for (uint16_t id : kBlue)
            if (const S* s = Unit(id)->GetSensor().FindSubject(&walker))
                if (s->Has(S::SF_SEEN))
                    return true;
        return false;
    }
    // The walker stepped toward the blue squad until one of them sees him.
    static bool WalkIntoView(eActor& walker)
    {
        const float z = walker.GetPosition().z;
        for (int q = 0; q < 50 * 30 && !BlueSees(walker); ++q) {
            Vector3& at = walker.Placement().T;
            at = Vector3(std::max(2100.0f, at.x - 1.5f), 1400.0f, z);
            walker.UpdatePlacementAll();
            RunQuants(1);
        }
        return BlueSees(walker);
    }
    // The walker seen by the blue squad, then taken out of their view and
    // given time for every sensor to vote his place stale.
    static bool LoseWalker(eActor& walker)
    {
        if (!WalkIntoView(walker))
            return false;
        RunQuants(20);
        SendAway(walker);
        for (int q = 0; q < 50 * 70 && BlueSees(walker); ++q)
            RunQuants(1);
        RunQuants(50);
        return !BlueSees(walker);
    }
    static const Actor::eMark* MarkOf(const eActor* unit)
    {
        const Actor::eMarkList* list = Actor::GetPlayerMarkList(Unit(0x8000));
        const Actor::eMark* found = nullptr;
        int count = 0;
        if (list)
            for (const Actor::eMark& mark : list->Marks())
                if (mark.references > 0 && mark.entity.Get() == unit) {
                    found = &mark;
                    ++count;
                }
        EXPECT_LE(count, 1) << "one mark per lost unit";
        return found;
    }
    static void Teleport(eActor& unit, float x, float y)
    {
        unit.Placement().T = Vector3(x, y, unit.GetPosition().z);
        unit.UpdatePlacementAll();
    }
    // Out of the blue squad's sight for good: a walker still on his move
    // task's path would be put back on it by the next step.
    static void SendAway(eActor& walker)
    {
        walker.GetBrain()->GetOrders().Truncate(0);
        Teleport(walker, 6000, 1400);
        RunQuants(1);
        EXPECT_NEAR(walker.GetPosition().x, 6000.0f, 1.0f) << "he stays where he was put";
    }
};

} // namespace

TEST_F(ShippedThreat, UnitsCarryTheShippedRates)
{
    StartDemo();
    ASSERT_FALSE(Actor::Weapon::HitPointsTable().empty()) << "read at scene creation";
    ASSERT_FALSE(Actor::Weapon::AttackRateTable().empty());
    RunQuants(60);
    // Refreshed by the sensors once a second: the red rifleman's rifle counts
    // though it is empty (his brain control is 0); the blue one's empty rifle,
    // with no rounds in his box, does not.
    eActor* red = Unit(0x8003);
    eActor* blue = Unit(0x8000);
    ASSERT_TRUE(red && blue);
    EXPECT_FLOAT_EQ(red->GetSensor().attackRates[0], 0.4f);
    EXPECT_FLOAT_EQ(red->GetSensor().attackRates[1], 0.0f);
    EXPECT_FLOAT_EQ(blue->GetSensor().attackRates[0], 0.0f);
    const Actor::Weapon::eRates truck = Actor::Weapon::GetTargetHitPoints(Scene::FindEntityById(0x8007));
    EXPECT_FLOAT_EQ(truck.tank, 3.0f) << "the truck's vehicle row";
    const Actor::Weapon::eRates gun = Actor::Weapon::GetTargetHitPoints(Scene::FindEntityById(0x8009));
    EXPECT_FLOAT_EQ(gun.tank, 1.5f) << "the field gun's steel row";
    const Actor::Weapon::eRates soldier = Actor::Weapon::GetTargetHitPoints(blue);
    EXPECT_FLOAT_EQ(soldier.human, 1.0f) << "his health, not a table row";
    EXPECT_FLOAT_EQ(soldier.tank, 0.0f);

    // The red rifleman, brought into the blue squad's view, is known with
    // his rifle's range and rates and threatens them.
    SetPatrolAside();
    Teleport(*red, 2000, 1400);
    bool armed = false;
    for (int q = 0; q < 50 * 10 && !armed; ++q) {
        RunQuants(1);
        for (uint16_t id : kBlue)
            if (const S* s = Unit(id)->GetSensor().FindSubject(red); s && s->HasRelation(S::RF_CLASSIFIED))
                armed = true;
    }
    ASSERT_TRUE(armed) << "a blue sensor classified him";
    for (uint16_t id : kBlue) {
        const S* s = Unit(id)->GetSensor().FindSubject(red);
        if (!s || !s->HasRelation(S::RF_CLASSIFIED))
            continue;
        EXPECT_FLOAT_EQ(s->attackRates[0], 0.4f) << id;
        EXPECT_FLOAT_EQ(s->range, 300.0f * 20.0f) << id;
        EXPECT_FLOAT_EQ(s->hitPoints[0], 1.0f) << id;
        EXPECT_GT(Unit(id)->GetSensor().GetThreatAt(Unit(id)->GetPosition(), false).human, 0.0f) << id;
        const Actor::eSensor::eForceBalance balance = Unit(id)->GetSensor().GetForceBalance();
        EXPECT_GT(balance.danger, 0.0f) << id;
        EXPECT_TRUE(std::isfinite(balance.strength) && balance.strength >= 0.0f) << id;
    }
}

TEST_F(ShippedThreat, TheAttackOrdersGrenadeClaimsItsPointUntilItExpires)
{
    StartDemo();
    RunQuants(5);
    eActor* soldier = Unit(0x8013);
    ASSERT_NE(soldier, nullptr);
    // A grenade in his hand and nothing else to fire with: the hand that
    // throws is his weapon.
    Inventory::eBox* box = Inventory::GetBox(soldier);
    ASSERT_NE(box, nullptr);
    eStuff* frag = Stuff::FindStuff(std::string("frag grenade"));
    ASSERT_NE(frag, nullptr);
    auto* item = new Inventory::eItem(eStuffObject(frag, 1));
    Inventory::eCell cell;
    ASSERT_GE(box->FindPlace(*item, &cell, false), 0);
    box->PutAt(item, cell, 1);
    item->SetHolder(Inventory::GetRightHandHolder(soldier));
    soldier->GetWeaponry().SelectPlace(-1);
    RunQuants(2);
    Actor::eWeapon* current = soldier->GetWeaponry().GetCurrentWeapon();
    ASSERT_NE(current, nullptr);
    ASSERT_TRUE(current->IsThrowing()) << "the hand that throws is current";

    // The order's start inside the running game, between two quants; its
    // weapon is reset before the next quant, since the soldier's state
    // machine has no throwing requests yet.
    Order::eAttackCommand order;
    order.point = soldier->GetPosition() + Vector3(300, 0, 0);
    order.mode = 1;
    order.SetOwner(soldier);
    const Vector3 target = order.point;
    ASSERT_EQ(order.Process(0), eOrder::Running);
    order.Process(2);
    eActor* mate = Unit(0x8000);
    EXPECT_TRUE(Actor::eTimedMarks::IsMarked(mate, target + Vector3(20, 0, 0), frag)) << "his side's mark";
    EXPECT_FALSE(Actor::eTimedMarks::IsMarked(Unit(kWalker), target, frag)) << "not the other side's";
    ASSERT_FALSE(Actor::eTimedMarks::Marks().empty());
    const int32_t expiry = Actor::eTimedMarks::Marks().front().expiry;
    while (GetGameTime() < expiry)
        RunQuants(1);
    RunQuants(1);
    bool stillMarked = false;
    for (const Actor::eTimedMark& mark : Actor::eTimedMarks::Marks())
        stillMarked |= mark.expiry == expiry;
    EXPECT_FALSE(stillMarked) << "the quant's expiry pass dropped it";
    Scene::Manager()->Unload();
    EXPECT_TRUE(Actor::eTimedMarks::Marks().empty());
    EXPECT_EQ(Actor::GetPlayerMarkListOf(0), nullptr);
}

TEST_F(ShippedThreat, TheLostWalkerLeavesOneSharedMarkSearchedToDone)
{
    StartDemo();
    eActor* walker = Unit(kWalker);
    ASSERT_NE(walker, nullptr);
    ASSERT_TRUE(WalkIntoView(*walker));
    RunQuants(20);
    SendAway(*walker);
    // Every sensor that still knows him votes his place stale.
    for (int q = 0; q < 50 * 70 && BlueSees(*walker); ++q)
        RunQuants(1);
    ASSERT_FALSE(BlueSees(*walker));
    std::set<int32_t> ids;
    int holders = 0;
    for (uint16_t id : kBlue)
        if (const S* s = Unit(id)->GetSensor().FindSubject(walker); s && s->Has(S::SF_MARKED)) {
            ids.insert(s->markId);
            ++holders;
        }
    ASSERT_GE(holders, 1);
    ASSERT_EQ(ids.size(), 1u) << "one mark for all of them";
    Actor::eMarkList* list = Actor::GetPlayerMarkList(Unit(0x8000));
    ASSERT_NE(list, nullptr);
    const int id = *ids.begin();
    EXPECT_GE(list->Find(id)->references, holders) << "the truck's and the fourth rifleman's sensors may hold it too";
    eActor* searcher = Unit(0x8000);
    for (int q = 0; q < 50 && list->GetSearchState(id, *searcher) == Actor::eMarkList::SearchNotReady; ++q)
        RunQuants(1);
    ASSERT_EQ(list->Find(id)->staleVotes, list->Find(id)->references);
    ASSERT_EQ(list->GetSearchState(id, *searcher), Actor::eMarkList::SearchMay);
    list->SetSearcher(id, *searcher, true);
    EXPECT_TRUE(list->IsSearcher(id, *searcher));
    Vector3 centre;
    float radius = 0.0f;
    ASSERT_TRUE(list->GetArea(id, centre, radius));
    EXPECT_NEAR(centre.x, list->Find(id)->position.x, 0.01f);
    // Walked to each picked point in turn (inside quants, as soldiers do).
    Vector3 next = searcher->GetPosition();
    int walked = 0;
    bool done = false;
    while (walked < 80) {
        done = list->PickSearchPoint(id, *searcher, next);
        if (done)
            break;
        Teleport(*searcher, next.x, next.y);
        list->MarkSearched(next);
        RunQuants(1);
        ++walked;
    }
    ASSERT_TRUE(done);
    EXPECT_EQ(walked, Actor::MarkRings()[size_t(list->Find(id)->ringIndex)].end);
    EXPECT_EQ(list->GetSearchState(id, *searcher), Actor::eMarkList::SearchDone);
}

TEST_F(ShippedThreat, AnEyeWithALineOfFireLooksFromTheAimPoint)
{
    StartDemo();
    eActor* blue = Unit(0x8000);
    eActor* walker = Unit(kWalker);
    ASSERT_TRUE(blue && walker);
    Actor::eVisor* eye = blue->GetSensor().GetVisors()->Find(eTag("eye"));
    ASSERT_NE(eye, nullptr);
    Actor::eVision* soldier = eye->GetVision();
    eye->SetVision(nullptr);
    eye->SetVision(soldier, true);
    ASSERT_NE(eye->GetLineOfSight(), nullptr);
    Actor::eWeapon* rifle = blue->GetWeaponry().GetCurrentWeapon();
    ASSERT_NE(rifle, nullptr);
    // He aims at the walker: after two updates the eye looks from the
    // rifle's smoothed aim point, within the rifle's range.
    Teleport(*walker, blue->GetPosition().x + 100.0f * 20.0f, blue->GetPosition().y);
    rifle->AimAt(eTarget(walker, eTag()));
    RunQuants(1);
    const Actor::eLineOfSight& line = *eye->GetLineOfSight();
    RunQuants(10);
    ASSERT_TRUE(line.HasAim());
    EXPECT_EQ(line.rangeState, 2);
    EXPECT_TRUE(eye->IsReady());
    const Vector3 at = eye->GetEyePosition();
    EXPECT_NEAR(at.x, line.GetAimPoint().x, 0.01f);
    EXPECT_NEAR(at.y, line.GetAimPoint().y, 0.01f);
    EXPECT_GT(line.aimDistance, 0.0f);
    EXPECT_LT(line.aimDistance, 100.0f);
}

// The mark comes back shared and ready as it was saved; a save written
// before the marks were saved (no marks block) registers and votes again.
TEST_F(ShippedThreat, ASavedLostMarkComesBackReady)
{
    for (const bool older : {false, true}) {
        Scene::eManager* manager = BeginDemo();
        ASSERT_NE(manager, nullptr);
        // Without the mission's air strike: with it the mark gains a second
        // reference in the quant after the save, loaded or not.
        if (eGameEntity* aircraft = Scene::FindEntityById(0x80F0))
            aircraft->Destroy(0);
        // Nor the red squad's fight, whose sightings share the mark too.
        SetRedSquadAside();
        eActor* walker = Unit(kWalker);
        ASSERT_TRUE(LoseWalker(*walker));
        const Actor::eMark* before = MarkOf(walker);
        ASSERT_NE(before, nullptr);
        const int references = before->references;
        ASSERT_GT(references, 0);
        ASSERT_EQ(before->staleVotes, references) << "all vote it stale";
        EXPECT_TRUE(before->prepared) << "ready: the last voter's newer position leaves it prepared";
        const std::string folder = older ? "@/profiles/tester/save/lost_mark_older/" : "@/profiles/tester/save/lost_mark/";
        manager->SaveGame(folder);
        ASSERT_TRUE(manager->SaveSucceeded());
        if (older) {
            const std::string mission = SceneTest::ReadUserFile(folder + "mission.scn");
            const std::string stripped = std::regex_replace(mission, std::regex(R"(\{Marks\b(\s*\{[^{}]*\})*\s*\})"), "");
            ASSERT_NE(stripped, mission) << "the save holds a marks block";
            std::ofstream(IO::ExpandPath(folder + "mission.scn"), std::ios::binary | std::ios::trunc) << stripped;
        }
        manager->Unload();
        ASSERT_NE(ContinueSave("@/profiles/tester/save/", folder), nullptr) << older;
        RunQuants(1);
        const Actor::eMark* after = MarkOf(Unit(kWalker));
        ASSERT_NE(after, nullptr) << older;
        EXPECT_EQ(after->references, references) << older;
        EXPECT_EQ(after->staleVotes, references) << older;
        EXPECT_TRUE(after->prepared) << older;
        Scene::Manager()->Unload();
    }
}

// A save taken with a live grenade mark and a lost unit's mark being
// searched: the loaded game holds the same marks, its sensors take their
// saved ids back without registering twice, and its quants give the
// unsaved game's checksums, the grenade mark's expiry among them.
TEST_F(ShippedThreat, ASaveWithLiveMarksGoesOnAsTheUnsavedGame)
{
    Scene::eManager* manager = BeginDemo();
    ASSERT_NE(manager, nullptr);
    // Without the red squad's fight: with its gunfire heard no searcher
    // held the lost walker's mark by the save.
    SetRedSquadAside();
    eActor* walker = Unit(kWalker);
    ASSERT_TRUE(LoseWalker(*walker));
    eActor* searcher = Unit(0x8000);
    Actor::eMarkList* list = Actor::GetPlayerMarkList(searcher);
    ASSERT_NE(list, nullptr);
    int id = -1;
    for (size_t i = 0; i < list->Marks().size(); ++i)
        if (list->Marks()[i].entity.Get() == walker)
            id = int(i);
    ASSERT_GE(id, 0);
    for (int q = 0; q < 50 && list->GetSearchState(id, *searcher) == Actor::eMarkList::SearchNotReady; ++q)
        RunQuants(1);
    ASSERT_EQ(list->GetSearchState(id, *searcher), Actor::eMarkList::SearchMay);
    list->SetSearcher(id, *searcher, true);
    Vector3 next = searcher->GetPosition();
    ASSERT_FALSE(list->PickSearchPoint(id, *searcher, next));
    list->MarkSearched(next);
    ASSERT_NE(list->Find(id)->searched, 0u);
    // A splinter grenade's spot, live for 10 s.
    Actor::eTimedMarks::Add(Unit(0x8013), Vector3(2300, 1300, 0), 140.0f, 10.0f, true);
    RunQuants(1);
    const std::vector<Actor::eTimedMark> timed = Actor::eTimedMarks::Marks();
    const std::vector<Actor::eMark> marks = list->Marks();
    ASSERT_FALSE(timed.empty());
    std::vector<int32_t> heldIds;
    for (uint16_t unit : kBlue)
        if (const S* s = Unit(unit)->GetSensor().FindSubject(walker); s && s->Has(S::SF_MARKED))
            heldIds.push_back(s->markId);
    ASSERT_FALSE(heldIds.empty());

    // The soldiers' own search states may take the slots over meanwhile:
    // the load is held to whoever holds them at the save.
    constexpr int kNoSearcher = -1;
    std::vector<int> searchers;
    for (const SoftLink<eEntity>& held : marks[size_t(id)].searchers)
        searchers.push_back(held.Get() ? int(held.Get()->GetSlotId()) : kNoSearcher);
    ASSERT_GE(marks[size_t(id)].searcherCount, 1);
    const std::string folder = "@/profiles/tester/save/live_marks/";
    manager->SaveGame(folder);
    ASSERT_TRUE(manager->SaveSucceeded());
    constexpr int kQuants = 600;
    std::vector<uint32_t> unsaved;
    // What the first quant after the save holds: alert soldiers' sensors
    // may mark the walker in it, so the loaded game is held to this quant.
    std::vector<int32_t> firstIds;
    int32_t firstReferences = 0;
    for (int q = 0; q < kQuants; ++q) {
        RunQuants(1);
        unsaved.push_back(Scene::GetScene()->GetQuantChecksum());
        if (q == 0) {
            for (uint16_t unit : kBlue)
                if (const S* s = Unit(unit)->GetSensor().FindSubject(walker); s && s->Has(S::SF_MARKED))
                    firstIds.push_back(s->markId);
            firstReferences = list->Marks()[size_t(id)].references;
        }
    }
    EXPECT_TRUE(Actor::eTimedMarks::Marks().size() < timed.size()) << "the grenade mark expired meanwhile";
    manager->Unload();
    ASSERT_NE(ContinueSave("@/profiles/tester/save/", folder), nullptr);

    const std::vector<Actor::eTimedMark>& loadedTimed = Actor::eTimedMarks::Marks();
    ASSERT_EQ(loadedTimed.size(), timed.size());
    for (size_t i = 0; i < timed.size(); ++i) {
        EXPECT_EQ(loadedTimed[i].player, timed[i].player);
        EXPECT_EQ(loadedTimed[i].expiry, timed[i].expiry);
        EXPECT_EQ(loadedTimed[i].splinter, timed[i].splinter);
        EXPECT_FLOAT_EQ(loadedTimed[i].radius, timed[i].radius);
        EXPECT_FLOAT_EQ(loadedTimed[i].position.x, timed[i].position.x);
    }
    eActor* loadedSearcher = Unit(0x8000);
    const Actor::eMarkList* loaded = Actor::GetPlayerMarkList(loadedSearcher);
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->Marks().size(), marks.size());
    const Actor::eMark& mark = loaded->Marks()[size_t(id)];
    EXPECT_EQ(mark.entity.Get(), Unit(kWalker));
    EXPECT_EQ(mark.references, marks[size_t(id)].references) << "no second registration";
    EXPECT_EQ(mark.staleVotes, marks[size_t(id)].staleVotes);
    EXPECT_EQ(mark.searched, marks[size_t(id)].searched) << "the searched sector";
    EXPECT_EQ(mark.recentUntil, marks[size_t(id)].recentUntil);
    EXPECT_EQ(mark.searcherCount, marks[size_t(id)].searcherCount);
    for (size_t slot = 0; slot < searchers.size(); ++slot) {
        const eEntity* held = mark.searchers[slot].Get();
        EXPECT_EQ(held ? int(held->GetSlotId()) : kNoSearcher, searchers[slot]) << "slot " << slot;
        if (searchers[slot] != kNoSearcher)
            EXPECT_TRUE(loaded->IsSearcher(id, *Unit(uint16_t(searchers[slot])))) << "slot " << slot;
    }
    std::vector<uint32_t> reloaded;
    for (int q = 0; q < kQuants; ++q) {
        RunQuants(1);
        reloaded.push_back(Scene::GetScene()->GetQuantChecksum());
        if (q == 0) {
            std::vector<int32_t> ids;
            for (uint16_t unit : kBlue)
                if (const S* s = Unit(unit)->GetSensor().FindSubject(Unit(kWalker)); s && s->Has(S::SF_MARKED))
                    ids.push_back(s->markId);
            EXPECT_EQ(ids, firstIds) << "the saved ids taken back";
            EXPECT_EQ(loaded->Marks()[size_t(id)].references, firstReferences);
        }
    }
    ASSERT_EQ(reloaded.size(), unsaved.size());
    for (size_t q = 0; q < unsaved.size(); ++q)
        if (reloaded[q] != unsaved[q]) {
            ADD_FAILURE() << "quant " << q << " after the load differs";
            break;
        }
}
