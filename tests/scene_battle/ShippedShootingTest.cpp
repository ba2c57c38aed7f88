// The demo mission's attack orders in the real quant loop: the sniper turns
// to the crate and fires his ordered short burst, whose shots fly through
// the scene's projectile step; two runs give equal checksums, tag logs and
// fates of the red rifleman.
#include "SceneFixture.h"
#include "WallTrace.h"
#include "TreeStatesScope.h"

#include "core/XRnd.h"
#include "entity/eGameEntity.h"
#include "entity/eMaterials.h"
#include "entity/eSkeleton.h"
#include "entity/eVolume.h"
#include "entity/eStatsCause.h"
#include "scene/battle/eScene.h"
#include "scene/battle/eSceneManager.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/actor/eActorCover.h"
#include "units/actor/eFsm.h"
#include "units/extenders/eVitalityExtender.h"
#include "units/weapons/eBullet.h"
#include "units/inventory/eStuff.h"
#include "units/weapons/eStuffBullet.h"
#include "units/weapons/eStuffWeaponBullet.h"
#include "units/sensing/eSectorFog.h"
#include "scene/eSceneValues.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponAimers.h"
#include "units/weapons/eWeaponMechanics.h"
#include "units/weapons/eWeaponry.h"
#include "units/weapons/eTarget.h"
#include "units/weapons/eWeaponTrace.h"
#include "ai/humans/eHuman.h"
#include "ai/orders/eMovementOrders.h"
#include "ai/orders/eWeaponOrders.h"
#include "ai/humans/eHumanLocations.h"
#include "ai/humans/eHumanFsmHandler.h"
#include "scene/battle/eSaveInfo.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include "core/eQuantControl.h"
#include "units/eBrain.h"
#include "units/chassis/eChassis.h"
#include <vector>

