// Reflected vectors: items as sections, and the editor's vector requests.
#include "DDATestServer.h"

#include "TestSupport.h"
#include "data/eDDABinders.h"
#include "data/eDDAVector.h"

namespace DDATest {
namespace {

// described counts the calls of Describe, which lets a test see whether a request entered this
// item.
struct eItem : eServer
{
    eTag name;
    int value = 0;
    int described = 0;
    bool enabled = true;
    bool marked = false;
    void Describe() override
    {
        ++described;
        PropertyInt("value", value);
    }
};

// The enabled and marked states live in the items; the vector reads and sets them through these
// overrides.
struct eItems : eNamedVector<eItem>
{
    eItems() { options = DescribeItems | NamedItems; }
    ~eItems() override { Clear(); }
    void SetItemEnabled(eServer* item, bool on) override { static_cast<eItem*>(item)->enabled = on; }
    bool IsItemEnabled(eServer* item) const override { return static_cast<eItem*>(item)->enabled; }
    void SetItemMarked(eServer* item, bool on) override { static_cast<eItem*>(item)->marked = on; }
    bool IsItemMarked(eServer* item) const override { return static_cast<eItem*>(item)->marked; }
    void FillNameChoices(std::vector<eInlineString>&) override {}

    // Goes through FindOrCreate, so a name already in the list gives back that item with its value
    // overwritten.
    eItem& Add(const char* itemName, int value)
    {
        auto* item = static_cast<eItem*>(FindOrCreate(itemName, nullptr));
        item->value = value;
        return *item;
    }
    // Joins the names in list order, so one comparison checks both content and order.
    std::string Names() const
    {
        std::string text;
        for (size_t i = 0; i < Size(); ++i)
            text += (i ? "," : "") + ItemName(At(i));
        return text;
    }
};

// Items named by position only: they cannot be renamed.
struct ePlainItems : eVector<eItem>
{
    // NamedItems is left out here, and that is what the rename test relies on.
    ePlainItems() { options = DescribeItems; }
    ~ePlainItems() override { Clear(); }
    void GetItemName(eInlineString& name, eServer* item) const override { name.Assign(static_cast<eItem*>(item)->name.CStr()); }
};

// Puts the vector inside a section, so its paths begin with "list/".
struct eOwner : eServer
{
    eItems list;
    void Describe() override
    {
        if (Section("list")) {
            // The items are described between Section and EndSection, and only if the section was
            // entered; an EndSection outside the branch would close one that was never opened.
            list.Describe();
            EndSection();
        }
    }
};

// The index belongs to the last part of the path: "list/c" with 2 puts it on "c". The text must
// have at least one part, as back() of an empty list is undefined.
ePropertyPath Indexed(const char* text, int index)
{
    ePropertyPath path(text);
    path.names.back().index = index;
    return path;
}

struct eOutcome
{
    bool handled;
    ePropertyPath target;
};

// Sends one request and returns its target along with the answer, because a handled request writes
// the new position or name there.
eOutcome Request(eServer& server, uint32_t code, const ePropertyPath& target, int argument = 0, const char* text = "")
{
    eVectorRequest request;
    request.code = code;
    request.target = target;
    request.argument = argument;
    request.text = text;
    // The request is not passed on: Describe finds it because it is alive, so it has to be filled
    // in before this call.
    server.Describe();
    return {request.IsHandled(), request.target};
}

class DDAVectors : public Fixture {};

TEST_F(DDAVectors, PathsEnterOnlyTheNamedItem)
{
    eOwner owner;
    owner.list.Add("a", 1);
    eItem& b = owner.list.Add("b", 2);
    eValue value;
    ASSERT_TRUE(GetProperty(owner, ePropertyPath("list/b/value"), value, TypeOf<int>()));
    EXPECT_STREQ(ToString(value), "2");
    // The counters show that a was passed over, which the right value from b alone would not
    // prove.
    EXPECT_EQ(static_cast<eItem*>(owner.list.At(0))->described, 0);
    EXPECT_EQ(b.described, 1);
    // Reading an unknown name fails and creates nothing, unlike the text load that follows.
    EXPECT_FALSE(GetProperty(owner, ePropertyPath("list/c/value"), value, nullptr));

    LoadText(owner, "{list {c {value 5}}}");
    EXPECT_EQ(owner.list.Names(), "a,b,c") << "a text entry of a new name creates the item";
    EXPECT_EQ(static_cast<eItem*>(owner.list.At(2))->value, 5);
}

TEST_F(DDAVectors, NamedItemsAreFoundByTheirInternedName)
{
    eOwner owner;
    owner.list.Add("alpha", 1);
    LoadText(owner, "{list {\"Alpha\" {value 7}}}");
    EXPECT_EQ(owner.list.Names(), "alpha") << "the entry names the item already there";
    EXPECT_EQ(static_cast<eItem*>(owner.list.At(0))->value, 7);
    eValue value;
    ASSERT_TRUE(GetProperty(owner, ePropertyPath("list/ALPHA/value"), value, TypeOf<int>()));
    EXPECT_STREQ(ToString(value), "7");
    // The result is the item's position, found whatever the case of the letters.
    EXPECT_EQ(owner.list.FindItem(eInlineString("aLpHa")), 0);
    EXPECT_FALSE(Request(owner, Code::AddItem, ePropertyPath("list/ALPHA/z")).handled) << "nests under alpha";
    EXPECT_FALSE(Request(owner, Code::AddItem, ePropertyPath("list/ALPHA")).handled) << "taken";
}

TEST_F(DDAVectors, AddRefusesTakenAndNestingNames)
{
    eOwner owner;
    owner.list.Add("a", 1);
    owner.list.Add("c", 1);
    EXPECT_FALSE(Request(owner, Code::AddItem, ePropertyPath("list/a/z")).handled) << "nests under a";
    EXPECT_FALSE(Request(owner, Code::AddItem, ePropertyPath("list/c")).handled);
    // The request carries no index; the answer fills in 2, the place after a and c.
    eOutcome added = Request(owner, Code::AddItem, ePropertyPath("list/d"));
    EXPECT_TRUE(added.handled);
    EXPECT_EQ(added.target.names.back().index, 2) << "the new item's position";
    EXPECT_EQ(owner.list.Names(), "a,c,d");
    EXPECT_TRUE(owner.list.IsModified());
}

TEST_F(DDAVectors, DisabledAndMarkedItemsRoundTripThroughText)
{
    eOwner owner;
    owner.list.Add("a", 1);
    eItem& b = owner.list.Add("b", 2);
    b.enabled = false;
    b.marked = true;
    const std::string text = SaveText(owner);
    // Both states are written as one prefix before the name. The enabled and unmarked a has none,
    // so its brace is followed directly by the quoted name.
    EXPECT_NE(text.find("{##+ \"b\""), std::string::npos) << text;
    EXPECT_NE(text.find("{\"a\""), std::string::npos) << "names are quoted unless BareNames";

    // A fresh owner has no items, so the names, states and values checked below can only come from
    // the text.
    eOwner loaded;
    LoadText(loaded, text);
    ASSERT_EQ(loaded.list.Names(), "a,b");
    auto& lb = *static_cast<eItem*>(loaded.list.At(1));
    EXPECT_FALSE(lb.enabled);
    EXPECT_TRUE(lb.marked);
    EXPECT_EQ(lb.value, 2);
    EXPECT_TRUE(static_cast<eItem*>(loaded.list.At(0))->enabled);

    // This is a bit of state, not of options, and it changes how names are written, not the names
    // themselves.
    owner.list.state |= eGenericVector::BareNames;
    EXPECT_NE(SaveText(owner).find("{a"), std::string::npos);
}

TEST_F(DDAVectors, MovesStopAtTheEnds)
{
    eOwner owner;
    owner.list.Add("a", 1);
    owner.list.Add("b", 2);
    owner.list.Add("c", 3);
    // Argument 1 moves an item one place towards the end and 0 one place towards the front. The
    // last item cannot go further down nor the first further up, and a refused move leaves the
    // vector unmodified.
    EXPECT_FALSE(Request(owner, Code::MoveItem, Indexed("list/c", 2), 1).handled);
    EXPECT_FALSE(Request(owner, Code::MoveItem, Indexed("list/a", 0), 0).handled);
    EXPECT_FALSE(owner.list.IsModified());
    eOutcome moved = Request(owner, Code::MoveItem, Indexed("list/a", 0), 1);
    EXPECT_TRUE(moved.handled);
    EXPECT_EQ(moved.target.names.back().index, 1);
    EXPECT_EQ(owner.list.Names(), "b,a,c");
    // c is found by its name at position 2 and moves to 1.
    EXPECT_TRUE(Request(owner, Code::MoveItem, ePropertyPath("list/c"), 0).handled) << "a named item without index";
    EXPECT_EQ(owner.list.Names(), "b,c,a");
    EXPECT_FALSE(Request(owner, Code::MoveItem, Indexed("list/x", 7), 0).handled) << "an index outside the items";
}

TEST_F(DDAVectors, RenameAndDuplicate)
{
    eOwner owner;
    owner.list.Add("a", 1);
    owner.list.Add("b", 2).marked = true;
    // Argument 0 renames the item, while 1, used further down, copies it under the new name.
    EXPECT_FALSE(Request(owner, Code::RenameItem, Indexed("list/a", 0), 0, "b").handled) << "the name is taken";
    eOutcome renamed = Request(owner, Code::RenameItem, Indexed("list/a", 0), 0, "Alpha");
    EXPECT_TRUE(renamed.handled);
    EXPECT_EQ(renamed.target.names.back().text, "alpha") << "named items intern their names";
    eOutcome copied = Request(owner, Code::RenameItem, Indexed("list/b", 1), 1, "c");
    EXPECT_TRUE(copied.handled);
    // The copy is appended after alpha and b, hence 2, and it takes over the value and the mark of
    // b.
    EXPECT_EQ(copied.target.names.back().index, 2);
    ASSERT_EQ(owner.list.Names(), "alpha,b,c");
    auto& c = *static_cast<eItem*>(owner.list.At(2));
    EXPECT_EQ(c.value, 2);
    EXPECT_TRUE(c.marked);

    ePlainItems plain;
    plain.items->push_back(new eItem);
    // These items stand in no section, so the path is the item alone; index 0 picks it, as "x" is
    // not its name.
    EXPECT_FALSE(Request(plain, Code::RenameItem, Indexed("x", 0), 0, "z").handled) << "these items cannot be renamed";
    EXPECT_FALSE(plain.IsModified());
}

TEST_F(DDAVectors, FreeNamesDropTakenCandidates)
{
    eItems list;
    list.Add("a", 0);
    // "a" is taken and offered twice; both must go, and the others keep their order.
    std::vector<eInlineString> names = {"a", "b", "a", "c"};
    eVectorRequest request;
    request.code = Code::FreeNames;
    // The request works on the caller's list in place, so the list must outlive the Describe call.
    request.names = &names;
    list.Describe();
    EXPECT_TRUE(request.IsHandled());
    ASSERT_EQ(names.size(), 2u);
    EXPECT_STREQ(names[0].c_str(), "b");
    EXPECT_STREQ(names[1].c_str(), "c");
}

TEST_F(DDAVectors, ModifiedMarksFollowSetsAndClears)
{
    eOwner owner;
    owner.list.Add("a", 1);
    // Adding items from code leaves no mark; only changes made through paths and requests are
    // expected to.
    EXPECT_FALSE(IsModified(owner));
    eValue value;
    Pack(9, value);
    ASSERT_TRUE(SetProperty(owner, ePropertyPath("list/a/value"), value, nullptr));
    EXPECT_TRUE(IsModified(owner));
    // Cleared between the steps, so that a mark seen later can only come from the step just
    // before.
    ClearModified(owner);
    EXPECT_FALSE(IsModified(owner));
    // Argument 0 switches the item off, which counts as a change of data.
    EXPECT_TRUE(Request(owner, Code::EnableItem, Indexed("list/a", 0), 0).handled);
    EXPECT_TRUE(IsModified(owner));
    ClearModified(owner);
    EXPECT_TRUE(Request(owner, Code::MarkItem, Indexed("list/a", 0), 1).handled);
    EXPECT_FALSE(IsModified(owner)) << "marking changes no data";
}

TEST_F(DDAVectors, RemoveAndListItemPaths)
{
    eOwner owner;
    owner.list.Add("a", 1);
    owner.list.Add("b", 2).enabled = false;
    owner.list.Add("c", 3).marked = true;
    std::vector<ePropertyPath> paths;
    {
        // The inner scope ends this request before the loop below makes its own.
        eVectorRequest request;
        request.code = Code::ListItemPaths;
        // The trailing slash addresses the vector itself and not an item in it.
        request.target.Parse("list/");
        request.paths = &paths;
        owner.Describe();
    }
    ASSERT_EQ(paths.size(), 3u);
    EXPECT_EQ(paths[1].ToText(), "list/b");
    EXPECT_EQ(paths[1].names.back().index, 1);
    EXPECT_FALSE(paths[1].IsTrailing());

    // These codes get no target here, and the paths they return end in a slash, unlike the ones
    // above. b alone is disabled and c alone is marked, so each code gives one path.
    for (uint32_t code : {Code::ListDisabled, Code::ListMarked}) {
        // Emptied so that the count below covers this code alone.
        paths.clear();
        eVectorRequest request;
        request.code = code;
        request.paths = &paths;
        owner.Describe();
        ASSERT_EQ(paths.size(), 1u);
        EXPECT_EQ(paths[0].ToText(), code == Code::ListDisabled ? "list/b/" : "list/c/");
    }

    EXPECT_FALSE(Request(owner, Code::RemoveItem, ePropertyPath("list/")).handled) << "the vector itself stays";
    EXPECT_TRUE(Request(owner, Code::RemoveItem, Indexed("list/b", 1)).handled);
    EXPECT_EQ(owner.list.Names(), "a,c");
    // The answer is not looked at; the effect on the first item is checked instead.
    Request(owner, Code::MarkAll, ePropertyPath("list/"), 1);
    EXPECT_TRUE(static_cast<eItem*>(owner.list.At(0))->marked) << "mark all reaches every item";
}

TEST_F(DDAVectors, InfoOfTheVectorAndOfAnItem)
{
    eOwner owner;
    owner.list.Add("a", 1);
    // Together with the two options from the constructor this makes 0x33.
    owner.list.options |= 0x30;
    owner.list.state = 0x0f;
    eVectorRequest request;
    request.code = Code::VectorInfo;
    request.target.Parse("list/");
    owner.Describe();
    EXPECT_TRUE(request.IsHandled());
    // Options fill the low byte and state the next one. 0x33 loses 0x30 and 0x0f loses 0x03, which
    // leaves 0x0c03.
    EXPECT_EQ(request.info, uint32_t(0x03 | (0x0c << 8))) << "option bits 4, 5 and state bits 0, 1 cleared";
    EXPECT_EQ(request.text, "input");

    // The first request is still alive at this point, and the newer one must be answered all the
    // same.
    eVectorRequest item;
    item.code = Code::VectorInfo;
    item.target = Indexed("list/a", 0);
    owner.Describe();
    EXPECT_TRUE(item.IsHandled());
    // For an item nothing is cleared and bit 16 is set: 0x33, 0x0f00 and 0x10000 make 0x10f33.
    EXPECT_EQ(item.info, uint32_t(0x33 | (0x0f << 8) | (1u << 16))) << "no item overrides: the vector's bits";
}

TEST_F(DDAVectors, ListsDescribeItemsOrOfferThemAsServers)
{
    eOwner owner;
    owner.list.Add("a", 1);
    std::vector<ePropertyRecord> list;
    RunListRequest(owner, Code::List, list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].path.ToText(), "list/a/value");
    // The middle part of the path is the item, and it carries the item's position.
    EXPECT_EQ(list[0].path.names[1].index, 0);

