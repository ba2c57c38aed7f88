/*
 * Turns sound files and raw MP3 bytes into interleaved signed 16-bit samples. OpenFileDecoder
 * picks a decoder by the name's extension and opens the file through the caller's callbacks. It
 * then hands the file to an eFileOwning wrapper, which forwards Read and Seek to a wave or MP3
 * decoder and closes the file at the end. The wave decoder holds the file's bytes in memory, while
 * the MP3 decoder lets mpg123 pull them through the callbacks. eMp3FeedDecoder has no file: its
 * caller pushes bytes in and gets samples appended to a vector.
 */
#include "platform/audio/eAudioDecoder.h"

#include "platform/audio/eWaveFile.h"

#include <mpg123.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace Platform::Audio {

namespace {

// Larger files are no sound a game streams; it also keeps sizes in a long.
constexpr long kMaxWaveBytes = 1L << 30;

// Gives the extension with its dot in lower case, so "Music/Hit.MP3" gives ".mp3". A null name or
// one without a dot gives an empty string.
std::string Extension(const char* name)
{
    const std::string text = name ? name : "";
    const size_t slash = text.find_last_of("/\\");
    const size_t dot = text.find_last_of('.');
    // A dot before the last slash belongs to a folder: in "a.b/c" the dot is at 1 and the slash at
    // 3, so there is no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string();
    std::string extension = text.substr(dot);
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return extension;
}

void InitMpg123()
{
    // Handles may be made on several threads, and call_once lets one of them run the library's
    // set-up while the others wait for it.
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });
}

// Every rate mpg123 decodes, mono or stereo, always signed 16-bit.
bool AcceptSigned16(mpg123_handle* handle)
{
    // Clearing the format list first leaves signed 16-bit as the sole encoding, which lets the
    // readers below treat mpg123's output bytes as int16_t.
    if (mpg123_format_none(handle) != MPG123_OK)
        return false;
    const long* rates = nullptr;
    size_t count = 0;
    mpg123_rates(&rates, &count);
    for (size_t i = 0; i < count; ++i)
        if (mpg123_format(handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16) != MPG123_OK)
            return false;
    return true;
}

// Returns a handle limited to 16-bit output, which the caller must delete, or null with the reason
// in error.
mpg123_handle* NewHandle(std::string& error)
{
    InitMpg123();
    int code = MPG123_OK;
    mpg123_handle* handle = mpg123_new(nullptr, &code);
    if (!handle) {
        error = std::string("mpg123 cannot start: ") + mpg123_plain_strerror(code);
        return nullptr;
    }
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    if (!AcceptSigned16(handle)) {
        // The message is read from the handle, so this must come before the delete.
        error = std::string("mpg123 refuses 16-bit output: ") + mpg123_strerror(handle);
        mpg123_delete(handle);
        return nullptr;
    }
    return handle;
}

// ---- wave files ----------------------------------------------------------------

class eWaveDecoder final : public eAudioDecoder
{
public:
    bool Open(const eFileCallbacks& files, void* file, std::string& error)
    {
        // The callbacks take the stdio origins as plain numbers: 2 seeks from the end, 0 from the
        // start. The offset returned at the end is the file's size.
        const long size = files.seek(file, 0, 2);
        if (size < 0 || size > kMaxWaveBytes) {
            error = "the file's size cannot be read or is above 1 GB";
            return false;
        }
        files.seek(file, 0, 0);
        m_bytes.resize(size_t(size));
        // An empty file skips the read and is left for ReadWaveInfo to judge.
        if (size > 0 && files.read(file, m_bytes.data(), (unsigned long)size) != (unsigned long)size) {
            error = "the file cannot be read whole";
            return false;
        }
        if (!ReadWaveInfo(m_bytes.data(), m_bytes.size(), m_info, error))
            return false;
        m_channels = m_info.channels;
        m_rate = m_info.rate;
        m_length = m_info.samples;
        return true;
    }

    size_t Read(int16_t* pcm, size_t frames) override
    {
        // m_next never passes m_length, so the subtraction cannot wrap. With 1000 frames and
        // m_next at 900, a request for 256 gives 100, and the next call gives 0.
        const size_t count = size_t(std::min<uint64_t>(frames, m_length - m_next));
        const size_t values = count * size_t(m_channels);
        const uint8_t* source = m_info.data + m_next * uint64_t(m_info.blockAlign);
        if (m_info.bits == 16) {
            std::memcpy(pcm, source, values * 2);
        } else {
            // 8-bit wave samples are unsigned with silence at 128: 0 becomes -32768, 128 becomes 0
            // and 255 becomes 32512.
            for (size_t i = 0; i < values; ++i)
                pcm[i] = int16_t((int(source[i]) - 128) << 8);
        }
        m_next += count;
        return count;
    }

