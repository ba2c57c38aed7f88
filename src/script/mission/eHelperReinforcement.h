// The mission's reinforcements: calls for help the player pays for with a
// shared score. Each one's call moves its arrival waypoint to the chosen
// point, raises its start event at once and its end event after its delay;
// the container checks running calls at most 5 s apart and makes them
// available again (or hidden, when a hide came while they ran) once their
// delay is over. The units themselves come from the triggers that follow
// the events. Read and written as the "reinforcements" section. Main thread.
#pragma once

#include "core/eTag.h"
#include "core/eVector.h"
#include "data/eDDAVector.h"
#include "script/mission/eHelper.h"

#include <cstdint>
#include <string>

class eSyncer;

namespace Helper {

class eReinforcement : public DDA::eServer
{
public:
    enum eState : int { Hidden = 0, Available = 1, Working = 2 };

    void Describe() override;

    bool IsAvailable() const;
    void Call(const Vector3& point);
    void Show();
    void Hide();
    void Arrive();
    float GetElapsed() const;

    eTag name;
    int state = Available;
    bool delayedHide = false;
    std::string text;
    std::string image;
    std::string hint;
    int count = 1;
    int score = 0;
    float delay = 0.0f;
    eTag eventStart;
    eTag eventEnd;
    eTag waypoint;
    int32_t started = 0;
};

class eReinforcements : public eHelpers, public DDA::eNamedVector<eReinforcement>
{
public:
    eReinforcements();
    ~eReinforcements() override { Clear(); }
    const char* GetClassName() const override { return "Helper::eReinforcements"; }
    const char* SectionName() const override { return "reinforcements"; }
    void Describe() override;
    void OnEvent(eEventMessage& message) override;

    // The HUD's call: an index outside the list is a warning.
    void CallByIndex(int index, const Vector3& point);
    // "prefix*" matches the names that begin with the prefix, else the name
    // itself; a pattern that matches nothing is a warning.
    void SetShown(const std::string& pattern, bool show);
    int AddScore(int amount);
    void SetScoreTotal(int amount);
    void Spend(int amount) { scoreCurrent -= amount; }
    void ScheduleCheck();
    void Reset();
    eReinforcement* Find(const eTag& name) const;
    // The states, counts, times and score the quant reads.
    void WriteSyncState(eSyncer& syncer) const;

    int scoreCurrent = 0;
    int scoreTotal = 0;
    int32_t nextCheck = 0;
};

} // namespace Helper
