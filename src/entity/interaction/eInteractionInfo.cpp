/*
 * Fills, raises, stores and reloads the info that travels with an interaction event. The setters
 * keep each item in step with its flag bit; the raising methods find the entity's description
 * through DescriptionOf and end in DispatchEvent, which runs the action lists and then the
 * entity's handler. RunInherited re-enters the lists one level lower on the same info. Save and
 * Load carry names and props instead of pointers, and Load looks them up again through the entity
 * and the installed services. Dispatch depth is counted per thread to stop endless chains.
 */
#include "entity/interaction/eInteractionInfo.h"

#include "animation/eBone.h"
#include "core/eConsoleVar.h"
#include "core/eFormat.h"
#include "core/eLogStream.h"
#include "core/eReferenced.h"
#include "data/eSDLKeyword.h"
#include "data/eSDLReader.h"
#include "geometry/eSDLTypes.h"
#include "data/eSDLWriter.h"
#include "entity/eEntityRaw.h"
#include "entity/eEntityServices.h"
#include "entity/eGameEntity.h"
#include "entity/interaction/eInteractionEntity.h"
#include "entity/interaction/eInteractionEntityInfo.h"
#include "entity/interaction/eInteractionEvent.h"
#include "entity/eVolume.h"

#include "core/eErrors.h"

#include <cstring>

