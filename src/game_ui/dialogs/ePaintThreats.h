// "paint_threats": icons at the border of the battlefield view for the
// hostile units shown to the player that lie off the screen, pointing
// toward them, scaled and faded by their distance; a unit takes the icon of
// the first rule (in file order) whose tag it holds. The rules come from
// "/interface/scene/threats/threats.set", read when the dialog is made;
// markers are drawn only in multiplayer games with the option
// "game/threat_markers" on, so this build reads its file and draws nothing.
// A bad range, scale or opacity is fatal and names the file and line; an
// unknown word warns and skips its block; a rule without an icon is
// dropped with a warning. Main thread.
#pragma once

#include "core/eReferenced.h"
#include "core/eTag.h"
#include "core/tPoint2.h"
#include "gui/eDialog.h"
#include "render/sprites/eSprite.h"

#include <string>
#include <vector>

class eSDLReader;
class eTags;
struct Vector2;

namespace GameControl {

class ePaintThreats : public eDialog
{
public:
    static constexpr const char* kFile = "/interface/scene/threats/threats.set";
    static constexpr int kBottomMargin = 200;
    static constexpr int kLayer = 20;

    struct eThreatIcon
    {
        eTag tag;
        eRefPtr<eSprite> icon;
        float rangeNear = 0.0f, rangeFar = 0.0f; // world units
        float scaleNear = 1.0f, scaleFar = 1.0f;
        float opacityNear = 1.0f, opacityFar = 1.0f;
        bool rotate = false;

        // The piecewise-linear maps of a distance, clamped at both ends.
        float ScaleAt(float distance) const;
        float OpacityAt(float distance) const;
    };

    ePaintThreats() = default;
    ~ePaintThreats() override;
    const char* GetClassName() const override { return "GameControl::ePaintThreats"; }
    void OnCreate() override;
    void OnPaint(GUI::ePaintContext& context) override;
    void Detach() override;

    // The rules of a reader's file (what OnCreate does with kFile).
    void ReadRules(eSDLReader& reader);
    const std::vector<eThreatIcon>& Rules() const { return m_rules; }
    // The first rule whose tag the set holds, or null.
    const eThreatIcon* RuleFor(const eTags& tags) const;
    // Whether markers are drawn at all: a multiplayer game with the option on.
    static bool Enabled();
    // Where the line from the area's centre toward the point leaves the
    // area shrunk by the half size on each side; the angle of that
    // direction measured from pi, in -pi to pi.
    static Vector2 EdgePoint(const eIntRect& area, const Vector2& toward, const Vector2& half, float* angle);

private:
    std::vector<eThreatIcon> m_rules;
};

void RegisterPaintThreats();
void ReleasePaintThreats();

} // namespace GameControl
