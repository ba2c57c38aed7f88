// Bitmap resources: headers, frames from image files, the checker fallback,
// atlas and per-frame uploads, DDS textures with quality levels, reloads.
#include "tests/render/ImageTestSupport.h"
#include "TestSupport.h"

#include "core/eConsoleVar.h"
#include "data/eSDLWriter.h"
#include "io/eIOStreamMemory.h"
#include "io/eRepository.h"
#include "io/resource/eResource.h"
#include "io/eResourceName.h"
#include "platform/gfx/eGfxDevice.h"
#include "platform/gfx/eRecordingDevice.h"
#include "render/images/eBitmap.h"
#include "render/images/eBitmapManager.h"
#include "render/eRenderDevice.h"
#include "render/eSurface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>

namespace {

using namespace ImageTest;
using BitmapRef = eRefPtr<eBitmap>;

// Each test starts from a scratch folder, an emptied repository and a render device wrapped around
// a recording one. A test writes files through Put or PutText under resource names, obtains a
// bitmap with Get (a name without extension) or Header (an .ebm resource), uploads it and then
// reads frames, flags, surfaces and texels back. DropLevels sets the texture quality that later
// uploads follow. The repository, resource kinds, quality presets and current render device are
// shared by the whole process, which is why SetUp and TearDown have to mirror each other.
class Bitmaps : public Codecs
{
protected:
    // The base set-up runs first and the bitmap kinds are registered after the repository reset,
    // before a test can ask for a resource. Console variables are reset here, so a test that
    // changes one need not restore it for the next test of this fixture.
    void SetUp() override
    {
        Codecs::SetUp();
        folder = TestSupport::ScratchFolder("bitmaps");
        IO::Repository::Reset();
        RegisterResourceKinds();
        Bitmap::RegisterBitmapResources();
        Core::eConsoleVar::ResetValues();
        wrapper = std::make_unique<eRenderDevice>(&device, nullptr);
        SetRenderDevice(wrapper.get());
        Render::SetFilterLevel(1);
    }
    void TearDown() override
    {
        // The repository is emptied while the bitmap kinds and the render device are still in
        // place, so bitmaps it lets go here can still be taken down in the normal way.
        IO::Repository::Reset();
        Bitmap::ReleaseBitmapResources();
        ReleaseResourceKinds();
        BitmapManager::ReleaseBitmapManager();
        // The global pointer is cleared before the wrapper it refers to is destroyed; the other
        // order would leave it dangling for a moment.
        SetRenderDevice(nullptr);
        wrapper.reset();
        Render::SetFilterLevel(0);
        Codecs::TearDown();
    }

    // Writes a resource file ("/a/b.tga") and files it in the repository.
    void Put(const std::string& name, const std::vector<uint8_t>& bytes, const std::string& diskPrefix = "")
    {
        // The leading slash must go, because joining a folder with an absolute path discards the
        // folder. "/t/a.ebm" lands in folder/t/a.ebm; with the prefix "mods/old_units/" the disk
        // path gets longer while the resource name stays the same.
        const std::filesystem::path path = folder / (diskPrefix + name.substr(1));
        std::filesystem::create_directories(path.parent_path());
        // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
        // before the file is registered. Writing the same name again replaces the contents, which
        // the reload test relies on.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    std::streamsize(bytes.size()));
        IO::Repository::RegisterFile(path.string(), IO::RepositoryKey(name));
    }
    void PutText(const std::string& name, const std::string& text)
    {
        Put(name, std::vector<uint8_t>(text.begin(), text.end()));
    }
    // A quality preset that drops the levels from every texture, current.
    void DropLevels(int levels)
    {
        // DropLevels(2) writes "{texturequality {q {default 2}}}". A test may call it repeatedly:
        // the file is replaced and loaded again, and textures made afterwards follow the new
        // number.
        PutText("/texture/texturequality", "{texturequality {q {default " + std::to_string(levels) + "}}}");
        BitmapManager::LoadQualityPresets(1);
    }
    static std::vector<uint8_t> Tga(int width, int height, uint32_t colour) { return SolidTga(width, height, colour); }
    // A w x h A8R8G8B8 DDS of one colour with one level.
    static std::vector<uint8_t> Dds(int width, int height, uint32_t colour)
    {
        eDDS d = MaskedDDS(uint32_t(width), uint32_t(height), 32, kArgbMasks);
        // Bytes go in lowest first, as blue, green, red, alpha, which is how A8R8G8B8 lies in
        // little-endian memory. The colour 0xFF00FF00 becomes 00 FF 00 FF.
        for (int i = 0; i < width * height; ++i)
            d.data.insert(d.data.end(), {uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour >> 16),
                                         uint8_t(colour >> 24)});
        return d.Bytes();
    }
    static BitmapRef Get(const std::string& name) { return BitmapRef::Adopt(Bitmap::Get(name)); }
    static BitmapRef Header(const std::string& name)
    {
        // The cast is unchecked, so the name has to be that of a bitmap header and of no other
        // resource kind.
        return BitmapRef::Adopt(static_cast<eBitmap*>(IO::Repository::GetResource(name)));
    }
    static uint32_t Pixel(eSurface& surface, int x, int y)
    {
        // The surface has to be locked while its data pointer is in use. Rows are found by the
        // pitch, since it may exceed width times four, and a pixel is taken as four bytes, so this
        // suits 32-bit formats only: in a block-compressed surface the offset would mean nothing.
        surface.Lock();
        uint32_t value = 0;
        std::memcpy(&value, surface.GetData() + y * surface.GetPitch() + x * 4, 4);
        surface.Unlock();
        return value;
    }

