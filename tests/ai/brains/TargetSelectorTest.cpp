// Whom a brain picks: the selector file's errors with their lines, shared
// term indexes and the term limit; the selection's range pre-filter, groups,
// ignore lists, sorts and scores; target classes and the validity test; the
// ammunition rules' priorities and tests; random parts and their outcome tags;
// a record whose unit was freed before the sensor let it go.
#include "ai/brains/eTargetSelector.h"

#include "../../units/ActorTestSupport.h"
#include "TestSupport.h"
#include "core/XRnd.h"
#include "core/eQuantControl.h"
#include "data/eSDLReader.h"
#include "units/sensing/eActorSensor.h"
#include "units/weapons/eTarget.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponPlace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <string>
#include <vector>

using namespace ActorTest;
using Actor::eSensorSubject;

namespace {

// Units per metre. Subject() takes metres and stores units, and the selector file's ranges convert
// alike: an in_range of 30 is expected as 600.
constexpr float M = 20.0f;

// Shared ground for the tests: a shooter at the origin and a list of sensor records made by
// Subject(). The records hold plain pointers to their units, and m_units keeps those units alive.
// The selector and ammunition tables are static, so they outlive a test unless TearDown empties
// them.
class TargetSelection : public eActorFixture
{
protected:
    void SetUp() override
    {
        eActorFixture::SetUp();
        // The validity test dates records up to 20001 ms back from now. Starting the clock at
        // 100000 keeps those times positive.
        eQuantControl::Instance().SetGameTime(100000);
        shooter = MakeActor();
        // With the shooter at the origin, the x given to Subject() is the distance itself.
        shooter->Placement().T = Vector3(0.0f, 0.0f, 0.0f);
        // A range no subject reaches beyond, so the range pre-filter drops nobody until a test
        // sets a range of its own.
        brain->weaponRange = 1e38f;
    }
    void TearDown() override
    {
        // Empties the ammunition rules as well as the selectors, so neither leaks into the next
        // test.
        eTargetSelector::ClearAll();
        m_units.clear();
        eQuantControl::Instance().SetGameTime(0);
        eActorFixture::TearDown();
    }
    static void Selectors(const char* text)
    {
        // ClearAll also throws away the ammunition rules. A test that needs both tables must
        // therefore call Selectors() before Ammo().
        eTargetSelector::ClearAll();
        eSDLReader reader(eSDLSource{text});
        eTargetSelector::LoadList(reader);
    }
    static void Ammo(const char* text)
    {
        // Clears nothing first, unlike Selectors().
        eSDLReader reader(eSDLSource{text});
        eTargetSelectAmmo::Load(reader);
    }
    // An identified enemy subject at x metres with the given class.
    eSensorSubject& Subject(float x, const char* cls, uint32_t relation = 0)
    {
        eRefPtr<eActor> actor = eRefPtr<eActor>::Adopt(new eActor());
        actor->Placement().T = Vector3(x * M, 0.0f, 0.0f);
        // A null class leaves the unit without a TargetClass, which is not the same as "unknown":
        // that is the class of a subject located but not identified.
        if (cls) {
            eSDLReader reader(eSDLSource{std::string("{TargetClass \"") + cls + "\"}"});
            actor->Load(reader);
        }
        // This is the reference that keeps the unit alive; the record below adds none. Erasing the
        // entry frees the unit, which the freed-unit test relies on.
        m_units.push_back(actor);
        // Each record is allocated on its own, so the reference returned here stays good when
        // later calls make the vector grow.
        m_subjects.emplace_back(new eSensorSubject());
        eSensorSubject& s = *m_subjects.back();
        // The three name the same unit but age differently: once the unit is freed, link reads
        // null while actor keeps the old address. Pointing a record at another unit means changing
        // all of them together.
        s.actor = actor.Get();
        s.entity = actor.Get();
        s.link = actor.Get();
        s.position = actor->Placement().T;
        s.state = eSensorSubject::SF_POSITION | eSensorSubject::SF_SEEN;
        // Identified and hostile by default. Tests take bits away from here: a relation of 0
        // leaves a subject that is merely located, whatever class its unit has.
        s.relation = eSensorSubject::RF_CLASSIFIED | eSensorSubject::RF_THREAT | relation;
        s.positionTime = GetGameTime();
        return s;
    }
    std::vector<eSensorSubject*> Select(std::vector<eSensorSubject*> list)
    {
        // SelectTargets reorders and shortens the list it is given. The list came in by value, so
        // the caller's own stays whole for comparison.
        eTargetSelector::SelectTargets(list, *shooter);
        return list;
    }

