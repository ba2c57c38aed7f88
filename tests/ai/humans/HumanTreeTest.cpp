// The soldier's behaviour tree on a plain actor with a human brain: the
// location by cover kind and the child by enemy and ai_move, the root's
// interrupt rows (own orders, the kept restore record, the way back after
// a grenade, a lost cover), the cover battles' answers to the enemy's side
// of the cover, the battle-move timers by tactic, the reaction to a wound,
// the hand-fight window, the detour's widening radius and the search's
// phases, and a freed unit's record left out of a cover battle's threats.
// The states are driven directly; the orders they give are the real ones,
// read back from the brain order.
#include "ai/humans/eHumanBattle.h"
#include "ai/humans/eHumanBrain.h"
#include "ai/humans/eHumanCoverStates.h"
#include "ai/humans/eHumanLocations.h"
#include "ai/humans/eHumanOpenStates.h"
#include "ai/humans/eHumanStates.h"
#include "ai/humans/eHumanTreeSave.h"
#include "ai/humans/eHumanTreeTime.h"

#include "TestSupport.h"
#include "ai/brains/eTargetSelector.h"
#include "ai/orders/eCoverOrders.h"
#include "ai/orders/eFireSupportOrders.h"
#include "ai/orders/eMovementOrders.h"
#include "ai/orders/eUnitStateOrders.h"
#include "ai/orders/eWaitOrder.h"
#include "ai/orders/eWeaponOrders.h"
#include "core/XRnd.h"
#include "core/eQuantControl.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "io/eIOStreamMemory.h"
#include "scene/eSceneState.h"
#include "scene/eSceneValues.h"
#include "tests/units/ActorTestSupport.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "units/actor/eActorCover.h"
#include "units/actor/eFsm.h"
#include "units/actor/eFsmHandler.h"
#include "units/eOrderComplex.h"
#include "units/extenders/eVitalityExtender.h"
#include "units/sensing/eActorSensor.h"

#include <cmath>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

class ePoseChassis : public ActorTest::eRecChassis
{
public:
    int GetCurrentPose() const override { return pose; }
    void SetMovementType(int type) override { pose = type; }
    int pose = 0;
};

class HumanTree : public ActorTest::eActorFixture
{
protected:
    void SetUp() override
    {
        eActorFixture::SetUp();
        Actor::RegisterVitality();
        Human::RegisterHumanStates();
        m_treeWas = Human::TreeStatesOn();
        Human::SetTreeStatesOn(true);
        actor = MakeActor(false);
        actor->SetChassis(poseChassis = new ePoseChassis());
        actor->SetBrain(mind = new Actor::eHumanBrain());
        mind->SetConstant(eTag("fight/distance"), 2.0f);
        eQuantControl::Instance().SetGameTime(100000);
        mind->Start();
        root = dynamic_cast<Human::eHS_RootSoldier*>(mind->GetRootState());
        // The held-cover check waits unless a test asks for it.
        if (root) {
            root->coverCheck.SetDeadline(GetGameTime() + 3600000);
            // The bare test world has no walkable ground: every spot would
            // read as an obstacle to escape from.
            root->obstacle.SetOwner(nullptr);
        }
    }
    void TearDown() override
    {
        Actor::eHumanBrain::Hold(mind->enemy, nullptr);
        Actor::eHumanBrain::Hold(mind->suspect, nullptr);
        actor.Reset();
        Human::SetTreeStatesOn(m_treeWas);
        eActorFixture::TearDown();
    }
    // The switch as the fixture found it, put back when the case ends.
    bool m_treeWas = true;
    static void Advance(int32_t ms) { eQuantControl::Instance().SetGameTime(GetGameTime() + ms); }

    void PlaceAt(const Vector3& point) { actor->Placement().T = point; }
    // A hostile record at the point, held as the brain's enemy.
    Actor::eSensorSubject* EnemyAt(const Vector3& point)
    {
        Actor::eSensorSubject* subject = Actor::eSensorSubjectPool::Allocate();
        subject->SetPosition(point);
        Actor::eHumanBrain::Hold(mind->enemy, subject);
        return subject;
    }
    // A low cover (horizontal) at the origin, its wall along +x, its front
    // toward +y.
    void OccupyLowCover()
    {
        cover->place.MakeAt(Vector2(0.0f, 0.0f), Cover::TypeSnipeCover);
        cover->place.has_wall = true;
        cover->place.wall_begin = Vector2(-10.0f, 0.0f);
        cover->place.wall_end = Vector2(10.0f, 0.0f);
    }
    void OccupyWall(int type)
    {
        cover->place.MakeAt(Vector2(0.0f, 0.0f), type);
        cover->place.has_wall = true;
        cover->place.wall_begin = Vector2(0.0f, -10.0f);
        cover->place.wall_end = Vector2(0.0f, 10.0f);
    }
    // He holds the low cover, an enemy stands at the point given and the
    // cover's battle is the running state (null if the tree has none).
    Human::eHorizontalBattle* LowCoverBattleAgainst(const Vector3& enemy)
    {
        OccupyLowCover();
        root->CheckTransitions();
        EnemyAt(enemy);
        auto* battle = Child<Human::eHorizontalBattle>();
        if (battle)
            Location()->SwitchChild(battle);
        return battle;
    }
    Human::eLocationGeneric* Location() const { return dynamic_cast<Human::eLocationGeneric*>(root->GetActiveChild()); }
    template <class T>
    T* Child() const
    {
        for (Actor::eBrainState* location : root->Children())
            for (Actor::eBrainState* child : location->Children())
                if (T* found = dynamic_cast<T*>(child))
                    return found;
        return nullptr;
    }
    eComplexOrder* Complex() const { return dynamic_cast<eComplexOrder*>(mind->GetBrainOrder()); }
    template <class T>
    T* Brain() const
    {
        return dynamic_cast<T*>(mind->GetBrainOrder());
    }
    std::vector<std::string> OrderNames() const
    {
        std::vector<std::string> names;
        if (const eComplexOrder* order = Complex())
            for (size_t i = 0; i < order->Count(); ++i)
                names.push_back(order->At(i)->GetName());
        return names;
    }

