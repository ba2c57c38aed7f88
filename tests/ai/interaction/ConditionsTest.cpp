// The conditions of the "if" branches: their order in the registry, their
// parameters read up to the branch's actions (and the load errors that name
// the file and line), and what each family tests on crates, actors and
// humans, on water and dry ground, with its inputs missing.
#include "tests/entity/TerrainFixture.h"
#include "tests/units/ActorTestSupport.h"

#include "ai/humans/eHuman.h"
#include "animation/eView.h"
#include "ai/interaction/eIA_Actor.h"
#include "ai/interaction/eIA_If.h"
#include "core/XRnd.h"
#include "core/eConsoleVar.h"
#include "data/eSDLReader.h"
#include "device/eUnits.h"
#include "entity/extenders/eBurning.h"
#include "entity/interaction/eInteraction.h"
#include "entity/interaction/eInteractionEntity.h"
#include "entity/interaction/eInteractionEntityInfo.h"
#include "entity/interaction/eInteractionInfo.h"
#include "entity/interaction/eInteractionTerrain.h"
#include "entity/terrain/eTerrainServices.h"
#include "entity/extenders/eLandExtender.h"
#include "entity/extenders/eMineExtender.h"
#include "entity/physics/ePlacement.h"
#include "entity/terrain/eTerritory.h"
#include "entity/terrain/eTerritoryTypes.h"
#include "entity/eVolume.h"
#include "units/actor/eActorComponent.h"
#include "units/inventory/eInventoryItem.h"
#include "units/sensing/eSectorFog.h"
#include "units/inventory/eStuff.h"
#include "units/extenders/eStuffExtender.h"
#include "units/inventory/eStuffObject.h"
#include "units/extenders/eVitalityExtender.h"
#include "visuals/eTexMod.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ActorTest;

namespace {

// Expected registry sequence. One test compares it item by item with the registration list, and
// two others loop over it, so a keyword that is added or moved in the registry must take the same
// position here. That also brings it under the checks for a missing parameter and for bare
// entities.
const char* const kOrder[] = {
    "able", "tagged", "volume", "material", "volume_bone_level", "volume_armored", "component", "bone", "stuff",
    "rand", "move_forward", "move_backward", "turn_left", "turn_right", "min_energy", "min_mass", "min_speed",
    "burned", "effector", "mine_effector", "can_crush", "name", "terrain_pp", "terrain_fx", "sunlight", "rain",
    "velocity", "effector_velocity", "contact_velocity", "altitude", "air", "under_water", "water_level", "dead",
    "kill_flags", "senseless", "personage", "operatable", "inactive", "linked", "boarding", "stuff_filled",
    "stuff_activated", "swimming", "lying", "work", "broken", "destroyed", "hit_side", "mined", "fallen",
    "user_control", "user_squad", "chassis", "fogged", "tex_mod", "flora_regenerate", "simulating", "impregnable",
    "place", "crew_in_place", "difficulty", "true", "false", "explosive_amount"};

// The nesting matters to the tests: the engine volume sits on "hull" and answers to bone level 1,
// the armour volume on "gun" and answers to level 2. Only the engine volume names a component. The
// two wheels share the tag "wheel" and differ by "left" and "right", so a tag list can select one
// of them or both.
const char kCarrier[] = R"({actor {Props "vehicle"} {Skeleton {Bone "hull" {Bone "gun"} {Bone "hatch"}}}
  {Volume "engine" {Bone "hull"} {Box 10 10 10} {Component "engine"}}
  {Volume "armour" {Bone "gun"} {Box 4 4 4} {Material "steel"}}
  {Component "engine" {Tags "motor"}}
  {Component "wheel_l" {Tags "wheel" "left"}}
  {Component "wheel_r" {Tags "wheel" "right"}}
  {Placer {Crew}
    {Place "driver" {Group "cab"}}
    {Place "gunner" {Group "gun"} {LinkBone "gun"}}}})";

// Tests rely on these exact values. The mass of 40 is the limit that "min_mass 39" passes and
// "min_mass 40" does not. "depot" is a tag while "crate" is a type property, so "tagged" finds the
// first and not the second.
const char kCrate[] = R"({game_entity {Props "crate"} {Tags "depot"} {Mass 40} {Skeleton {Bone "crate" {Bone "lid"}}}
  {Volume "box" {Bone "lid"} {Box 10 10 10} {Material "wood"}}})";

// A view with one texture that takes part in the modifier passes.
class eTexturedView : public eView
{
public:
    explicit eTexturedView(std::string name) : texture(std::move(name)) { SetFlag(FlagHasBox, true); }
    // Takes the new name when Resolve reports success; otherwise the view keeps the texture it
    // has, so a modifier that does not resolve here changes nothing.
    void ApplyTexMod(TexMod& mod) override
    {
        std::string renamed;
        if (mod.Resolve(texture.c_str(), renamed))
            texture = renamed;
    }
    // The box is given in the view's own space, so the matrix goes unused and the return value
    // BoxLocal tells the caller which space it got.
    int GetBoundingBox(Box3& box, const Matrix34&) const override
    {
        box = Box3({-1, -1, 0}, {1, 1, 2});
        return BoxLocal;
    }
    std::string texture;
};

// Gives each test a newly built crate and carrier with the condition registry in place. Read and
// Test turn a line of script into an answer, LoadError sends a branch through the whole
// description loader, and Seat puts a soldier into one of the carrier's places.
class Conditions : public eActorFixture
{
protected:
    // The base fixture comes first, and the modules are registered before the first Define,
    // because the descriptions name extenders such as "vitality" that must be known when they are
    // read. The generators are reset before the entities are made, so each test starts from the
    // same random state.
    void SetUp() override
    {
        eActorFixture::SetUp();
        Units::Compute();
        Human::RegisterHumanModule();
        Interaction::RegisterInteractionModule();
        Interaction::RegisterActorActions();
        Interaction::RegisterConditions();
        Entity::RegisterBurning();
        Actor::RegisterVitality();
        Entity::RegisterStuffExtender();
        Put(Interaction::kEffectsFile, "{effects}");
        XRnd::ResetAll();
        cratePrototype = Define("crate", kCrate);
        crate = Make(*cratePrototype);
        carrier = Make(*Define("carrier", kCarrier));
        // The cast holds because kCarrier is written with the "actor" form. The pointer owns
        // nothing: the carrier reference keeps the object alive, so vehicle must not be used once
        // TearDown has cleared that reference.
        vehicle = static_cast<eActor*>(carrier.Get());
        // The "gunner" place names its bone by text; the names are resolved here, before Seat
        // links anyone to a place.
        vehicle->GetPlacer().ResolvePlaceBones();
        soldierPrototype = Define("rifleman", R"({human {Props "human" "soldier"} {Extender "vitality" {Health 100}}})");
    }
    // Undoes SetUp from the entities outwards. The soldiers go before the carrier they sit in, the
    // entities before the modules and extenders they were built from, and the base fixture last.
    // Releasing a module first would leave live entities holding parts of it.
    void TearDown() override
    {
        crew.clear();
        crate = nullptr;
        carrier = nullptr;
        Entity::ReleaseStuffExtender();
        Visuals::ResetTextureVariants();
        Interaction::ClearInteractions();
        Interaction::ReleaseInteractionModule();
        Interaction::ResetInteractionServices();
        Human::ReleaseHumanModule();
        // Several tests seed the shared generators or draw from them; the reset keeps those draws
        // from reaching the next test.
        XRnd::ResetAll();
        eActorFixture::TearDown();
    }

