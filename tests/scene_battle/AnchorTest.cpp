// Anchors on entities of a running scene: positions after the entity went,
// volumes, equality, the binary form's sizes and its bad records, the text
// form with a missing entity; the kept fuzz inputs replayed.
#include "SceneFixture.h"

#include "data/eSDLWriter.h"
#include "entity/eAnchor.h"
#include "entity/eEntity.h"
#include "entity/eEntitySpawn.h"
#include "io/eIOStreamMemory.h"
#include "tests/fuzz/AnchorFuzzBody.h"

#include <cstdio>
#include <iterator>
#include <memory>

using namespace SceneTest;

namespace {

// The volume sits 30 above the bone, so an anchor on "top" can be told from one on the entity by
// its z alone.
const char kPost[] = R"({game_entity {Skeleton {Bone "b"}} {Volume "top" {Bone "b"} {Box 10 10 10} {Position 0 0 30}}})";

class eAnchorTest : public eSceneFixture
{
protected:
    void SetUp() override
    {
        eSceneFixture::SetUp();
        Put("/entity/t/post.def", kPost);
        Start("");
    }
    static eEntity* Spawn(const Vector3& at) { return eEntitySpawn("post").SetPosition(at).Spawn(); }
};

TEST_F(eAnchorTest, AnEntityAnchorFallsBackToItsPointWhenTheEntityGoes)
{
    eEntity* post = Spawn(Vector3(10, 20, 0));
    ASSERT_NE(post, nullptr);
    eAnchor anchor;
    anchor.SetEntity(post, eTag());
    EXPECT_EQ(anchor.GetPosition(), Vector3(10, 20, 0));
    // The anchor is not told of this move, so the next check passes only if it asks the living
    // entity for its position each time.
    post->Placement().T = Vector3(40, 50, 0);
    EXPECT_EQ(anchor.GetPosition(), Vector3(40, 50, 0));
    EXPECT_EQ(anchor.GetActor(), nullptr);
    post->Destroy(1);
    Scene().RemoveDeadEntities();
    EXPECT_EQ(anchor.GetEntity(), nullptr);
    EXPECT_EQ(anchor.GetKind(), eAnchor::KindEntity);
    // The fallback is the point kept by SetEntity, (10, 20, 0), and not the entity's last
    // position, (40, 50, 0).
    EXPECT_EQ(anchor.GetPosition(), Vector3(10, 20, 0));
}

TEST_F(eAnchorTest, AVolumeNameAnswersTheVolumeOrElseTheEntity)
{
    eEntity* post = Spawn(Vector3(10, 20, 0));
    ASSERT_NE(post, nullptr);
    eAnchor top, missing;
    top.SetEntity(post, eTag("top"));
    // A name that matches no volume is accepted here; it shows only later, when GetVolume answers
    // null and the position is the entity's own.
    missing.SetEntity(post, eTag("nothing"));
    ASSERT_NE(top.GetVolume(), nullptr);
    EXPECT_NEAR(top.GetPosition().z, 30.0f, 1e-4f);
    EXPECT_EQ(missing.GetVolume(), nullptr);
    EXPECT_EQ(missing.GetPosition(), Vector3(10, 20, 0));
}

TEST_F(eAnchorTest, EqualityByKind)
{
    eEntity* post = Spawn(Vector3(10, 20, 0));
    eAnchor a, b;
    EXPECT_TRUE(a.Equals(b));
    a.SetPoint(Vector3(1, 2, 3));
    b.SetPoint(Vector3(1, 2, 3));
    EXPECT_TRUE(a.Equals(b));
    // Same point, different second point: not equal.
    IO::eMemoryStream stream;
    // SetPoint takes a single position, so a differing second point is brought in through the
    // binary form: the kind byte 1, then the point and the second point as three floats each.
    stream.WriteU8(1);
    for (float v : {1.0f, 2.0f, 3.0f, 9.0f, 9.0f, 9.0f})
        stream.WriteFloat(v);
    stream.Seek(0, 0);
    b.Read(stream);
    EXPECT_FALSE(a.Equals(b));
    a.SetEntity(post, eTag());
    // Both setters must give the same anchor when entity, point and volume name agree. The two
    // cases after it change one thing each: first the name, then the kind with the same
    // coordinates.
    b.SetEntityPoint(Vector3(10, 20, 0), post, eTag());
    EXPECT_TRUE(a.Equals(b));
    b.SetEntityPoint(Vector3(10, 20, 0), post, eTag("top"));
    EXPECT_FALSE(a.Equals(b));
    b.SetPoint(Vector3(10, 20, 0));
    EXPECT_FALSE(a.Equals(b));
}

TEST_F(eAnchorTest, TheBinaryFormRoundTripsWithItsSizes)
{
    eEntity* post = Spawn(Vector3(10, 20, 0));
    ASSERT_NE(post, nullptr);
    struct Case
    {
        eAnchor anchor;
        uint64_t size;
    };
    // A record is the kind byte and two points of 12 bytes each, 25 in all. An entity anchor adds
    // a two-byte id and one byte for the name's length, 28, and the name "top" adds three more,
    // 31. The untouched anchor in the first case still writes both points.
    Case cases[4];
    cases[1].anchor.SetPoint(Vector3(1, 2, 3));
    cases[1].size = 25;
    cases[2].anchor.SetEntity(post, eTag());
    cases[2].size = 28;
    cases[3].anchor.SetEntity(post, eTag("top"));
    cases[3].size = 31;
    cases[0].size = 25;
    for (const Case& c : cases) {
        IO::eMemoryStream stream;
        c.anchor.Write(stream);
        EXPECT_EQ(stream.Size(), c.size) << c.anchor.GetKind();
        stream.Seek(0, 0);
        eAnchor back;
        back.Read(stream);
        EXPECT_TRUE(back.Equals(c.anchor)) << c.anchor.GetKind();
        EXPECT_EQ(back.GetSecondPoint(), c.anchor.GetSecondPoint());
    }
    // A gone entity writes 0xffff and reads back as a kind 2 without a link.
    eAnchor gone = cases[2].anchor;
    post->Destroy(1);
    Scene().RemoveDeadEntities();
    IO::eMemoryStream stream;
    gone.Write(stream);
    EXPECT_EQ(stream.GetData()[1], 0xff);
    EXPECT_EQ(stream.GetData()[2], 0xff);
    stream.Seek(0, 0);
    eAnchor back;
    back.Read(stream);
    EXPECT_EQ(back.GetKind(), eAnchor::KindEntity);
    EXPECT_EQ(back.GetEntity(), nullptr);
    // The points are written for an entity anchor as well, so the position survives even though
    // the id no longer leads anywhere.
    EXPECT_EQ(back.GetPosition(), Vector3(10, 20, 0));
}

TEST_F(eAnchorTest, BadBinaryRecordsAreErrorsNamingTheSource)
{
    struct Case
    {
        std::vector<uint8_t> bytes;
        const char* error;
    };
    const std::vector<uint8_t> points(24, 0);
    std::vector<Case> cases = {
        {{3}, "unknown kind"},
        {{2, 0xff, 0xff, 9, 'a', 'b'}, "volume name longer than the record"},
        {{2, 0xff, 0xff, 255, 0xff, 0xff, 0xff, 'a'}, "volume name longer than the record"},
        {{2, 0xff}, "entity id cut short"},
        {{1, 0, 0, 0}, "points cut short"},
        {{}, "no kind"},
    };
    // The source name given to Read has to appear in the message just before the reason, so that a
    // bad record can be traced to where it came from. In the last case the stream has length 0 and
    // even the kind byte is absent.
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = c.bytes;
        IO::eBufferStream stream(bytes.data(), uint32_t(bytes.size()), int64_t(bytes.size()));
        eAnchor anchor;
        EXPECT_FATAL(anchor.Read(stream, "command record"), std::string("command record: ") + c.error);
    }
}

