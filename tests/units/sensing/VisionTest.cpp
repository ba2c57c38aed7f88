// Vision profiles and visors: the two set files, the rule tree and its
// modifiers against subjects in each state, night and lights, the visor's
// readiness and the placer's counts, and the fatal errors with their place
// in the file.
#include "tests/units/ActorTestSupport.h"

#include "TestSupport.h"
#include "ai/humans/eHuman.h"
#include "animation/eView.h"
#include "data/eSDLReader.h"
#include "entity/physics/ePlacement.h"
#include "render/eRenderEnvironment.h"
#include "render/eSceneLights.h"
#include "units/sensing/eActorVision.h"
#include "units/sensing/eActorVisor.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ActorTest;

namespace {


// Each test writes the two set files, loads them, puts a subject in a known state and compares the
// radius a profile gives for it with one worked out by hand. The files give distances in metres
// and angles in degrees, while the loaded profile holds world units, 20 to the metre, and radians.
// The profile list, the hooks for humans and night and the render environment are all global, so
// whatever a test changes has to be undone in TearDown. The visor tests further down build on the
// same loading and add a unit whose sensor carries a visor.
class Vision : public eActorFixture
{
protected:
    void SetUp() override
    {
        eActorFixture::SetUp();
        Actor::InstallVisorPlacement();
    }
    void TearDown() override
    {
        // Profiles, hooks and environment values outlive a single test, so they are put back
        // before the base fixture is taken down; a night or a stealth hook left behind would
        // change the radii of the next test.
        Actor::Vision::Release();
        Actor::RemoveVisorPlacement();
        Actor::Vision::HumanServices() = Actor::Vision::eHumanServices();
        Render::EnvironmentGlobals().daylight = true;
        Render::EnvironmentGlobals().nightVision = 1.0f;
        Views::SetNightQuery(nullptr);
        eActorFixture::TearDown();
    }
    // Loads both files through the repository, as the game does.
    void Load(const std::string& settings, const std::string& profiles)
    {
        Put("/set/vision/settings.set", settings);
        Put("/set/vision/vision.set", "{visions\n" + profiles + "\n}");
        Actor::Vision::Load();
    }
    const Actor::eVision& Profile(const char* name)
    {
        const Actor::eVision* vision = Actor::Vision::FindVision(eTag(name));
        EXPECT_NE(vision, nullptr) << name;
        return *vision;
    }
    // An actor in a posture, still or moving.
    eRefPtr<eActor> Subject(int movementType, bool still)
    {
        eRefPtr<eActor> actor = MakeActor(false);
        // The posture numbers the cases use: 0 stands, 1 crawls, 2 squats, 3 swims.
        chassis->movementType = movementType;
        // The static flag is what the "still" term reads, so an actor that isn't static counts as
        // moving.
        actor->SetStatic(still);
        return actor;
    }
    // Gives the radius in world units. Whether the subject is already seen is no state of the
    // subject itself, so it is handed over in the context.
    float Radius(const Actor::eVision& vision, const eActor& subject, bool visible = false)
    {
        Actor::Vision::eContext context;
        context.subject = &subject;
        context.visible = visible ? 1 : 0;
        return vision.GetRadius(context);
    }
};

TEST_F(Vision, TheFirstMatchingPathGivesTheFactorAndModifiersMultiplyIt)
{
    Load("", R"({"plain" {radius 10}}
               {"blind"}
               {"tree" {radius 10} {rules {stand 1.0 {still 0.5}} {crawl 0.3}}}
               {"mods" {radius 10} {rules {stand 1.0 {still 0.5}} {crawl 0.3}} {mods {still 0.5} {visible 2}}})");
    struct Case
    {
        const char* profile;
        // In metres, as the profile writes it; the check below multiplies by 20.
        int movementType;
        bool still, visible;
        float metres;
    };
    const Case cases[] = {
        {"plain", 1, false, false, 10.0f}, // no rules: the base radius
        {"blind", 0, false, false, 0.0f},  // no radius: 0
        {"tree", 0, false, false, 10.0f},  // standing, moving
        {"tree", 0, true, false, 5.0f},    // standing, still: the child
        {"tree", 1, false, false, 3.0f},   // crawling
        {"tree", 3, true, false, 3.0f},    // swimming counts as crawling; its node is a leaf
        {"tree", 2, false, false, 10.0f},  // squatting: no top-level match, factor 1
        {"mods", 0, true, false, 2.5f},    // 0.5 of the child, times 0.5
        {"mods", 2, true, true, 10.0f},    // 1 x 0.5 x 2
    };
    for (const Case& c : cases) {
        eRefPtr<eActor> subject = Subject(c.movementType, c.still);
        EXPECT_FLOAT_EQ(Radius(Profile(c.profile), *subject, c.visible), c.metres * 20.0f)
            << c.profile << " type " << c.movementType << " still " << c.still << " visible " << c.visible;
    }
    // The upper bound over all subjects: a modifier below 1 may not apply to a given subject, so
    // it can't lower the bound, while one above 1 has to raise it. Here 10 m x 20 x 2 = 400 units.
    EXPECT_FLOAT_EQ(Profile("mods").maxRadius, 10.0f * 20.0f * 2.0f) << "0.5 never lowers it, 2 doubles it";
    EXPECT_FLOAT_EQ(Profile("tree").maxRadius, 200.0f);
}

TEST_F(Vision, TermsReadTheSubjectsCoverFiringAndCustomTags)
{
    Load(R"({terms {steel actor "armour"} {gunfire firing "rifle"}}
            {ranges {human {stand} {stand}} {vehicle {still} {steel}}})",
         R"({"eye" {radius 10} {mods {cover 0.5} {firing 3} {steel 0.1} {stealth 0.2}}})");
    const Actor::eVision& eye = Profile("eye");
    // The range lists name the terms a typical human or vehicle is taken to have, and a modifier
    // counts only if its term is listed. For the human that leaves 10 x 20 = 200; for the vehicle
    // steel's 0.1 makes it 20.
    EXPECT_FLOAT_EQ(eye.humanRange, 200.0f) << "no modifier term in the human list";
    EXPECT_FLOAT_EQ(eye.vehicleRange, 20.0f) << "steel is in the vehicle list";
    ASSERT_EQ(Actor::Vision::Settings().humanRange.size(), 2u) << "duplicates stay";
    // Custom terms are numbered in the order they are declared: steel comes first, gunfire second.
    EXPECT_EQ(Actor::Vision::PropertyFromName("gunfire"), Actor::Vision::kFirstCustom + 1);

