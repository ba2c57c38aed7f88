/*
 * Turns 16-bit PCM and BGRA pictures into MP3 and MPEG-4 data and packs both into the bytes of an
 * AVI, all in memory. For a film with sound, XvidAvi comes first, because AddMp3Sound cuts the
 * sound by the picture count and fps already in the eAviContent; WriteAvi then serialises the
 * whole. Encoder handles live within a single call and are released on its failure paths too. The
 * encoders report failure by an empty result or false, with the reason in error.
 */
#include "eMediaEncoders.h"

#include <lame/lame.h>
#include <xvid.h>

#include <algorithm>
#include <cstring>

namespace AssetTool {

// ---- MP3 -------------------------------------------------------------------------------

std::string EncodeMp3(const std::vector<int16_t>& pcm, int channels, int rate, const eMp3Options& options,
                      std::string& error)
{
    if (channels < 1 || channels > 2 || rate <= 0) {
        error = "MP3 takes 1 or 2 channels at a positive rate";
        return std::string();
    }
    lame_global_flags* lame = lame_init();
    if (!lame) {
        error = "LAME cannot start";
        return std::string();
    }
    lame_set_num_channels(lame, channels);
    lame_set_in_samplerate(lame, rate);
    // Left to itself, LAME may resample for a low bitrate; the AVI header states the input rate,
    // so the two must agree.
    lame_set_out_samplerate(lame, rate);
    lame_set_brate(lame, options.kbps);
    lame_set_mode(lame, channels == 1 ? MONO : JOINT_STEREO);
    lame_set_quality(lame, 5);
    lame_set_bWriteVbrTag(lame, options.infoTag ? 1 : 0);
    if (lame_init_params(lame) < 0) {
        lame_close(lame);
        error = "LAME refuses " + std::to_string(channels) + " channels at " + std::to_string(rate) + " Hz, " +
                std::to_string(options.kbps) + " kbit/s";
        return std::string();
    }
    // A frame here is one sample per channel, and an incomplete last one is dropped: 7 stereo
    // values give 3 frames.
    const int frames = int(pcm.size() / size_t(channels));
    // LAME's documented worst case is 1.25 bytes a sample plus 7200; the rest leaves room for the
    // flush. 44100 frames give 55125 + 7200 + 16384 = 78709 bytes.
    std::vector<unsigned char> out(size_t(frames) * 5 / 4 + 7200 + 16384);
    int written = 0;
    if (frames > 0) {
        std::vector<int16_t> copy(pcm.begin(), pcm.begin() + ptrdiff_t(frames) * channels);
        // The interleaved call reads two values a frame and would run past the end of mono data,
        // so mono takes the plain call.
        written = channels == 2
                      ? lame_encode_buffer_interleaved(lame, copy.data(), frames, out.data(), int(out.size()))
                      : lame_encode_buffer(lame, copy.data(), copy.data(), frames, out.data(), int(out.size()));
    }
    if (written < 0) {
        lame_close(lame);
        error = "LAME failed to encode (" + std::to_string(written) + ")";
        return std::string();
    }
    // LAME holds back samples until a frame is full; the flush writes these last frames behind
    // what is already in the buffer.
    const int flushed = lame_encode_flush(lame, out.data() + written, int(out.size()) - written);
    if (flushed < 0) {
        lame_close(lame);
        error = "LAME failed to flush (" + std::to_string(flushed) + ")";
        return std::string();
    }
    std::string mp3(reinterpret_cast<const char*>(out.data()), size_t(written + flushed));
    if (options.infoTag) {
        // The first frame was left blank for the tag, known only now.
        unsigned char tag[2880];
        // Ask only after the flush, when the totals are final, and before lame_close frees them.
        // The tag overwrites the blank frame in place, so the length stays the same.
        const size_t size = lame_get_lametag_frame(lame, tag, sizeof tag);
        if (size > 0 && size <= mp3.size())
            std::memcpy(mp3.data(), tag, size);
    }
    lame_close(lame);
    return mp3;
}

// Walks the frame headers, counts the samples passed and puts each MP3 frame into the piece of the
// picture showing when it starts. Pieces may stay empty where MP3 frames last longer than
// pictures.
std::vector<std::string> SplitMp3ForFrames(const std::string& mp3, int frames, int fps)
{
    static const int kBitrates[2][15] = {
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}, // MPEG 1
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},     // MPEG 2 and 2.5
    };
    static const int kRates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};
    std::vector<std::string> chunks(size_t(std::max(frames, 1)));
    const auto* bytes = reinterpret_cast<const uint8_t*>(mp3.data());
    size_t at = 0;
    uint64_t samples = 0;
    while (at + 4 <= mp3.size()) {
        const uint32_t h = uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 |
                           bytes[at + 3];
        const int version = int(h >> 19 & 3); // 3 MPEG 1, 2 MPEG 2, 0 MPEG 2.5
        const int bitrateIndex = int(h >> 12 & 15);
        const int rateIndex = int(h >> 10 & 3);
        // Needs the 11 sync bits, a defined version, layer III and a defined rate. Bitrate index 0
        // (free format) gives no length to step by, and 15 is invalid.
        if ((h & 0xFFE00000u) != 0xFFE00000u || version == 1 || (h >> 17 & 3) != 1 || bitrateIndex == 0 ||
            bitrateIndex == 15 || rateIndex == 3) {
            ++at; // not a layer III frame header
            continue;
        }
        const bool mpeg1 = version == 3;
        const int rate = kRates[mpeg1 ? 0 : version == 2 ? 1 : 2][rateIndex];
        const int kbps = kBitrates[mpeg1 ? 0 : 1][bitrateIndex];
        const int padding = int(h >> 9 & 1);
        // Samples / 8 x bitrate / rate, rounded down, plus the padding byte: 128 kbit/s at 44100
        // Hz gives 417 or 418. The tables' smallest result is 24, so the walk always moves on.
        const size_t length = size_t((mpeg1 ? 144000 : 72000) * kbps / rate + padding);
        const int perFrame = mpeg1 ? 1152 : 576;
        // At 22050 Hz and 25 fps, frames start at samples 0, 576, 1152, 1728 and 2304 and land in
        // slots 0, 0, 1, 1 and 2. Sound beyond the last picture gathers in the last slot.
        const size_t slot = std::min(chunks.size() - 1, size_t(samples * uint64_t(fps) / uint64_t(rate)));
        chunks[slot].append(mp3, at, std::min(length, mp3.size() - at));
        samples += uint64_t(perFrame);
        at += length;
    }
    return chunks;
}

