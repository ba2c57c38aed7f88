#include "ai/orders/eMovementOrders.h"

#include "ai/paths/ePP_Prediction.h"
#include "core/XRnd.h"
#include "core/eCRC32.h"
#include "core/eErrors.h"
#include "core/eQuantControl.h"
#include "core/eWorldScale.h"
#include "data/eSDLLexer.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eGameEntity.h"
#include "geometry/eBoundingAreas.h"
#include "geometry/eDistance3.h"
#include "units/actor/eActor.h"
#include "units/actor/eFsm.h"
#include "units/chassis/eTrajectory.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace Order {

namespace {
eOrderRegistration g_moveTask;
eOrderRegistration g_rotate;
eOrderRegistration g_move;
eOrderRegistration g_moveSmooth;

using Core::kMetre;

bool NearZero(float v)
{
    return std::fabs(v) <= 0.00001f;
}

eActor* ActorOwner(eOrder& order)
{
    return dynamic_cast<eActor*>(order.GetOwner());
}

// The chassis accepts movement orders: it has a unit that can move and
// whose driver places can be manned.
bool AcceptsMovement(const Actor::eChassis& chassis)
{
    return chassis.IsPresent() && chassis.GetChassisType() != 0 && chassis.IsOnPath();
}

bool InMotion(const Actor::eChassis& chassis)
{
    return chassis.IsMoving() || (chassis.signals & (Actor::eChassis::SignalMoving | 0x3)) != 0;
}

// The pather path goal first, as the chassis builds from it.
std::vector<Vector2> RouteOf(const Pather::ePath& path)
{
    std::vector<Vector2> route;
    route.reserve(path.points.size());
    for (const Vector3& p : path.points)
        route.push_back(p.XY());
    return route;
}

bool PlanLeg(eActor& actor, const Vector2& from, const Vector2& to, Pather::ePath& out)
{
    Pather::eAgent agent;
    agent.SetEntity(&actor);
    agent.flags |= Pather::IgnoreDamaging | Pather::UseNetwork;
    Pather::Task::ePoint task(to, true);
    task.costLimit = Pather::kImpassable;
    out.Clear();
    return task.Plan(agent, out, from) && out.done && out.points.size() >= 2;
}

// A saved drive's number: not a number or infinite is an error naming the
// file, not a path the chassis cannot build.
float ReadFinite(eSDLReader& reader, const char* what)
{
    const float v = reader.ReadFloat();
    if (!std::isfinite(v))
        reader.RaiseError("eOrderMovement", __LINE__, std::string("bad ") + what + " in a saved move");
    return v;
}

void WritePath(eSDLWriter& writer, const Pather::ePath& path)
{
    writer.WriteFloatExact(path.cost);
    writer.WriteInteger(int32_t(path.points.size()));
    for (const Vector3& p : path.points) {
        writer.WriteFloatExact(p.x);
        writer.WriteFloatExact(p.y);
        writer.WriteFloatExact(p.z);
    }
}

// A path of `least` points or more; fewer, or more than any map holds, is
// an error naming the file.
void ReadPath(eSDLReader& reader, Pather::ePath& path, int32_t least)
{
    path.Clear();
    path.cost = reader.ReadFloat();
    const int32_t count = reader.ReadInteger();
    if (count < least || count > 100000)
        reader.RaiseError("eOrderMovement", __LINE__, "bad path point count " + std::to_string(count));
    path.points.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        Vector3 p;
        p.x = ReadFinite(reader, "path point");
        p.y = ReadFinite(reader, "path point");
        p.z = ReadFinite(reader, "path point");
        path.points.push_back(p);
    }
}

} // namespace

int ReportOfStatus(int status)
{
    static const int kReports[7] = {eOrder::Failed, eOrder::Failed, eOrder::Running, eOrder::Running,
                                    eOrder::Running, eOrder::Failed, eOrder::Done};
    if (status >= 0 && status < 7)
        return kReports[status];
    // The chassis's own working status past the table.
    return eOrder::Running;
}

// ---- eMove

eMove* eMove::Create(const Pather::ePath& path, int options)
{
    eMove* move = new eMove();
    move->m_path = path;
    move->m_options = options;
    move->m_startedOnce = 0;
    move->m_task.offset = Vector2(0.0f, 0.0f);
    return move;
}

eMove* eMove::CreateEscape(const Pather::eAgent& agent, int attempt)
{
    Vector2 free;
    if (!agent.entity || !Pather::FindFreePoint(agent, attempt, 7, free))
        return nullptr;
    Pather::ePath path;
    Pather::MakeDirectPath(agent, free, path);
    path.done = true;
    if (path.points.size() < 2)
        return nullptr;
    return Create(path, OptionDirect);
}

void eMove::OnOwnerSet()
{
    m_actor = ActorOwner(*this);
    RestoreSavedSignals();
}

// What the unit had reported of its motion at the save holds from the load
// on, not only from the move's next step: whatever reads it before that
// step (the stamina beat) reads what the unsaved game read.
void eMove::RestoreSavedSignals()
{
    if (IsWhereSaved())
        m_actor->GetChassis().sentSignals = m_savedSignals;
}

void eMove::Stop()
{
    // Loaded under way and stopped before its first step: it finishes as the
    // saved move would have (the unit's pather state idle, its move flag
    // off), and a later start fails as a finished move's does.
    if (m_resume && !HasFlag(FlagStarted) && IsWhereSaved()) {
        SetFlag(FlagStarted | FlagNeedsFinish, true);
        m_resume = false;
    }
    eSingleOrder::Stop();
}

bool eMove::IsWhereSaved() const
{
    if (!m_resume || !m_actor)
        return false;
    const Vector2 at = m_actor->GetPosition().XY();
    return std::fabs(at.x - m_savedAt.x) <= 0.01f && std::fabs(at.y - m_savedAt.y) <= 0.01f;
}

int eMove::CurrentSegment() const
{
    const Locomotion::Task* task = m_cursor.CurrentTask();
    return task ? task->GetRouteIndex() : 0;
}

