// Modifier files over the demo's soldiers: the armour scale and the weapon
// places' accuracy and aim range, what a disabled file, a place pattern, a
// player change and the reset do, entities sharing the default armour, the
// section's text and the reader's errors.
#include "../../scene_battle/SceneFixture.h"
#include "../../support/TestSupport.h"

#include "core/eErrors.h"
#include "data/eDDAService.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "io/eIOStreamMemory.h"
#include "entity/eArmor.h"
#include "entity/eEntityRaw.h"
#include "units/weapons/eStuffWeapon.h"
#include "entity/eGameEntity.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "scene/eSceneIds.h"
#include "scene/eScenePlayers.h"
#include "script/mission/eHelper.h"
#include "script/mission/eHelperModifier.h"
#include "units/actor/eActor.h"
#include "units/weapons/eShooters.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponPlace.h"
#include "units/weapons/eWeaponry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

using namespace Helper;

namespace {

// Scene ids of soldiers in the demo. Blue starts as player 0 and the red ones as player 1,
// counting from zero as SetPlayer does.
constexpr uint16_t kBlue = 0x8000;
constexpr uint16_t kRed = 0x8003;
constexpr uint16_t kRedToo = 0x8004;

// Throws instead of returning null, for an id with no entity as well as for an entity of another
// class, so callers can use the reference at once.
eActor& ActorOf(uint16_t id)
{
    auto* actor = dynamic_cast<eActor*>(Scene::FindEntityById(id));
    if (!actor)
        throw std::runtime_error("no actor " + std::to_string(id));
    return *actor;
}

// What the shots spread by: the wielder's accuracy times the place's scale.
float Accuracy(Actor::Weapon::ePlace& place)
{
    // The result is -1 for an empty place or a weapon that doesn't shoot bullets. No expected
    // accuracy is negative, so such a place can't pass for a scaled one.
    auto* shooter = place.GetWeapon() ? dynamic_cast<Actor::Weapon::eBulletShooter*>(&place.GetWeapon()->GetShooter()) : nullptr;
    return shooter ? shooter->accuracy * place.GetAccuracyScale() : -1.0f;
}

// Looks the actor up by id on each call, so it also works after a reload, when a reference taken
// earlier would point at the old scene.
Actor::Weapon::ePlace& Hand(uint16_t id)
{
    return *ActorOf(id).GetWeaponry().GetPlaces().at(0);
}

class eModifiersTest : public SceneTest::eShippedFixture
{
protected:
    // A ".mod" file of the text under a key of this test alone.
    std::string Put(const std::string& file, const std::string& text)
    {
        // The folder and the key both carry the running test's name, so two tests can use the same
        // file name, as with red.mod, without reading each other's text.
        const std::filesystem::path folder = TestSupport::ScratchFolder(
            std::string("modifiers_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The temporary stream closes at the end of this statement, so the whole text is on disk
        // before the key is registered.
        std::ofstream(folder / file, std::ios::binary) << text;
        const std::string key = std::string("/test/modifiers/") +
                                ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/" + file;
        IO::Repository::RegisterFile((folder / file).string(), IO::RepositoryKey(key));
        return key;
    }
    // A file of the mission's list, loaded.
    eModifierFile& Add(const std::string& key, bool disabled = false)
    {
        // The name has to be set before Load, which finds the file by it. The entry is already in
        // the list when Load fails. Loading applies nothing here: the tests call ApplyAll
        // afterwards.
        auto* file = static_cast<eModifierFile*>(ModifierFiles().CreateItem("file"));
        ModifierFiles().Append(file);
        file->name = key;
        file->disabled = disabled;
        file->Load();
        return *file;
    }
};

// Files count players from one and the code from zero, so "player 2" here is the player that
// SetPlayer(1) gives.
const char* const kRedArmour =
    "{modifiers {modifier {name \"red\"} {filter {include {player {player 2}}}} {parameters {armor {scale 0.5}}}}}";

} // namespace

// Each case loads one file, applies it, compares four values, then empties the list and applies
// again to return to the base values. The cases are thus independent of their order.
TEST_F(eModifiersTest, ApplyingFollowsFilesPatternsPlayersAndTheReset)
{
    StartDemo();
    // The demo brings a modifier file of its own that halves red's armour. Left in the list, it
    // would make the disabled file case read 0.5 instead of 1.
    ModifierFiles().Clear();
    Actor::Weapon::ePlace& hand = Hand(kBlue);
    ASSERT_GT(Accuracy(hand), 0.0f) << "a bullet weapon in the hand";
    // The base for every range check below. It must be above zero, or any factor would seem to
    // fit.
    const float range = hand.GetWeapon()->GetParams().aimRange;
    ASSERT_GT(range, 0.0f);
    // An unnamed place beside the hand.
    Actor::Weapon::ePlace& unnamed = ActorOf(kBlue).GetWeaponry().AddPlace(eTag());
    // A new place has no weapon and would read -1. Copying the hand's item gives both places the
    // same base, so they differ only in name.
    unnamed.EnsureWeapon().CopyItemFrom(*hand.GetWeapon());
    ASSERT_GT(Accuracy(unnamed), 0.0f);

    struct Case
    {
        const char* what;
        const char* text;
        bool disabled;
        // The accuracies are final values, equal to the scale because the soldier's own accuracy
        // is 1. rangeFactor is a multiple of the base range, and redArmour is the armour factor
        // itself.
        float handAccuracy, unnamedAccuracy, rangeFactor, redArmour;
    };
    // Repeated parameters combine differently. Both range patterns match the hand, giving 2 * 1.5
    // = 3, while accuracy scales of 2 and then 0.8 leave 0.8, not 1.6. In the last case no entity
    // belongs to player 9, so none of the scales of 3 may show.
    const Case cases[] = {
        {"a disabled file", kRedArmour, true, 1, 1, 1, 1},
        {"armour by player", kRedArmour, false, 1, 1, 1, 0.5f},
        {"two aim ranges multiply",
         "{modifiers {modifier {parameters {aim_range {place \"*\"} {scale 2}} {aim_range {place \"hand*\"} {scale 1.5}}}}}",
         false, 1, 1, 3, 1},
        {"\"*\" reaches every place",
         "{modifiers {modifier {parameters {accuracy {place \"*\"} {scale 1.2}}}}}", false, 1.2f, 1.2f, 1, 1},
        {"an empty pattern only the unnamed place",
         "{modifiers {modifier {parameters {accuracy {scale 1.4}}}}}", false, 1, 1.4f, 1, 1},
        {"later accuracy overwrites",
         "{modifiers {modifier {parameters {accuracy {place \"*\"} {scale 2}} {accuracy {place \"*\"} {scale 0.8}}}}}",
         false, 0.8f, 0.8f, 1, 1},
        {"no match resets",
         "{modifiers {modifier {filter {include {player {player 9}}}} {parameters {armor {scale 3}} {accuracy {place \"*\"} {scale 3}}}}}",
         false, 1, 1, 1, 1},
    };
    int index = 0;
    for (const Case& c : cases) {
        // The index gives every case its own file and key, case0.mod to case6.mod, so no case can
        // pick up the text of the one before.
        eModifierFile& file = Add(Put("case" + std::to_string(index++) + ".mod", c.text), c.disabled);
        EXPECT_EQ(file.modifiers.Size(), 1u) << c.what << ": loaded even when disabled";
        ModifierFiles().ApplyAll();
        EXPECT_FLOAT_EQ(Accuracy(hand), c.handAccuracy) << c.what;
        EXPECT_FLOAT_EQ(Accuracy(unnamed), c.unnamedAccuracy) << c.what;
        EXPECT_FLOAT_EQ(hand.GetWeapon()->GetParams().aimRange, range * c.rangeFactor) << c.what;
        EXPECT_FLOAT_EQ(ActorOf(kRed).GetArmor().factor, c.redArmour) << c.what;
        ModifierFiles().Clear();
        // Applying an empty list is what restores the base values.
        ModifierFiles().ApplyAll();
        EXPECT_FLOAT_EQ(Accuracy(hand), 1.0f) << c.what << ": reset";
        EXPECT_FLOAT_EQ(hand.GetWeapon()->GetParams().aimRange, range) << c.what << ": reset";
        EXPECT_FLOAT_EQ(ActorOf(kRed).GetArmor().factor, 1.0f) << c.what << ": reset";
    }
}

TEST_F(eModifiersTest, APlayerChangeAppliesAgain)
{
    StartDemo();
    ModifierFiles().Clear();
    eModifierFile& file = Add(Put("red.mod", kRedArmour));
    ModifierFiles().ApplyAll();
    ASSERT_FLOAT_EQ(ActorOf(kRed).GetArmor().factor, 0.5f);
    // The actor's own change of player reaches the filter at once.
    ActorOf(kBlue).SetPlayer(1);
    // Nothing calls ApplyAll between SetPlayer and this check, so the change of player alone must
    // run the filter again, and likewise on the way back to player 0.
    EXPECT_FLOAT_EQ(ActorOf(kBlue).GetArmor().factor, 0.5f);
    ActorOf(kBlue).SetPlayer(0);
    EXPECT_FLOAT_EQ(ActorOf(kBlue).GetArmor().factor, 1.0f);
    // A change of the current player applies every file again.
    static_cast<eModifierParamaterArmor*>(file.modifiers.Item(0)->parameters.Item(0))->scale = 0.25f;
    // The scale was changed in the loaded object and not in red.mod, so 0.25 shows that the files
    // are applied again without being read again. It also shows a start from the unscaled armour:
    // on top of the earlier 0.5 it would be 0.125.
    Scene::SetCurrentPlayer(1);
    EXPECT_FLOAT_EQ(ActorOf(kRed).GetArmor().factor, 0.25f);
}

TEST_F(eModifiersTest, EntitiesSharingTheDefaultArmourAreScaledApart)
{
    StartDemo();
    ModifierFiles().Clear();
    // Applied with an empty list to take off what the demo's own file had set before the two
    // entities are examined.
    ModifierFiles().ApplyAll();
    // The cottage (in the zone "village") and the charged crate declare no armour.
    eGameEntity* scaled = Scene::FindEntityById(0x8010);
    eGameEntity* other = Scene::FindEntityById(0x800c);
    ASSERT_NE(scaled, nullptr);
    ASSERT_NE(other, nullptr);
    // Without an armour of its own an entity reads the shared record. Both must start that way, or
    // the test would not show that scaling one leaves the other alone.
    ASSERT_EQ(scaled->GetOwnArmor(), nullptr);
    ASSERT_EQ(other->GetOwnArmor(), nullptr);
    Add(Put("village.mod", "{modifiers {modifier {filter {include {zone {zone \"village\"}}}} {parameters {armor {scale 0.5}}}}}"));
    ModifierFiles().ApplyAll();
    EXPECT_FLOAT_EQ(scaled->GetArmor().factor, 0.5f);
    EXPECT_NE(scaled->GetOwnArmor(), nullptr) << "a copy of its own";
    EXPECT_FLOAT_EQ(other->GetArmor().factor, 1.0f) << "the other entity still reads the shared record";
    // Had the scale been written to the shared record, this and the crate's factor would both be
    // 0.5.
    EXPECT_FLOAT_EQ(Entity::eArmor::SharedEmpty().factor, 1.0f);
    EXPECT_EQ(other->GetOwnArmor(), nullptr) << "the reset writes nothing shared";
}

TEST_F(eModifiersTest, MissingFilesWarnAndWrongSignaturesNameTheFile)
{
    StartDemo();
    ModifierFiles().Clear();
    TestSupport::LogCapture log;
    // A bare name is looked up in the map's folder. A missing file there costs only a warning and
    // leaves an entry without modifiers.
    eModifierFile& missing = Add("gone.mod");
    EXPECT_EQ(missing.modifiers.Size(), 0u);
    EXPECT_TRUE(log.Contains("File \"/map/single/demo/demo/gone.mod\" not found"));
    const std::string wrong = Put("wrong.mod", "{modifier {modifier}}");
    // The root is "modifier" where "modifiers" is expected. Unlike a missing file this is a fatal
    // error, and its text must name the file.
    EXPECT_FATAL(Add(wrong), "wrong.mod");
    // Names that climb out with ".." are refused as names, both relative to the map and with
    // leading slashes, instead of being reported as not found.
    EXPECT_FATAL(Add("../../etc/passwd.mod"), "Bad resource name");
    EXPECT_FATAL(Add("//../etc/passwd.mod"), "Bad resource name");
}

TEST_F(eModifiersTest, TheSectionKeepsItsFilesAndTheirState)
{
    StartDemo();
    ModifierFiles().Clear();
    const std::string key = Put("red.mod", kRedArmour);
    TestSupport::LogCapture log;
    Add(key);
    Add("gone.mod", true);
    IO::eMemoryStream stream(256);
    {
        // The writer is closed and destroyed before the stream's bytes are read.
        eSDLWriter writer(stream);
        WriteSections(writer, MissionPart);
        writer.Close();
    }
    // The length is passed along because the bytes are not taken to end in a zero.
    const std::string text(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    // Drops whatever the mission part writes before this section. If the section were absent,
    // substr would throw and the test would fail here.
    const std::string section = text.substr(text.find("{modifiers"));
    // Emptied so that the two files counted below can only come from the text.
    ModifierFiles().Clear();
    eSDLReader reader(eSDLSource{section});
    ReadSections(reader);
    ASSERT_EQ(ModifierFiles().Size(), 2u) << section;
    EXPECT_EQ(ModifierFiles().Item(0)->modifiers.Size(), 1u) << "loaded with the section";
    EXPECT_FALSE(ModifierFiles().Item(0)->disabled);
    EXPECT_TRUE(ModifierFiles().Item(1)->disabled) << section;
    EXPECT_EQ(ModifierFiles().Item(1)->name, "gone.mod") << "a bare name stays bare";
    EXPECT_EQ(ModifierFiles().Item(1)->GetPath(), "/map/single/demo/demo/gone.mod");
}

TEST_F(eModifiersTest, TheDemoFileScalesRedsArmourFromTheLoadAndAfterAPlayerChange)
{
    StartDemo();
    ASSERT_EQ(ModifierFiles().Size(), 1u);
    EXPECT_EQ(ModifierFiles().Item(0)->modifiers.Size(), 2u);
    // No ApplyAll has been called here, so these values come from loading the demo.
    EXPECT_FLOAT_EQ(ActorOf(kRed).GetArmor().factor, 0.5f);
    EXPECT_FLOAT_EQ(ActorOf(kRedToo).GetArmor().factor, 0.5f);
    EXPECT_FLOAT_EQ(ActorOf(kBlue).GetArmor().factor, 1.0f);
    EXPECT_FLOAT_EQ(Accuracy(Hand(kBlue)), 1.2f);
    EXPECT_FLOAT_EQ(Accuracy(Hand(kRed)), 1.0f);
    RunQuants(5);
    Scene::SetCurrentPlayer(1);
    EXPECT_FLOAT_EQ(ActorOf(kRed).GetArmor().factor, 0.5f);
    // Still 1.2 and not 1.44: applying again must not multiply onto the earlier result. The same
    // holds for red's armour, which would drop to 0.25.
    EXPECT_FLOAT_EQ(Accuracy(Hand(kBlue)), 1.2f);
    Scene::SetCurrentPlayer(0);
    ASSERT_TRUE(SaveAndReload("@/profiles/tester/save/modifiers_demo/"));
    EXPECT_FLOAT_EQ(ActorOf(kRed).GetArmor().factor, 0.5f) << "a saved game finds the file beside its map";
    EXPECT_FLOAT_EQ(Accuracy(Hand(kBlue)), 1.2f);
    // The editor's path in the map's folder keeps the bare name, loads and applies.
    ModifierFiles().Clear();
    ModifierFiles().ApplyAll();
    ASSERT_FLOAT_EQ(ActorOf(kRed).GetArmor().factor, 1.0f);
    eModifierFile& edited = Add("");
    // SetPath does the loading and applying itself, as neither Load nor ApplyAll follows before
    // the checks.
    edited.SetPath("/map/single/demo/demo/demo.mod");
    EXPECT_EQ(edited.name, "demo.mod");
    EXPECT_EQ(edited.modifiers.Size(), 2u);
    EXPECT_FLOAT_EQ(ActorOf(kRed).GetArmor().factor, 0.5f);
}

// The reset gives a place its definition's aim range: that of the raw
// definition's place of the same name when it holds its own sets, not the
// weapon description's shared ones.
TEST_F(eModifiersTest, TheResetRestoresTheDefinitionsOwnAimRange)
{
    StartDemo();
    ModifierFiles().Clear();
    eActor& blue = ActorOf(kBlue);
    // The raw entity is the definition the soldier was made from. The test tunes it while the
    // soldier in the scene keeps the values it already has.
    auto* raw = eActor::Cast(Entity::FindRawEntity(blue.GetDefinitionName()));
    ASSERT_NE(raw, nullptr);
    Actor::Weapon::ePlace* rawHand = nullptr;
    for (Actor::Weapon::ePlace* place : raw->GetWeaponry().GetPlaces())
        if (place && place->GetName() == Hand(kBlue).GetName())
            rawHand = place;
    ASSERT_NE(rawHand, nullptr);
    // The demo's soldiers take their rifles from their kit: the definition's
    // hand is given one of its own, as a definition with a "Weapon" has.
    if (!rawHand->GetWeapon())
        rawHand->EnsureWeapon().CopyItemFrom(*Hand(kBlue).GetWeapon());
    // Both hands must hold the same kind of weapon, so that the base range is the same for the two
    // until the definition is tuned.
    ASSERT_EQ(rawHand->GetWeapon()->GetDescription(), Hand(kBlue).GetWeapon()->GetDescription());
    const float shared = Hand(kBlue).GetWeapon()->GetParams().aimRange;
    // The definition tunes its hand's sets.
    rawHand->GetWeapon()->SetPrivateParams(true);
    // Every set is raised, the default and those by ammo, so the result does not depend on which
    // one GetParams picks for the loaded ammo.
    eStuffWeapon::eParamsByAmmo& defined = *rawHand->GetWeapon()->GetPrivateParams();
    if (defined.defaultSet)
        defined.defaultSet->aimRange = shared + 100.0f;
    for (eStuffWeapon::eTaggetParameters& entry : defined.entries)
        if (entry.params)
            entry.params->aimRange = shared + 100.0f;
    Add(Put("range.mod", "{modifiers {modifier {parameters {aim_range {place \"*\"} {scale 2}}}}}"));
    ModifierFiles().ApplyAll();
    // With a shared range of 50 the steps read 100 here, 150 after the reset and 50 once the
    // definition's own sets are gone. Scaling from the definition would give 300 here.
    EXPECT_FLOAT_EQ(Hand(kBlue).GetWeapon()->GetParams().aimRange, shared * 2.0f) << "scaled from the copy it had";
    ModifierFiles().Clear();
    ModifierFiles().ApplyAll();
    EXPECT_FLOAT_EQ(Hand(kBlue).GetWeapon()->GetParams().aimRange, shared + 100.0f) << "the definition's own value";
    rawHand->GetWeapon()->SetPrivateParams(false);
    // Without a tuned definition place the description's value comes back.
    ModifierFiles().ApplyAll();
    EXPECT_FLOAT_EQ(Hand(kBlue).GetWeapon()->GetParams().aimRange, shared);
}
