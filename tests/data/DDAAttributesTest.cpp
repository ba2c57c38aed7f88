/*
 * Checks how attribute sets are built and joined, and how the choices they describe become a list.
 * The first fixture reads sets back directly: each carries a mask of what was specified, and
 * merging copies just those parts. The second passes sets to GetBrowseItems, which fills one list
 * from a name array, a function or a registered provider. That list is shared by the requests of a
 * thread, so a result must be read before the next request is made.
 */
#include "DDATestServer.h"
#include "TestSupport.h"

#include <vector>

using namespace DDATest;

namespace {

class DDAAttributes : public Fixture {};

TEST_F(DDAAttributes, DefaultSet)
{
    eAttributes a;
    EXPECT_EQ(a.GetEditorKind(), eAttributes::EditorInput);
    EXPECT_TRUE(a.Has(eAttributes::Saved));
    EXPECT_TRUE(a.Has(eAttributes::FreeInput));
    // Comparing the whole word catches an extra default flag that the two checks above would miss.
    EXPECT_EQ(a.Flags(), 0x42);
    EXPECT_EQ(a.GetChoiceKind(), eAttributes::ChoiceNone);
    EXPECT_EQ(a.GetValueMode(), eAttributes::ValuePlain);
    // A default set specifies nothing although it holds values, which is what lets Combine tell it
    // from a set somebody filled in.
    EXPECT_EQ(a.Specified(), 0);
    EXPECT_EQ(a.ChoiceSource(), nullptr);
}

TEST_F(DDAAttributes, MergeCopiesOnlyWhatIsSpecified)
{
    eAttributes unsaved(eAttributes::Saved, false);
    EXPECT_FALSE(unsaved.Has(eAttributes::Saved));
    // Switching a flag off counts as specifying it: the mask records that Saved was chosen,
    // whatever its value, with the enumerator as the bit number.
    EXPECT_EQ(unsaved.Specified(), 1u << eAttributes::Saved);

    eAttributes target(eAttributes::ReadOnly, true);
    target.Merge(unsaved);
    // Saved is on by default in the target, so this shows a cleared flag travelling through the
    // merge. ReadOnly stays, because the source did not specify it.
    EXPECT_FALSE(target.Has(eAttributes::Saved));
    EXPECT_TRUE(target.Has(eAttributes::ReadOnly));
    EXPECT_EQ(target.Specified(), 1u << eAttributes::ReadOnly) << "the target's own mask is unchanged";

    int a = 0, b = 0;
    const char* const names[] = {"x", nullptr};
    eAttributes withChoices;
    withChoices.SetChoices(eAttributes::ChoiceNameList, names, &a);
    eAttributes contextOnly;
    // The context is specified apart from the kind and the source, so this merge swaps the pointer
    // from a to b and leaves the name list alone.
    contextOnly.SetChoiceContext(&b);
    withChoices.Merge(contextOnly);
    EXPECT_EQ(withChoices.ChoiceContext(), &b);
    EXPECT_EQ(withChoices.GetChoiceKind(), eAttributes::ChoiceNameList);
    EXPECT_EQ(withChoices.ChoiceSource(), names);

    eAttributes enumeration = EnumValue(names);
    eAttributes plain;
    plain.Merge(enumeration);
    EXPECT_EQ(plain.GetValueMode(), eAttributes::ValueChoiceIndex);
    EXPECT_EQ(plain.GetEditorKind(), eAttributes::EditorCombo);
    EXPECT_EQ(plain.GetChoiceKind(), eAttributes::ChoiceNameList);
    EXPECT_TRUE(plain.Has(eAttributes::HasChoices));
    // FreeInput is on in a default set, so it must have been switched off by the merge.
    EXPECT_FALSE(plain.Has(eAttributes::FreeInput));
}

TEST_F(DDAAttributes, CombineMergesOrReplaces)
{
    eAttributes caller(eAttributes::ReadOnly, true);

    eAttributes binder(eAttributes::Saved, false);
    binder.Combine(&caller);
    EXPECT_FALSE(binder.Has(eAttributes::Saved)) << "the binder's choice stays";
    EXPECT_TRUE(binder.Has(eAttributes::ReadOnly)) << "the caller's choice is added";

    eAttributes fresh;
    // The default set has an empty mask, so it takes over the caller's set whole, mask included,
    // instead of merging into its own values.
    fresh.Combine(&caller);
    EXPECT_TRUE(fresh == caller) << "a set with nothing specified becomes the caller's";

    eAttributes kept(eAttributes::Saved, false);
    // A null caller is allowed and leaves the set as it was.
    kept.Combine(nullptr);
    EXPECT_FALSE(kept.Has(eAttributes::Saved));
}

TEST_F(DDAAttributes, Builders)
{
    eAttributes browser = Browser(nullptr);
    EXPECT_EQ(browser.GetChoiceKind(), eAttributes::ChoiceBrowserDialog);
    EXPECT_EQ(browser.GetEditorKind(), eAttributes::EditorInput);
    EXPECT_STREQ(static_cast<const char*>(FunctionBrowser().ChoiceSource()), "function_browser");
    // Mind the pairing: BrowseAttr carries the choice's text as the value, and BrowseAttrText
    // carries its index.
    EXPECT_EQ(BrowseAttr(nullptr, nullptr).GetValueMode(), eAttributes::ValueChoiceText);
    EXPECT_EQ(BrowseAttrText(nullptr, nullptr).GetValueMode(), eAttributes::ValueChoiceIndex);
    eAttributes hint = MakeEditorHint(nullptr, nullptr);
    EXPECT_EQ(hint.GetEditorKind(), eAttributes::EditorSet);
    // The hint does not specify any flags, so merging it cannot disturb the target's, and the
    // FreeInput seen below is the default.
    EXPECT_EQ(hint.Specified(), eAttributes::SpecifiedEditorKind | eAttributes::SpecifiedChoice);
    EXPECT_TRUE(hint.Has(eAttributes::FreeInput));
}

class DDABrowse : public Fixture {};

// Copies the texts into strings of its own, because the list behind the reference is refilled by
// the next request.
std::vector<std::string> Items(const eBrowseItems& items)
{
    std::vector<std::string> out;
    for (int i = 0; i < items.Size(); ++i)
        out.push_back(items.Text(i));
    return out;
}

// Reports the argument through the context pointer, which must point to an int. Sorting depends on
// Find seeing the "a" just added, so a failed lookup would show as an unsorted result.
void AppendAndSort(eBrowseItems& list, void* context, int argument)
{
    *static_cast<int*>(context) = argument;
    list.AddString("b");
    list.AddString(std::string("a"));
    list.AddString("B");
    if (list.Find("a") >= 0) // a list function may look into its list while filling it
        list.Sort();
}

TEST_F(DDABrowse, FromANameList)
{
    const char* const names[] = {"first", "Second", "third", nullptr};
    eBrowseItems& items = GetBrowseItems(EnumValue(names), 0);
    EXPECT_EQ(Items(items), (std::vector<std::string>{"first", "Second", "third"}));
    EXPECT_EQ(items.Find("Second"), 1);
    // Lookup is case-sensitive and answers -1 for a text that is not in the list.
    EXPECT_EQ(items.Find("second"), -1);
}

TEST_F(DDABrowse, FromAFunctionAndTheNextRequestReplacesTheList)
{
    int argument = -1;
    eBrowseItems& items = GetBrowseItems(BrowseAttr(&AppendAndSort, &argument), 1);
    EXPECT_EQ(argument, 1);
    // Added as b, a, B and sorted by character code, which puts the capital first.
    EXPECT_EQ(Items(items), (std::vector<std::string>{"B", "a", "b"}));

    const char* const names[] = {"only", nullptr};
    eBrowseItems& again = GetBrowseItems(EnumValue(names), 0);
    EXPECT_EQ(&again, &items) << "one list per thread";
    EXPECT_EQ(Items(again), (std::vector<std::string>{"only"}));

    EXPECT_EQ(GetBrowseItems(eAttributes(), 0).Size(), 0);
    EXPECT_EQ(GetBrowseItems(Browser("server_box"), 0).Size(), 0) << "dialogs make no list";
}

void Players(eBrowseItems& list, void* context, int)
{
    for (int i = 1; i <= *static_cast<int*>(context); ++i)
        list.AddString("player" + std::to_string(i));
}

TEST_F(DDABrowse, FromANamedProvider)
{
    RegisterChoiceProvider("Players", nullptr, &Players);
    int count = 2;
    eAttributes attributes;
    // The provider is registered as "Players" and found as "players", so case is ignored. The
    // count given here reaches it as the context: 2 yields player1 and player2. An unknown name
    // below gives an empty list, not an error.
    attributes.SetChoices(eAttributes::ChoiceNamedProvider, "players", &count);
    EXPECT_EQ(Items(GetBrowseItems(attributes, 0)), (std::vector<std::string>{"player1", "player2"}));

    attributes.SetChoices(eAttributes::ChoiceNamedProvider, "nobody", &count);
    EXPECT_EQ(GetBrowseItems(attributes, 0).Size(), 0);
}

} // namespace
