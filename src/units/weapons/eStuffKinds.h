// The human skin item kind ("skin"), as far as the item kinds need it
// before the humans bring theirs: it reads what the base reads. Main
// thread only.
#pragma once

#include "units/inventory/eStuff.h"

class eStuffSkin : public eStuff
{
public:
    eResource* CreateEmpty() const override { return new eStuffSkin(); }
};

namespace Stuff {

// The type word of the skin kind.
void RegisterKindTypes();

} // namespace Stuff