    eRefPtr<eActor> subject = Subject(0, false);
    EXPECT_FLOAT_EQ(Radius(eye, *subject), 200.0f);
    auto* holding = new Actor::eCover();
    subject->SetCover(holding);
    holding->place.SetType(Cover::TypeBushStand);
    EXPECT_FLOAT_EQ(Radius(eye, *subject), 100.0f) << "in cover";
    // The actor still holds the cover object, but a place without a type is no cover, so the 0.5
    // drops out of the checks that follow.
    holding->place.SetType(Cover::TypeNone);

    eQuantControl::Instance().SetGameTime(5000);
    // Game time is in milliseconds: 5000 - 4001 = 999 still counts as firing and gives 200 x 3,
    // whereas 5000 - 4000 = 1000 does not.
    subject->GetWeaponry().lastFiringTime = 4001;
    EXPECT_FLOAT_EQ(Radius(eye, *subject), 600.0f) << "fired 0.999 s ago";
    subject->GetWeaponry().lastFiringTime = 4000;
    EXPECT_FLOAT_EQ(Radius(eye, *subject), 200.0f) << "a second ago is no longer firing";
    subject->GetWeaponry().lastFiringTime = Actor::Weapon::eWeaponry::kNeverFired;

    // The human's stealth flag counts only for a human.
    Actor::Vision::HumanServices().stealth = [](const eActor&) { return true; };
    // The hook answers true for every actor, so the unchanged radius shows that the kind of actor
    // is checked as well.
    EXPECT_FLOAT_EQ(Radius(eye, *subject), 200.0f) << "not a human";
    eRefPtr<eHuman> human = eRefPtr<eHuman>::Adopt(new eHuman());
    EXPECT_FLOAT_EQ(Radius(eye, *human), 200.0f * 0.2f) << "sneaking";
    eRefPtr<eGameEntity> tank = Make(*Define("tank", R"({actor {Props "armour"}})"));
    EXPECT_FLOAT_EQ(Radius(eye, static_cast<const eActor&>(*tank)), 200.0f * 0.1f) << "the custom term's generic tag";
}

