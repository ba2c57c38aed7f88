// Orders' hot paths against their bounds.
//
// The quant: 500 brains, three orders on each stack; each quant every brain
// executes its stack (the front order's Process continues it) and writes
// its state into the checksum (flags, timed count, the stack's count, the
// front order's name, flags and report). The bound is a plain loop over an
// array of the same fields doing the same updates and writing the same
// bytes. What the difference costs: a virtual call per stack level and the
// order's own (brain, stack, single order, Process), the stack's frame that
// keeps a freed brain from being touched, and the deque's indirection.
//
// The attack: 200 riflemen (plain units: a soldier's readiness asks his
// state machine, which a unit without a mission has not) each on eAttack at
// a point in range, every weapon holding a firing solution, so that each quant every attack goes on
// firing its burst (the attack, its fire order and that one's aiming order
// each stepped). The bound is a plain loop making the same weapon-place
// calls per soldier (the current weapon, its place's aim flag, its target,
// its ammunition, its kind's tags and its aimer's status). What the
// difference costs: three virtual Execute and Process calls per soldier
// through the single-order frame (pause, done and started flags, the
// report), the two child runs, the fire order's brain and visor tests (a
// tag made from its text each quant) and the unit's soft link.
//
// The copy: an animation order cloned through its text (made by name,
// saved by the text writer into a memory stream, read back by the text
// reader) against writing the same bytes into a memory stream and reading
// them back. What the difference costs: formatting and parsing the text
// (the string in quotes, the exact float, the integer), the reader's and
// writer's set-up, and the new order's allocation.
#include "bench/BenchOrder.h"
#include "bench/RatioReporter.h"

#include "ai/orders/eAnimationOrders.h"
#include "ai/orders/eAttackOrders.h"
#include "units/actor/eActor.h"
#include "bench/ShippedGame.h"
#include "core/eCRC32.h"
#include "core/eQuantControl.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "io/eIOStreamMemory.h"
#include "units/eActorParts.h"
#include "units/eOrderComplex.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eStuff.h"
#include "units/inventory/eStuffObject.h"
#include "units/weapons/eAmmo.h"
#include "units/weapons/eStuffWeapon.h"
#include "units/weapons/eTarget.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponDamageCurve.h"
#include "units/weapons/eWeaponMechanics.h"
#include "units/weapons/eWeaponPlace.h"
#include "units/weapons/eWeaponTrace.h"
#include "units/weapons/eWeaponry.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kBrains = 500;
constexpr int kOrders = 3;

using Bench::eBenchOrder;

void Put(eSyncer& syncer, uint32_t word)
{
    uint8_t* at = syncer.Reserve(4);
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(word >> (8 * i));
}

// The same fields, plain.
struct ePlainOrder
{
    uint32_t flags = 0;
    int32_t report = 0;
    int32_t quants = 0;
};
struct ePlainBrain
{
    uint32_t flags = Actor::eBrain::FlagRunOrders;
    uint32_t timed = 0;
    uint32_t count = kOrders;
    ePlainOrder orders[kOrders];
};

void BM_BrainQuantVsPlainLoop(benchmark::State& state)
{
    std::vector<std::unique_ptr<Actor::eBrain>> brains;
    for (int i = 0; i < kBrains; ++i) {
        brains.emplace_back(new Actor::eBrain());
        for (int j = 0; j < kOrders; ++j)
            brains.back()->QueueOrder(new eBenchOrder(), {1, 0});
    }
    std::vector<ePlainBrain> plain(kBrains);
    static const char kName[] = "eBenchOrder";
    uint32_t sink = 0;
    Bench::TimeInTurn(
        state, 2, 8,
        [&] {
            eSyncer syncer;
            for (const std::unique_ptr<Actor::eBrain>& brain : brains) {
                brain->Quant();
                brain->WriteSyncState(syncer);
            }
            sink += syncer.GetCrc();
        },
        [&] {
            eSyncer syncer;
            for (ePlainBrain& brain : plain) {
                ePlainOrder& front = brain.orders[0];
                if (!(front.flags & eOrder::FlagDone)) {
                    ++front.quants;
                    front.flags |= eOrder::FlagStarted;
                    front.report = 0;
                }
                Put(syncer, brain.flags);
                Put(syncer, brain.timed);
                Put(syncer, brain.count);
                Put(syncer, uint32_t(sizeof kName));
                syncer.Add(kName, sizeof kName);
                Put(syncer, front.flags);
                Put(syncer, uint32_t(front.report));
            }
            sink += syncer.GetCrc();
        });
    benchmark::DoNotOptimize(sink);
}

