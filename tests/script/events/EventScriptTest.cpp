// The event-script language on its own: files read into a core, function
// tables per owner tag set, the handler chain, the standard actions and
// evaluators, delays and the reading errors.
#include "script/events/eScriptActions.h"
#include "script/events/eScriptCore.h"
#include "script/events/eScriptEvaluators.h"
#include "script/events/eScriptHandler.h"

#include "TestSupport.h"
#include "core/XRnd.h"
#include "core/eQuantControl.h"
#include "data/eDDABinders.h"
#include "data/eDDAPack.h"
#include "data/eDDAServer.h"
#include "entity/interaction/eInteraction.h"
#include "entity/interaction/eInteractionEntityInfo.h"
#include "entity/interaction/eInteractionTerrain.h"
#include "entity/eTaggedFlags.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

using Script::eContext;
using Script::eCore;
using Script::eHandler;

// Makes no type check of its own, so the caller has to know that the value holds text.
std::string Text(const DDA::eValue& value)
{
    std::string text;
    DDA::UnpackStr(text, value);
    return text;
}

// Appends a mark to the handler's "log" variable.
std::string Mark(const std::string& mark)
{
    // Mark("0") gives {set "$log" {add "$log" "0"}}. "add" refuses mixed types, so "log" must
    // already hold text, which Handler sees to. The mark goes between quotes as it is and must
    // hold no quote itself.
    return "{set \"$log\" {add \"$log\" \"" + mark + "\"}}";
}

// Each test writes script text to a scratch file, has the core read it under a resource name,
// makes a handler over the function table of a tag set and raises events through a context.
// Scripts append marks to the handler's "log" variable, so one string shows which rows ran and in
// what order. Handlers refer to tables of the core, so they are made after Load and dropped before
// the next one.
class EventScript : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_folder = TestSupport::ScratchFolder("event_script");
        IO::Repository::Reset();
        // Released first, so that the registration starts from the same state whichever test ran
        // before.
        Script::ReleaseStandardKeywords();
        Script::RegisterStandardKeywords();
        Script::ResetExecution();
        // Flag numbers start again from 0; tests that expect a fixed bit such as 2 depend on it.
        eInteractionFlags::ResetFamily();
        // Not 0, because a deadline below one never fires: {delay 0 ...} scheduled at 1000 is due
        // at 1000 and can run.
        eQuantControl::Instance().SetGameTime(1000);
        XRnd::ResetAll();
    }
    void TearDown() override
    {
        // The handlers are still alive here. Clearing takes their table and delays away, and they
        // are destroyed later with the fixture.
        core.Clear();
        Script::ResetExecution();
        IO::Repository::Reset();
        eQuantControl::Instance().SetGameTime(0);
    }

    void Put(const std::string& name, const std::string& text)
    {
        // Each call writes a new disk file, so putting a name a second time registers new text and
        // leaves the earlier file alone.
        const std::string disk = (m_folder / std::to_string(++m_count)).string();
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // the file is registered and read.
        std::ofstream(disk, std::ios::binary) << text;
        IO::Repository::RegisterFile(disk, IO::RepositoryKey(name));
    }
    // Blocks as one file "a.es" of the test folder, loaded.
    void Load(const std::string& blocks)
    {
        Put("/scripts/test/a.es", "{script\n" + blocks + "\n}\n");
        // The folder and extension are written in another case than the registered name, so each
        // test that uses Load also needs the lookup to ignore case.
        core.Load("/Scripts/Test/", ".ES");
    }
    eHandler& Handler(const std::string& tags)
    {
        eTags set;
        set.Parse(tags, ' ');
        // The handlers are held by pointer, so a reference returned earlier stays good when the
        // vector grows.
        m_handlers.push_back(std::make_unique<eHandler>(&core.GetFunctionTable(set), true));
        DDA::Pack(std::string(), m_handlers.back()->Variable("log"));
        return *m_handlers.back();
    }
    // The marks one effect leaves for an owner of the tags.
    std::string Raise(const std::string& tags, const std::string& effect)
    {
        // A new handler for each call, so the returned marks come from this one effect alone.
        eHandler& handler = Handler(tags);
        eContext context(&handler);
        context.Raise(eTag(effect));
        return Text(handler.Variable("log"));
    }
    static std::string Log(eHandler& handler) { return Text(handler.Variable("log")); }

    eCore core;
    std::vector<std::unique_ptr<eHandler>> m_handlers;
    std::filesystem::path m_folder;
    int m_count = 0;
};

// A block applies to an owner that has all of its tags, in whatever order they are written; the
// empty tag set applies to everyone.
TEST_F(EventScript, RowsRunFromTheFirstBlockUpUnlessOverloaded)
{
    Load("{\"\" {on \"show\" " + Mark("0") + "}}\n" +                         //
         "{\"menu\" {on effect \"show\" " + Mark("1") + "}}\n" +              //
         "{\"menu main\" {on \"SHOW\" inherit " + Mark("2") + "}}\n" +        //
         "{\"menu main extra\" {on \"show\" overload " + Mark("3") + "}}\n" + //
         "{\"menu main gap\"}\n" +                                            //
         "{\"menu main odd\" {on \"show\" whatever " + Mark("4") + "}}\n");
    struct eCase
    {
        const char* tags;
        const char* marks;
    } cases[] = {
        {"menu main", "012"},
        {"main menu", "012"},
        {"menu", "01"},
        {"other", "0"},
        {"menu main extra", "3"},
        // A later block without the event: the cell search moves down.
        {"menu main gap", "012"},
        // A word after the event that is neither keyword leaves it inheriting.
        {"menu main odd", "0124"},
    };
    // For "menu main extra" the blocks "", "menu", "menu main" and "menu main extra" all apply,
    // but the last says "overload", so the rows before it are skipped and only "3" remains.
    for (const eCase& c : cases)
        EXPECT_EQ(Raise(c.tags, "show"), c.marks) << c.tags;
    // "effect" with a name and the bare name are one event: one column.
    eTags owner;
    owner.Parse("menu main", ' ');
    // "show", effect "show" and "SHOW" must count as one event, or the table would have more than
    // one column.
    EXPECT_EQ(core.GetFunctionTable(owner).Columns(), 1);
    EXPECT_EQ(core.EventList().size(), 1u);
    // No block answers "hide": raising it is no error and leaves the log empty.
    EXPECT_EQ(Raise("menu main", "hide"), "");
}

TEST_F(EventScript, EqualTagSetsShareOneTableAndUnmatchedOwnersGetAnEmptyOne)
{
    Load("{\"a b\" {on \"x\" " + Mark("x") + "}}");
    eTags ab, ba, c;
    ab.Parse("a b", ' ');
    ba.Parse("b a", ' ');
    c.Parse("c", ' ');
    // Compares addresses: the order of the tags must not lead to a second table.
    EXPECT_EQ(&core.GetFunctionTable(ab), &core.GetFunctionTable(ba));
    const Script::eFunctionTable& empty = core.GetFunctionTable(c);
    EXPECT_EQ(empty.Columns(), 0);
    EXPECT_EQ(empty.EffectColumn(eTag("x")), Script::kNoColumn);
    // One table for "a b" and "b a" together, one for "c". An empty table is kept and counted like
    // any other.
    EXPECT_EQ(core.TableCount(), 2u);
    EXPECT_EQ(Raise("c", "x"), "");
}