namespace {

constexpr uint16_t kWalker = 0x8001;
constexpr uint16_t kSniper = 0x8002;
constexpr uint16_t kRed = 0x8012;
constexpr uint16_t kCrate = 0x1;

eTags Words(const char* text)
{
    eTags words;
    words.Parse(text, ' ');
    return words;
}

class ShippedShooting : public SceneTest::eShippedFixture
{
protected:
    struct eRun
    {
        std::vector<uint32_t> checksums;
        std::vector<std::string> tags;
        int walkerShots = 0;
        int sniperShots = 0;
        uint32_t projectiles = 0;
        bool redDead = false;
        int32_t redDiedAt = -1;
    };
    eRun Run(int quants)
    {
        eRun run;
        StartDemo();
        uint32_t lastId = 0;
        for (int q = 0; q < quants; ++q) {
            const int from = XRndTagRing::Position();
            RunQuants(1);
            for (int i = from; i != XRndTagRing::Position(); i = (i + 1) & (XRndTagRing::Size - 1))
                run.tags.emplace_back(XRndTagRing::Entry(i) ? XRndTagRing::Entry(i) : "");
            run.checksums.push_back(Scene::GetScene()->GetQuantChecksum());
            for (const Actor::eBullet* bullet : Actor::eBullet::All())
                lastId = std::max(lastId, bullet->id);
            eActor* red = eActor::Cast(Scene::FindEntityById(kRed));
            Actor::eVitalityExtender* vitality = red ? Actor::eVitalityExtender::OfEntity(red) : nullptr;
            if (!run.redDead && (!vitality || vitality->IsDead())) {
                run.redDead = true;
                run.redDiedAt = q;
            }
        }
        run.projectiles = lastId;
        if (eActor* walker = eActor::Cast(Scene::FindEntityById(kWalker)))
            if (Actor::eWeapon* rifle = walker->GetWeaponry().GetCurrentWeapon())
                run.walkerShots = rifle->GetShooter().shotCount;
        if (eActor* sniper = eActor::Cast(Scene::FindEntityById(kSniper)))
            if (Actor::eWeapon* rifle = sniper->GetWeaponry().GetCurrentWeapon())
                run.sniperShots = rifle->GetShooter().shotCount;
        Scene::Manager()->Unload();
        return run;
    }
};

TEST_F(ShippedShooting, TheSnipersOrderedBurstFliesAsProjectilesTheSameInTwoRuns)
{
    const eRun first = Run(3500);
    EXPECT_GT(first.sniperShots, 0) << "the sniper's bursts at the crate";
    EXPECT_GE(first.projectiles, uint32_t(first.sniperShots + first.walkerShots)) << "every shot a projectile";
    int rifleDraws = 0;
    for (const std::string& tag : first.tags)
        rifleDraws += tag == "rnd:a.weapon.bs.gss" || tag == "rnd:a.blt.launch";
    EXPECT_GT(rifleDraws, 0);

    const eRun second = Run(3500);
    EXPECT_EQ(first.checksums, second.checksums);
    EXPECT_EQ(first.tags, second.tags);
    EXPECT_EQ(first.redDiedAt, second.redDiedAt);
}

// A game saved between two shots of the sniper's burst goes on with every
// quant's checksum, tag and draw count of the unsaved game: the burst's
// rounds, series and deadlines and the aimer's steadying come back.
TEST_F(ShippedShooting, AGameSavedInTheMiddleOfTheSnipersBurstGoesOnAsTheUnsavedGame)
{
    constexpr int kQuants = 2600;
    struct eQuant
    {
        uint32_t checksum = 0;
        uint32_t draws = 0;
        int32_t sniperShots = 0;
        int32_t burstLeft = 0;
        std::string tags;
    };
    const auto sniperRifle = []() -> Actor::eWeapon* {
        eActor* sniper = eActor::Cast(Scene::FindEntityById(kSniper));
        return sniper ? sniper->GetWeaponry().GetCurrentWeapon() : nullptr;
    };
    const auto play = [&](int saveAt) {
        std::vector<eQuant> quants;
        StartDemo();
        for (int q = 0; q < kQuants; ++q) {
            if (q == saveAt) {
                const std::string folder = "@/profiles/tester/save/sniper-burst/";
                if (!SaveAndContinue(*Scene::Manager(), "@/profiles/tester/save/", folder))
                    return quants;
            }
            const int from = XRndTagRing::Position();
            RunQuants(1);
            eQuant& quant = quants.emplace_back();
            for (int i = from; i != XRndTagRing::Position(); i = (i + 1) & (XRndTagRing::Size - 1))
                quant.tags += std::string(" ") + (XRndTagRing::Entry(i) ? XRndTagRing::Entry(i) : "-");
            quant.checksum = Scene::GetScene()->GetQuantChecksum();
            quant.draws = XRnd::synced.Count();
            if (Actor::eWeapon* rifle = sniperRifle()) {
                quant.sniperShots = rifle->GetShooter().shotCount;
                quant.burstLeft = rifle->GetShotGoal() - rifle->GetShooter().shotCount;
            }
        }
        Scene::Manager()->Unload();
        return quants;
    };
    const std::vector<eQuant> plain = play(-1);
    ASSERT_EQ(plain.size(), size_t(kQuants));
    // Just after the burst's first shot, while more are still to go.
    int saveAt = -1;
    for (int q = 0; q < kQuants && saveAt < 0; ++q)
        if (plain[size_t(q)].sniperShots > 0 && plain[size_t(q)].burstLeft > 0)
            saveAt = q + 1;
    ASSERT_GT(saveAt, 0) << "the sniper fires a burst of more than one round";
    ASSERT_LT(plain.back().sniperShots, 100);
    EXPECT_GT(plain.back().sniperShots, plain[size_t(saveAt - 1)].sniperShots) << "shots after the save";
    const std::vector<eQuant> loaded = play(saveAt);
    ASSERT_EQ(loaded.size(), plain.size());
    for (int q = saveAt; q < kQuants; ++q) {
        const eQuant& was = plain[size_t(q)];
        const eQuant& now = loaded[size_t(q)];
        ASSERT_TRUE(now.checksum == was.checksum && now.draws == was.draws && now.sniperShots == was.sniperShots)
            << "quant " << q + 1 << " (saved at " << saveAt << "): checksum " << now.checksum << " against "
            << was.checksum << ", draws " << now.draws << " against " << was.draws << ", sniper's shots "
            << now.sniperShots << " against " << was.sniperShots << "; tags" << now.tags << " against" << was.tags;
    }
}

// A rifle bullet fired into the depot's crate passes its soft volume and
// goes on from 0.3 units past the last hit; saved in the quant its segment
// ended inside the crate: the loaded projectile still skips the crate's
// volumes on its next segment, so it takes no second hit (its energy and
// flight show it), and it flies on as the unsaved one did.
TEST_F(ShippedShooting, AProjectileSavedInsideAnEntityItEnteredDoesNotHitItAgain)
{
    struct eFlight
    {
        uint32_t id;
        uint16_t last;
        Vector3 position;
        float flown, energy;
    };
    const auto flights = [] {
        std::vector<eFlight> out;
        for (const Actor::eBullet* bullet : Actor::eBullet::All()) {
            const eGameEntity* last = bullet->GetLastEntity();
            out.push_back({bullet->id, last ? uint16_t(last->GetSlotId()) : Scene::kNoEntityId,
                           bullet->GetPosition(), bullet->flown, bullet->damageScale});
        }
        return out;
    };
    uint32_t fired = 0;
    float entry = -1.0f;
    const auto play = [&](bool save) {
        std::vector<std::vector<eFlight>> quants;
        StartDemo();
        RunQuants(5);
        eGameEntity* crate = Scene::FindEntityById(kCrate);
        const eStuffBullet* round = eStuffBullet::FromStuff(Stuff::FindStuff(Words("bullet9 9mm")));
        const eStuffWeaponBullet* rifle = eStuffWeaponBullet::FromStuff(Stuff::FindStuff(Words("rifle weapon")));
        EXPECT_TRUE(crate && round && rifle);
        if (!crate || !round || !rifle)
            return quants;
        // Level from 3 m off; one quant reaches its middle.
        const Vector3 middle = crate->GetPosition() + Vector3(0.0f, 0.0f, 10.0f);
        const Vector3 from = middle - Vector3(60.0f, 0.0f, 0.0f);
        Actor::eBullet* bullet = Actor::eBullet::Create(nullptr, round);
        bullet->weapon = rifle;
        bullet->SetParams(rifle->GetBulletParams(round->nameTags));
        bullet->Launch(from, Vector3(60.0f / 20.0f, 0.0f, 0.0f), 0.0f);
        fired = bullet->id;
        // Where the flight enters the crate's volumes.
        std::vector<Entity::eTraceHit> crossings;
        for (const std::unique_ptr<Entity::eVolume>& volume : crate->GetVolumes().Items())
            if (volume->HasFlag(Entity::eVolume::AbleBullet))
                volume->TraceRay(from, Vector3(1.0f, 0.0f, 0.0f), crossings);
        for (const Entity::eTraceHit& c : crossings)
            if ((c.flags & Entity::eTraceHit::FlagEntry) && (entry < 0.0f || from.x + c.distance < entry))
                entry = from.x + c.distance;
        for (int q = 0; q < 30; ++q) {
            RunQuants(1);
            quants.push_back(flights());
            const bool inside = !quants.back().empty() && quants.back()[0].id == fired &&
                                quants.back()[0].last == kCrate;
            if (save && inside && q < 29 &&
                !SaveAndContinue(*Scene::Manager(), "@/profiles/tester/save/", "@/profiles/tester/save/bullet-inside/"))
                break;
            if (inside)
                save = false;
        }
        Scene::Manager()->Unload();
        return quants;
    };
    const auto plain = play(false);
    int entered = -1;
    for (size_t q = 0; q < plain.size() && entered < 0; ++q)
        if (!plain[q].empty() && plain[q][0].id == fired && plain[q][0].last == kCrate)
            entered = int(q);
    ASSERT_GE(entered, 0) << "the bullet passes into the crate and flies on";
    // Its segment ended inside: it goes on from 0.3 units past the entry.
    ASSERT_GT(entry, 0.0f);
    EXPECT_NEAR(plain[size_t(entered)][0].position.x, entry + 0.3f, 0.02f);
    const auto loaded = play(true);
    ASSERT_EQ(loaded.size(), plain.size());
    for (size_t q = size_t(entered); q < plain.size(); ++q) {
        const std::vector<eFlight>& was = plain[q];
        const std::vector<eFlight>& now = loaded[q];
        ASSERT_EQ(now.size(), was.size()) << "quant " << q;
        for (size_t i = 0; i < was.size(); ++i) {
            EXPECT_EQ(now[i].last, was[i].last) << "quant " << q << ", projectile " << was[i].id;
            EXPECT_EQ(now[i].flown, was[i].flown) << "quant " << q << ", projectile " << was[i].id;
            EXPECT_EQ(now[i].energy, was[i].energy) << "quant " << q << ", projectile " << was[i].id;
            EXPECT_TRUE(now[i].position.x == was[i].position.x && now[i].position.y == was[i].position.y &&
                        now[i].position.z == was[i].position.z)
                << "quant " << q << ", projectile " << was[i].id;
        }
    }
}

// A red soldier's shot at a blue one crouched behind the wall of his cover
// place: it never hits him from the far side of the wall, it does from his
// own side and once he looks out over the wall, and a shot that may hit
// covered targets always does.
TEST_F(ShippedShooting, AShotFromBeyondHisCoverWallNeverHitsTheCoveredSoldier)
{
    StartDemo();
    RunQuants(5);
    eActor* blue = eActor::Cast(Scene::FindEntityById(0x8000));
    eActor* red = eActor::Cast(Scene::FindEntityById(0x8003));
    ASSERT_TRUE(blue && red);
    Actor::eCover& cover = blue->GetCover();
    ASSERT_TRUE(cover.IsPresent());
    const Vector3 at = blue->GetPosition();
    // A wall 1 m east of him, running north-south.
    cover.place.cover_class = Cover::ClassVertical;
    cover.place.position = Vector2(at.x, at.y);
    cover.place.has_wall = true;
    cover.place.wall_begin = Vector2(at.x + 20.0f, at.y - 40.0f);
    cover.place.wall_end = Vector2(at.x + 20.0f, at.y + 40.0f);
    int hidden = -1, exposed = -1;
    for (int look = 0; look < Cover::kLookModeCount; ++look)
        (Cover::LookModeExposed(look) ? exposed : hidden) = look;
    ASSERT_GE(hidden, 0);
    ASSERT_GE(exposed, 0);
    struct Case
    {
        const char* what;
        Vector3 from;
        int look;
        uint32_t flags;
        bool hits;
    };
    const Case cases[] = {
        {"from beyond the wall", at + Vector3(400.0f, 0.0f, 0.0f), hidden, 0, false},
        {"from his own side", at + Vector3(-400.0f, 0.0f, 0.0f), hidden, 0, true},
        {"from beyond, looking out", at + Vector3(400.0f, 0.0f, 0.0f), exposed, 0, true},
        {"from beyond, may hit covered targets", at + Vector3(400.0f, 0.0f, 0.0f), hidden,
         Actor::eBullet::FlagHitsFriends, true},
    };
    for (const Case& c : cases) {
        cover.look = c.look;
        Actor::eBullet shot(red, nullptr);
        shot.start = c.from;
        shot.flags = c.flags;
        EXPECT_EQ(shot.CanHit(blue), c.hits) << c.what;
    }
    cover.place.Reset();
    cover.look = 0;
}

// Spent rifle bullets (too little energy left to pierce) at the truck's
// steel hull side: grazing at 3 degrees some glance off (steel's chance
// there is 0.6), each ricochet a projectile of the same id, counted once,
// no faster than its parent and carrying less energy; steep at 60 degrees,
// past the last angle of the chance table, none does; nor at 3 degrees
// from a weapon that disables ricochets or on steel without a chance
// table, where not even the chance is drawn.
TEST_F(ShippedShooting, SpentBulletsGrazingTheTrucksSteelSideGlanceOffAndSteepOnesNever)
{
    StartDemo();
    RunQuants(5);
    eGameEntity* truck = Scene::FindEntityById(0x8007);
    const eStuffBullet* round = eStuffBullet::FromStuff(Stuff::FindStuff(Words("bullet9 9mm")));
    const eStuffWeaponBullet* rifle = eStuffWeaponBullet::FromStuff(Stuff::FindStuff(Words("rifle weapon")));
    ASSERT_TRUE(truck && round && rifle);
    Entity::eVolume* hull = nullptr;
    for (const std::unique_ptr<Entity::eVolume>& volume : truck->GetVolumes().Items())
        if (volume->GetName() == eTag("hull"))
            hull = volume.get();
    ASSERT_NE(hull, nullptr);
    // The hull's west face, along a ray from the west at mid height.
    const Vector3 west = truck->GetPosition() + Vector3(-400.0f, 0.0f, 30.0f);
    std::vector<Entity::eTraceHit> crossings;
    hull->TraceRay(west, Vector3(1.0f, 0.0f, 0.0f), crossings);
    float face = -1.0f;
    for (const Entity::eTraceHit& c : crossings)
        if ((c.flags & Entity::eTraceHit::FlagEntry) && (face < 0.0f || c.distance < face))
            face = c.distance;
    ASSERT_GT(face, 0.0f);
    const Vector3 spot = west + Vector3(face, 0.0f, 0.0f);
    int chanceDraws = 0;
    const auto shots = [&](float degrees) {
        int ricochets = 0;
        chanceDraws = 0;
        for (int shot = 0; shot < 12; ++shot) {
            const float a = degrees * 3.14159265f / 180.0f;
            const Vector3 d(std::sin(a), std::cos(a), 0.0f);
            Actor::eBullet* bullet = Actor::eBullet::Create(nullptr, round);
            bullet->weapon = rifle;
            bullet->SetParams(rifle->GetBulletParams(round->nameTags));
            bullet->Launch(spot - d * 100.0f, d * 16.0f, 0.0f);
            bullet->damageScale = 0.001f;
            const uint32_t id = bullet->id;
            bool found = false;
            for (int q = 0; q < 4 && !found && !Actor::eBullet::All().empty(); ++q) {
                const int from = XRndTagRing::Position();
                RunQuants(1);
                for (int i = from; i != XRndTagRing::Position(); i = (i + 1) & (XRndTagRing::Size - 1))
                    chanceDraws += XRndTagRing::Entry(i) && std::string(XRndTagRing::Entry(i)) == "rnd:a.blt.q.rfl";
                for (const Actor::eBullet* flying : Actor::eBullet::All())
                    if (flying->ricochets > 0 && !found) {
                        found = true;
                        ++ricochets;
                        EXPECT_EQ(flying->id, id);
                        EXPECT_EQ(flying->ricochets, 1);
                        EXPECT_LE(flying->velocity.Length(), 16.0f);
                        EXPECT_GT(flying->velocity.Length(), 0.002f);
                        EXPECT_LE(flying->damageScale, 0.001f);
                    }
            }
            Actor::eBullet::DestroyAll();
        }
        return ricochets;
    };
    EXPECT_GT(shots(3.0f), 0);
    EXPECT_GT(chanceDraws, 0);
    EXPECT_EQ(shots(60.0f), 0);
    EXPECT_EQ(chanceDraws, 0) << "past the table's last angle";

    // The same weapon with its ricochets disabled.
    auto& disabling = const_cast<eStuffWeaponBullet&>(*rifle);
    disabling.disableRicochet = true;
    EXPECT_EQ(shots(3.0f), 0) << "DisableRicochet";
    EXPECT_EQ(chanceDraws, 0) << "DisableRicochet";
    disabling.disableRicochet = false;

    // The hull's steel without its chance table.
    const Entity::eMaterial* steel = hull->GetDescription() ? hull->GetDescription()->material.Get() : nullptr;
    ASSERT_NE(steel, nullptr);
    ASSERT_FALSE(steel->ricochetChance.empty());
    auto& plain = const_cast<Entity::eMaterial&>(*steel);
    const Entity::eCurve table = plain.ricochetChance;
    plain.ricochetChance = Entity::eCurve();
    EXPECT_EQ(shots(3.0f), 0) << "no chance table";
    EXPECT_EQ(chanceDraws, 0) << "no chance table";
    plain.ricochetChance = table;
    EXPECT_GT(shots(3.0f), 0) << "the table back";
}

// Under the player's manual control the walking rifleman's rifle aims at
// what a shot along its barrel would hit first (here a wall scripted 5 m
// ahead of the muzzle, across the barrel), and at the point on its target
// when nothing is in the way; under the brain's control always at that
// point.
TEST_F(ShippedShooting, UnderManualControlTheTargetPointIsTheFirstHitAlongTheBarrel)
{
    StartDemo();
    RunQuants(100);
    eActor* walker = eActor::Cast(Scene::FindEntityById(kWalker));
    Actor::eWeapon* rifle = walker ? walker->GetWeaponry().GetCurrentWeapon() : nullptr;
    ASSERT_NE(rifle, nullptr);
    auto* aimer = dynamic_cast<Actor::Weapon::eSolvingAimer*>(&rifle->GetAimer());
    ASSERT_TRUE(aimer && aimer->GetAimBone());
    static Vector3 muzzle, barrel;
    static bool wall = false;
    muzzle = aimer->GetAimPoint();
    barrel = aimer->GetAimDirection();
    Vector3::Normalize(barrel);
    // The stored point lies well off the barrel: nothing on the barrel's
    // line can be mistaken for it.
    const Vector3 stored = muzzle + Vector3(0.0f, 0.0f, 2000.0f);
    aimer->targetPoint = stored;
    auto* const sceneTrace = Actor::Weapon::TraceServices().trace;
    Actor::Weapon::TraceServices().trace = [](const Vector3& a, const Vector3& b, uint32_t, eGameEntity*,
                                              std::vector<Actor::Weapon::eTraceRecord>& hits) {
        const float sa = Vector3::Dot(a - muzzle, barrel) - 100.0f, sb = Vector3::Dot(b - muzzle, barrel) - 100.0f;
        if (!wall || !(sa < 0.0f && sb >= 0.0f))
            return false;
        Actor::Weapon::eTraceRecord hit;
        hit.kind = Actor::Weapon::eTraceRecord::KindTerrain;
        const float t = sa / (sa - sb);
        hit.point = a + (b - a) * t;
        hit.distance = (b - a).Length() * t;
        hits.push_back(hit);
        return true;
    };
    struct Case
    {
        const char* what;
        bool manual, wall, onWall;
    };
    const Case cases[] = {
        {"the brain's, a wall ahead", false, true, false},
        {"manual, a wall ahead", true, true, true},
        {"manual, nothing in the way", true, false, false},
    };
    const uint32_t flags = walker->GetWeaponry().flags;
    for (const Case& c : cases) {
        wall = c.wall;
        walker->GetWeaponry().flags =
            c.manual ? flags | Actor::Weapon::eWeaponry::FlagManual : flags & ~Actor::Weapon::eWeaponry::FlagManual;
        const Vector3 point = aimer->GetTargetPoint();
        if (c.onWall) {
            EXPECT_LT((point - (muzzle + barrel * 100.0f)).Length(), 1.0f) << c.what;
        } else {
            EXPECT_TRUE(point.x == stored.x && point.y == stored.y && point.z == stored.z) << c.what;
        }
    }
    walker->GetWeaponry().flags = flags;
    Actor::Weapon::TraceServices().trace = sceneTrace;
    wall = false;
}

// A blue rifleman's barrel held against a wall (a scene trace scripted to
// find it in the way) for more than 200 ms is pulled back onto a private
// copy of his skeleton and the hold-back is asked of his state machine;
// once the barrel is clear for more than 200 ms he asks to bring it
// forward and leaves the copy. Blocked again while held back in a state
// that is not "hold-back", the copy is left at once.
TEST_F(ShippedShooting, ABarrelBlockedFor200MsIsHeldBackAndComesForward200MsAfterItClears)
{
    StartDemo();
    RunQuants(5);
    eActor* blue = eActor::Cast(Scene::FindEntityById(0x8000));
    Actor::eWeapon* rifle = blue ? blue->GetWeaponry().GetCurrentWeapon() : nullptr;
    ASSERT_NE(rifle, nullptr);
    auto* aimer = dynamic_cast<Actor::Weapon::eSolvingAimer*>(&rifle->GetAimer());
    ASSERT_TRUE(aimer && aimer->GetAimBone());
    ASSERT_EQ(eQuantControl::Instance().GetQuantPeriod(), 20);
    static bool wall = false;
    auto* const sceneTrace = Actor::Weapon::TraceServices().trace;
    Actor::Weapon::TraceServices().trace = [](const Vector3&, const Vector3& b, uint32_t, eGameEntity*,
                                              std::vector<Actor::Weapon::eTraceRecord>& hits) {
        if (!wall)
            return false;
        Actor::Weapon::eTraceRecord hit;
        hit.kind = Actor::Weapon::eTraceRecord::KindTerrain;
        hit.point = b;
        hits.push_back(hit);
        return true;
    };
    // The weaponry's first aim only looks for a held-back pose to keep.
    aimer->UpdateHoldBack();
    EXPECT_EQ(blue->GetWeaponry().firstAim, 0);
    EXPECT_FALSE(aimer->externalMount);
    // Clear: nothing counts.
    for (int q = 0; q < 30; ++q)
        aimer->UpdateHoldBack();
    EXPECT_FALSE(aimer->externalMount);
    EXPECT_EQ(aimer->blockedTime, 0);
    wall = true;
    int heldAt = -1;
    for (int q = 1; q <= 30 && heldAt < 0; ++q) {
        aimer->UpdateHoldBack();
        if (aimer->externalMount)
            heldAt = q;
    }
    EXPECT_EQ(heldAt, 11) << "220 ms is the first count past 200";
    EXPECT_TRUE(aimer->holdBackRequested);
    EXPECT_NE(aimer->GetExternalSkeleton(), nullptr);
    EXPECT_NE(aimer->GetExternalSkeleton(), static_cast<eBone*>(blue->GetSkeleton()));
    EXPECT_EQ(aimer->blockedTime, 0);
    // The state machine took the request: the barrel clears.
    aimer->holdBackRequested = false;
    wall = false;
    int forwardAt = -1;
    for (int q = 1; q <= 30 && forwardAt < 0; ++q) {
        aimer->UpdateHoldBack();
        if (!aimer->externalMount)
            forwardAt = q;
    }
    EXPECT_EQ(forwardAt, 11);
    EXPECT_TRUE(aimer->stopHoldBackRequested);
    EXPECT_EQ(aimer->GetExternalSkeleton(), nullptr);
    // Held back again, then blocked outside a "hold-back" state.
    aimer->stopHoldBackRequested = false;
    aimer->EnterExternalMount();
    wall = true;
    aimer->UpdateHoldBack();
    EXPECT_FALSE(aimer->externalMount);
    EXPECT_EQ(aimer->GetExternalSkeleton(), nullptr);
    Actor::Weapon::TraceServices().trace = sceneTrace;
    wall = false;
}

// Asking the walking rifleman's rifle whether it could hit the red
// rifleman, from where he is and from a place 5 m aside, moves nothing: the
// game goes on quant by quant as the one that never asked, his rifle
// pointing the same way.
TEST_F(ShippedShooting, AReachabilityQueryLeavesTheSoldierAndHisRifleAsTheyWere)
{
    const auto play = [&](bool ask) {
        std::vector<std::pair<uint32_t, Vector3>> quants;
        StartDemo();
        RunQuants(100);
        eActor* walker = eActor::Cast(Scene::FindEntityById(kWalker));
        eActor* red = eActor::Cast(Scene::FindEntityById(kRed));
        Actor::eWeapon* rifle = walker ? walker->GetWeaponry().GetCurrentWeapon() : nullptr;
        EXPECT_TRUE(rifle && red);
        if (!rifle || !red)
            return quants;
        if (ask) {
            const Vector3 before = rifle->GetAimer().GetAimDirection();
            const Vector3 at = walker->GetPosition();
            const Vector3 aside = at + Vector3(0.0f, 100.0f, 0.0f);
            int32_t chain = 0;
            Actor::Weapon::eTraceRecord hit;
            const eTarget target(red, eTag());
            const int32_t here = rifle->GetAimer().ComputeAim(target, chain, hit, nullptr);
            const int32_t there = rifle->GetAimer().ComputeAim(target, chain, hit, &aside);
            EXPECT_GE(here, 1);
            EXPECT_LE(here, 5);
            EXPECT_GE(there, 1);
            EXPECT_LE(there, 5);
            rifle->GetAimer().CheckAim(target, chain, 0);
            const Vector3 after = rifle->GetAimer().GetAimDirection();
            EXPECT_TRUE(before.x == after.x && before.y == after.y && before.z == after.z);
            EXPECT_TRUE(walker->GetPosition().x == at.x && walker->GetPosition().y == at.y);
        }
        for (int q = 0; q < 100; ++q) {
            RunQuants(1);
            quants.emplace_back(Scene::GetScene()->GetQuantChecksum(), rifle->GetAimer().GetAimDirection());
        }
        Scene::Manager()->Unload();
        return quants;
    };
    const auto plain = play(false);
    const auto asked = play(true);
    ASSERT_EQ(asked.size(), plain.size());
    for (size_t q = 0; q < plain.size(); ++q) {
        ASSERT_EQ(asked[q].first, plain[q].first) << "quant " << q;
        ASSERT_TRUE(asked[q].second.x == plain[q].second.x && asked[q].second.y == plain[q].second.y &&
                    asked[q].second.z == plain[q].second.z)
            << "quant " << q;
    }
}

// A red soldier's tracer in the fog of war is not drawn; in the blue
// soldiers' view it is, and a blue soldier's tracer shows even in the fog.
TEST_F(ShippedShooting, ATracerOfAnotherPlayersShooterHidesInTheFog)
{
    StartDemo();
    Scene::SetFogOption(1);
    RunQuants(15);
    eActor* red = eActor::Cast(Scene::FindEntityById(0x8003));
    eActor* blue = eActor::Cast(Scene::FindEntityById(0x8000));
    ASSERT_TRUE(red && blue);
    ASSERT_TRUE(Visibility::eSectorFog::TestPoint(red->GetPosition()));
    ASSERT_FALSE(Visibility::eSectorFog::TestPoint(blue->GetPosition()));
    Actor::eBullet fromRed(red, nullptr);
    Actor::eBullet fromBlue(blue, nullptr);
    struct Case
    {
        Actor::eBullet* bullet;
        Vector3 at;
        bool hidden;
    };
    for (const Case& c : {Case{&fromRed, red->GetPosition(), true}, Case{&fromRed, blue->GetPosition(), false},
                          Case{&fromBlue, red->GetPosition(), false}}) {
        c.bullet->Launch(c.at, Vector3(1, 0, 0), 0.0f);
        EXPECT_EQ(c.bullet->IsHiddenByFog(), c.hidden) << c.at.x << " " << c.at.y;
    }
    Scene::SetFogOption(0);
    fromRed.Launch(red->GetPosition(), Vector3(1, 0, 0), 0.0f);
    EXPECT_FALSE(fromRed.IsHiddenByFog()) << "no fog of war";
    Scene::Manager()->Unload();
}

} // namespace

