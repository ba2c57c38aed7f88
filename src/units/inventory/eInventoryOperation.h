// Inventory operations: what a unit does with its items (take into the
// hand, swap hands, put away, drop, pick up, hand over, use), made by
// registered name, queued on the actor's inventory manager and run once per
// quant, phase by phase, until done.
//
// An operation owns its running child (at most one) and waits for it; it
// may claim its locations (reservations with itself as owner) and, for
// soldiers, waits for the actor's state machine to reach the state its item
// names. Run repeats Step while the phase changes, at most kMaxPasses times
// a quant (then a warning naming the operation, and it goes on in the next
// quant). Finish runs exactly once for an operation that claimed something,
// whether it ends, is cancelled or its entity leaves the world. A Step that
// finds its locations empty or claimed ends the operation failed; the
// manager keeps that outcome for the id (eManager::GetResult). Main thread,
// inside quants.
#pragma once

#include "units/inventory/eInventoryLocation.h"
#include "units/weapons/eTarget.h"

#include <cstdint>
#include <string>

class eActor;
class eGameEntity;
class eSDLReader;
class eSDLWriter;
class eSDLKeyword;

namespace Inventory {

// What the actor's state machine tells the running operation.
struct eStateEvent
{
    int code = 0;
    int value = 0;
};

class eOperation
{
public:
    // Passes of one Run through phases that need no waiting.
    static constexpr int kMaxPasses = 32;

    eOperation() = default;
    virtual ~eOperation();
    eOperation(const eOperation&) = delete;
    eOperation& operator=(const eOperation&) = delete;

    // ---- the class's own operations, in slot order
    virtual eOperation* New() const { return nullptr; }
    virtual const char* GetName() const { return "generic"; }
    virtual bool IsBlocking() const { return false; }
    virtual void OnStateEvent(eStateEvent& event) { (void)event; }
    virtual void Hook() {}
    virtual void Step() { phase = -1; }
    virtual void Finish() {}

    // A new operation of the registered name with the locations copied; the
    // actor is the given one, else from's entity, else to's. Null for an
    // unknown name.
    static eOperation* Create(const char* name, eGameEntity* actor, const eLocation& from, const eLocation& to,
                              eParams* parameters);
    // Create with this operation's actor and parameters; becomes the child.
    void StartChild(const char* name, const eLocation& childFrom, const eLocation& childTo);
    // One quant; true while still running.
    bool Run();
    // Ends early: the child first (recursively), then Finish when due.
    void Cancel();
    // The parameter's text, or null.
    const char* GetParameter(const char* name) const;
    eOperation* Innermost();

    // ---- saved games
    // The name, phase, flags, locations, actor, claims and child; the
    // parameters are the caller's (a child shares its parent's). The
    // inventory's owner is written as itself, not by its id.
    void Save(eSDLWriter& writer, const eGameEntity* owner) const;
    // The operation the block names, its claims made again; the actor
    // defaults to the owner. Unknown names and bad fields are fatal,
    // naming the reader's file and line.
    static eOperation* Load(eSDLReader& reader, eGameEntity* owner, eParams* parameters);
    // Children a saved operation may nest (the catalogue's go four deep).
    static constexpr int kMaxSavedDepth = 16;
    // Phases the catalogue's steps use; -1 is done.
    static constexpr int kLastPhase = 2;
    // What a class keeps beyond the common fields: an entity it waits on.
    virtual eGameEntity* GetKeptEntity() const { return nullptr; }
    virtual void SetKeptEntity(eGameEntity* entity) { (void)entity; }

    bool HasFailed() const { return m_failed; }
    eOperation* GetChild() const { return m_child; }
    eGameEntity* GetActor() const { return actor; }

    eLocation from;
    eLocation to;
    eGameEntity* actor = nullptr;
    int phase = 1;
    bool finishDue = false;
    eRefPtr<eParams> parameters;

protected:
    // The Step ends with nothing done: its locations were empty or claimed.
    void Fail()
    {
        phase = -1;
        m_failed = true;
    }
    void Done() { phase = -1; }
    // The actor and kept entity when the scene load reads them later.
    eLoadedId m_loadedActor;
    eLoadedId m_loadedKept;
    eSharedObject::Request Owner() const { return {this, &typeid(*this)}; }
    eActor* ActorOrNull() const;

private:
    void EndChild();
    static eOperation* LoadNested(eSDLReader& reader, eGameEntity* owner, eParams* parameters, int depth);

    eOperation* m_child = nullptr;
    bool m_failed = false;
};

// Operations that drive a soldier's state machine.
class eOperationHuman : public eOperation
{
};

// The prototype of a registered name (compared ignoring case), or null.
eOperation* FindOperationPrototype(const char* name);

// A registered prototype; the registry keeps the pointer (static objects).
struct eOperationRegistration
{
    const char* name = nullptr;
    eOperation* prototype = nullptr;
    eOperationRegistration* next = nullptr;
};
void RegisterOperation(eOperationRegistration& record, const char* name, eOperation* prototype);
void ResetOperationRegistry();

// The held item may stay in the left hand while the new one is in the right.
bool CanHoldTogether(const eItem* held, const eItem* item);

// The saved-game words of the queue and its operations.
const eSDLKeyword* OperationKeywords();
enum eOperationKeyword : int32_t {
    KW_OperationEntry = 712,
    KW_OperationPhase,
    KW_OperationOrigin,
    KW_OperationDestination,
    KW_OperationActor,
    KW_OperationClaims,
    KW_OperationParams,
    KW_OperationChild,
    KW_OperationResults,
    KW_OperationKept
};
// Parameters in their saved form ({params "name" 1 "value" "bare" 0}) and back.
void SaveParameters(eSDLWriter& writer, const eParams* parameters);
eRefPtr<eParams> LoadParameters(eSDLReader& reader);
void RegisterOperationKeywords();
void ReleaseOperationKeywords();

// The catalogue of registered operations, and its release.
void RegisterOperations();
void ReleaseOperations();

} // namespace Inventory
