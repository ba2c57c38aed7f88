// The find-and-replace visitor of the mission script.
//
// Every holder of script references (triggers, waypoints, functions,
// conditions, statements, commands, terms, selectors) walks them through
// its VisitReferences with one of these: names by reference, so a visitor
// may replace them in place. A holder passes its registered name (commands
// and terms) to VisitName, and brackets what it holds with one EnterScope
// and one LeaveScope (1 condition terms, 2 command list), so the visitor's
// scope is as it was when the visit ends. Every operation of the base does
// nothing. Main thread, inside an editor request.
#pragma once

#include "core/eTag.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Helper {

class eSearch
{
public:
    enum eScope : int { ScopeTerms = 1, ScopeCommands = 2 };

    virtual ~eSearch() = default;
    virtual void VisitZone(eTag& zone) { (void)zone; }
    virtual void VisitMids(std::vector<uint16_t>& ids) { (void)ids; }
    virtual void VisitTag(eTag& tag) { (void)tag; }
    virtual void VisitTrigger(eTag& trigger) { (void)trigger; }
    virtual void VisitEvent(eTag& event) { (void)event; }
    virtual void VisitWaypoint(eTag& waypoint) { (void)waypoint; }
    virtual void VisitSquad(eTag& squad) { (void)squad; }
    virtual void VisitVar(eTag& var) { (void)var; }
    virtual void VisitCamera(eTag& camera) { (void)camera; }
    virtual void VisitName(std::string& name) { (void)name; }
    virtual void VisitText(std::string& text) { (void)text; }
    virtual void EnterScope(int scope) { (void)scope; }
    virtual void LeaveScope() {}
};

// Enters a scope on construction and leaves it however the visit ends.
class eSearchScope
{
public:
    eSearchScope(eSearch& search, int scope) : m_search(search) { m_search.EnterScope(scope); }
    ~eSearchScope() { m_search.LeaveScope(); }
    eSearchScope(const eSearchScope&) = delete;
    eSearchScope& operator=(const eSearchScope&) = delete;

private:
    eSearch& m_search;
};

} // namespace Helper
