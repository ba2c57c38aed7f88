/*
 * Runs what an actor does from moment to moment: its orders, its tree of states and its waypoint
 * route. Quant executes the single order m_order or the stack m_orders, with FlagRunOrders telling
 * which of the two is active, and feeds in delayed orders and route steps. Update turns what the
 * sensor holds into flags and then lets the states check for transitions. Orders, states and
 * scripts called from here may delete the brain, so such calls put an eBrainCall record on a
 * global list, and the code asks Gone() before it touches the brain again. Load and Save carry the
 * same data through keyword blocks. The globals have no locks, so all of this depends on running
 * on one thread.
 */
#include "units/eBrain.h"

#include "core/XRnd.h"
#include "core/eConsoleVar.h"
#include "core/eCRC32.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eLogStream.h"
#include "core/eQuantControl.h"
#include "data/eDDABinders.h"
#include "data/eDDAFunction.h"
#include "data/eDDAServer.h"
#include "data/eDDAService.h"
#include "data/eSDLKeyword.h"
#include "data/eSDLKeywordScope.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eGameEntity.h"
#include "scene/eSceneSignal.h"
#include "scene/eSceneState.h"
#include "scene/eSceneValues.h"
#include "units/actor/eActor.h"
#include "units/actor/eSquad.h"
#include "units/eActorParts.h"
#include "units/eOrderComplex.h"
#include "units/extenders/eVitalityExtender.h"
#include "units/weapons/eWeaponry.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <deque>
#include <iterator>
#include <memory>
#include <strings.h>
#include <utility>

