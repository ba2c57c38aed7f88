// The state machine's description: what each block builds, a description
// that extends a loaded machine, the fatal errors with their file and line,
// and the warnings of the end checks by their exact text.
#include "FsmTestSupport.h"

#include <algorithm>

using namespace FsmTest;
using namespace Actor::Fsm;

namespace {

// Loads small machine descriptions from text and compares what was built with what the text says.
// Load gives each text a numbered file such as /fsm/1.fsm, and the tests then read the machine's
// states, requests, switches and subsets, mostly without running it. Since links between states
// are stored as indices, the helpers turn them back into names. Where a description is faulty, the
// tests look at the fatal error or at the captured log instead.
class FsmDescription : public eFsmFixture
{
protected:
    static eTagList Tags(std::initializer_list<const char*> names)
    {
        eTagList list;
        for (const char* name : names)
            list.push_back(eTag(name));
        return list;
    }
    static const eState& State(const Actor::eFsm& machine, const char* name)
    {
        const int32_t index = machine.FindState(eTag(name));
        EXPECT_GE(index, 0) << name;
        // EXPECT_GE reports a missing name but does not stop the test. Raising -1 to 0 then keeps
        // the index in range, provided the machine has at least one state.
        return machine.GetStates()[size_t(std::max(index, 0))];
    }
    static std::vector<std::string> Transitions(const Actor::eFsm& machine, const char* name)
    {
        std::vector<std::string> names;
        // Order and duplicates are kept as stored, so a test can tell a link added twice from one
        // added once.
        for (const int32_t target : State(machine, name).transitions)
            names.push_back(machine.GetStateName(target).Str());
        return names;
    }
    // The end checks' warnings, without the file and line the log adds.
    static std::vector<std::string> FsmWarnings(const TestSupport::LogCapture& log)
    {
        std::vector<std::string> warnings;
        for (const TestSupport::LogCapture::Line& line : log.Lines()) {
            const size_t start = line.text.find("fsm: ");
            // Only lines of channel 2 that hold "fsm: " count; other log output during a load must
            // not upset an exact comparison.
            if (line.channel != 2 || start == std::string::npos)
                continue;
            // Cuts at the last " (", where the position begins: a line ending in "has no exit
            // (/fsm/1.fsm, ..." is kept up to "has no exit". Text without a position is kept
            // whole.
            const size_t end = line.text.rfind(" (");
            warnings.push_back(line.text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        }
        return warnings;
    }
};

} // namespace

TEST_F(FsmDescription, StatesTheirTransitionsTagsAndConditions)
{
    eRefPtr<Actor::eFsm> machine = Load(R"("script"
      {start "a"}
      {state "a" {tag "x"} {tag "x"} {tag "y"} {to "b"} {to "b"} {condition "key"} {transit "c"}}
      {state "b" {from "c"} {fromTagged "x" "y" "x"}}
      {state "c" {fromTagged} {to "a"}}
    )");
    EXPECT_TRUE(machine->IsLoaded());
    EXPECT_EQ(&machine->GetHandler(), eScriptHandler::Last());
    EXPECT_EQ(machine->GetHandler().GetName(), "script");
    // In order of first mention; duplicates kept.
    ASSERT_EQ(machine->GetStates().size(), 3u);
    // "a" is named first by the start block, "b" by the first "to" and "c" by the transit, which
    // gives the indices 0, 1 and 2 before the blocks of "b" and "c" are read.
    EXPECT_EQ(machine->GetStateName(1), eTag("b"));
    EXPECT_EQ(State(*machine, "a").tags, Tags({"x", "x", "y"}));
    EXPECT_EQ(State(*machine, "a").conditions, Tags({"key"}));
    // The transit sets the default next state and also adds an ordinary transition, the first "c"
    // in the list of "a" below.
    EXPECT_EQ(State(*machine, "a").defaultNext, machine->FindState(eTag("c")));
    EXPECT_TRUE(State(*machine, "a").IsDeclared());
    EXPECT_TRUE(State(*machine, "a").IsEnabled());
    // "from" adds to the named state; "fromTagged" (tags counted once) to every
    // state existing then that carries them all; an empty list matches every
    // state, this one included.
    EXPECT_EQ(Transitions(*machine, "a"), (std::vector<std::string>{"b", "b", "c", "b", "c"}));
    // The single "c" comes from the empty "fromTagged" in the block of "c". The "from" in the
    // block of "b" adds to "c", not to "b" itself.
    EXPECT_EQ(Transitions(*machine, "b"), (std::vector<std::string>{"c"}));
    EXPECT_EQ(Transitions(*machine, "c"), (std::vector<std::string>{"b", "c", "a"}));
    EXPECT_EQ(machine->GetStartIndex(), 0);
    EXPECT_EQ(machine->GetSource(), "/fsm/1.fsm");
}

TEST_F(FsmDescription, FromTaggedWrittenBeforeItsStatesAddsNothingFromThem)
{
    eRefPtr<Actor::eFsm> machine = Load(R"({start "hub"}
      {state "hub" {fromTagged "walk"} {to "w1"}}
      {state "w1" {tag "walk"} {to "hub"}}
      {state "w2" {tag "walk"} {to "hub"}}
      {state "late" {fromTagged "walk"}}
    )");
    // "late" finds both states because their blocks, with the tag, come before it. The
    // "fromTagged" in "hub" was read when neither was there; if it were applied at the end of the
    // load, "hub" would appear twice in these lists.
    EXPECT_EQ(Transitions(*machine, "w1"), (std::vector<std::string>{"hub", "late"}));
    EXPECT_EQ(Transitions(*machine, "w2"), (std::vector<std::string>{"hub", "late"}));
    EXPECT_EQ(Transitions(*machine, "hub"), (std::vector<std::string>{"w1"}));
    // The text has no handler name before its first block, so the machine gets the handler that
    // does nothing.
    EXPECT_TRUE(machine->GetHandler().IsDoNothing());
}

TEST_F(FsmDescription, PartsFromTheSplitAndSwitchesPairedByPart)
{
    eRefPtr<Actor::eFsm> machine = Load(R"({start "early"}
      {state "early" {to "stand"}}
      {split 2}
      {state "plain" {to "stand"}}
      {state "stand" {split "up" "empty"} {to "early"}}
      {state "stand-rifle" {split "up" "rifle"}}
      {state "crouch" {split "down" "empty"}}
      {state "crouch-rifle" {split "down" "rifle"}}
      {switch "hold" {split 1 "empty" "rifle"} {link "plain" "early"}}
      {request "hold-rifle" {switch "hold" 1}}
      {request "hold-nothing" {switch "hold" 0}}
      {request "hold-too" {switch "hold" -3}}
    )");
    EXPECT_EQ(machine->GetPartCount(), 2);
    // Made before the split: no parts (read as "linked"); after it: "linked" "linked".
    EXPECT_TRUE(State(*machine, "early").parts.empty());
    EXPECT_EQ(machine->PartOf(State(*machine, "early"), 1), eTag("linked"));
    EXPECT_EQ(State(*machine, "plain").parts, Tags({"linked", "linked"}));
    // No state has been entered yet, so the current parts are the defaults set by the split.
    EXPECT_EQ(machine->GetCurrentParts(), Tags({"linked", "linked"}));
    const eSwitch& hold = machine->GetSwitches()[0];
    std::vector<std::string> pairs;
    for (const auto& [first, second] : hold.pairs)
        pairs.push_back(machine->GetStateName(first).Str() + ">" + machine->GetStateName(second).Str());
    // Part numbers start at 0, so "split 1" looks at the second part. States are paired when one
    // has "empty" there, the other "rifle", and their first part is the same: "up" joins the two
    // stand states, "down" the two crouch states. The explicit link follows in written order.
    EXPECT_EQ(pairs, (std::vector<std::string>{"stand>stand-rifle", "crouch>crouch-rifle", "plain>early"}));
    EXPECT_EQ(hold.Map(machine->FindState(eTag("crouch")), 0), machine->FindState(eTag("crouch-rifle")));
    EXPECT_EQ(hold.Map(machine->FindState(eTag("crouch-rifle")), 1), machine->FindState(eTag("crouch")));
    // Direction 1 searches the second states of the pairs, and "crouch" is only a first one, so
    // there is no partner and the answer is -1.
    EXPECT_EQ(hold.Map(machine->FindState(eTag("crouch")), 1), -1);
    // The integer of a request's switch: 0 maps second to first, any other first to second.
    const std::vector<Actor::Fsm::eRequest>& requests = machine->GetRequests();
    EXPECT_EQ(requests[0].switchIndex, 0);
    // The stored direction runs against the number in the text: 1 and -3 are stored as 0, first to
    // second, while 0 is stored as 1.
    EXPECT_EQ(requests[0].switchDirection, 0);
    EXPECT_EQ(requests[1].switchDirection, 1);
    EXPECT_EQ(requests[2].switchDirection, 0);
}

TEST_F(FsmDescription, RequestsAndTheirDefaults)
{
    eRefPtr<Actor::eFsm> machine = Load(R"({start "s"} {state "s" {tag "t"}}
      {request "plain"}
      {request "full" {priority -2} {exit "after"} {interrupt} {duration 7} {switch "sw" 1}}
      {request "plain" {priority 3}}
    )");
    const std::vector<Actor::Fsm::eRequest>& requests = machine->GetRequests();
    // The second "plain" is kept as a request of its own and does not overwrite the first, whose
    // defaults are checked next.
    ASSERT_EQ(requests.size(), 3u);
    const Actor::Fsm::eRequest& plain = requests[0];
    EXPECT_EQ(plain.kind, KindAction);
    EXPECT_EQ(plain.priority, 0);
    EXPECT_FALSE(plain.interrupt);
    EXPECT_EQ(plain.switchIndex, -1);
    EXPECT_EQ(plain.chain, "none");
    EXPECT_EQ(plain.chainPos, ChainInside);
    const Actor::Fsm::eRequest& full = requests[1];
    EXPECT_EQ(full.priority, -2);
    EXPECT_EQ(full.exit, eTag("after"));
    EXPECT_TRUE(full.interrupt);
    EXPECT_EQ(full.duration, 7);
    // No switch block declares "sw"; naming it in a request is enough to give it an entry, which a
    // block could fill later.
    EXPECT_EQ(machine->GetSwitches()[size_t(full.switchIndex)].name, eTag("sw"));
    // A repeated name appends; lookups find the first.
    EXPECT_EQ(requests[2].priority, 3);
    machine->AttachActor(&actor);
    machine->Update();
    // "s" lacks the tag "plain": the state request waits, not running.
    EXPECT_FALSE(machine->Request(KindState, eTag("plain"), ChainStart, "none"));
    EXPECT_FALSE(machine->GetRequests()[0].running);
    // Status 2 means active but not yet running.
    EXPECT_EQ(machine->GetRequestStatus(eTag("plain")), 2);
}

TEST_F(FsmDescription, SubsetsDisableSplitsWordsAndEnableDoesNot)
{
    eRefPtr<Actor::eFsm> machine = Load(R"({start "both"}
      {state "both" {tag "aim"} {tag "prone"}}
      {state "spaced" {tag "aim prone"}}
      {state "aim" {tag "aim"}}
      {subset "base" {disable "aim prone"}}
      {subset "none" {disable}}
      {subset "only" from "none" {enable "aim prone"}}
      {subset "base" {disable "aim"}}
      {subset "late" from "base"}
    )");
    auto enabled = [&](const char* subset) {
        EXPECT_TRUE(machine->SetSubset(eTag(subset))) << subset;
        // One digit for each state in the order "both", "spaced", "aim", so "011" means that only
        // "both" is disabled.
        std::string on;
        for (const eState& state : machine->GetStates())
            on += state.IsEnabled() ? "1" : "0";
        return on;
    };
    // "aim prone" in a disable is two tags: only "both" carries both.
    EXPECT_EQ(enabled("base"), "011");
    // An empty disable matches every state; the enable of "aim prone" is one
    // tag, which only "spaced" carries.
    EXPECT_EQ(enabled("only"), "010");
    // "from" puts the rules of "none" in front of the subset's own. The order matters: all states
    // are disabled first, then one is enabled again.
    ASSERT_EQ(machine->GetSubsets()[2].rules.size(), 2u);
    EXPECT_EQ(machine->GetSubsets()[2].rules[1].tags, Tags({"aim prone"}));
    // A repeated name appends another subset; lookups and "from" find the first.
    EXPECT_EQ(machine->GetSubsets().size(), 5u);
    // With the second "base", which disables "aim", this would be "010". The result also shows
    // that a subset does not build on the one set before it: "aim", disabled under "only", is
    // enabled again.
    EXPECT_EQ(enabled("late"), "011");
    EXPECT_EQ(machine->GetSubsets()[4].rules.size(), 1u);
    EXPECT_EQ(enabled("base"), "011");
}

TEST_F(FsmDescription, ADescriptionReadIntoALoadedMachineExtendsIt)
{
    Put("/fsm/more.fsm", R"({state "b" {tag "late"} {to "a"}} {request "late"})");
    eRefPtr<Actor::eFsm> machine = Load(R"("script"
      {start "a"} {state "a" {to "b"}} {request "go"} {Extension "/fsm/more.fsm"}
    )");
    // The first text only mentions "b" in a "to"; its block is in the extension, so being declared
    // shows that both were read into one machine.
    EXPECT_TRUE(State(*machine, "b").IsDeclared());
    EXPECT_EQ(machine->GetRequests().size(), 2u);
    // A second handler name is refused.
    Put("/fsm/again.fsm", R"("script" {state "c"})");
    // A description meant to extend a machine that has a handler must leave the name out, as
    // more.fsm does.
    EXPECT_FATAL(
        {
            eSDLReader again(std::string("/fsm/again.fsm"));
            machine->Load(again);
        },
        "Fsm handler already declared");
}

TEST_F(FsmDescription, ErrorsAreFatalAndNameTheFileAndLine)
{
    struct Case
    {
        const char* text;
        const char* message;
    };
    // Each text puts its fault on the second line, by a leading line break or a valid first line,
    // so that one position check serves all cases. Several use a word that is valid in another
    // block, such as "priority" in a state, and "FROM" shows that the keyword must be in lower
    // case.
    const Case cases[] = {
        {"\n\"puppet\"", "Unknown Fsm handler"},
        {"{state \"a\"\n {split \"x\"}}", "SplitCount value is undefined"},
        {"\n{split 0}", "SplitCount value is undefined"},
        {"{split 2}\n{switch \"s\" {split 2 \"a\" \"b\"}}", "Wrong part number"},
        {"{split 2}\n{switch \"s\" {split -1 \"a\" \"b\"}}", "Wrong part number"},
        {"{subset \"a\"}\n{subset \"b\" FROM \"a\"}", "from keyword expected"},
        {"{subset \"a\"}\n{subset \"b\" below \"a\"}", "from keyword expected"},
        {"\n{subset \"b\" from \"a\"}", "subset `a` is undefined"},
        {"\n{state \"a\" {priority 3}}", "unexpected token"},
        {"\n{request \"a\" {tag \"x\"}}", "unexpected token"},
        {"\n{subset \"a\" {tag \"x\"}}", "unexpected token"},
        {"\n{switch \"a\" {to \"x\"}}", "unexpected token"},
        {"\n{state \"a\" {wobble}}", "unexpected token"},
        {"\n{wobble}", "unexpected token"},
        {"\n{tag \"x\"}", "Block terminator expected!"},
        {"\n{state \"a\" {tag \"a\"}}", "fsm: no start state"},
    };
    for (const Case& c : cases) {
        // The name has to be worked out before Load, which takes the next number for its file.
        const std::string file = "/fsm/" + std::to_string(machines + 1) + ".fsm";
        try {
            Load(c.text);
            // Reports a missing error without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << "no error from " << c.text;
        } catch (const TestSupport::FatalError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find(c.message), std::string::npos) << message;
            EXPECT_NE(message.find("file \"" + file + "\", line 2"), std::string::npos) << message;
        }
    }
    // A machine that names no state is not loaded and needs no start.
    eRefPtr<Actor::eFsm> requestsOnly = Load("{request \"a\"}");
    EXPECT_FALSE(requestsOnly->IsLoaded());
}

