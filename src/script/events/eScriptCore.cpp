/*
 * Loads script files into blocks of event functions and runs the functions that answer an event.
 * Reading goes from file to block to action, with keywords looked up in registries that must be
 * filled beforehand; equal events become one object, so later steps compare pointers.
 * GetFunctionTable lays the functions that fit an owner's tags out in a grid and keeps it until
 * Clear. A run goes from eContext through a column of that grid to action lists, which may start
 * further runs. The current core and context are globals that scope objects set and put back.
 */
#include "script/events/eScriptCore.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "data/eSDLReader.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "script/events/eScriptActions.h"
#include "script/events/eScriptEvaluators.h"
#include "script/events/eScriptHandler.h"

#include <algorithm>

namespace Script {

namespace {

struct eGlobalRegistries
{
    std::map<std::string, eActionCreator> actions;
    std::map<std::string, eEventCreator> events;
    std::map<std::string, eEvaluatorCreator> evaluators;
};

eGlobalRegistries& Global()
{
    static eGlobalRegistries registries;
    return registries;
}

} // namespace

const std::map<std::string, eActionCreator>& GlobalActions() { return Global().actions; }
const std::map<std::string, eEventCreator>& GlobalEvents() { return Global().events; }
const std::map<std::string, eEvaluatorCreator>& GlobalEvaluators() { return Global().evaluators; }

namespace {

eCore* g_currentCore = nullptr;
eContext* g_currentContext = nullptr;
// Holds the contexts that were current before each push, the first being null. With A running and
// B started inside it, the stack is {null, A} and B is current, so the size is the number of
// running contexts.
std::vector<eContext*> g_contextStack;

template <class Creator>
Creator Lookup(const std::map<std::string, Creator>& local, const std::map<std::string, Creator>& global,
               const std::string& keyword)
{
    // The core's own entry wins, so a core can replace a standard keyword for itself. A null
    // result means the word is unknown, which the callers report as an error.
    auto found = local.find(keyword);
    if (found != local.end())
        return found->second;
    found = global.find(keyword);
    return found != global.end() ? found->second : nullptr;
}

// The current core for the duration of a load, also when it fails.
class eLoadingScope
{
public:
    explicit eLoadingScope(eCore* core) : m_previous(g_currentCore) { g_currentCore = core; }
    ~eLoadingScope() { g_currentCore = m_previous; }

private:
    eCore* m_previous;
};

eEvent* NewEffect(eSDLReader&)
{
    return new eEventEffect;
}

} // namespace

void RegisterAction(eCore* core, const std::string& keyword, eActionCreator creator)
{
    (core ? core->actionRegistry : Global().actions)[keyword] = creator;
}

void RegisterEvent(eCore* core, const std::string& keyword, eEventCreator creator)
{
    (core ? core->eventRegistry : Global().events)[keyword] = creator;
}

void RegisterEvaluator(eCore* core, const std::string& keyword, eEvaluatorCreator creator)
{
    (core ? core->evaluatorRegistry : Global().evaluators)[keyword] = creator;
}

void RegisterStandardKeywords()
{
    RegisterStandardActions();
    RegisterStandardEvaluators();
    RegisterEvent(nullptr, "effect", &NewEffect);
}

void ReleaseStandardKeywords()
{
    Global() = eGlobalRegistries{};
}

eCore* CurrentCore()
{
    return g_currentCore;
}

// ---- actions and events

void eActionComplex::Execute()
{
    static int s_depth = 0;
    // The counter is shared by all lists in the process, whatever nested them. The test comes
    // before the increment: 4096 lists may be open, and the next one is fatal.
    if (s_depth >= kMaxExecuteDepth)
        Core::RaiseFatalErrorFormat(
            "es_core", __LINE__,
            Core::format("Script actions run nested too deeply (%d is maximum)") % kMaxExecuteDepth);
    // Counts down on each way out, including the early return below and an exception from an
    // action.
    struct eDepth
    {
        int& depth;
        ~eDepth() { --depth; }
    } depth{++s_depth};
    const eContext* context = CurrentContext();
    for (const std::unique_ptr<eAction>& action : actions) {
        // The owner let go of the handler (its page closed) or its scripts
        // were cleared: nothing more of this run.
        if (context && context->handler && context->handler->IsStopped())
            return;
        action->Execute();
    }
}

void eActionComplex::Read(eSDLReader& reader)
{
    eCore* core = CurrentCore();
    if (!core)
        reader.RaiseError("es_core", __LINE__, "Script actions are read only while a script core loads");
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        actions.emplace_back(core->ReadAction(reader));
        reader.ReadBlockEnd();
    }
}

