// The per-frame bounds update of moving entities: 10,000 entities move
// (their root matrices set, which lists their skeletons as changed) and the
// draw pass's update of changed skeletons shifts each one's three boxes and
// its pyramid entry, against a
// plain array loop that moves the same positions and three boxes each by the
// same deltas, the memory-bound floor of the same data.
#include "bench/RatioReporter.h"

#include "animation/eView.h"
#include "entity/eEntity.h"
#include "entity/eSkeleton.h"
#include "geometry/spatial/eViewPyramid.h"

#include <vector>

namespace {

constexpr int kCount = 10000;

class BoxView : public eView
{
public:
    BoxView() { SetFlag(FlagHasBox, true); }
    int GetBoundingBox(Box3& box, const Matrix34&) const override
    {
        box = Box3({-1, -1, 0}, {1, 1, 2});
        return BoxLocal;
    }
};

struct eWorld
{
    std::vector<eRefPtr<eEntity>> entities;

    eWorld()
    {
        SpatialPyramid::GetViewPyramid().Init(7, {0, 0, 0}, {10000, 10000, 0});
        eRefPtr<eEntity> prototype = eRefPtr<eEntity>::Adopt(new eEntity());
        for (int i = 0; i < kCount; ++i) {
            eRefPtr<eEntity> entity = eRefPtr<eEntity>::Adopt(prototype->CreateInstance());
            entity->CopyFrom(*prototype, eResource::AcquireCopy);
            eBone* bone = new eBone();
            bone->SetParent(entity->GetSkeleton());
            bone->AttachView(new BoxView());
            entity->Placement().T = Vector3(float(i % 100) * 100.0f, float(i / 100) * 100.0f, 0.0f);
            entity->UpdatePlacementAll();
            entities.push_back(entity);
        }
        // Filed and settled; the first plain update arms every refresh deadline.
        SpatialPyramid::GetViewPyramid().UpdateChanged(true);
        for (eRefPtr<eEntity>& entity : entities)
            entity->GetSkeleton()->SetChanged(true);
        SpatialPyramid::GetViewPyramid().UpdateChanged(false);
    }
};

void BM_SkeletonBounds(benchmark::State& state)
{
    static eWorld world;
    float step = 0.5f;
    for (auto _ : state) {
        // A move sets the root's matrix, which puts the skeleton on the list.
        for (eRefPtr<eEntity>& entity : world.entities) {
            entity->Placement().T.x += step;
            entity->UpdatePlacementAll();
        }
        SpatialPyramid::GetViewPyramid().UpdateChanged(false);
        step = -step;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCount);
}
BENCHMARK(BM_SkeletonBounds);

void BM_PlainBoxes(benchmark::State& state)
{
    struct eItem
    {
        Vector3 position;
        Box3 boxes[3];
    };
    std::vector<eItem> items(kCount);
    float step = 0.5f;
    for (auto _ : state) {
        const Vector3 delta(step, 0.0f, 0.0f);
        for (eItem& item : items) {
            item.position += delta;
            for (Box3& box : item.boxes) {
                box.min += delta;
                box.max += delta;
            }
        }
        benchmark::DoNotOptimize(items.data());
        step = -step;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCount);
}
BENCHMARK(BM_PlainBoxes);

} // namespace

int main(int argc, char** argv)
{
    return Bench::RunWithRatios(argc, argv, {{"skeleton_bounds_vs_plain_boxes", "BM_SkeletonBounds", "BM_PlainBoxes"}});
}