    eRefPtr<eActor> shooter;
    std::vector<eRefPtr<eActor>> m_units;
    std::vector<std::unique_ptr<eSensorSubject>> m_subjects;
};

// ---- the file

TEST_F(TargetSelection, EveryErrorOfTheSelectorFileNamesItsLine)
{
    struct eCase
    {
        const char* text;
        const char* message;
    };
    const eCase cases[] = {
        {"{selector}\n{chooser}", "unexpected token"},
        {"{selector\n {colour \"red\"}}", "unexpected token"},
        {"{selector {group\n {pick}}}", "unexpected token"},
        {"{selector {group {select\n {size}}}}", "Invalid term name"},
        {"{selector {group {select\n {not size}}}}", "Invalid term name"},
        {"{selector {group\n {sort nearest}}}", "Invalid term name"},
        {"{selector {group {select\n {in_range \"far\"}}}}", "expected"},
    };
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.text);
        // The check looks for one piece of text per failure, so the same text is loaded twice,
        // once for the message and once for the line.
        EXPECT_FATAL(Selectors(c.text), c.message);
        EXPECT_FATAL(Selectors(c.text), "line 2");
    }
}

TEST_F(TargetSelection, EqualTermsShareOneIndexAndASelectorHoldsAtMostThirtyDistinctOnes)
{
    Selectors("{selector {group {select {class \"a\"} {attacking}} {select {not class \"a\"}}}"
              " {group {select {attacking}} {select {class \"a\"}} {sort {in_range 30}}}}"
              "{selector {group {select {threating}}}}");
    const auto& selectors = eTargetSelector::Selectors();
    ASSERT_EQ(selectors.size(), 2u);
    const auto& g = selectors[0]->groups;
    // Indexes start at 2 and follow first appearance: class "a" gets 2, attacking 3, not class "a"
    // 4. The second group meets the first two in the opposite order and still finds 3 and 2.
    EXPECT_EQ(g[0].selects[0].terms[0].cacheIndex, 2);
    EXPECT_EQ(g[0].selects[0].terms[1].cacheIndex, 3);
    EXPECT_EQ(g[0].selects[1].terms[0].cacheIndex, 4) << "negation makes another term";
    EXPECT_EQ(g[1].selects[0].terms[0].cacheIndex, 3);
    EXPECT_EQ(g[1].selects[1].terms[0].cacheIndex, 2);
    // A sort list holds terms just as a select list does, and its range is already in units: 30 *
    // 20 = 600.
    EXPECT_FLOAT_EQ(g[1].sort.lists[0].terms[0].range, 600.0f);
    EXPECT_EQ(selectors[1]->groups[0].selects[0].terms[0].cacheIndex, 2) << "indexes count per selector";

    // Left open inside the select list, so that it can either be closed as it is or be given one
    // more term.
    std::string thirty = "{selector {group {select";
    for (int i = 0; i < 30; ++i)
        thirty += " {class \"c" + std::to_string(i) + "\"}";
    Selectors((thirty + "}}}").c_str());
    // Counting from 2, the thirtieth term gets 2 + 29 = 31, the highest bit of a 32-bit word.
    EXPECT_EQ(eTargetSelector::Selectors()[0]->groups[0].selects[0].terms[29].cacheIndex, 31);
    // A 31st would shift past bit 31 of the candidate's words.
    const std::string more = thirty + "\n {class \"c30\"}}}}";
    EXPECT_FATAL(Selectors(more.c_str()), "at most 30");
    EXPECT_FATAL(Selectors(more.c_str()), "line 2"); // the 31st term's line
}

// ---- selection

TEST_F(TargetSelection, GroupsTakeInOrderIgnoreListsDropForGoodAndScoresCountDown)
{
    // The terms of one list must all hold: the ignore list drops a tank that is also invisible,
    // and the visible tank passes on to the second group. The sort covers what both select lists
    // took together. The last group has no lists and takes whatever is left, here the truck.
    Selectors("{selector"
              " {group {ignore {class \"tank\"} {invisible}} {select {class \"infantry\"}} {select {class \"unknown\"}}"
              "  {sort {attacking} distance}}"
              " {group {select {class \"tank\"}}}"
              " {group}}");
    eSensorSubject& far = Subject(50, "infantry");
    eSensorSubject& near = Subject(10, "infantry");
    eSensorSubject& attacking = Subject(40, "infantry", eSensorSubject::RF_ATTACK_ZONE);
    eSensorSubject& hiddenTank = Subject(5, "tank");
    // Without the seen bit the tank fits "invisible" and so meets both terms of the ignore list.
    hiddenTank.state &= ~uint32_t(eSensorSubject::SF_SEEN);
    eSensorSubject& tank = Subject(6, "tank");
    eSensorSubject& located = Subject(70, "infantry");
    // No longer identified, so it counts as "unknown" in spite of its infantry unit, and the
    // second select list takes it.
    located.relation = 0;
    eSensorSubject& truck = Subject(3, "vehicle");

    const auto result = Select({&far, &near, &hiddenTank, &attacking, &tank, &located, &truck});
    const std::vector<eSensorSubject*> expected = {&attacking, &near, &far, &located, &tank, &truck};
    EXPECT_EQ(result, expected) << "the ignored tank is not offered to the tank group";
    // Six of the seven are kept, so the scores run from 6 for the attacker down to 1 for the
    // truck.
    for (size_t i = 0; i < result.size(); ++i)
        EXPECT_EQ(eTargetSelector::GetScore(*result[i]), result.size() - i);
}

