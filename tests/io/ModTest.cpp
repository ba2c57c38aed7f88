/*
 * Tests the life of a mod from its folder on disk to the files the game reads. A typical test
 * writes files into a scratch folder, mounts the game tree, loads the mods, fills the option's
 * entries and applies them, then reads back through repository names. Loading finds and describes
 * the mods, while applying mounts the ones the option names. Repository, keywords, option and
 * hooks are shared state, so the fixture sets them up before each test and clears them after it.
 * Applying again for another selection needs a remount first, which brings back the plain game
 * tree.
 */
#include "io/resource/eMod.h"

#include "core/eLogStream.h"
#include "data/eSDLReader.h"
#include "io/eIOStream.h"
#include "io/eIOInit.h"
#include "io/resource/eMountRoot.h"
#include "io/ePackWriter.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"

#include "IOTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// The player's option "mods" as the profile module keeps it.
class TestOption : public Mod::eModsOption
{
public:
    std::vector<std::string> Get() const override { return entries; }
    void Set(const std::vector<std::string>& e) override { entries = e; }
    // Just counts, so a test can tell entries that were saved from entries that were merely set.
    void Save() override { ++saves; }

    std::vector<std::string> entries;
    int saves = 0;
};

std::string Read(const std::string& name)
{
    // Right after opening, the remaining bytes are the whole file, so they give the size of the
    // string. An empty file skips the read and returns an empty string.
    std::unique_ptr<IO::eStream> stream = IO::Repository::Open(name, IO::STREAM_READ);
    std::string text(size_t(stream->Remaining()), '\0');
    if (!text.empty())
        stream->Read(text.data(), text.size());
    return text;
}

std::string ModInfo(const std::string& name, const std::string& more = std::string())
{
    return "{mod\n\t{Name \"" + name + "\"}\n\t{Desc \"about " + name + "\"}\n" + more + "}\n";
}

// A patch pack with its ".patch" file and the files it brings.
void WritePatch(const std::string& path, int id, const std::map<std::string, std::string>& files,
                const std::string& blocks = std::string())
{
    IO::ePackWriter pack;
    ASSERT_TRUE(pack.Open(path));
    // The id inside must equal the number in the pack's file name, or mounting ends with a fatal
    // error. Id 1 without blocks gives "p1.patch" holding {patch {id 1}}.
    pack.Add("p" + std::to_string(id) + ".patch",
             "{patch {id " + std::to_string(id) + "}" + blocks + "}");
    for (const auto& [name, text] : files)
        pack.Add(name, text);
    ASSERT_TRUE(pack.Close());
}

class Mods : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // These states outlive a single test, so they are reset before the keywords are registered
        // and not just in TearDown.
        IO::Repository::Reset();
        eSDLReader::ResetThreadState();
        RegisterResourceKinds();
        Mod::RegisterModKeywords();
        Mod::SetModsOption(&option);
    }
    void TearDown() override
    {
        // Undoes SetUp roughly backwards: the mods go first, while the option and the keywords are
        // still in place. The option pointer is cleared before the fixture, which owns the object,
        // is destroyed.
        Mod::ReleaseMods();
        Mod::SetModsOption(nullptr);
        Mod::SetChangeHooks({});
        Mod::ReleaseModKeywords();
        ReleaseResourceKinds();
        IO::Repository::Reset();
        eSDLReader::ResetThreadState();
    }

    void File(const std::string& path, const std::string& text) { IOTest::WriteText(path, text); }

    // Searches by the descriptor's name, which is the lower-case folder name, and not by the Name
    // text of mod.info: folder "x" with Name "X" is found as "x". The result is a plain pointer
    // without a reference of its own, so don't use it after ReleaseMods. Null means the mod was
    // not loaded.
    const Mod::eMod* Find(const std::string& name)
    {
        for (const eRefPtr<Mod::eMod>& mod : Mod::GetLoadedMods())
            if (mod->GetDescriptor().name == name)
                return mod.Get();
        return nullptr;
    }

    // As a member it is built before SetUp and destroyed after TearDown, so the relative paths of
    // the tests have their folder the whole time.
    IOTest::ScratchFolder game;
    TestOption option;
};

