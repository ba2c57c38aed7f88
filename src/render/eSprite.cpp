#include "render/eSprite.h"

#include "geometry/eMatrix.h"
#include "data/eSDLReader.h"
#include "data/eSDLText.h"
#include "io/eResourceName.h"
#include "render/eMaterial.h"
#include "render/eMeshMaterials.h"
#include "render/eMaterialVertexColor.h"
#include "render/ePrimitive.h"
#include "render/eRenderDevice.h"
#include "render/eSurface.h"
#include "render/eTarget.h"

#include <algorithm>

namespace {

// The design moves untransformed sprites by half a pixel so that texel
// centres meet pixel centres; the graphics layer has them meet already.
constexpr float kPixelCentreShift = 0.0f;

constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kSpriteStateKeyOption = 4;

} // namespace

eSprite::eSprite() = default;

eSprite::~eSprite()
{
    SetMaterialObject(nullptr);
}

eResource* eSprite::CreateEmpty() const
{
    return new eSprite();
}

eResource* eSprite::CopyFrom(const eResource& source, int flags)
{
    eResource::CopyFrom(source, flags);
    const eSprite* other = dynamic_cast<const eSprite*>(&source);
    if (!other || other == this)
        return this;
    // A private copy of the material: the copy may change its own.
    Render::eMaterial* material =
        other->m_material ? static_cast<Render::eMaterial*>(other->m_material->Acquire(AcquireCopy)) : nullptr;
    SetMaterialObject(nullptr);
    m_material = material;
    m_flags = other->m_flags;
    m_source = other->m_source;
    m_frame = other->m_frame;
    m_pivot = other->m_pivot;
    m_frameDuration = other->m_frameDuration;
    m_frameIndex = other->m_frameIndex;
    m_verticesValid = false;
    return this;
}

void eSprite::SetMaterialObject(Render::eMaterial* material)
{
    eRefPtr<Render::eMaterial>::Assign(m_material, material);
}

eSurface* eSprite::GetSurface() const
{
    return m_material ? m_material->GetSurface(0) : nullptr;
}

void eSprite::Refresh()
{
    if (!GetSurface())
        return;
    const eBitmap::eFrame& frame = m_material->SelectFrame(m_frameIndex);
    m_frameDuration = frame.duration;
    m_pivot = frame.axis;
    m_source = frame.rect;
    m_frame = m_source;
    m_verticesValid = false;
}

void eSprite::Load(const std::string& path, uint8_t kind, uint32_t flags)
{
    (void)kind;
    m_flags = flags & ~FlagMaterialOption;
    Render::eMaterial* material = Render::CreateMeshMaterial(path);
    if (material->GetVertexType() != kMaterialVertexType)
        material->SetVertexType(kMaterialVertexType);
    SetMaterialObject(material);
    material->Release();
    m_frameIndex = 0;
    Refresh();
    if (kind == kInterfaceKind && IO::SplitPath(path, IO::SPLIT_EXTENSION) != ".mtl" &&
        m_material->GetBlendMode() <= Render::eMaterial::BlendTest)
        m_material->SetBlendMode(Render::eMaterial::BlendBlend);
}

eSprite* ReadSprite(eSDLReader& reader, uint32_t flags)
{
    eSprite* sprite = new eSprite();
    sprite->Load(SDL::NormalisePath(reader.ReadString()), eSprite::kWorldKind, flags);
    return sprite;
}

void eSprite::SetFlags(uint32_t flags)
{
    m_flags = flags;
    Render::eMaterial* material =
        (flags & FlagColourQuad) ? new Render::eMaterialVertexColor() : new Render::eMaterial();
    if (material->GetVertexType() != kMaterialVertexType)
        material->SetVertexType(kMaterialVertexType);
    SetMaterialObject(material);
    material->Release();
    m_verticesValid = false;
}

void eSprite::SetBlend(uint32_t flags)
{
    if (m_material)
        m_material->SetBlendMode(Render::eMaterial::BlendModeFromFlags(flags));
}

void eSprite::CreateSurface(const Point2i& size, uint32_t kind, uint32_t flags)
{
    SetFlags(flags);
    if (flags & FlagColourQuad) {
        m_source = m_frame = {0, 0, size.x, size.y};
        return;
    }
    uint32_t format = (flags & FlagCursorSurface) ? 8 : (flags & FlagAlphaSurface) ? 2 : 1;
    if (flags & FlagMipLevels)
        format |= eSurface::MipChain;
    eSurface* surface = new eSurface(size, kind, format);
    m_material->SetDiffuseSurface(surface);
    surface->Release();
    SetBlend(m_flags);
    if (m_frameIndex != 0) {
        m_frameIndex = 0;
        Refresh();
    }
}

void eSprite::SetColor(uint32_t argb)
{
    for (eSpriteVertex& vertex : m_vertices)
        vertex.colour = argb;
}

void eSprite::SetAlpha(uint8_t alpha)
{
    for (eSpriteVertex& vertex : m_vertices)
        vertex.colour = (vertex.colour & 0x00FFFFFFu) | uint32_t(alpha) << 24;
}

