// The demo's fight by the start with the soldiers' tree on ("ai_tree" 1):
// the truck's machine gun, given the vehicle brain and a blue gunner, turns
// onto the nearest rifleman of the advancing red squad once it sees one and
// fires bursts with pauses of 0.2 to 0.7 s between them; the red squad fires
// back; two runs go the same way and a game saved mid-fight loads to the
// unsaved checksums.
#include "MannedGun.h"
#include "SceneFixture.h"
#include "TreeStatesScope.h"

#include "ai/brains/eVehicleBrain.h"
#include "core/eQuantControl.h"
#include "entity/eGameEntity.h"
#include "scene/battle/eScene.h"
#include "scene/battle/eSceneManager.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/actor/eSquad.h"
#include "units/eBrain.h"
#include "units/sensing/eActorSensor.h"
#include "units/weapons/eBullet.h"
#include "units/weapons/eTarget.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponMechanics.h"
#include "units/weapons/eWeaponry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr uint16_t kGun = 0x8011;
// The first blue rifleman mans the gun.
constexpr uint16_t kGunner = 0x8000;
constexpr uint16_t kRedSquad[] = {0x80B8, 0x80B9, 0x80BA};
constexpr uint8_t kRed = 1;
constexpr int kQuants = 2000;

eActor* Unit(uint16_t id) { return eActor::Cast(Scene::FindEntityById(id)); }

bool InRedSquad(const eGameEntity* entity)
{
    for (uint16_t id : kRedSquad)
        if (entity && Scene::FindEntityById(id) == entity)
            return true;
    return false;
}

// The living red soldier nearest to the point, on the ground plane.
const eActor* NearestRed(const Vector3& from)
{
    const eActor* nearest = nullptr;
    float best = 0.0f;
    for (const auto& [id, actor] : Scene::ActorsById()) {
        const eActor* unit = eActor::Cast(actor);
        if (!unit || unit->GetPlayer() != kRed || Entity::IsDead(unit, false) || !unit->GetWeaponry().GetCurrentWeapon())
            continue;
        const Vector3 at = unit->GetPosition();
        const float d = std::hypot(at.x - from.x, at.y - from.y);
        if (!nearest || d < best) {
            nearest = unit;
            best = d;
        }
    }
    return nearest;
}

struct eFight
{
    std::vector<uint32_t> sums;
    int sightAt = -1;
    int firedAt = -1;
    // When it first fired: the gun's place, the red soldier nearest to it,
    // the point it aimed at and the player of the unit aimed at (-1: none).
    Vector3 gunPosition;
    int nearestAtFire = -1;
    Vector3 nearestPosition;
    int aimedAtPlayer = -1;
    Vector3 aimPoint;
    // Game times of the gun's shots.
    std::vector<int32_t> gunShots;
    // Shots of the red squad's rifles and the quant of the first.
    int redShots = 0;
    int redFiredAt = -1;
};

