#include "units/eActorParts.h"

#include "core/XRnd.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eLogStream.h"
#include "core/eQuantControl.h"
#include "data/eDDABinders.h"
#include "data/eDDAServer.h"
#include "data/eSDLKeyword.h"
#include "data/eSDLKeywordScope.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "core/eCRC32.h"
#include "entity/eGameEntity.h"
#include "entity/eGameEntityServices.h"
#include "io/eIOStreamMemory.h"
#include "units/actor/eActor.h"
#include "units/actor/eSquad.h"
#include "units/eOrderComplex.h"
#include "scene/eSceneState.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/inventory/eInventoryServices.h"
#include "units/inventory/eStuff.h"
#include "units/sensing/eActorVisor.h"
#include "units/weapons/eWeaponry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace {

// The chassis keywords the base reads.
constexpr int32_t kChassisBroken = 173;
eSDLKeyword* g_chassisKeywords = nullptr;
eSDLKeyword g_chassisBroken;

template <class R> R* FindRecord(R* head, const char* name)
{
    for (R* record = head; record; record = record->next)
        if (strcasecmp(record->name, name) == 0)
            return record;
    return nullptr;
}

template <class R> void Append(R*& head, R& record, const char* name, decltype(record.create) create)
{
    record.name = name;
    record.create = create;
    for (R* at = head; at; at = at->next)
        if (at == &record)
            return;
    record.next = nullptr;
    R** tail = &head;
    while (*tail)
        tail = &(*tail)->next;
    *tail = &record;
}

template <class R> void Unlink(R*& head)
{
    while (head) {
        R* next = head->next;
        head->next = nullptr;
        head = next;
    }
}

// The brain's blocks, in id order.
constexpr int32_t kBrainControl = 103;
constexpr int32_t kBrainOrders = 104;
// Beside the list: the delayed orders still waiting in a saved game.
constexpr int32_t kBrainDelayed = 120;
constexpr const char* kBrainKeywordNames[] = {
    "Properties", "Const",        "State",      "Control",      "Orders",      "Order",     "ReturnFire",
    "HoldFire",   "HoldPosition", "HoldZone",   "Walker",       "IdleMovement", "SeenCorpse", "MoveTask",
    "MovePosition", "ZonePosition", "Guard",    "StayInCover",  "StayHere",    "LookAt",    "Delayed"};
constexpr int32_t kBrainFirstKeyword = 100;
eSDLKeyword* g_brainKeywords = nullptr;
eSDLKeyword g_brainKeywordNodes[std::size(kBrainKeywordNames)];

Core::eConsoleVarInt dbg_ai("dbg_ai", 0, "brain debug output");

Actor::eChassisRegistration* g_chassis = nullptr;
Actor::eBrainRegistration* g_brains = nullptr;
Entity::eExtenderRegistration g_managerKind;
Entity::eExtenderRegistration g_talkKind;

} // namespace