TEST_F(Vision, AtNightAnUnlitSubjectIsSeenAtTheNightFactor)
{
    Load("", R"({"eye" {radius 10}})");
    eRefPtr<eActor> subject = Subject(0, false);
    // Ten units from the lamp placed below, well within its range of 50.
    subject->Placement().T = Vector3(100.0f, 0.0f, 0.0f);
    Render::EnvironmentGlobals().daylight = false;
    Render::EnvironmentGlobals().nightVision = 0.13f;
    Views::SetNightQuery([] { return true; });
    EXPECT_FLOAT_EQ(Radius(Profile("eye"), *subject), 200.0f * 0.13f);

    Render::eSceneLight lamp;
    lamp.light.Type = Gfx::LIGHT_POINT;
    lamp.light.Position = {110.0f, 0.0f, 0.0f};
    lamp.light.Range = 50.0f;
    // Only the constant term is set, so the brightness is 1 / Attenuation0 at whatever distance
    // within the range: 1 here, and 1 / 20 = 0.05 further down.
    lamp.light.Attenuation0 = 1.0f;
    // The squared range is a field of its own and has to agree with light.Range, as the lamp is
    // filled in by hand.
    lamp.rangeSq = 50.0f * 50.0f;
    lamp.SetRegistered(true);
    EXPECT_FLOAT_EQ(Radius(Profile("eye"), *subject), 200.0f) << "in the lamp's light";
    // Changed while the lamp is registered: the light is worked out at each query, so no new
    // registration is needed.
    lamp.light.Attenuation0 = 1.0f / 0.05f;
    EXPECT_FLOAT_EQ(Radius(Profile("eye"), *subject), 200.0f * 0.13f) << "0.05 is too dim";
    // The lamp is a local variable, so it leaves the scene's lights before it goes out of scope.
    lamp.SetRegistered(false);
}

