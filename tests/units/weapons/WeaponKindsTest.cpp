// Weapon, bullet weapon and bullet kinds read from item files: units,
// parameter sets by ammunition and how default-set writes reach them, the
// damage by distance, the calibre from the filling, the accuracy modifier
// and the special block, and the fatal words.
#include "units/weapons/eStuffBullet.h"
#include "units/weapons/eStuffWeapon.h"
#include "units/weapons/eStuffWeaponBullet.h"
#include "units/weapons/eWeaponDamageCurve.h"

#include "WeaponFixture.h"
#include "data/eDDAPropertyPath.h"
#include "data/eDDAService.h"
#include "data/eDDAValue.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "io/eIOStreamMemory.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

using eBulletParams = eStuffWeaponBullet::eStuffWeaponBulletParams;

// Turns short block texts into loaded kinds, so that a test reads as keywords in, fields out. The
// base fixture loads the rifle curve first, because a Curve word naming an unknown curve is fatal.
// Distances are written in metres and held in units, 20 to the metre. A test that loads more than
// once calls Stuff::UnloadAll in between and takes a new pointer from the next load.
class WeaponKinds : public StuffTest::eWeaponFixture
{
protected:
    void SetUp() override
    {
        eWeaponFixture::SetUp();
    }
    void TearDown() override
    {
        eWeaponFixture::TearDown();
    }
    // One kind from its blocks.
    eStuff* Load(const std::string& type, const std::string& blocks)
    {
        // The file is k.gun whatever the type word, so each load in a test yields the kind named
        // k.
        Put("k.gun", "{" + type + " " + blocks + "}");
        Stuff::LoadAll();
        return Find("k");
    }
    // A throwing weapon is a weapon but no bullet weapon, so it shows the base keywords and the
    // base parameter set alone.
    eStuffWeapon* Weapon(const std::string& blocks) { return eStuffWeapon::FromStuff(Load("weapon_throwing", blocks)); }
    eStuffWeaponBullet* Bullet(const std::string& blocks)
    {
        // Bullet weapons are weapons too: their sets can be had as eBulletParams through
        // GetBulletParams or as the base type through GetParamsByAmmo.
        return eStuffWeaponBullet::FromStuff(Load("weapon_bullet", blocks));
    }
};

// Loads one empty kind per type word and checks which of the three FromStuff casts accept it. The
// bullet is a separate class and must not pass for a weapon.
TEST_F(WeaponKinds, TheFourWeaponWordsAndTheBulletMakeTheirClasses)
{
    const struct
    {
        const char* word;
        bool weapon, bullet, projectile;
    } rows[] = {{"weapon_throwing", true, false, false},
                {"weapon_bullet", true, true, false},
                {"weapon_bombing", true, true, false},
                {"weapon_flame", true, true, false},
                {"bullet", false, false, true}};
    int n = 0;
    for (const auto& row : rows)
        Put("k" + std::to_string(n++) + ".x", std::string("{") + row.word + "}");
    Stuff::LoadAll();
    // The counter starts over so that the names k0 to k4 meet the same rows they were written
    // from.
    n = 0;
    for (const auto& row : rows) {
        eStuff* kind = Find(("k" + std::to_string(n++)).c_str());
        ASSERT_NE(kind, nullptr) << row.word;
        EXPECT_EQ(eStuffWeapon::FromStuff(kind) != nullptr, row.weapon) << row.word;
        EXPECT_EQ(eStuffWeaponBullet::FromStuff(kind) != nullptr, row.bullet) << row.word;
        EXPECT_EQ(eStuffBullet::FromStuff(kind) != nullptr, row.projectile) << row.word;
        if (auto* weapon = eStuffWeapon::FromStuff(kind)) {
            EXPECT_TRUE(weapon->IsKind(row.word));
            // The default set must have the bullet type from the start, even when the item file
            // gives no keyword; otherwise the bullet fields would have nowhere to go.
            EXPECT_EQ(dynamic_cast<eBulletParams*>(&weapon->GetDefaultParams()) != nullptr, row.bullet);
        }
    }
}

