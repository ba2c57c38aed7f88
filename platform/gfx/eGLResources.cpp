/*
 * Turns the device's formats into GL ones and carries pixels, buffer bytes, program binaries and
 * query results between the CPU and GL. An image starts as a description and gets its texture on
 * the first upload, preload, read or resolve, when bytes already written to its store are sent
 * along. Multisampled images hold two pictures, the samples that are drawn to and the resolved
 * texture that is read, and blits keep them in step. Resource calls enter their device's context
 * first, because GL names mean nothing in another one. Blits disturb scissor and write masks, so
 * they end by telling the device to set its state again.
 */
#include "platform/gfx/eGLInternal.h"

#include "platform/gfx/eGfxFormats.h"

#include <algorithm>
#include <cstring>

namespace Gfx {

namespace {
// In the order red, green, blue, alpha: colour is read as stored and alpha reads as 1.
constexpr GLint kOneAlpha[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ONE};

// The swizzle stays at the identity the struct starts with; the helpers below change it where the
// sampled channels must differ from the stored ones.
eGLFormat Plain(GLenum internal, GLenum format, GLenum type, bool renderable)
{
    eGLFormat f;
    f.internalFormat = internal;
    f.format = format;
    f.type = type;
    f.renderable = renderable;
    return f;
}

// Takes the description by value and returns the changed copy, so calls nest around Plain. A
// swizzle alters what shaders sample, not what is uploaded, drawn or read back.
eGLFormat Swizzled(eGLFormat f, GLint r, GLint g, GLint b, GLint a)
{
    f.swizzle[0] = r;
    f.swizzle[1] = g;
    f.swizzle[2] = b;
    f.swizzle[3] = a;
    return f;
}

// For the X formats: the GL storage does have alpha bits, and whatever was uploaded or drawn into
// them must not show when the texture is sampled.
eGLFormat NoAlpha(eGLFormat f)
{
    std::memcpy(f.swizzle, kOneAlpha, sizeof f.swizzle);
    return f;
}

// Depth formats are marked renderable without a parameter, since drawing is what fills them:
// Upload ignores them.
eGLFormat Depth(GLenum internal, GLenum format, GLenum type)
{
    eGLFormat f = Plain(internal, format, type, true);
    f.depth = true;
    return f;
}

// Transfer format and type stay 0, as compressed uploads name the internal format instead. Not
// renderable either, by the struct's default.
eGLFormat Compressed(GLenum internal)
{
    eGLFormat f;
    f.internalFormat = internal;
    f.compressed = true;
    return f;
}
} // namespace

// A pure table lookup that makes no GL call. On false, out is left as the caller had it.
bool FindGLFormat(eFormat format, eGLFormat& out)
{
    switch (format) {
    // Memory order of the design's formats is B, G, R, A (a little-endian 0xAARRGGBB).
    case FMT_A8R8G8B8: out = Plain(GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, true); return true;
    case FMT_X8R8G8B8: out = NoAlpha(Plain(GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, true)); return true;
    case FMT_A8B8G8R8: out = Plain(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, true); return true;
    case FMT_X8B8G8R8: out = NoAlpha(Plain(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, true)); return true;
    case FMT_R8G8B8: out = Plain(GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE, false); return true;
    // Packed types without _REV put the first component in the highest bits, so red is on top
    // here; the _REV types with GL_BGRA reach the same kind of layout from the other end, with
    // blue lowest.
    case FMT_R5G6B5: out = Plain(GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, true); return true;
    case FMT_A1R5G5B5: out = Plain(GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, true); return true;
    case FMT_X1R5G5B5: out = NoAlpha(Plain(GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, true)); return true;
    case FMT_A4R4G4B4: out = Plain(GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, true); return true;
    case FMT_X4R4G4B4: out = NoAlpha(Plain(GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, true)); return true;
    case FMT_A2R10G10B10: out = Plain(GL_RGB10_A2, GL_BGRA, GL_UNSIGNED_INT_2_10_10_10_REV, true); return true;
    case FMT_A2B10G10R10: out = Plain(GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, true); return true;
    // Channels the format lacks read as 1 rather than GL's default of 0 for blue; the one- and
    // two-channel float formats below do the same.
    case FMT_G16R16: out = Swizzled(Plain(GL_RG16, GL_RG, GL_UNSIGNED_SHORT, true), GL_RED, GL_GREEN, GL_ONE, GL_ONE); return true;
    case FMT_A16B16G16R16: out = Plain(GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, true); return true;
    // The single byte is stored as red and handed out as alpha with black colour: a byte of 128
    // samples as (0, 0, 0, 0.5).
    case FMT_A8: out = Swizzled(Plain(GL_R8, GL_RED, GL_UNSIGNED_BYTE, false), GL_ZERO, GL_ZERO, GL_ZERO, GL_RED); return true;
    case FMT_L8: out = Swizzled(Plain(GL_R8, GL_RED, GL_UNSIGNED_BYTE, false), GL_RED, GL_RED, GL_RED, GL_ONE); return true;
    case FMT_L16: out = Swizzled(Plain(GL_R16, GL_RED, GL_UNSIGNED_SHORT, false), GL_RED, GL_RED, GL_RED, GL_ONE); return true;
    // Luminance is the low byte and lands in red, alpha is the high byte and lands in green. The
    // bytes 0xFF, 0x80 sample as (1, 1, 1, 0.5).
    case FMT_A8L8: out = Swizzled(Plain(GL_RG8, GL_RG, GL_UNSIGNED_BYTE, false), GL_RED, GL_RED, GL_RED, GL_GREEN); return true;
    // Signed bytes: 127 samples as 1 and -127 as -1, with no bias for the shader to undo.
    case FMT_V8U8: out = Swizzled(Plain(GL_RG8_SNORM, GL_RG, GL_BYTE, false), GL_RED, GL_GREEN, GL_ONE, GL_ONE); return true;
    case FMT_R16F: out = Swizzled(Plain(GL_R16F, GL_RED, GL_HALF_FLOAT, true), GL_RED, GL_ONE, GL_ONE, GL_ONE); return true;
    case FMT_G16R16F: out = Swizzled(Plain(GL_RG16F, GL_RG, GL_HALF_FLOAT, true), GL_RED, GL_GREEN, GL_ONE, GL_ONE); return true;
    case FMT_A16B16G16R16F: out = Plain(GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, true); return true;
    case FMT_R32F: out = Swizzled(Plain(GL_R32F, GL_RED, GL_FLOAT, true), GL_RED, GL_ONE, GL_ONE, GL_ONE); return true;
    case FMT_G32R32F: out = Swizzled(Plain(GL_RG32F, GL_RG, GL_FLOAT, true), GL_RED, GL_GREEN, GL_ONE, GL_ONE); return true;
    case FMT_A32B32G32R32F: out = Plain(GL_RGBA32F, GL_RGBA, GL_FLOAT, true); return true;
    // The RGBA variant keeps the one-bit transparency a DXT1 block can hold; the RGB variant would
    // show those texels as opaque black.
    case FMT_DXT1: out = Compressed(GL_COMPRESSED_RGBA_S3TC_DXT1_EXT); return true;
    case FMT_DXT2:
    // DXT2 and DXT3 blocks are encoded alike and differ only in whether colour is premultiplied by
    // alpha, which GL does not track. The same holds for DXT4 and DXT5.
    case FMT_DXT3: out = Compressed(GL_COMPRESSED_RGBA_S3TC_DXT3_EXT); return true;
    case FMT_DXT4:
    case FMT_DXT5: out = Compressed(GL_COMPRESSED_RGBA_S3TC_DXT5_EXT); return true;
    case FMT_D16:
    case FMT_D16_LOCKABLE: out = Depth(GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT); return true;
    case FMT_D24X8: out = Depth(GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT); return true;
    case FMT_D24S8:
    case FMT_D24X4S4:
    // The three stencil formats share one GL format, whose 24 depth and 8 stencil bits are no
    // fewer than any of them names.
    case FMT_D15S1: out = Depth(GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8); return true;
    case FMT_D24FS8: out = Depth(GL_DEPTH32F_STENCIL8, GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV); return true;
    case FMT_D32:
    case FMT_D32F_LOCKABLE: out = Depth(GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT); return true;
    default: return false;
    }
}

// Asks the driver, so a context must be current. The list is empty when the format has no
// multisampled form.
std::vector<int> GLSampleCounts(GLenum internalFormat)
{
    GLint count = 0;
    glGetInternalformativ(GL_RENDERBUFFER, internalFormat, GL_NUM_SAMPLE_COUNTS, 1, &count);
    // A negative count would become a huge size in the cast, hence the clamp to 0.
    std::vector<int> counts(size_t(std::max(count, 0)));
    if (count > 0)
        glGetInternalformativ(GL_RENDERBUFFER, internalFormat, GL_SAMPLES, count, counts.data());
    GLint most = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &most);
    // One sample is no multisampling, and a format may list counts above the general limit. With a
    // limit of 8, the list 16, 8, 4, 1 ends up as 4, 8 after the sort.
    std::erase_if(counts, [most](int samples) { return samples <= 1 || samples > most; });
    std::sort(counts.begin(), counts.end());
    counts.erase(std::unique(counts.begin(), counts.end()), counts.end());
    return counts;
}

