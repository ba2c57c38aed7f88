// The mission script running: statement blocks read from text, script
// threads stepped by the quants and kept in saved threads blocks, triggers
// checked from the scene quant, script functions and the script-flow
// commands.
#include "script/commands/eConditionTerms.h"
#include "script/commands/eHelperCommand.h"
#include "script/commands/eHelperCommandScene.h"
#include "script/commands/eHelperCondition.h"
#include "script/commands/eScriptContext.h"
#include "script/mission/eHelper.h"
#include "script/mission/eHelperEvent.h"
#include "script/mission/eHelperThreadExec.h"
#include "script/mission/eHelperThreadStatement.h"
#include "script/mission/eHelperTrigger.h"
#include "script/mission/eHelperVar.h"

#include "TestSupport.h"
#include "core/eEventable.h"
#include "core/eQuantControl.h"
#include "core/eTag.h"
#include "data/eDDABinders.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "io/eIOStreamMemory.h"
#include "scene/battle/eScene.h"
#include "scene/eSceneState.h"
#include "scene/eSceneValues.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>
#include <string>

using namespace Helper;

namespace {

// A term whose answer the test sets by its key; it counts its tests.
class eProbeTerm : public eTerm
{
public:
    const char* GetName() const override { return "probe"; }
    void Describe() override
    {
        eTerm::Describe();
        DDA::PropertyString("key", key);
    }
    // Logs the test before answering: the count shows repeated tests, and the joined keys show
    // their order. A key without an answer is created as false.
    bool Evaluate(eScriptContext&) override
    {
        ++Tests()[key];
        Order() += key;
        return Answers()[key];
    }
    void OnReset() override { ++Resets()[key]; }
    // The maps are shared by key, not held per term, so two terms with the same key get the same
    // answer and add to the same count.
    static std::map<std::string, bool>& Answers()
    {
        static std::map<std::string, bool> answers;
        return answers;
    }
    static std::map<std::string, int>& Tests()
    {
        static std::map<std::string, int> tests;
        return tests;
    }
    // SetUp does not clear this string, so a test that compares the order has to clear it first.
    static std::string& Order()
    {
        static std::string order;
        return order;
    }
    static std::map<std::string, int>& Resets()
    {
        static std::map<std::string, int> resets;
        return resets;
    }
    std::string key;
};

// Lets mission text create probes by the name "probe", both as a numbered item such as "1.probe"
// and as the type of a single condition.
eTermEntry g_probe{"probe", []() -> eTerm* { return new eProbeTerm(); }};

class eScriptTest : public ::testing::Test
{
public:
    // Table-driven tests call this again for each of their cases, so it must bring everything back
    // to the start from whatever state the last case left.
    void SetUp() override
    {
        ReleaseMissionHelpers();
        RegisterMissionHelpers();
        RegisterTerm(g_probe);
        eProbeTerm::Answers().clear();
        eProbeTerm::Tests().clear();
        eProbeTerm::Resets().clear();
        eQuantControl::Instance().SetGameTime(1000);
        Scene::SetStarted(true);
        Scene::MissionResult() = Scene::eMissionResult();
    }
    // Like SetUp, this can run more than once in a test. Play is marked as stopped before the
    // scene's closing messages go out, and the helpers that may listen to them are released
    // afterwards.
    void TearDown() override
    {
        Scene::SetStarted(false);
        Scene::MissionResult() = Scene::eMissionResult();
        eEventMessage(kEventSceneEnding).Send();
        eEventMessage(kEventSceneDestroyed).Send();
        ReleaseMissionHelpers();
        eQuantControl::Instance().SetGameTime(0);
    }
    static void Read(const std::string& text)
    {
        eSDLReader reader(eSDLSource{text});
        ReadSections(reader);
    }
    // The writer is closed and gone before the stream's bytes are copied, so the string holds the
    // complete text.
    static std::string Written()
    {
        IO::eMemoryStream stream(256);
        {
            eSDLWriter writer(stream);
            WriteSections(writer, MissionPart);
            writer.Close();
        }
        return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    }
    // Saves the threads block alone. Variable values and the mission's own sections are not in it,
    // so a test that reloads has to carry them over separately.
    static std::string SavedThreads()
    {
        IO::eMemoryStream stream(256);
        {
            eSDLWriter writer(stream);
            Threads().Save(writer);
            writer.Close();
        }
        return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    }
    static void LoadThreads(const std::string& text)
    {
        eSDLReader reader(eSDLSource{text});
        Threads().Load(reader);
    }
    // One quant of the given length: the threads' pass, then the triggers.
    static void Quant(int32_t ms = 100)
    {
        // Time moves before the message is sent, so the threads see the new time. Triggers come
        // last, which means that a delay begun by a firing trigger is first looked at in the next
        // quant.
        eQuantControl::Instance().SetGameTime(eQuantControl::Instance().GetGameTime() + ms);
        eEventMessage(kEventQuant).Send();
        Triggers().Update();
    }
    // A missing variable gives -999, so it can't be mistaken for one that still holds 0.
    static int Var(const char* name)
    {
        const eVarInt* var = Vars().FindByName(name);
        return var ? var->value : -999;
    }
    // Tells three states apart: "none" means that no event of that name exists, which is not the
    // same as an event that is off.
    static std::string Flag(const char* name)
    {
        const std::optional<bool> state = Events().GetState(eTag(name));
        return state ? (*state ? "on" : "off") : "none";
    }
    // The scene going and the next one coming, as the scene sends them.
    static void NextMission()
    {
        // The order matters: the old mission is ended and destroyed before the new scene is
        // announced, so nothing of the old one is left for the next read.
        eEventMessage(kEventSceneEnding).Send();
        eEventMessage(kEventSceneDestroyed).Send();
        eEventMessage(kEventSceneCreated).Send();
    }
    // The name must be one the test has read from its text, because the pointer is dereferenced
    // after the check.
    static eTrigger& Trigger(const char* name)
    {
        eTrigger* trigger = Triggers().Find(eTag(name));
        EXPECT_NE(trigger, nullptr) << name;
        return *trigger;
    }
};

// A condition of probe terms numbered 1, 2 and 3, answering as the letters say (T or F).
struct eProbeCondition
{
    // Expects three letters. The answers go into the shared map under "1", "2" and "3", so
    // building a second condition overwrites those of the first unless its terms get other keys.
    explicit eProbeCondition(const char* answers)
    {
        for (int n = 1; n <= 3; ++n) {
            eProbeTerm* term = new eProbeTerm();
            term->number = int16_t(n);
            term->key = std::to_string(n);
            eProbeTerm::Answers()[term->key] = answers[n - 1] == 'T';
            condition.terms.Append(term);
        }
    }
    eCondition condition;
};

TEST_F(eScriptTest, TheExpressionGroupsFromTheRightAndTellsMalformedForms)
{
    struct eCase
    {
        const char* answers;
        const char* expression;
        // 1 is true, 0 is false and 2 is malformed, a result of its own that must not be confused
        // with false.
        int result;
    };
    // Operators are applied from the last one read back to the first. "!(1) & 2" with both terms
    // true therefore takes 1 & 2 = 1 first and negates that to 0, while "!1 & 2" negates term 1 as
    // it is read.
    const eCase cases[] = {
        {"TFT", "1 & 2 | 3", 1},    // 1 and (2 or 3)
        {"FFT", "1 & 2 | 3", 0},
        {"TFT", "(1 & 2) | 3", 1},
        {"TFF", "1 | 2 & 3", 1},    // 1 or (2 and 3)
        {"TTF", "!(1) & 2", 0},     // the "!" applies to the group's whole value
        {"TFF", "!(1) & 2", 1},
        {"TTF", "!1 & 2", 0},       // before a number it negates that term alone
        {"FTF", "!1 & 2", 1},
        {"TFF", "!2&!3", 1},
        {"TFF", "1 & !1", 0},
        {"TTT", "1 2", 2},
        {"TTT", "(1 & 2", 2},
        {"TTT", "1 & 2)", 2},
        {"TTT", "1 & 4", 2},        // no term 4
        {"TTT", "1 & x", 2},
        {"TTT", "1 &", 2},
        {"TTT", "", 2},
        {"TTT", "()", 2},
    };
    for (const eCase& c : cases) {
        eProbeCondition probe(c.answers);
        eScriptContext context;
        eProbeTerm::Tests().clear();
        EXPECT_EQ(probe.condition.EvaluateExpression(c.expression, context), c.result)
            << c.answers << " " << c.expression;
        // A term named twice, as in "1 & !1", is still tested once; its second use takes the
        // remembered answer.
        for (const auto& [key, tests] : eProbeTerm::Tests())
            EXPECT_LE(tests, 1) << c.expression << ": term " << key << " tested twice";
    }
}

// The expression language read the plain way, token by token over the three
// stacks, evaluating each term where the reading meets it.
int ReferenceEvaluate(const std::string& text, const std::map<int, bool>& answers, std::string& order)
{
    // Operands wait here until a closing parenthesis or the end of the text, since no binary
    // operator is applied as soon as it is read.
    std::vector<int> values;
    std::vector<char> operators;
    // One entry per open parenthesis, holding how many values were on the stack when it was read.
    // Operators inside the group may not use the values below that point.
    std::vector<size_t> marks;
    std::set<int> seen;
    // Remembers a term's answer for the rest of the text, so its number goes into the order at its
    // first reading alone.
    std::map<int, bool> cached;
    // Applies operators from the top of the stack, which is what makes the grouping run from the
    // right. With toParen it stops after removing the nearest "("; without it, a "(" still on the
    // stack means that it was not closed and the text is malformed.
    const auto reduce = [&](bool toParen) {
        while (!operators.empty()) {
            const size_t d = marks.empty() ? 0 : marks.back();
            const char op = operators.back();
            if (op == '(') {
                if (!toParen)
                    return false;
                operators.pop_back();
                marks.pop_back();
                return true;
            }
            if (op == '!') {
                // In "1 & (!)" the mark is 1 and one value is held, so the "!" finds no operand
                // within its own group and the reading fails.
                if (values.size() <= d)
                    return false;
                values.back() = !values.back();
            } else {
                // Both operands must belong to the group. "1 (& 2)" holds two values with the mark
                // at 1, fewer than the three needed, so it fails although two values are there.
                if (values.size() < d + 2)
                    return false;
                const int b = values.back();
                values.pop_back();
                values.back() = op == '&' ? (values.back() && b) : (values.back() || b);
            }
            operators.pop_back();
        }
        return true;
    };
    // There is no step in the loop header because a number takes several characters; the branches
    // move the position on themselves.
    for (size_t at = 0; at < text.size();) {
        const char c = text[at];
        if (c == ' ') {
            ++at;
        } else if (std::isdigit(uint8_t(c))) {
            // Digits are read as one number, so "12" asks for term 12 and not for terms 1 and 2.
            int n = 0;
            while (at < text.size() && std::isdigit(uint8_t(text[at])))
                n = n * 10 + (text[at++] - '0');
            // An unknown number ends the reading at once, so terms further right do not appear in
            // the order.
            const auto found = answers.find(n);
            if (found == answers.end())
                return 2;
            if (!cached.count(n)) {
                cached[n] = found->second;
                order += std::to_string(n);
            }
            const int v = cached[n];
            // A "!" directly before a number is used up here and negates that term alone. Before a
            // "(" it stays on the stack and is applied with the rest, after the operators to its
            // right.
            if (!operators.empty() && operators.back() == '!') {
                operators.pop_back();
                values.push_back(!v);
            } else {
                values.push_back(v);
            }
        } else {
            ++at;
            if (c == '(') {
                marks.push_back(values.size());
                operators.push_back('(');
            } else if (c == ')') {
                // With an open mark there is a "(" on the operator stack, so a successful
                // reduction stops there and does not run into operators outside the group.
                if (marks.empty() || !reduce(true))
                    return 2;
            } else if (c == '!' || c == '&' || c == '|') {
                operators.push_back(c);
            } else {
                return 2;
            }
        }
    }
    // Exactly one value must remain: "1 2" leaves two, while the empty text and "()" leave none,
    // and all three are malformed.
    if (!reduce(false) || !operators.empty() || !marks.empty() || values.size() != 1)
        return 2;
    return values.back();
}

TEST_F(eScriptTest, TheExpressionAnswersAsAPlainReadingOnRandomTexts)
{
    // Terms 1 to 3 exist, 4 does not; "a" is no token at all.
    const char* tokens[] = {"1", "2", "3", "4", "!", "&", "|", "(", ")", " ", "a", "12"};
    // The seed is fixed, so every run builds the same texts and a failure can be repeated.
    uint32_t seed = 12345;
    // The unsigned product wraps by design, and the shift drops the low bits, which repeat quickly
    // in a generator of this kind.
    const auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
    int wellFormed = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        // The length runs from 0 to 11, so empty texts are tried as well.
        const int length = int(next() % 12);
        for (int i = 0; i < length; ++i) {
            // Mostly the operators and numbers, so that many texts are well formed.
            const uint32_t pick = next() % 100;
            // Picks below 30 give terms 1 to 3, those below 90 an operator, a parenthesis or a
            // space, and the rest a space, "a" or "12". A pick of 45, for example, leads to 4 + 45
            // % 6 = 7, which is "(". Digits drawn side by side also join into larger, unknown
            // numbers.
            text += tokens[pick < 30 ? pick % 3 : pick < 90 ? 4 + pick % 6 : 9 + pick % 3];
        }
        // The lowest three bits are the answers of terms 1 to 3; the same bits fill the probes and
        // the reference's map, so both sides start from equal answers.
        const uint32_t bits = next();
        eProbeCondition probe(std::string{bits & 1 ? 'T' : 'F', bits & 2 ? 'T' : 'F', bits & 4 ? 'T' : 'F'}.c_str());
        const std::map<int, bool> answers{{1, bits & 1}, {2, (bits & 2) != 0}, {3, (bits & 4) != 0}};
        std::string expectedOrder;
        const int expected = ReferenceEvaluate(text, answers, expectedOrder);
        wellFormed += expected != 2;
        eScriptContext context;
        eProbeTerm::Order().clear();
        // Twice: the second evaluation runs from what the first compiled.
        for (int pass = 0; pass < 2; ++pass) {
            eProbeTerm::Order().clear();
            ASSERT_EQ(probe.condition.EvaluateExpression(text, context), expected) << "\"" << text << "\" " << (bits & 7);
            // Comparing the order as well as the result rules out short-circuiting: "1 & 2" must
            // test term 2 even when term 1 is false. It also pins down where a malformed text
            // stops testing.
            ASSERT_EQ(eProbeTerm::Order(), expectedOrder) << "\"" << text << "\": terms tested";
        }
    }
    // Guards the test itself: if nearly all texts were malformed, agreement on the result 2 would
    // prove little.
    EXPECT_GT(wellFormed, 800);
}