// Checks the conversions on the way in: metres to units, so Range 10 200 gives 200 and 4000, and
// degrees to radians, so a tolerance of 5 gives 0.0872665. Negative spread tolerance and gravity
// are raised to 0.
TEST_F(WeaponKinds, WeaponKeywordsAndTheirUnits)
{
    eStuffWeapon* weapon = Weapon("{Range 10 200} {AimingTolerance 5} {SpreadTolerance -2} {Gravity -1} {Reactive}"
                                  "{Automatic} {AmmoLocked} {Foresight \"sight\"} {RecoveryTime 0.5} {RechargeTime 3}"
                                  "{RelaxationTime 2} {FireSound \"ak\"} {ReloadSound \"mag\"} {Fire \"x\"}"
                                  "{States {Fire \"shoot\"} {Can_Aim \"ready\"} {Unprepare \"down\"}}");
    ASSERT_NE(weapon, nullptr);
    const auto& set = weapon->GetDefaultParams();
    EXPECT_FLOAT_EQ(set.aimRange, 200.0f);
    EXPECT_FLOAT_EQ(set.maxRange, 4000.0f);
    EXPECT_FLOAT_EQ(set.recoveryTime, 0.5f);
    EXPECT_FLOAT_EQ(set.rechargeTime, 3.0f);
    EXPECT_NEAR(weapon->aimingTolerance, 0.0872665f, 1e-7f);
    EXPECT_EQ(weapon->spreadTolerance, 0.0f);
    EXPECT_EQ(weapon->gravity, 0.0f);
    // The whole word is compared, so a keyword that set one bit too many would show here.
    EXPECT_EQ(weapon->flags, uint32_t(eStuffWeapon::FlagReactive | eStuffWeapon::FlagAutomatic |
                                      eStuffWeapon::FlagAmmoLocked));
    EXPECT_EQ(weapon->foresight, eTag("sight"));
    EXPECT_FLOAT_EQ(weapon->relaxationTime.centre, 2.0f);
    EXPECT_FLOAT_EQ(weapon->relaxationTime.spread, 0.0f);
    // Sound names are given short and stored with their folder in front, a different one for
    // firing and for reloading.
    EXPECT_EQ(weapon->fireSound, "weapon/shot/ak");
    EXPECT_EQ(weapon->reloadSound, "weapon/reload/mag");
    // The value comes from the States block; the Fire word outside it, with "x", does not end up
    // here.
    EXPECT_EQ(weapon->states[eStuffWeapon::StateFire], eTag("shoot"));
    EXPECT_EQ(weapon->states[eStuffWeapon::StateCanAim], eTag("ready"));
    EXPECT_EQ(weapon->states[eStuffWeapon::StateUnprepare], eTag("down"));
    EXPECT_TRUE(weapon->states[eStuffWeapon::StatePrepare].IsEmpty());
    // A weapon without bullets has bursts of exactly one, short or long, and a range factor of 0.5
    // where bullet weapons default to 0.33.
    EXPECT_EQ(weapon->GetBurst(false).centre, 1.0f);
    EXPECT_EQ(weapon->GetBurst(true).centre, 1.0f);
    EXPECT_EQ(weapon->GetBurst(true).spread, 0.0f);
    EXPECT_EQ(weapon->GetBurstRangeKoef(), 0.5f);
}

// A kind with no blocks shows the defaults, where 0.17453292 is 10 degrees in radians. The second
// kind repeats its keywords to show what a missing or zero number does.
TEST_F(WeaponKinds, DefaultsAndTheOptionalNumbers)
{
    eStuffWeapon* plain = Weapon("");
    EXPECT_EQ(plain->GetDefaultParams().maxRange, 1e38f);
    EXPECT_NEAR(plain->aimingTolerance, 0.17453292f, 1e-8f);
    EXPECT_EQ(plain->gravity, 1.0f);
    Stuff::UnloadAll();
    // MaxRange without a number puts the unlimited 1e38 back instead of keeping the 100 units from
    // the word before. Reactive alone sets its flag, and Reactive 0 clears it again.
    eStuffWeapon* weapon = Weapon("{MaxRange 5} {MaxRange} {Reactive} {Reactive 0}");
    EXPECT_EQ(weapon->GetDefaultParams().maxRange, 1e38f);
    EXPECT_EQ(weapon->flags & eStuffWeapon::FlagReactive, 0u);
}

