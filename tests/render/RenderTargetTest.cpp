// Render targets over the recording device: the atlas's rectangles and
// their repacking, the requests that do not fit, the device events that
// rebuild the targets, creation flags, clears, copies and the dump command;
// the sprite vertices the targets draw with.
#include "ConsoleLines.h"
#include "ImageTestSupport.h"
#include "TestSupport.h"

#include "core/eActiveTemplateCommands.h"
#include "core/eEventDispatcher.h"
#include "core/eEventMessage.h"
#include "geometry/eMatrix.h"
#include "io/eRepository.h"
#include "platform/gfx/eRecordingDevice.h"
#include "render/eMaterial.h"
#include "render/eRenderCommands.h"
#include "render/eRenderDevice.h"
#include "render/eSurface.h"
#include "render/eTarget.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

namespace {

using Render::eTarget;
using Render::eTargetManager;
using Render::eTargetRequest;
using Render::TargetManager;

// Drives the render target manager and single targets over a recording device, with device events
// standing for the loss and the return of the device. A test usually gets the manager through
// Restored, asks for targets with requests and then checks rectangles, surfaces, flags and
// reference counts; destroying a request gives its place back. The manager, the event dispatcher
// and the installed device are shared by the process, so the fixture resets them around each test,
// and targets must go before the device that holds their surfaces. The console command and sprite
// vertex fixtures build on the same setup. Events take effect before Send returns, and the tests
// rely on that.
void SendDeviceEvent(int id)
{
    eEventMessage(id).Send();
}

// Rectangles that only touch do not overlap: {0, 0, 256, 256} and {0, 256, 256, 512} share an edge
// but no pixel, which is how neighbours in the atlas lie.
bool Overlap(const eIntRect& a, const eIntRect& b)
{
    return !Intersection(a, b).IsEmpty();
}

class RenderTargets : public ImageTest::Codecs
{
protected:
    // The dispatcher and the targets are reset before the device is made, so a test does not start
    // with listeners or targets of an earlier one.
    void SetUp() override
    {
        Codecs::SetUp();
        eEventDispatcher::Instance().Reset();
        Render::ResetRenderTargets();
        MakeDevice(Gfx::DefaultPresentParameters());
    }
    void TearDown() override
    {
        // The targets release their surfaces while the device still exists. The global pointer is
        // cleared before the wrapper goes, and the wrapper goes before the device it points to.
        Render::ResetRenderTargets();
        SetRenderDevice(nullptr);
        wrapper.reset();
        device.reset();
        eEventDispatcher::Instance().Reset();
        Codecs::TearDown();
    }

    // Also called in the middle of a test that needs other present parameters, so it first takes
    // down the old device in the same order as the teardown. Targets still held by a test must be
    // released before this call.
    void MakeDevice(const Gfx::ePresentParameters& parameters)
    {
        Render::ResetRenderTargets();
        SetRenderDevice(nullptr);
        wrapper.reset();
        device = std::make_unique<Gfx::eRecordingDevice>(parameters);
        wrapper = std::make_unique<eRenderDevice>(device.get(), nullptr);
        SetRenderDevice(wrapper.get());
    }

    // The device made the targets: the manager exists and has seen event 104.
    eTargetManager& Restored()
    {
        // The manager is asked for before the event is sent, so that it exists to receive it.
        eTargetManager& manager = TargetManager();
        SendDeviceEvent(eTargetManager::kEventDeviceRestored);
        return manager;
    }

    // Declared before the wrapper, so that it is destroyed after it.
    std::unique_ptr<Gfx::eRecordingDevice> device;
    std::unique_ptr<eRenderDevice> wrapper;
};

TEST_F(RenderTargets, TwoRequestsShareTheAtlasAndTheSecondMovesUpWhenTheFirstGoes)
{
    eTargetManager& manager = Restored();
    eTarget* atlas = manager.GetAtlas();
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(atlas->GetRect(), (eIntRect{0, 0, 1024, 1024}));

    // Held by pointer so that the test can destroy it halfway, which is what releases its
    // rectangle.
    auto first = std::make_unique<eTargetRequest>(Point2i{256, 256}, false);
    eTargetRequest second({256, 256}, false);
    eTarget* a = manager.GetTarget(*first);
    eTarget* b = manager.GetTarget(second);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->GetRect(), (eIntRect{0, 0, 256, 256}));
    // The part below the first comes before the part right of it: both leave the same area.
    EXPECT_EQ(b->GetRect(), (eIntRect{0, 256, 256, 512}));
    // Both show the atlas's own surfaces, unfiltered and alpha-blended.
    EXPECT_EQ(a->GetSurface(), atlas->GetSurface());
    EXPECT_EQ(b->GetDepth(), atlas->GetDepth());
    EXPECT_EQ(b->GetMaterial()->GetFlags() & Render::eMaterial::FlagFiltered, 0u);
    EXPECT_EQ(b->GetMaterial()->GetBlendMode(), Render::eMaterial::BlendBlend);
    EXPECT_TRUE(b->GetFlags() & eSprite::FlagPixelExact);
    // Asking again is the same target.
    EXPECT_EQ(manager.GetTarget(second), b);

