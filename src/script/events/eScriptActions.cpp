/*
 * Parses and runs the built-in script actions. Read fills an action while a core loads; Execute
 * may then run many times, so it leaves the parsed fields alone and takes the handler, the call
 * values and the place in the function table from the current context. An action that lacks the
 * context, handler or server it needs does nothing. Delays work in two steps: Execute hands the
 * action to the handler, and Fire later runs the nested list. Flag setters also share a
 * process-wide list, through which their bit numbers are refreshed.
 */
#include "script/events/eScriptActions.h"

#include "core/eLogStream.h"
#include "data/eDDAPropertyPath.h"
#include "data/eDDAService.h"
#include "data/eSDLReader.h"
#include "entity/eTaggedFlags.h"
#include "script/events/eScriptHandler.h"

#include <algorithm>

namespace Script {

namespace {

// The "set" actions of flags: their bit numbers follow the family when it is
// renumbered, by name.
std::vector<eAction_Set*>& LiveFlagSetters()
{
    // Never destroyed: a core that lives to the process's end still removes its actions.
    static auto* setters = new std::vector<eAction_Set*>;
    return *setters;
}

void NoteNothing() {}

// The number stored at load time goes stale once flags are renumbered, so each live setter asks
// for it again by its name, which does not change.
void RegisterSetterNames()
{
    for (eAction_Set* setter : LiveFlagSetters())
        setter->flagIndex = eInteractionFlags::Register(eTag(setter->name));
}

eHandler* CurrentHandler()
{
    eContext* context = CurrentContext();
    return context ? context->handler : nullptr;
}

template <class T> eAction* New(eSDLReader&)
{
    return new T;
}

} // namespace

// ---- set

eAction_Set::eAction_Set()
{
    eInteractionFlags::AddRenumberHook({&NoteNothing, &RegisterSetterNames});
}

eAction_Set::~eAction_Set()
{
    // A setter left in the list would be written to by the next renumbering, after its memory is
    // gone. Variable setters were not added, so for them nothing is erased.
    std::vector<eAction_Set*>& live = LiveFlagSetters();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

void eAction_Set::Read(eSDLReader& reader)
{
    name = reader.ReadString();
    if (name.empty())
        reader.RaiseError("es_actionstd", __LINE__, "set must have a name");
    // A leading $ picks a variable: "$count" is stored as "count" with index -1, while "open" is
    // registered as a flag and listed for renumbering. Execute tells the two apart by the index
    // alone.
    if (name[0] == '$') {
        name.erase(0, 1);
        flagIndex = -1;
    } else {
        flagIndex = eInteractionFlags::Register(eTag(name), &reader);
        LiveFlagSetters().push_back(this);
    }
    value = ReadEvaluator(reader);
}

void eAction_Set::Execute()
{
    eHandler* handler = CurrentHandler();
    if (!handler)
        return;
    if (flagIndex >= 0) {
        // Without a value the flag is set.
        handler->flags.Assign(flagIndex, EvaluateToInt(value.get(), 1) != 0);
        return;
    }
    DDA::eValue& variable = handler->Variable(name);
    if (value)
        variable = value->Evaluate();
}

// ---- if

void eAction_If::Read(eSDLReader& reader)
{
    for (;;) {
        // Example: if a {..} elif not b {..} else {..} yields three branches: a, b with negate,
        // and one with no condition and constant true.
        eBranch& branch = *branches.emplace_back(std::make_unique<eBranch>());
        if (reader.Peek(SDL::kIdentifier)) {
            if (reader.ReadIdentifier(true) == "not")
                branch.negate = true;
            else
                reader.UngetToken();
        }
        branch.condition = ReadEvaluator(reader);
        branch.actions.Read(reader);
        if (!reader.Peek(SDL::kIdentifier))
            return;
        const std::string word = reader.ReadIdentifier(true);
        if (word == "elif")
            continue;
        if (word != "else")
            reader.RaiseError("es_actionstd", __LINE__, "'else' or 'elif' expected");
        eBranch& last = *branches.emplace_back(std::make_unique<eBranch>());
        last.constant = true;
        last.actions.Read(reader);
        return;
    }
}

void eAction_If::Execute()
{
    for (const std::unique_ptr<eBranch>& branch : branches) {
        const bool holds = branch->condition ? EvaluateToBool(branch->condition.get(), false) : branch->constant;
        // A negated branch runs when its condition is false, since false != true. The first match
        // ends the search, so later conditions are not evaluated.
        if (holds != branch->negate) {
            branch->actions.Execute();
            return;
        }
    }
}

// ---- call and inherited

void eAction_Call::Read(eSDLReader& reader)
{
    // ReadEvent hands back one shared object for equal events, which is what lets ColumnOf find
    // the column by pointer.
    event = CurrentCore()->ReadEvent(reader);
    ReadEvaluators(reader, arguments);
}

void eAction_Call::Execute()
{
    eContext* context = CurrentContext();
    if (!context || !context->handler || !context->handler->table)
        return;
    const uint8_t column = context->handler->table->ColumnOf(event);
    if (column == kNoColumn)
        return;
    std::shared_ptr<const eArguments> saved = context->arguments;
    context->arguments = std::make_shared<const eArguments>(eArguments{&arguments, saved});
    // The caller's place in its own column comes back too: an "inherited"
    // after the call must run the caller's lower handler, not the callee's.
    struct eRestore
    {
        eContext* context;
        std::shared_ptr<const eArguments> saved;
        int level;
        uint8_t column;
        ~eRestore()
        {
            context->arguments = std::move(saved);
            context->level = level;
            context->column = column;
        }
    } restore{context, std::move(saved), context->level, context->column};
    // This runs on the same context, pushed once more, so RunCell overwrites its level and column.
    // The extra push counts toward kMaxRunDepth, which stops endless recursion.
    context->RunIfBound(column);
}

void eAction_Inherited::Execute()
{
    eContext* context = CurrentContext();
    if (!context || !context->handler || !context->handler->table)
        return;
    // RunCell writes the rows it runs into the context, so the level is kept and put back; a
    // second "inherited" in the same function then starts from the same row. At level 0 there is
    // no row below.
    const int level = context->level;
    if (level <= 0)
        return;
    context->handler->table->RunCell(context->column, level - 1);
    context->level = level;
}

// ---- delays

void eAction_Delay::Read(eSDLReader& reader)
{
    delay.Read(reader);
    if (reader.Peek(SDL::kString))
        name = eTag(reader.ReadString());
    eActionComplex::Read(reader);
}

void eAction_Delay::Execute()
{
    eContext* context = CurrentContext();
    if (!context || !context->handler)
        return;
    std::unique_ptr<eContext> copy = keepContext ? context->Clone() : nullptr;
    // The handler receives a plain pointer to this action and a fresh draw of the spread. The
    // clone fixes the arguments, level and column as they are now; a plain delay passes null
    // instead.
    context->handler->AddDelay(this, std::move(copy), delay.Draw());
}

void eAction_Delay::Fire()
{
    // Must be named with its class: a plain Execute() would reach the override above and queue the
    // delay again.
    eActionComplex::Execute();
}

void eAction_DelayEffect::Read(eSDLReader& reader)
{
    delay.Read(reader);
    effect = eTag(reader.ReadString());
}

void eAction_DelayEffect::Execute()
{
    if (eHandler* handler = CurrentHandler())
        handler->AddDelayedEffect(effect, delay.Draw());
}

void eAction_KillDelay::Read(eSDLReader& reader)
{
    name = eTag(reader.ReadString());
    if (name.IsEmpty())
        reader.RaiseError("es_actionstd", __LINE__, "delay must have a name");
}

void eAction_KillDelay::Execute()
{
    if (eHandler* handler = CurrentHandler())
        handler->Kill(name);
}

// ---- dda, con, log

void eAction_DDA::Read(eSDLReader& reader)
{
    path = reader.ReadString();
    value = ReadEvaluator(reader);
}

void eAction_DDA::Execute()
{
    eContext* context = CurrentContext();
    DDA::eServer* server = context ? context->GetServer() : nullptr;
    if (!server)
        return;
    DDA::ePropertyPath property;
    property.Parse(path.c_str());
    DDA::eValue given = value ? value->Evaluate() : DDA::eValue();
    DDA::SetProperty(*server, property, given, nullptr);
}

void eCon::Read(eSDLReader& reader)
{
    value = ReadEvaluator(reader);
}

void eCon::Execute()
{
    Core::eLogStream line(1);
    line << EvaluateToText(value.get(), fallback);
}

void eAction_Log::Read(eSDLReader& reader)
{
    // Parsed though unused, because the value has to be consumed before the reader can find the
    // end of the block.
    value = ReadEvaluator(reader);
}

void RegisterStandardActions()
{
    // Null selects the global registry. The words "elif", "else" and "not" are absent because the
    // reader of "if" consumes them itself.
    RegisterAction(nullptr, "log", &New<eAction_Log>);
    RegisterAction(nullptr, "con", &New<eCon>);
    RegisterAction(nullptr, "set", &New<eAction_Set>);
    RegisterAction(nullptr, "delay", &New<eAction_Delay>);
    RegisterAction(nullptr, "delay_ex", &New<eAction_DelayEx>);
    RegisterAction(nullptr, "delay_effect", &New<eAction_DelayEffect>);
    RegisterAction(nullptr, "kill_delay", &New<eAction_KillDelay>);
    RegisterAction(nullptr, "call", &New<eAction_Call>);
    RegisterAction(nullptr, "inherited", &New<eAction_Inherited>);
    RegisterAction(nullptr, "dda", &New<eAction_DDA>);
    RegisterAction(nullptr, "if", &New<eAction_If>);
}

} // namespace Script
