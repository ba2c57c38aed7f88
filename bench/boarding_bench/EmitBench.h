// The emit order's quant over many carriers, for the boarding bench.
#pragma once

namespace benchmark {
class State;
}

namespace BoardingBench {

// 100 buses of the demo mission with 8 seated soldiers each: one quant of
// each bus's "eEmit" letting one soldier out toward a point, against a
// plain loop making the same boarder calls.
void EmitQuant(benchmark::State& state);
// 100 coaches of the demo mission with 8 soldiers each at their doors: one
// quant of each soldier's "eBoard", against a plain loop making the same
// boarder calls (place, door, walk).
void BoardQuant(benchmark::State& state);
// Takes the mission down again, when it was started.
void ReleaseEmitWorld();

} // namespace BoardingBench
