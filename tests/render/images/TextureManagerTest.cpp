// The texture manager on the recording device: quality presets admitted by
// the video memory and their levels by name prefix, the texture map, common
// texture sets packed into shared (compressed) textures and given back, the
// '#' aliases of the texture names, and the fatal errors of broken files.
#include "tests/render/TextureFixture.h"
#include "TestSupport.h"

#include "core/eConsoleVar.h"
#include "core/eEventDispatcher.h"
#include "core/eEventable.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "io/eStorage.h"
#include "io/resource/eResource.h"
#include "platform/gfx/eRecordingDevice.h"
#include "render/images/eBitmap.h"
#include "render/images/eBitmapManager.h"
#include "render/eRenderDevice.h"
#include "render/eSurface.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

namespace {

using namespace ImageTest;
using BitmapRef = eRefPtr<eBitmap>;
namespace BM = BitmapManager;

// Unsigned 32-bit, so larger products need a 64-bit factor: 5000 * kMB exceeds 32 bits, hence the
// ull literals.
constexpr uint32_t kMB = 1u << 20;

// Engine event 1072 as it arrives: its parameter b (0 before a set, 1 after).
struct eCommonTextureEvents : eEventable
{
    // Subscribing happens on construction, so the object has to exist before the load whose events
    // it records.
    eCommonTextureEvents() { Subscribe(BM::kEventCommonTextures); }
    void OnEvent(eEventMessage& message) override
    {
        seen.push_back(int(message.b));
        // The group count is taken while the event is being delivered, which shows whether the
        // groups already existed at that moment.
        groupsWhenSeen.push_back(int(BM::CommonTextures().size()));
    }
    std::vector<int> seen;
    std::vector<int> groupsWhenSeen;
};

class TextureManager : public RenderTest::eTextureTest
{
protected:
    TextureManager() : eTextureTest("texturemanager") {}
    void SetUp() override
    {
        // The base fixture comes up first and goes down last, so the manager is registered and
        // released while the base's set-up is in place.
        eTextureTest::SetUp();
        Core::eConsoleVar::ResetValues();
        BM::RegisterBitmapManager();
        Render::SetFilterLevel(1);
    }
    void TearDown() override
    {
        BM::ReleaseBitmapManager();
        // One test switches compression off. The variable is global to the program, so its default
        // is put back for whatever runs next.
        BM::r_compressCommonTexture.value = BM::r_compressCommonTexture.Default();
        Render::SetFilterLevel(0);
        eEventDispatcher::Instance().Reset();
        eTextureTest::TearDown();
    }

    // Wraps the blocks in the file's outer element, writes the file and loads it for a card with
    // the given bytes of video memory. Each load replaces the previous list of presets, so a test
    // can call this repeatedly.
    void Presets(const std::string& blocks, uint64_t memory)
    {
        PutText("/texture/texturequality", "{texturequality " + blocks + "}");
        BM::LoadQualityPresets(memory);
    }
    // The current preset is null when none was admitted; the placeholder text lets such cases be
    // compared like the others.
    static std::string CurrentName() { return BM::GetCurrentPreset() ? BM::GetCurrentPreset()->name : "(none)"; }
    static BitmapRef Get(const std::string& name) { return BitmapRef::Adopt(Bitmap::Get(name)); }

};

} // namespace

