// The actor actions on recording actors and humans: the kind test of the
// typed base, the parameters and their load errors, and each action's
// change on the unit's parts, with the parts missing.
#include "tests/units/ActorTestSupport.h"

#include "ai/eFsmHandlers.h"
#include "ai/humans/eHumanFsmHandler.h"
#include "ai/humans/eHuman.h"
#include "ai/interaction/eIA_Actor.h"
#include "core/eConsoleVar.h"
#include "core/eQuantControl.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "io/eIOStreamMemory.h"
#include "entity/extenders/eBurning.h"
#include "units/extenders/eVitalityExtender.h"
#include "ai/eCannonExtender.h"
#include "entity/interaction/eInteraction.h"
#include "entity/interaction/eInteractionEntityInfo.h"
#include "entity/interaction/eInteractionTerrain.h"
#include "entity/eMovementMode.h"
#include "entity/eStatsCause.h"
#include "game_ui/dialogs/eDamageReport.h"
#include "scene/battle/eSceneStats.h"
#include "units/eActorParts.h"
#include "units/inventory/eInventoryBox.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eInventoryServices.h"
#include "units/inventory/eStuff.h"
#include "units/extenders/eStuffExtender.h"
#include "units/inventory/eStuffObject.h"
#include "entity/interaction/eDamageEffectDesc.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace ActorTest;

namespace {

// Names of the typed probes that ran, in order. The list is a function static, so it outlives a
// test: SetUp clears it, and so does each row that compares it.
std::vector<std::string>& Typed()
{
    static std::vector<std::string> ran;
    return ran;
}

// A typed action with no effect of its own: it adds its name to Typed() when the base lets it
// through, so a missing name means that the kind test turned the entity away.
template <class T> class eTypedProbe : public Interaction::eActionFor<T>
{
public:
    void ExecuteFor(Interaction::eInfo&, T&) override { Typed().push_back(name); }
    // A static of a class template exists once per T, so the entity, actor and human probes each
    // carry their own name.
    static inline const char* name = "";
};

// A chassis that counts its state changes and keeps what it was asked.
class eMovingChassis : public eRecChassis
{
public:
    // Counts first and then passes the call on, so the recording base still sees the change. Tests
    // compare the count to tell a real change from a repeated request.
    void OnBrokenChanged() override
    {
        ++changes;
        eRecChassis::OnBrokenChanged();
    }
    // Kept here and not passed to the base, so a test reads exactly the number the action handed
    // over.
    void SetMovementModeLimit(int mode) override { limit = mode; }
    void SetMovementType(int type) override { posture = type; }
    void ResetManualCommands() override { Note("chassis.manual off"); }
    // Without the vehicle flag there is no fuel bag, and an action that burns fuel has to cope
    // with null. Tests that need fuel set the flag first.
    Actor::eFuelBag* GetFuelBag() override { return vehicle ? &fuel : nullptr; }
    int changes = 0;
    // The start value -100 lies outside the looked-up numbers, which run from -1 for none up to 7,
    // so an untouched limit or posture can't be taken for one that was set.
    int limit = -100;
    int posture = -100;
    bool vehicle = false;
    Actor::eFuelBag fuel;
};

// Notes a refresh in the shared call list in place of carrying it out, which lets a test check
// where the refresh falls among the calls of the brain and the chassis.
class eCountingWeaponry : public eRecWeaponry
{
public:
    void Refresh() override { Note("weaponry.refresh"); }
};

// Counts the hand-overs and still performs them, so GetPlayer gives the real result while the
// count shows whether an action called the setter at all.
class ePlayerActor : public eActor
{
public:
    void SetPlayer(uint8_t player) override
    {
        ++calls;
        eActor::SetPlayer(player);
    }
    int calls = 0;
};

// Writes down the code of an event that reaches it. With one such state below another, an event
// sent down the chain shows up twice in Calls().
class eRecBrainState : public Actor::eBrainState
{
public:
    void OnEvent(const Actor::eBrainEvent& event) override { Note("state.event " + std::to_string(event.code)); }
};

// Registers the modules and extenders that the actions need, builds units from recording parts and
// runs actions from their text form. The usual path is MakeUnit or MakeHuman, then Run, then a
// look at the parts or at Calls().
class ActorActions : public eActorFixture
{
protected:
    void SetUp() override
    {
        // The base fixture comes first, and TearDown ends with it, so the registrations below are
        // made and released inside its lifetime.
        eActorFixture::SetUp();
        Human::RegisterHumanModule();
        Human::RegisterFsmHandlers();
        Interaction::RegisterInteractionModule();
        Interaction::RegisterActorActions();
        Entity::RegisterBurning();
        Actor::RegisterVitality();
        Entity::RegisterCannonExtender();
        Typed().clear();
    }
    void TearDown() override
    {
        // A test may have hung a control object from its own stack into these services. The
        // pointer is dropped here, before the rest of the tear-down could reach an object that is
        // gone.
        Actor::ControlServices() = Actor::eControlServices();
        // The loaded interactions go before the module they were loaded through is released, and
        // the human module follows after both.
        Interaction::ClearInteractions();
        Interaction::ReleaseInteractionModule();
        Interaction::ResetInteractionServices();
        Human::ReleaseHumanModule();
        eActorFixture::TearDown();
    }

    // Reads action blocks straight from text, without an enclosing list block. A wrong parameter
    // raises its fatal error here, at load time, before anything is executed.
    static std::unique_ptr<Interaction::eComplexAction> Parse(const std::string& text)
    {
        eSDLReader reader(eSDLSource{text});
        auto list = std::make_unique<Interaction::eComplexAction>();
        list->Load(reader);
        return list;
    }
    // Parses and executes in one go with a fresh info, so no event direction is set. A test that
    // needs a direction calls Parse and builds its own info.
    static void Run(const std::string& text, eGameEntity& entity)
    {
        std::unique_ptr<Interaction::eComplexAction> list = Parse(text);
        Interaction::eInfo info(&entity);
        list->Execute(info);
    }

