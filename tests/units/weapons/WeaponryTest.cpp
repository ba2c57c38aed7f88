// Weapon places, mounted weapons, the weaponry and ammunition over item kinds
// read from small files: the attack table, aim slots, accuracy by motion, the
// place and weaponry keywords and their fatal values, the quant's order with
// recording aimers and shooters, list changes during the quant, the
// synchronised state by mp_syncLevel, the hand that throws, and the
// ammunition's timers and saves.
#include "units/weapons/eAmmo.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponMechanics.h"
#include "units/weapons/eWeaponPlace.h"
#include "units/weapons/eWeaponry.h"
#include "units/weapons/eStuffWeapon.h"
#include "units/weapons/eWeaponDamageCurve.h"

#include "WeaponFixture.h"
#include "core/XRnd.h"
#include "core/eCRC32.h"
#include "core/eConsoleVar.h"
#include "core/eQuantControl.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eGameEntity.h"
#include "io/eIOStreamMemory.h"
#include "scene/eSceneState.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eStuffObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace Actor::Weapon {
// Declared here by hand, so the type and namespace must match the definition or the link fails.
// The auto-lock test switches it to 1 and back, and SetUp sets it to 0 before each test.
extern Core::eConsoleVarInt g_autoLockTarget;
}

namespace {

using Actor::eWeapon;
using Actor::Weapon::ePlace;
using Actor::Weapon::eWeaponry;

// One log shared by the recording aimers and shooters, in the order they are called, so a test can
// compare the order of aiming and firing across several weapons. It outlives a test, which is why
// SetUp clears it.
std::vector<std::string>& Calls()
{
    static std::vector<std::string> calls;
    return calls;
}

// What the recording aimer answers. With 3 the weapon goes on to shoot in the same quant, and with
// 5 the shooter is told to hold, as the burst test shows by switching between the two.
int g_aimResult = 3;
// What the recording shooter answers when asked whether it waits for the fire state. The auto-lock
// test sets it, since the lock holds a target for a waiting shooter.
bool g_waitsForFireState = false;
// Run by a shooter's trigger, to change the list under the walk.
void (*g_onShot)(eWeapon&) = nullptr;
// Run when a shooter is told to stop (a reset), for the same.
void (*g_onStop)(eWeapon&) = nullptr;

// Stands in for a real aimer: it writes "aim" and the place's name to the log and returns
// g_aimResult, so a test decides the outcome of aiming without any geometry.
class eRecAimer : public Actor::Weapon::eWeaponAimer
{
public:
    using eWeaponAimer::eWeaponAimer;
    bool HasController() const override { return true; }
    int32_t Aim() override
    {
        Calls().push_back("aim " + m_weapon.GetPlace().GetName().Str());
        return g_aimResult;
    }
};

// Logs each update as "shoot", the place's name and 1 or 0 for the trigger, and counts one shot
// for each update with the trigger on. No projectile or timing is involved, so a quant with a good
// aim is exactly one shot.
class eRecShooter : public Actor::Weapon::eShooter
{
public:
    using eShooter::eShooter;
    void Update(bool trigger) override
    {
        Calls().push_back("shoot " + m_weapon.GetPlace().GetName().Str() + (trigger ? " 1" : " 0"));
        firing = trigger;
        // An update without the trigger counts no shot. It comes both from a weapon's reset and
        // from the quant's walk over weapons that may not fire, so g_onStop can run more than once
        // for one weapon in a quant.
        if (!trigger) {
            if (g_onStop)
                g_onStop(m_weapon);
            return;
        }
        // Counted before the hook runs, so a hook sees the shot that called it. The weapon
        // compares this count with its shot goal to end a burst.
        ++shotCount;
        if (g_onShot)
            g_onShot(m_weapon);
    }
    bool IsWaitingForFireState() const override { return g_waitsForFireState; }
};

// Fixture for weaponries without a unit around them. Tests make a kind with Kind, read places with
// Read, put the kind on a place with Mount, then drive Attack and Quant by hand and look at the
// log or the weapon.
class Weaponry : public StuffTest::eWeaponFixture
{
protected:
    // The factories must be set before a test mounts its first weapon, or that weapon would not
    // get the recording aimer and shooter. The globals are set again here because they keep their
    // values from one test to the next.
    void SetUp() override
    {
        eWeaponFixture::SetUp();
        Actor::Weapon::RegisterWeaponry();
        Actor::Weapon::SetAimerFactory([](eWeapon& w) -> Actor::Weapon::eWeaponAimer* { return new eRecAimer(w); });
        Actor::Weapon::SetShooterFactory([](eWeapon& w) -> Actor::Weapon::eShooter* { return new eRecShooter(w); });
        eQuantControl::Instance().SetGameTime(10000);
        // The clock counts milliseconds, so 20 here makes 50 quants a second. The times in the
        // ammunition tests are worked out from this: 0.5 s is 25 quants and 3 s is 150.
        eQuantControl::Instance().SetQuantPeriod(20);
        Calls().clear();
        g_aimResult = 3;
        g_waitsForFireState = false;
        g_onShot = nullptr;
        g_onStop = nullptr;
        Actor::Weapon::g_autoLockTarget.value = 0;
        Entity::mp_syncLevel.value = 1;
    }
    void TearDown() override
    {
        Entity::mp_syncLevel.value = 1;
        // Removed here as well as in the trace test, because a failed ASSERT leaves that test
        // early and its sink would stay set for the tests after it.
        eSyncer::SetTraceSink(nullptr);
        Actor::Weapon::ReleaseWeaponry();
        eWeaponFixture::TearDown();
    }

    // Writes a gun file and loads the item kinds again, so the kind can be found by its name
    // without the extension. The range ends at 200, which the targets at 50, 150 and 300 are
    // placed around: inside half of it, inside it and beyond it.
    eStuffWeapon* Kind(const std::string& name, const std::string& blocks)
    {
        Put(name + ".gun", "{weapon_bullet {Curve \"rifle\"} {Range 10 200} " + blocks + "}");
        Stuff::LoadAll();
        return eStuffWeapon::FromStuff(Find(name.c_str()));
    }
    // A weaponry read from text, with a weapon item of the kind in each
    // place named.
    eWeaponry* Read(const std::string& text)
    {
        // The weaponry goes into m_owned, so the raw pointer handed back stays good to the end of
        // the test. One test can hold several weaponries side by side, as the save tests do with a
        // saved and a restored one.
        eWeaponry* weaponry = new eWeaponry();
        eSDLReader reader(eSDLSource{text});
        weaponry->Load(reader);
        m_owned.emplace_back(weaponry);
        return weaponry;
    }
    // Puts a new item of the kind on the place, loaded with the given rounds or empty when no
    // ammunition is passed. The weapon takes the item as its own, which sets the flag that the
    // trace test reads as 0x20.
    static void Mount(ePlace& place, eStuff* kind, eStuff* ammo = nullptr, int32_t rounds = 0)
    {
        place.EnsureWeapon().SetItem(new Inventory::eItem(eStuffObject(kind, 1, ammo, rounds)), true);
        // Without the rebuild the new weapon would not be in the weaponry's list, and GetWeapons
        // and GetCurrentWeapon would not give it.
        if (place.GetOwner())
            place.GetOwner()->RebuildWeapons();
    }
    // Moves the clock by 20 ms a quant and nothing else. No weapon or ammunition is stepped, so a
    // test must call Quant afterwards to see a timer run out.
    static void Advance(int quants = 1)
    {
        for (int i = 0; i < quants; ++i)
            eQuantControl::Instance().AdvanceTime();
    }

