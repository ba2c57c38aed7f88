// The burning part of game entities.
//
// "burning": how long the entity burns, the flames on it (at most
// g_burnCount, more are ignored), its flag (set by Ignite, after Extinguish
// the opposite of the retry switch; what "burned" tests) and the damage
// cause of the fire (set by "set_heater", else the scene's current cause
// when the fire is lit). The burn ends by itself at its end time; what the
// flames do to the entity over time belongs to the damage module.
// The vitality part lives in eVitalityExtender.h. Main thread.
#pragma once

#include "entity/eExtender.h"
#include "entity/eStatsCause.h"

#include "core/eTag.h"
#include "core/eVector.h"

#include <cstdint>
#include <vector>

namespace Entity {

class eBurning : public eExtender
{
public:
    // Saved with its entity: a fire goes on burning after a saved game is
    // loaded. Ignite adds it to any entity, so it is not fixed.
    eBurning() { m_flags |= FlagSaved; }
    eResource* CreateEmpty() const override { return new eBurning(); }
    bool IsFixed() const override { return false; }
    // {state lit end flag}, {cause ...} and one {flame ...} per flame; an
    // entity saved without them is not burning.
    void LoadBlock(int phase, eSDLReader& reader) override;
    void Save(eSDLWriter& writer, const eExtender* reference) override;
    using eExtender::Save;
    eResource* CopyFrom(const eResource& source, int mode) override;

    // The message the entity gets when it catches fire: {34, 3}.
    static constexpr int32_t kMsgBurning = 34;
    static constexpr intptr_t kBurningStarted = 3;

    struct eFlame
    {
        eTag volume; // empty for a flame at a point
        eTag effect;
        Vector3 position;
        Vector3 normal;
        int32_t endTime = 0;
        bool evenLaw = false;
    };

    // The entity's burning part; with create, made and added when missing.
    static eBurning* OfEntity(eGameEntity* entity, bool create);

    // Until the end time, once lit.
    bool IsBurning() const;
    // What "burned" tests.
    uint8_t GetFlag() const { return m_flag; }
    int32_t GetEndTime() const { return m_endTime; }
    // Burns at least the seconds from now, the longer of that and what is left.
    void Ignite(float seconds);
    // Out, every flame gone; with retry the entity may catch fire again.
    void Extinguish(bool retry);
    void AddVolumeFlame(const eTag& volume, const eTag& effect, int32_t milliseconds, bool evenLaw);
    void AddPointFlame(const Vector3& position, const Vector3& normal, const eTag& effect, int32_t milliseconds);
    const std::vector<eFlame>& GetFlames() const { return m_flames; }

    Scene::Stats::eCause cause;

private:
    void AddFlame(eFlame flame, int32_t milliseconds);

    std::vector<eFlame> m_flames;
    int32_t m_endTime = 0;
    bool m_lit = false;
    uint8_t m_flag = 0;
};

// Flames an extender keeps at most (g_burnCount).
int BurnCount();

void RegisterBurning();

} // namespace Entity
