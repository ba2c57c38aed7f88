/*
 * Reads, writes, tests and draws the areas of a mission, and ties each to the scene's signals. The
 * container makes a zone from its type word, owns it and lets it read its own blocks; the zone
 * enters the container's map through SetName and leaves it in its destructor, both by way of
 * g_zones. GetArea builds the world area on demand, and the entity tests, box check and signal
 * listener all rest on it having run. Entity ids from a saved game wait in the zone until the load
 * phases are done. The keywords must be registered before zones are read or written.
 */
#include "script/mission/eHelperZones.h"

#include "core/eCRC32.h"
#include "core/eConsoleVar.h"
#include "core/eErrors.h"
#include "core/eQuantControl.h"
#include "data/eSDLKeywordScope.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "data/eText.h"
#include "entity/eGameEntity.h"
#include "entity/physics/ePlacement.h"
#include "entity/terrain/eTerritory.h"
#include "geometry/eBoundingAreas.h"
#include "geometry/eBoundingObject.h"
#include "render/eLineMesh.h"
#include "render/text/eTextRender.h"
#include "scene/battle/eScene.h"
#include "scene/eLoadingProgress.h"
#include "scene/eSceneDebugLines.h"
#include "scene/eSceneIds.h"
#include "scene/eSceneState.h"
#include "script/mission/eHelperViewKeys.h"
#include "visuals/eShapeMesh.h"

#include <cmath>

namespace Helper {

namespace {

// One list per class, so a block is looked up only among the keywords of the class that reads it.
// The lists are null until RegisterZoneKeywords fills them.
eSDLKeyword* g_zoneKeywords = nullptr;
eSDLKeyword* g_circleKeywords = nullptr;
eSDLKeyword* g_polygonKeywords = nullptr;
eSDLKeyword g_name;
eSDLKeyword g_radius;
eSDLKeyword g_point;
eSDLKeyword g_listen;
eSDLKeyword g_received;
eSDLKeyword g_entities;
eSDLKeyword g_refresh;

constexpr float kTwoPi = 6.28318530717958647692f;
// Outlines stand this far above the ground; polygon edges follow it in steps of this length.
constexpr float kDrawHeight = 3.0f;
constexpr float kEdgeStep = 40.0f;
constexpr float kCornerRadius = 3.0f;

// Opaque colour with red in the high byte: Rgb(255, 0, 255) gives 0xFFFF00FF. The parts are not
// masked, so each must stay within 0 to 255.
constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b)
{
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

// A line between two ground points, h above the terrain, in steps.
void DrawGroundLine(const Vector2& from, const Vector2& to, uint32_t colour, float height, eLineMesh& lines)
{
    const Vector2 d = to - from;
    const float length = std::sqrt(d.x * d.x + d.y * d.y);
    // Rounded up, so no step is longer than kEdgeStep: a length of 100 gives 3 steps of about
    // 33.3. The minimum of 1 keeps the division by steps valid when both ends coincide.
    const int steps = std::max(1, int(std::ceil(length / kEdgeStep)));
    Vector3 last(from.x, from.y, 0.0f);
    last.z = Scene::GetTerrainHeight(last) + height;
    for (int i = 1; i <= steps; ++i) {
        const float t = float(i) / float(steps);
        Vector3 next(from.x + d.x * t, from.y + d.y * t, 0.0f);
        next.z = Scene::GetTerrainHeight(next) + height;
        lines.AddLine(last, next, colour);
        last = next;
    }
}

// The live container, set by its constructor and null again after its destructor. It owns nothing;
// zones reach the name map through it and have to check it first, since they can exist without a
// container.
eZones* g_zones = nullptr;

// The labels' layer and alignment, as the scene's overlays draw theirs.
constexpr int kLayerLabels = 19;
constexpr int kLabelAlignment = 33;

} // namespace

// Save writes these words and eZones::Load compares against the same ones, so a change here needs
// the same change there. Another type value gives an empty string.
const char* ZoneTypeName(int type)
{
    return type == eZone::TypeCircle ? "circle" : type == eZone::TypePolygon ? "poly" : "";
}

void DrawGroundCircle(const Vector3& centre, float radius, uint32_t colour, float height, eLineMesh& lines)
{
    // One segment per 40 units, but never more than 4096 (a circle as wide
    // as several maps): an absurd or non-finite radius must not stall the
    // frame, and no batch holds that many lines anyway.
    const float wanted = radius * kTwoPi / kEdgeStep;
    // A radius of 150 asks for 23.56 segments and gets 23; a radius of 50 asks for 7.85 and gets
    // the minimum of 15. NaN compares false with everything, so it falls to the upper limit and is
    // never converted to int.
    const int segments = wanted < float(kMaxGroundCircleSegments) ? std::max(15, int(wanted)) : kMaxGroundCircleSegments;
    auto at = [&](float angle) {
        Vector3 p(centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle), 0.0f);
        p.z = Scene::GetTerrainHeight(p) + height;
        return p;
    };
    // The ring starts at angle 0 and runs backwards from the last division; the final pass, k = 0,
    // returns to angle 0 and closes it.
    Vector3 last = at(0.0f);
    for (int k = segments - 1; k >= 0; --k) {
        const Vector3 next = at(float(k) * kTwoPi / float(segments));
        lines.AddLine(last, next, colour);
        last = next;
    }
}

