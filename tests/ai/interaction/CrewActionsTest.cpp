// The component, crew and place actions on one carrier: an engine and two
// wheels as components, a cab, a gun crew and a cargo bed as place groups,
// soldiers with vitality in the places. Component cases are one table over
// the states; the crew cases read who sits where and what was raised.
#include "tests/units/ActorTestSupport.h"

#include "ai/eFsmHandlers.h"
#include "ai/humans/eHuman.h"
#include "ai/interaction/eIA_Actor.h"
#include "ai/interaction/eIA_Crew.h"
#include "ai/orders/eAnimationOrders.h"
#include "core/XRnd.h"
#include "core/eRegistry.h"
#include "data/eSDLReader.h"
#include "entity/extenders/eBurning.h"
#include "units/extenders/eVitalityExtender.h"
#include "ai/eCannonExtender.h"
#include "entity/interaction/eInteraction.h"
#include "entity/interaction/eInteractionEntityInfo.h"
#include "entity/interaction/eInteractionTerrain.h"
#include "entity/physics/ePlacement.h"
#include "entity/eStatsCause.h"
#include "entity/eVolume.h"
#include "game_ui/dialogs/eDamageReport.h"
#include "TestSupport.h"

#include "units/eOrderComplex.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace ActorTest;

namespace {

// The probes write here and the test bodies read, so both sides share one list. It outlives a
// single test, which is why SetUp empties it last, after the modules and the carrier are in place.
std::vector<std::string>& Raised()
{
    static std::vector<std::string> raised;
    return raised;
}

// {probe "name"}: notes that it ran, and on which entity's definition.
class eProbe : public Interaction::eAction
{
public:
    void Load(eSDLReader& reader) override { m_name = reader.ReadString(); }
    void Execute(Interaction::eInfo& info) override
    {
        // The entry has the form name@definition, so a soldier thrown out reads "thrown@rifleman".
        // An info without an entity gives "-" after the @. The entry is made before the hook runs,
        // so a hook that kills or removes crew can't change what was noted for this soldier.
        Raised().push_back(m_name + "@" + (info.entity ? info.entity->GetDefinitionName() : std::string("-")));
        if (hook)
            hook(info);
    }
    // One hook serves all probes, which lets a test step into the middle of a running action. It
    // may hold references to a test's locals, so whoever sets it has to empty it before those
    // locals go; TearDown does so once more in case a test left early.
    static inline std::function<void(Interaction::eInfo&)> hook;

private:
    std::string m_name;
};
Interaction::ActionRegistration g_probe{"probe", &Interaction::MakeAction<eProbe>};

// A brain that shows the orders it was given.
class eQueueBrain : public eRecBrain
{
public:
    // The order given last and its start delay (0 when it started at once).
    std::pair<const eOrder*, int32_t> Last() const
    {
        // A timed order wins over the plain queue. Its delay is the due time less the game time
        // now, so the value is right only while the clock stands where it stood when the order was
        // given.
        if (!m_timed.empty())
            return {m_timed.back().order, m_timed.back().due - ::GetGameTime()};
        // With no timed order the newest entry of the queue is taken, with delay 0. When both
        // lists are empty the order is null, so callers check the pointer or Given first.
        const size_t count = GetOrders().Count();
        return {count ? GetOrders().At(count - 1) : nullptr, 0};
    }
    // Both lists are summed because a random start delay decides which of them an order lands in;
    // the count stays the same either way.
    size_t Given() const { return m_timed.size() + GetOrders().Count(); }
    // The flags are kept with timed orders alone. The value -1 tells that no order is waiting, and
    // also comes back when the order started at once.
    int32_t LastFlags() const { return m_timed.empty() ? -1 : m_timed.back().flags; }
};

// The places get their indexes from their order here: driver 0, codriver 1, gunner 2, loader 3,
// inside 4, bed 5. The crew walk and the strings of 0 and 1 in the crew_enable test depend on it,
// so a new place moves those expectations. The engine is the one component that a volume leads to,
// and the wheels can be reached by name or tag alone.
const char kCarrier[] = R"({actor {Props "vehicle"} {Skeleton {Bone "hull" {Bone "gun"} {Bone "hatch"}}}
  {Volume "engine" {Bone "hull"} {Box 10 10 10} {Component "engine"}}
  {Component "engine" {Tags "motor"}}
  {Component "wheel_l" {Tags "wheel" "left"}}
  {Component "wheel_r" {Tags "wheel" "right"}}
  {Placer {Crew}
    {Place "driver" {Group "cab"}}
    {Place "codriver" {Group "cab"}}
    {Place "gunner" {Group "gun"} {LinkBone "gun"}}
    {Place "loader" {Group "gun"} {LinkBone "hatch"} {Attach}}
    {Place "inside" {Group "gun"}}
    {Place "bed" {Group "cargo"}}}})";

