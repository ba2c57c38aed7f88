// Projectiles over a fake scene trace (ground or water planes and nothing
// else): the first quant's drop, the rocket that turns ballistic, the
// bullet's range past its target, water, the ground, the 32-bit flight
// time, the synchronised count, and a save and reload.
#include "units/weapons/eBullet.h"

#include "WeaponFixture.h"
#include "core/XRnd.h"
#include "core/eCRC32.h"
#include "core/eConsoleVar.h"
#include "core/eQuantControl.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eGameEntity.h"
#include "io/eIOStreamMemory.h"
#include "scene/eSceneClippers.h"
#include "units/weapons/eStuffBullet.h"
#include "units/weapons/eStuffWeaponBullet.h"
#include "units/weapons/eWeaponDamageCurve.h"
#include "units/weapons/eWeaponTrace.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using Actor::eBullet;
using Actor::Weapon::eTraceRecord;

// A horizontal surface at this height: terrain (kind 1) or water (kind 2).
float g_surface = -1e9f;
uint32_t g_surfaceKind = eTraceRecord::KindTerrain;

// Stands in for the scene's trace and reports at most one hit, where a segment crosses the plane
// downwards. The mask and the ignored entity play no part.
bool FakeTrace(const Vector3& a, const Vector3& b, uint32_t, eGameEntity*, std::vector<eTraceRecord>& hits)
{
    // The start may lie on the plane but the end must be below it, so a segment that ends exactly
    // on the plane leaves the hit to the next one. It also keeps the divisor below above zero.
    if (!(a.z >= g_surface && b.z < g_surface))
        return false;
    // The share of the segment flown before the plane: falling from 100 to 99.96 over a plane at
    // 99.99 gives 0.01 / 0.04 = 0.25, and both the point and the distance are scaled by it.
    const float t = (a.z - g_surface) / (a.z - b.z);
    eTraceRecord hit;
    hit.kind = g_surfaceKind;
    hit.point = a + (b - a) * t;
    hit.distance = (b - a).Length() * t;
    hits.push_back(hit);
    return true;
}

// Gives each test a rifle, a rocket and two kinds of ammunition, with time moving in quants of 20
// ms. The trace hook, the world box, the console variables and the list of projectiles are global,
// so TearDown has to put them back.
class Projectiles : public StuffTest::eWeaponFixture
{
protected:
    void SetUp() override
    {
        eWeaponFixture::SetUp();
        Actor::RegisterBulletModule();
        Entity::mp_syncLevel.Register();
        eQuantControl::Instance().SetGameTime(10000);
        eQuantControl::Instance().SetQuantPeriod(20);
        Actor::Weapon::TraceServices().trace = &FakeTrace;
        // A box far wider than any flight here, so that no test meets the edge of the world by
        // accident.
        Scene::Clippers().Common().world.min = Vector2(-1e6f, -1e6f);
        Scene::Clippers().Common().world.max = Vector2(1e6f, 1e6f);
        // The plane lies far below every flight until a test raises it, so by default nothing is
        // hit.
        g_surface = -1e9f;
        g_surfaceKind = eTraceRecord::KindTerrain;
        Put("rifle.gun", "{weapon_bullet {Curve \"rifle\"} {Range 10 200} {Speed 800} {Filling \"b9\" 30}}");
        Put("rocket.gun", "{weapon_bullet {Curve \"rifle\"} {Range 10 100} {Speed 100} {Reactive}}");
        Put("b9.ammo", "{bullet {Tag \"bullet\"} {Trace {Length 3}}}");
        Put("shell.ammo", "{bullet}");
        Stuff::LoadAll();
        rifle = eStuffWeaponBullet::FromStuff(Find("rifle"));
        rocket = eStuffWeaponBullet::FromStuff(Find("rocket"));
        b9 = eStuffBullet::FromStuff(Find("b9"));
        shell = eStuffBullet::FromStuff(Find("shell"));
        ASSERT_TRUE(rifle && rocket && b9 && shell);
    }
    void TearDown() override
    {
        // The projectiles go first, while the weapons and ammunition they point to still exist.
        eBullet::DestroyAll();
        Actor::Weapon::TraceServices().trace = nullptr;
        Scene::Clippers().Common().world = eBoundingBox2();
        Actor::ReleaseBulletModule();
        // Tests change the miss distance and the sync level; without this the values would carry
        // over into the next test.
        Core::eConsoleVar::ResetValues();
        eWeaponFixture::TearDown();
    }

