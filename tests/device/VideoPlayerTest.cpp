// The AVI player: the RIFF walk and the chunk readers on tiny hand-made
// files, the files it refuses, pictures of the project's own encoder decoded
// back within the codec's error, the frame timing, the clock with and
// without sound, and the targets it will not write past.
#include "SoundTestFixture.h"

#include "core/eClockTicks.h"
#include "device/eDeviceVideo.h"
#include "eMediaEncoders.h"
#include "io/eIOInit.h"
#include "platform/gfx/eRecordingDevice.h"
#include "render/eRenderDevice.h"
#include "render/eSurface.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace SoundTest {
namespace {

using Device::Video::eAviFile;
using Device::Video::eChunkReader;
using Device::Video::ePlayer;

// ---- hand-made RIFF files ------------------------------------------------------------

std::string U32(uint32_t v)
{
    // RIFF numbers are little-endian: U32(100) is the byte 100 followed by three zeros.
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[size_t(i)] = char(v >> (8 * i) & 0xFF);
    return s;
}

// A chunk with its pad byte when the size is odd; a declared size may lie.
std::string Chunk(const std::string& id, const std::string& payload, int64_t declared = -1)
{
    // Without a declared size the true one is written. A declared size changes only the number:
    // the whole payload is still stored, and the pad byte goes by the payload's real length.
    // Chunk("00dc", "abc") is 4 + 4 + 3 + 1 = 12 bytes with a size field of 3.
    std::string out = id + U32(uint32_t(declared >= 0 ? declared : int64_t(payload.size()))) + payload;
    if (payload.size() & 1)
        out.push_back('\0');
    return out;
}

std::string List(const std::string& type, const std::string& body, int64_t declared = -1)
{
    // The four bytes of the type count towards the list's size, so a declared size has to include
    // them too.
    return Chunk("LIST", type + body, declared);
}

std::string MainHeader(uint32_t streams, uint32_t microSecPerFrame = 40000, uint32_t size = 56)
{
    // Fourteen numbers make the 56 bytes. The tests read back the 40000 microseconds per frame (25
    // frames a second), the 12 frames, the stream count and the 64 x 48 size.
    std::string h = U32(microSecPerFrame) + U32(0) + U32(0) + U32(0x10) + U32(12) + U32(0) + U32(streams) +
                    U32(0) + U32(64) + U32(48) + U32(0) + U32(0) + U32(0) + U32(0);
    // Cuts or extends the header to the wanted size, so a 52-byte header is consistent in itself
    // and only too short.
    h.resize(size, '\0');
    return "avih" + U32(size) + h;
}

std::string Avi(const std::string& beforeMovie, const std::string& movie, uint32_t streams = 2)
{
    // The header list comes first and the movie last; beforeMovie is for whatever a reader has to
    // step over between them. The RIFF size counts the "AVI " type as well.
    const std::string body = "AVI " + List("hdrl", MainHeader(streams)) + beforeMovie + List("movi", movie);
    return "RIFF" + U32(uint32_t(body.size())) + body;
}

std::string ReadAll(eChunkReader& reader, size_t piece = 4096)
{
    std::string out;
    std::string buffer(piece, '\0');
    // A read shorter than asked is taken as the end, so this also requires the reader to carry on
    // over chunk borders: if it stopped at one, the text collected would be too short. With pieces
    // of one byte only a read of 0 ends the loop.
    while (size_t n = reader.Read(buffer.data(), piece)) {
        out.append(buffer, 0, n);
        if (n < piece)
            break;
    }
    return out;
}

// A test card that moves: every frame differs from the one before.
AssetTool::eBgraFrame Card(int i, int width, int height)
{
    AssetTool::eBgraFrame frame(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &frame[(size_t(y) * size_t(width) + size_t(x)) * 4];
            // The 16 x 16 square moves two pixels a frame and starts over before it leaves the
            // picture: at width 64 its left edge is 46 in frame 23 and 0 in frame 24. The width
            // has to be more than 16, or the remainder has no valid divisor.
            const bool square = x >= (i * 2) % (width - 16) && x < (i * 2) % (width - 16) + 16 && y >= 16 && y < 32;
            // The background differs in each channel and stays within a byte at 64 x 48: blue
            // reaches 166, green 154, and red falls to 137.
            p[0] = square ? 230 : uint8_t(40 + x * 2);
            p[1] = square ? 230 : uint8_t(60 + y * 2);
            p[2] = square ? 230 : uint8_t(200 - x);
            p[3] = 255;
        }
    return frame;
}

// The clock source is a plain function, so the time it returns is kept in a global.
int64_t g_now = 0;
int64_t TestClock() { return g_now; }

// Adds to the sound fixture a tick clock that moves only when a test says so, makers of AVI files
// and one picture buffer for decoding. A test usually registers a video, opens a player, then
// alternates Advance with UpdateAudio or Decode.
class VideoPlayer : public SoundFixture
{
protected:
    static constexpr int kWidth = 64, kHeight = 48, kFps = 25;