class CrewActions : public eActorFixture
{
public:
    void SetUp() override
    {
        eActorFixture::SetUp();
        // The modules and the probe word are registered before LoadInteractions, since the loader
        // has to know each action word that the entity file uses.
        Human::RegisterHumanModule();
        Human::RegisterFsmHandlers();
        Interaction::RegisterInteractionModule();
        Interaction::RegisterActorActions();
        Interaction::RegisterAction(g_probe);
        Entity::RegisterBurning();
        Actor::RegisterVitality();
        Entity::RegisterCannonExtender();
        Put(Interaction::kEffectsFile, "{effects}");
        // The entries are found through the Props of the definitions: "soldier" for the rifleman
        // and "vehicle" for the carrier. A soldier's throw-off event runs nothing but the probe,
        // so being thrown out neither hurts nor moves him further.
        Put(Interaction::kEntityFile, R"({entities
  {"soldier" {on "throw_off_from_vehicle" {probe "thrown"}}}
  {"vehicle" {on "x" {probe "x"}}}
})");
        Interaction::LoadInteractions();
        carrierPrototype = Define("carrier", kCarrier);
        soldierPrototype =
            Define("rifleman", R"({human {Props "human" "soldier"} {Extender "vitality" {Health 100}}})");
        carrier = Make(*carrierPrototype);
        vehicle = static_cast<eActor*>(carrier.Get());
        vehicle->SetBrain(new eRecBrain());
        // The places name their link bones as text, and these are resolved on the finished carrier
        // before a soldier is seated. A test that makes its own carrier has to repeat this step
        // and give it a brain.
        vehicle->GetPlacer().ResolvePlaceBones();
        Raised().clear();
        XRnd::ResetAll();
    }
    void TearDown() override
    {
        // The order matters: the hook goes first, then the soldiers and the carrier are let go,
        // and after them the interactions and modules that served them.
        eProbe::hook = nullptr;
        crew.clear();
        carrier = nullptr;
        Interaction::ClearInteractions();
        Interaction::ReleaseInteractionModule();
        Interaction::ResetInteractionServices();
        Human::ReleaseHumanModule();
        XRnd::ResetAll();
        // The spawn test writes a registry key; without this reset its model name would carry over
        // into later tests.
        eRegistry::Reset();
        eActorFixture::TearDown();
    }

    // The text is read as a list, so one call may hold several actions in braces, run in order on
    // the same info. What an action writes into the info stays visible to the caller.
    static void Run(const std::string& text, Interaction::eInfo& info)
    {
        eSDLReader reader(eSDLSource{text});
        Interaction::eComplexAction list;
        list.Load(reader);
        list.Execute(info);
    }
    // This form starts from a fresh info that knows the vehicle and nothing else, with neither a
    // component nor a hit volume. Tests that need those build the info themselves.
    void Run(const std::string& text)
    {
        Interaction::eInfo info(vehicle);
        Run(text, info);
    }
    // The result is dereferenced unchecked, so the name has to be one of the components in
    // kCarrier.
    Actor::eComponent& Component(const char* name) { return *vehicle->FindComponent(eTag(name)); }
    int Index(const char* place) { return vehicle->GetPlacer().FindPlaceIndex(eTag(place)); }
    eHuman* Seat(const char* place)
    {
        eRefPtr<eGameEntity> made = Make(*soldierPrototype);
        eHuman* soldier = static_cast<eHuman*>(made.Get());
        soldier->SetBrain(new eRecBrain());
        // The list keeps a reference to the soldier. The pointer returned therefore stays good
        // after an action has taken him out of his place, and tests can still ask for his position
        // or health.
        crew.push_back(made);
        EXPECT_TRUE(vehicle->GetPlacer().LinkToPlace(soldier, Index(place))) << place;
        return soldier;
    }
    eGameEntity* Occupant(const char* place)
    {
        // The index goes straight into the list of places, so the name has to exist on the
        // carrier. An empty place gives null.
        return vehicle->GetPlacer().GetPlaces()[size_t(Index(place))].occupant.Get();
    }
    // This needs an entity with the vitality extender; the rifleman has one, a plain crate does
    // not.
    static bool Dead(eGameEntity& entity) { return Actor::eVitalityExtender::OfEntity(&entity)->IsDead(); }
    static std::string Joined(const std::vector<std::string>& list)
    {
        std::string text;
        for (const std::string& item : list)
            text += (text.empty() ? "" : ",") + item;
        return text;
    }

    eGameEntity* carrierPrototype = nullptr;
    eGameEntity* soldierPrototype = nullptr;
    eRefPtr<eGameEntity> carrier;
    eActor* vehicle = nullptr;
    std::vector<eRefPtr<eGameEntity>> crew;
};

} // namespace

