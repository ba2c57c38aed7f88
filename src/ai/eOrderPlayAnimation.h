// The order that plays one animation on a unit: the animation of that name
// starts on the unit's skeleton at its first step (with the command flags
// and speed it was made with) and the order runs until the animation is no
// longer active. A unit without skeleton or without that animation ends the
// order at its first step. Main thread, inside quants.
#pragma once

#include "core/eTag.h"
#include "units/eActorParts.h"

#include <cstdint>

namespace Order {

class ePlayAnimation : public eSingleOrder
{
public:
    // speed is the animation's speed factor, flags its start command flags.
    static ePlayAnimation* Create(const eTag& animation, float speed, uint32_t flags);

    const char* GetName() const override { return "play_animation"; }
    int Step(int phase) override;
    void Load(eSDLReader& reader) override;
    void Save(eSDLWriter& writer) const override;

    const eTag& GetAnimation() const { return m_animation; }
    float GetSpeed() const { return m_speed; }
    uint32_t GetFlags() const { return m_flags; }

private:
    eTag m_animation;
    float m_speed = 1.0f;
    uint32_t m_flags = 1;
};

// "play_animation" into the order registry.
void RegisterPlayAnimationOrder();

} // namespace Order