class ShippedDemoFight : public SceneTest::eShippedFixture
{
protected:
    void SetUp() override
    {
        eShippedFixture::SetUp();
        m_tree.emplace(true);
    }
    void TearDown() override
    {
        m_tree.reset();
        eShippedFixture::TearDown();
    }
    static eActor* Gun() { return Unit(kGun); }
    // The truck's gun under the vehicle brain with the gunner in its seat
    // (the mission's when it has them).
    static void ManTheGun()
    {
        SceneTest::ManTheGun(Gun(), kGunner);
    }
    // Bullets of the red squad's rifles that were not in flight the quant
    // before. A bullet that ended may leave its address to one fired in the
    // same quant: a bullet in flight has flown longer than a quant before,
    // so one no older than it was then is new.
    void CountRedBullets(eFight& fight)
    {
        std::map<const Actor::eBullet*, int32_t> flying;
        for (const Actor::eBullet* bullet : Actor::eBullet::All()) {
            flying[bullet] = bullet->GetElapsed();
            const auto before = m_flying.find(bullet);
            const bool fresh = before == m_flying.end() || bullet->GetElapsed() <= before->second;
            if (fresh && InRedSquad(bullet->shooter.Get()))
                ++fight.redShots;
        }
        m_flying.swap(flying);
    }
    void Observe(eFight& fight, int q)
    {
        eActor* gun = Gun();
        if (!gun)
            return;
        if (fight.sightAt < 0)
            for (const Actor::eSensorSubject* s : gun->GetSensor().Subjects(Actor::eSensor::ST_THREAT))
                if (InRedSquad(s->actor) && s->Has(Actor::eSensorSubject::SF_SEEN))
                    fight.sightAt = q;
        if (Actor::eWeapon* weapon = gun->GetWeaponry().GetCurrentWeapon()) {
            const int32_t count = weapon->GetShooter().shotCount;
            if (count > m_gunCount) {
                fight.gunShots.push_back(eQuantControl::Instance().GetGameTime());
                if (fight.firedAt < 0) {
                    fight.firedAt = q;
                    fight.gunPosition = gun->GetPosition();
                    if (const eActor* nearest = NearestRed(gun->GetPosition())) {
                        fight.nearestAtFire = nearest->GetActorId();
                        fight.nearestPosition = nearest->GetPosition();
                    }
                    if (const eActor* aimed = weapon->GetTarget().GetActor())
                        fight.aimedAtPlayer = aimed->GetPlayer();
                    fight.aimPoint = weapon->GetTarget().GetPosition();
                }
            }
            m_gunCount = count;
        }
        CountRedBullets(fight);
        if (fight.redFiredAt < 0 && fight.redShots > 0)
            fight.redFiredAt = q;
    }
    // The demo from its start for the quants given; saved into folder after
    // quant saveAt and continued from the save when a folder is given.
    eFight Play(int quants, const std::string& folder = std::string(), int saveAt = -1)
    {
        eFight fight;
        m_gunCount = 0;
        m_flying.clear();
        Scene::eManager* manager = BeginDemo();
        EXPECT_NE(manager, nullptr);
        if (!manager)
            return fight;
        ManTheGun();
        for (int q = 0; q < quants; ++q) {
            eQuantControl::Instance().RunQuant();
            fight.sums.push_back(Scene::GetScene()->GetQuantChecksum());
            Observe(fight, q);
            if (q == saveAt && !folder.empty()) {
                manager = SaveAndContinue(*manager, "@/profiles/tester/save/", folder);
                EXPECT_NE(manager, nullptr);
                if (!manager)
                    return fight;
                // The loaded game's bullets are new objects of shots already
                // counted (observed before the save: observed after it, the
                // bullets in flight then would count as fired again).
                m_flying.clear();
                for (const Actor::eBullet* bullet : Actor::eBullet::All())
                    m_flying[bullet] = bullet->GetElapsed();
            }
        }
        Scene::Manager()->Unload();
        return fight;
    }
    int32_t m_gunCount = 0;
    std::map<const Actor::eBullet*, int32_t> m_flying;
    std::optional<SceneTest::eTreeStatesScope> m_tree;
};

TEST_F(ShippedDemoFight, TheRedSquadIsAnArmedSquadOfThreeEastOfTheBlueSquad)
{
    StartDemo();
    const Actor::eSquad* red = Actor::eSquad::FindByName(eTag("red_squad"));
    ASSERT_NE(red, nullptr);
    ASSERT_EQ(red->members.size(), 3u);
    const Actor::eSquad* blue = Actor::eSquad::FindByName(eTag("blue_squad"));
    ASSERT_NE(blue, nullptr);
    for (const Actor::eSquad::eMember& member : red->members) {
        SCOPED_TRACE(member.actor->GetActorId());
        EXPECT_EQ(member.actor->GetPlayer(), kRed);
        EXPECT_NE(member.actor->GetWeaponry().GetCurrentWeapon(), nullptr) << "armed";
        for (const Actor::eSquad::eMember& other : blue->members) {
            const Vector3 a = member.actor->GetPosition(), b = other.actor->GetPosition();
            const float metres = std::hypot(a.x - b.x, a.y - b.y) / 20.0f;
            EXPECT_GE(metres, 60.0f);
            EXPECT_LE(metres, 80.0f);
            EXPECT_GT(a.x, b.x) << "east";
        }
    }
    // The house stands between the squads.
    const eGameEntity* house = Scene::FindEntityById(0x800a);
    ASSERT_NE(house, nullptr);
    EXPECT_GT(house->GetPosition().x, blue->commander->GetPosition().x);
    EXPECT_LT(house->GetPosition().x, red->commander->GetPosition().x);
}

