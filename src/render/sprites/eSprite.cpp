/*
 * Draws a textured quad through a material: a picture's rectangles and pivot give four vertices,
 * which are cached until m_verticesValid is cleared and then copied, moved if need be, into a mesh
 * batch or a target. Refresh carries the chosen frame's rectangle, axis and duration from the
 * material into the sprite. Two clocks run side by side: m_frameClock picks the bitmap frame in
 * UpdateAnimation, m_fxClock drives the effect animator's matrix and colour when vertices are
 * rebuilt. The current sprite time has to be set before either is evaluated. The rest builds
 * matrices for beams and traces, copies pictures between surfaces and keeps a counted list of
 * screen markers.
 */
#include "render/sprites/eSprite.h"

#include "geometry/eMatrix.h"
#include "data/eSDLReader.h"
#include "data/eSDLText.h"
#include "io/eResourceName.h"
#include "core/XRnd.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "geometry/eBox.h"
#include "render/eCamera.h"
#include "render/images/eBitmap.h"
#include "render/eCollectState.h"
#include "render/eLayer.h"
#include "render/eMaterial.h"
#include "render/eMeshMaterials.h"
#include "render/eMaterialVertexColor.h"
#include "render/ePrimitive.h"
#include "render/ePrimitiveCopies.h"
#include "render/sprites/eSpriteAnimator.h"
#include "render/eRenderDevice.h"
#include "render/eSurface.h"
#include "render/eTarget.h"

#include <algorithm>
#include <cmath>
#include <xmmintrin.h>
#include <memory>

namespace {

// The design moves untransformed sprites by half a pixel so that texel
// centres meet pixel centres; the graphics layer has them meet already.
constexpr float kPixelCentreShift = 0.0f;

constexpr uint32_t kSpriteStateKeyOption = 4;
// While the renderer draws a game entity.
constexpr uint32_t kSpriteStateKeyOptionEntity = 20;
constexpr float kDegrees = 0.017453292f;

// The depth-mode bits every sprite material carries; the material is
// brought up to date when they change.
void UseSpriteVertices(Render::eMaterial& material)
{
    if (material.GetVertexType() == eSprite::kMaterialVertexType)
        return;
    material.SetVertexType(eSprite::kMaterialVertexType);
    material.UpdateFlags();
}

// The sprite's clocks time the frame animation of its material's texture:
// real time with FlagRealTime, and the frame it shows is the sprite's own.
void PassFrameAnimation(Render::eMaterial& material, uint32_t spriteFlags)
{
    using Slot = Render::eMaterialTexture;
    Slot& slot = material.Diffuse();
    // The two bits this function decides are cleared first and the slot's other flags survive.
    // SlotOwnerFrames is set again in every case, so only SlotRealTime follows the sprite; without
    // the clearing, a slot once switched to real time would stay there after the sprite lost
    // FlagRealTime.
    const uint8_t kept = uint8_t(slot.GetSlotFlags() & ~(Slot::SlotRealTime | Slot::SlotOwnerFrames));
    slot.SetSlotFlags(uint8_t(kept | Slot::SlotOwnerFrames | ((spriteFlags & eSprite::FlagRealTime) ? Slot::SlotRealTime : 0)));
}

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
    if (!other || other == this)
        return this;
    // A private copy of the material: the copy may change its own.
    Render::eMaterial* material =
        other->m_material ? static_cast<Render::eMaterial*>(other->m_material->Acquire(AcquireCopy)) : nullptr;
    // The new material is acquired before the old one is let go, and it is stored directly, not
    // through SetMaterialObject: the reference Acquire returned becomes the sprite's own, and
    // counting it again would keep the material alive for good.
    SetMaterialObject(nullptr);
    m_material = material;
    m_flags = other->m_flags;
    m_source = other->m_source;
    m_frame = other->m_frame;
    m_pivot = other->m_pivot;
    m_frameDuration = other->m_frameDuration;
    m_frameIndex = other->m_frameIndex;
    m_fxClock = other->m_fxClock;
    eRefPtr<Sprite::eFXAnimator>::Assign(m_animator, other->m_animator);
    m_seed = other->m_seed;
    m_frameClock = other->m_frameClock;
    // The cached quad is not copied. With the flag down, the next FillVertices builds it from the
    // rectangles, pivot and clock just taken over.
    m_verticesValid = false;
    if (m_material)
        PassFrameAnimation(*m_material, m_flags);
    // Replaces the seed copied above when there is an animator, so two copies of one effect do not
    // vary in step. Without an animator the copied seed stays and is not used.
    NewSeed();
    // Copies of a bitmap that starts out of step run at a random point of its cycle.
    const eBitmap* bitmap = m_material ? m_material->GetBitmap(0) : nullptr;
    if (bitmap && (bitmap->GetFlags() & eBitmap::AnimationAsyncStart)) {
        // The step is scaled by 2 to the 24th: a step of 4194304 gives 0.25, and with a cycle of
        // 2000 the start becomes -500. The local generator is used for the same reason as in
        // NewSeed.
        const float fraction = float(XRnd::local.Step()) / 16777216.0f;
        m_frameClock.start = -int32_t(float(bitmap->GetTotalDuration()) * fraction);
    }
    return this;
}

