// Crew requests over one carrier with three groups: a cab (driver and
// co-driver), a gun crew (gunner and loader on bones, two seats inside) and
// a cargo bed. Soldiers are actors of type "human"; each case seats them,
// stores requests and reads who sits where afterwards.
#include "tests/units/ActorTestSupport.h"

#include "core/eQuantControl.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "io/eIOStreamMemory.h"
#include "entity/physics/ePlacement.h"
#include "units/weapons/eWeaponPlace.h"
#include "units/weapons/eWeaponry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

using namespace ActorTest;

namespace {

const char kCarrier[] = R"({actor {Skeleton {Bone "hull" {Bone "gun"} {Bone "hatch"}}}
  {Placer {Crew}
    {Place "driver" {Group "cab"}}
    {Place "codriver" {Group "cab"}}
    {Place "gunner" {Group "gun"} {LinkBone "gun"}}
    {Place "loader" {Group "gun"} {LinkBone "hatch"}}
    {Place "inside1" {Group "gun"}}
    {Place "inside2" {Group "gun"}}
    {Place "bed" {Group "cargo"}}}})";

// A carrier that lets a test act inside the messages of a crew move.
class eHookedCarrier : public eActor
{
public:
    void OnMessage(const eMessage& message) override
    {
        eActor::OnMessage(message);
        if (message.type == 29 && onCrewLeft)
            onCrewLeft();
        if (message.type == 23)
            ++placesChanged;
    }
    std::function<void()> onCrewLeft;
    int placesChanged = 0;
};

class CrewRequests : public eActorFixture
{
public:
    using eRequest = Entity::ePlacer::eCrewRequest;

    void SetUp() override
    {
        eActorFixture::SetUp();
        carrierPrototype = Define("carrier", kCarrier);
        soldierPrototype = Define("soldier", R"({actor {Props "human"}})");
        cratePrototype = Define("crate", "{game_entity}");
        NewCarrier();
    }
    void TearDown() override
    {
        crew.clear();
        carrier = nullptr;
        eActorFixture::TearDown();
    }
    // An empty carrier, the soldiers of the last one gone.
    void NewCarrier()
    {
        crew.clear();
        names.clear();
        carrier = eRefPtr<eHookedCarrier>::Adopt(new eHookedCarrier());
        carrier->CopyFrom(*carrierPrototype, eResource::AcquireCopy);
        Placer().ResolvePlaceBones();
    }

    Entity::ePlacer& Placer() { return carrier->GetPlacer(); }
    int Index(const char* place) { return Placer().FindPlaceIndex(eTag(place)); }

    // Seats a new soldier named by a letter.
    eGameEntity* Seat(const char* place, const std::string& name)
    {
        eRefPtr<eGameEntity> soldier = Make(*soldierPrototype);
        names[soldier.Get()] = name;
        crew.push_back(soldier);
        EXPECT_TRUE(Placer().LinkToPlace(soldier.Get(), Index(place))) << place;
        return soldier.Get();
    }
    // "driver=a codriver=- ..." over every place in order.
    std::string Seats()
    {
        std::string text;
        for (const Entity::ePlacer::ePlace& place : Placer().GetPlaces()) {
            const auto found = names.find(place.occupant.Get());
            text += (text.empty() ? "" : " ") + place.name.Str() + "=" +
                    (!place.occupant ? "-" : found != names.end() ? found->second : "?");
        }
        return text;
    }
    eRequest Request(std::initializer_list<const char*> places, int priority)
    {
        eRequest request;
        for (const char* place : places)
            request.places.Insert(eTag(place));
        Placer().InitCrewRequest(request, priority);
        return request;
    }
    // Every soldier sits in exactly one place, linked into the carrier, and
    // the human places list the places that hold them.
    void ExpectConsistent()
    {
        std::map<eGameEntity*, int> count;
        size_t humans = 0;
        for (size_t i = 0; i < Placer().GetPlaces().size(); ++i)
            if (eGameEntity* occupant = Placer().GetPlaces()[i].occupant) {
                ++count[occupant];
                EXPECT_EQ(occupant->GetCarrier(), carrier.Get());
                ++humans;
                EXPECT_NE(std::find(Placer().GetHumanPlaces().begin(), Placer().GetHumanPlaces().end(), uint16_t(i)),
                          Placer().GetHumanPlaces().end());
            }
        for (const auto& entry : count)
            EXPECT_EQ(entry.second, 1) << names[entry.first];
        EXPECT_EQ(Placer().GetHumanPlaces().size(), humans);
    }

