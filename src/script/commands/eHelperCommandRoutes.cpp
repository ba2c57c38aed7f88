/*
 * Implements the script commands that build, change and dissolve squads and that send actors or
 * squads along waypoint routes. Squad commands find their squad through ResolveSquad, from a name
 * or else from the script context, while Actors turns a selector into a list of actors. The
 * waypoint command picks actors or a squad and passes them to ForActor or ForSquad; MakeSquad
 * starts actors singly, groups them and then starts the group. Lists of actors are held as soft
 * links where an action may remove a later one. RegisterRouteCommands makes all of them known.
 */
#include "script/commands/eHelperCommandRoutes.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "data/eDDAAttributeBuilders.h"
#include "data/eDDABinders.h"
#include "data/eDDAServer.h"
#include "entity/eEntityInactive.h"
#include "scene/eScenePlayers.h"
#include "script/commands/eCmdRtFunction.h"
#include "script/commands/eEditorText.h"
#include "script/commands/eHelperCommandActor.h"
#include "script/commands/eScriptContext.h"
#include "script/mission/eHelperSearch.h"
#include "script/mission/eHelperThreadStatement.h"
#include "units/actor/eActor.h"
#include "units/actor/eSquad.h"
#include "units/actor/eWaypointIterator.h"
#include "units/chassis/eChassis.h"
#include "units/eBrain.h"

#include <algorithm>
#include <vector>

