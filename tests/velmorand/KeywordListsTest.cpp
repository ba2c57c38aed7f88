// The keyword lists of every structured-text reader, held against their
// tables: owner, ids and names in registration order, spelled as the
// readers' writers write them. A list whose reader is built is checked
// after the start-up table has run; a list whose reader comes later stands
// in kExpectedLater with the module that brings it, and moves into kBuilt
// (with the function that gives its list) when that module lands. Lists
// that keep words beyond their table for saved games name them in
// kSavedStateAdditions; those words follow the table's, in id order.
#include "app/velmorand/eStartupTable.h"
#include "units/actor/eTalkExtender.h"
#include "units/actor/eTalkScanner.h"
#include "animation/eBone.h"
#include "animation/eBoneAnimationSystem.h"
#include "animation/eBoneState.h"
#include "animation/eIkBone.h"
#include "animation/eView.h"
#include "data/eSDLKeyword.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "device/eDeviceSoundChannel.h"
#include "entity/eArmor.h"
#include "entity/eColliderProfiles.h"
#include "entity/eEntity.h"
#include "entity/eFXEntity.h"
#include "entity/eGameEntity.h"
#include "entity/eMaterials.h"
#include "entity/eSkeleton.h"
#include "entity/eVolume.h"
#include "entity/extenders/eBurning.h"
#include "entity/extenders/eLandExtender.h"
#include "entity/extenders/eLandPatchExtender.h"
#include "entity/extenders/eMineExtender.h"
#include "game_ui/control/ePlayerActions.h"
#include "entity/extenders/eSpeakerExtender.h"
#include "entity/interaction/eInteractionEntity.h"
#include "entity/physics/eBoarder.h"
#include "entity/physics/ePlacement.h"
#include "geometry/eBoundingObject.h"
#include "io/eIOStreamMemory.h"
#include "io/resource/eMod.h"
#include "io/resource/eResource.h"
#include "render/eMaterialKeywords.h"
#include "render/images/eBitmap.h"
#include "render/particles/eParticleSystem.h"
#include "render/text/eTextFont.h"
#include "scene/battle/eEntityManager.h"
#include "scene/eSceneFader.h"
#include "scene/eSceneKeywords.h"
#include "ai/humans/eHuman.h"
#include "ai/humans/eHumanSimulator.h"
#include "units/actor/eActor.h"
#include "units/actor/eActorComponent.h"
#include "units/actor/eFsm.h"
#include "units/actor/eSquad.h"
#include "game_ui/control/eGameControl.h"
#include "units/damage/eBlastwave.h"
#include "units/eActorParts.h"
#include "units/damage/eDamageEffects.h"
#include "units/damage/eFireEffect.h"
#include "units/chassis/eChassisAirborne.h"
#include "units/chassis/eChassisWater.h"
#include "units/chassis/eTracks.h"
#include "units/extenders/eRailway.h"
#include "units/extenders/eStuffExtender.h"
#include "units/extenders/eVitalityExtender.h"
#include "units/sensing/eActorSensor.h"
#include "units/inventory/eInventoryBox.h"
#include "units/inventory/eInventoryHolder.h"
#include "units/inventory/eInventoryOperation.h"
#include "units/inventory/eStuff.h"
#include "units/inventory/eStuffParts.h"
#include "units/weapons/eStuffKinds.h"
#include "units/weapons/eWeaponry.h"
#include "visuals/eDecalView.h"
#include "visuals/eLightView.h"
#include "visuals/eParticleView.h"
#include "visuals/eSpriteView.h"
#include "KeywordTables.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using KeywordTables::eKeywordTable;
using KeywordTables::kTables;
using KeywordTables::kSavedStateAdditions;

using eListFunction = const eSDLKeyword* (*)();

// Ties an owner to the function that hands out its registered list. The function's address is
// stored, not the list itself, because kBuilt is set up before SetUpTestSuite has run the
// registrations; the tests call it only afterwards.
struct eBuilt
{
    // Must match an owner in kTables character for character, case included. A misspelled owner
    // has no table: the placement test then fails, and the matching test stops at its ASSERT.
    const char* owner;
    // Returns the head of a chain that Walk follows through Next(). Call it from a test body only,
    // once the start-up registrations have run.
    eListFunction list;
};