// Each evaluation tests its terms afresh, whatever another condition, a
// nested evaluation or a term's own flag left behind; and a text holding more
// values at once than the usual stack still reads right.
TEST_F(eScriptTest, EachEvaluationTestsItsTermsAfreshWhateverOthersLeft)
{
    eProbeCondition outer("TTT");
    eScriptContext context;
    eProbeTerm::Tests().clear();
    // Term 1 tested on its own first: its flag stays set, the condition tests it anyway.
    EXPECT_TRUE(outer.condition.terms.Item(0)->Value(context));
    EXPECT_EQ(outer.condition.EvaluateExpression("1 & 2", context), eCondition::True);
    // One test came from the direct Value call and one from the condition, which must not reuse
    // the flag that the first one left set.
    EXPECT_EQ(eProbeTerm::Tests()["1"], 2);

    // Another condition evaluated in between (as a term answering by one would)
    // leaves the first's cache for its own evaluation alone.
    eProbeCondition other("TTT"); // sets the shared answers: keys of its own
    // Keys "o1" to "o3" separate the second condition's answers and counts from the first's. They
    // are false where the first condition's are true, so a mixed-up cache would show in the
    // result.
    for (size_t i = 0; i < 3; ++i) {
        eProbeTerm* term = static_cast<eProbeTerm*>(other.condition.terms.Item(i));
        term->key = "o" + term->key;
        eProbeTerm::Answers()[term->key] = false;
    }
    EXPECT_EQ(outer.condition.EvaluateExpression("1 & 2", context), eCondition::True);
    EXPECT_EQ(other.condition.EvaluateExpression("1 | 2", context), eCondition::False);
    // The answer turns false between evaluations. "1 | 2" remains true through term 2, so it is
    // the count below that shows term 1 was tested again.
    eProbeTerm::Answers()["1"] = false;
    EXPECT_EQ(outer.condition.EvaluateExpression("1 | 2", context), eCondition::True);
    // One direct call and three evaluations of the first condition make 4; the second condition
    // counts under "o1" and adds nothing.
    EXPECT_EQ(eProbeTerm::Tests()["1"], 4) << "tested in every evaluation";

    // A term handed to another condition after many evaluations of both is tested there.
    eTerm* moved = outer.condition.terms.Item(2);
    // The term leaves the first list before it joins the second, so it never stands in both
    // conditions at once.
    outer.condition.terms.items->erase(outer.condition.terms.items->begin() + 2);
    // Number 4 is free in the other condition, whose own terms are 1 to 3. The key stays "3", so
    // the moved term still answers true and counts there.
    moved->number = 4;
    other.condition.terms.Append(moved);
    eProbeTerm::Tests().clear();
    EXPECT_EQ(other.condition.EvaluateExpression("4 & 4", context), eCondition::True);
    // The expression names the term twice but tests it once.
    EXPECT_EQ(eProbeTerm::Tests()["3"], 1);

    // Seventy values held before the first is combined.
    std::string chain;
    // Grouping from the right means that no "&" can be applied before the text ends, so all the
    // values pile up first.
    for (int i = 0; i < 70; ++i)
        chain += "4 & ";
    EXPECT_EQ(other.condition.EvaluateExpression(chain + "4", context), eCondition::True);
    EXPECT_EQ(other.condition.EvaluateExpression(chain + "1", context), eCondition::False);
    // Terms 1 and 2 are false here. The "!" covers the whole of "(1) | 2", turning 0 into 1, and
    // the chain of true values keeps it true.
    EXPECT_EQ(other.condition.EvaluateExpression(chain + "!(1) | 2", context), eCondition::True);
    // The last "&" has no right operand, and the many values below it must not hide that the text
    // is malformed.
    EXPECT_EQ(other.condition.EvaluateExpression(chain + "4 &", context), eCondition::Malformed);
}