void BM_CloneVsMemoryStream(benchmark::State& state)
{
    std::unique_ptr<eOrder> order(Order::ePlayAnimation::Create("crew_reload_left", 0.75f, 258));
    std::string text;
    {
        IO::eMemoryStream stream(256);
        eSDLWriter writer(stream);
        order->Save(writer);
        writer.Close();
        text.assign(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    }
    std::vector<char> back(text.size());
    size_t sink = 0;
    Bench::TimeInTurn(
        state, 8, 64,
        [&] {
            std::unique_ptr<eOrder> copy(order->Clone());
            sink += size_t(static_cast<const Order::ePlayAnimation&>(*copy).GetFlags());
        },
        [&] {
            IO::eMemoryStream stream(256);
            stream.Write(text.data(), text.size());
            stream.Seek(0, 0);
            stream.Read(back.data(), back.size());
            sink += size_t(back[0]);
        });
    benchmark::DoNotOptimize(sink);
}

constexpr int kSoldiers = 200;

// Always on target: the attack stays in its burst.
class eSteadyAimer : public Actor::Weapon::eWeaponAimer
{
public:
    explicit eSteadyAimer(Actor::eWeapon& weapon) : eWeaponAimer(weapon) { state = Aimed; }
    void Refresh() override {}
    int32_t Aim() override { return Aimed; }
    int32_t ComputeAim(const eTarget&, int32_t&, Actor::Weapon::eTraceRecord& hit, const Vector3*) override
    {
        hit = Actor::Weapon::eTraceRecord();
        return Aimed;
    }
};

eTags Words(const char* text)
{
    eTags words;
    words.Parse(text, ' ');
    return words;
}

// Each soldier with the rifle and its rounds on an aiming place, on eAttack.
void TimeAttacks(benchmark::State& state, eStuff* rifle, eStuff* rounds)
{
    std::vector<eRefPtr<eActor>> soldiers;
    std::vector<std::unique_ptr<Order::eAttack>> attacks;
    for (int i = 0; i < kSoldiers; ++i) {
        eRefPtr<eActor> soldier = eRefPtr<eActor>::Adopt(new eActor());
        soldier->Placement().T = Vector3(float(i) * 40.0f, 0.0f, 0.0f);
        auto* weaponry = new Actor::Weapon::eWeaponry();
        eSDLReader places(eSDLSource{"{Place \"gun\"}"});
        weaponry->Load(places);
        weaponry->GetPlaces()[0]->SetFlag(Actor::Weapon::ePlace::FlagAim, true);
        weaponry->GetPlaces()[0]->EnsureWeapon().SetItem(new Inventory::eItem(eStuffObject(rifle, 1, rounds, 30)), true);
        soldier->SetWeaponry(weaponry);
        attacks.emplace_back(Order::eAttack::Create(eTarget(Vector3(float(i) * 40.0f, 200.0f, 0.0f)), false));
        attacks.back()->SetOwner(soldier.Get());
        soldiers.push_back(soldier);
    }
    // Into the burst: the first steps check readiness and fire.
    eQuantControl& quant = eQuantControl::Instance();
    quant.SetGameTime(10000);
    for (int q = 0; q < 4; ++q) {
        quant.SetGameTime(quant.GetGameTime() + quant.GetQuantPeriod());
        for (auto& attack : attacks)
            attack->Execute();
    }
    const eTag visor("visor");
    uint32_t sink = 0;
    if (attacks[0]->state != Order::eAttackBasic::StateFire)
        state.SkipWithError("the attacks are not firing");
    else
        Bench::TimeInTurn(
            state, 2, 8,
            [&] {
                for (auto& attack : attacks)
                    sink += uint32_t(attack->Execute());
            },
            [&] {
                for (const eRefPtr<eActor>& soldier : soldiers) {
                    Actor::eWeapon* weapon = soldier->GetWeaponry().GetCurrentWeapon();
                    if (!weapon || !weapon->GetPlace().HasFlag(Actor::Weapon::ePlace::FlagAim))
                        continue;
                    const Actor::Weapon::eAmmo& ammo = weapon->GetAmmo();
                    const bool dry = ammo.GetSupplyItem() && ammo.GetAmount() == 0 && !ammo.IsBusy();
                    const eStuffWeapon* kind = weapon->GetDescription();
                    const bool tagged = kind && kind->allTags.Contains(visor);
                    sink += uint32_t(weapon->HasTarget()) + uint32_t(dry) + uint32_t(tagged) +
                            uint32_t(weapon->GetAimer().state);
                }
            });
    benchmark::DoNotOptimize(sink);
    for (auto& attack : attacks)
        attack->Stop();
}

void BM_AttackQuantVsPlainLoop(benchmark::State& state)
{
    BenchGame::MakeManager(20, false);
    // The shipped kinds, as a mission's start reads them.
    if (!Stuff::FindStuffMatching(Words("rifle"), true)) {
        eWeaponDamageCurve::LoadData();
        Stuff::LoadAll();
    }
    Actor::Weapon::SetAimerFactory([](Actor::eWeapon& w) -> Actor::Weapon::eWeaponAimer* { return new eSteadyAimer(w); });
    eStuff* rifle = Stuff::FindStuffMatching(Words("rifle"), true);
    eStuff* rounds = Stuff::FindStuffMatching(Words("bullet9"), true);
    if (rifle && rounds)
        TimeAttacks(state, rifle, rounds);
    else
        state.SkipWithError("the shipped rifle or its rounds are missing");
    Actor::Weapon::SetAimerFactory(nullptr);
    Scene::InstallManager(nullptr);
    eWeaponDamageCurve::ReleaseData();
    Entity::ReleaseEntityData();
    Velmorand::RunStartupReleases();
    // The releases took the registrations main made for the other benches.
    Order::RegisterAnimationOrders();
    eComplexOrder::RegisterClass();
}

BENCHMARK(BM_BrainQuantVsPlainLoop)->Iterations(200);
BENCHMARK(BM_AttackQuantVsPlainLoop)->Iterations(200);
BENCHMARK(BM_CloneVsMemoryStream)->Iterations(2000);

} // namespace

int main(int argc, char** argv)
{
    Order::RegisterAnimationOrders();
    eComplexOrder::RegisterClass();
    const int result = Bench::RunWithRatios(
        argc, argv, {},
        {{"orders_quant_500x3_vs_plain_loop", "BM_BrainQuantVsPlainLoop", "reference_over_ours"},
         {"order_clone_vs_memory_stream", "BM_CloneVsMemoryStream", "reference_over_ours"},
         {"attack_quant_200_vs_plain_loop", "BM_AttackQuantVsPlainLoop", "reference_over_ours"}});
    std::fflush(stdout);
    return result;
}