namespace Actor {

// ---- chassis

eChassis& eChassis::Inert()
{
    static eChassis inert;
    return inert;
}

void eChassis::CommitMotion()
{
    static const uint32_t kBits[] = {MotionTurnLeft, MotionTurnRight, MotionAccelerate, MotionBrake, MotionMoving,
                                     MotionEngine};
    for (int kind = 0; kind < 6; ++kind) {
        const uint32_t bit = kBits[kind];
        uint32_t mask = bit;
        if (bit == MotionMoving)
            mask |= MotionBackward;
        if ((committedMotion & bit) == (newMotion & bit) && (committedMotion & mask) == (newMotion & mask))
            continue;
        committedMotion = (committedMotion & ~mask) | (newMotion & mask);
        if (owner)
            owner->SendMessage(eActor::MsgMotionChanged, kind, (newMotion & bit) ? 1 : 0);
    }
}

eChassis* eChassis::Clone() const
{
    eChassis* copy = new eChassis();
    copy->type = type;
    copy->movementMode = movementMode;
    copy->movementLimit = movementLimit;
    copy->movementType = movementType;
    // The request's number belongs to the placer it was stored in.
    copy->crew.places = crew.places;
    return copy;
}

Entity::ePlacer::eCrewRequest eChassis::DrivingPlaces()
{
    Entity::ePlacer::eCrewRequest request;
    request.places.Insert(eTag("driver"));
    request.priority = 1;
    return request;
}

void eChassis::RequestCrew(bool yielding)
{
    if (!owner)
        return;
    Entity::ePlacer& placer = owner->GetPlacer();
    if (placer.IsShared())
        return;
    if (crew.id < 0)
        placer.InitCrewRequest(crew, 1);
    placer.SetCrewRequest(crew, yielding);
}

bool eChassis::IsCrewManned() const
{
    return !owner || owner->GetPlacer().IsCrewRequestManned(crew);
}

bool eChassis::CanManCrew()
{
    return !owner || owner->GetPlacer().CanManCrewRequest(crew);
}

void eChassis::GiveUpCrew()
{
    if (owner && crew.id >= 0)
        owner->GetPlacer().RemoveCrewRequest(crew);
    crew.id = -1;
}

float eFuelBag::Consume(float wanted)
{
    const float taken = std::clamp(wanted, 0.0f, std::max(amount, 0.0f));
    amount -= taken;
    return taken;
}

void eChassis::SetDisabled(bool disabled)
{
    if (disabled == IsDisabled())
        return;
    state = disabled ? (state | StateDisabled) : (state & ~uint32_t(StateDisabled));
    OnStateChanged();
}

void eChassis::OnStateChanged()
{
    if (owner)
        owner->SendMessage(eActor::MsgStateChanged);
}

void eChassis::SetMovementModeLimit(int mode)
{
    (void)mode;
    Core::LogWarning("eChassis", __LINE__,
                     Core::format("Chassis::%1% - unsupported for entity %2%") % "SetMovementModeLimit" %
                         eEntity::GetDebugName(owner));
}

void eChassis::Load(eSDLReader& reader)
{
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        bool broken = false;
        {
            eSDLKeywordScope scope(reader, g_chassisKeywords);
            broken = reader.Peek(SDL::kKeyword) && reader.ReadKeyword() == kChassisBroken;
        }
        if (broken)
            state |= StateDisabled;
        else
            Entity::SkipUnreadBlock(reader, "Chassis");
        reader.ReadBlockEnd();
    }
}

void eChassis::Save(eSDLWriter& writer, const eChassis* prototype) const
{
    (void)prototype;
    if (!IsDisabled())
        return;
    writer.PushKeywords(g_chassisKeywords);
    writer.OpenBlock(kChassisBroken);
    writer.Apply(eSDLWriter::BlockEndLine);
    writer.PopKeywords();
}

void RegisterChassis(eChassisRegistration& record, const char* name, eChassis* (*create)())
{
    Append(g_chassis, record, name, create);
}

void ResetChassisRegistry()
{
    Unlink(g_chassis);
}

eChassis* CreateChassis(const eTag& type)
{
    const eChassisRegistration* record = FindRecord(g_chassis, type.CStr());
    if (!record)
        return nullptr;
    eChassis* made = record->create();
    made->type = type;
    return made;
}

// ---- chassis manager

eChassisManager::~eChassisManager()
{
    for (eChassis* chassis : m_chassis)
        delete chassis;
}

eResource* eChassisManager::CopyFrom(const eResource& source, int mode)
{
    Entity::eExtender::CopyFrom(source, mode);
    if (const eChassisManager* from = dynamic_cast<const eChassisManager*>(&source))
        for (const eChassis* chassis : from->m_chassis) {
            m_chassis.push_back(chassis->Clone());
            if (chassis == from->m_current)
                m_current = m_chassis.back();
        }
    return this;
}

namespace {

[[noreturn]] void ChassisError(const eSDLReader* reader, const std::string& message)
{
    if (reader)
        reader->RaiseError("eChassisManager", __LINE__, message);
    Core::RaiseFatalError("eChassisManager", __LINE__, message.c_str());
}

// A new chassis of the type; "Unknown chassis '%1%'" for a type the registry lacks.
eChassis* MakeChassis(const eTag& type, const eSDLReader* reader)
{
    eChassis* made = CreateChassis(type);
    if (!made)
        ChassisError(reader, (Core::format("Unknown chassis '%1%'") % type.Str()).str());
    return made;
}

} // namespace

