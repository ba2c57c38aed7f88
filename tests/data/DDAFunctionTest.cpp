// Functions of reflected objects: find, call, invocation with a stored
// function object, and the function objects' text and value forms.
#include "DDATestServer.h"

#include "TestSupport.h"
#include "data/eDDABinders.h"
#include "data/eDDAFunction.h"

namespace DDATest {
namespace {

// A stored call: the fields hold the arguments, and the descriptor inherited from the base leads
// back to the entry that made the object.
struct eFunctionAniStop : eFunction
{
    std::string name;
};
struct eFunctionClone : eFunction {};
struct eFunctionSwitch : eFunction
{
    int mode = 0;
};

// An entry joins a name, a way to create the stored object and a function that describes its
// arguments. Creation passes the entry itself, which becomes the object's descriptor. The cast in
// the describer holds because the object comes from this entry.
eFunctionEntry g_aniStop{"AniStop", [] { return CreateFunctionObject<eFunctionAniStop>(g_aniStop); },
                         [](eFunction& f) { PropertyString("name", static_cast<eFunctionAniStop&>(f).name); }};
eFunctionEntry g_clone{"Clone", [] { return CreateFunctionObject<eFunctionClone>(g_clone); }, [](eFunction&) {}};
// The name is a path, so the function is looked for inside the section "speaker". The stored form
// keeps just the mode, though the function declares three arguments.
eFunctionEntry g_switch{"speaker/Switch", [] { return CreateFunctionObject<eFunctionSwitch>(g_switch); },
                        [](eFunction& f) { PropertyInt("mode", static_cast<eFunctionSwitch&>(f).mode); }};

// Declares its functions the way every server does; records what it performed.
struct eActor : eServer
{
    std::vector<std::string> done;
    int speed = 1;

