/*
 * Feeds single lines and small script files to the ActiveTemplate interpreter and checks the error
 * text, argument values and log lines that come back. Run executes a line in the fixture's context
 * and returns its result, the commands registered in SetUp leave the arguments they read in
 * g_seen, and a log observer fills captured. The command table, log streams, event dispatcher and
 * file repository are shared beyond one test, so the fixtures reset them around their tests. The
 * completion test has no fixture and resets the command table itself.
 */
#include "core/eActiveTemplate.h"
#include "core/eActiveTemplateCommands.h"
#include "core/eConsoleVar.h"
#include "core/eEventDispatcher.h"
#include "core/eEventable.h"
#include "core/eLogStream.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ActiveTemplate;

namespace {
// Observe is static because the log takes a plain function; the object to fill travels beside it
// as the untyped self pointer, so it must stay in place while the observer is set.
struct CapturedLines
{
    std::vector<std::pair<int, std::string>> lines;
    static void Observe(int channel, const std::string& line, void* self)
    {
        static_cast<CapturedLines*>(self)->lines.emplace_back(channel, line);
    }
};

// Holds what the last test command read. The fixtures do not clear it, so check it only after a
// line whose command is known to have run, or an older value may answer.
std::string g_seen;
// Notes each token up to the end of the line as "kind:text" and a space, so "tokens ident" gives
// "2:ident ". The kind is the enumerator's number: reordering the token kinds changes the expected
// strings.
void RecordArgs(eParser& parser)
{
    g_seen.clear();
    for (parser.NextToken(); parser.Kind() != TokenEnd; parser.NextToken())
        g_seen += std::to_string(int(parser.Kind())) + ":" + parser.Token() + " ";
}
// NextToken has to come first: the getter reads the token the parser stands on, here the first
// argument.
void FloatArg(eParser& parser)
{
    parser.NextToken();
    g_seen = std::to_string(parser.GetFloat());
}
void IntArg(eParser& parser)
{
    parser.NextToken();
    g_seen = std::to_string(parser.GetInt());
}

struct ActiveTemplateLines : ::testing::Test
{
    // The commands have empty help texts on purpose: HelpQueries relies on r_reset having no hint
    // to show.
    void SetUp() override
    {
        ResetCommands();
        RegisterCoreCommands();
        RegisterCommand("tokens", &RecordArgs, "");
        RegisterCommand("f", &FloatArg, "");
        RegisterCommand("i", &IntArg, "");
        RegisterCommand("r_reset", &RecordArgs, "");
        Core::SetLogLineObserver(&CapturedLines::Observe, &captured);
    }
    // The observer was given the address of captured, which dies with the fixture, so the log
    // streams are reset here, before that happens.
    void TearDown() override
    {
        Core::ResetLogStreams();
        ResetCommands();
        eEventDispatcher::Instance().Reset();
    }
    // Clears the previous result first, so an error cannot be taken for this line's. The context
    // itself is kept: a variable set by one Run is there for the next within the same test.
    std::string Run(const std::string& line)
    {
        context.result.clear();
        Execute(context, line);
        return context.result;
    }
    eContext context;
    CapturedLines captured;
};
} // namespace