namespace {

// A part's type name, shown and never saved: the definition gives it.
void DescribeType(const eTag& type)
{
    DDA::PropertyStringReadOnly("type", type.CStr(), DDA::eAttributes(DDA::eAttributes::Saved, false));
}

} // namespace

void eChassis::Describe()
{
    DescribeType(type);
}

void eChassisManager::Describe()
{
    if (m_current)
        m_current->Describe();
}

eActor* eBrain::GetSquadLeader() const
{
    return squad ? squad->commander : nullptr;
}

void eBrain::GoTo(const Vector2& point)
{
    destination = point;
    flags |= FlagMoving;
}

void eBrain::OnSenselessChanged(bool senseless)
{
    if (senseless && owner && owner->HasActorFlag(eActor::FlagSelected)) {
        owner->SetActorFlag(eActor::FlagSelected, false);
        owner->OnSelectionChanged();
    }
    OnSenseless(senseless);
}

bool eBrain::IsInSelectedSquad() const
{
    const eActor* leader = GetSquadLeader();
    return ControlSetting() == 1 && leader && leader->HasActorFlag(eActor::FlagSelected);
}

void eBrain::Describe()
{
    DescribeType(type);
}

eChassisManager* eChassisManager::OfEntity(const eGameEntity* entity)
{
    static const eTag name("chassis_manager");
    return entity ? dynamic_cast<eChassisManager*>(entity->FindExtender(name)) : nullptr;
}

eChassis* eChassisManager::SetChassis(eActor& actor, const eTag& type, const eSDLReader* reader)
{
    eChassis& current = actor.GetChassis();
    if (current.IsPresent() && current.type == type)
        return &current;
    if (!current.IsPresent()) {
        eChassis* made = MakeChassis(type, reader);
        actor.SetChassis(made);
        return made;
    }
    eChassisManager* manager = OfEntity(&actor);
    if (!manager) {
        manager = dynamic_cast<eChassisManager*>(actor.GetOrCreateExtender(eTag("chassis_manager")));
        if (!manager)
            ChassisError(reader, "Can't create chassis manager");
        // The chassis the actor had becomes the manager's first.
        manager->m_chassis.push_back(&current);
        manager->m_current = &current;
    }
    return manager->Switch(actor, type, reader);
}

eChassis* eChassisManager::Switch(eActor& actor, const eTag& type, const eSDLReader* reader)
{
    eChassis* found = nullptr;
    for (eChassis* chassis : m_chassis)
        if (chassis->type == type)
            found = chassis;
    if (!found) {
        found = MakeChassis(type, reader);
        m_chassis.push_back(found);
    }
    m_current = found;
    actor.SetChassis(found);
    return found;
}

// ---- cover

eCover& eCover::Inert()
{
    static eCover inert;
    return inert;
}

// ---- brain

namespace {

// A call of a brain on the C++ stack (a reset, an order added, a quant):
// what it calls may delete the brain, after which the call touches nothing
// of it. Calls of other brains nest.
struct eBrainCall;
eBrainCall* g_calls = nullptr;

struct eBrainCall
{
    explicit eBrainCall(const eBrain* brain) : brain(brain), outer(g_calls) { g_calls = this; }
    ~eBrainCall() { g_calls = outer; }
    eBrainCall(const eBrainCall&) = delete;
    eBrainCall& operator=(const eBrainCall&) = delete;

    bool Gone() const { return !brain; }

    const eBrain* brain;
    eBrainCall* outer;
};

void Destroy(eOrder* order)
{
    order->Stop();
    delete order;
}

} // namespace

eBrain::eBrain() : m_orders(new eComplexOrder())
{
}

eBrain::~eBrain()
{
    for (eBrainCall* call = g_calls; call; call = call->outer)
        if (call->brain == this)
            call->brain = nullptr;
    // An order running under the brain's own quant is left to that call
    // (the stack sees to it).
    eComplexOrder* orders = m_orders;
    m_orders = nullptr;
    delete orders;
    std::vector<eTimed> timed;
    timed.swap(m_timed);
    for (const eTimed& entry : timed)
        Destroy(entry.order);
    // A unit that goes without its destruction reaching the squad (its
    // brain replaced, a raw copy) leaves no pointer behind in it.
    if (squad && owner)
        squad->RemoveMember(*owner);
}

