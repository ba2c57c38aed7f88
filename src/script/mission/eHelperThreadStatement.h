// The statements of mission script code: blocks, "if", "while", "switch"
// (with "case" and "default"), "loop", "delay", "select", and every command
// wrapped as a statement. A statement answers done or not done when it
// executes; a thread waits at the first one not done (the thread's
// executer, current while it steps, holds each statement's per-thread
// data, so two threads of one code never share a timer or a count).
// While an executer is current a statement describes only that data: the
// thread's saved form. A statement's path is its parent's path followed by
// its index, then "/"; the root is "/". Main thread only.
#pragma once

#include "core/eDataStorage.h"
#include "core/eFloatSpread.h"
#include "data/eDDAVector.h"

class eQuantTimer;

#include <memory>
#include <string>
#include <vector>

namespace Helper {

class eCommand;
class eScriptContext;
class eSearch;
class eSelector;
class eTerm;

namespace Thread {

class eExecState;
class eBlock;

// The executer whose thread steps, or whose state is saved or read.
extern eExecState* CurrentExecuter;

// Sets the current executer for a scope and puts the one before back.
class eCurrentExecuterScope
{
public:
    explicit eCurrentExecuterScope(eExecState* executer) : m_previous(CurrentExecuter) { CurrentExecuter = executer; }
    ~eCurrentExecuterScope() { CurrentExecuter = m_previous; }
    eCurrentExecuterScope(const eCurrentExecuterScope&) = delete;
    eCurrentExecuterScope& operator=(const eCurrentExecuterScope&) = delete;

private:
    eExecState* m_previous;
};

enum eContextMode : int { ModeTrigger = 0, ModeWaypoint = 1, ModeFunction = 2 };

class eStatement : public DDA::eServer, public DataStorage::eClient
{
public:
    explicit eStatement(const char* name = "(statement)") : m_name(name) {}
    ~eStatement() override = default;
    eStatement(const eStatement&) = delete;
    eStatement& operator=(const eStatement&) = delete;

    const char* GetClassName() const override { return GetName(); }
    void Describe() override {}
    void GetText(DDA::eString& text) const override;
    virtual std::string GetCaption() const { return std::string(); }
    virtual eStatement* Next(eStatement* child) { (void)child; return nullptr; }
    virtual void SetMode(int mode) { (void)mode; }
    virtual bool IsBlock() const { return false; }
    virtual bool IsListMarked() const { return false; }
    virtual const char* GetName() const { return m_name; }
    virtual eStatement* FindByPath(const std::string& path);
    virtual void Collect(std::vector<eStatement*>& list);
    virtual void VisitReferences(eSearch& search);
    // Done (true) or not done, for CurrentExecuter.
    virtual bool Execute() { return true; }
    virtual std::string PathOfChild(const eStatement* child) const { (void)child; return std::string(); }

    const std::string& GetPath();
    eStatement* parent = nullptr;
    bool enabled = true;

protected:
    const char* m_name;

private:
    std::string m_path;
    bool m_pathKnown = false;
};

// The statements of a block, as the reflected list of its items.
class eStatementList : public DDA::eTemplatedVector<eStatement>
{
public:
    explicit eStatementList(eBlock& block);
    ~eStatementList() override { Clear(); }
    const char* GetClassName() const override { return "Helper::Thread::eStatementList"; }
    void GetItemName(DDA::eInlineString& name, DDA::eServer* item) const override;
    DDA::eServer* CreateItem(const char* name) override;
    void SetItemEnabled(DDA::eServer* item, bool on) override { static_cast<eStatement*>(item)->enabled = on; }
    bool IsItemEnabled(DDA::eServer* item) const override { return static_cast<eStatement*>(item)->enabled; }
    const char* GetItemEditor() const override { return "command_browser2"; }

private:
    eBlock& m_block;
};

class eBlock : public eStatement
{
public:
    explicit eBlock(const char* name = "(block)") : eStatement(name), statements(*this) {}
    void Describe() override;
    eStatement* Next(eStatement* child) override;
    void SetMode(int mode) override { m_mode = mode; }
    bool IsBlock() const override { return true; }
    eStatement* FindByPath(const std::string& path) override;
    void Collect(std::vector<eStatement*>& list) override;
    void VisitReferences(eSearch& search) override;
    bool Execute() override { return ExecuteBlock(); }
    std::string PathOfChild(const eStatement* child) const override;