// ---- MPEG-4 video ----------------------------------------------------------------------

std::vector<std::string> EncodeXvid(const std::vector<eBgraFrame>& frames, int width, int height, int fps,
                                    int quantizer, std::string& error)
{
    // The library's global set-up has to precede the first encoder.
    xvid_gbl_init_t init = {};
    init.version = XVID_VERSION;
    xvid_global(nullptr, XVID_GBL_INIT, &init, nullptr);

    xvid_enc_create_t create = {};
    create.version = XVID_VERSION;
    create.width = width;
    create.height = height;
    // A picture lasts fincr / fbase seconds, so 1 / fps; a key frame comes at least every two
    // seconds.
    create.fincr = 1;
    create.fbase = fps;
    create.max_key_interval = fps * 2;
    // B-frames would make the encoder hold pictures back; without them each call returns its own
    // picture's data, which becomes one AVI chunk.
    create.max_bframes = 0;
    if (xvid_encore(nullptr, XVID_ENC_CREATE, &create, nullptr) < 0) {
        error = "xvidcore refuses a " + std::to_string(width) + " x " + std::to_string(height) + " encoder";
        return {};
    }
    std::vector<std::string> out;
    std::vector<uint8_t> bitstream(size_t(width) * size_t(height) * 6 + 65536);
    for (const eBgraFrame& picture : frames) {
        // xvidcore gets a bare pointer and cannot check the size itself. The loop is left by
        // break, not return, so that the encoder is still destroyed below.
        if (picture.size() != size_t(width) * size_t(height) * 4) {
            error = "a frame is not " + std::to_string(width) + " x " + std::to_string(height) + " BGRA";
            out.clear();
            break;
        }
        xvid_enc_frame_t frame = {};
        frame.version = XVID_VERSION;
        frame.vop_flags = XVID_VOP_HALFPEL | XVID_VOP_INTER4V;
        frame.motion = XVID_ME_ADVANCEDDIAMOND16 | XVID_ME_HALFPELREFINE16;
        frame.input.csp = XVID_CSP_BGRA;
        frame.input.plane[0] = const_cast<uint8_t*>(picture.data());
        frame.input.stride[0] = width * 4;
        frame.type = XVID_TYPE_AUTO;
        frame.quant = quantizer;
        frame.bitstream = bitstream.data();
        frame.length = int(bitstream.size());
        const int bytes = xvid_encore(create.handle, XVID_ENC_ENCODE, &frame, nullptr);
        if (bytes < 0) {
            error = "xvidcore failed on frame " + std::to_string(out.size()) + " (" + std::to_string(bytes) + ")";
            out.clear();
            break;
        }
        out.emplace_back(reinterpret_cast<const char*>(bitstream.data()), size_t(bytes));
    }
    xvid_encore(create.handle, XVID_ENC_DESTROY, nullptr, nullptr);
    return out;
}