bool eMove::BuildLocomotion()
{
    Actor::eChassis& chassis = m_actor->GetChassis();
    m_locomotion.clear();
    const std::vector<Vector2> route = RouteOf(m_path);
    const bool fromSteps = m_resume && m_stepsLoaded;
    if (fromSteps) {
        // The steps as they were built: a build now would see the world of
        // now (other units in the way, the strafe turn counted on), not that
        // of the start.
        m_locomotion = std::move(m_loadedSteps);
        m_loadedSteps.clear();
        m_stepsLoaded = false;
    } else if (m_resume) {
        // The path is built again as it was before the save: from the same
        // heading and place, its draws taken then on a generator of its own.
        const Vector2 facing = chassis.facing;
        chassis.facing = m_builtFacing;
        chassis.routeStart = &m_builtFrom;
        XRnd scratch;
        XRnd* was = XRnd::SetCurrent(&scratch);
        chassis.CreateLocomotionPath(route, m_locomotion, m_options & OptionDirect);
        XRnd::SetCurrent(was);
        chassis.routeStart = nullptr;
        chassis.facing = facing;
    } else {
        m_builtFacing = chassis.facing;
        m_builtFrom = m_actor->GetPosition().XY();
        chassis.CreateLocomotionPath(route, m_locomotion, m_options & OptionDirect);
    }
    if (m_locomotion.empty())
        return false;
    if (!fromSteps)
        m_locomotion.MarkStops();
    const Locomotion::PathCursor saved = m_cursor;
    m_cursor.Reset(m_locomotion);
    if (m_resume) {
        m_cursor.index = saved.index;
        m_cursor.t = saved.t;
        m_cursor.travelled = saved.travelled;
    }
    m_task.path = &m_locomotion;
    m_task.cursor = &m_cursor;
    if (m_resume)
        // The signals the unit had reported stay reported: no second start.
        chassis.sentSignals = m_savedSignals;
    return true;
}

int eMove::Start()
{
    if (m_startedOnce && !m_resume)
        return Failed;
    m_startedOnce = 1;
    if (!m_path.done || m_path.points.size() < 2)
        return Failed;
    Actor::eChassis& chassis = m_actor->GetChassis();
    if (!m_resume) {
        if (!m_actor->IsLinked())
            m_actor->GetCover().Release();
        if (Actor::eBrain* brain = m_actor->GetBrain())
            brain->ClearLookAt();
        m_nextCheck = m_holdSince = GetGameTime();
    }
    if (chassis.GetChassisType() == 4)
        m_options |= OptionDirect;
    chassis.patherState = m_resume ? m_resumeState : Actor::eChassis::PatherMoving;
    chassis.flags |= Actor::eChassis::FlagMoveOrder;
    SetFlag(FlagNeedsFinish, true);
    chassis.ClaimDriverPlaces(true);
    const bool built = BuildLocomotion();
    if (!built)
        return Failed;
    return Running;
}

int eMove::Drive(bool first)
{
    Actor::eChassis& chassis = m_actor->GetChassis();
    switch (chassis.patherState) {
    case Actor::eChassis::PatherMoving: {
        Pather::eAgent agent;
        agent.SetEntity(m_actor);
        const int32_t now = GetGameTime();
        if (now >= m_nextCheck) {
            const float u = XRnd::Fraction("rnd:o.move.uct");
            m_nextCheck = now + int32_t(1000.0f * (0.2f + 0.1f * u));
            chassis.InsertCollisionTrack(m_cursor);
            const bool exempt = (chassis.flags & Actor::eChassis::FlagNoBlockerWait) ||
                                m_actor->HasActorFlag(0x40000u);
            if (!exempt && Pather::ePredictionRegistry::Get().ShouldWait(*m_actor)) {
                chassis.patherState = Actor::eChassis::PatherBlocked;
                return Running;
            }
            if (!(m_options & OptionDirect)) {
                Locomotion::PathCursor ahead = m_cursor;
                float covered = 0.0f;
                Pather::eBlocker blocker;
                if (Pather::TrajectoryCostAhead(agent, ahead, chassis.probeDistance, covered, &blocker) >=
                    Pather::kImpassable)
                    return Failed;
                if (agent.profile && (agent.profile->flags & Pather::ProfileHuman) && !(m_options & OptionNoEndTest)) {
                    Locomotion::PathCursor end = m_cursor;
                    end.Advance(7.0f * kMetre);
                    Vector2 point;
                    if (end.IsAtEnd() && end.GetPoint(point)) {
                        Pather::eAgent strict = agent;
                        strict.flags |= Pather::AvoidHumans;
                        if (Pather::IsBlocked(strict, point))
                            return Failed;
                    }
                }
            }
        }
        const Vector3 before = m_actor->GetPosition();
        const int status =
            chassis.ExecuteMove(m_task, first ? Actor::PhaseBegin : Actor::PhaseContinue);
        if (agent.profile && (agent.profile->flags & Pather::ProfileHuman) && InMotion(chassis))
            Steer(before, m_actor->GetPosition());
        return ReportOfStatus(status);
    }
    case Actor::eChassis::PatherBlocked: {
        const int status = chassis.ExecuteMove(m_task, Actor::PhaseBlocked);
        if (InMotion(chassis))
            return Running;
        m_holdSince = GetGameTime();
        chassis.patherState = Actor::eChassis::PatherWaiting;
        chassis.StopMotion();
        chassis.InsertCollisionTrack(m_cursor);
        return ReportOfStatus(status);
    }
    case Actor::eChassis::PatherWaiting: {
        chassis.ExecuteMove(m_task, Actor::PhaseWait);
        const int32_t now = GetGameTime();
        if (now - m_holdSince > 300) {
            m_holdSince = m_nextCheck = now;
            Pather::ePredictionRegistry& registry = Pather::ePredictionRegistry::Get();
            registry.Refresh(*m_actor);
            if (!registry.ShouldWait(*m_actor))
                chassis.patherState = Actor::eChassis::PatherMoving;
        }
        return Running;
    }
    default:
        return Running;
    }
}

