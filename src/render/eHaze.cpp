/*
 * Computes the haze range and hands it to the device as linear vertex fog. The setters keep the
 * base range in order, Update derives the working range from it, and Apply sends that range out
 * for one primitive at a time. Update must run after a change of base distance, clip factor or
 * camera zoom, and before the Apply calls that should see it.
 */
#include "render/eHaze.h"

#include "core/eConsoleVar.h"
#include "render/eCamera.h"
#include "render/eMaterial.h"
#include "render/ePrimitive.h"
#include "render/eRenderDevice.h"
#include "render/eRenderOptions.h"
#include "render/eShaderRegisters.h"

#include <algorithm>
#include <cmath>

namespace Render {

Core::eConsoleVarInt r_hazeBoundaryDistance("r_hazeBoundaryDistance", 500,
                                            "third component of the haze's vertex-shader constant");
Core::eConsoleVarBool r_hazeForScreenshots("r_hazeForScreenshots", false, "the haze ignores the camera's zoom");

namespace {
constexpr uint32_t kBlack = 0xFF000000;
} // namespace

// An inverted range is mended by moving the far end: near 500 with far 300 gives far 501. m_far
// itself keeps its old value until Update.
void eHaze::OnNearChanged()
{
    if (!(m_baseNear < m_baseFar))
        m_baseFar = m_baseNear + 1.0f;
    m_near = m_baseNear;
}

void eHaze::OnFarChanged()
{
    if (!(m_baseNear < m_baseFar))
        m_baseNear = m_baseFar - 1.0f;
    m_far = m_cameraFar = m_baseFar;
}

void eHaze::SetBaseNear(float distance)
{
    if (distance == m_baseNear)
        return;
    m_baseNear = distance;
    OnNearChanged();
}

void eHaze::SetBaseFar(float distance)
{
    if (distance == m_baseFar)
        return;
    m_baseFar = distance;
    OnFarChanged();
}

// Both ends are scaled first and then moved by the same offset. With camera distance 1500, minimum
// 1000, clip factor 0.5 and base range 1000 to 4000, the offset is 500 and the range 1000 to 2500.
void eHaze::Update()
{
    float offset = 0.0f;
    float minimum = 0.0f;
    if (!r_hazeForScreenshots.value && CurrentCamera && HazeServices().minimumCameraDistance &&
        HazeServices().minimumCameraDistance(minimum))
        offset = std::max(0.0f, CurrentCamera->GetDistance() - minimum);
    const float clip = GetClipFactor();
    m_near = offset + m_baseNear * clip;
    m_far = m_cameraFar = offset + m_baseFar * clip;
}

void eHaze::Apply(const ePrimitive& primitive)
{
    eRenderDevice* device = RenderDevice();
    if (!device)
        return;
    const bool on = IsOn();
    device->SetRenderState(Gfx::RS_FOGENABLE, on ? 1 : 0);
    if (!on)
        return;
    // An object-space primitive's shaders measure the haze distance in its
    // object space: the range goes there too, in object units.
    float scale = 1.0f;
    if (primitive.flags & ePrimitive::ObjectSpace) {
        // The X axis length stands for the scale of the whole object. At length 2 a range of 1000
        // to 3000 becomes 500 to 1500.
        const float length = primitive.world.X.Length();
        if (length > 0.0f && std::isfinite(length))
            scale = 1.0f / length;
    }
    const float constant[4] = {1.0f / (m_far * scale - m_near * scale), m_far * scale,
                               float(r_hazeBoundaryDistance.value), 0.0f};
    device->SetVertexShaderConstants(Registers::VSHaze, constant, 1);
    const eMaterial* material = primitive.GetMaterial();
    // Added light has to fade to black, because adding the haze colour would brighten what lies
    // behind.
    const bool toBlack = material && eMaterial::IsAdditiveMode(material->GetBlendMode());
    device->SetRenderState(Gfx::RS_FOGCOLOR, toBlack ? kBlack : m_colour);
    device->SetRenderState(Gfx::RS_FOGVERTEXMODE, Gfx::FOG_LINEAR);
    device->SetRenderState(Gfx::RS_RANGEFOGENABLE, 1);
}

void eHaze::Reset()
{
    *this = eHaze();
}

eHaze& Haze()
{
    static eHaze haze;
    return haze;
}

void DisableFog()
{
    if (eRenderDevice* device = RenderDevice())
        device->SetRenderState(Gfx::RS_FOGENABLE, 0);
}

eHazeServices& HazeServices()
{
    static eHazeServices services;
    return services;
}

} // namespace Render