void eSprite::CenterPivot()
{
    m_pivot = {m_source.Width() / 2, m_source.Height() / 2};
    m_verticesValid = false;
}

void eSprite::SetPivot(const Point2i& pivot)
{
    m_pivot = pivot;
    m_verticesValid = false;
}

void eSprite::SetRects(const eIntRect& source, const eIntRect& frame)
{
    m_source = source;
    m_frame = frame;
    m_verticesValid = false;
}

eIntRect eSprite::VisibleRect() const
{
    if (m_flags & FlagWholeTexture) {
        const eSurface* surface = GetSurface();
        return surface ? eIntRect{0, 0, surface->GetWidth(), surface->GetHeight()} : eIntRect{};
    }
    return Intersection(m_source, m_frame);
}

void eSprite::RebuildVertices()
{
    const eIntRect visible = VisibleRect();
    Point2i pivot = m_pivot;
    if (!(m_flags & FlagWholeTexture))
        pivot = {m_pivot.x - (visible.left - m_source.left), m_pivot.y - (visible.top - m_source.top)};

    const eSurface* surface = GetSurface();
    const float textureWidth = float(surface ? surface->GetTextureWidth() : m_source.Width());
    const float textureHeight = float(surface ? surface->GetTextureHeight() : m_source.Height());

    const float x0 = float(-pivot.x);
    const float y0 = float(-pivot.y);
    const float x1 = x0 + float(visible.Width());
    const float y1 = y0 + float(visible.Height());

    // A zero texture size (an empty rectangle without surface) gives zero coordinates.
    auto ratio = [](float value, float size) { return size != 0.0f ? value / size : 0.0f; };
    float uL = ratio(float(visible.left), textureWidth);
    float vT = ratio(float(visible.top), textureHeight);
    float uR = ratio(float(visible.right), textureWidth);
    float vB = ratio(float(visible.bottom), textureHeight);
    if (m_flags & FlagHalfTexelInset) {
        const float halfU = ratio(0.5f, textureWidth);
        const float halfV = ratio(0.5f, textureHeight);
        uL += halfU;
        vT += halfV;
        uR -= halfU;
        vB -= halfV;
    }

    const float corners[4][4] = {{x0, y0, uL, vT}, {x0, y1, uL, vB}, {x1, y0, uR, vT}, {x1, y1, uR, vB}};
    for (int i = 0; i < 4; ++i) {
        eSpriteVertex& vertex = m_vertices[i];
        vertex.position = {corners[i][0], corners[i][1], 0.0f};
        vertex.normal = {0.0f, 0.0f, 1.0f};
        vertex.colour = kWhite;
        vertex.u = corners[i][2];
        vertex.v = corners[i][3];
    }
    m_verticesValid = true;
}

void eSprite::FillVertices(eSpriteVertex out[4], const Matrix34* matrix)
{
    if (!m_verticesValid)
        RebuildVertices();
    for (int i = 0; i < 4; ++i) {
        out[i] = m_vertices[i];
        if (matrix) {
            out[i].position = matrix->TransformPoint(m_vertices[i].position);
        } else if (m_flags & FlagPixelExact) {
            out[i].position.x -= kPixelCentreShift;
            out[i].position.y -= kPixelCentreShift;
        }
    }
}

void eSprite::Clear(uint32_t value)
{
    if (eSurface* surface = GetSurface())
        surface->Fill(m_source, value);
}

void eSprite::DrawIntoTarget(eSprite& source, Render::eTarget& destination, const Point2i& offset)
{
    eRenderDevice* device = RenderDevice();
    Render::eMaterial* material = source.GetMaterial();
    if (!device || !material || !destination.BeginDrawInto(offset))
        return;

    const float identity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    device->SetVertexShaderConstants(13, identity, 3);
    eSurface* picture = source.GetSurface();
    device->SetTexture(0, picture ? picture->GetDXTexture() : nullptr);
    device->SetRenderState(Gfx::RS_LIGHTING, 0);
    device->SetRenderState(Gfx::RS_COLORWRITEENABLE, 15);

    Render::ePrimitive primitive;
    primitive.SetVertexFormat(eSpriteMesh::kVertexFormat);
    primitive.stateKey = material->StateKey(kSpriteStateKeyOption);
    primitive.SetMaterial(material);
    material->PreparePrimitive(primitive);
    eSpriteVertex vertices[4];
    source.FillVertices(vertices, nullptr);

    device->SetFVF(eSpriteMesh::kVertexFormat);
    device->SetVertexShader(primitive.vertexShader);
    device->BeginScene();
    material->BeginPass(primitive.stateKey);
    for (int pass = 0; pass < primitive.passCount; ++pass) {
        material->Apply(pass, primitive);
        device->DrawPrimitiveUP(Gfx::PT_TRIANGLESTRIP, 2, vertices, sizeof(eSpriteVertex));
        material->AfterPass(pass, primitive);
    }
    material->EndPass(primitive.stateKey);
    device->EndScene();
}
