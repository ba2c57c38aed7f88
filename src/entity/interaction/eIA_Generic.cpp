// The generic interaction actions: delays and calls, raising another event
// or the inherited handling, spawning, deleting, sounds, flags, log lines
// and the entity/effector swap. Any entity type may use them.
#include "entity/interaction/eInteraction.h"

#include "core/eErrors.h"
#include "core/eFloatSpread.h"
#include "core/eLogStream.h"
#include "core/eQuantControl.h"
#include "core/eReferenced.h"
#include "data/eSDLReader.h"
#include "device/eDeviceSoundManager.h"
#include "device/eDeviceSoundPlayback.h"
#include "entity/eEntityRaw.h"
#include "entity/eEntitySpawn.h"
#include "entity/extenders/eExtender.h"
#include "entity/eGameEntity.h"
#include "entity/interaction/eInteractionEntity.h"
#include "entity/interaction/eInteractionEntityInfo.h"
#include "entity/interaction/eInteractionEvent.h"
#include "entity/interaction/eInteractionInfo.h"
#include "entity/eSkeleton.h"
#include "entity/terrain/eTerritoryTypes.h"
#include "geometry/eBoundingVolumes.h"
#include "geometry/eMatrix.h"
#include "geometry/eSDLTypes.h"
#include "geometry/spatial/eSpatialArea.h"
#include "geometry/spatial/eSpatialShapes.h"
#include "geometry/spatial/eSpatialStorage.h"
#include "io/eResourceName.h"
#include "scene/eSceneQuant.h"

#include <cmath>
#include <utility>

