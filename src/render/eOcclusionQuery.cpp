/*
 * Decides whether objects hidden behind the opaque scene can be skipped, by counting the pixels of
 * their boxes that pass the depth test. IsOccluded or TestCube queues a box and takes a device
 * query, DrawQueuedTests draws it inside that query and moves the entry to the issued list, and
 * ResolveQueries turns the count into m_visible and hands the query back. Records, queries and
 * both test lists sit in one eState. Each list entry holds a reference to its record, so a dropped
 * record stays until its tests are done.
 */
#include "render/eOcclusionQuery.h"

#include "core/XRnd.h"
#include "core/eConsoleVar.h"
#include "geometry/ePlane3.h"
#include "geometry/eViewFrustum.h"
#include "platform/gfx/eGfxDevice.h"
#include "render/eCamera.h"
#include "render/eLayer.h"
#include "render/ePipeline.h"
#include "render/eRenderDevice.h"
#include "render/eRenderOptions.h"
#include "render/eShaderRegisters.h"
#include "render/eShaders.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace Render {

namespace Occlusion {
// The count has to exceed this: at 0 a single passing pixel makes an object visible, at 20 it
// takes twenty-one.
Core::eConsoleVarInt r_occlusionThreshold("r_occlusionThreshold", 0,
                                          "occlusion tests: visible when more pixels than this passed");
Core::eConsoleVarBool r_occlusionCullingNVOnly("r_occlusionCullingNVOnly", true,
                                               "occlusion tests only on devices with hardware shadow maps");
Core::eConsoleVarInt r_occlusionVisibleFrames("r_occlusionVisibleFrames", 10,
                                              "frames between the occlusion tests of a visible object");
Core::eConsoleVarBool r_occlusionDrawBoxes("r_occlusionDrawBoxes", false, "the occlusion test boxes as wireframe");
Core::eConsoleVarBool dbg_occlusionStopIssuing("dbg_occlusionStopIssuing", false,
                                               "occlusion answers stay as they are; no test is queued");
Core::eConsoleVarBool dbg_occlusionWaitResult("dbg_occlusionWaitResult", true,
                                              "the result pass waits for the tests of occluded objects");
} // namespace Occlusion

