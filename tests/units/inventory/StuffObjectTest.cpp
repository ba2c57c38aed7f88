// Stuff amounts: the text form with "filled" and "filling", the byte form at
// its 16-bit limit and against short data, weights, names and filling bones.
#include "tests/units/StuffTestSupport.h"

#include "animation/eBone.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "io/eIOStreamMemory.h"
#include "units/inventory/eStuffObject.h"
#include "tests/fuzz/StuffObjectFuzzBody.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

using namespace StuffTest;

namespace {

class StuffObject : public eStuffFixture
{
protected:
    void SetUp() override
    {
        eStuffFixture::SetUp();
        Put("9mm.ammo", "{item {Mass 0.01}}");
        Put("mag.ammo", "{item {Mass 0.2} {Filling \"9mm ammo\" 30} {FillingVisible \"bullet\"} {Preloaded}}");
        Put("pin", "{item {Filling \"9mm\"} {FillingVisible \"pin\"}}");
        Put("belt.ammo", "{item {Filling \"9mm ammo\" 1000000000} {FillingVisible \"bullet\"}}");
        Put("dummy_checker", "{item}");
        Stuff::LoadAll();
        ammo = Find("9mm");
        mag = Find("mag");
    }
    static std::string Text(const eStuffObject& value)
    {
        IO::eMemoryStream stream;
        {
            eSDLWriter writer(stream);
            value.Write(writer);
            writer.Close();
        }
        return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    }
    static eStuffObject FromText(const std::string& text)
    {
        eSDLReader reader(eSDLSource{text});
        eStuffObject value;
        value.Read(reader);
        return value;
    }
    static std::string Bytes(const eStuffObject& value)
    {
        IO::eMemoryStream stream;
        value.WriteBinary(stream);
        return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    }
    static eStuffObject FromBytes(std::string bytes, eStuffObject value = eStuffObject())
    {
        IO::eBufferStream stream(bytes.data(), uint32_t(bytes.size()), -1);
        value.ReadBinary(stream, "test.bin");
        return value;
    }

    eStuff* ammo = nullptr;
    eStuff* mag = nullptr;
};

} // namespace

TEST_F(StuffObject, TextFormSaysFilledOnlyForTheKindsOwnFullFilling)
{
    const struct
    {
        eStuffObject value;
        const char* text;
    } cases[] = {
        {{ammo, 1}, "\"9mm\" \"ammo\""},
        {{ammo, 12}, "\"9mm\" \"ammo\" 12"},
        {{mag, 1, ammo, 30}, "\"mag\" \"ammo\" filled"},
        {{mag, 2, ammo, 29}, "\"mag\" \"ammo\" 2 filling \"9mm\" \"ammo\" 29"},
        // Emptied, it keeps the kind it takes again (a gun's belt shot out):
        // a load that lost it would reload the gun the running game left.
        {{mag, 1, ammo, 0}, "\"mag\" \"ammo\" filling \"9mm\" \"ammo\" 0"},
    };
    for (const auto& c : cases) {
        const std::string text = Text(c.value);
        EXPECT_NE(text.find(c.text), std::string::npos) << text;
        const eStuffObject back = FromText(text);
        EXPECT_TRUE(back.IsEqual(c.value)) << text;
        EXPECT_EQ(back.fillingStuff, c.value.fillingStuff) << text;
        EXPECT_EQ(back.fillingAmount, c.value.fillingAmount) << text;
    }
    // Saves written before the empty kind was kept read as empty, no kind.
    const eStuffObject old = FromText("\"mag\" \"ammo\"");
    EXPECT_EQ(old.fillingStuff, nullptr);
    EXPECT_EQ(old.fillingAmount, 0);
}

TEST_F(StuffObject, ReadingFilledTakesTheKindsFillingAndAnUnknownWordIsFatal)
{
    const eStuffObject value = FromText("\"ammo\" \"mag\" 3 filled");
    EXPECT_EQ(value.stuff, mag);
    EXPECT_EQ(value.amount, 3);
    EXPECT_EQ(value.fillingStuff, ammo);
    EXPECT_EQ(value.fillingAmount, 30);
    EXPECT_FATAL(FromText("\"mag\" loaded"), "unexpected token");
}

TEST_F(StuffObject, TheByteFormRoundTripsAtItsLimitAndClampsAboveIt)
{
    const eStuffObject full(mag, 65535, ammo, 30);
    const eStuffObject back = FromBytes(Bytes(full));
    EXPECT_TRUE(back.IsEqual(full));

    TestSupport::LogCapture log;
    const eStuffObject over = FromBytes(Bytes(eStuffObject(ammo, 70000)));
    EXPECT_EQ(over.amount, 65535) << "clamped, not 4464";
    EXPECT_TRUE(log.Contains("amount 70000 of \"9mm ammo\" clamped to 65535"));

    // An empty pair leaves what the value held.
    const eStuffObject kept = FromBytes(Bytes(eStuffObject()), eStuffObject(ammo, 4));
    EXPECT_EQ(kept.stuff, ammo);
    EXPECT_EQ(kept.amount, 4);
}

