// The mission commands that steer a mission's course: "gameover" ends it,
// "gamestatus" sets the status number, "timer" runs the countdown,
// "objective_progress" the progress counter, "task" changes an objective,
// "reinforcement" drives the reinforcement panel, "game_speed" asks for a
// speed, and "store_units" / "load_units" carry units over to the next
// mission of a campaign. Main thread only.
#pragma once

#include "core/eTag.h"
#include "script/commands/eHelperCommand.h"

#include <string>

namespace Helper {

class eCmd_gameover : public eCommand
{
public:
    enum eResult : int { None = 0, Loose = 1, Win = 2 };
    const char* GetName() const override { return "gameover"; }
    void Describe() override;
    void Execute(eScriptContext& context) override;
    void AppendSummary(EditorText& text) const override;
    void VisitReferences(eSearch& search) override;

    int result = None;
    std::string message;
};

class eCmd_gamestatus : public eCommand
{
public:
    const char* GetName() const override { return "gamestatus"; }
    void Describe() override;
    void Execute(eScriptContext& context) override;
    void AppendSummary(EditorText& text) const override;

    int status = 0;
};

class eCmd_timer : public eCommand
{
public:
    const char* GetName() const override { return "timer"; }
    void Describe() override;
    void Execute(eScriptContext& context) override;
    void AppendSummary(EditorText& text) const override;
    void VisitReferences(eSearch& search) override;
    // "m:s" or plain seconds; what is no number counts 0.
    static int Seconds(const std::string& text);

    bool hide = false;
    std::string time;
    std::string title;
};

class eCmd_objective_progress : public eCommand
{
public:
    const char* GetName() const override { return "objective_progress"; }
    void Describe() override;
    void Execute(eScriptContext& context) override;
    void AppendSummary(EditorText& text) const override;
    void VisitReferences(eSearch& search) override;

    bool hide = false;
    int set = 0;
    int add = 0;
    std::string title;
};

class eCmd_task : public eCommand
{
public:
    const char* GetName() const override { return "task"; }
    void Describe() override;
    void Execute(eScriptContext& context) override;
    void AppendSummary(EditorText& text) const override;
    void VisitReferences(eSearch& search) override;

    eTag name;
    // "show" 0, "hide" 1, "complete" 2, "fail" 3: the objective's states.
    int state = 0;
};

class eCmd_reinforcement : public eCommand
{
public:
    enum eOperation : int { Show = 0, Hide = 1, ScoreAdd = 2, ScoreTotal = 3 };
    const char* GetName() const override { return "reinforcement"; }
    void Describe() override;
    void Execute(eScriptContext& context) override;
    void AppendSummary(EditorText& text) const override;

    int operation = Show;
    std::string name;
    int score = 10;
};

class eCmd_store_units : public eGameEntityCommand
{
public:
    const char* GetName() const override { return "store_units"; }
    void Describe() override;
    void Execute(eScriptContext& context) override;
    void AppendSummary(EditorText& text) const override;

    eTag slot;
};

class eCmd_load_units : public eCommand
{
public:
    const char* GetName() const override { return "load_units"; }
    void Describe() override;
    void Execute(eScriptContext& context) override;
    void AppendSummary(EditorText& text) const override;

    eTag slot;
};

// The game-flow commands and "game_speed", appended to the command registry.
void RegisterGameFlowCommands();

} // namespace Helper
