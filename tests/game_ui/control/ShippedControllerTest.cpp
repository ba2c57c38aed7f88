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

#include "device/eDeviceInput.h"
#include "device/eDeviceScreen.h"
#include "game_ui/control/eActionVisuals.h"
#include "game_ui/control/eCommandUnits.h"
#include "game_ui/control/eControlCommand.h"
#include "game_ui/control/eControlSettings.h"
#include "game_ui/control/eGameControl.h"
#include "game_ui/control/eInterfaceCommands.h"
#include "game_ui/control/eSelectCommands.h"
#include "game_ui/control/ePlayerActions.h"
#include "game_ui/control/eSceneView.h"
#include "game_ui/control/eUnitSelection.h"
#include "geometry/eMatrix.h"
#include "gui/eFocus.h"
#include "io/eIOStreamMemory.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "platform/input/eInputDevice.h"
#include "render/eCamera.h"
#include "scene/battle/eScene.h"
#include "scene/battle/eSceneQueries.h"
#include "scene/eSceneIds.h"
#include "scene/eScenePlayers.h"
#include "units/actor/eActor.h"
#include "units/actor/eSquad.h"
#include "units/extenders/eVitalityExtender.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/inventory/eStuff.h"
#include "units/sensing/eFogObserved.h"
#include "units/weapons/eWeaponry.h"
#include "visuals/eSpriteView.h"
#include "TestSupport.h"
#include "ai/eCannonExtender.h"
#include "geometry/trace/eConvexQueries.h"
#include "geometry/trace/eTraceShapes.h"
#include "units/actor/eCoverPlace.h"
#include "entity/physics/ePlacement.h"
#include "units/eBrain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>
#include <filesystem>
#include <cmath>
#include <fstream>
#include <string>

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
    // Over at the action found is name, aimed at unit, with its own cursor
    // shown.
    void ExpectActionAt(const Point2i& at, const char* name, const eActor* unit)
    {
        Interface::Action::eTarget target;
        Interface::Action::eGeneric* action = control->FindActionAt(at, target);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->GetName(), eTag(name)) << action->GetName().Str();
        EXPECT_EQ(target.anchor.GetActor(), unit);
        ASSERT_NE(action->GetCursor(), nullptr);
        EXPECT_EQ(control->GetCursorSprite(), action->GetCursor());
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

namespace {

// The one control record pending, read back.
Interface::eControl PendingControl()
{
    Interface::eControl read;
    const uint64_t size = Interface::PendingBytes();
    EXPECT_GT(size, 2u);
    if (size <= 2 || Interface::PendingData()[1] != Interface::KindControl)
        return read;
    std::vector<uint8_t> bytes(Interface::PendingData() + 2, Interface::PendingData() + size);
    IO::eBufferStream stream(bytes.data(), uint32_t(bytes.size()), int64_t(bytes.size()));
    read.Read(stream);
    return read;
}

int IndexOf(const char* action)
{
    return Interface::Action::FindAction(action)->GetIndex();
}

} // namespace

TEST_F(ShippedController, ALeftClickOnAnEnemyWithNothingSelectedObservesHimAndGroundClearsIt)
{
    eActor* enemy = Unit(0x8012);
    ASSERT_NE(enemy, nullptr);
    ASSERT_NE(enemy->GetPlayer(), Scene::GetCurrentPlayer());
    Render::CurrentCamera->LookAt(enemy->GetPosition() + Vector3(0, -400, 500), enemy->GetPosition(), 0, true);
    Frame();
    Visibility::SetObservedActor(nullptr);
    for (const bool rts : {false, true}) {
        SCOPED_TRACE(rts ? "RTS-style" : "plain");
        GameControl::ControlSettings().rtsStyleSelection = rts;
        Click(PixelOf(0x8012), eSceneControl::kButtonLeft);
        EXPECT_EQ(control->Selection().GetCount(), 0u);
        EXPECT_EQ(Visibility::GetObservedActor(), enemy);
        Click(PixelOf(enemy->GetPosition() + Vector3(300, 300, 0)), eSceneControl::kButtonLeft);
        EXPECT_EQ(Visibility::GetObservedActor(), nullptr) << "open ground clears it";
    }
}

