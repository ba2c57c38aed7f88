// The vehicle brain's gunnery on guns made beside the demo: burst pauses and
// the wait of a new slot, the look-out distance of a first target out of
// range, a loading weapon that keeps aiming, catch-all ammunition answers
// with one gun and with two, the crew check of a lone crewman, and a crewed
// gun reminded of its cannon state when idle; a gun without a brain loads
// when fired empty; a weapon that takes no rounds is chosen without another
// weapon's ammunition answer.
#include "SceneFixture.h"

#include "ai/brains/eTargetSelector.h"
#include "ai/brains/eVehicleBrain.h"
#include "ai/eCannonExtender.h"
#include "core/XRnd.h"
#include "core/eQuantControl.h"
#include "data/eSDLReader.h"
#include "entity/eEntitySpawn.h"
#include "io/eRepository.h"
#include "entity/eVolume.h"
#include "scene/eSceneState.h"
#include "entity/physics/ePlacement.h"
#include "entity/terrain/eTerritory.h"
#include "scene/battle/eScene.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/actor/eActorComponent.h"
#include "units/inventory/eInventoryBox.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/inventory/eInventoryManager.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eStuff.h"
#include "units/inventory/eStuffObject.h"
#include "units/eOrder.h"
#include "units/sensing/eActorSensor.h"
#include "units/weapons/eAmmo.h"
#include "units/weapons/eStuffWeapon.h"
#include "units/weapons/eTarget.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponPlace.h"
#include "units/weapons/eWeaponry.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Actor::eSensorSubject;
using Actor::eVehicleBrain;

constexpr uint16_t kDemoGun = 0x8011;
constexpr uint16_t kCrewedGun = 0x8042;
constexpr uint16_t kDemoRifleman = 0x8001;
constexpr float M = 20.0f;

class ShippedFireControl : public SceneTest::eShippedFixture
{
protected:
    struct eGun
    {
        eActor* actor = nullptr;
        eVehicleBrain* brain = nullptr;
        Actor::eWeapon* Weapon(size_t i) const { return brain->gunSlots[i].weapon; }
    };

    static float Ground(float x, float y) { return Terrain::GetTerritory()->GetHeight(x, y); }