    bool Seek(uint64_t frame) override
    {
        m_next = std::min(frame, m_length);
        return true;
    }

private:
    // Must stay unchanged after Open, since Read keeps taking samples through the data pointer
    // found in it.
    std::vector<uint8_t> m_bytes;
    eSoundInfo m_info;
    // The next frame to read, from 0 to m_length; a frame is one sample for each channel.
    uint64_t m_next = 0;
};

// ---- MP3 files over the callbacks -------------------------------------------------

struct eCallbackFile
{
    eFileCallbacks files;
    void* file = nullptr;
};

mpg123_ssize_t ReadCallback(void* handle, void* buffer, size_t bytes)
{
    auto* f = static_cast<eCallbackFile*>(handle);
    return mpg123_ssize_t(f->files.read(f->file, buffer, (unsigned long)bytes));
}

// mpg123 passes the stdio origin, which goes on unchanged, and expects the new offset back.
off_t SeekCallback(void* handle, off_t offset, int whence)
{
    auto* f = static_cast<eCallbackFile*>(handle);
    return off_t(f->files.seek(f->file, long(offset), whence));
}

class eMp3Decoder final : public eAudioDecoder
{
public:
    ~eMp3Decoder() override
    {
        if (m_handle)
            mpg123_delete(m_handle);
    }

    // The file stays the caller's.
    bool Open(const eFileCallbacks& files, void* file, std::string& error)
    {
        m_file.files = files;
        m_file.file = file;
        m_handle = NewHandle(error);
        if (!m_handle)
            return false;
        // mpg123 keeps the address of m_file and passes it to both callbacks, so this object must
        // stay where it is while the handle lives.
        if (mpg123_replace_reader_handle(m_handle, &ReadCallback, &SeekCallback, nullptr) != MPG123_OK ||
            mpg123_open_handle(m_handle, &m_file) != MPG123_OK) {
            error = std::string("mpg123 cannot open it: ") + mpg123_strerror(m_handle);
            return false;
        }
        // A full scan gives the exact length and exact seeks, without an index.
        mpg123_scan(m_handle);
        long rate = 0;
        int channels = 0, encoding = 0;
        if (mpg123_getformat(m_handle, &rate, &channels, &encoding) != MPG123_OK) {
            error = std::string("no MPEG audio frame was found: ") + mpg123_strerror(m_handle);
            return false;
        }
        m_rate = int(rate);
        m_channels = channels;
        const off_t length = mpg123_length(m_handle);
        // A length of 0 stands for unknown, and Seek then leaves its target unclamped.
        m_length = length > 0 ? uint64_t(length) : 0;
        return true;
    }

    size_t Read(int16_t* pcm, size_t frames) override
    {
        // mpg123 counts bytes while callers count frames; a stereo frame takes 4 bytes.
        const size_t frameBytes = size_t(m_channels) * 2;
        size_t filled = 0;
        while (filled < frames && !m_done) {
            size_t done = 0;
            const int code = mpg123_read(m_handle, reinterpret_cast<unsigned char*>(pcm) + filled * frameBytes,
                                         (frames - filled) * frameBytes, &done);
            // Counted before the code is looked at, because a call that ends the stream or reports
            // a format may also have delivered samples.
            filled += done / frameBytes;
            if (code == MPG123_OK)
                continue;
            if (code == MPG123_NEW_FORMAT) {
                long rate = 0;
                int channels = 0, encoding = 0;
                mpg123_getformat(m_handle, &rate, &channels, &encoding);
                // A repeated notice of the same format is harmless. A different one ends the
                // sound, as the caller was already told one rate and channel count.
                if (rate == m_rate && channels == m_channels)
                    continue;
                m_error = "the sound format changes inside the file";
            } else if (code != MPG123_DONE) {
                m_error = mpg123_strerror(m_handle);
            }
            m_done = true;
        }
        return filled;
    }

    bool Seek(uint64_t frame) override
    {
        if (m_length > 0)
            frame = std::min(frame, m_length);
        if (mpg123_seek(m_handle, off_t(frame), SEEK_SET) < 0)
            return false;
        // Clears the end mark and the error, so a sound that has ended can be played again.
        m_done = false;
        m_error.clear();
        return true;
    }

private:
    eCallbackFile m_file;
    mpg123_handle* m_handle = nullptr;
    bool m_done = false;
};

