// The render options across a real reset of the headless device: "r_reset"
// asks the screen, the next frame resets it, and the device objects go and
// come back in their orders between engine events 103 and 104.
#include "DeviceObjectSteps.h"
#include "TestSupport.h"

#include "core/eActiveTemplate.h"
#include "core/eActiveTemplateCommands.h"
#include "core/eConsoleVar.h"
#include "core/eErrors.h"
#include "core/eEventDispatcher.h"
#include "core/eEventable.h"
#include "device/eDeviceScreen.h"
#include "io/resource/eMountRoot.h"
#include "io/eIOSystem.h"
#include "io/eRepository.h"
#include "io/eStorage.h"
#include "platform/system/eDesktop.h"
#include "render/images/eBitmap.h"
#include "render/images/eImage.h"
#include "render/eRenderCommands.h"
#include "render/eRenderDevice.h"
#include "render/eRenderOptions.h"
#include "render/eSpriteMesh.h"
#include "render/eTarget.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// Writes the reset events into the same list that the device object steps write to, so a single
// comparison checks the events, the releases and the creations as one sequence. An event that came
// between two steps would show up at its place in the list.
class ResetEvents : public eEventable
{
public:
    ResetEvents()
    {
        Subscribe(Device::eScreen::kEventBeforeReset);
        Subscribe(Device::eScreen::kEventAfterReset);
    }
    void OnEvent(eEventMessage& message) override
    {
        TestSupport::DeviceObjectOrder().push_back("event " + std::to_string(message.id));
    }
};

// The shader cache is made first and released last: the renderer's own
// objects (sprite batches, dummy texture) are not there yet when it is made
// and still there when it goes, and the render targets went just before it.
void CreateShaderCache()
{
    // A step that runs at the wrong moment does not fail on the spot. It adds a suffix to its
    // line, and the comparison of the lists in the test then shows both the place and the reason.
    const bool none = !Render::GetSceneSpriteMesh() && !Render::GetDummyTexture();
    TestSupport::DeviceObjectOrder().push_back(std::string("create ShaderCache") + (none ? "" : " (too late)"));
}
void ReleaseShaderCache()
{
    // The renderer's own objects count as present when both sprite meshes and the dummy texture
    // exist; one missing is enough for "(too early)".
    const bool all = Render::GetSceneSpriteMesh() && Render::GetDialogSpriteMesh() && Render::GetDummyTexture();
    const bool targetsGone = !Render::TargetManager().GetAtlas();
    TestSupport::DeviceObjectOrder().push_back(std::string("release ShaderCache (ramp back)") + (all ? "" : " (too early)") +
                                               (targetsGone ? "" : " (targets still there)"));
}
void ReleaseShadows()
{
    // Wants the opposite of the shader cache: the atlas must still exist when the shadows go.
    // Together the two checks pin the release of the render targets between these two steps.
    TestSupport::DeviceObjectOrder().push_back(std::string("release Shadows (ramp back)") +
                                               (Render::TargetManager().GetAtlas() ? "" : " (targets gone)"));
}