    void SetUp() override
    {
        SoundFixture::SetUp();
        // Set for each test, since the global still holds the time the previous test reached.
        g_now = 1000000000;
        SetClockSource(&TestClock);
        InitClock(); // a millisecond is a million ticks
    }
    void TearDown() override
    {
        // The clock goes back before the base fixture takes the sound system down, the reverse of
        // SetUp.
        ResetClock();
        SoundFixture::TearDown();
    }
    // Hides the base fixture's Advance: the tick clock and the sound system's clock move together
    // here, and game time stands still.
    void Advance(int ms)
    {
        g_now += int64_t(ms) * 1000000;
        fake.Advance(ms);
    }

    // The project's own AVI of frames cards; with sound, a tone of the same length.
    std::string MakeVideo(int frames, bool sound, std::vector<AssetTool::eBgraFrame>* given = nullptr)
    {
        std::vector<AssetTool::eBgraFrame> cards;
        for (int i = 0; i < frames; ++i)
            cards.push_back(Card(i, kWidth, kHeight));
        std::string error;
        AssetTool::eAviContent avi = AssetTool::XvidAvi(cards, kWidth, kHeight, kFps, 3, error);
        // EXPECT and not ASSERT, because ASSERT cannot leave a function that returns a value.
        EXPECT_EQ(avi.videoFrames.size(), size_t(frames)) << error;
        if (sound) {
            // As many samples as the pictures last: 50 frames at 25 a second are 2 s, or 44100
            // samples.
            std::vector<int16_t> pcm(size_t(22050) * size_t(frames) / kFps);
            // A sine of 0.1 radians per sample, about 351 Hz at 22050 samples a second, well below
            // full volume.
            for (size_t i = 0; i < pcm.size(); ++i)
                pcm[i] = int16_t(std::lround(std::sin(double(i) * 0.1) * 6000.0));
            EXPECT_TRUE(AssetTool::AddMp3Sound(avi, pcm, 1, 22050, 32, error)) << error;
        }
        // The cards as they were before encoding, for comparison with the decoded pictures.
        if (given)
            *given = cards;
        return AssetTool::WriteAvi(avi);
    }

    // The sample that takes the video's sound, among the sound manager's.
    Platform::Audio::eFakeSoundSystem::eFakeSample* QueuedSample()
    {
        // A sample with a decoder is the video's. Null means that there is none, which tests also
        // use to see that the player gave its sample back. The sample belongs to the sound system,
        // so the pointer must not be used once the player is closed or the sound restarted.
        for (auto* sample : fake.Samples())
            if (sample->decoder)
                return sample;
        return nullptr;
    }

    // The project's AVI with sound, opened with the sound manager up and
    // sound buffers of 2048 bytes.
    void OpenWithSound(ePlayer& player, int frames)
    {
        AddFile("/video/voice.avi", MakeVideo(frames, true));
        // The driver has to be up and the buffer size set before Open, because Open already takes
        // the sample and queues its first two buffers.
        Manager().Startup();
        fake.minimumBufferSize = 2048;
        // The name is given without its extension; the player adds ".avi".
        player.Open("/video/voice");
    }

    // The dialog's drawing every 20 ms until the sample has taken the last of
    // the sound (at most 8 s).
    void PlayOutTheSound(ePlayer& player, const Platform::Audio::eFakeSoundSystem::eFakeSample& sample)
    {
        // The limit of 400 steps keeps a sound that never ends from hanging the test; callers
        // assert dataEnded afterwards.
        for (int i = 0; i < 400 && !sample.dataEnded; ++i) {
            Advance(20);
            player.UpdateAudio();
        }
    }
    static uint32_t LoadedBytes(const Platform::Audio::eFakeSoundSystem::eFakeSample& sample)
    {
        // One entry for each load; the empty load that marks the end adds nothing.
        uint32_t total = 0;
        for (uint32_t bytes : sample.loadedBytes)
            total += bytes;
        return total;
    }