TEST_F(CrewActions, AWrongWordStopsTheLoadNamingTheFileAndLine)
{
    struct Row
    {
        const char* action;
        const char* message;
    };
    // An empty message means that the row has to load. The rows pin down the syntax: a state is a
    // bare word in either case of letters, while names of places, groups and animations stand in
    // quotes. The place name of kill_crew and the number of crew_enable may be left out.
    const Row rows[] = {
        {"{component shatter}", "Invalid component state"},
        {"{component \"break\"}", "Identifier expected!"},
        {"{components \"wheel\" mend}", "Invalid component state"},
        {"{components \"wheel left\" Break}", ""},
        {"{crew_enable seat \"driver\" 1}", "unexpected token"},
        {"{crew_enable group driver}", "String expected!"},
        {"{crew_enable Place \"driver\"}", ""},
        {"{kill_crew}", ""},
        {"{kill_crew \"driver\"}", ""},
        {"{animate_place \"driver\"}", "String expected!"},
        {"{take_off \"head\" {die}}", ""},
        {"{spawn_human \"medic\" {probe \"p\"}}", ""},
    };
    for (const Row& row : rows) {
        Put(Interaction::kEntityFile, std::string("{entities\n\n{\"human\" {on \"x\"\n") + row.action + "}}\n}\n");
        if (*row.message) {
            try {
                Interaction::LoadInteractions();
                // Reaching this line means that a wrong word was accepted. Without it such a row
                // would pass unnoticed, since the checks on the message sit in the catch block.
                ADD_FAILURE() << row.action << " loaded";
            } catch (const std::exception& error) {
                EXPECT_NE(std::strstr(error.what(), row.message), nullptr) << row.action << ": " << error.what();
                EXPECT_NE(std::strstr(error.what(), "entity.set"), nullptr) << error.what();
                EXPECT_NE(std::strstr(error.what(), "line 4"), nullptr) << error.what();
            }
        } else {
            EXPECT_NO_THROW(Interaction::LoadInteractions()) << row.action;
        }
        // Each row starts from an empty store, whether the load before it went through or stopped
        // halfway.
        Interaction::ClearInteractions();
    }
}