    eGameEntity* carrierPrototype = nullptr;
    eGameEntity* soldierPrototype = nullptr;
    eGameEntity* cratePrototype = nullptr;
    eRefPtr<eHookedCarrier> carrier;
    std::vector<eRefPtr<eGameEntity>> crew;
    eRequest nested;
    std::map<const eGameEntity*, std::string> names;
};

} // namespace

TEST_F(CrewRequests, InitialisingMarksTheNamedPlacesAndNumbersTheRequests)
{
    eRequest first = Request({"driver", "nowhere"}, 1);
    eRequest second = Request({"gunner"}, 2);
    EXPECT_EQ(first.id, 0);
    EXPECT_EQ(second.id, 1);
    EXPECT_EQ(second.priority, 2);
    EXPECT_TRUE(Placer().IsPlaceTaken(Index("driver"))) << "requested";
    EXPECT_TRUE(Placer().IsPlaceTaken(Index("gunner")));
    EXPECT_FALSE(Placer().IsPlaceTaken(Index("codriver")));
    EXPECT_FALSE(Placer().IsPlaceTaken(-1));
}

// One table of single requests over seated crews: the plan's outcome and
// who sits where afterwards.
TEST_F(CrewRequests, ASingleRequestMansItsPlacesFromItsOwnGroupOrNotAtAll)
{
    struct Row
    {
        const char* what;
        std::vector<std::pair<const char*, const char*>> seated;
        std::vector<const char*> places;
        bool satisfied;
        const char* after;
    };
    const Row rows[] = {
        {"a donor of the group moves in", {{"codriver", "a"}}, {"driver"}, true,
         "driver=a codriver=- gunner=- loader=- inside1=- inside2=- bed=-"},
        {"the place is manned already", {{"driver", "a"}, {"codriver", "b"}}, {"driver"}, true,
         "driver=a codriver=b gunner=- loader=- inside1=- inside2=- bed=-"},
        {"nobody of another group is taken", {{"bed", "a"}}, {"driver"}, false,
         "driver=- codriver=- gunner=- loader=- inside1=- inside2=- bed=a"},
        {"a place the carrier lacks is never satisfied", {{"codriver", "a"}}, {"driver", "roof"}, false,
         "driver=- codriver=a gunner=- loader=- inside1=- inside2=- bed=-"},
        {"first occupied, second without donor: nobody moves", {{"gunner", "a"}}, {"gunner", "loader"}, false,
         "driver=- codriver=- gunner=a loader=- inside1=- inside2=- bed=-"},
        {"two empty targets never take one donor", {{"inside1", "a"}}, {"gunner", "loader"}, false,
         "driver=- codriver=- gunner=- loader=- inside1=a inside2=- bed=-"},
        {"two donors for two targets, in human-place order", {{"inside2", "a"}, {"inside1", "b"}},
         {"gunner", "loader"}, true, "driver=- codriver=- gunner=a loader=b inside1=- inside2=- bed=-"},
        {"a request without places is satisfied", {{"inside1", "a"}}, {}, true,
         "driver=- codriver=- gunner=- loader=- inside1=a inside2=- bed=-"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        NewCarrier();
        for (const auto& [place, name] : row.seated)
            Seat(place, name);
        eRequest request;
        for (const char* place : row.places)
            request.places.Insert(eTag(place));
        Placer().InitCrewRequest(request, 1);
        EXPECT_EQ(Placer().SetCrewRequest(request, false), row.satisfied);
        EXPECT_EQ(Seats(), row.after);
        EXPECT_EQ(Placer().IsCrewRequestManned(request), row.satisfied);
        ExpectConsistent();
        // No planning mark outlives a plan.
        for (const Entity::ePlacer::ePlace& place : Placer().GetPlaces())
            EXPECT_EQ(place.options & Entity::ePlacer::OptionMoving, 0);
    }
}

TEST_F(CrewRequests, DisabledBrokenOrReservedPlacesStopThePlan)
{
    Seat("codriver", "a");
    eRequest request = Request({"driver"}, 1);
    struct Row
    {
        const char* what;
        std::function<void(Entity::ePlacer::ePlace&)> apply;
    };
    const int token = 0;
    const Row rows[] = {
        {"disabled", [](Entity::ePlacer::ePlace& p) { p.flags |= Entity::ePlacer::StateDisabled; }},
        {"broken", [](Entity::ePlacer::ePlace& p) { p.flags |= Entity::ePlacer::StateBroken; }},
        {"reserved", [&](Entity::ePlacer::ePlace& p) { p.reservation = &token; }},
    };
    for (const Row& row : rows) {
        Entity::ePlacer::ePlace& driver = Placer().Places()[size_t(Index("driver"))];
        const Entity::ePlacer::ePlace saved = driver;
        row.apply(driver);
        EXPECT_FALSE(Placer().CanManCrewRequest(request)) << row.what;
        EXPECT_FALSE(Placer().SetCrewRequest(request, false)) << row.what;
        EXPECT_EQ(Seats(), "driver=- codriver=a gunner=- loader=- inside1=- inside2=- bed=-") << row.what;
        Placer().Places()[size_t(Index("driver"))].flags = saved.flags;
        Placer().Places()[size_t(Index("driver"))].reservation = nullptr;
    }
    EXPECT_TRUE(Placer().CanManCrewRequest(request));
    EXPECT_EQ(Seats(), "driver=- codriver=a gunner=- loader=- inside1=- inside2=- bed=-") << "asking moves nobody";
}

TEST_F(CrewRequests, WithoutCrewManagementOrWhileEmittingTheAnswersAreFixed)
{
    Seat("codriver", "a");
    eRequest request = Request({"driver"}, 1);
    Placer().SetEmitting(true);
    EXPECT_FALSE(Placer().SetCrewRequest(request, false));
    EXPECT_FALSE(Placer().IsCrewRequestManned(request));
    EXPECT_FALSE(Placer().CanManCrewRequest(request));
    EXPECT_TRUE(Placer().GetCrewRequests().empty()) << "nothing is stored while emitting";
    Placer().SetEmitting(false);

    eGameEntity* plain = Define("plain", R"({actor {Placer {Place "driver" {Group "cab"}} {Place "codriver" {Group "cab"}}}})");
    eRefPtr<eGameEntity> other = Make(*plain);
    eRefPtr<eGameEntity> soldier = Make(*soldierPrototype);
    ASSERT_TRUE(other->GetPlacer().LinkToPlace(soldier.Get(), 1));
    eRequest unmanaged;
    unmanaged.places.Insert(eTag("driver"));
    other->GetPlacer().InitCrewRequest(unmanaged, 1);
    EXPECT_TRUE(other->GetPlacer().SetCrewRequest(unmanaged, false));
    EXPECT_TRUE(other->GetPlacer().IsCrewRequestManned(unmanaged));
    EXPECT_TRUE(other->GetPlacer().CanManCrewRequest(unmanaged));
    EXPECT_EQ(other->GetPlacer().GetPlaces()[1].occupant.Get(), soldier.Get()) << "nobody moves";
}

// The gun crew's request (2, held or yielding) against the driver's (1) in
// one group: who gives up the gunner.
TEST_F(CrewRequests, AHeldOrMoreImportantRequestKeepsItsCrew)
{
    eGameEntity* shared = Define("shared", R"({actor {Placer {Crew}
        {Place "driver" {Group "all"}} {Place "gunner" {Group "all"}}}})");
    struct Row
    {
        const char* what;
        int weaponPriority;
        bool yielding;
        bool driverManned;
        const char* gunner;
    };
    const Row rows[] = {
        {"held", 2, false, false, "a"},
        {"yielding, less important", 2, true, true, "-"},
        {"yielding, equally important", 1, true, false, "a"},
    };
    for (const Row& row : rows) {
        eRefPtr<eGameEntity> truck = Make(*shared);
        Entity::ePlacer& placer = truck->GetPlacer();
        eRefPtr<eGameEntity> soldier = Make(*soldierPrototype);
        ASSERT_TRUE(placer.LinkToPlace(soldier.Get(), 1));
        eRequest weapon, driver;
        weapon.places.Insert(eTag("gunner"));
        driver.places.Insert(eTag("driver"));
        placer.InitCrewRequest(weapon, row.weaponPriority);
        placer.InitCrewRequest(driver, 1);
        EXPECT_TRUE(placer.SetCrewRequest(weapon, row.yielding)) << row.what;
        EXPECT_EQ(placer.IsPlaceClaimed(1), !row.yielding) << row.what;
        EXPECT_EQ(placer.SetCrewRequest(driver, false), row.driverManned) << row.what;
        EXPECT_EQ(placer.GetPlaces()[1].occupant.Get() == soldier.Get(), std::string(row.gunner) == "a") << row.what;
        EXPECT_EQ(placer.GetPlaces()[0].occupant.Get() == soldier.Get(), row.driverManned) << row.what;
        // The weapon request lost its crew: it is no longer satisfied once re-applied.
        placer.ApplyCrewRequests();
        EXPECT_EQ(placer.GetCrewRequests()[0].satisfied, !row.driverManned) << row.what;
    }
}