// The name ends at the first colon and the rest is read as a number. "a:b:3" therefore gives "a"
// and 0, because "b:3" is no number, while "0x10" is read as hexadecimal 16. A missing number is 0
// and an empty name is accepted.
TEST(ModDescriptor, TextForm)
{
    struct Case
    {
        const char* text;
        const char* name;
        int number;
    } cases[] = {{"m1:2", "m1", 2}, {"m1", "m1", 0}, {"a:b:3", "a", 0}, {"x:0x10", "x", 16}, {":4", "", 4}};
    for (const Case& c : cases)
    {
        const Mod::eDescriptor d = Mod::eDescriptor::Parse(c.text);
        EXPECT_EQ(d.name, c.name) << c.text;
        EXPECT_EQ(d.number, c.number) << c.text;
    }
    EXPECT_EQ((Mod::eDescriptor{"m1", 2}).ToText(), "m1:2");
}

// A folder counts as a mod when it has a mod.info, so "plain" is left out, as is the loose
// readme.txt. Patches are counted from 1 up to the first missing number: 1 and 2 give "x:2", while
// 1 and 3 give "gap:1". Empty .pat files are enough here, since nothing is applied.
TEST_F(Mods, FoldersWithModInfoAreLoadedAndDescribed)
{
    File("mods/plain/resource/set/a.set", "{a}");
    File("mods/x/mod.info", ModInfo("X"));
    File("mods/x/1.pat", "");
    File("mods/x/2.pat", "");
    File("mods/gap/mod.info", ModInfo("gap"));
    File("mods/gap/1.pat", "");
    File("mods/gap/3.pat", "");
    File("mods/readme.txt", "not a folder");
    Mod::LoadMods();

    EXPECT_EQ(Mod::GetLoadedMods().size(), 2u);
    EXPECT_EQ(Find("plain"), nullptr);
    const Mod::eMod* x = Find("x");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->GetDescriptor().ToText(), "x:2");
    EXPECT_EQ(x->GetName(), "X");
    EXPECT_EQ(x->GetDesc(), "about X");
    EXPECT_EQ(x->GetFolder(), "mods/x/");
    EXPECT_FALSE(x->IsApplied());
    EXPECT_EQ(Find("gap")->GetDescriptor().ToText(), "gap:1");
}

// A pipe named mod.info does not make its folder a mod. The load reports it on channel 2 and goes
// on, so the neighbour "fine" is still found.
TEST_F(Mods, AModInfoThatIsNoRegularFileIsSaidAndSkipped)
{
    File("mods/piped/resource/set/a.set", "{a}");
    ASSERT_EQ(::mkfifo("mods/piped/mod.info", 0600), 0);
    File("mods/fine/mod.info", ModInfo("fine"));
    TestSupport::LogCapture log;
    Mod::LoadMods();
    ASSERT_EQ(Mod::GetLoadedMods().size(), 1u);
    EXPECT_NE(Find("fine"), nullptr);
    EXPECT_TRUE(log.Contains("Not mounted: \"mods/piped/mod.info\" is neither a regular file nor a folder", 2));
}

TEST_F(Mods, FolderWithCapitalsKeepsItsDiskPath)
{
    // The disk folder is "Modern"; the mod, its key and its names are lower case.
    File("mods/Modern/mod.info", ModInfo("Modern"));
    File("mods/Modern/resource/set/m.set", "m");
    WritePatch("mods/Modern/1.pat", 1, {{"set/p.set", "patched"}});
    IO::MountAll();
    Mod::LoadMods();
    const Mod::eMod* mod = Find("modern");
    ASSERT_NE(mod, nullptr);
    // The folder must keep its capital, because on a case-sensitive disk "mods/modern/" would not
    // open. The option entry below uses the lower-case name from the descriptor.
    EXPECT_EQ(mod->GetFolder(), "mods/Modern/");
    EXPECT_EQ(mod->GetDescriptor().ToText(), "modern:1");
    option.entries = {"modern:1"};
    ASSERT_TRUE(Mod::ApplyMods());
    EXPECT_EQ(Read("/set/m.set"), "m");
    EXPECT_EQ(Read("/set/p.set"), "patched");
}