    // Fires without a shooter. The weapon and the parameters chosen by the ammunition's tags are
    // set before Launch, so the flight starts from a complete projectile. Speed is in units per
    // millisecond: 16 makes 320 units a quant.
    eBullet* Fire(const eStuffWeaponBullet* weapon, const eStuffBullet* kind, const Vector3& from, const Vector3& v,
                  float gravity = 1.0f)
    {
        eBullet* bullet = eBullet::Create(nullptr, kind);
        bullet->weapon = weapon;
        bullet->params = weapon->GetBulletParams(kind->allTags);
        bullet->Launch(from, v, gravity);
        return bullet;
    }
    // The clock moves before the projectiles do, so the first quant after a launch already covers
    // 20 ms.
    static void Quants(int n)
    {
        for (int i = 0; i < n; ++i) {
            eQuantControl::Instance().AdvanceTime();
            eBullet::QuantAll();
        }
    }

    eStuffWeaponBullet* rifle = nullptr;
    eStuffWeaponBullet* rocket = nullptr;
    eStuffBullet* b9 = nullptr;
    eStuffBullet* shell = nullptr;
};

TEST_F(Projectiles, ARifleBulletDropsByHalfGravityTimesTheQuantSquaredInItsFirstQuant)
{
    eBullet* bullet = Fire(rifle, shell, Vector3(0, 0, 100), Vector3(16, 0, 0));
    Quants(1);
    ASSERT_EQ(eBullet::All().size(), 1u);
    // 16 units per ms for 20 ms is 320 units. The fall is half of 0.0001962 times 20 squared,
    // 0.03924; adding a whole quant's gain in speed before moving would give twice that.
    EXPECT_NEAR(bullet->GetPosition().x, 320.0f, 1e-3f);
    EXPECT_NEAR(100.0f - bullet->GetPosition().z, 0.03924f, 2e-5f);
    EXPECT_NEAR(bullet->flown, 320.0f, 1e-2f);
}

TEST_F(Projectiles, ARocketFliesStraightUntilItsMotorStopsThenFallsFromThere)
{
    // The distance at which the motor stops is drawn at random, so a fixed seed makes the run
    // repeatable.
    XRnd::synced.SetSeed(7);
    eBullet* bullet = Fire(rocket, shell, Vector3(0, 0, 100), Vector3(2, 0, 0));
    const float aimRange = rocket->GetBulletParams(shell->allTags)->aimRange;
    int straight = 0;
    // The cap ends the loop even if the motor never stops; the assertion after it then fails
    // instead of the test hanging.
    while (!(bullet->flags & eBullet::FlagBallistic) && straight < 1000) {
        Quants(1);
        ++straight;
        if (!(bullet->flags & eBullet::FlagBallistic)) {
            EXPECT_FLOAT_EQ(bullet->GetPosition().z, 100.0f);
        }
    }
    ASSERT_TRUE(bullet->flags & eBullet::FlagBallistic);
    // The motor stops somewhere between 1.05 and 1.40 times the aim range. The rocket covers 2 *
    // 20 = 40 units a quant and the flag is looked at between quants, hence the margin of 40 on
    // both sides.
    EXPECT_GT(bullet->flown, aimRange * 1.05f - 40.0f);
    EXPECT_LT(bullet->flown, aimRange * 1.40f + 40.0f);
    const Vector3 stop = bullet->GetPosition();
    Quants(1);
    EXPECT_LT(bullet->GetPosition().z, stop.z);
    EXPECT_NEAR(bullet->velocity.Length(), 2.0f, 1e-4f) << "the launch speed goes on";
}

