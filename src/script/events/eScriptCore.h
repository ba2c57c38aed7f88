// The event-script language: keyword registries, script files, the core with
// its blocks and function tables, and the execution context.
//
// A script file is "{ script" then blocks: a quoted tag string and handler
// functions "{ on <event> [inherit|overload] {action ...}... }". An owner asks
// the core for the function table of its tag set: one row per block whose
// tags it holds (load order), one column per event those blocks answer. A
// raised event walks one column: the highest block that answers runs last,
// after the ones below it unless it is marked "overload".
//
// Actions, evaluators and events are made by keyword from the core's local
// registry first, then the global one (filled at start-up). While a core
// loads it is the current core, which nested readers use; while actions run
// the context that runs them is current, and they find it there. Columns are
// bytes, 255 standing for none, so a table answers at most 255 events; one
// more is a fatal error naming the owner's tag set. Runs nest (a "call" in a
// called function) at most kMaxRunDepth deep. Main thread only.
#pragma once

#include "core/eTag.h"
#include "core/eTags.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class eSDLReader;

namespace DDA {
class eServer;
}

namespace Script {

class eAction;
class eEvaluator;
class eEvent;
class eCore;
class eHandler;
class eFunctionTable;

using eActionCreator = eAction* (*)(eSDLReader& reader);
using eEvaluatorCreator = eEvaluator* (*)(eSDLReader& reader);
using eEventCreator = eEvent* (*)(eSDLReader& reader);

// A null core is the global registry; a keyword already present is replaced.
void RegisterAction(eCore* core, const std::string& keyword, eActionCreator creator);
void RegisterEvent(eCore* core, const std::string& keyword, eEventCreator creator);
void RegisterEvaluator(eCore* core, const std::string& keyword, eEvaluatorCreator creator);
// The standard actions, evaluators and the "effect" event, globally.
void RegisterStandardKeywords();
// Empties the global registries (exit and tests).
void ReleaseStandardKeywords();
// The global registries, for tools and tests that list them.
const std::map<std::string, eActionCreator>& GlobalActions();
const std::map<std::string, eEventCreator>& GlobalEvents();
const std::map<std::string, eEvaluatorCreator>& GlobalEvaluators();

// The core being loaded (null outside Load); readers of actions, evaluators
// and events made for it use it.
eCore* CurrentCore();

// ---- actions

class eAction
{
public:
    virtual ~eAction() = default;
    virtual void Execute() = 0;
    // Work a delay put off; nothing in the base.
    virtual void Fire() {}
    // The arguments after the keyword; nothing in the base.
    virtual void Read(eSDLReader& reader) { (void)reader; }
};

// Action blocks in order: the body of every function and branch.
class eActionComplex : public eAction
{
public:
    void Execute() override;
    // Appends every "{ keyword ... }" block that follows.
    void Read(eSDLReader& reader) override;

    std::vector<std::unique_ptr<eAction>> actions;
};

// ---- events

class eEvent
{
public:
    virtual ~eEvent() = default;
    virtual void Read(eSDLReader& reader) { (void)reader; }
    // The event family; the function table binds columns by it.
    virtual int Kind() const = 0;
    // Called with an event of the same kind only.
    virtual bool Equals(const eEvent& other) const { (void)other; return true; }
    virtual std::string Describe() const { return "unknown"; }
};

class eEventWithName : public eEvent
{
public:
    // A quoted string when one follows; else the name stays empty.
    void Read(eSDLReader& reader) override;
    bool Equals(const eEvent& other) const override;
    std::string Describe() const override;

    eTag name;
};

// "effect" and a bare quoted string: the events raised by name.
class eEventEffect : public eEventWithName
{
public:
    static constexpr int kKind = 0;
    int Kind() const override { return kKind; }
    std::string Describe() const override;
};

// ---- blocks, functions, tables

struct eFunction
{
    bool inherit = true;
    eEvent* event = nullptr; // the core's
    eActionComplex actions;
};

struct eBlock
{
    eTags tags;
    std::vector<std::unique_ptr<eFunction>> functions;
    // Where the block was read, for messages.
    std::string file;
};

constexpr uint8_t kNoColumn = 255;

class eFunctionTable
{
public:
    static constexpr int kMaxColumns = 255;

    virtual ~eFunctionTable() = default;
    // Once per column after the table is built: effects are filed by name.
    virtual void BindColumn(uint8_t column, const eEvent& event);

    void RunColumn(uint8_t column);
    // The column's function at this row or the highest one below it, after
    // the ones it inherits from.
    void RunCell(uint8_t column, int level);

    // The column of an effect name, or kNoColumn.
    uint8_t EffectColumn(const eTag& name) const;
    // The column of an event of the core (by identity), or kNoColumn.
    uint8_t ColumnOf(const eEvent* event) const;

