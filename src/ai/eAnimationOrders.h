// The orders that make a unit play an animation on its own skeleton: one
// animation with a speed and command flags (ePlayAnimation), or a
// descriptor of an animation with its speed and the delays before and after
// it (ePlayAnimations). Each starts the animation through the skeleton's
// animation system on its first step and runs while the animation plays;
// it is done when the animation has ended (at once for a unit without the
// animation). A looping animation runs until the order is ended. Main
// thread, inside quants.
#pragma once

#include "core/eTag.h"
#include "units/eActorParts.h"

#include <cstdint>

class eEntity;
namespace Bone {
class eAnimationSystem;
}

namespace Order {

class ePlayAnimation : public eSingleOrder
{
public:
    static ePlayAnimation* Create(const eTag& animation, float speed, uint32_t flags);
    const char* GetName() const override { return "ePlayAnimation"; }
    int Step(int phase) override;
    void Load(eSDLReader& reader) override;
    void Save(eSDLWriter& writer) const override;

    eTag animation;
    float speed = 1.0f;
    uint32_t flags = 1;

protected:
    // The animation runs on the owner's skeleton: started on the first step.
    int PlayStep(int phase, uint32_t startFlags);
};

class ePlayAnimations : public ePlayAnimation
{
public:
    struct eDescriptor
    {
        eTag animation;
        float speed = 1.0f;
        int32_t delayBefore = 0;
        int32_t delayAfter = 0;
    };
    static ePlayAnimations* Create(const eDescriptor& descriptor);
    const char* GetName() const override { return "ePlayAnimations"; }
    int Step(int phase) override;
    void Load(eSDLReader& reader) override;
    void Save(eSDLWriter& writer) const override;

    int32_t delayBefore = 0;
    int32_t delayAfter = 0;

private:
    int32_t m_startAt = 0;
    int32_t m_endAt = 0;
    int m_stage = 0;
};

// The animation system an entity's animations play in: the skeleton's own,
// else that of the bone file's root under it (where the file's "Animation"
// block puts them); null when neither has animations.
Bone::eAnimationSystem* AnimationsOf(const eEntity* entity);

// "ePlayAnimation" and "ePlayAnimations" in the order registry.
void RegisterAnimationOrders();

} // namespace Order
