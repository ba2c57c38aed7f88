// The inventory grid box: FindPlace in 10 x 10 boxes holding 20, 30 and 40
// items of four sizes (1 x 1 to 2 x 2) against a brute-force search (every
// origin against every cell of every item's rectangle); and TryRearrange of
// the same boxes plus the item being placed against stb_rect_pack packing
// the same rectangles into the same 10 x 10 target. "ratio
// inventory_findplace_<N>" and "ratio inventory_repack_<N>" are the
// reference's time over the box's.
//
// What costs the difference: the box answers from a cell grid of the items
// that cover each cell, where the brute force walks the item list for each
// cell. The trial repacking works on plain piece records and a cell grid,
// but each piece is still a first-fit scan from the first cell through the
// box's own counting (stack limits, what may stack, a stable sort that
// keeps every machine's layout the same), and the result is a list of
// per-piece entries; stb_rect_pack keeps a skyline of plain rectangles.
//
// The box view's hover test: a 2 x 3 item held over a full 10 x 8 box of
// 1 x 1 items (the view tries the origin under the pointer, then every
// place, then every place after rearranging, and marks the cells) against
// a brute-force scan of every origin against every item's rectangle.
// "ratio inventory_view_hover" is the scan's time over the view's. What
// costs the difference: the view asks the box three times as the player
// expects (exactly there, anywhere, anywhere after rearranging), and the
// third asking is a trial repacking of all 80 items (it no longer repeats
// the plain search the second just made), where the scan only asks whether
// some origin is free.
//
// The box view's frame is in InventoryPaintBench.cpp ("ratio
// inventory_view_paint").
//
// The hand cycle: 1,000 soldiers, each with an inventory manager (both
// hands, a box holding one rifle) and a state machine whose states the
// rifle's record names, each quant either take the rifle into the right
// hand ("TakeToRight") or put it back ("UnmountRight") through the queue
// and the machine; against the same holder changes made straight in a
// plain loop. "ratio inventory_hand_cycle" is the loop's time over the
// operations'. What costs the difference is the work the operations are:
// a request made and queued per change (locations copied with their
// reservations), the manager's pass, the phases with their claims and
// children ("PrepareForItem" before a take), the machine's requests and
// its walk to the state and back, and a change spread over the quants the
// machine needs to answer.
#include "bench/RatioReporter.h"

#include "core/eQuantControl.h"
#include "data/eSDLReader.h"
#include "entity/eColliderProfiles.h"
#include "entity/extenders/eExtender.h"
#include "io/resource/eResource.h"
#include "units/actor/eActor.h"
#include "units/actor/eFsm.h"
#include "units/inventory/eInventoryHolder.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/inventory/eInventoryManager.h"
#include "units/inventory/eInventoryServices.h"

#include "units/inventory/eInventoryBox.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eStuff.h"
#include "game_ui/hud/eInventoryBoxView.h"
#include "gui/eStuffInfo.h"

#define STB_RECT_PACK_IMPLEMENTATION
#include <stb/stb_rect_pack.h>

#include <memory>
#include <vector>

namespace {

constexpr int kSide = 10;

struct eRect
{
    int x, y, w, h;
};

struct eWorld
{
    std::vector<eRefPtr<eStuff>> kinds;
    Inventory::eBox box;
    std::vector<eRect> rects;
    std::vector<std::unique_ptr<Inventory::eItem>> queries;
    std::unique_ptr<Inventory::eItem> repacked;

