// The game-entity actions that switch the entity's own state: abilities of
// its volumes, its areas, tags, obstacle kind, land and visibility patch,
// fading out ("hide"), scene signals, grass removal, casualty reports and
// windows broken from inside; and the iterating ones that run an action
// list on the occupants of the entity's places or volume by volume
// ("for_each_volume", whose progress per entity is the data item
// "volumes_queue" that saved games carry).
#include "entity/interaction/eInteraction.h"

#include "core/eAnsiCase.h"
#include "core/eErrors.h"
#include "core/eFloatSpread.h"
#include "core/eFormat.h"
#include "core/eQuantControl.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/extenders/eBurning.h"
#include "entity/eGameEntity.h"
#include "entity/interaction/eInteractionEntity.h"
#include "entity/interaction/eInteractionInfo.h"
#include "entity/extenders/eLandExtender.h"
#include "entity/physics/ePlacement.h"
#include "entity/terrain/eSceneGrass.h"
#include "entity/eSkeleton.h"
#include "entity/eStatsCause.h"
#include "geometry/eBoundingAreas.h"
#include "scene/eSceneSignal.h"

#include <algorithm>
#include <vector>

namespace Interaction {

namespace {

// Script lengths given in metres are multiplied by this, so a grass radius of 2.5 becomes 50 world
// units.
constexpr float kUnitsPerMetre = 20.0f;
// One bit for each ability, all set: with an AbleCount of 3 this would be 8 - 1 = 7. The mask is
// 16 bits wide, so a seventeenth ability would need a wider type here, in m_mask and in the volume
// flags.
constexpr uint16_t kAllAbilities = (1u << Entity::eVolume::AbleCount) - 1u;

// Creates the handler on first use, so an action can queue calls or store data on an entity that
// has had no interaction yet.
eEntityHandler& HandlerOf(eGameEntity& entity)
{
    eEntityHandler* handler = entity.GetInteraction();
    return handler ? *handler : entity.CreateInteractionHandler();
}

// Reads one string of tags separated by spaces if it comes next. Without it the set stays empty,
// which the volume and area actions take as "no filter" rather than "match nothing".
eTags ReadOptionalTags(eSDLReader& reader)
{
    eTags tags;
    if (reader.Peek(SDL::kString))
        tags.Parse(reader.ReadString(), ' ');
    return tags;
}

// ---- volumes

bool HasTags(const Entity::eVolume& volume, const eTags& tags)
{
    // A volume without a description matches no tags at all. Callers therefore test for an empty
    // filter first, or such volumes would be left out of an unfiltered run.
    const Entity::eVolumeGeneric* description = volume.GetDescription();
    return description && description->tags.ContainsAll(tags);
}

bool HasTag(const Entity::eVolume& volume, const eTag& tag)
{
    const Entity::eVolumeGeneric* description = volume.GetDescription();
    return description && description->tags.Contains(tag);
}

// Parses "enable" or "disable" followed by ability names and applies the resulting mask to a
// volume. The derived classes choose which volumes get it.
class eAction_Volume : public eAction
{
public:
    void Load(eSDLReader& reader) override
    {
        const std::string word = reader.ReadIdentifier(true);
        if (word == "enable")
            m_enable = true;
        else if (word == "disable")
            m_enable = false;
        else
            reader.RaiseError("eIA_GameEntity", __LINE__, "invalid parameter");
        // Names add up, so a list of several abilities is switched in one go. With no name the
        // mask stays 0 and Switch leaves the flags as they were.
        while (reader.Peek(SDL::kIdentifier))
            m_mask |= AbilityBits(reader, reader.ReadIdentifier());
    }