namespace Interaction {

namespace {

// Creates the handler on first use, so callers can set flags, delays or linked sounds without
// testing for null.
eEntityHandler& HandlerOf(eGameEntity& entity)
{
    eEntityHandler* handler = entity.GetInteraction();
    return handler ? *handler : entity.CreateInteractionHandler();
}

// Sounds play once the sound system has read its settings; before that
// (tools, tests without sound) the sound actions keep quiet.
bool SoundReady()
{
    // A "default" loudness entry serves as the sign that the settings have been read.
    return Device::Sound::GetManager().FindLoudness("default", false) != nullptr;
}

// Takes the name by value because the normalising works in place; the caller's string, such as
// m_sound, is left as the script wrote it.
std::string Normalized(std::string name)
{
    IO::NormalizePath(name);
    return name;
}

std::string ReadOptionalString(eSDLReader& reader)
{
    return reader.Peek(SDL::kString) ? reader.ReadString() : std::string();
}

class eAction_Log : public eAction
{
public:
    void Execute(eInfo&) override {}
    void Load(eSDLReader& reader) override { m_text = reader.ReadString(); }

protected:
    std::string m_text;
};

// Takes its parsing from the base class and writes the text to the log as one line.
class eCon : public eAction_Log
{
public:
    void Execute(eInfo&) override { Core::eLogStream(1) << m_text << "\n"; }
};

class eAction_SetFlag : public eAction
{
public:
    void Execute(eInfo& info) override
    {
        // The index is -1 until Load has registered the name, and a negative index is not applied.
        if (info.entity && m_flag >= 0)
            HandlerOf(*info.entity).flags.Assign(m_flag, m_value);
    }
    void Load(eSDLReader& reader) override
    {
        // The flag name is turned into an index once, at load, so running the action needs no
        // lookup by name.
        m_flag = eInteractionFlags::Register(eTag(reader.ReadString()), &reader);
        m_value = reader.ReadOptionalBool();
    }

private:
    int m_flag = -1;
    bool m_value = false;
};

class eAction_RTFunc : public eAction
{
public:
    void Execute(eInfo&) override { Core::LogWarning("eIA_Generic", __LINE__, "Interaction rt_func does not work"); }
    void Load(eSDLReader& reader) override
    {
        m_function = reader.ReadString();
        m_second = ReadOptionalString(reader);
    }

private:
    std::string m_function;
    std::string m_second;
};

// Runs its list later: Execute queues this action on the entity's handler and Resume, called when
// the time is up, runs the list. The optional name lets "kill_delay" address the pending call.
class eAction_Delay : public eComplexAction
{
public:
    eAction_Delay() = default;
    explicit eAction_Delay(bool keepInfo) : m_keepInfo(keepInfo) {}
    void Execute(eInfo& info) override
    {
        if (!info.entity)
            return;
        const float seconds = m_time.Draw();
        std::unique_ptr<eInfo> stored;
        if (m_keepInfo) {
            // The info passed in belongs to the caller and may be gone when the call comes due, so
            // "delay_ex" keeps its own copy. A plain delay passes no info along.
            stored = std::make_unique<eInfo>(info);
            stored->Freeze(true);
        }
        // The stored copy now belongs to the queued call; the local pointer is empty after this.
        HandlerOf(*info.entity).AddCall(this, std::move(stored), seconds, m_name);
    }
    // Calls the base version by name. This class's own Execute would queue another delay instead
    // of running the list.
    void Resume(eInfo& info) override { eComplexAction::Execute(info); }
    void Load(eSDLReader& reader) override
    {
        m_time.Read(reader);
        // The name is optional and stands between the time and the list, so it has to be looked
        // for before the list is loaded.
        if (reader.Peek(SDL::kString))
            m_name = eTag(reader.ReadString());
        eComplexAction::Load(reader);
    }

private:
    eTag m_name;
    eFloatSpread m_time;
    bool m_keepInfo = false;
};

class eAction_DelayEx : public eAction_Delay
{
public:
    eAction_DelayEx() : eAction_Delay(true) {}
};

class eAction_DelayEffect : public eAction
{
public:
    void Execute(eInfo& info) override
    {
        if (info.entity)
            HandlerOf(*info.entity).SetDelay(m_name, m_time.Draw());
    }
    void Load(eSDLReader& reader) override
    {
        m_time.Read(reader);
        m_name = eTag(reader.ReadString());
    }

private:
    eTag m_name;
    eFloatSpread m_time;
};

class eAction_KillDelay : public eAction
{
public:
    void Execute(eInfo& info) override
    {
        if (info.entity)
            HandlerOf(*info.entity).KillDelay(m_name);
    }
    void Load(eSDLReader& reader) override
    {
        m_name = eTag(reader.ReadString());
        // Delays without a name are queued with an empty tag, so an empty name could not pick out
        // one of them. It is refused at load instead of at run time.
        if (m_name.IsEmpty())
            reader.RaiseError("eIA_Generic", __LINE__, "delay must have a name");
    }

private:
    eTag m_name;
};

// Raises another event on the same entity. The event is resolved at load, but its number depends
// on the entity's description, so the number is looked up on each run.
class eAction_Call : public eAction
{
public:
    void Execute(eInfo& info) override
    {
        if (!info.entity)
            return;
        const eEntityInfo* description = DescriptionOf(*info.entity);
        if (!description)
            return;
        const uint8_t number = description->NumberOf(m_event);
        // A description that does not know the event gives kNoEvent, and the action then does
        // nothing.
        if (number != kNoEvent)
            info.RaiseEvent(number);
    }
    void Load(eSDLReader& reader) override { m_event = ReadEvent(reader); }

private:
    const eEvent* m_event = nullptr;
};

class eAction_Inherited : public eAction
{
public:
    void Execute(eInfo& info) override { info.RunInherited(); }
};

class eAction_Delete : public eAction
{
public:
    void Execute(eInfo& info) override
    {
        eGameEntity* entity = info.entity;
        if (!entity || entity->IsDead())
            return;
        // A held item is taken out first, while its holder is still alive to be asked about it.
        // The service is optional, so it is tested before the call.
        if (Entity::HoldsItem(*entity) && InteractionServices().extractItem)
            InteractionServices().extractItem(*entity);
        entity->Destroy(0);
    }
};

// Gives a sound file a name on the entity, by which "play_sound" and "stop_sound" find it. Each
// run adds an entry, and since the lookup returns the first match, a second link of the same name
// does not replace the first.
class eAction_LinkSound : public eAction
{
public:
    void Execute(eInfo& info) override
    {
        if (m_file.empty() || !info.entity)
            return;
        // Preloading needs a working sound system, but the link is recorded either way, so the
        // list of linked sounds is the same with and without sound.
        if (SoundReady())
            Device::Sound::Preload(m_file);
        HandlerOf(*info.entity).LinkedSounds().push_back({m_name, -1, m_file});
    }
    void Load(eSDLReader& reader) override
    {
        m_name = eTag(reader.ReadString());
        m_file = Normalized(ReadOptionalString(reader));
    }

private:
    eTag m_name;
    std::string m_file;
};

// Common parsing of a string and an optional number. "start_sound" uses the string as a file,
// while "play_sound" and "stop_sound" use it as the name of a linked sound. For "play_sound" a
// number other than 0 asks for a loop.
class eAction_Sound : public eAction
{
public:
    void Load(eSDLReader& reader) override
    {
        m_sound = reader.ReadString();
        if (reader.Peek(SDL::kNumber))
            m_number = reader.ReadInteger();
    }

protected:
    // The first linked sound of the name.
    eEntityHandler::eLinkedSound* Linked(eGameEntity& entity) const
    {
        // The result points into the handler's own list, so handles and marks set through it stay
        // with the entity for the next play or stop.
        const eTag name(m_sound);
        for (eEntityHandler::eLinkedSound& sound : HandlerOf(entity).LinkedSounds())
            if (sound.name == name)
                return &sound;
        return nullptr;
    }

