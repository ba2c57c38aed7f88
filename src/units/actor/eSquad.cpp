/*
 * Groups actors into squads that share a commander, a formation target, a waypoint route and an
 * enemy target, and holds the squads in one registry. QuantAll walks the registry and runs each
 * squad's Step, which replaces a lost commander, reads the members' state, moves the formation and
 * drives the route through MoveTo. Calls into brains and actors can change the members or end the
 * squad, so Snapshot hands out soft links and m_doomed tells a running step to stop. Load and Save
 * carry squads as text blocks, with LinkListed joining members whose actors appear later.
 * RegisterSquadModule must run before any text is read or written, as it fills the keyword list.
 */
#include "units/actor/eSquad.h"
#include "units/eOrder.h"

#include "core/eCRC32.h"
#include "core/eEventDispatcher.h"
#include "core/eMainLoop.h"
#include "core/eQuantControl.h"
#include "data/eDDABinders.h"
#include "data/eSDLKeyword.h"
#include "data/eSDLKeywordScope.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/physics/ePlacement.h"
#include "scene/eSceneIds.h"
#include "scene/eSceneState.h"
#include "units/actor/eActor.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponry.h"
#include "units/extenders/eVitalityExtender.h"

#include <algorithm>
#include <cmath>

namespace Actor {

namespace {

enum eKeyword : int32_t {
    KW_Squad = 277,
    KW_Name,
    KW_Id,
    KW_UserId,
    KW_Actors,
    KW_Task,
    KW_Move,
    KW_MovePosition,
    KW_Commander,
    KW_Placer,
    KW_Range,
    KW_Min,
    KW_Max,
    KW_Radius,
    KW_CommanderAhead,
    KW_Auto,
    KW_Waypoint,
    KW_WaypointExecuted,
    KW_Target,
};
// The order must match eKeyword, since RegisterSquadModule gives entry i the value KW_Squad + i:
// "UserId" at index 3 becomes 280, which is KW_UserId.
constexpr const char* kKeywordNames[] = {"Squad",     "Name",   "Id",       "UserId",         "Actors", "Task",
                                         "Move",      "MovePosition",       "Commander",      "Placer", "Range",
                                         "Min",       "Max",    "Radius",   "CommanderAhead", "Auto",   "Waypoint",
                                         "WaypointExecuted", "Target"};
eSDLKeyword* g_keywords = nullptr;
eSDLKeyword g_keywordNodes[std::size(kKeywordNames)];

// Slots of destroyed squads hold null until the outermost QuantAll ends, so whoever walks the list
// has to test each entry.
std::vector<eSquad*> g_squads;
// The id the next registered squad takes. LoadAll moves it past the largest id in use and
// DestroyAll starts it again at 0.
int32_t g_nextId = 0;
// Set when the registry gains or loses a squad; QuantAll turns any number of such changes into one
// kEventChanged.
bool g_dirty = false;
// Set while QuantAll walks the registry: entries are nulled, never erased.
int g_walking = 0;

// Distances and formation points are measured on the ground plane, so height is dropped here.
Vector2 Ground(const eActor& actor)
{
    const Vector3& p = actor.GetPosition();
    return Vector2(p.x, p.y);
}

bool HasKindTag(const eActor& actor, const char* tag)
{
    return actor.HasGeneric() && actor.GetGeneric().props.Contains(eTag(tag));
}

bool IsDeadOrSenseless(const eActor& actor)
{
    // An actor without a vitality extender counts as neither dead nor senseless.
    const eVitalityExtender* vitality = eVitalityExtender::OfEntity(&actor);
    return vitality && (vitality->IsDead() || vitality->IsSenseless());
}

bool IsVitalityDead(const eActor& actor)
{
    const eVitalityExtender* vitality = eVitalityExtender::OfEntity(&actor);
    return vitality && vitality->IsDead();
}

void SetWaypointFlag(eBrain& brain, bool on)
{
    brain.flags = on ? (brain.flags | eBrain::FlagWaypointRoute) : (brain.flags & ~uint32_t(eBrain::FlagWaypointRoute));
}

// Reached through ActorServices().leaveSquad while the module is registered. An actor with no
// brain or no squad is left alone.
void LeaveSquad(eActor& actor)
{
    if (eSquad* squad = eSquad::OfActor(actor))
        squad->RemoveMember(actor);
}

} // namespace

// ---- life

eSquad::eSquad()
{
    // The network game's spacing; this build plays on one machine only.
    if (Core::IsMultiplayerGame()) {
        distanceMin = 4.0f;
        distanceMax = 6.0f;
        radius = 12.0f;
        commanderAhead = -4.0f;
    }
}

eSquad::~eSquad()
{
    // The slot is nulled, not erased, because QuantAll may be walking the registry by index. A
    // squad that was not registered, or that Destroy has already taken out, is not found and
    // raises no change event.
    const auto found = std::find(g_squads.begin(), g_squads.end(), this);
    if (found != g_squads.end()) {
        *found = nullptr;
        g_dirty = true;
    }
    Dissolve();
    // Stop, run inside Dissolve, has already dropped the task; this call catches one that was set
    // while the members were being released.
    DropMoveTask();
}

void eSquad::Register()
{
    g_squads.push_back(this);
    // For a squad read from text this id is provisional: an Id block replaces it in Load.
    id = g_nextId++;
    g_dirty = true;
}

eSquad* eSquad::CreateRegistered()
{
    eSquad* squad = new eSquad();
    squad->Register();
    return squad;
}

// Deletes at once unless a Quant of this squad is on the stack, in which case Quant deletes it on
// the way out. Either way the caller must treat the pointer as gone.
void eSquad::Destroy(eSquad* squad)
{
    if (!squad)
        return;
    if (squad->m_stepDepth == 0) {
        delete squad;
        return;
    }
    // In its own step: nothing finds it from now on, and its members are
    // free; the step sees the mark and the squad goes when it returns.
    if (squad->m_doomed)
        return;
    // Marked before Dissolve, whose calls into the actors may lead back here; the repeated call
    // then ends at the check above.
    squad->m_doomed = true;
    const auto found = std::find(g_squads.begin(), g_squads.end(), squad);
    if (found != g_squads.end()) {
        *found = nullptr;
        g_dirty = true;
    }
    squad->Dissolve();
    squad->DropMoveTask();
}

void eSquad::Describe()
{
    DDA::PropertyBool("autoPlacer", autoPlacer);
    DDA::PropertyFloat("distanceMin", distanceMin);
    DDA::PropertyFloat("distanceMax", distanceMax);
    DDA::PropertyFloat("radius", radius);
    DDA::PropertyFloat("commanderAhead", commanderAhead);
}

// ---- the registry

size_t eSquad::Count()
{
    // Counts live squads, so it is no bound for GetByIndex: with slots {A, null, B} it gives 2,
    // while index 1 yields null and index 2 yields B.
    return size_t(std::count_if(g_squads.begin(), g_squads.end(), [](const eSquad* s) { return s != nullptr; }));
}

int32_t eSquad::NextId()
{
    return g_nextId;
}

eSquad* eSquad::GetByIndex(int index)
{
    return index >= 0 && size_t(index) < g_squads.size() ? g_squads[size_t(index)] : nullptr;
}

eSquad* eSquad::FindByName(const eTag& name)
{
    // Unnamed squads hold an empty tag, so an empty name would otherwise match the first of them.
    if (name.IsEmpty())
        return nullptr;
    for (eSquad* squad : g_squads)
        if (squad && squad->name == name)
            return squad;
    return nullptr;
}

eSquad* eSquad::FindById(int32_t value)
{
    for (eSquad* squad : g_squads)
        if (squad && squad->id == value)
            return squad;
    return nullptr;
}

// The first match in registry order wins; nothing here keeps user ids unique.
eSquad* eSquad::FindByUserId(int32_t value)
{
    for (eSquad* squad : g_squads)
        if (squad && squad->userId == value)
            return squad;
    return nullptr;
}

eSquad* eSquad::FindByCommander(const eActor* actor)
{
    for (eSquad* squad : g_squads)
        if (squad && squad->commander == actor)
            return squad;
    return nullptr;
}

eSquad* eSquad::FindPlayerSquad(int player)
{
    // The flag's index is looked up once for the whole walk. A squad is then judged by its first
    // member alone: that one's player, control setting and "select" flag.
    const int select = eActor::FindAbleFlag(eTag("select"));
    for (eSquad* squad : g_squads) {
        if (!squad || squad->members.empty())
            continue;
        const eActor* first = squad->members.front().actor;
        if (first->GetPlayer() == player && first->GetBrain() && first->GetBrain()->ControlSetting() == 1 &&
            first->HasFlag(select))
            return squad;
    }
    return nullptr;
}

// Relies on the brain's back pointer. A member without a brain is listed in members but gives null
// here, while IsMember still finds it.
eSquad* eSquad::OfActor(const eActor& actor)
{
    return actor.GetBrain() ? actor.GetBrain()->squad : nullptr;
}

// Answers with a squad only when the units are its whole membership: three units out of a squad of
// five give null, all five give the squad. The test compares sizes, so the units must be distinct.
eSquad* eSquad::FindCommonSquad(const std::vector<eActor*>& units, bool allowSingle, size_t minimum)
{
    // A lone unit answers with whatever squad it is in, however large, or with null.
    if (allowSingle && units.size() == 1 && units.front() && units.front()->GetBrain())
        return OfActor(*units.front());
    // The first unit that has a squad sets the candidate; the second loop then demands that every
    // unit is in it, and a null unit fails the match.
    eSquad* common = nullptr;
    for (eActor* unit : units)
        if (unit && (common = OfActor(*unit)) != nullptr)
            break;
    if (!common)
        return nullptr;
    for (eActor* unit : units)
        if (!unit || OfActor(*unit) != common)
            return nullptr;
    if (units.size() < minimum || units.size() != common->members.size())
        return nullptr;
    return common;
}

eSquad* eSquad::Create(const std::vector<eActor*>& units, bool allowSingle, size_t minimum)
{
    // An existing squad is reused before anything is built. This lookup has its own minimum of
    // two; the caller's minimum applies to the eligible units of a new squad.
    if (eSquad* found = FindCommonSquad(units, allowSingle, 2))
        return found;
    const size_t eligible = size_t(std::count_if(units.begin(), units.end(), &IsEligibleMember));
    if (eligible < minimum)
        return nullptr;
    eSquad* squad = CreateRegistered();
    // Ineligible units are passed over and do not fail the call: four units with one dead and a
    // minimum of 2 give a squad of three. AddMember takes each unit out of its former squad.
    for (eActor* unit : units)
        if (IsEligibleMember(unit))
            squad->AddMember(*unit);
    return squad;
}

void eSquad::QuantAll()
{
    ++g_walking;
    // Squads made during the walk wait for the next quant.
    const size_t count = g_squads.size();
    // The count is fixed, but DestroyAll can empty the registry in the middle of the walk, so the
    // current size is tested on every turn as well.
    for (size_t i = 0; i < count && i < g_squads.size(); ++i) {
        eSquad* squad = g_squads[i];
        // False from Quant means that the squad is deleted or about to be, so its pointer is not
        // touched again.
        if (!squad || !squad->Quant())
            continue;
        // An empty squad that has a name stays, as FindByName can still hand it out. The
        // destructor nulls the slot of a deleted one.
        if (squad->members.empty() && squad->name.IsEmpty())
            delete squad;
    }
    // With nested walks only the outermost one compacts the list, since erasing would shift the
    // indices of those still running.
    --g_walking;
    if (g_walking == 0)
        std::erase(g_squads, nullptr);
    if (g_dirty) {
        // Lowered before sending, so that a listener who makes or destroys a squad raises it again
        // for a later event.
        g_dirty = false;
        eEventMessage(kEventChanged).Send();
    }
}

void eSquad::DestroyAll()
{
    std::vector<eSquad*> all;
    // With the list moved out first, the destructors find no slot of theirs and the loop runs over
    // a vector that they do not touch. Null entries are ignored by Destroy, and a squad inside its
    // own step is only marked.
    all.swap(g_squads);
    for (eSquad* squad : all)
        Destroy(squad);
    // A walk in progress finds the registry empty; squads made by the
    // destruction itself stay.
    g_nextId = 0;
    g_dirty = false;
}

// ---- membership

bool eSquad::IsEligibleMember(const eActor* actor)
{
    // The null test comes first, so lists with gaps can be passed in. The same rule decides who
    // may join through Create and, in Step, whether the commander can go on leading.
    return actor && !actor->IsInactive() && !actor->IsDead() && actor->IsOperatable() && !IsDeadOrSenseless(*actor) &&
           actor->GetPlaceLink().GetKind() != Entity::ePlaceLink::KindPlace;
}

bool eSquad::IsVehicle(const eActor& actor)
{
    return HasKindTag(actor, "vehicle");
}

bool eSquad::IsMember(const eActor* actor) const
{
    return actor && std::any_of(members.begin(), members.end(), [actor](const eMember& m) { return m.actor == actor; });
}

void eSquad::AddMember(eActor& actor, uint32_t flags)
{
    // Keeps one entry per actor: adding a member again changes nothing, not even its flags.
    if (actor.IsFinalized() || IsMember(&actor))
        return;
    if (eBrain* brain = actor.GetBrain()) {
        // The former squad must let go before SetSquad(this), because its RemoveMember sets the
        // brain's squad to null.
        if (brain->squad != this) {
            // A unit belongs to one squad at a time.
            if (brain->squad)
                brain->squad->RemoveMember(actor);
            brain->SetSquad(this);
        }
        if (Scene::GetRunMode() != Scene::RunOther)
            brain->flags |= eBrain::FlagMayLeave;
    }
    // Subscribes the squad to the actor's events, which arrive in OnDelivery; 7 includes the bit 4
    // tested there. RemoveMember takes the subscription back.
    actor.Add(7, this);
    // Newcomers go to the end, and the order matters: GetPlayer and FindPlayerSquad ask the first
    // member, and ChooseCommander takes the first eligible one.
    members.push_back({flags, &actor});
    membersChanged = true;
}

void eSquad::RemoveMember(eActor& actor)
{
    const auto found =
        std::find_if(members.begin(), members.end(), [&actor](const eMember& m) { return m.actor == &actor; });
    if (found == members.end())
        return;
    // The squad is compared so that a brain which already points to another squad keeps it.
    if (eBrain* brain = actor.GetBrain(); brain && brain->squad == this)
        brain->SetSquad(nullptr);
    actor.Remove(this);
    members.erase(found);
    if (commanderAtMove == &actor)
        commanderAtMove = nullptr;
    // No successor is chosen here. The flag makes the next Step look for one, which also tells
    // this squad from one that simply has no commander. Whether the lost commander was selected is
    // kept so that ChooseCommander can pass the selection on.
    if (commander == &actor) {
        SetCommander(nullptr);
        oldCommanderSelected = actor.HasActorFlag(eActor::FlagSelected);
        commanderLost = true;
    }
}

void eSquad::RemoveAllMembers()
{
    // RemoveMember erases the entry, so taking the last one each time ends the loop without
    // shifting the others.
    while (!members.empty())
        RemoveMember(*members.back().actor);
}

// For loops whose calls may change the members. A link reads null once its actor is gone, but an
// actor can also have left the squad meanwhile, so callers test IsMember as well.
std::vector<SoftLink<eActor>> eSquad::Snapshot() const
{
    std::vector<SoftLink<eActor>> links;
    links.reserve(members.size());
    for (const eMember& member : members)
        links.emplace_back(member.actor);
    return links;
}

void eSquad::SetCommander(eActor* actor)
{
    target.Clear();
    // 0xffff stands for no id waiting; otherwise Step could still link a target read from the text
    // over the one just cleared.
    loadedTarget.id = 0xffff;
    // A destroyed unit cannot join, so it cannot lead either.
    if (actor && actor->IsFinalized())
        actor = nullptr;
    commander = actor;
    if (actor) {
        // All three points start on the commander, so Step sees no offset and leaves the formation
        // alone until the heading moves away.
        placedTarget = targetPoint = commanderPoint = Ground(*actor);
        // A commander is a member too. If it is one already, this does nothing.
        AddMember(*actor);
        if (Scene::GetRunMode() != Scene::RunOther)
            for (const eMember& member : members)
                if (eBrain* brain = member.actor->GetBrain())
                    brain->flags |= eBrain::FlagMayLeave;
    }
    for (const SoftLink<eActor>& link : Snapshot())
        if (eActor* member = link.Get(); member && IsMember(member))
            member->SendMessage(eActor::MsgRefreshMarker);
}

void eSquad::ChooseCommander()
{
    // Takes the first eligible member in list order. With nobody eligible the commander stays as
    // it is, which Step has to allow for.
    eActor* chosen = nullptr;
    for (const eMember& member : members)
        if (IsEligibleMember(member.actor)) {
            chosen = member.actor;
            break;
        }
    if (!chosen)
        return;
    SoftLink<eActor> held(chosen);
    SetCommander(chosen);
    // SetCommander sends messages to the members, and those can end the squad, destroy the actor
    // or name another commander, so all three are checked before the actor is used.
    if (m_doomed || !held.Get() || commander != chosen)
        return;
    const int player = chosen->GetPlayer();
    // The selection passes on only if the old commander had it and the player has no other actor
    // selected, so a choice made in the meantime is not disturbed.
    if (oldCommanderSelected && eActor::IsControllableBy(chosen, player) && Scene::NoSelectedActorOf(player))
        chosen->SetSelected(true);
}

void eSquad::OnDelivery(const Entity::Delivery::eEvent& event)
{
    eActor* actor = event.sender ? eActor::Cast(static_cast<eGameEntity*>(event.sender)) : nullptr;
    if (!actor || !IsMember(actor))
        return;
    // A vehicle leaves as soon as it cannot be operated, whether or not it counts as dead. It is
    // deselected first, and the soft link guards against that call destroying it.
    if (IsVehicle(*actor) && !actor->IsOperatable()) {
        SoftLink<eActor> held(actor);
        if (actor->HasActorFlag(eActor::FlagSelected))
            actor->SetSelected(false);
        if (held.Get())
            RemoveMember(*actor);
        return;
    }
    // Only death or bit 4 removes a member here. One that is merely senseless stays, though it
    // cannot lead.
    if ((event.mask & 4) || IsVitalityDead(*actor))
        RemoveMember(*actor);
}

int eSquad::GetPlayer() const
{
    return members.empty() ? eActor::kNoPlayer : members.front().actor->GetPlayer();
}

void eSquad::Dissolve()
{
    // Without its name the squad can no longer be found by it, and once empty it is one that
    // QuantAll deletes.
    name = eTag();
    // Has to come before the members leave, since it stops them through the member list.
    Stop();
    RemoveAllMembers();
}

// ---- orders and movement

Vector2 eSquad::Centroid() const
{
    Vector2 sum(0.0f, 0.0f);
    for (const eMember& member : members) {
        const Vector2 p = Ground(*member.actor);
        sum.x += p.x;
        sum.y += p.y;
    }
    // An empty squad divides by 1 and gives (0, 0).
    const float n = members.empty() ? 1.0f : float(members.size());
    return Vector2(sum.x / n, sum.y / n);
}

void eSquad::MoveTo(const Vector2& point)
{
    // A new move cancels the flag that SetFollowFlag sets; Stop does the same.
    for (const eMember& member : members)
        if (eBrain* brain = member.actor->GetBrain())
            brain->flags &= ~uint32_t(eBrain::FlagStayInCover);
    // Stored even when nobody can move yet, so that Step can send a new commander to the same
    // place and Save can write it.
    moving = true;
    movePosition = point;
    if (members.empty())
        return;
    const bool route = waypoint.HasCurrent();
    // With a commander only he gets the order; the formation for the others is placed from Step.
    // commanderAtMove records who was sent, and Step issues the route move again when that differs
    // from the commander.
    if (commander) {
        commanderAtMove = commander;
        SoftLink<eActor> held(commander);
        if (eBrain* brain = commander->GetBrain()) {
            brain->GoTo(point);
            // GoTo may destroy the actor or give it another brain, so the flag is set only if the
            // same brain is still there.
            if (held.Get() && held->GetBrain() == brain)
                SetWaypointFlag(*brain, route);
        }
        return;
    }
    static ePoints layout;
    LayOutFree(layout);
    // Each member goes to the target plus its offset from the middle of the layout. Layout x
    // values 0, 2 and 4 have their centre at 2, so a target x of 10 gives 8, 10 and 12.
    Vector2 centre(0.0f, 0.0f);
    for (const ePoint& p : layout) {
        centre.x += p.x;
        centre.y += p.y;
    }
    centre.x /= float(layout.size());
    centre.y /= float(layout.size());
    // The offsets first: the brains' calls may change the members.
    std::vector<Vector2> spots;
    for (const ePoint& p : layout)
        spots.emplace_back(point.x + p.x - centre.x, point.y + p.y - centre.y);
    // Link i takes spot i, so the layout needs one point per member, in member order. A member
    // that leaves during the loop is skipped without moving the others' spots.
    const std::vector<SoftLink<eActor>> links = Snapshot();
    for (size_t i = 0; i < links.size() && !m_doomed; ++i) {
        eActor* member = links[i].Get();
        eBrain* brain = member && IsMember(member) ? member->GetBrain() : nullptr;
        if (!brain)
            continue;
        brain->GoTo(spots[i]);
        if (links[i].Get() && links[i]->GetBrain() == brain)
            SetWaypointFlag(*brain, route);
    }
}

void eSquad::MoveToPoint(const Vector2& point)
{
    // A direct order ends the route. MoveTo alone keeps it, which is what MoveToWaypoint needs.
    waypoint.Reset();
    MoveTo(point);
}

void eSquad::SetWaypoint(const std::string& waypointName)
{
    // Has to come first, because it resets the waypoint that the next line sets.
    Stop();
    waypoint.PointAt(waypointName);
    waypointExecuted = false;
    MoveToWaypoint();
}

void eSquad::MoveToWaypoint()
{
    // Also the end of a route: when Next leaves no current point, the waypoint is reset here.
    if (!waypoint.HasCurrent()) {
        waypoint.Reset();
        return;
    }
    if (waypoint.hold)
        return;
    MoveTo(waypoint.Position());
}

void eSquad::OnWaypointReached()
{
    // Step comes here on every quant while the squad counts as arrived, and the flag keeps the
    // script from starting twice. A script that sets hold keeps the squad here; once hold is
    // cleared, a later step goes on to the next point.
    if (!waypointExecuted) {
        waypointExecuted = true;
        waypoint.StartScript(*this);
        if (m_doomed)
            return;
    }
    if (!waypoint.hold && waypoint.HasCurrent()) {
        waypointExecuted = false;
        waypoint.Next(commander);
        MoveToWaypoint();
    }
}

void eSquad::Stop()
{
    waypoint.Reset();
    DropMoveTask();
    for (const eMember& member : members)
        if (eBrain* brain = member.actor->GetBrain())
            brain->flags &= ~uint32_t(eBrain::FlagStayInCover);
    // A halted squad takes its present middle as the move position, so the old goal is not kept.
    // The test also leaves a position alone when the squad was standing.
    if (moving) {
        moving = false;
        movePosition = Centroid();
    }
    for (const SoftLink<eActor>& link : Snapshot()) {
        eActor* member = link.Get();
        eBrain* brain = member && IsMember(member) ? member->GetBrain() : nullptr;
        if (!brain)
            continue;
        brain->Stop();
        // Sent only if the actor and its brain survived the stop.
        if (link.Get() && link->GetBrain() == brain)
            brain->SendStateEvent(6);
    }
}

void eSquad::StopAll()
{
    Stop();
    for (const SoftLink<eActor>& link : Snapshot())
        if (eActor* member = link.Get(); member && IsMember(member) && member->GetBrain())
            member->GetBrain()->Reset(kResetMask);
}

void eSquad::Regroup()
{
    Stop();
    // The commander is reset at once. The others follow in Step's timed part, where
    // reorderRequested also forces a new placement, and the timer's due time is pulled in for
    // that.
    if (commander && commander->GetBrain())
        commander->GetBrain()->Reset(kResetMask);
    stepTimer.PullDue(50);
    reorderRequested = true;
}

// The squad takes ownership of the order and ends the one before; null just ends it.
void eSquad::SetMoveTask(eOrder* order)
{
    DropMoveTask();
    moveTask = order;
    // The task's end is where a move re-issued without it heads.
    Order::ePathAnswer path;
    eOrderQuery query;
    query.kind = eOrderQuery::KindPath;
    query.value = reinterpret_cast<intptr_t>(&path);
    // The query writes into the path through the address passed in value. If it fails or the path
    // is empty, the old move position stands.
    if (order && order->Query(query) && !path.path.empty())
        movePosition = path.path.back();
}

void eSquad::DropMoveTask()
{
    // Detached before Stop, so that a call coming back here finds no task and cannot delete it
    // twice.
    eOrder* task = moveTask;
    moveTask = nullptr;
    if (task) {
        task->Stop();
        delete task;
    }
}

void eSquad::SetTarget(const eTarget& given)
{
    target = given;
    loadedTarget.id = 0xffff;
    // Every call starts the time anew. Step calls this while a weapon fired by hand has a target,
    // so the countdown in effect begins when that ends.
    targetExpiry = GetGameTime() + kTargetTime;
}

// -1 leaves a mode as it is: (-1, 2) changes only the second. Brain and chassis each keep their
// own copy, and a member may lack either.
void eSquad::SetMemberModes(int a, int b)
{
    for (const eMember& member : members) {
        eBrain* brain = member.actor->GetBrain();
        eChassis& chassis = member.actor->GetChassis();
        if (a != -1) {
            if (brain)
                brain->SetMode(eBrain::kModeAShift, a);
            if (chassis.IsPresent())
                chassis.movementMode = a;
        }
        if (b != -1) {
            if (brain)
                brain->SetMode(eBrain::kModeBShift, b);
            if (chassis.IsPresent())
                chassis.SetMovementType(b);
        }
    }
}

void eSquad::SetMoveMode(int mode)
{
    for (const eMember& member : members)
        if (eBrain* brain = member.actor->GetBrain())
            brain->SetMoveMode(mode);
}

void eSquad::SetFollowFlag(bool on)
{
    // The flag lasts until the next MoveTo or Stop, which both clear it.
    for (const eMember& member : members)
        if (eBrain* brain = member.actor->GetBrain())
            brain->flags = on ? (brain->flags | eBrain::FlagStayInCover) : (brain->flags & ~uint32_t(eBrain::FlagStayInCover));
}

void eSquad::RefreshMarkers()
{
    for (const SoftLink<eActor>& link : Snapshot())
        if (eActor* member = link.Get(); member && IsMember(member))
            member->SendMessage(eActor::MsgRefreshMarker);
}

void eSquad::UpdateTarget()
{
    if (!commander)
        return;
    Order::ePathAnswer answer;
    eOrderQuery query;
    query.kind = eOrderQuery::KindPath;
    query.value = reinterpret_cast<intptr_t>(&answer);
    // Without a path to follow the squad heads for where the commander stands.
    if (!commander->QueryOrder(query)) {
        targetPoint = commanderPoint = Ground(*commander);
        return;
    }
    // A copy is advanced, so that the original answer still gives the commander's own point on the
    // path while the copy gives the one ahead.
    Order::ePathAnswer ahead = answer;
    ahead.Advance(4.0f * kWorldScale);
    targetPoint = ahead.Evaluate();
    commanderPoint = answer.Evaluate();
}

// ---- the step

bool eSquad::Quant()
{
    // The depth tells Destroy that a step is on the stack. In a nested call a doomed squad
    // survives until the outermost Quant returns; false tells the caller to leave the pointer
    // alone.
    ++m_stepDepth;
    Step();
    --m_stepDepth;
    if (m_doomed && m_stepDepth == 0) {
        delete this;
        return false;
    }
    return !m_doomed;
}

void eSquad::Step()
{
    // Tried on every step, so a target read from the text can still be joined to its entity after
    // the load.
    loadedTarget.Link(target);
    // 1. A new commander when the one there is can no longer lead or left.
    if ((commander && !IsEligibleMember(commander)) || (!commander && commanderLost)) {
        // Lowered before the search: if the commander has left and nobody is eligible, later steps
        // do not search again until another commander is lost.
        commanderLost = false;
        ChooseCommander();
        oldCommanderSelected = false;
        if (m_doomed)
            return;
        if (commander) {
            if (moveTask) {
                if (IsEligibleMember(commander)) {
                    // Mode flags 5 reset the commander, and that reset drops
                    // a commander's kept task: hold it aside meanwhile, so
                    // that only the commander running out of orders ends it.
                    eOrder* kept = moveTask;
                    moveTask = nullptr;
                    eActor::OrderMode mode;
                    mode.flags = 5;
                    // The commander gets a copy, so the order held by the squad is not the one his
                    // brain runs and ends.
                    commander->AddOrder(kept->Clone(), mode);
                    // If the squad was ended or given another task during AddOrder, the one set
                    // aside has no owner left and is disposed of here.
                    if (m_doomed || moveTask) {
                        kept->Stop();
                        delete kept;
                    } else
                        moveTask = kept;
                } else {
                    // Nobody was eligible, so the unfit commander still stands and his task ends.
                    DropMoveTask();
                }
            } else if (moving) {
                // No task to hand over, but the squad was on its way: the new commander is sent to
                // the stored position.
                MoveTo(movePosition);
            }
            if (m_doomed)
                return;
        }
    }
    // 2. The task is over once the commander has nothing left to do.
    if (commander && moveTask && commander->GetBrain() && !commander->GetBrain()->GetCurrentOrder() &&
        commander->GetBrain()->TimedCount() == 0)
        DropMoveTask();
    // 3. What the members do.
    moving = false;
    // Both flags are rebuilt from the brains on every step, so a moving flag set by MoveTo holds
    // only while some member's brain reports moving.
    memberFlag17 = false;
    for (const eMember& member : members) {
        // A weapon fired by hand shares its target with the squad.
        const Weapon::eWeaponry& weaponry = member.actor->GetWeaponry();
        // If several members fire by hand, the last one in list order sets the target.
        if (weaponry.IsManual())
            if (const eWeapon* weapon = weaponry.GetCurrentWeapon(); weapon && weapon->HasTarget())
                SetTarget(weapon->GetTarget());
        if (const eBrain* brain = member.actor->GetBrain()) {
            if (brain->flags & eBrain::FlagMoving)
                moving = true;
            if (brain->flags & eBrain::FlagSquadReport)
                memberFlag17 = true;
        }
    }
    // 4. The 300 ms step: a re-order, then where the squad is heading.
    bool forced = false;
    if (stepTimer.TickPeriodic(float(kStepPeriod) / 1000.0f)) {
        if (reorderRequested) {
            // The commander is left out because Regroup has already reset him.
            for (const SoftLink<eActor>& link : Snapshot())
                if (eActor* member = link.Get(); member && member != commander && IsMember(member) && member->GetBrain())
                    member->GetBrain()->Reset(kResetMask);
            if (m_doomed)
                return;
            reorderRequested = false;
            forced = true;
        }
        if (commander)
            UpdateTarget();
    }
    // 5. The formation follows a target that moved on.
    if (commander) {
        const float dx = targetPoint.x - placedTarget.x, dy = targetPoint.y - placedTarget.y;
        // Squared lengths are compared, so no root is needed. A forced step places the formation
        // even if the heading has not moved.
        if (dx * dx + dy * dy > 3.0f * kWorldScale * 3.0f * kWorldScale || forced) {
            // The formation goes only 80 % of the way. If kWorldScale were 1, an offset of (4, 0)
            // would pass, as 16 > 9, and move the placed target by 3.2; the 0.8 left lies below
            // the threshold, so the formation is not placed again at once.
            placedTarget.x += 0.8f * dx;
            placedTarget.y += 0.8f * dy;
            Place();
            if (m_doomed)
                return;
        }
    }
    // 6. The waypoint route.
    if (waypoint.HasCurrent()) {
        // A newcomer or a new commander has not had the order for this leg, so it is issued again
        // before any arrival is judged.
        if (membersChanged || commander != commanderAtMove) {
            MoveToWaypoint();
        } else {
            bool reached = false;
            const Vector2 centre = waypoint.Position();
            const float r = waypoint.Radius();
            const auto within = [&](const eActor& actor) {
                const Vector2 p = Ground(actor);
                return (p.x - centre.x) * (p.x - centre.x) + (p.y - centre.y) * (p.y - centre.y) <= r * r;
            };
            if (commander) {
                const eBrain* brain = commander->GetBrain();
                // A commander who has stopped short of the radius counts as arrived too, so the
                // route does not hang on a point he cannot reach.
                reached = !(brain && (brain->flags & eBrain::FlagMoving)) || within(*commander);
            } else {
                // Without a commander each member must be inside the radius or standing still.
                // With three of five inside, one halted elsewhere and one walking, the count is 4
                // and the squad waits; at the last waypoint a single member inside is enough.
                size_t counted = 0;
                bool someWithin = false;
                for (const eMember& member : members) {
                    const eBrain* brain = member.actor->GetBrain();
                    const bool in = within(*member.actor);
                    someWithin = someWithin || in;
                    if (!(brain && (brain->flags & eBrain::FlagMoving)) || in)
                        ++counted;
                }
                if (!waypoint.HasNext() && someWithin)
                    reached = true;
                if (counted == members.size()) {
                    // The others may be inside but still walking, so they are stopped before the
                    // waypoint is handled.
                    for (const SoftLink<eActor>& link : Snapshot())
                        if (eActor* member = link.Get(); member && IsMember(member) && member->GetBrain())
                            member->GetBrain()->Stop();
                    reached = true;
                }
            }
            if (reached && !m_doomed)
                OnWaypointReached();
        }
        if (m_doomed)
            return;
    }
    // 7. The shared target lasts 2 s.
    if (targetExpiry != 0 && GetGameTime() >= targetExpiry) {
        // 0 means that no expiry is pending.
        targetExpiry = 0;
        target.Clear();
    }
    // 8.
    membersChanged = false;
}

// ---- text

void eSquad::Load(eSDLReader& reader)
{
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        const int32_t keyword = reader.Peek(SDL::kKeyword) ? reader.ReadKeyword() : 0;
        // "beat" is no registered keyword, so it arrives as an identifier.
        if (keyword == 0 && reader.Peek(SDL::kIdentifier)) {
            if (reader.ReadIdentifier(true) != "beat")
                reader.RaiseError("eActorSquad", __LINE__, "unexpected token");
            // An absolute deadline goes back in as it was written, unlike the target, which is
            // saved as time left.
            stepTimer.SetDeadline(reader.ReadInteger());
            reader.ReadBlockEnd();
            continue;
        }
        switch (keyword) {
        case KW_Name:
            name = eTag(reader.ReadString());
            break;
        case KW_Id:
            id = reader.ReadInteger();
            break;
        case KW_UserId:
            userId = reader.ReadInteger();
            break;
        case KW_Actors:
            while (reader.Peek(SDL::kNumber)) {
                uint16_t stored = Scene::ReadStoredId(reader, 0, "squad member");
                Scene::RemapActorId(stored);
                eActor* actor = stored ? Scene::FindActorById(stored) : nullptr;
                if (actor)
                    AddMember(*actor);
                KeepListed(stored, false, actor != nullptr);
            }
            break;
        case KW_Move:
            // A block without a number means true; Save writes Move in that short form.
            moving = reader.Peek(SDL::kNumber) ? reader.ReadInteger() != 0 : true;
            break;
        case KW_MovePosition:
            movePosition.x = reader.ReadFloat();
            movePosition.y = reader.ReadFloat();
            break;
        case KW_Commander: {
            uint16_t stored = Scene::ReadStoredId(reader, 0, "squad commander");
            Scene::RemapActorId(stored);
            eActor* actor = stored ? Scene::FindActorById(stored) : nullptr;
            // SetCommander clears the target, so a Target block has to come after this one, as it
            // does in Save. It also adds the commander to the members.
            if (actor)
                SetCommander(actor);
            KeepListed(stored, true, actor != nullptr);
            break;
        }
        case KW_Placer:
            while (reader.Peek(SDL::kBlockStart)) {
                reader.ReadBlockStart();
                const int32_t inner = reader.Peek(SDL::kKeyword) ? reader.ReadKeyword() : 0;
                switch (inner) {
                case KW_Range:
                    // Range sets both distances in one block; Min and Max set them one at a time,
                    // and the last block read wins.
                    distanceMin = reader.ReadFloat();
                    distanceMax = reader.ReadFloat();
                    break;
                case KW_Min:
                    distanceMin = reader.ReadFloat();
                    break;
                case KW_Max:
                    distanceMax = reader.ReadFloat();
                    break;
                case KW_Radius:
                    radius = reader.ReadFloat();
                    break;
                case KW_CommanderAhead:
                    commanderAhead = reader.ReadFloat();
                    break;
                case KW_Auto:
                    autoPlacer = reader.Peek(SDL::kNumber) ? reader.ReadInteger() != 0 : true;
                    break;
                default:
                    reader.RaiseError("eActorSquad", 456, "unexpected token");
                }
                reader.ReadBlockEnd();
            }
            break;
        case KW_Waypoint:
            waypoint.Read(reader);
            break;
        case KW_WaypointExecuted:
            waypointExecuted = reader.Peek(SDL::kNumber) ? reader.ReadInteger() != 0 : true;
            break;
        case KW_Target: {
            // Its time left, then the target; the clock came back first.
            const int64_t left = std::clamp<int64_t>(ReadSavedMs(reader), 0, kTargetTime);
            // A dropped target's last point trails its kind (older saves: none).
            loadedTarget.Read(reader, target);
            const int32_t at = GetGameTime() + int32_t(left);
            // 0 would read as no expiry, so a sum that lands on 0 is stored as 1.
            targetExpiry = at != 0 ? at : 1;
            break;
        }
        default:
            // "Task" included: a kept order is not part of the text.
            reader.RaiseError("eActorSquad", 466, "unexpected token");
        }
        reader.ReadBlockEnd();
    }
    // With every listed actor found, the members are complete and in order, and no later link is
    // needed.
    if (!m_listedMissing)
        m_listed.clear();
    // A saved squad had ended its step with these members under this
    // commander: a loaded route goes on as it went instead of moving anew.
    membersChanged = false;
    // Otherwise Step would see a different commander and issue the route move again.
    commanderAtMove = commander;
}

