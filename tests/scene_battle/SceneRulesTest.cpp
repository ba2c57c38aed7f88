// Difficulty levels read from their files and asked by relation, the scene
// preload with its queue, warnings and item-kind filters, and the map's item
// remap through a mission load.
#include "SceneFixture.h"

#include "scene/battle/eSceneDifficulty.h"
#include "scene/battle/eScenePreload.h"
#include "scene/eSceneItemRemap.h"
#include "scene/eScenePlayers.h"
#include "units/actor/eActor.h"
#include "units/inventory/eStuff.h"

using namespace SceneTest;
namespace Difficulty = Scene::Difficulty;

namespace {

// Tests that write small definition files, start a scene, load one of the tables behind it and
// check what that table then answers. Difficulty levels, registered item kinds and the item remap
// are reached through namespace functions, not held by the fixture, so they outlive a test unless
// they are emptied. The usual order is files first, then the start of the scene, then the load,
// since each load reads the files as they stand at that moment. Tests that compare sides go
// through the helpers here, which tie each truck to one relation with the user.
class eRulesTest : public eSceneFixture
{
protected:
    void TearDown() override
    {
        // Levels, item kinds and remap entries left here would answer the next test's questions,
        // for instance a "hard" level from an earlier file.
        Difficulty::Clear();
        Stuff::UnloadAll();
        Scene::ClearItemRemap();
        eSceneFixture::TearDown();
    }
    // Player 0 the user; 1 its enemy, 2 its ally, 3 neutral.
    void StartWithSides()
    {
        // Player 0 owns no truck, so truck numbers run one behind player numbers: Truck(0) is
        // player 1's, the enemy; Truck(1) player 2's, the ally; Truck(2) player 3's, neutral.
        Start("", "{Players {count 4}} {Entity \"truck\" {Player 1}} {Entity \"truck\" {Player 2}} "
                  "{Entity \"truck\" {Player 3}}");
        // Sets all sixteen ordered pairs, so that no relation left by the mission load shows
        // through. Only then are the user's enemy and ally marked.
        for (int a = 0; a < 4; ++a)
            for (int b = 0; b < 4; ++b)
                Scene::SetPlayerRelation(a, b, a == b ? 2 : 0);
        Scene::SetPlayerRelation(0, 1, 1);
        Scene::SetPlayerRelation(0, 2, 2);
        Scene::SetCurrentPlayer(0);
    }
    // Counts down only on a truck, because the name is compared before nth is decremented. The
    // result is null when there are too few trucks, so StartWithSides must run first.
    static eActor* Truck(int nth)
    {
        for (const eRefPtr<eEntity>& entity : Scene().GetEntities())
            if (entity->GetDefinitionName() == "truck" && nth-- == 0)
                return eActor::Cast(entity.Get());
        return nullptr;
    }
    // The number is used twice: GetFactors may choose another relation's block for it, and it then
    // indexes that block. It must lie inside the table; numbers outside it are tested through
    // DifficultyAdjusted instead.
    static float Factor(const eActor* unit, int number) { return Difficulty::GetFactors(unit, number).factors[size_t(number)]; }
};

} // namespace