    eRefPtr<eActor> actor;
    ePoseChassis* poseChassis = nullptr;
    Actor::eHumanBrain* mind = nullptr;
    Human::eHS_RootSoldier* root = nullptr;
};

std::string SaveGame(const Actor::eBrain& brain)
{
    Scene::SetSaveContentMask(Scene::SaveGameState);
    IO::eMemoryStream stream(1024);
    {
        eSDLWriter writer(stream);
        brain.Save(writer, nullptr);
        writer.Close();
    }
    Scene::SetSaveContentMask(0);
    return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
}

void LoadGame(Actor::eBrain& brain, const std::string& text)
{
    eSDLReader reader(eSDLSource{text});
    brain.Load(reader);
}

bool HasTag(const eTags& tags, const char* name)
{
    return tags.Contains(eTag(name));
}

} // namespace

TEST_F(HumanTree, TheLocationFollowsTheCoverKindAndTheChildTheEnemy)
{
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->Children().size(), 3u);
    const struct
    {
        int kind;
        const char* location;
    } rows[] = {
        {1, "cover_vertical"}, {2, "cover_horizontal"}, {0, "outdoors"}, {3, "outdoors"},
        {4, "outdoors"},       {2, "cover_horizontal"}, {5, "cover_horizontal"},
    };
    for (const auto& row : rows) {
        cover->place.cover_class = row.kind;
        root->CheckTransitions();
        ASSERT_NE(Location(), nullptr);
        EXPECT_EQ(Location()->Name(), row.location) << "kind " << row.kind;
        EXPECT_TRUE(HasTag(root->LeafTags(), "idle")) << "no enemy: idle, kind " << row.kind;
    }

    // An enemy: the idle child leaves and the location picks its battle.
    cover->place.cover_class = 0;
    root->CheckTransitions();
    EnemyAt(Vector3(400.0f, 0.0f, 0.0f));
    Actor::eBrainState* idle = Location()->GetActiveChild();
    idle->CheckTransitions();
    EXPECT_EQ(Location()->GetActiveChild()->Name(), "battle");
    EXPECT_TRUE(HasTag(root->LeafTags(), "battle"));
    // With ai_move off the enemy does not pull him into battle.
    mind->SetAiMove(false);
    Location()->ChooseChild();
    EXPECT_TRUE(HasTag(root->LeafTags(), "idle"));
    mind->SetAiMove(true);

    // A civilian keeps his one idle child whatever he stands in.
    eRefPtr<eActor> villager = MakeActor(false);
    auto* calm = new Actor::eHumanBrain();
    calm->stateName = "civilian";
    villager->SetBrain(calm);
    calm->Start();
    for (int kind : {0, 1, 2}) {
        cover->place.cover_class = kind;
        calm->GetRootState()->CheckTransitions();
        const eTags& tags = calm->GetRootState()->LeafTags();
        EXPECT_TRUE(HasTag(tags, "idle") && HasTag(tags, "civilian")) << "kind " << kind;
    }
}

TEST_F(HumanTree, OwnOrdersWinEveryPassAndDropTheRestoreRecord)
{
    mind->SetMoveMode(1);
    PlaceAt(Vector3(100.0f, 50.0f, 0.0f));
    root->SendEvent(13);
    ASSERT_EQ(root->restoreKind, Human::eHS_RootGeneric::RestorePosition);
    mind->QueueOrder(new ActorTest::eCountOrder(), {1, 0});
    for (int pass = 0; pass < 3; ++pass) {
        mind->flags &= ~uint32_t(Actor::eBrain::FlagIssued);
        root->CheckTransitions();
        EXPECT_EQ(root->Label(), "interface") << "pass " << pass;
        EXPECT_EQ(root->restoreKind, Human::eHS_RootGeneric::RestoreNone);
    }
}