void eSquad::KeepListed(uint16_t id, bool isCommander, bool found)
{
    if (!id)
        return;
    // Those found are kept too: the link puts the members in the text's order.
    m_listed.push_back({id, isCommander});
    // One wait per squad is enough: it is set for the first missing actor, and LinkListed then
    // goes through the whole list.
    if (!found && !m_listedMissing) {
        m_loadedListed.Await(id, this, &LinkListed);
        m_listedMissing = m_loadedListed.id != 0xffff;
    }
}

void eSquad::LinkListed(void* holder, uint16_t)
{
    eSquad& squad = *static_cast<eSquad*>(holder);
    // The pending state is taken off the squad before any member is added, so it is clean whatever
    // those calls do. An id that still has no actor now is skipped for good.
    const std::vector<eListed> listed = std::move(squad.m_listed);
    squad.m_listed.clear();
    squad.m_listedMissing = false;
    // The load's end left these as a squad read last has them.
    const bool changed = squad.membersChanged;
    eActor* const atMove = squad.commanderAtMove;
    for (const eListed& entry : listed) {
        eActor* found = Scene::FindActorById(entry.id);
        if (!found)
            continue;
        if (!entry.commander) {
            squad.AddMember(*found);
            continue;
        }
        // A commander found during the load is kept, as setting him again would reset the
        // formation points.
        if (squad.commander == found)
            continue;
        // The squad's target read with it stays.
        const eTarget kept = squad.target;
        // SetCommander clears the target and its waiting id, so both are put back afterwards.
        const uint16_t keptId = squad.loadedTarget.id;
        squad.SetCommander(found);
        squad.target = kept;
        squad.loadedTarget.id = keptId;
    }
    // The text's order, as the read gives it when every soldier exists.
    const auto rank = [&listed](const eMember& member) {
        // Listed ids 4, 7, 9 with 7 missing at the load give members 4, 9 and, after this link, 4,
        // 9, 7; the ranks 0, 2, 1 sort them back to 4, 7, 9. Members not in the list share the
        // last rank, and the stable sort keeps their order.
        const uint16_t id = member.actor->GetActorId();
        for (size_t i = 0; i < listed.size(); ++i)
            if (listed[i].id == id)
                return i;
        return listed.size();
    };
    std::stable_sort(squad.members.begin(), squad.members.end(),
                     [&rank](const eMember& a, const eMember& b) { return rank(a) < rank(b); });
    // AddMember raised this flag, which would make Step issue the route move again; the commander
    // is matched below for the same reason.
    squad.membersChanged = changed;
    squad.commanderAtMove = atMove ? atMove : squad.commander;
}

