// The demo mission's squad in the running scene: read from the mission with
// its commander, laid out around the commander at the first squad step after
// a move, the same quant by quant from one start, and kept by a save.
#include "units/eOrder.h"
#include "SceneFixture.h"

#include "core/XRnd.h"
#include "core/eQuantControl.h"
#include "data/eSDLWriter.h"
#include "io/eIOStreamMemory.h"
#include "scene/battle/eSaveInfo.h"
#include "scene/battle/eScene.h"
#include "scene/battle/eSceneManager.h"
#include "scene/eSceneIds.h"
#include "scene/eSceneState.h"
#include "units/actor/eActor.h"
#include "units/actor/eSquad.h"
#include "units/weapons/eTarget.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

using Actor::eSquad;

namespace {

constexpr const char* kSaves = "@/profiles/tester/save/";
const Vector2 kDestination(2400.0f, 1900.0f);

class ShippedSquad : public SceneTest::eShippedFixture
{
protected:
    // Another mode than the game's: the spots are not probed.
    void SetUp() override
    {
        eShippedFixture::SetUp();
        Scene::SetRunMode(Scene::RunOther);
    }
    void TearDown() override
    {
        Scene::SetRunMode(Scene::RunGame);
        eShippedFixture::TearDown();
    }
    static eSquad& Blue()
    {
        eSquad* squad = eSquad::FindByName(eTag("blue_squad"));
        EXPECT_NE(squad, nullptr);
        return *squad;
    }
    static std::string Written()
    {
        IO::eMemoryStream stream(1024);
        eSDLWriter writer(stream);
        eSquad::SaveAll(writer, 3);
        writer.Close();
        return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    }
    static std::vector<Vector2> Spots(const eSquad& squad)
    {
        std::vector<Vector2> spots;
        for (const eSquad::eMember& member : squad.members)
            spots.push_back(member.actor->GetBrain()->formationPosition);
        return spots;
    }
    // Quants until the squad's next step on its 300 ms timer has run.
    static void RunToStep(const eSquad& squad)
    {
        const int32_t due = squad.stepTimer.GetDeadline();
        do
            eQuantControl::Instance().RunQuant();
        while (due != 0 && eQuantControl::Instance().GetGameTime() < due);
    }
};

} // namespace

TEST_F(ShippedSquad, TheMissionsSquadHasItsFourMembersAndItsCommander)
{
    StartDemo();
    eSquad& squad = Blue();
    ASSERT_EQ(squad.members.size(), 4u);
    const int ids[] = {1, 2, 3, 40};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(squad.members[i].actor->GetActorId(), ids[i]);
        EXPECT_EQ(squad.members[i].actor->GetBrain()->squad, &squad);
        EXPECT_TRUE(eSquad::IsEligibleMember(squad.members[i].actor));
    }
    ASSERT_NE(squad.commander, nullptr);
    EXPECT_EQ(squad.commander->GetActorId(), 1);
    EXPECT_EQ(squad.id, 0);
    // The mission's red squad has the next id; the start trigger has formed
    // the Red patrol as the squad after it.
    const eSquad* red = eSquad::FindByName(eTag("red_squad"));
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(red->id, 1);
    EXPECT_EQ(red->members.size(), 3u);
    EXPECT_EQ(eSquad::NextId(), 3);
}

