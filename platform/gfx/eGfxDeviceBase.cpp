/*
 * Implements the parts of the device API that need no graphics driver: reference counting, pixel
 * and buffer memory, resource creation, video memory accounting and the table of current states.
 * Pixels live in an eImageStore and buffer bytes in an eStoreBuffer; Lock hands out that memory
 * and Unlock passes the written range to a backend, when there is one. Objects join their device's
 * child list, so a device that goes first can take their backends while they keep their bytes.
 * State setters check and record values in members, which Reset brings back to defaults around new
 * frame buffers.
 */
#include "platform/gfx/eGfxDeviceBase.h"

#include "platform/gfx/eGfxFormats.h"

#include <algorithm>
#include <cstring>

namespace Gfx {

uint32_t eObject::Release()
{
    // The count is copied to a local because the object, and m_references with it, is gone after
    // the delete.
    const uint32_t left = --m_references;
    if (left == 0)
        delete this;
    return left;
}

// Default for a driver that hands out no compiled code; size is left untouched, so a caller must
// look at the result before reading it.
eResult eVertexShader::GetFunction(void*, uint32_t*)
{
    return ERR_NOTAVAILABLE;
}

eResult ePixelShader::GetFunction(void*, uint32_t*)
{
    return ERR_NOTAVAILABLE;
}

// Counterpart of the GetFunction default: no code is taken back. The out pointer is cleared first,
// so a caller that ignores the result holds null and not a stale shader.
eResult eDevice::CreateVertexShaderFromFunction(const void*, uint32_t, eVertexShader** shader)
{
    if (shader)
        *shader = nullptr;
    return ERR_NOTAVAILABLE;
}

eResult eDevice::CreatePixelShaderFromFunction(const void*, uint32_t, ePixelShader** shader)
{
    if (shader)
        *shader = nullptr;
    return ERR_NOTAVAILABLE;
}

eResult eDevice::GetDriverInfo(eDriverInfo* info)
{
    if (!info)
        return ERR_INVALIDCALL;
    *info = eDriverInfo{};
    return RESULT_OK;
}

// Sets the layout and drops old pixels. Memory is not allocated here; EnsureBytes does that at the
// first lock or copy, so an image that is never touched by the CPU costs none.
void eImage::Describe(eFormat f, uint32_t w, uint32_t h)
{
    format = f;
    width = w;
    height = h;
    pitch = RowPitch(f, w);
    rows = RowCount(f, h);
    bytes.clear();
}

// Allocates zeroed memory once; later calls keep the contents. It must run before PixelAddress or
// a backend Download, which need the full pitch x rows bytes in place.
void eImage::EnsureBytes()
{
    if (bytes.empty())
        bytes.assign(size_t(pitch) * rows, 0);
}

namespace {
// Compressed pixels can be addressed only as whole 4 x 4 blocks, so left and top must be multiples
// of 4. Right and bottom may also end at the image's edge: with a width of 10, a right of 8 or 10
// passes and 9 does not, and a 2 x 2 mip level can still be locked whole.
bool IsBlockAligned(const eImage& image, const eRect& r)
{
    auto edge = [](int32_t v, uint32_t size) { return v % 4 == 0 || uint32_t(v) == size; };
    return r.left % 4 == 0 && r.top % 4 == 0 && edge(r.right, image.width) && edge(r.bottom, image.height);
}

// Rejects empty and inverted rectangles as well as those outside. The sign tests on left and top
// come first; with left < right they also make right positive, so its cast to unsigned cannot turn
// a negative value into a large one.
bool IsInside(const eImage& image, const eRect& r)
{
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && uint32_t(r.right) <= image.width &&
           uint32_t(r.bottom) <= image.height;
}

// Address of the rectangle's top left pixel; right and bottom are not used. The caller must have
// called EnsureBytes and checked that the format is known, as the table entry is used without a
// null test.
uint8_t* PixelAddress(eImage& image, const eRect& r)
{
    const eFormatInfo* info = FindFormatInfo(image.format);
    // A block holds 16 pixels, so it takes 16 x bitsPerPixel / 8 = bitsPerPixel x 2 bytes; pitch
    // is then the length of a row of blocks. At 4 bits per pixel, left 4 and top 8 give two
    // pitches plus 8 bytes.
    if (info->compressed)
        return image.bytes.data() + size_t(r.top / 4) * image.pitch + size_t(r.left / 4) * info->bitsPerPixel * 2;
    return image.bytes.data() + size_t(r.top) * image.pitch + size_t(r.left) * info->bitsPerPixel / 8;
}

// Sum over the faces and levels in the store, in 64 bits, used as the charge against the device's
// video memory budget.
uint64_t StoreBytes(const eImageStore& store)
{
    uint64_t total = 0;
    for (const eImage& image : store.images)
        total += uint64_t(image.pitch) * image.rows;
    return total;
}

// Surfaces and textures hand out their store through this base, so that any
// device of the layer can find the pixels behind an object of another class.
class eStoreOwner
{
public:
    virtual ~eStoreOwner() = default;
    virtual eImageStore* Store() = 0;
};

class eStoreTexture;
class eStoreCubeTexture;

// A level (of one face) of a texture; keeps its texture alive.
class eLevelSurface final : public eSurface
{
public:
    // The slot is the texture's own pointer to this surface, and the caller fills it with the new
    // object. Taking a reference on the texture keeps both the slot and the store valid for as
    // long as the surface lives.
    eLevelSurface(eBaseTexture* texture, eImageStore* store, uint32_t index, eLevelSurface** slot)
        : m_texture(texture), m_store(store), m_index(index), m_slot(slot)
    {
        m_texture->AddRef();
    }
    // The slot is cleared before the texture is released: that release may be the last one, and
    // would then delete the texture together with the slot and the store.
    ~eLevelSurface() override
    {
        *m_slot = nullptr;
        m_texture->Release();
    }
    ePool GetPool() const override { return m_store->pool; }
    uint32_t GetUsage() const override { return m_store->usage; }
    eDevice* GetDevice() const override;
    eResult GetDesc(eSurfaceDesc* desc) override { return m_store->Describe(m_index, desc); }
    eResult LockRect(eLockedRect* locked, const eRect* rect, uint32_t flags) override
    {
        return m_store->Lock(m_index, locked, rect, flags);
    }
    eResult UnlockRect() override { return m_store->Unlock(m_index); }
    eBaseTexture* GetContainer() override
    {
        m_texture->AddRef();
        return m_texture;
    }
    eImageStore* Store() const { return m_store; }
    uint32_t Index() const { return m_index; }

private:
    eBaseTexture* m_texture;
    eImageStore* m_store;
    uint32_t m_index;
    eLevelSurface** m_slot;
};

// What a store's owner does when its device goes first: the backend goes
// while the device can still delete it; the bytes stay.
void ForgetDevice(eImageStore& store)
{
    store.backend.reset();
    store.device = nullptr;
}

// Shared body of the 2D and cube textures; a 2D texture is the case of one face, with face 0
// passed in. The derived classes only map their interface's signatures onto the protected helpers
// below.
template <class Interface> class eTextureCommon : public Interface, public eStoreOwner, public eDeviceChild
{
public:
    // The eDeviceChild base is initialised before the member, so store->device is read while the
    // parameter still owns the store; the move comes after.
    explicit eTextureCommon(std::unique_ptr<eImageStore> store)
        : eDeviceChild(store->device), m_store(std::move(store))
    {
        // One empty slot per image. The vector must not be resized later, because live level
        // surfaces keep the address of their slot in it.
        m_surfaces.assign(m_store->images.size(), nullptr);
    }
    ~eTextureCommon() override
    {
        // Gives the charged bytes back. Owner() is null once the device has gone, and there is no
        // budget left to correct then.
        if (Owner())
            Owner()->Unreserve(m_store->budgetBytes);
    }
    ePool GetPool() const override { return m_store->pool; }
    uint32_t GetUsage() const override { return m_store->usage; }
    eDevice* GetDevice() const override { return m_store->device; }
    uint32_t GetLevelCount() override { return m_store->levels; }
    void PreLoad() override
    {
        if (m_store->backend)
            m_store->backend->PreLoad();
    }
    eImageStore* Store() override { return m_store.get(); }

protected:
    void OnDeviceGone() override { ForgetDevice(*m_store); }
    // The level is used directly as the image index, which relies on the levels of face 0 standing
    // first in the store; the faces of a cube share their sizes, so one answer serves them all.
    eResult LevelDesc(uint32_t level, eSurfaceDesc* desc)
    {
        if (level >= m_store->levels)
            return ERR_INVALIDCALL;
        return m_store->Describe(level, desc);
    }
    // Returns the existing surface of this image with one more reference, or makes one. A new
    // surface starts with a count of one, which is the caller's, so it gets no AddRef here.
    eResult Surface(uint32_t face, uint32_t level, eSurface** surface)
    {
        if (!surface || face >= m_store->faces || level >= m_store->levels)
            return ERR_INVALIDCALL;
        const uint32_t index = m_store->Index(face, level);
        // A reference to the slot, not a copy: the new surface receives its address and empties it
        // on deletion. The texture itself holds no reference to the surface, as the two would
        // otherwise keep each other alive.
        eLevelSurface*& slot = m_surfaces[index];
        if (slot) {
            slot->AddRef();
        } else {
            slot = new eLevelSurface(this, m_store.get(), index, &slot);
        }
        *surface = slot;
        return RESULT_OK;
    }
    eResult Lock(uint32_t face, uint32_t level, eLockedRect* locked, const eRect* rect, uint32_t flags)
    {
        if (face >= m_store->faces || level >= m_store->levels)
            return ERR_INVALIDCALL;
        return m_store->Lock(m_store->Index(face, level), locked, rect, flags);
    }
    eResult Unlock(uint32_t face, uint32_t level)
    {
        if (face >= m_store->faces || level >= m_store->levels)
            return ERR_INVALIDCALL;
        return m_store->Unlock(m_store->Index(face, level));
    }

    std::unique_ptr<eImageStore> m_store;
    // Non-owning pointers, null where no surface of that image is alive.
    std::vector<eLevelSurface*> m_surfaces;
};

class eStoreTexture final : public eTextureCommon<eTexture>
{
public:
    using eTextureCommon::eTextureCommon;
    eResult GetLevelDesc(uint32_t level, eSurfaceDesc* desc) override { return LevelDesc(level, desc); }
    eResult GetSurfaceLevel(uint32_t level, eSurface** surface) override { return Surface(0, level, surface); }
    eResult LockRect(uint32_t level, eLockedRect* locked, const eRect* rect, uint32_t flags) override
    {
        return Lock(0, level, locked, rect, flags);
    }
    eResult UnlockRect(uint32_t level) override { return Unlock(0, level); }
};

class eStoreCubeTexture final : public eTextureCommon<eCubeTexture>
{
public:
    using eTextureCommon::eTextureCommon;
    eResult GetLevelDesc(uint32_t level, eSurfaceDesc* desc) override { return LevelDesc(level, desc); }
    eResult GetCubeMapSurface(uint32_t face, uint32_t level, eSurface** surface) override
    {
        return Surface(face, level, surface);
    }
    eResult LockRect(uint32_t face, uint32_t level, eLockedRect* locked, const eRect* rect, uint32_t flags) override
    {
        return Lock(face, level, locked, rect, flags);
    }
    eResult UnlockRect(uint32_t face, uint32_t level) override { return Unlock(face, level); }
};

eDevice* eLevelSurface::GetDevice() const
{
    return m_store->device;
}

// A surface that is not a level of a texture: it owns a store of a single image, so the index is 0
// throughout. Offscreen surfaces, render targets, depth surfaces and the device's frame buffers
// are of this class.
class eStandaloneSurface final : public eSurface, public eStoreOwner, public eDeviceChild
{
public:
    explicit eStandaloneSurface(std::unique_ptr<eImageStore> store)
        : eDeviceChild(store->device), m_store(std::move(store))
    {
    }
    ~eStandaloneSurface() override
    {
        if (Owner())
            Owner()->Unreserve(m_store->budgetBytes);
    }
    ePool GetPool() const override { return m_store->pool; }
    uint32_t GetUsage() const override { return m_store->usage; }
    eDevice* GetDevice() const override { return m_store->device; }
    eResult GetDesc(eSurfaceDesc* desc) override { return m_store->Describe(0, desc); }
    eResult LockRect(eLockedRect* locked, const eRect* rect, uint32_t flags) override
    {
        return m_store->Lock(0, locked, rect, flags);
    }
    eResult UnlockRect() override { return m_store->Unlock(0); }
    eBaseTexture* GetContainer() override { return nullptr; }
    eImageStore* Store() override { return m_store.get(); }

private:
    void OnDeviceGone() override { ForgetDevice(*m_store); }

