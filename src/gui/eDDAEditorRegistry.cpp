// What the property editor registers: its value editors by name, the value
// browsers "gih_player" and "gih_relation" (also the reflection layer's
// choice providers of those names), the "server_box" dialog and the
// text-list value type.
#include "core/eAnsiCase.h"
#include "core/eFormat.h"
#include "data/eDDABrowseItems.h"
#include "data/eDDACheck.h"
#include "data/eDDAPackTypes.h"
#include "data/eDDATypeRegistry.h"
#include "data/eDDAValue.h"
#include "gui/eDDAEditor.h"
#include "gui/eDDAValueEditor.h"
#include "gui/eDialogFactory.h"
#include "gui/eGroup.h"
#include "gui/eListbox.h"
#include "gui/ePaintContext.h"
#include "gui/eStringKey.h"
#include "io/eIOStreamMemory.h"
#include "scene/eScenePlayers.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

namespace GUI {

namespace {

// --- Value editors.

eValueEditorRecord* g_firstEditor = nullptr;

// Gives each editor class a plain creator function of the one signature the records hold; the
// caller owns the new editor.
template <class T> eDDAValueEditor* Make() { return new T(); }

// The records are linked into the list through their own next field and never copied, so each one
// must outlive the list.
eValueEditorRecord g_plainEditor{"dda_value_editor", &Make<eDDAValueEditor>};
eValueEditorRecord g_checkEditor{"dda_value_editor_check", &Make<eDDAValueEditorCheck>};
eValueEditorRecord g_inputEditor{"dda_value_editor_input", &Make<eDDAValueEditorInput>};
eValueEditorRecord g_comboEditor{"dda_value_editor_combo", &Make<eDDAValueEditorCombo>};
eValueEditorRecord g_setEditor{"dda_value_editor_set", &Make<eDDAValueEditorSet>};
eValueEditorRecord g_sliderEditor{"dda_value_editor_slider", &Make<eDDAValueEditorSlider>};

// Indexed by editor kind, so the order is fixed: kinds 0 and 1 both take the plain editor, 4 the
// combo box, 6 the slider. It needs an entry for each of the eDDAProperties::kKinds kinds.
constexpr const char* kEditorNames[] = {
    "dda_value_editor",       "dda_value_editor",      "dda_value_editor_check",  "dda_value_editor_input",
    "dda_value_editor_combo", "dda_value_editor_set",  "dda_value_editor_slider",
};

// --- Value browsers.

eValueBrowser* g_firstBrowser = nullptr;

// Gives the numbers 0 to 17, so the list has 19 entries with the dash in front.
constexpr int kPlayerChoices = 18;
constexpr const char* kRelations[] = {"neutral", "enemy", "ally"};

void FillPlayers(std::vector<std::string>& choices, DDA::eServer*, int)
{
    choices.push_back("-");
    for (int player = 0; player < kPlayerChoices; ++player)
        choices.push_back(std::to_string(player));
}

void FillRelations(std::vector<std::string>& choices, DDA::eServer*, int)
{
    choices.push_back("-");
    for (const char* relation : kRelations)
        choices.push_back(relation);
}

// The swatch stands at (5, 3) of a row made at (0, 0).
void AddSwatch(eListboxItem* row, uint32_t colour)
{
    GUI::NewColorView(row, {10, 10}, colour, {5 - row->X(), 3 - row->Y()});
}

// Reads the choice from the row's name, which AddChoice has set before it calls a decorator. Only
// the caption changes here; the name must stay, because the combo box commits it as the value.
void DecoratePlayer(eListboxItem* row, const char*)
{
    const std::string& choice = row->Name();
    // The dash has to leave here: atoi would read it as 0 and show the name and colour of player
    // 0.
    if (choice.empty() || choice == "-")
        return;
    const int player = std::atoi(choice.c_str());
    row->SetText("<x(20)>" + GUI::MarkupLiteral(Scene::GetPlayerName(player)));
    AddSwatch(row, Scene::GetPlayerColor(player));
}

void DecorateRelation(eListboxItem* row, const char*)
{
    const std::string& choice = row->Name();
    // The position in kRelations is also the relation number given to GetRelationColor, so "ally"
    // asks for colour 2. A dash matches nothing and keeps its plain caption.
    for (int relation = 0; relation < 3; ++relation) {
        if (choice == kRelations[relation]) {
            row->SetText("<x(20)>" + choice);
            AddSwatch(row, Scene::GetRelationColor(relation));
        }
    }
}

eValueBrowser g_playerBrowser{"gih_player", &DecoratePlayer, &FillPlayers};
eValueBrowser g_relationBrowser{"gih_relation", &DecorateRelation, &FillRelations};

// The reflection layer lists a provider's choices through its list function.
template <ValueBrowserFill Fill> void ListChoices(DDA::eBrowseItems& list, void* owner, int flag)
{
    // The fill function is a template argument because the list function has no other way to be
    // told which one to call. The owner pointer must have been a DDA::eServer pointer before it
    // became void, as the cast adjusts nothing.
    std::vector<std::string> choices;
    Fill(choices, static_cast<DDA::eServer*>(owner), flag);
    for (const std::string& choice : choices)
        list.AddString(choice);
}

eDialogRecord g_serverBoxRecord{"server_box", &NewDDAServerBox};

// --- The text-list type.

void StringKeysFromText(DDA::eValue& value, const char* text)
{
    // Splits at white space, so "a  b" gives the two keys "a" and "b", and a key with a space
    // inside does not survive a trip through text. Null text packs an empty list.
    std::vector<eStringKey> keys;
    std::istringstream words(text ? text : "");
    for (std::string word; words >> word;)
        keys.push_back({word});
    PackStringKeys(keys, value);
}

const char* StringKeysToText(const DDA::eValue& value)
{
    // The returned pointer is into a buffer kept per thread: the next call on the same thread
    // overwrites it, so callers must copy the text before converting another value.
    thread_local std::string text;
    text.clear();
    std::vector<eStringKey> keys;
    UnpackStringKeys(keys, value);
    for (const eStringKey& key : keys) {
        if (!text.empty())
            text += ' ';
        text += key.text;
    }
    return text.c_str();
}

} // namespace

const eValueEditorRecord* FirstValueEditorRecord()
{
    return g_firstEditor;
}

// Appends at the tail, so the list keeps the order of registration. A record already linked is
// left alone, since clearing its next field would cut off the records behind it.
void RegisterValueEditor(eValueEditorRecord& record)
{
    eValueEditorRecord** tail = &g_firstEditor;
    while (*tail) {
        if (*tail == &record)
            return;
        tail = &(*tail)->next;
    }
    // The field can still point at an old neighbour after ReleasePropertyEditor, which drops only
    // the head of the list.
    record.next = nullptr;
    *tail = &record;
}

// Compares names without regard to case and takes the first match. The caller owns the result; a
// null or unknown name gives null.
eDDAValueEditor* CreateValueEditor(const char* name)
{
    for (eValueEditorRecord* record = g_firstEditor; record; record = record->next)
        if (name && Core::AnsiEqualNoCase(record->name, name))
            return record->creator();
    return nullptr;
}

const char* ValueEditorName(int kind)
{
    // A kind outside the table gets the plain editor instead of reading past its end.
    return kind >= 0 && kind < int(std::size(kEditorNames)) ? kEditorNames[kind] : kEditorNames[1];
}

void RegisterValueBrowser(eValueBrowser& record)
{
    eValueBrowser** tail = &g_firstBrowser;
    while (*tail) {
        if (*tail == &record)
            return;
        tail = &(*tail)->next;
    }
    record.next = nullptr;
    *tail = &record;
}

const eValueBrowser* FindValueBrowser(const char* name)
{
    for (eValueBrowser* record = g_firstBrowser; record; record = record->next)
        if (name && Core::AnsiEqualNoCase(record->name, name))
            return record;
    return nullptr;
}

ValueBrowserFill GetValueBrowserFill(const char* name)
{
    const eValueBrowser* record = FindValueBrowser(name);
    return record ? record->fill : nullptr;
}

eDDAValueEditorCombo::Decorator GetValueBrowserDecorator(const char* name)
{
    // A null result makes FillChoices keep its language text decorator.
    const eValueBrowser* record = FindValueBrowser(name);
    return record ? record->decorator : nullptr;
}

// Packs a 32-bit count and then the strings, the layout ReadStringKeys takes apart: "ab" and "c"
// become the count 2, a length byte 2, "ab", a length byte 1 and "c", nine bytes in all.
void PackStringKeys(const std::vector<eStringKey>& keys, DDA::eValue& value)
{
    IO::eMemoryStream stream(64);
    stream.WriteU32(uint32_t(keys.size()));
    for (const eStringKey& key : keys)
        stream.WriteString(key.text);
    DDA::PackStream(value, stream, DDA::TypeOf<std::vector<eStringKey>>());
}

namespace {

// May leave the keys read so far in the list when it fails; UnpackStringKeys clears them.
bool ReadStringKeys(std::vector<eStringKey>& keys, const DDA::eValue& value)
{
    keys.clear();
    if (!DDA::CheckType("Unpack", value.Type(), DDA::TypeOf<std::vector<eStringKey>>()))
        return false;
    const uint8_t* bytes = value.Data();
    const size_t length = value.Length();
    size_t at = 0;
    // Reads n bytes, lowest first, and moves on only when they are all there. The offset never
    // passes the length, so the subtraction cannot wrap round.
    auto take = [&](size_t n, uint32_t& out) {
        if (length - at < n)
            return false;
        out = 0;
        for (size_t i = 0; i < n; ++i)
            out |= uint32_t(bytes[at + i]) << (8 * i);
        at += n;
        return true;
    };
    uint32_t count = 0;
    if (!take(4, count))
        return false;
    // The count is not used to reserve memory: one that is too large simply fails at the first
    // missing byte.
    for (uint32_t k = 0; k < count; ++k) {
        uint32_t size = 0;
        if (!take(1, size))
            return false;
        // A length byte of 255 announces a three byte length, so 300 is stored as FF 2C 01 00.
        if (size == 255 && !take(3, size))
            return false;
        if (length - at < size)
            return false;
        // Streams write strings up to their first NUL, so a key holding one
        // could never be packed back as read.
        if (std::memchr(bytes + at, 0, size))
            return false;
        keys.push_back({std::string(reinterpret_cast<const char*>(bytes + at), size)});
        at += size;
    }
    return true;
}

} // namespace

bool UnpackStringKeys(std::vector<eStringKey>& keys, const DDA::eValue& value)
{
    // A value cut short gives no keys, not the ones before the cut.
    if (ReadStringKeys(keys, value))
        return true;
    keys.clear();
    return false;
}

void RegisterStringKeyType()
{
    if (!DDA::FindTypeRegistration(DDA::TypeOf<std::vector<eStringKey>>()))
        DDA::RegisterType(DDA::TypeOf<std::vector<eStringKey>>(), &StringKeysFromText, &StringKeysToText);
}

void RegisterPropertyEditor()
{
    // May be called again: the lists skip records they already hold, and the choice providers and
    // the text-list type are looked up before they are added.
    for (eValueEditorRecord* record :
         {&g_plainEditor, &g_checkEditor, &g_inputEditor, &g_comboEditor, &g_setEditor, &g_sliderEditor})
        RegisterValueEditor(*record);
    RegisterValueBrowser(g_playerBrowser);
    RegisterValueBrowser(g_relationBrowser);
    if (!DDA::FindChoiceProvider("gih_player"))
        DDA::RegisterChoiceProvider("gih_player", reinterpret_cast<void*>(&DecoratePlayer), &ListChoices<&FillPlayers>);
    if (!DDA::FindChoiceProvider("gih_relation"))
        DDA::RegisterChoiceProvider("gih_relation", reinterpret_cast<void*>(&DecorateRelation),
                                    &ListChoices<&FillRelations>);
    RegisterDialog(g_serverBoxRecord);
    RegisterStringKeyType();
}

void ReleasePropertyEditor()
{
    // The choice providers and the text-list type stay registered; only the dialog and the two
    // lists are taken back.
    UnregisterDialog(g_serverBoxRecord);
    g_firstEditor = nullptr;
    g_firstBrowser = nullptr;
}

} // namespace GUI
