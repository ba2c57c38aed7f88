/*
 * Steers the battle camera from mouse, keyboard, scripts and followed entities, and draws the
 * scene with its overlays. Input handlers and events mostly leave requests behind, such as
 * m_edgeScroll, m_dragDelta, m_pan and the bits of m_stateFlags. UpdateCamera turns these into one
 * move per frame, clamps it and passes it to SetTarget, which works out the height and calls
 * Place. Rotation and zoom go straight to the scene's angle and distance setters. A bone or a
 * watched entity overrides the normal placement. The free functions at the end reach the view
 * through g_current.
 */
#include "game_ui/control/eSceneView.h"

#include "animation/eBone.h"
#include "animation/eBoneAnimationSystem.h"
#include "core/eConsoleVar.h"
#include "core/eEventMessage.h"
#include "device/eDeviceInput.h"
#include "device/eDeviceSoundManager.h"
#include "device/eKeyNames.h"
#include "entity/eEntity.h"
#include "entity/eSkeleton.h"
#include "entity/terrain/eTerritory.h"
#include "game_ui/control/eControlSettings.h"
#include "game_ui/control/eDirectControl.h"
#include "game_ui/control/eGameControl.h"
#include "game_ui/control/eSceneControl.h"
#include "game_ui/control/eSceneOverlayVideo.h"
#include "game_ui/control/eUnitSelection.h"
#include "units/actor/eActor.h"
#include "gui/eDesktop.h"
#include "gui/eDialogFactory.h"
#include "gui/eFocus.h"
#include "gui/eHint.h"
#include "core/eRegistry.h"
#include "core/eTags.h"
#include "data/eSDLReader.h"
#include "entity/eGameEntity.h"
#include "geometry/eMatrix.h"
#include "gui/ePaintContext.h"
#include "io/eStorage.h"
#include "render/eCamera.h"
#include "render/sprites/eSprite.h"
#include "render/sprites/eSpriteAnimator.h"
#include "script/mission/eHelperTasks.h"
#include "render/eLineMesh.h"
#include "scene/battle/eScenarioMessage.h"
#include "scene/battle/eScene.h"
#include "scene/battle/eSceneDraw.h"
#include "scene/eCameraShaker.h"
#include "scene/eSceneClippers.h"
#include "scene/eSceneSignal.h"
#include "script/mission/eHelper.h"
#include "script/mission/eHelperCameraPath.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

Core::eConsoleVarInt cam_noUpdate("cam_noUpdate", 0, "freezes the camera update");
Core::eConsoleVarInt cam_liftAuto("cam_liftAuto", 1, "camera lifts itself over obstacles");
// Multiplied by 20 where it is used, as are the two limits below it: 1.5 gives a test radius of 30
// world units.
Core::eConsoleVarFloat cam_liftRadius("cam_liftRadius", 1.5f, "radius of the camera lifting test volume");
Core::eConsoleVarFloat cam_liftSteadyUp("cam_liftSteadyUp", -2.0f, "camera lifting rate upwards");
Core::eConsoleVarFloat cam_liftSteadyDown("cam_liftSteadyDown", 2.0f, "camera lifting rate downwards");
Core::eConsoleVarInt v_camAutoLiftingVolume("v_camAutoLiftingVolume", 0, "camera lifting volume overlay");

namespace {

constexpr float kDegrees = 3.14159265f / 180.0f;
constexpr float kLoose = 100000.0f;
constexpr int32_t kMiddleButton = 0x400;

enum : int32_t {
    kEventModal = 105,
    kEventCameraChanged = 107,
    kEventCameraMoved = 108,
    kEventEdge = 109,
    kEventAwayFromEdge = 110,
    kEventShutter = 116,
    kEventObjectives = 119,
    kEventDesktopResized = 136,
    kEventSceneDestroyed = 1010,
    kEventSceneReady = 1011,
    kEventPlayBegins = 1056,
    kEventEnvironment = 1064,
};

// The view that the free functions and the animation callbacks act on. The newest view takes the
// place over, and a leaving view clears it only if it still holds it, so an old view may go after
// its successor was made.
eSceneView* g_current = nullptr;

// Gives null for a root bone that is not a skeleton, so callers must be ready for a bone without
// an entity.
eEntity* EntityOf(eBone& root)
{
    const eSkeleton* skeleton = dynamic_cast<const eSkeleton*>(&root);
    return skeleton ? skeleton->GetOwner() : nullptr;
}

bool IsCameraFollowing(eBone& root)
{
    eEntity* entity = EntityOf(root);
    return entity && g_current && g_current->GetFollowed() == entity;
}

void SetCameraFollowing(eBone& root, bool follow)
{
    if (g_current)
        g_current->SetFollow(follow ? EntityOf(root) : nullptr, g_current->GetFollowMode());
}

} // namespace

// ---- timed pan

void eTimedPan::Start(const Vector2& from, const Vector2& to, float length)
{
    start = from;
    end = to;
    duration = length;
    elapsed = 0.0f;
}

// Returns an absolute point and not a step. The fraction is held to 0..1, so an overlong dt lands
// exactly on the end, and the point is worked out before Reset ends the pan. Halfway through the
// duration, a pan from x 0 to x 100 returns 50.
Vector2 eTimedPan::Step(float dt)
{
    elapsed += dt;
    const float t = std::clamp(elapsed / duration, 0.0f, 1.0f);
    const Vector2 point = start + (end - start) * t;
    if (elapsed >= duration)
        Reset();
    return point;
}

// ---- the view

eSceneView::eSceneView()
    : m_liftSamples(BuildLiftSamples()), m_overlay(std::make_unique<eSceneOverlayVideo>())
{
    g_current = this;
}

eSceneView::~eSceneView()
{
    // The sprite, the lines and the bone are counted references held through plain pointers, so
    // they have to be released by hand.
    if (m_arrow)
        m_arrow->Release();
    m_arrow = nullptr;
    if (m_liftLines)
        m_liftLines->Release();
    m_liftLines = nullptr;
    if (m_cameraObject)
        m_cameraObject->Release();
    m_cameraObject = nullptr;
    if (g_current == this)
        g_current = nullptr;
}

eSceneView* eSceneView::Create(eDialog* parent)
{
    auto* view = new eSceneView();
    view->OnCreate();
    if (parent)
        view->SetParent(parent);
    if (GUI::eDesktop* desktop = GUI::GetDesktop())
        view->SetSize(desktop->Width(), desktop->Height());
    return view;
}

eEntity* eSceneView::GetFollowed() const
{
    return m_followed.Get();
}

eSceneView* eSceneView::Current()
{
    return g_current;
}

