/*
 * Carries out the commands that steer the script itself: switching triggers, changing integer
 * variables, raising and clearing events, and starting functions or inline statements. Targets are
 * looked up by name each time a command runs, so nothing is held on to between runs. The commands
 * that start other code copy the caller's script context and change only the copy, which leaves
 * the caller's own selector and code as they were.
 */
#include "script/commands/eHelperCommandScene.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "data/eDDAAttributeBuilders.h"
#include "data/eDDABinders.h"
#include "data/eDDAFloatSpread.h"
#include "script/commands/eEditorText.h"
#include "script/commands/eScriptContext.h"
#include "script/mission/eHelper.h"
#include "script/mission/eHelperEvent.h"
#include "script/mission/eHelperSearch.h"
#include "script/mission/eHelperThreadExec.h"
#include "script/mission/eHelperTrigger.h"
#include "script/mission/eHelperVar.h"

namespace Helper {

namespace {

DDA::eAttributes SavedWhen(bool saved)
{
    return DDA::eAttributes(DDA::eAttributes::Saved, saved);
}

std::string Quoted(const eTag& tag)
{
    return "\"" + tag.Str() + "\"";
}

} // namespace

// ---- trigger --------------------------------------------------------------------

void eCmd_trigger::Describe()
{
    DDA::PropertyTagAttr("name", name, SavedWhen(!name.IsEmpty()));
    DDA::PropertyBool("on", on);
}

void eCmd_trigger::Execute(eScriptContext&)
{
    // A name that matches no trigger is passed over without a warning.
    if (eTrigger* trigger = Triggers().Find(name))
        trigger->SetOn(on);
}

void eCmd_trigger::AppendSummary(EditorText& text) const
{
    text.Append(on ? "on" : "off");
    if (!name.IsEmpty())
        text.Append(Quoted(name));
}

void eCmd_trigger::VisitReferences(eSearch& search)
{
    eCommand::VisitReferences(search);
    search.VisitTrigger(name);
}

// ---- set_i ------------------------------------------------------------------------

void eCmd_set_i::Describe()
{
    DDA::PropertyStringAttr("var", var, DDA::TextAttributes(!var.empty()));
    // The stored op is the index in this table, "=" being 0 and "/" 4. Modify and ModOpName take
    // the same number, so the order here is tied to theirs.
    static const char* const names[] = {"=", "+", "-", "*", "/", nullptr};
    DDA::eAttributes attributes = DDA::EnumValue(names);
    // Zero is plain assignment, the default, and so needs no saving.
    attributes.Set(DDA::eAttributes::Saved, op != 0);
    DDA::PropertyIntAttr("op", op, attributes);
    DDA::PropertyStringAttr("value", value, DDA::TextAttributes(!value.empty()));
}

void eCmd_set_i::Execute(eScriptContext&)
{
    const eVarRef target = Vars().Find(var);
    if (!target)
        return;
    // The operand goes through the same lookup as the target and is read when the command runs.
    // With var "score", op 1 and value "bonus", score is changed by "+" with whatever bonus holds
    // at that moment.
    const eVarRef operand = Vars().Find(value);
    target->Modify(op, operand.Get());
}

void eCmd_set_i::AppendSummary(EditorText& text) const
{
    // An op without a name shows as "?", so a bad number is visible in the editor instead of
    // passing a null string on.
    const char* name = ModOpName(op);
    text.Append(var).Append(name ? name : "?").Append(value);
}

void eCmd_set_i::VisitReferences(eSearch& search)
{
    eCommand::VisitReferences(search);
    eVars::ReportOperand(var, search);
    eVars::ReportOperand(value, search);
}

// ---- event ----------------------------------------------------------------------------

void eCmd_event::Describe()
{
    DDA::PropertyTagAttr("event", event, SavedWhen(!event.IsEmpty()));
    // The order follows eMode: Reset 0, Set 1, Toggle 2.
    static const char* const names[] = {"reset", "set", "toggle", nullptr};
    DDA::eAttributes attributes = DDA::EnumValue(names);
    attributes.Set(DDA::eAttributes::Saved, mode != Set);
    DDA::PropertyIntAttr("mode", mode, attributes);
    // Either part is reason enough to save: a centre of 0 with a spread of 2 is still a delay.
    DDA::PropertyFloatSpreadAttr("delay", delay, SavedWhen(delay.centre != 0.0f || delay.spread != 0.0f));
}

void eCmd_event::Execute(eScriptContext&)
{
    eEvents& events = Events();
    const eEventId id(event);
    if (!events.GetState(id))
        return;
    bool raise = mode == Set;
    // Toggle does not flip the state. It clears the event at once and then raises it after the
    // drawn delay, so the event ends up raised whatever it was before: with a delay of 5 it is off
    // now and on 5 later.
    if (mode == Toggle) {
        events.Raise(id, false, 0.0f);
        raise = true;
    }
    // Reset arrives here with raise false, so clearing can be delayed as well. The delay is drawn
    // afresh on each run.
    events.Raise(id, raise, delay.Draw());
}

void eCmd_event::AppendSummary(EditorText& text) const
{
    static const char marks[] = {'-', '+', '^'};
    // The range is checked before indexing, so a mode outside the enum shows as "?" and does not
    // read past the marks.
    const char mark = mode >= 0 && mode <= 2 ? marks[mode] : '?';
    text.Append(std::string(1, mark) + event.Str());
    if (delay.centre != 0.0f || delay.spread != 0.0f)
        text.Append(delay.ToText());
}

void eCmd_event::VisitReferences(eSearch& search)
{
    eCommand::VisitReferences(search);
    search.VisitEvent(event);
}

// ---- call ---------------------------------------------------------------------------------

eCmd_call::eCmd_call()
{
    // The selector picks actors, since it stands in for the units the called function works on.
    selector.Init(eSelector::KindActors, 1);
}

void eCmd_call::Bind()
{
    selector.TakeDefaultsFrom(KindActor, GetMode());
}

void eCmd_call::Describe()
{
    DDA::PropertyTagAttr("function", function, SavedWhen(!function.IsEmpty()));
    // A stack object that groups two of the command's fields under "context". It holds a reference
    // to the command, so values read through it land in the command itself, and it serves only for
    // the length of this Describe.
    struct eContextSection : DDA::eServer
    {
        explicit eContextSection(eCmd_call& owner) : call(owner) {}
        const char* GetClassName() const override { return "context"; }
        void Describe() override
        {
            // Comes before the selector because the value just read decides whether the selector
            // is described at all.
            DDA::PropertyBool("specified", call.specified);
            if (call.specified)
                DDA::PropertyServerAttr("selector", call.selector, DDA::eAttributes());
        }
        eCmd_call& call;
    } context(*this);
    DDA::PropertyServerAttr("context", context, DDA::eAttributes());
}

void eCmd_call::Execute(eScriptContext& context)
{
    if (function.IsEmpty())
        return;
    // An empty name counts as not filled in and is ignored above; a name without a function behind
    // it gets a warning.
    C_Function* called = Functions().Find(function);
    if (!called) {
        Core::LogWarning("eHelperCommandScene", 442, Core::format("Unknown function call \"%s\"") % function.Str());
        return;
    }
    eScriptContext request = context;
    // Without a specified selector the copy keeps the caller's, so the function works on what the
    // caller worked on. With one, the request points at this command's own member and not at a
    // copy, so the command must stay alive while the request is in use.
    if (specified)
        request.selector = &selector;
    called->Run(request);
}

void eCmd_call::AppendSummary(EditorText& text) const
{
    if (!function.IsEmpty())
        text.Append(Quoted(function));
    if (specified) {
        text.Append(":");
        selector.AppendSummary(text);
    }
}

// The path is resolved inside the called function's code, so a search can step through a call into
// the statements it runs. Null when the function is unknown or, through FindByPath, when the path
// leads nowhere.
Thread::eStatement* eCmd_call::FindStatement(const std::string& path)
{
    C_Function* called = Functions().Find(function);
    return called ? called->code.FindByPath(path) : nullptr;
}

// ---- thread ---------------------------------------------------------------------------------

void eCmd_thread::Execute(eScriptContext& context)
{
    // An empty block starts no thread.
    if (code.Size() == 0)
        return;
    eScriptContext request = context;
    // The request refers to the block in place; the rest of the context, such as the selector,
    // carries over from the caller.
    request.code = &code;
    Thread::Spawn(request);
}

// ---- registration -----------------------------------------------------------------------------

namespace {

eCommandRecord g_event{"event", &MakeCommand<eCmd_event>};
eCommandRecord g_trigger{"trigger", &MakeCommand<eCmd_trigger>};
eCommandRecord g_set_i{"set_i", &MakeCommand<eCmd_set_i>};
eCommandRecord g_call{"call", &MakeCommand<eCmd_call>};
eCommandRecord g_thread{"thread", &MakeCommand<eCmd_thread>};

} // namespace

void RegisterFlowCommands()
{
    RegisterCommand(g_event);
    RegisterCommand(g_trigger);
    RegisterCommand(g_set_i);
    RegisterCommand(g_call);
    RegisterCommand(g_thread);
}

} // namespace Helper