TEST_F(EventScript, FilesLoadInNameOrderAndLaterFilesExtend)
{
    // "b.es" is registered before "a.es", so the "ab" below can only come from sorting by name.
    Put("/scripts/test/b.es", "{script {\"\" {on \"go\" " + Mark("b") + "}}}");
    Put("/scripts/test/a.es", "{script {\"\" {on \"go\" " + Mark("a") + "}}}");
    // Left out by its extension; if it were read, its text would fail as a script.
    Put("/scripts/test/c.txt", "not a script");
    core.Load("/scripts/test/", ".es");
    EXPECT_EQ(core.Blocks().size(), 2u);
    EXPECT_EQ(Raise("", "go"), "ab");
    // Load clears first.
    m_handlers.clear();
    // Without the clearing the two files would add to the two blocks already there and make four.
    core.Load("/scripts/test/", ".es");
    EXPECT_EQ(core.Blocks().size(), 2u);
}

// Each case is a block with one mistake. Reading it must throw, with the message, the file name
// and the line in the text.
TEST_F(EventScript, ReadingErrorsNameTheMessageFileAndLine)
{
    struct eCase
    {
        const char* blocks;
        const char* message;
    } cases[] = {
        {"{\"\" {on \"x\"} {on effect \"X\"}}", "event already defined"},
        {"{\"\" {of \"x\"}}", "unexpected token"},
        {"{\"\" {on \"x\" {jump}}}", "Unknown action"},
        {"{\"\" {on tick}}", "Unknown event"},
        {"{\"\" {on \"x\" {con {mul 1 2}}}}", "Unknown evaluator"},
        {"{\"\" {on \"x\" {if 1 {log} otherwise {log}}}}", "'else' or 'elif' expected"},
        {"{\"\" {on \"x\" {kill_delay \"\"}}}", "delay must have a name"},
        {"{\"\" {on \"x\" {set \"\" 1}}}", "set must have a name"},
        {"{\"\" {on \"x\" {call}}}", "Identifier expected!"},
        {"{tags}", "String expected!"},
    };
    for (const eCase& c : cases) {
        Put("/scripts/bad/z.es", std::string("{script\n\n") + c.blocks + "}");
        try {
            core.Load("/scripts/bad/", ".es");
            // Reached only when the load did not throw.
            ADD_FAILURE() << "no error for " << c.blocks;
        } catch (const TestSupport::FatalError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(c.message), std::string::npos) << what;
            EXPECT_NE(what.find("z.es"), std::string::npos) << what;
            EXPECT_NE(what.find("line 3"), std::string::npos) << what;
        }
        // Loading sets a current core; a load left by an exception has to take it back too, or the
        // next one would start with a stale pointer.
        EXPECT_EQ(Script::CurrentCore(), nullptr);
    }
    // The first word is "scripts", not "script", so the file is refused before any block is read.
    Put("/scripts/bad/z.es", "{scripts}");
    EXPECT_FATAL(core.Load("/scripts/bad/", ".es"), "File signature mismatch");
}

// Columns run from 0 to 254. The limit belongs to the table of one tag set, not to the core, which
// may hold more events than that.
TEST_F(EventScript, ATableAnswersAtMost255Events)
{
    std::string blocks = "{\"many\"";
    for (int i = 0; i < 255; ++i)
        blocks += " {on \"e" + std::to_string(i) + "\" " + Mark(std::to_string(i)) + "}";
    // This block adds a 256th event, but only for owners with both tags. "many" alone still has
    // 255.
    blocks += "}\n{\"many more\" {on \"e255\"}}";
    // Passes with all 256 events, since the count is checked when a table is built and not while
    // reading.
    Load(blocks);
    // The last column still runs and is found by name.
    EXPECT_EQ(Raise("many", "e254"), "254");
    eTags many;
    many.Parse("many", ' ');
    EXPECT_EQ(core.GetFunctionTable(many).EffectColumn(eTag("e254")), 254);
    // For this owner the column equals the event's place in the list, as "many" names events 0 to
    // 254 in reading order.
    EXPECT_EQ(core.GetFunctionTable(many).ColumnOf(core.EventList()[254].get()), 254);
    eTags more;
    more.Parse("more many", ' ');
    // The owner's tags were parsed as "more many", yet the message gives them as "many more".
    EXPECT_FATAL(core.GetFunctionTable(more), "The scripts \"more many\" answer 256 events (255 is maximum)");
}

TEST_F(EventScript, SetWritesFlagsAndVariables)
{
    // Reading numbers the flags in order: "Ready" 0, "armed" 1, then "ready" is found again and
    // "unused" gets 2. The "$" names take no number.
    Load("{\"\" {on \"go\" {set \"Ready\" 1} {set \"$Count\" 7} {set \"$fresh\"} {set \"armed\"}}"
         " {on \"stop\" {set \"ready\" 0}}"
         " {on \"never\" {set \"unused\" 1}}}");
    // Flags are registered as the file is read, runs or not; "$" names never.
    EXPECT_EQ(eInteractionFlags::Find(eTag("unused")), 2);
    EXPECT_EQ(eInteractionFlags::Find(eTag("count")), -1);
    eHandler& handler = Handler("");
    eContext context(&handler);
    context.Raise(eTag("go"));
    EXPECT_TRUE(handler.flags.Test(eInteractionFlags::Find(eTag("READY"))));
    // A "set" without a value sets the flag, just as "set" with 1 does.
    EXPECT_TRUE(handler.flags.Test(eInteractionFlags::Find(eTag("armed"))));
    int count = 0;
    EXPECT_TRUE(DDA::UnpackInt(count, handler.Variable("count")));
    EXPECT_EQ(count, 7);
    // Variables are keyed with the prefix "var:". A "set" without a value makes the variable but
    // leaves it empty, hence the null type below.
    EXPECT_TRUE(handler.variables.count(eTag("var:fresh")));
    EXPECT_EQ(handler.Variable("fresh").Type(), nullptr);
    context.Raise(eTag("stop"));
    EXPECT_FALSE(handler.flags.Test(eInteractionFlags::Find(eTag("ready"))));
}

TEST_F(EventScript, FlagsKeepTheirNamesWhenTheFamilyIsRenumbered)
{
    // "first" takes bit 0 and "second" bit 1, which is the bit tested after the raise.
    eInteractionFlags::Register(eTag("first"));
    eInteractionFlags::Register(eTag("second"));
    Load("{\"\" {on \"go\" {set \"second\" 1}} {on \"undo\" {set \"second\" 0}}}");
    eHandler& handler = Handler("");
    eContext context(&handler);
    context.Raise(eTag("go"));
    ASSERT_TRUE(handler.flags.Test(1));
    // An interaction reload numbers the names afresh.
    eInteractionFlags::ResetFamily();
    // The number has to be asked for again, since it may no longer be 1. "second" is still known
    // because the script and the handler use it; "first", used by neither, is gone.
    const int bit = eInteractionFlags::Find(eTag("second"));
    ASSERT_GE(bit, 0);
    EXPECT_TRUE(handler.flags.Test(bit));
    EXPECT_EQ(eInteractionFlags::Find(eTag("first")), -1);
    // The action was read before the renumbering and must clear the flag's present bit. Clearing
    // the old one could leave the flag set.
    context.Raise(eTag("undo"));
    EXPECT_TRUE(handler.flags.IsEmpty());
}