// ---- zone

eZone::eZone()
{
    // The view comes from the container's template when there is one; a zone made without a
    // container simply goes without.
    if (g_zones) {
        if (eSkeleton* view = g_zones->Views().Instance())
            SetView(view);
    }
}

eZone::~eZone()
{
    // The listener holds a raw pointer to the area, so it has to leave the scene before the area
    // is freed.
    if (m_listening)
        Scene::RemoveSignalListener(m_listener);
    m_area.reset();
    if (g_zones && !m_name.IsEmpty()) {
        // The entry goes only if it points to this zone, so another zone's entry under the same
        // name is never removed.
        auto it = g_zones->m_map.find(m_name);
        if (it != g_zones->m_map.end() && it->second == this)
            g_zones->m_map.erase(it);
    }
    m_entities.clear();
}

// Claims the new name before giving up the old one, so a refusal leaves the zone findable as
// before. An empty name makes no entry: it only removes the old one and leaves the zone unnamed.
bool eZone::SetName(const eRemapableId& name)
{
    if (name == m_name)
        return true;
    if (!g_zones)
        return false;
    if (!name.IsEmpty()) {
        // One search: the entry is made here unless another zone has it.
        if (!g_zones->m_map.try_emplace(name, this).second)
            return false;
    }
    if (!m_name.IsEmpty()) {
        auto it = g_zones->m_map.find(m_name);
        if (it != g_zones->m_map.end() && it->second == this)
            g_zones->m_map.erase(it);
    }
    m_name = name;
    // A name that was accepted is also the asked one; the two differ only after LoadBlock met a
    // name that was refused.
    m_askedName = name;
    return true;
}

// Builds the area from the position and shape as they are at the first call and returns the same
// object afterwards. Position, radius or points must therefore be final before anything calls
// this, including Listen and the containment tests.
const eBoundingArea& eZone::GetArea()
{
    if (!m_area) {
        m_area = CreateArea();
        // The base class's CreateArea returns null; a circle of radius 1 stands in, so callers can
        // rely on a reference.
        if (!m_area)
            m_area = std::make_unique<eBoundingCircle2>(Vector2(m_position.x, m_position.y), 1.0f);
        // Listener and box are set together with the area, so neither can describe a different
        // shape from the one stored.
        m_listener.area = m_area.get();
        eBoundingBox2 box;
        m_area->GetBox2(box);
        m_box = box;
    }
    return *m_area;
}

namespace {

// Most entities lie far from a polygon zone: its box turns them away before
// the exact test, which walks every edge. The margin leaves whatever only
// touches the zone to the exact test.
bool OutsidePolygonBox(const eBoundingArea& area, const Box2& box, const Vector3& at, float size)
{
    // Circles go straight to the exact test, so for them the box is not consulted.
    if (area.GetType() != BoundingType::Polygon2)
        return false;
    // With size 5 and a right edge at 100, an entity at x = 105 reaches back to 99.99 and goes on
    // to the exact test; one at 106 reaches 100.99 and is turned away.
    const float reach = size + 0.01f;
    return at.x + reach < box.min.x || at.x - reach > box.max.x || at.y + reach < box.min.y || at.y - reach > box.max.y;
}

} // namespace

