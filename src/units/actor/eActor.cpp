#include "units/actor/eActor.h"
#include "units/weapons/eWeaponry.h"
#include "units/eOrder.h"

#include "core/eDebugStack.h"
#include "core/eErrors.h"
#include "core/eEventMessage.h"
#include "core/eFormat.h"
#include "core/eQuantControl.h"
#include "core/XRnd.h"
#include "entity/extenders/eExtender.h"
#include "entity/interaction/eInteractionEntity.h"
#include "entity/interaction/eInteractionEntityInfo.h"
#include "entity/interaction/eInteractionInfo.h"
#include "entity/eMovementMode.h"
#include "entity/physics/eBoarder.h"
#include "entity/physics/ePlacement.h"
#include "entity/terrain/eTerritoryTypes.h"
#include "scene/eSceneSignal.h"
#include "scene/eScenePlayers.h"
#include "scene/eSceneState.h"
#include "scene/eSceneValues.h"
#include "units/actor/eActorComponent.h"
#include "units/actor/eFsm.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/actor/eGameControlServices.h"
#include "units/sensing/eSectorFog.h"
#include "units/sensing/eTimedMarks.h"
#include "visuals/eSpriteView.h"

#include <utility>

namespace {

bool HasKindTag(const eGameEntity& entity, const char* tag)
{
    return entity.HasGeneric() && entity.GetGeneric().props.Contains(eTag(tag));
}

// A human in a place of kind 5 counts as free.
bool InFreePlace(const eActor& actor)
{
    return HasKindTag(actor, "human") && actor.GetPlaceLink().GetKind() == 5;
}

} // namespace

eActor::eActor()
    : m_fsm(&Actor::eFsm::Empty()),
      m_cover(&Actor::eCover::Inert()),
      m_sensor(&Actor::eSensor::Inert()),
      m_weaponry(&Actor::Weapon::eWeaponry::Inert()),
      m_chassis(&Actor::eChassis::Inert())
{
    m_kind |= KindActor;
}

eActor::~eActor()
{
    // One that took its id while its text was read and was dropped before the
    // scene registered it: no id may go on naming it (the scene's own removal
    // has taken it out already, then this does nothing).
    if (m_actorId != 0 && Actor::ActorServices().registerActor)
        Actor::ActorServices().registerActor(*this, false);
    ReleaseParts();
}

void eActor::ReleaseParts()
{
    // The marker view belongs to the skeleton, which outlives this part.
    if (m_marker)
        m_marker->Release();
    m_marker = nullptr;
    for (Actor::eComponent* component : m_components)
        delete component;
    m_components.clear();
    // The orders the brain lets go of must not find it through the actor.
    delete std::exchange(m_brain, nullptr);
    if (HasFsm())
        m_fsm->Release();
    m_fsm = &Actor::eFsm::Empty();
    if (m_chassis->IsPresent() && !ChassisOwnedByManager())
        delete m_chassis;
    m_chassis = &Actor::eChassis::Inert();
    if (m_weaponry != &Actor::Weapon::eWeaponry::Inert())
        delete m_weaponry;
    m_weaponry = &Actor::Weapon::eWeaponry::Inert();
    if (m_sensor != &Actor::eSensor::Inert())
        delete m_sensor;
    m_sensor = &Actor::eSensor::Inert();
    if (m_cover != &Actor::eCover::Inert())
        delete m_cover;
    m_cover = &Actor::eCover::Inert();
}

eEntity* eActor::Create()
{
    return new eActor();
}

bool eActor::HasFsm() const
{
    return m_fsm != &Actor::eFsm::Empty();
}

bool eActor::ChassisOwnedByManager() const
{
    const Actor::eChassisManager* manager = Actor::eChassisManager::OfEntity(this);
    if (!manager)
        return false;
    for (const Actor::eChassis* chassis : manager->Chassis())
        if (chassis == m_chassis)
            return true;
    return false;
}

// ---- parts

void eActor::SetBrain(Actor::eBrain* brain)
{
    if (brain == m_brain)
        return;
    delete m_brain;
    m_brain = brain;
    if (m_brain && m_brain->owner != this) {
        m_brain->owner = this;
        m_brain->OnOwnerChanged();
    }
    RecheckId();
}

