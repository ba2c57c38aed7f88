#include "device/eUnits.h"

namespace Units {

float UnitsPerMetre = 20.0f;
float MsPerSecond = 1000.0f;
float MetresPerKm = 1000.0f;
float SecondsPerHour = 3600.0f;
float GravityMetric = 9.81f;
float DegreesPerRadian = 57.2957763671875f;
float RadiansPerDegree = float(1.0L / 57.2957763671875L);

float MetresPerUnit, UnitsPerKm, KmPerUnit, SecondsPerMs, MsPerHour, HoursPerMs, SpeedToMetric, KmhToSpeed,
    MetricToSpeed, SpeedToKmh, AngularToInternal, AngularToDegrees, DegreesPerTurn, TurnsPerDegree, AngularToTurns,
    TurnsToAngular, AccelToMetric, MetricToAccel, Gravity;

void Compute()
{
    // Each value goes on to the later formulas in extended precision, as it was
    // computed, and is stored as a float; only the base values (and the plain
    // constant TurnsPerDegree) enter as the floats they are. Rounding each value
    // before the next formula would move AccelToMetric, MetricToAccel, Gravity
    // and AngularToTurns by one unit in the last place.
    using X = long double;
    RadiansPerDegree = float(1.0L / X(DegreesPerRadian));
    const X metresPerUnit = 1.0L / X(UnitsPerMetre);
    const X unitsPerKm = X(UnitsPerMetre) * X(MetresPerKm);
    const X kmPerUnit = 1.0L / unitsPerKm;
    const X secondsPerMs = 1.0L / X(MsPerSecond);
    const X msPerHour = X(MsPerSecond) * X(SecondsPerHour);
    const X hoursPerMs = 1.0L / msPerHour;
    const X speedToMetric = metresPerUnit / secondsPerMs;
    const X kmhToSpeed = unitsPerKm * hoursPerMs;
    const X metricToSpeed = 1.0L / speedToMetric;
    const X speedToKmh = 1.0L / kmhToSpeed;
    const X angularToInternal = secondsPerMs * X(RadiansPerDegree);
    const X angularToDegrees = 1.0L / angularToInternal;
    DegreesPerTurn = 360.0f;
    TurnsPerDegree = float(1.0L / 360.0L);
    const X angularToTurns = angularToDegrees * X(TurnsPerDegree);
    const X turnsToAngular = angularToInternal * 360.0L;
    const X accelToMetric = metresPerUnit / (secondsPerMs * secondsPerMs);
    const X metricToAccel = 1.0L / accelToMetric;
    const X gravity = metricToAccel * X(GravityMetric);

    MetresPerUnit = float(metresPerUnit);
    UnitsPerKm = float(unitsPerKm);
    KmPerUnit = float(kmPerUnit);
    SecondsPerMs = float(secondsPerMs);
    MsPerHour = float(msPerHour);
    HoursPerMs = float(hoursPerMs);
    SpeedToMetric = float(speedToMetric);
    KmhToSpeed = float(kmhToSpeed);
    MetricToSpeed = float(metricToSpeed);
    SpeedToKmh = float(speedToKmh);
    AngularToInternal = float(angularToInternal);
    AngularToDegrees = float(angularToDegrees);
    AngularToTurns = float(angularToTurns);
    TurnsToAngular = float(turnsToAngular);
    AccelToMetric = float(accelToMetric);
    MetricToAccel = float(metricToAccel);
    Gravity = float(gravity);
}

} // namespace Units
