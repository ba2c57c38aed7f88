// Abilities and breeds: the registry read from "/set/ability*.set", the
// perks of a breed read through the one query, and the breed files' kit.
#include "ai/humans/eHumanAbilities.h"

#include "TestSupport.h"
#include "ai/humans/eHuman.h"
#include "ai/humans/eHumanAbilityLeveled.h"
#include "ai/humans/eHumanBreeds.h"
#include "core/XRnd.h"
#include "data/eDDAService.h"
#include "data/eSDLWriter.h"
#include "io/eIOStreamMemory.h"
#include "tests/ai/humans/HumanBreedTestSupport.h"
#include "tests/units/inventory/InventoryTestSupport.h"
#include "tests/io/RepositoryTestFiles.h"
#include "units/chassis/eChassisFoot.h"
#include "units/inventory/eInventoryBox.h"
#include "units/inventory/eInventoryHolder.h"
#include "units/inventory/eInventoryItem.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using InventoryTest::Managers;
using InventoryTest::Spawned;

// Registers the ability kinds for each test and leaves the game data unloaded, so that a test can
// first put its files in place and then call LoadAll. Breeds defined from text come after that
// call, since their perks look abilities up by name.
class HumanAbilities : public InventoryTest::eInventoryFixture
{
protected:
    void SetUp() override
    {
        eInventoryFixture::SetUp();
        Human::RegisterAbilityKinds();
        Human::ReleaseGameData();
    }
    void TearDown() override
    {
        // The reverse of the set-up: the loaded data goes before the kinds its abilities were made
        // from, and the inventory fixture goes last.
        Human::ReleaseGameData();
        Human::ReleaseAbilityKinds();
        eInventoryFixture::TearDown();
    }
    void LoadAll() { Human::LoadGameData(); }
    // The name must belong to a loaded breed, written in lower case. EXPECT_GE only records a
    // failure and the index is used right after it; the fatal ASSERT form cannot be used in a
    // function that returns a value.
    Human::eBreed& Breed(const std::string& name)
    {
        const int index = Human::Breeds().Find(name);
        EXPECT_GE(index, 0) << name;
        return *Human::Breeds().Item(size_t(index));
    }
    // A soldier with a box and a right hand, named to the breed.
    eHuman& Man(const std::string& breed)
    {
        // The counter gives each man a prototype name of his own, so one test can make several.
        const std::string name = "man_" + std::to_string(++men);
        eGameEntity* prototype = Define(name, "{human {Skeleton \"/mesh/t/soldier.bone\"} {Props \"human\"}}");
        eRefPtr<eGameEntity> made = Spawn(*prototype, Vector3(100, 50, 0));
        // The local pointer lets go when this function returns, while the caller goes on using the
        // man by reference, so he is entered in Spawned() first.
        Spawned().emplace_back(made.Get());
        eHuman* human = dynamic_cast<eHuman*>(made.Get());
        EXPECT_NE(human, nullptr);
        human->SetChassis(new Actor::eChassisFoot());
        Manage(*human, 8, 8, 100);
        // There is one `right` for the whole fixture, and each new man replaces it. Hold must
        // therefore be called for the man made last.
        right = &AddHolder(*human, "hand_right");
        human->AssignBreedName(eTag(breed));
        return *human;
    }
    // Puts one item of the kind into the man's box and then into his right hand. He must come from
    // Man, which gives him both.
    void Hold(eHuman& human, const char* kind)
    {
        Inventory::eItem* item = Item(kind, 1);
        Managers()[&human]->box->Append(item, {0, 0});
        item->SetHolder(right);
    }

    Inventory::eHolder* right = nullptr;
    int men = 0;
};

