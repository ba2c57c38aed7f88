// The actor's text form (definitions and scene files), its copy from the
// prototype, its reflected properties and its part of the checksum.
#include "units/actor/eActor.h"
#include "units/weapons/eWeaponry.h"
#include "units/actor/eActorBoarding.h"

#include "units/weapons/eBullet.h"
#include "entity/interaction/eInteractionInfo.h"
#include "entity/physics/eCollisionPair.h"
#include "entity/physics/ePlacement.h"
#include "units/sensing/eVisibilityHeightmap.h"

#include "core/eErrors.h"
#include "core/eCRC32.h"
#include "core/eFormat.h"
#include "data/eDDABinders.h"
#include "data/eDDAServer.h"
#include "data/eDDAFunction.h"
#include "data/eSDLKeyword.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eEntityRaw.h"
#include "entity/eEntityServices.h"
#include "entity/physics/ePlacement.h"
#include "scene/eSceneClippers.h"
#include "scene/eSceneIds.h"
#include "scene/eScenePlayers.h"
#include "scene/eSceneState.h"
#include "units/actor/eActorComponent.h"
#include "units/actor/eFsm.h"
#include "units/sensing/eActorUnmasking.h"
#include "data/eDDAAttributeBuilders.h"
#include "data/eDDABrowseItems.h"

#include <cstring>
#include <strings.h>

namespace {

// The profiles of the current scene, for the "unmasking" property's choice.
void ListUnmaskingProfiles(DDA::eBrowseItems& list, void*, int)
{
    for (int i = 0; i < Actor::Unmask::GetProfileCount(); ++i)
        list.AddString(Actor::Unmask::GetProfile(i)->name);
}

// The numbers run from 86 to 105 and match kKeywordNames by position. The count and the range test
// in LoadBlock both end at KW_RevealUntil, so a keyword added after it has to take its place in
// both.
enum eKeyword : int32_t {
    KW_PatherID = 86,
    KW_MID,
    KW_Brain,
    KW_Fsm,
    KW_Sensor,
    KW_Chassis,
    KW_Player,
    KW_MaskPlayer,
    KW_Weaponry,
    KW_Able,
    KW_Component,
    KW_CapturedByUser,
    KW_AutoOperatable,
    KW_ChassisManager,
    KW_TargetClass,
    KW_TargetSelector,
    KW_Operatable,
    KW_RevealUpdate,
    KW_FsmState,
    KW_RevealUntil,
};
constexpr int kFirstKeyword = KW_PatherID;
constexpr int kKeywordCount = KW_RevealUntil - KW_PatherID + 1;
const char* const kKeywordNames[kKeywordCount] = {
    "PatherID", "MID",    "Brain",     "Fsm",            "Sensor",         "Chassis",
    "Player",   "MaskPlayer", "Weaponry", "Able",        "Component",      "CapturedByUser",
    "AutoOperatable", "ChassisManager", "TargetClass", "TargetSelector", "Operatable",
    "RevealUpdate", "FsmState", "RevealUntil"};

eSDLKeyword* g_keywords = nullptr;
eSDLKeyword g_nodes[kKeywordCount];
Entity::eEntityType g_actorType;

const char* const kAbilityNames[] = {"crew",      "ally_crew", "any_crew", "repair",  "repaired", "talk",
                                     "select",    "fight",     "personage", "recruit", "unmask"};

struct eKeywordScope
{
    eSDLReader& reader;
    eKeywordScope(eSDLReader& r, eSDLKeywordList list) : reader(r) { reader.PushKeywords(list); }
    // Popping in the destructor keeps the reader's keyword lists balanced on every way out of the
    // scope, an exception included.
    ~eKeywordScope() { reader.PopKeywords(); }
};

void WriteLine(eSDLWriter& writer, int32_t keyword, int32_t value)
{
    writer.OpenBlock(keyword);
    writer.WriteInteger(value);
    writer.Apply(eSDLWriter::BlockEndLine);
}

// The definition that a placed actor is compared with on saving. Null for a raw entity, for one
// without a definition and for an actor that is its own definition; the parts are then written
// without a base.
const eActor* Prototype(const eActor& actor)
{
    if (actor.IsRaw())
        return nullptr;
    const eActor* prototype = eActor::Cast(Entity::FindRawEntity(actor.GetDefinitionName()));
    return prototype == &actor ? nullptr : prototype;
}

// Little-endian whatever the host: the checksum is the same everywhere.
template <size_t N> void PutLE(uint8_t*& at, uint64_t value)
{
    // PutLE<2> of 0x1234 stores 34, then 12 (hex), and moves the pointer on by two, so that calls
    // in a row fill a reserved buffer without gaps.
    for (size_t i = 0; i < N; ++i)
        *at++ = uint8_t(value >> (8 * i));
}

} // namespace