    uint16_t Mask() const { return m_mask; }
    bool Enables() const { return m_enable; }

protected:
    // Touches the masked bits and keeps the rest. With flags 7 and mask 5, disabling gives 7 & ~5
    // = 2; enabling the same mask on 2 gives 7 again.
    void Switch(Entity::eVolume& volume) const
    {
        const uint16_t flags = volume.GetFlags();
        volume.SetFlags(m_enable ? uint16_t(flags | m_mask) : uint16_t(flags & ~m_mask));
    }

private:
    // Turns an ability name into its bit, ignoring case. The position in kAbleNames is the bit
    // number, so the order of that table must agree with the flag values.
    static uint16_t AbilityBits(const eSDLReader& reader, const std::string& name)
    {
        if (Core::AnsiEqualNoCase(name.c_str(), "all"))
            return kAllAbilities;
        for (int bit = 0; bit < Entity::eVolume::AbleCount; ++bit)
            if (Core::AnsiEqualNoCase(name.c_str(), Entity::eVolume::kAbleNames[bit]))
                return uint16_t(1u << bit);
        reader.RaiseError("eIA_GameEntity", __LINE__, "invalid volume able");
    }

    bool m_enable = true;
    uint16_t m_mask = 0;
};

class eAction_CurrentVolume : public eAction_Volume
{
public:
    void Execute(eInfo& info) override
    {
        // The volume field counts only while its bit is set, so both are tested before the pointer
        // is used.
        if (info.Has(eInfo::BitVolume) && info.volume)
            Switch(*info.volume);
    }
};

// Applies the switch to the volumes of the entity that carry all the given tags, or to all of its
// volumes when no tags were given.
class eAction_Volumes : public eAction_Volume
{
public:
    void Execute(eInfo& info) override
    {
        if (!info.entity)
            return;
        for (const std::unique_ptr<Entity::eVolume>& volume : info.entity->GetVolumes().Items())
            if (m_tags.IsEmpty() || HasTags(*volume, m_tags))
                Switch(*volume);
    }
    void Load(eSDLReader& reader) override
    {
        // The tags stand before the enable/disable word in the script, so they have to be read
        // before the base class looks for that word.
        m_tags = ReadOptionalTags(reader);
        eAction_Volume::Load(reader);
    }

private:
    eTags m_tags;
};

// ---- state

class eAction_Inactive : public eAction
{
public:
    void Execute(eInfo& info) override
    {
        if (info.entity)
            info.entity->SetInactive(m_inactive);
    }
    void Load(eSDLReader& reader) override { m_inactive = reader.ReadOptionalBool(); }

private:
    bool m_inactive = true;
};

// Fades the entity out in steps of the handler's calls, then destroys it.
class eAction_Hide : public eAction
{
public:
    void Execute(eInfo& info) override
    {
        eGameEntity* entity = info.entity;
        if (!entity || entity->IsDead())
            return;
        // Full opacity is set at the start, so the fade runs from 255 whatever the entity showed
        // before. The first step is queued with no delay and Resume carries on from there.
        entity->SetStoredOpacityMode(1);
        entity->SetOpacity(255);
        HandlerOf(*entity).AddCall(this, nullptr, 0.0f, eTag::Empty());
    }

    void Resume(eInfo& info) override
    {
        eGameEntity* entity = info.entity;
        if (!entity || entity->IsDead())
            return;
        // Reaching 0 and destroying are separate calls: the step that brings the opacity to 0
        // still queues one more, and that one ends here. The entity thus stays fully transparent
        // for one step before it goes.
        if (entity->GetOpacity() == 0) {
            // Nothing of the entity is touched after this.
            entity->Destroy(0);
            return;
        }
        const Step step = StepFor(m_time);
        const int opacity = int(entity->GetOpacity()) - step.amount;
        // Clamped before the cast, because a negative value would wrap in uint8_t and make the
        // entity visible again: 3 - 12 = -9 would become 247.
        entity->SetOpacity(uint8_t(opacity > 0 ? opacity : 0));
        HandlerOf(*entity).AddCall(this, nullptr, step.seconds, eTag::Empty());
    }

    void Load(eSDLReader& reader) override
    {
        if (reader.Peek(SDL::kNumber))
            m_time = reader.ReadFloat();
    }

