// The demo truck's "vehicle" root in the running mission: it carries two
// blue riflemen on its bed, and once the red rifleman walking in from the
// east is among its targets it lets its passengers out with the attack
// rule; they walk clear of the truck and get their own AI movement back.
// And the crewed gun's crew, thrown off by a blast beside it.
#include "SceneFixture.h"
#include "TreeStatesScope.h"

#include "ai/brains/eVehicleBrain.h"
#include "ai/brains/eVehicleRoot.h"
#include "ai/orders/eOrderEmit.h"
#include "units/weapons/eAmmo.h"
#include "units/eOrder.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/eBrain.h"
#include "units/actor/eFsm.h"
#include "units/extenders/eVitalityExtender.h"
#include "ai/humans/eHuman.h"
#include "entity/terrain/eTerritory.h"
#include "units/sensing/eActorSensor.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponMechanics.h"
#include "units/weapons/eWeaponry.h"
#include "data/eSDLReader.h"
#include "entity/interaction/eInteraction.h"
#include "entity/interaction/eInteractionInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr uint16_t kTruck = 0x8007;
constexpr uint16_t kPassengers[] = {0x80E6, 0x80E7};

class ShippedVehicleRoot : public SceneTest::eShippedFixture
{
protected:
    static eActor* Unit(uint16_t id) { return eActor::Cast(Scene::FindEntityById(id)); }
    SceneTest::eTesterProfile profile;
};

} // namespace

TEST_F(ShippedVehicleRoot, TheTruckEmptiesWhenTheRedRiflemanIsSeen)
{
    StartDemo();
    eActor* truck = Unit(kTruck);
    ASSERT_NE(truck, nullptr);
    auto* brain = dynamic_cast<Actor::eVehicleBrain*>(truck->GetBrain());
    ASSERT_NE(brain, nullptr);
    ASSERT_NE(dynamic_cast<Actor::eVS_Root*>(brain->GetRootState()), nullptr);
    for (uint16_t id : kPassengers) {
        ASSERT_NE(Unit(id), nullptr) << id;
        EXPECT_EQ(Unit(id)->GetCarrier(), truck) << "on the bed at the start";
    }
    int seenAt = -1;
    int outAt = -1;
    for (int quant = 0; quant < 3000 && outAt < 0; ++quant) {
        RunQuants(1);
        if (seenAt < 0 && !brain->targets.empty())
            seenAt = quant;
        if (Unit(kPassengers[0])->GetCarrier() != truck && Unit(kPassengers[1])->GetCarrier() != truck)
            outAt = quant;
    }
    ASSERT_GE(seenAt, 0) << "the red rifleman comes into the truck's sight";
    ASSERT_GE(outAt, seenAt) << "out once the enemy is seen, not before; label " << brain->GetRootState()->Label()
                             << " order " << (brain->GetBrainOrder() ? brain->GetBrainOrder()->DescribeToString() : "none")
                             << " passengers " << Order::HasHumanPlaces(*truck, 1) << " crew " << Order::HasHumanPlaces(*truck, 2)
                             << " log " << (brain->EventLog().empty() ? "" : brain->EventLog().back().text)
                             << " able " << truck->HasFlag(eActor::FindAbleFlag(eTag("emit_passangers_on_enemy")));
    // Where each stands when his own movement comes back: from then on his
    // own states may take him anywhere, into cover by the truck too. Out,
    // each first takes the load his rifle could not take on the bed (2.5 s),
    // then walks clear at the pace his brain last set: the slow one it took
    // while he looked about for the reported enemy still on board (8 m at
    // 3 km/h). One shot dead on the way has his movement back as his exit
    // orders are dropped, where he fell.
    float clearBy[std::size(kPassengers)] = {-1.0f, -1.0f};
    bool killed[std::size(kPassengers)] = {};
    for (int quant = 0; quant < 1000; ++quant) {
        RunQuants(1);
        for (size_t i = 0; i < std::size(kPassengers); ++i) {
            eActor* unit = Unit(kPassengers[i]);
            if (clearBy[i] < 0.0f && !unit->IsOperatable())
                killed[i] = true;
            if (clearBy[i] < 0.0f && unit->GetBrain()->AiMove().mode == Actor::eMoveControl::ModeEnable) {
                const Vector3 d = unit->GetPosition() - truck->GetPosition();
                clearBy[i] = std::hypot(d.x, d.y);
            }
        }
    }
    int walkedClear = 0;
    for (size_t i = 0; i < std::size(kPassengers); ++i) {
        eActor* unit = Unit(kPassengers[i]);
        EXPECT_FALSE(unit->IsLinked()) << kPassengers[i];
        EXPECT_EQ(unit->GetBrain()->AiMove().mode, Actor::eMoveControl::ModeEnable) << kPassengers[i];
        if (killed[i])
            continue;
        EXPECT_GT(clearBy[i], truck->GetSize()) << kPassengers[i] << ": walked clear of the truck";
        walkedClear += clearBy[i] > truck->GetSize();
    }
    EXPECT_GE(walkedClear, 1) << "no passenger lived to walk clear of the truck";
    Scene::Manager()->Unload();
}