eBrain* eBrain::Create(const eTag& type)
{
    const eBrainRegistration* record = FindRecord(g_brains, type.CStr());
    if (!record)
        return nullptr;
    eBrain* made = record->create();
    made->type = type;
    return made;
}

eBrain* eBrain::Clone() const
{
    eBrain* copy = Create(type);
    if (!copy)
        copy = new eBrain();
    copy->type = type;
    copy->settings = settings;
    copy->flags = flags & ~(FlagInStep | FlagUpdateRequested);
    return copy;
}

void eBrain::SyncOrdersOwner() const
{
    eOrdered* ordered = owner;
    if (m_orders && m_orders->GetOwner() != ordered)
        m_orders->SetOwner(ordered);
}

eOrder* eBrain::GetCurrentOrder() const
{
    return m_orders ? m_orders->Front() : nullptr;
}

bool eBrain::HasQueuedOrders() const
{
    return (m_orders && m_orders->Count() > 0) || !m_timed.empty();
}

bool eBrain::QueryOrder(eOrderQuery& query) const
{
    return m_orders && m_orders->Query(query);
}

void eBrain::PlaceOrder(eOrder* order, int32_t mode)
{
    SyncOrdersOwner();
    if (mode & 1)
        m_orders->Push(order, 0);
    else if (mode & 2)
        m_orders->Push(order, unsigned(m_orders->Count()));
    else
        Destroy(order);
}

bool eBrain::AddOrder(eOrder* order, const eOrderMode& mode)
{
    if (!order)
        return false;
    // Given while the brain goes (by a stopping order): it goes too.
    if (!m_orders) {
        Destroy(order);
        return false;
    }
    const eBrainCall call(this);
    if (mode.flags & 4) {
        Reset(0x487);
        // The reset's stops took the brain with them.
        if (call.Gone()) {
            Destroy(order);
            return false;
        }
    }
    if (mode.delay >= 1 || !m_timed.empty()) {
        m_timed.push_back({::GetGameTime() + std::max(mode.delay, 0), mode.flags, order});
        return true;
    }
    if (!(mode.flags & 3)) {
        Destroy(order);
        return false;
    }
    PlaceOrder(order, mode.flags);
    return true;
}

void eBrain::Quant()
{
    if (!m_orders)
        return;
    if (!m_timed.empty()) {
        const eBrainCall call(this);
        const int32_t now = ::GetGameTime();
        while (!m_timed.empty() && m_timed.front().due <= now) {
            const eTimed next = m_timed.front();
            // An order that goes only behind the stack's (neither flag 2
            // nor the reset of flag 4) waits, with all behind it, until
            // the stack has run empty.
            if (!(next.flags & 6) && m_orders->Count() > 0)
                break;
            m_timed.erase(m_timed.begin());
            PlaceOrder(next.order, next.flags);
            if (call.Gone())
                return;
        }
    }
    // A suspended brain runs no orders.
    if (flags & FlagSuspended)
        return;
    SyncOrdersOwner();
    // Last: an order may free the brain, nothing of it is read afterwards.
    m_orders->Execute();
}

void eBrain::Reset(uint32_t mask)
{
    // An order's stop may take the brain with it: the rest is not done.
    const eBrainCall call(this);
    if ((mask & 1) && m_orders) {
        m_orders->Truncate(0);
        if (call.Gone())
            return;
    }
    if (mask & 2) {
        std::vector<eTimed> dropped;
        dropped.swap(m_timed);
        for (const eTimed& entry : dropped)
            Destroy(entry.order);
        if (call.Gone())
            return;
    }
    if (mask & 4)
        ResetOwn();
    if ((mask & 0x40) && owner)
        owner->GetSensor().ClearSubjects();
    if ((mask & 0x100) && state)
        state->SendEvent(eBrainEvent{7, 0, 0});
    if (mask & 0x400) {
        Stop();
        if (IsSquadLeader())
            squad->DropMoveTask();
    }
}

void eBrain::ReleaseManual()
{
    const int count = ManualCount();
    if (count <= 0)
        return;
    SetManualCount(count - 1);
    if (count == 1)
        Update();
}

