// Squads in a battle scene: the registry step that drops empty unnamed
// squads, a commander's death and its successor with the pending move, the
// squad text (ids, placer settings, remapped members, its errors), squads
// destroyed or members lost from inside a squad's own step, and the
// formation passes on their geometric cases.
#include "SceneFixture.h"

#include "ai/humans/eHumanBrain.h"
#include "ai/orders/eMovementOrders.h"
#include "core/eCRC32.h"
#include "core/eQuantControl.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "io/eIOStreamMemory.h"
#include "scene/eSceneIds.h"
#include "scene/eScenePlayers.h"
#include "scene/eSceneState.h"
#include "units/actor/eActor.h"
#include "units/actor/eSquad.h"
#include "units/eOrder.h"
#include "units/extenders/eVitalityExtender.h"

#include <cmath>
#include <functional>
#include <string>

using namespace SceneTest;
using Actor::eSquad;

namespace {
// The route of the order the unit runs.
bool AskPath(eActor* unit, Order::ePathAnswer& path)
{
    eOrderQuery query;
    query.kind = eOrderQuery::KindPath;
    query.value = reinterpret_cast<intptr_t>(&path);
    return unit->QueryOrder(query);
}
bool AskPath(eActor& unit, Order::ePathAnswer& path)
{
    return AskPath(&unit, path);
}
} // namespace

namespace {

const char kRifleman[] = R"({entity human {Props "human"} {Brain "human"} {Able "select"} {Extender "vitality"}})";

// Counts the squad-registry change events.
struct eChangeLog : eEventable
{
    eChangeLog() { Subscribe(eSquad::kEventChanged); }
    void OnEvent(eEventMessage&) override { ++count; }
    int count = 0;
};

// A receiver that runs its action on the first event it hears.
struct eHook : Entity::Delivery::eReceiver
{
    std::function<void()> action;
    void OnDelivery(const Entity::Delivery::eEvent&) override
    {
        if (auto run = std::exchange(action, nullptr))
            run();
    }
};

class SquadTest : public eSceneFixture
{
protected:
    void SetUp() override
    {
        eSceneFixture::SetUp();
        Put("/entity/t/rifleman.def", kRifleman);
    }
    void TearDown() override
    {
        Helper::WaypointServices() = Helper::eWaypointServices();
        eSceneFixture::TearDown();
    }
    // Riflemen of player 0 with actor ids 1.. in a row, 100 units apart.
    void StartWith(int riflemen)
    {
        std::string mission = "{Players {count 2}}";
        for (int i = 0; i < riflemen; ++i)
            mission += " {Entity \"rifleman\" {MID " + std::to_string(i + 1) + "} {Player 0} {Position " +
                       std::to_string(1000 + 100 * i) + " 1000}}";
        Start("", mission);
        for (int i = 1; i <= riflemen; ++i)
            units.push_back(Scene::FindActorById(uint16_t(i)));
    }
    eSquad* SquadOf(std::initializer_list<int> members, int commander = 0)
    {
        eSquad* squad = eSquad::CreateRegistered();
        for (int m : members)
            squad->AddMember(*units[size_t(m)]);
        if (commander > 0)
            squad->SetCommander(units[size_t(commander - 1)]);
        return squad;
    }
    // The death sequence: the unit is no longer operatable, which its
    // receivers hear (mask 1), and then it is deselected.
    static void Kill(eActor& actor) { Actor::eVitalityExtender::OfEntity(&actor)->Kill(); }
    // Without white space, so that the cases read as the blocks they hold.
    static std::string Written(int filter)
    {
        IO::eMemoryStream stream(1024);
        eSDLWriter writer(stream);
        eSquad::SaveAll(writer, filter);
        writer.Close();
        std::string text(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
        std::erase_if(text, [](char c) { return c == '\r' || c == '\n' || c == '\t'; });
        return text;
    }
    static std::string Squeezed(std::string text)
    {
        for (size_t at; (at = text.find("} {")) != std::string::npos;)
            text.erase(at + 1, 1);
        return text;
    }
    // The blocks of a "Squads" block, from a file of their own.
    void Read(const std::string& text)
    {
        const std::string name = "/t/squads" + std::to_string(++files) + ".txt";
        Put(name, text);
        eSDLReader reader(name, eSDLKeywordList(nullptr));
        eSquad::LoadAll(reader);
    }

    std::vector<eActor*> units;
    int files = 0;
};

} // namespace

TEST_F(SquadTest, TheRegistryStepDropsAnEmptyUnnamedSquadAndKeepsANamedOne)
{
    StartWith(1);
    const size_t before = eSquad::Count();
    struct Case
    {
        const char* what;
        const char* name;
        bool member;
        bool stays;
    };
    const Case cases[] = {
        {"unnamed, empty", "", false, false},
        {"named, empty", "alpha", false, true},
        {"unnamed, one member", "", true, true},
    };
    for (const Case& c : cases) {
        eChangeLog changes;
        eSquad* squad = eSquad::CreateRegistered();
        squad->name = eTag(c.name);
        if (c.member)
            squad->AddMember(*units[0]);
        const int32_t id = squad->id;
        eSquad::QuantAll();
        EXPECT_EQ(eSquad::FindById(id) != nullptr, c.stays) << c.what;
        EXPECT_EQ(changes.count, 1) << c.what << ": a registration or a removal is one change event";
        eSquad::QuantAll();
        EXPECT_EQ(changes.count, 1) << c.what << ": an unchanged registry sends none";
        if (eSquad* left = eSquad::FindById(id))
            eSquad::Destroy(left);
    }
    eSquad::QuantAll();
    EXPECT_EQ(eSquad::Count(), before);
}

TEST_F(SquadTest, ADeadCommanderLeavesAtOnceAndTheFirstEligibleMemberTakesOverWithThePendingMove)
{
    StartWith(16);
    struct Case
    {
        const char* what;
        bool task;       // a kept move task
        bool moving;     // a move in progress without a task
        bool otherSelected;
        const char* order;  // the successor's current order afterwards
        bool selected;   // the successor is selected
    };
    const Case cases[] = {
        {"a kept task is re-issued", true, false, false, "eMoveTask", true},
        {"a move in progress is made again", false, true, false, "eMoveTask", true},
        {"nothing pending", false, false, false, nullptr, true},
        {"another unit of the player stays selected", false, false, true, nullptr, false},
    };
    int first = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (eActor* unit : units)
            unit->SetSelected(false);
        // Four fresh units a case: the dead stay dead.
        eSquad* squad = SquadOf({first, first + 1, first + 2}, first + 1);
        eActor& dead = *units[size_t(first)];
        eActor& next = *units[size_t(first + 1)];
        eActor& bystander = *units[size_t(first + 3)];
        first += 4;
        const Vector2 destination(3000.0f, 2000.0f);
        if (c.task)
            squad->SetMoveTask(Order::eMoveTask::Create(destination));
        if (c.moving) {
            squad->moving = true;
            squad->movePosition = destination;
        }
        dead.SetSelected(true);
        if (c.otherSelected)
            bystander.SetSelected(true);
        Kill(dead);
        EXPECT_FALSE(squad->IsMember(&dead));
        EXPECT_EQ(squad->commander, nullptr);
        EXPECT_TRUE(squad->commanderLost);
        EXPECT_EQ(dead.GetBrain()->squad, nullptr);
        EXPECT_FALSE(dead.HasActorFlag(eActor::FlagSelected));

        eSquad::QuantAll();
        EXPECT_EQ(squad->commander, &next);
        EXPECT_FALSE(squad->commanderLost);
        EXPECT_EQ(next.HasActorFlag(eActor::FlagSelected), c.selected);
        const eOrder* order = next.GetBrain()->GetCurrentOrder();
        if (c.order) {
            ASSERT_NE(order, nullptr);
            EXPECT_STREQ(order->GetName(), c.order);
            Order::ePathAnswer path;
            ASSERT_TRUE(AskPath(next, path));
            EXPECT_FLOAT_EQ(path.path.back().x, destination.x);
            EXPECT_FLOAT_EQ(path.path.back().y, destination.y);
        } else {
            EXPECT_EQ(order, nullptr);
        }
        eSquad::Destroy(squad);
    }
}

