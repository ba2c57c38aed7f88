// Property paths, the binders' defaults and custom entries, cached parameters.
#include "DDATestServer.h"

#include "TestSupport.h"
#include "data/eDDABinders.h"
#include "data/eDDAIdList.h"
#include "data/eDDAParameter.h"
#include "data/eDDAPackTypes.h"
#include "core/tPoint2.h"

namespace DDATest {
namespace {

class DDABinders : public Fixture {};

// One path text with the names it must split into, whether it counts as trailing, and the text it
// prints back, which can differ from the input.
struct PathCase
{
    const char* text;
    std::vector<std::string> names;
    bool trailing;
    const char* back;
};

TEST_F(DDABinders, PathsParseAndPrint)
{
    // Empty parts are dropped, so "a//b/" gives a and b and prints as "a/b/". A leading slash is
    // lost on printing, a closing one is kept as the trailing flag, and the empty path counts as
    // trailing.
    const PathCase cases[] = {
        {"", {}, true, ""},
        {"a/b", {"a", "b"}, false, "a/b"},
        {"a//b/", {"a", "b"}, true, "a/b/"},
        {"/engine/power", {"engine", "power"}, false, "engine/power"},
        {"x", {"x"}, false, "x"},
    };
    for (const PathCase& c : cases) {
        ePropertyPath path(c.text);
        // Must stop the test on a mismatch, since the loop below indexes the parsed names by the
        // expected count.
        ASSERT_EQ(path.Size(), c.names.size()) << c.text;
        for (size_t i = 0; i < c.names.size(); ++i) {
            EXPECT_EQ(path.names[i].text, c.names[i]) << c.text;
            EXPECT_EQ(path.names[i].index, -1);
        }
        EXPECT_EQ(path.IsTrailing(), c.trailing) << c.text;
        EXPECT_EQ(path.ToText(), c.back) << c.text;
    }
}

TEST_F(DDABinders, PathNamesCompareIndexesOnlyWhenBothHaveOne)
{
    // An index of -1 means none was given and matches any index, so equality here does not prove
    // that two names mean the same element.
    EXPECT_EQ((ePathName{"a", 2}), (ePathName{"a", -1}));
    EXPECT_FALSE((ePathName{"a", 2}) == (ePathName{"a", 3}));
    EXPECT_FALSE((ePathName{"a", 2}) == (ePathName{"A", 2})) << "case-sensitive";
    EXPECT_TRUE((ePathName{"a", 2}) < (ePathName{"a", 3}));
    EXPECT_TRUE(ePropertyPath("a") < ePropertyPath("a/b")) << "a prefix comes first";
    ePropertyPath copy = ePropertyPath("a/");
    EXPECT_TRUE(copy.IsTrailing()) << "the flag travels with the path";
}

TEST_F(DDABinders, EmptyBoolsAndTextsAreNotSavedButIntsAre)
{
    eTestUnit unit;
    const std::string text = SaveText(unit);
    EXPECT_EQ(text.find("active"), std::string::npos);
    EXPECT_EQ(text.find("name"), std::string::npos);
    EXPECT_EQ(text.find("kind"), std::string::npos);
    EXPECT_EQ(text.find("model"), std::string::npos);
    EXPECT_NE(text.find("{speed 0}"), std::string::npos);
    EXPECT_NE(text.find("{power 0}"), std::string::npos);
    EXPECT_EQ(text.find("secret"), std::string::npos) << "the caller's attributes clear Saved";
}

TEST_F(DDABinders, EveryBinderRoundTripsThroughText)
{
    eTestSquad squad;
    squad.size = 4;
    squad.leader.Fill();
    eTestSquad copy;
    Copy(copy, squad);
    EXPECT_EQ(copy.size, 4);
    EXPECT_TRUE(copy.leader.SameSaved(squad.leader));
    // The secret is left out of what is saved, so the copy keeps its own empty one.
    EXPECT_TRUE(copy.leader.secret.empty());
}

TEST_F(DDABinders, DefaultAttributesAreListedWithTheEntries)
{
    eTestUnit unit;
    // Saved follows the value for bools and texts: active is true and gets the flag, while the
    // name left empty is listed without it.
    unit.active = true;
    std::vector<ePropertyRecord> list;
    RunListRequest(unit, Code::List | Code::WithText, list);
    // Looks a record up by its printed path. A missing path is reported as a failure and the first
    // record stands in so the remaining checks still run, which needs a list that is not empty.
    auto find = [&](const char* path) -> const ePropertyRecord& {
        for (const ePropertyRecord& record : list) {
            if (record.path.ToText() == path)
                return record;
        }
        ADD_FAILURE() << path;
        return list.front();
    };
    EXPECT_EQ(find("active").value.attributes.GetEditorKind(), eAttributes::EditorCheck);
    EXPECT_TRUE(find("active").value.attributes.Has(eAttributes::Saved));
    EXPECT_FALSE(find("name").value.attributes.Has(eAttributes::Saved));
    // The plain integer binder adds nothing to the default set.
    EXPECT_EQ(find("speed").value.attributes, eAttributes());
    EXPECT_EQ(find("mode").value.attributes.GetChoiceKind(), eAttributes::ChoiceNameList);
    // The record's text is the choice's name, not the number held by the server.
    EXPECT_STREQ(find("mode").text.c_str(), "low");
    EXPECT_STREQ(find("engine/power").text.c_str(), "0");
}

// Enumerations and the custom, half and read-only binders.
const char* const g_qualityNames[] = {"low", "medium", "high"};
// The position in the array is the enumeration's number: low is 0, medium 1 and high 2. The array
// has no closing null, so it has to be walked by its size and cannot serve as a null-ended name
// list.
void QualityNames(eBrowseItems& list, void*, int)
{
    for (const char* name : g_qualityNames)
        list.AddString(name);
}
// Unset lies outside the named positions and is the value that is not saved. The underlying type
// is int, which the raw value built in a later test relies on for its size.
enum class eQuality : int { Unset = -1, Low, Medium, High };

// One entry for each style of binder. Describe serves loads, saves, gets and sets alike, so its
// statements must work whichever request is running. The custom binders return true when a value
// is waiting, and the matching reader has to be called inside that branch.
struct eCustom : eServer
{
    int level = 0;
    // Counts how often the reader was reached, while readLevel set to false makes Describe leave a
    // waiting value unread.
    int levelReads = 0;
    bool readLevel = true;
    eQuality quality = eQuality::Unset;
    std::string caption;
    float heat = 0.0f;
    bool lit = false;
    int shown = 5;
    eServer* child = nullptr;
    eIdInString<int> targets;

