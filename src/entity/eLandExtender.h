// Land extenders, as far as the scene needs them before the extender module
// writes terrain: the extender named "land" that the map's terrain entity
// carries, found by name. The scene spawns every entity that has one before
// all others and knows the land entity by it. It keeps its on switch and
// whether it is a patch; it changes no terrain yet. Main thread only.
#pragma once

#include "entity/eExtender.h"

class eEntity;

namespace Entity {

class eLandExtender : public eExtender
{
public:
    // The entity's first extender named "land", "land_patch" or
    // "land_patch_height", in that order; null for anything that is not a
    // game entity.
    static eLandExtender* OfEntity(const eEntity* entity);

    eLandExtender() = default;
    explicit eLandExtender(ePlain plain) : eExtender(plain) {}
    eResource* CreateEmpty() const override { return new eLandExtender(ePlain{}); }
    eResource* CopyFrom(const eResource& source, int mode) override;
    bool IsOn() const { return m_on; }
    void SetOn(bool on) { m_on = on; }
    bool IsPatch() const { return m_patch; }
    void SetPatch(bool patch) { m_patch = patch; }

private:
    bool m_on = true;
    bool m_patch = false;
};

// The "land" kind of the extender registry.
void RegisterLandExtenders();

} // namespace Entity
