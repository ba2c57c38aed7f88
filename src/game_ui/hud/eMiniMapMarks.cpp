/*
 * Turns the settings file and the scene's entities into the list of marks that a map draws. Read
 * fills the views and relation colours. CollectMarks then filters the entities by region and
 * state, asks the settings for a view and a colour, and sorts the result by image material. Marks
 * hold bare pointers into the settings' view list, so a list collected before a Clear or Read must
 * not be used afterwards. The deadline class at the end paces refreshes by the real-time clock.
 */
#include "game_ui/hud/eMiniMapMarks.h"

#include "core/XRnd.h"
#include "core/eClockTicks.h"
#include "data/eSDLLexer.h"
#include "data/eSDLReader.h"
#include "entity/eEntityServices.h"
#include "entity/eGameEntity.h"
#include "entity/physics/ePlacement.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "render/sprites/eSprite.h"
#include "scene/eScenePlayers.h"
#include "units/actor/eActor.h"

#include <algorithm>
#include <cmath>

namespace GameControl {

namespace {

constexpr uint32_t kViewSpriteFlags = 145;
constexpr uint32_t kShown = 0x20, kHidden = 0x40, kOnMap = 0x200000;

[[noreturn]] void Unexpected(const eSDLReader& reader)
{
    reader.RaiseError("eGC_MiniMap", __LINE__, "unexpected token");
}

bool Shown(const eEntity& entity)
{
    return entity.HasFlag(kShown) && !entity.HasFlag(kHidden);
}

} // namespace

eMiniMapSettings::~eMiniMapSettings()
{
    Clear();
}

// The views hold bare sprite pointers, so each image is released here before the vector drops
// them. This also leaves any mark collected earlier pointing at nothing valid.
void eMiniMapSettings::Clear()
{
    for (eMiniMapView& view : m_views)
        if (view.image)
            view.image->Release();
    m_views.clear();
    m_colours = eMiniMapColours();
}

void eMiniMapSettings::Read(const std::string& file)
{
    Clear();
    std::string path = file;
    IO::NormalizePath(path);
    if (!IO::Repository::Exists(path))
        return;
    eSDLReader reader(path, "minimap");
    Read(reader);
}

// Adds to what is already held, since only the path overload clears first. Keys inside a block may
// come in any order, a repeated key overwrites the earlier value, and a missing one keeps the
// struct's default. An unknown word raises an error.
void eMiniMapSettings::Read(eSDLReader& reader)
{
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        const std::string word = reader.ReadIdentifier(true);
        if (word == "view") {
            eMiniMapView view;
            std::string image = reader.ReadString();
            IO::NormalizePath(image);
            view.image = new eSprite();
            view.image->Load(image, uint8_t(kViewSpriteFlags), 0);
            while (reader.Peek(SDL::kBlockStart)) {
                reader.ReadBlockStart();
                const std::string key = reader.ReadIdentifier(true);
                if (key == "props")
                    view.props = eTag(reader.ReadString());
                else if (key == "tags")
                    view.tags = eTag(reader.ReadString());
                else if (key == "scale")
                    view.scale = reader.ReadFloat();
                else if (key == "color")
                    view.colour = reader.ReadUnsigned();
                else
                    Unexpected(reader);
                reader.ReadBlockEnd();
            }
            // The copy carries the image pointer, so from here the list owns the reference that
            // Clear releases.
            m_views.push_back(view);
        } else if (word == "colors") {
            while (reader.Peek(SDL::kBlockStart)) {
                reader.ReadBlockStart();
                const std::string key = reader.ReadIdentifier(true);
                uint32_t* slot = key == "neutral"     ? &m_colours.neutral
                                 : key == "enemy"     ? &m_colours.enemy
                                 : key == "ally"      ? &m_colours.ally
                                 : key == "coop_ally" ? &m_colours.coopAlly
                                 : key == "self"      ? &m_colours.self
                                                      : nullptr;
                if (!slot)
                    Unexpected(reader);
                *slot = reader.ReadUnsigned();
                reader.ReadBlockEnd();
            }
        } else {
            Unexpected(reader);
        }
        reader.ReadBlockEnd();
    }
}

const eMiniMapView* eMiniMapSettings::ViewOfActor(const eActor& actor) const
{
    // An actor's properties are its description's "props" words.
    static const eTag kNoView("no_minimap_view");
    // HasGeneric must be tested first because the description is read right after it. The veto
    // word counts both in the description's props and in the actor's own tags.
    if (!actor.HasGeneric() || actor.GetGeneric().props.Contains(kNoView) || actor.GetTags().Contains(kNoView))
        return nullptr;
    // The first match in file order wins, so narrower views belong before broader ones. A view
    // without props is passed over for actors.
    for (const eMiniMapView& view : m_views)
        if (!view.props.IsEmpty() && actor.GetGeneric().props.Contains(view.props))
            return &view;
    return nullptr;
}

const eMiniMapView* eMiniMapSettings::ViewOfEntity(const eGameEntity& entity) const
{
    for (const eMiniMapView& view : m_views)
        if (!view.tags.IsEmpty() && entity.GetTags().Contains(view.tags))
            return &view;
    return nullptr;
}

