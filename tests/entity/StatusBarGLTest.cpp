// Status bars on the real headless device: three soldiers at a quarter,
// half and nine tenths of their health show red, yellow and green bars of
// their size's width (40 pixels for size 10, 200 for size 500) and 5 pixels
// high, half their width below their point; after 1.7 s the bar is over.
#include "tests/visuals/MeshGLFixture.h"

#include "core/eQuantControl.h"
#include "entity/eGameEntity.h"
#include "entity/eStatusBar.h"
#include "render/eFrameServices.h"
#include "render/eBatchSubmit.h"
#include "render/eSpriteMesh.h"

#include <algorithm>
#include <climits>

using namespace MeshTest;

namespace {

class eSizedEntity : public eGameEntity
{
public:
    explicit eSizedEntity(float size) : m_size(size) {}
    float GetSize() const override { return m_size; }

private:
    float m_size;
};

class StatusBarGL : public eMeshGLFixture
{
protected:
    void SetUp() override
    {
        side = 320;
        eMeshGLFixture::SetUp();
        Render::CreateSpriteMeshes();
        Render::InstallBatchSubmitters();
        eQuantControl::Instance().SetGameTime(10000);
        Render::PerspectiveCamera.SetViewportSize(side, side);
        Render::PerspectiveCamera.SetFov(0.785398f);
        Render::PerspectiveCamera.SetNearOverride(1);
        Render::PerspectiveCamera.SetFarOverride(5000);
        Render::PerspectiveCamera.LookAt(Vector3(0, -400, 0), Vector3(0, 0, 0), 0, true);
        Render::CurrentCamera = &Render::PerspectiveCamera;
        // The info layer's camera as the game configures it ("camera/parallel":
        // straight down on the screen's pixels), sized to the back buffer.
        Render::ParallelCamera.SetFov(0.0f);
        Render::ParallelCamera.SetPitch(1.5707964f);
        Render::ParallelCamera.SetDistance(2000.0f);
        Render::ParallelCamera.SetViewportSize(float(side), float(side));
        Render::ParallelCamera.SetPosition({float(side) / 2.0f, float(side) / 2.0f, 0.0f});
    }
    void TearDown() override
    {
        eQuantControl::Instance().SetGameTime(0);
        Render::RemoveBatchSubmitters();
        Render::ReleaseSpriteMeshes();
        eMeshGLFixture::TearDown();
    }

    struct eBox
    {
        int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
        int Width() const { return right - left + 1; }
        int Height() const { return bottom - top + 1; }
    };
    eBox BoxOf(const std::vector<uint32_t>& pixels, uint32_t colour) const
    {
        eBox box;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                if (pixels[size_t(y) * side + x] == colour) {
                    box.left = std::min(box.left, x);
                    box.right = std::max(box.right, x);
                    box.top = std::min(box.top, y);
                    box.bottom = std::max(box.bottom, y);
                }
        return box;
    }
    // Pixels of the colour on the bar's middle row.
    int FilledOnRow(const std::vector<uint32_t>& pixels, uint32_t colour, int row) const
    {
        int count = 0;
        for (int x = 0; x < side; ++x)
            count += pixels[size_t(row) * side + x] == colour;
        return count;
    }
};

} // namespace

TEST_F(StatusBarGL, ThreeSoldiersShowTheirHealthInColourAndSize)
{
    struct Soldier
    {
        float size;
        Vector3 at;
        float fraction;
        uint32_t colour;
        int width;
    };
    const Soldier soldiers[] = {
        {10.0f, Vector3(-110, 0, 100), 0.25f, eStatusBar::kRed, 40},
        {500.0f, Vector3(0, 0, 40), 0.5f, eStatusBar::kYellow, 200},
        {10.0f, Vector3(110, 0, -60), 0.9f, eStatusBar::kGreen, 40},
    };
    std::vector<std::unique_ptr<eSizedEntity>> entities;
    for (const Soldier& s : soldiers) {
        entities.push_back(std::make_unique<eSizedEntity>(s.size));
        entities.back()->Placement().T = s.at;
        entities.back()->GetStatusBar().Show(1700);
    }
    Render::PrepareFramePipeline();
    for (size_t i = 0; i < entities.size(); ++i)
        EXPECT_TRUE(entities[i]->GetStatusBar().Draw(&Render::GetFramePipeline(), *entities[i], soldiers[i].fraction));
    Render::DrawFramePipeline();
    const std::vector<uint32_t> pixels = ReadBack();

    for (const Soldier& s : soldiers) {
        const eBox box = BoxOf(pixels, s.colour | 0xFF000000u);
        ASSERT_NE(box.left, INT_MAX) << s.fraction << ": no bar";
        EXPECT_EQ(box.Width(), s.width) << s.fraction;
        EXPECT_EQ(box.Height(), eStatusBar::kHeight) << s.fraction;
        // Filled from the left to the fraction; the outline's ends stand beyond.
        const int filled = FilledOnRow(pixels, s.colour | 0xFF000000u, (box.top + box.bottom) / 2);
        EXPECT_NEAR(filled, int(s.fraction * float(s.width)) + 1, 1) << s.fraction;
    }

    // 1.7 s later the bars are over: the draw answers false.
    eQuantControl::Instance().SetGameTime(10000 + 1700);
    Render::PrepareFramePipeline();
    for (size_t i = 0; i < entities.size(); ++i)
        EXPECT_FALSE(entities[i]->GetStatusBar().Draw(&Render::GetFramePipeline(), *entities[i], soldiers[i].fraction));
    Render::DrawFramePipeline();
}
