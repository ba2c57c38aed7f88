// "sound.set", "folder.set", folder inheritance, the random pick and the
// resolution of sound names.
#include "SoundTestFixture.h"

#include "core/eTag.h"

#include <map>

namespace SoundTest {
namespace {

// Checks how the sound manager turns "sound.set" and the "folder.set" files into channel shares,
// loudnesses and folder settings, and how a sound name finds its file. The tests write files with
// AddFile, call ReadSoundSet and read the result back through GetFolder, PickFile or Play2D.
// ReadSoundSet has to come before GetFolder, because a "folder.set" takes its starting distances
// from the default loudness. Broken files must end in a FatalError that names the file.
class SoundFolders : public SoundFixture
{
};

TEST_F(SoundFolders, SoundSetFillsSharesLimitsAndLoudnesses)
{
    // A percent block gives a share in hundredths and an optional limit, so 25 4 becomes 0.25 and
    // 4. Loudness distances are multiplied by 20 into world units: 10 200 becomes 200 and 4000.
    // Tags and loudness names match in either case, which the mixed spellings exercise.
    AddFile("/sound/sound.set", R"({sound
        {percent "speech" 25 4}
        {percent "Effects" 50}
        {percent "weather" 10 2}
        {loudness "Default" 5 60}
        {loudness "loud" 10 200 3}
        {loudness "default" 1 2 7}
    })");
    eManager& m = Manager();
    m.ReadSoundSet();
    EXPECT_FLOAT_EQ(m.GetChannelShare(2), 0.25f);
    EXPECT_EQ(m.GetChannelLimit(2), 4);
    EXPECT_FLOAT_EQ(m.GetChannelShare(0), 0.5f);
    EXPECT_EQ(m.GetChannelLimit(0), 1000) << "no limit given";
    EXPECT_FLOAT_EQ(m.GetChannelShare(4), 0.1f) << "an unknown tag is channel 4";
    EXPECT_EQ(m.GetChannelLimit(4), 2);
    EXPECT_FLOAT_EQ(m.GetChannelShare(1), 20.0f) << "untouched";

    ASSERT_EQ(m.GetLoudnesses().size(), 2u) << "the second default block updates the first entry";
    const eLoudness* standard = m.FindLoudness("DEFAULT", false);
    ASSERT_NE(standard, nullptr);
    // The entry keeps the spelling of the block that created it, while its numbers come from the
    // later block: 1 x 20 = 20, 2 x 20 = 40 and priority 7.
    EXPECT_EQ(standard->name, "Default");
    EXPECT_FLOAT_EQ(standard->minDistance, 20.0f);
    EXPECT_FLOAT_EQ(standard->maxDistance, 40.0f);
    EXPECT_EQ(standard->priority, 7);
    const eLoudness* loud = m.FindLoudness("loud", false);
    ASSERT_NE(loud, nullptr);
    EXPECT_FLOAT_EQ(loud->minDistance, 200.0f);
    EXPECT_FLOAT_EQ(loud->maxDistance, 4000.0f);
    EXPECT_EQ(loud->priority, 3);
    // The second argument chooses what a miss gives: null when false, the default entry when true.
    EXPECT_EQ(m.FindLoudness("none", false), nullptr);
    EXPECT_EQ(m.FindLoudness("none", true), standard) << "the capitalised Default is the default loudness";
}

// An engine reload after a mod change reads "sound.set" again: a channel the
// new file no longer gives goes back to its initial share and limit.
TEST_F(SoundFolders, ReadingSoundSetAgainKeepsNothingOfTheLastReading)
{
    AddFile("/sound/sound.set", R"({sound {loudness "default" 5 60} {loudness "loud" 10 200 3}
        {percent "speech" 25 4} {percent "effects" 50}})");
    eManager& m = Manager();
    m.ReadSoundSet();
    ASSERT_FLOAT_EQ(m.GetChannelShare(2), 0.25f);
    // The new text replaces the first under the same path. It drops speech and loud and gives
    // effects a limit, so leftovers of the first reading would show in the checks below.
    AddFile("/sound/sound.set", R"({sound {loudness "Default" 1 2} {percent "effects" 10 3}})");
    m.ReadSoundSet();
    EXPECT_FLOAT_EQ(m.GetChannelShare(2), 20.0f);
    EXPECT_EQ(m.GetChannelLimit(2), 1000);
    EXPECT_FLOAT_EQ(m.GetChannelShare(0), 0.1f);
    EXPECT_EQ(m.GetChannelLimit(0), 3);
    ASSERT_EQ(m.GetLoudnesses().size(), 1u);
    EXPECT_EQ(m.FindLoudness("loud", false), nullptr);
    // A name that has gone is answered with the default entry, so a folder still asking for "loud"
    // would get the default distances instead of a failure.
    EXPECT_EQ(m.FindLoudness("loud", true), m.FindLoudness("default", false));
    EXPECT_FLOAT_EQ(m.FindLoudness("default", false)->maxDistance, 40.0f);
}

