// The damage-dealing game-entity actions: "blastwave" sets off a blast wave
// at the entity (or the event's position, or a bone), "fire" starts a fire
// at it (or at one of its volumes), "burn" sets the entity itself burning,
// feeds its flames or puts it out, "explode_inventory" blows up the
// explosives the entity carries, sized by the table of rows the action
// holds, and spawns the row's debris and a "shockwave".
#include "entity/interaction/eInteraction.h"

#include "core/XRnd.h"
#include "core/eErrors.h"
#include "core/eFloatSpread.h"
#include "core/eQuantControl.h"
#include "data/eSDLReader.h"
#include "entity/extenders/eBurning.h"
#include "entity/interaction/eDamageEffectDesc.h"
#include "entity/eEntityServices.h"
#include "entity/eGameEntity.h"
#include "entity/interaction/eInteractionInfo.h"
#include "entity/eSkeleton.h"
#include "entity/eStatsCause.h"
#include "entity/eVolume.h"
#include "geometry/trace/eTraceVolume.h"
#include "io/eResourceName.h"

#include <cmath>
#include <vector>

namespace Interaction {

namespace {

constexpr float kUnitsPerMetre = 20.0f;

// One table shared by the actions here and filled from outside through ActionServices(). Its hooks
// may be null, so both readers in this file test a hook before calling it.
eActionServices g_actionServices;

// The scene's current cause, else (for "blastwave") the one the entity's
// burning holds, else the entity itself as the attacker.
Scene::Stats::eCause BuildCause(eGameEntity* entity, bool fromBurning)
{
    Scene::Stats::eCause cause;
    if (Scene::Stats::CurrentCause().kind != Scene::Stats::DamageNone) {
        cause.Assign(Scene::Stats::CurrentCause());
        return cause;
    }
    if (fromBurning)
        if (Entity::eBurning* burning = Entity::eBurning::OfEntity(entity, false)) {
            // Only the party is filled in; the other fields keep what the constructor gave them.
            // An entity without burning falls through to SetAttacker instead.
            cause.party = burning->heater;
            return cause;
        }
    cause.SetAttacker(entity);
    return cause;
}

class eAction_Blastwave : public eAction
{
public:
    void Load(eSDLReader& reader) override
    {
        // Peek consumes nothing, so the loop stops at the first token that is no word and leaves
        // it for the caller.
        while (NextIsWord(reader)) {
            const std::string word = reader.ReadIdentifier(true);
            if (word == "c4")
                m_desc.energy = reader.ReadFloat();
            else if (word == "r0")
                m_desc.r0 = reader.ReadFloat() * kUnitsPerMetre;
            else if (word == "r1")
                m_desc.r1 = reader.ReadFloat() * kUnitsPerMetre;
            else if (word == "bone")
                m_bone = eTag(reader.ReadString());
            else if (word == "offset") {
                // Unlike r0 and r1, the offset is not multiplied by kUnitsPerMetre: "offset 0 0
                // 20" moves the point one metre along z.
                m_offset.x = reader.ReadFloat();
                m_offset.y = reader.ReadFloat();
                m_offset.z = reader.ReadFloat();
            } else if (word == "position")
                m_usePosition = true;
            else
                reader.RaiseError("eIA_GameEntity", __LINE__, "invalid parameter");
        }
        // Runs after the whole word list, so the order of r0 and r1 in the data does not matter.
        // It keeps r1 from being smaller than r0: "r0 3" alone gives r0 = 60 and raises r1 from 0
        // to 60.
        if (m_desc.r0 > m_desc.r1)
            m_desc.r1 = m_desc.r0;
    }