// In the real quant loop a blue rifleman whose barrel a wall blocks pulls
// his rifle back through his state machine into the held state, and once
// the wall is gone brings it forward and goes back to idle. A game saved
// while he is held back loads back to the unsaved game's checksums.
TEST_F(ShippedShooting, ASoldierWithHisBarrelAgainstAWallHoldsBackAndComesForwardWhenClear)
{
    constexpr int kUp = 20, kDown = 120, kQuants = 220;
    struct eQuant
    {
        uint32_t checksum = 0;
        bool heldState = false;
        bool mounted = false;
        std::string state;
    };
    const auto play = [&](int saveAt) {
        std::vector<eQuant> quants;
        StartDemo();
        // His arms pull the barrel back once his rifle has loaded.
        EXPECT_TRUE(WaitOutTheStartReload());
        SceneTest::Wall::Raise();
        // The idle one of the blue squad: no attack order of his own.
        SceneTest::Wall::walled = SceneTest::Wall::IdleBlueRifleman();
        for (int q = 0; q < kQuants; ++q) {
            SceneTest::Wall::up = q >= kUp && q < kDown;
            if (q == saveAt &&
                !SaveAndContinue(*Scene::Manager(), "@/profiles/tester/save/", "@/profiles/tester/save/held-back/"))
                return quants;
            SceneTest::Wall::Raise();
            RunQuants(1);
            eQuant& quant = quants.emplace_back();
            quant.checksum = Scene::GetScene()->GetQuantChecksum();
            eActor* soldier = eActor::Cast(Scene::FindEntityById(SceneTest::Wall::walled));
            Actor::eWeapon* rifle = soldier ? soldier->GetWeaponry().GetCurrentWeapon() : nullptr;
            if (!rifle)
                continue;
            quant.heldState = soldier->GetFsm().CurrentStateHas(eTag("hold-back"));
            quant.mounted = rifle->GetAimer().externalMount;
            if (const Actor::Fsm::eState* state = soldier->GetFsm().GetCurrentState())
                quant.state = state->name.Str();
        }
        SceneTest::Wall::Remove();
        Scene::Manager()->Unload();
        return quants;
    };
    const std::vector<eQuant> plain = play(-1);
    ASSERT_NE(SceneTest::Wall::walled, 0) << "an idle rifleman in the blue squad";
    ASSERT_EQ(plain.size(), size_t(kQuants));
    int heldAt = -1, forwardAt = -1;
    for (int q = kUp; q < kQuants; ++q) {
        if (heldAt < 0 && plain[size_t(q)].heldState)
            heldAt = q;
        if (heldAt >= 0 && q >= kDown && forwardAt < 0 && !plain[size_t(q)].mounted &&
            !plain[size_t(q)].heldState && plain[size_t(q)].state == "idle")
            forwardAt = q;
    }
    for (int q = 0; q < kUp; ++q)
        ASSERT_FALSE(plain[size_t(q)].mounted || plain[size_t(q)].heldState) << "quant " << q;
    ASSERT_GT(heldAt, kUp + 10) << "more than 200 ms against the wall first";
    ASSERT_LT(heldAt, kDown) << "held back while the wall stands";
    for (int q = heldAt; q < kDown; ++q)
        ASSERT_TRUE(plain[size_t(q)].mounted && plain[size_t(q)].heldState)
            << "quant " << q << " " << plain[size_t(q)].state;
    ASSERT_GT(forwardAt, kDown + 10) << "more than 200 ms clear first";
    for (int q = forwardAt; q < kQuants; ++q)
        ASSERT_FALSE(plain[size_t(q)].mounted || plain[size_t(q)].heldState) << "quant " << q;

    const int saveAt = (heldAt + kDown) / 2;
    const std::vector<eQuant> loaded = play(saveAt);
    ASSERT_EQ(loaded.size(), plain.size());
    for (int q = saveAt; q < kQuants; ++q) {
        ASSERT_EQ(loaded[size_t(q)].checksum, plain[size_t(q)].checksum) << "quant " << q;
        ASSERT_EQ(loaded[size_t(q)].state, plain[size_t(q)].state) << "quant " << q;
        ASSERT_EQ(loaded[size_t(q)].mounted, plain[size_t(q)].mounted) << "quant " << q;
    }
}


