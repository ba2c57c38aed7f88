// The vehicle root's geometry (capsizing, the crush capsule, the detour
// distances) and the small roots that share its registration: the airborne
// root's route handling and the animal root's panic, idling and handler.
#include "ai/brains/eAirborneBrain.h"
#include "ai/brains/eAnimalStates.h"
#include "ai/brains/eVehicleBrain.h"
#include "ai/brains/eVehicleRoot.h"
#include "core/XRnd.h"
#include "core/eTags.h"
#include "core/eQuantControl.h"
#include "scene/eSceneState.h"
#include "tests/units/ActorTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

constexpr float kPi = 3.14159265358979f;

// Only the Z axis of the placement is set, leaning from straight up towards +x: 0 degrees gives
// (0, 0, 1), 90 gives (1, 0, 0) and 180 gives (0, 0, -1). X and Y keep what the base class gave
// them, so an expectation built on this entity may rest on Z alone.
class eTilted : public eGameEntity
{
public:
    explicit eTilted(float degrees)
    {
        const float a = degrees * kPi / 180.0f;
        Placement().Z = Vector3(std::sin(a), 0.0f, std::cos(a));
    }
};

} // namespace

TEST(VehicleRoot, UpsideDownPastSeventyDegrees)
{
    const struct
    {
        float tilt;
        bool upsideDown;
    } rows[] = {{0.0f, false}, {45.0f, false}, {69.5f, false}, {70.5f, true}, {120.0f, true}, {180.0f, true}};
    // The rows close in on the limit from both sides, 69.5 and 70.5 degrees, where the Z component
    // is about 0.350 and 0.334. Seventy itself is left out, since rounding in the sine and cosine
    // could tip it either way.
    for (const auto& row : rows) {
        eRefPtr<eTilted> vehicle = eRefPtr<eTilted>::Adopt(new eTilted(row.tilt));
        EXPECT_EQ(Actor::IsUpsideDown(*vehicle), row.upsideDown) << row.tilt;
    }
}

TEST(VehicleRoot, TheCrushCapsuleRunsAheadOfTheTank)
{
    // 2 m/s along +x = 0.04 units per ms, for 10 s: 400 units, more than the 60 minimum.
    const Actor::eCrushCapsule moving =
        Actor::MakeCrushDangerCapsule(Vector2(0.0f, 0.0f), Vector2(0.04f, 0.0f), 40.0f, 50.0f, 60.0f, 10000.0f);
    // The segment starts 30 ahead of the position, and its 400 units are measured from there, so
    // it ends at 430.
    EXPECT_NEAR(moving.start.x, 30.0f, 1e-3f);
    EXPECT_NEAR(moving.end.x, 430.0f, 1e-3f);
    EXPECT_NEAR(moving.radius, 50.0f + 30.0f + 40.0f, 1e-3f);
    // At x = 400 the point lies beside the segment, so its distance is its y: 100 is within the
    // radius of 120, and 130 in the next check is not.
    EXPECT_TRUE(moving.Contains(Vector2(400.0f, 100.0f)));
    EXPECT_FALSE(moving.Contains(Vector2(400.0f, 130.0f)));
    // From the start at x = 30 this point is 130 away, just past the radius of 120. The capsule
    // does reach a little behind the position, so a point such as x = -50 would not do for this
    // check.
    EXPECT_FALSE(moving.Contains(Vector2(-100.0f, 0.0f))) << "behind the tank";
    // Slow: the minimum length, or the width when that is longer; a standing
    // tank points along +x.
    const Actor::eCrushCapsule slow =
        Actor::MakeCrushDangerCapsule(Vector2(0.0f, 0.0f), Vector2(0.0f, -0.004f), 40.0f, 50.0f, 60.0f, 10000.0f);
    // 0.004 units per ms over 10000 ms is only 40, and the width is 40 as well, so the minimum of
    // 60 wins. The sign shows that the capsule follows the velocity, here towards -y.
    EXPECT_NEAR(slow.end.y - slow.start.y, -60.0f, 1e-3f);
    const Actor::eCrushCapsule still =
        Actor::MakeCrushDangerCapsule(Vector2(0.0f, 0.0f), Vector2(0.0f, 0.0f), 80.0f, 50.0f, 60.0f, 10000.0f);
    // With no speed the travelled length is 0. The width of 80 beats the minimum of 60 and becomes
    // the length.
    EXPECT_NEAR(still.end.x - still.start.x, 80.0f, 1e-3f);
    EXPECT_NEAR(still.start.y, 0.0f, 1e-6f);
}