// Under direct control the fog shows what the controlled unit sees: a click
// on an enemy (the selection is empty then) observes nobody, whatever was
// observed before.
TEST_F(ShippedController, UnderDirectControlAClickOnAnEnemyObservesNobody)
{
    eActor* rifleman = Unit(kRifleman);
    eActor* enemy = Unit(0x8012);
    ASSERT_TRUE(rifleman && enemy);
    Click(PixelOf(kRifleman), eSceneControl::kButtonLeft);
    ASSERT_EQ(control->Selection().GetCount(), 1u);
    control->ManualSet(true, false);
    eQuantControl::Instance().RunQuant();
    ASSERT_EQ(control->GetManualUnit(), rifleman);
    ASSERT_EQ(control->Selection().GetCount(), 0u) << "direct control empties the selection";
    if (eSceneView* view = eSceneView::Current())
        view->SetFollow(nullptr, eSceneView::FollowKeep);
    Render::CurrentCamera->LookAt(enemy->GetPosition() + Vector3(0, -400, 500), enemy->GetPosition(), 0, true);
    Frame();
    ASSERT_EQ(control->PickActor(PixelOf(0x8012), true), enemy) << "the click lands on him";
    for (eActor* before : {enemy, static_cast<eActor*>(nullptr)}) {
        Visibility::SetObservedActor(before);
        Click(PixelOf(0x8012), eSceneControl::kButtonLeft);
        EXPECT_EQ(control->GetManualUnit(), rifleman);
        EXPECT_EQ(control->Selection().GetCount(), 0u);
        EXPECT_EQ(Visibility::GetObservedActor(), nullptr);
    }
}

TEST_F(ShippedController, WithRtsSelectionAClickOnASquadMemberTakesHimOutOfHisSquadByARecord)
{
    Actor::eSquad* squad = Actor::eSquad::OfActor(*Unit(kRifleman));
    ASSERT_NE(squad, nullptr);
    ASSERT_GT(squad->members.size(), 1u);
    GameControl::ControlSettings().rtsStyleSelection = true;
    Interface::ResetCommands();
    Click(PixelOf(kRifleman), eSceneControl::kButtonLeft);
    EXPECT_TRUE(PendingHas(Interface::KindSelect, 3)) << "form squad, him alone";
    EXPECT_EQ(control->Selection().GetCount(), 0u) << "selected when the record runs";
    eQuantControl::Instance().RunQuant();
    Actor::eSquad* own = Actor::eSquad::OfActor(*Unit(kRifleman));
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, Actor::eSquad::OfActor(*Unit(kSecond)));
    EXPECT_EQ(own->members.size(), 1u);
    // Now alone in his squad: the next click selects him at once.
    Interface::ResetCommands();
    control->Selection().Clear();
    Click(PixelOf(kRifleman), eSceneControl::kButtonLeft);
    EXPECT_FALSE(PendingHas(Interface::KindSelect, 3));
    ASSERT_EQ(control->Selection().GetCount(), 1u);
    EXPECT_EQ(control->Selection().Get(0), Unit(kRifleman));
}

TEST_F(ShippedController, RightClicksOverTheOptions)
{
    const Vector3 ground = Unit(kRifleman)->GetPosition() + Vector3(120, 200, 0);
    Interface::Action::eGeneric* move = Interface::Action::FindAction("move");
    struct eCase
    {
        const char* what;
        bool leftAction, forced, doubleClick;
        int issued;       // the action index written, -1 for no record
        size_t selected;  // left after the release
        bool onHim = false; // the click on the selected rifleman himself
    };
    const eCase cases[] = {
        {"a plain right click gives the context action", false, false, false, IndexOf("move"), 1},
        {"a forced action is cancelled, nothing issued", false, true, false, -1, 1},
        {"double: accelerate for an action without its own double click", false, false, true, IndexOf("accelerate"), 1},
        {"double, left-click actions on: nothing, the selection cleared", true, false, true, -1, 0},
        {"left-click actions on: the selection cleared", true, false, false, -1, 0},
        {"on an own soldier the action is select: nothing", false, false, false, -1, 1, true},
    };
    for (const eCase& test : cases) {
        SCOPED_TRACE(test.what);
        GameControl::ControlSettings().actionByLeftClick = false;
        control->Selection().Clear();
        Click(PixelOf(kRifleman), eSceneControl::kButtonLeft);
        ASSERT_EQ(control->Selection().GetCount(), 1u);
        GameControl::ControlSettings().actionByLeftClick = test.leftAction;
        if (test.forced)
            control->SetForcedAction(move);
        Interface::ResetCommands();
        MoveTo(test.onHim ? PixelOf(kRifleman) : PixelOf(ground));
        control->OnMouseDown(eSceneControl::kButtonRight);
        if (test.onHim)
            EXPECT_EQ(control->GetCurrentAction(), Interface::Action::FindAction("select"));
        if (test.doubleClick)
            control->OnMouseDown(eSceneControl::kButtonRight | GameControl::eGameControl::kDoublePress);
        control->OnMouseUp(eSceneControl::kButtonRight);
        EXPECT_EQ(control->GetForcedAction(), nullptr);
        EXPECT_EQ(control->Selection().GetCount(), test.selected);
        if (test.issued < 0) {
            EXPECT_FALSE(PendingHas(Interface::KindControl, 1));
            continue;
        }
        const Interface::eControl record = PendingControl();
        EXPECT_EQ(record.action, test.issued);
        EXPECT_EQ(record.modifiers & Interface::eControl::ModDoubleClick, 0) << "accelerate carries no double bit";
        EXPECT_NEAR(record.target.GetPoint().x, ground.x, 20.0f) << "for the same place";
    }
}