    // An actor on the recording parts, with the chassis and weaponry above.
    eRefPtr<eActor> MakeUnit(bool brain = true)
    {
        eRefPtr<eActor> actor = eRefPtr<eActor>::Adopt(new ePlayerActor());
        Attach(*actor, brain);
        return actor;
    }
    // With vitality false the human has no vitality extender, which is how tests reach the
    // branches for a human that can't be killed or made senseless.
    eRefPtr<eHuman> MakeHuman(bool vitality = true)
    {
        eRefPtr<eHuman> human = eRefPtr<eHuman>::Adopt(new eHuman());
        Attach(*human, true);
        if (vitality)
            human->GetOrCreateExtender(eTag("vitality"));
        return human;
    }
    void Attach(eActor& actor, bool withBrain)
    {
        // The members moving, counting and brain point at the parts of the unit made last. A test
        // that makes a second unit and still needs the first one's part must keep its own pointer.
        // Without a brain, the brain member stays as it was and may belong to an earlier unit.
        actor.SetChassis(moving = new eMovingChassis());
        actor.SetWeaponry(counting = new eCountingWeaponry());
        if (withBrain)
            actor.SetBrain(brain = new eRecBrain());
    }

    // Borrowed pointers for looking into the parts; nothing in the fixture frees them.
    eMovingChassis* moving = nullptr;
    eCountingWeaponry* counting = nullptr;
};

TEST_F(ActorActions, ATypedActionRunsOnlyOnEntitiesThatCarryItsKindBit)
{
    // The names are set before the first run because they are empty by default, and an empty name
    // would vanish in the joined text.
    eTypedProbe<eGameEntity>::name = "entity";
    eTypedProbe<eActor>::name = "actor";
    eTypedProbe<eHuman>::name = "human";
    eGameEntity* crate = Define("crate", "{game_entity}");
    eRefPtr<eGameEntity> plain = Make(*crate);
    eRefPtr<eActor> vehicle = MakeUnit();
    eRefPtr<eHuman> soldier = MakeHuman();
    struct Row
    {
        eGameEntity* entity;
        const char* ran;
    };
    // The kinds nest: a human is also an actor and an entity, so all three probes run on it, while
    // the plain entity gets one. An info without an entity runs none.
    const Row rows[] = {{plain.Get(), "entity"}, {vehicle.Get(), "entity,actor"}, {soldier.Get(), "entity,actor,human"},
                        {nullptr, ""}};
    for (const Row& row : rows) {
        Typed().clear();
        Interaction::eInfo info(row.entity);
        eTypedProbe<eGameEntity>().Execute(info);
        eTypedProbe<eActor>().Execute(info);
        eTypedProbe<eHuman>().Execute(info);
        std::string joined;
        // Joins the names with commas, so a single comparison checks both which probes ran and
        // their order.
        for (const std::string& name : Typed())
            joined += (joined.empty() ? "" : ",") + name;
        EXPECT_EQ(joined, row.ran);
    }
}

TEST_F(ActorActions, TheActionsTakeTheirPlacesInTheRegistryInTheirOrder)
{
    // The names must follow one another without a gap, since the check walks the registry in step
    // with this list. An action registered in between breaks it, and the list then has to be
    // extended at the same place.
    const char* const order[] = {"component", "components", "damage_report", "take_off", "stuff_detonate",
                                 "spawn_human", "die", "health_damage_pierce", "health_damage_blast",
                                 "health_damage_count", "health_damage_blow", "health_damage_crush", "chassis_work",
                                 "weapon_work", "crew_enable", "kill_crew", "clear_inventory", "talk",
                                 "attack_save", "attack_load", "able", "throw_off", "crew_throw_off",
                                 "throw_on_ground", "knockdown", "reset_manual_control", "kill_flags",
                                 "drop_orders", "movement_limit", "movement_type", "animate_place",
                                 "auto_operatable", "smoke", "get_off", "crew_emit", "player", "unlink_trailer"};
    std::vector<std::string> names;
    for (const Interaction::ActionRegistration* row = Interaction::FirstAction(); row; row = row->next)
        names.push_back(row->name);
    // Other actions may stand before the first name, so the walk starts where that name is found
    // and not at the head of the registry.
    auto at = std::find(names.begin(), names.end(), std::string(order[0]));
    ASSERT_NE(at, names.end());
    for (const char* name : order) {
        // Stops when the registry ends before the list does; reading through the end iterator
        // would be undefined.
        ASSERT_NE(at, names.end()) << name;
        EXPECT_EQ(*at, name);
        ++at;
    }
    EXPECT_NE(Interaction::FindAction("KILL_FLAGS"), nullptr) << "names match ignoring case";
}

TEST_F(ActorActions, AWrongParameterStopsTheLoadNamingTheFileAndLine)
{
    struct Row
    {
        const char* action;
        const char* message;
    };
    // An empty message marks a row that must load. The others give a part of the error text, which
    // is searched for and not compared whole, because the file and line are part of the same text.
    const Row rows[] = {
        {"{movement_limit none}", "Invalid movement mode"},
        {"{movement_limit flying}", "Invalid movement mode"},
        {"{movement_limit \"fast\"}", "Identifier expected!"},
        {"{movement_type none}", "Invalid movement type"},
        {"{movement_type hover}", "Invalid movement type"},
        {"{kill_flags front sideways}", "Invalid human kill flags"},
        {"{kill_flags Reset}", ""},
        {"{able \"select\" 1 \"levitate\"}", "invalid ability"},
        {"{able select fight 0}", ""},
        {"{talk hello}", "String expected!"},
        {"{weapon_work hand}", "String expected!"},
        {"{chassis_work yes}", "Block terminator expected!"},
    };
    // The effects file is present but empty, so an error can come only from the entity file
    // written for the row.
    Put(Interaction::kEffectsFile, "{effects}");
    for (const Row& row : rows) {
        Put(Interaction::kEntityFile, std::string("{entities\n\n{\"human\" {on \"x\"\n") + row.action + "}}\n}\n");
        try {
            Interaction::LoadInteractions();
            EXPECT_STREQ(row.message, "") << row.action << " loaded";
        } catch (const TestSupport::FatalError& e) {
            const std::string text = e.what();
            // Catches the opposite mistake: a row that should load but raised an error. Searching
            // for its empty message would succeed in any text, so the message has to be tested by
            // itself.
            EXPECT_NE(*row.message, 0) << row.action << ": " << text;
            EXPECT_NE(text.find(row.message), std::string::npos) << text;
            EXPECT_NE(text.find("/set/interaction_entity/entity.set"), std::string::npos) << text;
            EXPECT_NE(text.find("line 4"), std::string::npos) << text;
        }
        // Whatever a row loaded is dropped, also after an error, so the next row starts from
        // nothing.
        Interaction::ClearInteractions();
    }
}

TEST_F(ActorActions, TheMovementNamesLookUpIgnoringCaseAndGiveNoneForAnyOther)
{
    struct Row
    {
        const char* name;
        int mode;
        int type;
    };
    // Modes and types are separate tables, with -1 for a name that isn't in one. Only "normal" is
    // in both, as mode 1 and type 0. "slo" and "slowly" show that neither a prefix nor a longer
    // word matches.
    const Row rows[] = {{"slow", 0, -1},   {"NORMAL", 1, 0},   {"fast", 2, -1},  {"Walk", 3, -1},  {"bow", 4, -1},
                        {"assault", 5, -1}, {"sneak", 6, -1},  {"spot", 7, -1},  {"crawl", -1, 1}, {"squat", -1, 2},
                        {"swim", -1, 3},    {"none", -1, -1},  {"", -1, -1},     {"slo", -1, -1},  {"slowly", -1, -1}};
    for (const Row& row : rows) {
        EXPECT_EQ(Actor::MovementModeByName(row.name), row.mode) << row.name;
        // The same lookup through a std::string must agree with the one through a C string.
        EXPECT_EQ(Actor::MovementModeByName(std::string(row.name)), row.mode) << row.name;
        EXPECT_EQ(Actor::MovementTypeByName(row.name), row.type) << row.name;
    }
    ASSERT_NE(Actor::FindMovementMode("Sneak"), nullptr);
    EXPECT_STREQ(Actor::FindMovementMode("Sneak")->name, "sneak");
    EXPECT_EQ(Actor::FindMovementType("fly"), nullptr);
    EXPECT_STREQ(Actor::MovementModeName(5), "assault");
    // The mode numbers run from 0 to 7, so -1 and 8 are the nearest values outside on either side,
    // and both give "none" instead of reading past the table.
    EXPECT_STREQ(Actor::MovementModeName(-1), "none");
    EXPECT_STREQ(Actor::MovementModeName(8), "none");
}

TEST_F(ActorActions, ChassisWorkSwitchesTheChassisAndAnnouncesOnlyAChange)
{
    eRefPtr<eActor> actor = MakeUnit();
    struct Row
    {
        const char* text;
        bool disabled;
        int changes;
    };
    // The rows run in turn on one chassis, so the counts add up. No number means working, which
    // changes nothing at first; 0 switches it off and makes 1; the second 0 keeps 1; 1 makes 2;
    // and 7 counts as working too, so it stays 2.
    const Row rows[] = {{"{chassis_work}", false, 0},  {"{chassis_work 0}", true, 1}, {"{chassis_work 0}", true, 1},
                        {"{chassis_work 1}", false, 2}, {"{chassis_work 7}", false, 2}};
    for (const Row& row : rows) {
        Run(row.text, *actor);
        EXPECT_EQ(moving->IsBroken(), row.disabled) << row.text;
        EXPECT_EQ(moving->changes, row.changes) << row.text;
    }
    // No chassis of its own: the shared inert one stays as it is.
    eRefPtr<eActor> bare = eRefPtr<eActor>::Adopt(new eActor());
    Run("{chassis_work 0} {movement_limit fast} {movement_type crawl}", *bare);
    EXPECT_FALSE(Actor::eChassis::Inert().IsBroken());
    EXPECT_EQ(Actor::eChassis::Inert().movementModeLimit, 2);
}

TEST_F(ActorActions, AChassisSwitchedOffStaysOffThroughASave)
{
    eRefPtr<eActor> actor = MakeUnit();
    // Writes a chassis to memory and gives back the text. Close comes before the bytes are read,
    // so that the writer has finished its output.
    const auto written = [](const Actor::eChassis& chassis) {
        IO::eMemoryStream stream;
        eSDLWriter writer(stream);
        chassis.Save(writer, nullptr);
        EXPECT_TRUE(writer.Close());
        return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    };
    EXPECT_EQ(written(*moving), "") << "a working chassis writes nothing";
    Run("{chassis_work 0}", *actor);
    const std::string text = written(*moving);
    EXPECT_NE(text.find("{Broken}"), std::string::npos) << text;

    // Read back among the other chassis blocks: off, without a state change.
    eMovingChassis loaded;
    // The saved block is put between two others, so the load has to find it among its neighbours
    // and still read what follows. The peek at the end shows that no block was left over.
    eSDLReader reader(eSDLSource{"{MovementMode 3} " + text + " {Switch {Terrain \"water\"}}"});
    loaded.Load(reader);
    EXPECT_TRUE(loaded.IsBroken());
    EXPECT_EQ(loaded.changes, 0);
    EXPECT_EQ(loaded.movementMode, 3);
    EXPECT_NE(loaded.switchCondition, nullptr);
    EXPECT_FALSE(reader.Peek(SDL::kBlockStart)) << "every block read";
}

TEST_F(ActorActions, WeaponWorkSwitchesTheNamedPlaceOnlyAndResetsItsWeaponOnAChange)
{
    eRefPtr<eActor> actor = MakeUnit();
    // A reference to the first place, which answers to the tag "hand". Its weapon is created on
    // demand so that there is a target to lose.
    Actor::Weapon::ePlace& hand = *counting->GetPlaces()[0];
    Actor::eWeapon& weapon = hand.EnsureWeapon();
    // The target serves as the sign of a reset: it is set before the switch, and when it is gone
    // the weapon was reset.
    const auto aimsAtPoint = [&] { return weapon.HasTarget(); };
    weapon.SetTarget(eTarget(Vector3{5.0f, 0.0f, 0.0f}));
    Run(R"({weapon_work "hand"})", *actor);
    EXPECT_TRUE(hand.HasFlag(Actor::Weapon::ePlace::FlagAim));
    EXPECT_TRUE(aimsAtPoint()) << "already working: nothing changed";
    Run(R"({weapon_work "hand" 0})", *actor);
    EXPECT_FALSE(hand.HasFlag(Actor::Weapon::ePlace::FlagAim));
    EXPECT_FALSE(aimsAtPoint()) << "switched off: its weapon is reset";
    // The target is set again because the reset took it. The next run must leave it alone, since
    // the hand is already off and no place is called turret.
    weapon.SetTarget(eTarget(Vector3{5.0f, 0.0f, 0.0f}));
    Run(R"({weapon_work "turret" 1} {weapon_work "HAND" 0})", *actor);
    EXPECT_TRUE(aimsAtPoint()) << "already off and no turret: nothing changed";
    Run(R"({weapon_work "HAND" 1})", *actor);
    EXPECT_TRUE(hand.HasFlag(Actor::Weapon::ePlace::FlagAim)) << "tags compare without case";
}

TEST_F(ActorActions, KillFlagsAddTheLoadedSetOrClearWhenItIsEmpty)
{
    eRefPtr<eHuman> soldier = MakeHuman();
    struct Row
    {
        uint32_t before;
        const char* text;
        uint32_t after;
    };
    // Names gather into one set, and "reset" empties what was gathered so far. Front and pistol
    // make 0x41, so 0x100 becomes 0x141. "reset back" leaves 0x80, which is added to 0x1 and gives
    // 0x81. "back reset" ends empty, and an empty set clears the human's flags to 0, just as an
    // action without names does.
    const Row rows[] = {
        {0x100, "{kill_flags front pistol}", 0x141}, {0x141, "{kill_flags reset}", 0},
        {0x1, "{kill_flags reset back}", 0x81},      {0x0, "{kill_flags smg mgun rifle piercing blast go run}", 0x33e},
        {0x2, "{kill_flags back reset}", 0},         {0x8, "{kill_flags}", 0},
    };
    for (const Row& row : rows) {
        soldier->SetKillFlags(row.before);
        Run(row.text, *soldier);
        EXPECT_EQ(soldier->GetKillFlags(), row.after) << row.text;
    }
}

TEST_F(ActorActions, AbleSetsAndClearsTheNamedFlagsInOrder)
{
    // The numbers are bit places. Sinking at 16 is the last of the 17 built-in names, counted from
    // 0, and an unknown name gives -1.
    EXPECT_EQ(eActor::FindAbleFlag(eTag("unmask")), 10);
    EXPECT_EQ(eActor::FindAbleFlag(eTag("emit_on_attack")), 11) << "the brains' names follow the actors'";
    EXPECT_EQ(eActor::FindAbleFlag(eTag("sinking")), 16);
    EXPECT_EQ(eActor::FindAbleFlag(eTag("levitate")), -1);

    eRefPtr<eActor> actor = MakeUnit();
    // Fight is set beforehand so that the 0 in the action has something to clear; select starts
    // unset and shows the default of true.
    actor->SetAbleFlag(Actor::AbleFight, true);
    Run(R"({able "select" "fight" 0})", *actor);
    EXPECT_TRUE(actor->HasFlag(Actor::AbleSelect)) << "no number after the first name: true";
    EXPECT_FALSE(actor->HasFlag(Actor::AbleFight));
    // Names are accepted without quotes as well. Sinking is named twice, first with 1 and then
    // with 0, and the later entry wins.
    Run(R"({able sinking 1 sinking 0 burning})", *actor);
    EXPECT_FALSE(actor->HasFlag(Actor::AbleSinking)) << "entries apply in reading order";
    EXPECT_TRUE(actor->HasFlag(Actor::AbleBurning));
}

TEST_F(ActorActions, TheAbleTableHoldsThirtyTwoNames)
{
    ASSERT_EQ(eActorAbilities::Names().size(), 17u);
    // The 17 built-in names take 0 to 16, and these 15 fill 17 to 31. With all 32 places taken, a
    // known name still finds its own, while one more new name is fatal.
    for (int i = 17; i < 32; ++i)
        EXPECT_EQ(eActor::RegisterAbleFlag(eTag("able_" + std::to_string(i))), i);
    EXPECT_EQ(eActor::RegisterAbleFlag(eTag("crew")), 0) << "a known name keeps its place";
    EXPECT_FATAL(eActor::RegisterAbleFlag(eTag("able_32")), "Number of tagged flags overflow (32 is maximum)");
}

TEST_F(ActorActions, DieKillsUnlessImpregnableOrWithoutVitality)
{
    eRefPtr<eHuman> soldier = MakeHuman();
    eRefPtr<eHuman> guarded = MakeHuman();
    eRefPtr<eHuman> ghost = MakeHuman(false);
    // Impregnability 2 is the state that withstands the action. It is lowered to 1 further down,
    // and the same human then dies, which shows that nothing else had kept it alive.
    guarded->SetImpregnability(2);
    for (eHuman* human : {soldier.Get(), guarded.Get(), ghost.Get()})
        Run("{die}", *human);
    EXPECT_TRUE(Actor::eVitalityExtender::OfEntity(soldier.Get())->IsDead());
    EXPECT_FALSE(Actor::eVitalityExtender::OfEntity(guarded.Get())->IsDead());
    EXPECT_EQ(Actor::eVitalityExtender::OfEntity(ghost.Get()), nullptr);
    guarded->SetImpregnability(1);
    Run("{die}", *guarded);
    EXPECT_TRUE(Actor::eVitalityExtender::OfEntity(guarded.Get())->IsDead()) << "only state 2 protects";
}

TEST_F(ActorActions, PlayerHandsTheActorOverOnlyWhenItDiffers)
{
    eRefPtr<eActor> actor = MakeUnit();
    // The cast holds because MakeUnit creates an ePlayerActor; an actor made in another way must
    // not be cast like this.
    ePlayerActor& counted = static_cast<ePlayerActor&>(*actor);
    Run("{player 1}", *actor);
    EXPECT_EQ(actor->GetPlayer(), 1);
    EXPECT_EQ(counted.calls, 1);
    Run("{player 1}", *actor);
    EXPECT_EQ(counted.calls, 1);
    EXPECT_FATAL(Parse("{player}"), "Integer expected!");
    TestSupport::LogCapture log;
    // 300 doesn't fit the 8-bit player number and would wrap to 44 (300 - 256). The action turns
    // it into no player and logs a warning, so the actor doesn't end up with a stranger.
    Run("{player 300}", *actor);
    EXPECT_EQ(actor->GetPlayer(), eActor::kNoPlayer);
    EXPECT_TRUE(log.Contains("Player 300 is no player, taken as none"));
}

TEST_F(ActorActions, MovementActionsReachAnAttachedChassisOnly)
{
    eRefPtr<eActor> actor = MakeUnit();
    // The owner is what makes a chassis count as attached here. The test sets and clears it by
    // hand to walk both branches on the same chassis.
    moving->owner = actor.Get();
    Run("{movement_limit Sneak} {movement_type crawl}", *actor);
    EXPECT_EQ(moving->limit, Actor::MovementSneak);
    EXPECT_EQ(moving->posture, Actor::MovementTypeCrawl);
    // The chassis is still set on the actor but has no owner, so the second pair of actions must
    // leave the earlier limit and posture standing.
    moving->owner = nullptr;
    Run("{movement_limit fast} {movement_type swim}", *actor);
    EXPECT_EQ(moving->limit, Actor::MovementSneak);
    EXPECT_EQ(moving->posture, Actor::MovementTypeCrawl);

    // A chassis kind without movement modes says so.
    eRefPtr<eActor> other = eRefPtr<eActor>::Adopt(new eActor());
    Actor::eChassis* plain = new Actor::eChassis();
    other->SetChassis(plain);
    TestSupport::LogCapture log;
    Run("{movement_limit fast}", *other);
    EXPECT_TRUE(log.Contains("Chassis::SetMovementModeLimit - unsupported for entity")) << "warning";
}

TEST_F(ActorActions, DropOrdersResetsTheBrainForActions)
{
    eRefPtr<eActor> actor = MakeUnit();
    auto* top = new eRecBrainState();
    brain->SetRootState(top);
    // Root and child form a chain of two, which is why events 6 and 7 each appear twice in the
    // expected calls.
    top->ActivateChild(top->AddChild(new eRecBrainState()));
    // Setting up the brain and its states may leave notes of its own; clearing here keeps the
    // comparison to what the action causes.
    Calls().clear();
    Run("{drop_orders}", *actor);
    // The route is cleared (event 6 down the chain), then the reset is told (7).
    EXPECT_EQ(Calls(), (std::vector<std::string>{"brain.reset 263", "state.event 6", "state.event 6",
                                                 "state.event 7", "state.event 7"}));
    // Neither action has a part to work on: no brain to reset and no trailer to unlink. The empty
    // call list shows that they pass over the missing parts quietly.
    eRefPtr<eActor> mindless = MakeUnit(false);
    Calls().clear();
    Run("{drop_orders} {unlink_trailer}", *mindless);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(ActorActions, ResetManualControlLetsGoOfManualPartsOnly)
{
    eTestControl control;
    Actor::ControlServices().control = &control;
    eRefPtr<eActor> actor = MakeUnit();
    moving->owner = actor.Get();
    // Direct control is counted, not switched. Two calls bring the count to 2, so one reset has to
    // leave 1.
    brain->SetDirectControl(true);
    brain->SetDirectControl(true);
    brain->SetManualCount(1);
    Calls().clear();
    Run("{reset_manual_control}", *actor);
    EXPECT_TRUE(Calls().empty()) << "nothing under manual control";

    // Both parts are manual now, yet a single action lowers the direct-control count by one in
    // total, from 2 to 1, and not once for each part.
    moving->manualBits |= Actor::eChassis::ManualControl;
    counting->flags |= Actor::Weapon::eWeaponry::FlagManual;
    Run("{reset_manual_control}", *actor);
    EXPECT_EQ(brain->DirectControlCount(), 1);
    // The direct-control count is bits 30-31 of the brain's flags; the
    // player hold in the low 6 bits is not touched by leaving direct control.
    EXPECT_EQ(brain->flags >> 30, 1u);
    EXPECT_EQ(brain->ManualCount(), 1);
    EXPECT_TRUE(brain->flags & Actor::eBrain::FlagRunOrders);
    EXPECT_FALSE(moving->IsManual());
    EXPECT_FALSE(counting->IsManual());
    // The order matters: the brain is reset and the unit dropped from control first, and the
    // chassis and weaponry let go after that.
    const std::vector<std::string> expected = {"brain.reset 263", "drop " + eEntity::GetDebugName(actor.Get()),
                                               "chassis.manual off", "weaponry.refresh"};
    // Only the first four calls are compared, since others may follow. The minimum keeps the end
    // iterator inside a list that is shorter than that.
    EXPECT_EQ(std::vector<std::string>(Calls().begin(), Calls().begin() + std::min<size_t>(Calls().size(), 4)),
              expected);

    // The last manual control lets the brain update itself.
    counting->flags |= Actor::Weapon::eWeaponry::FlagManual;
    Calls().clear();
    // With the player hold gone as well, this reset brings the count from 1 to 0, and nothing
    // holds the brain any longer. The first note must then be the brain's own update.
    brain->SetManualCount(0);
    Run("{reset_manual_control}", *actor);
    EXPECT_EQ(brain->DirectControlCount(), 0);
    ASSERT_FALSE(Calls().empty());
    EXPECT_EQ(Calls().front().substr(0, 4), "bup@");
}

TEST_F(ActorActions, KnockDownLaysTheHumanDownOnceForTheDrawnTime)
{
    // Five quants from zero make the time 100 ms at 20 ms a quant, so the clock isn't zero. A
    // get-up time equal to now can thus be told from one that was never set, which is 0.
    eQuantControl::Instance().ResetGameTime();
    for (int i = 0; i < 5; ++i)
        eQuantControl::Instance().AdvanceTime();
    const int32_t now = eQuantControl::Instance().GetGameTime();
    eRefPtr<eHuman> soldier = MakeHuman();
    soldier->Placement().T = Vector3(10.0f, 20.0f, 0.0f);
    // Seconds in the action become milliseconds on the game clock: 2 gives now + 2000. The place
    // where the human fell is kept with it.
    Run("{knockdown 2}", *soldier);
    Actor::eVitalityExtender* vitality = Actor::eVitalityExtender::OfEntity(soldier.Get());
    EXPECT_TRUE(vitality->IsSenseless());
    EXPECT_EQ(soldier->GetUpTime(), now + 2000);
    EXPECT_EQ(soldier->GetKnockDownPosition().x, 10.0f);
    Run("{knockdown 9}", *soldier);
    EXPECT_EQ(soldier->GetUpTime(), now + 2000) << "already down";

    eRefPtr<eHuman> kicked = MakeHuman();
    Run("{knockdown}", *kicked);
    EXPECT_FALSE(Actor::eVitalityExtender::OfEntity(kicked.Get())->IsSenseless()) << "0 s is a kick";
    EXPECT_EQ(kicked->GetUpTime(), now);

    eRefPtr<eHuman> dead = MakeHuman();
    // A dead human is not laid down at all, so its get-up time stays at 0.
    Actor::eVitalityExtender::OfEntity(dead.Get())->Kill();
    Run("{knockdown 3}", *dead);
    EXPECT_EQ(dead->GetUpTime(), 0);

    eRefPtr<eHuman> spread = MakeHuman(false);
    // The second number is a spread to both sides: 2 s with a spread of 1 s draws between 1 and 3
    // s. The draw is random, so the test checks the bounds and not a value. It also covers a human
    // without vitality, which still gets its time.
    Run("{knockdown 2 1}", *spread);
    EXPECT_GE(spread->GetUpTime(), now + 1000);
    EXPECT_LE(spread->GetUpTime(), now + 3000);
    // A time past the clock's end stays on the clock.
    eRefPtr<eHuman> sleeper = MakeHuman();
    // 1e12 s is far beyond a 32-bit millisecond count. The time is held at 2,000,000,000 ms from
    // now, which still fits, where a plain conversion could overflow.
    Run("{knockdown 1e12}", *sleeper);
    EXPECT_EQ(sleeper->GetUpTime(), now + 2000000000);
    // A vehicle is no human: nothing.
    eRefPtr<eActor> vehicle = MakeUnit();
    Run("{knockdown 2} {kill_flags blast} {smoke} {throw_on_ground}", *vehicle);
}

TEST_F(ActorActions, AKnockedDownHumanStandsUpAtItsGetUpTimeAndCanBeStunnedAgain)
{
    eQuantControl::Instance().ResetGameTime();
    eRefPtr<eHuman> soldier = MakeHuman();
    // Kept at once, because the humans made further down replace the fixture's brain pointer, and
    // the root state of this one has to be cleared at the end.
    eRecBrain* soldierBrain = brain;
    soldierBrain->SetRootState(new eRecBrainState());
    Actor::eVitalityExtender* vitality = Actor::eVitalityExtender::OfEntity(soldier.Get());
    Run("{knockdown 1}", *soldier);
    ASSERT_TRUE(vitality->IsSenseless());
    EXPECT_TRUE(soldier->IsKnockDownArmed());
    Calls().clear();
    // 49 quants of 20 ms: still down; the 50th reaches the get-up time.
    for (int i = 0; i < 49; ++i) {
        eQuantControl::Instance().AdvanceTime();
        soldier->Quant();
    }
    EXPECT_TRUE(vitality->IsSenseless());
    eQuantControl::Instance().AdvanceTime();
    soldier->Quant();
    EXPECT_FALSE(vitality->IsSenseless());
    EXPECT_FALSE(soldier->IsKnockDownArmed());
    // A get-up time of 0 means that no knock-down is pending, and this is what allows the next
    // stun to take hold.
    EXPECT_EQ(soldier->GetUpTime(), 0);
    EXPECT_NE(std::find(Calls().begin(), Calls().end(), "state.event 14"), Calls().end()) << "the brain hears it";
    // Up again, a new stun lays it down again.
    Run("{knockdown 2}", *soldier);
    EXPECT_TRUE(vitality->IsSenseless());
    EXPECT_EQ(soldier->GetUpTime(), eQuantControl::Instance().GetGameTime() + 2000);

    // A kick (0 s) leaves the vitality up and is over at the next step.
    eRefPtr<eHuman> kicked = MakeHuman();
    Run("{knockdown}", *kicked);
    EXPECT_TRUE(kicked->IsKnockDownArmed());
    kicked->Quant();
    EXPECT_FALSE(kicked->IsKnockDownArmed());
    EXPECT_FALSE(Actor::eVitalityExtender::OfEntity(kicked.Get())->IsSenseless());

    // A human with nothing else to do is stepped while it lies; one that
    // dies lying does not get up, nor asks for quants for it.
    eRefPtr<eHuman> dying = eRefPtr<eHuman>::Adopt(new eHuman());
    EXPECT_FALSE(dying->WantsQuant());
    Run("{knockdown 1}", *dying);
    EXPECT_TRUE(dying->WantsQuant()) << "stepped until it is up";
    // Ends the first knock-down by hand so that the second one, now with vitality present, isn't
    // refused as already down.
    dying->StandUp(true);
    // The vitality's 0.3 s step wants quants of its own; the knock-down is
    // what the dead one gives up.
    dying->GetOrCreateExtender(eTag("vitality"));
    Run("{knockdown 1}", *dying);
    EXPECT_TRUE(dying->IsKnockDownArmed());
    Actor::eVitalityExtender* dyingVitality = Actor::eVitalityExtender::OfEntity(dying.Get());
    dyingVitality->Kill();
    // 60 quants are 1200 ms, enough to pass the get-up time at 1000 ms and to see that the dead
    // human isn't raised.
    for (int i = 0; i < 60; ++i) {
        eQuantControl::Instance().AdvanceTime();
        dying->Quant();
    }
    EXPECT_TRUE(dyingVitality->IsDead());
    EXPECT_FALSE(dyingVitality->IsSenseless()) << "a unit that is no personage is revived on its way to death";

    // One downed for good while it lies (a personage "killed") stays down
    // at its get-up time.
    eRefPtr<eHuman> hero = MakeHuman();
    Run("{knockdown 1}", *hero);
    // The personage flag turns a kill into being downed: the vitality is senseless but not dead.
    // It is set after the knock-down, so the human was lying from a stun when the kill came.
    hero->SetAbleFlag(Actor::AblePersonage, true);
    Actor::eVitalityExtender* heroVitality = Actor::eVitalityExtender::OfEntity(hero.Get());
    heroVitality->Kill();
    ASSERT_FALSE(heroVitality->IsDead());
    for (int i = 0; i < 60; ++i) {
        eQuantControl::Instance().AdvanceTime();
        hero->Quant();
    }
    // The timer has run out and the knock-down is over, yet the human stays senseless, because the
    // kill and not the stun now keeps it down.
    EXPECT_FALSE(hero->IsKnockDownArmed());
    EXPECT_TRUE(heroVitality->IsSenseless());
    soldierBrain->SetRootState(nullptr);
}

TEST_F(ActorActions, SmokeAndThrowOnGroundSetTheHandlersFlags)
{
    eQuantControl::Instance().ResetGameTime();
    // Moves the clock off zero, so that a deadline equal to now can't be mistaken for an unset
    // one.
    eQuantControl::Instance().AdvanceTime();
    eRefPtr<eHuman> soldier = MakeHuman();
    Actor::eFsm* fsm = new Actor::eFsm();
    Human::eFsmHandler* handler = new Human::eFsmHandler();
    fsm->SetHandler(handler);
    soldier->SetFsm(fsm);
    Run("{smoke}", *soldier);
    EXPECT_TRUE(handler->Flags() & Human::eFsmHandler::FlagIdleNow);
    // The deadline is set to the present time, so the idle is due at once and no wait is left.
    EXPECT_EQ(handler->IdleDeadline().GetDeadline(), eQuantControl::Instance().GetGameTime());
    // Checked before the second action runs, to show that the two actions set separate flags.
    EXPECT_FALSE(handler->Flags() & Human::eFsmHandler::FlagPoseRefresh);
    Run("{throw_on_ground}", *soldier);
    EXPECT_TRUE(handler->Flags() & Human::eFsmHandler::FlagPoseRefresh);
    // Without a soldier's handler both leave the human as it was.
    eRefPtr<eHuman> plain = MakeHuman();
    Run("{smoke} {throw_on_ground}", *plain);
}

TEST_F(ActorActions, AutoOperatableSwitchesAndReevaluatesTheActor)
{
    eRefPtr<eActor> actor = MakeUnit();
    // Evaluated once by hand so that the test starts from an operatable actor; the action repeats
    // this evaluation after changing the flag.
    actor->UpdateOperatable();
    ASSERT_TRUE(actor->IsOperatable());
    Run("{auto_operatable}", *actor);
    EXPECT_TRUE(actor->IsOperatable());
    Run("{auto_operatable 0}", *actor);
    EXPECT_FALSE(actor->HasActorFlag(eActor::FlagAutoOperatable));
    EXPECT_FALSE(actor->IsOperatable());
    Run("{auto_operatable 1}", *actor);
    EXPECT_TRUE(actor->IsOperatable());
    // The flag alone isn't enough: switching it on has the actor evaluated again, and without a
    // brain the answer stays no.
    eRefPtr<eActor> mindless = MakeUnit(false);
    Run("{auto_operatable 1}", *mindless);
    EXPECT_FALSE(mindless->IsOperatable()) << "no brain, never operatable";
}

TEST_F(ActorActions, TalkAndDamageReportReachTheirServices)
{
    eRefPtr<eActor> actor = MakeUnit();
    // The extender is created by hand for this unit. The mute one further down has none, so the
    // same action finds nothing to talk through.
    Actor::eTalkExtender* talk = static_cast<Actor::eTalkExtender*>(actor->GetOrCreateExtender(eTag("talk")));
    ASSERT_NE(talk, nullptr);
    Run(R"({talk "hit_engine"})", *actor);
    // A unit with no language (no breed, no crew) says nothing.
    EXPECT_FALSE(talk->IsTextShown());
    eRefPtr<eActor> mute = MakeUnit();
    // Runs before the reports are installed as well, so both actions meet a missing service; the
    // test asks no more than that they return.
    Run(R"({talk "hello"} {damage_report "engine" "dmg_engine"})", *mute) /* no extender, no reports */;

    DamageReport::Install();
    eQuantControl::Instance().ResetGameTime();
    // A reference to the live list, so the later size checks see changes without fetching it
    // again.
    const auto& entries = DamageReport::Entries();
    Run(R"({damage_report "engine" "dmg_engine"})", *actor);
    ASSERT_EQ(entries.size(), 1u);
    ASSERT_TRUE(entries[0].text);
    EXPECT_EQ(*entries[0].text, "dmg_engine") << "a key without text shows itself";
    EXPECT_TRUE(entries[0].fixed);
    // 40 quants are 800 ms, still inside the second in which a report for the same part reuses its
    // entry.
    for (int i = 0; i < 40; ++i)
        eQuantControl::Instance().AdvanceTime();
    Run(R"({damage_report "engine" "dmg_engine_2"})", *actor);
    ASSERT_EQ(entries.size(), 1u) << "within a second: the same entry";
    EXPECT_EQ(*entries[0].text, "dmg_engine_2") << "a script's message always replaces the text";
    // Over a second after the entry was made: a new one.
    while (eQuantControl::Instance().GetGameTime() <= entries[0].created + 1000)
        eQuantControl::Instance().AdvanceTime();
    Run(R"({damage_report "engine" "dmg_engine"} {damage_report "gun" "dmg_gun"})", *actor);
    EXPECT_EQ(entries.size(), 3u);
    const int32_t last = eQuantControl::Instance().GetGameTime();
    // Five seconds after the newest reports, all three entries are old enough, and one prune
    // empties the list.
    while (eQuantControl::Instance().GetGameTime() < last + 5000)
        eQuantControl::Instance().AdvanceTime();
    DamageReport::Prune();
    EXPECT_TRUE(entries.empty()) << "g_damageReportTime 5 s";
    // A unit that goes away takes its entries with it.
    {
        eRefPtr<eActor> gone = MakeUnit();
        Run(R"({damage_report "engine" "dmg_engine"})", *gone);
        ASSERT_EQ(entries.size(), 1u);
    }
    DamageReport::Prune();
    EXPECT_TRUE(entries.empty());
    DamageReport::Remove();
}

TEST_F(ActorActions, AttackSaveAndLoadKeepTheCauseUnderTheEntity)
{
    // The cause is one current value shared by all units, and the installed statistics keep a copy
    // per entity. They are removed at the end so that nothing stays for the next test.
    Scene::Stats::InstallStatistics();
    eRefPtr<eActor> actor = MakeUnit();
    eRefPtr<eActor> other = MakeUnit();
    Scene::Stats::CurrentCause().kind = Scene::Stats::DamageBlast;
    Run("{attack_save}", *actor);
    // Overwrites the current cause so that the loads have something to show: the unit that saved
    // nothing leaves it at none, and the one that saved brings the blast back.
    Scene::Stats::CurrentCause().kind = Scene::Stats::DamageNone;
    Run("{attack_load}", *other);
    EXPECT_EQ(Scene::Stats::CurrentCause().kind, Scene::Stats::DamageNone) << "nothing kept for it";
    Run("{attack_load}", *actor);
    EXPECT_EQ(Scene::Stats::CurrentCause().kind, Scene::Stats::DamageBlast);
    Scene::Stats::RemoveStatistics();
}

TEST_F(ActorActions, ClearInventoryBurnsTheFuelOfAVehicle)
{
    eRefPtr<eActor> actor = MakeUnit();
    // Makes the chassis hand out its fuel bag. The bag holds 40 of 50, so the 0 afterwards can
    // only come from the action.
    moving->vehicle = true;
    moving->fuel.kinds.Insert(eTag("diesel"));
    moving->fuel.volume = 50.0f;
    moving->fuel.remain = 40.0f;
    Run("{clear_inventory}", *actor);
    EXPECT_EQ(moving->fuel.remain, 0.0f);
}

// A damage effect that writes down where and which way it was applied.
class eRecEffect : public Damage::eEffectDesc
{
public:
    // Turns the call into one line of text. The %g format drops trailing zeros, so 0.6 and 0 print
    // as such and the expected strings stay short.
    void Apply(const Vector3& point, const Vector3& direction, const Scene::Stats::eCause&) override
    {
        char text[96];
        std::snprintf(text, sizeof text, "effect at %g %g along %g %g %g", double(point.x), double(point.y),
                      double(direction.x), double(direction.y), double(direction.z));
        Note(text);
    }
};

// A shell in flight whose body stands still (no simulator: no velocity).
class eFlyingShell : public eGameEntity
{
public:
    void Fly() { SetGameFlag(FlagSimulating, true); }
};

TEST_F(ActorActions, StuffDetonateSetsOffTheEffectsOfTheItemTheEntityStandsForOnce)
{
    // The stuff extender is not part of the fixture's SetUp, so this test registers it and
    // releases it again at the end.
    Entity::RegisterStuffExtender();
    eStuff stuff;
    stuff.damages.push_back(std::make_unique<eRecEffect>());
    // Two effects on one stuff: a detonation must apply both, so two notes stand for one
    // detonation throughout this test.
    stuff.damages.push_back(std::make_unique<eRecEffect>());
    eGameEntity* prototype = Define("shell", "{game_entity {Extender \"stuff\"}}");
    eRefPtr<eGameEntity> stone = Make(*prototype);
    eRefPtr<eGameEntity> shell = Make(*prototype);
    eRefPtr<eGameEntity> other = Make(*prototype);
    // The stone is left out on purpose: it has the extender but no item, which is the case where
    // nothing goes off.
    for (eGameEntity* holder : {shell.Get(), other.Get()}) {
        holder->Placement().T = Vector3(4.0f, 5.0f, 0.0f);
        Entity::eStuffExtender::OfEntity(holder)->SetItem(new Inventory::eItem(eStuffObject(&stuff, 1)), true);
    }
    Calls().clear();
    Run("{stuff_detonate}", *stone);
    EXPECT_TRUE(Calls().empty()) << "no item, nothing goes off";
    Run("{stuff_detonate}", *other);
    // Run sets no event direction, so the effects point straight up, along 0 0 1.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"effect at 4 5 along 0 0 1", "effect at 4 5 along 0 0 1"}));
    Calls().clear();
    std::unique_ptr<Interaction::eComplexAction> list = Parse("{stuff_detonate}");
    Interaction::eInfo info(shell.Get());
    info.SetDirection(Vector3(1.0f, 0.0f, 0.0f));
    list->Execute(info);
    ASSERT_EQ(Calls().size(), 2u);
    EXPECT_EQ(Calls()[0], "effect at 4 5 along 1 0 0") << "the event's direction";
    EXPECT_TRUE(shell->IsDead()) << "it asked to go";
    // A second detonation in the same quant (its fuse, another event) finds it going.
    list->Execute(info);
    EXPECT_EQ(Calls().size(), 2u);

    // The effects take a unit direction: the event's is normalised, one of
    // no length is up, and a flight at rest keeps the event's direction.
    eRefPtr<eFlyingShell> flying = eRefPtr<eFlyingShell>::Adopt(new eFlyingShell());
    flying->Fly();
    ASSERT_TRUE(flying->IsSimulating());
    // Fresh holders are needed, because the earlier ones have gone off and would be passed over.
    // The third is the flying shell, here as a plain entity.
    eRefPtr<eGameEntity> fresh[] = {Make(*prototype), Make(*prototype), eRefPtr<eGameEntity>(flying.Get())};
    const struct
    {
        eGameEntity* entity;
        Vector3 direction;
        const char* expected;
    } cases[] = {
        {fresh[0].Get(), Vector3(3.0f, 0.0f, 4.0f), "effect at 4 5 along 0.6 0 0.8"},
        {fresh[1].Get(), Vector3(0.0f, 0.0f, 0.0f), "effect at 4 5 along 0 0 1"},
        {fresh[2].Get(), Vector3(0.0f, -2.0f, 0.0f), "effect at 4 5 along 0 -1 0"},
    };
    for (const auto& row : cases) {
        row.entity->Placement().T = Vector3(4.0f, 5.0f, 0.0f);
        // Created if missing, because the flying shell was not made from the prototype and has no
        // stuff extender yet.
        static_cast<Entity::eStuffExtender*>(row.entity->GetOrCreateExtender(eTag("stuff")))
            ->SetItem(new Inventory::eItem(eStuffObject(&stuff, 1)), true);
        Calls().clear();
        Interaction::eInfo at(row.entity);
        at.SetDirection(row.direction);
        list->Execute(at);
        ASSERT_EQ(Calls().size(), 2u);
        EXPECT_EQ(Calls()[0], row.expected);
    }
    // The items refer to the local stuff, and their holders use the extender that is released
    // next. They are taken off while both still exist.
    for (eGameEntity* holder : {shell.Get(), other.Get(), fresh[0].Get(), fresh[1].Get(), fresh[2].Get()})
        Entity::eStuffExtender::OfEntity(holder)->SetItem(nullptr, true);
    Entity::ReleaseStuffExtender();
}

TEST_F(ActorActions, ClearInventoryEmptiesTheBoxOfTheActor)
{
    eStuff stuff;
    eRefPtr<eActor> actor = MakeUnit();
    // The hook below captures nothing, so it reaches the local box through this static pointer.
    static Inventory::eBox* s_box;
    Inventory::eBox box;
    box.SetOwner(actor.Get());
    box.SetSize(4, 4);
    // Two items in separate cells, so that emptying the box has to remove more than the first.
    box.Append(new Inventory::eItem(eStuffObject(&stuff, 1)), Inventory::eCell{0, 0});
    box.Append(new Inventory::eItem(eStuffObject(&stuff, 2)), Inventory::eCell{1, 0});
    ASSERT_EQ(box.Items().size(), 2u);
    s_box = &box;
    Inventory::InventoryServices().box = [](const eGameEntity&) { return s_box; };
    Run("{clear_inventory}", *actor);
    EXPECT_TRUE(box.Items().empty());
    // The hook still points at the local box. Left in place, it would lead a later inventory
    // action to a box that no longer exists.
    Inventory::ResetInventoryServices();
}

} // namespace