void eEventWithName::Read(eSDLReader& reader)
{
    if (reader.Peek(SDL::kString))
        name = eTag(reader.ReadString());
}

bool eEventWithName::Equals(const eEvent& other) const
{
    // The cast holds only because ReadEvent compares Kind first; a caller that skips that test
    // would read the wrong type.
    return name == static_cast<const eEventWithName&>(other).name;
}

std::string eEventWithName::Describe() const
{
    return "\"" + name.Str() + "\"";
}

std::string eEventEffect::Describe() const
{
    return "effect " + eEventWithName::Describe();
}

// ---- function tables

void eFunctionTable::BindColumn(uint8_t column, const eEvent& event)
{
    if (event.Kind() == eEventEffect::kKind)
        m_effects.emplace_back(static_cast<const eEventWithName&>(event).name, column);
}

uint8_t eFunctionTable::Find(const eNameColumns& map, const eTag& name)
{
    for (const auto& [key, column] : map)
        if (key == name)
            return column;
    return kNoColumn;
}

uint8_t eFunctionTable::EffectColumn(const eTag& name) const
{
    return Find(m_effects, name);
}

uint8_t eFunctionTable::ColumnOf(const eEvent* event) const
{
    // Compares pointers, which works because ReadEvent keeps one object per distinct event. The
    // index fits a byte, as GetFunctionTable allows at most 255 events, numbered 0 to 254.
    for (size_t i = 0; i < m_events.size(); ++i)
        if (m_events[i] == event)
            return uint8_t(i);
    return kNoColumn;
}

const eFunction* eFunctionTable::Cell(int row, int column) const
{
    if (row < 0 || row >= m_rows || column < 0 || column >= Columns())
        return nullptr;
    // With three events, row 2 and column 1 lie at 2 * 3 + 1 = 7. The entry is null when that
    // block does not answer the event.
    return m_cells[size_t(row) * m_events.size() + size_t(column)];
}

void eFunctionTable::RunColumn(uint8_t column)
{
    RunCell(column, m_rows - 1);
}

void eFunctionTable::RunCell(uint8_t column, int level)
{
    if (column >= Columns() || level < 0)
        return;
    const size_t columns = m_events.size();
    auto at = [&](int row) { return m_cells[size_t(row) * columns + column]; };
    int top = std::min(level, m_rows - 1);
    while (top >= 0 && !at(top))
        --top;
    if (top < 0)
        return;
    // The rows that run are every row holding a function from the top one
    // down to the first that does not inherit; they run bottom first. Walked
    // without recursion, so a long chain of blocks costs no stack.
    int bottom = top;
    // Example with functions in rows 0, 2 and 3, where row 2 is marked overload: top is 3, the
    // walk stops at 2, and rows 2 and 3 run. If row 2 inherits, bottom becomes 0 and the order is
    // 0, 2, 3, the gap at 1 being skipped.
    for (int row = top; row >= 0; --row) {
        const eFunction* function = at(row);
        if (!function)
            continue;
        bottom = row;
        if (!function->inherit)
            break;
    }
    eContext* context = CurrentContext();
    for (int row = bottom; row <= top; ++row) {
        eFunction* function = at(row);
        if (!function)
            continue;
        if (context) {
            // Tested before each row, because the function just run may have stopped the handler.
            // Level and column tell an "inherited" action where it stands, so they are written
            // before the actions start.
            if (context->handler && context->handler->IsStopped())
                return;
            context->level = row;
            context->column = column;
        }
        function->actions.Execute();
    }
}

// ---- the core

eCore::eCore() = default;

eCore::~eCore()
{
    Clear();
}

std::unique_ptr<eFunctionTable> eCore::CreateFunctionTable()
{
    return std::make_unique<eFunctionTable>();
}

void eCore::Clear()
{
    std::vector<const eFunctionTable*> tables;
    for (const auto& [key, table] : m_tables)
        tables.push_back(table.get());
    // Handlers must let go of the tables before those are freed or set aside below.
    if (!tables.empty())
        eHandler::ForgetTables(tables);
    // The depth counts runs of all cores, so content is also set aside when the running script
    // belongs to another core.
    if (ContextDepth() > 0) {
        // A script's action clears its own core: the running lists, cells
        // and actions stay valid until no script runs.
        m_retired.push_back({std::move(m_tables), std::move(m_blocks), std::move(m_events)});
        m_tables.clear();
        m_blocks.clear();
        m_events.clear();
        return;
    }
    m_retired.clear();
    m_tables.clear();
    m_blocks.clear();
    m_events.clear();
}

