/*
 * Checks the text form of servers in both directions: what a save writes, down to line breaks and
 * quotes, and what a load makes of good, outdated and broken text. Loading matches blocks to
 * declarations by name, so an unknown block or a leftover value draws a warning and loading goes
 * on, while malformed text is fatal. Small servers vary one thing at a time, such as forced or
 * withheld Saved attributes, odd names or a hidden entry. The last fixture loads from a file, to
 * check the file name and line in the warnings.
 */
#include "DDATestServer.h"
#include "TestSupport.h"
#include "io/eIOSystem.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "tests/io/IOTestSupport.h"

using namespace DDATest;

namespace {

class DDAText : public Fixture {};

// The literal fixes the whole format: a true flag is its bare name, entries in a section are
// indented by a tab, and the colour bytes 10 20 30 40 become one hexadecimal word. secret is
// absent although Fill sets it.
TEST_F(DDAText, SaveWritesSavedEntriesInDeclarationOrder)
{
    eTestUnit unit;
    unit.Fill();
    // Every block starts on a new line, the first one included.
    EXPECT_EQ(SaveText(unit),
              "\r\n{id 7}\r\n{active}\r\n{speed -3}\r\n{weight 2.5}\r\n{name \"Sir Galahad\"}\r\n{note n1}\r\n"
              "{kind tank}\r\n{position 1.5 -2}\r\n{aim 0.25 0.5 4}\r\n{cell 68 -60}\r\n{colour 10203040}\r\n"
              "{model \"/entity/tank.mdl\"}\r\n{mode \"very high\"}\r\n"
              "{engine\r\n\t{power 300}\r\n\t{heat 0.125}\r\n}\r\n{route 4 5 6}\r\n");
}

TEST_F(DDAText, SaveAndLoadBackEqual)
{
    eTestUnit source;
    source.Fill();
    eTestUnit loaded;
    LoadText(loaded, SaveText(source));
    EXPECT_TRUE(loaded.SameSaved(source)) << SaveText(loaded);
    EXPECT_EQ(loaded.secret, "") << "an unsaved entry is not in the text";

    // Defaults: a false bool and an empty text are not written.
    eTestUnit plain;
    std::string text = SaveText(plain);
    EXPECT_EQ(text.find("active"), std::string::npos);
    EXPECT_EQ(text.find("name"), std::string::npos);
    EXPECT_EQ(text.find("route"), std::string::npos) << "a custom entry with nothing to save";
    EXPECT_NE(text.find("{speed 0}"), std::string::npos) << "an int is written whatever its value";
}

TEST_F(DDAText, CopyCarriesWhatASaveWrites)
{
    eTestUnit source;
    source.Fill();
    eTestUnit destination;
    // Given a value beforehand to show that an entry without a block is left as it was and not
    // reset.
    destination.secret = "mine";
    EXPECT_EQ(&Copy(destination, source), &destination);
    EXPECT_TRUE(destination.SameSaved(source));
    EXPECT_EQ(destination.secret, "mine");
}

TEST_F(DDAText, NestedServersAreTheirOwnBlocks)
{
    eTestSquad squad;
    squad.size = 3;
    squad.leader.Fill();
    eTestSquad copy;
    Copy(copy, squad);
    EXPECT_EQ(copy.size, 3);
    EXPECT_TRUE(copy.leader.SameSaved(squad.leader));
    EXPECT_TRUE(GetContexts().IsEmpty());
}

// The engine flag decides whether the section is declared at all. When it is false, the && stops
// before Section is called, so an engine block in the text is as unknown as any other obsolete
// name.
struct eSpeedOnly : eServer
{
    int speed = 0;
    bool engine = false;
    int power = 0;
    void Describe() override
    {
        Bind("speed", speed);
        if (engine && Section("engine")) {
            Bind("power", power);
            EndSection();
        }
    }
};

TEST_F(DDAText, ObsoleteBlocksAreSkippedWithAWarning)
{
    TestSupport::LogCapture log;
    eSpeedOnly server;
    // speed stands on both sides of the unknown block: ending with 6 and not 5 proves that the
    // block behind the warning was read too.
    LoadText(server, "{speed 5} {colour 2} {speed 6}");
    EXPECT_EQ(server.speed, 6) << "loading goes on after the warning";
    EXPECT_TRUE(log.Contains("Property \"colour/\" is obsolete", 2));
    EXPECT_EQ(log.Lines().size(), 1u);
}

TEST_F(DDAText, UnreadDataIsSkippedWithAWarning)
{
    TestSupport::LogCapture log;
    eSpeedOnly server;
    // Two sorts of leftover, a spare number and a nested block. Each costs one warning for its
    // speed block, and the inner x is not reported by itself.
    LoadText(server, "{speed 5 6} {speed 7 {x 1}}");
    EXPECT_EQ(server.speed, 7);
    EXPECT_TRUE(log.Contains("Unreaded data detected in value of property \"speed/\"", 2));
    EXPECT_EQ(log.Lines().size(), 2u);
}

TEST_F(DDAText, SectionsAreEnteredOrReportedObsolete)
{
    eSpeedOnly with;
    with.engine = true;
    LoadText(with, "{engine {power 3}} {speed 1}");
    EXPECT_EQ(with.power, 3);
    EXPECT_EQ(with.speed, 1);

    // The capture starts after the first load, so the count of 1 concerns only the server without
    // the section.
    TestSupport::LogCapture log;
    eSpeedOnly without;
    // The warning names engine/power/ and not engine/, because power is the first block that holds
    // a value. That one warning also covers deep inside it.
    LoadText(without, "{engine {power 3 {deep 1}}} {speed 2}");
    EXPECT_EQ(without.speed, 2);
    EXPECT_TRUE(log.Contains("Property \"engine/power/\" is obsolete"));
    EXPECT_EQ(log.Lines().size(), 1u) << "the closing braces draw no further warnings";
}

TEST_F(DDAText, HiddenTagBlocksAreReadByTheReflectionLoader)
{
    eSpeedOnly server;
    LoadText(server, "{## speed 4}");
    EXPECT_EQ(server.speed, 4);
    // A plain reader passes over the whole hidden block while looking for a block start, so the
    // first value it yields is 5 and not 4.
    eSDLReader plain(eSDLSource{"{## speed 4} {speed 5}"});
    plain.ReadBlockStart();
    EXPECT_EQ(plain.ReadIdentifier(), "speed");
    EXPECT_EQ(plain.ReadInteger(), 5) << "other loaders skip the block";
    plain.ReadBlockEnd();
}

TEST_F(DDAText, APresentSectionTakesAnEmptyBlock)
{
    TestSupport::LogCapture log;
    struct ePresence : eServer
    {
        void Describe() override
        {
            if (Section("marker")) {
                // Answers for the section itself, so a block with no entries in it counts as known
                // and draws no warning.
                MarkPresence(true);
                EndSection();
            }
        }
    } server;
    LoadText(server, "{marker}");
    EXPECT_TRUE(log.Lines().empty());
}

// The texts break in different places: a number as block name, a block where a text belongs, a
// number for a tag, and a missing closing brace. A text entry would take an integer, as its
// message says, but a tag does not. The stack must be empty after all four failures.
TEST_F(DDAText, BadBlockNamesAndTokensAreFatal)
{
    eSpeedOnly server;
    EXPECT_FATAL(LoadText(server, "{5 1}"), "unexpected token");
    eTestUnit unit;
    EXPECT_FATAL(LoadText(unit, "{name {x}}"), "string/ident/integer expected");
    EXPECT_FATAL(LoadText(unit, "{kind 12}"), "string or ident expected");
    EXPECT_FATAL(LoadText(unit, "{speed 1"), "Block terminator expected!");
    EXPECT_TRUE(GetContexts().IsEmpty());
}

TEST_F(DDAText, DeepNestingIsRefused)
{
    eSpeedOnly server;
    std::string text;
    // 200 blocks named a with b inside make 201 levels. The limit of 128 is hit on the way down,
    // so the closing braces are never reached.
    for (int i = 0; i < 200; ++i)
        text += "{a ";
    text += "{b 1}";
    for (int i = 0; i < 200; ++i)
        text += "}";
    EXPECT_FATAL(LoadText(server, text), "Blocks nested deeper than 128 levels");
    LoadText(server, "{speed 9}");
    EXPECT_EQ(server.speed, 9) << "the depth count recovers";
}

struct eRaw : eServer
{
    bool flag = true;
    int mode = 0;
    std::string text;
    void Describe() override
    {
        // Passed as the caller's attributes, this overrides the defaults that leave out a false
        // flag or an empty text, so both still appear in the text under test.
        eAttributes always(eAttributes::Saved, true);
        BindBool("flag", flag, &always);
        eAttributes modes = EnumValue(g_modeNames);
        Bind("mode", mode, &modes);
        BindString("text", text, &always);
    }
};

// flag starts out true in eRaw, so a false that was not written would come back as true. False
// therefore needs its explicit 0, while the bare name stands for true.
TEST_F(DDAText, BoolsRoundTrip)
{
    eRaw raw;
    raw.flag = false;
    EXPECT_NE(SaveText(raw).find("{flag 0}"), std::string::npos);
    eRaw loaded;
    LoadText(loaded, SaveText(raw));
    EXPECT_FALSE(loaded.flag);
    raw.flag = true;
    EXPECT_NE(SaveText(raw).find("{flag}"), std::string::npos);
    LoadText(loaded, SaveText(raw));
    EXPECT_TRUE(loaded.flag);
    LoadText(loaded, "{flag 2.5}");
    EXPECT_TRUE(loaded.flag);
}

TEST_F(DDAText, EnumeratedIntegersAreWrittenAsTheirChoice)
{
    eRaw raw;
    raw.mode = 1;
    EXPECT_NE(SaveText(raw).find("{mode high}"), std::string::npos);
    // Names match with regard to case, whether quoted or bare, and an unknown one gives -1. A
    // number is taken as it stands, so 5 is accepted although the list ends at 2.
    struct { const char* text; int mode; } cases[] = {
        {"{mode high}", 1}, {"{mode \"high\"}", 1}, {"{mode \"very high\"}", 2},
        {"{mode unknown}", -1}, {"{mode 5}", 5}, {"{mode High}", -1},
    };
    for (auto& c : cases) {
        eRaw loaded;
        LoadText(loaded, c.text);
        EXPECT_EQ(loaded.mode, c.mode) << c.text;
    }
    // 7 does not survive the round trip: its block carries no value, and an empty mode block reads
    // as -1.
    raw.mode = 7;
    EXPECT_NE(SaveText(raw).find("{mode}"), std::string::npos) << "an index outside the list writes nothing";
    eRaw loaded;
    LoadText(loaded, SaveText(raw));
    EXPECT_EQ(loaded.mode, -1);
}

TEST_F(DDAText, TextsAreBareOnlyWhenTheyReadBackTheSame)
{
    // Digits alone stay bare up to nine characters and are quoted at ten; 007 keeps its zeros
    // because it is read as text. A text that starts with a digit and goes on with a letter is
    // quoted, as are an empty one and one with a space.
    struct { const char* value; const char* written; } cases[] = {
        {"word_1", "{text word_1}"},   {"123456789", "{text 123456789}"}, {"007", "{text 007}"},
        {"1234567890", "{text \"1234567890\"}"}, {"12a", "{text \"12a\"}"}, {"", "{text \"\"}"},
        {"two words", "{text \"two words\"}"},
    };
    for (auto& c : cases) {
        eRaw raw;
        raw.text = c.value;
        std::string text = SaveText(raw);
        EXPECT_NE(text.find(c.written), std::string::npos) << text;
        eRaw loaded;
        LoadText(loaded, text);
        EXPECT_EQ(loaded.text, c.value);
    }
}

// The variable a is bound in two sections, saved in one and unsaved in the other. quiet has no
// saved entry, so not even its braces are written.
struct eNames : eServer
{
    int a = 1, b = 2;
    void Describe() override
    {
        if (Section("with space")) {
            Bind("9lives", a);
            EndSection();
        }
        if (Section("_ok1")) {
            Bind("b", b);
            EndSection();
        }
        if (Section("quiet")) {
            eAttributes unsaved(eAttributes::Saved, false);
            Bind("x", a, &unsaved);
            EndSection();
        }
    }
};

TEST_F(DDAText, SectionBlocksAreWrittenLazilyWithQuotedNamesWhenNeeded)
{
    eNames names;
    EXPECT_EQ(SaveText(names), "\r\n{\"with space\"\r\n\t{\"9lives\" 1}\r\n}\r\n{_ok1\r\n\t{b 2}\r\n}\r\n");
    eNames loaded;
    // Zeroed so that the 1 and 2 checked below can only have come from the text.
    loaded.a = loaded.b = 0;
    LoadText(loaded, SaveText(names));
    EXPECT_EQ(loaded.a, 1);
    EXPECT_EQ(loaded.b, 2);
}

std::string SaveByPath(eServer& server, const char* target)
{
    IO::eMemoryStream stream(64);
    {
        eSDLWriter writer(stream);
        {
            // The request points at the writer, so it lives in an inner block and has left the
            // stack before the writer is closed.
            ePathRequest request;
            request.code = Code::SaveByPath;
            request.target.Parse(target);
            request.slot = &writer;
            server.Describe();
        }
        writer.Close();
    }
    return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
}

TEST_F(DDAText, SaveByPathWritesOneEntryOrOneSection)
{
    eTestUnit unit;
    unit.Fill();
    // An entry inside a section is saved together with its enclosing block. With the closing
    // slash, engine/ selects the whole section.
    EXPECT_EQ(SaveByPath(unit, "engine/heat"), "\r\n{engine\r\n\t{heat 0.125}\r\n}\r\n");
    EXPECT_EQ(SaveByPath(unit, "engine/"), "\r\n{engine\r\n\t{power 300}\r\n\t{heat 0.125}\r\n}\r\n");
    EXPECT_EQ(SaveByPath(unit, "speed"), "\r\n{speed -3}\r\n");
    EXPECT_EQ(SaveByPath(unit, "secret"), "") << "an unsaved entry writes nothing";
}

// Writes its one entry with the hidden tag and a quoted name.
struct eHidden : eServer
{
    int value = 3;
    void Describe() override
    {
        eRequest* request = CurrentRequest();
        // The special form is written in a full save alone. Other requests, loading among them, go
        // through the ordinary Bind under the same name.
        if (request->code != Code::SaveAll) {
            Bind("hidden", value);
            return;
        }
        eContext& c = *CurrentContext();
        c.Finish();
        // The entry flags are shifted above the low eight bits, which carry the kind. EntryHidden
        // yields the ## mark and EntryQuoted the quotes, which a plain word like hidden would not
        // get by itself.
        c.BeginText(eContext::KindTextSave | ((eContext::EntryHidden | eContext::EntryQuoted) << 8), "hidden", eAttributes());
        eSDLWriter& writer = *c.Writer();
        eNestedFrame frame;
        WriteInt(value, writer, eAttributes());
    }
};

TEST_F(DDAText, HiddenEntriesAreReadOnlyThroughReflection)
{
    eHidden hidden;
    hidden.value = 8;
    std::string text = SaveText(hidden);
    EXPECT_EQ(text, "\r\n{## \"hidden\" 8}\r\n");
    eHidden loaded;
    LoadText(loaded, text);
    EXPECT_EQ(loaded.value, 8);
}

TEST_F(DDAText, ASaveOfOnlyUnsavedEntriesWritesNothing)
{
    struct eQuiet : eServer
    {
        std::string empty;
        bool off = false;
        void Describe() override
        {
            BindString("empty", empty);
            BindBool("off", off);
            if (Section("s")) {
                BindString("inner", empty);
                EndSection();
            }
        }
    } quiet;
    // No line break is written either, because the block of s would open only with a first saved
    // entry.
    EXPECT_EQ(SaveText(quiet), "");
    eTestUnit unit;
    // The two types are unrelated; a copy goes by entry names, and with nothing saved the unit
    // keeps its defaults.
    Copy(unit, quiet);
    EXPECT_EQ(unit.speed, 0);
}

} // namespace