TEST_F(eScriptTest, AMalformedConditionStaysFalseAndOneWithoutTermsIsTrue)
{
    eProbeCondition probe("TTT");
    probe.condition.type = eCondition::TypeExpression;
    // Both terms answer true, so a false result can come from nothing but the malformed text.
    probe.condition.expression = "1 2";
    EXPECT_FALSE(probe.condition.Evaluate());
    // Putting in a good expression does not bring the condition back: once found malformed, it
    // keeps answering false.
    probe.condition.expression = "1";
    EXPECT_FALSE(probe.condition.Evaluate()) << "false for good";
    // Without terms the expression is not consulted at all; "1 &" would be malformed if it were
    // read.
    eCondition empty;
    empty.type = eCondition::TypeExpression;
    empty.expression = "1 &";
    EXPECT_TRUE(empty.Evaluate());
}

// Trigger conditions as the mission text holds them: the rebuilt texts of
// types 0 and 1, numbered and free items, modes, and the obsolete form.
TEST_F(eScriptTest, ConditionsReadFromTextRebuildTheirExpressionAndNumberTheirTerms)
{
    // Starts capturing before the read, because the warnings about the obsolete form are given
    // while the text is being read.
    TestSupport::LogCapture log;
    Read("{triggers"
         " {\"all\" {condition {terms {\"1.probe\" {key \"a\"}} {\"2.probe\" {key \"b\"}} {\"3.probe\" {key \"c\"}}}}}"
         " {\"any\" {condition {type 1} {terms {\"1.probe\" {key \"a\"}} {\"2.probe\" {key \"b\"}} {\"3.probe\" {key \"c\"}}}}}"
         " {\"free\" {condition {terms {\"0x5.probe\"} {\"probe\"} {\"PROBE\"}}}}"
         " {\"modes\" {condition {expression \"1 & !2\"} {terms {\"1.probe\" {mode \"on\"} {key \"a\"}}"
         "   {\"2.probe\" {mode \"off\"} {key \"a\"}}}}}"
         " {\"old\" {condition {term 4 \"probe\" {key \"a\"}} {term 7 probe}}}"
         " {\"renumbered\" {condition {terms {\"probe\" {no 9} {key \"a\"}}}}}"
         "}");
    // A number given in the term's own entries wins over the item's.
    ASSERT_EQ(Trigger("renumbered").condition.terms.Size(), 1u);
    EXPECT_EQ(Trigger("renumbered").condition.terms.Item(0)->number, 9);
    // The rebuilt expression uses the final number, so the entries of a term must be read before
    // its condition's expression is put together.
    EXPECT_EQ(Trigger("renumbered").condition.expression, "9");
    // Without a type the terms are joined with "&"; type 1, below, joins them with "|".
    EXPECT_EQ(Trigger("all").condition.expression, "1 & 2 & 3");
    EXPECT_EQ(Trigger("any").condition.expression, "1 | 2 | 3");
    const eConditionTerms& free = Trigger("free").condition.terms;
    ASSERT_EQ(free.Size(), 3u);
    // The prefix "0x5" is read as hexadecimal. Items without a number get 1 and 2, so the
    // numbering does not go on from the 5, and the name "PROBE" is matched without regard to case.
    EXPECT_EQ(free.Item(0)->number, 5);
    EXPECT_EQ(free.Item(1)->number, 1);
    EXPECT_EQ(free.Item(2)->number, 2);
    // Both terms share the key "a", whose answer is false. Mode on makes term 1 true and mode off
    // makes term 2 false, so "1 & !2" is true; tested probes would have made it false.
    eProbeTerm::Answers()["a"] = false;
    EXPECT_TRUE(Trigger("modes").condition.Evaluate());
    EXPECT_EQ(eProbeTerm::Tests()["a"], 0) << "terms in modes on and off are not tested";
    eCondition& old = Trigger("old").condition;
    ASSERT_EQ(old.terms.Size(), 2u);
    EXPECT_EQ(old.terms.Item(0)->number, 4);
    EXPECT_EQ(old.expression, "4 & 7");
    int warnings = 0;
    for (const auto& line : log.Lines())
        warnings += line.text.find("Obsolete term format. Resave mission") != std::string::npos;
    // The condition "old" holds two such blocks, numbered 4 and 7, and the warning is given for
    // both.
    EXPECT_EQ(warnings, 2) << "one for each obsolete block";
    // Written back in the present form.
    const std::string text = Written();
    EXPECT_EQ(text.find("{term "), std::string::npos) << text;
    EXPECT_NE(text.find("\"4.probe\""), std::string::npos) << text;
    EXPECT_FATAL(Read("{triggers {\"t\" {condition {term 1 \"far\"}}}}"), "Unknown condition term \"far\"");
}

