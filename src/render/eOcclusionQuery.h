// Occlusion records: whether an object (an entity skeleton's box, a node of
// the view pyramid, or a small cube around a point such as a halo) is hidden
// behind what the opaque layers drew, answered by the device's occlusion
// queries a frame late.
//
// A record is taken from pooled blocks of 512 and set up by its owner; a
// test queues the box for this frame's occlusion-test layer, which draws it
// invisibly inside a query after the opaque layers; the result pass at the
// start of the next frame reads every answer that is ready and leaves the
// others for the frame after, waiting only for objects that were occluded
// (dbg_occlusionWaitResult). A visible object is tested again only every
// few frames, at a spread frame drawn from the local random generator (never
// the synchronised one: drawing must not change the simulation's draws).
// Queries come from a pool made with the device resources and go back to it
// (through a busy list while the device may still be counting). A record's
// count holds its owner and each queued or issued test; it is freed when the
// last goes. Without query support no record is made and every object counts
// as visible. Drawing thread only.
#pragma once

#include "geometry/eBox.h"
#include "geometry/eMatrix.h"
#include "core/eVector.h"

#include <cstdint>

namespace Gfx {
class eQuery;
}

namespace Core {
template <class T> class eConsoleVarOf;
}

namespace Render {

// What owns two world boxes to test (an entity skeleton).
class eOcclusionBoxOwner
{
public:
    virtual ~eOcclusionBoxOwner() = default;
    virtual const Box3& GetOcclusionBox(bool second) const = 0;
};

// Two world boxes kept by value (a node of the view pyramid).
struct eOcclusionBoxRecord
{
    Box3 first;
    Box3 second;
};

class eOcclusionQuery
{
public:
    static constexpr int kBlockSize = 512;

    // A record from the pool (null without query support), set up for point
    // tests: count 1, visible, no query, in the active list.
    static eOcclusionQuery* New();
    // Back to the pool; null is ignored.
    static void Free(eOcclusionQuery* record);

    // The three set-ups: count 1, no query, frames 0, visible, nothing pending.
    void SetUp();
    void SetUp(const eOcclusionBoxOwner* owner, bool secondBox);
    void SetUp(const eOcclusionBoxRecord* record, bool secondBox);

    // The owner is done: the record goes once no test holds it any more.
    void Drop();
    // Gives the query back and leaves the active list.
    void Remove();

    // Asked once a frame while the object is in view: true when it is to be
    // skipped this frame. Queues a test of its box when one is due.
    bool IsOccluded();
    // Queues a test of the cube of half size r around p unless one is
    // pending; answers whether the object counts as hidden now.
    bool TestCube(const Vector3& p, float r);
    // The answer of the last test: hidden (and occlusion culling on).
    bool IsHidden() const;
    bool IsTestPending() const { return m_pending; }
    bool IsVisible() const { return m_visible; }
    bool WaitsForResult() const { return m_waitForResult; }
    int References() const { return m_references; }
    uint32_t GetLastFrame() const { return m_lastFrame; }
    uint32_t GetNextTestFrame() const { return m_nextTestFrame; }

    // The record's share of the result pass and the layer (eOcclusionQuery.cpp).
    Gfx::eQuery* query = nullptr;
    const eOcclusionBoxOwner* boxOwner = nullptr;
    const eOcclusionBoxRecord* boxRecord = nullptr;
    uint32_t m_lastFrame = 0;
    uint32_t m_nextTestFrame = 0;
    uint16_t m_references = 0;
    bool m_secondBox = false;
    bool m_pending = false;
    bool m_visible = true;
    bool m_waitForResult = false;
    bool m_active = false;

private:
    void Start();
    // Queues the box (through the world matrix) and holds the record for it.
    void Queue(const Box3& box, const Matrix34& world);
};

namespace Occlusion {

extern Core::eConsoleVarOf<int> r_occlusionThreshold;
extern Core::eConsoleVarOf<bool> r_occlusionCullingNVOnly;
extern Core::eConsoleVarOf<int> r_occlusionVisibleFrames;
extern Core::eConsoleVarOf<bool> r_occlusionDrawBoxes;
extern Core::eConsoleVarOf<bool> dbg_occlusionStopIssuing;
extern Core::eConsoleVarOf<bool> dbg_occlusionWaitResult;

inline constexpr int kQueriesAhead = 250;

// Whether records may be made: the device creates occlusion queries (and,
// with r_occlusionCullingNVOnly, has hardware shadow maps).
bool IsSupported();
// With the device (and after each reset): support, the cube and the query pool.
void CreateResources();
// Before a reset and at exit: every query released, pending tests dropped.
void ReleaseResources();
// Once a frame, before objects ask: the answers ready now; waits only for
// the objects that were occluded.
void ResolveQueries();
// The scene ends: every active record gives its query back.
void ReleaseAllQueries();
// The occlusion-test layer's states: invisible boxes (wireframe and visible
// with r_occlusionDrawBoxes) tested against the depth without writing it.
void ApplyTestStates();
// Each queued test's cube drawn inside its query, between the test states
// and the ordinary ones again.
void DrawQueuedTests();
bool HasQueuedTests();
int ActiveRecords();
int IssuedTests();
// Queries made since the last release.
int CreatedQueries();
// The scene's frame number the records compare with; without a source the
// result pass counts frames itself.
void SetFrameSource(uint32_t (*source)());
uint32_t CurrentFrame();
// Tests: everything back to its start (records freed, pool emptied).
void Reset();
// The console variables, and the resources as the render options' device
// objects of their owner; the release takes them out and empties the pool.
void RegisterOcclusion();
void ReleaseOcclusion();

} // namespace Occlusion
} // namespace Render
