/*
 * Hands each submitted operation to the pipeline layer it names, which then owns it, and deletes
 * an operation whose layer the pipeline lacks.
 */
#include "render/eOperation.h"

#include "core/eConsoleVar.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "render/eLayer.h"
#include "render/ePipeline.h"
#include "render/eSurface.h"

#include <algorithm>
#include <vector>

namespace Render {

Core::eConsoleVarBool r_noAlphaTest("r_noAlphaTest", false, "alpha-tested draws go to the opaque layer untested");

namespace {
std::vector<int32_t>& WarnedLayers()
{
    static std::vector<int32_t> warned;
    return warned;
}
} // namespace

eOperation::~eOperation() = default;

// A plain operation draws nothing; derived kinds override this.
void eOperation::Execute(ePipeline&)
{
}

void eOperation::Submit(ePipeline& pipeline)
{
    if (r_noAlphaTest.value && layer == LayerEntityAlphaTest)
        layer = LayerEntityOpaque;
    if (eLayer* target = pipeline.FindLayer(layer)) {
        target->Add(this);
        return;
    }
    // Views name their layer in their text; a bad name must not write past the list.
    std::vector<int32_t>& warned = WarnedLayers();
    if (std::find(warned.begin(), warned.end(), layer) == warned.end()) {
        warned.push_back(layer);
        LOG_WARNING(Core::format("Render: the pipeline has no layer %1%; its operations are dropped") % layer);
    }
    // Submit takes ownership whichever way it goes, so a caller must not touch the operation
    // afterwards.
    delete this;
}

void ResetDroppedOperationWarnings()
{
    WarnedLayers().clear();
}

void eClearRect::Execute(ePipeline& pipeline)
{
    // Without a current target nothing is filled and no error is raised.
    if (eSurface* target = pipeline.GetTarget())
        target->Fill(eIntRect{left, top, right, bottom}, colour);
}

} // namespace Render
