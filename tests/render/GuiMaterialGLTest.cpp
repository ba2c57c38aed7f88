// The interface material kinds on the real headless device: a picture of
// the test's own texels drawn as an interface sprite through each kind reads
// back grey (its brightness in every channel), toned (the brightness looked
// up in a toning picture the test made) and cut at Alpharef (a texel shows
// exactly when its alpha is at most the reference); the kinds' shaders go
// and come back with the device callbacks, and a kind drawn while they are
// gone neither fails nor keeps a stale shader.
#include "MaterialFixtures.h"
#include "TestSupport.h"
#include "PipelineGLSupport.h"
#include "ShaderSources.h"

#include "render/images/eBitmapManager.h"
#include "render/eGuiMaterials.h"
#include "render/eLayer.h"
#include "render/ePipeline.h"
#include "render/sprites/eSprite.h"
#include "render/eSpriteMesh.h"
#include "render/eBatchSubmit.h"

#include <cmath>
#include <memory>

using namespace PipelineTest;

namespace {

constexpr int kPicture = 8;

// Every texel different: colours across the range, alpha rising row by row.
uint32_t Texel(int x, int y, bool opaque)
{
    const uint32_t a = opaque ? 255u : uint32_t(y * 32 + x * 4 + (x == 3 ? 1 : 0));
    const uint32_t r = uint32_t(x * 36), g = uint32_t(255 - y * 30), b = uint32_t((x * 53 + y * 71) % 256);
    return a << 24 | r << 16 | g << 8 | b;
}

// The test's toning row: a brightness k becomes (255 - k, k, k / 2).
uint32_t Tone(int k)
{
    return 0xFF000000u | uint32_t(255 - k) << 16 | uint32_t(k) << 8 | uint32_t(k / 2);
}

std::vector<uint8_t> Targa(int width, int height, const std::function<uint32_t(int, int)>& colour)
{
    ImageTest::eTarga t;
    t.width = width;
    t.height = height;
    t.descriptor = 0x20 | 8;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t c = colour(x, y);
            t.pixels.insert(t.pixels.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), uint8_t(c >> 24)});
        }
    return t.Bytes();
}

int Brightness(uint32_t argb)
{
    return int(std::lround(0.299 * (argb >> 16 & 0xFF) + 0.587 * (argb >> 8 & 0xFF) + 0.114 * (argb & 0xFF)));
}

int Difference(uint32_t a, uint32_t b)
{
    int worst = 0;
    for (int shift : {0, 8, 16})
        worst = std::max(worst, std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)));
    return worst;
}

class GuiMaterialGL : public GLPipeline
{
protected:
    void SetUp() override
    {
        GLPipeline::SetUp();
        resources = std::make_unique<RenderTest::eShippedResources>();
        fixtures = std::make_unique<RenderTest::eFixtureFolder>("guimaterial");
        tones = std::make_unique<RenderTest::eFixtureFolder>("guimaterial-tone", "/interface/scene/minimap/");
        fixtures->Write("opaque.tga", Targa(kPicture, kPicture, [](int x, int y) { return Texel(x, y, true); }));
        fixtures->Write("mask.tga", Targa(kPicture, kPicture, [](int x, int y) { return Texel(x, y, false); }));
        tones->Write("sepia.tga", Targa(256, 4, [](int x, int) { return Tone(x); }));
        BitmapManager::RegisterBitmapManager();
        Render::CreateSpriteMeshes();
        Render::InstallBatchSubmitters();
        Render::RegisterMinimapMaterial();
        LookStraightDown(kSide);
        Render::NotifyMaterialKinds(true);
    }
    void TearDown() override
    {
        Render::NotifyMaterialKinds(false);
        Render::ReleaseMinimapMaterial();
        BitmapManager::ReleaseBitmapManager();
        Render::RemoveBatchSubmitters();
        Render::ReleaseSpriteMeshes();
        tones.reset();
        fixtures.reset();
        resources.reset();
        GLPipeline::TearDown();
    }

