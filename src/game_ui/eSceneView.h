// The scene view: the player's camera on the scene, as the render task sees it.
//
// At most one scene view exists at a time; it makes itself the current one
// and gives that place up when destroyed. Before every drawn frame the render
// task asks the current view, if any, to update itself: the camera then
// advances for the real time passed since the view's previous update (or its
// creation). UpdateFrame(true) changes nothing. Main thread.
#pragma once

#include "core/eEngineThreads.h"

#include <cstdint>

class eSceneView
{
public:
    eSceneView();
    virtual ~eSceneView();
    eSceneView(const eSceneView&) = delete;
    eSceneView& operator=(const eSceneView&) = delete;

    void UpdateFrame(bool skip);

    static eSceneView* Current();

protected:
    // Moves the camera on by the real time since the previous update.
    virtual void AdvanceCamera(int64_t elapsedTicks) { (void)elapsedTicks; }

private:
    Core::Stopwatch m_sincePrevious;
};

namespace GameControl {

// The render task's hook: the current scene view, if one exists, updates itself.
void UpdateCurrentSceneView();

} // namespace GameControl
