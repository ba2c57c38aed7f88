// Surfaces over the recording device: kinds, formats, sizes, locks,
// conversions and mip levels.
#include "ChildReport.h"
#include "ImageTestSupport.h"
#include "TestSupport.h"

#include "io/eRepository.h"

#include "platform/gfx/eGfxDevice.h"
#include "platform/gfx/eRecordingDevice.h"
#include "render/eRenderDevice.h"
#include "render/eSurface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>

namespace {

using namespace ImageTest;

// Checks eSurface against a recording device, with no real graphics output. The fixture wraps that
// device in an eRenderDevice and installs it globally, because surfaces are constructed without
// being handed one. Tests then build surfaces through Make or wrap raw device objects, and look at
// both the surface's own answers and the device object behind it. Pixel and SetPixel reach single
// 32-bit texels through a lock. The last tests save surfaces to files and read them back,
// including when the write fails.
class Surfaces : public Codecs
{
protected:
    void SetUp() override
    {
        Codecs::SetUp();
        wrapper = std::make_unique<eRenderDevice>(&device, nullptr);
        SetRenderDevice(wrapper.get());
        // Filtering is on for the tests; GenerateMipmaps builds nothing at level 0, as the mip
        // test shows. TearDown puts the global level back to 0.
        Render::SetFilterLevel(1);
    }
    void TearDown() override
    {
        // The global pointer is cleared before the wrapper it points to is destroyed.
        SetRenderDevice(nullptr);
        wrapper.reset();
        Render::SetFilterLevel(0);
        Codecs::TearDown();
    }

    // Pool and usage of the device object behind a surface.
    static Gfx::eSurfaceDesc Describe(const ::eSurface& surface)
    {
        // This asks the device object itself, so a test can catch a surface whose own record of
        // its format differs from what was created.
        Gfx::eSurfaceDesc desc{};
        surface.GetDXSurface()->GetDesc(&desc);
        return desc;
    }

    // Works for 32-bit formats only, since it steps and copies four bytes a pixel. The lock is
    // needed because GetData is null on an unlocked managed texture.
    static uint32_t Pixel(::eSurface& surface, int x, int y)
    {
        surface.Lock();
        uint32_t value = 0;
        std::memcpy(&value, surface.GetData() + y * surface.GetPitch() + x * 4, 4);
        surface.Unlock();
        return value;
    }
    static void SetPixel(::eSurface& surface, int x, int y, uint32_t value)
    {
        surface.Lock();
        std::memcpy(surface.GetData() + y * surface.GetPitch() + x * 4, &value, 4);
        surface.Unlock();
    }