// ---- statements and threads ----------------------------------------------------------

// A trigger "t" without terms whose actions are the text; it fires at the next check.
void ActionsOf(const std::string& actions, const std::string& more = std::string())
{
    // Declares the variables a and b and the event e for all callers. The extra text stands before
    // the triggers and can add functions or further triggers.
    eSDLReader reader(eSDLSource{"{vars {\"a\"} {\"b\"}} {event \"e\"} " + more + " {triggers {\"t\" {actions " + actions +
                                 "}}}"});
    ReadSections(reader);
}

TEST_F(eScriptTest, ImmediateActionsRunInTheCheckThatFiresAndLeaveNoThread)
{
    // Statements run in order within the same check: a becomes 4 first, then b adds the value it
    // reads from "a$", 0 + 4 = 4.
    ActionsOf("{set_i {var \"a$\"} {value 4}} {SET_I {var \"b$\"} {op \"+\"} {value \"a$\"}} {event {event \"e\"}}");
    Quant();
    EXPECT_TRUE(Trigger("t").IsOn());
    EXPECT_EQ(Var("a"), 4);
    EXPECT_EQ(Var("b"), 4) << "a command name in capitals makes the same command";
    EXPECT_EQ(Flag("e"), "on");
    // Actions without a delay finish inside the trigger check, so no executer is left for a later
    // quant.
    EXPECT_TRUE(Threads().Executers().empty());
}

