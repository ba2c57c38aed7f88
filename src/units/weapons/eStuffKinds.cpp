#include "units/weapons/eStuffKinds.h"

eStuffWeapon::eStuffWeapon() : m_defaultParams(eRefPtr<Actor::Weapon::eParams>::Adopt(new Actor::Weapon::eParams())) {}

eResource* eStuffWeapon::CopyFrom(const eResource& source, int flags)
{
    eStuff::CopyFrom(source, flags);
    if (const auto* from = dynamic_cast<const eStuffWeapon*>(&source); from && from != this)
        m_defaultParams->values = from->m_defaultParams->values;
    return this;
}

Actor::Weapon::eParams* eStuffWeapon::GetParamsByAmmo(const eTags& ammo) const
{
    (void)ammo;
    return m_defaultParams.Get();
}

namespace Stuff {

void RegisterKindTypes()
{
    RegisterType("weapon_throwing", [] { return static_cast<eStuff*>(new eStuffWeapon()); });
    RegisterType("weapon_bullet", [] { return static_cast<eStuff*>(new eStuffWeaponBullet()); });
    RegisterType("weapon_flame", [] { return static_cast<eStuff*>(new eStuffWeaponBullet()); });
    RegisterType("weapon_bombing", [] { return static_cast<eStuff*>(new eStuffWeaponBullet()); });
    RegisterType("bullet", [] { return static_cast<eStuff*>(new eStuffBullet()); });
    RegisterType("skin", [] { return static_cast<eStuff*>(new eStuffSkin()); });
}

void ResetWeaponCursorAnimations(eStuff& kind)
{
    (void)kind;
}

} // namespace Stuff