eAviContent XvidAvi(const std::vector<eBgraFrame>& frames, int width, int height, int fps, int quantizer,
                    std::string& error)
{
    eAviContent avi;
    avi.width = width;
    avi.height = height;
    avi.fps = fps;
    avi.videoFrames = EncodeXvid(frames, width, height, fps, quantizer, error);
    return avi;
}

bool AddMp3Sound(eAviContent& avi, const std::vector<int16_t>& pcm, int channels, int rate, int kbps,
                 std::string& error)
{
    eMp3Options options;
    options.kbps = kbps;
    // A tag frame has an ordinary frame header, so SplitMp3ForFrames would count it as sound and
    // shift all that follows.
    options.infoTag = false;
    const std::string mp3 = EncodeMp3(pcm, channels, rate, options, error);
    if (mp3.empty())
        return false;
    avi.audioChunks = SplitMp3ForFrames(mp3, int(avi.videoFrames.size()), avi.fps);
    avi.audioRate = rate;
    avi.audioChannels = channels;
    avi.audioKbps = kbps;
    return true;
}

// ---- AVI ---------------------------------------------------------------------------------

namespace {

void Put32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(char(v >> (8 * i) & 0xFF));
}
void Put16(std::string& out, uint16_t v)
{
    out.push_back(char(v & 0xFF));
    out.push_back(char(v >> 8));
}
// Copies exactly four bytes, so an id may hold zeros, as the sound stream's handler does.
void PutId(std::string& out, const char* id)
{
    out.append(id, 4);
}

// A chunk with its size and the even pad byte.
void PutChunk(std::string& out, const char* id, const std::string& payload)
{
    PutId(out, id);
    // The size leaves out the pad byte: a 5-byte payload says 5 but takes 4 + 4 + 5 + 1 = 14
    // bytes.
    Put32(out, uint32_t(payload.size()));
    out += payload;
    if (payload.size() & 1)
        out.push_back('\0');
}

std::string List(const char* type, const std::string& body)
{
    std::string list;
    PutId(list, type);
    list += body;
    std::string out;
    PutChunk(out, "LIST", list);
    return out;
}

// Rate / scale is units per second. With sampleSize 0 a unit is one chunk (a picture); with 1 it
// is a byte, so the sound's length is its byte count.
std::string StreamHeader(const char* type, const char* handler, uint32_t scale, uint32_t rate, uint32_t length,
                         uint32_t bufferSize, uint32_t sampleSize, int width, int height)
{
    std::string h;
    PutId(h, type);
    PutId(h, handler);
    Put32(h, 0); // flags
    Put16(h, 0); // priority
    Put16(h, 0); // language
    Put32(h, 0); // initial frames
    Put32(h, scale);
    Put32(h, rate);
    Put32(h, 0); // start
    Put32(h, length);
    Put32(h, bufferSize);
    Put32(h, 0xFFFFFFFFu); // quality
    Put32(h, sampleSize);
    Put16(h, 0);
    Put16(h, 0);
    Put16(h, uint16_t(width));
    Put16(h, uint16_t(height));
    return h;
}

} // namespace