void eBrain::Suspend(bool on)
{
    const int count = ManualCount();
    const int next = on ? std::min(count + 1, int(kManualMask >> kManualShift)) : std::max(count - 1, 0);
    if (next == count)
        return;
    SetManualCount(next);
    if ((count == 0) != (next == 0) && next != 0)
        flags |= FlagRunOrders;
}

void eBrain::SetBoarded(bool onBoard)
{
    if (((flags & FlagOnBoard) != 0) == onBoard)
        return;
    flags = onBoard ? (flags | FlagOnBoard) : (flags & ~uint32_t(FlagOnBoard));
    ToggleSuspend();
}

void eBrain::ToggleSuspend()
{
    Suspend((flags & FlagOnBoard) != 0);
}

void eBrain::Log(const std::string& text)
{
    if (dbg_ai.value != 0)
        m_eventLog.push_back({::GetGameTime(), text});
}

void eBrain::WriteEventLog() const
{
    Core::eLogStream(1) << "events log ================================================\n";
    for (const eLogEntry& entry : m_eventLog)
        Core::eLogStream(1) << "Q: " << std::to_string(entry.time) << " E: " << entry.text << "\n";
}

void eBrainState::SendEvent(const eBrainEvent& event)
{
    for (eBrainState* layer = this; layer; layer = layer->below)
        layer->OnEvent(event);
}

void eBrain::SetSimulated(bool on)
{
    const bool was = (flags & FlagSuspended) != 0;
    flags = on ? (flags | FlagSuspended) : (flags & ~FlagSuspended);
    simulated = on;
    if (was != on)
        InterruptOrders();
}

void eBrain::InterruptOrders()
{
    const size_t count = m_orders ? m_orders->Count() : 0;
    if (count > 0)
        m_orders->Truncate(unsigned(count - 1));
}

void eBrain::WriteSyncState(eSyncer& syncer) const
{
    // Little-endian whatever the host, written in place.
    const uint32_t words[2] = {flags, uint32_t(m_timed.size())};
    uint8_t* at = syncer.Reserve(sizeof words);
    for (uint32_t word : words)
        for (int i = 0; i < 4; ++i)
            *at++ = uint8_t(word >> (8 * i));
    if (m_orders)
        m_orders->WriteSyncState(syncer);
}

void eBrain::Load(eSDLReader& reader)
{
    // Read: who commands the unit ("Control": 0 the AI, 1 the player) and
    // its order stack ("Orders", which replaces what the stack held); other
    // blocks are passed over with one warning.
    const eSDLKeywordScope names(reader, g_brainKeywords);
    bool warned = false;
    bool delayedRead = false;
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        if (reader.Peek(SDL::kKeyword, kBrainControl)) {
            reader.ReadToken(SDL::kKeyword);
            // Two bits: a number past them is no setting (cut to two bits it
            // handed the unit to nobody), so the one there is kept.
            const int32_t control = reader.ReadInteger();
            if (control >= 0 && control <= 3)
                settings = (settings & ~3u) | uint32_t(control);
            else
                Core::LogWarning("eBrain", __LINE__,
                                 Core::format("Brain control setting %1% is not 0 to 3, %2% kept: %3%") % control %
                                     ControlSetting() % reader.CurrentLexer().Location());
        } else if (reader.Peek(SDL::kKeyword, kBrainOrders) && m_orders) {
            reader.ReadToken(SDL::kKeyword);
            const eBrainCall call(this);
            m_orders->Truncate(0);
            if (call.Gone())
                return;
            SyncOrdersOwner();
            m_orders->Load(reader);
            reader.ReadBlockEnd();
            continue;
        } else if (reader.Peek(SDL::kKeyword, kBrainDelayed)) {
            reader.ReadToken(SDL::kKeyword);
            // The saved queue replaces what the brain held; its entries come
            // one block each, front first.
            if (!delayedRead) {
                delayedRead = true;
                const eBrainCall call(this);
                std::vector<eTimed> dropped;
                dropped.swap(m_timed);
                for (const eTimed& entry : dropped)
                    Destroy(entry.order);
                if (call.Gone())
                    return;
            }
            ReadDelayed(reader);
            reader.ReadBlockEnd();
            continue;
        } else if (!warned) {
            warned = true;
            Core::LogWarning("eBrain", __LINE__,
                             Core::format("Brain block skipped, nothing reads it yet: %1%") %
                                 reader.CurrentLexer().Location());
        }
        reader.SkipBlock(false);
    }
}