TEST_F(ActiveTemplateLines, LineKindsAndErrors)
{
    struct Case { const char* line; const char* result; };
    // Command names are matched by case: "Q" is an unknown atom, while "q 1" finds the command and
    // fails on its extra argument.
    const Case cases[] = {
        {"", ""},
        {"   ' just a comment", ""},
        {"12 tokens", "syntax error"},
        {"\"text\"", "syntax error"},
        {"= 3", "syntax error"},
        {"+ 3", "syntax error"},
        {"Q", "atom not found : 'Q'"},
        {"nothing_here 1", "atom not found : 'nothing_here'"},
        {"q 1", "syntax error"},
        {"? 12", "ident expected"},
        {"? missing", "atom not found : 'missing'"},
        {"$x = 3", "variant value init error"},
        {"$y \"open", "parse error"},
        {"i 2.5", "incompatible types, must be int"},
        {"f \"a\"", "incompatible types, must be float"},
        {"exec 3", "incompatible types, must be string"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Run(c.line), c.result) << c.line;
}

TEST_F(ActiveTemplateLines, TokenizerKinds)
{
    // "1-2" stays one integer token (4), ".5" is a float (3), strings and variables lose their
    // quotes and '$', and the comment yields nothing. "==" comes out as two tokens of kind 0,
    // while "+*" stays together as one.
    Run("tokens ident 1-2 .5 2.5 -3 \"a b\" $var == +* ' tail");
    EXPECT_EQ(g_seen, "2:ident 4:1-2 3:.5 3:2.5 4:-3 5:a b 6:var 0:= 0:= 0:+* ");
    Run("i 1-2");
    EXPECT_EQ(g_seen, "1"); // the integer parse stops at the '-'
}

TEST_F(ActiveTemplateLines, VariablesFeedArguments)
{
    EXPECT_EQ(Run("$a 5"), "");
    EXPECT_EQ(Run("$b 2.5"), "");
    EXPECT_EQ(Run("$s \"text\""), "");
    Run("f $a");
    EXPECT_EQ(g_seen, std::to_string(5.0f));
    Run("f $b");
    EXPECT_EQ(g_seen, std::to_string(2.5f));
    Run("f .5");
    EXPECT_EQ(g_seen, std::to_string(0.5f));
    // Conversion goes one way: the int in $a was accepted as a float above, but the float in $b is
    // not cut down to an int. An undefined variable gives the same type error, not a message of
    // its own.
    EXPECT_EQ(Run("i $b"), "incompatible types, must be int");
    EXPECT_EQ(Run("i $undefined"), "incompatible types, must be int");
    EXPECT_EQ(context.FindVariable("s")->Describe(), "text (string)");
    EXPECT_EQ(context.FindVariable("a")->Describe(), "5 (int)");
}

TEST_F(ActiveTemplateLines, RedefinitionIsFatalInScriptsReportedInConsole)
{
    Run("$x 1");
    EXPECT_FATAL(Run("$x 2"), "Variable x already defined");

    // The fixture's context treats a second definition as fatal; this mode turns it into the
    // line's result and keeps the first value, 1.
    eContext console(eContext::RedefinitionReported);
    Execute(console, "$x 1");
    Execute(console, "$x 2");
    EXPECT_EQ(console.result, "Variable x already defined");
    EXPECT_EQ(console.FindVariable("x")->AsInt(), 1);

    // The in-game console's own context keeps its variables between lines.
    ResetConsoleContext();
    EXPECT_EQ(ExecuteConsoleLine("$x 1"), "");
    EXPECT_EQ(ExecuteConsoleLine("i $x"), "");
    EXPECT_EQ(g_seen, "1");
    EXPECT_EQ(ExecuteConsoleLine("$x 2"), "Variable x already defined");
    EXPECT_EQ(ExecuteConsoleLine("q"), "");
    ResetConsoleContext();
    // Accepted only because the reset dropped the earlier $x; without it this would be a
    // redefinition too.
    EXPECT_EQ(ExecuteConsoleLine("$x 3"), "");
    ResetConsoleContext();
}

TEST_F(ActiveTemplateLines, HelpQueries)
{
    // The hint goes to the log on channel 0, so the line's own result stays empty even when the
    // query succeeds.
    EXPECT_EQ(Run("? q"), "");
    EXPECT_EQ(Run("? r_reset"), "");
    ASSERT_EQ(captured.lines.size(), 2u);
    EXPECT_EQ(captured.lines[0], (std::pair<int, std::string>(0, "quit\n")));
    EXPECT_EQ(captured.lines[1], (std::pair<int, std::string>(0, "no hint available for 'r_reset'\n")));
}

TEST_F(ActiveTemplateLines, QuitSendsEngineEventOne)
{
    struct QuitListener : eEventable
    {
        int quits = 0;
        void OnEvent(eEventMessage&) override { ++quits; }
    } listener;
    eEventDispatcher::Instance().AddSubscriber(&listener, 1);
    EXPECT_EQ(Run("q"), "");
    // Refused for its argument before any event is sent, which is why the count below is 1 and not
    // 2.
    EXPECT_EQ(Run("q now"), "syntax error");
    EXPECT_EQ(listener.quits, 1);
    // The listener is a local that ends before TearDown resets the dispatcher, so it must be
    // unsubscribed here.
    eEventDispatcher::Instance().RemoveSubscriber(&listener, 1);
}

TEST(ActiveTemplateCompletion, ScoresAndOrder)
{
    ResetCommands();
    // The handlers are null because completion only looks at names; none of these commands may be
    // executed.
    for (const char* name : {"q", "exec", "s_mods", "ed_reloadInteractions", "r_layer", "r_reset", "ab", "ba"})
        RegisterCommand(name, nullptr, "");
    // The letters need not be adjacent: r_layer and ed_reloadInteractions both have an r with an l
    // further on, and no other name here does. The higher score, 3 against 1, sorts first.
    ePatternedText rl("rl");
    CollectCompletions(rl);
    rl.Sort();
    ASSERT_EQ(rl.Candidates().size(), 2u);
    EXPECT_EQ(rl.Candidates()[0].name, "r_layer");
    EXPECT_EQ(rl.Candidates()[0].score, 3);
    EXPECT_EQ(rl.Candidates()[1].name, "ed_reloadInteractions");
    EXPECT_EQ(rl.Candidates()[1].score, 1);

    // Equal scores and lengths: the later registered comes first.
    ePatternedText a("a");
    EXPECT_TRUE(a.Matches("BA"));
    ePatternedText none("");
    EXPECT_TRUE(none.Matches("anything"));
    ResetCommands();
    RegisterCommand("xa", nullptr, "");
    RegisterCommand("ya", nullptr, "");
    ePatternedText tie("a");
    CollectCompletions(tie);
    tie.Sort();
    ASSERT_EQ(tie.Candidates().size(), 2u);
    EXPECT_EQ(tie.Candidates()[0].name, "ya");

    // The console's completion: sorted names, nothing for empty or spaced text.
    EXPECT_EQ(CompleteCommandName("a"), (std::vector<std::string>{"ya", "xa"}));
    // An empty pattern matches any name, as shown above, so the empty answer comes from
    // CompleteCommandName and not from the matching.
    EXPECT_TRUE(CompleteCommandName("").empty());
    EXPECT_TRUE(CompleteCommandName("x a").empty());
    ResetCommands();
}

#include "data/eSDLReader.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "io/eScriptFiles.h"
#include "tests/io/IOTestSupport.h"

namespace {
// Adds script files on disk to the line fixture. As a member, scratch is built before SetUp and
// destroyed after TearDown, so the folder is there for as long as the repository refers to files.
struct ActiveTemplateFiles : ActiveTemplateLines
{
    void SetUp() override
    {
        ActiveTemplateLines::SetUp();
        IO::Repository::Reset();
        IO::InstallScriptFiles();
    }
    // Undoes SetUp in reverse: script files go before the repository, and the base fixture last.
    void TearDown() override
    {
        IO::RemoveScriptFiles();
        IO::Repository::Reset();
        ActiveTemplateLines::TearDown();
    }
    // The normalised key serves both as the path the text is written to and as the name it is
    // registered under, so the two cannot drift apart.
    void AddScript(const std::string& name, const std::string& text)
    {
        const std::string key = IO::RepositoryKey(name);
        IOTest::WriteText(key, text);
        IO::Repository::RegisterFile(key, key);
    }
    IOTest::ScratchFolder scratch;
};
} // namespace

TEST_F(ActiveTemplateFiles, ReportsFailingLinesAndGoesOn)
{
    AddScript("/at/boot.at", "$v 1\r\nnope\r\nf $v\r\n");
    // A failing line does not make the file fail: the return value tells whether the file was
    // found. One error gives two log lines, the numbered source line and then the message.
    ASSERT_TRUE(ExecuteFile("boot.at")); // found under "/at/"
    EXPECT_EQ(g_seen, std::to_string(1.0f)); // the line after the error still ran
    ASSERT_EQ(captured.lines.size(), 2u);
    EXPECT_EQ(captured.lines[0].first, 3);
    // The line itself in dark yellow (0xFF7F7F00), the message after it.
    EXPECT_NE(captured.lines[0].second.find("<c(dyellow)>2 > nope\n"), std::string::npos) << captured.lines[0].second;
    EXPECT_NE(captured.lines[1].second.find("atom not found : 'nope' ('/at/boot.at')"), std::string::npos);

    // exec normalises its name first and still falls back to "/at/".
    captured.lines.clear();
    // Errors inside the executed file are logged there and not handed to the calling line, hence
    // the empty result.
    EXPECT_EQ(Run("exec \"Boot.AT\""), "");
    ASSERT_EQ(captured.lines.size(), 2u);
    EXPECT_NE(captured.lines[1].second.find("('/at/boot.at')"), std::string::npos) << captured.lines[1].second;
}

TEST_F(ActiveTemplateFiles, EachFileHasItsOwnVariablesAndExecSaysFileNotFound)
{
    AddScript("/one.at", "$x 1\n");
    // Both files define $x. If exec shared the caller's context, the definition in "/one.at" would
    // be a second one and fatal.
    AddScript("/two.at", "$x 2\nexec \"/one.at\"\n");
    EXPECT_TRUE(ExecuteFile("/two.at"));
    EXPECT_TRUE(captured.lines.empty());
    EXPECT_FALSE(ExecuteFile("/missing.at"));
    EXPECT_EQ(Run("exec \"missing.at\""), "file not found");
}

TEST_F(ActiveTemplateFiles, ScriptThatRunsItselfStopsAtTheNestingLimit)
{
    AddScript("/self.at", "exec \"/self.at\"\n");
    EXPECT_EQ(Run("exec \"/self.at\""), "");
    // Only the innermost file hits the limit; every level above it went well.
    ASSERT_EQ(captured.lines.size(), 2u);
    EXPECT_NE(captured.lines[1].second.find("exec nested deeper than 32 files: '/self.at' ('/self.at')"),
              std::string::npos) << captured.lines[1].second;
    // The count unwinds: a later run nests as deep again.
    captured.lines.clear();
    EXPECT_EQ(Run("exec \"/self.at\""), "");
    EXPECT_EQ(captured.lines.size(), 2u);
}

namespace {
// Reads a data file named on the line, as loaders called from a console line do.
void ReadDataCommand(ActiveTemplate::eParser& parser)
{
    parser.NextToken();
    eSDLReader reader(parser.GetString());
    reader.ReadInteger();
}
} // namespace

TEST_F(ActiveTemplateFiles, ABadNameOnALineIsThatLinesErrorButStaysFatalInDataFiles)
{
    // One leading slash is an ordinary resource name, as in "/at/boot.at"; the name with three is
    // refused as rooted.
    struct Case
    {
        const char* line;
        const char* result;
    } cases[] = {
        {"exec \"../x\"", "Bad resource name \"../x\": \".\" and \"..\" are not allowed"},
        {"exec \"/a/../../x\"", "Bad resource name \"/a/../../x\": \".\" and \"..\" are not allowed"},
        {"exec \"///etc/passwd\"", "Bad resource name \"///etc/passwd\": a rooted path is not allowed"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Run(c.line), c.result);

    // In a script the line is reported with its file and number, and the next one runs.
    AddScript("/at/boot.at", "exec \"../x\"\r\nf 2\r\n");
    ASSERT_TRUE(ExecuteFile("boot.at"));
    EXPECT_EQ(g_seen, std::to_string(2.0f));
    ASSERT_EQ(captured.lines.size(), 2u);
    EXPECT_NE(captured.lines[0].second.find("1 > exec \"../x\"\n"), std::string::npos) << captured.lines[0].second;
    EXPECT_NE(captured.lines[1].second.find("Bad resource name \"../x\": \".\" and \"..\" are not allowed "
                                            "('/at/boot.at')"),
              std::string::npos)
        << captured.lines[1].second;

    // A name inside a data file the line opens is still the data's fatal error.
    RegisterCommand("readdata", &ReadDataCommand, "");
    AddScript("/set/data.set", "(include \"../../outside.set\")");
    EXPECT_FATAL(Run("readdata \"/set/data.set\""), "Bad resource name");
}

// A line naming a console variable sets it as the console would; a value of
// the wrong kind, or more than one value, is the line's error and sets nothing.
TEST_F(ActiveTemplateLines, AConsoleVariableIsSetByNameAndABadValueChangesNothing)
{
    // Being static, these are initialised once and outlive the test body, so the assignments below
    // restore the starting values if the test is repeated in the same process.
    static Core::eConsoleVarOf<int> count("test_cv_count", 5, "", Core::eConsoleVar::Now);
    static Core::eConsoleVarOf<bool> flag("test_cv_flag", false, "", Core::eConsoleVar::Now);
    static Core::eConsoleVarOf<float> scale("test_cv_scale", 1.5f, "", Core::eConsoleVar::Now);
    static Core::eConsoleVarOf<std::string> word("test_cv_word", "a", "", Core::eConsoleVar::Now);
    count.value = 5;
    flag.value = false;
    scale.value = 1.5f;
    word.value = "a";
    // The last four fields are the values expected after the line has run. They build on the rows
    // before: count stays 8 through the refused lines until $n makes it 11, so rows cannot be
    // reordered freely.
    struct Case
    {
        const char* line;
        const char* result;
        int count;
        bool flag;
        float scale;
        const char* word;
    };
    // Unlike commands, variables are found whatever the case. "9 10" leaves count at 8 although 9
    // alone would do, so the whole line is checked before anything is set. A bool is read as an
    // int, hence the wording of its error.
    const Case cases[] = {
        {"test_cv_count 7", "", 7, false, 1.5f, "a"},
        {"TEST_CV_COUNT 8", "", 8, false, 1.5f, "a"},
        {"test_cv_count 2.5", "incompatible types, must be int", 8, false, 1.5f, "a"},
        {"test_cv_count \"9\"", "incompatible types, must be int", 8, false, 1.5f, "a"},
        {"test_cv_count 9 10", "syntax error", 8, false, 1.5f, "a"},
        {"test_cv_flag 1", "", 8, true, 1.5f, "a"},
        {"test_cv_flag x", "incompatible types, must be int", 8, true, 1.5f, "a"},
        {"test_cv_scale 3", "", 8, true, 3.0f, "a"},
        {"test_cv_scale \"big\"", "incompatible types, must be float", 8, true, 3.0f, "a"},
        {"test_cv_word \"b c\"", "", 8, true, 3.0f, "b c"},
        {"test_cv_word 4", "incompatible types, must be string", 8, true, 3.0f, "b c"},
        {"$n 11", "", 8, true, 3.0f, "b c"},
        {"test_cv_count $n", "", 11, true, 3.0f, "b c"},
    };
    for (const Case& c : cases) {
        const std::string result = Run(c.line);
        // Compares only the beginning, so a result may carry more text after the expected message.
        EXPECT_EQ(result.substr(0, std::string(c.result).size()), c.result) << c.line << " -> " << result;
        // An empty expectation is a prefix of any result, so the check above would let an
        // unexpected error pass; this one demands that both are empty or neither is.
        EXPECT_EQ(result.empty(), std::string(c.result).empty()) << c.line << " -> " << result;
        EXPECT_EQ(count.value, c.count) << c.line;
        EXPECT_EQ(flag.value, c.flag) << c.line;
        EXPECT_FLOAT_EQ(scale.value, c.scale) << c.line;
        EXPECT_EQ(word.value, c.word) << c.line;
    }
    captured.lines.clear();
    // A name without a value sets nothing and logs the current value, here the 11 left by the last
    // row.
    EXPECT_EQ(Run("test_cv_count"), "");
    bool logged = false;
    for (const auto& [channel, line] : captured.lines)
        logged |= line.find("test_cv_count = 11") != std::string::npos;
    EXPECT_TRUE(logged);
}
