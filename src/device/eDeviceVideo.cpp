/*
 * Opens an AVI file, decodes its pictures one per call and keeps a two-buffer sound sample fed.
 * Open has eAviFile check the container, whose two chunk readers then fill one eInputBuffer each;
 * DecodeFrame takes bytes from the video window and UpdateAudio from the audio window, so neither
 * waits for the other. UpdateAudio is also the place where real time is added to the playback
 * clock, so it has to run regularly, with sound or without. A static list of players lets the
 * sound manager's restart hooks, which carry no player, release the samples and open new ones.
 */
#include "device/eDeviceVideo.h"

#include "core/eClockTicks.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eFourCC.h"
#include "device/eDeviceSoundManager.h"
#include "io/eIOStream.h"
#include "io/eRepository.h"
#include "platform/audio/eSoundSystem.h"
#include "render/eSurface.h"

#include <algorithm>
#include <cstring>

namespace Device::Video {

namespace {

using Platform::Audio::GetSoundSystem;
using Platform::Video::eDecodeStats;

using Core::FourCC;

constexpr uint32_t kRiff = FourCC("RIFF");
constexpr uint32_t kAvi = FourCC("AVI ");
constexpr uint32_t kList = FourCC("LIST");
constexpr uint32_t kHeaderList = FourCC("hdrl");
constexpr uint32_t kMainHeader = FourCC("avih");
constexpr uint32_t kJunk = FourCC("JUNK");
constexpr uint32_t kMovie = FourCC("movi");
constexpr uint32_t kVideoChunk = FourCC("00dc");
constexpr uint32_t kAudioChunk = FourCC("01wb");
// Fourteen 32-bit words, the number eAviFile reads into its table; a header of another size is
// refused.
constexpr uint32_t kMainHeaderSize = 56;
// "hdrl", and the main header chunk with its id and size.
constexpr uint32_t kHeaderListStart = 4 + 8 + kMainHeaderSize;
// A drained decoder answers at once; this only bounds a decoder that does not.
constexpr int kMaxDrainCalls = 8;
constexpr double kMaxClockGapMs = 400.0;

// Tested before subtracting: the sizes are unsigned, and a position past the end would otherwise
// wrap to a huge remainder.
uint64_t Left(const IO::eStream& stream)
{
    return stream.Size() > stream.Tell() ? stream.Size() - stream.Tell() : 0;
}

// Stops at the end of the stream, so a size field larger than the file cannot move the position
// past it.
void Skip(IO::eStream& stream, uint64_t bytes)
{
    stream.Seek(int64_t(std::min(bytes, Left(stream))), IO::SEEK_RELATIVE);
}

void Warn(int line, const std::string& text)
{
    Core::LogWarningString("eDeviceVideo", line, text);
}

// Players that hold, or held until a restart, a sample of the driver.
std::vector<ePlayer*>& SoundPlayers()
{
    // Plain pointers, not owned. Close takes the player out, and the destructor calls Close, so no
    // entry outlives its player.
    static std::vector<ePlayer*> players;
    return players;
}

} // namespace

// ---- chunk reader ---------------------------------------------------------------------

eChunkReader::eChunkReader(std::unique_ptr<IO::eStream> stream, uint32_t wantedId, bool ended)
    : m_state(ended || !stream ? Ended : Looking), m_stream(std::move(stream)), m_wantedId(wantedId)
{
}

// Defaulted here and not in the header, where eStream is only declared: unique_ptr needs the
// complete type to delete it.
eChunkReader::~eChunkReader() = default;
eChunkReader::eChunkReader(eChunkReader&&) noexcept = default;
eChunkReader& eChunkReader::operator=(eChunkReader&&) noexcept = default;

// A reader built without a stream, or moved from, has 0 bytes left.
uint64_t eChunkReader::StreamLeft() const
{
    return m_stream ? Left(*m_stream) : 0;
}

// Alternates between looking for a chunk header and copying payload until n bytes are copied or
// the reader ends. State and m_chunkLeft outlive the call, so a chunk may be spread over several
// reads: with chunks of 300 and 500 bytes, a read of 400 takes all of the first and 100 of the
// second, and the next read goes on with the remaining 400.
size_t eChunkReader::Read(void* destination, size_t n)
{
    auto* out = static_cast<uint8_t*>(destination);
    size_t copied = 0;
    while (copied < n && m_state != Ended) {
        if (m_state == Looking) {
            // The pad byte of a wanted chunk is still ahead when its payload has been copied; it
            // must go before the next id is read.
            if (m_pad) {
                Skip(*m_stream, 1);
                m_pad = false;
            }
            // A chunk header is 8 bytes, id and size; a shorter rest cannot hold another chunk.
            if (StreamLeft() < 8) {
                m_state = Ended;
                break;
            }
            const uint32_t id = m_stream->ReadU32();
            const uint32_t size = m_stream->ReadU32();
            m_pad = (size & 1) != 0;
            if (id == m_wantedId) {
                m_state = InChunk;
                m_chunkLeft = size;
            } else {
                // Payload and pad go in one step, 6 bytes for a size of 5, so m_pad is cleared at
                // once or the byte would be skipped twice.
                Skip(*m_stream, uint64_t(size) + (m_pad ? 1 : 0));
                m_pad = false;
            }
            continue;
        }
        // Also reached for a wanted chunk of size 0, which adds nothing to the output.
        if (m_chunkLeft == 0) {
            m_state = Looking;
            continue;
        }
        const uint64_t left = StreamLeft();
        const size_t count = size_t(std::min<uint64_t>({m_chunkLeft, left, uint64_t(n - copied)}));
        m_stream->Read(out + copied, count);
        copied += count;
        // True only when the file ends inside the chunk and its last byte has just been taken.
        // With 1000 bytes of chunk due and 600 in the file, a request for 200 goes on normally,
        // while one for 4096 copies 600 and ends the reader.
        const bool truncated = left < m_chunkLeft && count == left;
        m_chunkLeft -= uint32_t(count);
        if (truncated)
            m_state = Ended; // a truncated file ends the reader
    }
    return copied;
}

// ---- the file --------------------------------------------------------------------------

eAviFile::eAviFile(const std::string& path)
{
    if (!IO::Repository::Exists(path)) {
        m_error = "the file does not exist";
        return;
    }
    std::unique_ptr<IO::eStream> walk = IO::Repository::Open(path, IO::STREAM_READ);
    if (!walk || (walk->GetFlags() & IO::STREAM_OPEN_FAILED)) {
        m_error = "the file cannot be read";
        return;
    }
    IO::eStream& s = *walk;
    // The checks up to the main header's size field read eight 32-bit words, exactly these 32
    // bytes.
    if (s.Size() < 32) {
        m_error = "it is shorter than an AVI header";
        return;
    }
    if (s.ReadU32() != kRiff) {
        m_error = "it is no RIFF file";
        return;
    }
    s.ReadU32(); // the RIFF size, not trusted
    if (s.ReadU32() != kAvi || s.ReadU32() != kList) {
        m_error = "it is no AVI file";
        return;
    }
    const uint32_t listSize = s.ReadU32();
    // Once the list is known to fit in the file, the header words below need no length checks of
    // their own.
    if (listSize > Left(s) || s.ReadU32() != kHeaderList || s.ReadU32() != kMainHeader) {
        m_error = "its header list is missing or runs past the end";
        return;
    }
    const uint32_t headerSize = s.ReadU32();
    // The 12 bytes are the "hdrl" id and the main header's id and size. Testing listSize against
    // 12 first keeps the subtraction from wrapping.
    if (headerSize != kMainHeaderSize || listSize < 12 || headerSize > listSize - 12) {
        m_error = "its main header is not 56 bytes inside the header list";
        return;
    }
    uint32_t words[14];
    for (uint32_t& word : words)
        word = s.ReadU32();
    m_header.microSecPerFrame = words[0];
    m_header.maxBytesPerSec = words[1];
    m_header.paddingGranularity = words[2];
    m_header.flags = words[3];
    m_header.totalFrames = words[4];
    m_header.initialFrames = words[5];
    m_header.streams = words[6];
    m_header.suggestedBufferSize = words[7];
    m_header.width = words[8];
    m_header.height = words[9];
    // The frame rate further down divides by this value.
    if (m_header.microSecPerFrame == 0) {
        m_error = "its main header gives no time per frame";
        return;
    }

    // Chunks are padded to even sizes; a walk that skipped an odd size
    // without its pad byte would lose step with the ids.
    const auto padded = [](uint32_t size) { return uint64_t(size) + (size & 1); };
    // Cannot wrap, as the list was found to hold at least 68 bytes. A list of 293 bytes is padded
    // to 294, of which 226 remain to be skipped.
    const uint64_t headerRest = padded(listSize) - kHeaderListStart;
    if (headerRest > Left(s)) {
        m_error = "its header list runs past the end";
        return;
    }
    Skip(s, headerRest);
    // Zero can stand for "not found", because a list found here always lies behind the header.
    uint64_t movieStart = 0;
    while (Left(s) >= 4) {
        const uint32_t id = s.ReadU32();
        if (id == kJunk) {
            if (Left(s) < 4)
                break;
            const uint64_t size = padded(s.ReadU32());
            if (size > Left(s))
                break;
            Skip(s, size);
            continue;
        }
        // An unknown id is not skipped by a size: the scan just moves on to the next four bytes
        // until it meets "JUNK" or "LIST".
        if (id != kList)
            continue;
        if (Left(s) < 8)
            break;
        const uint32_t size = s.ReadU32();
        // The size includes the 4-byte list type read next; a smaller one would wrap in the
        // subtraction below.
        if (size < 4)
            break;
        // A "movi" list need not fit: a file cut short plays up to the cut,
        // its readers ending there.
        if (s.ReadU32() == kMovie) {
            movieStart = s.Tell();
            break;
        }
        if (size - 4 > Left(s))
            break;
        Skip(s, padded(size) - 4);
    }
    if (movieStart == 0) {
        m_error = "it has no \"movi\" list";
        return;
    }
    std::unique_ptr<IO::eStream> video = IO::Repository::Open(path, IO::STREAM_READ);
    std::unique_ptr<IO::eStream> audio = IO::Repository::Open(path, IO::STREAM_READ);
    if (!video || !audio) {
        m_error = "the file cannot be read";
        return;
    }
    video->Seek(int64_t(movieStart), IO::SEEK_FROM_START);
    audio->Seek(int64_t(movieStart), IO::SEEK_FROM_START);
    // A reader for a stream the header does not count starts out ended. With fewer than two
    // streams the audio window therefore stays empty, and OpenSound leaves the player silent.
    m_video = eChunkReader(std::move(video), kVideoChunk, m_header.streams == 0);
    m_audio = eChunkReader(std::move(audio), kAudioChunk, m_header.streams < 2);
    m_video.width = int(m_header.width);
    m_video.height = int(m_header.height);
    m_video.totalFrames = int(m_header.totalFrames);
    // For example, 40000 microseconds per frame give 25 frames per second.
    m_video.frameRate = 1000000.0f / float(m_header.microSecPerFrame);
    m_valid = true;
}

// ---- input buffers ---------------------------------------------------------------------

void eInputBuffer::Allocate(size_t capacity)
{
    // Zeroed bytes past the capacity: the decoder reads a few bytes ahead of
    // the data it is given, also at the end of a full buffer.
    m_bytes.assign(capacity + kReadAhead, 0);
    m_capacity = capacity;
    Empty();
}

void eInputBuffer::Free()
{
    m_bytes.clear();
    m_bytes.shrink_to_fit();
    m_capacity = 0;
    Empty();
}

void eInputBuffer::Fill(eChunkReader& reader)
{
    Empty();
    m_available = reader.Read(m_bytes.data(), m_capacity);
}

// Does nothing up to and including half the capacity, so the bytes are not moved for every packet.
// The unread rest is moved to the front even when the answer is false and can still be consumed;
// the player ignores the answer and goes by Available. A pointer taken from Data before this call
// no longer marks the read position.
bool eInputBuffer::Refill(eChunkReader& reader)
{
    if (m_position <= m_capacity / 2)
        return true;
    std::memmove(m_bytes.data(), m_bytes.data() + m_position, m_available);
    m_position = 0;
    if (reader.IsEnded())
        return false;
    m_available += reader.Read(m_bytes.data() + m_available, m_capacity - m_available);
    return true;
}

// Clamped, so that position plus available never exceeds the capacity, which the move and top-up
// in Refill rely on.
void eInputBuffer::Consume(size_t bytes)
{
    bytes = std::min(bytes, m_available);
    m_position += bytes;
    m_available -= bytes;
}

void eInputBuffer::Empty()
{
    m_position = 0;
    m_available = 0;
}

// ---- the player ------------------------------------------------------------------------

ePlayer::~ePlayer()
{
    Close();
}

float ePlayer::FrameRate() const
{
    return m_file ? m_file->Video().frameRate : 0.0f;
}

// The counter starts at -1, so at 25 frames per second the first answer is -0.04 and the first
// picture is due at once; after ten pictures it is 9 / 25 = 0.36.
double ePlayer::NextFrameTime() const
{
    const float rate = FrameRate();
    return rate > 0.0f ? double(m_frameCounter) / double(rate) : 0.0;
}

// m_clock holds ticks and m_audioTime seconds. Neither moves between calls of UpdateAudio, so
// asking twice gives the same time.
double ePlayer::CurrentTime() const
{
    return TicksToSeconds(m_clock) + m_audioTime;
}

void ePlayer::Open(const std::string& name)
{
    Close();
    m_name = name + ".avi";
    m_file = std::make_unique<eAviFile>(m_name);
    if (!m_file->IsValid()) {
        Warn(__LINE__, Core::format("Video \"%1%\" cannot play: %2%") % m_name % m_file->GetError());
        Close();
        return;
    }
    m_videoInput.Allocate(kVideoInput);
    m_audioInput.Allocate(kAudioInput);
    if (!m_decoder.Create(kXvidVersion)) {
        Warn(__LINE__, Core::format("Video \"%1%\" cannot play: xvidcore made no decoder") % m_name);
        Close();
        return;
    }
    m_videoInput.Fill(m_file->Video());
    m_audioInput.Fill(m_file->Audio());

    m_outputStride = 0;
    // Without a picture plane this call is only after the stream header, which gives the real
    // picture size.
    const int used = DecodePacket(m_videoInput.Data(), nullptr, int(m_videoInput.Available()));
    if (m_stats.type != eDecodeStats::TypeHeader || used < 0 || size_t(used) > m_videoInput.Available() ||
        m_stats.width <= 0 || m_stats.height <= 0) {
        Warn(__LINE__, Core::format("Video \"%1%\" cannot play: its video does not begin with an MPEG-4 header") %
                           m_name);
        Close();
        return;
    }
    // The decoder's size, not the one in the AVI header, is what DecodeFrame checks its targets
    // against.
    m_width = m_stats.width;
    m_height = m_stats.height;
    m_videoInput.Consume(size_t(used));
    m_clock = 0;
    // Must be set before OpenSound, whose UpdateAudio calls measure their gap from it.
    m_lastCounter = ClockNow();
    m_open = true;
    OpenSound();
}

// Every early return leaves m_sample null; the video then plays silently on the real-time clock.
void ePlayer::OpenSound()
{
    if (m_audioInput.Available() == 0)
        return;
    Sound::eRestartHooks hooks;
    hooks.closeStreams = &ePlayer::DropAllSound;
    hooks.reopenStreams = &ePlayer::ReopenAllSound;
    Sound::AddRestartHooks(hooks);
    Platform::Audio::eDriver* driver = Sound::GetDigitalDriver();
    if (!driver)
        return;
    Platform::Audio::eSoundSystem& system = GetSoundSystem();
    Platform::Audio::eProvider* mp3 = system.FindFileProvider("1.mp3");
    if (!mp3)
        return;
    m_sample = system.AllocateSampleHandle(driver);
    if (!m_sample)
        return;
    if (!system.SetSampleDecoder(m_sample, mp3)) {
        system.ReleaseSampleHandle(m_sample);
        m_sample = nullptr;
        return;
    }
    // A player stays listed when a restart takes its sample, so reopening must not enter it a
    // second time.
    std::vector<ePlayer*>& players = SoundPlayers();
    if (std::find(players.begin(), players.end(), this) == players.end())
        players.push_back(this);
    m_audioBufferSize = system.MinimumSampleBufferSize(driver, 44100, 2, 16);
    for (std::vector<uint8_t>& buffer : m_audioBuffers)
        buffer.assign(size_t(std::max(0, m_audioBufferSize)), 0);
    // Each call fills at most one buffer; two calls are meant to queue both before playback gets
    // going.
    UpdateAudio();
    UpdateAudio();
}

void ePlayer::DropSound()
{
    if (!m_sample)
        return;
    GetSoundSystem().ReleaseSampleHandle(m_sample);
    m_sample = nullptr;
    m_soundLost = true;
    // What the two buffers held is never heard; the new sample starts after
    // it, so the clock moves on past it to stay with the sound.
    m_audioTime += m_bufferSeconds[0] + m_bufferSeconds[1];
    m_bufferSeconds[0] = m_bufferSeconds[1] = 0.0;
    // The time since the last swap belongs to the buffers just added, and keeping it would count
    // it twice. With 10.0 s finished, two buffers of 0.5 s and 0.3 s on the clock, the time goes
    // from 10.3 to 11.0.
    m_clock = 0;
    m_lastCounter = ClockNow();
}

void ePlayer::DropAllSound()
{
    for (ePlayer* player : SoundPlayers())
        player->DropSound();
}

void ePlayer::ReopenAllSound()
{
    // A copy: a player that reopens registers itself again.
    const std::vector<ePlayer*> players = SoundPlayers();
    for (ePlayer* player : players)
        if (player->m_soundLost && player->m_open) {
            player->m_soundLost = false;
            player->OpenSound();
        }
}

// Also runs at the start of Open and after each failure, so it must cope with a player only partly
// set up. The sample is released before the buffers it plays from are freed, and before Reset
// forgets the pointer.
void ePlayer::Close()
{
    m_decoder.Destroy();
    if (m_sample)
        GetSoundSystem().ReleaseSampleHandle(m_sample);
    std::vector<ePlayer*>& players = SoundPlayers();
    players.erase(std::remove(players.begin(), players.end(), this), players.end());
    for (std::vector<uint8_t>& buffer : m_audioBuffers) {
        buffer.clear();
        buffer.shrink_to_fit();
    }
    m_videoInput.Free();
    m_audioInput.Free();
    m_file.reset();
    m_clock = 0;
    Reset();
}

// Only forgets: a sample still held here would leak, so Close releases it first.
void ePlayer::Reset()
{
    m_sample = nullptr;
    m_soundLost = false;
    m_stats = eDecodeStats();
    m_endOfVideo = false;
    m_frameCounter = -1;
    m_audioBufferSize = 0;
    m_bufferSeconds[0] = m_bufferSeconds[1] = 0.0;
    m_audioTime = 0.0;
    m_width = 0;
    m_height = 0;
    m_outputStride = 0;
    m_open = false;
}

int ePlayer::DecodePacket(const uint8_t* data, uint8_t* plane, int length)
{
    return m_decoder.Decode(data, length, plane, m_outputStride, m_stats);
}

void ePlayer::UpdateAudio()
{
    const int64_t now = ClockNow();
    const int64_t gap = now - m_lastCounter;
    // A stall or a pause is not played time.
    if (TicksToMs(gap) < kMaxClockGapMs)
        m_clock += gap;
    // Moved on even when the gap was dropped, so a long pause is left out once and counting
    // resumes from now.
    m_lastCounter = now;
    if (!m_sample)
        return;
    Platform::Audio::eSoundSystem& system = GetSoundSystem();
    const int n = system.SampleBufferReady(m_sample);
    // Anything but 0 or 1 names no buffer to fill, and only the clock has moved.
    if (n < 0 || n > 1)
        return;
    m_audioInput.Refill(m_file->Audio());
    const size_t count = std::min(m_audioInput.Available(), size_t(m_audioBufferSize));
    std::memcpy(m_audioBuffers[n].data(), m_audioInput.Data(), count);
    m_audioInput.Consume(count);
    system.LoadSampleBuffer(m_sample, n, m_audioBuffers[n].data(), uint32_t(count));
    system.StartSample(m_sample);
    m_audioTime += m_bufferSeconds[n]; // the buffer that has just played out
    // The measured time gives way to the buffer's own length, which keeps the clock from drifting
    // off the sound: 2.0 s plus 0.48 s measured becomes 2.5 s after a buffer of 0.5 s.
    m_clock = 0;
    m_lastCounter = now;
    m_bufferSeconds[n] = system.SampleBufferMs(m_sample, n) * 0.001;
}

bool ePlayer::DecodeFrame(eSurface& surface)
{
    if (!m_open)
        return false;
    const Gfx::eFormat format = surface.GetFormat();
    if (format != Gfx::FMT_A8R8G8B8 && format != Gfx::FMT_X8R8G8B8) {
        Warn(__LINE__, Core::format("Video \"%1%\": the picture surface is not 32-bit blue, green, red, alpha") %
                           m_name);
        return false;
    }
    if (!surface.Lock())
        return false;
    const bool decoded = DecodeFrame(surface.GetData(), surface.GetPitch(), surface.GetWidth(), surface.GetHeight());
    surface.Unlock();
    return decoded;
}

bool ePlayer::DecodeFrame(uint8_t* pixels, int pitch, int width, int height)
{
    if (!m_open || !pixels)
        return false;
    // A smaller target would be written past its end.
    if (width < m_width || height < m_height || pitch < m_width * 4) {
        Warn(__LINE__, Core::format("Video \"%1%\": a %2% x %3% picture does not fit its %4% x %5% surface") %
                           m_name % m_width % m_height % width % height);
        return false;
    }
    // Taken anew for each picture, since every target may have its own pitch.
    m_outputStride = pitch;
    return DecodeInto(pixels);
}

// Feeds the decoder from the window until it reports a type above 0. Once m_endOfVideo is set,
// each call instead drains one picture the decoder still holds, until it answers with a negative
// value.
bool ePlayer::DecodeInto(uint8_t* plane)
{
    for (;;) {
        if (m_endOfVideo) {
            int calls = 0;
            for (;;) {
                const int answer = DecodePacket(nullptr, plane, -1);
                // Eight drain calls may come back without a picture; the ninth gives up.
                if (answer < 0 || ++calls > kMaxDrainCalls)
                    return false;
                if (m_stats.type > 0)
                    break;
            }
            break;
        }
        if (m_videoInput.Available() <= 1 && m_file->Video().IsEnded())
            return false;
        m_videoInput.Refill(m_file->Video());
        bool failed = false;
        // The type left by the previous picture would otherwise keep the loop below from starting.
        m_stats = eDecodeStats();
        while (m_videoInput.Available() > 1 && m_stats.type <= 0) {
            const int used = DecodePacket(m_videoInput.Data(), plane, int(m_videoInput.Available()));
            if (used == 0) {
                m_endOfVideo = true;
                m_videoInput.Empty();
                break;
            }
            // A negative answer, or more bytes than there were: nothing of the
            // stream can be trusted after it, and the read position never
            // moves backwards.
            if (used < 0 || size_t(used) > m_videoInput.Available()) {
                failed = true;
                break;
            }
            m_videoInput.Consume(size_t(used));
        }
        if (!failed)
            break;
        // The outer loop now runs again and takes the drain branch, so pictures decoded before the
        // damage can still be shown.
        m_videoInput.Empty();
        m_endOfVideo = true;
    }
    // Reached only on success; this count is what moves NextFrameTime on.
    ++m_frameCounter;
    return true;
}

} // namespace Device::Video