    std::unique_ptr<eImageStore> m_store;
};

// Common base of the vertex and index buffer instances of eStoreBuffer. It is no template, so
// BufferBytes and BufferBackend can reach the memory with one dynamic_cast without knowing which
// kind of buffer they were given.
class eBufferOwner
{
public:
    virtual ~eBufferOwner() = default;
    std::vector<uint8_t> bytes;
    std::unique_ptr<eBufferBackend> backend;
};

// A buffer with its CPU copy. Unlike an image it may be locked several times at once; the written
// ranges are merged and uploaded as one when the last lock ends.
template <class Interface> class eStoreBuffer final : public Interface, public eBufferOwner, public eDeviceChild
{
public:
    eStoreBuffer(eDeviceBase* device, const eBufferDesc& desc, uint64_t budgetBytes)
        : eDeviceChild(device), m_desc(desc), m_budgetBytes(budgetBytes)
    {
        // The CPU copy exists from the start and its size does not change, so pointers from
        // overlapping locks stay valid.
        bytes.assign(desc.Size, 0);
    }
    ~eStoreBuffer() override
    {
        if (Owner())
            Owner()->Unreserve(m_budgetBytes);
    }
    ePool GetPool() const override { return m_desc.Pool; }
    uint32_t GetUsage() const override { return m_desc.Usage; }
    eDevice* GetDevice() const override { return Owner(); }
    void PreLoad() override
    {
        if (backend)
            backend->PreLoad();
    }
    eResult GetDesc(eBufferDesc* desc) override
    {
        if (!desc)
            return ERR_INVALIDCALL;
        *desc = m_desc;
        return RESULT_OK;
    }
    // Size 0 stands for the rest of the buffer. An offset equal to the buffer's size is accepted
    // and gives an empty range; one beyond it is refused before the subtraction could wrap.
    eResult Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) override
    {
        if (!data || offset > m_desc.Size)
            return ERR_INVALIDCALL;
        if (size == 0)
            size = m_desc.Size - offset;
        // Added in 64 bits, as offset + size could wrap in 32 and pass the test; after it, the
        // 32-bit sums below are within the buffer.
        if (uint64_t(offset) + size > m_desc.Size)
            return ERR_INVALIDCALL;
        // First lock of a group: the range starts empty at this offset, which discards the range
        // of the previous group.
        if (m_locks == 0) {
            m_dirtyBegin = offset;
            m_dirtyEnd = offset;
        }
        // Read-only locks add nothing, so a group made of them uploads nothing. Writing locks grow
        // the range to cover both: 0..16 and 64..80 become 0..80, and the untouched bytes between
        // are uploaded again from the CPU copy.
        if (!(flags & LOCK_READONLY)) {
            if (m_dirtyBegin == m_dirtyEnd) {
                m_dirtyBegin = offset;
                m_dirtyEnd = offset + size;
            } else {
                m_dirtyBegin = std::min(m_dirtyBegin, offset);
                m_dirtyEnd = std::max(m_dirtyEnd, offset + size);
            }
        }
        ++m_locks;
        *data = bytes.data() + offset;
        return RESULT_OK;
    }
    eResult Unlock() override
    {
        if (m_locks == 0)
            return ERR_INVALIDCALL;
        // Bytes go to the backend when the last open lock ends, not before; until then the caller
        // of another lock may still be writing into the range.
        if (--m_locks == 0 && m_dirtyEnd > m_dirtyBegin && backend)
            backend->Upload(m_dirtyBegin, m_dirtyEnd - m_dirtyBegin, bytes.data() + m_dirtyBegin);
        return RESULT_OK;
    }

private:
    void OnDeviceGone() override { backend.reset(); }