// Assign counts a reference for the sprite, so a caller that made the material still has to
// release its own, as SetFlags does. The cached vertices and the slot's clock flags are left
// alone; SetMaterial looks after those.
void eSprite::SetMaterialObject(Render::eMaterial* material)
{
    eRefPtr<Render::eMaterial>::Assign(m_material, material);
}

eSurface* eSprite::GetSurface() const
{
    return m_material ? m_material->GetSurface(0) : nullptr;
}

// Takes everything the sprite knows of its picture from the frame at m_frameIndex, so set the
// index first. Pivot and both rectangles are overwritten, including values from CenterPivot,
// SetPivot or SetRects. If no surface can be had, all of them keep their old values.
void eSprite::Refresh()
{
    if (m_material)
        PassFrameAnimation(*m_material, m_flags);
    // A mesh material makes its surface on the device only when first drawn;
    // the sprite needs it now for its rectangle, or it stays without size.
    if (!GetSurface() && m_material && RenderDevice())
        Render::PreloadMaterial(*m_material);
    if (!GetSurface())
        return;
    const eBitmap::eFrame& frame = m_material->SelectFrame(m_frameIndex);
    m_frameDuration = frame.duration;
    m_pivot = frame.axis;
    m_source = frame.rect;
    m_frame = m_source;
    m_verticesValid = false;
}

void eSprite::SetVideoState(int state)
{
    if (!m_material)
        return;
    if (state == 0) {
        // Without its surface the refresh would change nothing.
        m_material->ReleaseTextures();
        return;
    }
    if (state == 1)
        m_material->LoadTextures();
    // Refresh puts the frame's own axis into m_pivot. The pivot is saved around it so that one
    // chosen by CenterPivot or SetPivot survives the textures being loaded again.
    const Point2i pivot = m_pivot;
    Refresh();
    if (m_pivot != pivot) {
        m_pivot = pivot;
        m_verticesValid = false;
    }
}

void eSprite::Load(const std::string& path, uint8_t kind, uint32_t flags)
{
    // FlagMaterialOption only selects the load mode below and is not remembered in m_flags.
    m_flags = flags & ~FlagMaterialOption;
    SetMaterialObject(nullptr);
    // Material option 2: the texture is loaded when first drawn.
    const int mode = (flags & FlagMaterialOption) ? Render::eMaterialTexture::ModeDeferLoad : 0;
    // Adopt takes over the reference FromFile returns; SetMaterialObject adds the sprite's own,
    // and the local one falls away at the end of the function.
    eRefPtr<Render::eMaterial> material = eRefPtr<Render::eMaterial>::Adopt(Render::eMaterial::FromFile(path, kind, mode));
    UseSpriteVertices(*material);
    SetMaterialObject(material.Get());
    // Has to come before Refresh, which selects its frame by this index; a sprite loaded a second
    // time could otherwise ask for a frame the new bitmap lacks.
    m_frameIndex = 0;
    Refresh();
    const eBitmap* bitmap = m_material->GetBitmap(0);
    if (bitmap && bitmap->GetFrames().size() > 1) {
        // A bitmap of several frames gets an active clock but is started only with AnimationPlay;
        // otherwise it rests on frame 0 until ResetAnimation or SetAnimationSpan sends a start. A
        // single frame needs no clock, and UpdateAnimation leaves early while the switches are not
        // both set.
        m_frameClock.switches |= Sprite::eTimer::Active;
        if (bitmap->GetFlags() & eBitmap::AnimationPlay)
            Sprite::eTimer::OnEvent(m_frameClock, Sprite::eTimer::EventStart, (m_flags & FlagRealTime) != 0);
    }
    // Interface pictures loaded straight from an image get alpha blending when their mode is no
    // higher than BlendTest. A .mtl file states its own mode, which is kept.
    if (kind == kInterfaceKind && IO::SplitPath(path, IO::SPLIT_EXTENSION) != ".mtl" &&
        m_material->GetBlendMode() <= Render::eMaterial::BlendTest)
        m_material->SetBlendMode(Render::eMaterial::BlendBlend);
}

// Reads the path string and, if a block opens right after it, the effect animator from that block.
// The caller receives the one reference to the new sprite and has to release it.
eSprite* ReadSprite(eSDLReader& reader, uint32_t flags)
{
    // Held while the file is read: a fatal error there may unwind.
    eRefPtr<eSprite> sprite = eRefPtr<eSprite>::Adopt(new eSprite());
    sprite->Load(SDL::NormalisePath(reader.ReadString()), eSprite::kWorldKind, flags);
    if (reader.Peek(SDL::kBlockStart)) {
        eRefPtr<Sprite::eFXAnimator> animator = eRefPtr<Sprite::eFXAnimator>::Adopt(new Sprite::eFXAnimator());
        animator->Read(reader);
        sprite->SetAnimator(animator.Get());
    }
    return sprite.Detach();
}

