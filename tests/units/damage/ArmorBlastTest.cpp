// Surface materials, wound marks and holes, armour resolution and the blast
// wave over small definitions: boxes and spheres on one bone, actors with
// components, and interaction events recorded by a test action.
#include "tests/units/ActorTestSupport.h"

#include "core/XRnd.h"
#include "core/eConsoleVar.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eArmor.h"
#include "entity/interaction/eInteraction.h"
#include "entity/interaction/eInteractionEntityInfo.h"
#include "entity/interaction/eInteractionTerrain.h"
#include "entity/eVolume.h"
#include "io/eIOStreamMemory.h"
#include "scene/battle/eSceneDifficulty.h"
#include "scene/eSceneIds.h"
#include "units/damage/eArmorHit.h"
#include "units/damage/eBlastwave.h"
#include "units/weapons/eBullet.h"
#include "units/inventory/eStuff.h"

#include <cmath>
#include <map>

using namespace ActorTest;
using Damage::eEnergy;
using Entity::eArmorDamage;
using Entity::eArmorHit;
using Entity::eVolumeHit;

namespace {

// Lengths are written in metres and kept in world units of 0.05 m, so Radius 0.5 reads as 10 and
// flesh's 2 as 40. The first steel has Durability 1 and SteelEquivalent 1, so a thickness of 10
// stands for a durability of 10 in the armour tests. Changing either number shifts most expected
// values there. The second steel, the wound entry without a Range and the repeated Chance are edge
// cases that the first test checks one by one.
const char kTestMaterials[] = R"({materials
  {steel
    {Damage {Radius 0.5} {Stage "" 0} {Stage "" 0.5} {Stage "" 0.5} {Stage "" 0.8} {Scale 2}}
    {Wound {Range 7 12.7} {Stage "" "" 0} {Scale 0.3} {Calibre 7.62}}
    {Wound {Range 0 7} {Stage "" 0}}
    {Wound {Stage "" 0}}
    {Durability {Pierce 1} {Blast 1}}
    {SteelEquivalent 1}
  }
  {wood {Physics {Friction 0.9}}}
  {flesh {Wound {Range 0 100}} {Damage {Radius 2}}}
  {steel {SteelEquivalent 5}}
  {ricochet {Ricochet {Chance {10 0.5}} {Chance {30 0.2} {10 0.9}} {Angle {20 10} {5 8}} {GravityScale 2}}}
})";

// The log is a function-local static because actions are built by a factory and have no link to
// the running test. It outlives each test, so SetUp empties it.
std::vector<std::string>& Heard()
{
    static std::vector<std::string> heard;
    return heard;
}

// An action whose only effect is a line in Heard(). Which events fire, for what and how often can
// then be checked as plain strings.
class eHeard : public Interaction::eAction
{
public:
    void Load(eSDLReader& reader) override { m_text = reader.ReadString(); }
    void Execute(Interaction::eInfo& info) override
    {
        // The line is the action's text, the entity's definition name and, if a volume is given, a
        // slash and its name: "blast lorry/cab". An event without an entity gives "?" in place of
        // the name. Count compares whole lines, so a change of this format breaks the tests that
        // count events.
        Heard().push_back(m_text + " " + (info.entity ? info.entity->GetDefinitionName() : "?") +
                          (info.volume ? "/" + info.volumeName.Str() : ""));
    }

private:
    std::string m_text;
};

Interaction::ActionRegistration g_heard{"heard", &Interaction::MakeAction<eHeard>};

// Each test puts its definitions into in-memory files, spawns entities through Thing or Define and
// Spawn, and then either resolves single hits built by HitOn with Projectile or Blast, or starts a
// Wave and inspects its targets.
class ArmorBlast : public eActorFixture
{
protected:
    void SetUp() override
    {
        eActorFixture::SetUp();
        Stuff::RegisterStuffModule();
        Interaction::RegisterInteractionModule();
        // The word "heard" has to be known before LoadInteractions reads the entity file below,
        // which uses it in four events.
        Interaction::RegisterAction(g_heard);
        Heard().clear();
        Put("/set/material.set", kTestMaterials);
        Entity::LoadMaterials();
        // Binds the four events these tests care about to the recording action, each with its own
        // name as the text. An event missing from this list leaves no trace in Heard().
        Put(Interaction::kEntityFile, R"({entities
{"generic" {on blast_hit {heard "blast_hit"}} {on blast {heard "blast"}}
 {on break_armor {heard "break_armor"}} {on break_armor_again {heard "break_armor_again"}}}
})");
        Put(Interaction::kEffectsFile, "{effects}");
        Interaction::LoadInteractions();
        // A fixed starting time, so timings do not depend on the tests that ran before.
        eQuantControl::Instance().SetGameTime(1000);
    }
    // Undoes SetUp roughly in reverse. Running effects go first, while the entities and modules
    // they refer to still exist, and the actor fixture goes last.
    void TearDown() override
    {
        Damage::GetEffectList().Clear();
        // The ridge test replaces groundBlocks with its own function; putting back a default set
        // keeps that from reaching the next test.
        Damage::BlastServices() = Damage::eBlastServices();
        Core::eConsoleVar::ResetValues();
        Interaction::ClearInteractions();
        Interaction::ReleaseInteractionModule();
        Interaction::ResetInteractionServices();
        Stuff::ReleaseStuffModule();
        eActorFixture::TearDown();
    }

    // A game entity with one bone "b" and the given volumes and armour.
    eRefPtr<eGameEntity> Thing(const std::string& name, const std::string& body, const Vector3& at)
    {
        // The skeleton comes ahead of the body, so the body's volumes can name the bone. The name
        // becomes the definition name, which is what appears in Heard() and in Outcome.
        eGameEntity* prototype = Define(name, "{game_entity {Skeleton {Bone \"b\"}} " + body + "}");
        return Spawn(*prototype, at);
    }
    static Entity::eVolume& VolumeOf(eGameEntity& entity, const char* name)
    {
        Entity::eVolume* volume = entity.GetVolumes().FindByName(eTag(name));
        EXPECT_NE(volume, nullptr) << name;
        return *volume;
    }
    // A hit by something flying along +X against a face that looks to -X. The position is in world
    // space and also serves as the start of the ray when thickness is found by ray cast. Side -1
    // means that no side is given and counts as the front.
    static eVolumeHit HitOn(Entity::eVolume& volume, const Vector3& at, int side = -1)
    {
        eVolumeHit hit;
        hit.position = at;
        hit.normal = Vector3(-1.0f, 0.0f, 0.0f);
        hit.direction = Vector3(1.0f, 0.0f, 0.0f);
        hit.side = side;
        hit.volume = &volume;
        return hit;
    }
    // The defaults keep side effects out: 7.62 falls into steel's wound range of 7 to 12.7, and an
    // obliquity of 1 leaves the thickness as it is whatever the overmatch ratio.
    static eArmorDamage Projectile(float energy, float calibre = 7.62f, float obliquity = 1.0f)
    {
        eArmorDamage damage;
        damage.calibre = calibre;
        damage.obliquity = obliquity;
        damage.energy = eEnergy(eEnergy::UnitProjective, energy);
        return damage;
    }
    // Energy in blast units; one of them is worth 5 raw units, so Blast(1) brings 5 raw against
    // the armour.
    static eArmorDamage Blast(float energy)
    {
        eArmorDamage damage;
        damage.energy = eEnergy(eEnergy::UnitBlast, energy);
        return damage;
    }
    // The energy is full up to r0 and falls in a straight line to zero at r1. The caller takes
    // over the returned reference, either with eRefPtr's Adopt or by adding the wave to the effect
    // list. The position is set here because it must be in place before Start, which gathers the
    // targets.
    static Damage::eEffectBlastwave* Wave(float energy, float r0, float r1, const Vector3& at)
    {
        Damage::eEffectDescBlastwave desc;
        desc.energy = energy;
        desc.r0 = r0;
        desc.r1 = r1;
        auto* wave = static_cast<Damage::eEffectBlastwave*>(desc.CreateEffect());
        wave->position = at;
        return wave;
    }
    // Moves game time on by one quant of 20 ms. It does not update any wave; a test calls Update
    // itself for each step.
    static void Quant() { eQuantControl::Instance().AdvanceTime(); }
    // Counts exact matches only, so "blast lorry/cab" does not include "blast_hit lorry/cab".
    static int Count(const std::string& text)
    {
        return int(std::count(Heard().begin(), Heard().end(), text));
    }
};