// The result is a sample count, not an index. Both 0 and -1 have to be handled before it is given
// to GL as one.
int GLSamplesFor(GLenum internalFormat, eMultisampleType type, uint32_t quality)
{
    if (type == MULTISAMPLE_NONE)
        return 0;
    const std::vector<int> counts = GLSampleCounts(internalFormat);
    // Here quality picks from the ascending list: with counts 2, 4, 8, quality 1 gives 4 samples
    // and quality 3 gives -1.
    if (type == MULTISAMPLE_NONMASKABLE)
        return quality < counts.size() ? counts[quality] : -1;
    // A type that names its sample count has the one quality level 0.
    if (quality != 0)
        return -1;
    // The enum's value is taken as the sample count itself, and has to be offered exactly; no
    // nearby count is substituted.
    return std::find(counts.begin(), counts.end(), int(type)) != counts.end() ? int(type) : -1;
}

// No texture is made here. The store is held by reference and read again on later calls, so it
// must outlive the image.
eGLImage::eGLImage(eGLDevice* device, eImageStore& store, const eGLFormat& format, bool window)
    : m_device(device), m_store(store), m_format(format), m_window(window), m_id(device->NextImageId())
{
    m_target = store.type == RTYPE_CUBETEXTURE ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    // Only standalone surfaces carry a multisample type; a count the driver
    // lacks leaves the surface single-sampled rather than unusable.
    if (store.type == RTYPE_SURFACE && store.multiSample != MULTISAMPLE_NONE && !format.compressed)
        m_samples = std::max(GLSamplesFor(format.internalFormat, store.multiSample, store.multiSampleQuality), 0);
}