TEST_F(HumanAbilities, WithoutFilesTheRegistryHoldsTheTenKindsAndALevelledPerkNeedsALevel)
{
    LoadAll();
    const char* names[] = {"avoidance", "melee",  "health", "stamina",       "power",
                           "speed",     "stealth", "vision", "specialvision", "weapon"};
    // Fatal, since the loop goes on to read ten entries by position.
    ASSERT_EQ(Human::AbilityCount(), 10u);
    for (size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(Human::AbilityAt(i).GetName(), names[i]);
        // The position in the registry is also the kind number, so a change in the order of
        // registration shows up here.
        EXPECT_EQ(Human::AbilityAt(i).Kind(), int(i));
    }
    for (const char* leveled : {"avoidance", "melee", "health", "weapon"})
        EXPECT_TRUE(Human::FindAbility(leveled)->IsEmpty()) << leveled;
    EXPECT_FALSE(Human::FindAbility("speed")->IsEmpty());
    EXPECT_EQ(Human::FindAbility("Weapon"), nullptr) << "names compare as written";
    // "weapon" exists but has no levels yet, so a breed that names it cannot be built. "speed"
    // passes the check above because it needs none.
    EXPECT_FATAL(HumanTest::DefineBreed("bad", "{perks {weapon}}"), "No levels in ability \"weapon\"");
}

TEST_F(HumanAbilities, ABadDefinitionIsFatalWithItsFileAndLine)
{
    const struct
    {
        const char* text;
        const char* message;
    } cases[] = {
        {"{good weapon}", "unexpected token"},
        {"{good from \"nothing\"}", "Unknown ability \"nothing\""},
        {"{good from \"Weapon\"}", "Unknown ability \"Weapon\""},
    };
    for (const auto& c : cases) {
        // Every case writes the same bad.set, so both the loaded data and the files of the
        // previous case have to go first.
        Human::ReleaseGameData();
        IOTest::ResetRepositoryFiles();
        Put("/set/ability/bad.set", std::string("\n") + c.text);
        try {
            // A fatal error reaches the test as an exception, so the line after this one runs only
            // when the bad file was accepted.
            Human::LoadAbilities();
            ADD_FAILURE() << c.text;
        } catch (const TestSupport::FatalError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(c.message), std::string::npos) << what;
            EXPECT_NE(what.find("bad.set"), std::string::npos) << what;
        }
    }
}

TEST_F(HumanAbilities, ADerivedAbilityKeepsItsBasesLevelsAndASecondOfOneNameWarns)
{
    Put("/set/ability/a.set", "{weapon {level \"basic\" {default {accuracy 1.5}}}}\n"
                              "{rifle from \"weapon\" {item \"rifle\"} {level \"good\" {default {accuracy 2}}}}\n"
                              "{rifle from \"weapon\" {item \"bolt\"}}");
    // Must exist before the load, since the warning is given while the files are read.
    TestSupport::LogCapture log;
    Human::LoadAbilities();
    EXPECT_TRUE(log.Contains("Ability \"rifle\" is defined again")) << "a second rifle is never found";
    EXPECT_TRUE(log.Contains("a.set"));
    const auto* rifle = dynamic_cast<const Human::eAbility_Leveled<Human::eWeaponLevel>*>(Human::FindAbility("rifle"));
    ASSERT_NE(rifle, nullptr);
    // Two levels also show which rifle was found: the first has the inherited "basic" and its own
    // "good", while the second definition adds no level and would have only one.
    ASSERT_EQ(rifle->levels.size(), 2u);
    EXPECT_EQ(rifle->levels[0].name.Str(), "basic");
    EXPECT_EQ(rifle->levels[1].name.Str(), "good");
    EXPECT_FLOAT_EQ(rifle->levels[1].params.record[Human::PostureCover].accuracy, 2.0f) << "default fills all four";
    Human::eBreed& breed = HumanTest::DefineBreed("marksman", "{perks {rifle \"basic\"}}");
    int index = 0, count = 0;
    // The index counts from 1: "basic" is levels[0] and comes back as 1 of 2.
    ASSERT_TRUE(breed.perks.Entry(0)->GetLevel(index, count));
    EXPECT_EQ(index, 1);
    EXPECT_EQ(count, 2);
}