    int GetMode() const { return m_mode; }
    // The statements in order, for the statements that run a body.
    bool ExecuteBlock();
    // A statement made by name in this block's mode, appended (tests, tools).
    eStatement* Add(const char* name);
    size_t Size() const { return statements.Size(); }
    eStatement* At(size_t index) const { return statements.Item(index); }

    eStatementList statements;

private:
    int m_mode = 0;
};

// A command as a statement: always done.
class eCommandWrapper : public eStatement
{
public:
    explicit eCommandWrapper(eCommand* command);
    ~eCommandWrapper() override;
    const char* GetName() const override;
    void Describe() override;
    std::string GetCaption() const override;
    void VisitReferences(eSearch& search) override;
    eStatement* FindByPath(const std::string& path) override;
    bool Execute() override;
    eCommand* GetCommand() const { return m_command; }

private:
    eCommand* m_command;
};

class eStatementSelect : public eStatement
{
public:
    eStatementSelect();
    ~eStatementSelect() override;
    void Describe() override;
    void VisitReferences(eSearch& search) override;
    bool IsListMarked() const override { return true; }
    bool Execute() override;
    eSelector& GetSelector() { return *m_selector; }

private:
    std::unique_ptr<eSelector> m_selector;
};

class eStatementDelay : public eStatement
{
public:
    eStatementDelay() : eStatement("delay") {}
    void Describe() override;
    std::string GetCaption() const override { return time.ToText(); }
    bool Execute() override;

    eFloatSpread time;
};

// The term of a conditional statement, made by its name ("type").
class eStatementCondition : public DDA::eServer
{
public:
    ~eStatementCondition() override;
    const char* GetClassName() const override { return "condition"; }
    void Describe() override;
    void SetType(const std::string& name);
    std::string GetCaption() const;
    // No term: false. Otherwise its OnStart, then its value for the thread.
    bool Test();

    std::string type;
    eTerm* term = nullptr;
};

class eStatementConditional : public eBlock
{
public:
    explicit eStatementConditional(const char* name) : eBlock(name) {}
    void Describe() override;
    std::string GetCaption() const override { return condition.GetCaption(); }
    void VisitReferences(eSearch& search) override;

    eStatementCondition condition;
};

class eStatementIf : public eStatementConditional
{
public:
    explicit eStatementIf(const char* name = "if") : eStatementConditional(name) {}
    bool Execute() override;
};

class eStatementWhile : public eStatementConditional
{
public:
    eStatementWhile() : eStatementConditional("while") {}
    bool Execute() override;
    eStatement* Next(eStatement* child) override;
};

class eStatementSwitchCase : public eStatementIf
{
public:
    eStatementSwitchCase() : eStatementIf("case") {}
};

class eStatementSwitchDefault : public eBlock
{
public:
    eStatementSwitchDefault() : eBlock("default") {}
};

// Its items are made by name: "case" a new case, "default" the one default.
class eStatementSwitch : public eBlock
{
public:
    eStatementSwitch() : eBlock("switch") {}
    bool Execute() override;
    eStatement* Next(eStatement*) override { return nullptr; }
    eStatementSwitchDefault* GetDefault() const { return m_default; }
    // The list's item factory for "case" and "default".
    eStatement* MakeItem(const char* name);
    void Forget(eStatement* item)
    {
        if (item == m_default)
            m_default = nullptr;
    }

private:
    eStatementSwitchDefault* m_default = nullptr;
};

class eStatementLoop : public eBlock
{
public:
    eStatementLoop() : eBlock("loop") {}
    void Describe() override;
    bool IsListMarked() const override { return true; }
    bool Execute() override;
    eStatement* Next(eStatement* child) override;
    std::string GetCaption() const override { return std::to_string(count); }

    int count = 0;
};

// A thread's data of a statement, for the quant checksum: 0 when none.
int32_t GetDelayDeadline(eExecState& executer, const eStatement* statement);
int32_t GetLoopRemaining(eExecState& executer, const eStatement* statement);

// A game-time deadline as a reflected entry, in whole milliseconds left.
void DescribeTimer(const char* name, eQuantTimer& timer, bool saved);

struct eStatementRecord
{
    const char* name;
    eStatement* (*create)();
    eStatementRecord* next = nullptr;
};
void RegisterStatement(eStatementRecord& record);
const eStatementRecord* FindStatementRecord(const char* name);
void ResetStatementRegistry();
// "if", "while", "switch", "loop", "delay", "select", in that order.
void RegisterStatements();

// A statement or a wrapped command; fatal "Unknown thread statement" for
// any other name (naming the file and line being read, when one is).
eStatement* CreateStatement(const char* name, int mode);

} // namespace Thread
} // namespace Helper
