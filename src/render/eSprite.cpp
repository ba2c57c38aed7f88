/*
 * Turns a rectangle of a texture into a quad of four vertices around a pivot, animates it and
 * either queues it for a layer or draws it straight into a target. Loading or creating a surface
 * supplies the material and rectangles; UpdateVertices computes the corners from them and the
 * animator, and FillVertices hands them out, turned by a matrix if asked. The corners are cached
 * in m_vertices, so whatever changes rectangles, pivot, material or animator must clear
 * m_verticesValid. Colour, alpha and block parameters are written straight into that cache and
 * last until the next rebuild.
 */
#include "render/eSprite.h"

#include "geometry/eMatrix.h"
#include "data/eSDLReader.h"
#include "data/eSDLText.h"
#include "io/eResourceName.h"
#include "core/XRnd.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "geometry/eBox.h"
#include "render/eCamera.h"
#include "render/eCollectState.h"
#include "render/eLayer.h"
#include "render/eMaterial.h"
#include "render/eMeshMaterials.h"
#include "render/eMaterialVertexColor.h"
#include "render/ePrimitive.h"
#include "render/ePrimitiveCopies.h"
#include "render/eSpriteAnimator.h"
#include "render/eRenderDevice.h"
#include "render/eSurface.h"
#include "render/eTarget.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// The design moves untransformed sprites by half a pixel so that texel
// centres meet pixel centres; the graphics layer has them meet already.
constexpr float kPixelCentreShift = 0.0f;

constexpr uint32_t kSpriteStateKeyOption = 4;
// While the renderer draws a game entity.
constexpr uint32_t kSpriteStateKeyOptionEntity = 20;
constexpr float kDegrees = 0.017453292f;

} // namespace

eSprite::eSprite() = default;

eSprite::~eSprite()
{
    SetMaterialObject(nullptr);
    eRefPtr<Sprite::eFXAnimator>::Assign(m_animator, nullptr);
}

eResource* eSprite::CreateEmpty() const
{
    return new eSprite();
}

eResource* eSprite::CopyFrom(const eResource& source, int flags)
{
    eResource::CopyFrom(source, flags);
    const eSprite* other = dynamic_cast<const eSprite*>(&source);
    // A source that is no sprite, or this sprite itself, gets the base class's copy and nothing
    // more.
    if (!other || other == this)
        return this;
    // A private copy of the material: the copy may change its own.
    Render::eMaterial* material =
        other->m_material ? static_cast<Render::eMaterial*>(other->m_material->Acquire(AcquireCopy)) : nullptr;
    SetMaterialObject(nullptr);
    // Assigned directly and not through SetMaterialObject: the sprite takes over the reference
    // that Acquire returned, and Assign would add a second one.
    m_material = material;
    m_flags = other->m_flags;
    m_source = other->m_source;
    m_frame = other->m_frame;
    m_pivot = other->m_pivot;
    m_frameDuration = other->m_frameDuration;
    m_frameIndex = other->m_frameIndex;
    m_fxClock = other->m_fxClock;
    // The animator is shared with the source, unlike the material; what differs between the two
    // sprites is the clock and the seed.
    eRefPtr<Sprite::eFXAnimator>::Assign(m_animator, other->m_animator);
    m_seed = other->m_seed;
    m_frameClock = other->m_frameClock;
    m_verticesValid = false;
    // Replaces the seed just copied, so that two sprites sharing an animator do not make the same
    // random choices. Without an animator the copied seed stays.
    NewSeed();
    return this;
}

void eSprite::SetMaterialObject(Render::eMaterial* material)
{
    // Assign takes a reference of its own, which is why callers that have just created a material
    // release theirs afterwards.
    eRefPtr<Render::eMaterial>::Assign(m_material, material);
}

eSurface* eSprite::GetSurface() const
{
    return m_material ? m_material->GetSurface(0) : nullptr;
}

