#include "game_ui/control/eSceneView.h"

#include "animation/eBoneAnimationSystem.h"
#include "entity/eSkeleton.h"
#include "game_ui/control/eSceneControl.h"
#include "render/eCamera.h"
#include "scene/battle/eSceneDraw.h"
#include "game_ui/control/eSceneOverlayVideo.h"
#include "scene/eCameraShaker.h"

namespace {
eSceneView* g_current = nullptr;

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
        g_current->Follow(follow ? EntityOf(root) : nullptr);
}
} // namespace

eSceneView::eSceneView()
    : m_overlay(std::make_unique<eSceneOverlayVideo>())
{
    g_current = this;
}

eSceneView::~eSceneView()
{
    if (g_current == this)
        g_current = nullptr;
}

void eSceneView::UpdateFrame(bool skip)
{
    if (skip)
        return;
    const int64_t elapsed = m_sincePrevious.Elapsed();
    m_sincePrevious = Core::Stopwatch();
    AdvanceCamera(elapsed);
    // A running shake re-rolls its offset every quant: the camera follows it
    // each frame around the unshaken target, and comes back to it at the end.
    Scene::eCameraShaker* shaker = Scene::CameraShaker();
    if (Render::CurrentCamera && ((shaker && shaker->IsRunning()) || m_shaken))
        Place(Render::CurrentCamera->GetTarget() - m_shakeOffset);
}

void eSceneView::Place(const Vector3& point)
{
    eCamera* camera = Render::CurrentCamera;
    Scene::eCameraShaker* shaker = Scene::CameraShaker();
    if (shaker && shaker->IsRunning()) {
        shaker->Apply(point);
        m_shakeOffset = camera->GetTarget() - point;
        m_shaken = true;
    } else {
        camera->SetPosition(point);
        m_shakeOffset = Vector3();
        m_shaken = false;
    }
}

void eSceneView::SetRect(int32_t x, int32_t y, int32_t width, int32_t height)
{
    m_x = x;
    m_y = y;
    m_width = width;
    m_height = height;
}

void eSceneView::LookAt(const Vector3& point)
{
    if (m_locked || !Render::CurrentCamera)
        return;
    // A running shake places the camera around the point.
    Place(point);
}

void eSceneView::Draw(Render::ePipeline* pipeline)
{
    Scene::DrawPass(pipeline);
    // The current scene control's overlays: the drag rectangle and previews.
    if (eSceneControl* control = eSceneControl::GetCurrent())
        control->Paint(pipeline);
    m_overlay->Draw(pipeline, m_width, m_height);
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

void ConnectAnimationCamera()
{
    Bone::AnimationServices().isCameraFollowing = &IsCameraFollowing;
    Bone::AnimationServices().setCameraFollowing = &SetCameraFollowing;
}

void DisconnectAnimationCamera()
{
    Bone::AnimationServices().isCameraFollowing = nullptr;
    Bone::AnimationServices().setCameraFollowing = nullptr;
}

} // namespace GameControl
