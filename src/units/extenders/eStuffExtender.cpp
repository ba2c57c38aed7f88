/*
 * Binds one inventory item to a world entity and carries it through fuse, detonation, text form
 * and editor fields. Arming or loading a fuse asks for quant events; the event handler stops the
 * fuse once it is reached and detonates a kind of that mode. The item pointer is the state the
 * methods share, and whether the item lies in a box decides at each exchange if the old one may be
 * deleted. Registration hands small functions to the inventory, statistics, interaction and
 * collision services, which reach the item through them until release sets them back to null.
 */
#include "units/extenders/eStuffExtender.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eLogStream.h"
#include "core/eQuantControl.h"
#include "data/eDDABinders.h"
#include "data/eDDABrowseItems.h"
#include "data/eSDLKeywordScope.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/physics/eCollisionPair.h"
#include "entity/interaction/eDamageEffectDesc.h"
#include "entity/eGameEntity.h"
#include "entity/eGameEntityServices.h"
#include "entity/interaction/eInteraction.h"
#include "entity/interaction/eInteractionInfo.h"
#include "entity/interaction/eInteractionTerrain.h"
#include "entity/eSkeleton.h"
#include "scene/eSceneState.h"
#include "units/damage/eBlastwave.h"
#include "units/inventory/eInventoryBox.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/inventory/eInventoryServices.h"
#include "units/inventory/eStuff.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace Entity {

namespace {

enum eKeyword : int32_t { KW_Item = 133, KW_Activator = 134, KW_Preparation = 135 };
// The node array takes its size from this table and registration pairs the two by index, so a new
// word needs a row here, its id above and a case in LoadBlock.
const struct
{
    const char* name;
    int32_t id;
} kKeywords[] = {{"Item", KW_Item}, {"Activator", KW_Activator}, {"Preparation", KW_Preparation}};
eSDLKeyword* g_keywords = nullptr;
eSDLKeyword g_nodes[std::size(kKeywords)];

eExtenderRegistration g_kind;

// Event bit 0 (refresh), saved and described with the entity.
constexpr uint32_t kRegistryFlags = (1u << 0) | eExtender::FlagSaved | eExtender::FlagDescribed;
// Detonation effects raised by an item: the info's flags.
constexpr uint32_t kDetonationInfo = 0x240000;
// The activator is saved only for a player number below this: a party of player 17 is written, one
// of 18 is left out.
constexpr uint8_t kRealPlayers = 18;

// Stands for "no filling" in both directions: it is the first entry of the choice list, and
// picking it sets a null filling.
const char kNoStuff[] = "???";

} // namespace

// The quant event is not among these flags; the fuse asks for it through SetQuantEvent while it
// runs.
eStuffExtender::eStuffExtender() { m_flags = kRegistryFlags; }

// The member is cleared before the item is touched, so anything called back from unlinking or
// deleting it finds an extender without an item.
eStuffExtender::~eStuffExtender()
{
    Inventory::eItem* item = m_item;
    m_item = nullptr;
    if (!item)
        return;
    // An item that already names another entity keeps that link; only the link to this owner is
    // cut.
    if (item->GetWorldEntity() == m_owner)
        item->SetEntity(nullptr);
    // An item in a box belongs to the box.
    if (!item->GetBox())
        delete item;
}

// The static cast rests on GetCacheSlot: no other extender class may answer SlotStuff, or this
// would hand out an object of the wrong type.
eStuffExtender* eStuffExtender::OfEntity(const eGameEntity* entity)
{
    return entity ? static_cast<eStuffExtender*>(entity->GetExtenders().GetCached(SlotStuff)) : nullptr;
}

eGameEntity* eStuffExtender::GetPicker() const { return m_picker.Get(); }

const eStuff* eStuffExtender::GetStuff() const { return m_item ? m_item->GetStuff() : nullptr; }

// Refills one mutable member and returns a reference to it, so the next call overwrites what an
// earlier caller still holds. Whoever needs the cause for longer copies it, as Detonate does.
const Scene::Stats::eCause& eStuffExtender::GetCause() const
{
    m_cause.Clear();
    m_cause.party.Assign(activator);
    m_cause.means = GetStuff();
    return m_cause;
}

