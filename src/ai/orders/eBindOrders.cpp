/*
 * Brings a unit to a place from which it can use its target. The eBind part runs the loop: Process
 * takes the reach from the subclass, Advance picks the next child order (a move into reach, an
 * escape, an approach or a final turn), and Continue steps that child and returns to Advance when
 * it ends or the target has moved. The subclasses supply the candidate points, the arrival test
 * and the approach, and share the list of points with the loop. Advance collects the points before
 * it tests or approaches them, so both can index the list directly.
 */
#include "ai/orders/eBindOrders.h"

#include "ai/orders/eMovementOrders.h"
#include "ai/orders/eWaitOrder.h"
#include "ai/paths/eGridSearch.h"
#include "ai/paths/ePP_Probe.h"
#include "ai/paths/ePP_Tasks.h"
#include "ai/paths/ePP_Types.h"
#include "core/XRnd.h"
#include "core/eCRC32.h"
#include "data/eSDLLexer.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eGameEntity.h"
#include "entity/eSkeleton.h"
#include "entity/eVolume.h"
#include "entity/extenders/eLookExtenders.h"
#include "entity/physics/eBoarder.h"
#include "entity/physics/ePlacement.h"
#include "geometry/eCompoundBounds.h"
#include "geometry/ePointSet.h"
#include "units/actor/eActor.h"
#include "units/chassis/eChassis.h"
#include "units/weapons/eTarget.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace Order {

namespace {

eOrderRegistration g_bindForBoard;
eOrderRegistration g_bindBone;
eOrderRegistration g_bindTight;
eOrderRegistration g_bindVolume;
eOrderRegistration g_bindPosition;
eOrderRegistration g_bindHand;

// Added once when a bind starts. A loaded bind reads back a reach that already contains it and
// skips that step.
constexpr float kReachMargin = 200.0f;
// Start value of lastUnitPos, so the first no-progress test in Advance cannot match a real
// position.
constexpr float kFarAway = 1e38f;

bool Same(const Vector2& a, const Vector2& b)
{
    // Compared axis by axis with a tiny tolerance: this detects a unit that has not moved at all,
    // not one that moved little.
    return std::fabs(a.x - b.x) <= 0.00001f && std::fabs(a.y - b.y) <= 0.00001f;
}

float DistanceSq(const Vector2& a, const Vector2& b)
{
    return (a - b).LengthSq();
}

// A 2-D direction; (1, 0) for a vector too short to normalise.
Vector2 Direction(const Vector2& v)
{
    if (v.LengthSq() <= 0.00001f)
        return Vector2(1.0f, 0.0f);
    Vector2 out = v;
    out.Normalize();
    return out;
}

Pather::eAgent AgentOf(eActor& actor)
{
    Pather::eAgent agent;
    // Built anew for each use. The profile may be null, which is why its users test it before
    // reading the radius.
    agent.SetEntity(&actor);
    agent.flags |= Pather::IgnoreDamaging | Pather::UseNetwork;
    return agent;
}

bool PlanWith(Pather::Task::eGeneric& task, eActor& actor, Pather::ePath& path)
{
    path.Clear();
    // A path counts only when finished and at least two points long. Its points run from the
    // destination back to the unit, so front() is the destination.
    return task.Plan(AgentOf(actor), path, actor.GetPosition().XY()) && path.done && path.points.size() >= 2;
}

// The nearest boundary point of an area and the outward direction there;
// the distance, negative inside.
float NearestOnArea(const eBoundingArea& area, const Vector2& p, Vector2& q, Vector2& outward)
{
    float d;
    if (area.GetType() == BoundingType::Box2) {
        const auto& box = static_cast<const eBoundingBox2&>(area);
        // The border counts as inside, so a point on it takes the nearest-side branch and gets a
        // distance of 0.
        const bool inside = p.x >= box.min.x && p.x <= box.max.x && p.y >= box.min.y && p.y <= box.max.y;
        if (!inside) {
            q = Vector2(std::clamp(p.x, box.min.x, box.max.x), std::clamp(p.y, box.min.y, box.max.y));
            d = Vector2::Distance(p, q);
        } else {
            // The nearest side.
            const float sides[4] = {p.x - box.min.x, box.max.x - p.x, p.y - box.min.y, box.max.y - p.y};
            // For a box from (0, 0) to (10, 10) and p at (2, 5) the sides are 2, 8, 5, 5: k is 0,
            // q is (0, 5) and d is -2. On a tie the first side wins.
            const int k = int(std::min_element(sides, sides + 4) - sides);
            q = p;
            if (k == 0) q.x = box.min.x;
            if (k == 1) q.x = box.max.x;
            if (k == 2) q.y = box.min.y;
            if (k == 3) q.y = box.max.y;
            d = -sides[k];
        }
    } else {
        eAreaRef ref;
        ref.Set(area);
        d = ref.SignedDistance(p, q);
    }
    // Inside the area the difference is turned round, so outward leads out of the area on both
    // sides of the border. On the border itself it stays zero, and callers must allow for that.
    const Vector2 away = d >= 0.0f ? p - q : q - p;
    outward = away.LengthSq() <= 0.00001f ? Vector2(0.0f, 0.0f) : Direction(away);
    return d;
}

// The entity's obstacle zones registered in the spatial storage, as areas.
std::vector<eGameEntity::eZone*> SwitchableZones(const eGameEntity& entity)
{
    std::vector<eGameEntity::eZone*> zones;
    for (eGameEntity::eZone* zone : entity.GetZones()) {
        if (!zone->IsObstacle() || !zone->IsInStorage() || !zone->GetWorldShape())
            continue;
        // This family test is what makes the callers' static_cast of the world shape to
        // eBoundingArea valid.
        if (BoundingType::Family(zone->GetWorldShape()->GetType()) != BoundingType::AreaFamily)
            continue;
        zones.push_back(zone);
    }
    return zones;
}

// Switches the zones' registrations off for a search and back to what each
// was on every way out, so an early return never leaves an entity without
// its areas.
class eZonesOff
{
public:
    explicit eZonesOff(const std::vector<eGameEntity::eZone*>& zones) : m_zones(zones)
    {
        for (eGameEntity::eZone* zone : m_zones) {
            // The former state is kept zone by zone, so one that was already off is not switched
            // on at the end.
            m_was.push_back(zone->registration.IsEnabled());
            zone->registration.SetEnabled(false);
        }
    }
    ~eZonesOff()
    {
        for (size_t i = 0; i < m_zones.size(); ++i)
            m_zones[i]->registration.SetEnabled(m_was[i]);
    }
    eZonesOff(const eZonesOff&) = delete;
    eZonesOff& operator=(const eZonesOff&) = delete;

private:
    std::vector<eGameEntity::eZone*> m_zones;
    std::vector<bool> m_was;
};

void WriteVector(eSDLWriter& writer, const Vector2& v)
{
    writer.WriteFloatExact(v.x);
    writer.WriteFloatExact(v.y);
}

Vector2 ReadVector(eSDLReader& reader)
{
    Vector2 v;
    // Two statements keep x before y; as arguments of one call the two reads could run in either
    // order.
    v.x = reader.ReadFloat();
    v.y = reader.ReadFloat();
    return v;
}

// The child's kinds in a saved bind.
// ChildMovePlanned: a move made and not stepped yet, in its own form, so
// the loaded one starts when stepped as the unsaved one does.
enum eChildKind : int32_t {
    // These numbers are written into saved games, so the existing ones must keep their meaning.
    ChildNone = 0,
    ChildMove = 1,
    ChildNamed = 2,
    ChildMoveIntoReach = 3,
    ChildMovePlanned = 4
};

} // namespace