TEST_F(SquadTest, ReadSquadsTakeTheirIdsAndTheNextIdIsPastTheLargest)
{
    StartWith(0);
    Read("{Squad {Id 4}} {Squad {Name \"alpha\"} {Id 9}}");
    ASSERT_NE(eSquad::FindById(4), nullptr);
    ASSERT_NE(eSquad::FindByName(eTag("alpha")), nullptr);
    EXPECT_EQ(eSquad::FindByName(eTag("alpha"))->id, 9);
    EXPECT_EQ(eSquad::NextId(), 10);
    EXPECT_EQ(eSquad::CreateRegistered()->id, 10);
    // A second file's squads never bring the counter back below an id in use.
    Read("{Squad {Id 2}}");
    EXPECT_EQ(eSquad::NextId(), 11);
}

TEST_F(SquadTest, ThePlacerBlockSetsTheDistancesInOrderAndTheWriterKeepsOnlyWhatDiffers)
{
    StartWith(2);
    struct Case
    {
        const char* placer;
        float min, max, radius, ahead;
        bool automatic;
        const char* written; // the squad's "Placer" block's text
    };
    const Case cases[] = {
        {"{Range 2 5} {Min 3}", 3.0f, 5.0f, 7.0f, 0.0f, true, "{Placer {Min 3} {Max 5}}"},
        {"{Min 3} {Range 2 5}", 2.0f, 5.0f, 7.0f, 0.0f, true, "{Placer {Min 2} {Max 5}}"},
        {"{Radius 9} {CommanderAhead -1.5} {Auto 0}", 1.7f, 4.5f, 9.0f, -1.5f, false,
         "{Placer {Auto 0} {Radius 9} {CommanderAhead -1.5}}"},
        {"{Auto}", 1.7f, 4.5f, 7.0f, 0.0f, true, "{Placer}"},
        {"", 1.7f, 4.5f, 7.0f, 0.0f, true, "{Placer}"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.placer);
        const std::string name = "p" + std::to_string(n++);
        Read("{Squad {Name \"" + name + "\"} {Placer " + c.placer + "}}");
        eSquad* squad = eSquad::FindByName(eTag(name));
        ASSERT_NE(squad, nullptr);
        EXPECT_FLOAT_EQ(squad->distanceMin, c.min);
        EXPECT_FLOAT_EQ(squad->distanceMax, c.max);
        EXPECT_FLOAT_EQ(squad->radius, c.radius);
        EXPECT_FLOAT_EQ(squad->commanderAhead, c.ahead);
        EXPECT_EQ(squad->autoPlacer, c.automatic);
        const std::string text = Written(1);
        EXPECT_NE(text.find(Squeezed(std::string("{Name \"") + name + "\"} {Id " + std::to_string(squad->id) +
                                     "} {Actors} " + c.written + "}")),
                  std::string::npos)
            << text;
        eSquad::Destroy(squad);
    }

    // Everything a squad holds, and back.
    eSquad* squad = SquadOf({0, 1}, 2);
    squad->name = eTag("full");
    squad->userId = 3;
    squad->moving = true;
    squad->movePosition = Vector2(12.5f, -4.0f);
    squad->waypointExecuted = true;
    const std::string full = Written(1);
    const std::string expected = "{Squad {Name \"full\"} {Id " + std::to_string(squad->id) +
                                 "} {UserId 3} {Actors 1 2} {Placer} {Move} {MovePosition 12.5 -4} {Commander 2} "
                                 "{WaypointExecuted}}";
    EXPECT_NE(full.find(Squeezed(expected)), std::string::npos) << full;
    eSquad::Destroy(squad);
    Read(full);
    eSquad* back = eSquad::FindByName(eTag("full"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Written(1), full);
    EXPECT_EQ(back->commander, units[1]);
    EXPECT_EQ(units[0]->GetBrain()->squad, back);
}

TEST_F(SquadTest, MemberIdsAreRemappedAndUnitsThatAreGoneAreSkipped)
{
    StartWith(3);
    // Actor 7 of the file being read was renumbered to 2 on load.
    Scene::ActorRegistrator()->PoolOf(7)->AddRemap(7, 2);
    Read("{Squad {Name \"r\"} {Actors 7 99 3 0} {Commander 7}} {Squad {Name \"s\"} {Actors 98} {Commander 97}}");
    Scene::ActorRegistrator()->PoolOf(7)->ClearRemaps();
    eSquad* squad = eSquad::FindByName(eTag("r"));
    ASSERT_NE(squad, nullptr);
    ASSERT_EQ(squad->members.size(), 2u);
    EXPECT_EQ(squad->members[0].actor, units[1]);
    EXPECT_EQ(squad->members[1].actor, units[2]);
    EXPECT_EQ(squad->commander, units[1]);
    eSquad* none = eSquad::FindByName(eTag("s"));
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(none->members.empty());
    EXPECT_EQ(none->commander, nullptr);
}

TEST_F(SquadTest, KeywordsTheSquadTextDoesNotAllowAreFatalWithFileAndLine)
{
    StartWith(0);
    const char* cases[] = {
        "{Squad {Name \"a\"}}\n{Name \"b\"}",
        "{Squad {Name \"a\"}\n {Task}}",
        "{Squad\n {Placer {Min 1} {Name \"x\"}}}",
        "{Squad\n {Squad}}",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        try {
            Read(text);
            ADD_FAILURE() << "no fatal error";
        } catch (const TestSupport::FatalError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find("unexpected token"), std::string::npos) << message;
            EXPECT_NE(message.find("/t/squads"), std::string::npos) << message;
            EXPECT_NE(message.find("line 2"), std::string::npos) << message;
        }
    }
}