namespace {

using namespace Occlusion;

// A box to draw: the unit cube through its matrix (three rows of the transpose).
struct eTestEntry
{
    float rows[12];
    eOcclusionQuery* record;
};

// The blocks own the records; freeRecords and active only point into them. A device query sits in
// one place at a time, a record, freeQueries or busyQueries, and its reference moves with it.
struct eState
{
    bool supported = false;
    // The arrays stay where they are when this vector grows, so record pointers remain valid until
    // Reset.
    std::vector<std::unique_ptr<eOcclusionQuery[]>> blocks;
    std::vector<eOcclusionQuery*> freeRecords;
    std::vector<eOcclusionQuery*> active;
    std::vector<Gfx::eQuery*> freeQueries;
    std::vector<Gfx::eQuery*> busyQueries;
    std::vector<eTestEntry> queued;
    std::vector<eTestEntry> issued;
    Gfx::eVertexBuffer* cube = nullptr;
    Gfx::eIndexBuffer* cubeIndices = nullptr;
    // Counts the cubes made: one a device reset made in the middle of making another is told by it.
    unsigned cubesMade = 0;
    Gfx::eVertexShader* vertexShader = nullptr;
    Gfx::ePixelShader* pixelShader = nullptr;
    int createdQueries = 0;
    uint32_t (*frameSource)() = nullptr;
    uint32_t ownFrame = 0;
};

eState& State()
{
    static eState state;
    return state;
}

// Two triangles for each face, numbered as MakeCube lays out the corners. The first six indices
// use corners 0 to 3, the face at z -0.5. All triangles are wound the same way, so the cull mode
// treats every face alike.
constexpr uint16_t kCubeIndices[36] = {0, 2, 1, 1, 2, 3, 0, 1, 4, 4, 1, 5, 1, 3, 5, 5, 3, 7,
                                       2, 0, 4, 2, 4, 6, 3, 2, 6, 3, 6, 7, 4, 5, 6, 6, 5, 7};

Gfx::eDevice* Device()
{
    eRenderDevice* device = RenderDevice();
    return device ? device->GetDevice() : nullptr;
}

Gfx::eQuery* CreateQuery()
{
    Gfx::eQuery* query = nullptr;
    Gfx::eDevice* device = Device();
    if (!device || Gfx::Failed(device->CreateQuery(Gfx::QUERYTYPE_OCCLUSION, &query)))
        return nullptr;
    // The support probe counts too, so a start from zero with a full pool of 250 ends at 251.
    ++State().createdQueries;
    return query;
}

// The record's own query, else the last free one, else a new one (null when that fails).
void GetQuery(eOcclusionQuery& record)
{
    if (record.query)
        return;
    eState& state = State();
    if (!state.freeQueries.empty()) {
        record.query = state.freeQueries.back();
        state.freeQueries.pop_back();
        return;
    }
    record.query = CreateQuery();
}

// A query the device may still be counting waits in the busy list.
void GiveBack(eOcclusionQuery& record)
{
    // Cleared even without a query, so the owner can queue again. An entry already queued or
    // issued keeps its reference until its pass finds the record without a query.
    record.m_pending = false;
    if (!record.query)
        return;
    eState& state = State();
    // With no buffer and no flush this only asks whether the count is finished and does not wait.
    // A failed call counts as finished.
    if (record.query->GetData(nullptr, 0, 0) == Gfx::RESULT_FALSE)
        state.busyQueries.push_back(record.query);
    else
        state.freeQueries.push_back(record.query);
    record.query = nullptr;
}

// One reference of a test entry gone; the record leaves with its last.
void Unhold(eOcclusionQuery* record)
{
    // Remove has to come before Free, which neither returns the query nor leaves the active list.
    // Afterwards the record may be handed to a new owner.
    if (--record->m_references == 0) {
        record->Remove();
        eOcclusionQuery::Free(record);
    }
}

void ReleaseQueries(std::vector<Gfx::eQuery*>& queries)
{
    for (Gfx::eQuery* query : queries)
        query->Release();
    queries.clear();
}

// A re-test spread: r mod n from the local generator (no draw for n 0).
uint32_t Spread(uint32_t n)
{
    return n ? XRnd::local.Step() % n : 0;
}

// A buffer the device cannot make at first resets the device, which lets
// the resources go and makes them anew: the buffers are made in locals, and
// false tells that a reset in the middle made the cube meanwhile.
bool MakeCube()
{
    eState& state = State();
    eRenderDevice* device = RenderDevice();
    if (!device)
        return true;
    // A device reset inside either buffer call runs a nested MakeCube, which raises the counter;
    // comparing it afterwards shows that this happened.
    const unsigned made = state.cubesMade;
    Gfx::eVertexBuffer* cube = nullptr;
    Gfx::eIndexBuffer* indices = nullptr;
    // 96 bytes are 8 corners of 3 floats; the 72 of the index buffer are 36 indices of 2 bytes.
    device->CreateVertexBuffer(96, Gfx::USAGE_WRITEONLY, Gfx::FVF_XYZ, Gfx::POOL_DEFAULT, &cube);
    if (state.cubesMade == made)
        device->CreateIndexBuffer(72, Gfx::USAGE_WRITEONLY, Gfx::FMT_INDEX16, Gfx::POOL_DEFAULT, &indices);
    // The nested run has stored its own buffers in the state. Storing these locals over them would
    // lose those references, so the locals are released.
    if (state.cubesMade != made) {
        for (Gfx::eObject* object : {static_cast<Gfx::eObject*>(cube), static_cast<Gfx::eObject*>(indices)})
            if (object)
                object->Release();
        return false;
    }
    // A buffer that could not be made stays null here, and DrawQueuedTests then drops its tests
    // instead of drawing them.
    ++state.cubesMade;
    state.cube = cube;
    state.cubeIndices = indices;
    if (state.cube) {
        void* data = nullptr;
        if (Gfx::Succeeded(state.cube->Lock(0, 96, &data, 0)) && data) {
            float* p = static_cast<float*>(data);
            // Corner i takes +0.5 on each axis whose bit is set: 5 is binary 101, which gives
            // (0.5, -0.5, 0.5).
            for (int i = 0; i < 8; ++i) {
                p[i * 3 + 0] = (i & 1) ? 0.5f : -0.5f;
                p[i * 3 + 1] = (i & 2) ? 0.5f : -0.5f;
                p[i * 3 + 2] = (i & 4) ? 0.5f : -0.5f;
            }
            state.cube->Unlock();
        }
    }
    if (state.cubeIndices) {
        void* data = nullptr;
        if (Gfx::Succeeded(state.cubeIndices->Lock(0, 72, &data, 0)) && data) {
            std::memcpy(data, kCubeIndices, sizeof kCubeIndices);
            state.cubeIndices->Unlock();
        }
    }
    return true;
}

} // namespace