    // One 64 x 48 picture of four bytes a pixel, 12288 bytes, overwritten by each Decode.
    std::vector<uint8_t> pixels = std::vector<uint8_t>(size_t(kWidth) * kHeight * 4);
    bool Decode(ePlayer& player) { return player.DecodeFrame(pixels.data(), kWidth * 4, kWidth, kHeight); }
};

TEST_F(VideoPlayer, TheChunkReadersTakeTheirIdsInFileOrder)
{
    // Each case gives the chunks ahead of and inside "movi", and the bytes each reader must
    // deliver once sizes, pad bytes and foreign chunks are taken out.
    const struct
    {
        const char* what;
        std::string before;
        std::string movie;
        uint32_t streams;
        std::string video;
        std::string audio;
    } cases[] = {
        {"odd chunks and their pad bytes", "", Chunk("00dc", "abc") + Chunk("00dc", "defg"), 1, "abcdefg", ""},
        {"interleaved sound", "",
         Chunk("01wb", "xyz") + Chunk("00dc", "12") + Chunk("01wb", "w") + Chunk("00dc", "345"), 2, "12345",
         "xyzw"},
        {"other chunks inside movi", "", Chunk("00dc", "a") + Chunk("02tx", "subtitle") + Chunk("00dc", "b"), 2, "ab",
         ""},
        {"JUNK of odd and even sizes, lists and stray ids before movi",
         Chunk("JUNK", std::string(13, 'j')) + List("INFO", Chunk("ISFT", "tool")) + "idx?" +
             Chunk("JUNK", std::string(6, 'k')),
         Chunk("00dc", "frame"), 2, "frame", ""},
        {"one stream: no sound at all", "", Chunk("01wb", "sound") + Chunk("00dc", "v"), 1, "v", ""},
        {"no stream: no video either", "", Chunk("00dc", "v"), 0, "", ""},
        {"an empty chunk", "", Chunk("00dc", "") + Chunk("00dc", "x"), 1, "x", ""},
    };
    for (const auto& c : cases) {
        // The same name is registered for each case, so the test relies on the newest registration
        // being the one that is opened.
        AddFile("/video/case.avi", Avi(c.before, c.movie, c.streams));
        eAviFile file("/video/case.avi");
        ASSERT_TRUE(file.IsValid()) << c.what << ": " << file.GetError();
        EXPECT_EQ(file.GetHeader().streams, c.streams);
        EXPECT_EQ(file.Video().width, 64);
        // The 12 comes from the header; the chunks are not counted.
        EXPECT_EQ(file.Video().totalFrames, 12);
        EXPECT_FLOAT_EQ(file.Video().frameRate, 25.0f);
        // Single bytes make reads stop and resume at every position, chunk borders and pad bytes
        // included.
        EXPECT_EQ(ReadAll(file.Video(), 1), c.video) << c.what << ", a byte at a time";
        EXPECT_TRUE(file.Video().IsEnded());
        // The video reader is at its end by now, and the sound must still come from its own
        // beginning: the two readers keep separate positions.
        EXPECT_EQ(ReadAll(file.Audio()), c.audio) << c.what;

        // The first file's readers are used up. Pieces of three bytes cross chunk borders: "abc"
        // and "defg" arrive as "abc", "def", "g".
        eAviFile again("/video/case.avi");
        EXPECT_EQ(ReadAll(again.Video(), 3), c.video) << c.what << ", three bytes at a time";
    }
}

TEST_F(VideoPlayer, ATruncatedFileEndsItsReader)
{
    // The last chunk says 100 bytes; the file ends ten bytes into it.
    std::string file = Avi("", Chunk("00dc", "whole") + Chunk("01wb", "s") + "00dc" + U32(100) + "0123456789");
    AddFile("/video/cut.avi", file);
    eAviFile avi("/video/cut.avi");
    ASSERT_TRUE(avi.IsValid()) << avi.GetError();
    char buffer[64];
    // One read joins the 5 bytes of "whole" and the 10 that are left of the cut chunk, stepping
    // over the sound chunk between them.
    EXPECT_EQ(avi.Video().Read(buffer, sizeof buffer), 15u);
    EXPECT_EQ(std::string(buffer, 15), "whole0123456789");
    EXPECT_TRUE(avi.Video().IsEnded());
    EXPECT_EQ(avi.Video().Read(buffer, sizeof buffer), 0u);
    // A "movi" list that runs past the end is the same cut file.
    AddFile("/video/long.avi", Avi("", "", 2).substr(0, 0) + "RIFF" + U32(9000) + "AVI " +
                                   List("hdrl", MainHeader(2)) + "LIST" + U32(9000) + "movi" +
                                   Chunk("00dc", "abc") + Chunk("01wb", "xy") + "00dc" + U32(50) + "de");
    eAviFile cutMovie("/video/long.avi");
    ASSERT_TRUE(cutMovie.IsValid()) << cutMovie.GetError();
    // The last chunk claims 50 bytes and has two, so the video is "abc" and "de".
    EXPECT_EQ(ReadAll(cutMovie.Video()), "abcde");
    EXPECT_EQ(ReadAll(cutMovie.Audio()), "xy");
    // A chunk whose size runs past the end, before the wanted one, ends it too.
    AddFile("/video/skip.avi", Avi("", Chunk("01wb", "abc", 5000) + Chunk("00dc", "lost")));
    eAviFile skip("/video/skip.avi");
    // Stepping over the sound chunk's claimed 5000 bytes leads past the end, so "lost" is not
    // found although its bytes are there.
    EXPECT_EQ(ReadAll(skip.Video()), "");
    EXPECT_TRUE(skip.Video().IsEnded());
}

TEST_F(VideoPlayer, FilesThatAreNoPlayableAviAreRefusedWithTheReason)
{
    const std::string movie = List("movi", Chunk("00dc", "x"));
    const std::string header = List("hdrl", MainHeader(1));
    // Writes the true size around a body, so that the RIFF size is not a second defect beside the
    // one a case is about.
    const auto riff = [](const std::string& body) { return "RIFF" + U32(uint32_t(body.size())) + body; };
    // The reason is a part of the expected message. In the case of the header list declared as 60
    // bytes, the type takes 4 and the chunk's id and size 8, which leaves 48 of the header's 56. A
    // list or JUNK chunk that runs past the end hides the good "movi" behind it.
    const struct
    {
        const char* what;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"short", "RIFF", "shorter than an AVI header"},
        {"wave", riff("WAVE" + std::string(40, '\0')), "no AVI file"},
        {"not riff", "RIFX" + riff("AVI " + header + movie).substr(4), "no RIFF file"},
        {"52-byte header", riff("AVI " + List("hdrl", MainHeader(1, 40000, 52)) + movie), "not 56 bytes"},
        {"header list past the end", riff("AVI " + List("hdrl", MainHeader(1), 5000) + movie), "runs past the end"},
        {"header list too small for its header", riff("AVI " + List("hdrl", MainHeader(1), 60) + movie),
         "not 56 bytes"},
        {"no movi", riff("AVI " + header + List("INFO", "abcd")), "no \"movi\" list"},
        {"movi too short for its type", riff("AVI " + header + List("movi", Chunk("00dc", "x"), 3)),
         "no \"movi\" list"},
        {"an INFO list past the end", riff("AVI " + header + List("INFO", "abcd", 9000) + movie),
         "no \"movi\" list"},
        {"JUNK past the end", riff("AVI " + header + Chunk("JUNK", "ab", 7000) + movie), "no \"movi\" list"},
        {"no frame time", riff("AVI " + List("hdrl", MainHeader(1, 0)) + movie), "no time per frame"},
    };
    for (const auto& c : cases) {
        AddFile("/video/bad.avi", c.bytes);
        eAviFile file("/video/bad.avi");
        EXPECT_FALSE(file.IsValid()) << c.what;
        EXPECT_NE(file.GetError().find(c.reason), std::string::npos) << c.what << ": " << file.GetError();
    }
    eAviFile missing("/video/none.avi");
    EXPECT_EQ(missing.GetError(), "the file does not exist");