TEST_F(SquadTest, ASquadDestroyedDuringItsOwnStepGoesAfterTheWalkAndTheOthersStillStep)
{
    StartWith(6);
    // One waypoint "w" whose script the test supplies.
    static std::function<void(eSquad&)> s_script;
    Helper::eWaypointServices& waypoints = Helper::WaypointServices();
    waypoints = Helper::eWaypointServices();
    // One waypoint "w": its handle is a token no code looks into.
    static char token;
    waypoints.find = [](const eTag& id) {
        return id == eTag("w") ? reinterpret_cast<Helper::eWaypoint*>(&token) : nullptr;
    };
    waypoints.position = [](const Helper::eWaypoint&) { return Vector3(1000.0f, 1000.0f, 0.0f); };
    waypoints.radius = [](const Helper::eWaypoint&) { return 20000.0f; };
    waypoints.startSquadScript = [](Helper::eWaypoint&, eSquad& squad) {
        if (s_script)
            s_script(squad);
    };
    struct Case
    {
        const char* what;
        std::function<void(eSquad&, eHook&)> script;
    };
    const Case cases[] = {
        {"the script destroys it", [](eSquad& squad, eHook&) { eSquad::Destroy(&squad); }},
        {"a receiver of a member destroys it",
         [](eSquad& squad, eHook& hook) {
             eActor* member = squad.members.front().actor;
             hook.action = [&squad] { eSquad::Destroy(&squad); };
             // Registered after the squad, so heard first.
             member->Add(1, &hook);
             member->Deliver(1);
             member->Remove(&hook);
         }},
        {"a member dies and the squad is destroyed on",
         [](eSquad& squad, eHook&) {
             Kill(*squad.members.back().actor);
             squad.RemoveMember(*squad.members.front().actor);
             eSquad::Destroy(&squad);
         }},
    };
    int first = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        eHook hook;
        std::vector<size_t> receivers;
        for (int i = first; i < first + 2; ++i)
            receivers.push_back(units[size_t(i)]->ReceiverCount());
        eSquad* doomed = SquadOf({first, first + 1}, first + 1);
        eSquad* after = SquadOf({});
        after->name = eTag("after");
        doomed->SetWaypoint("w");
        ASSERT_TRUE(doomed->waypoint.HasCurrent());
        // The first step sends the squad again for the members it took on;
        // at the next the commander is there.
        eSquad::QuantAll();
        ASSERT_TRUE(doomed->moving);
        s_script = [&](eSquad& squad) { c.script(squad, hook); };
        const int32_t id = doomed->id;
        eChangeLog changes;
        eSquad::QuantAll();
        s_script = nullptr;
        EXPECT_EQ(eSquad::FindById(id), nullptr);
        for (size_t i = 0; i < eSquad::Count(); ++i)
            EXPECT_NE(eSquad::GetByIndex(int(i)), nullptr) << "compacted after the walk";
        EXPECT_TRUE(after->stepTimer.IsArmed()) << "the squad after it was stepped";
        EXPECT_EQ(changes.count, 1);
        for (int i = first; i < first + 2; ++i) {
            EXPECT_EQ(units[size_t(i)]->GetBrain()->squad, nullptr);
            EXPECT_EQ(units[size_t(i)]->ReceiverCount(), receivers[size_t(i - first)]) << "no receiver left";
        }
        eSquad::Destroy(after);
        first += 2;
    }
}