    // Parses one condition and hands its ownership to the caller. A syntax error arrives as the
    // reader's fatal error, while an unknown keyword is recorded as a test failure and returned as
    // null, so callers have to check the pointer. A text that is just a quoted string reads as a
    // test of the interaction flag of that name.
    static std::unique_ptr<Interaction::eCondition> Read(const std::string& text)
    {
        eSDLReader reader(eSDLSource{text});
        std::unique_ptr<Interaction::eCondition> condition = Interaction::CreateCondition(reader);
        EXPECT_NE(condition, nullptr) << text;
        return condition;
    }
    // A condition that could not be created counts as false. An EXPECT_FALSE around it would still
    // pass, but Read has already recorded the failure, so the test does not go green by accident.
    static bool Test(const std::string& text, const Interaction::eInfo& info)
    {
        std::unique_ptr<Interaction::eCondition> condition = Read(text);
        return condition && condition->Evaluate(info);
    }
    // Wraps the entity in a fresh info, so the condition sees no position, volume, component or
    // effector and has to answer from the entity alone.
    static bool Test(const std::string& text, eGameEntity* entity)
    {
        return Test(text, Interaction::eInfo(entity));
    }
    // The message a description holding the branch fails with, "" when it loads.
    std::string LoadError(const std::string& branch)
    {
        Put(Interaction::kEntityFile, "{entities\n{\"crate\" {on \"x\"\n" + branch + "}}\n}\n");
        std::string message;
        try {
            Interaction::LoadInteractions();
        } catch (const TestSupport::FatalError& e) {
            message = e.what();
        }
        // Runs after a failed load as well, because the catch above swallows the error. Whatever
        // was read before the error is dropped and the next call starts with no descriptions.
        Interaction::ClearInteractions();
        return message;
    }
    // The crew vector keeps the soldier alive after the local reference ends, so the returned
    // pointer stays good until TearDown clears the vector. The cast relies on the prototype being
    // written with the "human" form.
    eHuman* Seat(const char* place)
    {
        eRefPtr<eGameEntity> made = Make(*soldierPrototype);
        crew.push_back(made);
        EXPECT_TRUE(vehicle->GetPlacer().LinkToPlace(made.Get(), vehicle->GetPlacer().FindPlaceIndex(eTag(place))));
        return static_cast<eHuman*>(made.Get());
    }
    // Dereferences the lookup directly, so the name must be one of the components listed in
    // kCarrier.
    Actor::eComponent& Component(const char* name) { return *vehicle->FindComponent(eTag(name)); }
    Entity::eVolume* Volume(eGameEntity& entity, const char* name)
    {
        Entity::eVolume* volume = entity.GetVolumes().FindByName(eTag(name));
        EXPECT_NE(volume, nullptr) << name;
        return volume;
    }

    // Kept so that a test can make further crates after it has loaded new descriptions. Such a
    // crate starts with no interaction flags, unlike the shared one.
    eGameEntity* cratePrototype = nullptr;
    eRefPtr<eGameEntity> crate;
    eRefPtr<eGameEntity> carrier;
    eActor* vehicle = nullptr;
    eGameEntity* soldierPrototype = nullptr;
    std::vector<eRefPtr<eGameEntity>> crew;
};

TEST_F(Conditions, TheKeywordsTakeTheirPlacesInOrderAndMatchIgnoringCase)
{
    std::vector<std::string> names;
    for (const Interaction::ConditionRegistration* row = Interaction::FirstCondition(); row; row = row->next)
        names.push_back(row->name);
    // Comparing the whole list catches a missing, an extra and a swapped keyword alike, which
    // single lookups by name would not.
    EXPECT_EQ(names, std::vector<std::string>(std::begin(kOrder), std::end(kOrder)));
    EXPECT_NE(Interaction::FindCondition("Hit_Side"), nullptr);
    EXPECT_TRUE(Test("TRUE", crate.Get()));
    EXPECT_TRUE(Test("Tagged \"DEPOT\"", crate.Get())) << "names compare without case";
}

TEST_F(Conditions, EveryKeywordLastInItsBranchReadsOrFailsNamingTheFileAndLine)
{
    // The keyword with nothing after it: those whose parameters are optional
    // load, the others stop with the reader's error at the branch's line.
    const std::vector<std::string> strings = {"tagged", "volume", "material", "component", "bone", "stuff",
                                              "terrain_pp", "terrain_fx", "chassis", "stuff_filled", "place",
                                              "crew_in_place", "difficulty", "able"};
    const std::vector<std::string> numbers = {"rand", "min_energy", "min_mass", "min_speed", "velocity",
                                              "effector_velocity", "contact_velocity", "altitude", "water_level",
                                              "explosive_amount"};
    // Gives the error text for a keyword that ends its branch, or an empty string when the branch
    // must load. "rand" is in the number list and yields "Number expected!"; "linked" is in no
    // list, since its tags are optional, and yields the empty string.
    auto expected = [&](const std::string& keyword) -> std::string {
        if (std::find(strings.begin(), strings.end(), keyword) != strings.end())
            return "String expected!";
        if (std::find(numbers.begin(), numbers.end(), keyword) != numbers.end())
            return "Number expected!";
        if (keyword == "volume_bone_level")
            return "Integer expected!";
        // These two take a plain word and not a quoted string, so their complaint differs from
        // that of the keywords in the string list.
        if (keyword == "hit_side" || keyword == "kill_flags")
            return "Identifier expected!";
        return "";
    };
    for (const char* keyword : kOrder) {
        const std::string want = expected(keyword);
        // The first form puts the closing brace where the parameter should be, the second an
        // action block. A keyword with a required parameter must reject both, and one without must
        // leave both tokens for the branch to read.
        for (const std::string& form : {std::string("{if ") + keyword + "}",
                                        std::string("{if not ") + keyword + " {con \"a\"} else {con \"b\"}}"}) {
            const std::string message = LoadError(form);
            if (want.empty()) {
                EXPECT_EQ(message, "") << form;
                continue;
            }
            EXPECT_NE(message.find(want), std::string::npos) << form << ": " << message;
            EXPECT_NE(message.find("/set/interaction_entity/entity.set"), std::string::npos) << message;
            EXPECT_NE(message.find("line 3"), std::string::npos) << message;
        }
    }
}

TEST_F(Conditions, AWrongParameterIsAFatalErrorOfItsOwn)
{
    // An empty message means that the branch must load; otherwise the text must occur in the
    // error.
    struct Row
    {
        const char* branch;
        const char* message;
    };
    // The rows separate a bad parameter from a token the condition leaves alone. A 1.5 after
    // "work" is taken as the count and fails as an integer, but a string after the tags of
    // "stuff_filled" is no count, so it stays unread and the branch complains that its block does
    // not end. In the same way "else" after a bone's name is not mistaken for a visibility word.
    const Row rows[] = {
        {"{if hit_side sideways {con \"a\"}}", "Unknown side"},
        {"{if hit_side \"front\"}", "Identifier expected!"},
        {"{if hit_side BACK {con \"a\"}}", ""},
        {"{if bone \"lid\" hidden {con \"a\"}}", "unexpected token"},
        {"{if bone \"lid\" Visible {con \"a\"}}", ""},
        {"{if bone \"lid\" else {con \"a\"}}", ""},
        {"{if kill_flags fire}", "unexpected token"},
        {"{if kill_flags Piercing}", ""},
        {"{if name other \"a\"}", "unexpected token"},
        {"{if name clear \"a b\" {con \"a\"} else {con \"b\"}}", ""},
        {"{if name else {con \"b\"}}", ""},
        {"{if rand \"half\"}", "Number expected!"},
        {"{if tagged 5}", "String expected!"},
        {"{if volume_bone_level 1.5}", "Integer expected!"},
        {"{if work \"wheel\" 1.5}", "Integer expected!"},
        {"{if broken \"wheel\" 2 {con \"a\"}}", ""},
        {"{if stuff_filled \"ammo\" \"x\"}", "Block terminator expected!"},
        {"{if effector \"vehicle tank\" {con \"a\"}}", ""},
        {"{if tex_mod \"a\" \"b\" \"a\"}", ""},
    };
    for (const Row& row : rows) {
        const std::string message = LoadError(row.branch);
        if (!*row.message) {
            EXPECT_EQ(message, "") << row.branch;
            continue;
        }
        EXPECT_NE(message.find(row.message), std::string::npos) << row.branch << ": " << message;
        EXPECT_NE(message.find("line 3"), std::string::npos) << message;
    }
}