// The last literal is written in two pieces because a hex escape takes every hex digit that
// follows it, and "b" and "c" are hex digits.
TEST_F(Mods, NamesBeyondAsciiMatchTheirFolder)
{
    // "ü" is C3 BC in UTF-8: its first byte is a capital of the folding table,
    // and both the folder's name and the Name must fold it the same way.
    for (const char* name : {"\xC3\xBC", "Caf\xC3\xA9", "\xC3\x80" "bc"}) {
        // Without this the mod and the files of the previous name would still be there, and
        // "/set/m.set" could be answered by the wrong round.
        IO::Repository::Reset();
        Mod::ReleaseMods();
        const std::string folder = std::string("mods/") + name + "/";
        File(folder + "mod.info", ModInfo(name));
        File(folder + "resource/set/m.set", name);
        Mod::LoadMods();
        // The expected key comes from the repository's own normalisation, which changes the string
        // in place, so the test holds no second copy of the folding rules.
        std::string key = name;
        IO::NormalizePath(key);
        const Mod::eMod* mod = Find(key);
        ASSERT_NE(mod, nullptr) << name;
        EXPECT_EQ(mod->GetFolder(), folder);
        option.entries = {key + ":0"};
        ASSERT_TRUE(Mod::ApplyMods()) << name;
        EXPECT_EQ(Read("/set/m.set"), name);
        // The next round must find one mod folder only, so this one is removed from the disk as
        // well.
        std::filesystem::remove_all(folder);
    }
}

// The comparison ignores case, as the tests with "X" and "Modern" show, but a different name is
// fatal for the whole load and doesn't just skip the mod. The exception is caught by hand because
// two parts of one message are checked.
TEST_F(Mods, NameMustMatchTheFolder)
{
    File("mods/x/mod.info", ModInfo("y"));
    try
    {
        Mod::LoadMods();
        ADD_FAILURE() << "no fatal error";
    }
    catch (const TestSupport::FatalError& e)
    {
        // The exact text, and where the bad name was read.
        const std::string what = e.what();
        EXPECT_NE(what.find("Invalid mod name for \"y\"!"), std::string::npos) << what;
        EXPECT_NE(what.find("mods/x/mod.info"), std::string::npos) << what;
    }
}

// Two kinds of bad file: an unknown block inside a proper "mod" block, and an outer block with
// another name. Both stop the load with a fatal error.
TEST_F(Mods, BadModInfoIsADataError)
{
    File("mods/x/mod.info", ModInfo("x", "\t{Version 2}\n"));
    EXPECT_FATAL(Mod::LoadMods(), "unexpected token");
    // The failed load may leave mods or names behind, so both are cleared before the second file
    // is tried.
    Mod::ReleaseMods();
    IO::Repository::Reset();
    File("mods/x/mod.info", "{module {Name \"x\"}}");
    EXPECT_FATAL(Mod::LoadMods(), "File signature mismatch (read 'module' instead of 'mod')");
}

TEST_F(Mods, ModInfoMayUseExtension)
{
    File("mods/x/mod.info", "{mod {Name \"x\"} {Extension \"//mods/x/more.info\"}}");
    File("mods/x/more.info", "{Desc \"from the extension\"} {Delete \"resource/Set/Old.set\"}");
    // Extension looks its file up by repository name, where "//" starts at the root of all names.
    // MountAll is not called here, so the file is mounted by hand.
    IO::MountPath("mods/x/more.info", "mods/x/more.info");
    Mod::LoadMods();
    const Mod::eMod* x = Find("x");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->GetDesc(), "from the extension");
    // Delete paths are stored normalised: "resource/Set/Old.set" becomes lower case, which is the
    // form the repository files names under.
    EXPECT_EQ(x->GetDeleteList(), (std::vector<std::string>{"resource/set/old.set"}));
}

