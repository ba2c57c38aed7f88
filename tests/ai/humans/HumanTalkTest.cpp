// Soldiers speaking: the phrase a soldier of a breed's nationality says, the
// label's text and lifetime, the synchronised generator untouched by speech
// but for the spawn's four draws, the scanner's quiet periods and kill
// countdown, and a situation whose condition cannot run on the unit refused
// with a warning instead of ending the game.
#include "ai/humans/eHuman.h"

#include "TestSupport.h"
#include "ai/humans/eHumanBreeds.h"
#include "core/XRnd.h"
#include "core/eQuantControl.h"
#include "tests/ai/humans/HumanBreedTestSupport.h"
#include "tests/io/RepositoryTestFiles.h"
#include "tests/units/inventory/InventoryTestSupport.h"
#include "units/actor/eTalkExtender.h"
#include "units/chassis/eChassisFoot.h"

#include <gtest/gtest.h>

namespace {

using InventoryTest::Spawned;

// Only "cover" has a text_dbg, so a separate debug text can be told from the shown one. The text
// of "long" is exactly 50 characters, which the lifetime check below depends on.
const char* const kPhrases = R"({talks
  {talk "cover" {phrase {language "demo"} {text "cover me"} {text_dbg "dbg cover"} {voice 1}}}
  {talk "kill enemy" {phrase {language "demo"} {text "got one"} {voice 1}}}
  {talk "i am rambo" {phrase {language "demo"} {text "who is next"} {voice 1}}}
  {talk "long" {phrase {language "demo"} {text "12345678901234567890123456789012345678901234567890"} {voice 1}}}
})";

// Each case gets its own small data set in the repository and a clock that stands still until the
// case moves it. The files must be put before the loaders run, and the tear-down lets go of the
// game data before the ability kinds it was loaded with.
class HumanTalk : public InventoryTest::eInventoryFixture
{
protected:
    void SetUp() override
    {
        eInventoryFixture::SetUp();
        // The generators start from the same state in each case, so the draws of one case do not
        // depend on those before it.
        XRnd::ResetAll();
        Human::RegisterAbilityKinds();
        Put("/set/ability/demo.set", "{health {level \"tough\" 2}}");
        Put("/set/breed/speaker.set", "{breed {nationality \"demo\"}}");
        Put("/set/breed/mute.set", "{breed}");
        Put("/set/talk.set", kPhrases);
        // This condition needs a health level, which the soldiers made here do not have; a case
        // that wants the situation to come true puts another file in its place.
        Put("/set/talk/demo/wounded.set", "{talk {Immediate} {Condition {health_level 0.3}}}");
        Human::LoadGameData();
        Actor::LoadTalks();
        Actor::LoadTalkSituations();
        // Deadlines in the cases are written as 1000 plus an offset from this moment.
        eQuantControl::Instance().SetGameTime(1000);
    }
    void TearDown() override
    {
        Actor::ReleaseTalks();
        Actor::ReleaseTalkSituations();
        Human::ReleaseGameData();
        Human::ReleaseAbilityKinds();
        XRnd::ResetAll();
        eInventoryFixture::TearDown();
    }
    // Spawns a soldier from a prototype of his own, the counter keeping the names distinct when a
    // case makes two. The breed is assigned only after the spawn, so the voice number is already
    // drawn by then.
    eHuman& Man(const char* breed)
    {
        const std::string name = "talker_" + std::to_string(++men);
        eGameEntity* prototype = Define(name, "{human {Skeleton \"/mesh/t/soldier.bone\"} {Props \"human\"}"
                                              " {Extender \"talk\" {talker \"demo\"}}}");
        eRefPtr<eGameEntity> made = Spawn(*prototype, Vector3(100, 50, 0));
        // The fixture's list keeps the soldier after the local pointer goes, so the returned
        // reference stays good for the case.
        Spawned().emplace_back(made.Get());
        eHuman* human = dynamic_cast<eHuman*>(made.Get());
        EXPECT_NE(human, nullptr);
        human->AssignBreedName(eTag(breed));
        return *human;
    }
    static Actor::eTalkExtender& TalkOf(eHuman& human)
    {
        return *dynamic_cast<Actor::eTalkExtender*>(human.FindExtender(eTag("talk")));
    }
    // Sets the absolute game time; it does not add to the current one.
    void At(int32_t ms) { eQuantControl::Instance().SetGameTime(ms); }
    int men = 0;
};