    eSprite* Sprite(const std::string& kind, const std::string& picture, int alphaRef = 127)
    {
        const std::string text = "{material \"" + kind + "\"\n\t{Diffuse \"/guimaterial/" + picture +
                                 "\"}\n\t{Blend BLEND}\n\t{Alpharef " + std::to_string(alphaRef) + "}\n}\n";
        const std::string path = fixtures->Write(kind + std::to_string(alphaRef) + ".mtl", text);
        eSprite* sprite = Keep(new eSprite());
        sprite->Load(path, eSprite::kInterfaceKind, 0);
        return sprite;
    }
    std::vector<uint32_t> Frame(eSprite* sprite)
    {
        PrepareFramePipeline();
        if (sprite)
            sprite->DrawAt(&GetFramePipeline(), Render::LayerDialog, {0, 0});
        DrawFramePipeline();
        return ReadBack();
    }
    static uint32_t At(const std::vector<uint32_t>& pixels, int x, int y) { return pixels[size_t(y) * kSide + size_t(x)]; }
    // Each texel of the opaque picture as its brightness's tone in the test's toning row.
    static void ExpectToned(const std::vector<uint32_t>& pixels)
    {
        for (int y = 0; y < kPicture; ++y)
            for (int x = 0; x < kPicture; ++x) {
                // The brightness may round one step either way on the device.
                const int k = Brightness(Texel(x, y, true));
                int best = 255;
                for (int d = -1; d <= 1; ++d)
                    best = std::min(best, Difference(At(pixels, x, y), Tone(std::clamp(k + d, 0, 255))));
                EXPECT_LE(best, 1) << x << "," << y << std::hex << " " << At(pixels, x, y);
            }
    }

    std::unique_ptr<RenderTest::eShippedResources> resources;
    std::unique_ptr<RenderTest::eFixtureFolder> fixtures;
    std::unique_ptr<RenderTest::eFixtureFolder> tones;
};

} // namespace

TEST_F(GuiMaterialGL, GrayscaleShowsEachTexelsBrightnessInEveryChannel)
{
    const std::vector<uint32_t> pixels = Frame(Sprite("gui.grayscale", "opaque"));
    for (int y = 0; y < kPicture; ++y)
        for (int x = 0; x < kPicture; ++x) {
            const int k = Brightness(Texel(x, y, true));
            const uint32_t grey = 0xFF000000u | uint32_t(k) * 0x010101u;
            EXPECT_LE(Difference(At(pixels, x, y), grey), 1) << x << "," << y << std::hex << " " << At(pixels, x, y);
        }
}

TEST_F(GuiMaterialGL, SepiaLooksTheBrightnessUpInTheToningPicture)
{
    const std::vector<uint32_t> pixels = Frame(Sprite("gui.sepia", "opaque"));
    ExpectToned(pixels);
    // Nothing of the test's picture outside it.
    const std::vector<uint32_t> empty = Frame(nullptr);
    EXPECT_EQ(At(pixels, kPicture + 2, 2), At(empty, kPicture + 2, 2));
}

TEST_F(GuiMaterialGL, ProgressShowsTheTexelsWhoseAlphaIsAtMostAlpharef)
{
    const uint32_t background = At(Frame(nullptr), 1, 1);
    for (int alphaRef : {0, 99, 100, 101, 255}) {
        SCOPED_TRACE(alphaRef);
        const std::vector<uint32_t> pixels = Frame(Sprite("gui.progress", "mask", alphaRef));
        int shown = 0;
        for (int y = 0; y < kPicture; ++y)
            for (int x = 0; x < kPicture; ++x) {
                const uint32_t texel = Texel(x, y, false);
                const bool show = int(texel >> 24) <= alphaRef;
                shown += show;
                EXPECT_LE(Difference(At(pixels, x, y), show ? texel : background), 1)
                    << x << "," << y << " alpha " << (texel >> 24) << std::hex << " " << At(pixels, x, y);
            }
        if (alphaRef == 0) {
            EXPECT_EQ(shown, 1); // only the texel of alpha 0
        } else if (alphaRef == 255) {
            EXPECT_EQ(shown, kPicture * kPicture);
        }
    }
}

TEST_F(GuiMaterialGL, MinimapDrawsThePictureThroughItsShaderAtTheSpritesOpacity)
{
    const uint32_t background = At(Frame(nullptr), 1, 1);
    eSprite* sprite = Sprite("gui.minimap", "opaque");
    EXPECT_EQ(Render::GuiPixelShader(3), nullptr) << "loaded at the first draw";
    const std::vector<uint32_t> pixels = Frame(sprite);
    EXPECT_NE(Render::GuiPixelShader(3), nullptr);
    for (int y = 0; y < kPicture; ++y)
        for (int x = 0; x < kPicture; ++x)
            EXPECT_LE(Difference(At(pixels, x, y), Texel(x, y, true)), 1) << x << "," << y;
    // Half opacity in the vertex colour: half the picture over the background.
    sprite->SetColor(0x80FFFFFFu);
    const std::vector<uint32_t> half = Frame(sprite);
    for (int shift : {0, 8, 16}) {
        const int texel = int(Texel(3, 5, true) >> shift & 0xFF), under = int(background >> shift & 0xFF);
        const int expected = (texel * 128 + under * 127) / 255;
        EXPECT_LE(std::abs(int(At(half, 3, 5) >> shift & 0xFF) - expected), 2) << shift;
    }
}

