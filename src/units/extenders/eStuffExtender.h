// The "stuff" extender: the item a world entity is (a rifle on the ground,
// a grenade in flight), its fuse and who armed it.
//
// The entity's mass follows the item; editors and saved games read and
// write the item ("Item"), the activator ("Activator") and the time left on
// the fuse ("Preparation", seconds). An armed fuse runs out after the kind's
// "PrepareTime"; a kind whose special mode is "Detonate" then detonates:
// its damage effects at the entity's position (along the flight while it is
// simulated), the terrain's detonation effect, and the entity asks to be
// destroyed. An entity already asked to be destroyed never detonates, so a
// fuse and a "stuff_detonate" in one quant give one explosion. The picker is
// the actor that claimed the item for a pick-up; a second actor is refused.
//
// The extender owns its item while the item lies in no box; an item in a
// box (its world entity kept beside it) belongs to the box, and an item
// that is deleted elsewhere makes the extender forget it first. Main
// thread, inside quants.
#pragma once

#include "core/eQuantTimer.h"
#include "core/eSoftLink.h"
#include "core/eVector.h"
#include "entity/extenders/eExtender.h"
#include "entity/eStatsCause.h"

#include <string>
#include <vector>

class eStuff;

class eSDLKeyword;

namespace Inventory {
class eItem;
}

namespace Entity {

class eStuffExtender : public eExtender
{
public:
    // Made by the registry: event bit 0, saved and described with the entity.
    eStuffExtender();
    explicit eStuffExtender(ePlain plain) : eExtender(plain) {}
    ~eStuffExtender() override;

    static eStuffExtender* OfEntity(const eGameEntity* entity);

    // ---- the item
    void SetItem(Inventory::eItem* item, bool deleteOld);
    void ForgetItem() { m_item = nullptr; }
    void AdoptItem(Inventory::eItem* item);
    Inventory::eItem* GetItem() const { return m_item; }
    const eStuff* GetStuff() const;

    // ---- the fuse
    void SetPrepared(bool arm);
    bool IsArmed() const { return m_fuse.IsArmed(); }
    bool HasRunOut() const { return m_fuseRunOut; }
    int32_t GetFuseTime() const { return m_fuse.GetDeadline(); }
    void Detonate(const Vector3& direction);

    // ---- the pick-up claim
    // Claims the entity's item for the actor; false when another actor holds it.
    static bool ClaimPicker(eGameEntity& entity, eGameEntity& actor);
    static void ClearPicker(eGameEntity& entity);
    eGameEntity* GetPicker() const;

    // The container's filling amount, clamped to 0..its maximum.
    void SetFillingAmount(int amount);
    // "???" and every kind the container's filling takes, patterns left out.
    std::vector<std::string> ListFillingStuffs() const;

    Scene::Stats::eParty activator;
    // The cause the item keeps: the activator with the item's kind as the
    // means, no damage kind.
    const Scene::Stats::eCause& GetCause() const;

    // ---- the extender's part
    void OnAttach() override;
    int GetCacheSlot() const override { return SlotStuff; }
    void OnEvent(const eEntityEvent& event) override;
    void LoadBlock(int phase, eSDLReader& reader) override;
    void Save(eSDLWriter& writer, const eExtender* reference) override;
    using eExtender::Save;
    eResource* CreateEmpty() const override { return new eStuffExtender(ePlain{}); }
    eResource* CopyFrom(const eResource& source, int mode) override;
    void Describe() override;

private:
    Inventory::eItem* m_item = nullptr;
    eQuantTimer m_fuse;
    bool m_fuseRunOut = false;
    SoftLink<eGameEntity> m_picker;
    mutable Scene::Stats::eCause m_cause;
};

// The "stuff" kind, the item services it answers, the "stuff_detonate" and
// "clear_inventory" interaction actions and the explosive content of an
// inventory; and their release.
void RegisterStuffExtender();
const eSDLKeyword* StuffExtenderKeywords();
void ReleaseStuffExtender();

// The blast energy of the explosives the entity carries, boxes in boxes included.
float ExplosiveContent(const eGameEntity& entity);

} // namespace Entity