void eSquad::LoadAll(eSDLReader& reader)
{
    const eSDLKeywordScope scope(reader, g_keywords);
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        if (!reader.Peek(SDL::kKeyword, KW_Squad))
            reader.RaiseError("eActorSquad", 313, "unexpected token");
        reader.ReadKeyword();
        eSquad* squad = CreateRegistered();
        squad->Load(reader);
        reader.ReadBlockEnd();
    }
    // Past every id there is, also those of the squads the other scene file
    // brought, so a new squad never takes one in use.
    int32_t largest = -1;
    // Ids 0, 4 and 2 make the next one 5; with no squads it is 0.
    for (const eSquad* squad : g_squads)
        if (squad)
            largest = std::max(largest, squad->id);
    g_nextId = largest + 1;
}

// Placer values equal to the reference's are left out, so a loaded squad takes them from its
// constructor's defaults.
void eSquad::Save(eSDLWriter& writer, const eSquad& reference) const
{
    if (!name.IsEmpty()) {
        writer.OpenBlock(KW_Name);
        writer.WriteTag(name);
        writer.Apply(eSDLWriter::BlockEnd);
    }
    writer.OpenBlock(KW_Id);
    writer.WriteInteger(id);
    writer.Apply(eSDLWriter::BlockEnd);
    if (userId != 0) {
        writer.OpenBlock(KW_UserId);
        writer.WriteInteger(userId);
        writer.Apply(eSDLWriter::BlockEnd);
    }
    writer.OpenBlock(KW_Actors);
    for (const eMember& member : members)
        writer.WriteInteger(member.actor->GetActorId());
    writer.Apply(eSDLWriter::BlockEnd);
    writer.OpenBlock(KW_Placer);
    const auto real = [&writer](int32_t keyword, float value) {
        writer.OpenBlock(keyword);
        writer.WriteFloat(value);
        writer.Apply(eSDLWriter::BlockEnd);
    };
    if (autoPlacer != reference.autoPlacer) {
        writer.OpenBlock(KW_Auto);
        writer.WriteInteger(autoPlacer ? 1 : 0);
        writer.Apply(eSDLWriter::BlockEnd);
    }
    if (distanceMin != reference.distanceMin)
        real(KW_Min, distanceMin);
    if (distanceMax != reference.distanceMax)
        real(KW_Max, distanceMax);
    if (radius != reference.radius)
        real(KW_Radius, radius);
    if (commanderAhead != reference.commanderAhead)
        real(KW_CommanderAhead, commanderAhead);
    writer.Apply(eSDLWriter::BlockEnd);
    if (moving) {
        writer.OpenBlock(KW_Move);
        writer.Apply(eSDLWriter::BlockEnd);
    }
    if (movePosition.x != reference.movePosition.x || movePosition.y != reference.movePosition.y) {
        writer.OpenBlock(KW_MovePosition);
        writer.WriteFloat(movePosition.x);
        writer.WriteFloat(movePosition.y);
        writer.Apply(eSDLWriter::BlockEnd);
    }
    if (commander) {
        writer.OpenBlock(KW_Commander);
        writer.WriteInteger(commander->GetActorId());
        writer.Apply(eSDLWriter::BlockEnd);
    }
    if (waypoint.HasCurrent()) {
        writer.OpenBlock(KW_Waypoint);
        waypoint.Write(writer);
        writer.Apply(eSDLWriter::BlockEnd);
    }
    if (waypointExecuted) {
        writer.OpenBlock(KW_WaypointExecuted);
        writer.Apply(eSDLWriter::BlockEnd);
    }
    // The target a member fired at by hand and its 2 s: a load that
    // forgot them would give the members nothing to share.
    if (targetExpiry != 0 && (Scene::GetSaveContentMask() & Scene::SaveGameState)) {
        writer.OpenBlock(KW_Target);
        // Time left is written, not the moment, because Load adds it to the clock. An expiry
        // already past is written as 0.
        const int32_t left = targetExpiry - GetGameTime();
        WriteSavedMs(writer, left > 0 ? left : 0);
        // The sync state counts the point a dropped target kept.
        loadedTarget.Write(writer, target);
        writer.Apply(eSDLWriter::BlockEnd);
    }
    // The step's next beat: armed anew on the load it would draw its phase.
    if (stepTimer.IsArmed() && (Scene::GetSaveContentMask() & Scene::SaveGameState)) {
        // The block is opened by hand because its word is not in the keyword list that OpenBlock
        // takes.
        writer.Apply(eSDLWriter::BlockStart);
        writer.WriteWord("beat");
        writer.WriteInteger(stepTimer.GetDeadline());
        writer.Apply(eSDLWriter::BlockEnd);
    }
}