    // The demo's truck gun spawned on the open field east of the village
    // with the given number of rifle places, rounds for each in its box, a
    // rifleman in its seat and the vehicle brain. Extra seats follow its
    // own.
    eGun MakeGun(float x, float y, int places, int extraSeats = 0, bool seatGunner = true, bool withBrain = true)
    {
        eGun made;
        const eActor* demoGun = eActor::Cast(Scene::FindEntityById(kDemoGun));
        const eActor* rifleman = eActor::Cast(Scene::FindEntityById(kDemoRifleman));
        EXPECT_TRUE(demoGun && rifleman);
        if (!demoGun || !rifleman)
            return made;
        eEntity* spawned = eEntitySpawn(demoGun->GetDefinitionName()).SetPosition2(x, y).SpawnActor();
        EXPECT_NE(spawned, nullptr);
        if (!spawned)
            return made;
        eActor* gun = static_cast<eActor*>(spawned);
        m_keep.emplace_back(gun);
        std::string weaponry, inventory;
        for (int p = 1; p < places; ++p) {
            weaponry += "{Place \"mg" + std::to_string(p) +
                        "\" {Rotate} {LinkBone \"mg\"} {Gunner \"gunner\"} {Charger} {Barrels 2}}";
            inventory += "{weapon \"mg" + std::to_string(p) + "\"}";
        }
        eSDLReader weaponText(eSDLSource{weaponry});
        gun->GetWeaponry().Load(weaponText);
        inventory += "{box {size 24 8} {weight 400}";
        for (int p = 0; p < places; ++p)
            inventory += " {item \"rifle weapon\" {cell " + std::to_string(6 * p) + " 0} {user \"" +
                         (p == 0 ? std::string("mg") : "mg" + std::to_string(p)) + "\"}}";
        for (int p = 0; p < places; ++p)
            inventory += " {item \"9mm ammo\" 60 {cell " + std::to_string(6 * p) + " 4}}";
        inventory += "}";
        eSDLReader items(eSDLSource{inventory});
        Inventory::eManager* manager = Inventory::eManager::OfEntity(gun);
        EXPECT_TRUE(manager && manager != &Inventory::eManager::SharedEmpty());
        if (!manager || manager == &Inventory::eManager::SharedEmpty())
            return made;
        manager->Load(items);
        for (int s = 0; s < extraSeats; ++s) {
            eSDLReader seat(eSDLSource{"{Place \"spare" + std::to_string(s) + "\" {LinkBone \"mg_seat\"}}"});
            gun->GetPlacer().Load(seat);
        }
        gun->NotifyExtenders(eGameEntity::EventRefresh);
        gun->GetWeaponry().RebuildWeapons();
        if (seatGunner)
            Seat(*gun, 0);
        made.actor = gun;
        if (!withBrain)
            return made;
        auto* brain = dynamic_cast<eVehicleBrain*>(Actor::eBrain::Create(eTag("vehicle")));
        EXPECT_NE(brain, nullptr);
        if (!brain)
            return made;
        gun->SetBrain(brain);
        brain->Bind();
        brain->Start();
        made.brain = brain;
        return made;
    }
    // A rifleman of the demo's kind spawned beside the gun and linked into
    // the place.
    void Seat(eActor& gun, int place)
    {
        const eActor* rifleman = eActor::Cast(Scene::FindEntityById(kDemoRifleman));
        ASSERT_NE(rifleman, nullptr);
        const Vector3 at = gun.GetPosition();
        eEntity* man = eEntitySpawn(rifleman->GetDefinitionName()).SetPosition2(at.x + 20.0f, at.y).SpawnHuman();
        ASSERT_NE(man, nullptr);
        m_keep.emplace_back(static_cast<eActor*>(man));
        ASSERT_TRUE(Scene::LinkServices().linkToPlace);
        Scene::LinkServices().linkToPlace(*static_cast<eActor*>(man), gun, place);
    }
    // Every weapon of the gun loaded from its box.
    static void Load(const eGun& gun)
    {
        for (Actor::eWeapon* weapon : gun.actor->GetWeaponry().GetWeapons()) {
            const eStuffWeapon* description = weapon->GetDescription();
            Inventory::eLocation from = Inventory::eLocation::AtBox(Inventory::GetBox(gun.actor));
            ASSERT_TRUE(description && from.NextMatchingItem(description->filling));
            weapon->GetAmmo().LoadFrom(from);
        }
    }
    // Made, seated, then loaded: a few seconds of the game.
    void Ready(std::initializer_list<eGun*> guns)
    {
        RunQuants(100);
        for (eGun* gun : guns)
            Load(*gun);
        RunQuants(250);
        for (eGun* gun : guns) {
            gun->brain->RefreshGunSlots();
            gun->brain->crewInDanger = false;
            for (const eVehicleBrain::eGunSlot& slot : gun->brain->gunSlots)
                ASSERT_TRUE(slot.weapon->GetAmmo().GetSupplyItem() && slot.weapon->IsReady());
        }
    }
    // An identified enemy of the class at the point, seen now.
    eSensorSubject* Subject(const char* cls, float x, float y)
    {
        eRefPtr<eActor> actor = eRefPtr<eActor>::Adopt(new eActor());
        eSDLReader load(eSDLSource{std::string("{TargetClass \"") + cls + "\"}"});
        actor->Load(load);
        const Vector3 at(x, y, Ground(x, y) + 20.0f);
        actor->Placement().T = at;
        m_actors.push_back(actor);
        m_subjects.emplace_back(new eSensorSubject());
        eSensorSubject& s = *m_subjects.back();
        s.actor = actor.Get();
        s.entity = actor.Get();
        s.link = actor.Get();
        s.position = at;
        s.positionTime = GetGameTime();
        s.state = eSensorSubject::SF_POSITION | eSensorSubject::SF_SEEN;
        s.relation = eSensorSubject::RF_CLASSIFIED | eSensorSubject::RF_THREAT;
        return &s;
    }
    static bool AimsAt(const Actor::eWeapon& weapon, const eSensorSubject& subject)
    {
        const Vector3 d = weapon.GetTarget().GetPosition() - subject.position;
        return weapon.HasTarget() && d.x * d.x + d.y * d.y + d.z * d.z < 1e-4f;
    }
    void TearDown() override
    {
        m_subjects.clear();
        m_actors.clear();
        m_keep.clear();
        SceneTest::eShippedFixture::TearDown();
    }

    std::vector<eRefPtr<eActor>> m_keep;
    std::vector<eRefPtr<eActor>> m_actors;
    std::vector<std::unique_ptr<eSensorSubject>> m_subjects;
};

constexpr float kFieldX = 2600.0f, kFieldY = 2800.0f;
// East of the guns, within the rifle's 300 m and clear of its turn limits.
constexpr float kNear = 150.0f * M;

TEST_F(ShippedFireControl, NewSlotsWaitATenthOfASecondAndARebuildKeepsEachBurstEnd)
{
    StartDemo();
    eGun gun = MakeGun(kFieldX, kFieldY, 2);
    ASSERT_NE(gun.brain, nullptr);
    RunQuants(100);
    gun.brain->gunSlots.clear();
    const int32_t now = GetGameTime();
    gun.brain->RefreshGunSlots();
    ASSERT_EQ(gun.brain->gunSlots.size(), 2u);
    for (const eVehicleBrain::eGunSlot& slot : gun.brain->gunSlots)
        EXPECT_EQ(slot.burstEnd, now + 100);
    gun.brain->gunSlots[1].burstEnd = now + 4321;
    RunQuants(3);
    gun.brain->RefreshGunSlots();
    ASSERT_EQ(gun.brain->gunSlots.size(), 2u);
    EXPECT_EQ(gun.brain->gunSlots[0].burstEnd, now + 100) << "kept, not made anew";
    EXPECT_EQ(gun.brain->gunSlots[1].burstEnd, now + 4321);
}