int eMove::Process(int phase)
{
    if (!m_actor)
        return Failed;
    Actor::eChassis& chassis = m_actor->GetChassis();
    if (phase == 2) {
        if (!chassis.IsPresent())
            return Done;
        chassis.ExecuteMove(m_task, Actor::PhaseEnd);
        if (chassis.flags & Actor::eChassis::FlagCollisionTrack)
            chassis.RemoveCollisionTrack();
        chassis.ClaimDriverPlaces(false);
        chassis.flags &= ~uint32_t(Actor::eChassis::FlagMoveOrder);
        chassis.patherState = Actor::eChassis::PatherIdle;
        return Done;
    }
    if (!chassis.IsPresent() || chassis.GetChassisType() == 0)
        return Failed;
    bool first = false;
    if (phase == 0) {
        if (m_resume && !IsWhereSaved()) {
            // A copy on another unit, or the unit moved since: it drives the
            // saved path afresh from where it stands.
            m_resume = false;
            m_startedOnce = 0;
            m_cursor = Locomotion::PathCursor();
            m_loadedSteps.clear();
            m_stepsLoaded = false;
        }
        const bool resumed = m_resume;
        const int started = Start();
        m_resume = false;
        if (started != Running)
            return started;
        first = !resumed;
    }
    return Drive(first);
}

bool eMove::Query(eOrderQuery& query) const
{
    if (query.kind == eOrderQuery::KindCountMoves) {
        eOrderQuery inner = query;
        inner.value = query.value + 1;
        const bool answer = eSingleOrder::Query(inner);
        query.value = inner.value;
        return answer;
    }
    if (query.kind != eOrderQuery::KindPath || !query.value)
        return eSingleOrder::Query(query);
    ePathAnswer& answer = *reinterpret_cast<ePathAnswer*>(query.value);
    // Start first for the asker; the planner stores the goal first.
    answer.path.clear();
    for (auto it = m_path.points.rbegin(); it != m_path.points.rend(); ++it)
        answer.path.push_back(it->XY());
    answer.segment = 0;
    answer.position = 0.0f;
    if (!m_actor || answer.path.size() < 2)
        return true;
    // The unit's place: its projection on the nearest segment.
    const Vector2 at = m_actor->GetPosition().XY();
    float best = -1.0f;
    for (size_t i = 0; i + 1 < answer.path.size(); ++i) {
        const Vector2 a = answer.path[i], b = answer.path[i + 1];
        const Vector2 d(b.x - a.x, b.y - a.y);
        const float length2 = d.x * d.x + d.y * d.y;
        float u = length2 > 0.0f ? ((at.x - a.x) * d.x + (at.y - a.y) * d.y) / length2 : 0.0f;
        u = std::clamp(u, 0.0f, 1.0f);
        const Vector2 p(a.x + d.x * u, a.y + d.y * u);
        const float dist = (p.x - at.x) * (p.x - at.x) + (p.y - at.y) * (p.y - at.y);
        if (best < 0.0f || dist < best) {
            best = dist;
            answer.segment = int32_t(i);
            answer.position = u * std::sqrt(length2);
        }
    }
    return true;
}

void eMove::DescribeDetails(std::string& text) const
{
    if (m_path.points.empty())
        return;
    const Vector3& goal = m_path.points.front();
    text += "(" + std::to_string(goal.x) + ", " + std::to_string(goal.y) + ")";
}

void eMove::WriteSyncState(eSyncer& syncer) const
{
    eSingleOrder::WriteSyncState(syncer);
    const int32_t words[4] = {m_cursor.index, m_nextCheck, m_holdSince, int32_t(m_path.points.size())};
    syncer.Add(words, sizeof words);
    const float values[4] = {m_cursor.t, m_cursor.travelled, m_task.offset.x, m_task.offset.y};
    syncer.Add(values, sizeof values);
}

void eMove::SaveProgress(eSDLWriter& writer) const
{
    writer.WriteInteger(m_options);
    writer.WriteInteger(m_nextCheck);
    writer.WriteInteger(m_holdSince);
    // Loaded and not stepped yet: what it was loaded with.
    const bool live = m_actor && !m_resume;
    // A move saved while another order drives the chassis (it was paused, or
    // an order ending this quant set the chassis idle) resumes as moving, as
    // its start would set it: the loader takes movement states only.
    int32_t state = live ? m_actor->GetChassis().patherState : m_resumeState;
    if (state < Actor::eChassis::PatherMoving || state > Actor::eChassis::PatherWaiting)
        state = Actor::eChassis::PatherMoving;
    writer.WriteInteger(state);
    writer.WriteFloatExact(m_task.offset.x);
    writer.WriteFloatExact(m_task.offset.y);
    writer.WriteFloatExact(m_builtFacing.x);
    writer.WriteFloatExact(m_builtFacing.y);
    writer.WriteFloatExact(m_builtFrom.x);
    writer.WriteFloatExact(m_builtFrom.y);
    writer.WriteInteger(m_cursor.index);
    writer.WriteFloatExact(m_cursor.t);
    writer.WriteFloatExact(m_cursor.travelled);
    writer.WriteInteger(live ? int32_t(m_actor->GetChassis().sentSignals) : int32_t(m_savedSignals));
    const Vector2 at = live ? m_actor->GetPosition().XY() : m_savedAt;
    writer.WriteFloatExact(at.x);
    writer.WriteFloatExact(at.y);
    WritePath(writer, m_path);
    WriteSteps(writer, live ? m_locomotion : m_loadedSteps);
}

