/*
 * Reads and writes positions, placements, bare matrices and colours as text tokens, and holds the
 * rounding and orthonormality helpers. ReadTransform picks the bare or the block form from the
 * first token, then fills rows and position separately. WriteTransform emits the block form,
 * turning a mirrored matrix into a proper rotation before taking its angles, and ReadTransform
 * reverses that flip. Reader and writer must keep the same token order, above all b, a, g for the
 * angles.
 */
#include "geometry/eSDLTypes.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eRGBAColor.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "geometry/eMatrix.h"
#include "geometry/eQuaternion.h"

#include <cmath>

namespace {

// The 3x3 determinant in the order the mirrored-placement test uses.
float Determinant(const Matrix34& m)
{
    // The triple product of the rows: positive for a right-handed set, negative for a mirrored
    // one, zero when the rows lie in one plane.
    return (m.X.x * m.Y.y - m.X.y * m.Y.x) * m.Z.z + (m.Y.x * m.X.z - m.X.x * m.Y.z) * m.Z.y +
           (m.X.y * m.Y.z - m.Y.y * m.X.z) * m.Z.x;
}

// In double: v * 1000 overflows a float from 3.4e35 on.
float Rounded(float v)
{
    const double scaled = double(v) * 1000.0;
    // Halves go away from zero on both sides: 0.0625 gives 62.5, then 63, then 0.063, and -0.0625
    // gives -0.063.
    return float((scaled >= 0.0 ? std::floor(scaled + 0.5) : std::ceil(scaled - 0.5)) * 0.001);
}

void WriteRounded(eSDLWriter& writer, float v)
{
    writer.WriteFloat(Rounded(v));
}

// The text holds only x, y and z; w follows from unit length. The positive root loses nothing, as
// q and -q are the same rotation. fabs keeps the root real when rounded input makes the squares
// sum to slightly over 1. Only the rows are written, so a position read earlier survives.
void FromQuaternion(Matrix34& m, float x, float y, float z)
{
    const float w = std::sqrt(std::fabs(1.0f - x * x - y * y - z * z));
    Quaternion(w, x, y, z).ToMatrix(m);
}

} // namespace

float RoundHalfAway(float x)
{
    // A single floor(x + 0.5) would take -2.5 to -2, while 2.5 goes to 3; the split keeps both
    // signs symmetric.
    return x >= 0.0f ? std::floor(x + 0.5f) : std::ceil(x - 0.5f);
}

float RoundToDecimals(float x, int n)
{
    static const float kPowers[] = {10.0f, 100.0f, 1000.0f, 10000.0f, 100000.0f, 1000000.0f};
    // From 2^23 on a float is whole already; scaling it could only overflow.
    if (n < 1 || n > 6 || std::fabs(x) >= 8388608.0f)
        return x;
    // The test above keeps the index within the table: n = 3 picks 1000.
    const float p = kPowers[n - 1];
    return RoundHalfAway(x * p) / p;
}

// Lengths are compared squared, so a tolerance of 0.01 lets a row be off by about 0.005.
// Handedness is not tested, so a mirrored frame passes. The dot tests are strict: a tolerance of 0
// always gives false.
bool IsOrthonormal(const Matrix34& m, float tolerance)
{
    const Vector3* rows[3] = {&m.X, &m.Y, &m.Z};
    for (const Vector3* r : rows)
        if (std::fabs(r->LengthSq() - 1.0f) > tolerance)
            return false;
    return std::fabs(Vector3::Dot(m.X, m.Y)) < tolerance && std::fabs(Vector3::Dot(m.X, m.Z)) < tolerance &&
           std::fabs(Vector3::Dot(m.Y, m.Z)) < tolerance;
}