    explicit eWorld(int count)
    {
        const int sizes[][2] = {{1, 1}, {1, 2}, {2, 1}, {2, 2}};
        for (const auto& size : sizes) {
            eRefPtr<eStuff> kind = eRefPtr<eStuff>::Adopt(new eStuff());
            kind->inventory.width = int8_t(size[0]);
            kind->inventory.height = int8_t(size[1]);
            kind->inventory.weight = 1.0f;
            kind->serial = int32_t(kinds.size());
            kinds.push_back(kind);
        }
        box.SetSize(kSide, kSide);
        box.SetStackWeight(1.0f);
        uint32_t seed = 12345;
        int placed = 0;
        for (int attempt = 0; placed < count && attempt < 10000; ++attempt) {
            seed = seed * 1664525u + 1013904223u;
            eStuff* kind = kinds[(seed >> 16) % kinds.size()].Get();
            auto* item = new Inventory::eItem(eStuffObject(kind, 1));
            // Scattered origins leave the gaps a first-fit scan must pass.
            const Inventory::eCell cell{int8_t((seed >> 8) % kSide), int8_t((seed >> 20) % kSide)};
            if (box.CountFitting(*item, cell) == 1) {
                box.Append(item, cell);
                rects.push_back({cell.x, cell.y, kind->inventory.width, kind->inventory.height});
                ++placed;
            } else {
                delete item;
            }
        }
        for (const eRefPtr<eStuff>& kind : kinds)
            queries.emplace_back(new Inventory::eItem(eStuffObject(kind.Get(), 1)));
        repacked = std::make_unique<Inventory::eItem>(eStuffObject(kinds[3].Get(), 1));
    }

    int Ours()
    {
        int sum = 0;
        for (const auto& query : queries) {
            Inventory::eCell cell;
            sum += box.FindPlace(*query, &cell, false) + cell.x + cell.y;
        }
        return sum;
    }
    int BruteForce() const
    {
        int sum = 0;
        for (const auto& query : queries) {
            const int w = query->GetStuff()->inventory.width, h = query->GetStuff()->inventory.height;
            bool found = false;
            for (int y = 0; y <= kSide - h && !found; ++y)
                for (int x = 0; x <= kSide - w && !found; ++x) {
                    bool free = true;
                    for (int dy = 0; dy < h && free; ++dy)
                        for (int dx = 0; dx < w && free; ++dx)
                            for (const eRect& r : rects)
                                if (x + dx >= r.x && x + dx < r.x + r.w && y + dy >= r.y && y + dy < r.y + r.h) {
                                    free = false;
                                    break;
                                }
                    if (free) {
                        sum += 1 + x + y;
                        found = true;
                    }
                }
        }
        return sum;
    }
    int Repack() { return box.TryRearrange(*repacked) ? 1 : 0; }
    int StbPack() const
    {
        stbrp_context context;
        stbrp_node nodes[kSide];
        std::vector<stbrp_rect> packed(rects.size() + 1);
        for (size_t i = 0; i < rects.size(); ++i)
            packed[i] = {int(i), rects[i].w, rects[i].h, 0, 0, 0};
        packed.back() = {int(rects.size()), 2, 2, 0, 0, 0};
        stbrp_init_target(&context, kSide, kSide, nodes, kSide);
        return stbrp_pack_rects(&context, packed.data(), int(packed.size()));
    }
};

void BM_FindPlace(benchmark::State& state)
{
    eWorld world(int(state.range(0)));
    int sink = 0;
    Bench::TimeInterleaved(state, 50, [&] { sink += world.Ours(); }, [&] { sink += world.BruteForce(); });
    benchmark::DoNotOptimize(sink);
    state.counters["items"] = double(world.box.Items().size());
}
BENCHMARK(BM_FindPlace)->Arg(20)->Arg(30)->Arg(40);

void BM_Repack(benchmark::State& state)
{
    eWorld world(int(state.range(0)));
    int sink = 0;
    Bench::TimeInterleaved(state, 20, [&] { sink += world.Repack(); }, [&] { sink += world.StbPack(); });
    benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_Repack)->Arg(20)->Arg(30)->Arg(40);

// ---- the box view's hover test

void BM_ViewHover(benchmark::State& state)
{
    constexpr int kWide = 10, kHigh = 8;
    eRefPtr<eStuff> small = eRefPtr<eStuff>::Adopt(new eStuff());
    small->inventory.width = 1;
    small->inventory.height = 1;
    eRefPtr<eStuff> tall = eRefPtr<eStuff>::Adopt(new eStuff());
    tall->inventory.width = 2;
    tall->inventory.height = 3;
    auto* box = new Inventory::eBox();
    box->SetSize(kWide, kHigh);
    box->SetStackWeight(1000.0f);
    std::vector<eRect> rects;
    for (int8_t y = 0; y < kHigh; ++y)
        for (int8_t x = 0; x < kWide; ++x) {
            box->Append(new Inventory::eItem(eStuffObject(small.Get(), 1)), {x, y});
            rects.push_back({x, y, 1, 1});
        }
    GameControl::eInventoryBoxView view;
    view.SetBox(box);
    box->Release();
    GUI::DragNDrop::eStuffInfo payload(nullptr, Inventory::eLocation::AtItem(new Inventory::eItem(eStuffObject(tall.Get(), 1))));
    int sink = 0;
    Bench::TimeInterleaved(
        state, 20,
        [&] {
            view.HoverTest(payload);
            sink += payload.accepted + int(view.HighlightCells().size());
        },
        [&] {
            for (int y = 0; y + 3 <= kHigh; ++y)
                for (int x = 0; x + 2 <= kWide; ++x) {
                    bool free = true;
                    for (int dy = 0; dy < 3 && free; ++dy)
                        for (int dx = 0; dx < 2 && free; ++dx)
                            for (const eRect& r : rects)
                                if (x + dx >= r.x && x + dx < r.x + r.w && y + dy >= r.y && y + dy < r.y + r.h) {
                                    free = false;
                                    break;
                                }
                    sink += free ? 1 : 0;
                }
        });
    benchmark::DoNotOptimize(sink);
    state.counters["items"] = double(box->Items().size());
}
BENCHMARK(BM_ViewHover);

// ---- the hand cycle

const char kMachine[] = R"({split 1}
  {start "stand"}
  {state "stand" {tag "hold-nothing"} {to "mount-rifle"}}
  {state "stand-rifle" {tag "hold-rifle"} {to "unmount-rifle"}}
  {state "mount-rifle" {tag "mount-rifle"} {transit "stand-rifle"}}
  {state "unmount-rifle" {tag "unmount-rifle"} {transit "stand"}}
  {request "mount-rifle"}
  {request "unmount-rifle"}
  {request "hold-rifle"}
  {request "hold-nothing"}
})";

