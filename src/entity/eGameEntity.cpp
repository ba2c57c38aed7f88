/*
 * Runs a game entity from copying and entering play through its quants to its removal, and keeps
 * its parts in step: volumes, zones, simulator, links to carriers and occupants, extenders and
 * interaction. Refresh sets the parts up, UpdatePlacement passes each move on to them, Quant
 * advances them, and OnMessage turns messages into calls on them. Place link, placer, boarder and
 * extender list point at shared objects until the entity needs its own, so code asks IsShared
 * before it changes or frees one. Calls to other systems go through the Services callbacks, which
 * may be unset and are tested first. Events can destroy the entity in the middle of a step, which
 * is why several methods ask IsDead and return early.
 */
#include "entity/eGameEntity.h"
#include "entity/physics/eCollisionPair.h"

#include "core/eConsoleVar.h"
#include "core/eDebugStack.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eQuantControl.h"
#include "entity/eArmor.h"
#include "entity/eEntityRaw.h"
#include "entity/eEntityServices.h"
#include "entity/extenders/eExtender.h"
#include "entity/eGameEntityServices.h"
#include "entity/interaction/eInteraction.h"
#include "entity/interaction/eInteractionEntity.h"
#include "entity/interaction/eInteractionEntityInfo.h"
#include "entity/interaction/eInteractionInfo.h"
#include "entity/eMorphAmount.h"
#include "entity/physics/ePhysics.h"
#include "entity/physics/eBoarder.h"
#include "entity/physics/ePlacement.h"
#include "entity/eSkeleton.h"
#include "entity/terrain/eTerritory.h"
#include "entity/terrain/eTerritoryTypes.h"
#include "entity/eZoneShapes.h"
#include "render/eCollectState.h"
#include "scene/eSceneState.h"
#include "scene/eSceneValues.h"

#include <algorithm>

namespace Entity {

Core::eConsoleVarInt dbg_signal("dbg_signal", 0, "game entities log the scene signals that reach them");
Core::eConsoleVarInt dbg_volumes("dbg_volumes", 0, "copied volumes check their armour thickness");
Core::eConsoleVarInt mp_syncLevel("mp_syncLevel", 1, "how much of the entities enters the synchronisation checksum");
Core::eConsoleVarInt dbg_volumeMatrixLoad("dbg_volumeMatrixLoad", 0, "volume matrices read from definitions are checked");

namespace {
// One context serves all entities in turn: Render fills it before the extenders and the base draw,
// and puts it back to its defaults at the end.
eDrawContext g_drawContext;
} // namespace

const eDrawContext& DrawContext()
{
    return g_drawContext;
}

// The value lasts until the next entity that is really drawn, because Render resets the whole
// context when it finishes.
void SetDrawHighlightValue(int value)
{
    g_drawContext.highlightValue = value;
}

eExtender* GetVitality(const eGameEntity* entity)
{
    return entity ? entity->GetExtenders().GetCached(eExtender::SlotVitality) : nullptr;
}

// An entity without a vitality extender, or with no vitalityState service set, counts as not dead.
// Bit 1 of the state is enough by itself, bit 4 counts only with includeDowned: state 4 gives true
// with it and false without, state 5 gives true either way.
bool IsDead(const eGameEntity* entity, bool includeDowned)
{
    const eExtender* vitality = GetVitality(entity);
    if (!vitality || !GameEntityServices().vitalityState)
        return false;
    const uint32_t state = GameEntityServices().vitalityState(*vitality);
    return (state & 1u) || (includeDowned && (state & 4u));
}

// False as well when the stuff extender or the service is missing, so callers need no test of
// their own.
bool HoldsItem(const eGameEntity& entity)
{
    const eExtender* stuff = entity.GetExtenders().GetCached(eExtender::SlotStuff);
    return stuff && GameEntityServices().stuffHoldsItem && GameEntityServices().stuffHoldsItem(*stuff);
}

} // namespace Entity

namespace {

// The quant period in game milliseconds.
int32_t QuantPeriod()
{
    return eQuantControl::Instance().GetQuantPeriod();
}

// The settle pass's points, shared by every entity in turn.
std::vector<Vector3>& SettlePoints()
{
    static std::vector<Vector3> points;
    return points;
}

const Entity::eGameEntityServices& Services()
{
    return Entity::GameEntityServices();
}

} // namespace

// ---- the shared record

eGameEntity::eGeneric::eGeneric()
{
    Entity::GetDefaultColliderProfile();
}

// ---- construction

eEntity* eGameEntity::Create()
{
    return new eGameEntity();
}

// The four pointers start at shared objects instead of null, so reads need no null test. Writing
// needs an own object first, which CreatePlaceLink, CreatePlacer or CopyFrom make.
eGameEntity::eGameEntity()
    : m_placeLink(&Entity::ePlaceLink::Shared()),
      m_placer(&Entity::ePlacer::Shared()),
      m_boarder(&Entity::eBoarder::Shared()),
      m_extenders(&Entity::eExtenderList::SharedEmpty())
{
    // Paired with ReleaseSprite in the destructor; each entity holds one acquisition for its whole
    // life.
    Entity::eStatusBar::AcquireSprite();
    // Other code tests this bit before it casts an eEntity to eGameEntity without a dynamic_cast.
    m_kind |= KindGameEntity;
    m_bodyZone.SetStorage(1).SetOwnership(false, true).SetStorageFlags(true).SetMode(eZone::ModeRotate);
    // Body zones find the bodies they touch: the neighbours of the collision step.
    m_bodyZone.SetMasks(KindBody, KindBody).Attach(this);
}

