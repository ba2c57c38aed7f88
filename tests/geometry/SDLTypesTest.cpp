// Placements, matrices, colours and rounding in their text forms.
#include "geometry/eSDLTypes.h"

#include "TestSupport.h"
#include "core/eRGBAColor.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "geometry/eMatrix.h"
#include "io/eIOStreamMemory.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <gtest/gtest.h>
#include <random>

namespace {

// Parses one placement text. The blocks that give only a position leave the axes at the identity a
// new Matrix34 holds.
Matrix34 Read(const char* text)
{
    eSDLReader reader{eSDLSource{text}};
    Matrix34 m;
    SDL::ReadTransform(reader, m);
    return m;
}

void ExpectRows(const Matrix34& m, const Matrix34& e, float tolerance = 1e-5f)
{
    // Twelve floats: the three axis rows, then the translation.
    const float* a = m.Data();
    const float* b = e.Data();
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(a[i], b[i], tolerance) << "element " << i;
}

Matrix34 Rows(Vector3 x, Vector3 y, Vector3 z, Vector3 t = Vector3()) { return Matrix34(x, y, z, t); }

// Each block replaces only its own part of the matrix. An nxform block yields a mirrored placement
// with its Y row negated. The three qnion numbers are x, y, z with w completing the unit length: 0
// 0 0 is the identity and 0 0 1 a half turn about Z. Keywords ignore case, and a later pos
// overrides an earlier one.
TEST(SDLTypes, PlacementBlocks)
{
    const Vector3 X(1, 0, 0), Y(0, 1, 0), Z(0, 0, 1);
    ExpectRows(Read("{pos 1 2 3}"), Rows(X, Y, Z, Vector3(1, 2, 3)));
    // 1.5708 differs from pi / 2 by about 4e-6, inside the default tolerance of 1e-5.
    ExpectRows(Read("{xform 0 1.5708 0}"), Rows(Vector3(0, 1, 0), Vector3(-1, 0, 0), Z));
    ExpectRows(Read("{nxform 0 0 0}"), Rows(X, Vector3(0, -1, 0), Z));
    ExpectRows(Read("{qnion 0 0 0}"), Rows(X, Y, Z));
    ExpectRows(Read("{QNION 0 0 1}"), Rows(Vector3(-1, 0, 0), Vector3(0, -1, 0), Z));
    ExpectRows(Read("1 0 0 0 1 0 0 0 1 5 6 7"), Rows(X, Y, Z, Vector3(5, 6, 7)));
    ExpectRows(Read("{pos 1 2 3} {pos 4 5 6}"), Rows(X, Y, Z, Vector3(4, 5, 6)));
    // The Y angle comes first in the file: a tilt about Y by 90 degrees.
    ExpectRows(Read("{xform 1.5707964 0 0}"), Rows(Vector3(0, 0, -1), Y, Vector3(1, 0, 0)));
    EXPECT_FATAL(Read("{pos 1 2 3} {scale 2}"), "unexpected token");
}

TEST(SDLTypes, Rounding)
{
    EXPECT_FLOAT_EQ(RoundHalfAway(2.5f), 3.0f);
    EXPECT_FLOAT_EQ(RoundHalfAway(-2.5f), -3.0f);
    // Only 1 to 6 decimals round; the lines below show that 0 and 7 return the value as it is, so
    // 0 does not mean rounding to a whole number.
    EXPECT_NEAR(RoundToDecimals(2.345f, 2), 2.35f, 1e-6f);
    EXPECT_FLOAT_EQ(RoundToDecimals(2.345f, 0), 2.345f);
    EXPECT_FLOAT_EQ(RoundToDecimals(2.345f, 7), 2.345f);
    // Scaling 1e33 by 10^6 would exceed the float range, and 16777218 is already so large that
    // floats have no fractional part. Both must come back bit for bit.
    for (float large : {FLT_MAX, -3e38f, 1e33f, 16777218.0f})
        EXPECT_EQ(RoundToDecimals(large, 6), large);
}

// The body is a plain function pointer, so only lambdas without captures fit. The inner scope ends
// the writer before the stream is read.
std::string WriteText(void (*body)(eSDLWriter&))
{
    IO::eMemoryStream out;
    {
        eSDLWriter writer(out);
        body(writer);
    }
    return std::string(reinterpret_cast<const char*>(out.GetData()), size_t(out.GetLength()));
}

TEST(SDLTypes, PositionsAreWrittenToThreeDecimals)
{
    // -0.0005 rounds away from zero to -0.001, and 0.0004 becomes a bare 0 without trailing
    // decimals.
    EXPECT_EQ(WriteText([](eSDLWriter& w) { SDL::WritePos(w, Vector3(1.23456f, -0.0005f, 0.0004f)); }),
              "{pos 1.235 -0.001 0}\r\n");
}

// Writes a placement and reads it back. Negating one row makes the determinant negative, which
// rotation angles alone cannot express, so such a matrix has to be written as nxform and must
// still be mirrored afterwards.
TEST(SDLTypes, TransformsRoundTrip)
{
    struct Case
    {
        float a, b, g;
        bool mirrored;
    };
    const Case cases[] = {{0, 0, 0, false},         {0.7f, 0, 0, false},     {0.3f, 1.1f, -2.0f, false},
                          {3.0f, 3.14159f, 0, false}, {-1.2f, 0.5f, 2.5f, true}, {0, 0, 0, true}};
    for (const Case& c : cases) {
        Matrix34 m;
        SDL::MatrixFromAngles(m, c.a, c.b, c.g);
        if (c.mirrored)
            m.Y = -m.Y;
        m.T = Vector3(10.1234f, -5, 0.25f);
        IO::eMemoryStream out;
        {
            eSDLWriter writer(out);
            SDL::WriteTransform(writer, m);
        }
        const std::string text(reinterpret_cast<const char*>(out.GetData()), size_t(out.GetLength()));
        // The search is for nxform because xform is contained in both keywords.
        EXPECT_EQ(text.find("nxform") != std::string::npos, c.mirrored) << text;
        Matrix34 back = Read(text.c_str());
        // The text holds rounded numbers, so the match is only to about three decimals; 10.1234,
        // for instance, loses its last digit.
        ExpectRows(back, m, 3e-3f);
        EXPECT_TRUE(IsOrthonormal(back, 1e-3f));
        EXPECT_EQ(back.Determinant() < 0, c.mirrored);
    }
}

std::string WriteTransformText(const Matrix34& m)
{
    IO::eMemoryStream out;
    {
        eSDLWriter writer(out);
        SDL::WriteTransform(writer, m);
    }
    return std::string(reinterpret_cast<const char*>(out.GetData()), size_t(out.GetLength()));
}

// Rotations that are orthonormal only to float noise, with tilts near 0 and
// near pi, read back within the writer's three decimals.
TEST(SDLTypes, NoisyRotationsWithSmallTiltReadBack)
{
    // The first and third angles are ill-defined here; their sum is not.
    const Matrix34 almost = Rows(Vector3(1, 0, -3e-6f), Vector3(0, 1, 3e-7f), Vector3(3e-6f, 0, 1));
    // The temporary string lives until the end of the full expression, so the pointer from c_str()
    // stays valid while Read parses it.
    ExpectRows(Read(WriteTransformText(almost).c_str()), almost, 2e-3f);

    std::mt19937 random(5);
    std::uniform_real_distribution<float> angle(-3.14159f, 3.14159f);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    // Near a tilt of 0 only the sum of the outer angles is determined, near pi only their
    // difference. Matrices are therefore compared here, not angles.
    const float tilts[] = {0.0f, 1e-7f, 1e-6f, 3e-6f, 1e-5f, 1e-4f, 1e-3f, 0.3f, 3.14159f, 3.1415f, 3.14f};
    const float noises[] = {6e-8f, 3e-7f};
    float worst = 0;
    for (float tilt : tilts)
        for (float noise : noises)
            for (int i = 0; i < 60; ++i) {
                Matrix34 m;
                SDL::MatrixFromAngles(m, angle(random), tilt, angle(random));
                float* e = m.Data();
                for (int k = 0; k < 9; ++k)
                    e[k] += noise * unit(random);
                if (i % 2)
                    m.Y = -m.Y;
                // Confirms that the added noise stays at float level, so a failure further down is
                // not due to a bad input matrix.
                ASSERT_TRUE(IsOrthonormal(m, 2e-6f));
                const Matrix34 back = Read(WriteTransformText(m).c_str());
                for (int k = 0; k < 9; ++k)
                    worst = std::max(worst, std::fabs(back.Data()[k] - e[k]));
                EXPECT_EQ(back.Determinant() < 0, i % 2 == 1);
            }
    // Judged once over all 1320 matrices, so a failure reports the largest deviation.
    EXPECT_LT(worst, 2e-3f);
}

// Positions of any finite size are written and read back, never as 0.
TEST(SDLTypes, LargePositionsReadBack)
{
    TestSupport::LogCapture log;
    const float values[] = {3.4e35f, 1e36f, -5e37f, FLT_MAX, -FLT_MAX, 123456.789f};
    for (float v : values) {
        const Matrix34 back = Read(WriteTransformText(Rows(Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1),
                                                           Vector3(v, -v, 0.5f))).c_str());
        // The bound grows with the value, since a fixed one would be meaningless at FLT_MAX. For
        // 123456.789 it allows about 0.62.
        EXPECT_LE(std::fabs(back.T.x - v), std::fabs(v) * 5e-6f) << v;
        EXPECT_LE(std::fabs(back.T.y + v), std::fabs(v) * 5e-6f) << v;
        EXPECT_FLOAT_EQ(back.T.z, 0.5f);
    }
    // The capture covers the whole loop, so a number the reader rejected for any of the values
    // shows up here.
    EXPECT_FALSE(log.Contains("invalid floating number"));
}