void eSprite::Refresh()
{
    // A mesh material makes its surface on the device only when first drawn;
    // the sprite needs it now for its rectangle, or it stays without size.
    if (!GetSurface() && m_material && RenderDevice())
        Render::PreloadMaterial(*m_material);
    // Without a surface the rectangles and pivot keep their former values.
    if (!GetSurface())
        return;
    const eBitmap::eFrame& frame = m_material->SelectFrame(m_frameIndex);
    m_frameDuration = frame.duration;
    m_pivot = frame.axis;
    m_source = frame.rect;
    // The frame starts out equal to the source rectangle, so the whole picture is visible until
    // SetRects narrows it.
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
    // Gives back the reference from the creation; m_material holds its own and keeps the material
    // alive for the lines below.
    material->Release();
    // Reset before Refresh, which selects the animation frame by this index.
    m_frameIndex = 0;
    Refresh();
    // An interface picture loaded from a plain image gets soft edges by blending, while a .mtl
    // file keeps the mode it states. The comparison relies on the order of the blend modes: those
    // after BlendTest are left alone.
    if (kind == kInterfaceKind && IO::SplitPath(path, IO::SPLIT_EXTENSION) != ".mtl" &&
        m_material->GetBlendMode() <= Render::eMaterial::BlendTest)
        m_material->SetBlendMode(Render::eMaterial::BlendBlend);
}

eSprite* ReadSprite(eSDLReader& reader, uint32_t flags)
{
    // The caller receives the sprite with the reference from its creation and has to release it.
    eSprite* sprite = new eSprite();
    sprite->Load(SDL::NormalisePath(reader.ReadString()), eSprite::kWorldKind, flags);
    if (reader.Peek(SDL::kBlockStart)) {
        // Adopt takes over the creation reference and SetAnimator adds the sprite's own, so when
        // the local goes out of scope the sprite alone holds the animator.
        eRefPtr<Sprite::eFXAnimator> animator = eRefPtr<Sprite::eFXAnimator>::Adopt(new Sprite::eFXAnimator());
        animator->Read(reader);
        sprite->SetAnimator(animator.Get());
    }
    return sprite;
}

void eSprite::SetFlags(uint32_t flags)
{
    // More than a setter: the material is replaced by a fresh one, so its surface and blend mode
    // are lost and have to be set again afterwards, as CreateSurface does.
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
    // A coloured quad has no texture; its rectangles alone give it a size.
    if (flags & FlagColourQuad) {
        m_source = m_frame = {0, 0, size.x, size.y};
        return;
    }
    // The cursor flag wins over the alpha flag when both are set, and the mip chain is added as an
    // extra bit on top of the chosen format.
    uint32_t format = (flags & FlagCursorSurface) ? 8 : (flags & FlagAlphaSurface) ? 2 : 1;
    if (flags & FlagMipLevels)
        format |= eSurface::MipChain;
    eSurface* surface = new eSurface(size, kind, format);
    m_material->SetDiffuseSurface(surface);
    surface->Release();
    // SetFlags made a new material above, so the blend mode has to be derived from the flags
    // again.
    SetBlend(m_flags);
    if (m_frameIndex != 0) {
        m_frameIndex = 0;
        Refresh();
    }
}

void eSprite::SetColor(uint32_t argb)
{
    // Changes the cached corners alone: the next rebuild writes the animator's colour over it, or
    // the default one without an animator.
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
    // Measured from the corner of the source rectangle, not of the visible part, and rounded down:
    // a width of 33 gives 16.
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
    // Both rectangles are ignored with this flag; without a surface the result is empty.
    if (m_flags & FlagWholeTexture) {
        const eSurface* surface = GetSurface();
        return surface ? eIntRect{0, 0, surface->GetWidth(), surface->GetHeight()} : eIntRect{};
    }
    return Intersection(m_source, m_frame);
}

void eSprite::VisibleArea(eIntRect& visible, Point2i& pivot) const
{
    visible = VisibleRect();
    pivot = m_pivot;
    // The pivot is stored relative to the source rectangle and has to be made relative to the
    // visible one. With the source starting at 10, the frame at 14 and the pivot at 8, the result
    // is 8 - (14 - 10) = 4, the same texel 18 either way. Clipping therefore does not move the
    // picture.
    if (!(m_flags & FlagWholeTexture))
        pivot = {m_pivot.x - (visible.left - m_source.left), m_pivot.y - (visible.top - m_source.top)};
}

void eSprite::RebuildVertices()
{
    UpdateVertices(m_fxClock, m_seed, m_vertices, nullptr);
    m_verticesValid = true;
}