    void Describe() override
    {
        // Declared first, so it is also the first record of a list request; a later test takes
        // list[0] on that ground.
        PropertyIdList("targets", targets, eAttributes());
        if (CustomPropertyInt("level", level) && readLevel) {
            int value = ReadInt();
            ++levelReads;
            if (value != level)
                level = value;
        }
        PropertyEnumAttr("quality", quality, QualityNames, eAttributes());
        if (CustomPropertyString("caption", caption))
            caption = ReadString();
        if (CustomPropertyFloat("heat", heat))
            heat = ReadFloat();
        // The two halves of a bool binder written out: ServeBool answers a get from the field and
        // TakeBool stores the value of a set. Both are called for a nonzero result, whichever
        // request it is.
        if (Property("lit", TypeOf<bool>(), BoolAttributes(lit)) != 0) {
            ServeBool(lit);
            TakeBool(lit);
        }
        PropertyIntReadOnly("shown", shown);
        PropertyServerPtr("child", child);
    }
};

TEST_F(DDABinders, CustomEntriesTakeTheirValueThroughTheReader)
{
    eCustom server;
    LoadText(server, "{level 12} {caption \"two words\"} {heat 1.5}");
    EXPECT_EQ(server.heat, 1.5f);
    EXPECT_EQ(server.level, 12);
    // The text has three entries, yet level is read once: the condition around ReadInt does not
    // hold while the other entries are handled.
    EXPECT_EQ(server.levelReads, 1);
    EXPECT_EQ(server.caption, "two words");

    // The same branch that takes a text value also takes a packed one, so Describe needs no
    // separate code for sets.
    eValue value;
    Pack(30, value);
    EXPECT_TRUE(SetProperty(server, ePropertyPath("level"), value, TypeOf<int>()));
    EXPECT_EQ(server.level, 30);
    ASSERT_TRUE(GetProperty(server, ePropertyPath("level"), value, TypeOf<int>()));
    EXPECT_STREQ(ToString(value), "30");
    EXPECT_NE(SaveText(server).find("{level 30}"), std::string::npos) << "a save served through the get half";
}

TEST_F(DDABinders, ACustomValueNotReadIsReportedUnread)
{
    TestSupport::LogCapture log;
    eCustom server;
    // The binder still reports a value, but nobody calls ReadInt. The field keeps its 0 and the
    // leftover is logged under the path of the entry, which prints with a trailing slash.
    server.readLevel = false;
    LoadText(server, "{level 12}");
    EXPECT_EQ(server.level, 0);
    EXPECT_TRUE(log.Contains("Unreaded data detected in value of property \"level/\"", 2));
}

TEST_F(DDABinders, EnumerationsTravelByName)
{
    eCustom server;
    EXPECT_EQ(SaveText(server).find("quality"), std::string::npos) << "-1 is not saved";
    server.quality = eQuality::High;
    EXPECT_NE(SaveText(server).find("{quality high}"), std::string::npos);
    eCustom loaded;
    LoadText(loaded, "{quality medium}");
    EXPECT_EQ(loaded.quality, eQuality::Medium);

    eValue value;
    ASSERT_TRUE(GetProperty(loaded, ePropertyPath("quality"), value, TypeOf<eQuality>()));
    EXPECT_EQ(value.Type(), TypeOf<eQuality>());
    // The type asked for must be the enumeration itself; int is refused even though it is the
    // underlying type.
    EXPECT_FATAL(GetProperty(loaded, ePropertyPath("quality"), value, TypeOf<int>()), "Type mismatch");
}

// Custom bools and enumerations: a true bool is its bare name, an enumeration
// its choice's name, and both come back only through their readers.
struct eSwitches : eServer
{
    bool armed = false;
    eQuality grade = eQuality::Unset;

