// The FX animator: a sprite's colour, visibility and 2-D transform over
// time, from a small text description of channels.
//
// Each channel (brightness, red, green, blue, visibility, two scales, two
// turns, two shifts) follows a functional (const, linear, power, npower,
// peak) between a minimum and a maximum, each with an optional random
// spread drawn anew at every evaluation from the current generator; the
// timer gives the cycle (Sprite::eTimerParams). Sprites, light views and
// particle visualizers read and evaluate animators; callers that must not
// disturb the current generator evaluate under an XRndScope of their seed.
// Animators are counted and shared by reference. Main thread only.
#pragma once

#include "core/eFloatSpread.h"
#include "core/eReferenced.h"
#include "geometry/eMatrix.h"
#include "render/sprites/eSpriteTimer.h"

#include <cstdint>
#include <vector>

class eSDLReader;

namespace Core {
template <class T> class eConsoleVarOf;
}

namespace Sprite {

class eFXAnimator : public eReferenced
{
public:
    enum eChannel : int32_t {
        Light = 0,
        RedLight,
        GreenLight,
        BlueLight,
        Visibility,
        PreScaleX,
        PreScaleY,
        Scale,
        ScaleX,
        ScaleY,
        PreTurn,
        Turn,
        PreShiftX,
        PreShiftY,
        PreShiftZ,
        ShiftX,
        ShiftY,
        ShiftZ,
        ChannelCount,
    };
    enum eFunctional : int32_t { Const = 0, Linear, Power, NPower, Peak };
    enum eSwitch : uint8_t { SwitchConstant = 0x1, SwitchColour = 0x2, SwitchScale = 0x4 };

    struct eEntry
    {
        eFloatSpread minimum;
        eFloatSpread maximum;
        eFloatSpread power;
        int32_t channel = Light;
        int32_t functional = Const;
    };

    // What one evaluation gives.
    struct eResult
    {
        uint32_t colour = 0xFFFFFFFFu; // ARGB
        bool hasMatrix = false;
        Matrix34 matrix;
        // The "scale" channel's value, 1 without one.
        float scale = 1.0f;
    };

    eFXAnimator() = default;
    ~eFXAnimator() override = default;

    // The FX blocks that follow: {channel ...}, {highlight colour}, {timer ...}.
    void Read(eSDLReader& reader);
    // Appends a channel unless its id is there already (then warns when asked).
    void AddChannel(const eEntry& entry, bool warn);
    void SetColor(uint32_t argb);
    // A new animator with the same timing, switches and channels; default highlight colour.
    eFXAnimator* Clone() const;

    // Channels at the fraction of the clock in the timing (the current sprite
    // time, Sprite::SetCurrentSpriteTime); false once the cycle has ended.
    bool Evaluate(eResult& result, const eTimer& clock, const eTimerParams& timing) const;
    // Channels at a fraction of the cycle.
    void EvaluateAt(float fraction, eResult& result) const;

    bool IsConstant() const { return (switches & SwitchConstant) != 0; }
    bool HasColour() const { return (switches & SwitchColour) != 0; }
    // A timer block gave the animator a cycle.
    bool HasTimer() const { return timing.duration != 0 || timing.spread != 0; }
    const std::vector<eEntry>& Channels() const { return channels; }
    bool HasChannel(int32_t id) const;

    eTimerParams timing;
    uint8_t switches = SwitchConstant;
    std::vector<eEntry> channels;
    uint32_t highlight = 0xFFFFFFFFu;

protected:
    virtual void OnColorChanged();

private:
    void ReadChannel(int32_t id, eSDLReader& reader);
    void ReadTimer(eSDLReader& reader);
};

// One playback of an animator outside a sprite (light views): its clock,
// the animator (counted) and the seed of its spread values.
class eFXPlayback
{
public:
    eFXPlayback() = default;
    ~eFXPlayback();
    eFXPlayback(const eFXPlayback&) = delete;
    eFXPlayback& operator=(const eFXPlayback&) = delete;

    // One more reference to the animator (or none); the old one is dropped.
    void SetAnimator(eFXAnimator* animator);
    eFXAnimator* GetAnimator() const { return m_animator; }
    // A new seed: the top 24 bits of a draw of the local generator.
    void Restart();
    // 0x40 restarts the clock at the animation time, 0x20 pauses a running
    // playback, 0x10 resumes a paused one (by game time).
    void OnEvent(int event);

    eTimer clock;
    bool hasAnimator = false;
    uint32_t seed = 0;

private:
    eFXAnimator* m_animator = nullptr;
};

// The channel of a name (any letter case), -1 for none.
int32_t FindChannel(const char* name);

// dbg_sprite: channels are checked as they are read.
extern Core::eConsoleVarOf<bool> dbg_sprite;
void RegisterSpriteAnimatorVariables();

} // namespace Sprite