TEST_F(SquadTest, ALeavingOrDissolvedSquadLeavesNoReceiverOnAnyMember)
{
    StartWith(3);
    std::vector<size_t> before;
    for (eActor* unit : units)
        before.push_back(unit->ReceiverCount());
    const auto counts = [&] {
        std::vector<size_t> now;
        for (eActor* unit : units)
            now.push_back(unit->ReceiverCount());
        return now;
    };
    eSquad* first = SquadOf({0, 1, 2}, 1);
    EXPECT_EQ(units[0]->ReceiverCount(), before[0] + 1);
    // Joining another squad leaves the first.
    eSquad* second = SquadOf({});
    second->AddMember(*units[1]);
    EXPECT_FALSE(first->IsMember(units[1]));
    EXPECT_EQ(units[1]->ReceiverCount(), before[1] + 1);
    EXPECT_EQ(units[1]->GetBrain()->squad, second);
    first->Dissolve();
    EXPECT_TRUE(first->members.empty());
    EXPECT_TRUE(first->name.IsEmpty());
    EXPECT_EQ(units[0]->ReceiverCount(), before[0]);
    EXPECT_EQ(units[2]->ReceiverCount(), before[2]);
    eSquad::Destroy(second);
    EXPECT_EQ(counts(), before);
    eSquad::DestroyAll();
    EXPECT_EQ(counts(), before);
    EXPECT_EQ(eSquad::Count(), 0u);
}

// ---- the formation passes

namespace {

eSquad::ePoint P(float x, float y, float r = 5.0f)
{
    return {x, y, r};
}

} // namespace

TEST(SquadFormation, TwoFarMembersEndInOneClusterAtNineTenthsOfMaxEachMovingHalfTheWay)
{
    eSquad::ePoints points = {P(0.0f, 0.0f), P(600.0f, 0.0f)};
    eSquad::Placer placer;
    placer.Run(points, 1.7f * 20.0f, 4.5f * 20.0f, 7.0f * 20.0f);
    EXPECT_EQ(placer.clusterCount, 1);
    EXPECT_NEAR(eSquad::Gap(points[0], points[1]), 0.9f * 4.5f * 20.0f, 0.001f);
    EXPECT_NEAR(points[0].x, 600.0f - points[1].x, 0.001f) << "each moved half of the way";
    EXPECT_FLOAT_EQ(points[0].y, 0.0f);
    EXPECT_FLOAT_EQ(points[1].y, 0.0f);
}

TEST(SquadFormation, OverlappingDiscsArePushedApartPastTheMinimumInOneStep)
{
    const float min = 34.0f;
    eSquad::ePoints points = {P(0.0f, 0.0f), P(6.0f, 0.0f)};
    const float gap = eSquad::Gap(points[0], points[1]);
    ASSERT_LT(gap, 0.0f);
    eSquad::Separate(points, min);
    const float push = 0.5f * (1.1f * min - gap);
    EXPECT_FLOAT_EQ(points[0].x, -push);
    EXPECT_FLOAT_EQ(points[1].x, 6.0f + push);
    EXPECT_GE(eSquad::Gap(points[0], points[1]), min);
    // Discs already far enough apart stay.
    eSquad::ePoints apart = {P(0.0f, 0.0f), P(100.0f, 0.0f)};
    eSquad::Separate(apart, min);
    EXPECT_FLOAT_EQ(apart[0].x, 0.0f);
    EXPECT_FLOAT_EQ(apart[1].x, 100.0f);
}

TEST(SquadFormation, APointOnTheCentroidKeepsItsPlaceWhenTheGroupIsScaledDown)
{
    eSquad::ePoints points = {P(-200.0f, 10.0f), P(0.0f, 10.0f), P(200.0f, 10.0f)};
    eSquad::LimitToRadius(points, 100.0f);
    EXPECT_FLOAT_EQ(points[1].x, 0.0f);
    EXPECT_FLOAT_EQ(points[1].y, 10.0f);
    EXPECT_FLOAT_EQ(points[0].x, -200.0f * 100.0f / 200.0f * 0.95f);
    EXPECT_FLOAT_EQ(points[2].x, 200.0f * 100.0f / 200.0f * 0.95f);
    // Inside the radius nothing moves; one point alone never does.
    eSquad::ePoints inside = {P(-50.0f, 0.0f), P(50.0f, 0.0f)};
    eSquad::LimitToRadius(inside, 100.0f);
    EXPECT_FLOAT_EQ(inside[0].x, -50.0f);
    eSquad::ePoints alone = {P(500.0f, 0.0f)};
    eSquad::LimitToRadius(alone, 1.0f);
    EXPECT_FLOAT_EQ(alone[0].x, 500.0f);
}

TEST(SquadFormation, ChainedDiscsFormOneClusterAndTheCommanderPassPullsStraysBackInside)
{
    // A-B and B-C are close, A-C is not: one cluster by the chain.
    eSquad::ePoints chain = {P(0.0f, 0.0f), P(170.0f, 0.0f), P(80.0f, 0.0f)};
    eSquad::Placer placer;
    placer.Run(chain, 34.0f, 90.0f, 1000.0f);
    EXPECT_EQ(placer.clusterCount, 1);
    EXPECT_FLOAT_EQ(chain[0].x, 0.0f);
    EXPECT_FLOAT_EQ(chain[1].x, 170.0f);
    // A point beyond the radius lands at 0.9 of it on its line from the centre.
    eSquad::ePoints around = {P(0.0f, 0.0f), P(0.0f, 500.0f)};
    eSquad::CommanderPlacer commander;
    commander.Run(around, 34.0f, 140.0f, Vector2(0.0f, 0.0f));
    EXPECT_FLOAT_EQ(around[1].x, 0.0f);
    EXPECT_NEAR(around[1].y, 0.9f * 140.0f, 0.001f);
}