// Swaps in a new, empty material, so textures and blend mode set earlier are gone afterwards. Call
// it before giving the sprite a picture, as CreateSurface does. Colour quads need the vertex
// colour material because they have no texture to draw from.
void eSprite::SetFlags(uint32_t flags)
{
    m_flags = flags;
    Render::eMaterial* material =
        (flags & FlagColourQuad) ? new Render::eMaterialVertexColor() : new Render::eMaterial();
    UseSpriteVertices(*material);
    SetMaterialObject(material);
    // The sprite holds its own reference by now; this drops the one from new.
    material->Release();
    m_verticesValid = false;
}

void eSprite::SetMaterial(Render::eMaterial* material)
{
    // Setting the same material again must stop here, or it would be asked to take its textures
    // from itself.
    if (material == m_material)
        return;
    // The picture moves over to the new material, so rectangles, pivot and frame index stay right.
    // This has to happen before SetMaterialObject, which may drop the last reference to the old
    // material.
    if (material && m_material)
        material->TakeTextures(*m_material);
    SetMaterialObject(material);
    if (material)
        PassFrameAnimation(*material, m_flags);
    m_verticesValid = false;
}

void eSprite::SetBlend(uint32_t flags)
{
    if (m_material)
        m_material->SetBlendMode(Render::eMaterial::BlendModeFromFlags(flags));
}