TEST_F(FsmDescription, TheEndChecksWarnByTheirExactText)
{
    // The capture has to exist before Load, because the warnings are written during it.
    TestSupport::LogCapture log;
    eRefPtr<Actor::eFsm> machine = Load(R"({start "ok"}
      {state "ok" {to "dying"} {to "lonely"} {to "ghost"}}
      {state "lonely"}
      {state "twice" {to "dying"} {to "dead"}}
      {state "none" {to "ok"}}
      {state "dying" {tag "dying"} {transit "dead"}}
      {state "dead" {tag "dead"} {tag "dying"}}
      {state "common"}
      {state "boarding" {to "ok"}}
    )");
    // Warnings follow the order in which states are first mentioned, not the kind of check. Both
    // targets of "twice" carry the tag "dying", which gives 2; "ok" has one such target and draws
    // no warning. "common" is not reported for lacking an exit, nor "boarding" for lacking a path
    // from the start, though nothing leads to it.
    const std::vector<std::string> expected = {
        "fsm: state \"lonely\" has no exit",
        "fsm: state \"ghost\" not exist, but referenced",
        "fsm: state \"twice\" - 2 transition(s) to \"dead\"",
        "fsm: state \"twice\" - no path from \"start\"",
        "fsm: state \"none\" - 0 transition(s) to \"dead\"",
        "fsm: state \"none\" - no path from \"start\"",
        "fsm: state \"common\" - no path from \"start\"",
        "fsm: state \"boarding\" - 0 transition(s) to \"dead\"",
    };
    EXPECT_EQ(FsmWarnings(log), expected);
    // Checks the file position on the raw line, since FsmWarnings has cut it off above.
    EXPECT_TRUE(log.Contains("no exit (/fsm/1.fsm, ", 2));
    // The state only referenced is otherwise a normal state.
    machine->AttachActor(&actor);
    // "ghost" has no block of its own, yet it can be set by name, and one Update is enough to
    // bring the machine inside it.
    machine->SetState(eTag("ghost"));
    machine->Update();
    EXPECT_EQ(Current(*machine), "ghost");
    EXPECT_EQ(machine->GetPhase(), PhaseInside);
}