TEST_F(ShippedFireControl, AFinishedBurstPausesTwoToSevenTenthsOfASecond)
{
    StartDemo();
    eGun gun = MakeGun(kFieldX, kFieldY, 1);
    ASSERT_NE(gun.brain, nullptr);
    Ready({&gun});
    Actor::eWeapon& weapon = *gun.Weapon(0);
    ASSERT_TRUE(weapon.GetDescription()->HasFlag(eStuffWeapon::FlagAutomatic));
    gun.brain->targets.clear();
    int32_t shortest = 1 << 30, longest = 0;
    for (int i = 0; i < 40; ++i) {
        const int32_t now = GetGameTime();
        weapon.SetFlag(Actor::eWeapon::FlagBurstFinished, true);
        gun.brain->FireControl();
        EXPECT_FALSE(weapon.HasFlag(Actor::eWeapon::FlagBurstFinished));
        const int32_t pause = gun.brain->gunSlots[0].burstEnd - now;
        EXPECT_GE(pause, 200) << i;
        EXPECT_LE(pause, 700) << i;
        shortest = std::min(shortest, pause);
        longest = std::max(longest, pause);
    }
    EXPECT_GT(longest - shortest, 200) << "each pause is drawn";
    // No burst ended: the pause stands.
    const int32_t end = gun.brain->gunSlots[0].burstEnd;
    gun.brain->FireControl();
    EXPECT_EQ(gun.brain->gunSlots[0].burstEnd, end);
}

// Only the first target's distance sets where the root looks out to.
TEST_F(ShippedFireControl, AFirstTargetOutOfRangeSetsTheLookDistanceALaterOneDoesNot)
{
    StartDemo();
    eGun gun = MakeGun(kFieldX, kFieldY, 2);
    ASSERT_NE(gun.brain, nullptr);
    Ready({&gun});
    const float range = gun.Weapon(0)->GetRange();
    ASSERT_GT(range, 0.0f);
    ASSERT_GT(range, kNear) << "the near one is in range";
    eSensorSubject* near = Subject("infantry", kFieldX + kNear, kFieldY);
    eSensorSubject* far = Subject("infantry", kFieldX + range + 20.0f * M, kFieldY + 40.0f);
    const int32_t now = GetGameTime();

    gun.brain->targets = {far, near};
    gun.brain->retargetDelay.SetDeadline(now + 9000);
    gun.brain->FireControl();
    EXPECT_FLOAT_EQ(gun.brain->lookDistance, range);
    EXPECT_FALSE(gun.brain->retargetDelay.IsArmed());

    // Between bursts the slots keep aiming: the near one takes the first,
    // the far one the second, and no look-out distance is left.
    for (eVehicleBrain::eGunSlot& slot : gun.brain->gunSlots) {
        slot.weapon->Reset(1);
        slot.burstEnd = now + 1000;
    }
    gun.brain->targets = {near, far};
    gun.brain->FireControl();
    EXPECT_FLOAT_EQ(gun.brain->lookDistance, -1.0f);
    EXPECT_TRUE(AimsAt(*gun.Weapon(0), *near));
    EXPECT_TRUE(AimsAt(*gun.Weapon(1), *far));
}

// A loading weapon aims at its first target's spot and clears the retarget
// delay; loaded, the same pass tries an aim point (a bare actor has no part
// to aim at, so the delay is armed).
TEST_F(ShippedFireControl, ALoadingWeaponKeepsAimingAtItsFirstTarget)
{
    StartDemo();
    eGun gun = MakeGun(kFieldX, kFieldY, 1);
    ASSERT_NE(gun.brain, nullptr);
    RunQuants(100);
    Load(gun);
    RunQuants(2);
    gun.brain->RefreshGunSlots();
    gun.brain->crewInDanger = false;
    ASSERT_EQ(gun.brain->gunSlots.size(), 1u);
    Actor::eWeapon& weapon = *gun.Weapon(0);
    ASSERT_TRUE(weapon.GetAmmo().GetFlags() & Actor::Weapon::eAmmo::FlagLoading);
    eSensorSubject* near = Subject("infantry", kFieldX + kNear, kFieldY);
    const int32_t now = GetGameTime();
    gun.brain->gunSlots[0].burstEnd = now - 1;
    gun.brain->retargetDelay.SetDeadline(now + 9000);
    gun.brain->targets = {near};
    gun.brain->FireControl();
    EXPECT_TRUE(AimsAt(weapon, *near));
    EXPECT_EQ(weapon.GetRequester(), 2);
    EXPECT_FALSE(gun.brain->retargetDelay.IsArmed());
    EXPECT_EQ(gun.brain->lastAttackTime, 0) << "no shot while loading";

    RunQuants(250);
    ASSERT_FALSE(weapon.GetAmmo().IsBusy());
    weapon.Reset(1);
    gun.brain->RefreshGunSlots();
    gun.brain->crewInDanger = false;
    gun.brain->gunSlots[0].burstEnd = GetGameTime() - 1;
    gun.brain->retargetDelay.Stop();
    gun.brain->targets = {near};
    gun.brain->FireControl();
    EXPECT_TRUE(gun.brain->retargetDelay.IsArmed()) << "loaded: an aim point was sought";
}

