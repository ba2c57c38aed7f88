// The shadow caster layer (id -2, the first layer of every full pipeline)
// and the shadow receiver layer (id -3).
//
// The caster layer never uses its operation queue: meshes hand it caster
// records (Shadow::QueueCaster). When it draws it limits the view camera,
// places the light camera on the sun, fits the shadow matrix, sorts the
// records by shader variant and texture and draws them into the shadow map
// with the shadow render material; its clear deletes the records'
// primitives. The receiver layer completes the pipeline's list and draws
// nothing. Drawing thread only.
#pragma once

#include "render/eLayer.h"
#include "render/eShadows.h"

#include <vector>

namespace Render {

class eLayerShadowCaster final : public eLayer
{
public:
    static constexpr int32_t kId = LayerShadowCaster;

    eLayerShadowCaster();
    ~eLayerShadowCaster() override;

    void Clear() override;
    // Mode 2 and up, layer 8 shown and the scene loaded.
    bool HasWork() const override;
    void Render() override;
    // The limited camera, the light camera and the fit (with records and ground boxes only).
    void PrepareFrame();

    void AddRecord(const Shadow::eCasterRecord& record) { m_records.push_back(record); }
    const std::vector<Shadow::eCasterRecord>& Records() const { return m_records; }

    // Ascending by (vertex kind | flags << 16), then records of one slot-0
    // surface together; equal records in any order.
    static void SortRecords(std::vector<Shadow::eCasterRecord>& records);
    void SortRecords() { SortRecords(m_records); }

private:
    std::vector<Shadow::eCasterRecord> m_records;
};

class e_LAYER_SHADOWRECEIVER final : public eLayer3d
{
public:
    static constexpr int32_t kId = LayerShadowReceiver;

    e_LAYER_SHADOWRECEIVER() : eLayer3d(kId) {}
    ~e_LAYER_SHADOWRECEIVER() override;

    void Clear() override;
    // Mode 2 and up while the scene has a territory.
    bool HasWork() const override;
    void Render() override {}

private:
    struct eRecord
    {
        eOperation* operation;
        uint32_t key;
    };
    std::vector<eRecord> m_records;
};

} // namespace Render