TEST_F(SquadTest, TheCommanderAloneGetsNoSpotAndWithOneMemberTheCentroidIsThatMember)
{
    StartWith(2);
    eSquad* alone = SquadOf({}, 1);
    alone->PlaceAroundCommander();
    EXPECT_FLOAT_EQ(units[0]->GetBrain()->formationPosition.x, 0.0f);
    EXPECT_FLOAT_EQ(units[0]->GetBrain()->formationPosition.y, 0.0f);
    eSquad::Destroy(alone);

    // The commander at (1100, 1000) stands on its target: the direction runs
    // from the one member's position (the centroid) toward it.
    eSquad* pair = SquadOf({0}, 2);
    pair->PlaceAroundCommander();
    const Vector3 member = units[0]->GetPosition();
    const Vector3 lead = units[1]->GetPosition();
    eSquad::ePoints points = {P(member.x, member.y, units[0]->GetSize()), P(0.0f, 0.0f, units[1]->GetSize())};
    // Direction (1, 0), nobody ahead of the centroid, a hair to the side (0, -1).
    points[1].x = member.x;
    points[1].y = member.y - 0.2f;
    eSquad::CommanderPlacer around;
    around.Run(points, 34.0f, 140.0f, Vector2(points[1].x, points[1].y));
    eSquad::Placer placer;
    placer.Run(points, 34.0f, 90.0f, 140.0f);
    const Vector2 spot(points[0].x + lead.x - points[1].x, points[0].y + lead.y - points[1].y);
    EXPECT_FLOAT_EQ(units[0]->GetBrain()->formationPosition.x, spot.x);
    EXPECT_FLOAT_EQ(units[0]->GetBrain()->formationPosition.y, spot.y);
    EXPECT_EQ(lead.x, 1100.0f);
}

TEST_F(SquadTest, AMemberDestroyedWithTheSceneStillRunningLeavesBeforeItIsGone)
{
    StartWith(3);
    eSquad* squad = SquadOf({0, 1, 2}, 1);
    SoftLink<eActor> gone(units[0]);
    units[0]->Destroy(1);
    // The scene's sweep of dead entities takes it out of the world and lets go.
    for (int q = 0; q < 3; ++q)
        eQuantControl::Instance().RunQuant();
    EXPECT_EQ(gone.Get(), nullptr);
    ASSERT_EQ(squad->members.size(), 2u);
    EXPECT_EQ(squad->members[0].actor, units[1]);
    EXPECT_EQ(squad->commander, units[1]) << "the next step chose the next commander";
    eSquad::Destroy(squad);
}

// ---- successions, coincident discs, squads gone during the walk

// The re-issue resets the new commander, and a commander's reset drops the
// squad's task: the task must outlive that, so that the second successor
// heads for the destination too (it went to (0, 0)).
TEST_F(SquadTest, AKeptTaskOutlivesTwoSuccessions)
{
    StartWith(4);
    eSquad* squad = SquadOf({0, 1, 2, 3}, 1);
    const Vector2 destination(3000.0f, 2000.0f);
    squad->SetMoveTask(Order::eMoveTask::Create(destination));
    EXPECT_FLOAT_EQ(squad->movePosition.x, destination.x);
    EXPECT_FLOAT_EQ(squad->movePosition.y, destination.y);
    Kill(*units[0]);
    for (int q = 0; q < 10; ++q)
        eQuantControl::Instance().RunQuant();
    ASSERT_EQ(squad->commander, units[1]);
    EXPECT_NE(units[1]->GetBrain()->GetCurrentOrder(), nullptr);
    EXPECT_NE(squad->moveTask, nullptr) << "the task is kept after the first successor";
    EXPECT_TRUE(squad->moving);
    Kill(*units[1]);
    for (int q = 0; q < 10; ++q)
        eQuantControl::Instance().RunQuant();
    ASSERT_EQ(squad->commander, units[2]);
    Order::ePathAnswer path;
    ASSERT_TRUE(AskPath(units[2], path));
    EXPECT_FLOAT_EQ(path.path.back().x, destination.x) << "second successor heads for x=" << path.path.back().x;
    EXPECT_FLOAT_EQ(path.path.back().y, destination.y) << "second successor heads for y=" << path.path.back().y;
    // Only the commander running out of orders ends the task.
    units[2]->GetBrain()->Reset(3);
    eSquad::QuantAll();
    EXPECT_EQ(squad->moveTask, nullptr);
    eSquad::Destroy(squad);
}

TEST(SquadFormation, DiscsOnOneSpotSeparate)
{
    eSquad::ePoints points = {P(0.0f, 0.0f), P(0.0f, 0.0f)};
    eSquad::Separate(points, 34.0f);
    EXPECT_GE(eSquad::Gap(points[0], points[1]), 34.0f)
        << points[0].x << "," << points[0].y << " " << points[1].x << "," << points[1].y;
    eSquad::ePoints three = {P(0.0f, 0.0f), P(0.0f, 0.0f), P(0.0f, 0.0f)};
    eSquad::Placer placer;
    placer.Run(three, 34.0f, 90.0f, 140.0f);
    EXPECT_GT(eSquad::Gap(three[0], three[1]), 0.0f)
        << three[0].x << "," << three[0].y << " " << three[1].x << "," << three[1].y;
}