// ---- records

eOcclusionQuery* eOcclusionQuery::New()
{
    eState& state = State();
    if (!state.supported)
        return nullptr;
    if (state.freeRecords.empty()) {
        state.blocks.emplace_back(new eOcclusionQuery[kBlockSize]);
        eOcclusionQuery* block = state.blocks.back().get();
        // Pushed from the end, so the records leave the block in rising order, element 0 first.
        for (int i = kBlockSize; i-- > 0;)
            state.freeRecords.push_back(&block[i]);
    }
    eOcclusionQuery* record = state.freeRecords.back();
    state.freeRecords.pop_back();
    record->SetUp();
    return record;
}

void eOcclusionQuery::Free(eOcclusionQuery* record)
{
    if (!record)
        return;
    record->m_references = 0;
    record->boxOwner = nullptr;
    record->boxRecord = nullptr;
    State().freeRecords.push_back(record);
}

void eOcclusionQuery::Start()
{
    // The count and the query are overwritten, not released, so a set-up is for a record that
    // holds no query and has no test queued.
    m_references = 1;
    query = nullptr;
    m_lastFrame = 0;
    m_nextTestFrame = 0;
    m_visible = true;
    m_pending = false;
    m_waitForResult = false;
    // A record fresh from New is already listed when its owner calls another SetUp; the flag keeps
    // it from being listed twice.
    if (!m_active) {
        m_active = true;
        State().active.push_back(this);
    }
}

void eOcclusionQuery::SetUp()
{
    boxOwner = nullptr;
    boxRecord = nullptr;
    m_secondBox = false;
    Start();
}

void eOcclusionQuery::SetUp(const eOcclusionBoxOwner* owner, bool secondBox)
{
    boxOwner = owner;
    boxRecord = nullptr;
    m_secondBox = secondBox;
    Start();
}

void eOcclusionQuery::SetUp(const eOcclusionBoxRecord* record, bool secondBox)
{
    boxOwner = nullptr;
    boxRecord = record;
    m_secondBox = secondBox;
    Start();
}

void eOcclusionQuery::Drop()
{
    Unhold(this);
}

void eOcclusionQuery::Remove()
{
    GiveBack(*this);
    if (!m_active)
        return;
    std::vector<eOcclusionQuery*>& active = State().active;
    // m_active mirrors membership of this list, so the search finds the record; erasing at end()
    // would be undefined.
    active.erase(std::find(active.begin(), active.end(), this));
    m_active = false;
}

void eOcclusionQuery::Queue(const Box3& box, const Matrix34& world)
{
    // The unit cube scaled to the box, moved to its centre, then through the world matrix.
    const Vector3 size{box.max.x - box.min.x, box.max.y - box.min.y, box.max.z - box.min.z};
    // A box from (2,0,0) to (6,2,2) has size (4,2,2) and centre (4,1,1), so the cube's corner 0
    // lands on (2,0,0).
    const Matrix34 place({size.x, 0, 0}, {0, size.y, 0}, {0, 0, size.z}, box.Center());
    Matrix34 full;
    Matrix34::Multiply(full, place, world);
    eTestEntry entry{};
    Matrix34::TransposeToRows(entry.rows, full);
    entry.record = this;
    ++m_references;
    State().queued.push_back(entry);
}

