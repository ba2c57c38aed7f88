#include "entity/interaction/eInteraction.h"

#include "core/eAnsiCase.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "data/eSDLReader.h"
#include "entity/eGameEntity.h"
#include "entity/interaction/eInteractionEntity.h"
#include "entity/interaction/eInteractionInfo.h"

#include <string>
#include <unordered_map>

namespace Interaction {

namespace {

std::string Folded(const char* name)
{
    std::string folded(name);
    Core::AnsiLowerInPlace(folded);
    return folded;
}

// The records in registration order, with an index by the folded name that
// keeps the first record of a name, as a walk from the head would find it:
// every script and definition names its actions and conditions by keyword.
template <class R> struct eList
{
    R* head = nullptr;
    R* tail = nullptr;
    std::unordered_map<std::string, R*> index;

    void Append(R& record)
    {
        for (R* at = head; at; at = at->next)
            if (at == &record)
                return;
        record.next = nullptr;
        if (tail)
            tail->next = &record;
        else
            head = &record;
        tail = &record;
        index.emplace(Folded(record.name), &record);
    }
    void Release()
    {
        R* at = head;
        while (at) {
            R* next = at->next;
            at->next = nullptr;
            at = next;
        }
        head = tail = nullptr;
        index.clear();
    }
    const R* Find(const char* name) const
    {
        // One buffer per thread: a lookup allocates nothing once it has grown.
        thread_local std::string folded;
        folded.assign(name);
        Core::AnsiLowerInPlace(folded);
        const auto found = index.find(folded);
        if (found == index.end())
            return nullptr;
        if (Core::AnsiEqualNoCase(found->second->name, name))
            return found->second;
        // Equal folds need not be equal names: a byte that is no UTF-8 on its
        // own may fold into a sequence that another name keeps as it is. Such
        // names are compared the way a walk from the head compares them.
        for (const R* at = head; at; at = at->next)
            if (Core::AnsiEqualNoCase(at->name, name))
                return at;
        return nullptr;
    }
};

eList<ActionRegistration> g_actions;
eList<ConditionRegistration> g_conditions;
std::vector<eAction*> g_all;

// One branch of "if".
struct eBranch
{
    std::unique_ptr<eCondition> condition;
    bool negate = false;
    std::unique_ptr<eComplexAction> actions;
};

class eAction_If : public eAction
{
public:
    void Execute(eInfo& info) override
    {
        for (const eBranch& branch : m_branches) {
            const bool test = !branch.condition || branch.condition->Evaluate(info);
            if (test != branch.negate) {
                branch.actions->Execute(info);
                return;
            }
        }
    }
    void Load(eSDLReader& reader) override
    {
        for (;;) {
            eBranch& branch = m_branches.emplace_back();
            if (reader.Peek(SDL::kIdentifier)) {
                if (reader.ReadIdentifier(true) == "not")
                    branch.negate = true;
                else
                    reader.UngetToken();
            }
            branch.condition = CreateCondition(reader);
            branch.actions = std::make_unique<eComplexAction>();
            branch.actions->Load(reader);
            if (!reader.Peek(SDL::kIdentifier))
                return;
            if (reader.ReadIdentifier(true) != "else")
                reader.RaiseError("eIA_If", __LINE__, "'else' expected");
        }
    }

private:
    std::vector<eBranch> m_branches;
};

ActionRegistration g_if{"if", &MakeAction<eAction_If>};

} // namespace

// ---- lists

void eComplexAction::Execute(eInfo& info)
{
    eGameEntity* start = info.entity;
    const bool alive = start && !start->IsDead();
    for (const std::unique_ptr<eAction>& action : m_actions) {
        action->Execute(info);
        // A "delete" ends the run: nothing after it acts on a destroyed entity.
        if (alive && start->IsDead())
            return;
    }
}

void eComplexAction::Load(eSDLReader& reader)
{
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        const std::string name = reader.ReadIdentifier(true);
        std::unique_ptr<eAction> action = CreateAction(name, &reader);
        action->Load(reader);
        m_actions.push_back(std::move(action));
        reader.ReadBlockEnd();
    }
}