void eSceneView::OnCreate()
{
    eDialog::OnCreate();
    SetName("scene_view");
    if (eDialog* hint = GUI::CreateDialog("gc_hint_scene", this))
        hint->SetName("gc_hint");
    for (int32_t id : {kEventEdge, kEventAwayFromEdge, kEventSceneReady, kEventSceneDestroyed, kEventCameraChanged,
                       kEventCameraMoved, kEventModal, kEventShutter, kEventPlayBegins, kEventObjectives,
                       kEventDesktopResized, kEventEnvironment})
        Subscribe(id);
    // The first look at the listener flag comes after 300 ms; OnTimer then sets the interval to 50
    // ms.
    SetTimer(kListenerTimer, 300);
    g_current = this;
    SetInputFlag(InputWheel, true);
    SetFocusable(true);
    if (m_stateFlags & kFlagReadMouse)
        ReadMouse();
    LoadArrow();
    // Direct control survives a new view: the camera takes the unit again,
    // whatever else is selected meanwhile.
    if (GameControl::eGameControl* control = GameControl::eGameControl::Instance())
        if (eActor* unit = control->GetManualUnit(); unit && GameControl::DirectControls().Current())
            SetFollow(unit, FollowKeep);
    // Comes last, so that whatever the control puts into the view is not overwritten by the steps
    // above, the following set for direct control among them.
    if (GameControl::eGameControl* control = GameControl::eGameControl::Instance())
        control->TakeLoadedView(*this);
}

void eSceneView::Drop()
{
    // The capture dialog is a plain global pointer in eSceneControl, so it is cleared here and a
    // later drag does not reach for a dialog of this view.
    eSceneControl::SetCaptureDialog(nullptr);
    SetCameraObject(nullptr);
    if (g_current == this)
        g_current = nullptr;
    Destroy();
}

void eSceneView::Detach()
{
    SetCameraObject(nullptr);
    if (m_arrow)
        m_arrow->Release();
    m_arrow = nullptr;
    if (g_current == this)
        g_current = nullptr;
    eDialog::Detach();
}

void eSceneView::SetRect(int32_t x, int32_t y, int32_t width, int32_t height)
{
    SetPosition(x, y);
    SetSize(width, height);
}

void eSceneView::OnSizeChanged()
{
    eDialog::OnSizeChanged();
}

void eSceneView::ReadMouse()
{
    m_stateFlags &= ~kFlagReadMouse;
    // Makes the present position the new starting point, so the way the mouse went in the meantime
    // does not count as a camera move. The smoothers are emptied for the same reason: old samples
    // would leak into the next average.
    m_lastMouse = GUI::GetMousePosition();
    m_pitchSmoother.Reset();
    m_yawSmoother.Reset();
    m_edgeSmoother.Reset();
}

void eSceneView::ResetTransient()
{
    m_stateFlags |= kFlagReadMouse | kFlagReapply;
    m_stateFlags &= ~(kStateIgnoreMouse | kFlagGroundDrag);
    m_pitchSmoother.Reset();
    m_yawSmoother.Reset();
    m_edgeSmoother.Reset();
    m_pan.Reset();
    m_edgeScroll = {0, 0};
    m_dragDelta = Vector2();
    // Needed before a scene goes, as the bone belongs to one of its skeletons. When a bone was
    // held, this also measures the follow offset anew.
    SetCameraObject(nullptr);
    m_shakeOffset = Vector3();
    m_shaken = false;
    // The stopwatch has been running through the load, so the next UpdateCamera ignores it and
    // uses a factor of 1.
    m_timed = false;
    ReadMouse();
}

bool eSceneView::MiddleHeld() const
{
    return (Device::Input::Mouse().HeldButtons() & kMiddleButton) != 0;
}

void eSceneView::OnEvent(eEventMessage& message)
{
    switch (message.id) {
    case kEventModal:
        if (message.b != 0)
            break;
        // With no other dialog on top the view gets the mouse back, and the position is read
        // afresh so that the camera does not jump.
        if (GUI::GetTopDialog(7) == GUI::GetDesktop()) {
            m_stateFlags |= kFlagReadMouse;
            ReadMouse();
        }
        if (m_edgeScroll.x != 0 || m_edgeScroll.y != 0) {
            m_edgeSmoother.Reset();
            SetEdgeScroll(0, 0);
            if (eSceneControl* control = eSceneControl::GetCurrent())
                control->UpdateHover();
        }
        return;
    // The distance or an angle may have changed without the target moving. The flag makes the next
    // UpdateCamera place the camera again even for a zero move.
    case kEventCameraChanged: m_stateFlags |= kFlagReapply; return;
    case kEventCameraMoved: m_stateFlags |= kFlagListener; return;
    case kEventEdge: {
        if (IsLocked())
            return;
        // The middle button turns the camera, so reaching the edge with it held must not scroll as
        // well.
        if (MiddleHeld()) {
            m_edgeSmoother.Reset();
            SetEdgeScroll(0, 0);
            return;
        }
        if (m_stateFlags & kFlagReadMouse)
            ReadMouse();
        // The event carries a change to the scroll and not the scroll itself. The sum goes through
        // the moving average and is rounded to whole pixels, which SetEdgeScroll compares and
        // ExportFrameState stores.
        const Vector2 sum(float(m_edgeScroll.x + int32_t(message.b)), float(m_edgeScroll.y + int32_t(message.c)));
        m_edgeSmoother.Add(sum);
        const Vector2& smooth = m_edgeSmoother.Current();
        SetEdgeScroll(int32_t(std::lround(smooth.x)), int32_t(std::lround(smooth.y)));
        return;
    }
    case kEventAwayFromEdge:
        if (IsLocked())
            return;
        // Emptied along with the scroll, otherwise the old samples would speed up the start of the
        // next edge scroll.
        m_edgeSmoother.Reset();
        SetEdgeScroll(0, 0);
        return;
    case kEventShutter:
        if (message.a == 0 && Render::CurrentCamera) {
            Scene::eClippers::SetCameraDistance(Render::CurrentCamera->GetDistance());
            ApplyRotation();
            eEventMessage(kEventCameraMoved).Send();
        }
        return;
    case kEventDesktopResized:
        if (GUI::eDesktop* desktop = GUI::GetDesktop())
            if (Width() != desktop->Width() || Height() != desktop->Height())
                SetSize(desktop->Width(), desktop->Height());
        return;
    case kEventSceneDestroyed: ResetTransient(); return;
    case kEventSceneReady:
        ResetTransient();
        // A loaded game's view goes on from the saved one's frame.
        if (GameControl::eGameControl* control = GameControl::eGameControl::Instance())
            control->TakeLoadedView(*this);
        return;
    case kEventPlayBegins:
        if (message.b == 0)
            return;
        HighlightArrow();
        // A saved game's scripted camera looks from its bone again.
        if (GameControl::eGameControl* control = GameControl::eGameControl::Instance()) {
            // This record outlives ResetTransient in a view that holds no bone, because
            // SetCameraObject(nullptr) then returns before it touches the control. The bone is
            // looked up by name again in the owner's present skeleton.
            const GameControl::eGameControl::eFollowedBone& followed = control->GetFollowedBone();
            if (eEntity* owner = followed.owner.Get(); owner && !followed.bone.empty())
                if (eSkeleton* skeleton = owner->GetSkeleton())
                    if (eBone* bone = skeleton->FindBone(eTag(followed.bone)))
                        SetCameraObject(bone);
        }
        return;
    case kEventObjectives: HighlightArrow(); return;
    case kEventEnvironment: return; // the overlay video listens itself
    default: break;
    }
    eDialog::OnEvent(message);
}

