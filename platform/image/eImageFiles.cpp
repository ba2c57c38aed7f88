#include "platform/image/eImageFiles.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

namespace Platform::ImageFiles {

namespace {

// Sides above this are refused before anything is allocated for them.
constexpr int kMaxSide = 32768;

// ---- PNG: the simplified API keeps libpng's own longjmp inside libpng ----

bool PngBegin(png_image& image, const uint8_t* data, size_t size, std::string& error)
{
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size)) {
        error = image.message;
        png_image_free(&image);
        return false;
    }
    if (image.width == 0 || image.height == 0 || image.width > kMaxSide || image.height > kMaxSide) {
        error = "image size out of range";
        png_image_free(&image);
        return false;
    }
    return true;
}

// The full reader, for the samples as stored: the simplified one treats
// 16-bit data and a gAMA chunk other than sRGB's as a gamma to convert from.
// libpng reports errors by a longjmp back into RunPngDecode, which holds only
// plain values, so the jump skips no destructor.
struct PngDecodeJob
{
    const uint8_t* data;
    size_t size;
    size_t at;
    int width;
    int height;
    uint32_t* pixels;
    char message[256];
};

void PngError(png_structp png, png_const_charp message)
{
    PngDecodeJob* job = static_cast<PngDecodeJob*>(png_get_error_ptr(png));
    std::snprintf(job->message, sizeof job->message, "%s", message ? message : "libpng error");
    png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

void PngRead(png_structp png, png_bytep out, png_size_t n)
{
    PngDecodeJob* job = static_cast<PngDecodeJob*>(png_get_io_ptr(png));
    if (n > job->size - job->at)
        png_error(png, "the file ends early");
    std::memcpy(out, job->data + job->at, n);
    job->at += n;
}

bool RunPngDecode(PngDecodeJob& job)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job, &PngError, &PngWarning);
    if (!png) {
        std::snprintf(job.message, sizeof job.message, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        if (!job.message[0])
            std::snprintf(job.message, sizeof job.message, "out of memory");
        return false;
    }
    png_set_read_fn(png, &job, &PngRead);
    png_read_info(png, info);
    if (int(png_get_image_width(png, info)) != job.width || int(png_get_image_height(png, info)) != job.height)
        png_error(png, "the size changed between reads");
    // Every kind to 8-bit BGRA: palettes and small grey depths expanded,
    // transparency to alpha, 16-bit samples to their high byte.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_bgr(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t(job.width) * 4)
        png_error(png, "unexpected row layout");
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < job.height; ++y)
            png_read_row(png, reinterpret_cast<png_bytep>(job.pixels + size_t(y) * size_t(job.width)), nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

bool PngDecode(const uint8_t* data, size_t size, eInfo& info, std::vector<uint32_t>& pixels, std::string& error)
{
    png_image image;
    if (!PngBegin(image, data, size, error))
        return false;
    info.width = int(image.width);
    info.height = int(image.height);
    png_image_free(&image);
    // Sized before the run, so nothing is allocated inside a jump's reach.
    pixels.assign(size_t(info.width) * size_t(info.height), 0);
    PngDecodeJob job{data, size, 0, info.width, info.height, pixels.data(), {}};
    if (!RunPngDecode(job)) {
        error = job.message;
        return false;
    }
    return true;
}

bool PngWrite(png_image& image, const void* pixels, int rowBytes, std::vector<uint8_t>& file, std::string& error)
{
    png_alloc_size_t bytes = 0;
    if (!png_image_write_get_memory_size(image, bytes, 0, pixels, rowBytes, nullptr)) {
        error = image.message;
        return false;
    }
    file.resize(bytes);
    if (!png_image_write_to_memory(&image, file.data(), &bytes, 0, pixels, rowBytes, nullptr)) {
        error = image.message;
        return false;
    }
    file.resize(bytes);
    return true;
}

bool PngEncode(const uint32_t* pixels, int width, int height, int pitch, bool withAlpha, std::vector<uint8_t>& file,
               std::string& error)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    if (withAlpha) {
        image.format = PNG_FORMAT_BGRA;
        return PngWrite(image, pixels, pitch * 4, file, error);
    }
    // Without alpha the rows go out as RGB: each pixel's top byte is dropped.
    image.format = PNG_FORMAT_BGR;
    std::vector<uint8_t> bgr(size_t(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        const uint32_t* row = pixels + size_t(y) * pitch;
        uint8_t* out = bgr.data() + size_t(y) * width * 3;
        for (int x = 0; x < width; ++x) {
            out[x * 3 + 0] = uint8_t(row[x]);
            out[x * 3 + 1] = uint8_t(row[x] >> 8);
            out[x * 3 + 2] = uint8_t(row[x] >> 16);
        }
    }
    return PngWrite(image, bgr.data(), width * 3, file, error);
}

// ---- JPEG: libjpeg reports errors through error_exit, which jumps back to
// the setjmp of the one function that runs the library. Those functions hold
// only plain values, so the jump skips no destructor. ----

struct JpegError
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void JpegErrorExit(j_common_ptr info)
{
    JpegError* error = reinterpret_cast<JpegError*>(info->err);
    info->err->format_message(info, error->message);
    std::longjmp(error->jump, 1);
}

void JpegSilence(j_common_ptr, int) {}

// The error manager that jumps back instead of exiting; warnings are dropped.
jpeg_error_mgr* JpegErrors(JpegError& error)
{
    jpeg_error_mgr* manager = jpeg_std_error(&error.manager);
    manager->error_exit = JpegErrorExit;
    manager->emit_message = JpegSilence;
    error.message[0] = 0;
    return manager;
}

// CMYK samples (as Adobe's tools write them, inverted: 255 is no ink) to
// opaque BGRA, each channel the product of its ink and the black.
void CmykToBgra(std::vector<uint32_t>& pixels, bool inverted)
{
    for (uint32_t& pixel : pixels) {
        uint8_t* p = reinterpret_cast<uint8_t*>(&pixel);
        int c = p[0], m = p[1], y = p[2], k = p[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        const auto mix = [k](int ink) { return uint32_t((ink * k + 127) / 255); };
        pixel = 0xFF000000u | mix(c) << 16 | mix(m) << 8 | mix(y);
    }
}

struct JpegDecodeJob
{
    const uint8_t* data;
    size_t size;
    bool headerOnly;
    int width;
    int height;
    std::vector<uint32_t>* pixels;
    const char* failure; // set when the job ends early without a library message
};

bool RunJpegDecode(JpegDecodeJob& job, JpegError& error)
{
    jpeg_decompress_struct info;
    std::memset(&info, 0, sizeof info);
    info.err = JpegErrors(error);
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, const_cast<unsigned char*>(job.data), static_cast<unsigned long>(job.size));
    jpeg_read_header(&info, TRUE);
    job.width = int(info.image_width);
    job.height = int(info.image_height);
    if (job.width <= 0 || job.height <= 0 || job.width > kMaxSide || job.height > kMaxSide) {
        job.failure = "image size out of range";
        jpeg_destroy_decompress(&info);
        return false;
    }
    if (job.headerOnly) {
        jpeg_destroy_decompress(&info);
        return true;
    }
    // The library turns YCCK into CMYK but neither into RGB: that is done below.
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    jpeg_start_decompress(&info);
    uint32_t* out = job.pixels->data();
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(out + size_t(info.output_scanline) * job.width);
        jpeg_read_scanlines(&info, &row, 1);
    }
    const bool inverted = info.saw_Adobe_marker != 0;
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    if (cmyk)
        CmykToBgra(*job.pixels, inverted);
    return true;
}

