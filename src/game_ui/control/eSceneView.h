// The scene view "scene_view": the full-screen dialog through which the
// player sees and steers the battle.
//
// At most one exists at a time (Current); it is the in-game page's bottom
// child. Every drawn frame the render task calls UpdateCamera(false): the
// camera then moves for the real time passed (the frame factor, 1 per 10 ms,
// at most 10) from the held camera keys, the screen edge, a ground drag, a
// timed pan and the followed entity, clamped into the current player's
// camera box and lifted over the ground. Mouse input it does not use itself
// (middle-button turns, the wheel, Space and left drag) goes to the current
// scene control. The camera steering below is the public face other input
// (hot keys, the minimap, scripts) calls. The followed entity is a soft
// link; the camera object is a counted bone reference. Its paint adds the
// arrow toward the current objective when that lies off the screen's middle.
// Main thread.
#pragma once

#include "core/eEngineThreads.h"
#include "core/eSoftLink.h"
#include "core/eVector.h"
#include "game_ui/control/eMovingAverage.h"
#include "gui/eDialog.h"

#include <cstdint>
#include <memory>
#include <vector>

class eBone;
class eEntity;
class eLineMesh;
class eSprite;
class eCamera;
namespace TraceVolume {
class eLineSink;
}
class eSceneOverlayVideo;
namespace Render {
class ePipeline;
}
namespace Core {
template <class T> class eConsoleVarOf;
}

// A linear glide of the camera target; inactive while its duration is ~0.
struct eTimedPan
{
    Vector2 start, end;
    float duration = 0.0f;
    float elapsed = 0.0f;

    bool IsActive() const { return duration > 0.00001f || duration < -0.00001f; }
    void Start(const Vector2& from, const Vector2& to, float length);
    // The point after dt more; the pan resets once it has run its length.
    Vector2 Step(float dt);
    void Reset() { *this = eTimedPan(); }
};

class eSceneView : public eDialog
{
public:
    enum eStateFlag : uint32_t {
        kFlagReapply = 0x04,
        kFlagListener = 0x10,
        kStateIgnoreMouse = 0x20, // input locked: a menu or cut-scene stands over the battle
        kFlagGroundDrag = 0x40,
        kFlagReadMouse = 0x80,
    };
    enum eFollowMode : int32_t { FollowKeep = 0, FollowWatch = 1 };
    static constexpr int kLiftSamples = 95;
    static constexpr int kListenerTimer = 1, kArrowTimer = 3;
    static constexpr int32_t kSpaceKey = 57;
    // The slow FlyTo's key frame time, in milliseconds.
    static constexpr int32_t kFlightMs = 2000;

    eSceneView();
    ~eSceneView() override;

    // Made, parented and sized to the desktop; the in-game page calls it.
    static eSceneView* Create(eDialog* parent);
    static eSceneView* Current();
    // Stops being the current view and leaves the tree (the page going).
    void Drop();

    const char* GetClassName() const override { return "eSceneView"; }

    // ---- eDialog slots
    void OnEvent(eEventMessage& message) override;
    void OnTimer(int id) override;
    void OnCreate() override;
    void OnSizeChanged() override;
    void OnMouseMove() override;
    bool OnMouseDown(GUI::eInputEvent& event) override;
    bool OnMouseUp(GUI::eInputEvent& event) override;
    // Drags over the battlefield go to the current scene control.
    void OnDragNotify(int stage) override;
    void OnMouseWheel(int steps) override;
    void GetHintText(std::string& text) override;
    // The objective arrow, unless the letterbox is down.
    void OnPaint(GUI::ePaintContext& context) override;
    bool ApplyCursor() override;
    void Detach() override;
    // Stops the timed pan and the camera trajectory player.
    virtual void CancelAutoMoves();