TEST_F(eAnchorTest, TheTextFormWritesAGoneEntityAsFfff)
{
    eEntity* post = Spawn(Vector3(10, 20, 0));
    ASSERT_NE(post, nullptr);
    eAnchor anchor;
    anchor.SetEntity(post, eTag("top"));
    post->Destroy(1);
    Scene().RemoveDeadEntities();
    IO::eMemoryStream out;
    {
        eSDLWriter writer(out);
        anchor.Save(writer);
    }
    const std::string text(reinterpret_cast<const char*>(out.GetData()), size_t(out.GetLength()));
    EXPECT_NE(text.find("0xffff"), std::string::npos) << text;
    eSDLReader reader(std::make_shared<const std::string>(text));
    eAnchor back;
    back.Load(reader);
    EXPECT_EQ(back.GetKind(), eAnchor::KindEntity);
    EXPECT_EQ(back.GetEntity(), nullptr);
    // Losing the entity costs only the link: the volume name and the kept point come back from the
    // text unchanged.
    EXPECT_EQ(back.GetVolumeName(), eTag("top"));
    EXPECT_EQ(back.GetPoint(), Vector3(10, 20, 0));
}

TEST_F(eAnchorTest, TheTextFormResolvesALiveEntityAndRefusesAnUnknownKind)
{
    // A second post stands elsewhere, so loading must pick the right entity by its id and cannot
    // pass by finding the only one there is.
    Spawn(Vector3(1, 2, 0));
    eEntity* post = Spawn(Vector3(10, 20, 0));
    ASSERT_NE(post, nullptr);
    eAnchor anchor;
    anchor.SetEntity(post, eTag("top"));
    IO::eMemoryStream out;
    {
        eSDLWriter writer(out);
        anchor.Save(writer);
    }
    eSDLReader reader(std::make_shared<const std::string>(
        std::string(reinterpret_cast<const char*>(out.GetData()), size_t(out.GetLength()))));
    eAnchor back;
    back.Load(reader);
    EXPECT_EQ(back.GetEntity(), post);
    EXPECT_TRUE(back.Equals(anchor));

    // The kinds run from 0 to 2, so these try the first value past the end, a negative one and one
    // far outside. The six numbers after each are well formed, which leaves the kind as the only
    // reason to refuse.
    for (const char* text : {"3 1 2 3 4 5 6", "-1 1 2 3 4 5 6", "7 0 0 0 0 0 0"}) {
        eSDLReader bad(std::make_shared<const std::string>(text));
        eAnchor none;
        EXPECT_FATAL(none.Load(bad), "unknown kind");
    }
}