    eBufferDesc m_desc;
    uint64_t m_budgetBytes;
    uint32_t m_locks = 0;
    // Byte range written since the first open lock, end exclusive; equal values mean nothing was
    // written.
    uint32_t m_dirtyBegin = 0, m_dirtyEnd = 0;
};


// Writes the defaults of the states named here and leaves the others alone, so the table must be
// zeroed beforehand, as RestoreDefaultStates does.
void SetDefaultStates(uint32_t* rs)
{
    // Render states are 32-bit integers, so a float state is stored as its bit pattern: 1.0f
    // becomes 0x3F800000. memcpy copies the bits; a cast would give the integer 1.
    auto f = [](float v) {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        return u;
    };
    rs[RS_ZENABLE] = ZB_TRUE;
    rs[RS_FILLMODE] = FILL_SOLID;
    rs[RS_SHADEMODE] = 2;
    rs[RS_ZWRITEENABLE] = 1;
    rs[RS_LASTPIXEL] = 1;
    rs[RS_SRCBLEND] = BLEND_ONE;
    rs[RS_DESTBLEND] = BLEND_ZERO;
    rs[RS_CULLMODE] = CULL_CCW;
    rs[RS_ZFUNC] = CMP_LESSEQUAL;
    rs[RS_ALPHAFUNC] = CMP_ALWAYS;
    rs[RS_FOGEND] = f(1.0f);
    rs[RS_FOGDENSITY] = f(1.0f);
    rs[RS_STENCILFAIL] = rs[RS_STENCILZFAIL] = rs[RS_STENCILPASS] = STENCILOP_KEEP;
    rs[RS_STENCILFUNC] = CMP_ALWAYS;
    rs[RS_STENCILMASK] = rs[RS_STENCILWRITEMASK] = 0xFFFFFFFFu;
    rs[RS_TEXTUREFACTOR] = 0xFFFFFFFFu;
    rs[RS_CLIPPING] = 1;
    rs[RS_LIGHTING] = 1;
    rs[RS_COLORVERTEX] = 1;
    rs[RS_LOCALVIEWER] = 1;
    rs[RS_DIFFUSEMATERIALSOURCE] = MCS_COLOR1;
    rs[RS_SPECULARMATERIALSOURCE] = MCS_COLOR2;
    rs[RS_POINTSIZE] = rs[RS_POINTSIZE_MIN] = f(1.0f);
    rs[RS_POINTSIZE_MAX] = f(64.0f);
    rs[158] = f(1.0f); // point scale A
    rs[RS_MULTISAMPLEANTIALIAS] = 1;
    rs[RS_MULTISAMPLEMASK] = 0xFFFFFFFFu;
    rs[RS_COLORWRITEENABLE] = 0xF;
    rs[190] = rs[191] = rs[192] = 0xF; // colour write of targets 1..3
    rs[RS_BLENDOP] = BLENDOP_ADD;
    rs[RS_CCW_STENCILFAIL] = rs[RS_CCW_STENCILZFAIL] = rs[RS_CCW_STENCILPASS] = STENCILOP_KEEP;
    rs[RS_CCW_STENCILFUNC] = CMP_ALWAYS;
    rs[RS_BLENDFACTOR] = 0xFFFFFFFFu;
    rs[RS_SRCBLENDALPHA] = BLEND_ONE;
    rs[RS_DESTBLENDALPHA] = BLEND_ZERO;
    rs[RS_BLENDOPALPHA] = BLENDOP_ADD;
}
} // namespace

// Lays out the image of each face and level without allocating pixels. Sizes halve, rounding down,
// and stop at 1: 256 x 64 goes to 128 x 32 and on through 4 x 1 and 2 x 1 to 1 x 1.
eImageStore::eImageStore(eDeviceBase* d, eResourceType t, eFormat f, uint32_t u, ePool p, uint32_t w, uint32_t h,
                         uint32_t l, uint32_t fc)
    : device(d), type(t), format(f), usage(u), pool(p), width(w), height(h), levels(l), faces(fc)
{
    images.resize(size_t(faces) * levels);
    for (uint32_t face = 0; face < faces; ++face) {
        uint32_t lw = w, lh = h;
        for (uint32_t level = 0; level < levels; ++level) {
            images[Index(face, level)].Describe(f, lw, lh);
            lw = lw > 1 ? lw / 2 : 1;
            lh = lh > 1 ? lh / 2 : 1;
        }
    }
}

eImageStore::~eImageStore() = default;

// Size comes from the image, the rest from the store, so a level of a texture reports
// RTYPE_SURFACE with its texture's usage and pool.
eResult eImageStore::Describe(uint32_t index, eSurfaceDesc* desc) const
{
    if (!desc || index >= images.size())
        return ERR_INVALIDCALL;
    desc->Format = format;
    desc->Type = RTYPE_SURFACE;
    desc->Usage = usage;
    desc->Pool = pool;
    desc->MultiSampleType = multiSample;
    desc->MultiSampleQuality = multiSampleQuality;
    desc->Width = images[index].width;
    desc->Height = images[index].height;
    return RESULT_OK;
}

// Gives the caller a pointer into the CPU copy. An image takes one lock at a time, even for
// separate rectangles, because it remembers a single rectangle and its flags for Unlock. The
// checks come before any change, so a refused lock leaves no trace.
eResult eImageStore::Lock(uint32_t index, eLockedRect* locked, const eRect* rect, uint32_t flags)
{
    if (!locked || index >= images.size() || !lockable)
        return ERR_INVALIDCALL;
    eImage& image = images[index];
    if (image.locked)
        return ERR_INVALIDCALL;
    const eRect whole{0, 0, int32_t(image.width), int32_t(image.height)};
    const eRect r = rect ? *rect : whole;
    if (!IsInside(image, r))
        return ERR_INVALIDCALL;
    const eFormatInfo* info = FindFormatInfo(format);
    if (!info || (info->compressed && !IsBlockAligned(image, r)))
        return ERR_INVALIDCALL;
    image.EnsureBytes();
    // Where the GPU holds the current pixels, the CPU copy is refreshed for the locked rectangle
    // first. A discarding lock skips this costly read, so its caller finds old contents and must
    // write the whole rectangle.
    if (gpuTruth && !(flags & LOCK_DISCARD) && backend)
        backend->Download(index, image, r);
    image.locked = true;
    image.lockRect = r;
    image.lockFlags = flags;
    // The pitch is that of the whole image even for a partial lock; pBits points at the
    // rectangle's corner, so rows are stepped with the full pitch.
    locked->Pitch = int32_t(image.pitch);
    locked->pBits = PixelAddress(image, r);
    return RESULT_OK;
}

// Uploads the rectangle remembered by Lock unless the lock was read-only. Without a backend the
// written bytes simply stay in the CPU copy.
eResult eImageStore::Unlock(uint32_t index)
{
    if (index >= images.size() || !images[index].locked)
        return ERR_INVALIDCALL;
    eImage& image = images[index];
    image.locked = false;
    if (!(image.lockFlags & LOCK_READONLY) && backend)
        backend->Upload(index, image, image.lockRect);
    return RESULT_OK;
}

// Ids count up from 1 and are not reused while the program runs, so an id tells two declarations
// apart even when a new one lands at a deleted one's address; 0 is free to mean none.
eDeclaration::eDeclaration(std::vector<eVertexElement> list) : elements(std::move(list))
{
    static uint64_t lastId = 0;
    id = ++lastId;
}

// A null out asks for the count alone. The count is written and not read as a capacity, so the
// array must have room for the elements plus the end marker: three elements need four places.
eResult eDeclaration::GetDeclaration(eVertexElement* out, uint32_t* count)
{
    if (!count)
        return ERR_INVALIDCALL;
    if (out) {
        std::copy(elements.begin(), elements.end(), out);
        out[elements.size()] = DeclEnd();
    }
    *count = uint32_t(elements.size() + 1);
    return RESULT_OK;
}

