// Map limits per player: where entities may be and where the camera may look.
//
// A clipper holds three boxes (world: entities, bodies and trajectories;
// pather: the playable area, grown by the haze boundary; camera: the scene
// camera's target), the allowed view angle (degrees) and distance (world
// units). The map file's "Clips" block names any number of them; each of
// the 18 players gets a copy chosen by name for all players at once, and a
// common clipper, the union of the named ones, serves entities without a
// player. The one global eClippers holds all of them; a scene's creation
// resets it to one "[auto]" clipper of zero size. The camera setters clamp
// by the current player's limits (cam_clip off: loose bounds only). The
// water level rides along as the clippers' "water" value; the territory it
// belongs to lies above this module and installs its access. Find (no match)
// and GetExtendedPatherBox answer one shared static object the next call
// overwrites: callers copy what they keep. Main thread.
#pragma once

#include "core/eTag.h"
#include "core/eVector.h"
#include "data/eDDAVector.h"
#include "geometry/eBoundingAreas.h"

#include <cstdint>

class eEntity;
struct Box3;
namespace Core {
template <class T> class eConsoleVarOf;
}

namespace Scene {

template <class T> struct tRange
{
    T min{};
    T max{};
};

class eClipper : public DDA::eServer
{
public:
    const char* GetClassName() const override { return "eClipper"; }
    void Describe() override;

    // Into the world box (x, y) and between -1024 and 4096 (z), kept off
    // the faces by the margin; true when the point moved.
    bool ClampPoint(Vector3& point, float margin) const;
    // Ends the segment where it leaves the world box; true when the end moved.
    bool ClipSegment(const Vector3& start, Vector3& end) const;
    float ViewAngleForDistance(float distance) const;
    // Boxes and ranges, not the name.
    void CopyLimits(const eClipper& other);
    const eBoundingBox2& GetExtendedPatherBox() const;
    // The world box grown by the same haze margin: a unit beyond it has left the map.
    const eBoundingBox2& GetExtendedWorldBox() const;

    eBoundingBox2 world;
    eBoundingBox2 pather;
    eBoundingBox2 camera;
    tRange<float> viewAngle;
    tRange<float> distance;
    eTag name;
};

class eClippers : public DDA::eNamedVector<eClipper>
{
public:
    eClippers();
    ~eClippers() override;
    const char* GetClassName() const override { return "eClippers"; }
    void Describe() override;
    DDA::eServer* CreateItem(const char* name) override;

    const eClipper& ForEntity(const eEntity* entity) const;
    const eClipper& ForPlayer(int player) const;
    const eClipper& ForCurrentPlayer() const;
    const eClipper& Find(const eTag& name) const;
    void SetForAllPlayers(const eTag& name);
    void EnsureDefault();
    void BuildCommon();
    void Reset();

    eClipper* First() const { return Size() ? Item(0) : nullptr; }
    const eClipper& Common() const { return m_common; }
    eClipper& Common() { return m_common; }
    const eTag& ForAllName() const { return m_forAll; }
    const eTag& ShownName() const { return m_shown; }

    // Camera setters in degrees and world units, clamped by the current
    // player's limits.
    static void SetCameraViewAngle(float degrees);
    static void SetCameraDistance(float distance);

private:
    eClipper m_common;
    eClipper m_players[18];
    eTag m_forAll;
    eTag m_shown;
};

eClippers& Clippers();

float GetCameraDistance();
float GetCameraViewAngle();
float GetCameraYawAngle();
void SetCameraYawAngle(float degrees);
Vector3 GetCameraTarget();
void CameraLookAt(const Vector3& point);

// 1 deep inside the map, falling to 0 at the edge of the extended pather box.
float GetHazeFactor(const Vector3& point);
bool IsOutsidePatherBox(const Box3& box);
const eBoundingBox2& GetHazeBoundary();

// What the clippers read of the modules above: the territory's water
// level, an actor's player and the scene view's look-at.
struct eClipperServices
{
    bool (*getWaterLevel)(float& level) = nullptr;
    void (*setWaterLevel)(float level) = nullptr;
    // 255 for anything that is not an actor.
    int (*playerOf)(const eEntity& entity) = nullptr;
    void (*lookAt)(const Vector3& point) = nullptr;
};
eClipperServices& ClipperServices();

extern Core::eConsoleVarOf<int> cam_clip;
extern Core::eConsoleVarOf<bool> cam_viewAngleFree;
extern Core::eConsoleVarOf<float> cam_viewAngleFreeMin;
extern Core::eConsoleVarOf<float> cam_viewAngleFreeMax;
extern Core::eConsoleVarOf<float> cam_viewAngleDistanceK;
extern Core::eConsoleVarOf<float> cam_distanceFreeMin;
extern Core::eConsoleVarOf<float> cam_distanceFreeMax;
void RegisterClipperVariables();

} // namespace Scene
