/*
 * Implements the human actor and connects it to the entity, inventory, brain and order modules.
 * Registration supplies the factory behind the type word and installs two hooks through which
 * other modules reach a human's name and remembered hand item. The breed is held as a name plus
 * the list entry found for it, and AssignBreedName sets both together.
 */
#include "ai/eHuman.h"

#include "ai/eHumanBreeds.h"
#include "ai/eItemOrders.h"
#include "ai/eUnitBrain.h"
#include "core/eDebugStack.h"
#include "core/eFormat.h"
#include "data/eDDABinders.h"
#include "data/eDDAString.h"
#include "entity/eEntityRaw.h"
#include "entity/eEntityServices.h"
#include "units/eInventoryServices.h"

namespace {

Entity::eEntityType g_humanType;

} // namespace

eHuman::eHuman()
{
    m_kind |= KindHuman;
}

eEntity* eHuman::Create()
{
    return new eHuman();
}

eResource* eHuman::CopyFrom(const eResource& source, int flags)
{
    // The personal name, the last damage cause and the remembered hand item are not copied here; a
    // source that is not a human gives only its actor part.
    eActor::CopyFrom(source, flags);
    if (const eHuman* from = dynamic_cast<const eHuman*>(&source)) {
        m_breedName = from->m_breedName;
        m_breed = from->m_breed;
        m_model = from->m_model;
        m_modelOptions = from->m_modelOptions;
    }
    return this;
}

void eHuman::Describe()
{
    eActor::Describe();
    eTag breed = m_breedName;
    if (DDA::PropertyTag("breed", breed))
        AssignBreedName(breed);
    DDA::PropertyString("name", m_name);
}

void eHuman::AssignBreedName(const eTag& name)
{
    m_breedName = name;
    // Cleared before the lookup, so an empty or unknown name leaves null instead of the previous
    // breed's entry.
    m_breed = nullptr;
    if (name.IsEmpty())
        return;
    Human::eBreeds& breeds = Human::Breeds();
    DDA::eInlineString text;
    text.Assign(name.CStr());
    const int found = breeds.FindItem(text);
    // Index 0 is a valid match; only a negative result means not found.
    if (found >= 0)
        m_breed = breeds.Item(size_t(found));
}

std::string eHuman::GetPortraitPath() const
{
    return Human::kDefaultPortrait;
}

void eHuman::SetModel(const eTag& model, int options)
{
    Core::eDebugStack::Get()->PushText((Core::format("human: %s") % model.CStr()).str());
    m_model = model;
    m_modelOptions = options;
    Core::eDebugStack::Get()->Pop();
}

namespace Human {

namespace {

// Returns the field's address, so the caller can change the remembered item as well as read it;
// null for a non-human.
eStuff** RememberedHandStuff(eGameEntity& entity)
{
    eHuman* human = dynamic_cast<eHuman*>(&entity);
    return human ? &human->rememberedHandStuff : nullptr;
}

std::string HumanName(const eEntity& entity)
{
    const eHuman* human = dynamic_cast<const eHuman*>(&entity);
    return human ? human->GetName() : std::string();
}

} // namespace

void RegisterHumanModule()
{
    Entity::RegisterEntityType(g_humanType, "human", &eHuman::Create);
    Entity::EntityServices().humanName = &HumanName;
    Inventory::InventoryServices().rememberedHandStuff = &RememberedHandStuff;
    Actor::RegisterBrainKinds();
    Order::RegisterItemOrders();
}

void ReleaseHumanModule()
{
    Entity::EntityServices().humanName = nullptr;
    Inventory::InventoryServices().rememberedHandStuff = nullptr;
    Actor::ReleaseBrainKinds();
}

} // namespace Human