TEST_F(CrewRequests, SettingAgainChangesTheHoldAndRemovingReappliesTheOthers)
{
    Seat("inside1", "a");
    eRequest gunner = Request({"gunner"}, 2);
    eRequest loader = Request({"loader"}, 3);
    EXPECT_TRUE(Placer().SetCrewRequest(gunner, false));
    EXPECT_FALSE(Placer().SetCrewRequest(loader, false)) << "the only man is held at the gun";
    ASSERT_EQ(Placer().GetCrewRequests().size(), 2u);
    EXPECT_TRUE(Placer().GetCrewRequests()[0].hold);
    EXPECT_TRUE(Placer().SetCrewRequest(gunner, true)) << "stored once; now yielding";
    ASSERT_EQ(Placer().GetCrewRequests().size(), 2u);
    EXPECT_FALSE(Placer().GetCrewRequests()[0].hold);
    EXPECT_EQ(Seats(), "driver=- codriver=- gunner=a loader=- inside1=- inside2=- bed=-");

    Placer().RemoveCrewRequest(gunner);
    ASSERT_EQ(Placer().GetCrewRequests().size(), 1u);
    EXPECT_TRUE(Placer().GetCrewRequests()[0].satisfied) << "the loader's request takes the gunner now";
    EXPECT_EQ(Seats(), "driver=- codriver=- gunner=- loader=a inside1=- inside2=- bed=-");
    Placer().RemoveCrewRequest(gunner);
    EXPECT_EQ(Placer().GetCrewRequests().size(), 1u) << "a request not stored removes nothing";
    ExpectConsistent();
}