// Ammunition rules under which the rifle's rounds match no listed choice of
// the infantry rule: every answer is its catch-all.
TEST_F(ShippedFireControl, ACatchAllAnswerIsSkippedWithTwoGunsOrUnderTheUserAndTakenByALoneGun)
{
    StartDemo();
    eGun lone = MakeGun(kFieldX, kFieldY, 1);
    eGun pair = MakeGun(kFieldX, kFieldY + 200.0f, 2);
    ASSERT_TRUE(lone.brain && pair.brain);
    Ready({&lone, &pair});
    eTargetSelector::ClearAll();
    eSDLReader rules(eSDLSource{"{infantry {\"shell\"}}"});
    eTargetSelectAmmo::Load(rules);
    eSensorSubject* near = Subject("infantry", kFieldX + kNear, kFieldY + 100.0f);
    const auto aim = [&](eGun& gun) {
        for (eVehicleBrain::eGunSlot& slot : gun.brain->gunSlots) {
            slot.weapon->Reset(1);
            slot.burstEnd = GetGameTime() + 1000;
        }
        gun.brain->crewInDanger = false;
        gun.brain->targets = {near};
        gun.brain->FireControl();
    };
    aim(lone);
    EXPECT_TRUE(AimsAt(*lone.Weapon(0), *near)) << "a lone gun under the AI";
    aim(pair);
    EXPECT_FALSE(pair.Weapon(0)->HasTarget());
    EXPECT_FALSE(pair.Weapon(1)->HasTarget());
    lone.brain->settings = (lone.brain->settings & ~3u) | 1u;
    aim(lone);
    EXPECT_FALSE(lone.Weapon(0)->HasTarget()) << "under the user";
    // An order asks for real answers only.
    lone.brain->settings &= ~3u;
    eVehicleBrain::eChoice choice;
    EXPECT_FALSE(lone.brain->ChooseGunSlot(*near, 0, choice, 2));
    EXPECT_TRUE(lone.brain->ChooseGunSlot(*near, 0, choice, 0));
    ASSERT_NE(choice.answer, nullptr);
    EXPECT_EQ(choice.answer->priority, -1);
}

// One man in a gun of two seats: the crew counts as in danger at every
// check, and the brain's own attack is stood down; a second man ends it. A
// one-seat gun with its gunner is fully manned.
TEST_F(ShippedFireControl, ALoneCrewmanOfSeveralSeatsKeepsTheCrewInDanger)
{
    StartDemo();
    eGun gun = MakeGun(kFieldX, kFieldY, 1, 1);
    eGun full = MakeGun(kFieldX, kFieldY + 200.0f, 1);
    ASSERT_TRUE(gun.brain && full.brain);
    ASSERT_EQ(gun.actor->GetPlacer().GetPlaces().size(), 2u);
    Ready({&gun, &full});
    const auto checked = [](eGun& g, int quants) {
        int inDanger = 0;
        for (int q = 0; q < quants; ++q) {
            RunQuants(1);
            g.brain->RefreshGunSlots();
            inDanger += g.brain->crewInDanger ? 1 : 0;
        }
        return inDanger;
    };
    // From the first check on.
    checked(gun, 30);
    EXPECT_EQ(checked(gun, 60), 60) << "set at every check";
    EXPECT_EQ(checked(full, 90), 0);
    eSensorSubject* near = Subject("infantry", kFieldX + kNear, kFieldY);
    gun.Weapon(0)->Attack(eTarget(near->position), 0, 2);
    ASSERT_TRUE(gun.Weapon(0)->HasTarget());
    checked(gun, 30);
    EXPECT_FALSE(gun.Weapon(0)->GetRequester() == 2 && gun.Weapon(0)->HasTarget()) << "stood down";
    Seat(*gun.actor, 1);
    checked(gun, 50);
    EXPECT_EQ(checked(gun, 60), 0) << "two men in two seats";
}

// While the scene is made, a vehicle brain looks around when its unit's
// definition is tagged "tank" and keeps its movement mode; untagged it does
// not look around and takes movement mode code 1. Bound later, neither.
TEST_F(ShippedFireControl, TheSceneBindsLookAroundFromTheTankTag)
{
    StartDemo();
    eActor* gun = eActor::Cast(Scene::FindEntityById(kDemoGun));
    ASSERT_NE(gun, nullptr);
    eTags& props = gun->GetGeneric().props;
    ASSERT_FALSE(props.Contains(eTag("tank")));
    struct eRestore
    {
        eTags& props;
        int life = Scene::GetLifeState();
        ~eRestore()
        {
            props.Remove(eTag("tank"));
            Scene::SetLifeState(life);
        }
    } restore{props};
    struct eCase
    {
        bool tank;
        bool loading;
        bool lookAround;
        int mode;
    };
    for (const eCase c : {eCase{false, true, false, 1}, eCase{true, true, true, 2}, eCase{true, false, false, 2}}) {
        SCOPED_TRACE(std::string(c.tank ? "tank" : "no tank") + (c.loading ? ", scene made" : ", later"));
        if (c.tank)
            props.Insert(eTag("tank"));
        auto* brain = dynamic_cast<eVehicleBrain*>(Actor::eBrain::Create(eTag("vehicle")));
        ASSERT_NE(brain, nullptr);
        gun->SetBrain(brain);
        brain->SetMode(Actor::eBrain::kModeBShift, 2);
        Scene::SetLifeState(c.loading ? Scene::Loading : restore.life);
        brain->Bind();
        Scene::SetLifeState(restore.life);
        EXPECT_EQ(brain->lookAround, c.lookAround);
        EXPECT_EQ(brain->MovementModeCode(), c.mode);
    }
}