// The same rifleman held back against the wall and then sent walking goes
// on held back ("walk_holdback", never plain "walk" while the wall stands).
// With the wall gone on the way he brings the rifle forward while walking
// and ends clear; with the wall still there when he arrives he stops held
// back. A game saved while he walks held back loads to the unsaved game's
// checksums and states.
TEST_F(ShippedShooting, ASoldierHeldBackWalksHeldBackAndBringsTheRifleForwardOnceClear)
{
    // The walk and the hold-back are the order's and the state machine's;
    // the soldiers' tree plays no part in them, but once he has arrived it
    // takes him on (down flat, say), which is not this case's to check.
    SceneTest::eTreeStatesScope tree(false);
    constexpr int kUp = 20, kOrder = 60, kQuants = 900;
    struct eCase
    {
        const char* what;
        int down;  // the quant the wall goes
    };
    struct eQuant
    {
        uint32_t checksum = 0;
        bool mounted = false;
        bool ordered = false;
        std::string state;
    };
    const auto play = [&](const eCase& c, int saveAt, const std::string& folder) {
        std::vector<eQuant> quants;
        StartDemo();
        EXPECT_TRUE(WaitOutTheStartReload());
        SceneTest::Wall::Raise();
        SceneTest::Wall::walled = SceneTest::Wall::IdleBlueRifleman();
        for (int q = 0; q < kQuants; ++q) {
            SceneTest::Wall::up = q >= kUp && q < c.down;
            eActor* soldier = eActor::Cast(Scene::FindEntityById(SceneTest::Wall::walled));
            if (q == kOrder && soldier) {
                const Vector3 at = soldier->GetPosition();
                eActor::OrderMode mode;
                mode.flags = 1;
                EXPECT_NE(soldier->AddOrder(Order::eMoveTask::Create(Vector2(at.x + 400.0f, at.y)), mode), nullptr);
            }
            if (q == saveAt && !SaveAndContinue(*Scene::Manager(), "@/profiles/tester/save/", folder))
                return quants;
            SceneTest::Wall::Raise();
            RunQuants(1);
            eQuant& quant = quants.emplace_back();
            quant.checksum = Scene::GetScene()->GetQuantChecksum();
            soldier = eActor::Cast(Scene::FindEntityById(SceneTest::Wall::walled));
            Actor::eWeapon* rifle = soldier ? soldier->GetWeaponry().GetCurrentWeapon() : nullptr;
            if (!rifle)
                continue;
            quant.mounted = rifle->GetAimer().externalMount;
            quant.ordered = soldier->GetBrain()->GetCurrentOrder() != nullptr;
            if (const Actor::Fsm::eState* state = soldier->GetFsm().GetCurrentState())
                quant.state = state->name.Str();
        }
        SceneTest::Wall::Remove();
        Scene::Manager()->Unload();
        return quants;
    };
    // The wall goes while he walks; it stays until long after he stopped.
    const eCase cases[] = {{"cleared on the way", 110}, {"blocked to the end", kQuants}};
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<eQuant> plain = play(c, -1, std::string());
        ASSERT_NE(SceneTest::Wall::walled, 0);
        ASSERT_EQ(plain.size(), size_t(kQuants));
        ASSERT_EQ(plain[kOrder - 1].state, "stand_holdback") << "held back before the order";
        int walkHeldAt = -1, lastWalkHeld = -1;
        for (int q = kOrder; q < kQuants; ++q)
            if (plain[size_t(q)].state == "walk_holdback") {
                walkHeldAt = walkHeldAt < 0 ? q : walkHeldAt;
                lastWalkHeld = q;
            }
        ASSERT_GE(walkHeldAt, 0) << "he walks held back";
        ASSERT_LT(walkHeldAt, c.down) << "while the wall stands";
        for (int q = kOrder; q < std::min(c.down, kQuants); ++q) {
            ASSERT_NE(plain[size_t(q)].state, "walk") << "quant " << q;
            ASSERT_NE(plain[size_t(q)].state, "idle") << "quant " << q;
        }
        // A finished walk rests in its walking state, the gait stopped.
        const eQuant& end = plain.back();
        EXPECT_FALSE(end.ordered) << "he reached the point";
        if (c.down < kQuants) {
            bool forwardWalking = false;
            for (int q = c.down; q < kQuants; ++q)
                forwardWalking = forwardWalking || plain[size_t(q)].state == "walk_holdback_out";
            EXPECT_TRUE(forwardWalking) << "the rifle comes forward on the way";
            EXPECT_FALSE(end.mounted);
            EXPECT_EQ(end.state, "walk");
        } else {
            EXPECT_TRUE(end.mounted);
            EXPECT_EQ(end.state, "walk_holdback") << "he stops held back";
        }
        // Saved walking held back, and as the rifle comes forward on the way.
        std::vector<int> saves{(walkHeldAt + lastWalkHeld) / 2};
        for (int q = c.down; q < kQuants && saves.size() < 2; ++q)
            if (plain[size_t(q)].state == "walk_holdback_out")
                saves.push_back(q);
        for (const int saveAt : saves) {
            SCOPED_TRACE("saved at quant " + std::to_string(saveAt) + " in " + plain[size_t(saveAt)].state);
            const std::vector<eQuant> loaded = play(c, saveAt,
                                                    "@/profiles/tester/save/walk_held_" + std::to_string(&c - cases) +
                                                        "_" + std::to_string(saveAt) + "/");
            ASSERT_EQ(loaded.size(), plain.size());
            for (int q = saveAt; q < kQuants; ++q) {
                ASSERT_EQ(loaded[size_t(q)].checksum, plain[size_t(q)].checksum) << "quant " << q;
                ASSERT_EQ(loaded[size_t(q)].state, plain[size_t(q)].state) << "quant " << q;
                ASSERT_EQ(loaded[size_t(q)].mounted, plain[size_t(q)].mounted) << "quant " << q;
            }
        }
    }
}

