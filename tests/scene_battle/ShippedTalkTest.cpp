// Speech in the demo battle: the soldiers carry the "talk" extender of the
// demo talker, say phrases as the battle runs, and what they say never moves
// the synchronised game: the battle with no phrases at all keeps every
// quant's checksum. The soldiers' names come back with a saved game.
#include "SceneFixture.h"
#include "TreeStatesScope.h"
#include "TestSupport.h"

#include "ai/humans/eHuman.h"
#include "ai/humans/eHumanNames.h"
#include "core/XRnd.h"
#include "core/eQuantControl.h"
#include "data/eText.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "scene/battle/eScene.h"
#include "scene/battle/eSceneManager.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/actor/eTalkExtender.h"

#include <filesystem>
#include <map>
#include <fstream>
#include <set>
#include <vector>

namespace {

constexpr int kQuants = 4000;

class ShippedTalk : public SceneTest::eShippedFixture
{
protected:
    static std::vector<Actor::eTalkExtender*> Talkers()
    {
        std::vector<Actor::eTalkExtender*> talkers;
        for (uint16_t id = 0x8000; id <= 0x80ff; ++id)
            if (eActor* actor = eActor::Cast(Scene::FindEntityById(id)))
                if (auto* talk = dynamic_cast<Actor::eTalkExtender*>(actor->FindExtender(eTag("talk"))))
                    talkers.push_back(talk);
        return talkers;
    }
    struct eRun
    {
        std::vector<uint32_t> sums;
        std::set<std::string> said;
    };
    eRun Run()
    {
        eRun run;
        StartDemo();
        for (int q = 0; q < kQuants; ++q) {
            // The battle's own events come and go with the demo's course; one
            // phrase said on cue keeps the two runs' comparison meaningful.
            if (q == 100)
                Actor::SayPhrase(Scene::FindEntityById(0x8000), "cover");
            eQuantControl::Instance().RunQuant();
            run.sums.push_back(Scene::GetScene()->GetQuantChecksum());
            for (Actor::eTalkExtender* talk : Talkers())
                if (talk->IsTextShown())
                    run.said.insert(talk->ShownText());
        }
        Scene::Manager()->Unload();
        return run;
    }
};

TEST_F(ShippedTalk, TheDemoSoldiersSpeakAndAnEmptyPhraseTableKeepsEveryQuantsChecksum)
{
    StartDemo();
    const std::vector<Actor::eTalkExtender*> talkers = Talkers();
    ASSERT_GE(talkers.size(), 4u);
    std::set<int> voices;
    for (const Actor::eTalkExtender* talk : talkers) {
        EXPECT_EQ(talk->Talker(), eTag("demo"));
        EXPECT_GE(talk->VoiceNumber(), 0);
        EXPECT_LT(talk->VoiceNumber(), 16);
        voices.insert(talk->VoiceNumber());
    }
    EXPECT_FALSE(Actor::TalkTable().empty());
    Scene::Manager()->Unload();

    const eRun spoken = Run();
    ASSERT_EQ(spoken.sums.size(), size_t(kQuants));
    EXPECT_FALSE(spoken.said.empty()) << "no soldier said anything in " << kQuants << " quants";
    for (const std::string& text : spoken.said)
        EXPECT_EQ(text.rfind("<e(shadow)c(00ff00)>", 0), 0u) << text;

    // The same battle with a phrase table that has nothing to say.
    const std::filesystem::path folder = TestSupport::ScratchFolder("shipped_talk_empty");
    const std::filesystem::path empty = folder / "talk.set";
    std::ofstream(empty, std::ios::binary) << "{talks\n}\n";
    IO::Repository::RegisterFile(empty.string(), IO::RepositoryKey("/set/talk.set"));
    Actor::LoadTalks();
    const eRun silent = Run();
    EXPECT_TRUE(Actor::TalkTable().empty());
    EXPECT_TRUE(silent.said.empty());
    ASSERT_EQ(silent.sums.size(), spoken.sums.size());
    for (int q = 0; q < kQuants; ++q)
        ASSERT_EQ(silent.sums[size_t(q)], spoken.sums[size_t(q)]) << "quant " << q;
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

TEST_F(ShippedTalk, EverySoldierKeepsHisNameThroughASavedGame)
{
    const auto names = [] {
        std::map<uint16_t, std::string> named;
        for (uint16_t id = 0x8000; id <= 0x80ff; ++id)
            if (const auto* human = dynamic_cast<const eHuman*>(Scene::FindEntityById(id)))
                // The officer has no breed, so no nationality to be named in.
                if (!human->GetNationality().IsEmpty())
                    named[id] = human->GetFullName();
        return named;
    };
    // The name lists are language texts, which this fixture does not read.
    Lang::Load();
    StartDemo();
    RunQuants(50);
    // One name not the generator's own pick, so only the save can bring it back.
    auto* renamed = dynamic_cast<eHuman*>(Scene::FindEntityById(0x8000));
    ASSERT_NE(renamed, nullptr);
    const std::map<uint16_t, std::string> given = names();
    std::set<std::string> taken;
    for (const auto& [id, name] : given)
        taken.insert(name);
    Human::eName pick;
    for (int first = 7; first >= 0 && !pick.IsValid(); --first)
        for (int last = 5; last >= 0 && !pick.IsValid(); --last)
            if (!taken.count(Human::eNameGenerator::Instance().GetNames({first, last, 1}, renamed->GetNationality()).first +
                             " " +
                             Human::eNameGenerator::Instance().GetNames({first, last, 1}, renamed->GetNationality()).second))
                pick = Human::eName{first, last, 1};
    renamed->ReleaseName();
    renamed->AssignName(pick);
    ASSERT_EQ(renamed->GetNameId().first, pick.first);
    ASSERT_EQ(renamed->GetNameId().last, pick.last);
    const std::map<uint16_t, std::string> before = names();
    ASSERT_NE(before, given);
    ASSERT_GE(before.size(), 4u);
    std::set<std::string> distinct;
    for (const auto& [id, name] : before) {
        EXPECT_FALSE(name.empty()) << std::hex << id;
        distinct.insert(name);
    }
    EXPECT_EQ(distinct.size(), before.size()) << "two soldiers share a name";
    ASSERT_TRUE(SaveAndReload("@/profiles/tester/save/shipped_talk_names/"));
    EXPECT_EQ(names(), before);
    Scene::Manager()->Unload();
    Lang::Reset();
}

} // namespace

// Left to their behaviour tree, the soldiers speak on the battle's own
// events: nobody is given a phrase to say.
TEST_F(ShippedTalk, UnderTheirTreeTheSoldiersSpeakByThemselves)
{
    const SceneTest::eTreeStatesScope tree(true);
    StartDemo();
    std::map<uint16_t, std::string> said;
    for (int q = 0; q < kQuants && said.empty(); ++q) {
        eQuantControl::Instance().RunQuant();
        for (uint16_t id = 0x8000; id <= 0x80ff; ++id)
            if (eActor* actor = eActor::Cast(Scene::FindEntityById(id)))
                if (auto* talk = dynamic_cast<Actor::eTalkExtender*>(actor->FindExtender(eTag("talk"))))
                    if (talk->IsTextShown())
                        said[id] = talk->ShownText();
    }
    ASSERT_FALSE(said.empty()) << "nobody spoke in " << kQuants << " quants";
    // Each text is one of the demo's phrases, in the speech colour.
    static const std::set<std::string> kPhrases{"cover", "take cover", "man down", "we lost one", "moving",
                                                "on my way", "i am hit", "medic", "too many of them",
                                                "we are outnumbered", "missed", "keep firing", "grenade out",
                                                "fire in the hole", "got him", "he is down", "who is next",
                                                "another one"};
    for (const auto& [id, text] : said) {
        ASSERT_EQ(text.rfind("<e(shadow)c(00ff00)>", 0), 0u) << text;
        EXPECT_EQ(kPhrases.count(text.substr(std::string("<e(shadow)c(00ff00)>").size())), 1u) << std::hex << id << " " << text;
    }
    Scene::Manager()->Unload();
}