TEST_F(ShippedController, WithLeftClickActionsALeftClickGivesTheContextAction)
{
    Click(PixelOf(kRifleman), eSceneControl::kButtonLeft);
    ASSERT_EQ(control->Selection().GetCount(), 1u);
    GameControl::ControlSettings().actionByLeftClick = true;
    Interface::ResetCommands();
    const Vector3 ground = Unit(kRifleman)->GetPosition() + Vector3(120, 200, 0);
    Click(PixelOf(ground), eSceneControl::kButtonLeft);
    EXPECT_EQ(PendingControl().action, IndexOf("move"));
    EXPECT_EQ(control->Selection().GetCount(), 1u) << "kept";
    // Off: the same click clears the selection and writes no action.
    GameControl::ControlSettings().actionByLeftClick = false;
    Interface::ResetCommands();
    Click(PixelOf(ground), eSceneControl::kButtonLeft);
    EXPECT_FALSE(PendingHas(Interface::KindControl, 1));
    EXPECT_EQ(control->Selection().GetCount(), 0u);
}

// "rotate" may be dragged: past 20 pixels along x or y the drag gives it
// with the release point as its second point; at 20 the release is a
// plain right click, which drops the forced action.
TEST_F(ShippedController, ARightDragOfRotateIssuesItOnlyPastTwentyPixels)
{
    Interface::Action::eGeneric* rotate = Interface::Action::FindAction("rotate");
    ASSERT_TRUE(rotate->HasAimFlag(Interface::Action::AimAbleDrag));
    const Point2i from = PixelOf(Unit(kRifleman)->GetPosition() + Vector3(-150, 150, 0));
    struct eCase
    {
        Point2i by;
        bool issued;
    };
    for (const eCase& test : {eCase{{20, 0}, false}, eCase{{0, 20}, false}, eCase{{21, 0}, true},
                              eCase{{0, -21}, true}, eCase{{-21, 5}, true}}) {
        SCOPED_TRACE(testing::Message() << test.by.x << "," << test.by.y);
        control->Selection().Clear();
        Click(PixelOf(kRifleman), eSceneControl::kButtonLeft);
        ASSERT_EQ(control->Selection().GetCount(), 1u);
        control->SetForcedAction(rotate);
        Interface::ResetCommands();
        MoveTo(from);
        control->OnMouseDown(eSceneControl::kButtonRight);
        MoveTo(Point2i(from.x + test.by.x, from.y + test.by.y));
        control->OnMouseUp(eSceneControl::kButtonRight);
        EXPECT_EQ(PendingHas(Interface::KindControl, 1), test.issued);
        EXPECT_EQ(control->GetForcedAction(), test.issued ? rotate : nullptr);
        if (test.issued) {
            const Interface::eControl record = PendingControl();
            EXPECT_EQ(record.action, rotate->GetIndex());
            EXPECT_GT((record.target.GetSecondPoint() - record.target.GetPoint()).Length(), 1.0f)
                << "toward the release point";
        }
        control->SetForcedAction(nullptr);
    }
}

// A right press on an own unit finds "select" under it, which the demo data
// lets be dragged: past 20 pixels the release turns the selection toward
// the ground under the mouse ("rotate" at that point); at 20 or less the
// release issues nothing.
TEST_F(ShippedController, ARightDragFromSelectIssuesRotateTowardTheReleasePoint)
{
    using Interface::Action::FindAction;
    ASSERT_TRUE(FindAction("select")->HasAimFlag(Interface::Action::AimAbleDrag)) << "the demo data";
    const Point2i from = PixelOf(kRifleman);
    struct eCase
    {
        Point2i by;
        bool issued;
    };
    for (const eCase& test : {eCase{{20, -20}, false}, eCase{{60, -40}, true}, eCase{{-30, 0}, true}}) {
        SCOPED_TRACE(testing::Message() << test.by.x << "," << test.by.y);
        control->Selection().Clear();
        Click(from, eSceneControl::kButtonLeft);
        ASSERT_EQ(control->Selection().GetCount(), 1u);
        Interface::ResetCommands();
        MoveTo(from);
        control->OnMouseDown(eSceneControl::kButtonRight);
        ASSERT_NE(control->GetCurrentAction(), nullptr);
        ASSERT_EQ(control->GetCurrentAction()->GetName().Str(), "select") << "an own unit under the press";
        const Point2i to(from.x + test.by.x, from.y + test.by.y);
        MoveTo(to);
        control->OnMouseUp(eSceneControl::kButtonRight);
        EXPECT_EQ(PendingHas(Interface::KindControl, 1), test.issued);
        if (test.issued) {
            const Interface::eControl record = PendingControl();
            EXPECT_EQ(record.action, FindAction("rotate")->GetIndex());
            const Vector3 ground = eSceneControl::PickGround(to);
            EXPECT_LT((record.target.GetPoint() - ground).Length(), 1.0f) << "the ground under the release";
            EXPECT_GT((record.target.GetPoint() - Unit(kRifleman)->GetPosition()).Length(), 20.0f)
                << "away from the unit";
        }
    }
}