// Setting the item already held deletes nothing and only renews its link. With deleteOld false the
// old item is neither unlinked nor deleted, and the caller has to see to it.
void eStuffExtender::SetItem(Inventory::eItem* item, bool deleteOld)
{
    Inventory::eItem* old = m_item;
    m_item = item;
    if (old && old != item && deleteOld) {
        // The link is cut while the old item still exists; after that the box, if there is one,
        // remains its owner and the delete is left out.
        if (old->GetWorldEntity() == m_owner)
            old->SetEntity(nullptr);
        if (!old->GetBox())
            delete old;
    }
    // Without an owner the item is only stored, as in a copy not yet attached; OnAttach makes the
    // link later.
    if (item && m_owner)
        item->SetEntity(m_owner);
}

void eStuffExtender::AdoptItem(Inventory::eItem* item) { SetItem(item, true); }

// ---- the fuse

void eStuffExtender::SetPrepared(bool arm)
{
    if (arm) {
        // Arming an armed fuse changes nothing, so repeated calls cannot put the deadline off.
        if (m_fuse.IsArmed())
            return;
        m_fuseRunOut = false;
        const eStuff* stuff = GetStuff();
        if (stuff && stuff->special) {
            const double delay = double(stuff->special->prepareTime) * 1000.0;
            // The kind gives seconds and the timer takes thousandths: 3.5 becomes 3500. Below one
            // thousandth the fuse stays unarmed, and so it does for a kind without a special part.
            // The cap keeps the cast in range: 3000000 seconds would be 3000000000 and are cut to
            // 2147483647.
            if (delay >= 1.0)
                m_fuse.Start(int32_t(std::min(delay, 2147483647.0)));
        }
    } else {
        m_fuseRunOut = false;
        m_fuse.Stop();
    }
    // Asked after both branches, so the subscription matches the timer even when arming started
    // nothing.
    SetQuantEvent(m_fuse.IsArmed());
}

void eStuffExtender::Detonate(const Vector3& direction)
{
    eGameEntity* owner = m_owner;
    // Asked to go already: it has gone off, or is going.
    if (!owner || owner->IsDead())
        return;
    // The effects and the final Destroy may drop other references to the owner; this one keeps it
    // alive until the method returns.
    eRefPtr<eGameEntity> hold(owner);
    const eStuff* stuff = GetStuff();
    Scene::Stats::eCause cause;
    // A copy, because the reference from GetCause points into this extender and a damage effect
    // that asks for the cause again would refill it.
    cause.Assign(GetCause());
    Vector3 along = direction;
    // In flight it goes off along its path; a body at rest keeps the direction given.
    Vector3 flight;
    // NormalizeFrom yields the length, so a simulated body that has no velocity keeps the given
    // direction too. The fuse gives a zero vector, which then reaches the effects as it is.
    if (owner->IsSimulating() && Vector3::NormalizeFrom(flight, owner->GetVelocity()) > 0.0f)
        along = flight;
    const Vector3 position = owner->GetPosition();
    if (Damage::IsBlastLogOn())
        Core::eLogStream(1) << (Core::format("DETONATE[%1%]: %2% at %3% ms") % eEntity::GetDebugName(owner) %
                                (stuff ? stuff->GetName() : std::string("?")) % GetGameTime())
                                   .str()
                            << "\n";
    if (stuff)
        for (const auto& effect : stuff->damages)
            if (effect)
                effect->Apply(position, along, cause);
    // Without a living activator unit the item's own entity stands as the source of the terrain
    // effect.
    Interaction::eInfo info(activator.GetUnit() ? activator.GetUnit() : owner);
    info.SetPosition(position);
    info.SetStuff(stuff);
    info.Set(kDetonationInfo, true);
    Interaction::SpawnTerrainEffect(Interaction::EffectDetonate, info);
    // Destroy comes last, since everything above still reads the entity. Once the entity counts as
    // dead, the check at the top turns away a further call.
    owner->Destroy(0);
}

// ---- the pick-up claim

bool eStuffExtender::ClaimPicker(eGameEntity& entity, eGameEntity& actor)
{
    eStuffExtender* stuff = OfEntity(&entity);
    // An entity without this extender has no claim to record, so any actor may go ahead.
    if (!stuff)
        return true;
    // The claim is a soft link, so an actor that no longer exists reads as null here and does not
    // block the next one. The same actor may claim again.
    eGameEntity* picker = stuff->m_picker.Get();
    if (picker && picker != &actor)
        return false;
    stuff->m_picker = &actor;
    return true;
}

// Drops the claim whoever holds it; the actor is not compared, so only code that owns the claim
// should call this.
void eStuffExtender::ClearPicker(eGameEntity& entity)
{
    if (eStuffExtender* stuff = OfEntity(&entity))
        stuff->m_picker = nullptr;
}

