// A moving average over the last n samples, for smoothing mouse motion.
//
// Construction fills the window with the initial value and marks it reset:
// the first Add after a reset takes its sample as the whole window, so a
// burst of motion never drags the stale initial value along. Works for any
// value type with +, - and scaling by a float (float, Vector2, Vector3).
#pragma once

#include <cstddef>
#include <deque>

template <class T> class eMovingAverage
{
public:
    eMovingAverage(size_t window, const T& initial)
        : m_initial(initial), m_current(initial), m_change(), m_window(window ? window : 1)
    {
        Fill(initial);
    }

    void Add(const T& x)
    {
        if (m_reset) {
            m_current = x;
            m_change = T();
            Fill(x);
            m_reset = false;
            return;
        }
        const T before = m_current;
        m_current = m_current + (x - m_samples.front()) * (1.0f / float(m_window));
        m_change = m_current - before;
        m_samples.pop_front();
        m_samples.push_back(x);
    }

    void Reset()
    {
        m_current = m_initial;
        Fill(m_initial);
        m_reset = true;
    }

    const T& Current() const { return m_current; }
    const T& Change() const { return m_change; }
    bool IsReset() const { return m_reset; }
    size_t Window() const { return m_window; }
    // Oldest first.
    const std::deque<T>& Samples() const { return m_samples; }
    // Puts back a state read from a saved game; false, leaving it as it
    // was, when the samples do not fill the window.
    bool Restore(const T& current, const T& change, bool reset, const std::deque<T>& samples)
    {
        if (samples.size() != m_window)
            return false;
        m_current = current;
        m_change = change;
        m_reset = reset;
        m_samples = samples;
        return true;
    }

private:
    void Fill(const T& value) { m_samples.assign(m_window, value); }

    T m_initial;
    T m_current;
    T m_change;
    std::deque<T> m_samples;
    size_t m_window;
    bool m_reset = true;
};