    std::vector<std::unique_ptr<eWeaponry>> m_owned;
};

const eTarget kNear(Vector3(50.0f, 0.0f, 0.0f));
const eTarget kMiddle(Vector3(150.0f, 0.0f, 0.0f));
const eTarget kFar(Vector3(300.0f, 0.0f, 0.0f));

TEST_F(Weaponry, AttackChoosesTheShotGoalByModeAndKind)
{
    const struct
    {
        const char* blocks;
        int mode;
        const eTarget* target;
        int goal;
    } rows[] = {
        {"{Burst {Short 3 1} {Long 9}}", 2, &kNear, 1},              // not automatic: one shot whatever the burst
        {"{Automatic} {Burst {Short 3} {Long 9}}", 2, &kNear, 3},    // base 3, spread 0: 3.5 gives 3
        {"{Automatic} {Burst {Short 3} {Long 9}}", 3, &kNear, 9},
        {"{Automatic} {Burst {Short 3} {Long 9}}", 4, &kNear, 9},    // inside half the range: long
        {"{Automatic} {Burst {Short 3} {Long 9}}", 4, &kMiddle, 3},  // inside the range: short
        {"{Automatic} {Burst {Short 3} {Long 9}}", 4, &kFar, 1},     // beyond the range: one shot
        {"{Automatic} {Burst {Short 3} {Long 9}}", 1, &kFar, 1},
        {"{Automatic} {Burst {Short 3} {Long 9}}", 5, &kNear, 0},    // until reset
        {"{Automatic}", 0, &kNear, 1},                               // no count below 1
    };
    int n = 0;
    for (const auto& row : rows) {
        // A new name for each row, k1, k2 and so on, so that a row cannot pick up the kind an
        // earlier row loaded.
        eStuffWeapon* kind = Kind("k" + std::to_string(++n), row.blocks);
        ASSERT_NE(kind, nullptr) << row.blocks;
        eWeaponry* weaponry = Read("{Place \"gun\"}");
        Mount(*weaponry->GetPlaces()[0], kind);
        eWeapon* weapon = weaponry->GetCurrentWeapon();
        ASSERT_NE(weapon, nullptr);
        // The third argument is the requester, checked below as 3. The goal is fixed by this call
        // alone, with no quant run, so the rows test the choice of the goal and not the firing.
        weapon->Attack(*row.target, row.mode, 3);
        EXPECT_EQ(weapon->GetShotGoal(), row.goal) << row.blocks << " mode " << row.mode;
        EXPECT_EQ(weapon->GetRequester(), 3);
        EXPECT_EQ(weapon->GetAimSlot(), 0);
    }
}

TEST_F(Weaponry, AnAttackDuringABurstCountsFromTheShooterAndTakesTheSlotAgain)
{
    eStuffWeapon* kind = Kind("k", "{Automatic} {Burst {Short 3}}");
    eWeaponry* weaponry = Read("{Place \"gun\"}");
    Mount(*weaponry->GetPlaces()[0], kind);
    eWeapon& weapon = *weaponry->GetCurrentWeapon();
    weapon.Attack(kNear, 2, 3);
    // The count is set by hand in place of two fired quants. The new goal is then the 2 shots
    // already out plus the short burst of 3, which gives 5, so the second attack still gets its
    // full burst.
    weapon.GetShooter().shotCount = 2;
    weapon.Attack(kMiddle, 2, 2);
    EXPECT_EQ(weapon.GetShotGoal(), 5);
    EXPECT_EQ(weapon.GetAimSlot(), 0);
    // The weapon held slot 0 and the second attack leaves it with slot 0 again. A mask of 1 shows
    // that no second bit was taken for the same weapon.
    EXPECT_EQ(weaponry->AimSlotMask(), 1u);
    EXPECT_EQ(weapon.GetTarget().GetStoredPosition().x, 150.0f);
}

TEST_F(Weaponry, AimSlotsGoToTheLowestFreeBitAndNoneAfterThirtyTwo)
{
    // An empty block gives a kind that is not automatic and has no burst, which is enough here
    // since only the slots are looked at.
    eStuffWeapon* kind = Kind("k", "");
    eWeaponry* weaponry = Read("{Place \"a\"} {Place \"b\"}");
    Mount(*weaponry->GetPlaces()[0], kind);
    Mount(*weaponry->GetPlaces()[1], kind);
    eWeapon& a = *weaponry->GetWeapons()[0];
    eWeapon& b = *weaponry->GetWeapons()[1];
    a.Attack(kNear, 1, 3);
    b.Attack(kNear, 1, 3);
    EXPECT_EQ(a.GetAimSlot(), 0);
    EXPECT_EQ(b.GetAimSlot(), 1);
    // Slot 0 goes back and slot 1 stays with the other weapon, so the mask is binary 10, which is
    // 2. The next attack takes the lowest free bit, 0, and not the one after the highest in use.
    a.Reset(1);
    EXPECT_EQ(weaponry->AimSlotMask(), 2u);
    a.Attack(kNear, 1, 3);
    EXPECT_EQ(a.GetAimSlot(), 0);

    // AimSlotMask gives a reference to the weaponry's own mask, so the test can mark all 32 slots
    // as taken without mounting 32 weapons.
    weaponry->AimSlotMask() = 0xFFFFFFFFu;
    b.Reset(1); // frees bit 1
    // The reset has just cleared bit 1, leaving 0xFFFFFFFD. The mask is filled again so that the
    // next attack really finds nothing free.
    weaponry->AimSlotMask() = 0xFFFFFFFFu;
    b.Attack(kNear, 1, 3);
    EXPECT_EQ(b.GetAimSlot(), eWeapon::kNoAimSlot);
    EXPECT_EQ(weaponry->AimSlotMask(), 0xFFFFFFFFu);
    Calls().clear();
    // The weapon with no slot is left out of aiming while the other, which still holds slot 0,
    // aims once in the same quant.
    weaponry->Quant();
    EXPECT_EQ(std::count(Calls().begin(), Calls().end(), "aim b"), 0) << "no slot: it does not aim";
    EXPECT_EQ(std::count(Calls().begin(), Calls().end(), "aim a"), 1);
    b.Reset(1);
    EXPECT_EQ(weaponry->AimSlotMask() | 2u, 0xFFFFFFFFu) << "a weapon without a slot frees none";
    // Bits 0 to 30 are taken here, so the highest bit is the one left. This is the upper end of
    // the range, and the empty mask on the next line is the lower end.
    EXPECT_EQ(Actor::Weapon::LowestFreeSlot(0x7FFFFFFFu), 31);
    EXPECT_EQ(Actor::Weapon::LowestFreeSlot(0u), 0);
}

TEST_F(Weaponry, AutoLockKeepsTheTargetOfAWaitingShooterAgainstAimOnly)
{
    eStuffWeapon* kind = Kind("k", "");
    eWeaponry* weaponry = Read("{Place \"gun\"}");
    Mount(*weaponry->GetPlaces()[0], kind);
    eWeapon& weapon = *weaponry->GetCurrentWeapon();
    weapon.Attack(kNear, 1, 3);
    // Both conditions are needed for the lock: a shooter that waits for the fire state and the
    // console variable at 1.
    g_waitsForFireState = true;
    Actor::Weapon::g_autoLockTarget.value = 1;
    // The call is ignored as a whole: the target stays at 50 and the requester stays 3. The attack
    // that follows is not held back by the lock and moves the target to 300.
    weapon.AimAt(kFar);
    EXPECT_EQ(weapon.GetTarget().GetStoredPosition().x, 50.0f);
    EXPECT_EQ(weapon.GetRequester(), 3);
    weapon.Attack(kFar, 1, 2);
    EXPECT_EQ(weapon.GetTarget().GetStoredPosition().x, 300.0f);
    Actor::Weapon::g_autoLockTarget.value = 0;
    // With the lock off the same call goes through although the shooter is still waiting. It
    // leaves requester 1 and fire mode 0, which tells plain aiming from an attack.
    weapon.AimAt(kMiddle);
    EXPECT_EQ(weapon.GetRequester(), 1);
    EXPECT_EQ(weapon.GetFireMode(), 0);
}

// ---- accuracy by motion

Actor::Weapon::eAccuracyByMotion Record(const std::string& blocks)
{
    // The blocks are read straight into a bare record, with no place or weapon around it, so the
    // tests can feed Update with positions, directions and times of their own.
    Actor::Weapon::eAccuracyByMotion record;
    eSDLReader reader(eSDLSource{blocks});
    record.Load(reader);
    return record;
}

// The record's saved text, and the record read back from it on its definition.
std::string SavedText(const Actor::Weapon::eAccuracyByMotion& record)
{
    IO::eMemoryStream out;
    {
        eSDLWriter writer(out);
        record.Save(writer);
        EXPECT_TRUE(writer.Close());
    }
    // Read after the writer has been closed and destroyed, so the stream holds the whole text. The
    // length is passed because the stream's bytes are not known to end in a zero.
    return std::string(reinterpret_cast<const char*>(out.GetData()), size_t(out.GetLength()));
}

// The definition is loaded first and the saved text on top of it, so the second load must add the
// state without upsetting the settings the first one made.
Actor::Weapon::eAccuracyByMotion ReadBack(const std::string& definition, const std::string& saved)
{
    Actor::Weapon::eAccuracyByMotion loaded = Record(definition);
    eSDLReader reader(eSDLSource{saved});
    loaded.Load(reader);
    return loaded;
}

TEST_F(Weaponry, TurningLowersAccuracyByTheDisorderStepAndStillnessRestoresIt)
{
    Actor::Weapon::eAccuracyByMotion record =
        Record("{maxangularspeed 45} {byangularspeed 0.5} {disordertime 1} {ordertime 2}");
    // 90 degrees a second, twice the maximum of 45, so the factor of 0.5 applies in full. In one
    // step of 20 ms the axis turns by 1.8 degrees.
    const float turn = 90.0f * 0.017453292f / 1000.0f; // radians per ms
    int32_t now = 0;
    float angle = 0.0f;
    const auto step = [&](bool turning) {
        now += 20;
        if (turning)
            angle += turn * 20.0f;
        record.Update(Vector3(0, 0, 0), Vector3(std::cos(angle), std::sin(angle), 0), now, 20);
    };
    // The first update gives the record a starting direction to measure from. It is made at time 0
    // and lowers nothing.
    record.Update(Vector3(0, 0, 0), Vector3(1, 0, 0), now, 20);
    // The five steps run from 20 to 100 ms. Falling from 1 to 0.5 takes the disorder time of 1 s,
    // so one quant of 20 ms costs 0.5 * 0.02 = 0.01, and just one such step has been taken by now.
    for (int i = 0; i < 5; ++i)
        step(true);
    EXPECT_FLOAT_EQ(record.value, 0.99f) << "the first angular sample comes 0.1 s after the first update";
    for (int i = 0; i < 4; ++i)
        step(true);
    EXPECT_NEAR(record.value, 0.95f, 1e-5f);
    // Four more steps brought the value to 0.95. Another sixty at 0.01 would take it to 0.35, so
    // the result of 0.5 shows that the factor is a floor.
    for (int i = 0; i < 60; ++i)
        step(true);
    EXPECT_NEAR(record.value, 0.5f, 1e-5f);
    // Still: the window's average falls to 0 once it holds only still samples.
    float before = record.value;
    for (int i = 0; i < 30; ++i) {
        step(false);
        // Recovery uses the order time of 2 s, so a quant gives back at most 0.5 * 0.02 / 2 =
        // 0.005. The check sets only an upper bound, since the value may still stand or fall while
        // turning samples remain in the window.
        EXPECT_LE(record.value - before, 0.005f + 1e-6f);
        before = record.value;
    }
    EXPECT_GT(record.value, 0.5f);
}

// Saved while the unit drives and turns, a record read back on its
// definition goes on to the bit as the one that was never saved.
TEST_F(Weaponry, AccuracySavedWhileMovingGoesOnAsTheUnsavedRecord)
{
    const std::string definition =
        "{maxlinearspeed 20} {bylinearspeed 0.5} {maxangularspeed 45} {byangularspeed 0.5} {disordertime 1} "
        "{ordertime 2}";
    Actor::Weapon::eAccuracyByMotion record = Record(definition);
    int32_t now = 10000;
    const auto step = [&now](Actor::Weapon::eAccuracyByMotion& r, int i) {
        // The axis swings to and fro while the position grows with the square of the quant number,
        // so both the linear and the angular speed keep changing. A constant speed could hide a
        // sample lost in the save.
        const float angle = 0.3f * std::sin(float(i) * 0.21f);
        r.Update(Vector3(float(i) * float(i) * 0.05f, 0.0f, 0.0f), Vector3(std::cos(angle), std::sin(angle), 0.0f),
                 now, 20);
    };
    int i = 0;
    for (; i < 37; ++i, now += 20)
        step(record, i);
    // Makes sure the save is taken while accuracy is lowered. With the value still at 1 the
    // comparison after the load would prove little.
    ASSERT_LT(record.value, 0.99f);
    // The loop has already moved now on to 10740, while the last update was made at 10720. The
    // game clock is set to that last update, so the save happens at the end of the quant just run.
    eQuantControl::Instance().SetGameTime(now - 20);
    const std::string saved = SavedText(record);
    Actor::Weapon::eAccuracyByMotion loaded = ReadBack(definition, saved);
    // Both records get the same quant number and time, so the save and load is the one difference
    // between them. The floats are compared exactly, without a tolerance, because a small drift
    // would already be a different state.
    for (int k = 0; k < 40; ++k, ++i, now += 20) {
        step(record, i);
        step(loaded, i);
        ASSERT_EQ(loaded.value, record.value) << "quant " << k << " after the load\n" << saved;
    }
}

// A gun that turns, stands still until it is fully accurate again and turns
// once more: saved after any quant (before its first update, back at full
// accuracy with speed samples still in its windows), the record read back
// on its definition goes on to the bit as the unsaved one.
TEST_F(Weaponry, AccuracySavedAfterAnyQuantOfTurnsAndRestGoesOnAsTheUnsavedRecord)
{
    // The short order time makes full recovery fit between the turns: the whole drop of 0.5 would
    // come back in 0.2 s, which is 10 quants, and the rest lasts 25.
    const std::string definition = "{maxangularspeed 45} {byangularspeed 0.5} {disordertime 1} {ordertime 0.2}";
    const auto axis = [](int i) {
        // Turning from quant 5 to 14 and from quant 40 to 54, still between.
        float angle = 0.0f;
        // The angle is summed again from the start for each call, so a quant gives the same vector
        // to the last bit whichever record asks for it. A turn in quant k shows from axis(k + 1)
        // on, and 0.03 rad in 20 ms is about 86 degrees a second, well above the maximum of 45.
        for (int k = 0; k < i; ++k)
            if ((k >= 5 && k < 15) || (k >= 40 && k < 55))
                angle += 0.03f;
        return Vector3(std::cos(angle), std::sin(angle), 0.0f);
    };
    constexpr int kQuants = 70;
    // Runs quants from "from" up to but not including "to", with the time worked out from the
    // quant number. Equal bounds run nothing, which the first round of the save loop depends on.
    const auto run = [&](Actor::Weapon::eAccuracyByMotion& r, int from, int to) {
        for (int i = from; i < to; ++i)
            r.Update(Vector3(100.0f, 200.0f, 10.0f), axis(i), 10000 + 20 * i, 20);
    };
    // The reference run: one record goes through the 70 quants without a save, and its value after
    // each is kept for the comparisons below.
    Actor::Weapon::eAccuracyByMotion unsaved = Record(definition);
    std::vector<float> values;
    for (int i = 0; i < kQuants; ++i) {
        run(unsaved, i, i + 1);
        values.push_back(unsaved.value);
    }
    ASSERT_LT(*std::min_element(values.begin(), values.end()), 0.99f) << "the turns lower the accuracy";
    int fullAgain = 0;
    // Quants 16 to 39 lie after the first turn and before the second. An exact 1.0 in there means
    // the case of a record back at full accuracy is really among the saves.
    for (int i = 16; i < 40; ++i)
        fullAgain += values[size_t(i)] == 1.0f ? 1 : 0;
    ASSERT_GT(fullAgain, 0) << "the rest gives full accuracy back before the second turn";
    // Starts at -1, where the record has had no update at all and the clock stands at 9980. It
    // ends at 68, so that at least quant 69 is left to compare after the load.
    for (int saveAfter = -1; saveAfter < kQuants - 1; ++saveAfter) {
        SCOPED_TRACE(saveAfter);
        Actor::Weapon::eAccuracyByMotion record = Record(definition);
        run(record, 0, saveAfter + 1);
        eQuantControl::Instance().SetGameTime(10000 + 20 * saveAfter);
        const std::string saved = SavedText(record);
        Actor::Weapon::eAccuracyByMotion loaded = ReadBack(definition, saved);
        for (int i = saveAfter + 1; i < kQuants; ++i) {
            run(loaded, i, i + 1);
            ASSERT_EQ(loaded.value, values[size_t(i)]) << "quant " << i << "\n" << saved;
        }
    }
}

TEST_F(Weaponry, WithoutAMaximumLinearMotionNeverLowersAccuracy)
{
    // The factor is given but {maxlinearspeed} is not. The position then moves 10 units a quant,
    // and the value must still be exactly 1 at the end.
    Actor::Weapon::eAccuracyByMotion record = Record("{bylinearspeed 0.2}");
    record.Update(Vector3(0, 0, 0), Vector3(1, 0, 0), 0, 20);
    for (int i = 1; i < 20; ++i)
        record.Update(Vector3(float(i) * 10.0f, 0, 0), Vector3(1, 0, 0), i * 20, 20);
    EXPECT_FLOAT_EQ(record.value, 1.0f);
}

TEST_F(Weaponry, AccuracyFactorsAndTimesThatSpreadsDivideByAreFatal)
{
    const struct
    {
        const char* blocks;
        const char* error;
    } rows[] = {
        {"{bylinearspeed 1.5}", "Accuracy must be <= 1"},
        {"{byangularspeed 2}", "Accuracy must be <= 1"},
        {"{bylinearspeed 0}", "Accuracy must be above 0"},
        {"{byangularspeed -0.5}", "Accuracy must be above 0"},
        {"{disordertime 0}", "time must be above 0"},
        {"{ordertime -1}", "time must be above 0"},
        {"{speed 3}", "unexpected token"},
    };
    for (const auto& row : rows)
        EXPECT_FATAL(Record(row.blocks), row.error);
    // This and the next line reach the checks through a weaponry's own text, to show that the
    // errors also come up from a block nested in a place.
    EXPECT_FATAL(Read("{ManualAccuracy 0}"), "ManualAccuracy must be above 0");
    EXPECT_FATAL(Read("{Place \"a\" {AccuracyByMotion {bylinearspeed 3}}}"), "Accuracy must be <= 1");
}

// ---- the weaponry's keywords

TEST_F(Weaponry, PlacesByNameSelectionAndTheObsoleteNumber)
{
    // The names differ only in case and mean the same place, so the second block adds to the first
    // instead of making a new place. Barrels come from the first block and the rotate flag from
    // the second.
    eWeaponry* twice = Read("{Place \"a\" {Barrels 2}} {Place \"A\" {Rotate}}");
    ASSERT_EQ(twice->GetPlaces().size(), 1u);
    EXPECT_EQ(twice->GetPlaces()[0]->barrels, 2);
    EXPECT_TRUE(twice->GetPlaces()[0]->HasFlag(ePlace::FlagRotate));
    EXPECT_TRUE(twice->GetPlaces()[0]->HasFlag(ePlace::FlagBasic)) << "the first place is basic";
    EXPECT_EQ(twice->GetSelectedIndex(), 0);

    {
        TestSupport::LogCapture log;
        // Only indices 0 and 1 exist, so 5 is out of range and the first place is selected
        // instead. Both the notice about the old form and the one about the bad index are logged.
        eWeaponry* number = Read("{Place \"a\"} {Place \"b\"} {Number 5}");
        EXPECT_TRUE(log.Contains("Current weapon place with index is obsolete, resave."));
        EXPECT_TRUE(log.Contains("Current weapon place invalid"));
        EXPECT_EQ(number->GetSelectedIndex(), 0);
    }
    {
        TestSupport::LogCapture log;
        // With no places there is nothing to fall back on, so the selection is -1 even for index
        // 0.
        EXPECT_EQ(Read("{Number 0}")->GetSelectedIndex(), -1);
        EXPECT_TRUE(log.Contains("Current weapon place invalid"));
    }
    EXPECT_EQ(Read("{Place \"a\"} {Place \"b\"} {Current \"b\"}")->GetSelectedIndex(), 1);
    // An unknown name leaves nothing selected, unlike the index out of range above, which falls
    // back to the first place.
    EXPECT_EQ(Read("{Place \"a\"} {Current \"zz\"}")->GetSelectedIndex(), -1);
    EXPECT_FATAL(Read("{Place \"a\"} {Speed 2}"), "unexpected token");

    eWeaponry* none = Read("");
    EXPECT_EQ(none->GetCurrentWeapon(), nullptr);
    none->SetTrigger(true);
    EXPECT_EQ(none->manual, 0u) << "no places: the trigger does nothing";
}

TEST_F(Weaponry, AnEmptyWeaponBlockInASaveRemovesTheMountedWeapon)
{
    Kind("rifle", "");
    eWeaponry* weaponry = Read("{Place \"hand\" {LinkBone \"hand_right\"} {Weapon \"rifle\" 1}}");
    ASSERT_EQ(weaponry->GetWeapons().size(), 1u);
    EXPECT_TRUE(weaponry->GetWeapons()[0]->HasFlag(eWeapon::FlagOwnsItem));
    // A second load on the same weaponry, as a save is read over a unit's definition. The
    // definition has mounted the rifle, so an empty block must take it off again; leaving the
    // block unread would keep a weapon the saved unit no longer had.
    eSDLReader saved(eSDLSource{"{State {Weapon}}"});
    weaponry->Load(saved);
    EXPECT_TRUE(weaponry->GetWeapons().empty());
    EXPECT_EQ(weaponry->GetPlaces()[0]->GetWeapon(), nullptr);
}

// ---- the quant

TEST_F(Weaponry, TheQuantAimsThenFiresTheBurstAndEndsItAtTheGoal)
{
    eStuffWeapon* kind = Kind("k", "{Automatic} {Burst {Short 3}}");
    eWeaponry* weaponry = Read("{Place \"gun\"}");
    Mount(*weaponry->GetPlaces()[0], kind);
    eWeapon& weapon = *weaponry->GetCurrentWeapon();
    weapon.Attack(kNear, 2, 3);
    g_aimResult = 5;
    // The weapon aims, but the shooter is told 0 and no shot is counted, so the burst of 3 is
    // still whole when the aim becomes good.
    weaponry->Quant();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"aim gun", "shoot gun 0"})) << "not aimed: no shot";
    Calls().clear();
    g_aimResult = 3;
    // One aim and one shot a quant, with the aim first. The third shot brings the count to the
    // goal of 3, but the weapon is not reset until the next quant looks at the count.
    for (int i = 0; i < 3; ++i)
        weaponry->Quant();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"aim gun", "shoot gun 1", "aim gun", "shoot gun 1", "aim gun",
                                                 "shoot gun 1"}));
    EXPECT_EQ(weapon.GetShooter().shotCount, 3);
    Calls().clear();
    // The weapon's own step finds 3 of 3 shots out and resets before aiming, so no "aim" is
    // logged. The shooter is stopped twice: once by the reset and once by the walk that follows,
    // where there is no longer a target.
    weaponry->Quant();
    EXPECT_TRUE(weapon.HasFlag(eWeapon::FlagBurstFinished));
    EXPECT_FALSE(weapon.HasTarget());
    EXPECT_EQ(weapon.GetAimSlot(), eWeapon::kNoAimSlot);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"shoot gun 0", "shoot gun 0"})) << "the reset stops the shooter";
}

