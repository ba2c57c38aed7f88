// The frame queries that tell the engine tasks whether the graphics
// processor is still drawing: a scripted query, and fence syncs on the real
// headless device.
#include "core/eEngineThreads.h"
#include "platform/gfx/eRecordingDevice.h"
#include "platform/system/eDesktop.h"
#include "render/eFrameQueries.h"
#include "render/eRenderDevice.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Render;

namespace {
// Answers "not ready" until told otherwise; notes what it was asked.
class eScriptedQuery final : public Gfx::eQuery
{
public:
    explicit eScriptedQuery(bool& ready) : m_ready(ready) {}
    Gfx::eQueryType GetType() const override { return Gfx::QUERYTYPE_EVENT; }
    uint32_t GetDataSize() const override { return 4; }
    Gfx::eResult Issue(uint32_t flags) override
    {
        issued += (flags & Gfx::ISSUE_END) ? 1 : 0;
        return Gfx::RESULT_OK;
    }
    Gfx::eResult GetData(void*, uint32_t, uint32_t flags) override
    {
        askedFlags = flags;
        return m_ready ? Gfx::RESULT_OK : Gfx::RESULT_FALSE;
    }
    int issued = 0;
    uint32_t askedFlags = 0;

private:
    bool& m_ready;
};
} // namespace

TEST(FrameQueries, BusyWhileTheCurrentQueryIsNotReady)
{
    bool firstReady = false, secondReady = true;
    auto* first = new eScriptedQuery(firstReady);
    auto* second = new eScriptedQuery(secondReady);
    first->AddRef(); // kept for looking at after the source goes
    second->AddRef();
    {
        eFrameQueries queries(first, second);
        Core::SetGpuBusySource(&queries);
        EXPECT_TRUE(Core::IsGpuBusy());
        EXPECT_EQ(first->askedFlags, Gfx::GETDATA_FLUSH);
        queries.IssueFrameEnd();
        EXPECT_EQ(first->issued, 1);
        queries.SwapFrameQueries();
        EXPECT_FALSE(Core::IsGpuBusy());
        queries.IssueFrameEnd();
        EXPECT_EQ(second->issued, 1);
        queries.SwapFrameQueries();
        firstReady = true;
        EXPECT_FALSE(Core::IsGpuBusy());
        Core::SetGpuBusySource(nullptr);
    }
    EXPECT_EQ(first->Release(), 0u);
    EXPECT_EQ(second->Release(), 0u);

    eFrameQueries none(nullptr, nullptr);
    EXPECT_FALSE(none.HasFrameQuery());
    EXPECT_FALSE(none.IsFrameQueryBusy());
    none.IssueFrameEnd();
}

TEST(FrameQueries, InstalledForTheRenderDeviceOnce)
{
    Gfx::eRecordingDevice device;
    {
        eRenderDevice wrapper(&device, nullptr);
        SetRenderDevice(&wrapper);
        device.TakeCalls();
        InstallFrameQueries();
        InstallFrameQueries();
        const std::vector<std::string> calls = device.TakeCalls();
        ASSERT_EQ(calls.size(), 2u);
        for (const std::string& call : calls)
            EXPECT_EQ(call.rfind("CreateQuery 8 ", 0), 0u) << call;
        // Never issued: not busy, and the engine's test reads the installed source.
        EXPECT_FALSE(Core::IsGpuBusy());
        ReleaseFrameQueries();
        SetRenderDevice(nullptr);
    }
    // Without a device there is nothing to install.
    InstallFrameQueries();
    EXPECT_FALSE(Core::IsGpuBusy());
    ReleaseFrameQueries();
}

TEST(FrameQueriesGL, FenceSyncsReportTheFrameDone)
{
    Platform::SetHeadless(true);
    Gfx::eSystem* system = Gfx::CreateSystem();
    ASSERT_NE(system, nullptr) << Gfx::LastSystemError();
    Gfx::ePresentParameters parameters = Gfx::DefaultPresentParameters(64, 64);
    Gfx::eDevice* device = nullptr;
    ASSERT_EQ(system->CreateDevice(0, Gfx::DEVTYPE_HAL, nullptr, 0, &parameters, &device), Gfx::RESULT_OK);
    {
        eRenderDevice wrapper(device, nullptr);
        SetRenderDevice(&wrapper);
        eFrameQueries queries(*device);
        ASSERT_TRUE(queries.HasFrameQuery());
        Core::SetGpuBusySource(&queries);
        wrapper.Clear(0, nullptr, Gfx::CLEAR_TARGET, 0xFF204060u, 1.0f, 0);
        queries.IssueFrameEnd();
        // The fence signals once the clear is done; waiting ends and reads idle.
        Core::WaitForGpuIdle();
        EXPECT_FALSE(Core::IsGpuBusy());
        Gfx::eQuery* issued = queries.Current();
        int32_t done = 0;
        EXPECT_EQ(issued->GetData(&done, sizeof done, Gfx::GETDATA_FLUSH), Gfx::RESULT_OK);
        EXPECT_EQ(done, 1);
        Core::SetGpuBusySource(nullptr);
        SetRenderDevice(nullptr);
    }
    device->Release();
    system->Release();
    Platform::ResetHeadless();
}
