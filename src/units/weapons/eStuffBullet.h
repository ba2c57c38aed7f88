// The projectile kind ("bullet"): how a projectile looks (tracer sprite and
// length, projectile view with a trail), when it detonates on armour,
// whether its projectile damage then reaches the armour's owner, how far a
// cumulative jet reaches and, through the item kind's effect list, what it
// releases when it detonates. Ammunition names one as its filling.
//
// The tracer sprite follows texture rebuilds: the kind listens to engine
// event 1072 while it has one and hands the event's phase to the sprite
// (0 drop the render data, 1 rebuild it). Shared read-only by every
// projectile of the kind once loaded. Main thread.
#pragma once

#include "core/eEventable.h"
#include "core/eTag.h"
#include "units/damage/eDamageEffects.h"
#include "units/inventory/eStuff.h"

#include <string>

class eSprite;

namespace Stuff {

// The visible projectile: the entity definition whose skeleton it takes
// (empty: none) and the trail effect hung on one of its bones.
struct eProjectileView
{
    // "name" { tail "trail" ["locator"] }; fatal "unexpected token" for
    // another word than "tail".
    void Read(eSDLReader& reader);

    std::string viewName;
    std::string trailName;
    eTag trailLocator;
};

} // namespace Stuff

class eStuffBullet : public eStuff, public eEventable
{
public:
    eStuffBullet() = default;
    ~eStuffBullet() override;

    void LoadBlock(int phase, eSDLReader& reader) override;
    eResource* CreateEmpty() const override { return new eStuffBullet(); }
    eResource* CopyFrom(const eResource& source, int flags) override;
    void OnEvent(eEventMessage& message) override;

    static eStuffBullet* FromStuff(eStuff* stuff) { return dynamic_cast<eStuffBullet*>(stuff); }
    static const eStuffBullet* FromStuff(const eStuff* stuff) { return dynamic_cast<const eStuffBullet*>(stuff); }

    eSprite* GetTraceSprite() const { return m_traceSprite; }
    void SetTraceSprite(eSprite* sprite);

    Stuff::eProjectileView view;
    // The armour resistance, as energy, from which the projectile
    // detonates instead of going on.
    Damage::eEnergy detonationThickness{Damage::eEnergy::UnitProjective, 1e38f};
    bool applyProjectile = false;
    // World units.
    float cumulative = 0.0f;
    float traceLength = 0.0f;

private:
    void LoadTrace(eSDLReader& reader);

    eSprite* m_traceSprite = nullptr;
};

namespace Stuff {

void RegisterBulletKeywords();
void ReleaseBulletKeywords();

} // namespace Stuff
