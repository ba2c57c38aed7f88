/*
 * Moves repair kits between units, heals a soldier with bandages and mends broken vehicle
 * components, each as an order that Process advances a little per quant. Changes to hands and
 * boxes are submitted as inventory operations; the id is kept in operationId and polled through
 * Pending before the next step. eSmartRepair decides afresh what is lacking and runs walking, kit
 * exchange or eRepair as its child, while eRepair itself expects the kit in hand. A component
 * under work carries FlagRepair, which keeps other repairers from choosing it. Each Load reads the
 * fields in the order its Save writes them.
 */
#include "ai/orders/eKitOrders.h"

#include "ai/humans/eHuman.h"
#include "ai/humans/eHumanHealing.h"
#include "ai/orders/eBindOrders.h"
#include "ai/orders/eExamineOrders.h"
#include "ai/orders/eMovementOrders.h"
#include "ai/orders/eOrderProgress.h"
#include "core/eFormat.h"
#include "core/eLogStream.h"
#include "core/eQuantControl.h"
#include "core/XRnd.h"
#include "core/eCRC32.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "data/eSDLLexer.h"
#include "entity/eGameEntity.h"
#include "entity/eVolume.h"
#include "entity/interaction/eInteractionInfo.h"
#include "geometry/eBoundingAreas.h"
#include "geometry/spatial/eSpatialArea.h"
#include "geometry/spatial/eSpatialShapes.h"
#include "geometry/spatial/eSpatialStorage.h"
#include "scene/eSceneIds.h"
#include "scene/eSceneQuant.h"
#include "units/actor/eActor.h"
#include "units/actor/eActorComponent.h"
#include "units/actor/eFsm.h"
#include "units/actor/eGameControlServices.h"
#include "units/eActorParts.h"
#include "units/extenders/eStuffExtender.h"
#include "units/extenders/eVitalityExtender.h"
#include "units/inventory/eInventoryBox.h"
#include "units/inventory/eInventoryHolder.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/inventory/eStuff.h"

#include <algorithm>
#include <limits>
#include <cmath>

