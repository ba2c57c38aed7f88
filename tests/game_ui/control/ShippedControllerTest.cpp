// The player controller on the real headless device with the demo mission:
// mouse events fed to "game_manager" where the blue soldiers stand on the
// screen. A click selects the rifleman at once and his lock record runs at
// the next quant, with his "selection_active" marker shown; a drag over the
// three soldiers draws the rectangle (white, its shadow grey) and, with
// RTS-style selection, writes one form-squad record; a right click on the
// ground resolves to "move" and writes its control record. The frames are
// kept in the test's scratch folder.
#include "tests/game_ui/control/ShippedViewFixture.h"
#include "entity/eVolume.h"
#include "tests/velmorand/SceneDataSteps.h"

#include "ai/eCannonExtender.h"
#include "geometry/trace/eConvexQueries.h"
#include "geometry/trace/eTraceShapes.h"
#include "units/actor/eCoverPlace.h"
#include "device/eDeviceInput.h"
#include "device/eDeviceScreen.h"
#include "game_ui/control/eActionVisuals.h"
#include "game_ui/control/eControlSettings.h"
#include "game_ui/control/eGameControl.h"
#include "game_ui/control/eInterfaceCommands.h"
#include "game_ui/control/ePlayerActions.h"
#include "game_ui/control/eSceneView.h"
#include "game_ui/control/eUnitSelection.h"
#include "geometry/eMatrix.h"
#include "gui/eFocus.h"
#include "platform/input/eInputDevice.h"
#include "render/eCamera.h"
#include "scene/battle/eScene.h"
#include "scene/battle/eSceneQueries.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/actor/eSquad.h"
#include "units/extenders/eVitalityExtender.h"
#include "units/weapons/eWeaponry.h"
#include "visuals/eSpriteView.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>
#include <filesystem>

namespace {

constexpr uint16_t kRifleman = 0x8000, kSecond = 0x8001, kSniper = 0x8002;

class ShippedController : public GuiFrameTest::ShippedView
{
protected:
    ShippedController() : ShippedView("shipped_controller") {}
    using ShippedView::PixelOf;
    void SetUp() override
    {
        ShippedView::SetUp();
        if (HasFatalFailure())
            return;
        control = GameControl::eGameControl::Instance();
        ASSERT_NE(control, nullptr) << "made at the mission's load";
        // Above and behind the three soldiers, looking down on them.
        const Vector3 centre = (Unit(kRifleman)->GetPosition() + Unit(kSecond)->GetPosition() +
                                Unit(kSniper)->GetPosition()) * (1.0f / 3.0f);
        eCamera& camera = *Render::CurrentCamera;
        camera.SetFov(0.9f);
        camera.SetNearOverride(1);
        camera.SetFarOverride(20000);
        camera.LookAt(centre + Vector3(0, -400, 500), centre, 0, true);
        Frame();
    }
    void TearDown() override
    {
        GameControl::ControlSettings() = GameControl::eControlSettings();
        ShippedView::TearDown();
    }
    static eActor* Unit(uint16_t id) { return eActor::Cast(Scene::FindEntityById(id)); }
    // The middle of a soldier's body on the screen.
    Point2i PixelOf(uint16_t id) const { return PixelOf(Unit(id)->GetPosition() + Vector3(0, 0, 12)); }
    void MoveTo(const Point2i& at)
    {
        Platform::Input::InjectCursorPosition(at.x, at.y);
        Input::PollDevices();
        control->OnMouseMove(at);
    }
    void Click(const Point2i& at, int32_t button)
    {
        MoveTo(at);
        control->OnMouseDown(button);
        control->OnMouseUp(button);
    }
    std::vector<uint32_t> Kept(const char* name)
    {
        std::vector<uint32_t> pixels = ShippedView::Kept(name);
        for (uint32_t& p : pixels)
            p |= 0xFF000000u;
        return pixels;
    }
    // Kinds and codes of the pending records, as [player][kind][code]...
    static bool PendingHas(uint8_t kind, uint8_t code)
    {
        const uint8_t* data = Interface::PendingData();
        const uint64_t size = Interface::PendingBytes();
        for (uint64_t i = 0; i + 2 < size; ++i)
            if (data[i + 1] == kind && data[i + 2] == code)
                return true;
        return false;
    }

