#include "render/eOcclusionQuery.h"

#include "core/eConsoleVar.h"
#include "platform/gfx/eGfxDevice.h"
#include "render/eLayer.h"
#include "render/ePipeline.h"
#include "render/eRenderDevice.h"
#include "render/eRenderOptions.h"
#include "render/eShaders.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace Render {

namespace Occlusion {
Core::eConsoleVarInt r_occlusionThreshold("r_occlusionThreshold", 0,
                                          "occlusion tests: visible when more pixels than this passed");
} // namespace Occlusion

namespace {

// Queries made ahead with the device resources.
constexpr int kQueriesAhead = 250;
// The query kind: whether any sample passed is all a visibility answer needs.
constexpr Gfx::eQueryType kQueryType = Gfx::QUERYTYPE_OCCLUSION_ANY;

struct eState
{
    bool supported = false;
    std::vector<std::unique_ptr<eOcclusionQuery[]>> blocks;
    std::vector<eOcclusionQuery*> freeRecords;
    std::vector<eOcclusionQuery*> active;
    std::vector<Gfx::eQuery*> freeQueries;
    std::vector<Gfx::eQuery*> busyQueries;
    std::vector<eOcclusionQuery*> queued;
    std::vector<eOcclusionQuery*> issued;
    Gfx::eVertexShader* vertexShader = nullptr;
    Gfx::ePixelShader* pixelShader = nullptr;
};

eState& State()
{
    static eState state;
    return state;
}

Gfx::eDevice* Device()
{
    eRenderDevice* device = RenderDevice();
    return device ? device->GetDevice() : nullptr;
}

Gfx::eQuery* TakeQuery()
{
    eState& state = State();
    if (!state.freeQueries.empty()) {
        Gfx::eQuery* query = state.freeQueries.back();
        state.freeQueries.pop_back();
        return query;
    }
    Gfx::eQuery* query = nullptr;
    if (Gfx::eDevice* device = Device())
        if (Gfx::Failed(device->CreateQuery(kQueryType, &query)))
            query = nullptr;
    return query;
}

// A query the device may still be counting waits in the busy list.
void GiveBack(eOcclusionQuery& record)
{
    record.m_pending = false;
    if (!record.query)
        return;
    eState& state = State();
    if (record.query->GetData(nullptr, 0, 0) == Gfx::RESULT_FALSE)
        state.busyQueries.push_back(record.query);
    else
        state.freeQueries.push_back(record.query);
    record.query = nullptr;
}

// One reference of a test entry gone; the record leaves with its last.
void Unhold(eOcclusionQuery* record)
{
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

// The twelve triangles of a box, as a position-only list.
void CubeTriangles(const Vector3& lo, const Vector3& hi, Vector3 out[36])
{
    static const uint16_t kIndices[36] = {0, 2, 1, 1, 2, 3, 0, 1, 4, 4, 1, 5, 1, 3, 5, 5, 3, 7,
                                          2, 0, 4, 2, 4, 6, 3, 2, 6, 3, 6, 7, 4, 5, 6, 6, 5, 7};
    for (int i = 0; i < 36; ++i) {
        const int v = kIndices[i];
        out[i] = {(v & 1) ? hi.x : lo.x, (v & 2) ? hi.y : lo.y, (v & 4) ? hi.z : lo.z};
    }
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
        for (int i = kBlockSize; i-- > 0;)
            state.freeRecords.push_back(&block[i]);
    }
    eOcclusionQuery* record = state.freeRecords.back();
    state.freeRecords.pop_back();
    record->query = nullptr;
    record->m_references = 1;
    record->m_pending = false;
    record->m_visible = true;
    record->m_active = true;
    state.active.push_back(record);
    return record;
}

void eOcclusionQuery::Free(eOcclusionQuery* record)
{
    if (!record)
        return;
    record->m_references = 0;
    State().freeRecords.push_back(record);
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
    active.erase(std::find(active.begin(), active.end(), this));
    m_active = false;
}

bool eOcclusionQuery::TestCube(const Vector3& p, float r)
{
    if (!r_occlusionCulling.value)
        return false;
    if (!m_pending) {
        if (!query)
            query = TakeQuery();
        boxMin = p - Vector3(r, r, r);
        boxMax = p + Vector3(r, r, r);
        ++m_references;
        State().queued.push_back(this);
        m_pending = true;
    }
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
    Gfx::eDevice* device = Device();
    state.supported = device && Gfx::Succeeded(device->CreateQuery(kQueryType, nullptr));
    if (!state.supported)
        return;
    while (int(state.freeQueries.size()) < kQueriesAhead) {
        Gfx::eQuery* query = nullptr;
        if (Gfx::Failed(device->CreateQuery(kQueryType, &query)) || !query)
            break;
        state.freeQueries.push_back(query);
    }
}

void ReleaseResources()
{
    eState& state = State();
    if (state.vertexShader)
        state.vertexShader->Release();
    if (state.pixelShader)
        state.pixelShader->Release();
    state.vertexShader = nullptr;
    state.pixelShader = nullptr;
    for (eOcclusionQuery* record : state.active)
        GiveBack(*record);
    ReleaseQueries(state.freeQueries);
    ReleaseQueries(state.busyQueries);
    std::vector<eOcclusionQuery*> tests;
    tests.swap(state.issued);
    tests.insert(tests.end(), state.queued.begin(), state.queued.end());
    state.queued.clear();
    for (eOcclusionQuery* record : tests) {
        record->m_pending = false;
        Unhold(record);
    }
}

void ResolveQueries()
{
    eState& state = State();
    std::vector<eOcclusionQuery*> kept;
    for (eOcclusionQuery* record : state.issued) {
        if (record->m_references > 1 && record->query) {
            uint32_t passed = 0;
            const Gfx::eResult result = record->query->GetData(&passed, sizeof passed, 0);
            if (result == Gfx::RESULT_FALSE) {
                // Not counted yet: asked again next frame, never waited for.
                kept.push_back(record);
                continue;
            }
            record->m_visible = Gfx::Failed(result) || passed > uint32_t(r_occlusionThreshold.value);
            GiveBack(*record);
        }
        Unhold(record);
    }
    state.issued.swap(kept);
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
        record->m_active = false;
    }
    state.active.clear();
}