// ---- eBind

eBind::~eBind() noexcept(false)
{
    // A loaded bind that never went on still holds its unstarted child.
    if (GetChild())
        DropChild();
}

void eBind::OnOwnerSet()
{
    // Null when the owner is not an actor. Process turns that case away before the position
    // helpers, which use m_actor untested.
    m_actor = dynamic_cast<eActor*>(GetOwner());
}

Vector2 eBind::UnitPosition() const
{
    return m_actor->GetPosition().XY();
}

Vector2 eBind::UnitForward() const
{
    const Matrix34& placement = m_actor->GetPlacement();
    // Forward is the placement's X axis seen from above; a unit pointing straight up or down gets
    // (1, 0).
    return Direction(Vector2(placement.X.x, placement.X.y));
}

eGameEntity* eBind::TargetEntity() const
{
    eEntity* entity = target.GetEntity();
    // The kind bit is checked first because the static_cast itself checks nothing.
    return entity && (entity->GetKind() & eEntity::KindGameEntity) ? static_cast<eGameEntity*>(entity) : nullptr;
}

float eBind::UnitSize() const
{
    return m_actor ? m_actor->GetSize() : 0.0f;
}

float eBind::TargetSize() const
{
    const eEntity* entity = target.GetEntity();
    return entity ? entity->GetSize() : 0.0f;
}

float eBind::UnitRadius() const
{
    const Pather::eAgent agent = AgentOf(*m_actor);
    return agent.profile ? agent.profile->radius : 0.0f;
}

bool eBind::IsTargetLost() const
{
    // A plain point cannot be lost. An entity is lost once it is gone or inactive; subclasses
    // override this with conditions of their own.
    if (target.GetKind() != eAnchor::KindEntity)
        return false;
    const eEntity* entity = target.GetEntity();
    return !entity || entity->IsInactive();
}

bool eBind::InReach(const Vector2& unit, const Vector2& at) const
{
    return DistanceSq(unit, at) < reach * reach;
}

eOrder* eBind::BaseFinalOrder()
{
    const Vector2 d = TargetPosition() - UnitPosition();
    if (d.Length() <= 0.00001f)
        return nullptr;
    // A dot product of 0.9 is an angle of about 26 degrees. Within it the unit faces the target
    // well enough, and null tells Advance that nothing is left to do.
    if (Vector2::Dot(Direction(d), UnitForward()) >= 0.9f)
        return nullptr;
    return eRotate::Create(eTarget(target.GetPosition()), 0.0f);
}

bool eBind::NeedsReplan() const
{
    // Only the two walking phases follow a moving target; an escape or a final order runs to its
    // end first.
    if (phase != PhaseStraight && phase != PhaseApproach)
        return false;
    const Vector2 at = TargetPosition();
    const float moved = DistanceSq(lastTargetPos, at);
    const float limit = phase == PhaseStraight ? reach : 32.0f;
    // The second test weighs the target's shift against the way still to go. With 100 units left,
    // half of the squared distance is 5000, so the target must have shifted by more than about 71
    // units. A far target may thus wander without a new plan each quant.
    return moved > limit && moved > 0.5f * DistanceSq(UnitPosition(), at);
}

// Chooses the next step from where the unit stands now, not from how the last child ended. It
// returns Running with a new child (or none after a failed escape), Done at a point that needs no
// final order, or Failed.
int eBind::Advance()
{
    DropChild();
    const Vector2 at = TargetPosition();
    const Vector2 unit = UnitPosition();
    if (!InReach(unit, at)) {
        // A unit still where the last move was planned got nowhere, and planning again would loop
        // for ever.
        if (Same(unit, lastUnitPos))
            return Failed;
        lastUnitPos = unit;
        // The circle below uses this position and the reach. A saved move into reach is rebuilt
        // from lastTargetPos and reach, so they must describe the same circle.
        lastTargetPos = at;
        SetChild(eMoveTask::CreateInArea(eBoundingCircle2(at, reach)));
        phase = PhaseStraight;
        return Running;
    }
    // Collected anew on each pass within reach, as the target, its bones or its doors may have
    // moved since.
    CollectPoints();
    if (points.empty())
        return Failed;
    for (size_t i = 0; i < points.size(); ++i) {
        if (!IsAtPoint(i))
            continue;
        // After the final child has ended, Advance comes back here. The bind is done only when the
        // subclass returns null, so a final order must bring the unit closer to that or it
        // repeats.
        if (eOrder* final = MakeFinalOrder(i)) {
            SetChild(final);
            phase = PhaseFinal;
            return Running;
        }
        // Points into the list as just collected, and tells which of its places the unit reached.
        pointIndex = uint32_t(i);
        return Done;
    }
    const Pather::eAgent agent = AgentOf(*m_actor);
    if (Pather::IsBlocked(agent, unit)) {
        phase = PhaseEscape;
        // The count is tested before it is raised, so attempts 0 to 20 are made, 21 in all, and
        // the next one fails. A linked unit does not try to escape.
        if (escapeCount > 20 || m_actor->IsLinked())
            return Failed;
        const int attempt = escapeCount++;
        // With no escape found the bind stays without a child; the next Continue then calls
        // Advance, which makes the next attempt.
        if (eMove* escape = eMove::CreateEscape(agent, attempt))
            SetChild(escape);
        return Running;
    }
    // Reached only when the unit stands free, so earlier escapes do not count against a later one.
    escapeCount = 0;
    // The same guard as for the move into reach. It comes after the arrival loop, so a unit that
    // waits at its point is not taken for one that is stuck.
    if (Same(unit, lastUnitPos))
        return Failed;
    lastUnitPos = unit;
    lastTargetPos = at;
    eOrder* approach = MakeApproachOrder();
    if (!approach)
        return Failed;
    SetChild(approach);
    phase = PhaseApproach;
    return Running;
}