// A body for Thing or Define: one steel cube of 40 units whose faces lie at 20 on each axis. The
// setting gives 10 at the front and 20 on every other side, and its pattern "hull*" also matches
// the plain name "hull".
const char kHullArmor[] = R"({Props "steel"}
  {Volume "hull" {Bone "b"} {Box 40 40 40} {Thickness 10}}
  {Armor {Setting "hull" {Volumes "hull*"} {Thickness 10 20}}})";

} // namespace

// ---- materials

TEST_F(ArmorBlast, MaterialsReadStagesWoundsCurvesAndDefaults)
{
    const Entity::eMaterial* steel = Entity::eMaterials::Find(eTag("steel"));
    ASSERT_NE(steel, nullptr);
    EXPECT_FLOAT_EQ(steel->damageRadius, 10.0f);
    EXPECT_FLOAT_EQ(steel->damageScale, 2.0f);
    ASSERT_EQ(steel->damageStages.size(), 4u);
    // Equal levels: the earliest of them.
    EXPECT_EQ(steel->GetDamageStage(0.6f), &steel->damageStages[1]);
    // A stage applies from its own level upwards and the highest level reached wins. So 0.5
    // already selects the second entry, 0.9 passes 0.8 and selects the last, 0.1 stays at the
    // entry for 0, and a negative value is below them all and gives null.
    EXPECT_EQ(steel->GetDamageStage(0.5f), &steel->damageStages[1]);
    EXPECT_EQ(steel->GetDamageStage(0.9f), &steel->damageStages[3]);
    EXPECT_EQ(steel->GetDamageStage(0.1f), &steel->damageStages[0]);
    EXPECT_EQ(steel->GetDamageStage(-0.1f), nullptr);
    // The low end of a range is open; an entry without a range serves nothing.
    ASSERT_EQ(steel->wounds.size(), 3u);
    EXPECT_EQ(steel->FindWoundEntry(12.7f), &steel->wounds[0]);
    // 7.0 is the open end of the first range, 7 to 12.7, and the closed end of the second, 0 to 7,
    // so exactly one entry serves it. Zero is the open end of the lower range and 20 is above
    // both, hence null for each.
    EXPECT_EQ(steel->FindWoundEntry(7.0f), &steel->wounds[1]);
    EXPECT_EQ(steel->FindWoundEntry(0.0f), nullptr);
    EXPECT_EQ(steel->FindWoundEntry(20.0f), nullptr);
    // The hole grows with the calibre in proportion to the entry's reference: 0.3 at 7.62 makes
    // 0.5 at 12.7. The entry without Scale and Calibre gives 1 for a calibre of 3.
    EXPECT_FLOAT_EQ(steel->wounds[0].HoleSize(12.7f), 0.3f / 7.62f * 12.7f);
    EXPECT_FLOAT_EQ(steel->wounds[1].HoleSize(3.0f), 1.0f);
    // An empty sprite path is a stage without a decal.
    EXPECT_EQ(steel->damageStages[0].sprite.Get(), nullptr);
    // A repeated name makes a second material; lookups find the first.
    EXPECT_EQ(Entity::eMaterials::All().size(), 5u);
    // Both steel entries set this value, the first to 1 and the second to 5, so reading 1 shows
    // which of them Find returned.
    EXPECT_FLOAT_EQ(steel->steelEquivalent, 1.0f);
    const Entity::eMaterial* flesh = Entity::eMaterials::Find(eTag("flesh"));
    EXPECT_FLOAT_EQ(flesh->damageRadius, 40.0f);
    const Entity::eMaterial* base = Entity::eMaterials::GetDefault();
    // The default material belongs to no entry of the file. Its radius of 1 is a plain world unit,
    // and having no wound entries means that it records no wounds.
    EXPECT_FLOAT_EQ(base->damageRadius, 1.0f);
    EXPECT_TRUE(base->wounds.empty());
    EXPECT_EQ(Entity::eMaterials::FindOrDefault(eTag("glass")), base);

    const Entity::eMaterial* ricochet = Entity::eMaterials::Find(eTag("ricochet"));
    ASSERT_EQ(ricochet->ricochetChance.size(), 2u) << "the second Chance replaces the first";
    // Curve keys are written in degrees and kept in radians. They are also ordered by angle: the
    // key 10 was written after 30 and still comes first.
    EXPECT_NEAR(ricochet->ricochetChance[0].first, 10.0f * 0.017453292f, 1e-6f);
    EXPECT_FLOAT_EQ(ricochet->ricochetChance[0].second, 0.9f);
    float chance = 0.0f;
    // Between two keys the curve is linear: 20 degrees lies halfway from 10 to 30, so the chance
    // is (0.9 + 0.2) / 2 = 0.55.
    EXPECT_TRUE(Entity::CurveAt(ricochet->ricochetChance, 20.0f * 0.017453292f, chance));
    EXPECT_NEAR(chance, 0.55f, 1e-5f);
    // The two ends differ. Below the first key its value is held, so 0 degrees still gives 0.9;
    // beyond the last key there is no value, and 1 radian, about 57 degrees, returns false.
    EXPECT_TRUE(Entity::CurveAt(ricochet->ricochetChance, 0.0f, chance));
    EXPECT_FLOAT_EQ(chance, 0.9f);
    EXPECT_FALSE(Entity::CurveAt(ricochet->ricochetChance, 1.0f, chance));
    // An outgoing angle above the incoming one is kept, both the incoming.
    ASSERT_EQ(ricochet->ricochetAngle.size(), 2u);
    EXPECT_FLOAT_EQ(ricochet->ricochetAngle[0].first, ricochet->ricochetAngle[0].second);
    EXPECT_FLOAT_EQ(ricochet->gravityScale, 2.0f);
}

TEST_F(ArmorBlast, MaterialErrorsNameTheFileAndTheRicochetWarningGoesOn)
{
    TestSupport::LogCapture log;
    // The pair {5 8} sends the ricochet out at a steeper angle than it came in. That is only
    // logged, and the load goes on to its end, unlike the unknown token below.
    Put("/set/material.set", "{materials {steel {Ricochet {Angle {20 10} {5 8}}}}}");
    Entity::LoadMaterials();
    EXPECT_TRUE(log.Contains("Invalid ricochet angle"));
    Put("/set/material.set", "{materials\n{steel\n {Damage {Radius 1} {Colour 3}}}}");
    // "Colour" is no word of the Damage block, and it stands on the third line of the text. The
    // load is run twice because each check matches one piece of the message: first the reason,
    // then the file and line.
    EXPECT_FATAL(Entity::LoadMaterials(), "unexpected token");
    EXPECT_FATAL(Entity::LoadMaterials(), "/set/material.set\", line 3");
}

// ---- armour

