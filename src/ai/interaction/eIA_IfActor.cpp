// The conditions on actors and humans (vitality, abilities, posture,
// chassis, brain control, kill flags, components), on the item an entity
// stands for, and on places and carriers.
#include "ai/humans/eHuman.h"
#include "ai/interaction/eIA_If.h"
#include "ai/interaction/eIA_IfConditions.h"
#include "core/eTags.h"
#include "data/eSDLReader.h"
#include "entity/physics/ePlacement.h"
#include "units/actor/eActor.h"
#include "units/actor/eActorComponent.h"
#include "units/eActorParts.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eStuff.h"
#include "units/extenders/eStuffExtender.h"
#include "units/extenders/eVitalityExtender.h"

#include <string>

namespace Interaction {

namespace {

constexpr const char* kSource = "eIA_If";

// The ability name is resolved to a flag index once, at load, so evaluating is a single flag test
// with no name lookup. It does its own cast instead of going through eConditionFor, and an entity
// that is not an actor gives false.
class eCondition_Able : public eCondition
{
public:
    bool Evaluate(const eInfo& info) const override
    {
        const eActor* actor = eActor::Cast(info.entity);
        return actor && actor->HasFlag(m_index);
    }
    void Load(eSDLReader& reader) override { m_index = eActor::RegisterAbleFlag(eTag(reader.ReadString()), &reader); }

private:
    int m_index = -1;
};

// An actor without a vitality extender counts as not dead, so "dead" is false for it just as it is
// for a living one.
class eCondition_Dead : public eConditionFor<eActor>
{
public:
    bool EvaluateFor(const eInfo&, eActor& actor) const override
    {
        const Actor::eVitalityExtender* vitality = Actor::eVitalityExtender::OfEntity(&actor);
        return vitality && vitality->IsDead();
    }
};

// Reads the vitality extender the same way as "dead" but asks for a separate state; without the
// extender the actor is not senseless.
class eCondition_Senseless : public eConditionFor<eActor>
{
public:
    bool EvaluateFor(const eInfo&, eActor& actor) const override
    {
        const Actor::eVitalityExtender* vitality = Actor::eVitalityExtender::OfEntity(&actor);
        return vitality && vitality->IsSenseless();
    }
};

// Tests the same flag set as "able", with the index fixed by the AblePersonage constant, so the
// keyword takes no parameter.
class eCondition_Personage : public eConditionFor<eActor>
{
public:
    bool EvaluateFor(const eInfo&, eActor& actor) const override { return actor.HasFlag(int(Actor::AblePersonage)); }
};

class eCondition_Operatable : public eConditionFor<eActor>
{
public:
    bool EvaluateFor(const eInfo&, eActor& actor) const override { return actor.IsOperatable(); }
};

class eCondition_Inactive : public eConditionFor<eActor>
{
public:
    bool EvaluateFor(const eInfo&, eActor& actor) const override { return actor.IsInactive(); }
};

// Looks at the kind of the place link, not just at its existence: an actor linked in another way
// than KindBoarding gives false here, though "linked" may be true for it.
class eCondition_Boarding : public eConditionFor<eActor>
{
public:
    bool EvaluateFor(const eInfo&, eActor& actor) const override
    {
        return actor.GetPlaceLink().GetKind() == Entity::ePlaceLink::KindBoarding;
    }
};

// The posture of the current chassis: 1 crawl, 3 swim.
template <int Type> class eCondition_MovementType : public eConditionFor<eActor>
{
public:
    bool EvaluateFor(const eInfo&, eActor& actor) const override
    {
        // Presence is tested first, so an actor without a chassis is neither swimming nor lying.
        return actor.GetChassis().IsPresent() && actor.GetChassis().movementType == Type;
    }
};
using eCondition_Swimming = eCondition_MovementType<3>;
using eCondition_Lying = eCondition_MovementType<1>;

class eCondition_UserControl : public eConditionFor<eActor>
{
public:
    bool EvaluateFor(const eInfo&, eActor& actor) const override { return actor.IsBrainMode1(); }
};

class eCondition_UserSquad : public eCondition_UserControl
{
public:
    // The control test must come first: the brain is dereferenced only once the base condition has
    // passed. A controlled actor whose brain has no squad gives false.
    bool EvaluateFor(const eInfo& info, eActor& actor) const override
    {
        return eCondition_UserControl::EvaluateFor(info, actor) && actor.GetBrain()->squad != nullptr;
    }
};

// Compares the name of the chassis in use at this moment, so the answer changes when the actor
// switches chassis. An actor with no chassis matches no name.
class eCondition_Chassis : public eConditionFor<eActor>
{
public:
    bool EvaluateFor(const eInfo&, eActor& actor) const override
    {
        return actor.GetChassis().IsPresent() && actor.GetChassis().name == m_name;
    }
    void Load(eSDLReader& reader) override { m_name = eTag(reader.ReadString()); }

private:
    eTag m_name;
};

// Holds one bit chosen at load. Other kill flags set on the human do not matter, since the test
// masks with that bit alone.
class eCondition_KillFlags : public eConditionFor<eHuman>
{
public:
    bool EvaluateFor(const eInfo&, eHuman& human) const override { return (human.GetKillFlags() & m_bit) != 0; }
    void Load(eSDLReader& reader) override
    {
        const std::string& word = reader.ReadIdentifier(true);
        if (word == "blast")
            m_bit = Human::KillBlast;
        else if (word == "piercing")
            m_bit = Human::KillPiercing;
        else
            reader.RaiseError(kSource, __LINE__, "unexpected token");
    }

private:
    uint32_t m_bit = 0;
};

// work, broken, destroyed: the event's component, or every component with
// the tags, or at least a count of them, in one state.
class eCondition_ComponentState : public eConditionFor<eActor>
{
public:
    bool EvaluateFor(const eInfo& info, eActor& actor) const override
    {
        const int state = RequiredState();
        // Without tags the condition is about the event's component. An event that names none
        // gives true, whichever of the three states is asked for.
        if (m_tags.IsEmpty()) {
            const Actor::eComponent* component = EventComponent(info);
            return !component || component->state == state;
        }
        int count = 0;
        for (const Actor::eComponent* component : actor.Components()) {
            // Components without a description, or lacking even one of the tags, are left out
            // entirely: they neither fail the "every" form nor add to the count.
            if (!component->description || !component->description->names.ContainsAll(m_tags))
                continue;
            // No count means every matching component must be in the state, so the first one that
            // is not settles the answer. If nothing matches the tags, the loop ends and the result
            // is true.
            if (m_count == 0 && component->state != state)
                return false;
            if (component->state == state)
                ++count;
        }
        // Example for "destroyed" with matching components in states 0, 2 and 2: a count of 2
        // gives true, a count of 3 gives false, and without a count the first component already
        // returned false.
        return m_count == 0 || count >= m_count;
    }
    void Load(eSDLReader& reader) override
    {
        // Both parameters are optional and are peeked at before reading, so a bare keyword leaves
        // the next token for the caller. A count can only follow tags.
        if (!reader.Peek(SDL::kString))
            return;
        m_tags.Parse(reader.ReadString(), ' ');
        if (reader.Peek(SDL::kInteger) || reader.Peek(SDL::kReal))
            m_count = reader.ReadInteger();
    }
    virtual int RequiredState() const = 0;

private:
    eTags m_tags;
    // 0 stands for "every matching component"; a positive value is the least number that must be
    // in the state.
    int m_count = 0;
};

// The state numbers are compared directly with the component's state field: 0 for work, 1 for
// broken, 2 for destroyed. They must stay in step with the values stored there.
template <int State> class eCondition_StateOf : public eCondition_ComponentState
{
public:
    int RequiredState() const override { return State; }
};
using eCondition_Work = eCondition_StateOf<0>;
using eCondition_Broken = eCondition_StateOf<1>;
using eCondition_Destroyed = eCondition_StateOf<2>;

class eCondition_StuffActivated : public eCondition
{
public:
    bool Evaluate(const eInfo& info) const override
    {
        const Entity::eStuffExtender* stuff = Entity::eStuffExtender::OfEntity(info.entity);
        // The item must still be in the extender, and the activator's player number must be below
        // 18: 17 passes, 18 does not.
        return stuff && stuff->GetItem() && stuff->activator.player < 18;
    }
};

class eCondition_StuffFilled : public eCondition
{
public:
    bool Evaluate(const eInfo& info) const override
    {
        const Entity::eStuffExtender* stuff = Entity::eStuffExtender::OfEntity(info.entity);
        const Inventory::eItem* item = stuff ? stuff->GetItem() : nullptr;
        const eStuff* kind = item ? item->GetStuff() : nullptr;
        // The amount must be strictly greater than the parameter. Left out, it is 0 and any
        // positive amount passes; with 5, an amount of 5 fails and 6 passes. A missing extender,
        // item or kind stops the chain at false.
        return kind && kind->allTags.Contains(m_tag) && item->GetAmount() > m_amount;
    }
    void Load(eSDLReader& reader) override
    {
        m_tag = eTag(reader.ReadString());
        if (reader.Peek(SDL::kInteger))
            m_amount = reader.ReadInteger();
    }

private:
    eTag m_tag;
    int m_amount = 0;
};

// Without a tag any link is enough. With one, the carrier's generic description must list the tag
// among its props, so a carrier without a generic gives false.
class eCondition_Linked : public eCondition
{
public:
    bool Evaluate(const eInfo& info) const override
    {
        if (!info.entity || !info.entity->IsLinked())
            return false;
        if (m_tag.IsEmpty())
            return true;
        const eGameEntity* carrier = info.entity->GetCarrier();
        return carrier && carrier->HasGeneric() && carrier->GetGeneric().props.Contains(m_tag);
    }
    void Load(eSDLReader& reader) override
    {
        if (reader.Peek(SDL::kString))
            m_tag = eTag(reader.ReadString());
    }

private:
    eTag m_tag;
};

// Asks from the occupant's side: it goes up to the carrier and compares the name of the place this
// entity occupies there. "crew_in_place" asks from the carrier's side.
class eCondition_Place : public eCondition_Named
{
public:
    bool Evaluate(const eInfo& info) const override
    {
        if (!info.entity || !info.entity->IsLinked())
            return false;
        const eGameEntity* carrier = info.entity->GetCarrier();
        if (!carrier)
            return false;
        // A negative index means the carrier's placer has no place holding this entity, so it must
        // be ruled out before the list is indexed.
        const int index = carrier->GetPlacer().FindPlaceOfOccupant(*info.entity);
        return index >= 0 && carrier->GetPlacer().GetPlaces()[size_t(index)].name == m_name;
    }
};

class eCondition_CrewInPlace : public eCondition_Named
{
public:
    bool Evaluate(const eInfo& info) const override
    {
        if (!info.entity)
            return false;
        const Entity::ePlacer& placer = info.entity->GetPlacer();
        // The human places are indices into the general list of places, so each is checked against
        // that list's size before use. One place with the name is enough.
        for (uint16_t index : placer.GetHumanPlaces())
            if (index < placer.GetPlaces().size() && placer.GetPlaces()[index].name == m_name)
                return true;
        return false;
    }
};

// Ties each keyword to the function that makes its condition. The rows are in registration order,
// so inserting or moving one shifts those behind it.
ConditionRegistration g_rows[] = {
    {"able", &MakeCondition<eCondition_Able>},
    {"dead", &MakeCondition<eCondition_Dead>},
    {"kill_flags", &MakeCondition<eCondition_KillFlags>},
    {"senseless", &MakeCondition<eCondition_Senseless>},
    {"personage", &MakeCondition<eCondition_Personage>},
    {"operatable", &MakeCondition<eCondition_Operatable>},
    {"inactive", &MakeCondition<eCondition_Inactive>},
    {"linked", &MakeCondition<eCondition_Linked>},
    {"boarding", &MakeCondition<eCondition_Boarding>},
    {"stuff_filled", &MakeCondition<eCondition_StuffFilled>},
    {"stuff_activated", &MakeCondition<eCondition_StuffActivated>},
    {"swimming", &MakeCondition<eCondition_Swimming>},
    {"lying", &MakeCondition<eCondition_Lying>},
    {"work", &MakeCondition<eCondition_Work>},
    {"broken", &MakeCondition<eCondition_Broken>},
    {"destroyed", &MakeCondition<eCondition_Destroyed>},
    {"user_control", &MakeCondition<eCondition_UserControl>},
    {"user_squad", &MakeCondition<eCondition_UserSquad>},
    {"chassis", &MakeCondition<eCondition_Chassis>},
    {"place", &MakeCondition<eCondition_Place>},
    {"crew_in_place", &MakeCondition<eCondition_CrewInPlace>},
};

} // namespace

// Hands out the static table itself, not a copy: it lives as long as the program, and the caller
// must not free it.
ConditionRegistration* ActorConditionRows(size_t& count)
{
    count = sizeof(g_rows) / sizeof(g_rows[0]);
    return g_rows;
}

} // namespace Interaction
