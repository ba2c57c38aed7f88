// One quant of "eEmit" on each of 100 buses in the demo mission, each bus
// with 8 seated soldiers, against a plain loop making the same boarder
// calls for each bus (Disembark of the soldier the order chose, toward the
// rule's point): the bound. "ratio boarding_emit_quant" is the loop's
// time over the orders'. Between rounds, untimed, the soldiers out are
// taken off their walks and seated again, and a fresh order is made.
//
// What the orders pay beyond the loop: the order's step (flags, report,
// the retry bookkeeping of a single order), the weapon places reset and
// the placer lock of mode 3, choosing the soldier (a scan of the human
// places and a draw), the check that he is still there, the direct-control hand-over test, the test for more human
// places left and the short random wait it sets as its child.
//
// One quant of "eBoard" for each of 8 soldiers standing at their own doors
// of each of 100 coaches, against a plain loop making the boarder calls
// that start the same 800 walks (reserve a place, take the door, walk to
// the place): "ratio boarding_board_quant". Both sides start all 800 walks
// (the counters say so). What the orders pay beyond the loop: the free
// place check, two entry binds (the first one's answer is thrown away and a
// fresh one asked again), each reserving a place, finding the entry doors
// and trying a stand-in point beside each of the eight doors on the pather,
// the at-the-door and facing tests, the reservation given back and taken
// again, the hands and crew checks, and the orders' own frames.
#include "bench/boarding_bench/EmitBench.h"

#include "bench/InTurn.h"
#include "bench/ShippedGame.h"

#include "ai/orders/eBoardOrders.h"
#include "ai/orders/eOrderEmit.h"
#include "core/eQuantControl.h"
#include "entity/eEmitTo.h"
#include "entity/eEntitySpawn.h"
#include "entity/eGameEntity.h"
#include "entity/physics/eBoarder.h"
#include "animation/eBone.h"
#include "entity/eSkeleton.h"
#include "entity/physics/ePlacement.h"
#include "entity/terrain/eTerritory.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace BoardingBench {

namespace {

constexpr int kBuses = 100;
constexpr int kSeats = 8;
constexpr uint16_t kDemoTruck = 0x8007;
constexpr uint16_t kDemoRifleman = 0x8000;

const char kBus[] = R"({actor {Skeleton {Bone "b" {Bone "door" {Position 0 40 10}} {Bone "cab" {Position 20 0 10}}}}
  {Props "vehicle"}
  {Placer {Place "p1"} {Place "p2"} {Place "p3"} {Place "p4"} {Place "p5"} {Place "p6"} {Place "p7"} {Place "p8"}}
  {Boarder {Door "door"} {Node "cab"} {Link "door" "cab"}
    {Link "cab" "p1"} {Link "cab" "p2"} {Link "cab" "p3"} {Link "cab" "p4"}
    {Link "cab" "p5"} {Link "cab" "p6"} {Link "cab" "p7"} {Link "cab" "p8"}}}
)";

// Eight doors round the coach, one for each soldier boarding it, so that
// every order of a quant finds its door free; the hull makes the coach big
// enough that a soldier at a door is within its reach, and the doors stand
// apart enough that he is at his own door alone.
const char kCoach[] = R"({actor {Skeleton {Bone "b" {Bone "cab" {Position 0 0 10}}
    {Bone "d1" {Position 60 0 0}} {Bone "d2" {Position 42.4 42.4 0}} {Bone "d3" {Position 0 60 0}} {Bone "d4" {Position -42.4 42.4 0}} {Bone "d5" {Position -60 0 0}} {Bone "d6" {Position -42.4 -42.4 0}} {Bone "d7" {Position -0 -60 0}} {Bone "d8" {Position 42.4 -42.4 0}}}}
  {Props "vehicle"}
  {Volume "hull" {Bone "b"} {Position 0 0 10} {Box 30 30 20}}
  {Placer {Place "p1"} {Place "p2"} {Place "p3"} {Place "p4"} {Place "p5"} {Place "p6"} {Place "p7"} {Place "p8"}}
  {Boarder {Door "d1"} {Door "d2"} {Door "d3"} {Door "d4"} {Door "d5"} {Door "d6"} {Door "d7"} {Door "d8"} {Node "cab"}
    {Link "d1" "cab"} {Link "d2" "cab"} {Link "d3" "cab"} {Link "d4" "cab"} {Link "d5" "cab"} {Link "d6" "cab"} {Link "d7" "cab"} {Link "d8" "cab"}
    {Link "cab" "p1"} {Link "cab" "p2"} {Link "cab" "p3"} {Link "cab" "p4"} {Link "cab" "p5"} {Link "cab" "p6"} {Link "cab" "p7"} {Link "cab" "p8"}}}
)";

