// The player's key bindings: the "keys" option file of a profile.
//
// One binding per action, named by the action ("common/weapon_reload",
// "groups/select_1"); its "value" holds the key combination as text in the
// key-name table's stored form (CTRL + SHIFT + KEY_A), empty when unbound.
// Binding names are unique: a file laid over bindings already loaded (a
// player's file over the default profile's) replaces exactly the bindings it
// names. A value naming a key the table does not know is refused with a
// warning naming the file and line, and the binding keeps what it had; an
// action the earlier bindings did not have is reported the same way and kept.
// The live bindings are the ones the game control asks; they exist from the
// first load. Main thread only.
#pragma once

#include "core/eTag.h"
#include "data/eDDAVector.h"
#include "profile/eOptionsServer.h"

#include <string>

namespace User {

class eKeyValue : public DDA::eServer
{
public:
    const char* GetClassName() const override { return "User::eKeyValue"; }
    void Describe() override;

    eTag name;
    std::string value;
    bool noedit = false; // the player may not change it
    bool single = false; // kept for the option pages' key browser
};

class eKeyValues : public DDA::eNamedVector<eKeyValue>
{
public:
    eKeyValues();
    ~eKeyValues() override { Clear(); }
    const char* GetClassName() const override { return "User::eKeyValues"; }
    DDA::eServer* CreateItem(const char* name) override;

    eKeyValue* Item(size_t index) const { return static_cast<eKeyValue*>(At(index)); }
    // The binding of that action, or null.
    eKeyValue* Find(const char* action) const;

    // Set while a file is read over bindings already present.
    bool reportNewActions = false;
};

class eKeys : public eOptionsServer
{
public:
    static constexpr const char* kFileName = "keys";

    const char* GetClassName() const override { return "User::eKeys"; }
    void Describe() override;
    void Validate() override {}
    void OnFileLoad(bool begin) override;

    eKeyValues values;
};

// The live key bindings (empty and not live until the first load).
eKeys& LiveKeyBindings();

// The key code of an action's binding; fatal when the action has none.
int GetKeyBindingCode(const char* action);
// The first binding, other than the one named skip, whose value is the
// code's combination, however its text names it; null when none is, and
// for a code whose text is empty.
eKeyValue* FindKeyBindingByCode(int code, const eTag& skip);

} // namespace User