void eSceneView::OnTimer(int id)
{
    if (id == kListenerTimer) {
        // The sound listener follows the camera at most 20 times a second.
        if (m_stateFlags & kFlagListener) {
            m_stateFlags &= ~kFlagListener;
            Device::Sound::GetManager().UpdateListener();
        }
        SetTimer(kListenerTimer, 50);
        return;
    }
    if (id == kArrowTimer) {
        if (m_arrow) {
            m_arrow->ResetAnimation(eSprite::EventRestart);
            // Clearing the loop bit lets the animation run out instead of repeating.
            // HighlightArrow sets the bit again.
            if (Sprite::eFXAnimator* animator = m_arrow->GetAnimator())
                animator->timing.mode &= uint8_t(~Sprite::eTimerParams::Loop);
        }
        KillTimer(kArrowTimer);
        return;
    }
    eDialog::OnTimer(id);
}

// ---- the objective arrow

void eSceneView::LoadArrow()
{
    if (m_arrow)
        return;
    // A game folder without the picture has no arrow (rather than the checker).
    if (!IO::FileExists(kArrowPath))
        return;
    m_arrow = new eSprite();
    m_arrow->Load(kArrowPath, eSprite::kInterfaceKind, eSprite::FlagRealTime);
    const std::string fx = std::string(kArrowPath) + ".fx";
    // Without the .fx file the arrow is still drawn but has no animator, which is why the code
    // that touches the animator tests it for null.
    if (!eSDLReader::FileExists(fx))
        return;
    eSDLReader reader(fx, "animator");
    eRefPtr<Sprite::eFXAnimator> animator = eRefPtr<Sprite::eFXAnimator>::Adopt(new Sprite::eFXAnimator());
    animator->Read(reader);
    m_arrow->SetAnimator(animator.Get());
}

// Starts the arrow's animation in a loop and sets the timer that ends the looping. The mode bit
// has to be set here since the previous run of the timer cleared it.
void eSceneView::HighlightArrow()
{
    if (!m_arrow)
        return;
    m_arrow->ResetAnimation(eSprite::EventStart | eSprite::EventRestart);
    if (Sprite::eFXAnimator* animator = m_arrow->GetAnimator())
        animator->timing.mode |= Sprite::eTimerParams::Loop;
    SetTimer(kArrowTimer, kArrowHighlightMs);
}

// Takes the current task's space-separated tags, finds the entities that carry them and returns
// the middle of their positions: marks at (0, 0, 0) and (10, 20, 0) give (5, 10, 0). It returns
// false, with point untouched, when there is no current task, no tag or no matching entity.
bool eSceneView::ObjectivePoint(Vector3& point)
{
    if (!Helper::MissionHelpersRegistered())
        return false;
    const Helper::eTasks& tasks = Helper::Tasks();
    if (tasks.current < 0 || size_t(tasks.current) >= tasks.Size())
        return false;
    const Helper::eTask* task = tasks.Item(size_t(tasks.current));
    if (task->point.empty())
        return false;
    eTags tags;
    tags.Parse(task->point, ' ');
    if (tags.IsEmpty())
        return false;
    const std::vector<eGameEntity*>& marks = Scene::FindEntitiesByTags(tags);
    if (marks.empty())
        return false;
    Vector3 sum;
    for (const eGameEntity* mark : marks)
        sum = sum + mark->GetPosition();
    point = sum * (1.0f / float(marks.size()));
    return true;
}

bool eSceneView::ArrowPlacement(const eCamera& camera, const Vector3& point, int width, int height, Vector2& at,
                                float& turn)
{
    const Matrix44& projection = camera.GetViewProjection();
    const Vector3 seen = Matrix44::TransformCoord(point, projection);
    // The arrow is not needed while the point lies within the middle 70 percent of the view, both
    // ways, and in the depth range. Nearer the border it already shows, although the point may
    // still be visible.
    if (std::fabs(seen.x) <= 0.7f && std::fabs(seen.y) <= 0.7f && seen.z >= 0.1f && seen.z <= 1.0f)
        return false;
    // The direction on the screen of a unit step from the target toward the point.
    const Vector3 target = camera.GetTarget();
    // One unit step from the target is projected instead of the point itself, because a point
    // behind the camera would come out mirrored. A point exactly at the target has no direction
    // and shows no arrow.
    Vector3 toward = point - target;
    if (Vector3::Normalize(toward, 1.0f) <= 0.0f)
        return false;
    const Vector3 step = Matrix44::TransformCoord(target + toward, projection);
    const float a = std::atan2(step.y, step.x);
    // Puts the arrow on an ellipse at 80 percent of the half size, with 200 pixels of the height
    // left out. In a 1600 by 1000 view cx is 800 and cy is 400: angle 0 gives (1440, 400), a
    // quarter turn gives (800, 80). The sine is subtracted because pixels count downwards.
    const int cx = width / 2, cy = (height - 200) / 2;
    at = Vector2(float(cx) * (1.0f + 0.8f * std::cos(a)), float(cy) * (1.0f - 0.8f * std::sin(a)));
    turn = 3.14159265f - a;
    return true;
}

void eSceneView::OnPaint(GUI::ePaintContext& context)
{
    eDialog::OnPaint(context);
    Render::ePipeline* pipeline = context.GetRenderContext();
    if (!m_arrow || !pipeline || !Render::CurrentCamera || !Scene::GetScene() || Scene::IsShutterOn())
        return;
    Vector3 point;
    Vector2 at;
    float turn = 0.0f;
    if (!ObjectivePoint(point) || !ArrowPlacement(*Render::CurrentCamera, point, Width(), Height(), at, turn))
        return;
    Matrix34 world;
    Matrix34::SetRotationZ(world, turn);
    // ArrowPlacement works within the view, so the view's own corner is added to get a position on
    // the desktop.
    world.T = Vector3(at.x + float(X()), at.y + float(Y()), 0.0f);
    m_arrow->Render(pipeline, kArrowLayer, world, nullptr);
}

// ---- steering

void eSceneView::CancelAutoMoves()
{
    // The player's own steering wins over movement that runs by itself: the timed pan and a
    // playing camera path both end here.
    m_pan.Reset();
    if (Helper::MissionHelpersRegistered() && Helper::Trajectories().IsPlaying())
        Helper::Trajectories().Stop();
}

void eSceneView::SetEdgeScroll(int32_t x, int32_t y)
{
    // The early return matters: setting a scroll of (0, 0) while there is none must not cancel a
    // pan or a camera path.
    if (m_edgeScroll.x == x && m_edgeScroll.y == y)
        return;
    m_edgeScroll = {x, y};
    CancelAutoMoves();
}