struct eBus
{
    eActor* carrier = nullptr;
    std::vector<eGameEntity*> seated;
    std::unique_ptr<Order::eEmit> order;
};

// A coach with its eight soldiers, each standing at his own door.
struct eCoach
{
    eActor* carrier = nullptr;
    std::vector<eActor*> men;
    std::vector<eTag> doors;
    std::vector<Vector3> spots;
    std::vector<std::unique_ptr<Order::eBoard>> orders;
};

struct eWorld
{
    std::filesystem::path folder;
    Scene::eManager* manager = nullptr;
    std::vector<eBus> buses;
    std::vector<eCoach> coaches;
    eRefPtr<Order::eEmitTo> rule;
    bool ok = false;

    eWorld()
    {
        char pattern[] = "/tmp/boarding_bench_XXXXXX";
        if (!mkdtemp(pattern))
            return;
        folder = pattern;
        std::filesystem::create_directories(folder / "entity/bench");
        std::ofstream(folder / "entity/bench/bus.def", std::ios::binary) << kBus;
        std::ofstream(folder / "entity/bench/coach.def", std::ios::binary) << kCoach;
        Velmorand::RunStartupRegistrations();
        BenchGame::Mount();
        IO::MountFolder(folder.string(), "resource/");
        eRegistry::Load();
        Entity::LoadEntityData();
        Terrain::LoadTerrainData();
        Device::Sound::GetManager().ReadSoundSet();
        Scene::ManagerServices().remountBase = [] {};
        eQuantControl::Instance().SetQuantPeriod(20);
        manager = Scene::CreateManager("default", true);
        manager->SetDifficulty(eTag("normal"));
        manager->Start("single/demo/demo", "demo", "", true);
        const eGameEntity* truck = Scene::FindEntityById(kDemoTruck);
        const eGameEntity* rifleman = Scene::FindEntityById(kDemoRifleman);
        if (!truck || !rifleman)
            return;
        const Vector3 at = truck->GetPosition();
        const std::string soldier = rifleman->GetDefinitionName();
        for (int i = 0; i < kBuses; ++i) {
            // Clear of the demo's own truck.
            const Vector3 p(at.x + 200.0f + float(i % 10) * 160.0f, at.y + 200.0f + float(i / 10) * 160.0f, at.z);
            eBus bus;
            bus.carrier = eActor::Cast(eEntitySpawn("bus").SetPosition(p).SpawnGameEntity());
            if (!bus.carrier)
                return;
            for (int s = 0; s < kSeats; ++s) {
                auto* man = static_cast<eGameEntity*>(eEntitySpawn(soldier.c_str()).SetPosition(p).SpawnGameEntity());
                if (!man || !bus.carrier->GetPlacer().LinkToPlace(man, s))
                    return;
                bus.seated.push_back(man);
            }
            buses.push_back(std::move(bus));
        }
        for (int i = 0; i < kBuses; ++i) {
            // South-east of the demo's truck, in five rows on the map, clear
            // of one another.
            const Vector3 p(at.x + 200.0f + float(i % 20) * 150.0f, at.y - 600.0f - float(i / 20) * 150.0f, at.z);
            eCoach coach;
            coach.carrier = eActor::Cast(eEntitySpawn("coach").SetPosition(p).SpawnGameEntity());
            if (!coach.carrier || !coach.carrier->GetSkeleton())
                return;
            coach.carrier->UpdatePlacementAll();
            for (int s = 0; s < kSeats; ++s) {
                const eTag door(("d" + std::to_string(s + 1)).c_str());
                eBone* bone = coach.carrier->GetSkeleton()->FindBone(door);
                if (!bone)
                    return;
                Vector3 spot = bone->GetWorldMatrix().T;
                spot.z = Scene::GetTerrainHeight(spot);
                eActor* man = eActor::Cast(eEntitySpawn(soldier.c_str()).SetPosition(spot).SpawnGameEntity());
                if (!man)
                    return;
                coach.men.push_back(man);
                coach.doors.push_back(door);
                coach.spots.push_back(spot);
                coach.orders.emplace_back();
            }
            coaches.push_back(std::move(coach));
        }
        rule = eRefPtr<Order::eEmitTo>::Adopt(new Order::eEmitToPoint(Vector3(at.x, at.y - 400.0f, at.z)));
        ok = true;
    }