TEST_F(HumanTree, AGrenadeInHoldBringsHimBackToHisSpotFacingAndStance)
{
    mind->SetMoveMode(1);
    poseChassis->pose = 2;
    PlaceAt(Vector3(100.0f, 50.0f, 0.0f));
    actor->Placement().X = Vector3(0.0f, 1.0f, 0.0f);
    root->SendEvent(13);

    // A second interrupt elsewhere keeps the first record.
    PlaceAt(Vector3(300.0f, -40.0f, 0.0f));
    poseChassis->pose = 0;
    root->SendEvent(13);
    EXPECT_FLOAT_EQ(root->restorePosition.x, 100.0f);
    EXPECT_FLOAT_EQ(root->restorePosition.y, 50.0f);
    EXPECT_EQ(root->restoreStance, 2);

    root->CheckTransitions();
    EXPECT_EQ(root->Label(), "restore_position");
    const std::vector<std::string> names{"eMovementChange", "eMoveTask", "eRotate", "eMovementChange", "eNotifyState"};
    ASSERT_EQ(OrderNames(), names);
    const auto* walk = dynamic_cast<const Order::eMoveTask*>(Complex()->At(1));
    EXPECT_FLOAT_EQ(walk->GetTarget().x, 100.0f);
    EXPECT_FLOAT_EQ(walk->GetTarget().y, 50.0f);
    const auto* turn = dynamic_cast<const Order::eRotate*>(Complex()->At(2));
    const Vector3 facing = turn->target.GetPosition();
    EXPECT_NEAR(facing.x, 100.0f, 0.01f);
    EXPECT_NEAR(facing.y, 60.0f, 0.01f) << "the old forward axis, 10 units out";
    EXPECT_EQ(dynamic_cast<const Order::eMovementChange*>(Complex()->At(3))->pose, 2);
    // The sequence ran: the record is spent and the location chosen again.
    root->SendEventParam(16, 1);
    EXPECT_EQ(root->restoreKind, Human::eHS_RootGeneric::RestoreNone);

    // In cover he goes back into the same place.
    mind->SetOrder(nullptr);
    OccupyLowCover();
    cover->place.position = Vector2(7.0f, 9.0f);
    root->SendEvent(13);
    ASSERT_EQ(root->restoreKind, Human::eHS_RootGeneric::RestoreCover);
    mind->flags &= ~uint32_t(Actor::eBrain::FlagIssued);
    root->CheckTransitions();
    EXPECT_EQ(root->Label(), "restore_cover");
    const auto* back = dynamic_cast<const Order::eMoveToCover*>(Complex()->At(1));
    ASSERT_NE(back, nullptr);
    EXPECT_FLOAT_EQ(back->GetPlace().position.x, 7.0f);
    EXPECT_FLOAT_EQ(back->GetPlace().position.y, 9.0f);
}

TEST_F(HumanTree, ALostCoverIsReleasedAndAnotherLookedFor)
{
    // Without a cover search every held place revalidates as lost.
    OccupyWall(Cover::TypeLookLeft);
    root->coverCheck.SetDeadline(0);
    ActorTest::Calls().clear();
    root->CheckTransitions();
    const std::vector<std::string>& calls = ActorTest::Calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "cover.release"), calls.end());
    EXPECT_EQ(mind->GetCurrentState(), root) << "the row takes control";
}

TEST_F(HumanTree, TheLowCoverBattleAnswersTheEnemysSide)
{
    auto* battle = LowCoverBattleAgainst(Vector3(0.0f, -200.0f, 0.0f));
    ASSERT_NE(battle, nullptr);
    const int low = cover->FindLookMode(Cover::LookOpenSide);
    const int open = cover->FindLookMode(Cover::LookOverFront);
    const int hidden = cover->FindLookMode(Cover::LookHiding);
    ASSERT_NE(low, 0);
    ASSERT_NE(open, 0);
    ASSERT_NE(low, open) << "the fixture's cover ducks and fires from different modes";

    // Behind the cover: he ducks into the first open-side mode.
    cover->look = open;
    EXPECT_TRUE(battle->ReactToSector(false));
    EXPECT_EQ(battle->Label(), "hide");
    ASSERT_NE(Brain<Order::eCoverMove>(), nullptr);
    EXPECT_EQ(Brain<Order::eCoverMove>()->lookMode, low);
    const int32_t wait = battle->hideDeadline.GetDeadline() - GetGameTime();
    EXPECT_GE(wait, 3000);
    EXPECT_LE(wait, 5000);

    // In front, hidden, peek due: he comes up over the cover.
    mind->enemy->SetPosition(Vector3(0.0f, 200.0f, 0.0f));
    cover->look = hidden;
    battle->peekDeadline.SetDeadline(GetGameTime());
    EXPECT_TRUE(battle->ReactToSector(false));
    EXPECT_EQ(battle->Label(), "move_open");
    EXPECT_EQ(Brain<Order::eCoverMove>()->lookMode, open);
    // Peek not yet due: he waits.
    battle->peekDeadline.SetDeadline(GetGameTime() + 500);
    EXPECT_TRUE(battle->ReactToSector(false));
    EXPECT_EQ(battle->Label(), "wait_battleHide");
    // Wounded and not in a firing mode: fear, whichever side.
    mind->flags |= Actor::eBrain::FlagInjured;
    EXPECT_TRUE(battle->ReactToSector(false));
    EXPECT_EQ(battle->Label(), "fear");
    const int32_t peek = battle->peekDeadline.GetDeadline() - GetGameTime();
    EXPECT_GE(peek, 500);
    EXPECT_LE(peek, 1500);
}

