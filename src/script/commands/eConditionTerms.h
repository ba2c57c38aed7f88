// Condition terms of the mission scripts and the list a condition holds.
//
// A term is one atomic test, made by its registered name from the term
// registry (records linked at start-up in registration order, found by name
// ignoring case); the mission-script module registers the terms themselves.
// eTerm::Value caches a term's answer until its flag is cleared; a condition
// instead gives each of its evaluations a fresh stamp (eTerm::ValueAt), so
// starting one writes nothing to its terms. A condition's term list names
// each item "<number>.<name>" (for example "1.near"); an item made from a
// name without a number gets the smallest free number of 1 to 99, or 100.
// Main thread only.
#pragma once

#include "data/eDDAVector.h"

#include <cstdint>
#include <string>
#include <vector>

class eSyncer;

namespace Helper {

class eScriptContext;
class eSearch;

class eTerm : public DDA::eServer
{
public:
    enum Mode : int { Work = 0, Off = 1, On = 2 };

    const char* GetClassName() const override { return GetName(); }
    // "no" (shown, never written) and "mode" (written unless "work").
    void Describe() override;
    // The registered name.
    virtual const char* GetName() const = 0;
    // Hands the term's name to the visitor; terms add their references.
    virtual void VisitReferences(eSearch& search);
    virtual void OnStart() {}
    virtual void OnReset() {}
    virtual void AppendSummary(std::string& text) const { (void)text; }
    virtual bool Evaluate(eScriptContext& context) = 0;
    // The mode and what a term keeps between quants (a draw, say).
    virtual void WriteSyncState(eSyncer& syncer) const;

    // The answer cached until ClearEvaluated; "off" and "on" skip Evaluate.
    bool Value(eScriptContext& context) { return evaluatedStamp ? cachedValue != 0 : Compute(context, kStandaloneStamp); }
    // The answer cached within the evaluation the stamp names (never 0 or
    // kStandaloneStamp; NewEvaluationStamp hands out unique ones).
    bool ValueAt(eScriptContext& context, uint64_t stamp)
    {
        return evaluatedStamp == stamp ? cachedValue != 0 : Compute(context, stamp);
    }
    void ClearEvaluated() { evaluatedStamp = 0; }
    static uint64_t NewEvaluationStamp();

    int16_t number = 0;
    uint8_t cachedValue = 0;
    int mode = Work;

private:
    static constexpr uint64_t kStandaloneStamp = 1;
    bool Compute(eScriptContext& context, uint64_t stamp);
    // 0 until evaluated; then the stamp of the evaluation that cached the answer.
    uint64_t evaluatedStamp = 0;
};

struct eTermEntry
{
    const char* name;
    eTerm* (*create)();
    eTermEntry* next = nullptr;
};

// Appends the entry to the registry (its name must stay valid).
void RegisterTerm(eTermEntry& entry);
const eTermEntry* FindTermEntry(const char* name);
const eTermEntry* FirstTermEntry();
// Fatal "Unknown condition term" for a name nobody registered.
eTerm* CreateTerm(const char* name);
// Forgets every entry (tests).
void ResetTermRegistry();

// The terms of one condition, owned, in list order.
class eConditionTerms : public DDA::eTemplatedVector<eTerm>
{
public:
    eConditionTerms();
    ~eConditionTerms() override { Clear(); }

    const char* GetClassName() const override { return "Helper::eConditionTerms"; }
    void GetItemName(DDA::eInlineString& name, DDA::eServer* item) const override;
    // "<number>.<name>" or "<name>"; null for an unregistered name.
    DDA::eServer* CreateItem(const char* name) override;
    // Every registered term name.
    void FillNameChoices(std::vector<DDA::eInlineString>& list) override;

    // The smallest number of 1 to 99 no term uses, else 100.
    int16_t FreeNumber() const;
};

} // namespace Helper