    std::string m_sound;
    int32_t m_number = 0;
};

class eAction_SoundSpawn : public eAction_Sound
{
public:
    void Execute(eInfo& info) override
    {
        if (!SoundReady())
            return;
        // An ambient sound has no place in the world, so it plays even when the event has no
        // entity. The other kind needs one for its position.
        if (m_ambient) {
            Device::Sound::Play2D(Normalized(m_sound));
            return;
        }
        if (info.entity)
            Device::Sound::Play3D(Normalized(m_sound), info.entity->GetPosition(), info.entity);
    }
    void Load(eSDLReader& reader) override
    {
        eAction_Sound::Load(reader);
        if (reader.Peek(SDL::kIdentifier)) {
            if (reader.ReadIdentifier(true) != "ambient")
                reader.RaiseError("eIA_Generic", __LINE__, "unexpected token");
            m_ambient = true;
        }
    }

private:
    bool m_ambient = false;
};

// Plays a linked sound and keeps its handle, so that one link has at most one sound running. The
// marks left by loading a game decide whether a loop is resumed, left alone or started afresh.
class eAction_SoundPlay : public eAction_Sound
{
public:
    void Execute(eInfo& info) override
    {
        if (!info.entity)
            return;
        eEntityHandler::eLinkedSound* sound = Linked(*info.entity);
        if (!sound || !SoundReady())
            return;
        // The loop a loaded game starts again sounded all along in the saved one.
        const bool resumed = sound->resumed && sound->handle == Device::Sound::NoSound && m_number != 0;
        // Both load marks are cleared as soon as they are read, so they affect the first play
        // after loading and no later one.
        sound->resumed = false;
        const int32_t resumedAt = std::exchange(sound->resumedByLoadAt, 0);
        const eQuantControl& quant = eQuantControl::Instance();
        // True while no more than one quant period has passed since the load mark: with a mark of
        // 5000 and a period of 50, a play at 5050 still counts and one at 5051 does not. A mark of
        // 0 means none.
        const bool byLoad = resumedAt != 0 && quant.GetGameTime() <= resumedAt + quant.GetQuantPeriod();
        // A loop that loading has already started again goes on playing; stopping and restarting
        // it would be heard as a break.
        if (byLoad && m_number != 0 && Device::Sound::IsLooping(sound->handle))
            return;
        // The former sound is stopped before its handle is overwritten, since afterwards nothing
        // here could reach it and a loop would play on.
        if (sound->handle != Device::Sound::NoSound)
            Device::Sound::Stop(sound->handle);
        const Vector3 at = info.entity->GetPosition();
        if (resumed)
            sound->handle = Device::Sound::Resume3DLooped(sound->file, at, info.entity, sound->signalAt);
        else
            sound->handle = m_number != 0 ? Device::Sound::Play3DLooped(sound->file, at, info.entity)
                                          : Device::Sound::Play3D(sound->file, at, info.entity);
    }
};

class eAction_SoundStop : public eAction_Sound
{
public:
    void Execute(eInfo& info) override
    {
        if (!info.entity)
            return;
        if (eEntityHandler::eLinkedSound* sound = Linked(*info.entity)) {
            if (sound->handle != Device::Sound::NoSound)
                Device::Sound::Stop(sound->handle);
            // Handle and load marks are all reset, so the next play starts the sound from the
            // beginning and not as the continuation of a saved loop.
            sound->handle = Device::Sound::NoSound;
            sound->resumed = false;
            sound->resumedByLoadAt = 0;
        }
    }
};

class eAction_WithEffector : public eComplexAction
{
public:
    void Execute(eInfo& info) override
    {
        // Without an effector there is no entity to act on.
        if (!info.Has(eInfo::BitEffector) || !info.effector)
            return;
        eGameEntity* former = info.entity;
        // The swap is made in the info passed in, not in a copy, so it is still in effect after
        // the list has run.
        info.entity = info.effector;
        info.effector = former;
        // The bit follows the pointer: if the event had no entity, there is no effector after the
        // swap and the bit is cleared.
        info.Set(eInfo::BitEffector, former != nullptr);
        eComplexAction::Execute(info);
    }
};

// Spawns an entity from a definition, at the event's point, at an offset from the entity or on one
// of its bones, and runs its list on what was made. Load collects the options and Execute weighs
// them against what the event provides.
class eAction_Spawn : public eComplexAction
{
public:
    void Execute(eInfo& info) override;
    void Load(eSDLReader& reader) override;

private:
    bool Cratered(const Vector3& point) const;