int eBind::Continue()
{
    // Tested ahead of everything else, because the steps below take the target's position.
    if (IsTargetLost())
        return Failed;
    // The straight move is cut short once the unit is within reach, so that the exact approach can
    // take over.
    if (phase == PhaseStraight && InReach(UnitPosition(), TargetPosition()))
        return Advance();
    if (eOrder* child = GetChild()) {
        const int result = child->Execute();
        // Done and Failed are treated alike: Advance judges by the position whether the child
        // achieved anything.
        if (result != Running)
            return Advance();
        return NeedsReplan() ? Advance() : Running;
    }
    return Advance();
}

// Mode 0 starts or resumes, 1 steps and 2 stops the bind.
int eBind::Process(int mode)
{
    switch (mode) {
    case 0:
        if (!m_actor) {
            DropChild();
            return Failed;
        }
        if (m_resume) {
            // A loaded bind goes on where it was, unless its target is gone.
            m_resume = false;
            SetFlag(FlagNeedsFinish, true);
            // The base test is named explicitly because an override may need what OnResume
            // restores: eBindForBoard counts as lost until its carrier has been found.
            if (!eBind::IsTargetLost())
                OnResume();
            // Both tests are needed. The override of eBindVolume does not call the base one, which
            // also catches an inactive entity.
            if (eBind::IsTargetLost() || IsTargetLost()) {
                DropChild();
                return Failed;
            }
            return Continue();
        }
        // A target gone already fails before any reach is taken from it.
        if (eBind::IsTargetLost())
            return Failed;
        // Must run before the virtual test below, since eBindForBoard finds its carrier in here.
        ComputeReach();
        if (IsTargetLost())
            return Failed;
        SetFlag(FlagNeedsFinish, true);
        pointIndex = 0;
        escapeCount = 0;
        phase = PhaseStart;
        reach += kReachMargin;
        // Together with the counters above, this clears what an earlier run of the same order left
        // behind.
        lastUnitPos = Vector2(kFarAway, kFarAway);
        return Advance();
    case 1:
        if (!m_actor)
            return Failed;
        return Continue();
    case 2:
        // The child ends first, so OnStop gives up doors and places only when no move is under
        // way.
        DropChild();
        if (m_actor)
            OnStop();
        return Done;
    default:
        return Failed;
    }
}

bool eBind::Query(eOrderQuery& query) const
{
    if (query.kind == eOrderQuery::KindBind) {
        // Hands out the address of the list itself, not a copy. It holds as long as the order
        // does, but the contents change with each CollectPoints.
        query.value = reinterpret_cast<intptr_t>(&points);
        return true;
    }
    return eSingleOrder::Query(query);
}

void eBind::WriteSyncState(eSyncer& syncer) const
{
    eSingleOrder::WriteSyncState(syncer);
    const Vector3 at = target.GetPosition();
    const float values[8] = {reach, lastUnitPos.x, lastUnitPos.y, lastTargetPos.x, lastTargetPos.y, at.x, at.y, at.z};
    syncer.Add(values, sizeof values);
    // The count goes in even for an empty list, so lists of different length differ in the sync
    // state.
    const int32_t words[4] = {phase, escapeCount, int32_t(pointIndex), int32_t(points.size())};
    syncer.Add(words, sizeof words);
    if (!points.empty())
        syncer.Add(points.data(), points.size() * sizeof(Vector2));
    // The child's state follows the bind's own, so a difference in the current move shows up here
    // too.
    if (GetChild())
        GetChild()->WriteSyncState(syncer);
}

void eBind::DescribeDetails(std::string& text) const
{
    const Vector3 at = target.GetPosition();
    text += "phase " + std::to_string(phase) + " to (" + std::to_string(at.x) + ", " + std::to_string(at.y) +
            ") reach " + std::to_string(reach) + " points " + std::to_string(points.size());
}

// Load reads the same sequence. A field added here must be added there at the same place, also in
// the pairs SaveFields and LoadFields, SaveProgress and LoadProgress.
void eBind::Save(eSDLWriter& writer) const
{
    target.Save(writer);
    SaveFields(writer);
    // Under way, or loaded under way and not stepped yet: the progress, so
    // a loaded game goes on as the unsaved one.
    if ((HasFlag(FlagStarted) && !HasFlag(FlagDone)) || m_resume) {
        writer.WriteInteger(phase);
        writer.WriteFloatExact(reach);
        WriteVector(writer, lastUnitPos);
        WriteVector(writer, lastTargetPos);
        writer.WriteInteger(int32_t(pointIndex));
        writer.WriteInteger(escapeCount);
        writer.WriteInteger(int32_t(points.size()));
        for (const Vector2& p : points)
            WriteVector(writer, p);
        // The anchor's own text rounds its point to six digits.
        const Vector3& point = target.GetPoint();
        for (float v : {point.x, point.y, point.z})
            writer.WriteFloatExact(v);
        SaveProgress(writer);
        const eOrder* child = GetChild();
        const eMove* move = dynamic_cast<const eMove*>(child);
        // A move under way keeps its progress, while one not yet stepped keeps only its own saved
        // form. The kind written first tells Load which of the two follows.
        if (move && move->IsUnderWay()) {
            writer.WriteInteger(ChildMove);
            move->SaveProgress(writer);
        } else if (move) {
            writer.WriteInteger(ChildMovePlanned);
            move->Save(writer);
        } else if (phase == PhaseStraight && dynamic_cast<const eMoveTask*>(child)) {
            // Into the reach circle around lastTargetPos: made again on load.
            writer.WriteInteger(ChildMoveIntoReach);
            writer.Apply(eSDLWriter::BlockStart);
            child->Save(writer);
            writer.Apply(eSDLWriter::BlockEnd);
        } else if (child && child->IsRegistered()) {
            writer.WriteInteger(ChildNamed);
            writer.WriteString(child->GetName());
            writer.Apply(eSDLWriter::BlockStart);
            child->Save(writer);
            writer.Apply(eSDLWriter::BlockEnd);
        } else {
            // A child that cannot be made by name is left out. The loaded bind then has no child,
            // and Continue lets Advance choose one.
            writer.WriteInteger(ChildNone);
        }
    }
    WriteRetryState(writer, 0);
}