// May return the armour shared by entities that have none, so a caller that wants to change it has
// to go through MakeOwnArmor.
Entity::eArmor& eGameEntity::GetArmor() const
{
    return m_armour ? *m_armour : Entity::eArmor::SharedEmpty();
}

Entity::eArmor& eGameEntity::MakeOwnArmor()
{
    if (!m_armour) {
        m_armour = std::make_unique<Entity::eArmor>();
        // The own armour starts with the shared one's values, so making it changes nothing that
        // GetArmor showed before.
        m_armour->CopyFrom(Entity::eArmor::SharedEmpty());
    }
    return *m_armour;
}

eGameEntity::~eGameEntity()
{
    // Whatever its tags became since it joined, the index forgets it.
    Scene::RemoveTaggedEntity(this);
    m_interaction.reset();
    m_generic.Reset();
    m_armour.reset();
    FreeZone(m_bodyZone);
    FreeZones();
    m_volumes.Clear();
    m_simulator.reset();
    // Only own objects are freed here; the shared ones still serve other entities. Link and
    // extender list are deleted directly, while placer and boarder go through their Release.
    if (!m_placeLink->IsShared())
        delete m_placeLink;
    if (!m_placer->IsShared())
        m_placer->Release();
    if (!m_boarder->IsShared())
        m_boarder->Release();
    if (!m_extenders->IsSharedEmpty())
        delete m_extenders;
    m_resting.clear();
    Entity::eStatusBar::ReleaseSprite();
}

Interaction::eEntityHandler& eGameEntity::CreateInteractionHandler()
{
    // Made once: a second handler would drop the bindings and flags of the first.
    if (!m_interaction)
        m_interaction = std::make_unique<Interaction::eEntityHandler>(*this);
    return *m_interaction;
}

// Calling it again keeps the own link and with it the carrier and linked entities it knows.
void eGameEntity::CreatePlaceLink()
{
    if (m_placeLink->IsShared())
        m_placeLink = new Entity::ePlaceLink(this);
}

void eGameEntity::CreatePlacer()
{
    if (m_placer->IsShared())
        m_placer = new Entity::ePlacer(this);
}

bool eGameEntity::IsLinked() const
{
    return m_placeLink->GetCarrier() != nullptr;
}

eGameEntity* eGameEntity::GetCarrier() const
{
    return m_placeLink->GetCarrier();
}

// The whole chain of carriers has to be discovered: an item held by a soldier in a truck needs the
// flag on item, soldier and truck.
bool eGameEntity::IsDiscovered() const
{
    for (const eGameEntity* level = this; level; level = level->GetCarrier())
        if (!level->HasGameFlag(FlagDiscovered))
            return false;
    return true;
}

// The value shares a word with the flags. The mask clears the old field and cuts bits of a value
// too wide for it, so they cannot spill into neighbouring flags.
void eGameEntity::SetImpregnability(int value)
{
    m_gameFlags = (m_gameFlags & ~uint32_t(FlagImpregnability)) |
                  ((uint32_t(value) << kImpregnabilityShift) & uint32_t(FlagImpregnability));
}

// ---- copies

eResource* eGameEntity::CopyFrom(const eResource& source, int flags)
{
    eEntity::CopyFrom(source, flags);
    // A source of another entity class gives only what the base copies.
    const eGameEntity* from = dynamic_cast<const eGameEntity*>(&source);
    if (!from)
        return this;
    // Only these flags come from the source. The rest, such as those of a running simulation,
    // describe this one entity and keep their state.
    const uint32_t copied = FlagSimulationAble | FlagDisableLinked | FlagSimulationState | FlagDiscovered |
                            FlagFromPrototype | FlagExplosive;
    m_gameFlags = (m_gameFlags & ~copied) | (from->m_gameFlags & copied);
    // The record is shared by reference, not duplicated: a change made through one copy shows in
    // the others.
    m_generic = from->m_generic;
    m_mass = from->m_mass;
    m_volumes.CopyFrom(from->m_volumes);
    // The copied volumes have to be bound to this entity before the thickness check and the zones
    // below use them.
    m_volumes.AttachAndResolveMaterials(*this);
    // A source without armour of its own leaves the armour this entity already has.
    if (from->m_armour) {
        m_armour = std::make_unique<Entity::eArmor>();
        m_armour->CopyFrom(*from->m_armour);
    }
    if (Entity::dbg_volumes.value != 0)
        m_volumes.CheckThickness();
    CopyZonesFrom(*from, false);
    m_tags = from->m_tags;
    LeaveTagIndexWhenUntagged();
    if (!from->m_extenders->IsEmpty()) {
        // Cloned first: a clone that fails leaves the old list in place.
        Entity::eExtenderList* fresh = from->m_extenders->Clone();
        if (!m_extenders->IsSharedEmpty())
            delete m_extenders;
        m_extenders = fresh;
        m_extenders->AttachAll(this);
    }
    if (!from->m_placer->IsShared()) {
        Entity::ePlacer* fresh = from->m_placer->Clone(this);
        // Requesters keep the numbers the old placer gave them.
        fresh->NumberRequestsAfter(*m_placer);
        if (!m_placer->IsShared())
            m_placer->Release();
        m_placer = fresh;
    }
    if (!from->m_boarder->IsShared()) {
        if (!m_boarder->IsShared())
            m_boarder->Release();
        m_boarder = from->m_boarder->Clone(this);
    }
    // An entity with its own placer gets its own link as well, since its occupants are linked
    // through it. This comes after the placer copy, which is what may have made the difference.
    if (m_placeLink->IsShared() && !m_placer->IsShared())
        CreatePlaceLink();
    return this;
}

// ---- entering play