void eBrain::Save(eSDLWriter& writer, const eBrain* prototype) const
{
    writer.PushKeywords(g_brainKeywords);
    const int control = ControlSetting();
    if (control != (prototype ? prototype->ControlSetting() : 0)) {
        writer.OpenBlock(kBrainControl);
        writer.WriteInteger(control);
        writer.Apply(eSDLWriter::BlockEnd);
    }
    if (m_orders && m_orders->Count() > 0 && (Scene::GetSaveContentMask() & Scene::SaveGameState)) {
        writer.OpenBlock(kBrainOrders);
        writer.Apply(eSDLWriter::EndLine);
        m_orders->Save(writer);
        writer.Apply(eSDLWriter::BlockEnd);
    }
    // The delayed orders still waiting: their count and orders are in the
    // checksum, so a game loaded back has to hold them too.
    if (Scene::GetSaveContentMask() & Scene::SaveGameState) {
        for (const eTimed& entry : m_timed) {
            if (!entry.order->IsRegistered())
                continue;
            writer.OpenBlock(kBrainDelayed);
            writer.WriteInteger(entry.due);
            writer.WriteInteger(entry.flags);
            writer.Apply(eSDLWriter::BlockStart);
            writer.WriteWord(entry.order->GetName());
            entry.order->Save(writer);
            writer.Apply(eSDLWriter::BlockEnd);
            writer.Apply(eSDLWriter::BlockEndLine);
        }
    }
    writer.PopKeywords();
}

void eBrain::ReadDelayed(eSDLReader& reader)
{
    // {Delayed due flags {name fields}}: due is game time, which the saved
    // game restores.
    const int32_t due = reader.ReadInteger();
    const int32_t mode = reader.ReadInteger();
    reader.ReadBlockStart();
    const std::string name = reader.ReadIdentifier(true);
    if (std::unique_ptr<eOrder> order{eOrder::CreateByName(name)}) {
        // Held until it is queued: a fatal error in its fields leaks nothing.
        order->Load(reader);
        m_timed.push_back({due, mode, order.release()});
    } else {
        Core::LogWarning("eBrain", __LINE__,
                         Core::format("Cannot load delayed order \"%1%\": %2%") % name %
                             reader.CurrentLexer().Location());
        reader.SkipBlock(true);
    }
    reader.ReadBlockEnd();
}

const eSDLKeyword* BrainKeywords()
{
    return g_brainKeywords;
}

void RegisterBrain(eBrainRegistration& record, const char* name, eBrain* (*create)())
{
    Append(g_brains, record, name, create);
}

void ResetBrainRegistry()
{
    Unlink(g_brains);
}

// ---- talk

void eTalkExtender::OnTalk(int code, int value)
{
    (void)value;
    lastCode = code;
    ++count;
}

void eTalkExtender::Say(const std::string& phrase)
{
    lastPhrase = phrase;
    ++count;
}

namespace {

eTalkExtender* TalkOf(eEntity* entity)
{
    static const eTag name("talk");
    eGameEntity* game = entity && (entity->GetKind() & eEntity::KindGameEntity) ? static_cast<eGameEntity*>(entity)
                                                                                 : nullptr;
    return game ? dynamic_cast<eTalkExtender*>(game->FindExtender(name)) : nullptr;
}

} // namespace

void SayPhrase(eEntity* entity, const std::string& phrase)
{
    if (eTalkExtender* talk = TalkOf(entity))
        talk->Say(phrase);
}

void RaiseTalkEvent(eEntity* entity, int code, int value)
{
    eTalkExtender* talk = TalkOf(entity);
    if (!talk)
        return;
    XRnd* previous = XRnd::SetCurrent(&XRnd::local);
    talk->OnTalk(code, value);
    XRnd::SetCurrent(previous);
}