// Memory behind a vertex or index buffer of this layer, or null for null and for objects of
// another class. The vector belongs to the buffer and must not be used after the buffer's release.
const std::vector<uint8_t>* BufferBytes(eDeviceResource* buffer)
{
    eBufferOwner* owner = dynamic_cast<eBufferOwner*>(buffer);
    return owner ? &owner->bytes : nullptr;
}

// Also null when the buffer has no backend, or lost it because its device went first.
eBufferBackend* BufferBackend(eDeviceResource* buffer)
{
    eBufferOwner* owner = dynamic_cast<eBufferOwner*>(buffer);
    return owner ? owner->backend.get() : nullptr;
}

eDeviceBase::eDeviceBase(const ePresentParameters& parameters) : m_parameters(parameters)
{
    for (eMatrix& m : m_transforms)
        m = eMatrix::Identity();
}

// Links the new object in at the head of its owner's list. The child takes no reference on the
// device; an object made without a device stays out of the list.
eDeviceChild::eDeviceChild(eDeviceBase* owner) : m_owner(owner)
{
    if (!owner)
        return;
    m_next = owner->m_children;
    if (m_next)
        m_next->m_prev = this;
    owner->m_children = this;
}

// Takes the object out of the list in constant time through its neighbours. After the device has
// gone m_owner is null and there is nothing to unlink.
eDeviceChild::~eDeviceChild()
{
    if (!m_owner)
        return;
    // Deleted while told that the device goes: already out of the list.
    if (m_owner->m_told == this) {
        // Clearing m_told is also the sign to DetachChildren that this child is deleted and must
        // not be touched again.
        m_owner->m_told = nullptr;
        return;
    }
    if (m_prev)
        m_prev->m_next = m_next;
    else
        m_owner->m_children = m_next;
    if (m_next)
        m_next->m_prev = m_prev;
}

// Bindings and frame buffers are released first, so objects held by the device alone are deleted
// in the usual way. What is left in the list after that is still referenced from elsewhere and is
// detached instead.
eDeviceBase::~eDeviceBase()
{
    UnbindAll();
    ReleaseFrameBuffers();
    DetachChildren();
}

// Tells the children one by one that the device goes. The loop takes the head anew each time
// instead of keeping a next pointer, since a child may delete others during the call and such a
// pointer could then dangle.
void eDeviceBase::DetachChildren()
{
    while (eDeviceChild* child = m_children) {
        m_children = child->m_next;
        if (m_children)
            m_children->m_prev = nullptr;
        // Unlinked before it is told, so its own links no longer lead into the list whatever it
        // does in OnDeviceGone.
        child->m_prev = child->m_next = nullptr;
        // The child may delete itself, or others, while it is told.
        m_told = child;
        child->OnDeviceGone();
        // m_told still naming the child proves it survived, and its owner may be cleared. Until
        // here the owner stayed set, so a child deleting itself could still return its bytes
        // through Unreserve.
        if (m_told == child)
            child->m_owner = nullptr;
        m_told = nullptr;
    }
}

// Charges bytes to the video memory budget, or changes nothing and returns false. Filling the
// budget to its last byte is allowed. A successful charge must be returned by Unreserve with the
// same number.
bool eDeviceBase::Reserve(uint64_t bytes)
{
    if (m_used + bytes > m_budget)
        return false;
    m_used += bytes;
    return true;
}

// Stops at zero; a plain subtraction would wrap to a huge value and make later reservations fail.
void eDeviceBase::Unreserve(uint64_t bytes)
{
    m_used = bytes > m_used ? 0 : m_used - bytes;
}

// The creation methods ask here after checking their arguments, so an invalid call does not use up
// one of the injected failures. They test the result as a condition, a non-zero code being the
// failure to return.
eResult eDeviceBase::TakeInjectedFailure()
{
    if (m_failures == 0)
        return RESULT_OK;
    --m_failures;
    return m_failureResult;
}

void eDeviceBase::InjectCreateFailures(uint32_t count, eResult result)
{
    m_failures = count;
    // A code that does not count as a failure is replaced; passed on, it would report success to
    // the caller with no object made.
    m_failureResult = Failed(result) ? result : ERR_OUTOFVIDEOMEMORY;
}

// Level surfaces are no eStoreOwner and are tried first, as their index within the shared store is
// needed. A null surface, or one of another class, gives null and leaves index as it was.
eImageStore* eDeviceBase::StoreOf(eSurface* surface, uint32_t* index)
{
    if (eLevelSurface* level = dynamic_cast<eLevelSurface*>(surface)) {
        if (index)
            *index = level->Index();
        return level->Store();
    }
    if (eStoreOwner* owner = dynamic_cast<eStoreOwner*>(surface)) {
        if (index)
            *index = 0;
        return owner->Store();
    }
    return nullptr;
}

eImageStore* eDeviceBase::StoreOf(eBaseTexture* texture)
{
    eStoreOwner* owner = dynamic_cast<eStoreOwner*>(texture);
    return owner ? owner->Store() : nullptr;
}

// Shared end of the surface creations, with arguments already checked by the caller. The
// reservation precedes the backend and the object, so a failure needs no undoing: the store is
// dropped before an owner exists that would return its bytes.
eResult eDeviceBase::NewStandalone(bool charge, uint32_t width, uint32_t height, eFormat format, uint32_t usage,
                                   ePool pool, eMultisampleType multiSample, uint32_t quality, bool lockable,
                                   bool gpuTruth, eSurface** surface)
{
    auto store = std::make_unique<eImageStore>(this, RTYPE_SURFACE, format, usage, pool, width, height, 1, 1);
    store->multiSample = multiSample;
    // The quality level is kept for the non-maskable type and set to 0 for the others.
    store->multiSampleQuality = multiSample == MULTISAMPLE_NONMASKABLE ? quality : 0;
    store->lockable = lockable;
    store->gpuTruth = gpuTruth;
    if (charge && pool == POOL_DEFAULT) {
        store->budgetBytes = StoreBytes(*store);
        if (!Reserve(store->budgetBytes))
            return ERR_OUTOFVIDEOMEMORY;
    }
    // Made last, when the store's fields are complete, because the backend is chosen from the
    // store itself.
    store->backend = MakeImageBackend(*store);
    *surface = new eStandaloneSurface(std::move(store));
    return RESULT_OK;
}

// Fills missing parameters with defaults in m_parameters itself, so that Reset can report the
// values in use; a request of 0 x 0 yields 1024 x 768. The old surfaces are released first, which
// lets their memory go before new ones are made.
eResult eDeviceBase::MakeFrameBuffers()
{
    ReleaseFrameBuffers();
    ePresentParameters& p = m_parameters;
    if (p.BackBufferWidth == 0)
        p.BackBufferWidth = 1024;
    if (p.BackBufferHeight == 0)
        p.BackBufferHeight = 768;
    if (p.BackBufferFormat == FMT_UNKNOWN)
        p.BackBufferFormat = FMT_X8R8G8B8;
    if (p.BackBufferCount == 0)
        p.BackBufferCount = 1;
    // Frame buffers are not charged to the budget: the screen counts them itself.
    eResult result = NewStandalone(false, p.BackBufferWidth, p.BackBufferHeight, p.BackBufferFormat,
                                   USAGE_RENDERTARGET, POOL_DEFAULT, p.MultiSampleType, p.MultiSampleQuality, true, true,
                                   &m_backBuffer);
    if (Succeeded(result) && p.EnableAutoDepthStencil) {
        result = NewStandalone(false, p.BackBufferWidth, p.BackBufferHeight, p.AutoDepthStencilFormat,
                               USAGE_DEPTHSTENCIL, POOL_DEFAULT, p.MultiSampleType, p.MultiSampleQuality, false, true,
                               &m_autoDepth);
    }
    return result;
}

