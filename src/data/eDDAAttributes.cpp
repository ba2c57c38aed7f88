/*
 * Packs an entry's attributes into one kinds byte, one flags byte and two borrowed pointers, with
 * a mask of what was set on purpose. Each setter changes its bits and raises the matching mask
 * bit; Merge and Combine then read the other set's mask to decide what to take over.
 */
#include "data/eDDAAttributes.h"

namespace DDA {

// Fills the fields without the setters so the mask stays 0. The tag also keeps Default from
// calling the public constructor, which itself copies Default and would recurse.
eAttributes::eAttributes(DefaultTag)
{
    m_choiceSource.data = nullptr;
    m_choiceContext = nullptr;
    m_kinds = EditorInput;
    m_flags = uint8_t((1u << Saved) | (1u << FreeInput));
    m_specified = 0;
}

const eAttributes& eAttributes::Default()
{
    static const eAttributes defaults{DefaultTag{}};
    return defaults;
}

eAttributes::eAttributes() : eAttributes(Default()) {}

eAttributes& eAttributes::Set(Flag flag, bool on)
{
    if (on)
        m_flags = uint8_t(m_flags | (1u << flag));
    else
        m_flags = uint8_t(m_flags & ~(1u << flag));
    // Switching a flag off is recorded as well, so it can override. Set(Saved, false) on a default
    // set turns the flags from 0x42 to 0x40 and the mask to 0x02.
    m_specified = uint16_t(m_specified | (1u << flag));
    return *this;
}

eAttributes& eAttributes::SetValueMode(ValueMode mode)
{
    // Only bits 6-7 change. With ValueChoiceIndex (2 << 6), ChoiceNameList (2 << 3) and
    // EditorCombo (4) the byte becomes 0x80 + 0x10 + 4 = 0x94.
    m_kinds = uint8_t((m_kinds & 0x3fu) | ((mode & 3u) << 6));
    m_specified |= SpecifiedValueMode;
    return *this;
}

eAttributes& eAttributes::SetEditorKind(EditorKind kind)
{
    m_kinds = uint8_t((m_kinds & ~7u) | (kind & 7u));
    m_specified |= SpecifiedEditorKind;
    return *this;
}

eAttributes& eAttributes::SetChoices(ChoiceKind kind, const void* source, void* context)
{
    m_kinds = uint8_t((m_kinds & ~0x38u) | ((kind & 7u) << 3));
    m_choiceSource.data = source;
    m_choiceContext = context;
    m_specified |= SpecifiedChoice;
    return *this;
}

eAttributes& eAttributes::SetChoiceFunction(BrowseFunction function, void* context)
{
    SetChoices(ChoiceCallback, nullptr, context);
    // The function goes in after SetChoices, which writes null to the same union word.
    m_choiceSource.function = function;
    return *this;
}

eAttributes& eAttributes::SetChoiceContext(void* context)
{
    m_choiceContext = context;
    m_specified |= SpecifiedChoiceContext;
    return *this;
}

void eAttributes::Merge(const eAttributes& other)
{
    uint16_t mask = other.m_specified;
    if (mask & SpecifiedChoiceContext)
        m_choiceContext = other.m_choiceContext;
    // The context comes along with the source, since SetChoices sets the two as a pair.
    if (mask & SpecifiedChoice) {
        m_kinds = uint8_t((m_kinds & ~0x38u) | (other.m_kinds & 0x38u));
        m_choiceSource = other.m_choiceSource;
        m_choiceContext = other.m_choiceContext;
    }
    if (mask & SpecifiedEditorKind)
        m_kinds = uint8_t((m_kinds & ~7u) | (other.m_kinds & 7u));
    if (mask & SpecifiedValueMode)
        m_kinds = uint8_t((m_kinds & 0x3fu) | (other.m_kinds & 0xc0u));
    // Copies only the flags in the mask. Flags 0x42 merged with flags 0x82 under mask 0xC0 take
    // bits 7 and 6, keep bit 1 and become 0x82.
    for (int bit = 7; bit >= 0; --bit) {
        if (mask & (1u << bit))
            m_flags = uint8_t((m_flags & ~(1u << bit)) | (other.m_flags & (1u << bit)));
    }
}

void eAttributes::Combine(const eAttributes* other)
{
    if (!other)
        return;
    // An empty mask means this set still holds the defaults, so a full copy, mask included, loses
    // nothing.
    if (m_specified)
        Merge(*other);
    else
        *this = *other;
}

// The masks count too: sets with equal values are unequal if one of them specified more. Pointers
// are compared, not the texts or tables behind them.
bool eAttributes::operator==(const eAttributes& other) const
{
    return m_choiceSource.data == other.m_choiceSource.data && m_choiceContext == other.m_choiceContext &&
           m_kinds == other.m_kinds && m_flags == other.m_flags && m_specified == other.m_specified;
}

} // namespace DDA
