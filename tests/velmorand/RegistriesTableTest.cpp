// The named class registries, held against their tables after the start-up
// table has run. A registry whose list can be walked must hold the table's
// names (all of them when its owner is complete, a part of them while other
// modules still add theirs) and no other; one that can only be searched
// must find each name. Names are distinct within a list, so the order of a
// list decides no lookup and is not held to the table's. A registry whose owner
// is not built yet stands in kWaiting with the module that brings it;
// names the table lists but another module registers stand in
// kNamesOfOtherOwners.
#include "app/velmorand/eStartupTable.h"
#include "core/eDataStorage.h"
#include "core/eTag.h"
#include "core/eTags.h"
#include "data/eDDAFunction.h"
#include "data/eDDAType.h"
#include "entity/eEntityRaw.h"
#include "entity/environment/eEnvironmentPresets.h"
#include "entity/extenders/eExtender.h"
#include "entity/interaction/eInteraction.h"
#include "entity/physics/eBodySimulator.h"
#include "gui/eDDAValueEditor.h"
#include "gui/eDialogBox.h"
#include "game_ui/control/ePlayerActions.h"
#include "game_ui/control/eSceneControl.h"
#include "gui/eDialogFactory.h"
#include "render/eMaterial.h"
#include "render/images/eImage.h"
#include "script/mission/eHelperVar.h"
#include "units/actor/eFsmHandler.h"
#include "units/inventory/eInventoryHolder.h"
#include "units/inventory/eStuff.h"
#include "RegistryTables.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include "units/actor/eTalkScanner.h"

#include <sstream>
#include <string>
#include <vector>

