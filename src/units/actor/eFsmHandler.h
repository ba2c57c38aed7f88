// The pluggable side of an actor's state machine: what states mean.
//
// On every state change the machine calls its handler with the state's
// name (part -1) and, for machines split into parts, with each part value
// that changed; the handler starts the matching animations and may make the
// machine wait in the entering or leaving phase (eFsm::AddWait) until the
// actor reports their end (eFsm::RemoveWait from OnMessage). Handlers are
// made by registered name ("human", "animal"), looked up ignoring case; the
// machine owns its handler, except the shared do-nothing handler, which is
// never deleted and stands in for "none". Main thread only.
#pragma once

#include "entity/eEntity.h"

#include <cstdint>
#include <string>

class eGameEntity;
class eTag;

namespace Actor {

class eFsm;

namespace Fsm {

class eHandler
{
public:
    eHandler() = default;
    virtual ~eHandler() = default;
    eHandler(const eHandler&) = delete;
    eHandler& operator=(const eHandler&) = delete;

    // After the handler took its actor.
    virtual void OnAttach() {}
    // An entity message the actor passes on (type 5: an animation ended,
    // its name in the message).
    virtual void OnMessage(const eEntity::eMessage& message) { (void)message; }
    // A state entered or left (part -1, the state's name) or a part's value
    // left and taken (part >= 0). The machine ignores the answer.
    virtual bool OnState(int32_t part, const eTag& tag, bool entering)
    {
        (void)part, (void)tag, (void)entering;
        return false;
    }

    // A new handler of the same registered name; the do-nothing handler is its own copy.
    eHandler* Clone() const;

    const std::string& GetName() const { return m_name; }
    void SetName(const std::string& name) { m_name = name; }
    // The actor, null until attached (the machine attaches its handler).
    eGameEntity* GetActor() const { return m_actor; }
    void SetActor(eGameEntity* actor) { m_actor = actor; }
    // The machine that owns the handler, null for the do-nothing handler.
    eFsm* GetMachine() const { return m_machine; }
    void SetMachine(eFsm* machine) { m_machine = machine; }
    bool IsDoNothing() const { return this == &DoNothing(); }

    // The shared handler of machines that name none.
    static eHandler& DoNothing();

private:
    std::string m_name;
    eGameEntity* m_actor = nullptr;
    eFsm* m_machine = nullptr;
};

// A handler kind by name; the creator allocates a handler and names it.
struct eHandlerRegistration
{
    const char* name = nullptr;
    eHandler* (*create)() = nullptr;
    eHandlerRegistration* next = nullptr;
};

// Appends the record once (a record already listed stays where it is).
void RegisterHandler(eHandlerRegistration& record, const char* name, eHandler* (*create)());
// Unlinks every record (the release table and tests).
void ResetHandlerRegistry();
// The first record whose name equals the text ignoring case, or null.
const eHandlerRegistration* FindHandlerFactory(const char* name);
// A new handler of the record, its registered name stored in it.
eHandler* CreateHandler(const eHandlerRegistration& record);

} // namespace Fsm
} // namespace Actor
