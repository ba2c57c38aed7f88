// The mission commands on what the player sees: "scenario" starts a
// cut-scene step (message, sound or video, a camera flight, events and
// triggers on next and cancel), "camera_follow_bone" makes the camera ride
// a bone, "fog_mode" switches the fog of war and "fog_in_zone" lifts it over
// a zone or lets it fall back. Plain commands. Main thread only.
#pragma once

#include "core/eTag.h"
#include "scene/battle/eScenarioMessage.h"
#include "script/commands/eHelperCommand.h"

namespace Helper {

class eCmd_scenario : public eCommand
{
public:
    const char* GetName() const override { return "scenario"; }
    void Describe() override { step.Describe(); }
    void Execute(eScriptContext& context) override;
    void AppendSummary(EditorText& text) const override;
    void VisitReferences(eSearch& search) override;

    Scene::eScenarioMessage step;
};

class eCmd_camera_follow_bone : public eCommand
{
public:
    const char* GetName() const override { return "camera_follow_bone"; }
    void Describe() override;
    void Execute(eScriptContext& context) override;
    void AppendSummary(EditorText& text) const override;

    int entity = 0;
    eTag bone;
    float fov = 0.0f;
};

// "on" 1, "off" 0, unset -1.
class eCmd_fog_mode : public eCommand
{
public:
    const char* GetName() const override { return "fog_mode"; }
    void Describe() override;
    void Execute(eScriptContext& context) override;
    void AppendSummary(EditorText& text) const override;

    int enable = -1;
};

class eCmd_fog_in_zone : public eCommand
{
public:
    const char* GetName() const override { return "fog_in_zone"; }
    void Describe() override;
    void Execute(eScriptContext& context) override;
    void AppendSummary(EditorText& text) const override;
    void VisitReferences(eSearch& search) override;

    eTag zone;
    int enable = -1;
};

void RegisterScenarioCommands();

} // namespace Helper
