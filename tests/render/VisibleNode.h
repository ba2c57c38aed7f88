// A visible node of the view pyramid without boxes of interest: what the
// frame's passes (the water reflection among them) are prepared for.
#pragma once

#include "geometry/eBox.h"
#include "geometry/spatial/eViewPyramid.h"

#include <string>

namespace RenderTest {

class eVisibleNode : public SpatialPyramid::eViewObject
{
public:
    const Box3& GetWorldBox() const override { return m_box; }
    const Box3& GetSecondBox() const override { return m_box; }
    uint16_t GetViewFlags() const override { return 0; }
    void SetViewFlags(uint16_t) override {}
    bool Refit(bool) override { return true; }
    std::string GetDebugName() const override { return "node"; }

private:
    Box3 m_box{{-1, -1, -1}, {1, 1, 1}};
};

} // namespace RenderTest
