// Giving a soldier his breed: the name, the resolved breed, and the
// selectable steps of applying it (skin, kit with armour and the item in
// hand, senses and behaviour).
#include "ai/humans/eHuman.h"

#include "ai/humans/eHumanBreeds.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "entity/physics/ePlacement.h"
#include "io/eResourceName.h"
#include "scene/eSceneState.h"
#include "units/eBrain.h"
#include "units/inventory/eInventoryBox.h"
#include "units/inventory/eInventoryHolder.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/inventory/eInventoryManager.h"
#include "units/inventory/eStuff.h"
#include "units/inventory/eStuffObject.h"
#include "units/sensing/eActorSensor.h"
#include "units/sensing/eActorVision.h"
#include "units/sensing/eActorVisor.h"
#include "units/weapons/eShooters.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponry.h"

namespace Human {

// One shared set of hooks for all humans, made on the first call. The callers below test each hook
// before calling it, so an unset hook just skips that step.
eBreedBrainHooks& BreedBrainHooks()
{
    static eBreedBrainHooks hooks;
    return hooks;
}

// Puts one piece of armour per slot into the human's box and then binds it to the holder named
// after that slot. A slot with no armour kind or no matching holder is passed over, and without a
// box nothing is worn at all.
void PutBreedArmor(eHuman& human, const eBreed& breed)
{
    Inventory::eBox* box = Inventory::GetBox(&human);
    for (int slot = 0; slot < eBreed::ArmorSlots; ++slot) {
        // By name: a reload of the stuff kinds leaves no stale kind here.
        eStuff* stuff = breed.ArmorStuff(slot);
        Inventory::eHolder* holder = Inventory::GetHolder(&human, eTag(eBreed::ArmorSlotName(slot)));
        if (!stuff || !holder || !box)
            continue;
        Inventory::eItem* item = new Inventory::eItem(eStuffObject(stuff, 1));
        Inventory::eLocation inBox = Inventory::eLocation::AtBox(box);
        bool all = false;
        // Insert hands back what found no room. Null means the whole piece went in.
        Inventory::eItem* left = inBox.Insert(item, all);
        if (left) {
            Core::LogWarning("eHumanBreedUsage", 150,
                             Core::format("Can't put armor %s to %s") % stuff->GetName() % eEntity::GetDebugName(&human));
            // Never left lying around: nobody holds it.
            if (!left->GetBox() && !left->GetHolder())
                delete left;
            continue;
        }
        // A holder uses what lies in its box: the piece now in the box is worn.
        for (Inventory::eItem* inBoxItem : box->Items())
            if (inBoxItem->GetStuff() == stuff && !inBoxItem->GetHolder()) {
                inBoxItem->SetHolder(holder);
                break;
            }
    }
}

} // namespace Human

// The pointer is good only until the breeds are next loaded or released, so callers fetch it anew
// and don't store it.
const Human::eBreed* eHuman::GetBreed() const
{
    // A reload of the breeds frees the old ones: resolve by name again.
    if (m_breedGeneration != Human::BreedGeneration())
        const_cast<eHuman*>(this)->ResolveBreed();
    return m_breed;
}

// Records the generation before the lookup, so a name that isn't found is also settled: GetBreed
// returns null without searching again until the generation moves on.
void eHuman::ResolveBreed()
{
    m_breedGeneration = Human::BreedGeneration();
    m_breed = nullptr;
    if (m_breedName.IsEmpty())
        return;
    const int found = Human::Breeds().Find(m_breedName.Str());
    if (found >= 0)
        m_breed = Human::Breeds().Item(size_t(found));
}

// Without a breed this is the shared empty set, so callers can query it with no null test.
const Human::eAbilities& eHuman::GetAbilities() const
{
    const Human::eBreed* breed = GetBreed();
    return breed ? breed->perks : Human::eAbilities::Empty();
}