void eSprite::UpdateVertices(const Sprite::eTimer& clock, uint32_t seed, eSpriteVertex out[4],
                             const Sprite::eTimerParams* timing)
{
    eIntRect visible;
    Point2i pivot;
    VisibleArea(visible, pivot);

    const eSurface* surface = GetSurface();
    // The texture's size is used here, not the surface's, because coordinates run from 0 to 1
    // across the whole texture.
    const float textureWidth = float(surface ? surface->GetTextureWidth() : m_source.Width());
    const float textureHeight = float(surface ? surface->GetTextureHeight() : m_source.Height());

    // The pivot lies at the origin: a pivot of 16 on a width of 64 gives corners at -16 and 48, so
    // rotation and scaling turn around it.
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
    // Pulls the edges in by half a texel, 0.5 / 64 = 0.0078125 on a texture 64 wide, so that
    // filtering at the border does not mix in neighbouring texels.
    if (m_flags & FlagHalfTexelInset) {
        const float halfU = ratio(0.5f, textureWidth);
        const float halfV = ratio(0.5f, textureHeight);
        uL += halfU;
        vT += halfV;
        uR -= halfU;
        vB -= halfV;
    }

    // Without an animator the result keeps its defaults, whose colour goes into the vertices
    // below.
    Sprite::eFXAnimator::eResult animated;
    if (m_animator) {
        bool running = true;
        {
            // The seed governs the random draws inside this block, so evaluating again with the
            // same seed repeats the same choices; GetTransform depends on this to agree with the
            // quad. The time is set before Evaluate because it belongs to its input.
            XRndScope scope(seed);
            Sprite::SetCurrentSpriteTime(Sprite::GetAnimationTime((m_flags & FlagRealTime) != 0));
            running = m_animator->Evaluate(animated, clock, timing ? *timing : m_animator->timing);
        }
        const uint8_t runningActive = Sprite::eTimer::Running | Sprite::eTimer::Active;
        // When the effect has run out, the clock is paused, but only if it is the sprite's own; a
        // clock passed in by another caller is left to that caller. Requiring both bits keeps the
        // event from being sent to a clock that is not running.
        if (!running && &clock == &m_fxClock && (m_fxClock.switches & runningActive) == runningActive)
            Sprite::eTimer::OnEvent(m_fxClock, Sprite::eTimer::EventPause, (m_flags & FlagRealTime) != 0);
    }

    // Top left, bottom left, top right, bottom right: the order of a triangle strip, which
    // DrawIntoTarget draws as two triangles.
    const float corners[4][4] = {{x0, y0, uL, vT}, {x0, y1, uL, vB}, {x1, y0, uR, vT}, {x1, y1, uR, vB}};
    for (int i = 0; i < 4; ++i) {
        eSpriteVertex& vertex = out[i];
        vertex.position = {corners[i][0], corners[i][1], 0.0f};
        if (animated.hasMatrix)
            vertex.position = animated.matrix.TransformPoint(vertex.position);
        vertex.normal = {0.0f, 0.0f, 1.0f};
        vertex.colour = animated.colour;
        vertex.u = corners[i][2];
        vertex.v = corners[i][3];
    }
}

void eSprite::FillVertices(eSpriteVertex out[4], const Matrix34* matrix)
{
    // An animator that changes over time makes the cache stale on each call; a constant one is
    // evaluated once and then reused.
    if (m_animator && !m_animator->IsConstant())
        m_verticesValid = false;
    if (!m_verticesValid)
        RebuildVertices();
    for (int i = 0; i < 4; ++i) {
        out[i] = m_vertices[i];
        if (matrix) {
            // The matrix is applied to the copy handed out, never to the cache, so the same
            // corners can be filled again for another camera. Normals stay as they are.
            out[i].position = matrix->TransformPoint(m_vertices[i].position);
        } else if (m_flags & FlagPixelExact) {
            out[i].position.x -= kPixelCentreShift;
            out[i].position.y -= kPixelCentreShift;
        }
    }
}

// ---- animation

void eSprite::SetAnimator(Sprite::eFXAnimator* animator)
{
    eRefPtr<Sprite::eFXAnimator>::Assign(m_animator, animator);
    m_verticesValid = false;
    // ResetAnimation passes events on to active clocks only, so without this bit the new animator
    // could not be restarted.
    if (m_animator)
        m_fxClock.switches |= Sprite::eTimer::Active;
    NewSeed();
}

