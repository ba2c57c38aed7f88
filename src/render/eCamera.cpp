/*
 * Keeps the view, projection and frustum of the global cameras in step with a target, a distance
 * and two angles. The setters store a value and call Update, which rebuilds in a fixed order:
 * view, clip planes, projection, combined matrices, change event. LookAt goes the other way and
 * derives the angles from two points. eCameraState carries a saved view to the camera
 * CurrentCamera points at, and the functions at the end load settings from the registry without
 * rebuilding any matrix.
 */
#include "render/eCamera.h"

#include "core/eConsoleVar.h"
#include "core/eErrors.h"
#include "core/eEventMessage.h"
#include "core/eFormat.h"
#include "core/eRegistry.h"
#include "data/eDDABinders.h"
#include "render/eRenderDevice.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

namespace Render {

eCamera PreviewCamera;
eCamera ParallelCamera;
eCamera PerspectiveCamera;
eCamera ShadowMapCamera;
eCamera ReflectionCamera;
// Dereferenced here without a null test, so it must point at a camera at all times.
eCamera* CurrentCamera = &PerspectiveCamera;

} // namespace Render

namespace {

constexpr float kHalfPi = 1.5707964f;
constexpr float kVertical = 0.0000001f;
constexpr float kDegreesToRadians = 0.017453292f;
constexpr int kEventCameraChanged = 107;

// Shared by all cameras; while it is null, haze does not limit the far plane.
eCamera::HazeFarLimit g_hazeFarLimit = nullptr;

// Expects a unit vector. The tolerance is so small that just under 1 only the nearest float still
// passes.
bool IsVertical(const Vector3& forward) { return std::fabs(std::fabs(forward.z) - 1.0f) <= kVertical; }

} // namespace

eCamera::eCamera()
{
    for (Matrix44* m : {&m_view44, &m_projection, &m_viewProjection, &m_inverseViewProjection})
        std::fill(std::begin(m->m), std::end(m->m), 0.0f);
}

void eCamera::Reset()
{
    *this = eCamera();
    // Assignment leaves these four members alone, so they have to be cleared by hand.
    m_fixedAspect = false;
    m_horizon = false;
    m_angleChanges = 0;
    m_updates = 0;
}

eCamera::eCamera(const eCamera& other)
{
    *this = other;
}

// Copies member by member, so a new field has to be added here too. The fixed-aspect and horizon
// flags and the two counters are left out: the copied projection holds until the next
// BuildProjection, which goes by this camera's own m_fixedAspect.
eCamera& eCamera::operator=(const eCamera& o)
{
    if (this == &o)
        return *this;
    m_sinPitch = o.m_sinPitch;
    m_cosPitch = o.m_cosPitch;
    m_tanPitch = o.m_tanPitch;
    m_pitch = o.m_pitch;
    m_yaw = o.m_yaw;
    m_fov = o.m_fov;
    m_distance = o.m_distance;
    m_maxHeight = o.m_maxHeight;
    m_minHeight = o.m_minHeight;
    m_viewportWidth = o.m_viewportWidth;
    m_viewportHeight = o.m_viewportHeight;
    m_target = o.m_target;
    m_centered = o.m_centered;
    m_frozen = o.m_frozen;
    m_eye = o.m_eye;
    m_basisTarget = o.m_basisTarget;
    m_forward = o.m_forward;
    m_right = o.m_right;
    m_up = o.m_up;
    m_translation = o.m_translation;
    m_far = o.m_far;
    m_farOverride = o.m_farOverride;
    m_near = o.m_near;
    m_nearOverride = o.m_nearOverride;
    m_bias = o.m_bias;
    m_billboard = o.m_billboard;
    m_view = o.m_view;
    m_view44 = o.m_view44;
    m_projection = o.m_projection;
    m_viewProjection = o.m_viewProjection;
    m_inverseViewProjection = o.m_inverseViewProjection;
    // The frustum refers to the matrices it was built from: these ones.
    m_frustum.Build(m_viewProjection, m_inverseViewProjection);
    return *this;
}

// Unlike assignment, this also takes over the flags and counters, and it copies the frustum where
// assignment builds a new one.
void eCamera::CopyAll(const eCamera& source)
{
    if (this == &source)
        return;
    // The frustum keeps pointers to its camera's matrices: a copy of the
    // source's frustum pointing at this camera's equal matrices.
    *this = source;
    m_frustum = source.m_frustum;
    m_frustum.Rebind(m_viewProjection, m_inverseViewProjection);
    m_fixedAspect = source.m_fixedAspect;
    m_horizon = source.m_horizon;
    m_angleChanges = source.m_angleChanges;
    m_updates = source.m_updates;
}