TEST_F(Weaponry, ASingleShotKindNeedsAFreshRequestForEachShot)
{
    eStuffWeapon* kind = Kind("k", "");
    eWeaponry* weaponry = Read("{Place \"gun\"}");
    Mount(*weaponry->GetPlaces()[0], kind);
    eWeapon& weapon = *weaponry->GetCurrentWeapon();
    weapon.Attack(kNear, 5, 3);
    weaponry->Quant();
    // The request is used up by the first shot. Another shot of this kind needs another request,
    // whereas the automatic kind in the burst test fired three times on one attack.
    EXPECT_FALSE(weapon.HasFlag(eWeapon::FlagFiringRequested));
    EXPECT_EQ(weapon.GetShooter().shotCount, 1);
}

TEST_F(Weaponry, AWeaponDroppedDuringTheWalkGoesAtTheEndOfTheQuant)
{
    eStuffWeapon* kind = Kind("k", "");
    eWeaponry* weaponry = Read("{Place \"a\"} {Place \"b\"} {Place \"c\"}");
    for (ePlace* place : weaponry->GetPlaces())
        Mount(*place, kind);
    for (eWeapon* weapon : weaponry->GetWeapons())
        weapon->Attack(kNear, 5, 3);
    const uint16_t rebuilds = weaponry->rebuildCounter;
    // The hook is a plain function pointer, so its lambda cannot capture. The weaponry is passed
    // through a static, which must be set before the quant.
    static eWeaponry* s_weaponry = nullptr;
    s_weaponry = weaponry;
    g_onShot = [](eWeapon& weapon) {
        // The first weapon's shot takes away the second, which the walk has not reached yet. If
        // the list changed at once, the walk would step over the third weapon or read past the
        // end.
        if (&weapon.GetPlace() == s_weaponry->GetPlaces()[0]) {
            s_weaponry->GetPlaces()[1]->DropWeapon();
            s_weaponry->RebuildWeapons();
            EXPECT_EQ(s_weaponry->GetWeapons().size(), 3u) << "the list stays while it is walked";
        }
    };
    // The rebuild asked for by the hook is carried out before Quant returns, so the list is down
    // to two right after it and the rebuild counter has moved on.
    weaponry->Quant();
    g_onShot = nullptr;
    EXPECT_EQ(weaponry->GetWeapons().size(), 2u);
    EXPECT_GT(weaponry->rebuildCounter, rebuilds);
    // The dropped weapon was still reset and stepped safely in its turn; the
    // walk reached the third place.
    EXPECT_EQ(Calls().back(), "shoot c 1");
}