bool eOcclusionQuery::IsOccluded()
{
    // The debug switches join the console with the first test and the first read.
    dbg_occlusionStopIssuing.Register();
    if (!r_occlusionCulling.value)
        return false;
    if (dbg_occlusionStopIssuing.value)
        return !m_visible;
    const uint32_t frame = CurrentFrame();
    const uint32_t n = uint32_t(std::max(r_occlusionVisibleFrames.value, 0));
    // A visible object whose test is not due stops here. m_lastFrame still moves on, or the next
    // ask would look like a gap.
    if (!m_pending && m_visible && frame < m_nextTestFrame) {
        m_lastFrame = frame;
        return false;
    }
    // This relies on one ask a frame: a second one finds m_lastFrame equal to frame and lands here
    // too, unless the early return above took it.
    if (m_lastFrame != frame - 1) {
        // Not asked last frame (out of view, say): visible until a test says otherwise.
        m_lastFrame = frame;
        m_visible = true;
        // With 10 visible frames this adds 0 to 4, so objects that come into view together do not
        // all test at once.
        m_nextTestFrame = frame + Spread(n) / 2;
        // A test from before the gap answers for an old view, so its query goes back unread.
        GiveBack(*this);
        return false;
    }
    m_lastFrame = frame;
    const Box3* box = nullptr;
    if (boxOwner)
        box = &boxOwner->GetOcclusionBox(m_secondBox);
    else if (boxRecord)
        box = m_secondBox ? &boxRecord->second : &boxRecord->first;
    // A record set up for point tests has no box and repeats its last answer.
    if (!box)
        return !m_visible;
    // A box reaching behind the near plane is too close to test.
    const Plane3& nearPlane = CurrentCamera->GetFrustum().GetPlane(eViewFrustum::Near);
    const Vector3 c = box->Center(), h = box->HalfSize();
    // Signed distance of the corner furthest along the plane normal: the centre's distance plus
    // the half size projected on the normal. A centre at -3 with a projected half size of 4 gives
    // 1, so the box crosses the plane and counts as visible.
    const float reach = Vector3::Dot(nearPlane.normal, c) + nearPlane.d + std::fabs(h.x * nearPlane.normal.x) +
                        std::fabs(h.y * nearPlane.normal.y) + std::fabs(h.z * nearPlane.normal.z);
    if (reach > 0.0f) {
        m_visible = true;
        GiveBack(*this);
        return false;
    }
    // With 10 the next test falls 5 to 14 frames ahead. A hidden object gets no date and is tested
    // again once its last answer is in.
    if (m_visible)
        m_nextTestFrame = frame + n / 2 + Spread(n);
    if (!m_pending) {
        GetQuery(*this);
        Queue(*box, Matrix34::Identity);
        m_pending = true;
        // Only a hidden object makes ResolveQueries wait: a late answer would keep it missing
        // after it came into view, while a visible one is merely drawn a little longer.
        m_waitForResult = !m_visible;
    }
    return !m_visible;
}

bool eOcclusionQuery::TestCube(const Vector3& p, float r)
{
    if (!r_occlusionCulling.value)
        return false;
    // No frame schedule applies here: the next test is queued by the first call after the last one
    // was answered.
    if (!m_pending && !dbg_occlusionStopIssuing.value) {
        GetQuery(*this);
        Queue(Box3(p - Vector3(r, r, r), p + Vector3(r, r, r)), Matrix34::Identity);
        m_pending = true;
    }
    m_waitForResult = false;
    return !m_visible;
}

bool eOcclusionQuery::IsHidden() const
{
    return r_occlusionCulling.value && !m_visible;
}

