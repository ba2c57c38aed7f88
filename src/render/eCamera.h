// Orbit cameras: a camera circles its target at a distance, tilted down by
// a pitch and turned by a yaw, and derives from these its eye, view basis,
// clip planes (from the heights of the world that must stay in view),
// projection, combined matrices and view frustum.
//
// World units, z up; angles in radians (whole degrees in the configuration);
// row-vector matrices; camera space x right, y up, z into the screen; depth
// 0 at the near and 1 at the far plane. Derived data changes only by an
// update, a look-at, a bias change or a mirror; a frozen camera keeps it
// while its settings change. Five global cameras live for the whole run;
// CurrentCamera is the one 3-D drawing uses. Main thread, not locked.
#pragma once

#include "data/eDDAServer.h"
#include "geometry/eMatrix.h"
#include "geometry/eViewFrustum.h"

#include <cstdint>

class eRegistryKey;

class eCamera
{
public:
    eCamera();
    // Copies settings, basis, planes, bias, billboard and matrices and
    // rebuilds the frustum; the fixed-aspect and horizon flags and the
    // counters stay.
    eCamera(const eCamera& other);
    eCamera& operator=(const eCamera& other);
    // Everything as built, counters and flags included.
    void Reset();
    // Every field of the source as it is, counters, flags, matrices and
    // frustum included, rebuilding nothing.
    void CopyAll(const eCamera& source);

    // Recomputes everything from target, pitch, yaw and distance.
    void Update();
    void SetPosition(const Vector3& target);
    void SetViewportSize(float width, float height);
    void SetFov(float fov);
    void SetDistance(float distance);
    void SetPitch(float pitch);
    void SetYaw(float yaw);
    void LookAt(const Vector3& eye, const Vector3& target, float roll, bool computeClipPlanes);
    void SetProjectionBias(float bias);
    // Perspective: distance in front of the near plane over (far - near);
    // parallel: the projected depth.
    float GetDepth(const Vector3& point) const;
    // The world point at the height on the ray through a screen point given
    // in normalised device coordinates (-1..1, y up).
    Vector3 ScreenToWorld(const Vector2& point, float height) const;
    // A view of identity and the given projection (shadow maps).
    void SetProjection(const Matrix44& projection);
    // Reflects the camera in the plane (a, b, c, d) with unit normal (water).
    void Mirror(float a, float b, float c, float d);
    // "ViewAngle", "Fov", "Distance", "MaxHeight", "MinHeight" and
    // "Centered" of a configuration node; does not update.
    void ReadSettings(const eRegistryKey& node);

    void BuildView(const Vector3& eye, const Vector3& target, float roll);
    void ComputeClipPlanes();
    void BuildProjection();
    void BuildMatrices();

    bool IsParallel() const { return m_fov == 0.0f; }

    float GetPitch() const { return m_pitch; }
    float GetYaw() const { return m_yaw; }
    float GetFov() const { return m_fov; }
    float GetDistance() const { return m_distance; }
    float GetMaxHeight() const { return m_maxHeight; }
    float GetMinHeight() const { return m_minHeight; }
    // The height range the camera keeps to (the scene widens it to the terrain).
    void SetMaxHeight(float height) { m_maxHeight = height; }
    void SetMinHeight(float height) { m_minHeight = height; }
    float GetViewportWidth() const { return m_viewportWidth; }
    float GetViewportHeight() const { return m_viewportHeight; }
    const Vector3& GetTarget() const { return m_target; }
    const Vector3& GetEye() const { return m_eye; }
    const Vector3& GetForward() const { return m_forward; }
    const Vector3& GetRight() const { return m_right; }
    const Vector3& GetUp() const { return m_up; }
    bool IsCentered() const { return m_centered; }
    bool IsFrozen() const { return m_frozen; }
    void SetFrozen(bool frozen) { m_frozen = frozen; }
    bool HasFixedAspect() const { return m_fixedAspect; }
    void SetFixedAspect(bool fixed) { m_fixedAspect = fixed; }
    bool HasHorizon() const { return m_horizon; }
    float GetNear() const { return m_near; }
    float GetFar() const { return m_far; }
    void SetNearOverride(float value) { m_nearOverride = value; }
    void SetFarOverride(float value) { m_farOverride = value; }
    float GetNearOverride() const { return m_nearOverride; }
    float GetFarOverride() const { return m_farOverride; }
    float GetProjectionBias() const { return m_bias; }
    uint16_t GetAngleChanges() const { return m_angleChanges; }
    uint16_t GetUpdates() const { return m_updates; }
    const Matrix3& GetBillboard() const { return m_billboard; }
    const Matrix34& GetView() const { return m_view; }
    const Matrix44& GetView44() const { return m_view44; }
    const Matrix44& GetProjection() const { return m_projection; }
    const Matrix44& GetViewProjection() const { return m_viewProjection; }
    const Matrix44& GetInverseViewProjection() const { return m_inverseViewProjection; }
    const eViewFrustum& GetFrustum() const { return m_frustum; }