// Blocks act in file order. A Parameters block makes an entry for its tag text if there is none,
// starting from the default set as it stands, then writes into the set that a lookup of its tags
// finds, which may be an earlier entry's. A lookup takes the first entry whose tags are all among
// those asked for, in any order, and falls back to the default set.
TEST_F(WeaponKinds, ParameterSetsByAmmunition)
{
    eStuffWeapon* weapon = Weapon("{AimRange 10} {Parameters \"he\" {AimRange 20}} {Parameters \"he tracer\" {MaxRange 7}}"
                                  "{Parameters \"ap\" {AimRange 100}} {AimRange 50} {Parameters \"ap\" {RecoveryTime 4}}"
                                  "{Parameters \"b a\" {AimRange 1}} {Parameters \"a b\" {AimRange 2}}");
    const auto& list = weapon->GetParamsList();
    // Entries are told apart by their text, so "b a" and "a b" are two, although a lookup treats
    // them alike.
    ASSERT_EQ(list.entries.size(), 5u) << "he, he tracer, ap, b a, a b: the second ap block is the same entry";
    auto aimOf = [weapon](const char* tags) { return weapon->GetParamsByAmmo(Words(tags))->aimRange; };
    EXPECT_EQ(aimOf(""), 1000.0f) << "no tags: the default set";
    EXPECT_EQ(aimOf("ball"), 1000.0f) << "no entry matches";
    EXPECT_EQ(weapon->GetParamsByAmmo(Words("he tracer")), list.entries[0].params.Get())
        << "the he entry comes first and all its tags are there";
    // The he set began at 200 and its block made it 400; then AimRange 50 moved the default from
    // 200 to 1000, and that change was written over the 400.
    EXPECT_EQ(aimOf("he"), 1000.0f) << "the later default write overwrote the block's 400";
    EXPECT_EQ(weapon->GetParamsByAmmo(Words("tracer he"))->maxRange, 140.0f)
        << "the he tracer block wrote the set its filter finds: the he set";
    EXPECT_EQ(list.entries[1].params->maxRange, 1e38f) << "its own entry kept the default's values";
    // A default write after a block reaches the block's set when it changes a value.
    EXPECT_EQ(aimOf("ap"), 1000.0f);
    // The second ap block came after the default's change, so its recovery time stands beside the
    // aim range of 1000.
    EXPECT_EQ(weapon->GetParamsByAmmo(Words("ap"))->recoveryTime, 4.0f);
    // Both blocks wrote here in turn: 1 metre made it 20, then 2 metres made it 40. The a b entry
    // kept the 1000 it was copied with.
    EXPECT_EQ(aimOf("a b"), 40.0f) << "the b a entry matches first, and the a b block wrote into it";
    EXPECT_EQ(list.entries[4].params->aimRange, 1000.0f) << "reached by no lookup that the b a entry takes";
}

TEST_F(WeaponKinds, AStatesBlockWithAnotherWordIsFatal)
{
    // AimRange is a good word for a weapon but names no state, so inside States it is refused.
    EXPECT_FATAL(Weapon("{States {Fire \"a\"} {AimRange \"b\"}}"), "unexpected token");
}

// Inside Special, a bare switch word means on and a 0 means off, while damage takes a centre and
// an optional spread. Accuracy starts at 1 and must be positive, so zero and negative values end
// the load.
TEST_F(WeaponKinds, TheSpecialBlockOfAWeapon)
{
    eStuffWeapon* weapon = Weapon("{Special {PrepareTime 2} {damage 3 1} {throw_off} {throw_off_always 0}}");
    const auto* special = dynamic_cast<const Stuff::eSpecial_Weapon*>(weapon->special.Get());
    ASSERT_NE(special, nullptr);
    EXPECT_EQ(special->prepareTime, 2.0f);
    EXPECT_EQ(special->damage.centre, 3.0f);
    EXPECT_EQ(special->damage.spread, 1.0f);
    EXPECT_EQ(special->accuracy, 1.0f) << "the sniper's spread is divided by it";
    EXPECT_TRUE(special->throwOff);
    EXPECT_FALSE(special->throwOffAlways);
    Stuff::UnloadAll();
    EXPECT_FATAL(Weapon("{Special {accuracy 0}}"), "accuracy 0 must be above 0");
    // A load that ended fatally is unloaded like any other, so the next one does not meet its
    // leftovers.
    Stuff::UnloadAll();
    EXPECT_FATAL(Weapon("{Special {accuracy -2}}"), "must be above 0");
    Stuff::UnloadAll();
    EXPECT_EQ(dynamic_cast<const Stuff::eSpecial_Weapon*>(Weapon("{Special {accuracy 2.5}}")->special.Get())->accuracy,
              2.5f);
}