TEST_F(CrewRequests, ACrewMoveTellsTheCarrierOnceAndMovesNobodyWhenUnsatisfied)
{
    Seat("inside1", "a");
    Seat("inside2", "b");
    eRequest request = Request({"gunner", "loader"}, 2);
    const int before = carrier->placesChanged;
    EXPECT_TRUE(Placer().SetCrewRequest(request, false));
    EXPECT_EQ(carrier->placesChanged - before, 1);
    EXPECT_EQ(crew[0]->GetPlaceLink().GetKind(), Entity::ePlaceLink::KindPlace) << "on the gun's bone now";
    EXPECT_FALSE(crew[0]->IsInactive()) << "shown again";
    const int settled = carrier->placesChanged;
    Placer().ApplyCrewRequests();
    EXPECT_EQ(carrier->placesChanged, settled) << "nobody moved";
}

TEST_F(CrewRequests, FromInsideAndBackInside)
{
    eRequest request = Request({"gunner", "loader"}, 2);
    EXPECT_FALSE(Placer().CanCrewFromInside(request)) << "nobody sits inside";
    Seat("inside1", "a");
    EXPECT_TRUE(Placer().CanCrewFromInside(request));
    Seat("gunner", "b");
    EXPECT_FALSE(Placer().CanCrewFromInside(request)) << "the gun is manned";

    // Held and satisfied, the gunner is claimed and stays.
    Seat("loader", "c");
    EXPECT_TRUE(Placer().SetCrewRequest(request, false));
    EXPECT_TRUE(Placer().IsPlaceClaimed(Index("gunner")));
    EXPECT_FALSE(Placer().MoveCrewInside(request));
    // Yielding: stood down one at a time, into the free inside seat.
    EXPECT_TRUE(Placer().SetCrewRequest(request, true));
    EXPECT_TRUE(Placer().MoveCrewInside(request));
    EXPECT_EQ(Seats(), "driver=- codriver=- gunner=- loader=c inside1=a inside2=b bed=-");
    EXPECT_TRUE(crew[1]->IsInactive()) << "hidden inside";
    EXPECT_FALSE(Placer().MoveCrewInside(request)) << "no free seat inside is left";
    ExpectConsistent();
}