bool HasQueuedTests()
{
    return !State().queued.empty();
}

void DrawQueuedTests()
{
    eState& state = State();
    eRenderDevice* device = RenderDevice();
    if (!device) {
        std::vector<eOcclusionQuery*> dropped;
        dropped.swap(state.queued);
        for (eOcclusionQuery* record : dropped)
            Unhold(record);
        return;
    }
    if (!state.vertexShader)
        state.vertexShader = Shader::FindVertexShader("occlusion_vs", "VS", nullptr);
    if (!state.pixelShader)
        state.pixelShader = Shader::FindPixelShader("occlusion_ps", "PS", nullptr);
    // Invisible boxes tested against the depth the opaque layers left.
    device->SetRenderState(Gfx::RS_COLORWRITEENABLE, 0);
    device->SetRenderState(Gfx::RS_ALPHABLENDENABLE, 0);
    device->SetRenderState(Gfx::RS_ALPHATESTENABLE, 0);
    device->SetRenderState(Gfx::RS_ZENABLE, 1);
    device->SetRenderState(Gfx::RS_ZWRITEENABLE, 0);
    device->SetRenderState(Gfx::RS_ZFUNC, Gfx::CMP_LESSEQUAL);
    device->SetRenderState(Gfx::RS_STENCILENABLE, 0);
    device->SetRenderState(Gfx::RS_CULLMODE, Gfx::CULL_NONE);
    device->SetFVF(Gfx::FVF_XYZ);
    device->SetVertexShader(state.vertexShader);
    device->SetPixelShader(state.pixelShader);
    std::vector<eOcclusionQuery*> tests;
    tests.swap(state.queued);
    for (eOcclusionQuery* record : tests) {
        if (record->m_references > 1 && record->query && state.vertexShader && state.pixelShader) {
            Vector3 triangles[36];
            CubeTriangles(record->boxMin, record->boxMax, triangles);
            record->query->Issue(Gfx::ISSUE_BEGIN);
            device->DrawPrimitiveUP(Gfx::PT_TRIANGLELIST, 12, triangles, sizeof(Vector3));
            record->query->Issue(Gfx::ISSUE_END);
            state.issued.push_back(record);
        } else {
            // No query to ask: the object keeps its last answer.
            record->m_pending = false;
            Unhold(record);
        }
    }
    device->SetRenderState(Gfx::RS_COLORWRITEENABLE, 15);
    device->SetPixelShader(nullptr);
}

int ActiveRecords()
{
    return int(State().active.size());
}

void Reset()
{
    ReleaseResources();
    eState& state = State();
    state.active.clear();
    state.freeRecords.clear();
    state.blocks.clear();
    state.supported = false;
}

void RegisterOcclusion()
{
    r_occlusionThreshold.Register();
    SetDeviceObjectSteps(eDeviceObjectOwner::OcclusionQueries, &CreateResources, &ReleaseResources);
}

void ReleaseOcclusion()
{
    SetDeviceObjectSteps(eDeviceObjectOwner::OcclusionQueries, nullptr, nullptr);
    Reset();
}

} // namespace Occlusion
} // namespace Render