namespace Interaction {

// Declared out here because eKeywords::List, inside the unnamed namespace, calls it before its
// definition; a declaration in there would name a different function.
void RegisterInfoKeywords();

namespace {

eInteractionServices g_services;

// Events raised synchronously inside the actions of other events, on this
// thread; one warning per chain that hits the limit.
thread_local int g_dispatchDepth = 0;
thread_local bool g_chainWarned = false;

// Counts one running dispatch for as long as it lives, so early returns are covered too. When the
// outermost one ends, the next chain may warn again.
struct eDispatchScope
{
    eDispatchScope() { ++g_dispatchDepth; }
    ~eDispatchScope()
    {
        if (--g_dispatchDepth == 0)
            g_chainWarned = false;
    }
    eDispatchScope(const eDispatchScope&) = delete;
    eDispatchScope& operator=(const eDispatchScope&) = delete;
};

// The values run on without gaps in the order of the names in RegisterInfoKeywords, which numbers
// them as KW_Name + i: "Volume" at index 4 gets 136.
enum eInfoKeyword : int32_t {
    KW_Name = 132,
    KW_Position = 133,
    KW_Direction = 134,
    KW_Normal = 135,
    KW_Volume = 136,
    KW_Component = 137,
    KW_Stuff = 138,
    KW_Description = 139,
};
eSDLKeyword* g_infoKeywords = nullptr;
// One node for each keyword; this size, the loop bound and the name table in RegisterInfoKeywords
// must change together.
eSDLKeyword g_infoNodes[8];

// Makes the info keywords known to a reader or writer for the length of a scope. Just one of the
// two pointers is set, and the destructor pops from that one, so Save and Load can leave at any
// point.
struct eKeywords
{
    eSDLReader* reader = nullptr;
    eSDLWriter* writer = nullptr;
    explicit eKeywords(eSDLReader& r) : reader(&r) { r.PushKeywords(List()); }
    explicit eKeywords(eSDLWriter& w) : writer(&w) { w.PushKeywords(List()); }
    static eSDLKeywordList List()
    {
        // Registration happens on first use, and the null head tells that it has not run yet.
        if (!g_infoKeywords)
            RegisterInfoKeywords();
        return g_infoKeywords;
    }
    ~eKeywords()
    {
        if (reader)
            reader->PopKeywords();
        if (writer)
            writer->PopKeywords();
    }
};

std::string VectorText(const Vector3& v)
{
    return (Core::format("%1% %2% %3%") % v.x % v.y % v.z).str();
}

// Every bit: a delayed call resumed after a load acts where it would have.
void WriteVector(eSDLWriter& writer, int32_t keyword, const Vector3& v)
{
    writer.OpenBlock(keyword);
    writer.WriteFloatExact(v.x);
    writer.WriteFloatExact(v.y);
    writer.WriteFloatExact(v.z);
    writer.Apply(eSDLWriter::BlockEnd);
}

} // namespace

// Does not register by itself: the result is null until RegisterInfoKeywords has run.
const eSDLKeyword* InfoKeywords()
{
    return g_infoKeywords;
}

void RegisterInfoKeywords()
{
    static const char* const names[] = {"Name",   "Position",  "Direction", "Normal",
                                        "Volume", "Component", "Stuff",     "Description"};
    for (int i = 0; i < 8; ++i)
        eSDLKeyword::Register(g_infoNodes[i], g_infoKeywords, names[i], KW_Name + i);
}

eInteractionServices& InteractionServices()
{
    return g_services;
}

// Puts every entry back to null. The calls in this code test an entry before using it, so an
// uninstalled service just yields no result.
void ResetInteractionServices()
{
    g_services = eInteractionServices();
}

// ---- the fields

void eInfo::SetEffector(eGameEntity* other)
{
    effector = other;
    Set(BitEffector, other != nullptr);
}

// The name is kept beside the pointer so that Refresh can find the volume again after a thaw or a
// load. Null clears pointer, name and bit together.
void eInfo::SetVolume(Entity::eVolume* hit)
{
    volume = hit;
    volumeName = hit ? hit->GetName() : eTag::Empty();
    Set(BitVolume, hit != nullptr);
}

// Without a component the given tag is ignored and the stored name emptied, so a later Refresh
// cannot bring an old component back.
void eInfo::SetComponent(Actor::eComponent* hit, const eTag& componentTag)
{
    component = hit;
    componentName = hit ? componentTag : eTag::Empty();
    Set(BitComponent, hit != nullptr);
}

void eInfo::SetBone(eBone* hit)
{
    bone = hit;
    Set(BitBone, hit != nullptr);
}

// Zero is a valid value here, so the bit is set whatever the number; the same goes for the
// position, direction, normal and name setters.
void eInfo::SetData(float value)
{
    data = value;
    flags |= BitData;
}

void eInfo::SetPosition(const Vector3& point)
{
    position = point;
    flags |= BitPosition;
}

void eInfo::SetDirection(const Vector3& value)
{
    direction = value;
    flags |= BitDirection;
}

void eInfo::SetNormal(const Vector3& value)
{
    normal = value;
    flags |= BitNormal;
}

void eInfo::SetName(const eTag& value)
{
    name = value;
    flags |= BitName;
}

void eInfo::SetStuff(const eStuff* kind)
{
    stuff = kind;
    Set(BitStuff, kind != nullptr);
}

// Replaces the stuff as well: a null kind clears BitStuff even if SetStuff had set it before.
void eInfo::SetBullet(const void* hit, const eStuff* kind)
{
    bullet = hit;
    stuff = kind;
    Set(BitBullet, hit != nullptr);
    Set(BitStuff, kind != nullptr);
}

// Looks the items up by their stored names and sets each bit from the outcome, so a component or
// volume that has gone loses its bit. The mask 3 asks for both. A component also needs the entity
// to be an actor and findComponent to be installed.
void eInfo::Refresh(int mask)
{
    if (mask & 1) {
        component = nullptr;
        if (entity && (entity->GetKind() & eEntity::KindActor) && !componentName.IsEmpty() &&
            g_services.findComponent)
            component = g_services.findComponent(*entity, componentName);
        Set(BitComponent, component != nullptr);
    }
    if (mask & 2) {
        volume = nullptr;
        if (entity && !volumeName.IsEmpty())
            volume = entity->GetVolumes().FindByName(volumeName);
        Set(BitVolume, volume != nullptr);
    }
}

// Called with true to store an info and with false before it is used again. The effector is
// dropped both ways; the thaw also drops bullet and bone, which are not looked up again, and
// refreshes volume and component.
void eInfo::Freeze(bool frozen)
{
    Set(BitFrozen, frozen);
    flags &= ~uint32_t(BitEffector);
    effector = nullptr;
    if (!frozen) {
        Refresh(3);
        flags &= ~uint32_t(BitBullet | BitBone);
        bullet = nullptr;
        bone = nullptr;
    }
}

// ---- raising

const eEntityInfo* DescriptionOf(const eGameEntity& entity)
{
    if (!entity.HasGeneric())
        return nullptr;
    eGameEntity::eGeneric& generic = entity.GetGeneric();
    // The answer is cached in the entity's generic part, a null one included, and fetched again
    // only when Generation differs from the stored number.
    if (generic.interactionGeneration != Generation()) {
        generic.interactionType = AreInteractionsLoaded() ? GetDescription(generic.props) : nullptr;
        generic.interactionGeneration = Generation();
    }
    return generic.interactionType;
}

void eInfo::RaiseEvent(uint8_t number)
{
    if (!entity)
        return;
    if (const eEntityInfo* description = DescriptionOf(*entity))
        description->DispatchEvent(number, *this);
}

// The raising code may pass on a number it read from a description without testing it: kNoEvent is
// filtered here, whereas RaiseEvent dispatches whatever it is given.
void eInfo::RaiseEventIfAny(uint8_t number)
{
    if (number == kNoEvent || !entity)
        return;
    RaiseEvent(number);
}

void eInfo::RaiseMappedEvent(const eTag& effect)
{
    if (!entity)
        return;
    // The description translates the effect into an event number; one it does not map is expected
    // to come back as kNoEvent and raises nothing.
    if (const eEntityInfo* description = DescriptionOf(*entity))
        RaiseEventIfAny(description->EffectEvent(effect));
}

void eInfo::RaiseFixedEvent(int fixed)
{
    if (!entity)
        return;
    if (const eEntityInfo* description = DescriptionOf(*entity))
        RaiseEventIfAny(description->Fixed(fixed));
}

// Runs the same event one level below the current one: at level 2 it runs level 1, and at level 0
// nothing lies below. The info is shared with the lists it runs, so the fields they may change are
// saved first and put back afterwards.
void eInfo::RunInherited()
{
    if (level == 0)
        return;
    // A loaded info knows no description: its entity's is the one it was stored by.
    const eEntityInfo* running = description ? description : entity ? DescriptionOf(*entity) : nullptr;
    if (!running)
        return;
    // The list goes on as it stood: a swap made below ends with its list.
    const uint8_t was = level;
    const eEntityInfo* const in = description;
    eGameEntity* const on = entity;
    eGameEntity* const other = effector;
    const bool hasEffector = Has(BitEffector);
    running->RunActions(event, int(level) - 1, *this);
    level = was;
    description = in;
    entity = on;
    effector = other;
    Set(BitEffector, hasEffector);
}

eGameEntity* GetTracedEntity()
{
    std::vector<eEntity*> selected;
    Entity::Selection(selected);
    // Only the first selected entity counts: if it is not a game entity the result is null, even
    // when the active entity would qualify.
    eEntity* traced = selected.empty() ? Entity::ActiveEntity() : selected.front();
    if (!traced || !(traced->GetKind() & eEntity::KindGameEntity))
        return nullptr;
    return static_cast<eGameEntity*>(traced);
}

int DispatchDepth()
{
    return g_dispatchDepth;
}

// Works in a fixed order: trace, refusal for a dead entity or too deep a chain, the action lists,
// then the handler. The trace comes first, so events refused afterwards still show up in it.
void eEntityInfo::DispatchEvent(uint8_t number, eInfo& info) const
{
    if (!info.entity)
        return;
    // An action may destroy the entity; it stays allocated to the end of
    // the dispatch, which stops there.
    eRefPtr<eGameEntity> hold(info.entity);
    if (dbg_interactionEvent.value != 0 && info.entity == GetTracedEntity()) {
        const eEvent* event = Event(number);
        Core::eLogStream(1) << "EVENT: " << (event ? event->Name() : std::string("unknown")) << "\n";
        if (dbg_interactionEventInfo.value != 0)
            info.Dump();
    }
    // Kept apart from info.entity, which an action may swap; the checks and the handler below
    // belong to the entity the event was raised on.
    eGameEntity* entity = info.entity;
    // A destroyed entity reacts to nothing more.
    if (entity->IsDead())
        return;
    // Data can loop ("call" raising its own event, spawns that spawn): past
    // the limit the nested raise does nothing and the outer lists go on.
    if (g_dispatchDepth >= kMaxDispatchDepth) {
        // A looping list can hit the limit many times in one chain; the flag lets the first hit
        // log and keeps the others silent until the depth is back to zero.
        if (!g_chainWarned) {
            g_chainWarned = true;
            const eEvent* event = Event(number);
            const std::string* path = Entity::FindDefinitionPath(entity->GetDefinitionName());
            Core::LogWarning(
                "eInteractionInfo", __LINE__,
                Core::format("%1%: interaction events nest deeper than %2%, event \"%3%\" of \"%4%\" not raised") %
                    EntityFileName() % kMaxDispatchDepth % (event ? event->Name() : std::string("unknown")) %
                    (path ? *path : entity->GetDefinitionName()));
        }
        return;
    }
    // Counted only from here on, so a refused raise does not add to the depth.
    eDispatchScope scope;
    // An effector the lists delete stays allocated while the info names it.
    eRefPtr<eGameEntity> holdEffector(info.Has(eInfo::BitEffector) ? info.effector : nullptr);
    // A list that raises on this same info ("call") leaves the raiser's
    // "inherited" its own level, event and description.
    struct eRunState
    {
        eInfo& info;
        // This and the next two initializers read through the reference, so info must stay the
        // first member.
        uint8_t level = info.level;
        uint8_t event = info.event;
        const eEntityInfo* description = info.description;
        ~eRunState()
        {
            info.level = level;
            info.event = event;
            info.description = description;
        }
    } restore{info};
    // Starts at the highest level: with three levels that is index 2, and RunInherited works down
    // from there.
    RunActions(number, m_levels - 1, info);
    if (entity->IsDead())
        return;
    // The handler is created on the first event that gets this far, and an entity killed by its
    // own actions gets neither handler nor call.
    eEntityHandler* handler = entity->GetInteraction();
    if (!handler)
        handler = &entity->CreateInteractionHandler();
    handler->OnEvent(number, info);
}

// ---- trace, save, load

void eInfo::Dump() const
{
    {
        // The inner block destroys this stream before the lines below build their own.
        Core::eLogStream line(1);
        line << "Info entity: \"" << eEntity::GetDebugName(entity) << "\"";
        if (Has(BitFrozen))
            line << " [frozen]";
        line << "\n";
    }
    if (Has(BitPosition))
        Core::eLogStream(1) << "  Position: " << VectorText(position) << "\n";
    if (Has(BitDirection))
        Core::eLogStream(1) << "  Direction: " << VectorText(direction) << "\n";
    if (Has(BitNormal))
        Core::eLogStream(1) << "  Normal: " << VectorText(normal) << "\n";
    if (Has(BitBullet)) {
        std::vector<std::string> props;
        if (stuff && g_services.stuffProps)
            g_services.stuffProps(*stuff, props);
        // A space goes in before each prop but the first, so "a" and "b" give "a b".
        std::string joined;
        for (const std::string& prop : props)
            joined += (joined.empty() ? "" : " ") + prop;
        Core::eLogStream(1) << "  Bullet: " << joined << "\n";
    }
    if (Has(BitEffector))
        Core::eLogStream(1) << "  Effector: \"" << eEntity::GetDebugName(effector) << "\"\n";
    if (Has(BitVolume))
        Core::eLogStream(1) << "  Volume: " << volumeName.Str() << "\n";
    if (Has(BitComponent))
        Core::eLogStream(1) << "  Component: " << componentName.Str() << "\n";
    if (Has(BitBone))
        Core::eLogStream(1) << "  Bone: " << (bone ? bone->GetName() : std::string()) << "\n";
    if (Has(BitName))
        Core::eLogStream(1) << "  Name: " << name.Str() << "\n";
    if (Has(BitData)) {
        int32_t bits = 0;
        // Prints the same four bytes as a float and as an integer: 1.0 shows as 1 (1065353216).
        // Copying them avoids reading a float through an integer pointer.
        std::memcpy(&bits, &data, 4);
        Core::eLogStream(1) << "  Data: " << (Core::format("%1% (%2%)") % data % bits).str() << "\n";
    }
}

void eInfo::Save(eSDLWriter& writer) const
{
    // Level and event share the word with the flags, so a nonzero level or event alone is enough
    // to be saved. Items dropped here have no block below.
    const uint32_t word = Word() & ~uint32_t(BitData | BitBullet | BitEffector | BitBone);
    if (word == 0)
        return;
    eKeywords scope(writer);
    writer.WriteInteger(int32_t(word));
    if (Has(BitName)) {
        writer.OpenBlock(KW_Name);
        writer.WriteString(name.Str());
        writer.Apply(eSDLWriter::BlockEnd);
    }
    if (Has(BitPosition))
        WriteVector(writer, KW_Position, position);
    if (Has(BitDirection))
        WriteVector(writer, KW_Direction, direction);
    if (Has(BitNormal))
        WriteVector(writer, KW_Normal, normal);
    if (Has(BitVolume)) {
        writer.OpenBlock(KW_Volume);
        writer.WriteString(volumeName.Str());
        writer.Apply(eSDLWriter::BlockEnd);
    }
    if (Has(BitComponent)) {
        writer.OpenBlock(KW_Component);
        writer.WriteString(componentName.Str());
        writer.Apply(eSDLWriter::BlockEnd);
    }
    if (Has(BitStuff)) {
        writer.OpenBlock(KW_Stuff);
        std::vector<std::string> props;
        // Stuff is stored as its props; without the service the block is still written, but empty.
        if (stuff && g_services.stuffProps)
            g_services.stuffProps(*stuff, props);
        for (const std::string& prop : props)
            writer.WriteString(prop);
        writer.Apply(eSDLWriter::BlockEnd);
    }
    // The description whose lower levels "inherited" runs, by its props,
    // where it is not the entity's own (a list acting on another entity
    // stored it); without the block a loaded info takes the entity's.
    if (level > 0 && description && !(entity && DescriptionOf(*entity) == description)) {
        writer.OpenBlock(KW_Description);
        for (const eTag& prop : description->Props())
            writer.WriteString(prop.Str());
        writer.Apply(eSDLWriter::BlockEnd);
    }
}

// The entity is not part of the saved form and must be set before the call, because Refresh
// searches it for the volume and component. The integer is read unconditionally, so the caller
// must know that Save wrote something.
void eInfo::Load(eSDLReader& reader)
{
    eKeywords scope(reader);
    const uint32_t word = uint32_t(reader.ReadInteger());
    // Only what a save writes; the volume and component come from Refresh.
    const uint32_t kept = word & kSavedMask & ~uint32_t(BitVolume | BitComponent | BitStuff);
    level = uint8_t(kept & 0xFF);
    event = uint8_t((kept >> 8) & 0xFF);
    flags = kept & 0xFFFF0000u;
    // Pointers from before the load must not survive it. Items without a block, such as the name,
    // keep their old value, so Has decides whether they may be used.
    effector = nullptr;
    bullet = nullptr;
    bone = nullptr;
    description = nullptr;
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        // A block that does not open with a keyword gets 0, which matches no case and ends in the
        // error below.
        const int32_t keyword = reader.Peek(SDL::kKeyword) ? reader.ReadKeyword() : 0;
        switch (keyword) {
        case KW_Name:
            name = eTag(reader.ReadString());
            break;
        case KW_Position:
            position = SDL::ReadVector3(reader);
            break;
        case KW_Direction:
            direction = SDL::ReadVector3(reader);
            break;
        case KW_Normal:
            normal = SDL::ReadVector3(reader);
            break;
        case KW_Volume:
            volumeName = eTag(reader.ReadString());
            Refresh(2);
            break;
        case KW_Component:
            componentName = eTag(reader.ReadString());
            Refresh(1);
            break;
        case KW_Stuff: {
            std::vector<std::string> props;
            while (reader.Peek(SDL::kString))
                props.push_back(reader.ReadString());
            // The kind is found by its props; with no service or no match the bit stays clear.
            stuff = g_services.findStuff ? g_services.findStuff(props) : nullptr;
            Set(BitStuff, stuff != nullptr);
            break;
        }
        case KW_Description: {
            eTags props;
            while (reader.Peek(SDL::kString))
                props.Insert(eTag(reader.ReadString()));
            // If this gives null, RunInherited falls back to the description of the info's entity.
            description = AreInteractionsLoaded() ? GetDescription(props) : nullptr;
            break;
        }
        default:
            reader.RaiseError("eInteractionInfo", __LINE__, "unexpected token");
        }
        reader.ReadBlockEnd();
    }
}

} // namespace Interaction