TEST_F(ArmorBlast, ArmorBlockReadsSettingsThicknessFormsAndFlags)
{
    // Setting "one" appears first and again last. The later block only adds thresholds and
    // durabilities; the volumes and the thickness of 4 from the earlier block stay, and so does
    // its place at the head of the list.
    eRefPtr<eGameEntity> thing = Thing("plated", R"({Props "steel"}
      {Volume "hull" {Bone "b"} {Box 40 40 40} {Thickness 7}}
      {Volume "turret" {Bone "b"} {Position 0 0 30} {Box 10 10 10} {Thickness 3}}
      {Armor {Setting "one" {Volumes "turret"} {Thickness 4}}
             {Setting "two" {Volumes "hu*"} {Thickness 10 20} {Whole_wound} {Disable_damage_acc 0}}
             {Setting "four" {Thickness 1 2 3 4} {Ray_cast_thickness 1}}
             {Setting "one" {Threshold {Pierce {Value 5} {Koef 2} {Calibre 12.7}} {Blast {Koef 0.5}}}
                            {Durability {Pierce {Value 9}} {Blast {Koef 3}}}}})",
                                   Vector3(0, 0, 0));
    const Entity::eArmor* armor = thing->GetOwnArmor();
    ASSERT_NE(armor, nullptr);
    ASSERT_EQ(armor->settings.size(), 3u) << "a repeated name continues its setting";
    const Entity::eArmorSetting& one = armor->settings[0];
    // A single number fills all four slots.
    EXPECT_FLOAT_EQ(one.thickness[0], 4.0f);
    EXPECT_FLOAT_EQ(one.thickness[3], 4.0f);
    EXPECT_FLOAT_EQ(one.pierceThresholdValue, 5.0f);
    EXPECT_FLOAT_EQ(one.pierceThresholdKoef, 2.0f);
    EXPECT_FLOAT_EQ(one.pierceMinCalibre, 12.7f);
    EXPECT_FLOAT_EQ(one.blastThresholdKoef, 0.5f);
    EXPECT_FLOAT_EQ(one.pierceDurabilityValue, 9.0f);
    EXPECT_FLOAT_EQ(one.blastDurabilityKoef, 3.0f);
    const Entity::eArmorSetting& two = armor->settings[1];
    // With two numbers the first is the front and the second fills the three other slots.
    EXPECT_EQ(std::vector<float>(two.thickness, two.thickness + 4), (std::vector<float>{10, 20, 20, 20}));
    // A flag word followed by 0 switches the flag off, so Disable_damage_acc 0 leaves only the
    // bare Whole_wound set.
    EXPECT_EQ(two.flags, uint32_t(Entity::eArmorSetting::FlagWholeWound));
    const Entity::eArmorSetting& four = armor->settings[2];
    EXPECT_EQ(std::vector<float>(four.thickness, four.thickness + 4), (std::vector<float>{1, 2, 3, 4}));
    EXPECT_EQ(four.flags, uint32_t(Entity::eArmorSetting::FlagRayCast));

    // Settings are tried in the order of the list. "four" names no volumes and would fit any of
    // them, but it comes last, so the turret is taken by "one" and the hull by the pattern "hu*"
    // of "two".
    EXPECT_EQ(&armor->FindSetting(&VolumeOf(*thing, "turret")), &one) << "the first match wins";
    EXPECT_EQ(&armor->FindSetting(&VolumeOf(*thing, "hull")), &two);

    // Sides: 0 front, 2 and 3 the sides, 4 rear, 1 and 5 top and bottom; -1 front.
    Entity::eVolume& hull = VolumeOf(*thing, "hull");
    // The hull uses setting "two", 10 at the front and 20 elsewhere. This table therefore
    // separates the front from the rest but does not tell the other slots apart.
    const struct
    {
        int side;
        float thickness;
    } sides[] = {{-1, 10}, {0, 10}, {1, 20}, {2, 20}, {3, 20}, {4, 20}, {5, 20}};
    for (const auto& c : sides)
        EXPECT_FLOAT_EQ(eArmorHit(*thing, nullptr, HitOn(hull, Vector3()), nullptr).GetThickness(false) * 0 +
                            eArmorHit(*thing, nullptr, HitOn(hull, Vector3(), c.side), nullptr).GetThickness(false),
                        c.thickness)
            << c.side;
    Put("/entity/bad.def", "{game_entity\n {Armor {Setting \"x\" {Thickness 1} {Colour 2}}}}");
    // Registering the definition passes quietly; the text is parsed, and the error raised, when
    // the entity is first looked up.
    Entity::RegisterDefinition("/entity/bad.def");
    EXPECT_FATAL(Entity::FindRawEntity("bad"), "unexpected token");
    EXPECT_FATAL(Entity::FindRawEntity("bad"), "line 2");
}

TEST_F(ArmorBlast, AnOverrideOfZeroFallsBackToTheVolumesOwnSide)
{
    eRefPtr<eGameEntity> thing = Thing("sided", R"({Props "steel"}
      {Volume "hull" {Bone "b"} {Box 40 40 40} {Thickness {Front 11} {Rear 6}}}
      {Armor {Setting "s" {Thickness 0 0 9 0}}})", Vector3());
    Entity::eVolume& hull = VolumeOf(*thing, "hull");
    // The front slot of the setting is 0, which means "not given", so the volume's own Front 11 is
    // used.
    EXPECT_FLOAT_EQ(eArmorHit(*thing, nullptr, HitOn(hull, Vector3(), 0), nullptr).GetThickness(false), 11.0f);
    // Side 4, the rear, reads the third slot. It holds 9 and replaces the volume's own Rear 6.
    EXPECT_FLOAT_EQ(eArmorHit(*thing, nullptr, HitOn(hull, Vector3(), 4), nullptr).GetThickness(false), 9.0f);
}

TEST_F(ArmorBlast, RayCastThicknessOfABoxAndASphere)
{
    eRefPtr<eGameEntity> thing = Thing("cast", R"({Props "steel"}
      {Volume "box" {Bone "b"} {Box 20 40 60}}
      {Volume "ball" {Bone "b"} {Position 0 200 0} {Sphere 10}}
      {Armor {Setting "s" {Ray_cast_thickness}}})", Vector3());
    // Neither the volumes nor the setting give a thickness, so any value above zero below comes
    // from the geometry.
    Entity::eVolume& box = VolumeOf(*thing, "box");
    Entity::eVolume& ball = VolumeOf(*thing, "ball");
    // World units to millimetres of steel: x 0.05 x 1000.
    EXPECT_NEAR(eArmorHit(*thing, nullptr, HitOn(box, Vector3(-50, 0, 0)), nullptr).GetThickness(false), 1000.0f, 0.1f);
    // From the centre only the half ahead of the ray counts: 10 units x 50 = 500, against 20 units
    // and 1000 for the ray that crosses the whole box.
    EXPECT_NEAR(eArmorHit(*thing, nullptr, HitOn(box, Vector3(0, 0, 0)), nullptr).GetThickness(false), 500.0f, 0.1f)
        << "from inside: the way out";
    // With true the answer does not depend on the ray. The box is 20 x 40 x 60, its half sizes are
    // 10, 20 and 30, and the smallest makes 10 x 50 = 500.
    EXPECT_NEAR(eArmorHit(*thing, nullptr, HitOn(box, Vector3()), nullptr).GetThickness(true), 500.0f, 0.1f)
        << "the smallest half size";
    // The ray runs through the middle of the ball, so it crosses the diameter of 20 units, 1000
    // mm.
    EXPECT_NEAR(eArmorHit(*thing, nullptr, HitOn(ball, Vector3(-50, 200, 0)), nullptr).GetThickness(false), 1000.0f,
                0.5f);
    // A ball has no half sizes to compare, so the cube root of its volume stands in for a size.
    // The volume is asked of the shape itself, which keeps the expected value in step with how the
    // shape computes it.
    const float ballVolume = ball.GetShape()->GetVolume();
    EXPECT_NEAR(eArmorHit(*thing, nullptr, HitOn(ball, Vector3()), nullptr).GetThickness(true),
                std::cbrt(ballVolume) * 50.0f, 0.1f);
    TestSupport::LogCapture log;
    EXPECT_FLOAT_EQ(eArmorHit(*thing, nullptr, HitOn(box, Vector3(-50, 500, 0)), nullptr).GetThickness(false), 0.0f)
        << "a ray that misses: the side table (0 here)";
    EXPECT_TRUE(log.Contains("unknown volume thickness"));
}

