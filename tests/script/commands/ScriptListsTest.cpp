// The mission scripts' reflected lists and the "rt_function" command:
// selection lists made by keyword, a condition's numbered terms, and a
// stored function object run on an entity.
#include "script/commands/eCmdRtFunction.h"
#include "script/commands/eConditionTerms.h"
#include "script/commands/eScriptContext.h"
#include "script/commands/eSelectionLists.h"

#include "TestSupport.h"
#include "data/eDDABinders.h"
#include "data/eDDABrowseItems.h"
#include "data/eDDAFunction.h"
#include "data/eDDARequest.h"
#include "data/eDDAService.h"
#include "data/eDDATypeRegistry.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "io/eIOStreamMemory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace Helper;
using namespace Helper::Selection;

// Answers true to IsGroup(), which the sort and amount items below do not. In the tests two groups
// sit side by side in one list, while a second sort pushes out the first.
struct eItemGroup : eASE_Item
{
    int amount = 0;
    const char* GetName() const override { return "group"; }
    bool IsGroup() const override { return true; }
    void Describe() override { DDA::PropertyInt("amount", amount); }
};
struct eSort : eASE_Item
{
    int order = 0;
    const char* GetName() const override { return "sort"; }
    void Describe() override { DDA::PropertyInt("order", order); }
};
struct eAmount : eASE_Item
{
    const char* GetName() const override { return "amount"; }
};
struct eTagGatherer : eGatherer
{
    const char* GetName() const override { return "tag"; }
};

// Puts the list inside a named section, so that loaded text and request paths such as "items/sort"
// reach it through a server.
struct eEngineOwner : DDA::eServer
{
    eASE_Items items;
    void Describe() override
    {
        // EndSection() belongs to a section that was really entered, so it stays inside the branch
        // together with the list's own Describe().
        if (DDA::Section("items")) {
            items.Describe();
            DDA::EndSection();
        }
    }
};

std::string SaveText(DDA::eServer& server)
{
    IO::eMemoryStream stream(256);
    {
        // The inner scope closes and destroys the writer before the stream's bytes are read below.
        eSDLWriter writer(stream);
        DDA::SaveAll(server, writer);
        writer.Close();
    }
    // The length is passed explicitly, so the text does not rely on a terminating zero in the
    // stream's buffer.
    return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
}

void LoadText(DDA::eServer& server, const std::string& text)
{
    eSDLReader reader(eSDLSource{text});
    DDA::Load(server, reader);
}

class ScriptLists : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DDA::ResetTypeRegistry();
        DDA::RegisterDataTypes();
        DDA::ResetChoiceProviders();
        // The cast makes the lambda return eASE_Item* instead of eItemGroup*. A plain function
        // pointer type would accept no other return type.
        eASE_Items::ItemKinds().SetCreator("group", [] { return static_cast<eASE_Item*>(new eItemGroup); });
        eASE_Items::ItemKinds().SetCreator("sort", [] { return static_cast<eASE_Item*>(new eSort); });
        eASE_Items::ItemKinds().SetCreator("amount", [] { return static_cast<eASE_Item*>(new eAmount); });
        eGatherers::GathererKinds().SetCreator("tag", [] { return static_cast<eGatherer*>(new eTagGatherer); });
    }
    void TearDown() override
    {
        // The creators sit in tables reached through static accessors, so they would outlive this
        // fixture if they were not taken out here.
        eASE_Items::ItemKinds().ResetCreators();
        eGatherers::GathererKinds().ResetCreators();
        // The suites after these register the game's own types.
        DDA::ResetChoiceProviders();
        DDA::ResetTypeRegistry();
    }
};

// Collects the keywords the list still offers for a new item. A sort or amount that is already
// held drops out, while "group" stays on offer.
std::vector<std::string> NewItems(const eKeywordVector<eASE_Item>& list)
{
    std::vector<std::string> keywords;
    list.ListNewItems(keywords);
    return keywords;
}

} // namespace