TEST_F(eScriptTest, DelaysWaitTheirTimeAndASpreadDrawsWithinIt)
{
    struct eCase
    {
        const char* time;
        int32_t low, high;
    };
    const eCase cases[] = {{"3", 3000, 3000}, {"3 1", 2000, 4000}, {"0", 0, 0}, {"0.0014", 1, 1}};
    for (const eCase& c : cases) {
        // Called by hand to give each case fresh variables and threads; TearDown at the end of the
        // loop body pairs with it.
        SetUp();
        ActionsOf(std::string("{delay {time ") + c.time + "}} {set_i {var \"a$\"} {value 1}}");
        Quant(20);
        // The trigger fires in this quant, so its time is the start from which the delay is
        // measured.
        const int32_t fired = eQuantControl::Instance().GetGameTime();
        int32_t done = fired;
        // Steps of 1 ms measure the delay exactly, and the limit of 10 s turns a delay that does
        // not end into a failure instead of a hang. A delay of "0" is over in the firing quant, so
        // the loop is not entered.
        while (Var("a") == 0 && done - fired < 10000) {
            Quant(1);
            done = eQuantControl::Instance().GetGameTime();
        }
        EXPECT_GE(done - fired, c.low) << c.time;
        EXPECT_LE(done - fired, c.high) << c.time;
        TearDown();
    }
}

TEST_F(eScriptTest, LoopsWhilesAndSwitchesRunTheirBodiesAsTheStatementsSay)
{
    struct eCase
    {
        const char* name;
        const char* actions;
        std::vector<int> perQuant;   // "a" after each quant, the firing one first
        bool ends;
    };
    eProbeTerm::Answers()["yes"] = true;
    // The loop with a delay of 0.2 s shows the rhythm: a is 1 in the firing quant, the delay ends
    // two quants of 100 ms later and a becomes 2, and a last delay runs out without changing it.
    // Loops of commands take a new quant for each iteration even without a delay.
    const eCase cases[] = {
        {"loop of commands: one iteration a quant", "{loop 3 {set_i {var \"a$\"} {op \"+\"} {value 1}}}", {1, 2, 3, 3}, true},
        {"loop with a delay", "{loop 2 {set_i {var \"a$\"} {op \"+\"} {value 1}} {delay {time 0.2}}}",
         {1, 1, 2, 2, 2, 2}, true},
        {"while of commands runs once", "{while {condition {type \"probe\"} {key \"yes\"}} {set_i {var \"a$\"} {op \"+\"} {value 1}}}",
         {1, 1, 1}, true},
        {"switch: the first true case", "{switch {case {condition {type \"probe\"} {key \"no\"}} {set_i {var \"a$\"} {value 7}}}"
         " {case {condition {type \"probe\"} {key \"yes\"}} {set_i {var \"a$\"} {value 2}}}"
         " {case {condition {type \"probe\"} {key \"yes\"}} {set_i {var \"a$\"} {value 3}}}}", {2}, true},
        {"switch: the default", "{switch {case {condition {type \"probe\"} {key \"no\"}} {set_i {var \"a$\"} {value 7}}}"
         " {default {set_i {var \"a$\"} {value 5}}}}", {5}, true},
        {"switch: nothing true, no default", "{switch {case {condition {type \"probe\"} {key \"no\"}} {set_i {var \"a$\"} {value 7}}}}",
         {0}, true},
        {"if without a term runs nothing", "{if {set_i {var \"a$\"} {value 7}}}", {0}, true},
    };
    for (const eCase& c : cases) {
        SetUp();
        // SetUp has just cleared the answers, so the true one has to be set again for each case.
        // The key "no" stays false because it is missing.
        eProbeTerm::Answers()["yes"] = true;
        ActionsOf(c.actions);
        std::vector<int> seen;
        // The length of the expected list sets how many quants are run, and entries after the last
        // change show that nothing goes on running.
        for (size_t q = 0; q < c.perQuant.size(); ++q) {
            Quant(100);
            seen.push_back(Var("a"));
        }
        EXPECT_EQ(seen, c.perQuant) << c.name;
        EXPECT_EQ(Threads().Executers().empty(), c.ends) << c.name;
        TearDown();
    }
}