    GameControl::eGameControl* control = nullptr;
};

} // namespace

TEST_F(ShippedController, AClickSelectsTheRiflemanAndHisLockRunsAtTheNextQuant)
{
    eActor* rifleman = Unit(kRifleman);
    ASSERT_NE(rifleman, nullptr);
    Interface::ResetCommands();
    Click(PixelOf(kRifleman), eSceneControl::kButtonLeft);
    ASSERT_EQ(control->Selection().GetCount(), 1u);
    EXPECT_EQ(control->Selection().Get(0), rifleman);
    EXPECT_EQ(control->GetActiveEntity(), rifleman);
    EXPECT_TRUE(PendingHas(Interface::KindSelect, 6)) << "the lock goes as a record";
    EXPECT_FALSE(rifleman->HasActorFlag(eActor::FlagSelected)) << "nothing before the quant";
    eQuantControl::Instance().RunQuant();
    EXPECT_TRUE(rifleman->HasActorFlag(eActor::FlagSelected));
    const eSpriteView* marker = rifleman->GetSelectionMarker();
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->GetName(), eTag("selection_active"));
    EXPECT_FALSE(marker->HasFlag(eView::FlagHidden));
    EXPECT_EQ(control->Selection().GetCount(), 1u) << "the executed lock echoes nothing";
    Kept("selected.png");
}