TEST_F(ShippedSquad, AfterTheFirstStepOfAMoveEveryMemberHasTheSpotTheFormationGivesIt)
{
    StartDemo();
    // Loaded rifles: the members are free to walk at once.
    LoadTheRiflesAtOnce();
    RunQuants(3);
    eSquad& squad = Blue();
    eActor& lead = *squad.commander;
    // The commander sets off in the quant after the order: the order is
    // given where the squad's next step is a few quants away, so that he has
    // walked by then (where the steps fall depends on the course).
    const eQuantControl& clock = eQuantControl::Instance();
    while (squad.stepTimer.GetDeadline() != 0 &&
           squad.stepTimer.GetDeadline() <= clock.GetGameTime() + 3 * clock.GetQuantPeriod())
        RunQuants(1);
    const Vector3 start = lead.GetPosition();
    squad.MoveTo(kDestination);
    RunToStep(squad);

    // The layout by the formation's steps, from where the units stand now.
    // The commander has walked since the order, along the turn his chassis
    // takes off the straight line: the target is 4 m on along the order's
    // straight path from start to destination, beyond the point of it
    // nearest the commander.
    const Vector3 at = lead.GetPosition();
    ASSERT_GT(std::hypot(at.x - start.x, at.y - start.y), 1.0f) << "the commander walks";
    const float dx = kDestination.x - start.x, dy = kDestination.y - start.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    const float along = ((at.x - start.x) * dx + (at.y - start.y) * dy) / length + 80.0f;
    const Vector2 target(start.x + dx / length * along, start.y + dy / length * along);
    // The layout's own float steps: the placers' passes carry a last-bit
    // difference in their input on to a thousandth in the spots.
    EXPECT_FLOAT_EQ(squad.targetPoint.x, target.x);
    EXPECT_FLOAT_EQ(squad.targetPoint.y, target.y);
    const Vector2 goal = squad.targetPoint;
    eSquad::ePoints points;
    size_t own = 0;
    float sx = 0.0f, sy = 0.0f;
    for (size_t i = 0; i < squad.members.size(); ++i) {
        const eActor& member = *squad.members[i].actor;
        points.push_back({member.GetPosition().x, member.GetPosition().y, member.GetSize()});
        if (&member == &lead) {
            own = i;
        } else {
            sx += points.back().x;
            sy += points.back().y;
        }
    }
    const Vector2 centroid(sx / 3.0f, sy / 3.0f);
    const float tx = goal.x - at.x, ty = goal.y - at.y;
    const float distance = std::sqrt(tx * tx + ty * ty);
    const Vector2 direction(tx / distance, ty / distance);
    float front = 0.0f;
    for (size_t i = 0; i < points.size(); ++i)
        if (i != own)
            front = std::max(front, (points[i].x - centroid.x) * direction.x + (points[i].y - centroid.y) * direction.y);
    points[own].x = centroid.x + direction.x * front + direction.y * 0.01f * 20.0f;
    points[own].y = centroid.y + direction.y * front + -direction.x * 0.01f * 20.0f;
    eSquad::CommanderPlacer around;
    around.Run(points, 1.7f * 20.0f, 7.0f * 20.0f, Vector2(points[own].x, points[own].y));
    eSquad::Placer placer;
    placer.Run(points, 1.7f * 20.0f, 4.5f * 20.0f, 7.0f * 20.0f);

    const std::vector<Vector2> spots = Spots(squad);
    for (size_t i = 0; i < points.size(); ++i) {
        if (i == own)
            continue;
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(spots[i].x, points[i].x + (goal.x - points[own].x));
        EXPECT_FLOAT_EQ(spots[i].y, points[i].y + (goal.y - points[own].y));
        // Every spot is its own: the formation keeps the members apart.
        for (size_t j = 0; j < i; ++j) {
            if (j != own) {
                EXPECT_GT(std::hypot(spots[i].x - spots[j].x, spots[i].y - spots[j].y), 20.0f);
            }
        }
    }
    EXPECT_TRUE(squad.moving) << "the commander is on its way";
    ASSERT_NE(lead.GetBrain()->GetCurrentOrder(), nullptr);
    EXPECT_STREQ(lead.GetBrain()->GetCurrentOrder()->GetName(), "eMoveTask");
}

TEST_F(ShippedSquad, TwoRunsFromOneStartAgreeOnEverySpotAndTheSquadsTextAtEveryQuant)
{
    struct eQuant
    {
        std::vector<Vector2> spots;
        std::string text;
        bool leadMoves = false;
    };
    const auto run = [this] {
        StartDemo();
        std::vector<eQuant> quants;
        for (int q = 0; q < 500; ++q) {
            if (q == 10)
                Blue().MoveTo(kDestination);
            if (q == 250)
                Blue().Regroup();
            eQuantControl::Instance().RunQuant();
            const Actor::eBrain* lead = Blue().commander ? Blue().commander->GetBrain() : nullptr;
            quants.push_back({Spots(Blue()), Written(), lead && (lead->flags & Actor::eBrain::FlagMoving)});
        }
        Scene::Manager()->Unload();
        return quants;
    };
    const std::vector<eQuant> first = run();
    const std::vector<eQuant> second = run();
    ASSERT_EQ(first.size(), second.size());
    for (size_t q = 0; q < first.size(); ++q) {
        SCOPED_TRACE(q);
        ASSERT_EQ(first[q].text, second[q].text);
        ASSERT_EQ(first[q].spots.size(), second[q].spots.size());
        for (size_t i = 0; i < first[q].spots.size(); ++i) {
            ASSERT_EQ(first[q].spots[i].x, second[q].spots[i].x);
            ASSERT_EQ(first[q].spots[i].y, second[q].spots[i].y);
        }
    }
    // The run did something: members got spots and the move shows in the text.
    EXPECT_NE(first.back().spots[1].x, 0.0f);
    EXPECT_NE(first[20].text.find("{Move}"), std::string::npos) << first[20].text;
    // A squad moves while any member does: the second rifleman walks the
    // mission's saved move order from the first quant, before the squad's.
    EXPECT_NE(first[0].text.find("{Move}"), std::string::npos) << first[0].text;
    // The commander walks from the squad's move on.
    EXPECT_FALSE(first[5].leadMoves);
    EXPECT_TRUE(first[20].leadMoves);
}

