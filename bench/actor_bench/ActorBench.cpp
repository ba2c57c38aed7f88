// The quant of 1,000 actors (brain, inert chassis, sensor, weaponry and
// cover, no components): each clears its chassis's new motion, tests its
// state, steps its brain, runs the game-entity step and commits its
// motion, against a plain loop over an array of the same fields doing the
// same tests and stores. What the actors pay beyond the loop: a virtual
// call per present part, the debug frames of each stage (a push and a pop
// on the thread's frame stack), the game entity's own step (its boarder,
// volumes, quant timer, place link and extender tests) and the objects
// lying apart in memory rather than in one array.
//
// The synchronised state of 500 actors written into one syncer, against
// zlib's crc32 over the same bytes laid end to end (checked equal before
// timing). What the write pays beyond the reference: each entity's CRC of
// its 48-byte world matrix (whose four-byte result is all the reference
// sees): about a third of the time, a chain of five carry-less products
// per entity that waits on each other; a virtual call to each part that
// adds its fields; and the fields gathered from the entity, the actor, its
// handler and its brain lying apart in memory. The stream itself is folded
// faster than zlib's crc32 takes it.
#include "bench/RatioReporter.h"

#include "core/eCRC32.h"
#include "core/eQuantControl.h"
#include "data/eSDLReader.h"
#include "entity/eColliderProfiles.h"
#include "entity/interaction/eInteractionEntity.h"
#include "scene/eSceneQuant.h"
#include "units/actor/eActor.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

std::vector<eRefPtr<eActor>> MakeActors(int count)
{
    static bool registered = false;
    if (!registered) {
        registered = true;
        const char profiles[] = "{\"default\"}";
        eSDLReader reader(eSDLSource{profiles});
        Entity::ReadColliderProfiles(reader);
        Scene::RegisterQuant();
        eQuantControl::Instance().SetQuantPeriod(20);
    }
    eRefPtr<eActor> prototype = eRefPtr<eActor>::Adopt(new eActor());
    prototype->SetDefinitionName("unit");
    prototype->SendMessage(eEntity::MsgPrototypeCreated);
    std::vector<eRefPtr<eActor>> actors;
    for (int i = 0; i < count; ++i) {
        eRefPtr<eActor> actor = eRefPtr<eActor>::Adopt(static_cast<eActor*>(prototype->CreateInstance()));
        actor->CopyFrom(*prototype, eResource::AcquireCopy);
        actor->SetBrain(new Actor::eBrain());
        actor->SetSlotId(int16_t(i));
        actor->SetActorId(uint16_t(i + 1));
        actor->SetPlayer(uint8_t(i % 2));
        actor->Placement().T = Vector3(float(i % 40) * 40.0f, float(i / 40) * 40.0f, 0.0f);
        actor->UpdatePlacement(3, 0);
        actor->CreateInteractionHandler();
        actor->UpdateOperatable();
        actors.push_back(actor);
    }
    return actors;
}

// ---- the quant

// Kept to the end of the process: the engine's tables they leave at their
// destruction go with the process as well.
std::vector<eRefPtr<eActor>>& QuantActors()
{
    static auto* actors = new std::vector<eRefPtr<eActor>>(MakeActors(1000));
    return *actors;
}

void BM_ActorQuant(benchmark::State& state)
{
    std::vector<eRefPtr<eActor>>& actors = QuantActors();
    for (auto _ : state)
        for (eRefPtr<eActor>& actor : actors)
            actor->Quant();
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(actors.size()));
}
BENCHMARK(BM_ActorQuant);

// The fields the step reads and writes, one record per actor.
struct ePlain
{
    uint32_t newMotion = 0;
    uint32_t committedMotion = 0;
    uint32_t entityFlags = 0;
    int32_t nextUpdate = 1 << 30;
    uint32_t brainFlags = 1u << 12;
    void* currentOrder = nullptr;
    size_t delayed = 0;
    int16_t placementCounter = 1;
    int16_t motionlessCounter = 0;
    int32_t motionlessTime = 0;
    uint32_t chassisState = 0;
    uint32_t gameFlags = 0;
};