TEST_F(ScriptLists, EngineItemsKeepOneSortAndOneAmount)
{
    eEngineOwner owner;
    // Five blocks leave four items: the second sort removes the first and goes to the end, giving
    // group 1, group 2, amount, sort 2. That is why the sort is expected at index 3 and, after the
    // round trip, the amount at index 2.
    LoadText(owner, "{items {group {amount 1}} {group {amount 2}} {sort {order 1}} {amount} {sort {order 2}}}");
    eASE_Items& items = owner.items;
    ASSERT_EQ(items.Size(), 4u) << "the second sort replaced the first";
    EXPECT_EQ(static_cast<eItemGroup*>(items.At(1))->amount, 2);
    ASSERT_NE(items.GetSort(), nullptr);
    EXPECT_EQ(static_cast<eSort*>(items.GetSort())->order, 2);
    EXPECT_EQ(items.At(3), items.GetSort());
    EXPECT_EQ(NewItems(items), std::vector<std::string>{"group"});

    // Written back as blocks opened by their keywords, in list order.
    eEngineOwner copy;
    LoadText(copy, SaveText(owner));
    ASSERT_EQ(copy.items.Size(), 4u);
    EXPECT_STREQ(static_cast<eASE_Item*>(copy.items.At(2))->GetName(), "amount");

    // Removing the sort clears the list's reference.
    DDA::eVectorRequest remove;
    // The request is never passed to Describe(), yet that call is what handles it. It therefore
    // has to exist, with code and path filled in, before owner.Describe() runs.
    remove.code = DDA::Code::RemoveItem;
    remove.target = DDA::ePropertyPath("items/sort");
    remove.target.names.back().index = 3; // unnamed items are found by position
    owner.Describe();
    EXPECT_TRUE(remove.IsHandled());
    EXPECT_EQ(items.GetSort(), nullptr);
    // With the sort gone its keyword is offered again; "amount" is still missing because that item
    // remains in the list.
    EXPECT_EQ(NewItems(items), (std::vector<std::string>{"group", "sort"}));
}

TEST_F(ScriptLists, DuplicatingTheSortCopiesBeforeTheOldOneGoes)
{
    eEngineOwner owner;
    LoadText(owner, "{items {sort {order 7}}}");
    // Kept only to compare addresses. After the request the old sort has been replaced, so this
    // pointer must not be dereferenced.
    eASE_Item* old = owner.items.GetSort();
    DDA::eVectorRequest duplicate;
    // Duplication is asked for as a RenameItem request with argument 1; the text holds the keyword
    // of the item to make.
    duplicate.code = DDA::Code::RenameItem;
    duplicate.target = DDA::ePropertyPath("items/sort");
    duplicate.target.names.back().index = 0;
    duplicate.argument = 1;
    duplicate.text = "sort";
    owner.Describe();
    EXPECT_TRUE(duplicate.IsHandled());
    ASSERT_EQ(owner.items.Size(), 1u);
    // The copy is made while the old sort is still alive, so the two cannot share an address.
    EXPECT_NE(owner.items.GetSort(), old);
    // A freshly made sort would have order 0, so 7 can only come from the old one.
    EXPECT_EQ(static_cast<eSort*>(owner.items.GetSort())->order, 7) << "copied from the replaced item";
}

TEST_F(ScriptLists, KeywordsWithoutCreatorsMakeNothing)
{
    eGatherers gatherers;
    DDA::eServer* made = gatherers.CreateItem("tag");
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(static_cast<eGatherer*>(made)->GetName(), "tag");
    // The item was never appended to a list, so the test still owns it.
    delete made;
    EXPECT_EQ(gatherers.CreateItem("zone"), nullptr) << "known keyword, no creator yet";
    EXPECT_EQ(gatherers.CreateItem("TAG"), nullptr) << "keywords match exactly";
    EXPECT_EQ(gatherers.CreateItem("all"), nullptr) << "the default gatherer is never in a list";
    EXPECT_FALSE(eGatherers::GathererKinds().SetCreator("all", nullptr));
    eFilterTerms terms;
    EXPECT_EQ(terms.CreateItem("zone"), nullptr);
}