// A condition whose last parameters are optional stops before "else", before
// the next branch's condition and at the end of the form: each is false on
// the bare crate, so the branch after it must run.
TEST_F(Conditions, OptionalParametersStopAtElseTheNextConditionAndTheFormsEnd)
{
    // Each keyword appears with none, some or all of its optional parameters, because the reader
    // may stop at a different point in each case.
    const char* const conditions[] = {
        "bone \"hinge\"", "bone \"hinge\" visible", "name", "name \"a\"", "name clear \"a\"", "effector",
        "effector \"tank\"", "mine_effector", "mine_effector \"tank\"", "linked", "linked \"tank\"", "work",
        "work \"wheel\"", "broken \"wheel\" 1", "destroyed", "stuff_filled \"ammo\"", "stuff_filled \"ammo\" 1",
        "tex_mod \"a\"", "tex_mod \"a\" \"b\"",
    };
    // In the first three forms the false condition has to fall through to a later branch; the
    // quoted "Never" is a flag nobody sets, so it falls through once more. In the fifth the branch
    // closes at once and the "set" after it runs on its own, which works only if the condition
    // left the brace unread. The last reaches its block through "not".
    const std::string forms[] = {
        "{if %s {set \"a\"} else tagged \"depot\" {set \"hit\"}}",
        "{if %s else tagged \"depot\" {set \"hit\"}}",
        "{if %s else \"Never\" {set \"a\"} else {set \"hit\"}}",
        "{if %s else {set \"hit\"}}",
        "{if %s} {set \"hit\"}",
        "{if not %s {set \"hit\"}}",
    };
    for (const char* condition : conditions)
        for (const std::string& form : forms) {
            std::string branch = form;
            branch.replace(branch.find("%s"), 2, condition);
            Put(Interaction::kEntityFile, "{entities\n{\"crate\" {on \"x\"\n" + branch + "}}\n}\n");
            Interaction::LoadInteractions();
            // A new crate for each form: flags stay on the entity, so a "hit" from an earlier
            // round would hide a branch that did not run.
            eRefPtr<eGameEntity> fresh = Make(*cratePrototype);
            Interaction::eInfo(fresh.Get()).RaiseMappedEvent("x");
            // The outcome is read back through flag conditions. "hit" shows that the right branch
            // ran, and "a" would show that a condition held or that the branches were paired
            // wrongly.
            EXPECT_TRUE(Test("\"hit\"", fresh.Get())) << branch;
            EXPECT_FALSE(Test("\"a\"", fresh.Get())) << branch;
            Interaction::ClearInteractions();
        }
}

TEST_F(Conditions, TheThirtyThirdAbleNameIsFatalAtItsLine)
{
    // The number of names already in the table is measured and not assumed, and both the filler
    // names and the expected line below are worked out from it.
    const size_t known = eActorAbilities::Names().size();
    ASSERT_GE(known, 17u);
    EXPECT_EQ(eActor::FindAbleFlag(eTag("personage")), 8);
    std::string body;
    // One branch to a line, up to the limit. If 17 names are known, this adds "skill17" to
    // "skill31", which is 15 names and makes 32. "Skill20" in the later check is a repeat only
    // while no more than 20 names were known at the start.
    for (size_t i = known; i < 32; ++i)
        body += "{if able \"skill" + std::to_string(i) + "\"}\n";
    EXPECT_EQ(LoadError(body), "");
    EXPECT_EQ(eActorAbilities::Names().size(), 32u);
    EXPECT_EQ(LoadError(body + "{if able \"Skill20\"}"), "") << "a known name again, in another case";
    // The names outlive the cleared descriptions, so reading the body again adds none and the last
    // branch is the first to ask for a new slot.
    const std::string message = LoadError(body + "{if able \"one_too_many\"}");
    EXPECT_NE(message.find("Number of tagged flags overflow (32 is maximum)"), std::string::npos) << message;
    EXPECT_NE(message.find("line " + std::to_string(3 + 32 - known)), std::string::npos) << message;
}

TEST_F(Conditions, RandDrawsOnceFromTheCurrentGeneratorWithoutATag)
{
    // The generator in use is global state. The old one is kept here and put back below, before
    // the check on the local generator.
    XRnd* previous = XRnd::SetCurrent(&XRnd::synced);
    XRnd::synced.SetSeed(99);
    const int ring = XRndTagRing::Position();
    std::unique_ptr<Interaction::eCondition> always = Read("rand 1"), never = Read("rand 0"), half = Read("rand 0.5");
    Interaction::eInfo info(crate.Get());
    for (int i = 0; i < 20; ++i) {
        // A copy of the generator foretells the next draw without disturbing the real one, so the
        // result, the count and the seed can all be compared after the condition has run.
        XRnd expected = XRnd::synced;
        const uint32_t count = XRnd::synced.Count();
        const std::unique_ptr<Interaction::eCondition>& row = i % 3 == 0 ? always : i % 3 == 1 ? never : half;
        // For "rand 0.5" the step is divided by 16777216, which is 2 to the 24th, and must be
        // strictly below the chance. A step of 8388608 gives exactly 0.5 and fails.
        const bool want = i % 3 == 0 ? true : i % 3 == 1 ? false : float(expected.Step()) / 16777216.0f < 0.5f;
        // The "rand 0.5" case has already advanced the copy while working out its answer. The
        // other two have not, so they step here; the seeds then agree only if "rand 1" and "rand
        // 0" also draw, although their answers are fixed.
        if (i % 3 != 2)
            expected.Step();
        EXPECT_EQ(row->Evaluate(info), want) << i;
        EXPECT_EQ(XRnd::synced.Count(), count + 1) << i;
        EXPECT_EQ(XRnd::synced.Seed(), expected.Seed()) << i;
    }
    EXPECT_EQ(XRndTagRing::Position(), ring) << "no call-site tag";
    XRnd::SetCurrent(previous);
    // The local generator when it is current.
    const uint32_t local = XRnd::local.Count();
    // This condition was read while the synced generator was current, yet it now draws from the
    // local one. The generator is therefore looked up at each evaluation and not stored at
    // reading.
    EXPECT_TRUE(always->Evaluate(info));
    EXPECT_EQ(XRnd::local.Count(), local + 1);
}