// Counted from the quant the truck first sees a red soldier: both of its
// passengers are out and standing on the ground within 10 s; each of them
// who lives has his rifle loaded within 5 s more (hidden in the truck's
// boneless places their machines never ran, so the start loading waits for
// the ground), and every shot either fires goes at a red soldier still in the
// fight, never at a dead man's body or by it.
TEST_F(ShippedVehicleRoot, TheTrucksPassengersAreOutSoonAfterRedIsSeenAndReadyToFightTheLiving)
{
    StartDemo();
    eActor* truck = Unit(kTruck);
    ASSERT_NE(truck, nullptr);
    auto* brain = dynamic_cast<Actor::eVehicleBrain*>(truck->GetBrain());
    ASSERT_NE(brain, nullptr);
    // Seen: among its brain's targets (its crew's and passengers' eyes).
    const auto seesRed = [brain] {
        for (const Actor::eSensorSubject* s : brain->targets)
            if (s->actor && s->actor->GetPlayer() == 1)
                return true;
        return false;
    };
    const auto onTheGround = [truck](eActor& unit) {
        if (unit.IsLinked() || unit.GetCarrier() == truck)
            return false;
        const Vector3 at = unit.GetPosition();
        return std::fabs(at.z - Scene::GetTerrainHeight(at)) < 10.0f;
    };
    const auto shots = [](eActor& unit) {
        const Actor::eWeapon* weapon = unit.GetWeaponry().GetCurrentWeapon();
        return weapon ? weapon->GetShooter().shotCount : 0;
    };
    int seenAt = -1;
    for (int quant = 0; quant < 3000 && seenAt < 0; ++quant) {
        RunQuants(1);
        if (seesRed())
            seenAt = quant;
        for (uint16_t id : kPassengers)
            ASSERT_EQ(Unit(id)->GetCarrier(), truck) << id << " left before red was seen, at quant " << quant;
    }
    ASSERT_GE(seenAt, 0) << "the truck never saw a red soldier";
    int outAt = -1;
    int shotsAtOut[std::size(kPassengers)] = {};
    for (int quant = 0; quant < 500 && outAt < 0; ++quant) {
        RunQuants(1);
        if (onTheGround(*Unit(kPassengers[0])) && onTheGround(*Unit(kPassengers[1]))) {
            outAt = quant;
            for (size_t i = 0; i < std::size(kPassengers); ++i)
                shotsAtOut[i] = shots(*Unit(kPassengers[i]));
        }
    }
    ASSERT_GE(outAt, 0) << "both passengers out and on the ground within 10 s of red seen";
    // The red soldier nearest to where a shot was aimed.
    const auto nearestRed = [](const Vector3& point) {
        eActor* best = nullptr;
        float bestDistance = 0.0f;
        for (const auto& [id, actor] : Scene::ActorsById()) {
            if (!actor || actor->GetPlayer() != 1 || !(actor->GetKind() & eEntity::KindHuman))
                continue;
            const float d = (actor->GetPosition() - point).Length();
            if (!best || d < bestDistance) {
                best = actor;
                bestDistance = d;
            }
        }
        return std::make_pair(best, bestDistance);
    };
    int firedAt[std::size(kPassengers)] = {-1, -1};
    int lastShots[std::size(kPassengers)] = {shotsAtOut[0], shotsAtOut[1]};
    std::string missed[std::size(kPassengers)];
    int loadedAt[std::size(kPassengers)] = {-1, -1};
    int killedAt[std::size(kPassengers)] = {-1, -1};
    for (int quant = 0; quant < 1500; ++quant) {
        for (size_t i = 0; i < std::size(kPassengers); ++i) {
            eActor* unit = Unit(kPassengers[i]);
            if (killedAt[i] < 0 && !unit->IsOperatable())
                killedAt[i] = quant;
            const Actor::eWeapon* weapon = unit->GetWeaponry().GetCurrentWeapon();
            if (loadedAt[i] < 0 && weapon && weapon->IsReady() && weapon->GetAmmo().GetAmount() > 0)
                loadedAt[i] = quant;
        }
        // Where each aims as the quant begins: a shot that kills its man
        // finds him dead at the quant's end.
        std::pair<eActor*, float> aimedAt[std::size(kPassengers)];
        bool aliveBefore[std::size(kPassengers)] = {};
        for (size_t i = 0; i < std::size(kPassengers); ++i) {
            const Actor::eWeapon* weapon = Unit(kPassengers[i])->GetWeaponry().GetCurrentWeapon();
            aimedAt[i] = weapon && weapon->HasTarget() ? nearestRed(weapon->GetTarget().GetAimPoint())
                                                      : std::make_pair<eActor*, float>(nullptr, 0.0f);
            aliveBefore[i] = aimedAt[i].first && aimedAt[i].first->IsOperatable();
        }
        RunQuants(1);
        for (size_t i = 0; i < std::size(kPassengers); ++i) {
            const int now = shots(*Unit(kPassengers[i]));
            if (now == lastShots[i])
                continue;
            lastShots[i] = now;
            const auto [red, distance] = aimedAt[i];
            if (firedAt[i] >= 0 || !red)
                continue;
            if (aliveBefore[i] && distance < 60.0f)
                firedAt[i] = quant;
            else
                missed[i] = eEntity::GetDebugName(red) + (aliveBefore[i] ? " alive, " : " dead, ") +
                            std::to_string(distance) + " units from the aim point";
        }
    }
    for (size_t i = 0; i < std::size(kPassengers); ++i) {
        EXPECT_TRUE(missed[i].empty()) << std::hex << kPassengers[i] << " shot by " << missed[i];
        const bool killedFirst = killedAt[i] >= 0 && (loadedAt[i] < 0 || killedAt[i] < loadedAt[i]);
        if (killedFirst)
            EXPECT_LE(killedAt[i], 250) << std::hex << kPassengers[i] << " lived unloaded past 5 s";
        else
            EXPECT_TRUE(loadedAt[i] >= 0 && loadedAt[i] <= 250)
                << std::hex << kPassengers[i] << ": his rifle loaded within 5 s of getting out, not at quant "
                << std::dec << loadedAt[i];
    }
    Scene::Manager()->Unload();
}