// His states run before his sensor's pass in his quant, so they may meet a
// record whose unit was freed at the end of the last one: a cover battle's
// list of the threats by sector, for a unit under his player's control,
// leaves such a record out rather than ask the freed unit his side.
TEST_F(HumanTree, ACoverBattlesSectorListLeavesOutARecordWhoseUnitIsFreed)
{
    OccupyLowCover();
    root->CheckTransitions();
    auto* battle = Child<Human::eHorizontalBattle>();
    ASSERT_NE(battle, nullptr);
    {
        eSDLReader reader(eSDLSource{"{selector {group}}"});
        eTargetSelector::ClearAll();
        eTargetSelector::LoadList(reader);
    }
    mind->settings = (mind->settings & ~3u) | 1u;
    actor->SetPlayer(0);
    Actor::eSensor& sensor = actor->GetSensor();
    const auto threat = [&](eActor& unit, const Vector3& at) {
        unit.SetPlayer(1);
        Actor::eSensorSubject* s = sensor.CreateSubject(&unit);
        s->SetPosition(at);
        s->positionTime = GetGameTime();
        s->relation = Actor::eSensorSubject::RF_CLASSIFIED | Actor::eSensorSubject::RF_THREAT;
        return s;
    };
    eRefPtr<eActor> staying = MakeActor(false);
    eRefPtr<eActor> removed = MakeActor(false);
    Actor::eSensorSubject* live = threat(*staying, Vector3(0.0f, -200.0f, 0.0f));
    Actor::eSensorSubject* gone = threat(*removed, Vector3(0.0f, -300.0f, 0.0f));
    std::vector<Actor::eSensorSubject*> list;
    battle->SectorList(~0u, list);
    ASSERT_EQ(list.size(), 2u);

    removed.Reset();
    ASSERT_NE(gone->actor, nullptr) << "the record still holds the pointer";
    battle->SectorList(~0u, list);
    EXPECT_EQ(list, (std::vector<Actor::eSensorSubject*>{live}));
    eTargetSelector::ClearAll();
    sensor.ClearSubjects();
}

TEST_F(HumanTree, AWallsLookoutPeeksByItsSides)
{
    const auto sides = [&](int type) {
        OccupyWall(type);
        root->CheckTransitions();
        auto* idle = Child<Human::eVerticalIdle>();
        std::set<uint32_t> seen;
        for (int i = 0; i < 64; ++i)
            seen.insert(idle->LookoutMask());
        return seen;
    };
    EXPECT_EQ(sides(Cover::TypeLookLeft), (std::set<uint32_t>{Cover::LookPeepLeft}));
    EXPECT_EQ(sides(Cover::TypeLookRight), (std::set<uint32_t>{Cover::LookPeepRight}));
    EXPECT_EQ(sides(Cover::TypeLook2Way), (std::set<uint32_t>{Cover::LookPeepLeft, Cover::LookPeepRight}));
}

TEST_F(HumanTree, TheBattleMoveTimersGoByTactic)
{
    const struct
    {
        int tactic;
        int32_t coverLo, coverHi;
    } rows[] = {{0, 1000, 2000}, {1, 3000, 5000}, {2, 0, 0}, {3, 5000, 10000}, {4, 1000, 2000}};
    OccupyLowCover();
    root->CheckTransitions();
    auto* cover = Child<Human::eHorizontalBattle>();
    for (const auto& row : rows) {
        mind->tactic = row.tactic;
        for (int i = 0; i < 20; ++i) {
            cover->RestartMoveTimer();
            const int32_t wait = cover->battleMoveDeadline.GetDeadline() - GetGameTime();
            EXPECT_GE(wait, row.coverLo) << "tactic " << row.tactic;
            EXPECT_LE(wait, std::max<int32_t>(row.coverHi, 0)) << "tactic " << row.tactic;
        }
    }
    // On open ground only falling back and advancing set it; a rush is
    // followed by another 1 to 2 s later.
    auto* open = Child<Human::eOutdoorsBattle>();
    mind->tactic = 1;
    open->RestartMoveTimer();
    EXPECT_GE(open->battleMoveDeadline.GetDeadline() - GetGameTime(), 2000);
    EXPECT_LE(open->battleMoveDeadline.GetDeadline() - GetGameTime(), 4000);
    mind->tactic = 2;
    open->battleMoveDeadline.SetDeadline(GetGameTime() - 1);
    open->moveKind = Human::eBattleGeneric::MoveRushAhead;
    open->RestartMoveTimer();
    EXPECT_GE(open->battleMoveDeadline.GetDeadline() - GetGameTime(), 1000);
    EXPECT_LE(open->battleMoveDeadline.GetDeadline() - GetGameTime(), 2000);

    // Holding, with no attack alert and no move task: no battle move.
    EnemyAt(Vector3(400.0f, 0.0f, 0.0f));
    EXPECT_FALSE(open->MayBattleMove());
    EXPECT_FALSE(open->BattleMove());
    EXPECT_EQ(mind->GetBrainOrder(), nullptr);
    // A move task within 0.1 m is finished, not walked.
    mind->flags |= Actor::eBrain::FlagMoving;
    mind->destination = Vector2(1.0f, 0.0f);
    EXPECT_FALSE(open->BattleMove());
    EXPECT_FALSE(mind->flags & Actor::eBrain::FlagMoving);
}