    std::filesystem::path folder;
    // Declared before the wrapper that holds its address: members are destroyed in reverse order,
    // so the device outlives the wrapper even if TearDown did not run to its end.
    Gfx::eRecordingDevice device;
    std::unique_ptr<eRenderDevice> wrapper;
};

TEST_F(Bitmaps, HeaderKeywordsAndFlags)
{
    // The second frame's own Axis 1 2 is there to be overwritten by the header's later Axis 4 8.
    // The durations 100 and 50 add up to the 150 expected below, and only the frame name without a
    // leading slash is resolved against the header's folder.
    PutText("/t/a.ebm", "{bitmap {Frame \"one.tga\" 100} {Frame \"/x/two.tga\" 50 {Axis 1 2}} {Axis 4 8}\n"
                        "  {Mipmap 0} {Blend Light} {Animation Play Loop} {NoCompression}}");
    BitmapRef a = Header("/t/a.ebm");
    EXPECT_EQ(a->GetName(), "/t/a");
    EXPECT_EQ(a->GetFolder(), "/t/");
    ASSERT_EQ(a->GetFrames().size(), 2u);
    EXPECT_EQ(a->GetFrames()[0].axis, Point2i(4, 8)); // the later Axis reaches every frame
    EXPECT_EQ(a->GetFrames()[1].axis, Point2i(4, 8));
    EXPECT_EQ(a->GetTotalDuration(), 150);
    EXPECT_EQ(a->GetFramePath(0), "/t/one.tga");
    EXPECT_EQ(a->GetFramePath(1), "/x/two.tga");
    EXPECT_EQ(a->GetFlags(), 0x1u | 0x4 | 0x10 | 0x100 | 0x400 | 0x80);

    // Here the header's Axis comes before the frames, so it acts as a default: the first frame
    // replaces it with 7 7 and the second keeps 3 5. Together with the previous header this pins
    // down that the position of Axis in the text matters.
    PutText("/t/b.ebm", "{bitmap {Axis 3 5} {Frame \"f.tga\" {Axis 7 7}} {Frame \"g.tga\"} {Cursor 1} {Blend Alpha}}");
    BitmapRef b = Header("/t/b.ebm");
    EXPECT_EQ(b->GetFrames()[0].axis, Point2i(7, 7));
    EXPECT_EQ(b->GetFrames()[1].axis, Point2i(3, 5)); // copied when declared
    // The listed bits add up to 0xFF, so the whole low byte must be set. Bit 0x80 is expected
    // although the text has no NoCompression; the cursor test depends on that.
    EXPECT_EQ(b->GetFlags() & 0xFF, 0x1u | 0x2 | 0x4 | 0x8 | 0x30 | 0x40 | 0x80);
    EXPECT_EQ(b->GetSurfaceFormat(), 8u | 0x10);
}