// The state words over the three states: the resulting state, the events
// the actor raised and the damage report lines posted.
TEST_F(CrewActions, ComponentStatesChangeByTheWordAndReportOnlyFromWhole)
{
    struct Row
    {
        uint8_t from;
        const char* word;
        uint8_t to;
        const char* events;
        size_t reports;
    };
    // The states are 0 whole, 1 broken and 2 destroyed. Destroying from 0 raises the break event
    // twice and from 1 once, while the report is posted once and just when the component was whole
    // before. A word that leaves the state as it is raises nothing.
    const Row rows[] = {
        {0, "break", 1, "event break engine", 1},
        {0, "destroy", 2, "event break engine,event break engine", 1},
        {0, "repair", 0, "", 0},
        {1, "break", 1, "", 0},
        {2, "break", 2, "", 0},
        {1, "destroy", 2, "event break engine", 0},
        {2, "repair", 0, "event repair engine", 0},
        {1, "repair", 0, "event repair engine", 0},
    };
    DamageReport::Install();
    vehicle->SetFogStateBit(true);
    for (const Row& row : rows) {
        const std::string what = std::to_string(row.from) + " " + row.word;
        // The state is written straight into the field, which raises no event. The calls are
        // cleared afterwards, so the row sees what the action alone did.
        Component("engine").state = row.from;
        DamageReport::Clear();
        Calls().clear();
        Interaction::eInfo info(vehicle);
        info.SetComponent(&Component("engine"), eTag("engine"));
        Run(std::string("{component ") + row.word + "}", info);
        EXPECT_EQ(Component("engine").state, row.to) << what;
        EXPECT_EQ(Joined(Calls()), row.events) << what;
        // This one is an assertion because the next check reads the first entry, which has to
        // exist.
        ASSERT_EQ(DamageReport::Entries().size(), row.reports) << what;
        if (row.reports) {
            EXPECT_EQ(DamageReport::Entries()[0].component, eTag("engine")) << what;
        }
    }
    // Without the report switch nothing is posted.
    vehicle->SetFogStateBit(false);
    // The switch governs the report alone: the state still goes from 0 to 1 with it off.
    Component("engine").state = 0;
    DamageReport::Clear();
    Interaction::eInfo info(vehicle);
    info.SetComponent(&Component("engine"), eTag("engine"));
    Run("{component break}", info);
    EXPECT_EQ(Component("engine").state, 1);
    EXPECT_TRUE(DamageReport::Entries().empty());
    DamageReport::Remove();
}

TEST_F(CrewActions, TheComponentIsTheEventsElseTheHitVolumesElseNone)
{
    // With neither a component nor a volume in the info the action has no target, and it must not
    // fall back to the vehicle's whole list.
    Interaction::eInfo none(vehicle);
    Run("{component break}", none);
    for (const Actor::eComponent* component : vehicle->Components())
        EXPECT_EQ(component->state, 0) << "no component, no volume: nothing";

    Interaction::eInfo hit(vehicle);
    Entity::eVolume* volume = vehicle->GetVolumes().FindByName(eTag("engine"));
    ASSERT_NE(volume, nullptr);
    hit.SetVolume(volume);
    Run("{component destroy}", hit);
    EXPECT_EQ(Component("engine").state, 2) << "the hit volume's component";
    EXPECT_EQ(Component("wheel_l").state, 0);

    // The volume leads to the engine and the component is the right wheel. That the wheel breaks
    // shows which of the two is asked first.
    Interaction::eInfo named(vehicle);
    named.SetVolume(volume);
    named.SetComponent(&Component("wheel_r"), eTag("wheel_r"));
    Run("{component break}", named);
    EXPECT_EQ(Component("wheel_r").state, 1) << "the event's own component first";
}

TEST_F(CrewActions, ComponentsFilteredByAllTheirTagsOnActorsOnly)
{
    struct Row
    {
        const char* action;
        const char* states;
    };
    // The digits are the states of engine, left wheel and right wheel. Two tags in one string must
    // both be present: "wheel left" fits the left wheel alone and gives 020, while "left motor"
    // fits none, as those tags sit on different components. No string at all means no filter.
    const Row rows[] = {
        {"{components break}", "111"},
        {"{components \"wheel\" break}", "011"},
        {"{components \"wheel left\" destroy}", "020"},
        {"{components \"left motor\" break}", "000"},
    };
    for (const Row& row : rows) {
        // The rows are independent here, so the states go back to whole before each one.
        for (Actor::eComponent* component : vehicle->Components())
            component->state = 0;
        Run(row.action);
        std::string states;
        for (const char* name : {"engine", "wheel_l", "wheel_r"})
            states += char('0' + Component(name).state);
        EXPECT_EQ(states, row.states) << row.action;
    }
    eGameEntity* crate = Define("crate", "{game_entity}");
    eRefPtr<eGameEntity> plain = Make(*crate);
    Interaction::eInfo info(plain.Get());
    // A crate is no actor and has no components. There is no value to compare; the action has to
    // return without touching it.
    Run("{components break}", info);
}

