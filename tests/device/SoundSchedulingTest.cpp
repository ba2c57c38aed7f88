// Voice scheduling over the scripted sound system's clock: admission by
// closeness, priority and age within channel quotas, the same-file rules,
// pauses, handles, periodic signals, audibility and preloading.
#include "SoundTestFixture.h"

#include "core/eSoftLink.h"
#include "data/eDDAParameter.h"

#include <map>

namespace SoundTest {
namespace {

// Tests lay out files and settings first, then start the manager, then ask for sounds. A 3-D sound
// only gets a voice when it is asked for; a scheduling pass decides whether it is heard. The clock
// stands still between calls to Advance, so positions and times can be compared exactly.
class SoundScheduling : public SoundFixture
{
protected:
    // Two folders of one-second files, 3-D attenuation from 100 units.
    void AddTree(const std::string& soundSetExtra)
    {
        // The extra text goes inside the sound block, after the default loudness, so a test can
        // add its percent blocks there. An empty string leaves the default quotas.
        AddFile("/sound/sound.set", "{sound {loudness \"default\" 5 60} " + soundSetExtra + "}");
        // The Tag ties a folder to its quota: a percent block for "effects" governs fx/, one for
        // "speech" governs speech/. Both folders share the same distances, so closeness compares
        // alike between them.
        AddFile("/sound/fx/folder.set", "{sound {Tag effects} {Distance 100 1000}}");
        AddFile("/sound/speech/folder.set", "{sound {Tag speech} {Distance 100 1000}}");
        // The waits in the tests rely on this length: a one-shot started by a pass is over after
        // Advance(1000).
        for (const char* name : {"a", "b", "c", "d", "e", "f", "shot"})
            AddFile(std::string("/sound/fx/") + name + ".wav", WaveOfMs(1000));
        for (const char* name : {"s1", "s2", "s3", "s4", "s5"})
            AddFile(std::string("/sound/speech/") + name + ".wav", WaveOfMs(1000));
    }
    // Runs one scheduling pass and leaves the clock alone. Two passes in a row therefore happen at
    // the same moment, which the tests use to show what the second one frees.
    void Pass() { Manager().ScheduleVoices(); }
    // Counts the voices a listener would hear. Entries of the table that are not in use are
    // skipped before their buffer is asked.
    int CountSounding()
    {
        int n = 0;
        for (size_t i = 0; i < Manager().GetVoiceCount(); ++i)
            if ((Manager().GetVoiceAt(i).bits & eVoice::InUse) && Manager().GetVoiceAt(i).buffer.IsPlaying())
                ++n;
        return n;
    }
    // Counts waiting voices as well as playing ones. With a pool of 4 and six sounds, the first
    // pass gives 4 sounding and 6 allocated; the second pass frees the two refused one-shots and
    // leaves 4.
    int CountAllocated()
    {
        int n = 0;
        for (size_t i = 0; i < Manager().GetVoiceCount(); ++i)
            if (Manager().GetVoiceAt(i).bits & eVoice::InUse)
                ++n;
        return n;
    }
};

// OpPlay, OpLoop, OpPass, OpWait and OpBuffers change the state; the others only check it.
enum eOp { OpPlay, OpLoop, OpPass, OpWait, OpSounding, OpWaiting, OpFree, OpSoundingCount, OpAllocatedCount, OpAtMs, OpBuffers };
// One line of a scenario's script. The builders below fill it by position, so a change in the
// order of the fields must be carried through to them.
struct eStep
{
    eOp op;
    const char* voice = "";
    const char* sound = "";
    float x = 0.0f; // distance from the listener at the origin
    int n = 0;      // milliseconds to wait, a count, a position
};
eStep PlayAt(const char* voice, const char* sound, float x) { return {OpPlay, voice, sound, x}; }
eStep LoopAt(const char* voice, const char* sound, float x) { return {OpLoop, voice, sound, x}; }
// Runs a pass without moving time; a scenario that needs time to go by has to say so with WaitMs.
eStep Quant() { return {OpPass}; }
eStep WaitMs(int ms) { return {OpWait, "", "", 0, ms}; }
eStep Heard(const char* voice) { return {OpSounding, voice}; }
// Expects a voice that is still allocated but silent, which is how a refused sound looks right
// after the pass. A refused one-shot turns into Gone at the following pass, while a refused loop
// stays Pending until it gets a handle.
eStep Pending(const char* voice) { return {OpWaiting, voice}; }
eStep Gone(const char* voice) { return {OpFree, voice}; }
eStep HeardCount(int n) { return {OpSoundingCount, "", "", 0, n}; }
eStep AllocatedCount(int n) { return {OpAllocatedCount, "", "", 0, n}; }
// Expects an exact playing position. A loop that restarted from the beginning reads 0, and 250
// after a further WaitMs(250).
eStep PlayedMs(const char* voice, int ms) { return {OpAtMs, voice, "", 0, ms}; }
// The pool size the quotas are computed from.
eStep Buffers(int n) { return {OpBuffers, "", "", 0, n}; }

struct eScenario
{
    // Shown by SCOPED_TRACE with a failure, so it should state the rule that the scenario checks.
    const char* name;
    // The first number is a share of the pool in percent, the optional second one a limit on the
    // count. For {percent "speech" 25 2} with 16 buffers the share is 4, and the limit brings it
    // down to 2. One percent of 16 is 0.16, and still one voice is admitted.
    const char* soundSet; // percent blocks
    // The pool size at start-up; a Buffers step can change it later. A share of 12.5 percent
    // admits 2 voices out of 16 buffers but only 1 out of 8, which is how one scenario makes two
    // playing sounds compete.
    int buffers;
    std::vector<eStep> steps;
};

// Runs each script against a freshly started manager. Steps are carried out in order, and voices
// are known by the names given in the script, which are mapped to the handles that the play calls
// return.
TEST_F(SoundScheduling, AdmissionScenarios)
{
    // The waits are chosen to fall on either side of the time rules. With one slot and equal
    // closeness, a sound 150 ms into playback keeps it against a new one, at 300 ms it yields, and
    // at 600 ms it keeps it again. Copies of one file are tried at 80 ms, too early for the second
    // loop, and at 120 ms, when both may sound.
    const eScenario scenarios[] = {
        // Of two equal candidates the pass meets the newer voice first (it walks
        // the table backwards and sorts stably), so the second copy is the one heard.
        {"two copies in one quant, a third 150 ms later, a fourth while two play", "", 16,
         {PlayAt("first", "fx/shot", 0), PlayAt("second", "fx/shot", 0), Quant(), Heard("second"),
          Pending("first"), WaitMs(150), PlayAt("third", "fx/shot", 0), Quant(), Gone("first"), Heard("second"),
          Heard("third"), WaitMs(20), PlayAt("fourth", "fx/shot", 0), Quant(), Heard("second"), Heard("third"),
          Pending("fourth"), Quant(), Gone("fourth")}},
        {"share 0.25 and limit 2 admit two speech voices", "{percent \"speech\" 25 2}", 16,
         {PlayAt("1", "speech/s1", 0), PlayAt("2", "speech/s2", 0), PlayAt("3", "speech/s3", 0),
          PlayAt("4", "speech/s4", 0), PlayAt("5", "speech/s5", 0), Quant(), HeardCount(2), Quant(),
          AllocatedCount(2)}},
        {"share 0.01 still admits one", "{percent \"speech\" 1}", 16,
         {PlayAt("1", "speech/s1", 0), PlayAt("2", "speech/s2", 0), Quant(), HeardCount(1)}},
        {"other channels keep their own quota", "{percent \"speech\" 1}", 16,
         {PlayAt("1", "speech/s1", 0), PlayAt("2", "speech/s2", 0), PlayAt("a", "fx/a", 0),
          PlayAt("b", "fx/b", 0), Quant(), HeardCount(3), Heard("a"), Heard("b")}},
        {"300 ms into playback a sound yields to a new one", "{percent \"effects\" 100 1}", 16,
         {PlayAt("old", "fx/a", 0), Quant(), Heard("old"), WaitMs(300), PlayAt("new", "fx/b", 0), Quant(),
          Heard("new"), Pending("old"), Quant(), Gone("old")}},
        {"150 ms into playback a sound keeps its handle", "{percent \"effects\" 100 1}", 16,
         {PlayAt("old", "fx/a", 0), Quant(), WaitMs(150), PlayAt("new", "fx/b", 0), Quant(), Heard("old"),
          Pending("new"), Quant(), Gone("new"), Heard("old")}},
        {"past the cut-off part a sound has priority 0 and beats priority -1", "{percent \"effects\" 100 1}", 16,
         {PlayAt("old", "fx/a", 0), Quant(), WaitMs(600), PlayAt("new", "fx/b", 0), Quant(), Heard("old"),
          Pending("new")}},
        // Without the cut-off rule the younger sound (age 0.1 against 0.6) would keep the one handle.
        {"past the cut-off part a sound outranks a younger one of priority -1", "{percent \"effects\" 12.5}", 16,
         {PlayAt("old", "fx/a", 0), Quant(), WaitMs(500), PlayAt("young", "fx/b", 0), Quant(), Heard("old"),
          Heard("young"), WaitMs(100), Buffers(8), Quant(), Heard("old"), Pending("young")}},
        {"the closer sound wins", "{percent \"effects\" 100 1}", 16,
         {PlayAt("far", "fx/a", 500), PlayAt("near", "fx/b", 50), Quant(), Heard("near"), Pending("far")}},
        {"within the minimum distance every sound is as close", "{percent \"effects\" 100 1}", 16,
         {PlayAt("old", "fx/a", 90), Quant(), WaitMs(150), PlayAt("new", "fx/b", 10), Quant(), Heard("old")}},
        {"default quotas admit all, the pool drops what it cannot hold", "", 4,
         {PlayAt("1", "fx/a", 0), PlayAt("2", "fx/b", 0), PlayAt("3", "fx/c", 0), PlayAt("4", "fx/d", 0),
          PlayAt("5", "fx/e", 0), PlayAt("6", "fx/f", 0), Quant(), HeardCount(4), AllocatedCount(6), Quant(),
          AllocatedCount(4)}},
        {"a refused loop waits and restarts from the beginning", "{percent \"effects\" 100 1}", 16,
         {LoopAt("loop", "fx/a", 500), Quant(), Heard("loop"), WaitMs(400), PlayAt("shot", "fx/b", 0), Quant(),
          Heard("shot"), Pending("loop"), WaitMs(1000), Quant(), Gone("shot"), Heard("loop"),
          PlayedMs("loop", 0), WaitMs(250), PlayedMs("loop", 250)}},
        // Two speakers looping one file: the second is held back only until
        // the first is past the echo threshold, then both sound.
        {"two loops of one file sound at least 100 ms apart", "", 16,
         {LoopAt("a", "fx/a", 0), LoopAt("b", "fx/a", 200), Quant(), HeardCount(1), Pending("b"), WaitMs(80),
          Quant(), Pending("b"), WaitMs(40), Quant(), Heard("a"), Heard("b"), WaitMs(500), Quant(),
          HeardCount(2)}},
        {"a finished one-shot is freed, a loop goes on", "", 16,
         {PlayAt("shot", "fx/a", 0), LoopAt("loop", "fx/b", 0), Quant(), WaitMs(1000), Quant(), Gone("shot"),
          Heard("loop")}},
    };
    for (const eScenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        // The fixture is set up once for the whole test, so the loop itself has to drop the
        // manager and the options of the previous scenario. Otherwise its voices and pool size
        // would carry over.
        ResetManager();
        User::FreeOptions();
        // Must come after the options are freed and before Startup, so that the manager starts
        // with this pool size.
        DDA::eParameter<int>(User::LiveOptions(), "sound/buffers").Set(scenario.buffers);
        AddTree(scenario.soundSet);
        Manager().Startup();
        // Looking up a name that no earlier step has played inserts a default handle instead of
        // failing, so the names in the checks must match those in the play steps exactly.
        std::map<std::string, SoundHandle> voices;
        int step = 0;
        for (const eStep& s : scenario.steps) {
            // Counts from 1, so the number in a failure message is the place of the step in the
            // scenario's list.
            SCOPED_TRACE("step " + std::to_string(++step));
            switch (s.op) {
            case OpPlay:
            case OpLoop:
                // The listener is at the origin, so x is the distance. Playing under a name
                // already used replaces its handle, and later steps can no longer reach the
                // earlier voice by that name.
                voices[s.voice] = s.op == OpPlay ? Play3D(s.sound, Vector3(s.x, 0, 0))
                                               : Play3DLooped(s.sound, Vector3(s.x, 0, 0));
                // A failed ASSERT returns from the test body, so the scenarios after this one do
                // not run either.
                ASSERT_NE(voices[s.voice], NoSound);
                break;
            case OpPass:
                Pass();
                break;
            case OpWait:
                Advance(s.n);
                break;
            case OpSounding:
                EXPECT_TRUE(Sounding(voices[s.voice])) << s.voice;
                break;
            case OpWaiting:
                // Silence alone would not tell a waiting voice from a freed one, hence the check
                // that the handle still finds its voice.
                EXPECT_NE(Voice(voices[s.voice]), nullptr) << s.voice;
                EXPECT_FALSE(Sounding(voices[s.voice])) << s.voice;
                break;
            case OpFree:
                EXPECT_EQ(Voice(voices[s.voice]), nullptr) << s.voice;
                break;
            case OpSoundingCount:
                EXPECT_EQ(CountSounding(), s.n);
                break;
            case OpAllocatedCount:
                EXPECT_EQ(CountAllocated(), s.n);
                break;
            case OpBuffers:
                // Resizes the pool while sounds are playing; the quotas follow at the next pass.
                SetBufferCount(s.n);
                break;
            case OpAtMs:
                // The next line reads through this pointer, so a missing voice has to end the test
                // here.
                ASSERT_NE(Voice(voices[s.voice]), nullptr) << s.voice;
                EXPECT_EQ(Voice(voices[s.voice])->buffer.GetMsPosition(), s.n) << s.voice;
                break;
            }
        }
    }
}

// The effects channel is limited to one voice, yet both sounds play, and they do so before the
// first pass. The pass that follows must not take either of them away.
TEST_F(SoundScheduling, TwoDimensionalSoundsStartAtOnceAndSkipTheQuotas)
{
    AddTree("{percent \"effects\" 100 1}");
    Manager().Startup();
    const SoundHandle a = Play2D("fx/a");
    const SoundHandle b = Play2D("fx/b");
    EXPECT_TRUE(Sounding(a));
    EXPECT_TRUE(Sounding(b));
    EXPECT_FALSE(FakeSample(a)->positioned);
    Pass();
    EXPECT_TRUE(Sounding(a) && Sounding(b));
    EXPECT_EQ(SamplePoolSize(), 16u) << "2-D handles come from the sound system, not the pool";
}

TEST_F(SoundScheduling, PausingStopsEverySoundAndResumingRestartsOnlyLoops)
{
    AddTree("");
    Manager().Startup();
    const SoundHandle shot = Play3D("fx/a", Vector3(10, 0, 0));
    const SoundHandle loop = Play3DLooped("fx/b", Vector3(10, 0, 0));
    Pass();
    // Takes both sounds well into their files, so that the loop's position of 0 after the pause
    // proves a restart and not a continuation.
    Advance(300);
    Manager().Pause(true);
    EXPECT_FALSE(Sounding(shot));
    EXPECT_FALSE(Sounding(loop));
    // Resuming restarts the loop by itself, with no pass in between. The voice of the cut one-shot
    // is left for the next pass to free.
    Manager().Pause(false);
    EXPECT_FALSE(Sounding(shot)) << "a one-shot cut by the pause is not resumed";
    ASSERT_TRUE(Sounding(loop));
    EXPECT_EQ(Voice(loop)->buffer.GetMsPosition(), 0) << "the loop starts again from the beginning";
    Pass();
    EXPECT_EQ(Voice(shot), nullptr);
    EXPECT_TRUE(Sounding(loop));
}

// A handle holds the table index in its low 16 bits and a generation in the high 16. A reused
// index gets a new generation, which is what makes the old handle stop matching.
TEST_F(SoundScheduling, HandlesOfFreedVoicesFindNothing)
{
    AddTree("");
    Manager().Startup();
    const SoundHandle before = Play2DLooped("fx/a");
    ASSERT_NE(before, NoSound);
    // Frees the voice at once, since its index is taken again by the very next play call. Stop,
    // further down, only silences a voice and leaves it allocated until a pass.
    Manager().StopAll(); // the scene changes
    const SoundHandle after = Play2DLooped("fx/b");
    EXPECT_EQ(after & 0xFFFF, before & 0xFFFF) << "the index is reused";
    EXPECT_NE(after, before);
    EXPECT_EQ(Voice(before), nullptr);
    // Neither call may act on the voice that now has the same index; the check after them would
    // find it silent if Stop had gone by the index alone.
    Stop(before);
    SetPosition(before, Vector3(1, 1, 1));
    EXPECT_TRUE(Sounding(after)) << "a stale handle reaches nothing";
    Stop(NoSound);
    // Generation 1, index 0x50, which is 80; far more voices than this test has allocated.
    Stop(SoundHandle(0x00010050)); // an index outside the table
    EXPECT_EQ(Voice(SoundHandle(0x00010050)), nullptr);

    Stop(after);
    EXPECT_FALSE(Sounding(after));
    EXPECT_NE(Voice(after), nullptr) << "stopped voices are freed by the next pass";
    Pass();
    EXPECT_EQ(Voice(after), nullptr);
    const SoundHandle next = Play2D("fx/c");
    EXPECT_EQ(next & 0xFFFF, after & 0xFFFF) << "freed indices are reused oldest first";
}

// Generations are compared in sequence-number arithmetic: a loop made just
// before the counter wraps stays older than one made just after it.
TEST_F(SoundScheduling, AnOlderLoopStaysOlderAcrossTheGenerationWrap)
{
    AddTree("{percent \"effects\" 100 1}");
    Manager().Startup();
    // Moves the generation counter on by n. Each voice is freed before the next is allocated, so
    // the table does not fill up and no rivals are left for the pass.
    const auto spend = [&](int n) {
        for (int i = 0; i < n; ++i)
            Manager().FreeVoiceByHandle(Manager().AllocateVoice()->handle);
    };
    // Brings the counter close to the end of its 16 bits, so that the three further voices spent
    // between the two loops take it past the wrap.
    spend(0xFFFE);
    const SoundHandle older = Play3DLooped("fx/a", Vector3(0, 0, 0));
    spend(3);
    const SoundHandle newer = Play3DLooped("fx/b", Vector3(0, 0, 0));
    // Guards the premise of the test. As plain numbers the older loop's generation is the larger
    // one and would look newer. Sequence arithmetic takes the difference modulo 65536: from 0xFFFF
    // to 0x0002 it is 3 steps forward, so 0x0002 is the later one.
    ASSERT_GT(uint32_t(older) >> 16, uint32_t(newer) >> 16) << "the counter wrapped between the two";
    Pass();
    EXPECT_TRUE(Sounding(older));
    EXPECT_FALSE(Sounding(newer));
    EXPECT_NE(Voice(newer), nullptr) << "the newer loop waits";
}

// A loop whose file was refused ends with the warning already given: it
// neither stays allocated nor takes an admission slot pass after pass.
TEST_F(SoundScheduling, ALoopOfARefusedFileEndsAndTakesNoSlot)
{
    AddTree("{percent \"effects\" 100 1}");
    AddFile("/sound/fx/broken.wav", "this is no wave file");
    Manager().Startup();
    TestSupport::LogCapture log;
    // Placed at the listener, while the playable loop is 500 units away. If the refused file
    // counted as a candidate, closeness would give it the only slot.
    const SoundHandle broken = Play3DLooped("fx/broken", Vector3(0, 0, 0));
    const SoundHandle far = Play3DLooped("fx/a", Vector3(500, 0, 0));
    EXPECT_TRUE(log.Contains("Sound file '/sound/fx/broken.wav' plays nothing", 2));
    // Several passes with time between them, to show that the loop is not tried and warned about
    // again.
    for (int pass = 0; pass < 3; ++pass) {
        Pass();
        Advance(20);
    }
    EXPECT_EQ(Voice(broken), nullptr);
    EXPECT_TRUE(Sounding(far)) << "the one slot went to the sound that plays";
    int warnings = 0;
    // The comparison adds 1 for every captured line that names the file. The warning came from the
    // play call, before the first pass, and has to remain the only one.
    for (const TestSupport::LogCapture::Line& line : log.Lines())
        warnings += line.text.find("broken.wav") != std::string::npos;
    EXPECT_EQ(warnings, 1);
}

TEST_F(SoundScheduling, AFullVoiceTableRefusesAndNoHandleSpellsNoSound)
{
    Manager().ReadSoundSet();
    eVoice* last = nullptr;
    // 0x10000 is 65536 voices, which uses up the indices 0 to 0xFFFF.
    for (int i = 0; i < 0x10000; ++i)
        last = Manager().AllocateVoice();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->Index(), 0xFFFF);
    // Index 0xFFFF of generation 0xFFFF would be the handle -1.
    EXPECT_NE(last->handle, NoSound);
    EXPECT_EQ(Voice(last->handle), last);
    EXPECT_EQ(Manager().AllocateVoice(), nullptr) << "16 bits of index: the table is full";
    // The file exists, so the refusal below can only come from the full table and not from a
    // missing sound.
    AddFile("/sound/fx/a.wav", WaveOfMs(10));
    TestSupport::LogCapture log;
    EXPECT_EQ(Play2D("fx/a"), NoSound);
    EXPECT_TRUE(log.Contains("no voice left for sound 'fx/a'", 2));
}

TEST_F(SoundScheduling, LoopingSoundsRepeatTheirSignalEveryPeriodUntilStopped)
{
    AddTree("");
    AddFile("/sound/engine/folder.set", "{sound {Distance 100 1000} {Signal sound 30} {SignalPeriod 2}}");
    AddFile("/sound/engine/hum.wav", WaveOfMs(500));
    Manager().Startup();
    auto owner = std::make_unique<SoftLinkable>();
    SoftLinkable extra;
    // The start signal goes out from the play call itself. No scheduling pass runs in this test,
    // so the repeats come from UpdateSignals alone and do not wait for the loop to be admitted.
    const SoundHandle hum = Play3DLooped("engine/hum", Vector3(4, 5, 6), owner.get(), &extra);
    ASSERT_EQ(EmittedSignals().size(), 1u) << "at the start";
    EXPECT_EQ(EmittedSignals()[0].kind, 7);
    // The 30 in folder.set arrives as a strength of 600, twenty times the written figure.
    EXPECT_FLOAT_EQ(EmittedSignals()[0].strength, 600.0f);
    EXPECT_EQ(EmittedSignals()[0].position, Vector3(4, 5, 6));
    EXPECT_EQ(EmittedSignals()[0].source, owner.get());
    EXPECT_EQ(EmittedSignals()[0].origin, &extra);

    std::vector<int> times;
    // 300 quants of 20 ms make 6000 ms. SignalPeriod is in seconds, so a period of 2 falls due at
    // 2000, 4000 and 6000, the last one in the final quant.
    for (int quant = 0; quant < 300; ++quant) { // six seconds
        Advance(20);
        const size_t before = EmittedSignals().size();
        Manager().UpdateSignals();
        if (EmittedSignals().size() > before)
            times.push_back(eQuantControl::Instance().GetGameTime());
    }
    EXPECT_EQ(times, (std::vector<int>{2000, 4000, 6000}));
    EXPECT_EQ(EmittedSignals().back().source, owner.get());
    EXPECT_EQ(EmittedSignals().back().origin, nullptr) << "repeats carry no extra entity";

    // The owner is on the heap so that it can be destroyed while its loop goes on. The next
    // signal, due at 8000, must still be sent, but without a source.
    owner.reset();
    Advance(2000);
    Manager().UpdateSignals();
    EXPECT_EQ(EmittedSignals().back().source, nullptr) << "a destroyed owner is no dangling pointer";

    Stop(hum);
    const size_t stopped = EmittedSignals().size();
    // Two full periods, in which a signal left registered would have fallen due.
    Advance(4000);
    Manager().UpdateSignals();
    EXPECT_EQ(EmittedSignals().size(), stopped);
    EXPECT_TRUE(Manager().GetSignals().empty());
}

// A loop a loaded game starts again: no signal of its start, and its repeats
// on the beat it was saved with (or a period on when none was saved); it
// tells its next signal's time for the next save.
TEST_F(SoundScheduling, AResumedLoopSendsNoStartSignalAndRepeatsOnTheGivenBeat)
{
    AddTree("");
    AddFile("/sound/engine/folder.set", "{sound {Distance 100 1000} {Signal sound 30} {SignalPeriod 2}}");
    AddFile("/sound/engine/hum.wav", WaveOfMs(500));
    Manager().Startup();
    SoftLinkable owner;
    struct eCase
    {
        int32_t signalAt;
        std::vector<int> expected;
    };
    const int32_t start = eQuantControl::Instance().GetGameTime();
    // A signalAt of 0 stands for no saved beat. The first case repeats 700 ms after the start and
    // then 2000 ms later; the second waits a whole period for its first signal.
    for (const eCase& c : {eCase{start + 700, {start + 700, start + 2700}}, eCase{0, {start + 2000, start + 4000}}}) {
        SCOPED_TRACE(c.signalAt);
        const int32_t from = eQuantControl::Instance().GetGameTime();
        const size_t before = EmittedSignals().size();
        const SoundHandle hum = Resume3DLooped("engine/hum", Vector3(4, 5, 6), &owner, c.signalAt);
        ASSERT_NE(hum, NoSound);
        EXPECT_EQ(EmittedSignals().size(), before) << "no start signal";
        EXPECT_TRUE(IsLooping(hum));
        EXPECT_EQ(NextSignalAt(hum), c.signalAt != 0 ? c.signalAt : from + 2000);
        std::vector<int> times;
        for (int quant = 0; quant < 200; ++quant) { // four seconds
            Advance(20);
            const size_t had = EmittedSignals().size();
            Manager().UpdateSignals();
            if (EmittedSignals().size() > had) {
                // Shifts each case back to the common start. The second case begins 4000 ms in, so
                // its signal at start + 6000 is noted as start + 2000, which is what its expected
                // list says.
                times.push_back(eQuantControl::Instance().GetGameTime() - (from - start));
                EXPECT_EQ(EmittedSignals().back().source, &owner);
            }
        }
        EXPECT_EQ(times, c.expected);
        Stop(hum);
        // The handle stops counting as a loop, and loses its beat, as soon as it is stopped; no
        // pass is needed.
        EXPECT_FALSE(IsLooping(hum));
        EXPECT_EQ(NextSignalAt(hum), 0);
    }
    const SoundHandle once = Play3D("engine/hum", Vector3(4, 5, 6), &owner);
    EXPECT_FALSE(IsLooping(once));
    EXPECT_EQ(NextSignalAt(once), 0) << "a one-shot has no beat";
}

// A period that fits but takes the next time past the clock's end waits
// there: it never wraps round into a signal every quant.
TEST_F(SoundScheduling, ALongSignalPeriodLateInTheGameWaitsInsteadOfRepeating)
{
    AddTree("");
    AddFile("/sound/engine/folder.set", "{sound {Distance 100 1000} {Signal sound 30} {SignalPeriod 2000000}}");
    AddFile("/sound/engine/hum.wav", WaveOfMs(500));
    Manager().Startup();
    // The period of 2000000 s is 2000000000 ms, which still fits a signed 32-bit integer (at most
    // 2147483647). Added to this game time it would be 3000000000, which does not. Wrapped, the
    // next time would be negative, already past, and due at every quant.
    eQuantControl::Instance().SetGameTime(1000000000);
    Play3DLooped("engine/hum", Vector3(4, 5, 6));
    ASSERT_EQ(EmittedSignals().size(), 1u) << "at the start";
    ASSERT_EQ(Manager().GetSignals().size(), 1u);
    EXPECT_GT(Manager().GetSignals()[0].nextTime, 1000000000);
    for (int quant = 0; quant < 50; ++quant) {
        Advance(20);
        Manager().UpdateSignals();
    }
    EXPECT_EQ(EmittedSignals().size(), 1u);
}

TEST_F(SoundScheduling, SignalsOfOneShotsAndOfDisabledSound)
{
    AddTree("");
    AddFile("/sound/gun/folder.set", "{sound {Signal shot 50} {SignalPeriod 1}}");
    AddFile("/sound/gun/bang.wav", WaveOfMs(200));
    // Set before Startup, so that the manager starts with sound disabled. Signals are part of the
    // game and have to reach it whether or not anything is heard.
    snd_disable.value = 1;
    Manager().Startup();
    Play3D("gun/bang", Vector3(1, 0, 0));
    ASSERT_EQ(EmittedSignals().size(), 1u) << "disabled sound still emits";
    EXPECT_EQ(EmittedSignals()[0].kind, 2);
    EXPECT_TRUE(Manager().GetSignals().empty()) << "a one-shot has no period";
    Play2D("gun/bang");
    EXPECT_EQ(EmittedSignals().size(), 1u) << "2-D sounds emit nothing";
    Scene::SetStarted(false);
    Play3D("gun/bang", Vector3(1, 0, 0));
    EXPECT_EQ(EmittedSignals().size(), 1u) << "before play begins a signal reaches nobody";
}

class eFog final : public Scene::eAudibilitySource
{
public:
    bool IsFogOfWarOn() const override { return on; }
    float NearestOwnUnitDistance(const Vector3& point) const override { return Vector3::Distance(point, unit); }
    bool on = true;
    Vector3 unit;
};

TEST_F(SoundScheduling, WithFogOfWarThreeDimensionalSoundsFadeAwayFromOwnUnits)
{
    AddTree("");
    AddFile("/sound/far/folder.set", "{sound {Distance 100 300}}");
    AddFile("/sound/far/hum.wav", WaveOfMs(1000));
    // Options give volumes in percent, so this is 0.8 for the sounds of the far folder, which
    // carry no Tag. Channel 4 further down is the one they play on.
    DDA::eParameter<float>(User::LiveOptions(), "sound/volume/environment").Set(80.0f);
    Manager().Startup();
    eFog fog;
    fog.unit = Vector3(0, 200, 0);
    // The scene is given the address of a local object, so it has to be taken out again before the
    // test ends.
    Scene::SetAudibilitySource(&fog);
    const SoundHandle hum = Play3DLooped("far/hum", Vector3(0, 0, 0));
    const SoundHandle ui = Play2DLooped("far/hum");
    Pass();
    // The fade is (300 - 200) / (300 - 100) = 0.5, on top of the channel volume of 0.8.
    // nominalVolume holds the volume without the fade.
    EXPECT_FLOAT_EQ(Voice(hum)->buffer.GetLevel(), 0.8f * 0.5f) << "200 units: half way from 100 to 300";
    EXPECT_FLOAT_EQ(Voice(hum)->nominalVolume, 0.8f);
    EXPECT_FLOAT_EQ(Voice(ui)->buffer.GetLevel(), 0.8f) << "2-D sounds are always heard";

    fog.unit = Vector3(0, 50, 0);
    Manager().UpdateSignals();
    EXPECT_FLOAT_EQ(Voice(hum)->buffer.GetLevel(), 0.8f) << "the first pass refreshes at once";
    fog.unit = Vector3(0, 400, 0);
    // Stops 20 ms short of a second since the last refresh, so the unit's move to 400 units does
    // not show yet. The next 20 ms complete the second, and beyond 300 units the sound is silent.
    Advance(980);
    Manager().UpdateSignals();
    EXPECT_FLOAT_EQ(Voice(hum)->buffer.GetLevel(), 0.8f) << "then once a second";
    Advance(20);
    Manager().UpdateSignals();
    EXPECT_FLOAT_EQ(Voice(hum)->buffer.GetLevel(), 0.0f);

    Manager().SetChannelVolume(3, 0.25f);
    EXPECT_FLOAT_EQ(Voice(hum)->nominalVolume, 0.8f) << "another channel";
    // Applies to playing sounds at once, without a pass or a signal update.
    Manager().SetChannelVolume(4, 0.25f);
    EXPECT_FLOAT_EQ(Voice(hum)->nominalVolume, 0.25f);
    EXPECT_FLOAT_EQ(Voice(ui)->buffer.GetLevel(), 0.25f);
    Scene::SetAudibilitySource(nullptr);
}

TEST_F(SoundScheduling, PreloadingFillsTheCacheAndLeavesNoVoice)
{
    AddTree("");
    Manager().Startup();
    Preload("fx/shot");
    ASSERT_EQ(Manager().GetCache().size(), 1u);
    ASSERT_TRUE(Manager().GetCache()[0].buffer);
    EXPECT_NE(Manager().GetCache()[0].buffer->GetFile(), nullptr);
    // A folder name in place of a file: the five speech files join the one already cached, which
    // makes 6.
    Preload("speech");
    EXPECT_EQ(Manager().GetCache().size(), 6u) << "every file of the folder";
    EXPECT_EQ(CountAllocated(), 0);
    // The samples that exist in the fake sound system are exactly those of the pool, so preloading
    // has given back whatever it took.
    EXPECT_TRUE(fake.Samples().size() == SamplePoolSize()) << "no 2-D handle left behind";
}

} // namespace
} // namespace SoundTest