// One long text covers the bullet keywords, and a second, shorter one covers what happens when
// numbers are left out or both damages are given. Names are written in mixed case on purpose: the
// views and the curve must still be found in lower case.
TEST_F(WeaponKinds, BulletWeaponKeywords)
{
    eStuffWeaponBullet* weapon =
        Bullet("{Speed 800} {ProjectileDamage 50} {ProjectileDamageThreshold 0.5} {ZeroingAccuracy 0.8 0.6}"
               "{Burst {Min 2} {Noaiming} {Short 3 1} {Long 9} {RangeKoef 0.4}} {AimType curved} {Calibre 12}"
               "{DisableRicochet} {TraceFreq 0.25} {RicochetEnergyDamping {90 0} {0 1}} {LockFireDistanceTime 2}"
               "{bullet_view \"Fx/Shell\" {tail \"fx/smoke\"}} {Curve \"RIFLE\"} {Short 99}");
    ASSERT_NE(weapon, nullptr);
    const eBulletParams& set = *weapon->GetBulletParams(eTags::Empty());
    // Metres per second become units per millisecond: 800 x 20 / 1000 = 16.
    EXPECT_FLOAT_EQ(weapon->speed, 16.0f);
    EXPECT_FLOAT_EQ(set.projectileDamage, 50.0f);
    EXPECT_FLOAT_EQ(set.healthDamage, 2000.0f) << "50 x 1 / 0.025";
    // The 0.5 in the text lies below the lowest threshold kept, which is 1.
    EXPECT_EQ(set.projectileDamageThreshold, 1.0f);
    // The list begins with 1 for the first shot, whatever the text gives; the given numbers follow
    // it.
    EXPECT_EQ(weapon->zeroingAccuracy, (std::vector<float>{1.0f, 0.8f, 0.6f}));
    EXPECT_EQ(weapon->burstMin, 2);
    EXPECT_TRUE(weapon->noAiming);
    // The Short 99 after the Burst block has no effect here, because only the words inside the
    // block set the burst.
    EXPECT_EQ(weapon->GetBurst(false).centre, 3.0f);
    EXPECT_EQ(weapon->GetBurst(false).spread, 1.0f);
    EXPECT_EQ(weapon->GetBurst(true).centre, 9.0f);
    EXPECT_EQ(weapon->GetBurst(true).spread, 0.0f);
    EXPECT_FLOAT_EQ(weapon->GetBurstRangeKoef(), 0.4f);
    EXPECT_EQ(weapon->aimType, eStuffWeaponBullet::AimCurved);
    EXPECT_EQ(weapon->calibre, 12.0f);
    EXPECT_TRUE(weapon->disableRicochet);
    EXPECT_EQ(set.traceFreq, 0.25f);
    // The table is given from 90 degrees down to 0. At 45 degrees, 0.7853982 radians, it lies
    // halfway between 1 and 0.
    EXPECT_NEAR(set.ricochetEnergyDamping.GetLinear(0.7853982f), 0.5f, 1e-6f) << "degrees to radians, sorted";
    EXPECT_EQ(weapon->lockFireDistanceTime, 2.0f);
    EXPECT_EQ(weapon->view.viewName, "fx/shell");
    EXPECT_EQ(weapon->view.trailName, "fx/smoke");
    // The tail was given without a locator, so it hangs on the root.
    EXPECT_EQ(weapon->view.trailLocator, eTag("root"));
    EXPECT_EQ(set.curve, eWeaponDamageCurves::Find(eTag("rifle")));

    Stuff::UnloadAll();
    eStuffWeaponBullet* other = Bullet("{ProjectileDamage 50} {HealthDamage 30} {ZeroingAccuracy}");
    const eBulletParams& second = *other->GetBulletParams(eTags::Empty());
    // ProjectileDamage 50 alone would make this 2000, as above; the explicit HealthDamage after it
    // replaces that value.
    EXPECT_EQ(second.healthDamage, 30.0f);
    EXPECT_EQ(second.projectileDamage, 50.0f) << "no longer near 0: kept";
    EXPECT_EQ(other->zeroingAccuracy, (std::vector<float>{1.0f}));
    EXPECT_EQ(other->GetDefaultParams().maxRange, 1e38f);
    EXPECT_EQ(other->GetBurstRangeKoef(), 0.33f);
}