TEST_F(SquadTest, DestroyAllAndACommanderDestroyedDuringTheWalk)
{
    StartWith(6);
    static std::function<void(eSquad&)> s_script;
    Helper::eWaypointServices& waypoints = Helper::WaypointServices();
    waypoints = Helper::eWaypointServices();
    // One waypoint "w": its handle is a token no code looks into.
    static char token;
    waypoints.find = [](const eTag& id) {
        return id == eTag("w") ? reinterpret_cast<Helper::eWaypoint*>(&token) : nullptr;
    };
    waypoints.position = [](const Helper::eWaypoint&) { return Vector3(1000.0f, 1000.0f, 0.0f); };
    waypoints.radius = [](const Helper::eWaypoint&) { return 20000.0f; };
    waypoints.startSquadScript = [](Helper::eWaypoint&, eSquad& squad) {
        if (s_script)
            s_script(squad);
    };
    {
        eSquad* first = SquadOf({0, 1}, 1);
        eSquad* second = SquadOf({2, 3}, 3);
        SquadOf({4});
        first->SetWaypoint("w");
        second->SetWaypoint("w");
        eSquad::QuantAll();
        s_script = [](eSquad&) { eSquad::DestroyAll(); };
        eSquad::QuantAll();
        s_script = nullptr;
        EXPECT_EQ(eSquad::Count(), 0u);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(units[size_t(i)]->GetBrain()->squad, nullptr);
        eSquad::QuantAll();
    }
    {
        eSquad* squad = SquadOf({4, 5, 0}, 5);
        squad->SetWaypoint("w");
        eSquad::QuantAll();
        s_script = [](eSquad& s) {
            s.commander->Destroy(1);
        };
        eSquad::QuantAll();
        s_script = nullptr;
        for (int q = 0; q < 3; ++q)
            eQuantControl::Instance().RunQuant();
        eSquad::QuantAll();
        EXPECT_EQ(squad->commander, units[5]);
        eSquad::Destroy(squad);
    }
}

// A commander that dies on the way to a waypoint: his successor takes the
// route on, to the waypoint and not to (0, 0), and the waypoint is not
// reached on the way.
TEST_F(SquadTest, ASuccessorTakesTheWaypointRouteOn)
{
    StartWith(3);
    static int scripts;
    scripts = 0;
    Helper::eWaypointServices& waypoints = Helper::WaypointServices();
    waypoints = Helper::eWaypointServices();
    // One waypoint "far": its handle is a token no code looks into.
    static char token;
    waypoints.find = [](const eTag& id) {
        return id == eTag("far") ? reinterpret_cast<Helper::eWaypoint*>(&token) : nullptr;
    };
    waypoints.position = [](const Helper::eWaypoint&) { return Vector3(5000.0f, 3000.0f, 0.0f); };
    waypoints.radius = [](const Helper::eWaypoint&) { return 20.0f; };
    waypoints.startSquadScript = [](Helper::eWaypoint&, eSquad& squad) { (void)squad; ++scripts; };
    eSquad* squad = SquadOf({0, 1, 2}, 1);
    squad->SetWaypoint("far");
    for (int q = 0; q < 5; ++q)
        eQuantControl::Instance().RunQuant();
    Kill(*units[0]);
    for (int q = 0; q < 10; ++q)
        eQuantControl::Instance().RunQuant();
    ASSERT_EQ(squad->commander, units[1]);
    EXPECT_TRUE(squad->waypoint.HasCurrent());
    EXPECT_EQ(scripts, 0);
    const Actor::eBrain& brain = *units[1]->GetBrain();
    EXPECT_TRUE(brain.flags & Actor::eBrain::FlagMoving);
    EXPECT_FLOAT_EQ(brain.destination.x, 5000.0f);
    EXPECT_FLOAT_EQ(brain.destination.y, 3000.0f);
    EXPECT_EQ(squad->commanderAtMove, units[1]);
    eSquad::Destroy(squad);
}

// Where a squad is on its route reaches the quant checksum: a loaded game
// whose squad lost its waypoint would show at once.
TEST_F(SquadTest, TheSquadsRouteIsInTheQuantChecksum)
{
    StartWith(2);
    Helper::eWaypointServices& waypoints = Helper::WaypointServices();
    waypoints = Helper::eWaypointServices();
    static char token;
    waypoints.find = [](const eTag& id) {
        return id == eTag("far") ? reinterpret_cast<Helper::eWaypoint*>(&token) : nullptr;
    };
    waypoints.position = [](const Helper::eWaypoint&) { return Vector3(5000.0f, 3000.0f, 0.0f); };
    waypoints.radius = [](const Helper::eWaypoint&) { return 20.0f; };
    eSquad* squad = SquadOf({0, 1}, 1);
    const auto crc = [] {
        eSyncer syncer;
        eSquad::WriteSyncStateAll(syncer);
        return syncer.GetCrc();
    };
    const uint32_t idle = crc();
    squad->SetWaypoint("far");
    ASSERT_TRUE(squad->waypoint.HasCurrent());
    const uint32_t walking = crc();
    EXPECT_NE(walking, idle);
    squad->waypoint.hold = 1;
    EXPECT_NE(crc(), walking) << "a held route is another state";
    squad->waypoint.hold = 0;
    EXPECT_EQ(crc(), walking);
    eSquad::Destroy(squad);
}