// Warnings about a file's blocks name the file and the line of the block.
class DDATextFile : public Fixture
{
protected:
    void SetUp() override
    {
        // The repository, the folders and the file source are static state that outlives a single
        // test, so each test clears what an earlier one may have set.
        Fixture::SetUp();
        IO::Repository::Reset();
        IO::ResetFolders();
        eSDLReader::ResetFileSource();
    }
    void TearDown() override
    {
        IO::Repository::Reset();
        Fixture::TearDown();
    }
    void AddFile(const std::string& name, const std::string& text)
    {
        // The file is written and registered under one key, while the reader is given the plain
        // name, which is also what the warnings are expected to show.
        const std::string key = IO::RepositoryKey(name);
        IOTest::WriteText(key, text);
        IO::Repository::RegisterFile(key, key);
    }
    // As a member it is built before SetUp and destroyed after TearDown, so the folder exists for
    // as long as a test may use its files.
    IOTest::ScratchFolder scratch;
};

TEST_F(DDATextFile, WarningsNameTheFileAndTheLineOfTheBrokenBlock)
{
    AddFile("/set/unit.set", "{speed 5}\n{colour 2}\n{speed 6\n 7}\n");
    TestSupport::LogCapture log;
    eSpeedOnly server;
    {
        eSDLReader reader("/set/unit.set");
        Load(server, reader);
    }
    EXPECT_EQ(server.speed, 6);
    std::string said;
    for (const TestSupport::LogCapture::Line& line : log.Lines())
        said += line.text;
    EXPECT_NE(said.find("Property \"colour/\" is obsolete (/set/unit.set, 2)"), std::string::npos) << said;
    EXPECT_NE(said.find("Unreaded data detected in value of property \"speed/\" (/set/unit.set, 3)"),
              std::string::npos)
        << said;
}