// The brain's range for the target selection: the greatest range of its
// operable weapons, for the rounds loaded or else those in the box; the
// demo's crewed gun, with no weapon, has none.
TEST_F(ShippedFireControl, TheBrainsRangeIsItsOperableWeaponsGreatest)
{
    StartDemo();
    eGun manned = MakeGun(kFieldX, kFieldY, 1);
    ASSERT_NE(manned.brain, nullptr);
    RunQuants(100);
    Actor::eWeapon* weapon = manned.actor->GetWeaponry().GetCurrentWeapon();
    ASSERT_TRUE(weapon && weapon->CanAim());
    ASSERT_EQ(weapon->GetAmmo().GetAmount(), 0);
    Inventory::eLocation box = Inventory::eLocation::AtBox(Inventory::GetBox(manned.actor));
    ASSERT_TRUE(box.NextMatchingItem(weapon->GetDescription()->filling));
    const float range = weapon->GetDescription()->GetRange(box.GetStuff());
    ASSERT_GT(range, 0.0f);
    EXPECT_FLOAT_EQ(manned.brain->Evaluate(), range) << "the rounds in the box";
    Load(manned);
    RunQuants(250);
    ASSERT_GT(weapon->GetAmmo().GetAmount(), 0);
    EXPECT_FLOAT_EQ(manned.brain->Evaluate(), range) << "the rounds loaded";
    const eActor* crewed = eActor::Cast(Scene::FindEntityById(kCrewedGun));
    ASSERT_NE(crewed, nullptr);
    ASSERT_TRUE(crewed->GetWeaponry().GetWeapons().empty());
    auto* crewedBrain = dynamic_cast<eVehicleBrain*>(crewed->GetBrain());
    ASSERT_NE(crewedBrain, nullptr);
    EXPECT_EQ(crewedBrain->Evaluate(), 0.0f);
}

// A soldier leaves the crew of a tank alone unless his brain has had
// contact lately; a unit that is no soldier takes them as any other.
TEST_F(ShippedFireControl, ASoldierTakesATanksCrewAsATargetOnlyAfterRecentContact)
{
    StartDemo();
    eGun gun = MakeGun(kFieldX, kFieldY, 1);
    eGun other = MakeGun(kFieldX, kFieldY + 200.0f, 1);
    ASSERT_TRUE(gun.brain && other.brain);
    RunQuants(50);
    eActor* crewman = eActor::Cast(gun.actor->GetPlacer().GetPlaces()[0].occupant.Get());
    ASSERT_NE(crewman, nullptr);
    ASSERT_TRUE(crewman->IsLinked());
    eActor* soldier = eActor::Cast(Scene::FindEntityById(kDemoRifleman));
    ASSERT_TRUE(soldier && soldier->GetBrain());
    Actor::eBrain& brain = *soldier->GetBrain();
    const uint32_t flagsWere = brain.flags;
    eSensorSubject& s = *Subject("infantry", kFieldX, kFieldY);
    s.actor = crewman;
    s.entity = crewman;
    s.link = crewman;

    eTags& props = gun.actor->GetGeneric().props;
    struct eUntag
    {
        eTags& props;
        ~eUntag() { props.Remove(eTag("tank")); }
    } untag{props};
    struct eCase
    {
        bool tank;
        bool contact;
        bool soldierValid;
    };
    for (const eCase c : {eCase{false, false, true}, eCase{true, false, false}, eCase{true, true, true}}) {
        SCOPED_TRACE(std::string(c.tank ? "tank" : "gun") + (c.contact ? ", recent contact" : ""));
        if (c.tank)
            props.Insert(eTag("tank"));
        brain.flags = c.contact ? (flagsWere | Actor::eBrain::FlagSquadReport)
                                : (flagsWere & ~uint32_t(Actor::eBrain::FlagSquadReport));
        EXPECT_EQ(brain.IsTargetValid(s), c.soldierValid);
        EXPECT_TRUE(other.brain->IsTargetValid(s)) << "a gun is no soldier";
    }
    brain.flags = flagsWere;
}