    // Each soldier out taken off his walk and seated again; a fresh order.
    void Reset()
    {
        for (eBus& bus : buses) {
            if (bus.order) {
                bus.order->Stop();
                bus.order.reset();
            }
            Entity::eBoarder& boarder = bus.carrier->GetBoarder();
            for (int s = 0; s < kSeats; ++s) {
                eGameEntity* man = bus.seated[size_t(s)];
                if (bus.carrier->GetPlacer().GetPlaces()[size_t(s)].occupant.Get() == man)
                    continue;
                boarder.StopWalkersOf(*man);
                boarder.ReleaseDoor(*man);
                boarder.RemoveFromDoorQueues(*man);
                bus.carrier->GetPlacer().LinkToPlace(man, s);
            }
        }
    }

    // Every soldier off his walk or place and back at his own door, his
    // reservations given back.
    void ResetCoaches()
    {
        for (eCoach& coach : coaches) {
            Entity::eBoarder& boarder = coach.carrier->GetBoarder();
            for (size_t s = 0; s < coach.men.size(); ++s) {
                eActor* man = coach.men[s];
                if (coach.orders[s]) {
                    coach.orders[s]->Stop();
                    coach.orders[s].reset();
                }
                boarder.StopWalkersOf(*man);
                boarder.ReleaseDoor(*man);
                boarder.RemoveFromDoorQueues(*man);
                boarder.ReleaseReservation(*man);
                Entity::LeavePlace(*man);
                if (man->GetPlaceLink().GetCarrier())
                    man->GetPlaceLink().Unlink();
                // Facing the coach: the boarding takes him at once.
                const Vector3 centre = coach.carrier->GetPosition();
                const Vector3 facing(centre.x - coach.spots[s].x, centre.y - coach.spots[s].y, 0.0f);
                man->SetTransform(&coach.spots[s], &facing);
            }
        }
    }

    int Walking() const
    {
        int count = 0;
        for (const eCoach& coach : coaches)
            for (const eActor* man : coach.men)
                count += coach.carrier->GetBoarder().IsWalking(*man) ||
                         coach.carrier->GetPlacer().FindPlaceOfOccupant(*man) >= 0;
        return count;
    }

    int Seated() const
    {
        int count = 0;
        for (const eBus& bus : buses)
            for (const auto& place : bus.carrier->GetPlacer().GetPlaces())
                count += place.occupant.Get() != nullptr;
        return count;
    }