struct eSoldiers
{
    static constexpr int kCount = 1000;
    Stuff::eFsmState states;
    eRefPtr<eStuff> rifle;
    eRefPtr<Actor::eFsm> machine;
    std::vector<eRefPtr<eActor>> soldiers;
    std::vector<Inventory::eItem*> rifles;
    std::vector<Inventory::eHolder*> hands;

    eSoldiers()
    {
        static bool registered = false;
        if (!registered) {
            registered = true;
            RegisterResourceKeywords();
            const char profiles[] = "{\"default\"}";
            eSDLReader reader(eSDLSource{profiles});
            Entity::ReadColliderProfiles(reader);
            eQuantControl::Instance().SetQuantPeriod(20);
            Actor::RegisterFsmModule();
            Inventory::RegisterInventoryModule();
        }
        states.mount = eTag("mount-rifle");
        states.unmount = eTag("unmount-rifle");
        states.hold = eTag("hold-rifle");
        rifle = eRefPtr<eStuff>::Adopt(new eStuff());
        rifle->inventory.width = 2;
        rifle->inventory.height = 1;
        rifle->inventory.fsm = &states;
        machine = eRefPtr<Actor::eFsm>::Adopt(new Actor::eFsm());
        eSDLReader description(eSDLSource{kMachine});
        machine->Load(description);
        eRefPtr<eActor> prototype = eRefPtr<eActor>::Adopt(new eActor());
        prototype->SetDefinitionName("soldier");
        prototype->SendMessage(eEntity::MsgPrototypeCreated);
        for (int i = 0; i < kCount; ++i) {
            eRefPtr<eActor> soldier = eRefPtr<eActor>::Adopt(static_cast<eActor*>(prototype->CreateInstance()));
            soldier->CopyFrom(*prototype, eResource::AcquireCopy);
            soldier->SetSlotId(int16_t(i));
            auto* own = static_cast<Actor::eFsm*>(machine->Acquire(eResource::AcquireCopy));
            soldier->SetFsm(own);
            own->AttachActor(soldier.Get());
            auto* manager = static_cast<Inventory::eManager*>(soldier->GetOrCreateExtender(eTag("inventory")));
            // The hands are holders by their names; these soldiers have no
            // skeleton for the hand kinds' bones, and the rifle no entity to hang there.
            eSDLReader kit(eSDLSource{"{weapon \"hand_right\"} {weapon \"hand_left\"} {box {size 6 4} {weight 10}}"});
            manager->Load(kit);
            auto* item = new Inventory::eItem(eStuffObject(rifle.Get(), 1));
            manager->GetBox()->PutAt(item, {0, 0}, 1);
            rifles.push_back(item);
            hands.push_back(manager->FindHolder(eTag("hand_right")));
            soldiers.push_back(soldier);
        }
    }
    ~eSoldiers()
    {
        for (eRefPtr<eActor>& soldier : soldiers) {
            soldier->Destroy(0);
            soldier->Finalize();
        }
    }