TEST_F(HumanAbilities, TheWeaponPerkAnswersForTheHeldItemByPosture)
{
    Put("/set/ability/w.set",
        "{carbine from \"weapon\" {item \"bolt\"} {level \"x\" {default {accuracy 5}}}}\n"
        "{rifle from \"weapon\" {item \"rifle\"}\n"
        "  {level \"poor\" {squat {accuracy 0.5}} {default {accuracy 0.7}}}\n"
        "  {level \"good\" {default {accuracy 1.2}} {squat {accuracy 1.4}} {crawl {accuracy 1.6 aim_range 2}}\n"
        "                 {cover {accuracy 1.8}}}}");
    LoadAll();
    // The order of the perks matters here: the carbine, made for the "bolt" item, stands first and
    // has to be passed over when the rifle is held.
    HumanTest::DefineBreed("shooter", "{perks {carbine \"x\"} {rifle \"good\"}}");
    eHuman& man = Man("shooter");
    Human::eParams_Weapon params;
    // Both weapon perks are tied to an item, so with nothing held neither answers, and the
    // parameters keep the values they were constructed with.
    EXPECT_FALSE(man.GetAbilities().Query(Human::eAbilities::KindWeapon, man, params)) << "empty hands";
    EXPECT_FLOAT_EQ(params.accuracy, 1.0f) << "the caller's default stays";

    Hold(man, "rifle");
    const struct
    {
        int pose;
        // Poses and postures are numbered differently: pose 2 reads the squat entry and pose 1 the
        // crawl entry. Pose 3 gives the default 1.2, not the 1.8 of the cover entry.
        float accuracy;
    } poses[] = {{0, 1.2f}, {2, 1.4f}, {1, 1.6f}, {3, 1.2f}};
    for (const auto& c : poses) {
        man.GetChassis().SetPose(c.pose);
        // A new object for each pose, because a value left by the previous query could pass for an
        // answer.
        Human::eParams_Weapon asked;
        // The carbine does not match the rifle: the second Weapon perk answers.
        ASSERT_TRUE(man.GetAbilities().Query(Human::eAbilities::KindWeapon, man, asked)) << c.pose;
        EXPECT_FLOAT_EQ(asked.accuracy, c.accuracy) << "pose " << c.pose;
    }

    // "default" after "squat" overwrites it.
    HumanTest::DefineBreed("clumsy", "{perks {rifle \"poor\"}}");
    // The man and the rifle in his hand stay the same; only the breed changes, and the next query
    // already follows it.
    man.AssignBreedName(eTag("clumsy"));
    // Squatting, he would get 0.5 if the more specific entry won. The entries are applied in file
    // order, so the later default of 0.7 stands.
    man.GetChassis().SetPose(2);
    Human::eParams_Weapon poor;
    ASSERT_TRUE(man.GetAbilities().Query(Human::eAbilities::KindWeapon, man, poor));
    EXPECT_FLOAT_EQ(poor.accuracy, 0.7f);
}

TEST_F(HumanAbilities, AnUnknownLevelWarnsAndEndsTheQueryWithoutAnswer)
{
    Put("/set/ability/h.set", "{health {level \"tough\" 2}} {hardy from \"health\" {level \"x\" 3}}");
    LoadAll();
    TestSupport::LogCapture log;
    // Neither a bad level nor an unknown ability stops the breed from being built. The perk with
    // the bad level keeps its place, and "telepathy" is dropped.
    HumanTest::DefineBreed("odd", "{perks {health \"feeble\"} {hardy \"x\"} {telepathy}}");
    EXPECT_TRUE(log.Contains("invalid level param \"feeble\""));
    EXPECT_TRUE(log.Contains("Unknown ability \"telepathy\", can't create"));
    eHuman& man = Man("odd");
    Human::eParams_Health health;
    // "hardy" is also a health perk and has a valid level worth 3, but the search stops at the
    // first perk of the kind. The value stays at 1.
    EXPECT_FALSE(man.GetAbilities().Query(Human::eAbilities::KindHealth, man, health))
        << "the first health perk answers, even with nothing to give";
    EXPECT_FLOAT_EQ(health.value, 1.0f);
    EXPECT_EQ(man.GetAbilities().Size(), 2u) << "no entry for an unknown ability";

    // Without a breed nothing answers and the defaults stay.
    man.AssignBreedName(eTag());
    Human::eParams_Avoidance avoidance;
    // A value unlike the default, so that the check below would notice a query that resets the
    // parameters without answering.
    avoidance.fire = 0.25f;
    EXPECT_FALSE(man.GetAbilities().Query(Human::eAbilities::KindAvoidance, man, avoidance));
    EXPECT_FLOAT_EQ(avoidance.fire, 0.25f);
}

