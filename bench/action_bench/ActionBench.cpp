// The custom action order's quant against its bound.
//
// 500 units, each on a custom action order that waits at its one unchecked
// instruction (a named one without a name: it waits until something stops
// it), stepped once a quant through the order's Execute. The bound is a
// plain loop over the same instruction list making the same calls per unit
// (the index within the list, the instruction's no-check flag, its IsValid).
// What the difference costs: the single-order frame (the pause, done and
// started flags, the report), the order's own Process (the stop phase, the
// orphan and action tests, the child and the pending-operation tests, the
// restart test) and the unit's soft link.
#include "bench/RatioReporter.h"

#include "data/eSDLReader.h"
#include "game_ui/control/eCustomActionOrder.h"
#include "game_ui/control/ePlayerActions.h"
#include "units/actor/eActor.h"

#include <memory>
#include <vector>

namespace {

constexpr int kUnits = 500;

void BM_CustomOrdersVsPlainLoop(benchmark::State& state)
{
    eRefPtr<Interface::Action::eCustom> action = eRefPtr<Interface::Action::eCustom>::Adopt(new Interface::Action::eCustom());
    eSDLReader reader(eSDLSource{"{target ground} {instructions {talk nocheck \"\"}}"});
    action->Load(reader);
    const auto& list = action->GetInstructions().list;
    if (list.size() != 1) {
        state.SkipWithError("the action's instruction list did not load");
        return;
    }
    std::vector<eRefPtr<eActor>> units;
    std::vector<std::unique_ptr<Order::eCustomActionOrder>> orders;
    Interface::Action::eTarget target;
    target.anchor.SetPoint(Vector3(100.0f, 100.0f, 0.0f));
    for (int i = 0; i < kUnits; ++i) {
        eRefPtr<eActor> unit = eRefPtr<eActor>::Adopt(new eActor());
        unit->Placement().T = Vector3(float(i) * 40.0f, 0.0f, 0.0f);
        orders.emplace_back(Order::NewCustomActionOrder(target, action.Get()));
        orders.back()->SetOwner(unit.Get());
        units.push_back(unit);
    }
    // Under way: the first step starts each order.
    for (auto& order : orders)
        order->Execute();
    std::vector<int32_t> indexes(kUnits, 0);
    uint32_t sink = 0;
    Bench::TimeInTurn(
        state, 2, 16,
        [&] {
            for (auto& order : orders)
                sink += uint32_t(order->Execute());
        },
        [&] {
            for (int32_t& index : indexes) {
                if (index < 0 || size_t(index) >= list.size())
                    continue;
                const Interface::Action::eCustom::eInstruction* instruction = list[size_t(index)];
                sink += uint32_t(instruction->noCheck) + uint32_t(!instruction->IsValid());
            }
        });
    benchmark::DoNotOptimize(sink);
    for (auto& order : orders)
        order->Stop();
}

BENCHMARK(BM_CustomOrdersVsPlainLoop)->Iterations(500);

} // namespace

int main(int argc, char** argv)
{
    const int result = Bench::RunWithRatios(
        argc, argv, {}, {{"custom_orders_500_vs_plain_loop", "BM_CustomOrdersVsPlainLoop", "reference_over_ours"}});
    std::fflush(stdout);
    return result;
}
