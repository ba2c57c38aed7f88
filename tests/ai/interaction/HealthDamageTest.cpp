// The health-damage actions on soldiers made from a definition with a
// description: the outcome rules as a table, the own player's hits, misses
// in cover and crawling, the throw force of the table, the bullet's pierce
// factor and the load errors.
#include "tests/units/ActorTestSupport.h"
#include "tests/ai/humans/HumanBreedTestSupport.h"

#include "ai/eFsmHandlers.h"
#include "ai/humans/eHuman.h"
#include "ai/interaction/eIA_Actor.h"
#include "ai/interaction/eIA_HealthDamage.h"
#include "core/XRnd.h"
#include "core/eQuantControl.h"
#include "data/eSDLReader.h"
#include "entity/extenders/eBurning.h"
#include "units/extenders/eVitalityExtender.h"
#include "ai/eCannonExtender.h"
#include "entity/interaction/eInteraction.h"
#include "entity/interaction/eInteractionEntityInfo.h"
#include "entity/interaction/eInteractionTerrain.h"
#include "entity/eStatsCause.h"
#include "units/weapons/eBullet.h"
#include "units/weapons/eStuffWeaponBullet.h"
#include "units/weapons/eWeaponDamageCurve.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <limits>

#include <cstring>

using namespace ActorTest;

namespace {

// Run empties this list before its action, so an expectation sees the events of the latest action
// alone.
std::vector<std::string>& Raised()
{
    static std::vector<std::string> raised;
    return raised;
}

// {probe "name"}: notes that it ran.
class eProbe : public Interaction::eAction
{
public:
    void Load(eSDLReader& reader) override { m_name = reader.ReadString(); }
    // Names are added in the order of the events, and the tests compare that order too: a wound
    // comes before the survived or killed key, as in "hw,s".
    void Execute(Interaction::eInfo&) override { Raised().push_back(m_name); }

private:
    std::string m_name;
};
Interaction::ActionRegistration g_probe{"probe", &Interaction::MakeAction<eProbe>};

// A cover place whose wall stands across the line from the point to the soldier.
Actor::eCover* CoverAgainst(eHuman& soldier, const Vector3& from)
{
    // The wall is 40 units long and stands square across the middle of the line. With the soldier
    // at (0, 0) and the shot from (200, 0) its middle is (100, 0) and its ends are (100, -20) and
    // (100, 20). The two points must differ, or there is no direction to stand across. The caller
    // hands the new cover to SetCover.
    auto* cover = new Actor::eCover();
    const Vector2 at(soldier.GetPosition().x, soldier.GetPosition().y), shooter(from.x, from.y);
    const Vector2 middle = Vector2::Lerp(at, shooter, 0.5f);
    const Vector2 across = Vector2::Perpendicular(Cover::UnitDirection(Vector2::Subtract(shooter, at)));
    cover->place.SetType(Cover::TypeHideStand);
    cover->place.position = at;
    cover->place.has_wall = true;
    cover->place.wall_begin = Vector2::Subtract(middle, Vector2::Scale(across, 20.0f));
    cover->place.wall_end = Vector2::Add(middle, Vector2::Scale(across, 20.0f));
    return cover;
}

std::string Joined()
{
    std::string text;
    for (const std::string& name : Raised())
        text += (text.empty() ? "" : ",") + name;
    return text;
}

// The actions pick a key by its position, so the order counts: survived, light wound, heavy wound,
// killed, destroyed, thrown alive, thrown dead. Being thrown alive is raised on top of "s", while
// "kt" takes the place of "k".
const char kEffects[] = R"("s" "lw" "hw" "k" "d" "st" "kt")";

class HealthDamage : public eActorFixture
{
protected:
    void SetUp() override
    {
        eActorFixture::SetUp();
        Human::RegisterHumanModule();
        Human::RegisterFsmHandlers();
        Interaction::RegisterInteractionModule();
        Interaction::RegisterActorActions();
        Interaction::RegisterAction(g_probe);
        Entity::RegisterBurning();
        Actor::RegisterVitality();
        Entity::RegisterCannonExtender();
        eSDLReader curves(eSDLSource{""});
        eWeaponDamageCurves::LoadFrom(curves); // the default curve alone
        Put(Interaction::kEffectsFile, "{effects}");
        // Every key gets an event whose probe bears the same name, so a raised name tells directly
        // which key the action chose.
        std::string events;
        for (const char* name : {"s", "lw", "hw", "k", "d", "st", "kt"})
            events += std::string("{on \"") + name + "\" {probe \"" + name + "\"}}\n";
        Put(Interaction::kEntityFile, "{entities\n{\"soldier\"\n" + events + "}\n}\n");
        Interaction::LoadInteractions();
        // The maximum health of 100 is the base for the ratios in the tests: 20 damage is 0.2, and
        // 12 times the maximum below zero is -1200.
        prototype = Define("rifleman", "{human {Props \"soldier\"} {Extender \"vitality\" {Health 100}}}");
        Raised().clear();
        XRnd::ResetAll();
    }
    void TearDown() override
    {
        // The cause of damage is shared by the whole program. One left behind could make a later
        // hit count as the own player's and so deal no damage.
        Scene::Stats::CurrentCause().Clear();
        eWeaponDamageCurves::Clear();
        Interaction::ClearInteractions();
        Interaction::ReleaseInteractionModule();
        Interaction::ResetInteractionServices();
        Human::ReleaseHumanModule();
        XRnd::ResetAll();
        eActorFixture::TearDown();
    }

