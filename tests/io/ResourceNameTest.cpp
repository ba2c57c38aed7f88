// Resource names: normalisation, expansion, keys, splitting and masks.
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "io/eIOStreamMemory.h"
#include "io/eIOSystem.h"
#include "io/eResourceName.h"

#include "IOTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {
// Points the documents folder at a scratch folder for the test's lifetime.
struct UserFolderTest : ::testing::Test
{
    // The environment belongs to the whole process, so the old value is copied before it is
    // overwritten; the pointer from getenv may not survive the setenv.
    void SetUp() override
    {
        const char* old = std::getenv("XDG_DOCUMENTS_DIR");
        m_old = old ? old : "";
        // Kept apart from the text because a variable that was set but empty must come back as
        // empty, and one that was not set must be removed again.
        m_hadOld = old != nullptr;
        setenv("XDG_DOCUMENTS_DIR", (folder.Path() + "Docs").c_str(), 1);
    }
    void TearDown() override
    {
        if (m_hadOld)
            setenv("XDG_DOCUMENTS_DIR", m_old.c_str(), 1);
        else
            unsetenv("XDG_DOCUMENTS_DIR");
        // Drops folders a test left pushed, which may point into the scratch folder that is about
        // to go.
        IO::ResetFolders();
    }
    IOTest::ScratchFolder folder;
    std::string m_old;
    bool m_hadOld = false;
};
} // namespace

TEST(ResourceName, NormalisesOnEveryAssignment)
{
    IO::eResourceName name("Resource\\Set\\X.SET");
    EXPECT_EQ(name.Str(), "resource/set/x.set");
    // Lowering also covers accented letters given as single bytes: C9 becomes E9.
    name = "\xC9T\xC9/A"; // accented capitals of code page 1252
    EXPECT_EQ(name.Str(), "\xE9t\xE9/a");
    // The cast selects the assignment from a C string; a null one gives an empty name.
    name = static_cast<const char*>(nullptr);
    EXPECT_TRUE(name.IsEmpty());
    EXPECT_LT(IO::eResourceName("a/b"), IO::eResourceName("a/c"));
}

