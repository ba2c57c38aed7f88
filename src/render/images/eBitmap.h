// The texture resource: a named bitmap of one or more frames (each an image
// file with a duration, a hot spot and, once uploaded, a rectangle in its
// texture), described by a header file (".ebm", ".tex") or made straight from
// an image file.
//
// Frames are uploaded either packed side by side into one texture (atlas
// mode, the default) or one texture per frame (TextureAnimation). The
// repository holds every bitmap made through it and hands out counted
// references; a bitmap owns its open image readers and one reference to each
// texture and to the bitmap it refers to. Bitmap::Get never fails: a missing
// texture is shown by the checker texture under the requested name.
// Main thread; no locks.
#pragma once

#include "core/eRectPacker.h"
#include "core/tPoint2.h"
#include "io/resource/eResource.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class eSurface;
class eSDLKeyword;

namespace Bitmap {
class eImage;
}

class eBitmap : public eResource
{
public:
    enum eFlags : uint32_t
    {
        Filtering = 0x1,
        Mipmap = 0x2,
        AlphaChannel = 0x4,
        TextureAnimation = 0x8,
        BlendMask = 0x30, // 0x00 none, 0x10 light, 0x20 shadow, 0x30 alpha
        BlendLight = 0x10,
        BlendShadow = 0x20,
        BlendAlpha = 0x30,
        Cursor = 0x40,
        NoCompression = 0x80,
        AnimationPlay = 0x100,
        AnimationReverse = 0x200,
        AnimationLoop = 0x400,
        AnimationPingPong = 0x800,
        AnimationAsyncStart = 0x1000,
        KindShift = 13, // bits 13 to 20: the surface kind of the last upload
        KindMask = 0x1FE000,
        Missing = 0x200000, // stands in for a texture file that was not found
        Common = 0x400000,  // lives in a common texture
        ReportUncompressed = 0x800000,
        DefaultFlags = Filtering | Mipmap | AlphaChannel,
    };

    // Keyword ids of bitmap headers.
    enum eKeyword : int32_t
    {
        KeyAxis = 115,
        KeyFrame = 116,
        KeyFiltering = 117,
        KeyMipmap = 118,
        KeyCursor = 119,
        KeyAlphaChannel = 120,
        KeyTextureAnimation = 121,
        KeyBlend = 122,
        KeyNone = 123,
        KeyShadow = 124,
        KeyLight = 125,
        KeyAlpha = 126,
        KeyAnimation = 127,
        KeyPlay = 128,
        KeyReverse = 129,
        KeyLoop = 130,
        KeyPingPong = 131,
        KeyAsyncStart = 132,
        KeyNoCompression = 133,
    };

    struct eFrame
    {
        int duration = 0; // milliseconds
        Point2i axis;
        eIntRect rect; // in its texture, set by the upload
        std::string file; // relative to the bitmap's folder unless it begins with '/'
    };

    // Name and folder from the path; with readHeader the header file is read.
    eBitmap(const std::string& path, bool readHeader);
    ~eBitmap() override;

    void Save(eSDLWriter& writer, int mode) override;
    void LoadBlock(int phase, eSDLReader& reader) override;
    void ReadKeyword(int32_t id, eSDLReader& reader);

    // Makes the missing textures with the surface kind byte of the caller.
    void Upload(int kind, bool releaseImages);
    // New pixels of the image files into the textures that exist (not into
    // a common texture, which the texture manager builds).
    void Reload();
    void ReleaseSurfaces();
    void OpenImages();
    void ReleaseImages();
    // Takes the referenced bitmap's frames and textures again.
    void CopyFromReference();

    // The first frame at which the running sum of durations reaches the
    // fraction of the total; 0 without frames.
    int FrameAtTime(float fraction) const;
    std::string GetFramePath(int index) const;
    // 8 for a cursor, else 1 or 2 (alpha), plus 0x10 for mip levels.
    uint32_t GetSurfaceFormat() const;

    uint32_t GetFlags() const { return m_flags; }
    void SetFlags(uint32_t flags) { m_flags = flags; }
    const Point2i& GetAxis() const { return m_axis; }
    const std::vector<eFrame>& GetFrames() const { return m_frames; }
    std::vector<eFrame>& Frames() { return m_frames; }
    eSurface* GetSurface() const { return m_surface; }
    // Null unless uploaded in per-frame mode.
    const std::vector<eSurface*>* GetFrameSurfaces() const { return m_frameSurfaces ? &*m_frameSurfaces : nullptr; }
    const std::string& GetName() const { return m_name; }
    const std::string& GetFolder() const { return m_folder; }
    int GetTotalDuration() const { return m_totalDuration; }
    eBitmap* GetReference() const { return m_reference; }
    const std::vector<std::unique_ptr<Bitmap::eImage>>& GetImages() const { return m_images; }

    // Shares another bitmap's atlas texture (one more reference).
    void ShareSurface(eSurface* surface);
    // Frames, flags and axis of another bitmap (the checker fallback).
    void TakeLookOf(const eBitmap& other);

private:
    void ReadHeader(const std::string& path);
    void ReadFrame(eSDLReader& reader);
    void UploadPerFrame(int kind, bool preload);
    void UploadAtlas(int kind, bool preload);

    std::vector<std::unique_ptr<Bitmap::eImage>> m_images;
    uint32_t m_flags = DefaultFlags;
    Point2i m_axis;
    std::vector<eFrame> m_frames;
    eSurface* m_surface = nullptr;
    std::optional<std::vector<eSurface*>> m_frameSurfaces;
    std::string m_name;
    std::string m_folder;
    int m_totalDuration = 0;
    eBitmap* m_reference = nullptr;
};

// Packs rectangles into the smallest power-of-two texture up to 2048 x 2048.
class eAtlasPacker
{
public:
    static constexpr int kLimit = 2048;

    struct eEntry
    {
        eIntRect rect; // the size going in, the place coming out
        int index = 0; // whose rectangle it is
    };

    // False when no size fits them all; else width and height of the texture.
    static bool Pack(std::vector<eEntry>& entries, int& width, int& height);
};

namespace Bitmap {

// The bitmap for a texture name, with one reference for the caller.
eBitmap* Get(const std::string& name);
// A bitmap made from an image file and its numbered siblings, registered
// under the image's name with ".ebm"; one reference for the caller.
eBitmap* CreateFromImage(const std::string& imagePath);

// The header keyword list, the ".ebm"/".tex" resource maker and
// dbg_disable_old_textures; the release undoes them.
void RegisterBitmapResources();
const eSDLKeyword* BitmapKeywords();
void ReleaseBitmapResources();
// Forgets the checker names set up on first use (tests, data reload).
void ResetBitmapNames();

} // namespace Bitmap
