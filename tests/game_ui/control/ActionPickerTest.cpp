// The context action picker's order of rules, over a registry of stand-in
// actions whose tests answer as each case says: item-bound actions first,
// then the actions that take the entity as their target (the single-unit
// ones asked with the active unit only), select, attack on an enemy vehicle
// before examine and collect, none on a friend, and attack, melee, drop and
// move last.
#include "core/eTags.h"
#include "entity/eEntity.h"
#include "game_ui/control/ePlayerActions.h"
#include "scene/eScenePlayers.h"
#include "tests/units/ActorTestSupport.h"
#include "units/actor/eActor.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace Interface::Action;
using Target = Interface::Action::eTarget;

std::set<std::string> Words(const char* text)
{
    std::set<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;)
        words.insert(word);
    return words;
}

// An action whose tests answer as told; it notes the units it was asked with.
class eStandIn : public eGeneric
{
public:
    explicit eStandIn(const char* name) { SetName(eTag(name)); }
    bool CanPerform(uint8_t, eActor* unit, const Target&) const override
    {
        asked.push_back(unit);
        return can && (!onlyFor || unit == onlyFor.value());
    }
    bool AcceptsTarget(const Target&) const override { return accepts; }
    void SetItems(const char* tags) { m_items.Clear();
        m_items.Add(tags); }
    bool can = false, accepts = false;
    std::optional<eActor*> onlyFor;
    mutable std::vector<eActor*> asked;
};

std::vector<eEntity*> g_selection;
eActor* g_active = nullptr;

class ActionPicker : public ActorTest::eActorFixture
{
protected:
    void SetUp() override
    {
        eActorFixture::SetUp();
        Scene::SetPlayerCount(4);
        Scene::SetPlayerRelation(0, 2, Scene::RelationAlly);
        Scene::SetPlayerRelation(2, 0, Scene::RelationAlly);
        Scene::SetPlayerRelation(0, 3, Scene::RelationNeutral);
        Scene::SetPlayerRelation(3, 0, Scene::RelationNeutral);
        // A load restarts the indexes: the stand-ins take the first free ones.
        LoadActions();
        ReleaseActions();
        // Registry order matters to the target pass only.
        for (const char* name : {"none", "select", "move", "cover", "emit", "target_a", "target_b", "attack",
                                 "examine", "collect", "attack_melee", "drop", "item_a", "item_b"})
            made.push_back(new eStandIn(name));
        Stand("item_a").SetItems("rifle");
        Stand("item_b").SetItems("grenade");
        saved = ControllerView();
        ControllerView().activeEntity = [] { return g_active; };
        ControllerView().selection = [] { return g_selection; };
        g_selection.clear();
        g_active = nullptr;
    }
    void TearDown() override
    {
        ControllerView() = saved;
        g_selection.clear();
        g_active = nullptr;
        ReleaseActions();
        actors.clear();
        eActorFixture::TearDown();
    }
    eStandIn& Stand(const char* name) { return *static_cast<eStandIn*>(FindAction(name)); }
    eActor* Unit(uint8_t player, const char* tag = nullptr, uint8_t mask = 255)
    {
        eRefPtr<eActor> actor = MakeActor(false);
        actor->SetPlayer(player);
        actor->SetMaskPlayer(mask == 255 ? player : mask);
        actor->OnMessage({eEntity::MsgPrototypeCreated, 0, 0});
        if (tag)
            actor->GetGeneric().props.Add(tag);
        actors.push_back(actor);
        return actor.Get();
    }
    eGeneric* Pick(const Target& target, const char* candidates, const char* can, bool noTargetActions = false)
    {
        const std::set<std::string> yes = Words(can);
        std::vector<eGeneric*> list;
        for (eGeneric* action : made) {
            static_cast<eStandIn*>(action)->can = yes.count(action->GetName().Str()) != 0;
            static_cast<eStandIn*>(action)->asked.clear();
        }
        // In the order written: the item pass follows the candidates' order.
        std::istringstream in(candidates);
        for (std::string name; in >> name;)
            list.push_back(FindAction(name.c_str()));
        return PickAction(target, list, noTargetActions);
    }
    static Target On(eEntity* entity)
    {
        Target target;
        target.anchor.SetEntity(entity, eTag());
        return target;
    }
    std::vector<eGeneric*> made;
    std::vector<eRefPtr<eActor>> actors;
    eControllerView saved;
};

} // namespace