TEST_F(ArmorBlast, ArmorResolvesTheTableOfCases)
{
    // One setting for each case, chosen by volume name, with the volumes far enough apart not to
    // touch. No AddWound is called between the shots, so the amounts are all measured against
    // whole armour.
    eRefPtr<eGameEntity> thing = Thing("target", R"({Props "steel"}
      {Volume "hull" {Bone "b"} {Box 40 40 40}}
      {Volume "gun" {Bone "b"} {Position 0 0 40} {Box 10 10 10}}
      {Volume "soft" {Bone "b"} {Position 0 0 80} {Box 10 10 10}}
      {Volume "blast" {Bone "b"} {Position 0 0 120} {Box 10 10 10}}
      {Armor {Setting "hull" {Volumes "hull"} {Thickness 10}}
             {Setting "gun" {Volumes "gun"} {Thickness 10} {Threshold {Pierce {Calibre 12.7}}}}
             {Setting "soft" {Volumes "soft"} {Thickness 10} {Disable_damage_acc}}
             {Setting "blast" {Volumes "blast"} {Thickness 10} {Threshold {Blast {Value 1}}}
                              {Durability {Blast {Value 50}}}}})",
                                     Vector3());
    Entity::eVolume& hull = VolumeOf(*thing, "hull");
    // Pierce at equal energy: bits 0 and 1, exactly the thickness absorbed.
    eArmorDamage equal = Projectile(10.0f);
    eArmorHit(*thing, nullptr, HitOn(hull, Vector3(-20, 0, 0)), &equal).Resolve();
    // Reaching the thickness exactly is enough to pierce: 10 against 10 sets both bits.
    EXPECT_EQ(equal.flags & 3u, eArmorDamage::FlagEffect | eArmorDamage::FlagPierced);
    EXPECT_FLOAT_EQ(equal.damageAmount, 1.0f) << "the full thickness over a durability of 10";
    // After a resolved hit the energy field holds raw units and, for a projectile, the part that
    // the armour absorbed, not what flies on.
    EXPECT_EQ(equal.energy.unit, eEnergy::UnitRaw);
    EXPECT_FLOAT_EQ(equal.energy.value, 10.0f);
    EXPECT_GT(equal.damageAmount, 0.0f);
    // Below: stopped, all energy absorbed; the threshold is two thirds of 10.
    eArmorDamage below = Projectile(8.0f);
    eArmorHit belowHit(*thing, nullptr, HitOn(hull, Vector3(-20, 0, 0)), &below);
    EXPECT_NEAR(belowHit.GetThreshold(), 10.0f * 0.6666667f, 1e-5f);
    belowHit.Resolve();
    EXPECT_EQ(below.flags, uint32_t(eArmorDamage::FlagEffect));
    EXPECT_FLOAT_EQ(below.energy.value, 8.0f);
    eArmorDamage weak = Projectile(6.0f);
    // 6 is under the threshold of 6.67, while the 8 above is between the threshold and the
    // thickness. That makes three outcomes: no effect, effect without piercing, and piercing.
    eArmorHit(*thing, nullptr, HitOn(hull, Vector3(-20, 0, 0)), &weak).Resolve();
    EXPECT_EQ(weak.flags, 0u) << "under the threshold nothing accumulates";
    // Below the minimum calibre: it pierces but accumulates nothing.
    eArmorDamage small = Projectile(30.0f, 7.62f);
    // 30 against a thickness of 10 pierces with ease, but 7.62 is under the setting's Calibre
    // 12.7, so the amount of damage stays zero.
    eArmorHit(*thing, nullptr, HitOn(VolumeOf(*thing, "gun"), Vector3(-5, 0, 40)), &small).Resolve();
    EXPECT_EQ(small.flags, eArmorDamage::FlagEffect | eArmorDamage::FlagPierced);
    EXPECT_FLOAT_EQ(small.damageAmount, 0.0f);
    eArmorDamage soft = Projectile(30.0f);
    // The calibre is no obstacle here; the bare Disable_damage_acc alone holds the amount at zero.
    eArmorHit(*thing, nullptr, HitOn(VolumeOf(*thing, "soft"), Vector3(-5, 0, 80)), &soft).Resolve();
    EXPECT_FLOAT_EQ(soft.damageAmount, 0.0f);

    // Blasts, raw = blast x 5: just below the threshold of 1 raw, nothing.
    Entity::eVolume& blast = VolumeOf(*thing, "blast");
    eArmorDamage under = Blast(0.19f);
    // 0.19 x 5 = 0.95 raw, short of 1. A blast that has no effect leaves the energy untouched, its
    // unit included.
    eArmorHit(*thing, nullptr, HitOn(blast, Vector3(-5, 0, 120)), &under).Resolve();
    EXPECT_EQ(under.flags, 0u);
    EXPECT_EQ(under.energy.unit, eEnergy::UnitBlast);
    EXPECT_FLOAT_EQ(under.energy.value, 0.19f);
    // Amount = 5 / 50 below the remaining 1: the energy stays.
    eArmorDamage held = Blast(1.0f);
    // 1 blast unit is 5 raw, and 5 / 50 = 0.1.
    eArmorHit(*thing, nullptr, HitOn(blast, Vector3(-5, 0, 120)), &held).Resolve();
    EXPECT_EQ(held.flags, uint32_t(eArmorDamage::FlagEffect));
    EXPECT_FLOAT_EQ(held.damageAmount, 0.1f);
    EXPECT_FLOAT_EQ(held.energy.Get(eEnergy::UnitRaw), 5.0f);
    // A = 2W: broken, half the energy handed on.
    eArmorDamage breaks = Blast(20.0f);
    // 20 x 5 = 100 raw, and 100 / 50 = 2, twice what the armour has left. The energy handed on is
    // the raw energy divided by that amount, 100 / 2 = 50.
    eArmorHit(*thing, nullptr, HitOn(blast, Vector3(-5, 0, 120)), &breaks).Resolve();
    EXPECT_EQ(breaks.flags, eArmorDamage::FlagEffect | eArmorDamage::FlagBroken);
    EXPECT_FLOAT_EQ(breaks.damageAmount, 2.0f);
    EXPECT_FLOAT_EQ(breaks.energy.Get(eEnergy::UnitRaw), 50.0f);
}

TEST_F(ArmorBlast, OvermatchWithoutCalibreOrThicknessTakesTheUpperClamp)
{
    eRefPtr<eGameEntity> thing = Thing("bare", R"({Props "steel"} {Volume "hull" {Bone "b"} {Box 40 40 40}}
      {Armor {Setting "s"}})", Vector3());
    eArmorDamage shot = Projectile(5.0f, 0.0f, 2.0f);
    eArmorHit hit(*thing, nullptr, HitOn(VolumeOf(*thing, "hull"), Vector3(-20, 0, 0)), &shot);
    // Thickness and calibre are both zero, so their ratio would be 0/0. The result has to be a
    // plain zero, since a NaN would spread into the energy and fail every later comparison.
    EXPECT_FLOAT_EQ(hit.ApplyOvermatch(0.0f), 0.0f);
    EXPECT_FALSE(std::isnan(hit.ApplyOvermatch(0.0f)));
    // The thickness is multiplied by 1 + (obliquity - 1) x q, where q is the held ratio of
    // thickness to calibre. A calibre of 0 takes the upper limit: 10 x (1 + 1 x 1) = 20.
    EXPECT_FLOAT_EQ(hit.ApplyOvermatch(10.0f), 20.0f) << "q = 1: the full obliquity";
    // 10 / 100 = 0.1 is raised to 0.2, so the thickness becomes 10 x (1 + 1 x 0.2) = 12. A large
    // calibre thus loses most of the effect of the slope, but not all of it.
    eArmorDamage thick = Projectile(5.0f, 100.0f, 2.0f);
    EXPECT_FLOAT_EQ(eArmorHit(*thing, nullptr, HitOn(VolumeOf(*thing, "hull"), Vector3()), &thick).ApplyOvermatch(10.0f),
                    12.0f)
        << "a ratio of 0.1 is held at the lower clamp 0.2";
    hit.Resolve();
    EXPECT_FALSE(std::isnan(shot.energy.value));
    EXPECT_EQ(shot.flags & eArmorDamage::FlagPierced, uint32_t(eArmorDamage::FlagPierced));
}

