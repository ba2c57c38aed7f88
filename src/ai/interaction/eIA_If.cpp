// World and event conditions (what hit, where the entity is, how it moves,
// light and weather), and the one place every condition keyword is
// registered, in a fixed order the loaders rely on.
#include "ai/interaction/eIA_If.h"

#include "ai/interaction/eIA_IfConditions.h"
#include "ai/paths/ePP_Types.h"
#include "core/XRnd.h"
#include "core/eTags.h"
#include "data/eSDLReader.h"
#include "device/eUnits.h"
#include "entity/environment/eEnvironmentLight.h"
#include "entity/environment/eEnvironmentWeather.h"
#include "entity/extenders/eBurning.h"
#include "entity/eMaterials.h"
#include "entity/eSkeleton.h"
#include "entity/terrain/eTerritory.h"
#include "entity/terrain/eTerritoryTypes.h"
#include "entity/eVolume.h"
#include "scene/eScenePlayers.h"
#include "units/actor/eActor.h"
#include "units/actor/eActorComponent.h"
#include "units/inventory/eInventoryHolder.h"
#include "units/sensing/eSectorFog.h"
#include "units/inventory/eStuff.h"

#include <cmath>
#include <string>

namespace Interaction {

namespace {

// Passed with __LINE__ to RaiseError, so a script error can be traced to the Load that refused the
// token.
constexpr const char* kSource = "eIA_If";

// One shared set of callbacks, handed out by reference from ConditionServices(). Conditions read
// it when they are evaluated, not when they are loaded, so a callback set later still takes
// effect.
eConditionServices g_services;

// The volume member counts only while its bit is set. Folding a missing bit into null leaves the
// callers a single test to make.
Entity::eVolume* HitVolume(const eInfo& info)
{
    return info.Has(eInfo::BitVolume) ? info.volume : nullptr;
}

// The word "else" after a branch without actions belongs to the "if".
bool NextIsElse(eSDLReader& reader)
{
    if (!NextIsWord(reader))
        return false;
    // The comparison is finished before the token goes back, and the token goes back whatever the
    // answer, so the caller's next read starts at the same word.
    const bool isElse = reader.ReadIdentifier(true) == "else";
    reader.UngetToken();
    return isElse;
}

// Scripts give lengths in metres while positions are in world units. Altitude and water depth are
// converted once at load, so their evaluation compares world units directly.
float Metres(float value)
{
    return value * Units::UnitsPerMetre;
}

// ---- parameter bases

class eCondition_Value : public eCondition
{
public:
    // The test is strict and needs the data bit: with a threshold of 50, a value of 50 fails and
    // 50.5 passes, and an event without data fails whatever the threshold.
    bool Evaluate(const eInfo& info) const override { return info.Has(eInfo::BitData) && info.data > m_threshold; }
    void Load(eSDLReader& reader) override { m_threshold = reader.ReadFloat(); }

protected:
    float m_threshold = 0.0f;
};

// A speed read in km/h, kept in world units per millisecond.
class eCondition_VelocityBase : public eCondition
{
public:
    void Load(eSDLReader& reader) override { m_speed = reader.ReadFloat() * Units::KmhToSpeed; }

protected:
    float m_speed = 0.0f;
};

// Common ground of the two terrain conditions. The derived classes differ in which part of the
// terrain type they turn into a name before calling Matches.
class eCondition_Terrain : public eCondition_Named
{
protected:
    // The empty name matches nothing, not even ground without a type.
    bool Matches(const eTag& typeName) const { return !m_name.IsEmpty() && typeName == m_name; }
};

// Asks about the entity that caused the event. Without an effector it is false, without tags an
// effector is enough, and with tags the effector's generic must have every one of them among its
// props.
class eCondition_EffectorBase : public eCondition
{
public:
    bool Evaluate(const eInfo& info) const override
    {
        if (!info.Has(eInfo::BitEffector) || !info.effector)
            return false;
        if (m_tags.IsEmpty())
            return true;
        // An effector without a generic has no props to look in, so it fails as soon as the script
        // lists a tag.
        return info.effector->HasGeneric() && info.effector->GetGeneric().props.ContainsAll(m_tags);
    }
    void Load(eSDLReader& reader) override
    {
        // The string is optional. When the next token is something else it stays unread and m_tags
        // stays empty, which Evaluate takes as "whoever the effector is".
        if (reader.Peek(SDL::kString))
            m_tags.Parse(reader.ReadString(), ' ');
    }

protected:
    eTags m_tags;
};

// ---- the event and the entity's own state

class eCondition_Tagged : public eCondition_Named
{
public:
    bool Evaluate(const eInfo& info) const override { return info.entity && info.entity->GetTags().Contains(m_name); }
};

// Looks at the tags in the description of the volume that was hit, not at the entity's own tags as
// "tagged" does.
class eCondition_Volume : public eCondition_Named
{
public:
    bool Evaluate(const eInfo& info) const override
    {
        const Entity::eVolume* volume = HitVolume(info);
        return volume && volume->GetDescription() && volume->GetDescription()->tags.Contains(m_name);
    }
};

class eCondition_Material : public eCondition_Named
{
public:
    bool Evaluate(const eInfo& info) const override
    {
        const Entity::eVolume* volume = HitVolume(info);
        if (!volume || !volume->GetDescription())
            return false;
        // The description may name no material, in which case Get() yields null and the condition
        // is false.
        const Entity::eMaterial* material = volume->GetDescription()->material.Get();
        return material && material->name == m_name;
    }
};

// Tells how deep in the skeleton the hit volume's bone sits, so a script can treat outer parts
// differently from the hull without naming bones.
class eCondition_VolumeBoneLevel : public eCondition
{
public:
    bool Evaluate(const eInfo& info) const override
    {
        const Entity::eVolume* volume = HitVolume(info);
        const eBone* bone = volume ? volume->GetBone() : nullptr;
        // A hit without a volume, or on a volume without a bone, is false even for level 0.
        if (!bone)
            return false;
        int depth = 0;
        // Counting starts at the parent, so a root bone has depth 0. In a chain root, body,
        // turret, gun the gun has depth 3 and passes for levels up to 3.
        for (const eBone* at = bone->GetParent(); at; at = at->GetParent())
            ++depth;
        return depth >= m_level;
    }
    void Load(eSDLReader& reader) override { m_level = reader.ReadInteger(); }

private:
    int m_level = 0;
};

class eCondition_VolumeArmored : public eCondition
{
public:
    bool Evaluate(const eInfo& info) const override
    {
        const Entity::eVolume* volume = HitVolume(info);
        // Leaves at least one tag for the tags[0] below. An untagged volume counts as unarmored.
        if (!volume || !volume->GetDescription() || volume->GetDescription()->tags.IsEmpty())
            return false;
        // Armor is looked up for the entity under the volume's first tag; further tags have no
        // say. An absorb value of zero means no armor there.
        return Inventory::GetArmorPierceAbsorb(info.entity, volume->GetDescription()->tags[0]) > 0.0f;
    }
};

// The component comes from EventComponent: the one the event names, or else the one behind the hit
// volume. Its description may carry several names, and one match is enough.
class eCondition_Component : public eCondition_Named
{
public:
    bool Evaluate(const eInfo& info) const override
    {
        const Actor::eComponent* component = EventComponent(info);
        return component && component->description && component->description->names.Contains(m_name);
    }
};

// True when the entity's skeleton has the named bone. With the word "visible" after the name, the
// bone must also be shown at that moment.
class eCondition_Bone : public eCondition
{
public:
    bool Evaluate(const eInfo& info) const override
    {
        eSkeleton* skeleton = info.entity ? info.entity->GetSkeleton() : nullptr;
        const eBone* bone = skeleton ? skeleton->FindBone(m_name) : nullptr;
        return bone && (!m_visible || bone->IsVisible());
    }
    void Load(eSDLReader& reader) override
    {
        m_name = eTag(reader.ReadString());
        // The name may be the end of the condition. An "else" here belongs to the enclosing "if"
        // and must stay unread; another word has to be "visible".
        if (!NextIsWord(reader) || NextIsElse(reader))
            return;
        if (reader.ReadIdentifier(true) != "visible")
            reader.RaiseError(kSource, __LINE__, "unexpected token");
        m_visible = true;
    }

private:
    eTag m_name;
    bool m_visible = false;
};

// The event's item must have all the listed tags; the tags are written in one string and split at
// spaces.
class eCondition_Stuff : public eCondition
{
public:
    bool Evaluate(const eInfo& info) const override
    {
        return info.Has(eInfo::BitStuff) && info.stuff && info.stuff->allTags.ContainsAll(m_tags);
    }
    void Load(eSDLReader& reader) override { m_tags.Parse(reader.ReadString(), ' '); }

private:
    eTags m_tags;
};

// One step of the current generator, untagged.
class eCondition_Random : public eCondition
{
public:
    bool Evaluate(const eInfo&) const override
    {
        // Dividing by 2^24 turns a step of 4194304 into 0.25, which passes for a probability of
        // 0.3 but not for 0.25. Each evaluation advances the shared generator, even when the
        // probability is 0, so adding or reordering evaluations shifts the draws that follow.
        return float(XRnd::Current().Step()) / 16777216.0f < m_probability;
    }
    void Load(eSDLReader& reader) override { m_probability = reader.ReadFloat(); }

private:
    float m_probability = 0.0f;
};

// The move and turn events always carry their value.
class eCondition_MoveForward : public eCondition
{
public:
    // Zero is neither forward nor backward, since both tests are strict. The turn conditions are
    // aliases of this pair, so a positive value also reads as a left turn and a negative one as a
    // right turn.
    bool Evaluate(const eInfo& info) const override { return info.data > 0.0f; }
};
class eCondition_MoveBackward : public eCondition
{
public:
    bool Evaluate(const eInfo& info) const override { return info.data < 0.0f; }
};
using eCondition_TurnLeft = eCondition_MoveForward;
using eCondition_TurnRight = eCondition_MoveBackward;

using eCondition_MinEnergy = eCondition_Value;

class eCondition_MinMass : public eCondition_Value
{
public:
    bool Evaluate(const eInfo& info) const override
    {
        // Reuses the base's threshold but ignores the event's data. The load counts too: an entity
        // of 900 carrying 200 passes a threshold of 1000.
        return info.entity && info.entity->GetOwnMass() + info.entity->GetInventoryMass() > m_threshold;
    }
};

class eCondition_MinSpeed : public eCondition_VelocityBase
{
public:
    // The sign is dropped, so backward motion counts as much as forward. The event's value must be
    // in world units per millisecond, like m_speed.
    bool Evaluate(const eInfo& info) const override { return std::fabs(info.data) > m_speed; }
};

class eCondition_Burned : public eCondition
{
public:
    bool Evaluate(const eInfo& info) const override
    {
        // An entity without a burning extender gives null here and counts as not burned.
        const Entity::eBurning* burning = Entity::eBurning::OfEntity(info.entity, false);
        return burning && burning->IsBurned();
    }
};

using eCondition_Effector = eCondition_EffectorBase;

// A mine does not go off under its own side: the effector (or the actor
// towing it) must not be an ally of the mine's owner.
class eCondition_Mine_Effector : public eCondition_EffectorBase
{
public:
    bool Evaluate(const eInfo& info) const override
    {
        // The base applies the effector and tag tests first, so a script can limit a mine to
        // certain kinds of effector before sides are compared.
        if (!eCondition_EffectorBase::Evaluate(info))
            return false;
        // Sides are compared between a player and an actor, so an effector that is not an actor
        // does not set the mine off.
        eActor* effector = eActor::Cast(info.effector);
        if (!effector)
            return false;
        // The event's entity is the mine itself, and the side that matters is that of the player
        // who laid it.
        const int owner = MinerOf(*info.entity);
        const eActor* subject = effector;
        const Entity::ePlaceLink& link = effector->GetPlaceLink();
        // A towed gun is judged by whoever pulls it: with an allied truck in front the mine stays
        // quiet, whatever player the gun itself belongs to.
        if (link.GetKind() == Entity::ePlaceLink::KindTowed)
            subject = eActor::Cast(link.GetCarrier());
        // The owner's relation to the subject's own player, not the side it shows.
        return Scene::GetPlayerEntityRelation(owner, subject, true) != Scene::RelationAlly;
    }
};

// Decides whether the effector could drive over the entity, using the pathfinder's own profiles,
// obstacle kinds and costs, so the answer agrees with the routes those costs describe.
class eCondition_Can_Crush : public eCondition
{
public:
    bool Evaluate(const eInfo& info) const override
    {
        if (!info.Has(eInfo::BitEffector) || !info.entity)
            return false;
        const eActor* effector = eActor::Cast(info.effector);
        // A nonzero impregnability rules out crushing, whatever the obstacle costs say.
        if (!effector || info.entity->GetImpregnability() != 0)
            return false;
        const uint8_t type = effector->GetPatherId();
        const uint8_t obstacle = info.entity->GetObstacleId();
        const Pather::eObstacle* kind = Pather::GetObstacle(obstacle);
        // The profile id is checked against the count before it is used below to fetch a profile
        // and a cost.
        if (!kind || type >= Pather::GetProfileCount())
            return false;
        // Needs a flag on both sides: the mover must be a battle crusher and the obstacle
        // crushable in battle. The pair then wins even if the obstacle's ordinary cost is
        // impassable.
        if ((Pather::GetProfile(type)->flags & Pather::ProfileBattleCrusher) &&
            (kind->flags & Pather::ObstacleCrushInBattle))
            return true;
        // Otherwise a cost below the impassable mark means this mover can go through the obstacle.
        return kind->CostFor(type) < Pather::kImpassable;
    }
};

class eCondition_Name : public eCondition
{
public:
    bool Evaluate(const eInfo& info) const override { return info.Has(eInfo::BitName) && m_names.Contains(info.name); }
    void Load(eSDLReader& reader) override
    {
        // An "else" right behind the keyword must stay unread for the "if". The list is then empty
        // and no event name matches.
        if (!NextIsElse(reader))
            m_names.Read(reader);
    }

private:
    eTags m_names;
};

class eCondition_TerrainPP : public eCondition_Terrain
{
public:
    bool Evaluate(const eInfo& info) const override
    {
        // A terrain type packs two indices: the low byte selects the terrain_pp name and the bits
        // above it the terrain_fx name. Type 0x0305 gives pp 5 and fx 3.
        return info.entity && Matches(Scene::GetPPName(Scene::GetTerrainType(info.entity->GetPosition()) & 0xFF));
    }
};

class eCondition_TerrainFX : public eCondition_Terrain
{
public:
    bool Evaluate(const eInfo& info) const override
    {
        // The shift drops the pp byte that terrain_pp uses, leaving the fx index.
        return info.entity && Matches(Scene::GetFxName(Scene::GetTerrainType(info.entity->GetPosition()) >> 8));
    }
};

class eCondition_SunLight : public eCondition
{
public:
    // Only the night test decides; rain has a condition of its own and does not turn this one off.
    bool Evaluate(const eInfo&) const override { return !Scene::Environment::IsNight(); }
};

class eCondition_Rain : public eCondition
{
public:
    bool Evaluate(const eInfo&) const override { return Scene::Environment::IsRaining(); }
};

class eCondition_Velocity : public eCondition_VelocityBase
{
public:
    bool Evaluate(const eInfo& info) const override
    {
        // The length of the whole velocity vector, so direction does not matter and climbing or
        // falling counts as well.
        return info.entity && info.entity->GetVelocity().Length() > m_speed;
    }
};

// How fast the effector closes on the entity; the entity's own motion is not counted.
class eCondition_EffectorVelocity : public eCondition_VelocityBase
{
public:
    bool Evaluate(const eInfo& info) const override
    {
        if (!info.entity || !info.Has(eInfo::BitEffector) || !info.effector)
            return false;
        Vector3 towards;
        Vector3::NormalizeFrom(towards, info.entity->GetPosition() - info.effector->GetPosition());
        // Projects the effector's velocity on the line to the entity. With the entity straight
        // ahead along x and a velocity of (3, 4, 0) the closing speed is 3, not 5. An effector
        // moving away gives a negative value and fails even for speed 0.
        return Vector3::Dot(towards, info.effector->GetVelocity()) > m_speed;
    }
};

class eCondition_ContactVelocity : public eCondition_VelocityBase
{
public:
    // Takes the speed from the event's data and ignores its sign, so approach and separation are
    // treated alike.
    bool Evaluate(const eInfo& info) const override { return std::fabs(info.data) > m_speed; }
};

// Above the ground, or above the water surface where the ground is under water.
class eCondition_Altitude : public eCondition
{
public:
    bool Evaluate(const eInfo& info) const override
    {
        if (!info.entity)
            return false;
        const Vector3& at = info.entity->GetPosition();
        // Stays 0 when there is no territory, so the height is then measured from the zero level.
        float ground = 0.0f;
        if (const Terrain::eTerritory* territory = Terrain::GetTerritory()) {
            if (territory->HasHeightmap())
                ground = territory->GetHeight(at.x, at.y);
            // Over water the surface counts where it lies above the ground.
            if (Scene::IsWaterPP(Scene::GetTerrainType(at) & 0xFF) && territory->waterLevel > ground)
                ground = territory->waterLevel;
        }
        // With a height of 5 over ground at 20, an entity at 26 passes, since 25 is below 26. If
        // water stands at 22 there, the limit rises to 27 and the same entity fails.
        return m_height + ground < at.z;
    }
    void Load(eSDLReader& reader) override { m_height = Metres(reader.ReadFloat()); }

private:
    float m_height = 0.0f;
};

// The terrain_fx of something at the event's point (or the entity's).
int MediumAt(const eInfo& info)
{
    // Without an entity or a position there is no point to sample, and -1 reports that.
    if (!info.entity && !info.Has(eInfo::BitPosition))
        return -1;
    // The event's own point comes first: a shell bursting beside an entity is judged where it
    // burst, not where the entity stands.
    const Vector3& point = info.Has(eInfo::BitPosition) ? info.position : info.entity->GetPosition();
    return Scene::GetObjectTerrainType(point) >> 8;
}

class eCondition_Air : public eCondition
{
public:
    bool Evaluate(const eInfo& info) const override { return MediumAt(info) == Scene::FxAir; }
};

class eCondition_UnderWater : public eCondition
{
public:
    bool Evaluate(const eInfo& info) const override { return MediumAt(info) == Scene::FxUnderwater; }
};

class eCondition_WaterLevel : public eCondition
{
public:
    bool Evaluate(const eInfo& info) const override
    {
        if (!info.entity)
            return false;
        const Vector3& at = info.entity->GetPosition();
        // Lying below the water level is not enough, as a dry hollow may do so too; the terrain at
        // the spot must be water.
        if (!Scene::IsWaterPP(Scene::GetTerrainType(at) & 0xFF))
            return false;
        const Terrain::eTerritory* territory = Terrain::GetTerritory();
        const float level = territory ? territory->waterLevel : 0.0f;
        // Depth is measured from the surface down to the entity's position: with the surface at 10
        // and the entity at 7 the depth is 3, which passes for a limit below 3.
        return level - at.z > m_depth;
    }
    void Load(eSDLReader& reader) override { m_depth = Metres(reader.ReadFloat()); }

private:
    float m_depth = 0.0f;
};

struct eSide
{
    const char* name;
    int code;
};
// These codes are compared with the data value of a bullet's hit, so they must stay equal to the
// side numbers such events carry. The array order itself does not matter.
constexpr eSide kSides[] = {{"front", 0}, {"top", 1}, {"left", 2}, {"right", 3}, {"back", 4}, {"bottom", 5}};
constexpr int kSideFront = 0;
constexpr int kSideBack = 4;

// Answers in two ways. A bullet's event already carries a side code, which is compared with a
// small tolerance because it travels as a float. Other events are judged by where their point lies
// relative to the entity.
class eCondition_HitSide : public eCondition
{
public:
    bool Evaluate(const eInfo& info) const override
    {
        // A bullet's hit names its side in the data value.
        if (info.Has(eInfo::BitBullet))
            return info.Has(eInfo::BitData) && std::fabs(float(m_side) - info.data) <= 0.00001f;
        if (!info.Has(eInfo::BitPosition) || !info.entity)
            return false;
        Matrix34 inverse;
        // Inverting the placement brings the world point into the entity's own axes, so the result
        // does not change when the entity turns.
        Matrix34::Invert(inverse, info.entity->GetPlacement());
        const float x = inverse.TransformPoint(info.position).x;
        // Local x runs forward: a point 3 units ahead of the origin is a front hit, while x of
        // exactly 0 counts as back, so each point falls on one of the two sides.
        if (m_side == kSideFront)
            return x > 0.0f;
        if (m_side == kSideBack)
            return x <= 0.0f;
        // A point is only sorted into front or back; top, left, right and bottom can match through
        // a bullet's event alone.
        return false;
    }
    void Load(eSDLReader& reader) override
    {
        const std::string& word = reader.ReadIdentifier(true);
        for (const eSide& side : kSides)
            if (word == side.name) {
                // Returning at the match keeps the error below for words that are not in the
                // table.
                m_side = side.code;
                return;
            }
        reader.RaiseError(kSource, __LINE__, "Unknown side");
    }

private:
    int m_side = 0;
};

class eCondition_Mined : public eCondition
{
public:
    bool Evaluate(const eInfo& info) const override { return info.entity && IsMined(*info.entity); }
};

class eCondition_Fallen : public eCondition
{
public:
    bool Evaluate(const eInfo& info) const override
    {
        return info.entity && info.entity->HasGameFlag(eGameEntity::FlagPillarFallen);
    }
};

class eCondition_Fogged : public eCondition
{
public:
    bool Evaluate(const eInfo& info) const override
    {
        // With the fog of war switched off nothing counts as fogged.
        if (!info.entity || !Visibility::IsFogOfWarOn())
            return false;
        if (info.Has(eInfo::BitEffector)) {
            const eActor* effector = eActor::Cast(info.effector);
            // An effector that shows our side counts as ours.
            if (effector && Scene::GetPlayerEntityRelation(Scene::GetCurrentPlayer(), effector, false) ==
                                Scene::RelationAlly)
                return false;
        }
        // Either source is enough: the entity's own fog state or the sector fog hiding it.
        return info.entity->IsInFog() || Visibility::eSectorFog::IsEntityHidden(*info.entity);
    }
};

class eCondition_TexMod : public eCondition
{
public:
    bool Evaluate(const eInfo& info) const override
    {
        eSkeleton* skeleton = info.entity ? info.entity->GetSkeleton() : nullptr;
        if (!skeleton)
            return false;
        // Every name is mapped first: a name with several aliases draws once.
        std::vector<eTag> mapped;
        // The mapped names are built anew on each evaluation, because the skeleton chooses the
        // alternative, and one evaluation must compare all applied entries with the same choice.
        mapped.reserve(m_names.size());
        for (const eTag& name : m_names)
            mapped.push_back(skeleton->PickTexModAlternative(name, nullptr));
        // One applied texture mod matching one of the names is enough. With an empty list the
        // condition is false.
        for (const eTexModEntry& entry : skeleton->GetAppliedTexMods())
            for (const eTag& name : mapped)
                if (entry.tag == name)
                    return true;
        return false;
    }
    void Load(eSDLReader& reader) override
    {
        while (reader.Peek(SDL::kString)) {
            const eTag name(reader.ReadString());
            bool known = false;
            // Repeated names are dropped at load, so a name written twice is not mapped, and
            // perhaps drawn, twice in one evaluation.
            for (const eTag& kept : m_names)
                known = known || kept == name;
            if (!known)
                m_names.push_back(name);
        }
    }

private:
    std::vector<eTag> m_names;
};

class eCondition_False : public eCondition
{
public:
    bool Evaluate(const eInfo&) const override { return false; }
};
// Flora never grows back.
using eCondition_FloraRegenerate = eCondition_False;

class eCondition_True : public eCondition
{
public:
    bool Evaluate(const eInfo&) const override { return true; }
};

class eCondition_Simulating : public eCondition
{
public:
    bool Evaluate(const eInfo& info) const override { return info.entity && info.entity->IsSimulating(); }
};

class eCondition_Impregnable : public eCondition
{
public:
    // Only level 2 counts here, whereas can_crush already refuses at level 1.
    bool Evaluate(const eInfo& info) const override { return info.entity && info.entity->GetImpregnability() == 2; }
};

class eCondition_Difficulty : public eCondition_Named
{
public:
    bool Evaluate(const eInfo&) const override
    {
        // The difficulty is asked for at each evaluation, so a change takes effect without
        // reloading. While no callback is set, no difficulty matches.
        return g_services.difficulty && g_services.difficulty() == m_name;
    }
};

class eCondition_ExplosiveAmount : public eCondition
{
public:
    bool Evaluate(const eInfo& info) const override
    {
        return info.entity && ExplosiveContent(*info.entity) > m_amount;
    }
    void Load(eSDLReader& reader) override { m_amount = reader.ReadFloat(); }

private:
    float m_amount = 0.0f;
};

// Ties each script keyword to its factory. The order of these rows has no effect;
// RegisterConditions follows kOrder, so a new keyword must be added there as well or it is not
// registered.
ConditionRegistration g_world[] = {
    {"tagged", &MakeCondition<eCondition_Tagged>},
    {"volume", &MakeCondition<eCondition_Volume>},
    {"material", &MakeCondition<eCondition_Material>},
    {"volume_bone_level", &MakeCondition<eCondition_VolumeBoneLevel>},
    {"volume_armored", &MakeCondition<eCondition_VolumeArmored>},
    {"component", &MakeCondition<eCondition_Component>},
    {"bone", &MakeCondition<eCondition_Bone>},
    {"stuff", &MakeCondition<eCondition_Stuff>},
    {"rand", &MakeCondition<eCondition_Random>},
    {"move_forward", &MakeCondition<eCondition_MoveForward>},
    {"move_backward", &MakeCondition<eCondition_MoveBackward>},
    {"turn_left", &MakeCondition<eCondition_TurnLeft>},
    {"turn_right", &MakeCondition<eCondition_TurnRight>},
    {"min_energy", &MakeCondition<eCondition_MinEnergy>},
    {"min_mass", &MakeCondition<eCondition_MinMass>},
    {"min_speed", &MakeCondition<eCondition_MinSpeed>},
    {"burned", &MakeCondition<eCondition_Burned>},
    {"effector", &MakeCondition<eCondition_Effector>},
    {"mine_effector", &MakeCondition<eCondition_Mine_Effector>},
    {"can_crush", &MakeCondition<eCondition_Can_Crush>},
    {"name", &MakeCondition<eCondition_Name>},
    {"terrain_pp", &MakeCondition<eCondition_TerrainPP>},
    {"terrain_fx", &MakeCondition<eCondition_TerrainFX>},
    {"sunlight", &MakeCondition<eCondition_SunLight>},
    {"rain", &MakeCondition<eCondition_Rain>},
    {"velocity", &MakeCondition<eCondition_Velocity>},
    {"effector_velocity", &MakeCondition<eCondition_EffectorVelocity>},
    {"contact_velocity", &MakeCondition<eCondition_ContactVelocity>},
    {"altitude", &MakeCondition<eCondition_Altitude>},
    {"air", &MakeCondition<eCondition_Air>},
    {"under_water", &MakeCondition<eCondition_UnderWater>},
    {"water_level", &MakeCondition<eCondition_WaterLevel>},
    {"hit_side", &MakeCondition<eCondition_HitSide>},
    {"mined", &MakeCondition<eCondition_Mined>},
    {"fallen", &MakeCondition<eCondition_Fallen>},
    {"fogged", &MakeCondition<eCondition_Fogged>},
    {"tex_mod", &MakeCondition<eCondition_TexMod>},
    {"flora_regenerate", &MakeCondition<eCondition_FloraRegenerate>},
    {"simulating", &MakeCondition<eCondition_Simulating>},
    {"impregnable", &MakeCondition<eCondition_Impregnable>},
    {"difficulty", &MakeCondition<eCondition_Difficulty>},
    {"true", &MakeCondition<eCondition_True>},
    {"false", &MakeCondition<eCondition_False>},
    {"explosive_amount", &MakeCondition<eCondition_ExplosiveAmount>},
};

// The keywords in the order the registry lists them.
constexpr const char* kOrder[] = {
    "able", "tagged", "volume", "material", "volume_bone_level", "volume_armored", "component", "bone", "stuff",
    "rand", "move_forward", "move_backward", "turn_left", "turn_right", "min_energy", "min_mass", "min_speed",
    "burned", "effector", "mine_effector", "can_crush", "name", "terrain_pp", "terrain_fx", "sunlight", "rain",
    "velocity", "effector_velocity", "contact_velocity", "altitude", "air", "under_water", "water_level", "dead",
    "kill_flags", "senseless", "personage", "operatable", "inactive", "linked", "boarding", "stuff_filled",
    "stuff_activated", "swimming", "lying", "work", "broken", "destroyed", "hit_side", "mined", "fallen",
    "user_control", "user_squad", "chassis", "fogged", "tex_mod", "flora_regenerate", "simulating", "impregnable",
    "place", "crew_in_place", "difficulty", "true", "false", "explosive_amount"};

} // namespace

eConditionServices& ConditionServices()
{
    return g_services;
}

Actor::eComponent* EventComponent(const eInfo& info)
{
    // When the event names a component, that answer is final, even if it is null; the hit volume
    // is consulted only without the bit.
    if (info.Has(eInfo::BitComponent))
        return info.component;
    // The cast is unchecked and relies on volumes holding no other kind of component than an
    // actor's.
    if (const Entity::eVolume* volume = HitVolume(info))
        return static_cast<Actor::eComponent*>(volume->GetComponent());
    return nullptr;
}

void RegisterConditions()
{
    size_t actorCount = 0;
    // The call also fills in actorCount, which bounds the search through the actor rows below.
    ConditionRegistration* actor = ActorConditionRows(actorCount);
    // The outer loop runs over kOrder rather than over the tables, which is what merges the world
    // and actor rows into one fixed sequence.
    for (const char* name : kOrder) {
        ConditionRegistration* row = nullptr;
        for (ConditionRegistration& world : g_world)
            if (std::string(world.name) == name)
                row = &world;
        // Actor rows are searched only when no world row was found, so for a name in both tables
        // the world condition wins.
        for (size_t i = 0; i < actorCount && !row; ++i)
            if (std::string(actor[i].name) == name)
                row = &actor[i];
        // A name from kOrder found in neither table is passed over without an error, and the names
        // after it keep their relative order.
        if (row)
            RegisterCondition(*row);
    }
}

} // namespace Interaction