TEST_F(CrewActions, CrewEnableClosesAndOpensPlacesByNameOrGroup)
{
    eHuman* gunner = Seat("gunner");
    struct Row
    {
        const char* action;
        const char* disabled;
    };
    // Over driver, codriver, gunner, loader, inside, bed.
    const Row rows[] = {
        {"{crew_enable group \"gun\" 0}", "001110"},
        {"{crew_enable place \"gunner\" 1}", "000110"},
        {"{crew_enable place \"cab\"}", "000110"},
        {"{crew_enable group \"cab\" 0}", "110110"},
        {"{crew_enable group \"gun\"}", "110000"},
    };
    for (const Row& row : rows) {
        Run(row.action);
        std::string disabled;
        for (const Entity::ePlacer::ePlace& place : vehicle->GetPlacer().GetPlaces())
            disabled += (place.flags & Entity::ePlacer::StateDisabled) ? '1' : '0';
        EXPECT_EQ(disabled, row.disabled) << row.action;
    }
    EXPECT_EQ(Occupant("gunner"), gunner) << "occupants stay where they are";
    // A closed place takes no new crew.
    Run("{crew_enable place \"bed\" 0}");
    // The bed is empty, so the -1 comes from the closed flag and not from an occupant.
    EXPECT_EQ(vehicle->GetPlacer().FindFreePlace(eTag("bed"), true, false), -1);
}

TEST_F(CrewActions, KillCrewDestroysTheLiveCrewAndReportsEachCasualty)
{
    // The list is static so that the notify function below can reach it without a capture. It
    // therefore keeps its content between runs and is cleared by hand.
    static std::vector<std::string> casualties;
    casualties.clear();
    Scene::Stats::StatsServices().notify = [](Scene::Stats::eEvent& event) {
        casualties.push_back(std::to_string(event.type) + " " +
                             (event.entity ? event.entity->GetDefinitionName() : std::string("-")));
    };
    eHuman* driver = Seat("driver");
    Seat("gunner");
    eHuman* dead = Seat("bed");
    // Kill marks the soldier dead but leaves him in his place. It posts no casualty either, as the
    // gunner's is the first line expected below.
    Actor::eVitalityExtender::OfEntity(dead)->Kill();
    Run("{kill_crew \"gunner\"}");
    EXPECT_EQ(Occupant("gunner"), nullptr);
    EXPECT_EQ(Occupant("driver"), driver) << "only the named place";
    EXPECT_EQ(Joined(casualties), "3 rifleman");
    // The gunner is gone already and the bed holds a dead man, so this walk adds one line, for the
    // driver.
    Run("{kill_crew}");
    EXPECT_EQ(Occupant("driver"), nullptr);
    EXPECT_EQ(Occupant("bed"), dead) << "a dead occupant is passed over";
    EXPECT_EQ(Joined(casualties), "3 rifleman,3 rifleman");
    EXPECT_TRUE(Raised().empty()) << "no effects without brain mode 1";
    // The service outlives the test, so the function is taken out again before later tests cause
    // casualties of their own.
    Scene::Stats::StatsServices().notify = nullptr;
}