TEST_F(HumanTalk, ASoldierOfANationalitySaysItsPhraseInGreenForItsLength)
{
    eHuman& man = Man("speaker");
    Actor::eTalkExtender& talk = TalkOf(man);
    ASSERT_GE(talk.VoiceNumber(), 0) << "drawn at spawn";
    // Replaces the random draw with a fixed number, one for which the table's phrases are found.
    talk.SetVoiceNumber(0);
    Actor::SayPhrase(&man, "cover");
    ASSERT_TRUE(talk.IsTextShown());
    EXPECT_EQ(talk.ShownText(), "<e(shadow)c(00ff00)>cover me");
    EXPECT_EQ(talk.DebugText(), "dbg cover");
    // 2000 ms plus 20 ms a character: the 8 of "cover me" give 2160. The markup in front is not
    // counted.
    EXPECT_EQ(talk.TextExpiry().GetDeadline(), 1000 + 2160);

    // Said while the first text is still up and with the clock unmoved, so the new deadline again
    // counts from 1000: 2000 + 50 * 20 = 3000.
    Actor::SayPhrase(&man, "long");
    EXPECT_EQ(talk.TextExpiry().GetDeadline(), 1000 + 3000) << "50 characters show 3 s";
    Actor::ClearTalkText(&man);
    EXPECT_FALSE(talk.IsTextShown());

    eHuman& mute = Man("mute");
    TalkOf(mute).SetVoiceNumber(0);
    Actor::SayPhrase(&mute, "cover");
    EXPECT_FALSE(TalkOf(mute).IsTextShown()) << "neither voice nor nationality: no language";
}

TEST_F(HumanTalk, SpeechLeavesTheSynchronisedGeneratorButSpawnDrawsFourTimes)
{
    XRnd* before = XRnd::SetCurrent(&XRnd::synced);
    // With the count restored to zero, the count read after the spawn is the number of draws the
    // spawn made.
    XRnd::synced.Restore(4242u, 0);
    eHuman& man = Man("speaker");
    const uint32_t afterSpawn = XRnd::synced.Count();
    // A lower bound, since other parts of the spawn may draw as well.
    EXPECT_GE(afterSpawn, 4u);
    const uint32_t seed = XRnd::synced.Seed();
    TalkOf(man).SetVoiceNumber(0);
    for (int i = 0; i < 5; ++i) {
        Actor::SayPhrase(&man, "cover");
        Actor::RaiseTalkEvent(&man, 20, 0);
    }
    // Shows that he really spoke, without which the unchanged seed and count would prove nothing.
    EXPECT_TRUE(TalkOf(man).IsTextShown());
    EXPECT_EQ(XRnd::synced.Seed(), seed);
    EXPECT_EQ(XRnd::synced.Count(), afterSpawn);
    XRnd::SetCurrent(before);
}

TEST_F(HumanTalk, ACopyOfALiveSoldiersTalkNeverSpeaksThroughHim)
{
    eHuman& man = Man("speaker");
    TalkOf(man).SetVoiceNumber(0);
    Actor::eTalkExtender copy{Entity::eExtender::ePlain{}};
    copy.CopyFrom(TalkOf(man), 0);
    EXPECT_EQ(copy.Talker(), eTag("demo"));
    // Far beyond the opening quiet period, so the silence expected next cannot come from it. The
    // same event at the same moment then makes the soldier's own scanner speak.
    At(100000);
    copy.Scanner().OnEvent(20, 0);
    EXPECT_FALSE(TalkOf(man).IsTextShown());
    // The soldier's own scanner still speaks for him.
    TalkOf(man).Scanner().OnEvent(20, 0);
    EXPECT_TRUE(TalkOf(man).IsTextShown());
}