TEST_F(eScriptTest, AWhileWithADelayRepeatsUntilItsTermTurnsFalse)
{
    eProbeTerm::Answers()["go"] = true;
    ActionsOf("{while {condition {type \"probe\"} {key \"go\"}} {set_i {var \"a$\"} {op \"+\"} {value 1}} {delay {time 1}}}"
              " {set_i {var \"b$\"} {value 1}}");
    Quant(100);
    // 25 quants of 100 ms reach 2.5 s after the firing, inside the third delay.
    for (int q = 0; q < 25; ++q)
        Quant(100);
    EXPECT_EQ(Var("a"), 3) << "at 0, 1 and 2 s";
    eProbeTerm::Answers()["go"] = false;
    // These reach 3.6 s. The term is looked at again when the delay ends at 3 s, and the while
    // then stops without another round.
    for (int q = 0; q < 11; ++q)
        Quant(100);
    EXPECT_EQ(Var("a"), 3);
    EXPECT_EQ(Var("b"), 1) << "the statement after the while runs once it ends";
    EXPECT_TRUE(Threads().Executers().empty());
}

TEST_F(eScriptTest, StatementPathsNumberEachBlocksChildren)
{
    ActionsOf("{delay} {if {set_i} {set_i}} {set_i}");
    // Collect lists a statement before its children, so the order matches the expected paths and
    // list[4] is the second child of the "if".
    std::vector<Thread::eStatement*> list;
    Trigger("t").actions.Collect(list);
    std::vector<std::string> paths;
    for (Thread::eStatement* statement : list)
        paths.push_back(statement->GetPath());
    // The root is "/", and each level adds a position counted from 0. Saved threads name their
    // statements by these paths, so inserting a statement renumbers the ones after it.
    EXPECT_EQ(paths, (std::vector<std::string>{"/", "/0/", "/1/", "/1/0/", "/1/1/", "/2/"}));
    EXPECT_EQ(Trigger("t").actions.FindByPath("/1/1/"), list[4]);
    EXPECT_EQ(Trigger("t").actions.FindByPath("/3/"), nullptr);
}

TEST_F(eScriptTest, ADisabledStatementIsPassedOver)
{
    ActionsOf("{set_i {var \"a$\"} {value 1}} {set_i {var \"b$\"} {value 1}}");
    // Has to be set before the first quant, since a trigger without terms fires at its first
    // check.
    Trigger("t").actions.At(0)->enabled = false;
    Quant();
    EXPECT_EQ(Var("a"), 0);
    EXPECT_EQ(Var("b"), 1);
}

TEST_F(eScriptTest, UnknownStatementsAndTermsAreFatalNamingTheLine)
{
    EXPECT_FATAL(ActionsOf("\n{fly {to 3}}"), "Unknown thread statement \"fly\" (line 2)");
    EXPECT_FATAL(ActionsOf("{if {condition {type \"far\"}}}"), "Unknown condition term \"far\"");
}

// ---- triggers -----------------------------------------------------------------------------

TEST_F(eScriptTest, TriggersFireOnceOrFollowTheirConditionWithAutoreset)
{
    eProbeTerm::Answers()["c"] = true;
    Read("{vars {\"a\"}} {triggers"
         " {\"once\" {condition {terms {\"1.probe\" {key \"c\"}}}} {actions {set_i {var \"a$\"} {op \"+\"} {value 1}}}}"
         " {\"auto\" {autoreset} {condition {terms {\"1.probe\" {key \"c\"}}}} {actions {set_i {var \"a$\"} {op \"+\"} {value 10}}}}"
         " {\"read_on\" {on} {actions {set_i {var \"a$\"} {op \"+\"} {value 100}}}}"
         " {\"off\" {disabled} {actions {set_i {var \"a$\"} {op \"+\"} {value 1000}}}}"
         "}");
    Quant(20);
    // The first trigger adds 1 and the autoreset one 10. "read_on" counts as fired already, and
    // "off" is disabled, so neither adds its amount.
    EXPECT_EQ(Var("a"), 11) << "both fire at the first check of play";
    // After the first firing the condition returns to true twice, at the second and the fifth
    // letter; the T that follows a T fires nothing.
    for (const char* answers : {"F", "T", "T", "F", "T"}) {
        eProbeTerm::Answers()["c"] = answers[0] == 'T';
        Quant(250);
    }
    EXPECT_EQ(Var("a"), 1 + 10 * 3) << "the autoreset trigger fires each time its condition comes back";
    // The two F letters each turn the autoreset trigger off, which resets its term; the trigger
    // that fires once stays on and resets nothing.
    EXPECT_EQ(eProbeTerm::Resets()["c"], 2) << "the autoreset trigger's term, as it went off twice";
    eCmd_trigger command;
    command.name = eTag("off");
    command.on = true;
    eScriptContext context;
    command.Execute(context);
    EXPECT_FALSE(Trigger("off").IsOn()) << "a disabled trigger ignores the command";
    command.name = eTag("read_on");
    // The trigger is on from the start, so it must go off before it can be turned on. That second
    // command runs the actions at once, without a quant: 31 + 100 = 131.
    command.on = false;
    command.Execute(context);
    command.on = true;
    command.Execute(context);
    EXPECT_EQ(Var("a"), 131) << "a trigger read on fires only once a command turned it off";
}