    // The player says which file and why, and stays closed.
    TestSupport::LogCapture log;
    ePlayer player;
    player.Open("/video/none");
    EXPECT_FALSE(player.IsOpen());
    EXPECT_TRUE(log.Contains("Video \"/video/none.avi\" cannot play: the file does not exist", 2));
    // A well-formed AVI whose video bytes are no MPEG-4, so the refusal has to come from the
    // player and not from the file's checks.
    AddFile("/video/novol.avi", Avi("", Chunk("00dc", std::string(64, '\x42'))));
    player.Open("/video/novol");
    EXPECT_FALSE(player.IsOpen());
    EXPECT_TRUE(log.Contains("its video does not begin with an MPEG-4 header", 2));
    // A player that failed to open answers false.
    EXPECT_FALSE(Decode(player));
}

TEST_F(VideoPlayer, PicturesDecodeBackToWhatTheEncoderWasGiven)
{
    std::vector<AssetTool::eBgraFrame> given;
    AddFile("/video/card.avi", MakeVideo(30, false, &given));
    ePlayer player;
    player.Open("/video/card");
    ASSERT_TRUE(player.IsOpen());
    EXPECT_EQ(player.FrameSize(), Point2i(kWidth, kHeight));
    EXPECT_FLOAT_EQ(player.FrameRate(), 25.0f);
    EXPECT_FALSE(player.HasSound());
    // The counter is the index of the last decoded picture, hence -1 before the first.
    EXPECT_EQ(player.FrameCounter(), -1);
    for (size_t f = 0; f < given.size(); ++f) {
        ASSERT_TRUE(Decode(player)) << f;
        EXPECT_EQ(player.FrameCounter(), int(f));
        // The mean is taken over the colour bytes alone, three quarters of the buffer: 9216 of
        // 12288. The worst single byte has a limit of its own, since a small damaged spot would
        // hardly move the mean.
        double total = 0.0;
        int worst = 0;
        for (size_t i = 0; i < pixels.size(); ++i) {
            if (i % 4 == 3)
                continue; // alpha is the decoder's own
            const int d = std::abs(int(pixels[i]) - int(given[f][i]));
            total += d;
            worst = std::max(worst, d);
        }
        // Quantiser 3 of MPEG-4 with 4:2:0 chroma: small errors, larger only
        // at the square's coloured edges.
        EXPECT_LT(total / (double(pixels.size()) * 0.75), 4.0) << "frame " << f;
        EXPECT_LT(worst, 120) << "frame " << f;
    }
    EXPECT_FALSE(Decode(player)) << "no thirty-first picture";
    EXPECT_FALSE(Decode(player));
    // Calls that find no picture do not move the counter.
    EXPECT_EQ(player.FrameCounter(), 29);
    player.Close();
    EXPECT_FALSE(player.IsOpen());
    EXPECT_EQ(player.FrameSize(), Point2i(0, 0));
}