void eSceneView::Zoom(float delta)
{
    if (!Render::CurrentCamera)
        return;
    CancelAutoMoves();
    Scene::eClippers::SetCameraDistance(Render::CurrentCamera->GetDistance() + delta);
}

void eSceneView::Rotate(float yawDegrees, float pitchDegrees)
{
    if (!Render::CurrentCamera)
        return;
    CancelAutoMoves();
    Scene::SetCameraYawAngle(Scene::GetCameraYawAngle() + yawDegrees);
    Scene::eClippers::SetCameraViewAngle(Scene::GetCameraViewAngle() + pitchDegrees);
}

void eSceneView::SetFollow(eEntity* entity, int32_t mode)
{
    // Tested before m_followMode is overwritten. In watch mode UpdateCamera aimed the camera with
    // LookAt, so leaving it goes through ApplyRotation, which sets yaw and view angle again.
    if (!entity && m_followMode == FollowWatch)
        ApplyRotation();
    m_followMode = mode;
    m_followed = entity;
    // Taken from where the camera looks now, so following starts without a jump. From here on
    // UpdateCamera keeps the target at the entity's position plus this offset.
    if (entity)
        m_followOffset = GetTarget() - entity->GetPosition();
}

// ---- the saved frame state

namespace {

// Numbers of the record: mode, offset (3), edge scroll (2), re-apply, the
// pan (6), then the pitch and yaw smoothers (current, change, reset, the
// window) and the edge smoother (the same, two numbers a value).
constexpr size_t kWindow = 3;
// Comes to 36: 13 plain numbers, 6 for the pitch smoother, 6 for yaw and 11 for the edge. Changing
// a field or the window changes the length, and CheckFrameState then refuses records of the old
// length.
constexpr size_t kFrameNumbers = 13 + 2 * (3 + kWindow) + (2 + 2 + 1 + 2 * kWindow);
// Far beyond any map: a camera target or a pan in world units.
constexpr float kFrameLimit = 1.0e7f;

void Put(std::vector<float>& out, float value)
{
    out.push_back(value);
}
void Put(std::vector<float>& out, const Vector2& value)
{
    out.push_back(value.x);
    out.push_back(value.y);
}
// Both forms advance the pointer and test no bound, so the length must have been checked before
// the first call.
void Take(const float*& at, float& value)
{
    value = *at++;
}
void Take(const float*& at, Vector2& value)
{
    value.x = *at++;
    value.y = *at++;
}

// The overloads of Put write one number for a float and two for a Vector2. The samples come last
// and must number kWindow, or the finished record has the wrong length. TakeSmoother reads in the
// same order.
template <class T> void PutSmoother(std::vector<float>& out, const eMovingAverage<T>& smoother)
{
    Put(out, smoother.Current());
    Put(out, smoother.Change());
    out.push_back(smoother.IsReset() ? 1.0f : 0.0f);
    for (const T& sample : smoother.Samples())
        Put(out, sample);
}

template <class T> void TakeSmoother(const float*& at, eMovingAverage<T>& smoother)
{
    T current{}, change{};
    Take(at, current);
    Take(at, change);
    const bool reset = *at++ != 0.0f;
    std::deque<T> samples(kWindow);
    for (T& sample : samples)
        Take(at, sample);
    smoother.Restore(current, change, reset, samples);
}

bool IsFlag(float value)
{
    return value == 0.0f || value == 1.0f;
}

} // namespace

// The order of these writes is the format: ApplyFrameState reads in the same sequence and
// CheckFrameState uses fixed positions. The followed entity is not among the numbers and is handed
// over separately.
void eSceneView::ExportFrameState(std::vector<float>& out) const
{
    out.push_back(float(m_followMode));
    out.push_back(m_followOffset.x);
    out.push_back(m_followOffset.y);
    out.push_back(m_followOffset.z);
    out.push_back(float(m_edgeScroll.x));
    out.push_back(float(m_edgeScroll.y));
    out.push_back((m_stateFlags & kFlagReapply) ? 1.0f : 0.0f);
    Put(out, m_pan.start);
    Put(out, m_pan.end);
    out.push_back(m_pan.duration);
    out.push_back(m_pan.elapsed);
    PutSmoother(out, m_pitchSmoother);
    PutSmoother(out, m_yawSmoother);
    PutSmoother(out, m_edgeSmoother);
}

bool eSceneView::CheckFrameState(const std::vector<float>& in)
{
    if (in.size() != kFrameNumbers)
        return false;
    for (float value : in)
        if (!std::isfinite(value) || std::fabs(value) > kFrameLimit)
            return false;
    // The mode, the re-apply flag, the scroll in whole pixels and the
    // smoothers' reset flags.
    if (!IsFlag(in[0]) || !IsFlag(in[6]) || in[4] != std::trunc(in[4]) || in[5] != std::trunc(in[5]))
        return false;
    // The smoothers start at 13, 19 and 25, so their reset flags sit at 15, 21 and 29. The edge
    // flag comes two places later in its block because current and change take two numbers each
    // there.
    const size_t pitch = 13, yaw = pitch + 3 + kWindow, edge = yaw + 3 + kWindow;
    return IsFlag(in[pitch + 2]) && IsFlag(in[yaw + 2]) && IsFlag(in[edge + 4]);
}

void eSceneView::ApplyFrameState(eEntity* followed, const std::vector<float>& in)
{
    if (!CheckFrameState(in))
        return;
    const float* at = in.data();
    // Mode and entity are set directly and not through SetFollow, which would replace the saved
    // offset with one measured from the present camera.
    m_followMode = int32_t(*at++);
    m_followed = followed;
    m_followOffset.x = *at++;
    m_followOffset.y = *at++;
    m_followOffset.z = *at++;
    m_edgeScroll.x = int32_t(*at++);
    m_edgeScroll.y = int32_t(*at++);
    SetStateFlag(kFlagReapply, *at++ != 0.0f);
    Take(at, m_pan.start);
    Take(at, m_pan.end);
    m_pan.duration = *at++;
    m_pan.elapsed = *at++;
    TakeSmoother(at, m_pitchSmoother);
    TakeSmoother(at, m_yawSmoother);
    TakeSmoother(at, m_edgeSmoother);
}

void eSceneView::SetCameraObject(eBone* bone)
{
    // Also means that clearing a view without a bone leaves the control's saved bone alone.
    if (m_cameraObject == bone)
        return;
    eBone* previous = m_cameraObject;
    m_cameraObject = nullptr;
    if (bone) {
        // The new bone gets its reference before the old one is released, and the member is
        // already settled by then, so the release cannot leave a stale pointer in it.
        bone->AddRef();
        m_cameraObject = bone;
    }
    if (previous)
        previous->Release();
    // The controller saves the bone with the game.
    if (GameControl::eGameControl* control = GameControl::eGameControl::Instance()) {
        // The record is the owner plus the bone's name. A bone whose root is not an entity's
        // skeleton cannot be found again that way, so an empty record is stored for it.
        eEntity* owner = bone ? EntityOf(*bone->GetRoot()) : nullptr;
        control->SetFollowedBone(owner, owner ? bone->GetName() : std::string());
    }
    // The camera has been carried off by the bone, so the offset to the followed entity is
    // measured anew from where it looks now. Otherwise the next frame would pull it back by the
    // old offset.
    if (!bone && previous && Render::CurrentCamera)
        SetFollow(m_followed.Get(), FollowKeep);
}