TEST_F(Bitmaps, BrokenHeaders)
{
    struct Case
    {
        const char* text;
        const char* message;
    };
    // The cases cover text without its outer brace, a wrong signature, a keyword where it does not
    // belong, a number where a keyword is needed and an unknown keyword. For a wrong signature the
    // message names 'reference' as the expected word, although 'bitmap' would be accepted too.
    const Case cases[] = {
        {"bitmap {Frame \"a.tga\"}", "Not SDL file!"},
        {"{bitmapp {Frame \"a.tga\"}}", "File signature mismatch (read 'bitmapp' instead of 'reference')"},
        {"{bitmap {Frame \"a.tga\" {Loop}}}", "unexpected token"},
        {"{bitmap {Blend Play}}", "unexpected token"},
        {"{bitmap {Blend 3}}", "unexpected token"},
        {"{bitmap {Animation Play Frame}}", "unexpected token"},
        {"{bitmap {Frames \"a.tga\"}}", "unexpected token"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Every case gets a resource name of its own, so nothing left behind by one failed load
        // can answer the next request.
        const std::string name = "/t/bad" + std::to_string(n++) + ".ebm";
        PutText(name, c.text);
        SCOPED_TRACE(c.text);
        EXPECT_FATAL(Header(name), c.message);
    }
}

TEST_F(Bitmaps, HeaderWrittenAndReadBack)
{
    PutText("/t/w.ebm", "{bitmap {Frame \"a.tga\" 40} {Frame \"b.tga\" {Axis 2 2}} {Mipmap 0} {NoCompression 1}"
                        " {Blend Shadow} {Animation Reverse AsyncStart}}");
    BitmapRef w = Header("/t/w.ebm");
    IO::eMemoryStream stream(256);
    {
        // Save writes only the entries, without the surrounding "{bitmap ...}", so the text is
        // wrapped again before it is read back. The writer is closed before the stream is
        // examined, so that all its output is there.
        eSDLWriter writer(stream);
        w->Save(writer, 0);
        writer.Close();
    }
    const std::string text(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    // Filtering and AlphaChannel are written out although the source header never mentions them.
    for (const char* part : {"{Filtering 1}", "{Mipmap 0}", "{AlphaChannel 1}", "{NoCompression 1}", "{Blend Shadow}",
                             "{Animation Reverse AsyncStart}", "{Frame \"a.tga\" 40}", "{Frame \"b.tga\" {Axis 2 2}}"})
        EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;
    // Values left at their defaults stay out of the text: the first frame has no axis and nothing
    // asked for texture animation.
    EXPECT_EQ(text.find("Axis 0 0"), std::string::npos);
    EXPECT_EQ(text.find("TextureAnimation"), std::string::npos);
    PutText("/t/back.ebm", "{bitmap " + text + "}");
    BitmapRef back = Header("/t/back.ebm");
    EXPECT_EQ(back->GetFlags(), w->GetFlags());
    EXPECT_EQ(back->GetFrames().size(), 2u);
    EXPECT_EQ(back->GetFrames()[1].axis, Point2i(2, 2));
}

TEST_F(Bitmaps, NumberedSiblingsBecomeFrames)
{
    // Under /interface/icons/ both "icon01" and "icon_02" join "icon", while "iconx03" has a
    // letter before its number and stays out. For "/interface/a" only the underscored "a_01"
    // joins, and under /texture/ "icon01" is not taken at all.
    for (const char* name : {"/interface/icons/icon.tga", "/interface/icons/icon01.tga", "/interface/icons/icon_02.tga",
                             "/interface/icons/iconx03.tga", "/texture/icon.tga", "/texture/icon01.tga",
                             "/interface/a.tga", "/interface/a01.tga", "/interface/a_01.tga"})
        Put(name, Tga(2, 2, 0xFF000000));
    auto files = [](const BitmapRef& b) {
        std::vector<std::string> names;
        for (const eBitmap::eFrame& f : b->GetFrames())
            names.push_back(f.file);
        return names;
    };
    BitmapRef icon = Get("/interface/icons/icon");
    EXPECT_EQ(icon->GetName(), "/interface/icons/icon");
    EXPECT_EQ(files(icon), (std::vector<std::string>{"/interface/icons/icon.tga", "/interface/icons/icon01.tga",
                                                      "/interface/icons/icon_02.tga"}));
    // No such header was written by the test. Get registers the one it builds, under the image's
    // name with the .ebm extension.
    EXPECT_TRUE(IO::Repository::Exists("/interface/icons/icon.ebm"));
    EXPECT_EQ(files(Get("/texture/icon")), (std::vector<std::string>{"/texture/icon.tga"}));
    EXPECT_EQ(files(Get("/interface/a")), (std::vector<std::string>{"/interface/a.tga", "/interface/a_01.tga"}));
    // The second request finds the registered header: the same bitmap.
    EXPECT_EQ(Get("/interface/icons/icon").Get(), icon.Get());
}

TEST_F(Bitmaps, CheckerStandsInForMissingAndOldTextures)
{
    Put("/texture/common/checker.dds", Dds(4, 4, 0xFF00FF00));
    Put("/texture/old.tga", Tga(2, 2, 0xFF111111), "mods/old_units/");
    // Disk paths of the old resources begin with "mods/old_": file one there relative to the folder.
    IO::Repository::RegisterFile("mods/old_units/texture/old.tga", IO::RepositoryKey("/texture/old.tga"));

    BitmapRef missing = Get("/texture/nothing/here");
    EXPECT_EQ(missing->GetName(), "/texture/nothing/here");
    EXPECT_TRUE(missing->GetFlags() & eBitmap::Missing);
    // Get alone already supplies the surface of a fallback bitmap; no Upload is called here.
    ASSERT_NE(missing->GetSurface(), nullptr);
    EXPECT_EQ(Pixel(*missing->GetSurface(), 1, 1), 0xFF00FF00u);
    BitmapRef again = Get("/texture/other");
    EXPECT_EQ(again->GetSurface(), missing->GetSurface()); // one checker texture
    EXPECT_TRUE(again->GetFlags() & eBitmap::Missing);

    BitmapRef old = Get("/texture/old");
    EXPECT_EQ(old->GetSurface(), missing->GetSurface());
    EXPECT_TRUE(old->GetFlags() & eBitmap::Missing); // the first fallback set it for all

    *Core::eConsoleVar::Find<bool>("dbg_disable_old_textures") = false;
    // With the variable off, the same request yields the frame from the old file instead of the
    // checker. Only the frame list is checked, because the registered disk path is relative and
    // nothing was written there.
    BitmapRef used = Get("/texture/old");
    ASSERT_EQ(used->GetFrames().size(), 1u);
    EXPECT_EQ(used->GetFrames()[0].file, "/texture/old.tga");
}

TEST_F(Bitmaps, FirstFallbackForAnOldTextureClearsTheMissingFlag)
{
    // The same kinds of request as in the test before, but the old texture comes first. The flag
    // is settled by whichever fallback happens first, so the missing texture requested afterwards
    // goes unflagged as well.
    Put("/texture/common/checker.dds", Dds(4, 4, 0xFF00FF00));
    IO::Repository::RegisterFile("mods/old_units/texture/old.tga", IO::RepositoryKey("/texture/old.tga"));
    EXPECT_FALSE(Get("/texture/old")->GetFlags() & eBitmap::Missing);
    EXPECT_FALSE(Get("/texture/gone")->GetFlags() & eBitmap::Missing);
}

TEST_F(Bitmaps, AtlasUploadPacksTheFrames)
{
    Put("/t/f1.tga", Tga(100, 100, 0xFFFF0000));
    Put("/t/f2.tga", Tga(60, 60, 0xFF00FF00));
    Put("/t/f3.tga", Tga(30, 30, 0xFF0000FF));
    PutText("/t/atlas.ebm", "{bitmap {Frame \"f1.tga\"} {Frame \"f2.tga\"} {Frame \"f3.tga\"} {Mipmap 0}}");
    BitmapRef b = Header("/t/atlas.ebm");
    // The three frames take 10000 + 3600 + 900 = 14500 texels, less than the 16384 of a 128 x 128
    // atlas. That size still fails, because the 100 and 60 texel squares need 160 in a row
    // whichever way they are placed.
    b->Upload(1, true);
    eSurface* surface = b->GetSurface();
    ASSERT_NE(surface, nullptr);
    // 14500 texels do not fit 128 x 128; the next candidate by area is 32768.
    EXPECT_EQ(surface->GetWidth() * surface->GetHeight(), 32768);
    const uint32_t colours[3] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
    // Right and bottom are exclusive, so the last texel of a frame is at right - 1, bottom - 1.
    // Two opposite corners in the frame's colour show that the rectangle matches the copied
    // pixels, and the inner loop compares each pair of rectangles once.
    for (int i = 0; i < 3; ++i) {
        const eIntRect& r = b->GetFrames()[size_t(i)].rect;
        EXPECT_EQ(r.Width(), i == 0 ? 100 : i == 1 ? 60 : 30);
        EXPECT_EQ(Pixel(*surface, r.left, r.top), colours[i]);
        EXPECT_EQ(Pixel(*surface, r.right - 1, r.bottom - 1), colours[i]);
        for (int j = 0; j < i; ++j)
            EXPECT_TRUE(Intersection(r, b->GetFrames()[size_t(j)].rect).IsEmpty());
    }
    EXPECT_TRUE(b->GetImages().empty()); // released
    // The first argument of Upload is kept in a bit field of the flags, so shifting the masked
    // bits down gives back the 1 passed above.
    EXPECT_EQ((b->GetFlags() & eBitmap::KindMask) >> eBitmap::KindShift, 1u);
    b->Upload(1, true);
    EXPECT_EQ(b->GetSurface(), surface); // made once

    Put("/t/wide.tga", Tga(3000, 10, 0xFF000000));
    // Both broken bitmaps load as headers without complaint; it is the upload that fails, for a
    // frame that is too wide and for an empty frame list.
    PutText("/t/wide.ebm", "{bitmap {Frame \"wide.tga\"}}");
    EXPECT_FATAL(Header("/t/wide.ebm")->Upload(1, true), "Bitmap '/t/wide' is too big");
    PutText("/t/none.ebm", "{bitmap {Mipmap 0}}");
    EXPECT_FATAL(Header("/t/none.ebm")->Upload(1, true), "No frames in bitmap : \"/t/none\"");
}

TEST_F(Bitmaps, PackerCandidatesAndFrameTimes)
{
    // A 300 x 100 entry needs sides of 512 and 128, each rounded up to a power of two.
    std::vector<eAtlasPacker::eEntry> one = {{{0, 0, 300, 100}, 0}};
    int w = 0, h = 0;
    ASSERT_TRUE(eAtlasPacker::Pack(one, w, h));
    EXPECT_EQ(Point2i(w, h), Point2i(512, 128));
    std::vector<eAtlasPacker::eEntry> square = {{{0, 0, 64, 64}, 0}, {{0, 0, 64, 64}, 1}};
    ASSERT_TRUE(eAtlasPacker::Pack(square, w, h));
    // Two 64 x 64 entries fill 8192 texels exactly, so no gap is left between entries. The product
    // is compared because either 128 x 64 or 64 x 128 would do.
    EXPECT_EQ(w * h, 8192);

    PutText("/t/anim.ebm", "{bitmap {Frame \"a.tga\" 100} {Frame \"b.tga\" 100} {Frame \"c.tga\" 200}}");
    BitmapRef b = Header("/t/anim.ebm");
    // The time is a fraction of the total duration of 400. At 0.5 that is 200, just where the
    // second frame ends and the third begins, and the earlier frame wins. At 1.0 the last frame is
    // returned, not an index past the end.
    EXPECT_EQ(b->FrameAtTime(0.5f), 1);
    EXPECT_EQ(b->FrameAtTime(1.0f), 2);
    EXPECT_EQ(b->FrameAtTime(0.0f), 0);
    PutText("/t/still.ebm", "{bitmap {Mipmap 0}}");
    // A bitmap without frames gives index 0, so a caller cannot take the result as proof that the
    // frame exists.
    EXPECT_EQ(Header("/t/still.ebm")->FrameAtTime(0.7f), 0);
}

TEST_F(Bitmaps, CursorFramesGetTexturesOfTheirOwn)
{
    Put("/t/c1.tga", Tga(8, 8, 0x80FF0000));
    Put("/t/c2.tga", Tga(16, 4, 0x8000FF00));
    PutText("/t/cursor.ebm", "{bitmap {Frame \"c1.tga\"} {Frame \"c2.tga\"} {Cursor 1} {Mipmap 0}}");
    // A quality that drops a level is set on purpose: if cursors followed it, the 16 texel frame
    // would come out 8 wide.
    DropLevels(1);
    BitmapRef b = Header("/t/cursor.ebm");
    b->Upload(1, true);
    ASSERT_NE(b->GetFrameSurfaces(), nullptr);
    ASSERT_EQ(b->GetFrameSurfaces()->size(), 2u);
    eSurface* second = (*b->GetFrameSurfaces())[1];
    EXPECT_EQ(second->GetFormat(), Gfx::FMT_A8R8G8B8);
    EXPECT_EQ(second->GetTextureWidth(), 16); // NoCompression: no level dropped
    EXPECT_TRUE(second->GetFlags() & eSurface::HasAlpha);
    // The rectangle starts at the origin since the frame has a texture to itself. The single
    // shared surface stays null, so code drawing such a bitmap must go through the frame surfaces.
    EXPECT_EQ(b->GetFrames()[1].rect, (eIntRect{0, 0, 16, 4}));
    EXPECT_EQ(Pixel(*second, 15, 3), 0x8000FF00u);
    EXPECT_EQ(b->GetSurface(), nullptr);
}

TEST_F(Bitmaps, ReferenceSharesFramesAndTextures)
{
    Put("/t/base.tga", Tga(4, 4, 0xFFABCDEF));
    // The target is named without extension and relative to the header's folder. No base.ebm
    // exists, so the reference also has to reach a bitmap built straight from base.tga.
    PutText("/t/ref.ebm", "{reference \"base\"}");
    BitmapRef ref = Header("/t/ref.ebm");
    ASSERT_NE(ref->GetReference(), nullptr);
    EXPECT_EQ(ref->GetReference()->GetName(), "/t/base");
    ASSERT_EQ(ref->GetFrames().size(), 1u);
    // Uploading through the reference makes the texture in the target bitmap, and both then return
    // the same surface.
    ref->Upload(1, true);
    ASSERT_NE(ref->GetSurface(), nullptr);
    EXPECT_EQ(ref->GetSurface(), ref->GetReference()->GetSurface());
    PutText("/t/empty.ebm", "{reference \"\"}");
    BitmapRef empty = Header("/t/empty.ebm");
    EXPECT_EQ(empty->GetReference(), nullptr);
    EXPECT_TRUE(empty->GetFrames().empty());
}

TEST_F(Bitmaps, ReferencesThatComeBackAreClearErrors)
{
    PutText("/t/self.ebm", "{reference \"self\"}");
    EXPECT_FATAL(Header("/t/self.ebm"), "Bitmap reference names itself: \"/t/self.ebm\" -> \"/t/self.ebm\"");
    // One name is relative and the other absolute, so the loop is only found when both are
    // resolved to full file names before they are compared. The message lists the whole path of
    // headers back to the first.
    PutText("/t/a.ebm", "{reference \"b\"}");
    PutText("/t/b.ebm", "{reference \"/t/a\"}");
    EXPECT_FATAL(Header("/t/a.ebm"), "Bitmap reference names itself: \"/t/a.ebm\" -> \"/t/b.ebm\" -> \"/t/a.ebm\"");

    // A long chain that ends is fine up to the limit of headers read at once.
    Put("/t/end.tga", Tga(2, 2, 0xFF000000));
    // Header 0 points to the image and each later one to the header before it; the last name is
    // returned, so that loading it opens all of them at once. The prefixes keep the two chains
    // apart, as headers already loaded for the first could shorten the second.
    auto chain = [&](const std::string& prefix, int headers) {
        PutText("/t/" + prefix + "0.ebm", "{reference \"end\"}");
        for (int i = 1; i < headers; ++i)
            PutText("/t/" + prefix + std::to_string(i) + ".ebm",
                    "{reference \"" + prefix + std::to_string(i - 1) + "\"}");
        return "/t/" + prefix + std::to_string(headers - 1) + ".ebm";
    };
    // Reading ok31 nests 32 headers, ok31 down to ok0, which is just allowed; the image at the end
    // does not count. One header more is an error.
    EXPECT_EQ(Header(chain("ok", 32))->GetFrames().size(), 1u);
    EXPECT_FATAL(Header(chain("long", 33)), "Bitmap references nested deeper than 32 files");
}

TEST_F(Bitmaps, ReloadPutsNewPixelsIntoTheSameSurfaces)
{
    Put("/t/r.tga", Tga(4, 4, 0xFF101010));
    PutText("/t/r.ebm", "{bitmap {Frame \"r.tga\"} {Mipmap 0}}");
    BitmapRef b = Header("/t/r.ebm");
    b->Upload(1, true);
    eSurface* surface = b->GetSurface();
    // The extra reference keeps the old surface alive through the reload. Without it a replaced
    // surface could be freed and a new one made at the same address, and the pointer comparison
    // would prove nothing.
    eRefPtr<eSurface> holder = surface;
    Put("/t/r.tga", Tga(4, 4, 0xFF202020));
    b->Reload();
    EXPECT_EQ(b->GetSurface(), surface);
    EXPECT_EQ(Pixel(*holder, 2, 2), 0xFF202020u);

    Put("/t/p1.tga", Tga(4, 4, 0xFF000001));
    Put("/t/p2.tga", Tga(4, 4, 0xFF000002));
    PutText("/t/p.ebm", "{bitmap {Frame \"p1.tga\"} {Frame \"p2.tga\"} {TextureAnimation 1} {Mipmap 0}}");
    BitmapRef p = Header("/t/p.ebm");
    p->Upload(1, true);
    // One frame now stands against two existing surfaces. The reload must notice the mismatch, log
    // it and leave both surfaces alone.
    p->Frames().pop_back(); // the file lost a frame
    TestSupport::LogCapture log;
    p->Reload();
    EXPECT_TRUE(log.Contains("Frame count for '/t/p' changed. Reload failed.", 2));
    EXPECT_EQ(p->GetFrameSurfaces()->size(), 2u);
}

TEST_F(Bitmaps, UncompressedNormalMapsAreReported)
{
    Put("/t/n.tga", Tga(4, 4, 0xFF8080FF));
    PutText("/t/n.ebm", "{bitmap {Frame \"n.tga\"}}");
    BitmapRef b = Header("/t/n.ebm");
    // The header has no keyword for this here, so the bit is set by hand. The upload reports the
    // bitmap and clears the bit, so a further upload would not report it again.
    b->SetFlags(b->GetFlags() | eBitmap::ReportUncompressed);
    TestSupport::LogCapture log;
    b->Upload(1, true);
    EXPECT_TRUE(log.Contains("Uncompressed normal map /t/n", 0));
    EXPECT_FALSE(b->GetFlags() & eBitmap::ReportUncompressed);
}

// DDS files become textures of their own, smaller by the quality level.
class DDSTextures : public Bitmaps
{
protected:
    // Builds a block-compressed file whose bytes are markers, not a picture: level 0 is filled
    // with 1, level 1 with 2 and so on. Reading one byte of a texture level then tells which file
    // level it came from. Any format but DXT1 is counted at 16 bytes a block, which is right for
    // the DXT5 used below.
    static std::vector<uint8_t> Chain(uint32_t format, uint32_t side, uint32_t levels, bool mipCaps)
    {
        eDDS d;
        d.width = d.height = side;
        d.mips = levels;
        d.caps = mipCaps ? 0x401008 : 0x1000;
        d.fourCC = format;
        const int block = format == Gfx::FMT_DXT1 ? 8 : 16;
        uint32_t w = side, h = side;
        for (uint32_t l = 0; l < levels; ++l) {
            // Sides are rounded up to whole 4 x 4 blocks, so a 1 x 1 level still takes one block.
            // A side of 68 gives 17 blocks, or 17 * 17 * 8 = 2312 bytes in DXT1.
            const size_t bytes = size_t(std::max(1u, (w + 3) / 4)) * std::max(1u, (h + 3) / 4) * block;
            d.data.insert(d.data.end(), bytes, uint8_t(l + 1)); // each level's bytes carry its number
            w = std::max(1u, w / 2);
            h = std::max(1u, h / 2);
        }
        return d.Bytes();
    }
    // The first four bytes of a texture level, and the first one alone.
    static uint32_t FirstTexel(eSurface& surface, uint32_t level)
    {
        // The cast is unchecked and holds for plain textures only; the cube map test locks its
        // faces itself. Four bytes are copied, which even a 1 x 1 level has: one A8R8G8B8 texel,
        // or the start of a compressed block.
        auto* texture = static_cast<Gfx::eTexture*>(surface.GetDXTexture());
        Gfx::eLockedRect locked{};
        texture->LockRect(level, &locked, nullptr, Gfx::LOCK_READONLY);
        uint32_t first = 0;
        std::memcpy(&first, locked.pBits, 4);
        texture->UnlockRect(level);
        return first;
    }
    static uint8_t FirstByte(eSurface& surface, uint32_t level) { return uint8_t(FirstTexel(surface, level)); }
};

TEST_F(DDSTextures, QualityLevelsDropTopLevels)
{
    DropLevels(2);
    std::vector<uint8_t> big = Chain(Gfx::FMT_DXT1, 1024, 11, true);
    std::unique_ptr<Bitmap::eImage> image = Open(big, "/t/big.dds");
    eRefPtr<eSurface> texture = eRefPtr<eSurface>::Adopt(image->MakeTexture(true));
    // Two of the eleven levels are dropped, so the real top level goes from 1024 to 256. The
    // surface still reports 1024 x 1024 as its size, and only the description of the device
    // surface shows the reduction.
    EXPECT_EQ(texture->GetLevelCount(), 9);
    Gfx::eSurfaceDesc desc{};
    texture->GetDXSurface()->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 256u);
    EXPECT_EQ(desc.Format, Gfx::FMT_DXT1);
    EXPECT_EQ(Point2i(texture->GetWidth(), texture->GetHeight()), Point2i(1024, 1024));
    EXPECT_EQ(FirstByte(*texture, 0), 3); // the file's third level is on top
    EXPECT_EQ(FirstByte(*texture, 8), 11);

    // Without applying the quality nothing is skipped.
    std::unique_ptr<Bitmap::eImage> full = Open(big, "/t/big.dds");
    EXPECT_EQ(eRefPtr<eSurface>::Adopt(full->MakeTexture(false))->GetLevelCount(), 11);

    // Compressed levels are skipped only while both sides are above 7.
    DropLevels(3);
    std::vector<uint8_t> small = Chain(Gfx::FMT_DXT5, 8, 4, true);
    std::unique_ptr<Bitmap::eImage> smallImage = Open(small, "/t/small.dds");
    eRefPtr<eSurface> smallTexture = eRefPtr<eSurface>::Adopt(smallImage->MakeTexture(true));
    // Three drops are asked for, but 8 x 8 is the only level with both sides above 7. After one
    // drop the top is 4 x 4, which leaves three of the four levels.
    EXPECT_EQ(smallTexture->GetLevelCount(), 3);
    smallTexture->GetDXSurface()->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 4u);
}

