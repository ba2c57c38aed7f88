// Drawing the group-mesh pool: per pass, the registered items' indices
// gathered into one index buffer per shared buffer, one primitive per run
// of equal light sets.
#include "visuals/eGroupMesh.h"

#include "platform/gfx/eGfxDevice.h"
#include "render/eCollectState.h"
#include "render/eLayer.h"
#include "render/eMaterial.h"
#include "render/ePrimitive.h"
#include "render/ePrimitiveCopies.h"
#include "render/eShadows.h"
#include "render/eRenderDevice.h"
#include "visuals/eMeshConstants.h"
#include "visuals/eMeshServices.h"
#include "visuals/ePoolDeclarations.h"

#include <algorithm>
#include <cstring>

namespace eGroupMesh {

namespace {

constexpr int kLayerEntityOpaque = Render::LayerEntityOpaque;
constexpr int kLayerAlphaTest = Render::LayerEntityAlphaTest;
constexpr int kLayerAlpha = Render::LayerAlpha;

// One registration resolved to its live item. The pointers lead into the group's registration and
// item vectors, so an entry holds good only while neither vector changes, that is within one
// Rebuild.
struct eSortEntry
{
    uint32_t buffer;
    uint32_t lightHash;
    uint32_t key;
    const eRegistration* registration;
    const eItem* item;
};

// The extra mode bits of a pass (0 for the first four).
uint32_t ExtraBits(int pass)
{
    // Pass 4 gives 0x10, pass 5 gives 0x20, pass 6 gives 0x30 (both bits at once) and pass 11
    // gives 0x80. Submit tests the single bits, so one pass can switch on several options.
    return pass >= 4 ? uint32_t(pass - 3) * 16 : 0;
}

// Finds the item behind a registration, or null when the sub-mesh has moved to another group, its
// index is out of range, the item has no buffer or it was removed. The Stale flag is not tested,
// so a stale item that is registered still resolves.
const eItem* ItemOf(const eGroup& group, const eRegistration& registration)
{
    const eMultiMesh::eSubMesh* subMesh = registration.subMesh;
    if (!subMesh || subMesh->group != &group || subMesh->item < 0 || size_t(subMesh->item) >= group.items.size())
        return nullptr;
    const eItem& item = group.items[size_t(subMesh->item)];
    return item.buffer < group.buffers.size() && !(item.flags & eItem::Removed) ? &item : nullptr;
}

// Whether last frame's index buffers still hold exactly these registrations.
bool CanReuse(const eGroup& group, int pass)
{
    // The comparison covers all four fields and the order, so a changed depth key or light pointer
    // alone forces a rebuild.
    const std::vector<eRegistration>& now = group.registrations[pass];
    if (now.empty() || now != group.previous[pass])
        return false;
    // Equal registrations are not enough, since items can be removed or buffers changed between
    // frames. The triangles of the live items must match the total built. A buffer whose lock
    // failed adds nothing to that total, so the next frame tries again.
    int64_t expected = 0;
    for (const eRegistration& registration : now)
        if (const eItem* item = ItemOf(group, registration))
            expected += item->indexCount / 3;
    int64_t built = 0;
    for (const ePool* pool : group.buffers) {
        // Ranges are recorded only after a successful lock, so ranges without an index buffer mean
        // that the buffer was released after the build.
        if (!pool->passes[pass].ranges.empty() && !pool->passes[pass].indices)
            return false;
        built += pool->passes[pass].triangles;
    }
    return built == expected;
}

// Ends the current run of equal light sets. A run without triangles leaves no range, so Submit
// makes no empty primitive from it; the caller sets the next run's lights.
void CloseRange(ePool::ePass& record)
{
    if (record.openTriangles > 0)
        record.ranges.push_back({record.openTriangles, record.openLights});
    record.openTriangles = 0;
}

// Resolves and sorts the pass's registrations, then copies their indices buffer by buffer. The
// index buffers it locks stay locked on return; Submit unlocks them before they are drawn.
void Rebuild(eGroup& group, int pass)
{
    const bool software = Visuals::UsesSoftwareVertexProcessing();
    std::vector<eSortEntry> entries;
    const std::vector<eRegistration>& registrations = group.registrations[pass];
    entries.reserve(registrations.size());
    for (size_t r = 0; r < registrations.size(); ++r) {
        const eItem* item = ItemOf(group, registrations[r]);
        if (!item)
            continue;
        // The default key keeps registration order. Opaque entries sort by rising depth key, near
        // first; the alpha layer inverts it, so 0xFF00 becomes 0x00FF and comes before 0x0010,
        // which becomes 0xFFEF: far first.
        uint32_t key = uint32_t(r);
        if (group.layer == kLayerEntityOpaque)
            key = registrations[r].depthKey;
        else if (group.layer == kLayerAlpha)
            key = 0xFFFFu - registrations[r].depthKey;
        entries.push_back({item->buffer, registrations[r].lightHash, key, &registrations[r], item});
    }
    // Grouping by lights gives fewer ranges. The alpha layer is left out because there it would
    // break the far-to-near order within a buffer.
    const bool byLights = group.layer == kLayerEntityOpaque || group.layer == kLayerAlphaTest;
    std::stable_sort(entries.begin(), entries.end(), [&](const eSortEntry& a, const eSortEntry& b) {
        if (a.buffer != b.buffer)
            return a.buffer < b.buffer;
        if (byLights && a.lightHash != b.lightHash)
            return a.lightHash < b.lightHash;
        return a.key < b.key;
    });
    for (ePool* pool : group.buffers) {
        ePool::ePass& record = pool->passes[pass];
        // A lock can still be open here if Submit did not follow the last rebuild; it must be
        // closed before the buffer is locked again below.
        if (record.locked && record.indices)
            record.indices->Unlock();
        record.locked = nullptr;
        record.triangles = 0;
        record.lowest = 0xFFFF;
        record.highest = 0;
        record.ranges.clear();
        record.openLights = nullptr;
        record.openTriangles = 0;
    }
    eRenderDevice* device = RenderDevice();
    ePool::ePass* open = nullptr;
    uint32_t openBuffer = 0xFFFFFFFFu;
    for (const eSortEntry& entry : entries) {
        ePool& pool = *group.buffers[entry.buffer];
        ePool::ePass& record = pool.passes[pass];
        // The entries are sorted by buffer first, so each buffer is opened and locked once.
        if (entry.buffer != openBuffer) {
            if (open)
                CloseRange(*open);
            openBuffer = entry.buffer;
            open = &record;
            // Sized for every index of the shared buffer at two bytes each, so any choice of its
            // items fits as long as each is registered once: 300 indices take 600 bytes. Later
            // rebuilds use the same buffer again.
            if (!record.indices && device && !pool.indexCopy.empty())
                device->CreateIndexBuffer(uint32_t(pool.indexCopy.size() * 2), Gfx::USAGE_WRITEONLY,
                                          Gfx::FMT_INDEX16, Gfx::POOL_MANAGED, &record.indices);
            void* locked = nullptr;
            if (record.indices && !Gfx::Failed(record.indices->Lock(0, 0, &locked, 0)))
                record.locked = static_cast<uint16_t*>(locked);
            record.openLights = entry.registration->lights;
        } else if (record.openLights != entry.registration->lights) {
            // The sort uses the hash but the split compares pointers, so different light sets that
            // share a hash still get ranges of their own.
            CloseRange(record);
            record.openLights = entry.registration->lights;
        }
        // Without a lock the entry is skipped and the triangle count stays as it was, so no range
        // is recorded for it.
        if (!record.locked)
            continue;
        const eItem& item = *entry.item;
        const uint16_t* from = pool.indexCopy.data() + item.firstIndex;
        // The running triangle count is also the write position. With 10 triangles stored, an item
        // of 36 indices copies 72 bytes to index 30 and raises the count to 22.
        std::memcpy(record.locked + size_t(record.triangles) * 3, from, size_t(item.indexCount) * 2);
        record.triangles += item.indexCount / 3;
        record.openTriangles += item.indexCount / 3;
        // The vertex span is tracked only for software processing, where Submit narrows the draw
        // to it. An item at vertex 100 with 24 vertices spans 100 to 123.
        if (software) {
            record.lowest = std::min(record.lowest, item.firstVertex);
            record.highest = std::max(record.highest, uint16_t(item.firstVertex + item.vertexCount - 1));
        }
    }
    if (open)
        CloseRange(*open);
}

// Closes the lock left by Rebuild, then queues one primitive per range. It also runs when last
// frame's index buffers are reused, with the ranges kept from then.
void Submit(eGroup& group, ePool& pool, int pass, Render::ePipeline* queue)
{
    ePool::ePass& record = pool.passes[pass];
    if (record.locked && record.indices)
        record.indices->Unlock();
    record.locked = nullptr;
    if (!queue || !group.material)
        return;
    const bool software = Visuals::UsesSoftwareVertexProcessing();
    const int blend = group.material->GetBlendMode();
    const uint32_t extra = ExtraBits(pass);
    // Counted in triangles; Draw multiplies by three to get the first index.
    int32_t first = 0;
    for (const ePool::eRange& range : record.ranges) {
        Render::ePrimitive primitive;
        primitive.SetMesh(&pool);
        primitive.SetMaterial(group.material);
        primitive.layer = group.layer;
        primitive.textureFactor = group.colourValue;
        primitive.opacity = group.scale;
        primitive.depthKey = group.depthKey;
        // Draw casts this pointer back to ePass, so the record must outlive the queued primitive.
        primitive.subMesh = &record;
        primitive.firstPrimitive = first;
        primitive.primitiveCount = range.triangles;
        // An untouched record has lowest 0xFFFF and highest 0, so the test fails and the whole
        // used range is taken.
        if (software && record.highest >= record.lowest) {
            primitive.minVertex = record.lowest;
            primitive.vertexCount = record.highest - record.lowest + 1;
        } else {
            primitive.minVertex = 0;
            primitive.vertexCount = pool.usedVertices;
        }
        // A list whose first entry is zero is passed on as no lights at all.
        primitive.lights = range.lights && range.lights[0] > 0 ? range.lights : nullptr;
        uint32_t flags = 0;
        uint32_t key = 0;
        if (group.flags & eGroup::NoOption1)
            flags |= 0x1;
        if (group.flags & eGroup::ColourValue) {
            flags |= 0x10;
            key |= 0x2;
        }
        if (pass == 0)
            flags |= 0x100;
        if (extra & 0x10)
            flags |= 0x200;
        if (!Render::eMaterial::IsAdditiveMode(blend))
            flags |= 0x20;
        if (group.format & 0x40)
            key |= 0x4;
        if (extra & 0x20)
            key |= 0x10;
        if (extra & 0x40)
            key |= 0x40;
        primitive.flags = uint16_t(flags);
        if (group.declarationIndex)
            primitive.SetVertexKind(group.declarationIndex);
        else
            primitive.SetVertexFormat(group.format);
        primitive.stateKey = group.material->StateKey(key);
        group.material->PreparePrimitive(primitive);
        first += range.triangles;

        if (pass == 0) {
            Render::Shadow::QueueCaster(*queue, primitive);
        } else if (pass == 3) {
            Render::QueueReflectedCopy(*queue, primitive);
        } else if (pass == 2 || pass >= 4) {
            // The main queue gets a heap copy because the local primitive ends with this turn of
            // the loop.
            Render::ePrimitive* queued = new Render::ePrimitive(primitive);
            queued->Submit(*queue);
            Render::Shadow::QueueCaster(*queue, primitive);
        }
    }
}

} // namespace

void DrawGroups(Render::ePipeline* queue)
{
    for (auto& [key, group] : MutableGroups()) {
        (void)key;
        for (int pass = 0; pass < kPassCount; ++pass) {
            if (group->registrations[pass].empty()) {
                // Forgetting the old list makes the group rebuild when its items come back into
                // this pass.
                group->previous[pass].clear();
                continue;
            }
            if (!CanReuse(*group, pass))
                Rebuild(*group, pass);
            for (ePool* pool : group->buffers)
                Submit(*group, *pool, pass, queue);
            // This frame's list becomes the one CanReuse compares next frame. Swapping keeps both
            // vectors' storage, and the clear lets new registrations start from nothing.
            group->previous[pass].swap(group->registrations[pass]);
            group->registrations[pass].clear();
        }
        // Reset only after the last pass, because Submit copies the depth key into every
        // primitive.
        group->depthKey = group->StartDepthKey();
    }
}

void ePool::Draw(Render::ePipeline*, const Render::ePrimitiveRange& range)
{
    const Render::ePrimitive& primitive = static_cast<const Render::ePrimitive&>(range);
    const ePass* record = static_cast<const ePass*>(primitive.subMesh);
    eRenderDevice* device = RenderDevice();
    if (!device || !record || !record->indices)
        return;
    // A pass without materials reads the first stream alone, even in a two-stream buffer.
    const bool twoStreams = strides[1] != 0 && !Render::CollectState().materialLessPass;
    Gfx::eVertexDeclaration* declaration = Render::PoolDeclaration(declarationKind);
    // A split layout cannot be drawn without its declaration: the draw is skipped.
    if (twoStreams && !duplicated && !declaration)
        return;
    device->SetIndices(record->indices, primitive.baseVertex);
    if (twoStreams && !duplicated) {
        device->SetStreamSource(vertices[0], uint32_t(strides[0]), 0);
        device->SetStreamSource(vertices[1], uint32_t(strides[1]), 1);
        device->SetVertexDeclaration(declaration);
    } else if (twoStreams) {
        // The second buffer holds whole vertices here, so it is bound as stream 0 with its own
        // format.
        device->SetStreamSource(vertices[1], uint32_t(strides[1]), 0);
        device->SetFVF(formats[1]);
    } else {
        device->SetStreamSource(vertices[0], uint32_t(strides[0]), 0);
        if (!(primitive.flags & Render::ePrimitive::Declaration))
            device->SetFVF(formats[0]);
    }
    if (wind) {
        float constants[4];
        Visuals::WindConstants(constants, primitive.world, true);
        Visuals::UploadWind(constants);
        Visuals::UploadObjectMatrix(primitive.world);
    } else {
        Matrix34 inverse = Matrix34::Identity;
        Matrix34::Invert(inverse, primitive.world);
        Visuals::UploadObjectMatrix(inverse);
    }
    device->DrawIndexedPrimitive(Gfx::PT_TRIANGLELIST, uint32_t(primitive.minVertex),
                                 uint32_t(primitive.vertexCount != 0 ? primitive.vertexCount : usedVertices),
                                 uint32_t(primitive.firstPrimitive * 3), uint32_t(primitive.primitiveCount));
    // Stream 1 is unbound so that later single-stream draws do not inherit it.
    if (twoStreams && !duplicated)
        device->SetStreamSource(nullptr, 0, 1);
}

} // namespace eGroupMesh