void eActor::SetChassis(Actor::eChassis* chassis)
{
    if (chassis == m_chassis)
        return;
    // The old chassis's request would keep claiming its driver for ever.
    if (m_chassis->IsPresent())
        m_chassis->GiveUpDriverPlaces();
    if (m_chassis->IsPresent() && !ChassisOwnedByManager())
        delete m_chassis;
    m_chassis = chassis ? chassis : &Actor::eChassis::Inert();
    if (m_chassis != &Actor::eChassis::Inert() && m_chassis->owner != this) {
        m_chassis->owner = this;
        m_chassis->OnOwnerAssigned();
    }
    RecheckId();
}

void eActor::SetSensor(Actor::eSensor* sensor)
{
    if (sensor == m_sensor)
        return;
    if (m_sensor != &Actor::eSensor::Inert())
        delete m_sensor;
    m_sensor = sensor ? sensor : &Actor::eSensor::Inert();
    if (m_sensor != &Actor::eSensor::Inert())
        m_sensor->owner = this;
    RecheckId();
}

void eActor::SetWeaponry(Actor::Weapon::eWeaponry* weaponry)
{
    if (weaponry == m_weaponry)
        return;
    if (m_weaponry != &Actor::Weapon::eWeaponry::Inert()) {
        m_weaponry->GiveUpRequests();
        delete m_weaponry;
    }
    m_weaponry = weaponry ? weaponry : &Actor::Weapon::eWeaponry::Inert();
}

bool eActor::IsFiringStationary() const
{
    return m_weaponry->firingStationary != 0;
}

void eActor::SetCover(Actor::eCover* cover)
{
    if (cover == m_cover)
        return;
    if (m_cover != &Actor::eCover::Inert())
        delete m_cover;
    m_cover = cover ? cover : &Actor::eCover::Inert();
    if (m_cover != &Actor::eCover::Inert())
        m_cover->owner = this;
}

void eActor::SetFsm(Actor::eFsm* fsm)
{
    if (fsm == m_fsm)
        return;
    if (HasFsm())
        m_fsm->Release();
    m_fsm = fsm ? fsm : &Actor::eFsm::Empty();
    RecheckId();
}

// A part given or taken on a live actor changes whether the quant steps it.
void eActor::RecheckId()
{
    if (IsSpawned())
        UpdateQuantState();
}

// ---- the per-quant step

namespace {

// A reference the actor holds on itself while a part's callback (an order
// ending, above all) may release the last other one.
using eSelfHold = eHoldIfCounted<eActor>;

} // namespace

void eActor::Quant()
{
    // The thread's frame stack, looked up once for every stage.
    Core::eDebugStack& stack = *Core::eDebugStack::Get();
    Core::eDebugFrame frame(stack, "scene:quant:actor");
    m_chassis->ClearSignals();
    if (eEntity::HasFlag(FlagFinalized) || IsInactive())
        return;
    // A part's step (an order ending, above all) may release the last
    // reference to this actor: it goes when the step is over.
    eSelfHold keep(*this);
    if (::GetGameTime() >= m_reveal.nextUpdate)
        m_reveal.Update();
    {
        Core::eDebugFrame stage(stack, "scene:quant:actor:cmp");
        StepComponents();
    }
    if (HasFsm()) {
        Core::eDebugFrame stage(stack, "scene:quant:actor:fsm");
        m_fsm->Update();
    }
    if (m_chassis->IsPresent()) {
        Core::eDebugFrame stage(stack, "scene:quant:actor:chs");
        m_chassis->Quant();
    }
    if (m_sensor->IsPresent()) {
        Core::eDebugFrame stage(stack, "scene:quant:actor:sen");
        const bool changed = m_sensor->Quant();
        if (m_brain && (changed || (m_brain->flags & Actor::eBrain::FlagUpdateRequested))) {
            Core::eDebugFrame update(stack, "scene:quant:actor:bup");
            m_brain->RunUpdate();
        }
    }
    if (m_brain) {
        Core::eDebugFrame stage(stack, "scene:quant:actor:buq");
        m_brain->Quant();
    }
    if (m_weaponry->IsPresent()) {
        Core::eDebugFrame stage(stack, "scene:quant:actor:wpn");
        m_weaponry->Quant();
    }
    if (keep.IsLast() || eEntity::HasFlag(FlagFinalized) || IsInactive())
        return;
    eGameEntity::Quant();
    {
        Core::eDebugFrame stage(stack, "scene:quant:actor:chs-note");
        m_chassis->EndPushing();
        m_chassis->ReportSignals();
    }
    if (!keep.IsLast() && !eEntity::HasFlag(FlagFinalized) && !IsInactive())
        QuantOwn();
}