TEST_F(ShippedController, ADragOverThreeSoldiersDrawsTheRectangleAndWritesAFormSquadRecord)
{
    GameControl::ControlSettings().rtsStyleSelection = true;
    // The fourth of the blue squad stands just below the three on the
    // screen: the box ends above the front two's feet and his head.
    eActor* fourth = Scene::FindActorById(40);
    ASSERT_NE(fourth, nullptr);
    int lowest = 100000, leftmost = 100000, rightmost = -100000, highest = 100000;
    for (uint16_t id : {kRifleman, kSecond, kSniper}) {
        const Point2i feet = PixelOf(Unit(id)->GetPosition());
        const Point2i head = PixelOf(Unit(id)->GetPosition() + Vector3(0, 0, 24));
        if (id != kSecond)
            lowest = std::min(lowest, feet.y);
        highest = std::min(highest, head.y);
        leftmost = std::min(leftmost, feet.x);
        rightmost = std::max(rightmost, feet.x);
    }
    // His top on the screen is the highest of his volumes' corners, which
    // the box selection tests, or his head.
    int fourthTop = PixelOf(fourth->GetPosition() + Vector3(0, 0, 24)).y;
    std::vector<Vector3> corners;
    fourth->GetVolumes().CollectPoints(-1, corners);
    for (const Vector3& corner : corners)
        fourthTop = std::min(fourthTop, PixelOf(corner).y);
    const Point2i from{leftmost - 30, highest - 30}, to{rightmost + 30, std::min(lowest - 4, fourthTop - 2)};
    ASSERT_GT(fourthTop, to.y) << "the fourth stays out";
    const std::vector<uint32_t> before = Kept("before_drag.png");
    Interface::ResetCommands();
    MoveTo(from);
    control->OnMouseDown(eSceneControl::kButtonLeft);
    MoveTo(Point2i{from.x + 20, from.y});
    EXPECT_EQ(control->GetDragState(), eSceneControl::DragPressed) << "20 pixels are no drag yet";
    MoveTo(Point2i{from.x, from.y + 21});
    EXPECT_EQ(control->GetDragState(), eSceneControl::DragBox) << "21 are";
    MoveTo(to);
    ASSERT_EQ(control->GetDragState(), eSceneControl::DragBox);
    int left = 0, top = 0, right = 0, bottom = 0;
    ASSERT_TRUE(control->GetDragRect(left, top, right, bottom));
    const std::vector<uint32_t> frame = Kept("drag.png");
    // Each edge white with its grey shadow one pixel right of or below it
    // (the outline's columns may fall one pixel left of the box's); inside
    // the box the fill lies over them, an eighth darker.
    auto white = [](uint32_t p) { return (p & 0xFFFFFFu) == 0xFFFFFFu || (p & 0xFFFFFFu) == 0xDFDFDFu; };
    auto grey = [](uint32_t p) { return (p & 0xFFFFFFu) == 0x7F7F7Fu || (p & 0xFFFFFFu) == 0x6F6F6Fu; };
    auto edgeAt = [&](int x0, int x1, int y0, int y1, int dx, int dy) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                if (white(At(frame, x, y)) && grey(At(frame, x + dx, y + dy)))
                    return true;
        return false;
    };
    const int middle = (top + bottom) / 2, centre = (left + right) / 2;
    EXPECT_TRUE(edgeAt(left - 1, left, middle, middle, 1, 0)) << "left edge";
    EXPECT_TRUE(edgeAt(right - 2, right - 1, middle, middle, 1, 0)) << "right edge";
    EXPECT_TRUE(edgeAt(centre, centre, top - 1, top, 0, 1)) << "top edge";
    EXPECT_TRUE(edgeAt(centre, centre, bottom - 2, bottom - 1, 0, 1)) << "bottom edge";
    // The fill darkens the inside by an eighth (black at alpha 0x20); the
    // scene stands still between the two frames.
    int darker = 0, samples = 0;
    for (int y = top + 4; y < bottom - 4; y += 7)
        for (int x = left + 4; x < right - 4; x += 7) {
            ++samples;
            const int was = GuiFrameTest::Brightness(At(before, x, y)), now = GuiFrameTest::Brightness(At(frame, x, y));
            darker += was > 60 && now < was && now >= was * 3 / 4;
        }
    EXPECT_GT(darker * 2, samples) << "the inside is filled";
    std::vector<eEntity*> inBox;
    control->Selection().CollectInBox(inBox, control->GetDragScreenBox(), 0x6F);
    std::sort(inBox.begin(), inBox.end());
    std::vector<eEntity*> three{Unit(kRifleman), Unit(kSecond), Unit(kSniper)};
    std::sort(three.begin(), three.end());
    EXPECT_EQ(inBox, three);
    control->OnMouseUp(eSceneControl::kButtonLeft);
    EXPECT_TRUE(PendingHas(Interface::KindSelect, 3)) << "the three are not the whole blue squad";
    EXPECT_EQ(control->Selection().GetCount(), 0u) << "selected when the record runs";
    EXPECT_EQ(control->GetDragState(), eSceneControl::DragIdle);
    eQuantControl::Instance().RunQuant();
    EXPECT_EQ(Actor::eSquad::OfActor(*Unit(kSecond)), Actor::eSquad::OfActor(*Unit(kSniper)));
}

TEST_F(ShippedController, ARightClickOnTheGroundResolvesToMove)
{
    Click(PixelOf(kRifleman), eSceneControl::kButtonLeft);
    ASSERT_EQ(control->Selection().GetCount(), 1u);
    Interface::ResetCommands();
    const Vector3 ground = Unit(kRifleman)->GetPosition() + Vector3(120, 200, 0);
    MoveTo(PixelOf(ground));
    control->OnMouseDown(eSceneControl::kButtonRight);
    ASSERT_NE(control->GetCurrentAction(), nullptr);
    EXPECT_EQ(control->GetCurrentAction()->GetName(), eTag("move"));
    EXPECT_EQ(control->GetTarget().anchor.GetKind(), eAnchor::KindPoint);
    EXPECT_NEAR(control->GetTarget().anchor.GetPoint().x, ground.x, 20.0f);
    control->OnMouseUp(eSceneControl::kButtonRight);
    EXPECT_TRUE(PendingHas(Interface::KindControl, 1)) << "the action's control record";
    Kept("move.png");
}