TEST(VehicleRoot, DetourDistancesGrowByATwentiethEach)
{
    // For 30 the first distance is 21, which is 0.7 of it, and the others follow by a factor of
    // 1.2: 21 * 1.2 = 25.2, then 30.24, then 36.288.
    const std::vector<float> d = Actor::DetourDistances(30.0f);
    // Fatal on purpose, because the loop below indexes four elements without looking at the size
    // again.
    ASSERT_EQ(d.size(), 4u);
    const float expected[] = {21.0f, 25.2f, 30.24f, 36.288f};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(d[i], expected[i], 1e-3f) << i;
}

namespace {

// The brain state registry, the random generators, the game clock and the scene's started flag are
// shared by the whole process. The fixture therefore sets up what its tests rely on and clears the
// registry, the generators and the flag afterwards, so that tests can run in any order.
class SmallRoots : public ActorTest::eActorFixture
{
protected:
    void SetUp() override
    {
        eActorFixture::SetUp();
        // Cleared before registering, so the registry starts from the vehicle brain's own
        // registration, whatever ran earlier. That one call also brings in the "animal" and
        // "airborne" roots.
        Actor::eBrainState::ResetRegistry();
        Actor::RegisterVehicleBrain();
        eQuantControl::Instance().SetGameTime(1000);
        XRnd::ResetAll();
    }
    void TearDown() override
    {
        // Undone here and not at the end of the test that starts the scene, so that it also
        // happens when that test stops early.
        Scene::SetStarted(false);
        Actor::eBrainState::ResetRegistry();
        XRnd::ResetAll();
        eActorFixture::TearDown();
    }
};

} // namespace

TEST_F(SmallRoots, TheRootsAreRegisteredAndNameThemselves)
{
    const struct
    {
        const char* name;
    } rows[] = {{"vehicle"}, {"animal"}, {"airborne"}};
    for (const auto& row : rows) {
        const Actor::eBrainStateKind* kind = Actor::eBrainState::Find(row.name);
        ASSERT_NE(kind, nullptr) << row.name;
        EXPECT_EQ(kind->kind, 0) << "no root a brain may name in the editor";
        Actor::eBrain brain;
        // The state is created by name alone and learns of its brain only through SetRootState.
        brain.SetRootState(Actor::eBrainState::Create(row.name));
        EXPECT_EQ(brain.GetRootState()->Name(), row.name);
    }
    std::unique_ptr<Actor::eBrain> made(Actor::eBrain::Create(eTag("airborne")));
    ASSERT_NE(made, nullptr);
    std::unique_ptr<Actor::eBrain> copy(made->CreateNew());
    // The copy is made through the base pointer, so the cast shows that CreateNew keeps the
    // derived type and does not fall back to a plain eBrain.
    EXPECT_NE(dynamic_cast<Actor::eAirborneBrain*>(copy.get()), nullptr);
}

TEST_F(SmallRoots, AnAircraftWithoutARouteGetsNoOrder)
{
    eRefPtr<eActor> plane = MakeActor(false);
    Actor::eAirborneBrain* brain = new Actor::eAirborneBrain();
    plane->SetBrain(brain);
    brain->owner = plane.Get();
    brain->SetRootState(Actor::eBrainState::Create("airborne"));
    brain->GetRootState()->Update();
    EXPECT_EQ(brain->GetBrainOrder(), nullptr);
    EXPECT_TRUE(brain->GetRootState()->Label().empty());
    // A finished waypoint move asks for a rethink; a dropped one does not.
    brain->flags &= ~uint32_t(Actor::eBrain::FlagUpdateRequested);
    // The parameter of event 11 tells the two cases apart: 0 is the dropped move, 1 the finished
    // one. The dropped one goes first, because the finished one leaves the flag up.
    brain->GetRootState()->SendEventParam(11, 0);
    EXPECT_FALSE(brain->flags & Actor::eBrain::FlagUpdateRequested);
    brain->GetRootState()->SendEventParam(11, 1);
    EXPECT_TRUE(brain->flags & Actor::eBrain::FlagUpdateRequested);
}