    // Declared before the wrapper, which keeps a pointer to it, so it is destroyed after the
    // wrapper.
    Gfx::eRecordingDevice device;
    std::unique_ptr<eRenderDevice> wrapper;
};

using Surface = eRefPtr<::eSurface>;
// Adopt takes over the reference the new object starts with, so the surface goes away with the
// last smart pointer.
Surface Make(Point2i size, uint32_t kind, uint32_t flags)
{
    return Surface::Adopt(new ::eSurface(size, kind, flags));
}

TEST_F(Surfaces, SizesKindsAndFormats)
{
    // The kind asked for and the kind reported are separate columns because extra bits in the
    // request are resolved: 1 | 0x20 and 0x81 both report 1, while 1 | 0x40 turns into 4.
    struct Case
    {
        const char* what;
        Point2i size;
        uint32_t kind;
        uint32_t flags;
        uint32_t expectKind;
        Point2i allocated;
        Gfx::eFormat format;
        Gfx::ePool pool;
        uint32_t usage;
    };
    using namespace Gfx;
    // The low bits of the flags choose the format class, and 0x80 asks for 16 bits, which wins
    // over 0x40. A plain surface (kind 0) follows that request only with 0x200 set, and system
    // memory ignores it. Mind that 0x20 means different things in the two columns: among the flags
    // it gives the back-buffer format, in the kind it asks for 16 bits.
    const Case cases[] = {
        {"managed, rounded up", {300, 100}, 1, 1, 1, {512, 128}, FMT_A8R8G8B8, POOL_MANAGED, 0},
        {"one texel becomes two", {1, 1}, 1, 2, 1, {2, 2}, FMT_A8R8G8B8, POOL_MANAGED, 0},
        {"class 1, 16 bits asked", {8, 8}, 1, 1 | 0x80, 1, {8, 8}, FMT_A1R5G5B5, POOL_MANAGED, 0},
        {"class 2, 16 bits asked", {8, 8}, 1, 2 | 0x80, 1, {8, 8}, FMT_A4R4G4B4, POOL_MANAGED, 0},
        {"16 bits beat 32 bits", {8, 8}, 1, 1 | 0x40 | 0x80, 1, {8, 8}, FMT_A1R5G5B5, POOL_MANAGED, 0},
        {"the kind's 16-bit bit", {8, 8}, 1 | 0x20, 2, 1, {8, 8}, FMT_A4R4G4B4, POOL_MANAGED, 0},
        {"compressed class", {16, 16}, 1, 5 | 0x400, 1, {16, 16}, FMT_DXT3, POOL_MANAGED, 0},
        {"uncompressed variant", {16, 16}, 0x81, 5 | 0x400, 1, {16, 16}, FMT_A8R8G8B8, POOL_MANAGED, 0},
        {"dynamic", {4, 4}, 2, 1, 2, {4, 4}, FMT_A8R8G8B8, POOL_DEFAULT, USAGE_DYNAMIC},
        {"system memory", {3, 3}, 3, 2 | 0x80, 3, {4, 4}, FMT_A8R8G8B8, POOL_SYSTEMMEM, 0},
        {"render texture", {64, 32}, 4, 1, 4, {64, 32}, FMT_A8R8G8B8, POOL_DEFAULT, USAGE_RENDERTARGET},
        {"render target first", {64, 32}, 1 | 0x40, 1, 4, {64, 32}, FMT_A8R8G8B8, POOL_DEFAULT, USAGE_RENDERTARGET},
        {"plain, exact size", {300, 100}, 0, 2 | 0x80, 0, {300, 100}, FMT_A8R8G8B8, POOL_SCRATCH, 0},
        {"plain, class kept", {30, 10}, 0, 0x200 | 2 | 0x80, 0, {30, 10}, FMT_A4R4G4B4, POOL_SCRATCH, 0},
        // Class 8 of a plain surface also rounds its size up to powers of two.
        {"plain, class 8", {300, 100}, 0, 0x200 | 0x8, 0, {512, 128}, FMT_A8R8G8B8, POOL_SCRATCH, 0},
        {"render target surface", {50, 30}, 8, 2, 8, {50, 30}, FMT_A8R8G8B8, POOL_DEFAULT, USAGE_RENDERTARGET},
        {"depth, the screen's", {50, 30}, 9, 1, 9, {50, 30}, FMT_D24S8, POOL_DEFAULT, USAGE_DEPTHSTENCIL},
        {"depth, with stencil", {50, 30}, 9, 2, 9, {50, 30}, FMT_D24S8, POOL_DEFAULT, USAGE_DEPTHSTENCIL},
        {"back-buffer format", {4, 4}, 1, 0x20 | 1, 1, {4, 4}, FMT_X8R8G8B8, POOL_MANAGED, 0},
    };
    for (const Case& c : cases) {
        // Names the table row in any failure below, since all rows share the same expectations.
        SCOPED_TRACE(c.what);
        Surface s = Make(c.size, c.kind, c.flags);
        EXPECT_EQ(s->GetKind(), c.expectKind);
        // The surface remembers the size asked for, while the texture size is what was allocated:
        // 300 by 100 is held in 512 by 128.
        EXPECT_EQ(Point2i(s->GetWidth(), s->GetHeight()), c.size);
        EXPECT_EQ(Point2i(s->GetTextureWidth(), s->GetTextureHeight()), c.allocated);
        EXPECT_EQ(s->GetFormat(), c.format);
        const Gfx::eSurfaceDesc desc = Describe(*s);
        EXPECT_EQ(desc.Format, c.format);
        EXPECT_EQ(desc.Pool, c.pool);
        EXPECT_EQ(desc.Usage, c.usage);
        EXPECT_EQ(int(desc.Width), c.allocated.x);
    }
    // The uncompressed variant keeps its full resolution.
    EXPECT_TRUE(Make({16, 16}, 0x81, 5 | 0x400)->GetFlags() & ::eSurface::FullResolution);
    // A mip chain when asked for.
    EXPECT_EQ(Make({64, 16}, 1, 1 | 0x10)->GetLevelCount(), 7);
    // The chain above runs 64, 32, 16, 8, 4, 2, 1 along the longer side, hence seven levels.
    // Without 0x10 only the top level exists.
    EXPECT_EQ(Make({64, 16}, 1, 1)->GetLevelCount(), 1);
}

TEST_F(Surfaces, RefusedRequests)
{
    // Sizes are refused at both ends, zero and too big, and kind 5 and class 3 are values the
    // constructor doesn't accept. Each request must end with its own message, so a check that
    // fires for the wrong reason fails too.
    EXPECT_FATAL(Make({0, 4}, 1, 1), "Invalid surface size");
    EXPECT_FATAL(Make({2049, 4}, 1, 1), "Texture or surface size is too big");
    EXPECT_FATAL(Make({4, 4}, 5, 1), "Invalid surface type");
    EXPECT_FATAL(Make({4, 4}, 1, 3), "Unsupported surface format");
    EXPECT_FATAL(Make({4, 4}, 9, 3), "Unsupported surface format");
    EXPECT_FATAL(::eSurface::FromDXSurface(nullptr, 0), "eSurface::FromDXSurface: _surface can't be NULL");
    EXPECT_FATAL(::eSurface::FromDXTexture(nullptr, {4, 4}, true), "eSurface::FromDXTexture: _texture can't be NULL");
    // A device that refuses twice: the wrapper's reset and retry, then its fatal message.
    device.InjectCreateFailures(2, Gfx::ERR_OUTOFVIDEOMEMORY);
    EXPECT_FATAL(Make({4, 4}, 1, 1), "CreateTexture FAILED!");
}

TEST_F(Surfaces, CountedLocks)
{
    Surface s = Make({4, 4}, 1, 1);
    EXPECT_EQ(s->GetLockCount(), 0);
    ASSERT_TRUE(s->Lock());
    ASSERT_TRUE(s->Lock());
    // Locks nest: this unlock only takes the count from 2 to 1, so the pixels stay mapped. The
    // pointer is cleared by the unlock that reaches 0.
    s->Unlock();
    EXPECT_EQ(s->GetLockCount(), 1);
    EXPECT_NE(s->GetData(), nullptr);
    s->Unlock();
    EXPECT_EQ(s->GetLockCount(), 0);
    EXPECT_EQ(s->GetData(), nullptr);

    // What a lock wrote is there at the next lock (the device keeps the pixels).
    SetPixel(*s, 1, 2, 0x12345678);
    EXPECT_EQ(Pixel(*s, 1, 2), 0x12345678u);

    // Plain surfaces and system-memory textures stay mapped from the start.
    Surface plain = Make({4, 4}, 0, 1);
    EXPECT_EQ(plain->GetLockCount(), 1);
    EXPECT_NE(plain->GetData(), nullptr);
    // The count starts at 1 here, so a balanced pair goes 1, 2, 1 and leaves the data mapped.
    plain->Lock();
    plain->Unlock();
    EXPECT_NE(plain->GetData(), nullptr);
    EXPECT_EQ(Make({4, 4}, 3, 1)->GetLockCount(), 1);

    // The scoped lock's view: bytes by the masks, the end after the requested rows.
    Surface x8 = Surface::Adopt(::eSurface::FromDXSurface(
        [&] {
            Gfx::eSurface* raw = nullptr;
            device.CreateOffscreenPlainSurface(4, 3, Gfx::FMT_X8R8G8B8, Gfx::POOL_SCRATCH, &raw, nullptr);
            return raw;
        }(),
        0));
    // The format has no alpha channel, yet the mask covers the unused top byte. With it the masks
    // span 32 bits, which gives the four bytes per pixel below.
    EXPECT_EQ(x8->GetMasks().alpha, 0xFF000000u);
    ::eSurface::eLock lock(*x8);
    EXPECT_EQ(lock.bytesPerPixel, 4);
    // The surface is three rows high, so the end lies three full pitches after the start.
    EXPECT_EQ(lock.end - lock.start, 3 * lock.pitch);
    x8->Unlock();
}

TEST_F(Surfaces, WrappingDeviceObjects)
{
    using namespace Gfx;
    // Each case differs only in the device call that makes the raw object. The flag 0x10 is passed
    // along to show that wrapping keeps it.
    auto wrap = [&](auto create) {
        Gfx::eSurface* raw = nullptr;
        create(&raw);
        return Surface::Adopt(::eSurface::FromDXSurface(raw, 0x10));
    };
    Surface target = wrap([&](Gfx::eSurface** s) { device.CreateRenderTarget(8, 8, FMT_A8R8G8B8, MULTISAMPLE_NONE, 0, true, s, nullptr); });
    // The kind is worked out from the device object's description. A render target comes back as
    // kind 4, not the 8 used to ask for one through the constructor.
    EXPECT_EQ(target->GetKind(), 4u);
    EXPECT_EQ(target->GetFlags(), 1u | 0x10);
    Surface scratch = wrap([&](Gfx::eSurface** s) { device.CreateOffscreenPlainSurface(8, 8, FMT_R5G6B5, POOL_SCRATCH, s, nullptr); });
    // 146 is 0x92. A wrapped scratch surface therefore doesn't report the kind 0 that a
    // constructed plain surface has, although both live in the scratch pool.
    EXPECT_EQ(scratch->GetKind(), 146u);
    EXPECT_EQ(scratch->GetMasks().red, 0xF800u);
    Surface system = wrap([&](Gfx::eSurface** s) { device.CreateOffscreenPlainSurface(8, 8, FMT_A8R8G8B8, POOL_SYSTEMMEM, s, nullptr); });
    EXPECT_EQ(system->GetKind(), 0u);
    Surface depth = wrap([&](Gfx::eSurface** s) { device.CreateDepthStencilSurface(8, 8, FMT_D24S8, MULTISAMPLE_NONE, 0, false, s, nullptr); });
    EXPECT_EQ(depth->GetKind(), 9u);

    eTexture* texture = nullptr;
    device.CreateTexture(64, 32, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &texture, nullptr);
    // Two surfaces are about to share this texture, so it gets a second reference beside the one
    // from its creation.
    texture->AddRef();
    Surface exact = Surface::Adopt(::eSurface::FromDXTexture(texture, {50, 30}, true));
    // With true the given size is taken as the texture size, though the object is 64 wide. With
    // false it is rounded up to powers of two, 50 by 30 becoming 64 by 32.
    EXPECT_EQ(exact->GetTextureWidth(), 50);
    Surface rounded = Surface::Adopt(::eSurface::FromDXTexture(texture, {50, 30}, false));
    EXPECT_EQ(Point2i(rounded->GetTextureWidth(), rounded->GetTextureHeight()), Point2i(64, 32));
    EXPECT_EQ(Point2i(rounded->GetWidth(), rounded->GetHeight()), Point2i(50, 30));
    EXPECT_EQ(rounded->GetKind(), 1u);
    EXPECT_NE(rounded->GetDXSurface(), nullptr);

    eCubeTexture* cube = nullptr;
    device.CreateCubeTexture(16, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &cube, nullptr);
    // A cube texture has no single surface of its own, so the wrapper must pick a face while
    // GetDXTexture still returns the whole cube.
    Surface face = Surface::Adopt(::eSurface::FromDXTexture(cube, {16, 16}, true));
    EXPECT_NE(face->GetDXSurface(), nullptr);
    EXPECT_EQ(face->GetDXTexture(), cube);
}

TEST_F(Surfaces, FillAndConversions)
{
    Surface s = Make({8, 8}, 1, 2);
    s->Fill({0, 0, 8, 8}, 0x11111111);
    // The rectangle is left, top, right, bottom, with the last two exclusive: it covers x 2 to 3
    // and y 3 to 4. The four pixels checked are two corners inside and two just outside.
    s->Fill({2, 3, 4, 5}, 0xFF00FF00);
    EXPECT_EQ(Pixel(*s, 2, 3), 0xFF00FF00u);
    EXPECT_EQ(Pixel(*s, 3, 4), 0xFF00FF00u);
    EXPECT_EQ(Pixel(*s, 4, 4), 0x11111111u);
    EXPECT_EQ(Pixel(*s, 2, 5), 0x11111111u);

    // 16-bit pixels take the value's low half and stay in their place.
    Surface narrow = Make({4, 1}, 0, 0x200 | 1 | 0x80);
    narrow->Fill({0, 0, 4, 1}, 0);
    // Of 0xABCD8001 only 0x8001 is stored. The zeros on both sides show that a 32-bit write didn't
    // spill into a neighbour.
    narrow->Fill({1, 0, 2, 1}, 0xABCD8001);
    narrow->Lock();
    uint16_t row[4];
    // Four 16-bit pixels fill the single row, so no pitch is needed.
    std::memcpy(row, narrow->GetData(), sizeof row);
    narrow->Unlock();
    EXPECT_EQ(row[0], 0u);
    EXPECT_EQ(row[1], 0x8001u);
    EXPECT_EQ(row[2], 0u);

    // The same kind is the same object; another kind a copy with the pixels.
    const uint16_t before = s->GetRefCount();
    ::eSurface* same = s->ConvertToKind(1);
    EXPECT_EQ(same, s.Get());
    // Even when the object itself is returned it carries a new reference, so a caller releases the
    // result in either case.
    EXPECT_EQ(s->GetRefCount(), before + 1);
    same->Release();
    Surface plain = Surface::Adopt(s->ConvertToKind(0));
    EXPECT_EQ(plain->GetKind(), 0u);
    EXPECT_EQ(Pixel(*plain, 3, 4), 0xFF00FF00u);

    // 32-bit copies of a 16-bit surface; a 32-bit one gives itself.
    narrow->Fill({0, 0, 1, 1}, 0xFC00); // red, alpha set
    Surface wide = Surface::Adopt(narrow->GetUncompressed32());
    EXPECT_NE(wide.Get(), narrow.Get());
    EXPECT_EQ(wide->GetFormat(), Gfx::FMT_A8R8G8B8);
    // 0xFC00 is the alpha bit and five set red bits; both widen to 0xFF.
    EXPECT_EQ(Pixel(*wide, 0, 0), 0xFFFF0000u);
    Surface self = Surface::Adopt(s->GetUncompressed32());
    EXPECT_EQ(self.Get(), s.Get());

    // A new format with the pixels converted.
    s->ChangeFormat(Gfx::FMT_R5G6B5);
    EXPECT_EQ(s->GetFormat(), Gfx::FMT_R5G6B5);
    // The masks must follow the format, as code that reads pixels through them would otherwise use
    // the old layout.
    EXPECT_EQ(s->GetMasks().green, 0x7E0u);
    s->Lock();
    uint16_t v = 0;
    // Row 3, column 2, now two bytes a pixel. The green filled there earlier has all six bits set,
    // 0x3F << 5 = 0x07E0, and its alpha is dropped.
    std::memcpy(&v, s->GetData() + 3 * s->GetPitch() + 2 * 2, 2);
    s->Unlock();
    EXPECT_EQ(v, 0x07E0u);
}

TEST_F(Surfaces, FormatChangeOfACubeTextureKeepsEveryFace)
{
    using namespace Gfx;
    eCubeTexture* cube = nullptr;
    device.CreateCubeTexture(8, 2, 0, FMT_A8R8G8B8, POOL_MANAGED, &cube, nullptr);
    // Each face and level carries its own colour.
    auto colour = [](uint32_t face, uint32_t level) { return 0xFF000000u | face << 20 | level << 12; };
    // The face number sits in the high half of red and the level in the high half of green, so
    // both survive the cut to four bits. Only the first texel of each image is marked and checked.
    for (uint32_t face = 0; face < 6; ++face)
        for (uint32_t level = 0; level < 2; ++level) {
            eLockedRect locked{};
            cube->LockRect(face, level, &locked, nullptr, 0);
            const uint32_t value = colour(face, level);
            std::memcpy(locked.pBits, &value, 4);
            cube->UnlockRect(face, level);
        }
    Surface faces = Surface::Adopt(::eSurface::FromDXTexture(cube, {8, 8}, true));
    faces->ChangeFormat(FMT_A4R4G4B4);

    ASSERT_NE(faces->GetDXTexture(), nullptr);
    // The cast below is valid only if the new texture is still a cube, so the type is checked
    // first.
    ASSERT_EQ(faces->GetDXTexture()->GetType(), RTYPE_CUBETEXTURE);
    auto* changed = static_cast<eCubeTexture*>(faces->GetDXTexture());
    EXPECT_EQ(changed->GetLevelCount(), 2u);
    EXPECT_EQ(faces->GetFormat(), FMT_A4R4G4B4);
    EXPECT_EQ(faces->GetMasks().alpha, 0xF000u);
    for (uint32_t face = 0; face < 6; ++face)
        for (uint32_t level = 0; level < 2; ++level) {
            eLockedRect locked{};
            changed->LockRect(face, level, &locked, nullptr, LOCK_READONLY);
            uint16_t value = 0;
            std::memcpy(&value, locked.pBits, 2);
            changed->UnlockRect(face, level);
            // Face 3, level 1 was written as 0xFF301000 and must read 0xF310.
            EXPECT_EQ(value, 0xF000u | face << 8 | level << 4) << face << " " << level;
        }
    // The surface is face 0 of the new top level.
    Gfx::eSurface* top = nullptr;
    changed->GetCubeMapSurface(0, 0, &top);
    EXPECT_EQ(faces->GetDXSurface(), top);
    // GetCubeMapSurface hands out a reference, which is given back after the pointers are
    // compared.
    top->Release();
}

TEST_F(Surfaces, MipLevelsDroppedAndFiltered)
{
    Surface big = Make({256, 256}, 1, 1 | 0x10);
    ASSERT_EQ(big->GetLevelCount(), 9);
    // Level 1 gets a marker the dropped texture must start with.
    auto* texture = static_cast<Gfx::eTexture*>(big->GetDXTexture());
    Gfx::eLockedRect locked{};
    texture->LockRect(1, &locked, nullptr, 0);
    const uint32_t marker = 0xFFA0B0C0;
    std::memcpy(locked.pBits, &marker, 4);
    texture->UnlockRect(1);
    // The old level 1 becomes the top level, so the texture shrinks to 128 and loses one of its
    // nine levels. The surface still reports 256 by 256, the size its users work with.
    big->DropMipLevels(1);
    EXPECT_EQ(Point2i(big->GetTextureWidth(), big->GetTextureHeight()), Point2i(128, 128));
    EXPECT_EQ(big->GetLevelCount(), 8);
    EXPECT_EQ(Point2i(big->GetWidth(), big->GetHeight()), Point2i(256, 256));
    EXPECT_EQ(Pixel(*big, 0, 0), marker);

    Surface small = Make({4, 4}, 1, 1 | 0x10);
    // A texture this small keeps its size when asked to drop a level.
    small->DropMipLevels(1);
    EXPECT_EQ(small->GetTextureWidth(), 4);
    Surface kept = Make({256, 256}, 0x81, 1 | 0x10);
    // Kind bit 0x80 marks the surface as full resolution, so dropping levels leaves it alone.
    kept->DropMipLevels(2);
    EXPECT_EQ(kept->GetTextureWidth(), 256);

    // Box filter: each texel of a level the mean of four above it.
    Surface mips = Make({4, 4}, 1, 2 | 0x10);
    mips->Fill({0, 0, 4, 4}, 0);
    SetPixel(*mips, 0, 0, 0x40404040);
    SetPixel(*mips, 1, 0, 0x80808080);
    SetPixel(*mips, 0, 1, 0xC0C0C0C0);
    SetPixel(*mips, 1, 1, 0x40404040);
    // The first call runs with filtering off to show that level 1 is left unbuilt; its value is
    // read before the second call can change it.
    Render::SetFilterLevel(0);
    mips->GenerateMipmaps();
    auto level1 = [&] {
        auto* t = static_cast<Gfx::eTexture*>(mips->GetDXTexture());
        Gfx::eLockedRect l{};
        t->LockRect(1, &l, nullptr, Gfx::LOCK_READONLY);
        uint32_t value = 0;
        std::memcpy(&value, l.pBits, 4);
        t->UnlockRect(1);
        return value;
    };
    const uint32_t untouched = level1();
    Render::SetFilterLevel(1);
    mips->GenerateMipmaps();
    // In every byte (0x40 + 0x80 + 0xC0 + 0x40) / 4 = 0x70, so the channel order plays no part in
    // the result.
    EXPECT_EQ(level1(), 0x70707070u);
    EXPECT_NE(untouched, 0x70707070u); // nothing built before the filtering level is set
}

TEST_F(Surfaces, SavedToImageFiles)
{
    const std::filesystem::path folder = TestSupport::ScratchFolder("surface-save");
    // The repository is shared by the whole process, so names are cleared before and after the
    // test.
    IO::Repository::Reset();
    Surface s = Make({3, 2}, 1, 2);
    s->Fill({0, 0, 3, 2}, 0xFF102030);
    // One corner differs in colour and alpha, which would expose a flipped picture or lost
    // transparency.
    SetPixel(*s, 2, 1, 0x80405060);
    const std::string path = (folder / "s.tga").string();
    // Files are registered under "resource/" but saved and opened by the name with a leading
    // slash.
    IO::Repository::RegisterFile(path, "resource/s.tga");
    ASSERT_TRUE(s->SaveImage("/s.tga"));
    std::vector<uint8_t> file = ReadFile(path);
    const ePixels back = Decode(file, "/s.tga");
    ASSERT_EQ(back.buffer.width, 3); // the requested size, not the texture's
    EXPECT_EQ(back.at(0, 0), 0xFF102030u);
    EXPECT_EQ(back.at(2, 1), 0x80405060u);

    // A compressed texture is converted first.
    Surface dxt = Make({4, 4}, 1, 5 | 0x400);
    const std::string dxtPath = (folder / "d.bmp").string();
    IO::Repository::RegisterFile(dxtPath, "resource/d.bmp");
    ASSERT_TRUE(dxt->SaveImage("/d.bmp"));
    file = ReadFile(dxtPath);
    EXPECT_EQ(Decode(file, "/d.bmp").buffer.width, 4);

    IO::Repository::RegisterFile((folder / "x.dds").string(), "resource/x.dds");
    // The name's extension selects the image format, and DDS has no writer.
    EXPECT_FATAL(s->SaveImage("/x.dds"), "Store is not implemented for DDS image format");

    // A file that cannot be made (its folder is taken by a file) is a warning
    // naming it and a false answer, not the game's end.
    std::ofstream(folder / "taken") << "not a folder";
    const std::string blocked = (folder / "taken" / "b.tga").string();
    IO::Repository::RegisterFile(blocked, "resource/b.tga");
    {
        TestSupport::LogCapture log;
        EXPECT_FALSE(s->SaveImage("/b.tga"));
        EXPECT_TRUE(log.Contains("Can't write the picture")) << "a warning";
        EXPECT_TRUE(log.Contains("b.tga"));
    }
    // The failed save must not have replaced the blocking file with a folder.
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / "taken"));
    IO::Repository::Reset();
}