void eSprite::NewSeed()
{
    if (m_animator)
        m_seed = XRnd::Draw("r:s.fxa");
}

void eSprite::ResetAnimation(int event)
{
    const bool realTime = (m_flags & FlagRealTime) != 0;
    if (m_fxClock.switches & Sprite::eTimer::Active) {
        Sprite::eTimer::OnEvent(m_fxClock, event, realTime);
        // A restart draws a new seed and so varies the effect; other events keep it, so that the
        // random choices made so far still hold afterwards.
        if (event & EventRestart)
            NewSeed();
    }
    if (m_frameClock.switches & Sprite::eTimer::Active)
        Sprite::eTimer::OnEvent(m_frameClock, event, realTime);
    m_verticesValid = false;
}

bool eSprite::IsAnimationVisible() const
{
    // Either clock is enough: the effect's or the one of the picture frames.
    return ((m_fxClock.switches | m_frameClock.switches) & Sprite::eTimer::Running) != 0;
}

void eSprite::SetBlockParam(int channel, float value)
{
    // Channel 7 scales both axes, 8 the width, 9 the height, and 11 turns by degrees: 90 takes a
    // corner at (1, 0) to (0, 1). Other channels are a fatal error.
    Matrix34 m = Matrix34::Identity;
    switch (channel) {
    case 7:
        m.X.x = value;
        m.Y.y = value;
        break;
    case 8:
        m.X.x = value;
        break;
    case 9:
        m.Y.y = value;
        break;
    case 11: {
        const float a = value * kDegrees;
        m.X = {std::cos(a), std::sin(a), 0.0f};
        m.Y = {-std::sin(a), std::cos(a), 0.0f};
        break;
    }
    default:
        Core::RaiseFatalErrorFormat("eSprite", __LINE__,
                                    Core::format("BlockParam for required channel not implemented"));
    }
    // Works on the cached corners in place, so calls add up: channel 7 with 2, called twice, makes
    // the quad four times as large until a rebuild restores it.
    for (eSpriteVertex& vertex : m_vertices)
        vertex.position = m.TransformPoint(vertex.position);
}

// ---- geometry

void eSprite::MakeAxisMatrix(const Vector3& from, const Vector3& to, Matrix34& out) const
{
    Vector3 axis = to - from;
    // The length is read before the axis is normalised on the next line, which would make it 1.
    const float length = axis.Length();
    Vector3::Normalize(axis, 1.0f);
    const float width = float(m_source.Width());
    // Stretches the picture's width along the whole line: for a length of 200 and a width of 50, X
    // is 4 long, so local x = 50 lands on the end point. A picture without width gives a zero
    // axis.
    out.X = axis * (width != 0.0f ? length / width : 0.0f);
    const Vector3 direction = Render::CurrentCamera ? Render::CurrentCamera->GetForward() : Vector3::UnitZ;
    // At right angles to both the line and the view direction, so the strip shows its face to the
    // camera while its height stays unscaled.
    out.Y = Vector3::Cross(out.X, direction);
    Vector3::Normalize(out.Y, 1.0f);
    out.Z = Vector3::Cross(out.X, out.Y);
    Vector3::Normalize(out.Z, 1.0f);
    out.T = from;
}

void eSprite::GetTransform(Matrix34& out) const
{
    eIntRect visible;
    Point2i pivot;
    VisibleArea(visible, pivot);
    out = Matrix34::Identity;
    // The same pivot shift and the same seed, clock and timing as in the cached corners, so this
    // matrix takes pixels of the visible rectangle to where the quad has them. Being const, it
    // does not pause a finished clock.
    out.T = {float(-pivot.x), float(-pivot.y), 0.0f};
    if (!m_animator)
        return;
    Sprite::eFXAnimator::eResult animated;
    {
        XRndScope scope(m_seed);
        Sprite::SetCurrentSpriteTime(Sprite::GetAnimationTime((m_flags & FlagRealTime) != 0));
        m_animator->Evaluate(animated, m_fxClock, m_animator->timing);
    }
    if (animated.hasMatrix) {
        Matrix34 moved;
        // The pivot shift comes first and the animation second, the order in which UpdateVertices
        // applies them.
        Matrix34::Multiply(moved, out, animated.matrix);
        out = moved;
    }
}