// Drops the device's own references. A surface that is still bound or held by a caller lives on,
// which is why Reset unbinds before it comes here.
void eDeviceBase::ReleaseFrameBuffers()
{
    if (m_backBuffer)
        m_backBuffer->Release();
    if (m_autoDepth)
        m_autoDepth->Release();
    m_backBuffer = nullptr;
    m_autoDepth = nullptr;
}

// Empties the binding slots. The template argument is written out because a null pointer alone
// does not tell the compiler which type is meant.
void eDeviceBase::UnbindAll()
{
    for (eBaseTexture*& texture : m_textures)
        Bind<eBaseTexture>(texture, nullptr);
    for (eSurface*& target : m_renderTargets)
        Bind<eSurface>(target, nullptr);
    Bind<eSurface>(m_depthStencil, nullptr);
    Bind<eVertexShader>(m_vertexShader, nullptr);
    Bind<ePixelShader>(m_pixelShader, nullptr);
    Bind<eVertexDeclaration>(m_declaration, nullptr);
    for (eStreamBinding& stream : m_streams) {
        // Unbound before the whole binding is overwritten; the assignment alone would lose the
        // buffer's pointer without going through Bind.
        Bind<eVertexBuffer>(stream.buffer, nullptr);
        stream = eStreamBinding();
    }
    Bind<eIndexBuffer>(m_indices, nullptr);
}

// Puts the device into its starting state. It needs the frame buffers to exist and m_parameters to
// hold the filled-in sizes, since it binds the former and takes viewport and scissor from the
// latter.
void eDeviceBase::RestoreDefaultStates()
{
    UnbindAll();
    std::memset(m_renderStates, 0, sizeof m_renderStates);
    SetDefaultStates(m_renderStates);
    // Overrides the value set just above: depth testing starts on only if the device has a depth
    // buffer of its own.
    m_renderStates[RS_ZENABLE] = m_parameters.EnableAutoDepthStencil ? ZB_TRUE : ZB_FALSE;
    for (uint32_t stage = 0; stage < kMaxTextureStages; ++stage) {
        uint32_t* s = m_stageStates[stage];
        std::memset(s, 0, sizeof m_stageStates[stage]);
        // Stage 0 modulates the texture's colour with the current one and takes the texture's
        // alpha; the stages after it are off. Each stage reads the texture coordinate set of its
        // own number.
        s[TSS_COLOROP] = stage == 0 ? TOP_MODULATE : TOP_DISABLE;
        s[TSS_ALPHAOP] = stage == 0 ? TOP_SELECTARG1 : TOP_DISABLE;
        s[TSS_COLORARG1] = s[TSS_ALPHAARG1] = TA_TEXTURE;
        s[TSS_COLORARG2] = s[TSS_ALPHAARG2] = TA_CURRENT;
        s[TSS_COLORARG0] = s[TSS_ALPHAARG0] = s[TSS_RESULTARG] = TA_CURRENT;
        s[TSS_TEXCOORDINDEX] = stage;
    }
    for (uint32_t sampler = 0; sampler < kMaxSamplers; ++sampler) {
        uint32_t* s = m_samplerStates[sampler];
        std::memset(s, 0, sizeof m_samplerStates[sampler]);
        s[SAMP_ADDRESSU] = s[SAMP_ADDRESSV] = s[SAMP_ADDRESSW] = TADDRESS_WRAP;
        s[SAMP_MAGFILTER] = s[SAMP_MINFILTER] = TEXF_POINT;
        s[SAMP_MIPFILTER] = TEXF_NONE;
        s[SAMP_MAXANISOTROPY] = 1;
    }
    for (eMatrix& m : m_transforms)
        m = eMatrix::Identity();
    m_material = eMaterial{};
    std::memset(m_lights, 0, sizeof m_lights);
    std::memset(m_lightEnabled, 0, sizeof m_lightEnabled);
    std::memset(m_clipPlanes, 0, sizeof m_clipPlanes);
    std::memset(m_vertexConstants, 0, sizeof m_vertexConstants);
    std::memset(m_pixelConstants, 0, sizeof m_pixelConstants);
    m_fvf = 0;
    m_softwareVertexProcessing = false;
    // Bound directly and not through SetRenderTarget, so the viewport and scissor are set by hand
    // below.
    Bind<eSurface>(m_renderTargets[0], m_backBuffer);
    Bind<eSurface>(m_depthStencil, m_autoDepth);
    m_viewport = {0, 0, m_parameters.BackBufferWidth, m_parameters.BackBufferHeight, 0.0f, 1.0f};
    m_scissor = {0, 0, int32_t(m_parameters.BackBufferWidth), int32_t(m_parameters.BackBufferHeight)};
}

// A size beyond the caps is refused before anything changes. After that point the device is
// rebuilt to the end, states and OnReset included, whatever MakeFrameBuffers returned; its result
// is handed back last.
eResult eDeviceBase::Reset(ePresentParameters* parameters)
{
    if (!parameters || !FitsCaps(parameters->BackBufferWidth, parameters->BackBufferHeight))
        return ERR_INVALIDCALL;
    // Drops the bindings to the old frame buffers, so that MakeFrameBuffers can free them before
    // allocating.
    UnbindAll();
    m_parameters = *parameters;
    const eResult result = MakeFrameBuffers();
    *parameters = m_parameters;
    RestoreDefaultStates();
    m_inScene = false;
    OnReset();
    return result;
}

eResult eDeviceBase::GetPresentParameters(ePresentParameters* parameters)
{
    if (!parameters)
        return ERR_INVALIDCALL;
    *parameters = m_parameters;
    return RESULT_OK;
}

eResult eDeviceBase::GetBackBuffer(uint32_t swapChain, uint32_t index, eBackBufferType, eSurface** surface)
{
    if (!surface || swapChain != 0 || index >= m_parameters.BackBufferCount || !m_backBuffer)
        return ERR_INVALIDCALL;
    // Every back buffer of the chain is the one surface drawn into; present shows it.
    m_backBuffer->AddRef();
    *surface = m_backBuffer;
    return RESULT_OK;
}

// With no depth surface bound the out pointer is set to null beside ERR_NOTFOUND. On success the
// caller gets a reference of its own to release.
eResult eDeviceBase::GetDepthStencilSurface(eSurface** surface)
{
    if (!surface)
        return ERR_INVALIDCALL;
    *surface = m_depthStencil;
    if (!m_depthStencil)
        return ERR_NOTFOUND;
    m_depthStencil->AddRef();
    return RESULT_OK;
}

// Same rule as for the depth surface: an empty slot gives null and ERR_NOTFOUND, and a reference
// is added on success alone.
eResult eDeviceBase::GetRenderTarget(uint32_t index, eSurface** surface)
{
    if (!surface || index >= 4)
        return ERR_INVALIDCALL;
    *surface = m_renderTargets[index];
    if (!*surface)
        return ERR_NOTFOUND;
    (*surface)->AddRef();
    return RESULT_OK;
}

void eDeviceBase::FillCaps(eCaps& caps)
{
    DefaultCaps(caps);
}