void eSquad::WriteSyncStateAll(eSyncer& syncer)
{
    // Squads go in by registry order, so machines that compare the result need the same order as
    // well as the same values. Only squads with a pending target expiry take part here.
    for (const eSquad* squad : g_squads) {
        if (!squad || squad->targetExpiry == 0)
            continue;
        syncer.Add(&squad->id, sizeof squad->id);
        syncer.Add(&squad->targetExpiry, sizeof squad->targetExpiry);
        squad->loadedTarget.WriteSyncState(syncer, squad->target);
    }
    // Where a squad is on its route decides its members' next move orders.
    for (const eSquad* squad : g_squads) {
        if (!squad || !squad->waypoint.HasCurrent())
            continue;
        // The flags are turned into bytes of 0 or 1, so that equal states feed equal bytes.
        const uint8_t state[] = {squad->waypoint.hold, uint8_t(squad->waypointExecuted ? 1 : 0),
                                 uint8_t(squad->moving ? 1 : 0)};
        syncer.Add(&squad->id, sizeof squad->id);
        syncer.Add(state, sizeof state);
        for (const std::string* name : {&squad->waypoint.CurrentName(), &squad->waypoint.PreviousName()}) {
            // The length goes ahead of the characters; without it the names "ab" and "c" would
            // feed the same bytes as "a" and "bc".
            const uint32_t size = uint32_t(name->size());
            syncer.Add(&size, sizeof size);
            syncer.Add(name->data(), name->size());
        }
    }
}