TEST_F(ArmorBlast, OwnSideAndUnarmouredEntitiesKeepTheirArmourWhole)
{
    // The definition is an actor, not a game entity, because the test needs a player on both sides
    // and SetPlayer is reached through eActor.
    eGameEntity* prototype = Define("tank", std::string("{actor {Skeleton {Bone \"b\"}} ") + kHullArmor + "}");
    eRefPtr<eGameEntity> own = Spawn(*prototype, Vector3());
    eRefPtr<eGameEntity> shooter = Spawn(*prototype, Vector3(500, 0, 0));
    eActor::Cast(own.Get())->SetPlayer(0);
    eActor::Cast(shooter.Get())->SetPlayer(0);
    eArmorDamage shot = Projectile(50.0f);
    eArmorHit hit(*own, shooter.Get(), HitOn(VolumeOf(*own, "hull"), Vector3(-20, 0, 0)), &shot);
    EXPECT_FALSE(hit.MayDamage());
    hit.Resolve();
    hit.AddWound();
    // A hit that may not damage leaves the event as it came: no flags and the full energy, which
    // reads 50 in raw units because projectile and raw units are one to one.
    EXPECT_EQ(shot.flags, 0u);
    EXPECT_FLOAT_EQ(shot.energy.Get(eEnergy::UnitRaw), 50.0f);
    EXPECT_TRUE(own->GetArmor().wounds.IsEmpty());
    // Only the shooter's player changes, so the different answer below comes from the sides alone.
    eActor::Cast(shooter.Get())->SetPlayer(1);
    eArmorDamage enemy = Projectile(50.0f);
    eArmorHit enemyHit(*own, shooter.Get(), HitOn(VolumeOf(*own, "hull"), Vector3(-20, 0, 0)), &enemy);
    EXPECT_TRUE(enemyHit.MayDamage());

    eRefPtr<eGameEntity> bare = Thing("bare", R"({Props "steel"} {Volume "hull" {Bone "b"} {Box 40 40 40}})", Vector3());
    eArmorDamage any = Projectile(50.0f);
    eArmorHit bareHit(*bare, nullptr, HitOn(VolumeOf(*bare, "hull"), Vector3(-20, 0, 0)), &any);
    bareHit.Resolve();
    bareHit.AddWound();
    // Entities without an Armor block all share one empty armour. A wound written there would show
    // up on every one of them, so both Resolve and AddWound must leave it alone.
    EXPECT_TRUE(bare->GetArmor().IsSharedEmpty());
    EXPECT_TRUE(Entity::eArmor::SharedEmpty().wounds.IsEmpty());
    EXPECT_FLOAT_EQ(bareHit.GetRemaining(), 1.0f);
}

// ---- wounds

TEST_F(ArmorBlast, HitsWithinTheRadiusShareAMarkAndDamageIsClamped)
{
    eRefPtr<eGameEntity> thing = Thing("hulled", kHullArmor, Vector3());
    Entity::eWounds& wounds = thing->GetOwnArmor()->wounds;
    Entity::eVolume& hull = VolumeOf(*thing, "hull");
    // The arguments after the hit are the damage, the calibre of the hole and whether the volume
    // is treated as a whole. A calibre of 0 still makes a mark.
    wounds.AddWound(HitOn(hull, Vector3(-20, 0, 0)), 0.4f, 0.0f, false);
    wounds.AddWound(HitOn(hull, Vector3(-20, 9, 0)), 0.55f, 0.0f, false);
    ASSERT_EQ(wounds.marks.size(), 1u) << "9 units apart, within the radius of 10";
    EXPECT_FLOAT_EQ(wounds.marks[0].damage, 0.95f);
    wounds.AddWound(HitOn(hull, Vector3(-20, 0, 0)), 0.2f, 0.0f, false);
    EXPECT_FLOAT_EQ(wounds.marks[0].damage, 1.0f) << "0.95 + 0.2 is held at 1";
    // The point (15, 15) on the face is about 21 units from the first mark at (0, 0), beyond the
    // radius of 10, so it gets a mark of its own.
    wounds.AddWound(HitOn(hull, Vector3(-20, 15, 15)), 0.1f, 0.0f, false);
    ASSERT_EQ(wounds.marks.size(), 2u);
    // What remains is 1 minus the damage of the mark that covers the point: 1 - 1 next to the
    // first mark, 1 - 0.1 next to the second, and the full 1 where no mark reaches.
    EXPECT_FLOAT_EQ(eArmorHit(*thing, nullptr, HitOn(hull, Vector3(-20, 1, 0)), nullptr).GetRemaining(), 0.0f);
    EXPECT_FLOAT_EQ(eArmorHit(*thing, nullptr, HitOn(hull, Vector3(-20, 15, 14)), nullptr).GetRemaining(), 0.9f);
    EXPECT_FLOAT_EQ(eArmorHit(*thing, nullptr, HitOn(hull, Vector3(20, -20, 0)), nullptr).GetRemaining(), 1.0f);
    // The mark's frame: its third axis along the normal, at the hit.
    const Vector3 at = wounds.marks[0].GetWorldPosition();
    // The mark stays where its first hit landed; the later hits it absorbed raise its damage
    // without moving it.
    EXPECT_NEAR(at.x, -20.0f, 1e-4f);
    EXPECT_NEAR(wounds.marks[0].local.Z.x, -1.0f, 1e-5f);
    EXPECT_GT(wounds.marks[0].angle, -3.1416f);
    EXPECT_LT(wounds.marks[0].angle, 3.1416f);

    // Whole: every hit shares the volume's first mark.
    wounds.AddWound(HitOn(hull, Vector3(20, 20, 20)), 0.05f, 0.0f, true);
    // The corner (20, 20, 20) is out of reach of both marks and would have made a third one
    // without the whole flag.
    EXPECT_EQ(wounds.marks.size(), 2u);
}

TEST_F(ArmorBlast, AMaterialWithoutWoundEntriesRecordsNothing)
{
    // Wood defines no Wound entries. The shot of 50 against 10 would pierce, yet without an entry
    // for the calibre neither a mark nor a hole is stored, and the armour counts as untouched.
    eRefPtr<eGameEntity> thing = Thing("plank", R"({Props "wood"} {Volume "hull" {Bone "b"} {Box 40 40 40}}
      {Armor {Setting "s" {Thickness 10}}})", Vector3());
    eArmorDamage shot = Projectile(50.0f);
    eArmorHit hit(*thing, nullptr, HitOn(VolumeOf(*thing, "hull"), Vector3(-20, 0, 0)), &shot);
    hit.Resolve();
    hit.AddWound();
    EXPECT_TRUE(thing->GetOwnArmor()->wounds.IsEmpty());
    EXPECT_FLOAT_EQ(hit.GetRemaining(), 1.0f);
}

TEST_F(ArmorBlast, TheEighteenthHoleDropsTheOldestAndHolesKeepTheirCalibre)
{
    eRefPtr<eGameEntity> thing = Thing("holed", kHullArmor, Vector3());
    Entity::eWounds& wounds = thing->GetOwnArmor()->wounds;
    Entity::eVolume& hull = VolumeOf(*thing, "hull");
    // The hits run along y from -9 to 8. A volume's list holds 17 holes, so the last one pushes
    // out the hole at -9 and -8 becomes the first.
    for (int i = 0; i < 18; ++i)
        wounds.AddWound(HitOn(hull, Vector3(-20, float(i) - 9.0f, 0)), 0.01f, 12.7f, false);
    ASSERT_EQ(wounds.holes.size(), 17u);
    EXPECT_NEAR(wounds.holes.front().GetWorldPosition().y, -8.0f, 1e-4f) << "the first hole went";
    EXPECT_NEAR(wounds.holes.back().GetWorldPosition().y, 8.0f, 1e-4f);
    EXPECT_FLOAT_EQ(wounds.holes.back().calibre, 12.7f);
    EXPECT_GT(wounds.holes.back().damage, 0.0f) << "the covering mark's damage after the hit";
}