// Each %X in a form stands for Mark("X"). In the case with two "elif", the second and third
// conditions both hold and only "B" is run; after "else", all the actions that follow are run.
TEST_F(EventScript, IfTakesTheFirstBranchThatHolds)
{
    struct eCase
    {
        const char* form;
        const char* marks;
    } cases[] = {
        {"{if {eq 1 1} %A}", "A"},
        {"{if not {eq 1 1} %A}", ""},
        {"{if not {eq 1 2} %A}", "A"},
        {"{if {eq 1 2} %A elif {eq 2 2} %B elif {eq 3 3} %C}", "B"},
        {"{if {eq 1 2} %A else %B %C}", "BC"},
        {"{if {eq 1 1} %A else %B}", "A"},
        // A branch without a condition never runs unless negated (a brace
        // after "if" is read as the condition, so such a branch has no actions).
        {"{if elif {eq 1 1} %A}", "A"},
        {"{if not elif {eq 1 1} %A}", ""},
    };
    for (const eCase& c : cases) {
        std::string form = c.form;
        // Replaces two characters, the % and its letter, with the mark's script text. That text
        // holds no %, so the loop ends when the last one is replaced.
        for (size_t at; (at = form.find('%')) != std::string::npos;)
            form.replace(at, 2, Mark(form.substr(at + 1, 1)));
        // The handlers of the previous case point into content that Load is about to clear.
        m_handlers.clear();
        Load("{\"\" {on \"go\" " + form + "}}");
        EXPECT_EQ(Raise("", "go"), c.marks) << c.form;
    }
}

// "go" calls "f" with "x" and 2, which appends "x2" and passes "x" on to "g" for "<x>"; the second
// call gives "y3<y>" the same way. The call to "nobody" finds no row and does nothing.
TEST_F(EventScript, CallRunsAnEventWithValuesAndRestoresTheCallersOnes)
{
    Load("{\"\" {on \"go\" {call \"f\" \"x\" 2} {call \"f\" \"y\" 3} {call \"nobody\" 1}}"
         " {on \"f\" {set \"$log\" {add \"$log\" \"#0\" {itos \"#1\"}}} {call \"g\" \"#0\"}}"
         " {on \"g\" {set \"$log\" {add \"$log\" \"<\" \"#0\" \">\"}}}"
         " {on \"bad\" {call \"f\" \"only\"}}"
         " {on \"outside\" {con \"#0\"}}}");
    EXPECT_EQ(Raise("", "go"), "x2<x>y3<y>");
    EXPECT_EQ(Script::ContextDepth(), 0u);
    // "f" is given one value here, so its "#1" names none.
    EXPECT_FATAL(Raise("", "bad"), "Wrong arg number");
    // An event raised from outside carries no values at all, so even "#0" is an error.
    EXPECT_FATAL(Raise("", "outside"), "Wrong arg number");
}

// The first handler's update fires "one", whose action updates the second handler, which fires
// "two". Each must put back its own remaining entry, "late" or "later"; a firing list shared by
// both would mix them up.
TEST_F(EventScript, AnUpdateFromInsideAFiringKeepsBothHandlersLists)
{
    // An action that updates another handler while the first one fires.
    static eHandler* other = nullptr;
    struct eUpdateOther : Script::eAction
    {
        void Execute() override { other->Update(); }
    };
    // Registered before Load, since an action unknown at reading time is an error.
    Script::RegisterAction(&core, "update_other", [](eSDLReader&) -> Script::eAction* { return new eUpdateOther; });
    Load("{\"a\" {on \"go\" {delay_effect 0 \"one\"} {delay_effect 5 \"late\"}} {on \"one\" " + Mark("1") +
         " {update_other}}}\n"
         "{\"b\" {on \"go\" {delay_effect 0 \"two\"} {delay_effect 5 \"later\"}} {on \"two\" " + Mark("2") + "}}");
    eHandler& first = Handler("a");
    eHandler& second = Handler("b");
    other = &second;
    // The context is a temporary and ends with this statement. The scheduled effects stay behind
    // in the handler.
    eContext(&first).Raise(eTag("go"));
    eContext(&second).Raise(eTag("go"));
    // Only the first handler is updated from here, so the "2" in the second log must come from the
    // action.
    first.Update();
    EXPECT_EQ(Log(first), "1");
    EXPECT_EQ(Log(second), "2");
    ASSERT_EQ(first.DelayedEffects().size(), 1u);
    EXPECT_EQ(first.DelayedEffects()[0].name, eTag("late"));
    ASSERT_EQ(second.DelayedEffects().size(), 1u);
    EXPECT_EQ(second.DelayedEffects()[0].name, eTag("later"));
}

TEST_F(EventScript, HundredsOfBlocksChainWithoutRecursion)
{
    std::string blocks;
    for (int i = 0; i < 300; ++i)
        blocks += "{\"\" {on \"x\" {set \"$n\" {add \"$n\" 1}}}}\n";
    // Row 0 is "inherited" at the lowest level and does nothing, rows 1 to 300 add one each, and
    // row 301 is the top "inherited".
    Load("{\"\" {on \"x\" {inherited}}}\n" + blocks + "{\"\" {on \"x\" {inherited}}}");
    eHandler& handler = Handler("");
    // "add" needs operands of one type, so "n" must be an integer before the first row runs.
    DDA::Pack(0, handler.Variable("n"));
    eContext(&handler).Raise(eTag("x"));
    int n = 0;
    DDA::UnpackInt(n, handler.Variable("n"));
    // Each row once, and the top row's "inherited" once more below it (the
    // row at 300, with every row it inherits from).
    EXPECT_EQ(n, 600);
}

TEST_F(EventScript, ACallWithoutEndStopsWithAnError)
{
    // Each run of "loop" calls "loop" again before it has ended, so the contexts pile up until the
    // limit of 200 stops them.
    Load("{\"\" {on \"loop\" " + Mark("x") + " {call \"loop\"}}}");
    EXPECT_FATAL(Raise("", "loop"), "nested too deeply (200 is maximum)");
    // The error passes through all the nested calls; each must take its own context off, or later
    // tests would start at a wrong depth.
    EXPECT_EQ(Script::ContextDepth(), 0u);
    EXPECT_EQ(Script::CurrentContext(), nullptr);
}

TEST_F(EventScript, NestingInAFileIsLimited)
{
    // nested(2, "{if 1 ", "{log}") gives "{if 1 {if 1 {log}}}". Each opening text must leave
    // exactly one brace open.
    auto nested = [](int depth, const std::string& open, const std::string& inner) {
        std::string text;
        for (int i = 0; i < depth; ++i)
            text += open;
        text += inner;
        for (int i = 0; i < depth; ++i)
            text += "}";
        return text;
    };
    // Actions inside "if" branches, and evaluators inside evaluators: 128
    // levels are read and run, one more is refused.
    const int depth = Script::kMaxReadDepth;
    // 127 "if" actions with the "set" inside them make 128 levels, the most allowed.
    Load("{\"\" {on \"go\" " + nested(depth - 1, "{if {eq 1 1} ", "{set \"$log\" \"deep\"}") + "}}");
    EXPECT_EQ(Raise("", "go"), "deep");
    m_handlers.clear();
    EXPECT_FATAL(Load("{\"\" {on \"go\" " + nested(depth, "{if 1 ", "{log}") + "}}"),
                 "nested too deeply (128 is maximum)");
    // The "con" around the evaluators is a level too: 127 "itos" and the "con" make 128, and one
    // more "itos" in the next load is too many.
    Load("{\"\" {on \"go\" {con " + nested(depth - 1, "{itos ", "1") + "}}}");
    EXPECT_FATAL(Load("{\"\" {on \"go\" {con " + nested(depth, "{itos ", "1") + "}}}"),
                 "nested too deeply (128 is maximum)");
    // The depth starts afresh with the next file.
    Load("{\"\" {on \"go\" {con {itos 1}}}}");
}