    // While the haze is on it limits the far plane: it refreshes its
    // distances and gives its far distance (installed by the haze).
    using HazeFarLimit = bool (*)(float& far);
    static void SetHazeFarLimit(HazeFarLimit limit);

private:
    void SendChanged();

    float m_sinPitch = 0.0f, m_cosPitch = 0.0f, m_tanPitch = 0.0f;
    float m_pitch = 0.6109f;
    float m_yaw = 0.0f;
    float m_fov = 0.0f;
    float m_distance = 1000.0f;
    float m_maxHeight = 512.0f;
    float m_minHeight = 0.0f;
    float m_viewportWidth = 640.0f, m_viewportHeight = 480.0f;
    Vector3 m_target;
    bool m_centered = false;
    bool m_frozen = false;
    bool m_fixedAspect = false;
    // The basis: eye, target, forward, right, up, translation.
    Vector3 m_eye, m_basisTarget, m_forward, m_right, m_up, m_translation;
    bool m_horizon = false;
    float m_far = 0.0f, m_farOverride = 0.0f, m_near = 0.0f, m_nearOverride = 0.0f;
    float m_bias = 0.0f;
    uint16_t m_angleChanges = 0;
    uint16_t m_updates = 0;
    Matrix3 m_billboard{Vector3::Zero, Vector3::Zero, Vector3::Zero};
    Matrix34 m_view{Vector3::Zero, Vector3::Zero, Vector3::Zero, Vector3::Zero};
    Matrix44 m_view44{}, m_projection{}, m_viewProjection{}, m_inverseViewProjection{};
    eViewFrustum m_frustum;
};

// The camera block of a saved game: where the current camera looked.
class eCameraState : public DDA::eServer
{
public:
    const char* GetClassName() const override { return "eCameraState"; }
    // Reading, writing or editing the properties marks the state valid.
    void Describe() override;

    void Capture();
    // Puts the state on the current camera once (nothing unless valid);
    // with keepPending the changes wait for the camera's next update.
    void Apply(bool keepPending);

    bool IsValid() const { return m_valid; }

    Vector2 position;
    float altitude = 0.0f;
    float distance = 0.0f;
    float viewAngle = 0.0f;
    float yawAngle = 0.0f;
    float fov = 0.0f;

private:
    bool m_valid = false;
};

namespace Render {

extern eCamera PreviewCamera;
extern eCamera ParallelCamera;
extern eCamera PerspectiveCamera;
extern eCamera ShadowMapCamera;
extern eCamera ReflectionCamera;
// Points to PerspectiveCamera at start.
extern eCamera* CurrentCamera;

// Each child of "camera" configures the camera of its name ("preview",
// "perspective" = the current camera, "parallel", "shadowmap"); any other
// name is fatal: "unknown camera - %s".
void ConfigureCameras();
// "camera/perspective" into the current camera, when the node exists.
void ReloadPerspectiveSettings();
// Every global camera back to its built state (tests).
void ResetCameras();

} // namespace Render
