// The order that plays one named animation on a unit ("ePlayAnimation"):
// it waits while the unit's state machine does not let animations run (its
// "animation" request), plays the animation once and ends when the
// animation has played. With flag 0x10000 a soldier's state machine plays
// it instead (the handler's pending animation) and the order ends as soon
// as the request is active. Released before its end, it stops what it
// started. Main thread.
#pragma once

#include "units/eActorParts.h"

#include <string>

namespace Order {

class ePlayAnimation : public eSingleOrder
{
public:
    static constexpr int kByStateMachine = 0x10000;

    static ePlayAnimation* Create(const std::string& name, float speed, int flags);

    const char* GetName() const override { return "ePlayAnimation"; }
    int Step(int phase) override;
    void Release() override;
    void Load(eSDLReader& reader) override;
    void Save(eSDLWriter& writer) const override;

    const std::string& GetAnimation() const { return m_name; }
    float GetSpeed() const { return m_speed; }
    int GetFlags() const { return m_flags; }
    bool IsStarted() const { return m_started; }

private:
    std::string m_name;
    float m_speed = 1.0f;
    int m_flags = 0;
    bool m_started = false;
};

// "ePlayAnimation" into the order registry.
void RegisterAnimationOrders();

} // namespace Order
