// The condition terms about scripting state: "event", "trigger", "rand",
// "signal", "task", "difficulty", "cmp_i", "mined", "side" and "mod".
#include "script/commands/eConditionTermKinds.h"

#include "core/XRnd.h"
#include "core/eCRC32.h"
#include "core/eFloatSpread.h"
#include "data/eDDAAttributeBuilders.h"
#include "data/eDDABinders.h"
#include "data/eSDLText.h"
#include "io/resource/eMod.h"
#include "scene/battle/eSceneManager.h"
#include "scene/eSceneSignal.h"
#include "script/commands/eEditorText.h"
#include "script/mission/eHelper.h"
#include "script/mission/eHelperEvent.h"
#include "script/mission/eHelperSearch.h"
#include "script/mission/eHelperTasks.h"
#include "script/mission/eHelperTrigger.h"
#include "script/mission/eHelperVar.h"
#include "script/mission/eHelperZones.h"
#include "script/mission/eMineLayingField.h"

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <sstream>

namespace Helper {

namespace {

// Marks a property as one to write or to leave out. The Describe methods pass false for an empty
// or usual value, so such a field takes no room in the saved text.
DDA::eAttributes SavedWhen(bool saved)
{
    return DDA::eAttributes(DDA::eAttributes::Saved, saved);
}

// Puts one blank between words and skips empty ones, so optional parts need no test at the call:
// "a", "" and "b" give "a b".
void Add(std::string& out, const std::string& word)
{
    if (word.empty())
        return;
    if (!out.empty())
        out += ' ';
    out += word;
}

// The position in this list is the value of op, both for the "op" property and for TermCmpName.
// Reordering it would change what stored operators mean; the null ends the list for EnumValue.
const char* const kCmpNames[] = {"==", "!=", "<<", "<<=", ">", ">=", nullptr};

void DescribeCmpOp(int& op)
{
    DDA::eAttributes attributes = DDA::EnumValue(kCmpNames);
    // CmpGt is the one operator not marked as saved.
    attributes.Set(DDA::eAttributes::Saved, op != eVar::CmpGt);
    DDA::PropertyIntAttr("op", op, attributes);
}

} // namespace

const char* TermCmpName(int op)
{
    // The range test keeps an operator outside 0 to 5 from reaching the closing null or memory
    // beyond the list. Such a value gives an empty word, which Add then drops from the summary.
    return op >= 0 && op < 6 ? kCmpNames[op] : "";
}

// ---- event, trigger -------------------------------------------------------------

void eTerm_event::Describe()
{
    eTerm::Describe();
    DDA::PropertyTagAttr("id", id, SavedWhen(!id.IsEmpty()));
}

void eTerm_event::VisitReferences(eSearch& search)
{
    eTerm::VisitReferences(search);
    search.VisitEvent(id);
}

void eTerm_event::AppendSummary(std::string& out) const
{
    Add(out, id.Str());
}

bool eTerm_event::Evaluate(eScriptContext&)
{
    // The state is optional: an event without one counts as not raised, just like one whose state
    // is false.
    const std::optional<bool> raised = Events().GetState(eEventId(id));
    return raised && *raised;
}

void eTerm_trigger::Describe()
{
    eTerm::Describe();
    DDA::eAttributes attributes = DDA::Browser("trigger_browser");
    attributes.Set(DDA::eAttributes::Saved, !name.IsEmpty());
    DDA::PropertyTagAttr("name", name, attributes);
}

void eTerm_trigger::VisitReferences(eSearch& search)
{
    eTerm::VisitReferences(search);
    search.VisitTrigger(name);
}

void eTerm_trigger::AppendSummary(std::string& out) const
{
    if (!name.IsEmpty())
        Add(out, "\"" + name.Str() + "\"");
}

bool eTerm_trigger::Evaluate(eScriptContext&)
{
    // An empty name is not looked up at all, and a name that finds no trigger makes the term
    // false, the same as a trigger that is off.
    const eTrigger* trigger = name.IsEmpty() ? nullptr : Triggers().Find(name);
    return trigger && trigger->IsOn();
}

// ---- rand -----------------------------------------------------------------------

void eTerm_rand::Describe()
{
    eTerm::Describe();
    DDA::PropertyFloatAttr("value", value, SavedWhen(std::fabs(value - 1.0f) >= 0.00001f));
    // A saved game keeps the draw as its 24 bits, exact in any text form.
    if (VarValueMode == 2) {
        // The factor is 2 to the 24th, so a draw of 0.25 is written as 4194304 and read back as
        // exactly 0.25. The clamp on reading stops at 16777215, which keeps the restored draw
        // below 1. The flag then tells OnStart to leave this draw alone.
        const int bits = int(drawn * 16777216.0f);
        if (DDA::CustomPropertyInt("drawn", bits)) {
            drawn = float(std::clamp(DDA::ReadInt(), 0, 16777215)) * (1.0f / 16777216.0f);
            restored = true;
        }
    }
}

void eTerm_rand::OnStart()
{
    // A restored draw survives just one start: the flag is dropped here, so the next OnStart draws
    // anew. Without this test, loading a game could change the outcome of a term that was already
    // decided.
    if (restored) {
        restored = false;
        return;
    }
    Draw();
}

void eTerm_rand::Draw()
{
    // A new draw replaces a restored one, so the flag must not make a later OnStart skip its own
    // draw.
    restored = false;
    // A draw of its own kind: the generator's step, no tag in the trace.
    drawn = float(XRnd::Current().Step()) * (1.0f / 16777216.0f);
}

// The draw decides what Evaluate returns, so it belongs to the state written here; its raw bytes
// go in, without rounding.
void eTerm_rand::WriteSyncState(eSyncer& syncer) const
{
    eTerm::WriteSyncState(syncer);
    syncer.Add(&drawn, sizeof drawn);
}

void eTerm_rand::AppendSummary(std::string& out) const
{
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "<< %g", double(value));
    Add(out, buffer);
}