// The built steps, after a word that no older save has there (they end
// with the path); none when a piece has no numbers to give.
void eMove::WriteSteps(eSDLWriter& writer, const Locomotion::Path& steps)
{
    if (steps.empty() || steps.size() > kMaxSteps)
        return;
    std::vector<float> values;
    for (const Locomotion::Task& task : steps.tasks) {
        if (!task.piece || task.piece->GetStateKind() == Trajectory::Basic::StateNone)
            return;
        // More than a load takes: built again at the load, as before.
        task.piece->GetState(values);
        if (values.size() > kMaxStepValues)
            return;
    }
    writer.WriteString(kStepsWord);
    writer.WriteInteger(int32_t(steps.size()));
    for (const Locomotion::Task& task : steps.tasks) {
        const Trajectory::Basic& piece = *task.piece;
        writer.WriteInteger(int32_t(task.flags));
        writer.WriteFloatExact(task.stopDistance);
        writer.WriteInteger(piece.GetStateKind());
        writer.WriteInteger(piece.mode);
        writer.WriteInteger(piece.movementTag);
        writer.WriteFloatExact(piece.length);
        piece.GetState(values);
        writer.WriteInteger(int32_t(values.size()));
        for (float v : values)
            writer.WriteFloatExact(v);
    }
}

bool eMove::ReadSteps(eSDLReader& reader, Locomotion::Path& steps)
{
    steps.clear();
    if (!reader.Peek(SDL::kString))
        return false;
    if (reader.ReadString() != kStepsWord)
        reader.RaiseError("eOrderMovement", __LINE__, "move progress: expected the built steps");
    const int32_t count = reader.ReadInteger();
    if (count < 1 || count > int32_t(kMaxSteps))
        reader.RaiseError("eOrderMovement", __LINE__, "bad step count " + std::to_string(count));
    std::vector<float> values;
    for (int32_t i = 0; i < count; ++i) {
        Locomotion::Task task;
        task.flags = reader.ReadUnsigned();
        task.stopDistance = ReadFinite(reader, "stop distance");
        if (task.stopDistance < 0.0f)
            reader.RaiseError("eOrderMovement", __LINE__,
                              "bad stop distance " + std::to_string(task.stopDistance) + " (negative) in a saved move");
        const int32_t kind = reader.ReadInteger();
        const int32_t mode = reader.ReadInteger();
        if (mode < Trajectory::Basic::ModeAlong || mode > Trajectory::Basic::ModeRight)
            reader.RaiseError("eOrderMovement", __LINE__, "bad step facing mode " + std::to_string(mode));
        const int32_t tag = reader.ReadInteger();
        const float length = ReadFinite(reader, "step length");
        if (length < 0.0f)
            reader.RaiseError("eOrderMovement", __LINE__,
                              "bad step length " + std::to_string(length) + " (negative) in a saved move");
        const int32_t size = reader.ReadInteger();
        if (size < 0 || size > int32_t(kMaxStepValues))
            reader.RaiseError("eOrderMovement", __LINE__, "bad step value count " + std::to_string(size));
        values.resize(size_t(size));
        for (float& v : values)
            v = ReadFinite(reader, "step value");
        task.piece = Trajectory::Basic::FromState(kind, values);
        if (!task.piece)
            reader.RaiseError("eOrderMovement", __LINE__,
                              "bad step kind " + std::to_string(kind) + " with " + std::to_string(size) + " values");
        task.piece->mode = mode;
        task.piece->movementTag = tag;
        task.piece->length = length;
        steps.tasks.push_back(std::move(task));
    }
    return true;
}

void eMove::LoadProgress(eSDLReader& reader)
{
    m_options = reader.ReadInteger();
    m_nextCheck = reader.ReadInteger();
    m_holdSince = reader.ReadInteger();
    m_resumeState = reader.ReadInteger();
    if (m_resumeState < Actor::eChassis::PatherMoving || m_resumeState > Actor::eChassis::PatherWaiting)
        reader.RaiseError("eOrderMovement", __LINE__, "bad movement state " + std::to_string(m_resumeState));
    m_task.offset.x = ReadFinite(reader, "avoidance offset");
    m_task.offset.y = ReadFinite(reader, "avoidance offset");
    m_builtFacing.x = ReadFinite(reader, "heading");
    m_builtFacing.y = ReadFinite(reader, "heading");
    m_builtFrom.x = ReadFinite(reader, "start point");
    m_builtFrom.y = ReadFinite(reader, "start point");
    m_cursor.index = reader.ReadInteger();
    if (m_cursor.index < 0)
        reader.RaiseError("eOrderMovement", __LINE__, "bad path piece " + std::to_string(m_cursor.index));
    m_cursor.t = ReadFinite(reader, "place on the path");
    m_cursor.travelled = ReadFinite(reader, "distance travelled");
    m_savedSignals = reader.ReadUnsigned();
    m_savedAt.x = ReadFinite(reader, "saved position");
    m_savedAt.y = ReadFinite(reader, "saved position");
    ReadPath(reader, m_path, 2);
    m_path.done = true;
    m_stepsLoaded = ReadSteps(reader, m_loadedSteps);
    m_startedOnce = 1;
    m_resume = true;
    RestoreSavedSignals();
}

void eMove::Save(eSDLWriter& writer) const
{
    // Under way, or loaded under way and not stepped yet.
    const bool underWay = HasFlag(FlagStarted) || m_resume;
    writer.WriteInteger(underWay ? 1 : 0);
    if (underWay) {
        SaveProgress(writer);
    } else {
        writer.WriteInteger(m_options);
        WritePath(writer, m_path);
    }
    WriteRetryState(writer, 0);
}

void eMove::Load(eSDLReader& reader)
{
    int64_t underWay = 0;
    if (!reader.ReadIntegerIn(0, 1, underWay))
        reader.RaiseError("eOrderMovement", __LINE__, "move progress flag is neither 0 nor 1");
    m_resume = false;
    m_startedOnce = 0;
    m_cursor = Locomotion::PathCursor();
    m_task.offset = Vector2(0.0f, 0.0f);
    m_loadedSteps.clear();
    m_stepsLoaded = false;
    if (underWay) {
        LoadProgress(reader);
    } else {
        m_options = reader.ReadInteger();
        // A blank move (as the registry makes it) has no points; it fails
        // at its start.
        ReadPath(reader, m_path, 0);
        m_path.done = m_path.points.size() >= 2;
    }
    ReadRetryState(reader);
}