void eSquad::SaveAll(eSDLWriter& writer, int filter)
{
    // Built but not registered, so it takes no id and does not show up in the walk below.
    const eSquad reference;
    writer.PushKeywords(g_keywords);
    for (const eSquad* squad : g_squads) {
        if (!squad)
            continue;
        // Bit 1 of the filter admits named squads and bit 2 unnamed ones. A named squad is written
        // even when empty, an unnamed one only with members: filter 1 gives the named squads, and
        // 3 gives both kinds.
        const bool named = !squad->name.IsEmpty();
        if (!((filter & 1) || !named) || !((filter & 2) || named) || !(named || !squad->members.empty()))
            continue;
        writer.OpenBlock(KW_Squad);
        squad->Save(writer, reference);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    writer.PopKeywords();
}

// ---- start-up

const eSDLKeyword* SquadKeywords()
{
    return g_keywords;
}

void RegisterSquadModule()
{
    for (size_t i = 0; i < std::size(kKeywordNames); ++i)
        eSDLKeyword::Register(g_keywordNodes[i], g_keywords, kKeywordNames[i], KW_Squad + int32_t(i));
    ActorServices().leaveSquad = &LeaveSquad;
}

void ReleaseSquadModule()
{
    // The squads go first, while the hook and the keywords are still in place.
    eSquad::DestroyAll();
    ActorServices().leaveSquad = nullptr;
    eSDLKeyword::Release(g_keywords);
}

} // namespace Actor