void eGameEntity::Refresh()
{
    m_volumes.ValidateShapes(*this);
    Entity::eVolume* ram = m_volumes.FindByName(eTag("ram"));
    SetGameFlag(FlagHasRamVolume, ram != nullptr);
    // The ram volume stays in the list with its flags at 0, so tests such as AbleVisible or
    // AbleContactGround pass over it; FlagHasRamVolume remembers that it exists.
    if (ram)
        ram->SetFlags(0);
    // 255 stands for no obstacle ID. If it is still there further down and the entity has an
    // obstacle zone, a warning is logged.
    if (m_obstacleId == 255)
        SetObstacle(eTag::Empty());
    RebuildAreas();
    ApplyObstacleId();
    RefreshZones();
    eEntity::Refresh();
    StartSimulationOnLoad();
    UpdateQuantState();
    // Quant's motionless timer would make the entity static in time, but one that wants no quant
    // never gets there, so it is done at once.
    if (!HasFlag(FlagQuantWanted)) {
        SetStatic(true);
        SetPathObstacles(true);
    }
    EnsureVisibilityPatch();
    UpdateVisibilityPatch(true);
    // An entity of a saved game was spawned before; what its spawn entries
    // did (flags, delayed calls, linked sounds) came back with the save.
    if (!Scene::IsSavedGameLoad()) {
        Interaction::eInfo(this).RaiseFixedEvent(Interaction::FixedSpawn);
        if (IsDead())
            return;
    }
    if (!m_placer->IsShared()) {
        // Occupants have to exist before they can be placed.
        m_placer->SpawnOccupants();
        m_placer->PlaceOccupants();
    }
    if (!m_boarder->IsShared())
        m_boarder->StartRefresh();
    NotifyExtenders(EventRefresh);
    if (m_armour)
        m_armour->RefreshDecals(*this);
    if (!m_tags.IsEmpty())
        Scene::AddTaggedEntity(this);
    if (m_obstacleId == 255 && FindObstacleZone())
        Core::LogWarning("eGameEntity", __LINE__, Core::format("No obstacle ID in %s") % GetDebugName(this).c_str());
    // The flag by itself switches nothing: the areas rebuilt above have to be told again.
    if (HasGameFlag(FlagObstaclesOff))
        SetObstaclesActive(false);
    UpdateMass();
    // The boarder's refresh has two halves: the extenders and the mass are brought up to date
    // between them.
    if (!m_boarder->IsShared())
        m_boarder->FinishRefresh();
}

// ---- placement

void eGameEntity::UpdatePlacement(int reason, intptr_t argument)
{
    eEntity::UpdatePlacement(reason, argument);
    ++m_placementCounter;
    if (!HasFlag(FlagPositionGiven)) {
        // An entity at x = 0 and y = 0 counts as not placed yet, whatever its z, and nothing below
        // runs. Once a position has been given the flag lets it return to 0, 0 like any other
        // place.
        if (GetPosition().x == 0.0f && GetPosition().y == 0.0f)
            return;
        SetFlag(FlagPositionGiven, true);
    }
    RefreshZones();
    // The path obstacles are taken out at the old place first. An entity without quants puts them
    // back right away; one with quants waits until Quant has found it motionless long enough.
    SetPathObstacles(false);
    if (HasFlag(FlagQuantWanted))
        SetStatic(false);
    else
        SetPathObstacles(true);
    // Argument 0 means the physics body has to follow the new placement, as when SettleOnGround
    // lifts the entity. Any other value leaves the body where it is.
    if (argument == 0 && IsSimulating() && m_simulator)
        m_simulator->PlaceBody(GetPlacement());
    const uint16_t terrain = uint16_t(Scene::GetTerrainType(GetPosition()));
    // The message goes out only when the terrain type differs, and the member is updated first so
    // that handlers already read the new type.
    if (terrain != m_terrainType) {
        const uint16_t old = m_terrainType;
        m_terrainType = terrain;
        SendMessage(MsgPlacementUpdated, old, terrain);
    }
    if (!m_placeLink->IsShared())
        m_placeLink->UpdateLinkedTransforms();
    if (m_interaction)
        m_interaction->UpdateSoundPositions();
    NotifyExtenders(EventPlacement, reason);
    if (!HasFlag(FlagQuantWanted))
        UpdateVisibilityPatch(false);
    // What rested on the entity has lost its support, so it simulates again.
    WakeRestingEntities();
}

// A fallen pillar lies on the terrain: the z of the given position is replaced by the ground
// height there. Without a direction it keeps its axes.
void eGameEntity::ComputePlacement(Matrix34& out, const Vector3* position, const Vector3* direction)
{
    if (!HasGameFlag(FlagPillarFallen)) {
        eEntity::ComputePlacement(out, position, direction);
        return;
    }
    const Vector3 p = position ? *position : GetPlacement().T;
    // When out is the placement itself the axes are already in it.
    if (&out != &Placement())
        static_cast<Matrix3&>(out) = GetPlacement().Axes();
    out.T = p;
    out.T.z = Scene::GetTerrainHeight(p);
    if (!direction)
        return;
    // Only the ground part of the direction counts: (0, 2, 5) becomes (0, 1, 0). A direction that
    // is nearly vertical has no usable ground part, so the X axis takes its place instead of a
    // division by almost 0.
    Vector3 flat(direction->x, direction->y, 0.0f);
    if (flat.LengthSq() <= 0.00001f)
        flat = Vector3(1.0f, 0.0f, 0.0f);
    else
        Vector3::Normalize(flat);
    // Lying along the direction: the up axis turned onto it.
    Matrix34 turn;
    Math::RotationBetween(turn, Vector3(0.0f, 0.0f, 1.0f), flat);
    static_cast<Matrix3&>(out) = turn.Axes();
}