TEST_F(SoundFolders, SoundSetErrorsAreFatalWithFileAndLine)
{
    // Each text breaks one rule: an unknown block, a fraction where a whole number belongs, a bare
    // word where a quoted string belongs, and a wrong outer name.
    struct Case
    {
        const char* text;
        const char* error;
    } cases[] = {
        {"{sound\n{volume 3}}", "unexpected token"},
        {"{sound\n{percent \"speech\" 25 2.5}}", "Integer expected!"},
        {"{sound\n{loudness default 5 60}}", "String expected!"},
        {"{sounds}", "File signature mismatch"},
    };
    for (const Case& c : cases) {
        AddFile("/sound/sound.set", c.text);
        try {
            Manager().ReadSoundSet();
            // Reached only if the reading did not throw, so a broken text that is accepted fails
            // the test.
            ADD_FAILURE() << c.text;
        } catch (const TestSupport::FatalError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(c.error), std::string::npos) << message;
            EXPECT_NE(message.find("/sound/sound.set"), std::string::npos) << message;
        }
    }
    AddFile("/sound/sound.set", "{sound\n\n{volume 3}}");
    try {
        Manager().ReadSoundSet();
        ADD_FAILURE();
    } catch (const TestSupport::FatalError& e) {
        EXPECT_NE(std::string(e.what()).find("line 3"), std::string::npos) << e.what();
    }
}

TEST_F(SoundFolders, SettingsAreInheritedAndFolderSetsOverride)
{
    // In world units the default loudness is 100 to 1200 without a priority, and "loud" is 200 to
    // 4000 with priority 3. These values show below which loudness a folder ended up with.
    AddFile("/sound/sound.set", R"({sound {loudness "default" 5 60} {loudness "loud" 10 200 3}})");
    AddFile("/sound/weapons/folder.set", R"({sound {Tag speech} {Loudness "loud"} {Signal shot 10} {SignalPeriod 2}})");
    AddFile("/sound/weapons/rifle/shot.wav", WaveOfMs(10));
    AddFile("/sound/weapons/pistol/folder.set", "{sound {TAG effects}}");
    AddFile("/sound/weapons/mg/folder.set", R"({sound {loudness "nosuch"}})");
    // Distance sets both ends to 10 and 20, then the two single blocks replace them with 5 and 50:
    // the later block wins.
    AddFile("/sound/weapons/mortar/folder.set",
            "{sound {Distance 10 20} {MinDistance 5} {maxdistance 50} {signal explosion 2.5}}");
    eManager& m = Manager();
    m.ReadSoundSet();

    // This reference is read again after the rifle folder is loaded, so GetFolder must not move
    // folders it has already handed out.
    const eSoundFolder& weapons = m.GetFolder("weapons");
    EXPECT_EQ(weapons.channel, 2);
    EXPECT_FLOAT_EQ(weapons.minDistance, 200.0f);
    EXPECT_FLOAT_EQ(weapons.maxDistance, 4000.0f);
    EXPECT_EQ(weapons.priority, 3);
    EXPECT_EQ(weapons.signal.kind, 2);
    // A signal's strength is multiplied by 20 like the loudness distances: 10 becomes 200 here,
    // and the mortar's 2.5 becomes 50.
    EXPECT_FLOAT_EQ(weapons.signal.strength, 200.0f);
    EXPECT_FLOAT_EQ(weapons.signalPeriod, 2.0f);
    EXPECT_EQ(weapons.path, "/sound/weapons/");

    // Without a "folder.set" of its own, the rifle folder takes the parent's settings unchanged,
    // distances included.
    const eSoundFolder& rifle = m.GetFolder("weapons/rifle");
    EXPECT_EQ(rifle.channel, weapons.channel);
    EXPECT_EQ(rifle.minDistance, weapons.minDistance);
    EXPECT_EQ(rifle.maxDistance, weapons.maxDistance);
    EXPECT_EQ(rifle.priority, weapons.priority);
    EXPECT_EQ(rifle.signal.kind, weapons.signal.kind);
    EXPECT_EQ(rifle.signal.strength, weapons.signal.strength);
    EXPECT_EQ(rifle.signalPeriod, weapons.signalPeriod);
    ASSERT_EQ(rifle.files.size(), 1u);
    EXPECT_EQ(rifle.files[0].GetPath(), "/sound/weapons/rifle/shot.wav");

    // The mere presence of a "folder.set" puts the distances back to the default loudness, even
    // though this one only sets the tag. To keep the parent's 200 to 4000 it would have to name
    // "loud" itself.
    const eSoundFolder& pistol = m.GetFolder("weapons/pistol");
    EXPECT_EQ(pistol.channel, 0);
    EXPECT_FLOAT_EQ(pistol.minDistance, 100.0f) << "a folder.set starts from the default loudness";
    EXPECT_FLOAT_EQ(pistol.maxDistance, 1200.0f);
    EXPECT_EQ(pistol.priority, 3) << "but keeps the parent's priority";

    // Naming a loudness replaces the priority too, so the parent's 3 gives way to -1, the priority
    // of a loudness block that states none.
    const eSoundFolder& mg = m.GetFolder("weapons/mg");
    EXPECT_FLOAT_EQ(mg.minDistance, 100.0f);
    EXPECT_EQ(mg.priority, -1) << "an unknown loudness is the default one, priority included";

    const eSoundFolder& mortar = m.GetFolder("weapons/mortar");
    EXPECT_FLOAT_EQ(mortar.minDistance, 5.0f) << "folder.set distances are world units";
    EXPECT_FLOAT_EQ(mortar.maxDistance, 50.0f);
    EXPECT_EQ(mortar.signal.kind, 5);
    EXPECT_FLOAT_EQ(mortar.signal.strength, 50.0f);

    // The root has no parent and no "folder.set" here, so it keeps its initial values: a maximum
    // of 100, not the 1200 of the default loudness.
    const eSoundFolder& root = m.GetFolder("");
    EXPECT_EQ(root.path, "/sound/");
    EXPECT_EQ(root.channel, 4);
    EXPECT_FLOAT_EQ(root.maxDistance, 100.0f);
}