TEST_F(HumanTree, AWoundedSoldierFarFromHisEnemyCrawls)
{
    root->CheckTransitions();
    auto* battle = Child<Human::eOutdoorsBattle>();
    // Within 10 m nothing of it.
    EnemyAt(Vector3(150.0f, 0.0f, 0.0f));
    EXPECT_FALSE(battle->ReactToInjury());
    EXPECT_EQ(mind->GetBrainOrder(), nullptr);
    // Farther, with no cover near: down on the ground.
    mind->enemy->SetPosition(Vector3(600.0f, 0.0f, 0.0f));
    EXPECT_TRUE(battle->ReactToInjury());
    EXPECT_EQ(battle->Label(), "injured_crawl");
    ASSERT_NE(Brain<Order::eMovementChange>(), nullptr);
    EXPECT_EQ(Brain<Order::eMovementChange>()->pose, 1);
    const int32_t stance = battle->stanceDeadline.GetDeadline() - GetGameTime();
    EXPECT_GE(stance, 4000);
    EXPECT_LE(stance, 7000);
    // Lying already, or holding a cover place: nothing more.
    mind->SetOrder(nullptr);
    poseChassis->pose = 1;
    EXPECT_FALSE(battle->ReactToInjury());
    poseChassis->pose = 0;
    OccupyLowCover();
    EXPECT_FALSE(battle->ReactToInjury());
    EXPECT_EQ(mind->GetBrainOrder(), nullptr);
}

TEST_F(HumanTree, TheHandFightWindow)
{
    root->CheckTransitions();
    auto* battle = Child<Human::eOutdoorsBattle>();
    EXPECT_FLOAT_EQ(battle->fightDistance, 40.0f);
    EnemyAt(Vector3(0.0f, 0.0f, 0.0f));
    Location()->SwitchChild(battle);
    const struct
    {
        float distance;
        int32_t stopIn;
        bool stops;
    } rows[] = {{60.0f, 5000, false}, {81.0f, 5000, true}, {30.0f, 0, true}, {79.0f, -10, true}};
    for (const auto& row : rows) {
        battle->moveKind = Human::eBattleGeneric::MoveFight;
        battle->fightStopDeadline.SetDeadline(GetGameTime() + row.stopIn);
        mind->enemy->SetPosition(Vector3(row.distance, 0.0f, 0.0f));
        mind->SetCurrentState(battle);
        mind->flags &= ~uint32_t(Actor::eBrain::FlagIssued | Actor::eBrain::FlagTransition);
        battle->CheckTransitions();
        EXPECT_EQ((mind->flags & Actor::eBrain::FlagTransition) != 0, row.stops) << row.distance;
        EXPECT_EQ(battle->moveKind == Human::eBattleGeneric::MoveStd, row.stops) << row.distance;
    }
    // The fight's end holds off the next one 10 to 15 s.
    battle->SendEventParam(18, 1);
    const int32_t next = battle->handFightDeadline.GetDeadline() - GetGameTime();
    EXPECT_GE(next, 10000);
    EXPECT_LE(next, 15000);

    // A brain that does not declare the distance warns and never fights.
    eRefPtr<eActor> other = MakeActor(false);
    auto* plain = new Actor::eHumanBrain();
    other->SetBrain(plain);
    plain->Start();
    Human::eOutdoorsBattle* without = nullptr;
    for (Actor::eBrainState* location : plain->GetRootState()->Children())
        for (Actor::eBrainState* child : location->Children())
            if (auto* found = dynamic_cast<Human::eOutdoorsBattle*>(child))
                without = found;
    ASSERT_NE(without, nullptr);
    EXPECT_FLOAT_EQ(without->fightDistance, 0.0f);
}

TEST_F(HumanTree, AFailingDetourWidensItsRadiusThenStartsAgain)
{
    root->CheckTransitions();
    auto* battle = Child<Human::eOutdoorsBattle>();
    battle->aimTarget.SetPoint(Vector3(500.0f, 0.0f, 0.0f));
    // No weapon: every search fails.
    const float radii[] = {1.5f, 2.25f, 3.375f, 5.0625f, 7.59375f, 11.390625f, 1.5f, 2.25f};
    for (size_t i = 0; i < std::size(radii); ++i) {
        EXPECT_FALSE(battle->Detour());
        EXPECT_NEAR(battle->lastDetourRadius, radii[i] * 20.0f, 0.001f) << "search " << i;
        const int32_t pause = battle->detourDeadline.GetDeadline() - GetGameTime();
        if (i == 5) {
            EXPECT_EQ(battle->detourCount, 0);
            EXPECT_GE(pause, 1000);
            EXPECT_LE(pause, 2500);
        } else {
            EXPECT_GE(pause, 300);
            EXPECT_LE(pause, 1000);
        }
    }
    EXPECT_EQ(mind->GetBrainOrder(), nullptr);
}