// The weapons' own steps run first and are a walk too: a burst that ends
// there resets its weapon, and whatever the reset sets off (a message whose
// handler takes another weapon's item) changes the list only at the end.
TEST_F(Weaponry, AWeaponDroppedDuringTheWeaponsOwnStepsGoesAtTheEndOfTheQuant)
{
    eStuffWeapon* kind = Kind("k", "");
    eWeaponry* weaponry = Read("{Place \"a\"} {Place \"b\"} {Place \"c\"}");
    for (ePlace* place : weaponry->GetPlaces())
        Mount(*place, kind);
    eWeapon& first = *weaponry->GetWeapons()[0];
    // Mode 1 asks for a single shot, so the goal is 1 and the count raised by hand on the next
    // line has reached it before the quant starts. The reset then comes from the weapon's own
    // step, ahead of aiming and firing.
    first.Attack(kNear, 1, 3);
    ++first.GetShooter().shotCount; // the single shot is out: the goal is reached
    static eWeaponry* s_weaponry = nullptr;
    static int s_drops = 0;
    s_weaponry = weaponry;
    // A static keeps its value if the test is repeated in one process, so it is set to 0 here;
    // otherwise a second run would drop nothing.
    s_drops = 0;
    g_onStop = [](eWeapon& weapon) {
        // The first weapon's shooter is stopped twice in such a quant, by the reset and again by
        // the walk. The counter lets the drop happen on the first stop, and stops of the other
        // places are passed over.
        if (&weapon.GetPlace() != s_weaponry->GetPlaces()[0] || s_drops != 0)
            return;
        ++s_drops;
        s_weaponry->GetPlaces()[1]->DropWeapon();
        s_weaponry->RebuildWeapons();
        EXPECT_EQ(s_weaponry->GetWeapons().size(), 3u) << "the list stays while it is walked";
    };
    weaponry->Quant();
    g_onStop = nullptr;
    EXPECT_EQ(s_drops, 1);
    EXPECT_TRUE(first.HasFlag(eWeapon::FlagBurstFinished));
    ASSERT_EQ(weaponry->GetWeapons().size(), 2u);
    // The third place's weapon has moved up to index 1, so it is the second place's weapon that
    // has gone.
    EXPECT_EQ(weaponry->GetWeapons()[1], weaponry->GetPlaces()[2]->GetWeapon());
}

