// The mission commands that act on the scene as a whole: "fade" covers or
// uncovers the screen, "entity_manager" switches the entity manager's
// clean-up, "autosave" asks the game control for a save, "con" prints a
// line to the log and console, "set_clip" selects the map limits and
// "spawn" makes an entity at a waypoint. All are plain commands: no
// selector, one run per execution. Main thread only.
#pragma once

#include "core/eTag.h"
#include "script/commands/eHelperCommand.h"

#include <cstdint>
#include <string>

namespace Helper {

class eCmd_fade : public eCommand
{
public:
    const char* GetName() const override { return "fade"; }
    void Describe() override;
    void Execute(eScriptContext& context) override;
    void AppendSummary(EditorText& text) const override;

    bool on = false;
    float time = 1.0f;
    uint32_t color = 0xFF000000u;
};

class eCmd_entity_manager : public eCommand
{
public:
    const char* GetName() const override { return "entity_manager"; }
    void Describe() override;
    void Execute(eScriptContext& context) override;
    void AppendSummary(EditorText& text) const override;

    bool enabled = true;
    // "x1" 0, "x0.5" 1, "x2" 2, "x3" 3, "x5" 4.
    int count = 0;
};

class eCmd_autosave : public eCommand
{
public:
    const char* GetName() const override { return "autosave"; }
    void Execute(eScriptContext& context) override;
};

class eCmd_con : public eCommand
{
public:
    const char* GetName() const override { return "con"; }
    void Describe() override;
    void Execute(eScriptContext& context) override;
    void AppendSummary(EditorText& text) const override;
    void VisitReferences(eSearch& search) override;

    std::string text;
};

class eCmd_set_clip : public eCommand
{
public:
    const char* GetName() const override { return "set_clip"; }
    void Describe() override;
    void Execute(eScriptContext& context) override;
    void AppendSummary(EditorText& text) const override;

    eTag name;
};

class eCmd_spawn : public eCommand
{
public:
    const char* GetName() const override { return "spawn"; }
    void Describe() override;
    void Execute(eScriptContext& context) override;
    void AppendSummary(EditorText& text) const override;
    void VisitReferences(eSearch& search) override;

    std::string entity;
    eTag waypoint;
    bool inCamera = false;
};

constexpr int32_t kEventAutosave = 1039;

// The scene commands, "environment" and "achievement", appended to the
// command registry.
void RegisterSceneCommands();

} // namespace Helper