bool eActor::WantsQuant()
{
    // An actor with an id is stepped each quant.
    return !IsFinalized() && WantsId();
}

// ---- orders

void eActor::OrderMode::SetRandomDelay()
{
    delay = int32_t(XRnd::Fraction("rnd:a.aom.sd") * 1000.0f);
}

eOrder* eActor::AddOrder(eOrder* order, const OrderMode& mode)
{
    if (!order)
        return nullptr;
    bool refused = !m_brain || Entity::IsDead(this, true);
    if (!refused && (IsInactive() || (IsLinked() && !(mode.flags & 8) && GetPlaceLink().GetKind() != 5))) {
        Core::LogWarning("eActor", 842,
                         Core::format("Attempt add order %s to linked or inactive entity \"%s\"") % order->GetName() %
                             GetDebugName(this));
        refused = true;
    }
    if (refused) {
        order->Stop();
        delete order;
        return nullptr;
    }
    // The brain's reset or an order's stop may release the last reference to
    // this actor: hold one until the call is over. When it was the last, the
    // brain went with the order, so it is not handed back.
    eSelfHold keep(*this);
    const bool kept = m_brain->QueueOrder(order, {mode.flags, mode.delay});
    return kept && !keep.IsLast() ? order : nullptr;
}

bool eActor::QueryOrder(eOrderQuery& query) const
{
    return m_brain && m_brain->QueryOrder(query);
}

// ---- player, operability, control

void eActor::SetPlayer(uint8_t player)
{
    Actor::CreatePlayerMarkList(player);
    if (m_player < kRevealPlayers) {
        if (m_brain) {
            m_brain->Reset(64);
            if (m_brain->squad && Actor::ActorServices().leaveSquad)
                Actor::ActorServices().leaveSquad(*this);
        } else {
            m_sensor->ClearSubjects();
        }
        m_player = player;
        Deliver(1);
        SendMessage(MsgStateChanged);
        m_weaponry->ResetPlaces();
    } else {
        m_player = player;
    }
    m_maskPlayer = player;
    UpdateFogFlag();
    GetModifierFiles();
}

void eActor::ApplyDifficultyFactor(int index, float& value)
{
    float (*factor)(const eActor&, int) = Actor::ActorServices().difficultyFactor;
    if (!factor)
        return;
    value *= factor(*this, index);
    if (index == 5 && HasKindTag(*this, "vehicle"))
        value *= factor(*this, 6);
}

float eActor::ApplyCoverFactor(int index, float distance, float value) const
{
    Actor::eActorServices& services = Actor::ActorServices();
    if (services.coverFactor)
        services.coverFactor(*this, index, distance, value);
    else if (services.difficultyFactor)
        value *= services.difficultyFactor(*this, index);
    return value;
}

void eActor::ApplyVehicleBulletDifficulty()
{
    if (m_weaponry->ammunition.empty() || !HasKindTag(*this, "vehicle"))
        return;
    const eTag bullet("bullet");
    for (Actor::Weapon::eWeaponry::eAmmoKind& ammo : m_weaponry->ammunition)
        if (ammo.tags.Contains(bullet))
            ammo.difficulty = DifficultyAdjusted(10, 1.0f);
}

bool eActor::ComputeOperatable()
{
    if (!m_brain)
        return false;
    if (Entity::IsDead(this, true))
        return false;
    // A vehicle that needs a crew acts while someone sits in it.
    const Entity::ePlacer& placer = GetPlacer();
    if (placer.IsCrewManaged())
        return !placer.GetHumanPlaces().empty();
    return HasActorFlag(FlagAutoOperatable);
}

