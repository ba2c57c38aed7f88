/*
 * Lays and clears mines with small step machines whose Process takes phase 0 to start, 1 to go on
 * and 2 to finish. A zone order on the carrier unloads its miners, has each one supplied with
 * mines, gives him a sequence and calls all back aboard when the plan is complete. A sequence
 * reserves a cell of the shared plan, walks there and runs one laying order, then chooses again.
 * Reserved cells and entries must go back to the plan on every way out, so finishing calls and
 * destructors both release them. Clearing runs the same loop over a plan of existing mines.
 */
#include "ai/orders/eMineOrders.h"

#include "ai/orders/eBindOrders.h"
#include "ai/orders/eBoardOrders.h"
#include "ai/orders/eExamineOrders.h"
#include "ai/orders/eOrderEmit.h"
#include "core/eCRC32.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eEntityRaw.h"
#include "entity/eGameEntity.h"
#include "entity/extenders/eMineExtender.h"
#include "entity/physics/ePlacement.h"
#include "scene/eSceneIds.h"
#include "scene/eSceneState.h"
#include "units/actor/eActor.h"
#include "units/eBrain.h"
#include "units/extenders/eStuffExtender.h"
#include "units/inventory/eInventoryBox.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/inventory/eStuff.h"
#include "units/inventory/eStuffObject.h"

#include <cmath>
#include <sstream>
#include <string>