TEST_F(ShippedController, TheActionVisualsComeWithTheSceneAndLayWholeStrips)
{
    using namespace GameControl;
    eInitialize& visuals = ActionVisuals();
    for (int i = 0; i < SpriteCount; ++i)
        ASSERT_NE(visuals.Get(i), nullptr) << "loaded at the scene's resources event, sprite " << i;
    ASSERT_FLOAT_EQ(visuals.Length(SpriteDotted), 64.0f) << "the demo strips are 64 pixels";
    struct
    {
        eVisualShapeDesc desc;
        int dashed, dotted, basis, arrows, arcs;
    } const cases[] = {
        // The shortest preview line (10 m): three whole strips, the last one the arrow.
        {{ShapeLine | ShapeBasis | ShapeArrow, 0, 0, 0, 200, 0}, 0, 2, 1, 1, 0},
        // The longest (100 m): 31 strips.
        {{ShapeLine | ShapeBasis | ShapeArrow, 0, 0, 0, 2000, 0}, 0, 30, 1, 1, 0},
        {{ShapeLine, 0, 0, 0, 127, 0}, 0, 1, 0, 0, 0},
        // A sector's two edges, then with its arc of 640 across one radian.
        {{ShapeSector, 1.0f, 60, 640, 0, 0}, 18, 0, 0, 0, 0},
        {{ShapeSector | ShapeArc, 1.0f, 60, 640, 0, 640}, 18, 0, 0, 0, 10},
        // No sector outside the opening's range.
        {{ShapeSector, 6.27f, 60, 640, 0, 0}, 0, 0, 0, 0, 0},
        {{ShapeSector, 0.0f, 60, 640, 0, 0}, 0, 0, 0, 0, 0},
    };
    for (const auto& test : cases) {
        const eVisualShape shape = BuildVisualShape(test.desc);
        int counts[SpriteCount] = {};
        for (const eVisualShape::eQuad& quad : shape.quads)
            ++counts[quad.sprite];
        SCOPED_TRACE(testing::Message() << "flags " << test.desc.flags << " line " << test.desc.line);
        EXPECT_EQ(counts[SpriteDashed], test.dashed);
        EXPECT_EQ(counts[SpriteDotted], test.dotted);
        EXPECT_EQ(counts[SpriteBasis], test.basis);
        EXPECT_EQ(counts[SpriteArrow], test.arrows);
        EXPECT_EQ(counts[SpriteArcDashed], test.arcs);
    }
    // The arrow closes the line: it starts where the dotted run ends.
    const eVisualShape line = BuildVisualShape({ShapeLine | ShapeArrow, 0, 0, 0, 200, 0});
    ASSERT_EQ(line.quads.size(), 3u);
    EXPECT_FLOAT_EQ(line.quads.back().place.T.x, 128.0f);
    // The aiming sector is built once per weapon and mode; no valid opening draws nothing.
    const int weapon = 0;
    EXPECT_TRUE(PaintAimingSector(nullptr, &weapon, 1.0f, Matrix34::Identity, 1));
    EXPECT_TRUE(PaintAimingSector(nullptr, &weapon, 1.0f, Matrix34::Identity, 1));
    EXPECT_TRUE(PaintAimingSector(nullptr, &weapon, 1.0f, Matrix34::Identity, 2));
    EXPECT_EQ(visuals.SectorCache().size(), 2u);
    EXPECT_FALSE(PaintAimingSector(nullptr, &weapon, 0.0f, Matrix34::Identity, 3));
    EXPECT_FALSE(PaintAimingSector(nullptr, &weapon, 6.3f, Matrix34::Identity, 3));
}

