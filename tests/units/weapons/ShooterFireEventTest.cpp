// A shot raises the fire event its actor binds to the weapon's place
// ({on fire "place"}), with the muzzle, its point, the shot's direction,
// the calibre and the foresight; an effect of the place's name is not it.
#include "tests/units/ActorTestSupport.h"

#include "../StuffTestSupport.h"
#include "animation/eBone.h"
#include "core/XRnd.h"
#include "core/eQuantControl.h"
#include "data/eSDLReader.h"
#include "entity/interaction/eInteraction.h"
#include "entity/interaction/eInteractionEntityInfo.h"
#include "entity/interaction/eInteractionInfo.h"
#include "entity/interaction/eInteractionTerrain.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eStuff.h"
#include "units/inventory/eStuffObject.h"
#include "units/weapons/eBullet.h"
#include "units/weapons/eShooters.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponAimers.h"
#include "units/weapons/eWeaponDamageCurve.h"
#include "units/weapons/eWeaponPlace.h"
#include "units/weapons/eWeaponry.h"
#include "tests/units/weapons/RifleCurve.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Actor::eWeapon;
using Actor::Weapon::eWeaponry;

// A borrowed pointer into the fixture's skeleton, shared with the aimer, the action and the tests.
// The aimer reads it once, in its constructor, so it must be set before a weapon makes its aimer.
eBone* g_muzzle = nullptr;

// Gives fixed answers so that the shot depends on nothing solved: the direction is +x, and the
// target point is at height 1, level with the gun bone at (0, 0, 1).
class eMuzzleAimer : public Actor::Weapon::eWeaponAimer
{
public:
    explicit eMuzzleAimer(eWeapon& weapon) : eWeaponAimer(weapon) { SetAimBone(g_muzzle); }
    void Refresh() override {}
    float GetSpeed() const override { return 16.0f; }
    float GetGravityFactor() const override { return 1.0f; }
    Vector3 GetSolvedDirection() const override { return Vector3(1.0f, 0.0f, 0.0f); }
    Vector3 GetTargetPoint() const override { return Vector3(1000.0f, 0.0f, 1.0f); }
};

struct eFired
{
    std::string what;
    std::string name;
    float data = 0.0f;
    bool bone = false;
    Vector3 position, direction;
};

// The list outlives a single test because the action has no way to reach the fixture; SetUp
// empties it so that counts start from zero.
std::vector<eFired>& Fired()
{
    static std::vector<eFired> fired;
    return fired;
}

// {fired_as "text"}: notes the text and what the info carried.
class eFiredAs : public Interaction::eAction
{
public:
    void Execute(Interaction::eInfo& info) override
    {
        eFired fired;
        fired.what = m_text;
        fired.name = info.Has(Interaction::eInfo::BitName) ? info.name.Str() : "";
        // A missing calibre is noted as -1, so it cannot pass for a real value of 0.
        fired.data = info.Has(Interaction::eInfo::BitData) ? info.data : -1.0f;
        // True only if the info both marks its bone as present and names this very muzzle; a
        // leftover pointer without the bit does not count.
        fired.bone = info.Has(Interaction::eInfo::BitBone) && info.bone == g_muzzle;
        fired.position = info.position;
        fired.direction = info.direction;
        Fired().push_back(fired);
    }
    void Load(eSDLReader& reader) override { m_text = reader.ReadString(); }

private:
    std::string m_text;
};

Interaction::ActionRegistration g_firedAs{"fired_as", &Interaction::MakeAction<eFiredAs>};