TEST_F(Conditions, HitSideFrontAndBackAreComplementsOfTheLocalX)
{
    crate->Placement() = Matrix34::Identity;
    crate->Placement().T = Vector3(100.0f, 0.0f, 0.0f);
    // Turned a quarter: the crate's front looks along +y.
    Matrix34::SetRotationZ(crate->Placement(), 1.5707964f);
    crate->UpdatePlacement(1, 0);
    // After the quarter turn an offset along world y is an offset along the crate's own x. The
    // point (100, 10, 0) lies 10 in front, and (110, 0, 0) lies to the side and counts as back.
    // The crate's own centre has no forward offset and also counts as back, while 0.001 is enough
    // for front.
    const Vector3 points[] = {{100, 10, 0}, {100, -10, 0}, {110, 0, 0}, {90, 3, 5}, {100, 0, 0}, {100, 0.001f, 0}};
    for (const Vector3& point : points) {
        Interaction::eInfo info(crate.Get());
        info.SetPosition(point);
        const bool front = Test("hit_side front", info), back = Test("hit_side back", info);
        EXPECT_NE(front, back) << point.x << " " << point.y;
        EXPECT_EQ(front, point.y > 0.0f) << point.x << " " << point.y;
        // A position can only answer front or back; the other four sides need the side number that
        // comes with a bullet.
        for (const char* other : {"left", "right", "top", "bottom"})
            EXPECT_FALSE(Test(std::string("hit_side ") + other, info)) << other;
    }
    // A bullet names the side in the data value; without one nothing matches.
    Interaction::eInfo bullet(crate.Get());
    int dummy = 0;
    // The pointer stands for no real bullet, so the condition may test that one is present but
    // must not read through it.
    bullet.SetBullet(&dummy, nullptr);
    bullet.SetPosition(Vector3(100, 10, 0));
    EXPECT_FALSE(Test("hit_side front", bullet));
    EXPECT_FALSE(Test("hit_side back", bullet));
    // The position set above lies in front, yet 4 answers "back": with a bullet the data value
    // decides and the point is ignored. The 2.000001 further down still matches "left", so a small
    // fraction does not spoil the side number.
    bullet.SetData(4.0f);
    EXPECT_TRUE(Test("hit_side back", bullet));
    EXPECT_FALSE(Test("hit_side front", bullet));
    bullet.SetData(2.000001f);
    EXPECT_TRUE(Test("hit_side left", bullet));
    EXPECT_FALSE(Test("hit_side front", Interaction::eInfo(crate.Get()))) << "no position";
}

TEST_F(Conditions, EffectorsMatchByTheirTypesTagsAndAnyWithoutTags)
{
    Interaction::eInfo info(crate.Get());
    EXPECT_FALSE(Test("effector", info)) << "no effector";
    info.SetEffector(vehicle);
    struct Row
    {
        const char* condition;
        bool expected;
    };
    // The words in one string must all be among the effector's type tags, so "vehicle tank" fails
    // on a vehicle that is no tank. An empty string asks for nothing and accepts whatever effector
    // there is. The name given to Define counts as well, which is why "carrier" matches.
    const Row rows[] = {{"effector", true},
                        {"effector \"vehicle\"", true},
                        {"effector \"VEHICLE carrier\"", true},
                        {"effector \"vehicle tank\"", false},
                        {"effector \"\"", true}};
    for (const Row& row : rows)
        EXPECT_EQ(Test(row.condition, info), row.expected) << row.condition;
    info.SetEffector(crate.Get());
    EXPECT_TRUE(Test("effector", info));
    EXPECT_FALSE(Test("mine_effector", info)) << "a crate sets off no mine";
    EXPECT_FALSE(Test("can_crush", info)) << "not an actor";
    info.SetEffector(vehicle);
    EXPECT_FALSE(Test("can_crush", info)) << "no pather type crushes, every obstacle blocks";
}