bool eTerm_rand::Evaluate(eScriptContext&)
{
    // Evaluate compares but does not draw, so repeated tests agree until Draw runs again. A value
    // of 0.3 holds for a draw of 0.25 and fails for 0.5; a value of 1 holds for every draw below
    // 1.
    return value >= drawn;
}

// ---- signal -----------------------------------------------------------------------

void eTerm_signal::Describe()
{
    eTerm::Describe();
    DDA::PropertyTagAttr("zone", zoneName, SavedWhen(!zoneName.IsEmpty()));
    std::string names;
    // Bit n of the mask stands for signal kind n. Bit 0 is not used, and a bit whose kind has no
    // name is left out of the text.
    for (int kind = 1; kind < 32; ++kind)
        if (mask & (1u << kind))
            if (const char* signal = Scene::SignalName(kind))
                Add(names, signal);
    const DDA::eAttributes attributes = SavedWhen(mask != 0);
    if (DDA::CustomPropertyString("signals", names, &attributes)) {
        // The words build a new mask that replaces the old one instead of adding to it. Names that
        // resolve outside 1 to 31 are skipped, which also keeps the shift within 32 bits. Kinds 2
        // and 5 give 4 + 32 = 36.
        std::istringstream words(DDA::ReadString());
        uint32_t read = 0;
        for (std::string word; words >> word;)
            if (const int kind = Scene::SignalByName(word); kind > 0 && kind < 32)
                read |= 1u << kind;
        mask = read;
    }
    DDA::PropertyBoolAttr("reset_signals", resetSignals, SavedWhen(!resetSignals));
}

void eTerm_signal::VisitReferences(eSearch& search)
{
    eTerm::VisitReferences(search);
    search.VisitZone(zoneName);
}

void eTerm_signal::OnStart()
{
    // The zone is looked up once here and Evaluate uses the kept pointer, so a changed zoneName
    // has no effect until the next OnStart.
    zone = zoneName.IsEmpty() ? nullptr : Zones().Find(zoneName);
    // The zone has to be told which signals to listen for before Evaluate can ask what it
    // received; an empty mask asks for nothing.
    if (zone && mask)
        zone->Listen(mask);
}

void eTerm_signal::AppendSummary(std::string& out) const
{
    std::string names;
    for (int kind = 1; kind < 32; ++kind)
        if (mask & (1u << kind))
            if (const char* signal = Scene::SignalName(kind))
                Add(names, signal);
    Add(out, "[" + names + "]");
    if (!zoneName.IsEmpty())
        Add(out, "Z:" + zoneName.Str());
}

bool eTerm_signal::Evaluate(eScriptContext&)
{
    if (!zone)
        return false;
    // One signal of the mask is enough. A hit with resetSignals clears every received bit of the
    // zone, not just the matching ones: with mask 4 and received 20, bit 16 goes too. Terms that
    // test the same zone later no longer see those signals.
    const uint32_t hit = zone->GetReceivedMask() & mask;
    if (hit && resetSignals)
        zone->ClearReceived(0xFFFFFFFFu);
    return hit != 0;
}

// ---- task -------------------------------------------------------------------------

void eTerm_task::Describe()
{
    eTerm::Describe();
    DDA::PropertyTagAttr("name", name, SavedWhen(!name.IsEmpty()));
    static const char* const states[] = {"", "completed", "failed", "shown", nullptr};
    DDA::eAttributes attributes = DDA::EnumValue(states);
    // Completed is the state left out of the saved text.
    attributes.Set(DDA::eAttributes::Saved, state != Completed);
    DDA::PropertyIntAttr("state", state, attributes);
}

void eTerm_task::AppendSummary(std::string& out) const
{
    if (!name.IsEmpty())
        Add(out, "\"" + name.Str() + "\"");
    static const char* const marks[] = {"", "[C]", "[F]", "[S]"};
    // State 0 has no mark, and values past the list are kept from indexing it.
    if (state > 0 && state < 4)
        Add(out, marks[state]);
}

