// Occlusion records: whether a small box around a point (a halo) was hidden
// behind what the opaque layers drew, answered by the device's occlusion
// queries a frame late.
//
// A record is taken from pooled blocks of 512 and set up by its owner; a
// test of a cube queues the box for this frame's occlusion-test layer,
// which draws it invisibly inside a query after the opaque layers; the
// result pass at the start of the next frame reads every answer that is
// ready without waiting, and leaves the others for the frame after, so the
// frame never stalls. Queries come from a pool made with the device
// resources and go back to it (through a busy list while the device may
// still be counting). A record's count holds its owner and each queued or
// issued test; it is freed when the last goes. Without query support no
// record is made and every object counts as visible. Drawing thread only.
#pragma once

#include "geometry/eVector.h"

#include <cstdint>

namespace Gfx {
class eQuery;
}

namespace Core {
template <class T> class eConsoleVarOf;
}

namespace Render {

class eOcclusionQuery
{
public:
    static constexpr int kBlockSize = 512;

    // A record from the pool (null without query support), set up for point
    // tests: count 1, visible, no query, in the active list.
    static eOcclusionQuery* New();
    // Back to the pool; null is ignored.
    static void Free(eOcclusionQuery* record);

    // The owner is done: the record goes once no test holds it any more.
    void Drop();
    // Gives the query back and leaves the active list.
    void Remove();

    // Queues a test of the cube of half size r around p unless one is
    // pending; answers whether the object counts as hidden now.
    bool TestCube(const Vector3& p, float r);
    // The answer of the last test: hidden (and occlusion culling on).
    bool IsHidden() const;
    bool IsTestPending() const { return m_pending; }
    int References() const { return m_references; }

    // The record's share of the result pass and the layer (eOcclusionQuery.cpp).
    Gfx::eQuery* query = nullptr;
    Vector3 boxMin;
    Vector3 boxMax;
    uint16_t m_references = 0;
    bool m_pending = false;
    bool m_visible = true;
    bool m_active = false;
};

namespace Occlusion {

extern Core::eConsoleVarOf<int> r_occlusionThreshold;

// Whether records may be made: the device creates occlusion queries.
bool IsSupported();
// With the device (and after each reset): support, the cube and the query pool.
void CreateResources();
// Before a reset and at exit: every query released, pending tests dropped.
void ReleaseResources();
// Once a frame, before objects ask: the answers ready now; never waits.
void ResolveQueries();
// The scene ends: every active record gives its query back.
void ReleaseAllQueries();
// The occlusion-test layer: each queued test's cube drawn inside its query.
void DrawQueuedTests();
bool HasQueuedTests();
int ActiveRecords();
// Tests: everything back to its start (records freed, pool emptied).
void Reset();
// r_occlusionThreshold, and the resources as the render options' device
// objects of their owner; the release takes them out and empties the pool.
void RegisterOcclusion();
void ReleaseOcclusion();

} // namespace Occlusion
} // namespace Render