    void Execute(eInfo& info) override
    {
        eGameEntity* entity = info.entity;
        if (!entity)
            return;
        Vector3 point = m_usePosition && info.Has(eInfo::BitPosition) ? info.position : entity->GetPosition();
        point += m_offset;
        // A bone that is found replaces the point worked out so far, the event's position
        // included. The offset then goes through the bone's matrix and so turns with the bone,
        // where above it was added along the world axes. With no skeleton or no such bone the
        // earlier point stands.
        if (!m_bone.IsEmpty())
            if (eSkeleton* skeleton = entity->GetSkeleton())
                if (eBone* bone = skeleton->FindBone(m_bone))
                    point = bone->GetWorldMatrix().TransformPoint(m_offset);
        m_desc.Apply(point, Vector3(0.0f, 0.0f, 1.0f), BuildCause(entity, true));
    }

    const Damage::eEffectDescBlastwave& GetDesc() const { return m_desc; }

private:
    Damage::eEffectDescBlastwave m_desc;
    eTag m_bone;
    bool m_usePosition = false;
    Vector3 m_offset;
};

// The cause an item lying in the world keeps, else the one its burning
// holds, else none.
Scene::Stats::eCause FireCause(eGameEntity* entity)
{
    Scene::Stats::eCause cause;
    if (g_actionServices.itemCause)
        if (const Scene::Stats::eCause* own = g_actionServices.itemCause(*entity)) {
            cause.Assign(*own);
            return cause;
        }
    if (Entity::eBurning* burning = Entity::eBurning::OfEntity(entity, false))
        cause.party = burning->heater;
    return cause;
}

class eAction_Fire : public eAction
{
public:
    void Load(eSDLReader& reader) override
    {
        while (NextIsWord(reader)) {
            const std::string word = reader.ReadIdentifier(true);
            if (word == "radius")
                m_desc.radius = reader.ReadFloat() * kUnitsPerMetre;
            else if (word == "time")
                m_desc.timeMs = SecondsToMs(reader.ReadFloat());
            else if (word == "heating")
                m_desc.heating = reader.ReadFloat();
            else if (word == "effector")
                m_useEffector = true;
            else if (word == "volume")
                m_volume = eTag(reader.ReadString());
            else if (word == "follow")
                m_follow = true;
            else
                reader.RaiseError("eIA_GameEntity", __LINE__, "invalid parameter");
        }
    }

    void Execute(eInfo& info) override
    {
        eGameEntity* entity = info.entity;
        if (!entity)
            return;
        eGameEntity* target = m_useEffector && info.Has(eInfo::BitEffector) && info.effector ? info.effector : entity;
        const Scene::Stats::eCause cause = FireCause(entity);
        // Works on a copy because the radius and the followed entity are settled per execution.
        // Written into m_desc, the first target's size would be reused for every later one.
        Damage::eEffectDescFire desc(m_desc);
        if (m_follow)
            desc.follow = target;
        const Vector3 up(0.0f, 0.0f, 1.0f);
        if (m_volume.IsEmpty()) {
            // A radius of about zero means the data gave none, so the size of the target is taken.
            // With "effector" that is the effector's size, while the fire still starts at the
            // event's position or at the entity itself.
            if (std::fabs(desc.radius) < 0.00001f)
                desc.radius = target->GetSize();
            desc.Apply(info.Has(eInfo::BitPosition) ? info.position : entity->GetPosition(), up, cause);
            return;
        }
        Entity::eVolume* volume = entity->GetVolumes().FindByName(m_volume);
        if (!volume)
            return;
        if (std::fabs(desc.radius) < 0.00001f) {
            // 0.23873241 is 3 / (4 pi), and the power 0.33 stands in for the cube root. A volume
            // of 1000 cubic units gives 238.7 to the power 0.33, a radius of about 6.1. A volume
            // without a shape gives radius 0.
            const float cubic = volume->GetShape() ? volume->GetShape()->GetVolume() : 0.0f;
            // The radius of a ball of that volume, as the fire has always taken it.
            desc.radius = std::pow(cubic * 0.23873241f, 0.33f);
        }
        // Refresh has to come before the matrix is read, since the fire's position is taken from
        // that matrix.
        volume->Refresh();
        desc.Apply(volume->GetWorldMatrix().T, up, cause);
    }

private:
    Damage::eEffectDescFire m_desc;
    bool m_useEffector = false;
    eTag m_volume;
    bool m_follow = false;
};

class eAction_Burn : public eAction
{
public:
    enum eStop : uint8_t { StopNone = 0, StopPlain = 1, StopRetry = 2 };