TEST_F(Mods, EnabledModsMountInOptionOrderWithTheirPatchLimit)
{
    File("resource/set/a.set", "game a");
    File("resource/set/b.set", "game b");
    File("mods/x/mod.info", ModInfo("x"));
    File("mods/x/resource/set/a.set", "x a");
    File("mods/x/resource/set/b.set", "x b");
    WritePatch("mods/x/1.pat", 1, {{"set/p1.set", "x patch 1"}});
    WritePatch("mods/x/2.pat", 2, {{"set/p2.set", "x patch 2"}});
    File("mods/y/mod.info", ModInfo("y"));
    File("mods/y/resource/set/b.set", "y b");
    WritePatch("mods/y/1.pat", 1, {{"set/y1.set", "y patch 1"}});

    IO::MountAll();
    Mod::LoadMods();
    option.entries = {"x:2", "y:0"};
    TestSupport::LogCapture log;
    EXPECT_TRUE(Mod::ApplyMods());

    EXPECT_EQ(Read("/set/a.set"), "x a");
    EXPECT_EQ(Read("/set/b.set"), "y b"); // the later mod wins
    EXPECT_EQ(Read("/set/p2.set"), "x patch 2");
    EXPECT_FALSE(IO::Repository::Exists("/set/y1.set")); // y without patches
    // After applying, the descriptor's number is the limit in use and not the number of patches
    // found, so "y" shows 0 although it has one.
    EXPECT_EQ(Find("x")->GetDescriptor().ToText(), "x:2");
    EXPECT_EQ(Find("y")->GetDescriptor().ToText(), "y:0");
    EXPECT_TRUE(Find("x")->IsApplied());
    EXPECT_TRUE(log.Contains("Repository: ", 1));

    // Brought names are kept in full, as "resource/set/b.set". The lookup form "/set/b.set" leaves
    // out the "resource" part.
    const std::vector<std::string>& brought = Find("y")->GetBroughtNames();
    EXPECT_NE(std::find(brought.begin(), brought.end(), "resource/set/b.set"), brought.end());
}

TEST_F(Mods, PatchLimitStopsBeforeLaterPatches)
{
    File("mods/x/mod.info", ModInfo("x"));
    WritePatch("mods/x/1.pat", 1, {{"set/p1.set", "x patch 1"}});
    WritePatch("mods/x/2.pat", 2, {{"set/p2.set", "x patch 2"}});
    IO::MountAll();
    Mod::LoadMods();
    option.entries = {"x:1"};
    EXPECT_TRUE(Mod::ApplyMods());
    EXPECT_TRUE(IO::Repository::Exists("/set/p1.set"));
    EXPECT_FALSE(IO::Repository::Exists("/set/p2.set"));
    // The two numbers part here: the descriptor follows the limit of 1, while the patch count
    // stays at the 2 found on disk.
    EXPECT_EQ(Find("x")->GetDescriptor().ToText(), "x:1");
    EXPECT_EQ(Find("x")->GetPatchCount(), 2);
}

TEST_F(Mods, EntriesThatCannotBeMetApplyNothing)
{
    File("mods/x/mod.info", ModInfo("x"));
    File("mods/x/resource/set/a.set", "x a");
    WritePatch("mods/x/1.pat", 1, {});
    WritePatch("mods/x/2.pat", 2, {});
    IO::MountAll();
    Mod::LoadMods();
    // Each entry fails for its own reason: "x" has 2 patches and not 3, "z" is not loaded, and "X"
    // is not matched to the lower-case "x". With no entry met, applying returns false and mounts
    // nothing.
    option.entries = {"x:3", "z:0", "X:0"};
    EXPECT_FALSE(Mod::ApplyMods());
    EXPECT_FALSE(Find("x")->IsApplied());
    EXPECT_FALSE(IO::Repository::Exists("/set/a.set"));
}

// An empty option makes ApplyMods return false, yet the call still has to clear the flag of the
// earlier run. The remount before it takes the mod's files out of the tree.
TEST_F(Mods, ReapplyingClearsTheAppliedFlags)
{
    File("mods/x/mod.info", ModInfo("x"));
    IO::MountAll();
    Mod::LoadMods();
    option.entries = {"x:0"};
    EXPECT_TRUE(Mod::ApplyMods());
    option.entries = {};
    IO::Remount();
    EXPECT_FALSE(Mod::ApplyMods());
    EXPECT_FALSE(Find("x")->IsApplied());
}