// The damage is the set's value times the curve over the aim range, cut to the clip; a damage
// table, where there is one, takes the place of all that. The sets t and z start as copies of the
// default, so they differ from it only by the table and by the zero aim range.
TEST_F(WeaponKinds, ProjectileDamageByDistance)
{
    eStuffWeaponBullet* weapon = Bullet("{AimRange 100} {ProjectileDamage 40} {ProjectileDamageClip 30} {Curve \"rifle\"}"
                                        "{Parameters \"t\" {ProjectileDamageTable {100 2} {0 10}}}"
                                        "{Parameters \"z\" {AimRange 0}}");
    const eBulletParams& set = *weapon->GetBulletParams(eTags::Empty());
    const struct
    {
        float metres;
        float damage;
    } rows[] = {{0, 30}, {50, 30}, {100, 20}, {150, 10}, {300, 0}};
    for (const auto& row : rows)
        EXPECT_FLOAT_EQ(set.GetProjectileDamage(row.metres * 20.0f), row.damage) << row.metres;
    EXPECT_EQ(set.GetProjectileDamage(std::numeric_limits<float>::infinity()), 0.0f)
        << "past every distance: the curve's end, not the muzzle's value";
    const eBulletParams& table = *weapon->GetBulletParams(Words("t"));
    // Halfway between 10 at the muzzle and 2 at 100 m lies 6, although the text lists the far
    // point first. Beyond the last point its value holds.
    EXPECT_FLOAT_EQ(table.GetProjectileDamage(50 * 20.0f), 6.0f) << "the table alone, no clip, no curve";
    EXPECT_FLOAT_EQ(table.GetProjectileDamage(500 * 20.0f), 2.0f);
    const eBulletParams& noRange = *weapon->GetBulletParams(Words("z"));
    // An aim range of 0 gives nothing to divide the distance by, so the curve is read at its start
    // for any distance.
    EXPECT_FLOAT_EQ(noRange.GetProjectileDamage(0.0f), 30.0f) << "the curve at 0, clipped";
    EXPECT_FLOAT_EQ(noRange.GetProjectileDamage(400.0f), 30.0f);
}

// The ap block stands first, so its set is copied from a nearly untouched default. Each keyword
// after it changes the default, and the change must reach the ap set as well, for plain numbers,
// tables, the curve and the spreading alike.
TEST_F(WeaponKinds, BulletSetsTakeTheDefaultsChangesAfterTheirBlock)
{
    eStuffWeaponBullet* weapon = Bullet("{Parameters \"ap\" {TraceFreq 0.5}} {ProjectileDamage 10} {Curve \"rifle\"}"
                                        "{Spreading 2 {SpreadPower 3}} {TraceFreq 2} {ProjectileDamageTable {5 1}}"
                                        "{RicochetDamageClip 3} {RicochetEnergyDamping {10 1}} {OvermatchDamping {20 2}}");
    const eBulletParams& ap = *weapon->GetBulletParams(Words("ap"));
    const eBulletParams& plain = *weapon->GetBulletParams(eTags::Empty());
    EXPECT_TRUE(ap.projectileDamageTable == plain.projectileDamageTable);
    EXPECT_EQ(ap.ricochetDamageClip, 3.0f);
    EXPECT_TRUE(ap.ricochetEnergyDamping == plain.ricochetEnergyDamping);
    EXPECT_TRUE(ap.overmatchDamping == plain.overmatchDamping);
    // Guards the comparison above, which two empty tables would also pass.
    EXPECT_FALSE(ap.overmatchDamping.IsEmpty());
    EXPECT_EQ(ap.projectileDamage, 10.0f);
    // No HealthDamage is given, so it follows from the projectile damage: 10 / 0.025 = 400.
    EXPECT_FLOAT_EQ(ap.healthDamage, 400.0f) << "the six damage values travel together";
    EXPECT_EQ(ap.curve, eWeaponDamageCurves::Find(eTag("rifle")));
    EXPECT_EQ(ap.spreading.spreadRadius, 40.0f);
    EXPECT_EQ(ap.spreading.spreadPower, 3.0f);
    EXPECT_EQ(ap.traceFreq, 2.0f) << "the default's change overwrites the block's own value";
}