TEST_F(ShippedController, ARightDragOfADraggableActionDrawsItsPreviewAndHoldsTheMouse)
{
    Click(PixelOf(kRifleman), eSceneControl::kButtonLeft);
    ASSERT_EQ(control->Selection().GetCount(), 1u);
    Interface::Action::eGeneric* rotate = Interface::Action::FindAction("rotate");
    ASSERT_NE(rotate, nullptr);
    ASSERT_TRUE(rotate->HasAimFlag(Interface::Action::AimAbleDrag)) << "the demo data lets it be dragged";
    control->SetForcedAction(rotate);
    const Vector3 from = Unit(kRifleman)->GetPosition() + Vector3(-150, 150, 0);
    const Vector3 to = from + Vector3(300, 0, 0);
    MoveTo(PixelOf(from));
    const std::vector<uint32_t> still = Kept("before_preview.png");
    // The battle page holds the mouse while a drag runs.
    eDialog* page = GUI::GetDesktop();
    eSceneControl::SetCaptureDialog(page);
    control->OnMouseDown(eSceneControl::kButtonRight);
    EXPECT_EQ(GUI::GetMouseCapture(), page);
    ASSERT_EQ(control->GetCurrentAction(), rotate);
    MoveTo(PixelOf(to));
    const std::vector<uint32_t> dragged = Kept("preview.png");
    // Along the line, between its basis and its arrow, the white strips
    // brighten the ground (a dot within a few pixels of each point, the
    // strip's width about the line); beside it nothing moved.
    int brighter = 0, samples = 0, elsewhere = 0;
    for (float t = 0.3f; t <= 0.7f; t += 0.02f) {
        const Point2i at = PixelOf(from + (to - from) * t);
        int best = 0;
        for (int dy = -12; dy <= 12; ++dy)
            for (int dx = -4; dx <= 4; ++dx)
                best = std::max(best, GuiFrameTest::Brightness(At(dragged, at.x + dx, at.y + dy)) -
                                          GuiFrameTest::Brightness(At(still, at.x + dx, at.y + dy)));
        brighter += best > 30;
        ++samples;
        const Point2i off = PixelOf(from + (to - from) * t + Vector3(0, 120, 0));
        elsewhere += GuiFrameTest::Brightness(At(dragged, off.x, off.y)) != GuiFrameTest::Brightness(At(still, off.x, off.y));
    }
    EXPECT_GT(brighter * 2, samples) << "the preview is drawn along the drag";
    EXPECT_EQ(elsewhere, 0);
    control->OnMouseUp(eSceneControl::kButtonRight);
    EXPECT_EQ(GUI::GetMouseCapture(), nullptr) << "released with the drag";
    eSceneControl::SetCaptureDialog(nullptr);
}

TEST_F(ShippedController, AutoAimTakesTheEnemyNearestTheMouseAndKeepsTheLastWhileItIsHit)
{
    using Hits = std::vector<Scene::eTraceHit>;
    eActor* rifleman = Unit(kRifleman);
    eActor* near = eActor::Cast(Scene::FindEntityById(0x8003));
    eActor* far = eActor::Cast(Scene::FindEntityById(0x8012));
    ASSERT_TRUE(rifleman && near && far);
    const Actor::Weapon::eWeaponry& weaponry = rifleman->GetWeaponry();
    ASSERT_EQ(weaponry.TargetPriority(*near), 0) << "his rifle serves";
    EXPECT_EQ(weaponry.TargetPriority(*rifleman), -1) << "never on himself";
    auto area = [](eActor* actor) {
        Scene::eTraceHit hit;
        hit.kind = Scene::eTraceHit::KindVolume;
        hit.entity = actor;
        hit.point = actor->GetPosition() + Vector3(0, 0, 12);
        return hit;
    };
    const Point2i mouse = PixelOf(near->GetPosition());
    struct
    {
        const char* what;
        Hits hits;
        size_t plain;
        eActor* chosen;
    } const cases[] = {
        {"the nearer of two plain hits", {area(far), area(near)}, 2, near},
        {"a friend is no target", {area(Unit(kSecond)), area(far)}, 2, far},
        {"a thick hit of equal priority loses to the plain one", {area(far), area(near)}, 1, far},
        {"a thick hit alone is taken", {area(Unit(kSecond)), area(near)}, 1, near},
    };
    for (const auto& test : cases) {
        Hits hits = test.hits;
        control->ChooseAutoAimTarget(mouse, hits, test.plain, &weaponry);
        ASSERT_EQ(hits.size(), 1u) << test.what;
        EXPECT_EQ(hits.front().entity, test.chosen) << test.what;
        EXPECT_EQ(control->GetAutoAimTarget(), test.chosen) << test.what;
    }
    // No candidate now: the last target stays while the ray still hits it,
    // at the last aim point; once it is not hit it is forgotten.
    Scene::eTraceHit box;
    box.kind = Scene::eTraceHit::KindBox;
    box.entity = near;
    Scene::eTraceHit ground;
    ground.kind = Scene::eTraceHit::KindTerrain;
    Hits kept{ground, box};
    control->ChooseAutoAimTarget(mouse, kept, 2, &weaponry);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept.front().entity, near);
    EXPECT_EQ(kept.front().kind, uint32_t(Scene::eTraceHit::KindBox));
    EXPECT_EQ(kept.front().point, control->GetAimPoint());
    Hits lost{ground};
    control->ChooseAutoAimTarget(mouse, lost, 1, &weaponry);
    EXPECT_EQ(lost.size(), 1u) << "the list is left as it was";
    EXPECT_EQ(control->GetAutoAimTarget(), nullptr);
}

