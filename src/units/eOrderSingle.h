// The base of every concrete order: Execute drives one class operation,
// Process (phase), through start (0), continuation (1) and finish (2, run
// by Stop when NeedsFinish is set, at a normal end too). A failed order with
// retries left waits a growing random delay ("rnd:so.exec") and starts
// over. Every report goes into the attached sink. The order owns at most
// one child order and refuses (fatally) to be destroyed while it still
// holds an effect or a child. Main thread, inside quants.
#pragma once

#include "units/eOrder.h"

class eSingleOrder : public eOrder
{
public:
    eSingleOrder() = default;
    ~eSingleOrder() noexcept(false) override;

    int Execute() override;
    void Stop() override;
    const char* GetName() const override { return "eSingleOrder"; }
    // Name, flags and report.
    void WriteSyncState(eSyncer& syncer) const override;
    bool Query(eOrderQuery& query) const override;
    void SetReportSink(eOrderReport* sink) override;
    void Describe(std::string& text, int indent) const override;
    // 0 start, 1 continue, 2 finish (its value then ignored); 0 running,
    // 1 done, 2 failed. The base is done at once.
    virtual int Process(int phase)
    {
        (void)phase;
        return Done;
    }

    void SetReport(int report);
    int GetReport() const { return m_report; }
    // The old child is stopped and deleted first; the new one gets this
    // order's owner.
    void SetChild(eOrder* child);
    void DropChild();
    // 1 without a child, else the child's Execute; a finished child is
    // dropped when asked.
    int RunChild(bool dropWhenFinished);
    eOrder* GetChild() const { return m_child; }
    int32_t GetPauseLeft() const { return m_pauseLeft; }
    int32_t GetLastDelay() const { return m_lastDelay; }
    // The retries left, the pause still to wait and the delay it grew from,
    // which a saved game keeps: "{retries pause delay}", written only when
    // they are not those of an order never failed (retries as given).
    void WriteRetryState(eSDLWriter& writer, int givenRetries) const;
    // Reads the block when there is one; bad numbers are an error naming the file.
    void ReadRetryState(eSDLReader& reader);
    // Loaded under way (a saved game's progress read back): the first
    // Execute goes on (phase 1) instead of starting, and a stop before it
    // still finishes the order as the saved one would have.
    void MarkResumed() { m_resumed = true; }
    bool IsResumed() const { return m_resumed; }

protected:
    eOrder* OwnedChild() const override { return m_child; }

private:
    int32_t m_report = 0;
    int32_t m_pauseLeft = 0;
    int32_t m_lastDelay = 0;
    eOrder* m_child = nullptr;
    bool m_resumed = false;
};