    // What one call of the fade does: how much opacity it takes away and how long to wait until
    // the next call.
    struct Step
    {
        int amount;
        float seconds;
    };
    // At least 1 a step: from 25.6 s on, 256 / steps would be 0 and the
    // entity would never go.
    static Step StepFor(float time)
    {
        // Above 1.6 s the steps are 0.1 s apart and their size varies: 2 s gives 20 steps of 256 /
        // 20 = 12. Up to 1.6 s the size is fixed at 16 and the interval varies: 0.8 s gives a step
        // every 0.05 s. The first branch is entered with roughly 16 tenths or more, so the divisor
        // cannot be 0.
        if (time / 16.0f > 0.1f) {
            const float tenths = time * 10.0f;
            const int steps = tenths >= 256.0f ? 256 : int(tenths);
            return {256 / steps, 0.1f};
        }
        return {256 / 16, time / 16.0f};
    }

private:
    float m_time = 2.0f;
};

class eAction_Land : public eAction
{
public:
    void Execute(eInfo& info) override
    {
        Entity::eLandExtender* land = Entity::eLandExtender::OfEntity(info.entity);
        // An extender already in the wanted state is left alone, so Refresh runs on a real change
        // and not on each repeat of the action.
        if (!land || land->IsOn() == m_on)
            return;
        land->SetOn(m_on);
        land->Refresh();
    }
    void Load(eSDLReader& reader) override
    {
        const std::string word = reader.ReadIdentifier(true);
        if (word == "on")
            m_on = true;
        else if (word == "off")
            m_on = false;
        else
            reader.RaiseError("eIA_GameEntity", __LINE__, "invalid parameter");
    }

private:
    bool m_on = true;
};

class eAction_Signal : public eAction
{
public:
    void Execute(eInfo& info) override
    {
        if (info.entity)
            m_signal.Emit(info.entity, info.entity->GetPosition(), nullptr);
    }
    void Load(eSDLReader& reader) override { m_signal.Read(reader); }

private:
    Scene::eSignal m_signal;
};

class eAction_KickEntityManager : public eAction
{
public:
    void Execute(eInfo&) override {}
};

class eAction_UpdateVisibilityPatch : public eAction
{
public:
    void Execute(eInfo& info) override
    {
        if (!info.entity)
            return;
        // The patch has to exist before it can be updated, so the order of these two calls
        // matters.
        info.entity->EnsureVisibilityPatch();
        info.entity->UpdateVisibilityPatch(true);
    }
};

class eAction_RemoveGrass : public eAction
{
public:
    void Execute(eInfo& info) override
    {
        // The circle lies in the XY plane, so the height of the entity plays no part in which
        // grass is removed.
        if (info.entity)
            Scene::Grass::RemoveGrass(eBoundingCircle2(info.entity->GetPosition().XY(), m_radius));
    }
    void Load(eSDLReader& reader) override { m_radius = reader.ReadFloat() * kUnitsPerMetre; }

private:
    float m_radius = 0.0f;
};

class eAction_ChangeObstacle : public eAction
{
public:
    void Execute(eInfo& info) override
    {
        // The obstacle name is optional in the script. Without one the tag stays empty and the
        // entity keeps the obstacle it has.
        if (info.entity && !m_obstacle.IsEmpty())
            info.entity->SetObstacle(m_obstacle);
    }
    void Load(eSDLReader& reader) override
    {
        if (reader.Peek(SDL::kString))
            m_obstacle = eTag(reader.ReadString());
    }

private:
    eTag m_obstacle;
};

class eAction_Tags : public eAction
{
public:
    void Execute(eInfo& info) override
    {
        if (!info.entity)
            return;
        // Works on a copy and hands the finished set back through SetTags, so the entity sees one
        // change rather than one for each tag.
        eTags tags = info.entity->GetTags();
        if (m_add)
            tags.AddAll(m_tags);
        else
            tags.RemoveAll(m_tags);
        info.entity->SetTags(tags);
    }
    void Load(eSDLReader& reader) override
    {
        const std::string word = reader.ReadIdentifier(true);
        if (word == "add")
            m_add = true;
        else if (word == "remove")
            m_add = false;
        else
            reader.RaiseError("eIA_GameEntity", __LINE__, "Invalid tag operation");
        m_tags = ReadOptionalTags(reader);
    }

private:
    eTags m_tags;
    bool m_add = true;
};

// Switches or rebuilds the areas of the entity. Tags narrow enabling and disabling to matching
// zones; rebuilding concerns all areas and takes no tags.
class eAction_Area : public eAction
{
public:
    enum eMode : int { ModeNone = 0, ModeEnable = 1, ModeDisable = 2, ModeRebuild = 3 };