// The hovered entity's hint comes only in the highlight modes: a soldier
// under the mouse outside them leaves the hint as it was, through the
// scene view too; in corpse mode the living soldier is not hovered at all.
TEST_F(ShippedController, NoHighlightModeNoSceneHint)
{
    eActor* sniper = Unit(kSniper);
    ASSERT_NE(sniper, nullptr);
    MoveTo(PixelOf(kSniper));
    ASSERT_EQ(control->GetHoveredEntity(), sniper);
    std::string hint = "kept";
    control->GetHint(hint);
    EXPECT_EQ(hint, "kept");
    std::string shown;
    view->GetHintText(shown);
    EXPECT_EQ(shown, "") << "the scene view asks the controller";

    control->SetCorpseHighlight(true);
    EXPECT_EQ(control->GetHoveredEntity(), nullptr) << "the mode's change hovers anew";
    control->GetHint(hint);
    EXPECT_EQ(hint, "kept");
}

// The cursor's pick finds what lies on the ground: the spare rifle by its
// item volume, with the collect action offered to the selected rifleman,
// and a soldier shot dead by his body, which stays in the storage when he
// falls (only his switchable areas go).
TEST_F(ShippedController, APickFindsALyingRifleAndADeadSoldiersBody)
{
    constexpr uint16_t kLyingRifle = 0x8021;
    eGameEntity* rifle = Scene::FindEntityById(kLyingRifle);
    ASSERT_NE(rifle, nullptr);
    ASSERT_FALSE(rifle->IsLinked()) << "it lies on the ground";
    Click(PixelOf(kRifleman), eSceneControl::kButtonLeft);
    eQuantControl::Instance().RunQuant();
    ASSERT_EQ(control->GetActiveEntity(), Unit(kRifleman));
    const Point2i atRifle = PixelOf(rifle->GetPosition() + Vector3(10, 0, 0.5f));
    MoveTo(atRifle);
    EXPECT_NE(control->GetHoveredEntity(), rifle) << "the plain pick looks for units";
    control->SetItemHighlight(true);
    MoveTo(atRifle);
    EXPECT_EQ(control->GetHoveredEntity(), rifle);
    Interface::Action::eTarget target;
    Interface::Action::eGeneric* action = control->FindActionAt(atRifle, target);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->GetName(), eTag("collect")) << action->GetName().Str();
    EXPECT_EQ(target.anchor.GetEntity(), rifle);
    EXPECT_EQ(control->GetCursorSprite(), action->GetCursor());
    EXPECT_NE(action->GetCursor(), nullptr);
    control->SetItemHighlight(false);

    eActor* sniper = Unit(kSniper);
    ASSERT_NE(sniper, nullptr);
    Actor::eVitalityExtender::OfEntity(sniper)->Kill();
    ASSERT_TRUE(Entity::IsDead(sniper, false));
    for (int q = 0; q < 100; ++q)
        eQuantControl::Instance().RunQuant();
    const Point2i atBody = PixelOf(sniper->GetPosition() + Vector3(0, 0, 4));
    MoveTo(atBody);
    EXPECT_EQ(control->GetHoveredEntity(), sniper);
    control->FindActionAt(atBody, target);
    EXPECT_EQ(target.anchor.GetEntity(), sniper);
    Kept("picks.png");
}