void BM_PlainQuantLoop(benchmark::State& state)
{
    std::vector<ePlain> items(QuantActors().size());
    const int32_t now = 0;
    for (auto _ : state) {
        for (ePlain& item : items) {
            item.newMotion = 0;
            if (item.entityFlags & 0x4040)
                continue;
            if (now >= item.nextUpdate)
                item.nextUpdate = now + 5000;
            if (item.currentOrder == nullptr && item.delayed != 0)
                item.brainFlags |= 1u;
            if (item.placementCounter == item.motionlessCounter) {
                item.motionlessTime += 20;
                if (item.motionlessTime > 100)
                    item.gameFlags |= 4u;
            } else {
                item.motionlessCounter = item.placementCounter;
                item.motionlessTime = 0;
            }
            item.chassisState &= ~0x200u;
            if (item.committedMotion != item.newMotion)
                item.committedMotion = item.newMotion;
        }
        benchmark::DoNotOptimize(items.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(items.size()));
}
BENCHMARK(BM_PlainQuantLoop);

// ---- the synchronised state

struct eSyncWorld
{
    std::vector<eRefPtr<eActor>> actors = MakeActors(500);
    std::vector<uint8_t> bytes;

    eSyncWorld()
    {
        for (eRefPtr<eActor>& actor : actors)
            Append(*actor);
        eSyncer check;
        for (eRefPtr<eActor>& actor : actors)
            actor->SerializeState(check);
        if (check.GetCrc() != ~uint32_t(crc32(0, bytes.data(), uInt(bytes.size())))) {
            std::fprintf(stderr, "the actors' stream is not the bytes the reference checks\n");
            std::exit(1);
        }
    }
    template <class T> void Put(const T& value)
    {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
        bytes.insert(bytes.end(), p, p + sizeof value);
    }
    void Append(eActor& actor)
    {
        Put(actor.GetPlacementCounter());
        Put(actor.GetSlotId());
        const Matrix34& m = actor.GetPlacement();
        const float words[12] = {m.X.x, m.X.y, m.X.z, m.Y.x, m.Y.y, m.Y.z, m.Z.x, m.Z.y, m.Z.z, m.T.x, m.T.y, m.T.z};
        Put(CRC32::Update(words, sizeof words, CRC32::Start));
        Put(int32_t(actor.IsInactive() ? 1 : 0));
        Put(actor.GetMotionlessCounter());
        Put(actor.GetMotionlessTime());
        Put(int32_t((actor.IsSimulating() ? 1 : 0) | (actor.HasGameFlag(eGameEntity::FlagSimulationAble) ? 2 : 0)));
        Put(int32_t(actor.IsStatic() ? 1 : 0));
        const uint8_t* flags = actor.GetInteraction()->flags.Bytes();
        bytes.insert(bytes.end(), flags, flags + eInteractionFlags::kBytes);
        Put(actor.GetPlayer());
        Put(actor.GetActorId());
        // At the default sync level a brain writes its state word alone.
        Put(actor.GetBrain()->flags);
        Put(int32_t(actor.GetPatherId()));
        Put(int32_t(actor.IsOperatable() ? 1 : 0));
        Put(int32_t(actor.HasActorFlag(eActor::FlagSelected) ? 1 : 0));
    }
};

eSyncWorld& SyncWorld()
{
    static auto* world = new eSyncWorld();
    return *world;
}

void BM_ActorSyncState(benchmark::State& state)
{
    eSyncWorld& world = SyncWorld();
    for (auto _ : state) {
        eSyncer syncer;
        for (eRefPtr<eActor>& actor : world.actors)
            actor->SerializeState(syncer);
        benchmark::DoNotOptimize(syncer.GetCrc());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(world.bytes.size()));
}
BENCHMARK(BM_ActorSyncState);

void BM_ZlibCrc32(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = SyncWorld().bytes;
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32(0, bytes.data(), uInt(bytes.size())));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_ZlibCrc32);

} // namespace

int main(int argc, char** argv)
{
    const int result =
        Bench::RunWithRatios(argc, argv,
                             {{"actor_quant_vs_plain_loop", "BM_ActorQuant", "BM_PlainQuantLoop"},
                              {"actor_sync_state_vs_zlib_crc32", "BM_ActorSyncState", "BM_ZlibCrc32"}});
    std::fflush(stdout);
    Scene::ReleaseQuant();
    return result;
}