// Handles that were never created are 0, which GL's delete calls ignore, so an image that was
// never used needs no separate path.
eGLImage::~eGLImage()
{
    // Its names are its device's: another context current now may have
    // objects of the same names.
    const eGLContextScope current(m_device->Context());
    if (m_name) {
        // Comes before the delete, while the name still belongs to this image and cannot have been
        // handed out again.
        m_device->ForgetImage(m_id, m_name);
        glDeleteTextures(1, &m_name);
    }
    const GLuint framebuffers[] = {m_samplesFramebuffer, m_resolvedFramebuffer};
    glDeleteFramebuffers(2, framebuffers);
    glDeleteRenderbuffers(1, &m_renderbuffer);
}

// Combined depth and stencil formats are the ones with this transfer format in FindGLFormat, so it
// tells them apart without a flag of their own.
bool eGLImage::HasStencil() const
{
    return m_format.format == GL_DEPTH_STENCIL;
}

// Enters no context itself: PreLoad, Upload and Download do so before they come here, and other
// callers need the device's context current too. Later calls return the same name at once.
GLuint eGLImage::EnsureStorage()
{
    if (m_name || m_window)
        return m_name;
    glCreateTextures(m_target, 1, &m_name);
    // Immutable storage: size, format and level count are fixed from here on. For a cube map the
    // one call allocates the six faces.
    glTextureStorage2D(m_name, GLsizei(m_store.levels), m_format.internalFormat, GLsizei(m_store.width),
                       GLsizei(m_store.height));
    glTextureParameteri(m_name, GL_TEXTURE_MAX_LEVEL, GLint(m_store.levels - 1));
    // Depth textures keep GL's own swizzle.
    if (!m_format.depth)
        glTextureParameteriv(m_name, GL_TEXTURE_SWIZZLE_RGBA, m_format.swizzle);
    // Samples live in the renderbuffer, the resolved picture in the texture. Each gets a
    // framebuffer, because blits between them work on framebuffers and not on the images.
    if (m_samples > 1) {
        glCreateRenderbuffers(1, &m_renderbuffer);
        glNamedRenderbufferStorageMultisample(m_renderbuffer, m_samples, m_format.internalFormat,
                                              GLsizei(m_store.width), GLsizei(m_store.height));
        // The attachment point must fit the format: a format with stencil goes on the combined
        // point, so that one attachment serves both parts.
        const GLenum point = !m_format.depth ? GL_COLOR_ATTACHMENT0
                             : HasStencil()  ? GL_DEPTH_STENCIL_ATTACHMENT
                                             : GL_DEPTH_ATTACHMENT;
        glCreateFramebuffers(1, &m_samplesFramebuffer);
        glNamedFramebufferRenderbuffer(m_samplesFramebuffer, point, GL_RENDERBUFFER, m_renderbuffer);
        glCreateFramebuffers(1, &m_resolvedFramebuffer);
        glNamedFramebufferTexture(m_resolvedFramebuffer, point, m_name, 0);
        // A depth framebuffer has no colour attachment to draw to or read from, so both selections
        // are set to none.
        const GLenum buffer = m_format.depth ? GL_NONE : GL_COLOR_ATTACHMENT0;
        for (const GLuint fbo : {m_samplesFramebuffer, m_resolvedFramebuffer}) {
            glNamedFramebufferDrawBuffers(fbo, 1, &buffer);
            glNamedFramebufferReadBuffer(fbo, buffer);
        }
    }
    // The CPU copy of a store that was written before the GL texture existed.
    for (uint32_t i = 0; i < m_store.images.size(); ++i) {
        const eImage& image = m_store.images[i];
        // m_name is already set, so this Upload goes straight to the copy and does not come back
        // here. It has to follow the multisample setup, as Upload also blits into the samples.
        // Images without bytes are left out, and so is everything when the store's gpuTruth is
        // set.
        if (!image.bytes.empty() && !m_store.gpuTruth)
            Upload(i, image, {0, 0, int32_t(image.width), int32_t(image.height)});
    }
    return m_name;
}