TEST_F(VideoPlayer, AVideoCutShortPlaysItsPicturesUpToTheCut)
{
    const std::string whole = MakeVideo(20, true);
    // The chunks lie between the "movi" type and the index that follows the list; both positions
    // are needed to place the cuts and to count frames.
    const size_t movie = whole.find("movi");
    const size_t index = whole.find("idx1");
    ASSERT_NE(movie, std::string::npos);
    ASSERT_NE(index, std::string::npos);
    // The pictures whose chunks lie wholly before each cut.
    const auto wholeFrames = [&](size_t cut) {
        int frames = 0;
        // Walks the chunks from just behind the type while a whole chunk header fits before the
        // index. A chunk of 5 bytes moves the position by 8 + 5 + 1 = 14, pad byte included.
        for (size_t at = movie + 4; at + 8 <= index;) {
            uint32_t size = 0;
            // Copied because the size may lie at any address; this reads it correctly on a
            // little-endian machine.
            std::memcpy(&size, whole.data() + at + 4, 4);
            if (whole.compare(at, 4, "00dc") == 0 && at + 8 + size <= cut)
                ++frames;
            at += 8 + size + (size & 1);
        }
        return frames;
    };
    // Started before the players open, or they would have no sound.
    Manager().Startup();
    // One byte before the index, halfway through the movie data, and a quarter of the way.
    for (const size_t cut : {index - 1, (movie + index) / 2, movie + (index - movie) / 4}) {
        AddFile("/video/cut.avi", whole.substr(0, cut));
        ePlayer player;
        player.Open("/video/cut");
        ASSERT_TRUE(player.IsOpen()) << "cut at " << cut;
        EXPECT_TRUE(player.HasSound());
        int frames = 0;
        // The limit of 100 ends the loop if the player keeps reporting pictures; the upper bound
        // below then fails.
        while (Decode(player) && frames < 100)
            ++frames;
        // The picture the cut went through may still come out, in part, and
        // the call whose leftover bytes the decoder takes none of counts too.
        EXPECT_GE(frames, wholeFrames(cut)) << "cut at " << cut;
        EXPECT_LE(frames, wholeFrames(cut) + 2) << "cut at " << cut;
        EXPECT_FALSE(Decode(player));
    }
}

TEST_F(VideoPlayer, PicturesGoIntoA32BitSurfaceThatFitsThem)
{
    AddFile("/video/card.avi", MakeVideo(2, false));
    Gfx::eRecordingDevice device;
    eRenderDevice wrapper(&device, nullptr);
    // Installed before the surfaces are made. The block that follows makes sure that surfaces and
    // player are gone before the device is taken away.
    SetRenderDevice(&wrapper);
    {
        eRefPtr<::eSurface> surface = eRefPtr<::eSurface>::Adopt(new ::eSurface({80, 60}, 0, 2 | 0x80));
        eRefPtr<::eSurface> small = eRefPtr<::eSurface>::Adopt(new ::eSurface({32, 48}, 0, 2 | 0x80));
        // The checks below address four bytes a pixel, blue first, which this format guarantees.
        ASSERT_EQ(surface->GetFormat(), Gfx::FMT_A8R8G8B8);
        ePlayer player;
        player.Open("/video/card");
        ASSERT_TRUE(player.IsOpen());
        const int locks = surface->GetLockCount();
        TestSupport::LogCapture log;
        // The small surface is high enough but only half as wide as the picture. It is refused
        // before anything is decoded: the counter stays at -1, and the next call still delivers
        // the first picture.
        EXPECT_FALSE(player.DecodeFrame(*small));
        EXPECT_TRUE(log.Contains("a 64 x 48 picture does not fit its 32 x 48 surface", 2));
        EXPECT_EQ(player.FrameCounter(), -1);
        ASSERT_TRUE(player.DecodeFrame(*surface));
        EXPECT_EQ(surface->GetLockCount(), locks) << "unlocked again";
        // The pixels are read only between Lock and Unlock. In the first card the square covers x
        // 0 to 15 and y 16 to 31, and the first address below, 8 pixels into row 24, lies inside
        // it.
        surface->Lock();
        // Pixel (40, 24) of the first card is inside the white square.
        const uint8_t* p = surface->GetData() + 24 * surface->GetPitch() + 8 * 4;
        EXPECT_NEAR(p[0], 230, 12);
        EXPECT_NEAR(p[1], 230, 12);
        EXPECT_NEAR(p[2], 230, 12);
        // Column 40 of row 4 is background: blue 40 + 2 * 40 = 120 and red 200 - 40 = 160.
        const uint8_t* q = surface->GetData() + 4 * surface->GetPitch() + 40 * 4;
        EXPECT_NEAR(q[0], 40 + 80, 12);
        EXPECT_NEAR(q[2], 200 - 40, 12);
        surface->Unlock();
    }
    SetRenderDevice(nullptr);
}