void eMove::Steer(const Vector3& before, const Vector3& after)
{
    Pather::eAgent agent;
    agent.SetEntity(m_actor);
    const float r = agent.profile ? agent.profile->radius : 10.0f;
    const Vector2 own = after.XY();
    Vector2 s(0.0f, 0.0f);
    std::vector<eSpatialArea*> found;
    Pather::QueryObstacles(eBoundingCircle2(own, 2.0f * kMetre), found);
    const float period = float(eQuantControl::Instance().GetQuantPeriod());
    const Vector2 moved(after.x - before.x, after.y - before.y);
    const bool still = moved.x * moved.x + moved.y * moved.y <= 0.00001f;
    std::vector<const eGameEntity*> seen;
    for (eSpatialArea* area : found) {
        eGameEntity* entity = static_cast<eGameEntity*>(area->m_owner);
        if (!entity || entity == m_actor || std::find(seen.begin(), seen.end(), entity) != seen.end())
            continue;
        seen.push_back(entity);
        eActor* other = eActor::Cast(eEntity::AsHuman(entity));
        if (!other)
            continue;
        Actor::eChassis& theirs = other->GetChassis();
        const Vector2 at = other->GetPosition().XY();
        if (theirs.patherState == Actor::eChassis::PatherMoving) {
            Vector2 d(own.x - at.x, own.y - at.y);
            const float l = std::sqrt(d.x * d.x + d.y * d.y);
            Vector2 n = d;
            n.Normalize();
            s = Vector2(s.x + n.x * r / std::max(l, 0.1f), s.y + n.y * r / std::max(l, 0.1f));
            continue;
        }
        const Segment2 swept(before.XY(), after.XY());
        if (SegmentDistanceSquared2(swept, Segment2(at, at)) > (2.0f * r) * (2.0f * r))
            continue;
        Vector2 v;
        const Vector2 toOther(at.x - before.x, at.y - before.y);
        if (still) {
            v = toOther;
            v.Normalize();
        } else {
            Vector2 normal(-moved.y, moved.x);
            normal.Normalize();
            if (normal.x * toOther.x + normal.y * toOther.y < 0.0f)
                normal = Vector2(-normal.x, -normal.y);
            v = normal;
        }
        const Vector2 push(v.x * 0.02f * period, v.y * 0.02f * period);
        if (theirs.patherState == Actor::eChassis::PatherIdle && !other->GetCover().HoldsPlace()) {
            const Matrix34& placement = other->GetPlacement();
            const bool a = push.x * placement.Y.x + push.y * placement.Y.y < 0.0f;
            const bool b = moved.x * placement.X.x + moved.y * placement.X.y >= 0.0f;
            if (other->HasFsm())
                other->GetFsm().Request(2, eTag(a != b ? "step-aside-right" : "step-aside-left"), 2, "none");
            Pather::eAgent theirAgent;
            theirAgent.SetEntity(other);
            const Vector2 to(at.x + push.x, at.y + push.y);
            if (!Pather::IsBlocked(theirAgent, to)) {
                const Vector3 p(to.x, to.y, 0.0f);
                other->SetTransform(&p, nullptr);
            }
        }
        m_task.offset = Vector2(m_task.offset.x - push.x, m_task.offset.y - push.y);
    }
    Vector2& o = m_task.offset;
    float m = std::sqrt(o.x * o.x + o.y * o.y);
    Vector2 t(1.0f, 0.0f);
    if (m * m > 0.00001f)
        t = Vector2(o.x / m, o.y / m);
    else
        m = 0.0f;
    if (m > 0.6f * kMetre) {
        s = Vector2(s.x - t.x, s.y - t.y);
    } else {
        const float k = -std::sqrt(m / 12.0f);
        s = Vector2(s.x + t.x * k, s.y + t.y * k);
    }
    const float s2 = s.x * s.x + s.y * s.y;
    if (s2 > 16.0f) {
        const float f = 4.0f / std::sqrt(s2);
        s = Vector2(s.x * f, s.y * f);
    }
    o = Vector2(o.x + s.x * 0.02f * period, o.y + s.y * 0.02f * period);
    const float length = std::sqrt(o.x * o.x + o.y * o.y);
    if (length > 1.2f * kMetre)
        o = Vector2(o.x * 24.0f / length, o.y * 24.0f / length);
}

// ---- eMoveTask

eMoveTask::eMoveTask()
{
    MakePointTask(Vector2(0.0f, 0.0f));
}

eMoveTask::~eMoveTask() noexcept(false)
{
    // A loaded drive that never went on (the game unloaded first) still
    // holds its unstarted child.
    if (GetChild())
        DropChild();
}

void eMoveTask::MakePointTask(const Vector2& point)
{
    auto task = std::make_unique<Pather::Task::ePoint>(point, true);
    task->costLimit = Pather::kImpassable;
    m_task = std::move(task);
}

eMoveTask* eMoveTask::Create(const Vector2& point)
{
    if (NearZero(point.x) && NearZero(point.y))
        Core::LogWarning("eOrderMovement", __LINE__, "Moving to zero bug!");
    eMoveTask* order = new eMoveTask();
    order->MakePointTask(point);
    return order;
}

eMoveTask* eMoveTask::CreateInArea(const eBoundingArea& area)
{
    eMoveTask* order = new eMoveTask();
    order->m_task = std::make_unique<Pather::Task::eAreaInside>(area);
    return order;
}

namespace {
// The circle a task into a round area walks into; null for any other task.
const eBoundingCircle2* InsideCircle(const Pather::Task::eGeneric* task)
{
    const auto* inside = dynamic_cast<const Pather::Task::eAreaInside*>(task);
    if (!inside || inside->Area().GetType() != BoundingType::Circle2)
        return nullptr;
    return static_cast<const eBoundingCircle2*>(&inside->Area());
}
} // namespace

bool eMoveTask::IsRegistered() const
{
    // A walk into a circle is saved too: a soldier searching an area,
    // loaded mid-walk, would stand still with his order lost.
    return (dynamic_cast<const Pather::Task::ePoint*>(m_task.get()) != nullptr || InsideCircle(m_task.get())) &&
           eSingleOrder::IsRegistered();
}

void eMoveTask::OnOwnerSet()
{
    m_actor = ActorOwner(*this);
}

