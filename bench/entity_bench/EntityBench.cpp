// The per-frame bounds update of moving entities: 10,000 entities move
// (their root matrices set, which lists their skeletons as changed) and the
// draw pass's update of changed skeletons shifts each one's three boxes and
// its pyramid entry, against a
// plain array loop that moves the same positions and three boxes each by the
// same deltas, the memory-bound floor of the same data.
// What the skeletons pay beyond the floor: each move's invalidation of the
// root and its top bone (their flags and change counters, and the root's
// tree order), the changed-list entry, and in the update the owner's
// position, the skeleton's boxes, its leaf's refresh and the leaf's list of
// skeletons: some eight cache lines of four separate objects per entity,
// where the plain loop walks one array. The pyramid's nodes above the
// leaves are refreshed once per update, not once per move.
//
// The state stream of 10,000 game-entity crates: each writes its part of
// the synchronisation checksum into one syncer, against zlib's crc32 over
// the same bytes laid end to end (checked equal before timing).
// What the crates pay that the reference does not: the entity part of each
// crate's 42 bytes is itself a CRC of its 48-byte world matrix, a checksum
// of its own with its own finish, so every crate checksums 90 bytes in two
// runs where zlib sees 42 in one; that matrix CRC alone (table slices, as
// short runs are fastest) takes longer than zlib's whole pass
// (BM_CrateMatrixCrcOnly). Then the
// gathering: the fields come from 10,000 separate entities and their
// interaction handlers, some five cache lines apiece, where zlib streams one
// array (BM_CrateFieldsOnly: about half of zlib's time). The
// syncer itself gathers the pieces into a buffer and folds it in runs with
// carry-less products, which is faster per byte than zlib.
#include "bench/RatioReporter.h"

#include "animation/eView.h"
#include "core/eCRC32.h"
#include "data/eSDLReader.h"
#include "entity/eColliderProfiles.h"
#include "entity/eEntity.h"
#include "entity/eGameEntity.h"
#include "entity/interaction/eInteractionEntity.h"
#include "entity/eSkeleton.h"
#include "geometry/spatial/eViewPyramid.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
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

struct eCrates
{
    std::vector<eRefPtr<eGameEntity>> crates;
    // The bytes the crates write, in their order.
    std::vector<uint8_t> bytes;

    eCrates()
    {
        const char profiles[] = "{\"default\"}";
        eSDLReader reader(eSDLSource{profiles});
        Entity::ReadColliderProfiles(reader);
        eRefPtr<eGameEntity> prototype = eRefPtr<eGameEntity>::Adopt(new eGameEntity());
        prototype->SetDefinitionName("crate");
        prototype->SendMessage(eEntity::MsgPrototypeCreated);
        const eTag open("open");
        for (int i = 0; i < kCount; ++i) {
            eRefPtr<eGameEntity> crate = eRefPtr<eGameEntity>::Adopt(static_cast<eGameEntity*>(prototype->CreateInstance()));
            crate->CopyFrom(*prototype, eResource::AcquireCopy);
            crate->SetSlotId(int16_t(i));
            crate->Placement().T = Vector3(float(i % 100) * 40.0f, float(i / 100) * 40.0f, 0.0f);
            crate->UpdatePlacement(3, 0);
            crate->CreateInteractionHandler().flags.Assign(eInteractionFlags::Register(open), i % 3 == 0);
            crates.push_back(crate);
            Append(*crate);
        }
        eSyncer check;
        for (eRefPtr<eGameEntity>& crate : crates)
            crate->SerializeState(check);
        // The syncer starts at all ones and keeps its value uninverted.
        if (bytes.size() != size_t(kCount) * 42 || check.GetCrc() != ~uint32_t(crc32(0, bytes.data(), uInt(bytes.size())))) {
            std::fprintf(stderr, "the crates' stream is not the bytes the reference checks\n");
            std::exit(1);
        }
    }

    template <class T> void Put(const T& value)
    {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
        bytes.insert(bytes.end(), p, p + sizeof value);
    }
    void Append(const eGameEntity& crate)
    {
        Put(crate.GetPlacementCounter());
        Put(crate.GetSlotId());
        const Matrix34& m = crate.GetPlacement();
        const float words[12] = {m.X.x, m.X.y, m.X.z, m.Y.x, m.Y.y, m.Y.z, m.Z.x, m.Z.y, m.Z.z, m.T.x, m.T.y, m.T.z};
        Put(CRC32::Update(words, sizeof words, CRC32::Start));
        Put(int32_t(crate.IsInactive() ? 1 : 0));
        Put(crate.GetMotionlessCounter());
        Put(crate.GetMotionlessTime());
        Put(int32_t((crate.IsSimulating() ? 1 : 0) | (crate.HasGameFlag(eGameEntity::FlagSimulationAble) ? 2 : 0)));
        Put(int32_t(crate.IsStatic() ? 1 : 0));
        const uint8_t* flags = crate.GetInteraction()->flags.Bytes();
        bytes.insert(bytes.end(), flags, flags + eInteractionFlags::kBytes);
    }
};

eCrates& Crates()
{
    static eCrates crates;
    return crates;
}

void BM_CrateStateStream(benchmark::State& state)
{
    eCrates& world = Crates();
    for (auto _ : state) {
        eSyncer syncer;
        for (eRefPtr<eGameEntity>& crate : world.crates)
            crate->SerializeState(syncer);
        benchmark::DoNotOptimize(syncer.GetCrc());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(world.bytes.size()));
}
BENCHMARK(BM_CrateStateStream);

void BM_ZlibCrc32(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = Crates().bytes;
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32(0, bytes.data(), uInt(bytes.size())));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_ZlibCrc32);

// The two costs the closing note names, apart: reading the crates' fields
// alone, and the world-matrix CRC that every crate's entity part holds.
template <class Read> void EveryCrate(benchmark::State& state, const Read& read)
{
    eCrates& world = Crates();
    for (auto _ : state) {
        uint32_t sum = 0;
        for (eRefPtr<eGameEntity>& crate : world.crates)
            sum += read(*crate, crate->GetPlacement());
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(world.bytes.size()));
}

void BM_CrateFieldsOnly(benchmark::State& state)
{
    EveryCrate(state, [](const eGameEntity& crate, const Matrix34& m) {
        uint32_t word;
        std::memcpy(&word, &m.T.x, sizeof word);
        return word + uint32_t(crate.GetPlacementCounter()) + uint32_t(crate.GetMotionlessTime()) +
               uint32_t(crate.GetSlotId()) + crate.GetInteraction()->flags.Bytes()[0];
    });
}
BENCHMARK(BM_CrateFieldsOnly);

void BM_CrateMatrixCrcOnly(benchmark::State& state)
{
    EveryCrate(state, [](const eGameEntity&, const Matrix34& m) {
        const float words[12] = {m.X.x, m.X.y, m.X.z, m.Y.x, m.Y.y, m.Y.z, m.Z.x, m.Z.y, m.Z.z, m.T.x, m.T.y, m.T.z};
        return CRC32::Update(words, sizeof words, CRC32::Start);
    });
}
BENCHMARK(BM_CrateMatrixCrcOnly);

} // namespace

int main(int argc, char** argv)
{
    return Bench::RunWithRatios(argc, argv,
                                {{"skeleton_bounds_vs_plain_boxes", "BM_SkeletonBounds", "BM_PlainBoxes"},
                                 {"crate_state_stream_vs_zlib_crc32", "BM_CrateStateStream", "BM_ZlibCrc32"}});
}