// ---- synchronised state

std::vector<std::string>& TraceLines()
{
    // Filled by the trace sink, which pushes one entry for each line. SetUp does not clear it, so
    // the loop in the test does so before each level.
    static std::vector<std::string> lines;
    return lines;
}

TEST_F(Weaponry, SynchronisedBytesAndTraceLinesByLevel)
{
    eStuffWeapon* kind = Kind("k", "");
    eWeaponry* weaponry = Read("{Place \"a\"} {Place \"b\"}");
    Mount(*weaponry->GetPlaces()[0], kind);
    eSyncer::SetTraceSink([](const std::string& line) { TraceLines().push_back(line); });
    const struct
    {
        int level;
        size_t lines;
        // Level 1 traces nothing. Level 2 gives the weaponry's five lines, and levels 3 and 0 add
        // the weapon's own state. Of the line counts in the rows, the checks use whether it is
        // zero.
        bool weaponState;
    } rows[] = {{1, 0, false}, {2, 4, false}, {3, 5, true}, {0, 5, true}};
    for (const auto& row : rows) {
        TraceLines().clear();
        Entity::mp_syncLevel.value = row.level;
        eSyncer syncer;
        weaponry->WriteSyncState(syncer);
        // The weapon writes its flag word (it owns its item: 0x20), then its target.
        size_t own = 0;
        bool state = false;
        for (const std::string& line : TraceLines()) {
            own += line.find("eActorWeaponry") != std::string::npos;
            // The flag word is printed in decimal: the owning flag 0x20 is 32. Mount gave the
            // weapon its item to own, and with no other flag set the word is exactly that.
            state = state || (line.find("eWeapon(") != std::string::npos && line.find("state = 32") != std::string::npos);
        }
        EXPECT_EQ(own, row.lines == 0 ? 0u : 5u) << "level " << row.level;
        EXPECT_EQ(state, row.weaponState) << "level " << row.level;
        // The order of the lines is checked as well, since the same values written in another
        // order would give another checksum.
        if (row.level == 2) {
            ASSERT_GE(TraceLines().size(), 4u);
            EXPECT_NE(TraceLines()[0].find("currentPlace = 0"), std::string::npos) << TraceLines()[0];
            EXPECT_NE(TraceLines()[1].find("places.size() = 2"), std::string::npos) << TraceLines()[1];
            EXPECT_NE(TraceLines()[2].find("weapons.size() = 1"), std::string::npos) << TraceLines()[2];
            EXPECT_NE(TraceLines()[3].find("manual.all = 0"), std::string::npos) << TraceLines()[3];
            ASSERT_GE(TraceLines().size(), 5u);
            EXPECT_NE(TraceLines()[4].find("lastFiringTime"), std::string::npos) << TraceLines()[4];
        }
    }
    eSyncer::SetTraceSink(nullptr);
}