TEST_F(eRulesTest, BlocksApplyInFileOrderAndUnnamedFactorsStayOne)
{
    // "any" fills the block of each relation and "enemy" then replaces what it names: enemy health
    // is 3, not 2 * 3 = 6, while accuracy keeps the 0.5 from "any".
    Put("/set/difficulty/hard.dl", "{difficulty {any {health 2} {accuracy 0.5}} {enemy {health 3}}}");
    StartWithSides();
    // The level is chosen by name before its file is loaded; further down the order is the
    // reverse, and both must work.
    manager->SetDifficulty("hard");
    Difficulty::LoadAll();
    EXPECT_FLOAT_EQ(Factor(Truck(0), Difficulty::kFactorHealth), 3.0f) << "enemy";
    EXPECT_FLOAT_EQ(Factor(Truck(1), Difficulty::kFactorHealth), 2.0f) << "ally";
    EXPECT_FLOAT_EQ(Factor(Truck(2), Difficulty::kFactorHealth), 2.0f) << "neutral";
    EXPECT_FLOAT_EQ(Factor(Truck(0), 3), 0.5f);
    EXPECT_FLOAT_EQ(Factor(Truck(0), Difficulty::kFactorBurst), 1.0f);
    EXPECT_FLOAT_EQ(Difficulty::Scaled(Difficulty::kFactorHealth, Truck(0), 10.0f), 30.0f);

    // The actors' own hook: a vehicle's burst takes the vehicle factor too.
    Put("/set/difficulty/bursts.dl", "{difficulty {enemy {burst 0.5} {vehicle_burst 0.5}}}");
    Difficulty::LoadAll();
    manager->SetDifficulty("bursts");
    // Both factors multiply: 8 * 0.5 * 0.5 = 2. The ally's block is not named in the file, so its
    // 8 stays.
    EXPECT_FLOAT_EQ(Truck(0)->DifficultyAdjusted(Difficulty::kFactorBurst, 8.0f), 2.0f);
    EXPECT_FLOAT_EQ(Truck(1)->DifficultyAdjusted(Difficulty::kFactorBurst, 8.0f), 8.0f);
    manager->SetDifficulty("none such");
    EXPECT_FLOAT_EQ(Factor(Truck(0), Difficulty::kFactorHealth), 1.0f) << "an unknown level changes nothing";
}

TEST_F(eRulesTest, ABaseIsCopiedPointsIncludedAndLaterEntriesExtendIt)
{
    Put("/set/difficulty/base.dl", "{difficulty {any {cover_efficiency 0 1} {cover_damage 0.5}}}");
    // A repeated cover_efficiency adds a point to the inherited curve, giving (0, 1) and (10, 0)
    // for the enemy, whereas a repeated cover_damage replaces the number: the ally's goes from 0.5
    // to 2.
    Put("/map/t/t.dl", "{difficulty \"base\" {any {cover_efficiency 10 0}} {ally {cover_damage 2}}}");
    StartWithSides();
    Difficulty::LoadAll();
    const Difficulty::eLevel* level = Difficulty::FindLevel("t");
    ASSERT_NE(level, nullptr) << "the map's own level";
    const auto& points = level->blocks[Scene::RelationEnemy].coverEfficiency;
    ASSERT_EQ(points.Size(), 2u);
    EXPECT_EQ(points[0].x, 0.0f);
    EXPECT_EQ(points[0].y, 1.0f);
    EXPECT_EQ(points[1].x, 10.0f);
    EXPECT_EQ(points[1].y, 0.0f);
    // Still one point: the added one went into a copy of the curve, not into one shared with the
    // base.
    EXPECT_EQ(Difficulty::FindLevel("base")->blocks[0].coverEfficiency.Size(), 1u) << "the base keeps its own";

    // Factor 0.5 at 100 world units (5 in the table): c = 0.5, so 0.75.
    manager->SetDifficulty("t");
    float value = 1.0f;
    // The curve decides how much of the factor counts: 1 + (0.5 - 1) * 0.5 = 0.75. The value is
    // scaled in place, hence the reset to 1 before each call.
    Difficulty::ScaleWithCurve(15, Truck(0), 100.0f, value);
    EXPECT_FLOAT_EQ(value, 0.75f);
    value = 1.0f;
    Difficulty::ScaleWithCurve(15, Truck(1), 0.0f, value);
    EXPECT_FLOAT_EQ(value, 2.0f) << "c = 1 at the first point: the whole factor";
    value = 1.0f;
    Difficulty::ScaleWithCurve(Difficulty::kFactorHealth, Truck(0), 100.0f, value);
    EXPECT_FLOAT_EQ(value, 1.0f) << "no curve for other factors";

    std::vector<std::string> names;
    Difficulty::ListNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"", "base", "t"}));
}

