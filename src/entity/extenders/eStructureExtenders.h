// Structures: buildings and bridges assembled from part entities that stand
// or fall by what holds them.
//
// The root entity carries "structure" (eStructureRoot): its "place" blocks
// name bones of its skeleton, and each place of its placer holds a part.
// Every part carries "structure_bone" (eStructureBone): its fix points
// (bones named "fix...") and hold groups (fix points that together carry
// the part). A fix point is held when a one-unit trace along +x from it
// meets the terrain or another part of the same structure. When a part
// reports its destruction ("check_structure", bound by the part's type),
// the root re-checks every part ten times a second for two seconds; a part
// none of whose groups is wholly held is crushed and raises
// "crush_structure", and the data decides what that does. A crushed part is
// never checked again but still supports others while its entity stands.
//
// The root points at nothing it owns; a part follows its root softly, so a
// root torn down first leaves parts with no root. Flexible places
// ("g_linkToStructure", the "linker" mission command) are at most 100 a
// structure. Main thread, inside quants and loading.
#pragma once

#include "core/eQuantTimer.h"
#include "core/eSoftLink.h"
#include "entity/extenders/eExtender.h"

#include <cstdint>
#include <string>
#include <vector>

class eBone;
class eEntity;

namespace Entity {

class eStructureBone : public eExtender
{
public:
    struct eFixPoint
    {
        eTag name;
        eBone* bone = nullptr;
        bool held = true;
    };
    static constexpr uint8_t kNoEvent = 255;

    // The entity's "structure_bone" extender, or null (null for no entity
    // or one that is no game entity).
    static eStructureBone* OfEntity(const eEntity* entity);

    // The registry's constructor: events 9, saved.
    eStructureBone();
    explicit eStructureBone(ePlain plain) : eExtender(plain) {}
    ~eStructureBone() override;

    bool IsFixed() const override { return false; }
    eResource* CreateEmpty() const override { return new eStructureBone(ePlain{}); }
    // The fix point names (unresolved, held) and the hold groups; neither
    // the root, the crushed state nor the check event.
    eResource* CopyFrom(const eResource& source, int mode) override;
    // "hold" with fix point suffixes, "crushed".
    void LoadBlock(int phase, eSDLReader& reader) override;
    // {crushed} when crushed.
    void Save(eSDLWriter& writer, const eExtender* reference) override;
    using eExtender::Save;
    void OnEvent(const eEntityEvent& event) override;
    void OnInteraction(uint8_t id, const Interaction::eInfo& info) override;
    void OnInteractionsReloaded() override;

    // Run when the part joins its root: fix points from the skeleton or
    // found again by name, the check event bound to this extender.
    void Init();
    // Crushes the part when no hold group is wholly held.
    void Check();
    bool IsSupported(eBone& fix) const;
    // Crushed, and "crush_structure" raised on the part.
    void Crush();
    // The index of the fix point of that name, searched from the last;
    // appended (no bone, held) when missing.
    int FindOrAddFix(const eTag& name);
    // Groups from the fix points' world heights: each point in the lowest
    // fifth its own group, all the others (when two or more) one more.
    void MakeHoldGroups();

    eGameEntity* GetRoot() const;
    void SetRoot(eGameEntity* root);
    bool IsCrushed() const { return m_crushed; }
    uint8_t GetCheckEvent() const { return m_checkEvent; }
    const std::vector<eFixPoint>& FixPoints() const { return m_fixes; }
    const std::vector<std::vector<int32_t>>& HoldGroups() const { return m_groups; }

private:
    void BindCheckEvent();

    SoftLink<eGameEntity> m_root;
    std::vector<eFixPoint> m_fixes;
    std::vector<std::vector<int32_t>> m_groups;
    bool m_crushed = false;
    uint8_t m_checkEvent = kNoEvent;
};

class eStructureRoot : public eExtender
{
public:
    struct ePlaceDefinition
    {
        int16_t place = -1;
        std::vector<std::string> definitions;
    };
    static constexpr int kMaxFlexible = 100;

    // The registry's constructor: events 0 and 1, described, own section.
    eStructureRoot();
    explicit eStructureRoot(ePlain plain) : eExtender(plain) {}
    ~eStructureRoot() override;

    eResource* CreateEmpty() const override { return new eStructureRoot(ePlain{}); }
    eResource* CopyFrom(const eResource& source, int mode) override;
    // "place" blocks; the owner gets its own placer first. A saved game's
    // "checks" block takes up a running check window.
    void LoadBlock(int phase, eSDLReader& reader) override;
    // The running check window (its start and the two timers' next beats),
    // in a saved game only.
    void Save(eSDLWriter& writer, const eExtender* reference) override;
    // "texmod" and one property per place.
    void Describe() override;
    void OnEvent(const eEntityEvent& event) override;

    static eStructureRoot* OfEntity(const eEntity* entity);
    static bool IsStructure(const eEntity* entity);
    // A structure with at least one place filled by a part.
    static bool HasParts(const eEntity* entity);
    // A structure one of whose places (its occupant, the entity of its
    // stored id, else its definition's prototype) carries a land extender.
    static bool HasLandParts(const eEntity* entity);
    // Into the structure as a flexible part; "Link to structure failed: %s
    // to %s" when the second entity is no structure.
    static bool LinkToStructure(eGameEntity& entity, eGameEntity& structure);

    // The part takes the root and initialises, then occupies the place.
    void Join(eGameEntity& entity, int place);
    // A new flexible place for the entity and Join. The 101st is refused:
    // fatal while a scene loads its data, a warning in play. False when
    // refused or the link failed.
    bool AddFlexiblePart(eGameEntity& entity);
    // "editor_flexible_N" with the lowest N not taken, or empty when 100 are.
    std::string FindFreeFlexibleName() const;
    void CheckAll();
    void StartChecks();
    // "blast_disable" on every other part while the given one carries
    // "blast_one"; cleared otherwise.
    void UpdateBlastFlags(eGameEntity* part);

    bool IsChecking() const { return HasFlag(FlagQuant); }
    int32_t GetStarted() const { return m_started; }
    const eQuantTimer& GetCheckTimer() const { return m_checkTimer; }
    const eQuantTimer& GetFlagTimer() const { return m_flagTimer; }
    const std::vector<ePlaceDefinition>& PlaceDefinitions() const { return m_places; }

private:
    // The parts in place order (occupants with a "structure_bone").
    std::vector<eGameEntity*> Parts() const;
    void Refresh();
    void Quant();

    std::vector<ePlaceDefinition> m_places;
    eQuantTimer m_checkTimer;
    eQuantTimer m_flagTimer;
    int32_t m_started = 0;
};

// "structure" and "structure_bone".
void RegisterStructureExtenders();

} // namespace Entity