// Changes the name and the behaviour only. Skin, kit and senses stay as they are; SetBreed is the
// way to change those. The behaviour hook runs even when the name is the same as before.
void eHuman::AssignBreedName(const eTag& name)
{
    if (!(name == m_breedName)) {
        m_breedName = name;
        ResolveBreed();
    }
    const Human::eBreed* breed = GetBreed();
    if (breed && !breed->behaviour.IsEmpty() && Human::BreedBrainHooks().setBehaviour)
        Human::BreedBrainHooks().setBehaviour(*this, breed->behaviour);
}

void eHuman::SetBreed(const eTag& name, uint32_t flags)
{
    // Setting the same name again does nothing, whatever other steps are asked for, unless
    // BreedRefresh is among the flags.
    if (name == m_breedName && !(flags & BreedRefresh))
        return;
    if (!(name == m_breedName))
        m_breedName = name;
    ResolveBreed();
    // A soldier put into a new scene without a kit of his own gets the breed's.
    const Inventory::eManager* manager = Inventory::eManager::OfEntity(this);
    // A human with no inventory manager counts as having no kit, just like one whose manager is
    // empty.
    if (Scene::GetLifeState() == 2 && !(manager && manager->HasContent()))
        flags |= BreedInventory;
    if ((flags & BreedInventory) && Inventory::GetRightHandStuff(this)) {
        // The hands are freed first; the kit follows once they are empty.
        Inventory::FreeHands(this, false);
        // All the steps wait, not just the kit: skin and senses also change only when
        // QuantPendingBreed finds the hand empty. The name and the resolved breed have already
        // changed by then.
        m_pendingBreedFlags = flags;
        UpdateQuantState();
        return;
    }
    ApplyBreed(flags);
}

// Runs the steps picked by the flags on the breed already resolved. An unknown breed still gets
// its skin step, with "skeleton" as the skin, and then everything else is skipped.
void eHuman::ApplyBreed(uint32_t flags)
{
    const Human::eBreed* breed = GetBreed();
    if (!breed) {
        std::string skeleton = "skeleton";
        IO::NormalizePath(skeleton);
        m_skin = skeleton;
        Core::LogWarning("eHumanBreedUsage", 61, Core::format("Unknown breed \"%s\"") % eEntity::GetDebugName(this));
    }
    // An empty name wears the breed's skin; a breedless human the "skeleton".
    if (flags & BreedSkin)
        ApplySkin(m_skin);
    if (!breed)
        return;
    // A soldier already holding his pair keeps it: registering it again
    // would find it taken, and releasing it first could free another's.
    if (Human::eNameGenerator::Instance().IsLoaded() && !m_nameHeld)
        AssignName();
    const Human::eBreedBrainHooks& hooks = Human::BreedBrainHooks();
    // When the hook says the inventory is fixed, the kit step is dropped even if the flags ask for
    // it.
    const bool fixed = hooks.fixInventory && hooks.fixInventory(*this);
    if (!fixed && (flags & BreedInventory)) {
        if (Inventory::eBox* box = Inventory::GetBox(this)) {
            GiveBreedInventory(*box);
            // inHands is an index into the breed's inventory list and is read from data without a
            // range check, so both ends are tested here. A negative value means nothing is chosen
            // for the hands.
            if (breed->inHands >= 0 && size_t(breed->inHands) < breed->inventory.size()) {
                Inventory::eLocation at = Inventory::eLocation::AtBox(box);
                if (at.NextMatchingCell(breed->inventory[size_t(breed->inHands)].item)) {
                    Inventory::eOperationRequest use("UseItem");
                    use.from = at;
                    use.actor = this;
                }
            }
        }
    }
    if (flags & BreedSenses) {
        ApplyBreedVision();
        UpdateStealth();
        if (!breed->behaviour.IsEmpty() && hooks.setBehaviour)
            hooks.setBehaviour(*this, breed->behaviour);
    }
    static const eTag kKamikaze("kamikaze");
    if (breed->tags.Contains(kKamikaze))
        SetActorFlag(0x40000, true);
    SendMessage(23, 0, 0);
}

// Replaces the box's content, so whatever lay there before is let go even if no breed is found.
// The kit goes in ahead of the armour and has first call on the free cells.
void eHuman::GiveBreedInventory(Inventory::eBox& box)
{
    box.ReleaseAll();
    if (const Human::eBreed* breed = GetBreed()) {
        breed->FillInventory(box, false);
        Human::PutBreedArmor(*this, *breed);
    }
}

