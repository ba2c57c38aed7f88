// A scenario message step: the text, sound, video and camera flight that
// the mission command "scenario" holds and the scenario dialog shows.
//
// Start plays the sound at once (non-positional) and, with a camera
// trajectory named, keeps the current camera (unless told not to) and flies
// the trajectory; Finish stops the flight, flies or jumps back to the kept
// camera (unless told not to) and resets the step. The mission's camera
// trajectories come through ScenarioServices(), which the mission scripting
// installs; without them a step has no camera flight to start and none is
// ever running. Main thread.
#pragma once

#include "core/eTag.h"
#include "data/eDDAServer.h"

#include <cstdint>
#include <string>
#include <vector>

class eBone;

namespace Scene {

class eScenarioMessage : public DDA::eServer
{
public:
    enum eFlightFlag : int { FlightLoop = 0x1, FlightSynced = 0x2, FlightSmoothBegin = 0x4 };

    eScenarioMessage() { Reset(); }

    const char* GetClassName() const override { return "scenario message"; }
    void Describe() override;

    void Reset();
    void Start();
    void Finish();
    bool IsCameraDone() const;

    std::string text;
    std::string sound;
    std::string video;
    eTag camera;
    bool loop = false;
    bool notSynced = false;
    bool disableCancel = false;
    bool smoothBegin = true;
    bool smoothEnd = true;
    int quantMode = 1;
    eTag eventOnNext;
    eTag eventOnCancel;
    eTag triggerOnNext;
    eTag triggerOnCancel;
    bool doNotRestoreCamera = false;
    bool doNotStoreCamera = false;
    bool forceAutoComplete = false;
};

// The process-wide step the mission command "scenario" last filled; the
// command then sends engine event 1061.
eScenarioMessage& CurrentScenario();
// Set when the step is filled, cleared by the dialog that shows it: a step
// the mission's first quant fills before the battle page has made its
// dialog is shown once the dialog comes.
bool& ScenarioPending();
constexpr int32_t kEventScenarioStart = 1061;

struct eScenarioServices
{
    // The mission's trajectory of that name flown with the flags.
    void (*play)(const eTag& name, int flags) = nullptr;
    // Keeps the current camera for the way back.
    void (*storeCamera)() = nullptr;
    // Back to the kept camera: flown smoothly, or at once.
    void (*restoreCamera)(bool smooth) = nullptr;
    void (*stop)() = nullptr;
    bool (*isRunning)() = nullptr;
    // The names of the mission's trajectories.
    void (*listTrajectories)(std::vector<std::string>& names) = nullptr;
};
eScenarioServices& ScenarioServices();

// The scene view's bone following, which the game control installs: the
// camera follows the bone; none releases it and brings the configured field
// of view back.
using eFollowBoneHook = void (*)(eBone* bone);
eFollowBoneHook& FollowBoneHook();

} // namespace Scene
