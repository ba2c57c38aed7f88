// The modal dialog stack.
//
// Dialogs enter in the order they became modal and leave when their modal
// flag is cleared (Detach clears it for every modal dialog it destroys); it
// hears both through engine event 105. The top one owns input. Each entry
// keeps a weak link to the keyboard focus of the moment it was pushed: the
// top entry gives it back when it leaves, an entry below the top hands it to
// the entry above it. Entries are not owned. One instance for the run,
// listening from Start (GUI start-up). Main thread.
#pragma once

#include "core/eEventable.h"
#include "core/eSoftLink.h"

#include <vector>

class eDialog;

namespace GUI {

class eModalDialogs : public eEventable
{
public:
    static eModalDialogs& Instance();

    // Subscribes to engine event 105 (again after a dispatcher reset).
    void Start();
    void OnEvent(eEventMessage& message) override;

    void Push(eDialog* dialog);
    void Remove(eDialog* dialog);
    eDialog* Top() const { return m_stack.empty() ? nullptr : m_stack.back(); }
    const std::vector<eDialog*>& Stack() const { return m_stack; }
    // A dialog being deleted leaves without restoring anything.
    void Forget(const eDialog* dialog);
    // Empty, not listening (tests).
    void Reset();

private:
    eModalDialogs() = default;

    std::vector<eDialog*> m_stack;
    std::vector<SoftLink<eDialog>> m_savedFocus;
};

} // namespace GUI