void eCamera::SetHazeFarLimit(HazeFarLimit limit)
{
    g_hazeFarLimit = limit;
}

void eCamera::SendChanged()
{
    if (this == Render::CurrentCamera)
        eEventMessage(kEventCameraChanged).Send();
}

// Does nothing while the camera is frozen. Values set in that time are stored, but the matrices
// stay old until an Update after the release.
void eCamera::Update()
{
    if (m_frozen)
        return;
    ++m_updates;
    m_sinPitch = std::sin(m_pitch);
    m_cosPitch = std::cos(m_pitch);
    m_tanPitch = std::tan(m_pitch);
    // Pitch lifts the eye above the target and yaw turns it around the z axis. With both at 0 and
    // a distance of 100, the eye is at target + (0, 100, 0) and looks along -y.
    const Vector3 eye = m_target + Vector3(m_cosPitch * std::sin(m_yaw), m_cosPitch * std::cos(m_yaw), m_sinPitch) *
                                       m_distance;
    Vector3 forward = m_target - eye;
    Vector3::Normalize(forward, 1.0f);
    // Looking straight up or down, BuildView takes a fixed right vector that knows nothing of the
    // yaw, so the yaw is passed on as a roll.
    const float roll = IsVertical(forward) ? -m_yaw : 0.0f;
    BuildView(eye, m_target, roll);
    ComputeClipPlanes();
    BuildProjection();
    BuildMatrices();
    SendChanged();
}

void eCamera::SetPosition(const Vector3& target)
{
    if (!Vector3::NotEqual(target, m_target))
        return;
    m_target = target;
    Update();
}

void eCamera::SetViewportSize(float width, float height)
{
    if (width == m_viewportWidth && height == m_viewportHeight)
        return;
    m_viewportWidth = width;
    m_viewportHeight = height;
    // A centred camera aims at the middle of the viewport in viewport units: 800 by 600 gives
    // (400, 300, 0).
    if (m_centered)
        m_target = Vector3(width / 2.0f, height / 2.0f, 0.0f);
    Update();
}

void eCamera::SetFov(float fov)
{
    m_fov = fov;
    Update();
}

void eCamera::SetDistance(float distance)
{
    m_distance = distance;
    Update();
}

// The angle counter rises even while the camera is frozen; the update counter does not.
void eCamera::SetPitch(float pitch)
{
    m_pitch = pitch;
    ++m_angleChanges;
    Update();
}

void eCamera::SetYaw(float yaw)
{
    m_yaw = yaw;
    ++m_angleChanges;
    Update();
}

// Works on a frozen camera too, unlike Update. Eye and target must differ, because their distance
// is a divisor.
void eCamera::LookAt(const Vector3& eye, const Vector3& target, float roll, bool computeClipPlanes)
{
    ++m_angleChanges;
    ++m_updates;
    const Vector3 d = target - eye;
    m_target = target;
    m_distance = d.Length();
    // Inverts the eye formula of Update. For d = (0, -100, 0) the pitch is pi/2 - acos(0) = 0 and
    // the yaw is -pi/2 - atan2(-100, 0) = 0.
    m_pitch = kHalfPi - std::acos(-d.z / m_distance);
    m_yaw = -kHalfPi - std::atan2(d.y, d.x);
    m_sinPitch = std::sin(m_pitch);
    m_cosPitch = std::cos(m_pitch);
    m_tanPitch = std::tan(m_pitch);
    BuildView(eye, target, roll);
    if (computeClipPlanes) {
        ComputeClipPlanes();
    } else {
        // These fixed planes ignore the overrides and the haze limit.
        m_near = 2.0f;
        m_far = 5000.0f;
    }
    BuildProjection();
    BuildMatrices();
    SendChanged();
}