namespace SDL {

void MatrixFromAngles(Matrix34& m, float a, float b, float g, float s)
{
    Matrix3::FromEulerZYZ(m, Vector3(a, b, g), s);
}

void MatrixToAngles(const Matrix34& m, float& a, float& b, float& g, float& s)
{
    // The shared decomposition peels the turns off one after the other, so
    // the noise of a small tilt moves only the split between a and g, never
    // their sum, and every orthonormal matrix reads back within rounding.
    Vector3 angles;
    // The matrix must not be mirrored, since no three turns rebuild a reflection; WriteTransform
    // flips Y beforehand for that reason.
    Matrix3::ToEulerZYZ(m, angles, s);
    a = angles.x;
    b = angles.y;
    g = angles.z;
}

eSDLReader& ReadMatrix33(eSDLReader& reader, float values[9])
{
    for (int i = 0; i < 9; ++i)
        values[i] = reader.ReadFloat();
    return reader;
}

eSDLReader& ReadMatrix43(eSDLReader& reader, float values[12])
{
    for (int i = 0; i < 12; ++i)
        values[i] = reader.ReadFloat();
    return reader;
}

eSDLReader& ReadTransform(eSDLReader& reader, Matrix34& matrix)
{
    // Without a block start the placement is twelve numbers: rows X, Y and Z, then the position.
    if (!reader.Peek(SDL::kBlockStart)) {
        float v[12];
        ReadMatrix43(reader, v);
        matrix = Matrix34(Vector3(v[0], v[1], v[2]), Vector3(v[3], v[4], v[5]), Vector3(v[6], v[7], v[8]),
                          Vector3(v[9], v[10], v[11]));
        return reader;
    }
    // Starting from identity gives a missing block its default. The position and the rotation
    // blocks write different members, so their order is free; of two rotation blocks the later one
    // wins.
    matrix = Matrix34();
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        const std::string name = reader.ReadIdentifier(true);
        if (name == "pos") {
            // Declarators are evaluated left to right; reads placed directly in the Vector3 call
            // would have no fixed order and could swap coordinates.
            float x = reader.ReadFloat(), y = reader.ReadFloat(), z = reader.ReadFloat();
            matrix.T = Vector3(x, y, z);
        } else if (name == "xform" || name == "nxform") {
            // The tilt b comes first in the text, but MatrixFromAngles takes a first.
            float b = reader.ReadFloat(), a = reader.ReadFloat(), g = reader.ReadFloat();
            MatrixFromAngles(matrix, a, b, g);
            if (name == "nxform")
                matrix.Y = -matrix.Y;
        } else if (name == "qnion") {
            float x = reader.ReadFloat(), y = reader.ReadFloat(), z = reader.ReadFloat();
            FromQuaternion(matrix, x, y, z);
        } else {
            reader.RaiseError("eSDLTypes", __LINE__, "unexpected token");
        }
        reader.ReadBlockEnd();
    }
    return reader;
}

eSDLReader& ReadIntegerOrText(eSDLReader& reader, int32_t& value)
{
    const eSDLLexer& token = reader.ReadToken(0);
    // The range covers signed and unsigned 32-bit spellings, and the cast through uint32_t keeps
    // the bits: 4294967295 and -1 both store -1.
    if (token.Kind() == SDL::kInteger)
        value = int32_t(uint32_t(reader.CheckedInteger(INT32_MIN, UINT32_MAX)));
    else
        value = int32_t(ColorFromText(token.Text().c_str()).AsWord());
    return reader;
}

Vector3 ReadVector3(eSDLReader& reader)
{
    Vector3 v;
    v.x = reader.ReadFloat();
    v.y = reader.ReadFloat();
    v.z = reader.ReadFloat();
    return v;
}

eSDLWriter& WritePos(eSDLWriter& writer, const Vector3& p)
{
    writer.Apply(eSDLWriter::BlockStart);
    writer.WriteWord("pos");
    WriteRounded(writer, p.x);
    WriteRounded(writer, p.y);
    WriteRounded(writer, p.z);
    writer.Apply(eSDLWriter::BlockEndLine);
    return writer;
}

eSDLWriter& WriteTransform(eSDLWriter& writer, const Matrix34& matrix)
{
    writer.Apply(eSDLWriter::EndLine);
    WritePos(writer, matrix.T);
    Matrix34 rotation = matrix;
    // Written as a negated test so that a zero or NaN determinant also counts as mirrored.
    const bool mirrored = !(Determinant(matrix) > 0.0f);
    if (mirrored)
        rotation.Y = -rotation.Y;
    float a, b, g, s;
    MatrixToAngles(rotation, a, b, g, s);
    writer.Apply(eSDLWriter::BlockStart);
    writer.WriteWord(mirrored ? "nxform" : "xform");
    // Angles are in radians with three decimals, so each can move by up to about 0.0005 on saving.
    // The block holds no scale.
    WriteRounded(writer, b);
    WriteRounded(writer, a);
    WriteRounded(writer, g);
    writer.Apply(eSDLWriter::BlockEndLine);
    return writer;
}

eSDLWriter& WriteMatrix33(eSDLWriter& writer, const float values[9])
{
    for (int row = 0; row < 3; ++row) {
        writer.Apply(eSDLWriter::EndLine);
        for (int i = 0; i < 3; ++i)
            WriteRounded(writer, values[row * 3 + i]);
    }
    writer.Apply(eSDLWriter::EndLine);
    return writer;
}

// The fourth row, values[9] to values[11], is where ReadTransform's bare form expects the
// position.
eSDLWriter& WriteMatrix43(eSDLWriter& writer, const float values[12])
{
    for (int row = 0; row < 4; ++row) {
        writer.Apply(eSDLWriter::EndLine);
        for (int i = 0; i < 3; ++i)
            WriteRounded(writer, values[row * 3 + i]);
    }
    writer.Apply(eSDLWriter::EndLine);
    return writer;
}

} // namespace SDL