// Baseline capabilities. The structure is cleared first, so a member not set here reports 0; the
// limits for stages, lights, streams and vertex constants come from the constants the setters
// check against.
void eDeviceBase::DefaultCaps(eCaps& caps)
{
    caps = eCaps{};
    caps.DeviceType = DEVTYPE_HAL;
    caps.DevCaps = DEVCAPS_HWTRANSFORMANDLIGHT | DEVCAPS_PUREDEVICE | DEVCAPS_HWRASTERIZATION;
    caps.PresentationIntervals = PRESENT_INTERVAL_ONE | PRESENT_INTERVAL_IMMEDIATE;
    caps.RasterCaps = PRASTERCAPS_ZTEST | PRASTERCAPS_FOGVERTEX | PRASTERCAPS_FOGTABLE | PRASTERCAPS_MIPMAPLODBIAS |
                      PRASTERCAPS_ANISOTROPY | PRASTERCAPS_SCISSORTEST | PRASTERCAPS_SLOPESCALEDEPTHBIAS |
                      PRASTERCAPS_DEPTHBIAS;
    caps.ZCmpCaps = caps.AlphaCmpCaps = 0xFF;
    caps.SrcBlendCaps = caps.DestBlendCaps = 0x3FFF;
    caps.TextureCaps = PTEXTURECAPS_PERSPECTIVE | PTEXTURECAPS_ALPHA | PTEXTURECAPS_MIPMAP | PTEXTURECAPS_CUBEMAP |
                       PTEXTURECAPS_MIPCUBEMAP;
    caps.TextureFilterCaps = caps.CubeTextureFilterCaps =
        PTFILTERCAPS_MINFPOINT | PTFILTERCAPS_MINFLINEAR | PTFILTERCAPS_MINFANISOTROPIC | PTFILTERCAPS_MIPFPOINT |
        PTFILTERCAPS_MIPFLINEAR | PTFILTERCAPS_MAGFPOINT | PTFILTERCAPS_MAGFLINEAR | PTFILTERCAPS_MAGFANISOTROPIC;
    caps.TextureAddressCaps = 0x3F;
    caps.MaxTextureWidth = caps.MaxTextureHeight = 4096;
    caps.MaxTextureRepeat = 8192;
    caps.MaxTextureAspectRatio = 4096;
    caps.MaxAnisotropy = 16;
    caps.StencilCaps = 0x1FF;
    caps.FVFCaps = 8;
    caps.TextureOpCaps = 0x03FFFFFF;
    caps.MaxTextureBlendStages = kMaxTextureStages;
    caps.MaxSimultaneousTextures = kMaxTextureStages;
    caps.MaxActiveLights = kMaxLights;
    caps.MaxUserClipPlanes = 6;
    caps.MaxPointSize = 64.0f;
    caps.MaxPrimitiveCount = 0xFFFFF;
    caps.MaxVertexIndex = 0xFFFFFF;
    caps.MaxStreams = kMaxStreams;
    caps.MaxStreamStride = 255;
    caps.VertexShaderVersion = VS_VERSION(3, 0);
    caps.MaxVertexShaderConst = kVertexShaderConstants;
    caps.PixelShaderVersion = PS_VERSION(3, 0);
    caps.NumSimultaneousRTs = 4;
    caps.StretchRectFilterCaps = PTFILTERCAPS_MINFPOINT | PTFILTERCAPS_MINFLINEAR | PTFILTERCAPS_MAGFPOINT |
                                 PTFILTERCAPS_MAGFLINEAR;
    caps.MaxVertexShader30InstructionSlots = caps.MaxPixelShader30InstructionSlots = 32768;
}

// Usage, type and pool play no part in this answer; a format passes when the format table knows
// it.
bool eDeviceBase::SupportsFormat(eFormat format, uint32_t, eResourceType, ePool)
{
    return FindFormatInfo(format) != nullptr;
}

// Uses FillCaps, as GetDeviceCaps does, so the sizes accepted agree with the limits reported. Zero
// passes: Reset relies on that for default sizes, and the creation methods test for zero
// themselves.
bool eDeviceBase::FitsCaps(uint32_t width, uint32_t height)
{
    eCaps caps{};
    FillCaps(caps);
    return width <= caps.MaxTextureWidth && height <= caps.MaxTextureHeight;
}

eResult eDeviceBase::GetDeviceCaps(eCaps* caps)
{
    if (!caps)
        return ERR_INVALIDCALL;
    FillCaps(*caps);
    return RESULT_OK;
}

// Adding half a megabyte before the division rounds to the nearest: 1.5 MB left gives 2 MB,
// slightly less gives 1 MB. The cap 0xFFF00000, 4095 MB, is the largest whole number of megabytes
// that fits the 32-bit result.
uint32_t eDeviceBase::GetAvailableTextureMem()
{
    const uint64_t left = m_budget > m_used ? m_budget - m_used : 0;
    const uint64_t mb = 1ull << 20;
    const uint64_t rounded = (left + mb / 2) / mb * mb;
    return rounded > 0xFFF00000ull ? 0xFFF00000u : uint32_t(rounded);
}

eResult eDeviceBase::SetSoftwareVertexProcessing(bool software)
{
    m_softwareVertexProcessing = software;
    return RESULT_OK;
}

// Scenes do not nest: a second BeginScene without EndScene is refused, as is an EndScene without a
// scene. Reset also ends an open scene.
eResult eDeviceBase::BeginScene()
{
    if (m_inScene)
        return ERR_INVALIDCALL;
    m_inScene = true;
    return RESULT_OK;
}

eResult eDeviceBase::EndScene()
{
    if (!m_inScene)
        return ERR_INVALIDCALL;
    m_inScene = false;
    return RESULT_OK;
}

// Makes a 2D texture. The out pointer is cleared before the other checks, so later failures leave
// null in it. Render targets and depth textures must be in the default pool.
eResult eDeviceBase::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, eFormat format,
                                   ePool pool, eTexture** texture, void* sharedHandle)
{
    if (!texture)
        return ERR_INVALIDCALL;
    *texture = nullptr;
    if (width == 0 || height == 0 || sharedHandle || !FitsCaps(width, height) ||
        !SupportsFormat(format, usage, RTYPE_TEXTURE, pool))
        return ERR_INVALIDCALL;
    if ((usage & (USAGE_RENDERTARGET | USAGE_DEPTHSTENCIL)) && pool != POOL_DEFAULT)
        return ERR_INVALIDCALL;
    if (const eResult failure = TakeInjectedFailure())
        return failure;
    const uint32_t full = FullMipCount(width, height);
    // Zero levels, or more than the size allows, mean the full chain; for 256 x 64 that reaches 1
    // x 1 at the ninth level.
    levels = levels == 0 || levels > full ? full : levels;
    auto store = std::make_unique<eImageStore>(this, RTYPE_TEXTURE, format, usage, pool, width, height, levels, 1);
    // The GPU writes to these textures, so its copy is the current one and direct locks are turned
    // off; GetRenderTargetData is the way to read them.
    store->gpuTruth = (usage & (USAGE_RENDERTARGET | USAGE_DEPTHSTENCIL)) != 0;
    store->lockable = !store->gpuTruth;
    if (pool == POOL_DEFAULT) {
        // Only the default pool is charged. On failure the store is destroyed on return, before a
        // texture exists whose destructor would give bytes back.
        store->budgetBytes = StoreBytes(*store);
        if (!Reserve(store->budgetBytes))
            return ERR_OUTOFVIDEOMEMORY;
    }
    store->backend = MakeImageBackend(*store);
    *texture = new eStoreTexture(std::move(store));
    return RESULT_OK;
}

// Follows CreateTexture with six faces of equal edge. Depth usage is refused in every pool, so
// render target usage alone decides who holds the current pixels.
eResult eDeviceBase::CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, eFormat format, ePool pool,
                                       eCubeTexture** texture, void* sharedHandle)
{
    if (!texture)
        return ERR_INVALIDCALL;
    *texture = nullptr;
    if (edge == 0 || sharedHandle || !FitsCaps(edge, edge) ||
        !SupportsFormat(format, usage, RTYPE_CUBETEXTURE, pool) ||
        (usage & USAGE_DEPTHSTENCIL))
        return ERR_INVALIDCALL;
    if ((usage & USAGE_RENDERTARGET) && pool != POOL_DEFAULT)
        return ERR_INVALIDCALL;
    if (const eResult failure = TakeInjectedFailure())
        return failure;
    const uint32_t full = FullMipCount(edge, edge);
    levels = levels == 0 || levels > full ? full : levels;
    auto store = std::make_unique<eImageStore>(this, RTYPE_CUBETEXTURE, format, usage, pool, edge, edge, levels, 6);
    store->gpuTruth = (usage & USAGE_RENDERTARGET) != 0;
    store->lockable = !store->gpuTruth;
    if (pool == POOL_DEFAULT) {
        store->budgetBytes = StoreBytes(*store);
        if (!Reserve(store->budgetBytes))
            return ERR_OUTOFVIDEOMEMORY;
    }
    store->backend = MakeImageBackend(*store);
    *texture = new eStoreCubeTexture(std::move(store));
    return RESULT_OK;
}