void eActor::UpdateOperatable()
{
    const bool now = ComputeOperatable();
    if (now == IsOperatable())
        return;
    SetOperatable(now);
    SendMessage(MsgOperatableChanged);
    if (now && m_weaponry->IsPresent())
        m_weaponry->OnOperatable();
}

void eActor::ReleaseManual()
{
    ReleaseManualParts(true);
}

void eActor::ReleaseManualControl()
{
    ReleaseManualParts(false);
}

void eActor::ReleaseManualParts(bool withBrain)
{
    if (!m_chassis->IsManual() && !m_weaponry->IsManual())
        return;
    if (withBrain && m_brain) {
        m_brain->SetDirectControl(false);
        m_brain->Reset(Actor::eBrain::kResetForActions);
    }
    if (GameControl::eControl* control = Actor::GetGameControl())
        control->DropManualControl(*this);
    if (m_chassis->IsPresent() && m_chassis->IsManual()) {
        m_chassis->manualBits &= ~uint32_t(Actor::eChassis::ManualControl);
        m_chassis->ResetManualCommands();
    }
    if (m_weaponry->IsPresent() && m_weaponry->IsManual()) {
        m_weaponry->flags &= ~uint32_t(Actor::Weapon::eWeaponry::FlagManual);
        m_weaponry->Refresh();
        SendMessage(MsgRefreshMarker);
    }
}

void eActor::SetIdRelease(bool on)
{
    SetActorFlag(FlagReleaseMark, on);
    for (eGameEntity* linked : GetPlaceLink().GetLinked())
        if (eActor* actor = Cast(linked))
            if (actor != this)
                actor->SetIdRelease(on);
}

bool eActor::IsFreeHuman(const eActor* actor)
{
    if (!actor || !HasKindTag(*actor, "human") || Entity::IsDead(actor, true) || actor->IsInactive())
        return false;
    return !actor->IsLinked() || actor->GetPlaceLink().GetKind() == 5;
}

void eActor::NotifyIfFocused(int32_t event, intptr_t value)
{
    GameControl::eControl* control = Actor::GetGameControl();
    if (control && control->GetActiveEntity() == this)
        eEventMessage(event, value).Send();
}

const Interaction::eEntityInfo& eActor::GetInteractionType() const
{
    static const Interaction::eEntityInfo none;
    const Interaction::eEntityInfo* type = Interaction::DescriptionOf(*this);
    return type ? *type : none;
}

void eActor::RaiseTerrainEvent(int kind, int type, bool entering)
{
    const uint8_t event = GetInteractionType().TerrainEvent(kind, type, entering);
    if (event == Interaction::kNoEvent)
        return;
    // The event's printed form: the table, the type's name and the direction.
    const eTag& typeName = kind == 0 ? Scene::GetPPName(type) : Scene::GetFxName(type);
    const std::string name = std::string(kind == 0 ? "terrain_pp \"" : "terrain_fx \"") + typeName.Str() +
                             (entering ? "\" enter" : "\" leave");
    Interaction::eInfo info(this);
    RaiseInteraction(event, name.c_str(), info);
}

void eActor::RaiseInteraction(uint8_t event, const char* name, Interaction::eInfo& info)
{
    info.RaiseEventIfAny(event);
    if (Actor::ActorServices().interactionRaised)
        Actor::ActorServices().interactionRaised(*this, name, event, info);
}

void eActor::TakeIdIfNone()
{
    if (m_actorId == 0 && !IsRaw() && Actor::ActorServices().registerActor)
        Actor::ActorServices().registerActor(*this, true);
    UpdateQuantState();
}

bool eActor::WantsId()
{
    if (m_brain && (!HasKindTag(*this, "vehicle") || IsOperatable()))
        return true;
    // A gun without a brain is stepped only while its ammunition has a timer
    // or its weapons hold a target or their gunners.
    return m_fsm->IsBusy() || m_chassis->IsMoving() || m_sensor->IsPresent() || m_componentsDirty ||
           m_weaponry->IsAmmoTimed() || m_weaponry->IsHoldingTargets() || eGameEntity::WantsQuant();
}

// ---- refresh, hiding, rendering, fog

