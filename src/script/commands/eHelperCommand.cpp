/*
 * Builds captions for mission commands, narrows a command's selection down to the targets it may
 * act on, and keeps the registry that makes commands by name. For a command with a selector,
 * Execute resolves the list and passes what is still there to ExecuteForEntity; the actor version
 * turns away non-actors and the dead, applies the drop flags and then calls ExecuteForActor. The
 * registry is a linked list of records owned by their callers. CreateCommand must set the mode
 * before it binds, because the selector takes its defaults from kind and mode.
 */
#include "script/commands/eHelperCommand.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eSoftLink.h"
#include "data/eDDAAttributeBuilders.h"
#include "data/eDDABinders.h"
#include "data/eDDAContext.h"
#include "data/eDDAString.h"
#include "data/eSDLLexer.h"
#include "data/eSDLReader.h"
#include "data/eSDLText.h"
#include "ai/humans/eHuman.h"
#include "entity/eGameEntity.h"
#include "script/commands/eEditorText.h"
#include "script/commands/eScriptContext.h"
#include "script/mission/eHelperSearch.h"
#include "units/actor/eActor.h"
#include "units/eBrain.h"
#include "units/eBrainState.h"
#include "units/extenders/eVitalityExtender.h"
#include "units/sensing/eActorSensor.h"
#include "units/weapons/eWeaponry.h"

#include <algorithm>
#include <vector>