TEST_F(eRulesTest, AMapsLevelNamedLikeTheGamesLevelStartsFromIt)
{
    // The game's "normal" is registered when the map's own "normal" names it
    // as its base: that is no loop, and the map's level starts from it.
    Put("/set/difficulty/normal.dl", "{difficulty {enemy {health 3}}}");
    Put("/map/t/normal.dl", "{difficulty \"normal\" {enemy {accuracy 2}}}");
    StartWithSides();
    Difficulty::LoadAll();
    // The new level takes the registered one's name, so the base has to be copied before the entry
    // is replaced. Health 3 can only come from the game's file, accuracy 2 only from the map's.
    Difficulty::LoadLevel("/map/t/normal.dl");
    const Difficulty::eLevel* level = Difficulty::FindLevel("normal");
    ASSERT_NE(level, nullptr);
    EXPECT_FLOAT_EQ(level->blocks[Scene::RelationEnemy].factors[Difficulty::kFactorHealth], 3.0f);
    EXPECT_FLOAT_EQ(level->blocks[Scene::RelationEnemy].factors[3], 2.0f);
}

TEST_F(eRulesTest, TheActorsHookScalesNothingForANumberOutsideTheTable)
{
    Put("/set/difficulty/all.dl", "{difficulty {any {health 2} {blast_squat 3}}}");
    StartWithSides();
    Difficulty::LoadAll();
    manager->SetDifficulty("all");
    const struct
    {
        int number;
        float expected;
    } cases[] = {{-1, 8.0f}, {0, 8.0f}, {Difficulty::kFactorHealth, 16.0f}, {23, 24.0f}, {24, 8.0f}, {1000, 8.0f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(Truck(0)->DifficultyAdjusted(c.number, 8.0f), c.expected) << c.number;
}

TEST_F(eRulesTest, AnUnselectableAllyTakesTheEnemysHealthIncreaseOnly)
{
    Put("/set/difficulty/l.dl",
        "{difficulty {ally {health 2} {health_increase 4}} {enemy {health 3} {health_increase 5}}}");
    StartWithSides();
    Difficulty::LoadAll();
    manager->SetDifficulty("l");
    eActor* ally = Truck(1);
    EXPECT_FLOAT_EQ(Factor(ally, Difficulty::kFactorHealthIncrease), 4.0f);
    // From here the ally's health increase comes from the enemy's block, 5 instead of 4, while its
    // plain health stays at 2. The choice is made at each question, so no reload is needed.
    ally->Abilities().Reset(Actor::AbleSelect);
    EXPECT_FLOAT_EQ(Factor(ally, Difficulty::kFactorHealthIncrease), 5.0f);
    EXPECT_FLOAT_EQ(Factor(ally, Difficulty::kFactorHealth), 2.0f);
}

TEST_F(eRulesTest, ABaseNamedWithoutExtensionLoadsFirstAndALoopingChainIsFatal)
{
    // "hard" comes first in name order and finds its base by name.
    Put("/set/difficulty/hard.dl", "{difficulty \"normal\" {enemy {accuracy 2}}}");
    Put("/set/difficulty/normal.dl", "{difficulty {enemy {health 3}}}");
    Start("");
    Difficulty::LoadAll();
    ASSERT_NE(Difficulty::FindLevel("hard"), nullptr);
    // Health comes from "normal", which has to be loaded while "hard" is still being read.
    EXPECT_FLOAT_EQ(Difficulty::FindLevel("hard")->blocks[Scene::RelationEnemy].factors[1], 3.0f);
    EXPECT_FLOAT_EQ(Difficulty::FindLevel("hard")->blocks[Scene::RelationEnemy].factors[3], 2.0f);

    // A level named with a dot in it is still a name without ".dl".
    Put("/set/difficulty/v1.5.dl", "{difficulty {enemy {health 4}}}");
    Put("/set/difficulty/later.dl", "{difficulty \"v1.5\"}");
    Difficulty::Clear();
    // Loading this one file brings in its base as well. Only a closing ".dl" counts as an
    // extension; cutting at the last dot would look for "v1".
    Difficulty::LoadLevel("/set/difficulty/later.dl");
    ASSERT_NE(Difficulty::FindLevel("later"), nullptr);
    EXPECT_FLOAT_EQ(Difficulty::FindLevel("later")->blocks[Scene::RelationEnemy].factors[1], 4.0f);
    EXPECT_NE(Difficulty::FindLevel("v1.5"), nullptr);

    Put("/set/difficulty/a.dl", "{difficulty \"b\"}");
    // This base is written with its extension and still closes the loop, so both spellings must
    // lead to the same file.
    Put("/set/difficulty/b.dl", "{difficulty \"a.dl\"}");
    EXPECT_FATAL(Difficulty::LoadLevel("/set/difficulty/a.dl"),
                 "Difficulty level \"/set/difficulty/b.dl\" is its own base: \"/set/difficulty/a.dl\" -> "
                 "\"/set/difficulty/b.dl\" -> \"/set/difficulty/a.dl\"");
    EXPECT_EQ(Difficulty::FindLevel("a"), nullptr);

    // "all" is no relation word, "any" is; below, the block is valid but the factor name is
    // unknown.
    Put("/set/difficulty/bad.dl", "{difficulty {all {health 2}}}");
    EXPECT_FATAL(Difficulty::LoadLevel("/set/difficulty/bad.dl"), "unexpected token");
    Put("/set/difficulty/worse.dl", "{difficulty {any {strength 2}}}");
    EXPECT_FATAL(Difficulty::LoadLevel("/set/difficulty/worse.dl"), "unexpected token");
}

TEST_F(eRulesTest, EditorModelsNamedTwiceArePreloadedOnceAndAnUnknownOneWarnsOnce)
{
    eRegistryKey("editor/view/cover").SetValue("Soldier");
    Start("");
    Scene::QueueEditorPreloads();
    // Adds nothing: the registry's "Soldier" is already queued, and names differing only in case
    // count as one.
    Scene::QueuePreload("soldier", eTag());
    ASSERT_EQ(Scene::PreloadQueue().size(), 2u) << "soldier and human_for_cover";
    Scene::QueuePreload("nowhere", eTag());
    Scene::QueuePreload("nowhere", eTag());
    // The capture must stand before Preload runs, since the warnings are raised there and not when
    // a name is queued.
    TestSupport::LogCapture log;
    Scene::Preload();
    int warnings = 0;
    for (const auto& line : log.Lines())
        warnings += line.text.find("Can't preload the 'nowhere' entity") != std::string::npos;
    EXPECT_EQ(warnings, 1);
    EXPECT_TRUE(log.Contains("Can't preload the 'human_for_cover' entity"));
    EXPECT_FALSE(log.Contains("'soldier'"));
    EXPECT_TRUE(Scene::PreloadQueue().empty());
}

TEST_F(eRulesTest, AListQueuesEntitiesAndSoundsAndDropsOtherWords)
{
    // A name without a word before it is an entity, and a word holds for one name only. "music" is
    // dropped but "d" stays and is queued as an entity; the second "a" is a duplicate.
    Put("/t/preload", "\"a\" entity \"b\" SOUND \"c\" music \"d\" \"a\"");
    Start("");
    Scene::ReadPreloadList("/t/preload");
    Scene::ReadPreloadList("/t/none");
    std::vector<std::pair<std::string, int>> queued;
    for (const Scene::PreloadRequest& request : Scene::PreloadQueue())
        queued.emplace_back(request.name, request.kind);
    EXPECT_EQ(queued, (std::vector<std::pair<std::string, int>>{{"a", 0}, {"b", 0}, {"c", 1}, {"d", 0}}));

    // A word without its name, in the middle or in the last place, takes
    // nothing with it but what stands in the name's place.
    Put("/t/odd", "entity 5 \"e\" sound 7 \"f\" entity");
    // The queue still holds the first four names. The 5 and the 7 use up the words before them, so
    // "f" is queued as an entity (0) and not as a sound (1).
    Scene::ReadPreloadList("/t/odd");
    queued.clear();
    for (const Scene::PreloadRequest& request : Scene::PreloadQueue())
        queued.emplace_back(request.name, request.kind);
    EXPECT_EQ(queued, (std::vector<std::pair<std::string, int>>{{"a", 0}, {"b", 0}, {"c", 1}, {"d", 0}, {"e", 0}, {"f", 0}}));
}

TEST_F(eRulesTest, ItemKindsWhoseFiltersSelectEachOtherEndAndPreloadTheirModels)
{
    Start("");
    auto* rifle = new eStuff();
    rifle->nameTags.Parse("rifle", ' ');
    rifle->allTags = rifle->nameTags;
    rifle->filter.Parse("ammo", ' ');
    // No such entity exists, so each attempt to preload a kind leaves one warning, and counting
    // warnings counts visits.
    rifle->entityName = "nowhere_rifle";
    auto* ammo = new eStuff();
    ammo->nameTags.Parse("ammo rifle", ' ');
    ammo->allTags = ammo->nameTags;
    // "rifle" selects the rifle kind and also this kind itself, which carries both tags. The walk
    // has to remember the kinds it has visited or it would not end.
    ammo->filter.Parse("rifle", ' ');
    ammo->entityName = "nowhere_ammo";
    Stuff::Register(rifle);
    Stuff::Register(ammo);
    TestSupport::LogCapture log;
    Scene::PreloadStuff(rifle);
    int models = 0;
    for (const auto& line : log.Lines())
        models += line.text.find("Can't preload the 'nowhere_") != std::string::npos;
    EXPECT_EQ(models, 2) << "each kind once";
}

TEST_F(eRulesTest, TagListsReadWithRemappingFollowTheMapsTableWhileItIsLoaded)
{
    Put("/map/t/remap.set", "{item_remap {\"kar98\" \"mauser\"}}");
    Start("");
    // Loaded by hand, because the scene's start empties the table once its own load is over.
    Scene::LoadItemRemap();
    auto read = [](bool remap) {
        eSDLReader reader(eSDLSource{"\"rifle\" \"kar98\""});
        eTags tags;
        tags.Read(reader, remap);
        return tags.Join(' ');
    };
    EXPECT_EQ(read(true), "rifle mauser");
    EXPECT_EQ(read(false), "rifle kar98");
    Scene::ClearItemRemap();
    EXPECT_EQ(read(true), "rifle kar98") << "the table is empty outside a load";
}

TEST_F(eRulesTest, TheMapsRemapRenamesWhatTheMissionNamesWhileItLoads)
{
    // "barrel" is listed twice and must end as a crate. The mission's own "stone" stays single,
    // which shows that the first entry was not used.
    Put("/map/t/remap.set", "{item_remap {\"barrel\" \"stone\"} {\"barrel\" \"crate\"} {\"ghost\" \"truck\"}}");
    Start("", "{Entity \"barrel\"} {Entity \"stone\"}");
    std::vector<std::string> names;
    for (const eRefPtr<eEntity>& entity : Scene().GetEntities())
        names.push_back(entity->GetDefinitionName());
    EXPECT_NE(std::find(names.begin(), names.end(), "crate"), names.end()) << "the later entry wins";
    EXPECT_EQ(std::count(names.begin(), names.end(), "stone"), 1);
    EXPECT_EQ(Scene::ItemRemapCount(), 0u) << "emptied after the load";
    EXPECT_EQ(Scene::RemapItemName("barrel"), "barrel");

    manager->Unload();
    Put("/map/u/map", "{map}");
    Put("/map/u/m.mi", "{mission {Entity \"barrel\"}}");
    TestSupport::LogCapture log;
    manager->Start("u", "m", "", false);
    // The warning carries the name "barrel" itself, so nothing of the earlier map's table was
    // applied in this load.
    EXPECT_TRUE(log.Contains("can't spawn entity barrel")) << "a map without remap changes nothing";
}