namespace {

constexpr uint16_t kCrewedGun = 0x8042;
// The red patrol, far off in the east, is brought over to man the gun, its
// own gunner set aside.
constexpr uint16_t kGunCrew[] = {0x8003, 0x8004};

std::string StateOf(eActor& unit)
{
    return unit.GetFsm().GetStateName(unit.GetFsm().GetCurrentIndex()).Str();
}

void RunBlastAt(eGameEntity& entity, const char* text)
{
    eSDLReader reader(eSDLSource{std::string(text)});
    Interaction::eComplexAction list;
    list.Load(reader);
    Interaction::eInfo info(&entity);
    list.Execute(info);
}

} // namespace

// A blast beside the crewed gun throws its two gunners off, away from the
// blast: they fly, slide, come to rest alive, stand up, and each keeps the
// gun as the entity to go back to.
TEST_F(ShippedVehicleRoot, ABlastBesideTheCrewedGunThrowsItsCrewOff)
{
    // The throw and the getting up are the chassis' and the state machine's:
    // with the location states on, both of the crew are dead by the end.
    SceneTest::eTreeStatesScope tree(false);
    StartDemo();
    // Loaded rifles: a gunner thrown in his start-up loading finishes it
    // lying before he gets up.
    LoadTheRiflesAtOnce();
    eActor* gun = Unit(kCrewedGun);
    ASSERT_NE(gun, nullptr);
    SetGunCrewAside(gun);
    // Red men on the gun are the truck gunner's targets, 40 m off.
    SetGunCrewAside(Unit(0x8011));
    ASSERT_FALSE(HasFatalFailure());
    const char* places[] = {"gunner", "commander"};
    eHuman* crew[2] = {};
    for (int i = 0; i < 2; ++i) {
        crew[i] = dynamic_cast<eHuman*>(Unit(kGunCrew[i]));
        ASSERT_NE(crew[i], nullptr);
        const Vector3 at = gun->GetPosition();
        crew[i]->SetTransform(&at, nullptr);
        ASSERT_TRUE(gun->GetPlacer().LinkToPlace(crew[i], gun->GetPlacer().FindPlaceIndex(eTag(places[i]))));
    }
    RunQuants(10);
    for (eHuman* man : crew)
        ASSERT_EQ(man->GetCarrier(), gun);
    // Two metres west of the gun: they are thrown east, over dry ground. The
    // water west of the gun ends a slide the moment it reaches it, which may
    // be before the landing has played out (as the demo's draws now fall for
    // the gunner); then he gets up only once it has.
    RunBlastAt(*gun, "{blastwave c4 0.3 r1 4 offset -40 0 4}");
    int flying[2] = {-1, -1}, sliding[2] = {-1, -1}, rest[2] = {-1, -1}, up[2] = {-1, -1};
    Vector3 landed[2];
    std::string restState[2];
    // The first state past the landing once the slide has stopped.
    std::string getUpState[2];
    bool simulatingAtRest[2] = {true, true};
    bool fellInFlight[2] = {false, false};
    bool swam[2] = {false, false};
    // Each quant's state while flying and sliding: the flight pose holds
    // until the body touches down, the landing lies until the slide stops.
    std::string flightStates[2], slideStates[2], upEarly[2];
    for (int quant = 0; quant < 600; ++quant) {
        RunQuants(1);
        for (int i = 0; i < 2; ++i) {
            const int mode = crew[i]->flight.mode;
            const std::string state = StateOf(*crew[i]);
            if (mode == Human::eThrowFlight::ModeFlying && flying[i] < 0)
                flying[i] = quant;
            if (mode == Human::eThrowFlight::ModeFlying && state.rfind("throwoff", 0) == 0)
                fellInFlight[i] = true;
            if (mode == Human::eThrowFlight::ModeFlying && state != "throwoff" &&
                flightStates[i].find(state) == std::string::npos)
                flightStates[i] += state + " ";
            if (mode == Human::eThrowFlight::ModeSliding && state != "throwoff_end" &&
                slideStates[i].find(state) == std::string::npos)
                slideStates[i] += state + " ";
            if (mode != Human::eThrowFlight::ModeNone && crew[i]->GetFsm().CurrentStateHas(eTag("up")) &&
                upEarly[i].find(state) == std::string::npos)
                upEarly[i] += state + " ";
            if (mode == Human::eThrowFlight::ModeSliding && sliding[i] < 0)
                sliding[i] = quant;
            if (mode == Human::eThrowFlight::ModeNone && sliding[i] >= 0 && rest[i] < 0) {
                rest[i] = quant;
                landed[i] = crew[i]->GetPosition();
                restState[i] = StateOf(*crew[i]);
                simulatingAtRest[i] = crew[i]->IsSimulating();
            }
            if (rest[i] >= 0 && getUpState[i].empty() && state != "throwoff_end")
                getUpState[i] = state;
            // Standing: idle, through "stand" or already walking back.
            const Actor::eFsm& fsm = crew[i]->GetFsm();
            if (rest[i] >= 0 && fsm.CurrentStateHas(eTag("swim")))
                swam[i] = true;
            if (rest[i] >= 0 && up[i] < 0 &&
                (fsm.CurrentStateHas(eTag("stand")) || fsm.CurrentStateHas(eTag("walk")) || state == "stand"))
                up[i] = quant;
        }
    }
    for (int i = 0; i < 2; ++i) {
        eHuman& man = *crew[i];
        SCOPED_TRACE(places[i]);
        EXPECT_GE(flying[i], 0) << "thrown off";
        EXPECT_GT(sliding[i], flying[i]) << "lands after its flight";
        EXPECT_TRUE(fellInFlight[i]) << "his state machine takes the throw, even while he drops his rifle";
        EXPECT_EQ(flightStates[i], "") << "left the flight pose while flying";
        EXPECT_EQ(slideStates[i], "") << "not lying in the landing while sliding";
        EXPECT_EQ(upEarly[i], "") << "up before the slide stopped";
        EXPECT_GT(rest[i], sliding[i]) << "the slide ends";
        EXPECT_TRUE(restState[i] == "stand_from_lie" || restState[i] == "throwoff_end")
            << "at rest getting up or still in the landing: " << restState[i];
        EXPECT_EQ(getUpState[i], "stand_from_lie") << "gets up once the slide has stopped and the landing played out";
        EXPECT_GE(up[i], rest[i]) << "stands up again; at rest in " << restState[i] << ", now in " << StateOf(man);
        EXPECT_FALSE(man.IsLinked());
        // Off the gun his machine is no longer the boarded one, which has
        // no walk: sent off, he swam on the dry ground he landed on.
        const Actor::Fsm::eSubset* subset = man.GetFsm().GetCurrentSubset();
        ASSERT_NE(subset, nullptr);
        EXPECT_NE(subset->name.Str(), "on_board");
        EXPECT_FALSE(swam[i]) << "swims on dry ground";
        EXPECT_FALSE(simulatingAtRest[i]) << "physics let go of him";
        const Actor::eVitalityExtender* vitality = Actor::eVitalityExtender::OfEntity(&man);
        ASSERT_NE(vitality, nullptr);
        EXPECT_FALSE(vitality->IsDead());
        EXPECT_EQ(man.entityToActOn, gun->GetActorId()) << "the gun to go back to";
        const Vector3 d = landed[i] - gun->GetPosition();
        EXPECT_GT(d.x, 20.0f) << "away from the blast";
    }
    Scene::Manager()->Unload();
}

