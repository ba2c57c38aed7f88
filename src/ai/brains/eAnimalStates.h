// The behaviour of animals: the root state "animal" on the base brain
// ("actor"), and the state-machine handler "animal" that turns the
// machine's "stand", "walk", "dying" and "idle" into clips and interaction
// events. An animal escapes obstacles and crushers, panics (runs 10 to 15 m
// at a time) until 5 s after the last alarm, follows a route when it has
// one, and otherwise alternates 3 to 6 s pauses with walks inside its zone
// or within 15 m. Main thread, inside quants.
#pragma once

#include "ai/brains/eThreatScanners.h"
#include "core/eQuantTimer.h"
#include "core/eTag.h"
#include "units/actor/eFsmHandler.h"
#include "units/eBrainState.h"

#include <vector>

namespace Actor {

class eAS_Root : public eBrainState
{
public:
    static constexpr int32_t kNotifyWaypoint = 11;
    ~eAS_Root() override;
    void OnEvent(const eBrainEvent& event) override;
    void Update() override;
    void CheckTransitions() override;
    void SetPanic(bool on);
    // The panic and its deadline: a game loaded mid-panic runs on.
    std::vector<int32_t> SavedRun() const override;
    void RestoreRun(const std::vector<int32_t>& values) override;

    eCrushScannerVehicleHuman crushScanner;
    eInObstacleScanner obstacleScanner;
    int panicking = 0;
    eQuantTimer panicDeadline;
};

class eAnimalFsmHandler : public Fsm::eHandler
{
public:
    void OnAttach() override;
    void OnMessage(const eEntity::eMessage& message) override;
    bool OnState(int32_t part, const eTag& tag, bool entering) override;

    // The clips started on the one channel; stopping ends them all.
    const std::vector<eTag>& Channel() const { return m_channel; }

private:
    void Start(const eTag& clip, uint32_t flags, uint32_t listener);
    void StopChannel();
    std::vector<eTag> m_channel;
};

void RegisterAnimalRoot();

} // namespace Actor
