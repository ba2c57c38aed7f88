/*
 * Drives the declaration protocol from the caller's side: a request enters a per-thread stack, a
 * server's Describe runs against it, and Section, Property and MarkPresence answer according to
 * the current frame. Small servers defined beside the tests provoke one situation at a time, such
 * as two entries of one name, while eTestUnit from the shared header covers lookup by path. Some
 * tests also look at the stack afterwards, because a frame left behind would make later calls
 * answer a request that is gone.
 */
#include "DDATestServer.h"
#include "TestSupport.h"

#include <thread>

using namespace DDATest;

namespace {

class DDAProtocol : public Fixture {};

struct eEmpty : eServer {};

// Records what each declaration answered for one request.
struct eProbe : eServer
{
    std::vector<std::string> log;
    void Describe() override
    {
        bool a = Section("a");
        log.push_back(std::string("a:") + (a ? "1" : "0"));
        if (a) {
            bool b = Section("b");
            log.push_back(std::string("b:") + (b ? "1" : "0"));
            if (b)
                EndSection();
            // The number logged is the kind, 0 meaning that the entry is not wanted. For a/b the
            // Section call for b answers 0 and this one 1, since the last name of a path without a
            // closing slash is a property and not a section.
            log.push_back("prop b:" + std::to_string(Property("b", TypeOf<int>(), eAttributes())));
            MarkPresenceProbe();
            EndSection();
        }
        log.push_back(std::string("c:") + (Section("c") ? "1" : "0"));
    }
    void MarkPresenceProbe()
    {
        // The pointer is taken before the call and its kind read after it, so the log shows what
        // MarkPresence did to that context. With a/ it reads 1; with a/b the property has already
        // been served and it reads 0.
        eContext* before = CurrentContext();
        MarkPresence(true);
        log.push_back("presence:" + std::to_string(before->kind));
    }
};

TEST_F(DDAProtocol, AGetThatNothingServesLeavesTheStackEmpty)
{
    eEmpty empty;
    eValue value;
    EXPECT_FALSE(GetProperty(empty, ePropertyPath("x"), value, nullptr));
    EXPECT_TRUE(GetContexts().IsEmpty());
    EXPECT_EQ(CurrentRequest(), nullptr);
    EXPECT_EQ(CurrentContext(), nullptr);
    EXPECT_EQ(Property("x", TypeOf<int>(), eAttributes()), 0) << "outside any request nothing happens";
    EXPECT_FALSE(Section("x"));
}

// Constructing an eRequest already pushes it, hence the size of 1 before any explicit call, and
// its destructor pops it, which is how inner disappears at the end of the block.
TEST_F(DDAProtocol, PushAndPopBelongToTheirRequest)
{
    eRequest outer;
    EXPECT_EQ(GetContexts().Size(), 1u);
    GetContexts().Push(&outer);
    EXPECT_EQ(GetContexts().Size(), 1u) << "a request is entered once";
    {
        eRequest inner;
        EXPECT_EQ(CurrentRequest(), &inner);
        GetContexts().Pop(&outer);
        EXPECT_EQ(GetContexts().Size(), 2u) << "popping for another request removes nothing";
    }
    EXPECT_EQ(CurrentRequest(), &outer);
    GetContexts().Push(nullptr);
    EXPECT_EQ(CurrentRequest(), &outer) << "a frame without a request serves the current one";
    GetContexts().Pop(nullptr);
    EXPECT_EQ(GetContexts().Size(), 1u);
}

// The contexts are built by hand and never put on the stack, so TakeResult is judged by its
// argument alone. The flags keep the origin that the changed kind no longer shows.
TEST_F(DDAProtocol, TakeResultTurnsTextKindsIntoValueKinds)
{
    eContext save;
    eString text;
    save.kind = eContext::KindTextSave;
    save.text = &text;
    TakeResult(save);
    EXPECT_EQ(save.kind, eContext::KindGet);
    EXPECT_EQ(save.text, nullptr);
    EXPECT_TRUE(save.flags & eContext::ForTextSave);

    eContext load;
    load.kind = eContext::KindTextLoad;
    TakeResult(load);
    EXPECT_EQ(load.kind, eContext::KindSet);
    EXPECT_TRUE(load.flags & eContext::FromTextLoad);

    eContext get;
    get.kind = eContext::KindGet;
    get.text = &text;
    TakeResult(get);
    EXPECT_EQ(get.text, &text);
}

std::vector<std::string> Probe(const char* target)
{
    eProbe probe;
    eValue value;
    // The result is ignored, because the probe logs kinds and never fills the value.
    GetProperty(probe, ePropertyPath(target), value, nullptr);
    return probe.log;
}

TEST_F(DDAProtocol, SectionsAreEnteredAlongTheTargetPath)
{
    // a/b: the section a holds the property b.
    EXPECT_EQ(Probe("a/b"), (std::vector<std::string>{"a:1", "b:0", "prop b:1", "presence:0", "c:0"}));
    // a/: the section itself, served by its presence entry.
    EXPECT_EQ(Probe("a/"), (std::vector<std::string>{"a:1", "b:0", "prop b:0", "presence:1", "c:0"}));
    EXPECT_EQ(Probe("c/x"), (std::vector<std::string>{"a:0", "c:1"}));
}

TEST_F(DDAProtocol, GetAndSetByPath)
{
    eTestUnit unit;
    unit.Fill();
    eValue value;
    ASSERT_TRUE(GetProperty(unit, ePropertyPath("engine/power"), value, TypeOf<int>()));
    int power = 0;
    Unpack(power, value);
    EXPECT_EQ(power, 300);
    ASSERT_TRUE(GetProperty(unit, ePropertyPath("id"), value, nullptr)) << "a base class entry";
    EXPECT_STREQ(ToString(value), "7");

    Pack(Vector3(9, 8, 7), value);
    ASSERT_TRUE(SetProperty(unit, ePropertyPath("aim"), value, TypeOf<Vector3>()));
    EXPECT_EQ(unit.aim, Vector3(9, 8, 7));

    Pack(true, value);
    unit.active = false;
    EXPECT_TRUE(SetProperty(unit, ePropertyPath("active"), value, nullptr));
    EXPECT_TRUE(unit.active);
    // Only an assignment through Describe counts: the plain write to active above leaves setCount
    // alone, and so does the set of aim, although it runs Describe too.
    EXPECT_EQ(unit.setCount, 1);

    EXPECT_FALSE(SetProperty(unit, ePropertyPath("engine/missing"), value, nullptr));
    EXPECT_FALSE(GetProperty(unit, ePropertyPath("power"), value, nullptr)) << "power lives in engine";
}

TEST_F(DDAProtocol, TypeMismatchOnGetIsFatalOrIgnored)
{
    eTestUnit unit;
    eValue value;
    EXPECT_FATAL(GetProperty(unit, ePropertyPath("engine/power"), value, TypeOf<float>()),
                 "Type mismatch when get property \"engine/power\"\nRequired type: 'int'\nEncounted type: 'float'");
    EXPECT_TRUE(GetContexts().IsEmpty()) << "the requests left their frames while unwinding";
    // With checks off a mismatched get succeeds, but the value keeps the entry's own type, so
    // Type() tells int although float was asked for. The fixture switches the checks on again.
    SetTypeChecks(false);
    unit.power = 12;
    EXPECT_TRUE(GetProperty(unit, ePropertyPath("engine/power"), value, TypeOf<float>()));
    EXPECT_EQ(value.Type(), TypeOf<int>());
}

struct eTwice : eServer
{
    int first = 1, second = 2;
    void Describe() override
    {
        Bind("x", first);
        Bind("x", second);
    }
};

TEST_F(DDAProtocol, AServedRequestIsNotServedAgain)
{
    eTwice twice;
    eValue value;
    Pack(5, value);
    // Both entries match x, but the first Bind takes the 5, so the second finds nothing wanted and
    // its variable keeps 2.
    EXPECT_TRUE(SetProperty(twice, ePropertyPath("x"), value, nullptr));
    EXPECT_EQ(twice.first, 5);
    EXPECT_EQ(twice.second, 2);
}

TEST_F(DDAProtocol, SetAndReadBackReturnsTheTakenValueAndText)
{
    eTestUnit unit;
    ePropertyRecord record;
    record.path.Parse("mode");
    Pack(1, record.value);
    record.value.attributes = EnumValue(g_modeNames);
    EXPECT_TRUE(SetAndReadBack(unit, record));
    EXPECT_EQ(unit.mode, 1);
    // The text comes from the enumeration: 1 is the position of high in g_modeNames, counted from
    // 0.
    EXPECT_STREQ(record.text.c_str(), "high");
}

// The two sections differ in what they tell MarkPresence, and that decides how each is listed:
// group yields a record for itself and one for inner, absent a single one.
struct eListed : eServer
{
    int top = 1, inner = 2;
    void Describe() override
    {
        Bind("top", top);
        if (Section("group")) {
            MarkPresence(true);
            Bind("inner", inner);
            EndSection();
        }
        if (Section("absent")) {
            MarkPresence(false);
            EndSection();
        }
    }
};

TEST_F(DDAProtocol, ListRecordsCarryFullPathsValuesAndTexts)
{
    eListed listed;
    std::vector<ePropertyRecord> records;
    RunListRequest(listed, Code::List | Code::WithText, records);
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].path.ToText(), "top");
    EXPECT_STREQ(records[0].text.c_str(), "1");
    // The empty last name counts towards Size here, so group/ has 2. In a parsed path the closing
    // slash is not counted: a//b/ has 2 as well, for a and b.
    EXPECT_EQ(records[1].path.Size(), 2u) << "a present section is listed as its path plus an empty name";
    EXPECT_EQ(records[1].path.ToText(), "group/");
    EXPECT_TRUE(records[1].value.attributes.Has(eAttributes::ReadOnly));
    EXPECT_EQ(records[2].path.ToText(), "group/inner");
    EXPECT_EQ(records[3].path.Size(), 1u) << "an absent one as the section path itself";

    // Set back from a list: a record for inner only, top stays.
    std::vector<ePropertyRecord> changes(1);
    changes[0].path.Parse("group/inner");
    Pack(40, changes[0].value);
    RunListRequest(listed, Code::SetFromList, changes);
    EXPECT_EQ(listed.inner, 40);
    EXPECT_EQ(listed.top, 1);
}

