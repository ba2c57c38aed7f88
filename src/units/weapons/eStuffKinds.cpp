#include "units/weapons/eStuffKinds.h"

namespace Stuff {

void RegisterKindTypes()
{
    RegisterType("skin", [] { return static_cast<eStuff*>(new eStuffSkin()); });
}

} // namespace Stuff