void eSprite::GetProjectionMatrix(Matrix34& out, float factor) const
{
    Matrix34 transform;
    GetTransform(transform);
    Matrix34 inverse;
    // A transform that cannot be inverted, such as one scaled to nothing, counts as the identity.
    if (!Matrix34::Invert(inverse, transform))
        inverse = Matrix34::Identity;
    eIntRect visible;
    Point2i pivot;
    VisibleArea(visible, pivot);
    const eSurface* surface = GetSurface();
    const float textureWidth = float(surface ? surface->GetTextureWidth() : visible.Width());
    const float textureHeight = float(surface ? surface->GetTextureHeight() : visible.Height());
    // The quad shrunk by the factor, back to pixels of the visible rectangle,
    // then those pixels to their place in the texture.
    Matrix34 unscaled = Matrix34::Identity;
    const float shrink = factor != 0.0f ? 1.0f / factor : 1.0f;
    unscaled.X.x = shrink;
    unscaled.Y.y = shrink;
    Matrix34 pixels;
    Matrix34::Multiply(pixels, unscaled, inverse);
    Matrix34 texture = Matrix34::Identity;
    texture.X.x = textureWidth != 0.0f ? 1.0f / textureWidth : 0.0f;
    texture.Y.y = textureHeight != 0.0f ? 1.0f / textureHeight : 0.0f;
    texture.T = {float(visible.left) * texture.X.x, float(visible.top) * texture.Y.y, 0.0f};
    // For a pivot of 16, a visible left of 64, a texture 256 wide, a factor of 2 and no animator,
    // a point at x = 32 shrinks to 16, becomes pixel 32, and ends at 32 / 256 + 64 / 256 = 0.375.
    Matrix34::Multiply(out, pixels, texture);
}

void eSprite::GetBounds(Box3& box)
{
    eSpriteVertex filled[4];
    Matrix34 billboard = Matrix34::Identity;
    // A billboard's box depends on the current camera and has to be asked for again when the
    // camera turns. The box is in the sprite's own space, as no world matrix is applied.
    const bool turned = (m_flags & FlagBillboard) && Render::CurrentCamera;
    if (turned)
        static_cast<Matrix3&>(billboard) = Render::CurrentCamera->GetBillboard();
    FillVertices(filled, turned ? &billboard : nullptr);
    // Started from the first corner and not from an empty box at the origin, which need not lie
    // inside the quad.
    box = Box3(filled[0].position, filled[0].position);
    for (int i = 1; i < 4; ++i)
        box.AddPoint(filled[i].position);
}

// ---- drawing

void eSprite::PreparePrimitive(Render::ePrimitive& primitive, int layer, const Matrix34& world)
{
    primitive.SetMaterial(m_material);
    primitive.layer = layer;
    primitive.world = world;
    primitive.SetVertexFormat(eSpriteMesh::kVertexFormat);
    if (!m_material)
        return;
    uint32_t option = kSpriteStateKeyOption;
    if (m_flags & FlagDrawOption) {
        // Written into the material itself, so it outlasts this call. It has to be set before
        // StateKey below, which is asked of the material in its current state.
        m_material->SetFlags(m_material->GetFlags() | Render::eMaterial::FlagModulate2x);
        if (Render::CollectState().entityDrawSwitch)
            option = kSpriteStateKeyOptionEntity;
    }
    // Lighting is left out where the colour must stay as given: when the animator supplies one,
    // from the debug layer on, for cursor surfaces and for additive blending.
    if ((!m_animator || !m_animator->HasColour()) && layer < Render::LayerDebug && (m_flags & FlagDrawOption) &&
        !(m_flags & FlagCursorSurface) && !Render::eMaterial::IsAdditiveMode(m_material->GetBlendMode()))
        primitive.flags |= Render::ePrimitive::Lit;
    primitive.stateKey = m_material->StateKey(option);
    m_material->PreparePrimitive(primitive);
}

