// The scene view: the player's camera on the scene, as the render task sees it.
//
// At most one scene view exists at a time; it makes itself the current one
// and gives that place up when destroyed. Before every drawn frame the render
// task asks the current view, if any, to update itself: the camera then
// advances for the real time passed since the view's previous update (or its
// creation). UpdateFrame(true) changes nothing. While it exists, its
// rectangle on the screen is the viewport of every pipeline that draws into
// the back buffer. The camera may follow one entity (not owned; its owner ends the
// following before the entity goes). Main thread.
#pragma once

#include "core/eEngineThreads.h"
#include "core/eVector.h"

#include <cstdint>
#include <memory>

class eEntity;
class eSceneOverlayVideo;
namespace Render {
class ePipeline;
}

class eSceneView
{
public:
    eSceneView();
    virtual ~eSceneView();
    eSceneView(const eSceneView&) = delete;
    eSceneView& operator=(const eSceneView&) = delete;

    void UpdateFrame(bool skip);
    // The scene through the view's camera, into the pipeline.
    void Draw(Render::ePipeline* pipeline);

    // Screen pixels: left, top, width, height.
    void SetRect(int32_t x, int32_t y, int32_t width, int32_t height);
    int32_t X() const { return m_x; }
    int32_t Y() const { return m_y; }
    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }
    // The entity the camera follows, null for none; Follow(null) stops following.
    eEntity* GetFollowed() const { return m_followed; }
    void Follow(eEntity* entity) { m_followed = entity; }
    // Moves the scene camera to look at the point, unless the view is locked;
    // while the camera shaker runs it places the camera, each frame.
    void LookAt(const Vector3& point);
    bool IsLocked() const { return m_locked; }
    void SetLocked(bool locked) { m_locked = locked; }

    // State bits; while kStateIgnoreMouse is set the view takes no mouse
    // presses or movement (a menu stands over the battle).
    static constexpr uint32_t kStateIgnoreMouse = 0x20;
    uint32_t StateFlags() const { return m_stateFlags; }
    void SetStateFlag(uint32_t bit, bool on) { m_stateFlags = on ? m_stateFlags | bit : m_stateFlags & ~bit; }

    static eSceneView* Current();
    // The environment's overlay video, drawn over the scene.
    eSceneOverlayVideo& OverlayVideo() { return *m_overlay; }

protected:
    // Moves the camera on by the real time since the previous update.
    virtual void AdvanceCamera(int64_t elapsedTicks) { (void)elapsedTicks; }

private:
    // The camera's target at the point, through the shaker while it runs.
    void Place(const Vector3& point);

    Core::Stopwatch m_sincePrevious;
    // What the shake added to the target when the camera was last placed.
    Vector3 m_shakeOffset;
    bool m_shaken = false;
    int32_t m_x = 0, m_y = 0, m_width = 0, m_height = 0;
    eEntity* m_followed = nullptr;
    bool m_locked = false;
    uint32_t m_stateFlags = 0;
    std::unique_ptr<eSceneOverlayVideo> m_overlay;
};

namespace GameControl {

// The render task's hook: the current scene view, if one exists, updates itself.
void UpdateCurrentSceneView();
// The render task's frame: the current scene view, if one exists, draws the scene.
void DrawCurrentSceneView(Render::ePipeline* pipeline);
// The current scene view's rectangle; false while none exists.
bool GetSceneViewRect(int32_t& x, int32_t& y, int32_t& width, int32_t& height);

// Lets moving animations release the camera from their entity while they
// place it and take it back afterwards; the release removes the link.
void ConnectAnimationCamera();
void DisconnectAnimationCamera();

} // namespace GameControl