namespace {

// The brain block's keywords, in id order.
enum : int32_t {
    // The ids and kKeywordNames run in parallel: RegisterBrainBase gives name i the id
    // KwProperties + i, so "Orders" at index 4 becomes 104. A new keyword needs the same place in
    // both lists. Load takes KwRootRun as the end of the range, so it has to stay the last id.
    KwProperties = 100, KwConst, KwState, KwControl, KwOrders, KwOrder, KwReturnFire, KwHoldFire, KwHoldPosition,
    KwHoldZone, KwWalker, KwIdleMovement, KwSeenCorpse, KwMoveTask, KwMovePosition, KwZonePosition, KwGuard,
    KwStayInCover, KwStayHere, KwLookAt, KwDelayed, KwStateWord, KwWeaponRange, KwRoute, KwRootRun,
};
constexpr const char* kKeywordNames[] = {
    "Properties", "Const",        "State",      "Control",      "Orders",      "Order",     "ReturnFire",
    "HoldFire",   "HoldPosition", "HoldZone",   "Walker",       "IdleMovement", "SeenCorpse", "MoveTask",
    "MovePosition", "ZonePosition", "Guard",    "StayInCover",  "StayHere",    "LookAt",    "Delayed",
    "StateWord", "WeaponRange", "Route", "RootRun"};
eSDLKeyword* g_keywords = nullptr;
eSDLKeyword g_keywordNodes[std::size(kKeywordNames)];

// Nested "Const" blocks deeper than this are a data error, not a stack overflow.
constexpr int kConstDepth = 16;
// A root's saved run state is a handful of values; more is a damaged file.
constexpr size_t kRootRunValues = 64;

Core::eConsoleVarInt dbg_ai("dbg_ai", 0, "brain debug output");

Actor::eBrainRegistration* g_brains = nullptr;
Actor::eBrainRegistration g_base;

// A call of a brain on the C++ stack (a reset, an order added, a quant):
// what it calls may delete the brain, after which the call touches nothing
// of it. Calls of other brains nest.
struct eBrainCall;
eBrainCall* g_calls = nullptr;

struct eBrainCall
{
    // Puts the record at the head of the list, and the destructor puts the outer one back. This
    // works because records are locals that end in reverse order; a copy would restore the head a
    // second time, so copying is deleted.
    explicit eBrainCall(const Actor::eBrain* brain) : brain(brain), outer(g_calls) { g_calls = this; }
    ~eBrainCall() { g_calls = outer; }
    eBrainCall(const eBrainCall&) = delete;
    eBrainCall& operator=(const eBrainCall&) = delete;
    bool Gone() const { return !brain; }
    // Set to null by the brain's destructor, which is what Gone() reports.
    const Actor::eBrain* brain;
    eBrainCall* outer;
    // The brain order a quant is executing; dropped under that call (a new
    // order set, the brain freed), it goes only once the call has returned.
    eOrder* running = nullptr;
    bool dropped = false;
};

void Destroy(eOrder* order);

// The outermost quant of the brain executing the order, or null.
eBrainCall* RunningCall(const Actor::eBrain* brain, const eOrder* order)
{
    // The search goes on after a match, so the outermost record wins. If an order's step leads to
    // a nested quant executing the same order, the inner call returns first and must not free an
    // order the outer one is still inside.
    eBrainCall* found = nullptr;
    for (eBrainCall* call = g_calls; call; call = call->outer)
        if (order && call->brain == brain && call->running == order)
            found = call;
    return found;
}

// Drops the brain order: at once, or after the call executing it.
void Retire(const Actor::eBrain* brain, eOrder* order)
{
    if (eBrainCall* call = RunningCall(brain, order)) {
        // Quant reads this mark once Execute has returned and destroys the order then. Deleting it
        // here would pull the object from under its own running method.
        call->dropped = true;
        // A stack without its owner starts nothing more in the call, as
        // when it is freed under it; a single order finishes its step.
        if (dynamic_cast<eComplexOrder*>(order))
            order->SetOwner(nullptr);
        return;
    }
    Destroy(order);
}

// The state pass's chain lists: one per nesting level, so a pass begun
// inside another (a state that updates a second brain) keeps the outer one.
// A deque: growing it for an inner pass leaves the outer list where it is.
std::deque<std::vector<Actor::eBrainState*>> g_chains;
// The index of the list the next pass will use. Update raises it for the length of its pass, so a
// nested pass takes the following list.
size_t g_chainDepth = 0;

void Destroy(eOrder* order)
{
    if (!order)
        return;
    // Stopping may call back into the brain while the order is still whole. Callers therefore take
    // the pointer out of the brain before they pass it here, so that such a call does not find an
    // order that is about to be freed.
    order->Stop();
    delete order;
}

std::string ConstantKey(const std::string& name)
{
    // Storing and looking up both go through this, so constant names match whatever their case.
    // The cast to unsigned char matters because tolower is undefined for negative values other
    // than EOF.
    std::string key = name;
    for (char& c : key)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

void PutWord(eSyncer& syncer, uint32_t value)
{
    // Lowest byte first whatever the machine's own byte order, so the checksum is the same
    // everywhere: 0x01020304 goes in as 04 03 02 01.
    uint8_t* at = syncer.Reserve(4);
    for (int i = 0; i < 4; ++i)
        *at++ = uint8_t(value >> (8 * i));
}

void PutString(eSyncer& syncer, const std::string& text)
{
    // The length counts the closing zero, so "abc" is written as 4 followed by four bytes. The
    // text lambda in WriteSyncState writes the same layout and has to stay equal to this.
    PutWord(syncer, uint32_t(text.size() + 1));
    syncer.Add(text.c_str(), text.size() + 1);
}

const DDA::eEnumName kControlNames[] = {{"AI", 0}, {"user", 1}, {nullptr, 0}};
const DDA::eEnumName kFireNames[] = {{"open", 0}, {"hold", 1}, {"return", 2}, {nullptr, 0}};
const DDA::eEnumName kMoveNames[] = {{"free", 0}, {"hold", 1}, {"zone", 2}, {nullptr, 0}};
const DDA::eEnumName kSpeedNames[] = {{"fast", 0}, {"slow", 1}, {nullptr, 0}};
const DDA::eEnumName kAiMoveNames[] = {{"disable", 0}, {"enable", 1}, {nullptr, 0}};

// The index of a name is its bit number in the set: "injure" is 1, "enemy" is 2 and both together
// are 3, which EnableNames writes as "injure enemy". An empty set gives an empty text.
const char* const kEnableNames[] = {"injure", "enemy"};

std::string EnableNames(uint8_t set)
{
    std::string text;
    for (size_t bit = 0; bit < std::size(kEnableNames); ++bit)
        if (set & (1u << bit))
            text += (text.empty() ? "" : " ") + std::string(kEnableNames[bit]);
    return text;
}

uint8_t ParseEnableNames(const std::string& text)
{
    uint8_t set = 0;
    size_t at = 0;
    while (at < text.size()) {
        // When no space is left, find returns npos and min cuts it to the text's length, so the
        // last word is taken whole and the next step ends the loop. Two spaces in a row give an
        // empty word, which matches no name.
        const size_t end = std::min(text.find(' ', at), text.size());
        const std::string word = text.substr(at, end - at);
        for (size_t bit = 0; bit < std::size(kEnableNames); ++bit)
            if (strcasecmp(word.c_str(), kEnableNames[bit]) == 0)
                set = uint8_t(set | (1u << bit));
        at = end + 1;
    }
    return set;
}

DDA::eAttributes Present(bool present)
{
    return DDA::eAttributes(DDA::eAttributes::Saved, present);
}

// Holds an attribute set for the length of the full expression it is made in.
struct Attr
{
    explicit Attr(const DDA::eAttributes& value) : value(value) {}
    operator const DDA::eAttributes*() const { return &value; }
    DDA::eAttributes value;
};

// The brain's properties as their own server, for the "Properties" block.
struct eBrainProperties : DDA::eServer
{
    explicit eBrainProperties(Actor::eBrain& brain) : brain(brain) {}
    const char* GetClassName() const override { return "brain"; }
    void Describe() override;
    Actor::eBrain& brain;
};

// The reader of the "Properties" block being loaded, for warnings.
eSDLReader* g_loading = nullptr;
// The prototype a save compares against.
const Actor::eBrain* g_prototype = nullptr;

void eBrainProperties::Describe()
{
    // The qualified call runs the base description even for a brain that overrides it; what a
    // derived kind adds comes from DescribeOwnProperties.
    brain.Actor::eBrain::Describe();
    brain.DescribeOwnProperties(g_prototype);
}

// The file and line the reader stands at, for warnings.
std::string Where(eSDLReader& reader)
{
    return reader.CurrentLexer().Location();
}

} // namespace

namespace Actor {

eBrainServices& BrainServices()
{
    static eBrainServices services;
    return services;
}

// The stack is made with the brain, and the destructor sets the pointer to null before freeing it.
// A null m_orders therefore tells the other methods that the brain is being destroyed.
eBrain::eBrain() : m_orders(new eComplexOrder())
{
}

eBrain::~eBrain()
{
    // Notices of dying orders stay silent: the states go with the brain.
    flags |= FlagDestroying;
    // An order that is executing right now cannot be freed here, so Retire leaves it to the quant
    // that runs it. This has to come before the loop below, because RunningCall finds the record
    // by its brain pointer, which the loop clears.
    if (RunningCall(this, m_order))
        Retire(this, std::exchange(m_order, nullptr));
    for (eBrainCall* call = g_calls; call; call = call->outer)
        if (call->brain == this)
            call->brain = nullptr;
    // The member is emptied before the delete. An order that reacts to its own stop by queueing
    // another then finds no stack, and QueueOrder destroys the new order instead of adding it to a
    // dying one.
    eComplexOrder* orders = m_orders;
    m_orders = nullptr;
    delete orders;
    DropTimed();
    Destroy(std::exchange(m_order, nullptr));
    delete std::exchange(m_pending, nullptr);
    // m_current points into the tree that the root owns, so it is cleared before the root is
    // deleted. It is not an owner itself.
    m_current = nullptr;
    delete std::exchange(m_root, nullptr);
    // A unit that goes without its destruction reaching the squad (its
    // brain replaced, a raw copy) leaves no pointer behind in it.
    if (squad && owner)
        squad->RemoveMember(*owner);
}

// The first registered record whose name matches without regard to case makes the brain, and the
// caller owns it. The type takes the registered spelling: asking for "ACTOR" gives a brain of type
// "actor". Null means that no record matched or that the maker returned null.
eBrain* eBrain::Create(const eTag& type)
{
    for (const eBrainRegistration* record = g_brains; record; record = record->next)
        if (strcasecmp(record->name, type.CStr()) == 0) {
            eBrain* made = record->create();
            if (made)
                made->type = eTag(record->name);
            return made;
        }
    return nullptr;
}

// The copy takes over the type, constants, state name, settings and flags, but not the orders, the
// delayed queue, the route or the state tree. The flags masked out describe a step or a transition
// of this brain in progress, which the copy has no part in.
eBrain* eBrain::Clone() const
{
    eBrain* copy = CreateNew();
    copy->type = type;
    copy->CopySettings(*this);
    copy->flags = flags & ~uint32_t(FlagInStep | FlagUpdateRequested | FlagTransition | FlagIssued);
    copy->moveRadius = moveRadius;
    return copy;
}

void eBrain::CopySettings(const eBrain& source)
{
    if (&source == this)
        return;
    m_constants = source.m_constants;
    stateName = source.stateName;
    settings = source.settings;
    aiMove = source.aiMove;
}

// ---- orders

void eBrain::SyncOrdersOwner() const
{
    // Nothing informs the stack when owner changes, so the code that pushes to, loads or executes
    // the stack calls this first. Without it an order could reach for the actor the brain had
    // before.
    eOrdered* ordered = owner;
    if (m_orders && m_orders->GetOwner() != ordered)
        m_orders->SetOwner(ordered);
}

void eBrain::DropTimed()
{
    // Swapped out first: an order stopped here finds the queue empty.
    std::vector<eTimed> dropped;
    dropped.swap(m_timed);
    for (const eTimed& entry : dropped)
        Destroy(entry.order);
}

eOrder* eBrain::GetCurrentOrder() const
{
    return m_orders ? m_orders->Front() : nullptr;
}

eOrder* eBrain::GetActiveOrder() const
{
    // With FlagRunOrders clear the single order is the active one, even while the stack still
    // holds orders. With it set, an empty stack counts as no active order.
    if (!(flags & FlagRunOrders))
        return m_order;
    return m_orders && m_orders->Count() > 0 ? m_orders : nullptr;
}

bool eBrain::HasQueuedOrders() const
{
    return (m_orders && m_orders->Count() > 0) || !m_timed.empty();
}

bool eBrain::QueryOrder(eOrderQuery& query) const
{
    if (const eOrder* active = GetActiveOrder())
        return active->Query(query);
    return false;
}

// Takes ownership of the order on every path. Bit 4 resets the brain first, bit 1 pushes to the
// front and bit 2 to the back, with bit 1 winning when both are set. Mode 6 thus resets and then
// appends to an emptied stack. With neither push bit the order is destroyed and the result is
// false.
bool eBrain::DispatchOrder(eOrder* order, int32_t mode)
{
    const eBrainCall call(this);
    if (mode & 4) {
        // The mask leaves out bit 0x002, so the delayed orders survive: Quant may be working
        // through that very queue when it calls here. QueueOrder uses 0x487, which does drop them.
        Reset(0x485);
        if (call.Gone() || !m_orders) {
            Destroy(order);
            return false;
        }
    }
    SyncOrdersOwner();
    if (mode & 1)
        m_orders->Push(order, 0);
    else if (mode & 2)
        m_orders->Push(order, unsigned(m_orders->Count()));
    else {
        Destroy(order);
        return false;
    }
    return true;
}

bool eBrain::QueueOrder(eOrder* order, const eOrderMode& mode)
{
    if (!order)
        return false;
    // Given while the brain goes (by a stopping order): it goes too.
    if (!m_orders) {
        Destroy(order);
        return false;
    }
    const eBrainCall call(this);
    if (mode.flags & 4) {
        Reset(0x487);
        if (call.Gone()) {
            Destroy(order);
            return false;
        }
    }
    // An order without delay also has to queue while others wait, which keeps them in the order
    // they were given. At time 5000, behind an entry due at 8000, it gets the due time 5000 but
    // runs no earlier than the first, since Quant looks at the front entry alone.
    if (mode.delay >= 1 || !m_timed.empty()) {
        // The mode goes along unchanged. A delayed order with bit 4 therefore resets the brain
        // once when it is given and again when DispatchOrder takes it at its due time.
        m_timed.push_back({::GetGameTime() + std::max(mode.delay, 0), mode.flags, order});
        return true;
    }
    return DispatchOrder(order, mode.flags);
}

void eBrain::SetOrder(eOrder* order)
{
    const eBrainCall call(this);
    // m_order is already null while the old order stops, so calls back into the brain do not meet
    // it. The stop may also free the brain; the new order then has no holder and is destroyed.
    Retire(this, std::exchange(m_order, nullptr));
    if (call.Gone()) {
        Destroy(order);
        return;
    }
    orderToken = nullptr;
    if (order) {
        // Remembers on whose behalf the order was set. Update clears requestingToken before and
        // after its checks, so orders set outside a pass do not inherit a token from it.
        orderToken = requestingToken;
        m_order = order;
        // The single order displaces the stack: the flag goes down and the stack is stopped.
        // Passing null raises the flag again, which hands control back to the stack.
        if (flags & FlagRunOrders) {
            flags &= ~uint32_t(FlagRunOrders);
            if (m_orders)
                m_orders->Stop();
        }
        order->SetOwner(owner);
    } else {
        flags |= FlagRunOrders;
    }
}

void eBrain::RequestRethink()
{
    if (m_order)
        SetOrder(nullptr);
    flags |= FlagUpdateRequested;
}

void eBrain::StopOrders()
{
    const eBrainCall call(this);
    // During its own step the single order is left alone here. If FlagSuspended is set, as
    // SetSimulated does before calling this, Quant drops the order as soon as the step returns.
    if (m_order && !(flags & FlagInStep))
        SetOrder(nullptr);
    if (!call.Gone() && m_orders)
        m_orders->Stop();
}

// Going inactive stops both the stack and the single order but removes neither of them here.
// Becoming active needs no action, because Quant goes on executing what is held.
void eBrain::OnActiveChanged(bool active)
{
    if (active)
        return;
    const eBrainCall call(this);
    if (m_orders)
        m_orders->Stop();
    if (!call.Gone() && m_order)
        m_order->Stop();
}

void eBrain::InterruptOrders()
{
    // Shortens the stack by one, so three orders become two. The test for an empty stack is needed
    // because count - 1 would wrap round to a huge number.
    const size_t count = m_orders ? m_orders->Count() : 0;
    if (count > 0)
        m_orders->Truncate(unsigned(count - 1));
}

// The order of the steps matters: the single order first, then delayed orders that are due, then
// the route, and the stack last. A single order that ends in this quant can thus be followed by
// the next work in the same quant. After each step that may free the brain the method leaves
// without touching a member.
void eBrain::Quant()
{
    if (!m_orders)
        return;
    eBrainCall call(this);
    if (m_order) {
        flags |= FlagInStep;
        eOrder* running = m_order;
        call.running = running;
        const int result = running->Execute();
        call.running = nullptr;
        // Dropped under its own call: it goes now; a new one set meanwhile
        // stays, even at the freed one's address.
        if (std::exchange(call.dropped, false)) {
            Destroy(running);
            running = nullptr;
        }
        if (call.Gone())
            return;
        flags &= ~uint32_t(FlagInStep);
        // Only the order that was just executed is dropped here, either because it reported a
        // result other than 0 or because the brain is suspended. One that the step itself put in
        // its place has not run yet and stays.
        if (running && m_order == running && (result != 0 || (flags & FlagSuspended)))
            SetOrder(nullptr);
        if (call.Gone())
            return;
    }
    const int32_t now = ::GetGameTime();
    while (!m_timed.empty() && m_timed.front().due <= now) {
        const eTimed next = m_timed.front();
        // An order that goes only behind the stack's waits, with all behind
        // it, until the stack has run empty.
        if (!(next.flags & 6) && m_orders->Count() > 0)
            break;
        // Taken out before it is dispatched, since dispatching can run code that changes the
        // queue. The copy in next keeps the order reachable meanwhile.
        m_timed.erase(m_timed.begin());
        DispatchOrder(next.order, next.flags);
        if (call.Gone() || !m_orders)
            return;
    }
    FollowRoute();
    if (call.Gone() || !m_orders)
        return;
    if ((flags & FlagSuspended) || !(flags & FlagRunOrders))
        return;
    SyncOrdersOwner();
    m_orders->Execute();
    if (call.Gone() || !m_orders)
        return;
    // While stack orders remain, the zone point follows the actor. When they run out, the zone
    // lies about where they took him and not where he started.
    if (m_orders->Count() > 0)
        StoreZonePoint();
}

// Each bit clears one thing: 0x001 the stack and the single order, 0x002 the delayed orders, 0x004
// the route, 0x040 the sensor's subjects, 0x200 the active state, while 0x400 stops the actor and
// 0x100 sends event 7 to the tree. The mask 0x487 is thus orders, delayed orders, route and stop;
// its bit 0x080 has no branch here.
void eBrain::Reset(uint32_t mask)
{
    // An order's stop may take the brain with it: the rest is not done.
    const eBrainCall call(this);
    if (mask & 0x001) {
        if (m_orders)
            m_orders->Truncate(0);
        if (call.Gone())
            return;
        SetOrder(nullptr);
        if (call.Gone())
            return;
    }
    if (mask & 0x002) {
        DropTimed();
        if (call.Gone())
            return;
    }
    if (mask & 0x004)
        ClearWaypoint();
    if (mask & 0x400) {
        Stop();
        // A squad's move task goes only with its leader; a reset of another member must not end
        // the task for the whole squad.
        if (IsSquadLeader())
            squad->DropMoveTask();
    }
    if ((mask & 0x040) && owner)
        owner->GetSensor().ClearSubjects();
    if ((mask & 0x100) && m_root) {
        m_root->Broadcast(eBrainEvent{7, 0, 0});
        if (call.Gone())
            return;
    }
    if ((mask & 0x200) && m_root) {
        if (m_root->m_active)
            m_root->m_active->Leave(0);
        // The active state is left before it is forgotten. The walk in Update then starts again
        // from the root alone.
        m_root->m_active = nullptr;
        m_current = m_root;
    }
}

// ---- states

void eBrain::SetRootState(eBrainState* state)
{
    // The order goes first: its notices still find their states alive.
    if (m_order)
        SetOrder(nullptr);
    eBrainState* old = std::exchange(m_root, nullptr);
    m_current = nullptr;
    // Update compares this number with the one it noted before its checks. A check that replaces
    // the tree is noticed that way, without looking at states that may already be freed.
    ++m_treeSerial;
    delete old;
    // The brain owns the state from here on. Its brain and parent are set before event 1 goes out,
    // because the state's answer may use both.
    m_root = m_current = state;
    if (state) {
        state->m_brain = this;
        state->m_parent = nullptr;
        state->SendEvent(1);
    }
}

void eBrain::CreateRootState()
{
    SetRootState(eBrainState::Create(stateName, owner ? eEntity::GetDebugName(owner) : std::string()));
}

void eBrain::Start()
{
    // A second refresh keeps the tree the first one made.
    if (!stateName.empty() && !m_root)
        CreateRootState();
    if (!m_loadedRootRun.empty()) {
        // The values were read before there was a tree to take them. They are dropped afterwards
        // even without a root, so a tree made later does not get them.
        if (m_root)
            m_root->RestoreRun(m_loadedRootRun);
        m_loadedRootRun.clear();
    }
    m_walker.Resolve();
    // A route is always the owner's own walk.
    if (!m_walker.actor && m_walker.current)
        m_walker.actor = owner;
    // Taken out of the member first, so the loaded order is handed over once and a second Start
    // finds nothing pending.
    if (eOrder* pending = std::exchange(m_pending, nullptr)) {
        // A saved game's chassis holds its own pace and posture, with a
        // change still waiting for its animation: setting the brain's here
        // would apply that change at once.
        if (owner && !Scene::IsSavedGameLoad()) {
            eChassis& chassis = owner->GetChassis();
            chassis.movementMode = MovementModeCode();
            chassis.SetMovementType(StanceCode());
        }
        SetOrderIfNew(pending);
    }
    // A zone point that came with the load is kept; otherwise the place where the actor stands at
    // the start becomes the centre.
    if (!HasZonePoint())
        StoreZonePoint();
}

void eBrain::Bind()
{
    // An actor without weapons is put on hold fire, whatever mode was loaded.
    if (owner && !owner->GetWeaponry().IsPresent())
        SetFireMode(1);
    SyncOrdersOwner();
}

void eBrain::Update()
{
    // These four are worked out anew in every update, so an alarm lasts no longer than the
    // subjects that raise it.
    flags &= ~uint32_t(FlagInBattle | FlagAlarm14 | FlagInjured | FlagAlarm16);
    const eSensor* sensor = owner ? &owner->GetSensor() : nullptr;
    if (sensor && sensor->IsPresent()) {
        const bool shareCorpses = Scene::IsStarted() && ControlSetting() == 0 && owner->GetPlayer() < 18;
        flags = sensor->GetElapsedTime() < 10.0f ? (flags | FlagSquadReport) : (flags & ~uint32_t(FlagSquadReport));
        for (const eSensorSubject* subject : sensor->Subjects(1)) {
            const uint32_t w = subject->relation;
            if (w & 0x100)
                flags |= FlagAlarm14;
            if (w & 0x80)
                flags |= FlagAlarm16;
            if (w & 0x200)
                flags |= FlagInjured;
            // Relation bit 2 counts as battle only while bit 0x10 is absent: a subject with 0x12
            // raises nothing here, one with 0x02 does.
            if ((w & 2) && !(w & 0x10))
                flags |= FlagInBattle;
        }
        // Movement that is switched off comes back when an event named in enable_on occurs. With
        // "injure" alone, FlagInjured switches it on and FlagInBattle does not. Enabling changes
        // the mode, so the test does not fire again in the next update.
        if (aiMove.mode == eMoveControl::ModeDisable &&
            (((flags & FlagInjured) && (aiMove.enableOn & eMoveControl::EnableInjure)) ||
             ((flags & FlagInBattle) && (aiMove.enableOn & eMoveControl::EnableEnemy))))
            SetAiMove(true);
        // One body reported per update, once per player.
        if (shareCorpses) {
            for (const eSensorSubject* subject : sensor->Subjects(0)) {
                if (!subject->link.Get() || !(subject->state & 0x20000) || !(subject->state & 0x20000000) ||
                    !(subject->relation & 1))
                    continue;
                eActor* body = subject->actor;
                if (!body || body->GetPlayer() != owner->GetPlayer())
                    continue;
                const eVitalityExtender* vitality = eVitalityExtender::OfEntity(body);
                eBrain* other = body->GetBrain();
                const uint32_t bit = owner->GetPlayer() < 32 ? 1u << owner->GetPlayer() : 0u;
                if (!vitality || !vitality->IsDead() || !other || !bit || (other->seenCorpses & bit))
                    continue;
                // The mark is kept in the dead actor's brain under the player's bit, so others of
                // the same player do not report that body again. Player 3 uses the value 8.
                other->seenCorpses |= bit;
                Scene::eSignal signal;
                signal.kind = Scene::SignalByName("mandie");
                signal.strength = 400.0f;
                signal.Emit(owner, subject->position, body);
                break;
            }
        }
        if (flags & (FlagInBattle | FlagAlarm16))
            owner->GetSensor().SetCalm(false);
    }
    // Without a squad alert of its own the recent contact stands for it.
    flags = (flags & FlagSquadReport) ? (flags | FlagSquadAlert) : (flags & ~uint32_t(FlagSquadAlert));
    // The first update computes the range at once, later ones once per 1000. The new deadline
    // counts from the old one and not from now, so a late update does not shift the rhythm: a
    // deadline of 5000 met at 5040 is followed by 6000.
    if (!weaponRangeTimer.IsArmed()) {
        weaponRangeTimer.Start(1000, true);
        weaponRange = Evaluate();
    } else if (::GetGameTime() >= weaponRangeTimer.GetDeadline()) {
        weaponRangeTimer.SetDeadline(weaponRangeTimer.GetDeadline() + 1000);
        weaponRange = Evaluate();
    }
    // While the actor is away or moving the zone travels with him, so he does not count as outside
    // it because of the move.
    if (flags & (FlagAway | FlagMoving))
        StoreZonePoint();
    // The flags and the weapon range above are kept current for a suspended or disabled brain as
    // well; what it skips is the work of the states.
    if (IsSuspended() || IsDisabled() || !m_root)
        return;
    if (!m_current)
        m_current = m_root;

    const eBrainCall call(this);
    while (g_chains.size() <= g_chainDepth)
        g_chains.emplace_back();
    std::vector<eBrainState*>& chain = g_chains[g_chainDepth];
    // A guard object, because the pass has several early returns and the depth must come down on
    // each of them. It touches no member of the brain, so it also works after the brain is gone.
    struct eDepth
    {
        eDepth() { ++g_chainDepth; }
        ~eDepth() { --g_chainDepth; }
    } depth;
    chain.clear();
    // Collected from the current state up to the root and then walked backwards. With A as root, B
    // below it and C current, the list is C, B, A and the checks run A, B, C, so a transition in a
    // parent comes before those of its children.
    for (eBrainState* state = m_current; state; state = state->m_parent)
        chain.push_back(state);
    flags &= ~uint32_t(FlagTransition | FlagIssued);
    requestingToken = nullptr;
    const uint32_t tree = m_treeSerial;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        eBrainState* state = *it;
        state->CheckTransitions();
        if (call.Gone())
            return;
        // A check that replaced the tree ends the pass: the rest of the chain is freed.
        if (m_treeSerial != tree) {
            requestingToken = nullptr;
            return;
        }
        // The state that caused the transition gets event 5 and the pass ends. The states below it
        // belong to the old situation and are not asked any more.
        if (flags & FlagTransition) {
            state->SendEvent(5);
            if (call.Gone())
                return;
            break;
        }
    }
    requestingToken = nullptr;
    // The current state gets its own update only when there was no transition and neither a single
    // order nor a stacked one is left. This is how a state comes to choose the next thing to do
    // once the last is finished.
    if (!(flags & FlagTransition) && !m_order && (!m_orders || m_orders->Count() == 0) && m_current)
        m_current->Update();
}

// ---- suspension

void eBrain::HoldForPlayer(bool raise)
{
    const int count = ManualCount();
    // The count stays between 0 and kManualMask, so releases beyond the last hold change nothing.
    // RunUpdate is called when the count leaves or reaches 0: going from 0 to 1 calls it, going
    // from 1 to 2 does not.
    const int next = raise ? std::min(count + 1, int(kManualMask)) : std::max(count - 1, 0);
    if (next == count)
        return;
    SetManualCount(next);
    if ((count == 0) != (next == 0))
        RunUpdate();
}

void eBrain::SetDirectControl(bool raise)
{
    const int count = DirectControlCount();
    // This count lives in the two top bits of flags, hence the limit of 3. A count of 2 is stored
    // as 0x80000000.
    const int next = raise ? std::min(count + 1, 3) : std::max(count - 1, 0);
    if (next == count)
        return;
    flags = (flags & ~uint32_t(FlagDirectControlMask)) | (uint32_t(next) << 30);
    if ((count == 0) != (next == 0))
        RunUpdate();
}

void eBrain::Suspend(bool on)
{
    // Shares its count with HoldForPlayer, so a hold and a suspension add up and both must be
    // released. Unlike there, RunUpdate is not called; the first suspension selects the stack as
    // the active source of orders instead.
    const int count = ManualCount();
    const int next = on ? std::min(count + 1, int(kManualMask)) : std::max(count - 1, 0);
    if (next == count)
        return;
    SetManualCount(next);
    if (count == 0 && next != 0)
        flags |= FlagRunOrders;
}

void eBrain::SetBoarded(bool onBoard)
{
    // A repeated call with the same value must stop here. ToggleSuspend follows the flag rather
    // than flipping anything, so it would raise the count again, and one later call with false
    // would not bring it back down.
    if (((flags & FlagOnBoard) != 0) == onBoard)
        return;
    flags = onBoard ? (flags | FlagOnBoard) : (flags & ~uint32_t(FlagOnBoard));
    ToggleSuspend();
}

void eBrain::ToggleSuspend()
{
    if (flags & FlagOnBoard) {
        // Manual control is taken away before the suspension, and the actor is told, so a seated
        // unit does not stay under the player's hand.
        if (owner && owner->HasActorFlag(eActor::FlagManualControl)) {
            owner->SetActorFlag(eActor::FlagManualControl, false);
            owner->OnSelectionChanged();
        }
        Suspend(true);
    } else {
        Suspend(false);
    }
}

void eBrain::SetSimulated(bool on)
{
    // The flag is changed before StopOrders runs, since Quant relies on it to drop an order that
    // is in the middle of its step. Orders are stopped on both changes, on and off, but not when
    // the value stays the same.
    const bool was = (flags & FlagSuspended) != 0;
    flags = on ? (flags | FlagSuspended) : (flags & ~uint32_t(FlagSuspended));
    simulated = on;
    if (was != on)
        StopOrders();
}

// ---- settings

void eBrain::SetMoveMode(int mode)
{
    if (MoveMode() == (mode & 3))
        return;
    // The mode sits in bits 12 and 13, so zone (2) is stored as 0x2000.
    settings = (settings & ~(3u << 12)) | ((uint32_t(mode) & 3u) << 12);
    // Zone mode is centred on where the actor stands when it is chosen. In a saved game the
    // ZonePosition block follows the properties and puts the saved centre back over this one.
    if ((mode & 3) == 2)
        StoreZonePoint();
    if (m_root) {
        if (m_root->m_active)
            m_root->m_active->Leave(0);
        m_root->m_active = nullptr;
    }
}

void eBrain::SetAiMove(bool enable)
{
    // Starts from a fresh record, so the enable_on set given earlier is not carried over.
    // SetAiMoveRecord below stores the caller's record whole. Both tell the states through event
    // 8, with 1 for enabled and 0 otherwise.
    aiMove = eMoveControl{};
    aiMove.mode = enable ? eMoveControl::ModeEnable : eMoveControl::ModeDisable;
    Broadcast(eBrainEvent{8, 0, aiMove.mode == eMoveControl::ModeEnable ? 1 : 0});
}

void eBrain::SetAiMoveRecord(const eMoveControl& record)
{
    aiMove = record;
    Broadcast(eBrainEvent{8, 0, aiMove.mode == eMoveControl::ModeEnable ? 1 : 0});
}

bool eBrain::MayOpenFire() const
{
    // Mode 0 fires freely and mode 1 holds. Mode 2 returns fire, which here means firing while the
    // squad alert flag is up, and Update derives that flag from recent contact.
    return FireMode() == 0 || (FireMode() == 2 && (flags & FlagSquadAlert));
}

bool eBrain::IsDirectlyControlled() const
{
    return ControlSetting() == 1 && owner && owner->HasActorFlag(eActor::FlagManualControl);
}

bool eBrain::IsLeaderDirectlyControlled() const
{
    const eActor* leader = GetSquadLeader();
    return ControlSetting() == 1 && leader && leader->HasActorFlag(eActor::FlagManualControl);
}

// ---- movement marks

bool eBrain::HasZonePoint() const
{
    // The origin stands for "not set", so no separate flag is needed. A point counts as set when
    // either coordinate is clearly off zero.
    return std::fabs(zonePoint.x) > 0.00001f || std::fabs(zonePoint.y) > 0.00001f;
}

void eBrain::StoreZonePoint()
{
    if (!owner)
        return;
    const Vector3& at = owner->GetPosition();
    zonePoint = Vector2(at.x, at.y);
}

bool eBrain::IsOutsideZone() const
{
    if (!IsZone() || !owner)
        return false;
    const Vector3& at = owner->GetPosition();
    const float dx = at.x - zonePoint.x, dy = at.y - zonePoint.y;
    // Compares squares and so needs no root. A move_radius of 7 is held as 140 world units: an
    // actor 100 off in both axes gives 20000 against 19600 and is outside.
    return dx * dx + dy * dy > moveRadius * moveRadius;
}

void eBrain::ClearMovementFlags()
{
    flags &= ~uint32_t(FlagMoving | FlagWaypointRoute | FlagAway | FlagStateMark);
    ClearLookAt();
}

void eBrain::SetStateMark(bool on)
{
    if (((flags & FlagStateMark) != 0) == on)
        return;
    // The mark can be removed for any control setting but not set under control 1, the player's.
    if (on && ControlSetting() == 1)
        return;
    flags = on ? (flags | FlagStateMark) : (flags & ~uint32_t(FlagStateMark));
}

void eBrain::SetAway(bool away)
{
    if (away && !MayLeave())
        return;
    // FlagAwaySet is raised along with FlagAway and is not lowered here, so it still tells that he
    // was once sent away after he is back. Leaving needs MayLeave; coming back does not.
    flags = away ? (flags | FlagAway | FlagAwaySet) : (flags & ~uint32_t(FlagAway));
}

// ---- squads

eActor* eBrain::GetSquadLeader() const
{
    return squad ? squad->commander : nullptr;
}

void eBrain::GoTo(const Vector2& point)
{
    // Must come before the flags are set: ClearMovementFlags would take FlagMoving down again. The
    // request for a rethink drops the current order, so the states can act on the new destination.
    RequestRethink();
    ClearMovementFlags();
    SetStateMark(false);
    flags |= FlagMoving | FlagGoTo;
    destination = point;
}

bool eBrain::IsInSelectedSquad() const
{
    const eActor* leader = GetSquadLeader();
    return ControlSetting() == 1 && leader && leader->HasActorFlag(eActor::FlagSelected);
}

void eBrain::OnSenselessChanged(bool senseless)
{
    // An actor who loses his senses is deselected first, and told so, before the derived kind
    // reacts in OnSenseless.
    if (senseless && owner && owner->HasActorFlag(eActor::FlagSelected)) {
        owner->SetActorFlag(eActor::FlagSelected, false);
        owner->OnSelectionChanged();
    }
    OnSenseless(senseless);
}

// ---- waypoints

void eBrain::SetWaypoint(const std::string& name, bool skip)
{
    const eBrainCall call(this);
    // The reset comes before the route is started, since it may clear a route. With skip set, the
    // first waypoint counts as reached without walking to it: its script runs and the walk goes on
    // to the next.
    Reset(kResetForActions);
    if (call.Gone())
        return;
    m_walker.Start(eTag(name), owner);
    m_routeSkip = skip;
    Broadcast(eBrainEvent{6, 0, 1});
}

void eBrain::ClearWaypoint()
{
    m_routeStarted = false;
    m_routeSkip = false;
    m_lastPlanned = Vector2(0.0f, 0.0f);
    m_retries = 0;
    m_walker.Reset();
    Broadcast(eBrainEvent{6, 0, 0});
}

// Works in two phases, told apart by m_routeStarted. The first call for a waypoint issues the
// order to go there; the next one, made by FollowRoute when that order has ended, checks the
// arrival. On arrival the waypoint's script runs, the walker advances and the loop begins the next
// waypoint at once. Null means that there is nothing to do now or that the route has ended.
eOrder* eBrain::NextWaypointOrder()
{
    if (!owner || !m_walker.current)
        return nullptr;
    const eBrainServices& services = BrainServices();
    const Helper::eWaypointServices& waypoints = Helper::WaypointServices();
    // A route of a thousand waypoints inside each other's radius still ends.
    for (int guard = 0; guard < 4096; ++guard) {
        const Vector3& at3 = owner->GetPosition();
        const Vector2 at(at3.x, at3.y);
        bool arrived = false;
        if (!m_routeStarted) {
            if (m_walker.suspended || !m_walker.current)
                return nullptr;
            m_routeStarted = true;
            m_lastPlanned = at;
            if (m_routeSkip) {
                arrived = true;
            } else {
                Vector3 points[3];
                // A single point becomes a plain move. Otherwise a smooth move of three points is
                // asked for; when there are just two, the last is repeated to fill the third
                // place.
                const int count = m_walker.GetPoints(points);
                if (count == 1)
                    return services.moveTask ? services.moveTask(*owner, Vector2(points[0].x, points[0].y)) : nullptr;
                const Vector2 smooth[3] = {Vector2(points[0].x, points[0].y), Vector2(points[1].x, points[1].y),
                                           count == 3 ? Vector2(points[2].x, points[2].y)
                                                      : Vector2(points[1].x, points[1].y)};
                return services.moveSmooth ? services.moveSmooth(*owner, smooth, 3) : nullptr;
            }
        } else if (!m_routeSkip) {
            const Vector3 p3 = waypoints.position ? waypoints.position(*m_walker.current) : Vector3(0.0f, 0.0f, 0.0f);
            const Vector2 p(p3.x, p3.y);
            const float r = waypoints.radius ? waypoints.radius(*m_walker.current) : 0.0f;
            const float dx = at.x - p.x, dy = at.y - p.y;
            // The test is strict, so a waypoint of radius 0 does not count as reached by distance;
            // its walk goes on through the limit of retries below.
            if (dx * dx + dy * dy < r * r) {
                arrived = true;
            } else {
                // Planning from the same spot again would most likely fail the same way, so a new
                // move is planned only if the actor has moved since the last one. Otherwise he
                // waits.
                if (std::fabs(at.x - m_lastPlanned.x) > 0.00001f || std::fabs(at.y - m_lastPlanned.y) > 0.00001f) {
                    if (eOrder* move = services.planMove ? services.planMove(*owner, p) : nullptr) {
                        m_lastPlanned = at;
                        return move;
                    }
                }
                // Five waits are allowed, growing by half each time: about 1.5 seconds at first
                // and 7.6 at the fifth, before the random factor. The sixth failure logs a warning
                // and treats the waypoint as reached, so one blocked point does not hold up the
                // route.
                ++m_retries;
                if (m_retries < 6) {
                    // The draw is already the generator's 24 bits: a factor in [0.5, 1.5).
                    const float factor = 1.0f + 0.5f * XRnd::Symmetric("rnd:a.ww.gorder");
                    // Moves the remembered spot off the real one on purpose. After the wait the
                    // test above sees a difference and tries to plan once more, although the actor
                    // has not stirred.
                    m_lastPlanned.x += 1.0f;
                    const float seconds = std::pow(1.5f, float(m_retries)) * factor;
                    return services.wait ? services.wait(seconds) : nullptr;
                }
                Core::LogWarning("eActorBrainOrder", 336,
                                 Core::format("Actor %1% cannot move to waypoint %2%") % eEntity::GetDebugName(owner) %
                                     m_walker.to.Str());
                arrived = true;
            }
        } else {
            arrived = true;
        }
        if (!arrived)
            return nullptr;
        const eBrainCall call(this);
        // A copy of the walker from before the script runs, to tell afterwards whether the script
        // changed the route.
        const Helper::eWaypointIterator before = m_walker;
        if (waypoints.startActorScript)
            waypoints.startActorScript(*m_walker.current, *owner);
        if (call.Gone())
            return nullptr;
        // The statements may have ended or replaced the route: a new one starts from its own first point.
        if (!(m_walker == before))
            return nullptr;
        // Back to the first phase for the next waypoint. The retries count per waypoint: they are
        // cleared on arrival and not when a move is planned.
        m_retries = 0;
        m_routeSkip = false;
        m_routeStarted = false;
        m_walker.Advance();
        if (!m_walker.current)
            return nullptr;
    }
    return nullptr;
}

void eBrain::FollowRoute()
{
    // The route is the lowest in rank: any order, stacked or delayed, goes before it. A delayed
    // order holds the route back even when it is not yet due.
    if (m_order || !m_orders || m_orders->Count() > 0 || !m_timed.empty() || (flags & FlagSuspended))
        return;
    if (!m_walker.current || m_walker.suspended || IsPlayerDriven())
        return;
    const eBrainCall call(this);
    eOrder* order = NextWaypointOrder();
    if (call.Gone()) {
        // The order was made but not given to the brain or started, so a plain delete without Stop
        // is enough.
        delete order;
        return;
    }
    if (order)
        SetOrder(order);
}

std::string eBrain::WaypointDebugName() const
{
    return m_walker.current ? "waypoint [" + m_walker.to.Str() + "]" : std::string("waypoint [??]");
}

bool eBrain::IsRouteSuspended() const
{
    // A member may walk a route of his own or the squad's, and a hold on either counts. HasRoute
    // looks at both in the same way.
    return m_walker.suspended || (squad && squad->waypoint.hold);
}

bool eBrain::HasRoute() const
{
    return m_walker.current || (squad && squad->waypoint.HasCurrent());
}

void eBrain::SetRouteDirection(int direction)
{
    if (direction == m_walker.direction)
        return;
    m_walker.SetDirection(direction);
    // The byte that follows the route: the walk starts over from here.
    m_routeStarted = false;
    m_retries = 0;
}

// ---- constants

float eBrain::GetConstant(const eTag& name, float fallback) const
{
    const auto found = m_constants.find(ConstantKey(name.CStr()));
    if (found != m_constants.end())
        return found->second;
    // A fallback of kNoDefault or more means that the caller has no default. A missing constant is
    // then worth a warning and reads as 0; with a real fallback it is silent.
    if (fallback >= kNoDefault) {
        Core::LogWarning("eActorBrain", 133, Core::format("constant '%1%' not declared in brain") % name.CStr());
        return 0.0f;
    }
    return fallback;
}

int32_t eBrain::GetConstantMs(const eTag& name, int32_t seconds) const
{
    // A negative number of seconds stands for "no default". The constant itself may have a
    // fraction: 2.5 gives 2500.
    const float value = GetConstant(name, seconds < 0 ? kNoDefault : float(seconds));
    return int32_t(value * 1000.0f);
}

float eBrain::GetConstantDistance(const eTag& name, float metres) const
{
    // Constants are written in metres and the world uses 20 units to the metre, so 7 becomes 140.
    // The fallback is in metres too and is scaled with it.
    return GetConstant(name, metres) * 20.0f;
}

// ---- debug

bool eBrain::LogsEvents() { return dbg_ai.value != 0; }

void eBrain::Log(const std::string& text)
{
    // The log grows only while dbg_ai is set, and the "Debug" function in Describe writes it out.
    if (dbg_ai.value != 0)
        m_eventLog.push_back({::GetGameTime(), text});
}

void eBrain::WriteEventLog() const
{
    Core::eLogStream(1) << "events log ================================================\n";
    for (const eLogEntry& entry : m_eventLog)
        Core::eLogStream(1) << "Q: " << std::to_string(entry.time) << " E: " << entry.text << "\n";
}

void eBrain::Describe()
{
    DDA::PropertyStringReadOnly("type", type.CStr(), DDA::eAttributes(DDA::eAttributes::Saved, false));
    // Presence: what differs from the prototype being saved against, else
    // from the defaults.
    const eBrain* base = g_prototype;
    // A text load sets the variable without saying so: a changed value is
    // applied either way. A name the table lacks reads as -1, all ones of
    // the field once masked; the file and line are named.
    const auto unknown = [](const char* name, int value) {
        if (value == -1 && g_loading)
            Core::LogWarning("eActorBrainSerialize", __LINE__,
                             Core::format("Unknown value of brain property \"%1%\": %2%") % name %
                                 Where(*g_loading));
    };
    int control = ControlSetting();
    DDA::PropertyEnumTable("control", control, kControlNames, Attr(Present(control != (base ? base->ControlSetting() : 0))));
    if (control != ControlSetting()) {
        unknown("control", control);
        settings = (settings & ~3u) | (uint32_t(control) & 3u);
    }
    int fire = FireMode();
    DDA::PropertyEnumTable("fire_mode", fire, kFireNames, Attr(Present(fire != (base ? base->FireMode() : 0))));
    if (fire != FireMode()) {
        unknown("fire_mode", fire);
        SetFireMode(fire);
    }
    int move = MoveMode();
    DDA::PropertyEnumTable("move_mode", move, kMoveNames, Attr(Present(move != (base ? base->MoveMode() : 0))));
    if (move != MoveMode()) {
        unknown("move_mode", move);
        // Goes through the setter and not straight to the bits, because a change to zone mode must
        // also take the zone's centre.
        SetMoveMode(move);
    }
    float radius = moveRadius * 0.05f;
    DDA::PropertyFloatAttr("move_radius", radius, Present(radius != (base ? base->moveRadius * 0.05f : 7.0f)));
    // Compared with the same product that filled the variable. An untouched value therefore
    // compares equal, and rounding between metres and world units does not creep into moveRadius.
    if (radius != moveRadius * 0.05f)
        moveRadius = radius * 20.0f;
    int speed = IsSlow() ? 1 : 0;
    DDA::PropertyEnumTable("move_speed", speed, kSpeedNames, Attr(Present(speed != (base ? (base->IsSlow() ? 1 : 0) : 0))));
    if (speed != (IsSlow() ? 1 : 0)) {
        unknown("move_speed", speed);
        SetMoveSpeed(speed != 0);
    }
    if (DDA::eSectionScope section{"ai_move"}) {
        int mode = aiMove.mode;
        DDA::PropertyEnumTable("mode", mode, kAiMoveNames, Attr(Present(mode != (base ? base->aiMove.mode : 1))));
        if (mode != aiMove.mode) {
            unknown("mode", mode);
            aiMove.mode = mode;
        }
        // The set's text: its names, one space apart; a word it lacks is ignored.
        const std::string names = EnableNames(aiMove.enableOn);
        std::string enable = names;
        DDA::PropertyStringAttr("enable_on", enable,
                                Present(aiMove.enableOn != (base ? base->aiMove.enableOn : 0)));
        if (enable != names)
            aiMove.enableOn = ParseEnableNames(enable);
    }
    // The log is written when the function is called and the call is reported done; for the other
    // requests there is nothing to do.
    switch (DDA::Function("Debug", DDA::TypeOf<void>())) {
    case DDA::FunctionCall:
        if (DDA::IsCallDone())
            WriteEventLog();
        break;
    default:
        break;
    }
}

// ---- checksum

void eBrain::WriteSyncState(eSyncer& syncer) const
{
    PutWord(syncer, flags);
    // The route a unit walks decides its next move order.
    const uint32_t route = uint32_t(m_walker.direction & 0xFF) | (m_walker.suspended ? 0x100u : 0u) |
                           (m_walker.current ? 0x200u : 0u) | (m_routeStarted ? 0x400u : 0u) |
                           (m_routeSkip ? 0x800u : 0u) | (uint32_t(m_retries & 0xFF) << 16);
    // Bits 0 to 7 hold the direction, 8 to 11 the four marks and 16 to 23 the retries. Direction 1
    // with a current waypoint, started, after two retries gives 0x20601.
    PutWord(syncer, route);
    if (m_walker.current || !m_walker.to.IsEmpty()) {
        PutString(syncer, m_walker.first.Str());
        PutString(syncer, m_walker.from.Str());
        PutString(syncer, m_walker.to.Str());
        PutString(syncer, m_walker.next.Str());
    }
    if (eSyncer::IsTracing()) {
        eSyncer::Trace("eActorBrainSerialize", 440, "route", route);
        eSyncer::TraceText("eActorBrainSerialize", 441, "walker.to", m_walker.to.Str());
        eSyncer::TraceText("eActorBrainSerialize", 442, "walker.next", m_walker.next.Str());
    }
    // The level sets how much goes in. At 1 or below 0 the flags and the route are all; at 2 the
    // settings, state names and single order follow; at 0 or from 3 up the stack and the delayed
    // orders are added.
    const int level = Entity::mp_syncLevel.value;
    if (level == 1 || level < 0)
        return;
    const bool tracing = eSyncer::IsTracing();
    const uint8_t hold = IsHoldPosition() ? 1 : 0;
    const std::string* current = m_current ? &m_current->name : nullptr;
    // The 5 is a length word of four bytes plus the closing zero of the text; the 9 in the
    // reservation is two words and the hold byte. With the state name "idle" and no current state
    // that makes 18 bytes. The reserved size must match exactly what the lambdas write.
    const size_t names = stateName.size() + 5 + (current ? current->size() + 5 : 0);
    if (names <= 512) {
        // One reservation for the record: it is written for every unit each quant.
        uint8_t* at = syncer.Reserve(9 + names);
        const auto word = [&at](uint32_t v) {
            for (int i = 0; i < 4; ++i)
                *at++ = uint8_t(v >> (8 * i));
        };
        const auto text = [&](const std::string& t) {
            word(uint32_t(t.size() + 1));
            std::memcpy(at, t.c_str(), t.size() + 1);
            at += t.size() + 1;
        };
        word(uint32_t(ControlSetting()));
        *at++ = hold;
        word(uint32_t(FireMode()));
        text(stateName);
        if (current)
            text(*current);
    } else {
        // Long names take this path and yield the same bytes in the same order. A field added to
        // one branch must be added to the other.
        PutWord(syncer, uint32_t(ControlSetting()));
        syncer.Add(&hold, 1);
        PutWord(syncer, uint32_t(FireMode()));
        PutString(syncer, stateName);
        if (current)
            PutString(syncer, *current);
    }
    if (tracing) {
        eSyncer::Trace("eActorBrainSerialize", 432, "Control()", ControlSetting());
        eSyncer::Trace("eActorBrainSerialize", 433, "HoldPosition()", hold);
        eSyncer::Trace("eActorBrainSerialize", 434, "FireMode()", FireMode());
        eSyncer::TraceText("eActorBrainSerialize", 435, "stateName", stateName);
    }
    if (current && tracing)
        eSyncer::TraceText("eActorBrainSerialize", 438, "current->Name()", *current);
    if (m_order)
        m_order->WriteSyncState(syncer);
    if (level == 0 || level >= 3) {
        if (m_orders)
            m_orders->WriteSyncState(syncer);
        for (const eTimed& entry : m_timed)
            entry.order->WriteSyncState(syncer);
    }
}

// ---- the block

void eBrain::ReadConstants(eSDLReader& reader, const std::string& prefix, int depth)
{
    if (depth > kConstDepth)
        reader.RaiseError("eActorBrainSerialize", __LINE__, "Const blocks nested too deep");
    const std::string name = reader.ReadString();
    // Nested blocks join their names with a slash: "Fire" holding "Range" 5 is stored as
    // "fire/range" with the value 5. When a name comes twice the later value stays.
    const std::string full = prefix.empty() ? name : prefix + "/" + name;
    if (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        if (!reader.Peek(SDL::kKeyword, KwConst))
            reader.RaiseError("eActorBrainSerialize", __LINE__, "Const expected");
        reader.ReadKeyword();
        ReadConstants(reader, full, depth + 1);
        reader.ReadBlockEnd();
        return;
    }
    m_constants[ConstantKey(full)] = reader.ReadFloat();
}

void eBrain::LoadKeyword(int32_t id, eSDLReader& reader)
{
    switch (id) {
    case KwProperties: {
        eBrainProperties server(*this);
        // Restored by the guard below on every way out, so a load inside another gives the outer
        // reader back to the warnings.
        eSDLReader* const outer = std::exchange(g_loading, &reader);
        struct eRestore
        {
            eSDLReader* outer;
            ~eRestore() { g_loading = outer; }
        } restore{outer};
        DDA::Load(server, reader);
        break;
    }
    case KwConst: ReadConstants(reader, std::string(), 0); break;
    case KwState: stateName = reader.ReadString(); break;
    case KwControl: {
        // Two bits: a number past them is no setting, so the one there is kept.
        const int32_t control = reader.ReadInteger();
        if (control >= 0 && control <= 3)
            settings = (settings & ~3u) | uint32_t(control);
        else
            Core::LogWarning("eBrain", __LINE__,
                             Core::format("Brain control setting %1% is not 0 to 3, %2% kept: %3%") % control %
                                 ControlSetting() % Where(reader));
        break;
    }
    case KwOrders: {
        const eBrainCall call(this);
        // The loaded orders replace those held. Emptying the stack stops orders, which may free
        // the brain, so this is checked before the stack is used again.
        m_orders->Truncate(0);
        if (call.Gone())
            return;
        SyncOrdersOwner();
        m_orders->Load(reader);
        break;
    }
    case KwOrder: {
        const std::string name = reader.ReadIdentifier(true);
        std::unique_ptr<eOrder> order{eOrder::CreateByName(name)};
        if (!order)
            reader.RaiseError("eActorBrainSerialize", 134, "Invalid order");
        if (reader.Peek(SDL::kBlockStart)) {
            reader.ReadBlockStart();
            order->Load(reader);
            reader.ReadBlockEnd();
        }
        // Kept aside until Start hands it over, when the state tree and the route are in place. A
        // second Order block replaces the first, which was not started and so needs no Stop.
        delete std::exchange(m_pending, order.release());
        break;
    }
    case KwReturnFire: SetFireMode(2); break;
    case KwHoldFire: SetFireMode(1); break;
    case KwHoldPosition: SetMoveMode(1); break;
    case KwHoldZone:
    case KwGuard: SetMoveMode(2); break;
    case KwWalker: m_walker.Load(reader); break;
    case KwIdleMovement:
        SetMode(kModeAShift, reader.ReadInteger());
        SetMode(kModeBShift, reader.ReadInteger());
        movementSpeed = reader.ReadFloat();
        break;
    case KwSeenCorpse: seenCorpses = reader.ReadUnsigned(); break;
    case KwMoveTask: flags |= FlagMoving; break;
    case KwMovePosition:
        destination.x = reader.ReadFloat();
        destination.y = reader.ReadFloat();
        break;
    case KwZonePosition:
        zonePoint.x = reader.ReadFloat();
        zonePoint.y = reader.ReadFloat();
        break;
    case KwStayInCover: flags |= FlagStayInCover; break;
    case KwStayHere: flags &= ~uint32_t(FlagMayLeave); break;
    case KwLookAt: {
        Vector3 point;
        point.x = reader.ReadFloat();
        point.y = reader.ReadFloat();
        point.z = reader.ReadFloat();
        SetLookAt(point);
        break;
    }
    case KwDelayed: {
        const int32_t due = reader.ReadInteger();
        const int32_t mode = reader.ReadInteger();
        reader.ReadBlockStart();
        const std::string name = reader.ReadIdentifier(true);
        if (std::unique_ptr<eOrder> order{eOrder::CreateByName(name)}) {
            // Held until it is queued: a fatal error in its fields leaks nothing.
            order->Load(reader);
            // The due time is absolute game time and is stored as it was saved. Entries are
            // appended in the order of the file, which is the order Save wrote them in.
            m_timed.push_back({due, mode, order.release()});
        } else {
            Core::LogWarning("eBrain", __LINE__,
                             Core::format("Cannot load delayed order \"%1%\": %2%") % name % Where(reader));
            reader.SkipBlock(true);
        }
        reader.ReadBlockEnd();
        break;
    }
    // Beside the list: what the quants read between updates, so a loaded
    // game goes on as the saved one (the run-time bits of a call in progress
    // are never saved).
    case KwStateWord:
        // Replaces the whole word, including what MoveTask, LookAt, StayInCover and StayHere set
        // before it. Save writes this block after those, with the same bits in it. The two bits
        // masked out would describe a call that is not running here.
        flags = reader.ReadUnsigned() & ~uint32_t(FlagInStep | FlagDestroying);
        // The time of his last shot: the stance he takes when hit, the
        // vehicle's halt and the targeting's pace read it. Older saves
        // have none.
        lastAttackTime = reader.Peek(SDL::kNumber) ? reader.ReadInteger() : 0;
        break;
    case KwWeaponRange:
        weaponRangeTimer.SetDeadline(reader.ReadInteger());
        weaponRange = reader.ReadFloat();
        break;
    case KwRootRun: {
        // Handed to the root, at once or once its tree is made (Start).
        m_loadedRootRun.clear();
        // Reads numbers up to the end of the block, so no count is stored. The limit keeps a
        // damaged file from filling memory.
        while (reader.Peek(SDL::kNumber)) {
            if (m_loadedRootRun.size() >= kRootRunValues)
                reader.RaiseError("eBrain", __LINE__, "brain root run state: more than " +
                                                          std::to_string(kRootRunValues) + " values");
            m_loadedRootRun.push_back(reader.ReadInteger());
        }
        if (m_root) {
            m_root->RestoreRun(m_loadedRootRun);
            m_loadedRootRun.clear();
        }
        break;
    }
    case KwRoute: {
        // Bit 1 is "started" and bit 2 is "skip", so 3 means both. Save packs them the same way.
        const int32_t state = reader.ReadInteger();
        m_routeStarted = (state & 1) != 0;
        m_routeSkip = (state & 2) != 0;
        m_retries = reader.ReadInteger();
        m_lastPlanned.x = reader.ReadFloat();
        m_lastPlanned.y = reader.ReadFloat();
        break;
    }
    default: break;
    }
}

void eBrain::Load(eSDLReader& reader)
{
    const eSDLKeywordScope names(reader, g_keywords);
    bool delayedRead = false;
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        // A block that does not begin with a known keyword gets id 0. LoadOwnBlock is not asked
        // about it, and it is skipped with a warning.
        const int32_t id = reader.Peek(SDL::kKeyword) ? reader.ReadKeyword() : 0;
        if (id < KwProperties || id > KwRootRun) {
            {
                const eBrainCall call(this);
                // Ids outside the base range belong to the derived brain. When it accepts one, it
                // has read the contents and just the block's end is left to read here.
                const bool own = id != 0 && LoadOwnBlock(id, reader);
                if (call.Gone())
                    return;
                if (own) {
                    reader.ReadBlockEnd();
                    continue;
                }
            }
            Core::LogWarning("eBrain", __LINE__,
                             Core::format("Brain block skipped, not a brain keyword: %1%") % Where(reader));
            reader.SkipBlock(false);
            continue;
        }
        // The saved queue replaces what the brain held.
        if (id == KwDelayed && !delayedRead) {
            // Done at the first Delayed block alone; each further one adds to the queue. A file
            // without such blocks leaves the queue as it was.
            delayedRead = true;
            const eBrainCall call(this);
            DropTimed();
            if (call.Gone())
                return;
        }
        const eBrainCall call(this);
        LoadKeyword(id, reader);
        // The brain was freed while its block was read, so loading stops at once and the block's
        // end is left unread.
        if (call.Gone())
            return;
        reader.ReadBlockEnd();
    }
}