// The outcomes of random aims from a gun, against the list: a truck buried
// 30 m off is in reach but never clear, so five of its six parts are drawn
// and none holds; a point out of reach is dropped after its three draws.
// (A kept part, "rnd:a.br.st.hit", is the running demo's: the truck gun's
// first burst goes at a red rifleman.)
TEST_F(ShippedFireControl, RandomAimsRecordTheirOutcomesInTheRing)
{
    constexpr uint16_t kBuried = 0x8080;
    constexpr uint16_t kBroken = 0x80C4;
    StartDemo();
    eActor* buried = eActor::Cast(Scene::FindEntityById(kBuried));
    eActor* broken = eActor::Cast(Scene::FindEntityById(kBroken));
    ASSERT_TRUE(buried && broken);
    const Vector3 at = broken->GetPosition();
    eGun gun = MakeGun(at.x - 30.0f * M, at.y, 1);
    ASSERT_NE(gun.brain, nullptr);
    Ready({&gun});
    Actor::eWeapon& weapon = *gun.Weapon(0);
    int parts = 0;
    for (const auto& volume : buried->GetVolumes().Items()) {
        const auto* component = static_cast<const Actor::eComponent*>(volume->GetComponent());
        parts += !component || component->state == Actor::eComponentGeneric::StateWork ? 1 : 0;
    }
    ASSERT_GT(parts, 5);
    const float x = at.x - 60.0f * M, y = at.y;
    buried->Placement().T = Vector3(x, y, Ground(x, y) - 400.0f);
    buried->UpdatePlacementAll();

    XRnd* before = XRnd::SetCurrent(&XRnd::synced);
    struct eRestore
    {
        XRnd* before;
        ~eRestore() { XRnd::SetCurrent(before); }
    } restore{before};
    const auto tagsOf = [](const std::function<void()>& aim, uint32_t& draws) {
        const int from = XRndTagRing::Position();
        const uint32_t count = XRnd::synced.Count();
        aim();
        draws = XRnd::synced.Count() - count;
        std::vector<std::string> tags;
        for (int i = from; i != XRndTagRing::Position(); i = (i + 1) & (XRndTagRing::Size - 1))
            tags.emplace_back(XRndTagRing::Entry(i) ? XRndTagRing::Entry(i) : "");
        return tags;
    };
    eTarget target;
    uint32_t draws = 0;
    EXPECT_EQ(tagsOf([&] { eTargetSelector::PickRandomPart(target, false, weapon, *buried, eTag::Empty()); }, draws),
              (std::vector<std::string>{"rnd:a.br.st.none"}));
    EXPECT_TRUE(target.IsNone());
    EXPECT_EQ(draws, 5u) << "five draws of " << parts << " parts";

    const Vector3 away(at.x + 20000.0f, at.y, at.z);
    EXPECT_EQ(tagsOf([&] { eTargetSelector::PickRandomPoint(target, false, weapon, broken, away, 0.0f, 20.0f); },
                     draws),
              (std::vector<std::string>{"rnd:a.br.str"}));
    EXPECT_TRUE(target.IsNone());
    EXPECT_EQ(draws, 3u);
}

// The scene reads the shipped target rules as it starts (soldiers and the
// located first, the attacking first among them, each part nearest first,
// then the rest nearest first; a vehicle's turret, a located subject's
// ground) and the demo's units carry their classes.
TEST_F(ShippedFireControl, TheDemoReadsItsTargetRulesAndClassesItsUnits)
{
    StartDemo();
    ASSERT_TRUE(eTargetSelector::IsLoaded());
    const auto& selectors = eTargetSelector::Selectors();
    ASSERT_EQ(selectors.size(), 1u);
    const auto& groups = selectors[0]->groups;
    ASSERT_EQ(groups.size(), 2u);
    ASSERT_EQ(groups[0].selects.size(), 2u);
    EXPECT_EQ(groups[0].selects[0].terms[0].tag, eTag("infantry"));
    EXPECT_EQ(groups[0].selects[1].terms[0].tag, eTag("unknown"));
    ASSERT_EQ(groups[0].sort.lists.size(), 1u);
    EXPECT_EQ(groups[0].sort.lists[0].terms[0].kind, eTargetSelectTerm::KindAttacking);
    EXPECT_EQ(groups[0].sort.key, eTargetSelectValue::KeyDistance);
    EXPECT_TRUE(groups[1].selects.empty());
    EXPECT_EQ(groups[1].sort.key, eTargetSelectValue::KeyDistance);
    const auto& rules = eTargetSelectAmmo::Rules();
    ASSERT_EQ(rules.size(), 3u);
    EXPECT_EQ(rules[0].classTag, eTag("infantry"));
    EXPECT_EQ(rules[1].classTag, eTag("vehicle"));
    EXPECT_TRUE(rules[1].choices[0].Has(eTargetSelectAmmoChoice::FlagVolume));
    EXPECT_EQ(rules[1].choices[0].part, eTag("turret"));
    EXPECT_EQ(rules[2].classTag, eTag("unknown"));
    EXPECT_TRUE(rules[2].choices[0].Has(eTargetSelectAmmoChoice::FlagGround));
    for (const uint16_t id : {0x8000, 0x8001, 0x8002, 0x8012, 0x80B8, 0x80B9, 0x80BA})
        EXPECT_EQ(eActor::Cast(Scene::FindEntityById(id))->GetTargetClass(), eTag("infantry")) << std::hex << id;
    for (const uint16_t id : {0x8007, 0x8080})
        EXPECT_EQ(eActor::Cast(Scene::FindEntityById(id))->GetTargetClass(), eTag("vehicle")) << std::hex << id;
}