TEST_F(VideoPlayer, At25FramesASecondFrame26IsDueOncePlaybackPassesOneSecond)
{
    AddFile("/video/card.avi", MakeVideo(30, false));
    ePlayer player;
    player.Open("/video/card");
    ASSERT_TRUE(player.IsOpen());
    // The video dialog's rule, every 5 ms from 2 ms on (off the frame times).
    std::vector<int> decodedAtMs;
    // The times are 0, 2, 7, 12 and so on. From 2 on they are never a multiple of 5, so never
    // exactly a multiple of the 40 ms frame time, where rounding could decide the comparison. The
    // Advance at the end of the loop takes the same step.
    for (int ms = 0; ms <= 1100; ms += ms == 0 ? 2 : 5) {
        player.UpdateAudio();
        if (player.NextFrameTime() < player.CurrentTime()) {
            ASSERT_TRUE(Decode(player));
            decodedAtMs.push_back(ms);
        }
        Advance(ms == 0 ? 2 : 5);
    }
    // The expected times fit a picture that is due once the clock passes FrameCounter() times 40
    // ms: -40 before the first, 0 before the second, 40 before the third, 1000 before the one at
    // index 26.
    ASSERT_GE(decodedAtMs.size(), 28u);
    EXPECT_EQ(decodedAtMs[0], 0) << "the first picture at once";
    EXPECT_EQ(decodedAtMs[1], 2) << "the second once any time has passed";
    EXPECT_EQ(decodedAtMs[2], 42);
    EXPECT_EQ(decodedAtMs[25], 962) << "frame 25 after 0.96 s";
    EXPECT_EQ(decodedAtMs[26], 1002) << "frame 26 once the time passes 1 s";
}

TEST_F(VideoPlayer, AStallDoesNotAdvanceASilentVideosClock)
{
    AddFile("/video/card.avi", MakeVideo(5, false));
    ePlayer player;
    player.Open("/video/card");
    ASSERT_TRUE(player.IsOpen());
    // Steps of 300 and 399 ms count in full, one of 500 ms counts for nothing. The clock ends at
    // 0.3 + 0.399 = 0.699 s.
    Advance(300);
    player.UpdateAudio();
    EXPECT_DOUBLE_EQ(player.CurrentTime(), 0.3);
    Advance(500); // a stall
    player.UpdateAudio();
    EXPECT_DOUBLE_EQ(player.CurrentTime(), 0.3);
    Advance(399);
    player.UpdateAudio();
    EXPECT_DOUBLE_EQ(player.CurrentTime(), 0.699);
}