TEST_F(SmallRoots, ABigAnimalFearsOnlyVehicles)
{
    for (const bool big : {false, true}) {
        // The two prototypes differ in nothing but their name and the "big" property, so a
        // difference between the roots comes from the property.
        eGameEntity* prototype = Define(big ? "ox" : "dog", big ? R"({actor {Props "big"}})" : "{actor}");
        eRefPtr<eGameEntity> made = Make(*prototype);
        eActor* animal = eActor::Cast(made.Get());
        ASSERT_NE(animal, nullptr);
        animal->SetChassis(new ActorTest::eRecChassis());
        Actor::eBrain* brain = new Actor::eBrain();
        animal->SetBrain(brain);
        brain->owner = animal;
        // No Update follows, so fearHumans must be settled by the time SetRootState returns. That
        // is why the actor has its brain, and the brain its owner, before this line.
        brain->SetRootState(Actor::eBrainState::Create("animal"));
        auto* root = dynamic_cast<Actor::eAS_Root*>(brain->GetRootState());
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->crushScanner.fearHumans, !big);
        EXPECT_EQ(root->panicking, 0);
    }
}

TEST_F(SmallRoots, ThePanicEndsFiveSecondsAfterTheLastAlarm)
{
    eRefPtr<eActor> animal = MakeActor(false);
    Actor::eBrain* brain = new Actor::eBrain();
    animal->SetBrain(brain);
    brain->owner = animal.Get();
    brain->SetRootState(Actor::eBrainState::Create("animal"));
    auto* root = static_cast<Actor::eAS_Root*>(brain->GetRootState());
    // No map here, where every point is blocked: held in a cover place the
    // animal skips the obstacle scan.
    animal->GetCover().place.cover_class = 1;
    brain->flags |= Actor::eBrain::FlagAlarm16;
    // The alarm stays up through all three checks, and each moves the deadline on: 6000, 8000,
    // then 10000.
    for (int32_t t : {1000, 3000, 5000}) {
        eQuantControl::Instance().SetGameTime(t);
        // Lowered before each check, so that a pass does not start with the flag an earlier one
        // may have left up.
        brain->flags &= ~uint32_t(Actor::eBrain::FlagIssued);
        root->CheckTransitions();
        EXPECT_EQ(root->panicking, 1) << t;
        EXPECT_EQ(root->panicDeadline.GetDeadline(), t + 5000) << "re-armed while the alarm lasts";
    }
    brain->flags &= ~uint32_t(Actor::eBrain::FlagAlarm16);
    // The last alarmed check was at 5000, so the deadline is 10000. At 9999 the animal still
    // panics, and at 10000 exactly it has stopped: reaching the deadline is enough.
    for (const auto& step : {std::pair<int32_t, int>{9999, 1}, {10000, 0}}) {
        eQuantControl::Instance().SetGameTime(step.first);
        brain->flags &= ~uint32_t(Actor::eBrain::FlagIssued);
        root->CheckTransitions();
        EXPECT_EQ(root->panicking, step.second) << step.first;
    }
}