// ---- the hand that throws

class ThrowerHand : public Weaponry
{
protected:
    // The base SetUp comes first, because it registers the weaponry and the recording factories.
    // The three files are put before a single load, and a kind such as "frag.grenade" is then
    // found as "frag grenade".
    void SetUp() override
    {
        Weaponry::SetUp();
        Put("thrower.hand", "{weapon_throwing {Range 30 40}}");
        Put("frag.grenade", "{item {Tag \"throwable\"} {Throw {Range 35}}}");
        Put("smoke.grenade", "{item {Tag \"throwable\"} {Throw {Range 20}}}");
        Stuff::LoadAll();
        frag = Find("frag grenade");
        smoke = Find("smoke grenade");
    }
    eStuff* frag = nullptr;
    eStuff* smoke = nullptr;
};

// Built once on the first place, owning a hand item that always holds one
// unit of the kind last handed to it; the range is that throwable's.
TEST_F(ThrowerHand, IsBuiltOnceOnTheFirstPlaceAndHoldsOneUnitOfTheKindGiven)
{
    ASSERT_NE(frag, nullptr);
    ASSERT_NE(smoke, nullptr);
    eWeaponry* weaponry = Read("{Place \"hand\"} {Place \"back\"}");
    eWeapon* weapon = weaponry->GetThrowerWeapon(frag);
    ASSERT_NE(weapon, nullptr);
    EXPECT_EQ(&weapon->GetPlace(), weaponry->GetPlaces()[0]);
    EXPECT_EQ(weaponry->GetPlaces()[0]->GetWeapon(), nullptr) << "the place's own mount stays free";
    EXPECT_TRUE(weapon->IsThrowing());
    EXPECT_TRUE(weapon->HasFlag(eWeapon::FlagOwnsItem));
    ASSERT_NE(weapon->GetItem(), nullptr);
    EXPECT_EQ(weapon->GetItem()->GetStuff(), Find("thrower hand"));
    EXPECT_EQ(weapon->GetItem()->GetFillingStuff(), frag);
    EXPECT_EQ(weapon->GetItem()->GetFillingAmount(), 1);
    // The range comes from the grenade's 35 times 20, which is 700, and not from the hand's own
    // {Range 30 40}. The smoke grenade below gives 20 * 20 = 400 on the same weapon, so the range
    // is worked out again when the kind changes.
    EXPECT_FLOAT_EQ(weapon->GetRange(), 35.0f * 20.0f);

    EXPECT_EQ(weaponry->GetThrowerWeapon(smoke), weapon) << "the same weapon, loaded again";
    EXPECT_EQ(weapon->GetItem()->GetFillingStuff(), smoke);
    EXPECT_EQ(weapon->GetItem()->GetFillingAmount(), 1);
    EXPECT_FLOAT_EQ(weapon->GetRange(), 20.0f * 20.0f);
    EXPECT_FALSE(weapon->GetAmmo().CanLoad()) << "a throwing weapon never reloads";
}

TEST_F(ThrowerHand, NoPlacesGiveNoWeapon)
{
    // The hand kind and the throwable both exist here, so it is the missing place alone that gives
    // null.
    EXPECT_EQ(Read("")->GetThrowerWeapon(frag), nullptr);
}

TEST_F(Weaponry, WithoutAThrowerHandKindNoThrowerWeaponIsBuilt)
{
    // This test uses the plain fixture, which has no "thrower.hand" file. The place and the
    // throwable are there, so the missing hand kind is what stops the weapon from being built.
    Put("frag.grenade", "{item {Tag \"throwable\"}}");
    Stuff::LoadAll();
    eWeaponry* weaponry = Read("{Place \"hand\"}");
    EXPECT_EQ(weaponry->GetThrowerWeapon(Find("frag grenade")), nullptr);
    EXPECT_EQ(weaponry->GetThrowerHand(), nullptr);
}

// Without a throwable in hand the rebuild leaves it out of the list and
// resets it (target and aim slot given back); the next call loads it again.
TEST_F(ThrowerHand, ARebuildWithoutAThrowableInHandResetsItAndLeavesItOut)
{
    eWeaponry* weaponry = Read("{Place \"hand\"}");
    eWeapon* weapon = weaponry->GetThrowerWeapon(frag);
    ASSERT_NE(weapon, nullptr);
    // Setting a target also takes an aim slot, here the lowest, so the mask becomes 1. That gives
    // the rebuild something to hand back.
    weapon->SetTarget(kNear);
    ASSERT_EQ(weaponry->AimSlotMask(), 1u);
    // No unit stands behind this weaponry, so there is no throwable in hand and the weapon leaves
    // the list. It must be reset as it goes, or its aim slot would stay taken by a weapon the
    // quant no longer steps.
    weaponry->RebuildWeapons();
    EXPECT_TRUE(weaponry->GetWeapons().empty());
    EXPECT_FALSE(weapon->HasTarget());
    EXPECT_EQ(weaponry->AimSlotMask(), 0u);
    EXPECT_EQ(weaponry->GetThrowerHand(), weapon) << "kept for the next throwable";
}

// ---- ammunition

class Ammunition : public Weaponry
{
protected:
    // The rounds are put before Kind is called, because Kind loads the files and the gun's filling
    // names them. The gun holds 25 rounds, loads in 3 s, which is 150 quants, and recovers from a
    // shot in 0.5 s, which is 25.
    void SetUp() override
    {
        Weaponry::SetUp();
        Put("rounds.ammo", "{item}");
        kind = Kind("k", "{Filling \"rounds\" 25} {RechargeTime 3} {RecoveryTime 0.5}");
        ammo = Find("rounds");
    }
    eStuffWeapon* kind = nullptr;
    eStuff* ammo = nullptr;
};

TEST_F(Ammunition, AShotUsesARoundAndStartsTheRecovery)
{
    ASSERT_NE(ammo, nullptr);
    eWeaponry* weaponry = Read("{Place \"gun\"}");
    Mount(*weaponry->GetPlaces()[0], kind, ammo, 25);
    Actor::Weapon::eAmmo& supply = weaponry->GetCurrentWeapon()->GetAmmo();
    EXPECT_EQ(supply.GetAmount(), 25);
    supply.OnShot();
    EXPECT_EQ(supply.GetAmount(), 24);
    EXPECT_EQ(supply.GetRemainingTime(), 500);
    EXPECT_FALSE(weaponry->GetCurrentWeapon()->IsReady());
    // 25 quants of 20 ms are the 500 ms of recovery. The clock alone changes nothing in the
    // weapon; the Quant after it sees that the time is up and makes the weapon ready.
    Advance(25);
    supply.Quant();
    EXPECT_TRUE(weaponry->GetCurrentWeapon()->IsReady());
    supply.AutoReload();
    EXPECT_TRUE(supply.IsBusy()) << "24 of 25: one round is needed";
}