TEST_F(eScriptTest, NothingRunsOrFiresWhileTheMissionIsLost)
{
    ActionsOf("{set_i {var \"a$\"} {value 1}} {delay {time 1}} {set_i {var \"b$\"} {value 1}}",
              "{triggers {\"late\" {actions {set_i {var \"a$\"} {value 9}}}}}");
    // Held back during the first check, or it would fire together with "t" and set a to 9 before
    // the mission is lost.
    Trigger("late").SetFlag(eTrigger::FlagDisabled, true);
    Quant(20);
    EXPECT_EQ(Var("a"), 1);
    // From here the 20 quants cover 2 s of game time, twice the delay, yet b must stay 0.
    Scene::MissionResult().result = 2;
    Trigger("late").SetFlag(eTrigger::FlagDisabled, false);
    for (int q = 0; q < 20; ++q)
        Quant(100);
    EXPECT_EQ(Var("a"), 1) << "no trigger fires";
    EXPECT_EQ(Var("b"), 0) << "no thread steps";
    Scene::MissionResult().result = 1;
    // One quant is enough: the delay's end lies in game time that has already passed, so it does
    // not wait the remaining second again.
    Quant(250);
    EXPECT_EQ(Var("b"), 1) << "the delay kept its deadline";
    EXPECT_EQ(Var("a"), 9) << "a won mission goes on";
}

TEST_F(eScriptTest, ATriggerTurnedOffByItsOwnActionsEndsOffWithItsTermsReset)
{
    // Without an "on" entry the trigger command turns its target off, here the very trigger whose
    // actions are running.
    Read("{triggers {\"self\" {condition {terms {\"1.probe\" {key \"k\"}}}} {actions {trigger {name \"self\"}}}}}");
    eProbeTerm::Answers()["k"] = true;
    Quant(20);
    EXPECT_FALSE(Trigger("self").IsOn());
    // Once as the command turns it off, once as the spawn ends with it off.
    EXPECT_EQ(eProbeTerm::Resets()["k"], 2);
}

TEST_F(eScriptTest, SpawnsThatStartThemselvesWithoutADelayStopAtTheDepthLimit)
{
    TestSupport::LogCapture log;
    // The function calls itself, and "flip" turns itself off and on again from its own actions.
    // With no delay in between, nothing but the depth limit ends either chain.
    Read("{vars {\"n\"}} {functions {\"again\" {set_i {var \"n$\"} {op \"+\"} {value 1}} {call {function \"again\"}}}}"
         " {triggers {\"t\" {actions {call {function \"again\"}}}}"
         " {\"flip\" {actions {trigger {name \"flip\"}} {trigger {name \"flip\"} {on 1}}}}}");
    Quant(20);
    // The function runs one time fewer than the limit, as the trigger's actions that made the
    // first call are a spawn too.
    EXPECT_EQ(Var("n"), Thread::kMaxSpawnDepth - 1);
    EXPECT_TRUE(log.Contains("function \"again\""));
    EXPECT_TRUE(log.Contains("trigger \"flip\""));
}

// ---- commands -------------------------------------------------------------------------------

TEST_F(eScriptTest, EventCommandsSetClearAndToggleAtOnceOrAfterTheirDelay)
{
    Read("{event \"x\"} {event \"y\"} {event \"z\"}");
    // Both events are on before the trigger fires, so the toggles meet a raised event and first
    // clear it.
    Events().Raise(eTag("x"), true, 0.0f);
    Events().Raise(eTag("y"), true, 0.0f);
    ActionsOf("{event {event \"x\"} {mode \"toggle\"}} {event {event \"y\"} {mode \"toggle\"} {delay 5}}"
              " {event {event \"z\"} {delay 3 1}} {event {event \"nobody\"}}");
    Quant(20);
    EXPECT_EQ(Flag("x"), "on") << "cleared and raised at once";
    EXPECT_EQ(Flag("y"), "off");
    // Stays negative until "z" comes on, so an event that is not raised fails the lower bound
    // below.
    int32_t zAt = -1;
    // 300 quants of 20 ms cover 6 s, enough for the 5 s delay of "y", and end the loop if it does
    // not come on.
    for (int q = 0; q < 300 && Flag("y") != "on"; ++q) {
        Quant(20);
        if (zAt < 0 && Flag("z") == "on")
            zAt = q * 20 + 20;
    }
    EXPECT_EQ(Flag("y"), "on");
    // "3 1" means 3 s give or take 1 s, so the event must come between 2000 and 4000 ms after the
    // firing quant.
    EXPECT_GT(zAt, 2000);
    EXPECT_LT(zAt, 4000);
    // The command names an event that was not declared; it must be passed over without creating
    // one.
    EXPECT_EQ(Flag("nobody"), "none");
}

TEST_F(eScriptTest, CallsRunFunctionsAsThreadsOfTheirOwnAndWarnOfUnknownNames)
{
    TestSupport::LogCapture log;
    // "tick" and "Tick" reach the same function, since names are matched without regard to case.
    ActionsOf("{call {function \"tick\"}} {call {function \"Tick\"}} {call {function \"nope\"}} {thread}",
              "{functions {\"tick\" {set_i {var \"a$\"} {op \"+\"} {value 1}} {delay {time 1}}"
              " {set_i {var \"a$\"} {op \"+\"} {value 1}}}}");
    Quant(20);
    EXPECT_EQ(Var("a"), 2) << "two threads of one function";
    // Both calls are waiting in the function's delay; the unknown call and the empty thread add
    // none.
    EXPECT_EQ(Threads().Executers().size(), 2u) << "the empty thread spawns nothing";
    EXPECT_TRUE(log.Contains("Unknown function call \"nope\""));
    // Ten quants of 100 ms make up the delay of 1 s, after which both threads add their second 1
    // and end: 2 + 2 = 4.
    for (int q = 0; q < 10; ++q)
        Quant(100);
    EXPECT_EQ(Var("a"), 4);
    EXPECT_TRUE(Threads().Executers().empty());
}

// ---- saved threads --------------------------------------------------------------------------