TEST_F(Projectiles, ABulletEndsItsMissDistancePastTheTarget)
{
    // 15 m are 300 units, which with the 100 units to the target allow 400. The first quant
    // reaches 320 and the second would reach 640, so the bullet ends there. Zero gravity keeps the
    // path straight.
    Actor::g_bulletMissDistance.value = 15.0f;
    Fire(rifle, b9, Vector3(0, 0, 100), Vector3(16, 0, 0), 0.0f)->SetMissDistance(100.0f);
    Quants(1);
    EXPECT_EQ(eBullet::All().size(), 1u) << "320 of 400";
    Quants(1);
    EXPECT_TRUE(eBullet::All().empty());
}

TEST_F(Projectiles, WaterStopsTheTracerAndTheGroundEndsTheFlight)
{
    // Only 0.01 below the muzzle, so the first quant's fall of about 0.039 already crosses it.
    // Later segments start below the plane and the trace stays silent.
    g_surface = 99.99f;
    g_surfaceKind = eTraceRecord::KindWater;
    eBullet* bullet = Fire(rifle, shell, Vector3(0, 0, 100), Vector3(16, 0, 0));
    Quants(3);
    ASSERT_EQ(eBullet::All().size(), 1u) << "a bullet flies on through water";
    EXPECT_TRUE(bullet->flags & eBullet::FlagInWater);

    // The same shot again with terrain at the same height: only the kind of surface decides
    // whether the flight ends.
    eBullet::DestroyAll();
    g_surfaceKind = eTraceRecord::KindTerrain;
    Fire(rifle, shell, Vector3(0, 0, 100), Vector3(16, 0, 0));
    Quants(3);
    EXPECT_TRUE(eBullet::All().empty());
}

TEST_F(Projectiles, TheFlightTimeRunsPast32SecondsWithoutThrowingTheArcBack)
{
    // 1700 quants are 34000 ms, past the 32767 a signed 16-bit time can hold. A hundredth of
    // gravity keeps the fall over that time to about 1134 units, far above the plane.
    eBullet* bullet = Fire(rifle, shell, Vector3(0, 0, 1000), Vector3(0.1f, 0, 0), 0.01f);
    float lowest = 1000.0f;
    for (int i = 0; i < 1700; ++i) {
        Quants(1);
        ASSERT_EQ(eBullet::All().size(), 1u);
        // The bullet may never rise. A time wrapped to -32768 would count back towards zero and
        // lift it along the arc it had come down.
        ASSERT_LE(bullet->GetPosition().z, lowest) << "quant " << i;
        lowest = bullet->GetPosition().z;
    }
    EXPECT_GT(bullet->GetElapsed(), 32767);
}

TEST_F(Projectiles, AtTheDefaultSyncLevelOnlyTheCountIsWritten)
{
    Fire(rifle, shell, Vector3(0, 0, 100), Vector3(16, 0, 0));
    Fire(rifle, shell, Vector3(0, 0, 100), Vector3(0, 16, 0));
    // Built by hand from the 32-bit count alone. Equal checksums show that no position or velocity
    // went in with it.
    eSyncer expected;
    const int32_t two = 2;
    expected.Add(&two, sizeof two);
    eSyncer written;
    eBullet::WriteSyncStateAll(written);
    EXPECT_EQ(written.GetCrc(), expected.GetCrc());
    // At this level more than the count is written, so the checksum has to differ for the same two
    // bullets.
    Entity::mp_syncLevel.value = 2;
    eSyncer more;
    eBullet::WriteSyncStateAll(more);
    EXPECT_NE(more.GetCrc(), expected.GetCrc());
}