// The lists of the readers that are built.
const eBuilt kBuilt[] = {
    {"unit talk", &Actor::TalkKeywords},
    {"talk conditions", &Actor::TalkSituationKeywords},
    {"scene fader", &Scene::Fader::FaderKeywords},
    {"eHuman", &Human::HumanKeywords},
    {"human body simulator", &Human::SimulatorKeywords},
    {"eScene", &Scene::SceneFileKeywords},
    {"generic game-entity volume", &Entity::VolumeKeywords},
    {"collider profiles", &Entity::ColliderKeywords},
    {"eFXEntity", &Entity::FXEntityKeywords},
    {"eGameEntity", &eGameEntity::GameKeywords},
    {"eEntity", &eEntity::Keywords},
    {"Entity::eManager", &Entity::EntityManagerKeywords},
    {"eSkeleton", &eSkeleton::Keywords},
    {"Entity::ePlacer", &Entity::PlacerKeywords},
    {"Entity::eBoarder", &Entity::BoarderKeywords},
    {"interaction info", &Interaction::InfoKeywords},
    {"interaction data of a game entity", &Interaction::HandlerKeywords},
    {"Entity::eLandExtender", &Entity::LandKeywords},
    {"Entity::eSpeakerExtender", &Entity::SpeakerKeywords},
    {"Entity::eLandGrassExtender", &Entity::GrassKeywords},
    {"Entity::eLandHeightmapExtender", &Entity::HeightmapKeywords},
    {"Entity::eStuffExtender", &Entity::StuffExtenderKeywords},
    {"Entity::eMineExtender", &Entity::MineKeywords},
    {"Entity::eRailway", &Entity::RailwayKeywords},
    {"Actor::eChassisAirborne", &Actor::AirborneKeywords},
    {"Actor::eTrack", &Actor::TrackKeywords},
    {"Actor::eChassisWater", &Actor::WaterKeywords},
    {"Actor::eChassisTorpedo", &Actor::TorpedoKeywords},
    {"Entity::eLandPatchExtender", &Entity::LandPatchKeywords},
    {"Entity::eBurning", &Entity::BurningKeywords},
    {"Actor::eVitalityExtender", &Actor::VitalityKeywords},
    {"Actor::eSensor", &Actor::SensorKeywords},
    {"damage materials", &Entity::DamageMaterialKeywords},
    {"Stuff::eThrowable", &Stuff::ThrowableKeywords},
    {"Inventory::eHolder", &Inventory::eHolder::Keywords},
    {"Damage::eEffect", &Damage::EffectKeywords},
    {"Inventory::eHolderArmor", &Inventory::eHolderArmor::Keywords},
    {"Stuff::eSpecial", &Stuff::eSpecial::Keywords},
    {"eStuff", &Stuff::StuffKeywords},
    {"Damage::eEffectFire", &Damage::eEffectFire::Keywords},
    {"Stuff::eSpecial_Weapon", &Stuff::eSpecial_Weapon::Keywords},
    {"game-entity armour", &Entity::eArmor::Keywords},
    {"Damage::eEffectBlastwave", &Damage::eEffectBlastwave::Keywords},
    {"Inventory::eBox", &Inventory::eBox::Keywords},
    {"Inventory::eOperation", &Inventory::OperationKeywords},
    {"actor components", &Actor::ComponentKeywords},
    {"eActor", &eActor::ActorKeywords},
    {"Actor::eBrain", &Actor::BrainKeywords},
    {"Actor::eFsm", &Actor::eFsm::Keywords},
    {"squads", &Actor::SquadKeywords},
    {"eResource", &eResource::Keywords},
    {"Mod::eMod", &Mod::eMod::Keywords},
    {"bounding objects", &BoundingObjectKeywords},
    {"saved bone state", &BoneState::Keywords},
    {"bone animation system", &Bone::AnimationKeywords},
    {"eBone", &eBone::Keywords},
    {"eParametricBone", &eParametricBone::Keywords},
    {"eSingleParameterIkBone", &eSingleParameterIkBone::Keywords},
    {"eSocketBone", &eSocketBone::Keywords},
    {"eParticleView", &eParticleView::Keywords},
    {"eLightView", &eLightView::Keywords},
    {"eView", &eView::Keywords},
    {"eSpriteView", &eSpriteView::Keywords},
    {"eDecalView", &eDecalView::DecalKeywords},
    {"sound folder settings", &Device::Sound::FolderKeywords},
    {"Render::eTwoTextureMorphMaterial", &Render::MorphKeywords},
    {"Render::eTwoTextureMultiplyMaterial", &Render::MultiplyKeywords},
    {"Render::eTwoTextureBlendMaterial", &Render::BlendKeywords},
    {"Render::eEnvmapMaterial", &Render::EnvmapKeywords},
    {"Render::eWaterMaterial", &Render::WaterKeywords},
    {"Render::eBumpSpecularMaterial", &Render::BumpKeywords},
    {"Render::eMaterial", &Render::BaseMaterialKeywords},
    {"eBitmap", &Bitmap::BitmapKeywords},
    {"eFont", &eFont::Keywords},
    {"eFontMono", &eFontMono::Keywords},
    {"eFontHQ", &eFontHQ::Keywords},
    {"ParticleSystem::eVisualizer", &ParticleSystem::VisualizerKeywords},
    {"ParticleSystem::eEntityGenerator", &ParticleSystem::EntityGeneratorKeywords},
    {"ParticleSystem::eMover", &ParticleSystem::MoverKeywords},
    {"ParticleSystem::eGenerator", &ParticleSystem::GeneratorKeywords},
    {"eParticleManager", &ParticleSystem::ManagerKeywords},
    {"saved particles", &ParticleSystem::SavedParticleKeywords},
    {"Actor::eWeaponry", &Actor::Weapon::WeaponryKeywords},
    {"Actor::Weapon::ePlace", &Actor::Weapon::PlaceKeywords},
    {"Interface::Action::eGeneric", &Interface::Action::GenericKeywords},
    {"Interface::Action::eActionSquad", &Interface::Action::ActionSquadKeywords},
    {"eGameControl active-entity state", &GameControl::ControlKeywords},
};

