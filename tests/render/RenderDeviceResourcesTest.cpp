// Resource creation with reset-and-retry, the device reset, video memory and the preload registry.
#include "TestSupport.h"
#include "core/eConsoleVar.h"
#include "core/eDebugStack.h"
#include "platform/gfx/eRecordingDevice.h"
#include "render/eRenderDevice.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Gfx;
using Lines = std::vector<std::string>;

namespace {
// The reset callback is a plain function, so it has no fixture to write to. It records into these
// globals, and SetUp clears them for each test.
Lines g_events;
int g_waits = 0;

// Cuts the last entry out of the debug stack's dump: the text between the last "> " and the
// newline that ends it. For "> rdev:reset\n", start is 0 and end is 12, so 10 characters from
// position 2 give "rdev:reset". A dump without the marker gives an empty string.
std::string TopFrame()
{
    const std::string dump = Core::eDebugStack::Get()->Dump();
    const size_t end = dump.rfind('\n');
    const size_t start = dump.rfind("> ", end);
    return start == std::string::npos ? std::string() : dump.substr(start + 2, end - start - 2);
}

// The stack's top entry is noted with the direction, so a test can tell that both calls came from
// inside the reset and not merely that they came.
void OnReset(bool release)
{
    g_events.push_back(std::string(release ? "release" : "rebuild") + " in " + TopFrame());
}

class RenderDeviceResources : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_events.clear();
        g_waits = 0;
        // Waiting only adds up the milliseconds, so a test with hundreds of reset tries takes no
        // real time.
        eRenderDevice::SetResetWait([](int ms) { g_waits += ms; });
        device.SetVideoMemoryBudget(64ull << 20);
        wrapper = std::make_unique<eRenderDevice>(&device, &OnReset);
        // Drops whatever building the wrapper recorded, so each test sees only its own calls.
        device.TakeCalls();
    }
    // The wait hook, the console variable and the preload registry are global and outlive the
    // fixture, so they are put back here. The final Flush also drops references left by a test
    // that stopped early, while the device still exists.
    void TearDown() override
    {
        wrapper.reset();
        eRenderDevice::SetResetWait(nullptr);
        Render::r_disablePreload.value = 0;
        Render::Preload::Flush();
    }
    // The creation lines and resets of the recording, without the details of the arguments.
    Lines Operations()
    {
        // Taking the calls empties the recording, so each check sees only what happened since the
        // last one. A line without a space is kept whole, because find gives npos and substr then
        // runs to the end.
        Lines names;
        for (const std::string& line : device.TakeCalls())
            names.push_back(line.substr(0, line.find(' ')));
        return names;
    }

    // Declared before the wrapper, which holds a pointer to it: members are destroyed in reverse
    // order, so the device goes last.
    eRecordingDevice device;
    std::unique_ptr<eRenderDevice> wrapper;
};

struct eCreation
{
    // Must equal the first word of the recorded line, because the tests compare it with
    // Operations().
    const char* name;
    const char* fatal;
    // Returns the common base type, so one loop can check the reference count of every kind of
    // resource and release it.
    std::function<eObject*(eRenderDevice&)> create;
};

const eCreation kCreations[] = {
    {"CreateIndexBuffer", "CreateIndexBuffer FAILED!",
     [](eRenderDevice& d) {
         eIndexBuffer* b = nullptr;
         d.CreateIndexBuffer(64, 0, FMT_INDEX16, POOL_MANAGED, &b);
         return static_cast<eObject*>(b);
     }},
    {"CreateVertexBuffer", "CreateVertexBuffer FAILED!",
     [](eRenderDevice& d) {
         eVertexBuffer* b = nullptr;
         d.CreateVertexBuffer(64, 0, 0x152, POOL_MANAGED, &b);
         return static_cast<eObject*>(b);
     }},
    {"CreateDepthStencilSurface", "CreateDepthStencilSurface FAILED!",
     [](eRenderDevice& d) {
         eSurface* s = nullptr;
         d.CreateDepthStencilSurface(16, 16, FMT_D24S8, MULTISAMPLE_NONE, &s);
         return static_cast<eObject*>(s);
     }},
    {"CreateTexture", "CreateTexture FAILED!",
     [](eRenderDevice& d) {
         eTexture* t = nullptr;
         // The last argument says whether failure is acceptable. With false, a failure goes
         // through the reset and the second try like the other creations.
         EXPECT_TRUE(d.CreateTexture(16, 16, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &t, false));
         return static_cast<eObject*>(t);
     }},
    {"CreateRenderTarget", "CreateRenderTarget FAILED!",
     [](eRenderDevice& d) {
         eSurface* s = nullptr;
         d.CreateRenderTarget(16, 16, FMT_A8R8G8B8, MULTISAMPLE_NONE, true, &s);
         return static_cast<eObject*>(s);
     }},
};
} // namespace

