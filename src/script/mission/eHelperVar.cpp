/*
 * Holds the integer variables of mission scripts and turns operand text into values. An operand
 * ending in "$" names a stored variable, one ending in "@" asks a registered functor, and other
 * text is parsed as an integer; the result then serves as the right-hand side of Modify or
 * Compare. Functors sit in one global linked list built from the entries themselves, which must be
 * registered before lookups can find them. The container empties itself when the scene is
 * destroyed and adds its names and values to the sync state.
 */
#include "script/mission/eHelperVar.h"

#include "core/eAnsiCase.h"
#include "core/eCRC32.h"
#include "core/eErrors.h"
#include "data/eDDABinders.h"
#include "data/eDDABrowseItems.h"
#include "data/eSDLLexer.h"
#include "script/mission/eHelperSearch.h"

#include <climits>
#include <cstring>
#include <strings.h>

namespace Helper {

namespace {

// The operation number is the index into this table, so the order here must agree with the
// numbering of the Mod operations.
constexpr const char* kModOps[] = {"=", "+", "-", "*", "/"};
constexpr const char* kCmpOps[] = {"==", "!=", "<<", "<<=", ">", ">="};

eVarFunctorEntry* g_functors = nullptr;
VVF_Players g_players;
eVarFunctorEntry g_playersEntry{"players:count", &g_players, nullptr};

const eVarInt* AsInt(const eVar* operand)
{
    return operand && operand->GetType() == eVar::TypeInt ? static_cast<const eVarInt*>(operand) : nullptr;
}

// Two's complement wrap-around, as 32-bit registers compute it.
int32_t Wrapped(int64_t value)
{
    // Going through unsigned keeps the low 32 bits: 2147483647 + 1 arrives as 2147483648 and
    // leaves as -2147483648.
    return int32_t(uint32_t(uint64_t(value)));
}

} // namespace

const char* ModOpName(int op)
{
    return op >= 0 && op < int(std::size(kModOps)) ? kModOps[op] : nullptr;
}

const char* CmpOpName(int op)
{
    return op >= 0 && op < int(std::size(kCmpOps)) ? kCmpOps[op] : nullptr;
}

void eVarInt::Describe()
{
    // The value is passed on in mode 2 only, the mode in which triggers also describe their check
    // timers; in other modes it stays untouched.
    if (VarValueMode == 2)
        DDA::PropertyInt("value", value);
}

// Returns false, with the value unchanged, for a null operand, one that is not an integer, or a
// division without a result. An unknown operation changes nothing but returns true.
bool eVarInt::Modify(int op, const eVar* operand)
{
    const eVarInt* other = AsInt(operand);
    if (!other)
        return false;
    // Widened to 64 bits so that no sum, difference or product of two 32-bit values can overflow
    // before it is wrapped. Both are copies, so a variable may be its own operand.
    const int64_t v = value;
    const int64_t w = other->value;
    switch (op) {
    case ModSet:
        value = other->value;
        break;
    case ModAdd:
        value = Wrapped(v + w);
        break;
    case ModSub:
        value = Wrapped(v - w);
        break;
    case ModMul:
        value = Wrapped(v * w);
        break;
    case ModDiv:
        // No quotient to give: the value stays and the caller hears it.
        if (w == 0 || (v == INT32_MIN && w == -1))
            return false;
        // Division drops the fraction toward zero, so -7 / 2 gives -3. The quotient fits 32 bits
        // because the one pair that would exceed them was refused above.
        value = int32_t(v / w);
        break;
    default:
        break;
    }
    return true;
}

bool eVarInt::Compare(int op, const eVar* operand) const
{
    const eVarInt* other = AsInt(operand);
    // A missing operand makes every comparison false, "!=" included, so a false result does not
    // prove the opposite relation.
    if (!other)
        return false;
    const int32_t a = value;
    const int32_t b = other->value;
    switch (op) {
    case CmpEq:
        return a == b;
    case CmpNe:
        return a != b;
    case CmpLt:
        return a < b;
    case CmpLe:
        return a <= b;
    case CmpGt:
        return a > b;
    case CmpGe:
        return a >= b;
    default:
        return false;
    }
}

// ---- functors

void RegisterVarFunctor(eVarFunctorEntry& entry)
{
    // Walks to the last link, which keeps registration order and finds an entry that is already
    // listed. Appending such an entry twice would cut the list or close it into a loop. Nothing is
    // allocated: the entry itself is the node and must outlive its registration.
    eVarFunctorEntry** tail = &g_functors;
    while (*tail) {
        if (*tail == &entry)
            return;
        tail = &(*tail)->next;
    }
    entry.next = nullptr;
    *tail = &entry;
}

C_VarValueFunctor* FindVarFunctor(const std::string& name)
{
    // Names match without regard to ASCII case, and the earliest registered entry wins.
    for (eVarFunctorEntry* entry = g_functors; entry; entry = entry->next)
        if (strcasecmp(entry->name, name.c_str()) == 0)
            return entry->functor;
    return nullptr;
}

const eVarFunctorEntry* FirstVarFunctor()
{
    return g_functors;
}

void RegisterVarFunctors()
{
    RegisterVarFunctor(g_playersEntry);
}

void ReleaseVarFunctors()
{
    for (eVarFunctorEntry* entry = g_functors; entry;) {
        // The successor is read before the link is cleared, or the walk would end after one entry.
        // Entries are only unlinked, not deleted, so they can be registered again.
        eVarFunctorEntry* next = entry->next;
        entry->next = nullptr;
        entry = next;
    }
    g_functors = nullptr;
}

// ---- container

eVars::eVars()
{
    options = DescribeItems | NamedItems;
    Subscribe(kEventSceneDestroyed);
}

void eVars::OnEvent(eEventMessage& message)
{
    if (message.id == kEventSceneDestroyed)
        Clear();
}

int eVars::FindItem(const DDA::eInlineString& name) const
{
    const eTag tag(name.c_str());
    for (size_t i = 0; i < Size(); ++i)
        if (Item(i)->name == tag)
            return int(i);
    return -1;
}

eVarInt* eVars::FindByName(const std::string& text) const
{
    std::string name = text;
    // One trailing "$" is optional here: "score$" and "score" find the same variable.
    if (!name.empty() && name.back() == '$')
        name.pop_back();
    const eTag tag(name);
    for (size_t i = 0; i < Size(); ++i)
        if (Item(i)->name == tag)
            return Item(i);
    return nullptr;
}

eVarRef eVars::Find(const std::string& operand) const
{
    const size_t n = operand.size();
    // The length test sends a lone "$" or "@" on to the integer parser, since no name would be
    // left. An unknown variable yields a reference made from a null pointer, without a warning.
    if (n >= 2 && operand.back() == '$')
        return eVarRef(FindByName(operand));
    if (n >= 2 && operand.back() == '@') {
        const std::string name = operand.substr(0, n - 1);
        C_VarValueFunctor* functor = FindVarFunctor(name);
        if (!functor) {
            Core::LogWarning("eHelperVar", __LINE__, Core::format("Unknown var functor %1%") % name);
            return eVarRef();
        }
        // The functor is asked once, now; the reference owns a temporary holding that number,
        // unlike the "$" case, which refers to the container's own variable.
        return eVarRef(std::make_unique<eVarInt>(functor->Value()));
    }
    return eVarRef(std::make_unique<eVarInt>(SDL::ParseInteger(operand)));
}

void eVars::ReportOperand(std::string& operand, eSearch& search)
{
    eTag name(operand);
    const eTag before = name;
    // The visitor gets the operand text whole, with any "$" or "@" suffix still on it.
    search.VisitVar(name);
    // The visitor works on a name; the operand is text, so a replacement
    // goes back into it (an untouched one keeps its letters).
    if (name != before)
        operand = name.Str();
}

void eVars::WriteSyncState(eSyncer& syncer) const
{
    const uint32_t count = uint32_t(Size());
    syncer.Add(&count, sizeof count);
    for (size_t i = 0; i < Size(); ++i) {
        const eVarInt& var = *Item(i);
        // The length goes in ahead of the letters so that neighbouring names can't run together:
        // "ab" then "c" differs from "a" then "bc".
        const uint32_t length = uint32_t(var.name.Str().size());
        syncer.Add(&length, sizeof length);
        syncer.Add(var.name.CStr(), length);
        syncer.Add(&var.value, sizeof var.value);
    }
    if (eSyncer::IsTracing())
        eSyncer::Trace("eHelperVar", __LINE__, "Size()", count);
}

void eVars::BrowseVariables(DDA::eBrowseItems& items) const
{
    items.AddString("");
    for (size_t i = 0; i < Size(); ++i)
        items.AddString(Item(i)->name.Str() + "$");
}

void eVars::BrowseOperands(DDA::eBrowseItems& items) const
{
    // Functors come first in registration order, then variables in list order, each with the
    // suffix by which Find tells them apart.
    items.AddString("");
    for (const eVarFunctorEntry* entry = g_functors; entry; entry = entry->next)
        items.AddString(std::string(entry->name) + "@");
    for (size_t i = 0; i < Size(); ++i)
        items.AddString(Item(i)->name.Str() + "$");
}

} // namespace Helper
