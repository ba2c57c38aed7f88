// The in-memory timeline of task runs (quant and render samples).
//
// One process-wide ring of 1024 records, one position always empty, so it
// keeps the newest 1023 samples. With gathering on, a burst of render samples
// inside one quant keeps only two after the quant's own sample. Channels are
// named and coloured for a viewer; nothing else in the engine reads either.
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct eTimelineChannel
{
    int id;
    std::string name;
    uint32_t colour; // alpha byte forced to 0xFF
    int enabled;
};

void AddTimelineChannel(int id, const char* name, uint32_t colour);
const std::vector<eTimelineChannel>& TimelineChannels();
// The two channels of the engine tasks: 1 "quant" and 2 "render".
void ResetTimelineChannels();

class eTaskTimeline
{
public:
    static constexpr int Capacity = 1024;

    struct Sample
    {
        int channel = 0;
        int64_t start = 0;
        int64_t end = 0;
        int32_t gameTime = 0;
    };

    static eTaskTimeline& Instance();

    void Reset();
    // gather: the value of pro_graphQuantGather.
    void Record(const Sample& sample, bool gather);
    // end := now and the current game time.
    void Record(int channel, int64_t start, bool gather);

    int Count() const;
    // i = 0 is the oldest kept sample.
    const Sample& At(int i) const;

private:
    eTaskTimeline() { Reset(); }

    std::vector<Sample> m_ring;
    int m_newest = 0;
    int m_oldest = 0;
};