TEST_F(HumanTree, TheSearchGoesThroughItsPhases)
{
    root->CheckTransitions();
    auto* search = Child<Human::eOutdoorsFindEnemy>();
    ASSERT_NE(search, nullptr);
    Location()->SwitchChild(search);
    EXPECT_EQ(search->phase, 0);
    search->centre = Vector3(400.0f, 0.0f, 0.0f);
    search->radius = 100.0f;

    // Phase 0 first raises the weapon he lacks, then turns to the mark and
    // stands up; its end moves to phase 2.
    search->Update();
    EXPECT_NE(Brain<Order::eWeaponPrepare>(), nullptr);
    search->Update();
    std::vector<std::string> names = OrderNames();
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "eRotate");
    EXPECT_EQ(names.back(), "eNotifyState");
    search->SendEventParam(17, 1);
    EXPECT_EQ(search->phase, 2);
    // Outside the circle: the approach sweep, three aims and three pauses.
    search->Update();
    EXPECT_EQ(search->phase, 3);
    search->Update();
    names = OrderNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "eWeaponAimTrajectory"), 3);
    EXPECT_EQ(std::count(names.begin(), names.end(), "eWait"), 3);
    search->SendEventParam(17, 1);
    EXPECT_EQ(search->phase, 5);
    // Then into the circle, looking round once inside.
    search->Update();
    EXPECT_EQ(search->phase, 4);
    EXPECT_EQ(OrderNames().back(), "eMoveTask");
    search->Update();
    search->SendEventParam(17, 1);
    EXPECT_EQ(search->phase, 8);
    // A resumed search keeps its phase; a new one starts over.
    search->SendEventParam(2, 1);
    EXPECT_EQ(search->phase, 8);
    // No mark list for his player: nothing left to check, the search ends.
    search->Update();
    EXPECT_EQ(search->phase, 9);
    search->Update();
    EXPECT_NE(Location()->GetActiveChild(), search);
    search->SendEventParam(2, 0);
    EXPECT_EQ(search->phase, 0);
}

TEST_F(HumanTree, AWoundedSoldierFiringOverHisCoverDucksAndPeeksAgainLater)
{
    // Close enough that no move into other cover comes first.
    auto* battle = LowCoverBattleAgainst(Vector3(0.0f, 150.0f, 0.0f));
    ASSERT_NE(battle, nullptr);
    const int open = cover->FindLookMode(Cover::LookOverFront);
    const int hidden = cover->FindLookMode(Cover::LookHiding);
    cover->look = open;
    mind->flags |= Actor::eBrain::FlagInjured;
    mind->SetCurrentState(battle);
    mind->flags &= ~uint32_t(Actor::eBrain::FlagIssued);
    battle->CheckTransitions();
    EXPECT_EQ(battle->Label(), "hide_interrupt");
    ASSERT_EQ(OrderNames(), (std::vector<std::string>{"eCoverMove", "eNotifyState"}));
    EXPECT_EQ(dynamic_cast<const Order::eCoverMove*>(Complex()->At(0))->lookMode, hidden);
    // The duck's end allows the next peek 0.5 to 2.5 s on.
    battle->SendEventParam(18, 1);
    const int32_t peek = battle->peekDeadline.GetDeadline() - GetGameTime();
    EXPECT_GE(peek, 500);
    EXPECT_LE(peek, 2500);
    // Not wounded and not clinging: he stays up to fire.
    mind->SetOrder(nullptr);
    mind->flags &= ~uint32_t(Actor::eBrain::FlagInjured | Actor::eBrain::FlagIssued);
    battle->CheckTransitions();
    EXPECT_EQ(mind->GetBrainOrder(), nullptr);
}

TEST_F(HumanTree, ASavedGameKeepsTheActiveStatesTheirFieldsAndTheNoticesOfTheBrainOrder)
{
    // The brain block's own keywords.
    Actor::RegisterBrainKinds();
    root->CheckTransitions();
    EnemyAt(Vector3(400.0f, 0.0f, 0.0f));
    Location()->GetActiveChild()->CheckTransitions();
    auto* battle = Child<Human::eOutdoorsBattle>();
    ASSERT_EQ(Location()->GetActiveChild(), battle);
    battle->moveKind = Human::eBattleGeneric::MoveDetour;
    battle->detourCount = 3;
    battle->lastDetourRadius = 123.456f;
    battle->reAimDeadline.SetDeadline(GetGameTime() + 777);
    battle->aimTarget.SetPoint(Vector3(1.5f, -2.25f, 3.0f));
    battle->SetLabel("detour", false);
    auto* search = Child<Human::eOutdoorsFindEnemy>();
    search->phase = 4;
    search->places = {Vector3(1.0f, 2.0f, 3.0f), Vector3(-4.0f, 5.5f, 0.0f)};
    // The brain order: a notice back to the battle, issued by a row's token.
    mind->SetOrder(nullptr);
    eComplexOrder* order = battle->NewBrainOrder();
    order->Push(Order::eNotifyState::Create(battle, 17));
    mind->orderToken = Human::IssueTokenAt(4);
    ASSERT_NE(mind->orderToken, nullptr);
    const std::string game = SaveGame(*mind);
    ASSERT_NE(game.find("HumanTree"), std::string::npos) << game;

    eRefPtr<eActor> other = MakeActor(false);
    other->SetChassis(new ePoseChassis());
    auto* loaded = new Actor::eHumanBrain();
    other->SetBrain(loaded);
    const uint32_t draws = XRnd::synced.Count();
    LoadGame(*loaded, game);
    EXPECT_EQ(XRnd::synced.Count(), draws) << "building the loaded tree drew from the synchronised generator";
    loaded->Start();

    ASSERT_NE(loaded->GetCurrentState(), nullptr);
    EXPECT_EQ(loaded->GetCurrentState()->PathName(), mind->GetCurrentState()->PathName());
    EXPECT_EQ(loaded->GetRootState()->LeafTags().Contains(eTag("battle")), true);
    auto* again = dynamic_cast<Human::eOutdoorsBattle*>(loaded->GetCurrentState());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->moveKind, Human::eBattleGeneric::MoveDetour);
    EXPECT_EQ(again->detourCount, 3);
    EXPECT_EQ(again->lastDetourRadius, 123.456f);
    EXPECT_EQ(again->reAimDeadline.GetDeadline(), GetGameTime() + 777);
    EXPECT_EQ(again->aimTarget.GetPosition().y, -2.25f);
    EXPECT_EQ(again->Label(), "detour");
    EXPECT_EQ(loaded->orderToken, mind->orderToken) << "the row that issued the order would issue it again";
    // The notice inside the loaded order tells the loaded battle, not nobody.
    auto* complex = dynamic_cast<eComplexOrder*>(loaded->GetBrainOrder());
    ASSERT_NE(complex, nullptr);
    ASSERT_EQ(complex->Count(), 1u);
    auto* notice = dynamic_cast<Order::eNotifyState*>(complex->At(0));
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->GetState(), again);
    EXPECT_EQ(notice->GetCode(), 17);
    // Saved again, the loaded brain writes what it read.
    EXPECT_EQ(SaveGame(*loaded), game);
}

