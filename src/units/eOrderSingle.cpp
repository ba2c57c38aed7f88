/*
 * Steps a single order from Execute to Execute and carries its state between calls in flags, a
 * report and one child pointer. Execute waits out a retry pause, calls Process, publishes the
 * report and, when the order ends either way, runs Stop before it chooses between a retry and the
 * final result. Stop and DropChild are the shared way out, so the finish phase and the child's
 * deletion happen there at a normal end, a failure or an interruption. The sync record and the
 * retry block expose this state for comparison and for saved games.
 */
#include "units/eOrderSingle.h"

#include "core/XRnd.h"
#include "core/eCRC32.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eQuantControl.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"

#include <cstring>
#include <limits>
#include <utility>

namespace {

void AddWord(eSyncer& syncer, uint32_t word)
{
    // Little-endian whatever the host.
    uint8_t* at = syncer.Reserve(4);
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(word >> (8 * i));
}

} // namespace

// Stop has to run before deletion, because a virtual Process called from here would no longer
// reach the derived class's finish phase.
eSingleOrder::~eSingleOrder() noexcept(false)
{
    // A loaded child never stepped goes with its order.
    if (m_resumed)
        DropChild();
    if (HasFlag(FlagStarted) && HasFlag(FlagNeedsFinish))
        Core::RaiseFatalError("eOrderSingle", __LINE__, "Destructor called for unfinished order");
    if (m_child)
        Core::RaiseFatalErrorFormat("eOrderSingle", __LINE__,
                                    Core::format("Undone child order in destructor: %1%") % m_child->DescribeToString());
}

void eSingleOrder::SetReport(int report)
{
    m_report = report;
    if (eOrderReport* sink = GetReportSink())
        sink->report = report;
}

int eSingleOrder::Execute()
{
    if (HasFlag(FlagPaused)) {
        // The quant in which the pause runs out also starts the order: with 120 left and a period
        // of 50 the calls leave 70, 20 and -30, and the third goes on below.
        m_pauseLeft -= eQuantControl::Instance().GetQuantPeriod();
        if (m_pauseLeft > 0)
            return Running;
        SetFlag(FlagPaused, false);
    }
    if (HasFlag(FlagDone))
        return m_report;
    int report;
    if (!HasFlag(FlagStarted)) {
        // The resumed mark is used up here, so a later retry starts from phase 0.
        report = Process(std::exchange(m_resumed, false) ? 1 : 0);
        SetFlag(FlagStarted, true);
    } else {
        report = Process(1);
    }
    SetReport(report);
    if (report == Running)
        return Running;
    // Stopping before the retry decision clears FlagStarted and drops the child, so the retry
    // begins afresh.
    Stop();
    const int retries = RetryCount();
    if (report == Failed && retries > 0) {
        SetRetryCount(retries - 1);
        // A draw of 8388608 gives u = 0.5, so successive failures wait 500, then 1500, then 3500.
        const float u = 0.2f + 0.6f * float(XRnd::Draw("rnd:so.exec")) / 16777216.0f;
        // Doubling from a large retry count would pass the int range after
        // about 21 retries: the delay stops at the int maximum.
        const double delay = double(int64_t(1000.0f * u)) + 2.0 * double(m_lastDelay);
        const double cap = double(std::numeric_limits<int32_t>::max());
        m_lastDelay = delay >= cap ? std::numeric_limits<int32_t>::max() : int32_t(delay);
        m_pauseLeft = m_lastDelay;
        SetFlag(FlagPaused, true);
        // Replaces the failure in the sink too, so a watcher sees the order as still running.
        SetReport(Running);
        return Running;
    }
    SetFlag(FlagDone, true);
    return report;
}