    int Rows() const { return m_rows; }
    int Columns() const { return int(m_events.size()); }
    const std::vector<eEvent*>& Events() const { return m_events; }
    const eFunction* Cell(int row, int column) const;
    // The owner tag set the table was built for.
    const eTags& Owner() const { return m_owner; }

protected:
    // A small name map searched front to back; kNoColumn when absent.
    using eNameColumns = std::vector<std::pair<eTag, uint8_t>>;
    static uint8_t Find(const eNameColumns& map, const eTag& name);

private:
    friend class eCore;

    eTags m_owner;
    std::vector<eEvent*> m_events;
    std::vector<eFunction*> m_cells; // row-major, m_rows x columns
    int m_rows = 0;
    eNameColumns m_effects;
};

// ---- the core

class eCore
{
public:
    eCore();
    virtual ~eCore();
    eCore(const eCore&) = delete;
    eCore& operator=(const eCore&) = delete;

    // A new, empty table; owners return their subclass.
    virtual std::unique_ptr<eFunctionTable> CreateFunctionTable();

    // Clears, then loads every file under the folder ending with the
    // extension, in the repository's name order.
    void Load(const std::string& folder, const std::string& extension);
    // One file more (the core is current while it is read).
    void LoadFile(const std::string& path);
    // Every table, block, function, action and event; the registries stay.
    // Handlers on its tables stop at once; when a script's own action
    // clears the core, what the running scripts still use is freed by the
    // next clear outside a run (or with the core).
    void Clear();

    eFunctionTable& GetFunctionTable(const eTags& tags);

    // Readers for the current core's files.
    eAction* ReadAction(eSDLReader& reader);
    eEvaluator* ReadKeywordEvaluator(eSDLReader& reader);
    eEvent* ReadEvent(eSDLReader& reader);

    const std::vector<std::unique_ptr<eBlock>>& Blocks() const { return m_blocks; }
    const std::vector<std::unique_ptr<eEvent>>& EventList() const { return m_events; }
    size_t TableCount() const { return m_tables.size(); }

    // The local registries.
    std::map<std::string, eActionCreator> actionRegistry;
    std::map<std::string, eEventCreator> eventRegistry;
    std::map<std::string, eEvaluatorCreator> evaluatorRegistry;

private:
    void ReadFile(eSDLReader& reader, const std::string& path);
    void ReadBlock(eSDLReader& reader, eBlock& block);
    void EnterRead(eSDLReader& reader);

    int m_readDepth = 0;

    // Keyed by the owner's tags, sorted: equal sets share a table.
    using eTables = std::map<std::vector<const eTag::Entry*>, std::unique_ptr<eFunctionTable>>;
    std::vector<std::unique_ptr<eEvent>> m_events;
    std::vector<std::unique_ptr<eBlock>> m_blocks;
    eTables m_tables;
    // Content cleared while scripts of it ran.
    struct eRetired
    {
        eTables tables;
        std::vector<std::unique_ptr<eBlock>> blocks;
        std::vector<std::unique_ptr<eEvent>> events;
    };
    std::vector<eRetired> m_retired;
};

// ---- execution

// The values of a running "call", and those of the call it runs inside: an
// argument of a call is evaluated with the caller's values.
struct eArguments
{
    const std::vector<std::unique_ptr<eEvaluator>>* values = nullptr;
    std::shared_ptr<const eArguments> outer;
};

class eContext
{
public:
    eContext() = default;
    explicit eContext(eHandler* handler) : handler(handler) {}
    eContext(const eContext&) = default;
    eContext& operator=(const eContext&) = default;
    virtual ~eContext() = default;

    // Where "dda" sets properties; none in the base.
    virtual DDA::eServer* GetServer() { return nullptr; }
    // A copy of the same class (the delays that keep their context).
    virtual std::unique_ptr<eContext> Clone() const { return std::make_unique<eContext>(*this); }

    // Pushes this context, runs the column of the handler's table, pops it.
    void Run(uint8_t column);
    void RunIfBound(uint8_t column);
    // The effect column of the name; an unknown name runs nothing.
    void Raise(const eTag& name);

    std::shared_ptr<const eArguments> arguments;
    int level = 0;
    uint8_t column = 0;
    eHandler* handler = nullptr;
};

// Runs nest at most this deep: a script calling itself stops with an error.
constexpr int kMaxRunDepth = 200;
// Action lists run nested at most this deep, whatever nests them (calls,
// "inherited" down a long chain of blocks, branches): the stack stays small.
constexpr int kMaxExecuteDepth = 4096;
// Actions and evaluators nest at most this deep in a file (their readers
// and runs recurse).
constexpr int kMaxReadDepth = 128;

void PushContext(eContext* context);
void PopContext();
// The context on top of the stack, or null between runs.
eContext* CurrentContext();
// Contexts on the stack, the current one included (tests).
size_t ContextDepth();
// Empties the stack and forgets the current core (tests).
void ResetExecution();

// Pushes a context for its scope.
class eContextScope
{
public:
    explicit eContextScope(eContext* context) { PushContext(context); }
    ~eContextScope() { PopContext(); }
    eContextScope(const eContextScope&) = delete;
    eContextScope& operator=(const eContextScope&) = delete;
};

} // namespace Script