void eBrain::Save(eSDLWriter& writer, const eBrain* prototype) const
{
    writer.PushKeywords(g_keywords);
    {
        eBrainProperties server(const_cast<eBrain&>(*this));
        // Describe has no parameter for the prototype, so it travels in a global for the length of
        // the block. The guard puts the outer one back, which keeps nested saves apart.
        const eBrain* const outer = std::exchange(g_prototype, prototype);
        struct eRestore
        {
            const eBrain* outer;
            ~eRestore() { g_prototype = outer; }
        } restore{outer};
        writer.OpenBlock(KwProperties);
        DDA::SaveAll(server, writer);
        writer.Apply(eSDLWriter::BlockEnd);
    }
    // A state tree the mission gave (not the definition) is made again from
    // its name on loading: without it the loaded brain would run none.
    if (!stateName.empty() && !(prototype && prototype->stateName == stateName)) {
        writer.OpenBlock(KwState);
        writer.WriteString(stateName);
        writer.Apply(eSDLWriter::BlockEnd);
    }
    // Outside a saved game just the properties, the state name, the derived brain's blocks and the
    // walker are written; everything that is about the current moment depends on this mask.
    const bool game = (Scene::GetSaveContentMask() & Scene::SaveGameState) != 0;
    const auto block = [&](int32_t id) { writer.OpenBlock(id); };
    const auto end = [&]() { writer.Apply(eSDLWriter::BlockEnd); };
    if (game) {
        // A suspended brain (a soldier seated in a carrier, one under manual
        // control) keeps its orders for when it runs again: so does the save.
        if (m_orders && m_orders->Count() > 0) {
            block(KwOrders);
            writer.Apply(eSDLWriter::EndLine);
            m_orders->Save(writer);
            end();
        }
        if (flags & FlagMoving) {
            block(KwMoveTask);
            end();
            block(KwMovePosition);
            writer.WriteFloatExact(destination.x);
            writer.WriteFloatExact(destination.y);
            end();
        }
        // The point a soldier returns to is stored once, where he stood at
        // the start: a loaded brain without it would store where he stands
        // at the load.
        if (IsZone() || (flags & FlagStateMark) || HasZonePoint()) {
            block(KwZonePosition);
            writer.WriteFloatExact(zonePoint.x);
            writer.WriteFloatExact(zonePoint.y);
            end();
        }
        if (flags & FlagLookAt) {
            block(KwLookAt);
            writer.WriteFloatExact(lookAt.x);
            writer.WriteFloatExact(lookAt.y);
            writer.WriteFloatExact(lookAt.z);
            end();
        }
        // The saved game writes both its bits at once: the orders go too.
        if (m_order && m_order->IsRegistered()) {
            block(KwOrder);
            writer.WriteWord(m_order->GetName());
            writer.Apply(eSDLWriter::BlockStart);
            m_order->Save(writer);
            // Two ends: the first closes the inner block with the order's fields, the second the
            // Order block itself.
            end();
            end();
        }
        if (StanceCode() != 0 || MovementModeCode() != 0 || std::fabs(movementSpeed) >= 0.00001f) {
            block(KwIdleMovement);
            writer.WriteInteger(StanceCode());
            writer.WriteInteger(MovementModeCode());
            writer.WriteFloatExact(movementSpeed);
            end();
        }
        if (seenCorpses) {
            block(KwSeenCorpse);
            writer.Apply(eSDLWriter::Hex);
            writer.WriteInteger(int32_t(seenCorpses));
            end();
        }
        if (flags & FlagStayInCover) {
            block(KwStayInCover);
            end();
        }
        // Written when the permission to leave is missing, the reverse of the flag; loading
        // StayHere clears FlagMayLeave again.
        if (!(flags & FlagMayLeave)) {
            block(KwStayHere);
            end();
        }
        // The delayed orders still waiting: they are in the checksum, so a
        // game loaded back has to hold them too.
        for (const eTimed& entry : m_timed) {
            if (!entry.order->IsRegistered())
                continue;
            block(KwDelayed);
            writer.WriteInteger(entry.due);
            writer.WriteInteger(entry.flags);
            writer.Apply(eSDLWriter::BlockStart);
            writer.WriteWord(entry.order->GetName());
            entry.order->Save(writer);
            end();
            writer.Apply(eSDLWriter::BlockEndLine);
        }
    }
    if (game) {
        block(KwStateWord);
        writer.Apply(eSDLWriter::Hex);
        writer.WriteInteger(int32_t(flags & ~uint32_t(FlagInStep | FlagDestroying)));
        // Left out when it is 0. The loader looks for a second number and takes 0 if there is
        // none, so both forms read back the same.
        if (lastAttackTime != 0)
            writer.WriteInteger(lastAttackTime);
        end();
        if (weaponRangeTimer.IsArmed()) {
            block(KwWeaponRange);
            writer.WriteInteger(weaponRangeTimer.GetDeadline());
            writer.WriteFloatExact(weaponRange);
            end();
        }
    }
    // Where the step to the current waypoint stands: a loaded unit checks
    // its arrival or retries as the saved one would, instead of setting out anew.
    if (game && (m_routeStarted || m_routeSkip || m_retries != 0)) {
        block(KwRoute);
        writer.WriteInteger((m_routeStarted ? 1 : 0) | (m_routeSkip ? 2 : 0));
        writer.WriteInteger(m_retries);
        writer.WriteFloatExact(m_lastPlanned.x);
        writer.WriteFloatExact(m_lastPlanned.y);
        end();
    }
    if (game && m_root) {
        const std::vector<int32_t> run = m_root->SavedRun();
        if (!run.empty()) {
            block(KwRootRun);
            for (const int32_t value : run)
                writer.WriteInteger(value);
            end();
        }
    }
    SaveOwnBlocks(writer, game);
    // The walker's blocks run to the brain's end: it goes last.
    block(KwWalker);
    m_walker.Save(writer);
    end();
    writer.PopKeywords();
}

