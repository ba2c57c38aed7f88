/*
 * Holds one table of blows in file scope and finds a soldier's blow by scanning it in order, so
 * the first fitting entry wins. SetBlows fills the table, ChooseBlow hands out a pointer into it,
 * CanHit tests the facing and ApplyHit raises the event; these last three all rest on FindHit.
 * Such a pointer is good only until the next SetBlows or ClearBlows, which is why BlowIndex and
 * BlowAt translate between a pointer and a place.
 */
#include "ai/humans/eMeleeStandIn.h"

#include "ai/humans/eHuman.h"
#include "core/eVector.h"
#include "entity/interaction/eInteractionEntityInfo.h"
#include "entity/interaction/eInteractionInfo.h"
#include "units/actor/eActor.h"

#include <cmath>
#include <utility>

namespace Human {

namespace {
std::vector<eBlow> g_blows;

const eHuman* AsSoldier(const eActor& actor)
{
    // The kind bit is what makes the static cast valid; test it before any cast to eHuman.
    return (actor.GetKind() & eEntity::KindHuman) != 0 ? static_cast<const eHuman*>(&actor) : nullptr;
}

bool Matches(const eTag& wanted, const eHuman& soldier)
{
    return wanted.IsEmpty() || wanted == soldier.GetBreedName();
}

// cos 45 degrees: the widest angle off his facing a blow still reaches.
constexpr float kFacingCos = 0.70710678f;
} // namespace

const eBlowHit* eBlow::FindHit(const eHuman& attacker, const eActor& defender) const
{
    const eHuman* other = AsSoldier(defender);
    if (!other)
        return nullptr;
    // The first matching record decides, so a record with two empty breeds placed early hides the
    // more specific ones after it.
    for (const eBlowHit& hit : hits)
        if (Matches(hit.attacker, attacker) && Matches(hit.defender, *other))
            return &hit;
    return nullptr;
}

bool eBlow::CanHit(const eHuman& attacker, const eActor& defender) const
{
    if (!FindHit(attacker, defender))
        return false;
    const Matrix34& placement = attacker.GetPlacement();
    const float fx = placement.X.x, fy = placement.X.y;
    const Vector3 d = defender.GetPosition() - attacker.GetPosition();
    const float forward = std::sqrt(fx * fx + fy * fy), along = std::sqrt(d.x * d.x + d.y * d.y);
    // Standing on him counts as facing him.
    if (along < 0.00001f || forward < 0.00001f)
        return true;
    // Compares cosines in the ground plane; height plays no part. Facing (1, 0), a defender at
    // offset (4, 3) gives 4 / 5 = 0.8 and is reached, while one at (3, 4) gives 0.6 and is not.
    return (fx * d.x + fy * d.y) / (forward * along) >= kFacingCos;
}

void eBlow::ApplyHit(eHuman& attacker, eActor& defender) const
{
    const eBlowHit* hit = FindHit(attacker, defender);
    if (!hit)
        return;
    Interaction::eInfo info(&defender);
    info.SetEffector(&attacker);
    info.SetData(hit->damage);
    info.SetPosition(defender.GetPosition());
    defender.RaiseInteraction(defender.GetInteractionType().Fixed(Interaction::FixedBlow), "blow", info);
}

const eBlow* ChooseBlow(const eHuman& attacker, const eActor& defender, int variant)
{
    if (variant != 0 || !AsSoldier(defender))
        return nullptr;
    for (const eBlow& blow : g_blows)
        if (blow.FindHit(attacker, defender))
            return &blow;
    return nullptr;
}

bool CanMelee(const eActor* unit)
{
    if (!unit || !(unit->GetKind() & eEntity::KindHuman))
        return false;
    if (!unit->HasFlag(eActor::FindAbleFlag(eTag("fight"))) || Entity::IsDead(unit, true))
        return false;
    return CanFight(static_cast<const eHuman&>(*unit));
}

bool CanFight(const eHuman& soldier)
{
    for (const eBlow& blow : g_blows)
        for (const eBlowHit& hit : blow.hits)
            if (Matches(hit.attacker, soldier))
                return true;
    return false;
}

float MeleeDistance(int index)
{
    static constexpr float kDistances[3] = {17.0f, 29.0f, 35.0f};
    return index >= 0 && index < 3 ? kDistances[index] : kDistances[2];
}

void SetBlows(std::vector<eBlow> blows)
{
    g_blows = std::move(blows);
}

void ClearBlows()
{
    g_blows.clear();
}

int BlowIndex(const eBlow* blow)
{
    // A pointer from outside the table, or one past its end, gives -1 before the subtraction is
    // tried.
    if (!blow || g_blows.empty() || blow < g_blows.data() || blow >= g_blows.data() + g_blows.size())
        return -1;
    return int(blow - g_blows.data());
}

const eBlow* BlowAt(int index)
{
    return index >= 0 && size_t(index) < g_blows.size() ? &g_blows[size_t(index)] : nullptr;
}

} // namespace Human
