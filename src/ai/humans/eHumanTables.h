// What the soldier's state-machine handler and the ability files read at
// start-up: the animation names it plays, each interned once however many
// of its operations play it; the classes of what a soldier holds in its
// hands (the first row whose tags the item carries), the small items it may
// hold and the state-machine subset each hold asks for. The registration
// also registers the ability kinds. Main thread only.
#pragma once

#include "core/eTag.h"

#include <string>
#include <vector>

class eTags;

namespace Human {

// The animation names, distinct and in the order the handler's operations
// first name them; the registration interns them, so a name compares by entry.
const std::vector<eTag>& AnimationNames();
// The prepared name of an animation text; the empty tag for a text that is
// not one of the handler's names.
const eTag& AnimationName(const char* text);

constexpr int kHeldItemClasses = 12;
constexpr int kSmallItems = 6;

// The class of a held item by its tags: the first row whose first tag the
// item carries and whose second tag it carries too (or that has none); 0
// when no row matches.
int HeldItemClass(const eTags& tags);
// The index of the first small-item tag among the item's tags, 0 when none.
int SmallItemIndex(const eTags& tags);
// The subset the handler switches the state machine to for a hold.
const eTag& SubsetFor(int heldClass, int smallItem);

// The row's tags, for the tools that list them (empty second: none).
const eTag& HeldItemTag(int heldClass, int column);
const eTag& SmallItemTag(int index);

void RegisterHumanTables();
void ReleaseHumanTables();

} // namespace Human