    // The release repacks the atlas at once. The target object stays the same and only its
    // rectangle moves, so callers may keep the pointer b.
    first.reset();
    ASSERT_EQ(manager.AtlasEntries().size(), 1u);
    EXPECT_EQ(manager.AtlasEntries()[0].target, b);
    EXPECT_EQ(b->GetRect(), (eIntRect{0, 0, 256, 256}));
    // The texture coordinates follow the rectangle, so the move has to mark the vertices as stale.
    EXPECT_FALSE(b->VerticesValid());
}

TEST_F(RenderTargets, ARequestTheAtlasCannotHoldGetsSurfacesOfItsOwnAndMovesInLater)
{
    eTargetManager& manager = Restored();
    std::vector<std::unique_ptr<eTargetRequest>> quarters;
    // Four squares of 512 x 512 fill the 1024 x 1024 atlas completely, so the next request,
    // whatever its size, finds no room.
    for (int i = 0; i < 4; ++i) {
        quarters.push_back(std::make_unique<eTargetRequest>(Point2i{512, 512}, false));
        ASSERT_NE(manager.GetTarget(*quarters.back()), nullptr);
    }
    TestSupport::LogCapture log;
    eTargetRequest extra({300, 200}, false);
    eTarget* overflow = manager.GetTarget(extra);
    ASSERT_NE(overflow, nullptr);
    EXPECT_TRUE(log.Contains("Render target atlas has no room for 300 x 200", 2));
    // Never a rectangle of the atlas over a live target.
    EXPECT_NE(overflow->GetSurface(), manager.GetAtlas()->GetSurface());
    EXPECT_EQ(overflow->GetRect(), (eIntRect{0, 0, 300, 200}));
    EXPECT_EQ(overflow->GetSurface()->GetKind(), eSurface::KindRenderTexture);
    ASSERT_NE(overflow->GetDepth(), nullptr);
    // Compared with the texture's width and not with 300, since a texture can be made larger than
    // the size asked for.
    EXPECT_EQ(overflow->GetDepth()->GetWidth(), overflow->GetSurface()->GetTextureWidth());
    EXPECT_EQ(overflow->GetMaterial()->GetFlags() & Render::eMaterial::FlagFiltered, 0u);
    // The entry is listed with those of the atlas although it has its own surfaces; the own flag
    // tells them apart.
    EXPECT_TRUE(manager.AtlasEntries().back().own);

    // A quarter goes: the repack finds room and the target moves into the atlas.
    quarters[1].reset();
    // The freed 512 x 512 square holds the 300 x 200 target. The caller's pointer stays valid, but
    // its surface is now the shared one, so a surface fetched earlier must not be kept across
    // releases.
    EXPECT_EQ(overflow->GetSurface(), manager.GetAtlas()->GetSurface());
    EXPECT_FALSE(manager.AtlasEntries().back().own);
    for (const eTargetManager::eEntry& entry : manager.AtlasEntries()) {
        if (entry.target != overflow) {
            EXPECT_FALSE(Overlap(entry.target->GetRect(), overflow->GetRect()));
        }
    }
}

TEST_F(RenderTargets, SizesNoSurfaceCanHaveAreRefusedWithAWarning)
{
    eTargetManager& manager = Restored();
    TestSupport::LogCapture log;
    // Allocate is called directly with ids of the test's own, without a request. A refused size
    // must leave no entry behind.
    EXPECT_EQ(manager.Allocate(900, 0, 16), nullptr);
    EXPECT_EQ(manager.Allocate(901, 4096, 16), nullptr);
    EXPECT_TRUE(log.Contains("Render target 4096 x 16 cannot be made", 2));
    EXPECT_TRUE(manager.AtlasEntries().empty());
}