    // ---- the camera steering other input calls
    // The per-frame step; true does nothing (the quant task's call).
    void UpdateCamera(bool skip);
    // Centres the camera target on the point (ignored under a camera object).
    void LookAt(const Vector3& point);
    // Follows (FollowKeep) or watches (FollowWatch) an entity; null stops.
    void SetFollow(eEntity* entity, int32_t mode);
    // A scripted camera looking from the bone; null leaves it.
    void SetCameraObject(eBone* bone);
    // quick: a 0.1 s glide; otherwise a flight of one key frame on the
    // camera trajectory player, two seconds after its smooth beginning.
    void FlyTo(const Vector3& point, bool quick);
    // The scroll request in screen axes (x right, y down), in pixels a frame.
    void SetEdgeScroll(int32_t x, int32_t y);
    // Changes the camera distance by delta (clamped), cancelling glides.
    void Zoom(float delta);
    // Turns the camera by degrees (pitch clamped), cancelling glides.
    void Rotate(float yawDegrees, float pitchDegrees);
    // The default keyboard focus: the cut-scene controls when shown, else the view.
    eDialog* GetFocusTarget();

    // ---- the objective arrow
    static constexpr const char* kArrowPath = "/interface/scene/objectives/arrow_obj";
    static constexpr int kArrowLayer = 20;
    static constexpr int kArrowHighlightMs = 2000;
    // The mean position of the entities carrying the current objective's
    // tags; false without a current objective or such entities.
    static bool ObjectivePoint(Vector3& point);
    // Where on a view of the size the arrow toward the point is drawn and
    // its turn in radians; false while the point projects into the middle
    // of the screen (no arrow).
    static bool ArrowPlacement(const eCamera& camera, const Vector3& point, int width, int height, Vector2& at,
                               float& turn);
    // Restarts the arrow's animation and lets it loop for two seconds.
    void HighlightArrow();
    eSprite* GetArrow() const { return m_arrow; }

    // ---- the pieces of the step, public for the tests and the minimap
    // The ground displacement that an edge-scroll vector gives at frame factor f.
    static Vector2 PanVector(const Vector2& scroll, float f);
    // f for a frame that took ms milliseconds (1 per 10 ms, at most 10).
    static float FrameFactor(int64_t elapsedMs);
    // Wheel steps: 150 with Ctrl, 10 with Shift, else 50; the sign flips when inverted.
    static float WheelDistance(int steps, int32_t modifiers, bool inverted);
    // The lowest eye height at which the lower half-sphere of the radius
    // around the eye clears the ground (blended toward the ground below).
    static float LiftHeight(const Vector3& eye, float radius, const std::vector<Vector3>& samples);
    // The lift's debug overlay: a three-axis cross 10 units long at every
    // sample around the eye, at the radius in yellow and at half of it in red.
    static void AddLiftCrosses(TraceVolume::eLineSink& lines, const Vector3& eye, float radius,
                               const std::vector<Vector3>& samples);
    static constexpr uint32_t kLiftOuterColour = 0xFFFFFF00u, kLiftInnerColour = 0xFFFF0000u;
    static constexpr int kLiftLayer = 18;
    // The 95 unit lower-hemisphere directions of the lift.
    static std::vector<Vector3> BuildLiftSamples();
    // The current player's camera box; a box of no area (the scene's
    // "[auto]" clipper) or cam_clip 0 gives the loose +-100000 box.
    static void GetClampBox(Vector2& low, Vector2& high);
    // The camera target minus what a running shake adds.
    Vector3 GetTarget() const;

    eEntity* GetFollowed() const;
    int32_t GetFollowMode() const { return m_followMode; }
    eBone* GetCameraObject() const { return m_cameraObject; }
    const Vector3& GetFollowOffset() const { return m_followOffset; }
    Point2i GetEdgeScroll() const { return m_edgeScroll; }
    const eTimedPan& GetTimedPan() const { return m_pan; }
    const std::vector<Vector3>& LiftSamples() const { return m_liftSamples; }
    // The frame factor the last step used.
    float LastFrameFactor() const { return m_frameFactor; }