// The same walk under the soldiers' tree (the default), saved while he
// walks held back and as the rifle comes forward: only the checksums are
// compared, since the tree takes him on once he arrives.
TEST_F(ShippedShooting, UnderTheTreeAHeldBackWalkSavedOnTheWayLoadsToTheUnsavedChecksums)
{
    SceneTest::eTreeStatesScope tree(true);
    constexpr int kUp = 20, kOrder = 60, kDown = 110, kQuants = 700;
    const auto play = [&](int saveAt, const std::string& folder, std::vector<std::string>* states) {
        std::vector<uint32_t> sums;
        StartDemo();
        EXPECT_TRUE(WaitOutTheStartReload());
        SceneTest::Wall::Raise();
        SceneTest::Wall::walled = SceneTest::Wall::IdleBlueRifleman();
        for (int q = 0; q < kQuants; ++q) {
            SceneTest::Wall::up = q >= kUp && q < kDown;
            eActor* soldier = eActor::Cast(Scene::FindEntityById(SceneTest::Wall::walled));
            if (q == kOrder && soldier) {
                const Vector3 at = soldier->GetPosition();
                eActor::OrderMode mode;
                mode.flags = 1;
                EXPECT_NE(soldier->AddOrder(Order::eMoveTask::Create(Vector2(at.x + 400.0f, at.y)), mode), nullptr);
            }
            if (q == saveAt && !SaveAndContinue(*Scene::Manager(), "@/profiles/tester/save/", folder))
                return sums;
            SceneTest::Wall::Raise();
            RunQuants(1);
            sums.push_back(Scene::GetScene()->GetQuantChecksum());
            soldier = eActor::Cast(Scene::FindEntityById(SceneTest::Wall::walled));
            const Actor::Fsm::eState* state = soldier ? soldier->GetFsm().GetCurrentState() : nullptr;
            if (states)
                states->push_back(state ? state->name.Str() : std::string());
        }
        SceneTest::Wall::Remove();
        Scene::Manager()->Unload();
        return sums;
    };
    std::vector<std::string> states;
    const std::vector<uint32_t> plain = play(-1, std::string(), &states);
    ASSERT_NE(SceneTest::Wall::walled, 0);
    ASSERT_EQ(plain.size(), size_t(kQuants));
    std::vector<int> saves;
    for (const char* wanted : {"walk_holdback", "walk_holdback_out"})
        for (int q = kOrder; q < kQuants; ++q)
            if (states[size_t(q)] == wanted) {
                saves.push_back(q + 2);
                break;
            }
    ASSERT_EQ(saves.size(), 2u) << "he walked held back and brought the rifle forward";
    for (const int saveAt : saves) {
        SCOPED_TRACE("saved at quant " + std::to_string(saveAt) + " in " + states[size_t(saveAt)]);
        const std::vector<uint32_t> loaded =
            play(saveAt, "@/profiles/tester/save/walk_held_tree_" + std::to_string(saveAt) + "/", nullptr);
        ASSERT_EQ(loaded.size(), plain.size());
        for (int q = saveAt; q < kQuants; ++q)
            ASSERT_EQ(loaded[size_t(q)], plain[size_t(q)]) << "quant " << q;
    }
}

