/*
 * Small helpers that stand between the action kinds and the units, the controller and the
 * entities. An order goes through GiveOrder, which tells the watch first and then hands it to the
 * unit. The entity questions go through AsGame, so a null or an entity of another kind simply
 * answers no.
 */
#include "game_ui/control/eActionKindSupport.h"

#include "core/eTags.h"
#include "entity/eGameEntity.h"
#include "game_ui/control/eCommandUnits.h"
#include "game_ui/control/eGameControl.h"
#include "units/actor/eActor.h"
#include "units/eOrder.h"
#include "units/extenders/eVitalityExtender.h"
#include "units/weapons/eTarget.h"

#include <map>
#include <string>
#include <string_view>

namespace Interface::Action {

namespace {

// Starts empty; an empty function tests false, so GiveOrder skips it until SetOrderWatch sets one.
eOrderWatch& Watch()
{
    static eOrderWatch watch;
    return watch;
}

} // namespace

const eTags& FixedTags(const char* text)
{
    // A map: its nodes never move, so every reference handed out stays put.
    static std::map<std::string, eTags, std::less<>> made;
    // The transparent comparison lets the text be looked up without building a string; one is made
    // only when a new text is parsed.
    auto found = made.find(std::string_view(text));
    if (found == made.end()) {
        eTags tags;
        tags.Parse(text, ' ');
        found = made.emplace(text, std::move(tags)).first;
    }
    return found->second;
}

const eGameEntity* AsGame(const eEntity* entity)
{
    // The kind bit is what makes the static cast valid, so it must be tested first.
    return entity && (entity->GetKind() & eEntity::KindGameEntity) ? static_cast<const eGameEntity*>(entity) : nullptr;
}

bool Carries(const eEntity* entity, const char* tag)
{
    const eGameEntity* game = AsGame(entity);
    return game && (HasTag(*game, tag) || game->GetTags().Contains(eTag(tag)));
}

void SetOrderWatch(eOrderWatch watch)
{
    Watch() = std::move(watch);
}

void GiveOrder(eActor& unit, eOrder* order, int32_t mode, int32_t delay)
{
    if (!order)
        return;
    // The watch runs before the unit receives the order. A null order has already returned and is
    // never reported.
    if (Watch())
        Watch()(unit, *order, mode, delay);
    eActor::OrderMode placement;
    placement.flags = mode;
    placement.delay = delay;
    unit.AddOrder(order, placement);
}

void Highlight(eEntity* entity, const eTag& volume, int32_t value, bool pinned)
{
    if (GameControl::eGameControl* control = GameControl::eGameControl::Instance())
        control->SetHighlight(entity, volume, eTag(), value, pinned);
}

void CancelForced(eGeneric& action)
{
    if (GameControl::eGameControl* control = GameControl::eGameControl::Instance())
        control->CancelForcedAction(&action);
}

bool IsSelfOrLinked(const eEntity* entity, const eActor* unit)
{
    // Both nulls must go first: a null unit would otherwise match any entity that has no carrier.
    if (!entity || !unit)
        return false;
    if (entity == unit)
        return true;
    const eGameEntity* other = AsGame(entity);
    return (other && other->GetCarrier() == unit) || unit->GetCarrier() == entity;
}

bool IsOutOfAction(const eEntity* entity, bool downedToo)
{
    const eGameEntity* game = AsGame(entity);
    const Actor::eVitalityExtender* vitality = game ? Actor::eVitalityExtender::OfEntity(game) : nullptr;
    // An entity without vitality cannot be dead or senseless, so it counts as in action.
    if (!vitality)
        return false;
    return vitality->IsDead() || (downedToo && vitality->IsSenseless());
}

::eTarget TargetOf(const Interface::Action::eTarget& target)
{
    // An actor under the click wins over the point. The leading :: picks the order's target type,
    // since plain eTarget here means the click's.
    if (eActor* actor = eActor::Cast(target.anchor.GetActor()))
        return ::eTarget(actor, target.anchor.GetVolumeName());
    return ::eTarget(target.anchor.GetPoint());
}

} // namespace Interface::Action
