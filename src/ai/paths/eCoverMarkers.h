// The translucent soldiers that show the player the cover places on offer:
// six pose templates captured once from a dummy soldier, a ring of ten dummy
// skeletons the figures are drawn with, and the cover icons the HUD loads.
// Render task only (the icons: the HUD's load, release and reset).
#pragma once

#include "geometry/eMatrix.h"
#include "core/eVector.h"

#include <cstdint>
#include <string>

namespace Render {
class ePipeline;
}
class eSkeleton;
class eSprite;

namespace Cover {

struct ePlace;

enum ePoseTemplate : int32_t {
    TemplateStand = 0,
    TemplateSquat,
    TemplateLie,
    TemplateLeanLeft,
    TemplateLeanRight,
    TemplateSnipe,
    TemplateCount,
};

inline constexpr int kFigureRing = 10;
inline constexpr float kMarkerFadeSeconds = 0.3f;
inline constexpr const char* kFigureDefinition = "human_for_cover";
// The views' draw-flag word while a figure draws.
inline constexpr uint32_t kDrawCopy = 4;

// The template a cover type is shown in; stand for a type out of range.
int32_t TypeTemplate(int32_t type);
// 0 at the stamp, 255 from 0.3 s on.
int MarkerOpacity(float secondsSinceStamp);
// The unit faces its wall for the snipe, squat-lie and open-lie places.
Matrix34 MarkerRoot(int32_t type, const Vector3& position, float angle);

struct eMarker
{
    int32_t type = 0;
    Vector3 position;
    float angle = 0.0f;

    // False when nothing was drawn (no figures, or a blocked spot).
    bool Draw(Render::ePipeline* pipeline, float secondsSinceStamp) const;
};

void LoadIcons();
// The icons and the figures.
void ReleaseIcons();
// The ring of figures and the type table only; the next figure rebuilds them.
void ReleaseFigures();
// The entity definitions' drop hook: the ring goes with the dummy's prototype.
void OnDefinitionsDropped(const std::string& name);
void ResetIconAnimations();
void PreparePoses();
bool DrawPlaceMarker(Render::ePipeline* pipeline, const ePlace& place, float scale, uint32_t colour,
                     float secondsSinceStamp);

// Reads for tests and the HUD.

const eSprite* PlainIcon(int32_t type);
const eSprite* AlternateIcon(int32_t type);
// The skeleton the last figure was drawn with, and its ring slot (-1: none).
eSkeleton* LastFigure();
int LastFigureSlot();
bool FiguresReady();

} // namespace Cover