TEST_F(StuffObject, ShortByteDataIsAFatalErrorNamingTheStream)
{
    const std::string bytes = Bytes(eStuffObject(mag, 7, ammo, 3));
    for (size_t length = 0; length < bytes.size(); ++length)
        EXPECT_FATAL(FromBytes(bytes.substr(0, length)), "test.bin: stuff amount runs past the end of the data");
    std::string lying = bytes;
    lying[0] = char(200); // a name longer than the data
    EXPECT_FATAL(FromBytes(lying), "test.bin");
}

TEST_F(StuffObject, WeightNameAndDescription)
{
    EXPECT_FLOAT_EQ(eStuffObject(mag, 2, ammo, 30).GetWeight(), (0.2f + 30 * 0.01f) * 2);
    EXPECT_FLOAT_EQ(eStuffObject(mag, 2).GetWeight(), 0.4f);
    EXPECT_FLOAT_EQ(eStuffObject(nullptr, 2).GetWeight(), 0.0f);
    EXPECT_EQ(eStuffObject(mag, 1, ammo, 0).GetName(), "mag ammo [9mm ammo 0]");
    EXPECT_EQ(eStuffObject(mag, 1, ammo, 30).GetDescription(), "desc/ammo/mag(30)");
    eStuffObject value(mag, 1);
    value.SetDefaultFilling();
    EXPECT_EQ(value.fillingStuff, ammo);
    EXPECT_EQ(value.fillingAmount, 30);
}

TEST_F(StuffObject, ShowFillingCountsFromTheStartIndexAndWraps)
{
    // The root owns its children (their creators' references).
    eBone root;
    std::vector<eBone*> bones;
    for (int i = 0; i < 30; ++i) {
        bones.push_back(new eBone());
        char name[16];
        std::snprintf(name, sizeof name, "bullet%02d", i);
        bones.back()->SetNameTag(eTag(name));
        bones.back()->SetParent(&root);
    }
    eStuffObject(mag, 1, ammo, 5).ShowFilling(root, 28);
    std::vector<int> shown;
    for (int i = 0; i < 30; ++i)
        if (bones[size_t(i)]->IsVisible())
            shown.push_back(i);
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 28, 29}));

    auto* pin = new eBone();
    pin->SetNameTag(eTag("pin"));
    pin->SetParent(&root);
    eStuffObject(Find("pin"), 1, ammo, 0).ShowFilling(root, 0);
    EXPECT_FALSE(pin->IsVisible());
    eStuffObject(Find("pin"), 1, ammo, 1).ShowFilling(root, 0);
    EXPECT_TRUE(pin->IsVisible());
}

// A kind naming a billion filling slots shows the bones its tree has, at
// once, as the slot-by-slot walk would have (after a billion lookups).
TEST_F(StuffObject, ShowFillingOfAHugeFillingCostsTheBonesNotTheSlots)
{
    eBone root;
    std::vector<eBone*> bones;
    for (const char* name : {"bullet00", "bullet07", "bullet99", "bullet100", "bullet5", "bullet999999999"}) {
        bones.push_back(new eBone());
        bones.back()->SetNameTag(eTag(name));
        bones.back()->SetParent(&root);
        bones.back()->SetVisibilityRecursive(false);
    }
    // Slots from index 999999990: index i sits in slot (i - start) mod 1e9.
    eStuffObject(Find("belt"), 1, ammo, 12).ShowFilling(root, 999999990);
    std::vector<bool> shown;
    for (eBone* bone : bones)
        shown.push_back(bone->IsVisible());
    // 999999999 is slot 9, 00 slot 10, 07 slot 17, 99 and 100 far beyond 12;
    // "bullet5" is no slot's name (two digits are written).
    EXPECT_EQ(shown, (std::vector<bool>{true, false, false, false, false, true}));
}

// The fuzz target's kept inputs, each read to its end or to its data error.
TEST_F(StuffObject, KeptFuzzInputsAreHandled)
{
    Stuff::UnloadAll();
    int replayed = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(TARRINE_FIXTURES_DIR) / "stuffobject_fuzz")) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        StuffObjectFuzz::Run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        EXPECT_TRUE(Stuff::Registered().empty()) << entry.path();
        ++replayed;
    }
    EXPECT_GE(replayed, 5);
}

// The byte form's amounts at and past both ends of sixteen bits: what does
// not fit is the nearest amount that does, and an amount of 0 or less is the
// empty pair (reading it keeps what the value held).
TEST_F(StuffObject, ByteFormAmountsAtTheEndsOfSixteenBits)
{
    const struct
    {
        int32_t amount;
        bool empty;
        int32_t back;
        bool warns;
    } cases[] = {
        {1, false, 1, false},         {65535, false, 65535, false}, {65536, false, 65535, true},
        {70000, false, 65535, true},  {0, true, 0, false},          {-1, true, 0, true},
        {-70000, true, 0, true},
    };
    for (const auto& c : cases) {
        TestSupport::LogCapture log;
        const std::string bytes = Bytes(eStuffObject(ammo, c.amount));
        EXPECT_EQ(bytes.size() == 2, c.empty) << c.amount << ": two empty names and nothing more";
        const eStuffObject back = FromBytes(bytes, eStuffObject(mag, 9));
        EXPECT_EQ(back.stuff, c.empty ? mag : ammo) << c.amount;
        EXPECT_EQ(back.amount, c.empty ? 9 : c.back) << c.amount;
        EXPECT_EQ(log.Contains("clamped"), c.warns) << c.amount;
    }
}