void eBind::Load(eSDLReader& reader)
{
    target.Load(reader);
    LoadFields(reader);
    m_resume = false;
    // The progress begins with the phase, a number. Without one the bind was saved before its
    // start, and only the retry state follows.
    if (!reader.Peek(SDL::kNumber)) {
        ReadRetryState(reader);
        return;
    }
    phase = reader.ReadInteger();
    if (phase < PhaseStart || phase > PhaseFinal)
        reader.RaiseError("eOrderBind", __LINE__, "bad bind phase " + std::to_string(phase));
    reach = reader.ReadFloat();
    lastUnitPos = ReadVector(reader);
    lastTargetPos = ReadVector(reader);
    pointIndex = uint32_t(reader.ReadInteger());
    escapeCount = reader.ReadInteger();
    const int32_t count = reader.ReadInteger();
    // Checked before the loop, so a damaged count cannot fill the memory with points.
    if (count < 0 || count > 100000)
        reader.RaiseError("eOrderBind", __LINE__, "bad bind point count " + std::to_string(count));
    points.clear();
    for (int32_t i = 0; i < count; ++i)
        points.push_back(ReadVector(reader));
    Vector3 exact;
    exact.x = reader.ReadFloat();
    exact.y = reader.ReadFloat();
    exact.z = reader.ReadFloat();
    // The three numbers are read for either kind of target, to keep the reader in step, but only a
    // point takes them.
    if (target.GetKind() == eAnchor::KindPoint)
        target.SetPoint(exact);
    LoadProgress(reader);
    const int32_t kind = reader.ReadInteger();
    if (kind == ChildMove || kind == ChildMovePlanned) {
        // The unique_ptr owns the move until SetChild takes it over, so nothing leaks if a read
        // throws. The other kinds of child do the same.
        std::unique_ptr<eMove> move(new eMove());
        if (kind == ChildMove)
            move->LoadProgress(reader);
        else
            move->Load(reader);
        SetChild(move.release());
    } else if (kind == ChildMoveIntoReach) {
        // Uses the values read above, so lastTargetPos and reach must come earlier in the saved
        // form than the child.
        std::unique_ptr<eMoveTask> task(eMoveTask::CreateInArea(eBoundingCircle2(lastTargetPos, reach)));
        reader.ReadBlockStart();
        task->Load(reader);
        reader.ReadBlockEnd();
        SetChild(task.release());
    } else if (kind == ChildNamed) {
        const std::string name = reader.ReadString();
        std::unique_ptr<eOrder> child(CreateByName(name));
        if (!child)
            reader.RaiseError("eOrderBind", __LINE__, "Cannot load order \"" + name + "\"");
        reader.ReadBlockStart();
        child->Load(reader);
        reader.ReadBlockEnd();
        SetChild(child.release());
    } else if (kind != ChildNone) {
        reader.RaiseError("eOrderBind", __LINE__, "bad bind child kind " + std::to_string(kind));
    }
    ReadRetryState(reader);
    // Set only when progress was read: the next mode 0 then goes on with the child instead of
    // computing a new reach and starting over.
    m_resume = true;
}

// ---- eBindTight

eBindTight* eBindTight::Create(eEntity* entity, int mode, float distance)
{
    eBindTight* order = new eBindTight();
    order->target.SetEntity(entity, eTag::Empty());
    // Any mode other than 0 counts as 1.
    order->probeFirst = uint8_t(mode ? 1 : 0);
    order->distance = distance;
    return order;
}

void eBindTight::ComputeReach()
{
    // With a unit of size 20, a target of size 50 and a distance of 10 this is 20 + 200 + 10 =
    // 230, and Process makes it 430 with the margin.
    reach = UnitSize() + 4.0f * TargetSize() + distance;
}

// Yields exactly one point: the end of a straight walk when the line is good enough, otherwise the
// target's position. The flag straight records which, and both the arrival test and the approach
// depend on it.
void eBindTight::CollectPoints()
{
    straight = false;
    points.clear();
    eGameEntity* entity = TargetEntity();
    const Vector2 t = TargetPosition();
    if (!entity) {
        points.push_back(t);
        return;
    }
    const Vector2 a = UnitPosition();
    Vector2 goal = t;
    if (distance != 0.0f && probeFirst == 0) {
        const Vector2 u = Direction(t - a);
        // With probeFirst 0 the goal is shortened before the probe. For a distance of 30 and a
        // target 100 away it lies 70 along the line; for a target 20 away it is the unit's own
        // position.
        goal = a + u * std::max(0.0f, Vector2::Distance(t, a) - distance);
    }
    Pather::eLineProbe probe(AgentOf(*GetUnit()), a, goal);
    probe.FreeFraction(entity);
    float cost = probe.Cost();
    const float length = probe.Length();
    // A line of length 100 passes with a cost of up to 150. One shorter than 32 passes at any cost
    // below impassable, so the last few steps are not sent through the planner.
    if (!(cost <= 1.5f * length || (cost < Pather::kImpassable && length < 32.0f))) {
        points.push_back(t);
        return;
    }
    Vector2 end = probe.End();
    if (distance != 0.0f && probeFirst != 0) {
        // With probeFirst 1 the whole line is probed first and the distance then taken off its
        // length, not below zero.
        const float pulled = std::max(0.0f, length - distance);
        end = a + Direction(end - a) * pulled;
        if (pulled <= 0.0f)
            end = a;
        Pather::eLineProbe shorter(AgentOf(*GetUnit()), a, end);
        // The shorter line has a cost of its own, and straightCost is later used to make the path
        // along it.
        cost = shorter.Cost();
    }
    straightCost = cost;
    straight = true;
    points.push_back(end);
}