// The mod deletes a.set and also brings its own, so reading "x a" proves the order: deleting after
// mounting would remove the new copy. The second path shows that capitals and backslashes are
// normalised, and the third that a trailing slash removes all files of a folder.
TEST_F(Mods, DeleteRunsBeforeTheModsOwnFiles)
{
    File("resource/set/a.set", "game a");
    File("resource/set/gone.set", "game gone");
    File("resource/texture/old/one.tex", "1");
    File("resource/texture/old/two.tex", "2");
    File("mods/x/mod.info", ModInfo("x",
                                    "\t{Delete \"resource/set/a.set\"}\n"
                                    "\t{Delete \"Resource\\\\Set\\\\Gone.SET\"}\n"
                                    "\t{Delete \"resource/texture/old/\"}\n"));
    File("mods/x/resource/set/a.set", "x a");
    IO::MountAll();
    Mod::LoadMods();
    option.entries = {"x:0"};
    Mod::ApplyMods();
    EXPECT_EQ(Read("/set/a.set"), "x a");
    EXPECT_FALSE(IO::Repository::Exists("/set/gone.set"));
    EXPECT_FALSE(IO::Repository::Exists("/texture/old/one.tex"));
    EXPECT_FALSE(IO::Repository::Exists("/texture/old/two.tex"));
}

TEST_F(Mods, DeleteOfTheWholeTreeIsAWarningAndRemovesNothing)
{
    // Checked on the normalised name: "resource//" is the root of every name.
    struct Case { const char* path; const char* warning; };
    // The third path holds four backslashes after C++ has read it and two after the text reader,
    // which normalise to "resource//". The 4 in the messages is the line on which ModInfo puts its
    // extra text.
    const Case cases[] = {
        {"", "Mod \"x\": an empty \"Delete\" path removes nothing (//mods/x/mod.info, 4)"},
        {"resource//", "Mod \"x\": the \"Delete\" path \"resource//\" names every file and removes nothing (//mods/x/mod.info, 4)"},
        {"Resource\\\\\\\\", "Mod \"x\": the \"Delete\" path \"resource//\" names every file and removes nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Mod::ReleaseMods();
        IO::Repository::Reset();
        File("resource/set/a.set", "game a");
        File("mods/x/mod.info", ModInfo("x", std::string("\t{Delete \"") + c.path + "\"}\n"));
        File("mods/y/mod.info", ModInfo("y"));
        IO::MountAll();
        TestSupport::LogCapture log;
        Mod::LoadMods();
        EXPECT_TRUE(log.Contains(c.warning, 2));
        EXPECT_TRUE(Find("x")->GetDeleteList().empty());
        // "x" brings no resource files, so applying it must leave the count as it was: neither a
        // removal nor an addition is expected.
        const size_t before = IO::Repository::Count();
        option.entries = {"x:0"};
        EXPECT_TRUE(Mod::ApplyMods());
        EXPECT_EQ(IO::Repository::Count(), before);
        EXPECT_EQ(Read("/set/a.set"), "game a");
        EXPECT_TRUE(IO::Repository::Exists("//mods/x/mod.info"));
        EXPECT_TRUE(IO::Repository::Exists("//mods/y/mod.info"));
    }
}

// The limit is checked against the patches found on disk and not against the last limit used.
// Otherwise "x:1" would lower the number to 1 and the following "x:2" would be refused.
TEST_F(Mods, LaterLargerPatchLimitAppliesThePatchesUpToIt)
{
    File("mods/x/mod.info", ModInfo("x"));
    WritePatch("mods/x/1.pat", 1, {{"set/p1.set", "x patch 1"}});
    WritePatch("mods/x/2.pat", 2, {{"set/p2.set", "x patch 2"}});
    IO::MountAll();
    Mod::LoadMods();
    struct Step { const char* entry; bool p1; bool p2; const char* descriptor; };
    const Step steps[] = {{"x:1", true, false, "x:1"}, {"x:2", true, true, "x:2"}, {"x:0", false, false, "x:0"},
                          {"x:2", true, true, "x:2"}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.entry);
        // Applying adds to the tree, so without the remount patch 2 would still be visible in the
        // "x:0" step.
        IO::Remount();
        option.entries = {step.entry};
        EXPECT_TRUE(Mod::ApplyMods());
        EXPECT_EQ(IO::Repository::Exists("/set/p1.set"), step.p1);
        EXPECT_EQ(IO::Repository::Exists("/set/p2.set"), step.p2);
        EXPECT_EQ(Find("x")->GetDescriptor().ToText(), step.descriptor);
        EXPECT_EQ(Find("x")->GetPatchCount(), 2);
    }
    // More patches than the mod has still apply nothing.
    IO::Remount();
    option.entries = {"x:3"};
    EXPECT_FALSE(Mod::ApplyMods());
}