TEST_F(EventScript, InheritedRunsTheNextLowerLevel)
{
    Load("{\"\" {on \"show\" " + Mark("0") + " {inherited}}}\n" + //
         "{\"a\" {on \"show\" overload " + Mark("1") + " {inherited} " + Mark("!") + "}}");
    // At level 0 "inherited" does nothing; above it runs the row below.
    EXPECT_EQ(Raise("", "show"), "0");
    // "overload" keeps row 0 from running first. The row marks "1", its "inherited" runs row 0 for
    // "0", and then the row goes on with "!".
    EXPECT_EQ(Raise("a", "show"), "10!");
}

TEST_F(EventScript, InheritedAfterACallRunsTheCallersLowerHandler)
{
    Load("{\"\" {on \"show\" " + Mark("s0") + "} {on \"f\" " + Mark("f0") + "}}\n" + //
         "{\"a\" {on \"show\" overload {call \"f\"} {inherited} " + Mark("s1") + "} {on \"f\" " + Mark("f1") +
         "}}");
    // The call runs both rows of "f" and gives "f0f1". "inherited" must then go back to the lower
    // row of "show" for "s0"; if the call left its own event or level behind, a row of "f" could
    // run here instead.
    EXPECT_EQ(Raise("a", "show"), "f0f1s0s1");
}

TEST_F(EventScript, EvaluatorsYieldTypedValues)
{
    // The "eq" forms cover a single operand, which is equal to itself; 1 against 1.0, unequal
    // because the types differ; and two floats 0.000001 apart, which count as equal.
    Load("{\"\" {on \"go\""
         " {set \"$s\" \"7\"} {set \"$i\" 7} {set \"$f\" 7.0}"
         " {set \"$sum\" {add 1 2 3}} {set \"$fsum\" {add 0.5 0.25}} {set \"$cat\" {add \"ab\" \"cd\"}}"
         " {set \"$one\" {eq 5}} {set \"$mixed\" {eq 1 1.0}} {set \"$close\" {eq 0.5 0.500001}}"
         " {set \"$it\" {itos 42}} {set \"$neg\" {itos -3}} {set \"$hex\" {itos \"#0\"}}"
         " {set \"$read\" \"$never\"}}"
         " {on \"bad\" {set \"$x\" {add \"a\" 1}}}"
         " {on \"call\" {call \"go\" 0x10}}}");
    eHandler& handler = Handler("");
    eContext context(&handler);
    // "go" reads "#0", so it is raised through "call", which passes 0x10. Raised directly it would
    // stop with an argument error.
    context.Raise(eTag("call"));
    auto type = [&](const char* name) { return handler.Variable(name).Type(); };
    EXPECT_TRUE(DDA::SameType(type("s"), DDA::TypeOf<std::string>()));
    EXPECT_TRUE(DDA::SameType(type("i"), DDA::TypeOf<int>()));
    EXPECT_TRUE(DDA::SameType(type("f"), DDA::TypeOf<float>()));
    int sum = 0;
    DDA::UnpackInt(sum, handler.Variable("sum"));
    EXPECT_EQ(sum, 6);
    float fsum = 0;
    DDA::UnpackFloat(fsum, handler.Variable("fsum"));
    EXPECT_FLOAT_EQ(fsum, 0.75f);
    EXPECT_EQ(Text(handler.Variable("cat")), "abcd");
    // Each starts at the opposite of the expected answer, so an unpack that writes nothing fails
    // the check.
    bool one = false, mixed = true, close = false;
    DDA::Unpack(one, handler.Variable("one"));
    DDA::Unpack(mixed, handler.Variable("mixed"));
    DDA::Unpack(close, handler.Variable("close"));
    EXPECT_TRUE(one);
    EXPECT_FALSE(mixed);
    EXPECT_TRUE(close);
    EXPECT_EQ(Text(handler.Variable("it")), "42");
    EXPECT_EQ(Text(handler.Variable("neg")), "-3");
    EXPECT_EQ(Text(handler.Variable("hex")), "16");
    // Reading a variable never set made it, empty.
    EXPECT_TRUE(handler.variables.count(eTag("var:never")));
    // Copying an empty variable is no error; the copy is empty too.
    EXPECT_EQ(handler.Variable("read").Type(), nullptr);
    EXPECT_FATAL(context.Raise(eTag("bad")), "Type mismatch");
}

TEST_F(EventScript, AValueFromAMacroOrAKeywordWordEndsAFormAsWritten)
{
    // Macros in the last place of forms: a value, the "overload" word, the
    // "else" of an "if", and a whole action block.
    Load("(define \"seven\" 7) (define \"ov\" overload) (define \"other\" else) (define \"act\" " + Mark("m") +
         ")\n"
         "{\"\" {on \"go\" " + Mark("low") + "}}\n"
         "{\"a\" {on \"go\" (\"ov\") {set \"$n\" (\"seven\")} {if {eq 1 2} " + Mark("no") + " (\"other\") (\"act\")}"
         " (\"act\")}}");
    eHandler& handler = Handler("a");
    eContext context(&handler);
    context.Raise(eTag("go"));
    int n = 0;
    EXPECT_TRUE(DDA::UnpackInt(n, handler.Variable("n")));
    EXPECT_EQ(n, 7);
    // The first "m" comes from the "else" branch, the second from the last block. A missed
    // "overload" would put "low" in front, and a missed "else" would lose the first "m".
    EXPECT_EQ(Log(handler), "mm");
}

TEST_F(EventScript, DelaysFireOnceAtTheirDeadline)
{
    // Raised at 1000, the delay of 2 s is due at 3000 and the effect of 0.5 s at 1500.
    Load("{\"\" {on \"go\" {delay 2 \"later\" " + Mark("d") + "} {delay_effect 0.5 \"fx\"}}"
         " {on \"fx\" " + Mark("e") + "}"
         " {on \"again\" {delay_effect 3 \"fx\"} {delay_effect 4 \"fx\"}}"
         " {on \"kill\" {kill_delay \"later\"}}}");
    eHandler& handler = Handler("");
    eContext context(&handler);
    context.Raise(eTag("go"));
    ASSERT_EQ(handler.Delays().size(), 1u);
    EXPECT_EQ(handler.Delays()[0].deadline, 3000);
    EXPECT_EQ(handler.Delays()[0].name, eTag("later"));
    EXPECT_EQ(handler.DelayedEffects()[0].deadline, 1500);
    handler.Update();
    EXPECT_EQ(Log(handler), "");
    eQuantControl::Instance().SetGameTime(1500);
    handler.Update();
    EXPECT_EQ(Log(handler), "e");
    // One millisecond before the delay's deadline, to show that it does not fire early.
    eQuantControl::Instance().SetGameTime(2999);
    handler.Update();
    EXPECT_EQ(Log(handler), "e");
    eQuantControl::Instance().SetGameTime(5000);
    handler.Update();
    // The second update at the same time would add another "d" if a fired delay stayed in the
    // list.
    handler.Update();
    EXPECT_EQ(Log(handler), "ed");
    EXPECT_TRUE(handler.Delays().empty());
    // Scheduling a name twice keeps one timer, the later one.
    context.Raise(eTag("again"));
    ASSERT_EQ(handler.DelayedEffects().size(), 1u);
    // Both are scheduled at 5000: 3 s would give 8000, and the later 4 s replace that with 9000.
    EXPECT_EQ(handler.DelayedEffects()[0].deadline, 9000);
    // Running the same delay again restarts it; kill_delay stops it.
    context.Raise(eTag("go"));
    eQuantControl::Instance().SetGameTime(6000);
    // The raise at 5000 had set the delay to 7000. This one moves it to 8000 and adds no second
    // entry.
    context.Raise(eTag("go"));
    ASSERT_EQ(handler.Delays().size(), 1u);
    EXPECT_EQ(handler.Delays()[0].deadline, 8000);
    context.Raise(eTag("kill"));
    EXPECT_TRUE(handler.Delays().empty());
    // A handler destroyed with pending entries fires nothing.
    m_handlers.clear();
}