void eCamera::BuildView(const Vector3& eye, const Vector3& target, float roll)
{
    m_eye = eye;
    m_basisTarget = target;
    m_forward = target - eye;
    Vector3::Normalize(m_forward, 1.0f);
    // Straight up or down, the cross product with the z axis would have no length to normalize.
    if (IsVertical(m_forward)) {
        m_right = Vector3::UnitX;
    } else {
        m_right = Vector3::Cross(Vector3::UnitZ, m_forward);
        Vector3::Normalize(m_right, 1.0f);
    }
    if (roll != 0.0f) {
        Matrix34 turn;
        Math::RotationAxisAngle(turn, m_forward, roll);
        m_right = turn.RotateVector(m_right);
    }
    m_up = Vector3::Cross(m_forward, m_right);
    Vector3::Normalize(m_up, 1.0f);
    // Minus the eye along each axis, so that the eye itself lands on the origin of view space.
    m_translation = Vector3(-Vector3::Dot(m_right, eye), -Vector3::Dot(m_up, eye), -Vector3::Dot(m_forward, eye));

    // The axes form the columns of the rotation, as points are multiplied from the left as rows.
    m_view.X = Vector3(m_right.x, m_up.x, m_forward.x);
    m_view.Y = Vector3(m_right.y, m_up.y, m_forward.y);
    m_view.Z = Vector3(m_right.z, m_up.z, m_forward.z);
    m_view.T = m_translation;
    Matrix3::FromMatrix34(m_billboard, m_view);
    m_billboard.Y = -m_billboard.Y;
}

// Fits the planes to the ground between m_minHeight and m_maxHeight. The steepest view ray meets
// the upper level first and the flattest meets the lower one last; cos(half) turns those slanted
// lengths into depth along the view axis. Pitch 23 and fov 32 degrees, distance 2000, target
// height 0 and heights 0 to 512 give about 412 and 6164. A parallel camera keeps its planes.
void eCamera::ComputeClipPlanes()
{
    if (IsParallel())
        return;
    const float half = m_fov / 2.0f;
    const float h = std::sin(m_pitch) * m_distance + m_target.z;
    const float a = kHalfPi - m_pitch;
    float nearPlane = std::cos(half) * (h - m_maxHeight) / std::cos(a - half);
    float farPlane = std::cos(half) * (h - m_minHeight) / std::cos(a + half);
    const float smallest = (m_distance < 500.0f || m_pitch < 0.17453292f) ? 10.0f : 100.0f;
    nearPlane = std::max(nearPlane, smallest);
    // When the flattest ray is level or rises, it does not meet the ground ahead and the cosine is
    // zero or negative, so a fixed reach past the target is used.
    if (farPlane <= 0.0f || farPlane <= nearPlane)
        farPlane = m_distance + 5000.0f;
    else
        farPlane = std::min(farPlane, m_distance + 5000.0f);
    if (m_farOverride != 0.0f)
        farPlane = m_farOverride;
    if (m_nearOverride != 0.0f)
        nearPlane = m_nearOverride;
    // An override of either plane also switches the haze limit off; otherwise haze can only bring
    // the far plane closer.
    if (m_farOverride == 0.0f && m_nearOverride == 0.0f && g_hazeFarLimit) {
        float hazeFar = 0.0f;
        if (g_hazeFarLimit(hazeFar))
            farPlane = std::min(farPlane, hazeFar);
    }
    m_near = nearPlane;
    m_far = farPlane;
}

void eCamera::BuildProjection()
{
    m_projection = Matrix44::Identity;
    float* p = m_projection.m;
    if (IsParallel()) {
        p[0] = 2.0f / m_viewportWidth;
        p[5] = 2.0f / m_viewportHeight;
        // Depth 0 maps to 0 and twice the distance maps to 1, which puts the target at 0.5.
        p[10] = 0.5f / m_distance;
        p[15] = 1.0f;
    } else {
        const float s = 1.0f / std::tan(m_fov / 2.0f);
        float xscale = s, yscale = s * m_viewportWidth / m_viewportHeight;
        // Normally m_fov is the horizontal angle. Here the height is fixed as on a 4:3 screen, and
        // a wider viewport shows more at the sides: at 1600 by 900 with s = 1, y is 1.333 and x is
        // 0.75 instead of 1.778 and 1.
        if (m_fixedAspect) {
            yscale = s * 4.0f / 3.0f;
            xscale = yscale * m_viewportHeight / m_viewportWidth;
        }
        p[0] = xscale;
        p[5] = yscale;
        // With w equal to the view depth, the near plane comes out at 0 and the far plane at 1
        // after the divide.
        p[10] = m_far / (m_far - m_near);
        p[11] = 1.0f;
        p[14] = -m_near * m_far / (m_far - m_near);
        p[15] = 0.0f;
    }
    if (m_bias != 0.0f) {
        Matrix44 t;
        t.m[14] = -(m_bias * Render::r_scaleBias.value / 65535.0f);
        // Applied after the projection, so the offset is scaled by w and comes out of the divide
        // the same at every distance.
        Matrix44::Multiply(m_projection, m_projection, t);
    }
}