bool eBindTight::IsAtPoint(size_t index)
{
    const float d2 = DistanceSq(UnitPosition(), points[index]);
    // Without a straight line the point is the target's own position, and 32 units from it are
    // enough.
    if (!straight)
        return d2 < 1024.0f;
    const eGameEntity* entity = TargetEntity();
    // A static target is approached to within 5 units; one that may move gets 30.
    const float within = !entity || entity->HasGameFlag(eGameEntity::FlagStatic) ? 5.0f : 30.0f;
    return d2 < within * within;
}

eOrder* eBindTight::MakeApproachOrder()
{
    eActor& unit = *GetUnit();
    if (straight && !points.empty()) {
        // Probed again from the unit's present position to the point collected in the same pass of
        // Advance.
        Pather::eLineProbe probe(AgentOf(unit), UnitPosition(), points.front());
        Pather::ePath path;
        probe.MakePath(straightCost, path);
        return eMove::Create(path, eMove::OptionNoEndTest);
    }
    if (eGameEntity* entity = TargetEntity()) {
        // The target's own obstacle areas would keep a search from reaching it. They are switched
        // off for the search, and its goal is to touch one of them.
        const std::vector<eGameEntity::eZone*> zones = SwitchableZones(*entity);
        if (!zones.empty()) {
            eCompoundArea compound;
            for (const eGameEntity::eZone* zone : zones)
                compound.Add(static_cast<const eBoundingArea*>(zone->GetWorldShape())->CloneArea());
            Pather::ePath path;
            path.Clear();
            {
                // Lives only for this inner block, so the areas are back in force before the move
                // is created.
                const eZonesOff off(zones);
                Pather::Goal::eTouchArea goal(path, AgentOf(unit), UnitPosition(), compound);
                Pather::eGridSearch search;
                search.Run(goal);
            }
            if (path.done && path.points.size() >= 2)
                return eMove::Create(path, 0);
            return eMoveTask::Create(TargetPosition());
        }
    }
    // Used when the target is no game entity or has no such areas; the planner then gets the bare
    // position.
    return eMoveTask::Create(TargetPosition());
}

void eBindTight::SaveFields(eSDLWriter& writer) const
{
    writer.WriteInteger(probeFirst);
    writer.WriteFloatExact(distance);
}

void eBindTight::LoadFields(eSDLReader& reader)
{
    probeFirst = reader.ReadOptionalBool() ? 1 : 0;
    distance = reader.ReadFloat();
}

void eBindTight::SaveProgress(eSDLWriter& writer) const
{
    writer.WriteInteger(straight ? 1 : 0);
    writer.WriteFloatExact(straightCost);
}

void eBindTight::LoadProgress(eSDLReader& reader)
{
    straight = reader.ReadInteger() != 0;
    straightCost = reader.ReadFloat();
}

// ---- eBindPosition

eBindPosition* eBindPosition::Create(const Vector3& point)
{
    eBindPosition* order = new eBindPosition();
    order->target.SetPoint(point);
    return order;
}

void eBindPosition::ComputeReach()
{
    reach = UnitSize() + 400.0f;
    // Saved with the progress, because a resumed bind does not come through here again.
    firstCheck = true;
}

void eBindPosition::CollectPoints()
{
    points.assign(1, TargetPosition());
}

bool eBindPosition::IsAtPoint(size_t index)
{
    // At the start the unit must stand within 1 unit of the point, later within 16. A unit 10
    // units away therefore still sets out, but one that ends its move 10 units away has arrived.
    // Reading the flag uses it up, which works because the list has one point and each pass tests
    // it once.
    const float within = firstCheck ? 1.0f : 16.0f;
    firstCheck = false;
    return DistanceSq(UnitPosition(), points[index]) < within * within;
}

eOrder* eBindPosition::MakeApproachOrder()
{
    Pather::Task::ePoint task(TargetPosition(), true);
    Pather::ePath path;
    // Null makes Advance fail the bind, so an unreachable point ends the order.
    if (!PlanWith(task, *GetUnit(), path))
        return nullptr;
    return eMove::Create(path, 0);
}

void eBindPosition::SaveProgress(eSDLWriter& writer) const
{
    writer.WriteInteger(firstCheck ? 1 : 0);
}

void eBindPosition::LoadProgress(eSDLReader& reader)
{
    firstCheck = reader.ReadInteger() != 0;
}

// ---- eBindHand

eBindHand* eBindHand::Create(const Vector3& point, float reachOfHand, float within)
{
    eBindHand* order = new eBindHand();
    order->target.SetPoint(point);
    order->handReach = reachOfHand;
    order->tolerance = within;
    return order;
}

float eBindHand::HandReach() const
{
    const bool lying = GetUnit()->GetChassis().GetCurrentPose() == 1;
    // For a hand reach of 40 and a radius of 16 this gives 64, or 88 in pose 1. The pose is read
    // at each call, so the circle changes with it.
    return handReach + UnitRadius() * (lying ? 3.0f : 1.5f);
}

void eBindHand::ComputeReach()
{
    reach = UnitSize() + 400.0f;
}

void eBindHand::CollectPoints()
{
    points.assign(1, TargetPosition());
}

bool eBindHand::IsAtPoint(size_t index)
{
    // The approach ends on the circle of HandReach; the extra unit lets a stop slightly outside it
    // count even with a tolerance of 0.
    return Vector2::Distance(UnitPosition(), points[index]) < HandReach() + tolerance + 1.0f;
}