    const char* GetClassName() const override { return "eActor"; }
    void Describe() override
    {
        PropertyInt("speed", speed);
        // Find and call share one branch because both walk the argument declarations, while an
        // invocation takes its arguments from the stored object. For any other request no case
        // applies.
        switch (Function("AniStop", TypeOf<void>())) {
        case FunctionFind:
        case FunctionCall: {
            // The starting value is the argument's default: a find reports it, and a call without
            // a value keeps it.
            std::string name = "idle";
            PropertyString("name", name);
            // Has to come after the last argument, when the call's values have been stored. It
            // stays false during a find, which therefore performs nothing.
            if (IsCallDone())
                done.push_back("stop " + name);
            break;
        }
        case FunctionInvoke:
            done.push_back("stop " + static_cast<eFunctionAniStop*>(InvokedObject())->name);
            break;
        }
        switch (Function("Clone", TypeOf<void>())) {
        case FunctionFind:
        case FunctionCall:
            if (IsCallDone())
                done.push_back("clone");
            break;
        case FunctionInvoke:
            done.push_back("clone");
            break;
        }
        if (Section("speaker")) {
            switch (Function("Switch", TypeOf<int>())) {
            case FunctionFind:
            case FunctionCall: {
                int mode = 1, volume = 2, delay = 3;
                PropertyInt("mode", mode);
                PropertyInt("volume", volume);
                PropertyInt("delay", delay);
                if (IsCallDone())
                    done.push_back("switch " + std::to_string(mode) + " " + std::to_string(volume) + " " +
                                   std::to_string(delay));
                break;
            }
            case FunctionInvoke:
                // The stored object has no volume or delay, so an invocation records the mode
                // alone.
                done.push_back("switch " + std::to_string(static_cast<eFunctionSwitch*>(InvokedObject())->mode));
                break;
            }
            EndSection();
        }
    }
};

// A command that stores a function object as one of its entries.
struct eCommand : eServer
{
    eFunction* function = nullptr;
    // The command owns the stored object. A load may replace it through the reference passed
    // below, so no other pointer to it should be deleted.
    ~eCommand() override { delete function; }
    void Describe() override
    {
        // The binder returns the kind of context at work. Loading and saving text go directly
        // through the reader and the writer, and other kinds do nothing here.
        switch (Custom("run", function != nullptr)) {
        case eContext::KindTextLoad:
            LoadFunctionObject(*CurrentContext()->Reader(), function);
            break;
        case eContext::KindTextSave:
            SaveFunctionObject(*CurrentContext()->Writer(), function);
            break;
        }
    }
};

class DDAFunctions : public Fixture
{
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        // The registry outlives a single test and links the global entries through their own next
        // pointers, so it is emptied before filling and again afterwards. The registration order
        // below is the order the tests expect.
        ResetFunctionRegistry();
        RegisterFunction(g_aniStop);
        RegisterFunction(g_clone);
        RegisterFunction(g_switch);
    }
    void TearDown() override
    {
        ResetFunctionRegistry();
        Fixture::TearDown();
    }
};

TEST_F(DDAFunctions, EntriesAreFoundIgnoringCaseInRegistrationOrder)
{
    EXPECT_EQ(FindFunctionEntry("speaker/switch"), &g_switch);
    EXPECT_EQ(FindFunctionEntry("ANISTOP"), &g_aniStop);
    // The whole path must match; a section name alone is not a function.
    EXPECT_EQ(FindFunctionEntry("speaker"), nullptr);
    EXPECT_EQ(FirstFunctionEntry(), &g_aniStop);
    EXPECT_EQ(g_aniStop.next, &g_clone);
}

// A start-up table run twice registers its entries again: each stays where
// it is, with the entries behind it, and the list keeps its end.
TEST_F(DDAFunctions, AnEntryRegisteredAgainKeepsItsPlace)
{
    // Neither the tail nor the head may move: appending g_switch behind itself would close the
    // list into a loop, and moving g_aniStop would lose the entries that follow it.
    RegisterFunction(g_clone);
    RegisterFunction(g_switch);
    RegisterFunction(g_aniStop);
    const eFunctionEntry* expected[] = {&g_aniStop, &g_clone, &g_switch};
    const eFunctionEntry* entry = FirstFunctionEntry();
    for (const eFunctionEntry* e : expected) {
        // Stops at the first mismatch, before a null entry could be followed to its next.
        ASSERT_EQ(entry, e);
        entry = entry->next;
    }
    EXPECT_EQ(entry, nullptr);
    EXPECT_EQ(FindFunctionEntry("nothing"), nullptr);
}

TEST_F(DDAFunctions, FindListsTheArgumentsInOrderWithTheirValues)
{
    eActor actor;
    std::vector<ePropertyRecord> arguments;
    ASSERT_TRUE(FindFunction(actor, ePropertyPath("speaker/Switch"), arguments));
    ASSERT_EQ(arguments.size(), 3u);
    const char* names[] = {"mode", "volume", "delay"};
    const char* texts[] = {"1", "2", "3"};
    for (size_t i = 0; i < 3; ++i) {
        // The argument paths are relative to the function: "mode", not "speaker/Switch/mode".
        EXPECT_EQ(arguments[i].path.ToText(), names[i]);
        EXPECT_STREQ(arguments[i].text.c_str(), texts[i]);
        EXPECT_EQ(arguments[i].value.Type(), TypeOf<int>());
    }
    EXPECT_TRUE(actor.done.empty()) << "a find performs nothing";
    EXPECT_FALSE(FindFunction(actor, ePropertyPath("Switch"), arguments)) << "outside its section";
    EXPECT_EQ(GetContexts().Size(), 0u) << "every frame was left";
}

TEST_F(DDAFunctions, CallWithFewerValuesSetsOnlyTheFirstArguments)
{
    eActor actor;
    // Values are matched by position. Two are given for three arguments, so mode and volume become
    // 7 and 8 while delay keeps its default 3.
    std::vector<eValue> values(2);
    Pack(7, values[0]);
    Pack(8, values[1]);
    EXPECT_TRUE(CallWithValues(actor, ePropertyPath("speaker/Switch"), nullptr, &values, nullptr));
    ASSERT_EQ(actor.done.size(), 1u);
    EXPECT_EQ(actor.done[0], "switch 7 8 3");

    EXPECT_TRUE(CallWithValues(actor, ePropertyPath("Clone"), nullptr, nullptr, nullptr));
    EXPECT_EQ(actor.done.back(), "clone");
    // An undeclared function is reported by the return value, unlike a missing property of a
    // parameter, which is fatal.
    EXPECT_FALSE(CallWithValues(actor, ePropertyPath("Jump"), nullptr, nullptr, nullptr));
    EXPECT_EQ(GetContexts().Size(), 0u);
}

TEST_F(DDAFunctions, ACallChecksTheRequiredType)
{
    eActor actor;
    // The function is declared to return int, so requiring float is an error. Passing null as the
    // type, as the calls above do, skips this check.
    EXPECT_FATAL(CallWithValues(actor, ePropertyPath("speaker/Switch"), nullptr, nullptr, TypeOf<float>()),
                 "Type mismatch when calling function \"speaker/Switch\"");
    EXPECT_EQ(GetContexts().Size(), 0u) << "the frames were left while the error unwound";
    EXPECT_TRUE(CallWithValues(actor, ePropertyPath("speaker/Switch"), nullptr, nullptr, TypeOf<int>()));
}

TEST_F(DDAFunctions, StoredObjectsAreInvokedWithTheirArguments)
{
    eActor actor;
    // The caller owns what create returns; invoking does not take the object over, so both are
    // deleted at the end.
    eFunction* stop = g_aniStop.create();
    static_cast<eFunctionAniStop*>(stop)->name = "walk";
    EXPECT_TRUE(InvokeFunctionObject(actor, *stop));
    eFunction* toggle = g_switch.create();
    static_cast<eFunctionSwitch*>(toggle)->mode = 4;
    EXPECT_TRUE(InvokeFunctionObject(actor, *toggle));
    EXPECT_EQ(actor.done, (std::vector<std::string>{"stop walk", "switch 4"}));
    eServer other;
    // A server that declares no such function answers false, and the object remains usable.
    EXPECT_FALSE(InvokeFunctionObject(other, *stop));
    delete stop;
    delete toggle;
}

TEST_F(DDAFunctions, SignatureTexts)
{
    std::string text;
    eFunction* stop = g_aniStop.create();
    static_cast<eFunctionAniStop*>(stop)->name = "walk";
    FunctionSignatureText(stop, text);
    EXPECT_EQ(text, "AniStop(walk)");
    eFunction* clone = g_clone.create();
    FunctionSignatureText(clone, text);
    // The text is replaced, not appended to. Without arguments there are no parentheses, and a
    // null object gives an empty text.
    EXPECT_EQ(text, "Clone");
    FunctionSignatureText(nullptr, text);
    EXPECT_EQ(text, "");
    delete stop;
    delete clone;
}

TEST_F(DDAFunctions, ObjectsAreStoredAsTextAndAsValues)
{
    eCommand command;
    command.function = g_aniStop.create();
    static_cast<eFunctionAniStop*>(command.function)->name = "run fast";
    const std::string text = SaveText(command);
    EXPECT_NE(text.find("\"AniStop\""), std::string::npos) << text;

    eCommand loaded;
    LoadText(loaded, text);
    ASSERT_NE(loaded.function, nullptr);
    // Loading finds the entry by the saved name and creates the object through it, which is why
    // the cast below is valid.
    EXPECT_EQ(loaded.function->descriptor, &g_aniStop);
    EXPECT_EQ(static_cast<eFunctionAniStop*>(loaded.function)->name, "run fast");

    eValue value;
    FunctionObjectToValue(command.function, value);
    EXPECT_EQ(value.Type(), TypeOf<eFunction*>());
    eFunction* slot = g_clone.create();
    // The slot receives an object separate from the command's, since each is deleted by its own
    // holder.
    FunctionObjectFromValue(slot, value); // the clone is destroyed
    ASSERT_NE(slot, nullptr);
    std::string signature;
    FunctionSignatureText(slot, signature);
    EXPECT_EQ(signature, "AniStop(run fast)");
    delete slot;
}

TEST_F(DDAFunctions, AnUnknownNameWarnsAndKeepsTheSlot)
{
    TestSupport::LogCapture log;
    eCommand command;
    // Fills the slot first, so that the failed load has something it could wrongly destroy or
    // replace.
    LoadText(command, "{run \"Clone\"}");
    eFunction* before = command.function;
    ASSERT_NE(before, nullptr);
    // The name is unknown, so nothing can describe the block behind it; it has to be skipped as a
    // whole.
    LoadText(command, "{run \"Vanish\" {name x}}");
    EXPECT_EQ(command.function, before);
    EXPECT_TRUE(log.Contains("Unknown dda function : \"Vanish\"", 2));
    EXPECT_EQ(log.Lines().size(), 1u) << "the skipped block draws no unread-data warning";
}

} // namespace
} // namespace DDATest