// Has no list function, so an entry here takes part in the placement count and in the skip message
// but is never compared word by word.
struct eLater
{
    // Follows the same exact-match rule as eBuilt::owner. When a list moves to kBuilt its entry
    // here has to go, since an owner standing in both groups counts 2 and fails.
    const char* owner;
    // Free text for the skip message; no check depends on it.
    const char* comesWith;
};

// The lists whose readers are not built yet, with what brings them.
const eLater kExpectedLater[] = {
    {"Actor::eChassis::eSwitchCondition", "Chassis and locomotion"},
    {"Actor::eChassisFoot", "Chassis and locomotion"},
    {"Actor::eChassis", "Chassis and locomotion"},
    {"Actor::eChassisHumanCarrier", "Chassis and locomotion"},
    {"Actor::eChassisManager", "Chassis and locomotion"},
    {"Actor::eChassisRailway", "Chassis and locomotion"},
    {"Actor::eChassisVehicle", "Chassis and locomotion"},
    {"Actor::Weapon::eModifier", "Weapons"},
    {"eStuffBullet", "Weapons"},
    {"eStuffWeaponBullet", "Weapons"},
    {"eStuffWeapon", "Weapons"},
    {"bullets in flight", "Weapons"},
    {"unmasking rules", "Sensing and vision"},
    {"scene cover base", "Cover and path planning"},
    {"path-planner profiles", "Cover and path planning"},
    {"Actor::eCover", "Cover and path planning"},
    {"Actor::eVehicleBrain", "Brains, targeting and talk"},
    {"eStuffSkin", "Humans"},
    {"melee blows", "Humans"},
    {"Helper::ePointed", "Mission scripting core"},
    {"Helper::eZone", "Mission scripting core"},
    {"Helper::eZoneCircle", "Mission scripting core"},
    {"waypoint iterator", "Mission scripting core"},
    {"Helper::eZonePolygonal", "Mission scripting core"},
    {"Helper::eWaypoint", "Mission scripting core"},
    {"Helper::eCondition", "Mission commands and selection"},
    {"Interface::Action::eCustom", "Game control and player actions"},
    {"Interface::Action::eFortify", "Game control and player actions"},
    {"minimap settings", "HUD and command panel"},
    {"page locations", "Front end"},
};


