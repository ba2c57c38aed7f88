// Text forms of the compound values that recur in structured text files:
// positions, placements (rotation and position), bare 3x3 and 3x4 matrices and
// colours, with the rounding their writers apply so saved files stay short and
// stable (three decimals). Plain functions; the reader and writer are the
// caller's, on the caller's thread.
#pragma once

#include <cstdint>

class eSDLReader;
class eSDLWriter;
struct Matrix34;
struct Vector3;

namespace SDL {

// A placement: twelve bare numbers, or blocks {pos x y z}, {xform b a g},
// {nxform b a g} and {qnion x y z} in any order over the identity placement.
eSDLReader& ReadTransform(eSDLReader& reader, Matrix34& matrix);
eSDLReader& ReadMatrix33(eSDLReader& reader, float values[9]);
eSDLReader& ReadMatrix43(eSDLReader& reader, float values[12]);
// Three bare numbers: x, y, z.
Vector3 ReadVector3(eSDLReader& reader);
// An integer token, or any other token's text read as a colour.
eSDLReader& ReadIntegerOrText(eSDLReader& reader, int32_t& value);

eSDLWriter& WritePos(eSDLWriter& writer, const Vector3& position);
// The position block and the rotation as xform, or nxform when mirrored.
eSDLWriter& WriteTransform(eSDLWriter& writer, const Matrix34& matrix);
eSDLWriter& WriteMatrix33(eSDLWriter& writer, const float values[9]);
eSDLWriter& WriteMatrix43(eSDLWriter& writer, const float values[12]);

// The 3x3 part as Rz(a) * Ry(b) * Rz(g), scaled by s; the position is kept.
void MatrixFromAngles(Matrix34& matrix, float a, float b, float g, float s = 1.0f);
// Angles and scale that rebuild the 3x3 part of a scaled rotation.
void MatrixToAngles(const Matrix34& matrix, float& a, float& b, float& g, float& s);

} // namespace SDL

// floor(x + 0.5) from zero up, ceil(x - 0.5) below.
float RoundHalfAway(float x);
// x rounded to n decimals for n from 1 to 6; any other n returns x.
float RoundToDecimals(float x, int n);
// Rows of unit length and pairwise orthogonal, within the tolerance.
bool IsOrthonormal(const Matrix34& matrix, float tolerance);
