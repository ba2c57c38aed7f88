/*
 * Runs a stack of orders it owns: the front one executes until it reports done or failed, is then
 * stopped and deleted, and the next takes over. Execute, Stop, Truncate and PopFront call into
 * orders under an eFrame, since such a call may free the stack itself; the frame's gone flag then
 * tells them to return without touching a member. A Stop or Truncate asked for during Execute is
 * only noted in m_state and carried out after its loop.
 */
#include "units/eOrderComplex.h"

#include "core/eCRC32.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"

#include <algorithm>
#include <memory>

// A call of a stack into one of its orders. When the stack is freed under
// the call, the order called is taken out of it (given no owner) and left
// to the frame, which stops and deletes it once the call has returned.
struct eComplexOrder::eFrame
{
    explicit eFrame(eComplexOrder* stack) : stack(stack), outer(s_top) { s_top = this; }
    ~eFrame()
    {
        s_top = outer;
        if (eOrder* order = orphan) {
            orphan = nullptr;
            order->Stop();
            delete order;
        }
    }
    eFrame(const eFrame&) = delete;
    eFrame& operator=(const eFrame&) = delete;

    eComplexOrder* stack;
    eOrder* calling = nullptr;
    eOrder* orphan = nullptr;
    bool gone = false;
    eFrame* outer;

    static inline eFrame* s_top = nullptr;
};

namespace {

void AddWord(eSyncer& syncer, uint32_t word)
{
    // Lowest byte first on every machine: 0x102 is written as 02 01 00 00.
    uint8_t* at = syncer.Reserve(4);
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(word >> (8 * i));
}

} // namespace

eComplexOrder::~eComplexOrder()
{
    for (eFrame* frame = eFrame::s_top; frame; frame = frame->outer) {
        if (frame->stack != this)
            continue;
        frame->gone = true;
        if (eOrder* calling = frame->calling) {
            const auto at = std::find(m_orders.begin(), m_orders.end(), calling);
            if (at != m_orders.end())
                m_orders.erase(at);
            if (m_pendingStop == calling)
                m_pendingStop = nullptr;
            frame->calling = nullptr;
            // Its unit may be freed with the stack: nothing of it is touched
            // when the call returns.
            calling->SetOwner(nullptr);
            frame->orphan = calling;
        }
    }
    m_state = 0;
    if (eOrder* pending = m_pendingStop) {
        m_pendingStop = nullptr;
        pending->Stop();
    }
    while (!m_orders.empty()) {
        // Taken off the list before its Stop, so a call back into the stack no longer finds it
        // there.
        eOrder* order = m_orders.front();
        m_orders.pop_front();
        order->Stop();
        delete order;
    }
}

void eComplexOrder::SetKeepField(size_t keep)
{
    // Clamped, not cut off: 70000 is stored as 65535.
    const uint32_t value = uint32_t(std::min<size_t>(keep, 0xFFFF));
    m_state = (m_state & ~uint32_t(KeepMask)) | (value << KeepShift);
}

// Takes ownership of an unstarted order. The layer counts the orders left behind it: with three in
// the stack, layer 0 puts it at the back, layer 1 before the last and layer 3 at the front.
eComplexOrder& eComplexOrder::Push(eOrder* order, unsigned layer)
{
    if (!order || order->HasFlag(FlagStarted | FlagDone))
        Core::RaiseFatalError("eOrderComplex", __LINE__, "invalid order to push");
    if (GetOwner())
        order->SetOwner(GetOwner());
    if (layer > m_orders.size())
        Core::RaiseFatalError("eOrderComplex", __LINE__, "specified layer is lost");
    const size_t position = m_orders.size() - layer;
    m_orders.insert(m_orders.begin() + std::ptrdiff_t(position), order);
    if (layer == 0)
        return *this;
    eOrder* behind = m_orders[position + 1];
    // The order now right behind may be the one whose Execute is pushing, so its stop is put off
    // instead of being called here. Only one stop can wait; a second is fatal.
    if (behind->HasFlag(FlagStarted) && !behind->HasFlag(FlagStopPending)) {
        if (m_pendingStop)
            Core::RaiseFatalError("eOrderComplex", __LINE__, "Stop order overload");
        m_pendingStop = behind;
        behind->SetFlag(FlagStopPending, true);
    }
    return *this;
}

int eComplexOrder::Execute()
{
    // Executed again from inside one of its own orders: the running order
    // is that call's, nothing runs twice.
    if (IsExecuting())
        return Running;
    eFrame frame(this);
    m_state |= StateExecuting;
    SetKeepField(m_orders.size());
    // Nested in a stack freed under this call (its unit gone), this stack
    // loses its owner and is deleted once the call returns: it starts
    // nothing more meanwhile.
    eOrdered* const owner = GetOwner();
    const auto orphaned = [this, owner] { return owner && !GetOwner(); };
    if (eOrder* pending = m_pendingStop) {
        m_pendingStop = nullptr;
        frame.calling = pending;
        pending->Stop();
        frame.calling = nullptr;
        if (frame.gone)
            return Done;
    }
    int result = Done;
    // An order reporting 1 or 2 is popped and the next runs in the same call: reports 1, 2, 0 drop
    // two orders and return Running. An emptied stack returns Done even when its last order
    // failed.
    while (!m_orders.empty()) {
        if (orphaned()) {
            result = Running;
            break;
        }
        eOrder* front = m_orders.front();
        frame.calling = front;
        const int report = front->Execute();
        frame.calling = nullptr;
        if (frame.gone)
            return report;
        if (report == Running) {
            result = Running;
            break;
        }
        if (!PopFront(frame))
            return report;
    }
    m_state &= ~uint32_t(StateExecuting);
    // A truncation that drops orders goes through StopNow, which also clears a noted stop, so the
    // kept orders are not stopped by the check below.
    if (m_state & StateTruncate) {
        TruncateNow(KeepField(), frame);
        if (frame.gone)
            return result;
    }
    if (m_state & StateStop)
        StopNow(frame);
    return result;
}