// The rifle aims with the hand that holds it, which no joint of the aiming
// chain turns: an idle look-around played just before the sniper's ordered
// attack must leave that hand where it began, or he stands aiming forever.
TEST_F(ShippedShooting, TheSniperFiresAfterALookAroundIdleJustBeforeHisAttack)
{
    for (const char* idle : {"stand_look_around_gun", "stand_look_around_gun_1"}) {
        StartDemo();
        RunQuants(1800);
        eActor* sniper = eActor::Cast(Scene::FindEntityById(kSniper));
        auto* human = dynamic_cast<eHuman*>(sniper);
        ASSERT_TRUE(human && human->GetFsmHandler()) << idle;
        human->GetFsmHandler()->StartOn(0, eTag(idle), 1, 1.0f);
        RunQuants(1700);
        Actor::eWeapon* rifle = sniper->GetWeaponry().GetCurrentWeapon();
        ASSERT_TRUE(rifle) << idle;
        EXPECT_GT(rifle->GetShooter().shotCount, 0) << "the sniper's burst after " << idle;
        Scene::Manager()->Unload();
    }
}

// A pace taken up while a soldier moved waits for his next move to switch
// to it, and he goes on at the old one (the demo's blue rifleman 0x8003 in
// the battle). A game saved while he stands loads with him at
// the old pace, still waiting: the load's first placement on the ground
// switched him at once (a quicker pace, another turn rate).
TEST_F(ShippedShooting, APaceWaitingForItsSwitchStillWaitsInALoadedGame)
{
    constexpr uint16_t kRifleman = 0x8003;
    SceneTest::eTreeStatesScope tree(true);
    struct ePace
    {
        int32_t mode, applied;
        float speed;
        bool operator==(const ePace&) const = default;
    };
    const auto paceOf = [](uint16_t id) {
        eActor* unit = eActor::Cast(Scene::FindEntityById(id));
        const Actor::eChassis* chassis = unit ? &unit->GetChassis() : nullptr;
        return chassis ? ePace{chassis->movementMode, chassis->appliedMode, chassis->movementSpeed} : ePace{-1, -1, 0.0f};
    };
    StartDemo();
    int q = 0;
    for (; q < 2500; ++q) {
        // Standing: a moving soldier's notice of the ground asks for the switch.
        const ePace pace = paceOf(kRifleman);
        eActor* unit = eActor::Cast(Scene::FindEntityById(kRifleman));
        if (pace.mode >= 0 && pace.applied != pace.mode && unit->HasFsm() &&
            unit->GetFsm().GetRequestStatus(eTag("move")) < 2)
            break;
        RunQuants(1);
    }
    ASSERT_LT(q, 2500) << "the rifleman waits for a pace switch";
    const ePace saved = paceOf(kRifleman);
    ASSERT_NE(SaveAndContinue(*Scene::Manager(), "@/profiles/tester/save/", "@/profiles/tester/save/waiting-pace/"),
              nullptr);
    const ePace loaded = paceOf(kRifleman);
    EXPECT_TRUE(loaded == saved) << "saved at quant " << q << ": pace " << saved.mode << " waiting for "
                                 << saved.applied << " at " << saved.speed << ", loaded " << loaded.mode << " waiting for "
                                 << loaded.applied << " at " << loaded.speed;
    Scene::Manager()->Unload();
}

