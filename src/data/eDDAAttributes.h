// The attribute set carried by every declared reflection entry.
//
// A set says whether the entry is saved, how editors show it, where its
// choices come from and whether it stores the chosen text or index. Every
// change made through the setters is recorded in a "specified" mask so that a
// caller's set laid over a binder's set overrides only what the caller chose
// (Merge / Combine). The choice source and context are borrowed pointers: the
// tables, texts and functions must outlive every use of the set. Plain value.
#pragma once

#include <cstdint>

namespace DDA {

class eBrowseItems;

// Appends the choices of an entry to the list (context, argument as given).
using BrowseFunction = void (*)(eBrowseItems& list, void* context, int argument);
// Creates the browser dialog of an entry (choice kind BrowserFactory).
using BrowserFactoryFunction = void* (*)(void* context);

class eAttributes
{
public:
    enum Flag : uint8_t {
        ReadOnly = 0,
        Saved = 1,
        Hexadecimal = 2,
        NoValueExchange = 3,
        Restructures = 4,
        PathStep = 5,
        FreeInput = 6,
        HasChoices = 7,
    };
    enum EditorKind : uint8_t { EditorHidden = 0, EditorPlain, EditorCheck, EditorInput, EditorCombo, EditorSet, EditorSlider };
    enum ChoiceKind : uint8_t { ChoiceNone = 0, ChoiceCallback, ChoiceNameList, ChoiceBrowserDialog, ChoiceNamedProvider, ChoiceBrowserFactory };
    enum ValueMode : uint8_t { ValuePlain = 0, ValueChoiceText, ValueChoiceIndex };

    // Bits of the specified mask beyond the eight flags.
    static constexpr uint16_t SpecifiedValueMode = 1u << 8;
    static constexpr uint16_t SpecifiedEditorKind = 1u << 9;
    static constexpr uint16_t SpecifiedChoice = 1u << 10;
    static constexpr uint16_t SpecifiedChoiceContext = 1u << 11;

    // A copy of the default set: input editor, saved, free input, nothing specified.
    eAttributes();
    eAttributes(Flag flag, bool on) : eAttributes() { Set(flag, on); }

    static const eAttributes& Default();

    eAttributes& Set(Flag flag, bool on);
    bool Has(Flag flag) const { return (m_flags >> flag) & 1u; }

    eAttributes& SetValueMode(ValueMode mode);
    eAttributes& SetEditorKind(EditorKind kind);
    eAttributes& SetChoices(ChoiceKind kind, const void* source, void* context);
    eAttributes& SetChoiceFunction(BrowseFunction function, void* context);
    eAttributes& SetChoiceContext(void* context);

    ValueMode GetValueMode() const { return ValueMode((m_kinds >> 6) & 3u); }
    EditorKind GetEditorKind() const { return EditorKind(m_kinds & 7u); }
    ChoiceKind GetChoiceKind() const { return ChoiceKind((m_kinds >> 3) & 7u); }
    const void* ChoiceSource() const { return m_choiceSource.data; }
    BrowseFunction ChoiceFunction() const { return m_choiceSource.function; }
    BrowserFactoryFunction ChoiceFactory() const { return m_choiceSource.factory; }
    void* ChoiceContext() const { return m_choiceContext; }

    uint8_t Flags() const { return m_flags; }
    uint8_t KindsByte() const { return m_kinds; }
    uint16_t Specified() const { return m_specified; }

    // Copies what the other set specified; this set's own mask is unchanged.
    void Merge(const eAttributes& other);
    // Null: nothing. Any bit specified here: Merge. Otherwise become a copy.
    void Combine(const eAttributes* other);

    bool operator==(const eAttributes& other) const;

private:
    struct DefaultTag {};
    explicit eAttributes(DefaultTag);

    union ChoiceSourceWord {
        const void* data;
        BrowseFunction function;
        BrowserFactoryFunction factory;
    };

    ChoiceSourceWord m_choiceSource;
    void* m_choiceContext;
    uint8_t m_kinds;     // editorKind bits 0-2, choiceKind bits 3-5, valueMode bits 6-7
    uint8_t m_flags;
    uint16_t m_specified;
};

} // namespace DDA
