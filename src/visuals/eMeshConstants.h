// The vertex constants that meshes hand to their shaders, written in one
// place so that the shaders' register map is kept by one module.
//
// Registers (four floats each): 7 and 8 the texture transform's first two
// columns; 13 onward the bone matrices, three rows per slot (slot 0 is the
// world matrix of the drawn object); 16 the wind vector. Matrices are
// row-vector 3x4 transforms sent as three rows of four (TransposeToRows).
// Drawing thread only.
#pragma once

#include "geometry/eMatrix.h"

#include <cstdint>

namespace Visuals {

constexpr uint32_t kTextureTransformRegister = 7;
constexpr uint32_t kBoneRegister = 13;
constexpr uint32_t kWindRegister = 16;
// The vertex stage has 256 registers: slots above this do not fit.
constexpr int kMaxBoneSlots = (256 - int(kBoneRegister)) / 3;

// Collects bone matrices by slot and uploads the slots used, from slot 0.
class eBoneConstants
{
public:
    void Set(int slot, const Matrix34& matrix);
    // (highest slot + 1) x 3 registers from register 13; 0 when none was set.
    uint32_t Upload() const;
    int SlotsUsed() const { return m_used; }
    const float* Rows() const { return m_rows; }

private:
    float m_rows[kMaxBoneSlots * 12] = {};
    int m_used = 0;
};

void UploadWind(const float wind[4]);
// The first two columns of the row-vector 4x4 texture matrix.
void UploadTextureTransform(const Matrix44& matrix);
// A 3x4 transform as a 4x4 matrix transposed, its first three rows from register 13.
void UploadObjectMatrix(const Matrix34& matrix);

} // namespace Visuals