    ~eWorld()
    {
        ResetCoaches();
        for (eBus& bus : buses)
            if (bus.order) {
                bus.order->Stop();
                bus.order.reset();
            }
        rule.Reset();
        if (manager) {
            manager->Unload();
            Scene::InstallManager(nullptr);
            Terrain::ReleaseTerrainData();
            Entity::ReleaseEntityData();
            Velmorand::RunStartupReleases();
        }
        if (!folder.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    }
};

std::unique_ptr<eWorld> g_world;

eWorld& World()
{
    if (!g_world)
        g_world = std::make_unique<eWorld>();
    return *g_world;
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

void EmitQuant(benchmark::State& state)
{
    eWorld& world = World();
    if (!world.ok) {
        state.SkipWithError("the demo mission or its buses did not come up");
        return;
    }
    const int full = kBuses * kSeats;
    int outOurs = 0, outBound = 0;
    std::vector<double> ratios, ours, bound;
    for (auto _ : state) {
        // The orders: made untimed, one Execute each is the quant.
        world.Reset();
        for (eBus& bus : world.buses) {
            bus.order.reset(Order::eEmit::Create(-1, Order::eEmit::KindAll, world.rule.Get()));
            bus.order->SetOwner(bus.carrier);
        }
        const double t0 = Bench::ThreadSeconds();
        for (eBus& bus : world.buses)
            bus.order->Execute();
        const double t1 = Bench::ThreadSeconds();
        outOurs += full - world.Seated();

        // The bound: the same boarder calls for the same soldiers (the
        // places the orders chose, by their own draw).
        std::vector<int> chosen;
        for (eBus& bus : world.buses) {
            const auto& places = bus.carrier->GetPlacer().GetPlaces();
            int left = -1;
            for (size_t p = 0; p < places.size() && left < 0; ++p)
                if (!places[p].occupant.Get())
                    left = int(p);
            chosen.push_back(left);
        }
        world.Reset();
        const double t2 = Bench::ThreadSeconds();
        for (size_t b = 0; b < world.buses.size(); ++b)
            if (chosen[b] >= 0) {
                Entity::eBoarder::eExit out;
                world.buses[b].carrier->GetBoarder().Disembark(out, chosen[b], world.rule.Get(),
                                                               Vector3(0.0f, 0.0f, 0.0f));
            }
        const double t3 = Bench::ThreadSeconds();
        outBound += full - world.Seated();
        ours.push_back(t1 - t0);
        bound.push_back(t3 - t2);
        if (t1 > t0)
            ratios.push_back((t3 - t2) / (t1 - t0));
    }
    world.Reset();
    state.counters["reference_over_ours"] = Median(ratios);
    state.counters["ours_us"] = 1e6 * Median(ours);
    state.counters["bound_us"] = 1e6 * Median(bound);
    // Both sides let out one soldier per bus a quant.
    state.counters["out_ours"] = double(outOurs) / double(std::max<int64_t>(1, state.iterations()));
    state.counters["out_bound"] = double(outBound) / double(std::max<int64_t>(1, state.iterations()));
}

void BoardQuant(benchmark::State& state)
{
    eWorld& world = World();
    if (!world.ok) {
        state.SkipWithError("the demo mission or its coaches did not come up");
        return;
    }
    int walkingOurs = 0, walkingBound = 0;
    std::vector<double> ratios, ours, bound;
    for (auto _ : state) {
        // The orders: made untimed, one Execute each is the quant.
        world.ResetCoaches();
        for (eCoach& coach : world.coaches)
            for (size_t s = 0; s < coach.men.size(); ++s) {
                coach.orders[s].reset(Order::eBoard::Create(coach.carrier, eTag::Empty()));
                coach.orders[s]->SetOwner(coach.men[s]);
            }
        const double t0 = Bench::ThreadSeconds();
        for (eCoach& coach : world.coaches)
            for (auto& order : coach.orders)
                order->Execute();
        const double t1 = Bench::ThreadSeconds();
        walkingOurs += world.Walking();

        // The bound: the place, the door and the walk for each soldier.
        world.ResetCoaches();
        const double t2 = Bench::ThreadSeconds();
        for (eCoach& coach : world.coaches) {
            Entity::eBoarder& boarder = coach.carrier->GetBoarder();
            for (size_t s = 0; s < coach.men.size(); ++s) {
                eActor& man = *coach.men[s];
                if (boarder.ReservePlaceByName(man, eTag::Empty()) >= 0 && boarder.OccupyDoor(man, coach.doors[s]))
                    boarder.WalkToPlace(man, coach.doors[s]);
            }
        }
        const double t3 = Bench::ThreadSeconds();
        walkingBound += world.Walking();
        ours.push_back(t1 - t0);
        bound.push_back(t3 - t2);
        if (t1 > t0)
            ratios.push_back((t3 - t2) / (t1 - t0));
    }
    world.ResetCoaches();
    state.counters["reference_over_ours"] = Median(ratios);
    state.counters["ours_us"] = 1e6 * Median(ours);
    state.counters["bound_us"] = 1e6 * Median(bound);
    // Both sides start all 800 walks in the quant.
    state.counters["walking_ours"] = double(walkingOurs) / double(std::max<int64_t>(1, state.iterations()));
    state.counters["walking_bound"] = double(walkingBound) / double(std::max<int64_t>(1, state.iterations()));
}

void ReleaseEmitWorld()
{
    g_world.reset();
}

} // namespace BoardingBench