// A saved game may list the squads before the actor their shared target is
// on: the squad keeps his id, writes and counts it as the linked target
// would, and links it at its next step.
TEST_F(SquadTest, ASharedTargetReadBeforeItsActorLinksItAtTheNextStep)
{
    StartWith(3);
    eSquad* squad = SquadOf({0}, 1);
    squad->name = eTag("aimed");
    squad->SetTarget(eTarget(units[2], eTag()));
    const auto crc = [] {
        eSyncer syncer;
        eSquad::WriteSyncStateAll(syncer);
        return syncer.GetCrc();
    };
    Scene::SetSaveContentMask(Scene::SaveGameState);
    const std::string text = Written(1);
    const uint32_t sum = crc();
    eSquad::Destroy(squad);
    Scene::EraseActorById(3);
    Read(text);
    squad = eSquad::FindByName(eTag("aimed"));
    ASSERT_NE(squad, nullptr);
    EXPECT_TRUE(squad->target.IsNone()) << "no such actor yet";
    EXPECT_EQ(Written(1), text) << "written as the linked target";
    Scene::SetSaveContentMask(0);
    EXPECT_EQ(crc(), sum) << "counted as the linked target";
    Scene::SetActorById(3, units[2]);
    squad->Quant();
    EXPECT_EQ(squad->target.GetActor(), units[2]) << "linked at its step";
    EXPECT_EQ(crc(), sum);
    eSquad::Destroy(squad);
}

// A mission listing a squad before the soldier its shared target is on: the
// load links the target once it has made him, so what befalls him before
// the squad's first step (here he goes over to the other side) drops it as
// it drops a target read after him.
TEST_F(SquadTest, ASharedTargetListedBeforeItsActorIsLinkedByTheLoad)
{
    StartWith(3);
    eSquad* squad = eSquad::CreateRegistered();
    squad->name = eTag("aimed");
    squad->SetTarget(eTarget(units[2], eTag()));
    Scene::SetSaveContentMask(Scene::SaveGameState);
    const std::string squads = Written(1);
    Scene::SetSaveContentMask(0);
    eSquad::Destroy(squad);
    std::string entities;
    for (int i = 0; i < 3; ++i)
        entities += " {Entity \"rifleman\" {MID " + std::to_string(i + 1) + "} {Player 0} {Position " +
                    std::to_string(1000 + 100 * i) + " 1000}}";
    for (const bool before : {true, false}) {
        SCOPED_TRACE(before ? "squad first" : "squad last");
        Start("", "{Players {count 2}}" + (before ? "{Squads " + squads + "}" + entities
                                                  : entities + "{Squads " + squads + "}"));
        squad = eSquad::FindByName(eTag("aimed"));
        ASSERT_NE(squad, nullptr) << squads;
        eActor* foe = Scene::FindActorById(3);
        ASSERT_NE(foe, nullptr);
        EXPECT_EQ(squad->target.GetActor(), foe) << "linked by the load's end";
        foe->SetPlayer(1);
        EXPECT_TRUE(squad->target.IsNone()) << "let go with his side";
        squad->Quant();
        EXPECT_TRUE(squad->target.IsNone()) << "and not taken again at the step";
        eSquad::Destroy(squad);
    }
    // Through a saved game, which lists the squads after the soldiers.
    units.clear();
    StartWith(3);
    squad = eSquad::CreateRegistered();
    squad->name = eTag("aimed");
    squad->SetTarget(eTarget(units[2], eTag()));
    manager->SaveGame("@/profiles/tester/save/squad_target/");
    ASSERT_TRUE(manager->SaveSucceeded());
    manager->Unload();
    manager->LoadGame();
    manager->BeginPlay();
    squad = eSquad::FindByName(eTag("aimed"));
    ASSERT_NE(squad, nullptr);
    EXPECT_EQ(squad->target.GetActor(), Scene::FindActorById(3)) << "through a save";
}

// A mission naming a squad's commander before his soldier: the load links
// him once it has made him, as it does when he was listed first.
TEST_F(SquadTest, ACommanderListedBeforeHisSoldierIsLinkedByTheLoad)
{
    std::string entities;
    for (int i = 0; i < 3; ++i)
        entities += " {Entity \"rifleman\" {MID " + std::to_string(i + 1) + "} {Player 0} {Position " +
                    std::to_string(1000 + 100 * i) + " 1000}}";
    const std::string squads = "{Squads {Squad {Name \"led\"} {Commander 2}}}";
    for (const bool before : {true, false}) {
        SCOPED_TRACE(before ? "squad first" : "squad last");
        Start("", "{Players {count 2}}" + (before ? squads + entities : entities + squads));
        eSquad* squad = eSquad::FindByName(eTag("led"));
        ASSERT_NE(squad, nullptr);
        EXPECT_EQ(squad->commander, Scene::FindActorById(2));
        EXPECT_NE(squad->commander, nullptr);
        EXPECT_TRUE(squad->commander && squad->IsMember(squad->commander)) << "he leads from within";
        eSquad::Destroy(squad);
    }
}