Vector2 eMoveTask::GetTarget() const
{
    Vector2 target(0.0f, 0.0f);
    if (m_task)
        m_task->GetTargetPoint(target);
    return target;
}

int eMoveTask::Plan()
{
    Actor::eChassis& chassis = m_actor->GetChassis();
    chassis.ClaimDriverPlaces(true);
    SetFlag(FlagNeedsFinish, true);
    m_state = StateNone;
    DropChild();
    if (!chassis.CanMove() || !m_task)
        return Failed;
    Pather::eAgent agent;
    agent.SetEntity(m_actor);
    agent.flags |= Pather::IgnoreDamaging | Pather::UseNetwork;
    const Vector2 at = m_actor->GetPosition().XY();
    if (Pather::IsBlocked(agent, at)) {
        m_state = StateEscaping;
        if (m_escapes > kMaxEscapes)
            return Failed;
        const int attempt = m_escapes++;
        if (eMove* escape = eMove::CreateEscape(agent, attempt))
            SetChild(escape);
        return Running;
    }
    m_escapes = 0;
    Pather::eAgent fresh;
    fresh.SetEntity(m_actor);
    fresh.flags |= Pather::IgnoreDamaging | Pather::UseNetwork;
    Pather::ePath path;
    path.Clear();
    if (!m_task->Plan(fresh, path, at) || !path.done)
        return Failed;
    m_plannedFrom = at;
    m_state = StateDriving;
    SetChild(eMove::Create(path, 0));
    return Running;
}

// Loaded under way and stopped before it stepped again (its unit killed in
// the first quant after the load): it finishes as the started one of the
// unsaved game does, so the brain no longer counts its unit as moving.
void eMoveTask::Stop()
{
    if (!HasFlag(FlagStarted) && m_resume) {
        m_resume = false;
        Process(2);
        DropChild();
    }
    eSingleOrder::Stop();
}

int eMoveTask::Process(int phase)
{
    if (!m_actor)
        return Failed;
    Actor::eChassis& chassis = m_actor->GetChassis();
    Actor::eBrain* brain = m_actor->GetBrain();
    if (phase == 2) {
        chassis.ClaimDriverPlaces(false);
        // The squad and the brain see the unit arrive or give up.
        if (brain)
            brain->flags &= ~uint32_t(Actor::eBrain::FlagMoving);
        return Done;
    }
    if (phase == 0 && brain) {
        brain->destination = GetTarget();
        brain->flags |= Actor::eBrain::FlagMoving;
    }
    if (!chassis.IsPresent()) {
        // No chassis of its own (a squad's member without legs): the order
        // only keeps the brain's goal while the brain is moving.
        return brain && (brain->flags & Actor::eBrain::FlagMoving) ? Running : Done;
    }
    if (phase == 0) {
        if (!AcceptsMovement(chassis)) {
            m_resume = false;
            DropChild();
            return Failed;
        }
        SetFlag(FlagNeedsFinish, true);
        const eMove* loaded = dynamic_cast<const eMove*>(GetChild());
        if (m_resume && loaded && (loaded->IsWhereSaved() || !loaded->IsUnderWay())) {
            // A loaded drive goes on: its child starts from its saved
            // progress, or, planned and not stepped at the save, afresh.
            m_resume = false;
            chassis.ClaimDriverPlaces(true);
        } else if (m_resume && !GetChild() && m_state == StateEscaping) {
            // Saved between two escapes (the last one done, or none found):
            // the next is planned below and runs from the next quant, as in
            // the unsaved game, not planned and run at once as a fresh start.
            m_resume = false;
            chassis.ClaimDriverPlaces(true);
        } else {
            m_resume = false;
            const int planned = Plan();
            if (planned != Running)
                return planned;
        }
    }
    int result = Done;
    if (GetChild()) {
        const int child = GetChild()->Execute();
        if (child == Running)
            return Running;
        DropChild();
        result = child;
    }
    switch (m_state) {
    case StateEscaping:
        return Plan();
    case StateDriving: {
        if (result != Failed)
            return result;
        const Vector2 at = m_actor->GetPosition().XY();
        if (NearZero(at.x - m_plannedFrom.x) && NearZero(at.y - m_plannedFrom.y))
            return Failed;
        return Plan();
    }
    default:
        return result;
    }
}

bool eMoveTask::Query(eOrderQuery& query) const
{
    if (query.kind == eOrderQuery::KindPath && query.value) {
        if (GetChild() && GetChild()->Query(query))
            return true;
        // Not driving yet (a squad's kept task): the straight way there.
        ePathAnswer& answer = *reinterpret_cast<ePathAnswer*>(query.value);
        const Vector2 from = m_actor ? m_actor->GetPosition().XY() : GetTarget();
        answer.path = {from, GetTarget()};
        answer.segment = 0;
        answer.position = 0.0f;
        return true;
    }
    if (GetChild() && query.kind == eOrderQuery::KindCountMoves)
        return GetChild()->Query(query);
    return eSingleOrder::Query(query);
}

void eMoveTask::DescribeDetails(std::string& text) const
{
    const Vector2 target = GetTarget();
    text += "(" + std::to_string(target.x) + ", " + std::to_string(target.y) + ")";
}

void eMoveTask::WriteSyncState(eSyncer& syncer) const
{
    eSingleOrder::WriteSyncState(syncer);
    const Vector2 target = GetTarget();
    const float values[4] = {target.x, target.y, m_plannedFrom.x, m_plannedFrom.y};
    syncer.Add(values, sizeof values);
    const int32_t words[2] = {m_state, m_escapes};
    syncer.Add(words, sizeof words);
    if (GetChild())
        GetChild()->WriteSyncState(syncer);
}

int32_t eMoveTask::ReadEscapes(eSDLReader& reader)
{
    int64_t escapes = 0;
    if (!reader.ReadIntegerIn(0, kMaxEscapes + 1, escapes))
        reader.RaiseError("eOrderMovement", __LINE__,
                          "move task escape count " + std::to_string(escapes) + " is outside 0.." +
                              std::to_string(kMaxEscapes + 1));
    return int32_t(escapes);
}