void eSprite::CreateSurface(const Point2i& size, uint32_t kind, uint32_t flags)
{
    // Comes first because it creates the material that the surface and the blend mode are then put
    // into.
    SetFlags(flags);
    // A colour quad gets its size as rectangles only. It has no surface, and its texture size
    // later falls back to the width and height of m_source.
    if (flags & FlagColourQuad) {
        m_source = m_frame = {0, 0, size.x, size.y};
        return;
    }
    // The cursor flag wins over the alpha flag when both are set. The mip flag is added to
    // whichever format was chosen and does not replace it.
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

// Writes only into the cached quad. A rebuild fills the colour from the animator's result, or from
// that result's default without an animator, so set the colour after the calls that clear
// m_verticesValid and once the quad has been built.
void eSprite::SetColor(uint32_t argb)
{
    for (eSpriteVertex& vertex : m_vertices)
        vertex.colour = argb;
}

// Replaces the top byte and keeps the colour: 0xFF336699 with alpha 0x80 becomes 0x80336699. It
// lasts as long as a colour set by SetColor does.
void eSprite::SetAlpha(uint8_t alpha)
{
    for (eSpriteVertex& vertex : m_vertices)
        vertex.colour = (vertex.colour & 0x00FFFFFFu) | uint32_t(alpha) << 24;
}

void eSprite::CenterPivot()
{
    // Measured from the corner of m_source, not of the texture. Halves round down: a picture 5
    // wide gets pivot 2.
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

// Gives the pivot relative to the corner of what is really drawn, so that cutting a picture does
// not shift it. With source 0..64, frame 16..48 and pivot 32, the visible part is 16..48 and the
// pivot becomes 32 - (16 - 0) = 16; the quad then runs from -16 to 16, where those pixels lay
// before the cut.
void eSprite::VisibleArea(eIntRect& visible, Point2i& pivot) const
{
    visible = VisibleRect();
    pivot = m_pivot;
    if (!(m_flags & FlagWholeTexture))
        pivot = {m_pivot.x - (visible.left - m_source.left), m_pivot.y - (visible.top - m_source.top)};
}

void eSprite::RebuildVertices()
{
    // Hands over m_fxClock itself and not a copy: UpdateVertices compares the address to know that
    // it may pause the sprite's own clock.
    UpdateVertices(m_fxClock, m_seed, m_vertices, nullptr);
    m_verticesValid = true;
}

// Builds the quad into the caller's array and leaves the cache alone, so one sprite can serve many
// users, each with a clock, seed and timing of its own. A null timing means the animator's.
void eSprite::UpdateVertices(const Sprite::eTimer& clock, uint32_t seed, eSpriteVertex out[4],
                             const Sprite::eTimerParams* timing)
{
    eIntRect visible;
    Point2i pivot;
    VisibleArea(visible, pivot);

    // Rectangles are in the pixels of the texture as it was laid out.
    const eSurface* surface = GetSurface();
    const float textureWidth = float(surface ? surface->GetLayoutSize().x : m_source.Width());
    const float textureHeight = float(surface ? surface->GetLayoutSize().y : m_source.Height());

    // The pivot is the origin of the quad's space, so every later rotation, scale or placement
    // works around it.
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
    // Pulls each edge in by half a texel so that filtering does not reach neighbouring pixels. For
    // 16..48 in a texture 64 wide, 0.25..0.75 becomes 0.2578125..0.7421875.
    if (m_flags & FlagHalfTexelInset) {
        const float halfU = ratio(0.5f, textureWidth);
        const float halfV = ratio(0.5f, textureHeight);
        uL += halfU;
        vT += halfV;
        uR -= halfU;
        vB -= halfV;
    }

    Sprite::eFXAnimator::eResult animated;
    if (m_animator) {
        bool running = true;
        {
            // The seed is put in anew for each evaluation, so the effect's draws start from the
            // same point every time and its random choices do not flicker between frames. The
            // scope ends before anything else can draw.
            XRndScope scope(seed);
            Sprite::SetCurrentSpriteTime(Sprite::GetAnimationTime((m_flags & FlagRealTime) != 0));
            running = m_animator->Evaluate(animated, clock, timing ? *timing : m_animator->timing);
        }
        const uint8_t runningActive = Sprite::eTimer::Running | Sprite::eTimer::Active;
        // Only the sprite's own clock is paused when the effect has ended, and only while it is
        // both running and active. A clock passed in by a caller is const here and stays the
        // caller's to stop.
        if (!running && &clock == &m_fxClock && (m_fxClock.switches & runningActive) == runningActive)
            Sprite::eTimer::OnEvent(m_fxClock, Sprite::eTimer::EventPause, (m_flags & FlagRealTime) != 0);
    }

    // Top left, bottom left, top right, bottom right: the order of a triangle strip, which
    // DrawIntoTarget draws directly. Changing it would tear the quad.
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
    // An animator that changes with time makes the cache useless, so the quad is rebuilt at each
    // call; a constant one is evaluated once and kept.
    if (m_animator && !m_animator->IsConstant())
        m_verticesValid = false;
    if (!m_verticesValid)
        RebuildVertices();
    for (int i = 0; i < 4; ++i) {
        out[i] = m_vertices[i];
        if (matrix) {
            // The matrix goes onto the copy only. The cached positions stay in the sprite's own
            // space, so the next call with another camera starts from clean values.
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
    // Active lets ResetAnimation pass its events on to the effect clock; it starts nothing by
    // itself. The seed is drawn last because NewSeed does nothing without an animator.
    if (m_animator)
        m_fxClock.switches |= Sprite::eTimer::Active;
    NewSeed();
}

void eSprite::NewSeed()
{
    // Looks only: from the local generator, so a sprite made in a quant
    // (an effect a save leaves out) moves no synchronised draw.
    if (m_animator)
        m_seed = XRnd::local.Step();
}

// Sends one event to both clocks and skips a clock that is not active. Only a restart also draws a
// new seed and puts the bitmap back on its first frame; a plain start or pause keeps the frame
// shown.
void eSprite::ResetAnimation(int event)
{
    const bool realTime = (m_flags & FlagRealTime) != 0;
    if (m_fxClock.switches & Sprite::eTimer::Active) {
        Sprite::eTimer::OnEvent(m_fxClock, event, realTime);
        if (event & EventRestart)
            NewSeed();
    }
    if (m_frameClock.switches & Sprite::eTimer::Active)
        Sprite::eTimer::OnEvent(m_frameClock, event, realTime);
    m_verticesValid = false;
    if (!(event & EventRestart) || !m_material)
        return;
    // A cycle played in reverse starts on its last frame.
    const eBitmap* bitmap = m_material->GetBitmap(0);
    const bool reversed = (m_material->Diffuse().GetTiming().mode & Sprite::eTimerParams::Reverse) != 0;
    const int count = bitmap ? int(bitmap->GetFrames().size()) : 0;
    // With 8 frames, reverse play begins at index 7 and forward play at 0.
    const int first = reversed ? count - 1 : 0;
    if (first != m_frameIndex) {
        m_frameIndex = int16_t(first);
        Refresh();
    }
}

// Fits the frame cycle into the given duration and starts it part of the way in. The duration is
// written to the material's slot, so sprites sharing that material would all change; copies made
// by CopyFrom have their own.
void eSprite::SetAnimationSpan(int32_t duration, float phase)
{
    if (!m_material || duration <= 0)
        return;
    m_material->Diffuse().SetDuration(duration);
    const bool realTime = (m_flags & FlagRealTime) != 0;
    m_frameClock.switches |= Sprite::eTimer::Active;
    Sprite::eTimer::OnEvent(m_frameClock, Sprite::eTimer::EventRestart | Sprite::eTimer::EventStart, realTime);
    // Moves the start back: duration 800 and phase 0.25 put it 200 earlier, a quarter into the
    // cycle. It follows the events so that it shifts whatever start they leave. The update after
    // it shows the right frame at once.
    m_frameClock.start -= int32_t(float(duration) * std::clamp(phase, 0.0f, 1.0f));
    UpdateAnimation();
}

void eSprite::UpdateAnimation()
{
    const uint8_t runningActive = Sprite::eTimer::Running | Sprite::eTimer::Active;
    if ((m_frameClock.switches & runningActive) != runningActive || !m_material)
        return;
    const eBitmap* bitmap = m_material->GetBitmap(0);
    if (!bitmap)
        return;
    const bool realTime = (m_flags & FlagRealTime) != 0;
    Sprite::SetCurrentSpriteTime(Sprite::GetAnimationTime(realTime));
    float fraction = 1.0f;
    const bool running = Sprite::eTimerParams::GetFraction(m_material->Diffuse().GetTiming(), m_frameClock, fraction);
    const int index = bitmap->FrameAtTime(fraction);
    // The frame index was taken before the pause, so an ended animation still moves on to its last
    // frame and rests there.
    if (!running)
        Sprite::eTimer::OnEvent(m_frameClock, Sprite::eTimer::EventPause, realTime);
    // Refresh runs only when the frame really changes, as it drops the cached vertices and takes
    // over the new frame's axis as pivot.
    if (index != m_frameIndex) {
        m_frameIndex = int16_t(index);
        Refresh();
    }
}

// Leaves the frame clock as it is. If that clock is running, the next UpdateAnimation chooses its
// own frame again, so this suits sprites whose frame is picked by hand.
void eSprite::SetFrame(int index)
{
    if (index == m_frameIndex)
        return;
    m_frameIndex = int16_t(index);
    Refresh();
}

bool eSprite::IsAnimationVisible() const
{
    return ((m_fxClock.switches | m_frameClock.switches) & Sprite::eTimer::Running) != 0;
}

// Transforms the cached vertices in place around the pivot, so calls add up: channel 7 with value
// 2, called twice, gives four times the size. The next rebuild starts again from the plain quad.
// Channel 11 takes degrees; 90 turns the x axis to about (0, 1, 0). Other channels are a fatal
// error.
void eSprite::SetBlockParam(int channel, float value)
{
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
    for (eSpriteVertex& vertex : m_vertices)
        vertex.position = m.TransformPoint(vertex.position);
}

// ---- geometry

void eSprite::MakeAxisMatrix(const Vector3& from, const Vector3& to, Matrix34& out) const
{
    Vector3 axis = to - from;
    // The length has to be taken before the axis is normalised on the next line.
    const float length = axis.Length();
    Vector3::Normalize(axis, 1.0f);
    const float width = float(m_source.Width());
    // Stretches the picture's width over the distance: for points 6 apart and a width of 32, X is
    // 0.1875 long and a vertex at x = 32 lands on the end point. Height is not scaled, as Y has
    // length 1.
    out.X = axis * (width != 0.0f ? length / width : 0.0f);
    const Vector3 direction = Render::CurrentCamera ? Render::CurrentCamera->GetForward() : Vector3::UnitZ;
    // Perpendicular to both the beam and the view direction, which turns the quad's flat side
    // towards the camera while it stays on its axis.
    out.Y = Vector3::Cross(out.X, direction);
    Vector3::Normalize(out.Y, 1.0f);
    out.Z = Vector3::Cross(out.X, out.Y);
    Vector3::Normalize(out.Z, 1.0f);
    out.T = from;
}

namespace {

// Lane-wise IEEE arithmetic: each lane rounds as the scalar operation does.
struct eLanes
{
    // Each register holds one component of four vectors, so one operation works on four particles.
    __m128 x, y, z;
};

// Picks bit by bit, so each lane of the mask must be all ones or all zeros, as the comparison
// instructions leave it.
[[gnu::always_inline]] inline __m128 Select(__m128 mask, __m128 yes, __m128 no)
{
    return _mm_or_ps(_mm_and_ps(mask, yes), _mm_andnot_ps(mask, no));
}

[[gnu::always_inline]] inline __m128 LengthSq(const eLanes& v)
{
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(v.x, v.x), _mm_mul_ps(v.y, v.y)), _mm_mul_ps(v.z, v.z));
}

// As Vector3::NormalizeFrom with length 1: squared lengths not above 1e-10 give (0, 0, 1).
[[gnu::always_inline]] inline eLanes Normalised(const eLanes& v, __m128& valid)
{
    const __m128 s = LengthSq(v);
    valid = _mm_cmpgt_ps(s, _mm_set1_ps(1e-10f));
    // A zero vector gives infinity here and then not-a-number in the products. The Select calls
    // below throw those lanes away and put (0, 0, 1) in their place.
    const __m128 inverse = _mm_div_ps(_mm_set1_ps(1.0f), _mm_sqrt_ps(s));
    return {Select(valid, _mm_mul_ps(v.x, inverse), _mm_setzero_ps()),
            Select(valid, _mm_mul_ps(v.y, inverse), _mm_setzero_ps()),
            Select(valid, _mm_mul_ps(v.z, inverse), _mm_set1_ps(1.0f))};
}

[[gnu::always_inline]] inline eLanes Cross(const eLanes& a, const eLanes& b)
{
    return {_mm_sub_ps(_mm_mul_ps(a.y, b.z), _mm_mul_ps(a.z, b.y)),
            _mm_sub_ps(_mm_mul_ps(a.z, b.x), _mm_mul_ps(a.x, b.z)),
            _mm_sub_ps(_mm_mul_ps(a.x, b.y), _mm_mul_ps(a.y, b.x))};
}

} // namespace

// Does for many sprites what MakeAxisMatrix does for one, with the end point set one picture width
// along the normalised direction. Both output arrays need room for count elements. Where the
// direction is too short, valid is false and the matrix is left untouched.
void eSprite::MakeTraceMatrices(const Vector3* from, const Vector3* direction, int count, Matrix34* out,
                                bool* valid) const
{
    const float sourceWidth = float(m_source.Width());
    const __m128 w = _mm_set1_ps(sourceWidth);
    const Vector3 f = Render::CurrentCamera ? Render::CurrentCamera->GetForward() : Vector3::UnitZ;
    const eLanes forward{_mm_set1_ps(f.x), _mm_set1_ps(f.y), _mm_set1_ps(f.z)};
    // Four at a time; the fours do not depend on each other, so their
    // square roots and divisions overlap.
    for (int first = 0; first < count; first += 4) {
        const int n = std::min(4, count - first);
        // Lanes past the end repeat the last one; their results are not kept.
        const Vector3* a = from + first;
        const Vector3* v = direction + first;
        // For 6 matrices the second round has n = 2, so the indices are 1, 1, 1 and nothing past
        // the end of the arrays is read.
        const int i1 = std::min(1, n - 1), i2 = std::min(2, n - 1), i3 = std::min(3, n - 1);
        const eLanes p{_mm_setr_ps(a[0].x, a[i1].x, a[i2].x, a[i3].x), _mm_setr_ps(a[0].y, a[i1].y, a[i2].y, a[i3].y),
                       _mm_setr_ps(a[0].z, a[i1].z, a[i2].z, a[i3].z)};
        __m128 moving;
        const eLanes d = Normalised({_mm_setr_ps(v[0].x, v[i1].x, v[i2].x, v[i3].x),
                                     _mm_setr_ps(v[0].y, v[i1].y, v[i2].y, v[i3].y),
                                     _mm_setr_ps(v[0].z, v[i1].z, v[i2].z, v[i3].z)},
                                    moving);
        // to = from + direction x width; the axis is to - from, rounded as the two steps round.
        const eLanes axis{_mm_sub_ps(_mm_add_ps(p.x, _mm_mul_ps(d.x, w)), p.x),
                          _mm_sub_ps(_mm_add_ps(p.y, _mm_mul_ps(d.y, w)), p.y),
                          _mm_sub_ps(_mm_add_ps(p.z, _mm_mul_ps(d.z, w)), p.z)};
        const __m128 length = _mm_sqrt_ps(LengthSq(axis));
        __m128 unused;
        const eLanes unit = Normalised(axis, unused);
        const __m128 scale = sourceWidth != 0.0f ? _mm_div_ps(length, w) : _mm_setzero_ps();
        const eLanes x{_mm_mul_ps(unit.x, scale), _mm_mul_ps(unit.y, scale), _mm_mul_ps(unit.z, scale)};
        const eLanes y = Normalised(Cross(x, forward), unused);
        const eLanes z = Normalised(Cross(x, y), unused);
        // One row per matrix component and one column per lane; matrix i below is gathered from
        // column i.
        alignas(16) float rows[9][4];
        const __m128 all[9] = {x.x, x.y, x.z, y.x, y.y, y.z, z.x, z.y, z.z};
        for (int r = 0; r < 9; ++r)
            _mm_store_ps(rows[r], all[r]);
        // One bit per lane: a mask of binary 1011 means that lane 2 had no usable direction.
        const int moved = _mm_movemask_ps(moving);
        for (int i = 0; i < n; ++i) {
            bool& ok = valid[first + i];
            ok = (moved >> i & 1) != 0;
            if (!ok)
                continue;
            Matrix34& m = out[first + i];
            m.X = {rows[0][i], rows[1][i], rows[2][i]};
            m.Y = {rows[3][i], rows[4][i], rows[5][i]};
            m.Z = {rows[6][i], rows[7][i], rows[8][i]};
            m.T = from[first + i];
        }
    }
}

// Gives as a matrix the movement that UpdateVertices applies to the corners: first the shift by
// the pivot, then the animator's matrix. It uses the same seed and clock, so both agree, but being
// const it does not pause an effect that has ended.
void eSprite::GetTransform(Matrix34& out) const
{
    eIntRect visible;
    Point2i pivot;
    VisibleArea(visible, pivot);
    out = Matrix34::Identity;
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
        Matrix34::Multiply(moved, out, animated.matrix);
        out = moved;
    }
}

// Maps a point in the sprite's space to texture coordinates. With visible part 16..48 of a texture
// 64 wide, pivot 16 from its corner, no animator and factor 2, x = 8 becomes 4, then pixel 20 of
// the visible part, then (20 + 16) / 64 = 0.5625. A factor of 0 counts as 1.
void eSprite::GetProjectionMatrix(Matrix34& out, float factor) const
{
    Matrix34 transform;
    GetTransform(transform);
    Matrix34 inverse;
    if (!Matrix34::Invert(inverse, transform))
        inverse = Matrix34::Identity;
    eIntRect visible;
    Point2i pivot;
    VisibleArea(visible, pivot);
    const eSurface* surface = GetSurface();
    const float textureWidth = float(surface ? surface->GetLayoutSize().x : visible.Width());
    const float textureHeight = float(surface ? surface->GetLayoutSize().y : visible.Height());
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
    Matrix34::Multiply(out, pixels, texture);
}

// The box is in the sprite's own space around the pivot; no world position is added. For a
// billboard it depends on the current camera at the time of the call. Filling the vertices may
// rebuild the cache, so the method is not const.
void eSprite::GetBounds(Box3& box)
{
    eSpriteVertex filled[4];
    Matrix34 billboard = Matrix34::Identity;
    const bool turned = (m_flags & FlagBillboard) && Render::CurrentCamera;
    if (turned)
        static_cast<Matrix3&>(billboard) = Render::CurrentCamera->GetBillboard();
    FillVertices(filled, turned ? &billboard : nullptr);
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
        // Changes the material itself, so the flag stays on for its later uses. It is set before
        // the state key and the primitive are worked out from the material.
        m_material->SetFlags(m_material->GetFlags() | Render::eMaterial::FlagModulate2x);
        if (Render::CollectState().entityDrawSwitch)
            option = kSpriteStateKeyOptionEntity;
    }
    // Scene lighting applies only with FlagDrawOption, below the debug layer, when the animator
    // brings no colour of its own, and neither to cursor sprites nor to additive ones.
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
    eSpriteVertex* quad = mesh->AllocQuads(1);
    if (!quad)
        return;
    std::unique_ptr<Render::ePrimitive> primitive(new Render::ePrimitive());
    PreparePrimitive(*primitive, layer, world);
    // Has to run before FillVertices: a change of frame replaces the rectangles and pivot from
    // which the quad is built.
    UpdateAnimation();

    // A matrix from the caller wins over the billboard flag. Otherwise a billboard takes the turn
    // of the given camera, and any other sprite needs no matrix. The storage is passed in so that
    // the returned pointer outlives the lambda.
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

    // Layers above the debug layer are left out of the water's mirror image.
    if (layer > Render::LayerDebug || !Render::CollectState().waterReflection)
        return;
    eSpriteVertex* mirrored = mesh->AllocQuads(1);
    if (!mirrored)
        return;
    Matrix34 reflected;
    // The mirror image needs a quad of its own, since a billboard has to face the reflection
    // camera and not the main one.
    FillVertices(mirrored, vertexMatrixFor(&Render::ReflectionCamera, reflected));
    Render::ePrimitive copy(*submitted);
    mesh->SubmitQuads(pipeline, copy, 1, false);
    Render::QueueReflectedCopy(*pipeline, copy);
}

