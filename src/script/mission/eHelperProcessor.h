// Find and replace over the mission's script: one kind of reference (an
// atom) looked for, and replaced where asked, in every trigger, waypoint
// and script function. The request is a reflected server, so an editor can
// fill it in, and the visitor the holders hand their references to.
// Command names and texts are found but never replaced. Main thread.
#pragma once

#include "core/eTag.h"
#include "data/eDDAServer.h"
#include "script/mission/eHelperSearch.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Helper::Processor {

enum eOperation : int { Search = 0, Replace = 1 };

enum eAtomType : int {
    AtomNone = -1,
    AtomMids = 0,
    AtomTag = 1,
    AtomZone = 2,
    AtomEvent = 3,
    AtomTrigger = 4,
    AtomWaypoint = 5,
    AtomSquad = 6,
    AtomVar = 7,
    AtomCamera = 8,
    AtomCommand = 9,
    AtomText = 10,
};

struct eAtomValue
{
    std::vector<int16_t> mids;
    eTag tag, zone, event, trigger, waypoint, var, camera, squad;
    std::string text;
    std::string command;

    bool IsSet(int atom) const;
};

class eParams : public DDA::eServer, public eSearch
{
public:
    const char* GetClassName() const override { return "Helper::Processor::eParams"; }
    void Describe() override;

    void VisitZone(eTag& zone) override { VisitNamed(AtomZone, zone, find.zone, replaceWith.zone); }
    void VisitMids(std::vector<uint16_t>& ids) override;
    void VisitTag(eTag& tag) override { VisitNamed(AtomTag, tag, find.tag, replaceWith.tag); }
    void VisitTrigger(eTag& trigger) override { VisitNamed(AtomTrigger, trigger, find.trigger, replaceWith.trigger); }
    void VisitEvent(eTag& event) override { VisitNamed(AtomEvent, event, find.event, replaceWith.event); }
    void VisitWaypoint(eTag& waypoint) override { VisitNamed(AtomWaypoint, waypoint, find.waypoint, replaceWith.waypoint); }
    void VisitSquad(eTag& squad) override { VisitNamed(AtomSquad, squad, find.squad, replaceWith.squad); }
    void VisitVar(eTag& var) override { VisitNamed(AtomVar, var, find.var, replaceWith.var); }
    void VisitCamera(eTag& camera) override { VisitNamed(AtomCamera, camera, find.camera, replaceWith.camera); }
    void VisitName(std::string& name) override;
    void VisitText(std::string& text) override;
    void EnterScope(int scope) override { scopes.push_back(scope); }
    void LeaveScope() override
    {
        if (!scopes.empty())
            scopes.pop_back();
    }

    // False without a find value, or with a mids replacement of another
    // length than the find list (and not empty); nothing is visited then.
    bool Run();
    bool Allowed(int atom) const;

    int request = Search;
    int atom = AtomNone;
    eAtomValue find;
    eAtomValue replaceWith;
    std::vector<int> scopes;
    bool processCommands = true;
    bool processTerms = true;
    bool matched = false;

private:
    void VisitNamed(int kind, eTag& name, const eTag& wanted, const eTag& replacement);
    void NotReplaced(const char* what);
};

// The atom's name ("mids", "tag", ... "command"), or "choose...".
const char* AtomName(int atom);

} // namespace Helper::Processor