// Tests a circle of the carrier's size around the carrier's position, so an entity being carried
// counts as inside when its topmost carrier does.
bool eZone::ContainsEntity(eEntity& entity)
{
    // The cast below is valid only for game entities, so this check has to come first.
    if (!(entity.GetKind() & eEntity::KindGameEntity))
        return false;
    eGameEntity* game = static_cast<eGameEntity*>(&entity);
    // Inactive entities are skipped unless they are linked: a linked one can still be placed
    // through its carrier.
    if ((entity.GetFlags() & eEntity::FlagInactive) && !game->IsLinked())
        return false;
    // This call also fills m_box, which the quick test below reads.
    const eBoundingArea& area = GetArea();
    eGameEntity* carrier = game;
    // The topmost carrier: bone and attached links keep their owner where it is.
    for (int guard = 0; guard < 64; ++guard) {
        const int kind = carrier->GetPlaceLink().GetKind();
        eGameEntity* next = carrier->GetPlaceLink().GetCarrier();
        if (kind == Entity::ePlaceLink::KindNone || kind == Entity::ePlaceLink::KindAttached || !next)
            break;
        carrier = next;
    }
    const Vector3& at = carrier->GetPosition();
    const float size = carrier->GetSize();
    if (OutsidePolygonBox(area, m_box, at, size))
        return false;
    const eBoundingCircle2 circle(Vector2(at.x, at.y), size);
    return eBoundingArea::Intersect(area.GetType(), area, circle.GetType(), circle);
}

// A point is an entity of size 0: the box test keeps its margin of 0.01, and the area itself
// decides the rest.
bool eZone::ContainsPoint(const Vector3& point)
{
    const eBoundingArea& area = GetArea();
    return !OutsidePolygonBox(area, m_box, point, 0.0f) && area.ContainsPoint(point);
}

// Rebuilds the list from scratch when the timer fires; between two refreshes the list is left
// alone and may name entities that have since moved out or gone. Without a scene it ends up empty.
void eZone::RefreshEntities()
{
    if (!m_refresh.TickPeriodic(kRefreshPeriod))
        return;
    // Builds the area even when there is no entity to test, so the zone's place is settled by the
    // first refresh that runs.
    GetArea();
    m_entities.clear();
    Scene::eScene* scene = Scene::GetScene();
    if (!scene)
        return;
    for (const eRefPtr<eEntity>& entity : scene->GetEntities())
        if (entity && ContainsEntity(*entity))
            m_entities.emplace_back(entity.Get());
}

// Kinds accumulate and are not taken back here. The zone registers once, on the first call that
// leaves the mask nonzero; later calls only widen the mask in the listener already registered.
void eZone::Listen(uint32_t kinds)
{
    m_listener.mask |= kinds;
    // The listener must have its area pointer before it is handed to the scene.
    GetArea();
    if (!m_listening && m_listener.mask) {
        Scene::AddSignalListener(m_listener);
        m_listening = true;
    }
}

// Writes only what differs from a fresh zone: empty masks, an unarmed timer and an empty entity
// list leave no block, and the reader then keeps its defaults.
void eZone::SaveState(eSDLWriter& writer) const
{
    writer.PushKeywords(g_zoneKeywords);
    if (m_listener.mask) {
        writer.OpenBlock(KeywordListen);
        writer.WriteInteger(int32_t(m_listener.mask));
        writer.Apply(eSDLWriter::BlockEnd);
    }
    if (m_listener.received) {
        writer.OpenBlock(KeywordReceived);
        writer.WriteInteger(int32_t(m_listener.received));
        writer.Apply(eSDLWriter::BlockEnd);
    }
    if (m_refresh.IsArmed()) {
        // Milliseconds to the deadline, negative once it is due: the timer's
        // own text form (seconds, negative for unarmed) would lose a due
        // refresh that no one asked for yet, and its phase with it.
        writer.OpenBlock(KeywordRefresh);
        // The difference is taken unsigned, so it wraps instead of overflowing: a deadline of 100
        // at game time 350 is stored as -250, and LoadState adds it to its own game time.
        writer.WriteInteger(int32_t(uint32_t(m_refresh.GetDeadline()) - uint32_t(GetGameTime())));
        writer.Apply(eSDLWriter::BlockEnd);
    }
    // Entities gone since the refresh stay out; a reader finds them in none.
    bool open = false;
    for (const SoftLink<eEntity>& link : m_entities) {
        const eEntity* entity = link.Get();
        if (!entity)
            continue;
        // The block is opened at the first live entity, so a list whose entities are all gone
        // writes nothing.
        if (!open) {
            writer.OpenBlock(KeywordEntities);
            open = true;
        }
        writer.WriteInteger(int32_t(uint16_t(entity->GetSlotId())));
    }
    if (open)
        writer.Apply(eSDLWriter::BlockEnd);
    writer.PopKeywords();
}