// The common form of both sides of the comparison: Parse makes these from the tables' text and
// Walk makes them from the registered nodes.
struct eKeywordEntry
{
    // Unique within one list only; the same number names different words in different lists.
    int32_t id;
    // Kept in the spelling of its source, because the comparison with the table is case-sensitive
    // even though lookups ignore case.
    std::string name;
    bool operator==(const eKeywordEntry&) const = default;
};

// Splits the text at each bar and every item at its first blank, keeping the order. "51 State|52
// Start" gives {51, "State"} and {52, "Start"}. An empty text gives an empty vector, and a bar at
// the very end adds no item.
std::vector<eKeywordEntry> Parse(const char* text)
{
    std::vector<eKeywordEntry> entries;
    std::stringstream stream(text);
    std::string item;
    while (std::getline(stream, item, '|')) {
        // Only the first blank separates, so later blanks would stay in the name. An item without
        // a blank gives npos, and npos + 1 wraps to 0: "State" alone would become id 0 with the
        // name "State".
        const size_t blank = item.find(' ');
        // atoi reports no error and gives 0 for text that is not a number. A mistyped id therefore
        // shows up through the rising-id check or the comparison with the registered list, not
        // here.
        entries.push_back({std::atoi(item.substr(0, blank).c_str()), item.substr(blank + 1)});
    }
    return entries;
}

// Copies a registered chain into entries in chain order, which lets the comparison check the order
// as well as the contents. A null list gives an empty vector.
std::vector<eKeywordEntry> Walk(const eSDLKeyword* list)
{
    std::vector<eKeywordEntry> entries;
    // The chain ends at a null Next(), and the nodes are only read.
    for (const eSDLKeyword* node = list; node; node = node->Next())
        entries.push_back({node->Id(), node->Name()});
    return entries;
}

// Turns a list back into the tables' notation, so that a failed comparison prints both lists in
// full as readable text. The result ends with a bar, as in "51 State|52 Start|"; both sides go
// through here, so the extra bar cancels out.
std::string Show(const std::vector<eKeywordEntry>& entries)
{
    std::string text;
    for (const eKeywordEntry& entry : entries)
        text += std::to_string(entry.id) + " " + entry.name + "|";
    return text;
}

// Linear search over a half-open range, shared by the main tables and the additions. It returns
// the first match, so a second table with the same owner would never be reached, and null when
// there is none.
const eKeywordTable* FindTable(const eKeywordTable* begin, const eKeywordTable* end, const std::string& owner)
{
    // One side is a std::string, so this compares the characters and not the addresses of two
    // literals.
    const eKeywordTable* found = std::find_if(begin, end, [&](const eKeywordTable& t) { return owner == t.owner; });
    // The end pointer must not be read, so it is turned into null for the callers to test.
    return found == end ? nullptr : found;
}

// For a built or waiting list null is an error, and the callers check for it before they use the
// result.
const eKeywordTable* TableOf(const std::string& owner)
{
    return FindTable(std::begin(kTables), std::end(kTables), owner);
}

// Null is an ordinary answer here: "eEntity", for example, has a table but no additions.
const eKeywordTable* AdditionsOf(const std::string& owner)
{
    return FindTable(std::begin(kSavedStateAdditions), std::end(kSavedStateAdditions), owner);
}

// Groups the tests that need the registered lists. The registrations are made once for the whole
// suite, so the tests share them and must leave them unchanged.
class KeywordLists : public ::testing::Test
{
protected:
    // GoogleTest calls this once, before the first test of the suite. The functions in kBuilt are
    // called only after it.
    static void SetUpTestSuite() { Velmorand::RunStartupRegistrations(); }
    // Runs once after the last test of the suite, so no test may depend on a list pointer kept
    // beyond its own run.
    static void TearDownTestSuite() { Velmorand::RunStartupReleases(); }
};

} // namespace