void eGameEntity::UpdatePlacementAll()
{
    eEntity::UpdatePlacementAll();
    if (!m_placer->IsShared()) {
        m_placer->PlaceOccupants();
        m_placer->ApplyObstacleModes();
    }
}

// ---- per quant

void eGameEntity::Quant()
{
    if (IsFinalized())
        return;
    Core::eDebugFrame frame("scene:quant:ge");
    if (!m_boarder->IsShared())
        m_boarder->Quant();
    m_volumes.QuantCheck();
    if (IsSimulating() && m_simulator)
        m_simulator->SimulateMovement();

    // Equal counters mean no UpdatePlacement since the last quant. With a period of 50, the quant
    // after a move resets the time, the next ones make it 50, 100 and 150, and only 150 passes the
    // limit and turns the entity static.
    if (m_placementCounter == m_motionlessCounter) {
        m_motionlessTime += QuantPeriod();
        if (m_motionlessTime > 100) {
            SetStatic(true);
            SetPathObstacles(true);
        }
    } else {
        m_motionlessCounter = m_placementCounter;
        m_motionlessTime = 0;
    }

    if (m_checkDeadline.TickPeriodic(0.15f)) {
        bool moved = false;
        for (const std::unique_ptr<Entity::eVolume>& volume : m_volumes.Items())
            moved = volume->CheckBoneMoved() || moved;
        if (moved)
            RefreshBodyZone();
    }

    if (m_interaction && m_interaction->IsActive()) {
        m_interaction->Update();
        // An action destroyed the entity: its quant ends here.
        if (IsDead())
            return;
    }
    if (!m_placeLink->IsShared())
        m_placeLink->UpdateLinkedTransforms();
    NotifyExtenders(EventQuant);
    // Cleared last, so the boarder, simulator and extenders of this quant still find the load.
    m_carriedLoad = 0.0f;
}

// Colliding with a neighbour can destroy this entity, so its state is asked again before the
// simulator looks for contacts.
void eGameEntity::Collide()
{
    Physics::CollideWithNeighbours(*this);
    if (IsDead() || IsFinalized())
        return;
    if (IsSimulating() && m_simulator)
        m_simulator->DetectContacts();
}

// Any one of these is enough. The parts that Quant drives have a clause each, so a new part that
// depends on Quant needs one too, or it stands still on an otherwise idle entity.
// FlagForceQuantable asks for quants without such a part.
bool eGameEntity::WantsQuant()
{
    return IsSimulating() || m_volumes.HasChanged() || (m_interaction && m_interaction->IsActive()) ||
           (!m_boarder->IsShared() && m_boarder->HasWalkers()) || m_extenders->Wants(EventQuant) ||
           HasFlag(FlagForceQuantable);
}

// ---- flags and their reactions

void eGameEntity::SetStatic(bool on)
{
    if (IsStatic() == on)
        return;
    SetGameFlag(FlagStatic, on);
    OnStaticChanged();
}

// The event is raised once for each change, after obstacles and simulator have taken the new
// state, so its handlers find them up to date.
void eGameEntity::SetGrounded(bool on)
{
    if (IsGrounded() == on)
        return;
    SetGameFlag(FlagGrounded, on);
    UpdateAreasAndSimulator();
    Interaction::eInfo(this).RaiseFixedEvent(IsGrounded() ? Interaction::FixedGroundedOn
                                                          : Interaction::FixedGroundedOff);
}

void eGameEntity::OnStaticChanged()
{
    if (Services().coverChanged)
        Services().coverChanged(*this);
    UpdateVisibilityPatch(false);
}

// A refresh of what follows the ground state, also called when only the
// ground under the entity changed: the grounded event is the change's own.
void eGameEntity::UpdateAreasAndSimulator()
{
    // Obstacles follow CanSimulate and not the ground flag, the same rule that ApplyActive and the
    // linking message use.
    SetObstaclesActive(CanSimulate());
    if (m_simulator)
        m_simulator->OnGroundedChanged(IsGrounded());
}

void eGameEntity::NotifySimulator()
{
    if (m_simulator)
        m_simulator->SetMode(HasGameFlag(FlagSimulatorMode));
}

// Explosive entities stay registered when this is called. FinalRemoval calls the service directly,
// so they leave there.
void eGameEntity::LeaveMovingRegistry()
{
    if (HasGameFlag(FlagExplosive))
        return;
    if (Services().leaveMovingRegistry)
        Services().leaveMovingRegistry(*this);
}

// Only an actor passes its highlight down, and the call climbs on from actor to actor. No carrier,
// or one that is no actor, gives 0, which Render takes as no colour of its own.
uint32_t eGameEntity::GetHighlightColor()
{
    eGameEntity* carrier = GetCarrier();
    return carrier && (carrier->GetKind() & KindActor) ? carrier->GetHighlightColor() : 0u;
}

// Climbs like GetHighlightColor; -1 means no mode.
int eGameEntity::GetHighlightMode()
{
    eGameEntity* carrier = GetCarrier();
    return carrier && (carrier->GetKind() & KindActor) ? carrier->GetHighlightMode() : -1;
}

Vector3 eGameEntity::GetCarrierVelocity()
{
    eGameEntity* carrier = GetCarrier();
    return carrier ? carrier->GetVelocity() : Vector3();
}

void eGameEntity::GetModifierFiles()
{
    if (Services().applyModifiers)
        Services().applyModifiers(*this);
}