namespace {

// The crewed gun manned as above and blown at; the checksums of the quants
// after the blast, the game saved and loaded `saveAfter` quants after it
// when not negative. `modes` gets each gunner's throw mode at the save.
class ShippedGunThrowSave : public ShippedVehicleRoot
{
protected:
    static std::vector<uint32_t> RunGunThrow(int saveAfter, const std::string& folder, int* modes,
                                             std::vector<bool>* flying = nullptr);
};

std::vector<uint32_t> ShippedGunThrowSave::RunGunThrow(int saveAfter, const std::string& folder, int* modes,
                                                       std::vector<bool>* flying)
{
    constexpr const char* kSaves = "@/profiles/tester/save/";
    constexpr int kQuants = 300;
    std::vector<uint32_t> sums;
    Scene::eManager* manager = BeginDemo();
    EXPECT_NE(manager, nullptr);
    if (!manager)
        return sums;
    eActor* gun = eActor::Cast(Scene::FindEntityById(kCrewedGun));
    EXPECT_NE(gun, nullptr);
    if (!gun)
        return sums;
    SetGunCrewAside(gun);
    const char* places[] = {"gunner", "commander"};
    for (int i = 0; i < 2; ++i) {
        eActor* man = eActor::Cast(Scene::FindEntityById(kGunCrew[i]));
        const Vector3 at = gun->GetPosition();
        man->SetTransform(&at, nullptr);
        EXPECT_TRUE(gun->GetPlacer().LinkToPlace(man, gun->GetPlacer().FindPlaceIndex(eTag(places[i]))));
    }
    for (int q = 0; q < 10; ++q)
        eQuantControl::Instance().RunQuant();
    RunBlastAt(*gun, "{blastwave c4 0.3 r1 4 offset 40 0 4}");
    const auto keepModes = [&] {
        for (int i = 0; i < 2; ++i)
            if (auto* man = dynamic_cast<eHuman*>(Scene::FindEntityById(kGunCrew[i])))
                modes[i] = man->flight.mode;
    };
    const auto noteFlying = [&] {
        if (!flying)
            return;
        bool both = true;
        for (uint16_t id : kGunCrew) {
            auto* man = dynamic_cast<eHuman*>(Scene::FindEntityById(id));
            both = both && man && man->flight.mode == Human::eThrowFlight::ModeFlying;
        }
        flying->push_back(both);
    };
    return ChecksumsSavingAt(manager, kQuants, saveAfter, kSaves, folder, keepModes, noteFlying);
}

} // namespace