namespace Occlusion {

bool IsSupported()
{
    return State().supported;
}

void CreateResources()
{
    eState& state = State();
    // One query is made and let go just to learn whether the device supports them.
    Gfx::eQuery* probe = CreateQuery();
    state.supported = probe != nullptr;
    if (probe)
        probe->Release();
    if (!state.supported)
        return;
    if (r_occlusionCullingNVOnly.value && !HasHardwareShadowMaps()) {
        state.supported = false;
        return;
    }
    // False means a reset inside MakeCube already ran this function and filled the pool, so
    // nothing is left to do.
    if (!MakeCube())
        return;
    state.freeQueries.reserve(kQueriesAhead);
    while (int(state.freeQueries.size()) < kQueriesAhead) {
        Gfx::eQuery* query = CreateQuery();
        if (!query)
            break;
        state.freeQueries.push_back(query);
    }
}

void ReleaseResources()
{
    eState& state = State();
    for (Gfx::eObject** object : {reinterpret_cast<Gfx::eObject**>(&state.pixelShader),
                                  reinterpret_cast<Gfx::eObject**>(&state.vertexShader)})
        if (*object) {
            (*object)->Release();
            *object = nullptr;
        }
    if (state.cube)
        state.cube->Release();
    if (state.cubeIndices)
        state.cubeIndices->Release();
    state.cube = nullptr;
    state.cubeIndices = nullptr;
    // Records hand back first, because GiveBack puts their queries into the two lists released
    // next.
    for (eOcclusionQuery* record : state.active)
        GiveBack(*record);
    ReleaseQueries(state.freeQueries);
    ReleaseQueries(state.busyQueries);
    std::vector<eTestEntry> tests;
    tests.swap(state.issued);
    tests.insert(tests.end(), state.queued.begin(), state.queued.end());
    state.queued.clear();
    for (const eTestEntry& entry : tests) {
        // Cleared so that an owner that stays can queue again after the reset; m_visible keeps the
        // last answer.
        entry.record->m_pending = false;
        Unhold(entry.record);
    }
    state.createdQueries = 0;
}

void ResolveQueries()
{
    dbg_occlusionWaitResult.Register();
    eState& state = State();
    // The clock CurrentFrame falls back on, so without a frame source this pass has to run once a
    // frame.
    ++state.ownFrame;
    std::vector<eTestEntry> kept;
    for (const eTestEntry& entry : state.issued) {
        eOcclusionQuery* record = entry.record;
        // A count of 1 means the owner has dropped the record and only this test holds it; a
        // missing query means the test was called off. In both cases just the reference goes.
        if (record->m_references > 1 && record->query) {
            const bool wait = record->m_waitForResult && dbg_occlusionWaitResult.value;
            uint32_t passed = 0;
            Gfx::eResult result = record->query->GetData(&passed, sizeof passed, wait ? uint32_t(Gfx::GETDATA_FLUSH) : 0u);
            // The flush pushes waiting commands to the device; without it the count might never
            // finish. An error also ends the loop, since it differs from RESULT_FALSE.
            while (wait && result == Gfx::RESULT_FALSE)
                result = record->query->GetData(&passed, sizeof passed, Gfx::GETDATA_FLUSH);
            if (result == Gfx::RESULT_FALSE) {
                // Not counted yet: asked again next frame.
                kept.push_back(entry);
                continue;
            }
            // A query that reports an error counts the object as visible.
            record->m_visible = Gfx::Failed(result) || passed > uint32_t(r_occlusionThreshold.value);
            GiveBack(*record);
        }
        Unhold(record);
    }
    state.issued.swap(kept);
    // Queries handed back while still counting return to the pool once they finish; their results
    // are not read.
    std::vector<Gfx::eQuery*> stillBusy;
    for (Gfx::eQuery* query : state.busyQueries)
        (query->GetData(nullptr, 0, 0) == Gfx::RESULT_FALSE ? stillBusy : state.freeQueries).push_back(query);
    state.busyQueries.swap(stillBusy);
}

void ReleaseAllQueries()
{
    eState& state = State();
    for (eOcclusionQuery* record : state.active) {
        GiveBack(*record);
        // Cleared together with the list, so a later Remove does not search for a record that is
        // no longer there.
        record->m_active = false;
    }
    state.active.clear();
}

bool HasQueuedTests()
{
    return !State().queued.empty();
}

void ApplyTestStates()
{
    eState& state = State();
    eRenderDevice* device = RenderDevice();
    if (!device)
        return;
    // With colour writes off, pixels that pass the depth test are still counted. 15 enables all
    // four channels.
    if (r_occlusionDrawBoxes.value) {
        device->SetRenderState(Gfx::RS_COLORWRITEENABLE, 15);
        device->SetRenderState(Gfx::RS_FILLMODE, Gfx::FILL_WIREFRAME);
    } else {
        device->SetRenderState(Gfx::RS_COLORWRITEENABLE, 0);
    }
    device->SetRenderState(Gfx::RS_ALPHABLENDENABLE, 0);
    device->SetRenderState(Gfx::RS_ALPHATESTENABLE, 0);
    device->SetRenderState(Gfx::RS_ZENABLE, 1);
    // Without depth writes one test box cannot hide another, so the drawing order does not affect
    // the counts.
    device->SetRenderState(Gfx::RS_ZWRITEENABLE, 0);
    device->SetRenderState(Gfx::RS_ZFUNC, Gfx::CMP_LESSEQUAL);
    device->SetRenderState(Gfx::RS_STENCILENABLE, 0);
    device->SetRenderState(Gfx::RS_CULLMODE, Gfx::CULL_CCW);
    device->SetTextureStageState(0, Gfx::TSS_COLOROP, Gfx::TOP_DISABLE);
    device->SetTextureStageState(0, Gfx::TSS_ALPHAOP, Gfx::TOP_DISABLE);
    device->SetRenderState(Gfx::RS_FOGENABLE, 0);
    device->SetStreamSource(state.cube, 12, 0);
    device->SetIndices(state.cubeIndices, 0);
    device->SetFVF(Gfx::FVF_XYZ);
    // Compiled at the first test drawn, so a device without tests never reads them.
    if (!state.vertexShader)
        state.vertexShader = Shader::FindVertexShader("occlusion", "VS", nullptr);
    if (!state.pixelShader)
        state.pixelShader = Shader::FindPixelShader("occlusion", "PS", nullptr);
    device->SetVertexShader(state.vertexShader);
    device->SetPixelShader(state.pixelShader);
    const float black[4] = {0, 0, 0, 1};
    device->SetPixelShaderConstants(Registers::PSTextureFactor, black, 1);
}

void DrawQueuedTests()
{
    eState& state = State();
    eRenderDevice* device = RenderDevice();
    std::vector<eTestEntry> tests;
    tests.swap(state.queued);
    if (device)
        ApplyTestStates();
    // Worked out after ApplyTestStates, because that call finds the shaders on first use.
    const bool drawable = device && state.cube && state.cubeIndices && state.vertexShader && state.pixelShader;
    for (const eTestEntry& entry : tests) {
        eOcclusionQuery* record = entry.record;
        if (drawable && record->m_references > 1 && record->query) {
            record->query->Issue(Gfx::ISSUE_BEGIN);
            device->SetVertexShaderConstants(Registers::VSWorld, entry.rows, 3);
            device->DrawIndexedPrimitive(Gfx::PT_TRIANGLELIST, 0, 8, 0, 12);
            record->query->Issue(Gfx::ISSUE_END);
            // The entry's reference moves to the issued list with it, so this branch has no
            // Unhold.
            state.issued.push_back(entry);
        } else {
            // Dropped by its owner, or no query to ask: the object keeps its last answer.
            if (record->m_references > 1 || !record->query)
                record->m_pending = false;
            Unhold(record);
        }
    }
    if (device) {
        device->SetRenderState(Gfx::RS_FILLMODE, Gfx::FILL_SOLID);
        device->SetRenderState(Gfx::RS_COLORWRITEENABLE, 15);
        device->SetPixelShader(nullptr);
    }
}

int ActiveRecords()
{
    return int(State().active.size());
}

int IssuedTests()
{
    return int(State().issued.size());
}

int CreatedQueries()
{
    return State().createdQueries;
}

void SetFrameSource(uint32_t (*source)())
{
    State().frameSource = source;
}

uint32_t CurrentFrame()
{
    const eState& state = State();
    return state.frameSource ? state.frameSource() : state.ownFrame;
}

void Reset()
{
    // Comes first because it walks records that live in the blocks freed below. Record pointers
    // kept by owners are invalid afterwards.
    ReleaseResources();
    eState& state = State();
    for (eOcclusionQuery* record : state.active)
        record->m_active = false;
    state.active.clear();
    state.freeRecords.clear();
    state.blocks.clear();
    state.supported = false;
    state.frameSource = nullptr;
    state.ownFrame = 0;
}

void RegisterOcclusion()
{
    // The two debug switches are not listed; IsOccluded and ResolveQueries register them on first
    // use.
    for (Core::eConsoleVar* variable : std::initializer_list<Core::eConsoleVar*>{
             &r_occlusionThreshold, &r_occlusionCullingNVOnly, &r_occlusionVisibleFrames, &r_occlusionDrawBoxes})
        variable->Register();
    SetDeviceObjectSteps(eDeviceObjectOwner::OcclusionQueries, &CreateResources, &ReleaseResources);
}

void ReleaseOcclusion()
{
    // Taken out first, so a later device reset does not make the resources again.
    SetDeviceObjectSteps(eDeviceObjectOwner::OcclusionQueries, nullptr, nullptr);
    Reset();
}

} // namespace Occlusion
} // namespace Render