// Reads at most one block per call and only peeks until it knows the block, so on false the caller
// can still try the same block as something else.
bool eZone::LoadState(eSDLReader& reader)
{
    if (reader.Peek(SDL::kKeyword, KeywordListen)) {
        reader.ReadKeyword();
        // Going through Listen registers the zone with the scene again, which setting the mask
        // alone would not do. It also builds the area, so this block has to follow those for
        // position and shape, as eZones::Save writes them.
        Listen(uint32_t(reader.ReadInteger()));
    } else if (reader.Peek(SDL::kKeyword, KeywordReceived)) {
        reader.ReadKeyword();
        m_listener.received = uint32_t(reader.ReadInteger());
    } else if (reader.Peek(SDL::kKeyword, KeywordRefresh)) {
        reader.ReadKeyword();
        const uint32_t deadline = uint32_t(GetGameTime()) + uint32_t(reader.ReadInteger());
        // A sum of exactly 0 becomes 1, so a restored deadline is never 0: game time 250 with a
        // stored -250 gives 1.
        m_refresh.SetDeadline(int32_t(deadline == 0 ? 1u : deadline));
    } else if (reader.Peek(SDL::kKeyword, KeywordEntities)) {
        reader.ReadKeyword();
        // A further block of this kind replaces the ids of the one before instead of adding to
        // them.
        m_loadedEntities.clear();
        m_entitiesLoaded = true;
        while (reader.Peek(SDL::kNumber)) {
            uint16_t id = Scene::ReadStoredId(reader, Scene::kNoEntityId, "Zone entity");
            // The marker for no entity is dropped before remapping, so only real ids are remapped
            // and kept.
            if (id == Scene::kNoEntityId)
                continue;
            Scene::RemapEntityId(id);
            m_loadedEntities.push_back(id);
        }
    } else {
        return false;
    }
    return true;
}

// Turns the ids into links once the entities can be found. Ids that find nothing are dropped, and
// the order of the rest is kept.
void eZone::ResolveLoadedEntities()
{
    // The flag tells a zone that read no entity block from one that did; without a block the
    // current list stays. It is cleared at once, so a second call does nothing.
    if (!m_entitiesLoaded)
        return;
    m_entitiesLoaded = false;
    m_entities.clear();
    for (uint16_t id : m_loadedEntities)
        if (eGameEntity* entity = Scene::FindEntityById(id))
            m_entities.emplace_back(entity);
    m_loadedEntities.clear();
}

void eZone::WriteSyncState(eSyncer& syncer) const
{
    const int32_t due = m_refresh.GetDeadline();
    syncer.Add(&m_listener.mask, sizeof m_listener.mask);
    syncer.Add(&m_listener.received, sizeof m_listener.received);
    syncer.Add(&due, sizeof due);
    // The live entities, as a saved game keeps them.
    uint32_t count = 0;
    for (const SoftLink<eEntity>& link : m_entities) {
        if (const eEntity* entity = link.Get()) {
            const uint16_t id = uint16_t(entity->GetSlotId());
            syncer.Add(&id, sizeof id);
            ++count;
        }
    }
    // The count follows the ids because links to vanished entities are skipped, so it is known
    // only after the walk.
    syncer.Add(&count, sizeof count);
}

// Draws the parts common to both shapes. The subclasses call this first and then add their
// outline, so without a pipeline the label is missing but the outline is still drawn.
void eZone::DrawEditor(Render::ePipeline* context, eLineMesh&)
{
    Draw(context);
    if (!context)
        return;
    TextRender::Select(this, 0);
    TextRender::SetText((Core::format(selected ? "<c(00ffff)>%s" : "<c(20a0ff)>%s") % m_name.Str()).str());
    TextRender::DrawAt(context, m_position, kLayerLabels, kLabelAlignment, 1.0f, 1.0f);
}

void eZone::Save(eSDLWriter& writer, int mode)
{
    ePointed::Save(writer, mode);
    writer.PushKeywords(g_zoneKeywords);
    writer.OpenBlock(KeywordName);
    // A zone refused its name has an empty m_name. If two zones ask for "mine", the second is
    // written as "mine" again and not as a nameless zone.
    WriteName(m_name.IsEmpty() ? m_askedName : m_name, writer);
    writer.Apply(eSDLWriter::BlockEnd);
    writer.PopKeywords();
}