TEST_F(TextureManager, PresetsAreAdmittedBelowTheVideoMemoryAndTheLastIsCurrent)
{
    struct Case
    {
        uint64_t memory;
        std::vector<std::string> admitted;
    } cases[] = {
        {300ull * kMB, {"none", "medium"}},
        {600ull * kMB, {"none", "medium", "large"}},
        {0, {}},
        // Figures compare unsigned: 3 GB is not a negative number.
        {5000ull * kMB, {"none", "medium", "large", "huge"}},
        {2000ull * kMB, {"none", "medium", "large"}},
        // Below, not at: a figure equal to the memory is not admitted.
        {256ull * kMB, {"none"}},
        {256ull * kMB + 1, {"none", "medium"}},
        {1, {"none"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.memory);
        // Admission is a strict comparison, so even a preset with memory 0 is refused when the
        // video memory is 0. The figure 3221225472 would be negative as a signed 32-bit number and
        // would wrongly pass at 2000 MB. Keywords are read in any case, and preset names come back
        // in lower case.
        Presets("{None {memory 0}} {Medium {MEMORY 268435456} {DEFAULT 2}} {large {memory 536870912}} "
                "{huge {memory 3221225472}}",
                c.memory);
        std::vector<std::string> names;
        for (int i = 0; i < BM::GetPresetCount(); ++i)
            names.push_back(BM::GetPreset(i)->name);
        EXPECT_EQ(names, c.admitted);
        EXPECT_EQ(CurrentName(), c.admitted.empty() ? "(none)" : c.admitted.back());
    }
    Presets("{none {memory 0}} {medium {memory 268435456} {default 2}}", 300ull * kMB);
    EXPECT_EQ(BM::GetPreset(1)->defaultLevel, 2);
    EXPECT_EQ(BM::GetPreset(0)->memory, 0u);
    // An index past the end gives null, so callers can probe without knowing the count.
    EXPECT_EQ(BM::GetPreset(2), nullptr);
}

TEST_F(TextureManager, LevelsFollowTheFirstMatchingPrefixInAnyCase)
{
    // File order decides, not the length of the prefix. The empty prefix matches every name, so
    // "/texture/" with level 4 behind it is never reached and "/texture/ground" gets 2.
    // "/interface" lacks the final slash, fails the first prefix and also falls through to 2.
    Presets("{p {default 1} {\"/interface/\" 0} {\"/texture/big\" 3} {\"\" 2} {\"/texture/\" 4}}", kMB);
    const struct
    {
        const char* name;
        int level;
    } cases[] = {
        {"/interface/icons/a", 0}, {"/INTERFACE/x", 0},   {"/texture/bigtree", 3},
        {"/texture/ground", 2},    {"", 2},               {"/interface", 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BM::GetQualityLevel(c.name), c.level) << c.name;
    // With no empty prefix to catch the rest, names without a match get the preset's default
    // level, the empty name included.
    Presets("{p {default 1} {\"/interface/\" 0}}", kMB);
    EXPECT_EQ(BM::GetQualityLevel("/texture/ground"), 1);
    EXPECT_EQ(BM::GetQualityLevel(""), 1);
}

TEST_F(TextureManager, SelectingAnUnknownPresetWarnsAndTakesTheTopOne)
{
    // A preset without a memory figure is admitted here too. Both pass at 1 MB, and "high" is the
    // top one because it stands last.
    Presets("{low {default 2}} {high {memory 100}}", kMB);
    BM::SelectQualityPreset("low");
    EXPECT_EQ(CurrentName(), "low");
    EXPECT_EQ(BM::GetQualityLevel("/texture/a"), 2);
    {
        TestSupport::LogCapture log;
        BM::SelectQualityPreset("Low"); // names match exactly, case included
        EXPECT_TRUE(log.Contains("Texture quality preset 'Low' not found. Using top available quality.", 2));
    }
    EXPECT_EQ(CurrentName(), "high");

    // No preset admitted: silent, none current, nothing dropped.
    Presets("{low {default 2} {memory 10}}", 5);
    // The capture starts after the load, so it covers the selection alone. With no current preset
    // the level is 0, whatever the refused preset's default says.
    TestSupport::LogCapture log;
    BM::SelectQualityPreset("low");
    EXPECT_FALSE(log.Contains("not found"));
    EXPECT_EQ(CurrentName(), "(none)");
    EXPECT_EQ(BM::GetQualityLevel("/texture/a"), 0);
}

TEST_F(TextureManager, UnknownWordsAreFatalAtTheirFileAndLine)
{
    const struct
    {
        const char* file;
        const char* text;
        const char* where;
    } cases[] = {
        {"/texture/texturequality", "{texturequality\n{low {default 1}\n {maximum 2}}}",
         "file \"/texture/texturequality\", line 3"},
        {"/texture/texturemap", "{texturemap {default \"a\"}\n{mop \"x\" \"y\"}}", "file \"/texture/texturemap\", line 2"},
        {"/texture/common.etf", "{textures {alpha alpha_channel\n\n compressed \"/t/a\"}}",
         "file \"/texture/common.etf\", line 3"},
    };
    // The default entry sends the map name "any" to /texture/common.etf, the file broken in the
    // last case.
    PutText("/texture/texturemap", "{texturemap {default \"common\"}}");
    for (const auto& c : cases) {
        PutText(c.file, c.text);
        // The three loads run in sequence, so a case reaches its own file only if the ones before
        // it parse. That is why all three files are made valid again after each case.
        try {
            BM::LoadQualityPresets(kMB);
            BM::LoadTextureMap();
            BM::LoadCommonTextures("any");
            ADD_FAILURE() << c.file;
        } catch (const TestSupport::FatalError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find("unexpected token"), std::string::npos) << what;
            EXPECT_NE(what.find(c.where), std::string::npos) << what;
        }
        PutText("/texture/texturequality", "{texturequality}");
        PutText("/texture/texturemap", "{texturemap {default \"common\"}}");
        PutText("/texture/common.etf", "{textures}");
    }
}

TEST_F(TextureManager, TheMapsSetIsPackedEachImageOnceIntoOneCompressedTexture)
{
    Put("/t/a.tga", SolidTga(16, 16, 0xFFFF0000));
    Put("/t/b.tga", SolidTga(8, 8, 0xFF00FF00));
    Put("/t/shared.tga", SolidTga(16, 8, 0x800000FF));
    // Frame names are relative to the folder of the .ebm file, so both bitmaps refer to
    // /t/shared.tga.
    PutText("/t/one.ebm", "{bitmap {Frame \"shared.tga\"}}");
    PutText("/t/two.ebm", "{bitmap {Frame \"shared.tga\"} {Frame \"b.tga\"}}");
    Put("/t/done.tga", SolidTga(4, 4, 0xFFFFFFFF));
    PutText("/texture/texturemap", "{texturemap {default \"Other\"} {map \"Maps/Demo\" \"Sets/Demo\"}}");
    // The list holds one bitmap twice in different case, a name without a file, and one bitmap
    // that already has a texture. None of these adds a rectangle of its own beyond the single one
    // for a.
    PutText("/texture/sets/demo.etf",
            "{textures {Light \"/T/A\" \"/t/a\" \"/t/missing\" \"/t/one\" \"/t/two\" \"/t/done\"} "
            "{smoke ALPHA_CHANNEL \"/t/b\" \"/t/a\"}}");
    BM::LoadTextureMap();
    // Uploaded before the set is loaded, so packing finds it with a surface already. The extra
    // reference in own keeps that surface alive for the comparison below.
    BitmapRef done = Get("/t/done");
    done->Upload(1, true);
    eRefPtr<eSurface> own(done->GetSurface());

    eCommonTextureEvents events;
    BM::LoadCommonTextures("maps/demo");
    EXPECT_EQ(events.seen, (std::vector<int>{0, 1}));
    EXPECT_EQ(events.groupsWhenSeen, (std::vector<int>{0, 2}));

    const BM::eCommonTexture* light = BM::FindCommonTexture(eTag("light"));
    ASSERT_NE(light, nullptr);
    // a, shared and b: each file once, however many bitmaps and frames use it.
    ASSERT_EQ(light->rects.size(), 3u);
    // The group's words choose the format, not the pixels: shared.tga is half transparent, yet
    // this group has no alpha_channel and gets DXT1, while smoke has it and gets DXT5.
    EXPECT_EQ(light->texture->GetFormat(), Gfx::FMT_DXT1);
    EXPECT_TRUE(light->texture->GetFlags() & eSurface::Compressed);
    EXPECT_GT(light->texture->GetLevelCount(), 1);
    const BM::eCommonTexture* smoke = BM::FindCommonTexture(eTag("SMOKE"));
    ASSERT_NE(smoke, nullptr);
    EXPECT_EQ(smoke->texture->GetFormat(), Gfx::FMT_DXT5);
    // A bitmap of an earlier group is not packed again.
    EXPECT_EQ(smoke->rects.size(), 1u);
    EXPECT_EQ(BM::FindCommonTexture(eTag("other")), nullptr);

    BitmapRef a = Get("/t/a"), one = Get("/t/one"), two = Get("/t/two"), b = Get("/t/b");
    EXPECT_EQ(a->GetSurface(), light->texture);
    EXPECT_TRUE(a->GetFlags() & eBitmap::Common);
    EXPECT_EQ(one->GetFrames()[0].rect, two->GetFrames()[0].rect);
    EXPECT_EQ(two->GetFrames()[1].rect.Width(), 8);
    EXPECT_NE(two->GetFrames()[1].rect, two->GetFrames()[0].rect);
    // The file b.tga was already packed into light as a frame of two, but the bitmap /t/b was not,
    // so it is packed here. Files are shared within a group; across groups it is the bitmap that
    // counts.
    EXPECT_EQ(b->GetSurface(), smoke->texture);
    // An uploaded bitmap keeps its own texture.
    EXPECT_EQ(done->GetSurface(), own.Get());
    EXPECT_FALSE(done->GetFlags() & eBitmap::Common);

    // A bitmap of the group reloaded alone leaves the shared texture as it is.
    const Point2i packed{light->texture->GetWidth(), light->texture->GetHeight()};
    // Uploading this 16 by 16 image into its surface as usual would overwrite the pixels of the
    // other bitmaps, so size and format are compared with those noted before.
    a->Reload();
    EXPECT_EQ(a->GetSurface(), light->texture);
    EXPECT_EQ(Point2i(light->texture->GetWidth(), light->texture->GetHeight()), packed);
    EXPECT_EQ(light->texture->GetFormat(), Gfx::FMT_DXT1);

    // Released: the bitmaps upload textures of their own again.
    eRefPtr<eSurface> shared(light->texture);
    // The light and smoke pointers lead into the list emptied here and must not be used
    // afterwards. The reference in shared keeps the surface itself alive for the checks that
    // follow.
    BM::ReleaseCommonTextures();
    EXPECT_TRUE(BM::CommonTextures().empty());
    EXPECT_EQ(a->GetSurface(), nullptr);
    EXPECT_FALSE(a->GetFlags() & eBitmap::Common);
    a->Upload(1, true);
    ASSERT_NE(a->GetSurface(), nullptr);
    EXPECT_NE(a->GetSurface(), shared.Get());
    EXPECT_EQ(a->GetFrames()[0].rect, (eIntRect{0, 0, 16, 16}));
    // A count of 1 is the test's own reference: neither the manager nor a bitmap still holds the
    // shared texture.
    EXPECT_EQ(shared->GetRefCount(), 1);
}

TEST_F(TextureManager, WithoutCompressionOrForUncompressedGroupsTheTexturesStayPlain)
{
    Put("/t/a.tga", SolidTga(32, 32, 0xFFFF0000));
    Put("/t/b.tga", SolidTga(32, 32, 0xFF00FF00));
    // One preset with default level 1 makes the level of the empty name 1, which halves a
    // reducible group's texture: 32 >> 1 is 16.
    Presets("{low {default 1}}", kMB);
    PutText("/texture/plain.etf", "{textures {kept uncompressed \"/t/a\"} {dropped \"/t/b\"}}");
    BM::r_compressCommonTexture.value = 0;
    BM::ReadCommonTextureFile("/texture/plain.etf");
    const BM::eCommonTexture* kept = BM::FindCommonTexture(eTag("kept"));
    const BM::eCommonTexture* dropped = BM::FindCommonTexture(eTag("dropped"));
    ASSERT_TRUE(kept && dropped);
    EXPECT_EQ(kept->texture->GetFormat(), Gfx::FMT_A8R8G8B8);
    EXPECT_EQ(dropped->texture->GetFormat(), Gfx::FMT_A8R8G8B8);
    // The empty name's level drops one level of the group that may be reduced.
    EXPECT_EQ(kept->texture->GetTextureWidth(), 32);
    EXPECT_EQ(dropped->texture->GetTextureWidth(), 16);
    // The layout keeps the unreduced size although the texture behind it is half as wide.
    EXPECT_EQ(dropped->texture->GetLayoutSize(), Point2i(32, 32));
}

TEST_F(TextureManager, AGroupBeyondTheLargestTextureIsFatal)
{
    // Two images 1500 wide would need 3000 side by side, more than the 2048 limit, so this group
    // fits only with one above the other. The 3000 high and 2049 wide images cannot fit in any
    // arrangement.
    Put("/t/wide.tga", SolidTga(1500, 4, 0xFFFFFFFF));
    Put("/t/wide2.tga", SolidTga(1500, 4, 0xFFFFFFFF));
    Put("/t/tall.tga", SolidTga(4, 3000, 0xFFFFFFFF));
    Put("/t/edge.tga", SolidTga(2048, 4, 0xFFFFFFFF));
    Put("/t/over.tga", SolidTga(2049, 4, 0xFFFFFFFF));
    PutText("/texture/big.etf", "{textures {small \"/t/wide\" \"/t/wide2\"} {edge \"/t/edge\"} {huge \"/t/tall\"}}");
    // Groups are built in file order, and the failing one stands last so that two finished groups
    // exist when the error is raised.
    EXPECT_FATAL(BM::ReadCommonTextureFile("/texture/big.etf"), "Bitmap is too big (group \"huge\" of \"/texture/big.etf\")");
    // The groups before it were built and are given back; 2048 wide still fits.
    EXPECT_NE(BM::FindCommonTexture(eTag("small")), nullptr);
    ASSERT_NE(BM::FindCommonTexture(eTag("edge")), nullptr);
    EXPECT_EQ(BM::FindCommonTexture(eTag("edge"))->texture->GetWidth(), 2048);
    PutText("/texture/over.etf", "{textures {over \"/t/over\"}}");
    EXPECT_FATAL(BM::ReadCommonTextureFile("/texture/over.etf"), "Bitmap is too big (group \"over\"");
    BM::ReleaseCommonTextures();
    EXPECT_EQ(Get("/t/wide")->GetSurface(), nullptr);
}

TEST_F(TextureManager, AliasesJoinFolderSubfolderAndNameAndAreNeverFollowedTwice)
{
    Put("/texture/units/tank/track01.tga", SolidTga(4, 4, 0xFF101010));
    // Keys are joined from folder, subfolder and name, and both keys and values end up in lower
    // case. The outer blocks textures and more feed the same table, so hull joins the other
    // units/tank entries. The bare note is skipped without an entry.
    PutText("/set/textures.set",
            "{textures {\"units\" {\"tank\" {add \"/Texture/Units/Tank/Track01\" \"Track\"} {note} "
            "{add \"/old/path\" \"gun\"} {add \"/texture/units/tank/gun\" \"gun\"}} "
            "{\"/apc/\" {add \"#/units/tank/track\" \"loop\"}}}} "
            "{more {\"units\" {\"tank\" {add \"/texture/x\" \"hull\"}}}}");
    BM::LoadTextureAliases();
    ASSERT_NE(BM::FindAlias("/units/tank/track"), nullptr);
    EXPECT_EQ(*BM::FindAlias("/units/tank/track"), "/texture/units/tank/track01");
    EXPECT_EQ(*BM::FindAlias("/units/tank/gun"), "/texture/units/tank/gun"); // the later entry
    EXPECT_EQ(*BM::FindAlias("/units/tank/hull"), "/texture/x");
    EXPECT_EQ(BM::FindAlias("/units/tank/note"), nullptr);
    // A '/' goes only where the part before does not end in one.
    ASSERT_NE(BM::FindAlias("/units//apc/loop"), nullptr);

    // The '#' marks the name as an alias and is not part of the key; the alias gives the path, and
    // the extension comes from the file that is found.
    EXPECT_EQ(IO::ResolveFileName("#/units/tank/track"), std::optional<std::string>("/texture/units/tank/track01.tga"));
    BitmapRef track = Get("#/units/tank/track");
    EXPECT_FALSE(track->GetFlags() & eBitmap::Missing);
    // A value that is an alias again stays a name of no file: no chain, no loop.
    EXPECT_EQ(IO::ResolveFileName("#/units//apc/loop"), std::nullopt);

    // Unlike the bare note above, an unknown word with a value after it stops the load.
    PutText("/set/textures.set", "{textures {\"units\" {\"tank\" {remark \"x\"}}}}");
    EXPECT_FATAL(BM::LoadTextureAliases(), "unexpected token");
    // Aliases stop resolving once the manager is released. TearDown releases it again, so a second
    // release has to be harmless.
    BM::ReleaseBitmapManager();
    EXPECT_EQ(IO::ResolveFileName("#/units/tank/track"), std::nullopt);
}
