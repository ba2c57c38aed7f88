/*
 * Holds the term registry, the answer caching shared by the terms, and the list of terms a
 * condition owns. Entries are linked into one list through their own next pointers; CreateTerm and
 * the condition list's CreateItem both look a name up there and call the entry's create function.
 * A term's answer is computed once per stamp in Compute and then served from the cache. Terms have
 * to be registered before they can be created by name.
 */
#include "script/commands/eConditionTerms.h"

#include "core/eCRC32.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "script/mission/eHelperSearch.h"
#include "script/commands/eHelperCommand.h"
#include "data/eDDAAttributeBuilders.h"
#include "data/eDDABinders.h"
#include "data/eSDLLexer.h"
#include "data/eSDLText.h"

#include <cstring>

namespace Helper {

void eTerm::Describe()
{
    // Taken back whatever the request: a text read fills the copy without
    // reporting an assignment.
    int no = number;
    DDA::PropertyIntAttr("no", no, DDA::eAttributes(DDA::eAttributes::Saved, false));
    number = int16_t(no);
    static const char* const modeNames[] = {"work", "off", "on", nullptr};
    DDA::eAttributes modeAttributes = DDA::EnumValue(modeNames);
    // The mode is written only when it differs from Work, so text without it leaves a new term at
    // its default.
    modeAttributes.Set(DDA::eAttributes::Saved, mode != Work);
    DDA::PropertyIntAttr("mode", mode, modeAttributes);
}

void eTerm::WriteSyncState(eSyncer& syncer) const
{
    // A command may switch a term off or on mid-mission.
    const int32_t kept = mode;
    syncer.Add(&kept, sizeof kept);
}

void eTerm::VisitReferences(eSearch& search)
{
    std::string name = GetName();
    search.VisitName(name);
}

uint64_t eTerm::NewEvaluationStamp()
{
    // Unique across all conditions, so a stamp left on a term by another
    // evaluation (or another condition) never reads as the current one; 64
    // bits never wrap.
    static uint64_t last = kStandaloneStamp;
    // Incremented before it is returned, so the first stamp is 2: clear of 0, which means not
    // evaluated, and of 1, the standalone stamp used by Value.
    return ++last;
}

bool eTerm::Compute(eScriptContext& context, uint64_t stamp)
{
    // Recorded before Evaluate runs: should the evaluation come back to this term with the same
    // stamp, it gets the previous cachedValue instead of recursing without end.
    evaluatedStamp = stamp;
    bool value;
    if (mode == Off)
        value = false;
    else if (mode == On)
        value = true;
    else
        value = Evaluate(context);
    cachedValue = value ? 1 : 0;
    return value;
}

// ---- registry ---------------------------------------------------------------

namespace {

eTermEntry*& Head()
{
    static eTermEntry* head = nullptr;
    return head;
}

} // namespace

void RegisterTerm(eTermEntry& entry)
{
    // An entry already listed stays where it is, with the entries behind it.
    eTermEntry** link = &Head();
    // The walk follows the address of each link, so an empty list needs no special case: link is
    // then the head itself.
    while (*link) {
        if (*link == &entry)
            return;
        link = &(*link)->next;
    }
    entry.next = nullptr;
    *link = &entry;
}

const eTermEntry* FindTermEntry(const char* name)
{
    if (!name)
        return nullptr;
    for (const eTermEntry* entry = Head(); entry; entry = entry->next)
        if (SDL::EqualsNoCase(entry->name, name))
            return entry;
    return nullptr;
}

const eTermEntry* FirstTermEntry()
{
    return Head();
}

eTerm* CreateTerm(const char* name)
{
    const eTermEntry* entry = FindTermEntry(name);
    // Here an unknown name is fatal, whereas CreateItem below answers null for it. The line after
    // relies on the error call not returning.
    if (!entry)
        Core::RaiseFatalErrorFormat("eHelperConditionTerm", 28,
                                    Core::format("Unknown condition term \"%1%\"%2%") % (name ? name : "") % ReadingLocation());
    return entry->create();
}

void ResetTermRegistry()
{
    // The entries are not owned here, so none is freed; RegisterTerm clears an entry's next
    // pointer when it is linked again.
    Head() = nullptr;
}

// ---- the list of one condition ----------------------------------------------

eConditionTerms::eConditionTerms()
{
    options = 0xa6;
    state = 0x15;
}

void eConditionTerms::GetItemName(DDA::eInlineString& name, DDA::eServer* item) const
{
    const eTerm* term = static_cast<const eTerm*>(item);
    name.Assign((Core::format("%1%.%2%") % int(term->number) % term->GetName()).str().c_str());
}

int16_t eConditionTerms::FreeNumber() const
{
    // With numbers 1, 2 and 4 in use the answer is 3. Once 1 to 99 are taken, further terms all
    // get 100.
    for (int16_t candidate = 1; candidate <= 99; ++candidate) {
        bool used = false;
        for (size_t i = 0; i < Size() && !used; ++i)
            used = Item(i)->number == candidate;
        if (!used)
            return candidate;
    }
    return 100;
}

DDA::eServer* eConditionTerms::CreateItem(const char* name)
{
    if (!name)
        return nullptr;
    // Split at the first point: "3.near" gives number 3 and the name "near", while "near" alone
    // takes a free number. That number is worked out before the new term joins the list.
    const char* point = std::strchr(name, '.');
    const std::string termName = point ? point + 1 : name;
    const eTermEntry* entry = FindTermEntry(termName.c_str());
    if (!entry)
        return nullptr;
    eTerm* term = entry->create();
    term->number = point ? int16_t(SDL::ParseInteger(std::string_view(name, size_t(point - name)))) : FreeNumber();
    return term;
}

void eConditionTerms::FillNameChoices(std::vector<DDA::eInlineString>& list)
{
    for (const eTermEntry* entry = FirstTermEntry(); entry; entry = entry->next)
        list.emplace_back(entry->name);
}

} // namespace Helper