    void Execute(eInfo& info) override
    {
        eGameEntity* entity = info.entity;
        if (!entity)
            return;
        if (m_mode == ModeRebuild)
            entity->RebuildAreas();
        else if (!m_tags.IsEmpty())
            entity->SetZonesActiveByTags(m_tags, m_mode == ModeEnable);
        else
            entity->SetZonesActive(m_mode == ModeEnable);
    }
    void Load(eSDLReader& reader) override
    {
        const std::string word = reader.ReadIdentifier(true);
        if (word == "enable")
            m_mode = ModeEnable;
        else if (word == "disable")
            m_mode = ModeDisable;
        else if (word == "rebuild")
            m_mode = ModeRebuild;
        else
            reader.RaiseError("eIA_GameEntity", __LINE__, "Invalid area action");
        // Nothing is read after "rebuild", so a tag string there is not consumed by this action.
        if (m_mode != ModeRebuild)
            m_tags = ReadOptionalTags(reader);
    }

private:
    int m_mode = ModeNone;
    eTags m_tags;
};

// Remembers who is behind the current damage as the heater of the entity's burning state. A later
// "stat_notify" with "burned" takes its responsible party from there, when the original cause is
// no longer the current one.
class eAction_SetHeater : public eAction
{
public:
    void Execute(eInfo& info) override
    {
        const Scene::Stats::eCause& current = Scene::Stats::CurrentCause();
        // Without a current cause there is no party to record, and the heater noted earlier is
        // kept.
        if (!info.entity || current.kind == Scene::Stats::DamageNone)
            return;
        if (Entity::eBurning* burning = Entity::eBurning::OfEntity(info.entity, true))
            burning->heater = current.party;
    }
};

// Reports that an actor was lost or has left. Entities that are not actors are ignored, so the
// action does no harm in a list shared with other kinds.
class eAction_StatNotify : public eAction
{
public:
    void Execute(eInfo& info) override
    {
        eGameEntity* actor = info.entity;
        if (!actor || !(actor->GetKind() & eEntity::KindActor))
            return;
        // A "leave" report carries the entity and the time but no cause, so it is built by hand
        // and sent before any cause is looked at.
        if (m_event == Scene::Stats::EventNotification) {
            Scene::Stats::eEvent event;
            event.type = Scene::Stats::EventNotification;
            event.time = ::GetGameTime();
            event.entity = actor;
            Scene::Stats::Notify(event);
            return;
        }
        Scene::Stats::eCause cause;
        // A copy, because the fire case below changes party and kind, and the current cause must
        // stay as it is for whoever reads it next.
        cause.Assign(Scene::Stats::CurrentCause());
        if (m_causeKind == Scene::Stats::DamageFire) {
            // Death by fire is charged to the heater noted on the burning state. If there is no
            // such state, the party of the current cause remains, and the kind becomes fire either
            // way.
            if (Entity::eBurning* burning = Entity::eBurning::OfEntity(actor, true))
                cause.party.Assign(burning->heater);
            cause.kind = Scene::Stats::DamageFire;
        }
        Scene::Stats::eEvent event = Scene::Stats::eEvent::FromCause(Scene::Stats::EventCasualty, actor, cause);
        Scene::Stats::Notify(event);
    }
    void Load(eSDLReader& reader) override
    {
        const std::string word = reader.ReadIdentifier(true);
        if (word == "die" || word == "break")
            m_event = Scene::Stats::EventCasualty;
        else if (word == "leave")
            m_event = Scene::Stats::EventNotification;
        else
            reader.RaiseError("eIA_GameEntity", __LINE__, "invalid parameter");
        // The reason is optional. Without it m_causeKind stays DamageNone and the casualty is
        // reported with the current cause unchanged.
        if (!reader.Peek(SDL::kIdentifier))
            return;
        if (reader.ReadIdentifier(true) != "burned")
            reader.RaiseError("eIA_GameEntity", __LINE__, "invalid parameter");
        m_causeKind = Scene::Stats::DamageFire;
    }

private:
    int32_t m_event = Scene::Stats::EventCasualty;
    int32_t m_causeKind = Scene::Stats::DamageNone;
};

// Breaks the window of a building that is nearest to the entity. The building is expected as the
// effector of the event, and the breaking itself is left to the building's own "break_window"
// handling.
class eAction_BreakWindowInHole : public eAction
{
public:
    void Execute(eInfo& info) override
    {
        eGameEntity* building = info.Has(eInfo::BitEffector) ? info.effector : nullptr;
        if (!info.entity || !building)
            return;
        const Vector3 from = info.entity->GetPosition();
        Entity::eVolume* nearest = nullptr;
        float best = 0.0f;
        for (const std::unique_ptr<Entity::eVolume>& volume : building->GetVolumes().Items()) {
            if (!volume->HasFlag(Entity::eVolume::AbleWindow))
                continue;
            // The world matrix is brought up to date first, since the distance on the next line is
            // measured from its translation.
            volume->UpdateWorldTransform();
            const float distance = (volume->GetWorldMatrix().T - from).LengthSq();
            // Squared lengths order the same way as lengths and spare the root: windows 60 and 40
            // units away compare as 3600 and 1600. The first window is taken whatever its
            // distance, so the starting value of best is never compared, and on a tie the earlier
            // window stays.
            if (!nearest || distance < best) {
                nearest = volume.get();
                best = distance;
            }
        }
        if (!nearest)
            return;
        // A fresh info for the building, so the event runs on the building with the chosen window
        // as its volume and carries nothing over from the event that led here.
        eInfo window(building);
        window.SetVolume(nearest);
        window.RaiseMappedEvent("break_window");
    }
};

// ---- iterating

class eAction_ForEachLink : public eComplexAction
{
public:
    void Execute(eInfo& info) override
    {
        eGameEntity* owner = info.entity;
        if (!owner)
            return;
        // Held: the list may destroy or empty the owner's places as it runs.
        eRefPtr<eGameEntity> hold(owner);
        eRefPtr<Entity::ePlacer> placer(&owner->GetPlacer());
        // Size and owner are checked again on each pass, because the list that ran for one
        // occupant may have changed the places or killed the owner.
        for (size_t i = 0; i < placer->GetPlaces().size() && !owner->IsDead(); ++i) {
            eGameEntity* occupant = placer->GetPlaces()[i].occupant.Get();
            if (!occupant)
                continue;
            // Each occupant gets its own copy, so whatever the list changes in the info does not
            // reach the next occupant or the caller.
            eInfo copy(info);
            copy.entity = occupant;
            eComplexAction::Execute(copy);
        }
    }
};

// Runs the list on the occupant of one named place. An unknown or empty place means that nothing
// runs.
class eAction_WithLinkedEntity : public eComplexAction
{
public:
    void Execute(eInfo& info) override
    {
        if (!info.entity)
            return;
        const Entity::ePlacer& placer = info.entity->GetPlacer();
        const int index = placer.FindPlaceIndex(m_place);
        if (index < 0 || size_t(index) >= placer.GetPlaces().size())
            return;
        eGameEntity* occupant = placer.GetPlaces()[size_t(index)].occupant.Get();
        if (!occupant)
            return;
        eInfo copy(info);
        copy.entity = occupant;
        eComplexAction::Execute(copy);
    }
    void Load(eSDLReader& reader) override
    {
        // The place name precedes the action list in the script, so it is read before the base
        // class loads the list.
        m_place = eTag(reader.ReadString());
        eComplexAction::Load(reader);
    }

private:
    eTag m_place;
};

// The bone the entity's body hangs on: the top bone of its skeleton (the
// skeleton itself holds the bone tree a definition loads).
bool IsFirstBone(const eGameEntity& entity, const eBone* bone)
{
    // Both the skeleton itself and its first child count as the top, so a volume hung on either is
    // treated as belonging to the whole body and not to a limb.
    eSkeleton* skeleton = entity.GetSkeleton();
    if (!skeleton)
        return false;
    const std::vector<eBone*>& top = skeleton->GetChildren();
    return bone == static_cast<const eBone*>(skeleton) || (!top.empty() && bone == top.front());
}

// Handles the matching volumes one after another, with a delay between them. Execute fixes the
// order and stores it on the entity; Resume handles one volume and queues itself for the next. The
// progress lives in the handler and not in this object, so the action can run on several entities
// at once.
class eAction_ForEachVolume : public eComplexAction
{
public:
    // The progress of one run on one entity: the volumes, nearest first, and
    // the position of the one handled last.
    struct eVolumesQueue
    {
        static const char* KindName() { return "volumes_queue"; }
        void Load(eSDLReader& reader)
        {
            index = reader.ReadInteger();
            // -1 means that no volume has been handled yet. Anything lower would still be negative
            // after Resume adds 1 and would turn into a huge position in names. Values that are
            // too high need no check here, as Resume takes them for a finished run.
            if (index < -1)
                reader.RaiseError("eIA_GameEntity", __LINE__,
                                  (Core::format("volumes_queue: index %1% is below -1") % index).str());
            names.clear();
            while (reader.Peek(SDL::kString))
                names.emplace_back(reader.ReadString());
        }
        // The index comes first and the names follow, in the order in which Load expects them.
        void Save(eSDLWriter& writer)
        {
            writer.WriteInteger(index);
            for (const eTag& name : names)
                writer.WriteString(name.Str());
        }