// The crewed gun in the player's hand shows the sector it can fire in: two
// dashed edges at its traverse limit either side of its forward axis,
// from 3 to 32 m; straight ahead between them nothing is drawn (mode 1
// has no central line), and a soldier in the hand shows no sector. The
// demo's gun has no weapon mounted: the opening is its carriage's.
TEST_F(ShippedController, TheActiveCrewedGunShowsItsAimingSector)
{
    constexpr uint16_t kCrewedGun = 0x8042;
    eActor* gun = Unit(kCrewedGun);
    ASSERT_NE(gun, nullptr);
    const Entity::eCannonExtender* cannon = Entity::eCannonExtender::OfEntity(gun);
    ASSERT_NE(cannon, nullptr);
    const float half = cannon->GetRotateLimit();
    ASSERT_NEAR(half, 30.0f * 3.14159265f / 180.0f, 1e-4f) << "the demo gun traverses 30 degrees either way";
    EXPECT_FLOAT_EQ(GameControl::AimingSectorAngle(*gun), 2.0f * half);
    EXPECT_EQ(GameControl::AimingSectorAngle(*Unit(kRifleman)), 0.0f);

    const Vector3 centre = gun->GetPosition() + gun->GetPlacement().X * 300.0f;
    Render::CurrentCamera->LookAt(centre + Vector3(0, -300, 1400), centre, 0, true);
    control->SelectAlone(Unit(kRifleman));
    const std::vector<uint32_t> before = Kept("gun_not_in_hand.png");
    control->SelectAlone(gun);
    ASSERT_EQ(control->GetActiveEntity(), gun);
    const std::vector<uint32_t> shown = Kept("gun_sector.png");

    const Matrix34& placement = gun->GetPlacement();
    const auto along = [&](float angle, float metres) {
        return placement.TransformPoint(Vector3(std::cos(angle), std::sin(angle), 0.0f) * (metres * 20.0f));
    };
    const auto brightened = [&](const Vector3& world) {
        const Point2i at = PixelOf(world);
        int best = 0;
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx)
                best = std::max(best, GuiFrameTest::Brightness(At(shown, at.x + dx, at.y + dy)) -
                                          GuiFrameTest::Brightness(At(before, at.x + dx, at.y + dy)));
        return best > 30;
    };
    for (const float side : {half, -half}) {
        int lit = 0, samples = 0;
        for (float m = 8.0f; m <= 28.0f; m += 1.0f, ++samples)
            lit += brightened(along(side, m));
        EXPECT_GT(lit * 2, samples) << "the edge at " << side << " rad";
    }
    int ahead = 0;
    for (float m = 10.0f; m <= 28.0f; m += 2.0f)
        ahead += brightened(along(0.0f, m));
    EXPECT_EQ(ahead, 0) << "no central line in this mode";
    for (const float m : {36.0f, 40.0f})
        EXPECT_FALSE(brightened(along(half, m))) << "the edges end at 32 m";
}