// A handler of a crew move's messages sets another request, re-applies the
// requests or moves crew itself: the moves finish on places that still fit,
// the nested application runs after them, and nobody sits twice.
TEST_F(CrewRequests, RequestsSetOrAppliedWhileOccupantsMove)
{
    struct Row
    {
        const char* what;
        std::function<void(CrewRequests&)> handler;
        const char* after;
    };
    const Row rows[] = {
        {"a new request", [](CrewRequests& t) {
             t.nested = t.Request({"driver"}, 1);
             t.Placer().SetCrewRequest(t.nested, false);
         }, "driver=- codriver=- gunner=a loader=b inside1=- inside2=- bed=-"},
        {"re-applying", [](CrewRequests& t) { t.Placer().ApplyCrewRequests(); },
         "driver=- codriver=- gunner=a loader=b inside1=- inside2=- bed=-"},
        {"a soldier taken into the loader's place", [](CrewRequests& t) {
             if (!t.Placer().GetPlaces()[size_t(t.Index("loader"))].occupant)
                 t.Seat("loader", "x");
         }, "driver=- codriver=- gunner=a loader=x inside1=b inside2=- bed=-"},
        {"the moving soldier released", [](CrewRequests& t) {
             // The second donor leaves the carrier altogether.
             const int from = t.Index("inside1");
             if (t.Placer().GetPlaces()[size_t(from)].occupant)
                 t.Placer().ReleasePlace(from);
         }, "driver=- codriver=- gunner=a loader=- inside1=- inside2=- bed=-"},
        {"the soldier on the move released", [](CrewRequests& t) {
             // Already out of his place when the leaving is heard.
             const int from = t.Index("inside2");
             EXPECT_EQ(t.Placer().GetPlaces()[size_t(from)].occupant.Get(), nullptr);
             t.crew[0]->GetPlaceLink().Unlink();
         }, "driver=- codriver=- gunner=- loader=b inside1=- inside2=- bed=-"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        NewCarrier();
        Seat("inside2", "a");
        Seat("inside1", "b");
        eRequest gun = Request({"gunner", "loader"}, 2);
        bool once = true;
        carrier->onCrewLeft = [&] {
            if (once) {
                once = false;
                row.handler(*this);
            }
        };
        Placer().SetCrewRequest(gun, false);
        carrier->onCrewLeft = nullptr;
        EXPECT_EQ(Seats(), row.after);
        ExpectConsistent();
        for (const Entity::ePlacer::ePlace& place : Placer().GetPlaces())
            EXPECT_EQ(place.options & Entity::ePlacer::OptionMoving, 0);
    }
}

TEST_F(CrewRequests, AnOccupantThatIsNoHumanIsNeverADonor)
{
    eRefPtr<eGameEntity> crate = Make(*cratePrototype);
    ASSERT_TRUE(Placer().LinkToPlace(crate.Get(), Index("codriver")));
    eRequest request = Request({"driver"}, 1);
    EXPECT_FALSE(Placer().SetCrewRequest(request, false));
    EXPECT_EQ(Placer().GetPlaces()[size_t(Index("codriver"))].occupant.Get(), crate.Get());
}

// The chassis asks for its driver. Replaced, it gives its request up:
// left behind, the copy would claim the driver for ever.
TEST_F(CrewRequests, AReplacedChassisGivesItsDriverUp)
{
    eGameEntity* shared = Define("tank", R"({actor {Placer {Crew}
        {Place "driver" {Group "all"}} {Place "gunner" {Group "all"}}}})");
    eRefPtr<eGameEntity> made = Make(*shared);
    eActor& tank = static_cast<eActor&>(*made);
    Entity::ePlacer& placer = tank.GetPlacer();
    tank.SetChassis(new eRecChassis());
    eRefPtr<eGameEntity> soldier = Make(*soldierPrototype);
    ASSERT_TRUE(placer.LinkToPlace(soldier.Get(), 1));
    tank.GetChassis().ClaimDriverPlaces(true);
    EXPECT_TRUE(tank.GetChassis().AreDriverPlacesManned());
    EXPECT_EQ(placer.GetPlaces()[0].occupant.Get(), soldier.Get()) << "the gunner drives";

    eRequest gun;
    gun.places.Insert(eTag("gunner"));
    placer.InitCrewRequest(gun, 2);
    EXPECT_FALSE(placer.SetCrewRequest(gun, false)) << "the driver's request is the more important";
    tank.SetChassis(new eRecChassis());
    ASSERT_EQ(placer.GetCrewRequests().size(), 1u);
    EXPECT_EQ(placer.GetCrewRequests()[0].id, gun.id);
    EXPECT_TRUE(placer.GetCrewRequests()[0].satisfied) << "re-applied once the chassis went";
    EXPECT_EQ(placer.GetPlaces()[1].occupant.Get(), soldier.Get());
    // The new chassis asks afresh under a number of its own.
    tank.GetChassis().ClaimDriverPlaces(true);
    EXPECT_EQ(placer.GetCrewRequests().size(), 2u);
    EXPECT_NE(placer.GetCrewRequests()[1].id, gun.id);
}