TEST_F(EventScript, DeadlinesBelowOneNeverFireAndSpreadsDraw)
{
    Load("{\"\" {on \"zero\" {delay_effect 0 \"fx\"}}"
         " {on \"past\" {delay_effect -0.5 \"fx\"}}"
         " {on \"spread\" {delay 2 1 " + Mark("s") + "}}"
         " {on \"flat\" {delay 2 0 " + Mark("f") + "}}"
         " {on \"fx\" " + Mark("e") + "}}");
    // At time 0 a delay of 0 gives the deadline 0, which never counts as due, however late the
    // update comes.
    eQuantControl::Instance().SetGameTime(0);
    eHandler& handler = Handler("");
    eContext context(&handler);
    context.Raise(eTag("zero"));
    eQuantControl::Instance().SetGameTime(100000);
    handler.Update();
    EXPECT_EQ(Log(handler), "");
    EXPECT_EQ(handler.DelayedEffects().size(), 1u);
    // A negative delay from a later time is due at once.
    eQuantControl::Instance().SetGameTime(1000);
    // 1000 less 500 ms gives the deadline 500. The name is the same, so it takes the place of the
    // entry stuck at 0, and the log gets a single "e".
    context.Raise(eTag("past"));
    handler.Update();
    EXPECT_EQ(Log(handler), "e");
    // A spread draws once from the current generator; a spread of 0 draws nothing.
    const uint32_t draws = XRnd::Current().Count();
    context.Raise(eTag("flat"));
    EXPECT_EQ(XRnd::Current().Count(), draws);
    context.Raise(eTag("spread"));
    EXPECT_EQ(XRnd::Current().Count(), draws + 1);
    // Entry 0 is the "flat" delay, entry 1 the spread one. It was scheduled at 1000 with 2 s, give
    // or take 1 s, so it lies between 2000 and 4000.
    const int32_t deadline = handler.Delays()[1].deadline;
    EXPECT_GT(deadline, 2000);
    EXPECT_LT(deadline, 4000);
}

TEST_F(EventScript, DelayExKeepsTheContextItWasScheduledIn)
{
    // Both delays read "#0" after the call that passed it has ended. Only "delay_ex" holds on to
    // the context in which the value can still be found.
    Load("{\"\" {on \"go\" {call \"f\" \"kept\"}} {on \"f\" {delay_ex 1 {set \"$log\" \"#0\"}}}"
         " {on \"plain\" {call \"g\" \"lost\"}} {on \"g\" {delay 1 {set \"$log\" \"#0\"}}}}");
    eHandler& handler = Handler("");
    eContext context(&handler);
    context.Raise(eTag("go"));
    // Run again before it fires: the first saved context is let go.
    context.Raise(eTag("go"));
    // The second raise restarted the same delay, so there is one entry with one saved context.
    ASSERT_EQ(handler.Delays().size(), 1u);
    ASSERT_TRUE(handler.Delays()[0].context);
    eQuantControl::Instance().SetGameTime(2000);
    handler.Update();
    EXPECT_EQ(Log(handler), "kept");
    // A plain delay fires in a fresh context: no call values.
    context.Raise(eTag("plain"));
    // Scheduled at 2000 with 1 s, so the plain delay is due now and its "#0" finds no value.
    eQuantControl::Instance().SetGameTime(3000);
    EXPECT_FATAL(handler.Update(), "Wrong arg number");
}

TEST_F(EventScript, KillStopsTheFirstOfANameAndUpdateFiresWhatItAlreadyHolds)
{
    // The two delays named "n" are separate actions and keep separate entries, unlike one delay
    // run twice. The kill takes the first, which would mark "a", and leaves "b".
    Load("{\"\" {on \"go\" {delay 1 \"n\" " + Mark("a") + "} {delay 1 \"n\" " + Mark("b") +
         "} {delay_effect 1 \"one\"} {delay_effect 1 \"two\"}}"
         " {on \"kill\" {kill_delay \"n\"}}"
         " {on \"one\" " + Mark("1") + " {kill_delay \"two\"}} {on \"two\" " + Mark("2") + "}}");
    eHandler& handler = Handler("");
    eContext context(&handler);
    context.Raise(eTag("go"));
    context.Raise(eTag("kill"));
    ASSERT_EQ(handler.Delays().size(), 1u);
    eQuantControl::Instance().SetGameTime(2000);
    handler.Update();
    // "two" had left the list for the firing: the kill does not reach it.
    EXPECT_EQ(Log(handler), "12b");
}

// A server the "dda" action sets a property of.
struct eTarget : DDA::eServer
{
    int width = 0;
    // The name given here is what the script's "dda" action refers to; the value is written into
    // the member bound to it.
    void Describe() override { DDA::PropertyInt("width", width); }
};

// Gives the "dda" action its target. "server" is null until the test sets it, which covers a
// context without a server as well.
struct eServerContext : eContext
{
    using eContext::eContext;
    DDA::eServer* server = nullptr;
    DDA::eServer* GetServer() override { return server; }
};

TEST_F(EventScript, DdaSetsAPropertyOfTheContextsServer)
{
    Load("{\"\" {on \"go\" {dda \"width\" 640} {con \"note\"} {log \"never\"}}}");
    eHandler& handler = Handler("");
    eTarget target;
    eServerContext context(&handler);
    context.Raise(eTag("go"));
    // Without a server the action does nothing, and raises no error.
    EXPECT_EQ(target.width, 0);
    context.server = &target;
    // Capturing starts after the first raise, so the single "note" expected below belongs to the
    // second.
    TestSupport::LogCapture log;
    context.Raise(eTag("go"));
    EXPECT_EQ(target.width, 640);
    EXPECT_TRUE(log.Contains("note", 1));
}

// The owner of the running handler goes away (a page its button closes).
struct eReleaseAction : Script::eAction
{
    // Runs while the handler's own script is still going, so the actions after it must not touch
    // the handler as if nothing had happened.
    void Execute() override { eHandler::Release(Script::CurrentContext()->handler); }
};

// Reports its end through a flag that belongs to the test, which can be read when the handler
// itself is no longer there.
struct eWatchedHandler : eHandler
{
    eWatchedHandler(Script::eFunctionTable* table, bool* gone) : eHandler(table, true), gone(gone) {}
    ~eWatchedHandler() override { *gone = true; }
    bool* gone;
};

