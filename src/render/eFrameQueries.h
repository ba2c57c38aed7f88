// The frame queries the engine's rate adaptation reads: two event queries
// of the graphics device (GL fence syncs), one issued at the end of every
// frame and swapped with the other, so the busy test polls the one issued
// two frames before.
//
// Busy means the current query was issued and answers "not ready yet" when
// asked with the flush flag; a device without event queries has none and is
// never busy. The source is installed into the engine tasks while a device
// exists and removed before it goes. Drawing thread only.
#pragma once

#include "core/eEngineThreads.h"

namespace Gfx {
class eDevice;
class eQuery;
} // namespace Gfx

namespace Render {

class eFrameQueries final : public Core::eGpuBusySource
{
public:
    // Two event queries of the device (none when it has no event queries).
    explicit eFrameQueries(Gfx::eDevice& device);
    // Takes over one reference of each (either may be null).
    eFrameQueries(Gfx::eQuery* current, Gfx::eQuery* previous);
    ~eFrameQueries() override;
    eFrameQueries(const eFrameQueries&) = delete;
    eFrameQueries& operator=(const eFrameQueries&) = delete;

    bool HasFrameQuery() const override { return m_current != nullptr; }
    bool IsFrameQueryBusy() override;
    void IssueFrameEnd() override;
    void SwapFrameQueries() override;

    Gfx::eQuery* Current() const { return m_current; }
    Gfx::eQuery* Previous() const { return m_previous; }

private:
    Gfx::eQuery* m_current = nullptr;
    Gfx::eQuery* m_previous = nullptr;
};

// Makes the render device's frame queries the engine's busy source (once
// per device; nothing without a device).
void InstallFrameQueries();
// Back to the null source; the queries are released.
void ReleaseFrameQueries();

} // namespace Render
