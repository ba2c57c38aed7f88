// Mission commands: the verbs of the mission script, made by registered name
// when a statement block is read and executed when a script thread reaches
// them. A plain command runs once; a game-entity command runs once for each
// entity its selector lists; an actor command once for each live actor of
// that list, after its drop flags. The registry is a list of records linked
// at start-up in registration order and found by name ignoring case. Main
// thread only.
#pragma once

#include "data/eDDAServer.h"
#include "script/commands/eHelperSelectionEngineStd.h"

#include <cstdint>
#include <string>

namespace Helper {

class EditorText;
class eScriptContext;
class eSearch;
struct eEntityTarget;
namespace Thread {
class eStatement;
}

class eCommand : public DDA::eServer
{
public:
    enum eKind : int { KindPlain = 0, KindGameEntity = 1, KindActor = 2, KindSquad = 4 };

    const char* GetClassName() const override { return GetName(); }
    void Describe() override {}
    void GetText(DDA::eString& text) const override;
    virtual const char* GetName() const { return "command"; }
    virtual bool IsEmpty() const { return false; }
    virtual int GetKind() const { return KindPlain; }
    virtual void Execute(eScriptContext& context) { (void)context; }
    virtual void AppendSummary(EditorText& text) const { (void)text; }
    virtual void VisitReferences(eSearch& search);
    virtual Thread::eStatement* FindStatement(const std::string& path) { (void)path; return nullptr; }
    virtual void Bind() {}
    virtual void Release() {}

    // The editor summary, as the reflection layer's text shows it.
    std::string Caption() const;
    int GetMode() const { return (m_flags >> 1) & 3; }
    void SetMode(int mode) { m_flags = uint8_t((m_flags & ~6) | ((mode & 3) << 1)); }

private:
    uint8_t m_flags = 1;
};

class eGameEntityCommand : public eCommand
{
public:
    eGameEntityCommand();
    void Describe() override;
    int GetKind() const override { return KindGameEntity; }
    void Execute(eScriptContext& context) override;
    void AppendSummary(EditorText& text) const override;
    void VisitReferences(eSearch& search) override;
    void Bind() override;
    virtual void ExecuteForEntity(eEntityTarget& target) { (void)target; }

    eSelector selector;
};

class eActorCommand : public eGameEntityCommand
{
public:
    enum eDropFlag : uint8_t { DropOrders = 1, DropSensor = 2, DropSenseless = 4 };

    void Describe() override;
    int GetKind() const override { return KindActor; }
    void ExecuteForEntity(eEntityTarget& target) override;
    virtual void ExecuteForActor(eEntityTarget& target) = 0;

    uint8_t dropFlags = 0;
};

struct eCommandRecord
{
    const char* name;
    eCommand* (*create)();
    eCommandRecord* next = nullptr;
};

// A record's creator: `eCommandRecord g_x{"x", &MakeCommand<eCmd_x>};`.
template <class T> eCommand* MakeCommand()
{
    return new T();
}

// Appends the record at the tail (once; its name must stay valid).
void RegisterCommand(eCommandRecord& record);
const eCommandRecord* FindCommandRecord(const char* name);
const eCommandRecord* FirstCommandRecord();
// A new command with the mode, bound; null for an unregistered name.
eCommand* CreateCommand(const char* name, int mode);
// Forgets every record (the release table and tests).
void ResetCommandRegistry();

// " (file(line))" of the text being read through reflection, or empty.
std::string ReadingLocation();

} // namespace Helper