// The velocity of a soldier's last step, which the aimers lead him by, is
// his chassis's until a move ends; a loaded game had every soldier at rest
// until his next step, and the shots at a soldier stopped or fallen
// mid-move flew elsewhere than in the unsaved game.
TEST_F(ShippedShooting, EverySoldiersStepVelocityComesBackInALoadedGame)
{
    struct eVelocity
    {
        uint16_t id;
        Vector3 v;
    };
    const auto velocities = [] {
        std::vector<eVelocity> out;
        for (uint16_t id = 0x8000; id < 0x8100; ++id)
            if (eActor* unit = eActor::Cast(Scene::FindEntityById(id)); unit && eEntity::AsHuman(unit))
                out.push_back({id, unit->GetChassis().velocity});
        return out;
    };
    StartDemo();
    RunQuants(300);
    const std::vector<eVelocity> saved = velocities();
    ASSERT_TRUE(std::any_of(saved.begin(), saved.end(), [](const eVelocity& s) { return s.v.LengthSq() > 0.0f; }))
        << "a soldier on his way";
    ASSERT_NE(SaveAndContinue(*Scene::Manager(), "@/profiles/tester/save/", "@/profiles/tester/save/step-velocity/"),
              nullptr);
    const std::vector<eVelocity> loaded = velocities();
    ASSERT_EQ(loaded.size(), saved.size());
    for (size_t i = 0; i < saved.size(); ++i)
        EXPECT_TRUE(loaded[i].id == saved[i].id && std::memcmp(&loaded[i].v, &saved[i].v, sizeof(Vector3)) == 0)
            << std::hex << saved[i].id << std::dec << ": " << saved[i].v.x << " " << saved[i].v.y << " " << saved[i].v.z
            << " saved, " << loaded[i].v.x << " " << loaded[i].v.y << " " << loaded[i].v.z << " loaded";
    Scene::Manager()->Unload();
}