// ---- condition terms --------------------------------------------------------

namespace {

// Counts its evaluations, so a test can tell a cached value from a computed one, and lets the test
// choose the answer.
struct eTermNear : eTerm
{
    int evaluations = 0;
    bool answer = true;
    const char* GetName() const override { return "near"; }
    bool Evaluate(eScriptContext&) override
    {
        ++evaluations;
        return answer;
    }
};

// The registry links entries through their own next field and hands back their addresses, so an
// entry must live as long as it is registered. Static storage provides that.
eTermEntry g_near{"near", [] { return static_cast<eTerm*>(new eTermNear); }};

class ConditionTerms : public ScriptLists
{
protected:
    void SetUp() override
    {
        ScriptLists::SetUp();
        // Emptied first, so that g_near is the sole entry and its next is null.
        ResetTermRegistry();
        RegisterTerm(g_near);
    }
    void TearDown() override
    {
        ResetTermRegistry();
        ScriptLists::TearDown();
    }
};

std::string ItemName(const eConditionTerms& terms, size_t i)
{
    return terms.ItemName(terms.At(i));
}

} // namespace

TEST_F(ConditionTerms, ItemsAreNamedByNumberAndName)
{
    eConditionTerms terms;
    EXPECT_EQ(terms.options, 0xa6);
    EXPECT_EQ(terms.state, 0x15);
    struct Case { const char* name; const char* item; };
    const Case cases[] = {
        {"near", "1.near"},     // smallest free number
        {"5.Near", "5.near"},   // number before the point; names ignore case
        {"0x10.near", "16.near"},
        {"NEAR", "2.near"},
    };
    for (const Case& c : cases) {
        DDA::eServer* item = terms.CreateItem(c.name);
        ASSERT_NE(item, nullptr) << c.name;
        // Each item is appended before the next is made, because the free number depends on the
        // terms already held. The last case gets 2: 1 is taken, and 5 and 16 leave the gap open.
        terms.Append(item);
        EXPECT_EQ(ItemName(terms, terms.Size() - 1), c.item);
    }
    // An unknown name given to the list yields null, with or without a number, whereas
    // CreateTerm() treats it as fatal.
    EXPECT_EQ(terms.CreateItem("far"), nullptr);
    EXPECT_EQ(terms.CreateItem("3.far"), nullptr);
    terms.Clear();
    // Numbering starts again after Clear(): 99 terms take 1 to 99, so the next free number has
    // three digits.
    for (int i = 0; i < 99; ++i)
        terms.Append(terms.CreateItem("near"));
    EXPECT_EQ(terms.FreeNumber(), 100);
}

TEST_F(ConditionTerms, UnknownTermIsFatal)
{
    EXPECT_FATAL(CreateTerm("far"), "Unknown condition term \"far\"");
    eTerm* term = CreateTerm("Near");
    EXPECT_STREQ(term->GetClassName(), "near");
    delete term;
}

// Registered again, a term stays the one entry it was: the list ends.
TEST_F(ConditionTerms, ATermRegisteredAgainKeepsTheListWhole)
{
    // SetUp() has already registered this entry. Linking it in front of itself would make next
    // point back to g_near, and a search for a missing name would never end. Both asserts come
    // before that search, so such a loop fails the test instead of hanging it.
    RegisterTerm(g_near);
    ASSERT_EQ(FirstTermEntry(), &g_near);
    ASSERT_EQ(g_near.next, nullptr);
    EXPECT_EQ(FindTermEntry("far"), nullptr);
}