class ShooterFireEvents : public ActorTest::eActorFixture
{
protected:
    // The order matters: the curve and the kind files are there before LoadAll reads the gun that
    // names them, and "fired_as" is registered before a test loads interactions that use it.
    void SetUp() override
    {
        eActorFixture::SetUp();
        Stuff::RegisterStuffModule();
        WeaponTest::LoadRifleCurve();
        Actor::Weapon::RegisterWeaponry();
        Actor::Weapon::RegisterShooters();
        Actor::Weapon::SetAimerFactory([](eWeapon& w) -> Actor::Weapon::eWeaponAimer* { return new eMuzzleAimer(w); });
        eQuantControl::Instance().SetGameTime(10000);
        Put("/test/gun.bone", R"({bone "root" {Bone "gun" {Position 0 0 1}}})");
        skeleton = eRefPtr<eBone>::Adopt(Bone::LoadBoneFile("/test/gun.bone"));
        g_muzzle = skeleton->FindBone(eTag("gun"));
        Put("/set/stuff/b9.ammo", "{bullet {Trace {Length 3}}}");
        Put("/set/stuff/k1.gun",
            "{weapon_bullet {Curve \"rifle\"} {Range 10 200} {Speed 800} {Calibre 7.5} {Filling \"b9\" 30}}");
        Stuff::LoadAll();
        Interaction::RegisterInteractionModule();
        Interaction::RegisterAction(g_firedAs);
        Fired().clear();
        XRnd::ResetAll();
    }
    void TearDown() override
    {
        Actor::eBullet::DestroyAll();
        // The weapon was handed the actor's address in Armed, so the weaponry goes before the
        // actor reference is dropped.
        m_weaponry.reset();
        m_actor = nullptr;
        Interaction::ClearInteractions();
        // Cleared before the skeleton that owns the bone is let go, so the global is not left
        // dangling.
        g_muzzle = nullptr;
        skeleton = nullptr;
        XRnd::ResetAll();
        Actor::Weapon::ReleaseShooters();
        Actor::Weapon::ReleaseWeaponry();
        eWeaponDamageCurves::Clear();
        Stuff::ReleaseStuffModule();
        Stuff::ResetFsmStates();
        eActorFixture::TearDown();
    }
    // A "vehicle" actor with the rifle in its place "gun"; both live to the
    // end of the test, the weapons going first.
    eWeapon& Armed()
    {
        // "vehicle" is the word under which the tests' entity file lists its bindings; without it
        // the actor would match none of them.
        m_actor = Make(*Define("gun9", R"({actor {Props "vehicle"}})"));
        eActor& actor = *eActor::Cast(m_actor.Get());
        m_weaponry = std::make_unique<eWeaponry>();
        eSDLReader reader(eSDLSource{"{Place \"gun\" {Foresight \"sight\"}}"});
        m_weaponry->Load(reader);
        eTags words;
        words.Parse("k1", ' ');
        eStuff* rifle = Stuff::FindStuffMatching(words, true);
        // Starts from empty tags so that the second search goes by "b9" alone, with no "k1" left
        // from the first.
        words = eTags();
        words.Parse("b9", ' ');
        eStuff* rounds = Stuff::FindStuffMatching(words, true);
        // An ASSERT cannot stand here: it returns without a value, and this function returns a
        // reference.
        EXPECT_NE(rifle, nullptr);
        Actor::Weapon::ePlace& place = *m_weaponry->GetPlaces()[0];
        place.EnsureWeapon().SetItem(new Inventory::eItem(eStuffObject(rifle, 1, rounds, 30)), true);
        eWeapon& weapon = *m_weaponry->GetCurrentWeapon();
        weapon.SetActor(&actor);
        return weapon;
    }

    eRefPtr<eBone> skeleton;
    eRefPtr<eGameEntity> m_actor;
    std::unique_ptr<eWeaponry> m_weaponry;
};

} // namespace

TEST_F(ShooterFireEvents, AShotRaisesTheFireEventBoundToItsPlaceNotAnEffectOfThatName)
{
    // Three bindings differ by kind or by place, each with its own text, so the noted text tells
    // which one ran. Only "fire gun" matches both the fire event and the place.
    Put(Interaction::kEntityFile, R"({entities
{"vehicle" {on fire "gun" {fired_as "fire gun"}} {on "gun" {fired_as "effect gun"}} {on fire "mg" {fired_as "fire mg"}}}
})");
    Put(Interaction::kEffectsFile, "{effects}");
    Interaction::LoadInteractions();
    eWeapon& weapon = Armed();
    ASSERT_EQ(weapon.GetPlace().GetName(), eTag("gun"));
    // Launch is called directly, so exactly one shot goes without trigger or burst timing. The
    // reference cast throws if the kind made some other shooter.
    dynamic_cast<Actor::Weapon::eBulletShooter&>(weapon.GetShooter()).Launch();
    // Has to stop the test on failure, since the next line indexes the first entry.
    ASSERT_EQ(Fired().size(), 1u) << "one event for one shot";
    const eFired& fired = Fired()[0];
    EXPECT_EQ(fired.what, "fire gun");
    EXPECT_EQ(fired.name, "sight") << "the foresight's name";
    EXPECT_FLOAT_EQ(fired.data, 7.5f) << "the calibre";
    EXPECT_TRUE(fired.bone) << "the muzzle bone";
    const Vector3 muzzle = g_muzzle->GetWorldMatrix().T;
    EXPECT_FLOAT_EQ(fired.position.z, muzzle.z);
    // The event points back along the barrel: for an unturned bone X.x is 1, so -1 is expected,
    // though the aimer's solution runs along +x.
    EXPECT_FLOAT_EQ(fired.direction.x, -g_muzzle->GetWorldMatrix().X.x) << "against the muzzle's forward axis";
}

// Without a fire event for its place the shot raises nothing, an effect of
// the place's name included.
TEST_F(ShooterFireEvents, AnActorWithoutAFireEventForThePlaceRaisesNothing)
{
    // Each binding misses by one thing: the first has the right place but is an effect, the second
    // is a fire event but for "mg".
    Put(Interaction::kEntityFile, R"({entities {"vehicle" {on "gun" {fired_as "effect gun"}} {on fire "mg" {fired_as "fire mg"}}}})");
    Put(Interaction::kEffectsFile, "{effects}");
    Interaction::LoadInteractions();
    eWeapon& weapon = Armed();
    dynamic_cast<Actor::Weapon::eBulletShooter&>(weapon.GetShooter()).Launch();
    EXPECT_TRUE(Fired().empty()) << (Fired().empty() ? "" : Fired()[0].what);
    // Rules out an empty list that came merely from no shot being fired.
    EXPECT_EQ(Actor::eBullet::All().size(), 1u) << "the shot went all the same";
}