void eSprite::DrawAt(Render::ePipeline* pipeline, int layer, const Point2i& point)
{
    Matrix34 world = Matrix34::Identity;
    // The vertices are relative to the pivot, so it is the pivot that lands on the point, not the
    // picture's corner.
    world.T = {float(point.x), float(point.y), 0.0f};
    Render(pipeline, layer, world, nullptr);
}

void eSprite::Clear(uint32_t value)
{
    // Fills the whole source rectangle, including any part that m_frame keeps from being drawn.
    if (eSurface* surface = GetSurface())
        surface->Fill(m_source, value);
}

// Places this sprite's pivot at position, measured from the target's pivot. A render target with a
// fitting source format is drawn into through the device; all other pairs are copied as
// rectangles, cut to the target's visible part.
void eSprite::BlitTo(eSprite& target, const Point2i& position)
{
    eSurface* from = GetSurface();
    eSurface* to = target.GetSurface();
    if (!from || !to)
        return;
    const uint32_t kind = to->GetKind();
    const uint32_t format = from->GetFlags() & eSurface::ClassMask;
    Render::eTarget* renderTarget = dynamic_cast<Render::eTarget*>(&target);
    if (renderTarget && (kind == eSurface::KindRenderTexture || kind == eSurface::KindRenderTarget) &&
        (format == 1 || format == 2 || format == 4)) {
        // Measured from the target's corner, as the copy below measures it
        // (the middle of a rectangle of odd size is no whole pixel).
        DrawIntoTarget(*this, *renderTarget, {target.GetPivot().x + position.x, target.GetPivot().y + position.y},
                       true);
        return;
    }
    // Both pivots in surface pixels: the visible rectangle's corner plus the
    // pivot measured from it.
    eIntRect visible, into;
    Point2i pivot, targetPivot;
    VisibleArea(visible, pivot);
    target.VisibleArea(into, targetPivot);
    // With a target of 0..100 and pivot 50, position 50 and this sprite's pivot 16 from its
    // visible corner, the left edge is 0 + 50 + 50 - 16 = 84. A width of 32 would reach 116 and is
    // cut to 100; if the visible part starts at 16, pixels 16..32 are then read.
    const Point2i corner{into.left + targetPivot.x + position.x - pivot.x,
                         into.top + targetPivot.y + position.y - pivot.y};
    eIntRect placed{corner.x, corner.y, corner.x + visible.Width(), corner.y + visible.Height()};
    placed = Intersection(placed, into);
    placed = Intersection(placed, {0, 0, to->GetTextureWidth(), to->GetTextureHeight()});
    if (placed.IsEmpty())
        return;
    const eIntRect read{visible.left + placed.left - corner.x, visible.top + placed.top - corner.y,
                        visible.left + placed.right - corner.x, visible.top + placed.bottom - corner.y};
    // A read that would leave the source surface cancels the whole copy; it is not trimmed to fit.
    const eIntRect inside = Intersection(read, {0, 0, from->GetTextureWidth(), from->GetTextureHeight()});
    if (!(inside == read))
        return;
    // The copy converts between the two formats (through the device for render targets).
    from->CopyRect(*to, read, {placed.left, placed.top});
}

