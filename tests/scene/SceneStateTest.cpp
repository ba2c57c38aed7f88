/*
 * Checks what the steps of a scene's life do to engine-wide state: frame skipping, game time,
 * queued mesh changes, common textures and the particle manager. The first test runs
 * BeginSceneInit, EndLoadPhases, BeginSceneDestroy and EndSceneDestroy in that order, and the
 * others look at the globals between such calls to pin down which one clears what. This state
 * outlives a test, so each test resets the quant control before it ends.
 */
#include "animation/eAnimationQueue.h"
#include "animation/eBinaryAnimation.h"
#include "animation/eBoneStateAnimationAction.h"
#include "animation/eView.h"
#include "core/eEngineThreads.h"
#include "core/eQuantControl.h"
#include "core/eTag.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "io/resource/eResource.h"
#include "platform/gfx/eRecordingDevice.h"
#include "render/images/eBitmap.h"
#include "render/images/eBitmapManager.h"
#include "render/images/eImage.h"
#include "render/eRenderDevice.h"
#include "scene/eSceneParticles.h"
#include "scene/eSceneState.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

TEST(SceneLife, CreationAndDestructionStartFramesAndGameTimeAfresh)
{
    eQuantControl& control = eQuantControl::Instance();
    control.Reset();
    Core::ResetEngineThreads();
    using Step = void (*)();
    const struct
    {
        Step step;
        int state;
        bool fresh;
    } steps[] = {
        {&Scene::BeginSceneInit, Scene::Loading, true},
        {&Scene::EndLoadPhases, Scene::Loaded, false},
        {&Scene::BeginSceneDestroy, Scene::Destroying, true},
        {&Scene::EndSceneDestroy, Scene::NoScene, false},
    };
    // Each pass starts with a divisor of 10 and one quant of 20 run, so a step either leaves both
    // alone or resets both. After BeginSceneInit the divisor must be 1 and the time 0; after
    // EndLoadPhases the divisor is still 10 and the time is not 0.
    for (const auto& s : steps) {
        // A waiting dialog left frame skipping on, and a mission ran for a while.
        Core::SetRequestedRenderDivisor(10);
        control.SetQuantPeriod(20);
        control.AdvanceQuant();
        ASSERT_NE(control.GetGameTime(), 0);
        s.step();
        EXPECT_EQ(Scene::GetLifeState(), s.state);
        EXPECT_EQ(Core::GetRequestedRenderDivisor(), s.fresh ? 1 : 10) << s.state;
        EXPECT_EQ(control.GetGameTime() == 0, s.fresh) << s.state;
        control.ResetGameTime();
    }
    Core::ResetEngineThreads();
    control.Reset();
}