TEST_F(DDSTextures, DroppingLevelsOfAReducedTextureFollowsItsRealLevels)
{
    // Reduced by the quality to 64 x 64 while it keeps 256 x 256 as its size.
    DropLevels(2);
    std::vector<uint8_t> file = Chain(Gfx::FMT_DXT1, 256, 9, true);
    std::unique_ptr<Bitmap::eImage> image = Open(file, "/t/reduced.dds");
    eRefPtr<eSurface> texture = eRefPtr<eSurface>::Adopt(image->MakeTexture(true));
    ASSERT_EQ(texture->GetLevelCount(), 7);
    // The texture is the size it really has; its rectangles stay in the pixels of the file's top level.
    EXPECT_EQ(Point2i(texture->GetTextureWidth(), texture->GetTextureHeight()), Point2i(64, 64));
    EXPECT_EQ(texture->GetLayoutSize(), Point2i(256, 256));

    // This drop counts from the 64 x 64 level that is really on top, not from the 256 x 256 the
    // surface reports: the result is 32 x 32 with the file's fourth level first.
    texture->DropMipLevels(1);
    Gfx::eSurfaceDesc desc{};
    texture->GetDXSurface()->GetDesc(&desc);
    EXPECT_EQ(Point2i(int(desc.Width), int(desc.Height)), Point2i(32, 32));
    EXPECT_EQ(texture->GetLevelCount(), 6);
    EXPECT_EQ(FirstByte(*texture, 0), 4); // the file's fourth level
    EXPECT_EQ(FirstByte(*texture, 5), 9);
    EXPECT_EQ(Point2i(texture->GetTextureWidth(), texture->GetTextureHeight()), Point2i(32, 32));
    EXPECT_EQ(texture->GetLayoutSize(), Point2i(256, 256));
    EXPECT_EQ(Point2i(texture->GetWidth(), texture->GetHeight()), Point2i(256, 256));

    // Its real top level is what must stay at least four texels a side.
    texture->DropMipLevels(4);
    // Four levels down from 32 would be 2 texels, so the request is refused as a whole and not cut
    // down to the three levels that would fit. Measured from the reported 256 it would have been
    // let through.
    texture->GetDXSurface()->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 32u);
}