// The player's own operatable actors take the self colour when selectable and the ally colour
// otherwise. An own actor that is not operatable falls through to the relation, like anyone
// else's.
uint32_t eMiniMapSettings::ColourOfActor(const eActor& actor, int player) const
{
    if (actor.GetPlayer() == player && actor.IsOperatable())
        return actor.HasFlag(Actor::AbleSelect) ? m_colours.self : m_colours.ally;
    switch (Scene::GetPlayerRelation(player, actor.GetPlayer())) {
    case 1: return m_colours.enemy;
    case 2: return m_colours.ally;
    default: return m_colours.neutral;
    }
}

Matrix34 MarkPlacement(float scale, const Vector2& heading, const Vector2& position)
{
    // The quarter turn is added to the heading's angle: heading (1, 0) with scale 2 gives 90
    // degrees, so X becomes about (0, 2, 0) and Y about (-2, 0, 0).
    const float angle = std::atan2(heading.y, heading.x) + 1.5707963f;
    const float c = std::cos(angle) * scale, s = std::sin(angle) * scale;
    Matrix34 m;
    m.X = Vector3(c, s, 0.0f);
    m.Y = Vector3(-s, c, 0.0f);
    m.Z = Vector3(0.0f, 0.0f, scale);
    m.T = Vector3(position.x, position.y, 0.0f);
    return m;
}

void CollectMarks(const eMiniMapSettings& settings, const Vector2& low, const Vector2& high,
                  std::vector<eMiniMapMark>& marks)
{
    // Cleared before the early return, so a scene without an entity source leaves an empty list
    // and not the previous marks.
    marks.clear();
    if (settings.Views().empty() || !Entity::EntityServices().sceneEntities)
        return;
    std::vector<eEntity*> entities;
    Entity::EntityServices().sceneEntities(entities);
    static const eTag kDestroyed("destroyed");
    const int player = Scene::GetCurrentPlayer();
    auto inside = [&](const Vector3& p) { return p.x >= low.x && p.x <= high.x && p.y >= low.y && p.y <= high.y; };
    auto add = [&](const eEntity& entity, const eMiniMapView& view, uint32_t colour) {
        const Matrix34& placement = entity.GetPlacement();
        const Vector3& at = entity.GetPosition();
        marks.push_back({&view, colour, MarkPlacement(view.scale, Vector2(placement.X.x, placement.X.y),
                                                      Vector2(at.x, at.y))});
    };
    for (eEntity* entity : entities) {
        const eActor* actor = eActor::Cast(entity);
        if (!actor || !inside(actor->GetPosition()) || !Shown(*actor))
            continue;
        // A linked actor gets a mark only when its link is of kind 5.
        if (actor->IsLinked() && actor->GetPlaceLink().GetKind() != 5)
            continue;
        // The qualified call reads the entity's flags, not the actor flags that ColourOfActor
        // tests.
        if (!actor->eEntity::HasFlag(kOnMap) || actor->GetTags().Contains(kDestroyed) ||
            Entity::IsDead(actor, false))
            continue;
        if (const eMiniMapView* view = settings.ViewOfActor(*actor))
            add(*actor, *view, settings.ColourOfActor(*actor, player));
    }
    // The second pass skips actors, so none is marked twice. Its marks take the view's own colour,
    // as relations are asked for actors only.
    for (eGameEntity* entity : Scene::FindEntitiesByTags(eTags())) {
        if (!entity || eActor::Cast(entity) || !inside(entity->GetPosition()) || !Shown(*entity))
            continue;
        if (const eMiniMapView* view = settings.ViewOfEntity(*entity))
            add(*entity, *view, view->colour);
    }
    // Groups follow the material's address, so their order can differ between runs; within a group
    // the collection order stays.
    std::stable_sort(marks.begin(), marks.end(), [](const eMiniMapMark& a, const eMiniMapMark& b) {
        return a.view->image->GetMaterial() < b.view->image->GetMaterial();
    });
}

// Counts changes of material along the list: A, A, B, A makes three batches, while the sorted A,
// A, A, B makes two. The test for zero lets a first mark with a null material count too.
size_t CountBatches(const std::vector<eMiniMapMark>& marks)
{
    size_t batches = 0;
    const void* last = nullptr;
    for (const eMiniMapMark& mark : marks) {
        const void* material = mark.view->image->GetMaterial();
        if (batches == 0 || material != last)
            ++batches;
        last = material;
    }
    return batches;
}

bool eRealTimeDeadline::Due(int64_t period)
{
    const int64_t now = ClockNow();
    if (m_at == 0) {
        // The interface's own draw: a refresh never moves the synchronised sequence.
        const float fraction = float(XRnd::local.Step()) / 16777216.0f;
        // A period of 150 ticks and a fraction of 0.5 set the first deadline 75 ticks from now.
        m_at = now + int64_t(double(period) * double(fraction));
        return true;
    }
    if (now < m_at)
        return false;
    // Stepping from the old deadline keeps the rhythm free of drift, but a late caller catches up
    // one period per call. With a deadline of 100, a period of 150 and now at 500, three calls
    // answer true before the deadline reaches 550.
    m_at += period;
    return true;
}

} // namespace GameControl
