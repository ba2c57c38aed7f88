#include "ai/orders/eWaitOrder.h"

#include "core/eCRC32.h"
#include "core/eQuantControl.h"
#include "data/eSDLLexer.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"

#include <string>

namespace Order {

namespace {
eOrderRegistration g_wait;
} // namespace

int eWait::Process(int phase)
{
    if (phase != 0 && phase != 1)
        return Done;
    const int32_t period = eQuantControl::Instance().GetQuantPeriod();
    if (phase == 0) {
        remaining = total;
        if (m_deadline != 0) {
            // Done in the first quant at or past the old deadline, as that
            // save's game would have been.
            remaining = m_deadline - ::GetGameTime() + period;
            m_deadline = 0;
        }
    }
    remaining -= period;
    return remaining <= 0 ? Done : Running;
}

void eWait::WriteSyncState(eSyncer& syncer) const
{
    eSingleOrder::WriteSyncState(syncer);
    const int32_t words[2] = {total, remaining};
    syncer.Add(words, sizeof words);
}

void eWait::Load(eSDLReader& reader)
{
    total = reader.ReadInteger();
    remaining = 0;
    m_deadline = 0;
    // Older saves wrote the whole time and the deadline (0 before the start).
    if (reader.Peek(SDL::kNumber))
        m_deadline = reader.ReadInteger();
    if (total < 0)
        total = 0;
}

void eWait::Save(eSDLWriter& writer) const
{
    // Under way: the time left, which a loaded wait takes as its whole time;
    // before its start (or loaded and not stepped yet): the whole time.
    const bool underWay = HasFlag(FlagStarted) && m_deadline == 0;
    writer.WriteInteger(underWay ? remaining : total);
}

void eWait::DescribeDetails(std::string& text) const
{
    text += std::to_string(remaining) + " [" + std::to_string(total) + "]";
}

void RegisterWaitOrder()
{
    // A blank wait (total 0) lasts 0.
    eOrder::Register(g_wait, "eWait", []() -> eOrder* { return new eWait(); });
}

} // namespace Order
