// The camera services the controller steers through: looking at a point,
// following an entity, and the scene view's edge-scroll vector. One place,
// so the controller never reaches into the view itself; the defaults go to
// the current scene view. Main thread.
#pragma once

#include "core/eVector.h"

class eEntity;

namespace GameControl {

struct eControlCamera
{
    void (*lookAt)(const Vector3& point) = nullptr;
    void (*follow)(eEntity* entity) = nullptr;
    void (*setEdgeScroll)(float x, float y) = nullptr;
};
eControlCamera& ControlCamera();

} // namespace GameControl
