// The fire: the live effect of a fire description, a burning sphere on the
// ground.
//
// Its first update enters its two areas: the ground circle (the radius plus
// 10 world units) in the obstacles' storage, of the path planner's obstacle
// kind "fire", and the sphere in the scene's main storage. Every update it
// follows its entity (when it has one) by the entity's moves, keeps its path
// obstacle (withdrawn while a followed entity is not static), and heats once
// each game entity whose box reaches into the sphere through the entity's
// "burning" extender: an actor of the cause's own side takes a fifth, a human
// less by his fire avoidance and his body armour's heat damping. It goes out
// when the followed entity is destroyed (before heating), over water (after
// heating) or at its deadline. The areas and the obstacle are withdrawn once,
// when the effect goes. The effects it heats may destroy entities or clear
// the effect list: it holds soft links and stops heating once withdrawn.
// Main thread, inside quants; it draws no random numbers.
#pragma once

#include "geometry/eBoundingAreas.h"
#include "geometry/eBoundingVolumes.h"
#include "geometry/spatial/eSpatialArea.h"
#include "units/damage/eDamageEffects.h"

#include <cstdint>
#include <memory>

namespace Damage {

class eEffectFire : public eEffect
{
public:
    explicit eEffectFire(const eEffectDescFire& desc);
    ~eEffectFire() override;
    // The fire's own saved-state blocks, tried before the effect's.
    static const eSDLKeyword* Keywords();

    void Start() override;
    bool Update() override;
    void EnterLoaded() override;
    const eEffectDesc* GetDesc() const override { return &m_desc; }
    void DebugDraw(TraceVolume::eLineSink& lines) override;
    // After the base's "Attack" and "Position": "LastFollowPosition" and
    // "Timer" (seconds from now, -1 none).
    void Save(eSDLWriter& writer, int mode) override;
    void LoadBlock(int phase, eSDLReader& reader) override;

    // Registers (on) or withdraws the path obstacle; nothing when it already is so.
    void SetObstacle(bool on);

    bool IsRegistered() const { return m_registered != 0; }
    bool HasObstacle() const { return m_obstacleHandle != -1; }
    bool HasDeadline() const { return m_hasDeadline; }
    int32_t GetDeadline() const { return m_deadline; }
    const eBoundingSphere3& GetSphere() const { return m_sphere; }
    const eBoundingCircle2& GetGroundCircle() const { return m_circle; }
    const eSpatialArea& GetHeatArea() const { return m_heatArea; }
    const eSpatialArea& GetObstacleArea() const { return m_obstacleArea; }
    // The debug label: the cause's entity (with "[follow]") and the time left.
    std::string GetDebugText() const;

    // The heat one entity receives of the fire (its factors applied).
    float HeatFor(eGameEntity& entity) const;

private:
    void Register();
    void Withdraw();
    void MoveTo(const Vector3& point);

    eEffectDescFire m_desc;
    Vector3 m_lastFollow;
    eBoundingCircle2 m_circle;
    eBoundingSphere3 m_sphere;
    eSpatialArea m_obstacleArea;
    eSpatialArea m_heatArea;
    std::unique_ptr<eBoundingObject> m_obstacle;
    int32_t m_obstacleHandle = -1;
    int16_t m_placementCount = 0;
    uint8_t m_registered = 0;
    bool m_following = false;
    bool m_hasDeadline = false;
    int32_t m_deadline = 0;
};

// What the fire asks of the humans above it.
struct eFireServices
{
    // The "fire" value of a human's avoidance ability; 0 while none is installed.
    float (*fireAvoidance)(const eGameEntity& human) = nullptr;
};
eFireServices& FireServices();

// The effect creator and the saved-state keywords.
void RegisterFireModule();
void ReleaseFireModule();

} // namespace Damage