// Runs the actions for the quants, saving the threads after `saveAfter` of
// them and loading them back into fresh containers read from the same text.
TEST_F(eScriptTest, ThreadsSavedInADelayALoopOrAFunctionResumeWhereTheyWere)
{
    struct eCase
    {
        const char* name;
        const char* actions;
        const char* more;
    };
    const eCase cases[] = {
        {"delay", "{delay {time 1.5}} {set_i {var \"a$\"} {value 5}}", ""},
        {"loop", "{loop 4 {delay {time 0.3}} {set_i {var \"a$\"} {op \"+\"} {value 1}}}", ""},
        {"function", "{call {function \"f\"}}",
         "{functions {\"f\" {loop 3 {delay {time 0.4}} {set_i {var \"a$\"} {op \"+\"} {value 2}}}}}"},
        {"thread", "{set_i {var \"b$\"} {value 1}} {thread {delay {time 0.5}} {set_i {var \"a$\"} {value 8}}}"
                   " {set_i {var \"b$\"} {value 2}}", ""},
        // The trigger's own delay at /1/, where the called function has a statement too.
        {"after a call", "{call {function \"f\"}} {delay {time 1}} {set_i {var \"a$\"} {value 7}}",
         "{functions {\"f\" {set_i {var \"b$\"} {value 3}} {set_i {var \"b$\"} {value 4}}}}"},
        {"nested thread", "{thread {thread {delay {time 1}} {set_i {var \"a$\"} {value 9}}}}", ""},
    };
    for (const eCase& c : cases) {
        const std::string text = std::string("{vars {\"a\"} {\"b\"}} ") + c.more + " {triggers {\"t\" {actions " + c.actions + "}}}";
        std::vector<int> plain, reloaded;
        // The first pass runs straight through and gives the expected values; the second does the
        // same but saves and reloads on the way.
        for (int pass = 0; pass < 2; ++pass) {
            SetUp();
            Read(text);
            std::vector<int>& seen = pass ? reloaded : plain;
            for (int q = 0; q < 20; ++q) {
                // Five quants have run, which is 0.4 s after the firing, so every case has a
                // thread waiting in a delay at this moment.
                if (pass && q == 5) {
                    const std::string saved = SavedThreads();
                    EXPECT_NE(saved.find("{current"), std::string::npos) << c.name << "\n" << saved;
                    // The values are kept by hand, because the threads block does not hold them
                    // and rereading the mission would not be a test of the threads.
                    const int a = Var("a"), b = Var("b");
                    const std::string mission = Written();
                    // Empties the containers before the reread, so the reloaded threads can't lean
                    // on statements of the old mission.
                    NextMission();
                    {
                        const eVarValueModeScope values(2);
                        Read(mission);
                    }
                    Vars().FindByName("a")->value = a;
                    Vars().FindByName("b")->value = b;
                    // Loading comes after the mission text, because a saved thread finds its
                    // trigger, function and statements by name and path and is dropped if they are
                    // missing.
                    LoadThreads(saved);
                    EXPECT_EQ(Threads().Executers().size(), 1u) << c.name;
                }
                Quant(100);
                // Packs both variables into one number, so a = 8 and b = 2 give 82. This works
                // because b stays below 10 in these cases.
                seen.push_back(Var("a") * 10 + Var("b"));
            }
            TearDown();
        }
        // The histories must agree quant by quant, so a delay that restarted after loading would
        // show even if the final values were right.
        EXPECT_EQ(reloaded, plain) << c.name;
    }
}

TEST_F(eScriptTest, ASavedThreadWhoseRootIsGoneIsDroppedWithAWarning)
{
    Read("{vars {\"a\"}} {functions {\"f\" {delay {time 1}}}} {triggers {\"t\" {actions {delay {time 1}}}}}");
    struct eCase
    {
        const char* block;
        const char* warning;
    };
    // The origin holds a function name and a path: a name means the function's code, and a path
    // alone means a "thread" command of the trigger. The statement at "/0/" of "t" is a delay, so
    // it can't be the origin of a thread.
    const eCase cases[] = {
        {"{trigger \"gone\" {current \"/0/\"}}", "trigger \"gone\" does not exist"},
        {"{trigger \"t\" {origin \"lost\" \"\"} {current \"/0/\"}}", "function \"lost\" does not exist"},
        {"{trigger \"t\" {origin \"\" \"/0/\"} {current \"/0/\"}}", "no \"thread\" command at \"/0/\""},
        {"{trigger \"t\" {current \"/0/\"} {state \"/5/\" {delay 1}}}", "no statement has the path \"/5/\""},
        {"{waypoint \"w\" {current \"/0/\"}}", "waypoint \"w\""},
    };
    for (const eCase& c : cases) {
        TestSupport::LogCapture log;
        LoadThreads(c.block);
        // The whole thread is dropped, even when its root exists and a single state entry has a
        // bad path; it is not started in part.
        EXPECT_TRUE(Threads().Executers().empty()) << c.block;
        EXPECT_TRUE(log.Contains(c.warning)) << c.block;
        EXPECT_TRUE(log.Contains("A saved script thread is dropped (line 1)")) << c.block;
    }
    // A block that does resolve: "f" exists and has a delay at "/0/", with half a second left to
    // wait.
    LoadThreads("{trigger \"t\" {origin \"f\" \"\"} {current \"/0/\"} {state \"/0/\" {delay 0.5}}}");
    ASSERT_EQ(Threads().Executers().size(), 1u);
    // The root is the function's own code, not the actions of the trigger that the block is filed
    // under.
    EXPECT_EQ(Threads().Executers()[0]->root, &Functions().Find(eTag("f"))->code);
    // Names that no longer exist lead to a warning, but a block whose form is wrong is fatal.
    EXPECT_FATAL(LoadThreads("{trigger \"t\" {colour 3}}"), "unexpected token");
    EXPECT_FATAL(LoadThreads("{thread \"t\"}"), "unexpected token");
}

} // namespace