void eGLImage::PreLoad()
{
    const eGLContextScope current(m_device->Context());
    EnsureStorage();
}

// The rectangle is in pixels of the addressed level, and image.bytes is the whole level, from
// which the rectangle's part is picked out.
void eGLImage::Upload(uint32_t index, const eImage& image, const eRect& rect)
{
    const eGLContextScope current(m_device->Context());
    if (m_window) {
        UploadToWindow(image, rect);
        return;
    }
    if (!m_name) {
        EnsureStorage(); // uploads every written image, this one included
        return;
    }
    // Images are numbered level by level within a face, then face by face. With 10 levels, index
    // 23 is level 3 of face 2; a plain texture stays on face 0.
    const GLint level = GLint(index % m_store.levels);
    const GLint face = GLint(index / m_store.levels);
    const GLsizei w = rect.right - rect.left, h = rect.bottom - rect.top;
    const eFormatInfo* info = FindFormatInfo(image.format);
    if (m_format.compressed) {
        // Blocks cover 4 by 4 pixels, so sizes round up. Bytes per block are bits per pixel times
        // 16 over 8, hence the factor 2: at 8 bits a block has 16 bytes, and a rectangle 10 pixels
        // wide needs 3 blocks, or 48 bytes a row.
        const uint32_t blocksWide = (uint32_t(w) + 3) / 4;
        const uint32_t blockBytes = info->bitsPerPixel * 2;
        const uint32_t rowBytes = blocksWide * blockBytes;
        const uint32_t blockRows = (uint32_t(h) + 3) / 4;
        // Compressed uploads want tightly packed rows of the rectangle.
        std::vector<uint8_t> packed(size_t(rowBytes) * blockRows);
        // The pitch counts bytes per row of blocks here, not per row of pixels. Left and top are
        // divided by 4, so the rectangle must start on a block boundary.
        for (uint32_t row = 0; row < blockRows; ++row)
            std::memcpy(packed.data() + size_t(row) * rowBytes,
                        image.bytes.data() + size_t(rect.top / 4 + row) * image.pitch +
                            size_t(rect.left / 4) * blockBytes,
                        rowBytes);
        // Direct state access has no cube face targets: a face is addressed as the third
        // coordinate, with a depth of 1.
        if (m_target == GL_TEXTURE_CUBE_MAP)
            glCompressedTextureSubImage3D(m_name, level, rect.left, rect.top, face, w, h, 1, m_format.internalFormat,
                                          GLsizei(packed.size()), packed.data());
        else
            glCompressedTextureSubImage2D(m_name, level, rect.left, rect.top, w, h, m_format.internalFormat,
                                          GLsizei(packed.size()), packed.data());
        return;
    }
    if (m_format.depth)
        return; // depth surfaces take their contents from drawing only
    const uint32_t bytesPerPixel = info->bitsPerPixel / 8;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Row length is counted in pixels: a pitch of 1024 bytes at 4 bytes a pixel gives 256. With it
    // GL steps over the part of each image row outside the rectangle.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(image.pitch / bytesPerPixel));
    const uint8_t* start = image.bytes.data() + size_t(rect.top) * image.pitch + size_t(rect.left) * bytesPerPixel;
    if (m_target == GL_TEXTURE_CUBE_MAP)
        glTextureSubImage3D(m_name, level, rect.left, rect.top, face, w, h, 1, m_format.format, m_format.type, start);
    else
        glTextureSubImage2D(m_name, level, rect.left, rect.top, w, h, m_format.format, m_format.type, start);
    // Pixel store settings belong to the context, and a row length left behind would skew the next
    // upload that expects packed rows.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // Drawing and the next resolve use the samples: written pixels go there too.
    if (m_samples > 1) {
        // The scissor test also applies to blits and would cut the copy down to the last scissor
        // rectangle.
        glDisable(GL_SCISSOR_TEST);
        glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        // Each sample of a pixel receives that pixel's value. Without this copy the next Resolve
        // would overwrite the upload with the old samples.
        glBlitNamedFramebuffer(m_resolvedFramebuffer, m_samplesFramebuffer, rect.left, rect.top, rect.right,
                               rect.bottom, rect.left, rect.top, rect.right, rect.bottom, GL_COLOR_BUFFER_BIT,
                               GL_NEAREST);
        m_device->NoteBlit();
    }
}