        std::vector<eTag> names;
        int32_t index = -1;
    };

    void Execute(eInfo& info) override
    {
        eGameEntity* entity = info.entity;
        if (!entity)
            return;
        struct eSelected
        {
            Entity::eVolume* volume;
            float distance;
        };
        std::vector<eSelected> selected;
        for (const std::unique_ptr<Entity::eVolume>& volume : entity->GetVolumes().Items())
            if (m_tag.IsEmpty() || HasTag(*volume, m_tag))
                selected.push_back({volume.get(), 0.0f});
        // With nothing to handle, no queue is stored and no call is made.
        if (selected.empty())
            return;
        // From the event's volume; an event without one sorts from the entity.
        Vector3 from = entity->GetPosition();
        if (info.Has(eInfo::BitVolume) && info.volume) {
            info.volume->UpdateWorldTransform();
            from = info.volume->GetWorldMatrix().T;
        }
        for (eSelected& item : selected) {
            // Each matrix is refreshed before use, so that all distances are measured on current
            // positions.
            item.volume->UpdateWorldTransform();
            item.distance = (item.volume->GetWorldMatrix().T - from).LengthSq();
        }
        // A stable sort keeps volumes at equal distance in the order in which the entity lists
        // them, so the result is the same on each run.
        std::stable_sort(selected.begin(), selected.end(),
                         [](const eSelected& a, const eSelected& b) { return a.distance < b.distance; });
        // Names are stored instead of pointers: they can be written to a saved game, and a volume
        // that disappears between two steps is simply not found later.
        auto* queue = new eVolumesQueue();
        for (const eSelected& item : selected)
            queue->names.push_back(item.volume->GetName());
        // Stored under this action as the key, which is how Resume finds it again. It must be in
        // place before Resume is called on the next line, which handles the nearest volume at
        // once.
        DataStorage::Store(HandlerOf(*entity), this, queue);
        Resume(info);
    }