namespace Order {

namespace {

eOrderRegistration g_mine, g_mineSingle, g_mineSequence, g_chargeMiner, g_mineZone, g_defuseSequence;

// Built at the first call instead of at program start, so it doesn't depend on the order in which
// other files' statics are set up. The reference stays valid for later callers.
const eTags& MineTag()
{
    static const eTags tags = [] {
        eTags t;
        t.Insert(eTag("mine"));
        return t;
    }();
    return tags;
}

// Each axis may be off by 0.00001, so a point that went through text and back still counts as
// zero. Lay reads a zero point as "no point given".
bool IsZero(const Vector3& v)
{
    return std::fabs(v.x) <= 0.00001f && std::fabs(v.y) <= 0.00001f && std::fabs(v.z) <= 0.00001f;
}

// A unit without a box simply has nothing. The search starts at the box itself, so one call
// answers for the whole box.
bool BoxHas(const eGameEntity* unit, const eTags& tags)
{
    Inventory::eBox* box = Inventory::GetBox(unit);
    if (!box)
        return false;
    Inventory::eLocation at = Inventory::eLocation::AtBox(box);
    return at.NextMatchingCell(tags);
}

// Runs the child once; 1 when there is none.
int RunOnce(eSingleOrder& order)
{
    return order.GetChild() ? order.RunChild(true) : eOrder::Done;
}

// True while the scene is being torn down, not while it runs. Callers use it to leave out cell
// refreshes, new orders and events that would reach into a scene that is coming apart.
bool SceneGoing()
{
    return Scene::GetLifeState() == Scene::Destroying;
}

} // namespace

// One shared set of hooks for all mining orders. Each hook is tested before it is called: without
// removePlannedMarks or raiseFlag that step is left out, while without zoneField a zone order
// fails at its start.
eMiningServices& MiningServices()
{
    static eMiningServices services;
    return services;
}

// ---- eMine

eMine::eMine()
{
    animation.speed = 1.0f;
    animation.flags = 0;
    // A negative limit means "not chosen yet"; StartSquat replaces it when the squat begins.
    animation.timeLimit = -1.0f;
}

// An order deleted in the middle of its work still gives its cell back. After Lay or a finishing
// call this does nothing, as ReleaseCell has already cleared the cell.
eMine::~eMine() noexcept(false)
{
    ReleaseCell();
}

eMine* eMine::Create(const Vector3& point, eMineCellPlan* plan, int cell, const eTags& tags)
{
    eMine* order = new eMine();
    order->point = point;
    order->tags = tags;
    order->state = StateHandsFree;
    // Plan and cell are set together or not at all. The plan isn't counted here, so whoever passes
    // it must keep it alive for as long as this order holds it.
    if (plan && cell >= 0) {
        order->m_plan = plan;
        order->m_cell = cell;
    }
    return order;
}

void eMine::OnOwnerSet()
{
    m_actor = dynamic_cast<eActor*>(GetOwner());
}

// Looks at the first cell that matches the tags and returns its item only if that item's kind also
// carries the "mine" tag; otherwise null. The item stays in the box, and the pointer is only for
// looking.
Inventory::eItem* eMine::FindMineItem(const eGameEntity* soldier, const eTags& tags)
{
    Inventory::eBox* box = Inventory::GetBox(soldier);
    if (!box)
        return nullptr;
    Inventory::eLocation at = Inventory::eLocation::AtBox(box);
    if (!at.NextMatchingCell(tags))
        return nullptr;
    Inventory::eItem* item = at.GetItem();
    return item && item->GetStuff() && item->GetStuff()->allTags.Contains(eTag("mine")) ? item : nullptr;
}

void eMine::StartSquat()
{
    // The time is settled in two stages: first the default, then the mine's own time if its kind
    // names an entity whose raw definition has a mine extender. If any link in that chain is
    // missing, the default stands. A limit of zero or more is left as it is.
    if (animation.timeLimit < 0.0f) {
        animation.timeLimit = kDefaultTime;
        const Inventory::eItem* item = FindMineItem(m_actor, tags);
        const eStuff* kind = item ? item->GetStuff() : nullptr;
        if (kind && !kind->entityName.empty())
            if (const auto* definition = dynamic_cast<const eGameEntity*>(Entity::FindRawEntity(kind->entityName)))
                if (const Entity::eMineExtender* mine = Entity::eMineExtender::OfEntity(definition))
                    animation.timeLimit = mine->GetTime();
    }
    SetChild(ePlayAnimations::Create(animation));
}

// Runs from Lay, from the finishing call and from the destructor, so a second call must do
// nothing. Both members are cleared before the plan is called, which also covers a call that comes
// back here from inside the plan.
void eMine::ReleaseCell()
{
    if (!m_plan || m_cell < 0)
        return;
    const int cell = m_cell;
    m_cell = -1;
    eMineCellPlan* plan = m_plan;
    m_plan = nullptr;
    plan->ReleaseCell(cell);
    // Refreshed after the release, so the plan judges the cell without this soldier's reservation
    // on it.
    plan->RefreshCell(cell);
}

// Takes one mine out of the box, sets it on the ground, arms it for the soldier's player and gives
// the cell back. It searches the box again instead of trusting what StartSquat saw, because the
// contents may have changed during the squat.
int eMine::Lay()
{
    Inventory::eBox* box = Inventory::GetBox(m_actor);
    Inventory::eLocation at = Inventory::eLocation::AtBox(box);
    if (!box || !at.NextMatchingCell(tags) || !at.GetItem() || !at.GetItem()->GetStuff() ||
        !at.GetItem()->GetStuff()->allTags.Contains(eTag("mine")))
        return Failed;
    // One mine only, however many the cell holds: from a stack of five, four stay in the box.
    at.SetAmount(1);
    Inventory::eItem* item = at.Extract();
    if (!item)
        return Failed;
    eGameEntity* mine = Inventory::DropItem(*item, m_actor, true);
    if (!mine) {
        // Nowhere to put it: back into the box, nothing is lost. The box
        // owns what went in; only a leftover (there is room: it just came
        // out) is ours to free.
        bool all = false;
        Inventory::eLocation back = Inventory::eLocation::AtBox(box);
        delete back.Insert(item, all);
        return Failed;
    }
    // With a real point the mine is moved there from where the drop left it; with a zero point it
    // stays where it was dropped. The position is written straight into the placement, so
    // UpdatePlacement has to follow.
    if (!IsZero(point)) {
        mine->Placement().T = point;
        mine->SetFogMarkLatch(m_actor->eEntity::HasFlag(uint32_t(eEntity::FlagFogMarkLatch)));
        mine->UpdatePlacement(3, 0);
    }
    if (Entity::eMineExtender* extender = Entity::eMineExtender::OfEntity(mine)) {
        // Armed only now, when it already stands at its final place.
        extender->SetMined(true);
        extender->SetMiner(m_actor->GetPlayer());
    }
    // The mine's statistics party: what it hits later counts for its miner.
    if (Entity::eStuffExtender* stuff = Entity::eStuffExtender::OfEntity(mine); stuff && stuff->GetItem())
        stuff->activator.SetEntity(m_actor);
    // The cell goes back a few lines below, so no finishing call is needed for it any more.
    SetFlag(FlagNeedsFinish, false);
    Vector2 centre;
    float half = 0.0f;
    // Must come before ReleaseCell, which clears the plan and the cell this square is read from.
    if (m_plan && m_cell >= 0 && MiningServices().removePlannedMarks && m_plan->GetCellSquare(m_cell, centre, half))
        MiningServices().removePlannedMarks(*m_plan, centre, half);
    ReleaseCell();
    return Done;
}

// Phase 0 either empties the right hand first or squats at once; phase 1 goes from StateFreeHands
// through StateHandsFree to StateSquat and ends in Lay. The finishing call is answered before the
// owner is checked, so the cell is returned even without an actor.
int eMine::Process(int phase)
{
    if (phase == 2) {
        ReleaseCell();
        return Done;
    }
    if (phase != 0 && phase != 1)
        return Failed;
    if (!m_actor)
        return Failed;
    if (phase == 0) {
        SetFlag(FlagNeedsFinish, true);
        animation.names = "squat_repair_1 squat_repair_2";
        // Set back at each start, so the time is worked out again for the mine he carries now. The
        // flags are added with an "or" and keep those already set.
        animation.timeLimit = -1.0f;
        animation.flags |= ePlayAnimations::kRandom | ePlayAnimations::kLoop;
        if (Inventory::GetRightHandStuff(m_actor)) {
            Inventory::eOperationRequest request("FreeHands");
            request.actor = m_actor;
            request.Submit(operationId);
            state = StateFreeHands;
            return Running;
        }
        if (tags.IsEmpty())
            return Failed;
        state = StateSquat;
        StartSquat();
        return Running;
    }
    if (state == StateFreeHands) {
        // The hands are freed by an inventory operation that takes its own time; until it is done
        // the order just keeps reporting Running. Then it falls through and squats in the same
        // call.
        if (!Inventory::IsOperationDone(m_actor, operationId))
            return Running;
        operationId = -1;
        state = StateHandsFree;
    }
    if (state == StateHandsFree) {
        state = StateSquat;
        StartSquat();
        return Running;
    }
    if (state != StateSquat)
        return Failed;
    // A squat broken off still lays the mine.
    if (RunOnce(*this) == Running)
        return Running;
    return Lay();
}

void eMine::WriteSyncState(eSyncer& syncer) const
{
    eSingleOrder::WriteSyncState(syncer);
    const int32_t words[3] = {state, operationId, m_cell};
    syncer.Add(words, sizeof words);
    syncer.Add(&point, sizeof point);
}

// Reads by position, so the order of the fields must match Save exactly. The tags are cleared
// first, so that none from before the load are left among those read.
void eMine::Load(eSDLReader& reader)
{
    state = reader.ReadInteger();
    reserved = reader.ReadInteger();
    point.x = reader.ReadFloat();
    point.y = reader.ReadFloat();
    point.z = reader.ReadFloat();
    tags.Clear();
    tags.Parse(reader.ReadString(), ' ');
    animation.names = reader.ReadString();
    animation.speed = reader.ReadFloat();
    animation.flags = reader.ReadInteger();
    animation.timeLimit = reader.ReadFloat();
    for (ePlayAnimations::eDelay* delay : {&animation.cycleDelay, &animation.delay}) {
        delay->mean = reader.ReadFloat();
        delay->spread = reader.ReadFloat();
    }
}

void eMine::Save(eSDLWriter& writer) const
{
    writer.WriteInteger(state);
    writer.WriteInteger(reserved);
    writer.WriteFloat(point.x);
    writer.WriteFloat(point.y);
    writer.WriteFloat(point.z);
    // Joined with spaces, the same separator that Load splits on.
    writer.WriteString(tags.Join(' '));
    writer.WriteString(animation.names);
    writer.WriteFloat(animation.speed);
    writer.WriteInteger(animation.flags);
    writer.WriteFloat(animation.timeLimit);
    for (const ePlayAnimations::eDelay* delay : {&animation.cycleDelay, &animation.delay}) {
        // Both, always: a reader that reads positionally can't tell a
        // missing spread from the next value.
        writer.WriteFloat(delay->mean);
        writer.WriteFloat(delay->spread);
    }
}

// ---- eMineSingle

eMineSingle* eMineSingle::Create(const Vector3& point, const eTags& tags)
{
    eMineSingle* order = new eMineSingle();
    order->point = point;
    order->tags = tags;
    return order;
}

void eMineSingle::OnOwnerSet()
{
    m_actor = dynamic_cast<eActor*>(GetOwner());
}

// State 0 sends him to the point, state 1 waits for the walk, and state 2 passes on the report of
// the laying order. Phase 0 sets the state back and goes straight on to the walk in the same call.
int eMineSingle::Process(int phase)
{
    if (phase == 0)
        state = 0;
    else if (phase != 1)
        return Done;
    if (!m_actor)
        return Failed;
    if (state == 0) {
        SetChild(eBindHand::Create(point, 0.0f, 0.0f));
        state = 1;
        return Running;
    }
    if (state == 1) {
        const int report = RunOnce(*this);
        // Running and Failed both go up unchanged, so a failed walk ends the order and no mine is
        // laid.
        if (report != Done)
            return report;
        state = 2;
        // The kind in his hand is the kind he lays.
        const eStuff* held = Inventory::GetRightHandStuff(m_actor);
        // Replaces the tags given to Create. A held mine is matched by its own name tags; with an
        // empty hand or anything else in it, any item tagged "mine" will do. No plan goes along,
        // so cell -1 leaves nothing to release.
        tags = held && held->allTags.Contains(eTag("mine")) ? held->nameTags : MineTag();
        SetChild(eMine::Create(point, nullptr, -1, tags));
        return Running;
    }
    if (!GetChild())
        return Done;
    return RunChild(true);
}

// ---- eMineSequence

eMineSequence* eMineSequence::Create(eMineCellPlan& plan)
{
    eMineSequence* order = new eMineSequence();
    order->m_plan = &plan;
    // This reference is paired with the Release in the destructor.
    plan.AddRef();
    return order;
}

eMineSequence::~eMineSequence() noexcept(false)
{
    // The mine order under it holds the plan uncounted: it goes first.
    DropChild();
    GiveBack(!SceneGoing());
    if (m_plan)
        m_plan->Release();
}

void eMineSequence::OnOwnerSet()
{
    m_actor = dynamic_cast<eActor*>(GetOwner());
}

// The cell is cleared before the plan is called, so a repeated call does nothing. The refresh is
// left out during scene teardown; the release itself still happens.
void eMineSequence::GiveBack(bool refresh)
{
    if (!m_plan || m_cell < 0)
        return;
    const int cell = m_cell;
    m_cell = -1;
    m_plan->ReleaseCell(cell);
    if (refresh)
        m_plan->RefreshCell(cell);
}

// Goes round StepChoose, StepWalk and StepLay, one cell a round, until no free cell is left. If
// the walk fails, the order returns with its cell still reserved; the finishing call or the
// destructor gives it back.
int eMineSequence::Process(int phase)
{
    if (phase == 2) {
        // The laying order goes first, so it returns its own hold on the cell while the plan is
        // still held here.
        DropChild();
        GiveBack(!SceneGoing());
        return Done;
    }
    if (phase == 0) {
        SetFlag(FlagNeedsFinish, true);
        step = StepChoose;
        if (!m_plan)
            return Failed;
    } else if (phase != 1) {
        return Done;
    }
    if (!m_actor)
        return Failed;
    // Riding in a carrier.
    if (m_actor->GetPlaceLink().GetKind() == 5)
        return Failed;
    if (step == StepChoose) {
        m_cell = m_plan->FindNearestFree(m_actor->GetPosition());
        // Every cell mined or taken by another unit: nothing left for him.
        if (m_cell < 0)
            return Done;
        // Reserved before he sets off, so that other miners searching the same plan choose
        // different cells while he walks.
        m_plan->ReserveCell(m_cell, m_actor);
        cellPoint = m_plan->LayingPoint(m_cell);
        cellPoint.z = 0.0f;
        SetChild(eBindHand::Create(cellPoint, 0.0f, 0.0f));
        step = StepWalk;
        return Running;
    }
    if (step == StepWalk) {
        const int report = RunOnce(*this);
        if (report != Done)
            return report;
        step = StepLay;
        // The cell goes to the laying order too, and both orders hold its number. After a laid
        // mine each of them releases it, so the plan has to accept a second release of the same
        // cell.
        SetChild(eMine::Create(cellPoint, m_plan, m_cell, m_plan->GetMineTags()));
        return Running;
    }
    if (step != StepLay)
        return Failed;
    const int report = RunOnce(*this);
    if (report == Running)
        return Running;
    // Before the report is judged, so the cell goes back after a failure as well as after a laid
    // mine.
    GiveBack(true);
    if (report == Failed)
        return Failed;
    step = StepChoose;
    return Running;
}

void eMineSequence::WriteSyncState(eSyncer& syncer) const
{
    eSingleOrder::WriteSyncState(syncer);
    const int32_t words[2] = {step, m_cell};
    syncer.Add(words, sizeof words);
}

void eMineSequence::DescribeDetails(std::string& text) const
{
    text += "cell " + std::to_string(m_cell);
}

// ---- eDefuseSequence

eDefuseSequence* eDefuseSequence::Create(eMineClearingPlan& plan)
{
    eDefuseSequence* order = new eDefuseSequence();
    order->m_plan = &plan;
    plan.AddRef();
    return order;
}

// Same order as in eMineSequence: the child first, then the entry, and the plan's reference last,
// because GiveBack still calls the plan.
eDefuseSequence::~eDefuseSequence() noexcept(false)
{
    DropChild();
    GiveBack();
    if (m_plan)
        m_plan->Release();
}

void eDefuseSequence::OnOwnerSet()
{
    m_actor = dynamic_cast<eActor*>(GetOwner());
}

void eDefuseSequence::GiveBack()
{
    if (!m_plan || m_entry < 0)
        return;
    const int entry = m_entry;
    m_entry = -1;
    m_plan->ReleaseEntry(entry);
    m_plan->RefreshEntry(entry);
}

// One round per mine: choose and reserve it, walk there, disarm and collect it, and put it from
// the hand into the box. It ends with Done when no mine is found or the box has no room for the
// next one.
int eDefuseSequence::Process(int phase)
{
    if (phase == 2) {
        GiveBack();
        return Done;
    }
    if (phase != 0 && phase != 1)
        return Done;
    if (phase == 0) {
        step = StepChoose;
        operationId = -1;
    }
    if (!m_actor || !m_plan)
        return Failed;
    switch (step) {
    case StepChoose: {
        // The finishing call is needed only while an entry is held: off here, on once the entry is
        // taken, off again when it goes back.
        SetFlag(FlagNeedsFinish, false);
        const int entry = m_plan->FindNearestMine(m_actor->GetPosition());
        eGameEntity* mine = entry < 0 ? nullptr : m_plan->GetMine(entry);
        if (!mine)
            return Done;
        const Entity::eStuffExtender* stuff = Entity::eStuffExtender::OfEntity(mine);
        const Inventory::eItem* item = stuff ? stuff->GetItem() : nullptr;
        Inventory::eBox* box = Inventory::GetBox(m_actor);
        if (!item || !item->GetStuff() || !box)
            return Done;
        // No room for it: he stops clearing.
        const Inventory::eItem probe(eStuffObject(item->GetStuff(), 1));
        // Tested with a made-up item of the same kind and an amount of one, before the entry is
        // taken, so a full box leaves the plan untouched.
        if (box->FindPlace(probe, nullptr, false) <= 0)
            return Done;
        m_entry = entry;
        m_plan->TakeEntry(entry, m_actor);
        SetFlag(FlagNeedsFinish, true);
        SetChild(eBindHand::Create(mine->GetPosition(), 0.0f, 0.0f));
        step = StepWalk;
        return Running;
    }
    case StepWalk: {
        // Any report but Running goes on, a failed walk included. The mine is looked up again by
        // its entry, as it may have gone while he walked.
        if (RunOnce(*this) == Running)
            return Running;
        if (eGameEntity* mine = m_entry < 0 ? nullptr : m_plan->GetMine(m_entry)) {
            if (Entity::eMineExtender* extender = Entity::eMineExtender::OfEntity(mine)) {
                // Disarmed before he is sent to pick it up, and before GiveBack refreshes the
                // entry, so the plan sees its new state.
                extender->SetMined(false);
                extender->SetDefused(true);
            }
            SetChild(eCollect::Create(mine));
        }
        GiveBack();
        SetFlag(FlagNeedsFinish, false);
        step = StepCollect;
        return Running;
    }
    case StepCollect: {
        if (RunOnce(*this) == Running)
            return Running;
        Inventory::eOperationRequest request("PutFromRight");
        request.actor = m_actor;
        request.Submit(operationId);
        step = StepStore;
        return Running;
    }
    case StepStore:
        // An id of -1 means there is no operation to wait for. Otherwise he chooses the next mine
        // only after this one has left his hand, which keeps the hand free for it.
        if (operationId == -1 || Inventory::IsOperationDone(m_actor, operationId)) {
            operationId = -1;
            step = StepChoose;
        }
        return Running;
    default:
        return Failed;
    }
}

void eDefuseSequence::WriteSyncState(eSyncer& syncer) const
{
    eSingleOrder::WriteSyncState(syncer);
    const int32_t words[3] = {step, operationId, m_entry};
    syncer.Add(words, sizeof words);
}

// ---- eChargeMiner

eChargeMiner* eChargeMiner::Create(eActor* miner, eMineCellPlan* plan)
{
    eChargeMiner* order = new eChargeMiner();
    order->miner = miner;
    order->plan = plan;
    return order;
}

void eChargeMiner::OnOwnerSet()
{
    m_actor = dynamic_cast<eActor*>(GetOwner());
}

// Runs on the carrier for one miner. A miner who already has a matching mine is done at once;
// otherwise he is called to the carrier, and when his walk is over a matching cell's mines are
// sent from the carrier's box to his.
int eChargeMiner::Process(int phase)
{
    eActor* unit = miner.Get();
    if (!unit || !m_actor || !plan)
        return Failed;
    const eTags& tags = plan->GetMineTags();
    if (phase == 0) {
        if (BoxHas(unit, tags))
            return Done;
        eOrder* walk = eBindBone::CreateForExamine(m_actor);
        eActor::OrderMode mode;
        mode.flags = 1;
        // Set before the order is given, and put to Done if the unit takes no order, so the wait
        // below can't hang on a walk that never began.
        minerReport.report = Running;
        if (eOrder* given = unit->AddOrder(walk, mode))
            given->SetReportSink(&minerReport);
        else
            minerReport.report = Done;
    } else if (phase != 1) {
        return Running;
    }
    // Waits only while the walk still exists and reports Running; a walk that ended in any way
    // lets the exchange go ahead.
    if (minerReport.order && minerReport.report == Running)
        return Running;
    Inventory::eLocation from = Inventory::eLocation::AtBox(Inventory::GetBox(m_actor));
    if (from.GetBox() && Inventory::GetBox(unit) && from.NextMatchingCell(tags)) {
        Inventory::eOperationRequest request("Xchange");
        request.actor = m_actor;
        request.from = from;
        request.to = Inventory::eLocation::AtBox(Inventory::GetBox(unit));
        // The id is not kept: this order reports Done as soon as the exchange is submitted and
        // doesn't wait for it to finish. A carrier with no matching mine also ends in Done, with
        // nothing handed over.
        int id = -1;
        request.Submit(id);
    }
    return Done;
}

// ---- eMineZone

void eMinerRecord::GiveOrder(eOrder* order)
{
    // Leaves the order it followed.
    if (report.order)
        report.order->SetReportSink(nullptr);
    report.order = nullptr;
    report.report = eOrder::Done;
    eActor* unit = miner.Get();
    if (!unit) {
        delete order;
        return;
    }
    eActor::OrderMode mode;
    mode.flags = 1;
    // The sink goes on the order AddOrder returns, not on the one passed in. If none comes back,
    // the report stays Done and the miner doesn't count as working.
    if (eOrder* given = unit->AddOrder(order, mode)) {
        given->SetReportSink(&report);
        report.report = eOrder::Running;
    }
}

eMineZone::~eMineZone() noexcept(false)
{
    // The records detach from the miners' orders as they go.
    m_miners.clear();
    SetPlan(nullptr);
}

eMineZone* eMineZone::Create(uint8_t player, const eTag& zone, const eTag& event)
{
    eMineZone* order = new eMineZone();
    order->player = player;
    order->zone = zone;
    order->event = event;
    return order;
}

void eMineZone::OnOwnerSet()
{
    m_actor = dynamic_cast<eActor*>(GetOwner());
}

// Takes over the caller's reference without adding one, and releases the plan held before.
void eMineZone::SetPlan(eMineCellPlan* plan)
{
    if (m_plan)
        m_plan->Release();
    m_plan = plan;
}

void eMineZone::RaiseEvent()
{
    if (!event.IsEmpty() && MiningServices().raiseFlag)
        MiningServices().raiseFlag(event);
}

// Starts afresh from the people in the carrier's human places. Records and ids are added in pairs,
// so here they match index by index; the ids are what a saved game keeps.
void eMineZone::GatherMiners()
{
    m_miners.clear();
    minerIds.clear();
    const Entity::ePlacer& placer = m_actor->GetPlacer();
    for (uint16_t index : placer.GetHumanPlaces()) {
        if (index >= placer.GetPlaces().size() || placer.IsPlaceTaken(index))
            continue;
        eActor* occupant = eActor::Cast(placer.GetPlaces()[index].occupant.Get());
        if (!occupant)
            continue;
        auto record = std::make_unique<eMinerRecord>();
        record->miner = occupant;
        record->report.report = Done;
        m_miners.push_back(std::move(record));
        minerIds.push_back(occupant->GetActorId());
    }
}

int eMineZone::Process(int phase)
{
    // Checked before every phase, so a complete plan cuts short gathering or charging and calls
    // everyone back. The comparison relies on StateBoard and StateBoarding being numbered after
    // all the working states.
    if (m_plan && state < StateBoard && m_plan->IsComplete())
        state = StateBoard;
    if (phase == 0) {
        SetFlag(FlagNeedsFinish, true);
        // The new plan is fetched before the old one is released, so if both are the same plan it
        // doesn't lose its last reference in between.
        eMineCellPlan* plan = MiningServices().zoneField ? MiningServices().zoneField(player, zone) : nullptr;
        SetPlan(nullptr);
        if (!plan)
            return Failed;
        m_plan = plan;
        // A zone order resumed past gathering rebuilds its records from the ids; those whose actor
        // can't be found are dropped. The current index isn't saved, so charging begins again at
        // the first miner, and one who still has mines passes eChargeMiner at once.
        if (state != StateGather) {
            m_miners.clear();
            for (uint16_t id : minerIds)
                if (eActor* unit = Scene::FindActorById(id)) {
                    auto record = std::make_unique<eMinerRecord>();
                    record->miner = unit;
                    record->report.report = Done;
                    m_miners.push_back(std::move(record));
                }
            current = 0;
        }
    } else if (phase == 2) {
        // Broken off early: each miner's brain is reset, he is ordered back aboard and the event
        // is still raised, so whatever waits for it isn't left hanging. None of this is done
        // during scene teardown.
        if (!SceneGoing()) {
            for (const std::unique_ptr<eMinerRecord>& record : m_miners) {
                if (eActor* unit = record->miner.Get())
                    if (Actor::eBrain* brain = unit->GetBrain())
                        brain->Reset(263);
                record->GiveOrder(eBoard::Create(m_actor, eTag::Empty()));
            }
            RaiseEvent();
        }
        return Done;
    } else if (phase != 1) {
        return Done;
    }
    if (!m_actor)
        return Failed;
    switch (state) {
    case StateGather: {
        GatherMiners();
        const Vector3& back = m_actor->GetPlacement().X;
        // A point behind the carrier, opposite its X axis and clear of its body. With size 60 the
        // reach is 160, so a carrier at (1000, 500) with X along (1, 0) sends its miners to (840,
        // 500).
        const float reach = m_actor->GetSize() + 100.0f;
        const Vector3 at = m_actor->GetPosition() - back * reach;
        SetChild(eEmit::CreateForUnits(minerIds, new eEmitToPoint(at)));
        state = StateUnload;
        return Running;
    }
    case StateUnload:
        if (RunOnce(*this) == Running)
            return Running;
        current = 0;
        state = StateCharge;
        return Running;
    case StateCharge:
        // Miners are supplied one after another, as the order has a single child. With three of
        // them, current runs 0, 1, 2; at 3 the first round is over and recharging begins.
        if (current >= m_miners.size()) {
            state = StateRecharge;
            current = 0;
        } else {
            SetChild(eChargeMiner::Create(m_miners[current]->miner.Get(), m_plan));
            state = StateCharging;
        }
        return Running;
    case StateCharging:
        if (RunOnce(*this) == Running)
            return Running;
        if (current < m_miners.size())
            m_miners[current]->GiveOrder(eMineSequence::Create(*m_plan));
        state = StateCharge;
        ++current;
        return Running;
    case StateRecharge:
        // Only the last idle miner is served this quant.
        for (size_t i = m_miners.size(); i-- > 0;)
            if (!m_miners[i]->IsBusy()) {
                current = i;
                SetChild(eChargeMiner::Create(m_miners[i]->miner.Get(), m_plan));
                state = StateRecharging;
                break;
            }
        return Running;
    case StateRecharging:
        if (RunOnce(*this) == Running)
            return Running;
        if (current < m_miners.size())
            m_miners[current]->GiveOrder(eMineSequence::Create(*m_plan));
        state = StateRecharge;
        return Running;
    case StateBoard:
        // GiveOrder detaches each record from the laying sequence first, so from here on its
        // report speaks of boarding alone.
        for (const std::unique_ptr<eMinerRecord>& record : m_miners)
            record->GiveOrder(eBoard::Create(m_actor, eTag::Empty()));
        state = StateBoarding;
        return Running;
    case StateBoarding:
        for (const std::unique_ptr<eMinerRecord>& record : m_miners)
            if (record->IsBusy())
                return Running;
        // Everyone has finished boarding, so the finishing call, which would order them aboard and
        // raise the event a second time, is switched off.
        SetFlag(FlagNeedsFinish, false);
        RaiseEvent();
        return Done;
    default:
        return Running;
    }
}

void eMineZone::WriteSyncState(eSyncer& syncer) const
{
    eSingleOrder::WriteSyncState(syncer);
    // The counts are narrowed to 32 bits, so the block has the same size whatever the width of
    // size_t.
    const int32_t words[3] = {state, int32_t(current), int32_t(m_miners.size())};
    syncer.Add(words, sizeof words);
}

// Restores only the ids, in the order Save wrote the fields; phase 0 turns them into records.
// Reading stops at the end of the text or at the first thing that isn't a number.
void eMineZone::Load(eSDLReader& reader)
{
    state = reader.ReadInteger();
    zone = eTag(reader.ReadString());
    player = uint8_t(reader.ReadInteger());
    event = eTag(reader.ReadString());
    minerIds.clear();
    std::istringstream ids(reader.ReadString());
    // Stored ids follow the load's renumbering, as every other stored reference.
    for (unsigned id = 0; ids >> id;) {
        uint16_t stored = uint16_t(id);
        Scene::RemapActorId(stored);
        minerIds.push_back(stored);
    }
}

void eMineZone::Save(eSDLWriter& writer) const
{
    writer.WriteInteger(state);
    writer.WriteString(zone.Str());
    writer.WriteInteger(player);
    writer.WriteString(event.Str());
    std::string ids;
    // The space goes before each id but the first, giving a text such as "12 15 40", which Load
    // splits at the spaces.
    for (uint16_t id : minerIds)
        ids += (ids.empty() ? "" : " ") + std::to_string(id);
    writer.WriteString(ids);
}

// An order made by name starts empty. The two sequences and eChargeMiner get their plan from
// Create, and without one they report Failed when started.
void RegisterMineOrders()
{
    eOrder::Register(g_mine, "eMine", []() -> eOrder* { return new eMine(); });
    eOrder::Register(g_mineSingle, "eMineSingle", []() -> eOrder* { return new eMineSingle(); });
    eOrder::Register(g_mineSequence, "eMineSequence", []() -> eOrder* { return new eMineSequence(); });
    eOrder::Register(g_chargeMiner, "eChargeMiner", []() -> eOrder* { return new eChargeMiner(); });
    eOrder::Register(g_mineZone, "eMineZone", []() -> eOrder* { return new eMineZone(); });
    eOrder::Register(g_defuseSequence, "eDefuseSequence", []() -> eOrder* { return new eDefuseSequence(); });
}

} // namespace Order