// A soldier known only vaguely, 50 m off and believed within 40 m: his
// cover places within 15 m are guessed at first, then a point within 40 m of
// where he is believed; within 30 m no cover is guessed at, nor for a
// vehicle, and a subject far from where it is believed gets no checked try.
TEST_F(ShippedFireControl, AVaguelyKnownSoldierIsGuessedAtInCoverFirstThenAroundHisBelievedPlace)
{
    constexpr uint16_t kRed = 0x80B8;
    constexpr uint16_t kTruck = 0x80C4;
    StartDemo();
    eActor* red = eActor::Cast(Scene::FindEntityById(kRed));
    eActor* truck = eActor::Cast(Scene::FindEntityById(kTruck));
    ASSERT_TRUE(red && truck);
    // Believed behind the sandbag line west of the village.
    const Vector3 believed(1000.0f, 1340.0f, 0.0f);
    eGun gun = MakeGun(believed.x + 50.0f * M, believed.y, 1);
    ASSERT_NE(gun.brain, nullptr);
    RunQuants(5);
    ASSERT_NE(gun.actor->GetWeaponry().GetCurrentWeapon(), nullptr);
    Actor::eWeapon& weapon = *gun.actor->GetWeaponry().GetCurrentWeapon();
    XRnd* before = XRnd::SetCurrent(&XRnd::synced);
    struct eRestore
    {
        XRnd* before;
        ~eRestore() { XRnd::SetCurrent(before); }
    } restore{before};
    const auto guess = [&](eActor& who, float metres, eTarget& target) {
        eSensorSubject& s = *Subject("infantry", believed.x, believed.y);
        s.actor = &who;
        s.entity = &who;
        s.link = &who;
        s.position = Vector3(believed.x, believed.y, who.GetPosition().z);
        s.state = eSensorSubject::SF_POSITION;
        s.positionTime = GetGameTime() - 5000;
        s.uncertainty = metres * M;
        const int from = XRndTagRing::Position();
        eTargetSelector::ChooseAimPoint(target, true, weapon, s, nullptr);
        std::vector<std::string> tags;
        for (int i = from; i != XRndTagRing::Position(); i = (i + 1) & (XRndTagRing::Size - 1))
            tags.emplace_back(XRndTagRing::Entry(i) ? XRndTagRing::Entry(i) : "");
        return tags;
    };
    // Two cover places tried, then the point the distance gate allows, then
    // the one the accept flag takes unchecked (no place nor point from
    // here gives a clear shot behind the sandbags).
    const std::vector<std::string> inCover = {"rnd:cover.rq.r", "rnd:a.br.str", "rnd:cover.rq.r", "rnd:a.br.str",
                                              "rnd:a.br.str"};
    const std::vector<std::string> around = {"rnd:a.br.str"};
    const std::vector<std::string> unchecked;
    struct eCase
    {
        eActor* who;
        float metres;
        const std::vector<std::string>* tags;
        const char* what;
    };
    const eCase cases[] = {{red, 40.0f, &inCover, "a soldier believed within 40 m"},
                           {red, 20.0f, &around, "within 20 m: no cover guessed"},
                           // The broken truck is 375 m from where it is believed, past 4 times
                           // the shooter's 50 m: only the unchecked point.
                           {truck, 40.0f, &unchecked, "a vehicle far from its belief: no cover, no checked try"}};
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.what);
        float widest = 0.0f;
        for (int i = 0; i < 12; ++i) {
            eTarget target;
            EXPECT_EQ(guess(*c.who, c.metres, target), *c.tags);
            ASSERT_EQ(target.GetType(), eTarget::TypePoint);
            const Vector3 at = target.GetPosition();
            const float d = std::hypot(at.x - believed.x, at.y - believed.y);
            EXPECT_LE(d, c.metres * M + 1e-2f);
            widest = std::max(widest, d);
        }
        EXPECT_GT(widest, 0.5f * c.metres * M) << "the scatter is the whole radius";
    }
}

// A gun without brain or gunner is never made able to act, so nothing
// loads it until its trigger asks it to fire empty; then it loads from its
// box.
TEST_F(ShippedFireControl, ABrainlessGunLoadsWhenAskedToFireEmpty)
{
    StartDemo();
    eGun gun = MakeGun(kFieldX, kFieldY, 1, 0, false, false);
    ASSERT_NE(gun.actor, nullptr);
    ASSERT_EQ(gun.actor->GetBrain(), nullptr);
    RunQuants(5);
    Actor::eWeapon* weapon = gun.actor->GetWeaponry().GetCurrentWeapon();
    ASSERT_NE(weapon, nullptr);
    EXPECT_EQ(weapon->GetAmmo().GetAmount(), 0);
    EXPECT_FALSE(weapon->GetAmmo().IsBusy()) << "nothing loads a gun nobody fires";
    RunQuants(100);
    EXPECT_FALSE(weapon->GetAmmo().IsBusy());
    weapon->GetShooter().Update(true);
    EXPECT_TRUE(weapon->GetAmmo().IsBusy()) << "asked to fire empty, it loads";
    RunQuants(135);
    EXPECT_FALSE(weapon->GetAmmo().IsBusy());
    EXPECT_EQ(weapon->GetAmmo().GetAmount(), 30);
    weapon->GetShooter().Update(true);
    EXPECT_TRUE(weapon->GetShooter().firing) << "loaded, the trigger holds";
}

