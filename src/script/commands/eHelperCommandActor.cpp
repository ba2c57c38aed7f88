#include "ai/eCannonExtender.h"
#include "script/commands/eHelperCommandActor.h"

#include "ai/orders/eBasicOrders.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "data/eDDAAttributeBuilders.h"
#include "data/eDDABinders.h"
#include "data/eDDAContext.h"
#include "entity/eEntityFunctions.h"
#include "entity/eEntityInactive.h"
#include "script/commands/eEditorText.h"
#include "script/commands/eScriptContext.h"
#include "script/mission/eHelper.h"
#include "script/mission/eHelperSearch.h"
#include "script/mission/eHelperWaypoint.h"
#include "units/actor/eActor.h"
#include "units/actor/eSquad.h"
#include "units/eBrain.h"

#include <cmath>
#include <cstdio>

namespace Helper {

const char* const kApproachNames[] = {"-",           "force",        "teleport", "teleport & rotate",
                                      "safe teleport", "safe teleport & rotate", nullptr};

namespace {

constexpr const char* kOrigin = "eHelperCommandActor";

// Facing from the point toward the next waypoint, when it has one.
bool NextDirection(const eWaypoint& waypoint, eActor& actor, const Vector3& from, Vector3& direction)
{
    const eRemapableId next = waypoint.SelectNext(&actor, eRemapableId());
    const eWaypoint* target = next.IsEmpty() ? nullptr : Waypoints().Find(next);
    if (!target)
        return false;
    Vector3 d = target->GetPosition() - from;
    d.z = 0.0f;
    const float length = std::sqrt(d.x * d.x + d.y * d.y);
    if (!(length > 0.0f))
        return false;
    direction = Vector3(d.x / length, d.y / length, 0.0f);
    return true;
}

} // namespace

eActor* CloneInactiveActor(eActor& prototype, const Vector3& fallback)
{
    if (!prototype.IsInactive()) {
        Core::LogWarning(kOrigin, 1012,
                         Core::format("Can't clone actor %1% because it's not inactive") %
                             eEntity::GetDebugName(&prototype));
        return nullptr;
    }
    // Out of its own spot while a free one is searched, active for the search.
    const Vector3 saved = prototype.GetPosition();
    prototype.SetInactive(false);
    const Vector3 origin(0.0f, 0.0f, 0.0f);
    prototype.SetTransform(&origin, nullptr);
    Vector3 spot = saved;
    if (!Entity::FindFreePlace(prototype, spot, 0.0f))
        spot = fallback;
    eEntity* copy = Entity::Clone(prototype, spot);
    prototype.SetTransform(&saved, nullptr);
    prototype.SetInactive(true);
    return dynamic_cast<eActor*>(copy);
}

bool PrepareActorForWaypoint(const eRemapableId& id, bool clone, eWaypoint** out, eActor*& actor)
{
    eWaypoint* waypoint = nullptr;
    if (out) {
        if (id.IsEmpty()) {
            Core::LogWarningString(kOrigin, 1037, "ActorToWaypoint with unassigned waypoint");
            return false;
        }
        waypoint = Waypoints().Find(id);
        *out = waypoint;
        if (!waypoint) {
            Core::LogWarning(kOrigin, 1043, Core::format("Waypoint %s not found") % id.Str());
            return false;
        }
    }
    if (!actor)
        return false;
    if (actor->IsLinked()) {
        Core::LogWarning(kOrigin, 1049,
                         Core::format("ActorToWaypoint for linked actor %1%") % eEntity::GetDebugName(actor));
        return false;
    }
    if (clone) {
        eActor* copy = CloneInactiveActor(*actor, waypoint ? waypoint->GetPosition() : actor->GetPosition());
        if (!copy)
            return false;
        actor = copy;
    }
    SetEntityInactive(actor, false);
    return true;
}

bool ActorToWaypoint(eActor* actor, const eRemapableId& id, bool clone, int approach)
{
    eWaypoint* waypoint = nullptr;
    if (!PrepareActorForWaypoint(id, clone, &waypoint, actor))
        return false;
    Actor::eBrain* brain = actor->GetBrain();
    if (brain && brain->IsSquadLeader())
        for (const Actor::eSquad::eMember& member : brain->squad->members)
            SetEntityInactive(member.actor, false);
    // A deployed gun cannot be pushed along a route: fold it first.
    if (Entity::eCannonExtender* cannon = Entity::eCannonExtender::OfEntity(actor);
        cannon && cannon->GetState() != Entity::eCannonExtender::StateMove)
        cannon->SetState(Entity::eCannonExtender::StateMove);
    // The route needs a brain; the placement below does not.
    if (brain)
        brain->FollowWaypoints(waypoint->GetId(), approach != ApproachNone);
    const Vector3 at = waypoint->GetPosition();
    Vector3 direction;
    switch (approach) {
    case ApproachTeleport: actor->SetTransform(&at, nullptr); break;
    case ApproachTeleportRotate:
        actor->SetTransform(&at, NextDirection(*waypoint, *actor, at, direction) ? &direction : nullptr);
        break;
    case ApproachSafeTeleport: {
        Vector3 free = at;
        if (!Entity::FindFreePlace(*actor, free, 0.0f))
            free = at;
        actor->SetTransform(&free, nullptr);
        break;
    }
    case ApproachSafeTeleportRotate: {
        Vector3 free = at;
        if (Entity::FindFreePlace(*actor, free, 0.0f) && NextDirection(*waypoint, *actor, free, direction))
            actor->SetTransform(&free, &direction);
        else
            actor->SetTransform(&at, nullptr);
        break;
    }
    default: break;
    }
    return true;
}

void eCmd_actor_to_waypoint::Describe()
{
    eActorCommand::Describe();
    DDA::PropertyTagAttr("waypoint", waypoint, DDA::eAttributes(DDA::eAttributes::Saved, !waypoint.IsEmpty()));
    DDA::PropertyBool("clone", clone);
    DDA::eAttributes attributes = DDA::EnumValue(kApproachNames);
    attributes.Set(DDA::eAttributes::Saved, approach != ApproachNone);
    DDA::PropertyIntAttr("approach", approach, attributes);
}

void eCmd_actor_to_waypoint::AppendSummary(EditorText& text) const
{
    eActorCommand::AppendSummary(text);
    text.Append(waypoint.Str());
    if (clone)
        text.Append("C");
    static const char* const marks[] = {"", "F", "T", "TR", "ST", "STR"};
    if (approach > 0 && approach <= ApproachSafeTeleportRotate)
        text.Append(marks[approach]);
}

void eCmd_actor_to_waypoint::VisitReferences(eSearch& search)
{
    eActorCommand::VisitReferences(search);
    search.VisitWaypoint(waypoint);
}

void eCmd_actor_to_waypoint::ExecuteForActor(eEntityTarget& target)
{
    if (!waypoint.IsEmpty())
        ActorToWaypoint(target.actor, waypoint, clone, approach);
}

void eCmd_wait::Describe()
{
    eActorCommand::Describe();
    DDA::PropertyRandom("time", time, DDA::eAttributes(DDA::eAttributes::Saved, !time.IsZero()));
}

void eCmd_wait::AppendSummary(EditorText& text) const
{
    eActorCommand::AppendSummary(text);
    if (time.IsZero())
        return;
    char range[64];
    if (time.spread != 0.0f)
        std::snprintf(range, sizeof range, "%g %g", double(time.value - time.spread), double(time.value + time.spread));
    else
        std::snprintf(range, sizeof range, "%g", double(time.value));
    text.Append(range);
}

void eCmd_wait::ExecuteForActor(eEntityTarget& target)
{
    if (!target.actor)
        return;
    const Actor::eBrainServices& services = Actor::BrainServices();
    if (eOrder* order = services.wait ? services.wait(time.Draw()) : nullptr)
        target.actor->AddOrder(order, eActor::OrderMode{1, 0});
}

void eCmd_follow_animation::Describe()
{
    eActorCommand::Describe();
    // An id past 16 bits names no entity: said where it is read, the order
    // it gives then fails in its first quant.
    DDA::PropertyIntAttr("entity", entity, DDA::eAttributes(DDA::eAttributes::Saved, entity != 0));
    const DDA::eContext* reading = DDA::CurrentContext();
    if (reading && reading->Reader() && (entity < 0 || entity > 0xFFFF))
        Core::LogWarning(kOrigin, 0,
                         Core::format("follow_animation: entity %1% is not a 16-bit object id%2%") % entity %
                             ReadingLocation());
    DDA::PropertyTagAttr("bone", bone, DDA::eAttributes(DDA::eAttributes::Saved, !bone.IsEmpty()));
}

void eCmd_follow_animation::AppendSummary(EditorText& text) const
{
    eActorCommand::AppendSummary(text);
    if (entity == 0 && bone.IsEmpty()) {
        text.Append("cancel");
        return;
    }
    text.Append("E(" + std::to_string(entity) + ") ");
    text.Append("B(" + std::string(bone.Str()) + ")");
}

void eCmd_follow_animation::ExecuteForActor(eEntityTarget& target)
{
    if (target.actor)
        target.actor->AddOrder(Order::eFollowAnimation::Create(entity, bone), eActor::OrderMode{1, 0});
}

namespace {
template <class T> eCommand* Make()
{
    return new T();
}
eCommandRecord g_actorToWaypoint{"actor_to_waypoint", &Make<eCmd_actor_to_waypoint>};
eCommandRecord g_wait{"wait", &Make<eCmd_wait>};
eCommandRecord g_followAnimation{"follow_animation", &Make<eCmd_follow_animation>};
} // namespace

void RegisterActorRouteCommands()
{
    RegisterCommand(g_actorToWaypoint);
    RegisterCommand(g_wait);
    RegisterCommand(g_followAnimation);
}

} // namespace Helper
