// The order that plays one named animation on a unit ("ePlayAnimation"):
// it waits while the unit's state machine does not let animations run (its
// "animation" request; a machine without states always does), starts the
// animation once with the flags and speed it was made with, and runs until
// the animation has played. With flag 0x10000 a soldier's state machine
// plays it instead (the handler's pending animation) and the order ends as
// soon as the request is active. A unit without skeleton or without that
// animation ends the order at its first step; released before its end, it
// stops what it started. Main thread, inside quants.
#pragma once

#include "core/eTag.h"
#include "units/eActorParts.h"

#include <cstdint>

namespace Order {

class ePlayAnimation : public eSingleOrder
{
public:
    static constexpr uint32_t kByStateMachine = 0x10000;

    // speed is the animation's speed factor (negative plays backwards),
    // flags its start command flags.
    static ePlayAnimation* Create(const eTag& animation, float speed, uint32_t flags);

    const char* GetName() const override { return "ePlayAnimation"; }
    int Step(int phase) override;
    void Release() override;
    void Load(eSDLReader& reader) override;
    void Save(eSDLWriter& writer) const override;

    const eTag& GetAnimation() const { return m_animation; }
    float GetSpeed() const { return m_speed; }
    uint32_t GetFlags() const { return m_flags; }
    bool IsStarted() const { return m_started; }

private:
    eTag m_animation;
    float m_speed = 1.0f;
    uint32_t m_flags = 1;
    bool m_started = false;
};

// "ePlayAnimation" into the order registry.
void RegisterPlayAnimationOrder();

} // namespace Order