void eMoveTask::Load(eSDLReader& reader)
{
    Vector2 point;
    point.x = reader.ReadFloat();
    point.y = reader.ReadFloat();
    if (NearZero(point.x) && NearZero(point.y))
        Core::LogWarning("eOrderMovement", __LINE__, "loaded zero movetask");
    bool worded = reader.Peek(SDL::kString);
    std::string word = worded ? reader.ReadString() : std::string();
    if (worded && word == kInsideWord) {
        // Into the circle about the point.
        const float radius = reader.ReadFloat();
        if (!(radius > 0.0f && radius < 1.0e9f))
            reader.RaiseError("eOrderMovement", __LINE__, "move task: bad area radius");
        m_task = std::make_unique<Pather::Task::eAreaInside>(eBoundingCircle2(point, radius));
        worded = reader.Peek(SDL::kString);
        word = worded ? reader.ReadString() : std::string();
    } else if (!m_task || dynamic_cast<const Pather::Task::ePoint*>(m_task.get())) {
        // A task into an area (made by its owner before the load) keeps its area.
        MakePointTask(point);
    }
    m_resume = false;
    m_escapes = 0;
    if (worded) {
        // Between two tries (a failed one waiting its retry): the escapes
        // counted so far, which the next try's escape radius grows from.
        if (word != kEscapesWord)
            reader.RaiseError("eOrderMovement", __LINE__, "move task: expected the escape count");
        m_escapes = ReadEscapes(reader);
    }
    if (!reader.Peek(SDL::kNumber)) {
        ReadRetryState(reader);
        return;
    }
    // The drive in progress: state, escapes, where it was planned from and
    // the child's progress.
    m_state = reader.ReadInteger();
    if (m_state < StateNone || m_state > StateDriving)
        reader.RaiseError("eOrderMovement", __LINE__, "bad move task state " + std::to_string(m_state));
    m_escapes = ReadEscapes(reader);
    m_plannedFrom.x = reader.ReadFloat();
    m_plannedFrom.y = reader.ReadFloat();
    // 1: the child's progress; 2: a child planned and not stepped yet, in
    // its own form, so it starts when stepped as it would have unsaved;
    // 3: stopped between two runs (its unit taken off by something more
    // urgent): no child, and its next start plans afresh from the escapes
    // counted so far, as the unsaved one does.
    int64_t hasChild = 0;
    if (!reader.ReadIntegerIn(0, 3, hasChild))
        reader.RaiseError("eOrderMovement", __LINE__, "move task child flag is not 0, 1, 2 or 3");
    if (hasChild == 3) {
        ReadRetryState(reader);
        return;
    }
    if (hasChild) {
        eMove* move = new eMove();
        if (hasChild == 1)
            move->LoadProgress(reader);
        else
            move->Load(reader);
        SetChild(move);
    }
    // Loaded under way, with or without a child: saved again before it
    // steps, it keeps its progress (the escapes counted so far among it).
    m_resume = true;
    ReadRetryState(reader);
}

void eMoveTask::Save(eSDLWriter& writer) const
{
    const Vector2 target = GetTarget();
    writer.WriteFloatExact(target.x);
    writer.WriteFloatExact(target.y);
    if (const eBoundingCircle2* circle = InsideCircle(m_task.get())) {
        writer.WriteString(kInsideWord);
        writer.WriteFloatExact(circle->radius);
    }
    const eMove* move = dynamic_cast<const eMove*>(GetChild());
    // Under way, or loaded under way and not stepped yet.
    const bool underWay = (HasFlag(FlagStarted) || m_resume) && m_state != StateNone;
    // Between two tries with no state the count alone; stopped in a state
    // (below) the count goes with the state.
    if (!underWay && m_state == StateNone && m_escapes != 0) {
        writer.WriteString(kEscapesWord);
        writer.WriteInteger(m_escapes);
    }
    if (underWay) {
        writer.WriteInteger(m_state);
        writer.WriteInteger(m_escapes);
        writer.WriteFloatExact(m_plannedFrom.x);
        writer.WriteFloatExact(m_plannedFrom.y);
        const bool moving = move && move->IsUnderWay();
        writer.WriteInteger(move ? (moving ? 1 : 2) : 0);
        if (moving)
            move->SaveProgress(writer);
        else if (move)
            move->Save(writer);
    } else if (!HasFlag(FlagStarted) && m_state != StateNone) {
        writer.WriteInteger(m_state);
        writer.WriteInteger(m_escapes);
        writer.WriteFloatExact(m_plannedFrom.x);
        writer.WriteFloatExact(m_plannedFrom.y);
        writer.WriteInteger(3);
    }
    WriteRetryState(writer, 0);
}

// ---- eMoveSmooth

eMoveSmooth* eMoveSmooth::Create(const Vector2& first, const Vector2& second, const Vector2& third)
{
    eMoveSmooth* order = new eMoveSmooth();
    order->waypoints[0] = first;
    order->waypoints[1] = second;
    order->waypoints[2] = third;
    return order;
}

void eMoveSmooth::OnOwnerSet()
{
    m_actor = ActorOwner(*this);
}

eMoveSmooth::~eMoveSmooth() noexcept(false)
{
    // A loaded drive that never went on still holds its unstarted child.
    if (GetChild())
        DropChild();
}

