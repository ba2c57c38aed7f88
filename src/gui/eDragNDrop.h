// Drag and drop: the payload base and the one active drag.
//
// A payload carries something from a source dialog to the dialog under the
// pointer; every step is told to the dialogs through eDialog::OnDragNotify
// with a stage (0 entered, 1 moved over, 2 left, 3 accepting this frame, 4
// nobody accepts this frame, 5 dropped, 6 ended at the source), and a
// target accepts by setting accepted. Start makes a payload the active drag
// (ending another); End drops it on the current target, tells the source and
// deletes the payload. An End asked for while one of the payload's own steps
// runs (a dialog destroyed by a stage handler) waits until that step has
// returned. Source and target are cleared when their dialogs go. Main thread.
#pragma once

#include <cstdint>

class eDialog;

namespace GUI {
class ePaintContext;
}

namespace GUI::DragNDrop {

class eGenericInfo;

// One step of a payload (a payload's own code that may reach a dialog): an
// End asked for inside it runs when the outermost step has returned.
class eStep
{
public:
    explicit eStep(eGenericInfo& info);
    ~eStep();
    eStep(const eStep&) = delete;
    eStep& operator=(const eStep&) = delete;

private:
    eGenericInfo& m_info;
};

class eGenericInfo
{
public:
    eGenericInfo();
    virtual ~eGenericInfo();
    eGenericInfo(const eGenericInfo&) = delete;
    eGenericInfo& operator=(const eGenericInfo&) = delete;

    // Every frame while active; true when it chose the cursor.
    virtual bool Draw(ePaintContext& context);
    virtual void Start();
    virtual void End();
    virtual bool OnStage(int stage);

    void Notify(int stage, eDialog* dialog);
    // The dialog under the pointer, on every move of the drag.
    void SetTarget(eDialog* dialog);

    // A fresh payload class number.
    static int NextKind();

    int kind;
    int accepted = 0;
    eDialog* source = nullptr;
    eDialog* target = nullptr;
    int32_t button = 0;

private:
    friend class eStep;
    int m_steps = 0;
    bool m_endAsked = false;
    bool m_ending = false;
};

// The active drag, or null.
eGenericInfo* GetActive();
// A dialog being deleted is neither source nor target of any payload any
// more (also of one whose end waits for its step).
void ForgetDialog(const eDialog* dialog);
// Deletes an active drag without telling anyone (tests).
void ResetDragNDrop();

} // namespace GUI::DragNDrop