namespace Helper {

namespace {

// Used throughout to keep a property that still has its default out of the saved data.
DDA::eAttributes SavedWhen(bool saved)
{
    return DDA::eAttributes(DDA::eAttributes::Saved, saved);
}

// The cast drops null entries and entities that are not actors. The result holds plain pointers,
// so a caller whose actions may destroy actors wraps them in soft links first.
std::vector<eActor*> Actors(eSelector& selector, eScriptContext* context)
{
    std::vector<eActor*> list;
    for (eEntity* entity : selector.SelectActors(context))
        if (eActor* actor = dynamic_cast<eActor*>(entity))
            list.push_back(actor);
    return list;
}

// Every member active, then the route from the waypoint.
void StartSquad(Actor::eSquad& squad, const eRemapableId& waypoint)
{
    for (const Actor::eSquad::eMember& member : squad.members)
        SetEntityInactive(member.actor, false);
    squad.SetWaypoint(waypoint.Str());
}

} // namespace

// An explicit name settles the matter: if no squad bears it, the context is not tried as a
// substitute. Without a name the context's squad comes first, then the squad of the context's
// actor. The result may be null, and callers have to test it.
Actor::eSquad* ResolveSquad(const eTag& name, const eScriptContext& context)
{
    if (!name.IsEmpty())
        return Actor::eSquad::FindByName(name);
    if (context.squad)
        return context.squad;
    return context.actor ? Actor::eSquad::OfActor(*context.actor) : nullptr;
}

// ---- squad_to_waypoint

void eCmd_squad_to_waypoint::Describe()
{
    DDA::PropertyTagAttr("squad", squad, SavedWhen(!squad.IsEmpty()));
    DDA::PropertyTagAttr("waypoint", waypoint, SavedWhen(!waypoint.IsEmpty()));
}

void eCmd_squad_to_waypoint::Execute(eScriptContext& context)
{
    // An unresolved squad makes the command do nothing, without a warning.
    if (Actor::eSquad* found = ResolveSquad(squad, context))
        StartSquad(*found, waypoint);
}

void eCmd_squad_to_waypoint::AppendSummary(EditorText& text) const
{
    if (!squad.IsEmpty())
        text.Append(squad.Str());
    text.Append(waypoint.Str());
}

void eCmd_squad_to_waypoint::VisitReferences(eSearch& search)
{
    eCommand::VisitReferences(search);
    search.VisitSquad(squad);
    search.VisitWaypoint(waypoint);
}

// ---- squad_create

eCmd_squad_create::eCmd_squad_create()
{
    selector.Init(eSelector::KindActors, SourceStandart);
    // Offered the "waypoint" source too: in a waypoint's statements the
    // arriving unit or squad is what a squad is made of.
    selector.offeredSources |= 1u << 3;
}

void eCmd_squad_create::Describe()
{
    DDA::PropertyServerAttr("selector", selector, DDA::eAttributes());
    DDA::PropertyTagAttr("name", name, SavedWhen(!name.IsEmpty()));
}

void eCmd_squad_create::Execute(eScriptContext&)
{
    const std::vector<eActor*> listed = Actors(selector, nullptr);
    // Besides skipping needless work, this makes sure that players.front() below has an element to
    // read.
    if (listed.empty())
        return;
    // Gathers each owner once, in order of first appearance: owners 2, 2, 5 give the list 2, 5. It
    // stops growing at 64 entries.
    std::vector<uint8_t> players;
    for (eActor* actor : listed)
        if (std::find(players.begin(), players.end(), actor->GetPlayer()) == players.end() && players.size() < 64)
            players.push_back(actor->GetPlayer());
    // The name counts only when all the actors belong to one player other than the local one.
    // Owners 2 and 5 therefore give two squads, and the name is not applied.
    if (players.size() >= 2 || players.front() == Scene::GetCurrentPlayer()) {
        // The local player's units and mixed sides: one unnamed squad a side.
        for (uint8_t player : players) {
            Actor::eSquad* squad = Actor::eSquad::CreateRegistered();
            for (eActor* actor : listed)
                if (actor->GetPlayer() == player && Actor::eSquad::IsEligibleMember(actor))
                    squad->AddMember(*actor);
        }
        return;
    }
    // A squad already bearing the name is extended rather than replaced. An empty name leads to a
    // new squad on every run.
    Actor::eSquad* squad = name.IsEmpty() ? nullptr : Actor::eSquad::FindByName(name);
    if (!squad) {
        squad = Actor::eSquad::CreateRegistered();
        squad->name = name;
    }
    for (eActor* actor : listed)
        if (Actor::eSquad::IsEligibleMember(actor))
            squad->AddMember(*actor);
}

void eCmd_squad_create::AppendSummary(EditorText& text) const
{
    selector.AppendSummary(text);
    if (!name.IsEmpty())
        text.Append(name.Str());
}

void eCmd_squad_create::VisitReferences(eSearch& search)
{
    eCommand::VisitReferences(search);
    selector.VisitReferences(search);
    search.VisitSquad(name);
}

// ---- squad_state

namespace {
// The value -1 means "leave as it is" and is what Execute tests; 0 and 1 are real settings.
const DDA::eEnumName kGuardNames[] = {{"-", -1}, {"off", 0}, {"on", 1}, {nullptr, 0}};
// In the editor's order; "none" leaves the setting as it is.
const DDA::eEnumName kMovementModes[] = {{"slow", 0},  {"normal", 1}, {"fast", 2}, {"walk", 3},  {"bow", 4},
                                         {"assault", 5}, {"spot", 7},  {"sneak", 6}, {"none", -1}, {nullptr, 0}};
const DDA::eEnumName kMovementTypes[] = {{"normal", 0}, {"crawl", 1}, {"squat", 2},
                                         {"swim", 3},   {"none", -1}, {nullptr, 0}};
} // namespace

// All three settings use -1 for "no change", so each is saved only when it differs from that.
void eCmd_squad_state::Describe()
{
    DDA::PropertyTagAttr("squad", squad, SavedWhen(!squad.IsEmpty()));
    const DDA::eAttributes guardSaved(DDA::eAttributes::Saved, guard != -1);
    DDA::PropertyEnumTable("guard", guard, kGuardNames, &guardSaved);
    if (DDA::eSectionScope section{"movement"}) {
        const DDA::eAttributes modeSaved(DDA::eAttributes::Saved, movementMode != -1);
        DDA::PropertyEnumTable("mode", movementMode, kMovementModes, &modeSaved);
        const DDA::eAttributes typeSaved(DDA::eAttributes::Saved, movementType != -1);
        DDA::PropertyEnumTable("type", movementType, kMovementTypes, &typeSaved);
    }
}

void eCmd_squad_state::Execute(eScriptContext& context)
{
    Actor::eSquad* found = ResolveSquad(squad, context);
    if (!found)
        return;
    // The brains' calls may change the members: links taken first.
    std::vector<SoftLink<eActor>> links;
    for (const Actor::eSquad::eMember& member : found->members)
        links.emplace_back(member.actor);
    // Membership is tested again for each link, since the call for one member may have removed
    // another. Guard 1 becomes move mode 2, and guard 0 becomes move mode 0.
    if (guard != -1)
        for (const SoftLink<eActor>& link : links)
            if (eActor* member = link.Get(); member && found->IsMember(member))
                if (Actor::eBrain* brain = member->GetBrain())
                    brain->SetMoveMode(guard == 1 ? 2 : 0);
    if (movementType == -1 && movementMode == -1)
        return;
    // Goes through the same links afresh, so a member lost during the guard pass is skipped here
    // too, as is one without a brain.
    for (const SoftLink<eActor>& link : links) {
        eActor* member = link.Get();
        Actor::eBrain* brain = member && found->IsMember(member) ? member->GetBrain() : nullptr;
        if (!brain)
            continue;
        // Brain and chassis each keep the setting, so both are told the same value; changing one
        // alone would let them disagree.
        if (movementType != -1) {
            brain->SetMode(Actor::eBrain::kModeAShift, movementType);
            member->GetChassis().SetMovementType(movementType);
        }
        if (movementMode != -1) {
            brain->SetMode(Actor::eBrain::kModeBShift, movementMode);
            member->GetChassis().SetMovementMode(movementMode);
        }
    }
}

// Shows the squad's name and the guard setting only: guard 1 gives "G+", 0 gives "G-" and -1 gives
// nothing.
void eCmd_squad_state::AppendSummary(EditorText& text) const
{
    if (!squad.IsEmpty())
        text.Append(squad.Str()).EndWord();
    if (guard != -1)
        text.Append(guard == 1 ? "G+" : "G-");
}

void eCmd_squad_state::VisitReferences(eSearch& search)
{
    eCommand::VisitReferences(search);
    search.VisitSquad(squad);
}

// ---- squad

namespace {
// Serves both the property binding and the summary, which prints the matching name from here. The
// null name at the end is what stops the summary's loop.
const DDA::eEnumName kSquadOperations[] = {
    {"assign", eCmd_squad::Assign},
    {"add", eCmd_squad::Add},
    {"dismiss", eCmd_squad::Dismiss},
    {"commander_set", eCmd_squad::CommanderSet},
    {"commander_drop", eCmd_squad::CommanderDrop},
    {"drop_task", eCmd_squad::DropTask},
    {"drop_name", eCmd_squad::DropName},
    {"return_to_user", eCmd_squad::ReturnToUser},
    {"exclude", eCmd_squad::Exclude},
    {nullptr, 0},
};

// Describe, Execute and VisitReferences all ask this, which keeps them in agreement. A new
// operation that reads the selected actors has to be added here, or its list will be empty.
bool UsesSelector(int operation)
{
    return operation == eCmd_squad::Assign || operation == eCmd_squad::Add || operation == eCmd_squad::CommanderSet ||
           operation == eCmd_squad::ReturnToUser || operation == eCmd_squad::Exclude;
}
} // namespace

eCmd_squad::eCmd_squad()
{
    selector.Init(eSelector::KindActors, SourceStandart);
    // Offered the "waypoint" source too: in a waypoint's statements the
    // arriving unit or squad is what a squad is made of.
    selector.offeredSources |= 1u << 3;
}

void eCmd_squad::Describe()
{
    DDA::PropertyEnumTable("operation", operation, kSquadOperations);
    DDA::PropertyTagAttr("name", name, SavedWhen(!name.IsEmpty()));
    // Depends on the operation bound just above, so the order of these properties matters.
    if (UsesSelector(operation))
        DDA::PropertyServerAttr("selector", selector, DDA::eAttributes());
}

void eCmd_squad::Execute(eScriptContext& context)
{
    Actor::eSquad* squad = ResolveSquad(name, context);
    // The operations up to DropName use the squad pointer below without testing it, so they end
    // here when there is none. ReturnToUser and Exclude work from the actors alone and go on. This
    // rests on the order of the enum, which a new operation has to respect.
    if (!squad && operation <= DropName)
        return;
    // The selection is made before the squad is touched, so Assign may pick actors by a membership
    // it is about to clear.
    const std::vector<eActor*> listed = UsesSelector(operation) ? Actors(selector, &context) : std::vector<eActor*>();
    switch (operation) {
    // Clears the squad and then runs on into Add. For a squad of A and B with C selected, assign
    // leaves C, while add leaves A, B and C.
    case Assign:
        squad->RemoveAllMembers();
        [[fallthrough]];
    case Add:
        for (eActor* actor : listed)
            squad->AddMember(*actor);
        break;
    case Dismiss:
        // The stop comes first, while the squad still has its members.
        squad->Stop();
        squad->RemoveAllMembers();
        break;
    case CommanderSet: {
        // The first selected actor leads, or else the squad's first member. With neither, the
        // commander stays unchanged; clearing it is left to CommanderDrop.
        eActor* leader = !listed.empty() ? listed.front() : squad->members.empty() ? nullptr : squad->members.front().actor;
        if (leader)
            squad->SetCommander(leader);
        break;
    }
    case CommanderDrop: squad->SetCommander(nullptr); break;
    case DropTask: squad->Stop(); break;
    case DropName: squad->name = eTag(); break;
    case ReturnToUser: {
        // Looked up once for the whole list. A negative index means there is no such flag, and
        // setting it is then skipped.
        const int select = eActor::FindAbleFlag(eTag("select"));
        for (eActor* actor : listed) {
            if (select >= 0)
                actor->SetAbleFlag(select, true);
            // Asked again for every actor, because the addition before may have filled the squad.
            // With one slot left and two actors, the first takes it, and the second fails the size
            // test if the same squad is found.
            Actor::eSquad* user = Actor::eSquad::FindPlayerSquad(actor->GetPlayer());
            if (user && user->members.size() < kUserSquadSize) {
                user->AddMember(*actor);
            } else {
                Actor::eSquad* made = Actor::eSquad::CreateRegistered();
                made->SetCommander(actor);
            }
        }
        break;
    }
    // Each actor leaves the squad it is in, whichever that is; the squad resolved from the name
    // plays no part.
    case Exclude:
        for (eActor* actor : listed)
            if (Actor::eSquad* own = Actor::eSquad::OfActor(*actor))
                own->RemoveMember(*actor);
        break;
    default: break;
    }
}

void eCmd_squad::AppendSummary(EditorText& text) const
{
    for (const DDA::eEnumName* entry = kSquadOperations; entry->name; ++entry)
        if (entry->value == operation)
            text.Append(entry->name).EndWord();
    if (!name.IsEmpty())
        text.Append(name.Str());
}

void eCmd_squad::VisitReferences(eSearch& search)
{
    eCommand::VisitReferences(search);
    search.VisitSquad(name);
    // The selector is visited only when the operation uses it, so a selection left over from
    // another operation is not reported.
    if (UsesSelector(operation))
        selector.VisitReferences(search);
}

// ---- squad_dismiss

void eCmd_squad_dismiss::Describe()
{
    DDA::PropertyTagAttr("squad", squad, SavedWhen(!squad.IsEmpty()));
}

void eCmd_squad_dismiss::Execute(eScriptContext& context)
{
    // The route goes with the members: a waypoint's statements that dismiss
    // their own squad leave nothing for the squad's step to go on with.
    if (Actor::eSquad* found = ResolveSquad(squad, context))
        found->Dissolve();
}

// Without a name the summary stays empty, since the squad is then known only when the command
// runs.
void eCmd_squad_dismiss::AppendSummary(EditorText& text) const
{
    if (!squad.IsEmpty())
        text.Append(squad.Str());
}

void eCmd_squad_dismiss::VisitReferences(eSearch& search)
{
    eCommand::VisitReferences(search);
    search.VisitSquad(squad);
}

// ---- waypoint

namespace Waypoint {

// Within this namespace eSelector is the waypoint command's own selector, which holds a plain
// entity selector in its entities member beside a squad name. The type is bound first because it
// decides which of the two follows.
void eSelector::Describe()
{
    static const char* const types[] = {"actor", "squad", nullptr};
    DDA::PropertyIntAttr("type", type, DDA::EnumValue(types));
    if (offerCurrent) {
        // The flag travels through a bool so that it can be bound by name, then goes back into its
        // bit with the other flags untouched. Where the choice is not offered, the bit stays as it
        // was.
        bool useCurrent = (flags & UseCurrent) != 0;
        DDA::PropertyBool("use_current", useCurrent);
        flags = useCurrent ? (flags | UseCurrent) : (flags & ~UseCurrent);
    }
    if (type == TypeActor)
        DDA::PropertyServerAttr("selector", entities, DDA::eAttributes());
    else
        DDA::PropertyTagAttr("squad", squad, SavedWhen(!squad.IsEmpty()));
}

} // namespace Waypoint

eCmd_waypoint::eCmd_waypoint()
{
    who.entities.Init(eSelector::KindActors, SourceStandart);
}

// In waypoint mode the command is made to act on the unit or squad that the context carries. The
// bit is set whenever Bind runs in that mode, whatever was stored before.
void eCmd_waypoint::Bind()
{
    if (GetMode() == Thread::ModeWaypoint)
        who.flags |= Waypoint::eSelector::UseCurrent;
}

void eCmd_waypoint::Describe()
{
    // This local server and the one for the action only give a nested section its name. They hold
    // references into the command and live on the stack for the length of this call.
    struct eWho : DDA::eServer
    {
        explicit eWho(Waypoint::eSelector& owner) : who(owner) {}
        const char* GetClassName() const override { return "who"; }
        void Describe() override { who.Describe(); }
        Waypoint::eSelector& who;
    } whoSection(who);
    // The "who" section has to be bound before the action, whose Start branch reads who.type to
    // decide which properties exist.
    DDA::PropertyServerAttr("who", whoSection, DDA::eAttributes());
    struct eAction : DDA::eServer
    {
        explicit eAction(eCmd_waypoint& owner) : command(owner) {}
        const char* GetClassName() const override { return "action"; }
        void Describe() override
        {
            eCmd_waypoint& c = command;
            static const char* const types[] = {"start", "suspend", "resume", nullptr};
            DDA::PropertyIntAttr("type", c.type, DDA::EnumValue(types));
            if (c.type == Start) {
                DDA::PropertyTagAttr("waypoint", c.waypoint, SavedWhen(!c.waypoint.IsEmpty()));
                // Cloning, squad making and the approach make sense for single actors only, so a
                // squad selection binds just the waypoint.
                if (c.who.type == Waypoint::eSelector::TypeActor) {
                    DDA::PropertyBool("clone", c.clone);
                    DDA::PropertyBool("make_squad", c.makeSquad);
                    DDA::PropertyTagAttr("name_squad", c.squadName, SavedWhen(!c.squadName.IsEmpty()));
                    DDA::PropertyTagAttr("copy_squad", c.copySquad, SavedWhen(!c.copySquad.IsEmpty()));
                    DDA::eAttributes attributes = DDA::EnumValue(kApproachNames);
                    attributes.Set(DDA::eAttributes::Saved, c.approach != 0);
                    DDA::PropertyIntAttr("approach", c.approach, attributes);
                }
            } else if (c.type == Resume) {
                // "-" for none, then the directions.
                static const DDA::eEnumName directions[] = {{"-", -1}, {"forward", 0}, {"backward", 1}, {nullptr, 0}};
                DDA::eAttributes attributes(DDA::eAttributes::Saved, c.direction != -1);
                DDA::PropertyEnumTable("direction", c.direction, directions, &attributes);
            }
        }
        eCmd_waypoint& command;
    } action(*this);
    DDA::PropertyServerAttr("action", action, DDA::eAttributes());
}

// Start does not need the brain here, while suspend and resume do nothing for an actor without
// one.
void eCmd_waypoint::ForActor(eActor& actor)
{
    Actor::eBrain* brain = actor.GetBrain();
    switch (type) {
    case Start: ActorToWaypoint(&actor, waypoint, clone, approach); break;
    case Suspend:
        if (brain)
            brain->Walker().Suspend();
        break;
    case Resume:
        if (!brain)
            break;
        // The walker resumes first and is turned only if a direction is set and differs. With
        // direction 1, a walker at 0 is turned, while one already at 1 just goes on.
        brain->Walker().Resume();
        if (direction != -1 && direction != brain->Walker().direction)
            brain->SetRouteDirection(direction);
        break;
    default: break;
    }
}

void eCmd_waypoint::ForSquad(Actor::eSquad& squad)
{
    switch (type) {
    case Start: StartSquad(squad, waypoint); break;
    // The squad's cursor holds by its hold byte and has no direction to turn.
    case Suspend: squad.waypoint.hold = 1; break;
    case Resume:
        // Only a held squad is sent on again, so resuming one that is already under way does not
        // repeat MoveToWaypoint.
        if (squad.waypoint.hold) {
            squad.waypoint.hold = 0;
            squad.MoveToWaypoint();
        }
        break;
    default: break;
    }
}

// Runs only for a start on actors with makeSquad set. It starts each actor by itself, then finds
// or makes their squad, and last sends that squad along the route.
void eCmd_waypoint::MakeSquad(eScriptContext& context)
{
    std::vector<eActor*> started;
    std::vector<eActor*> asked;
    // The current actor stands in for the selection. If the context has none, the selector is used
    // even though the flag is set.
    if ((who.flags & Waypoint::eSelector::UseCurrent) && context.actor)
        asked.push_back(context.actor);
    else
        asked = Actors(who.entities, nullptr);
    for (eActor* actor : asked) {
        eActor* walker = actor;
        // Cloning is asked for here only; ActorToWaypoint gets false, so one run does not clone
        // twice. An actor joins the list only when both calls succeed.
        if (PrepareActorForWaypoint(waypoint, clone, nullptr, walker) &&
            ActorToWaypoint(walker, waypoint, false, approach))
            started.push_back(walker);
    }
    // A squad that the started actors already share is reused, and a new one is made only when
    // none is found.
    Actor::eSquad* squad = Actor::eSquad::FindCommonSquad(started, false, 2);
    if (!squad) {
        // Also true for an empty list, so neither a run in which nobody started nor one without an
        // eligible actor registers a squad.
        if (std::none_of(started.begin(), started.end(), &Actor::eSquad::IsEligibleMember))
            return;
        squad = Actor::eSquad::CreateRegistered();
        for (eActor* actor : started)
            if (Actor::eSquad::IsEligibleMember(actor))
                squad->AddMember(*actor);
    }
    // Applied to a reused squad as well, so an empty squadName leaves that squad without a name.
    squad->name = squadName;
    // Copies five settings from the model, but neither its members nor its route. Without a model
    // the squad keeps the values it has.
    if (Actor::eSquad* model = copySquad.IsEmpty() ? nullptr : Actor::eSquad::FindByName(copySquad)) {
        squad->autoPlacer = model->autoPlacer;
        squad->distanceMin = model->distanceMin;
        squad->distanceMax = model->distanceMax;
        squad->radius = model->radius;
        squad->commanderAhead = model->commanderAhead;
    }
    // The type is Start whenever this is reached, so this activates the members and sets the
    // route, after the name and settings are in place.
    ForSquad(*squad);
}

void eCmd_waypoint::Execute(eScriptContext& context)
{
    const bool current = (who.flags & Waypoint::eSelector::UseCurrent) != 0;
    if (who.type == Waypoint::eSelector::TypeActor) {
        if (type == Start && makeSquad) {
            MakeSquad(context);
            return;
        }
        // With no actor in the context, the command falls through to the selector below instead of
        // doing nothing.
        if (current && context.actor) {
            ForActor(*context.actor);
            return;
        }
        // Soft links: an action may destroy a later unit of the list.
        std::vector<SoftLink<eActor>> list;
        for (eActor* actor : Actors(who.entities, nullptr))
            list.emplace_back(actor);
        for (const SoftLink<eActor>& link : list)
            if (eActor* actor = link.Get())
                ForActor(*actor);
        return;
    }
    // Here too the context wins only if it holds a squad; otherwise the stored name is looked up.
    Actor::eSquad* squad = current && context.squad ? context.squad : Actor::eSquad::FindByName(who.squad);
    if (!squad) {
        Core::LogWarning("eHelperWaypointSelector", 41, Core::format("Squad \"%s\" not found") % who.squad.Str());
        return;
    }
    ForSquad(*squad);
}

// Starting the current actor at waypoint "7" with cloning and approach 2 gives "current", "W7",
// "C" and "At".
void eCmd_waypoint::AppendSummary(EditorText& text) const
{
    if (who.type == Waypoint::eSelector::TypeActor) {
        if (who.flags & Waypoint::eSelector::UseCurrent)
            text.Append("current");
        else
            who.entities.AppendSummary(text);
    } else {
        text.Append(who.flags & Waypoint::eSelector::UseCurrent ? std::string("current squad") : who.squad.Str());
    }
    switch (type) {
    case Start: {
        text.Append("W" + waypoint.Str());
        if (clone)
            text.Append("C");
        // The fifth approach shows its turn as the third does.
        static const char* const marks[] = {"", "Af", "At", "At+r", "As", "As+r"};
        // The bounds keep the index inside the six marks; approach 0 adds nothing.
        if (approach > 0 && approach <= 5)
            text.Append(marks[approach]);
        break;
    }
    case Suspend: text.Append("U"); break;
    case Resume: text.Append("R"); break;
    default: break;
    }
    // Shown whatever the action type is; -1 adds nothing.
    if (direction == 0)
        text.Append("Forw");
    else if (direction == 1)
        text.Append("Back");
}

// Visits the selector and all three squad names whatever the type, so references stored but not
// used at the moment are reported too.
void eCmd_waypoint::VisitReferences(eSearch& search)
{
    eCommand::VisitReferences(search);
    who.entities.VisitReferences(search);
    search.VisitSquad(who.squad);
    search.VisitSquad(squadName);
    search.VisitSquad(copySquad);
    search.VisitWaypoint(waypoint);
}

namespace {
eCommandRecord g_squadToWaypoint{"squad_to_waypoint", &MakeCommand<eCmd_squad_to_waypoint>};
eCommandRecord g_squadCreate{"squad_create", &MakeCommand<eCmd_squad_create>};
eCommandRecord g_squadDismiss{"squad_dismiss", &MakeCommand<eCmd_squad_dismiss>};
eCommandRecord g_squadState{"squad_state", &MakeCommand<eCmd_squad_state>};
eCommandRecord g_squad{"squad", &MakeCommand<eCmd_squad>};
eCommandRecord g_waypoint{"waypoint", &MakeCommand<eCmd_waypoint>};
} // namespace

// Also registers the entity and actor route commands, so a single call covers those groups along
// with the six records above.
void RegisterRouteCommands()
{
    RegisterEntityCommands();
    RegisterActorRouteCommands();
    RegisterCommand(g_squadToWaypoint);
    RegisterCommand(g_squadCreate);
    RegisterCommand(g_squadDismiss);
    RegisterCommand(g_squadState);
    RegisterCommand(g_squad);
    RegisterCommand(g_waypoint);
}

} // namespace Helper
