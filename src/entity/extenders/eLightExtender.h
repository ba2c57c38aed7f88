// The "light" extender: a game entity as a set of named lamps that shine
// only at night, are switched by the interaction events "light_on" and
// "light_off", break when a bullet hits a lamp's volume or on "light_break"
// (spawning the break effect at the lamp's glass), and may go dark while an
// actor owner is not operatable.
//
// A lamp named N drives, by naming convention, the bones "lamp_light_point"
// N, "lamp_light_spot" N and "lamp_glass" N, the views "light" N and the
// volume "lamp" N; the light effect L gives the definitions L_point, L_spot,
// L_plafond and L_dir whose views are hung on the entity at setup. Setup
// runs on the entity's refresh (event 0): a lamp whose glass bone is missing
// is a fatal data error naming the definition there, before play. Every
// environment preset applied (engine event 1064) refreshes the lamps. Text
// is read and written by the extender's own blocks. Main thread only.
#pragma once

#include "core/eEventable.h"
#include "entity/extenders/eExtender.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Entity {

class eLightExtender : public eExtender, public eEventable
{
public:
    struct eLamp
    {
        bool on = true;
        bool broken = false;
        std::string name;
    };
    // The interaction events bound at setup, in binding order.
    enum eEventSlot : int { SlotBulletHit, SlotBreak, SlotOn, SlotOff, SlotOperatableOn, SlotOperatableOff, SlotCount };
    static constexpr uint8_t kNoEvent = 255;

    // The registry's constructor: events 0, saved and described.
    eLightExtender();
    explicit eLightExtender(ePlain plain);
    ~eLightExtender() override;

    eResource* CreateEmpty() const override { return new eLightExtender(ePlain{}); }
    eResource* CopyFrom(const eResource& source, int mode) override;
    void LoadBlock(int phase, eSDLReader& reader) override;
    void Save(eSDLWriter& writer, const eExtender* reference) override;
    using eExtender::Save;
    void Describe() override;
    void OnEvent(const eEntityEvent& event) override;
    // Engine event 1064.
    void OnEvent(eEventMessage& message) override;
    void OnInteraction(uint8_t id, const Interaction::eInfo& info) override;
    void OnInteractionsReloaded() override;

    void Setup();
    void Refresh();
    // True when the lamp broke now (it was intact).
    bool BreakLamp(eLamp& lamp);
    void BreakAll();
    void SwitchAll(bool on);
    bool IsLit(const eLamp& lamp) const;

    std::vector<eLamp>& Lamps() { return m_lamps; }
    const std::vector<eLamp>& Lamps() const { return m_lamps; }
    eLamp* FindLamp(const std::string& name);
    uint8_t EventId(int slot) const { return m_events[slot]; }
    const std::string& GetLightEffect() const { return m_lightEffect; }
    const std::string& GetBreakEffect() const { return m_breakEffect; }
    bool ChecksOperatable() const { return m_checkOperatable; }

private:
    // The six event numbers from the owner's current description, bound to
    // this extender's position in place of any earlier ones.
    void BindEvents();
    void AttachViews();
    // The any-lit views: "light_view" shown and "shadow" switched off while a lamp shines.
    void RefreshSharedViews();
    bool OwnerOperatable() const;

    uint8_t m_events[SlotCount] = {kNoEvent, kNoEvent, kNoEvent, kNoEvent, kNoEvent, kNoEvent};
    std::vector<eLamp> m_lamps;
    std::string m_breakEffect;
    std::string m_lightEffect;
    bool m_checkOperatable = false;
    // This instance hung its views (a later refresh binds and refreshes only).
    bool m_setUp = false;
};

} // namespace Entity
