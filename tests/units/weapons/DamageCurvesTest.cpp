// The weapons' damage curves: the default curve, replacement by name in
// any case, sorting, the damping table and the block words.
#include "units/weapons/eWeaponDamageCurve.h"

#include "TestSupport.h"
#include "data/eSDLReader.h"

#include <gtest/gtest.h>

namespace {

// The curves and the damping table are static and outlive a test, so TearDown clears them and each
// test sees just what it loads.
struct DamageCurves : ::testing::Test
{
    void TearDown() override { eWeaponDamageCurves::Clear(); }
    // Wraps the words in a ballistics block and reads its opening brace and name first, so
    // LoadFrom starts at the first inner block; the closing brace is left for ReadBlockEnd.
    static void Load(const std::string& blocks)
    {
        eSDLReader reader(eSDLSource{"{ballistics " + blocks + "}"});
        reader.ReadBlockStart();
        reader.ReadIdentifier();
        eWeaponDamageCurves::LoadFrom(reader);
        reader.ReadBlockEnd();
    }
};

TEST_F(DamageCurves, TheDefaultCurveComesFirst)
{
    Load("");
    ASSERT_EQ(eWeaponDamageCurves::Count(), 1u);
    const eWeaponDamageCurve* curve = eWeaponDamageCurves::Find(eTag());
    ASSERT_NE(curve, nullptr);
    // Outside the points the end values hold: -1 reads 1.2 and 9 reads 0. Between them the reading
    // is linear: 1.5 lies midway between 0.7 at 1 and 0 at 2, giving 0.35.
    const float xs[] = {-1.0f, 0.0f, 0.25f, 1.0f, 1.5f, 2.0f, 9.0f};
    const float ys[] = {1.2f, 1.2f, 1.05f, 0.7f, 0.35f, 0.0f, 0.0f};
    for (size_t i = 0; i < 7; ++i)
        EXPECT_NEAR(curve->points.GetLinear(xs[i]), ys[i], 1e-6f) << xs[i];
    EXPECT_TRUE(eWeaponDamageCurves::Damping().IsEmpty());
}

TEST_F(DamageCurves, ARepeatedNameReplacesAndPointsAreSorted)
{
    Load(R"({curve "Rifle" {0 1} {1 0}} {Curve "pistol" {2 0} {0 1}} {curve "rifle" {1 0.5} {0 2}}
            {curve "" {0 3}} {Damping {1 0} {0 1}})");
    ASSERT_EQ(eWeaponDamageCurves::Count(), 3u) << "default, rifle, pistol";
    const eWeaponDamageCurve* rifle = eWeaponDamageCurves::Find(eTag("RIFLE"));
    ASSERT_NE(rifle, nullptr);
    ASSERT_EQ(rifle->points.Size(), 2u) << "the second block's points alone";
    // Midway between 2 at 0 and 0.5 at 1; the replaced block would have given 0.5.
    EXPECT_FLOAT_EQ(rifle->points.GetLinear(0.5f), 1.25f);
    EXPECT_FLOAT_EQ(eWeaponDamageCurves::Find(eTag("pistol"))->points.GetLinear(1.0f), 0.5f) << "descending in the file";
    EXPECT_FLOAT_EQ(eWeaponDamageCurves::Find(eTag())->points.GetLinear(5.0f), 3.0f) << "the default replaced";
    EXPECT_FLOAT_EQ(eWeaponDamageCurves::Damping().GetLinear(0.25f), 0.75f);
    EXPECT_EQ(eWeaponDamageCurves::Find(eTag("smg")), nullptr);
}

TEST_F(DamageCurves, AnotherBlockWordIsFatal)
{
    // The start of a known word is not accepted for the word.
    EXPECT_FATAL(Load("{damp {0 1}}"), "unexpected token");
}

} // namespace