// Many ties on the distance: the lists' taking order stands among equals,
// past the size where an unstable sort would still keep it by chance.
TEST_F(TargetSelection, EqualDistancesKeepTheOrderTheListsTookThemIn)
{
    Selectors("{selector {group {select {class \"infantry\"}} {select {class \"vehicle\"}} {sort distance}}}");
    std::vector<eSensorSubject*> all;
    std::vector<eSensorSubject*> expected;
    // (i * 7) % 3 equals i % 3, so the distances cycle through 10, 20 and 30 m while the class
    // alternates. That makes ten subjects for each pair of distance and class, with neighbours in
    // the input never equal.
    for (int i = 0; i < 60; ++i)
        all.push_back(&Subject(float((i * 7) % 3) * 10.0f + 10.0f, i % 2 ? "vehicle" : "infantry"));
    // The nesting spells out the expected order: distance first, then the order of the select
    // lists, then the place in the input. Comparing floats with == holds because both sides are
    // small whole numbers.
    for (float d : {10.0f, 20.0f, 30.0f})
        for (const char* cls : {"infantry", "vehicle"})
            for (int i = 0; i < 60; ++i)
                if (float((i * 7) % 3) * 10.0f + 10.0f == d && std::string(i % 2 ? "vehicle" : "infantry") == cls)
                    expected.push_back(all[size_t(i)]);
    EXPECT_EQ(Select(all), expected);
}

// A sort by a term list then a key, over sizes that leave odd runs in a
// merge: the result is the reference stable sort's, ties in taking order.
TEST_F(TargetSelection, ASortByListAndKeyIsStableAtEverySize)
{
    Selectors("{selector {group {sort {class \"vehicle\"} distance}}}");
    // Sizes 0 and 1 leave nothing to compare; the others mix even and odd lengths with powers of
    // two and their neighbours.
    for (const int n : {0, 1, 2, 3, 5, 8, 17, 33, 64}) {
        std::vector<eSensorSubject*> all;
        std::vector<std::pair<int, int>> keys; // (not a vehicle, distance), by index
        for (int i = 0; i < n; ++i) {
            // Vehicles fall where i % 5 is 0 or 2, and the distance below cycles with i % 4.
            // Subject 7, for one, is a vehicle at 40 m with the key (0, 40). The two cycles repeat
            // together after 20 subjects, so full ties appear from size 33 on.
            const bool vehicle = (i * 3) % 5 < 2;
            const int metres = 10 + 10 * ((i * 5) % 4);
            all.push_back(&Subject(float(metres), vehicle ? "vehicle" : "infantry"));
            keys.emplace_back(vehicle ? 0 : 1, metres);
        }
        std::vector<int> order;
        order.resize(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            order[size_t(i)] = i;
        // Pairs compare by their first member, then by the second. That is the selector's rule:
        // subjects fitting the sort list come first, and distance decides within each half.
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return keys[size_t(a)] < keys[size_t(b)]; });
        std::vector<eSensorSubject*> expected;
        for (const int i : order)
            expected.push_back(all[size_t(i)]);
        EXPECT_EQ(Select(all), expected) << n << " subjects";
    }
}

TEST_F(TargetSelection, OnlySubjectsInsideTheWeaponRangeStayWhenAnyIs)
{
    Selectors("{selector {group {sort distance}}}");
    // 600 units. The subjects at 60 and 40 m stand at 1200 and 800, both outside; the one added
    // later at 20 m stands at 400 and pushes both out.
    brain->weaponRange = 30.0f * M;
    eSensorSubject& a = Subject(60, "infantry");
    eSensorSubject& b = Subject(40, "infantry");
    EXPECT_EQ(Select({&a, &b}), (std::vector<eSensorSubject*>{&b, &a})) << "none inside: all stay";
    eSensorSubject& c = Subject(20, "infantry");
    EXPECT_EQ(Select({&a, &b, &c}), (std::vector<eSensorSubject*>{&c}));
}

TEST_F(TargetSelection, AnActorNoSelectorMatchesGetsNothing)
{
    // One selector asks for a type and the other for a unit, and the plain shooter has neither.
    Selectors("{selector {type \"sniper\"} {group}} {selector {unit \"tank\"} {group}}");
    eSensorSubject& a = Subject(10, "infantry");
    EXPECT_TRUE(Select({&a}).empty());
    // The shooter's own TargetSelector entry is what a selector's type is matched against, so the
    // same subject is now taken.
    eSDLReader reader(eSDLSource{"{TargetSelector \"sniper\"}"});
    shooter->Load(reader);
    EXPECT_EQ(Select({&a}).size(), 1u);
}

