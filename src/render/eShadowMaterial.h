// Both sides of the shadow map. Casting: the one shadow render material
// with which the caster layer draws every record into the map, choosing
// the record's variant of the effect "shadow/sm" and the depth, alpha-test
// and colour-write states the mode needs. Receiving: which primitives
// receive, and the map with its texture matrix bound to stage 3 for pass 0
// of a receiving primitive.
//
// The 2 pixel and 32 vertex variants are made with the shadow resources,
// never while drawing. A variant that does not compile is the shader
// cache's warning and stays empty; a record whose variant is empty draws no
// shadow. Drawing thread only.
#pragma once

#include "render/eMaterial.h"
#include "render/eShadows.h"

namespace Core {
template <class T> class eConsoleVarOf;
}
namespace Gfx {
class ePixelShader;
class eVertexShader;
} // namespace Gfx

namespace Render {

class eMacroList;

namespace Shadow {

constexpr int kPixelShaders = 2;
constexpr int kVertexShaders = 32;

// Vertex kind k (0 to 3), opaque o, smooth s (source layer 2 or 3), compressed normals c.
constexpr int VertexShaderIndex(int k, int o, int s, int c) { return 8 * k + 4 * o + 2 * s + c; }
// The macro lists of the variants under the current mode and depth texture.
void PixelShaderMacros(int opaque, eMacroList& macros);
void VertexShaderMacros(int index, eMacroList& macros);

void LoadShaders();
void ReleaseShaders();
Gfx::ePixelShader* GetPixelShader(int opaque);
Gfx::eVertexShader* GetVertexShader(int index);

// While shadows are enabled: flag 0x200, colour alpha above 50, and mode 3
// or 4 or a ground-like layer (2, 3, 5, 6, 7).
bool IsReceiver(const ePrimitive& primitive);
void BindShadowMap();
void UnbindShadowMap();

extern Core::eConsoleVarOf<float> r_texelLengthScale;

namespace Single {

class eShadowRenderMaterial : public eMaterial
{
public:
    eShadowRenderMaterial();
    ~eShadowRenderMaterial() override;

    void UpdateFlags() override {}
    // Variant bits 0, technique 16.
    uint16_t StateKey(uint32_t request) const override;

    // Once a caster-layer draw, before the first record.
    void Begin();
    // The record's primitive takes this material and its vertex variant.
    void BindRecord(eCasterRecord& record);
    // The bound record's states.
    void ApplyRecord();

    eCasterRecord* GetRecord() const { return m_record; }
    eMaterial* GetSourceMaterial() const { return m_source; }

private:
    eCasterRecord* m_record = nullptr;
    eMaterial* m_source = nullptr;
    bool m_lastOpaque = false;
};

// The one instance, made on first use.
eShadowRenderMaterial& Material();

} // namespace Single
} // namespace Shadow
} // namespace Render