std::string WriteAvi(const eAviContent& c)
{
    const bool sound = !c.audioChunks.empty();
    size_t largest = 0;
    for (const std::string& f : c.videoFrames)
        largest = std::max(largest, f.size());
    size_t audioBytes = 0;
    for (const std::string& a : c.audioChunks)
        audioBytes += a.size();

    std::string avih;
    // Microseconds per picture, 40000 at 25 fps; max keeps an fps of 0 from dividing by zero.
    Put32(avih, uint32_t(1000000 / std::max(1, c.fps)));
    Put32(avih, uint32_t(largest * size_t(c.fps) + uint32_t(c.audioKbps) * 125));
    Put32(avih, 0);    // padding granularity
    Put32(avih, 0x10); // has an index
    Put32(avih, uint32_t(c.videoFrames.size()));
    Put32(avih, 0);
    Put32(avih, sound ? 2 : 1);
    Put32(avih, uint32_t(largest));
    Put32(avih, uint32_t(c.width));
    Put32(avih, uint32_t(c.height));
    for (int i = 0; i < 4; ++i)
        Put32(avih, 0);

    std::string videoFormat; // BITMAPINFOHEADER
    Put32(videoFormat, 40);
    Put32(videoFormat, uint32_t(c.width));
    Put32(videoFormat, uint32_t(c.height));
    Put16(videoFormat, 1);
    Put16(videoFormat, 24);
    PutId(videoFormat, "XVID");
    Put32(videoFormat, uint32_t(c.width * c.height * 3));
    for (int i = 0; i < 4; ++i)
        Put32(videoFormat, 0);
    std::string videoList;
    PutChunk(videoList, "strh",
             StreamHeader("vids", "xvid", 1, uint32_t(c.fps), uint32_t(c.videoFrames.size()), uint32_t(largest), 0,
                          c.width, c.height));
    PutChunk(videoList, "strf", videoFormat);

    std::string headerBody;
    PutChunk(headerBody, "avih", avih);
    headerBody += List("strl", videoList);
    if (sound) {
        const uint32_t bytesPerSecond = uint32_t(c.audioKbps) * 125;
        std::string audioFormat; // MPEGLAYER3WAVEFORMAT
        Put16(audioFormat, 0x55);
        Put16(audioFormat, uint16_t(c.audioChannels));
        Put32(audioFormat, uint32_t(c.audioRate));
        Put32(audioFormat, bytesPerSecond);
        Put16(audioFormat, 1);
        Put16(audioFormat, 0);
        // Size of the five fields that follow: 2 + 4 + 2 + 2 + 2 bytes.
        Put16(audioFormat, 12);
        Put16(audioFormat, 1); // MPEG layer 3
        Put32(audioFormat, 2); // padding off
        const int perFrame = c.audioRate >= 32000 ? 1152 : 576;
        // Bytes in an unpadded MP3 frame: at 22050 Hz and 64 kbit/s, 576 x 8000 / 22050 = 208. The
        // rate must not be 0, which EncodeMp3 ensures for AddMp3Sound.
        Put16(audioFormat, uint16_t(uint32_t(perFrame) * bytesPerSecond / uint32_t(c.audioRate)));
        Put16(audioFormat, 1);
        Put16(audioFormat, 1393); // the decoder's delay in samples
        std::string audioList;
        PutChunk(audioList, "strh",
                 StreamHeader("auds", "\0\0\0\0", 1, bytesPerSecond, uint32_t(audioBytes), 4096, 1, 0, 0));
        PutChunk(audioList, "strf", audioFormat);
        headerBody += List("strl", audioList);
    }

    std::string movi;
    std::string index;
    // The index entry must be written before the chunk, while movi.size() is still the chunk's
    // start. The first offset is 4; after a 5-byte payload the next is 18.
    const auto add = [&](const char* id, const std::string& payload, bool key) {
        PutId(index, id);
        Put32(index, key ? 0x10 : 0);
        Put32(index, uint32_t(4 + movi.size())); // from the list type
        Put32(index, uint32_t(payload.size()));
        PutChunk(movi, id, payload);
    };
    for (size_t i = 0; i < c.videoFrames.size(); ++i) {
        // Sound goes ahead of the picture it accompanies.
        if (sound && i < c.audioChunks.size() && !c.audioChunks[i].empty())
            add("01wb", c.audioChunks[i], true);
        add("00dc", c.videoFrames[i], i == 0);
    }

    std::string body;
    PutId(body, "AVI ");
    body += List("hdrl", headerBody);
    // Index offsets count from the "movi" type, so this chunk does not shift them.
    if (c.junkAfterHeader)
        PutChunk(body, "JUNK", std::string(16, '\0'));
    body += List("movi", movi);
    PutChunk(body, "idx1", index);
    std::string file;
    PutChunk(file, "RIFF", body);
    return file;
}

} // namespace AssetTool