// The tables themselves: each list once, in exactly one of the two groups;
// names distinct ignoring case and ids rising within a list, as the readers'
// lookups need.
TEST_F(KeywordLists, EveryTableIsWellFormedAndPlacedOnce)
{
    // Counts how often each owner is placed across the two groups. Reading with operator[] further
    // down adds missing owners with 0, and the size check after the loop relies on that.
    std::map<std::string, int> placed;
    for (const eBuilt& built : kBuilt)
        ++placed[built.owner];
    // Adds to the same counters as the loop above, so an owner present in both groups reaches 2
    // and is caught just like one listed twice in a single group.
    for (const eLater& later : kExpectedLater)
        ++placed[later.owner];
    // Adds up the tables' own words only; the saved-state additions are not part of this total.
    size_t keywords = 0;
    for (const eKeywordTable& table : kTables) {
        // Fails with 0 for a table nobody placed and with 2 or more for one placed repeatedly. The
        // lookup also enters an unplaced owner into the map.
        EXPECT_EQ(placed[table.owner], 1) << table.owner;
        const std::vector<eKeywordEntry> entries = Parse(table.keywords);
        keywords += entries.size();
        // Made afresh for each table, because a name may recur in other lists: "Diffuse1" stands
        // in three material lists. Only a repeat within one list is an error.
        std::set<std::string> folded;
        for (size_t i = 0; i < entries.size(); ++i) {
            // A copy is folded, so that the messages below can still show the table's own
            // spelling.
            std::string name = entries[i].name;
            // The cast to unsigned char is needed because tolower is undefined for negative
            // values, which a plain char can hold.
            for (char& c : name)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            // insert gives false in second when the folded name is already there, so "Tag" and
            // "tag" in one list would collide here.
            EXPECT_TRUE(folded.insert(name).second) << table.owner << ": " << entries[i].name;
            // The first entry has no predecessor to compare with.
            if (i > 0) {
                // Strictly less, so a repeated id fails too. Gaps are allowed: the boarder list
                // goes from 282 straight to 284.
                EXPECT_LT(entries[i - 1].id, entries[i].id) << table.owner << ": " << entries[i].name;
            }
        }
    }
    // By now the map holds the placed owners and the tables' owners together. A larger size means
    // a placed owner without a table; a smaller one means two tables share an owner.
    EXPECT_EQ(placed.size(), std::size(kTables)) << "an owner without a table";
    // A fixed total, so that a table dropped together with its entry in a group does not pass
    // unnoticed. It is the 87 built lists plus the 30 waiting ones, and moving a list between the
    // groups leaves it unchanged.
    EXPECT_EQ(std::size(kTables), 117u);
    // Guards the words in the same way: a lost word or a lost separator changes the sum. Adding a
    // word to a table means raising this number; adding a saved-state word does not.
    EXPECT_EQ(keywords, 1061u);
    // Additions extend a table, so an owner without one would be a misspelling. This also covers
    // additions of lists that are still waiting, which the next test does not visit.
    for (const eKeywordTable& extra : kSavedStateAdditions)
        EXPECT_NE(TableOf(extra.owner), nullptr) << extra.owner;
}

// Each built reader's list, as registered by the start-up table: the
// table's words, then the saved-state words, in order, ids and spelling.
TEST_F(KeywordLists, EveryBuiltListMatchesItsTable)
{
    // Only lists with a reader are compared; the waiting ones have no function to call.
    for (const eBuilt& built : kBuilt) {
        const eKeywordTable* table = TableOf(built.owner);
        // ASSERT and not EXPECT, because the pointer is used on the next line. A missing table
        // therefore ends this test before the remaining lists are compared.
        ASSERT_NE(table, nullptr) << built.owner;
        std::vector<eKeywordEntry> expected = Parse(table->keywords);
        // Lists without additions skip this block and are compared with their table alone.
        if (const eKeywordTable* extra = AdditionsOf(built.owner)) {
            const std::vector<eKeywordEntry> more = Parse(extra->keywords);
            // Compares the two ids at the seam, for "eHuman" 108 StandFromLieBack against 109
            // FsmHandler. back() and front() need both texts to hold at least one word.
            EXPECT_LT(expected.back().id, more.front().id) << built.owner << ": additions follow the table";
            // Appended at the end, not merged by id, because the registered chain is expected to
            // hold the table's words first.
            expected.insert(expected.end(), more.begin(), more.end());
        }
        // Comparing the shown text checks ids, names, order and length in one go, and a failure
        // prints both lists whole.
        EXPECT_EQ(Show(Walk(built.list())), Show(expected)) << built.owner;
    }
}