TEST_F(HumanAbilities, MeleeStrokesReadAsNamesAndSpeedAndStealthNeedNoLevels)
{
    Put("/set/ability/m.set",
        "{melee {level \"boxer\" {strokes \"FIST butt nonsense\"} {agility 1.5} {chance {knockdown_blow 0.25}}}}");
    LoadAll();
    // None of the perks names a level: melee takes the first one of its ability, and the other two
    // have no levels to choose from.
    HumanTest::DefineBreed("boxer", "{perks {melee} {speed} {stealth}}");
    eHuman& man = Man("boxer");
    Human::eParams_Melee melee;
    ASSERT_TRUE(man.GetAbilities().Query(Human::eAbilities::KindMelee, man, melee)) << "the first level by default";
    // "FIST" is matched in spite of its capitals, and the unknown word "nonsense" is left out
    // without an error.
    EXPECT_EQ(Human::eParams_Melee::StrokesText(melee.strokes), "fist butt");
    EXPECT_FLOAT_EQ(melee.agility, 1.5f);
    EXPECT_FLOAT_EQ(melee.knockdownBlow, 0.25f);
    // The level says nothing about strength, so this is the value the parameters started with.
    EXPECT_FLOAT_EQ(melee.strength, 1.0f);
    Human::eParams_Speed speed;
    // Set to 3 so that the check for 1 proves that the perk writes the value and does not merely
    // leave a default alone.
    speed.value = 3.0f;
    ASSERT_TRUE(man.GetAbilities().Query(Human::eAbilities::KindSpeed, man, speed));
    EXPECT_FLOAT_EQ(speed.value, 1.0f) << "Speed without a value keeps the factor 1";
    Human::eParams_Stealth stealth;
    ASSERT_TRUE(man.GetAbilities().Query(Human::eAbilities::KindStealth, man, stealth));
    EXPECT_EQ(stealth.active, 1);
}

// Avoidance draws the same with or without the ability, so a breed never
// shifts the synchronised sequence.
TEST_F(HumanAbilities, ThrownOffDrawsTheSameWithAndWithoutAvoidance)
{
    Put("/set/ability/a.set", "{avoidance {level \"firm\" {drop_weapon 1}}}");
    // The carbine carries the "weapon" tag, which is checked below before the hit is sent.
    PutStuff("carbine", "{item {Tag \"weapon\"} {Inventory {Size 2 1} {Weight 1}}}");
    // The stuff has to be loaded again to take in the carbine, whose file was added only now.
    Stuff::UnloadAll();
    Stuff::LoadAll();
    LoadAll();
    HumanTest::DefineBreed("firm", "{perks {avoidance \"firm\"}}");
    uint32_t counts[2] = {0, 0};
    for (int pass = 0; pass < 2; ++pass) {
        // The first pass runs without the ability and the second with it; the query below confirms
        // that difference before the draws are compared.
        eHuman& man = Man(pass ? "firm" : "");
        Hold(man, "carbine");
        const eStuff* held = Inventory::GetRightHandStuff(&man);
        ASSERT_NE(held, nullptr);
        ASSERT_TRUE(held->allTags.Contains(eTag("weapon"))) << held->allTags.Join(' ');
        Human::eParams_Avoidance avoidance;
        EXPECT_EQ(man.GetAbilities().Query(Human::eAbilities::KindAvoidance, man, avoidance), pass == 1);
        // Both passes start from the same seed with the count at 0, so the count read after the
        // message is the number of draws the hit made. It has to come after the man is made and
        // armed, or draws made there could be counted too.
        XRnd::Current().Restore(77, 0);
        man.SendMessage(eHuman::MsgHitReaction, 2, 0);
        counts[pass] = XRnd::Current().Count();
    }
    EXPECT_EQ(counts[0], counts[1]);
    // Equal counts alone would also pass if the hit drew nothing in either pass.
    EXPECT_EQ(counts[0], 1u);
}

// ---- breeds

