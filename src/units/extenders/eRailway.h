// The "railway" extender: a game entity as a rail segment (a piece of track,
// a switch, a crossing) with a few link points in its local plane and one
// or two paths through them, each a straight piece (two points) or an arc
// (three: the middle one only fixes the circle). Paths become world-space
// trajectories whenever the entity is placed.
//
// A two-path segment is a switch: path 0 ("right") or 1 ("left") is active,
// and switching shows the path's view, plays or sets the "switch" animation
// and raises "switch_right" or "switch_left". A broken segment offers no
// path at all until it is repaired. Switching is refused while a chassis
// holds the segment locked.
//
// The rail description (link points and paths) is read only for the
// entity's definition and shared, counted, by every placed copy; a copy's
// text may change only its active path and broken flag. Every initialised
// segment with a path is listed once in the railway list, which the railway
// chassis searches for the rail under its bogies; a segment leaves the list
// when its entity leaves the world or the extender goes, and whoever keeps
// a segment beyond a search (a chassis standing on it) holds it by a
// SoftLink<eRailway>. The active path as stored may be out of range (text,
// saved games): it is clamped wherever it is used. Main thread only.
#pragma once

#include "core/eConsoleVar.h"
#include "core/eReferenced.h"
#include "core/eSoftLink.h"
#include "core/eVector.h"
#include "entity/extenders/eExtender.h"

#include <cstdint>
#include <memory>
#include <vector>

class eEntity;
class eSDLKeyword;

namespace TraceVolume {
class eLineSink;
}

namespace Trajectory {
class Basic;
}

namespace Entity {

// v_rails: while non-zero every intact segment draws its active path into
// the scene's debug lines.
extern Core::eConsoleVarOf<int> v_rails;

class eRailway : public eExtender, public SoftLinkable
{
public:
    static constexpr uint8_t kNoPoint = 255;
    static constexpr int kMaxPaths = 2;
    // What DistanceSquared answers where there is no rail to snap to.
    static constexpr float kNoDistance = 1e38f;

    // The shared description of a segment kind.
    class eRail : public eReferenced
    {
    public:
        struct ePath
        {
            uint8_t points[3] = {kNoPoint, kNoPoint, kNoPoint};
        };
        std::vector<Vector2> linkPoints;
        ePath paths[kMaxPaths];
        int32_t pathCount = 0;
    };

    // The registry's constructor: events 0, 2, 3, 6, 7 and 12.
    eRailway();
    explicit eRailway(ePlain plain);
    // Leaves the railway list.
    ~eRailway() override;

    // Null unless the entity is a game entity with a "railway" extender.
    static eRailway* OfEntity(const eEntity* entity);
    // Every listed segment, in order of registration.
    static const std::vector<eRailway*>& List();

    eResource* CreateEmpty() const override { return new eRailway(ePlain{}); }
    eResource* CopyFrom(const eResource& source, int mode) override;
    void LoadBlock(int phase, eSDLReader& reader) override;
    // "ActivePath" and "Broken" where they differ from the reference's.
    void Save(eSDLWriter& writer, const eExtender* reference) override;
    using eExtender::Save;
    // "switch" (a switch only) and "broken".
    void Describe() override;
    void OnEvent(const eEntityEvent& event) override;

    // The views follow the broken flag and the active path.
    virtual void ApplyState();

    // A negative path toggles; clamped to the paths there are. Nothing while
    // locked; only stored while broken.
    void SetActivePath(int32_t path);
    int32_t GetActivePath() const { return m_activePath; }
    // The active path clamped to the paths there are (0 without any).
    int32_t ClampedPath(int64_t path) const;
    bool IsBroken() const { return m_broken; }
    // Stores a change and applies it.
    void SetBroken(bool broken);
    // Null while broken or before the first placement.
    const Trajectory::Basic* GetActiveTrajectory() const;
    // The squared ground distance to the active trajectory and the nearest
    // point on it; kNoDistance (nearest untouched) without one.
    float DistanceSquared(const Vector2& point, Vector2& nearest) const;
    // False only when the active trajectory surely lies farther than the
    // distance from the point (a straight one's circle shows it); a search
    // for the nearest segment passes over such a segment unmeasured.
    bool MayBeWithin(const Vector2& point, float distance) const;
    // The listed segment nearest the point within the radius (strictly
    // nearer, the first listed of equals) and the nearest point on it; null
    // when none. Answers as measuring every listed segment in turn does, but
    // looks only at the segments of the grid cells around the point.
    static eRailway* FindNearest(const Vector2& point, float radius, Vector2& closest);
    // An unlock without its lock does nothing: a count below zero would
    // lock the segment for good.
    void Lock(bool on)
    {
        if (on)
            ++m_lockCount;
        else if (m_lockCount > 0)
            --m_lockCount;
    }
    bool IsLocked() const { return m_lockCount != 0; }

    const eRail* GetRail() const { return m_rail.Get(); }
    const std::vector<Vector2>& GetWorldPoints() const { return m_world; }
    const Trajectory::Basic* GetTrajectory(int path) const;
    bool IsListed() const;
    // The active path as lines on the ground (the scene's debug lines when drawn).
    void DrawPath(TraceVolume::eLineSink& lines) const;

private:
    void BuildTrajectories();
    void Unlist();
    // Nothing when the entity's skeleton has no view of that name.
    void ShowView(const char* name, bool show) const;
    void PlaySwitch(int32_t path) const;

    eRefPtr<eRail> m_rail;
    std::vector<Vector2> m_world;
    std::unique_ptr<Trajectory::Basic> m_trajectories[kMaxPaths];
    // The circle around each straight path (its middle and half its
    // length); a radius below 0 for a path of another kind.
    struct eBound
    {
        Vector2 centre;
        float radius = -1.0f;
    };
    eBound m_bounds[kMaxPaths];
    int32_t m_activePath = 0;
    bool m_broken = false;
    int32_t m_lockCount = 0;
};

// The "railway" kind of the extender registry, its keywords, v_rails and the
// interaction actions "rail_switch" [path] (switches the entity's segment; no
// number toggles) and "rail_break" (breaks its intact segment).
void RegisterRailway();
const eSDLKeyword* RailwayKeywords();
void ReleaseRailway();

} // namespace Entity