TEST_F(TargetSelection, ScoresSaturateRatherThanWrapPastTwoHundredFiftyFive)
{
    Selectors("{selector {group}}");
    std::vector<eSensorSubject*> many;
    for (int i = 0; i < 300; ++i)
        many.push_back(&Subject(float(i), "infantry"));
    const auto result = Select(many);
    ASSERT_EQ(result.size(), 300u);
    EXPECT_EQ(eTargetSelector::GetScore(*result[0]), 255u);
    // The score would be 300 - 44 = 256 here, the smallest count over the limit. Cut to a byte it
    // would read 0 and put a good target behind the worst.
    EXPECT_EQ(eTargetSelector::GetScore(*result[44]), 255u);
    EXPECT_EQ(eTargetSelector::GetScore(*result[299]), 1u);
}

TEST_F(TargetSelection, TermsOnSubjectsOfEveryKind)
{
    eTargetClass cls;
    eSensorSubject& located = Subject(10, "infantry");
    // The unit still has the class "infantry", but an unidentified subject does not give it away:
    // knowing the position alone yields "unknown".
    located.relation = 0;
    ASSERT_TRUE(eTargetSelector::GetTargetClass(located, cls));
    EXPECT_EQ(cls.tag.Str(), "unknown");
    located.state &= ~uint32_t(eSensorSubject::SF_POSITION);
    EXPECT_FALSE(eTargetSelector::GetTargetClass(located, cls)) << "neither identified nor located";

    // The group order outweighs distance: the subject at 50 m goes first because the first group
    // takes it. The tanks reach the second group at 580 and 620 units, and the farther one fits no
    // group and drops out.
    Selectors("{selector {group {select {not class \"tank\"}}} {group {select {in_range 30}}}}");
    eSensorSubject& plain = Subject(50, nullptr);
    eSensorSubject& tank = Subject(29, "tank");
    eSensorSubject& farTank = Subject(31, "tank");
    EXPECT_EQ(Select({&tank, &plain, &farTank}), (std::vector<eSensorSubject*>{&plain, &tank}))
        << "a subject without class is not a tank; in_range 30 keeps under 600 units";
}

TEST_F(TargetSelection, ValidityByAgeControlBurningAndVerdict)
{
    eSensorSubject& s = Subject(10, "infantry");
    // An age between the two limits: 15 s is still good for a unit the user does not control and
    // too old for one he does.
    s.positionTime = GetGameTime() - 15000;
    EXPECT_TRUE(brain->IsTargetValid(s));
    // The low two bits of settings say who controls the unit; 1 is the user. The other bits are
    // kept.
    brain->settings = (brain->settings & ~3u) | 1u;
    EXPECT_FALSE(brain->IsTargetValid(s)) << "a user's unit forgets after 10 s";
    brain->settings &= ~3u;
    s.positionTime = GetGameTime() - 20001;
    EXPECT_FALSE(brain->IsTargetValid(s));
    // Made fresh again, so that the refusals below come from the relation bits and not from age.
    s.positionTime = GetGameTime();

    s.relation &= ~uint32_t(eSensorSubject::RF_THREAT);
    EXPECT_FALSE(brain->IsTargetValid(s)) << "the sensor's verdict on an identified subject";
    s.relation = 0;
    EXPECT_FALSE(brain->IsTargetValid(s)) << "located, never threatened, no shot";
    s.relation = eSensorSubject::RF_THREATENED;
    EXPECT_TRUE(brain->IsTargetValid(s));

    const int burning = eActor::RegisterAbleFlag(eTag("burning"));
    // The record was valid a moment ago, so the flag alone turns the answer.
    s.actor->SetAbleFlag(burning, true);
    EXPECT_FALSE(brain->IsTargetValid(s));
}

// ---- ammunition

TEST_F(TargetSelection, AmmunitionPrioritiesRunFromLastToFirstWithTheCatchAllLast)
{
    // The infantry rule writes two choices and holds three. The written ones count down to 0, here
    // 1 and 0, and the reader adds a last one at -1 with no ammunition named.
    Ammo("{infantry {\"ammo\" {ground}} {\"ammo\"}}\n{vehicle\n in_cover {\"shell\" {enable_for_user 0}}}");
    const auto& rules = eTargetSelectAmmo::Rules();
    ASSERT_EQ(rules.size(), 2u);
    ASSERT_EQ(rules[0].choices.size(), 3u);
    EXPECT_EQ(rules[0].choices[0].priority, 1);
    EXPECT_TRUE(rules[0].choices[0].Has(eTargetSelectAmmoChoice::FlagGround));
    EXPECT_EQ(rules[0].choices[1].priority, 0);
    EXPECT_EQ(rules[0].choices[2].priority, -1);
    EXPECT_TRUE(rules[0].choices[2].ammo.IsEmpty());
    EXPECT_EQ(rules[1].cover, eTargetSelectAmmo::CoverInCover);
    // Switching the user off leaves the AI flag as it was: the two are separate and both set
    // unless the file says otherwise.
    EXPECT_FALSE(rules[1].choices[0].Has(eTargetSelectAmmoChoice::FlagEnableForUser));
    EXPECT_TRUE(rules[1].choices[0].Has(eTargetSelectAmmoChoice::FlagEnableForAi));

    EXPECT_FATAL(Ammo("{infantry\n in_house {\"ammo\"}}"), "unexpected token");
    EXPECT_FATAL(Ammo("{infantry {\"ammo\"\n {loud}}}"), "unexpected token");
    EXPECT_FATAL(Ammo("{infantry {\"ammo\" {volume}\n}}"), "String expected");
}