// The second cursor serves state 1 only, and only where one was given.
TEST_F(ShippedController, TheSecondCursorIsForStateOneWhereOneWasGiven)
{
    struct eTwoCursors : Interface::Action::eGeneric
    {
        eTwoCursors(const char* first, const char* second)
        {
            m_cursor = first;
            m_secondCursor = second;
        }
    };
    // Released with the registry at the end of the test.
    Interface::Action::eGeneric* two = new eTwoCursors("Move", "attack");
    Interface::Action::eGeneric* one = new eTwoCursors("move", "");
    eSprite* first = two->GetCursor(0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(two->GetCursor(1), nullptr);
    EXPECT_NE(two->GetCursor(1), first);
    EXPECT_EQ(two->GetCursor(2), first);
    EXPECT_EQ(two->GetCursor(0), first) << "made once";
    ASSERT_NE(one->GetCursor(0), nullptr);
    EXPECT_EQ(one->GetCursor(1), one->GetCursor(0)) << "no second cursor: the first";
    EXPECT_EQ(Interface::Action::FindAction("move")->GetCursor(1), Interface::Action::FindAction("move")->GetCursor(0));
}

namespace {

// A screen box just around the units' volumes and positions, depth 0 to 1.
SceneEditor::eScreenBox BoxAround(const std::vector<eGameEntity*>& units)
{
    SceneEditor::eScreenBox box;
    box.min = Vector3(1e9f, 1e9f, 0.0f);
    box.max = Vector3(-1e9f, -1e9f, 1.0f);
    for (eGameEntity* unit : units) {
        std::vector<Vector3> points;
        unit->GetVolumes().CollectPoints(-1, points);
        points.push_back(unit->GetPosition());
        for (const Vector3& point : points) {
            const Vector3 at = SceneEditor::ProjectToScreen(point);
            box.min = Vector3(std::min(box.min.x, at.x), std::min(box.min.y, at.y), 0.0f);
            box.max = Vector3(std::max(box.max.x, at.x), std::max(box.max.y, at.y), 1.0f);
        }
    }
    box.min = box.min - Vector3(1e-3f, 1e-3f, 0.0f);
    box.max = box.max + Vector3(1e-3f, 1e-3f, 0.0f);
    return box;
}

std::vector<eEntity*> Sorted(std::vector<eEntity*> entities)
{
    std::sort(entities.begin(), entities.end());
    return entities;
}

// The one select record pending, read back.
Interface::eSelect PendingSelect()
{
    Interface::eSelect read;
    const uint64_t size = Interface::PendingBytes();
    if (size <= 2 || Interface::PendingData()[1] != Interface::KindSelect) {
        ADD_FAILURE() << "no select record first";
        return read;
    }
    std::vector<uint8_t> bytes(Interface::PendingData() + 2, Interface::PendingData() + size);
    IO::eBufferStream stream(bytes.data(), uint32_t(bytes.size()), int64_t(bytes.size()));
    read.Read(stream);
    EXPECT_EQ(stream.Tell(), bytes.size()) << "one record only";
    return read;
}

} // namespace

// Box selection with RTS-style selection off: one unit is selected at once;
// units of a led squad give that leader; units of no squad form one by a
// record; Shift over a selected squad adds to it by a record.
TEST_F(ShippedController, BoxSelectionWithoutRtsStyle)
{
    SceneEditor::eSelectionActor& selection = control->Selection();
    eActor* rifleman = Unit(kRifleman);
    eActor* second = Unit(kSecond);
    eActor* sniper = Unit(kSniper);
    Actor::eSquad* squad = Actor::eSquad::OfActor(*second);
    ASSERT_TRUE(squad && squad->commander);
    ASSERT_EQ(Actor::eSquad::OfActor(*sniper), squad);
    auto collected = [&](const std::vector<eGameEntity*>& units) {
        std::vector<eEntity*> found;
        selection.CollectInBox(found, BoxAround(units), 0x6F);
        return Sorted(found);
    };

    // One unit: selected directly, no record.
    ASSERT_EQ(collected({second}), std::vector<eEntity*>{second}) << "the box holds him alone";
    Interface::ResetCommands();
    selection.BoxSelect(BoxAround({second}), 0x6F, false);
    ASSERT_EQ(selection.GetCount(), 1u);
    EXPECT_EQ(selection.Get(0), second);
    EXPECT_FALSE(PendingHas(Interface::KindSelect, 3));

    // Men of a led squad: the leader alone.
    const std::vector<eEntity*> pair = collected({second, sniper});
    ASSERT_GE(pair.size(), 2u);
    for (eEntity* entity : pair)
        ASSERT_EQ(Actor::eSquad::OfActor(*eActor::Cast(entity)), squad) << "the box holds the squad's men only";
    selection.Clear();
    Interface::ResetCommands();
    selection.BoxSelect(BoxAround({second, sniper}), 0x6F, false);
    ASSERT_EQ(selection.GetCount(), 1u);
    EXPECT_EQ(selection.Get(0), squad->commander);
    EXPECT_FALSE(PendingHas(Interface::KindSelect, 3));
    EXPECT_FALSE(PendingHas(Interface::KindSelect, 4));

    // Shift over the selected squad: its leader's squad takes the box's units.
    Interface::ResetCommands();
    selection.BoxSelect(BoxAround({second}), 0x6F, true);
    {
        const Interface::eSelect record = PendingSelect();
        EXPECT_EQ(record.code, Interface::eSelect::AddToSquad);
        EXPECT_EQ(record.squadEntity.Get(), squad->commander);
    }

    // Three (and whoever else the box holds) of no squad: one record forms
    // a squad of them, nothing selected yet.
    const std::vector<eGameEntity*> three{rifleman, second, sniper};
    const std::vector<eEntity*> inBox = collected(three);
    ASSERT_GE(inBox.size(), 3u);
    for (eEntity* entity : inBox) {
        eActor* unit = eActor::Cast(entity);
        ASSERT_NE(unit, nullptr);
        if (Actor::eSquad* own = Actor::eSquad::OfActor(*unit))
            own->RemoveMember(*unit);
        ASSERT_EQ(Actor::eSquad::OfActor(*unit), nullptr);
    }
    selection.Clear();
    selection.Update();
    Interface::ResetCommands();
    selection.BoxSelect(BoxAround(three), 0x6F, false);
    EXPECT_EQ(selection.GetCount(), 0u);
    const Interface::eSelect record = PendingSelect();
    EXPECT_EQ(record.code, Interface::eSelect::FormSquad);
    EXPECT_EQ(record.list.size(), inBox.size());
    eQuantControl::Instance().RunQuant();
    EXPECT_EQ(selection.GetCount(), 1u) << "the new squad's leader, once the record ran";
}

// A vehicle and the two men seated in it are collected as the vehicle,
// once. The demo's passengers sit hidden; here they are shown, as a crew in
// open seats is, so the box meets them too.
TEST_F(ShippedController, ABoxOverAVehicleWithItsCrewCollectsTheVehicleOnce)
{
    eActor* truck = Unit(0x8007);
    ASSERT_NE(truck, nullptr);
    Render::CurrentCamera->LookAt(truck->GetPosition() + Vector3(0, -600, 700), truck->GetPosition(), 0, true);
    Frame();
    std::vector<eGameEntity*> crew;
    // As the demo has them again however the test ends.
    struct eWas
    {
        eGameEntity* man;
        bool inactive, drawn;
    };
    struct eRestore
    {
        std::vector<eWas> was;
        ~eRestore()
        {
            for (const eWas& w : was) {
                w.man->SetDrawn(w.drawn);
                w.man->SetInactive(w.inactive);
            }
        }
    } restore;
    for (uint16_t id : {uint16_t(0x80E6), uint16_t(0x80E7)}) {
        eActor* man = Unit(id);
        ASSERT_NE(man, nullptr);
        ASSERT_EQ(SceneEditor::TopCarrier(man), truck) << "seated in the truck";
        ASSERT_TRUE(man->IsInactive() && !man->IsActive()) << "the demo hides them";
        restore.was.push_back({man, man->IsInactive(), man->IsActive()});
        crew.push_back(man);
        man->SetInactive(false);
        man->SetDrawn(true);
    }
    std::vector<eGameEntity*> all = crew;
    all.push_back(truck);
    for (const auto& box : {BoxAround(all), BoxAround(crew)}) {
        std::vector<eEntity*> found;
        control->Selection().CollectInBox(found, box, 0x7F);
        EXPECT_EQ(std::count(found.begin(), found.end(), truck), 1);
        for (eGameEntity* man : crew)
            EXPECT_EQ(std::count(found.begin(), found.end(), man), 0) << "he stands for the truck";
    }
}
// An enemy vehicle nearest the mouse is the auto-aim target only with
// "auto_aim_vehicle" on; off, the aim goes to the soldier beside it. The
// demo's trucks are all blue: the broken one is handed to red here.
TEST_F(ShippedController, AutoAimTakesAnEnemyVehicleOnlyWithTheVehicleOption)
{
    eActor* tank = Unit(0x80C4);
    eActor* soldier = Unit(0x8012);
    ASSERT_TRUE(tank && soldier);
    ASSERT_TRUE(Interface::HasTag(*tank, "vehicle"));
    // Blue again however the test ends.
    struct eGiveBack
    {
        eActor* tank;
        uint8_t player;
        ~eGiveBack() { tank->SetPlayer(player); }
    } giveBack{tank, tank->GetPlayer()};
    tank->SetPlayer(soldier->GetPlayer());
    const Actor::Weapon::eWeaponry& weaponry = Unit(kRifleman)->GetWeaponry();
    ASSERT_GE(weaponry.TargetPriority(*tank), 0) << "his rifle may fire at it";
    auto area = [](eActor* actor) {
        Scene::eTraceHit hit;
        hit.kind = Scene::eTraceHit::KindVolume;
        hit.entity = actor;
        hit.point = actor->GetPosition() + Vector3(0, 0, 12);
        return hit;
    };
    const Point2i mouse = PixelOf(tank->GetPosition());
    for (const bool vehicles : {true, false}) {
        SCOPED_TRACE(vehicles ? "vehicles on" : "vehicles off");
        GameControl::ControlSettings().autoAiming = true;
        GameControl::ControlSettings().autoAimVehicle = vehicles;
        for (const size_t plain : {size_t(2), size_t(0)}) {
            std::vector<Scene::eTraceHit> hits{area(tank), area(soldier)};
            control->ChooseAutoAimTarget(mouse, hits, plain, &weaponry);
            ASSERT_EQ(hits.size(), 1u);
            EXPECT_EQ(hits.front().entity, vehicles ? tank : soldier) << (plain ? "plain hits" : "thick hits");
            EXPECT_EQ(control->GetAutoAimTarget(), vehicles ? tank : soldier);
        }
    }
}

// An action that needs an item is usable by the rifleman only while every
// tag it names is on the stuff in his right hand; with "item_in_box" the
// hand is not asked.
TEST_F(ShippedController, AnItemActionNeedsAllItsTagsOnTheStuffInTheRightHand)
{
    struct eNeeds : Interface::Action::eGeneric
    {
        void Needs(const std::string& tags)
        {
            m_items.Parse(tags, ' ');
        }
    };
    eActor* rifleman = Unit(kRifleman);
    const eStuff* rifle = Inventory::GetRightHandStuff(rifleman);
    ASSERT_NE(rifle, nullptr) << "the demo's rifleman holds his rifle";
    const std::string held = rifle->GetName();
    ASSERT_FALSE(held.empty());
    const std::string first = held.substr(0, held.find(' '));
    // Released with the registry at the end of the test.
    eNeeds* action = new eNeeds();
    ASSERT_TRUE(action->HasFlag(Interface::Action::FlagItemInHand));
    struct eCase
    {
        std::string tags;
        bool usable;
    };
    for (const eCase& test : {eCase{first, true}, eCase{held, true}, eCase{first + " grenade", false},
                              eCase{"grenade", false}}) {
        action->Needs(test.tags);
        EXPECT_EQ(action->IsUsableBy(rifleman), test.usable) << test.tags;
    }
    action->SetFlag(Interface::Action::FlagItemInHand, false);
    EXPECT_TRUE(action->IsUsableBy(rifleman)) << "the hand is not asked";
}

// Auto aiming serves the unit under direct control: the enemy by the mouse
// becomes his aim, where with no unit the pick is the ground.
TEST_F(ShippedController, AutoAimServesTheUnitUnderDirectControl)
{
    constexpr uint16_t kEnemy = 0x8003;
    eActor* rifleman = Unit(kRifleman);
    GameControl::ControlSettings().autoAiming = true;
    control->Selection().Clear();
    MoveTo(PixelOf(kEnemy));
    control->UpdateAimPoint("test");
    ASSERT_EQ(control->GetAimEntityId(), -1) << "no unit, no auto aim";
    control->SelectAlone(rifleman);
    control->ManualSet(true, false);
    eQuantControl::Instance().RunQuant();
    ASSERT_EQ(control->GetManualUnit(), rifleman);
    ASSERT_EQ(control->GetActiveEntity(), rifleman);
    MoveTo(PixelOf(kEnemy));
    control->UpdateAimPoint("test");
    EXPECT_EQ(uint16_t(control->GetAimEntityId()), kEnemy);
    EXPECT_EQ(control->GetAimKind(), 3);
    control->ManualSet(false, false);
    eQuantControl::Instance().RunQuant();
}

// Control code 8 makes a unit the only selected one and the camera looks at him.
TEST_F(ShippedController, SelectingAUnitAloneCentresTheCameraOnHim)
{
    eActor* sniper = Unit(kSniper);
    ASSERT_NE(eSceneView::Current(), nullptr);
    const Vector3 before = eSceneView::Current()->GetTarget();
    ASSERT_GT(std::hypot(before.x - sniper->GetPosition().x, before.y - sniper->GetPosition().y), 5.0f);
    Interface::eControl select(Interface::eControl::Unit, sniper);
    select.SetValue(0);
    Interface::IssueControl(select);
    eQuantControl::Instance().RunQuant();
    EXPECT_EQ(control->GetActiveEntity(), sniper);
    const Vector3 target = eSceneView::Current()->GetTarget();
    EXPECT_NEAR(target.x, sniper->GetPosition().x, 0.5f);
    EXPECT_NEAR(target.y, sniper->GetPosition().y, 0.5f);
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
    // Selected without centring the view, so both frames share the camera.
    const auto selectOnly = [&](eActor* unit) {
        control->Selection().Clear();
        control->Selection().Select(unit, true);
        control->Selection().Update();
    };
    selectOnly(Unit(kRifleman));
    const std::vector<uint32_t> before = Kept("gun_not_in_hand.png");
    selectOnly(gun);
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

// The actions reloaded while a forced mod action is being dragged: the
// release issues the rebuilt registry's action of that name, at its new
// index (a mod sorted before it moved it), and nothing once its file is
// gone, when it is no longer forced either; the frame painted between the
// reload and the release draws over the dropped action without it.
TEST_F(ShippedController, AReloadMidDragIssuesTheRebuiltActionOfTheNameOrNothing)
{
    using namespace Interface::Action;
    const std::filesystem::path folder = TestSupport::ScratchFolder("reload_mid_drag");
    const auto put = [&](const std::string& name, const char* text) {
        const std::filesystem::path file = folder / name;
        std::ofstream(file, std::ios::binary) << text;
        const std::string key = IO::RepositoryKey("/interface/action/" + name);
        IO::Repository::RegisterFile(file.string(), key);
        return key;
    };
    const std::string sabotage = put("sabotage.set", "{action {Cursor} {AbleDrag} {target ground}}");
    // The mods leave with the test, whatever it met.
    struct eModsGone
    {
        ~eModsGone()
        {
            for (const char* name : {"sabotage.set", "aardvark.set"})
                IO::Repository::Remove(IO::RepositoryKey(std::string("/interface/action/") + name));
            LoadActions();
        }
    } modsGone;
    LoadActions();
    const Point2i from = PixelOf(Unit(kRifleman)->GetPosition() + Vector3(-150, 150, 0));
    for (const bool kept : {true, false}) {
        SCOPED_TRACE(kept ? "its file kept, another mod before it" : "its file gone");
        control->Selection().Clear();
        Click(PixelOf(kRifleman), eSceneControl::kButtonLeft);
        ASSERT_EQ(control->Selection().GetCount(), 1u);
        eGeneric* old = FindAction("sabotage");
        ASSERT_NE(old, nullptr);
        const int oldIndex = old->GetIndex();
        control->SetForcedAction(old);
        Interface::ResetCommands();
        MoveTo(from);
        control->OnMouseDown(eSceneControl::kButtonRight);
        ASSERT_EQ(control->GetCurrentAction(), old) << "the rifleman may sabotage the ground";
        MoveTo(Point2i(from.x + 60, from.y));
        if (kept)
            put("aardvark.set", "{action {Cursor} {target ground}}");
        else
            IO::Repository::Remove(sabotage);
        LoadActions();
        Frame();
        control->OnMouseUp(eSceneControl::kButtonRight);
        eGeneric* now = FindAction("sabotage");
        if (kept) {
            ASSERT_NE(now, nullptr);
            ASSERT_EQ(now->GetIndex(), oldIndex + 1) << "the new mod sorts first";
            ASSERT_TRUE(PendingHas(Interface::KindControl, 1));
            const Interface::eControl record = PendingControl();
            EXPECT_EQ(record.action, now->GetIndex()) << "not the old index, now another action's";
            EXPECT_GT((record.target.GetSecondPoint() - record.target.GetPoint()).Length(), 1.0f) << "dragged";
            EXPECT_EQ(control->GetForcedAction(), now);
        } else {
            ASSERT_EQ(now, nullptr);
            EXPECT_FALSE(PendingHas(Interface::KindControl, 1)) << "no action issued";
            EXPECT_EQ(control->GetForcedAction(), nullptr);
        }
        control->SetForcedAction(nullptr);
    }
}

// The demo's riflemen can crew a vehicle: with the marksman selected (a
// rifleman of no squad, so no mates board with him) the cursor over the
// truck offers "board", and a right click there sends him in; he ends in
// one of the truck's places.
TEST_F(ShippedController, OverTheTruckTheCursorOffersBoardAndARightClickSeatsTheRifleman)
{
    constexpr uint16_t kMarksman = 0x8013;
    eActor* rifleman = Unit(kMarksman);
    eActor* truck = Unit(0x8007);
    ASSERT_TRUE(rifleman && truck);
    ASSERT_EQ(Actor::eSquad::OfActor(*rifleman), nullptr) << "boards alone";
    Click(PixelOf(kMarksman), eSceneControl::kButtonLeft);
    eQuantControl::Instance().RunQuant();
    ASSERT_EQ(control->GetActiveEntity(), rifleman);
    const Point2i atTruck = PixelOf(truck->GetPosition() + Vector3(-20, 0, 25));
    MoveTo(atTruck);
    ASSERT_EQ(control->GetHoveredEntity(), truck) << "its hull answers the mouse";
    ASSERT_NO_FATAL_FAILURE(ExpectActionAt(atTruck, "board", truck));

    Interface::ResetCommands();
    control->OnMouseDown(eSceneControl::kButtonRight);
    ASSERT_NE(control->GetCurrentAction(), nullptr);
    EXPECT_EQ(control->GetCurrentAction()->GetName(), eTag("board"));
    control->OnMouseUp(eSceneControl::kButtonRight);
    EXPECT_TRUE(PendingHas(Interface::KindControl, 1)) << "the action's control record";
    for (int q = 0; q < 3000 && truck->GetPlacer().FindPlaceOfOccupant(*rifleman) < 0; ++q)
        eQuantControl::Instance().RunQuant();
    EXPECT_GE(truck->GetPlacer().FindPlaceOfOccupant(*rifleman), 0) << "he walked up and climbed in";
    Kept("boarded.png");
}

// The convoy's truck tows its gun; unhooked, the gun beside it offers
// "attach" to the truck selected, with the action's cursor, and a right
// click has the truck couple it again on its hitch.
TEST_F(ShippedController, AnUnhookedGunBesideTheConvoyTruckOffersAttach)
{
    eActor* truck = Unit(0x8080);
    eActor* gun = Unit(0x8081);
    ASSERT_TRUE(truck && gun);
    ASSERT_EQ(truck->GetPlaceLink().FindLinkedByPlaceKind(), gun) << "towed from the start";
    Interface::Unhook(*truck);
    ASSERT_FALSE(gun->IsLinked());
    ASSERT_TRUE(Interface::CanCouple(*truck, *gun)) << "a tractor and a trailer of the kinds";
    Render::CurrentCamera->LookAt(gun->GetPosition() + Vector3(0, -300, 400), gun->GetPosition(), 0, true);
    Frame();
    control->SelectAlone(truck);
    eQuantControl::Instance().RunQuant();
    control->Selection().UpdateState();
    ASSERT_EQ(control->GetActiveEntity(), truck);
    const Point2i atGun = PixelOf(gun->GetPosition() + Vector3(0, 0, 14));
    MoveTo(atGun);
    ASSERT_EQ(control->GetHoveredEntity(), gun);
    ASSERT_NO_FATAL_FAILURE(ExpectActionAt(atGun, "attach", gun));

    Interface::ResetCommands();
    control->OnMouseDown(eSceneControl::kButtonRight);
    control->OnMouseUp(eSceneControl::kButtonRight);
    EXPECT_TRUE(PendingHas(Interface::KindControl, 1)) << "the action's control record";
    for (int q = 0; q < 500 && !gun->IsLinked(); ++q)
        eQuantControl::Instance().RunQuant();
    EXPECT_EQ(truck->GetPlaceLink().FindLinkedByPlaceKind(), gun) << "the truck's order coupled it again";
    EXPECT_EQ(gun->GetPlaceLink().GetBoneName(), eTag("link2"));
}