TEST_F(RenderTargets, NoAtlasBeforeTheDeviceRestoredEventAndNoEntryLeftBehind)
{
    eTargetRequest early({64, 64}, false);
    // This first call also creates the manager, so it is there when the event arrives. The failed
    // request can be used again later without being made anew.
    EXPECT_EQ(TargetManager().GetTarget(early), nullptr);
    EXPECT_TRUE(TargetManager().AtlasEntries().empty());
    SendDeviceEvent(eTargetManager::kEventDeviceRestored);
    eTarget* target = TargetManager().GetTarget(early);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->GetSurface(), TargetManager().GetAtlas()->GetSurface());
}

TEST_F(RenderTargets, ARequestWhileTheDeviceIsLostWaitsForTheRestore)
{
    eTargetManager& manager = Restored();
    SendDeviceEvent(eTargetManager::kEventDeviceLost);
    eTargetRequest request({64, 64}, false);
    EXPECT_EQ(manager.GetTarget(request), nullptr);
    // An entry without a target would be left behind here if the manager recorded the request
    // before it found the device lost.
    EXPECT_TRUE(manager.AtlasEntries().empty());
    SendDeviceEvent(eTargetManager::kEventDeviceRestored);
    eTarget* target = manager.GetTarget(request);
    ASSERT_NE(target, nullptr);
    EXPECT_NE(target->GetSurface(), nullptr);
    EXPECT_EQ(target->GetSurface(), manager.GetAtlas()->GetSurface());
}

// Random requests and releases: every live rectangle lies inside the atlas
// and no two of them share a pixel.
TEST_F(RenderTargets, RandomRequestsNeverOverlap)
{
    eTargetManager& manager = Restored();
    // A fixed seed repeats the same sequence in each run, so a failing step can be found again.
    std::mt19937 random(7);
    std::vector<std::unique_ptr<eTargetRequest>> live;
    for (int step = 0; step < 300; ++step) {
        // About one step in three releases a random request, which makes holes and repacks; the
        // others add one, so the atlas also overflows.
        if (!live.empty() && random() % 3 == 0) {
            live.erase(live.begin() + std::ptrdiff_t(random() % live.size()));
        } else {
            const int side[] = {32, 64, 96, 128, 192, 256, 300, 512};
            // The two sides are drawn inside braces, which are evaluated from left to right, so
            // the seed gives the same sizes with each compiler.
            live.push_back(std::make_unique<eTargetRequest>(
                Point2i{side[random() % 8], side[random() % 8]}, false));
            // Never null, even with a full atlas: the target then gets surfaces of its own.
            ASSERT_NE(manager.GetTarget(*live.back()), nullptr);
        }
        const std::vector<eTargetManager::eEntry>& entries = manager.AtlasEntries();
        ASSERT_EQ(entries.size(), live.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            const eIntRect r = entries[i].target->GetRect();
            ASSERT_EQ(r.Width(), entries[i].width);
            ASSERT_EQ(r.Height(), entries[i].height);
            // A target with its own surfaces has its rectangle at the corner of those surfaces, so
            // comparing it with atlas rectangles would report false overlaps.
            if (entries[i].own)
                continue;
            // The intersection with the atlas equals the rectangle only if no part of it sticks
            // out.
            ASSERT_EQ(Intersection(r, {0, 0, 1024, 1024}), r);
            // Starting after i checks each pair once and never compares a rectangle with itself.
            for (size_t j = i + 1; j < entries.size(); ++j) {
                if (!entries[j].own) {
                    ASSERT_FALSE(Overlap(r, entries[j].target->GetRect())) << "step " << step;
                }
            }
        }
    }
}

