// Status bars on the real headless device: three soldiers at a quarter,
// half and nine tenths of their health show red, yellow and green bars of
// their size's width (40 pixels for size 10, 200 for size 500) and 5 pixels
// high, half their width below their point; after 1.7 s the bar is over.
#include "tests/visuals/MeshGLFixture.h"

#include "core/eQuantControl.h"
#include "entity/extenders/eBurning.h"
#include "units/actor/eActor.h"
#include "units/extenders/eVitalityExtender.h"
#include "entity/eGameEntity.h"
#include "entity/physics/eStatusBar.h"
#include "render/eFrameServices.h"
#include "render/eBatchSubmit.h"
#include "render/eSpriteMesh.h"

#include <algorithm>
#include <climits>

using namespace MeshTest;
using Entity::eStatusBar;

namespace {

class eSizedEntity : public eGameEntity
{
public:
    explicit eSizedEntity(float size) : m_size(size) {}
    float GetSize() const override { return m_size; }

private:
    float m_size;
};

// The same, as an actor whose brain is under the player's command (control
// setting 1): the hit shows its bar.
class eSizedActor : public eActor
{
public:
    explicit eSizedActor(float size) : m_size(size)
    {
        SetBrain(new Actor::eBrain());
        GetBrain()->settings = 1;
    }
    float GetSize() const override { return m_size; }

private:
    float m_size;
};

// Three soldiers at a quarter, half and nine tenths of their health.
struct Soldier
{
    float size;
    Vector3 at;
    float fraction;
    uint32_t colour;
    int width;
};
const Soldier kSoldiers[] = {
    {10.0f, Vector3(-110, 0, 100), 0.25f, eStatusBar::kRed, 40},
    {500.0f, Vector3(0, 0, 40), 0.5f, eStatusBar::kYellow, 200},
    {10.0f, Vector3(110, 0, -60), 0.9f, eStatusBar::kGreen, 40},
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
    // Each soldier's bar in its colour, width and height, filled from the left
    // to its fraction (the outline's ends stand beyond).
    void ExpectTheBars(const std::vector<uint32_t>& pixels) const
    {
        for (const Soldier& s : kSoldiers) {
            const eBox box = BoxOf(pixels, s.colour | 0xFF000000u);
            ASSERT_NE(box.left, INT_MAX) << s.fraction << ": no bar";
            EXPECT_EQ(box.Width(), s.width) << s.fraction;
            EXPECT_EQ(box.Height(), eStatusBar::kHeight) << s.fraction;
            const int filled = FilledOnRow(pixels, s.colour | 0xFF000000u, (box.top + box.bottom) / 2);
            EXPECT_NEAR(filled, int(s.fraction * float(s.width)) + 1, 1) << s.fraction;
        }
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
    const auto& soldiers = kSoldiers;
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

    ExpectTheBars(pixels);

    // 1.7 s later the bars are over: the draw answers false.
    eQuantControl::Instance().SetGameTime(10000 + 1700);
    Render::PrepareFramePipeline();
    for (size_t i = 0; i < entities.size(); ++i)
        EXPECT_FALSE(entities[i]->GetStatusBar().Draw(&Render::GetFramePipeline(), *entities[i], soldiers[i].fraction));
    Render::DrawFramePipeline();
}

// The same three soldiers through their vitality: the damage event shows
// the bar, the entity's draw event draws it at current / maximum health,
// and once 1.7 s have passed the vitality stops drawing it: the next frame
// holds none of the bars' pixels.
TEST_F(StatusBarGL, TheVitalityDrawsTheBarAfterAHitAndDropsItAfterOnePointSevenSeconds)
{
    Entity::RegisterBurning();
    Actor::RegisterVitality();
    const auto& soldiers = kSoldiers;
    std::vector<std::unique_ptr<eSizedActor>> entities;
    for (const Soldier& s : soldiers) {
        entities.push_back(std::make_unique<eSizedActor>(s.size));
        eSizedActor& soldier = *entities.back();
        soldier.Placement().T = s.at;
        auto* vitality = static_cast<Actor::eVitalityExtender*>(soldier.GetOrCreateExtender(eTag("vitality")));
        ASSERT_EQ(vitality, Actor::eVitalityExtender::OfEntity(&soldier));
        vitality->SetMaxHealth(100.0f);
        vitality->SetRawHealth(s.fraction * 100.0f);
    }
    auto frame = [&](int32_t time) {
        eQuantControl::Instance().SetGameTime(time);
        Render::PrepareFramePipeline();
        for (const std::unique_ptr<eSizedActor>& soldier : entities)
            soldier->NotifyExtenders(eGameEntity::EventRender, reinterpret_cast<intptr_t>(&Render::GetFramePipeline()));
        Render::DrawFramePipeline();
        return ReadBack();
    };
    auto anyOf = [](const std::vector<uint32_t>& pixels, uint32_t colour) {
        return std::count(pixels.begin(), pixels.end(), colour | 0xFF000000u);
    };

    const std::vector<uint32_t> before = frame(10000);
    WriteScreenshot(before, "status_bar_shots", "before_hit.tga");
    for (const Soldier& s : soldiers)
        EXPECT_EQ(anyOf(before, s.colour), 0) << s.fraction << ": no bar before a hit";

    for (const std::unique_ptr<eSizedActor>& soldier : entities)
        soldier->NotifyExtenders(13);
    const std::vector<uint32_t> hit = frame(10000);
    WriteScreenshot(hit, "status_bar_shots", "hit.tga");
    ExpectTheBars(hit);
    // Still there a frame before the time is over.
    const std::vector<uint32_t> late = frame(10000 + 1699);
    for (const Soldier& s : soldiers)
        EXPECT_GT(anyOf(late, s.colour), 0) << s.fraction;
    // The frame at the deadline is the last the vitality asks for.
    frame(10000 + 1700);
    const std::vector<uint32_t> gone = frame(10000 + 1716);
    WriteScreenshot(gone, "status_bar_shots", "gone.tga");
    for (const Soldier& s : soldiers)
        EXPECT_EQ(anyOf(gone, s.colour), 0) << s.fraction << ": the bar is over";
    EXPECT_EQ(gone, before) << "nothing of the bars is left";
    for (const char* shot : {"before_hit.tga", "hit.tga", "gone.tga"})
        EXPECT_EQ(std::filesystem::file_size(shots / shot), 18u + size_t(side) * size_t(side) * 4u) << shot;
}