TEST_F(ShippedSquad, ASavedGameKeepsTheSquadWithItsMembersCommanderAndMove)
{
    StartDemo();
    RunQuants(5);
    Blue().MoveTo(kDestination);
    RunQuants(20);
    const std::string before = Written();
    const std::string folder = std::string(kSaves) + "squad/";
    Scene::Manager()->SaveGame(folder);
    ASSERT_TRUE(Scene::Manager()->SaveSucceeded());
    EXPECT_NE(SceneTest::ReadUserFile(folder + "mission.scn").find("blue_squad"), std::string::npos);
    Scene::Manager()->Unload();
    EXPECT_EQ(eSquad::Count(), 0u) << "the scene's end takes its squads";

    Scene::eSaveList list(kSaves);
    const Scene::eSaveInfo* entry = list.Find(folder);
    ASSERT_NE(entry, nullptr);
    Scene::eManager* copy = entry->manager->Clone();
    Scene::InstallManager(copy);
    copy->LoadGame();
    copy->BeginPlay();
    EXPECT_EQ(Written(), before);
    eSquad& squad = Blue();
    ASSERT_EQ(squad.members.size(), 4u);
    EXPECT_EQ(squad.commander->GetActorId(), 1);
    EXPECT_TRUE(squad.moving);
    for (const eSquad::eMember& member : squad.members)
        EXPECT_EQ(member.actor->GetBrain()->squad, &squad);
}

// The target a member shares with his squad holds for 2 s. A game saved in
// the middle of them keeps the target and when it lapses: quant by quant
// the loaded game's checksums are the unsaved game's, and the target goes
// in the same quant.
TEST_F(ShippedSquad, ASharedTargetSavedWithinItsTwoSecondsLapsesInTheQuantOfTheUnsavedGame)
{
    const auto play = [this](bool save) {
        std::vector<uint32_t> sums;
        int lapsed = -1;
        Scene::eManager* manager = BeginDemo();
        EXPECT_NE(manager, nullptr);
        if (!manager)
            return std::make_pair(lapsed, sums);
        RunQuants(10);
        eActor* member = Scene::FindActorById(40);
        EXPECT_NE(member, nullptr);
        Blue().SetTarget(eTarget(member, eTag()));
        for (int q = 0; q < 150; ++q) {
            if (save && q == 40 &&
                !(manager = SaveAndContinue(*manager, kSaves, std::string(kSaves) + "shared_target/")))
                break;
            eQuantControl::Instance().RunQuant();
            sums.push_back(Scene::GetScene()->GetQuantChecksum());
            if (q == 41) {
                EXPECT_EQ(Blue().target.GetActor(), Scene::FindActorById(40)) << (save ? "loaded" : "unsaved");
            }
            if (lapsed < 0 && Blue().targetExpiry == 0)
                lapsed = q;
        }
        Scene::Manager()->Unload();
        return std::make_pair(lapsed, sums);
    };
    const auto plain = play(false);
    const auto loaded = play(true);
    ASSERT_GT(plain.first, 40) << "the target outlasts the save";
    EXPECT_EQ(loaded.first, plain.first);
    EXPECT_EQ(loaded.second, plain.second);
}

// The shared target's actor may go within the 2 s (killed, left play): the
// target keeps his last point, which the checksum counts, and a game saved
// then goes on as the unsaved one.
TEST_F(ShippedSquad, ASharedTargetDroppedWithinItsTwoSecondsKeepsItsPointThroughASave)
{
    const Vector3 kept{2310.5f, 1290.25f, -0.0f};
    const auto play = [&](bool save) {
        std::vector<uint32_t> sums;
        Vector3 held{0.0f, 0.0f, 0.0f};
        Scene::eManager* manager = BeginDemo();
        EXPECT_NE(manager, nullptr);
        if (!manager)
            return std::make_pair(held, sums);
        RunQuants(10);
        Blue().SetTarget(eTarget(kept));
        Blue().target.Clear();
        for (int q = 0; q < 80; ++q) {
            if (save && q == 20 &&
                !(manager = SaveAndContinue(*manager, kSaves, std::string(kSaves) + "dropped_target/")))
                break;
            eQuantControl::Instance().RunQuant();
            sums.push_back(Scene::GetScene()->GetQuantChecksum());
            if (q == 21)
                held = Blue().target.GetStoredPosition();
        }
        Scene::Manager()->Unload();
        return std::make_pair(held, sums);
    };
    const auto plain = play(false);
    const auto loaded = play(true);
    EXPECT_EQ(std::memcmp(&loaded.first, &kept, sizeof kept), 0) << "the point after the load";
    EXPECT_EQ(std::memcmp(&plain.first, &kept, sizeof kept), 0);
    ASSERT_EQ(loaded.second.size(), plain.second.size());
    for (size_t q = 0; q < plain.second.size(); ++q)
        ASSERT_EQ(loaded.second[q], plain.second[q]) << "quant " << q;
}