// The demo's crewed gun has the "cannon" tag and nothing keeps it busy: its
// idle time runs out every 4 s, when the reminder of its cannon state goes
// (with no movers at the gun the order can do nothing); setting its cannon
// state counts as activity.
TEST_F(ShippedFireControl, AnIdleCrewedGunIsRemindedOfItsCannonStateEveryFourSeconds)
{
    StartDemo();
    eActor* gun = eActor::Cast(Scene::FindEntityById(kCrewedGun));
    ASSERT_NE(gun, nullptr);
    auto* brain = dynamic_cast<eVehicleBrain*>(gun->GetBrain());
    ASSERT_NE(brain, nullptr);
    std::vector<int32_t> reminders;
    int32_t since = brain->cannonIdleSince;
    for (int q = 0; q < 700; ++q) {
        RunQuants(1);
        if (brain->cannonIdleSince != since)
            reminders.push_back(brain->cannonIdleSince - since);
        since = brain->cannonIdleSince;
    }
    EXPECT_EQ(reminders, (std::vector<int32_t>{4000, 4000, 4000}));

    Entity::eCannonExtender* cannon = Entity::eCannonExtender::OfEntity(gun);
    ASSERT_NE(cannon, nullptr);
    brain->cannonIdleSince = GetGameTime() - 3000;
    cannon->SetState(cannon->GetState());
    EXPECT_EQ(brain->cannonIdleSince, GetGameTime());
}

// A weapon whose kind takes no rounds has no supply to ask about: it is
// chosen as soon as it is reached, with no ammunition answer and no place to
// load from, even after an earlier gun had a real answer.
TEST_F(ShippedFireControl, AWeaponTakingNoRoundsIsChosenWithoutAnotherWeaponsAnswer)
{
    StartDemo();
    eGun gun = MakeGun(kFieldX, kFieldY, 2);
    ASSERT_NE(gun.brain, nullptr);
    Ready({&gun});
    const std::filesystem::path folder = TestSupport::ScratchFolder("roundless");
    const std::string key = "/set/stuff/roundless.weapon";
    std::ofstream(folder / "roundless.weapon", std::ios::binary) << "{weapon_bullet {Range 10 300}}";
    IO::Repository::RegisterFile((folder / "roundless.weapon").string(), IO::RepositoryKey(key));
    eStuff* roundless = Stuff::LoadStuff(Stuff::WordsOfFileName(key), key);
    ASSERT_NE(roundless, nullptr);
    Actor::Weapon::ePlace& place = gun.Weapon(1)->GetPlace();
    place.DropWeapon();
    Actor::eWeapon& made = place.EnsureWeapon();
    made.SetItem(new Inventory::eItem(eStuffObject(roundless, 1)), true);
    made.SetActor(gun.actor);
    gun.actor->GetWeaponry().RebuildWeapons();
    gun.brain->RefreshGunSlots();
    gun.brain->crewInDanger = false;
    ASSERT_EQ(gun.brain->gunSlots.size(), 2u);
    ASSERT_EQ(gun.Weapon(1), place.GetWeapon());
    ASSERT_EQ(gun.Weapon(1)->GetAmmo().GetSupplyItem(), nullptr);
    EXPECT_EQ(gun.brain->gunSlots[1].ammoKinds[0].stuff, nullptr);

    eSensorSubject* near = Subject("infantry", kFieldX + kNear, kFieldY);
    eVehicleBrain::eChoice choice;
    gun.brain->gunSlots[1].done = true;
    ASSERT_TRUE(gun.brain->ChooseGunSlot(*near, 0, choice, 0));
    ASSERT_EQ(choice.slot, &gun.brain->gunSlots[0]);
    ASSERT_NE(choice.answer, nullptr);
    ASSERT_GE(choice.answer->priority, 0) << "the rifle's rounds have a real answer";
    gun.brain->gunSlots[1].done = false;
    for (const int mode : {0, 2}) {
        SCOPED_TRACE(mode);
        ASSERT_TRUE(gun.brain->ChooseGunSlot(*near, 0, choice, mode));
        EXPECT_EQ(choice.slot, &gun.brain->gunSlots[1]);
        EXPECT_EQ(choice.answer, nullptr);
        EXPECT_EQ(choice.location, nullptr);
    }
}

// Each scene reads the target rules again, so files mounted for it count;
// a mission designer's scene keeps the ones loaded (his own among them), and
// one with none loaded reads them still.
TEST_F(ShippedFireControl, EachSceneReadsTheTargetRulesUnlessAMissionIsBeingDesigned)
{
    StartDemo();
    ASSERT_EQ(eTargetSelectAmmo::Rules().size(), 3u);
    struct eRestore
    {
        ~eRestore() { Scene::ed_missionDesign.value = 0; }
    } restore;
    const auto addOwnRule = [] {
        eSDLReader rule(eSDLSource{"{tank {\"shell\"}}"});
        eTargetSelectAmmo::Load(rule);
    };
    struct eCase
    {
        int design;
        bool cleared;
        size_t rules;
        const char* what;
    };
    const eCase cases[] = {{1, false, 4, "designing: the loaded rules stay"},
                           {1, true, 3, "designing with none loaded: read"},
                           {0, false, 3, "playing: read again"}};
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.cleared)
            eTargetSelector::ClearAll();
        else
            addOwnRule();
        Scene::ed_missionDesign.value = c.design;
        StartDemo();
        ASSERT_TRUE(eTargetSelector::IsLoaded());
        EXPECT_EQ(eTargetSelectAmmo::Rules().size(), c.rules);
        EXPECT_EQ(eTargetSelectAmmo::Rules().back().classTag, eTag(c.rules == 4 ? "tank" : "unknown"));
        EXPECT_EQ(eTargetSelector::Selectors().size(), 1u);
    }
}

} // namespace
