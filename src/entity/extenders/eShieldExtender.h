// The "shield" extender: a switchable shield part, the bone "shield" with
// the volumes named "shield". Switched on, the bone shows and the volumes
// stop bullets and (unless no_blast) blasts and take contacts; switched off,
// the bone hides and the volumes are ignored by all of these. The switch is
// applied on each refresh, on each write of the property "on", and when
// the interaction event "cut_parts" of the entity's type fires. The volume flags it
// sets are code's, never written with the entity. Main thread only.
#pragma once

#include "entity/extenders/eExtender.h"

#include <cstdint>

namespace Entity {

class eVolume;

class eShieldExtender : public eExtender
{
public:
    static constexpr uint8_t kNoEvent = 255;

    // The registry's constructor: event 0, saved, described.
    eShieldExtender();
    explicit eShieldExtender(ePlain plain) : eExtender(plain) {}
    ~eShieldExtender() override;

    eResource* CreateEmpty() const override { return new eShieldExtender(ePlain{}); }
    eResource* CopyFrom(const eResource& source, int mode) override;
    // Blocks of one word each: "on", "off", "no_blast".
    void LoadBlock(int phase, eSDLReader& reader) override;
    // {on} or {off} when the switch differs from the definition's.
    void Save(eSDLWriter& writer, const eExtender* reference) override;
    using eExtender::Save;
    // The bool "on"; assigning it applies the switch.
    void Describe() override;
    void OnEvent(const eEntityEvent& event) override;
    void OnInteraction(uint8_t id, const Interaction::eInfo& info) override;
    void OnInteractionsReloaded() override;

    // Every volume named exactly "shield" takes the switch.
    void Apply();
    void SetVolume(eVolume& volume, bool on);

    bool IsOn() const { return m_on; }
    void SetOn(bool on) { m_on = on; }
    bool IsNoBlast() const { return m_noBlast; }
    uint8_t GetCutPartsEvent() const { return m_cutPartsEvent; }

private:
    void BindEvent();

    uint8_t m_cutPartsEvent = kNoEvent;
    // Set by the first refresh's binding; a reload binds again only then.
    bool m_bound = false;
    bool m_on = false;
    bool m_noBlast = false;
};

// "shield".
void RegisterShieldExtender();

} // namespace Entity