// Moves the view to a point at once. It does nothing while a bone holds the camera, and it ends a
// running edge scroll, which would carry the view away from the point again.
void eSceneView::LookAt(const Vector3& point)
{
    if (m_cameraObject || !Render::CurrentCamera)
        return;
    if (m_edgeScroll.x != 0 || m_edgeScroll.y != 0) {
        m_edgeScroll = {0, 0};
        CancelAutoMoves();
    }
    SetTarget(point);
    // Measures the offset again from the new target; with the old one UpdateCamera would go
    // straight back to the followed entity.
    if (eEntity* followed = m_followed.Get())
        SetFollow(followed, m_followMode);
}

void eSceneView::FlyTo(const Vector3& point, bool quick)
{
    CancelAutoMoves();
    const Vector3 target = GetTarget();
    if (quick || !Render::CurrentCamera || !Helper::MissionHelpersRegistered()) {
        // UpdateCamera steps the pan by f * 0.001, and f is a tenth of the milliseconds, so a
        // length of 0.01 is used up after about 100 ms. A single slow frame with f at its cap of
        // 10 finishes it in one step.
        m_pan.Start(Vector2(target.x, target.y), Vector2(point.x, point.y), 0.01f);
        return;
    }
    // One key frame: the camera as it stands, carried over to the point; the
    // player's smooth beginning flies there from where the camera is.
    auto flight = std::make_unique<Helper::Camera::eTrajectory>();
    auto* key = new Helper::Camera::eKeyFrame;
    key->Capture(*Render::CurrentCamera);
    key->time = kFlightMs;
    // Eye and look-at point move by the same amount, so direction and distance stay. For a target
    // (100, 200, 30) and a point (400, 200) the shift is (300, 0, -30): the look-at height goes to
    // 0 and the point's own z is not used.
    const Vector3 shift(point.x - target.x, point.y - target.y, -target.z);
    key->position += shift;
    key->look_at += shift;
    flight->Add(key);
    Helper::Trajectories().StartCopy(std::move(flight), Helper::Camera::eTrajectories::SmoothBegin);
}

// While the cutscene control beside this view is visible and enabled it gets the keyboard, so a
// click on the scene does not take the keys away from it.
eDialog* eSceneView::GetFocusTarget()
{
    if (eDialog* parent = Parent())
        if (eDialog* cutScene = parent->FindDialog("cutscene_control"))
            if (cutScene->IsVisible() && cutScene->IsEnabled())
                return cutScene;
    return this;
}

// Without the shake offset, so that moves, clamping and follow offsets are reckoned from the
// steady target and a shake does not add up from frame to frame.
Vector3 eSceneView::GetTarget() const
{
    return Render::CurrentCamera ? Render::CurrentCamera->GetTarget() - m_shakeOffset : Vector3();
}

// Counts time in units of 10 ms: a frame of 16 ms gives 1.6. The cap of 10, reached at 100 ms,
// keeps a long stall from throwing the camera far away.
float eSceneView::FrameFactor(int64_t elapsedMs)
{
    return std::min(float(elapsedMs) * 0.1f, 10.0f);
}

// Ctrl is tested first and wins when Shift is held too. Two steps give 100 plain, 300 with Ctrl
// and 20 with Shift, with the sign turned when inverted.
float eSceneView::WheelDistance(int steps, int32_t modifiers, bool inverted)
{
    const float step = (modifiers & Input::kCtrl) ? 150.0f : (modifiers & Input::kShift) ? 10.0f : 50.0f;
    return (inverted ? -1.0f : 1.0f) * float(steps) * step;
}

// Spreads points over the lower half of a unit sphere in rings of radius 0, 0.2 and so on to 1,
// holding 1, 7, 13, 19, 25 and 30 points, 95 in total. The first one is the lowest point (0, 0,
// -1), and LiftHeight relies on that order.
std::vector<Vector3> eSceneView::BuildLiftSamples()
{
    std::vector<Vector3> samples;
    samples.reserve(kLiftSamples);
    for (int k = 0; k <= 5; ++k) {
        const float rho = float(k) * 0.2f;
        // The whole numbers below 29 rho + 1.
        const int n = int(std::ceil(29.0f * rho + 1.0f));
        // The height on the sphere for this ring. The max keeps a rounding error at the rim from
        // putting a negative number under the root.
        const float down = -std::sqrt(std::max(0.0f, 1.0f - rho * rho));
        for (int i = 0; i < n; ++i) {
            const float theta = 2.0f * 3.14159265f * float(i) / float(n);
            samples.emplace_back(rho * std::cos(theta), rho * std::sin(theta), down);
        }
    }
    return samples;
}

// Finds the eye height at which the lower half of a sphere around the eye just rests on the
// ground: for flat ground at 0 and a radius of 30 that is 30. With no height map the ground counts
// as 0, and an empty sample list returns the eye's own height.
float eSceneView::LiftHeight(const Vector3& eye, float radius, const std::vector<Vector3>& samples)
{
    if (samples.empty())
        return eye.z;
    const Terrain::eTerritory* found = Terrain::GetTerritory();
    const Terrain::eTerritory* territory = found && found->HasHeightmap() ? found : nullptr;
    float g0 = 0.0f;
    float best = -1e30f;
    // The ground of a chunk of samples at a time, from one look-up of the grid.
    constexpr size_t kChunk = 96;
    float xs[kChunk], ys[kChunk], ground[kChunk];
    for (size_t first = 0; first < samples.size(); first += kChunk) {
        const size_t n = std::min(kChunk, samples.size() - first);
        for (size_t k = 0; k < n; ++k) {
            const Vector3& s = samples[first + k];
            xs[k] = eye.x + radius * s.x;
            ys[k] = eye.y + radius * s.y;
        }
        if (territory)
            territory->GetSurfaceHeights(xs, ys, ground, n);
        else
            std::fill(ground, ground + n, 0.0f);
        for (size_t k = 0; k < n; ++k) {
            const Vector3& s = samples[first + k];
            const float g = ground[k];
            // Sample 0 lies straight below the eye; its ground is the base that the other samples
            // are blended with.
            if (first + k == 0)
                g0 = g;
            // Ground away from the centre counts less, down to nothing at the rim, so a hill
            // raises the camera gradually as it comes nearer. With eye 100, radius 30 and g0 0, a
            // sample at ring 0.6 over ground 50 blends to 20; its sphere point is at 76, which
            // gives -56 and an eye height of 44.
            const float blended = g0 + (g - g0) * (1.0f - std::sqrt(s.x * s.x + s.y * s.y));
            best = std::max(best, blended - (eye.z + radius * s.z));
        }
    }
    return eye.z + best;
}

