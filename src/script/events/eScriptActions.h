// The standard actions of the event-script language.
//
// "set" (a flag of the shared family, or a "$" variable), "if"/"elif"/"else",
// "call" (the handlers of an event of the same owner, with values),
// "inherited", "delay" and "delay_ex" (nested actions later; the second keeps
// the context), "delay_effect", "kill_delay", "dda" (a property of the
// context's server), "con" (a debug log line) and "log" (nothing). Actions
// keep no run state: it lives in the context and the handler.
#pragma once

#include "core/eFloatSpread.h"
#include "core/eTag.h"
#include "script/events/eScriptCore.h"
#include "script/events/eScriptEvaluators.h"

#include <memory>
#include <string>
#include <vector>

namespace Script {

class eAction_Set : public eAction
{
public:
    eAction_Set();
    ~eAction_Set() override;
    void Read(eSDLReader& reader) override;
    void Execute() override;

    int flagIndex = -1; // -1: a variable
    std::string name;
    std::unique_ptr<eEvaluator> value;
};

class eAction_If : public eAction
{
public:
    void Read(eSDLReader& reader) override;
    void Execute() override;

    struct eBranch
    {
        std::unique_ptr<eEvaluator> condition;
        bool constant = false;
        bool negate = false;
        eActionComplex actions;
    };
    std::vector<std::unique_ptr<eBranch>> branches;
};

class eAction_Call : public eAction
{
public:
    void Read(eSDLReader& reader) override;
    void Execute() override;

    eEvaluators arguments;
    eEvent* event = nullptr; // the core's
};

class eAction_Inherited : public eAction
{
public:
    void Execute() override;
};

class eAction_Delay : public eActionComplex
{
public:
    void Read(eSDLReader& reader) override;
    void Execute() override;
    void Fire() override;

    eTag name;
    eFloatSpread delay; // seconds; a spread draws inline from the current generator
    bool keepContext = false;
};

class eAction_DelayEx : public eAction_Delay
{
public:
    eAction_DelayEx() { keepContext = true; }
};

class eAction_DelayEffect : public eAction
{
public:
    void Read(eSDLReader& reader) override;
    void Execute() override;

    eTag effect;
    eFloatSpread delay; // seconds; a spread draws inline from the current generator
};

class eAction_KillDelay : public eAction
{
public:
    void Read(eSDLReader& reader) override;
    void Execute() override;

    eTag name;
};

class eAction_DDA : public eAction
{
public:
    void Read(eSDLReader& reader) override;
    void Execute() override;

    std::string path;
    std::unique_ptr<eEvaluator> value;
};

class eCon : public eAction
{
public:
    void Read(eSDLReader& reader) override;
    void Execute() override;

    std::unique_ptr<eEvaluator> value;
    std::string fallback;
};

class eAction_Log : public eAction
{
public:
    void Read(eSDLReader& reader) override;
    // The value is never evaluated.
    void Execute() override {}

    std::unique_ptr<eEvaluator> value;
    std::string fallback;
};

void RegisterStandardActions();

} // namespace Script
