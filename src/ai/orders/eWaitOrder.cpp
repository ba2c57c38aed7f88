#include "ai/orders/eWaitOrder.h"

#include "core/eCRC32.h"
#include "core/eQuantControl.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"

#include <string>

namespace Order {

namespace {
eOrderRegistration g_wait;
} // namespace

int eWait::Process(int phase)
{
    if (phase == 2)
        return Done;
    // A loaded wait starts again in its first step after the load: it keeps
    // the deadline it was saved with (the clock comes back with the save).
    if ((phase == 0 && !m_resume) || deadline == 0)
        deadline = ::GetGameTime() + duration;
    m_resume = false;
    return ::GetGameTime() >= deadline ? Done : Running;
}

void eWait::WriteSyncState(eSyncer& syncer) const
{
    eSingleOrder::WriteSyncState(syncer);
    const int32_t words[2] = {duration, deadline};
    syncer.Add(words, sizeof words);
}

void eWait::Load(eSDLReader& reader)
{
    duration = reader.ReadInteger();
    deadline = reader.ReadInteger();
    m_resume = deadline != 0;
}

void eWait::Save(eSDLWriter& writer) const
{
    writer.WriteInteger(duration);
    writer.WriteInteger(deadline);
}

void eWait::DescribeDetails(std::string& text) const
{
    text += std::to_string(duration) + " ms";
}

void RegisterWaitOrder()
{
    eOrder::Register(g_wait, "eWait", []() -> eOrder* { return new eWait(); });
}

} // namespace Order