TEST_F(ShippedDemoFight, TheTruckGunFiresBurstsAtTheNearestRedRiflemanAndTheRedSquadFiresBack)
{
    const eFight fight = Play(kQuants);
    ASSERT_GE(fight.sightAt, 0) << "the gun never saw the red squad";
    ASSERT_GE(fight.firedAt, 0) << "seen at quant " << fight.sightAt << ", never fired";
    EXPECT_LE((fight.firedAt - fight.sightAt) * 20, 20000);
    ASSERT_GE(fight.nearestAtFire, 0);
    // The gun aims at a point on the man (a part or his ground): it lies no
    // more than 2 m farther than the nearest red rifleman, who may have a
    // comrade as near within a stride.
    const Vector3 gun = fight.gunPosition;
    const auto range = [&](const Vector3& at) { return std::hypot(at.x - gun.x, at.y - gun.y); };
    EXPECT_LE(range(fight.aimPoint), range(fight.nearestPosition) + 40.0f)
        << "the first burst goes at the nearest red rifleman " << fight.nearestAtFire << " at "
        << fight.nearestPosition.x << " " << fight.nearestPosition.y << " (aim point " << fight.aimPoint.x << " "
        << fight.aimPoint.y << ")";
    if (fight.aimedAtPlayer >= 0) {
        EXPECT_EQ(fight.aimedAtPlayer, kRed) << "the first burst goes at a red rifleman";
    }
    // Shots closer than the pause's least belong to one burst.
    std::vector<int32_t> pauses;
    for (size_t i = 1; i < fight.gunShots.size(); ++i)
        if (fight.gunShots[i] - fight.gunShots[i - 1] >= 200)
            pauses.push_back(fight.gunShots[i] - fight.gunShots[i - 1]);
    ASSERT_GE(pauses.size(), 2u) << fight.gunShots.size() << " shots";
    const int32_t shortest = *std::min_element(pauses.begin(), pauses.end());
    EXPECT_GE(shortest, 200);
    EXPECT_LE(shortest, 700);
    EXPECT_GT(fight.redShots, 0) << "the red squad fires back";
}

TEST_F(ShippedDemoFight, TwoRunsOfTheFightGiveTheSameChecksums)
{
    const eFight a = Play(kQuants);
    const eFight b = Play(kQuants);
    EXPECT_EQ(a.sums, b.sums);
    EXPECT_EQ(a.gunShots, b.gunShots);
    EXPECT_EQ(a.redShots, b.redShots);
}

// Saved each time into a copy of the fight and continued from the save.
void ExpectLoadsToTheUnsavedChecksums(const eFight& unsaved, const std::vector<int>& saveAts,
                                      const std::function<eFight(int)>& playSavedAt)
{
    for (const int saveAt : saveAts) {
        SCOPED_TRACE(saveAt);
        ASSERT_LT(saveAt + 50, kQuants);
        const eFight loaded = playSavedAt(saveAt);
        ASSERT_EQ(loaded.sums.size(), unsaved.sums.size());
        for (int q = saveAt + 1; q < kQuants; ++q)
            ASSERT_EQ(loaded.sums[size_t(q)], unsaved.sums[size_t(q)]) << "quant " << q << ", saved at " << saveAt;
        EXPECT_EQ(loaded.gunShots, unsaved.gunShots);
        EXPECT_EQ(loaded.redShots, unsaved.redShots);
    }
}

// Saved a few quants into the gun's first burst and once both sides fire.
TEST_F(ShippedDemoFight, AGameSavedMidFightLoadsToTheUnsavedChecksums)
{
    const eFight unsaved = Play(kQuants);
    ASSERT_GE(unsaved.firedAt, 0);
    ASSERT_GE(unsaved.redFiredAt, 0);
    const int bothFire = std::max(unsaved.firedAt, unsaved.redFiredAt);
    ExpectLoadsToTheUnsavedChecksums(unsaved, {unsaved.firedAt + 3, bothFire + 3}, [this](int saveAt) {
        return Play(kQuants, "@/profiles/tester/save/demo-fight-" + std::to_string(saveAt) + "/", saveAt);
    });
}

// Later in the exchange: the walking rifleman 0x8001's move, saved under
// way, built its steps again at the load around what stood in his way then,
// not at his start, and the loaded game put him some 240 units farther
// along in its first quant.
TEST_F(ShippedDemoFight, AGameSavedLaterInTheExchangeLoadsToTheUnsavedChecksums)
{
    const eFight unsaved = Play(kQuants);
    ASSERT_GE(unsaved.firedAt, 0);
    ASSERT_GE(unsaved.redFiredAt, 0);
    const int bothFire = std::max(unsaved.firedAt, unsaved.redFiredAt);
    ExpectLoadsToTheUnsavedChecksums(unsaved, {bothFire + 120}, [this](int saveAt) {
        return Play(kQuants, "@/profiles/tester/save/demo-fight-later-" + std::to_string(saveAt) + "/", saveAt);
    });
}

} // namespace