TEST_F(RenderTargets, DeviceEventsRebuildTheTargets)
{
    eTargetManager& manager = TargetManager();
    eTargetRequest dedicated({200, 100}, true);
    eTargetRequest small({128, 128}, false);
    // A dedicated request keeps its entry even though there is no device yet, unlike an atlas
    // request, which leaves none. The restore can then make its target.
    EXPECT_EQ(manager.GetTarget(dedicated), nullptr);
    ASSERT_EQ(manager.DedicatedEntries().size(), 1u);
    EXPECT_EQ(manager.DedicatedEntries()[0].id, dedicated.id);
    // Ids are handed out in the order in which the requests are constructed.
    EXPECT_EQ(small.id, dedicated.id + 1);

    SendDeviceEvent(eTargetManager::kEventDeviceRestored);
    eTarget* atlas = manager.GetAtlas();
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(atlas->GetCreationFlags(), 0x63u);
    EXPECT_EQ(atlas->GetSurface()->GetKind(), eSurface::KindRenderTexture);
    ASSERT_NE(atlas->GetDepth(), nullptr);
    EXPECT_EQ(atlas->GetDepth()->GetKind(), eSurface::KindDepthStencil);
    EXPECT_TRUE(atlas->GetMaterial()->GetFlags() & Render::eMaterial::FlagFiltered);
    eTarget* own = manager.GetTarget(dedicated);
    ASSERT_NE(own, nullptr);
    // These are the atlas's flags 0x63 with 0x08 added, the bit that makes the colour surface a
    // KindRenderTarget instead of a texture.
    EXPECT_EQ(own->GetCreationFlags(), 0x6Bu);
    EXPECT_EQ(own->GetSurface()->GetKind(), eSurface::KindRenderTarget);
    EXPECT_EQ(own->GetRect(), (eIntRect{0, 0, 200, 100}));

    // The extra reference keeps this target alive past the loss. Its count can then be read, and
    // its address cannot be reused, which gives the comparison with the fresh target its meaning.
    eRefPtr<eTarget> old = manager.GetTarget(small);
    ASSERT_TRUE(old);
    SendDeviceEvent(eTargetManager::kEventDeviceLost);
    EXPECT_TRUE(manager.AtlasEntries().empty());
    // The atlas and the dedicated target lose their surfaces but stay as objects, so their
    // pointers remain usable for the checks after the restore.
    EXPECT_EQ(atlas->GetSurface(), nullptr);
    EXPECT_EQ(own->GetSurface(), nullptr);
    // The manager dropped its reference: only ours is left.
    EXPECT_EQ(old->GetRefCount(), 1);
    // All requests have left the atlas, so its free space must be the whole area in one piece and
    // not a list of fragments.
    ASSERT_EQ(manager.Atlas().FreeRects().size(), 1u);
    EXPECT_EQ(manager.Atlas().FreeRects()[0], (eIntRect{0, 0, 1024, 1024}));

    SendDeviceEvent(eTargetManager::kEventDeviceRestored);
    // The same object is filled again. Ordinary atlas targets are made anew instead, so a pointer
    // to one must be fetched again after a loss.
    EXPECT_EQ(manager.GetAtlas(), atlas);
    EXPECT_NE(atlas->GetSurface(), nullptr);
    EXPECT_EQ(manager.GetTarget(dedicated), own);
    EXPECT_EQ(own->GetSurface()->GetKind(), eSurface::KindRenderTarget);
    eTarget* fresh = manager.GetTarget(small);
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, old.Get());
    EXPECT_EQ(fresh->GetRect(), (eIntRect{0, 0, 128, 128}));

    // The device objects go: the targets with them, the dedicated ids stay.
    manager.Shutdown();
    // A shutdown goes further than a loss: the atlas object itself is gone. The dedicated entry
    // survives it, and the next restored event makes its target again.
    EXPECT_EQ(manager.GetAtlas(), nullptr);
    EXPECT_EQ(manager.GetTarget(dedicated), nullptr);
    EXPECT_EQ(manager.DedicatedEntries().size(), 1u);
    SendDeviceEvent(eTargetManager::kEventDeviceRestored);
    EXPECT_NE(manager.GetTarget(dedicated), nullptr);
}

// A surface the device cannot make resets the device and tries again: the
// screen's reset sends 103, lets the device objects go and sends 104, all
// while a target is being made.
void ResetLikeTheScreen(bool release)
{
    // The wrapper calls this twice for one reset: with true before the device is reset, to let
    // everything go, and with false afterwards, to announce that it is back.
    if (release) {
        SendDeviceEvent(eTargetManager::kEventDeviceLost);
        Render::ShutdownRenderTargets();
    } else {
        SendDeviceEvent(eTargetManager::kEventDeviceRestored);
    }
}