// The base applies the active state first, then the parts follow it. Occupants are put in their
// places only on becoming active, and the visibility patch is updated by force because nothing has
// moved.
void eGameEntity::ApplyActive()
{
    eEntity::ApplyActive();
    const bool active = !IsInactive();
    if (!m_placeLink->IsShared())
        m_placeLink->SetLinkedHidden(IsInactive());
    if (m_interaction)
        m_interaction->SetInactive(!active);
    SetZonesActive(active);
    SetObstaclesActive(CanSimulate());
    if (active && !m_placer->IsShared())
        m_placer->PlaceOccupants();
    UpdateVisibilityPatch(true);
    SetPathObstacles(active);
    if (!active)
        Deliver(3);
    NotifyExtenders(EventActive);
}

// The bits and values the entity hands on to the entities in its places.
void eGameEntity::ApplyGroupMesh()
{
    eEntity::ApplyGroupMesh();
    if (!FindExtender(eTag("structure")))
        return;
    for (const Entity::ePlacer::ePlace& place : m_placer->GetPlaces()) {
        eGameEntity* occupant = place.occupant;
        if (!occupant || !occupant->FindExtender(eTag("structure_bone")))
            continue;
        const bool bit = HasFlag(FlagNoGroupMesh);
        // Only an occupant whose bit differs is changed and applied again. That call goes down
        // into the occupant's own places, and equal bits end it.
        if (occupant->HasFlag(FlagNoGroupMesh) != bit) {
            occupant->SetFlag(FlagNoGroupMesh, bit);
            occupant->ApplyGroupMesh();
        }
    }
}

void eGameEntity::RefreshBoneNotify()
{
    eEntity::RefreshBoneNotify();
    if (!m_placeLink->IsShared())
        m_placeLink->SetLinkedVisible(IsActive());
}

void eGameEntity::ApplyIgnoreSaturation()
{
    eEntity::ApplyIgnoreSaturation();
    // Links of kind 3 keep their own setting; the others take over this entity's. The same holds
    // for ApplySaturation.
    for (eGameEntity* linked : m_placeLink->GetLinked())
        if (linked->GetPlaceLink().GetKind() != 3)
            linked->SetIgnoreSaturation(GetIgnoreSaturation());
}

void eGameEntity::ApplySaturation()
{
    eEntity::ApplySaturation();
    for (eGameEntity* linked : m_placeLink->GetLinked())
        if (linked->GetPlaceLink().GetKind() != 3)
            linked->SetSaturation(GetSaturation());
}

// A negative size in the shared record means none is set, and the base works it out. Otherwise the
// record holds the size at scale 1: size 4 at scale 1.5 gives 6. The cast is needed because
// GetScale is not const.
float eGameEntity::GetSize() const
{
    if (!m_generic || m_generic->size < 0.0f)
        return eEntity::GetSize();
    return const_cast<eGameEntity*>(this)->GetScale() * m_generic->size;
}

// ---- drawing and fog

void eGameEntity::Render(Render::ePipeline* pipeline)
{
    if (GetOpacity() == 0)
        return;
    Entity::eDrawContext& context = Entity::g_drawContext;
    if (Services().highlightedEntity) {
        // The service fills value and name for whichever entity is highlighted, so they are taken
        // over only when that is this one.
        int value = -1;
        std::string name;
        if (Services().highlightedEntity(value, name) == this) {
            context.highlightValue = value;
            context.highlightName = name;
        }
    }
    context.highlightColour = GetHighlightColor();
    // A held rifle is outlined with the soldier who holds it.
    const int savedMode = Render::HighlightMode;
    // A mode of 0 or more set from outside wins over the carrier's.
    if (savedMode < 0)
        Render::HighlightMode = GetHighlightMode();
    context.skeletonValue = GetSkeleton() ? GetSkeleton()->GetSerial() : 0u;
    Render::eCollectState& collect = Render::CollectState();
    const uint32_t savedColour = collect.highlightColour;
    // Colour 0 leaves the collecting state's own colour in force.
    if (context.highlightColour)
        collect.highlightColour = context.highlightColour;
    NotifyExtenders(EventRender, reinterpret_cast<intptr_t>(pipeline));
    {
        // A running texture morph blends its materials by the skeleton's progress.
        Entity::eMorphAmountScope morph(GetSkeleton() ? GetSkeleton()->morphStep : 0);
        eEntity::Render(pipeline);
    }
    collect.highlightColour = savedColour;
    Render::HighlightMode = savedMode;
    context = Entity::eDrawContext();
}

// The answer comes from the outermost carrier, so a carried entity and what carries it cannot
// differ.
bool eGameEntity::IsInFog()
{
    if (eGameEntity* carrier = GetCarrier())
        return carrier->IsInFog();
    return eEntity::IsInFog();
}

void eGameEntity::LatchFogMark()
{
    eGameEntity* carrier = GetCarrier();
    if (!carrier) {
        eEntity::LatchFogMark();
        return;
    }
    // The carrier latches first, and through it the whole chain above, so the mark read below is
    // fresh. A carrier with a fixed fog mode decides by that mode; only on FogAuto does its
    // latched mark count.
    carrier->LatchFogMark();
    const int mode = carrier->GetFogable();
    SetFlag(FlagFogMarkLatch, mode != FogAuto ? mode == FogAlways : carrier->HasFlag(FlagFogMarkLatch));
}

// Goes down through all that is linked, level by level. A parent is latched before its own linked
// entities, which take their mark from it.
void eGameEntity::LatchLinkedFogMarks()
{
    for (eGameEntity* linked : m_placeLink->GetLinked()) {
        linked->LatchFogMark();
        linked->LatchLinkedFogMarks();
    }
}