    eRefPtr<eHuman> Soldier(uint8_t player = 1)
    {
        eRefPtr<eGameEntity> made = Make(*prototype);
        eRefPtr<eHuman> human(static_cast<eHuman*>(made.Get()));
        // The members chassis and cover follow the soldier made last. With several soldiers in a
        // test, reach the parts through the soldier himself.
        human->SetChassis(chassis = new eRecChassis());
        human->SetCover(cover = new eRecCover());
        human->SetPlayerIfDifferent(player);
        return human;
    }
    static Actor::eVitalityExtender& Vitality(eGameEntity& entity)
    {
        return *Actor::eVitalityExtender::OfEntity(&entity);
    }
    static std::unique_ptr<Interaction::eComplexAction> Parse(const std::string& text)
    {
        // The text is read in full before anything runs, so the info can't be touched by a list
        // that fails to load.
        eSDLReader reader(eSDLSource{text});
        auto list = std::make_unique<Interaction::eComplexAction>();
        list->Load(reader);
        return list;
    }
    static void Run(const std::string& text, Interaction::eInfo& info)
    {
        Raised().clear();
        Parse(text)->Execute(info);
    }
    // A bullet of a rifle: 50 health damage, 40 m aiming range, flown 10 m.
    Actor::eBullet& Bullet(float flown = 200.0f)
    {
        // Each call writes the standard values back, so a test that wants another damage sets it
        // after the call. Flags and the special block are not reset. One bullet and one set of
        // parameters serve the whole test, and an info that holds the bullet sees later changes.
        // The scale is 20 units to the metre: 800 is 40 m.
        params.aimRange = 800.0f;
        params.healthDamage = 50.0f;
        params.projectileDamage = 2.0f;
        bullet.params = &params;
        bullet.flown = flown;
        // The start lies 200 units from the origin, which agrees with the default distance flown.
        bullet.start = Vector3(200.0f, 0.0f, 0.0f);
        return bullet;
    }