TEST_F(HumanTree, ASavedTreeOfAnotherRootIsFatal)
{
    Actor::RegisterBrainKinds();
    const std::string game = SaveGame(*mind);
    eRefPtr<eActor> villager = MakeActor(false);
    auto* calm = new Actor::eHumanBrain();
    calm->stateName = "civilian";
    villager->SetBrain(calm);
    const size_t at = game.find("HumanTree");
    ASSERT_NE(at, std::string::npos);
    // Only the tree's block: the properties would name the soldier's root.
    const size_t open = game.rfind('{', at);
    int depth = 0;
    size_t end = open;
    for (; end < game.size(); ++end) {
        depth += game[end] == '{' ? 1 : game[end] == '}' ? -1 : 0;
        if (depth == 0)
            break;
    }
    EXPECT_FATAL(LoadGame(*calm, game.substr(open, end - open + 1)), "is not the brain's \"civilian\"");
}

TEST_F(HumanTree, ALoadedGameKeepsTheChassisPaceAndPostureItSaved)
{
    Actor::RegisterBrainKinds();
    // A saved game's chassis holds a pace change still waiting for its
    // animation; mission data has no chassis state and takes the brain's.
    const struct
    {
        bool savedGame;
        int mode;
        int pose;
    } rows[] = {{true, 3, 0}, {false, 4, 1}};
    for (const auto& row : rows) {
        eRefPtr<eActor> other = MakeActor(false);
        auto* chassis = new ePoseChassis();
        other->SetChassis(chassis);
        chassis->movementMode = 3;
        auto* loaded = new Actor::eHumanBrain();
        other->SetBrain(loaded);
        LoadGame(*loaded, "{Order eComplexOrder}{IdleMovement 1 4 0}");
        {
            const Scene::eSavedGameLoadScope scope(row.savedGame);
            loaded->Start();
        }
        EXPECT_EQ(chassis->movementMode, row.mode) << "saved game " << row.savedGame;
        EXPECT_EQ(chassis->pose, row.pose) << "saved game " << row.savedGame;
        EXPECT_NE(loaded->GetBrainOrder(), nullptr);
    }
}

TEST_F(HumanTree, ATreeLoadsAsItWasSavedWhateverTheSwitchSaysAtTheLoad)
{
    Actor::RegisterBrainKinds();
    const struct
    {
        bool savedWithTree;
        bool onAtLoad;
        size_t children;
    } rows[] = {{false, true, 0u}, {true, false, 3u}, {true, true, 3u}, {false, false, 0u}};
    for (const auto& row : rows) {
        Human::SetTreeStatesOn(row.savedWithTree);
        eRefPtr<eActor> saved = MakeActor(false);
        auto* before = new Actor::eHumanBrain();
        saved->SetBrain(before);
        before->Start();
        ASSERT_EQ(before->GetRootState()->Children().size(), row.savedWithTree ? 3u : 0u);
        const std::string game = SaveGame(*before);

        Human::SetTreeStatesOn(row.onAtLoad);
        eRefPtr<eActor> other = MakeActor(false);
        auto* loaded = new Actor::eHumanBrain();
        other->SetBrain(loaded);
        LoadGame(*loaded, game);
        loaded->Start();
        ASSERT_NE(loaded->GetRootState(), nullptr);
        EXPECT_EQ(loaded->GetRootState()->Children().size(), row.children)
            << "saved with the tree " << row.savedWithTree << ", on at the load " << row.onAtLoad;
        EXPECT_EQ(SaveGame(*loaded), game);
    }
    Human::SetTreeStatesOn(true);
}

