// The "uv" animation: scrolls the texture coordinates of the poly views on
// the skeleton's owner bone.
//
// Two channels, U then V, each with a range, a speed (texture units per game
// millisecond; per 20 ms in text) and a ping-pong option; a channel that is
// not defined stays at 0. A UV definition starts by itself with each
// skeleton and never ends: its animator ignores every command, ANM_STOP
// included, and leaves only with its animation system. Main thread only.
#pragma once

#include "animation/eBoneAnimationSystem.h"

namespace Bone {

class eUvAnimation : public eAnimation
{
public:
    struct eChannel
    {
        enum eFlag : uint8_t { FlagPingPong = 0x1, FlagDefined = 0x2 };
        float minimum = 0.0f;
        float maximum = 0.0f;
        float speed = 0.0f; // per game millisecond
        uint8_t flags = 0;
        bool IsDefined() const { return (flags & FlagDefined) != 0; }
    };

    eUvAnimation() { m_flags = FlagAutostart; }

    eAnimator* CreateAnimator(eBone* owner) override;
    void Read(eSDLReader& reader) override;

    // 0: U, 1: V.
    eChannel& Channel(int index) { return m_channels[index]; }
    const eChannel& Channel(int index) const { return m_channels[index]; }

private:
    eChannel m_channels[2];
};

class eUvAnimator : public eAnimator
{
public:
    eUvAnimator(eUvAnimation* definition, eBone* owner) : eAnimator(definition), m_owner(owner) {}

    int Step() override;

    float GetShift(int index) const { return m_shift[index]; }

private:
    static constexpr uint8_t kIncreasing = 0x1;

    eBone* m_owner;
    float m_shift[2] = {0.0f, 0.0f};
    uint8_t m_direction[2] = {kIncreasing, kIncreasing};
};

} // namespace Bone