// Found by name ignoring case, through the hashed lookup the lexer uses and
// through the walk, and named back by id with the table's spelling.
TEST_F(KeywordLists, EveryBuiltWordIsFoundInAnyCaseAndNamedBack)
{
    for (const eBuilt& built : kBuilt) {
        const eSDLKeyword* list = built.list();
        // Goes over the registered nodes and not the table, so the saved-state words are looked up
        // as well.
        for (const eKeywordEntry& entry : Walk(list)) {
            // Two copies are changed, while entry.name keeps the registered spelling for the check
            // by id.
            std::string upper = entry.name, lower = entry.name;
            // The cast keeps negative char values away from toupper, for which they are undefined.
            for (char& c : upper)
                c = char(std::toupper(static_cast<unsigned char>(c)));
            for (char& c : lower)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            // The upper-case copy is looked up with its length passed and the lower-case copy
            // without it, so both ways of calling are covered by a changed spelling.
            EXPECT_EQ(eSDLKeyword::FindId(list, upper.c_str(), upper.size()), entry.id) << built.owner << ": " << upper;
            EXPECT_EQ(eSDLKeyword::FindId(list, lower.c_str()), entry.id) << built.owner << ": " << lower;
            // Compares characters, not pointers. It also needs ids to be unique within the list,
            // since a repeated id could name back only one of its words.
            EXPECT_STREQ(eSDLKeyword::FindName(list, entry.id), entry.name.c_str()) << built.owner;
        }
    }
}

// Lists of readers that are not built yet: their tables stand above, and
// each moves into kBuilt with the module that brings its reader.
TEST_F(KeywordLists, ListsOfReadersNotBuiltYet)
{
    // Collects one line per waiting list, so that the test output says what is still to come and
    // with which module.
    std::string note;
    for (const eLater& later : kExpectedLater)
        note += std::string("\n  ") + later.owner + " -- comes with " + later.comesWith;
    // Ends the test as skipped and not as passed, which keeps the waiting lists visible in each
    // run. The message starts with the number of entries, 30 at present.
    GTEST_SKIP() << std::size(kExpectedLater) << " lists wait for their readers:" << note;
}

namespace {

// A reader over the text with the list pushed.
struct eTextReader
{
    // Public, so that the tests call the reader directly; the struct adds only its setup.
    eSDLReader reader;
    // The text is copied into a string shared with the reader, so the caller's buffer need not
    // outlive this object.
    eTextReader(const char* text, const eSDLKeyword* list) : reader(std::make_shared<const std::string>(text))
    {
        // The list is never popped here, so it stays in force for as long as this object is used.
        reader.PushKeywords(list);
    }
};

// Writes one empty block per id under the given list and returns the text, so the ids 431 and 432
// of the blast wave list give "{Hits}{Volume}". The ids must belong to that list, and the blocks
// come in the order given.
std::string Written(const eSDLKeyword* list, const std::vector<int32_t>& ids)
{
    // Declared outside the inner scope because its contents are read after the writer is gone.
    IO::eMemoryStream out;
    {
        // The inner scope destroys the writer before the stream is read below.
        eSDLWriter writer(out);
        // The writer is handed ids only; the pushed list is what gives it the names to write.
        writer.PushKeywords(list);
        for (int32_t id : ids) {
            writer.OpenBlock(id);
            // Ends the block before the next one opens; without it the blocks would nest instead
            // of standing side by side.
            writer.Apply(eSDLWriter::BlockEnd);
        }
        // EXPECT and not ASSERT, because a failing ASSERT returns without a value and so does not
        // compile in a function that returns a string.
        EXPECT_TRUE(writer.Close());
    }
    // The length is passed on explicitly, so the bytes in the stream need no terminating zero.
    return std::string(reinterpret_cast<const char*>(out.GetData()), size_t(out.GetLength()));
}

} // namespace