void eSprite::DrawIntoTarget(eSprite& source, Render::eTarget& destination, const Point2i& offset, bool fromCorner)
{
    eRenderDevice* device = RenderDevice();
    Render::eMaterial* material = source.GetMaterial();
    // BeginDrawInto is tested last, so the target is not touched when there is no device or
    // material.
    if (!device || !material || !destination.BeginDrawInto(offset, fromCorner))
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
    // No matrix is given: the vertices stay relative to the pivot and the offset was handed to the
    // target. The bitmap frame is the one last chosen, as UpdateAnimation is not called here.
    source.FillVertices(vertices, nullptr);

    device->SetFVF(eSpriteMesh::kVertexFormat);
    device->SetVertexShader(primitive.vertexShader);
    device->BeginScene();
    material->BeginPass(primitive.stateKey);
    // Each pass of the material draws the same quad again with its own states, between one
    // BeginPass and one EndPass that get the same state key.
    for (int pass = 0; pass < primitive.passCount; ++pass) {
        material->Apply(pass, primitive);
        device->DrawPrimitiveUP(Gfx::PT_TRIANGLESTRIP, 2, vertices, sizeof(eSpriteVertex));
        material->AfterPass(pass, primitive);
    }
    material->EndPass(primitive.stateKey);
    device->EndScene();
}