TEST_F(DDSTextures, AReducedTextureOfAnOddSizeShowsAllOfItsPicture)
{
    // 68 texels a side: three levels down the file's 8 x 8 level is on top,
    // in a texture of 8 x 8 that holds the whole picture; the frame's
    // rectangle over the texture's laid-out size (what sprites and texture
    // matrices divide by) covers that whole texture, within the level's
    // rounding down.
    DropLevels(3);
    Put("/t/odd.dds", Chain(Gfx::FMT_DXT1, 68, 7, true));
    BitmapRef odd = Get("/t/odd");
    odd->Upload(1, true);
    const eSurface* texture = odd->GetSurface();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(Point2i(texture->GetTextureWidth(), texture->GetTextureHeight()), Point2i(8, 8));
    const eIntRect frame = odd->GetFrames()[0].rect;
    ASSERT_EQ(frame, (eIntRect{0, 0, 68, 68}));
    // Eight texels doubled three times stand for 64, and 68 / 64 = 1.0625 lies just inside the
    // tolerance. Dividing by the 8 real texels instead would give 8.5.
    EXPECT_NEAR(float(frame.right) / float(texture->GetLayoutSize().x), 1.0f, 0.07f);
    EXPECT_NEAR(float(frame.bottom) / float(texture->GetLayoutSize().y), 1.0f, 0.07f);
}