bool JpegDecode(const uint8_t* data, size_t size, bool headerOnly, eInfo& info, std::vector<uint32_t>* pixels,
                std::string& error)
{
    JpegError jpegError;
    JpegDecodeJob job{data, size, true, 0, 0, pixels, nullptr};
    if (!RunJpegDecode(job, jpegError)) {
        error = job.failure ? job.failure : jpegError.message;
        return false;
    }
    info.width = job.width;
    info.height = job.height;
    if (headerOnly)
        return true;
    // Sized between the two runs, so nothing is allocated inside a jump's reach.
    pixels->assign(size_t(job.width) * job.height, 0);
    job.headerOnly = false;
    if (!RunJpegDecode(job, jpegError)) {
        error = job.failure ? job.failure : jpegError.message;
        return false;
    }
    // The alpha byte of JCS_EXT_BGRA is 0xFF already; JPEG has no alpha.
    return true;
}

struct JpegEncodeJob
{
    const uint32_t* pixels;
    int width;
    int height;
    int pitch;
    unsigned char* buffer; // malloc'ed by libjpeg
    unsigned long size;
};

bool RunJpegEncode(JpegEncodeJob& job, JpegError& error)
{
    jpeg_compress_struct info;
    std::memset(&info, 0, sizeof info);
    info.err = JpegErrors(error);
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &job.buffer, &job.size);
    info.image_width = JDIMENSION(job.width);
    info.image_height = JDIMENSION(job.height);
    info.input_components = 4;
    info.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(
            const_cast<uint32_t*>(job.pixels + size_t(info.next_scanline) * job.pitch));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

bool JpegEncode(const uint32_t* pixels, int width, int height, int pitch, std::vector<uint8_t>& file,
                std::string& error)
{
    JpegError jpegError;
    JpegEncodeJob job{pixels, width, height, pitch, nullptr, 0};
    const bool ok = RunJpegEncode(job, jpegError);
    if (ok)
        file.assign(job.buffer, job.buffer + job.size);
    else
        error = jpegError.message;
    std::free(job.buffer);
    return ok;
}

} // namespace

bool ReadInfo(eKind kind, const uint8_t* data, size_t size, eInfo& info, std::string& error)
{
    if (kind == eKind::PNG) {
        png_image image;
        if (!PngBegin(image, data, size, error))
            return false;
        info.width = int(image.width);
        info.height = int(image.height);
        png_image_free(&image);
        return true;
    }
    return JpegDecode(data, size, true, info, nullptr, error);
}

bool Decode(eKind kind, const uint8_t* data, size_t size, eInfo& info, std::vector<uint32_t>& pixels,
            std::string& error)
{
    if (kind == eKind::PNG)
        return PngDecode(data, size, info, pixels, error);
    return JpegDecode(data, size, false, info, &pixels, error);
}

bool Encode(eKind kind, const uint32_t* pixels, int width, int height, int pitch, bool withAlpha,
            std::vector<uint8_t>& file, std::string& error)
{
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
        error = "image size out of range";
        return false;
    }
    if (kind == eKind::PNG)
        return PngEncode(pixels, width, height, pitch, withAlpha, file, error);
    return JpegEncode(pixels, width, height, pitch, file, error);
}

} // namespace Platform::ImageFiles