int eGameEntity::GetFogState()
{
    // An undiscovered entity shows state 0 only once the scene has started; before that the usual
    // state is given.
    if (!IsDiscovered() && Scene::IsStarted())
        return 0;
    if (IsLinked())
        LatchFogMark();
    return eEntity::GetFogState();
}

// A structure is judged as a whole: the boxes of its structure_bone occupants are joined into one,
// and the given box is ignored. If no occupant has a skeleton, the entity is treated like any
// other.
float eGameEntity::GetNearClipFade(const Box3* box)
{
    if (FindExtender(eTag("structure"))) {
        Box3 around;
        bool any = false;
        for (const Entity::ePlacer::ePlace& place : m_placer->GetPlaces()) {
            const eGameEntity* occupant = place.occupant;
            if (!occupant || !occupant->FindExtender(eTag("structure_bone")) || !occupant->GetSkeleton())
                continue;
            const Box3& part = occupant->GetSkeleton()->GetViewBox();
            if (!any)
                around = part;
            else
                around.AddBox(part);
            any = true;
        }
        if (any)
            return eEntity::GetNearClipFade(&around);
    }
    if (eGameEntity* carrier = GetCarrier())
        return carrier->GetNearClipFade(nullptr);
    return eEntity::GetNearClipFade(box);
}

// A carried entity takes its carrier's level of detail only if its stuff extender holds an item;
// otherwise it keeps its own.
const eLODClass* eGameEntity::GetLODControl()
{
    eGameEntity* carrier = GetCarrier();
    if (carrier && Entity::HoldsItem(*this))
        return carrier->GetLODControl();
    return eEntity::GetLODControl();
}

// ---- mass

void eGameEntity::UpdateMass()
{
    for (eGameEntity* level = this; level; level = level->GetCarrier()) {
        const float mass = Services().inventoryMass ? Services().inventoryMass(*level) : 0.0f;
        if (mass != level->m_inventoryMass) {
            level->m_inventoryMass = mass;
            level->SetGameFlag(FlagMassChanged, true);
        }
    }
}

void eGameEntity::SetMass(float mass)
{
    if (mass == m_mass)
        return;
    m_mass = mass;
    UpdateMass();
    // Set here as well, because UpdateMass compares only the inventory mass and would not notice
    // the entity's own.
    SetGameFlag(FlagMassChanged, true);
}

// ---- visibility patch

void eGameEntity::EnsureVisibilityPatch()
{
    if (m_visibilityPatch)
        return;
    for (const std::unique_ptr<Entity::eVolume>& volume : m_volumes.Items())
        if (volume->HasFlag(Entity::eVolume::AbleVisible)) {
            m_visibilityPatch = std::make_unique<Entity::eVisibilityPatch>();
            return;
        }
}

// While updates are held the call is dropped, not queued, so whoever ends the hold has to ask for
// an update.
void eGameEntity::UpdateVisibilityPatch(bool force)
{
    if (!m_visibilityPatch || (Services().patchUpdatesHeld && Services().patchUpdatesHeld()))
        return;
    if (Services().updateVisibilityPatch)
        Services().updateVisibilityPatch(*this, *m_visibilityPatch, force);
}

// ---- simulation

bool eGameEntity::MaySimulate() const
{
    return HasGameFlag(FlagSimulationAble) && !(HasGameFlag(FlagDisableLinked) && IsLinked());
}

// Returns whether the entity simulates now, so it is also true when it already did before the
// call. In that case nothing is sent, and a request leaves no mark. The flags are set before the
// message, so its handlers see a simulating entity.
bool eGameEntity::StartSimulation(bool request, const char*)
{
    if (MaySimulate() && !IsSimulating()) {
        SetGameFlag(FlagSimulating, true);
        if (request)
            SetGameFlag(FlagStartedOnRequest, true);
        SendMessage(MsgSimulation, 1);
    }
    return IsSimulating();
}

void eGameEntity::StopSimulation()
{
    if (!IsSimulating())
        return;
    // Cleared before the message: when SettleOnGround then moves the entity, UpdatePlacement finds
    // it not simulating and leaves the body alone.
    SetGameFlag(FlagSimulating | FlagStartedOnRequest, false);
    SendMessage(MsgSimulation, 0);
}

// An entity that does not simulate moves with its carrier, and GetCarrierVelocity asks that one in
// the same way, up to the first that simulates.
Vector3 eGameEntity::GetVelocity()
{
    if (IsSimulating() && m_simulator)
        return m_simulator->GetVelocity();
    return GetCarrierVelocity();
}

// The simulator is made on first need and kept afterwards. The mass flag is set so that
// SetUpSimulator runs Setup on the new one.
void eGameEntity::MakeSimulator()
{
    if (m_simulator)
        return;
    m_simulator = Physics::CreateSimulator(m_generic ? m_generic->simulatorId : eTag("generic"), *this);
    SetGameFlag(FlagMassChanged, true);
}

// Setup runs only if the mass changed since the last time or the simulator is new, so starting
// again with the same load skips it.
void eGameEntity::SetUpSimulator()
{
    MakeSimulator();
    if (HasGameFlag(FlagMassChanged)) {
        SetGameFlag(FlagMassChanged, false);
        m_simulator->Setup();
    }
}

void eGameEntity::OnSimulationMessage(bool started)
{
    if (started) {
        SetGrounded(false);
        SetUpSimulator();
        // The body starts with the carrier's speed, so something dropped from a truck moving at 10
        // begins at 10. GetVelocity would not do: the entity already counts as simulating and
        // would read its own new body.
        m_simulator->SetVelocity(GetCarrierVelocity());
        m_simulator->SetAngularVelocity(Vector3());
        m_simulator->PlaceBody(GetPlacement());
    } else {
        SettleOnGround();
        UpdateObstacleZone(false);
        // Contacts are not removed while a solve is running over them.
        if (!Physics::eRigidBody::IsSolving() && m_simulator)
            Physics::eRigidBody::RemoveContactsOf(&m_simulator->GetBody());
    }
    if (m_simulator)
        m_simulator->OnSimulationChanged(started);
    UpdateQuantState();
    if (!m_placeLink->IsShared())
        m_placeLink->OnSimulationStart(started);
}