// Solves for the fraction t of the way from a to b at which the segment crosses the circle. From
// (0, 0) to (100, 0) with the centre at (0, 0) and r = 25, the roots are -0.25 and 0.25, and t
// becomes 0.25. It returns false, with t untouched, for a segment without length or without a
// crossing.
bool eBindHand::IntersectCircle(const Vector2& a, const Vector2& b, const Vector2& centre, float r, float& t)
{
    const Vector2 d = b - a;
    const Vector2 f = a - centre;
    const float qa = Vector2::Dot(d, d);
    if (qa <= 0.0f)
        return false;
    const float qb = 2.0f * Vector2::Dot(f, d);
    const float qc = Vector2::Dot(f, f) - r * r;
    const float disc = qb * qb - 4.0f * qa * qc;
    if (disc < 0.0f)
        return false;
    const float root = std::sqrt(disc);
    const float t1 = (-qb - root) / (2.0f * qa);
    const float t2 = (-qb + root) / (2.0f * qa);
    // The larger root comes first: for a segment that starts inside the circle it is the way out,
    // which is what both callers look for.
    if (t2 >= 0.0f && t2 <= 1.0f) {
        t = t2;
        return true;
    }
    if (t1 >= 0.0f && t1 <= 1.0f) {
        t = t1;
        return true;
    }
    return false;
}

eOrder* eBindHand::MakeApproachOrder()
{
    eActor& unit = *GetUnit();
    const Vector2 t = TargetPosition();
    const Vector2 u = UnitPosition();
    const float h = HandReach();
    float along = 0.0f;
    // Runs from the target toward the unit, so the crossing is the place on the circle that faces
    // the unit. It finds none when the unit is already inside.
    if (IntersectCircle(t, u, t, h, along)) {
        const Vector2 q = t + (u - t) * along;
        Pather::eLineProbe probe(AgentOf(unit), u, q);
        const float cost = probe.Cost();
        // A straight walk may cost up to twice its length before the planner is asked for a way
        // round.
        if (cost < 2.0f * probe.Length()) {
            Pather::ePath path;
            probe.MakePath(cost, path);
            return eMove::Create(path, 0);
        }
    }
    Pather::Task::ePoint task(t, true);
    Pather::ePath path;
    if (!PlanWith(task, unit, path))
        return nullptr;
    // From the destination back toward the unit: drop the points inside the
    // hand's circle, the last one moved onto it.
    std::vector<Vector3>& p = path.points;
    const float h2 = h * h;
    // With a circle of 50 and points 0, 30 and 80 away from the target, the first is dropped, the
    // second is moved out to 50 on its way to the third, and the third stays.
    while (p.size() >= 2) {
        if (DistanceSq(p[0].XY(), t) >= h2)
            break;
        if (DistanceSq(p[1].XY(), t) >= h2) {
            float s = 0.0f;
            if (IntersectCircle(p[0].XY(), p[1].XY(), t, h, s))
                p[0] = p[0] + (p[1] - p[0]) * s;
            break;
        }
        p.erase(p.begin());
    }
    // The whole path lay inside the circle, so there is nothing to walk and the approach fails.
    if (p.size() < 2)
        return nullptr;
    return eMove::Create(path, 0);
}

void eBindHand::SaveFields(eSDLWriter& writer) const
{
    writer.WriteFloatExact(handReach);
    writer.WriteFloatExact(tolerance);
}

void eBindHand::LoadFields(eSDLReader& reader)
{
    handReach = reader.ReadFloat();
    tolerance = reader.ReadFloat();
}

// ---- eBindBone

eBindBone* eBindBone::Create(eEntity* entity, const eTag& prefix)
{
    eBindBone* order = new eBindBone();
    order->target.SetEntity(entity, eTag::Empty());
    order->boneName = prefix;
    return order;
}

eBind* eBindBone::CreateForExamine(eEntity* entity)
{
    std::vector<eBone*> found;
    // A missing entity gives a null skeleton and is not asked for one; like an entity without such
    // bones, it ends in the tight bind below.
    Entity::CollectBonesByPrefix(entity ? entity->GetSkeleton() : nullptr, "examine", found);
    if (!found.empty())
        return Create(entity, eTag("examine"));
    return eBindTight::Create(entity, 0, 0.0f);
}

void eBindBone::ComputeReach()
{
    reach = target.GetEntity() ? (UnitSize() + TargetSize()) * 3.0f : 0.0f;
}

void eBindBone::CollectPoints()
{
    points.clear();
    eEntity* entity = target.GetEntity();
    // The scratch list lives on between calls.
    Entity::CollectBonesByPrefix(entity ? entity->GetSkeleton() : nullptr, boneName.CStr(), bones);
    // Point i comes from bone i. MakeFinalOrder relies on this, so no bone may be skipped here.
    for (eBone* bone : bones)
        points.push_back(bone->GetWorldPosition().XY());
}

bool eBindBone::IsAtPoint(size_t index)
{
    // The unit must stand within 1 unit of the bone, as its pose has to fit the place.
    return DistanceSq(UnitPosition(), points[index]) < 1.0f;
}

eOrder* eBindBone::MakeApproachOrder()
{
    eActor& unit = *GetUnit();
    Pather::ePath best;
    // An index past the end means no bone has been reached by a path yet.
    size_t winner = points.size();
    for (size_t i = 0; i < points.size(); ++i) {
        Pather::Task::ePointExact task(points[i]);
        Pather::ePath path;
        if (!PlanWith(task, unit, path) || path.cost >= Pather::kImpassable)
            continue;
        // The cheapest path wins, and the earlier bone on a tie.
        if (winner == points.size() || path.cost < best.cost) {
            best = path;
            winner = i;
        }
    }
    if (winner == points.size())
        return nullptr;
    Pather::eLineProbe probe(AgentOf(unit), UnitPosition(), points[winner]);
    const float cost = probe.Cost();
    // The planned paths only choose the bone. If the direct line to it costs at most 1.5 times its
    // length, that is walked instead.
    if (1.5f * probe.Length() >= cost) {
        Pather::ePath path;
        probe.MakePath(cost, path);
        return eMove::Create(path, eMove::OptionNoEndTest);
    }
    return eMove::Create(best, 0);
}

