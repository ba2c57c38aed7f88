// The zones' editor outlines drawn from a line batch on the real headless
// OpenGL device, looking straight down, and read back: each colour lies
// where its outline runs.
#include "script/mission/eHelper.h"
#include "script/mission/eHelperZones.h"

#include "geometry/spatial/eViewPyramid.h"
#include "platform/gfx/eGfxDevice.h"
#include "platform/gfx/eGfxFormats.h"
#include "platform/gfx/eRecordingDevice.h"
#include "platform/system/eDesktop.h"
#include "render/eLineMesh.h"
#include "render/ePrimitiveSubmit.h"
#include "render/eRenderDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace Gfx;
using namespace Helper;

namespace {

// Holds the count of the last flush only, since each call overwrites it; the draw below takes it
// as its primitive count.
int g_flushed = 0;
void KeepFlushedCount(Render::ePipeline*, eLineMesh&, int lines)
{
    g_flushed = lines;
}

constexpr uint32_t kBackground = 0xFF000040u;
constexpr uint32_t kYellow = 0xFFFFFF00u;
constexpr uint32_t kDarkRed = 0xFF7F0000u;
constexpr uint32_t kMagenta = 0xFFFF00FFu;
constexpr uint32_t kDarkGreen = 0xFF007F00u;

// 64 pixels over x and y from -100 to 100: a pixel is 3.125 units.
Vector2 World(int x, int y)
{
    // The half moves to the pixel's centre, and rows count downwards while y grows upwards. Pixel
    // (57, 0) gives 25.5 * 3.125 = 79.69 and 31.5 * 3.125 = 98.44.
    return Vector2((float(x) + 0.5f - 32.0f) * 3.125f, (32.0f - float(y) - 0.5f) * 3.125f);
}

// Distance of a point to the outline of the square of half side h at c.
float SquareDistance(const Vector2& p, const Vector2& c, float h)
{
    // Inside the square both differences are negative and the larger one belongs to the nearest
    // side; outside, the positive parts form a right triangle. With h = 30, an offset of (34, 33)
    // gives 4 and 3, so 5; the centre gives -30 twice, so 30.
    const float dx = std::fabs(p.x - c.x) - h, dy = std::fabs(p.y - c.y) - h;
    if (dx > 0.0f || dy > 0.0f)
        return std::sqrt(std::max(dx, 0.0f) * std::max(dx, 0.0f) + std::max(dy, 0.0f) * std::max(dy, 0.0f));
    return std::fabs(std::max(dx, dy));
}

} // namespace