void eActor::Refresh()
{
    if (HasFsm())
        m_fsm->AttachActor(this);
    if (m_weaponry->IsPresent())
        m_weaponry->BindPlaces(*this);
    if (m_chassis->IsPresent() && !ChassisOwnedByManager()) {
        m_chassis->Refresh();
        m_chassis->Bind();
    }
    eGameEntity::Refresh();
    if (m_sensor->IsPresent())
        m_sensor->Refresh();
    // A place read from a saved game is taken once the actor is in the world.
    if (m_cover->IsPresent())
        m_cover->ResumeLoaded();
    if (m_player >= kRevealPlayers)
        SetPlayer(0);
    if (m_brain) {
        m_brain->Bind();
        m_brain->Start();
        m_brain->Refresh();
    }
    // The seats are filled now: the driving places are asked for first.
    if (m_chassis->IsPresent() && GetPlacer().IsCrewManaged())
        m_chassis->ClaimDriverPlaces(true);
    StepComponents();
    // A crewed unit saved operable waits for its crew, whose links come at
    // the load's end: worked out before them it would stop and start again,
    // and reload an empty weapon the game as it ran had left alone.
    const bool awaitCrew = std::exchange(m_operatableFromSave, false) && GetPlacer().IsCrewManaged();
    if (!awaitCrew)
        UpdateOperatable();
    GetModifierFiles();
    UpdateSelectionMarker();
}

void eActor::ApplyActive()
{
    eGameEntity::ApplyActive();
    if (IsInactive()) {
        if (HasActorFlag(FlagSelected)) {
            SetActorFlag(FlagSelected, false);
            OnSelectionChanged();
        }
        SendMessage(MsgStateChanged);
        m_weaponry->ResetPlaces();
    }
    m_chassis->SetInactive(IsInactive());
    // A saved game's links set its seated crews inactive as it loads: the
    // subjects their sensors saved stay.
    if (!(Scene::GetLifeState() == Scene::Loading && Scene::IsSavedGameLoad()))
        m_sensor->ClearSubjects();
}

void eActor::Render(Render::ePipeline* pipeline)
{
    if (HasActorFlag(FlagMarkerDeferred))
        UpdateSelectionMarker();
    if (HasKindTag(*this, "vehicle")) {
        const int current = Scene::GetCurrentPlayer();
        Entity::SetDrawHighlightValue(m_player == current                                                ? 6
                                      : Scene::GetPlayerRelation(m_player, current) == Scene::RelationEnemy ? 8
                                                                                                         : 7);
    }
    eGameEntity::Render(pipeline);
    Entity::SetDrawHighlightValue(-1);
}

void eActor::ComputePlacement(Matrix34& out, const Vector3* position, const Vector3* direction)
{
    if (&out == &Placement() && m_chassis->IsPresent() &&
        m_chassis->FitToGround(out, position, direction))
        return;
    eGameEntity::ComputePlacement(out, position, direction);
}

void eActor::OnStaticChanged()
{
    eGameEntity::OnStaticChanged();
    if (m_chassis->IsPresent())
        m_chassis->OnAreasChanged();
}

void eActor::GetModifierFiles()
{
    eGameEntity::GetModifierFiles();
    ApplyVehicleBulletDifficulty();
}

void eActor::UpdatePlacement(int reason, intptr_t argument)
{
    eGameEntity::UpdatePlacement(reason, argument);
    // The chassis's own placements come with 1: it knows its heading.
    if (argument != 1 && m_chassis->IsPresent())
        m_chassis->TakeHeadingFromEntity(reason, argument);
}

Vector3 eActor::GetCarrierVelocity()
{
    if (IsLinked())
        return eGameEntity::GetCarrierVelocity();
    return m_chassis->velocity;
}

bool eActor::SitsInCarrier() const
{
    return IsLinked() && !InFreePlace(*this);
}

bool eActor::IsFogged()
{
    if (SitsInCarrier()) {
        eGameEntity* carrier = GetCarrier();
        if (eActor* actor = Cast(carrier))
            return actor->IsFogged();
        return carrier ? carrier->IsInFog() : false;
    }
    if (Scene::GetPlayerEntityRelation(Scene::GetCurrentPlayer(), this, false) == Scene::RelationAlly)
        return false;
    if (HasActorFlag(FlagInVisor))
        return false;
    return m_reveal.GetLevel(Scene::GetCurrentPlayer()) == 0.0f;
}