TEST_F(Vision, ProfileKeysAndTheirErrors)
{
    Load("", R"({"w" {wide 10} {h_fov 90} {v_fov 45} {uncover 2}}
               {"w" {radius 3}})");
    const Actor::eVision& w = Profile("w");
    EXPECT_TRUE(w.wide);
    // The one key "wide" both sets the flag and gives the curve power. 10 is the upper end of the
    // range and is accepted; the cases below show 1 and 11 refused.
    EXPECT_FLOAT_EQ(w.curvePower, 10.0f);
    EXPECT_NEAR(w.hFov, 3.14159265f / 2.0f, 1e-6f);
    EXPECT_NEAR(w.vFov, 3.14159265f / 4.0f, 1e-6f);
    EXPECT_FLOAT_EQ(w.uncover, 40.0f);
    // The second block sets only the radius, 3 x 20 = 60, and leaves what the first one set.
    EXPECT_FLOAT_EQ(w.rules.radius, 60.0f) << "a repeated name refines the listed profile";
    EXPECT_EQ(Actor::Vision::Profiles().size(), 1u);

    struct Case
    {
        const char* settings;
        const char* profiles;
        const char* message;
    };
    const Case cases[] = {
        {"", R"({"a" {wide 1}})", "Curve power should be in range (1..10]"},
        {"", R"({"a" {wide 11}})", "Curve power should be in range (1..10]"},
        {"", R"({"a" {rules {standing 1}}})", "incorrect property"},
        {"", R"({"a" {sight 1}})", "unexpected token"},
        {"{terms {x still \"a\"} {x stand \"b\"}}", "", " custom term \"x\" already defined"},
        {"{ranges {aircraft {stand}}}", "", "unexpected token"},
        {"{limits}", "", "unexpected token"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_FATAL(Load(c.settings, c.profiles), c.message);
    }
    // The error says where: the file and its line.
    EXPECT_FATAL(Load("", "{\"a\"\n{radius 1}\n{wide 0.5}}"), "file \"/set/vision/vision.set\", line 4");
}

TEST_F(Vision, RuleTreesNestOnlySoDeep)
{
    std::string deep;
    // One level more than allowed, each a child of the one before; the same number of closing
    // braces follows.
    for (int i = 0; i < Actor::Vision::kMaxRuleDepth + 1; ++i)
        deep += "{stand 1 ";
    deep += std::string(size_t(Actor::Vision::kMaxRuleDepth + 1), '}');
    EXPECT_FATAL(Load("", "{\"deep\" {rules " + deep + "}}"), "rules nested deeper than");

    std::string fits;
    for (int i = 0; i < Actor::Vision::kMaxRuleDepth; ++i)
        fits += "{stand " + std::to_string(i + 1) + " ";
    fits += std::string(size_t(Actor::Vision::kMaxRuleDepth), '}');
    Load("", "{\"fits\" {radius 1} {rules " + fits + "}}");
    eRefPtr<eActor> subject = Subject(0, false);
    EXPECT_FLOAT_EQ(Radius(Profile("fits"), *subject), 20.0f * float(Actor::Vision::kMaxRuleDepth));
}

// Visors are read from an entity's Sensor block and look their profile up by name, so a test loads
// its profiles before it makes a unit.
class Visors : public Vision
{
protected:
    // An actor whose sensor has the visor block on a skeleton with "head".
    eRefPtr<eGameEntity> Unit(const std::string& visor)
    {
        Put("/mesh/t/man.bone", R"({bone "man" {Bone "head" {Position 0 0 30}}})");
        // The counter gives every unit a prototype name of its own, so several can be defined in
        // one test.
        eGameEntity* prototype =
            Define("watcher" + std::to_string(++m_units), "{actor {Skeleton \"/mesh/t/man.bone\"} {Sensor {visor \"eye\" " + visor + "}}}");
        eRefPtr<eGameEntity> unit = Make(*prototype);
        static_cast<eActor&>(*unit).GetSensor().RebindVisors();
        return unit;
    }
    static Actor::eVisor& Eye(eGameEntity& unit)
    {
        // The reference points into the unit's own sensor, so the unit has to be kept alive while
        // it is used.
        return *static_cast<eActor&>(unit).GetSensor().GetVisors()->Find(eTag("eye"));
    }
    int m_units = 0;
};

TEST_F(Visors, AVisorIsActiveWithAProfileAnEyeAFieldAndItsPlacesManned)
{
    // The second profile has a radius but no field of view, which is enough to keep a visor from
    // being active.
    Load("", R"({"eye" {h_fov 90} {radius 10}} {"closed" {radius 10}})");
    eRefPtr<eGameEntity> unit = Unit(R"({bone "head"} {vision "eye"})");
    Actor::eVisor& eye = Eye(*unit);
    ASSERT_NE(eye.GetEyeBone(), nullptr);
    EXPECT_EQ(eye.GetOwnerActor(), unit.Get());
    EXPECT_TRUE(eye.IsActive());
    EXPECT_NEAR(eye.GetEyePosition().z, unit->GetPlacement().T.z + 30.0f, 1e-4f);

    Entity::ePlacerServices& placer = Entity::PlacerServices();
    void* handle = placer.findVisor(*unit, eTag("eye"));
    // The handle the placer passes around is the visor's own address, held as an untyped pointer.
    ASSERT_EQ(handle, &eye);
    EXPECT_EQ(placer.findVisor(*unit, eTag("nose")), nullptr);
    // The second argument picks the counter, 1 for places and 0 for the people in them; the third
    // is the change. One occupant is enough to make the visor active, even with two places.
    placer.countVisor(handle, 1, 1);
    placer.countVisor(handle, 1, 1);
    EXPECT_FALSE(eye.IsActive()) << "two places, nobody in them";
    placer.countVisor(handle, 0, 1);
    EXPECT_TRUE(eye.IsActive());
    placer.countVisor(handle, 0, -1);
    placer.countVisor(handle, 0, -1);
    EXPECT_EQ(eye.occupantCount, 0) << "an unmatched leave does not wrap";

    // An occupant lends its first visor's profile; leaving takes it away.
    eRefPtr<eGameEntity> other = Unit(R"({bone "head"} {vision "closed"})");
    placer.setVisorVision(handle, other.Get());
    EXPECT_EQ(eye.GetVision(), Actor::Vision::FindVision(eTag("closed")));
    EXPECT_FALSE(eye.IsActive()) << "a profile without a field of view";
    placer.setVisorVision(handle, nullptr);
    // Clearing the lent profile leaves the visor with none at all; it does not go back to the
    // "eye" it was defined with.
    EXPECT_EQ(eye.GetVision(), nullptr);
    EXPECT_FALSE(eye.IsReady());

    static_cast<eActor&>(*unit).GetSensor().disabled = 1;
    eye.SetVision(Actor::Vision::FindVision(eTag("eye")));
    // Profile and occupants are both in order again, so the disabled sensor is the only thing left
    // to hold the visor back.
    eye.occupantCount = 2;
    EXPECT_FALSE(eye.IsActive()) << "the owner's sensor is off";
}

TEST_F(Visors, InlineProfilesRefineEachOtherAndNeverAListedOne)
{
    Load("", R"({"eye" {h_fov 90} {radius 10}})");
    eRefPtr<eGameEntity> unit = Unit(R"({bone "head"} {vision {h_fov 60} {radius 5}} {vision {radius 7}})");
    Actor::eVisor& eye = Eye(*unit);
    ASSERT_NE(eye.GetVision(), nullptr);
    EXPECT_TRUE(eye.GetVision()->name.IsEmpty());
    EXPECT_NEAR(eye.GetVision()->hFov, 3.14159265f / 3.0f, 1e-6f) << "kept from the first block";
    // The second block overrides the radius alone: 7 x 20 = 140 in place of 100.
    EXPECT_FLOAT_EQ(eye.GetVision()->rules.radius, 140.0f);
    EXPECT_EQ(Actor::Vision::Profiles().size(), 1u) << "inline profiles are not listed";

    // Setting the current profile again changes nothing; a copy takes a reference.
    Actor::eVision* listed = Actor::Vision::FindVision(eTag("eye"));
    eye.SetVision(listed);
    eye.SetVision(listed);
    Actor::eVisors copy;
    copy.Assign(*static_cast<eActor&>(*unit).GetSensor().GetVisors());
    // The visor and then the list let go of the profile, so from here on only the copy's reference
    // keeps it alive.
    eye.SetVision(nullptr);
    Actor::Vision::Release();
    ASSERT_EQ(copy.Count(), 1u);
    EXPECT_FLOAT_EQ(copy.At(0).GetVision()->rules.radius, 200.0f) << "outlives its list entry";
    // The copy points at the same bone as the visor it was taken from.
    EXPECT_EQ(copy.At(0).GetEyeBone(), eye.GetEyeBone());

    Load("", R"({"eye" {h_fov 90} {radius 10}})");
    // Visors naming a listed profile share that one object, so an inline block on top of it would
    // change it for all of them; the load is refused instead.
    EXPECT_FATAL(Unit(R"({vision "eye"} {vision {radius 7}})"), "Cannot overload predefined vision");
    EXPECT_FATAL(Unit(R"({vision "hawk"})"), "Vision \"hawk\" not found");
    EXPECT_FATAL(Unit(R"({eyes "eye"})"), "unexpected token");
}

} // namespace
