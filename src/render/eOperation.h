// Render operations: everything a frame draws is first queued as one.
//
// An operation names the layer it goes to and knows how to perform itself.
// The submitter makes it, fills it and submits it to a pipeline; from then on
// the layer owns it and deletes it when the layer is cleared, normally at the
// end of the frame that drew it. An operation naming a layer the pipeline
// lacks is dropped (deleted) with one warning per layer id. Drawing thread
// only; no locks.
#pragma once

#include <cstdint>

namespace Core {
template <class T> class eConsoleVarOf;
}

namespace Render {

class ePipeline;

class eOperation
{
public:
    enum eKind { KindPlain = 0, KindClearRect = 1, KindPrimitive = 2 };

    eOperation() = default;
    eOperation(const eOperation& other) = default;
    eOperation& operator=(const eOperation& other) = default;
    virtual ~eOperation();

    virtual int Kind() const { return KindPlain; }
    virtual void Execute(ePipeline& pipeline);
    // With r_noAlphaTest set, layer 4 becomes layer 1 (stored); then the
    // pipeline's layer of that id takes the operation over.
    virtual void Submit(ePipeline& pipeline);

    int32_t layer = -1;
};

// Fills a rectangle of the pipeline's current target with a colour.
class eClearRect final : public eOperation
{
public:
    int Kind() const override { return KindClearRect; }
    void Execute(ePipeline& pipeline) override;

    // Pixels of the target; right and bottom exclusive.
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    uint32_t colour = 0; // ARGB
};

extern Core::eConsoleVarOf<bool> r_noAlphaTest;

// Tests: forget which layer ids were already warned about.
void ResetDroppedOperationWarnings();

} // namespace Render
