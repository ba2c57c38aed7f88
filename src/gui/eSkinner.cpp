/*
 * Answers style lookups from a table with one row per skin and one column per key index. GetValue
 * and Table first call EnsureLoaded, which runs the key initializer when the registry's generation
 * has moved on or OnEvent has cleared the loaded flag. Each key the initializer declares goes
 * through ReadKey, which fills that column in the rows of the skins that have the path.
 */
#include "gui/eSkinner.h"

#include "core/eRGBAColor.h"
#include "core/eRegistry.h"
#include "core/eTextHelpers.h"
#include "gui/eDialog.h"

namespace GUI {

namespace {
int g_currentSkin = 0;
const char* const kSkinsPath = "interfaceskin";
} // namespace

int GetCurrentSkin()
{
    return g_currentSkin;
}

void SetCurrentSkin(int index)
{
    g_currentSkin = index;
}

const char* GetSkinsPath()
{
    return kSkinsPath;
}

eSkinner::eSkinner()
    : m_skin(g_currentSkin)
{
}

const eStyleValue& eSkinner::Neutral()
{
    static const eStyleValue neutral;
    return neutral;
}

const eStyleValue& eSkinner::GetValue(const eDialog*, int)
{
    return Neutral();
}

eStaticSkinner::eStaticSkinner(KeyInitializer initializer)
    : m_initializer(initializer)
{
    Subscribe(kEventRegistryRead);
}

void eStaticSkinner::EnsureLoaded()
{
    if (m_loaded && m_generation == eRegistry::Generation())
        return;
    // Marked as loaded before the initializer runs, so a lookup made from inside it does not start
    // a second load.
    m_loaded = true;
    m_generation = eRegistry::Generation();
    // Tests reset the dispatcher between cases: the subscription is renewed with each load.
    Subscribe(kEventRegistryRead);
    if (m_initializer)
        m_initializer(*this);
}

const std::vector<std::vector<eStyleValue>>& eStaticSkinner::Table()
{
    EnsureLoaded();
    return m_table;
}

const eStyleValue& eStaticSkinner::GetValue(const eDialog* dialog, int key)
{
    EnsureLoaded();
    // Without a dialog the row is the skin current at the time of the call, not the one this
    // skinner recorded at construction.
    const int row = dialog ? dialog->Skin() : g_currentSkin;
    if (row < 0 || size_t(row) >= m_table.size() || key < 0 || size_t(key) >= m_table[size_t(row)].size())
        return Neutral();
    // The reference points into the table, and a later load may resize the rows, so callers should
    // not keep it.
    return m_table[size_t(row)][size_t(key)];
}

void eStaticSkinner::OnEvent(eEventMessage& message)
{
    if (message.id == kEventRegistryRead)
        m_loaded = false;
}

void eStaticSkinner::AddIntKey(int index, const char* path)
{
    ReadKey(KindNumber, index, path);
}

void eStaticSkinner::AddColorKey(int index, const char* path)
{
    ReadKey(KindColor, index, path);
}

void eStaticSkinner::AddTextStyleKey(int index, const char* path)
{
    ReadKey(KindText, index, path);
}

void eStaticSkinner::ReadKey(eKind kind, int index, const char* path)
{
    if (index < 0)
        return;
    const eRegistryKey skins(kSkinsPath);
    if (!skins.Exists())
        return;
    const size_t count = skins.ChildCount();
    if (m_table.size() < count)
        m_table.resize(count);
    for (size_t i = 0; i < count; ++i) {
        std::vector<eStyleValue>& row = m_table[i];
        // Key 4 makes the row at least 5 entries long; entries created below it stay neutral until
        // their own keys are read.
        if (row.size() < size_t(index) + 1)
            row.resize(size_t(index) + 1);
        const eRegistryNode* node = skins.GetNode()->Child(i)->FindChild(path);
        if (!node)
            continue;
        eStyleValue& value = row[size_t(index)];
        const char* text = node->Value().c_str();
        switch (kind) {
        case KindNumber: value.value = Core::StringToInt(text); break;
        case KindColor: value.value = int32_t(ColorFromText(text).AsWord()); break;
        case KindText: value.text = node->Value(); break;
        }
    }
}

} // namespace GUI