// Saved while the thrown gunners are still in the air, the game loads to the
// unsaved game's checksums while they fly: the load's weapon relink rebuilds
// each flyer's visual state, which set his body up again at the flight pose
// (its centre of mass over his origin, where the unsaved one's kept the
// offset of the seated pose his run began at) and left it marked as changed.
TEST_F(ShippedGunThrowSave, TheGunCrewSavedInFlightFliesAsTheUnsavedOne)
{
    int modes[2] = {0, 0};
    std::vector<bool> flying;
    const std::vector<uint32_t> unsaved = RunGunThrow(-1, std::string(), modes, &flying);
    ASSERT_EQ(unsaved.size(), 300u);
    const auto first = std::find(flying.begin(), flying.end(), true);
    ASSERT_NE(first, flying.end()) << "both thrown";
    const auto last = std::find(first, flying.end(), false) - 1;
    ASSERT_GT(last - first, 2) << "a flight of some quants";
    const int after = int(first - flying.begin()) + 1;
    const std::vector<uint32_t> loaded =
        RunGunThrow(after, "@/profiles/tester/save/gun_flight_" + std::to_string(after) + "/", modes);
    ASSERT_EQ(modes[0], Human::eThrowFlight::ModeFlying);
    ASSERT_EQ(modes[1], Human::eThrowFlight::ModeFlying);
    ASSERT_EQ(loaded.size(), unsaved.size());
    for (int q = 0; q <= int(last - flying.begin()); ++q)
        ASSERT_EQ(loaded[size_t(q)], unsaved[size_t(q)]) << "quant " << q;
}

