/*
 * Packs matrices and vectors into rows of four floats and sends them to the vertex shader's fixed
 * registers. Without a render device the uploads do nothing.
 */
#include "visuals/eMeshConstants.h"

#include "render/eRenderDevice.h"

#include <algorithm>

namespace Visuals {

void eBoneConstants::Set(int slot, const Matrix34& matrix)
{
    // An out-of-range slot is ignored; the row array ends at kMaxBoneSlots.
    if (slot < 0 || slot >= kMaxBoneSlots)
        return;
    Matrix34::TransposeToRows(m_rows + size_t(slot) * 12, matrix);
    // Upload sends one block from slot 0: setting only slot 4 sends 5 slots, 15 registers.
    m_used = std::max(m_used, slot + 1);
}

uint32_t eBoneConstants::Upload() const
{
    eRenderDevice* device = RenderDevice();
    if (!device || m_used == 0)
        return 0;
    const uint32_t registers = uint32_t(m_used) * 3;
    device->SetVertexShaderConstants(kBoneRegister, m_rows, registers);
    return registers;
}

void UploadWind(const float wind[4])
{
    if (eRenderDevice* device = RenderDevice())
        device->SetVertexShaderConstants(kWindRegister, wind, 1);
}

void UploadTextureTransform(const Matrix44& matrix)
{
    // Column c gathers elements c, 4 + c, 8 + c and 12 + c of the matrix.
    float columns[8];
    for (int c = 0; c < 2; ++c)
        for (int r = 0; r < 4; ++r)
            columns[c * 4 + r] = matrix.m[r * 4 + c];
    if (eRenderDevice* device = RenderDevice())
        device->SetVertexShaderConstants(kTextureTransformRegister, columns, 2);
}

void UploadObjectMatrix(const Matrix34& matrix)
{
    float rows[12];
    Matrix34::TransposeToRows(rows, matrix);
    if (eRenderDevice* device = RenderDevice())
        device->SetVertexShaderConstants(kBoneRegister, rows, 3);
}

} // namespace Visuals
