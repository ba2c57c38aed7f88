// Two sides of a benchmark timed in turn, round by round: the core of
// Bench::TimeInTurn (RatioReporter.h), kept apart from the benchmark
// library so that its order of calls can be tested.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include <time.h>

namespace Bench {

// The thread's own processor time in seconds: time the core spent on other
// work (a shared machine's neighbours) is left out.
inline double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + 1e-9 * double(now.tv_nsec);
}

// Each round runs both sides: a side's warm calls untimed, then its batch
// of calls timed. With warm calls, each batch finds the caches as the side's
// own last call left them, and the order of the two alternates from round to
// round so that neither always runs first. Without them, ours runs first in
// every round: each call then finds the caches as the other side's left them
// (alternating would put each side after itself every other round, and the
// median of the rounds' ratios would pick those rounds of one side).
template <class Ours, class Reference>
class InTurn
{
public:
    using Clock = double (*)();

    InTurn(int warm, int batch, Ours& ours, Reference& reference, Clock clock = &ThreadSeconds)
        : m_warm(warm), m_batch(batch), m_ours(ours), m_reference(reference), m_clock(clock)
    {
    }

    void Round()
    {
        double oursSeconds, referenceSeconds;
        if (m_oursFirst) {
            oursSeconds = Timed(m_ours);
            referenceSeconds = Timed(m_reference);
        } else {
            referenceSeconds = Timed(m_reference);
            oursSeconds = Timed(m_ours);
        }
        if (m_warm > 0)
            m_oursFirst = !m_oursFirst;
        if (oursSeconds > 0) {
            m_ratios.push_back(referenceSeconds / oursSeconds);
            m_oursTimes.push_back(oursSeconds);
            m_referenceTimes.push_back(referenceSeconds);
        }
    }

    // The median of the rounds' own ratios, the reference's time over ours.
    double MedianRatio() const { return Median(m_ratios); }
    // Each side's median seconds per call.
    double OursSeconds() const { return Median(m_oursTimes); }
    double ReferenceSeconds() const { return Median(m_referenceTimes); }

private:
    template <class Side>
    double Timed(Side& side)
    {
        for (int i = 0; i < m_warm; ++i)
            side();
        const double t0 = m_clock();
        for (int i = 0; i < m_batch; ++i)
            side();
        return (m_clock() - t0) / m_batch;
    }

    static double Median(std::vector<double> values)
    {
        if (values.empty())
            return 0.0;
        std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(values.size() / 2), values.end());
        return values[values.size() / 2];
    }

    int m_warm;
    int m_batch;
    Ours& m_ours;
    Reference& m_reference;
    Clock m_clock;
    bool m_oursFirst = true;
    std::vector<double> m_ratios, m_oursTimes, m_referenceTimes;
};

} // namespace Bench