void eCore::Load(const std::string& folder, const std::string& extension)
{
    Clear();
    std::string normalFolder = folder, normalExtension = extension;
    IO::NormalizePath(normalFolder);
    IO::NormalizePath(normalExtension);
    std::vector<std::string> files;
    for (IO::eFileFinder finder(normalFolder, normalExtension); finder.IsFound(); finder.Next())
        files.push_back(finder.GetName());
    // The order matters: blocks are appended as files load, and a later block becomes a higher
    // row, which runs after the lower ones.
    for (const std::string& file : files)
        LoadFile(file);
}

void eCore::LoadFile(const std::string& path)
{
    eLoadingScope scope(this);
    m_readDepth = 0;
    eSDLReader reader(path, "script");
    ReadFile(reader, path);
}

void eCore::ReadFile(eSDLReader& reader, const std::string& path)
{
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        m_blocks.push_back(std::make_unique<eBlock>());
        m_blocks.back()->file = path;
        ReadBlock(reader, *m_blocks.back());
        reader.ReadBlockEnd();
    }
}

void eCore::ReadBlock(eSDLReader& reader, eBlock& block)
{
    block.tags.Parse(reader.ReadString(), ' ');
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        if (reader.ReadIdentifier(true) != "on")
            reader.RaiseError("es_script", __LINE__, "unexpected token");
        eEvent* event = ReadEvent(reader);
        // Equal events are the same object, so a pointer test finds a repeat. One function per
        // event and block also means that no table cell is filled twice.
        for (const std::unique_ptr<eFunction>& function : block.functions)
            if (function->event == event)
                reader.RaiseError("es_script", __LINE__, "event already defined");
        auto function = std::make_unique<eFunction>();
        function->event = event;
        // The word is optional. Without it, or with "inherit", the default stays and the lower
        // rows run first.
        if (reader.Peek(SDL::kIdentifier)) {
            const std::string& word = reader.ReadIdentifier(true);
            if (word == "overload")
                function->inherit = false;
        }
        eFunction& added = *block.functions.emplace_back(std::move(function));
        added.actions.Read(reader);
        reader.ReadBlockEnd();
    }
}

void eCore::EnterRead(eSDLReader& reader)
{
    // Raises before counting, so a refused level leaves the counter right. Each successful call is
    // paired with eLeave in ReadCreated. Actions and evaluators share the counter: a keyword
    // evaluator inside two nested actions is at depth 3.
    if (m_readDepth >= kMaxReadDepth)
        reader.RaiseError("es_core", __LINE__,
                          (Core::format("Script actions and values nested too deeply (%d is maximum)") % kMaxReadDepth)
                              .str());
    ++m_readDepth;
}

namespace {

// A keyword names its creator; what it makes then reads its own arguments.
template <class T, class Creator>
T* ReadCreated(eSDLReader& reader, int& depth, const std::map<std::string, Creator>& local,
               const std::map<std::string, Creator>& global, const char* unknown)
{
    // Undoes the caller's EnterRead, and stands first so that an unknown keyword or a failed Read
    // is covered too.
    struct eLeave
    {
        int& depth;
        ~eLeave() { --depth; }
    } leave{depth};
    const std::string keyword = reader.ReadIdentifier(true);
    const Creator creator = Lookup(local, global, keyword);
    T* made = creator ? creator(reader) : nullptr;
    if (!made)
        reader.RaiseError("es_core", __LINE__, unknown);
    std::unique_ptr<T> owned(made);
    owned->Read(reader);
    return owned.release();
}

} // namespace

eAction* eCore::ReadAction(eSDLReader& reader)
{
    EnterRead(reader);
    return ReadCreated<eAction>(reader, m_readDepth, actionRegistry, Global().actions, "Unknown action");
}

eEvaluator* eCore::ReadKeywordEvaluator(eSDLReader& reader)
{
    EnterRead(reader);
    return ReadCreated<eEvaluator>(reader, m_readDepth, evaluatorRegistry, Global().evaluators, "Unknown evaluator");
}

eEvent* eCore::ReadEvent(eSDLReader& reader)
{
    // Peek leaves the string in place, so the event's own Read takes it as the name. Both on
    // "open" and on effect "open" thus give the same event.
    const std::string keyword = reader.Peek(SDL::kString) ? std::string("effect") : reader.ReadIdentifier(true);
    const eEventCreator creator = Lookup(eventRegistry, Global().events, keyword);
    eEvent* made = creator ? creator(reader) : nullptr;
    if (!made)
        reader.RaiseError("es_core", __LINE__, "Unknown event");
    std::unique_ptr<eEvent> event(made);
    event->Read(reader);
    // A repeat is destroyed with its unique_ptr and the held one is returned. Block functions and
    // "call" actions rely on this identity, while the core stays the sole owner.
    for (const std::unique_ptr<eEvent>& held : m_events)
        if (held->Kind() == event->Kind() && event->Equals(*held))
            return held.get();
    return m_events.emplace_back(std::move(event)).get();
}