TEST_F(RenderTargets, AResetWhileATargetIsBeingMadeLeavesWholeTargetsAndNothingElse)
{
    // The fixture's wrapper has no reset callback, so it is replaced by one that has. The
    // recording device underneath stays the same.
    SetRenderDevice(nullptr);
    wrapper = std::make_unique<eRenderDevice>(device.get(), &ResetLikeTheScreen);
    SetRenderDevice(wrapper.get());
    // Measured before the manager makes anything, as the level to which the memory must return at
    // the end.
    const uint64_t before = device->VideoMemoryUsed();
    eTargetManager& manager = TargetManager();
    eTargetRequest dedicated({200, 100}, true);
    // Made anew (the first restore), then made again after a loss: the
    // atlas's colour surface fails once and the device is reset in the middle.
    for (const bool lostFirst : {false, true}) {
        SCOPED_TRACE(lostFirst);
        if (lostFirst)
            SendDeviceEvent(eTargetManager::kEventDeviceLost);
        // Exactly one creation fails. The reset that follows sends its own lost and restored
        // events while the manager is still handling the one sent below, and the second attempt
        // then succeeds.
        device->InjectCreateFailures(1, Gfx::ERR_OUTOFVIDEOMEMORY);
        SendDeviceEvent(eTargetManager::kEventDeviceRestored);
        eTarget* atlas = manager.GetAtlas();
        ASSERT_NE(atlas, nullptr);
        ASSERT_NE(atlas->GetSurface(), nullptr);
        ASSERT_NE(atlas->GetDepth(), nullptr);
        // Only the manager may hold the atlas. A higher count would mean that the nested restore
        // left a reference behind.
        EXPECT_EQ(atlas->GetRefCount(), 1);
        eTarget* own = manager.GetTarget(dedicated);
        ASSERT_NE(own, nullptr);
        ASSERT_NE(own->GetSurface(), nullptr);
        EXPECT_EQ(own->GetRefCount(), 1);
    }
    // A request the full atlas cannot hold: its own surface fails once.
    std::vector<std::unique_ptr<eTargetRequest>> quarters;
    for (int i = 0; i < 4; ++i) {
        quarters.push_back(std::make_unique<eTargetRequest>(Point2i{512, 512}, false));
        ASSERT_NE(manager.GetTarget(*quarters.back()), nullptr);
    }
    eTargetRequest extra({300, 200}, false);
    // The failure now hits the overflow's own surface, so the reset happens inside GetTarget and
    // drops the atlas the request was just turned away from.
    device->InjectCreateFailures(1, Gfx::ERR_OUTOFVIDEOMEMORY);
    eTarget* overflow = manager.GetTarget(extra);
    ASSERT_NE(overflow, nullptr);
    // The reset dropped the quarters' rectangles: the new atlas has room for it.
    ASSERT_EQ(manager.AtlasEntries().size(), 1u);
    EXPECT_FALSE(manager.AtlasEntries()[0].own);
    EXPECT_EQ(overflow->GetSurface(), manager.GetAtlas()->GetSurface());
    EXPECT_EQ(overflow->GetRefCount(), 1);
    // Every surface made on the way went with its target.
    quarters.clear();
    manager.Shutdown();
    // Equal again only if both the interrupted and the repeated creations released their surfaces.
    EXPECT_EQ(device->VideoMemoryUsed(), before);
}