void eComplexOrder::Stop()
{
    if (IsExecuting()) {
        m_state |= StateStop;
        return;
    }
    eFrame frame(this);
    StopNow(frame);
}

void eComplexOrder::StopNow(eFrame& frame)
{
    if (eOrder* pending = m_pendingStop) {
        m_pendingStop = nullptr;
        frame.calling = pending;
        pending->Stop();
        frame.calling = nullptr;
        if (frame.gone)
            return;
    }
    if (eOrder* front = Front()) {
        frame.calling = front;
        front->Stop();
        frame.calling = nullptr;
        if (frame.gone)
            return;
    }
    m_state &= ~uint32_t(StateStop);
}

void eComplexOrder::Truncate(unsigned keep)
{
    if (IsExecuting()) {
        m_state |= StateTruncate;
        // The smallest request of one Execute wins: the field starts at the stack's size, say 3,
        // Truncate(1) lowers it to 1, and a later Truncate(2) changes nothing.
        if (keep < KeepField())
            SetKeepField(keep);
        return;
    }
    eFrame frame(this);
    TruncateNow(keep, frame);
}

void eComplexOrder::TruncateNow(unsigned keep, eFrame& frame)
{
    if (m_orders.size() > keep) {
        StopNow(frame);
        if (frame.gone)
            return;
        // Counted after StopNow, since a stop may push orders. The back of the stack stays: five
        // orders with keep 2 lose the first three.
        for (size_t n = m_orders.size() - keep; n > 0 && !m_orders.empty(); --n)
            if (!PopFront(frame))
                return;
    }
    m_state &= ~uint32_t(StateTruncate);
}

void eComplexOrder::PopFront()
{
    eFrame frame(this);
    PopFront(frame);
}

// Returns false when the stack was freed meanwhile. Stop also reaches orders that have finished,
// and a truncated front order hears it a second time after StopNow, so an order's Stop has to bear
// repeated calls.
bool eComplexOrder::PopFront(eFrame& frame)
{
    if (m_orders.empty())
        return true;
    eOrder* front = m_orders.front();
    frame.calling = front;
    front->Stop();
    frame.calling = nullptr;
    if (frame.gone)
        return false;
    // Its stop may have pushed orders in front of it.
    const auto at = std::find(m_orders.begin(), m_orders.end(), front);
    if (at != m_orders.end())
        m_orders.erase(at);
    // Left set, it would have the next Execute stop a deleted order.
    if (m_pendingStop == front)
        m_pendingStop = nullptr;
    delete front;
    return !frame.gone;
}

void eComplexOrder::WriteSyncState(eSyncer& syncer) const
{
    AddWord(syncer, uint32_t(m_orders.size()));
    if (!m_orders.empty())
        m_orders.front()->WriteSyncState(syncer);
}

bool eComplexOrder::Query(eOrderQuery& query) const
{
    // The front order answers for the stack, even when asked for a name; an empty stack answers
    // false.
    return !m_orders.empty() && m_orders.front()->Query(query);
}

void eComplexOrder::OnOwnerSet()
{
    // A null owner is handed down as well, which is how a nested stack in mid-Execute learns that
    // it was orphaned.
    for (eOrder* order : m_orders)
        order->SetOwner(GetOwner());
}

void eComplexOrder::Describe(std::string& text, int indent) const
{
    eOrder::Describe(text, indent);
    for (size_t i = 0; i < m_orders.size(); ++i) {
        text += '\n';
        if (i > 0)
            text += "waiting ";
        m_orders[i]->Describe(text, indent + 1);
    }
}

void eComplexOrder::Save(eSDLWriter& writer) const
{
    for (const eOrder* order : m_orders) {
        // Left out because Load makes orders by registered name and could not create this one.
        if (!order->IsRegistered())
            continue;
        writer.Apply(eSDLWriter::BlockStart);
        writer.WriteWord(order->GetName());
        order->Save(writer);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
}

void eComplexOrder::Load(eSDLReader& reader)
{
    // Each block is pushed at layer 0, the back, so the saved order of execution is kept; an
    // unknown name costs only its own block.
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        const std::string name = reader.ReadIdentifier(true);
        if (std::unique_ptr<eOrder> order{CreateByName(name)}) {
            // Held until it is pushed: a fatal error of its fields unwinds (in
            // tests) without leaking it.
            order->Load(reader);
            Push(order.release(), 0);
        } else {
            Core::LogWarningString("eOrderComplex", __LINE__,
                                   (Core::format("Cannot load order \"%s\"") % name).str() + ", " +
                                       reader.CurrentLexer().Location());
            reader.SkipBlock(true);
        }
        reader.ReadBlockEnd();
    }
}

namespace {
eOrderRegistration g_complex;
} // namespace

void eComplexOrder::RegisterClass()
{
    Register(g_complex, "eComplexOrder", &eComplexOrder::Create);
}