TEST_F(TargetSelection, AmmunitionAnswersByClassCoverAndControl)
{
    Ammo("{infantry in_cover {\"shell\"}} {infantry {\"shell\" {enable_for_user 0}} {\"bullet\"}}"
         "{unknown {\"bullet\" {ground}}}");
    eStuff shell, bullet;
    // A choice's ammunition name is looked up among the round's tags, so "shell" in a rule fits
    // this round and "bullet" does not.
    shell.allTags.Parse("shell ammo", ' ');
    bullet.allTags.Parse("bullet ammo", ' ');
    eSensorSubject& s = Subject(20, "infantry");

    // Not in cover: the in_cover rule is skipped and the next rule answers.
    const eTargetSelectAmmo::eChoice* choice = eTargetSelectAmmo::eQuery(nullptr, &shell, shooter.Get(), &s).Choose();
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choice->priority, 1);
    // Under the user the "shell" choice is closed and the "bullet" one does not fit a shell, which
    // leaves the rule's own catch-all. The search does not go on to another rule.
    brain->settings = (brain->settings & ~3u) | 1u;
    choice = eTargetSelectAmmo::eQuery(nullptr, &shell, shooter.Get(), &s).Choose();
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choice->priority, -1) << "not for the user: the rule's catch-all";
    brain->settings &= ~3u;

    s.relation = 0;
    choice = eTargetSelectAmmo::eQuery(nullptr, &bullet, shooter.Get(), &s).Choose();
    ASSERT_NE(choice, nullptr);
    EXPECT_TRUE(choice->Has(eTargetSelectAmmoChoice::FlagGround)) << "located only: the unknown rule";
    // Neither identified nor located means no class, so no rule applies at all. The answer is
    // null, not a catch-all of -1.
    s.state &= ~uint32_t(eSensorSubject::SF_POSITION);
    EXPECT_EQ(eTargetSelectAmmo::eQuery(nullptr, &bullet, shooter.Get(), &s).Choose(), nullptr);
}

// ---- random parts

// The tags the ring took since the position.
std::vector<std::string> TagsSince(int from)
{
    std::vector<std::string> tags;
    // Walks from the remembered position to the current one and wraps by masking, which needs Size
    // to be a power of two. Equal positions give an empty list, so a whole lap of tags would look
    // like none; take the position just before the call under test.
    for (int i = from; i != XRndTagRing::Position(); i = (i + 1) & (XRndTagRing::Size - 1))
        tags.emplace_back(XRndTagRing::Entry(i) ? XRndTagRing::Entry(i) : "");
    return tags;
}

