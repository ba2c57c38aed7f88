// The fire: the live effect of a fire description. It carries the
// description (radius, heating, time, the entity it follows) and stays in
// the scene's effect list for its time, following its entity while that
// lives. What the heat does to the entities within the radius is not part
// of it yet. The saved state keeps the start time, so a loaded fire ends
// when the saved one would have. Main thread, inside quants.
#pragma once

#include "units/eDamageEffects.h"

#include <cstdint>

namespace Damage {

class eEffectFire : public eEffect
{
public:
    explicit eEffectFire(const eEffectDescFire& desc) : m_desc(desc) {}

    void Start() override;
    bool Update() override;
    const eEffectDesc* GetDesc() const override { return &m_desc; }
    void Save(eSDLWriter& writer, int mode) override;
    void LoadBlock(int phase, eSDLReader& reader) override;

    int32_t GetStartTime() const { return m_startTime; }

private:
    eEffectDescFire m_desc;
    int32_t m_startTime = 0;
};

// The effect creator and the saved-state keyword.
void RegisterFireModule();

} // namespace Damage