// Blocks are offered from the most derived class down to ePointed, each class taking only its own.
// These blocks belong to phase 0; other phases pass straight through.
void eZone::LoadBlock(int phase, eSDLReader& reader)
{
    if (phase == 0) {
        bool mine = false;
        {
            // The scope ends with the inner braces, so this class's keywords are out of the way
            // before the base class reads.
            const eSDLKeywordScope scope(reader, g_zoneKeywords);
            mine = LoadState(reader);
            // The assignment is intended: the block counts as this zone's when it is a state block
            // or the name.
            if (!mine && (mine = reader.Peek(SDL::kKeyword, KeywordName))) {
                reader.ReadKeyword();
                // Taken before the name is read, so the warning points to where the name stands.
                const std::string where = reader.CurrentLexer().Location();
                eRemapableId name;
                ReadName(name, reader);
                // Stored before SetName is tried, so a refused name is still there for Save.
                m_askedName = name;
                if (name.IsEmpty() || !SetName(name))
                    Core::LogWarning("eHelperZones", __LINE__,
                                     Core::format(name.IsEmpty() ? "Zone without a name, %2%: it cannot be found"
                                                                 : "Zone \"%1%\" named again, %2%: only the first "
                                                                   "can be found")
                                         % name.Str() % where);
            }
        }
        if (mine)
            return;
    }
    ePointed::LoadBlock(phase, reader);
}

// ---- circle

std::unique_ptr<eBoundingArea> eZoneCircle::CreateArea() const
{
    return std::make_unique<eBoundingCircle2>(Vector2(m_position.x, m_position.y), radius);
}

void eZoneCircle::DrawEditor(Render::ePipeline* context, eLineMesh& lines)
{
    eZone::DrawEditor(context, lines);
    // Yellow needs both flags; a zone that is highlighted but not selected keeps the dark green.
    const uint32_t colour = selected && highlighted ? Rgb(255, 255, 0) : selected ? Rgb(0, 255, 0) : Rgb(0, 127, 0);
    DrawGroundCircle(m_position, radius, colour, kDrawHeight, lines);
}

void eZoneCircle::Save(eSDLWriter& writer, int mode)
{
    eZone::Save(writer, mode);
    writer.PushKeywords(g_circleKeywords);
    writer.OpenBlock(KeywordRadius);
    writer.WriteFloatExact(radius);
    writer.Apply(eSDLWriter::BlockEnd);
    writer.PopKeywords();
}

// Takes the radius itself and leaves every other block to eZone. A repeated radius overwrites the
// earlier one.
void eZoneCircle::LoadBlock(int phase, eSDLReader& reader)
{
    if (phase == 0) {
        bool mine = false;
        {
            const eSDLKeywordScope scope(reader, g_circleKeywords);
            mine = reader.Peek(SDL::kKeyword, KeywordRadius);
            if (mine) {
                reader.ReadKeyword();
                radius = reader.ReadFloat();
            }
        }
        if (mine)
            return;
    }
    eZone::LoadBlock(phase, reader);
}

// ---- polygon

bool eZonePolygonal::IsValid() const
{
    const size_t n = points.size();
    if (n < 3)
        return true;
    for (size_t k = n; k-- > 0;) {
        const Vector2& p = points[k];
        const Vector2 a = points[(k + 1) % n] - p;
        const Vector2 b = points[(k + 2) % n] - p;
        if (a.y * b.x - a.x * b.y < 0.0f)
            return false;
    }
    return true;
}

std::unique_ptr<eBoundingArea> eZonePolygonal::CreateArea() const
{
    const Vector2 origin(m_position.x, m_position.y);
    std::vector<Vector2> corners;
    // Invalid points leave the list empty, which leads to the small circle below.
    if (IsValid()) {
        corners.reserve(points.size());
        // Walking backwards turns the clockwise points into counter-clockwise corners, shifted
        // from the zone's position to world coordinates.
        for (size_t k = points.size(); k-- > 0;)
            corners.push_back(points[k] + origin);
        // This can shorten the list, so the count is checked only afterwards: three or more points
        // may still end up as a circle.
        eBoundingPolygon2::DropDegenerateCorners(corners);
    }
    // Fewer than three corners (two points, a line) enclose nothing a walk
    // over the edges can settle on: such a zone is the small circle too.
    if (corners.size() < 3)
        return std::make_unique<eBoundingCircle2>(origin, 1.0f);
    return std::make_unique<eBoundingPolygon2>(corners, origin, 0.0f);
}