TEST_F(CrewActions, KillCrewUnderBrainMode1ThrowsTheCrewOutToTheirDescription)
{
    vehicle->GetBrain()->settings = 1;
    // The carrier stands away from the origin, so the position check below tells a soldier put
    // down beside it from one left at zero.
    vehicle->Placement().T = Vector3(100.0f, 50.0f, 0.0f);
    eHuman* driver = Seat("driver");
    eHuman* gunner = Seat("gunner");
    ASSERT_TRUE(driver->IsInactive()) << "hidden inside";
    Run("{kill_crew}");
    EXPECT_EQ(Joined(Raised()), "thrown@rifleman,thrown@rifleman");
    for (eHuman* soldier : {driver, gunner}) {
        EXPECT_EQ(soldier->GetCarrier(), nullptr);
        EXPECT_FALSE(soldier->IsInactive()) << "shown again";
        EXPECT_FLOAT_EQ(soldier->GetPosition().x, 100.0f);
        EXPECT_FALSE(Dead(*soldier)) << "the description decides";
    }
    for (const Entity::ePlacer::ePlace& place : vehicle->GetPlacer().GetPlaces())
        EXPECT_FALSE(place.occupant);
}

// The crew dies or the carrier goes while the action walks the places: the
// walk reads the places again at each step and skips who died meanwhile.
TEST_F(CrewActions, KillCrewOnACarrierWhoseCrewDiesMidAction)
{
    struct Row
    {
        const char* what;
        std::function<void(CrewActions&)> onThrown;
        int thrown;
    };
    // The number is how many soldiers get thrown. Killing, destroying or clearing away the gunner
    // while the driver is thrown leaves 1. A soldier seated in the bed, which lies behind both in
    // the order of places, is still reached: driver, gunner and newcomer make 3.
    const Row rows[] = {
        {"the next one dies", [](CrewActions& t) {
             if (eGameEntity* next = t.Occupant("gunner"))
                 Actor::eVitalityExtender::OfEntity(next)->Kill();
         }, 1},
        {"the next one is destroyed in his place", [](CrewActions& t) {
             t.vehicle->GetPlacer().DestroyOccupant(t.Index("gunner"));
         }, 1},
        {"the carrier's places are emptied", [](CrewActions& t) { t.vehicle->GetPlacer().ClearAllPlaces(); }, 1},
        {"a new soldier is seated further on", [](CrewActions& t) {
             if (!t.Occupant("bed"))
                 t.Seat("bed");
         }, 3},
    };
    for (const Row& row : rows) {
        // A row may leave dead men or emptied places behind, so each gets a new carrier, prepared
        // as in SetUp and with brain mode 1.
        carrier = Make(*carrierPrototype);
        vehicle = static_cast<eActor*>(carrier.Get());
        vehicle->SetBrain(new eRecBrain());
        vehicle->GetBrain()->settings = 1;
        vehicle->GetPlacer().ResolvePlaceBones();
        crew.clear();
        Seat("driver");
        Seat("gunner");
        Raised().clear();
        bool first = true;
        eProbe::hook = [&](Interaction::eInfo&) {
            // The change is made for the first soldier thrown and not repeated for those after
            // him, as the exchange hands out true just once.
            if (std::exchange(first, false))
                row.onThrown(*this);
        };
        Run("{kill_crew}");
        // The hook refers to locals of this loop pass and has to be emptied before they go.
        eProbe::hook = nullptr;
        EXPECT_EQ(int(Raised().size()), row.thrown) << row.what;
        for (const Entity::ePlacer::ePlace& place : vehicle->GetPlacer().GetPlaces()) {
            if (eGameEntity* left = place.occupant) {
                // Whoever still sits there has to be dead, like the gunner of the first row. A
                // living one left behind would mean that the walk missed him.
                EXPECT_TRUE(Dead(*left)) << row.what << ": " << place.name.Str();
            }
        }
    }
}