    // Without this option the list stops at the items: each becomes one entry of type eServer* in
    // place of its properties. The cast brings the inverted mask back to eight bits.
    owner.list.options &= uint8_t(~eGenericVector::DescribeItems);
    list.clear();
    RunListRequest(owner, Code::List, list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].path.ToText(), "list/a");
    EXPECT_EQ(list[0].value.Type(), TypeOf<eServer*>());
    EXPECT_EQ(list[0].value.attributes.GetChoiceKind(), eAttributes::ChoiceBrowserDialog);
}

// Items whose entries sit in a section: the section's block ends inside the item's.
struct eEngine : eServer
{
    eTag name;
    int power = 1;
    void Describe() override
    {
        if (Section("engine")) {
            PropertyInt("power", power);
            EndSection();
        }
    }
};
struct eEngines : eNamedVector<eEngine>
{
    eEngines() { options = DescribeItems | NamedItems; }
    ~eEngines() override { Clear(); }
    // Item b asks to be listed as a server and shows option bit 4.
    void GetItemMode(eServer* item, uint32_t& mode) const override
    {
        // Only the low four bits are replaced, and only for b; other items keep the mode they were
        // given.
        if (ItemName(item) == "b")
            mode = (mode & ~0xfu) | 0x4u;
    }
};