TEST_F(RenderTargets, CreationFlagsChooseTheSurfaces)
{
    struct Case
    {
        uint32_t flags;
        Gfx::eFormat colour;
        uint32_t kind;
        Gfx::eFormat depth;
        bool filtered;
        int blend;
    };
    // In these rows 0x01 asks for a colour surface, 0x02 for a depth surface, 0x08 for a render
    // target instead of a texture and 0x10 for the R32F format. The 0x60 bits together turn on
    // filtering and blend mode 3. The last row has no colour surface, so its kind, filtering and
    // blend mode are not compared.
    const Case cases[] = {
        {0x01, Gfx::FMT_A8R8G8B8, eSurface::KindRenderTexture, Gfx::FMT_UNKNOWN, false, 2},
        {0x09, Gfx::FMT_A8R8G8B8, eSurface::KindRenderTarget, Gfx::FMT_UNKNOWN, false, 2},
        {0x63, Gfx::FMT_A8R8G8B8, eSurface::KindRenderTexture, Gfx::FMT_D24S8, true, 3},
        {0x07, Gfx::FMT_A8R8G8B8, eSurface::KindRenderTexture, Gfx::FMT_D24S8, false, 2},
        {0x11, Gfx::FMT_R32F, eSurface::KindRenderTexture, Gfx::FMT_UNKNOWN, false, 2},
        {0x02, Gfx::FMT_UNKNOWN, 0, Gfx::FMT_D24S8, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        // Adopt takes over the reference the new object starts with, so the target is freed at the
        // end of each round.
        eRefPtr<eTarget> target = eRefPtr<eTarget>::Adopt(new eTarget());
        target->Create({100, 60}, c.flags);
        EXPECT_EQ(target->GetCreationFlags(), c.flags);
        EXPECT_EQ(target->GetRect(), (eIntRect{0, 0, 100, 60}));
        eSurface* colour = target->GetSurface();
        if (c.colour == Gfx::FMT_UNKNOWN) {
            EXPECT_EQ(colour, nullptr);
        } else {
            ASSERT_NE(colour, nullptr);
            EXPECT_EQ(colour->GetFormat(), c.colour);
            EXPECT_EQ(colour->GetKind(), c.kind);
            EXPECT_EQ(bool(target->GetMaterial()->GetFlags() & Render::eMaterial::FlagFiltered), c.filtered);
            EXPECT_EQ(target->GetMaterial()->GetBlendMode(), c.blend);
        }
        if (c.depth == Gfx::FMT_UNKNOWN) {
            EXPECT_EQ(target->GetDepth(), nullptr);
        } else {
            ASSERT_NE(target->GetDepth(), nullptr);
            EXPECT_EQ(target->GetDepth()->GetFormat(), c.depth);
            // As large as the texture it goes with (100 x 60 is made 128 x 64), or the size.
            EXPECT_EQ(target->GetDepth()->GetWidth(), colour ? 128 : 100);
        }
    }
}

TEST_F(RenderTargets, AnR32FTargetThatCannotBeMadeIsAnOrdinaryOne)
{
    eRefPtr<eTarget> target = eRefPtr<eTarget>::Adopt(new eTarget());
    // The one failure is used up by the R32F surface, and this wrapper has no reset callback. The
    // ordinary surface is the next creation and succeeds.
    device->InjectCreateFailures(1, Gfx::ERR_OUTOFVIDEOMEMORY);
    target->Create({64, 64}, 0x11);
    ASSERT_NE(target->GetSurface(), nullptr);
    EXPECT_EQ(target->GetSurface()->GetFormat(), Gfx::FMT_A8R8G8B8);
    EXPECT_EQ(target->GetSurface()->GetKind(), eSurface::KindRenderTexture);
}

TEST_F(RenderTargets, ClearTouchesTheChannelsTheTargetHas)
{
    struct Case
    {
        Gfx::eFormat screenDepth;
        uint32_t flags;
        const char* clear;
    };
    // The number after the rectangle is the mask of what is cleared: 1 for colour, 2 for depth, 4
    // for stencil. It follows the target's flags and not the screen's depth format: 0x01 clears
    // colour only on a screen with stencil, and 0x07 clears all three on a screen without.
    const Case cases[] = {
        {Gfx::FMT_D24S8, 0x01, "Clear 1 64,0,96,32 1 0xFF102030 1 0"},
        {Gfx::FMT_D24X8, 0x03, "Clear 1 64,0,96,32 3 0xFF102030 1 0"},
        {Gfx::FMT_D24X8, 0x07, "Clear 1 64,0,96,32 7 0xFF102030 1 0"},
    };
    for (const Case& c : cases) {
        Gfx::ePresentParameters parameters = Gfx::DefaultPresentParameters();
        parameters.AutoDepthStencilFormat = c.screenDepth;
        // The depth format is fixed when the device is made, so each row needs a new one. The
        // previous row's target is already gone, since it lives inside the loop.
        MakeDevice(parameters);
        eRefPtr<eTarget> target = eRefPtr<eTarget>::Adopt(new eTarget());
        target->Create({128, 32}, c.flags);
        // Smaller than the 128 x 32 surface, so a clear of the whole surface would show in the
        // recorded rectangle.
        target->SetRect({64, 0, 96, 32});
        // Drops the calls made while the target was created, leaving those of the clear.
        device->TakeCalls();
        target->Clear(0xFF102030, 1.0f, 0);
        std::vector<std::string> clears;
        for (const std::string& line : device->calls)
            if (line.rfind("Clear", 0) == 0)
                clears.push_back(line);
        ASSERT_EQ(clears.size(), 1u);
        EXPECT_EQ(clears[0], c.clear);
    }
}

TEST_F(RenderTargets, ACloneIsAPlainSpriteWithTheSamePicture)
{
    eTargetManager& manager = Restored();
    eTargetRequest request({64, 32}, false);
    eTarget* target = manager.GetTarget(request);
    ASSERT_NE(target, nullptr);
    target->SetRect({0, 0, 64, 32});
    // CreateEmpty on a target gives an ordinary sprite, so the clone shares the picture but does
    // not act as a render target.
    eRefPtr<eResource> clone = eRefPtr<eResource>::Adopt(target->CreateEmpty());
    clone->CopyFrom(*target, 0);
    EXPECT_EQ(dynamic_cast<eTarget*>(clone.Get()), nullptr);
    eSprite* sprite = dynamic_cast<eSprite*>(clone.Get());
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->GetSurface(), manager.GetAtlas()->GetSurface());
    // The surface is shared but the material is not, so a change to the clone's blending leaves
    // the target's alone.
    EXPECT_NE(sprite->GetMaterial(), target->GetMaterial());
    EXPECT_EQ(sprite->GetSourceRect(), target->GetRect());

    // Copying into a target takes the flags and the depth surface too.
    eRefPtr<eTarget> copy = eRefPtr<eTarget>::Adopt(new eTarget());
    copy->CopyFrom(*manager.GetAtlas(), 0);
    EXPECT_EQ(copy->GetCreationFlags(), 0x63u);
    EXPECT_EQ(copy->GetDepth(), manager.GetAtlas()->GetDepth());
}