// Has to follow each change of m_view or m_projection. With a field of view near zero the frustum
// is not rebuilt and keeps its former planes.
void eCamera::BuildMatrices()
{
    m_view44 = Matrix44::FromMatrix34(m_view);
    Matrix44::Multiply(m_viewProjection, m_view44, m_projection);
    if (!Matrix44::Invert(m_inverseViewProjection, m_viewProjection))
        m_inverseViewProjection = Matrix44::Identity;
    if (std::fabs(m_fov) < 0.00001f) {
        m_horizon = false;
        return;
    }
    m_frustum.Build(m_viewProjection, m_inverseViewProjection);
    const Vector3& top = m_frustum.GetPlane(eViewFrustum::Top).normal;
    // With normals pointing outward, this holds when the upper edge of the view rises above level:
    // with 16 degrees from axis to edge, a pitch of 10 passes and 23 does not. Nearly vertical
    // views are excluded.
    m_horizon = std::fabs(m_forward.z) < 0.99f && m_forward.x * top.x + m_forward.y * top.y < 0.0f;
}

void eCamera::SetProjectionBias(float bias)
{
    if (Render::r_useDepthBias.value != 0) {
        if (eRenderDevice* device = RenderDevice())
            device->SetDepthBias(int(bias));
        // A bias left in the projection from the other mode would add to the device's, so it is
        // taken out once.
        if (m_bias != 0.0f) {
            m_bias = 0.0f;
            BuildProjection();
            BuildMatrices();
        }
        return;
    }
    m_bias = bias;
    BuildProjection();
    BuildMatrices();
}

// For a perspective camera the result is linear, 0 at the near plane and 1 at the far plane, and
// not the depth buffer value: with planes at 100 and 1100, a point at depth 600 gives 0.5.
float eCamera::GetDepth(const Vector3& point) const
{
    if (!IsParallel()) {
        const Plane3& nearPlane = m_frustum.GetPlane(eViewFrustum::Near);
        // The near plane's normal points out of the frustum, toward the eye.
        return -nearPlane.Distance(point) / (m_far - m_near);
    }
    Vector3 projected;
    const float w = Matrix44::TransformHomogeneous(projected, point, m_viewProjection);
    return w != 0.0f ? projected.z / w : projected.z;
}

// The point is in clip coordinates, -1 to 1 across the view, and the result lies on the horizontal
// plane at the given height.
Vector3 eCamera::ScreenToWorld(const Vector2& point, float height) const
{
    // z(d) of the unprojected point (x, y, d) is (a + b d) / (c + e d); solve z = height.
    const float* m = m_inverseViewProjection.m;
    const float a = point.x * m[2] + point.y * m[6] + m[14];
    const float b = m[10];
    const float c = point.x * m[3] + point.y * m[7] + m[15];
    const float e = m[11];
    // From a + b d = height (c + e d) follows d (b - height e) = height c - a. A divisor near
    // zero, as for a ray parallel to the plane, is held at 0.00001 with its sign, so the result is
    // far away and not a division by zero.
    float divisor = b - height * e;
    if (!(std::fabs(divisor) > 0.00001f))
        divisor = divisor > 0.0f ? 0.00001f : -0.00001f;
    const float depth = (height * c - a) / divisor;
    Vector3 world;
    float w = Matrix44::TransformHomogeneous(world, Vector3(point.x, point.y, depth), m_inverseViewProjection);
    if (std::fabs(w) < 0.00001f)
        w = w < 0.0f ? -0.00001f : 0.00001f;
    return world * (1.0f / w);
}

// Only the matrices change; eye, angles and clip planes stay, and the next Update that runs
// replaces both view and projection.
void eCamera::SetProjection(const Matrix44& projection)
{
    m_view = Matrix34::Identity;
    m_projection = projection;
    BuildMatrices();
}