void eSingleOrder::WriteRetryState(eSDLWriter& writer, int givenRetries) const
{
    if (RetryCount() == givenRetries && !HasFlag(FlagPaused) && m_lastDelay == 0)
        return;
    writer.Apply(eSDLWriter::BlockStart);
    writer.WriteInteger(RetryCount());
    // After a pause m_pauseLeft can be below zero, which ReadRetryState refuses, so an order that
    // is not paused writes 0.
    writer.WriteInteger(HasFlag(FlagPaused) ? m_pauseLeft : 0);
    writer.WriteInteger(m_lastDelay);
    writer.Apply(eSDLWriter::BlockEnd);
}

void eSingleOrder::ReadRetryState(eSDLReader& reader)
{
    if (!reader.Peek(SDL::kBlockStart))
        return;
    reader.ReadBlockStart();
    int64_t retries = 0, pause = 0, delay = 0;
    if (!reader.ReadIntegerIn(0, FlagRetryMask, retries))
        reader.RaiseError("eOrderSingle", __LINE__,
                          (Core::format("Order retries %1% are outside 0..65535") % retries).str());
    if (!reader.ReadIntegerIn(0, std::numeric_limits<int32_t>::max(), pause) ||
        !reader.ReadIntegerIn(0, std::numeric_limits<int32_t>::max(), delay))
        reader.RaiseError("eOrderSingle", __LINE__, "Order pause or delay is negative");
    reader.ReadBlockEnd();
    // The fields change only after the whole block has been read; the paused flag is not stored
    // but follows from a pause above 0.
    SetRetryCount(int(retries));
    m_pauseLeft = int32_t(pause);
    m_lastDelay = int32_t(delay);
    SetFlag(FlagPaused, pause > 0);
}

void eSingleOrder::Stop()
{
    if (!HasFlag(FlagStarted) && !std::exchange(m_resumed, false))
        return;
    // The finish phase runs while the child still exists, so it can still use it.
    if (HasFlag(FlagNeedsFinish))
        Process(2);
    DropChild();
    SetFlag(FlagStarted, false);
    SetFlag(FlagStopPending, false);
}

// Both branches write the same layout: length with the closing zero, name, flags, report.
// "eSingleOrder" has length 13 and takes 25 bytes.
void eSingleOrder::WriteSyncState(eSyncer& syncer) const
{
    const char* name = GetName();
    const size_t length = std::strlen(name) + 1;
    if (length > 512) {
        AddWord(syncer, uint32_t(length));
        syncer.Add(name, length);
        AddWord(syncer, GetFlags());
        AddWord(syncer, uint32_t(m_report));
        return;
    }
    // One reservation for the record: it is written for every unit each quant.
    uint8_t* at = syncer.Reserve(length + 12);
    const auto put = [&at](uint32_t word) {
        for (int i = 0; i < 4; ++i)
            *at++ = uint8_t(word >> (8 * i));
    };
    put(uint32_t(length));
    std::memcpy(at, name, length);
    at += length;
    put(GetFlags());
    put(uint32_t(m_report));
}

bool eSingleOrder::Query(eOrderQuery& query) const
{
    if (eOrder::Query(query))
        return true;
    return m_child && m_child->Query(query);
}

void eSingleOrder::SetReportSink(eOrderReport* sink)
{
    // A sink attached late gets the current report at once instead of waiting for the next change.
    eOrder::SetReportSink(sink);
    if (sink)
        sink->report = m_report;
}

void eSingleOrder::Describe(std::string& text, int indent) const
{
    eOrder::Describe(text, indent);
    if (m_child) {
        text += '\n';
        m_child->Describe(text, indent + 1);
    }
}

void eSingleOrder::SetChild(eOrder* child)
{
    DropChild();
    m_child = child;
    if (child)
        child->SetOwner(GetOwner());
}

void eSingleOrder::DropChild()
{
    if (!m_child)
        return;
    // Out of the field before its stop runs: a stop that comes back here
    // finds no child to drop twice.
    eOrder* child = m_child;
    m_child = nullptr;
    child->Stop();
    delete child;
}

int eSingleOrder::RunChild(bool dropWhenFinished)
{
    if (!m_child)
        return Done;
    const int result = m_child->Execute();
    if (result != Running && dropWhenFinished)
        DropChild();
    return result;
}