TEST(ZoneOutlines, EachZoneIsOutlinedInItsColourWhereItRuns)
{
    // The loop below draws every zone that is owned, so one left over from elsewhere would add
    // pixels that the checks reject.
    ReleaseMissionHelpers();
    RegisterMissionHelpers();
    eZoneCircle* circle = static_cast<eZoneCircle*>(Zones().Adopt(new eZoneCircle()));
    circle->SetPosition(Vector3(-50, 50, 0));
    circle->radius = 30.0f;
    circle->selected = circle->highlighted = true;
    // Counter-clockwise: invalid, drawn dark red, with its corners in magenta.
    eZonePolygonal* square = static_cast<eZonePolygonal*>(Zones().Adopt(new eZonePolygonal()));
    square->SetPosition(Vector3(50, -50, 0));
    square->points = {{-30, -30}, {30, -30}, {30, 30}, {-30, 30}};
    // Clockwise: valid, dark green.
    eZonePolygonal* valid = static_cast<eZonePolygonal*>(Zones().Adopt(new eZonePolygonal()));
    valid->SetPosition(Vector3(50, 50, 0));
    valid->points = {{-20, -20}, {-20, 20}, {20, 20}, {20, -20}};

    Platform::SetHeadless(true);
    eSystem* system = CreateSystem();
    ASSERT_NE(system, nullptr) << LastSystemError();
    ePresentParameters parameters = DefaultPresentParameters(64, 64);
    eDevice* device = nullptr;
    ASSERT_EQ(system->CreateDevice(0, DEVTYPE_HAL, nullptr, 0, &parameters, &device), RESULT_OK);
    SpatialPyramid::ResetViewPyramid();
    {
        eRenderDevice wrapper(device, nullptr);
        SetRenderDevice(&wrapper);
        eRefPtr<eLineMesh> lines = eRefPtr<eLineMesh>::Adopt(new eLineMesh(1024, 18));
        for (const eRefPtr<eZone>& zone : Zones().Owned())
            zone->DrawEditor(nullptr, *lines);
        // This hook draws nothing and only keeps the line count; the mesh is drawn by hand further
        // down, once the target is cleared and the states are set. The default submitter goes back
        // right after the flush.
        Visuals::PrimitiveSubmitter().submitLines = &KeepFlushedCount;
        lines->Flush(nullptr);
        Visuals::PrimitiveSubmitter() = Visuals::ePrimitiveSubmitter();
        ASSERT_GT(g_flushed, 60);

        ASSERT_EQ(wrapper.Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, kBackground, 1.0f, 0), RESULT_OK);
        // With lighting off and the diffuse colour passed straight through, the pixels keep the
        // exact line colours that the comparison relies on.
        wrapper.SetRenderState(RS_LIGHTING, 0);
        wrapper.SetRenderState(RS_ZENABLE, 0);
        wrapper.SetTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
        wrapper.SetTextureStageState(0, TSS_COLORARG1, TA_DIFFUSE);
        eMatrix projection = eMatrix::Identity();
        // A scale of 0.01 puts 100 units at the edge of the view, the range World assumes. The
        // offset of 0.5 places z = 0 midway in the depth range, so the lines are not clipped.
        projection.m[0][0] = 0.01f;
        projection.m[1][1] = 0.01f;
        projection.m[2][2] = 0.01f;
        projection.m[3][2] = 0.5f;
        wrapper.SetTransform(TS_WORLD, eMatrix::Identity());
        wrapper.SetTransform(TS_VIEW, eMatrix::Identity());
        wrapper.SetTransform(TS_PROJECTION, projection);
        Render::ePrimitiveRange range;
        range.primitiveCount = g_flushed;
        lines->Draw(nullptr, range);

        eSurface* back = nullptr;
        ASSERT_EQ(device->GetBackBuffer(0, 0, BACKBUFFER_TYPE_MONO, &back), RESULT_OK);
        eSurface* copy = nullptr;
        ASSERT_EQ(wrapper.CreateOffscreenSurface(64, 64, FMT_X8R8G8B8, &copy), RESULT_OK);
        ASSERT_EQ(wrapper.CopySurfaceRect(back, {0, 0, 64, 64}, copy, {0, 0}), RESULT_OK);
        eLockedRect locked{};
        ASSERT_EQ(copy->LockRect(&locked, nullptr, LOCK_READONLY), RESULT_OK);
        int counts[5] = {};
        const uint32_t colours[5] = {kYellow, kDarkRed, kMagenta, kDarkGreen, kBackground};
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                uint32_t value = 0;
                std::memcpy(&value, static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, 4);
                // The top byte of an X8R8G8B8 pixel carries no defined value, so it is forced to
                // match the constants.
                value |= 0xFF000000u;
                const Vector2 p = World(x, y);
                SCOPED_TRACE(testing::Message() << "pixel " << x << " " << y << " colour " << std::hex << value);
                int which = -1;
                for (int k = 0; k < 5; ++k)
                    if (value == colours[k])
                        which = k;
                // Only exact colours pass: a blended pixel would end the test here.
                ASSERT_GE(which, 0);
                ++counts[which];
                // Slightly more than a pixel's diagonal, 3.125 * 1.414 = 4.42 units.
                const float tolerance = 4.5f;
                if (value == kYellow)
                    EXPECT_NEAR(std::hypot(p.x + 50, p.y - 50), 30.0f, tolerance);
                else if (value == kDarkRed)
                    EXPECT_LT(SquareDistance(p, Vector2(50, -50), 30), tolerance);
                else if (value == kDarkGreen)
                    EXPECT_LT(SquareDistance(p, Vector2(50, 50), 20), tolerance);
                else if (value == kMagenta) {
                    // The corners of both squares count, at 30 and 20 units from their centres.
                    // The extra 3 units leave room for a mark drawn around a corner.
                    float nearest = 1e9f;
                    for (const Vector2& corner : {Vector2(20, -80), Vector2(80, -80), Vector2(80, -20), Vector2(20, -20),
                                                  Vector2(30, 30), Vector2(30, 70), Vector2(70, 70), Vector2(70, 30)})
                        nearest = std::min(nearest, std::hypot(p.x - corner.x, p.y - corner.y));
                    EXPECT_LT(nearest, 3.0f + tolerance);
                }
            }
        // A pixel each a few units along every outline at least.
        EXPECT_GT(counts[0], 30);
        // The dark red outline is 240 units long, about 77 pixels, and the dark green one 160,
        // about 51. The limits lie well below that, as magenta may cover some of them.
        EXPECT_GT(counts[1], 30);
        EXPECT_GT(counts[2], 4);
        EXPECT_GT(counts[3], 15);
        copy->UnlockRect();
        copy->Release();
        back->Release();
        // The mesh is let go while the wrapper is still set, and the wrapper, a local of this
        // block, is unset before it goes.
        lines.Reset();
        SetRenderDevice(nullptr);
    }
    SpatialPyramid::ResetViewPyramid();
    device->Release();
    system->Release();
    Platform::ResetHeadless();
    ReleaseMissionHelpers();
}
