// Actor commands on the running demo: the actor gate's warnings, the drop
// flags reaching the brain and the sensor, and the command's own copy of
// its selection surviving a nested selection; the hidden entities made
// inactive as play begins; a rifleman sent to ride on the truck's bone and
// called off again.
#include "../../scene_battle/SceneFixture.h"

#include "TestSupport.h"
#include "ai/orders/eBasicOrders.h"
#include "ai/orders/eWaitOrder.h"
#include "animation/eBone.h"
#include "entity/eSkeleton.h"
#include "script/commands/eEditorText.h"
#include "units/chassis/eChassis.h"
#include "units/eOrderComplex.h"
#include "data/eDDAService.h"
#include "data/eSDLReader.h"
#include "core/eTags.h"
#include "entity/eGameEntity.h"
#include "scene/battle/eScene.h"
#include "scene/eSceneIds.h"
#include "script/commands/eHelperCommand.h"
#include "script/commands/eHelperSelectionEngineStd.h"
#include "script/commands/eScriptContext.h"
#include "script/mission/eHelper.h"
#include "script/mission/eHelperTrigger.h"
#include "units/actor/eActor.h"
#include "units/eBrain.h"
#include "units/extenders/eVitalityExtender.h"
#include "units/sensing/eActorSensor.h"

#include <string>
#include <vector>

using namespace Helper;

namespace {

// Records the actors it runs for; optionally selects again inside each.
class eCmd_probe_act : public eActorCommand
{
public:
    // The gate's warnings quote this name, and the checks below search the log for it.
    const char* GetName() const override { return "probe_act"; }
    void ExecuteForActor(eEntityTarget& target) override
    {
        // Noted at the moment the command acts, so it shows whether the orders were dropped
        // before. An actor without a brain adds nothing here, which can leave this list shorter
        // than ran.
        if (target.actor->GetBrain())
            hadOrder.push_back(target.actor->GetBrain()->GetCurrentOrder() != nullptr);
        ran.push_back(target.actor);
        if (nested) {
            // Selecting again reuses the selection engine's result lists.
            eSelector other;
            // Kind and source are set before the text is loaded. The tag differs from the outer
            // selection's, so a shared result list would be overwritten with other actors.
            other.Init(eSelector::KindActors, SourceStandart);
            eSDLReader reader(eSDLSource{"{tag blue}"});
            DDA::Load(other, reader);
            other.SelectActors(nullptr);
        }
    }
    std::vector<eActor*> ran;
    std::vector<bool> hadOrder;
    bool nested = false;
};

// The record pairs the script name with its factory; SetUp registers it, after which CreateCommand
// can make the probe.
eCommandRecord g_probe{"probe_act", []() -> eCommand* { return new eCmd_probe_act(); }};

class eDemoCommands : public SceneTest::eShippedFixture
{
protected:
    void SetUp() override
    {
        SceneTest::eShippedFixture::SetUp();
        RegisterCommand(g_probe);
        StartDemo();
    }
    // Builds a probe from its properties. The name is spelt in another case than in the record, so
    // this also relies on the lookup ignoring case. The cast holds because that name leads to the
    // probe's factory.
    static std::unique_ptr<eCmd_probe_act> Make(const std::string& text)
    {
        std::unique_ptr<eCmd_probe_act> command(static_cast<eCmd_probe_act*>(CreateCommand("Probe_Act", 0)));
        eSDLReader reader(eSDLSource{text});
        DDA::Load(*command, reader);
        return command;
    }
    // Collects the live entries of the scene's actor map that carry the tag, in the map's order.
    // The pointers are not owned.
    static std::vector<eActor*> Tagged(const char* tag)
    {
        std::vector<eActor*> found;
        for (const auto& [id, actor] : Scene::ActorsById())
            if (actor && actor->GetTags().Contains(eTag(tag)))
                found.push_back(actor);
        return found;
    }
};

} // namespace