// Draws the test volume twice, at full and at half size, with three lines per sample. Draw sizes
// its line mesh for exactly this count, so a change here has to be made there as well.
void eSceneView::AddLiftCrosses(TraceVolume::eLineSink& lines, const Vector3& eye, float radius,
                                const std::vector<Vector3>& samples)
{
    constexpr float kArm = 5.0f;
    const Vector3 axes[3] = {Vector3(kArm, 0, 0), Vector3(0, kArm, 0), Vector3(0, 0, kArm)};
    for (const auto& [scale, colour] : {std::pair{1.0f, kLiftOuterColour}, std::pair{0.5f, kLiftInnerColour}})
        for (const Vector3& s : samples) {
            const Vector3 at = eye + s * (radius * scale);
            for (const Vector3& axis : axes)
                lines.AddLine(at - axis, at + axis, colour);
        }
}

void eSceneView::GetClampBox(Vector2& low, Vector2& high)
{
    // Limits wide enough to act as none, so the caller can clamp without a special case.
    low = Vector2(-kLoose, -kLoose);
    high = Vector2(kLoose, kLoose);
    if (Scene::cam_clip.value == 0)
        return;
    const eBoundingBox2& box = Scene::Clippers().ForCurrentPlayer().camera;
    // The "[auto]" clipper of a map without limits has no area: it would
    // pin the camera to one point, so it limits nothing.
    if (!(box.max.x > box.min.x) || !(box.max.y > box.min.y))
        return;
    low = box.min;
    high = box.max;
}

// Turns a scroll in pixels into a move on the ground. It first measures how much ground one pixel
// covers, scales that by the scroll speed and the frame factor, then turns the result into the
// viewing direction.
Vector2 eSceneView::PanVector(const Vector2& v, float f)
{
    if (!Render::CurrentCamera)
        return Vector2();
    // Measured on a copy that is set to a fixed pitch of 45 degrees, so the pan speed does not
    // depend on how steeply the real camera looks down.
    eCamera copy(*Render::CurrentCamera);
    copy.SetFrozen(false);
    copy.SetPitch(0.7853982f);
    copy.Update();
    const Vector3 pixel = eSceneControl::PixelToScreen({1, 0});
    // The screen's top left corner is (-1, 1) in normalised space. Taking that off the position of
    // pixel (1, 0) leaves the width of one pixel, counted from the centre where the target lies.
    const Vector2 screen(pixel.x + 1.0f, pixel.y - 1.0f);
    const Vector3 target = copy.GetTarget();
    const Vector3 ground = copy.ScreenToWorld(screen, target.z);
    const float dx = ground.x - target.x, dy = ground.y - target.y;
    float s = std::max(std::sqrt(dx * dx + dy * dy), 0.05f);
    s = s * GameControl::ControlSettings().cameraScrollSpeed * f;
    Vector2 forward(target.x - copy.GetEye().x, target.y - copy.GetEye().y);
    const float length2 = forward.x * forward.x + forward.y * forward.y;
    // A camera looking straight down has no level direction, and dividing by its length would
    // fail, so the x axis stands in.
    if (length2 <= 0.00001f)
        forward = Vector2(1.0f, 0.0f);
    else
        forward = forward * (1.0f / std::sqrt(length2));
    // Upward scroll is negative y and moves forward. With s = 2 and forward (1, 0), v = (0, -50)
    // gives (100, 0) and v = (50, 0) gives (0, 100).
    return Vector2(s * (forward.x * (-v.y) - forward.y * v.x), s * (forward.y * (-v.y) + forward.x * v.x));
}

void eSceneView::KeyboardStep(float f)
{
    const GameControl::eGameControl* control = GameControl::eGameControl::Instance();
    const uint32_t keys = control ? control->GetCameraKeys() : 0;
    if (!keys || !Render::CurrentCamera)
        return;
    // Key bits are tested one by one, so several keys act together and opposite ones cancel out.
    // With f = 1.6 a yaw key turns by 3.2 degrees in this frame. These setters are called
    // directly, so turning and zooming by key leave a pan or camera path running.
    if (keys & 0x40)
        Scene::SetCameraYawAngle(Scene::GetCameraYawAngle() + 2.0f * f);
    if (keys & 0x80)
        Scene::SetCameraYawAngle(Scene::GetCameraYawAngle() - 2.0f * f);
    if (keys & 0x100)
        Scene::eClippers::SetCameraViewAngle(Scene::GetCameraViewAngle() + 0.7f * f);
    if (keys & 0x200)
        Scene::eClippers::SetCameraViewAngle(Scene::GetCameraViewAngle() - 0.7f * f);
    if (keys & 0x10)
        Scene::eClippers::SetCameraDistance(Scene::GetCameraDistance() - 14.0f * f);
    if (keys & 0x20)
        Scene::eClippers::SetCameraDistance(Scene::GetCameraDistance() + 14.0f * f);
    if (keys & 0x0F) {
        const int32_t step = int32_t(50.0f * f);
        int32_t x = 0, y = 0;
        if (keys & 0x01)
            y -= step;
        if (keys & 0x02)
            y += step;
        if (keys & 0x04)
            x -= step;
        if (keys & 0x08)
            x += step;
        SetEdgeScroll(x, y);
    }
}