// A value word matches in any case: "SURFACE" after "Constrain" is 173, and
// the entity reader takes it as the surface mode.
TEST_F(KeywordLists, AValueWordMatchesInAnyCase)
{
    // The table has "Constrain" and "surface". The two blocks vary the case of the block word and
    // of the value word, and neither value is spelled as in the table.
    eTextReader text("{Constrain SURFACE} {constrain Surface}", eEntity::Keywords());
    // Both blocks must give the same two ids, whatever their spelling.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(text.reader.OpenBlock(), 168);
        EXPECT_EQ(text.reader.ReadKeyword(), 173);
        // Consumes the closing brace, so that the next OpenBlock starts at the second block.
        text.reader.ReadBlockEnd();
    }

    eRefPtr<eEntity> entity = eRefPtr<eEntity>::Adopt(new eEntity());
    // Unlike eTextReader, nothing is pushed onto this reader, so the keywords have to come from
    // the entity's own LoadBlocks.
    eSDLReader reader(std::make_shared<const std::string>("{Constrain SURFACE}"));
    entity->LoadBlocks(reader);
    // Carries the check from the keyword id through to the stored mode, which the first half of
    // the test does not reach.
    EXPECT_EQ(entity->GetConstrain(), eEntity::ConstrainSurface);
}

// A word is a keyword only while its own list is on top: the two land
// extenders' 109s, and a block of a base class inside a derived one.
TEST_F(KeywordLists, AWordIsAKeywordOnlyUnderItsOwnList)
{
    // One word tried under one list, with the id it must give there.
    struct eCase
    {
        const char* word;
        eListFunction list;
        // 0 means that the word is no keyword under this list. It cannot be mistaken for a real
        // id, as the smallest in the tables is 10.
        int32_t id;
    };
    // Words are tried under more than one list, to show either that one list lacks the word or
    // that the id differs. "Range" is 26 for a throwable and 23 for damage materials; "Timer" is
    // 200 for the fire effect and unknown to the general effect list.
    const eCase cases[] = {
        {"Heightmap", &Entity::HeightmapKeywords, 109}, {"Heightmap", &Entity::GrassKeywords, 0},
        {"Heightmap", &Entity::LandKeywords, 0},         {"Grass", &Entity::GrassKeywords, 109},
        {"Grass", &Entity::HeightmapKeywords, 0},        {"Skeleton", &eGameEntity::GameKeywords, 0},
        {"Skeleton", &eEntity::Keywords, 160},           {"binary_data", &eFont::Keywords, 0},
        {"binary_data", &eFontMono::Keywords, 365},      {"binary_data", &eFontHQ::Keywords, 387},
        {"Mask", &Inventory::eHolderArmor::Keywords, 0}, {"Mask", &Inventory::eHolder::Keywords, 43},
        {"Diffuse", &Render::BumpKeywords, 477},         {"Diffuse", &Render::BaseMaterialKeywords, 714},
        {"Diffuse1", &Render::MorphKeywords, 264},       {"Diffuse1", &Render::BlendKeywords, 285},
        {"Attack", &Damage::eEffectFire::Keywords, 0},   {"Attack", &Damage::EffectKeywords, 53},
        {"Timer", &Damage::EffectKeywords, 0},           {"Timer", &Damage::eEffectFire::Keywords, 200},
        {"Able", &eActor::ActorKeywords, 95},            {"Able", &eGameEntity::GameKeywords, 149},
        {"Range", &Stuff::ThrowableKeywords, 26},        {"Range", &Entity::DamageMaterialKeywords, 23},
        {"damage", &Stuff::eSpecial_Weapon::Keywords, 372}, {"damage", &Stuff::eSpecial::Keywords, 0},
        {"Detonate", &Stuff::eSpecial::Keywords, 93},    {"Detonate", &Stuff::eSpecial_Weapon::Keywords, 0},
    };
    for (const eCase& c : cases) {
        const std::string text = std::string("{") + c.word + "}";
        // A new reader for each case, so that no list from an earlier case is still pushed.
        eTextReader reader(text.c_str(), c.list());
        // Passes the brace only. OpenBlock would take the word as well, and the check below needs
        // to look at it first.
        reader.reader.ReadBlockStart();
        // Peeks before reading, because a word outside the list is not a keyword token; such a
        // case gives 0 and is compared like any other.
        EXPECT_EQ(reader.reader.Peek(SDL::kKeyword) ? reader.reader.ReadKeyword() : 0, c.id) << c.word;
    }
    // The bounding objects' unused ids name nothing.
    for (int32_t id : {20, 23, 30, 38})
        EXPECT_EQ(eSDLKeyword::FindName(BoundingObjectKeywords(), id), nullptr) << id;
}