TEST_F(eDemoCommands, TheActorGateWarnsForAnEntityAndADeadActorAndRunsForTheLiving)
{
    // Two are needed: the first is killed, the second stays alive as the one the command may run
    // for.
    const std::vector<eActor*> patrol = Tagged("patrol");
    ASSERT_GE(patrol.size(), 2u);
    Actor::eVitalityExtender* vitality = Actor::eVitalityExtender::OfEntity(patrol[0]);
    ASSERT_NE(vitality, nullptr);
    vitality->Kill();
    // A kill need not count as death at once, so quants run until it does, 200 at most.
    for (int q = 0; q < 200 && !Entity::IsDead(patrol[0], false); ++q)
        RunQuants(1);
    ASSERT_TRUE(Entity::IsDead(patrol[0], false));
    eGameEntity* bridge = Scene::FindEntityById(0x8040);
    ASSERT_NE(bridge, nullptr);
    auto command = Make("");
    TestSupport::LogCapture log;
    // The casts give the braced list a single element type, without which it would not compile.
    for (eGameEntity* entity : {bridge, static_cast<eGameEntity*>(patrol[0]), static_cast<eGameEntity*>(patrol[1])}) {
        eEntityTarget target;
        target.entity = entity;
        // Null for the bridge, which is no actor; that is the case behind the first warning.
        target.actor = dynamic_cast<eActor*>(entity);
        // Goes through the gate; ExecuteForActor would run the probe without any check.
        command->ExecuteForEntity(target);
    }
    EXPECT_TRUE(log.Contains("Can't execute actor command \"probe_act\" for entity")) << "the bridge";
    EXPECT_TRUE(log.Contains("Can't execute command \"probe_act\" for dead actor")) << "the dead soldier";
    EXPECT_EQ(command->ran, std::vector<eActor*>{patrol[1]});
}

TEST_F(eDemoCommands, DropFlagsStopTheOrdersAndClearTheSensorBeforeTheCommandActs)
{
    const std::vector<eActor*> patrol = Tagged("patrol");
    ASSERT_FALSE(patrol.empty());
    // The empty string is the control run: the same steps without a drop flag must leave the order
    // in place.
    for (const char* drop : {"", "orders sensor"}) {
        SCOPED_TRACE(drop);
        eActor& soldier = *patrol[0];
        ASSERT_NE(soldier.GetBrain(), nullptr);
        eActor::OrderMode mode;
        mode.flags = 1;
        // A wait long enough to be still current when the command runs.
        soldier.AddOrder(Order::eWait::Create(30.0f), mode);
        // Gives the added order a quant to become the current one, as the next check demands.
        RunQuants(1);
        ASSERT_NE(soldier.GetBrain()->GetCurrentOrder(), nullptr);
        // For a soldier with id 5 the second round reads {selector {mids 5}} {drop "orders
        // sensor"}.
        auto command = Make(std::string("{selector {mids ") + std::to_string(soldier.GetActorId()) + "}}" +
                            (*drop ? std::string(" {drop \"") + drop + "\"}" : std::string()));
        eScriptContext context;
        command->Execute(context);
        // One entry means that the command ran once and that the soldier had a brain.
        ASSERT_EQ(command->hadOrder.size(), 1u);
        EXPECT_EQ(command->hadOrder[0], *drop == 0) << "orders are dropped only with the flag";
        if (*drop) {
            for (int type = 0; type < 4; ++type)
                EXPECT_TRUE(soldier.GetSensor().Subjects(type).empty()) << type;
        }
    }
}

TEST_F(eDemoCommands, ACommandWalksItsOwnCopyOfTheSelection)
{
    const std::vector<eActor*> patrol = Tagged("patrol");
    auto command = Make("{selector {tag patrol}}");
    // Each actor's turn now makes a selection of its own in the middle of the outer walk.
    command->nested = true;
    eScriptContext context;
    command->Execute(context);
    EXPECT_EQ(command->ran.size(), patrol.size()) << "a nested selection does not cut the walk short";
}