// ---- reading

void eActor::LoadBlock(int phase, eSDLReader& reader)
{
    // Negative phases belong to the base class alone.
    if (phase < 0) {
        eGameEntity::LoadBlock(phase, reader);
        return;
    }
    int32_t id = 0;
    {
        // The list is pushed just while the block's keyword is read. It is popped before the base
        // class or a part gets the reader, since those bring their own lists.
        eKeywordScope scope(reader, g_keywords);
        if (!reader.Peek(SDL::kKeyword)) {
            id = -1;
        } else {
            id = reader.ReadKeyword();
            if (id < kFirstKeyword || id > KW_RevealUntil) {
                // A keyword outside 86 to 105 is not the actor's: it is put back and the whole
                // block goes to the base class.
                reader.UngetToken();
                id = -1;
            }
        }
    }
    if (id < 0) {
        eGameEntity::LoadBlock(phase, reader);
        return;
    }
    switch (id) {
    case KW_PatherID: {
        const uint8_t profile = Pather::FindTypeId(reader.ReadString());
        if (profile == 255)
            reader.RaiseError("eActorSerialize", 111, "Unit: Wrong pather name");
        // The profile number lies in the low bits of the flag word, so those are cleared first and
        // the other flags are kept. 255 is the answer for an unknown name and never gets here as a
        // valid profile.
        m_actorFlags = (m_actorFlags & ~uint32_t(FlagPatherMask)) | profile;
        break;
    }
    case KW_MID:
        m_actorId = Scene::ReadStoredId(reader, Scene::kNoActorId, "Actor");
        break;
    case KW_Brain: {
        // An actor without a brain must find its kind as the first string of the block. With a
        // brain the string is optional, and without one the block just fills the brain that is
        // there.
        if (!m_brain) {
            const std::string type = reader.ReadString();
            Actor::eBrain* brain = Actor::eBrain::Create(eTag(type));
            if (!brain)
                reader.RaiseError("eActorSerialize", 176, "Unknown brain");
            SetBrain(brain);
        } else if (reader.Peek(SDL::kString)) {
            // A mission may give a unit another kind of brain than its
            // definition's: the new kind takes over the old one's settings.
            const std::string type = reader.ReadString();
            // Compared without regard to case, so a different spelling of the same kind does not
            // replace the brain.
            if (strcasecmp(type.c_str(), m_brain->type.CStr()) != 0) {
                Actor::eBrain* brain = Actor::eBrain::Create(eTag(type));
                if (!brain)
                    reader.RaiseError("eActorSerialize", 176, "Unknown brain");
                // Done while m_brain is still the old brain; after SetBrain the settings could no
                // longer be taken from it.
                brain->CopySettings(*m_brain);
                SetBrain(brain);
            }
        }
        m_brain->Load(reader);
        break;
    }
    case KW_Fsm:
        // Without a machine of its own the actor points at the shared empty one, which must not be
        // loaded into.
        if (!HasFsm())
            m_fsm = new Actor::eFsm();
        m_fsm->Load(reader);
        break;
    case KW_Sensor:
        // Likewise the sensor: a new one is made before anything is read, so that the shared one
        // stays untouched.
        if (!m_sensor->IsPresent())
            SetSensor(new Actor::eSensor());
        m_sensor->Load(reader);
        break;
    case KW_Chassis:
        // A leading string names the chassis kind, which is found or made first; the rest of the
        // block is then read into the chassis that is current.
        if (reader.Peek(SDL::kString))
            Actor::eChassisManager::GetOrCreateChassis(*this, eTag(reader.ReadString()), &reader);
        if (m_chassis->IsPresent()) {
            m_chassis->Load(reader);
        } else {
            // No kind named and none made: the block is read and dropped, the
            // shared inert chassis stays as it is.
            Actor::eChassis scratch;
            scratch.Load(reader);
        }
        break;
    case KW_Player:
        // The number goes through the setter, while the mask player below is written directly.
        SetPlayerIfDifferent(Scene::ReadPlayerNumber(reader));
        break;
    case KW_MaskPlayer:
        m_maskPlayer = Scene::ReadPlayerNumber(reader);
        break;
    case KW_Weaponry:
        // The shared inert weaponry is never written to.
        if (m_weaponry == &Actor::Weapon::eWeaponry::Inert())
            SetWeaponry(new Actor::Weapon::eWeaponry());
        m_weaponry->Load(reader);
        break;
    case KW_Able:
        m_abilities.Read(reader);
        break;
    case KW_Component:
        ReadComponentBlock(reader);
        break;
    case KW_CapturedByUser:
        // The block's mere presence sets the flag; Save writes it without a value.
        SetActorFlag(FlagCapturedByUser, true);
        break;
    case KW_AutoOperatable:
        SetActorFlag(FlagAutoOperatable, reader.ReadOptionalBool());
        break;
    case KW_ChassisManager:
        if (Actor::eChassisManager* manager = Actor::eChassisManager::OfEntity(this))
            manager->Load(reader);
        else
            reader.SkipBlock(true);
        break;
    case KW_TargetClass:
        m_targetClass = eTag(reader.ReadString());
        // The first string is the actor's single target class, an optional second one a list
        // parted by spaces. The list is cleared first, so it replaces what the prototype gave
        // instead of adding to it.
        if (reader.Peek(SDL::kString)) {
            m_targetClasses.Clear();
            m_targetClasses.Parse(reader.ReadString(), ' ');
        }
        break;
    case KW_TargetSelector:
        m_targetSelector = eTag(reader.ReadString());
        break;
    case KW_Operatable:
        SetOperatable(true);
        // Remembers that the state came from a save, and the message carries its own argument for
        // that case.
        m_operatableFromSave = true;
        SendMessage(MsgOperatableChanged, kOperatableLoaded);
        break;
    case KW_RevealUpdate:
        m_reveal.nextUpdate = reader.ReadInteger();
        break;
    case KW_RevealUntil: {
        const int32_t player = reader.ReadInteger();
        const int32_t until = reader.ReadInteger();
        // Checked before use, as the number indexes the entries. The player comes before the
        // deadline, in the order Save writes them.
        if (player < 0 || player >= kRevealPlayers)
            reader.RaiseError("eActor", __LINE__, "Bad player " + std::to_string(player) + " in RevealUntil");
        m_reveal.entries[size_t(player)].revealUntil = until;
        break;
    }
    case KW_FsmState:
        // The state can be restored only into a machine that is already loaded, so the machine has
        // to be there before this block is read.
        if (HasFsm() && m_fsm->IsLoaded())
            m_fsm->LoadState(reader);
        else
            reader.SkipBlock(true); // a definition since without a machine
        break;
    default:
        break;
    }
}