TEST(SceneLife, TheEndOfAScenesDestructionDropsItsQueuedMeshChanges)
{
    Animation::ResetAnimationQueue();
    // One frame whose one record carries empty mesh data for bone "a".
    const std::string bytes = std::string("EANM\0\0\3\0FRMS\1\0\0\0BMAP\1\0\0\0\1\0\0\0a", 29) +
                              std::string("FRM2\0\0\1\0\x20\0\0\0\0\0", 14);
    eRefPtr<eBinaryAnimation> file = eRefPtr<eBinaryAnimation>::Adopt(new eBinaryAnimation());
    // The size is 29 + 14 = 43 bytes. The lengths are spelled out above because a string built
    // from a bare literal would end at its first zero byte.
    file->Parse(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    eRefPtr<eView> view = eRefPtr<eView>::Adopt(new eView());
    Bone::QueueMeshAnimation(eTag("wave"), *view, *file, file->GetActions().at(0));
    ASSERT_EQ(Animation::QueuedAnimationUpdates(), 1);
    Scene::BeginSceneDestroy();
    EXPECT_EQ(Animation::QueuedAnimationUpdates(), 1);
    Scene::EndSceneDestroy();
    EXPECT_EQ(Animation::QueuedAnimationUpdates(), 0);
    // The count of 1 is the test's own reference, so the dropped entry left none behind.
    EXPECT_EQ(view->GetRefCount(), 1);
    eQuantControl::Instance().Reset();
    Core::ResetEngineThreads();
}

namespace {
// A 32-bit Targa of one colour, top row first.
std::string SolidTarga(int side, uint32_t argb)
{
    std::string bytes(18, '\0');
    bytes[2] = 2;
    // Only the low bytes of width and height are set, so side must stay below 256.
    bytes[12] = char(side);
    bytes[14] = char(side);
    bytes[16] = 32;
    bytes[17] = char(0x28);
    // Each pixel goes out low byte first: 0xFFFFFF00 becomes 00 FF FF FF, which is blue, green,
    // red, alpha.
    for (int i = 0; i < side * side; ++i)
        for (int shift : {0, 8, 16, 24})
            bytes.push_back(char(argb >> shift));
    return bytes;
}
} // namespace

TEST(SceneLife, TheMapsCommonTexturesComeWithItsLoadAndGoWithTheScene)
{
    const std::filesystem::path folder = TestSupport::ScratchFolder("scenetextures");
    IO::Repository::Reset();
    RegisterResourceKinds();
    Bitmap::RegisterBitmapResources();
    Bitmap::RegisterImageCodecs();
    Gfx::eRecordingDevice device;
    eRenderDevice wrapper(&device, nullptr);
    SetRenderDevice(&wrapper);
    auto put = [&folder](const std::string& name, const std::string& bytes) {
        // The leading slash has to go, since joining a path that starts at the root would discard
        // the folder.
        const std::filesystem::path path = folder / name.substr(1);
        std::filesystem::create_directories(path.parent_path());
        // The temporary stream closes at the end of this statement, so the file is complete before
        // it is registered.
        std::ofstream(path, std::ios::binary) << bytes;
        IO::Repository::RegisterFile(path.string(), IO::RepositoryKey(name));
    };
    put("/texture/fx/spark.tga", SolidTarga(8, 0xFFFFFF00u));
    put("/texture/texturemap", "{texturemap {map \"field\" \"battle\"}}");
    put("/texture/battle.etf", "{textures {sparks \"/texture/fx/spark\"}}");
    put("/set/fxmanager.set", "{fxmanager}");
    BitmapManager::LoadTextureMap();

    Scene::BeginSceneInit();
    Scene::LoadMapTextures("Field");
    const BitmapManager::eCommonTexture* sparks = BitmapManager::FindCommonTexture(eTag("sparks"));
    ASSERT_NE(sparks, nullptr);
    eRefPtr<eBitmap> spark = eRefPtr<eBitmap>::Adopt(Bitmap::Get("/texture/fx/spark"));
    // The bitmap and the common texture share one surface, which is why the bitmap loses it below
    // although the test still holds the bitmap.
    EXPECT_EQ(spark->GetSurface(), sparks->texture);
    Scene::EndLoadPhases();
    Scene::BeginSceneDestroy();
    EXPECT_NE(BitmapManager::FindCommonTexture(eTag("sparks")), nullptr);
    // The particle manager came with the map and goes with the scene.
    EXPECT_NE(Scene::GetParticleManager(), nullptr);
    Scene::EndSceneDestroy();
    EXPECT_EQ(Scene::GetParticleManager(), nullptr);
    EXPECT_EQ(BitmapManager::FindCommonTexture(eTag("sparks")), nullptr);
    EXPECT_EQ(spark->GetSurface(), nullptr);

    spark.Reset();
    BitmapManager::ReleaseBitmapManager();
    // The wrapper is a local, so the global pointer to it is cleared before it goes out of scope.
    SetRenderDevice(nullptr);
    IO::Repository::Reset();
    Bitmap::ReleaseImageCodecs();
    Bitmap::ReleaseBitmapResources();
    ReleaseResourceKinds();
    eQuantControl::Instance().Reset();
}