TEST_F(SoundFolders, FolderSetErrorsAreFatal)
{
    // The case without a default loudness fails although its "folder.set" only sets a tag, because
    // reading the file needs the default to start from. The smaller refused period, 3e6 seconds,
    // is 3e9 milliseconds, more than a signed 32-bit integer holds.
    struct Case
    {
        const char* soundSet;
        const char* folderSet;
        const char* error;
    } cases[] = {
        {R"({sound {loudness "default" 5 60}})", "{sound {Volume 1}}", "unexpected token"},
        {R"({sound {loudness "default" 5 60}})", "{sound {Bogus 1}}", "Invalid block identifier!"},
        {R"({sound {loudness "default" 5 60}})", "{sound {Signal thunder 3}}", "Unknown signal"},
        {R"({sound {loudness "loud" 5 60}})", "{sound {Tag speech}}", "No 'default' loudness in sound.set"},
        {R"({sound {loudness "default" 5 60}})", "{sound {SignalPeriod 1e10}}", "Duration out of range (1e+10 seconds)"},
        {R"({sound {loudness "default" 5 60}})", "{sound {SignalPeriod 3e6}}", "Duration out of range (3e+06 seconds)"},
    };
    int folder = 0;
    for (const Case& c : cases) {
        AddFile("/sound/sound.set", c.soundSet);
        // A new name for each case, f1, f2 and so on, keeps a case from meeting a folder that an
        // earlier one left behind.
        const std::string name = "f" + std::to_string(++folder);
        AddFile("/sound/" + name + "/folder.set", c.folderSet);
        // This stands outside the try block: the "sound.set" of each case is valid by itself, and
        // the error has to come from GetFolder.
        Manager().ReadSoundSet();
        try {
            Manager().GetFolder(name);
            ADD_FAILURE() << c.folderSet;
        } catch (const TestSupport::FatalError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(c.error), std::string::npos) << message;
            // Even the missing default loudness is reported against the "folder.set" that needed
            // it.
            EXPECT_NE(message.find("/sound/" + name + "/folder.set"), std::string::npos) << message;
        }
    }
}