TEST_F(HumanAbilities, BreedFilesReadTheirKitAndOnlyTheSecondInventoryCounts)
{
    Put("/set/breed/grunt.set",
        "{breed {behaviour \"soldier\"} {nationality \"demo\"} {portrait \"Grunt\"}\n"
        " {inventory {item \"bolt\"}}\n"
        " {inventory {item \"rifle\" filled} {item \"shell ammo\" 2 1} {item \"brick\" 0.4}\n"
        "            {item \"flask\" filling \"oil\" 3} {item \"canteen\" filled} {in_hands 0}}}");
    Put("/set/breed/Officer.set", "{breed {voice \"gruff\"} {nationality \"demo\"}}");
    LoadAll();
    Human::eBreed& grunt = Breed("grunt");
    EXPECT_EQ(grunt.behaviour.Str(), "soldier");
    // The file says "Grunt"; the path is built in lower case.
    EXPECT_EQ(grunt.GetPortraitPath(), "/interface/scene/portrait/grunt");
    EXPECT_EQ(grunt.GetIconPath(), "");
    EXPECT_EQ(grunt.GetSkin(), "skeleton");
    // The five entries of the second block alone: the "bolt" of the first is replaced, not added
    // to.
    ASSERT_EQ(grunt.inventory.size(), 5u);
    // The entries keep the order of the file, and the checks below and in_hands refer to them by
    // position from 0.
    EXPECT_EQ(grunt.inventory[0].item.Join(' '), "rifle");
    EXPECT_EQ(grunt.inHands, 0);
    // The two numbers after an item are the count and its spread, here 2 and 1.
    EXPECT_FLOAT_EQ(grunt.inventory[1].count, 2.0f);
    EXPECT_FLOAT_EQ(grunt.inventory[1].countSpread, 1.0f);
    EXPECT_EQ(grunt.inventory[3].filling.Join(' '), "oil");
    EXPECT_EQ(grunt.inventory[3].fillingAmount, 3);
    // "filled" on a kind without a filling takes its amount, so nothing loads.
    EXPECT_LE(grunt.inventory[4].fillingAmount, 0);
    EXPECT_EQ(Human::Breeds().Find("officer"), 1) << "capitals in a file name still give a lower-case breed";
    EXPECT_EQ(Human::Breeds().Find("Officer"), -1);

    // 2 +- 1 gives 1 to 3, 0.4 gives nothing.
    std::set<int> seen;
    for (int draw = 0; draw < 40; ++draw) {
        // A new owner and box for each draw, since filling the same box again would add to the kit
        // already in it.
        eRefPtr<eGameEntity> owner = Soldier();
        Inventory::eBox& box = *Manage(*owner, 8, 8, 100).box;
        // With false the count is drawn within its spread; with true, as further down, the spread
        // is ignored and the count of 2 is taken as it is.
        grunt.FillInventory(box, false);
        EXPECT_EQ(Units(box, "brick"), 0);
        seen.insert(Units(box, "shell ammo"));
    }
    // The whole set is compared, so the test fails both when a value never comes up in the forty
    // draws and when one falls outside 1 to 3.
    EXPECT_EQ(seen, (std::set<int>{1, 2, 3}));
    eRefPtr<eGameEntity> exact = Soldier();
    Inventory::eBox& box = *Manage(*exact, 8, 8, 100).box;
    grunt.FillInventory(box, true);
    EXPECT_EQ(Units(box, "shell ammo"), 2);
    // An entry without a number counts as one item.
    EXPECT_EQ(Units(box, "flask"), 1);
}

// A preview's box belongs to no entity: the kit still goes into it, as into
// a soldier's, and a box too small for an entry says so in the count.
TEST_F(HumanAbilities, TheKitFillsABoxOfNoEntityAndCountsWhatDidNotFit)
{
    Put("/set/breed/grunt.set", "{breed {inventory {item \"rifle\"} {item \"shell ammo\" 3} {item \"flask\" filling "
                                "\"oil\" 3} {item \"brick\"}}}");
    LoadAll();
    const Human::eBreed& grunt = Breed("grunt");
    eRefPtr<eGameEntity> owner = Soldier();
    Inventory::eBox& owned = *Manage(*owner, 8, 8, 100).box;
    EXPECT_EQ(grunt.FillInventory(owned, true), 0);

    const struct
    {
        // `left` is the number of the kit's four entries that found no room: two in the box of 2
        // by 2, three in the box of 1 by 1.
        int width, height, left;
    } cases[] = {{8, 8, 0}, {2, 2, 2}, {1, 1, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " by " << c.height);
        eRefPtr<Inventory::eBox> loose = eRefPtr<Inventory::eBox>::Adopt(new Inventory::eBox());
        loose->SetSize(int8_t(c.width), int8_t(c.height));
        // The same size and stack weight as the soldier's box in the first case, so the two can be
        // compared kind by kind.
        loose->SetStackWeight(100);
        // The point of the test rests on this: if the box had an owner, the loop would only repeat
        // the soldier's case.
        ASSERT_EQ(loose->GetOwner(), nullptr);
        EXPECT_EQ(grunt.FillInventory(*loose, true), c.left);
        // Contents are compared only when the whole kit went in; in the small boxes some kinds are
        // missing by design.
        if (c.left == 0)
            for (const char* kind : {"rifle", "shell ammo", "flask", "brick"})
                EXPECT_EQ(Units(*loose, kind), Units(owned, kind)) << kind;
    }
}

