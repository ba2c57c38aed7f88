// "entity_view": a unit drawn in 3-D inside a dialog. The unit's bone tree
// (a private copy, dressed with its equipment) is lit by a fixed light and
// rendered into a 450 x 450 target of the target manager, then shown as a
// picture. A soldier stands in one idle animation chosen at the start; a
// model shown by definition turns a degree every 20 ms, one shown by object
// id stands still at 90 degrees. "Setup" (eid) shows a live entity by id;
// ShowDefinition shows a definition or a breed (in "editor/human_model").
// Nothing of a missing entity is read: an unknown id or name shows nothing.
// The idle choice draws from the local generator: a preview is interface,
// never simulation. The target request is made once and given back by the
// destructor. Main thread.
#pragma once

#include "core/eReferenced.h"
#include "core/eTag.h"
#include "gui/eDialog.h"
#include "platform/gfx/eGfxTypes.h"
#include "render/eCamera.h"

#include <cstdint>
#include <memory>
#include <string>

class eBone;
class eEntity;
class eGameEntity;
class eSkeleton;
class eTags;
class eStuff;
namespace Human {
class eBreed;
}
namespace Render {
class eTargetRequest;
}

namespace GameControl {

class eViewEntityDialog : public eDialog
{
public:
    static constexpr int kSide = 450;
    static constexpr int kTickMs = 20;
    static constexpr int kTimer = 1;
    static constexpr float kDefaultRadius = 20.0f;
    static constexpr float kFixedAngle = 90.0f; // degrees

    eViewEntityDialog();
    ~eViewEntityDialog() override;

    const char* GetClassName() const override { return "eViewEntityDialog"; }
    void Describe() override;
    void OnCreate() override;
    void OnTimer(int id) override;
    void OnPaint(GUI::ePaintContext& context) override;
    void Detach() override;

    // The live entity of the id (a soldier with his breed and his kit);
    // nothing shown for an id no entity has.
    void ShowEntity(uint16_t id);
    // The definition's raw entity, else the breed of that name in the human
    // model; null (nothing shown) when neither exists.
    eEntity* ShowDefinition(const std::string& name);
    // Nothing shown, the timer stopped.
    void Clear();

    // What a test reads back.
    eSkeleton* Skeleton() const { return m_skeleton.Get(); }
    float Radius() const { return m_radius; }
    bool IsSoldier() const { return m_soldier; }
    bool IsArmed() const { return m_armed; }
    bool IsTurning() const { return m_turning; }
    const eTag& IdleName() const { return m_idle; }
    int Turns() const { return m_turns; }
    const eCamera& Camera() const { return m_camera; }
    const Render::eTargetRequest* Request() const { return m_request.get(); }
    // The root's turn of the last drawing, degrees.
    float RootAngle() const { return m_angle; }
    // One drawing into the target without a paint context; false without a
    // skeleton or a target.
    bool RenderTarget();
    // The picked idle animation for a soldier armed or not, from a fraction
    // drawer (the local generator in the game).
    static eTag PickIdle(bool armed, float (*draw)());
    // A definition's own tags (its "Props"); none for a plain entity.
    static const eTags& DescriptorTags(const eEntity& entity);
    // The model's size the camera stands off by, from its tags.
    static float RadiusFor(const eTags& tags);

private:
    void ClearPreview();
    void Start(eEntity& raw, const Human::eBreed* breed, eGameEntity* live);
    void ApplySkin(const Human::eBreed& breed);
    void DressLive(eGameEntity& live);
    void DressFromBreed(const Human::eBreed& breed);
    void AttachStuff(const eTag& bone, const eStuff* stuff, bool byHandle);
    void AttachEntity(const eTag& bone, const std::string& entity, bool byHandle);
    void ArmedBy(const eStuff* stuff);
    void IdleStep();

    int m_turns = 0;
    std::unique_ptr<Render::eTargetRequest> m_request;
    eRefPtr<eSkeleton> m_skeleton;
    float m_radius = kDefaultRadius;
    eTag m_idle;
    bool m_idleRunning = false;
    eCamera m_camera;
    Gfx::eLight m_light{};
    bool m_soldier = false;
    bool m_armed = false;
    bool m_turning = true;
    float m_angle = 0.0f;
};

void RegisterViewEntityDialog();
void ReleaseViewEntityDialog();

} // namespace GameControl
