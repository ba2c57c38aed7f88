/*
 * Finds or replaces one kind of script reference across triggers, waypoints and functions. Run
 * checks the request, then hands this object to each holder as the visitor, and the holders call
 * back into the Visit methods. Each of those asks Allowed whether the kind and the current scope
 * are wanted, compares with the find value, sets matched, and in a replace overwrites names or ids
 * in place. Describe exposes the same request fields for editing, so they must be filled in before
 * Run.
 */
#include "script/mission/eHelperProcessor.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "data/eDDABinders.h"
#include "data/eText.h"
#include "io/eResourceName.h"
#include "script/mission/eHelperTrigger.h"
#include "script/mission/eHelperWaypoint.h"

#include <algorithm>

namespace Helper::Processor {

namespace {

const DDA::eEnumName kOperations[] = {{"search", Search}, {"replace", Replace}, {nullptr, 0}};
// Lookups go by value, so the order here is free to differ from the enum's. The null name ends the
// table, and AtomName's loop relies on it.
const DDA::eEnumName kAtoms[] = {{"choose...", AtomNone}, {"mids", AtomMids},     {"tag", AtomTag},
                                 {"zone", AtomZone},      {"event", AtomEvent},   {"trigger", AtomTrigger},
                                 {"waypoint", AtomWaypoint}, {"squad", AtomSquad}, {"var", AtomVar},
                                 {"camera", AtomCamera},  {"text", AtomText},     {"command", AtomCommand},
                                 {nullptr, 0}};

void DescribeValue(const char* property, int atom, eAtomValue& value)
{
    switch (atom) {
    case AtomTag: DDA::PropertyTag(property, value.tag); break;
    case AtomZone: DDA::PropertyTag(property, value.zone); break;
    case AtomEvent: DDA::PropertyTag(property, value.event); break;
    case AtomTrigger: DDA::PropertyTag(property, value.trigger); break;
    case AtomWaypoint: DDA::PropertyTag(property, value.waypoint); break;
    case AtomSquad: DDA::PropertyTag(property, value.squad); break;
    case AtomVar: DDA::PropertyTag(property, value.var); break;
    case AtomCamera: DDA::PropertyTag(property, value.camera); break;
    case AtomText: DDA::PropertyString(property, value.text); break;
    case AtomCommand: DDA::PropertyString(property, value.command); break;
    case AtomMids: {
        // The ids as a blank-separated run.
        std::string text;
        // The list {4, 9} becomes "4 9".
        for (int16_t id : value.mids)
            text += (text.empty() ? "" : " ") + std::to_string(id);
        const std::string before = text;
        DDA::PropertyString(property, text);
        // Parsed back only after an edit, so merely showing the property leaves the list
        // untouched. Parsing stops at the first word that is not a number: "4 9 x" gives {4, 9}.
        if (text != before) {
            value.mids.clear();
            const char* p = text.c_str();
            char* end = nullptr;
            for (long id = std::strtol(p, &end, 10); end != p; id = std::strtol(p, &end, 10)) {
                value.mids.push_back(int16_t(id));
                p = end;
            }
        }
        break;
    }
    default: break;
    }
}

} // namespace

const char* AtomName(int atom)
{
    for (const DDA::eEnumName* entry = kAtoms; entry->name; ++entry)
        if (entry->value == atom)
            return entry->name;
    return "choose...";
}

// An empty value counts as not set, and so does any value under AtomNone; Run refuses to start in
// both cases.
bool eAtomValue::IsSet(int atom) const
{
    switch (atom) {
    case AtomMids: return !mids.empty();
    case AtomTag: return !tag.IsEmpty();
    case AtomZone: return !zone.IsEmpty();
    case AtomEvent: return !event.IsEmpty();
    case AtomTrigger: return !trigger.IsEmpty();
    case AtomWaypoint: return !waypoint.IsEmpty();
    case AtomSquad: return !squad.IsEmpty();
    case AtomVar: return !var.IsEmpty();
    case AtomCamera: return !camera.IsEmpty();
    case AtomText: return !text.empty();
    case AtomCommand: return !command.empty();
    default: return false;
    }
}

void eParams::Describe()
{
    DDA::PropertyEnumTable("request", request, kOperations);
    if (DDA::eSectionScope section{"atom"}) {
        // The atom goes before the values because it decides which member of find and replaceWith
        // is shown under them.
        DDA::PropertyEnumTable("", atom, kAtoms);
        DescribeValue("find", atom, find);
        if (request == Replace)
            DescribeValue("replace with", atom, replaceWith);
    }
    DDA::PropertyBool("process_commands", processCommands);
    DDA::PropertyBool("process_terms", processTerms);
}

bool eParams::Allowed(int kind) const
{
    if (kind != atom)
        return false;
    // Only the innermost scope decides, and outside any scope the kind alone does. For condition
    // terms inside a command list the stack is {2, 1}, so processTerms applies and processCommands
    // is not asked.
    const int top = scopes.empty() ? 0 : scopes.back();
    return top == 0 || (top == ScopeTerms && processTerms) || (top == ScopeCommands && processCommands);
}

void eParams::VisitNamed(int kind, eTag& name, const eTag& wanted, const eTag& replacement)
{
    // Empty references are never touched, even if the wanted name were empty too.
    if (name.IsEmpty() || !Allowed(kind) || name != wanted)
        return;
    matched = true;
    // Run does not ask for a replacement name, so an empty one clears the reference.
    if (request == Replace)
        name = replacement;
}

void eParams::NotReplaced(const char* what)
{
    Core::LogWarning("eHelperProcessor", __LINE__, Core::format("Replacing %1% failed: not supported") % what);
}

void eParams::VisitName(std::string& name)
{
    if (!Allowed(AtomCommand) || name != find.command)
        return;
    matched = true;
    if (request == Replace)
        NotReplaced(AtomName(AtomCommand));
}

void eParams::VisitText(std::string& text)
{
    if (!Allowed(AtomText) || text.empty())
        return;
    // The pattern is tried on the stored string first and then on the text that Lang::GetText
    // returns for it, so a search can go by key or by wording.
    if (!IO::MatchWildcard(text, find.text) && !IO::MatchWildcard(Lang::GetText(text.c_str()), find.text))
        return;
    matched = true;
    if (request == Replace)
        NotReplaced(AtomName(AtomText));
}

void eParams::VisitMids(std::vector<uint16_t>& ids)
{
    if (ids.empty() || !Allowed(AtomMids))
        return;
    // A search needs every wanted id in the list, in any order: {3, 5} matches {8, 5, 3} but not
    // {3, 8}.
    if (request == Search) {
        bool all = true;
        for (int16_t id : find.mids)
            all = all && std::find(ids.begin(), ids.end(), uint16_t(id)) != ids.end();
        if (all)
            matched = true;
        return;
    }
    // Replacement works id by id and does not need all of them present. Finding {3, 5} and
    // replacing with {7, 9} turns {5, 3, 8} into {9, 7, 8}. Only the first occurrence of each id
    // is changed, and an empty replacement list removes it.
    for (size_t i = 0; i < find.mids.size(); ++i) {
        auto at = std::find(ids.begin(), ids.end(), uint16_t(find.mids[i]));
        if (at == ids.end())
            continue;
        if (replaceWith.mids.empty())
            ids.erase(at);
        else
            *at = uint16_t(replaceWith.mids[i]);
        matched = true;
    }
}

// True means that the walk took place, not that something was found.
bool eParams::Run()
{
    if (!find.IsSet(atom))
        return false;
    if (atom == AtomMids && request == Replace && !replaceWith.mids.empty() &&
        replaceWith.mids.size() != find.mids.size())
        return false;
    eTriggers& triggers = Triggers();
    for (size_t i = 0; i < triggers.Size(); ++i) {
        triggers.Item(i)->VisitReferences(*this);
        // Cleared after each holder, so a match in one does not carry over to the next.
        matched = false;
    }
    for (const auto& entry : Waypoints().Map()) {
        entry.second->VisitReferences(*this);
        matched = false;
    }
    C_Functions& functions = Functions();
    for (size_t i = 0; i < functions.Size(); ++i) {
        functions.Item(i)->VisitReferences(*this);
        matched = false;
    }
    return true;
}

} // namespace Helper::Processor