// A weapon place holds its gunners (priority 2) while its weapon has a
// target and reserves its chargers (priority 3, yielding); the gunners go
// in the first quant without a hold, and a replaced weaponry leaves no
// request behind.
TEST_F(CrewRequests, AWeaponPlaceHoldsItsGunnersAndReservesItsChargers)
{
    Seat("inside1", "a");
    Seat("inside2", "b");
    Actor::Weapon::RegisterWeaponry();
    auto* weapons = new Actor::Weapon::eWeaponry();
    {
        eSDLReader reader(eSDLSource{R"({Place "gun" {Gunner "gunner"} {Charger "loader"}})"});
        weapons->Load(reader);
    }
    carrier->SetWeaponry(weapons);
    weapons->BindPlaces(*carrier);
    Actor::Weapon::ePlace& gun = *weapons->GetPlaces()[0];
    EXPECT_TRUE(gun.CanManGunnerPlaces());
    EXPECT_TRUE(gun.HoldGunners());
    EXPECT_TRUE(gun.ReserveChargers());
    ASSERT_EQ(Placer().GetCrewRequests().size(), 2u);
    EXPECT_EQ(Placer().GetCrewRequests()[0].priority, 2);
    EXPECT_EQ(Placer().GetCrewRequests()[1].priority, 3);
    EXPECT_EQ(Seats(), "driver=- codriver=- gunner=a loader=b inside1=- inside2=- bed=-");

    // The end of the quant that held them keeps them; the next one without
    // a hold gives them up.
    gun.ReleaseGunners();
    EXPECT_EQ(Placer().GetCrewRequests().size(), 2u);
    gun.ReleaseGunners();
    ASSERT_EQ(Placer().GetCrewRequests().size(), 1u);
    EXPECT_EQ(Placer().GetCrewRequests()[0].priority, 3);

    gun.HoldGunners();
    ASSERT_EQ(Placer().GetCrewRequests().size(), 2u);
    carrier->SetWeaponry(new eRecWeaponry());
    EXPECT_TRUE(Placer().GetCrewRequests().empty());
    ExpectConsistent();
    Actor::Weapon::ReleaseWeaponry();
}

// The gunners a place holds go into the saved game with it (the placer
// keeps no requests of its own there): loaded back, the request is stored
// again, held until the first quant without a target; a running vacate
// deadline comes back with the time it had left.
TEST_F(CrewRequests, AHeldGunnerRequestIsSavedAndLoadedWithItsPlace)
{
    Seat("inside1", "a");
    Actor::Weapon::RegisterWeaponry();
    eQuantControl::Instance().SetGameTime(5000);
    const std::string definition = R"({Place "gun" {Gunner "gunner"} {Charger "loader"}})";
    const auto make = [&](const std::string& text) {
        auto* weapons = new Actor::Weapon::eWeaponry();
        eSDLReader reader(eSDLSource{text});
        weapons->Load(reader);
        carrier->SetWeaponry(weapons);
        weapons->BindPlaces(*carrier);
        return weapons;
    };
    const auto save = [](const Actor::Weapon::eWeaponry& weapons) {
        IO::eMemoryStream out;
        {
            eSDLWriter writer(out);
            weapons.Save(writer, nullptr);
            EXPECT_TRUE(writer.Close());
        }
        return std::string(reinterpret_cast<const char*>(out.GetData()), size_t(out.GetLength()));
    };
    const auto gunnerRequests = [&] {
        return std::count_if(Placer().GetCrewRequests().begin(), Placer().GetCrewRequests().end(),
                             [](const Entity::ePlacer::eCrewRequest& r) { return r.priority == 2; });
    };

    Actor::Weapon::eWeaponry* weapons = make(definition);
    EXPECT_EQ(save(*weapons).find("GunnerHold"), std::string::npos) << "nothing held: nothing written";
    weapons->GetPlaces()[0]->HoldGunners();
    weapons->GetPlaces()[0]->ReleaseGunners(); // the end of the quant that held them
    EXPECT_EQ(Seats(), "driver=- codriver=- gunner=a loader=- inside1=- inside2=- bed=-");
    const std::string saved = save(*weapons);
    ASSERT_NE(saved.find("GunnerHold"), std::string::npos) << saved;

    // A fresh weaponry (the one of the definition) takes the saved state.
    carrier->SetWeaponry(nullptr);
    ASSERT_EQ(gunnerRequests(), 0);
    Actor::Weapon::eWeaponry* restored = make(definition);
    {
        eSDLReader reader(eSDLSource{saved});
        restored->Load(reader);
    }
    EXPECT_EQ(gunnerRequests(), 1) << "the held gunners came back";
    Actor::Weapon::ePlace& gun = *restored->GetPlaces()[0];
    EXPECT_TRUE(gun.IsGunnerRequestStored());
    gun.ReleaseGunners(); // a quant without a target
    EXPECT_EQ(gunnerRequests(), 0);

    // A vacate deadline 1.5 s ahead comes back with 1.5 s left.
    gun.VacateGunners(1.5f);
    const std::string vacating = save(*restored);
    EXPECT_NE(vacating.find("GunnerHold 0 1500"), std::string::npos) << vacating;
    Actor::Weapon::eWeaponry* later = make(definition);
    eQuantControl::Instance().SetGameTime(9000);
    {
        eSDLReader reader(eSDLSource{vacating});
        later->Load(reader);
    }
    Actor::Weapon::ePlace& again = *later->GetPlaces()[0];
    eQuantControl::Instance().SetGameTime(10499);
    EXPECT_TRUE(again.HoldGunners()) << "still vacating: it only answers (the seat is manned)";
    EXPECT_FALSE(again.IsGunnerRequestStored());
    eQuantControl::Instance().SetGameTime(10500);
    again.HoldGunners();
    EXPECT_TRUE(again.IsGunnerRequestStored());
    carrier->SetWeaponry(nullptr);
    ExpectConsistent();
    Actor::Weapon::ReleaseWeaponry();
}

