#include "game_ui/control/eControlCamera.h"

#include "game_ui/control/eSceneView.h"

namespace GameControl {

namespace {

void LookAt(const Vector3& point)
{
    if (eSceneView* view = eSceneView::Current())
        view->LookAt(point);
}

void Follow(eEntity* entity)
{
    if (eSceneView* view = eSceneView::Current())
        view->Follow(entity);
}

// The view keeps no edge-scroll vector of its own yet: nothing to reset.
void SetEdgeScroll(float, float) {}

} // namespace

eControlCamera& ControlCamera()
{
    static eControlCamera camera{&LookAt, &Follow, &SetEdgeScroll};
    return camera;
}

} // namespace GameControl