TEST_F(TargetSelection, RandomPartsRecordOneTagPerOutcome)
{
    std::string text = "{actor {Skeleton {Bone \"b\"}}";
    for (int i = 0; i < 7; ++i)
        text += " {Volume \"v" + std::to_string(i) + "\" {Bone \"b\"} {Box 2 2 2}}";
    eRefPtr<eGameEntity> made = Make(*Define("parts", text + "}"));
    eActor& actor = *eActor::Cast(made.Get());
    eGameEntity* plainPrototype = Define("plain", "{actor}");
    eRefPtr<eGameEntity> plainMade = Make(*plainPrototype);
    eActor& plain = *eActor::Cast(plainMade.Get());
    Actor::Weapon::ePlace place;
    Actor::eWeapon& weapon = place.EnsureWeapon();

    // The draws counted below are those of the synced generator, so it is made the current one.
    // eRestore puts the earlier one back on every way out of the test, early returns included.
    XRnd* before = XRnd::SetCurrent(&XRnd::synced);
    struct eRestore
    {
        XRnd* before;
        ~eRestore() { XRnd::SetCurrent(before); }
    } restore{before};
    eTarget target;

    // The ring position and the draw count are read just before each call, so the differences
    // belong to that call alone.
    int from = XRndTagRing::Position();
    uint32_t count = XRnd::synced.Count();
    eTargetSelector::PickRandomPart(target, true, weapon, actor, eTag::Empty());
    EXPECT_EQ(target.GetType(), eTarget::TypeActor);
    EXPECT_EQ(XRnd::synced.Count() - count, 1u);
    EXPECT_EQ(TagsSince(from), (std::vector<std::string>{"rnd:a.br.st.any"}));

    // Without a shooter nothing is in reach: the first draw ends it.
    from = XRndTagRing::Position();
    count = XRnd::synced.Count();
    eTargetSelector::PickRandomPart(target, false, weapon, actor, eTag::Empty());
    EXPECT_TRUE(target.IsNone());
    EXPECT_EQ(XRnd::synced.Count() - count, 1u);
    EXPECT_EQ(TagsSince(from), (std::vector<std::string>{"rnd:a.br.st.range"}));

    // No part to aim at: no draw, and the outcome is none.
    from = XRndTagRing::Position();
    count = XRnd::synced.Count();
    eTargetSelector::PickRandomPart(target, false, weapon, plain, eTag::Empty());
    EXPECT_TRUE(target.IsNone());
    EXPECT_EQ(XRnd::synced.Count(), count);
    EXPECT_EQ(TagsSince(from), (std::vector<std::string>{"rnd:a.br.st.none"}));
    // The parts are named v0 to v6, so nothing answers to this tag and the target is left empty
    // even with the accept flag set.
    eTargetSelector::PickRandomPart(target, true, weapon, actor, eTag("v9"));
    EXPECT_TRUE(target.IsNone()) << "no part has the tag";
}

// A part broken, destroyed or marked "no_target" is never aimed at, not
// even when the first drawn would do; an ammunition "volume" choice needs
// the named part whole, with a component.
TEST_F(TargetSelection, OnlyWholePartsWithoutNoTargetAreAimedAtOrNamedByAVolumeChoice)
{
    // Four parts for four cases: the turret and the hull each have a component whose state can
    // change, the aerial is barred by its tag, and the track has no component at all.
    eRefPtr<eGameEntity> made = Make(*Define("tank", R"({actor {Skeleton {Bone "b"}}
  {Volume "turret" {Bone "b"} {Box 4 4 4} {Component "turret"}}
  {Volume "hull" {Bone "b"} {Box 4 4 4} {Component "hull"}}
  {Volume "aerial" {Bone "b"} {Box 1 1 1} {Tags "no_target"}}
  {Volume "track" {Bone "b"} {Box 4 4 4}}
  {Component "turret"} {Component "hull"}})"));
    eActor& tank = *eActor::Cast(made.Get());
    ASSERT_EQ(tank.GetVolumes().Items().size(), 4u);
    Actor::Weapon::ePlace place;
    Actor::eWeapon& weapon = place.EnsureWeapon();
    XRnd* before = XRnd::SetCurrent(&XRnd::synced);
    struct eRestore
    {
        XRnd* before;
        ~eRestore() { XRnd::SetCurrent(before); }
    } restore{before};

    Ammo("{vehicle {\"ammo\" {volume \"turret\"}} {\"ammo\"}}");
    eStuff round;
    round.allTags.Parse("bullet ammo", ' ');
    eSensorSubject& s = Subject(20, "vehicle");
    // The record is moved from the unit Subject() made to the tank. The tank's class is loaded
    // separately, since its definition has none and the vehicle rule would not apply.
    s.actor = &tank;
    s.entity = &tank;
    s.link = &tank;
    eSDLReader cls(eSDLSource{"{TargetClass \"vehicle\"}"});
    tank.Load(cls);
    const auto priority = [&] {
        const eTargetSelectAmmo::eChoice* choice = eTargetSelectAmmo::eQuery(nullptr, &round, shooter.Get(), &s).Choose();
        // -9 stands for no choice; it cannot be mistaken for a priority, as those go no lower than
        // -1.
        return choice ? choice->priority : -9;
    };
    EXPECT_EQ(priority(), 1) << "the turret is whole";

    // The track has no component, the aerial is no target: with turret and
    // hull broken or destroyed nothing is left to aim at.
    tank.FindComponent(eTag("turret"))->state = Actor::eComponentGeneric::StateBroken;
    tank.FindComponent(eTag("hull"))->state = Actor::eComponentGeneric::StateDestroyed;
    EXPECT_EQ(priority(), 0) << "a broken turret is passed over";
    eTarget target;
    // Repeated because the pick is random: a part wrongly let in could escape a single draw.
    for (int i = 0; i < 20; ++i) {
        eTargetSelector::PickRandomPart(target, true, weapon, tank, eTag::Empty());
        ASSERT_EQ(target.GetType(), eTarget::TypeActor);
        EXPECT_EQ(target.GetVolumeName(), eTag("track"));
    }
    // With the turret working again the tank has two parts to aim at, so the empty result below
    // comes from the tag asked for.
    tank.FindComponent(eTag("turret"))->state = Actor::eComponentGeneric::StateWork;
    const int from = XRndTagRing::Position();
    eTargetSelector::PickRandomPart(target, true, weapon, tank, eTag("no_target"));
    EXPECT_TRUE(target.IsNone()) << "asked by its tag, a no_target part is still out";
    EXPECT_EQ(TagsSince(from), (std::vector<std::string>{"rnd:a.br.st.none"}));
}