    bool m_useNormal = true;
    bool m_usePosition = true;
    bool m_dirVelocity = false;
    bool m_scaled = false;
    bool m_terrainTexmod = false;
    std::string m_definition;
    Vector3 m_offset;
    Vector3 m_localOffset;
    bool m_invNormal = false;
    float m_scale = 1.0f;
    eTag m_bone;
    int m_boneAxis = 0;
};

void eAction_Spawn::Load(eSDLReader& reader)
{
    m_definition = reader.ReadString();
    if (reader.Peek(SDL::kString)) {
        m_bone = eTag(reader.ReadString());
        // An axis is accepted only after a bone name. Any other word is put back, so that in a
        // bone name followed by "scale" the option loop below still gets its word.
        if (reader.Peek(SDL::kIdentifier)) {
            const std::string axis = reader.ReadIdentifier(true);
            if (axis == "x")
                m_boneAxis = 1;
            else if (axis == "y")
                m_boneAxis = 2;
            else if (axis == "z")
                m_boneAxis = 3;
            else
                reader.UngetToken();
        }
    }
    while (reader.Peek(SDL::kIdentifier)) {
        const std::string word = reader.ReadIdentifier(true);
        if (word == "no_normal") {
            m_useNormal = false;
        } else if (word == "inv_normal") {
            m_invNormal = true;
        } else if (word == "dir_velocity") {
            m_dirVelocity = true;
            // The normal takes precedence in Execute, so it has to be switched off here for the
            // velocity to set the direction.
            m_useNormal = false;
        } else if (word == "no_position") {
            m_usePosition = false;
        } else if (word == "terrain_texmod") {
            m_terrainTexmod = true;
        } else if (word == "offset") {
            m_offset = SDL::ReadVector3(reader);
        } else if (word == "local_offset") {
            m_localOffset = SDL::ReadVector3(reader);
        } else if (word == "scale") {
            // "scale" without a number leaves the factor at 1, so the size then comes from the
            // event's data alone.
            m_scaled = true;
            if (reader.Peek(SDL::kNumber))
                m_scale = reader.ReadFloat();
        } else {
            reader.RaiseError("eIA_Generic", __LINE__, "invalid parameter");
        }
    }
    eComplexAction::Load(reader);
}

// Tells whether a crater must not be made at this point because something is in the way.
// Definitions without the "crater" property are never held back.
bool eAction_Spawn::Cratered(const Vector3& point) const
{
    // The definition's raw entity is examined, so the question can be answered before anything is
    // spawned. Its kind is checked before the cast to eGameEntity.
    eEntity* prototype = Entity::FindRawEntity(m_definition);
    if (!prototype || !(prototype->GetKind() & eEntity::KindGameEntity))
        return false;
    auto* game = static_cast<eGameEntity*>(prototype);
    if (!game->HasGeneric() || !game->GetGeneric().props.Contains(eTag("crater")))
        return false;
    // The main storage: the bodies stand there; the other holds only obstacle outlines.
    eSpatialStorage* storage = Scene::GetSpatialStorage(0);
    if (!storage)
        return false;
    // The prototype's size serves as the radius around the point.
    eBoundingSphere3 sphere(point, game->GetSize());
    std::vector<eSpatialArea*> found;
    eSpatialArea probe(storage, &sphere, 0, 0x12);
    probe.QueryIntersecting(found);
    for (const eSpatialArea* area : found) {
        // A body box is listed by its cell's spread: its own box decides.
        if (!SpatialShapes::Meet(area->m_object, &sphere))
            continue;
        // An area with this bit blocks at once. The others found by the probe block only if their
        // owner has a "cannon" extender.
        if (area->m_typeMask & 0x10)
            return true;
        const auto* owner = static_cast<const eGameEntity*>(area->m_owner);
        if (owner && owner->FindExtender(eTag("cannon")))
            return true;
    }
    return false;
}

void eAction_Spawn::Execute(eInfo& info)
{
    eGameEntity* entity = info.entity;
    // A terrain effect runs without an entity (the body that hit the ground
    // is the effector): the event's point alone places what it spawns.
    const bool atEvent = m_usePosition && info.Has(eInfo::BitPosition);
    // Without an entity there is neither a bone nor a placement to start from, so the event's
    // point is required. The later uses of entity for bone and local offset rely on this test.
    if (!entity && (!atEvent || !m_bone.IsEmpty()))
        return;
    eBone* bone = nullptr;
    if (!m_bone.IsEmpty()) {
        eSkeleton* skeleton = entity->GetSkeleton();
        bone = skeleton ? skeleton->FindBone(m_bone) : nullptr;
        // A named bone that the entity lacks cancels the spawn; it does not fall back to the
        // entity's position.
        if (!bone)
            return;
    }
    // The local offset turns with the entity and applies only when the event's point is not used.
    // The plain offset is added in both cases: an event at (100, 0, 20) with offset (0, 0, 5)
    // gives (100, 0, 25).
    Vector3 point = atEvent ? info.position : entity->GetPlacement().TransformPoint(m_localOffset);
    point += m_offset;
    if (Cratered(point))
        return;
    eEntitySpawn request(m_definition);
    request.SetPosition(point);
    // What a bullet causes is attributed to its shooter, if the service is present and finds one;
    // otherwise the entity itself is the source.
    eGameEntity* source = entity;
    if (info.Has(eInfo::BitBullet) && InteractionServices().bulletShooter)
        if (eGameEntity* shooter = InteractionServices().bulletShooter(info.bullet))
            source = shooter;
    request.SetSource(source, false);
    if (bone)
        request.SetBone(bone, m_boneAxis);
    if (m_useNormal && info.Has(eInfo::BitNormal)) {
        request.SetDirection(m_invNormal ? info.normal * -1.0f : info.normal);
    } else if (m_dirVelocity && entity) {
        const Vector3 v = entity->GetVelocity();
        // An entity at rest has no direction, and dividing by its length would be a division by
        // zero, so the request then keeps its default. A velocity of (3, 4, 0) has length 5 and
        // gives (0.6, 0.8, 0).
        if (std::fabs(v.x) > 0.00001f || std::fabs(v.y) > 0.00001f || std::fabs(v.z) > 0.00001f) {
            const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
            request.SetDirection(v * (1.0f / length));
        }
    }
    // The event's data multiplies the script's factor when present: 0.5 with data 3 gives 1.5.
    if (m_scaled)
        request.SetScale(info.Has(eInfo::BitData) ? m_scale * info.data : m_scale);
    eEntity* made = request.Spawn2();
    if (made && (made->GetKind() & eEntity::KindGameEntity) && !IsEmpty()) {
        eRefPtr<eEntity> hold(made);
        // The list acts on the new entity through a copy, so the caller's info still names the
        // original one.
        eInfo copy(info);
        copy.entity = static_cast<eGameEntity*>(made);
        eComplexAction::Execute(copy);
    }
    if (made && m_terrainTexmod && !made->IsDead()) {
        // The effect number is held in bits 8 to 15 of the terrain type: 0x0312 gives 3. Terrain
        // whose effect has no name leaves the look of the entity unchanged.
        const int fx = (Scene::GetTerrainType(made->GetPosition()) >> 8) & 0xFF;
        const eTag& texmod = Scene::GetFxName(fx);
        if (!texmod.IsEmpty())
            if (eSkeleton* skeleton = made->GetSkeleton())
                skeleton->ApplyTexMod(texmod, false);
    }
    request.Spawn();
}

// Links each script word to its class. Several words share code through inheritance, such as
// "delay" with "delay_ex" and "log" with "con", yet each needs its own row.
ActionRegistration g_rows[] = {
    {"log", &MakeAction<eAction_Log>},
    {"set", &MakeAction<eAction_SetFlag>},
    {"rtfunc", &MakeAction<eAction_RTFunc>},
    {"delay", &MakeAction<eAction_Delay>},
    {"delay_ex", &MakeAction<eAction_DelayEx>},
    {"delay_effect", &MakeAction<eAction_DelayEffect>},
    {"kill_delay", &MakeAction<eAction_KillDelay>},
    {"call", &MakeAction<eAction_Call>},
    {"inherited", &MakeAction<eAction_Inherited>},
    {"con", &MakeAction<eCon>},
    {"spawn", &MakeAction<eAction_Spawn>},
    {"delete", &MakeAction<eAction_Delete>},
    {"link_sound", &MakeAction<eAction_LinkSound>},
    {"start_sound", &MakeAction<eAction_SoundSpawn>},
    {"play_sound", &MakeAction<eAction_SoundPlay>},
    {"stop_sound", &MakeAction<eAction_SoundStop>},
    {"with_effector", &MakeAction<eAction_WithEffector>},
};

} // namespace

void RegisterGenericActions()
{
    for (ActionRegistration& row : g_rows)
        RegisterAction(row);
}

} // namespace Interaction