    eGameEntity* prototype = nullptr;
    eRecChassis* chassis = nullptr;
    eRecCover* cover = nullptr;
    eStuffWeaponBullet::eStuffWeaponBulletParams params;
    Actor::eBullet bullet;
};

TEST_F(HealthDamage, TheOutcomeOfAHitByItsDamageAndHealth)
{
    struct Row
    {
        float health;
        bool dead;
        float count;
        const char* raised;
        float after;
    };
    // The wound is chosen by damage over maximum health: up to 0.2 is light, above it heavy. Below
    // zero comes "k", for a body already dead as well. At -1150 a hit of 100 leads to -1250, past
    // the limit of -1200, and raises "d" alone, while 40 stops at -1190. The row with 0.0009 shows
    // that health still drops when the ratio, 0.000009, is too small to count as a wound.
    const Row rows[] = {
        {100.0f, false, 100.0f, "hw,s", 0.0f},        // exactly 0 survives
        {100.0f, false, 20.0f, "lw,s", 80.0f},        // exactly 0.2 is a light wound
        {100.0f, false, 20.5f, "hw,s", 79.5f},
        {100.0f, false, 0.0f, "s", 100.0f},           // no damage: survived only
        {100.0f, false, 0.002f, "lw,s", 99.998f},     // a ratio above 0.00001
        {100.0f, false, 0.0009f, "s", 99.9991f},      // not above it
        {50.0f, false, 60.0f, "hw,k", -10.0f},
        {-1150.0f, true, 100.0f, "d", -1250.0f},      // overkill of a dead body
        {-1150.0f, true, 40.0f, "hw,k", -1190.0f},    // not below -12 x maximum yet
        {-10.0f, true, 5.0f, "lw,k", -15.0f},
        {100.0f, false, 700.0f, "hw,k", -600.0f},     // a count never destroys
    };
    for (const Row& row : rows) {
        eRefPtr<eHuman> soldier = Soldier();
        Actor::eVitalityExtender& vitality = Vitality(*soldier);
        // Health is set first and Kill follows; Kill leaves the number as it is, since the results
        // are counted from the row's health.
        vitality.SetHealth(row.health);
        if (row.dead)
            vitality.Kill();
        Interaction::eInfo info(soldier.Get());
        // std::to_string writes six decimals, enough for the smallest row: 0.0009 arrives as
        // 0.000900. A row with a smaller count could turn into 0 on the way.
        Run("{health_damage_count " + std::to_string(row.count) + " {effects " + kEffects + "}}", info);
        EXPECT_EQ(Joined(), row.raised) << row.health << " - " << row.count;
        EXPECT_NEAR(vitality.GetHealth(), row.after, 1e-4f) << row.health << " - " << row.count;
    }
}

TEST_F(HealthDamage, AShortEffectListRaisesNothingForTheOutcomesItLacks)
{
    eRefPtr<eHuman> soldier = Soldier();
    Interaction::eInfo info(soldier.Get());
    // 150 of 100 is a heavy wound and a death. The wound has its key in third place, while the
    // list ends before the key for the death.
    Run(R"({health_damage_count 150 {effects "s" "lw" "hw"}})", info);
    EXPECT_EQ(Joined(), "hw") << "no fourth key: the death raises nothing";
    // With no effects block at all the damage is still taken: 100 - 150 - 1 gives the -51 below.
    Run(R"({health_damage_count 1})", info);
    EXPECT_EQ(Joined(), "");
    EXPECT_FLOAT_EQ(Vitality(*soldier).GetHealth(), -51.0f);
}

TEST_F(HealthDamage, TheOwnPlayersHitDealsNoDamageButRaisesTheEffects)
{
    eRefPtr<eHuman> soldier = Soldier(1);
    // Under the player's command: its hits show the health bar.
    soldier->SetBrain(new Actor::eBrain());
    soldier->GetBrain()->settings = 1;
    eRefPtr<eHuman> friendly = Soldier(1);
    eRefPtr<eHuman> enemy = Soldier(0);
    // The same hit is dealt by a soldier of player 1, the victim's own, and by one of player 0.
    // Health is refilled for each pass, so the second result does not depend on the first.
    for (eHuman* attacker : {friendly.Get(), enemy.Get()}) {
        Vitality(*soldier).SetHealth(100.0f);
        Scene::Stats::CurrentCause().Clear();
        Scene::Stats::CurrentCause().kind = Scene::Stats::DamageBullet;
        Scene::Stats::CurrentCause().party.SetEntity(attacker);
        // The player is stored in the cause beside the entity, and both are filled in to agree, as
        // for a real shot.
        Scene::Stats::CurrentCause().party.player = attacker->GetPlayer();
        Interaction::eInfo info(soldier.Get());
        Run(std::string("{health_damage_count 30 {effects ") + kEffects + "}}", info);
        const bool own = attacker == friendly.Get();
        // The own hit does no damage, so there is no wound key and just "s" is raised. The enemy's
        // 30 of 100 is a ratio of 0.3 and therefore a heavy wound.
        EXPECT_EQ(Joined(), own ? "s" : "hw,s");
        EXPECT_FLOAT_EQ(Vitality(*soldier).GetHealth(), own ? 100.0f : 70.0f);
        EXPECT_EQ(soldier->GetStatusBar().GetDeadline(), eQuantControl::Instance().GetGameTime() + 1700)
            << "the hit is noticed either way";
    }
}

TEST_F(HealthDamage, AMissInCoverOrCrawlingLeavesTheSoldierUntouched)
{
    // Hit chance 0 behind cover and 1 crawling; the damage factor halves.
    Actor::ActorServices().coverFactor = [](const eActor&, int index, float distance, float& value) {
        // Flight distance and the way from the bullet's start to the soldier are both 200 units
        // here, so this is the distance the rule has to be asked with.
        EXPECT_FLOAT_EQ(distance, 200.0f);
        // The service scales the value it is given instead of replacing it. Index 16 turns the hit
        // chance to 0, index 18 leaves it, and the rest, the damage factor among them, are halved.
        value *= index == 16 ? 0.0f : index == 18 ? 1.0f : 0.5f;
    };
    eRefPtr<eHuman> soldier = Soldier();
    const std::string text = std::string("{health_damage_pierce {effects ") + kEffects + "}}";
    Interaction::eInfo info(soldier.Get());
    info.SetBullet(&Bullet(), nullptr);
    // The wall is laid from the bullet's own start, so it stands between shooter and soldier
    // wherever the bullet begins. Calling Bullet again just writes the same values into the bullet
    // that the info holds.
    soldier->SetCover(CoverAgainst(*soldier, Actor::BulletOf(&Bullet())->start));
    XRnd::SetCurrent(&XRnd::synced);
    // The position is noted before the misses and used twice: to show that a miss writes nothing,
    // and to find the tag of the later hit.
    const int ring = XRndTagRing::Position();
    Run(text, info);
    EXPECT_EQ(Joined(), "") << "a miss: no effect";
    EXPECT_FLOAT_EQ(Vitality(*soldier).GetHealth(), 100.0f);
    EXPECT_EQ(soldier->GetStatusBar().GetDeadline(), 0) << "and no hit notice";
    EXPECT_EQ(XRndTagRing::Position(), ring) << "a miss records no tag";

    // Looking out over the same wall he is still behind it.
    Actor::eCover* exposed = CoverAgainst(*soldier, Actor::BulletOf(&Bullet())->start);
    // The loop ends with the last look mode that counts as exposed. The assertion after it guards
    // against there being none, which would make this case a repeat of the one before.
    for (int look = 0; look < Cover::kLookModeCount; ++look)
        if (Cover::LookModeExposed(look))
            exposed->look = look;
    ASSERT_TRUE(Cover::LookModeExposed(exposed->look));
    soldier->SetCover(exposed);
    Run(text, info);
    EXPECT_EQ(Joined(), "") << "looking out: a miss too";
    EXPECT_FLOAT_EQ(Vitality(*soldier).GetHealth(), 100.0f);

    // The wall has to go first. Behind it the hit chance would still be 0, and the crawling
    // soldier could not show the halved damage.
    soldier->SetCover(new eRecCover());
    soldier->GetChassis().movementType = 1;
    Run(text, info);
    // 50 x the default curve at 0.25 (1.05) x 0.5 crawling.
    EXPECT_NEAR(Vitality(*soldier).GetHealth(), 100.0f - 26.25f, 1e-4f);
    EXPECT_EQ(Joined(), "hw,s");
    // The misses wrote no tag, so the first one of this hit lies exactly in the slot noted at the
    // start.
    EXPECT_STREQ(XRndTagRing::Entry(ring), "rnd:intr.hd.do.b");
    XRnd::SetCurrent(&XRnd::local);
}

TEST_F(HealthDamage, TheThrowTableWritesForceAndDirectionIntoTheInfo)
{
    const std::string text = std::string("{health_damage_blast {effects ") + kEffects + "} {table {1 5} {10 50}}}";
    struct Row
    {
        bool direction;
        int movementType;
        float power;
        const char* raised;
        Vector3 thrown;
    };
    // The force is read between the table's entries: power 5 lies 4/9 of the way from 1 to 10, so
    // it is 5 + 45 x 4/9 = 25. The direction (3, 4, 0) has length 5 and is brought to that length:
    // (15, 20, 0). In the rows without a throw the direction stays as it was given.
    const Row rows[] = {
        {true, 0, 5.0f, "lw,s,st", Vector3(15.0f, 20.0f, 0.0f)},
        {false, 0, 5.0f, "lw,s,st", Vector3(0.0f, 0.0f, 25.0f)}, // no direction: upward
        {true, 1, 5.0f, "lw,s", Vector3(3.0f, 4.0f, 0.0f)},      // crawling: never by the table
        {true, 0, 1.0f, "lw,s", Vector3(3.0f, 4.0f, 0.0f)},      // not above the first power
    };
    for (const Row& row : rows) {
        eRefPtr<eHuman> soldier = Soldier();
        soldier->GetChassis().movementType = row.movementType;
        // A power of 5 blast units is far more than a soldier's health; the
        // maximum is raised so the throw, not the death, is seen.
        Vitality(*soldier).SetMaxHealth(1.0e6f);
        Vitality(*soldier).SetHealth(1.0e6f);
        Interaction::eInfo info(soldier.Get());
        info.data = row.power;
        if (row.direction)
            info.SetDirection(Vector3(3.0f, 4.0f, 0.0f));
        Run(text, info);
        EXPECT_EQ(Joined(), row.raised) << row.power << " " << row.movementType;
        const bool thrown = std::strcmp(row.raised, "lw,s,st") == 0;
        // An info that got no direction and saw no throw has nothing to compare, so it is left
        // out.
        if (row.direction || thrown) {
            EXPECT_NEAR(info.direction.x, row.thrown.x, 1e-4f);
            EXPECT_NEAR(info.direction.y, row.thrown.y, 1e-4f);
            EXPECT_NEAR(info.direction.z, row.thrown.z, 1e-4f);
        }
        if (thrown) {
            // The action overwrites its input: data held the power 5 and holds the force 25
            // afterwards. Whoever needs the power has to keep it, as the row does here.
            EXPECT_FLOAT_EQ(info.data, 25.0f);
        }
        // 5 blast units are 1000 health with the default energies.
        EXPECT_FLOAT_EQ(Vitality(*soldier).GetHealth(), 1.0e6f - row.power * 200.0f);
    }
}

TEST_F(HealthDamage, ThePierceFactorOfTheBulletAndItsWeapon)
{
    eRefPtr<eHuman> soldier = Soldier();
    Stuff::eSpecial_Weapon special;
    Interaction::eInfo info(soldier.Get());
    info.SetBullet(&Bullet(80.0f), nullptr);
    // The flags are set back to 0 before each call that reads them, so that bits from an earlier
    // bullet can't pass for results of this one.
    uint8_t flags = 0;
    // 4 m of 40: 0.1 of the range, 1.2 - 0.06 on the default curve; closer than 5 m.
    EXPECT_NEAR(Interaction::eHealthDamagePierce::GetPierceFactor(info, &flags), 1.14f, 1e-5f);
    EXPECT_EQ(flags, 0x2 | 0x8);
    // An endless distance must end in factor 0. The null shows that a caller may ask for the
    // factor without the flags.
    bullet.flown = std::numeric_limits<float>::infinity();
    EXPECT_EQ(Interaction::eHealthDamagePierce::GetPierceFactor(info, nullptr), 0.0f)
        << "past every distance: the curve's end, not the muzzle's value";
    special.throwOffAlways = true;
    bullet.special = &special;
    // 400 of 800 units is 0.5 of the range, and 1.2 - 0.6 x 0.5 gives 0.9. At 20 m the bit 0x8 for
    // a close shot is gone, and 0x1 comes from throwOffAlways.
    bullet.flown = 400.0f;
    flags = 0;
    EXPECT_NEAR(Interaction::eHealthDamagePierce::GetPierceFactor(info, &flags), 0.9f, 1e-5f);
    EXPECT_EQ(flags, 0x1 | 0x2);
    // Special damage from a weapon with no Special block: the block's default
    // factor 1, not a hit that harms nobody.
    bullet.flags = Actor::eBullet::FlagSpecialDamage;
    bullet.special = nullptr;
    EXPECT_FLOAT_EQ(Interaction::eHealthDamagePierce::GetPierceFactor(info, nullptr), 1.0f);
    bullet.special = &special;
    // Special damage: the Special block's damage, sure to hit, thrown only by throw_off.
    special.damage.centre = 3.0f;
    special.throwOff = true;
    flags = 0;
    EXPECT_FLOAT_EQ(Interaction::eHealthDamagePierce::GetPierceFactor(info, &flags), 3.0f);
    EXPECT_EQ(flags, 0x1 | 0x4) << "throw_off clears the overkill";
    // An aimed-shot avoidance of 1 always dodges: 0.3 to 0.55 of the damage, no throw.
    HumanTest::GivePerks(*soldier, "{dodger from \"avoidance\" {level \"sure\" {aimed_shot 1}}}", "{dodger \"sure\"}");
    flags = 0;
    const float dodged = Interaction::eHealthDamagePierce::GetPierceFactor(info, &flags);
    EXPECT_GE(dodged, 0.9f);
    EXPECT_LT(dodged, 1.65f);
    EXPECT_EQ(flags & 0x1, 0);
}

TEST_F(HealthDamage, AHeavyBulletDestroysTheBodyAndTheThresholdSparesIt)
{
    for (float threshold : {0.0f, 1000.0f}) {
        eRefPtr<eHuman> soldier = Soldier();
        Interaction::eInfo info(soldier.Get());
        info.SetBullet(&Bullet(), nullptr);
        // This has to follow the call of Bullet, which writes 50 into the same field. The hit is
        // 1000 x 1.05 = 1050, so health ends at -950. That is above the limit of -1200, which
        // shows that a bullet destroys the body by the size of the hit and not by the health left.
        params.healthDamage = 1000.0f; // ratio 10.5
        Run(std::string("{health_damage_pierce {effects ") + kEffects + "} {explosive_treshold " +
                std::to_string(threshold) + "}}",
            info);
        EXPECT_EQ(Joined(), threshold > 0.0f ? "hw,k" : "d") << threshold;
    }
}

TEST_F(HealthDamage, LoadErrorsNameTheFileAndLine)
{
    struct Row
    {
        const char* action;
        const char* message;
    };
    // The table has to come after the effects, and after enough of them: four keys fail, five
    // load, and five keys written behind the table fail as well. The last row is the one that
    // loads.
    const Row rows[] = {
        {R"({health_damage_blast {effects "a" "b" "c" "d"} {table {1 2}}})", "Throw effects not loaded"},
        {R"({health_damage_blast {table {1 2}} {effects "a" "b" "c" "d" "e"}})", "Throw effects not loaded"},
        {R"({health_damage_blast {effect "a"}})", "unexpected token"},
        {R"({health_damage_count {effects "a"}})", "Number expected!"},
        {R"({health_damage_crush "alive"})", "String expected!"},
        {R"({throw_off up 1 sideways 2})", "invalid parameter"},
        {R"({crew_throw_off up 4 1 rnd_die 0.3 spin 2})", "invalid parameter"},
        {R"({health_damage_blast {effects "a" "b" "c" "d" "e"} {table {1 2}} {explosive_treshold 3}})", ""},
    };
    for (const Row& row : rows) {
        Put(Interaction::kEntityFile, std::string("{entities\n\n{\"soldier\" {on \"x\"\n") + row.action + "}}\n}\n");
        try {
            Interaction::LoadInteractions();
            // This is reached when the load went through, which is right for the row with the
            // empty message alone.
            EXPECT_STREQ(row.message, "") << row.action << " loaded";
        } catch (const TestSupport::FatalError& e) {
            const std::string text = e.what();
            EXPECT_NE(*row.message, 0) << row.action << ": " << text;
            EXPECT_NE(text.find(row.message), std::string::npos) << text;
            EXPECT_NE(text.find("/set/interaction_entity/entity.set"), std::string::npos) << text;
            EXPECT_NE(text.find("line 4"), std::string::npos) << text;
        }
        Interaction::ClearInteractions();
    }
}

TEST_F(HealthDamage, CrushRaisesTheDeadOrTheAliveEffect)
{
    eRefPtr<eHuman> soldier = Soldier();
    Interaction::eInfo info(soldier.Get());
    // The first string is the key for a living target and the second for a dead one. Both are
    // required, as the load errors show for a single one.
    Run(R"({health_damage_crush "s" "k"})", info);
    EXPECT_EQ(Joined(), "s");
    Vitality(*soldier).Kill();
    Run(R"({health_damage_crush "s" "k"})", info);
    EXPECT_EQ(Joined(), "k");
}


// Blasts of no number or of no bound: no number changes no health and
// raises only the survived key; an endless one kills and throws, and the
// body it leaves is destroyed by the next hit of any size.
TEST_F(HealthDamage, BlastsOfNoNumberOrNoBound)
{
    const std::string action = std::string("{health_damage_blast {effects ") + kEffects + "} {table {0.5 0.5} {2 4}}}";
    eRefPtr<eHuman> soldier = Soldier();
    Interaction::eInfo nan(soldier.Get());
    nan.SetData(std::numeric_limits<float>::quiet_NaN());
    // Comparisons with a value that is no number are false, so a change that turns a condition
    // around may let it through to the health. This case guards that path.
    Run(action, nan);
    EXPECT_EQ(Joined(), "s");
    EXPECT_FLOAT_EQ(Vitality(*soldier).GetHealth(), 100.0f);

    Interaction::eInfo endless(soldier.Get());
    endless.SetData(std::numeric_limits<float>::infinity());
    Run(action, endless);
    // The death and the throw fall together, so "kt" is raised in place of "k", with the wound
    // before it.
    EXPECT_EQ(Joined(), "hw,kt");
    EXPECT_FLOAT_EQ(endless.data, 4.0f) << "the table's last force";
    EXPECT_LT(Vitality(*soldier).GetHealth(), -1.0e30f);
    Vitality(*soldier).Kill();
    Interaction::eInfo small(soldier.Get());
    // 0.1 blast units are 20 health, a mere light wound by ratio, and they lie below the table's
    // first power. The body is destroyed because its health is already far under -12 times the
    // maximum.
    small.SetData(0.1f);
    Run(action, small);
    EXPECT_EQ(Joined(), "d");
}

} // namespace
