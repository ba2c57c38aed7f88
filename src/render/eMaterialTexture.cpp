/*
 * Manages one texture slot of a material: a bitmap, the surface now shown, an optional matrix and
 * an animation clock. Setting a bitmap by name, from a file block or directly ends in SetBitmap,
 * which loads at once unless the mode defers it. Load uploads the bitmap, starts its clock and
 * calls Update, which picks the surface of the current frame. Update calls Load in turn when
 * nothing is loaded yet, and a flag stops that circle. Clear must run before the slot is
 * destroyed, as the destructor frees only the matrix.
 */
#include "render/eMaterialTexture.h"

#include "core/eRegistry.h"
#include "data/eSDLLexer.h"
#include "data/eSDLReader.h"
#include "data/eSDLText.h"
#include "io/eStorage.h"
#include "platform/gfx/eGfxDevice.h"
#include "render/images/eBitmap.h"
#include "render/eRenderDevice.h"
#include "render/eSurface.h"

#include <algorithm>
#include <cstring>

namespace Render {

namespace {
// The search folder of texture names in material files, popped however the read ends.
class eSearchFolderScope
{
public:
    // An empty folder pushes nothing, and the destructor then pops nothing, so pushes and pops
    // stay paired.
    explicit eSearchFolderScope(std::string folder) : m_folder(std::move(folder))
    {
        if (!m_folder.empty())
            IO::PushSearchFolder(m_folder);
    }
    ~eSearchFolderScope()
    {
        if (!m_folder.empty())
            IO::PopSearchFolder(m_folder);
    }
    // A copy would pop the same folder a second time.
    eSearchFolderScope(const eSearchFolderScope&) = delete;
    eSearchFolderScope& operator=(const eSearchFolderScope&) = delete;

private:
    std::string m_folder;
};

int UsageClassOf(const eBitmap& bitmap)
{
    return int((bitmap.GetFlags() & eBitmap::KindMask) >> eBitmap::KindShift);
}
} // namespace

eMaterialTexture::~eMaterialTexture()
{
    // The owner clears the slot; a slot left holding its objects still frees its matrix.
    delete[] m_matrix;
}

void eMaterialTexture::Clear()
{
    eRefPtr<eBitmap>::Assign(m_bitmap, nullptr);
    eRefPtr<eSurface>::Assign(m_surface, nullptr);
    ClearMatrix();
}

void eMaterialTexture::SetSurface(eSurface* surface)
{
    eRefPtr<eSurface>::Assign(m_surface, surface);
}

void eMaterialTexture::SetMatrix(const float matrix[16])
{
    if (!m_matrix)
        m_matrix = new float[16];
    std::memcpy(m_matrix, matrix, 16 * sizeof(float));
}

void eMaterialTexture::ClearMatrix()
{
    // The null left behind matters: it stands for identity and lets SetMatrix allocate again.
    delete[] m_matrix;
    m_matrix = nullptr;
}

void eMaterialTexture::SetBitmap(eBitmap* bitmap, int usageClass, int mode)
{
    // The caller must hold its own reference to the bitmap, because this drops the slot's, which
    // could be the last one.
    Clear();
    m_slotFlags = uint8_t((m_slotFlags & ~SlotFrameMatrix) | ((mode & ModeFrameMatrix) ? SlotFrameMatrix : 0));
    eRefPtr<eBitmap>::Assign(m_bitmap, bitmap);
    if (!bitmap)
        return;
    // The usage class is stored in the bitmap's own flags, where Load reads it for the upload.
    // Every slot holding this bitmap therefore sees the class set last.
    uint32_t flags = (bitmap->GetFlags() & ~uint32_t(eBitmap::KindMask)) |
                     (uint32_t(usageClass & 0xFF) << eBitmap::KindShift);
    if (usageClass == kNoMipUsage)
        flags &= ~uint32_t(eBitmap::Mipmap);
    bitmap->SetFlags(flags);
    m_timing.mode = uint8_t(((flags & eBitmap::AnimationReverse) ? Sprite::eTimerParams::Reverse : 0) |
                            ((flags & eBitmap::AnimationLoop) ? Sprite::eTimerParams::Loop : 0) |
                            ((flags & eBitmap::AnimationPingPong) ? Sprite::eTimerParams::PingPong : 0));
    m_timing.duration = int32_t(float(bitmap->GetTotalDuration()));
    m_timing.spread = 0;
    // A deferred slot is loaded by Update or GetLoadedSurface when it is first needed.
    if (!(mode & ModeDeferLoad))
        Load();
}

void eMaterialTexture::SetByName(const std::string& name, int usageClass, int mode)
{
    Clear();
    if (name.empty())
        return;
    eBitmap* bitmap = Bitmap::Get(name);
    SetBitmap(bitmap, usageClass, mode);
    // Gives back the reference from the lookup; the slot now holds its own.
    bitmap->Release();
}

void eMaterialTexture::ReadFromBlock(eSDLReader& reader, int usageClass, int mode, const char* suffix)
{
    Clear();
    const eRegistryKey common("common_textures");
    // Without the registry key the folder is empty and the scope does nothing. Names read below
    // are resolved while the folder is in the search path.
    eSearchFolderScope folder(common.Exists() ? SDL::NormalisePath(common.GetValue()) : std::string());
    std::string name = SDL::NormalisePath(reader.ReadString());
    // The suffixed texture is used only when such a file exists; otherwise the plain name stays.
    if (suffix && *suffix && IO::ResolveFileName(name + suffix))
        name += suffix;
    eBitmap* bitmap = Bitmap::Get(name);
    // Takes over the reference from the lookup, so it is released on every way out, including a
    // failed read.
    eRefPtr<eBitmap> hold = eRefPtr<eBitmap>::Adopt(bitmap);
    // Anything left in the block is the bitmap's own settings. They must be read before SetBitmap,
    // which takes its timing and flags from the bitmap.
    if (!reader.Peek(SDL::kBlockEnd))
        bitmap->Load(reader);
    SetBitmap(bitmap, usageClass, mode);
}

void eMaterialTexture::CopyFrom(const eMaterialTexture& other)
{
    eRefPtr<eBitmap>::Assign(m_bitmap, other.m_bitmap);
    eRefPtr<eSurface>::Assign(m_surface, other.m_surface);
    // With the clock copied too, an animation goes on in the copy at the same point of its cycle.
    m_clock = other.m_clock;
    m_timing = other.m_timing;
    if (other.m_matrix)
        SetMatrix(other.m_matrix);
    else
        ClearMatrix();
    // Only the frame-matrix bit is taken over; the slot's other flags remain its own.
    m_slotFlags = uint8_t((m_slotFlags & ~SlotFrameMatrix) | (other.m_slotFlags & SlotFrameMatrix));
}

void eMaterialTexture::Load()
{
    if (m_bitmap) {
        if (RenderDevice())
            m_bitmap->Upload(UsageClassOf(*m_bitmap), true);
        if (m_slotFlags & SlotFrameMatrix)
            UpdateFrameMatrix();
        // A single frame needs no running clock.
        if (m_bitmap->GetFrames().size() > 1) {
            m_clock.switches |= Sprite::eTimer::Active;
            // The cycle runs from the load (a deferred slot loads when first drawn).
            if (m_bitmap->GetFlags() & eBitmap::AnimationPlay)
                Sprite::eTimer::OnEvent(m_clock, Sprite::eTimer::EventStart, m_slotFlags & SlotRealTime);
        }
    }
    Update();
    // The type check makes the cast valid: a surface may hold another kind of device texture.
    if (m_surface && m_surface->GetDXTexture() && m_surface->GetDXTexture()->GetType() == Gfx::RTYPE_TEXTURE)
        Preload::AddTexture(static_cast<Gfx::eTexture*>(m_surface->GetDXTexture()));
}

void eMaterialTexture::Unload()
{
    // A surface made for the slot itself could not be loaded again.
    if (!m_bitmap)
        return;
    // A bitmap in a common texture keeps it: the texture manager gives it back.
    if (!(m_bitmap->GetFlags() & eBitmap::Common))
        m_bitmap->ReleaseSurfaces();
    // The bitmap reference stays, so the next use can load the surface again.
    eRefPtr<eSurface>::Assign(m_surface, nullptr);
}

bool eMaterialTexture::CurrentFrame(int& frame)
{
    frame = 0;
    if (!m_bitmap)
        return false;
    // The slot's real-time flag chooses the time the animation follows, and it must be set before
    // the position is worked out.
    Sprite::SetCurrentSpriteTime(Sprite::GetAnimationTime(m_slotFlags & SlotRealTime));
    float position = 0.0f;
    const bool running = Sprite::eTimerParams::GetFraction(m_timing, m_clock, position);
    frame = m_bitmap->FrameAtTime(position);
    return running;
}

void eMaterialTexture::Update()
{
    if (!m_bitmap)
        return;
    // Taken before a surface is chosen, so the matrix is rebuilt only when the slot starts without
    // one, not on each update.
    const bool frameMatrix = (m_slotFlags & SlotFrameMatrix) && !m_surface;
    if (m_bitmap->GetFlags() & eBitmap::TextureAnimation) {
        const std::vector<eSurface*>* table = m_bitmap->GetFrameSurfaces();
        if (!table) {
            // Load ends in Update again; without a device the table never comes.
            if (RenderDevice() && !m_loading) {
                // Load calls Update before it returns. Without this flag, an upload that yields no
                // surface would send the two calling each other without end.
                m_loading = true;
                Load();
                m_loading = false;
            }
            return;
        }
        if (table->empty())
            return;
        // When the owner picks the frames itself, or the bitmap does not play, the slot only falls
        // back to the first frame if it has no surface.
        if ((m_bitmap->GetFlags() & eBitmap::AnimationPlay) && !(m_slotFlags & SlotOwnerFrames)) {
            int frame = 0;
            // A finished cycle holds its clock: the last frame stays.
            if (!CurrentFrame(frame) && (m_clock.switches & Sprite::eTimer::Active))
                Sprite::eTimer::OnEvent(m_clock, Sprite::eTimer::EventPause, m_slotFlags & SlotRealTime);
            // Keeps the index inside the table, whose size may differ from the frame number worked
            // out from time.
            frame = std::clamp(frame, 0, int(table->size()) - 1);
            SetSurface((*table)[size_t(frame)]);
        } else if (!m_surface) {
            SetSurface(table->front());
        }
    } else if (!m_surface) {
        if (m_bitmap->GetSurface())
            SetSurface(m_bitmap->GetSurface());
        else if (RenderDevice() && !m_loading) {
            m_loading = true;
            Load();
            m_loading = false;
        }
    }
    if (frameMatrix)
        UpdateFrameMatrix();
}

eSurface* eMaterialTexture::GetLoadedSurface()
{
    // A surface set directly, without a bitmap, is returned as it is. The result is null when the
    // load gave none.
    if (m_bitmap && !m_surface)
        Load();
    return m_surface;
}

void eMaterialTexture::UpdateFrameMatrix()
{
    // Cleared first, so each early return below leaves the slot without a matrix, which means
    // identity.
    ClearMatrix();
    if (!m_bitmap || (m_bitmap->GetFlags() & eBitmap::TextureAnimation))
        return;
    const eSurface* surface = m_bitmap->GetSurface();
    if (!surface || m_bitmap->GetFrames().empty())
        return;
    const eIntRect& rect = m_bitmap->GetFrames().front().rect;
    // The frames' rectangles are in the pixels of the texture as it was laid out.
    const float width = float(surface->GetLayoutSize().x), height = float(surface->GetLayoutSize().y);
    if (width <= 0 || height <= 0)
        return;
    // A frame that covers the whole texture needs no matrix.
    if (rect.left == 0 && rect.top == 0 && rect.right == int(width) && rect.bottom == int(height))
        return;
    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Maps 0 to 1 onto the first frame's rectangle. In a 256 by 128 texture, a frame from (64, 32)
    // to (128, 96) gives scales 0.25 and 0.5 and offsets 0.25 and 0.25, so u = 1 lands on 0.5,
    // which is pixel 128. The offsets sit in the third row, where a coordinate (u, v, 1) picks
    // them up.
    matrix[0] = float(rect.right - rect.left) / width;
    matrix[5] = float(rect.bottom - rect.top) / height;
    matrix[8] = float(rect.left) / width;
    matrix[9] = float(rect.top) / height;
    SetMatrix(matrix);
}

} // namespace Render