class StoreCommand : public RenderTargets, public TestSupport::ConsoleLines
{
protected:
    void SetUp() override
    {
        // The base setup installs the device first. The command table and the repository are
        // shared by the process and start empty for each test.
        RenderTargets::SetUp();
        IO::Repository::Reset();
        ActiveTemplate::ResetCommands();
        Render::RegisterEngineRenderCommands();
        // The command writes into the game folder: this process's own.
        folder = TestSupport::ScratchFolder("store-target");
        // The old working directory is remembered before the change; the teardown returns to it
        // before anything else is reset.
        previous = std::filesystem::current_path();
        std::filesystem::current_path(folder);
    }
    void TearDown() override
    {
        std::filesystem::current_path(previous);
        ActiveTemplate::ResetCommands();
        IO::Repository::Reset();
        RenderTargets::TearDown();
    }

    std::filesystem::path folder;
    std::filesystem::path previous;
};

TEST_F(StoreCommand, WritesTheAtlasOnceTheDeviceMadeIt)
{
    // Without an atlas the command reports no error and simply writes nothing.
    EXPECT_EQ(ConsoleLines::Run("r_storeRenderTarget"), "");
    EXPECT_FALSE(std::filesystem::exists(folder / "rendertargetmanager.bmp"));

    Restored();
    EXPECT_EQ(ConsoleLines::Run("r_storeRenderTarget"), "");
    const std::filesystem::path file = folder / "rendertargetmanager.bmp";
    ASSERT_TRUE(std::filesystem::exists(file));
    std::ifstream in(file, std::ios::binary);
    // The extra parentheses around the first iterator keep the compiler from reading this as a
    // function declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The header fields read below end at byte 26: the width takes bytes 18 to 21 and the height
    // bytes 22 to 25, both with the lowest byte first.
    ASSERT_GE(bytes.size(), 26u);
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    auto le32 = [&](size_t at) {
        return uint32_t(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24);
    };
    EXPECT_EQ(le32(18), 1024u);
    EXPECT_EQ(le32(22), 1024u);
}

// --- sprite vertices ---------------------------------------------------------

class SpriteVertices : public RenderTargets
{
protected:
    // A sprite showing a 64 x 32 surface, its frame the whole surface.
    eRefPtr<eSprite> Sprite(uint32_t flags)
    {
        eRefPtr<eSprite> sprite = eRefPtr<eSprite>::Adopt(new eSprite());
        sprite->CreateSurface({64, 32}, eSurface::KindManaged, flags);
        return sprite;
    }
};

