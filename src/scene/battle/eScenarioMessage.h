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
#include "core/eVector.h"
#include "data/eDDAServer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Helper::Camera {

// One key of a camera flight.
struct eKeyFrame
{
    float time = 0.0f;
    Vector3 position;
    Vector3 lookAt;
    float fov = 0.0f;
    float easeFrom = 0.0f;
    float easeTo = 0.0f;
    float tension = 0.0f;
};

} // namespace Helper::Camera

namespace Scene {

class eScenarioMessage : public DDA::eServer
{
public:
    enum eFlightFlag : int { FlightLoop = 0x1, FlightSynced = 0x2, FlightSmoothBegin = 0x4 };
    static constexpr int kSmoothReturn = 4;
    static constexpr float kReturnEase = 2.0f;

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
constexpr int32_t kEventScenarioStart = 1061;

// The camera kept by the last Start.
Helper::Camera::eKeyFrame& StoredCameraKey();

struct eScenarioServices
{
    // The mission's trajectory of that name flown with the flags.
    void (*play)(const eTag& name, int flags) = nullptr;
    // A one-key flight from the key: flown (mode 4) or applied at once.
    void (*playKey)(const Helper::Camera::eKeyFrame& key, int mode) = nullptr;
    void (*applyKey)(const Helper::Camera::eKeyFrame& key) = nullptr;
    void (*stop)() = nullptr;
    bool (*isRunning)() = nullptr;
    // The current camera as a key.
    void (*currentCamera)(Helper::Camera::eKeyFrame& key) = nullptr;
    // The names of the mission's trajectories.
    void (*listTrajectories)(std::vector<std::string>& names) = nullptr;
};
eScenarioServices& ScenarioServices();

} // namespace Scene
