// Integer mission variables, value functors and operand texts.
//
// A mission declares named integer variables in its "vars" section; their
// values belong to saved games only (VarValueMode 2), so a mission always
// starts with every variable at 0. An operand text names its source by its
// last character: "name$" a variable, "name@" a value functor, anything
// else an integer literal (decimal or "0x" hexadecimal; 0 without digits;
// texts shorter than two characters are literals). Literals and functor
// values are transient variables, owned by the answer. Arithmetic wraps in
// 32 bits; division by 0 and the most negative value by -1 leave the value
// and answer false. Main thread only.
#pragma once

#include "core/eTag.h"
#include "data/eDDAVector.h"
#include "script/mission/eHelper.h"

#include <memory>
#include <string>

class eSyncer;

namespace DDA {
class eBrowseItems;
}

namespace Helper {

class eSearch;

class eVar : public DDA::eServer
{
public:
    enum eModOp : int { ModSet = 0, ModAdd = 1, ModSub = 2, ModMul = 3, ModDiv = 4 };
    enum eCmpOp : int { CmpEq = 0, CmpNe = 1, CmpLt = 2, CmpLe = 3, CmpGt = 4, CmpGe = 5 };
    enum eType : int { TypeInt = 1 };

    virtual int GetType() const = 0;
    virtual bool Modify(int op, const eVar* operand) = 0;
    virtual bool Compare(int op, const eVar* operand) const = 0;

    eTag name;
};

class eVarInt : public eVar
{
public:
    eVarInt() = default;
    explicit eVarInt(int32_t v) : value(v) {}

    const char* GetClassName() const override { return "Helper::eVarInt"; }
    // "value", only while VarValueMode is 2.
    void Describe() override;
    int GetType() const override { return TypeInt; }
    // Codes above 4 change nothing and succeed.
    bool Modify(int op, const eVar* operand) override;
    // False for codes above 5.
    bool Compare(int op, const eVar* operand) const override;

    int32_t value = 0;
};

// The names of the operators in mission files, by code; null outside the table.
const char* ModOpName(int op);
const char* CmpOpName(int op);

// A variable an operand resolved to: one of the container's, or a
// transient value owned here.
class eVarRef
{
public:
    eVarRef() = default;
    explicit eVarRef(eVar* shared) : m_var(shared) {}
    explicit eVarRef(std::unique_ptr<eVar> transient) : m_owned(std::move(transient)), m_var(m_owned.get()) {}

    eVar* Get() const { return m_var; }
    eVar* operator->() const { return m_var; }
    explicit operator bool() const { return m_var != nullptr; }

private:
    std::unique_ptr<eVar> m_owned;
    eVar* m_var = nullptr;
};

class C_VarValueFunctor
{
public:
    virtual ~C_VarValueFunctor() = default;
    virtual int Value() { return 0; }
};

class VVF_Players : public C_VarValueFunctor
{
public:
    int Value() override { return 0; }
};

struct eVarFunctorEntry
{
    const char* name;
    C_VarValueFunctor* functor;
    eVarFunctorEntry* next = nullptr;
};
// Appends the entry (once) at the tail of the registry.
void RegisterVarFunctor(eVarFunctorEntry& entry);
// Found ignoring case; null when absent.
C_VarValueFunctor* FindVarFunctor(const std::string& name);
const eVarFunctorEntry* FirstVarFunctor();
// "players:count"; the release empties the registry.
void RegisterVarFunctors();
void ReleaseVarFunctors();

class eVars : public eHelpers, public DDA::eNamedVector<eVarInt>
{
public:
    eVars();
    ~eVars() override { Clear(); }

    const char* GetClassName() const override { return "Helper::eVars"; }
    const char* SectionName() const override { return "vars"; }
    void OnEvent(eEventMessage& message) override;

    // By the interned name: one comparison of entries an item.
    int FindItem(const DDA::eInlineString& name) const override;
    // The variable of that name; the text may end in "$". Null when none.
    eVarInt* FindByName(const std::string& text) const;
    // The operand text resolved as the header says.
    eVarRef Find(const std::string& operand) const;
    // The whole text, suffix included, as a variable reference to the
    // visitor; a replacement is written back into the operand.
    static void ReportOperand(std::string& operand, eSearch& search);

    // Each variable's name and value, in container order, into the quant checksum.
    void WriteSyncState(eSyncer& syncer) const;

    // An empty entry, then each variable's name followed by "$".
    void BrowseVariables(DDA::eBrowseItems& items) const;
    // An empty entry, each functor's name followed by "@", each variable's by "$".
    void BrowseOperands(DDA::eBrowseItems& items) const;
};

} // namespace Helper