// Reserves the length for the default pool and 0 for the others, and hands the same number to the
// buffer, whose destructor returns it.
eResult eDeviceBase::CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, ePool pool,
                                        eVertexBuffer** buffer, void* sharedHandle)
{
    if (!buffer)
        return ERR_INVALIDCALL;
    *buffer = nullptr;
    if (length == 0 || sharedHandle)
        return ERR_INVALIDCALL;
    if (const eResult failure = TakeInjectedFailure())
        return failure;
    const uint64_t budget = pool == POOL_DEFAULT ? length : 0;
    if (!Reserve(budget))
        return ERR_OUTOFVIDEOMEMORY;
    const eBufferDesc desc{FMT_UNKNOWN, RTYPE_VERTEXBUFFER, usage, pool, length, fvf};
    auto* made = new eStoreBuffer<eVertexBuffer>(this, desc, budget);
    made->backend = MakeBufferBackend(RTYPE_VERTEXBUFFER, length, usage, pool);
    *buffer = made;
    return RESULT_OK;
}

// As for vertex buffers, with the format limited to 16-bit or 32-bit indices; the length is in
// bytes, not in indices.
eResult eDeviceBase::CreateIndexBuffer(uint32_t length, uint32_t usage, eFormat format, ePool pool,
                                       eIndexBuffer** buffer, void* sharedHandle)
{
    if (!buffer)
        return ERR_INVALIDCALL;
    *buffer = nullptr;
    if (length == 0 || sharedHandle || (format != FMT_INDEX16 && format != FMT_INDEX32))
        return ERR_INVALIDCALL;
    if (const eResult failure = TakeInjectedFailure())
        return failure;
    const uint64_t budget = pool == POOL_DEFAULT ? length : 0;
    if (!Reserve(budget))
        return ERR_OUTOFVIDEOMEMORY;
    const eBufferDesc desc{format, RTYPE_INDEXBUFFER, usage, pool, length, 0};
    auto* made = new eStoreBuffer<eIndexBuffer>(this, desc, budget);
    made->backend = MakeBufferBackend(RTYPE_INDEXBUFFER, length, usage, pool);
    *buffer = made;
    return RESULT_OK;
}

// Colour formats only: depth and compressed ones are refused through the format table. The caller
// decides about locking, and a lock then reads the pixels back from the GPU.
eResult eDeviceBase::CreateRenderTarget(uint32_t width, uint32_t height, eFormat format,
                                        eMultisampleType multiSample, uint32_t quality, bool lockable, eSurface** surface,
                                        void* sharedHandle)
{
    if (!surface)
        return ERR_INVALIDCALL;
    *surface = nullptr;
    const eFormatInfo* info = FindFormatInfo(format);
    if (width == 0 || height == 0 || sharedHandle || !FitsCaps(width, height) || !info || info->depth ||
        info->compressed || !SupportsFormat(format, USAGE_RENDERTARGET, RTYPE_SURFACE, POOL_DEFAULT))
        return ERR_INVALIDCALL;
    if (const eResult failure = TakeInjectedFailure())
        return failure;
    return NewStandalone(true, width, height, format, USAGE_RENDERTARGET, POOL_DEFAULT, multiSample, quality,
                         lockable, true, surface);
}

eResult eDeviceBase::CreateDepthStencilSurface(uint32_t width, uint32_t height, eFormat format,
                                               eMultisampleType multiSample, uint32_t quality, bool, eSurface** surface,
                                               void* sharedHandle)
{
    if (!surface)
        return ERR_INVALIDCALL;
    *surface = nullptr;
    const eFormatInfo* info = FindFormatInfo(format);
    if (width == 0 || height == 0 || sharedHandle || !FitsCaps(width, height) || !info || !info->depth ||
        !SupportsFormat(format, USAGE_DEPTHSTENCIL, RTYPE_SURFACE, POOL_DEFAULT))
        return ERR_INVALIDCALL;
    if (const eResult failure = TakeInjectedFailure())
        return failure;
    // Locking follows from the format here, as there is no parameter for it; two depth formats
    // allow it. The unnamed discard flag has no effect.
    const bool lockable = format == FMT_D16_LOCKABLE || format == FMT_D32F_LOCKABLE;
    return NewStandalone(true, width, height, format, USAGE_DEPTHSTENCIL, POOL_DEFAULT, multiSample, quality,
                         lockable, true, surface);
}

// The CPU copy is the current one for these surfaces, so locks need no download. The managed pool
// is refused, and the default pool is charged to the budget.
eResult eDeviceBase::CreateOffscreenPlainSurface(uint32_t width, uint32_t height, eFormat format, ePool pool,
                                                 eSurface** surface, void* sharedHandle)
{
    if (!surface)
        return ERR_INVALIDCALL;
    *surface = nullptr;
    if (width == 0 || height == 0 || sharedHandle || pool == POOL_MANAGED || !FitsCaps(width, height) ||
        !SupportsFormat(format, 0, RTYPE_SURFACE, pool))
        return ERR_INVALIDCALL;
    if (const eResult failure = TakeInjectedFailure())
        return failure;
    return NewStandalone(true, width, height, format, 0, pool, MULTISAMPLE_NONE, 0, true, false, surface);
}

// Copies the elements up to the end marker, which the array must have. The limit of 64 also bounds
// the walk when the marker is missing. The list is stored without its marker, and GetDeclaration
// adds it again.
eResult eDeviceBase::CreateVertexDeclaration(const eVertexElement* elements, eVertexDeclaration** declaration)
{
    if (!elements || !declaration)
        return ERR_INVALIDCALL;
    std::vector<eVertexElement> list;
    for (const eVertexElement* e = elements; !IsDeclEnd(*e); ++e) {
        if (e->Type >= DECLTYPE_UNUSED || e->Stream >= kMaxStreams || list.size() >= 64)
            return ERR_INVALIDCALL;
        list.push_back(*e);
    }
    *declaration = new eDeclaration(std::move(list));
    return RESULT_OK;
}

// The value is recorded as given, with no check beyond the index; float states arrive as their bit
// patterns, as in SetDefaultStates.
eResult eDeviceBase::SetRenderState(uint32_t state, uint32_t value)
{
    if (state >= kRenderStateCount)
        return ERR_INVALIDCALL;
    m_renderStates[state] = value;
    return RESULT_OK;
}

eResult eDeviceBase::GetRenderState(uint32_t state, uint32_t* value)
{
    if (state >= kRenderStateCount || !value)
        return ERR_INVALIDCALL;
    *value = m_renderStates[state];
    return RESULT_OK;
}

eResult eDeviceBase::SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value)
{
    if (stage >= kMaxTextureStages || type >= kTextureStageStateCount)
        return ERR_INVALIDCALL;
    m_stageStates[stage][type] = value;
    return RESULT_OK;
}

eResult eDeviceBase::GetTextureStageState(uint32_t stage, uint32_t type, uint32_t* value)
{
    if (stage >= kMaxTextureStages || type >= kTextureStageStateCount || !value)
        return ERR_INVALIDCALL;
    *value = m_stageStates[stage][type];
    return RESULT_OK;
}

eResult eDeviceBase::SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value)
{
    if (sampler >= kMaxSamplers || type >= kSamplerStateCount)
        return ERR_INVALIDCALL;
    m_samplerStates[sampler][type] = value;
    return RESULT_OK;
}

eResult eDeviceBase::GetSamplerState(uint32_t sampler, uint32_t type, uint32_t* value)
{
    if (sampler >= kMaxSamplers || type >= kSamplerStateCount || !value)
        return ERR_INVALIDCALL;
    *value = m_samplerStates[sampler][type];
    return RESULT_OK;
}

// The bound is the number of samplers, not of fixed-function stages as in SetTextureStageState.
// Null empties the slot.
eResult eDeviceBase::SetTexture(uint32_t stage, eBaseTexture* texture)
{
    if (stage >= kMaxSamplers)
        return ERR_INVALIDCALL;
    Bind(m_textures[stage], texture);
    return RESULT_OK;
}

eResult eDeviceBase::SetTransform(uint32_t state, const eMatrix* matrix)
{
    if (state >= 512 || !matrix)
        return ERR_INVALIDCALL;
    m_transforms[state] = *matrix;
    return RESULT_OK;
}

