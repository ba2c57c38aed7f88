// Sound buffers: reading wave files, the sample handles of 2-D and 3-D
// buffers, the 3-D pool and the compressor.
#include "SoundTestFixture.h"

#include "io/resource/eResource.h"

namespace SoundTest {
namespace {

using Platform::Audio::eFakeSoundSystem;

// Gives the tests loaded buffers and a typed view of the fake driver's samples. Most tests copy a
// loaded buffer into a voice of their own and play that, as the copy shares the wave data.
class SoundBuffers : public SoundFixture
{
protected:
    // A started manager over the fake, with a loaded buffer of the given file.
    eRefPtr<eBuffer> Loaded(const std::string& name, const std::string& bytes)
    {
        AddFile(name, bytes);
        // Adopt takes over the reference that Create returns. The cast relies on the name leading
        // to a sound buffer, so tests pass names ending in .wav.
        return eRefPtr<eBuffer>::Adopt(static_cast<eBuffer*>(eResource::Create(name)));
    }
    // Loaded does not start the manager itself. A test that needs wave data calls this first,
    // since a buffer loaded without an open driver reads nothing.
    void Start() { Manager().Startup(); }
    eFakeSoundSystem::eFakeSample* SampleOf(const eBuffer& buffer)
    {
        // The cast holds because the handles come from the fake driver. A buffer without a handle
        // gives null, which the cast keeps.
        return static_cast<eFakeSoundSystem::eFakeSample*>(buffer.GetSample());
    }
};

TEST_F(SoundBuffers, WaveDataIsReadOnlyWithAnOpenDriverAndSharedByCopies)
{
    eRefPtr<eBuffer> silent = Loaded("/sound/a.wav", WaveOfMs(10));
    EXPECT_EQ(silent->GetFile(), nullptr) << "no driver: nothing read";

    Start();
    eRefPtr<eBuffer> heard = Loaded("/sound/b.wav", WaveOfMs(250));
    ASSERT_NE(heard->GetFile(), nullptr);
    // The wave has one byte for each sample, so 250 data bytes are 250 samples; the 44 bytes in
    // front of them are the header.
    EXPECT_EQ(heard->GetSampleCount(), 250u);
    EXPECT_EQ(heard->GetFile()->size, 44u + 250u) << "the whole file is kept";
    // The driver's description points into the kept file and owns no copy, so the file block must
    // live as long as the description is used.
    EXPECT_EQ(heard->GetFile()->info.data, heard->GetFile()->data.get() + 44);

    eBuffer copy;
    copy.CopyFrom(*heard, 0);
    EXPECT_EQ(copy.GetFile(), heard->GetFile());
    EXPECT_EQ(copy.GetSampleCount(), 250u);
    EXPECT_EQ(heard->GetFile()->GetRefCount(), 2);
    copy.ReleaseSound();
    EXPECT_EQ(copy.GetFile(), nullptr);
    EXPECT_EQ(heard->GetFile()->GetRefCount(), 1);
    // Counted after the copy has let go, so the one more expected below comes from the last
    // reference.
    const int forgotten = fake.ForgottenInfos();
    heard->ReleaseSound();
    EXPECT_EQ(fake.ForgottenInfos(), forgotten + 1) << "the last reference frees the data and its driver buffer";
}

TEST_F(SoundBuffers, AFileThatIsNoPlayableWaveIsAWarningNamingIt)
{
    Start();
    TestSupport::LogCapture log;
    // The length is given because the text contains zero bytes and would otherwise end at the
    // first one. The 20 bytes are a valid RIFF header of 12 and an empty LIST chunk of 8; the size
    // field of 12 is the 20 less the first 8. What is missing is the format chunk.
    eRefPtr<eBuffer> bad = Loaded("/sound/bad.wav", std::string("RIFF\x0c\0\0\0WAVELIST\0\0\0\0", 20));
    EXPECT_EQ(bad->GetFile(), nullptr);
    EXPECT_EQ(bad->GetSampleCount(), 0u);
    EXPECT_TRUE(log.Contains("Sound file '/sound/bad.wav' plays nothing: no format chunk", 2));

    eBuffer voice;
    voice.CopyFrom(*bad, 0);
    voice.Start(false);
    EXPECT_EQ(voice.GetSample(), nullptr) << "a silent buffer takes no handle";
}

TEST_F(SoundBuffers, VolumeIsClampedToTheUnitRange)
{
    Start();
    eRefPtr<eBuffer> loaded = Loaded("/sound/a.wav", WaveOfMs(100));
    eBuffer voice;
    voice.CopyFrom(*loaded, 0);
    voice.Set2D(true);
    voice.AcquireHandle();
    ASSERT_NE(SampleOf(voice), nullptr);
    // Values outside 0 to 1 go to the nearer end and those inside pass unchanged, so the exact
    // comparison of floats works. Both channels get the same level, since no panning is set.
    const struct
    {
        float given, applied;
    } cases[] = {{1.5f, 1.0f}, {-0.2f, 0.0f}, {0.3f, 0.3f}, {1.0f, 1.0f}};
    for (const auto& c : cases) {
        voice.SetRawVolume(c.given);
        EXPECT_EQ(voice.GetLevel(), c.applied) << c.given;
        EXPECT_EQ(SampleOf(voice)->left, c.applied) << c.given;
        EXPECT_EQ(SampleOf(voice)->right, c.applied) << c.given;
    }
    voice.ReleaseSound();
}

TEST_F(SoundBuffers, APositionWaitsForTheStartAndFollowsAtOnceWhilePlaying)
{
    Start();
    eRefPtr<eBuffer> loaded = Loaded("/sound/a.wav", WaveOfMs(100));
    eBuffer voice;
    voice.CopyFrom(*loaded, 0);
    voice.SetDistances(40.0f, 0.0f);
    voice.SetPosition(Vector3(1, 2, 3));
    // Without a handle there is no sample to place, so the position is kept in the buffer and
    // marked as pending; Start passes it on and clears the mark.
    EXPECT_TRUE(voice.GetFlags() & eBuffer::FlagPositionPending);
    voice.Start(false);
    eFakeSoundSystem::eFakeSample* sample = SampleOf(voice);
    ASSERT_NE(sample, nullptr);
    EXPECT_TRUE(sample->positioned);
    EXPECT_EQ(sample->x, 1.0f);
    EXPECT_EQ(sample->z, 3.0f);
    EXPECT_EQ(sample->minimum, 40.0f);
    EXPECT_EQ(sample->maximum, 1e38f) << "the play path leaves the maximum unlimited";
    EXPECT_FALSE(voice.GetFlags() & eBuffer::FlagPositionPending);
    // While playing, a new position goes to the driver at once, as exactly one more call. The
    // count is taken here because Start has already made calls.
    const int calls = sample->positionsSet;
    voice.SetPosition(Vector3(7, 8, 9));
    EXPECT_EQ(sample->positionsSet, calls + 1);
    EXPECT_EQ(sample->y, 8.0f);

    voice.Stop();
    EXPECT_EQ(voice.GetSample(), nullptr);
    EXPECT_EQ(SamplePoolSize(), size_t(GetBufferCount())) << "the handle went back to the pool";
    voice.SetPosition(Vector3(4, 4, 4));
    EXPECT_TRUE(voice.GetFlags() & eBuffer::FlagPositionPending) << "stopped: kept for the next start";
    voice.ReleaseSound();
}

TEST_F(SoundBuffers, ThePoolIsSizedByTheDriverMaximum)
{
    // A known maximum of 24 holds the wanted 32 down to 20, so the pool does not take every handle
    // the driver has. A negative count becomes 0.
    const struct
    {
        bool known;
        int maximum, wanted, limit, pool;
    } cases[] = {
        {true, 24, 32, 1 << 20, 20},
        {true, 24, -3, 1 << 20, 0},
        {true, 0, 8, 1 << 20, 8},     // a maximum of 0 says nothing
        {false, 24, 30, 1 << 20, 30}, // nor does a failed query
        {true, 64, 16, 5, 5},         // handles the driver refuses are skipped
    };
    for (const auto& c : cases) {
        fake.maximumKnown = c.known;
        fake.maximumSamples = c.maximum;
        fake.handleLimit = c.limit;
        SetBufferCount(c.wanted);
        Manager().OpenDriver();
        AllocateSamplePool();
        EXPECT_EQ(SamplePoolSize(), size_t(c.pool)) << c.maximum << " " << c.wanted;
        // The count is written back as the number of handles really obtained: with 16 wanted and 5
        // granted it reads 5.
        EXPECT_EQ(GetBufferCount(), c.pool);
        for (auto* sample : fake.Samples())
            EXPECT_EQ(sample->playbackRate, GetOutputRate());
        ReleaseSamplePool();
        EXPECT_TRUE(fake.Samples().empty());
        Manager().CloseDriver();
    }
}

TEST_F(SoundBuffers, AnEmptyPoolLeavesA3DBufferMarkedPlayingWithoutASample)
{
    // Set before Start because starting the manager fills the pool.
    fake.handleLimit = 0;
    Start();
    ASSERT_EQ(SamplePoolSize(), 0u);
    eRefPtr<eBuffer> loaded = Loaded("/sound/a.wav", WaveOfMs(100));
    eBuffer voice;
    voice.CopyFrom(*loaded, 0);
    TestSupport::LogCapture log;
    voice.Start(true);
    // The flag says that Start was called and Stop was not; IsPlaying also needs a sample, so the
    // two differ when the pool is empty.
    EXPECT_TRUE(voice.HasPlayingFlag());
    EXPECT_EQ(voice.GetSample(), nullptr);
    EXPECT_FALSE(voice.IsPlaying());
    EXPECT_TRUE(log.Lines().empty()) << "no message for the pool";
    voice.Stop();
    EXPECT_FALSE(voice.HasPlayingFlag());

    // A 2-D buffer does not draw on the pool but asks the driver for a handle, and a refusal there
    // is logged.
    voice.Set2D(true);
    voice.Start(false);
    EXPECT_TRUE(log.Contains("No more MSS 2D sample handles available (eDeviceSoundBuffer, 184)", 2));
    voice.ReleaseSound();
}

TEST_F(SoundBuffers, TheCompressorFollowsItsVariables)
{
    // A mix of 0, or one as small as 0.000001, attaches no filter, and neither does a driver
    // without the compressor; both stay silent. A property the driver refuses is logged, but the
    // filter stays attached and the remaining properties are still set.
    const struct
    {
        float mix;
        bool hasFilter;
        const char* failing;
        bool attached;
        size_t properties;
        const char* logged;
    } cases[] = {
        {1.0f, true, "", true, 3, nullptr},
        {0.0f, true, "", false, 0, nullptr},
        {0.000001f, true, "", false, 0, nullptr},
        {1.0f, false, "", false, 0, nullptr},
        {0.5f, true, "Compressor Mix", true, 3, "Sound:CompressorGain: the fake refused"},
        {0.5f, true, "Mix", true, 3, "Sound:CompressorMix: the fake refused"},
    };
    auto* mix = Core::eConsoleVar::Find<float>("snd_compressorMix");
    *Core::eConsoleVar::Find<float>("snd_compressorGain") = 0.75f;
    Manager().OpenDriver();
    for (const auto& c : cases) {
        *mix = c.mix;
        fake.hasCompressor = c.hasFilter;
        fake.failingProperty = c.failing;
        // The fake adds to this list with every property set, so it is emptied to make the count
        // and the indices below belong to one case.
        fake.stageProperties.clear();
        auto* sample = static_cast<eFakeSoundSystem::eFakeSample*>(fake.AllocateSampleHandle(fake.OpenDriver()));
        TestSupport::LogCapture log;
        ApplyCompressor(sample);
        EXPECT_EQ(sample->processor != nullptr, c.attached) << c.mix;
        EXPECT_EQ(fake.stageProperties.size(), c.properties) << c.mix;
        if (c.properties == 3) {
            // Ratio, gain and mix are set in this order. Since the gain travels under the name
            // "Compressor Mix", the row that fails this property logs CompressorGain, and the row
            // that fails "Mix" logs CompressorMix.
            EXPECT_EQ(fake.stageProperties[0], "Compressor Ratio=3.000000");
            EXPECT_EQ(fake.stageProperties[1], "Compressor Mix=0.750000") << "the gain goes to \"Compressor Mix\"";
            EXPECT_EQ(fake.stageProperties[2], "Mix=" + std::to_string(c.mix));
        }
        if (c.logged)
            EXPECT_TRUE(log.Contains(c.logged, 3)) << c.failing;
        else
            EXPECT_TRUE(log.Lines().empty());
        fake.ReleaseSampleHandle(sample);
    }
}

} // namespace
} // namespace SoundTest