TEST_F(ArmorBlast, WoundsSurviveSaveLoadAndRebindByVolumeName)
{
    eRefPtr<eGameEntity> thing = Thing("saved", kHullArmor, Vector3());
    Entity::eWounds& wounds = thing->GetOwnArmor()->wounds;
    Entity::eVolume& hull = VolumeOf(*thing, "hull");
    // A calibre above zero makes both a mark and a hole, so one hit covers both kinds of entry in
    // the saved text.
    wounds.AddWound(HitOn(hull, Vector3(-20, 0, 0)), 0.3f, 7.62f, false);
    IO::eMemoryStream stream;
    {
        // The writer is closed before the stream is read back, as buffered text may otherwise be
        // absent from it.
        eSDLWriter writer(stream);
        thing->GetOwnArmor()->SaveWounds(writer);
        writer.Close();
    }
    const std::string text(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    EXPECT_NE(text.find("damage"), std::string::npos) << text;
    EXPECT_NE(text.find("wound"), std::string::npos) << text;
    Entity::eArmor loaded;
    eSDLReader reader(eSDLSource{text});
    loaded.Load(reader);
    ASSERT_EQ(loaded.wounds.marks.size(), 1u);
    ASSERT_EQ(loaded.wounds.holes.size(), 1u);
    // The saved text holds only the name of the volume. The pointer stays null until the armour is
    // told about an entity's volumes.
    EXPECT_EQ(loaded.wounds.marks[0].volume, nullptr) << "read unbound";
    EXPECT_NEAR(loaded.wounds.marks[0].damage, 0.3f, 1e-3f);
    EXPECT_NEAR(loaded.wounds.marks[0].angle, wounds.marks[0].angle, 1e-3f);
    EXPECT_FLOAT_EQ(loaded.wounds.holes[0].calibre, 7.62f);
    // Looks up each volume by name on the given entity. A world position can be asked for only
    // after this, because it is worked out from the volume's place.
    loaded.OnVolumesRebuilt(*thing);
    EXPECT_EQ(loaded.wounds.marks[0].volume, &hull);
    EXPECT_NEAR(loaded.wounds.marks[0].GetWorldPosition().x, -20.0f, 1e-2f);

    // A Wounds block accepts the kinds that SaveWounds writes; an unknown kind such as "scar" is
    // fatal, not skipped.
    Entity::eArmor bad;
    eSDLReader badReader(eSDLSource{"{Wounds {scar \"hull\" 0 0 {matrix}}}"});
    EXPECT_FATAL(bad.Load(badReader), "unexpected token");
}

// ---- the blast wave

TEST_F(ArmorBlast, EnergyAtItsEnds)
{
    eRefPtr<Damage::eEffectBlastwave> wave = eRefPtr<Damage::eEffectBlastwave>::Adopt(Wave(8.0f, 20.0f, 100.0f, Vector3()));
    EXPECT_FLOAT_EQ(wave->EnergyAt(0.0f), 8.0f);
    EXPECT_FLOAT_EQ(wave->EnergyAt(20.0f), 8.0f);
    // Beyond r0 the fall is linear: 8 x (100 - 60) / (100 - 20) = 4.
    EXPECT_FLOAT_EQ(wave->EnergyAt(60.0f), 4.0f);
    EXPECT_FLOAT_EQ(wave->EnergyAt(100.0f), 0.0f);
    EXPECT_FLOAT_EQ(wave->EnergyAt(100.5f), 0.0f);
    // With r0 equal to r1 the falling part has no length and its formula would divide by zero. The
    // test for the full zone must therefore come first and include the edge.
    eRefPtr<Damage::eEffectBlastwave> edge = eRefPtr<Damage::eEffectBlastwave>::Adopt(Wave(8.0f, 60.0f, 60.0f, Vector3()));
    EXPECT_FLOAT_EQ(edge->EnergyAt(59.0f), 8.0f);
    EXPECT_FLOAT_EQ(edge->EnergyAt(60.0f), 8.0f) << "full at the edge, not 0/0";
    EXPECT_FALSE(std::isnan(edge->EnergyAt(60.0f)));
    EXPECT_FLOAT_EQ(edge->EnergyAt(60.5f), 0.0f);
}

TEST_F(ArmorBlast, TheNearerVolumeShadowsTheFartherOnOneRay)
{
    // Both break (A = 2W and more) and hand part of the energy on.
    const char* body = R"({Props "steel"} {Volume "hull" {Bone "b"} {Box 20 20 20} {able {blast}}}
      {Armor {Setting "s" {Thickness 10} {Threshold {Blast {Value 0.1}}} {Durability {Blast {Value 25}}}}})";
    // Both boxes stand on the x axis with the wave at the origin, so one ray from the centre
    // passes through the near one and then the far one.
    eRefPtr<eGameEntity> near = Thing("near", body, Vector3(50, 0, 0));
    eRefPtr<eGameEntity> far = Thing("far", body, Vector3(100, 0, 0));
    eRefPtr<Damage::eEffectBlastwave> wave = eRefPtr<Damage::eEffectBlastwave>::Adopt(Wave(10.0f, 0.0f, 200.0f, Vector3()));
    wave->Start();
    ASSERT_EQ(wave->Targets().size(), 2u);
    std::map<std::string, const Damage::eBlastTarget*> by;
    for (const Damage::eBlastTarget& t : wave->Targets())
        by[t.entity.Get()->GetDefinitionName()] = &t;
    // Near: the entry at 40, EnergyAt = 10 x 160 / 200 = 8 (raw 40, A = 1.6,
    // so it hands on 8 / 1.6 = 5 blast). Far: entry at 90: 5.5 - 5 = 0.5.
    EXPECT_NEAR(by["near"]->energy, 8.0f, 1e-4f);
    // The far target's own energy at 90 units is 10 x 110 / 200 = 5.5; the nearer volume's share
    // comes off that.
    EXPECT_NEAR(by["far"]->energy, 0.5f, 1e-4f);
    EXPECT_NEAR(by["near"]->hitPoint.x, 40.0f, 1e-3f);
    EXPECT_EQ(by["near"]->face, int32_t(TraceVolume::SideNegX));
    // The earliest is served last in the list.
    EXPECT_EQ(wave->Targets().back().entity.Get(), near.Get());
    // The list runs from the latest arrival to the earliest, so the wave can take finished targets
    // off its end.
    EXPECT_GT(wave->Targets().front().arrival, wave->Targets().back().arrival);

    // Armour that holds: it stops all it takes, nothing farther gets any.
    const char* hard = R"({Props "steel"} {Volume "hull" {Bone "b"} {Box 20 20 20} {able {blast}}}
      {Armor {Setting "s" {Thickness 10} {Durability {Blast {Value 1000}}}}})";
    // The second pair stands 300 units away along y, outside the 200 units of either wave, so the
    // two halves of the test do not mix.
    eRefPtr<eGameEntity> wall = Thing("wall", hard, Vector3(50, 300, 0));
    eRefPtr<eGameEntity> behind = Thing("behind", hard, Vector3(100, 300, 0));
    eRefPtr<Damage::eEffectBlastwave> second =
        eRefPtr<Damage::eEffectBlastwave>::Adopt(Wave(10.0f, 0.0f, 200.0f, Vector3(0, 300, 0)));
    second->Start();
    // 40 raw against a durability of 1000 is nowhere near breaking the wall. What lies behind is
    // left with no energy and is not even listed as a target.
    ASSERT_EQ(second->Targets().size(), 1u);
    EXPECT_EQ(second->Targets()[0].entity.Get(), wall.Get());
}