TEST_F(Ammunition, AFullWeaponDoesNotReloadAndAnEmptyOneLoadsTheFillingAfterTheRechargeTime)
{
    eWeaponry* weaponry = Read("{Place \"gun\"}");
    Mount(*weaponry->GetPlaces()[0], kind, ammo, 25);
    weaponry->GetCurrentWeapon()->GetAmmo().AutoReload();
    EXPECT_FALSE(weaponry->GetCurrentWeapon()->GetAmmo().IsBusy());

    eWeaponry* empty = Read("{Place \"gun\"}");
    // Mounted without ammunition, so the item has neither rounds nor a kind of round. The kind's
    // filling decides what is loaded, and how much.
    Mount(*empty->GetPlaces()[0], kind);
    Actor::Weapon::eAmmo& supply = empty->GetCurrentWeapon()->GetAmmo();
    supply.AutoReload();
    ASSERT_TRUE(supply.IsBusy()) << "no brain: the filling is loaded from nowhere";
    // While loading, the information tells of the rounds on their way in. The item itself gets
    // them once the time is up, which the amount further down checks.
    EXPECT_EQ(supply.GetAmmoInfo().amount, 25);
    // 149 quants are 2980 ms, just short of the recharge time of 3000. The single quant below
    // reaches it exactly, so the loading ends at the limit and not one quant after it.
    Advance(149);
    supply.Quant();
    EXPECT_TRUE(supply.IsBusy());
    Advance(1);
    supply.Quant();
    EXPECT_FALSE(supply.IsBusy());
    EXPECT_EQ(supply.GetAmount(), 25);
    EXPECT_EQ(supply.GetStuff(), ammo);
}

TEST_F(Ammunition, ASavedLoadingResumesWithTheTimeLeftNeverLonger)
{
    eWeaponry* weaponry = Read("{Place \"gun\"}");
    Mount(*weaponry->GetPlaces()[0], kind);
    Actor::Weapon::eAmmo& supply = weaponry->GetCurrentWeapon()->GetAmmo();
    supply.AutoReload();
    Advance(50); // 1 s of 3: 2 s are left
    IO::eMemoryStream out;
    {
        eSDLWriter writer(out);
        // Saved in the middle of the loading, so the text must carry both the loading and the time
        // it still needs.
        weaponry->Save(writer, nullptr);
        ASSERT_TRUE(writer.Close());
    }
    const std::string text(reinterpret_cast<const char*>(out.GetData()), size_t(out.GetLength()));
    EXPECT_NE(text.find("Loading"), std::string::npos) << text;
    EXPECT_NE(text.find("Recovering"), std::string::npos) << text;

    eWeaponry* restored = Read("{Place \"gun\"}");
    // The item is mounted before the load, because the saved text is read over a weaponry that
    // already has its weapon. The new weapon starts empty, so what it knows of the loading comes
    // from the text.
    Mount(*restored->GetPlaces()[0], kind);
    eSDLReader reader(eSDLSource{text});
    restored->Load(reader);
    Actor::Weapon::eAmmo& back = restored->GetCurrentWeapon()->GetAmmo();
    // The first Quant after a load starts the loading again with the time read from the save. The
    // clock has not moved since the save, so 2000 ms are left and not the full 3000.
    back.Quant();
    ASSERT_TRUE(back.IsBusy());
    EXPECT_EQ(back.GetRemainingTime(), 2000);
    // 100 quants are the 2000 ms that were left. A loading started afresh would still be busy
    // here.
    Advance(100);
    back.Quant();
    EXPECT_FALSE(back.IsBusy());
    EXPECT_EQ(back.GetAmount(), 25);
}

// Between the load and the ammunition's first quant a loaded loading still
// answers as the one saved: the aim's spread, asked first in that quant,
// reads the rounds being loaded.
TEST_F(Ammunition, ALoadingReadFromASaveAnswersAsSavedBeforeItsRestart)
{
    eWeaponry* weaponry = Read("{Place \"gun\"}");
    Mount(*weaponry->GetPlaces()[0], kind);
    Actor::Weapon::eAmmo& supply = weaponry->GetCurrentWeapon()->GetAmmo();
    supply.AutoReload();
    Advance(50);
    const Actor::Weapon::eAmmo::eInfo before = supply.GetAmmoInfo();
    ASSERT_EQ(before.stuff, ammo);
    ASSERT_EQ(before.amount, 25);
    IO::eMemoryStream out;
    {
        eSDLWriter writer(out);
        weaponry->Save(writer, nullptr);
        ASSERT_TRUE(writer.Close());
    }
    const std::string text(reinterpret_cast<const char*>(out.GetData()), size_t(out.GetLength()));

    eWeaponry* restored = Read("{Place \"gun\"}");
    Mount(*restored->GetPlaces()[0], kind);
    eSDLReader reader(eSDLSource{text});
    restored->Load(reader);
    // No Quant is run on the restored ammunition before these checks. The kind and the amount must
    // come from what was read, as the loading has not been started again yet.
    const Actor::Weapon::eAmmo& back = restored->GetCurrentWeapon()->GetAmmo();
    EXPECT_TRUE(back.IsBusy());
    EXPECT_EQ(back.GetAmmoInfo().stuff, before.stuff) << text;
    EXPECT_EQ(back.GetAmmoInfo().amount, before.amount) << text;
    EXPECT_EQ(back.GetCurrentStuff(), supply.GetCurrentStuff()) << text;
}

// Watchers see a soldier who has just fired from farther off: a saved game
// keeps when he last fired; a copy of the text form does not carry it.
TEST_F(Ammunition, ASavedGameKeepsWhenTheSoldierLastFired)
{
    eWeaponry* weaponry = Read("{Place \"gun\"}");
    Mount(*weaponry->GetPlaces()[0], kind);
    weaponry->lastFiringTime = 2600;
    // Saves under the given content mask and returns the text. The mask is global, so the former
    // one is put back before returning; otherwise later saves would go on under this one.
    const auto written = [&](uint32_t mask) {
        const uint32_t before = Scene::GetSaveContentMask();
        Scene::SetSaveContentMask(mask);
        IO::eMemoryStream out;
        {
            eSDLWriter writer(out);
            weaponry->Save(writer, nullptr);
            EXPECT_TRUE(writer.Close());
        }
        Scene::SetSaveContentMask(before);
        return std::string(reinterpret_cast<const char*>(out.GetData()), size_t(out.GetLength()));
    };
    const std::string copy = written(0);
    EXPECT_EQ(copy.find("FiringTime"), std::string::npos) << copy;
    const std::string game = written(Scene::SaveGameState);
    eWeaponry* restored = Read("{Place \"gun\"}");
    Mount(*restored->GetPlaces()[0], kind);
    // A new weaponry starts with the value for never having fired, so the 2600 found after the
    // load can only come from the text.
    ASSERT_EQ(restored->lastFiringTime, eWeaponry::kNeverFired);
    eSDLReader reader(eSDLSource{game});
    restored->Load(reader);
    EXPECT_EQ(restored->lastFiringTime, 2600) << game;
    // No attack was requested before this save, so the request time comes back as 0 and is not
    // filled in from the time of the shot.
    EXPECT_EQ(restored->lastAttackRequestTime, 0) << game;

    // The last attack request decides whether a moving gunner's weapon
    // goes back to rest: kept too, with or without a shot fired.
    for (const int32_t fired : {2600, eWeaponry::kNeverFired}) {
        SCOPED_TRACE(fired);
        weaponry->lastFiringTime = fired;
        // Earlier than the shot at 2600 and different from it, so the two times cannot be mixed up
        // unseen. In the second round there is no shot, and the request must be saved all the
        // same.
        weaponry->lastAttackRequestTime = 2480;
        const std::string saved = written(Scene::SaveGameState);
        eWeaponry* back = Read("{Place \"gun\"}");
        Mount(*back->GetPlaces()[0], kind);
        eSDLReader in(eSDLSource{saved});
        back->Load(in);
        EXPECT_EQ(back->lastAttackRequestTime, 2480) << saved;
        EXPECT_EQ(back->lastFiringTime, fired) << saved;
    }
    // An older save without it reads as before.
    eWeaponry* older = Read("{Place \"gun\"}");
    Mount(*older->GetPlaces()[0], kind);
    // Here the block holds two numbers and there is no request time. The first number becomes the
    // last firing time, and the request time keeps its starting 0.
    eSDLReader in(eSDLSource{std::string("{FiringTime 2600 2580}")});
    older->Load(in);
    EXPECT_EQ(older->lastFiringTime, 2600);
    EXPECT_EQ(older->lastAttackRequestTime, 0);
}