// ---- registry

const eSDLKeyword* BrainKeywords()
{
    return g_keywords;
}

// The id must lie outside 100 to 124, the base's own range, and must not be 0. Load would
// otherwise treat the block as one of the base's or skip it as unknown.
void RegisterBrainKeyword(eSDLKeyword& node, const char* name, int32_t id)
{
    eSDLKeyword::Register(node, g_keywords, name, id);
}

// The record belongs to the caller and is linked in, not copied, so it has to stay alive until the
// registry is reset. Registering the same record again updates its name and maker without linking
// it twice, which would make the list circular.
void RegisterBrain(eBrainRegistration& record, const char* name, eBrain* (*create)())
{
    record.name = name;
    record.create = create;
    for (eBrainRegistration* at = g_brains; at; at = at->next)
        if (at == &record)
            return;
    record.next = nullptr;
    eBrainRegistration** tail = &g_brains;
    while (*tail)
        tail = &(*tail)->next;
    *tail = &record;
}

void ResetBrainRegistry()
{
    while (g_brains) {
        eBrainRegistration* next = g_brains->next;
        // The records are unlinked and not freed. Clearing next leaves each of them ready to be
        // registered again.
        g_brains->next = nullptr;
        g_brains = next;
    }
}

void RegisterBrainBase()
{
    dbg_ai.Register();
    for (size_t i = 0; i < std::size(kKeywordNames); ++i)
        eSDLKeyword::Register(g_keywordNodes[i], g_keywords, kKeywordNames[i], KwProperties + int32_t(i));
    Helper::RegisterWalkerKeywords();
    RegisterBrain(g_base, "actor", []() -> eBrain* { return new eBrain(); });
}