int eMoveSmooth::Process(int phase)
{
    if (!m_actor)
        return Failed;
    if (phase == 2)
        return Done;
    if (phase == 0 && m_resume) {
        // A loaded drive goes on from its saved progress when the unit
        // stands where it was saved; otherwise it plans again.
        m_resume = false;
        const eMove* loaded = dynamic_cast<const eMove*>(GetChild());
        if (loaded && loaded->IsWhereSaved())
            phase = 1;
        else
            DropChild();
    }
    if (phase == 0) {
        if (!m_actor->GetChassis().CanMove())
            return Failed;
        Pather::ePath path;
        if (!PlanLeg(*m_actor, m_actor->GetPosition().XY(), waypoints[0], path))
            return Failed;
        path.DropDuplicates();
        firstLegSegments = int32_t(path.points.size()) - 1;
        if (path.points.size() >= 2 && path.points[0].x == path.points[1].x && path.points[0].y == path.points[1].y)
            --firstLegSegments;
        Pather::ePath leg;
        if (PlanLeg(*m_actor, path.points.front().XY(), waypoints[1], leg)) {
            path.Chain(leg);
            if (PlanLeg(*m_actor, waypoints[1], waypoints[2], leg))
                path.Chain(leg);
        }
        path.DropDuplicates();
        SetChild(eMove::Create(path, 0));
    }
    const eMove* move = dynamic_cast<const eMove*>(GetChild());
    if (!move)
        return Done;
    const int result = GetChild()->Execute();
    if (result == Running) {
        if (move->CurrentSegment() >= firstLegSegments) {
            DropChild();
            return Done;
        }
        return Running;
    }
    DropChild();
    return result == Failed ? Failed : Done;
}

bool eMoveSmooth::Query(eOrderQuery& query) const
{
    if (GetChild() && (query.kind == eOrderQuery::KindPath || query.kind == eOrderQuery::KindCountMoves))
        return GetChild()->Query(query);
    return eSingleOrder::Query(query);
}

void eMoveSmooth::WriteSyncState(eSyncer& syncer) const
{
    eSingleOrder::WriteSyncState(syncer);
    const float values[6] = {waypoints[0].x, waypoints[0].y, waypoints[1].x,
                             waypoints[1].y, waypoints[2].x, waypoints[2].y};
    syncer.Add(values, sizeof values);
    syncer.Add(&firstLegSegments, sizeof firstLegSegments);
    if (GetChild())
        GetChild()->WriteSyncState(syncer);
}

void eMoveSmooth::Save(eSDLWriter& writer) const
{
    for (const Vector2& w : waypoints) {
        writer.WriteFloatExact(w.x);
        writer.WriteFloatExact(w.y);
    }
    const eMove* move = dynamic_cast<const eMove*>(GetChild());
    if ((HasFlag(FlagStarted) || m_resume) && move) {
        writer.WriteInteger(firstLegSegments);
        move->SaveProgress(writer);
    }
    WriteRetryState(writer, 0);
}

void eMoveSmooth::Load(eSDLReader& reader)
{
    for (Vector2& w : waypoints) {
        w.x = reader.ReadFloat();
        w.y = reader.ReadFloat();
    }
    DropChild();
    m_resume = false;
    firstLegSegments = 0;
    if (reader.Peek(SDL::kNumber)) {
        firstLegSegments = reader.ReadInteger();
        if (firstLegSegments < 0)
            reader.RaiseError("eOrderMovement", __LINE__,
                              "bad first leg length " + std::to_string(firstLegSegments));
        eMove* move = new eMove();
        SetChild(move);
        move->LoadProgress(reader);
        m_resume = true;
    }
    ReadRetryState(reader);
}

// ---- eRotate

eRotate* eRotate::Create(const eTarget& given, float within)
{
    eRotate* order = new eRotate();
    order->target = given;
    order->tolerance = within;
    return order;
}

void eRotate::OnOwnerSet()
{
    m_actor = ActorOwner(*this);
}

int eRotate::Process(int phase)
{
    loadedTarget.Link(target);
    if (!m_actor)
        return Failed;
    Actor::eChassis& chassis = m_actor->GetChassis();
    if (!chassis.IsPresent() || chassis.GetChassisType() == 0)
        return phase == 2 ? Done : Failed;
    if (phase == 0) {
        SetFlag(FlagNeedsFinish, true);
        chassis.patherState = Actor::eChassis::PatherRotating;
        m_task = Actor::eRotateTask();
        m_task.animation = turnAnimation != 0;
    }
    m_task.aimPoint = target.GetAimPoint();
    m_task.tolerance = tolerance;
    const int mode = phase == 0 ? Actor::PhaseBegin : phase == 1 ? Actor::PhaseContinue : Actor::PhaseEnd;
    const int status = chassis.ExecuteRotate(m_task, mode);
    if (phase == 0)
        turnAnimation = m_task.animation ? 1 : 0;
    if (phase == 2) {
        chassis.patherState = Actor::eChassis::PatherIdle;
        return Done;
    }
    return ReportOfStatus(status);
}

void eRotate::WriteSyncState(eSyncer& syncer) const
{
    eSingleOrder::WriteSyncState(syncer);
    loadedTarget.WriteSyncState(syncer, target);
}

void eRotate::Load(eSDLReader& reader)
{
    target.Read(reader, loadedTarget.id, loadedTarget.volume);
    loadedTarget.Await(target);
    turnAnimation = reader.ReadOptionalBool() ? 1 : 0;
    tolerance = reader.ReadFloat();
    // A dropped target's point: the turn goes on toward it.
    target.ReadLastPoint(reader);
}

void eRotate::Save(eSDLWriter& writer) const
{
    // No target is written as its kind, so the fields after it keep their places.
    if (target.IsNone() && loadedTarget.id != 0xffff) {
        writer.WriteInteger(eTarget::TypeActor);
        writer.WriteInteger(int32_t(loadedTarget.id));
        writer.WriteString(loadedTarget.volume.Str());
    } else if (target.IsNone()) {
        writer.WriteInteger(eTarget::TypeNone);
    } else {
        target.Write(writer);
    }
    writer.WriteInteger(turnAnimation);
    writer.WriteFloatExact(tolerance);
    target.WriteLastPoint(writer);
}

void RegisterMovementOrders()
{
    eOrder::Register(g_moveTask, "eMoveTask", []() -> eOrder* { return new eMoveTask(); });
    eOrder::Register(g_rotate, "eRotate", []() -> eOrder* { return new eRotate(); });
    // A move given on its own is saved too, so a loaded game drives on as
    // the unsaved one.
    eOrder::Register(g_move, "eMove", []() -> eOrder* { return new eMove(); });
    eOrder::Register(g_moveSmooth, "eMoveSmooth", []() -> eOrder* { return new eMoveSmooth(); });
}

} // namespace Order
