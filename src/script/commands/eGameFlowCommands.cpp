/*
 * Runs the mission commands that steer the course of a game: its end, status, timer, objective
 * counter, tasks, reinforcements and the units carried between missions. Describe ties the fields
 * of a command to named properties, and Execute applies them to state shared through the Scene,
 * Tasks and Reinforcements accessors. The commands thus meet only in that state, as when one
 * stores units in a slot and another loads them. AppendSummary writes the editor line from the
 * same fields. RegisterGameFlowCommands has to run to register the records that tie command names
 * to their classes.
 */
#include "script/commands/eGameFlowCommands.h"

#include "core/eEventMessage.h"
#include "core/eQuantControl.h"
#include "data/eDDAAttributeBuilders.h"
#include "data/eDDAAttributes.h"
#include "data/eDDABinders.h"
#include "data/eDDABrowseItems.h"
#include "data/eSDLLexer.h"
#include "entity/eGameEntity.h"
#include "scene/battle/eCarryOver.h"
#include "scene/eSceneValues.h"
#include "script/commands/eCmdGameSpeed.h"
#include "script/commands/eEditorText.h"
#include "script/commands/eTextKey.h"
#include "script/mission/eHelper.h"
#include "script/mission/eHelperReinforcement.h"
#include "script/mission/eHelperSearch.h"
#include "script/mission/eHelperTasks.h"

#include <vector>