// Framebuffer 0 has no texture to write into, so the pixels take a detour through a temporary one.
// Called by Upload, which has entered the context.
void eGLImage::UploadToWindow(const eImage& image, const eRect& rect)
{
    if (m_format.depth || m_format.compressed)
        return; // depth takes its contents from drawing only
    // Through a texture of the rectangle's size, copied with its rows turned over.
    const GLsizei w = rect.right - rect.left, h = rect.bottom - rect.top;
    const uint32_t bytesPerPixel = FindFormatInfo(image.format)->bitsPerPixel / 8;
    GLuint texture = 0, framebuffer = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &texture);
    glTextureStorage2D(texture, 1, m_format.internalFormat, w, h);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(image.pitch / bytesPerPixel));
    glTextureSubImage2D(texture, 0, 0, 0, w, h, m_format.format, m_format.type,
                        image.bytes.data() + size_t(rect.top) * image.pitch + size_t(rect.left) * bytesPerPixel);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glCreateFramebuffers(1, &framebuffer);
    glNamedFramebufferTexture(framebuffer, GL_COLOR_ATTACHMENT0, texture, 0);
    glDisable(GL_SCISSOR_TEST);
    glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    const GLint height = GLint(m_store.height);
    // Swapping the destination's vertical edges makes the blit mirror the rows. In a window 600
    // high, a rectangle from 10 to 30 goes to 590 down to 570, so its first row ends up highest on
    // screen.
    glBlitNamedFramebuffer(framebuffer, 0, 0, 0, w, h, rect.left, height - rect.top, rect.right, height - rect.bottom,
                           GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // Texture and framebuffer last for one call; nothing is cached between uploads.
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &texture);
    m_device->NoteBlit();
}

// Unlike the upload, this serves depth as well, since the read uses the image's own transfer
// format.
void eGLImage::DownloadFromWindow(eImage& image, const eRect& rect)
{
    if (m_format.compressed)
        return;
    const GLsizei w = rect.right - rect.left, h = rect.bottom - rect.top;
    const size_t bytesPerPixel = FindFormatInfo(image.format)->bitsPerPixel / 8;
    const size_t rowBytes = size_t(w) * bytesPerPixel;
    // The window's rows run from the bottom up: read them, then turn them over.
    std::vector<uint8_t> rows(rowBytes * size_t(h));
    // Changes the context's read framebuffer binding and leaves it at the window.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    // The rectangle's bottom edge is its lowest GL row: with a height of 600 and a bottom of 30,
    // reading starts at row 570.
    glReadnPixels(rect.left, GLint(m_store.height) - rect.bottom, w, h, m_format.format, m_format.type,
                  GLsizei(rows.size()), rows.data());
    // For a rectangle 20 rows high, image row top takes the last row read, number 19, and the
    // bottom row takes number 0. Bytes of the image outside the rectangle are not touched.
    for (GLsizei row = 0; row < h; ++row)
        std::memcpy(image.bytes.data() + size_t(rect.top + row) * image.pitch + size_t(rect.left) * bytesPerPixel,
                    rows.data() + size_t(h - 1 - row) * rowBytes, rowBytes);
}

// Copies the whole surface each time it is called and keeps no note of whether the samples
// changed. Needs the device's context current, which Download sees to.
void eGLImage::Resolve()
{
    if (m_window)
        return; // the window's framebuffer is single-sampled
    // Has to come before the copy: on a first use neither framebuffer exists yet.
    EnsureStorage();
    if (m_samples <= 1)
        return;
    glDisable(GL_SCISSOR_TEST);
    glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFFFFFFFFu);
    // Depth and stencil may be blitted with GL_NEAREST only, and between equal formats, which
    // holds as both sides were created from the same internal format.
    const GLbitfield mask = !m_format.depth ? GL_COLOR_BUFFER_BIT
                            : HasStencil()  ? GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT
                                            : GL_DEPTH_BUFFER_BIT;
    const GLint w = GLint(m_store.width), h = GLint(m_store.height);
    glBlitNamedFramebuffer(m_samplesFramebuffer, m_resolvedFramebuffer, 0, 0, w, h, 0, 0, w, h, mask, GL_NEAREST);
    m_device->NoteBlit();
}