    void Resume(eInfo& info) override
    {
        eGameEntity* entity = info.entity;
        if (!entity || entity->IsDead())
            return;
        eEntityHandler& handler = HandlerOf(*entity);
        // A save may pair this action with an item of another kind: lost too.
        auto* item = dynamic_cast<DataStorage::eDataSingle<eVolumesQueue>*>(handler.Get(this));
        if (!item) {
            Core::LogWarning("eIA_GameEntity", __LINE__, "ForEachVolume data lost");
            return;
        }
        eVolumesQueue& queue = *item->GetValue();
        // Widened to 64 bits because a loaded index may be as high as 2147483647, where adding 1
        // in 32 bits would overflow. For three names the index goes -1, 0, 1, 2; the fourth call
        // finds 3 >= 3, removes the data and queues nothing more.
        if (int64_t(queue.index) + 1 >= int64_t(queue.names.size())) {
            handler.Remove(this);
            return;
        }
        // Advanced before the list runs, so that the stored progress already counts this volume
        // and the queue need not be touched afterwards.
        ++queue.index;
        // The list may run this action again and replace the queue.
        const eTag name = queue.names[size_t(queue.index)];
        // A volume that no longer exists is skipped, and the run goes on with the next name after
        // the usual delay.
        if (Entity::eVolume* volume = entity->GetVolumes().FindByName(name)) {
            eInfo copy(info);
            copy.SetVolume(volume);
            eBone* bone = volume->GetBone();
            // A volume on a limb reports the bone's position, with the bone's X axis as the
            // normal. For one on the body's top bone or on no bone, the volume's own position is
            // used and the normal stays as the event gave it.
            if (bone && !IsFirstBone(*entity, bone)) {
                copy.SetPosition(bone->GetWorldPosition());
                copy.SetNormal(bone->GetWorldMatrix().X);
            } else {
                volume->UpdateWorldTransform();
                copy.SetPosition(volume->GetWorldMatrix().T);
            }
            eRefPtr<eGameEntity> hold(entity);
            eComplexAction::Execute(copy);
            // A list that killed the entity ends the run: no further call is queued on it.
            if (entity->IsDead())
                return;
        }
        // The delay is drawn anew for each step, so the gaps between volumes can differ within one
        // run.
        HandlerOf(*entity).AddCall(this, nullptr, m_delay.Draw(), eTag::Empty());
    }

