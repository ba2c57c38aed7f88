/*
 * Fills, plays and ends one scenario step, and holds the process-wide step, its pending flag and
 * the hooks through which the camera is reached. Start turns the step's flags into a flight mask
 * for the play hook; Finish stops the flight, goes back to the stored camera and clears the step
 * for its next use. The hooks are plain function pointers that may be null, so each is tested
 * before it is called.
 */
#include "scene/battle/eScenarioMessage.h"

#include "data/eDDAAttributes.h"
#include "data/eDDAAttributeBuilders.h"
#include "data/eDDABinders.h"
#include "data/eDDABrowseItems.h"
#include "device/eDeviceSoundPlayback.h"

namespace Scene {

namespace {

// Ties the Saved attribute to a condition, so that Describe leaves out a property that still holds
// its default: quant_mode 1 is not written, quant_mode 2 is.
DDA::eAttributes SavedWhen(bool on)
{
    return DDA::eAttributes(DDA::eAttributes::Saved, on);
}

// An empty entry, then the mission's camera trajectories.
void ListTrajectories(DDA::eBrowseItems& list, void*, int)
{
    list.AddString("");
    std::vector<std::string> names;
    if (ScenarioServices().listTrajectories)
        ScenarioServices().listTrajectories(names);
    for (const std::string& name : names)
        list.AddString(name.c_str());
}

} // namespace

void eScenarioMessage::Describe()
{
    if (DDA::eSectionScope message{"message"}) {
        DDA::PropertyString("text", text);
        DDA::PropertyStringAttr("sound", sound, DDA::Browser("sound_browser"));
        DDA::PropertyString("video", video);
    }
    if (DDA::eSectionScope flight{"camera"}) {
        DDA::PropertyTagAttr("name", camera, DDA::BrowseAttr(&ListTrajectories, nullptr));
        DDA::PropertyBool("loop", loop);
        DDA::PropertyBool("not_synced", notSynced);
        DDA::PropertyBool("disable_cancel", disableCancel);
        // The two smooth flags default to true, so false is the value worth saving.
        DDA::PropertyBoolAttr("smooth_begin", smoothBegin, SavedWhen(!smoothBegin));
        DDA::PropertyBoolAttr("smooth_end", smoothEnd, SavedWhen(!smoothEnd));
    }
    DDA::PropertyIntAttr("quant_mode", quantMode, SavedWhen(quantMode != 1));
    DDA::PropertyTag("event_on_next", eventOnNext);
    DDA::PropertyTag("event_on_cancel", eventOnCancel);
    const DDA::eAttributes triggers = DDA::Browser("trigger_browser");
    DDA::PropertyTagAttr("trigger_on_next", triggerOnNext, triggers);
    DDA::PropertyTagAttr("trigger_on_cancel", triggerOnCancel, triggers);
    DDA::PropertyBool("do_not_store_camera", doNotStoreCamera);
    DDA::PropertyBool("do_not_restore_camera", doNotRestoreCamera);
    DDA::PropertyBool("force_auto_complete", forceAutoComplete);
}

// Repeats the defaults of the member initialisers in the header. Finish reuses the object, so a
// new field needs its default here as well, or its value leaks into the next step.
void eScenarioMessage::Reset()
{
    text.clear();
    sound.clear();
    video.clear();
    camera = eTag();
    eventOnNext = eventOnCancel = triggerOnNext = triggerOnCancel = eTag();
    loop = notSynced = disableCancel = false;
    smoothBegin = smoothEnd = true;
    quantMode = 1;
    doNotRestoreCamera = doNotStoreCamera = forceAutoComplete = false;
}

void eScenarioMessage::Start()
{
    if (!sound.empty())
        Device::Sound::Play2D(sound);
    if (camera.IsEmpty())
        return;
    const eScenarioServices& services = ScenarioServices();
    // Stored before play moves the camera, so that Finish can go back to the view from before the
    // flight.
    if (!doNotStoreCamera && services.storeCamera)
        services.storeCamera();
    int flags = 0;
    if (loop)
        flags |= FlightLoop;
    // The field is negated: a step with default flags flies with 0x2 + 0x4 = 6, and loop makes it
    // 7.
    if (!notSynced)
        flags |= FlightSynced;
    if (smoothBegin)
        flags |= FlightSmoothBegin;
    if (services.play)
        services.play(camera, flags);
}

void eScenarioMessage::Finish()
{
    const eScenarioServices& services = ScenarioServices();
    if (services.stop)
        services.stop();
    if (!doNotRestoreCamera && !camera.IsEmpty()) {
        if (services.restoreCamera)
            services.restoreCamera(smoothEnd);
    }
    // Comes last, because the restore above still reads camera and smoothEnd.
    Reset();
}

// Reports the end of a flight only for a step that sets forceAutoComplete or disableCancel; other
// steps get false even after their flight has ended. Without an isRunning hook such a step counts
// as done at once.
bool eScenarioMessage::IsCameraDone() const
{
    if (camera.IsEmpty() || !(forceAutoComplete || disableCancel))
        return false;
    const eScenarioServices& services = ScenarioServices();
    return !(services.isRunning && services.isRunning());
}

eScenarioMessage& CurrentScenario()
{
    static eScenarioMessage message;
    return message;
}

bool& ScenarioPending()
{
    static bool pending = false;
    return pending;
}

eScenarioServices& ScenarioServices()
{
    static eScenarioServices services;
    return services;
}

eFollowBoneHook& FollowBoneHook()
{
    static eFollowBoneHook hook = nullptr;
    return hook;
}

} // namespace Scene