void eZonePolygonal::DrawEditor(Render::ePipeline* context, eLineMesh& lines)
{
    eZone::DrawEditor(context, lines);
    const bool valid = IsValid();
    // Red marks points that fail IsValid, bright when selected; the outline still shows the points
    // as entered, not the small circle used as the area.
    const uint32_t colour =
        valid ? (selected ? Rgb(0, 255, 0) : Rgb(0, 127, 0)) : (selected ? Rgb(255, 0, 0) : Rgb(127, 0, 0));
    const Vector2 origin(m_position.x, m_position.y);
    const size_t n = points.size();
    // The corner marks: a small flat ring of the shape outlines, level at
    // the corner's ground height.
    eShapeArea mark;
    mark.MakeCircle(kCornerRadius, kCornerRadius);
    for (size_t k = 0; k < n; ++k) {
        const Vector2 p = points[k] + origin;
        const float z = Scene::GetTerrainHeight(Vector3(p.x, p.y, 0.0f)) + kDrawHeight;
        for (size_t i = 1; i < mark.points.size(); ++i) {
            const eShapeArea::ePoint& a = mark.points[i - 1];
            const eShapeArea::ePoint& b = mark.points[i];
            lines.AddLine(Vector3(p.x + a.x, p.y + a.y, z), Vector3(p.x + b.x, p.y + b.y, z), Rgb(255, 0, 255));
        }
        // A single point has no edge. Two points give the same line twice, there and back.
        if (n >= 2)
            DrawGroundLine(p, points[(k + 1) % n] + origin, colour, kDrawHeight, lines);
    }
}

void eZonePolygonal::Save(eSDLWriter& writer, int mode)
{
    eZone::Save(writer, mode);
    writer.PushKeywords(g_polygonKeywords);
    // One block per point in list order; LoadBlock appends them in that order, and IsValid depends
    // on it.
    for (const Vector2& p : points) {
        writer.OpenBlock(KeywordPoint);
        writer.WriteFloatExact(p.x);
        writer.WriteFloatExact(p.y);
        writer.Apply(eSDLWriter::BlockEnd);
    }
    writer.PopKeywords();
}

void eZonePolygonal::LoadBlock(int phase, eSDLReader& reader)
{
    if (phase == 0) {
        bool mine = false;
        {
            const eSDLKeywordScope scope(reader, g_polygonKeywords);
            mine = reader.Peek(SDL::kKeyword, KeywordPoint);
            if (mine) {
                reader.ReadKeyword();
                Vector2 p;
                p.x = reader.ReadFloat();
                p.y = reader.ReadFloat();
                // Points add up over the blocks, so loading into a zone that already has points
                // extends its shape.
                points.push_back(p);
            }
        }
        if (mine)
            return;
    }
    eZone::LoadBlock(phase, reader);
}

// ---- container

eZones::eZones()
    : m_views(kZoneViewKey)
{
    // Zones find their container through this from now on, so it has to be set before the first
    // zone is made.
    g_zones = this;
    Subscribe(kEventLoadPhasesDone);
    Subscribe(kEventSceneEnding);
}

eZones::~eZones()
{
    // The zones' destructors still need g_zones to leave the map, so it is cleared only after
    // them.
    Clear();
    g_zones = nullptr;
}

// The list is swapped out first, so m_owned is already empty while zones are being destroyed.
// Clearing the map afterwards drops entries of zones that something else still holds.
void eZones::Clear()
{
    // Each zone leaves the map as it goes.
    std::vector<eRefPtr<eZone>> owned;
    owned.swap(m_owned);
    owned.clear();
    m_map.clear();
}

void eZones::OnEvent(eEventMessage& message)
{
    if (message.id == kEventLoadPhasesDone) {
        for (const eRefPtr<eZone>& zone : m_owned) {
            // Runs for every zone after all have been read, when the ids kept by LoadState can be
            // looked up.
            zone->OnMoved();
            zone->ResolveLoadedEntities();
        }
    } else if (message.id == kEventSceneEnding) {
        m_views.Forget();
        Clear();
    }
}