// A picture (a screenshot) written onto a disk that fills: a write that comes
// back short fails the picture with a warning naming it, the old picture
// stays as it was, no temporary is left, and the next one is written once
// there is room again.
TEST_F(Surfaces, APictureWrittenOntoAFullDiskKeepsTheOldOne)
{
    const std::filesystem::path folder = TestSupport::ScratchFolder("surface-full-disk");
    IO::Repository::Reset();
    Surface s = Make({64, 64}, 1, 2);
    // A fixed seed gives the same noise on each run, with the unsigned arithmetic wrapping. Noise
    // compresses badly, which keeps the PNG and JPEG files large enough to be cut off halfway.
    uint32_t noise = 12345;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            noise = noise * 1664525u + 1013904223u;
            SetPixel(*s, x, y, noise | 0xFF000000u);
        }
    for (const char* extension : {"bmp", "tga", "png", "jpg"}) {
        SCOPED_TRACE(extension);
        const std::string name = std::string("/shot.") + extension;
        const std::filesystem::path path = folder / ("shot." + std::string(extension));
        IO::Repository::RegisterFile(path.string(), "resource" + name);
        // This first save provides both the old picture and the size from which the limit is
        // worked out.
        ASSERT_TRUE(s->SaveImage(name));
        const std::vector<uint8_t> before = ReadFile(path.string());
        ASSERT_GT(before.size(), 1024u);
        // The size limit holds for a whole process, so it is set in a child. Expectations failing
        // there wouldn't count in this process, so problems are returned as text and an empty
        // report means success.
        const std::string report = TestSupport::RunInChild([&] {
            std::string problems;
            TestSupport::LogCapture log;
            // Half the known size lets the write begin and then fail partway, which is harder to
            // clean up after than a file that can't be opened.
            TestSupport::LimitFileSize(before.size() / 2);
            if (s->SaveImage(name))
                problems += "written onto the full disk\n";
            if (!log.Contains(path.filename().string()) || !log.Contains("File too large"))
                problems += "no warning names the file and the reason\n";
            if (ReadFile(path.string()) != before)
                problems += "the old picture changed\n";
            // A leftover temporary is recognised by ".s_tmp" in its path.
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                if (entry.path().string().find(".s_tmp") != std::string::npos)
                    problems += entry.path().string() + " is left\n";
            // The limit must go before the retry, which would otherwise fail for the same reason.
            TestSupport::LiftFileSizeLimit();
            if (!s->SaveImage(name))
                problems += "not written once there is room\n";
            return problems;
        });
        EXPECT_EQ(report, "");
    }
    IO::Repository::Reset();
}

} // namespace