TEST_F(DDSTextures, WarningsAndDecodedLayouts)
{
    DropLevels(1);
    std::vector<uint8_t> flat = Chain(Gfx::FMT_DXT1, 16, 1, false);
    {
        TestSupport::LogCapture log;
        std::unique_ptr<Bitmap::eImage> image = Open(flat, "/t/flat.dds");
        eRefPtr<eSurface> texture = eRefPtr<eSurface>::Adopt(image->MakeTexture(true));
        EXPECT_TRUE(log.Contains("/t/flat.dds: No MIP levels!", 2));
        EXPECT_EQ(texture->GetLevelCount(), 1);
    }

    // 24-bit pixels the device cannot take as they are: decoded to A8R8G8B8.
    eDDS rgb = MaskedDDS(2, 2, 24, {0xFF0000, 0xFF00, 0xFF, 0});
    // Each row has two pixels of three bytes and two bytes of padding up to 8. Pixel (1, 1) is
    // therefore 10, 11, 12, read as blue, green, red; with no alpha mask the alpha becomes FF,
    // which gives 0xFF0C0B0A.
    rgb.data = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
    std::vector<uint8_t> file = rgb.Bytes();
    TestSupport::LogCapture log;
    std::unique_ptr<Bitmap::eImage> image = Open(file, "/t/rgb.dds");
    eRefPtr<eSurface> texture = eRefPtr<eSurface>::Adopt(image->MakeTexture(true));
    EXPECT_TRUE(log.Contains("/t/rgb.dds: Unsupported DDS pixel format!", 2));
    EXPECT_EQ(texture->GetFormat(), Gfx::FMT_A8R8G8B8);
    EXPECT_EQ(Pixel(*texture, 1, 1), 0xFF0C0B0Au);

    // Channels in another order than the format's: decoded, not taken as they are.
    eDDS abgr = MaskedDDS(2, 2, 32, {0xFF, 0xFF00, 0xFF0000, 0xFF000000});
    // The masks put red in the lowest byte, so 11 22 33 44 decodes to 0x44112233. Copied unchanged
    // it would read 0x44332211.
    abgr.data = {0x11, 0x22, 0x33, 0x44, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    file = abgr.Bytes();
    image = Open(file, "/t/abgr.dds");
    texture = eRefPtr<eSurface>::Adopt(image->MakeTexture(true));
    EXPECT_EQ(Pixel(*texture, 0, 0), 0x44112233u);

    // A cube map: six faces of a cube texture.
    eDDS cube = abgr;
    cube.caps2 = 0x200 | 0xFC00;
    cube.data.clear();
    // The six faces follow one another in the file, 2 x 2 texels each. The layout is inherited
    // from the image above, so the first byte, the face number, is red.
    for (int face = 0; face < 6; ++face)
        for (int i = 0; i < 4; ++i)
            cube.data.insert(cube.data.end(), {uint8_t(face), 0, 0, 0xFF});
    file = cube.Bytes();
    image = Open(file, "/t/cube.dds");
    texture = eRefPtr<eSurface>::Adopt(image->MakeTexture(false));
    EXPECT_EQ(texture->GetDXTexture()->GetType(), Gfx::RTYPE_CUBETEXTURE);
    auto* faces = static_cast<Gfx::eCubeTexture*>(texture->GetDXTexture());
    Gfx::eLockedRect locked{};
    faces->LockRect(5, 0, &locked, nullptr, Gfx::LOCK_READONLY);
    uint32_t v = 0;
    std::memcpy(&v, locked.pBits, 4);
    faces->UnlockRect(5, 0);
    EXPECT_EQ(v, 0xFF050000u); // the face number in the red channel

    // A chain that stops short of its levels.
    std::vector<uint8_t> cut = Chain(Gfx::FMT_DXT1, 64, 7, true);
    // The three smallest levels take 8 bytes each, so cutting 40 removes them and half of the 32
    // byte level for 8 x 8. Opening the file still succeeds; the error comes when the texture is
    // made.
    cut.resize(cut.size() - 40);
    image = Open(cut, "/t/cut.dds");
    EXPECT_FATAL(image->MakeTexture(false), "Image '/t/cut.dds' is truncated");
}

TEST_F(DDSTextures, VolumeTextureTakesTheFirstSliceOfEachLevel)
{
    // 2 x 2 x 2 with two levels: level 0 holds slices 0 and 1, level 1 one 1 x 1 slice.
    eDDS volume = MaskedDDS(2, 2, 32, kArgbMasks);
    volume.mips = 2;
    volume.caps = 0x401008;
    volume.caps2 = 0x200000;
    ImageTest::eBytes pixels;
    // The two slices differ in colour, so taking the wrong one shows up in the checks below.
    for (uint32_t colour : {0xFF000010u, 0xFF000020u})
        for (int i = 0; i < 4; ++i)
            pixels.u32(colour);
    pixels.u32(0xFF000030u);
    volume.data = pixels.v;
    std::vector<uint8_t> file = volume.Bytes();
    // The header's depth field.
    file[4 + 20] = 2;
    std::unique_ptr<Bitmap::eImage> image = Open(file, "/t/volume.dds");
    eRefPtr<eSurface> texture = eRefPtr<eSurface>::Adopt(image->MakeTexture(false));
    ASSERT_EQ(texture->GetLevelCount(), 2);
    EXPECT_EQ(Pixel(*texture, 1, 1), 0xFF000010u);
    // Level 1 starts after both slices of level 0, 2 * 4 * 4 = 32 bytes in. If only the slice that
    // is used were skipped, this would read 0xFF000020 from the second one.
    EXPECT_EQ(FirstTexel(*texture, 1), 0xFF000030u);

    // Every slice must be in the file.
    file.resize(file.size() - 4);
    std::unique_ptr<Bitmap::eImage> cut = Open(file, "/t/volume.dds");
    // The four bytes removed were the single texel of level 1.
    EXPECT_FATAL(cut->MakeTexture(false), "Image '/t/volume.dds' is truncated");
}

TEST_F(DDSTextures, BitmapTakesTheDDSTexture)
{
    Put("/t/d.dds", Chain(Gfx::FMT_DXT1, 64, 7, true));
    DropLevels(1);
    BitmapRef b = Get("/t/d");
    b->Upload(1, true);
    ASSERT_NE(b->GetSurface(), nullptr);
    // One of seven levels is dropped, yet the frame rectangle stays in the 64 x 64 pixels of the
    // file.
    EXPECT_EQ(b->GetSurface()->GetLevelCount(), 6);
    EXPECT_EQ(b->GetFrames()[0].rect, (eIntRect{0, 0, 64, 64}));
    EXPECT_TRUE(b->GetSurface()->GetFlags() & eSurface::HasAlpha);
    // The preload's kind drops nothing.
    BitmapRef c = Get("/t/d");
    // The surface made above has to go first, because Upload keeps one that already exists and the
    // other kind would have no effect.
    c->ReleaseSurfaces();
    c->Upload(0x91, true);
    EXPECT_EQ(c->GetSurface()->GetLevelCount(), 7);
}

} // namespace