TEST_F(SpriteVertices, CornersAndTextureCoordinatesFollowPivotAndRectangles)
{
    struct Case
    {
        uint32_t flags;
        eIntRect source;
        bool withoutMatrix;
        float x0, y0, x1, y1, uL, vT, uR, vB;
    };
    // A corner is its place within the source rectangle minus the pivot: with a pivot of 32 the
    // left edge is at -32, and a source 10 wide ends at -22. Texture coordinates divide by the
    // surface size, so 10 and 20 become 10 / 64 and 20 / 64. The inset moves each edge in by half
    // a texel, 0.5 / 64 = 1 / 128 across and 0.5 / 32 = 1 / 64 down.
    const Case cases[] = {
        {0, {0, 0, 64, 32}, false, -32, -16, 32, 16, 0, 0, 1, 1},
        {eSprite::FlagHalfTexelInset, {0, 0, 64, 32}, false, -32, -16, 32, 16, 1.0f / 128, 1.0f / 64,
         1 - 1.0f / 128, 1 - 1.0f / 64},
        // The pivot is measured from the source rectangle's corner.
        {0, {10, 0, 20, 32}, false, -32, -16, -22, 16, 10.0f / 64, 0, 20.0f / 64, 1},
        // Texel centres meet pixel centres on this device: no half-pixel move.
        {eSprite::FlagPixelExact, {0, 0, 64, 32}, true, -32, -16, 32, 16, 0, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        eRefPtr<eSprite> sprite = Sprite(c.flags);
        sprite->SetRects(c.source, {0, 0, 64, 32});
        sprite->SetPivot({32, 16});
        eSpriteVertex v[4];
        const Matrix34 identity = Matrix34::Identity;
        sprite->FillVertices(v, c.withoutMatrix ? nullptr : &identity);
        EXPECT_TRUE(sprite->VerticesValid());
        // The vertices run top left, bottom left, top right, bottom right, the order of a triangle
        // strip.
        const float expected[4][4] = {
            {c.x0, c.y0, c.uL, c.vT}, {c.x0, c.y1, c.uL, c.vB}, {c.x1, c.y0, c.uR, c.vT}, {c.x1, c.y1, c.uR, c.vB}};
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(v[i].position.x, expected[i][0]) << i;
            EXPECT_FLOAT_EQ(v[i].position.y, expected[i][1]) << i;
            EXPECT_FLOAT_EQ(v[i].u, expected[i][2]) << i;
            EXPECT_FLOAT_EQ(v[i].v, expected[i][3]) << i;
            EXPECT_EQ(v[i].colour, 0xFFFFFFFFu);
            EXPECT_FLOAT_EQ(v[i].normal.z, 1.0f);
        }
    }
}

TEST_F(SpriteVertices, ColourEditsLastUntilTheNextRebuild)
{
    eRefPtr<eSprite> sprite = Sprite(0);
    // The vertices are built before they are coloured, because a fill that finds stale ones
    // rebuilds them white and the colour would be lost.
    sprite->RebuildVertices();
    sprite->SetColor(0x80FF0000);
    eSpriteVertex v[4];
    sprite->FillVertices(v, nullptr);
    EXPECT_EQ(v[3].colour, 0x80FF0000u);
    sprite->SetAlpha(0x20);
    sprite->FillVertices(v, nullptr);
    // Only the top byte changes: 0x80FF0000 with alpha 0x20 becomes 0x20FF0000.
    EXPECT_EQ(v[0].colour, 0x20FF0000u);
    // A pivot change makes them stale: the fill rebuilds them white.
    sprite->CenterPivot();
    sprite->FillVertices(v, nullptr);
    EXPECT_EQ(v[0].colour, 0xFFFFFFFFu);
    // The centre of the 64 wide frame is 32, so the left edge lies at -32. This shows that the
    // rebuild used the new pivot.
    EXPECT_FLOAT_EQ(v[0].position.x, -32.0f);
}

TEST_F(SpriteVertices, BlendBitsChooseTheMaterialsMode)
{
    // The two bits are read together: both set give mode 3, which is neither of the modes they
    // give alone, and none set gives mode 2.
    const std::pair<uint32_t, int> cases[] = {{0, 2}, {0x10000, 4}, {0x20000, 5}, {0x30000, 3}};
    for (const auto& [flags, mode] : cases) {
        eRefPtr<eSprite> sprite = Sprite(flags);
        EXPECT_EQ(sprite->GetMaterial()->GetBlendMode(), mode) << flags;
        EXPECT_EQ(sprite->GetMaterial()->GetVertexType(), eSprite::kMaterialVertexType);
    }
    // An untextured colour quad has no surface, only its rectangle.
    eRefPtr<eSprite> quad = eRefPtr<eSprite>::Adopt(new eSprite());
    quad->CreateSurface({1, 1}, 0, eSprite::FlagColourQuad | eSprite::FlagAlphaSurface);
    EXPECT_EQ(quad->GetSurface(), nullptr);
    EXPECT_EQ(quad->GetSourceRect(), (eIntRect{0, 0, 1, 1}));
}

} // namespace
