// The one register map of every material's shaders: which constant
// register (four floats) carries what. The GLSL sees them as the uniform
// arrays c[] of its stage, so these numbers are the indices there.
// Matrices go as rows of their transpose (three rows for a 3x4 transform).
#pragma once

#include <cstdint>

struct Matrix34;

namespace Render {
namespace Registers {

// Vertex stage.
constexpr uint32_t VSSunDirection = 1;   // towards the sun, w = 1
constexpr uint32_t VSSunColour = 2;
constexpr uint32_t VSAmbient = 3;        // w: a decal's texture-factor alpha
constexpr uint32_t VSHaze = 4;           // 1 / (far - near), far, boundary distance, 0
constexpr uint32_t VSHazeLimits = 5;     // map rectangle x0, y0, x1, y1
constexpr uint32_t VSCamera = 6;         // w = 1
constexpr uint32_t VSTextureMatrix = 7;  // two rows: the texture matrix's first two columns
constexpr uint32_t VSViewProjection = 9; // four rows
constexpr uint32_t VSWorld = 13;         // three rows; skinned: bone slots of three rows from here
constexpr uint32_t VSWind = 16;
constexpr uint32_t VSLights = 19;        // four rows per light of the pass
constexpr uint32_t VSSkinLights = 88;    // the same for skinned vertices
constexpr uint32_t VSFogMap = 96;        // four rows: world to fog-map coordinates, clear of the bones
constexpr uint32_t VSShadowMatrix = 88;  // four rows, pass 0 of a shadow receiver
constexpr uint32_t VSInverseWorld = 92;  // three rows: a skinned bump primitive's object space
constexpr uint32_t VSWaterSun = 1;       // towards the sun, w: the water's phase
constexpr uint32_t VSEnvironment = 16;   // three rows: object space to the water's cube map

// Pixel stage.
constexpr uint32_t PSSunColour = 1;      // pass 0 of a shadow receiver
constexpr uint32_t PSTextureFactor = 2;
constexpr uint32_t PSMorphFirst = 3;     // also the envmap amount without a mask
constexpr uint32_t PSMorphSecond = 4;
constexpr uint32_t PSFogAmount = 6;
constexpr uint32_t PSFogBrightness = 7;
constexpr uint32_t PSSaturation = 10;
// The bump-specular kind.
constexpr uint32_t PSAmbient = 4;        // or the light's colour in a further pass
constexpr uint32_t PSSpecular = 3;       // w: the specular power
constexpr uint32_t PSSunDirection = 5;   // towards the sun in object space, w = 1
// The water kind.
constexpr uint32_t PSEnvAmount = 3;
constexpr uint32_t PSWaterFactor = 4;
constexpr uint32_t PSWaterColour = 5;
constexpr uint32_t PSReflectionProjection = 6; // four rows: world to the reflection target

} // namespace Registers

// The world matrix into the world rows.
void SetWorldConstants(const Matrix34& world);

class ePrimitive;
// Sun flags of SetLightConstants: the sun's constants (pass 0), turned by the world matrix.
constexpr int kSunPass0 = 0x1;
constexpr int kSunTurned = 0x2;
// The constants of one pass's lights (count of them from first in the
// primitive's list), the sun's with kSunPass0; in object space for
// primitives flagged so.
void SetLightConstants(const ePrimitive& primitive, int sunFlags, int first, int count, int vertexType);
// The first two columns of a 4x4 row-major texture matrix, the identity for none.
void SetTextureMatrixConstants(const float* matrix);
class ePrimitive;
// The current camera's eye (in the primitive's object space when it asks
// for that) into the camera register; nothing while drawing depth only.
void SetEyeConstant(const ePrimitive& primitive);

} // namespace Render