eFunctionTable& eCore::GetFunctionTable(const eTags& tags)
{
    // The same names in any order are the same set and share a table.
    std::vector<const eTag::Entry*> key;
    for (const eTag& tag : tags)
        key.push_back(tag.GetEntry());
    std::sort(key.begin(), key.end());
    auto found = m_tables.find(key);
    // A table is built once per tag set, from the blocks loaded by then; blocks added later by
    // LoadFile show up only in tables built afterwards.
    if (found != m_tables.end())
        return *found->second;

    std::unique_ptr<eFunctionTable> table = CreateFunctionTable();
    table->m_owner = tags;
    std::vector<const eBlock*> rows;
    // A block fits when the owner has all its tags: for an owner tagged door and metal, a block
    // for door gives a row and one for door and wood does not.
    for (const std::unique_ptr<eBlock>& block : m_blocks)
        if (tags.ContainsAll(block->tags))
            rows.push_back(block.get());
    std::vector<eEvent*>& events = table->m_events;
    for (const eBlock* block : rows)
        for (const std::unique_ptr<eFunction>& function : block->functions)
            if (std::find(events.begin(), events.end(), function->event) == events.end())
                events.push_back(function->event);
    if (events.size() > size_t(eFunctionTable::kMaxColumns))
        Core::RaiseFatalErrorFormat(
            "es_core", __LINE__,
            Core::format("The scripts \"%s\" answer %d events (%d is maximum)") % tags.Join(' ') %
                int(events.size()) % eFunctionTable::kMaxColumns);
    // Without events the table keeps zero rows and columns, so runs on it do nothing, yet it is
    // stored and found again like the others.
    if (!events.empty()) {
        table->m_rows = int(rows.size());
        table->m_cells.assign(rows.size() * events.size(), nullptr);
        for (size_t r = 0; r < rows.size(); ++r)
            for (const std::unique_ptr<eFunction>& function : rows[r]->functions) {
                const size_t c = size_t(std::find(events.begin(), events.end(), function->event) - events.begin());
                table->m_cells[r * events.size() + c] = function.get();
            }
        // Binding waits until rows and cells are complete, so a subclass override sees the
        // finished table.
        for (size_t c = 0; c < events.size(); ++c)
            table->BindColumn(uint8_t(c), *events[c]);
    }
    return *m_tables.emplace(std::move(key), std::move(table)).first->second;
}

// ---- execution

void PushContext(eContext* context)
{
    if (g_contextStack.size() >= size_t(kMaxRunDepth))
        Core::RaiseFatalErrorFormat("es_core", __LINE__,
                                    Core::format("Script runs nested too deeply (%d is maximum): a script calls "
                                                 "itself without end") %
                                        kMaxRunDepth);
    g_contextStack.push_back(g_currentContext);
    g_currentContext = context;
}

void PopContext()
{
    // Reached when ResetExecution emptied the stack while a scope was open; the scope's destructor
    // then has nothing to restore.
    if (g_contextStack.empty()) {
        g_currentContext = nullptr;
        return;
    }
    g_currentContext = g_contextStack.back();
    g_contextStack.pop_back();
}

eContext* CurrentContext()
{
    return g_currentContext;
}

size_t ContextDepth()
{
    return g_contextStack.size();
}

void ResetExecution()
{
    g_contextStack.clear();
    g_currentContext = nullptr;
    g_currentCore = nullptr;
}

void eContext::Run(uint8_t column)
{
    // Kept in a local so that Enter and Leave reach the same handler even if the member changes
    // during the run.
    eHandler* const running = handler;
    if (!running || !running->table)
        return;
    // The handler stays alive until the run ends, whatever its actions close.
    running->Enter();
    struct eLeave
    {
        eHandler* handler;
        ~eLeave() { handler->Leave(); }
    } leave{running};
    // Declared after leave, so it is destroyed first: the context is popped before Leave lets the
    // handler go.
    eContextScope scope(this);
    running->table->RunColumn(column);
}

void eContext::RunIfBound(uint8_t column)
{
    if (column != kNoColumn && handler)
        Run(column);
}

void eContext::Raise(const eTag& name)
{
    if (handler && handler->table)
        RunIfBound(handler->table->EffectColumn(name));
}

} // namespace Script