void eActor::ReadComponentBlock(eSDLReader& reader)
{
    const eTag name(reader.ReadString());
    Actor::eComponent* entry = FindComponent(name);
    if (!entry) {
        // A placed actor has its components from its definition, so a name it lacks is reported
        // and the block dropped. A definition is where components come into being, so there the
        // entry is made.
        if (!IsRaw()) {
            Core::LogWarning("eActorSerialize", 202,
                             Core::format("component '%s' not found in %s") % name.Str() % GetDebugName(this));
            reader.SkipBlock(true);
            return;
        }
        // The local reference ends with this block; the component's own reference keeps the
        // description alive.
        eRefPtr<Actor::eComponentGeneric> description =
            eRefPtr<Actor::eComponentGeneric>::Adopt(new Actor::eComponentGeneric(name));
        entry = new Actor::eComponent(description.Get(), this);
        m_components.push_back(entry);
    }
    // Read before the load, which may set the component's view flag. The actor is then marked only
    // if it was not dirty before.
    const bool wasDirty = m_componentsDirty != 0;
    Actor::eComponentGeneric::Load(*entry, reader);
    if ((entry->flags & Actor::eComponent::FlagViewDirty) && !wasDirty)
        MarkComponentsDirty();
}

// ---- writing

void eActor::Save(eSDLWriter& writer, int mode)
{
    // The base class writes first and with its own keywords; the actor's list is pushed after that
    // and popped at the very end.
    eGameEntity::Save(writer, mode);
    const eActor* prototype = Prototype(*this);
    SetIdRelease(false);
    writer.PushKeywords(g_keywords);
    WriteLine(writer, KW_Player, m_player);
    // The mask is written only for an actor that shows another player than its own.
    if (m_maskPlayer != m_player)
        WriteLine(writer, KW_MaskPlayer, m_maskPlayer);
    if (HasActorFlag(FlagCapturedByUser)) {
        writer.OpenBlock(KW_CapturedByUser);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    // Whether it is operatable belongs to a saved game, not to a scene file, and reading the block
    // back also raises the loaded message.
    if ((Scene::GetSaveContentMask() & Scene::SaveGameState) && IsOperatable()) {
        writer.OpenBlock(KW_Operatable);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    // The reveal state's next update, whose delay is drawn: without it the
    // load would update at once and draw where the unsaved game does not.
    if ((Scene::GetSaveContentMask() & Scene::SaveGameState) && m_reveal.nextUpdate != 0)
        WriteLine(writer, KW_RevealUpdate, m_reveal.nextUpdate);
    // Each player's reveal deadline: the next update is drawn when it passes,
    // so a load without it would update at another quant.
    if (Scene::GetSaveContentMask() & Scene::SaveGameState)
        for (int player = 0; player < kRevealPlayers; ++player)
            if (const int32_t until = m_reveal.entries[size_t(player)].revealUntil; until != 0) {
                writer.OpenBlock(KW_RevealUntil);
                writer.WriteInteger(player);
                writer.WriteInteger(until);
                writer.Apply(eSDLWriter::BlockEndLine);
            }
    // Id 0 stands for none and is left out.
    if (m_actorId != 0)
        WriteLine(writer, KW_MID, m_actorId);
    // Where the state machine stands and what it was asked: a load would
    // otherwise walk from the start state and grant the requests a quant late.
    if ((Scene::GetSaveContentMask() & Scene::SaveGameState) && HasFsm() && m_fsm->HasState()) {
        writer.OpenBlock(KW_FsmState);
        m_fsm->SaveState(writer);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    writer.OpenBlock(KW_Able);
    // The abilities, like the weaponry, the chassis and the components below, are handed the
    // prototype's counterpart to compare with, or null.
    m_abilities.Write(writer, prototype ? &prototype->m_abilities : nullptr);
    writer.Apply(eSDLWriter::BlockEndLine);
    // What the sensor knows and its pacing: a sensing actor quants every
    // tick, and a loaded game must go on scanning when the saved one would.
    if (m_sensor->IsPresent()) {
        writer.OpenBlock(KW_Sensor);
        m_sensor->Save(writer);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    // A brain the definition lacks or has of another kind (a mission's driven
    // truck, a gun given the vehicle brain) is made again by its kind on
    // reading; the scene's brain block then fills it.
    if (m_brain && !m_brain->type.IsEmpty() &&
        !(prototype && prototype->m_brain && strcasecmp(prototype->m_brain->type.CStr(), m_brain->type.CStr()) == 0)) {
        writer.OpenBlock(KW_Brain);
        writer.WriteString(m_brain->type.CStr());
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    writer.OpenBlock(KW_Weaponry);
    m_weaponry->Save(writer, prototype ? prototype->m_weaponry : nullptr);
    writer.Apply(eSDLWriter::BlockEndLine);
    if (m_chassis->IsPresent()) {
        if (Actor::eChassisManager* manager = Actor::eChassisManager::OfEntity(this)) {
            // Its "Chassis" blocks and its "ChassisManager" block go in the actor's.
            manager->Save(writer, prototype ? Actor::eChassisManager::OfEntity(prototype) : nullptr);
        } else {
            writer.OpenBlock(KW_Chassis);
            m_chassis->Save(writer, prototype ? prototype->m_chassis : nullptr);
            writer.Apply(eSDLWriter::BlockEndLine);
        }
    }
    for (const Actor::eComponent* component : m_components) {
        writer.OpenBlock(KW_Component);
        writer.WriteTag(component->GetName());
        // Matched by name, not by position, so the two lists may differ in order. The const is
        // cast away because FindComponent is not a const method.
        const Actor::eComponent* base =
            prototype ? const_cast<eActor*>(prototype)->FindComponent(component->GetName()) : nullptr;
        Actor::eComponentGeneric::Save(*component, writer, base);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    writer.PopKeywords();
}

void eActor::SaveBrain(eSDLWriter& writer)
{
    if (!m_brain)
        return;
    // A definition must not be compared with itself, so it gets no base. The keyword list is
    // pushed here again because this runs outside Save.
    const eActor* raw = eActor::Cast(Entity::FindRawEntity(GetDefinitionName()));
    writer.PushKeywords(g_keywords);
    m_brain->Save(writer, raw && raw != this ? raw->m_brain : nullptr);
    writer.PopKeywords();
}

// ---- copying

eResource* eActor::CopyFrom(const eResource& source, int flags)
{
    eGameEntity::CopyFrom(source, flags);
    if (const eActor* from = dynamic_cast<const eActor*>(&source))
        if (from != this)
            CopyActorPart(*from);
    return this;
}

void eActor::CopyActorPart(const eActor& prototype)
{
    // Only these flags come from the definition. The others, such as the selection, are this
    // actor's own state and must survive the copy.
    const uint32_t copied = FlagAutoOperatable | FlagPatherMask;
    m_actorFlags = (m_actorFlags & ~copied) | (prototype.m_actorFlags & copied);
    m_abilities = prototype.m_abilities;
    m_targetClass = prototype.m_targetClass;
    m_targetClasses = prototype.m_targetClasses;
    m_targetSelector = prototype.m_targetSelector;

    // The old components are owned here and deleted. The new ones share the prototype's
    // descriptions but have their own state and flags and name this actor as their owner.
    for (Actor::eComponent* component : m_components)
        delete component;
    m_components.clear();
    for (const Actor::eComponent* from : prototype.m_components) {
        Actor::eComponent* copy = new Actor::eComponent(from->description.Get(), this);
        copy->state = from->state;
        copy->flags = from->flags;
        m_components.push_back(copy);
    }
    m_componentsDirty = prototype.m_componentsDirty;

    // The parts are cloned, so two actors never write to the same one. A part the prototype lacks
    // is not copied, and an actor that already has a chassis manager keeps the chassis it has.
    if (prototype.m_chassis->IsPresent() && !Actor::eChassisManager::OfEntity(this))
        SetChassis(prototype.m_chassis->Clone());
    if (prototype.HasFsm()) {
        // The machine is taken from the definition if that has one, since the source may itself be
        // a placed actor. The source's own machine is the fallback.
        const eActor* raw = eActor::Cast(Entity::FindRawEntity(prototype.GetDefinitionName()));
        const Actor::eFsm& machine = raw && raw->HasFsm() ? *raw->m_fsm : *prototype.m_fsm;
        SetFsm(static_cast<Actor::eFsm*>(const_cast<Actor::eFsm&>(machine).Acquire(eResource::AcquireCopy)));
    }
    if (prototype.m_sensor->IsPresent())
        SetSensor(prototype.m_sensor->Clone());
    if (prototype.m_weaponry->IsPresent())
        SetWeaponry(prototype.m_weaponry->Clone());
    if (prototype.m_brain)
        SetBrain(prototype.m_brain->Clone());
}

// ---- reflection

void eActor::Describe()
{
    int id = m_actorId;
    // The range is tested on the full number, because the cut to 16 bits hides an overflow: 65537
    // would pass for id 1.
    if (DDA::PropertyInt("mid", id) && uint16_t(id) != m_actorId && id >= 0 && id <= 65535) {
        eActor* holder = Scene::FindActorById(uint16_t(id));
        // An id held by another actor is refused with a warning, and the old one stays.
        if (holder && holder != this) {
            Core::LogWarning("eActorSerialize", 313,
                             Core::format("Changing mid for %s failed: already used by %s") % GetDebugName(this) %
                                 GetDebugName(holder));
        } else {
            void (*reRegister)(eActor&, bool) = Actor::ActorServices().registerActor;
            // The actor leaves the registry under its old id and enters it again under the new
            // one, so the id may change only between the two calls. The release mark is set for
            // that time and put back to what it was.
            const bool released = HasActorFlag(FlagReleaseMark);
            SetIdRelease(true);
            if (reRegister)
                reRegister(*this, false);
            m_actorId = uint16_t(id);
            if (reRegister)
                reRegister(*this, true);
            SetIdRelease(released);
        }
    }
    // The scheme path comes with the HUD's unit schemes.
    const std::string desc = "???";
    DDA::CustomPropertyString("desc", desc);
    m_abilities.Describe("ables");
    if (m_chassis->IsPresent()) {
        if (DDA::eSectionScope section{"chassis"}) {
            if (Actor::eChassisManager* manager = Actor::eChassisManager::OfEntity(this))
                manager->Describe();
            else
                m_chassis->DescribeProperties();
        }
    }
    int player = m_player;
    // Beyond 0 to 255 the cast would wrap, 256 becoming player 0, so such input is ignored. The
    // mask below follows the same rule.
    if (DDA::PropertyInt("player", player) && player != m_player && player >= 0 && player <= 255)
        SetPlayer(uint8_t(player));
    int mask = m_maskPlayer;
    if (DDA::PropertyInt("mask_player", mask) && mask >= 0 && mask <= 255)
        m_maskPlayer = uint8_t(mask);
    // Edited on a copy, so a name that is neither empty nor a known profile never reaches the
    // sensor.
    std::string unmasking = m_sensor->unmasking;
    const DDA::eAttributes profiles = DDA::BrowseAttr(&ListUnmaskingProfiles, nullptr);
    if (DDA::PropertyStringAttr("unmasking", unmasking, profiles) &&
        (unmasking.empty() || Actor::Unmask::FindProfile(unmasking)))
        m_sensor->unmasking = unmasking;
    if (m_brain) {
        if (DDA::eSectionScope section{"brain"})
            m_brain->Describe();
    }
    eGameEntity::Describe();
    // Both cases run the same body, so the argument is declared in each of them; the waypoint is
    // set only once the call is done and if there is a brain.
    switch (DDA::Function("MoveWp", DDA::TypeOf<void>())) {
    case DDA::FunctionFind:
    case DDA::FunctionCall: {
        eTag waypoint;
        DDA::PropertyTag("uid", waypoint);
        if (DDA::IsCallDone() && m_brain)
            m_brain->SetWaypoint(waypoint.Str(), false);
        break;
    }
    default:
        break;
    }
    switch (DDA::Function("Freq", DDA::TypeOf<void>())) {
    case DDA::FunctionFind:
    case DDA::FunctionCall: {
        eTag request;
        DDA::PropertyTag("tag", request);
        // The status is asked first because the machine treats an unknown request as fatal. An
        // empty tag is dropped as well.
        if (DDA::IsCallDone() && HasFsm() && !request.IsEmpty() && m_fsm->GetRequestStatus(request) != 0)
            m_fsm->Request(Actor::Fsm::KindSwitch, request, Actor::Fsm::ChainInside, "none");
        break;
    }
    default:
        break;
    }
}

// ---- the checksum

void eActor::SerializeState(eSyncer& syncer)
{
    // The bytes enter the checksum in the order of these calls, so moving, adding or dropping one
    // changes the result for the same game state.
    eGameEntity::SerializeState(syncer);
    const bool tracing = eSyncer::IsTracing();
    // Three bytes: one for the player and two for the id. The size has to match the two writes
    // below.
    uint8_t* at = syncer.Reserve(3);
    PutLE<1>(at, m_player);
    PutLE<2>(at, m_actorId);
    // Tracing only reports and adds nothing to the checksum. The mask keeps the shift within 0 to
    // 31: player 2 with id 33 shifts by 1 and traces 4.
    if (tracing)
        eSyncer::Trace("eActorSerialize.cpp", 386, "player << uid", int64_t(m_player) << (m_actorId & 31));
    // The sensor, chassis, machine and weaponry are called without a test, whereas the brain may
    // be missing and then adds nothing.
    m_sensor->WriteSyncState(syncer);
    if (m_brain)
        m_brain->WriteSyncState(syncer);
    m_chassis->WriteSyncState(syncer);
    // The selection is part of the checksum, so the selected flag has to change at the same quant
    // on every host.
    const int32_t values[3] = {int32_t(GetPatherId()), IsOperatable() ? 1 : 0, HasActorFlag(FlagSelected) ? 1 : 0};
    at = syncer.Reserve(sizeof values);
    for (int32_t value : values)
        PutLE<4>(at, uint32_t(value));
    if (tracing) {
        eSyncer::Trace("eActorSerialize.cpp", 390, "pather_id", values[0]);
        eSyncer::Trace("eActorSerialize.cpp", 391, "operatable", values[1]);
        eSyncer::Trace("eActorSerialize.cpp", 392, "selected", values[2]);
    }
    // The shared empty machine is never loaded and adds nothing.
    m_fsm->WriteSyncState(syncer);
    m_weaponry->WriteSyncState(syncer);
}

eSDLKeywordList eActor::ActorKeywords()
{
    return g_keywords;
}

// ---- the module

namespace Actor {

namespace {

std::string ActorIdText(const eEntity& entity)
{
    const eActor* actor = eActor::Cast(&entity);
    // Entities that are not actors get "0", the same text as an actor without an id.
    return actor ? std::to_string(actor->GetActorId()) : std::string("0");
}

uint32_t ActorColour(const eEntity& entity)
{
    const eActor* actor = eActor::Cast(&entity);
    // Entities without a player fall back to the general marker colour.
    return actor ? Scene::GetPlayerColor(actor->GetPlayer()) : Entity::kMarkerColor;
}

int PlayerOf(const eEntity& entity)
{
    const eActor* actor = eActor::Cast(&entity);
    return actor ? actor->GetPlayer() : Scene::kNoPlayer;
}

// A clone's marker follows its own state; the weaponry keeps no selected place to pass on yet.
void CloneActorState(const eEntity&, eEntity& clone)
{
    if (eActor* actor = eActor::Cast(&clone))
        actor->UpdateSelectionMarker();
}

// What the places do to the actors sitting in them.
void InstallPlacerServices()
{
    // The callbacks let the places act on actors without knowing their class. Most cast without a
    // check, so they may be called for actors only.
    Entity::ePlacerServices& services = Entity::PlacerServices();
    services.actorFlags = [](const eGameEntity& entity) { return static_cast<const eActor&>(entity).GetActorFlags(); };
    services.switchSensor = [](eGameEntity& entity, bool on) { static_cast<eActor&>(entity).GetSensor().Switch(on); };
    services.setTargetable = [](eGameEntity& entity, bool on) {
        // Sets or clears one bit and leaves the brain's other settings alone; an actor without a
        // brain is passed over.
        if (eBrain* brain = static_cast<eActor&>(entity).GetBrain())
            brain->settings = on ? (brain->settings | eBrain::SettingTargetable) : (brain->settings & ~eBrain::SettingTargetable);
    };
    // The slot's place: the bone's point and facing as a stored cover of the
    // slot's type, occupied at once.
    services.takeCoverPlace = [](eGameEntity& entity, const Vector3& position, const Vector3& direction,
                                 uint32_t flags) {
        Cover::eStoredCover slot;
        slot.position = Vector2(position.x, position.y);
        slot.SetOrientationFromFacing(Vector2(direction.x, direction.y));
        // Keeps bits 3 to 6 of the flags and drops the rest: 0x109 becomes 0x08.
        slot.flags = uint16_t(flags & 0x78u);
        Cover::ePlace place;
        place.FromStored(slot);
        static_cast<eActor&>(entity).GetCover().Occupy(place);
    };
    services.releaseCover = [](eGameEntity& entity) { static_cast<eActor&>(entity).GetCover().Release(); };
    services.manualControlLock = [](const eGameEntity& entity) {
        return static_cast<const eActor&>(entity).HasActorFlag(eActor::FlagSelected);
    };
    services.setManualControlLock = [](eGameEntity& entity, bool locked) {
        static_cast<eActor&>(entity).SetManualControlLock(locked);
    };
}

// What touching entities ask of actors and their chassis.
void InstallCollisionServices()
{
    Physics::eCollisionServices& services = Physics::CollisionServices();
    services.relation = [](const eGameEntity& a, const eGameEntity& b) {
        return Scene::GetEntityRelation(static_cast<const eActor*>(&a), static_cast<const eActor*>(&b), false);
    };
    services.directlyDriven = [](const eGameEntity& actor) { return static_cast<const eActor&>(actor).GetChassis().IsManual(); };
    services.chassisBlocked = [](eGameEntity& actor) {
        // Sets the pushing flag alone; chassisPushes below adds a mass to it.
        static_cast<eActor&>(actor).GetChassis().flags |= eChassis::FlagPushing;
    };
    services.notifyChassis = [](eGameEntity& actor, int notice) {
        static_cast<eActor&>(actor).GetChassis().OnMessage(notice, 0, 0);
    };
    // Pushing a body sets the chassis's pushing flag as well as adding the
    // body's mass: the drive slows and stops advancing while it pushes.
    services.chassisPushes = [](eGameEntity& actor, float mass) {
        eChassis& chassis = static_cast<eActor&>(actor).GetChassis();
        chassis.flags |= eChassis::FlagPushing;
        chassis.AddPushedMass(mass);
    };
}

// The placer callbacks are cleared one by one, so a new one needs its line here. The collision
// table is replaced as a whole and needs none.
void RemovePlacerServices()
{
    Entity::ePlacerServices& services = Entity::PlacerServices();
    services.actorFlags = nullptr;
    services.switchSensor = nullptr;
    services.setTargetable = nullptr;
    services.takeCoverPlace = nullptr;
    services.releaseCover = nullptr;
    services.manualControlLock = nullptr;
    services.setManualControlLock = nullptr;
    Physics::CollisionServices() = Physics::eCollisionServices();
}

} // namespace

void RegisterActorModule()
{
    Visibility::InstallHeightmap();
    // Node, name and number are tied by the index i: i = 0 registers "PatherID" as 86.
    for (int i = 0; i < kKeywordCount; ++i)
        eSDLKeyword::Register(g_nodes[i], g_keywords, kKeywordNames[i], kFirstKeyword + i);
    // Registered in the order of the array; ResetFamily drops them all on release.
    for (const char* name : kAbilityNames)
        eActorAbilities::Register(eTag(name));
    Entity::RegisterEntityType(g_actorType, "actor", &eActor::Create);
    Entity::EntityServices().actorIdText = &ActorIdText;
    Entity::EntityServices().playerColor = &ActorColour;
    Entity::EntityServices().cloneActorState = &CloneActorState;
    Scene::ClipperServices().playerOf = &PlayerOf;
    RegisterComponentModule();
    RegisterActorParts();
    Interaction::InteractionServices().findComponent = [](eGameEntity& actor, const eTag& name) {
        return static_cast<eActor&>(actor).FindComponent(name);
    };
    InstallPlacerServices();
    InstallCollisionServices();
    InstallBoardingServices();
    // An actor that cannot act leaves its watched bones unwatched.
    Interaction::InteractionServices().nonOperatableActor = [](const eGameEntity& entity) {
        // The kind is tested before the cast, so an entity that is no actor answers false and is
        // never read as one.
        return (entity.GetKind() & eEntity::KindActor) != 0 && !static_cast<const eActor&>(entity).IsOperatable();
    };
    RegisterBulletModule();
}

// Takes back the callbacks the module placed in other tables, so that none of them is called once
// its parts are gone. The keyword list and the ability family go last.
void ReleaseActorModule()
{
    RemoveBoardingServices();
    ReleaseActorParts();
    ReleaseComponentModule();
    Scene::ClipperServices().playerOf = nullptr;
    Entity::EntityServices().actorIdText = nullptr;
    Entity::EntityServices().playerColor = nullptr;
    Entity::EntityServices().cloneActorState = nullptr;
    Interaction::InteractionServices().findComponent = nullptr;
    Interaction::InteractionServices().nonOperatableActor = nullptr;
    ReleaseBulletModule();
    RemovePlacerServices();
    eSDLKeyword::Release(g_keywords);
    eActorAbilities::ResetFamily();
}

} // namespace Actor

// ---- relations

namespace Scene {

int GetPlayerEntityRelation(int player, const eActor* actor, bool useRealPlayer)
{
    // An actor that is not operatable is neutral to everybody, its own player included.
    if (!actor || !actor->IsOperatable())
        return RelationNeutral;
    // The mask can make an actor pass for an ally. Player 2 masked as 1 is an ally to player 1,
    // but with useRealPlayer set the true relation of 1 to 2 is given. A third player gets the
    // true relation either way.
    const int shown = useRealPlayer ? actor->GetPlayer() : actor->GetMaskPlayer();
    if (player == shown || player == actor->GetPlayer())
        return RelationAlly;
    return GetPlayerRelation(player, actor->GetPlayer());
}

int GetEntityRelation(const eActor* first, const eActor* second, bool useRealPlayer)
{
    // A missing first actor asks as no player; a missing second one is neutral.
    return GetPlayerEntityRelation(first ? first->GetPlayer() : kNoPlayer, second, useRealPlayer);
}

bool IsUnallied(int player, const eEntity* entity)
{
    if (!entity)
        return true;
    // An impregnable entity is never unallied, whoever asks; this comes before the player is
    // looked at. The kind is tested first to make the cast valid.
    if ((entity->GetKind() & eEntity::KindGameEntity) && static_cast<const eGameEntity*>(entity)->GetImpregnability() != 0)
        return false;
    // A number that is no player has no allies, so everything not ruled out above counts as
    // unallied, as does an entity that is no actor.
    if (player < 0 || player >= kMaxPlayers)
        return true;
    if (const eActor* actor = eActor::Cast(entity))
        return GetPlayerRelation(player, actor->GetPlayer()) != RelationAlly;
    return true;
}

bool IsUnalliedEntity(const eEntity* first, const eEntity* second)
{
    // A first entity that is null or no actor asks as no player.
    const eActor* actor = eActor::Cast(first);
    return IsUnallied(actor ? actor->GetPlayer() : kNoPlayer, second);
}

bool NoSelectedActorOf(int player)
{
    // Goes through all registered actors and stops at the first selected one; with none registered
    // the answer is true.
    for (const auto& [id, actor] : ActorsById())
        if (actor && actor->GetPlayer() == player && actor->HasActorFlag(eActor::FlagSelected))
            return false;
    return true;
}

} // namespace Scene