void eActor::UpdateFogFlag()
{
    const bool was = eEntity::HasFlag(FlagFogMarkLatch);
    // In a carrier: the carrier's effective flag (the game entity's own way).
    if (SitsInCarrier())
        eGameEntity::LatchFogMark();
    else if (m_brain && IsOperatable())
        SetFlag(FlagFogMarkLatch,
                Scene::GetPlayerEntityRelation(Scene::GetCurrentPlayer(), this, false) != Scene::RelationAlly);
    else
        eEntity::LatchFogMark();
    // What he carries follows at once, not at the next fog refresh.
    if (was != eEntity::HasFlag(FlagFogMarkLatch))
        LatchLinkedFogMarks();
}

// ---- signals and damage

void eActor::OnSignal(const Scene::eSignalRecord& signal)
{
    eActor* source = dynamic_cast<eActor*>(signal.source);
    if (signal.kind == 6) {
        if (source && source->GetPlayer() != m_player)
            return;
        Actor::RaiseTalkEvent(this, 11, 0);
    }
    eGameEntity::OnSignal(signal);
    eEntity* sourceEntity = dynamic_cast<eEntity*>(signal.source);
    m_sensor->OnSignal(signal.kind, signal.position, sourceEntity);
    if (m_brain)
        m_brain->OnSignal(signal.kind, signal.position, sourceEntity);
    if (signal.kind == 5 && sourceEntity) {
        const Vector3 d = sourceEntity->GetPosition() - signal.position;
        if (d.x * d.x + d.y * d.y + d.z * d.z <= 10.0f * 10.0f)
            Actor::RaiseTalkEvent(this, 12, 0);
    }
}

void eActor::OnDamaged(uint32_t hitFlags, eEntity* source)
{
    TakeIdIfNone();
    eEntity* attacker = (hitFlags & (1u << 23)) && Cast(source) ? source : nullptr;
    m_sensor->OnSignal(4, GetPosition(), attacker);
    NotifyExtenders(13);
}

void eActor::OnHit(const Interaction::eInfo& info)
{
    OnDamaged(info.flags, info.effector);
}

// ---- messages