namespace {

// The weaponry of the owner when it is an actor, for the inventory's holders.
Weapon::eWeaponry* WeaponryOf(eGameEntity& owner)
{
    eActor* actor = eActor::Cast(&owner);
    return actor ? &actor->GetWeaponry() : nullptr;
}

void InstallPlaceItemServices()
{
    Inventory::eInventoryServices& services = Inventory::InventoryServices();
    services.placeItem = [](eGameEntity& owner, const eTag& name) -> Inventory::eItem* {
        Weapon::eWeaponry* weaponry = WeaponryOf(owner);
        return weaponry ? weaponry->PlaceItem(name) : nullptr;
    };
    services.setPlaceItem = [](eGameEntity& owner, const eTag& name, Inventory::eItem& item, bool use) {
        if (Weapon::eWeaponry* weaponry = WeaponryOf(owner))
            weaponry->SetPlaceItem(name, item, use);
    };
    services.showPlaceItem = [](eGameEntity& owner, const eTag& name, Inventory::eItem& item, bool show) {
        if (Weapon::eWeaponry* weaponry = WeaponryOf(owner))
            weaponry->ShowPlaceItem(name, item, show);
    };
}

void RemovePlaceItemServices()
{
    Inventory::eInventoryServices& services = Inventory::InventoryServices();
    services.placeItem = nullptr;
    services.setPlaceItem = nullptr;
    services.showPlaceItem = nullptr;
}

} // namespace

void RegisterActorParts()
{
    InstallPlaceItemServices();
    eSDLKeyword::Register(g_chassisBroken, g_chassisKeywords, "Broken", kChassisBroken);
    eComplexOrder::RegisterClass();
    dbg_ai.Register();
    for (size_t i = 0; i < std::size(kBrainKeywordNames); ++i)
        eSDLKeyword::Register(g_brainKeywordNodes[i], g_brainKeywords, kBrainKeywordNames[i],
                              kBrainFirstKeyword + int32_t(i));
    Entity::RegisterExtender(g_managerKind, "chassis_manager", []() -> Entity::eExtender* {
        return new eChassisManager();
    });
    Entity::RegisterExtender(g_talkKind, "talk", []() -> Entity::eExtender* { return new eTalkExtender(); });
}

void ReleaseActorParts()
{
    RemovePlaceItemServices();
    eSDLKeyword::Release(g_chassisKeywords);
    eSDLKeyword::Release(g_brainKeywords);
    ResetChassisRegistry();
    ResetBrainRegistry();
    eOrder::ResetRegistry();
}

} // namespace Actor

namespace Pather {
uint8_t FindTypeId(const std::string& name)
{
    return ProbeServices().findType ? ProbeServices().findType(name) : uint8_t(255);
}

eProbeServices& ProbeServices()
{
    static eProbeServices services;
    return services;
}

Vector2 ProbeStraight(const eActor& actor, const Vector2& start, const Vector2& end)
{
    if (ProbeServices().probe)
        return ProbeServices().probe(actor, start, end);
    return end;
}

float PieceCost(const eActor& actor, const Trajectory::Basic& piece, float from, float to)
{
    return ProbeServices().pieceCost ? ProbeServices().pieceCost(actor, piece, from, to) : 0.0f;
}
} // namespace Pather

namespace Order {

Vector2 ePathAnswer::Evaluate() const
{
    if (path.empty())
        return Vector2(0.0f, 0.0f);
    if (segment < 0)
        return path.front();
    if (size_t(segment) + 1 >= path.size())
        return path.back();
    const Vector2& a = path[size_t(segment)];
    const Vector2& b = path[size_t(segment) + 1];
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (length <= 0.0f)
        return a;
    const float t = std::clamp(position / length, 0.0f, 1.0f);
    return Vector2(a.x + dx * t, a.y + dy * t);
}

void ePathAnswer::Advance(float distance)
{
    if (segment < 0) {
        segment = 0;
        position = 0.0f;
    }
    while (size_t(segment) + 1 < path.size()) {
        const Vector2& a = path[size_t(segment)];
        const Vector2& b = path[size_t(segment) + 1];
        const float length = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
        if (position + distance <= length) {
            position += distance;
            return;
        }
        distance -= std::max(0.0f, length - position);
        if (size_t(segment) + 2 >= path.size()) {
            position = length;
            return;
        }
        ++segment;
        position = 0.0f;
    }
}

} // namespace Order

