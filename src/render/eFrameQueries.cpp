/*
 * Keeps one pair of event queries in a static slot and lends the engine a raw pointer to it as its
 * GPU-busy source until release.
 */
#include "render/eFrameQueries.h"

#include "platform/gfx/eGfxDevice.h"
#include "render/eRenderDevice.h"

#include <memory>
#include <utility>

namespace Render {

namespace {
std::unique_ptr<eFrameQueries>& Installed()
{
    static std::unique_ptr<eFrameQueries> queries;
    return queries;
}

Gfx::eQuery* MakeEventQuery(Gfx::eDevice& device)
{
    Gfx::eQuery* query = nullptr;
    if (Gfx::Failed(device.CreateQuery(Gfx::QUERYTYPE_EVENT, &query)))
        return nullptr;
    return query;
}
} // namespace

// The second initialiser reads m_current, so m_current must stay declared before m_previous.
eFrameQueries::eFrameQueries(Gfx::eDevice& device)
    : m_current(MakeEventQuery(device)), m_previous(m_current ? MakeEventQuery(device) : nullptr)
{
    // Both or none: the swap must never leave the busy test without a query.
    if (!m_previous && m_current) {
        m_current->Release();
        m_current = nullptr;
    }
}

eFrameQueries::eFrameQueries(Gfx::eQuery* current, Gfx::eQuery* previous)
    : m_current(current), m_previous(previous)
{
}

eFrameQueries::~eFrameQueries()
{
    if (m_current)
        m_current->Release();
    if (m_previous)
        m_previous->Release();
}

bool eFrameQueries::IsFrameQueryBusy()
{
    // An error code, like a finished query, reads as not busy.
    return m_current && m_current->GetData(nullptr, 0, Gfx::GETDATA_FLUSH) == Gfx::RESULT_FALSE;
}

void eFrameQueries::IssueFrameEnd()
{
    if (m_current)
        m_current->Issue(Gfx::ISSUE_END);
}

void eFrameQueries::SwapFrameQueries()
{
    // With queries A and B, frame 1 issues A and swaps, frame 2 issues B and swaps, so frame 3
    // tests A before issuing it again.
    std::swap(m_current, m_previous);
}

void InstallFrameQueries()
{
    eRenderDevice* device = RenderDevice();
    // A repeat call keeps the existing pair, so a new device gets its own only after
    // ReleaseFrameQueries.
    if (!device || Installed())
        return;
    Installed() = std::make_unique<eFrameQueries>(*device->GetDevice());
    Core::SetGpuBusySource(Installed().get());
}

void ReleaseFrameQueries()
{
    if (!Installed())
        return;
    // Withdrawn before the reset, or the engine would hold a dangling pointer.
    Core::SetGpuBusySource(nullptr);
    Installed().reset();
}

} // namespace Render
