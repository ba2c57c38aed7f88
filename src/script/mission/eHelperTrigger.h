// Mission triggers and script functions.
//
// A trigger is checked four times a second of game time once play has
// begun; when its condition becomes true it turns on and spawns a thread of
// its actions (a trigger without autoreset then stays on, one with
// autoreset follows its condition). Every change of state goes through
// SetOn, which does nothing for a disabled trigger or a lost mission. The
// container also makes the entities tagged "hidden" inactive when play
// begins. A script function is a named block of code run by "call" as a
// thread of its own. Main thread only.
#pragma once

#include "core/eQuantTimer.h"
#include "core/eTag.h"
#include "data/eDDAVector.h"
#include "script/commands/eHelperCondition.h"
#include "script/mission/eHelper.h"
#include "script/mission/eHelperThreadStatement.h"

class eSyncer;

namespace Helper {

class eSearch;
class eScriptContext;

class eTrigger : public DDA::eServer
{
public:
    enum eFlag : uint8_t { FlagOn = 1, FlagDisabled = 2, FlagAutoreset = 4 };

    eTrigger();
    const char* GetClassName() const override { return "Helper::eTrigger"; }
    void Describe() override;

    void Update();
    void SetOn(bool on);
    void VisitReferences(eSearch& search);

    bool IsOn() const { return flags & FlagOn; }
    bool IsDisabled() const { return flags & FlagDisabled; }
    void SetFlag(uint8_t flag, bool on) { flags = uint8_t(on ? (flags | flag) : (flags & ~flag)); }

    eCondition condition;
    Thread::eBlock actions;
    uint8_t flags = 0;
    eTag name;
    eQuantTimer checkTimer;
};

class eTriggers : public eHelpers, public DDA::eNamedVector<eTrigger>
{
public:
    eTriggers();
    ~eTriggers() override { Clear(); }
    const char* GetClassName() const override { return "Helper::eTriggers"; }
    const char* SectionName() const override { return "triggers"; }
    void OnEvent(eEventMessage& message) override;
    void SetItemEnabled(DDA::eServer* item, bool on) override
    {
        static_cast<eTrigger*>(item)->SetFlag(eTrigger::FlagDisabled, !on);
    }
    bool IsItemEnabled(DDA::eServer* item) const override { return !static_cast<eTrigger*>(item)->IsDisabled(); }

    eTrigger* Find(const eTag& name) const;
    eTrigger* Item(size_t index) const { return static_cast<eTrigger*>(At(index)); }
    // The scene's quant: nothing until play has begun.
    void Update();
    // After a section is read: types 0 and 1 rebuild their expressions.
    void AfterRead();
    // The start of play: "hidden" entities inactive, the terms started. A
    // saved game's entities keep the active state they were saved with.
    void StartPlay();
    // The triggers came from a saved game: its start of play hides nothing.
    void MarkSavedGame() { m_savedGame = true; }
    void WriteSyncState(eSyncer& syncer) const;

private:
    bool m_savedGame = false;
};

class C_Function : public DDA::eServer
{
public:
    class eCode : public Thread::eBlock
    {
    public:
        eCode() { SetMode(Thread::ModeFunction); }
        const char* GetClassName() const override;
        eTag name;

    private:
        mutable std::string m_className;
    };

    const char* GetClassName() const override { return "Helper::C_Function"; }
    // The code's statements directly.
    void Describe() override { code.Describe(); }
    // Spawns a thread of the code with the request's context.
    void Run(eScriptContext request);
    void VisitReferences(eSearch& search);

    eCode code;
    eTag name;
};

class C_Functions : public eHelpers, public DDA::eNamedVector<C_Function>
{
public:
    C_Functions();
    ~C_Functions() override { Clear(); }
    const char* GetClassName() const override { return "Helper::C_Functions"; }
    const char* SectionName() const override { return "functions"; }
    void OnEvent(eEventMessage& message) override;
    bool SetItemName(DDA::eServer* item, const char* text) override
    {
        C_Function* function = static_cast<C_Function*>(item);
        function->name = text;
        function->code.name = function->name;
        return true;
    }

    C_Function* Find(const eTag& name) const;
    C_Function* Item(size_t index) const { return static_cast<C_Function*>(At(index)); }
};

// The scene's quant hook under "scene:quant.trig".
void UpdateTriggers();

} // namespace Helper
