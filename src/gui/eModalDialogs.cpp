/*
 * Holds two parallel arrays, the modal dialogs in the order they were pushed and, at the same
 * index, the focus saved for each. OnEvent sends a kEventModalChanged message to Push or Remove
 * according to its b field. Both of these also set the keyboard focus, while Forget and Reset only
 * edit the arrays.
 */
#include "gui/eModalDialogs.h"

#include "gui/eDialog.h"
#include "gui/eFocus.h"

namespace GUI {

eModalDialogs& eModalDialogs::Instance()
{
    static eModalDialogs stack;
    return stack;
}

void eModalDialogs::Start()
{
    Subscribe(kEventModalChanged);
}

void eModalDialogs::OnEvent(eEventMessage& message)
{
    if (message.id != kEventModalChanged)
        return;
    eDialog* dialog = eEventMessage::ToPointer<eDialog>(message.a);
    if (message.b)
        Push(dialog);
    else
        Remove(dialog);
}

void eModalDialogs::Push(eDialog* dialog)
{
    m_stack.push_back(dialog);
    m_savedFocus.emplace_back(GetKeyboardFocus());
    SetKeyboardFocus(nullptr);
}

void eModalDialogs::Remove(eDialog* dialog)
{
    size_t index = m_stack.size();
    while (index-- > 0 && m_stack[index] != dialog) {
    }
    // When nothing matches, the last decrement wraps the unsigned index to its largest value, so
    // this test covers both an unknown dialog and an empty stack.
    if (index >= m_stack.size())
        return;
    eDialog* restore = nullptr;
    if (index + 1 == m_stack.size())
        restore = m_savedFocus[index].Get();
    else
        m_savedFocus[index + 1] = m_savedFocus[index];
    m_stack.erase(m_stack.begin() + std::ptrdiff_t(index));
    m_savedFocus.erase(m_savedFocus.begin() + std::ptrdiff_t(index));
    // A saved focus that went away, out of sight of the new top or out of the tree gives way to the default.
    if (!CanTakeFocus(restore))
        restore = nullptr;
    SetKeyboardFocus(restore);
}

void eModalDialogs::Forget(const eDialog* dialog)
{
    // Running downwards keeps the indices still to be visited valid after an erase, and repeated
    // entries of the dialog all go.
    for (size_t i = m_stack.size(); i-- > 0;) {
        if (m_stack[i] != dialog)
            continue;
        if (i + 1 < m_stack.size())
            m_savedFocus[i + 1] = m_savedFocus[i];
        m_stack.erase(m_stack.begin() + std::ptrdiff_t(i));
        m_savedFocus.erase(m_savedFocus.begin() + std::ptrdiff_t(i));
    }
}

void eModalDialogs::Reset()
{
    Subscribe(kEventModalChanged, false);
    m_stack.clear();
    m_savedFocus.clear();
}

} // namespace GUI