TEST_F(ArmorBlast, ARidgeHidesATargetButACrossingRayStillReachesIt)
{
    const char* body = R"({Props "steel"} {Volume "hull" {Bone "b"} {Box 20 20 20} {able {blast}}})";
    // The low box begins at x = 40, under the limit of 70 set below, so its own line of sight is
    // cut. The tall one begins at x = 90 and is seen, and its ray passes through the low box.
    eRefPtr<eGameEntity> low = Thing("low", body, Vector3(50, 0, 0));
    eRefPtr<eGameEntity> tall = Thing("tall", R"({Props "steel"} {Volume "hull" {Bone "b"} {Box 20 20 200} {able {blast}}})",
                                      Vector3(100, 0, 0));
    // The ridge hides whatever ends short of x = 70.
    Damage::BlastServices().groundBlocks = [](const Vector3&, const Vector3& to) { return to.x < 70.0f; };
    eRefPtr<Damage::eEffectBlastwave> wave = eRefPtr<Damage::eEffectBlastwave>::Adopt(Wave(10.0f, 0.0f, 400.0f, Vector3()));
    wave->Start();
    ASSERT_EQ(wave->Targets().size(), 2u) << "the low one took energy from the tall one's ray";
    // Straight above the centre needs no line of sight.
    Damage::BlastServices().groundBlocks = [](const Vector3&, const Vector3&) { return true; };
    // The box hangs 60 units above the wave's centre, with every line of sight reported as
    // blocked. It stands at 1500, 1500, out of reach of the first two.
    eRefPtr<eGameEntity> above =
        Thing("above", R"({Props "steel"} {Volume "hull" {Bone "b"} {Position 0 0 60} {Box 20 20 20}})",
              Vector3(1500, 1500, 0));
    eRefPtr<Damage::eEffectBlastwave> up =
        eRefPtr<Damage::eEffectBlastwave>::Adopt(Wave(10.0f, 0.0f, 400.0f, Vector3(1500, 1500, 0)));
    up->Start();
    ASSERT_EQ(up->Targets().size(), 1u);
    EXPECT_EQ(up->Targets()[0].entity.Get(), above.Get());
}

TEST_F(ArmorBlast, EventsOncePerEntityAndPerVolumeAndAComponentIsHitOnce)
{
    // Four volumes, of which the two engine ones belong to the same component. That separates the
    // three rules checked below: once per entity, once per volume and once per component.
    eGameEntity* prototype = Define("lorry", R"({actor {Skeleton {Bone "b"}} {Props "steel"}
      {Volume "cab" {Bone "b"} {Position 0 0 0} {Box 20 20 20} {able {blast}}}
      {Volume "bed" {Bone "b"} {Position 0 40 0} {Box 20 20 20} {able {blast}}}
      {Volume "engine_a" {Bone "b"} {Position 0 -40 0} {Box 20 20 20} {able {blast}} {Component "engine"}}
      {Volume "engine_b" {Bone "b"} {Position 0 -80 0} {Box 20 20 20} {able {blast}} {Component "engine"}}
      {Component "engine"}})");
    eRefPtr<eGameEntity> lorry = Spawn(*prototype, Vector3(60, 0, 0));
    eRefPtr<Damage::eEffectBlastwave> wave = eRefPtr<Damage::eEffectBlastwave>::Adopt(Wave(10.0f, 0.0f, 400.0f, Vector3()));
    wave->Start();
    // Gathering does not merge anything: both engine volumes are targets, and the component is
    // only recognised as already hit when the second one is served.
    EXPECT_EQ(wave->Targets().size(), 4u);
    for (int i = 0; i < 200 && wave->Update(); ++i)
        Quant();
    EXPECT_TRUE(wave->Targets().empty());
    // Whichever volume the front reaches first carries the single blast_hit of the entity, so the
    // sum is checked and not one name.
    EXPECT_EQ(Count("blast_hit lorry/cab") + Count("blast_hit lorry/bed") + Count("blast_hit lorry/engine_a") +
                  Count("blast_hit lorry/engine_b"),
              1);
    EXPECT_EQ(Count("blast lorry/cab"), 1);
    EXPECT_EQ(Count("blast lorry/bed"), 1);
    EXPECT_EQ(Count("blast lorry/engine_a") + Count("blast lorry/engine_b"), 1) << "the component once";
    EXPECT_EQ(wave->HitEntities().size(), 1u);
    EXPECT_EQ(wave->HitComponentCount(), 1u);
}

TEST_F(ArmorBlast, EqualArrivalTimesKeepTheGatheringOrder)
{
    // The two boxes mirror each other about the x axis, so their distances and arrival times from
    // the origin are exactly equal.
    eRefPtr<eGameEntity> pair = Thing("pair", R"({Props "steel"}
      {Volume "left" {Bone "b"} {Position 0 30 0} {Box 10 10 10} {able {blast}}}
      {Volume "right" {Bone "b"} {Position 0 -30 0} {Box 10 10 10} {able {blast}}})",
                                       Vector3(40, 0, 0));
    eRefPtr<Damage::eEffectBlastwave> wave = eRefPtr<Damage::eEffectBlastwave>::Adopt(Wave(10.0f, 0.0f, 400.0f, Vector3()));
    wave->Start();
    ASSERT_EQ(wave->Targets().size(), 2u);
    EXPECT_EQ(wave->Targets()[0].arrival, wave->Targets()[1].arrival);
    // Ordering by time must leave a tie alone: "left", named first in the definition, stays ahead.
    // An order that changed from run to run would also change the order of events and random
    // draws.
    EXPECT_EQ(wave->Targets()[0].volumeName, eTag("left"));
    EXPECT_EQ(wave->Targets()[1].volumeName, eTag("right"));
}

TEST_F(ArmorBlast, AnEntityDestroyedWhileTheWaveHoldsItIsSkipped)
{
    const char* body = R"({Props "steel"} {Volume "hull" {Bone "b"} {Box 20 20 20} {able {blast}}})";
    eRefPtr<eGameEntity> gone = Thing("gone", body, Vector3(50, 0, 0));
    // Placed off to the side, so the first box does not shadow it and its event depends only on
    // its own distance.
    eRefPtr<eGameEntity> kept = Thing("kept", body, Vector3(0, 80, 0));
    eRefPtr<Damage::eEffectBlastwave> wave = eRefPtr<Damage::eEffectBlastwave>::Adopt(Wave(10.0f, 0.0f, 400.0f, Vector3()));
    wave->Start();
    ASSERT_EQ(wave->Targets().size(), 2u);
    gone->SendMessage(3, 0, 0);
    // Drops the test's own reference as well, so what the wave holds is all that is left of the
    // entity when the front arrives.
    gone.Reset();
    int quants = 0;
    // The wave must run its full time although one target is gone; the limit of 500 only stops a
    // wave that never ends.
    while (wave->Update() && quants < 500) {
        Quant();
        ++quants;
    }
    EXPECT_EQ(Count("blast gone/hull"), 0);
    EXPECT_EQ(Count("blast kept/hull"), 1);
    // The front reaches r1 = 400 units (20 m) at 15 m/s in 1333 ms.
    EXPECT_EQ(wave->GetDuration(), 1333);
    // 1333 ms needs at least 67 quants of 20 ms, and the upper check allows 68.
    EXPECT_GE(quants * 20, 1333);
    EXPECT_LE(quants * 20, 1333 + 40);
}

namespace {

// The state a run leaves: each entity's wound marks and its component states.
std::string Outcome(const std::vector<eRefPtr<eGameEntity>>& entities)
{
    std::string text;
    for (const eRefPtr<eGameEntity>& entity : entities) {
        text += entity->GetDefinitionName() + ":";
        for (const Entity::eWoundMark& mark : entity->GetArmor().wounds.marks) {
            char line[96];
            std::snprintf(line, sizeof line, " %s %.5f %.4f", mark.volumeName.CStr(), double(mark.damage),
                          double(mark.angle));
            text += line;
        }
        // Plain game entities have no components; the cast then gives null and only the marks are
        // written.
        if (eActor* actor = eActor::Cast(entity.Get()))
            for (const Actor::eComponent* component : actor->Components())
                text += " [" + component->GetName().Str() + "=" + std::to_string(component->state) + "]";
        text += "\n";
    }
    return text;
}

} // namespace

