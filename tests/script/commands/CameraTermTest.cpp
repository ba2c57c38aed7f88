// The camera term over the running demo with the game's own perspective
// camera and the scene's traces on the demo terrain: looking down into the
// village, away from it, across its edge, and up at the sky, with the
// generator seeded alike every time.
#include "../../scene_battle/SceneFixture.h"

#include "core/XRnd.h"
#include "data/eDDAService.h"
#include "data/eSDLReader.h"
#include "entity/terrain/eTerritory.h"
#include "render/eCamera.h"
#include "script/commands/eScriptContext.h"
#include "script/commands/eTermCamera.h"

#include <cmath>
#include <memory>

using namespace Helper;

namespace {

class eDemoCamera : public SceneTest::eShippedFixture
{
protected:
    void TearDown() override
    {
        Render::CurrentCamera = &Render::PerspectiveCamera;
        SceneTest::eShippedFixture::TearDown();
    }
    // Looks from the height above the point at a target; the camera's own matrices.
    static void Look(const Vector2& at, float height, const Vector2& offset = Vector2(0.0f, 1.0f), float up = 0.0f)
    {
        const float ground = Scene::GetTerrainHeight(Vector3(at.x, at.y, 0.0f));
        eCamera& camera = Render::PerspectiveCamera;
        camera.SetViewportSize(640.0f, 480.0f);
        camera.LookAt(Vector3(at.x + offset.x, at.y + offset.y, ground + height), Vector3(at.x, at.y, ground + up), 0.0f, true);
        Render::CurrentCamera = &camera;
    }
    static int Measured(eTerm_camera& term)
    {
        XRndScope seed(12345);
        term.OnStart();
        RunQuants(25);
        term.ClearEvaluated();
        eScriptContext context;
        term.Value(context);
        return term.measured;
    }
};

std::unique_ptr<eTerm_camera> Term(const char* text)
{
    auto term = std::make_unique<eTerm_camera>();
    eSDLReader reader(eSDLSource{text});
    DDA::Load(*term, reader);
    return term;
}

} // namespace

TEST_F(eDemoCamera, TheVillageIsVisiblePartialOrInvisibleAsTheCameraLooks)
{
    StartDemo();
    // The village zone is a square of 180 units about (1160, 1730).
    struct Case
    {
        Vector2 at;
        float height;
        int expected;
        const char* why;
    };
    const Case cases[] = {
        {{1160, 1730}, 50, eTerm_camera::Visible, "straight down inside the square"},
        {{3000, 3000}, 50, eTerm_camera::Invisible, "looking at the landing ground"},
        {{1250, 1730}, 50, eTerm_camera::Partial, "straight down on its east edge"},
    };
    for (const Case& c : cases) {
        Look(c.at, c.height);
        std::unique_ptr<eTerm_camera> term = Term("{zone village} {appearance visible}");
        EXPECT_EQ(Measured(*term), c.expected) << c.why << " (fraction " << term->lastFraction << ")";
        EXPECT_GE(term->lastSamples, 7);
        EXPECT_LE(term->lastSamples, 21);
    }
    // Fully zoomed in on the square: visible, and true with "time" 0.
    Look(Vector2(1160, 1730), 50);
    std::unique_ptr<eTerm_camera> visible = Term("{zone village} {appearance visible}");
    Measured(*visible);
    visible->ClearEvaluated();
    eScriptContext context;
    EXPECT_TRUE(visible->Value(context));
    std::unique_ptr<eTerm_camera> lasting = Term("{zone village} {appearance visible} {time 5}");
    Measured(*lasting);
    lasting->ClearEvaluated();
    EXPECT_FALSE(lasting->Value(context)) << "visible for less than 5 s";
}

// A footprint of no area (a camera whose corners all meet, as one with no
// view set up): nothing is sampled, nothing divides by it, and the zone
// reads invisible.
TEST_F(eDemoCamera, AFootprintOfNoAreaSeesNothingAndMakesNoNaN)
{
    StartDemo();
    eCamera blank;
    Render::CurrentCamera = &blank;
    std::unique_ptr<eTerm_camera> term = Term("{zone village} {appearance invisible}");
    EXPECT_EQ(Measured(*term), eTerm_camera::Invisible);
    EXPECT_TRUE(std::isfinite(term->lastFraction));
    EXPECT_EQ(term->lastFraction, 0.0f);
    std::unique_ptr<eTerm_camera> none = Term("{zone nowhere} {appearance invisible}");
    none->OnStart();
    none->ClearEvaluated();
    eScriptContext context;
    EXPECT_FALSE(none->Value(context)) << "no such zone";
}