void ReleaseBrainBase()
{
    // The walker's keywords go along with the brain's own, and both registries, of brains and of
    // states, are emptied, which undoes what RegisterBrainBase set up.
    Helper::ReleaseWalkerKeywords();
    eSDLKeyword::Release(g_keywords);
    ResetBrainRegistry();
    eBrainState::ResetRegistry();
}

void eBrain::NoteSpotted(eActor* perceiver)
{
    if (!owner || !perceiver)
        return;
    // The time is noted only if the owner has noticed the one who sees him; being seen by someone
    // unknown to him leaves lastSpotted as it was.
    const eSensorSubject* subject = owner->GetSensor().FindSubject(perceiver);
    if (subject && subject->Has(eSensorSubject::SF_NOTICED))
        lastSpotted = ::GetGameTime();
}

// The tests run from cheap refusals to the real decision. What the owner knows must be recent: the
// limit is 20000, and 10000 under the player's control, so a position 15000 old still serves the
// AI but not a player's unit.
bool eBrain::IsTargetValid(const eSensorSubject& subject) const
{
    const int32_t age = ::GetGameTime() - subject.positionTime;
    if (age > 20000 || (ControlSetting() == 1 && age > 10000))
        return false;
    // A negative index means that no such flag is defined, and the test is then left out.
    const int burning = eActor::FindAbleFlag(eTag("burning"));
    const eActor* unit = subject.LiveActor();
    if (unit && burning >= 0 && unit->HasFlag(burning))
        return false;
    // A soldier leaves a tank's crew alone unless he has been in contact lately.
    if (owner && (owner->GetKind() & eEntity::KindHuman) && unit && unit->IsLinked() &&
        !(flags & FlagSquadReport)) {
        const eGameEntity* carrier = unit->GetCarrier();
        if (carrier && carrier->HasGeneric() && carrier->GetGeneric().props.Contains(eTag("tank")))
            return false;
    }
    // Once a subject has been classified, that verdict alone decides. The lines below are for
    // subjects not yet classified: they need a known position and a live actor, and must have the
    // threatened relation or a weapon with a shot less than 5000 ago.
    if (subject.HasRelation(eSensorSubject::RF_CLASSIFIED))
        return subject.HasRelation(eSensorSubject::RF_THREAT);
    if (!subject.Has(eSensorSubject::SF_POSITION) || !unit)
        return false;
    return subject.HasRelation(eSensorSubject::RF_THREATENED) ||
           (subject.weapon && subject.shotTime != 0 && ::GetGameTime() - subject.shotTime < 5000);
}

} // namespace Actor