TEST_F(SmallRoots, HoldingAnIdleAnimalWaitsOrDoesNothing)
{
    Scene::SetStarted(true);
    eRefPtr<eActor> animal = MakeActor(false);
    Actor::eBrain* brain = new Actor::eBrain();
    animal->SetBrain(brain);
    brain->owner = animal.Get();
    brain->SetMoveMode(1);
    brain->SetRootState(Actor::eBrainState::Create("animal"));
    int waits = 0, nothing = 0;
    XRnd::SetCurrent(&XRnd::synced);
    for (int i = 0; i < 40; ++i) {
        // Without this a wait given in an earlier round would still be there and be counted again.
        brain->SetOrder(nullptr);
        // The seed has to be read before Update, which draws from this same generator and moves it
        // on.
        const uint32_t before = XRnd::Current().Seed();
        brain->GetRootState()->Update();
        // Repeats one step of the generator by hand, in 32-bit arithmetic that wraps, and takes
        // bit 8 of the result. If Update drew anything else before this choice, or chose by
        // another bit, the prediction would no longer match the order.
        const bool bit = (before * 2147001325u + 715136305u) & 0x100u;
        if (brain->GetBrainOrder()) {
            ++waits;
            EXPECT_TRUE(bit);
            EXPECT_STREQ(brain->GetBrainOrder()->GetName(), "eWait");
        } else {
            ++nothing;
            EXPECT_FALSE(bit);
        }
    }
    XRnd::SetCurrent(&XRnd::local);
    // The checks in the loop hold for whichever branch was taken; these two make sure that the
    // forty rounds took both.
    EXPECT_GT(waits, 0);
    EXPECT_GT(nothing, 0);
}

TEST(AnimalFsmHandler, OnlyTheWholeMachineLayerIsHandled)
{
    Actor::eAnimalFsmHandler handler;
    for (const char* name : {"stand", "walk", "dying", "idle"}) {
        // Layers 0 and 1 are refused even for states the handler knows, so the layer decides
        // before the name does.
        EXPECT_FALSE(handler.OnState(0, eTag(name), true)) << name;
        EXPECT_FALSE(handler.OnState(1, eTag(name), false)) << name;
        EXPECT_TRUE(handler.OnState(-1, eTag(name), false)) << name;
    }
    // The right layer is not enough: a state the handler does not know is refused as well.
    EXPECT_FALSE(handler.OnState(-1, eTag("swim"), true));
    // A death clip the skeleton lacks ends at once: the channel holds it, nothing waits.
    EXPECT_TRUE(handler.OnState(-1, eTag("dying"), true));
    EXPECT_TRUE(handler.OnState(-1, eTag("dying"), false));
    EXPECT_TRUE(handler.Channel().empty());
}

namespace {

// Tells whether the tag was drawn between the ring position `from` and now. Take `from` just
// before the code under test. The ring overwrites its oldest entries, so the answer holds only
// while fewer than Size draws lie between the two points; after exactly Size the positions are
// equal and the loop does not run.
bool TagRecordedSince(int from, const char* tag)
{
    // The mask wraps the index and works only for a Size that is a power of two: with 8 entries,
    // index 7 is followed by 8 & 7 = 0. An entry may be null, so it is tested before strcmp.
    for (int i = from; i != XRndTagRing::Position(); i = (i + 1) & (XRndTagRing::Size - 1))
        if (XRndTagRing::Entry(i) && std::strcmp(XRndTagRing::Entry(i), tag) == 0)
            return true;
    return false;
}

} // namespace