// One camera step per frame. The wishes of drag, scroll, pan and follow are summed into d relative
// to the steady target t, d is clamped to the map, and then either a bone, a watched entity or
// SetTarget places the camera.
void eSceneView::UpdateCamera(bool skip)
{
    if (skip)
        return;
    if (IsLocked() || !Scene::GetScene() || !Render::CurrentCamera || cam_noUpdate.value != 0)
        return;
    // The early returns above do not restart the stopwatch, so the first frame after a lock sees a
    // long time, which FrameFactor caps.
    const float f = m_timed ? FrameFactor(int64_t(m_sincePrevious.Milliseconds())) : 1.0f;
    m_sincePrevious = Core::Stopwatch();
    m_timed = true;
    m_frameFactor = f;
    KeyboardStep(f);

    const Vector3 target3 = GetTarget();
    const Vector2 t(target3.x, target3.y);
    Vector2 d;
    if (m_stateFlags & kFlagGroundDrag) {
        // A ground drag goes before edge scrolling. The delta is used up here, so a frame without
        // a mouse move does not apply it twice.
        d = m_dragDelta;
        m_dragDelta = Vector2();
    } else if (m_edgeScroll.x != 0 || m_edgeScroll.y != 0) {
        d = PanVector(Vector2(float(m_edgeScroll.x), float(m_edgeScroll.y)), f);
    }
    // Step returns a point, and taking t off makes it a move like the others.
    if (m_pan.IsActive())
        d += m_pan.Step(f * 0.001f) - t;
    eEntity* followed = m_followed.Get();
    if (followed) {
        const Vector3& at = followed->GetPosition();
        // g is how far the target has fallen behind the entity since the last frame. The player's
        // own move goes into the offset and g does not, so the view can be shifted while it keeps
        // following.
        const Vector2 g(at.x + m_followOffset.x - t.x, at.y + m_followOffset.y - t.y);
        m_followOffset.x += d.x;
        m_followOffset.y += d.y;
        d += g;
    }
    Scene::eCameraShaker* shaker = Scene::CameraShaker();
    if (shaker && shaker->IsRunning())
        m_stateFlags |= kFlagReapply;
    Vector2 c;
    if (!Scene::IsShutterOn()) {
        Vector2 low, high;
        GetClampBox(low, high);
        // With t.x 90, d.x 20 and a limit of 100 the target stops at 100: d.x becomes 10 and the
        // 10 cut off stay in c. While the shutter is on nothing is clamped and c is zero.
        const Vector2 p(std::clamp(t.x + d.x, low.x, high.x), std::clamp(t.y + d.y, low.y, high.y));
        c = d - (p - t);
        d = p - t;
    }
    // A count of one means that this view holds the last reference: the bone's skeleton has let go
    // of it, so the camera lets go as well.
    if (m_cameraObject && m_cameraObject->GetRefCount() <= 1)
        SetCameraObject(nullptr);
    if (m_cameraObject) {
        const Matrix34& world = m_cameraObject->GetWorldMatrix();
        // The eye sits at the bone and looks along the bone's x axis. Limits and lifting do not
        // apply to a camera on a bone.
        Render::CurrentCamera->LookAt(world.T, world.T + world.X, 0.0f, true);
        m_stateFlags |= kFlagListener;
        return;
    }
    if (followed && m_followMode == FollowWatch) {
        Render::CurrentCamera->LookAt(Render::CurrentCamera->GetEye(), followed->GetPosition(), 0.0f, true);
        return;
    }
    if (followed) {
        // Takes back what the clamp cut off, so that target equals entity position plus offset
        // again. Without it the offset would go on growing at the map's edge, and the player would
        // have to scroll back through the excess first.
        m_followOffset.x -= c.x;
        m_followOffset.y -= c.y;
    }
    const Vector2 n = t + d;
    // m_shaken forces one more placement after a shake has ended, and that one brings the camera
    // back to the steady target.
    if ((m_stateFlags & kFlagReapply) || n.x != t.x || n.y != t.y || m_shaken) {
        m_stateFlags &= ~kFlagReapply;
        SetTarget(Vector3(n.x, n.y, target3.z));
    }
}

// Places the camera over a point on the map. The z of the argument is not used: the height comes
// from the lifting below, or is 0 when clipping or lifting is switched off.
void eSceneView::SetTarget(const Vector3& n)
{
    eCamera* camera = Render::CurrentCamera;
    if (!camera)
        return;
    float z = 0.0f;
    if (Scene::cam_clip.value != 0 && cam_liftAuto.value != 0) {
        const float a = camera->GetEye().z;
        const float b = GetTarget().z;
        const float r = 20.0f * cam_liftRadius.value;
        const float h = LiftHeight(camera->GetEye(), r, m_liftSamples);
        // The eye may stay within a band around h plus its height over the target. With the
        // default limits, eye 500, target 0 and h 30, the band is 490 to 570 and nothing changes.
        // If h rises to 130 the band starts at 590, so the eye goes to 590 and z becomes 90; the
        // next call finds it inside the band.
        const float lowest = std::max(h + 20.0f * cam_liftSteadyUp.value + (a - b), h);
        const float highest = h + 20.0f * cam_liftSteadyDown.value + (a - b);
        // The lower limit is tested first, so clearing the ground wins should the two limits ever
        // cross.
        const float clamped = a < lowest ? lowest : std::min(a, highest);
        z = b + (clamped - a);
    }
    Place(Vector3(n.x, n.y, z));
    m_stateFlags |= kFlagListener;
}

void eSceneView::Place(const Vector3& point)
{
    eCamera* camera = Render::CurrentCamera;
    Scene::eCameraShaker* shaker = Scene::CameraShaker();
    // A running shake re-rolls its offset every quant: the camera follows it
    // each frame around the unshaken target, and comes back to it at the end.
    if (shaker && shaker->IsRunning()) {
        shaker->Apply(point);
        // Remembers how far the shake moved the real target, so that GetTarget can take it off
        // again.
        m_shakeOffset = camera->GetTarget() - point;
        m_shaken = true;
    } else {
        camera->SetPosition(point);
        m_shakeOffset = Vector3();
        m_shaken = false;
    }
}

void eSceneView::ApplyRotation()
{
    eCamera* camera = Render::CurrentCamera;
    if (!camera)
        return;
    // Both angles are set with the camera frozen and followed by one Update, so they take effect
    // as one change. The earlier frozen state is put back before that Update.
    const bool frozen = camera->IsFrozen();
    camera->SetFrozen(true);
    Scene::SetCameraYawAngle(Scene::GetCameraYawAngle() - m_yawSmoother.Current());
    Scene::eClippers::SetCameraViewAngle(Scene::GetCameraViewAngle() + m_pitchSmoother.Current());
    camera->SetFrozen(frozen);
    camera->Update();
    // The camera turned under a mouse that may not have moved, so what lies beneath the pointer
    // has to be found again.
    if (eSceneControl* control = eSceneControl::GetCurrent())
        control->UpdateHover();
}

// ---- input

void eSceneView::OnMouseMove()
{
    const Point2i mouse = GUI::GetMousePosition();
    if ((mouse.x == m_lastMouse.x && mouse.y == m_lastMouse.y) || IsLocked()) {
        eDialog::OnMouseMove();
        return;
    }
    if (m_stateFlags & kFlagReadMouse)
        ReadMouse();
    const int32_t dx = mouse.x - m_lastMouse.x, dy = mouse.y - m_lastMouse.y;
    if (MiddleHeld()) {
        if (dx != 0 || dy != 0) {
            CancelAutoMoves();
            // One pixel counts as 0.2 degrees, so 10 pixels add a sample of 2. After a fresh
            // ReadMouse dx and dy are 0 and nothing turns.
            m_pitchSmoother.Add(0.2f * float(dy));
            m_yawSmoother.Add(0.2f * float(dx));
            ApplyRotation();
        }
    } else {
        if ((m_stateFlags & kFlagGroundDrag) && Render::CurrentCamera) {
            // Lifting may change the target's height during the drag, which would shift the ground
            // under the mouse. The copy is therefore set to the height the drag began with, and
            // the real camera stays untouched.
            eCamera copy(*Render::CurrentCamera);
            Vector3 target = copy.GetTarget();
            target.z = m_dragAnchorHeight;
            copy.SetPosition(target);
            const Vector3 screen = eSceneControl::PixelToScreen(mouse);
            const Vector3 ground = copy.ScreenToWorld(Vector2(screen.x, screen.y), m_dragAnchor.z);
            // The move that brings the grabbed point back under the mouse: anchor x 100 with
            // ground x 120 under the mouse gives -20. It is the whole remaining distance, so it
            // replaces an unused delta and is not added to it.
            m_dragDelta = Vector2(m_dragAnchor.x - ground.x, m_dragAnchor.y - ground.y);
        } else if (eSceneControl* control = eSceneControl::GetCurrent()) {
            control->OnMouseMove(mouse);
        }
        GUI::RestartHint();
    }
    eDialog::OnMouseMove();
    m_lastMouse = mouse;
}