// Makes a 1 by 1 quad without a surface, to be coloured through SetColor and sized by the matrix
// it is drawn with. The blend mode is set last because CreateSurface makes the material. The
// caller owns the reference.
eSprite* CreateSolidSprite()
{
    eSprite* sprite = new eSprite();
    sprite->CreateSurface({1, 1}, eSurface::KindPlain, eSprite::FlagColourQuad | eSprite::FlagAlphaSurface);
    sprite->GetMaterial()->SetBlendMode(Render::eMaterial::BlendBlend);
    return sprite;
}

// ---- markers

eSpriteMarkers& eSpriteMarkers::Instance()
{
    static eSpriteMarkers markers;
    return markers;
}

eSpriteMarkers::~eSpriteMarkers()
{
    Clear();
}

void eSpriteMarkers::Add(eSprite* sprite, const Vector3& point)
{
    if (!sprite)
        return;
    // Each entry holds its own reference, so a sprite can be listed at several points, and the
    // marker stays valid after the caller releases the sprite.
    sprite->AddRef();
    m_entries.push_back({sprite, point});
}

void eSpriteMarkers::Remove(eSprite* sprite)
{
    // Takes out every entry of the sprite, not just the first. The references are dropped only
    // once the shortened list is in place, so a sprite destroyed by its last release is no longer
    // listed.
    std::vector<eEntry> kept;
    std::vector<eSprite*> gone;
    for (const eEntry& entry : m_entries) {
        if (entry.sprite == sprite)
            gone.push_back(entry.sprite);
        else
            kept.push_back(entry);
    }
    m_entries = std::move(kept);
    for (eSprite* entry : gone)
        entry->Release();
}

void eSpriteMarkers::Draw(Render::ePipeline* pipeline)
{
    const eCamera* camera = Render::CurrentCamera;
    if (!camera || !pipeline)
        return;
    for (const eEntry& entry : m_entries) {
        const Vector3 projected = Matrix44::TransformCoord(entry.point, camera->GetViewProjection());
        Matrix34 world = Matrix34::Identity;
        // Turns the projected range -1..1 into viewport pixels, with y flipped because the screen
        // counts downwards. In a viewport of 1280 by 720, (0, 0.5) becomes (640, 180).
        world.T = {(projected.x + 1.0f) * 0.5f * camera->GetViewportWidth(),
                   (1.0f - projected.y) * 0.5f * camera->GetViewportHeight(), 0.0f};
        entry.sprite->Render(pipeline, Render::LayerDialog, world, nullptr);
    }
}

void eSpriteMarkers::Clear()
{
    // Empties the member first and releases from the local list, so that the markers hold no
    // pointer to a sprite that is being destroyed.
    std::vector<eEntry> entries = std::move(m_entries);
    m_entries.clear();
    for (const eEntry& entry : entries)
        entry.sprite->Release();
}