// With the accept flag the first draw stands: a seen subject's ground aim
// lies within 0.3 of its size at the believed height, a subject seen a
// moment ago gets the whole size.
TEST_F(TargetSelection, AGroundChoiceAimsAroundTheSubjectByItsSize)
{
    Actor::Weapon::ePlace place;
    Actor::eWeapon& weapon = place.EnsureWeapon();
    eTargetSelectAmmoChoice ground;
    ground.flags |= eTargetSelectAmmoChoice::FlagGround;
    eSensorSubject& s = Subject(20, "infantry");
    s.position.z = 7.0f;
    const float size = s.actor->GetSize();
    ASSERT_GT(size, 0.0f);
    // Seen comes first because the second pass strips the seen bit and ages the same record, and
    // nothing sets them back.
    for (const bool seen : {true, false}) {
        SCOPED_TRACE(seen ? "seen now" : "seen a moment ago");
        if (!seen) {
            s.state &= ~uint32_t(eSensorSubject::SF_SEEN);
            s.positionTime = GetGameTime() - 2000;
        }
        float widest = 0.0f;
        for (int i = 0; i < 60; ++i) {
            eTarget target;
            eTargetSelector::ChooseAimPoint(target, true, weapon, s, &ground);
            ASSERT_EQ(target.GetType(), eTarget::TypePoint);
            const Vector3 at = target.GetPosition();
            EXPECT_EQ(at.z, 7.0f);
            const float d = std::hypot(at.x - s.position.x, at.y - s.position.y);
            // For a size of 20 the aim stays within 6 units when seen and within 20 otherwise. The
            // small addition allows for float rounding.
            EXPECT_LE(d, (seen ? 0.3f : 1.0f) * size + 1e-3f);
            widest = std::max(widest, d);
        }
        // Each radius is used in full: past half of 0.3 of the size when
        // seen, past 0.3 of it otherwise.
        EXPECT_GT(widest, (seen ? 0.15f : 0.3f) * size);
    }
}

// "check_grenade": a target closer than the ammunition's possible damage
// radius, or one whose cover does not shield it, gets the next choice.
TEST_F(TargetSelection, AGrenadeChoiceNeedsDistanceAndTheTargetsCover)
{
    Ammo("{unknown {\"grenade\" {check_grenade}} {\"grenade\"}}");
    eStuff grenade;
    grenade.allTags.Parse("grenade", ' ');
    // 200 units, so the cases at 9.9 and 10 m stand just inside it and right on it. On the radius
    // is already far enough.
    grenade.possibleDamageRadius = 10.0f * M;
    struct eCase
    {
        float metres;
        bool withActor;
        int priority;
    };
    // The last two cases share a distance well past the radius and differ only in the actor:
    // without one there is no cover to ask about, with one in the open the choice falls to the
    // next.
    const eCase cases[] = {{5.0f, false, 0}, {9.9f, false, 0}, {10.0f, false, 1}, {30.0f, false, 1},
                           {30.0f, true, 0}};
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.metres);
        eSensorSubject& s = Subject(c.metres, "infantry");
        s.relation = 0; // located only: "unknown"
        if (!c.withActor)
            s.actor = nullptr;
        const eTargetSelectAmmo::eChoice* choice =
            eTargetSelectAmmo::eQuery(nullptr, &grenade, shooter.Get(), &s).Choose();
        ASSERT_NE(choice, nullptr);
        EXPECT_EQ(choice->priority, c.priority) << (c.withActor ? "an actor not in cover" : "");
    }
}