TEST_F(ArmorBlast, AWaveSavedMidwayAndLoadedEndsAsAnUnsavedRun)
{
    eGameEntity* prototype = Define("van", R"({actor {Skeleton {Bone "b"}} {Props "steel"}
      {Volume "hull" {Bone "b"} {Box 20 20 20} {able {blast}}}
      {Volume "motor" {Bone "b"} {Position 0 30 0} {Box 10 10 10} {able {blast}} {Component "motor"}}
      {Volume "motor2" {Bone "b"} {Position 0 -30 0} {Box 10 10 10} {able {blast}} {Component "motor"}}
      {Armor {Setting "s" {Thickness 10} {Threshold {Blast {Value 0.1}}} {Durability {Blast {Value 20}}}}}
      {Component "motor"}})");
    // Everything in which the two runs could differ: the state of the entities, the order of the
    // events, the length of the run and the use of random numbers.
    struct eRun
    {
        std::string outcome;
        int quants = 0;
        std::vector<std::string> heard;
        uint32_t seed = 0, draws = 0; // the random sequence's state: its checksum
    };
    // Plays the same blast from a fresh start. The log, the game time and the random seed are all
    // set anew, because anything left from the first run would make the second differ for reasons
    // other than saving.
    auto run = [&](bool save) {
        Heard().clear();
        eQuantControl::Instance().SetGameTime(1000);
        XRnd::Current().SetSeed(77);
        // The draws are measured as a difference, so those made earlier in the process do not
        // count.
        const uint32_t drawn = XRnd::Current().Count();
        // One van is near and the other far on the opposite side, so that a save partway through
        // finds one already reached and the other still waiting.
        std::vector<eRefPtr<eGameEntity>> entities = {Spawn(*prototype, Vector3(60, 0, 0)),
                                                      Spawn(*prototype, Vector3(-200, 0, 0))};
        for (int i = 0; i < 2; ++i) {
            eActor::Cast(entities[size_t(i)].Get())->SetPlayer(1);
            // The id is set both ways, on the entity and in the scene's map from id to entity. A
            // wave read from text needs a way back to entities that are already in the scene.
            entities[size_t(i)]->SetSlotId(int16_t(40 + i));
            Scene::SetEntityById(uint16_t(40 + i), entities[size_t(i)].Get());
        }
        Damage::GetEffectList().Add(Wave(10.0f, 20.0f, 300.0f, Vector3()));
        // The list now holds the wave, and its last entry is the one just added. Start follows the
        // placing of the vans because it gathers the targets at once.
        Damage::GetEffectList().Effects().back()->Start();
        eRun result;
        for (; result.quants < 500 && !Damage::GetEffectList().Effects().empty(); ++result.quants) {
            Quant();
            Damage::GetEffectList().Update();
            // By now 11 quants, 220 ms, have passed. At 15 m/s the front is about 66 units out,
            // past the face of the near van at 50 and short of that of the far one at 190.
            if (save && result.quants == 10) {
                // What the targets still to be reached will take, to the bit.
                auto pending = [] {
                    // Collects the energy, normal and hit point of every waiting target as plain
                    // numbers, so the lists before and after loading can be compared in one step.
                    std::vector<float> values;
                    for (const auto& effect : Damage::GetEffectList().Effects())
                        if (auto* wave = dynamic_cast<const Damage::eEffectBlastwave*>(effect))
                            for (const Damage::eBlastTarget& target : wave->Targets())
                                for (float v : {target.energy, target.normal.x, target.normal.y, target.normal.z,
                                                target.hitPoint.x, target.hitPoint.y, target.hitPoint.z})
                                    values.push_back(v);
                    return values;
                };
                const std::vector<float> before = pending();
                IO::eMemoryStream stream;
                {
                    eSDLWriter writer(stream);
                    Damage::GetEffectList().Write(writer);
                    writer.Close();
                }
                // Emptied before reading, so what follows can only come from the saved text.
                Damage::GetEffectList().Clear();
                eSDLReader reader(eSDLSource{
                    std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()))});
                Damage::GetEffectList().Read(reader);
                EXPECT_EQ(Damage::GetEffectList().Effects().size(), 1u);
                EXPECT_FALSE(before.empty());
                // The comparison is exact, so the text must carry each float without loss. A
                // rounded energy could tip a later threshold and change the outcome.
                EXPECT_EQ(pending(), before);
            }
        }
        // Taken while the entities are still alive; they go when this function returns.
        result.outcome = Outcome(entities);
        result.heard = Heard();
        result.seed = XRnd::Current().Seed();
        result.draws = XRnd::Current().Count() - drawn;
        Damage::GetEffectList().Clear();
        // The next run uses the slots 40 and 41 again and must not find the entities of this one
        // there.
        Scene::ClearIdMaps();
        return result;
    };
    const eRun plain = run(false);
    const eRun saved = run(true);
    // Makes sure that the blast left its mark on a component; two runs in which nothing happened
    // would also be equal.
    EXPECT_NE(plain.outcome.find("[motor=1]"), std::string::npos) << plain.outcome;
    EXPECT_EQ(saved.outcome, plain.outcome);
    EXPECT_EQ(saved.heard, plain.heard);
    EXPECT_EQ(saved.quants, plain.quants) << "no early end";
    // A load that drew a number again, or left one out, would shift every later draw even if the
    // marks happened to look alike.
    EXPECT_EQ(saved.seed, plain.seed);
    EXPECT_EQ(saved.draws, plain.draws);
    EXPECT_GT(plain.draws, 0u) << "the marks drew their angles";
    // The save takes place when the count is 10, so a shorter run would never reach it and the
    // comparison would prove nothing.
    EXPECT_GT(plain.quants, 10);
}

TEST_F(ArmorBlast, TheStanceFactorsAreTheDifficultysBlastFactors)
{
    // The wave names the factors by number; the difficulty's table by name.
    EXPECT_EQ(Scene::Difficulty::FactorByName("blast_crawl"), 19);
    // The two sides agree only by position. A factor inserted into or moved within the
    // difficulty's table would make the wave pick another stance's factor without any error.
    EXPECT_EQ(Scene::Difficulty::FactorByName("blast_crawl_prepared"), 20);
    EXPECT_EQ(Scene::Difficulty::FactorByName("blast_cover_prepared"), 22);
    EXPECT_EQ(Scene::Difficulty::FactorByName("blast_squat"), 23);
    // The material "human" does not make the crate a person: the factor depends on the entity
    // being an actor, and anything else, null included, gets 1.
    eRefPtr<eGameEntity> crate = Thing("crate", R"({Props "human"} {Volume "v" {Bone "b"} {Box 2 2 2}})", Vector3());
    EXPECT_FLOAT_EQ(Damage::eEffectBlastwave::DistanceFactor(crate.Get(), Vector3()), 1.0f) << "not an actor";
    EXPECT_FLOAT_EQ(Damage::eEffectBlastwave::DistanceFactor(nullptr, Vector3()), 1.0f);
}

// "bullet_detonate" sets the detonate bit of the event's bullet and nothing
// else; without a bullet it does nothing.
TEST_F(ArmorBlast, BulletDetonateMarksTheEventsBullet)
{
    std::unique_ptr<Interaction::eAction> action = Interaction::CreateAction("bullet_detonate");
    ASSERT_NE(action, nullptr);
    Actor::eBullet bullet;
    // Starts with another bit set, so the last check can tell adding the detonate bit from
    // overwriting the flags.
    bullet.flags = Actor::eBullet::FlagSpecialDamage;
    Interaction::eInfo info(nullptr);
    // The first call runs without a bullet and has to return quietly; the second works on the same
    // info once the bullet is set.
    action->Execute(info);
    info.SetBullet(&bullet, nullptr);
    action->Execute(info);
    EXPECT_EQ(bullet.flags, Actor::eBullet::FlagSpecialDamage | Actor::eBullet::FlagDetonate);
}