// A walk that ends where it was going leaves the state machine in its walk
// state; no walking state is one a rifle aims from, so the aim order queued
// behind the move stands him still to aim (with the soldiers' tree off no
// idle state asks for it). Without that he walks on the spot and his rifle
// never aims.
TEST_F(ShippedShooting, ARiflemanWhoseWalkEndedStandsStillToAim)
{
    SceneTest::eTreeStatesScope tree(false);
    StartDemo();
    ASSERT_TRUE(WaitOutTheStartReload());
    eActor* soldier = eActor::Cast(Scene::FindEntityById(SceneTest::Wall::IdleBlueRifleman()));
    ASSERT_NE(soldier, nullptr);
    Actor::eFsm& machine = soldier->GetFsm();
    const Vector3 at = soldier->GetPosition();
    eActor::OrderMode mode;
    mode.flags = 1;
    ASSERT_NE(soldier->AddOrder(Order::eMoveTask::Create(Vector2(at.x + 200.0f, at.y)), mode), nullptr);
    // Ahead of him as he arrives, within his arms' reach; the aim's time
    // runs from now, so it outlasts the walk.
    const Vector3 point(at.x + 800.0f, at.y + 100.0f, at.z + 30.0f);
    ASSERT_NE(soldier->AddOrder(Order::eWeaponAimTarget::Create(eTarget(point), 20000, false), mode), nullptr);
    bool walked = false;
    int arrivedAt = -1;
    int aimStateAt = -1;
    for (int q = 0; q < 900 && aimStateAt < 0; ++q) {
        RunQuants(1);
        walked = walked || machine.CurrentStateHas(eTag("walk"));
        if (walked && arrivedAt < 0 && soldier->GetChassis().patherState == Actor::eChassis::PatherIdle)
            arrivedAt = q;
        if (arrivedAt >= 0 && machine.CurrentStateHas(eTag("can-aim")))
            aimStateAt = q;
    }
    ASSERT_TRUE(walked) << "the move order walked him";
    ASSERT_GE(arrivedAt, 0) << "the walk ended";
    ASSERT_GE(aimStateAt, 0) << "still in " << machine.GetStateName(machine.GetCurrentIndex()).Str() << " after the walk";
    EXPECT_LE(aimStateAt - arrivedAt, 50) << "stood still within a second of his arrival";
    int aimedAt = -1;
    for (int q = 0; q < 100 && aimedAt < 0; ++q) {
        RunQuants(1);
        const int32_t state = soldier->GetWeaponry().GetCurrentWeapon()->GetAimer().state;
        if (state == Actor::Weapon::eWeaponAimer::Aimed || state == Actor::Weapon::eWeaponAimer::AimedAtLimit)
            aimedAt = q;
    }
    EXPECT_GE(aimedAt, 0) << "his rifle aims from there within 2 s; arrived " << arrivedAt << " stood " << aimStateAt << "; aimer state "
                          << soldier->GetWeaponry().GetCurrentWeapon()->GetAimer().state;
    Scene::Manager()->Unload();
}

// His rifle's chain reaches only so far round from his chest: a point
// behind him or well to his side is one he must turn his body toward. Told
// to look at it, he turns on his feet and the rifle gets aimed there.
TEST_F(ShippedShooting, ARiflemanToldToLookAtAPointBehindHimTurnsAndAimsAtIt)
{
    SceneTest::eTreeStatesScope tree(false);
    struct eCase
    {
        const char* name;
        float degrees; // from where he faces, to his left
    };
    const eCase cases[] = {{"behind", 180.0f}, {"behind to the right", -135.0f}, {"to the left", 110.0f}};
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.name);
        StartDemo();
        ASSERT_TRUE(WaitOutTheStartReload());
        eActor* soldier = eActor::Cast(Scene::FindEntityById(SceneTest::Wall::IdleBlueRifleman()));
        ASSERT_NE(soldier, nullptr);
        const Vector3 at = soldier->GetPosition();
        const float facing = std::atan2(soldier->GetPlacement().X.y, soldier->GetPlacement().X.x);
        const float bearing = facing + c.degrees * 0.017453292f;
        const Vector3 point(at.x + 400.0f * std::cos(bearing), at.y + 400.0f * std::sin(bearing), at.z + 30.0f);
        eActor::OrderMode mode;
        mode.flags = 1;
        ASSERT_NE(soldier->AddOrder(Order::eLookAt::Create(eTarget(point), false), mode), nullptr);
        int aimedAt = -1;
        int32_t lastState = -1;
        for (int q = 0; q < 250 && aimedAt < 0; ++q) {
            RunQuants(1);
            const Actor::eWeapon* weapon = soldier->GetWeaponry().GetCurrentWeapon();
            ASSERT_NE(weapon, nullptr);
            lastState = weapon->GetAimer().state;
            if (lastState == Actor::Weapon::eWeaponAimer::Aimed || lastState == Actor::Weapon::eWeaponAimer::AimedAtLimit)
                aimedAt = q;
        }
        const Vector3 ahead = soldier->GetPlacement().X;
        const float off = std::remainder(std::atan2(ahead.y, ahead.x) - bearing, 6.2831853f);
        EXPECT_GE(aimedAt, 0) << "aimed within 5 s; aimer state " << lastState << ", still " << off * 57.29578f
                              << " degrees off the point";
        EXPECT_LT(std::fabs(off), 0.7853982f) << "turned his body toward it, not only his arms";
        Scene::Manager()->Unload();
    }
}

// The truck's two passengers stand on one spot, so a shot meets both at the
// same distance: the nearer id comes first whatever order the spatial
// storage registered them in (a loaded game registers them anew, and a shot
// the running game let through to the one behind was stopped by the other
// in the loaded game).
TEST_F(ShippedShooting, ATraceMeetsTwoEntitiesOnOneSpotInIdOrderWhateverTheirRegistrationOrder)
{
    StartDemo();
    RunQuants(5);
    auto* first = dynamic_cast<eGameEntity*>(Scene::FindEntityById(int16_t(0x80E6)));
    auto* second = dynamic_cast<eGameEntity*>(Scene::FindEntityById(int16_t(0x80E7)));
    ASSERT_TRUE(first && second);
    ASSERT_EQ(first->GetPosition().XY(), second->GetPosition().XY()) << "the two stand on one spot";
    const Vector3 at = first->GetPosition();
    const Vector3 from(at.x + 900.0f, at.y + 150.0f, at.z + 25.0f), to(at.x, at.y, at.z + 25.0f);
    for (const bool firstAgainLast : {true, false}) {
        SCOPED_TRACE(firstAgainLast ? "0x80E6 registered last" : "0x80E7 registered last");
        first->SetZonesActive(false);
        second->SetZonesActive(false);
        (firstAgainLast ? second : first)->SetZonesActive(true);
        (firstAgainLast ? first : second)->SetZonesActive(true);
        std::vector<Actor::Weapon::eTraceRecord> hits;
        ASSERT_TRUE(Actor::Weapon::TraceSegment(from, to, 3, nullptr, hits));
        const Actor::Weapon::eTraceRecord* met = nullptr;
        for (const auto& hit : hits)
            if (hit.entity == first || hit.entity == second) {
                met = &hit;
                break;
            }
        ASSERT_NE(met, nullptr) << "the shot meets the passengers";
        EXPECT_EQ(met->entity, first);
    }
}
