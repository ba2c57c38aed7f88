#include "units/extenders/eRailway.h"

#include "animation/eBoneAnimationSystem.h"
#include "core/eErrors.h"
#include "data/eDDAAttributeBuilders.h"
#include "data/eDDABinders.h"
#include "data/eDDABrowseItems.h"
#include "data/eSDLKeyword.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eEntityFunctions.h"
#include "entity/eEntityServices.h"
#include "entity/eGameEntity.h"
#include "entity/interaction/eInteraction.h"
#include "entity/interaction/eInteractionInfo.h"
#include "entity/eSkeleton.h"
#include "entity/terrain/eTerritory.h"
#include "render/eLineMesh.h"
#include "render/sprites/eSprite.h"
#include "scene/eSceneDebugLines.h"
#include "scene/eSceneValues.h"
#include "units/chassis/eTrajectory.h"
#include "visuals/eSpriteView.h"

#include <algorithm>
#include <cmath>

namespace Entity {

namespace {

enum : int32_t { KW_ActivePath = 325, KW_LinkPoint = 326, KW_Path = 327, KW_Broken = 328 };
eSDLKeyword* g_keywords = nullptr;
eSDLKeyword g_nodes[4];
eExtenderRegistration g_registration;

// Initialised, saved and described with the entity, out of the world,
// placed, drawn.
constexpr uint32_t kRailEvents = 1u << eGameEntity::EventRefresh | eExtender::FlagSaved |
                                 eExtender::FlagDescribed | 1u << eGameEntity::EventDestroyed |
                                 1u << eGameEntity::EventPlacement | 1u << eGameEntity::EventRender;

// Beyond this radius a segment's arc bends less than its float points are
// off (a chord of 80 sags 0.008): nearly collinear points make a line.
constexpr float kMaxRadius = 100000.0f;
// Length units between two points of the debug drawing.
constexpr float kDrawStep = 10.0f;
// The animation's own forward end pose (set at once).
constexpr uint32_t kAnimationForwardEnd = 0x400;

// Never destroyed: a segment going at exit, after the statics, still leaves it.
std::vector<eRailway*>& Railways()
{
    static std::vector<eRailway*>* list = new std::vector<eRailway*>();
    return *list;
}

// The grid of the listed segments' straight paths, for the nearest-segment
// search. Built again at the first search after the list or a segment's
// trajectories changed; the active path and the broken flag are read at
// each search, so a switch or a break needs no rebuild. Main thread only.
struct eRailGrid
{
    // Units a side: a bogie's search (up to 20) spans one to four cells.
    static constexpr float kCell = 40.0f;
    // A path whose box spans more cells than this is measured at every search.
    static constexpr int64_t kMaxCells = 256;
    // Cells the grid may hold; a wider map is searched segment by segment.
    static constexpr int64_t kMaxGrid = int64_t(1) << 22;
    // Covers the rounding of a measured distance (world coordinates reach
    // about 10,000, where a float step is 0.001).
    static constexpr float kMargin = 0.05f;

    bool valid = false;
    // No grid: every search measures every segment.
    bool none = false;
    int32_t x0 = 0, y0 = 0, columns = 0, rows = 0;
    // Cell c's segments are items[first[c]] .. items[first[c + 1]] - 1, in list order.
    std::vector<uint32_t> first;
    std::vector<uint32_t> items;
    // Segments with a curved path or none: measured at every search.
    std::vector<uint32_t> always;
    std::vector<uint32_t> candidates;