TEST_F(Projectiles, ASavedProjectileRestartsItsArcFromItsSavedPlaceWithItsDistance)
{
    eBullet* bullet = Fire(rifle, shell, Vector3(0, 0, 100), Vector3(16, 0, 1));
    Quants(2);
    const Vector3 position = bullet->GetPosition();
    // The velocity at this moment, with the fall so far in it, since the loaded projectile starts
    // a new arc from it.
    const Vector3 velocity = bullet->Velocity();
    const float flown = bullet->flown;
    IO::eMemoryStream out;
    {
        eSDLWriter writer(out);
        eBullet::SaveAll(writer);
        ASSERT_TRUE(writer.Close());
    }
    const std::string text(reinterpret_cast<const char*>(out.GetData()), size_t(out.GetLength()));
    // The live projectile has to go before loading, or All()[0] would be the old one and the
    // checks would prove nothing.
    eBullet::DestroyAll();
    {
        eSDLReader reader(eSDLSource{text});
        eBullet::LoadAll(reader);
    }
    ASSERT_EQ(eBullet::All().size(), 1u) << text;
    eBullet* loaded = eBullet::All()[0];
    EXPECT_EQ(loaded->weapon, rifle);
    Quants(1);
    const float t = 20.0f;
    EXPECT_NEAR(loaded->GetPosition().x, position.x + velocity.x * t, 1e-2f);
    // The fall counts from zero at the saved place, again 0.03924 for one quant, on top of the
    // saved vertical speed.
    EXPECT_NEAR(loaded->GetPosition().z, position.z + velocity.z * t - 0.0001962f * t * t * 0.5f, 1e-3f);
    EXPECT_NEAR(loaded->flown, flown + (velocity * t).Length(), 0.05f);
}

// A bullet with its own parameter set and a miss distance, saved in flight,
// flies on to the bit as the unsaved one and ends where it ended, without a
// draw: a re-launch would draw its tracer and range again and forget the
// miss distance.
TEST_F(Projectiles, ASavedBulletGoesOnAsTheUnsavedOneWithItsOwnSetAndMissDistance)
{
    // A clone, so that the changed aim range belongs to this bullet alone and not to the set the
    // rifle hands out. The odd value 1234 shows after loading whether the bullet's own set came
    // back.
    eRefPtr<eStuffWeapon::eStuffWeaponParams> own =
        eRefPtr<eStuffWeapon::eStuffWeaponParams>::Adopt(rifle->GetBulletParams(b9->nameTags)->Clone());
    own->aimRange = 1234.0f;
    eBullet* bullet = eBullet::Create(nullptr, b9);
    bullet->weapon = rifle;
    bullet->SetParams(static_cast<const eStuffWeaponBullet::eStuffWeaponBulletParams*>(own.Get()));
    own = nullptr; // the projectile holds it
    bullet->Launch(Vector3(0, 0, 100), Vector3(2, 0, 0.05f), 1.0f);
    bullet->SetMissDistance(100.0f);
    Quants(2);
    IO::eMemoryStream out;
    {
        eSDLWriter writer(out);
        eBullet::SaveAll(writer);
        ASSERT_TRUE(writer.Close());
    }
    const std::string text(reinterpret_cast<const char*>(out.GetData()), size_t(out.GetLength()));
    std::vector<Vector3> unsaved;
    // The quant that ends the bullet adds no position, so the length of the list also records when
    // the flight ended. The cap of 200 guards against one that never ends.
    while (!eBullet::All().empty() && unsaved.size() < 200) {
        Quants(1);
        if (!eBullet::All().empty())
            unsaved.push_back(eBullet::All()[0]->GetPosition());
    }
    ASSERT_TRUE(eBullet::All().empty()) << "ends past its miss distance";
    eBullet::DestroyAll();
    // Counted before loading, so that a draw made by the load itself is caught as well as one made
    // in flight.
    const uint32_t draws = XRnd::Current().Count();
    {
        eSDLReader reader(eSDLSource{text});
        eBullet::LoadAll(reader);
    }
    ASSERT_EQ(eBullet::All().size(), 1u) << text;
    ASSERT_NE(eBullet::All()[0]->params, nullptr);
    EXPECT_EQ(eBullet::All()[0]->params->aimRange, 1234.0f) << text;
    std::vector<Vector3> loaded;
    while (!eBullet::All().empty() && loaded.size() < 200) {
        Quants(1);
        if (!eBullet::All().empty())
            loaded.push_back(eBullet::All()[0]->GetPosition());
    }
    EXPECT_EQ(XRnd::Current().Count(), draws);
    // Equal lengths mean both ended in the same quant. The positions are then compared exactly,
    // without a tolerance, because the slightest difference would grow apart in a synchronised
    // game.
    ASSERT_EQ(loaded.size(), unsaved.size());
    for (size_t i = 0; i < loaded.size(); ++i)
        ASSERT_TRUE(loaded[i].x == unsaved[i].x && loaded[i].y == unsaved[i].y && loaded[i].z == unsaved[i].z)
            << "quant " << i;
}