// The plane is ax + by + cz + d = 0 with a unit normal. For (0, 0, 1, -10) a height of 4 becomes
// -4 + 20 = 16. The angles and axis vectors are not mirrored, so a later Update builds an ordinary
// view around the mirrored target. A reflection also reverses the winding of triangles.
void eCamera::Mirror(float a, float b, float c, float d)
{
    const Matrix34 reflection({1 - 2 * a * a, -2 * a * b, -2 * a * c}, {-2 * a * b, 1 - 2 * b * b, -2 * b * c},
                              {-2 * a * c, -2 * b * c, 1 - 2 * c * c}, {-2 * d * a, -2 * d * b, -2 * d * c});
    m_target = reflection.TransformPoint(m_target);
    m_basisTarget = reflection.TransformPoint(m_basisTarget);
    m_eye = reflection.TransformPoint(m_eye);
    Matrix34 view;
    Matrix34::Multiply(view, reflection, m_view);
    m_view = view;
    Matrix3::FromMatrix34(m_billboard, m_view);
    m_billboard.Y = -m_billboard.Y;
    BuildMatrices();
}

// Angles are whole degrees in the registry and radians in the camera. The matrices wait for the
// next Update.
void eCamera::ReadSettings(const eRegistryKey& node)
{
    m_pitch = float(node.GetInt("ViewAngle", 23));
    m_fov = float(node.GetInt("Fov", 32));
    m_distance = float(node.GetInt("Distance", 2000));
    m_maxHeight = float(node.GetInt("MaxHeight", 512));
    m_minHeight = float(node.GetInt("MinHeight", 0));
    m_centered = node.GetBool("Centered", false);
    m_pitch *= kDegreesToRadians;
    m_fov *= kDegreesToRadians;
}

void eCameraState::Describe()
{
    DDA::PropertyVec2("position", position);
    DDA::PropertyFloat("altitude", altitude);
    DDA::PropertyFloat("distance", distance);
    DDA::PropertyFloat("viewAngle", viewAngle);
    DDA::PropertyFloat("yawAngle", yawAngle);
    DDA::PropertyFloat("fov", fov);
    // Marks the state as waiting, so that the next Apply uses it.
    m_valid = true;
}

void eCameraState::Capture()
{
    const eCamera& camera = *Render::CurrentCamera;
    position = Vector2(camera.GetTarget().x, camera.GetTarget().y);
    altitude = camera.GetTarget().z;
    distance = camera.GetDistance();
    viewAngle = camera.GetPitch();
    yawAngle = camera.GetYaw();
    fov = camera.GetFov();
    m_valid = true;
}

// Works once per Describe or Capture, as m_valid is cleared. With keepPending the values are
// stored but the matrices are not rebuilt here.
void eCameraState::Apply(bool keepPending)
{
    if (!m_valid)
        return;
    eCamera& camera = *Render::CurrentCamera;
    const bool frozen = camera.IsFrozen();
    // Frozen, the setters only store their values, which saves a rebuild for each. The former
    // state has to be back before Update, which would otherwise do nothing.
    camera.SetFrozen(true);
    camera.SetPosition(Vector3(position.x, position.y, altitude));
    camera.SetDistance(distance);
    camera.SetPitch(viewAngle);
    camera.SetYaw(yawAngle);
    // A zero field of view means none was given, and the camera keeps its own.
    if (fov != 0.0f)
        camera.SetFov(fov);
    camera.SetFrozen(frozen);
    m_valid = false;
    if (!keepPending)
        camera.Update();
}

namespace Render {

void ConfigureCameras()
{
    eRegistryKey cameras("camera");
    if (!cameras.Exists())
        return;
    for (eRegistryKey child : cameras) {
        const std::string& name = child.GetNode()->Name();
        eCamera* camera = nullptr;
        // "perspective" goes to the current camera, whichever that is, and the reflection camera
        // has no name here. An unknown name must not get past the fatal error, as the pointer is
        // still null.
        if (name == "preview")
            camera = &PreviewCamera;
        else if (name == "perspective")
            camera = CurrentCamera;
        else if (name == "parallel")
            camera = &ParallelCamera;
        else if (name == "shadowmap")
            camera = &ShadowMapCamera;
        else
            RAISE_FATAL(Core::format("unknown camera - %s") % name);
        camera->ReadSettings(child);
    }
}

void ReloadPerspectiveSettings()
{
    eRegistryKey perspective("camera/perspective");
    if (perspective.Exists())
        CurrentCamera->ReadSettings(perspective);
}

// Also makes the perspective camera current again; no change event is sent.
void ResetCameras()
{
    for (eCamera* camera : {&PreviewCamera, &ParallelCamera, &PerspectiveCamera, &ShadowMapCamera, &ReflectionCamera})
        camera->Reset();
    CurrentCamera = &PerspectiveCamera;
}

} // namespace Render