namespace {

using RegistryTables::eRegistryTable;
using RegistryTables::kRegistries;

using eNames = std::vector<std::string>;

template <class Record>
eNames WalkNames(const Record* record)
{
    eNames names;
    for (; record; record = record->next)
        names.push_back(record->name);
    return names;
}

struct eWalked
{
    const char* owner;
    std::function<eNames()> walk;
    bool complete;
};

struct eSearched
{
    const char* owner;
    std::function<bool(const std::string&)> has;
};

// Registries whose list is walked from its head.
const eWalked kWalked[] = {
    {"DDA functions", [] { return WalkNames(DDA::FirstFunctionEntry()); }, true},
    {"interaction actions", [] { return WalkNames(Interaction::FirstAction()); }, true},
    {"interaction conditions", [] { return WalkNames(Interaction::FirstCondition()); }, true},
    {"entity extenders", [] { return WalkNames(Entity::FirstExtenderRegistration()); }, true},
    {"automatic extenders",
     [] {
         eNames names;
         for (const Entity::eExtenderAutoRule* rule = Entity::FirstAutoExtenderRule(); rule; rule = rule->next)
             names.push_back(rule->extender.Str());
         return names;
     },
     true},
    {"item kind classes", [] { return Stuff::TypeWords(); }, true},
    {"material types", [] { return WalkNames(Render::MaterialFactory::First()); }, true},
    {"value editors", [] { return WalkNames(GUI::FirstValueEditorRecord()); }, true},
    // The front end and the in-game dialogs add theirs.
    {"dialogs", [] { return WalkNames(GUI::FirstDialogRecord()); }, false},
    {"scene control objects", [] { return WalkNames(eSceneControl::FirstRecord()); }, true},
    {"player actions",
     [] {
         eNames names;
         for (size_t i = 0; i < Interface::Action::kBuiltInActions; ++i)
             names.push_back(Interface::Action::BuiltInActionNames()[i]);
         return names;
     },
     true},
    {"custom action instructions",
     [] {
         const std::vector<std::string>& kinds = Interface::Action::InstructionNames();
         return eNames(kinds.begin(), kinds.end());
     },
     true},
};

// Registries that are only searched by name.
const eSearched kSearched[] = {
    {"DDA type names",
     [](const std::string& name) {
         if (name == "string")
             return std::string(DDA::TypeName(DDA::TypeOf<std::string>())) == name;
         if (name == "eTags")
             return std::string(DDA::TypeName(DDA::TypeOf<eTags>())) == name;
         return false;
     }},
    {"entity classes", [](const std::string& name) { return Entity::FindEntityType(name.c_str()) != nullptr; }},
    {"simulators", [](const std::string& name) { return Physics::FindSimulator(eTag(name)) != nullptr; }},
    {"environment parameter sets",
     [](const std::string& name) { return Scene::Environment::CreateParameters(name.c_str()) != nullptr; }},
    {"interaction data kinds",
     [](const std::string& name) { return DataStorage::FindDataKind(name.c_str()) != nullptr; }},
    {"inventory holders",
     [](const std::string& name) {
         Inventory::eHolder* holder = Inventory::CreateHolder(name.c_str());
         if (holder)
             holder->Release();
         return holder != nullptr;
     }},
    {"state-machine handlers",
     [](const std::string& name) { return Actor::Fsm::FindHandlerFactory(name.c_str()) != nullptr; }},
    {"special variables", [](const std::string& name) { return Helper::FindVarFunctor(name) != nullptr; }},
    {"talk conditions", [](const std::string& name) { return Actor::CreateTalkCondition(name) != nullptr; }},
    {"image readers", [](const std::string& name) { return Bitmap::CreateImage(name) != nullptr; }},
    {"dialog-box states",
     [](const std::string& name) { return GUI::GetDialogState(eTag(name), eTag("registry table")) != nullptr; }},
    {"item handlers", [](const std::string& name) { return GUI::FindValueBrowser(name.c_str()) != nullptr; }},
};

struct eWaiting
{
    const char* owner;
    const char* comesWith;
};

const eWaiting kWaiting[] = {
    {"chassis", "Chassis and locomotion"},
    {"shooters", "Weapons"},
    // The order classes registered so far go by other names ("emit",
    // "move", "heal"); the class names, "eBindBone" twice among them,
    // come with the orders.
    {"orders", "Orders"},
    {"emit destinations", "Orders"},
    {"brains", "Brains, targeting and talk"},
    {"behaviour roots and locations", "Humans"},
    {"script-thread statements", "Mission scripting core"},
    {"mission commands", "Mission commands and selection"},
    {"condition terms", "Mission commands and selection"},
    {"command-panel controls", "HUD and command panel"},
};

struct eOtherOwner
{
    const char* owner;
    const char* name;
    const char* comesWith;
};

const eOtherOwner kNamesOfOtherOwners[] = {
    {"DDA type names", "eActorId", "Actors"},
    {"DDA type names", "ePlayerId", "Profiles, options and achievements"},
    {"DDA type names", "eEventId", "Mission scripting core"},
    {"DDA type names", "eMids", "Mission scripting core"},
    {"DDA type names", "eStrings", "GUI framework"},
    {"simulators", "airborne", "Chassis and locomotion"},
    {"simulators", "human", "Humans"},
};

eNames Split(const char* text)
{
    eNames names;
    std::stringstream stream(text);
    std::string item;
    while (std::getline(stream, item, '|'))
        names.push_back(item);
    return names;
}

bool OfOtherOwner(const std::string& owner, const std::string& name)
{
    return std::any_of(std::begin(kNamesOfOtherOwners), std::end(kNamesOfOtherOwners),
                       [&](const eOtherOwner& other) { return owner == other.owner && name == other.name; });
}

// The table's names this registry's owner registers itself.
eNames OwnNames(const eRegistryTable& table)
{
    eNames names;
    for (const std::string& name : Split(table.names))
        if (!OfOtherOwner(table.owner, name))
            names.push_back(name);
    return names;
}

const eRegistryTable& TableOf(const std::string& owner)
{
    const auto found = std::find_if(std::begin(kRegistries), std::end(kRegistries),
                                    [&](const eRegistryTable& t) { return owner == t.owner; });
    if (found == std::end(kRegistries))
        ADD_FAILURE() << "no table for " << owner;
    return found == std::end(kRegistries) ? kRegistries[0] : *found;
}

class RegistriesTable : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { Velmorand::RunStartupRegistrations(); }
    static void TearDownTestSuite() { Velmorand::RunStartupReleases(); }
};

} // namespace