// A game loaded with projectiles in flight numbers the next ones as the
// unsaved game did, never again with an id in flight; a save without the
// next id numbers past every loaded projectile.
TEST_F(Projectiles, ALoadedGameNumbersItsNextProjectileAsTheUnsavedOne)
{
    const auto save = [] {
        IO::eMemoryStream out;
        eSDLWriter writer(out);
        eBullet::SaveAll(writer);
        // EXPECT and not ASSERT: a failing ASSERT returns without a value, which does not compile
        // in a lambda that returns a string.
        EXPECT_TRUE(writer.Close());
        return std::string(reinterpret_cast<const char*>(out.GetData()), size_t(out.GetLength()));
    };
    const auto load = [](const std::string& text) {
        eBullet::DestroyAll();
        // Puts the numbering back as in a fresh program, so the next id can come only from the
        // loaded text and not from the counter left by the shots before.
        Actor::ResetBulletIds();
        eSDLReader reader(eSDLSource{text});
        eBullet::LoadAll(reader);
    };
    const eBullet* flying = Fire(rifle, shell, Vector3(0, 0, 100), Vector3(16, 0, 1));
    // Later ones that ended before the save.
    for (int i = 0; i < 3; ++i)
        Fire(rifle, shell, Vector3(0, 0, 100), Vector3(16, 0, 1))->SetMaxDistance(1.0f);
    // One quant of 320 units takes the three later bullets past their limit of 1 unit, while their
    // ids stay used up.
    Quants(1);
    ASSERT_EQ(eBullet::All().size(), 1u);
    const uint32_t inFlight = flying->id;
    const std::string text = save();
    const uint32_t unsaved = Fire(rifle, shell, Vector3(0, 0, 100), Vector3(16, 0, 1))->id;
    // Makes sure the next id is not simply one past the projectile in flight, or the two ways of
    // numbering below could not be told apart.
    ASSERT_GT(unsaved, inFlight + 1);

    load(text);
    ASSERT_FALSE(eBullet::All().empty()) << text;
    EXPECT_EQ(Fire(rifle, shell, Vector3(0, 0, 100), Vector3(16, 0, 1))->id, unsaved) << text;

    // Written before the next id was: the text ends with the projectiles.
    const size_t last = text.rfind('}');
    ASSERT_NE(last, std::string::npos);
    // Cutting after the last closing brace keeps the projectile's block and drops the next id
    // written behind it.
    load(text.substr(0, last + 1));
    EXPECT_EQ(Fire(rifle, shell, Vector3(0, 0, 100), Vector3(16, 0, 1))->id, inFlight + 1);
}

TEST_F(Projectiles, ASavedProjectileOfAMissingKindIsDroppedWithAWarning)
{
    // The unknown kind comes first, so its whole block must be skipped for the second projectile
    // to be read.
    const std::string text = "{\"no such ammo\" {Position 0 0 0} {Speed 1 0 0}}\n"
                             "{\"shell\" {Position 0 0 5} {Speed 1 0 0}}\n";
    TestSupport::LogCapture log;
    eSDLReader reader(eSDLSource{text});
    eBullet::LoadAll(reader);
    EXPECT_TRUE(log.Contains("no such ammo"));
    EXPECT_TRUE(log.Contains("projectile dropped"));
    ASSERT_EQ(eBullet::All().size(), 1u);
    EXPECT_EQ(eBullet::All()[0]->GetDescription(), shell);
}

} // namespace
