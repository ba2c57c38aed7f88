// The status bar: a thin bar in screen space below a game entity, filled to
// a fraction and coloured by it (the vitality shows the entity's health with it
// for a while after a hit).
//
// Each game entity carries one record, the game time until which its bar is
// shown. All bars are drawn with one solid 1 x 1 sprite counted by the game
// entities: the first reference makes it, the last deletes it. The outline
// and the fill go to the info layer (19). Main thread only.
#pragma once

#include <cstdint>

class eGameEntity;
class eSprite;
namespace Render {
class ePipeline;
}

namespace Entity {

// In a namespace of its own: the interface's status bar dialog is the global
// eStatusBar, and two classes of one name would share their members' symbols.
class eStatusBar
{
public:
    static constexpr int kLayer = 19;
    static constexpr int kHeight = 5;
    static constexpr float kMinWidth = 40.0f;
    static constexpr float kMaxWidth = 200.0f;
    static constexpr uint32_t kRed = 0xFFD80D0Du;
    static constexpr uint32_t kYellow = 0xFFD8CF31u;
    static constexpr uint32_t kGreen = 0xFF0DD80Du;

    // Shown until the game time now plus the duration.
    void Show(int32_t durationMs);
    // Draws this frame's bar; false once the bar's time is up, so the caller
    // can drop it.
    bool Draw(Render::ePipeline* context, eGameEntity& entity, float fraction);
    int32_t GetDeadline() const { return m_deadline; }

    // What Draw takes from the fraction: clamped to [0, 1], and a bar
    // almost empty (above 0.005, below 0.07) shown 7% full.
    static float VisibleFraction(float fraction);
    static uint32_t ColourOf(float visibleFraction);

    // The shared sprite's references (a 65535th is the fatal "Reference
    // count overflow").
    static eSprite* AcquireSprite();
    static void ReleaseSprite();
    static int SpriteReferences();

private:
    int32_t m_deadline = 0;
};

} // namespace Entity