eOrder* eBindBone::MakeFinalOrder(size_t index)
{
    // A bone at the target's own position asks for no turn.
    if (DistanceSq(points[index], TargetPosition()) < 1e-10f)
        return nullptr;
    if (index >= bones.size())
        return nullptr;
    const Matrix34& world = bones[index]->GetWorldMatrix();
    const Vector2 axis = Direction(Vector2(world.X.x, world.X.y));
    if (Vector2::Dot(axis, UnitForward()) >= 0.9f)
        return nullptr;
    // The rotation wants a point to look at, so one is set at the reach's distance along the
    // bone's X axis, at the unit's height. Once the unit faces within the 0.9 above, the next pass
    // returns null and the bind is done.
    const Vector2 at = UnitPosition() + axis * reach;
    return eRotate::Create(eTarget(Vector3(at.x, at.y, GetUnit()->GetPosition().z)), 0.0f);
}

void eBindBone::SaveFields(eSDLWriter& writer) const
{
    writer.WriteString(boneName.Str());
}

void eBindBone::LoadFields(eSDLReader& reader)
{
    boneName = eTag(reader.ReadString());
}

// ---- eBindVolume

eBindVolume* eBindVolume::Create(eEntity* entity, const eTag& volume)
{
    eBindVolume* order = new eBindVolume();
    order->target.SetEntity(entity, volume);
    return order;
}

bool eBindVolume::IsTargetLost() const
{
    // Replaces the base test: the entity alone is not enough, the named volume must exist on it as
    // well.
    return !target.GetEntity() || !target.GetVolume();
}

void eBindVolume::ComputeReach()
{
    reach = (UnitSize() + TargetSize()) * 4.0f;
    // A unit of size 20 keeps 40 units clear of the areas, has arrived within 40 of a point, and
    // finds points 40 apart. These three are saved, since a resumed bind skips this method.
    standOff = pointRadius = spacing = 2.0f * UnitSize();
}

// Lays a rectangle around the volume's outline seen from above, spreads points along its four
// sides and moves those too near an obstacle area away from it.
void eBindVolume::CollectPoints()
{
    points.clear();
    Entity::eVolume* volume = target.GetVolume();
    eGameEntity* entity = TargetEntity();
    if (!volume || !entity || !volume->GetShape())
        return;
    volume->UpdateWorldTransform();
    PointSet outline;
    volume->GetShape()->GetSurfacePoints(volume->GetWorldMatrix(), outline.points);
    if (outline.points.empty())
        return;
    outline.FitObb2(footprint, 9);
    Vector2 corners[4];
    footprint.GetCorners(corners);
    // A spacing of 0 would place points without end.
    const float step = std::max(spacing, 1.0f);
    // Each area gives a full round of points, kept clear of that area. With no such area the list
    // stays empty and Advance fails.
    for (const eGameEntity::eZone* zone : SwitchableZones(*entity)) {
        const auto& area = static_cast<const eBoundingArea&>(*zone->GetWorldShape());
        for (int k = 0; k < 4; ++k) {
            const Vector2 from = corners[k];
            const Vector2 to = corners[(k + 1) % 4];
            const float d = Vector2::Distance(from, to);
            const int n = int(d / step);
            // Half the remainder goes to each end. A side of 100 with a step of 40 has n = 2 and o
            // = 10, so its points lie at 10, 50 and 90; a side shorter than the step gets one in
            // its middle.
            const float o = (d - float(n) * step) * 0.5f;
            const Vector2 along = Direction(to - from);
            for (int j = 0; j <= n; ++j) {
                Vector2 p = from + along * (o + float(j) * step);
                Vector2 q, outward;
                // The distance is negative inside the area, so points within it are moved out too.
                if (NearestOnArea(area, p, q, outward) < standOff) {
                    if (outward.LengthSq() <= 0.00001f)
                        p = q + Vector2(1.0f, 0.0f);
                    else
                        p = q + outward * standOff;
                }
                points.push_back(p);
            }
        }
    }
}

bool eBindVolume::IsAtPoint(size_t index)
{
    return DistanceSq(UnitPosition(), points[index]) < pointRadius * pointRadius;
}

eOrder* eBindVolume::MakeApproachOrder()
{
    eActor& unit = *GetUnit();
    Pather::ePath best;
    bool found = false;
    for (const Vector2& point : points) {
        Pather::Task::ePoint task(point, false);
        Pather::ePath path;
        if (!PlanWith(task, unit, path))
            continue;
        // The squared distance against the radius itself: a tight test.
        if (DistanceSq(path.points.front().XY(), point) >= pointRadius)
            continue;
        // The cheapest of the paths that end near enough to their point is kept.
        if (!found || path.cost < best.cost) {
            best = path;
            found = true;
        }
    }
    return found ? eMove::Create(best, 0) : nullptr;
}

void eBindVolume::SaveProgress(eSDLWriter& writer) const
{
    writer.WriteFloatExact(standOff);
    writer.WriteFloatExact(pointRadius);
    writer.WriteFloatExact(spacing);
}

void eBindVolume::LoadProgress(eSDLReader& reader)
{
    standOff = reader.ReadFloat();
    pointRadius = reader.ReadFloat();
    spacing = reader.ReadFloat();
}

// ---- eBindForBoard

eBindForBoard* eBindForBoard::Create(eEntity* entity, const eTag& kind)
{
    eBindForBoard* order = new eBindForBoard();
    order->target.SetEntity(entity, eTag::Empty());
    order->placeKind = kind;
    return order;
}

// Climbs from the target through attached links to the topmost entity, whose doors are the ones to
// use. It stops below a carrier with a shared boarder; a missing target leaves the carrier null,
// which counts as lost.
void eBindForBoard::FindCarrier()
{
    eGameEntity* top = TargetEntity();
    while (top) {
        const Entity::ePlaceLink& link = top->GetPlaceLink();
        eGameEntity* up = link.GetCarrier();
        if (link.GetKind() != Entity::ePlaceLink::KindAttached || !up || up->GetBoarder().IsShared())
            break;
        top = up;
    }
    carrier = top;
}

void eBindForBoard::ComputeReach()
{
    reach = (UnitSize() + TargetSize()) * 3.0f;
    FindCarrier();
}

void eBindForBoard::OnResume()
{
    FindCarrier();
}

bool eBindForBoard::IsTargetLost() const
{
    return eBind::IsTargetLost() || !carrier.Get();
}