TEST(RenderOptionsReset, DeviceObjectsGoAndComeBackInOrderAcrossARealReset)
{
    // The working directory belongs to the whole process, so the old one is kept here and put back
    // in the last steps.
    const std::filesystem::path previous = std::filesystem::current_path();
    Platform::SetHeadless(true);
    eEventDispatcher::Instance().Reset();
    // The shipped tree holds "/texture/common/dummy".
    std::filesystem::current_path(TARRINE_SOURCE_DIR "/data");
    IO::MountRoot(std::string(), -1);
    Bitmap::RegisterImageCodecs();
    Bitmap::RegisterBitmapResources();
    ActiveTemplate::ResetCommands();
    Render::RegisterRenderCommands();
    // This links the console command to the screen. The request is just noted; the reset itself
    // runs in the next GetReady, which is why the list is still empty right after the command.
    Core::SetDeviceResetRequester([] { Device::Screen::Instance().RequestReset(); });
    Render::ResetRenderOptions();
    Render::InstallRenderOptions();
    TestSupport::InstallDeviceObjectRecorders();
    // Set after the recorders, so that these two owners get the checking steps above. Shadows
    // keeps a recorder as its create step and gets a release step of its own.
    Render::SetDeviceObjectSteps(Render::eDeviceObjectOwner::ShaderCache, &CreateShaderCache, &ReleaseShaderCache);
    Render::SetDeviceObjectSteps(Render::eDeviceObjectOwner::Shadows, &TestSupport::RecordCreate<1>, &ReleaseShadows);
    Render::ResetRenderTargets();
    Render::TargetManager(); // hears the device events from the start
    Lines& order = TestSupport::DeviceObjectOrder();
    {
        // The listener exists before the screen creates the device, because creation too ends with
        // event 104, which is checked below. Its block ends before the dispatcher is reset.
        ResetEvents events;
        Device::eScreen& screen = Device::Screen::Instance();
        screen.Create();
        ASSERT_NE(RenderDevice(), nullptr);
        EXPECT_EQ(order.back(), "event 104");
        EXPECT_EQ(Render::GetShaderModel(), 20);
        ASSERT_NE(Render::GetDummyTexture(), nullptr);
        ASSERT_NE(Render::GetSceneSpriteMesh(), nullptr);
        ASSERT_NE(Render::TargetManager().GetAtlas(), nullptr);

        // Creating the device has already filled the list; from here on it holds what the reset
        // adds.
        order.clear();
        EXPECT_EQ(ActiveTemplate::ExecuteConsoleLine("r_reset"), "");
        EXPECT_TRUE(order.empty()) << "the reset waits for the next frame";
        screen.GetReady();
        // The expected list is 103, then the whole release order, then the whole create order,
        // then 104. No owner may come back while another has still to go.
        Lines expected{"event 103"};
        expected.insert(expected.end(), TestSupport::kReleaseOrder.begin(), TestSupport::kReleaseOrder.end());
        expected.insert(expected.end(), TestSupport::kCreateOrder.begin(), TestSupport::kCreateOrder.end());
        expected.push_back("event 104");
        EXPECT_EQ(order, expected);
        EXPECT_TRUE(screen.WasDeviceReset());
        EXPECT_NE(Render::GetDummyTexture(), nullptr);
        EXPECT_NE(Render::GetSceneSpriteMesh(), nullptr);
        EXPECT_NE(Render::TargetManager().GetAtlas(), nullptr) << "back at event 104";

        // A second frame has nothing to reset.
        order.clear();
        // Present and GetReady together make one frame. The request was used up by the first
        // GetReady, so this one finds nothing to do and no step is recorded.
        screen.Present();
        screen.GetReady();
        EXPECT_TRUE(order.empty());
        // The screen is cleared while the render options are still installed, so the renderer's
        // own objects go with the device and both getters give null.
        screen.Clear();
        EXPECT_EQ(Render::GetDummyTexture(), nullptr);
        EXPECT_EQ(Render::GetSceneSpriteMesh(), nullptr);
    }
    // These registrations, hooks and console values are global to the process. Each is undone
    // here, so that a test running later in the same program does not meet the recorders or the
    // requester.
    Render::RemoveRenderOptions();
    Render::ResetRenderOptions();
    Render::ResetRenderTargets();
    Core::SetDeviceResetRequester(nullptr);
    ActiveTemplate::ResetCommands();
    Bitmap::ReleaseBitmapResources();
    Bitmap::ReleaseImageCodecs();
    IO::Repository::Reset();
    IO::ResetFolders();
    Core::eConsoleVar::ResetValues();
    eEventDispatcher::Instance().Reset();
    std::filesystem::current_path(previous);
    Platform::ResetHeadless();
}

} // namespace
