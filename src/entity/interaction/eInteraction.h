// The interaction framework: actions and conditions made by registered name
// while interaction data is read, the composite action that owns a list of
// them, and the list of every created action, whose positions identify
// actions in saved games.
//
// An action list is the run of "{name params}" blocks at the reader's
// position, without brackets of its own. Names of actions and conditions
// match ignoring case, the first registration wins; an unknown one is a
// fatal data error naming the file and line. Owners (lists, "if" branches,
// event entries, terrain effects) delete their actions; the list of all
// actions only points at them and is emptied by the interaction clear.
// Main thread only.
#pragma once

#include "core/eDataStorage.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class eGameEntity;
class eSDLReader;
namespace Scene::Stats {
class eCause;
}

namespace Interaction {

inline constexpr uint8_t kNoEvent = 255;

class eInfo;

class eAction : public DataStorage::eClient
{
public:
    eAction() = default;
    eAction(const eAction&) = delete;
    eAction& operator=(const eAction&) = delete;
    virtual ~eAction() = default;
    virtual void Execute(eInfo& info) = 0;
    // A pending call of this action fell due (delayed actions).
    virtual void Resume(eInfo& info) { (void)info; }
    // Reads the parameters after the name and leaves the closing brace.
    virtual void Load(eSDLReader& reader) { (void)reader; }
};

class eCondition
{
public:
    eCondition() = default;
    eCondition(const eCondition&) = delete;
    eCondition& operator=(const eCondition&) = delete;
    virtual ~eCondition() = default;
    virtual bool Evaluate(const eInfo& info) const = 0;
    virtual void Load(eSDLReader& reader) { (void)reader; }
};

// An owned list of actions run in order with the same info. The run stops
// when an action destroyed the entity the list started on.
class eComplexAction : public eAction
{
public:
    void Execute(eInfo& info) override;
    void Load(eSDLReader& reader) override;

    void Append(std::unique_ptr<eAction> action) { m_actions.push_back(std::move(action)); }
    bool IsEmpty() const { return m_actions.empty(); }
    size_t Size() const { return m_actions.size(); }
    eAction* At(size_t index) const { return m_actions[index].get(); }

private:
    std::vector<std::unique_ptr<eAction>> m_actions;
};

// A quoted flag name where a condition stands: true when the entity's
// handler has that flag set.
class eCondition_Flag : public eCondition
{
public:
    bool Evaluate(const eInfo& info) const override;
    void Load(eSDLReader& reader) override;
    int Bit() const { return m_bit; }

private:
    int m_bit = -1;
};

struct ActionRegistration
{
    const char* name;
    eAction* (*creator)();
    ActionRegistration* next = nullptr;
};
struct ConditionRegistration
{
    const char* name;
    eCondition* (*creator)();
    ConditionRegistration* next = nullptr;
};

// Appends at the tail of its list; a record already listed stays where it is.
void RegisterAction(ActionRegistration& record);

// A word of an action's word list follows: an identifier, or one that the
// reader's keyword list knows.
bool NextIsWord(eSDLReader& reader);

// What the game-entity actions ask of the inventory above them.
struct eActionServices
{
    // The blast energy of the explosives the entity carries, boxes inside
    // boxes included. 0 while no inventory answers
    float (*explosiveContent)(const eGameEntity& entity) = nullptr;
    // The damage cause an item lying or flying in the world keeps (its stuff
    // part). None
    const Scene::Stats::eCause* (*itemCause)(const eGameEntity& entity) = nullptr;
};
eActionServices& ActionServices();
float ExplosiveContent(const eGameEntity& entity);
// True while a "hide" fades the entity out (its next step is pending).
bool IsHiding(const eGameEntity& entity);
void RegisterCondition(ConditionRegistration& record);
// Empties both lists (release table and tests).
void ReleaseRegistrations();
const ActionRegistration* FirstAction();
const ConditionRegistration* FirstCondition();

template <class T> eAction* MakeAction() { return new T(); }
template <class T> eCondition* MakeCondition() { return new T(); }

const ActionRegistration* FindAction(const char* name);
const ActionRegistration* FindAction(const std::string& name);
const ConditionRegistration* FindCondition(const char* name);
const ConditionRegistration* FindCondition(const std::string& name);

// A new action of the name, entered in the list of all actions, not loaded;
// an unknown name is the fatal "unknown action '%1%'" (at the reader's line
// when one is given).
std::unique_ptr<eAction> CreateAction(const std::string& name, const eSDLReader* reader = nullptr);
// A quoted string is a flag condition; a word a registered condition, loaded
// ("unknown condition" when not registered); anything else is no condition
// and nothing is read.
std::unique_ptr<eCondition> CreateCondition(eSDLReader& reader);

// The list of all actions, in creation order.
eAction* ActionByIndex(size_t index);
// ActionByIndex with the index checked: null outside the list.
eAction* FindActionByIndex(int64_t index);
size_t IndexOfAction(const eAction* action);
size_t ActionCount();
// Forgets every action without deleting (the owners do).
void ClearActionList();

// The registration function of the interaction module: the action and
// condition names, the data kinds, the console variables and commands.
void RegisterInteractionModule();
void ReleaseInteractionModule();

} // namespace Interaction
