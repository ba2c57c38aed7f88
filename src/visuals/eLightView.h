// The light view: a point or spot light hung on a bone (type 3); it has no
// box of its own and draws nothing itself.
//
// While the view is shown its scene light is registered. Every frame the
// renderer asks it (UpdateLight) for its state: the light record is filled
// from the bone's world matrix and the offset, coloured and sized by the FX
// animator at its phase (evaluated on the local generator from the
// playback's seed, leaving the current generator as it was), culled against
// the camera's frustum, and ordered by priority and distance to the
// camera's target. Pulsing lights restart their animation every period; a
// fire light goes out in water; a spot light pointing into the camera feeds
// the blinding flash. Copies share the animator. Main thread.
#pragma once

#include "animation/eView.h"
#include "core/eFloatSpread.h"
#include "core/eQuantTimer.h"
#include "geometry/eBoundingVolumes.h"
#include "core/eVector.h"
#include "render/eSceneLights.h"
#include "render/sprites/eSpriteAnimator.h"

#include <cstdint>

class eLineMesh;
struct Matrix34;

class eLightView : public eView, public Render::eSceneLightOwner
{
public:
    enum eLightType : int32_t { Point = 0, Spot = 1 };
    enum eKeyword : int32_t {
        KW_Type = 74,
        KW_Animator,
        KW_Offset,
        KW_Radius,
        KW_Attenuation0,
        KW_Attenuation1,
        KW_Attenuation2,
        KW_Falloff,
        KW_Phi,
        KW_Theta,
        KW_PulsePeriod,
        KW_EffectOnGround,
        KW_Priority,
    };

    // A spot light's cone, for its culling box.
    struct eCone
    {
        Vector3 apex;
        Vector3 axis; // unit
        float length = 0.0f;
        float halfAngle = 0.0f;

        // The cone's farthest point along a unit direction.
        Vector3 GetSupport(const Vector3& u) const;
        Box3 GetBox() const;
    };

    eLightView();
    // Unregisters the light; the animator is released.
    ~eLightView() override;

    void LoadBlock(int phase, eSDLReader& reader) override;
    eResource* CreateEmpty() const override { return new eLightView(); }
    eResource* CopyFrom(const eResource& source, int flags) override;
    int GetType() const override { return TypeLight; }
    void SetShown(int request) override;

    // The frame's state; true when the light shines (the glare is fed then).
    bool UpdateLight() override;
    bool IsInView(const Matrix34& light, float range);
    void UpdateGlare();
    // The light's sphere (point) or cone and box (spot) as debug lines.
    void DrawOutline(eLineMesh* mesh);
    // Whether the light reaches the box, by the culling shape of the last IsInView.
    bool TouchesBox(const eBoundingBox3& box) const;
    // Events 64, 16 and 32 reach the playback only when there is an animator.
    void SendPlaybackEvent(int event);

    const Render::eSceneLight& GetSceneLight() const { return m_entry; }
    int32_t GetLightType() const { return m_type; }
    int32_t GetPriority() const { return m_priority; }
    bool HasGroundEffect() const { return m_groundEffect != 0; }
    float GetRadius() const { return m_radius; }
    float GetAttenuation(int i) const { return m_attenuation[i]; }
    float GetFalloff() const { return m_falloff; }
    float GetPhi() const { return m_phi; }
    float GetTheta() const { return m_theta; }
    const eFloatSpread& GetPulse() const { return m_pulse; }
    void SetPulse(const eFloatSpread& pulse) { m_pulse = pulse; }
    const Vector3& GetOffset() const { return m_offset; }
    const Sprite::eFXPlayback& GetPlayback() const { return m_playback; }
    const eQuantTimer& GetNextPulse() const { return m_nextPulse; }
    float GetRange() const { return m_range; }

    static eSDLKeywordList Keywords();

private:
    void ReadKeyword(int32_t id, eSDLReader& reader);
    // The bone's world matrix with the offset added to its translation.
    Matrix34 LightMatrix();

    int32_t m_type = Point;
    int32_t m_priority = 0;
    uint8_t m_groundEffect = 0;
    eFloatSpread m_pulse; // period and spread, seconds
    float m_radius = 1.0f;
    float m_attenuation[3] = {1.0f, 0.0f, 0.0f};
    float m_falloff = 1.0f;
    float m_phi = 0.0f;
    float m_theta = 0.0f;
    Sprite::eFXPlayback m_playback;
    Vector3 m_offset = Vector3::Zero;
    eQuantTimer m_nextPulse;
    float m_range = 0.0f;
    bool m_haveShape = false;
    eBoundingSphere3 m_sphere;
    eBoundingBox3 m_box;
    Render::eSceneLight m_entry;
};

namespace Visuals {

void RegisterLightViewKeywords();
void ReleaseLightViewKeywords();

} // namespace Visuals