TEST(ResourceName, TextAndBinaryFormsReadBackAsStored)
{
    const IO::eResourceName name("/Set/A B.SET");
    IO::eMemoryStream stream(64);
    {
        // The scope ends the writer, after Close, before the stream's bytes are taken as text.
        eSDLWriter writer(stream);
        name.Write(writer);
        writer.Close();
    }
    const std::string text(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    EXPECT_NE(text.find("\"/set/a b.set\""), std::string::npos) << text;
    IO::eResourceName back;
    {
        eSDLReader reader(eSDLSource{text});
        back.Read(reader);
    }
    EXPECT_EQ(back, name);

    // What a file holds is taken as it is, not normalised again.
    eSDLReader reader(eSDLSource{"\"/SET/X\""});
    back.Read(reader);
    EXPECT_EQ(back.Str(), "/SET/X");

    IO::eMemoryStream binary(16);
    IO::eResourceName("Mixed\\Case").Write(binary);
    // Writing left the position at the end, so it is moved back for the read.
    binary.Seek(0, IO::SEEK_FROM_START);
    back.Read(binary);
    EXPECT_EQ(back.Str(), "mixed/case");
}

// One leading slash stands for "resource/", two stand for the working folder itself, and a name
// with neither is kept as relative. All of them are lower-cased and get forward slashes.
TEST(ResourceName, ExpandPathForms)
{
    IO::ResetFolders();
    struct Case { const char* name; const char* path; };
    const Case cases[] = {
        {"/set/registry.reg", "resource/set/registry.reg"}, {"/", "resource/"}, {"//", ""},
        {"//log/x", "log/x"}, {"resource/set/x", "resource/set/x"}, {"/SET/X", "resource/set/x"},
        {"", ""}, {"a\\B", "a/b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IO::ExpandPath(c.name), c.path) << c.name;
}

TEST(ResourceName, RelativeNamesFollowTheCurrentFolder)
{
    IO::ResetFolders();
    EXPECT_EQ(IO::CurrentFolder(), "");
    IO::PushFolder("maps/x/");
    EXPECT_EQ(IO::CurrentFolder(), "maps/x/");
    EXPECT_EQ(IO::ExpandPath("a.set"), "maps/x/a.set");
    // Each step up takes one folder off the current one: "maps/x/" becomes "maps/" here, and
    // nothing is left after the two steps below.
    EXPECT_EQ(IO::ExpandPath("../b.set"), "maps/b.set");
    EXPECT_EQ(IO::ExpandPath("../../c.set"), "c.set");
    IO::PopFolder();
    // One folder was pushed and three pops follow; popping an empty stack has to do nothing.
    IO::PopFolder();
    IO::PopFolder();
    EXPECT_EQ(IO::CurrentFolder(), "");
    IO::ResetFolders();
}

// Files read in a row push and pop their folders: each push after a pop is
// the current folder, however long the one before it, and each pop gives
// back the one under it.
TEST(ResourceName, EachFolderPushedAfterAPopIsTheCurrentOne)
{
    IO::ResetFolders();
    IO::PushFolder("a/");
    // The lengths run 40, 2, 0 and 4 characters, so anything left over from a longer folder would
    // show up in a shorter one after it.
    for (const char* folder : {"some/much/longer/folder/than/the/others/", "b/", "", "c/d/"}) {
        IO::PushFolder(folder);
        // A pushed folder replaces the current one and is not joined to it: with "a/" below,
        // pushing "b/" gives "b/", not "a/b/".
        EXPECT_EQ(IO::CurrentFolder(), folder);
        EXPECT_EQ(IO::ExpandPath("x.set"), std::string(folder) + "x.set");
        IO::PopFolder();
        EXPECT_EQ(IO::CurrentFolder(), "a/");
    }
    IO::PopFolder();
    EXPECT_EQ(IO::CurrentFolder(), "");
    IO::PushFolder("e/");
    EXPECT_EQ(IO::CurrentFolder(), "e/");
    IO::ResetFolders();
    EXPECT_EQ(IO::CurrentFolder(), "");
}

TEST(ResourceName, NamesThatLeaveTheTreeAreRefused)
{
    IO::ResetFolders();
    IO::PushFolder("a/");
    // With "a/" current, "../../x" takes one step too many. The others have a dot part that is not
    // a leading step up with its slash, and are refused even where the result would stay inside,
    // as in "a/./b".
    const char* bad[] = {"../../x", "/../x", "//../etc/passwd", "/set/../../x", "@/../x", "a/./b", ".", "..", "x/.."};
    for (const char* name : bad)
        EXPECT_FATAL(IO::ExpandPath(name), "are not allowed");
    EXPECT_FATAL(IO::RepositoryKey("@../x"), "are not allowed");
    // Taking off the "//" leaves "/etc/passwd", which is still rooted. The backslash form below is
    // the same case, as slashes are unified before the check.
    EXPECT_FATAL(IO::ExpandPath("///etc/passwd"), "a rooted path is not allowed");
    EXPECT_FATAL(IO::RepositoryKey("//\\tmp\\x"), "a rooted path is not allowed");
    EXPECT_EQ(IO::ExpandPath("..a/b..c/.d"), "a/..a/b..c/.d"); // dots inside names are fine
    IO::ResetFolders();
}

TEST_F(UserFolderTest, StepsUpStayInsideTheFolderKindOfTheCurrentFolder)
{
    // A file read under "@profiles/" makes the user folder's disk path current;
    // its steps up may reach the user folder and no further.
    const std::string user = IO::GetUserFolder();
    // PushFolder is given the expanded disk path here, user + "profiles/player/", so two folders
    // lie between it and the user folder.
    IO::PushFolder(IO::ExpandPath("@profiles/player/"));
    EXPECT_EQ(IO::ExpandPath("../x"), user + "profiles/x");
    EXPECT_EQ(IO::ExpandPath("../../x"), user + "x");
    // Two steps reach the user folder, so three is the first count that leaves it; the longer runs
    // must be refused just the same.
    for (int steps = 3; steps <= 12; ++steps) {
        std::string name;
        for (int i = 0; i < steps; ++i)
            name += "../";
        SCOPED_TRACE(steps);
        EXPECT_FATAL(IO::ExpandPath(name + "tmp/x"), "are not allowed");
        EXPECT_FATAL(IO::RepositoryKey(name + "tmp/x"), "are not allowed");
    }
    IO::PopFolder();
    // Another disk folder is its own root: no step may leave it.
    IO::PushFolder("/texture/a/");
    // A current folder that begins with a slash is used as it stands, without "resource/" in
    // front.
    EXPECT_EQ(IO::ExpandPath("x"), "/texture/a/x");
    EXPECT_FATAL(IO::ExpandPath("../x"), "are not allowed");
    EXPECT_FATAL(IO::ExpandPath("../../tmp/x"), "are not allowed");
}

TEST(ResourceName, StepsUpBeforeARootedRestAreRefused)
{
    // The steps up are taken before the check; what they leave may not start a rooted path.
    const char* names[] = {"..//tmp/x", "..///tmp/x", "../..//x", "..\\\\x", "..\\/x", "../\\x", "../../..//x"};
    for (const char* folder : {"", "a/", "a/b/", "a/b/c/d/"}) {
        IO::ResetFolders();
        // The empty entry stands for no current folder at all, so nothing is pushed for it.
        if (*folder)
            IO::PushFolder(folder);
        for (const char* name : names) {
            SCOPED_TRACE(std::string(folder) + " + " + name);
            EXPECT_FATAL(IO::ExpandPath(name), "are not allowed");
            EXPECT_FATAL(IO::RepositoryKey(name), "are not allowed");
        }
    }
    IO::ResetFolders();
}

// User names keep "profiles/..." as their key without the disk folder. A path under "mods/" is cut
// back to its "resource/" part if it has one, and one under "maps/" moves to "resource/map/multi/"
// with any "resource/" taken out. The bytes C3 89 form one UTF-8 letter and stay, while the single
// bytes C0 and C9 are lowered.
TEST(ResourceName, RepositoryKeys)
{
    IO::ResetFolders();
    struct Case { const char* name; const char* key; };
    const Case cases[] = {
        {"@/profiles/lastuser", "profiles/lastuser"}, {"@profiles/a", "profiles/a"}, {"@/Profiles/A", "profiles/a"},
        {"/interface/x.set", "resource/interface/x.set"}, {"\\Interface\\X.Set", "resource/interface/x.set"},
        {"/\xC0ND/\xC3\x89t\xC9.set", "resource/\xE0nd/\xC3\x89t\xE9.set"}, {"/", "resource/"},
        {"//mods/m1/resource/entity/tank.def", "resource/entity/tank.def"},
        {"//mods/m1/readme.txt", "mods/m1/readme.txt"},
        {"//maps/m2/resource/x.scn", "resource/map/multi/m2/x.scn"},
        {"//maps/m2/x.scn", "resource/map/multi/m2/x.scn"},
        {"//log/game.log", "log/game.log"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IO::RepositoryKey(c.name), c.key) << c.name;
}

// Keys of "/..." names are made in one string; they must be the keys the
// general expansion makes, errors included, for any bytes.
TEST(ResourceName, RootedNameKeysMatchTheGeneralExpansion)
{
    IO::ResetFolders();
    // The plain way to make a key, in separate steps, used as the reference for RepositoryKey. It
    // must go on describing the same rules, or the comparison below loses its meaning.
    const auto general = [](const std::string& name) {
        std::string key = IO::ExpandPath(name);
        const size_t at = key.find("/resource/");
        if (key.rfind("mods/", 0) == 0 && at != std::string::npos) {
            // Skips the slash that was found, so "mods/m1/resource/entity/tank.def" becomes
            // "resource/entity/tank.def".
            key = key.substr(at + 1);
        } else if (key.rfind("maps/", 0) == 0) {
            if (at != std::string::npos)
                key.erase(at, 9);
            // Dropping the four letters of "maps" keeps the slash after them. The erase before it
            // took the nine characters of "/resource", so "maps/m2/resource/x.scn" ends as
            // "resource/map/multi/m2/x.scn".
            key = "resource/map/multi" + key.substr(4);
        }
        IO::NormalizePath(key);
        return key;
    };
    // Turns a fatal error into text, so that two calls agree only if both give the same key or
    // both fail with the same message.
    const auto outcome = [](auto&& make, const std::string& name) {
        try {
            return make(name);
        } catch (const TestSupport::FatalError& e) {
            return std::string("error: ") + e.what();
        }
    };
    // ']' is one bit from '\\': a word test that is not exact takes it for
    // one when it follows a real backslash.
    const char alphabet[] = {'/', '\\', '.', 'a', 'Z', '@', ':', ' ', '\xC4', '\xFF', 'm', 'o', 'd', 's', ']'};
    uint32_t seed = 42;
    // Unsigned arithmetic wraps at 32 bits, so the sequence is well defined and the same on each
    // run. Its low bits repeat quickly, hence the shift by 8 where letters are picked.
    const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int i = 0; i < 20000; ++i) {
        // Names are mostly 2 to 13 bytes long; every hundredth may reach 601, which takes it past
        // small buffers.
        const size_t length = 2 + next() % (i % 100 == 0 ? 600 : 12);
        std::string name(1, (next() & 1) ? '/' : '\\');
        // The array is a list of characters without a closing zero, so sizeof is the number of
        // letters to pick from, 15.
        while (name.size() < length)
            name += alphabet[(next() >> 8) % sizeof alphabet];
        // A second slash would make it a "//" name, which follows other rules; the comparison is
        // for names with a single leading slash.
        if (name[1] == '/' || name[1] == '\\')
            continue;
        ASSERT_EQ(outcome(IO::RepositoryKey, name), outcome(general, name)) << name;
    }
}

// The eight letters "resource" are cut off without asking for a slash after them, which is how
// "resources/a" becomes "s/a". A path that doesn't start with them gets "//" in front.
TEST(ResourceName, MakeResourceNameTurnsPathsBack)
{
    struct Case { const char* path; const char* name; };
    const Case cases[] = {
        {"resource/set/x", "/set/x"}, {"log/game.log", "//log/game.log"}, {"resources/a", "s/a"},
        {"Resource/A", "//resource/a"}, // the root is compared by its exact bytes
    };
    for (const Case& c : cases)
        EXPECT_EQ(IO::MakeResourceName(c.path), c.name) << c.path;
    EXPECT_EQ(IO::MakeResourceName(IO::ExpandPath("/set/x")), "/set/x");
}

// Modes 0 to 4 give the folder with its slash, the bare name, the extension with its dot,
// everything but the extension, and the name with its extension. The extension starts at the last
// dot after the last slash, so "a.b/c" has none and ".hidden" is all extension.
TEST(ResourceName, SplitPathModes)
{
    struct Case { const char* path; const char* parts[5]; };
    const Case cases[] = {
        {"a/b.c.d", {"a/", "b", ".d", "a/b.c", "b.c.d"}},
        {"abc", {"", "abc", "", "abc", "abc"}},
        {"a.b/c", {"a.b/", "c", "", "a.b/c", "c"}},
        {"", {"", "", "", "", ""}},
        {"x/", {"x/", "", "", "x/", ""}},
        {".hidden", {"", "", ".hidden", "", ".hidden"}},
    };
    for (const Case& c : cases)
        for (int mode = 0; mode < 5; ++mode)
            EXPECT_EQ(IO::SplitPath(c.path, mode), c.parts[mode]) << c.path << " mode " << mode;
    std::string part = "kept";
    // A mode outside 0 to 4 leaves the output string as it was.
    IO::SplitPath("a/b", part, 5);
    EXPECT_EQ(part, "kept");
}

TEST(ResourceName, TrimRoot)
{
    std::string path = "resource/set/x";
    IO::TrimRoot(path, "resource/");
    EXPECT_EQ(path, "set/x");
    TestSupport::LogCapture log;
    // The root is compared with its letter case, so "Set/" doesn't fit "set/x". The path stays
    // whole and the mismatch is logged instead of being fatal.
    IO::TrimRoot(path, "Set/");
    EXPECT_EQ(path, "set/x");
    EXPECT_TRUE(log.Contains("Cannot trim root \"Set/\" from path \"set/x\""));
}

// The mask must cover the whole name, a star may stand for nothing, and letter case counts. The
// pair "ab" and "ab*b" matches too, with the one b serving both sides of the star.
TEST(ResourceName, MatchWildcard)
{
    struct Case { const char* name; const char* mask; bool match; };
    const Case cases[] = {
        {"", "*", true}, {"anything", "*", true}, {"a", "a*", true}, {"x.def", "*.def", true},
        {"x.def2", "*.def", false}, {"axbyc", "a*b*c", true}, {"abc", "a*b*c", true},
        {"", "", true}, {"a", "", false}, {"ab", "ab*b", true}, {"abc", "abc", true},
        {"abd", "abc", false}, {"ABC", "abc", false}, {"grass1", "grass*", true}, {"xgrass", "grass*", false},
        {"aXbXc", "a*b*d", false}, {"ab", "a*b*", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IO::MatchWildcard(c.name, c.mask), c.match) << c.name << " ~ " << c.mask;
}

// Masks after '|' or with a leading '-' exclude, and exclusion wins: "grass_old" fits "grass*" but
// is dropped by "*_old". A name has to fit some including mask, so an empty list or one with
// exclusions alone matches nothing.
TEST(ResourceName, MatchMaskList)
{
    struct Case { const char* name; const char* list; bool match; };
    const Case cases[] = {
        {"grass1", "grass*;rock*|*_old", true}, {"grass_old", "grass*;rock*|*_old", false},
        {"sand", "grass*;rock*|*_old", false}, {"rock2", "grass*;rock*|*_old", true},
        {"rock2", "", false}, {"rock2", "|rock*", false}, {"rock2", "ROCK*", true}, // masks are lower-cased
        {"rock2", "rock*;-rock*", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IO::MatchMaskList(c.name, c.list), c.match) << c.name << " ~ " << c.list;
}

// Spaces are allowed inside but not at either end, and a name of nothing but dots is refused while
// "..a" passes. Separators, colons, stars and control characters including 7F are out; bytes above
// that, such as E9, are accepted.
TEST(ResourceName, ValidNames)
{
    struct Case { const char* text; bool valid; };
    const Case cases[] = {
        {"", false}, {" a", false}, {"a ", false}, {".", false}, {"..", false}, {"...", false},
        {"a b", true}, {"Player 1", true}, {"[x]", true}, {"***", false}, {"a/b", false}, {"a\\b", false},
        {"c:x", false}, {"a\tb", false}, {"a\x7f", false}, {"\xE9t\xE9", true}, {"..a", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IO::IsValidName(c.text), c.valid) << c.text;
    EXPECT_TRUE(IO::IsNameChar('_'));
    EXPECT_TRUE(IO::IsNameChar('!'));
    EXPECT_FALSE(IO::IsNameChar('*'));
    EXPECT_FALSE(IO::IsNameChar('/'));
}

TEST_F(UserFolderTest, UserFolderIsCreatedAndNamesExpandIntoIt)
{
    // Asking for the folder also creates it on disk, as the directory check below shows; the
    // scratch documents folder was not made by the fixture.
    const std::string user = IO::GetUserFolder();
    EXPECT_EQ(user, folder.Path() + "Docs/My Games/Velmorand/");
    EXPECT_TRUE(std::filesystem::is_directory(user));
    EXPECT_EQ(IO::GetDocumentsFolder(), folder.Path() + "Docs/");
    // The user folder keeps its case; only the name part is normalised.
    EXPECT_EQ(IO::ExpandPath("@/Profiles/A"), user + "profiles/a");
    // The slash after '@' is optional; both spellings lead to the same path.
    EXPECT_EQ(IO::ExpandPath("@profiles/a"), IO::ExpandPath("@/profiles/a"));
}