TEST_F(DDAProtocol, EachThreadHasItsOwnRequests)
{
    eTestUnit unit;
    unit.power = 5;
    // Held on the main thread while the other one runs, so a stack shared between threads would
    // show up as a non-null CurrentRequest in the lambda.
    eRequest outer;
    int seen = 0;
    bool emptyThere = false;
    std::thread other([&] {
        emptyThere = CurrentRequest() == nullptr && GetContexts().IsEmpty();
        eValue value;
        GetProperty(unit, ePropertyPath("engine/power"), value, TypeOf<int>());
        Unpack(seen, value);
    });
    // The join must come before seen and emptyThere are read, because the lambda writes both
    // through references.
    other.join();
    EXPECT_TRUE(emptyThere);
    EXPECT_EQ(seen, 5);
    EXPECT_EQ(CurrentRequest(), &outer) << "the other thread's requests never touched this stack";
}

TEST_F(DDAProtocol, NotFoundTextNamesTheClass)
{
    eTestUnit unit;
    EXPECT_EQ(FormatNotFound("Property", unit, "engine/x"), "Property \"engine/x\" not found in class \"eTestUnit\"");
    eEmpty empty;
    EXPECT_EQ(FormatNotFound("Property", empty, "y"), "Property \"y\" not found in class \"DDA server\"");
}

TEST_F(DDAProtocol, PathsParseAndPrint)
{
    ePropertyPath empty("");
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_TRUE(empty.IsTrailing());
    ePropertyPath ab("a/b");
    EXPECT_EQ(ab.Size(), 2u);
    EXPECT_FALSE(ab.IsTrailing());
    EXPECT_EQ(ab.ToText(), "a/b");
    // Empty names between slashes are dropped, and the closing slash only makes the path trailing.
    // SameNames therefore matches it with a/b although the two print differently.
    ePropertyPath skipped("a//b/");
    EXPECT_EQ(skipped.Size(), 2u);
    EXPECT_TRUE(skipped.IsTrailing());
    EXPECT_EQ(skipped.ToText(), "a/b/");
    EXPECT_TRUE(ab.SameNames(skipped));
    EXPECT_TRUE(ePropertyPath("a") < ab);
}

} // namespace