// A derived reader passes a word it does not know to its base: "Mask" in an
// armour holder is the holder's, and an armour word in a hand holder is no
// keyword at all.
TEST_F(KeywordLists, ADerivedReaderFallsBackToItsBase)
{
    // The name given to CreateHolder selects the holder's kind; the static_cast below relies on
    // "armor" giving an eHolderArmor.
    eRefPtr<Inventory::eHolder> armour = eRefPtr<Inventory::eHolder>::Adopt(Inventory::CreateHolder("armor"));
    // "Volumes" is the armour holder's own word, id 90, and "MASK" is the base holder's 43, here
    // in another case. Both stand in one text, so a single load has to use both lists.
    eSDLReader reader(std::make_shared<const std::string>("{Volumes \"chest\"} {MASK \"armor\" \"vest\"}"));
    armour->LoadBlocks(reader);
    EXPECT_EQ(static_cast<Inventory::eHolderArmor&>(*armour).volumes.Size(), 1u);
    // Both strings after the one "MASK" word have to arrive in the mask.
    EXPECT_EQ(armour->mask.Size(), 2u);

    // The base holder's list has only "Mask", so this kind has nowhere to find "Volumes".
    eRefPtr<Inventory::eHolder> hand = eRefPtr<Inventory::eHolder>::Adopt(Inventory::CreateHolder("hand_left"));
    eSDLReader other(std::make_shared<const std::string>("{Volumes \"chest\"}"));
    EXPECT_FATAL(hand->LoadBlocks(other), "line 1");

    // A weapon's special block: its own words, then the base's; the base
    // special knows none of the weapon's.
    eRefPtr<Stuff::eSpecial_Weapon> weapon = eRefPtr<Stuff::eSpecial_Weapon>::Adopt(new Stuff::eSpecial_Weapon());
    // Alternates the two lists: ACCURACY and Throw_Off are the weapon's 373 and 374, PrepareTime
    // and Mode the base's 89 and 91. The reader must therefore return to its own words after a
    // base word.
    eSDLReader special(std::make_shared<const std::string>(
        "{ACCURACY 0.25} {PrepareTime 2} {Throw_Off} {Mode detonate} {throw_off_always}"));
    weapon->LoadBlocks(special);
    EXPECT_FLOAT_EQ(weapon->accuracy, 0.25f);
    EXPECT_FLOAT_EQ(weapon->prepareTime, 2.0f);
    // "detonate" is a value word from the base list, 93 Detonate, and is matched without regard to
    // case as well.
    EXPECT_EQ(weapon->mode, Stuff::eSpecial::ModeDetonate);
    // These two blocks hold no value; the presence of the word alone sets the flag.
    EXPECT_TRUE(weapon->throwOff);
    EXPECT_TRUE(weapon->throwOffAlways);

    eRefPtr<Stuff::eSpecial> plain = eRefPtr<Stuff::eSpecial>::Adopt(new Stuff::eSpecial());
    eSDLReader weaponWord(std::make_shared<const std::string>("{PrepareTime 2}\n{accuracy 0.25}"));
    EXPECT_FATAL(plain->LoadBlocks(weaponWord), "line 2");
}

// Writers write each word with the table's spelling.
TEST_F(KeywordLists, AWriterWritesTheTablesSpelling)
{
    // The first and the last word of the scene's table, so both ends of the list are covered.
    EXPECT_EQ(Written(Scene::SceneFileKeywords(), {315, 354}), "{Environment}{ObjectiveProgress}");
    EXPECT_EQ(Written(Entity::BoarderKeywords(), {290, 291, 292, 295}), "{To}{Edge}{OnExit}{ChainDoor}");
    EXPECT_EQ(Written(Entity::BurningKeywords(), {534, 537}), "{State}{Burned}");
    EXPECT_EQ(Written(Damage::eEffectBlastwave::Keywords(), {431, 432}), "{Hits}{Volume}");
    // The table has this word in lower case, so it must not come out capitalised like its
    // neighbours. It normally stands as a value; Written puts it in a block only to show its
    // spelling.
    EXPECT_EQ(Written(eEntity::Keywords(), {173}), "{surface}");
}
