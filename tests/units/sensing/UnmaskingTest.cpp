// Unmasking profiles: the rates by distance, the conditions and their
// combinations, the file's keywords and errors, and the list that each
// scene fills anew.
#include "tests/units/ActorTestSupport.h"

#include "TestSupport.h"
#include "ai/humans/eHuman.h"
#include "units/sensing/eActorUnmasking.h"
#include "units/sensing/eActorVision.h"

#include <gtest/gtest.h>

using namespace ActorTest;

namespace {

// Tests how an observer's unmasking progress against a subject follows from rules written as text.
// Each test passes profile text to Load, which writes it to the set file and parses it into a list
// shared by the whole process. Earned then looks a profile up by name and evaluates it for a
// subject at a chosen distance and time, so most expectations are plain percentages. The keywords
// must be registered before anything is loaded. Service hooks that tests install are global too,
// so TearDown puts them back before the next test runs.
class Unmasking : public eActorFixture
{
protected:
    void SetUp() override
    {
        eActorFixture::SetUp();
        Actor::Unmask::RegisterKeywords();
        observer = MakeActor(false);
    }
    void TearDown() override
    {
        Actor::Unmask::Release();
        Actor::Unmask::ReleaseKeywords();
        Actor::Vision::HumanServices() = Actor::Vision::eHumanServices();
        Actor::ControlServices().examinePartner = nullptr;
        // GoogleTest destroys the fixture object only after TearDown returns, so the member must
        // let go of its actor here, while the base fixture is still set up.
        observer.Reset();
        eActorFixture::TearDown();
    }
    // Replaces the list by the profiles of the text, read as the scene reads the file.
    void Load(const std::string& profiles)
    {
        Actor::Unmask::Release();
        Put("/set/unmasking.set", "{unmasking\n" + profiles + "\n}");
        Actor::Unmask::Load();
    }
    // The progress one profile earns in the time against a subject this
    // many metres away.
    float Earned(const char* profile, float metres, int32_t ms, const eActor* subject = nullptr)
    {
        const Actor::Unmask::eProfile* found = Actor::Unmask::FindProfile(profile);
        // EXPECT_NE records the failure but does not stop, so the return below still has to handle
        // a null profile. Its -1 matches no expected percentage.
        EXPECT_NE(found, nullptr) << profile;
        Actor::Unmask::eSubject record;
        record.entity = subject ? subject : observer.Get();
        // One metre is 20 world units, so 5 metres puts the subject at x = 100.
        record.position = Vector3(metres * 20.0f, 0.0f, 0.0f);
        return found ? found->Evaluate(*observer, record, ms) : -1.0f;
    }
    eRefPtr<eActor> observer;
};

TEST_F(Unmasking, RatesFollowTheDistanceBetweenNearAndFar)
{
    // The first rule of "both" and the rule of "plain" set no range or time, so they pin the
    // defaults: 1 second at 1 metre, 5 seconds at 5 metres. The rates are interpolated, not the
    // times: at 3 metres, half way between 100 and 20 percent per second gives 60, where a 3
    // second time would give 33.
    Load(R"({Profile "plain" {Rule {True}}}
            {Profile "fast" {Rule {True} {Instant 3} {Range 2 30} {Time 3 20}}}
            {Profile "both" {Rule {True}} {Rule {True} {Range 1 5} {Time 2 10}}}
            {Profile "none"})");
    struct Case
    {
        const char* profile;
        float metres;
        int32_t ms;
        float percent;
    };
    // The "fast" row at 2 * 1.5 = 3 metres sits exactly on the instant distance, which no longer
    // counts as instant. It lies 1/28 of the way from 2 to 30 metres, and 3 seconds earn 100
    // percent at the near rate and 15 at the far one, so about 96.96 is expected. The far limit
    // itself still earns progress, and a sum over rules is not capped at 100.
    const Case cases[] = {
        {"plain", 0.5f, 1000, 100.0f}, // 1 second from 1 metre or closer
        {"plain", 1.0f, 500, 50.0f},
        {"plain", 5.0f, 1000, 20.0f},  // 5 seconds from 5 metres
        {"plain", 3.0f, 1000, 60.0f},  // half way: half way between the rates
        {"plain", 5.01f, 1000, 0.0f},  // beyond far: never
        {"fast", 2.9f, 20, 100.0f},    // closer than the instant distance
        {"fast", 2.0f * 1.5f, 3000, 100.0f * (1.0f - 1.0f / 28.0f) + 15.0f / 28.0f},
        {"fast", 30.0f, 20000, 100.0f},
        {"both", 1.0f, 1000, 100.0f + 50.0f}, // two rules add
        {"none", 1.0f, 1000, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(Earned(c.profile, c.metres, c.ms), c.percent, 1e-3f) << c.profile << " at " << c.metres;
}

TEST_F(Unmasking, ConditionsAndTheirCombinations)
{
    // Each actor is its own examine partner here, so a bare Examine holds while the one asking for
    // "officer" fails on the tag.
    Actor::ControlServices().examinePartner = [](const eActor& actor) -> const eActor* { return &actor; };
    // An empty And holds and an empty Or does not. Not negates the term after it within the same
    // braces, so in "nested" both the inner Or and {Not Or} are true. The lower-case "not pose"
    // shows that keywords ignore case.
    Load(R"({Profile "not true" {Rule {Not True}}}
            {Profile "and" {Rule {And}}}
            {Profile "or" {Rule {Or}}}
            {Profile "nested" {Rule {And {Or {Not True} {True}} {Not Or}}}}
            {Profile "pose" {Rule {Pose "sneak"}}}
            {Profile "not pose" {Rule {not pose "sneak"}}}
            {Profile "examine" {Rule {Examine}}}
            {Profile "examine tag" {Rule {Examine "officer"}}}
            {Profile "slow" {Rule {Not Speed 36}}})");
    struct Case
    {
        const char* profile;
        bool holds;
    };
    const Case cases[] = {
        {"not true", false}, {"and", true},     {"or", false},           {"nested", true}, {"pose", false},
        {"not pose", true},  {"examine", true}, {"examine tag", false}, {"slow", true},
    };
    // With the default rates, one second at 1 metre earns exactly 100 percent, so the result reads
    // as a yes or no.
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(Earned(c.profile, 1.0f, 1000), c.holds ? 100.0f : 0.0f) << c.profile;

    // The negation is a flag on the term itself, not a wrapper around it, so the cast finds the
    // speed term directly. 36 km/h is 10 metres or 200 units per second, hence 0.2 per
    // millisecond.
    const auto* speed = dynamic_cast<const Actor::Unmask::eSpeedTerm*>(
        Actor::Unmask::FindProfile("slow")->rules[0].condition.get());
    ASSERT_NE(speed, nullptr);
    EXPECT_FLOAT_EQ(speed->threshold, 0.2f) << "36 km/h in world units per millisecond";
    EXPECT_TRUE(speed->negated);

    // Without an examine pair the examine conditions do not hold.
    Actor::ControlServices().examinePartner = [](const eActor&) -> const eActor* { return nullptr; };
    EXPECT_FLOAT_EQ(Earned("examine", 1.0f, 1000), 0.0f);
}

TEST_F(Unmasking, ASkinConditionReadsTheTagsOfTheDefinitionTheSoldierWears)
{
    Define("enemy_uniform", R"({game_entity {Tags "uniform" "enemy"}})");
    Define("own_uniform", R"({game_entity {Tags "uniform"}})");
    // The static_cast checks nothing, so this hook is valid only for actors that really are
    // eHuman.
    Actor::Vision::HumanServices().skin = [](const eActor& actor) {
        return &static_cast<const eHuman&>(actor).GetSkin();
    };
    // The one string holds two tags and both must be present, in any order: "own_uniform" has only
    // "uniform" and earns nothing. A skin name without a definition fails the condition quietly
    // instead of raising an error.
    Load(R"({Profile "p" {Rule {Skin "enemy uniform"}}})");
    eRefPtr<eHuman> man = eRefPtr<eHuman>::Adopt(new eHuman());
    const char* const skins[] = {"enemy_uniform", "own_uniform", "", "no_such_skin"};
    const float expected[] = {100.0f, 0.0f, 0.0f, 0.0f};
    for (size_t i = 0; i < 4; ++i) {
        man->SetSkin(skins[i]);
        EXPECT_FLOAT_EQ(Earned("p", 1.0f, 1000, man.Get()), expected[i]) << skins[i];
    }
    EXPECT_FLOAT_EQ(Earned("p", 1.0f, 1000), 0.0f) << "not a human";
}

TEST_F(Unmasking, TheFileIsReadWithItsKeywordsAndRefusedWhereItIsWrong)
{
    struct Case
    {
        const char* text;
        const char* message;
    };
    // The token errors cover a keyword at the wrong level, an unknown keyword, and a rule that
    // does not open with a condition. The two Time rows show that the near and the far time are
    // each checked.
    const Case cases[] = {
        {R"({Rule {True}})", "unexpected token"},
        {R"({Profile "p" {Range 1 2}})", "unexpected token"},
        {R"({Profile "p" {Rule {True} {Unmask 3}}})", "unexpected token"},
        {R"({Profile "p" {Rule {Range 1 2}}})", "unexpected token"},
        {R"({Profile "p" {Rule {True} {Time 0 5}}})", "Time must be above 0 seconds"},
        {R"({Profile "p" {Rule {True} {Time 1 -2}}})", "Time must be above 0 seconds"},
        {R"({Profile "p" {Rule {Skin}}})", "String expected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_FATAL(Load(c.text), c.message);
    }

    // Opens one level more than kMaxDepth and closes every brace, so the depth is the only thing
    // wrong with the text.
    std::string deep = "{Profile \"p\" {Rule ";
    for (int i = 0; i < Actor::Unmask::kMaxDepth + 1; ++i)
        deep += "{Not And ";
    deep += "{True}" + std::string(size_t(Actor::Unmask::kMaxDepth + 1), '}') + "}}";
    EXPECT_FATAL(Load(deep), "conditions nested deeper than");

    // Load would wrap the text in the right outer keyword, so this case releases the list and
    // writes the file itself.
    Actor::Unmask::Release();
    Put("/set/unmasking.set", R"({masking {Profile "p"}})");
    EXPECT_FATAL(Actor::Unmask::Load(), "unmasking");
}

TEST_F(Unmasking, EachSceneHasItsOwnListFoundByExactName)
{
    // A repeated name is not an error: all three profiles are kept in file order, and the later
    // "Guard" can be reached only by index.
    Load(R"({Profile "Guard" {Rule {True}}} {Profile "guard"} {Profile "Guard"})");
    ASSERT_EQ(Actor::Unmask::GetProfileCount(), 3);
    EXPECT_EQ(Actor::Unmask::FindProfile("Guard"), Actor::Unmask::GetProfile(0)) << "the first of that name";
    EXPECT_EQ(Actor::Unmask::FindProfile("guard"), Actor::Unmask::GetProfile(1));
    // Unlike the keywords, profile names are matched with their case.
    EXPECT_EQ(Actor::Unmask::FindProfile("GUARD"), nullptr);
    EXPECT_EQ(Actor::Unmask::GetProfile(-1), nullptr);
    EXPECT_EQ(Actor::Unmask::GetProfile(3), nullptr);
    Actor::Unmask::Release();
    EXPECT_EQ(Actor::Unmask::GetProfileCount(), 0);
    EXPECT_EQ(Actor::Unmask::FindProfile("Guard"), nullptr);
}

} // namespace
