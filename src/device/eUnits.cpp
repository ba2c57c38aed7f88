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
    using X = long double;
    RadiansPerDegree = float(1.0L / X(DegreesPerRadian));
    MetresPerUnit = float(1.0L / X(UnitsPerMetre));
    UnitsPerKm = float(X(UnitsPerMetre) * X(MetresPerKm));
    KmPerUnit = float(1.0L / X(UnitsPerKm));
    SecondsPerMs = float(1.0L / X(MsPerSecond));
    MsPerHour = float(X(MsPerSecond) * X(SecondsPerHour));
    HoursPerMs = float(1.0L / X(MsPerHour));
    SpeedToMetric = float(X(MetresPerUnit) / X(SecondsPerMs));
    KmhToSpeed = float(X(UnitsPerKm) * X(HoursPerMs));
    MetricToSpeed = float(1.0L / X(SpeedToMetric));
    SpeedToKmh = float(1.0L / X(KmhToSpeed));
    AngularToInternal = float(X(SecondsPerMs) * X(RadiansPerDegree));
    AngularToDegrees = float(1.0L / X(AngularToInternal));
    DegreesPerTurn = 360.0f;
    TurnsPerDegree = float(1.0L / 360.0L);
    AngularToTurns = float(X(AngularToDegrees) * X(TurnsPerDegree));
    TurnsToAngular = float(X(AngularToInternal) * 360.0L);
    AccelToMetric = float(X(MetresPerUnit) / (X(SecondsPerMs) * X(SecondsPerMs)));
    MetricToAccel = float(1.0L / X(AccelToMetric));
    Gravity = float(X(MetricToAccel) * X(GravityMetric));
}

} // namespace Units