// Returns null for an unknown name, and for an empty one, since SetName never enters that into the
// map.
eZone* eZones::Find(const eRemapableId& name) const
{
    auto it = m_map.find(name);
    return it == m_map.end() ? nullptr : it->second;
}

// Only ownership changes hands here; the zone gets into the map through SetName.
eZone* eZones::Adopt(eZone* zone)
{
    m_owned.push_back(eRefPtr<eZone>::Adopt(zone));
    return zone;
}

void eZones::Load(eSDLReader& reader)
{
    const std::string& type = reader.ReadString();
    eZone* zone = nullptr;
    if (type == "circle")
        zone = new eZoneCircle();
    else if (type == "poly")
        zone = new eZonePolygonal();
    else
        reader.RaiseError("eHelperZones", __LINE__, "Unknown zone type \"" + type + "\"");
    // The container owns the zone before its blocks are read, so a load that breaks off does not
    // leave it without an owner.
    Adopt(zone);
    zone->Load(reader);
}

void eZones::Save(eSDLWriter& writer)
{
    auto write = [&](eZone& zone) {
        writer.Apply(eSDLWriter::BlockStart);
        writer.WriteWord("zone");
        writer.WriteString(ZoneTypeName(zone.GetType()));
        writer.Apply(eSDLWriter::EndLine);
        zone.Save(writer, 0);
        // Play state is written only once the scene has started, and after the zone's own blocks,
        // because reading it back can build the area.
        if (Scene::IsStarted())
            zone.SaveState(writer);
        writer.Apply(eSDLWriter::BlockEndLine);
        if (Scene::LoadingProgress().mode != Scene::eLoadingProgress::Idle)
            Scene::LoadingProgress().Step(Lang::GetText("storing/zones"), 1.0f);
    };
    for (const auto& [name, zone] : m_map)
        write(*zone);
    // The second pass takes the zones that a search by their own name does not lead to, so no
    // owned zone is written twice.
    for (const eRefPtr<eZone>& zone : m_owned)
        if (Find(zone->GetName()) != zone.Get())
            write(*zone);
}

void eZones::WriteSyncState(eSyncer& syncer) const
{
    const uint32_t count = uint32_t(m_owned.size());
    syncer.Add(&count, sizeof count);
    // Goes by name and then by reading order, never by address, so the sequence does not depend on
    // where zones lie in memory.
    for (const auto& [name, zone] : m_map)
        zone->WriteSyncState(syncer);
    for (const eRefPtr<eZone>& zone : m_owned)
        if (Find(zone->GetName()) != zone.Get())
            zone->WriteSyncState(syncer);
    if (eSyncer::IsTracing())
        eSyncer::Trace("eHelperZones", __LINE__, "Owned().size()", count);
}

void DrawZones(Render::ePipeline* context)
{
    if (!Scene::ed_missionDesign.value || !g_zones)
        return;
    // The outlines need this batch, so without it the labels are not drawn either.
    eLineMesh* lines = Scene::GetDebugLines();
    if (!lines)
        return;
    for (const eRefPtr<eZone>& zone : g_zones->Owned())
        zone->DrawEditor(context, *lines);
}

// Links the static keyword objects into their class's list. The numbers must be those that
// LoadState and the LoadBlock methods peek for and the save methods open.
void RegisterZoneKeywords()
{
    eSDLKeyword::Register(g_name, g_zoneKeywords, "Name", eZone::KeywordName);
    eSDLKeyword::Register(g_listen, g_zoneKeywords, "Listen", eZone::KeywordListen);
    eSDLKeyword::Register(g_received, g_zoneKeywords, "Received", eZone::KeywordReceived);
    eSDLKeyword::Register(g_entities, g_zoneKeywords, "Entities", eZone::KeywordEntities);
    eSDLKeyword::Register(g_refresh, g_zoneKeywords, "Refresh", eZone::KeywordRefresh);
    eSDLKeyword::Register(g_radius, g_circleKeywords, "Radius", eZoneCircle::KeywordRadius);
    eSDLKeyword::Register(g_point, g_polygonKeywords, "Point", eZonePolygonal::KeywordPoint);
}

// Empties all three lists; zones can be read or written again only after registering anew.
void ReleaseZoneKeywords()
{
    eSDLKeyword::Release(g_zoneKeywords);
    eSDLKeyword::Release(g_circleKeywords);
    eSDLKeyword::Release(g_polygonKeywords);
}

} // namespace Helper