// Lifts an entity that has sunk more than halfway into the ground. The middle of its contact
// points is compared with the terrain height at its position: points from 2 to 6 have their middle
// at 4, so ground at 5 lifts it by 1, while ground at 3 changes nothing. It is never lowered.
void eGameEntity::SettleOnGround()
{
    std::vector<Vector3>& points = SettlePoints();
    points.clear();
    for (const std::unique_ptr<Entity::eVolume>& volume : m_volumes.Items())
        if (volume->HasFlag(Entity::eVolume::AbleContactGround))
            volume->CollectPoints(points);
    if (points.empty())
        return;
    float low = points[0].z, high = points[0].z;
    for (const Vector3& p : points) {
        low = std::min(low, p.z);
        high = std::max(high, p.z);
    }
    // Emptied before UpdatePlacement, which can wake other entities, so nothing here still depends
    // on the shared vector.
    points.clear();
    const float middle = (low + high) * 0.5f;
    const float ground = Scene::GetTerrainHeight(GetPosition());
    if (ground > middle) {
        Placement().T.z += ground - middle;
        UpdatePlacement(1, 0);
    }
}

// The state is kept in FlagSimulatorMode, and the simulator hears of it only on a change.
void eGameEntity::SetInWater(bool on)
{
    if (IsInWater() == on)
        return;
    SetGameFlag(FlagSimulatorMode, on);
    NotifySimulator();
}

// The flag says that obstacles are off, so equal values mean a change is due: off and asked on
// switches them on, not off and asked off switches them off.
void eGameEntity::SetTouching(bool on)
{
    if (HasGameFlag(FlagObstaclesOff) == on)
        SetObstaclesActive(on);
}

// Moves nothing by itself; ComputePlacement follows the flag from the next call on.
void eGameEntity::SetPlacedOnGround(bool on)
{
    SetGameFlag(FlagPillarFallen, on);
}

// The test has a direction: this entity's collideWith mask is asked for the other's collider ID,
// so A against B can differ from B against A. The mask holds IDs 0 to 31, and a higher one never
// collides.
bool eGameEntity::CollidesWith(const eGameEntity& other) const
{
    constexpr uint32_t kOpenForCrush = 0x800000;
    // Switched off is no exemption: only an entity torn down or dead is out.
    if (other.IsFinalized() || other.IsDead() || !m_generic || !other.m_generic)
        return false;
    const Entity::eColliderProfile& own = m_generic->collider.Get();
    const uint8_t id = other.m_generic->collider.Get().colliderId;
    if (id >= 32 || !own.collideWith.Test(id))
        return false;
    // A profile with noCollideForStable takes part only while its entity simulates.
    if (own.noCollideForStable && !IsSimulating())
        return false;
    // A body hung on another's bone is out of reach unless it may be crushed.
    return !(other.IsLinked() && other.m_placeLink->GetKind() == 2 && !other.HasGameFlag(kOpenForCrush));
}

void eGameEntity::AddRestingEntity(eGameEntity& entity)
{
    m_resting.emplace_back(&entity);
}

// Drops the links whose entity is not in the list, and with them the links whose entity is gone,
// as long as the list holds no null.
void eGameEntity::KeepRestingEntitiesAmong(const std::vector<eEntity*>& entities)
{
    m_resting.erase(std::remove_if(m_resting.begin(), m_resting.end(),
                                   [&entities](const SoftLink<eGameEntity>& link) {
                                       const eEntity* resting = link.Get();
                                       return std::find(entities.begin(), entities.end(), resting) ==
                                              entities.end();
                                   }),
                    m_resting.end());
}

void eGameEntity::WakeRestingEntities()
{
    // Placed by a saved game's spawn, it has not moved off what rests on it.
    if (m_resting.empty() || (Scene::IsSavedGameLoad() && !HasFlag(FlagSpawned)))
        return;
    // The list is swapped out before the loop, since starting a simulation can run code that adds
    // resting entities or wakes them again. Each link is used once and then forgotten.
    std::vector<SoftLink<eGameEntity>> resting;
    resting.swap(m_resting);
    for (SoftLink<eGameEntity>& link : resting)
        if (eGameEntity* entity = link.Get())
            entity->StartSimulation(false, "Simulate by rest contact");
}

// ---- messages