// Owns the file it was opened on and closes it after the decoder.
template <class Decoder> class eFileOwning final : public eAudioDecoder
{
public:
    eFileOwning(const eFileCallbacks& files, void* file) : m_files(files), m_file(file) {}
    ~eFileOwning() override
    {
        // The decoder goes first because its handle still refers to the file. Members are
        // destroyed only after this body, which would be too late.
        m_decoder.reset();
        m_files.close(m_file);
    }
    bool Open(std::string& error)
    {
        m_decoder = std::make_unique<Decoder>();
        if (!m_decoder->Open(m_files, m_file, error))
            return false;
        // Copied so that the wrapper itself reports the inner decoder's format and length.
        m_channels = m_decoder->Channels();
        m_rate = m_decoder->Rate();
        m_length = m_decoder->Length();
        if (m_channels < 1 || m_channels > 2 || m_rate <= 0) {
            error = "the sound has " + std::to_string(m_channels) + " channels at " + std::to_string(m_rate) +
                    " Hz; 1 or 2 channels are played";
            return false;
        }
        return true;
    }
    size_t Read(int16_t* pcm, size_t frames) override
    {
        const size_t read = m_decoder->Read(pcm, frames);
        m_error = m_decoder->Error();
        return read;
    }
    bool Seek(uint64_t frame) override
    {
        const bool moved = m_decoder->Seek(frame);
        m_error = m_decoder->Error();
        return moved;
    }

private:
    eFileCallbacks m_files;
    void* m_file;
    std::unique_ptr<Decoder> m_decoder;
};

template <class Decoder>
std::unique_ptr<eAudioDecoder> OpenWith(const eFileCallbacks& files, void* file, std::string& error)
{
    // The wrapper owns the file from here on, so a failed Open closes it when the wrapper is
    // destroyed.
    auto decoder = std::make_unique<eFileOwning<Decoder>>(files, file);
    if (!decoder->Open(error))
        return nullptr;
    return decoder;
}

} // namespace

std::unique_ptr<eAudioDecoder> OpenFileDecoder(const eFileCallbacks& files, const char* name, std::string& error)
{
    if (!files.open || !files.close || !files.seek || !files.read) {
        error = "the driver has no file callbacks";
        return nullptr;
    }
    // Checked before the file is opened, so a refused name leaves nothing to close.
    const std::string extension = Extension(name);
    if (extension != ".mp3" && extension != ".wav") {
        error = "only .mp3 and .wav files are streamed";
        return nullptr;
    }
    void* file = files.open(name);
    if (!file) {
        error = "the file cannot be opened";
        return nullptr;
    }
    if (extension == ".wav")
        return OpenWith<eWaveDecoder>(files, file, error);
    return OpenWith<eMp3Decoder>(files, file, error);
}

// ---- MP3 bytes as they come --------------------------------------------------------

eMp3FeedDecoder::eMp3FeedDecoder()
{
    std::string error;
    mpg123_handle* handle = NewHandle(error);
    if (handle && mpg123_open_feed(handle) != MPG123_OK) {
        mpg123_delete(handle);
        handle = nullptr;
    }
    m_handle = handle;
    // Without a handle each Feed returns false.
    m_failed = handle == nullptr;
}

eMp3FeedDecoder::~eMp3FeedDecoder()
{
    if (m_handle)
        mpg123_delete(static_cast<mpg123_handle*>(m_handle));
}

// Appends to pcm what can be decoded so far and returns true when more input is needed. An
// incomplete MPEG frame waits inside the handle for the next call. A failure is final, though
// samples appended before it stay in pcm.
bool eMp3FeedDecoder::Feed(const void* bytes, size_t count, std::vector<int16_t>& pcm)
{
    if (m_failed)
        return false;
    auto* handle = static_cast<mpg123_handle*>(m_handle);
    unsigned char out[16384];
    const unsigned char* input = static_cast<const unsigned char*>(bytes);
    size_t inputSize = count;
    for (;;) {
        size_t done = 0;
        const int code = mpg123_decode(handle, input, inputSize, out, sizeof out, &done);
        // The input is handed over once; the further rounds only drain what mpg123 has buffered,
        // since one call fills at most 16384 bytes, or 8192 values.
        input = nullptr;
        inputSize = 0;
        if (done > 0) {
            const int16_t* values = reinterpret_cast<const int16_t*>(out);
            pcm.insert(pcm.end(), values, values + done / 2);
        }
        if (code == MPG123_NEW_FORMAT) {
            long rate = 0;
            int channels = 0, encoding = 0;
            mpg123_getformat(handle, &rate, &channels, &encoding);
            // A rate of 0 means no format has been seen yet, so the first one is taken and a later
            // different one fails.
            if (m_rate != 0 && (rate != m_rate || channels != m_channels)) {
                m_failed = true;
                return false;
            }
            m_rate = int(rate);
            m_channels = channels;
            continue;
        }
        // Output may remain after a successful call that produced some. One that produced nothing
        // ends the loop below.
        if (code == MPG123_OK && done > 0)
            continue;
        if (code == MPG123_OK || code == MPG123_NEED_MORE || code == MPG123_DONE)
            return true;
        m_failed = true;
        return false;
    }
}

} // namespace Platform::Audio
