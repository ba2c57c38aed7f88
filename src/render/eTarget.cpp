/*
 * Lets the engine draw into surfaces of a target's own or into rectangles of a shared atlas. A
 * target is a sprite whose material's diffuse surface is the colour surface, with an optional
 * depth surface beside it. The manager finds targets by request id: it packs ordinary requests
 * into the atlas on first use and makes dedicated ones when the device is restored. A device loss
 * drops the atlas targets, so callers must ask GetTarget again. Making a surface can itself reset
 * the device, so m_resets is compared around such work, and work begun before a reset is
 * abandoned.
 */
#include "render/eTarget.h"

#include "core/eErrors.h"
#include "core/eEventMessage.h"
#include "core/eFormat.h"
#include "platform/gfx/eGfxFormats.h"
#include "render/eMaterial.h"
#include "render/eRenderDevice.h"
#include "render/eSurface.h"

#include <algorithm>
#include <memory>

namespace Render {

namespace {

// Dedicated and atlas requests draw from this one sequence, so an id identifies a request
// whichever list its entry is in.
int32_t g_nextRequestId = 0;
eTargetManager* g_manager = nullptr;

bool HasStencil(const eSurface* depth)
{
    const Gfx::eFormatInfo* info = depth ? Gfx::FindFormatInfo(depth->GetFormat()) : nullptr;
    return info && info->stencil;
}

void ReleaseTarget(eTarget*& target)
{
    if (target)
        target->Release();
    target = nullptr;
}

bool DrawableSize(int width, int height)
{
    return width > 0 && height > 0 && width <= eSurface::kMaxTextureSide && height <= eSurface::kMaxTextureSide;
}

} // namespace

// --- eTarget -------------------------------------------------------------------

eTarget::eTarget() = default;

eTarget::~eTarget()
{
    SetDepth(nullptr);
}

void eTarget::SetDepth(eSurface* depth)
{
    // The target holds a reference of its own, which is why Create releases a new depth surface
    // right after handing it over.
    eRefPtr<eSurface>::Assign(m_depth, depth);
}

eResource* eTarget::CopyFrom(const eResource& source, int flags)
{
    eSprite::CopyFrom(source, flags);
    // The depth surface is shared with the source, not duplicated. A source that is a plain sprite
    // leaves the creation flags and the depth as they were.
    if (const eTarget* other = dynamic_cast<const eTarget*>(&source); other && other != this) {
        m_creationFlags = other->m_creationFlags;
        SetDepth(other->m_depth);
    }
    return this;
}

void eTarget::Refresh()
{
    Invalidate();
}

void eTarget::SetRect(const eIntRect& rect)
{
    if (rect == m_source && rect == m_frame)
        return;
    SetRects(rect, rect);
    Refresh();
}

void eTarget::Create(const Point2i& size, uint32_t flags)
{
    // Kept so that Recreate can ask for the same surfaces after a device loss.
    m_creationFlags = flags;
    eSurface* colour = nullptr;
    if (flags & CreateColour) {
        bool made = false;
        eRenderDevice* device = RenderDevice();
        if ((flags & CreateFloat) && device) {
            Gfx::eTexture* texture = nullptr;
            // The sides become powers of two, so a request for 300 x 200 makes a 512 x 256
            // texture; the requested size is passed to the wrapper separately and becomes the
            // target's rectangles at the end.
            const int width = eSurface::RoundedTextureSide(size.x);
            const int height = eSurface::RoundedTextureSide(size.y);
            if (device->CreateTexture(uint32_t(width), uint32_t(height), 1, Gfx::USAGE_RENDERTARGET, Gfx::FMT_R32F,
                                      Gfx::POOL_DEFAULT, &texture, true) &&
                texture) {
                SetFlags(m_flags);
                eSurface* surface = eSurface::FromDXTexture(texture, size, false);
                m_material->SetDiffuseSurface(surface);
                surface->Release();
                SetBlend(flags);
                made = true;
            }
        }
        // No R32F texture: an ordinary drawable surface of the same size.
        if (!made)
            CreateSurface(size, (flags & CreateRenderTargetKind) ? eSurface::KindRenderTarget
                                                                 : eSurface::KindRenderTexture,
                          m_flags);
        colour = GetSurface();
    }
    SetDepth(nullptr);
    if (flags & CreateDepth) {
        // Depth follows the allocated texture, not the requested size: a 300 x 200 target in a 512
        // x 256 texture gets a 512 x 256 depth surface. Without a colour surface the requested
        // size is used as it is.
        const Point2i depthSize =
            colour ? Point2i{colour->GetTextureWidth(), colour->GetTextureHeight()} : size;
        // The last argument is the format class: the format table gives class 2 to D24S8 and
        // D15S1, and class 1 to D24X8 and D16.
        eSurface* depth = new eSurface(depthSize, eSurface::KindDepthStencil, (flags & CreateStencil) ? 2 : 1);
        SetDepth(depth);
        depth->Release();
    }
    if (m_material) {
        const uint32_t materialFlags = m_material->GetFlags();
        m_material->SetFlags((flags & CreateFiltered) ? materialFlags | eMaterial::FlagFiltered
                                                      : materialFlags & ~eMaterial::FlagFiltered);
        if (flags & CreateBlended)
            SetBlend(BlendAlpha);
    }
    SetRects({0, 0, size.x, size.y}, {0, 0, size.x, size.y});
}

void eTarget::Recreate()
{
    // The size is read back from the source rectangle, which Create set to the requested size. A
    // SetRect in between would change the size made here.
    Create({m_source.Width(), m_source.Height()}, m_creationFlags);
}

void eTarget::ReleaseSurfaces()
{
    // The rectangles and creation flags stay untouched, because Recreate needs both.
    if (m_material)
        m_material->SetDiffuseSurface(nullptr);
    SetDepth(nullptr);
}

// Sets no rectangle: the caller follows with SetRect to say which part of the shared surfaces is
// this target's.
void eTarget::ShareSurfaces(eSurface* colour, eSurface* depth)
{
    if (!m_material)
        SetFlags(m_flags);
    m_material->SetDiffuseSurface(colour);
    m_material->SetFlags(m_material->GetFlags() & ~eMaterial::FlagFiltered);
    SetBlend(BlendAlpha);
    SetDepth(depth);
    Invalidate();
}

void eTarget::Clear(uint32_t colour, float depth, uint32_t stencil)
{
    eRenderDevice* device = RenderDevice();
    eSurface* surface = GetSurface();
    if (!device || !surface)
        return;
    device->SetRenderTarget(surface->GetDXSurface(), m_depth ? m_depth->GetDXSurface() : nullptr);
    uint32_t flags = Gfx::CLEAR_TARGET;
    // The stencil bit is added only when the depth format has stencil bits, whatever stencil value
    // the caller passed.
    if (m_depth)
        flags |= Gfx::CLEAR_ZBUFFER | (HasStencil(m_depth) ? Gfx::CLEAR_STENCIL : 0u);
    // Limiting the clear to the source rectangle keeps the other targets in the same atlas intact.
    // The surfaces stay bound on return.
    const Gfx::eRect rect{m_source.left, m_source.top, m_source.right, m_source.bottom};
    device->Clear(1, &rect, flags, colour, depth, stencil);
}

bool eTarget::BeginDrawInto(const Point2i& offset, bool fromCorner)
{
    eRenderDevice* device = RenderDevice();
    eSurface* colour = GetSurface();
    if (!device || !colour)
        return false;

    // The drawing rectangle moved by the offset, kept inside the target's own
    // rectangle so that a neighbour in the atlas is never drawn over.
    const eIntRect area = VisibleRect();
    const eIntRect moved{area.left + offset.x, area.top + offset.y, area.right + offset.x, area.bottom + offset.y};
    // With an area from x 100 to 200 and an offset of 30, the moved rectangle spans 130 to 230 and
    // the drawn part 130 to 200. An offset that moves it wholly outside the area leaves nothing,
    // and the call returns false before any device state changes.
    const eIntRect drawn = fromCorner ? area : Intersection(moved, area);
    if (drawn.IsEmpty())
        return false;

    device->SetRenderTarget(colour->GetDXSurface(), m_depth ? m_depth->GetDXSurface() : nullptr);
    device->SetViewport({uint32_t(drawn.left), uint32_t(drawn.top), uint32_t(drawn.Width()),
                         uint32_t(drawn.Height()), 0.0f, 1.0f});
    device->SetRenderState(Gfx::RS_ZENABLE, 0);
    device->SetRenderState(Gfx::RS_CULLMODE, Gfx::CULL_NONE);

    // Orthographic, centred on the moved rectangle (or with its origin at the
    // offset from the corner), expressed in the clipped viewport.
    const float width = float(drawn.Width());
    const float height = float(drawn.Height());
    // The place of the drawing origin in viewport pixels. In the example above it is 0 + 100 * 0.5
    // = 50, so the origin lands at x 180, the middle of the moved rectangle, although the viewport
    // is only 70 wide. Clipping thus cuts the picture without shifting or scaling it.
    const float centreX =
        fromCorner ? float(offset.x) : float(moved.left - drawn.left) + float(moved.Width()) * 0.5f;
    const float centreY =
        fromCorner ? float(offset.y) : float(moved.top - drawn.top) + float(moved.Height()) * 0.5f;
    // One unit is one pixel, and the negative y scale makes y grow downwards. The third row
    // ignores the incoming z and gives every vertex depth 0.5, so nothing is lost to the near or
    // far plane.
    const float projection[16] = {2.0f / width, 0.0f, 0.0f, centreX * 2.0f / width - 1.0f,
                                  0.0f, -2.0f / height, 0.0f, 1.0f - centreY * 2.0f / height,
                                  0.0f, 0.0f, 0.0f, 0.5f,
                                  0.0f, 0.0f, 0.0f, 1.0f};
    device->SetVertexShaderConstants(9, projection, 4);
    return true;
}

// --- eTargetAtlas --------------------------------------------------------------

eTargetAtlas::eTargetAtlas(int side)
    : m_side(side)
{
    Reset();
}

void eTargetAtlas::Reset()
{
    // The packer is replaced as a whole, then given the full square as its one free rectangle;
    // rectangles handed out earlier are forgotten.
    m_packer = eRectPacker(0);
    m_packer.AddFree({0, 0, m_side, m_side});
}

bool eTargetAtlas::Place(int width, int height, eIntRect& out)
{
    eIntRect rect{0, 0, width, height};
    // The packer writes the position into the local rectangle, so the caller's one stays unchanged
    // when there is no room.
    if (width <= 0 || height <= 0 || !m_packer.Insert(rect))
        return false;
    out = rect;
    return true;
}

// --- eTargetRequest ------------------------------------------------------------

int32_t NextTargetRequestId()
{
    return g_nextRequestId++;
}

eTargetRequest::eTargetRequest(const Point2i& size, bool dedicated_)
    : width(size.x), height(size.y), id(NextTargetRequestId()), dedicated(dedicated_)
{
    // This only records the size. GetTarget returns null for the request until the next device
    // restore makes its target.
    if (dedicated)
        TargetManager().RegisterDedicated(id, width, height);
}

eTargetRequest::~eTargetRequest()
{
    // Tests the pointer instead of calling TargetManager(), so a request that outlives the manager
    // does not create a new one.
    if (!dedicated && g_manager)
        g_manager->Release(id);
}

// --- eTargetManager ------------------------------------------------------------

eTargetManager::eTargetManager()
{
    Subscribe(kEventDeviceLost);
    Subscribe(kEventDeviceRestored);
}

eTargetManager::~eTargetManager()
{
    Shutdown();
}

void eTargetManager::OnEvent(eEventMessage& message)
{
    if (message.id == kEventDeviceLost)
        OnDeviceLost();
    else if (message.id == kEventDeviceRestored)
        OnDeviceRestored();
}

// The returned pointer is borrowed, with no reference added for the caller. It may be null, so
// callers have to check it.
eTarget* eTargetManager::GetTarget(const eTargetRequest& request)
{
    if (!request.dedicated)
        return Allocate(request.id, request.width, request.height);
    for (const eEntry& entry : m_dedicatedEntries)
        if (entry.id == request.id)
            return entry.target;
    return nullptr;
}

eTarget* eTargetManager::Allocate(int32_t id, int width, int height)
{
    // An id that already has a target gets the same one back, and the size passed this time is
    // ignored.
    for (const eEntry& entry : m_atlasEntries)
        if (entry.id == id)
            return entry.target;
    // Between a device loss and its restore the atlas has no surfaces: a
    // target made then would keep showing none after the restore.
    if (!m_atlas || !m_atlas->GetSurface())
        return nullptr;
    if (!DrawableSize(width, height)) {
        Core::LogWarning(__FILE__, __LINE__, Core::format("Render target %1% x %2% cannot be made") % width % height);
        return nullptr;
    }
    eEntry entry;
    entry.target = new eTarget();
    entry.id = id;
    entry.width = width;
    entry.height = height;
    // The entry is still local while it is being placed, so a reset's clearing of m_atlasEntries
    // does not reach it; its target has to be released here.
    const uint32_t resets = m_resets;
    Place(entry);
    if (resets != m_resets) {
        // Its surfaces could not be made without a reset: asked again of the new atlas.
        ReleaseTarget(entry.target);
        return Allocate(id, width, height);
    }
    m_atlasEntries.push_back(entry);
    return entry.target;
}

void eTargetManager::Place(eEntry& entry)
{
    eIntRect rect;
    if (m_free.Place(entry.width, entry.height, rect)) {
        // A target already on the atlas needs only its new rectangle. One with a surface of its
        // own moves back to the atlas as soon as there is room.
        if (entry.own || !entry.target->GetSurface()) {
            entry.target->SetFlags(eSprite::FlagPixelExact);
            entry.target->ShareSurfaces(m_atlas->GetSurface(), m_atlas->GetDepth());
            entry.own = false;
        }
        entry.target->SetRect(rect);
        return;
    }
    // Placing it at the corner anyway would draw over a live target.
    if (!entry.own) {
        Core::LogWarning(__FILE__, __LINE__,
                         Core::format("Render target atlas has no room for %1% x %2%: the target gets a surface of "
                                      "its own") %
                             entry.width % entry.height);
        const uint32_t resets = m_resets;
        // Holds an extra reference, because a reset inside Create releases the entry's target
        // while Create is still running on it.
        const eRefPtr<eTarget> making = entry.target;
        making->SetFlags(eSprite::FlagPixelExact);
        making->Create({entry.width, entry.height}, kOverflowFlags);
        // A reset in the middle emptied the entries, this one's included.
        if (resets != m_resets)
            return;
        // Written only after the reset check: when Repack is the caller, the entry is an element
        // of m_atlasEntries, and a reset would have destroyed it.
        entry.own = true;
    }
}

void eTargetManager::Repack()
{
    // Targets keep their identity through a repack but their rectangles can move, so the
    // generation rises even when every target ends where it was.
    ++m_generation;
    m_free.Reset();
    const uint32_t resets = m_resets;
    // Indexed, with the size read again each round, because placing an entry can reset the device
    // and empty the vector.
    for (size_t i = 0; i < m_atlasEntries.size() && resets == m_resets; ++i)
        Place(m_atlasEntries[i]);
}

void eTargetManager::RegisterDedicated(int32_t id, int width, int height)
{
    eEntry entry;
    entry.id = id;
    entry.width = width;
    entry.height = height;
    m_dedicatedEntries.push_back(entry);
}

void eTargetManager::Release(int32_t id)
{
    const auto found = std::find_if(m_atlasEntries.begin(), m_atlasEntries.end(),
                                    [id](const eEntry& entry) { return entry.id == id; });
    if (found == m_atlasEntries.end())
        return;
    // Taken out before the erase, which invalidates the iterator. The packer is never given single
    // rectangles back, so the freed space is regained by placing all remaining entries again.
    eTarget* target = found->target;
    m_atlasEntries.erase(found);
    ReleaseTarget(target);
    Repack();
}

void eTargetManager::ResetAtlas()
{
    ++m_generation;
    for (eEntry& entry : m_atlasEntries)
        ReleaseTarget(entry.target);
    m_atlasEntries.clear();
    m_free.Reset();
}

void eTargetManager::OnDeviceLost()
{
    // Raised first, so that a creation interrupted by this loss sees the change once control
    // returns to it.
    ++m_resets;
    if (m_atlas)
        m_atlas->ReleaseSurfaces();
    // Dedicated targets lose their surfaces but stay alive, so pointers to them hold through a
    // reset, unlike those to atlas targets.
    for (eEntry& entry : m_dedicatedEntries)
        if (entry.target)
            entry.target->ReleaseSurfaces();
    ResetAtlas();
}

void eTargetManager::Shutdown()
{
    ++m_resets;
    ResetAtlas();
    ReleaseTarget(m_atlas);
    // The entries stay registered with null targets, so a later device restore would make them
    // again.
    for (eEntry& entry : m_dedicatedEntries)
        ReleaseTarget(entry.target);
}

void eTargetManager::OnDeviceRestored()
{
    if (!RenderDevice())
        return;
    ++m_generation;
    // A surface the device cannot make resets it in the middle (event 103,
    // the device objects released, event 104): the inner restore makes
    // everything, and this one stops. What is being made is held meanwhile.
    const uint32_t resets = m_resets;
    {
        // An existing atlas gains a reference for the duration; a new one arrives with its single
        // reference, which Adopt takes over without adding another.
        const eRefPtr<eTarget> atlas = m_atlas ? eRefPtr<eTarget>(m_atlas) : eRefPtr<eTarget>::Adopt(new eTarget());
        if (m_atlas) {
            atlas->Recreate();
        } else {
            atlas->SetFlags(eSprite::FlagPixelExact);
            atlas->Create({kAtlasSide, kAtlasSide}, kAtlasFlags);
        }
        if (resets != m_resets)
            return;
        // Stored only when no reset came between, since otherwise the inner restore has already
        // put its own atlas here.
        eRefPtr<eTarget>::Assign(m_atlas, atlas.Get());
    }
    for (size_t i = 0; i < m_dedicatedEntries.size(); ++i) {
        eEntry& entry = m_dedicatedEntries[i];
        // An impossible size, such as 4096 x 256, is logged on each restore and its target stays
        // null; the loop goes on with the other entries.
        if (!entry.target && !DrawableSize(entry.width, entry.height)) {
            Core::LogWarning(__FILE__, __LINE__,
                             Core::format("Render target %1% x %2% cannot be made") % entry.width % entry.height);
            continue;
        }
        const eRefPtr<eTarget> target =
            entry.target ? eRefPtr<eTarget>(entry.target) : eRefPtr<eTarget>::Adopt(new eTarget());
        if (entry.target) {
            target->Recreate();
        } else {
            target->SetFlags(eSprite::FlagPixelExact);
            target->Create({entry.width, entry.height}, kDedicatedFlags);
        }
        if (resets != m_resets)
            return;
        // Indexed again instead of using the reference, which would dangle if a request registered
        // meanwhile made the vector grow.
        eRefPtr<eTarget>::Assign(m_dedicatedEntries[i].target, target.Get());
    }
}

bool eTargetManager::StoreAtlas(const std::string& path)
{
    eSurface* surface = m_atlas ? m_atlas->GetSurface() : nullptr;
    return surface && RenderDevice() && surface->SaveImage(path);
}

eTargetManager& TargetManager()
{
    if (!g_manager)
        g_manager = new eTargetManager();
    return *g_manager;
}

void ShutdownRenderTargets()
{
    if (g_manager)
        g_manager->Shutdown();
}

void ReleaseRenderTargets()
{
    // The destructor runs Shutdown while g_manager is still set; with no manager the delete does
    // nothing.
    delete g_manager;
    g_manager = nullptr;
}

void ResetRenderTargets()
{
    // No request may live across this call: ids start at 0 again, so an old request could share
    // its id with a new one and release that one's target.
    ReleaseRenderTargets();
    g_nextRequestId = 0;
}

} // namespace Render