void eGLImage::Download(uint32_t index, eImage& image, const eRect& rect)
{
    const eGLContextScope current(m_device->Context());
    if (m_window) {
        DownloadFromWindow(image, rect);
        return;
    }
    // The texture is what gets read, so samples drawn since the last resolve must reach it first.
    // This also creates the storage for an image not used before.
    Resolve();
    const GLuint name = EnsureStorage();
    const GLint level = GLint(index % m_store.levels);
    const GLint face = GLint(index / m_store.levels);
    const GLsizei w = rect.right - rect.left, h = rect.bottom - rect.top;
    const eFormatInfo* info = FindFormatInfo(image.format);
    if (m_format.compressed) {
        const uint32_t blockBytes = info->bitsPerPixel * 2;
        const uint32_t rowBytes = (uint32_t(w) + 3) / 4 * blockBytes;
        const uint32_t blockRows = (uint32_t(h) + 3) / 4;
        std::vector<uint8_t> packed(size_t(rowBytes) * blockRows);
        // Gives packed block rows for the rectangle, the reverse of Upload: the loop below spreads
        // them over the image's pitch.
        glGetCompressedTextureSubImage(name, level, rect.left, rect.top, face, w, h, 1, GLsizei(packed.size()),
                                       packed.data());
        for (uint32_t row = 0; row < blockRows; ++row)
            std::memcpy(image.bytes.data() + size_t(rect.top / 4 + row) * image.pitch +
                            size_t(rect.left / 4) * blockBytes,
                        packed.data() + size_t(row) * rowBytes, rowBytes);
        return;
    }
    const uint32_t bytesPerPixel = info->bitsPerPixel / 8;
    GLenum format = m_format.format, type = m_format.type;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // The counterpart of the unpack setting in Upload: rows land at the image's own pitch, and the
    // bytes between them stay as they are.
    glPixelStorei(GL_PACK_ROW_LENGTH, GLint(image.pitch / bytesPerPixel));
    uint8_t* start = image.bytes.data() + size_t(rect.top) * image.pitch + size_t(rect.left) * bytesPerPixel;
    // The bytes left from the first pixel to the end of the image, not the rectangle's size. GL
    // refuses the read if it would need more.
    const size_t room = image.bytes.size() - size_t(start - image.bytes.data());
    glGetTextureSubImage(name, level, rect.left, rect.top, face, w, h, 1, format, type, GLsizei(room), start);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
}

// The size is fixed here and the contents are undefined until the first Upload. The dynamic flag
// is a usage hint to the driver and changes no behaviour.
eGLBuffer::eGLBuffer(eGLDevice* device, uint32_t size, bool dynamic) : m_device(device)
{
    const eGLContextScope current(m_device->Context());
    glCreateBuffers(1, &m_name);
    glNamedBufferData(m_name, size, nullptr, dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
}

eGLBuffer::~eGLBuffer()
{
    const eGLContextScope current(m_device->Context());
    glDeleteBuffers(1, &m_name);
}

void eGLBuffer::Upload(uint32_t offset, uint32_t size, const uint8_t* bytes)
{
    const eGLContextScope current(m_device->Context());
    // The range must lie within the size given at creation; otherwise GL raises an error and
    // writes nothing.
    glNamedBufferSubData(m_name, offset, size, bytes);
}

namespace {
// One magic per stage: a program binary links whatever stage it holds, so
// a fragment program filed as a vertex shader would be taken.
constexpr uint32_t kVertexCodeMagic = 0x56504754;   // "TGPV"
constexpr uint32_t kFragmentCodeMagic = 0x46504754; // "TGPF"
constexpr uint32_t kCodeHeader = 16;

// Everything but a vertex shader counts as a fragment one; those are the two stages the shader
// classes pass.
uint32_t CodeMagic(GLenum stage)
{
    return stage == GL_VERTEX_SHADER ? kVertexCodeMagic : kFragmentCodeMagic;
}

// An FNV-1a hash. It depends on the order of the bytes, and wrapping of the unsigned product is
// part of it. Meant to notice damage, not to prove where a code came from.
uint32_t CodeChecksum(const uint8_t* bytes, size_t length)
{
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < length; ++i)
        hash = (hash ^ bytes[i]) * 16777619u;
    return hash;
}

// A binary from another driver can carry a format this one does not list, and glProgramBinary
// raises a GL error for that. Checking first turns it into a plain refusal.
bool IsBinaryFormat(GLenum format)
{
    GLint count = 0;
    glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &count);
    if (count <= 0)
        return false;
    std::vector<GLint> formats(static_cast<size_t>(count));
    glGetIntegerv(GL_PROGRAM_BINARY_FORMATS, formats.data());
    return std::find(formats.begin(), formats.end(), GLint(format)) != formats.end();
}
} // namespace

// Called in two steps: with null data it stores the size needed, then with a buffer of at least
// that size it fills it and stores the bytes used. For a binary of 1000 bytes both report 1016.
eResult GetProgramCode(GLuint program, GLenum stage, void* data, uint32_t* size)
{
    // Answered before any GL call, so eGLShader::Code can come here with program 0 and no context.
    if (!size || !program)
        return ERR_INVALIDCALL;
    GLint length = 0;
    glGetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
    if (length <= 0)
        return ERR_NOTAVAILABLE;
    const uint32_t total = kCodeHeader + uint32_t(length);
    if (!data) {
        *size = total;
        return RESULT_OK;
    }
    // The caller's size is left as it was when the buffer is too small.
    if (*size < total)
        return ERR_INVALIDCALL;
    uint8_t* out = static_cast<uint8_t*>(data);
    GLenum format = 0;
    GLsizei written = 0;
    // Written behind a gap for the header, which needs the format and the checksum and so can be
    // filled in only afterwards.
    glGetProgramBinary(program, length, &written, &format, out + kCodeHeader);
    if (written != length)
        return ERR_NOTAVAILABLE;
    const uint32_t header[4] = {CodeMagic(stage), uint32_t(format), uint32_t(length),
                                CodeChecksum(out + kCodeHeader, size_t(length))};
    std::memcpy(out, header, sizeof header);
    *size = total;
    return RESULT_OK;
}

