// The resize layout of a box of 200 stretching children against scaling
// every child's rectangle directly (the bound).
//
// The box (1000 x 500) holds a 20 x 10 grid of children of 40 x 40 pixels
// with gaps of 10, every one stretching both ways; the layout was built
// once (its chains stay), and each iteration lays the box out for the next
// of two sizes and moves and sizes the 200 dialogs. The bound gives each
// child its rectangle scaled by the size change in floating point and sets
// it the same way, without chains. Both alternate between the same sizes,
// so every iteration changes every child. What the layout pays over the
// bound is its own work: per axis every chain is walked twice (stretching,
// then placing with the running position, one flag test per item and
// chain), the results are copied out to the entries, and every item goes
// back to its base rectangle for the next layout; the moving and sizing of
// the 200 dialogs is the same on both sides.
#include "bench/RatioReporter.h"

#include "gui/eDialog.h"
#include "gui/eDialogFactory.h"
#include "gui/eResizeLayout.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int kColumns = 20, kRows = 10, kSide = 40, kGap = 10;
constexpr int kBaseWidth = kColumns * (kSide + kGap) + kGap - 50, kBaseHeight = 500;

struct eBox
{
    eBox()
    {
        root = std::make_unique<eDialog>();
        root->SetSize(kBaseWidth, kBaseHeight);
        for (int row = 0; row < kRows; ++row)
            for (int column = 0; column < kColumns; ++column) {
                eDialog* child = GUI::NewDialog(root.get(), {kSide, kSide},
                                                {kGap + column * (kSide + kGap), kGap + row * (kSide + kGap)});
                children.push_back(child);
                base.push_back(child->GetRect());
            }
        layout.SetBaseSize(kBaseWidth, kBaseHeight);
        for (eDialog* child : children)
            layout.AddStretching(child, GUI::eResizeLayout::kModeBoth);
    }

    std::unique_ptr<eDialog> root;
    std::vector<eDialog*> children;
    std::vector<eIntRect> base;
    GUI::eResizeLayout layout;
};

constexpr Point2i kSizes[2] = {{kBaseWidth + 100, kBaseHeight + 50}, {kBaseWidth + 37, kBaseHeight + 211}};

void BM_ResizeLayoutApply(benchmark::State& state)
{
    eBox box;
    int next = 0;
    for (auto _ : state) {
        const Point2i size = kSizes[next ^= 1];
        box.layout.Apply(size.x, size.y);
        benchmark::DoNotOptimize(box.children.back()->Width());
    }
}

void BM_DirectScale(benchmark::State& state)
{
    eBox box;
    int next = 0;
    for (auto _ : state) {
        const Point2i size = kSizes[next ^= 1];
        const float sx = float(size.x) / float(kBaseWidth), sy = float(size.y) / float(kBaseHeight);
        for (size_t i = 0; i < box.children.size(); ++i) {
            const eIntRect& r = box.base[i];
            eDialog* child = box.children[i];
            child->SetPosition(int(float(r.left) * sx), int(float(r.top) * sy));
            child->SetSize(int(float(r.Width()) * sx), int(float(r.Height()) * sy));
        }
        benchmark::DoNotOptimize(box.children.back()->Width());
    }
}

} // namespace

BENCHMARK(BM_ResizeLayoutApply)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectScale)->Unit(benchmark::kMicrosecond);
