// How an action places its orders on the units it is carried out by: the
// mode (queued with Shift, never interrupting for "accelerate"), a fresh
// start delay below a second for each unit of a group and none for one, the
// squad actions' one chosen member (non-fallback members first, the nearest,
// the earlier on a tie) or all with "apply_to_all", and the item an action
// needs in hand.
#include "game_ui/control/ePlayerActions.h"
#include "tests/units/ActorTestSupport.h"
#include "core/XRnd.h"
#include "units/actor/eActor.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

using namespace Interface::Action;
using Target = Interface::Action::eTarget;

struct eStart
{
    eActor* unit;
    int32_t mode, delay;
};

class eRecorded : public eGeneric
{
public:
    void Start(eActor* unit, const Target&, int32_t mode, int32_t delay) override
    {
        starts.push_back({unit, mode, delay});
    }
    void SetItems(const char* tags) { m_items.Add(tags); }
    std::vector<eStart> starts;
};

class eSquadRecorded : public eActionSquad
{
public:
    bool IsUnitAble(eActor* unit) const override { return able.count(unit) != 0; }
    bool IsFallbackUnit(eActor* unit) const override { return fallback.count(unit) != 0; }
    void Start(eActor* unit, const Target&, int32_t mode, int32_t delay) override
    {
        starts.push_back({unit, mode, delay});
    }
    std::set<eActor*> able, fallback;
    std::vector<eStart> starts;
};

class ActionPlacement : public ActorTest::eActorFixture
{
protected:
    void SetUp() override
    {
        eActorFixture::SetUp();
        // A load restarts the indexes: the stand-ins take the first free ones.
        LoadActions();
        ReleaseActions();
    }
    void TearDown() override
    {
        ReleaseActions();
        actors.clear();
        eActorFixture::TearDown();
    }
    eActor* Unit(float x, float y)
    {
        eRefPtr<eActor> actor = MakeActor(false);
        actor->Placement().T = Vector3(x, y, 0);
        actor->SetPlayer(0);
        actors.push_back(actor);
        return actor.Get();
    }
    std::vector<eRefPtr<eActor>> actors;
};

} // namespace

TEST_F(ActionPlacement, TheModeComesFromShiftAndTheNeverInterruptFlag)
{
    eRecorded* action = new eRecorded();
    eActor* unit = Unit(0, 0);
    struct eCase
    {
        bool neverInterrupt;
        uint8_t modifiers;
        int32_t mode;
    };
    for (const eCase& test : {eCase{false, 0, 5}, eCase{false, ModShift, 1}, eCase{false, ModAlt, 5},
                              eCase{false, ModDoubleClick | ModLocal, 5}, eCase{true, 0, 1},
                              eCase{true, ModShift, 1}}) {
        action->SetFlag(FlagNeverInterrupt, test.neverInterrupt);
        action->starts.clear();
        action->Perform({unit}, Target(), test.modifiers);
        ASSERT_EQ(action->starts.size(), 1u);
        EXPECT_EQ(action->starts[0].mode, test.mode) << test.neverInterrupt << " " << int(test.modifiers);
        EXPECT_EQ(action->starts[0].delay, 0) << "one unit starts at once";
    }
}

TEST_F(ActionPlacement, EachUnitOfAGroupDrawsItsOwnDelayBelowASecond)
{
    eRecorded* action = new eRecorded();
    eActor* first = Unit(0, 0);
    eActor* second = Unit(10, 0);
    int differing = 0;
    std::set<int32_t> seen;
    for (int round = 0; round < 20; ++round) {
        action->starts.clear();
        action->Perform({first, second}, Target(), 0);
        ASSERT_EQ(action->starts.size(), 2u);
        EXPECT_EQ(action->starts[0].unit, first);
        EXPECT_EQ(action->starts[1].unit, second);
        for (const eStart& start : action->starts) {
            EXPECT_GE(start.delay, 0);
            EXPECT_LT(start.delay, 1000);
            EXPECT_EQ(start.mode, 5);
            seen.insert(start.delay);
        }
        differing += action->starts[0].delay != action->starts[1].delay;
    }
    EXPECT_GE(differing, 18) << "a fresh draw for each unit";
    EXPECT_GE(seen.size(), 30u) << "and for each command";
}