namespace Helper {

namespace {

// Callers pass false for values that need not be written to the mission text.
DDA::eAttributes SavedWhen(bool saved)
{
    return DDA::eAttributes(DDA::eAttributes::Saved, saved);
}

std::string Quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

// The result field is an index into this list, in the property as well as in the summary, so the
// order must follow its values.
const char* const kResults[] = {"", "loose", "win", nullptr};
const char* const kStatuses[] = {"-", "1", "2", "3", "4", "5", nullptr};
// Shares its order with the marks in the summary of the task command; a new state has to be added
// to both.
const char* const kTaskStates[] = {"show", "hide", "complete", "fail", nullptr};
const char* const kOperations[] = {"show", "hide", "score_add", "score_total", nullptr};

// Fills the choice list from the tasks present when it is asked for. The empty first entry allows
// for no task at all.
void ListTasks(DDA::eBrowseItems& list, void*, int)
{
    list.AddString("");
    for (size_t i = 0; i < Tasks().Size(); ++i)
        list.AddString(Tasks().Item(i)->name.CStr());
}

// Works like the task list, with an empty first entry, but over the reinforcements.
void ListReinforcements(DDA::eBrowseItems& list, void*, int)
{
    list.AddString("");
    for (size_t i = 0; i < Reinforcements().Size(); ++i)
        list.AddString(Reinforcements().Item(i)->name.CStr());
}

} // namespace

// ---- gameover ---------------------------------------------------------------------------

void eCmd_gameover::Describe()
{
    DDA::eAttributes results = DDA::EnumValue(kResults);
    results.Set(DDA::eAttributes::Saved, result != None);
    DDA::PropertyIntAttr("result", result, results);
    DescribeTextKey("message", message);
}

void eCmd_gameover::Execute(eScriptContext&)
{
    // The progress uses other numbers than the command: 1 for a win, 2 for a loss and 0 for no
    // result.
    const int32_t state = result == Win ? 1 : result == Loose ? 2 : 0;
    Scene::eGameProgress& progress = Scene::GameProgress();
    // Repeating the result already in force sends nothing, so a script may run the command again
    // without a second message.
    if (state == progress.result)
        return;
    // The result is stored before the message goes out, so receivers already find the new state.
    // The message carries 1 for a win and 0 for both other cases, and the text travels as a
    // pointer into this command's string, which must stay alive and unchanged while it is used.
    progress.result = state;
    eEventMessage(Scene::kEventGameOver, 0, state == 1 ? 1 : 0, eEventMessage::FromPointer(message.c_str())).Send();
}

void eCmd_gameover::AppendSummary(EditorText& text) const
{
    // Keeps the index inside the named results and leaves out None, which has no word.
    if (result > None && result <= Win)
        text.Append(kResults[result]).EndWord();
    if (!message.empty())
        text.Append(Quoted(message)).EndWord();
}

void eCmd_gameover::VisitReferences(eSearch& search)
{
    eCommand::VisitReferences(search);
    search.VisitText(message);
}

// ---- gamestatus -------------------------------------------------------------------------

void eCmd_gamestatus::Describe()
{
    DDA::eAttributes statuses = DDA::EnumValue(kStatuses);
    statuses.Set(DDA::eAttributes::Saved, status != 0);
    DDA::PropertyIntAttr("status", status, statuses);
}

void eCmd_gamestatus::Execute(eScriptContext&)
{
    // The status is written as it stands, with no range test and no message, and 0 overwrites an
    // earlier one.
    Scene::GameProgress().status = status;
}

void eCmd_gamestatus::AppendSummary(EditorText& text) const
{
    if (status != 0)
        text.Append(std::to_string(status)).EndWord();
}

// ---- timer ------------------------------------------------------------------------------

void eCmd_timer::Describe()
{
    DDA::PropertyBool("hide", hide);
    DDA::PropertyStringAttr("time", time, SavedWhen(!time.empty()));
    DescribeTextKey("title", title);
}

// Turns the typed time into seconds: "2:30" is 2 * 60 + 30 = 150, while text without a colon is
// taken as seconds, so "90" is 90.
int eCmd_timer::Seconds(const std::string& text)
{
    // The integer reader stops at the first other character, so "x:y" is 0.
    const size_t colon = text.find(':');
    if (colon == std::string::npos)
        return SDL::ParseInteger(text);
    return SDL::ParseInteger(std::string_view(text).substr(0, colon)) * 60 +
           SDL::ParseInteger(std::string_view(text).substr(colon + 1));
}

void eCmd_timer::Execute(eScriptContext&)
{
    if (hide) {
        // An end of 0 means that no timer is set, so there is nothing to clear. Hiding ignores
        // both the time and the title.
        if (Scene::GetTimerEnd() != 0)
            Scene::ClearTimer();
        return;
    }
    Scene::SetTimer(SecondsToMs(float(Seconds(time))), title);
}

void eCmd_timer::AppendSummary(EditorText& text) const
{
    if (hide) {
        text.Append("hide").EndWord();
        return;
    }
    // A question mark shows in the editor that no time has been entered.
    text.Append(time.empty() ? "?" : time).EndWord();
    if (!title.empty())
        text.Append(Quoted(title)).EndWord();
}

void eCmd_timer::VisitReferences(eSearch& search)
{
    eCommand::VisitReferences(search);
    search.VisitText(title);
}

// ---- objective_progress -----------------------------------------------------------------

void eCmd_objective_progress::Describe()
{
    DDA::PropertyBool("hide", hide);
    DDA::PropertyIntAttr("set", set, SavedWhen(set != 0));
    DDA::PropertyIntAttr("add", add, SavedWhen(add != 0));
    DescribeTextKey("title", title);
}

void eCmd_objective_progress::Execute(eScriptContext&)
{
    const int32_t value = Scene::GetObjectiveCounter();
    // The caption is copied, so the text handed back to the setter below does not depend on the
    // stored one that is being replaced.
    const std::string caption = Scene::GetObjectiveCaption();
    if (hide) {
        // An empty caption is what marks the display as hidden. The counter keeps its value, so a
        // later add counts on from it.
        if (!caption.empty())
            Scene::SetObjectiveProgress(value, std::string());
        return;
    }
    // A non-zero add wins over set and keeps the current caption, ignoring the title: a counter at
    // 3 with add 2 becomes 5. After a hide that caption is empty and stays so; a set brings in the
    // command's own title. With both numbers 0 the counter is set to 0.
    if (add != 0)
        Scene::SetObjectiveProgress(value + add, caption);
    else
        Scene::SetObjectiveProgress(set, title);
}

void eCmd_objective_progress::AppendSummary(EditorText& text) const
{
    if (hide) {
        text.Append("hide").EndWord();
        return;
    }
    // Follows the same precedence as Execute: set is shown only when add is 0.
    text.Append(add != 0 ? "add(" + std::to_string(add) + ")" : "set(" + std::to_string(set) + ")").EndWord();
    if (!title.empty())
        text.Append(Quoted(title)).EndWord();
}

void eCmd_objective_progress::VisitReferences(eSearch& search)
{
    eCommand::VisitReferences(search);
    search.VisitText(title);
}

// ---- task -------------------------------------------------------------------------------

void eCmd_task::Describe()
{
    DDA::eAttributes names = DDA::BrowseAttr(&ListTasks, nullptr);
    names.Set(DDA::eAttributes::Saved, !name.IsEmpty());
    DDA::PropertyTagAttr("name", name, names);
    DDA::eAttributes states = DDA::EnumValue(kTaskStates);
    states.Set(DDA::eAttributes::Saved, state != 0);
    DDA::PropertyIntAttr("state", state, states);
}

void eCmd_task::Execute(eScriptContext&)
{
    eTask* task = Tasks().Find(name);
    // An unknown task is passed over, and one already in the wanted state gets no second notice of
    // a change.
    if (!task || task->state == state)
        return;
    // The new state has to be in place first, since OnStateChanged takes no argument and can learn
    // it only from the task.
    task->state = state;
    task->OnStateChanged();
}

void eCmd_task::AppendSummary(EditorText& text) const
{
    static const char* const marks[] = {"S", "H", "C", "F"};
    if (!name.IsEmpty())
        text.Append(Quoted(name.Str())).EndWord();
    // Keeps a state outside the four marks from indexing past them.
    if (state >= 0 && state < 4)
        text.Append(marks[state]).EndWord();
}

void eCmd_task::VisitReferences(eSearch& search)
{
    eCommand::VisitReferences(search);
    // The texts belong to the task, so they are reported through it. The name goes in as a copy,
    // so nothing the search does to that string reaches the task, while the description is passed
    // directly.
    if (eTask* task = Tasks().Find(name)) {
        std::string taskName = task->name.Str();
        search.VisitText(taskName);
        search.VisitText(task->desc);
    }
}

// ---- reinforcement ----------------------------------------------------------------------

void eCmd_reinforcement::Describe()
{
    DDA::eAttributes operations = DDA::EnumValue(kOperations);
    operations.Set(DDA::eAttributes::Saved, operation != Show);
    DDA::PropertyIntAttr("operation", operation, operations);
    // The operation is read first because it decides which field follows: a name for Show and
    // Hide, a score for the other two. A score of 10 is the one that is not saved.
    if (operation == Show || operation == Hide) {
        DDA::eAttributes names = DDA::BrowseAttr(&ListReinforcements, nullptr);
        names.Set(DDA::eAttributes::Saved, !name.empty());
        DDA::PropertyStringAttr("name", name, names);
    } else {
        DDA::PropertyIntAttr("score", score, SavedWhen(score != 10));
    }
}

void eCmd_reinforcement::Execute(eScriptContext&)
{
    eReinforcements& list = Reinforcements();
    // ScoreAdd and ScoreTotal ignore the name, as Show and Hide ignore the score. An operation
    // outside the four does nothing.
    switch (operation) {
    case Show: list.SetShown(name, true); break;
    case Hide: list.SetShown(name, false); break;
    case ScoreAdd: list.AddScore(score); break;
    case ScoreTotal: list.SetScoreTotal(score); break;
    default: break;
    }
}

void eCmd_reinforcement::AppendSummary(EditorText& text) const
{
    switch (operation) {
    case Show: text.Append("S " + name).EndWord(); break;
    case Hide: text.Append("H " + name).EndWord(); break;
    case ScoreAdd: text.Append("C+= " + std::to_string(score)).EndWord(); break;
    case ScoreTotal: text.Append("T = " + std::to_string(score)).EndWord(); break;
    default: break;
    }
}

// ---- store_units and load_units ---------------------------------------------------------

void eCmd_store_units::Describe()
{
    eGameEntityCommand::Describe();
    DDA::PropertyTagAttr("slot_name", slot, SavedWhen(!slot.IsEmpty()));
}

void eCmd_store_units::Execute(eScriptContext& context)
{
    // Units are neither stored nor loaded in a network game; the load command has the same test.
    if (Scene::IsNetworkGame())
        return;
    Scene::eCarryOverStorage* storage = Scene::CarryOverStorage();
    if (!storage)
        return;
    // The storage takes a list of the base type, so each selected entity is converted while the
    // list is built. An empty selection still reaches Store, as an empty list under the slot.
    std::vector<eEntity*> entities;
    for (eGameEntity* entity : selector.SelectEntities(&context))
        entities.push_back(static_cast<eEntity*>(entity));
    storage->Store(slot, entities);
}

void eCmd_store_units::AppendSummary(EditorText& text) const
{
    eGameEntityCommand::AppendSummary(text);
    if (!slot.IsEmpty())
        text.Append(slot.Str()).EndWord();
}

void eCmd_load_units::Describe()
{
    DDA::PropertyTagAttr("slot_name", slot, SavedWhen(!slot.IsEmpty()));
}

void eCmd_load_units::Execute(eScriptContext&)
{
    if (Scene::IsNetworkGame())
        return;
    // The slot name is the only link to the command that stored the units, so both must use the
    // same one. Without a storage nothing happens.
    if (Scene::eCarryOverStorage* storage = Scene::CarryOverStorage())
        storage->Load(slot);
}

void eCmd_load_units::AppendSummary(EditorText& text) const
{
    if (!slot.IsEmpty())
        text.Append(slot.Str()).EndWord();
}

// ---- registration -------------------------------------------------------------------------

namespace {

// Each record pairs the name of a command with the function that makes it. They live at namespace
// level so that they outlast the registering call.
eCommandRecord g_gameover{"gameover", &MakeCommand<eCmd_gameover>};
eCommandRecord g_gamestatus{"gamestatus", &MakeCommand<eCmd_gamestatus>};
eCommandRecord g_timer{"timer", &MakeCommand<eCmd_timer>};
eCommandRecord g_objectiveProgress{"objective_progress", &MakeCommand<eCmd_objective_progress>};
eCommandRecord g_task{"task", &MakeCommand<eCmd_task>};
eCommandRecord g_reinforcement{"reinforcement", &MakeCommand<eCmd_reinforcement>};
// This command has its class in a header of its own and is only registered here.
eCommandRecord g_gameSpeed{"game_speed", &MakeCommand<eCmd_game_speed>};
eCommandRecord g_storeUnits{"store_units", &MakeCommand<eCmd_store_units>};
eCommandRecord g_loadUnits{"load_units", &MakeCommand<eCmd_load_units>};

} // namespace

// A new command needs a record above and a line here.
void RegisterGameFlowCommands()
{
    RegisterCommand(g_gameover);
    RegisterCommand(g_gamestatus);
    RegisterCommand(g_timer);
    RegisterCommand(g_objectiveProgress);
    RegisterCommand(g_task);
    RegisterCommand(g_reinforcement);
    RegisterCommand(g_gameSpeed);
    RegisterCommand(g_storeUnits);
    RegisterCommand(g_loadUnits);
}

} // namespace Helper