// ---- the container's filling

void eStuffExtender::SetFillingAmount(int amount)
{
    if (!m_item || !m_item->GetStuff())
        return;
    // The lower bound of 0 also keeps the clamp's range valid for a negative maximum. With a
    // maximum of 30, an amount of 45 stores 30 and -5 stores 0.
    const int maximum = std::max(0, int(m_item->GetStuff()->fillingAmount));
    m_item->SetFilling(m_item->GetFillingStuff(), std::clamp(amount, 0, maximum));
}

std::vector<std::string> eStuffExtender::ListFillingStuffs() const
{
    std::vector<std::string> names{kNoStuff};
    const eStuff* container = GetStuff();
    if (!container)
        return names;
    // A kind fits when it bears every tag of the container's filling: a filling of two tags
    // refuses a kind that has just one of them.
    for (const eStuff* kind : Stuff::Registered())
        if (kind->allTags.ContainsAll(container->filling) && !kind->allTags.Contains(eTag("pattern")))
            names.push_back(kind->GetName());
    return names;
}

// ---- the extender's part

void eStuffExtender::OnAttach()
{
    // Makes the link that SetItem had to leave out while there was no owner.
    if (m_item)
        m_item->SetEntity(m_owner);
}

void eStuffExtender::OnEvent(const eEntityEvent& event)
{
    if (event.event == eGameEntity::EventRefresh) {
        if (m_item && m_owner) {
            m_owner->SetMass(m_item->GetDescription().GetWeight());
            if (eSkeleton* skeleton = m_owner->GetSkeleton())
                m_item->GetDescription().ShowFilling(*skeleton, 0);
        }
        // A refresh sets the subscription anew, so a fuse that is already running goes on
        // receiving quants.
        SetQuantEvent(m_fuse.IsArmed());
        return;
    }
    if (event.event != eGameEntity::EventQuant || !m_fuse.IsArmed())
        return;
    if (!m_fuse.IsReached())
        return;
    // The fuse is stopped and marked as run out before anything goes off, so code called from the
    // effects sees it unarmed. A kind of another mode just keeps the mark, which HasRunOut
    // reports. Detonate stays the last call: its hold on the entity ends when it returns, and this
    // extender may go with it.
    m_fuse.Stop();
    m_fuseRunOut = true;
    SetQuantEvent(false);
    const eStuff* stuff = GetStuff();
    if (stuff && stuff->special && stuff->special->mode == Stuff::eSpecial::ModeDetonate)
        Detonate(Vector3(0.0f, 0.0f, 0.0f));
}

void eStuffExtender::LoadBlock(int phase, eSDLReader& reader)
{
    if (phase != 0) {
        eExtender::LoadBlock(phase, reader);
        return;
    }
    int32_t keyword = 0;
    {
        // The scope covers just the one keyword and closes before the body is read, so these words
        // are not in force inside the item's own text. Without a keyword the 0 leads to the
        // default case and the base class.
        eSDLKeywordScope scope(reader, g_keywords);
        keyword = reader.Peek(SDL::kKeyword) ? reader.ReadKeyword() : 0;
    }
    switch (keyword) {
    case KW_Item: {
        eStuffObject description;
        description.Read(reader);
        // An unknown kind counts as not stackable. An amount of 5 for such an item is set to 1
        // with a warning, and loading goes on.
        if (description.amount != 1 && !(description.stuff && description.stuff->IsStackable())) {
            Core::LogWarningString("eEntityStuff", __LINE__,
                                   (Core::format("Invalid amount for non-stack item in stuff holder (%d, must be 1)") %
                                    description.amount)
                                           .str() +
                                       " (" + reader.CurrentLexer().Location() + ")");
            description.amount = 1;
        }
        // A second block replaces the item of the first, and also one copied from the definition.
        SetItem(new Inventory::eItem(description, m_owner), true);
        break;
    }
    case KW_Activator:
        activator.Read(reader);
        break;
    case KW_Preparation:
        m_fuse.Read(reader);
        // A saved fuse is still running, so a mark left from an earlier run must not survive the
        // load.
        m_fuseRunOut = false;
        SetQuantEvent(m_fuse.IsArmed());
        break;
    default:
        eExtender::LoadBlock(phase, reader);
        break;
    }
}