// The debug views over the scene, each drawn only while its switch is on:
// the capsule of the thick trace a hover over open ground ran, the witness
// line of the last penetration found, and the wall of a cover mark.
TEST_F(ShippedController, TheDebugViewsDrawOnlyWhileTheirSwitchesAreOn)
{
    const Vector3 open = Unit(kRifleman)->GetPosition() + Vector3(-150, 150, 0);
    MoveTo(PixelOf(open));
    Cover::ePlace walled;
    walled.position = Vector2(open.x, open.y);
    walled.has_wall = true;
    walled.wall_begin = Vector2(open.x - 80.0f, open.y + 30.0f);
    walled.wall_end = Vector2(open.x + 80.0f, open.y + 30.0f);
    control->TakeCoverMarks({walled});
    TraceVolume::eBox box({50, 50, 50}); // full sizes
    TraceVolume::ContactResult contact;
    Matrix34 first = Matrix34::Identity, second = Matrix34::Identity;
    first.T = open + Vector3(0, -100, 50);
    second.T = first.T + Vector3(30, 0, 0);
    ASSERT_TRUE(TraceVolume::CommonPoint(&box, &box, first, second, contact));
    const std::vector<uint32_t> off = Kept("debug_views_off.png");
    EXPECT_FALSE(TraceVolume::CollisionDebugLines().valid) << "kept with the view off";
    const auto changed = [&](const std::vector<uint32_t>& frame) {
        int n = 0;
        for (size_t i = 0; i < frame.size() && i < off.size(); ++i)
            n += frame[i] != off[i];
        return n;
    };
    GameControl::v_thickRay.value = true;
    const int ray = changed(Kept("debug_thick_ray.png"));
    GameControl::v_thickRay.value = false;
    GameControl::v_gjkPenetration.value = true;
    EXPECT_EQ(changed(Kept("debug_penetration_armed.png")), 0) << "no penetration found since the view came on";
    ASSERT_TRUE(TraceVolume::CommonPoint(&box, &box, first, second, contact));
    const int penetration = changed(Kept("debug_penetration.png"));
    GameControl::v_gjkPenetration.value = false;
    GameControl::v_coverWall.value = 1;
    const int wall = changed(Kept("debug_cover_wall.png"));
    GameControl::v_coverWall.value = 0;
    EXPECT_GT(ray, 20);
    EXPECT_GT(penetration, 5);
    EXPECT_GT(wall, 20);
    EXPECT_EQ(changed(Kept("debug_views_off_again.png")), 0) << "nothing left behind";
}

// A dragged action commanded to the crewed gun shows the gun's sector at
// the drag's start, turned along the drag; the rifleman's drag shows none.
TEST_F(ShippedController, ADragCommandedToTheCrewedGunShowsItsSectorAlongTheDrag)
{
    eActor* gun = Unit(0x8042);
    ASSERT_NE(gun, nullptr);
    const float half = Entity::eCannonExtender::OfEntity(gun)->GetRotateLimit();
    Interface::Action::eGeneric* rotate = Interface::Action::FindAction("rotate");
    ASSERT_NE(rotate, nullptr);
    const Vector3 from = gun->GetPosition() + Vector3(100, 100, 0);
    const Vector3 to = from + Vector3(300, 0, 0);
    Render::CurrentCamera->LookAt(from + Vector3(300, -300, 1400), from + Vector3(300, 0, 0), 0, true);
    const auto drag = [&](eActor* unit, const char* name) {
        control->SelectAlone(unit);
        control->SetForcedAction(rotate);
        MoveTo(PixelOf(from));
        control->OnMouseDown(eSceneControl::kButtonRight);
        MoveTo(PixelOf(to));
        std::vector<uint32_t> frame = Kept(name);
        control->OnMouseUp(eSceneControl::kButtonRight);
        control->SetForcedAction(nullptr);
        return frame;
    };
    const std::vector<uint32_t> soldier = drag(Unit(kRifleman), "drag_soldier.png");
    ASSERT_EQ(control->GetCurrentAction(), rotate);
    const std::vector<uint32_t> gunDrag = drag(gun, "drag_gun.png");
    ASSERT_EQ(control->GetCurrentAction(), rotate) << "the gun's drag ran the same action";
    for (const float side : {half, -half}) {
        int lit = 0, samples = 0;
        for (float m = 8.0f; m <= 28.0f; m += 1.0f, ++samples) {
            const Point2i at = PixelOf(from + Vector3(std::cos(side), std::sin(side), 0.0f) * (m * 20.0f));
            int best = 0;
            for (int dy = -3; dy <= 3; ++dy)
                for (int dx = -3; dx <= 3; ++dx)
                    best = std::max(best, GuiFrameTest::Brightness(At(gunDrag, at.x + dx, at.y + dy)) -
                                              GuiFrameTest::Brightness(At(soldier, at.x + dx, at.y + dy)));
            lit += best > 30;
        }
        EXPECT_GT(lit * 2, samples) << "the edge at " << side << " rad";
    }
}
