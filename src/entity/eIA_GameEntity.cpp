// The damage-dealing game-entity actions: "blastwave" sets off a blast wave
// at the entity (or the event's position, or a bone), "explode_inventory"
// blows up the explosives the entity carries, sized by the table of rows the
// action holds, and spawns the row's debris and a "shockwave".
#include "entity/eInteraction.h"

#include "core/XRnd.h"
#include "core/eErrors.h"
#include "data/eSDLReader.h"
#include "entity/eBurning.h"
#include "entity/eDamageEffectDesc.h"
#include "entity/eEntityServices.h"
#include "entity/eGameEntity.h"
#include "entity/eInteractionInfo.h"
#include "entity/eSkeleton.h"
#include "entity/eStatsCause.h"
#include "io/eResourceName.h"

#include <vector>

namespace Interaction {

namespace {

constexpr float kUnitsPerMetre = 20.0f;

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
            // Only the party is taken from the burning; the other fields keep their defaults.
            cause.party.Assign(burning->igniter);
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
        // The words may come in any order, and both radii are given in metres: an r0 of 2 becomes
        // 40 units.
        while (reader.Peek(SDL::kIdentifier) || reader.Peek(SDL::kKeyword)) {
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
                m_offset.x = reader.ReadFloat();
                m_offset.y = reader.ReadFloat();
                m_offset.z = reader.ReadFloat();
            } else if (word == "position")
                m_usePosition = true;
            else
                reader.RaiseError("eIA_GameEntity", __LINE__, "invalid parameter");
        }
        // The check waits until all words are read, since their order is free. With r0 at 5 and r1
        // at 3, that is 100 and 60 units, r1 is raised to 100.
        if (m_desc.r0 > m_desc.r1)
            m_desc.r1 = m_desc.r0;
    }

    void Execute(eInfo& info) override
    {
        eGameEntity* entity = info.entity;
        if (!entity)
            return;
        // The event's position counts only when the action asks for it and the event has one;
        // otherwise the entity's own position is used.
        Vector3 point = m_usePosition && info.Has(eInfo::BitPosition) ? info.position : entity->GetPosition();
        point += m_offset;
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

class eAction_ExplodeInventory : public eAction
{
public:
    // A row covers contents above the previous row's amount and up to its own. Its radius is used
    // as read, without the conversion from metres.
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
            // Equal amounts are refused as well. Execute takes the first row that is large enough,
            // so it depends on rising amounts.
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
        // The number is drawn before the content is tested, so the random sequence advances by one
        // step even when nothing explodes.
        const uint32_t r = XRnd::Current().Step();
        // For r below 2^24 the factor runs from 0.4 up to just under 0.9. With a content of 10 and
        // r at 8388608, b is 6.5.
        const float b = content * (0.4f + float(r) * 0.5f / 16777216.0f);
        // Written this way round, the test also stops on a value that is not a number.
        if (!(b > 0.1f))
            return;
        if (XRnd::IsSyncedCurrent())
            XRndTagRing::Record("rnd:intr.aei.do");
        float previous = 0.0f;
        for (const eRow& row : m_rows) {
            if (b <= row.amount) {
                const float r1 = previous + (row.radius - previous) * row.amount / b;
                Damage::eEffectDescBlastwave desc;
                desc.energy = b;
                desc.r1 = r1;
                desc.r0 = r1 * 0.5f;
                const Vector3 at = entity->GetPosition();
                desc.Apply(at, Vector3(0.0f, 0.0f, 1.0f), BuildCause(entity, false));
                auto* spawn = Entity::EntityServices().spawnEntity;
                // The blast has already been applied, so without a spawn service only the debris
                // and the shockwave are left out.
                if (spawn) {
                    spawn(row.definition, at, Vector3(1.0f, 0.0f, 0.0f));
                    std::string shockwave = "shockwave";
                    IO::NormalizePath(shockwave);
                    spawn(shockwave, at, Vector3(1.0f, 0.0f, 0.0f));
                }
                return;
            }
            // The next row starts from the radius of the one passed over. If b is above the last
            // amount, the loop ends and nothing is set off.
            previous = row.radius;
        }
    }

    const std::vector<eRow>& GetRows() const { return m_rows; }

private:
    std::vector<eRow> m_rows;
};

template <class T> eAction* MakeAction()
{
    // The caller receives a plain owning pointer. The template gives each action a function whose
    // address fits the table below.
    return new T();
}

ActionRegistration g_rows[] = {
    {"blastwave", &MakeAction<eAction_Blastwave>},
    {"explode_inventory", &MakeAction<eAction_ExplodeInventory>},
};

} // namespace

eActionServices& ActionServices()
{
    // The reference can be written to, which is how the explosiveContent function gets filled in.
    return g_actionServices;
}

float ExplosiveContent(const eGameEntity& entity)
{
    // While no function is set the content is 0, and "explode_inventory" then stops at its 0.1
    // limit.
    return g_actionServices.explosiveContent ? g_actionServices.explosiveContent(entity) : 0.0f;
}

void RegisterGameEntityActions()
{
    for (ActionRegistration& row : g_rows)
        RegisterAction(row);
}

} // namespace Interaction
