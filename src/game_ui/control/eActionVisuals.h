// The pictures a dragged action's preview and a crewed gun's aiming sector
// are built of: four strips under "/interface/scene/action_visual/" (a
// second "dashed_line" draws arcs), loaded when a scene's resources are
// loaded (event 1011) and released when it is reset (1013) by one static
// object, eInitialize. A shape description becomes a list of sprite quads
// in the shape's own space, lines along its x axis, each strip laid whole
// (a strip's length is its picture's width, one world unit a pixel); the
// caller places the shape with a transform. Missing pictures draw nothing.
// Main thread (input, quant and render tasks share it).
#pragma once

#include "core/eEventable.h"
#include "geometry/eMatrix.h"

#include <array>
#include <cstdint>
#include <vector>

class eActor;
class eSprite;
namespace Render {
class ePipeline;
}
namespace Interface::Action {
struct ePreview;
}

namespace GameControl {

enum eVisualShapeFlags : uint32_t {
    ShapeLine = 0x1,   // a dotted line
    ShapeSector = 0x2, // the two dashed edges of a sector
    ShapeBasis = 0x4,  // a bar where the lines begin
    ShapeArrow = 0x8,  // an arrow at the line's end
    ShapeArc = 0x10,   // an arc across the sector's end
};

struct eVisualShapeDesc
{
    uint32_t flags = 0;
    float angle = 0.0f; // the sector's opening in radians
    float start = 0.0f; // where the lines begin
    float end = 0.0f;   // where the sector's edges end
    float line = 0.0f;  // the dotted line's length
    float arc = 0.0f;   // the arc's radius
};

enum eVisualSprite : int { SpriteDashed, SpriteDotted, SpriteBasis, SpriteArrow, SpriteArcDashed, SpriteCount };

struct eVisualShape
{
    struct eQuad
    {
        int sprite = 0;
        Matrix34 place;
    };
    std::vector<eQuad> quads;

    bool Empty() const { return quads.empty(); }
    // Each quad under the world transform, in the pictures' light blend
    // with the alpha; false when nothing was drawn.
    bool Draw(Render::ePipeline* pipeline, const Matrix34& world, int layer, uint8_t alpha) const;
};

// A sector is drawn only for an opening strictly inside this range.
constexpr float kSectorMinimum = 0.00001f;
constexpr float kSectorMaximum = 6.265732f;

class eInitialize : public eEventable
{
public:
    eInitialize();
    ~eInitialize() override;
    void OnEvent(eEventMessage& message) override;

    // Subscribes to the scene's events (start-up), or releases the
    // pictures and unsubscribes (shutdown).
    void Listen(bool on);
    void Load();
    void Release();
    eSprite* Get(int which) const { return m_sprites[size_t(which)]; }
    // The strip's length in world units; 0 without the picture.
    float Length(int which) const;
    // Emptied on scene reset with the pictures.
    std::vector<std::pair<uint64_t, eVisualShape>>& SectorCache() { return m_sectors; }

private:
    std::array<eSprite*, SpriteCount> m_sprites{};
    std::vector<std::pair<uint64_t, eVisualShape>> m_sectors;
};

eInitialize& ActionVisuals();
eVisualShape BuildVisualShape(const eVisualShapeDesc& desc);

// A crewed gun's sector (mode 1 the sector, 2 with the central line, 3 as
// 1 starting past the basis) for a weapon of the given opening, cached by
// weapon and mode, drawn at the placement; false when nothing is drawn.
bool PaintAimingSector(Render::ePipeline* pipeline, const void* weapon, float angle, const Matrix34& placement,
                       int mode);

// The opening of a crewed gun's sector (radians), 0 for any other unit or
// a gun that turns all round.
float AimingSectorAngle(const eActor& unit);
// The unit's sector at the placement; false when it has none.
bool PaintAimingSector(Render::ePipeline* pipeline, const eActor& unit, const Matrix34& placement, int mode);

// Forgets the drag preview last built (the controller goes).
void ClearDragPreview();
// The record of what the drag preview last built places (overlays, tests);
// null before any.
const Interface::Action::ePreview* ShownDragPreview();

// The console variables of the sector's distances (metres).
void RegisterActionVisualSwitches();

} // namespace GameControl