void eGameEntity::OnMessage(const eMessage& message)
{
    eEntity::OnMessage(message);
    switch (message.type) {
    case MsgPrototypeCreated:
        // A prototype that already has a record keeps it; copies may share it.
        if (!m_generic)
            m_generic = eRefPtr<eGeneric>::Adopt(new eGeneric());
        break;
    case MsgDescriptionRead:
        m_volumes.AttachAndResolveMaterials(*this);
        m_volumes.ValidateShapes(*this);
        ComputeSize(false);
        if (m_generic) {
            m_generic->props.Insert(eTag(GetDefinitionName()));
            // The description is fetched on first use, from the data loaded then.
            m_generic->interactionType = nullptr;
            m_generic->interactionGeneration = 0;
        }
        NotifyExtenders(EventDescriptionRead);
        break;
    case MsgFinalRemoval:
        FinalRemoval();
        break;
    case MsgDestroyRequest:
        DestroyRequest();
        break;
    case MsgAnimationFinished:
        // b carries the address of the animation's tag, and only finishes with a equal to 2 raise
        // an event.
        if (message.a == 2 && message.b)
            if (const Interaction::eEntityInfo* description = Interaction::DescriptionOf(*this))
                Interaction::eInfo(this).RaiseEventIfAny(
                    description->AnimationEvent(*reinterpret_cast<const eTag*>(message.b)));
        break;
    case MsgVisualStateRebuilt:
        // Volumes that lost their bone go first, so that armour, simulator and the others below
        // rebuild from the ones that remain.
        m_volumes.RemoveUnbound();
        if (m_armour)
            m_armour->OnVolumesRebuilt(*this);
        if (m_interaction)
            m_interaction->RebuildBoneWatchers();
        if (m_simulator)
            m_simulator->Setup();
        NotifyExtenders(EventVisualState);
        if (!m_placeLink->IsShared())
            m_placeLink->RebindBones();
        if (!m_placer->IsShared())
            m_placer->RefreshBones();
        if (!m_boarder->IsShared())
            m_boarder->Refresh(message.a);
        WakeRestingEntities();
        break;
    case MsgQuantWantedChanged:
        // Only the loss of quants needs action here. An entity that gains them is made static or
        // not by UpdatePlacement and by Quant's timer.
        if (!HasFlag(FlagQuantWanted)) {
            SetStatic(true);
            SetPathObstacles(true);
        }
        break;
    case MsgTexModsChanged:
        // A saved game's entity puts its texmods on again as it is set up;
        // what their event did when they were first put on came back with
        // the save, as for the spawn event.
        if (!Scene::IsSavedGameLoad())
            Interaction::eInfo(this).RaiseMappedEvent("texmod_changed");
        break;
    case MsgScaleChanged:
        UpdateObstacleZone(false);
        // The sight patch takes the new size: the one built before blocked
        // sight as the old size did until the entity moved, while a loaded
        // game builds it at the size it has.
        UpdateVisibilityPatch(true);
        break;
    case MsgSimulation:
        OnSimulationMessage(message.a != 0);
        break;
    case MsgLinked: {
        LatchFogMark();
        // What this entity carries sees the fog through it: a soldier out of
        // his truck takes his rifle out of the truck's view at once, as a
        // loaded game's refresh would.
        LatchLinkedFogMarks();
        eGameEntity* carrier = reinterpret_cast<eGameEntity*>(message.b);
        if (message.a && carrier) {
            carrier->SendMessage(MsgOccupantLinked, reinterpret_cast<intptr_t>(this));
            // In a link of kind 5 the carrier's placer decides about the obstacles by the place;
            // kind 6 leaves them as they are; the others follow CanSimulate.
            const int kind = m_placeLink->GetKind();
            if (kind == 5)
                carrier->GetPlacer().ApplyObstacleModeFor(*this);
            else if (kind != 6)
                SetObstaclesActive(CanSimulate());
        }
        // A null carrier tells the boarder that the entity is linked now; after unlinking it gets
        // the former carrier from the message.
        if (!m_boarder->IsShared())
            m_boarder->OnLinkChanged(GetCarrier() ? nullptr : carrier);
        NotifyExtenders(EventLinked);
        break;
    }
    case MsgLeavingPlace:
        // Only links of kind 5 take up a place of the carrier's placer. Without the release the
        // place would still count as taken.
        if (eGameEntity* carrier = GetCarrier(); carrier && m_placeLink->GetKind() == 5)
            carrier->GetPlacer().ReleasePlace(carrier->GetPlacer().FindPlaceOfOccupant(*this));
        break;
    case MsgInventoryChanged:
    case MsgInventoryMoved:
        UpdateMass();
        break;
    default:
        break;
    }
}

void eGameEntity::DestroyRequest()
{
    // A contact event that destroys the entity leaves no contact of its body
    // for this quant's solve.
    if (m_simulator)
        Physics::eRigidBody::RemoveContactsOf(&m_simulator->GetBody());
    // The humans walking through it are let go before its linked entities
    // go down with it.
    if (!m_boarder->IsShared())
        m_boarder->OnOwnerDestroyed();
    if (!m_placeLink->IsShared())
        m_placeLink->DestroyLinked();
    if (!m_placer->IsShared())
        m_placer->ClearAllPlaces();
    EnableZones(false, true, true);
}

// Takes the entity out of the systems that know it, while its parts still exist; the destructor
// frees those later. Resting entities are woken first, and the extenders are told after the links
// and places are cleared.
void eGameEntity::FinalRemoval()
{
    Core::eDebugFrame frame("destroy:ge");
    WakeRestingEntities();
    if (Services().coverChanged)
        Services().coverChanged(*this);
    Deliver(7);
    // The service takes the patch out of its records before reset frees it, so it keeps no pointer
    // to freed memory.
    if (m_visibilityPatch) {
        if (Services().removeVisibilityPatch)
            Services().removeVisibilityPatch(*m_visibilityPatch);
        m_visibilityPatch.reset();
    }
    FreeZones();
    if (!m_boarder->IsShared())
        m_boarder->OnOwnerDestroyed();
    if (!m_placeLink->IsShared()) {
        // Going for good: out of its place as it is, not shown again.
        Entity::LeavePlace(*this, false);
        m_placeLink->Detach();
    }
    if (!m_placer->IsShared())
        m_placer->ClearAllPlaces();
    NotifyExtenders(EventDestroyed);
    if (m_interaction)
        m_interaction->Clear();
    if (Services().leaveMovingRegistry)
        Services().leaveMovingRegistry(*this);
}