void eStuffExtender::Save(eSDLWriter& writer, const eExtender* reference)
{
    eExtender::Save(writer, reference);
    writer.PushKeywords(g_keywords);
    // Without a reference of this class the cast gives null and the item is written in any case.
    const eStuffExtender* prototype = dynamic_cast<const eStuffExtender*>(reference);
    if (m_item) {
        const bool differs = !prototype || !prototype->m_item ||
                             !prototype->m_item->GetDescription().IsEqual(m_item->GetDescription());
        // An item in a box goes with its entity whatever the definition
        // says (a rifle at its hand): the box names it by the entity's id and
        // takes it from the entity on load, where a definition's own item
        // would stand in for it.
        if (differs || m_item->GetBox()) {
            writer.OpenBlock(KW_Item);
            m_item->GetDescription().Write(writer);
            writer.Apply(eSDLWriter::BlockEndLine);
        }
    }
    if (activator.player < kRealPlayers) {
        writer.OpenBlock(KW_Activator);
        activator.Write(writer);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    if (m_fuse.IsArmed()) {
        writer.OpenBlock(KW_Preparation);
        m_fuse.Write(writer);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    // Pairs with the push above; a return added in between would leave these keywords on the
    // writer's stack.
    writer.PopKeywords();
}

// The item is made anew from the description, never shared, because each extender deletes its own.
// Fuse, activator and picker are not taken over here, and a source without an item leaves the
// present one in place.
eResource* eStuffExtender::CopyFrom(const eResource& source, int mode)
{
    eExtender::CopyFrom(source, mode);
    if (const eStuffExtender* other = dynamic_cast<const eStuffExtender*>(&source))
        if (other->m_item)
            SetItem(new Inventory::eItem(other->m_item->GetDescription()), true);
    return this;
}

void eStuffExtender::Describe()
{
    // The item's kind by name, read only.
    std::string name = GetStuff() ? GetStuff()->GetName() : std::string();
    DDA::eAttributes shown;
    shown.Set(DDA::eAttributes::ReadOnly, true).Set(DDA::eAttributes::PathStep, true);
    DDA::PropertyStringAttr("", name, shown);
    const eStuff* container = GetStuff();
    // Past this check the item is surely there, since the kind came from it; the lines below use
    // it untested.
    if (!container || container->filling.IsEmpty())
        return;
    std::string filling = m_item->GetFillingStuff() ? m_item->GetFillingStuff()->GetName() : std::string(kNoStuff);
    DDA::eAttributes browse;
    browse.SetChoiceFunction(
        [](DDA::eBrowseItems& list, void* context, int) {
            for (const std::string& entry : static_cast<const eStuffExtender*>(context)->ListFillingStuffs())
                list.AddString(entry);
        },
        this);
    if (DDA::CustomPropertyString("stuff", filling, &browse)) {
        const std::string chosen = DDA::ReadString();
        eStuff* kind = chosen == kNoStuff ? nullptr : Stuff::FindStuff(chosen);
        // Changes the kind and keeps the amount; the amount is read back afterwards and its own
        // edit goes through the clamp.
        m_item->SetFilling(kind, m_item->GetFillingAmount());
    }
    int amount = m_item->GetFillingAmount();
    if (DDA::CustomPropertyInt("amount", amount))
        SetFillingAmount(DDA::ReadInt());
}

// ---- explosive content

namespace {

// Nested boxes recurse through the items' entities; a cycle of them ends at the limit.
constexpr int kMaxBoxDepth = 8;

// Sums the blast energy of one box. Depths 0 to 8 are counted, so nine boxes one inside the other
// still add up and a tenth adds nothing.
float ContentOf(const eGameEntity& entity, int depth)
{
    const Inventory::eBox* box = Inventory::GetBox(&entity);
    if (!box)
        return 0.0f;
    float sum = 0.0f;
    for (const Inventory::eItem* item : box->Items()) {
        const eGameEntity* own = item->GetWorldEntity();
        // An item with a box of its own counts by that box's content alone, and its own damage
        // effects are passed over. The test against the entity itself keeps a box that lists its
        // own entity from recursing at once.
        if (own && own != &entity && Inventory::GetBox(own)) {
            if (depth < kMaxBoxDepth)
                sum += ContentOf(*own, depth + 1);
            continue;
        }
        const eStuff* stuff = item->GetStuff();
        if (!stuff)
            continue;
        // A negative amount counts as one piece. Three pieces with blast energies of 50 and 20 add
        // 3 * 50 + 3 * 20 = 210.
        const float amount = item->GetAmount() < 0 ? 1.0f : float(item->GetAmount());
        for (const auto& effect : stuff->damages)
            if (effect && effect->Kind() == Damage::TypeBlastwave)
                sum += amount * static_cast<const Damage::eEffectDescBlastwave&>(*effect).energy;
    }
    return sum;
}

} // namespace

float ExplosiveContent(const eGameEntity& entity) { return ContentOf(entity, 0); }

namespace {

Inventory::eItem* EntityItem(const eGameEntity& entity)
{
    const eStuffExtender* stuff = eStuffExtender::OfEntity(&entity);
    return stuff ? stuff->GetItem() : nullptr;
}

// Neither deletes nor unlinks the item: the caller is taking it over or deleting it.
void ForgetEntityItem(eGameEntity& entity)
{
    if (eStuffExtender* stuff = eStuffExtender::OfEntity(&entity))
        stuff->ForgetItem();
}

// On false the item stays with the caller; on true the extender holds it, and the item it replaced
// is deleted unless a box owns it.
bool AdoptEntityItem(eGameEntity& entity, Inventory::eItem& item)
{
    eStuffExtender* stuff = eStuffExtender::OfEntity(&entity);
    if (!stuff)
        return false;
    stuff->AdoptItem(&item);
    return true;
}

// Takes any extender, not an entity, so the class has to be checked by a dynamic cast.
bool HoldsItem(const eExtender& extender)
{
    const eStuffExtender* stuff = dynamic_cast<const eStuffExtender*>(&extender);
    return stuff && stuff->GetItem();
}

const Scene::Stats::eParty* ItemOwner(const eGameEntity& entity)
{
    const eStuffExtender* stuff = eStuffExtender::OfEntity(&entity);
    return stuff && stuff->GetItem() ? &stuff->activator : nullptr;
}

// Points at the cause kept in the extender: good until the next question for it and no longer than
// the extender lives.
const Scene::Stats::eCause* ItemCause(const eGameEntity& entity)
{
    const eStuffExtender* stuff = eStuffExtender::OfEntity(&entity);
    return stuff && stuff->GetItem() ? &stuff->GetCause() : nullptr;
}

const Scene::Stats::eCause* ThrowableCause(const eGameEntity& entity)
{
    const eStuffExtender* stuff = eStuffExtender::OfEntity(&entity);
    return stuff && stuff->GetItem() && stuff->GetItem()->HasTag("throwable") ? &stuff->GetCause() : nullptr;
}

void DetonateEntity(eGameEntity& entity, const Vector3& direction)
{
    if (eStuffExtender* stuff = eStuffExtender::OfEntity(&entity))
        if (stuff->GetItem())
            stuff->Detonate(direction);
}

} // namespace

const eSDLKeyword* StuffExtenderKeywords()
{
    return g_keywords;
}

void RegisterStuffExtender()
{
    for (size_t i = 0; i < std::size(kKeywords); ++i)
        eSDLKeyword::Register(g_nodes[i], g_keywords, kKeywords[i].name, kKeywords[i].id);
    RegisterExtender(g_kind, "stuff", []() -> eExtender* { return new eStuffExtender(); });
    Inventory::eInventoryServices& services = Inventory::InventoryServices();
    services.entityItem = &EntityItem;
    services.forgetEntityItem = &ForgetEntityItem;
    services.adoptEntityItem = &AdoptEntityItem;
    services.detonate = &DetonateEntity;
    GameEntityServices().stuffHoldsItem = &HoldsItem;
    Scene::Stats::StatsServices().itemOwner = &ItemOwner;
    Interaction::ActionServices().explosiveContent = &ExplosiveContent;
    Interaction::ActionServices().itemCause = &ItemCause;
    Physics::CollisionServices().throwableCause = &ThrowableCause;
}

// Each service pointer set at registration needs its line here, or a call after the release would
// still land in these functions.
void ReleaseStuffExtender()
{
    Inventory::eInventoryServices& services = Inventory::InventoryServices();
    services.entityItem = nullptr;
    services.forgetEntityItem = nullptr;
    services.adoptEntityItem = nullptr;
    services.detonate = nullptr;
    GameEntityServices().stuffHoldsItem = nullptr;
    Scene::Stats::StatsServices().itemOwner = nullptr;
    Interaction::ActionServices().explosiveContent = nullptr;
    Interaction::ActionServices().itemCause = nullptr;
    Physics::CollisionServices().throwableCause = nullptr;
    eSDLKeyword::Release(g_keywords);
}

} // namespace Entity