void eActor::OnMessage(const eMessage& message)
{
    // Messages 3 and 12 may end the brain's orders.
    eSelfHold keep(*this);
    if (message.type == MsgVisualStateRebuilt) {
        m_chassis->OnIdentityChanged();
        m_weaponry->RecheckPlaces();
        m_sensor->RebindVisors();
        UpdateSelectionMarker();
    }
    eGameEntity::OnMessage(message);
    switch (message.type) {
    case 0:
        m_abilities.Set(Actor::AbleSelect);
        m_abilities.Set(Actor::AbleUnmask);
        break;
    case 1:
        // Only an actor that senses hears the scene's signals.
        SetListening(m_sensor->IsPresent());
        break;
    case 2:
        if (eActor* other = Cast(reinterpret_cast<eEntity*>(message.a)))
            SetPlayerIfDifferent(other->GetPlayer());
        break;
    case 3: {
        Core::eDebugFrame frame("destroy:actor");
        if (m_brain)
            m_brain->Reset(0x7C7);
        if (m_chassis->IsPresent() && !ChassisOwnedByManager())
            m_chassis->OnOwnerDestroyed();
        // Whatever chassis made it, the prediction goes with the actor.
        Pather::RemovePrediction(*this);
        m_sensor->ClearSubjects();
        m_weaponry->StopFiring();
        break;
    }
    case 4:
        if (m_chassis->IsManual() || m_weaponry->IsManual())
            if (GameControl::eControl* control = Actor::GetGameControl())
                control->DropManualControl(*this);
        SetSelected(false);
        m_cover->Release();
        break;
    case 5:
    case 40:
    case 41:
        // An animation ended; an item is about to be mounted (40) or picked up (41).
        if (HasFsm())
            m_fsm->GetHandler().OnMessage(message);
        break;
    case 9:
        if (m_brain)
            m_brain->StoreZonePoint();
        break;
    case MsgTerrainChanged:
        OnTerrainMessage(message.a, message.b);
        break;
    case MsgSimulation:
        if (m_brain)
            m_brain->SetSimulated(message.a != 0);
        m_chassis->OnSimulationChanged(message.a != 0);
        NotifyExtenders(19, message.a);
        break;
    case MsgLinked:
        UpdateSelectionMarker();
        // Sitting in a place of a carrier (crew or passenger) suspends the
        // brain; leaving resumes it.
        if (m_brain)
            m_brain->SetBoarded(IsLinked() && GetPlaceLink().GetKind() == Entity::ePlaceLink::KindPlace &&
                                eActor::Cast(GetCarrier()) != nullptr);
        if (IsLinked() && GetPlaceLink().GetKind() == Entity::ePlaceLink::KindPlace)
            if (eGameEntity* carrier = GetCarrier())
                carrier->GetBoarder().OnEntered(*this);
        break;
    case MsgLeavingPlace:
        if (eGameEntity* carrier = GetCarrier()) {
            const int kind = GetPlaceLink().GetKind();
            if (kind == Entity::ePlaceLink::KindPlace || kind == Entity::ePlaceLink::KindHidden)
                carrier->GetBoarder().OnLeaving(*this, 27);
            else if (kind == Entity::ePlaceLink::KindBoarding)
                carrier->GetBoarder().OnReleased(*this);
        }
        break;
    case 15:
        ApplyVehicleBulletDifficulty();
        break;
    case MsgBoxChanged:
        NotifyIfFocused(EventBox);
        break;
    case MsgHolderChanged:
        // A throwable taken into or out of the right hand adds or takes away
        // the hand that throws.
        if (m_weaponry->IsPresent() &&
            reinterpret_cast<Inventory::eHolder*>(message.a) == Inventory::GetRightHandHolder(this))
            m_weaponry->RebuildWeapons();
        NotifyIfFocused(EventHolder);
        break;
    case MsgChassisNotice:
    case MsgChassisNotice2:
        m_chassis->OnMessage(message.type, message.a, message.b);
        break;
    case MsgRefreshMarker:
        UpdateSelectionMarker();
        break;
    case MsgMotionChanged:
        OnMotionMessage(message.a, message.b);
        break;
    case MsgStateChanged:
        if (IsSpawned() && !HasGameFlag(0x100000))
            UpdateOperatable();
        NotifyIfFocused(EventState);
        break;
    case MsgOperatableChanged:
        OnOperatableChanged(message.a == kOperatableLoaded);
        if (m_brain)
            m_brain->OnActiveChanged(IsOperatable());
        break;
    case MsgWeaponryChanged:
        NotifyIfFocused(EventWeaponry);
        break;
    case MsgCarriedChanged:
        UpdateMass();
        NotifyIfFocused(EventCarried);
        break;
    case MsgReload:
        NotifyExtenders(18, message.a);
        break;
    default:
        break;
    }
}

void eActor::OnTerrainMessage(intptr_t before, intptr_t after)
{
    NotifyExtenders(8, after);
    m_chassis->OnTerrainChanged(int(after & 0xFF));
    if (m_chassis->signals & Actor::eChassis::SignalMoving || m_chassis->sentSignals & Actor::eChassis::SignalMoving) {
        const int oldPp = int(before & 0xFF), newPp = int(after & 0xFF);
        const int oldFx = int((before >> 8) & 0xFF), newFx = int((after >> 8) & 0xFF);
        if (oldPp != newPp) {
            RaiseTerrainEvent(0, oldPp, false);
            RaiseTerrainEvent(0, newPp, true);
        }
        if (oldFx != newFx) {
            RaiseTerrainEvent(1, oldFx, false);
            RaiseTerrainEvent(1, newFx, true);
        }
    }
    GameControl::eControl* control = Actor::GetGameControl();
    if (HasActorFlag(FlagSelected) || (control && control->GetActiveEntity() == this) ||
        (m_brain && m_brain->HasOtherLeader() && m_brain->GetSquadLeader()->HasActorFlag(FlagSelected)))
        UpdateSelectionMarker();
}