// A request whose only donor is one of its own manned places is not
// satisfied: taking him would leave that place empty while the request
// reports itself manned.
TEST_F(CrewRequests, ARequestNeverTakesTheCrewOfItsOwnPlaces)
{
    struct Row
    {
        const char* what;
        std::vector<std::pair<const char*, const char*>> seated;
        std::vector<const char*> places;
        bool satisfied;
        const char* after;
    };
    const Row rows[] = {
        {"the only soldier sits in the later place", {{"loader", "a"}}, {"gunner", "loader"}, false,
         "driver=- codriver=- gunner=- loader=a inside1=- inside2=- bed=-"},
        {"a soldier inside fills the empty one", {{"loader", "a"}, {"inside1", "b"}}, {"gunner", "loader"}, true,
         "driver=- codriver=- gunner=b loader=a inside1=- inside2=- bed=-"},
        {"both from the other cab seat", {{"codriver", "a"}}, {"driver", "codriver"}, false,
         "driver=- codriver=a gunner=- loader=- inside1=- inside2=- bed=-"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        NewCarrier();
        for (const auto& [place, name] : row.seated)
            Seat(place, name);
        std::vector<const char*> places = row.places;
        eRequest request;
        for (const char* place : places)
            request.places.Insert(eTag(place));
        Placer().InitCrewRequest(request, 2);
        EXPECT_EQ(Placer().CanManCrewRequest(request), row.satisfied);
        EXPECT_EQ(Placer().SetCrewRequest(request, false), row.satisfied);
        EXPECT_EQ(Seats(), row.after);
        EXPECT_EQ(Placer().IsCrewRequestManned(request), row.satisfied);
        ExpectConsistent();
    }
}

// A handler of the leaving messages lets go of the soldier who is leaving,
// or seats another in the place being cleared: the place is cleared once,
// the visor counts him out once, and the newcomer keeps his seat.
TEST_F(CrewRequests, AHandlerActingOnThePlaceBeingCleared)
{
    carrierPrototype = Define("visorcarrier", R"({actor {Skeleton {Bone "hull" {Bone "gun"}}}
      {Placer {Crew}
        {Place "driver" {Group "cab"} {Visor "eye"}}
        {Place "codriver" {Group "cab"}}
        {Place "gunner" {Group "gun"} {LinkBone "gun"} {Visor "eye"}}
        {Place "inside1" {Group "gun"}}}})");
    static int counted = 0;
    static int visor = 0;
    struct eRestore
    {
        Entity::ePlacerServices saved = Entity::PlacerServices();
        ~eRestore() { Entity::PlacerServices() = saved; }
    } restore;
    Entity::PlacerServices().findVisor = [](eGameEntity&, const eTag& name) -> void* {
        return name == eTag("eye") ? &visor : nullptr;
    };
    Entity::PlacerServices().countVisor = [](void*, int which, int delta) {
        if (which == 0)
            counted += delta;
    };
    struct Row
    {
        const char* what;
        const char* seat;    // where the leaving soldier sits
        const char* handler; // "release" or "seat"
        bool standDown;      // MoveCrewInside, else a crew request moves him
        const char* after;
        int count;
    };
    const Row rows[] = {
        {"stood down, released", "gunner", "release", true, "driver=- codriver=- gunner=- inside1=-", 0},
        {"stood down, another seated", "gunner", "seat", true, "driver=- codriver=- gunner=x inside1=a", 1},
        {"a donor released", "driver", "release", false, "driver=- codriver=- gunner=- inside1=-", 0},
        {"a donor's seat retaken", "driver", "seat", false, "driver=x codriver=a gunner=- inside1=-", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        NewCarrier();
        counted = 0;
        Seat(row.seat, "a");
        ASSERT_EQ(counted, 1);
        const int from = Index(row.seat);
        bool once = true;
        carrier->onCrewLeft = [&] {
            if (!once)
                return;
            once = false;
            if (std::string(row.handler) == "release") {
                // Out of his place if he still is, and out of the carrier.
                if (Placer().GetPlaces()[size_t(from)].occupant.Get() == crew[0].Get())
                    Placer().ReleasePlace(from);
                crew[0]->GetPlaceLink().Unlink();
            } else
                Seat(row.seat, "x");
        };
        if (row.standDown) {
            eRequest gun = Request({"gunner"}, 2);
            EXPECT_TRUE(Placer().MoveCrewInside(gun));
        } else {
            eRequest cab = Request({"codriver"}, 1);
            Placer().SetCrewRequest(cab, false);
        }
        carrier->onCrewLeft = nullptr;
        EXPECT_EQ(Seats(), row.after);
        EXPECT_EQ(counted, row.count);
        if (std::string(row.handler) == "release") {
            EXPECT_EQ(crew[0]->GetCarrier(), nullptr);
        }
        ExpectConsistent();
    }
}

// A live carrier copied from its definition again gets a fresh placer; its
// requesters keep the numbers the old one gave them, so the new one numbers
// on after them: a new request under an old number would be taken for the
// old one (and removed by its requester).
TEST_F(CrewRequests, AReplacedPlacerNumbersOnAfterTheOldOne)
{
    eRequest chassis = Request({"driver"}, 1);
    EXPECT_FALSE(Placer().SetCrewRequest(chassis, false));
    carrier->CopyFrom(*carrierPrototype, eResource::AcquireCopy);
    Placer().ResolvePlaceBones();
    EXPECT_TRUE(Placer().GetCrewRequests().empty());
    eRequest gun = Request({"gunner"}, 2);
    EXPECT_NE(gun.id, chassis.id);
    Placer().SetCrewRequest(gun, false);
    Placer().RemoveCrewRequest(chassis);
    ASSERT_EQ(Placer().GetCrewRequests().size(), 1u);
    EXPECT_EQ(Placer().GetCrewRequests()[0].id, gun.id);
}

// Random crews and requests: nobody is lost or seated twice, a held
// satisfied request stays manned whatever comes after it, and the last
// request applied is manned exactly when it reports so.
TEST_F(CrewRequests, RandomCrewsKeepThePriorityRule)
{
    const char* places[] = {"driver", "codriver", "gunner", "loader", "inside1", "inside2", "bed"};
    uint32_t seed = 12345;
    const auto next = [&seed](uint32_t range) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % range;
    };
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        NewCarrier();
        size_t seated = 0;
        for (const char* place : places)
            if (next(2)) {
                Seat(place, std::string(1, char('a' + seated)));
                ++seated;
            }
        std::vector<eRequest> requests;
        const size_t count = 1 + next(4);
        for (size_t r = 0; r < count; ++r) {
            eRequest request;
            for (int n = int(next(3)); n >= 0; --n)
                request.places.Insert(eTag(places[next(7)]));
            Placer().InitCrewRequest(request, 1 + int(next(3)));
            requests.push_back(request);
            const bool satisfied = Placer().SetCrewRequest(requests.back(), next(2) != 0);
            EXPECT_EQ(Placer().IsCrewRequestManned(requests.back()), satisfied) << Seats();
            for (const eRequest& stored : Placer().GetCrewRequests())
                if (stored.satisfied && stored.hold) {
                    EXPECT_TRUE(Placer().IsCrewRequestManned(stored)) << Seats();
                }
            ExpectConsistent();
        }
        if (next(2)) {
            Placer().RemoveCrewRequest(requests[next(uint32_t(requests.size()))]);
            ExpectConsistent();
        }
        size_t occupied = 0;
        for (const Entity::ePlacer::ePlace& place : Placer().GetPlaces())
            occupied += place.occupant ? 1 : 0;
        EXPECT_EQ(occupied, seated);
    }
}
