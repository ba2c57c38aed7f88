/*
 * Tracks the current scene view and advances its camera by elapsed time.
 */
#include "game_ui/eSceneView.h"

namespace {
eSceneView* g_current = nullptr;
} // namespace

eSceneView::eSceneView()
{
    g_current = this;
}

eSceneView::~eSceneView()
{
    // A newer view may have taken the place already; it must stay current.
    if (g_current == this)
        g_current = nullptr;
}

void eSceneView::UpdateFrame(bool skip)
{
    if (skip)
        return;
    // A skipped frame leaves the stopwatch running, so its time is included here.
    const int64_t elapsed = m_sincePrevious.Elapsed();
    m_sincePrevious = Core::Stopwatch();
    AdvanceCamera(elapsed);
}

eSceneView* eSceneView::Current()
{
    return g_current;
}

namespace GameControl {

void UpdateCurrentSceneView()
{
    if (eSceneView* view = eSceneView::Current())
        view->UpdateFrame(false);
}

} // namespace GameControl