TEST_F(Mods, StatusListsLoadedAndEnabledMods)
{
    File("mods/x/mod.info", ModInfo("x"));
    WritePatch("mods/x/1.pat", 1, {});
    WritePatch("mods/x/2.pat", 2, {});
    File("mods/w/mod.info", ModInfo("w"));
    IO::MountAll();
    Mod::LoadMods();
    option.entries = {"x:2"};
    Mod::ApplyMods();

    // Five lines: a heading, two mods, a second heading and one option entry. A mod line ends in
    // "+" when the mod is applied and in a blank when it is not.
    std::vector<std::string> lines = Mod::GetModsStatus();
    // Discovery order follows the folder listing; compare as a set of mod lines.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "Mods loaded:");
    std::vector<std::string> mods(lines.begin() + 1, lines.begin() + 3);
    std::sort(mods.begin(), mods.end());
    EXPECT_EQ(mods, (std::vector<std::string>{"  w:0 ", "  x:2 +"}));
    EXPECT_EQ(lines[3], "Mods applied:");
    EXPECT_EQ(lines[4], "  x:2");

    // The logged form is the same list on channel 1, with a line break added to each line.
    TestSupport::LogCapture log;
    Mod::LogModsStatus();
    std::vector<std::string> logged;
    for (const auto& line : log.Lines())
        if (line.channel == 1)
            logged.push_back(line.text);
    ASSERT_EQ(logged.size(), 5u);
    EXPECT_EQ(logged[0], "Mods loaded:\n");
    EXPECT_EQ(logged[3], "Mods applied:\n");
    EXPECT_EQ(logged[4], "  x:2\n");
}

// The option's order is kept and entries without a loaded mod are dropped. Patch numbers are not
// checked here: "y:1" stays although "y" has no patch.
TEST_F(Mods, EnabledModsAreTheLoadedOnesOfTheOption)
{
    File("mods/x/mod.info", ModInfo("x"));
    File("mods/y/mod.info", ModInfo("y"));
    Mod::LoadMods();
    option.entries = {"y:1", "gone:2", "x:0"};
    const std::vector<Mod::eDescriptor> enabled = Mod::GetEnabledMods();
    ASSERT_EQ(enabled.size(), 2u);
    EXPECT_EQ(enabled[0].ToText(), "y:1");
    EXPECT_EQ(enabled[1].ToText(), "x:0");

    // Saving replaces the whole list, as given, and calls Save once.
    Mod::SaveEnabledMods({{"x", 0}, {"y", 3}});
    EXPECT_EQ(option.entries, (std::vector<std::string>{"x:0", "y:3"}));
    EXPECT_EQ(option.saves, 1);
}

// A null option is allowed and acts like an empty one: nothing is applied or enabled, although "x"
// is loaded.
TEST_F(Mods, WithoutTheOptionNothingIsEnabled)
{
    File("mods/x/mod.info", ModInfo("x"));
    IO::MountAll();
    Mod::LoadMods();
    Mod::SetModsOption(nullptr);
    EXPECT_FALSE(Mod::ApplyMods());
    EXPECT_TRUE(Mod::GetEnabledMods().empty());
}

// The result depends on where the file's bytes lie: 2 for a mod folder starting with "old_" in
// either case, 1 for another mod folder, 0 for the game's own tree.
TEST_F(Mods, ClassifyPathByTheDiskPath)
{
    File("resource/set/game.set", "g");
    File("mods/old_a/mod.info", ModInfo("old_a"));
    File("mods/old_a/resource/set/old.set", "o");
    File("mods/a/mod.info", ModInfo("a"));
    File("mods/a/resource/set/new.set", "n");
    // A folder keeps its disk case; its mod is still an old one.
    File("mods/Old_B/mod.info", ModInfo("old_b"));
    File("mods/Old_B/resource/set/older.set", "b");
    File("mods/Modern/mod.info", ModInfo("modern"));
    File("mods/Modern/resource/set/modern.set", "m");
    IO::MountAll();
    Mod::LoadMods();
    option.entries = {"old_a:0", "a:0", "old_b:0", "modern:0"};
    Mod::ApplyMods();
    EXPECT_EQ(Mod::ClassifyPath("/set/old.set"), 2);
    EXPECT_EQ(Mod::ClassifyPath("/set/older.set"), 2);
    EXPECT_EQ(Mod::ClassifyPath("/set/modern.set"), 1);
    EXPECT_EQ(Mod::ClassifyPath("/set/new.set"), 1);
    EXPECT_EQ(Mod::ClassifyPath("/set/game.set"), 0);
}