TEST_F(TargetSelection, EveryErrorOfTheAmmunitionFileNamesItsLine)
{
    // The last two show what each place must hold: a choice starts with a quoted ammunition name,
    // so an option there is refused, and a rule starts with a bare class name, so a quoted one is.
    const char* const cases[][2] = {
        {"{infantry\n in_house {\"ammo\"}}", "unexpected token"},
        {"{infantry {\"ammo\"\n {loud}}}", "unexpected token"},
        {"{infantry {\"ammo\"\n {volume}}}", "String expected"},
        {"{infantry\n {ground}}", "String expected"},
        {"{\n\"infantry\" {\"ammo\"}}", "Identifier expected"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        EXPECT_FATAL(Ammo(c[0]), c[1]);
        EXPECT_FATAL(Ammo(c[0]), "line 2");
    }
}

// ---- the tables from files

TEST_F(TargetSelection, LoadAllReadsBothFilesAndClearAllEmptiesThem)
{
    Put("/set/target/ammo.set", "{select_ammo {infantry {\"ammo\"}}}");
    Put("/set/target/select.set", "{selectors {selector {group}}}");
    eTargetSelector::LoadAll();
    EXPECT_TRUE(eTargetSelector::IsLoaded());
    EXPECT_EQ(eTargetSelector::Selectors().size(), 1u);
    EXPECT_EQ(eTargetSelectAmmo::Rules().size(), 1u);
    eTargetSelector::ClearAll();
    EXPECT_TRUE(eTargetSelector::Selectors().empty());
    EXPECT_TRUE(eTargetSelectAmmo::Rules().empty());

    // The ammunition file is still good, so the failure comes from the first word of the selector
    // file.
    Put("/set/target/select.set", "{targets {selector {group}}}");
    EXPECT_FATAL(eTargetSelector::LoadAll(), "File signature mismatch");
}

// An error in either file names the file, its line and what is wrong.
TEST_F(TargetSelection, AnErrorInTheTargetFilesNamesTheFileAndLine)
{
    struct eCase
    {
        const char* ammo;
        const char* select;
        const char* file;
        const char* message;
    };
    // In each case one file is sound and the other goes wrong on its fourth line, so the name in
    // the message must come from the file being read.
    const eCase cases[] = {
        {"{select_ammo\n{infantry {\"ammo\"\n\n {loud}}}}", "{selectors {selector {group}}}", "ammo.set",
         "unexpected token"},
        {"{select_ammo {infantry {\"ammo\"}}}", "{selectors\n\n\n{selector {group {select {colour}}}}}",
         "select.set", "Invalid term name"},
        {"{select_ammo {infantry {\"ammo\"}}}", "{selectors\n\n\n{group}}", "select.set", "unexpected token"},
    };
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.message);
        Put("/set/target/ammo.set", c.ammo);
        Put("/set/target/select.set", c.select);
        EXPECT_FATAL(eTargetSelector::LoadAll(), c.file);
        EXPECT_FATAL(eTargetSelector::LoadAll(), c.message);
        EXPECT_FATAL(eTargetSelector::LoadAll(), "line 4");
    }
}

} // namespace

// A unit freed while his record is still listed (the sensor lets it go at its
// next pass): whatever reads the record before then sees no unit. Classing,
// selecting, the validity test, the ammunition rules and the aim point would
// each have read the freed unit.
TEST_F(TargetSelection, ARecordWhoseUnitIsFreedNamesNoUnitToAnyReader)
{
    Selectors("{selector {group {select {class \"infantry\"}}}}");
    Ammo("{infantry {\"bullet\"}}");
    eStuff bullet;
    bullet.allTags.Parse("bullet ammo", ' ');
    Actor::Weapon::ePlace place;
    Actor::eWeapon& weapon = place.EnsureWeapon();
    eSensorSubject& live = Subject(10, "infantry");
    eSensorSubject& gone = Subject(20, "infantry");
    eSensorSubject& heard = Subject(30, "infantry");
    heard.relation = eSensorSubject::RF_THREATENED; // located, not identified
    eTargetClass cls;
    // Each of these answers while the units live, so the refusals further down can be put down to
    // the freeing alone.
    ASSERT_TRUE(eTargetSelector::GetTargetClass(gone, cls));
    ASSERT_EQ(Select({&gone, &live}).size(), 2u);
    ASSERT_TRUE(brain->IsTargetValid(heard));
    ASSERT_NE(eTargetSelectAmmo::eQuery(nullptr, &bullet, shooter.Get(), &gone).Choose(), nullptr);

    for (eSensorSubject* s : {&gone, &heard}) {
        const eActor* unit = s->actor;
        // Drops the last reference, which frees the unit. The predicate compares addresses and
        // never looks into the unit.
        std::erase_if(m_units, [unit](const eRefPtr<eActor>& u) { return u.Get() == unit; });
        ASSERT_EQ(s->link.Get(), nullptr);
        ASSERT_NE(s->actor, nullptr) << "the record still holds the pointer";
    }
    EXPECT_FALSE(eTargetSelector::GetTargetClass(gone, cls));
    // The live subject shows that the selector still works and leaves out just the freed one.
    EXPECT_EQ(Select({&gone, &live}), (std::vector<eSensorSubject*>{&live}));
    EXPECT_FALSE(brain->IsTargetValid(heard)) << "a located subject without its unit";
    EXPECT_EQ(eTargetSelectAmmo::eQuery(nullptr, &bullet, shooter.Get(), &gone).Choose(), nullptr);
    EXPECT_TRUE(eTargetSelector::IsGroundTarget(gone));
    eTarget target;
    eTargetSelector::ChooseAimPoint(target, true, weapon, gone, nullptr);
    EXPECT_EQ(target.GetActor(), nullptr) << "aimed at the believed point, not at a part of the freed unit";
}
