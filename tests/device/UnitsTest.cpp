/*
 * Compares the conversion factors that Units::Compute sets with literal values, then checks that
 * factors meant to undo each other do so. Compute has to run before the table is built, since the
 * table copies the values. The test ends with a second run of Compute, which must not change the
 * result.
 */
#include "device/eUnits.h"

#include <gtest/gtest.h>

TEST(Units, DerivedValuesFollowTheBaseValues)
{
    Units::Compute();
    struct Case
    {
        const char* name;
        float value, expected;
    };
    const Case cases[] = {
        {"MetresPerUnit", Units::MetresPerUnit, 0.05f},
        {"UnitsPerKm", Units::UnitsPerKm, 20000.0f},
        {"KmPerUnit", Units::KmPerUnit, 0.00005f},
        {"SecondsPerMs", Units::SecondsPerMs, 0.001f},
        {"MsPerHour", Units::MsPerHour, 3600000.0f},
        {"HoursPerMs", Units::HoursPerMs, 2.7777779e-7f},
        {"SpeedToMetric", Units::SpeedToMetric, 50.0f},
        {"KmhToSpeed", Units::KmhToSpeed, 0.0055555557f},
        {"MetricToSpeed", Units::MetricToSpeed, 0.02f},
        {"SpeedToKmh", Units::SpeedToKmh, 180.0f},
        {"AngularToInternal", Units::AngularToInternal, 1.7453294e-5f},
        {"AngularToDegrees", Units::AngularToDegrees, 57295.773f},
        {"DegreesPerTurn", Units::DegreesPerTurn, 360.0f},
        {"TurnsPerDegree", Units::TurnsPerDegree, 0.0027777778f},
        {"AngularToTurns", Units::AngularToTurns, 159.15494f},
        {"TurnsToAngular", Units::TurnsToAngular, 0.0062831859f},
        {"AccelToMetric", Units::AccelToMetric, 50000.0f},
        {"MetricToAccel", Units::MetricToAccel, 0.00002f},
        {"Gravity", Units::Gravity, 0.00019620001f},
        {"RadiansPerDegree", Units::RadiansPerDegree, 0.0174532942f},
    };
    // The table's values to the last bit: one unit in the last place is a different constant.
    for (const Case& c : cases)
        EXPECT_EQ(c.value, c.expected) << c.name;

    // Products are rounded, so these two checks allow a few units in the last place: 0.0001962 *
    // 50000 gives 9.81, and 0.0055555557 * 180 gives 1.
    EXPECT_FLOAT_EQ(Units::Gravity * Units::AccelToMetric, 9.81f);
    EXPECT_FLOAT_EQ(1.0f * Units::KmhToSpeed * Units::SpeedToKmh, 1.0f);
    // A second run gives the same values.
    const float gravity = Units::Gravity;
    // A factor worked out from its own earlier value would drift here.
    Units::Compute();
    EXPECT_EQ(Units::Gravity, gravity);
}