namespace Helper {

void eCommand::GetText(DDA::eString& text) const
{
    text.Assign(Caption().c_str());
}

std::string eCommand::Caption() const
{
    EditorText text;
    AppendSummary(text);
    return text.Text();
}

// The search gets a local copy of the name, so nothing it does to the string reaches the command.
void eCommand::VisitReferences(eSearch& search)
{
    std::string name = GetName();
    search.VisitName(name);
}

// ---- game-entity commands ---------------------------------------------------

eGameEntityCommand::eGameEntityCommand()
{
    selector.Init(eSelector::KindEntities, 1);
}

void eGameEntityCommand::Describe()
{
    DDA::PropertyServerAttr("selector", selector, DDA::eAttributes());
}

// Not done in the constructor: there the virtual GetKind would still answer for this base class,
// even in an actor command, and the mode would not be set yet.
void eGameEntityCommand::Bind()
{
    selector.TakeDefaultsFrom(GetKind(), GetMode());
}

void eGameEntityCommand::AppendSummary(EditorText& text) const
{
    selector.AppendSummary(text);
}

void eGameEntityCommand::VisitReferences(eSearch& search)
{
    eCommand::VisitReferences(search);
    selector.VisitReferences(search);
}

void eGameEntityCommand::Execute(eScriptContext& context)
{
    // The command's own copy, as soft links: a target's action may run
    // further commands that select again, or destroy a later target.
    std::vector<SoftLink<eGameEntity>> targets;
    for (eGameEntity* entity : selector.SelectEntities(&context))
        targets.emplace_back(entity);
    for (const SoftLink<eGameEntity>& link : targets) {
        eGameEntity* entity = link.Get();
        if (!entity)
            continue;
        eActor* actor = dynamic_cast<eActor*>(entity);
        if (actor && selector.ignoreCapturedByUser && actor->HasActorFlag(eActor::FlagCapturedByUser))
            continue;
        // Filled anew for each entity, so changes made by one action do not leak into the next,
        // and the position is the one the entity has when its turn comes.
        eEntityTarget target;
        target.entity = entity;
        target.actor = actor;
        target.x = entity->GetPosition().x;
        target.y = entity->GetPosition().y;
        ExecuteForEntity(target);
    }
}

// ---- actor commands ---------------------------------------------------------

void eActorCommand::Describe()
{
    eGameEntityCommand::Describe();
    // A set of named flags, written as the names of the set ones.
    static const char* const names[] = {"orders", "sensor", "senseless"};
    std::string text;
    // Bit order follows the names table: dropFlags 5 (1 + 4) is written as "orders senseless".
    for (int bit = 0; bit < 3; ++bit)
        if (dropFlags & (1 << bit))
            text += (text.empty() ? "" : " ") + std::string(names[bit]);
    const DDA::eAttributes attributes = DDA::TextAttributes(!text.empty());
    if (!DDA::CustomPropertyString("drop", text, &attributes))
        return;
    const std::string value = DDA::ReadString();
    // The text replaces the old set, so an empty value clears all flags. Unknown words are
    // ignored.
    dropFlags = 0;
    size_t at = 0;
    while (at < value.size()) {
        // A missing separator gives npos, which min cuts to the text's end. For "orders|sensor"
        // the words end at 6 and 13, the next start of 14 stops the loop, and dropFlags is 3.
        // Doubled separators give an empty word that matches no name.
        const size_t end = std::min(value.find_first_of(" ,|", at), value.size());
        const std::string word = value.substr(at, end - at);
        for (int bit = 0; bit < 3; ++bit)
            if (SDL::EqualsNoCase(word.c_str(), names[bit]))
                dropFlags = uint8_t(dropFlags | (1 << bit));
        at = end + 1;
    }
}

namespace {

// An actor without a brain still has its weaponry places reset.
void ResetOrders(eActor& actor)
{
    if (Actor::eBrain* brain = actor.GetBrain()) {
        brain->Reset(263);
        if (Actor::eBrainState* root = brain->GetRootState())
            root->EndActiveChild();
    }
    actor.GetWeaponry().ResetPlaces();
}

void WakeSenseless(eActor& actor)
{
    if (!dynamic_cast<eHuman*>(&actor))
        return;
    Actor::eVitalityExtender* vitality = Actor::eVitalityExtender::OfEntity(&actor);
    if (vitality && vitality->IsSenseless())
        vitality->SetSenseless(false, false);
}

} // namespace

void eActorCommand::ExecuteForEntity(eEntityTarget& target)
{
    if (!target.actor) {
        Core::LogWarning("eHelperCommandActor", 254,
                         Core::format("Can't execute actor command \"%1%\" for entity %2%") % GetName() %
                             eEntity::GetDebugName(target.entity));
        return;
    }
    if (Entity::IsDead(target.actor, false)) {
        Core::LogWarning("eHelperCommandActor", 259,
                         Core::format("Can't execute command \"%1%\" for dead actor %2%") % GetName() %
                             eEntity::GetDebugName(target.actor));
        return;
    }
    // The drops come before the command's own action; resetting the brain afterwards would hit
    // what ExecuteForActor has just set up.
    if (dropFlags & DropOrders)
        ResetOrders(*target.actor);
    if (dropFlags & DropSensor)
        target.actor->GetSensor().ClearSubjects();
    if (dropFlags & DropSenseless)
        WakeSenseless(*target.actor);
    ExecuteForActor(target);
}

// ---- registry ---------------------------------------------------------------

namespace {

// A function-local static is ready at its first use, even when that comes from a static
// initialiser in another source file.
eCommandRecord*& Head()
{
    static eCommandRecord* head = nullptr;
    return head;
}

} // namespace

void RegisterCommand(eCommandRecord& record)
{
    // Walks the pointers to records, not the records, so an empty list needs no case of its own.
    // Duplicates are told by address: two records sharing a name both stay, and lookup finds the
    // earlier one.
    eCommandRecord** link = &Head();
    while (*link) {
        if (*link == &record)
            return;
        link = &(*link)->next;
    }
    record.next = nullptr;
    *link = &record;
}

const eCommandRecord* FindCommandRecord(const char* name)
{
    if (!name)
        return nullptr;
    for (const eCommandRecord* record = Head(); record; record = record->next)
        if (SDL::EqualsNoCase(record->name, name))
            return record;
    return nullptr;
}

const eCommandRecord* FirstCommandRecord()
{
    return Head();
}

eCommand* CreateCommand(const char* name, int mode)
{
    const eCommandRecord* record = FindCommandRecord(name);
    if (!record)
        return nullptr;
    eCommand* command = record->create();
    command->SetMode(mode);
    command->Bind();
    return command;
}

// The leading space lets callers append the result straight to a message.
std::string ReadingLocation()
{
    if (const DDA::eContext* context = DDA::CurrentContext())
        if (eSDLReader* reader = context->Reader())
            return " (" + reader->CurrentLexer().Location() + ")";
    return std::string();
}

// Only the head is cleared. Records keep their old next pointers until RegisterCommand overwrites
// them.
void ResetCommandRegistry()
{
    Head() = nullptr;
}

} // namespace Helper