// The caller owns the program returned and deletes it. Needs a current context once the header has
// passed its first tests.
GLuint ProgramFromCode(const void* code, uint32_t size, GLenum stage)
{
    if (!code || size < kCodeHeader)
        return 0;
    const uint8_t* bytes = static_cast<const uint8_t*>(code);
    uint32_t header[4];
    // Copied out because the caller's pointer need not be aligned for 32-bit reads.
    std::memcpy(header, bytes, sizeof header);
    // The length must fit exactly: a code of 1016 bytes has to state 1000, so cut or padded copies
    // are refused. The order matters for cost and context too, as the format check, which asks GL,
    // runs last.
    if (header[0] != CodeMagic(stage) || header[2] != size - kCodeHeader ||
        header[3] != CodeChecksum(bytes + kCodeHeader, size - kCodeHeader) || !IsBinaryFormat(GLenum(header[1])))
        return 0;
    const GLuint program = glCreateProgram();
    // Separable programs are what a pipeline object can combine stage by stage. The setting has to
    // be made before the binary is loaded.
    glProgramParameteri(program, GL_PROGRAM_SEPARABLE, GL_TRUE);
    glProgramBinary(program, GLenum(header[1]), bytes + kCodeHeader, GLsizei(header[2]));
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    // A driver may turn down a binary even in a format it lists, for example after an update. The
    // caller then gets 0, like any other refusal.
    if (!linked) {
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

eGLShader::~eGLShader()
{
    // Its device deleted the program as it went (and has no context now).
    if (!program || !Owner())
        return;
    const eGLContextScope current(static_cast<eGLDevice*>(Owner())->Context());
    glDeleteProgram(program);
}

eResult eGLShader::Code(GLenum stage, void* data, uint32_t* size)
{
    if (!program || !Owner())
        return GetProgramCode(0, stage, data, size);
    const eGLContextScope current(static_cast<eGLDevice*>(Owner())->Context());
    return GetProgramCode(program, stage, data, size);
}

// Enters no context itself, so the device must still have its own current when it calls this.
// Clearing the name keeps the destructor from deleting it a second time.
void eGLShader::OnDeviceGone()
{
    glDeleteProgram(program);
    program = 0;
}

// An event query gets no GL name here: its fence is made anew by each Issue.
eGLQuery::eGLQuery(eDeviceBase* device, eQueryType type) : eDeviceChild(device), m_type(type)
{
    const eGLContextScope current(static_cast<eGLDevice*>(device)->Context());
    if (type == QUERYTYPE_OCCLUSION || type == QUERYTYPE_OCCLUSION_ANY)
        glCreateQueries(SampleTarget(), 1, &m_query);
    else if (type == QUERYTYPE_TIMESTAMP)
        glCreateQueries(GL_TIMESTAMP, 1, &m_query);
}

eGLQuery::~eGLQuery()
{
    // Its names went with its device, if that went first.
    if (!Owner())
        return;
    const eGLContextScope current(static_cast<eGLDevice*>(Owner())->Context());
    DeleteNames();
}

void eGLQuery::OnDeviceGone()
{
    DeleteNames();
}

// Shared by the destructor and OnDeviceGone. It leaves the object as if never issued, so a second
// call finds nothing to delete.
void eGLQuery::DeleteNames()
{
    // A count still running is closed first, so the target is free for the next query.
    if (m_state == Building && SampleTarget())
        glEndQuery(SampleTarget());
    if (m_query)
        glDeleteQueries(1, &m_query);
    if (m_fence)
        glDeleteSync(m_fence);
    m_query = 0;
    m_fence = nullptr;
    m_state = Fresh;
}

eResult eGLQuery::Issue(uint32_t flags)
{
    // Its names went with its device: a begin or end now would reach a query
    // of whatever device draws on the context since.
    if (!Owner())
        return ERR_DEVICELOST;
    const eGLContextScope current(static_cast<eGLDevice*>(Owner())->Context());
    switch (m_type) {
    case QUERYTYPE_OCCLUSION:
    case QUERYTYPE_OCCLUSION_ANY:
        if (flags & ISSUE_BEGIN) {
            // A second begin starts the count over: GL allows no begin while the target has an
            // active query. If both flags are given, begin wins.
            if (m_state == Building)
                glEndQuery(SampleTarget());
            glBeginQuery(SampleTarget(), m_query);
            m_state = Building;
        } else if (flags & ISSUE_END) {
            if (m_state != Building)
                return ERR_INVALIDCALL;
            glEndQuery(SampleTarget());
            m_state = Issued;
        }
        return RESULT_OK;
    case QUERYTYPE_EVENT:
        if (!(flags & ISSUE_END))
            return ERR_INVALIDCALL;
        // Each issue replaces the fence, so GetData answers for the latest one and an earlier,
        // unread one is dropped.
        if (m_fence)
            glDeleteSync(m_fence);
        m_fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        m_state = Issued;
        return RESULT_OK;
    case QUERYTYPE_TIMESTAMP:
        if (!(flags & ISSUE_END))
            return ERR_INVALIDCALL;
        // Has no begin: GL notes the time once the commands before this point have finished.
        glQueryCounter(m_query, GL_TIMESTAMP);
        m_state = Issued;
        return RESULT_OK;
    }
    return ERR_INVALIDCALL;
}

// Polls and does not wait. RESULT_FALSE means ask again later; ERR_INVALIDCALL means the query was
// never issued.
eResult eGLQuery::GetData(void* data, uint32_t size, uint32_t flags)
{
    if (!Owner())
        return ERR_DEVICELOST;
    if (m_state == Fresh)
        return ERR_INVALIDCALL;
    if (m_state == Building)
        return RESULT_FALSE;
    const eGLContextScope current(static_cast<eGLDevice*>(Owner())->Context());
    if (m_type == QUERYTYPE_EVENT) {
        // The timeout of 0 makes this a test rather than a wait. A failed wait is reported as not
        // ready, too.
        const GLenum status = glClientWaitSync(m_fence, (flags & GETDATA_FLUSH) ? GL_SYNC_FLUSH_COMMANDS_BIT : 0, 0);
        if (status != GL_ALREADY_SIGNALED && status != GL_CONDITION_SATISFIED)
            return RESULT_FALSE;
        if (data && size >= 4) {
            const int32_t done = 1;
            std::memcpy(data, &done, 4);
        }
        return RESULT_OK;
    }
    GLuint available = 0;
    // Without a flush the commands may sit in the driver's queue, and a caller that only polls
    // could wait for a result that is never started.
    if (flags & GETDATA_FLUSH)
        glFlush();
    glGetQueryObjectuiv(m_query, GL_QUERY_RESULT_AVAILABLE, &available);
    if (!available)
        return RESULT_FALSE;
    if (m_type == QUERYTYPE_TIMESTAMP) {
        GLuint64 value = 0;
        glGetQueryObjectui64v(m_query, GL_QUERY_RESULT, &value);
        // A null or too small buffer gets nothing, yet the answer is still RESULT_OK: the caller
        // learns that the result is there.
        if (data && size >= 8)
            std::memcpy(data, &value, 8);
    } else {
        // A number of samples for the counting kind, 0 or 1 for the any kind.
        GLuint value = 0;
        glGetQueryObjectuiv(m_query, GL_QUERY_RESULT, &value);
        if (data && size >= 4)
            std::memcpy(data, &value, 4);
    }
    return RESULT_OK;
}

// Needs a current context. Values that cannot be asked for keep the defaults of eGLLimits.
eGLLimits ReadGLLimits()
{
    eGLLimits limits;
    auto text = [](GLenum name) {
        const GLubyte* s = glGetString(name);
        // glGetString gives null on an error, which std::string must not be built from.
        return s ? std::string(reinterpret_cast<const char*>(s)) : std::string();
    };
    limits.vendor = text(GL_VENDOR);
    limits.renderer = text(GL_RENDERER);
    limits.version = text(GL_VERSION);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limits.maxTextureSize);
    glGetIntegerv(GL_MAX_DRAW_BUFFERS, &limits.maxDrawBuffers);
    // Anisotropic filtering became core in GL 4.6; before that the extension must be present, or
    // the query is an error. Without either, the limit stays 1.
    if (epoxy_gl_version() >= 46 || epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic"))
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &limits.maxAnisotropy);
    // Only drivers that report their memory are asked; nothing is probed by allocating.
    if (epoxy_has_gl_extension("GL_NVX_gpu_memory_info")) {
        GLint kb = 0;
        glGetIntegerv(GL_GPU_MEMORY_INFO_TOTAL_AVAILABLE_MEMORY_NVX, &kb);
        // The driver answers in kilobytes. Widening before the product matters: 8388608 KB is 8
        // GB, which 32 bits cannot hold.
        limits.reportedVideoMemory = uint64_t(kb) * 1024;
    } else if (epoxy_has_gl_extension("GL_ATI_meminfo")) {
        GLint info[4] = {};
        // Writes four values, so the array must have room for them. The first is the free memory
        // of the texture pool, so unlike the branch above this reports what is free now, not the
        // total.
        glGetIntegerv(GL_TEXTURE_FREE_MEMORY_ATI, info);
        limits.reportedVideoMemory = uint64_t(info[0]) * 1024;
    }
    return limits;
}

} // namespace Gfx