TEST_F(ConditionTerms, ValueIsCachedUntilTheFlagIsCleared)
{
    eTermNear term;
    eScriptContext empty;
    eScriptContext* context = &empty;
    EXPECT_TRUE(term.Value(*context));
    term.answer = false;
    EXPECT_TRUE(term.Value(*context)) << "cached within one evaluation";
    EXPECT_EQ(term.evaluations, 1);
    // Clearing the flag forces a second evaluation, which now sees the answer false.
    term.ClearEvaluated();
    EXPECT_FALSE(term.Value(*context));
    // The answer is still false here, so true can only come from the mode.
    term.mode = eTerm::On;
    term.ClearEvaluated();
    EXPECT_TRUE(term.Value(*context));
    term.mode = eTerm::Off;
    term.ClearEvaluated();
    // Set back to true so that the false below can only come from Off.
    term.answer = true;
    EXPECT_FALSE(term.Value(*context));
    EXPECT_EQ(term.evaluations, 2) << "off and on never evaluate";
}

// ---- rt_function ------------------------------------------------------------

namespace {

struct eFunctionPlay : DDA::eFunction
{
    std::string clip;
};

// The creator may name g_play inside its own initializer because the lambda runs later, and a
// namespace-scope variable needs no capture. The second lambda describes the arguments of objects
// the first one made, hence the downcast.
DDA::eFunctionEntry g_play{"Play", [] { return DDA::CreateFunctionObject<eFunctionPlay>(g_play); },
                           [](DDA::eFunction& f) { DDA::PropertyString("clip", static_cast<eFunctionPlay&>(f).clip); }};

struct eEntity : DDA::eServer
{
    std::vector<std::string> played;
    void Describe() override
    {
        // Describe() also runs for other passes, so the clip is recorded only when Function()
        // reports an invocation; the invoked object is read only in that case.
        if (DDA::Function("Play", DDA::TypeOf<void>()) == DDA::FunctionInvoke)
            played.push_back(static_cast<eFunctionPlay*>(DDA::InvokedObject())->clip);
    }
};

// Declares no function, so a command holding "Play" finds nothing to run on it and Run() returns
// false.
struct eOtherEntity : DDA::eServer {};

class RtFunction : public ScriptLists
{
protected:
    void SetUp() override
    {
        ScriptLists::SetUp();
        DDA::ResetFunctionRegistry();
        DDA::RegisterFunction(g_play);
    }
    void TearDown() override
    {
        DDA::ResetFunctionRegistry();
        ScriptLists::TearDown();
    }
};

} // namespace

TEST_F(RtFunction, StoredFunctionRunsOnEntitiesThatHaveIt)
{
    eCmd_rt_function command;
    eEntity entity;
    EXPECT_FALSE(command.Run(entity)) << "no function held";
    EXPECT_EQ(command.GetCaption(), "");
    EXPECT_EQ(SaveText(command).find("call"), std::string::npos) << "nothing to write";

    // The function's name comes first, then a block with its arguments; the caption joins both as
    // "Play(salute)".
    LoadText(command, "{call \"Play\" {clip \"salute\"}}");
    ASSERT_NE(command.function, nullptr);
    EXPECT_EQ(command.GetCaption(), "Play(salute)");
    EXPECT_TRUE(command.Run(entity));
    EXPECT_EQ(entity.played, std::vector<std::string>{"salute"});
    eOtherEntity other;
    EXPECT_FALSE(command.Run(other));

    // Text and value copies carry their own function object.
    eCmd_rt_function loaded;
    LoadText(loaded, SaveText(command));
    ASSERT_NE(loaded.function, nullptr);
    EXPECT_NE(loaded.function, command.function);
    EXPECT_EQ(loaded.GetCaption(), "Play(salute)");
    eCmd_rt_function copied;
    DDA::Copy(copied, command);
    ASSERT_NE(copied.function, nullptr);
    EXPECT_NE(copied.function, command.function);
    EXPECT_EQ(copied.GetCaption(), "Play(salute)");

    // Release() drops the function and nulls the pointer, so the command again refuses to run, as
    // it did when new.
    command.Release();
    EXPECT_EQ(command.function, nullptr);
    EXPECT_FALSE(command.Run(entity));
}