void eActor::OnMotionMessage(intptr_t kind, intptr_t value)
{
    const Interaction::eEntityInfo& type = GetInteractionType();
    const bool moving = (m_chassis->sentSignals & Actor::eChassis::SignalMoving) != 0;
    Interaction::eInfo info(this);
    if (kind == 7) {
        info.SetName(eTag(moving ? Actor::MovementModeName(m_chassis->movementMode) : "none"));
        RaiseInteraction(type.Fixed(Interaction::FixedMovementModeChanged), "movement_mode_changed", info);
        return;
    }
    if (kind < 0 || kind > 6)
        return;
    const bool on = kind == 6 ? value == 3 : value != 0;
    struct eRow
    {
        const char* onName;
        const char* offName;
        uint8_t onEvent;
        uint8_t offEvent;
    };
    const eRow rows[] = {
        {"turn on", "turn off", type.Fixed(Interaction::FixedTurnOn), type.Fixed(Interaction::FixedTurnOff)},
        {"turn on", "turn off", type.Fixed(Interaction::FixedTurnOn), type.Fixed(Interaction::FixedTurnOff)},
        {"accelerate on", "accelerate off", type.Fixed(Interaction::FixedAccelerateOn), type.Fixed(Interaction::FixedAccelerateOff)},
        {"brake on", "brake off", type.Fixed(Interaction::FixedBrakeOn), type.Fixed(Interaction::FixedBrakeOff)},
        {"move on", "move off", type.Fixed(Interaction::FixedMoveOn), type.Fixed(Interaction::FixedMoveOff)},
        {"engine on", "engine off", type.Fixed(Interaction::FixedEngineOn), type.Fixed(Interaction::FixedEngineOff)},
        {"swim on", "swim off", type.Fixed(Interaction::FixedSwimOn), type.Fixed(Interaction::FixedSwimOff)},
    };
    const eRow& row = rows[kind];
    // Turning gives its side, moving its direction.
    if (kind == 0 || kind == 1)
        info.SetData(kind == 0 ? 1.0f : -1.0f);
    else if (kind == 4)
        info.SetData((m_chassis->sentSignals & Actor::eChassis::SignalBackward) ? -1.0f : 1.0f);
    RaiseInteraction(on ? row.onEvent : row.offEvent, on ? row.onName : row.offName, info);
    if (kind == 0 || kind == 1 || kind == 4) {
        RaiseTerrainEvent(0, GetTerrainType() & 0xFF, moving);
        RaiseTerrainEvent(1, (GetTerrainType() >> 8) & 0xFF, moving);
    }
}

void eActor::OnOperatableChanged(bool loaded)
{
    const bool on = IsOperatable();
    if (m_brain)
        m_brain->SetOperatable(on);
    Deliver(1);
    const Interaction::eEntityInfo& type = GetInteractionType();
    Interaction::eInfo info(this);
    // A saved game wrote the fog mark as it stood (cleared by a seat taken
    // in play, by a draw): marking again here would resave another file.
    const bool savedMark = loaded && Scene::IsSavedGameLoad();
    if (on) {
        if (!loaded)
            RaiseInteraction(type.Fixed(Interaction::FixedOperatableOn), "operatable on", info);
        if (!savedMark)
            SetFogMark(true);
    } else {
        ReleaseManualControl();
        m_sensor->ClearSubjects();
        m_weaponry->ResetPlaces();
        if (!loaded)
            RaiseInteraction(type.Fixed(Interaction::FixedOperatableOff), "operatable off", info);
        // A unit that stops acting where the sector fog hides it stays subject to the fog.
        if (!savedMark && !GetFogMark() && eEntity::IsInFog())
            SetFogMark(true);
    }
    // The handler's bone watchers wait while the actor cannot act; the
    // identity update below follows a change of its need.
    if (Interaction::eEntityHandler* handler = GetInteraction())
        handler->UpdateActive();
    UpdateFogFlag();
    UpdateQuantState();
    SendMessage(MsgStateChanged);
}

// ---- the registry and the module

namespace Actor {

eActorServices& ActorServices()
{
    static eActorServices services;
    return services;
}

} // namespace Actor