    void Load(eSDLReader& reader) override
    {
        while (NextIsWord(reader)) {
            const std::string word = reader.ReadIdentifier(true);
            if (word == "volume") {
                // The name is optional. A bare "volume" puts off the choice until Execute, which
                // takes the volume named by the event.
                if (reader.Peek(SDL::kString))
                    m_volume = eTag(reader.ReadString());
                else
                    m_useEventVolume = true;
            } else if (word == "fx") {
                m_fx = eTag(reader.ReadString());
            } else if (word == "time") {
                m_time = eFloatSpread();
                m_time.Read(reader);
            } else if (word == "fake") {
                m_fake = true;
            } else if (word == "even_law") {
                m_evenLaw = 1;
            } else if (word == "first_volume") {
                m_firstVolume = true;
            } else if (word == "stop") {
                m_stop = StopPlain;
            } else if (word == "stop_retry") {
                m_stop = StopRetry;
            } else {
                reader.RaiseError("eIA_GameEntity", __LINE__, "Unknown burn parameter");
            }
        }
    }

    void Execute(eInfo& info) override
    {
        eGameEntity* entity = info.entity;
        if (!entity)
            return;
        Entity::eBurning* burning = Entity::eBurning::OfEntity(entity, true);
        if (!burning)
            return;
        // Stopping returns before the time is drawn, so a "stop" action uses no draw and its other
        // words have no effect.
        if (m_stop != StopNone) {
            // "stop_retry" forgets that the entity burned; "stop" keeps it.
            burning->Reset(m_stop == StopRetry);
            return;
        }
        // One draw serves both the flame item and SetOnFire, so they get the same time. It is made
        // even when no effect is named.
        const float seconds = m_time.Draw();
        if (!m_fx.IsEmpty()) {
            eTag volume = m_useEventVolume && info.Has(eInfo::BitVolume) ? info.volumeName : m_volume;
            const auto& volumes = entity->GetVolumes().Items();
            // "first_volume" overrides both the event's volume and the named one, but only if the
            // entity has volumes.
            if (m_firstVolume && !volumes.empty())
                volume = volumes.front()->GetName();
            const int32_t ms = SecondsToMs(seconds);
            // No volume name means a flame at a point. A name the entity lacks adds no flame at
            // all, yet the entity is still set on fire below unless "fake" is given.
            if (volume.IsEmpty()) {
                const Vector3 at = info.Has(eInfo::BitPosition) ? info.position : entity->GetPosition();
                const Vector3 normal = info.Has(eInfo::BitNormal) ? info.normal : Vector3(1.0f, 0.0f, 0.0f);
                burning->AddPointItem(at, normal, m_fx, ms);
            } else if (entity->GetVolumes().FindByName(volume)) {
                burning->AddVolumeItem(volume, m_fx, ms, m_evenLaw != 0);
            }
        }
        if (!m_fake)
            burning->SetOnFire(seconds);
    }

private:
    eTag m_volume;
    bool m_useEventVolume = false;
    bool m_firstVolume = false;
    uint8_t m_evenLaw = 0;
    eTag m_fx;
    eFloatSpread m_time{45.0f, 7.0f};
    bool m_fake = false;
    uint8_t m_stop = StopNone;
};

class eAction_ExplodeInventory : public eAction
{
public:
    struct eRow
    {
        float amount = 0.0f;
        std::string definition;
        float radius = 0.0f;
    };