TEST_F(GuiMaterialGL, TheShadersGoAndComeBackWithTheDeviceCallbacks)
{
    eSprite* sprites[3] = {Sprite("gui.progress", "mask"), Sprite("gui.grayscale", "opaque"),
                           Sprite("gui.sepia", "opaque")};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Render::GuiPixelShader(i), nullptr) << "loaded at the first draw " << i;
        Frame(sprites[i]);
        EXPECT_NE(Render::GuiPixelShader(i), nullptr) << i;
    }
    // Released twice (the device's release calls the callbacks, then the kind tables): nothing left, nothing fails.
    Render::NotifyMaterialKinds(false);
    Render::ReleaseMaterialShaders();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Render::GuiPixelShader(i), nullptr) << i;
    // Drawn meanwhile: no shader of its own is loaded, none stale is set.
    Frame(sprites[1]);
    EXPECT_EQ(Render::GuiPixelShader(1), nullptr);
    // Made again (also twice): the shaders come back and work as before.
    Render::NotifyMaterialKinds(true);
    Render::NotifyMaterialKinds(true);
    const std::vector<uint32_t> pixels = Frame(sprites[1]);
    EXPECT_NE(Render::GuiPixelShader(1), nullptr);
    const int k = Brightness(Texel(5, 2, true));
    EXPECT_LE(Difference(At(pixels, 5, 2), 0xFF000000u | uint32_t(k) * 0x010101u), 1);
}

TEST_F(GuiMaterialGL, AShaderMissingFromTheEffectIsTheRenderersFatalError)
{
    // An effect "gui" without the grey entry, served in place of the shipped one.
    RenderTest::eFixtureFolder shaders("guimaterial-shader", "/shader/");
    shaders.Write("gui.fx", "void ProgressPS() { out_Target0 = vec4(1.0); }\n");
    EXPECT_FATAL(Frame(Sprite("gui.grayscale", "opaque")), "No pixel shader 'GrayscalePS' in effect 'gui'");
}

TEST_F(GuiMaterialGL, ASepiaMaterialKeepsItsToningPictureThroughACopy)
{
    eRefPtr<Render::eMaterial> made = eRefPtr<Render::eMaterial>::Adopt(Render::eMaterial::Create("GUI.Sepia"));
    auto* sepia = dynamic_cast<Render::eMaterialSepia*>(made.Get());
    ASSERT_NE(sepia, nullptr);
    ASSERT_NE(sepia->GetBitmap(1), nullptr);
    EXPECT_EQ(sepia->GetBitmap(1)->GetName(), Render::eMaterialSepia::kTonePicture);
    eRefPtr<Render::eMaterial> copy =
        eRefPtr<Render::eMaterial>::Adopt(static_cast<Render::eMaterial*>(made->CreateEmpty()));
    copy->CopyFrom(*made, 0);
    EXPECT_EQ(copy->GetBitmap(1), sepia->GetBitmap(1));
}

TEST_F(GuiMaterialGL, SepiaReadsTheToningPicturesOwnRowEvenWhenItCarriesMipLevels)
{
    // A toning picture with levels of its own (a DDS): the top level is the
    // test's row, every smaller level magenta. A brightness that jumps from
    // pixel to pixel must still read the top level.
    ImageTest::eDDS dds = ImageTest::MaskedDDS(256, 4, 32, ImageTest::kArgbMasks);
    dds.mips = 9;
    dds.caps = 0x401008;
    uint32_t width = 256, height = 4;
    for (uint32_t level = 0; level < dds.mips; ++level) {
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) {
                const uint32_t c = level == 0 ? Tone(int(x)) : 0xFFFF00FFu;
                dds.data.insert(dds.data.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), uint8_t(c >> 24)});
            }
        width = std::max(1u, width / 2);
        height = std::max(1u, height / 2);
    }
    tones->Write("sepia_levels.dds", dds.Bytes());
    tones->Write("sepia.ebm", "{bitmap {Frame \"sepia_levels.dds\"}}");
    ExpectToned(Frame(Sprite("gui.sepia", "opaque")));
}
