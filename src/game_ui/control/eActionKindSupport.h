// What the built-in action kinds share: placing an order with its
// placement, the silhouette highlight, the forced-action
// cancel and the order's target of a click. Main thread, inside quants.
#pragma once

#include "game_ui/control/ePlayerActions.h"

#include <cstdint>
#include <functional>
#include <string>

class eActor;
class eEntity;
class eTags;
class eGameEntity;
class eOrder;
class eTarget;

namespace Interface::Action {

class eGeneric;

// Every order the kinds give passes here; a test may watch them.
using eOrderWatch = std::function<void(eActor& unit, eOrder& order, int32_t mode, int32_t delay)>;
void SetOrderWatch(eOrderWatch watch);
void GiveOrder(eActor& unit, eOrder* order, int32_t mode, int32_t delay);

// The controller's silhouette highlight; nothing without a controller.
void Highlight(eEntity* entity, const eTag& volume, int32_t value, bool pinned);
// The forced action is dropped when it is this one.
void CancelForced(eGeneric& action);
// The tag among the entity's definition tags or its own tag list.
bool Carries(const eEntity* entity, const char* tag);
// The entity as a game entity, or null.
const eGameEntity* AsGame(const eEntity* entity);
// The entity is the unit itself, its carrier or carried by it.
bool IsSelfOrLinked(const eEntity* entity, const eActor* unit);
// Dead (state bit 0x1) or, with downed, senseless (0x2).
bool IsOutOfAction(const eEntity* entity, bool downedToo);
// The order target of a click: the actor (with its volume) or the press point.
::eTarget TargetOf(const Interface::Action::eTarget& target);
// The tags of a space-separated text, parsed once and kept until exit; the
// reference stays valid whatever texts are asked for later.
const eTags& FixedTags(const char* text);

} // namespace Interface::Action