void eSprite::Render(Render::ePipeline* pipeline, int layer, const Matrix34& world, const Matrix34* vertexMatrix)
{
    eSpriteMesh* mesh = layer == Render::LayerDialog ? Render::GetDialogSpriteMesh() : Render::GetSceneSpriteMesh();
    if (!pipeline || !mesh)
        return;
    // Reserved before the primitive is created, so a full mesh ends the call with nothing to free.
    eSpriteVertex* quad = mesh->AllocQuads(1);
    if (!quad)
        return;
    std::unique_ptr<Render::ePrimitive> primitive(new Render::ePrimitive());
    PreparePrimitive(*primitive, layer, world);
    UpdateAnimation();

    // An explicit matrix wins over the billboard. The caller provides the storage, because the
    // returned pointer may refer to it and has to outlive the lambda's call.
    auto vertexMatrixFor = [&](const eCamera* camera, Matrix34& billboard) -> const Matrix34* {
        if (vertexMatrix)
            return vertexMatrix;
        if (!(m_flags & FlagBillboard) || !camera)
            return nullptr;
        billboard = Matrix34::Identity;
        static_cast<Matrix3&>(billboard) = camera->GetBillboard();
        return &billboard;
    };
    Matrix34 billboard;
    FillVertices(quad, vertexMatrixFor(Render::CurrentCamera, billboard));
    Render::ePrimitive* submitted = primitive.release();
    // The queue owns the primitive from here on, also when it drops it.
    mesh->SubmitQuads(pipeline, *submitted, 1, true);

    if (layer > Render::LayerDebug || !Render::CollectState().waterReflection)
        return;
    // The reflection needs corners of its own, since a billboard has to face the reflection camera
    // there and not the scene's.
    eSpriteVertex* mirrored = mesh->AllocQuads(1);
    if (!mirrored)
        return;
    Matrix34 reflected;
    FillVertices(mirrored, vertexMatrixFor(&Render::ReflectionCamera, reflected));
    Render::ePrimitive copy(*submitted);
    mesh->SubmitQuads(pipeline, copy, 1, false);
    Render::QueueReflectedCopy(*pipeline, copy);
}

void eSprite::Clear(uint32_t value)
{
    // Fills the sprite's own rectangle, leaving other pictures on the same surface untouched.
    if (eSurface* surface = GetSurface())
        surface->Fill(m_source, value);
}

void eSprite::DrawIntoTarget(eSprite& source, Render::eTarget& destination, const Point2i& offset)
{
    eRenderDevice* device = RenderDevice();
    Render::eMaterial* material = source.GetMaterial();
    // BeginDrawInto is tested last, so the target is not switched when there is nothing to draw
    // with.
    if (!device || !material || !destination.BeginDrawInto(offset))
        return;

    // Three rows of an identity world matrix: the corners are already in pixels around the pivot,
    // and the offset was given to the target.
    const float identity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    device->SetVertexShaderConstants(13, identity, 3);
    eSurface* picture = source.GetSurface();
    device->SetTexture(0, picture ? picture->GetDXTexture() : nullptr);
    device->SetRenderState(Gfx::RS_LIGHTING, 0);
    device->SetRenderState(Gfx::RS_COLORWRITEENABLE, 15);

    Render::ePrimitive primitive;
    primitive.SetVertexFormat(eSpriteMesh::kVertexFormat);
    // Key, vertex format and material are filled in before PreparePrimitive, as on the queued
    // path; the vertex shader is read from the primitive only after that call.
    primitive.stateKey = material->StateKey(kSpriteStateKeyOption);
    primitive.SetMaterial(material);
    material->PreparePrimitive(primitive);
    eSpriteVertex vertices[4];
    source.FillVertices(vertices, nullptr);

    device->SetFVF(eSpriteMesh::kVertexFormat);
    device->SetVertexShader(primitive.vertexShader);
    device->BeginScene();
    material->BeginPass(primitive.stateKey);
    // The corners are the same for each pass; what changes between passes is set by Apply, which
    // therefore has to run before each draw.
    for (int pass = 0; pass < primitive.passCount; ++pass) {
        material->Apply(pass, primitive);
        device->DrawPrimitiveUP(Gfx::PT_TRIANGLESTRIP, 2, vertices, sizeof(eSpriteVertex));
        material->AfterPass(pass, primitive);
    }
    material->EndPass(primitive.stateKey);
    device->EndScene();
}