TEST_F(RenderDeviceResources, ACreationThatFailsOnceResetsTheDeviceAndSucceeds)
{
    for (const eCreation& c : kCreations) {
        g_events.clear();
        // One failure is used up by the first try, so the try after the reset succeeds.
        device.InjectCreateFailures(1, ERR_OUTOFVIDEOMEMORY);
        eObject* made = c.create(*wrapper);
        ASSERT_NE(made, nullptr) << c.name;
        // A count of 1 shows that the caller holds the sole reference after the retry, so the
        // Release below frees the resource.
        EXPECT_EQ(made->RefCount(), 1u) << c.name;
        EXPECT_EQ(Operations(), (Lines{c.name, "Reset", c.name})) << c.name;
        EXPECT_EQ(g_events, (Lines{"release in rdev:reset", "rebuild in rdev:reset"})) << c.name;
        made->Release();
    }
    // Buffers are made with FVF 0 whatever the caller passes.
    eVertexBuffer* vb = nullptr;
    wrapper->CreateVertexBuffer(36, 0, 0x152, POOL_MANAGED, &vb);
    // The 0x152 passed in shows up nowhere in the line; both flag fields read 0x0.
    EXPECT_EQ(device.TakeCalls(), (Lines{"CreateVertexBuffer 36 0x0 0x0 1 " + device.Label(vb)}));
    vb->Release();
}

TEST_F(RenderDeviceResources, ASecondFailureIsTheOperationsFatalError)
{
    for (const eCreation& c : kCreations) {
        // Two failures cover the first try and the one after the reset.
        device.InjectCreateFailures(2, ERR_OUTOFVIDEOMEMORY);
        EXPECT_FATAL(c.create(*wrapper), c.fatal);
        // Clears any failure still waiting, so the next entry starts from exactly two.
        device.InjectCreateFailures(0, ERR_OUTOFVIDEOMEMORY);
    }
}

TEST_F(RenderDeviceResources, ATextureAllowedToFailAnswersFalseWithoutAReset)
{
    // 1024 x 1024 pixels of 4 bytes need 4 MiB, which cannot fit in 1 MiB, so the device itself
    // refuses and no failure has to be injected.
    device.SetVideoMemoryBudget(1u << 20);
    eTexture* texture = nullptr;
    EXPECT_FALSE(wrapper->CreateTexture(1024, 1024, 1, USAGE_RENDERTARGET, FMT_A8R8G8B8, POOL_DEFAULT, &texture, true));
    EXPECT_EQ(texture, nullptr);
    EXPECT_EQ(Operations(), (Lines{"CreateTexture"}));
    EXPECT_TRUE(g_events.empty());
}

TEST_F(RenderDeviceResources, AResetWaitsForALostDeviceAndResetsTheCache)
{
    TestSupport::LogCapture log;
    // Each reset try takes one result from the front: lost, not reset, then success, hence three
    // resets and 200 ms waited in all.
    device.resetResults = {ERR_DEVICELOST, ERR_DEVICENOTRESET, RESULT_OK};
    // Only recorded at this point. Were it sent at once, its line would show up among the resets
    // below.
    wrapper->SetRenderState(RS_ZENABLE, 0);
    wrapper->DoReset();
    EXPECT_EQ(Operations(), (Lines{"Reset", "Reset", "Reset"}));
    EXPECT_EQ(g_waits, 200);
    EXPECT_TRUE(log.Contains("eRenderDevice::DoReset()", 1));
    // The recorded change was dropped with the cache.
    wrapper->DrawPrimitive(PT_TRIANGLELIST, 0, 1);
    EXPECT_EQ(Operations(), (Lines{"SetStreamSource", "SetStreamSource", "DrawPrimitive"}));

    // A creation while the device is lost waits in the reset until the device comes back.
    device.resetResults = {ERR_DEVICELOST, RESULT_OK};
    // The failed creation starts the reset, whose first try still finds the device lost. That puts
    // two resets between the two creations.
    device.InjectCreateFailures(1, ERR_DEVICELOST);
    eVertexBuffer* vb = nullptr;
    wrapper->CreateVertexBuffer(16, 0, 0, POOL_MANAGED, &vb);
    ASSERT_NE(vb, nullptr);
    EXPECT_EQ(Operations(), (Lines{"CreateVertexBuffer", "Reset", "Reset", "CreateVertexBuffer"}));
    vb->Release();
}

