/*
 * Turns a mesh action of a binary animation into a queued update and later writes its vertex
 * records into the view's animated mesh. QueueMeshAnimation wraps the raw bytes in an update,
 * whose apply call runs ApplyMeshAnimation and, through it, ApplyMeshData. The bytes are not
 * copied, so the update holds references to both the animation and the view until it is destroyed.
 * Updates still waiting can be dropped by view. Malformed data is only noticed when applied, and
 * then logged.
 */
#include "animation/eBoneStateAnimationAction.h"

#include "animation/eAnimationQueue.h"
#include "animation/eBone.h"
#include "animation/eBoneAnimationSystem.h"
#include "animation/eView.h"
#include "core/eErrors.h"
#include "core/eFormat.h"

#include <cstring>

namespace Bone {

namespace {

constexpr uint16_t kRecordHasBox = 0x1;
constexpr size_t kRecordHeader = 8;
constexpr size_t kPositionBytes = 12;

class eMeshAnimationUpdate : public Animation::eAnimationUpdate
{
public:
    eMeshAnimationUpdate(const eTag& name, eView& view, eBinaryAnimation& animation, const uint8_t* data, size_t size)
        : m_name(name), m_view(&view), m_animation(&animation), m_data(data), m_size(size)
    {
    }

    void ApplyAnimationUpdate() override { ApplyMeshAnimation(m_name, *m_view, m_data, m_size); }
    const eView* GetView() const { return m_view.Get(); }

private:
    eTag m_name;
    eRefPtr<eView> m_view;
    // Keeps the data alive.
    eRefPtr<eBinaryAnimation> m_animation;
    const uint8_t* m_data;
    size_t m_size;
};

// Filter for DropMeshAnimations: other kinds of update never match, and a null view matches mesh
// updates of every view.
bool IsMeshAnimationOf(const Animation::eAnimationUpdate& update, const void* view)
{
    const auto* mesh = dynamic_cast<const eMeshAnimationUpdate*>(&update);
    return mesh && (!view || mesh->GetView() == view);
}

// Built byte by byte as little-endian, so records may start at unaligned offsets.
uint32_t ReadU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t ReadU16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

} // namespace

// Walks records of an 8-byte header, count x vertexSize bytes and an optional 24-byte box: 10
// vertices of 32 bytes with a box take 8 + 320 + 24 = 352 bytes. A false return undoes nothing;
// records already written stay in the mesh.
bool ApplyMeshData(eAnimatedMesh& mesh, const uint8_t* data, size_t size)
{
    mesh.Refresh();
    const uint32_t vertexCount = uint32_t(mesh.GetVertexCount() > 0 ? mesh.GetVertexCount() : 0);
    const size_t vertexSize = size_t(mesh.GetVertexSize() > 0 ? mesh.GetVertexSize() : 0);
    const bool positionsOnly = mesh.HasPositionsOnly();
    size_t at = 0;
    // Data that ends on a record boundary ends the change as its terminator would.
    while (at < size) {
        if (size - at < kRecordHeader)
            return false;
        const uint32_t first = ReadU32(data + at);
        const uint32_t count = ReadU16(data + at + 4);
        const uint16_t flags = ReadU16(data + at + 6);
        at += kRecordHeader;
        // The terminator is tested before the range, so it also ends data for a mesh without
        // vertices. A zero count with a nonzero first is an ordinary record that can carry just a
        // box.
        if (first == 0 && count == 0)
            return true;
        if (first >= vertexCount || uint64_t(first) + count > vertexCount)
            return false;
        if (vertexSize == 0 || (positionsOnly && vertexSize < kPositionBytes))
            return false;
        const size_t bytes = size_t(count) * vertexSize;
        // at never passes size, so the subtraction cannot wrap.
        if (size - at < bytes)
            return false;
        if (count > 0) {
            uint8_t* target = mesh.LockVertices(int(first), int(count));
            if (!target)
                return false;
            // Source and target both still step by the full vertexSize; only the first 12 bytes of
            // each vertex change.
            if (positionsOnly) {
                for (uint32_t i = 0; i < count; ++i)
                    std::memcpy(target + i * vertexSize, data + at + i * vertexSize, kPositionBytes);
            } else {
                std::memcpy(target, data + at, bytes);
            }
            mesh.UnlockVertices();
        }
        at += bytes;
        if (flags & kRecordHasBox) {
            if (size - at < 24)
                return false;
            float box[6];
            std::memcpy(box, data + at, sizeof box);
            at += sizeof box;
            mesh.SetLocalBox(Vector3(box[0], box[1], box[2]), Vector3(box[3], box[4], box[5]));
        }
    }
    return true;
}

void ApplyMeshAnimation(const eTag& animationName, eView& view, const uint8_t* data, size_t size)
{
    eAnimatedMesh* mesh = view.GetAnimatedMesh();
    // A view that has no animated mesh when the update runs is skipped without a warning.
    if (!mesh || ApplyMeshData(*mesh, data, size))
        return;
    eBone* owner = view.GetOwner();
    const std::string entity = owner ? EntityNameOf(*owner->GetRoot()) : std::string("NULL!");
    LOG_WARNING(Core::format("Invalid mesh animation: %s (%s)!") % animationName.Str() % entity);
}

void QueueMeshAnimation(const eTag& animationName, eView& view, eBinaryAnimation& animation,
                        const eBinaryAnimation::eAction& action)
{
    // A negative size queues nothing; a zero size is queued and applies as a valid, empty change.
    if (action.meshSize < 0)
        return;
    eMeshAnimationUpdate* update = new eMeshAnimationUpdate(animationName, view, animation,
                                                            animation.GetMeshData(action), size_t(action.meshSize));
    Animation::QueueAnimationUpdate(update);
    // Gives up the creator's reference, leaving the update's lifetime to the queue.
    update->Release();
}

void DropMeshAnimations(const eView* view)
{
    Animation::DropAnimationUpdates(&IsMeshAnimationOf, view);
}

} // namespace Bone