TEST_F(Mods, ChangeStopsMediaRemountsAndReloads)
{
    // Being static, the list can be used by the hooks without a capture. It is cleared because its
    // contents would survive a repeated run in the same process.
    static std::vector<std::string> calls;
    calls.clear();
    File("mods/x/mod.info", ModInfo("x"));
    File("mods/x/resource/set/x.set", "x");
    IO::MountAll();
    Mod::LoadMods();
    option.entries = {"x:0"};
    Mod::ApplyMods();
    ASSERT_TRUE(IO::Repository::Exists("/set/x.set"));

    Mod::eChangeHooks hooks;
    hooks.stopMedia = [] { calls.push_back("stop"); };
    hooks.reloadAfterModChange = [] {
        // The tree was remounted without the mod before the reload runs.
        calls.push_back(IO::Repository::Exists("/set/x.set") ? "reload with mod" : "reload");
        // ChangeMods leaves applying to the reload hook. The option is empty by now, so this call
        // does not bring "x" back.
        Mod::ApplyMods();
    };
    Mod::SetChangeHooks(hooks);
    option.entries = {};
    Mod::ChangeMods();
    EXPECT_EQ(calls, (std::vector<std::string>{"stop", "reload"}));
    EXPECT_FALSE(IO::Repository::Exists("/set/x.set"));
}

// The project's own demo mod under data/mods/demo, with its patch built from
// its source folder the way the build makes it.
TEST_F(Mods, DemoModMountsOverTheGameTree)
{
    namespace fs = std::filesystem;
    const fs::path data = fs::path(TARRINE_SOURCE_DIR) / "data";
    fs::create_directories("resource/set/demo");
    for (const char* file : {"welcome.set", "obsolete.set"})
        fs::copy_file(data / "resource/set/demo" / file, fs::path("resource/set/demo") / file);
    // The recursive copy creates "mods/demo" itself but not the folder above it.
    fs::create_directories("mods");
    fs::copy(data / "mods/demo", "mods/demo", fs::copy_options::recursive);
    // The pack must exist before LoadMods, which counts the patches: that count is the 1 in
    // "demo:1".
    ASSERT_TRUE(IO::WritePackFromFolder("mods/demo/patches/1/", "mods/demo/1.pat"));

    IO::MountAll();
    EXPECT_NE(Read("/set/demo/welcome.set").find("Welcome to Velmorand."), std::string::npos);
    Mod::LoadMods();
    const Mod::eMod* demo = Find("demo");
    ASSERT_NE(demo, nullptr);
    EXPECT_EQ(demo->GetDescriptor().ToText(), "demo:1");
    EXPECT_FALSE(demo->GetDesc().empty());

    option.entries = {"demo:1"};
    // Applying must replace welcome.set, remove obsolete.set, rename old_name.set to new_name.set
    // and add patched.set. The checks below take these effects one by one.
    ASSERT_TRUE(Mod::ApplyMods());
    EXPECT_NE(Read("/set/demo/welcome.set").find("with the demo mod"), std::string::npos);
    EXPECT_FALSE(IO::Repository::Exists("/set/demo/obsolete.set"));
    EXPECT_FALSE(IO::Repository::Exists("/set/demo/old_name.set"));
    EXPECT_NE(Read("/set/demo/new_name.set").find("renamed by its first patch"), std::string::npos);
    EXPECT_TRUE(IO::Repository::Exists("/set/demo/patched.set"));
    EXPECT_EQ(Mod::ClassifyPath("/set/demo/welcome.set"), 1);
    EXPECT_EQ(Mod::GetModsStatus()[1], "  demo:1 +");
}

} // namespace