TEST_F(EventScript, AnOwnerReleasingItsHandlerMidRunSkipsTheRest)
{
    Script::RegisterAction(&core, "release", [](eSDLReader&) -> Script::eAction* { return new eReleaseAction; });
    // "close" marks "a" and calls "drop", which releases the handler. The "c" after it, the "b"
    // back in the caller and the "e" of the second row are all to be skipped.
    Load("{\"\" {on \"close\" " + Mark("a") + " {call \"drop\"} " + Mark("b") + "}"
         " {on \"drop\" {release} " + Mark("c") + "}"
         " {on \"later\" {delay 0 {release} " + Mark("d") + "} {delay_effect 0 \"close\"}}}\n"
         "{\"\" {on \"close\" " + Mark("e") + "}}");
    eTags none;
    bool gone = false;
    // Not put in m_handlers: the script's release destroys it, and a second owner would delete it
    // again.
    auto* handler = new eWatchedHandler(&core.GetFunctionTable(none), &gone);
    // The marks add to "log", so it has to hold text, as Handler arranges for the other tests.
    DDA::Pack(std::string(), handler->Variable("log"));
    {
        eContext context(handler);
        context.Raise(eTag("close"));
    }
    // Checked after the block, when the context has ended too. From here on the pointer may no
    // longer be used.
    EXPECT_TRUE(gone);

    // From a delay: Update lets it go once the firing ends, the effect not raised.
    gone = false;
    handler = new eWatchedHandler(&core.GetFunctionTable(none), &gone);
    {
        eContext context(handler);
        // Only schedules the release, so the handler is still there for the update below.
        context.Raise(eTag("later"));
    }
    handler->Update();
    EXPECT_TRUE(gone);
}

} // namespace

namespace {

TEST_F(EventScript, AHandlerOutlivingItsCoresClearRunsNothing)
{
    // The delay of 0 is due as soon as it is scheduled. If the clearing left it in place, the
    // update at the end would run an action that no longer exists.
    Load("{\"\" {on \"go\" {delay 0 " + Mark("d") + "} " + Mark("g") + "}}");
    eHandler& handler = Handler("");
    eContext context(&handler);
    context.Raise(eTag("go"));
    ASSERT_EQ(handler.Delays().size(), 1u);
    // The delay points at an action of the core: clearing drops it.
    core.Clear();
    EXPECT_EQ(handler.table, nullptr);
    EXPECT_TRUE(handler.Delays().empty());
    // The handler has no table any more, so the raise finds no row. The log keeps just the "g" of
    // the first raise.
    context.Raise(eTag("go"));
    handler.Update();
    EXPECT_EQ(Log(handler), "g");
}

} // namespace

namespace {

// Actions of this test's core that it counts as they die.
int g_deadMarks = 0;
// The core that the "clear" action empties. The test sets it first, because the function that
// makes the action captures nothing.
eCore* g_clearing = nullptr;

struct eClearCore : Script::eAction
{
    // The action belongs to the core it clears, so the core has to keep it alive until the run
    // that called it is over.
    void Execute() override { g_clearing->Clear(); }
};

struct eCountedAction : Script::eAction
{
    ~eCountedAction() override { ++g_deadMarks; }
    void Execute() override {}
};

TEST_F(EventScript, AScriptClearingItsOwnCoreStopsThere)
{
    g_clearing = &core;
    g_deadMarks = 0;
    Script::RegisterAction(&core, "clear", [](eSDLReader&) -> Script::eAction* { return new eClearCore; });
    Script::RegisterAction(&core, "counted", [](eSDLReader&) -> Script::eAction* { return new eCountedAction; });
    // "go" marks "a" and then clears the core inside an "if". The rest of that branch, the rest of
    // the row and the second row are left out, so "b", "c" and "f" never appear. Each load makes
    // one "counted" action.
    const std::string blocks = "{\"\" {on \"go\" " + Mark("a") + " {if {eq 1 1} {clear} " + Mark("b") + "} " +
                               Mark("c") + " {counted}}"
                               " {on \"later\" {delay 0 {clear} " + Mark("d") + "} {delay 0 " + Mark("e") +
                               "} {delay_effect 5 \"go\"}}}\n"
                               "{\"\" {on \"go\" inherit " + Mark("f") + "}}";
    // From a raise: the rest of the run, rows above included, is skipped.
    Load(blocks);
    eHandler& raised = Handler("");
    eContext(&raised).Raise(eTag("go"));
    EXPECT_EQ(Log(raised), "a");
    // The handler outlives the clearing but has lost its table, so it can run nothing more.
    EXPECT_EQ(raised.table, nullptr);
    // What the run used is freed by the next clear outside a run.
    EXPECT_EQ(g_deadMarks, 0);
    core.Clear();
    EXPECT_EQ(g_deadMarks, 1);

    // From a delay: the other delays and the pending effect go with it.
    m_handlers.clear();
    Load(blocks);
    eHandler& delayed = Handler("");
    eContext(&delayed).Raise(eTag("later"));
    eQuantControl::Instance().SetGameTime(2000);
    // Both delays were due at 1000. The first clears the core, so neither its own "d" nor the
    // second delay's "e" is marked.
    delayed.Update();
    EXPECT_EQ(Log(delayed), "");
    EXPECT_TRUE(delayed.Delays().empty());
    EXPECT_TRUE(delayed.DelayedEffects().empty());
    // A load after it frees the old content and runs the new.
    m_handlers.clear();
    Load(blocks);
    // The "counted" action of the second load outlived the clearing inside the run and is freed by
    // this load, which brings the count from 1 to 2.
    EXPECT_EQ(g_deadMarks, 2);
    EXPECT_EQ(Raise("", "go"), "a");
}

TEST_F(EventScript, ALongChainOfInheritedStopsWithAnErrorNotTheStack)
{
    // Every row but the lowest says "overload", so only the top row is started, and each
    // "inherited" goes one row further down. Each row adds one, so chain(3) leaves 3 in "n".
    auto chain = [](int rows) {
        std::string blocks = "{\"\" {on \"x\" {set \"$n\" {add \"$n\" 1}}}}\n";
        for (int i = 1; i < rows; ++i)
            blocks += "{\"\" {on \"x\" overload {set \"$n\" {add \"$n\" 1}} {inherited}}}\n";
        return blocks;
    };
    const int most = Script::kMaxExecuteDepth;
    Load(chain(most));
    eHandler& handler = Handler("");
    DDA::Pack(0, handler.Variable("n"));
    eContext(&handler).Raise(eTag("x"));
    int n = 0;
    DDA::UnpackInt(n, handler.Variable("n"));
    // A chain exactly as long as the limit still runs to its lowest row.
    EXPECT_EQ(n, most);
    m_handlers.clear();
    // Far past what the stack holds: an error, the stack of contexts unwound.
    Load(chain(100000));
    eHandler& deep = Handler("");
    DDA::Pack(0, deep.Variable("n"));
    EXPECT_FATAL(eContext(&deep).Raise(eTag("x")), "Script actions run nested too deeply (4096 is maximum)");
    EXPECT_EQ(Script::ContextDepth(), 0u);
    // A call deep in a chain, a chain below each call: the same bound.
    m_handlers.clear();
    // Each round goes down about 100 rows, and the lowest calls the top again. The bound of 4096
    // is passed near round 41, long before 200 calls are nested, so the two kinds of nesting must
    // share one count.
    std::string blocks = "{\"\" {on \"x\" {set \"$n\" {add \"$n\" 1}} {call \"x\"}}}\n";
    for (int i = 1; i < 100; ++i)
        blocks += "{\"\" {on \"x\" overload {inherited}}}\n";
    Load(blocks);
    eHandler& both = Handler("");
    DDA::Pack(0, both.Variable("n"));
    EXPECT_FATAL(eContext(&both).Raise(eTag("x")), "nested too deeply");
    EXPECT_EQ(Script::ContextDepth(), 0u);
}

// Each number is written after "#" in "f", which was called with two values. An empty number means
// 0 and a leading space is allowed.
TEST_F(EventScript, AnArgumentNumberPastTheIntRangeNamesNoArgument)
{
    struct eCase
    {
        // 4294967297 is 2 to the power of 32 plus 1: cut down to 32 bits it would become 1 and
        // wrongly give "second". In the same way 4294967296 and -4294967296 would become 0.
        const char* number;
        const char* result; // the value, or the error
    } cases[] = {
        {"0", "first"},       {"", "first"},          {"1", "second"},        {"0x1", "second"},
        {" 1", "second"},     {"2", "Wrong arg number"}, {"-1", "Wrong arg number"},
        {"4294967296", "Wrong arg number"}, {"4294967297", "Wrong arg number"},
        {"0x100000000", "Wrong arg number"}, {"-4294967296", "Wrong arg number"},
        {"99999999999999999999999", "Wrong arg number"},
    };
    for (const eCase& c : cases) {
        m_handlers.clear();
        Load(std::string("{\"\" {on \"go\" {call \"f\" \"first\" \"second\"}} {on \"f\" {set \"$log\" \"#") +
             c.number + "\"}}}");
        try {
            // When the number is refused, Raise throws before anything is compared, and the catch
            // below compares the whole message with the same column.
            EXPECT_EQ(Raise("", "go"), c.result) << c.number;
        } catch (const TestSupport::FatalError& e) {
            EXPECT_EQ(std::string(e.what()), c.result) << c.number;
        }
        // A case may have ended in an error, so the execution state is put back before the next
        // one.
        Script::ResetExecution();
    }
}

} // namespace

