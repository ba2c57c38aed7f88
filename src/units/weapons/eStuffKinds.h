// The human skin item kind ("skin"): a uniform, naming with "Skin" the
// entity definition a soldier wearing it uses as his skin. Main thread only.
#pragma once

#include "units/inventory/eStuff.h"

#include <string>

class eStuffSkin : public eStuff
{
public:
    eResource* CreateEmpty() const override { return new eStuffSkin(); }
    eResource* CopyFrom(const eResource& source, int flags) override;
    void LoadBlock(int phase, eSDLReader& reader) override;
    // The kind's skin kind, or null.
    static const eStuffSkin* FromStuff(const eStuff* stuff) { return dynamic_cast<const eStuffSkin*>(stuff); }

    std::string skin;
};

namespace Stuff {

// The type word of the skin kind and its keyword.
void RegisterKindTypes();
void ReleaseKindTypes();

} // namespace Stuff
