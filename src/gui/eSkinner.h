// Where dialogs take their style values from.
//
// A skin is a child of the configuration node "interfaceskin"; the installed
// skins are its children in order, and the current skin is an index among
// them (0 at start; start-up applies "default_skin"). Every dialog records
// the skin that is current when it is constructed and keeps it for life, so
// screens built under different skins live side by side.
//
// A style value is asked by a small key index from a skinner: the dialog
// class's static skinner (one per class, made on first use and kept until
// exit), another dialog's skinner face, or the dialog's own. A static
// skinner's key initializer declares the class's keys (index, path, kind);
// the first lookup runs it, which reads every key from every installed skin
// into one row per skin. A later declaration on the same index overwrites a
// value only where the skin has its path; a key a skin lacks reads 0 and an
// empty text. Engine event 999 (the configuration tree read again) makes the
// next lookup read the keys again into the rows (rows only grow). Main thread.
#pragma once

#include "core/eEventable.h"

#include <cstdint>
#include <string>
#include <vector>

class eDialog;

namespace GUI {

struct eStyleValue
{
    int32_t value = 0; // a colour (ARGB) or a number
    std::string text;
};

// The index of the current skin among the children of "interfaceskin".
int GetCurrentSkin();
void SetCurrentSkin(int index);
// "interfaceskin".
const char* GetSkinsPath();

class eSkinner
{
public:
    eSkinner();
    virtual ~eSkinner() = default;
    eSkinner(const eSkinner&) = default;
    eSkinner& operator=(const eSkinner&) = default;

    // The neutral value unless a class answers its own.
    virtual const eStyleValue& GetValue(const eDialog* dialog, int key);

    int Skin() const { return m_skin; }

    static const eStyleValue& Neutral();

private:
    int m_skin;
};

class eStaticSkinner : public eSkinner, public eEventable
{
public:
    static constexpr int kEventRegistryRead = 999;

    // Registers the class's keys on the skinner.
    using KeyInitializer = void (*)(eStaticSkinner& skinner);

    explicit eStaticSkinner(KeyInitializer initializer);

    // Read at once from every installed skin (the key initializer calls them).
    void AddIntKey(int index, const char* path);
    void AddColorKey(int index, const char* path);
    void AddTextStyleKey(int index, const char* path);

    // The value of the dialog's skin; a key outside the table is neutral.
    const eStyleValue& GetValue(const eDialog* dialog, int key) override;
    void OnEvent(eEventMessage& message) override;

    // The table loaded: one row per installed skin.
    const std::vector<std::vector<eStyleValue>>& Table();

private:
    enum eKind : uint8_t { KindNumber, KindColor, KindText };
    void ReadKey(eKind kind, int index, const char* path);
    void EnsureLoaded();

    KeyInitializer m_initializer;
    bool m_loaded = false;
    // The tree the table was read from: a tree emptied since is read anew
    // even when its event was missed (the dispatcher reset in between).
    uint32_t m_generation = 0;
    std::vector<std::vector<eStyleValue>> m_table;
};

} // namespace GUI