// The special vision ability wins over the plain one and ends the search. With neither ability the
// visors keep the visions they had.
void eHuman::ApplyBreedVision()
{
    Actor::eSensor& sensor = GetSensor();
    Human::eParams_SpecialVision special;
    if (GetAbilities().Query(Human::eAbilities::KindSpecialVision, *this, special)) {
        if (Actor::eVisor* eyes = sensor.FindVisor("eyes"))
            eyes->SetVision(Actor::Vision::FindVision(special.vision), false);
        if (Actor::eVisor* telescope = sensor.FindVisor("telescope"))
            telescope->SetVision(Actor::Vision::FindVision(special.aimedVision), true);
        return;
    }
    Human::eParams_Vision vision;
    if (GetAbilities().Query(Human::eAbilities::KindVision, *this, vision)) {
        if (Actor::eVisor* eyes = sensor.FindVisor("eyes"))
            eyes->SetVision(Actor::Vision::FindVision(vision.vision), false);
        if (Actor::eVisor* telescope = sensor.FindVisor("telescope"))
            telescope->SetVision(nullptr, false);
    }
}

// Starts from off and turns stealth on for either of two reasons: the place the human occupies in
// a carrier has flag bit 2 set, or the breed has an active stealth ability. Starting from off lets
// the mode end when neither holds any more.
void eHuman::UpdateStealth()
{
    SetStealthMode(false);
    if (IsLinked() && GetPlaceLink().GetKind() == Entity::ePlaceLink::KindPlace) {
        if (eGameEntity* carrier = GetPlaceLink().GetCarrier()) {
            const Entity::ePlacer& placer = carrier->GetPlacer();
            const int index = placer.FindPlaceByOccupantId(int16_t(GetSlotId()));
            // The index is negative when the carrier has no place listed for this occupant; the
            // ability is then still tried.
            if (index >= 0 && (placer.GetPlaces()[size_t(index)].flags & 2u)) {
                SetStealthMode(true);
                return;
            }
        }
    }
    Human::eParams_Stealth stealth;
    if (GetAbilities().Query(Human::eAbilities::KindStealth, *this, stealth) && stealth.active != 0)
        SetStealthMode(true);
}

void eHuman::ApplyWeaponParams()
{
    Actor::eWeapon* weapon = GetWeaponry().GetCurrentWeapon();
    if (!weapon)
        return;
    Human::eParams_Weapon params;
    // Without the ability the accuracy is set to 1 and not left alone, since the weapon may still
    // carry a value set earlier.
    if (!GetAbilities().Query(Human::eAbilities::KindWeapon, *this, params))
        params.accuracy = 1.0f;
    weapon->GetShooter().SetAccuracy(params.accuracy);
}

void eHuman::QuantPendingBreed()
{
    if (!m_pendingBreedFlags)
        return;
    // An empty hand is not enough: an operation still pending on it could fill it again, so the
    // breed waits for that too.
    if (Inventory::GetRightHandStuff(this) || Inventory::RightHandHasPending(this))
        return;
    const uint32_t flags = m_pendingBreedFlags;
    // Cleared before applying, so a breed put off during ApplyBreed is not wiped out afterwards.
    m_pendingBreedFlags = 0;
    ApplyBreed(flags);
}

const eTag& eHuman::GetNationality() const
{
    const Human::eBreed* breed = GetBreed();
    return breed ? breed->nationality : eTag::Empty();
}

const eTag& eHuman::GetVoice() const
{
    const Human::eBreed* breed = GetBreed();
    if (!breed)
        return eTag::Empty();
    // A breed without a voice of its own speaks with the voice named after its nationality.
    return breed->voice.IsEmpty() ? breed->nationality : breed->voice;
}

// The default portrait stands in both for a missing breed and for a breed that names no portrait.
std::string eHuman::GetPortraitPath() const
{
    const Human::eBreed* breed = GetBreed();
    const std::string path = breed ? breed->GetPortraitPath() : std::string();
    return path.empty() ? std::string(Human::kDefaultPortrait) : path;
}