bool eTerm_task::Evaluate(eScriptContext&)
{
    const eTask* task = Tasks().Find(name);
    if (!task)
        return false;
    // A shown task is one whose own state is Active. State 0, the blank choice in the list,
    // matches no task and is false.
    switch (state) {
    case Completed: return task->state == eTask::Completed;
    case Failed: return task->state == eTask::Failed;
    case Shown: return task->state == eTask::Active;
    default: return false;
    }
}

// ---- difficulty, side, mod ------------------------------------------------------------

void eTerm_difficulty::Describe()
{
    eTerm::Describe();
    DDA::PropertyTagAttr("level", level, SavedWhen(!level.IsEmpty()));
}

void eTerm_difficulty::AppendSummary(std::string& out) const
{
    Add(out, level.Str());
}

bool eTerm_difficulty::Evaluate(eScriptContext&)
{
    const Scene::eManager* manager = Scene::Manager();
    // Without a scene manager there is no difficulty to compare, so the term is false.
    return manager && manager->Difficulty() == level;
}

void eTerm_side::Describe()
{
    eTerm::Describe();
    DDA::PropertyTagAttr("side", side, SavedWhen(!side.IsEmpty()));
}

void eTerm_side::AppendSummary(std::string& out) const
{
    Add(out, side.Str());
}

bool eTerm_side::Evaluate(eScriptContext&)
{
    const Scene::eManager* manager = Scene::Manager();
    // As with the difficulty, no scene manager means false.
    return manager && manager->GetSide() == side;
}

void eTerm_mod::Describe()
{
    eTerm::Describe();
    DDA::PropertyStringAttr("name", name, SavedWhen(!name.empty()));
}

void eTerm_mod::AppendSummary(std::string& out) const
{
    Add(out, name);
}

bool eTerm_mod::Evaluate(eScriptContext&)
{
    // Upper and lower case do not matter in the name, and empty entries of the list are passed
    // over. One matching mod is enough.
    for (const eRefPtr<Mod::eMod>& mod : Mod::GetLoadedMods())
        if (mod && SDL::EqualsNoCase(mod->GetName(), name))
            return true;
    return false;
}

// ---- cmp_i ----------------------------------------------------------------------------

void eTerm_cmp_i::Describe()
{
    eTerm::Describe();
    DDA::PropertyStringAttr("var", var, SavedWhen(!var.empty()));
    DescribeCmpOp(op);
    DDA::PropertyStringAttr("value", value, SavedWhen(!value.empty()));
}

void eTerm_cmp_i::VisitReferences(eSearch& search)
{
    eTerm::VisitReferences(search);
    // Both sides are operand texts that may refer to variables, so a search has to look at each of
    // them.
    eVars::ReportOperand(var, search);
    eVars::ReportOperand(value, search);
}

void eTerm_cmp_i::AppendSummary(std::string& out) const
{
    Add(out, var);
    Add(out, TermCmpName(op));
    Add(out, value);
}

bool eTerm_cmp_i::Evaluate(eScriptContext&)
{
    // Both operands go through the same lookup. If either finds nothing the term is false whatever
    // the operator is, so even "!=" does not hold against an unknown operand.
    const eVarRef left = Vars().Find(var);
    if (!left)
        return false;
    const eVarRef right = Vars().Find(value);
    return right && left->Compare(op, right.Get());
}

// ---- mined ------------------------------------------------------------------------------

void eTerm_mined::Describe()
{
    eTerm::Describe();
    DDA::PropertyIntAttr("player", player, SavedWhen(player != 255));
    // The number is cut to one byte after it is read, in line with the uint8_t that Evaluate
    // passes on: 256 becomes 0 and -1 becomes 255, the value that is not saved.
    player &= 0xFF;
    static const char* const types[] = {"antitank", "antipersonnel", nullptr};
    DDA::eAttributes attributes = DDA::EnumValue(types);
    attributes.Set(DDA::eAttributes::Saved, type != AntiTank);
    DDA::PropertyIntAttr("type", type, attributes);
    DDA::PropertyTagAttr("zone", zone, SavedWhen(!zone.IsEmpty()));
    DDA::PropertyStringAttr("infill", infill, SavedWhen(!infill.empty()));
}

void eTerm_mined::VisitReferences(eSearch& search)
{
    eTerm::VisitReferences(search);
    search.VisitZone(zone);
}

bool eTerm_mined::Evaluate(eScriptContext&)
{
    // No zone name, or a name that finds no zone, leaves no area to measure, and the term is
    // false.
    eZone* found = zone.IsEmpty() ? nullptr : Zones().Find(zone);
    if (!found)
        return false;
    // A field of the stack's own: made, measured and dropped in this test.
    Mining::eLayingField field(uint8_t(player), type == AntiPersonnel ? Mining::TypeAntiPersonnel : Mining::TypeAntiTank);
    field.AddRef();
    field.SetArea(found->GetArea(), zone.Str());
    // With no infill given the field has to be full. Otherwise infill is a percentage that must be
    // exceeded: "50" holds at a ratio of 0.6, since 50 < 60, but not at exactly 0.5.
    const bool result = infill.empty() ? field.IsFilled() : TextToFloat(infill) < field.GetFilledRatio() * 100.0f;
    field.Release();
    return result;
}

} // namespace Helper
