// The queued draw of part of a video mesh with a material and a world matrix.
//
// A frame primitive comes from the primitive pool (operator new) and goes
// back to it when its layer is cleared; a primitive kept inside another
// object (a view's template, a render target's quad) is an ordinary member
// and never touches the pool. The mesh and the material are counted
// references: setting one adds a reference to the new object and drops the
// old one; a copy adds one to each. Execute sets the vertex input and the
// vertex shader, then draws each pass between the material's Apply and
// AfterPass; the per-layer states around it are the layer's. Drawing thread
// only.
#pragma once

#include "geometry/eMatrix.h"
#include "render/eOperation.h"
#include "render/eVideoMesh.h"

#include <cstddef>
#include <cstdint>

class eSurface;

namespace Gfx {
class eVertexDeclaration;
class eVertexShader;
} // namespace Gfx

namespace Render {

class eMaterial;

// The draw range (base vertex, first primitive, primitive count, lowest
// vertex, vertex count) is the mesh's ePrimitiveRange part.
class ePrimitive : public eOperation, public ePrimitiveRange
{
public:
    // Flag bits.
    static constexpr uint16_t CullCounterClockwise = 0x1;
    static constexpr uint16_t CullClockwise = 0x2;
    static constexpr uint16_t UseTextureFactor = 0x10;
    static constexpr uint16_t Lit = 0x20;
    static constexpr uint16_t ObjectSpace = 0x40;
    static constexpr uint16_t Declaration = 0x800;
    // A rim copy of an outlined figure on the silhouette layer: drawn flat
    // where nothing nearer covers it, so the figure itself stays on top.
    static constexpr uint16_t OutlineRim = 0x4000;
    // The render-environment record of the sun itself.
    static constexpr int32_t kSunSlot = 9;

    static void* operator new(size_t size);
    static void operator delete(void* memory, size_t size) noexcept;
    // Members and placement constructions stay possible and never touch the pool.
    static void* operator new(size_t, void* where) noexcept { return where; }
    static void operator delete(void*, void*) noexcept {}

    ePrimitive() = default;
    ePrimitive(const ePrimitive& other);
    ePrimitive& operator=(const ePrimitive&) = delete;
    // Drops the material, then the mesh.
    ~ePrimitive() override;

    int Kind() const override { return KindPrimitive; }
    void Execute(ePipeline& pipeline) override;

    void SetMaterial(eMaterial* material);
    void SetMesh(eMesh* mesh);
    eMaterial* GetMaterial() const { return m_material; }
    eMesh* GetMesh() const { return m_mesh; }

    // An FVF code; clears the declaration flag.
    void SetVertexFormat(uint32_t code);
    // Sets the declaration flag; kinds 1 to 7 also take the matching built-in
    // declaration (eVertexDeclarations.h), any other kind only the flag.
    void SetVertexKind(int kind);
    // The built-in declaration of the kind last set, as the device holds it now.
    Gfx::eVertexDeclaration* GetVertexDeclaration() const;
    int GetVertexKind() const { return m_vertexKind; }
    uint32_t GetVertexFormat() const { return vertexFormat; }

    Matrix34 world = Matrix34::Identity;
    // A 16-bit count followed by that many light indices (read with flag Lit).
    const uint16_t* lights = nullptr;
    // The mesh's sub-mesh entry being drawn; set and read by the mesh draw.
    const void* subMesh = nullptr;
    uint32_t textureFactor = 0; // ARGB, with flag UseTextureFactor
    float opacity = 1.0f;
    int32_t shadowSlot = kSunSlot;
    uint16_t stateKey = 0;
    uint16_t passCount = 1;
    int16_t materialParam = 0;
    uint16_t flags = 0;
    uint16_t depthKey = 65535;
    // The blend mode its passes draw with in place of the material's; 0: the material's.
    uint8_t blendOverride = 0;
    // A rim copy's direction (1 to 8 around the figure, 0 none) and how far
    // behind the figure it is set, in world units; the silhouette layer
    // shifts it on the screen as it draws it.
    uint8_t rimStep = 0;
    float rimDepth = 0.0f;
    uint32_t vertexFormat = 0;
    Gfx::eVertexShader* vertexShader = nullptr;

protected:
    // One pass's draw: the mesh's indexed draw of the range.
    virtual void DrawMesh(ePipeline& pipeline);

private:
    // The kind stands beside the FVF code and names its declaration: a view's
    // template outlives device resets and device changes, which remake the
    // declarations, so the pointer is looked up when the primitive draws.
    int m_vertexKind = 0;
    eMesh* m_mesh = nullptr;
    eMaterial* m_material = nullptr;
};

// Four floats r, g, b, a to the bytes b, g, r, a, each the integer part of value x 255.
uint32_t PackColor(float r, float g, float b, float a);
struct eColorFloats
{
    float r, g, b, a;
};
// Each byte x 1/255.
eColorFloats UnpackColor(uint32_t argb);

extern Core::eConsoleVarOf<bool> r_modeSimple;
// Linked into the console list the first time any primitive executes.
Core::eConsoleVarOf<bool>& SkipPass0Variable();

// The plain texture every textured draw shows under r_modeSimple (the render
// options load it; null draws untextured).
void SetSimpleModeTexture(eSurface* surface);

} // namespace Render