    void Load(eSDLReader& reader) override
    {
        while (reader.Peek(SDL::kBlockStart)) {
            reader.ReadBlockStart();
            eRow row;
            row.amount = reader.ReadFloat();
            row.definition = reader.ReadString();
            IO::NormalizePath(row.definition);
            row.radius = reader.ReadFloat();
            reader.ReadBlockEnd();
            // Amounts must rise strictly, because Execute takes the first row that is large
            // enough. The negated test rejects equal amounts and also one that is not a number.
            if (!m_rows.empty() && !(row.amount > m_rows.back().amount))
                reader.RaiseError("eIA_GameEntity", __LINE__, "Items must be sorted by amount");
            m_rows.push_back(std::move(row));
        }
    }

    void Execute(eInfo& info) override
    {
        eGameEntity* entity = info.entity;
        if (!entity)
            return;
        const float content = ExplosiveContent(*entity);
        const uint32_t r = XRnd::Current().Step();
        // Step gives a value below 16777216, so between 0.4 and 0.9 of the content goes off.
        // Content 10 with r = 8388608 gives 10 * (0.4 + 0.25) = 6.5. The draw comes before the
        // threshold test, so an entity carrying nothing still uses one.
        const float b = content * (0.4f + float(r) * 0.5f / 16777216.0f);
        if (!(b > 0.1f))
            return;
        if (XRnd::IsSyncedCurrent())
            XRndTagRing::Record("rnd:intr.aei.do");
        float previous = 0.0f;
        // An amount above the last row's, or an empty table, matches nothing and the action ends
        // without a blast.
        for (const eRow& row : m_rows) {
            if (b <= row.amount) {
                const float r1 = previous + (row.radius - previous) * row.amount / b;
                Damage::eEffectDescBlastwave desc;
                desc.energy = b;
                desc.r1 = r1;
                desc.r0 = r1 * 0.5f;
                const Vector3 at = entity->GetPosition();
                desc.Apply(at, Vector3(0.0f, 0.0f, 1.0f), BuildCause(entity, false));
                // The blast has already been applied here; without a spawn hook only the debris
                // and the shockwave are left out.
                auto* spawn = Entity::EntityServices().spawnEntity;
                if (spawn) {
                    spawn(row.definition, at, Vector3(1.0f, 0.0f, 0.0f));
                    std::string shockwave = "shockwave";
                    IO::NormalizePath(shockwave);
                    spawn(shockwave, at, Vector3(1.0f, 0.0f, 0.0f));
                }
                return;
            }
            previous = row.radius;
        }
    }

    const std::vector<eRow>& GetRows() const { return m_rows; }

private:
    std::vector<eRow> m_rows;
};

template <class T> eAction* MakeAction()
{
    return new T();
}

// RegisterAction takes these rows by non-const reference, so they live at namespace scope and
// outlast the registering call.
ActionRegistration g_rows[] = {
    {"blastwave", &MakeAction<eAction_Blastwave>},
    {"fire", &MakeAction<eAction_Fire>},
    {"burn", &MakeAction<eAction_Burn>},
    {"explode_inventory", &MakeAction<eAction_ExplodeInventory>},
};

} // namespace

// Accepts keywords as well as identifiers, so a parameter that the reader classes as a keyword
// does not end the list early.
bool NextIsWord(eSDLReader& reader)
{
    return reader.Peek(SDL::kIdentifier) || reader.Peek(SDL::kKeyword);
}

eActionServices& ActionServices()
{
    return g_actionServices;
}

float ExplosiveContent(const eGameEntity& entity)
{
    // Without the hook the content is 0, which keeps "explode_inventory" under its 0.1 threshold.
    return g_actionServices.explosiveContent ? g_actionServices.explosiveContent(entity) : 0.0f;
}

// The physics rows (eIA_GameEntityPhysics.cpp).
void RegisterGameEntityPhysicsActions();

void RegisterGameEntityActions()
{
    RegisterGameEntityPhysicsActions();
    for (ActionRegistration& row : g_rows)
        RegisterAction(row);
}

} // namespace Interaction