TEST_F(VideoPlayer, WithSoundTheFinishedBuffersDriveTheClock)
{
    ePlayer player;
    OpenWithSound(player, 50);
    ASSERT_TRUE(player.IsOpen());
    ASSERT_TRUE(player.HasSound());
    auto* sample = QueuedSample();
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->loadedBytes, (std::vector<uint32_t>{2048, 2048})) << "both buffers queued at the open";
    EXPECT_TRUE(sample->started);
    const int first = sample->bufferMs[0];
    const int second = sample->bufferMs[1];
    // 2048 bytes at 32 kbit/s: about half a second each.
    EXPECT_GT(first, 400);
    EXPECT_GT(second, 400);
    EXPECT_DOUBLE_EQ(player.CurrentTime(), 0.0);

    // Drawn every 20 ms.
    for (int left = first - 10; left > 0; left -= 20) {
        // The last step is cut so that the sum is exactly first - 10. If first were 512, 25 steps
        // of 20 ms and one of 2 ms would make 502.
        Advance(std::min(20, left));
        player.UpdateAudio();
    }
    EXPECT_NEAR(player.CurrentTime(), (first - 10) * 0.001, 1e-9) << "real time while the first buffer plays";
    Advance(10);
    player.UpdateAudio();
    EXPECT_DOUBLE_EQ(player.CurrentTime(), first * 0.001) << "the first buffer has played: the clock starts over";
    // The finished buffer has been filled again, the third load.
    EXPECT_EQ(sample->loadedBytes.size(), 3u);
    Advance(100);
    player.UpdateAudio();
    EXPECT_DOUBLE_EQ(player.CurrentTime(), first * 0.001 + 0.1);

    // To the end of the sound: the data runs out, a last empty load, and
    // then real time alone.
    PlayOutTheSound(player, *sample);
    ASSERT_TRUE(sample->dataEnded);
    EXPECT_EQ(sample->loadedBytes.back(), 0u);
    // Added up now, because the sample is gone after Close. Two seconds at 32 kbit/s are about
    // 8000 bytes, which the limit of 7000 at the end allows for.
    const uint32_t total = LoadedBytes(*sample);
    const double before = player.CurrentTime();
    EXPECT_GT(before, 1.5);
    // Short enough not to be taken for a stall.
    Advance(300);
    player.UpdateAudio();
    EXPECT_NEAR(player.CurrentTime(), before + 0.3, 1e-9) << "after the sound the clock runs on";
    player.Close();
    EXPECT_EQ(QueuedSample(), nullptr) << "the sample went with the player";
    EXPECT_GT(total, 7000u) << "every sound chunk reached the sample";
}

TEST_F(VideoPlayer, ASoundRestartGivesThePlayingVideoANewSampleThatPlaysOn)
{
    ePlayer player;
    // 100 frames give 4 s of sound, enough to be left over after the restart.
    OpenWithSound(player, 100);
    ASSERT_TRUE(player.HasSound());
    auto* before = QueuedSample();
    ASSERT_NE(before, nullptr);
    // 600 ms in: the first buffer has played, the next two are queued.
    for (int i = 0; i < 30; ++i) {
        Advance(20);
        player.UpdateAudio();
    }
    ASSERT_EQ(before->loadedBytes.size(), 3u);
    // All numbers needed from the old sample are copied here, since the pointer is of no use after
    // Restart.
    uint32_t fed = LoadedBytes(*before);
    const double played = player.CurrentTime();
    const double queued = (before->bufferMs[0] + before->bufferMs[1]) * 0.001;
    // The part of the second buffer already played. With buffers of 512 ms, 0.6 s played leaves
    // 0.088 s heard and 1.024 s queued, so the clock is expected at 0.6 - 0.088 + 1.024 = 1.536 s,
    // the length of three buffers.
    const double heard = played - before->bufferMs[0] * 0.001;

    Restart();
    ASSERT_TRUE(player.HasSound());
    auto* after = QueuedSample();
    ASSERT_NE(after, nullptr) << "a sample of the new driver";
    EXPECT_EQ(fake.Samples().count(after), 1u);
    EXPECT_EQ(after->loadedBytes, (std::vector<uint32_t>{2048, 2048})) << "both buffers queued again";
    EXPECT_TRUE(after->started);
    // The dropped buffers are never heard: the clock stands where the new
    // sound begins, past them.
    EXPECT_NEAR(player.CurrentTime(), played - heard + queued, 1e-9);

    PlayOutTheSound(player, *after);
    ASSERT_TRUE(after->dataEnded);
    fed += LoadedBytes(*after);
    // Every sound byte went to one sample or the other, none twice.
    eAviFile file("/video/voice.avi");
    // A second reader over the same file gives the true number of sound bytes to compare with.
    const size_t total = ReadAll(file.Audio()).size();
    EXPECT_EQ(size_t(fed), total);
    player.Close();
    EXPECT_EQ(QueuedSample(), nullptr);

    // A driver that closes for good leaves the video silent, and safe to play on.
    player.Open("/video/voice");
    ASSERT_TRUE(player.HasSound());
    // The driver goes while the video is open; only the sound is lost, and clock and pictures go
    // on.
    Manager().Shutdown();
    EXPECT_FALSE(player.HasSound());
    Advance(20);
    player.UpdateAudio();
    EXPECT_TRUE(Decode(player));
    player.Close();
}

TEST_F(VideoPlayer, WithoutASoundDriverOrDecoderTheVideoPlaysSilent)
{
    AddFile("/video/voice.avi", MakeVideo(10, true));
    ePlayer player;
    // The manager has not been started yet, so this first Open finds no driver.
    player.Open("/video/voice");
    EXPECT_TRUE(player.IsOpen());
    EXPECT_FALSE(player.HasSound()) << "no driver is open";
    Manager().Startup();
    fake.hasMp3Provider = false;
    // Opened again without a Close: the same player takes the video afresh, now with a driver but
    // without a decoder for its sound.
    player.Open("/video/voice");
    EXPECT_TRUE(player.IsOpen());
    EXPECT_FALSE(player.HasSound());
    EXPECT_EQ(QueuedSample(), nullptr);
    EXPECT_TRUE(Decode(player));
}