TEST_F(ActionPicker, TheRulesInTheirOrder)
{
    Target ground;
    ground.anchor.SetPoint(Vector3(10, 20, 0));
    const Target enemyTruck = On(Unit(1, "vehicle"));
    const Target enemyMan = On(Unit(1));
    const Target neutralTruck = On(Unit(3, "vehicle"));
    const Target ownMan = On(Unit(0));
    const Target allyMan = On(Unit(2));
    const Target maskedAsOurs = On(Unit(3, nullptr, 0));
    const Target noPlayer = On(Unit(255));
    const Target neutralMan = On(Unit(3));
    const Target ownTruck = On(Unit(0, "vehicle"));
    struct eCase
    {
        const char* what;
        const Target& target;
        const char* candidates;
        const char* can;
        const char* expected;
    };
    const eCase cases[] = {
        // Open ground.
        {"cover wins over move, a candidate or not", ground, "move", "move cover", "cover"},
        {"move where only cover is a candidate", ground, "cover", "move", "move"},
        {"none before emit", ground, "none emit", "none emit", "none"},
        {"emit", ground, "none emit", "emit", "emit"},
        {"an item action on the ground", ground, "item_a select", "item_a select", "item_a"},
        {"nothing passes", ground, "select", "", "none"},
        // Item-bound actions, in candidate order, before select.
        {"item action before select", enemyMan, "select item_a", "select item_a", "item_a"},
        {"the first item action of the candidates, not of the registry", enemyMan, "item_b item_a", "item_a item_b",
         "item_b"},
        {"an item action that fails is passed over", enemyMan, "item_a select", "select", "select"},
        // An enemy vehicle: attack before examine and collect, select first.
        {"enemy vehicle: attack before examine", enemyTruck, "attack examine collect", "attack examine collect",
         "attack"},
        {"enemy vehicle: select before attack", enemyTruck, "select attack", "select attack", "select"},
        {"enemy soldier: examine before attack", enemyMan, "attack examine", "attack examine", "examine"},
        {"enemy soldier: collect before attack", enemyMan, "attack collect", "attack collect", "collect"},
        {"neutral vehicle: examine before attack", neutralTruck, "attack examine", "attack examine", "examine"},
        {"attack that fails is not given for the vehicle", enemyTruck, "attack examine", "examine", "examine"},
        {"attack not a candidate", enemyTruck, "examine", "attack examine", "examine"},
        {"enemy soldier: select before examine", enemyMan, "attack examine select", "attack examine select",
         "select"},
        {"examine before collect", enemyMan, "collect examine", "collect examine", "examine"},
        {"an entity is not open ground: move, not cover", enemyMan, "cover move", "cover move", "move"},
        {"an entity is not open ground: not none", enemyMan, "none emit drop", "none emit drop", "drop"},
        {"own vehicle: none, not attack", ownTruck, "none attack", "attack", "none"},
        // A friend under the mouse: none before attack.
        {"own soldier", ownMan, "none attack", "attack", "none"},
        {"allied soldier", allyMan, "none attack", "attack", "none"},
        {"shown as ours", maskedAsOurs, "none attack", "attack", "none"},
        {"none not a candidate", ownMan, "attack", "attack", "attack"},
        {"enemy soldier: attack", enemyMan, "none attack", "attack", "attack"},
        {"neutral soldier: attack", neutralMan, "none attack", "attack", "attack"},
        {"no player: attack", noPlayer, "none attack", "attack", "attack"},
        {"friend, attack failing: melee", ownMan, "attack_melee", "attack_melee", "attack_melee"},
        // The last three, then none.
        {"melee before drop", enemyMan, "move drop attack_melee", "move drop attack_melee", "attack_melee"},
        {"drop before move", enemyMan, "move drop", "move drop", "drop"},
        {"move on an entity", enemyMan, "move", "move", "move"},
        {"nothing on an entity", enemyMan, "move drop attack_melee select", "", "none"},
    };
    for (const eCase& test : cases) {
        eGeneric* picked = Pick(test.target, test.candidates, test.can);
        ASSERT_NE(picked, nullptr) << test.what;
        EXPECT_EQ(picked->GetName(), eTag(test.expected)) << test.what;
    }
    // "RequireSelect" keeps an item action out of the item pass.
    Stand("item_a").SetFlag(FlagRequireSelect, true);
    EXPECT_EQ(Pick(enemyMan, "item_a select", "item_a select")->GetName(), eTag("select"));
}

TEST_F(ActionPicker, TargetActionsAreAskedWithTheSelectionOrTheActiveUnit)
{
    eActor* first = Unit(0);
    eActor* second = Unit(0);
    eEntity* plain = new eEntity();
    const Target target = On(Unit(1));
    g_active = first;
    g_selection = {plain, second};
    eStandIn& a = Stand("target_a");
    eStandIn& b = Stand("target_b");
    a.accepts = b.accepts = true;

    // Not candidates, but taken in registry order when one selected unit can.
    a.onlyFor = second;
    EXPECT_EQ(Pick(target, "select", "target_a target_b select"), &a);
    ASSERT_EQ(a.asked.size(), 2u);
    EXPECT_EQ(a.asked[0], nullptr) << "an entry that is no actor is asked as no unit";
    EXPECT_EQ(a.asked[1], second);

    a.onlyFor = nullptr;
    EXPECT_EQ(Pick(target, "select", "target_a select"), &a) << "the non-actor entry answers";

    // A single-unit action is asked with the active unit only.
    a.SetFlag(FlagSingleUnit, true);
    a.onlyFor = second;
    EXPECT_EQ(Pick(target, "select", "target_a target_b select"), &b);
    ASSERT_EQ(a.asked.size(), 1u);
    EXPECT_EQ(a.asked[0], first);
    a.onlyFor = first;
    EXPECT_EQ(Pick(target, "select", "target_a target_b select"), &a);

    // A target action that does not accept the target, the flag to skip
    // the pass, an empty selection and the ground all leave it to select.
    a.accepts = false;
    EXPECT_EQ(Pick(target, "select", "target_a select"), &Stand("select"));
    a.accepts = true;
    EXPECT_EQ(Pick(target, "select", "target_a select", true), &Stand("select"));
    g_selection.clear();
    EXPECT_EQ(Pick(target, "select", "target_a select"), &Stand("select"));
    g_selection = {second};
    Target ground;
    ground.anchor.SetPoint(Vector3(0, 0, 0));
    EXPECT_EQ(Pick(ground, "select", "target_a select"), &Stand("select"));
    g_selection.clear();
    plain->Release();
}
