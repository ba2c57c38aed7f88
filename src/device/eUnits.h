// The engine's unit conversion factors.
//
// The simulation measures length in world units (20 to the metre), time in
// integer milliseconds and angles in radians; data speaks metres, km/h,
// degrees per second and turns per second. The base values are fixed;
// Compute derives the others from them in the table's order, each in
// extended precision from the values before it, stored as a 32-bit float.
// The registration table computes them once and engine start-up once more;
// both give the same values. Read directly by every module; written only by
// Compute. Main thread.
#pragma once

namespace Units {

// Base values.
extern float UnitsPerMetre;    // 20
extern float MsPerSecond;      // 1000
extern float MetresPerKm;      // 1000
extern float SecondsPerHour;   // 3600
extern float GravityMetric;    // 9.81 m/s2
extern float DegreesPerRadian; // 57.2957763671875
extern float RadiansPerDegree; // 1 / DegreesPerRadian

// Derived values.
extern float MetresPerUnit;
extern float UnitsPerKm;
extern float KmPerUnit;
extern float SecondsPerMs;
extern float MsPerHour;
extern float HoursPerMs;
extern float SpeedToMetric;     // units per ms to metres per second
extern float KmhToSpeed;        // km/h to units per ms
extern float MetricToSpeed;
extern float SpeedToKmh;
extern float AngularToInternal; // degrees per second to radians per ms
extern float AngularToDegrees;
extern float DegreesPerTurn;
extern float TurnsPerDegree;
extern float AngularToTurns;    // radians per ms to turns per second
extern float TurnsToAngular;
extern float AccelToMetric;     // units per ms2 to metres per second squared
extern float MetricToAccel;
extern float Gravity;           // gravity in units per ms2

void Compute();

} // namespace Units
