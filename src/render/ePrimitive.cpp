/*
 * Carries out a queued draw of a mesh range, one pass at a time, and keeps count of the mesh and
 * material it holds. Execute picks its vertex input by the flag that SetVertexFormat and
 * SetVertexKind switch, then runs the passes through the material and DrawMesh. Two console
 * switches and a pass blend override shared by the materials can change those passes from outside
 * the primitive. The packing helpers at the end convert between float colours and ARGB words.
 */
#include "render/ePrimitive.h"

#include "core/eConsoleVar.h"
#include "render/eLayer.h"
#include "render/eMaterial.h"
#include "render/ePrimitivePool.h"
#include "render/eRenderDevice.h"
#include "render/eSurface.h"
#include "render/eVertexDeclarations.h"

#include <new>

namespace Render {

Core::eConsoleVarBool r_modeSimple("r_modeSimple", false, "every textured draw shows the plain dummy texture");

namespace {
eSurface* g_simpleModeTexture = nullptr;

template <class T> void AddReference(T* object)
{
    if (object)
        object->AddRef();
}
} // namespace

Core::eConsoleVarBool& SkipPass0Variable()
{
    static Core::eConsoleVarBool variable("r_skipPass0", false, "multi-pass draws skip their first pass",
                                          Core::eConsoleVar::Now);
    return variable;
}

void SetSimpleModeTexture(eSurface* surface)
{
    eRefPtr<eSurface>::Assign(g_simpleModeTexture, surface);
}

void* ePrimitive::operator new(size_t size)
{
    // A class derived with fields of its own does not fit a slot.
    if (size != sizeof(ePrimitive))
        return ::operator new(size);
    return ePrimitivePool::Global().Allocate();
}

void ePrimitive::operator delete(void* memory, size_t size) noexcept
{
    if (!memory)
        return;
    // The destructor is virtual, so size is that of the object's real class, and this test returns
    // the memory to the allocator that operator new took it from.
    if (size != sizeof(ePrimitive)) {
        ::operator delete(memory);
        return;
    }
    ePrimitivePool::Global().Release(memory);
}

// Each field is listed by hand: one added to the class and forgotten here would silently get its
// default in every copy. The lights, subMesh and vertexShader pointers are copied without a count,
// so what they point to must outlast the copy too.
ePrimitive::ePrimitive(const ePrimitive& other)
    : eOperation(other),
      ePrimitiveRange(other),
      world(other.world),
      lights(other.lights),
      subMesh(other.subMesh),
      textureFactor(other.textureFactor),
      opacity(other.opacity),
      shadowSlot(other.shadowSlot),
      stateKey(other.stateKey),
      passCount(other.passCount),
      materialParam(other.materialParam),
      flags(other.flags),
      depthKey(other.depthKey),
      blendOverride(other.blendOverride),
      rimStep(other.rimStep),
      rimDepth(other.rimDepth),
      vertexFormat(other.vertexFormat),
      vertexShader(other.vertexShader),
      m_vertexKind(other.m_vertexKind),
      m_mesh(other.m_mesh),
      m_material(other.m_material)
{
    // The initialisers copied bare pointers; without these two calls both destructors would drop
    // the same single reference.
    AddReference(m_mesh);
    AddReference(m_material);
}

ePrimitive::~ePrimitive()
{
    SetMaterial(nullptr);
    SetMesh(nullptr);
}

void ePrimitive::SetMaterial(eMaterial* material)
{
    eRefPtr<eMaterial>::Assign(m_material, material);
}

void ePrimitive::SetMesh(eMesh* mesh)
{
    eRefPtr<eMesh>::Assign(m_mesh, mesh);
}

void ePrimitive::SetVertexFormat(uint32_t code)
{
    // The stored kind stays, but Execute ignores it while the flag is clear.
    flags &= uint16_t(~Declaration);
    vertexFormat = code;
}

void ePrimitive::SetVertexKind(int kind)
{
    flags |= Declaration;
    // A kind without elements leaves the earlier one in force: 3 followed by 9 still draws with
    // declaration 3.
    if (VertexKindElements(kind))
        m_vertexKind = kind;
}

Gfx::eVertexDeclaration* ePrimitive::GetVertexDeclaration() const
{
    return VertexKindDeclaration(m_vertexKind);
}

void ePrimitive::Execute(ePipeline& pipeline)
{
    eRenderDevice* device = RenderDevice();
    if (!device)
        return;
    if (flags & Declaration)
        device->SetVertexDeclaration(GetVertexDeclaration());
    else
        device->SetFVF(vertexFormat);
    const bool skipPass0 = SkipPass0Variable().value;
    device->SetVertexShader(vertexShader);
    // The override outlives this primitive, so the value found here is put back after the last
    // pass. A zero blendOverride leaves an outer override working.
    const int outerBlend = eMaterial::GetPassBlendOverride();
    if (blendOverride)
        eMaterial::SetPassBlendOverride(blendOverride);
    for (int pass = 0; pass < passCount; ++pass) {
        if (m_material)
            m_material->Apply(pass, *this);
        // Placed after Apply so that the plain texture is the last one set on stages 0 to 2 before
        // the draw.
        if (r_modeSimple.value && layer != LayerDialog && layer != LayerNone) {
            Gfx::eBaseTexture* plain = g_simpleModeTexture ? g_simpleModeTexture->GetDXTexture() : nullptr;
            for (uint32_t stage : {0u, 1u, 2u})
                device->SetTexture(stage, plain);
        }
        // A pass whose shader variant does not exist draws nothing.
        const bool drawable = !m_material || device->HasShaders();
        // A single-pass primitive ignores the switch, or it would vanish. A skipped pass still
        // goes through Apply and AfterPass, so the material sees the full sequence.
        if (drawable && !(pass == 0 && skipPass0 && passCount > 1))
            DrawMesh(pipeline);
        if (m_material)
            m_material->AfterPass(pass, *this);
    }
    eMaterial::SetPassBlendOverride(outerBlend);
}

void ePrimitive::DrawMesh(ePipeline& pipeline)
{
    // A primitive without a mesh has nothing to draw.
    if (m_mesh)
        m_mesh->Draw(&pipeline, *this);
}

uint32_t PackColor(float r, float g, float b, float a)
{
    // Values outside 0..1 saturate instead of wrapping through an undefined conversion.
    auto byte = [](float value) {
        // NaN fails both comparisons and becomes 0. The conversion truncates: 0.5 gives 127.5 and
        // so 127, which makes (1, 0.5, 0, 1) pack to 0xFFFF7F00.
        const float clamped = value > 1.0f ? 1.0f : value > 0.0f ? value : 0.0f;
        return uint32_t(clamped * 255.0f);
    };
    return byte(a) << 24 | byte(r) << 16 | byte(g) << 8 | byte(b);
}

eColorFloats UnpackColor(uint32_t argb)
{
    constexpr float kScale = 0.003921569f;
    return {float(argb >> 16 & 0xFF) * kScale, float(argb >> 8 & 0xFF) * kScale, float(argb & 0xFF) * kScale,
            float(argb >> 24) * kScale};
}

} // namespace Render
