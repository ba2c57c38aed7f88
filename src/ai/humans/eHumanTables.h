// What the soldier's state-machine handler and the ability files read at
// start-up: the animation names it plays, each interned once however many
// of its operations play it; the classes of what a soldier holds in its
// hands (the first row whose tags the item carries), the small items it may
// hold and the state-machine subset each hold asks for; and the ten ability
// kinds, one prototype each, with kind numbers in registration order.
// Main thread only.
#pragma once

#include "core/eTag.h"

#include <memory>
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

// One kind of soldier ability; each class has one prototype in the
// registry and a kind number from one counter in registration order.
class eAbility
{
public:
    virtual ~eAbility() = default;
    virtual int Kind() const = 0;
    virtual const char* TypeName() const = 0;
    virtual std::unique_ptr<eAbility> Clone() const = 0;

    // The block name of an ability file, or the type name in lower case
    // while the name is empty.
    std::string Name() const;
    eTag name;
};

// The prototypes, in registration order; a kind registered after the ten
// standard ones takes the next number.
class eAbilities
{
public:
    static int Register(std::unique_ptr<eAbility> prototype);
    static int Count();
    static const eAbility& Prototype(int index);
    // The prototype whose name is the given one (any case); null when none.
    static const eAbility* Find(const std::string& name);
    // A kind number for a class registered after the standard ones.
    static int NextKind();
};

// The standard kinds' numbers, valid after the registration.
enum eAbilityKind : int {
    AbilityAvoidance = 0,
    AbilityMelee,
    AbilityHealth,
    AbilityStamina,
    AbilityPower,
    AbilitySpeed,
    AbilityStealth,
    AbilityVision,
    AbilitySpecialVision,
    AbilityWeapon,
};

void RegisterHumanTables();
void ReleaseHumanTables();

} // namespace Human