// The fire, sinking and capsizing checks of one pass: a burning vehicle's
// crew bails out only under AI control; sinking goes on to the capsizing
// check, so a vehicle both sinking and upside down draws both waits in the
// same pass and ends on the capsizing label.
TEST_F(SmallRoots, FireSinkingAndCapsizingInOnePass)
{
    const int burning = eActor::RegisterAbleFlag(eTag("burning"));
    const int sinking = eActor::RegisterAbleFlag(eTag("sinking"));
    // The draws are tagged on the synchronised generator only.
    XRnd* before = XRnd::SetCurrent(&XRnd::synced);
    // The label column holds the last label set in the pass, while the draw columns show which
    // checks ran. In the row both sinking and upside down the label alone would hide the sinking
    // check.
    const struct
    {
        bool burn, user, sink, upsideDown;
        const char* label;
        bool sinkDraw, capsizeDraw;
    } rows[] = {
        {false, false, false, false, "", false, false},
        {true, false, false, false, "burning", false, false},
        {true, true, false, false, "", false, false},
        {false, false, true, false, "sinking", true, false},
        {false, false, false, true, "upsidedown", false, true},
        {false, false, true, true, "upsidedown", true, true},
        {true, true, true, true, "upsidedown", true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << "burn " << row.burn << " user " << row.user << " sink " << row.sink
                                          << " upside down " << row.upsideDown);
        eRefPtr<eActor> vehicle = MakeActor(false);
        const float tilt = (row.upsideDown ? 120.0f : 0.0f) * kPi / 180.0f;
        // 120 degrees is well past the limit of seventy, and 0 is upright, so no row depends on
        // the exact threshold.
        vehicle->Placement().Z = Vector3(std::sin(tilt), 0.0f, std::cos(tilt));
        vehicle->SetAbleFlag(burning, row.burn);
        vehicle->SetAbleFlag(sinking, row.sink);
        auto* brain = new Actor::eVehicleBrain();
        vehicle->SetBrain(brain);
        brain->owner = vehicle.Get();
        if (row.user)
            brain->settings = (brain->settings & ~3u) | 1u;
        brain->SetRootState(Actor::eBrainState::Create("vehicle"));
        // Taken after the root is created, so that only draws made by CheckTransitions are looked
        // at.
        const int from = XRndTagRing::Position();
        brain->GetRootState()->CheckTransitions();
        EXPECT_EQ(brain->GetRootState()->Label(), row.label);
        // An order is expected exactly when the row has a label: a pass that sets no label must
        // leave the brain without one.
        EXPECT_EQ(brain->GetBrainOrder() != nullptr, *row.label != '\0');
        EXPECT_EQ(TagRecordedSince(from, "rnd:a.vs_root.intrpt.e_on_sync"), row.sinkDraw);
        EXPECT_EQ(TagRecordedSince(from, "rnd:a.vs_root.intrpt.e_on_up_down"), row.capsizeDraw);
        // Needs no column of its own: the burning draw follows from the fire and from who controls
        // the vehicle. In the last row the vehicle burns under the user, so the draw must be
        // missing although the other two are there.
        EXPECT_EQ(TagRecordedSince(from, "rnd:a.vs_root.intrpt.e_on_burn"), row.burn && !row.user);
    }
    XRnd::SetCurrent(before);
}

// The repairer out of the vehicle is checked until he repairs: a check
// that finds him idle outside counts and sends him back to board; the
// fifth such check gives him up. One still repairing, and not alarmed, is
// only waited for; an alarm makes his checks count again.
TEST_F(SmallRoots, TheRepairerIsCheckedAtMostFourTimes)
{
    const struct
    {
        bool repairing, alarmed;
        // Six checks are one more than the five that give him up, so 0 means he outlasted the
        // limit.
        int givenUpAt; // the check that lets him go, 0 never (of six)
    } rows[] = {
        {false, false, 5},
        {true, false, 0},
        {true, true, 5},
        {false, true, 5},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << "repairing " << row.repairing << " alarmed " << row.alarmed);
        eRefPtr<eActor> vehicle = MakeActor(false);
        auto* brain = new Actor::eVehicleBrain();
        vehicle->SetBrain(brain);
        brain->owner = vehicle.Get();
        brain->SetRootState(Actor::eBrainState::Create("vehicle"));
        auto* root = dynamic_cast<Actor::eVS_Root*>(brain->GetRootState());
        ASSERT_NE(root, nullptr);
        eRefPtr<eActor> man = MakeActor(true);
        // This actor comes with a brain, unlike the vehicle above, so only the owner has to be
        // filled in.
        man->GetBrain()->owner = man.Get();
        if (row.repairing) {
            eTags tags;
            tags.Insert(eTag("repairing"));
            man->SetTags(tags);
        }
        root->repairer = man.Get();
        int givenUpAt = 0;
        for (int check = 1; check <= 6 && givenUpAt == 0; ++check) {
            if (row.alarmed)
                man->GetBrain()->flags |= Actor::eBrain::FlagAlarm14;
            // The alarm is raised again before each call, so the count does not depend on the flag
            // outlasting a check.
            root->CheckRepairer();
            // The count rises by one with each check that counts and still reads 5 after the one
            // that gives him up. While he is only waited for it stays at 0.
            EXPECT_EQ(root->repairerTries, row.repairing && !row.alarmed ? 0 : check) << "check " << check;
            if (!root->repairer.Get())
                givenUpAt = check;
        }
        EXPECT_EQ(givenUpAt, row.givenUpAt);
    }
}