// The empty ap block comes last, so what its set holds can come only from the copy. The defaults
// are given values of their own beforehand. A field added to the set needs a value in the text and
// a comparison below, or a forgotten copy would go unseen.
TEST_F(WeaponKinds, AnAmmunitionSetStartsAsACopyOfEveryFieldOfTheDefaultSet)
{
    eStuffWeaponBullet* weapon =
        Bullet("{Range 10 20} {RecoveryTime 0.5} {RechargeTime 3} {Curve \"rifle\"} {TraceFreq 0.5}"
               "{ProjectileDamage 40} {HealthDamage 30} {ProjectileDamageClip 35} {ProjectileDamageThreshold 2}"
               "{HealthDamageClip 25} {ProjectileDamageTable {10 4} {0 8}} {RicochetDamageClip 6}"
               "{RicochetEnergyDamping {10 1}} {OvermatchDamping {20 2}} {Spreading 1 {SpreadPower 2}}"
               "{Parameters \"ap\"}");
    const eBulletParams& plain = *weapon->GetBulletParams(eTags::Empty());
    const eBulletParams& ap = *weapon->GetBulletParams(Words("ap"));
    // Were both names to reach one set, all the comparisons below would pass without proving a
    // copy.
    ASSERT_NE(&ap, &plain);
    EXPECT_EQ(ap.aimRange, plain.aimRange);
    EXPECT_EQ(ap.maxRange, plain.maxRange);
    EXPECT_EQ(ap.recoveryTime, plain.recoveryTime);
    EXPECT_EQ(ap.rechargeTime, plain.rechargeTime);
    EXPECT_EQ(ap.curve, plain.curve);
    EXPECT_EQ(ap.traceFreq, plain.traceFreq);
    EXPECT_EQ(ap.projectileDamage, plain.projectileDamage);
    EXPECT_EQ(ap.healthDamage, plain.healthDamage);
    EXPECT_EQ(ap.projectileDamageClip, plain.projectileDamageClip);
    EXPECT_EQ(ap.projectileDamageThreshold, plain.projectileDamageThreshold);
    EXPECT_EQ(ap.healthDamageClip, plain.healthDamageClip);
    EXPECT_TRUE(ap.projectileDamageTable == plain.projectileDamageTable);
    EXPECT_EQ(ap.ricochetDamageClip, plain.ricochetDamageClip);
    EXPECT_TRUE(ap.ricochetEnergyDamping == plain.ricochetEnergyDamping);
    EXPECT_TRUE(ap.overmatchDamping == plain.overmatchDamping);
    EXPECT_TRUE(ap.spreading == plain.spreading);
    EXPECT_FALSE(ap.overmatchDamping.IsEmpty()) << "the fields were set, so the copy shows";
}

// Without a Calibre word, the number comes from the first filling tag that starts with bullet, in
// any letter case. Reading stops at the first character that is no digit, so 9mm gives 9, and a 0x
// prefix is read as hexadecimal, so 0x1F gives 31. No number, or one too large, gives 0.
TEST_F(WeaponKinds, CalibreFromTheFilling)
{
    const struct
    {
        const char* filling;
        float calibre;
    } rows[] = {{"ammo bullet762", 762}, {"Bullet9mm x", 9},  {"bullet0x1F", 31},
                {"bullet", 0},           {"bulletx", 0},      {"bullet99999999999", 0},
                {"shell bullet5 bullet7", 5}, {"ammo", 0}};
    for (const auto& row : rows) {
        eStuffWeaponBullet* weapon = Bullet(std::string("{Filling \"") + row.filling + "\"}");
        EXPECT_EQ(weapon->calibre, row.calibre) << row.filling;
        // All rows use the same kind name, so each is unloaded before the next is loaded.
        Stuff::UnloadAll();
    }
    EXPECT_EQ(Bullet("{Calibre 20} {Filling \"bullet762\"}")->calibre, 20.0f) << "a given calibre stays";
}

// Unknown names and misplaced words stop the load with a message. Speed is fine for the weapon but
// not inside Burst, and the view's word is tail, not trail.
TEST_F(WeaponKinds, FatalWordsOfABulletWeapon)
{
    EXPECT_FATAL(Bullet("{Curve \"cannon\"}"), "Unknown curve");
    Stuff::UnloadAll();
    EXPECT_FATAL(Bullet("{AimType lobbed}"), "Unknown aim type");
    Stuff::UnloadAll();
    EXPECT_FATAL(Bullet("{Burst {Short 2} {Speed 3}}"), "unexpected token");
    Stuff::UnloadAll();
    EXPECT_FATAL(Bullet("{bullet_view \"a\" {trail \"b\"}}"), "unexpected token");
}