TEST_F(CrewActions, AnimatePlaceQueuesTheAnimationOnTheSoldierInThePlace)
{
    eHuman* gunner = Seat("gunner");
    eQueueBrain* brain = new eQueueBrain();
    gunner->SetBrain(brain);
    const int ring = XRndTagRing::Position();
    // The action draws its delay from the synced stream. The stream is set back before the first
    // assertion, because a failed assertion leaves the test at once and would leak the setting.
    XRnd::SetCurrent(&XRnd::synced);
    Run(R"({animate_place "gunner" "reload"})");
    XRnd::SetCurrent(&XRnd::local);
    ASSERT_EQ(brain->Given(), 1u) << "a soldier linked into a place takes it (option bit 3)";
    const auto [given, delay] = brain->Last();
    const auto* order = dynamic_cast<const Order::ePlayAnimation*>(given);
    ASSERT_NE(order, nullptr);
    EXPECT_EQ(order->GetAnimation(), "reload");
    EXPECT_FLOAT_EQ(order->GetSpeed(), 1.0f);
    EXPECT_EQ(order->GetFlags(), 1);
    EXPECT_GE(delay, 0);
    EXPECT_LT(delay, 1000);
    // A delay of 0 puts the order in the plain queue, where the brain keeps no flags to compare.
    if (delay > 0) {
        EXPECT_EQ(brain->LastFlags(), 9);
    }
    ASSERT_NE(XRndTagRing::Position(), ring);
    // The newest entry lies one before the write position. The mask handles the wrap: at position
    // 0 the -1 becomes Size - 1, the last slot, provided that Size is a power of two.
    EXPECT_STREQ(XRndTagRing::Entry((XRndTagRing::Position() - 1) & (XRndTagRing::Size - 1)), "rnd:a.aom.sd");
    // An empty place, a missing one, or an occupant that is no soldier: nothing.
    eGameEntity* crate = Define("crate", "{game_entity}");
    eRefPtr<eGameEntity> box = Make(*crate);
    ASSERT_TRUE(vehicle->GetPlacer().LinkToPlace(box.Get(), Index("bed")));
    Run(R"({animate_place "driver" "reload"} {animate_place "roof" "reload"} {animate_place "bed" "reload"})");
    EXPECT_EQ(brain->Given(), 1u);
}

TEST_F(CrewActions, SpawnHumanThatFailsRunsNoChildActions)
{
    // The model name points to a definition that does not exist, so the spawn fails and there is
    // no human on whom the child probe could run.
    eRegistryKey("editor/human_model").SetValue("nobody");
    TestSupport::LogCapture log;
    Run(R"({spawn_human "medic" {probe "child"}})");
    EXPECT_TRUE(Raised().empty());
    EXPECT_TRUE(log.Contains("can't spawn entity nobody")) << "the configured model has no definition";
}

TEST_F(CrewActions, ThePlayAnimationOrderCopiesThroughItsText)
{
    std::unique_ptr<Order::ePlayAnimation> order(Order::ePlayAnimation::Create("wave", 0.5f, 0x101));
    std::unique_ptr<eOrder> copy(order->Clone());
    const auto* same = dynamic_cast<const Order::ePlayAnimation*>(copy.get());
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(same->GetAnimation(), "wave");
    EXPECT_FLOAT_EQ(same->GetSpeed(), 0.5f);
    EXPECT_EQ(same->GetFlags(), 0x101);
    // A unit without that animation ends the order at its first step.
    eHuman* gunner = Seat("gunner");
    // The copy needs an owner before Execute, as it looks for the animation on that unit.
    copy->SetOwner(gunner);
    EXPECT_EQ(copy->Execute(), eOrder::Done);
}

// A soldier who died in his seat (no exit took him out) is never moved to
// man another: the live one behind him is.
TEST_F(CrewActions, ADeadSoldierIsNoCrewDonor)
{
    // The dead man sits at index 3 and the live one at 4, both in the gunner's group. A search
    // that didn't ask for life would come to the dead one first.
    eHuman* dead = Seat("loader");
    eHuman* alive = Seat("inside");
    Actor::eVitalityExtender::OfEntity(dead)->Kill();
    Entity::ePlacer& placer = vehicle->GetPlacer();
    Entity::ePlacer::eCrewRequest gun;
    gun.places.Insert(eTag("gunner"));
    placer.InitCrewRequest(gun, 2);
    EXPECT_TRUE(placer.SetCrewRequest(gun, false));
    EXPECT_EQ(Occupant("gunner"), alive);
    EXPECT_EQ(Occupant("loader"), dead);
    // With only the dead one left in the group, the gun stays unmanned.
    placer.ReleasePlace(Index("gunner"));
    EXPECT_FALSE(placer.SetCrewRequest(gun, false));
    EXPECT_EQ(Occupant("loader"), dead);
}
