// Where dialogs take their style values from.
//
// Every dialog records the skin that is current when it is constructed and
// keeps it for life. A style value is asked by a small key index from a
// skinner: the dialog class's static skinner (one per class, made on first
// use and kept until exit), another dialog's skinner face, or the dialog's
// own. A static skinner holds its class's key declarations (index, path,
// kind); values are read from the skins under the configuration node
// "interfaceskin" by the skin tables, which are not read yet, so every key
// answers the neutral value (0 and an empty text) a skin without the key
// gives. Main thread.
#pragma once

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

class eSkinner
{
public:
    eSkinner();
    virtual ~eSkinner() = default;
    eSkinner(const eSkinner&) = default;
    eSkinner& operator=(const eSkinner&) = default;

    // The neutral value unless a class answers its own.
    virtual const eStyleValue& GetValue(const eDialog* dialog, int key) const;

    int Skin() const { return m_skin; }

    static const eStyleValue& Neutral();

private:
    int m_skin;
};

class eStaticSkinner : public eSkinner
{
public:
    enum eKeyKind : uint8_t { KeyNumber, KeyColor, KeyTextStyle };
    struct eKey
    {
        int index;
        std::string path;
        eKeyKind kind;
    };
    // Registers the class's keys on the skinner.
    using KeyInitializer = void (*)(eStaticSkinner& skinner);

    explicit eStaticSkinner(KeyInitializer initializer) : m_initializer(initializer) {}

    void AddIntKey(int index, const char* path) { m_keys.push_back({index, path, KeyNumber}); }
    void AddColorKey(int index, const char* path) { m_keys.push_back({index, path, KeyColor}); }
    void AddTextStyleKey(int index, const char* path) { m_keys.push_back({index, path, KeyTextStyle}); }

    const eStyleValue& GetValue(const eDialog* dialog, int key) const override;
    // The declared keys, the initializer run once.
    const std::vector<eKey>& Keys() const;

private:
    KeyInitializer m_initializer;
    mutable bool m_loaded = false;
    mutable std::vector<eKey> m_keys;
};

} // namespace GUI
