// The demo battle on the headless device through its scene view, with the
// player actions loaded and the controller current; each test keeps its
// frames in a scratch folder of its own.
#pragma once

#include "tests/velmorand/GuiFrameFixture.h"
#include "tests/velmorand/SceneDataSteps.h"

#include "core/eQuantControl.h"
#include "game_ui/control/ePlayerActions.h"
#include "game_ui/control/eSceneControl.h"
#include "game_ui/control/eSceneView.h"
#include "geometry/eMatrix.h"
#include "gui/eScreenshots.h"
#include "render/eCamera.h"
#include "TestSupport.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

namespace GuiFrameTest {

class ShippedView : public GuiFrame
{
protected:
    explicit ShippedView(const char* scratchName) : m_scratchName(scratchName) {}

    void SetUp() override
    {
        GuiFrame::SetUp();
        StartSceneData();
        Interface::Action::LoadActions();
        StartDemoView(view);
        if (HasFatalFailure())
            return;
        eSceneControl::SetCurrent(eTag("game_manager"));
        scratch = TestSupport::ScratchFolder(m_scratchName);
    }
    void TearDown() override
    {
        view.reset();
        StopSceneData();
        Interface::Action::ReleaseActions();
        GuiFrame::TearDown();
        eQuantControl::Instance().Reset();
    }
    // A frame drawn now, its picture kept as `name` in the scratch folder.
    std::vector<uint32_t> Kept(const char* name)
    {
        std::vector<uint32_t> pixels = Frame();
        std::filesystem::copy_file(GUI::GetScreenshotPath("frame.png"), scratch / name,
                                   std::filesystem::copy_options::overwrite_existing);
        return pixels;
    }
    Point2i PixelOf(const Vector3& world) const
    {
        const Vector3 ndc = Matrix44::TransformCoord(world, Render::CurrentCamera->GetViewProjection());
        return eSceneControl::ScreenToPixel(ndc);
    }

    std::unique_ptr<eSceneView> view;
    std::filesystem::path scratch;

private:
    const char* m_scratchName;
};

} // namespace GuiFrameTest