    // What the view keeps between frames while it steers the camera (the
    // follow mode and offset, the edge scroll, the re-apply flag, the timed
    // pan and the three smoothers), as numbers for a saved game: a loaded
    // game's next frames then move the camera as the saved game's would.
    // The followed entity goes apart, by id.
    void ExportFrameState(std::vector<float>& out) const;
    // False for numbers no view could have written.
    static bool CheckFrameState(const std::vector<float>& in);
    // Checked numbers only; the entity is followed with the saved offset.
    void ApplyFrameState(eEntity* followed, const std::vector<float>& in);

    uint32_t StateFlags() const { return m_stateFlags; }
    void SetStateFlag(uint32_t bit, bool on) { m_stateFlags = on ? m_stateFlags | bit : m_stateFlags & ~bit; }
    bool IsLocked() const { return (m_stateFlags & kStateIgnoreMouse) != 0; }

    // The scene through the view's camera, the scene control's overlays and
    // the environment's overlay video, into the pipeline.
    void Draw(Render::ePipeline* pipeline);
    // Screen pixels: left, top, width, height.
    void SetRect(int32_t x, int32_t y, int32_t width, int32_t height);
    eSceneOverlayVideo& OverlayVideo() { return *m_overlay; }

private:
    // The terrain lift, then the camera (through the shaker while it runs).
    void SetTarget(const Vector3& target);
    void Place(const Vector3& point);
    void KeyboardStep(float f);
    void ApplyRotation();
    void ReadMouse();
    void ResetTransient();
    void LoadArrow();
    bool MiddleHeld() const;

    SoftLink<eEntity> m_followed;
    eBone* m_cameraObject = nullptr;
    int32_t m_followMode = FollowKeep;
    uint32_t m_stateFlags = kFlagReadMouse | kFlagReapply;
    Vector3 m_dragAnchor;
    float m_dragAnchorHeight = 0.0f;
    Vector2 m_dragDelta;
    Point2i m_edgeScroll{0, 0};
    Vector3 m_followOffset;
    std::vector<Vector3> m_liftSamples;
    Point2i m_lastMouse{0, 0};
    eMovingAverage<float> m_pitchSmoother{3, 0.0f};
    eMovingAverage<float> m_yawSmoother{3, 0.0f};
    eMovingAverage<Vector2> m_edgeSmoother{3, Vector2()};
    eTimedPan m_pan;
    Core::Stopwatch m_sincePrevious;
    bool m_timed = false;
    float m_frameFactor = 1.0f;
    // What the shake added to the target when the camera was last placed.
    Vector3 m_shakeOffset;
    bool m_shaken = false;
    std::unique_ptr<eSceneOverlayVideo> m_overlay;
    eSprite* m_arrow = nullptr;
    // The lift overlay's lines, made when the overlay is first switched on.
    eLineMesh* m_liftLines = nullptr;
};

extern Core::eConsoleVarOf<int> cam_noUpdate;
extern Core::eConsoleVarOf<int> cam_liftAuto;
extern Core::eConsoleVarOf<float> cam_liftRadius;
extern Core::eConsoleVarOf<float> cam_liftSteadyUp;
extern Core::eConsoleVarOf<float> cam_liftSteadyDown;
extern Core::eConsoleVarOf<int> v_camAutoLiftingVolume;

namespace GameControl {

// The render task's hook: the current scene view, if one exists, updates itself.
void UpdateCurrentSceneView();
// The render task's frame: the current scene view, if one exists, draws the scene.
void DrawCurrentSceneView(Render::ePipeline* pipeline);
// The current scene view's rectangle; false while none exists.
bool GetSceneViewRect(int32_t& x, int32_t& y, int32_t& width, int32_t& height);

// Lets moving animations release the camera from their entity while they
// place it and take it back afterwards.
void ConnectAnimationCamera();
void DisconnectAnimationCamera();

// The camera's console variables (once, from the start-up table).
void RegisterCameraSwitches();

} // namespace GameControl
