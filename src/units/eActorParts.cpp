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

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace {

// The chassis keywords the base reads.
constexpr int32_t kChassisBroken = 173;
eSDLKeyword* g_chassisKeywords = nullptr;
eSDLKeyword g_chassisBroken;

// A part's block holds no keyword of the base: anything in it is passed over.
void SkipContents(eSDLReader& reader, const char* part)
{
    if (reader.Peek(SDL::kBlockStart))
        Entity::SkipUnreadBlock(reader, part);
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        reader.SkipBlock(false);
    }
}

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


Actor::eChassisRegistration* g_chassis = nullptr;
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

// ---- weaponry, sensor, cover

eWeaponry& eWeaponry::Inert()
{
    static eWeaponry inert;
    return inert;
}

const eWeaponry::ePlace* eWeaponry::FindPlace(const eTag& name) const
{
    for (const ePlace& place : places)
        if (place.name == name)
            return &place;
    return nullptr;
}

void eWeaponry::SetPlaceWorking(ePlace& place, bool working)
{
    if (working == place.IsWorking())
        return;
    place.flags = working ? (place.flags | ePlace::FlagWorking) : (place.flags & ~uint32_t(ePlace::FlagWorking));
    OnPlaceStateChanged(place);
}

void eWeaponry::SetPlaceItem(ePlace& place, Inventory::eItem& item, bool use)
{
    if (use) {
        place.item = &item;
        place.itemShown = true;
    } else if (place.item == &item) {
        place.item = nullptr;
        place.itemShown = false;
    }
}

void eWeaponry::ShowPlaceItem(ePlace& place, Inventory::eItem& item, bool show)
{
    if (place.item == &item)
        place.itemShown = show;
}

bool eWeaponry::LoadAmmo(eActor& actor, Inventory::eLocation& from)
{
    eStuff* ammo = from.GetItem() ? from.GetItem()->GetStuff() : nullptr;
    if (!ammo)
        return false;
    for (ePlace& place : places) {
        Inventory::eItem* weapon = place.item;
        const eStuff* kind = weapon ? weapon->GetStuff() : nullptr;
        if (!kind || kind->filling.IsEmpty() || !ammo->allTags.ContainsAll(kind->filling))
            continue;
        const bool same = weapon->GetFillingStuff() == ammo;
        if (!same && weapon->GetFillingStuff() && weapon->GetFillingAmount() > 0)
            continue; // another kind's rounds would first have to come out
        const int32_t loaded = same ? weapon->GetFillingAmount() : 0;
        const int32_t needed = kind->fillingAmount - loaded;
        if (needed <= 0)
            return true;
        int32_t taken = needed;
        if (actor.IsBrainMode1()) {
            // Rounds come out of a box or a free item; a holder's item or an
            // entity's own would stay where it is.
            if (!from.GetReferredItem() && !from.GetBox())
                return false;
            from.SetAmount(needed);
            Inventory::eItem* part = from.Extract();
            taken = Inventory::CountOf(part);
            if (part) {
                // The rounds leave the world.
                part->DestroyEntity();
                delete part;
            }
        }
        if (taken <= 0)
            return false;
        weapon->SetFilling(ammo, loaded + taken);
        return true;
    }
    return false;
}

eWeaponry* eWeaponry::Clone() const
{
    eWeaponry* copy = new eWeaponry();
    copy->places = places;
    copy->ammunition = ammunition;
    // The requests' numbers belong to the placer they were stored in; the
    // items are the original's holders'.
    for (ePlace& place : copy->places) {
        for (Entity::ePlacer::eCrewRequest& request : place.crew)
            request.id = -1;
        place.item = nullptr;
        place.itemShown = false;
    }
    return copy;
}

bool eWeaponry::RequestCrew(eActor& actor, ePlace& place, bool yielding)
{
    Entity::ePlacer& placer = actor.GetPlacer();
    if (placer.IsShared())
        return true;
    bool manned = true;
    for (int i = 0; i < 2; ++i) {
        if (place.crew[i].id < 0)
            placer.InitCrewRequest(place.crew[i], 2 + i);
        manned = placer.SetCrewRequest(place.crew[i], yielding) && manned;
    }
    return manned;
}

void eWeaponry::StandCrewDown(eActor& actor, ePlace& place)
{
    Entity::ePlacer& placer = actor.GetPlacer();
    for (Entity::ePlacer::eCrewRequest& request : place.crew) {
        // One occupant a call; a place list cannot seat more than it has.
        for (size_t moved = 0; moved < placer.GetPlaces().size() && placer.MoveCrewInside(request); ++moved) {
        }
        if (request.id >= 0)
            placer.RemoveCrewRequest(request);
        request.id = -1;
    }
}

bool eWeaponry::CanCrewFromInside(const eActor& actor, const ePlace& place) const
{
    return actor.GetPlacer().CanCrewFromInside(place.crew[0]);
}

void eWeaponry::GiveUpCrew(eActor& actor)
{
    for (ePlace& place : places)
        for (Entity::ePlacer::eCrewRequest& request : place.crew) {
            if (request.id >= 0 && !actor.GetPlacer().IsShared())
                actor.GetPlacer().RemoveCrewRequest(request);
            request.id = -1;
        }
}

void eWeaponry::Load(eSDLReader& reader)
{
    SkipContents(reader, "Weaponry");
}

eCover& eCover::Inert()
{
    static eCover inert;
    return inert;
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

// The weapon place of an actor's weaponry by name, for the inventory's holders.
eWeaponry::ePlace* PlaceOf(eGameEntity& owner, const eTag& name, eWeaponry** weaponry)
{
    eActor* actor = eActor::Cast(&owner);
    if (!actor)
        return nullptr;
    *weaponry = &actor->GetWeaponry();
    return (*weaponry)->FindPlace(name);
}

void InstallPlaceItemServices()
{
    Inventory::eInventoryServices& services = Inventory::InventoryServices();
    services.placeItem = [](eGameEntity& owner, const eTag& name) -> Inventory::eItem* {
        eWeaponry* weaponry = nullptr;
        const eWeaponry::ePlace* place = PlaceOf(owner, name, &weaponry);
        return place ? place->item : nullptr;
    };
    services.setPlaceItem = [](eGameEntity& owner, const eTag& name, Inventory::eItem& item, bool use) {
        eWeaponry* weaponry = nullptr;
        if (eWeaponry::ePlace* place = PlaceOf(owner, name, &weaponry))
            weaponry->SetPlaceItem(*place, item, use);
    };
    services.showPlaceItem = [](eGameEntity& owner, const eTag& name, Inventory::eItem& item, bool show) {
        eWeaponry* weaponry = nullptr;
        if (eWeaponry::ePlace* place = PlaceOf(owner, name, &weaponry))
            weaponry->ShowPlaceItem(*place, item, show);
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
    RegisterBrainBase();
    Entity::RegisterExtender(g_managerKind, "chassis_manager", []() -> Entity::eExtender* {
        return new eChassisManager();
    });
    Entity::RegisterExtender(g_talkKind, "talk", []() -> Entity::eExtender* { return new eTalkExtender(); });
}

void ReleaseActorParts()
{
    RemovePlaceItemServices();
    eSDLKeyword::Release(g_chassisKeywords);
    ResetChassisRegistry();
    ReleaseBrainBase();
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