TEST_F(DDAVectors, ItemSectionsCloseInsideTheItem)
{
    // The vector is saved directly, without a section around it, so its items are the outermost
    // blocks and a path is just the item's name.
    eEngines engines;
    static_cast<eEngine*>(engines.FindOrCreate("a", nullptr))->power = 5;
    static_cast<eEngine*>(engines.FindOrCreate("b", nullptr))->power = 6;
    const std::string text = SaveText(engines);
    // The engine block closes one tab deep, inside the item. If the item's own brace were missing
    // or came too early, b would end up nested in a or the section outside it.
    EXPECT_EQ(text, "\r\n{\"a\"\r\n\t{engine\r\n\t\t{power 5}\r\n\t}\r\n}\r\n"
                    "{\"b\"\r\n\t{engine\r\n\t\t{power 6}\r\n\t}\r\n}\r\n");
    eEngines loaded;
    LoadText(loaded, text);
    ASSERT_EQ(loaded.Size(), 2u);
    EXPECT_EQ(static_cast<eEngine*>(loaded.At(1))->power, 6);

    eVectorRequest info;
    info.code = Code::VectorInfo;
    info.target = Indexed("b", 1);
    engines.Describe();
    // The vector's options give 0x03, b's own mode adds 0x10, and bit 16 is set as for other
    // items: 0x10013.
    EXPECT_EQ(info.info, uint32_t(0x03 | 0x10 | (1u << 16)));
    // The mode of b overrides the vector's DescribeItems, so b is not entered for its properties.
    EXPECT_FALSE(engines.ShouldDescribe(engines.At(1)));
}

} // namespace
} // namespace DDATest