bool eCondition_Flag::Evaluate(const eInfo& info) const
{
    if (!info.entity || m_bit < 0)
        return false;
    eEntityHandler* handler = info.entity->GetInteraction();
    if (!handler)
        handler = &info.entity->CreateInteractionHandler();
    return handler->flags.Test(m_bit);
}

void eCondition_Flag::Load(eSDLReader& reader)
{
    m_bit = eInteractionFlags::Register(eTag(reader.ReadString()), &reader);
}

// ---- registries

void RegisterAction(ActionRegistration& record)
{
    g_actions.Append(record);
}

void RegisterCondition(ConditionRegistration& record)
{
    g_conditions.Append(record);
}

void ReleaseRegistrations()
{
    g_actions.Release();
    g_conditions.Release();
}

const ActionRegistration* FirstAction()
{
    return g_actions.head;
}

const ConditionRegistration* FirstCondition()
{
    return g_conditions.head;
}

const ActionRegistration* FindAction(const char* name)
{
    return g_actions.Find(name ? name : "");
}

const ActionRegistration* FindAction(const std::string& name)
{
    return g_actions.Find(name.c_str());
}

const ConditionRegistration* FindCondition(const char* name)
{
    return g_conditions.Find(name ? name : "");
}

const ConditionRegistration* FindCondition(const std::string& name)
{
    return g_conditions.Find(name.c_str());
}

std::unique_ptr<eAction> CreateAction(const std::string& name, const eSDLReader* reader)
{
    const ActionRegistration* record = FindAction(name);
    if (!record) {
        const std::string message = (Core::format("unknown action '%1%'") % name).str();
        if (reader)
            reader->RaiseError("eIA_Generic", __LINE__, message);
        Core::RaiseFatalError("eIA_Generic", __LINE__, message.c_str());
    }
    std::unique_ptr<eAction> action(record->creator());
    g_all.push_back(action.get());
    return action;
}

std::unique_ptr<eCondition> CreateCondition(eSDLReader& reader)
{
    if (reader.Peek(SDL::kString)) {
        auto flag = std::make_unique<eCondition_Flag>();
        flag->Load(reader);
        return flag;
    }
    if (!reader.Peek(SDL::kIdentifier))
        return nullptr;
    const std::string name = reader.ReadIdentifier(true);
    const ConditionRegistration* record = FindCondition(name);
    if (!record)
        reader.RaiseError("eInteraction", __LINE__, "unknown condition");
    std::unique_ptr<eCondition> condition(record->creator());
    condition->Load(reader);
    return condition;
}

// ---- the list of all actions

eAction* ActionByIndex(size_t index)
{
    return g_all[index];
}

eAction* FindActionByIndex(int64_t index)
{
    if (index < 0 || uint64_t(index) >= g_all.size())
        return nullptr;
    return g_all[size_t(index)];
}

size_t IndexOfAction(const eAction* action)
{
    for (size_t i = 0; i < g_all.size(); ++i)
        if (g_all[i] == action)
            return i;
    return g_all.size();
}

size_t ActionCount()
{
    return g_all.size();
}

void ClearActionList()
{
    g_all.clear();
}

// Defined with the generic actions: their rows, in registration order.
void RegisterGenericActions();
// Defined with the game-entity actions (eIA_GameEntity.cpp).
void RegisterGameEntityActions();
// Defined with the state, volume, area and iterating actions (eIA_GameEntityState.cpp).
void RegisterGameEntityStateActions();
void RegisterInteractionVariables();
// The skeleton, view, animation, scale and texture-morph actions (eIA_Skeleton.cpp).
void RegisterSkeletonActions();

void RegisterInteractionModule()
{
    RegisterGenericActions();
    RegisterGameEntityActions();
    RegisterGameEntityStateActions();
    RegisterSkeletonActions();
    RegisterAction(g_if);
    RegisterHandlerKeywords();
    RegisterInteractionVariables();
}

void ReleaseInteractionModule()
{
    ReleaseRegistrations();
}

} // namespace Interaction