eResult eDeviceBase::GetTransform(uint32_t state, eMatrix* matrix)
{
    if (state >= 512 || !matrix)
        return ERR_INVALIDCALL;
    *matrix = m_transforms[state];
    return RESULT_OK;
}

eResult eDeviceBase::SetMaterial(const eMaterial* material)
{
    if (!material)
        return ERR_INVALIDCALL;
    m_material = *material;
    return RESULT_OK;
}

eResult eDeviceBase::SetLight(uint32_t index, const eLight* light)
{
    if (index >= kMaxLights || !light)
        return ERR_INVALIDCALL;
    m_lights[index] = *light;
    return RESULT_OK;
}

// The argument is a BOOL in integer form; a value other than 0 counts as on.
eResult eDeviceBase::LightEnable(uint32_t index, int32_t enable)
{
    if (index >= kMaxLights)
        return ERR_INVALIDCALL;
    m_lightEnabled[index] = enable != 0;
    return RESULT_OK;
}

eResult eDeviceBase::SetViewport(const eViewport* viewport)
{
    if (!viewport || viewport->Width == 0 || viewport->Height == 0)
        return ERR_INVALIDCALL;
    m_viewport = *viewport;
    return RESULT_OK;
}

eResult eDeviceBase::GetViewport(eViewport* viewport)
{
    if (!viewport)
        return ERR_INVALIDCALL;
    *viewport = m_viewport;
    return RESULT_OK;
}

eResult eDeviceBase::SetScissorRect(const eRect* rect)
{
    if (!rect)
        return ERR_INVALIDCALL;
    m_scissor = *rect;
    return RESULT_OK;
}

eResult eDeviceBase::SetClipPlane(uint32_t index, const float* plane)
{
    if (index >= 6 || !plane)
        return ERR_INVALIDCALL;
    std::memcpy(m_clipPlanes[index], plane, sizeof m_clipPlanes[index]);
    return RESULT_OK;
}

// Target 0 must have a surface, while null switches off targets 1 to 3. Surfaces made without
// render target usage are refused before the binding changes.
eResult eDeviceBase::SetRenderTarget(uint32_t index, eSurface* surface)
{
    if (index >= 4 || (index == 0 && !surface))
        return ERR_INVALIDCALL;
    if (surface && !(surface->GetUsage() & USAGE_RENDERTARGET))
        return ERR_INVALIDCALL;
    Bind(m_renderTargets[index], surface);
    // The scissor rectangle follows the new size together with the viewport, so a caller wanting
    // smaller ones must set them after this call. The other targets leave both alone.
    if (index == 0) {
        eSurfaceDesc desc{};
        surface->GetDesc(&desc);
        m_viewport = {0, 0, desc.Width, desc.Height, 0.0f, 1.0f};
        m_scissor = {0, 0, int32_t(desc.Width), int32_t(desc.Height)};
    }
    return RESULT_OK;
}

eResult eDeviceBase::SetDepthStencilSurface(eSurface* surface)
{
    if (surface && !(surface->GetUsage() & USAGE_DEPTHSTENCIL))
        return ERR_INVALIDCALL;
    Bind(m_depthStencil, surface);
    return RESULT_OK;
}

eResult eDeviceBase::SetVertexShader(eVertexShader* shader)
{
    Bind(m_vertexShader, shader);
    return RESULT_OK;
}

eResult eDeviceBase::SetPixelShader(ePixelShader* shader)
{
    Bind(m_pixelShader, shader);
    return RESULT_OK;
}

// Constants are counted in registers of four floats, 16 bytes each. The sum is taken in 64 bits,
// since first 0xFFFFFFFF with count 2 would wrap to 1 and pass.
eResult eDeviceBase::SetVertexShaderConstantF(uint32_t first, const float* data, uint32_t count)
{
    if (!data || uint64_t(first) + count > kVertexShaderConstants)
        return ERR_INVALIDCALL;
    std::memcpy(m_vertexConstants[first], data, size_t(count) * 16);
    return RESULT_OK;
}

eResult eDeviceBase::SetPixelShaderConstantF(uint32_t first, const float* data, uint32_t count)
{
    if (!data || uint64_t(first) + count > kPixelShaderConstants)
        return ERR_INVALIDCALL;
    std::memcpy(m_pixelConstants[first], data, size_t(count) * 16);
    return RESULT_OK;
}

// FVF and vertex declaration exclude each other: setting one clears the other, so the vertex
// layout is the one given last.
eResult eDeviceBase::SetFVF(uint32_t fvf)
{
    m_fvf = fvf;
    Bind<eVertexDeclaration>(m_declaration, nullptr);
    return RESULT_OK;
}

// Clears the FVF even when the declaration is null, which leaves no vertex layout set.
eResult eDeviceBase::SetVertexDeclaration(eVertexDeclaration* declaration)
{
    Bind(m_declaration, declaration);
    m_fvf = 0;
    return RESULT_OK;
}

eResult eDeviceBase::SetStreamSource(uint32_t stream, eVertexBuffer* buffer, uint32_t offset, uint32_t stride)
{
    if (stream >= kMaxStreams)
        return ERR_INVALIDCALL;
    Bind(m_streams[stream].buffer, buffer);
    m_streams[stream].offset = offset;
    m_streams[stream].stride = stride;
    return RESULT_OK;
}

eResult eDeviceBase::SetIndices(eIndexBuffer* buffer)
{
    Bind(m_indices, buffer);
    return RESULT_OK;
}

eResult eDeviceBase::ValidateDevice(uint32_t* passes)
{
    if (passes)
        *passes = 1;
    return RESULT_OK;
}

// Fills on the CPU copy and uploads the result. One row of the colour is prepared and encoded into
// each line of the rectangle, which works for the formats EncodePixels can write. A locked image
// is refused, as its pixels are in the caller's hands.
eResult eDeviceBase::ColorFill(eSurface* surface, const eRect* rect, eColor color)
{
    uint32_t index = 0;
    eImageStore* store = StoreOf(surface, &index);
    if (!store || !CanConvertPixels(store->format))
        return ERR_INVALIDCALL;
    eImage& image = store->images[index];
    const eRect whole{0, 0, int32_t(image.width), int32_t(image.height)};
    const eRect r = rect ? *rect : whole;
    if (!IsInside(image, r) || image.locked)
        return ERR_INVALIDCALL;
    image.EnsureBytes();
    // Fetches the whole image so that the CPU copy is also current outside the rectangle.
    if (store->gpuTruth && store->backend)
        store->backend->Download(index, image, whole);
    const std::vector<uint32_t> row(size_t(r.right - r.left), color);
    for (int32_t y = r.top; y < r.bottom; ++y)
        EncodePixels(store->format, row.data(), uint32_t(row.size()), PixelAddress(image, {r.left, y, r.right, y + 1}));
    if (store->backend)
        store->backend->Upload(index, image, r);
    return RESULT_OK;
}

// Copies one image's pixels into system memory. Format and size must match, so both images have
// the same pitch and row count and the bytes can be taken over as a block.
eResult eDeviceBase::GetRenderTargetData(eSurface* renderTarget, eSurface* destination)
{
    uint32_t from = 0, to = 0;
    eImageStore* source = StoreOf(renderTarget, &from);
    eImageStore* target = StoreOf(destination, &to);
    if (!source || !target || source->format != target->format || target->pool != POOL_SYSTEMMEM)
        return ERR_INVALIDCALL;
    eImage& in = source->images[from];
    eImage& out = target->images[to];
    // A locked image is refused on either side: the assignment below may reallocate the
    // destination's bytes, which would invalidate a pointer handed out by Lock.
    if (in.width != out.width || in.height != out.height || in.locked || out.locked)
        return ERR_INVALIDCALL;
    in.EnsureBytes();
    if (source->gpuTruth && source->backend)
        source->backend->Download(from, in, {0, 0, int32_t(in.width), int32_t(in.height)});
    out.bytes = in.bytes;
    return RESULT_OK;
}

} // namespace Gfx
