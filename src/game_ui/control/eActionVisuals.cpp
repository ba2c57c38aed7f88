/*
 * Builds and draws previews from whole strips of a few shared sprites. Scene events make
 * eInitialize load or release the sprites; BuildVisualShape reads their lengths and lays quads in
 * the shape's own space, and Draw places those quads in the world. PaintAimingSector keeps built
 * shapes in eInitialize's cache, which is emptied together with the sprites because the quads were
 * spaced by their lengths.
 */
#include "game_ui/control/eActionVisuals.h"

#include "ai/eCannonExtender.h"
#include "core/eConsoleVar.h"
#include "core/eEventMessage.h"
#include "io/eRepository.h"
#include "render/eMaterial.h"
#include "render/sprites/eSprite.h"
#include "units/actor/eActor.h"
#include "units/weapons/eWeaponry.h"

#include <cmath>

namespace GameControl {

namespace {

constexpr int32_t kEventSceneResources = 1011;
constexpr int32_t kEventSceneReset = 1013;
// Interface pictures.
constexpr uint8_t kLoadKind = 145;
constexpr uint32_t kAlphaState = 0x30000;
constexpr float kUnitsPerMetre = 20.0f;

constexpr const char* kFolder = "/interface/scene/action_visual/";
// Indexed by eVisualSprite, so the names must keep the order of that enum.
constexpr const char* kNames[SpriteCount] = {"dashed_line", "dotted_line", "basis", "arrow", "dashed_line"};

Core::eConsoleVarFloat r_aimingSectorNearDistance("r_aimingSectorNearDistance", 3.0f);
Core::eConsoleVarFloat r_aimingSectorFarDistance("r_aimingSectorFarDistance", 32.0f);
Core::eConsoleVarFloat r_aimingSectorCentralDistance("r_aimingSectorCentralDistance", 35.0f);

// A strip laid from distance a along the direction at the angle about the
// vertical axis.
eVisualShape::eQuad Strip(int sprite, float angle, float a)
{
    eVisualShape::eQuad quad;
    quad.sprite = sprite;
    Matrix34::SetRotationZ(quad.place, angle);
    // The offset runs along the turned x axis, so the strip begins at distance a from the origin
    // and points away from it.
    quad.place.T = quad.place.X * a;
    return quad;
}

// Whole strips from a to b (none when b - a is shorter than one).
void Run(eVisualShape& shape, int sprite, float angle, float a, float b)
{
    const float length = ActionVisuals().Length(sprite);
    if (length <= 0.0f)
        return;
    // From 60 to 640 with a strip of 64, 580 / 64 gives 9 strips, the last ending at 636. A
    // negative span gives a count below one and lays nothing.
    const int count = int(std::floor((b - a) / length));
    for (int i = 0; i < count; ++i)
        shape.quads.push_back(Strip(sprite, angle, a + float(i) * length));
}

} // namespace

eInitialize::eInitialize()
{
    Listen(true);
}

void eInitialize::Listen(bool on)
{
    Subscribe(kEventSceneResources, on);
    Subscribe(kEventSceneReset, on);
    // Unsubscribed first, then released, so no later scene event loads the pictures again.
    if (!on)
        Release();
}

eInitialize::~eInitialize()
{
    Release();
}

void eInitialize::OnEvent(eEventMessage& message)
{
    if (message.id == kEventSceneResources)
        Load();
    else if (message.id == kEventSceneReset)
        Release();
}

void eInitialize::Load()
{
    // Loading twice in a row must not lose the sprites already held; this also drops shapes cached
    // while no pictures were there.
    Release();
    for (int i = 0; i < SpriteCount; ++i) {
        // A game without the pictures shows no preview.
        const std::string path = std::string(kFolder) + kNames[i];
        if (!IO::Repository::Exists(path + ".ebm") && !IO::Repository::Exists(path + ".tga"))
            continue;
        auto* sprite = new eSprite();
        sprite->Load(path, kLoadKind, 0);
        if (Render::eMaterial* material = sprite->GetMaterial())
            material->SetFlags(material->GetFlags() | 1u);
        sprite->SetBlend(kAlphaState);
        // The strip begins at its left edge, centred across.
        const eIntRect& rect = sprite->GetSourceRect();
        sprite->SetPivot(Point2i{0, (rect.bottom - rect.top) / 2});
        m_sprites[size_t(i)] = sprite;
    }
}

void eInitialize::Release()
{
    // Cached shapes go with the pictures, as new ones may have other lengths.
    m_sectors.clear();
    for (eSprite*& sprite : m_sprites)
        if (sprite) {
            sprite->Release();
            sprite = nullptr;
        }
}

float eInitialize::Length(int which) const
{
    const eSprite* sprite = m_sprites[size_t(which)];
    if (!sprite)
        return 0.0f;
    const eIntRect& rect = sprite->GetSourceRect();
    return float(rect.right - rect.left);
}

eInitialize& ActionVisuals()
{
    // Built and subscribed at the first call; a resources event sent before that is not heard.
    static eInitialize visuals;
    return visuals;
}

// Without pictures every length is 0 and the shape comes out empty. Note that start and end are
// distances from the origin, while line is a length counted from start.
eVisualShape BuildVisualShape(const eVisualShapeDesc& desc)
{
    eVisualShape shape;
    const eInitialize& visuals = ActionVisuals();
    if ((desc.flags & ShapeSector) && desc.angle > kSectorMinimum && desc.angle < kSectorMaximum) {
        const float half = desc.angle * 0.5f;
        Run(shape, SpriteDashed, half, desc.start, desc.end);
        Run(shape, SpriteDashed, -half, desc.start, desc.end);
        const float length = visuals.Length(SpriteArcDashed);
        if ((desc.flags & ShapeArc) && desc.arc > 0.0f && length > 0.0f) {
            // Chords of one strip each across the opening.
            const int count = std::max(1, int(std::floor(desc.arc * desc.angle / length)));
            const float step = desc.angle / float(count);
            for (int i = 0; i < count; ++i) {
                const float a = -half + step * float(i), b = a + step;
                const Vector3 from(std::cos(a) * desc.arc, std::sin(a) * desc.arc, 0.0f);
                // A chord starts on the arc at angle a and is turned a quarter circle past the
                // middle of its step, which is the arc's direction there. For a = -0.5 and b =
                // -0.4 the turn is -0.45 + 1.5708 = 1.1208. The start point then replaces the
                // position Strip gave it.
                eVisualShape::eQuad quad = Strip(SpriteArcDashed, (a + b) * 0.5f + 1.5707963f, 0.0f);
                quad.place.T = from;
                shape.quads.push_back(quad);
            }
        }
    }
    if ((desc.flags & ShapeBasis) && visuals.Length(SpriteBasis) > 0.0f)
        shape.quads.push_back(Strip(SpriteBasis, 0.0f, desc.start));
    if (desc.flags & ShapeLine) {
        const float dotted = visuals.Length(SpriteDotted);
        if (dotted > 0.0f) {
            // Rounded down to whole dotted strips: a line of 700 with strips of 32 becomes 672.
            float run = std::floor(desc.line / dotted) * dotted;
            const float arrow = visuals.Length(SpriteArrow);
            // The arrow takes its length out of the dots, so the total stays the same: 672 with an
            // arrow of 32 leaves 640 of dots. A line shorter than the arrow keeps its dots and
            // gets no arrow.
            const bool withArrow = (desc.flags & ShapeArrow) && arrow > 0.0f && run >= arrow;
            if (withArrow)
                run -= arrow;
            Run(shape, SpriteDotted, 0.0f, desc.start, desc.start + run);
            if (withArrow)
                shape.quads.push_back(Strip(SpriteArrow, 0.0f, desc.start + run));
        }
    }
    return shape;
}

bool eVisualShape::Draw(Render::ePipeline* pipeline, const Matrix34& world, int layer, uint8_t alpha) const
{
    const eInitialize& visuals = ActionVisuals();
    bool drawn = false;
    for (const eQuad& quad : quads) {
        eSprite* sprite = visuals.Get(quad.sprite);
        if (!sprite)
            continue;
        Matrix34 m;
        Matrix34::Multiply(m, quad.place, world);
        sprite->RebuildVertices();
        // Quads share the sprites, so the alpha is set again right before each one is rendered.
        sprite->SetAlpha(alpha);
        // Without a pipeline nothing is rendered, yet the result still tells whether the shape has
        // a picture to show.
        if (pipeline)
            sprite->Render(pipeline, layer, m, nullptr);
        drawn = true;
    }
    return drawn;
}

bool PaintAimingSector(Render::ePipeline* pipeline, const void* weapon, float angle, const Matrix34& placement,
                       int mode)
{
    // Written as a negated range so that an angle that is not a number is refused as well.
    if (!(angle > 0.0f && angle < kSectorMaximum) || mode < 1 || mode > 3)
        return false;
    // The shift frees the two low bits, which hold the mode, 1 to 3.
    const uint64_t key = (uint64_t(uintptr_t(weapon)) << 2) ^ uint64_t(mode);
    auto& cache = ActionVisuals().SectorCache();
    const eVisualShape* shape = nullptr;
    for (const auto& [k, built] : cache)
        if (k == key)
            shape = &built;
    if (!shape) {
        eVisualShapeDesc desc;
        desc.flags = mode == 2 ? (ShapeSector | ShapeLine) : ShapeSector;
        desc.angle = angle;
        // With the default distances the edges run from 3 * 20 = 60 to 32 * 20 = 640 units. The
        // variables are read only when a shape is built, so a change shows once the cache has been
        // emptied.
        desc.start = mode == 3 ? ActionVisuals().Length(SpriteBasis) : r_aimingSectorNearDistance.value * kUnitsPerMetre;
        desc.end = r_aimingSectorFarDistance.value * kUnitsPerMetre;
        desc.line = r_aimingSectorCentralDistance.value * kUnitsPerMetre;
        cache.emplace_back(key, BuildVisualShape(desc));
        // Taken after the insertion, which may move the cached shapes.
        shape = &cache.back().second;
    }
    constexpr int kSectorLayer = 18;
    return shape->Draw(pipeline, placement, kSectorLayer, 192);
}

float AimingSectorAngle(const eActor& unit)
{
    // A crewed gun is laid within -L..L of its rotate bone's rest; one
    // without a limit turns all round and has no sector to show. The
    // opening is the carriage's, so a gun without a weapon mounted shows it too.
    const Entity::eCannonExtender* cannon = Entity::eCannonExtender::OfEntity(&unit);
    if (!cannon || cannon->GetRotateLimit() < 0.0f)
        return 0.0f;
    // The limit counts to one side, so 0.5 opens a sector of 1 radian. A limit of 0 gives 0, which
    // callers take as no sector.
    return 2.0f * cannon->GetRotateLimit();
}

bool PaintAimingSector(Render::ePipeline* pipeline, const eActor& unit, const Matrix34& placement, int mode)
{
    const float angle = AimingSectorAngle(unit);
    if (angle <= 0.0f)
        return false;
    // Cached per weapon, or per carriage while it has none. The sector opens
    // about the rotate bone's rest, the gun's own forward axis: the
    // placement needs no further turn.
    const void* key = unit.GetWeaponry().GetPrimaryWeapon();
    if (!key)
        key = Entity::eCannonExtender::OfEntity(&unit);
    // A positive angle proves the unit has a cannon extender, so the key is never null here.
    return PaintAimingSector(pipeline, key, angle, placement, mode);
}

void RegisterActionVisualSwitches()
{
    r_aimingSectorNearDistance.Register();
    r_aimingSectorFarDistance.Register();
    r_aimingSectorCentralDistance.Register();
}

} // namespace GameControl