TEST(SDLTypes, ScaledMatrixReadsBackUnscaled)
{
    Matrix34 m;
    // The text stores angles and no scale, so the factor 2 is lost and the result is compared with
    // the same rotation at scale 1.
    SDL::MatrixFromAngles(m, 0.4f, 0.2f, 0.1f, 2.0f);
    IO::eMemoryStream out;
    {
        eSDLWriter writer(out);
        SDL::WriteTransform(writer, m);
    }
    Matrix34 back = Read(std::string(reinterpret_cast<const char*>(out.GetData()), size_t(out.GetLength())).c_str());
    Matrix34 unit;
    SDL::MatrixFromAngles(unit, 0.4f, 0.2f, 0.1f);
    ExpectRows(back, unit, 3e-3f);
}

TEST(SDLTypes, MatricesRoundTrip)
{
    const float m43[12] = {1.0004f, 2, 3, 4, 5, 6, 7, 8, 9, -10.5f, 11.25f, 0.0126f};
    IO::eMemoryStream out;
    {
        eSDLWriter writer(out);
        SDL::WriteMatrix43(writer, m43);
        // Takes the first nine of the same twelve floats. Both matrices go into one stream, so
        // they have to be read back in the order they were written.
        SDL::WriteMatrix33(writer, m43);
    }
    const std::string text(reinterpret_cast<const char*>(out.GetData()), size_t(out.GetLength()));
    EXPECT_EQ(text.substr(0, 12), "\r\n1 2 3\r\n4 5");
    eSDLReader reader{eSDLSource{text}};
    float back43[12], back33[9];
    SDL::ReadMatrix43(reader, back43);
    SDL::ReadMatrix33(reader, back33);
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(back43[i], m43[i], 5e-4f);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(back33[i], m43[i], 5e-4f);
}