    void Describe() override
    {
        if (CustomPropertyBool("armed", armed))
            armed = ReadBool();
        if (CustomPropertyEnum("grade", grade, QualityNames))
            grade = ReadEnum<eQuality>();
    }
};

TEST_F(DDABinders, CustomBoolsAndEnumerationsRoundTrip)
{
    eSwitches server;
    // With both entries at their unsaved values the whole text is empty, without even a bare name.
    EXPECT_EQ(SaveText(server), "") << "false and -1 are not saved";
    server.armed = true;
    server.grade = eQuality::Medium;
    const std::string text = SaveText(server);
    EXPECT_NE(text.find("{armed}"), std::string::npos) << text;
    EXPECT_NE(text.find("{grade medium}"), std::string::npos) << text;
    eSwitches loaded;
    LoadText(loaded, text);
    EXPECT_TRUE(loaded.armed);
    EXPECT_EQ(loaded.grade, eQuality::Medium);

    struct Case
    {
        const char* text;
        bool armed;
        eQuality grade;
    };
    // The server is reused, so each case also shows what the one before left. Any nonzero number
    // is true, a quoted name works like a bare one, an unknown name gives Unset in place of the
    // earlier Low, and the number 1 is taken as a position, Medium.
    for (const Case& c : {Case{"{armed 0} {grade high}", false, eQuality::High},
                          Case{"{armed 2} {grade \"low\"}", true, eQuality::Low},
                          Case{"{grade unheard}", true, eQuality::Unset},
                          Case{"{grade 1}", true, eQuality::Medium}}) {
        // Set again before each load so that "{armed 0}" has something to clear, and so that a
        // text without the entry can be seen to leave the field alone.
        loaded.armed = true;
        LoadText(loaded, c.text);
        EXPECT_EQ(loaded.armed, c.armed) << c.text;
        EXPECT_EQ(loaded.grade, c.grade) << c.text;
    }

    eValue value;
    Pack(2, value);
    // Relabels the packed int as an eQuality, since the set below asks for that type. The stored 2
    // then reads back as High.
    value.SetRaw(value.Data(), TypeOf<eQuality>(), sizeof(int));
    ASSERT_TRUE(SetProperty(loaded, ePropertyPath("grade"), value, TypeOf<eQuality>()));
    EXPECT_EQ(loaded.grade, eQuality::High);
}

TEST_F(DDABinders, IdentifierListsTravelAsIntegers)
{
    eCustom server;
    EXPECT_EQ(SaveText(server).find("targets"), std::string::npos) << "an empty list is not saved";
    LoadText(server, "{targets 3 -4 5}");
    EXPECT_EQ(server.targets.ids, (std::vector<int>{3, -4, 5}));
    EXPECT_NE(SaveText(server).find("{targets 3 -4 5}"), std::string::npos);
    LoadText(server, "{targets 8}");
    EXPECT_EQ(server.targets.ids, (std::vector<int>{8})) << "a load replaces the list";

    eCustom other;
    std::vector<ePropertyRecord> list;
    RunListRequest(server, Code::List | Code::WithText, list);
    ASSERT_FALSE(list.empty());
    // The record carries the list both as text and as a value, and the set below moves it to
    // another server without a text load.
    EXPECT_STREQ(list[0].text.c_str(), "8");
    ASSERT_TRUE(SetPropertyRecord(other, list[0], nullptr));
    EXPECT_EQ(other.targets, server.targets);
}

TEST_F(DDABinders, HalfBindersAndReadOnlyEntries)
{
    eCustom server;
    eValue value;
    Pack(true, value);
    // A null type means the caller does not insist on one, so the value's own type is used as it
    // is.
    EXPECT_TRUE(SetProperty(server, ePropertyPath("lit"), value, nullptr));
    EXPECT_TRUE(server.lit);
    // The old value is dropped, the field flipped and seen started at true, so the false below can
    // only come from a fresh get.
    value.Reset();
    server.lit = false;
    ASSERT_TRUE(GetProperty(server, ePropertyPath("lit"), value, TypeOf<bool>()));
    bool seen = true;
    Unpack(seen, value);
    EXPECT_FALSE(seen);

    ASSERT_TRUE(GetProperty(server, ePropertyPath("shown"), value, nullptr));
    EXPECT_STREQ(ToString(value), "5");
    Pack(9, value);
    SetProperty(server, ePropertyPath("shown"), value, nullptr);
    EXPECT_EQ(server.shown, 5) << "a read-only entry takes no set";
    EXPECT_EQ(SaveText(server).find("shown"), std::string::npos);
}

TEST_F(DDABinders, ServerPointersSaveTheirTarget)
{
    eTestUnit unit;
    unit.speed = 42;
    eCustom holder;
    holder.child = &unit;
    const std::string text = SaveText(holder);
    // What is saved is the target's own entries, not the pointer.
    EXPECT_NE(text.find("speed 42"), std::string::npos) << text;
    eTestUnit other;
    eCustom loaded;
    // Loading does not create a target. The holder must already point to a server, and the entries
    // are written into that one, so unit and other stay separate objects.
    loaded.child = &other;
    LoadText(loaded, text);
    EXPECT_EQ(other.speed, 42);
    loaded.child = nullptr;
    EXPECT_NO_THROW(LoadText(loaded, text)) << "a null target reads nothing";
}

// Counts the gets it serves and halves what it is given.
struct eCounted : eServer
{
    int value = 3;
    int gets = 0;
    bool on = false;
    std::string label = "first";
    float rate = 0.5f;
    // The fatal messages about missing properties quote this name.
    const char* GetClassName() const override { return "eCounted"; }
    void Describe() override
    {
        // There may be no current request, hence the null check. The low byte holds the request's
        // code, and the mask removes flags that can be combined with it, as WithText is with List.
        eRequest* request = CurrentRequest();
        if (request && (request->code & 0xff) == Code::Get)
            ++gets;
        // True after a set has stored its value, not after a get: 10 becomes 5, while reading 3
        // leaves 3.
        if (PropertyInt("value", value))
            value /= 2;
        // Entries inside are reached as "flags/on". EndSection belongs inside the branch, because
        // it closes a section that was entered.
        if (Section("flags")) {
            PropertyBool("on", on);
            EndSection();
        }
        PropertyString("label", label);
        PropertyFloat("rate", rate);
    }
};

TEST_F(DDABinders, ParametersReadOnceUntilWritten)
{
    eCounted server;
    eParameter<int> value(server, "value");
    EXPECT_EQ(value.GetInt(), 3);
    EXPECT_EQ(value.GetInt(), 3);
    EXPECT_EQ(server.gets, 1) << "the second read comes from the cache";
    // A set does not put the given 10 into the cache; it makes the next read ask the server. That
    // matters because the server may alter the value, and it brings the count of gets to 2.
    value.Set(10);
    EXPECT_EQ(value.GetInt(), 5) << "read again after the set: the server halved it";
    EXPECT_EQ(server.gets, 2);

    eParameter<bool> on(server, "flags/on");
    on.SetBool(true);
    EXPECT_TRUE(on.GetBool());
    EXPECT_TRUE(server.on);
    eParameter<std::string> label(server, "label");
    EXPECT_EQ(label.GetString(), "first");
    eParameter<float> rate(server, "rate");
    EXPECT_EQ(rate.GetFloat(), 0.5f);
}

TEST_F(DDABinders, ParametersWithoutADeclarationAreFatal)
{
    eCounted server;
    // The section exists but the entry does not, and the message gives the full path. The write
    // below fails the same way, so a parameter with a mistyped path cannot pass unnoticed in
    // either direction.
    eParameter<int> missing(server, "flags/none");
    EXPECT_FATAL(missing.GetInt(), "Property \"flags/none\" not found in class \"eCounted\"");
    eParameter<bool> write(server, "nothing");
    EXPECT_FATAL(write.SetBool(true), "Property \"nothing\" not found in class \"eCounted\"");
}

// The difficulty option's shape: a tag in a section, counting its gets.
struct eTagged : eServer
{
    eTag difficulty{"easy"};
    int gets = 0;
    const char* GetClassName() const override { return "eTagged"; }
    void Describe() override
    {
        eRequest* request = CurrentRequest();
        if (request && (request->code & 0xff) == Code::Get)
            ++gets;
        // The tag is declared only within this section, so the bare path "difficulty" does not
        // reach it.
        if (Section("game")) {
            PropertyTag("difficulty", difficulty);
            EndSection();
        }
    }
};

TEST_F(DDABinders, TagParametersReadOnceWriteThroughAndNameAMissingPath)
{
    eTagged server;
    eParameter<eTag> difficulty(server, "game/difficulty");
    EXPECT_EQ(difficulty.Get(), eTag("easy"));
    // Changing the field directly bypasses the parameter, which has no way to notice: it goes on
    // answering "easy" until its own Set.
    server.difficulty = eTag("heroic");
    EXPECT_EQ(difficulty.Get(), eTag("easy")) << "the cached value: no second get";
    EXPECT_EQ(server.gets, 1);
    difficulty.Set(eTag("hard"));
    EXPECT_EQ(server.difficulty, eTag("hard"));
    EXPECT_EQ(difficulty.Get(), eTag("hard")) << "what the server holds after the write";
    EXPECT_EQ(server.gets, 2);

    eParameter<eTag> missing(server, "game/level");
    EXPECT_FATAL(missing.Get(), "Property \"game/level\" not found in class \"eTagged\"");
    eParameter<eTag> outside(server, "difficulty");
    EXPECT_FATAL(outside.Set(eTag("easy")), "Property \"difficulty\" not found in class \"eTagged\"");
    EXPECT_EQ(server.difficulty, eTag("hard")) << "a refused write changes nothing";
}

// The kinds of the option records: text lists, points, wide integers and
// enumerations whose values are not positions.
struct eWide : eServer
{
    std::vector<std::string> texts;
    tPoint2<int> cell{-1, -1};
    int64_t stamp = 0;
    int rate = 44100;

