#include "script/mission/eHelperThreadStatement.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eQuantControl.h"
#include "core/eQuantTimer.h"
#include "data/eDDAAttributeBuilders.h"
#include "data/eDDABinders.h"
#include "data/eDDAFloatSpread.h"
#include "data/eDDAPack.h"
#include "data/eDDAString.h"
#include "data/eDDAType.h"
#include "data/eSDLReader.h"
#include "data/eSDLText.h"
#include "script/commands/eConditionTerms.h"
#include "script/commands/eHelperCommand.h"
#include "script/commands/eHelperSelectionEngineStd.h"
#include "script/commands/eScriptContext.h"
#include "script/mission/eHelperSearch.h"
#include "script/mission/eHelperThreadExec.h"

namespace Helper {
namespace Thread {

eExecState* CurrentExecuter = nullptr;

// ---- statement base -----------------------------------------------------------

void eStatement::GetText(DDA::eString& text) const
{
    text.Assign(GetCaption().c_str());
}

const std::string& eStatement::GetPath()
{
    if (!m_pathKnown) {
        m_path = (parent ? parent->PathOfChild(this) : std::string()) + "/";
        m_pathKnown = true;
    }
    return m_path;
}

eStatement* eStatement::FindByPath(const std::string& path)
{
    return GetPath() == path ? this : nullptr;
}

void eStatement::Collect(std::vector<eStatement*>& list)
{
    list.push_back(this);
}

void eStatement::VisitReferences(eSearch& search)
{
    std::string name = GetName();
    search.VisitName(name);
}

// ---- blocks -------------------------------------------------------------------

eStatementList::eStatementList(eBlock& block) : m_block(block)
{
    options = DDA::eGenericVector::DescribeItems;
    state = DDA::eGenericVector::BareNames;
}

void eStatementList::GetItemName(DDA::eInlineString& name, DDA::eServer* item) const
{
    name.Assign(static_cast<eStatement*>(item)->GetName());
}

DDA::eServer* eStatementList::CreateItem(const char* name)
{
    eStatement* statement = nullptr;
    if (eStatementSwitch* owner = dynamic_cast<eStatementSwitch*>(&m_block)) {
        statement = owner->MakeItem(name);
        if (!statement)
            return nullptr;
        // The default is one item, made once.
        for (size_t i = 0; i < Size(); ++i)
            if (At(i) == statement)
                return nullptr;
    } else {
        statement = CreateStatement(name, m_block.GetMode());
    }
    statement->parent = &m_block;
    return statement;
}

void eBlock::Describe()
{
    if (CurrentExecuter)
        return;
    statements.Describe();
}

eStatement* eBlock::Next(eStatement* child)
{
    for (size_t i = 0; i + 1 < statements.Size(); ++i)
        if (statements.Item(i) == child)
            return statements.Item(i + 1);
    return nullptr;
}

eStatement* eBlock::FindByPath(const std::string& path)
{
    if (GetPath() == path)
        return this;
    // Paths share their prefix with their ancestors' paths.
    for (size_t i = 0; i < statements.Size(); ++i) {
        eStatement* child = statements.Item(i);
        if (eStatement* found = child->FindByPath(path))
            return found;
    }
    return nullptr;
}

void eBlock::Collect(std::vector<eStatement*>& list)
{
    list.push_back(this);
    for (size_t i = 0; i < statements.Size(); ++i)
        statements.Item(i)->Collect(list);
}

void eBlock::VisitReferences(eSearch& search)
{
    eStatement::VisitReferences(search);
    for (size_t i = 0; i < statements.Size(); ++i)
        statements.Item(i)->VisitReferences(search);
}

std::string eBlock::PathOfChild(const eStatement* child) const
{
    for (size_t i = 0; i < statements.Size(); ++i)
        if (statements.Item(i) == child)
            return (parent ? parent->PathOfChild(this) : std::string()) + "/" + std::to_string(i);
    return std::string();
}

bool eBlock::ExecuteBlock()
{
    for (size_t i = 0; i < statements.Size(); ++i) {
        eStatement* statement = statements.Item(i);
        if (!statement->enabled)
            continue;
        if (!statement->Execute()) {
            if (CurrentExecuter && !CurrentExecuter->current)
                CurrentExecuter->current = statement;
            return false;
        }
    }
    return true;
}

eStatement* eBlock::Add(const char* name)
{
    DDA::eServer* item = statements.CreateItem(name);
    if (!item)
        return nullptr;
    statements.Append(item);
    return static_cast<eStatement*>(item);
}

// ---- commands -----------------------------------------------------------------

eCommandWrapper::eCommandWrapper(eCommand* command) : eStatement("(command)"), m_command(command) {}

eCommandWrapper::~eCommandWrapper()
{
    if (m_command)
        m_command->Release();
    delete m_command;
}

const char* eCommandWrapper::GetName() const
{
    return m_command ? m_command->GetName() : m_name;
}

void eCommandWrapper::Describe()
{
    if (CurrentExecuter || !m_command)
        return;
    m_command->Describe();
}

std::string eCommandWrapper::GetCaption() const
{
    return m_command ? m_command->Caption() : std::string();
}

void eCommandWrapper::VisitReferences(eSearch& search)
{
    if (m_command)
        m_command->VisitReferences(search);
}

eStatement* eCommandWrapper::FindByPath(const std::string& path)
{
    if (m_command)
        if (eStatement* found = m_command->FindStatement(path))
            return found;
    return eStatement::FindByPath(path);
}

bool eCommandWrapper::Execute()
{
    if (m_command && CurrentExecuter) {
        eScriptContext context = CurrentExecuter->GetContext();
        m_command->Execute(context);
    }
    return true;
}

// ---- select ---------------------------------------------------------------------

eStatementSelect::eStatementSelect() : eStatement("select"), m_selector(std::make_unique<eSelector>())
{
    m_selector->Init(eSelector::KindEntities, 1);
}

eStatementSelect::~eStatementSelect() = default;

void eStatementSelect::Describe()
{
    if (CurrentExecuter)
        return;
    m_selector->Describe();
}

void eStatementSelect::VisitReferences(eSearch& search)
{
    eStatement::VisitReferences(search);
    m_selector->VisitReferences(search);
}

bool eStatementSelect::Execute()
{
    if (CurrentExecuter)
        CurrentExecuter->SetSelector(m_selector.get(), false);
    return true;
}

namespace {

const DDA::eBinderOps TimerOps = {
    [](const void*) { return DDA::TypeOf<float>(); },
    [](const void* v, DDA::eValue& value) { DDA::Pack(static_cast<const eQuantTimer*>(v)->ToSeconds(), value); },
    [](void* v, const DDA::eValue& value) {
        float seconds = 0.0f;
        if (DDA::Unpack(seconds, value))
            static_cast<eQuantTimer*>(v)->FromSeconds(seconds);
    },
    [](void* v, eSDLReader& reader, const DDA::eAttributes&) { static_cast<eQuantTimer*>(v)->Read(reader); },
    [](const void* v, eSDLWriter& writer, const DDA::eAttributes&) { static_cast<const eQuantTimer*>(v)->Write(writer); },
    [](const void* v, DDA::eString& text, const DDA::eAttributes&) {
        text.Assign(std::to_string(static_cast<const eQuantTimer*>(v)->ToSeconds()).c_str());
    },
};

} // namespace

void DescribeTimer(const char* name, eQuantTimer& timer, bool saved)
{
    DDA::PropertyOps(name, &timer, TimerOps, DDA::eAttributes(DDA::eAttributes::Saved, saved));
}

// ---- delay ------------------------------------------------------------------------

namespace {

// A delay's deadline within one thread.
struct eDelayData
{
    eQuantTimer timer;
};

} // namespace

void eStatementDelay::Describe()
{
    if (!CurrentExecuter) {
        DDA::PropertyFloatSpread("time", time);
        return;
    }
    // Made on demand: a thread being read has none yet.
    eDelayData* data = DataStorage::Fetch<eDelayData>(*CurrentExecuter, this);
    eQuantTimer timer = data ? data->timer : eQuantTimer();
    DescribeTimer("delay", timer, timer.IsArmed());
    if (timer.IsArmed() && !(data && data->timer == timer))
        DataStorage::FetchOrCreate(*CurrentExecuter, this, eDelayData())->timer = timer;
}

bool eStatementDelay::Execute()
{
    if (!CurrentExecuter)
        return true;
    eDelayData* data = DataStorage::FetchOrCreate(*CurrentExecuter, this, eDelayData());
    if (!data->timer.IsArmed()) {
        const int32_t ms = SecondsToMs(time.Draw());
        if (ms <= 0)
            return true;
        data->timer.Start(ms);
        return false;
    }
    if (!data->timer.IsReached())
        return false;
    return true;
}

// ---- conditional statements ---------------------------------------------------------

eStatementCondition::~eStatementCondition()
{
    delete term;
}

void eStatementCondition::SetType(const std::string& name)
{
    if (term && SDL::EqualsNoCase(term->GetName(), name.c_str()))
        return;
    delete term;
    term = nullptr;
    type.clear();
    if (name.empty())
        return;
    term = CreateTerm(name.c_str());
    type = term->GetName();
}

void eStatementCondition::Describe()
{
    const DDA::eAttributes attributes = DDA::TextAttributes(!type.empty());
    if (DDA::CustomPropertyString("type", type, &attributes))
        SetType(DDA::ReadString());
    if (term)
        term->Describe();
}

std::string eStatementCondition::GetCaption() const
{
    if (!term)
        return std::string();
    if (term->mode == eTerm::Off)
        return std::string("OFF (") + term->GetName() + ")";
    if (term->mode == eTerm::On)
        return std::string("ON (") + term->GetName() + ")";
    std::string summary;
    term->AppendSummary(summary);
    return std::string(term->GetName()) + " " + summary;
}

bool eStatementCondition::Test()
{
    if (!term)
        return false;
    term->OnStart();
    term->ClearEvaluated();
    eScriptContext context;
    if (CurrentExecuter)
        context = CurrentExecuter->GetContext();
    return term->Value(context);
}

void eStatementConditional::Describe()
{
    if (CurrentExecuter)
        return;
    DDA::PropertyServerAttr("condition", condition, DDA::eAttributes());
    statements.Describe();
}

void eStatementConditional::VisitReferences(eSearch& search)
{
    eBlock::VisitReferences(search);
    if (condition.term) {
        const eSearchScope scope(search, eSearch::ScopeTerms);
        condition.term->VisitReferences(search);
    }
}

bool eStatementIf::Execute()
{
    if (!condition.term)
        return true;
    if (condition.Test())
        return ExecuteBlock();
    return true;
}

bool eStatementWhile::Execute()
{
    if (!condition.term)
        return true;
    if (condition.Test())
        return ExecuteBlock();
    return true;
}

eStatement* eStatementWhile::Next(eStatement* child)
{
    // After the body the test runs again.
    if (eStatement* next = eBlock::Next(child))
        return next;
    return this;
}

// ---- switch ---------------------------------------------------------------------------

eStatement* eStatementSwitch::MakeItem(const char* name)
{
    if (SDL::EqualsNoCase(name, "case"))
        return new eStatementSwitchCase();
    if (SDL::EqualsNoCase(name, "default")) {
        if (!m_default)
            m_default = new eStatementSwitchDefault();
        return m_default;
    }
    return nullptr;
}

bool eStatementSwitch::Execute()
{
    for (size_t i = 0; i < statements.Size(); ++i) {
        eStatement* item = statements.Item(i);
        eStatementSwitchCase* branch = dynamic_cast<eStatementSwitchCase*>(item);
        if (!branch || !item->enabled)
            continue;
        if (branch->condition.Test())
            return branch->ExecuteBlock();
    }
    if (m_default && m_default->enabled)
        return m_default->ExecuteBlock();
    return true;
}

// ---- loop -------------------------------------------------------------------------------

namespace {

struct eLoopData
{
    int remaining = 0;
};

} // namespace

void eStatementLoop::Describe()
{
    if (!CurrentExecuter) {
        DDA::PropertyIntAttr("", count, DDA::eAttributes(DDA::eAttributes::Saved, count != 0));
        statements.Describe();
        return;
    }
    eLoopData* data = DataStorage::Fetch<eLoopData>(*CurrentExecuter, this);
    const int remaining = data ? data->remaining : 0;
    const DDA::eAttributes attributes(DDA::eAttributes::Saved, data != nullptr);
    if (DDA::CustomPropertyInt("count", remaining, &attributes))
        DataStorage::FetchOrCreate(*CurrentExecuter, this, eLoopData())->remaining = DDA::ReadInt();
}

bool eStatementLoop::Execute()
{
    if (!CurrentExecuter)
        return true;
    eLoopData* data = DataStorage::Fetch<eLoopData>(*CurrentExecuter, this);
    if (!data)
        data = DataStorage::Store(*CurrentExecuter, this, new eLoopData{count});
    if (data->remaining < 1)
        return true;
    --data->remaining;
    ExecuteBlock();
    return false;
}

eStatement* eStatementLoop::Next(eStatement* child)
{
    if (eStatement* next = eBlock::Next(child))
        return next;
    return this;
}

int32_t GetDelayDeadline(eExecState& executer, const eStatement* statement)
{
    if (!dynamic_cast<const eStatementDelay*>(statement))
        return 0;
    const eDelayData* data = DataStorage::Fetch<eDelayData>(executer, statement);
    return data ? data->timer.GetDeadline() : 0;
}

int32_t GetLoopRemaining(eExecState& executer, const eStatement* statement)
{
    if (!dynamic_cast<const eStatementLoop*>(statement))
        return 0;
    const eLoopData* data = DataStorage::Fetch<eLoopData>(executer, statement);
    return data ? data->remaining : -1;
}

// ---- registry -----------------------------------------------------------------------------

namespace {

eStatementRecord*& Head()
{
    static eStatementRecord* head = nullptr;
    return head;
}

template <class T> eStatement* Make() { return new T(); }

eStatementRecord g_if{"if", &Make<eStatementIf>};
eStatementRecord g_while{"while", &Make<eStatementWhile>};
eStatementRecord g_switch{"switch", &Make<eStatementSwitch>};
eStatementRecord g_loop{"loop", &Make<eStatementLoop>};
eStatementRecord g_delay{"delay", &Make<eStatementDelay>};
eStatementRecord g_select{"select", &Make<eStatementSelect>};

} // namespace

void RegisterStatement(eStatementRecord& record)
{
    eStatementRecord** link = &Head();
    while (*link) {
        if (*link == &record)
            return;
        link = &(*link)->next;
    }
    record.next = nullptr;
    *link = &record;
}

const eStatementRecord* FindStatementRecord(const char* name)
{
    if (!name)
        return nullptr;
    for (const eStatementRecord* record = Head(); record; record = record->next)
        if (SDL::EqualsNoCase(record->name, name))
            return record;
    return nullptr;
}

void ResetStatementRegistry()
{
    Head() = nullptr;
}

void RegisterStatements()
{
    RegisterStatement(g_if);
    RegisterStatement(g_while);
    RegisterStatement(g_switch);
    RegisterStatement(g_loop);
    RegisterStatement(g_delay);
    RegisterStatement(g_select);
}

eStatement* CreateStatement(const char* name, int mode)
{
    if (const eStatementRecord* record = FindStatementRecord(name)) {
        eStatement* statement = record->create();
        statement->SetMode(mode);
        return statement;
    }
    if (eCommand* command = CreateCommand(name, mode)) {
        if (eGameEntityCommand* entityCommand = dynamic_cast<eGameEntityCommand*>(command))
            entityCommand->selector.offeredSources |= 1u << 4;
        return new eCommandWrapper(command);
    }
    Core::RaiseFatalErrorFormat("eHelperThreadStatement", 36,
                                Core::format("Unknown thread statement \"%s\"%s") % (name ? name : "") % ReadingLocation());
}

} // namespace Thread
} // namespace Helper