TEST_F(VideoPlayer, GarbageAfterTheHeaderEndsTheVideoInBoundedSteps)
{
    std::string error;
    // One good picture in front, since the player refuses a video that does not begin with an
    // MPEG-4 header.
    const std::vector<std::string> frames =
        AssetTool::EncodeXvid({Card(0, kWidth, kHeight)}, kWidth, kHeight, kFps, 3, error);
    ASSERT_EQ(frames.size(), 1u) << error;
    std::string small = Chunk("00dc", frames[0]);
    // Twenty chunks of 37 to 246 bytes, each filled with a single value from 0xA5 to 0xB8.
    for (int i = 0; i < 20; ++i)
        small += Chunk("00dc", std::string(size_t(37 + i * 11), char(0xA5 + i)));
    // More than a whole video input: packets run to the end of the buffer
    // (inside it and its zero tail, which valgrind confirms).
    std::string large = Chunk("00dc", frames[0]);
    // 655360 bytes in ten chunks, filled with 0x01 and 0xFF in turn.
    for (int i = 0; i < 10; ++i)
        large += Chunk("00dc", std::string(65536, char(i % 2 ? 0xFF : 0x01)));
    for (const std::string* movie : {&small, &large}) {
        AddFile("/video/garbage.avi", Avi("", *movie, 1));
        ePlayer player;
        player.Open("/video/garbage");
        ASSERT_TRUE(player.IsOpen());
        int calls = 0;
        // The limit turns a decoder that makes no progress into a failed check below instead of an
        // endless loop.
        while (Decode(player) && calls < 1000)
            ++calls;
        EXPECT_GE(calls, 1) << "the good picture";
        EXPECT_LT(calls, movie == &small ? 100 : 1000);
        EXPECT_FALSE(Decode(player));
    }
}

TEST_F(VideoPlayer, AFullInputBufferEndsInZeroBytesForTheDecodersReadAhead)
{
    // The data has no zero byte, so leftover data in the tail cannot pass for zeros. 10000 bytes
    // are enough to fill the 4096-byte buffer twice.
    AddFile("/video/full.avi", Avi("", Chunk("00dc", std::string(10000, '\xA5')), 1));
    eAviFile file("/video/full.avi");
    ASSERT_TRUE(file.IsValid());
    Device::Video::eInputBuffer input;
    input.Allocate(4096);
    // The kReadAhead bytes behind the data belong to the buffer, so the decoder may read them, and
    // they must be zero after each filling.
    const auto zeroTail = [&input] {
        const uint8_t* end = input.Data() + input.Available();
        return std::all_of(end, end + Device::Video::eInputBuffer::kReadAhead, [](uint8_t b) { return b == 0; });
    };
    input.Fill(file.Video());
    ASSERT_EQ(input.Available(), 4096u);
    EXPECT_EQ(input.Data()[4095], 0xA5);
    EXPECT_TRUE(zeroTail());
    // 1096 bytes stay and the refill adds 3000. The file has given 7096 of its 10000 bytes by
    // then, so the buffer is full because of its size and not because the data ran out.
    input.Consume(3000);
    EXPECT_TRUE(input.Refill(file.Video()));
    ASSERT_EQ(input.Available(), 4096u) << "full again after the refill";
    EXPECT_EQ(input.Data()[4095], 0xA5);
    EXPECT_TRUE(zeroTail());
    // The capacity is the size asked for; the zero tail comes on top of it.
    EXPECT_EQ(input.Capacity(), 4096u);
}

TEST_F(VideoPlayer, TheShippedVideosPlayToTheEnd)
{
    // Reads the real resource folder of the source tree, so the tree has to be there when the test
    // runs.
    IO::MountFolder(std::string(TARRINE_SOURCE_DIR) + "/data/resource", "resource/");
    Manager().Startup();
    // These numbers describe the video files themselves; a replaced video needs its row changed
    // with it.
    const struct
    {
        const char* name;
        int frames;
        bool sound;
    } videos[] = {{"/video/logo", 25, false}, {"/video/briefing", 50, true}};
    for (const auto& v : videos) {
        ePlayer player;
        player.Open(v.name);
        ASSERT_TRUE(player.IsOpen()) << v.name;
        EXPECT_EQ(player.FrameSize(), Point2i(64, 48));
        EXPECT_EQ(player.HasSound(), v.sound) << v.name;
        int frames = 0;
        // Decoded without regard to the clock: DecodeFrame delivers the next picture whether or
        // not it is due.
        while (Decode(player))
            ++frames;
        EXPECT_EQ(frames, v.frames) << v.name;
    }
}

} // namespace
} // namespace SoundTest