TEST_F(SoundFolders, RandomPicksGiveEveryFileOncePerCycle)
{
    AddFile("/sound/steps/a.wav", WaveOfMs(5));
    AddFile("/sound/steps/b.wav", WaveOfMs(5));
    AddFile("/sound/steps/c.wav", WaveOfMs(5));
    Manager().ReadSoundSet();
    // Taken by reference, so that the picks advance the cycle of the stored folder and the
    // addresses compared below are those of its own records.
    eSoundFolder& steps = Manager().GetFolder("steps");
    std::vector<std::string> picks;
    for (int i = 0; i < 6; ++i)
        picks.push_back(steps.PickFile("")->name);
    // Picks 0 to 2 form one cycle and 3 to 5 the next. The order inside a cycle is random, so each
    // group is sorted before it is compared; independent picks could repeat a name within a group.
    for (int cycle = 0; cycle < 2; ++cycle) {
        std::vector<std::string> one(picks.begin() + cycle * 3, picks.begin() + cycle * 3 + 3);
        std::sort(one.begin(), one.end());
        EXPECT_EQ(one, (std::vector<std::string>{"a", "b", "c"})) << "cycle " << cycle;
    }
    EXPECT_EQ(steps.files[0].name, "a") << "the records never move";
    // A named pick returns the address of the stored record, and a name that is not found gives
    // null instead of a random file.
    EXPECT_EQ(steps.PickFile("b"), &steps.files[1]);
    EXPECT_EQ(steps.PickFile("B"), nullptr) << "a named file matches exactly";
}

TEST_F(SoundFolders, NamesResolveToFoldersOrFiles)
{
    AddFile("/sound/weapons/rifle/shot.wav", WaveOfMs(5));
    AddFile("/sound/weapons/rifle/old/echo.wav", WaveOfMs(5));
    AddFile("/sound/weapons/rifle/notes.txt", "x");
    Manager().ReadSoundSet();

    // A name is a sound folder only if sound files lie directly in it: rifle passes through its
    // shot.wav, while weapons fails because its files lie deeper.
    EXPECT_TRUE(IsSoundFolder("weapons/rifle"));
    EXPECT_TRUE(IsSoundFolder("weapons/rifle/"));
    EXPECT_TRUE(IsSoundFolder("weapons/rifle/old"));
    EXPECT_FALSE(IsSoundFolder("weapons/rifle/shot")) << "a file is no folder";
    EXPECT_FALSE(IsSoundFolder("weapons/Rifle")) << "names are not normalised";
    EXPECT_FALSE(IsSoundFolder("weapons")) << "it holds only folders";

    const eSoundFolder& rifle = Manager().GetFolder("weapons/rifle");
    ASSERT_EQ(rifle.files.size(), 1u) << "neither the subfolder's file nor other extensions";
    EXPECT_EQ(rifle.files[0].name, "shot");

    // The capture has to exist before the failing plays, or their messages would be missed.
    TestSupport::LogCapture log;
    EXPECT_NE(Play2D("weapons/rifle/shot"), NoSound);
    EXPECT_NE(Play2D("weapons/rifle"), NoSound) << "a folder plays one of its files";
    EXPECT_EQ(Play2D("weapons/rifle/Shot"), NoSound);
    EXPECT_TRUE(log.Contains("unknown sound file 'weapons/rifle/Shot'", 2));
    // A missing folder and a missing file give the same text but end in different numbers, 567 and
    // 573, so the log tells the two apart.
    EXPECT_EQ(Play2D("weapons/none/shot"), NoSound);
    EXPECT_TRUE(log.Contains("unknown sound file 'weapons/none/shot' (eDeviceSoundManager, 567)", 2));
    EXPECT_EQ(Play2D("weapons/rifle/none"), NoSound);
    EXPECT_TRUE(log.Contains("unknown sound file 'weapons/rifle/none' (eDeviceSoundManager, 573)", 2));

    // Folders are stored under the name as given. The spelling without the slash was loaded above,
    // and this call adds a second entry beside it, so a lookup must use the same spelling as the
    // load.
    Manager().GetFolder("weapons/rifle/");
    EXPECT_EQ(Manager().GetFolders().count("weapons/rifle"), 1u);
    EXPECT_EQ(Manager().GetFolders().count("weapons/rifle/"), 1u) << "with and without the slash: two keys";
}

} // namespace
} // namespace SoundTest
