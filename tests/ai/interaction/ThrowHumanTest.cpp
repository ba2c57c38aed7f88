// The throwing actions on a soldier standing on open ground (no segment
// trace: the ground is the soldier's own height): the launch velocity, the
// animated throw against the physical one, the death decision with its tag,
// a soldier already flying and the load error.
#include "tests/units/ActorTestSupport.h"

#include "ai/eFsmHandlers.h"
#include "ai/humans/eHuman.h"
#include "ai/interaction/eIA_Actor.h"
#include "animation/eBone.h"
#include "core/XRnd.h"
#include "data/eSDLReader.h"
#include "entity/physics/eBodySimulator.h"
#include "entity/extenders/eBurning.h"
#include "units/extenders/eVitalityExtender.h"
#include "ai/eCannonExtender.h"
#include "entity/interaction/eInteraction.h"
#include "entity/interaction/eInteractionEntityInfo.h"
#include "entity/interaction/eInteractionTerrain.h"
#include "entity/physics/ePlacement.h"
#include "scene/eSceneClippers.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace ActorTest;

namespace {

class ThrowHuman : public eActorFixture
{
protected:
    void SetUp() override
    {
        eActorFixture::SetUp();
        Human::RegisterHumanModule();
        Human::RegisterFsmHandlers();
        Interaction::RegisterInteractionModule();
        Interaction::RegisterActorActions();
        Entity::RegisterBurning();
        Actor::RegisterVitality();
        Entity::RegisterCannonExtender();
        prototype = Define("thrown", "{human {Simulation {Able}} {Extender \"vitality\" {Health 100}}}");
        XRnd::ResetAll();
        // A map for the landing points to lie in.
        Scene::Clippers().Common().world.min = Vector2(-10000.0f, -10000.0f);
        Scene::Clippers().Common().world.max = Vector2(10000.0f, 10000.0f);
    }
    void TearDown() override
    {
        Scene::Clippers().Common().world = eBoundingBox2();
        Interaction::ReleaseInteractionModule();
        Interaction::ResetInteractionServices();
        Human::ReleaseHumanModule();
        XRnd::ResetAll();
        eActorFixture::TearDown();
    }
    eRefPtr<eHuman> Soldier()
    {
        eRefPtr<eGameEntity> made = Make(*prototype);
        eRefPtr<eHuman> human(static_cast<eHuman*>(made.Get()));
        human->SetChassis(new eRecChassis());
        human->SetCover(new eRecCover());
        return human;
    }
    static void Run(const std::string& text, Interaction::eInfo& info)
    {
        eSDLReader reader(eSDLSource{text});
        Interaction::eComplexAction list;
        list.Load(reader);
        list.Execute(info);
    }
    static bool RingHolds(int from, const char* tag)
    {
        for (int i = from; i != XRndTagRing::Position(); i = (i + 1) & (XRndTagRing::Size - 1))
            if (XRndTagRing::Entry(i) && std::strcmp(XRndTagRing::Entry(i), tag) == 0)
                return true;
        return false;
    }
    eGameEntity* prototype = nullptr;
};

TEST_F(ThrowHuman, ThePhysicalLaunchVelocity)
{
    struct Row
    {
        const char* params;
        bool direction;
        Vector3 expected;
    };
    const Row rows[] = {
        // 0.02 x (3 x 0.6 + 1, 0, 2 + 3 x max(-0.8, 0)): the downward part is ignored.
        {"up 2 dir 3 forward 1", true, Vector3(0.056f, 0.0f, 0.04f)},
        // No direction: straight up, so dir adds to up.
        {"up 2 dir 3", false, Vector3(0.0f, 0.0f, 0.1f)},
        // Turned by 90 degrees about the vertical.
        {"forward 1 turn 90", true, Vector3(0.0f, 0.02f, 0.0f)},
        {"", true, Vector3(0.0f, 0.0f, 0.0f)},
    };
    for (const Row& row : rows) {
        eRefPtr<eHuman> soldier = Soldier();
        Interaction::eInfo info(soldier.Get());
        if (row.direction)
            info.SetDirection(Vector3(0.6f, 0.0f, -0.8f));
        Run(std::string("{throw_off ") + row.params + "}", info);
        ASSERT_TRUE(soldier->IsSimulating()) << row.params << ": a throw without data value is physical";
        const Vector3 v = soldier->GetSimulator()->GetVelocity();
        EXPECT_NEAR(v.x, row.expected.x, 1e-6f) << row.params;
        EXPECT_NEAR(v.y, row.expected.y, 1e-6f) << row.params;
        EXPECT_NEAR(v.z, row.expected.z, 1e-6f) << row.params;
        EXPECT_FALSE(soldier->throwDies);
    }
}

TEST_F(ThrowHuman, ALightHitIsAnAnimatedThrowInPlace)
{
    eRefPtr<eHuman> soldier = Soldier();
    soldier->SetKillFlags(0x10 | 0x100);
    Interaction::eInfo info(soldier.Get());
    info.SetData(0.5f);
    Run("{throw_off forward 2}", info);
    EXPECT_FALSE(soldier->IsSimulating());
    // A forward flight: "back", facing along the flight; thrown flags and "blast".
    EXPECT_EQ(soldier->GetKillFlags(), 0x100u | 0x2fu | 0x20u | 0x80u);
    EXPECT_NEAR(soldier->GetPlacement().X.x, 1.0f, 1e-6f);
    EXPECT_NEAR(soldier->GetPlacement().Z.z, 1.0f, 1e-6f);
    const Actor::eVitalityExtender* vitality = Actor::eVitalityExtender::OfEntity(soldier.Get());
    EXPECT_TRUE(vitality->IsSenseless()) << "knocked down, not killed";
    EXPECT_FALSE(vitality->IsDead());

    // A backward flight: "front", facing against it.
    eRefPtr<eHuman> other = Soldier();
    Interaction::eInfo back(other.Get());
    back.SetData(1.0f);
    Run("{throw_off forward -2}", back);
    EXPECT_EQ(other->GetKillFlags() & 0xC0u, 0x40u);
    EXPECT_NEAR(other->GetPlacement().X.x, 1.0f, 1e-6f) << "facing -(-X)";
}

TEST_F(ThrowHuman, TheDeathDecisionAndItsTag)
{
    struct Row
    {
        const char* params;
        bool dies;
    };
    // The flights here last under 2.5 s: rnd_die decides; without it the switch.
    const Row rows[] = {{"rnd_die 1", true}, {"rnd_die 0 die", true}, {"", false}, {"rnd_die 0.000001 die", true}};
    for (const Row& row : rows) {
        eRefPtr<eHuman> soldier = Soldier();
        Interaction::eInfo info(soldier.Get());
        info.SetData(0.5f);
        XRnd::SetCurrent(&XRnd::synced);
        const int ring = XRndTagRing::Position();
        Run(std::string("{throw_off up 1 ") + row.params + "}", info);
        XRnd::SetCurrent(&XRnd::local);
        EXPECT_EQ(RingHolds(ring, "rnd:intr.ath.throw.die"), row.dies) << row.params;
        EXPECT_EQ(Actor::eVitalityExtender::OfEntity(soldier.Get())->IsDead(), row.dies) << row.params;
    }
    // A long flight (over 2.5 s) leaves it to the switch even with rnd_die 1.
    eRefPtr<eHuman> flier = Soldier();
    Interaction::eInfo info(flier.Get());
    Run("{throw_off up 20 rnd_die 1}", info);
    EXPECT_TRUE(flier->IsSimulating());
    EXPECT_FALSE(flier->throwDies);
}

TEST_F(ThrowHuman, AFlyingSoldierIsOnlyWarnedAbout)
{
    eRefPtr<eHuman> soldier = Soldier();
    ASSERT_TRUE(soldier->StartSimulation(true, "test"));
    soldier->SetKillFlags(0);
    TestSupport::LogCapture log;
    Interaction::eInfo info(soldier.Get());
    info.SetData(0.5f);
    Run("{throw_off up 1}", info);
    EXPECT_TRUE(log.Contains("Trying to throw_off simulating human : ", 2));
    EXPECT_EQ(soldier->GetKillFlags(), 0u);
}

TEST_F(ThrowHuman, AnUnknownParameterIsFatal)
{
    eSDLReader reader(eSDLSource{"{throw_off up 1 sideways 2}"});
    Interaction::eComplexAction list;
    EXPECT_FATAL(list.Load(reader), "invalid parameter");
    eRefPtr<eHuman> grounded = Soldier();
    grounded->SetChassis(new eRecChassis());
    EXPECT_FATAL(eHuman::StartThrowOff(*grounded, Vector3(), false), "Invalid human state for simulation");
}


// Every human at a place with a link bone is thrown, in place order; a
// place without one (a hidden inside seat) and an occupant that is not a
// human are passed over. The crew's throw is forced: with the flight check
// finding nothing it still goes.
TEST_F(ThrowHuman, TheCrewAtPlacesWithALinkBoneIsThrown)
{
    eGameEntity* vanPrototype = Define("van", R"({actor {Props "vehicle"}})");
    eGameEntity* cratePrototype = Define("crate", "{game_entity}");
    eRefPtr<eGameEntity> van = Make(*vanPrototype);
    eRefPtr<eGameEntity> crate = Make(*cratePrototype);
    eRefPtr<eHuman> driver = Soldier(), inside = Soldier(), gunner = Soldier();
    eBone seat;
    struct Seat
    {
        eGameEntity* occupant;
        bool bone;
    };
    const Seat seats[] = {{driver.Get(), true}, {inside.Get(), false}, {crate.Get(), true}, {gunner.Get(), true}};
    for (const Seat& s : seats) {
        Entity::ePlacer::ePlace place;
        place.linkBone = s.bone ? &seat : nullptr;
        place.occupant = s.occupant;
        van->GetPlacer().Places().push_back(place);
    }
    for (eHuman* human : {driver.Get(), inside.Get(), gunner.Get()})
        human->SetKillFlags(0);
    // No trace at all: the flight check meets nothing and answers 0.
    Physics::SimulatorServices().traceSegment = [](const Vector3&, const Vector3&, uint32_t, eGameEntity*,
                                                   std::vector<Physics::eSimulatorServices::eHit>&) { return false; };
    Interaction::eInfo info(van.Get());
    info.SetData(0.5f);
    Run("{crew_throw_off up 2}", info);
    Physics::SimulatorServices().traceSegment = nullptr;

    // A data value of at most 1 off a carrier the human is not linked to: animated.
    EXPECT_EQ(driver->GetKillFlags() & 0x2fu, 0x2fu) << "thrown";
    EXPECT_EQ(gunner->GetKillFlags() & 0x2fu, 0x2fu) << "thrown";
    EXPECT_EQ(inside->GetKillFlags(), 0u) << "a seat without a link bone is passed over";
    EXPECT_FALSE(crate->IsSimulating());
    Interaction::eInfo none(van.Get());
    van->GetPlacer().Places().clear();
    Run("{crew_throw_off up 2}", none);
}

} // namespace