TEST(SDLTypes, IntegerOrColourText)
{
    // A plain number is taken as it is. Colours are stored with alpha in the top byte: a name and
    // six hex digits become opaque, and in the quoted eight-digit form the last byte is the alpha,
    // so 10203040 turns into 40102030.
    eSDLReader reader{eSDLSource{"255 yellow ff8000 \"0x10203040\""}};
    int32_t v = 0;
    SDL::ReadIntegerOrText(reader, v);
    EXPECT_EQ(v, 255);
    SDL::ReadIntegerOrText(reader, v);
    EXPECT_EQ(uint32_t(v), 0xFFFFFF00u);
    SDL::ReadIntegerOrText(reader, v);
    EXPECT_EQ(uint32_t(v), 0xFFFF8000u);
    SDL::ReadIntegerOrText(reader, v);
    EXPECT_EQ(uint32_t(v), 0x40102030u);
}

TEST(SDLTypes, Orthonormal)
{
    Matrix34 m;
    EXPECT_TRUE(IsOrthonormal(m, 1e-4f));
    m.X = Vector3(1.01f, 0, 0);
    EXPECT_FALSE(IsOrthonormal(m, 1e-4f));
    EXPECT_TRUE(IsOrthonormal(m, 0.03f));
    m = Matrix34();
    // The length of this row is off by only about 0.005, so it is the dot product of 0.1 with X
    // that exceeds the tolerance of 0.05.
    m.Y = Vector3(0.1f, 1, 0);
    EXPECT_FALSE(IsOrthonormal(m, 0.05f));
}

} // namespace