    void Describe() override
    {
        // Pairs of name and value, ended by the null name. Two names start with a digit, so they
        // are not identifiers and are written in quotes.
        static const eEnumName rates[] = {{"11_khz", 11025}, {"44_khz", 44100}, {"low", 8000}, {nullptr, 0}};
        PropertyTextList("texts", texts);
        PropertyPoint("cell", cell);
        PropertyInt64("stamp", stamp);
        // Unlike the list of quality names, the table gives each name its own value, so "low" is
        // 8000 and not a position.
        PropertyEnumTable("rate", rate, rates);
    }
};

TEST_F(DDABinders, ListsPointsWideIntegersAndValueEnumerationsRoundTrip)
{
    eWide server;
    EXPECT_EQ(SaveText(server).find("texts"), std::string::npos) << "an empty list is not saved";
    // A space and an empty text are the hard cases: quoting every element keeps the count at
    // three.
    server.texts = {"a b", "", "c"};
    server.cell = {3, -2};
    // Needs more than 32 bits, so a path through a plain int would lose it.
    server.stamp = int64_t(1) << 40;
    server.rate = 11025;
    const std::string text = SaveText(server);
    EXPECT_NE(text.find("{texts \"a b\" \"\" \"c\"}"), std::string::npos) << text;
    EXPECT_NE(text.find("{stamp 1099511627776}"), std::string::npos) << text;
    EXPECT_NE(text.find("{rate \"11_khz\"}"), std::string::npos) << "not an identifier: quoted\n" << text;
    eWide loaded;
    loaded.texts = {"old"};
    LoadText(loaded, text);
    EXPECT_EQ(loaded.texts, server.texts) << "a load replaces the list";
    EXPECT_EQ(loaded.cell, server.cell);
    EXPECT_EQ(loaded.stamp, server.stamp);
    EXPECT_EQ(loaded.rate, 11025);

    struct Case
    {
        const char* text;
        int rate;
    };
    // A number the table lacks is accepted as it is, so 22050 stays 22050, but a name the table
    // lacks cannot be resolved and leaves -1.
    for (const Case& c : {Case{"{rate low}", 8000}, Case{"{rate \"44_khz\"}", 44100}, Case{"{rate 22050}", 22050},
                          Case{"{rate \"48_khz\"}", -1}}) {
        LoadText(loaded, c.text);
        EXPECT_EQ(loaded.rate, c.rate) << c.text;
    }
    loaded.rate = 22050;
    EXPECT_NE(SaveText(loaded).find("{rate 22050}"), std::string::npos) << "a value the table lacks is its number";
    // Widened without its sign, this value would come back as 3000000000.
    LoadText(loaded, "{stamp -1294967296}");
    EXPECT_EQ(loaded.stamp, int64_t(-1294967296)) << "a 32-bit value keeps its sign";
    // Read as every other integer of a file: a leading zero is no octal mark.
    for (const auto& [file, stamp] : {std::pair{"{stamp 010}", int64_t(10)}, std::pair{"{stamp 0x10}", int64_t(16)},
                                      std::pair{"{stamp 0777}", int64_t(777)}}) {
        LoadText(loaded, file);
        EXPECT_EQ(loaded.stamp, stamp) << file;
    }
    // FromString must follow the same number rules as a file: "010" is ten, "0x10" is sixteen, and
    // a value below the 32-bit range survives.
    for (const auto& [text, stamp] : {std::pair{"010", int64_t(10)}, std::pair{"0x10", int64_t(16)},
                                      std::pair{"-5000000000", int64_t(-5000000000)}}) {
        eValue wide;
        // The type must be set before the text is parsed, since it decides how the text is read.
        wide.SetType(TypeOf<int64_t>());
        FromString(wide, text);
        int64_t got = 0;
        Unpack(got, wide);
        EXPECT_EQ(got, stamp) << text;
    }

    eValue value;
    // This entry is asked for as an int, whereas the quality entry above refuses that type.
    ASSERT_TRUE(GetProperty(loaded, ePropertyPath("rate"), value, TypeOf<int>())) << "gets carry the value as an int";
    int rate = 0;
    Unpack(rate, value);
    EXPECT_EQ(rate, 22050);
    eParameter<std::vector<std::string>> texts(loaded, "texts");
    EXPECT_EQ(texts.Get(), server.texts);
    texts.Set({"x"});
    EXPECT_EQ(loaded.texts, (std::vector<std::string>{"x"}));
    eValue parsed;
    parsed.SetType(TypeOf<std::vector<std::string>>());
    // Input may mix quoted and bare words, but the text made from the value quotes each element.
    FromString(parsed, "\"two words\" one");
    ASSERT_TRUE(SetProperty(loaded, ePropertyPath("texts"), parsed, nullptr));
    EXPECT_EQ(loaded.texts, (std::vector<std::string>{"two words", "one"}));
    EXPECT_STREQ(ToString(parsed), "\"two words\" \"one\"");
}

// Reflected integers at the limits of their types: the wide integer, the
// enumeration's number and a point's coordinates fit or are an error, never wrapped.
TEST_F(DDABinders, IntegersOutsideTheirTypeAreErrors)
{
    struct Case
    {
        const char* text;
        const char* error; // null when it reads
    };
    for (const Case& c : {Case{"{stamp 9223372036854775807}", nullptr}, Case{"{stamp -9223372036854775808}", nullptr},
                          Case{"{stamp 9223372036854775808}",
                               "Integer out of range: 9223372036854775808 (from -9223372036854775808 to 9223372036854775807)"},
                          Case{"{rate 2147483647}", nullptr},
                          Case{"{rate 2147483648}", "Integer out of range: 2147483648 (from -2147483648 to 2147483647)"},
                          Case{"{cell -2147483648 7}", nullptr},
                          Case{"{cell 1\n 99999999999}", "Integer out of range: 99999999999 (from -2147483648 to 2147483647)\nline 2"}}) {
        // A new server for each case, so a load cut short by an error cannot leave values behind
        // for the next.
        eWide loaded;
        if (c.error) {
            EXPECT_FATAL(LoadText(loaded, c.text), c.error);
            continue;
        }
        LoadText(loaded, c.text);
        const std::string saved = SaveText(loaded);
        // Searching for the input itself checks both directions: a limit that was read correctly
        // but written wrongly would fail here.
        EXPECT_NE(saved.find(c.text), std::string::npos) << "reads back as written: " << saved;
    }
}

} // namespace
} // namespace DDATest
