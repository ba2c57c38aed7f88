/*
 * Stores task samples in a ring and keeps the list of viewer channels beside it. Record fills in
 * the end and game time, may drop a repeated sample when gathering, then overwrites the oldest
 * slot once the ring is full. Count and At read the samples back, oldest first.
 */
#include "core/eTaskTimeline.h"

#include "core/eClockTicks.h"
#include "core/eQuantControl.h"

namespace {

std::vector<eTimelineChannel>& Channels()
{
    static std::vector<eTimelineChannel> channels = [] {
        std::vector<eTimelineChannel> list;
        list.push_back({1, "quant", 0x0000FFFFu | 0xFF000000u, 1});
        list.push_back({2, "render", 0x00FFFF00u | 0xFF000000u, 1});
        return list;
    }();
    return channels;
}

} // namespace

void AddTimelineChannel(int id, const char* name, uint32_t colour)
{
    Channels().push_back({id, name ? name : "", colour | 0xFF000000u, 1});
}

const std::vector<eTimelineChannel>& TimelineChannels()
{
    return Channels();
}

void ResetTimelineChannels()
{
    // Later channels are dropped; the first two stay as they are.
    Channels().resize(2);
}

eTaskTimeline& eTaskTimeline::Instance()
{
    static eTaskTimeline timeline;
    return timeline;
}

void eTaskTimeline::Reset()
{
    // Equal indices mean empty: m_oldest is the unused slot just before the oldest sample.
    m_ring.assign(Capacity, Sample());
    m_newest = 0;
    m_oldest = 0;
}

void eTaskTimeline::Record(const Sample& sample, bool gather)
{
    if (gather && m_newest != m_oldest) {
        const Sample& newest = m_ring[size_t(m_newest)];
        if (newest.channel != 1 && newest.gameTime == sample.gameTime) {
            int same = 0;
            // Walks back to the last quant sample or the oldest record. Three records of the same
            // channel on the way drop the new sample; quant samples themselves are never dropped.
            for (int i = m_newest;; i = (i + Capacity - 1) % Capacity) {
                const Sample& record = m_ring[size_t(i)];
                if (record.channel == 1)
                    break;
                if (record.channel == sample.channel && ++same == 3)
                    return;
                if (i == (m_oldest + 1) % Capacity)
                    break;
            }
        }
    }
    m_newest = (m_newest + 1) % Capacity;
    m_ring[size_t(m_newest)] = sample;
    // The 1024th sample lands on the unused slot 0, so m_oldest moves to 1 and Count stays 1023.
    if (m_newest == m_oldest)
        m_oldest = (m_oldest + 1) % Capacity;
}

void eTaskTimeline::Record(int channel, int64_t start, bool gather)
{
    Sample sample;
    sample.channel = channel;
    sample.start = start;
    sample.end = ClockNow();
    sample.gameTime = GetGameTime();
    Record(sample, gather);
}

int eTaskTimeline::Count() const
{
    return (m_newest - m_oldest + Capacity) % Capacity;
}

const eTaskTimeline::Sample& eTaskTimeline::At(int i) const
{
    // i must lie in 0..Count()-1; the modulo would wrap a larger one onto another slot.
    return m_ring[size_t((m_oldest + 1 + i) % Capacity)];
}
