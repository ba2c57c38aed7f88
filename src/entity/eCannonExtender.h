// The crewed-gun part of an entity ("cannon"), as far as towing needs it:
// its mode, 0 limbered (ready to be towed), 1 and 2 deployed. The gun's own
// transition animations belong to the crewed-gun module; until it exists a
// mode change only records the mode. Main thread only.
#pragma once

#include "entity/eExtender.h"

namespace Entity {

class eCannonExtender : public eExtender
{
public:
    eResource* CreateEmpty() const override { return new eCannonExtender(); }
    eResource* CopyFrom(const eResource& source, int mode) override;

    // The entity's crewed-gun part, or null.
    static eCannonExtender* OfEntity(const eGameEntity* entity);

    int GetMode() const { return m_mode; }
    // Modes outside 0..2 are ignored.
    void SetMode(int mode);

private:
    int m_mode = 0;
};

void RegisterCannonExtender();

} // namespace Entity