TEST_F(RenderDeviceResources, OtherResetFailuresAreReportedAndALostDeviceIsGivenUpWithAWarning)
{
    TestSupport::LogCapture log;
    device.resetResults = {ERR_INVALIDCALL};
    wrapper->DoReset();
    EXPECT_TRUE(log.Contains("D3DERR_INVALIDCALL", 3));
    // The rebuild call comes even though the reset failed, so whoever released resources is still
    // told to make them again.
    EXPECT_EQ(g_events, (Lines{"release in rdev:reset", "rebuild in rdev:reset"}));

    // Far more results than the limit, so that the number left over gives the number of tries: 700
    // of 1000 left means 300 were made.
    device.resetResults.assign(1000, ERR_DEVICELOST);
    wrapper->DoReset();
    EXPECT_EQ(device.resetResults.size(), 1000u - 300u); // bounded: never hangs
    EXPECT_TRUE(log.Contains("stayed lost through 300 reset tries", 2));
}

TEST_F(RenderDeviceResources, VideoMemoryIsTheDevicesFigureInRenderTargetsOfFourMegabytes)
{
    struct Case
    {
        uint64_t budget;
        uint32_t measured;
    };
    // A remainder smaller than one target is not counted: 10 MiB holds two whole targets of 4 MiB
    // and so measures 8 MiB.
    for (const Case& c : {Case{0, 0}, Case{8u << 20, 8u << 20}, Case{10u << 20, 8u << 20}, Case{12u << 20, 12u << 20}}) {
        eRecordingDevice fresh;
        fresh.SetVideoMemoryBudget(c.budget);
        eRenderDevice measuring(&fresh, nullptr);
        EXPECT_EQ(measuring.GetMeasuredVideoMemory(), c.measured) << c.budget;
        EXPECT_EQ(fresh.VideoMemoryUsed(), 0u) << "nothing is allocated to find it";
        EXPECT_TRUE(fresh.TakeCalls().empty()) << "no probe textures";
    }
}

TEST_F(RenderDeviceResources, ThePreloadRegistryHoldsEachResourceOnceUntilFlush)
{
    eVertexBuffer* vb = nullptr;
    eTexture* texture = nullptr;
    // Made on the device directly, so the counts below involve just the owner and the registry.
    device.CreateVertexBuffer(32, 0, 0, POOL_MANAGED, &vb, nullptr);
    device.CreateTexture(8, 4, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &texture, nullptr);
    device.TakeCalls();

    Render::Preload::AddVertexBuffer(vb); // closed: ignored
    EXPECT_EQ(Render::Preload::PendingCount(), 0u);
    Render::Preload::Begin();
    Render::Preload::AddVertexBuffer(vb);
    Render::Preload::AddVertexBuffer(vb);
    Render::Preload::AddTexture(texture);
    Render::Preload::AddIndexBuffer(nullptr);
    // One reference for the owner and one for the registry; adding the buffer a second time took
    // no further one.
    EXPECT_EQ(vb->RefCount(), 2u);
    // The buffer and the texture. The null index buffer was ignored.
    EXPECT_EQ(Render::Preload::PendingCount(), 2u);
    vb->Release(); // the owner drops it: the registry keeps it alive
    // Preloads in the order of adding, then drops the registry's references. For the buffer that
    // was the last one, so vb must not be used after this.
    Render::Preload::Flush();
    EXPECT_EQ(device.TakeCalls(), (Lines{"PreLoad buffer 32", "PreLoad texture 8x4"}));
    // Flush also closes the registry, so each later round needs its own Begin.
    EXPECT_FALSE(Render::Preload::IsEnabled());
    EXPECT_EQ(texture->RefCount(), 1u);

    // A lost device is not asked to preload; the references still go.
    Render::Preload::Begin();
    Render::Preload::AddTexture(texture);
    device.cooperativeLevels = {ERR_DEVICELOST};
    Render::Preload::Flush();
    EXPECT_TRUE(device.TakeCalls().empty());
    EXPECT_EQ(texture->RefCount(), 1u);

    // With preloading disabled, even Begin does not make the registry accept anything, so the
    // Release below drops the texture's last reference.
    Render::r_disablePreload.value = 1;
    Render::Preload::Begin();
    Render::Preload::AddTexture(texture);
    EXPECT_EQ(Render::Preload::PendingCount(), 0u);
    texture->Release();
}