TEST_F(eDemoCommands, PlayMakesTheHiddenEntitiesInactiveOnce)
{
    eGameEntity* bridge = Scene::FindEntityById(0x8040);
    eGameEntity* post = Scene::FindEntityById(0x8041);
    ASSERT_TRUE(bridge && post);
    for (eGameEntity* entity : {bridge, post}) {
        // The tags are changed in a copy and set back whole, which keeps those the entity already
        // had.
        eTags tags = entity->GetTags();
        tags.Insert(eTag("hidden"));
        entity->SetTags(tags);
    }
    post->SetInactive(true);
    // Kept to show that play leaves all flags of an already inactive entity untouched, not just
    // the inactive one.
    const uint32_t postFlags = post->GetFlags();
    eEventMessage(kEventPlayBegins, 0, 0).Send();
    EXPECT_FALSE(bridge->IsInactive()) << "only the second notice of play does the work";
    eEventMessage(kEventPlayBegins, 0, 1).Send();
    EXPECT_TRUE(bridge->IsInactive());
    EXPECT_EQ(post->GetFlags(), postFlags) << "an entity inactive already is left as it was";
}

TEST_F(eDemoCommands, FollowAnimationRidesTheTrucksBoneAndItsCancelFormWithDroppedOrdersEndsTheRide)
{
    constexpr uint16_t kRifleman = 0x8000;
    // 0x8007 is 32775 in decimal, the number expected in the summary below.
    constexpr uint16_t kTruck = 0x8007;
    eActor* rifleman = eActor::Cast(Scene::FindEntityById(kRifleman));
    ASSERT_NE(rifleman, nullptr);
    eBone* bone = Scene::FindEntityById(kTruck)->GetSkeleton()->FindBone(eTag("link2"));
    ASSERT_NE(bone, nullptr);
    const std::string selector = "{selector {mids " + std::to_string(rifleman->GetActorId()) + "}}";
    // Only creates and loads. Warnings about the text itself therefore appear here, before any
    // Execute.
    const auto read = [](const std::string& text) {
        std::unique_ptr<eCommand> command(CreateCommand("follow_animation", 0));
        eSDLReader reader(eSDLSource{text});
        DDA::Load(*command, reader);
        return command;
    };
    const auto summary = [](const eCommand& command) {
        EditorText text;
        command.AppendSummary(text);
        return text.Text();
    };
    eScriptContext context;

    // Clears the rifleman's orders so that the ride does not have to wait behind one of them.
    rifleman->GetBrain()->GetOrders().Truncate(0);
    auto ride = read(selector + " {entity " + std::to_string(kTruck) + "} {bone link2}");
    EXPECT_NE(summary(*ride).find("E(32775) B(link2)"), std::string::npos) << summary(*ride);
    ride->Execute(context);
    // Both the order and the position are checked after each quant: the rider must keep to the
    // bone all along, not just arrive there. Height is not compared.
    for (int q = 0; q < 30; ++q) {
        RunQuants(1);
        ASSERT_NE(dynamic_cast<Order::eFollowAnimation*>(rifleman->GetBrain()->GetCurrentOrder()), nullptr)
            << "quant " << q;
        ASSERT_NEAR(rifleman->GetPosition().x, bone->GetWorldMatrix().T.x, 0.01f) << "quant " << q;
        ASSERT_NEAR(rifleman->GetPosition().y, bone->GetWorldMatrix().T.y, 0.01f) << "quant " << q;
    }
    ASSERT_TRUE(rifleman->GetChassis().flags & Actor::eChassis::FlagFollowAnimation);

    // Queued behind the ride, which never ends on its own: the cancel form
    // needs the orders dropped first.
    auto cancel = read(selector + " {drop orders}");
    EXPECT_NE(summary(*cancel).find("cancel"), std::string::npos) << summary(*cancel);
    cancel->Execute(context);
    RunQuants(2);
    EXPECT_FALSE(rifleman->GetChassis().flags & Actor::eChassis::FlagFollowAnimation);
    EXPECT_EQ(dynamic_cast<Order::eFollowAnimation*>(rifleman->GetBrain()->GetCurrentOrder()), nullptr);

    // An id no entity can have is said where it is read.
    TestSupport::LogCapture log;
    // The largest 16-bit id is 65535; cut to 16 bits, 70000 would become 4464, the id of something
    // else. The command is loaded but not executed.
    auto wrong = read(selector + " {entity 70000} {bone link2}");
    EXPECT_TRUE(log.Contains("follow_animation: entity 70000 is not a 16-bit object id"));
}