// A mission naming a squad's members before their soldiers: the load links
// them once it has made them, in the text's order, each in the squad's
// brain, and the squad ends the load as one listed after them does.
TEST_F(SquadTest, MembersListedBeforeTheirSoldiersAreLinkedByTheLoad)
{
    std::string entities;
    for (int i = 0; i < 4; ++i)
        entities += " {Entity \"rifleman\" {MID " + std::to_string(i + 1) + "} {Player 0} {Position " +
                    std::to_string(1000 + 100 * i) + " 1000}}";
    const std::string squads = "{Squads {Squad {Name \"listed\"} {Actors 3 1} {Commander 2}}}";
    struct eCase
    {
        const char* name;
        std::string mission;
    } cases[] = {
        {"squad first", squads + entities},
        {"squad last", entities + squads},
        // Soldier 1 read before the squad, 2 and 3 after it.
        {"squad between", entities.substr(0, entities.find(" {Entity", 1)) + squads +
                              entities.substr(entities.find(" {Entity", 1))},
    };
    for (const eCase& test : cases) {
        SCOPED_TRACE(test.name);
        Start("", "{Players {count 2}}" + test.mission);
        eSquad* squad = eSquad::FindByName(eTag("listed"));
        ASSERT_NE(squad, nullptr);
        std::vector<uint16_t> ids;
        for (const eSquad::eMember& member : squad->members)
            ids.push_back(member.actor->GetActorId());
        EXPECT_EQ(ids, (std::vector<uint16_t>{3, 1, 2}));
        EXPECT_EQ(squad->commander, Scene::FindActorById(2));
        for (uint16_t id : {1, 2, 3})
            EXPECT_EQ(Scene::FindActorById(id)->GetBrain()->squad, squad) << id;
        EXPECT_EQ(Scene::FindActorById(4)->GetBrain()->squad, nullptr) << "never named";
        EXPECT_FALSE(squad->membersChanged) << "as a read squad ends its load";
        EXPECT_EQ(squad->commanderAtMove, squad->commander);
        eSquad::Destroy(squad);
    }
}

// A soldier's last aim on one listed before him and on one listed after
// him: both come back through a saved game, linked before the first step.
TEST_F(SquadTest, ASoldiersLastAimComesThroughASave)
{
    StartWith(3);
    const auto brain = [](int id) { return dynamic_cast<Actor::eHumanBrain*>(Scene::FindActorById(uint16_t(id))->GetBrain()); };
    ASSERT_TRUE(brain(1) && brain(2) && brain(3));
    brain(1)->target.SetActor(units[2], eTag());
    brain(3)->target.SetActor(units[0], eTag());
    manager->SaveGame("@/profiles/tester/save/last_aim/");
    ASSERT_TRUE(manager->SaveSucceeded());
    manager->Unload();
    manager->LoadGame();
    manager->BeginPlay();
    EXPECT_EQ(brain(1)->target.GetActor(), Scene::FindActorById(3)) << "one listed after him";
    EXPECT_EQ(brain(3)->target.GetActor(), Scene::FindActorById(1)) << "one listed before him";
    EXPECT_TRUE(brain(2)->target.IsNone());
}

// A regroup stops the squad; a commander dying after it sends nobody off:
// the successor stands, and the re-order still comes.
TEST_F(SquadTest, ARegroupThenTheCommandersDeathSendsNobodyOff)
{
    StartWith(3);
    eSquad* squad = SquadOf({0, 1, 2}, 1);
    squad->MoveToPoint(Vector2(4000.0f, 1000.0f));
    squad->SetMoveTask(Order::eMoveTask::Create(Vector2(4000.0f, 1000.0f)));
    for (int q = 0; q < 5; ++q)
        eQuantControl::Instance().RunQuant();
    squad->Regroup();
    EXPECT_EQ(squad->moveTask, nullptr);
    EXPECT_FALSE(squad->moving);
    EXPECT_TRUE(squad->reorderRequested);
    Kill(*units[0]);
    for (int q = 0; q < 10; ++q)
        eQuantControl::Instance().RunQuant();
    ASSERT_EQ(squad->commander, units[1]);
    EXPECT_FALSE(squad->reorderRequested);
    for (int i = 1; i < 3; ++i) {
        SCOPED_TRACE(i);
        const Actor::eBrain& brain = *units[size_t(i)]->GetBrain();
        EXPECT_FALSE(brain.flags & Actor::eBrain::FlagMoving);
        EXPECT_EQ(brain.GetCurrentOrder(), nullptr);
    }
    EXPECT_FALSE(squad->moving);
    eSquad::Destroy(squad);
}

// Three and more discs on one spot, alone or beside others: repeated
// separation parts every pair past the minimum (checked over all pairs),
// and the general pass leaves no two on one spot.
TEST(SquadFormation, ManyDiscsOnOneSpotAllPart)
{
    const float min = 34.0f;
    for (int n = 3; n <= 12; ++n) {
        for (int layout = 0; layout < 3; ++layout) {
            SCOPED_TRACE("n=" + std::to_string(n) + " layout=" + std::to_string(layout));
            eSquad::ePoints points;
            for (int i = 0; i < n; ++i) {
                if (layout == 0 || (layout == 1 && i % 2) || (layout == 2 && i % 3))
                    points.push_back(P(100.0f, 100.0f));
                else
                    points.push_back(P(layout == 1 ? 100.0f + 3.0f * float(i) : -50.0f, layout == 1 ? 300.0f : 20.0f));
            }
            const auto parted = [&]() {
                for (size_t a = 0; a < points.size(); ++a)
                    for (size_t b = a + 1; b < points.size(); ++b)
                        if (eSquad::Gap(points[a], points[b]) < min * 0.999f)
                            return false;
                return true;
            };
            for (int step = 0; step < 200 && !parted(); ++step)
                eSquad::Separate(points, min);
            EXPECT_TRUE(parted());
            eSquad::ePoints placed(size_t(n), P(0.0f, 0.0f));
            eSquad::Placer placer;
            placer.Run(placed, min, 90.0f, 140.0f);
            for (size_t a = 0; a < placed.size(); ++a)
                for (size_t b = a + 1; b < placed.size(); ++b)
                    EXPECT_GT(std::hypot(placed[a].x - placed[b].x, placed[a].y - placed[b].y), 1.0f) << a << "," << b;
        }
    }
}