// Reads a full Spreading block, then uses the result to check the radius and the merging of
// changes. Lengths turn from metres into units, the angle into radians and burst accuracy from
// percent into fractions, so 100 80 60 becomes 1, 0.8 and 0.6.
TEST_F(WeaponKinds, TheAccuracyModifier)
{
    eStuffWeaponBullet* weapon =
        Bullet("{Spreading 1 {SpreadYAdjust 90} {BurstAccuracy 100 80 60} {RadiusFunction 1 2 0 1}"
               "{SpreadXYRatio 0.5} {BurstRecoveryTime 1.5} {BurstSpreadDelta 0.1} {BurstSpreadCount 4}"
               "{BurstSpreadWidth 0.2}} {Range 50 100}");
    const Actor::Weapon::eModifier& m = weapon->GetBulletParams(eTags::Empty())->spreading;
    EXPECT_EQ(m.spreadRadius, 20.0f);
    EXPECT_FLOAT_EQ(m.spreadYAdjust, 1.5707965f);
    ASSERT_EQ(m.burstAccuracy.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(m.burstAccuracy[i], 1.0f - 0.2f * float(i));
    // The four numbers are two points, (1, 2) and (0, 1), and are kept sorted by x; the point at 0
    // therefore comes first.
    ASSERT_EQ(m.radiusFunction.Size(), 2u);
    EXPECT_EQ(m.radiusFunction[0].x, 0.0f);
    EXPECT_EQ(m.radiusFunction[1].y, 2.0f);
    EXPECT_EQ(m.spreadXYRatio, 0.5f);
    EXPECT_EQ(m.spreadPower, 1.0f);
    EXPECT_EQ(m.burstRecoveryTime, 1.5f);
    EXPECT_FLOAT_EQ(m.burstSpreadDelta, 2.0f);
    EXPECT_EQ(m.burstSpreadCount, 4);
    EXPECT_FLOAT_EQ(m.burstSpreadWidth, 4.0f);
    // The radius: the function at d / range times the spread radius.
    EXPECT_FLOAT_EQ(m.GetRadius(500.0f, 1000.0f), 30.0f);
    EXPECT_FLOAT_EQ(m.GetRadius(500.0f, 0.0f), 20.0f) << "no range: the muzzle's value";

    Actor::Weapon::eModifier derived = m;
    // ApplyChanges takes the state before and the state after, and copies only the fields in which
    // the two differ. Equal arguments therefore leave the object as it was.
    derived.ApplyChanges(m, m);
    EXPECT_TRUE(derived == m) << "an unchanged override keeps every field";
    Actor::Weapon::eModifier changed = m;
    changed.spreadPower = 2.0f;
    Actor::Weapon::eModifier own;
    own.spreadRadius = 7.0f;
    // Before and after differ in spreadPower alone. The radius is 20 in both, so the 7 set here is
    // not touched.
    own.ApplyChanges(m, changed);
    EXPECT_EQ(own.spreadPower, 2.0f);
    EXPECT_EQ(own.spreadRadius, 7.0f) << "unchanged in the override: its own value";
}

// Checks the projectile's own keywords beside the base ones. Trace is a block with its own words:
// a Length or View outside it does not describe the tracer, and a word it does not know is fatal.
TEST_F(WeaponKinds, BulletDescriptions)
{
    eStuffBullet* bullet = eStuffBullet::FromStuff(
        Load("bullet", "{Cumulative 2} {Trace {Length 3}} {Length 9} {ApplyProjectile} {DetonationThickness 100}"
                       "{View \"Fx/Tracer\" {tail \"fx/smoke\" \"tail_bone\"}} {Mass 2}"));
    ASSERT_NE(bullet, nullptr);
    // Metres to units again: 2 x 20 = 40, and the trace length below is 3 x 20 = 60.
    EXPECT_EQ(bullet->cumulative, 40.0f);
    EXPECT_EQ(bullet->traceLength, 60.0f) << "only the Length inside Trace counts";
    EXPECT_TRUE(bullet->applyProjectile);
    EXPECT_EQ(bullet->detonationThickness.Get(Damage::eEnergy::UnitProjective), 100.0f);
    EXPECT_EQ(bullet->view.viewName, "fx/tracer");
    // The second string after tail names the locator and replaces the default root.
    EXPECT_EQ(bullet->view.trailLocator, eTag("tail_bone"));
    EXPECT_EQ(bullet->mass, 2.0f) << "the base's keywords too";
    EXPECT_EQ(bullet->GetTraceSprite(), nullptr) << "no tracer without a Trace View";
    Stuff::UnloadAll();
    EXPECT_FALSE(eStuffBullet::FromStuff(Load("bullet", "{ApplyProjectile 0}"))->applyProjectile);
    Stuff::UnloadAll();
    EXPECT_FATAL(Load("bullet", "{Trace {Speed 2}}"), "unexpected token");
}

// The child starts from the pattern and then changes one of its ammunition sets. Were the sets
// shared between the two, the child's 600 would show up in the pattern and in every other kind
// made from it.
TEST_F(WeaponKinds, ADerivedKindGetsItsOwnCopiesOfTheSets)
{
    Put("base.pattern", "{weapon_bullet {AimRange 10} {Parameters \"ap\" {AimRange 20}} {Speed 100}}");
    Put("child.gun", "{from \"base pattern\" {Parameters \"ap\" {AimRange 30}}}");
    Stuff::LoadAll();
    auto* base = eStuffWeaponBullet::FromStuff(Find("base pattern"));
    auto* child = eStuffWeaponBullet::FromStuff(Find("child"));
    ASSERT_TRUE(base && child);
    // Inherited from the pattern: 100 m/s is 100 x 20 / 1000 = 2 units per millisecond.
    EXPECT_EQ(child->speed, 2.0f);
    EXPECT_EQ(child->GetParamsByAmmo(Words("ap"))->aimRange, 600.0f);
    EXPECT_EQ(base->GetParamsByAmmo(Words("ap"))->aimRange, 400.0f) << "the pattern's set is untouched";
    EXPECT_NE(&child->GetDefaultParams(), &base->GetDefaultParams());
}

} // namespace