namespace {

TEST_F(EventScript, AFileCutAtAnyByteStopsWithAnErrorNamingItsFileAndLine)
{
    // Covers a macro, both ways to name an event, "if" with its branches, and delays with and
    // without a spread or name. The last character closes the file, so every shorter piece is
    // incomplete.
    const std::string full = "(define \"v\" 7)\n{script\n{\"menu main\"\n {on \"show\" overload\n"
                             "  {set \"$x\" {add 1 (\"v\")}}\n"
                             "  {if not {eq \"$x\" 8} {con \"no\"} elif {eq 1 1} {delay 0.5 0.1 \"d\" {log 1}} else "
                             "{inherited}}\n"
                             " }\n {on effect \"hide\" {call \"show\" \"#0\" 2.5} {kill_delay \"d\"} {delay_effect 1 "
                             "\"show\"}}\n}\n}";
    // Starts with an empty file and ends one character short of the whole.
    for (size_t length = 0; length < full.size(); ++length) {
        Put("/scripts/cut/z.es", full.substr(0, length));
        try {
            core.Load("/scripts/cut/", ".es");
            ADD_FAILURE() << "loaded when cut at " << length;
        } catch (const TestSupport::FatalError& e) {
            const std::string what = e.what();
            // Only the presence of a line number is checked, as the right one changes with the
            // cut.
            EXPECT_NE(what.find("file \"/scripts/cut/z.es\", line "), std::string::npos) << length << ": " << what;
        }
        EXPECT_EQ(Script::CurrentCore(), nullptr);
    }
    Put("/scripts/cut/z.es", full);
    // The uncut text loads, so the errors above came from the cutting and not from the text.
    core.Load("/scripts/cut/", ".es");
    EXPECT_EQ(core.Blocks().size(), 1u);
}

// "add" and "eq" over random operands against sums and comparisons made here.
TEST_F(EventScript, AddAndEqAgreeWithAPlainComputation)
{
    // A fixed seed, so that a failure can be repeated and the counts checked at the end do not
    // vary from run to run.
    std::mt19937 random(67);
    struct eOperand
    {
        // The kind says which of "whole", "real" and "text" holds the value; "written" is the same
        // value as the script spells it.
        int kind = 0; // 0 int, 1 float, 2 text
        int32_t whole = 0;
        float real = 0.0f;
        std::string text;
        std::string written;
    };
    auto make = [&](int kind) {
        eOperand operand;
        operand.kind = kind;
        if (kind == 0) {
            // The shift by 0 to 30 bits mixes small numbers with ones large enough for sums to
            // overflow.
            operand.whole = int32_t(random()) >> int(random() % 31);
            operand.written = std::to_string(operand.whole);
        } else if (kind == 1) {
            char buffer[40];
            // A fraction between -1 and 1, scaled by a power of two from -10 to 9, so the sizes
            // differ widely and the rounding of sums matters.
            const float drawn = std::ldexp(float(int32_t(random())) / 2147483648.0f, int(random() % 20) - 10);
            // Nine significant digits are enough to get the same float back.
            std::snprintf(buffer, sizeof buffer, "%.9g", double(drawn));
            operand.written = buffer;
            // A whole number is printed without a point, as in "3", and the script would read it
            // as an integer.
            if (operand.written.find_first_of(".e") == std::string::npos)
                operand.written += ".0";
            // The reader's way: the C library's double, held as a float.
            operand.real = float(std::strtod(operand.written.c_str(), nullptr));
        } else {
            // Zero to three letters, so empty text comes up too. Plain letters need no escaping in
            // the script.
            for (int i = int(random() % 4); i > 0; --i)
                operand.text += char('a' + random() % 26);
            operand.written = "\"" + operand.text + "\"";
        }
        return operand;
    };
    std::string blocks = "{\"\"";
    std::vector<DDA::eValue> expected;
    for (int i = 0; i < 250; ++i) {
        // Even numbers test "add" and odd ones "eq", 125 of each.
        const bool isAdd = i % 2 == 0;
        const int kind = int(random() % 3);
        std::vector<eOperand> operands;
        const int count = 1 + int(random() % 5);
        for (int k = 0; k < count; ++k) {
            // Equal values often enough for "eq" to hold; a mixed kind now and then.
            const int of = !isAdd && random() % 4 == 0 ? int(random() % 3) : kind;
            // For "eq", about half of the later operands repeat the first. Purely random values
            // would hardly ever be equal.
            operands.push_back(!isAdd && k > 0 && random() % 2 ? operands[0] : make(isAdd ? kind : of));
            if (!isAdd && of == 1 && random() % 3 == 0 && operands[0].kind == 1) {
                // Near the first, inside or outside the tolerance.
                operands.back() = operands[0];
                // The tolerance is 0.00001, so the first step lies inside it and the second
                // outside, as long as the number is small enough for a float to hold the step.
                operands.back().real += (random() % 2 ? 0.000004f : 0.00003f);
                char buffer[40];
                std::snprintf(buffer, sizeof buffer, "%.9g", double(operands.back().real));
                operands.back().written = std::string(buffer) + (std::strpbrk(buffer, ".e") ? "" : ".0");
                // Read back from the written text, so that the expected answer uses the number the
                // script will see.
                operands.back().real = float(std::strtod(operands.back().written.c_str(), nullptr));
            }
        }
        std::string form = isAdd ? "{add" : "{eq";
        for (const eOperand& operand : operands)
            form += " " + operand.written;
        blocks += " {on \"e" + std::to_string(i) + "\" {set \"$r\" " + form + "}}}";
        DDA::eValue value;
        if (isAdd) {
            if (kind == 0) {
                // Summed without a sign, where overflow is defined: 2147483647 and 1 wrap to
                // -2147483648, and "add" has to do the same.
                uint32_t sum = 0;
                for (const eOperand& operand : operands)
                    sum += uint32_t(operand.whole);
                DDA::Pack(int32_t(sum), value);
            } else if (kind == 1) {
                // Starts from the first operand and goes left to right. Float sums depend on the
                // order, and the results are compared bit for bit.
                float sum = operands[0].real;
                for (size_t k = 1; k < operands.size(); ++k)
                    sum = sum + operands[k].real;
                DDA::Pack(sum, value);
            } else {
                std::string sum;
                for (const eOperand& operand : operands)
                    sum += operand.text;
                DDA::Pack(sum, value);
            }
        } else {
            bool equal = true;
            for (const eOperand& operand : operands) {
                const eOperand& first = operands[0];
                // The kind comes before the value, so 1 and 1.0 are unequal. Every operand is
                // compared with the first, not with its neighbour, so small differences cannot add
                // up.
                if (operand.kind != first.kind)
                    equal = false;
                else if (operand.kind == 0)
                    equal = equal && operand.whole == first.whole;
                else if (operand.kind == 1)
                    equal = equal && std::fabs(operand.real - first.real) <= 0.00001f;
                else
                    equal = equal && operand.text == first.text;
            }
            DDA::Pack(equal, value);
        }
        expected.push_back(value);
    }
    Load(blocks + "}");
    eHandler& handler = Handler("");
    int held = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        eContext(&handler).Raise(eTag("e" + std::to_string(i)));
        // All the events write to the same variable, so the result is checked before the next one
        // is raised.
        const DDA::eValue& result = handler.Variable("r");
        ASSERT_TRUE(DDA::SameType(result.Type(), expected[i].Type())) << i;
        // Floats exactly: the same sums in the same order.
        ASSERT_EQ(result.Length(), expected[i].Length()) << i;
        EXPECT_EQ(std::memcmp(result.Data(), expected[i].Data(), result.Length()), 0) << i;
        if (i % 2 == 1) {
            bool equal = false;
            DDA::Unpack(equal, result);
            held += equal;
        }
    }
    // Both answers came up often.
    EXPECT_GT(held, 20);
    EXPECT_LT(held, 105);
}

} // namespace