// A held trigger is in the checksum, so a saved game keeps it: the loaded
// weaponry sums the same as the saved one; a text copy never holds it.
TEST_F(Ammunition, ASavedGameKeepsAHeldTriggerAndItsChecksum)
{
    const int level = Entity::mp_syncLevel.value;
    // Level 0 also writes the weapon's own state, as the trace test shows, so the checksums
    // compared below cover more than the weaponry's own fields.
    Entity::mp_syncLevel.value = 0;
    const auto sum = [](const eWeaponry& weaponry) {
        eSyncer syncer;
        weaponry.WriteSyncState(syncer);
        return syncer.GetCrc();
    };
    const auto written = [](const eWeaponry& weaponry, uint32_t mask) {
        const uint32_t before = Scene::GetSaveContentMask();
        Scene::SetSaveContentMask(mask);
        IO::eMemoryStream out;
        {
            eSDLWriter writer(out);
            weaponry.Save(writer, nullptr);
            EXPECT_TRUE(writer.Close());
        }
        Scene::SetSaveContentMask(before);
        return std::string(reinterpret_cast<const char*>(out.GetData()), size_t(out.GetLength()));
    };
    // Mounts the same kind before loading, so the restored weaponry has as many places and weapons
    // as the saved one. Both numbers go into the checksum, and a missing weapon would make the
    // sums differ whatever the trigger.
    const auto loaded = [&](const std::string& text) {
        eWeaponry* restored = Read("{Place \"gun\"}");
        Mount(*restored->GetPlaces()[0], kind);
        eSDLReader reader(eSDLSource{text});
        restored->Load(reader);
        return restored;
    };
    eWeaponry* weaponry = Read("{Place \"gun\"}");
    Mount(*weaponry->GetPlaces()[0], kind);
    weaponry->SetTrigger(true);
    EXPECT_NE(weaponry->manual & eWeaponry::ManualTrigger, 0u);

    const std::string game = written(*weaponry, Scene::SaveGameState);
    eWeaponry* restored = loaded(game);
    EXPECT_NE(restored->manual & eWeaponry::ManualTrigger, 0u) << game;
    // Equal sums show that the trigger comes back in the form the checksum reads, and that the
    // load disturbs nothing else that is summed.
    EXPECT_EQ(sum(*restored), sum(*weaponry)) << game;

    const std::string copy = written(*weaponry, 0);
    EXPECT_EQ(copy.find("Trigger"), std::string::npos) << copy;
    EXPECT_EQ(loaded(copy)->manual & eWeaponry::ManualTrigger, 0u) << copy;

    // A released trigger writes nothing and loads released.
    weaponry->SetTrigger(false);
    const std::string released = written(*weaponry, Scene::SaveGameState);
    EXPECT_EQ(released.find("Trigger"), std::string::npos) << released;
    EXPECT_EQ(sum(*loaded(released)), sum(*weaponry)) << released;
    Entity::mp_syncLevel.value = level;
}

// The first aim's one hold-back check, once spent, stays spent in a saved
// game (a new weaponry has it unspent); unspent or in a text copy, nothing.
TEST_F(Ammunition, ASavedGameKeepsTheFirstAimSpent)
{
    const auto written = [](const eWeaponry& weaponry, uint32_t mask) {
        const uint32_t before = Scene::GetSaveContentMask();
        Scene::SetSaveContentMask(mask);
        IO::eMemoryStream out;
        {
            eSDLWriter writer(out);
            weaponry.Save(writer, nullptr);
            EXPECT_TRUE(writer.Close());
        }
        Scene::SetSaveContentMask(before);
        return std::string(reinterpret_cast<const char*>(out.GetData()), size_t(out.GetLength()));
    };
    const auto loaded = [&](const std::string& text) {
        eWeaponry* restored = Read("{Place \"gun\"}");
        Mount(*restored->GetPlaces()[0], kind);
        // Checked before the load: a new weaponry starts at 1, so a 0 after it must have come from
        // the text, and a text without the entry leaves the 1 standing.
        EXPECT_EQ(restored->firstAim, 1);
        eSDLReader reader(eSDLSource{text});
        restored->Load(reader);
        return int(restored->firstAim);
    };
    eWeaponry* weaponry = Read("{Place \"gun\"}");
    Mount(*weaponry->GetPlaces()[0], kind);
    // The unspent value is what a new weaponry has anyway, so nothing is written for it, and a
    // missing entry reads as unspent.
    EXPECT_EQ(written(*weaponry, Scene::SaveGameState).find("FirstAim"), std::string::npos);
    weaponry->firstAim = 0;
    const std::string game = written(*weaponry, Scene::SaveGameState);
    EXPECT_EQ(loaded(game), 0) << game;
    const std::string copy = written(*weaponry, 0);
    EXPECT_EQ(loaded(copy), 1) << copy;
}

// A loaded weaponry saved again before its first quant writes the game
// state it was loaded with: the weapon holding the raise request waits for
// that quant as an index, and a second save had left it out.
TEST_F(Ammunition, AWeaponrySavedAgainRightAfterItsLoadWritesTheSameGameState)
{
    const auto written = [](const eWeaponry& weaponry) {
        const uint32_t before = Scene::GetSaveContentMask();
        Scene::SetSaveContentMask(Scene::SaveGameState);
        IO::eMemoryStream out;
        {
            eSDLWriter writer(out);
            weaponry.Save(writer, nullptr);
            EXPECT_TRUE(writer.Close());
        }
        Scene::SetSaveContentMask(before);
        return std::string(reinterpret_cast<const char*>(out.GetData()), size_t(out.GetLength()));
    };
    const auto loaded = [&](const std::string& text) {
        eWeaponry* restored = Read("{Place \"gun\"}");
        Mount(*restored->GetPlaces()[0], kind);
        eSDLReader reader(eSDLSource{text});
        restored->Load(reader);
        return restored;
    };
    // The states cover the raise request by itself, the four entries together, and the trigger and
    // the first aim each alone, so an entry that is written only beside another would show up.
    for (const char* state : {"{Prepare 0}", "{FiringTime 2600 2580} {Prepare 0} {Trigger} {FirstAim 0}",
                              "{Trigger}", "{FirstAim 0}"}) {
        SCOPED_TRACE(state);
        const std::string first = written(*loaded(state));
        // No quant runs between the load and either save. The second save has just what was read
        // to go by, so an entry waiting for the first quant must be written from its waiting form
        // to keep the texts equal.
        const std::string again = written(*loaded(first));
        EXPECT_EQ(again, first);
        // Two equal texts could both lack the request. This asks in addition that it is written
        // when the state had it, and left out when it had not.
        EXPECT_EQ(first.find("Prepare") != std::string::npos, std::string(state).find("Prepare") != std::string::npos)
            << first;
    }
}

TEST_F(Ammunition, AnUnknownAmmoBlockIsFatal)
{
    // The block names a known kind but holds a key the ammunition does not know. It must stop the
    // load rather than be passed over, as with unknown words in the weaponry and the accuracy
    // blocks.
    EXPECT_FATAL(Read("{Place \"gun\" {Ammo \"weapon_bullet\" {reloading 2}}}"), "unexpected token");
}

} // namespace