    // Every soldier asks for the other hand state, then the quants run
    // until every queue is empty: one change per soldier.
    void Operations()
    {
        for (size_t i = 0; i < soldiers.size(); ++i) {
            const bool holding = rifles[i]->IsUsed();
            Inventory::eOperationRequest request(holding ? "UnmountRight" : "TakeToRight");
            request.actor = soldiers[i].Get();
            if (!holding)
                request.from = Inventory::eLocation::AtItem(rifles[i]);
            int id = -1;
            request.Submit(id);
        }
        for (int quant = 0; quant < 8; ++quant) {
            bool busy = false;
            for (eRefPtr<eActor>& soldier : soldiers) {
                soldier->GetFsm().Update();
                soldier->NotifyExtenders(eGameEntity::EventQuant);
                busy = busy || Inventory::eManager::OfEntity(soldier.Get())->QueueSize() != 0;
            }
            eQuantControl::Instance().AdvanceTime();
            if (!busy)
                break;
        }
    }
    // The same holder changes, made straight.
    void Plain()
    {
        for (size_t i = 0; i < soldiers.size(); ++i) {
            if (rifles[i]->IsUsed())
                rifles[i]->ShowInBox();
            else
                rifles[i]->SetHolder(hands[i]);
        }
    }
    int Held() const
    {
        int held = 0;
        for (const Inventory::eItem* item : rifles)
            held += item->IsUsed() ? 1 : 0;
        return held;
    }
};

void BM_HandCycle(benchmark::State& state)
{
    eSoldiers soldiers;
    // A take and a put back on each side; every rifle ends where it began.
    Bench::TimeInterleaved(
        state, 1,
        [&] {
            soldiers.Operations();
            soldiers.Operations();
        },
        [&] {
            soldiers.Plain();
            soldiers.Plain();
        });
    state.counters["held"] = double(soldiers.Held());
}
BENCHMARK(BM_HandCycle)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return Bench::RunWithRatios(argc, argv, {},
                                {{"inventory_findplace_20", "BM_FindPlace/20", "reference_over_ours"},
                                 {"inventory_findplace_30", "BM_FindPlace/30", "reference_over_ours"},
                                 {"inventory_findplace_40", "BM_FindPlace/40", "reference_over_ours"},
                                 {"inventory_repack_20", "BM_Repack/20", "reference_over_ours"},
                                 {"inventory_repack_30", "BM_Repack/30", "reference_over_ours"},
                                 {"inventory_repack_40", "BM_Repack/40", "reference_over_ours"},
                                 {"inventory_hand_cycle", "BM_HandCycle", "reference_over_ours"},
                                 {"inventory_view_hover", "BM_ViewHover", "reference_over_ours"},
                                 {"inventory_view_paint", "BM_ViewPaint", "reference_over_ours"}});
}