// Each of these once kept its low 16 (or 32) bits and named the live entity
// whose id those bits are.
TEST_F(eAnchorTest, TheTextFormRefusesAnIdNoEntityHolds)
{
    eEntity* post = Spawn(Vector3(10, 20, 0));
    ASSERT_NE(post, nullptr);
    const uint64_t id = uint16_t(post->GetSlotId());
    auto hex = [](uint64_t value) {
        char text[24];
        std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
        return std::string(text);
    };
    // With an id of 5 these are 0x10005, -65531, 0x100000005 and 65541, whose low 16 bits are all
    // 5. The last, -1, would turn into 0xffff if cut to 16 bits and pass for no entity.
    for (const std::string& number : {hex(id + 0x10000), std::to_string(int64_t(id) - 65536), hex(id + 0x100000000ull),
                                      std::to_string(id + 0x10000), std::string("-1")}) {
        SCOPED_TRACE(number);
        eSDLReader bad(std::make_shared<const std::string>("2 " + number + " \"\" 1 2 3 4 5 6"));
        eAnchor none;
        EXPECT_FATAL(none.Load(bad), "bad anchor record: entity id out of range");
    }
    // The ends of the range still read: 0xffff is no entity.
    for (const std::string& number : {hex(id), std::to_string(id), std::string("0xffff"), std::string("65535")}) {
        SCOPED_TRACE(number);
        eSDLReader good(std::make_shared<const std::string>("2 " + number + " \"\" 1 2 3 4 5 6"));
        eAnchor back;
        back.Load(good);
        // The conditional binds looser than the || before it: the two spellings of 0xffff expect
        // null, and the live id, in hex or decimal, expects the post.
        EXPECT_EQ(back.GetEntity(), number.find("ff") != std::string::npos || number == "65535" ? nullptr : post);
    }
}

TEST_F(eAnchorTest, ARecordCutAtAnyByteIsAnErrorNeverAWildRead)
{
    eEntity* post = Spawn(Vector3(10, 20, 0));
    ASSERT_NE(post, nullptr);
    eAnchor anchors[3];
    anchors[0].SetPoint(Vector3(1, 2, 3));
    anchors[1].SetEntity(post, eTag());
    anchors[2].SetEntity(post, eTag("top"));
    for (const eAnchor& anchor : anchors) {
        IO::eMemoryStream whole;
        anchor.Write(whole);
        std::vector<uint8_t> bytes(whole.GetData(), whole.GetData() + whole.Size());
        // The full length is left out because it is a valid record; with sizes 25, 28 and 31 this
        // makes 84 cuts. The bytes past the cut are still in the buffer, so a read that ignored
        // the stream's length would find plausible data and raise no error.
        for (size_t cut = 0; cut < bytes.size(); ++cut) {
            IO::eBufferStream stream(bytes.data(), uint32_t(cut), int64_t(cut));
            SCOPED_TRACE(cut);
            eAnchor back;
            EXPECT_FATAL(back.Read(stream, "cut record"), "bad anchor record in cut record");
        }
    }
}

// Needs no running scene from the fixture, hence the plain TEST. An input passes when Run returns
// normally, as nothing is checked on its result here.
TEST(AnchorFuzzReplay, KeptInputsAreHandled)
{
    int replayed = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(TARRINE_FIXTURES_DIR) / "anchor_fuzz")) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        AnchorFuzz::Run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        ++replayed;
    }
    // The exact count keeps an empty folder from passing unnoticed, so it has to change whenever
    // an input is added or removed.
    EXPECT_EQ(replayed, 5);
}

} // namespace