bool eSceneView::OnMouseDown(GUI::eInputEvent& event)
{
    const int32_t button = event.code;
    const bool mouse = button == eSceneControl::kButtonLeft || button == eSceneControl::kButtonRight ||
                       button == eSceneControl::kButtonMiddle;
    eSceneControl* control = eSceneControl::GetCurrent();
    // Codes other than the three mouse buttons go to the current control before the lock is looked
    // at; the base dialog gets them when there is no control.
    if (!mouse)
        return control ? control->OnMouseDown(event.KeyCode()) : eDialog::OnMouseDown(event);
    if (IsLocked())
        return true;
    // Space with the left button grabs the ground instead of starting a selection. The press ends
    // here, so the scene control does not learn of it and begins no drag of its own.
    if (button == eSceneControl::kButtonLeft && Device::Input::Keyboard().IsKeyDown(kSpaceKey)) {
        GUI::SetMouseCapture(this);
        m_stateFlags |= kFlagGroundDrag;
        m_dragAnchor = eSceneControl::PickGround(GUI::GetMousePosition());
        m_dragAnchorHeight = GetTarget().z;
        m_dragDelta = Vector2();
        return true;
    }
    GUI::SetKeyboardFocus(GetFocusTarget());
    // Captured so that turning goes on when the mouse leaves the view; OnMouseUp releases it.
    if (button == eSceneControl::kButtonMiddle)
        GUI::SetMouseCapture(this);
    if (control && control->OnMouseDown(event.KeyCode()))
        return true;
    return eDialog::OnMouseDown(event);
}

bool eSceneView::OnMouseUp(GUI::eInputEvent& event)
{
    if (IsLocked())
        return true;
    const int32_t button = event.code;
    if (button == eSceneControl::kButtonLeft && (m_stateFlags & kFlagGroundDrag)) {
        GUI::ReleaseMouseCapture(this);
        m_stateFlags &= ~kFlagGroundDrag;
        return true;
    }
    if (button == eSceneControl::kButtonMiddle)
        GUI::ReleaseMouseCapture(this);
    if (eSceneControl* control = eSceneControl::GetCurrent())
        control->OnMouseUp(event.KeyCode());
    return eDialog::OnMouseUp(event);
}

// The current control is asked first. The base dialog handles the notice when there is no control,
// the view is locked or the control declines.
void eSceneView::OnDragNotify(int stage)
{
    eSceneControl* control = eSceneControl::GetCurrent();
    if (!control || IsLocked() || !control->OnDrag(stage))
        eDialog::OnDragNotify(stage);
}

void eSceneView::OnMouseWheel(int steps)
{
    // The wheel is ignored while the middle button is held, so a wheel that slips during turning
    // does not zoom.
    if (IsLocked() || MiddleHeld() || !Render::CurrentCamera)
        return;
    CancelAutoMoves();
    const float delta = WheelDistance(steps, Device::Input::Keyboard().GetModifiers(),
                                      GameControl::ControlSettings().invertMouseWheel);
    Scene::eClippers::SetCameraDistance(Render::CurrentCamera->GetDistance() + delta);
}

void eSceneView::GetHintText(std::string& text)
{
    if (eSceneControl* control = eSceneControl::GetCurrent())
        control->GetHint(text);
    else
        eDialog::GetHintText(text);
}

bool eSceneView::ApplyCursor()
{
    eSceneControl* control = eSceneControl::GetCurrent();
    return control ? control->ApplyCursor() : false;
}

void eSceneView::Draw(Render::ePipeline* pipeline)
{
    // The order decides what covers what: the scene first, then the lifting crosses, the control's
    // overlays and the video.
    Scene::DrawPass(pipeline);
    if (v_camAutoLiftingVolume.value != 0 && Render::CurrentCamera) {
        if (!m_liftLines)
            m_liftLines = new eLineMesh(2 * 3 * kLiftSamples, kLiftLayer);
        AddLiftCrosses(*m_liftLines, Render::CurrentCamera->GetEye(), 20.0f * cam_liftRadius.value, m_liftSamples);
        m_liftLines->Flush(pipeline);
    }
    // The current scene control's overlays: the drag rectangle and previews.
    if (eSceneControl* control = eSceneControl::GetCurrent())
        control->Paint(pipeline);
    m_overlay->Draw(pipeline, Width(), Height());
}

namespace GameControl {

void UpdateCurrentSceneView()
{
    if (eSceneView* view = eSceneView::Current())
        view->UpdateCamera(false);
}

void DrawCurrentSceneView(Render::ePipeline* pipeline)
{
    if (eSceneView* view = eSceneView::Current())
        view->Draw(pipeline);
}

bool GetSceneViewRect(int32_t& x, int32_t& y, int32_t& width, int32_t& height)
{
    const eSceneView* view = eSceneView::Current();
    if (!view)
        return false;
    x = view->X();
    y = view->Y();
    width = view->Width();
    height = view->Height();
    return true;
}

namespace {

// A script's bone following; letting go brings the configured field of view back.
void FollowBone(eBone* bone)
{
    eSceneView* view = eSceneView::Current();
    if (view)
        view->SetCameraObject(bone);
    // A script may have changed the field of view during its shot. The setting is in degrees and
    // is turned into radians: the default of 32 becomes about 0.56. Without the registry key the
    // present value stays.
    if (!bone && Render::CurrentCamera) {
        const eRegistryKey perspective("camera/perspective");
        if (perspective.Exists())
            Render::CurrentCamera->SetFov(float(perspective.GetInt("Fov", 32)) * 0.017453292f);
    }
}

} // namespace

// Hands plain functions to the scene and animation code. They look up the current view on each
// call, so they stay valid across a change of views and do nothing while there is none.
void ConnectAnimationCamera()
{
    Scene::FollowBoneHook() = &FollowBone;
    Bone::AnimationServices().isCameraFollowing = &IsCameraFollowing;
    Bone::AnimationServices().setCameraFollowing = &SetCameraFollowing;
}

void DisconnectAnimationCamera()
{
    Scene::FollowBoneHook() = nullptr;
    Bone::AnimationServices().isCameraFollowing = nullptr;
    Bone::AnimationServices().setCameraFollowing = nullptr;
}

void RegisterCameraSwitches()
{
    for (Core::eConsoleVar* variable : std::initializer_list<Core::eConsoleVar*>{
             &cam_noUpdate, &cam_liftAuto, &cam_liftRadius, &cam_liftSteadyUp, &cam_liftSteadyDown,
             &v_camAutoLiftingVolume})
        variable->Register();
}

} // namespace GameControl