    void Load(eSDLReader& reader) override
    {
        // Tag and delay are both optional and are told apart by token type, but the tag must come
        // first and the action list last.
        if (reader.Peek(SDL::kString))
            m_tag = eTag(reader.ReadString());
        if (reader.Peek(SDL::kNumber))
            m_delay.Read(reader);
        eComplexAction::Load(reader);
    }

private:
    eTag m_tag;
    eFloatSpread m_delay;
};

// Links each script word to the class that implements it. An action class without a row here
// cannot be reached from scripts, and changing a word breaks the scripts that use it.
ActionRegistration g_rows[] = {
    {"volume", &MakeAction<eAction_CurrentVolume>},
    {"inactive", &MakeAction<eAction_Inactive>},
    {"volumes", &MakeAction<eAction_Volumes>},
    {"area", &MakeAction<eAction_Area>},
    {"hide", &MakeAction<eAction_Hide>},
    {"update_visibility_patch", &MakeAction<eAction_UpdateVisibilityPatch>},
    {"set_heater", &MakeAction<eAction_SetHeater>},
    {"tags", &MakeAction<eAction_Tags>},
    {"change_obstacle", &MakeAction<eAction_ChangeObstacle>},
    {"stat_notify", &MakeAction<eAction_StatNotify>},
    {"for_each_link", &MakeAction<eAction_ForEachLink>},
    {"for_each_volume", &MakeAction<eAction_ForEachVolume>},
    {"land", &MakeAction<eAction_Land>},
    {"kick_entity_manager", &MakeAction<eAction_KickEntityManager>},
    {"signal", &MakeAction<eAction_Signal>},
    {"remove_grass", &MakeAction<eAction_RemoveGrass>},
    {"with_linked_entity", &MakeAction<eAction_WithLinkedEntity>},
    {"break_window_in_hole", &MakeAction<eAction_BreakWindowInHole>},
};

} // namespace

// An entity is hiding while a call of the hide action is queued on it. This works because Execute
// and each fading step queue the next call. The handler is looked up without creating one, so
// asking does not alter the entity.
bool IsHiding(const eGameEntity& entity)
{
    const eEntityHandler* handler = entity.GetInteraction();
    if (!handler)
        return false;
    for (const eEntityHandler::eCall& call : handler->Calls())
        if (dynamic_cast<const eAction_Hide*>(call.action))
            return true;
    return false;
}

void RegisterGameEntityStateActions()
{
    for (ActionRegistration& row : g_rows)
        RegisterAction(row);
    // The progress data of "for_each_volume" is registered together with the actions, so its kind
    // is known by name when saved data is read.
    DataStorage::RegisterKind<eAction_ForEachVolume::eVolumesQueue>();
}

} // namespace Interaction