// A machine with none of the look requests refuses every look, and a cover
// move for one fails at once: the states, which would ask again each time
// they run, make none (they wait, or keep watch from where he is).
TEST_F(HumanTree, NoCoverStateAsksForALookHisMachineRefuses)
{
    // Unlinked only when the fixture releases the machine module.
    static Actor::Fsm::eHandlerRegistration registration;
    Actor::Fsm::RegisterHandler(registration, "still", []() { return new Actor::Fsm::eHandler(); });
    const std::filesystem::path file = TestSupport::ScratchFolder("refusing_fsm") / "still.fsm";
    std::ofstream(file, std::ios::binary) << R"("still" {state "a" {tag "idle"}} {start "a"} {request "idle"})";
    IO::Repository::RegisterFile(file.string(), IO::RepositoryKey("/fsm/still.fsm"));
    Actor::eFsm* machine = new Actor::eFsm();
    eSDLReader reader(std::string("/fsm/still.fsm"));
    machine->Load(reader);
    actor->SetFsm(machine);
    machine->AttachActor(actor.Get());
    machine->Update();
    ASSERT_TRUE(machine->Refuses(Cover::LookModeTag(1)));

    // The low cover's battle: ducking from an enemy behind, rising to one
    // in front.
    auto* battle = LowCoverBattleAgainst(Vector3(0.0f, -200.0f, 0.0f));
    ASSERT_NE(battle, nullptr);
    const int open = cover->FindLookMode(Cover::LookOverFront);
    const int hidden = cover->FindLookMode(Cover::LookHiding);
    cover->look = open;
    EXPECT_TRUE(battle->ReactToSector(false));
    EXPECT_EQ(battle->Label(), "wait_battleHide") << "no duck";
    EXPECT_EQ(mind->GetBrainOrder(), nullptr);
    mind->enemy->SetPosition(Vector3(0.0f, 200.0f, 0.0f));
    cover->look = hidden;
    battle->peekDeadline.SetDeadline(GetGameTime());
    EXPECT_TRUE(battle->ReactToSector(false));
    EXPECT_EQ(battle->Label(), "wait_battleHide") << "no rise";
    EXPECT_EQ(mind->GetBrainOrder(), nullptr);
    // Afraid with the rise due: fear re-arms the deadline as it always did,
    // refused or not (its draws keep their place in the stream).
    actor->GetOrCreateExtender(eTag("vitality"));
    Actor::eVitalityExtender& vitality = *Actor::eVitalityExtender::OfEntity(actor.Get());
    vitality.SetMaxHealth(100.0f);
    vitality.SetRawHealth(5.0f);
    ASSERT_TRUE(mind->IsAfraid());
    battle->peekDeadline.SetDeadline(GetGameTime());
    EXPECT_TRUE(battle->ReactToSector(false));
    EXPECT_EQ(battle->Label(), "afraid");
    EXPECT_FALSE(Human::IsDue(battle->peekDeadline)) << "re-armed";
    EXPECT_EQ(mind->GetBrainOrder(), nullptr);
    vitality.SetRawHealth(100.0f);

    // Wounded up over it, the duck due: the hide interrupt does not take
    // control.
    mind->SetOrder(nullptr);
    battle->hideDeadline.SetDeadline(GetGameTime());
    mind->enemy->SetPosition(Vector3(0.0f, 150.0f, 0.0f));
    cover->look = open;
    mind->flags |= Actor::eBrain::FlagInjured;
    mind->SetCurrentState(battle);
    mind->flags &= ~uint32_t(Actor::eBrain::FlagIssued);
    battle->CheckTransitions();
    EXPECT_NE(battle->Label(), "hide_interrupt");
    EXPECT_EQ(mind->GetBrainOrder(), nullptr);
    mind->flags &= ~uint32_t(Actor::eBrain::FlagInjured);
    Actor::eHumanBrain::Hold(mind->enemy, nullptr);

    // The idle lookout waits and reports back without the peek.
    cover->look = hidden;
    root->CheckTransitions();
    auto* idle = Child<Human::eCoverIdle>();
    ASSERT_NE(idle, nullptr);
    Location()->SwitchChild(idle);
    idle->lookoutDeadline.SetDeadline(GetGameTime());
    idle->Update();
    EXPECT_EQ(OrderNames(), (std::vector<std::string>{"eWait", "eNotifyState"}));
    mind->SetOrder(nullptr);

    // At a wall, leaning out: the way back into hiding is waited for.
    OccupyWall(Cover::TypeLookLeft);
    root->CheckTransitions();
    auto* wall = Child<Human::eVerticalIdle>();
    ASSERT_NE(wall, nullptr);
    cover->look = 3;
    ASSERT_TRUE(Cover::LookModeExposed(cover->look));
    EXPECT_TRUE(wall->ReturnToHiding()) << "he waits in place";
    EXPECT_EQ(mind->GetBrainOrder(), nullptr);

    // The wall's battle, the enemy off its end: no peek while refused, and
    // fear still re-arms the deadline.
    EnemyAt(Vector3(-300.0f, -300.0f, 0.0f));
    ASSERT_NE(cover->place.SideFlags(Vector2(-300.0f, -300.0f)) & Cover::LookLeftEnd, 0u);
    root->CheckTransitions();
    auto* wallBattle = Child<Human::eVerticalBattle>();
    ASSERT_NE(wallBattle, nullptr);
    Location()->SwitchChild(wallBattle);
    cover->look = 1;
    wallBattle->peekDeadline.SetDeadline(GetGameTime());
    EXPECT_TRUE(wallBattle->ReactToSector(true));
    EXPECT_EQ(wallBattle->Label(), "wait_battleHide") << "no peek";
    EXPECT_EQ(mind->GetBrainOrder(), nullptr);
    EXPECT_TRUE(Human::IsDue(wallBattle->peekDeadline)) << "not re-armed";
    vitality.SetRawHealth(5.0f);
    EXPECT_TRUE(wallBattle->ReactToSector(true));
    EXPECT_EQ(wallBattle->Label(), "afraid");
    EXPECT_FALSE(Human::IsDue(wallBattle->peekDeadline));
    EXPECT_EQ(mind->GetBrainOrder(), nullptr);
    cover->look = 0;
}