TEST_F(HumanAbilities, ABadInventoryWordIsFatalAndTheKitWritesBackTheSame)
{
    // The first text has an unknown word where "item" belongs, the second one after the item's
    // name. Both must stop the load and not be skipped.
    for (const char* text : {"{breed {inventory {gun \"rifle\"}}}", "{breed {inventory {item \"rifle\" loaded}}}"}) {
        Human::ReleaseGameData();
        IOTest::ResetRepositoryFiles();
        Put("/set/breed/bad.set", text);
        EXPECT_FATAL(LoadAll(), "unexpected token");
    }
    Human::ReleaseGameData();
    IOTest::ResetRepositoryFiles();
    // One entry for each form the writer has to keep apart: a count with a spread, "filled", and a
    // named filling with its amount.
    const std::string kit = "{breed {inventory {item \"shell ammo\" 3 1} {item \"flask\" filled} {item \"flask\" filling "
                            "\"oil\" 4} {in_hands 1}}}";
    Put("/set/breed/kit.set", kit);
    LoadAll();
    Human::eBreed& breed = Breed("kit");
    IO::eMemoryStream stream;
    {
        // The writer has a block of its own and is closed inside it, so that the text is complete
        // before the stream is read.
        eSDLWriter writer(stream);
        DDA::SaveAll(breed, writer);
        EXPECT_TRUE(writer.Close());
    }
    // Built from pointer and length, so it does not rely on a terminating zero in the stream.
    const std::string written(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    // The file's own word must come back, not the amount it stands for, or the entry would turn
    // into another form on the first save.
    EXPECT_NE(written.find("filled"), std::string::npos) << written;
    EXPECT_NE(written.find("filling \"oil\" 4"), std::string::npos) << written;
    // Loaded into an empty breed, so whatever it holds afterwards came from the written text.
    Human::eBreed back;
    eSDLReader reader(eSDLSource{written});
    DDA::Load(back, reader);
    ASSERT_EQ(back.inventory.size(), 3u);
    EXPECT_FLOAT_EQ(back.inventory[0].count, 3.0f);
    EXPECT_FLOAT_EQ(back.inventory[0].countSpread, 1.0f);
    // "filled" reads back as 10 for the flask, while the entry with a named filling keeps its own
    // 4.
    EXPECT_EQ(back.inventory[1].fillingAmount, 10);
    EXPECT_EQ(back.inventory[2].fillingAmount, 4);
    EXPECT_EQ(back.inHands, 1);
}

// A reload frees the breeds; a soldier finds his again by name.
TEST_F(HumanAbilities, ASoldierResolvesHisBreedAgainAfterAReload)
{
    Put("/set/ability/h.set", "{health {level \"tough\" 2}}");
    Put("/set/breed/tough.set", "{breed {perks {health \"tough\"}}}");
    LoadAll();
    eHuman& man = Man("tough");
    // Good only until the release below; it is used to show that the breed was found once, and
    // must not be read after that.
    const Human::eBreed* before = man.GetBreed();
    ASSERT_NE(before, nullptr);
    Human::ReleaseGameData();
    // With the breeds gone the soldier answers null and not the old pointer. His breed name stays
    // with him, and that is what the lookup after the reload uses.
    EXPECT_EQ(man.GetBreed(), nullptr);
    LoadAll();
    ASSERT_NE(man.GetBreed(), nullptr);
    EXPECT_EQ(man.GetBreed()->name.Str(), "tough");
    Human::eParams_Health health;
    // Goes one step further than the name: the perks of the reloaded breed answer too, with the 2
    // of the "tough" level in place of the default 1.
    EXPECT_TRUE(man.GetAbilities().Query(Human::eAbilities::KindHealth, man, health));
    EXPECT_FLOAT_EQ(health.value, 2.0f);
}

} // namespace