TEST_F(HumanTalk, TheFourthKillBoastsOnceTheQuietPeriodIsOver)
{
    eHuman& man = Man("speaker");
    Actor::eTalkExtender& talk = TalkOf(man);
    talk.SetVoiceNumber(0);
    Actor::eTalkScanner& scanner = talk.Scanner();
    ASSERT_TRUE(scanner.IsInitialised());
    const int countdown = scanner.KillCountdown();
    ASSERT_GE(countdown, 3);
    ASSERT_LE(countdown, 5);
    // Quiet for up to 7 s after the start: kills only move the countdown.
    for (int i = 0; i < countdown; ++i)
        Actor::RaiseTalkEvent(&man, 23, 0);
    EXPECT_FALSE(talk.IsTextShown());
    EXPECT_EQ(scanner.KillCountdown(), 0);
    At(1000 + 8000);
    Actor::RaiseTalkEvent(&man, 23, 0);
    ASSERT_TRUE(talk.IsTextShown());
    EXPECT_EQ(talk.ShownText(), "<e(shadow)c(00ff00)>who is next") << "the boast instead of the kill";
    EXPECT_GE(scanner.KillCountdown(), 3) << "drawn again";
    // Cleared by hand, so that any text seen after the next kill must come from that kill.
    Actor::ClearTalkText(&man);
    Actor::RaiseTalkEvent(&man, 23, 0);
    EXPECT_FALSE(talk.IsTextShown()) << "quiet again for 3 to 5 s";
    // One millisecond past the longest quiet period of 5 s. The countdown was redrawn to at least
    // 3 and only one silenced kill has followed, so this kill gets the ordinary phrase and not
    // another boast.
    At(1000 + 8000 + 5001);
    Actor::RaiseTalkEvent(&man, 23, 0);
    EXPECT_EQ(talk.ShownText(), "<e(shadow)c(00ff00)>got one");
}

TEST_F(HumanTalk, AHealthSituationOnAUnitWithoutVitalityIsRefusedWithAWarning)
{
    TestSupport::LogCapture log;
    eHuman& man = Man("speaker");
    // The case rests on this: the condition has no health to read.
    ASSERT_EQ(Entity::GetVitality(&man), nullptr);
    TalkOf(man).SetVoiceNumber(0);
    // Past the opening quiet period of up to 7 s, so quiet is not what holds the situation back.
    At(1000 + 8000);
    TalkOf(man).Scanner().Update();
    EXPECT_EQ(TalkOf(man).Scanner().ReadyMask(), 0u);
    EXPECT_FALSE(TalkOf(man).IsTextShown());
    EXPECT_TRUE(log.Contains("Health level can be checked only for vitality entities"));
    EXPECT_TRUE(log.Contains("/set/talk/demo/wounded.set"));
}

TEST_F(HumanTalk, SituationsReloadedUnderARunningScannerAreFoundAgain)
{
    eHuman& man = Man("speaker");
    TalkOf(man).SetVoiceNumber(0);
    // An empty condition asks nothing of the unit, so this version can come true without vitality.
    Put("/set/talk/demo/wounded.set", "{talk {Immediate} {Condition}}");
    // The reload has to come after the spawn: his scanner was started with the earlier list and
    // must now find the situation in the new one.
    Actor::LoadTalkSituations(); // the old list is gone
    At(1000 + 8000);
    // The new table holds nothing but the phrase for "wounded", so the text read at the end can
    // only come from the reloaded situation.
    Put("/set/talk.set", R"({talks {talk "wounded" {phrase {language "demo"} {text "ouch"} {voice 1}}}})");
    Actor::LoadTalks();
    TalkOf(man).Scanner().Update();
    At(1000 + 8000 + 1000);
    TalkOf(man).Scanner().Update();
    EXPECT_EQ(TalkOf(man).ShownText(), "<e(shadow)c(00ff00)>ouch");
}

} // namespace