namespace {

// Saves one set into memory and returns the text. What is written depends on the reference in
// force at the call: a new set by default, or the one named by an eReferenceScope that is still
// alive.
std::string SavedText(eStuffWeapon::eStuffWeaponParams& set)
{
    // The stream is declared outside the inner block, so the writer is closed and destroyed before
    // the bytes are read.
    IO::eMemoryStream out;
    {
        eSDLWriter writer(out);
        DDA::SaveAll(set, writer);
        EXPECT_TRUE(writer.Close());
    }
    // The length is passed explicitly, as the stream's bytes need not end in a zero.
    return std::string(reinterpret_cast<const char*>(out.GetData()), size_t(out.GetLength()));
}

// The ap set copies Range, RecoveryTime and the curve from the default and changes only its aim
// range and trace frequency. Saved against the default, just those two may appear, though the
// copied values do differ from a new set.
TEST_F(WeaponKinds, ASetIsSavedAsItsDifferencesFromTheReference)
{
    eStuffWeaponBullet* weapon = Bullet("{Range 10 20} {RecoveryTime 0.5} {TraceFreq 0.5} {Curve \"rifle\"}"
                                        "{Parameters \"ap\" {AimRange 15} {TraceFreq 0.25}}");
    auto& plain = weapon->GetDefaultParams();
    auto& ap = *weapon->GetParamsByAmmo(Words("ap"));
    const std::string alone = SavedText(plain);
    for (const char* word : {"recovery_time", "aim_range", "max_range", "trace_freq"})
        EXPECT_NE(alone.find(word), std::string::npos) << word << " differs from a new set: " << alone;
    EXPECT_EQ(alone.find("recharge_time"), std::string::npos) << alone;
    EXPECT_EQ(alone.find("curve"), std::string::npos) << "shown, never saved: " << alone;
    {
        // The default set is the reference until this block ends, so the text must be made inside
        // it.
        const eStuffWeapon::eStuffWeaponParams::eReferenceScope scope(plain);
        const std::string differences = SavedText(ap);
        // The set holds 300 units; saving turns them back into the 15 of the item file.
        EXPECT_NE(differences.find("aim_range 15"), std::string::npos) << "in metres: " << differences;
        EXPECT_NE(differences.find("trace_freq"), std::string::npos) << differences;
        EXPECT_EQ(differences.find("max_range"), std::string::npos) << differences;
        EXPECT_EQ(differences.find("recovery_time"), std::string::npos) << differences;
    }
    DDA::eValue value;
    // The curve is left out of the saved text, yet it must still be readable as a property by its
    // path.
    EXPECT_TRUE(DDA::GetProperty(plain, DDA::ePropertyPath("curve"), value, nullptr));
}

} // namespace