    static int32_t CellOf(float v) { return int32_t(std::floor(v / kCell)); }
};

eRailGrid& RailGrid()
{
    static eRailGrid* grid = new eRailGrid();
    return *grid;
}

void InvalidateRailGrid()
{
    RailGrid().valid = false;
}

struct eKeywordScope
{
    eSDLReader& reader;
    eKeywordScope(eSDLReader& r, eSDLKeywordList list) : reader(r) { reader.PushKeywords(list); }
    ~eKeywordScope() { reader.PopKeywords(); }
};

eExtender* CreateRailway()
{
    return new eRailway();
}

const char* PathView(int32_t path)
{
    return path == 0 ? "right" : "left";
}

void ListPathNames(DDA::eBrowseItems& list, void*, int)
{
    list.AddString("right");
    list.AddString("left");
}

// The first bone, depth first, whose animations hold the name.
Bone::eAnimationSystem* AnimationHolding(eBone& bone, const eTag& name)
{
    Bone::eAnimationSystem* system = bone.GetAnimationSystem();
    if (system && system->FindAnimation(name))
        return system;
    for (eBone* child : bone.GetChildren())
        if (Bone::eAnimationSystem* found = AnimationHolding(*child, name))
            return found;
    return nullptr;
}

std::unique_ptr<Trajectory::Basic> MakeTrajectory(const Vector2& a, const Vector2& b, const Vector2& c)
{
    const float dx1 = b.x - a.x, dy1 = b.y - a.y, dx2 = c.x - a.x, dy2 = c.y - a.y;
    const float h = dx1 * dx1 + dy1 * dy1, k = dx2 * dx2 + dy2 * dy2;
    const float det = dx1 * dy2 - dx2 * dy1;
    if (det != 0.0f) {
        const float f = 0.25f / (det * 0.5f);
        const Vector2 centre((dy2 * h - dy1 * k) * f + a.x, (dx1 * k - dx2 * h) * f + a.y);
        const float radius = Vector2::Distance(a, centre);
        if (std::isfinite(radius) && radius <= kMaxRadius)
            return std::make_unique<Trajectory::Arc>(a, c, centre, radius);
    }
    // Collinear: no finite circle passes the three points.
    return std::make_unique<Trajectory::Line>(a, c);
}

} // namespace

Core::eConsoleVarInt v_rails("v_rails", 0, "every intact railway segment draws its active path");

// ---- the segment

eRailway::eRailway()
{
    m_flags |= kRailEvents;
}

eRailway::eRailway(ePlain plain) : eExtender(plain) {}

eRailway::~eRailway()
{
    Unlist();
}

eRailway* eRailway::OfEntity(const eEntity* entity)
{
    if (!entity || !(entity->GetKind() & eEntity::KindGameEntity))
        return nullptr;
    return dynamic_cast<eRailway*>(static_cast<const eGameEntity*>(entity)->FindExtender(eTag("railway")));
}

const std::vector<eRailway*>& eRailway::List()
{
    return Railways();
}

bool eRailway::IsListed() const
{
    const std::vector<eRailway*>& list = Railways();
    return std::find(list.begin(), list.end(), this) != list.end();
}

void eRailway::Unlist()
{
    std::vector<eRailway*>& list = Railways();
    const size_t before = list.size();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    if (list.size() != before)
        InvalidateRailGrid();
}

eRailway* eRailway::FindNearest(const Vector2& point, float radius, Vector2& closest)
{
    const std::vector<eRailway*>& list = Railways();
    float best = radius * radius;
    // A negative radius searches as far as its size, as the squared bound does.
    float reach = std::fabs(radius);
    eRailway* found = nullptr;
    const auto measure = [&](eRailway* railway) {
        // A segment that cannot beat the best so far is not measured.
        if (!railway->MayBeWithin(point, reach))
            return;
        Vector2 nearest;
        const float d = railway->DistanceSquared(point, nearest);
        if (d < best) {
            best = d;
            reach = std::sqrt(d);
            found = railway;
            closest = nearest;
        }
    };
    eRailGrid& grid = RailGrid();
    const float span = reach + eRailGrid::kMargin;
    // A search wider than the grid helps (or a distance no segment's "none"
    // can beat) measures every segment.
    const bool wide = !(span < 1e6f) || !(best < kNoDistance) || !(std::fabs(point.x) < 1e8f) ||
                      !(std::fabs(point.y) < 1e8f) ||
                      (int64_t(2.0f * span / eRailGrid::kCell) + 2) * (int64_t(2.0f * span / eRailGrid::kCell) + 2) >
                          int64_t(list.size());
    if (wide) {
        for (eRailway* railway : list)
            measure(railway);
        return found;
    }
    if (!grid.valid) {
        struct eBox
        {
            uint32_t index;
            int32_t cx0, cy0, cx1, cy1;
        };
        std::vector<eBox> boxes;
        grid.always.clear();
        grid.first.clear();
        grid.items.clear();
        for (uint32_t i = 0; i < list.size(); ++i) {
            const eRailway& railway = *list[i];
            bool straight = true, any = false;
            float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
            for (int p = 0; p < kMaxPaths; ++p) {
                if (!railway.m_trajectories[p])
                    continue;
                const eBound& bound = railway.m_bounds[p];
                if (bound.radius < 0.0f) {
                    straight = false;
                    break;
                }
                const float bx0 = bound.centre.x - bound.radius, bx1 = bound.centre.x + bound.radius;
                const float by0 = bound.centre.y - bound.radius, by1 = bound.centre.y + bound.radius;
                x0 = any ? std::min(x0, bx0) : bx0;
                y0 = any ? std::min(y0, by0) : by0;
                x1 = any ? std::max(x1, bx1) : bx1;
                y1 = any ? std::max(y1, by1) : by1;
                any = true;
            }
            // No trajectory at all: never nearer than the radius, but kept
            // measured so the answer never leans on that.
            if (!straight || !any || !(std::fabs(x0) < 1e8f && std::fabs(x1) < 1e8f) ||
                !(std::fabs(y0) < 1e8f && std::fabs(y1) < 1e8f)) {
                grid.always.push_back(i);
                continue;
            }
            const eBox box{i, eRailGrid::CellOf(x0 - eRailGrid::kMargin), eRailGrid::CellOf(y0 - eRailGrid::kMargin),
                           eRailGrid::CellOf(x1 + eRailGrid::kMargin), eRailGrid::CellOf(y1 + eRailGrid::kMargin)};
            if (int64_t(box.cx1 - box.cx0 + 1) * int64_t(box.cy1 - box.cy0 + 1) > eRailGrid::kMaxCells)
                grid.always.push_back(i);
            else
                boxes.push_back(box);
        }
        grid.none = false;
        grid.columns = grid.rows = 0;
        if (!boxes.empty()) {
            int32_t x0 = boxes[0].cx0, y0 = boxes[0].cy0, x1 = boxes[0].cx1, y1 = boxes[0].cy1;
            for (const eBox& box : boxes) {
                x0 = std::min(x0, box.cx0);
                y0 = std::min(y0, box.cy0);
                x1 = std::max(x1, box.cx1);
                y1 = std::max(y1, box.cy1);
            }
            if (int64_t(x1 - x0 + 1) * int64_t(y1 - y0 + 1) > eRailGrid::kMaxGrid) {
                grid.none = true;
            } else {
                grid.x0 = x0;
                grid.y0 = y0;
                grid.columns = x1 - x0 + 1;
                grid.rows = y1 - y0 + 1;
                const size_t count = size_t(grid.columns) * size_t(grid.rows);
                std::vector<uint32_t> fill(count + 1, 0);
                for (const eBox& box : boxes)
                    for (int32_t cy = box.cy0; cy <= box.cy1; ++cy)
                        for (int32_t cx = box.cx0; cx <= box.cx1; ++cx)
                            ++fill[size_t(cy - y0) * size_t(grid.columns) + size_t(cx - x0) + 1];
                for (size_t c = 0; c < count; ++c)
                    fill[c + 1] += fill[c];
                grid.first = fill;
                grid.items.resize(fill[count]);
                for (const eBox& box : boxes)
                    for (int32_t cy = box.cy0; cy <= box.cy1; ++cy)
                        for (int32_t cx = box.cx0; cx <= box.cx1; ++cx)
                            grid.items[fill[size_t(cy - y0) * size_t(grid.columns) + size_t(cx - x0)]++] = box.index;
            }
        }
        grid.valid = true;
    }
    if (grid.none) {
        for (eRailway* railway : list)
            measure(railway);
        return found;
    }
    // The segments whose cells meet the search's square, in list order, so
    // that equal distances pick the same segment as the whole list's walk.
    std::vector<uint32_t>& candidates = grid.candidates;
    candidates.assign(grid.always.begin(), grid.always.end());
    const int32_t cx0 = std::max(eRailGrid::CellOf(point.x - span), grid.x0);
    const int32_t cx1 = std::min(eRailGrid::CellOf(point.x + span), grid.x0 + grid.columns - 1);
    const int32_t cy0 = std::max(eRailGrid::CellOf(point.y - span), grid.y0);
    const int32_t cy1 = std::min(eRailGrid::CellOf(point.y + span), grid.y0 + grid.rows - 1);
    int32_t cells = 0;
    for (int32_t cy = cy0; cy <= cy1; ++cy)
        for (int32_t cx = cx0; cx <= cx1; ++cx) {
            const size_t c = size_t(cy - grid.y0) * size_t(grid.columns) + size_t(cx - grid.x0);
            candidates.insert(candidates.end(), grid.items.begin() + grid.first[c],
                              grid.items.begin() + grid.first[c + 1]);
            ++cells;
        }
    // One cell's segments are already in list order.
    if (cells > 1 || (!grid.always.empty() && candidates.size() > grid.always.size())) {
        std::sort(candidates.begin(), candidates.end());
        candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    }
    for (uint32_t i : candidates)
        measure(list[i]);
    return found;
}

eResource* eRailway::CopyFrom(const eResource& source, int mode)
{
    eExtender::CopyFrom(source, mode);
    if (const eRailway* from = dynamic_cast<const eRailway*>(&source)) {
        m_activePath = from->m_activePath;
        m_broken = from->m_broken;
        m_rail = from->m_rail;
    }
    if (!m_rail)
        m_rail = eRefPtr<eRail>::Adopt(new eRail());
    return this;
}

void eRailway::LoadBlock(int phase, eSDLReader& reader)
{
    const bool definition = m_owner && m_owner->IsRaw();
    if (phase == PhaseStart) {
        eExtender::LoadBlock(phase, reader);
        if (definition)
            m_rail = eRefPtr<eRail>::Adopt(new eRail());
        return;
    }
    if (phase == PhaseEnd) {
        eExtender::LoadBlock(phase, reader);
        if (!definition || !m_rail || !m_owner->GetSkeleton())
            return;
        // The pivot of the first sprite view's sprite is the segment's origin.
        const eSpriteView* view = nullptr;
        m_owner->GetSkeleton()->ForEachView(eView::TypeSprite, [&view](eView& each) {
            if (!view)
                view = dynamic_cast<const eSpriteView*>(&each);
        });
        const eSprite* sprite = view ? view->GetSprite() : nullptr;
        if (!sprite)
            return;
        const Point2i& pivot = sprite->GetPivot();
        for (Vector2& point : m_rail->linkPoints)
            point = Vector2(point.x - float(pivot.x), point.y - float(pivot.y));
        return;
    }
    int32_t keyword = 0;
    {
        eKeywordScope scope(reader, g_keywords);
        if (reader.Peek(SDL::kKeyword))
            keyword = reader.ReadKeyword();
    }
    switch (keyword) {
    case KW_ActivePath:
        m_activePath = reader.ReadInteger();
        return;
    case KW_Broken:
        m_broken = reader.ReadOptionalBool();
        return;
    case KW_LinkPoint:
    case KW_Path:
        break;
    default:
        eExtender::LoadBlock(phase, reader);
        return;
    }
    // The description is every copy's: a placed entity's text may not change it.
    if (!definition || !m_rail) {
        while (reader.Peek(SDL::kNumber))
            reader.ReadFloat();
        Core::LogWarningString(
            "eRailway", __LINE__,
            (Core::format("%1% belongs to the definition of a railway segment: ignored for %2% (%3%)") %
             (keyword == KW_Path ? "Path" : "LinkPoint") % eEntity::GetDebugName(m_owner) %
             reader.CurrentLexer().Location())
                .str());
        return;
    }
    eRail& rail = *m_rail;
    if (keyword == KW_LinkPoint) {
        rail.linkPoints.emplace_back(0.0f, 0.0f);
        Vector2& point = rail.linkPoints.back();
        point.x = reader.ReadFloat();
        point.y = reader.ReadFloat();
        return;
    }
    if (rail.pathCount > 1)
        reader.RaiseError("eRailway", __LINE__, "Too many paths for railway segment!");
    eRail::ePath& path = rail.paths[rail.pathCount];
    int count = 0;
    while (count < 3 && reader.Peek(SDL::kNumber)) {
        const int32_t number = reader.ReadInteger();
        // A byte holds the number; 255 means none.
        if (number < 0 || size_t(number) >= rail.linkPoints.size() || number >= kNoPoint)
            reader.RaiseError("eRailway", __LINE__, "Invalid LinkPoint number!");
        path.points[count++] = uint8_t(number);
    }
    if (count < 2)
        reader.RaiseError("eRailway", __LINE__, "A railway Path needs two or three LinkPoint numbers!");
    for (int i = count; i < 3; ++i)
        path.points[i] = kNoPoint;
    ++rail.pathCount;
}

void eRailway::Save(eSDLWriter& writer, const eExtender* reference)
{
    eExtender::Save(writer, reference);
    // Against the definition's values, so a copy put back to path 0 or
    // repaired is not read back as its definition's.
    const eRailway* definition = dynamic_cast<const eRailway*>(reference);
    const int32_t path = definition ? definition->m_activePath : 0;
    const bool broken = definition ? definition->m_broken : false;
    writer.PushKeywords(g_keywords);
    if (m_activePath != path) {
        writer.OpenBlock(KW_ActivePath);
        writer.WriteInteger(m_activePath);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    if (m_broken != broken) {
        writer.OpenBlock(KW_Broken);
        writer.WriteInteger(m_broken ? 1 : 0);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    writer.PopKeywords();
}

void eRailway::Describe()
{
    eExtender::Describe();
    if (m_rail && m_rail->pathCount > 1) {
        const int path = ClampedPath(m_activePath);
        const DDA::eAttributes names = DDA::BrowseAttr(&ListPathNames, nullptr);
        if (DDA::CustomPropertyInt("switch", path, &names))
            SetActivePath(DDA::ReadInt());
    }
    DDA::eAttributes check;
    check.SetEditorKind(DDA::eAttributes::EditorCheck);
    if (DDA::CustomPropertyBool("broken", m_broken, &check)) {
        const bool broken = DDA::ReadBool();
        if (broken != m_broken) {
            m_broken = broken;
            ApplyState();
        }
    }
}

int32_t eRailway::ClampedPath(int64_t path) const
{
    const int32_t count = m_rail ? m_rail->pathCount : 0;
    return int32_t(std::clamp<int64_t>(path, 0, std::max(count - 1, 0)));
}

const Trajectory::Basic* eRailway::GetTrajectory(int path) const
{
    return path >= 0 && path < kMaxPaths ? m_trajectories[path].get() : nullptr;
}

const Trajectory::Basic* eRailway::GetActiveTrajectory() const
{
    return m_broken ? nullptr : GetTrajectory(ClampedPath(m_activePath));
}

float eRailway::DistanceSquared(const Vector2& point, Vector2& nearest) const
{
    const Trajectory::Basic* trajectory = GetActiveTrajectory();
    return trajectory ? trajectory->FindClosestPoint(point, nearest) : kNoDistance;
}

bool eRailway::MayBeWithin(const Vector2& point, float distance) const
{
    const int32_t path = ClampedPath(m_activePath);
    if (m_broken || path >= kMaxPaths)
        return true;
    const eBound& bound = m_bounds[path];
    if (bound.radius < 0.0f)
        return true;
    // The margin covers the rounding of both distances (units; world
    // coordinates reach about 10,000, where a float step is 0.001).
    constexpr float kMargin = 0.05f;
    const float dx = point.x - bound.centre.x, dy = point.y - bound.centre.y;
    const float reach = distance + kMargin + bound.radius;
    return dx * dx + dy * dy <= reach * reach;
}

void eRailway::SetBroken(bool broken)
{
    if (broken == m_broken)
        return;
    m_broken = broken;
    ApplyState();
}

void eRailway::ShowView(const char* name, bool show) const
{
    if (m_owner)
        ProcessView(m_owner, show ? ViewShow : ViewHide, eTag(name), eTag());
}

void eRailway::PlaySwitch(int32_t path) const
{
    eSkeleton* skeleton = m_owner ? m_owner->GetSkeleton() : nullptr;
    const eTag name("switch");
    Bone::eAnimationSystem* system = skeleton ? AnimationHolding(*skeleton, name) : nullptr;
    if (!system)
        return;
    if (!m_owner->HasFlag(eEntity::FlagSpawned)) {
        system->Command(name, (path == 0 ? kAnimationForwardEnd : uint32_t(Bone::ANM_REVERSE)) | Bone::ANM_TO_END,
                        1.0f, 0);
        return;
    }
    system->Play(name, Bone::ANM_START, path == 0 ? 1.0f : -1.0f, 0);
}

void eRailway::SetActivePath(int32_t path)
{
    if (m_lockCount != 0)
        return;
    const int32_t old = m_activePath;
    m_activePath = ClampedPath(path < 0 ? 1 - int64_t(ClampedPath(old)) : int64_t(path));
    if (m_broken || !m_owner)
        return;
    if (!m_rail || m_rail->pathCount < 2) {
        ShowView("working", true);
        return;
    }
    if (m_activePath == old && m_owner->HasFlag(eEntity::FlagSpawned)) {
        ShowView(PathView(m_activePath), true);
        return;
    }
    ShowView(PathView(1 - m_activePath), false);
    ShowView(PathView(m_activePath), true);
    PlaySwitch(m_activePath);
    // A saved game's segment sets its saved way up again, but what its event
    // did when the way was set came back with the save: raised again, its
    // actions (a blast, a spawn, a counter) would run twice.
    if (Scene::IsSavedGameLoad() && !m_owner->HasFlag(eEntity::FlagSpawned))
        return;
    Interaction::eInfo(m_owner).RaiseMappedEvent(m_activePath == 0 ? "switch_right" : "switch_left");
}

void eRailway::ApplyState()
{
    if (m_broken) {
        for (const char* name : {"right", "left", "working"})
            ShowView(name, false);
        ShowView("broken", true);
        return;
    }
    ShowView("broken", false);
    SetActivePath(m_activePath);
}

void eRailway::BuildTrajectories()
{
    for (std::unique_ptr<Trajectory::Basic>& trajectory : m_trajectories)
        trajectory.reset();
    for (eBound& bound : m_bounds)
        bound = eBound();
    InvalidateRailGrid();
    if (!m_rail || !m_owner)
        return;
    const eRail& rail = *m_rail;
    m_world.resize(rail.linkPoints.size());
    const Matrix34& placement = m_owner->GetPlacement();
    for (int p = 0; p < rail.pathCount && p < kMaxPaths; ++p) {
        const eRail::ePath& path = rail.paths[p];
        for (uint8_t number : path.points)
            if (number != kNoPoint && number < rail.linkPoints.size()) {
                const Vector2& local = rail.linkPoints[number];
                const Vector3 world = placement.TransformPoint(Vector3(local.x, local.y, 0.0f));
                m_world[number] = Vector2(world.x, world.y);
            }
        // The reader lets no path name a point it lacks; a description made
        // another way gets no trajectory rather than a wild read.
        auto valid = [&rail](uint8_t n) { return n < rail.linkPoints.size(); };
        if (!valid(path.points[0]) || !valid(path.points[1]))
            continue;
        const Vector2& a = m_world[path.points[0]];
        const Vector2& b = m_world[path.points[1]];
        if (path.points[2] == kNoPoint || !valid(path.points[2])) {
            m_trajectories[p] = std::make_unique<Trajectory::Line>(a, b);
            m_bounds[p].centre = Vector2((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f);
            m_bounds[p].radius = 0.5f * std::hypot(b.x - a.x, b.y - a.y);
        } else
            m_trajectories[p] = MakeTrajectory(a, b, m_world[path.points[2]]);
    }
}

void eRailway::DrawPath(TraceVolume::eLineSink& lines) const
{
    const Trajectory::Basic* trajectory = GetActiveTrajectory();
    if (!trajectory)
        return;
    const float length = trajectory->GetLength() > 0.00001f ? trajectory->GetLength() : 0.00001f;
    const float step = kDrawStep / length;
    bool gradient = true;
    for (float t = 0.0f; t < 1.0f;) {
        const float next = std::clamp(t + step, 0.0f, 1.0f);
        const uint32_t colour = gradient ? 0xFF000000u | uint32_t(255.0f * t) << 16 | uint32_t(255.0f * (1.0f - t))
                                         : 0xFF00FF00u;
        if (!lines.AddLine(Scene::GroundPoint(trajectory->Point(t), 0.0f),
                            Scene::GroundPoint(trajectory->Point(next), 0.0f), colour))
            return;
        gradient = !gradient;
        t = next;
    }
}

void eRailway::OnEvent(const eEntityEvent& event)
{
    switch (event.event) {
    case eGameEntity::EventRefresh:
        if (m_rail && m_rail->pathCount > 0 && !IsListed()) {
            Railways().push_back(this);
            InvalidateRailGrid();
        }
        ApplyState();
        break;
    case eGameEntity::EventDestroyed:
        // Out of the world: no chassis may find it any more.
        Unlist();
        break;
    case eGameEntity::EventPlacement:
        BuildTrajectories();
        break;
    case eGameEntity::EventRender:
        // The editor shows the segments of the layer it edits; in play
        // (layer code 0) every layer's segments draw.
        if (v_rails.value != 0 && m_owner &&
            (CurrentManagerValue() == 0 || m_owner->GetManager() == CurrentManagerValue()))
            if (eLineMesh* lines = Scene::GetDebugLines())
                DrawPath(*lines);
        break;
    default:
        break;
    }
}

} // namespace Entity

// ---- the interaction actions

namespace Interaction {

namespace {

class eSwitchRail : public eAction
{
public:
    void Load(eSDLReader& reader) override { m_path = reader.Peek(SDL::kNumber) ? reader.ReadInteger() : -1; }
    void Execute(eInfo& info) override
    {
        if (Entity::eRailway* railway = Entity::eRailway::OfEntity(info.entity))
            railway->SetActivePath(m_path);
    }

private:
    int32_t m_path = -1;
};

class eBreakRail : public eAction
{
public:
    void Execute(eInfo& info) override
    {
        if (Entity::eRailway* railway = Entity::eRailway::OfEntity(info.entity))
            railway->SetBroken(true);
    }
};

ActionRegistration g_switchRail{"rail_switch", &MakeAction<eSwitchRail>};
ActionRegistration g_breakRail{"rail_break", &MakeAction<eBreakRail>};

} // namespace

} // namespace Interaction

namespace Entity {

const eSDLKeyword* RailwayKeywords()
{
    return g_keywords;
}

void RegisterRailway()
{
    v_rails.Register();
    RegisterExtender(g_registration, "railway", &CreateRailway);
    Interaction::RegisterAction(Interaction::g_switchRail);
    Interaction::RegisterAction(Interaction::g_breakRail);
    if (!g_keywords) {
        eSDLKeyword::Register(g_nodes[0], g_keywords, "ActivePath", KW_ActivePath);
        eSDLKeyword::Register(g_nodes[1], g_keywords, "LinkPoint", KW_LinkPoint);
        eSDLKeyword::Register(g_nodes[2], g_keywords, "Path", KW_Path);
        eSDLKeyword::Register(g_nodes[3], g_keywords, "Broken", KW_Broken);
    }
}

void ReleaseRailway()
{
    Railways().clear();
    InvalidateRailGrid();
    eSDLKeyword::Release(g_keywords);
}

} // namespace Entity