// And on through the landing and the getting up. The second gunner flies
// with his rifle held back: the load's held-back chain had no joints (his
// skeleton was not there when the weapon loaded), so its barrel test found
// the rifle blocked, the weapon came forward and the held-back request
// stayed, which kept his landing a quant from its "down".
// The thrown crew, up again, walk off on the mission's orders: the unsaved
// ones kept the gun's boarded subset (no walk) and swam on dry ground where
// the loaded ones walked.
TEST_F(ShippedGunThrowSave, TheGunCrewSavedInFlightLoadsToTheUnsavedChecksums)
{
    // The flight, the landing and the getting up are the chassis' and the
    // state machine's; the soldiers' tree, which takes them once they stand,
    // plays no part in them (its own split after such a load is the case
    // below).
    SceneTest::eTreeStatesScope tree(false);
    int modes[2] = {0, 0};
    std::vector<bool> flying;
    const std::vector<uint32_t> unsaved = RunGunThrow(-1, std::string(), modes, &flying);
    ASSERT_EQ(unsaved.size(), 300u);
    // The first quant both are in the air, and the last.
    const auto first = std::find(flying.begin(), flying.end(), true);
    ASSERT_NE(first, flying.end()) << "both thrown";
    const auto last = std::find(first, flying.end(), false) - 1;
    ASSERT_GT(last - first, 2) << "a flight of some quants";
    // Saved before quant q runs: both were in the air after quant q - 1.
    for (const int after : {int(first - flying.begin()) + 1, int(last - flying.begin())}) {
        SCOPED_TRACE("saved " + std::to_string(after) + " quants after the blast");
        modes[0] = modes[1] = -1;
        const std::vector<uint32_t> loaded =
            RunGunThrow(after, "@/profiles/tester/save/gun_throw_" + std::to_string(after) + "/", modes);
        ASSERT_EQ(modes[0], Human::eThrowFlight::ModeFlying);
        ASSERT_EQ(modes[1], Human::eThrowFlight::ModeFlying);
        ASSERT_EQ(loaded.size(), unsaved.size());
        for (size_t q = 0; q < unsaved.size(); ++q)
            ASSERT_EQ(loaded[q], unsaved[q]) << "quant " << q;
    }
}

// With the soldiers' tree on, the same save 5 quants after the blast: the
// unsaved crew kept the gun's boarded subset and swam on dry ground, so at
// quant 198 their tree went another way than the loaded crew's.
TEST_F(ShippedGunThrowSave, UnderTheTreeTheGunCrewSavedInFlightLoadsToTheUnsavedChecksums)
{
    SceneTest::eTreeStatesScope tree(true);
    int modes[2] = {0, 0};
    std::vector<bool> flying;
    const std::vector<uint32_t> unsaved = RunGunThrow(-1, std::string(), modes, &flying);
    ASSERT_EQ(unsaved.size(), 300u);
    const auto first = std::find(flying.begin(), flying.end(), true);
    ASSERT_NE(first, flying.end()) << "both thrown";
    const int after = int(first - flying.begin()) + 1;
    const std::vector<uint32_t> loaded =
        RunGunThrow(after, "@/profiles/tester/save/gun_throw_tree_" + std::to_string(after) + "/", modes);
    ASSERT_EQ(loaded.size(), unsaved.size());
    for (size_t q = 0; q < unsaved.size(); ++q)
        ASSERT_EQ(loaded[q], unsaved[q]) << "quant " << q;
}