namespace {

int g_contextsGone = 0;
int g_fired = 0;

// Counts the contexts that end, the one on the stack as well as the copy that "delay_ex" keeps.
struct eCountedContext : eContext
{
    using eContext::eContext;
    eCountedContext(const eCountedContext&) = default;
    ~eCountedContext() override { ++g_contextsGone; }
    // Copies the whole derived type. A copy of the plain base would end without being counted.
    std::unique_ptr<eContext> Clone() const override { return std::make_unique<eCountedContext>(*this); }
};

struct eFiredAction : Script::eAction
{
    void Execute() override { ++g_fired; }
};

TEST_F(EventScript, DelayExFiresAtTheLevelItWasScheduledAt)
{
    // The upper row says "overload", so the lower one does not run with the raise; a "0" in the
    // log can only come from an "inherited" in a delay.
    Load("{\"\" {on \"x\" " + Mark("0") + "}}\n"
         "{\"\" {on \"x\" overload " + Mark("1") + " {delay_ex 1 {inherited}} {delay 1 {inherited} " + Mark("p") +
         "}}}");
    eHandler& handler = Handler("");
    eContext(&handler).Raise(eTag("x"));
    // Both delays were scheduled at 1000 with 1 s and are due by now.
    eQuantControl::Instance().SetGameTime(5000);
    handler.Update();
    // The kept context is at level 1: its "inherited" runs the row below;
    // the plain delay's fresh context is at level 0, where it does nothing.
    EXPECT_EQ(Log(handler), "10p");
}

TEST_F(EventScript, ADestroyedHandlerFiresNothingAndLetsItsKeptContextsGo)
{
    g_contextsGone = 0;
    g_fired = 0;
    Script::RegisterAction(&core, "fired", [](eSDLReader&) -> Script::eAction* { return new eFiredAction; });
    Load("{\"\" {on \"x\" {delay_ex 0 {fired}} {delay 0 {fired}} {delay_effect 0 \"y\"}} {on \"y\" {fired}}}");
    // Held here and not by the fixture, so that the test decides when the handler ends.
    auto handler = std::make_unique<eHandler>(&core.GetFunctionTable(eTags()), true);
    {
        eCountedContext context(handler.get());
        context.Raise(eTag("x"));
    }
    // The one on the stack; the kept copy waits with the delay.
    EXPECT_EQ(g_contextsGone, 1);
    // The effect is kept in a list of its own, so only the two delays count here.
    ASSERT_EQ(handler->Delays().size(), 2u);
    // All three entries are overdue before the handler goes. If its end fired what is due, g_fired
    // would show it.
    eQuantControl::Instance().SetGameTime(5000);
    handler.reset();
    // The second one is the copy kept by "delay_ex". The plain delay kept none, or the count would
    // be higher.
    EXPECT_EQ(g_contextsGone, 2);
    EXPECT_EQ(g_fired, 0);
}

} // namespace

namespace {

TEST_F(EventScript, AnInteractionReloadKeepsTheScriptsFlagsByName)
{
    Interaction::RegisterInteractionModule();
    // This file numbers "a" 0 and "c" 1. The script loaded after it finds "c" there and adds "b"
    // as 2.
    Put(Interaction::kEntityFile, "{entities {\"generic\" {on \"x\" {set \"a\"} {set \"c\"}}}}");
    Put(Interaction::kEffectsFile, "{effects}");
    Interaction::LoadInteractions();
    Load("{\"\" {on \"go\" {set \"b\" 1} {set \"c\" 1}} {on \"undo\" {set \"b\" 0}}}");
    eHandler& handler = Handler("");
    eContext(&handler).Raise(eTag("go"));
    ASSERT_EQ(eInteractionFlags::Find(eTag("b")), 2);
    // The new file drops "a" and names others first: the bits move, the names stay.
    Put(Interaction::kEntityFile, "{entities {\"generic\" {on \"x\" {set \"z\"} {set \"y\"} {set \"c\"}}}}");
    Interaction::ReloadInteractions();
    EXPECT_EQ(eInteractionFlags::Find(eTag("a")), -1);
    EXPECT_NE(eInteractionFlags::Find(eTag("b")), 2);
    // The handler held bits 2 and 1. Left as they were, they would now stand for "c" and "y", so
    // the bits must be moved along with the names.
    EXPECT_EQ(handler.flags.JoinNames(' '), "b c");
    // The "set" actions read before the reload act on the names' new bits.
    eContext(&handler).Raise(eTag("undo"));
    EXPECT_EQ(handler.flags.JoinNames(' '), "c");
    // The interactions and their module were set up by this test alone and not by the fixture, so
    // they are taken down here.
    Interaction::ClearInteractions();
    Interaction::ReleaseInteractionModule();
}

} // namespace