// The tables: 34 registries, 650 names, each registry in exactly one group,
// names distinct within a registry except the orders' two repeated ones.
TEST_F(RegistriesTable, EveryTableIsPlacedOnce)
{
    std::map<std::string, int> placed;
    for (const eWalked& walked : kWalked)
        ++placed[walked.owner];
    for (const eSearched& searched : kSearched)
        ++placed[searched.owner];
    for (const eWaiting& waiting : kWaiting)
        ++placed[waiting.owner];
    size_t names = 0;
    for (const eRegistryTable& table : kRegistries) {
        EXPECT_EQ(placed[table.owner], 1) << table.owner;
        const eNames list = Split(table.names);
        names += list.size();
        std::set<std::string> distinct(list.begin(), list.end());
        EXPECT_EQ(distinct.size(), list.size()) << table.owner;
    }
    EXPECT_EQ(placed.size(), std::size(kRegistries)) << "a group names an owner without a table";
    EXPECT_EQ(std::size(kRegistries), 34u);
    // With the developer's test page among the dialogs.
    EXPECT_EQ(names, 650u);
    for (const eOtherOwner& other : kNamesOfOtherOwners) {
        const eNames list = Split(TableOf(other.owner).names);
        EXPECT_NE(std::find(list.begin(), list.end(), other.name), list.end()) << other.name;
    }
}

TEST_F(RegistriesTable, EveryWalkedRegistryHoldsItsTable)
{
    for (const eWalked& walked : kWalked) {
        const eRegistryTable& table = TableOf(walked.owner);
        eNames expected = OwnNames(table);
        eNames registered = walked.walk();
        std::sort(expected.begin(), expected.end());
        std::sort(registered.begin(), registered.end());
        EXPECT_EQ(std::adjacent_find(registered.begin(), registered.end()), registered.end())
            << table.owner << ": a name registered twice";
        if (walked.complete) {
            EXPECT_EQ(registered, expected) << table.owner;
            continue;
        }
        for (const std::string& name : registered)
            EXPECT_TRUE(std::binary_search(expected.begin(), expected.end(), name))
                << table.owner << ": \"" << name << "\" is not in the table";
        EXPECT_FALSE(registered.empty()) << table.owner;
    }
}

TEST_F(RegistriesTable, EverySearchedRegistryFindsItsNamesAndNoOther)
{
    for (const eSearched& searched : kSearched) {
        const eRegistryTable& table = TableOf(searched.owner);
        for (const std::string& name : OwnNames(table))
            EXPECT_TRUE(searched.has(name)) << table.owner << ": " << name;
    }
    // Names no record has: the owners answer in their own words or with nothing.
    EXPECT_EQ(Physics::FindSimulator(eTag("hovercraft")), nullptr);
    EXPECT_EQ(Entity::FindEntityType("vehicle"), nullptr);
    EXPECT_EQ(Actor::Fsm::FindHandlerFactory("robot"), nullptr);
    EXPECT_EQ(Helper::FindVarFunctor("players:max"), nullptr);
    EXPECT_EQ(GUI::FindValueBrowser("gih_side"), nullptr);
    EXPECT_EQ(GUI::GetDialogState(eTag("message_box"), eTag("registry table")), nullptr);
    EXPECT_EQ(Entity::CreateExtender(eTag("turret")), nullptr);
    EXPECT_EQ(Render::FindMaterialFactory("gui.blur"), nullptr);
    EXPECT_FATAL(Inventory::CreateHolder("hand_third"), "unknown holder type");
    EXPECT_FATAL(Bitmap::CreateImage(".gif"), "Unknown image type - .gif");
    EXPECT_FATAL(DataStorage::CreateData("volumes_stack"), "unknown data");
}

// Lookups by name ignore case where their owner says so.
TEST_F(RegistriesTable, CaseBlindOwnersFindAnyCase)
{
    EXPECT_NE(Physics::FindSimulator(eTag("PILLAR")), nullptr);
    EXPECT_NE(Actor::Fsm::FindHandlerFactory("Human"), nullptr);
    EXPECT_NE(DDA::FindFunctionEntry("chassis/linkstate"), nullptr);
    EXPECT_NE(Render::FindMaterialFactory("Vertex_Color"), nullptr);
    EXPECT_NE(Bitmap::CreateImage(".PNG"), nullptr);
}