// Gives back all the unit may hold: its door and queue places at the carrier, and its reserved
// place at the target. Either entity may be gone already, so each is tested by itself.
void eBindForBoard::Release()
{
    eActor& unit = *GetUnit();
    if (eGameEntity* top = carrier.Get()) {
        top->GetBoarder().ReleaseDoor(unit);
        top->GetBoarder().RemoveFromDoorQueues(unit);
    }
    if (eGameEntity* entity = TargetEntity())
        if (!entity->GetBoarder().IsShared())
            entity->GetBoarder().ReleaseReservation(unit);
}

void eBindForBoard::OnStop()
{
    Release();
}

void eBindForBoard::CollectPoints()
{
    // Must come before the carrier is set anew below, or the door would be released at the wrong
    // entity. It also frees the place of the last pass, so the unit does not compete with itself.
    Release();
    points.clear();
    entries.clear();
    eGameEntity* entity = TargetEntity();
    if (!entity || entity->GetBoarder().IsShared())
        return;
    eActor& unit = *GetUnit();
    Entity::eBoarder& boarder = entity->GetBoarder();
    // From here on the place is held until the next Release, on the next pass or when the order
    // stops.
    const int place = boarder.ReservePlaceByName(unit, placeKind);
    if (place < 0)
        return;
    std::vector<eTag> names;
    if (!boarder.FindEntryDoors(unit, place, names))
        return;
    carrier = boarder.Root().GetOwner();
    eGameEntity* top = carrier.Get();
    if (!top)
        return;
    const Pather::eAgent agent = AgentOf(unit);
    const float r = agent.profile ? agent.profile->radius : 0.0f;
    // Candidates per ring: the entry itself, then 3, 5 and 7 spots at one, two and three times the
    // unit's radius.
    static const int kCandidates[4] = {1, 3, 5, 7};
    for (const eTag& name : names) {
        eBone* bone = top->GetSkeleton() ? top->GetSkeleton()->FindBone(name) : nullptr;
        if (!bone)
            continue;
        const Matrix34& world = bone->GetWorldMatrix();
        const Vector2 e = world.T.XY();
        const Vector2 out(-world.X.x, -world.X.y);
        bool placed = false;
        for (int k = 0; k < 4 && !placed; ++k) {
            const int count = kCandidates[k];
            for (int j = 0; j < count; ++j) {
                // Spreads a ring's spots over the half circle in front of the door, from -90 to 90
                // degrees. With 3 spots they lie at -90, 0 and 90; the max keeps the ring with a
                // single spot from dividing by zero.
                const float angle = float(j) * 3.14159265f / float(std::max(1, count - 1)) - 3.14159265f * 0.5f;
                const Vector2 o = out * (r * float(k));
                const float c = std::cos(angle), s = std::sin(angle);
                const Vector2 candidate = e + Vector2(o.x * c - o.y * s, o.x * s + o.y * c);
                // The first free spot is taken, nearest ring first. A door without one adds no
                // point.
                if (!Pather::IsBlocked(agent, candidate)) {
                    points.push_back(candidate);
                    // Pushed together with its point, so that one index names both the spot and
                    // its door.
                    entries.push_back(name);
                    placed = true;
                    break;
                }
            }
        }
    }
}

bool eBindForBoard::IsAtPoint(size_t index)
{
    const float within = UnitSize() + 32.0f;
    return DistanceSq(UnitPosition(), points[index]) < within * within;
}

eOrder* eBindForBoard::MakeApproachOrder()
{
    eActor& unit = *GetUnit();
    Pather::ePath best;
    size_t winner = points.size();
    for (size_t i = 0; i < points.size(); ++i) {
        Pather::Task::ePoint task(points[i], false);
        Pather::ePath path;
        if (!PlanWith(task, unit, path))
            continue;
        if (winner == points.size() || path.cost < best.cost) {
            best = path;
            winner = i;
        }
    }
    eGameEntity* top = carrier.Get();
    if (winner == points.size() || !top)
        return nullptr;
    // The unit queues only at the door it is going to, and only once a path there exists.
    top->GetBoarder().EnqueueAtDoor(unit, entries[winner]);
    return eMove::Create(best, 0);
}

eOrder* eBindForBoard::MakeFinalOrder(size_t index)
{
    eActor& unit = *GetUnit();
    eGameEntity* top = carrier.Get();
    if (!top || index >= entries.size())
        return nullptr;
    // When the door cannot be taken, a short wait of random length becomes the final child. After
    // it Advance collects the points again and retries, so the bind goes on instead of failing.
    if (!top->GetBoarder().OccupyDoor(unit, entries[index]))
        return eWait::Create(0.2f + XRnd::Fraction("rnd:o.bfb.gib") * 0.5f);
    const Vector2 at = UnitPosition();
    // Close to the spot on both axes only the turn toward the target is left, and null from it
    // completes the bind. Otherwise the unit first walks the last stretch straight.
    if (std::fabs(at.x - points[index].x) < 1.0f && std::fabs(at.y - points[index].y) < 1.0f)
        return BaseFinalOrder();
    Pather::eLineProbe probe(AgentOf(unit), at, points[index]);
    Pather::ePath path;
    probe.MakePath(probe.Cost(), path);
    return eMove::Create(path, eMove::OptionDirect);
}

void eBindForBoard::SaveFields(eSDLWriter& writer) const
{
    writer.WriteString(placeKind.Str());
}

void eBindForBoard::LoadFields(eSDLReader& reader)
{
    placeKind = eTag(reader.ReadString());
}

void RegisterBindOrders()
{
    // The factories make bare orders without a target; Load fills them in.
    eOrder::Register(g_bindForBoard, "eBindForBoard", []() -> eOrder* { return new eBindForBoard(); });
    eOrder::Register(g_bindBone, "eBindBone", []() -> eOrder* { return new eBindBone(); });
    eOrder::Register(g_bindTight, "eBindTight", []() -> eOrder* { return new eBindTight(); });
    eOrder::Register(g_bindVolume, "eBindVolume", []() -> eOrder* { return new eBindVolume(); });
    eOrder::Register(g_bindPosition, "eBindPosition", []() -> eOrder* { return new eBindPosition(); });
    eOrder::Register(g_bindHand, "eBindHand", []() -> eOrder* { return new eBindHand(); });
}

} // namespace Order