namespace Order {

namespace {

eOrderRegistration g_kitExchange, g_heal, g_repair, g_smartRepair;

// Built at the first call and shared from then on; callers get a reference to the one set.
const eTags& KitTags()
{
    static const eTags tags = [] {
        eTags t;
        t.Insert(eTag("repair_kit"));
        return t;
    }();
    return tags;
}

const eTags& BandageTags()
{
    static const eTags tags = [] {
        eTags t;
        t.Insert(eTag("bandage"));
        return t;
    }();
    return tags;
}

bool IsKit(const eStuff* kind)
{
    return kind && kind->allTags.Contains(eTag("repair_kit"));
}

// Game time in milliseconds: TryWithDelay adds seconds times 1000 to it.
int32_t Now()
{
    return eQuantControl::Instance().GetGameTime();
}

int32_t QuantPeriod()
{
    return eQuantControl::Instance().GetQuantPeriod();
}

float Distance(const Vector3& a, const Vector3& b)
{
    const Vector3 d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

// Works on a copy of the tags and hands the whole set back. A unit that already has the wanted
// state is left alone, so SetTags runs only on a real change; a null unit is ignored.
void SetUnitTag(eActor* unit, const char* tag, bool on)
{
    if (!unit)
        return;
    const eTag name(tag);
    if (unit->GetTags().Contains(name) == on)
        return;
    eTags tags = unit->GetTags();
    if (on)
        tags.Insert(name);
    else
        tags.Remove(name);
    unit->SetTags(tags);
}

// The id is passed by reference because the order keeps it as its operationId and polls it in
// later quants. An empty location as from or to means that this end is not given.
void Submit(const char* name, eActor* actor, const Inventory::eLocation& from, const Inventory::eLocation& to,
            int& id)
{
    Inventory::eOperationRequest request(name);
    request.actor = actor;
    request.from = from;
    request.to = to;
    request.Submit(id);
}

// Answers true while the polled operation is still under way; a finished
// one is forgotten.
bool Pending(const eGameEntity* actor, int& id)
{
    // False covers both "none submitted" and "just finished". A caller that must tell them apart,
    // as eKitExchange does, tests for -1 first.
    if (id == -1)
        return false;
    if (!Inventory::IsOperationDone(actor, id))
        return true;
    id = -1;
    return false;
}

// An entity is saved as its 16-bit slot id in hex, with 0xffff for none. ReadEntityId turns 0xffff
// back into null.
void WriteEntityId(eSDLWriter& writer, const eGameEntity* entity)
{
    const uint16_t id = entity ? uint16_t(entity->GetSlotId()) : uint16_t(0xffff);
    writer.Apply(&eSDLWriter::Hex);
    writer.WriteInteger(int32_t(id));
}

eGameEntity* ReadEntityId(eSDLReader& reader)
{
    uint16_t id = uint16_t(reader.ReadUnsigned() & 0xffffu);
    if (id == 0xffff)
        return nullptr;
    // A saved id has to be remapped before the lookup, as it names a slot of the saved game and
    // not necessarily of the loaded one.
    Scene::RemapEntityId(id);
    return Scene::FindEntityById(id);
}

// The id of the inventory operation an order waits on: the operation comes
// back with the saved inventory under that id. A save without one gives -1,
// and the order polls the hand again.
// An exchange saved as given and not started writes this for its operation.
constexpr int32_t kGivenOperation = -2;

int ReadOperationId(eSDLReader& reader)
{
    if (reader.Peek(SDL::kBlockEnd))
        return -1;
    // The range starts at -1, so the -2 of kGivenOperation is refused here; only the Load of
    // eKitExchange accepts it.
    return ReadNumberIn(reader, -1, std::numeric_limits<int32_t>::max(), "inventory operation");
}

} // namespace

bool CanBeRepaired(const eActor& vehicle)
{
    return vehicle.HasFlag(eActor::FindAbleFlag(eTag("repaired")));
}

// Broken, not already under repair, and described with a repair time above 0. The description is
// tested before its repairTime is read, since it can be null. A component with a repair time of 0
// can never be mended by these orders.
bool IsRepairable(const Actor::eComponent& component)
{
    return component.state == Actor::eComponentGeneric::StateBroken &&
           !(component.flags & Actor::eComponent::FlagRepair) && component.description &&
           component.description->repairTime > 0;
}

// The list of components can hold null entries, which are passed over.
bool HasRepairableComponent(const eActor& vehicle)
{
    const auto& components = vehicle.Components();
    return std::any_of(components.begin(), components.end(),
                       [](const Actor::eComponent* c) { return c && IsRepairable(*c); });
}

// ---- eKitExchange

eKitExchange* eKitExchange::Create(eGameEntity* other, bool take)
{
    // With take set the kit goes from the other unit to the owner of the order, otherwise from the
    // owner to the other unit.
    eKitExchange* order = new eKitExchange();
    order->other = other;
    order->take = take;
    return order;
}

void eKitExchange::OnOwnerSet()
{
    m_actor = dynamic_cast<eActor*>(GetOwner());
}

int eKitExchange::Process(int phase)
{
    if (phase == 0) {
        SetFlag(FlagNeedsFinish, true);
        operationId = -1;
    } else if (phase != 1) {
        return Done;
    }
    eGameEntity* unit = other.Get();
    if (!unit || !m_actor)
        return Failed;
    // Once the operation is submitted the walk no longer matters: the order only polls, and the
    // quant that finds the operation finished ends it.
    if (operationId != -1)
        return Pending(m_actor, operationId) ? Running : Done;
    if (GetChild()) {
        if (RunChild(true) == Running)
            return Running;
    }
    // Even after a walk has ended, a new one is made and run at once. The exchange goes on only if
    // this fresh walk is Done in its first call, that is, if he stands at the unit in this very
    // quant; the unit may have moved since the last walk was set.
    SetChild(eBindTight::Create(unit, 1, 12.0f));
    // Not there yet, or the approach failed: it is pushed again next quant.
    if (RunChild(true) != Done)
        return Running;
    eGameEntity* source = take ? unit : m_actor;
    eGameEntity* destination = take ? static_cast<eGameEntity*>(m_actor) : unit;
    Inventory::eBox* to = Inventory::GetBox(destination);
    // A receiver without a box cannot take the kit in, so the actor's right hand is emptied
    // instead, and the order ends when that operation is over.
    if (!to) {
        Submit("PutFromRight", m_actor, Inventory::eLocation::AtHolder(Inventory::GetRightHandHolder(m_actor)), {},
               operationId);
        return Running;
    }
    Inventory::eLocation from = Inventory::eLocation::AtBox(Inventory::GetBox(source));
    if (from.GetBox() && from.NextMatchingCell(KitTags()))
        Submit("Xchange", m_actor, from, Inventory::eLocation::AtBox(to), operationId);
    return Running;
}

void eKitExchange::Save(eSDLWriter& writer) const
{
    // Given and not started: the other unit and the direction, the
    // operation marked as not begun (-1 is a running order's "none"); the
    // load starts it.
    const bool given = SavesGiven(*this, IsResumed());
    // Nothing is written for an order that is neither of the two, and Load then finds no block and
    // leaves the fields as they are.
    if (!given && !SavesProgress(*this, IsResumed()))
        return;
    writer.Apply(eSDLWriter::BlockStart);
    WriteEntityId(writer, other.Get());
    writer.WriteInteger(take ? 1 : 0);
    writer.WriteInteger(given ? kGivenOperation : operationId);
    // The walk to the other unit under way: loaded without it, the order
    // would start the walk afresh.
    if (!given)
        WriteChild(writer, GetChild(), Vector2(0.0f, 0.0f), 0.0f);
    writer.Apply(eSDLWriter::BlockEnd);
}

void eKitExchange::Load(eSDLReader& reader)
{
    if (!reader.Peek(SDL::kBlockStart))
        return;
    reader.ReadBlockStart();
    other = ReadEntityId(reader);
    take = ReadNumberIn(reader, 0, 1, "exchange direction") != 0;
    // The operation may be missing at the end of the block, which counts as -1, none under way.
    const int32_t operation = reader.Peek(SDL::kBlockEnd)
                                  ? -1
                                  : ReadNumberIn(reader, kGivenOperation, std::numeric_limits<int32_t>::max(),
                                                 "inventory operation");
    // Older saves have no walk.
    eOrder* walk = operation != kGivenOperation && reader.Peek(SDL::kBlockStart) ? ReadChild(reader) : nullptr;
    reader.ReadBlockEnd();
    // An order that was only given returns before the flag and the resumed mark are set, so that
    // it begins as a new one. The block end has to be read before this, or the reader would stay
    // inside the block.
    if (operation == kGivenOperation)
        return;
    if (walk)
        SetChild(walk);
    operationId = operation;
    SetFlag(FlagNeedsFinish, true);
    MarkResumed();
}

void eKitExchange::WriteSyncState(eSyncer& syncer) const
{
    eSingleOrder::WriteSyncState(syncer);
    const int32_t words[2] = {int32_t(take), operationId};
    syncer.Add(words, sizeof words);
}

// ---- eHeal

eHeal* eHeal::Create()
{
    return new eHeal();
}

// m_soldier stays null for an actor that is no eHuman, so the code below tests it apart from
// m_actor.
void eHeal::OnOwnerSet()
{
    m_actor = dynamic_cast<eActor*>(GetOwner());
    m_soldier = dynamic_cast<eHuman*>(m_actor);
}

void eHeal::Save(eSDLWriter& writer) const
{
    if (!SavesProgress(*this, IsResumed()))
        return;
    writer.Apply(eSDLWriter::BlockStart);
    writer.WriteInteger(step);
    writer.WriteFloatExact(budget);
    writer.WriteString(request.Str());
    writer.WriteInteger(started ? 1 : 0);
    writer.WriteInteger(operationId);
    writer.Apply(eSDLWriter::BlockEnd);
}

void eHeal::Load(eSDLReader& reader)
{
    if (!reader.Peek(SDL::kBlockStart))
        return;
    reader.ReadBlockStart();
    step = ReadNumberIn(reader, StepBandage, StepHeal, "heal step");
    budget = ReadFiniteNumber(reader, "bandage left");
    request = eTag(reader.ReadString());
    started = ReadNumberIn(reader, 0, 1, "heal started") != 0;
    operationId = ReadOperationId(reader);
    reader.ReadBlockEnd();
    SetFlag(FlagNeedsFinish, true);
    MarkResumed();
}

// Raises the event once per healing, with started as the latch. Outside IsBrainMode1 the latch
// stays open, so each healing quant asks again and the event follows as soon as the mode allows
// it.
void eHeal::StartInteraction()
{
    if (started || !m_soldier || !m_actor->IsBrainMode1())
        return;
    started = true;
    Interaction::eInfo info(m_soldier);
    info.RaiseMappedEvent("start_heal");
}

// Raises the stop event only if the start event went out, so the two stay paired. The latch is
// cleared first, which makes a second call do nothing.
void eHeal::StopInteraction()
{
    if (!started)
        return;
    started = false;
    if (!m_soldier)
        return;
    Interaction::eInfo info(m_soldier);
    info.RaiseMappedEvent("stop_heal");
}

// Picks the animation by the share of health left, uses up one bandage and grants its budget. For
// example, 20 of 100 gives 0.2 and "heal-head", 50 gives 0.5 and "heal-leg", 70 gives 0.7 and
// "heal-hand". Above 0.99 he is Done without spending a bandage; without a bandage to be found the
// order fails.
int eHeal::Bandage()
{
    const Actor::eVitalityExtender* vitality = Actor::eVitalityExtender::OfEntity(m_actor);
    if (!vitality)
        return Done;
    const float fraction = vitality->GetHealth() / vitality->GetMaxHealth();
    if (fraction > 0.99f)
        return Done;
    request = eTag(fraction < 0.3f ? "heal-head" : fraction < 0.6f ? "heal-leg" : "heal-hand");
    Inventory::eSquadSearch search(m_actor, true);
    if (!search.Next(BandageTags()))
        return Failed;
    Inventory::eLocation& at = search.Current();
    // The amount is set before Extract so that one bandage is taken and not the whole stack.
    at.SetAmount(1);
    // The bandage is used up.
    if (Inventory::eItem* used = at.Extract()) {
        used->DestroyEntity();
        delete used;
    }
    // The budget is the number of points this bandage may still heal; Process pays it down quant
    // by quant. The step changes only here, after the bandage has been taken.
    budget = kBandage;
    operationId = -1;
    step = StepFreeHands;
    {
        Core::eLogStream log(1);
        // Both as the soldier's abilities scale them.
        log << (Core::format("Heal %1%: a bandage at %2% of %3% health") % eEntity::GetDebugName(m_actor) %
                int(vitality->GetHealth()) % int(vitality->GetMaxHealth()))
                   .str();
    }
    return Running;
}

int eHeal::Process(int phase)
{
    if (phase == 0) {
        SetFlag(FlagNeedsFinish, true);
        budget = 0.0f;
        step = StepBandage;
        started = false;
        operationId = -1;
    } else if (phase == 2) {
        // A stop takes back both signs of healing: the mark on the soldier and, if it was raised,
        // the interaction event.
        if (m_soldier)
            m_soldier->healing = false;
        StopInteraction();
        return Done;
    } else if (phase != 1) {
        return Done;
    }
    if (!m_actor)
        return Failed;
    // Resumed from a saved game: the mark is not part of it.
    if (m_soldier)
        m_soldier->healing = true;
    // When Bandage answers Running it has set StepFreeHands, and the block below runs in the same
    // quant.
    if (step == StepBandage) {
        const int report = Bandage();
        if (report != Running)
            return report;
    }
    if (step == StepFreeHands) {
        if (Pending(m_actor, operationId))
            return Running;
        if (Inventory::RightHandHasPending(m_actor))
            return Running;
        Inventory::eHolder* hand = Inventory::GetRightHandHolder(m_actor);
        const Inventory::eItem* held = hand ? hand->GetItem() : nullptr;
        // The hand is looked at again after the put-away operation has finished, so only a hand
        // found empty leads on to StepHeal.
        if (held && held->GetStuff() && held->GetAmount() > 0) {
            // He takes it back once healed.
            if (m_soldier)
                m_soldier->rememberedHandStuff = held->GetStuff();
            Submit("PutFromRight", m_actor, Inventory::eLocation::AtHolder(hand), {}, operationId);
            return Running;
        }
        step = StepHeal;
        return Running;
    }
    if (step != StepHeal)
        return Failed;
    // The bandage is used up. At 80 of 100 the share is 0.8 and another bandage is taken; at 90 it
    // is 0.9 and the order is Done. The limit lies below the 0.99 of Bandage, so a further bandage
    // is not spent on the last few points.
    if (budget <= 0.0f) {
        const Actor::eVitalityExtender* vitality = Actor::eVitalityExtender::OfEntity(m_actor);
        if (vitality && vitality->GetHealth() / vitality->GetMaxHealth() <= 0.85f) {
            step = StepBandage;
            return Running;
        }
        return Done;
    }
    // Until the state machine grants the healing state, neither health is given nor budget spent.
    if (!m_actor->GetFsm().Request(2, request, 2, "none"))
        return Running;
    // The amount follows the length of the quant, so healing runs at the same speed for any
    // period: a quant of 100 ms gives 100 * kPointsPerMs points.
    const float amount = float(QuantPeriod()) * kPointsPerMs;
    // When Heal has nothing to add the order is Done, even with budget left. The interaction
    // starts only after a quant that did heal.
    if (!m_soldier || Human::Heal(*m_soldier, amount) <= 0.0f)
        return Done;
    StartInteraction();
    budget -= amount;
    return Running;
}

void eHeal::WriteSyncState(eSyncer& syncer) const
{
    eSingleOrder::WriteSyncState(syncer);
    const int32_t words[3] = {step, operationId, int32_t(started)};
    syncer.Add(words, sizeof words);
    syncer.Add(&budget, sizeof budget);
}

// ---- eRepair

eRepair::~eRepair() noexcept(false) = default;

eRepair* eRepair::Create(eActor* vehicle)
{
    eRepair* order = new eRepair();
    order->target.SetActor(vehicle, eTag::Empty());
    return order;
}

void eRepair::OnOwnerSet()
{
    m_actor = dynamic_cast<eActor*>(GetOwner());
}

Actor::eComponent* eRepair::Component() const
{
    // The entry lives with its vehicle: gone with it.
    return componentOwner.Get() ? component : nullptr;
}

// Keeps a kit that is already known, because during the work it lies on the ground and the hand is
// empty. The hand is asked only when the link is empty or its entity is gone.
void eRepair::TakeKit()
{
    if (!kit.Get())
        kit = Inventory::GetRightHandEntity(m_actor);
}

// Looks through every volume of every repairable component and takes the one nearest to the
// soldier. If component A has volumes at distances 5 and 9 and B has one at 7, A is chosen and he
// walks to its volume at 5. A component without a volume cannot be reached and is not chosen; Done
// means that nothing is left to mend.
int eRepair::ChooseComponent()
{
    eActor* vehicle = target.GetActor();
    const Vector3 own = m_actor->GetPosition();
    Actor::eComponent* best = nullptr;
    const Entity::eVolume* bestVolume = nullptr;
    float bestDistance = 0.0f;
    for (Actor::eComponent* entry : vehicle->Components()) {
        if (!entry || !IsRepairable(*entry))
            continue;
        for (const auto& volume : vehicle->GetVolumes().Items()) {
            if (!volume || volume->GetComponent() != entry)
                continue;
            // The volume is refreshed before its world matrix is read, so that the distance fits
            // where the vehicle stands now.
            volume->Refresh();
            const float d = Distance(volume->GetWorldMatrix().T, own);
            if (!best || d < bestDistance) {
                best = entry;
                bestVolume = volume.get();
                bestDistance = d;
            }
        }
    }
    if (!best)
        return Done;
    // These two are set together: Component() trusts the raw pointer only as long as the link to
    // its vehicle holds.
    component = best;
    componentOwner = vehicle;
    SetChild(eBindVolume::Create(vehicle, bestVolume->GetName()));
    return Running;
}

void eRepair::Finish()
{
    eActor* vehicle = target.GetActor();
    if (!vehicle || !CanBeRepaired(*vehicle))
        return;
    // The mark is cleared before component is reset, since afterwards Component() gives null and
    // the component would stay closed to other repairers.
    if (Actor::eComponent* entry = Component())
        entry->flags = uint8_t(entry->flags & ~Actor::eComponent::FlagRepair);
    component = nullptr;
    componentOwner = nullptr;
    DropChild();
    kit = nullptr;
    // The player who gave the repair through this soldier gets his usual action back.
    if (GameControl::eControl* control = Actor::GetGameControl())
        if (m_actor && control->GetActiveEntity() == m_actor)
            control->ResetAction("repair");
}

int eRepair::Process(int phase)
{
    // The vehicle named in a save is linked before the target is asked for it, and before a stop
    // too, since Finish needs it.
    m_loadedVehicle.Link(target);
    eActor* vehicle = target.GetActor();
    if (phase == 2) {
        Finish();
        return Done;
    }
    if (!vehicle || !CanBeRepaired(*vehicle) || !m_actor)
        return Failed;
    FindSavedComponent();
    if (phase == 0) {
        step = StepChoose;
        component = nullptr;
        componentOwner = nullptr;
        // The kit has to be in his hand at the start; this order does not fetch one. Without it
        // the order fails before it asks for a finish call.
        TakeKit();
        if (!kit.Get())
            return Failed;
        SetFlag(FlagNeedsFinish, true);
        operationId = -1;
    } else if (phase != 1) {
        return Failed;
    }
    // A vanished kit ends the order in each step but StepPickUp, where TakeKit may still find one
    // in the hand.
    if (!kit.Get() && step != StepPickUp)
        return Failed;
    return Step();
}

// One step per quant, in a ring: choose, approach, put the kit down, start, work, end, pick the
// kit up, and choose again. The ring is left with Done only when ChooseComponent finds nothing
// more to mend.
int eRepair::Step()
{
    eActor* vehicle = target.GetActor();
    switch (step) {
    case StepChoose: {
        if (Inventory::RightHandHasPending(m_actor))
            return Running;
        workDistance = kWorkDistance;
        if (ChooseComponent() == Done)
            return Done;
        Actor::RaiseTalkEvent(m_actor, 15, 0);
        step = StepApproach;
        return Running;
    }
    case StepApproach: {
        const int report = RunChild(true);
        if (report == Running)
            return Running;
        if (report == Failed)
            return Failed;
        step = StepPutDown;
        // Remembers where the vehicle stood; StepWork fails once it is kWorkDistance or more away
        // from there.
        targetPosition = vehicle->GetPosition();
        return Running;
    }
    case StepPutDown: {
        // Comes back here after the drop has been submitted: first the operation is waited for,
        // then the empty hand leads on to StepStart.
        if (Pending(m_actor, operationId) || Inventory::RightHandHasPending(m_actor))
            return Running;
        Inventory::eHolder* hand = Inventory::GetRightHandHolder(m_actor);
        if (!hand || !hand->GetItem()) {
            step = StepStart;
            return Running;
        }
        if (eGameEntity* lying = kit.Get())
            lying->SetFogMarkLatch(m_actor->eEntity::HasFlag(uint32_t(eEntity::FlagFogMarkLatch)));
        Submit("DropToGround", m_actor, Inventory::eLocation::AtHolder(hand), {}, operationId);
        return Running;
    }
    case StepStart: {
        if (m_actor->GetFsm().Request(2, eTag("repair"), 2, "none")) {
            Actor::eComponent* entry = Component();
            // Checked again because the walk took time: the component may have been mended or
            // claimed by another repairer meanwhile. In that case he chooses anew.
            if (entry && IsRepairable(*entry)) {
                entry->flags |= Actor::eComponent::FlagRepair;
                // A time left over from an interrupted repair is kept. With a repair time of 10000
                // and 4000 left, the work goes on from 4000; only 0 starts the full time.
                if (entry->repairTimeLeft == 0)
                    entry->repairTimeLeft = entry->description->repairTime;
                step = StepWork;
            } else {
                step = StepChoose;
            }
        }
        return Running;
    }
    case StepWork: {
        Actor::eComponent* entry = Component();
        if (!entry)
            return Failed;
        if (m_actor->GetFsm().Request(2, eTag("repair"), 2, "none")) {
            if (Distance(vehicle->GetPosition(), targetPosition) >= kWorkDistance)
                return Failed;
            if (entry->repairTimeLeft == 0) {
                entry->flags = uint8_t(entry->flags & ~Actor::eComponent::FlagRepair);
                step = StepEnd;
                return Running;
            }
            // Counts down by the quant and stops at 0. With 250 left and quants of 100 it goes to
            // 150, then 50, then -50, which becomes 0, and the component is mended in the third
            // quant.
            entry->repairTimeLeft -= QuantPeriod();
            if (entry->repairTimeLeft < 1)
                entry->repairTimeLeft = 0;
            if (entry->repairTimeLeft > 0)
                return Running;
            Actor::eComponentGeneric::SetState(*entry, Actor::eComponentGeneric::StateWork);
            {
                Core::eLogStream log(1);
                log << (Core::format("Repair %1%: %2% of %3% mended") % eEntity::GetDebugName(m_actor) %
                        entry->GetName().Str() % eEntity::GetDebugName(vehicle))
                           .str();
            }
            step = StepEnd;
        } else {
            // The work done so far stays on the component.
            entry->flags = uint8_t(entry->flags & ~Actor::eComponent::FlagRepair);
            // The component is still broken and no longer claimed, so after the kit has been
            // picked up StepChoose can pick it again and the work goes on.
            step = StepEnd;
        }
        return Running;
    }
    case StepEnd: {
        if (Inventory::RightHandHasPending(m_actor))
            return Failed;
        // Process has already failed the order if the kit is gone, so kit.Get() is not null here.
        Submit("PickupToRight", m_actor, Inventory::eLocation::AtEntity(kit.Get()),
               Inventory::eLocation::AtHolder(Inventory::GetRightHandHolder(m_actor)), operationId);
        step = StepPickUp;
        return Running;
    }
    case StepPickUp: {
        if (Pending(m_actor, operationId))
            return Running;
        // Changes nothing while the link to the kit holds. If it is lost and the hand is empty
        // too, Process fails the order in the next quant.
        TakeKit();
        operationId = -1;
        step = StepChoose;
        return Running;
    }
    default:
        return Failed;
    }
}

// Answers only once the order has started. The value is the component's address as an integer, and
// 0 when none is chosen, while the query still counts as answered.
bool eRepair::Query(eOrderQuery& query) const
{
    if (query.kind == eOrderQuery::KindRepair && (GetFlags() & FlagStarted)) {
        query.value = reinterpret_cast<intptr_t>(Component());
        return true;
    }
    return eSingleOrder::Query(query);
}

void eRepair::DescribeDetails(std::string& text) const
{
    // Indexed by the step, so a new step needs its text at the same place. The first and the last
    // step have no text.
    static const char* const kSteps[] = {"", "approach", "free_hands", "start", "work", "end", ""};
    if (step >= 0 && step <= StepPickUp)
        text += kSteps[step];
    if (const Actor::eComponent* entry = Component())
        text += (Core::format(" [\"%1%\"]") % entry->GetName().Str()).str();
}

void eRepair::WriteSyncState(eSyncer& syncer) const
{
    eSingleOrder::WriteSyncState(syncer);
    const int32_t words[2] = {step, operationId};
    syncer.Add(words, sizeof words);
    m_loadedVehicle.WriteSyncState(syncer, target);
}

void eRepair::Load(eSDLReader& reader)
{
    // The vehicle is read ahead of the optional block, because Save writes it for an order without
    // progress as well.
    m_loadedVehicle.Read(reader, target);
    if (!reader.Peek(SDL::kBlockStart))
        return;
    reader.ReadBlockStart();
    step = ReadNumberIn(reader, StepChoose, StepPickUp, "repair step");
    targetPosition = ReadPoint(reader, "repair place");
    workDistance = ReadFiniteNumber(reader, "repair distance");
    // Only the name is known at this point. FindSavedComponent turns it into the component once
    // the vehicle can be linked; until then component stays null.
    m_savedComponent = eTag(reader.ReadString());
    kit = ReadEntityId(reader);
    if (eOrder* child = ReadChild(reader))
        SetChild(child);
    operationId = ReadOperationId(reader);
    reader.ReadBlockEnd();
    component = nullptr;
    componentOwner = nullptr;
    SetFlag(FlagNeedsFinish, true);
    MarkResumed();
}

void eRepair::Save(eSDLWriter& writer) const
{
    m_loadedVehicle.Write(writer, target);
    if (!SavesProgress(*this, IsResumed()))
        return;
    writer.Apply(eSDLWriter::BlockStart);
    writer.WriteInteger(step);
    WritePoint(writer, targetPosition);
    writer.WriteFloatExact(workDistance);
    const Actor::eComponent* entry = Component();
    // If the game is saved again before the loaded name was looked up, the name itself is passed
    // on, so it is not lost.
    writer.WriteString(entry ? entry->GetName().Str() : m_savedComponent.Str());
    WriteEntityId(writer, kit.Get());
    WriteChild(writer, GetChild(), Vector2(0.0f, 0.0f), 0.0f);
    writer.WriteInteger(operationId);
    writer.Apply(eSDLWriter::BlockEnd);
}

// Works once: the name is cleared whether or not the vehicle has such a component. If it has none,
// component stays null, and StepWork fails while StepStart chooses anew.
void eRepair::FindSavedComponent()
{
    m_loadedVehicle.Link(target);
    if (m_savedComponent.IsEmpty())
        return;
    eActor* vehicle = target.GetActor();
    Actor::eComponent* entry = vehicle ? vehicle->FindComponent(m_savedComponent) : nullptr;
    m_savedComponent = eTag();
    if (!entry)
        return;
    component = entry;
    componentOwner = vehicle;
    // The being-repaired bit is not part of a save: the work under way takes it again.
    if (step == StepWork)
        entry->flags |= Actor::eComponent::FlagRepair;
}

// ---- eSmartRepair

eSmartRepair* eSmartRepair::Create(eActor* vehicle)
{
    eSmartRepair* order = new eSmartRepair();
    order->target.SetActor(vehicle, eTag::Empty());
    return order;
}

void eSmartRepair::OnOwnerSet()
{
    m_actor = dynamic_cast<eActor*>(GetOwner());
}

bool eSmartRepair::HasKit(const eGameEntity* unit)
{
    Inventory::eBox* box = Inventory::GetBox(unit);
    if (!box)
        return false;
    Inventory::eLocation at = Inventory::eLocation::AtBox(box);
    return at.NextMatchingCell(KitTags());
}

// Counts a try and refuses once the limit is passed. The first try sets no new deadline; later
// ones hold back the next decision, not the present one. With limit 2, from 2 and to 6, the first
// call passes, the second passes and at a fraction of 0.5 sets the deadline 4000 ms ahead, and the
// third is refused. No step of the order lowers a counter, so the limits hold for its whole run.
bool eSmartRepair::TryWithDelay(int limit, int32_t& counter, float from, float to)
{
    ++counter;
    if (counter > limit)
        return false;
    if (counter > 1) {
        nextArmed = true;
        nextStep = Now() + int32_t(std::lround((from + (to - from) * XRnd::Fraction("rnd:qt.d")) * 1000.0f));
    }
    return true;
}

int eSmartRepair::Process(int phase)
{
    m_loadedVehicle.Link(target);
    if (phase == 0) {
        SetFlag(FlagNeedsFinish, true);
        operationId = -1;
        // Stands before the test of m_actor, which is fine because SetUnitTag ignores a null unit.
        SetUnitTag(m_actor, "repairing", true);
        // The deadline is the present moment, so the first decision falls in the starting quant.
        nextStep = Now();
        nextArmed = true;
    } else if (phase == 2) {
        SetUnitTag(m_actor, "repairing", false);
        return Done;
    } else if (phase != 1) {
        return Done;
    }
    if (!m_actor)
        return Failed;
    if (Pending(m_actor, operationId))
        return Running;
    // It does not matter here whether the child was Done or failed: Decide looks at the world
    // again, and the try counters end a plan that keeps failing.
    if (GetChild() && RunChild(true) == Running)
        return Running;
    if (!nextArmed || Now() < nextStep)
        return Running;
    return Decide();
}

// Keeps no step of its own but looks for the first thing lacking: a kit, nearness to the vehicle,
// the kit in his hand, then the repair itself. Each has its own counter, and running out of tries
// fails the order.
int eSmartRepair::Decide()
{
    eActor* vehicle = target.GetActor();
    if (!vehicle)
        return Failed;
    if (CanBeRepaired(*vehicle) && HasRepairableComponent(*vehicle)) {
        if (!HasKit(m_actor)) {
            if (!TryWithDelay(3, findKitTries, 1.5f, 3.0f))
                return Failed;
            return FindKit(*vehicle);
        }
        // At 150 from the vehicle he goes on to the kit, at 250 he first walks up to it; exactly
        // 200 counts as near.
        if (Distance(m_actor->GetPosition(), vehicle->GetPosition()) <= 200.0f) {
            // eRepair fails at its start without something in the hand, so the kit is brought
            // there before the child is made.
            if (!IsKit(Inventory::GetRightHandStuff(m_actor))) {
                if (!TryWithDelay(2, takeKitTries, 2.0f, 3.0f))
                    return Failed;
                Inventory::eLocation from = Inventory::eLocation::AtBox(Inventory::GetBox(m_actor));
                if (from.NextMatchingCell(KitTags()) && !Inventory::RightHandHasPending(m_actor))
                    Submit("TakeToRight", m_actor, from, {}, operationId);
                return Running;
            }
            if (!TryWithDelay(2, repairTries, 2.0f, 6.0f))
                return Failed;
            SetChild(eRepair::Create(vehicle));
            return Running;
        }
        if (!TryWithDelay(2, approachTries, 2.0f, 6.0f))
            return Failed;
        SetChild(eBindTight::Create(vehicle, 1, 12.0f));
        return Running;
    }
    // Nothing is left to mend: a kit he still has goes to the vehicle. HasKit is asked first so
    // that a try is counted only when there is a kit. When the tries run out the order is Done and
    // not Failed, as the repair itself is over.
    if (HasKit(m_actor) && TryWithDelay(2, returnKitTries, 2.0f, 3.0f)) {
        SetChild(eKitExchange::Create(vehicle, false));
        return Running;
    }
    return Done;
}

// Looks in the vehicle first, then for the nearest kit within 400 around the soldier, either lying
// loose or in another unit's box. If there is none he turns to look elsewhere, and a later try
// searches again.
int eSmartRepair::FindKit(eActor& vehicle)
{
    if (HasKit(&vehicle)) {
        SetChild(eKitExchange::Create(&vehicle, true));
        return Running;
    }
    const Vector3 own = m_actor->GetPosition();
    eGameEntity* best = nullptr;
    bool bestIsItem = false;
    float bestDistance = 0.0f;
    std::vector<eGameEntity*> seen;
    // The main storage, where bodies stand: the other holds only obstacle outlines.
    for (eSpatialStorage* storage = Scene::GetSpatialStorage(0); storage; storage = nullptr) {
        std::vector<eSpatialArea*> found;
        eBoundingCircle2 circle;
        // The search circle is flat and ignores height; the nearest is then found by the distance
        // in all three dimensions.
        circle.center = Vector2(own.x, own.y);
        circle.radius = 400.0f;
        eSpatialArea query(storage, &circle, 0,
                           eGameEntity::KindBody | eGameEntity::KindSensible | eGameEntity::KindBodyBox);
        storage->QueryIntersecting(found, &query);
        for (eSpatialArea* area : found) {
            eGameEntity* entity = area ? static_cast<eGameEntity*>(area->m_owner) : nullptr;
            // An entity can be listed through more than one area. It enters seen only after one of
            // its areas has met the circle, so an area that misses does not rule out the others.
            if (!entity || entity == m_actor || std::find(seen.begin(), seen.end(), entity) != seen.end())
                continue;
            // A body box is listed by its cell's spread: its own box decides.
            if (!SpatialShapes::Meet(area->m_object, &circle))
                continue;
            seen.push_back(entity);
            bool isItem = false;
            if (eActor* other = eActor::Cast(entity)) {
                // A unit counts only if its relation to the soldier is 2 and its box holds a kit.
                if (Scene::GetEntityRelation(m_actor, other, false) != 2 || !HasKit(other))
                    continue;
            } else {
                const Entity::eStuffExtender* stuff = Entity::eStuffExtender::OfEntity(entity);
                const Inventory::eItem* item = stuff ? stuff->GetItem() : nullptr;
                // An item with a carrier is not lying free, so it cannot be collected.
                if (entity->GetCarrier() || !item || !IsKit(item->GetStuff()))
                    continue;
                isItem = true;
            }
            const float d = Distance(entity->GetPosition(), own);
            if (!best || d < bestDistance) {
                best = entity;
                bestIsItem = isItem;
                bestDistance = d;
            }
        }
    }
    if (!best) {
        // Look around, away from the vehicle.
        const Vector3 from = vehicle.GetPosition();
        const uint32_t r = XRnd::Draw("rnd:o.srep.fkit");
        // Turns the draw into an angle around 0: a draw of 0 gives about -90 degrees, 8388608
        // about 0 and 16777215 about +90. Added to the direction from the vehicle to the soldier,
        // it gives a point 200 away from him on the side turned from the vehicle.
        const float offset = (float(r) - 8388608.0f + 0.5f) * 3.14159265f / 16777216.0f;
        const float angle = std::atan2(own.y - from.y, own.x - from.x) + offset;
        const Vector3 point(own.x + 200.0f * std::cos(angle), own.y + 200.0f * std::sin(angle), own.z);
        SetChild(eRotate::Create(eTarget(point), 0.0f));
        return Running;
    }
    // A loose kit is picked up, while one in a unit's box has to be handed over, with take set.
    if (bestIsItem)
        SetChild(eCollect::Create(best));
    else
        SetChild(eKitExchange::Create(best, true));
    return Running;
}

void eSmartRepair::WriteSyncState(eSyncer& syncer) const
{
    eSingleOrder::WriteSyncState(syncer);
    const int32_t words[8] = {operationId,  nextStep,      int32_t(nextArmed), repairTries, findKitTries,
                              returnKitTries, takeKitTries, approachTries};
    syncer.Add(words, sizeof words);
    m_loadedVehicle.WriteSyncState(syncer, target);
}

void eSmartRepair::Load(eSDLReader& reader)
{
    m_loadedVehicle.Read(reader, target);
    // Cleared before the block is looked for, so an order without saved progress begins with all
    // its tries.
    repairTries = findKitTries = returnKitTries = takeKitTries = approachTries = 0;
    if (!reader.Peek(SDL::kBlockStart))
        return;
    reader.ReadBlockStart();
    // The deadline is saved as a point in game time and not as the time remaining.
    nextStep = reader.ReadInteger();
    nextArmed = ReadNumberIn(reader, 0, 1, "repair deadline armed") != 0;
    // The counters carry no names in the save, so this list and the one in Save have to keep the
    // same order.
    for (int32_t* tries : {&repairTries, &findKitTries, &returnKitTries, &takeKitTries, &approachTries})
        *tries = ReadNumberIn(reader, 0, 1000, "repair tries");
    if (eOrder* child = ReadChild(reader))
        SetChild(child);
    operationId = ReadOperationId(reader);
    reader.ReadBlockEnd();
    SetFlag(FlagNeedsFinish, true);
    MarkResumed();
}

void eSmartRepair::Save(eSDLWriter& writer) const
{
    m_loadedVehicle.Write(writer, target);
    if (!SavesProgress(*this, IsResumed()))
        return;
    writer.Apply(eSDLWriter::BlockStart);
    writer.WriteInteger(nextStep);
    writer.WriteInteger(nextArmed ? 1 : 0);
    for (const int32_t tries : {repairTries, findKitTries, returnKitTries, takeKitTries, approachTries})
        writer.WriteInteger(tries);
    WriteChild(writer, GetChild(), Vector2(0.0f, 0.0f), 0.0f);
    writer.WriteInteger(operationId);
    writer.Apply(eSDLWriter::BlockEnd);
}

void RegisterKitOrders()
{
    // The registry makes each order empty; its target and progress come from Load or from the
    // caller.
    eOrder::Register(g_kitExchange, "eKitExchange", []() -> eOrder* { return new eKitExchange(); });
    eOrder::Register(g_heal, "eHeal", []() -> eOrder* { return new eHeal(); });
    eOrder::Register(g_repair, "eRepair", []() -> eOrder* { return new eRepair(); });
    eOrder::Register(g_smartRepair, "eSmartRepair", []() -> eOrder* { return new eSmartRepair(); });
}

} // namespace Order
