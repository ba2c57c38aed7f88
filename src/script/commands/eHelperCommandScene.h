// The script-flow commands: "trigger" switches a trigger, "set_i" changes
// an integer variable, "event" raises or clears a mission event (at once or
// after a randomised delay), "call" runs a script function and "thread"
// its own statements, each as a thread of its own. Main thread only.
#pragma once

#include "core/eFloatSpread.h"
#include "core/eTag.h"
#include "script/commands/eHelperCommand.h"
#include "script/mission/eHelperThreadStatement.h"

#include <string>

namespace Helper {

class eCmd_trigger : public eCommand
{
public:
    const char* GetName() const override { return "trigger"; }
    void Describe() override;
    void Execute(eScriptContext& context) override;
    void AppendSummary(EditorText& text) const override;
    void VisitReferences(eSearch& search) override;

    eTag name;
    bool on = false;
};

class eCmd_set_i : public eCommand
{
public:
    const char* GetName() const override { return "set_i"; }
    void Describe() override;
    void Execute(eScriptContext& context) override;
    void AppendSummary(EditorText& text) const override;
    void VisitReferences(eSearch& search) override;

    std::string var;
    int op = 0;
    std::string value;
};

class eCmd_event : public eCommand
{
public:
    enum eMode : int { Reset = 0, Set = 1, Toggle = 2 };
    const char* GetName() const override { return "event"; }
    void Describe() override;
    void Execute(eScriptContext& context) override;
    void AppendSummary(EditorText& text) const override;
    void VisitReferences(eSearch& search) override;

    eTag event;
    eFloatSpread delay;
    int mode = Set;
};

class eCmd_call : public eCommand
{
public:
    eCmd_call();
    const char* GetName() const override { return "call"; }
    void Describe() override;
    void Execute(eScriptContext& context) override;
    void AppendSummary(EditorText& text) const override;
    Thread::eStatement* FindStatement(const std::string& path) override;
    void Bind() override;

    eTag function;
    bool specified = false;
    eSelector selector;
};

class eCmd_thread : public eCommand
{
public:
    const char* GetName() const override { return "thread"; }
    bool IsEmpty() const override { return code.Size() == 0; }
    void Describe() override { code.Describe(); }
    void Execute(eScriptContext& context) override;
    void VisitReferences(eSearch& search) override { code.VisitReferences(search); }
    void Bind() override { code.SetMode(GetMode()); }

    Thread::eBlock code;
};

// The five commands, appended to the command registry.
void RegisterFlowCommands();

} // namespace Helper
