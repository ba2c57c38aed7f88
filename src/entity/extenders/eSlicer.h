// The "slicer" extender: tears a bone with everything below it (a turret, a
// wheel, a wing) off an entity into a new entity, the piece, spawned from a
// given definition. The piece's bone "basis" takes a copy of the subtree,
// the source's volumes on it and the source's scale; the source loses the
// bone. Every cut is recorded on the source and made again on the restored
// entities when a saved game loads; a piece remembers which entity it was
// torn from.
//
// The interaction action "tear" is the caller: SliceEntity is its entry
// (the bone by name, the piece's definition, an event name handed to
// "slice_load" when the cut is restored). Every problem is a warning and
// the step is skipped; a missing or hidden bone slices nothing. Main thread,
// inside quants and loading.
#pragma once

#include "core/eSoftLink.h"
#include "core/eTag.h"
#include "entity/extenders/eExtender.h"

#include <cstdint>
#include <string>
#include <vector>

class eEntity;

namespace Entity {

struct eSlicerCut
{
    eTag bone;
    SoftLink<eGameEntity> piece;
    // As read from a save (remapped), until the restore after the load; -1 none.
    int32_t pieceId = -1;
    eTag event;
};

class eSlicer : public eExtender
{
public:
    static constexpr uint16_t kNoSource = 0xffff;

    // The registry's constructor: event 0.
    eSlicer();
    explicit eSlicer(ePlain plain) : eExtender(plain) {}
    ~eSlicer() override;

    // Gets or makes the entity's slicer and cuts with it; the piece, or null.
    static eGameEntity* SliceEntity(eGameEntity& entity, const eTag& bone, const std::string& definition,
                                    const eTag& event);
    static eSlicer* OfEntity(const eEntity* entity);

    bool IsFixed() const override { return false; }
    eResource* CreateEmpty() const override { return new eSlicer(ePlain{}); }
    // The base only: cuts belong to the entity that was cut.
    eResource* CopyFrom(const eResource& source, int mode) override;
    // An optional source id, then one block per cut: bone, piece id, event.
    void Load(eSDLReader& reader) override;
    void Save(eSDLWriter& writer, const eExtender* reference) override;
    using eExtender::Save;
    void OnEvent(const eEntityEvent& event) override;

    // The cut on the owner: the new piece, or null when the bone is missing
    // or hidden.
    eGameEntity* Slice(const eTag& bone, const std::string& definition, const eTag& event);
    // The cuts made again after a load (every refresh).
    void Restore();

    uint16_t GetSourceId() const { return m_sourceId; }
    void SetSourceId(uint16_t id) { m_sourceId = id; }
    const std::vector<eSlicerCut>& Cuts() const { return m_cuts; }

    // The steps of a cut, shared by slicing and restoring.
    static void Cut(eGameEntity& source, const eSlicerCut& cut, eGameEntity& piece);
    static void MovePart(eGameEntity& piece, eGameEntity& source, const eTag& bone, const eTag& basis);
    // False (with the warning) when either bone is missing.
    static bool MoveBone(eGameEntity& piece, eGameEntity& source, const eTag& bone, const eTag& basis);
    static void RemoveBone(const eTag& bone, eGameEntity& source);
    static void ReportMissingBone(const eTag& bone, const eGameEntity& source);

private:
    uint16_t m_sourceId = kNoSource;
    std::vector<eSlicerCut> m_cuts;
};

// "slicer".
void RegisterSlicer();

} // namespace Entity