TEST_F(ActionPlacement, ASquadActionIsCarriedOutByTheNearestAbleMember)
{
    eSquadRecorded* action = new eSquadRecorded();
    eActor* near = Unit(10, 0);
    eActor* far = Unit(100, 0);
    eActor* fallback = Unit(1, 0);
    eActor* tie = Unit(-10, 0);
    eActor* unable = Unit(0, 1);
    action->able = {near, far, fallback, tie};
    action->fallback = {fallback};
    const Vector3 origin(0, 0, 0);
    struct eCase
    {
        const char* what;
        std::vector<eActor*> units;
        eActor* excluded;
        eActor* expected;
    };
    const eCase cases[] = {
        {"a non-fallback member before a nearer fallback one", {fallback, far, near}, nullptr, near},
        {"the earlier on equal distances", {tie, near}, nullptr, tie},
        {"the earlier on equal distances, the other order", {near, tie}, nullptr, near},
        {"the unable one is passed over", {unable, far}, nullptr, far},
        {"only fallback members left", {unable, fallback}, nullptr, fallback},
        {"the target itself is not asked", {near, far}, near, far},
        {"nobody able", {unable}, nullptr, nullptr},
    };
    for (const eCase& test : cases)
        EXPECT_EQ(action->NearestAbleUnit(test.units, origin, test.excluded), test.expected) << test.what;

    // Perform: that one member only, queued with Shift, never delayed.
    for (const uint8_t modifiers : {uint8_t(0), uint8_t(ModShift)}) {
        action->starts.clear();
        Target target;
        target.anchor.SetPoint(origin);
        action->Perform({far, near, fallback}, target, modifiers);
        ASSERT_EQ(action->starts.size(), 1u);
        EXPECT_EQ(action->starts[0].unit, near);
        EXPECT_EQ(action->starts[0].mode, modifiers ? 1 : 5);
        EXPECT_EQ(action->starts[0].delay, 0);
    }
    action->starts.clear();
    action->Perform({unable}, Target(), 0);
    EXPECT_TRUE(action->starts.empty()) << "nobody able: nothing";

    // With "apply_to_all" every unit, as a group.
    action->applyToAll = 1;
    action->starts.clear();
    action->Perform({far, near}, Target(), 0);
    ASSERT_EQ(action->starts.size(), 2u);
    EXPECT_EQ(action->starts[0].unit, far);
    EXPECT_EQ(action->starts[1].unit, near);
    EXPECT_LT(action->starts[1].delay, 1000);

    // The sole able unit: none for two.
    EXPECT_EQ(action->SoleAbleUnit({unable, near}), near);
    EXPECT_EQ(action->SoleAbleUnit({near, far}), nullptr);
    EXPECT_EQ(action->SoleAbleUnit({unable}), nullptr);
}

TEST_F(ActionPlacement, AnItemActionNeedsTheItemInAnEmptyHandUnlessTheBoxMayHoldIt)
{
    eRecorded* action = new eRecorded();
    eActor* unit = Unit(0, 0);
    EXPECT_TRUE(action->IsUsableBy(unit)) << "no item needed";
    action->SetItems("rifle");
    ASSERT_TRUE(action->HasFlag(FlagItemInHand)) << "in hand unless \"item_in_box\"";
    EXPECT_FALSE(action->IsUsableBy(unit)) << "his right hand is empty";
    EXPECT_FALSE(action->IsUsableBy(nullptr));
    action->SetFlag(FlagItemInHand, false);
    EXPECT_TRUE(action->IsUsableBy(unit));
}

// The delays are the current generator's next draws, one per unit in list
// order (the synchronised one while commands execute, so every machine
// agrees); one unit draws nothing.
TEST_F(ActionPlacement, TheDelaysAreTheCurrentGeneratorsNextDraws)
{
    eRecorded* action = new eRecorded();
    const std::vector<eActor*> three{Unit(0, 0), Unit(10, 0), Unit(20, 0)};
    for (XRnd* generator : {&XRnd::local, &XRnd::synced}) {
        SCOPED_TRACE(generator == &XRnd::synced ? "synchronised" : "local");
        XRnd* previous = XRnd::SetCurrent(generator);
        XRnd& other = generator == &XRnd::synced ? XRnd::local : XRnd::synced;
        const uint32_t otherCount = other.Count();
        XRnd replay = *generator;
        action->starts.clear();
        action->Perform(three, Target(), 0);
        ASSERT_EQ(action->starts.size(), 3u);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(action->starts[i].delay, int32_t(float(replay.Step()) / 16777216.0f * 1000.0f)) << i;
        EXPECT_EQ(generator->Count(), replay.Count()) << "one draw a unit";
        EXPECT_EQ(other.Count(), otherCount);
        const uint32_t before = generator->Count();
        action->Perform({three.front()}, Target(), 0);
        EXPECT_EQ(generator->Count(), before) << "one unit draws nothing";
        XRnd::SetCurrent(previous);
    }
}