TEST_F(Conditions, TheInfosValuesAndTheEntitysState)
{
    Interaction::eInfo info(crate.Get());
    // The one data value serves several conditions. Its negative sign makes it backward and right;
    // as an energy it is compared as it stands, so -2 passes -3 but not -2; as a speed its size
    // counts and the sign is dropped.
    info.SetData(-2.0f);
    info.SetName(eTag("Open"));
    struct Row
    {
        const char* condition;
        bool expected;
    };
    // The limits are strict. As a speed the data of -2 comes to 360, so 359 passes while 360 and
    // 361 do not. For "name" one matching word is enough, whether the words share a string or not,
    // unlike the effector's tags, which must all be present.
    const Row rows[] = {
        {"move_forward", false}, {"move_backward", true}, {"turn_left", false}, {"turn_right", true},
        {"min_energy -3", true}, {"min_energy -2", false}, {"min_speed 0.01", true}, {"min_speed 359", true}, {"min_speed 360", false}, {"contact_velocity 360", false},
        {"min_speed 361", false}, {"contact_velocity 359", true}, {"contact_velocity 361", false}, {"name \"shut open\"", true},
        {"name \"shut\" \"OPEN\"", true}, {"name \"shut\"", false}, {"tagged \"depot\"", true},
        {"tagged \"crate\"", false}, {"bone \"lid\"", true}, {"bone \"LID\" visible", true}, {"bone \"hinge\"", false},
        {"min_mass 39", true}, {"min_mass 40", false}, {"velocity 0", false}, {"simulating", false}, {"fallen", false},
        {"impregnable", false}, {"burned", false}, {"flora_regenerate", false}, {"false", false}, {"true", true},
        {"explosive_amount 0", false}, {"difficulty \"easy\"", false}, {"stuff \"ammo\"", false},
        {"volume \"box\"", false}, {"sunlight", true}, {"rain", false}, {"fogged", false}, {"mined", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Test(row.condition, info), row.expected) << row.condition;
    // Hiding the bone does not remove it: the plain test still finds it, and the one with
    // "visible" fails.
    crate->GetSkeleton()->FindBone(eTag("lid"))->SetVisibility(false);
    EXPECT_TRUE(Test("bone \"lid\"", info));
    EXPECT_FALSE(Test("bone \"lid\" visible", info));
    crate->SetImpregnability(2);
    EXPECT_TRUE(Test("impregnable", info));
    // Carrying the burning extender is not enough for "burned"; the condition waits for the burned
    // mark itself.
    Entity::eBurning* burning = Entity::eBurning::OfEntity(crate.Get(), true);
    ASSERT_NE(burning, nullptr);
    EXPECT_FALSE(Test("burned", info));
    burning->SetBurned(true);
    EXPECT_TRUE(Test("burned", info));
    // Without this service "difficulty" is false for any name, as the table above shows. The
    // services are global, so a default set is assigned back right after the check.
    Interaction::ConditionServices().difficulty = [] { return eTag("Easy"); };
    EXPECT_TRUE(Test("difficulty \"easy\"", info));
    Interaction::ConditionServices() = Interaction::eConditionServices();
    // No entity at all: nothing holds but the constant.
    Interaction::eInfo none(nullptr);
    for (const char* condition : {"tagged \"depot\"", "bone \"lid\"", "min_mass -1", "velocity -1", "altitude -100",
                                  "air", "under_water", "terrain_pp \"ground\"", "burned", "linked", "place \"a\"",
                                  "crew_in_place \"a\"", "tex_mod \"a\"", "explosive_amount -1", "dead", "able \"crew\""})
        EXPECT_FALSE(Test(condition, none)) << condition;
}

TEST_F(Conditions, VolumesAndComponentsComeFromTheEventWithTheVolumesComponentAsFallback)
{
    Entity::eVolume* engine = Volume(*vehicle, "engine");
    Entity::eVolume* armour = Volume(*vehicle, "armour");
    ASSERT_TRUE(engine && armour);
    // The event is built up step by step on one info: first a volume alone, then another volume,
    // then a component of its own. "component" looks at the event's component if the event names
    // one and otherwise at the component the hit volume belongs to.
    Interaction::eInfo hit(vehicle);
    hit.SetVolume(engine);
    EXPECT_TRUE(Test("volume \"ENGINE\"", hit));
    EXPECT_TRUE(Test("component \"motor\"", hit)) << "the volume's component";
    EXPECT_FALSE(Test("material \"steel\"", hit));
    EXPECT_TRUE(Test("volume_bone_level 1", hit)) << "hull hangs on the root";
    EXPECT_FALSE(Test("volume_bone_level 2", hit));
    hit.SetVolume(armour);
    EXPECT_TRUE(Test("material \"Steel\"", hit));
    EXPECT_TRUE(Test("volume_bone_level 2", hit));
    EXPECT_FALSE(Test("volume_armored", hit)) << "no inventory lends armour";
    EXPECT_FALSE(Test("component \"motor\"", hit)) << "the armour has no component";
    // The event's own component wins, even a missing one.
    hit.SetVolume(engine);
    hit.SetComponent(&Component("wheel_l"), eTag("wheel_l"));
    EXPECT_TRUE(Test("component \"left\"", hit));
    EXPECT_FALSE(Test("component \"motor\"", hit));
    hit.SetComponent(nullptr, eTag());
    // The bit is set by hand, so the check does not depend on what SetComponent does with the bit
    // when given null. The volume is still the engine, whose component is tagged "motor", and yet
    // the answer must be false.
    hit.Set(Interaction::eInfo::BitComponent, true);
    EXPECT_FALSE(Test("component \"motor\"", hit)) << "no fallback once the event names a component";
    EXPECT_FALSE(Test("component \"motor\"", Interaction::eInfo(vehicle)));
}

TEST_F(Conditions, TypedConditionsAreFalseOnACrateAndTheirNotBranchRuns)
{
    // Most of these need an actor or a human and the others need a link, a place or an item. The
    // crate has none of them, so each must answer false instead of treating the crate as something
    // it is not.
    const char* const typed[] = {"dead", "senseless", "personage", "operatable", "inactive", "boarding",
                                 "swimming", "lying", "user_control", "user_squad", "chassis \"\"",
                                 "kill_flags blast", "work", "broken", "destroyed", "able \"crew\"",
                                 "stuff_activated", "stuff_filled \"ammo\"", "linked", "place \"driver\"",
                                 "crew_in_place \"driver\""};
    for (const char* condition : typed) {
        EXPECT_FALSE(Test(condition, crate.Get())) << condition;
        // The second half goes through the loader: "not" must turn the false answer into a branch
        // that runs and sets "taken". The flag is then read directly from the entity's
        // interaction, so the check does not lean on another condition.
        Put(Interaction::kEntityFile, std::string("{entities {\"crate\" {on \"x\" {if not ") + condition +
                                          " {set \"taken\"}}}}}");
        Interaction::LoadInteractions();
        eRefPtr<eGameEntity> fresh = Make(*cratePrototype);
        Interaction::eInfo(fresh.Get()).RaiseMappedEvent("x");
        ASSERT_NE(fresh->GetInteraction(), nullptr) << condition;
        EXPECT_TRUE(fresh->GetInteraction()->flags.Test(eInteractionFlags::Find(eTag("taken")))) << condition;
        Interaction::ClearInteractions();
    }
    // The work, broken and destroyed of an actor hit nowhere are all true.
    for (const char* condition : {"work", "broken", "destroyed"})
        EXPECT_TRUE(Test(condition, vehicle)) << condition;
}

TEST_F(Conditions, TheComponentStateTestWithTagsAndCounts)
{
    // From here the left wheel is broken while the right wheel and the engine are whole, and the
    // rows below depend on that mix.
    Actor::eComponentGeneric::ApplyState(Component("wheel_l"), Actor::eComponentGeneric::StateBroken);
    struct Row
    {
        const char* condition;
        bool expected;
    };
    // Without a count every component with the tags must be in the state, which is trivially so
    // when there are none. With a count at least that many must be: one broken wheel satisfies
    // "broken \"wheel\" 1" but not 2, and the one whole wheel satisfies "work \"wheel\" 1".
    const Row rows[] = {
        {"broken \"tank\"", true},        // no component tagged so: none to fail
        {"broken \"tank\" 1", false},     // but none to count
        {"broken \"wheel\"", false},      // the right wheel is whole
        {"broken \"wheel\" 1", true},
        {"broken \"wheel\" 2", false},
        {"broken \"wheel left\"", true},
        {"work \"wheel right\"", true},
        {"work \"wheel\" 1", true},
        {"work \"motor\"", true},
        {"destroyed \"wheel\" 1", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Test(row.condition, vehicle), row.expected) << row.condition;
    // With no tags given, the component that was hit decides alone, so the broken left wheel
    // answers even though the right one is whole.
    Interaction::eInfo hit(vehicle);
    hit.SetComponent(&Component("wheel_l"), eTag("wheel_l"));
    EXPECT_TRUE(Test("broken", hit));
    EXPECT_FALSE(Test("work", hit));
    hit.SetComponent(nullptr, eTag());
    hit.SetVolume(Volume(*vehicle, "engine"));
    // The bit is cleared explicitly, because while it is set the event's missing component would
    // win and the engine volume would never be asked.
    hit.Set(Interaction::eInfo::BitComponent, false);
    EXPECT_TRUE(Test("work", hit)) << "the hit volume's component";
    EXPECT_FALSE(Test("broken", hit));
}

TEST_F(Conditions, StuffFilledAndActivatedReadTheItemTheEntityStandsFor)
{
    // The item made below points at this object. It is declared before the clip, and the item is
    // taken out again at the end of the test, so the pointer does not outlive it.
    eStuff ammo;
    ammo.allTags.Insert(eTag("ammo"));
    eRefPtr<eGameEntity> clip = Make(*Define("clip", "{game_entity {Extender \"stuff\"}}"));
    Entity::eStuffExtender* stuff = Entity::eStuffExtender::OfEntity(clip.Get());
    ASSERT_NE(stuff, nullptr);
    EXPECT_FALSE(Test("stuff_filled \"ammo\"", clip.Get())) << "no item";
    struct Row
    {
        int amount;
        const char* condition;
        bool expected;
    };
    // The amount must be greater than the number given: 5 passes 4, but 1 does not pass 1 and 0
    // does not pass 0. With no number a single round is enough, and the tag has to match whatever
    // the amount.
    const Row rows[] = {{1, "stuff_filled \"ammo\" 0", true},  {0, "stuff_filled \"ammo\" 0", false},
                        {1, "stuff_filled \"AMMO\"", true},    {1, "stuff_filled \"ammo\" 1", false},
                        {5, "stuff_filled \"ammo\" 4", true},  {5, "stuff_filled \"grenade\"", false}};
    for (const Row& row : rows) {
        stuff->SetItem(new Inventory::eItem(eStuffObject(&ammo, row.amount)), true);
        EXPECT_EQ(Test(row.condition, clip.Get()), row.expected) << row.condition << " of " << row.amount;
    }
    EXPECT_FALSE(Test("stuff_activated", clip.Get()));
    // "stuff_activated" depends on the activator's player number: 3 counts as activated, while 18
    // does not and neither does the value the extender starts with.
    stuff->activator.player = 3;
    EXPECT_TRUE(Test("stuff_activated", clip.Get()));
    stuff->activator.player = 18;
    EXPECT_FALSE(Test("stuff_activated", clip.Get()));
    Interaction::eInfo info(clip.Get());
    // "stuff" reads the item named by the event, not the one held in the extender. Every word must
    // be among its tags, so "ammo belt" fails for want of "belt".
    info.SetStuff(&ammo);
    EXPECT_TRUE(Test("stuff \"ammo\"", info));
    EXPECT_FALSE(Test("stuff \"ammo belt\"", info));
    stuff->SetItem(nullptr, true);
}

TEST_F(Conditions, LinkedPlaceAndCrewInPlaceFollowTheCarriersPlaces)
{
    eHuman* gunner = Seat("gunner");
    eRefPtr<eGameEntity> walker = Make(*soldierPrototype);
    struct Row
    {
        eGameEntity* entity;
        const char* condition;
        bool expected;
    };
    // "linked" and "place" are asked of the passenger and "crew_in_place" of the carrier. The tags
    // after "linked" are matched against what the entity hangs on, so "vehicle" holds for the
    // gunner, who is a soldier himself. The walker was never seated and fails all three.
    const Row rows[] = {
        {gunner, "linked", true},
        {gunner, "linked \"vehicle\"", true},
        {gunner, "linked \"tank\"", false},
        {gunner, "place \"gunner\"", true},
        {gunner, "place \"GUNNER\"", true},
        {gunner, "place \"driver\"", false},
        {vehicle, "crew_in_place \"gunner\"", true},
        {vehicle, "crew_in_place \"driver\"", false},
        {vehicle, "linked", false},
        {walker.Get(), "linked", false},
        {walker.Get(), "place \"gunner\"", false},
        {walker.Get(), "crew_in_place \"gunner\"", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Test(row.condition, row.entity), row.expected) << row.condition;
    // Hung on a bone of the carrier, or walking aboard: linked, but in no place.
    walker->CreatePlaceLink();
    for (int kind : {int(Entity::ePlaceLink::KindBone), int(Entity::ePlaceLink::KindBoarding)}) {
        walker->GetPlaceLink().Link(vehicle, kind);
        EXPECT_TRUE(Test("linked \"vehicle\"", walker.Get())) << kind;
        EXPECT_FALSE(Test("place \"gunner\"", walker.Get())) << kind;
        // Both kinds of link count as linked, but only the boarding kind may answer "boarding".
        EXPECT_EQ(Test("boarding", walker.Get()), kind == Entity::ePlaceLink::KindBoarding) << kind;
    }
    // The walker is a local and the carrier lives on until TearDown, so the link is undone while
    // both still exist.
    walker->GetPlaceLink().Link(nullptr, 0);
}

TEST_F(Conditions, ActorAndHumanStates)
{
    eHuman* gunner = Seat("gunner");
    gunner->SetBrain(new eRecBrain());
    EXPECT_FALSE(Test("dead", gunner));
    // Being dead and the cause of death are stored apart. After this call "dead" holds but no kill
    // flag does, until one is added by hand below.
    Actor::eVitalityExtender::OfEntity(gunner)->Kill();
    EXPECT_TRUE(Test("dead", gunner));
    EXPECT_FALSE(Test("kill_flags blast", gunner));
    gunner->AddKillFlags(Human::KillBlast);
    EXPECT_TRUE(Test("kill_flags blast", gunner));
    EXPECT_FALSE(Test("kill_flags piercing", gunner));
    EXPECT_FALSE(Test("kill_flags blast", vehicle)) << "not a human";
    gunner->SetAbleFlag(Actor::AblePersonage, true);
    EXPECT_TRUE(Test("personage", gunner));
    EXPECT_TRUE(Test("able \"PERSONAGE\"", gunner)) << "the same bit";
    EXPECT_FALSE(Test("able \"never_used_by_anyone\"", gunner));
    eRefPtr<eActor> swimmer = MakeActor();
    ASSERT_TRUE(swimmer->GetChassis().IsPresent());
    // The posture is read from the chassis's movement type, where 3 answers as swimming and 1 as
    // lying. This needs an actor with a chassis, and the seated gunner, who has none, answers
    // false.
    swimmer->GetChassis().movementType = 3;
    EXPECT_TRUE(Test("swimming", swimmer.Get()));
    EXPECT_FALSE(Test("lying", swimmer.Get()));
    swimmer->GetChassis().movementType = 1;
    EXPECT_TRUE(Test("lying", swimmer.Get()));
    swimmer->GetChassis().name = eTag("Wheels");
    EXPECT_TRUE(Test("chassis \"wheels\"", swimmer.Get()));
    EXPECT_FALSE(Test("chassis \"tracks\"", swimmer.Get()));
    EXPECT_FALSE(Test("swimming", gunner)) << "no chassis of its own";
    vehicle->SetBrain(new eRecBrain());
    // Replaces the two lowest bits with 1 and leaves the other settings as they were. That value
    // is enough for "user_control", whereas "user_squad" also needs a squad.
    vehicle->GetBrain()->settings = (vehicle->GetBrain()->settings & ~3u) | 1u;
    EXPECT_TRUE(Test("user_control", vehicle));
    EXPECT_FALSE(Test("user_squad", vehicle)) << "in no squad";
}

// Water at 0 under a level of 30 in the western half, dry ground at 40 in the eastern.
class WaterConditions : public Conditions
{
protected:
    // The land extender and the terrain types are registered before the territory is made and the
    // land is read, since the description and the height map refer to them. The water level is set
    // before the land spawns.
    void SetUp() override
    {
        Conditions::SetUp();
        Entity::RegisterLandExtenders();
        Scene::LoadBuiltInTerrainTypes();
        Terrain::CreateTerritory();
        Terrain::SetWaterLevel(30.0f);
        // The height changes at local x = 100 and the terrain type at cell 10, so the shore is the
        // same line for both. With the land placed at 1000, world x = 1050 is water and 1150 is
        // dry ground.
        Put("/t/shore.hmp", TerrainTest::PieceBlock(
                                20, 10, 0.0f, 0.0f, [](float x, float) { return x < 100.0f ? 0.0f : 40.0f; }, 10,
                                [](int i, int) { return i < 10 ? std::pair<int, int>(15, 15) : std::pair<int, int>(1, 1); }));
        eGameEntity* prototype =
            Define("shore", "{game_entity {Skeleton {Bone \"b\"}} {Extender \"land\" {Heightmap \"/t/shore.hmp\"}}}");
        land = Make(*prototype);
        land->Placement().T = Vector3(1000, 1000, 0);
        land->UpdatePlacementAll();
        land->Spawn();
    }
    // The land goes before the territory and the terrain types it was built on, and the base
    // fixture comes last. The air altitude is a global console value that one test changes, so it
    // is put back to 20 here even if that test stops early.
    void TearDown() override
    {
        land = nullptr;
        Scene::g_airAltitude.value = 20;
        Terrain::ReleaseTerritory();
        Scene::ClearTerrainTypes();
        Entity::ReleaseLandExtenders();
        Conditions::TearDown();
    }
    // Moves the crate by writing its placement and tests it with no event position, so the answer
    // comes from where the entity stands.
    bool At(const std::string& condition, const Vector3& at)
    {
        crate->Placement().T = at;
        return Test(condition, crate.Get());
    }
    eRefPtr<eGameEntity> land;
};

TEST_F(WaterConditions, AltitudeOverWaterCountsFromTheSurface)
{
    // Checks the ground the rows rest on: the low byte of the terrain type at this spot must be a
    // water type. Otherwise the results over water would mean nothing.
    ASSERT_TRUE(Scene::IsWaterPP(Scene::GetTerrainType({1050, 1050, 0}) & 0xFF));
    struct Row
    {
        const char* condition;
        Vector3 at;
        bool expected;
    };
    // One unit in the script is 20 in the world, and the limits are strict. At z = 51 the crate is
    // 21 above the water at 30, more than 20. On dry ground z = 1 is 39 below the surface at 40,
    // still above the limit of -40. At z = 5 the depth is 25 and passes "water_level 1"; at 15 it
    // is only 15. An empty terrain name matches nothing, unlike an empty effector string.
    const Row rows[] = {
        {"altitude 0", {1050, 1050, 20}, false},   // above the sea bed, under the surface
        {"altitude 0", {1050, 1050, 31}, true},
        {"altitude 1", {1050, 1050, 49}, false},   // 20 units above the surface is not above it
        {"altitude 1", {1050, 1050, 51}, true},
        {"altitude 0", {1150, 1050, 41}, true},    // dry ground at 40
        {"altitude 0", {1150, 1050, 39}, false},
        {"altitude -2", {1150, 1050, 1}, true},
        {"water_level 1", {1050, 1050, 5}, true},  // 25 under the surface
        {"water_level 1", {1050, 1050, 15}, false},
        {"water_level 0", {1150, 1050, 0}, false}, // dry
        {"terrain_pp \"water\"", {1050, 1050, 0}, true},
        {"terrain_fx \"WATER\"", {1050, 1050, 0}, true},
        {"terrain_pp \"water\"", {1150, 1050, 40}, false},
        {"terrain_pp \"ground\"", {1150, 1050, 40}, true},
        {"terrain_pp \"\"", {1150, 1050, 40}, false},
        {"terrain_pp \"\"", {9000, 9000, 0}, false}, // off the map: no type at all
        {"terrain_fx \"\"", {9000, 9000, 0}, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(At(row.condition, row.at), row.expected) << row.condition << " at " << row.at.x << " " << row.at.z;
}

TEST_F(WaterConditions, TwoUnitsAboveTheSurfaceIsNotUnderWaterAndAirOnlyHighEnough)
{
    const Vector3 above(1050, 1050, 32);
    EXPECT_FALSE(At("under_water", above)) << "a depth of -2 is below -1";
    EXPECT_TRUE(At("air", above)) << "32 over the ground under the water";
    // "air" measures from the ground beneath the water, here at 0, and not from the surface as
    // "altitude" does. A height of 32 therefore passes the limit of 20 and fails this one of 40.
    Scene::g_airAltitude.value = 40;
    EXPECT_FALSE(At("air", above));
    EXPECT_FALSE(At("under_water", above));
    EXPECT_TRUE(At("under_water", {1050, 1050, 15}));
    EXPECT_FALSE(At("air", {1050, 1050, 15}));
    // The event's point counts before the entity's.
    crate->Placement().T = Vector3(1050, 1050, 15);
    Interaction::eInfo info(crate.Get());
    // The entity stands at 15, under water and too low for "air", while the event's point is at
    // 32. The answers below come out the other way round, so they can only come from the event's
    // point.
    info.SetPosition(above);
    EXPECT_FALSE(Test("under_water", info));
    Scene::g_airAltitude.value = 20;
    EXPECT_TRUE(Test("air", info));
}

TEST_F(Conditions, TexModMapsItsNamesThroughTheAliasesWithOneTaggedDrawEach)
{
    Put("/t/crate#winter.dds", "x");
    Put("/t/crate#arctic.dds", "x");
    Put("/t/crate#desert.dds", "x");
    eSkeleton* skeleton = crate->GetSkeleton();
    skeleton->AttachView(new eTexturedView("/t/crate"));
    skeleton->UpdateTexMods(0);
    // "snow" gets two aliases and "dust" gets one, while "mud" and "winter" get none. These are
    // the three cases the conditions below must tell apart.
    eSDLReader aliases(eSDLSource{"{\"snow\" \"winter\"} {\"snow\" \"arctic\"} {\"dust\" \"desert\"}"});
    skeleton->ReadTexModAlternatives(aliases);
    // Only "winter" is applied. "snow" therefore holds when its alias comes out as "winter" and
    // fails when it comes out as "arctic".
    skeleton->ApplyTexMod(eTag("winter"), false);
    ASSERT_EQ(skeleton->GetAppliedTexMods().size(), 1u);

    XRnd* previous = XRnd::SetCurrent(&XRnd::synced);
    XRnd::synced.SetSeed(7);
    std::unique_ptr<Interaction::eCondition> snow = Read("tex_mod \"mud\" \"snow\""), winter = Read("tex_mod \"WINTER\""),
                                            dust = Read("tex_mod \"dust\" \"mud\" \"dust\"");
    Interaction::eInfo info(crate.Get());
    EXPECT_TRUE(winter->Evaluate(info)) << "a name without aliases stays";
    EXPECT_FALSE(dust->Evaluate(info)) << "one alias: desert, not applied";
    EXPECT_EQ(XRnd::synced.Count(), 0u) << "no draw for names with one alias or none";
    for (int i = 0; i < 10; ++i) {
        XRnd expected = XRnd::synced;
        // The draw picks one of the two aliases by its remainder. An even step takes the first,
        // "winter", which is applied, and an odd one takes "arctic", which is not. "mud" stands
        // before "snow" in the condition but has no aliases, so it costs no draw.
        const bool want = expected.Step() % 2 == 0;
        const int ring = XRndTagRing::Position();
        EXPECT_EQ(snow->Evaluate(info), want) << i;
        EXPECT_EQ(XRnd::synced.Count(), uint32_t(i + 1));
        // Unlike "rand", this draw leaves a tag: the ring moves on by one place, wrapping at its
        // size, and the place it left holds the tag's text.
        EXPECT_EQ(XRndTagRing::Position(), (ring + 1) % XRndTagRing::Size);
        EXPECT_STREQ(XRndTagRing::Entry(ring), "rnd:skeleton.txma");
    }
    XRnd::SetCurrent(previous);
    eRefPtr<eGameEntity> bare = eRefPtr<eGameEntity>::Adopt(new eGameEntity());
    EXPECT_FALSE(Test("tex_mod \"winter\"", bare.Get())) << "no skeleton";
}

// Every keyword with a parameter of its kind, on bare entities of each kind
// (no definition, no skeleton, no parts) and on an info whose every bit is
// set with nothing behind it: each answers without touching what is missing.
TEST_F(Conditions, EveryConditionAnswersOnBareEntitiesAndEmptyInfos)
{
    // Finds a text that reads for each keyword by trying it. If the keyword takes the string "x"
    // to the end of the text, that form is used, as for "tagged". If the string is left over, as
    // after "dead", the bare keyword is used. If the reader stops with an error, as for "rand",
    // the keyword gets -1. The three listed first fit none of these.
    auto form = [](const std::string& keyword) -> std::string {
        static const std::vector<std::pair<std::string, std::string>> parameters = {
            {"hit_side", " back"}, {"kill_flags", " blast"}, {"volume_bone_level", " 0"}};
        for (const auto& [name, text] : parameters)
            if (keyword == name)
                return keyword + text;
        const std::string probe = keyword + " \"x\"";
        eSDLReader reader(eSDLSource{probe});
        try {
            Interaction::CreateCondition(reader);
            return reader.Peek(SDL::kEnd) ? probe : keyword;
        } catch (const TestSupport::FatalError&) {
            return keyword + " -1";
        }
    };
    eRefPtr<eGameEntity> entity = eRefPtr<eGameEntity>::Adopt(new eGameEntity());
    eRefPtr<eActor> actor = eRefPtr<eActor>::Adopt(new eActor());
    eRefPtr<eHuman> human = eRefPtr<eHuman>::Adopt(new eHuman());
    for (const char* keyword : kOrder) {
        const std::string text = form(keyword);
        std::unique_ptr<Interaction::eCondition> condition = Read(text);
        ASSERT_NE(condition, nullptr) << text;
        for (eGameEntity* subject : {entity.Get(), static_cast<eGameEntity*>(actor.Get()),
                                     static_cast<eGameEntity*>(human.Get()), static_cast<eGameEntity*>(nullptr)}) {
            // Three events for each subject: one with nothing set, one whose flags claim inputs
            // while the pointers behind them stay empty, and one with only a bare effector and a
            // position. The second catches a condition that trusts a flag without looking at the
            // pointer.
            Interaction::eInfo plain(subject);
            Interaction::eInfo empty(subject);
            empty.flags = 0x0FFF0000u & ~Interaction::eInfo::BitFrozen;
            Interaction::eInfo bare(subject);
            bare.SetEffector(entity.Get());
            bare.SetPosition(Vector3(1, 2, 3));
            for (const Interaction::eInfo* info : {&plain, &empty, &bare}) {
                const bool result = condition->Evaluate(*info);
                // Nothing to test holds nothing, but for the constant, the
                // values of missing inputs (-1 is passed), the info's data
                // (0), the sun, and the component states of an actor none
                // of whose components fails the tags.
                if (text == "true" || text.find(" -1") != std::string::npos || text == "move_forward")
                    continue;
                // These three are true on an actor here, since it has no component that could fail
                // the tags. On the plain entity and on no entity they must still be false.
                const bool componentState =
                    text.rfind("work", 0) == 0 || text.rfind("broken", 0) == 0 || text.rfind("destroyed", 0) == 0;
                // With a subject and a position the side can really be worked out, so this answer
                // is left unchecked, as are those that depend on the data value of 0 and on the
                // sun.
                const bool hitSide = text == "hit_side back" && info == &bare && subject;
                const bool moves = (text == "move_backward" || text == "turn_right" || text == "turn_left");
                const bool lit = text == "sunlight";
                if (componentState && subject && (subject->GetKind() & eEntity::KindActor)) {
                    EXPECT_TRUE(result) << text;
                } else if (!hitSide && !moves && !lit && text != "\"x\"") {
                    EXPECT_FALSE(result) << text << " on kind " << int(subject ? subject->GetKind() : 0);
                }
            }
        }
    }
}

TEST_F(Conditions, FoggedWhileTheFogIsOnAndNoVisorSeesTheEntity)
{
    Interaction::eInfo info(crate.Get());
    EXPECT_FALSE(Test("fogged", info)) << "no fog of war";
    // Switching the fog on is all it takes for the crate to be fogged, because nothing sees it
    // yet. The hook is global, so it is emptied again at the end of the test.
    Entity::EntityServices().fogOfWarActive = [] { return true; };
    EXPECT_TRUE(Test("fogged", info)) << "no visor sees it";
    // An effector of the current player's side, or showing it, sees it.
    eRefPtr<eActor> scout = MakeActor();
    // The scout is made able to act before its side is tested. Under player 1 it does not lift the
    // fog and under player 0 it does, so 0 is the current player's side here.
    scout->SetOperatable(true);
    info.SetEffector(scout.Get());
    scout->SetPlayer(1);
    EXPECT_TRUE(Test("fogged", info));
    scout->SetPlayer(0);
    EXPECT_FALSE(Test("fogged", info));
    Entity::EntityServices().fogOfWarActive = nullptr;
    // A visor sector with a clear line to the top of its box: the sector fog's tests.
}

TEST_F(Conditions, MinesGoOffUnderEveryoneButTheirOwnersSide)
{
    // The shared fixture does not register this extender, so the test does so itself. It also
    // releases it at the end, after its reference to the mine is gone.
    Entity::RegisterMineExtender();
    eRefPtr<eGameEntity> mine = Make(*Define("mine", "{game_entity {Extender \"mine\"}}"));
    Entity::eMineExtender* extender = Entity::eMineExtender::OfEntity(mine.Get());
    ASSERT_NE(extender, nullptr);
    EXPECT_FALSE(Test("mined", mine.Get()));
    // Having the extender does not make the entity mined; it must also be armed. The miner is
    // player 0, the side that the rows below are judged against.
    extender->SetMined(true);
    extender->SetMiner(0);
    EXPECT_TRUE(Test("mined", mine.Get()));
    EXPECT_FALSE(Test("mined", crate.Get())) << "no mine";

    // The effector's side counts only while it can act, so without this call the mine would go off
    // under its owner's vehicle too.
    vehicle->SetOperatable(true);
    Interaction::eInfo info(mine.Get());
    EXPECT_FALSE(Test("mine_effector", info)) << "no effector";
    info.SetEffector(vehicle);
    struct Row
    {
        int player;
        const char* condition;
        bool expected;
    };
    // The mine goes off under any player but 0, its miner. Tags narrow this further: a stranger's
    // vehicle sets it off when asked as "vehicle", but not as "tank".
    const Row rows[] = {{1, "mine_effector", true},          {0, "mine_effector", false},
                        {1, "mine_effector \"vehicle\"", true}, {1, "mine_effector \"tank\"", false},
                        {2, "mine_effector", true}};
    for (const Row& row : rows) {
        vehicle->SetPlayer(uint8_t(row.player));
        EXPECT_EQ(Test(row.condition, info), row.expected) << row.condition << " under player " << row.player;
    }
    // A towed effector is judged by its tractor, when that is an actor.
    eRefPtr<eActor> tractor = MakeActor();
    tractor->SetOperatable(true);
    vehicle->CreatePlaceLink();
    vehicle->GetPlaceLink().Link(tractor.Get(), Entity::ePlaceLink::KindTowed);
    vehicle->SetPlayer(1);
    tractor->SetPlayer(0);
    EXPECT_FALSE(Test("mine_effector", info)) << "towed by the miner's side";
    // The vehicle itself stays with player 1 throughout, so the change in the answer comes from
    // the tractor's side alone.
    tractor->SetPlayer(1);
    EXPECT_TRUE(Test("mine_effector", info));
    vehicle->SetPlayer(0);
    vehicle->GetPlaceLink().Link(crate.Get(), Entity::ePlaceLink::KindTowed);
    EXPECT_TRUE(Test("mine_effector", info)) << "towed by no actor: no side, though itself the miner's";
    vehicle->GetPlaceLink().Link(nullptr, 0);
    // An effector that cannot act has no side: the mine goes off.
    vehicle->SetPlayer(0);
    vehicle->SetOperatable(false);
    EXPECT_TRUE(Test("mine_effector", info));
    // A mine with no miner: everyone is a stranger.
    extender->SetMiner(Entity::eMineExtender::kNoPlayer);
    vehicle->SetOperatable(true);
    EXPECT_TRUE(Test("mine_effector", info));
    // Asked of something that is no mine, the property is missing.
    Interaction::eInfo plain(crate.Get());
    plain.SetEffector(vehicle);
    // Reaching the line after the call is itself the failure. The message must match exactly,
    // while the longer report is searched only for the condition, the entity and the description
    // file.
    try {
        Test("mine_effector", plain);
        ADD_FAILURE() << "no fatal error";
    } catch (const TestSupport::FatalError& e) {
        EXPECT_STREQ(e.what(), "Property \"mine/miner\" not found in class \"game entity\"");
        // The report names the entity and where its description lives.
        EXPECT_NE(e.report.find("mine_effector on"), std::string::npos) << e.report;
        EXPECT_NE(e.report.find("crate"), std::string::npos) << e.report;
        EXPECT_NE(e.report.find(Interaction::kEntityFile), std::string::npos) << e.report;
    }
    mine = nullptr;
    Entity::ReleaseMineExtender();
}

TEST_F(Conditions, FlagConditionsShareTheirIndexWithTheSetAction)
{
    // The same flag is written in three spellings and in the descriptions of two entities. The
    // test holds only if the names are matched without regard to case and one index is shared by
    // everything that reads or sets it.
    Put(Interaction::kEntityFile, R"({entities
  {"crate" {on "x" {if "Opened" {con "a"} else {set "opened"}}}}
  {"vehicle" {on "y" {set "OPENED"}}}
})");
    Interaction::LoadInteractions();
    // The crate's event is never raised, so its flag is not set. The test alone still gives the
    // crate an interaction handler, as the next check shows.
    EXPECT_FALSE(Test("\"opened\"", crate.Get()));
    EXPECT_NE(crate->GetInteraction(), nullptr) << "the handler is made on demand";
    Interaction::eInfo(vehicle).RaiseMappedEvent("y");
    EXPECT_TRUE(Test("\"opened\"", vehicle));
}

} // namespace
