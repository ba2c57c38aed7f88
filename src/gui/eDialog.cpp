/*
 * Implements the base node of the dialog tree: geometry, flags, children, dirty marks and the way
 * a dialog leaves the GUI. Setters such as SetPosition and SetVisible store a changed value and
 * call the matching On... operation, which passes the effects on: dirty marks to the parents, lost
 * visibility or enabling to the shared capture and focus, and a posted hover refresh where the
 * picture under the pointer may differ. A parent destroys its children with itself. Destroy
 * deletes at once, or, while the dialog is being dispatched, takes it out of the tree and posts
 * its deletion.
 */
#include "gui/eDialog.h"

#include "core/eRectPacker.h"
#include "data/eDDAString.h"
#include "device/eDeviceInput.h"
#include "gui/eDesktop.h"
#include "gui/eDragNDrop.h"
#include "gui/eFocus.h"
#include "gui/eHint.h"
#include "gui/ePaintContext.h"
#include "render/sprites/eSprite.h"
#include "render/text/eTextRender.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

eDialog::eDialog()
{
    // Until SetName gives another, the address in hex is the name: two digits per byte and the
    // terminator, 17 characters with 8-byte pointers.
    char name[2 * sizeof(void*) + 1];
    std::snprintf(name, sizeof name, "%" PRIxPTR, reinterpret_cast<uintptr_t>(this));
    m_name = name;
}

eDialog::~eDialog()
{
    // Destroy is the way out; a dialog deleted otherwise (a member, a test's
    // object on the stack) still leaves nothing in the GUI pointing at it.
    GUI::ForgetDialog(this);
    if (m_parent)
        m_parent->RemoveChild(this);
    while (!m_children.empty()) {
        eDialog* child = m_children.back();
        m_children.pop_back();
        // Unlinked before its Destroy, so the child's SetParent(nullptr) returns at once and does
        // not touch the list of this half-destroyed parent.
        child->m_parent = nullptr;
        child->Destroy();
    }
    if (m_buffer) {
        if (m_flags & FlagSharedSurface)
            TextRender::ReleaseDialogSurface(this);
        m_buffer->Release();
        m_buffer = nullptr;
    }
}

// --- Virtual operations.

void eDialog::OnTimer(int)
{
}

void eDialog::Invalidate()
{
    // Carries a dirty mark upward, parent by parent, and stops at the first one already dirty. The
    // caller clears this dialog's own flag first, as MarkDirty does; on a clean dialog nothing
    // happens.
    if (m_flags & FlagClean)
        return;
    if (m_parent && (m_parent->m_flags & FlagClean)) {
        m_parent->m_flags &= ~uint32_t(FlagClean);
        m_parent->Invalidate();
    }
}

void eDialog::OnVisibleChanged()
{
    // Hint and focus handlers may run below; this dialog stays alive meanwhile.
    GUI::eDispatchScope scope(this);
    const Point2i pointer = ToLocal(GUI::GetMousePosition());
    // The pointer is over this dialog's rectangle, so showing or hiding it may change what lies
    // under the pointer.
    if (pointer.x >= 0 && pointer.y >= 0 && pointer.x < m_width && pointer.y < m_height) {
        GUI::RestartHint();
        GUI::RequestHoverUpdate(false);
    }
    MarkDirty();
    // A hidden dialog is not drawn and stays dirty, so its own marking reaches
    // no buffered ancestor when it shows again: the parent is marked too.
    if (m_parent)
        m_parent->MarkDirty();
    // Hiding a parent leaves the children's own flags set, so the test asks the whole chain, and
    // the recursion below brings it to each descendant.
    if (GUI::GetMouseCapture() == this && !IsVisibleInTree())
        GUI::ReleaseMouseCapture(this);
    // Walked by index because a handler may change the list, which would invalidate iterators.
    for (size_t i = 0; i < m_children.size(); ++i)
        m_children[i]->OnVisibleChanged();
}

void eDialog::OnEnabledChanged()
{
    GUI::eDispatchScope scope(this);
    MarkDirty();
    // As with visibility, a child can lose focus or capture here because an ancestor was disabled
    // while its own flag stayed set.
    if (GUI::GetKeyboardFocus() == this && !IsEnabledInTree())
        GUI::SetKeyboardFocus(nullptr);
    if (GUI::GetMouseCapture() == this && !IsEnabledInTree())
        GUI::ReleaseMouseCapture(this);
    for (size_t i = 0; i < m_children.size(); ++i)
        m_children[i]->OnEnabledChanged();
}

namespace {
// A counter and not a flag, so that a modal change nested in a reset does not end the outer one's
// state early.
int g_modalInputResets = 0;
} // namespace

bool eDialog::IsModalInputReset()
{
    return g_modalInputResets > 0;
}

void eDialog::OnModalChanged()
{
    GUI::eDispatchScope scope(this);
    const bool modal = IsModal();
    if (modal && !(m_flags & FlagModalKeepsInput)) {
        // IsModalInputReset answers true during the two resets, so code reached from them can tell
        // that a modal change is the cause.
        ++g_modalInputResets;
        Device::Input::Keyboard().Reset();
        Device::Input::Mouse().Reset();
        --g_modalInputResets;
    }
    if (modal) {
        if (GUI::DragNDrop::eGenericInfo* drag = GUI::DragNDrop::GetActive())
            drag->End();
    }
    // Sent for both directions, with 1 when the dialog became modal and 0 when it ceased to be;
    // the desktop stops its key repeat on either.
    eEventMessage(GUI::kEventModalChanged, eEventMessage::FromPointer(this), modal ? 1 : 0).Send();
    GUI::RequestHoverUpdate(false);
}

void eDialog::OnBufferedChanged()
{
    ReleaseBuffer();
    if (m_flags & FlagBuffered)
        m_inputFlags |= InputBufferPass;
}

void eDialog::OnBufferAlphaChanged()
{
    ReleaseBuffer();
}

void eDialog::OnBackgroundChanged()
{
}

void eDialog::OnSkinnerChanged()
{
    MarkDirty();
}

void eDialog::OnNameChanged()
{
}

void eDialog::OnTextChanged()
{
    MarkDirty();
}

void eDialog::OnMove()
{
    // Position codes become real coordinates before anything else reads m_x and m_y.
    ResolvePositionCodes();
    // A buffered dialog keeps its picture when it moves, so its clean mark is left alone.
    if (!(m_flags & FlagBuffered))
        MarkDirty();
    GUI::RequestHoverUpdate(false);
}

void eDialog::OnSizeChanged()
{
    GUI::RequestHoverUpdate(false);
    if (m_buffer) {
        // The buffer must match the dialog's size exactly; a change that leaves them equal keeps
        // it.
        const eIntRect& source = m_buffer->GetSourceRect();
        if (source.Width() != m_width || source.Height() != m_height)
            ReleaseBuffer();
    }
}

void eDialog::SetSize(int32_t width, int32_t height)
{
    if (width == m_width && height == m_height)
        return;
    // A negative value asks for the natural size on that axis alone. With the GetNaturalSize below
    // and one child at x 10, 50 wide, SetSize(-1, 30) gives 60 by 30.
    if (width < 0 || height < 0) {
        const Point2i natural = GetNaturalSize();
        if (width < 0)
            width = natural.x;
        if (height < 0)
            height = natural.y;
        // Tested again because the natural size may be the present one, and OnSizeChanged is to
        // run only on a change.
        if (width == m_width && height == m_height)
            return;
    }
    m_height = height;
    m_width = width;
    OnSizeChanged();
}

void eDialog::OnHintChanged()
{
    GUI::RefreshHint(this);
}

void eDialog::OnCreate()
{
    if (!m_skinner)
        m_skinner = GetStaticSkinner();
}

Point2i eDialog::GetNaturalSize()
{
    Point2i size;
    // Measures to the far corner of the children from this dialog's origin; hidden children count
    // too.
    for (const eDialog* child : m_children) {
        size.x = std::max(size.x, child->m_x + child->m_width);
        size.y = std::max(size.y, child->m_y + child->m_height);
    }
    return size;
}

bool eDialog::HitTest(const Point2i& point)
{
    if (!(m_flags & FlagVisible))
        return false;
    // The point is in this dialog's own coordinates. The last column hit is width - 1, so a dialog
    // of zero width or height is not hit at all.
    return point.x >= 0 && point.x <= m_width - 1 && point.y >= 0 && point.y <= m_height - 1;
}

void eDialog::OnDragNotify(int stage)
{
    // The base refuses the drag at these two stages; a dialog that wants to take it has to
    // override this.
    if (stage == 0 || stage == 5) {
        if (GUI::DragNDrop::eGenericInfo* drag = GUI::DragNDrop::GetActive())
            drag->accepted = 0;
    }
}

void eDialog::OnDragStart(int32_t, const Point2i&)
{
}

void eDialog::OnMouseEnter()
{
}

void eDialog::OnPaint(GUI::ePaintContext&)
{
}

void eDialog::OnChildAdded(eDialog*)
{
}

void eDialog::OnAttached(eDialog*)
{
}

void eDialog::OnLeftClick()
{
}

void eDialog::OnLeftPress()
{
}

void eDialog::OnRightClick()
{
}

void eDialog::OnRightPress()
{
}

void eDialog::OnFocusChanged()
{
}

void eDialog::OnMouseWheel(int)
{
}

void eDialog::GetHintText(std::string& text)
{
    // The address of the caller's string travels in extra, and the receiver writes the hint
    // straight into it. If nobody does, text keeps what it held.
    if ((m_inputFlags & InputHintFromNotify) && m_hint.empty()) {
        GUI::eCommandEvent request;
        request.code = 0;
        request.kind = GUI::kCommandNotify;
        request.source = this;
        request.extra = reinterpret_cast<intptr_t>(&text);
        NotifyRecord(request);
        return;
    }
    text = m_hint;
}

bool eDialog::ApplyCursor()
{
    return false;
}

void eDialog::Detach()
{
    // Cuts the dialog's ties to the shared GUI state before its parent, children and buffer go. An
    // override has to call this one as well, as eDesktop does.
    if (GUI::DragNDrop::eGenericInfo* drag = GUI::DragNDrop::GetActive()) {
        if (drag->source == this || drag->target == this) {
            drag->accepted = 0;
            drag->End();
        }
    }
    // True only if the dialog was modal, so a dialog that was not sends no notice. It goes out
    // while the dialog is still in the tree.
    if (WriteFlag(FlagModal, false))
        OnModalChanged();
    GUI::ReleaseMouseCapture(this);
    if (GUI::GetHoverDialog() == this)
        GUI::SetHoverDialog(nullptr);
    if (GUI::GetKeyboardFocus() == this)
        GUI::SetKeyboardFocus(nullptr);
    SetParent(nullptr);
    DestroyChildren();
    ReleaseBuffer();
}

void eDialog::OnValidate()
{
}

GUI::eStaticSkinner* eDialog::GetStaticSkinner()
{
    // Made on the first call and shared by the dialogs that use this function.
    static GUI::eStaticSkinner skinner(&eDialog::InitSkinKeys);
    return &skinner;
}

void eDialog::InitSkinKeys(GUI::eStaticSkinner& skinner)
{
    // The numbers are the keys GetSkinValue is asked for; MeasureText relies on 2 being the text
    // style.
    skinner.AddColorKey(0, "dialog/face_color");
    skinner.AddColorKey(1, "dialog/frame_color");
    skinner.AddTextStyleKey(2, "dialog/text_style");
    skinner.AddIntKey(3, "dialog/frame_size");
}

void eDialog::GetText(DDA::eString& text) const
{
    text.Assign(("dialog: " + m_name).c_str());
}

// --- Setters.

bool eDialog::WriteFlag(uint32_t bit, bool on)
{
    // Answers whether the flags changed, which the setters use to decide on their On... call. With
    // flags 5, setting bit 4 answers false; clearing it stores 1 and answers true.
    const uint32_t flags = on ? (m_flags | bit) : (m_flags & ~bit);
    if (flags == m_flags)
        return false;
    m_flags = flags;
    return true;
}

void eDialog::SetName(const std::string& name)
{
    if (name == m_name)
        return;
    m_name = name;
    OnNameChanged();
}

void eDialog::SetText(const std::string& text)
{
    // Equal text changes nothing but is still reported, for dialogs that react to the call itself.
    if (text == m_text) {
        OnTextSetAgain();
        return;
    }
    m_text = text;
    OnTextChanged();
}

void eDialog::OnTextSetAgain()
{
}

void eDialog::SetHint(const std::string& hint)
{
    if (hint == m_hint)
        return;
    m_hint = hint;
    OnHintChanged();
}

void eDialog::SetPosition(int32_t x, int32_t y)
{
    // Codes are compared before they are resolved, so asking again for kCentre normally differs
    // from the stored coordinate and centres the dialog anew.
    if (x == m_x && y == m_y)
        return;
    m_x = x;
    m_y = y;
    OnMove();
}

void eDialog::MoveToCorner()
{
    // Adding it again moves the dialog to the end of the parent's list, where FindDialogAt looks
    // first. Without a parent the two codes stay unresolved.
    if (eDialog* parent = m_parent)
        parent->AddChild(this);
    SetPosition(kFarEdge, kFarEdge);
}

void eDialog::Show(bool on)
{
    SetVisible(on);
    SetEnabled(on);
}

void eDialog::SetVisible(bool on)
{
    if (WriteFlag(FlagVisible, on))
        OnVisibleChanged();
}

void eDialog::SetEnabled(bool on)
{
    if (WriteFlag(FlagEnabled, on))
        OnEnabledChanged();
}

void eDialog::SetModal(bool on)
{
    if (WriteFlag(FlagModal, on))
        OnModalChanged();
}

void eDialog::SetFillBackground(bool on)
{
    if (WriteFlag(FlagFillBackground, on))
        OnBackgroundChanged();
}

void eDialog::SetBufferAlpha(bool on)
{
    if (WriteFlag(FlagBufferAlpha, on))
        OnBufferAlphaChanged();
}

void eDialog::SetBuffered(bool on)
{
    if (WriteFlag(FlagBuffered, on))
        OnBufferedChanged();
}

void eDialog::SetSkinner(GUI::eSkinner* skinner)
{
    if (skinner == m_skinner)
        return;
    m_skinner = skinner;
    OnSkinnerChanged();
}

void eDialog::SetClean(bool on)
{
    // Invalidate returns at once on a clean dialog, so only switching the flag off reaches the
    // parent.
    if (WriteFlag(FlagClean, on))
        Invalidate();
}

void eDialog::SetInputFlag(uint16_t bit, bool on)
{
    m_inputFlags = on ? uint16_t(m_inputFlags | bit) : uint16_t(m_inputFlags & ~bit);
}

void eDialog::SetFlagBits(uint32_t bits, bool on)
{
    // Writes the bits without any On... call; the caller has to see to the effects itself.
    m_flags = on ? (m_flags | bits) : (m_flags & ~bits);
}

void eDialog::MarkDirty()
{
    if (!(m_flags & FlagClean))
        return;
    m_flags &= ~uint32_t(FlagClean);
    Invalidate();
}

bool eDialog::IsClean()
{
    if (!(m_flags & FlagClean))
        return false;
    // More than a getter: OnValidate here or in a child may find something out of date and clear
    // the flag, which climbs to this dialog through Invalidate. That is why the flag is read again
    // at the end.
    OnValidate();
    for (size_t i = 0; i < m_children.size(); ++i) {
        if (m_children[i]->m_flags & FlagClean)
            m_children[i]->IsClean();
    }
    return (m_flags & FlagClean) != 0;
}

void eDialog::ReleaseBuffer()
{
    // Comes before the test for a buffer, so the buffer setting handlers get their redraw even
    // when none was made yet.
    MarkDirty();
    if (!m_buffer)
        return;
    eSprite* buffer = m_buffer;
    // Cleared before Release, so code reached from it finds no buffer that is on its way out.
    m_buffer = nullptr;
    buffer->Release();
    if (m_flags & FlagSharedSurface) {
        TextRender::ReleaseDialogSurface(this);
        m_flags &= ~uint32_t(FlagSharedSurface);
    }
}

// --- Queries.

eIntRect eDialog::GetRect() const
{
    return eIntRect{m_x, m_y, m_x + m_width, m_y + m_height};
}

bool eDialog::IsVisibleInTree() const
{
    for (const eDialog* d = this; d; d = d->m_parent) {
        if (!(d->m_flags & FlagVisible))
            return false;
    }
    return true;
}

bool eDialog::IsEnabledInTree() const
{
    for (const eDialog* d = this; d; d = d->m_parent) {
        if (!(d->m_flags & FlagEnabled))
            return false;
    }
    return true;
}

eDialog* eDialog::Root()
{
    eDialog* d = this;
    while (d->m_parent)
        d = d->m_parent;
    return d;
}

bool eDialog::IsInSubtreeOf(const eDialog* ancestor) const
{
    // The walk starts at the dialog itself, so it counts as part of its own subtree.
    for (const eDialog* d = this; d; d = d->m_parent) {
        if (d == ancestor)
            return true;
    }
    return false;
}

eDialog* eDialog::GetChild(int index) const
{
    if (index < 0 || size_t(index) >= m_children.size())
        return nullptr;
    return m_children[size_t(index)];
}

Point2i eDialog::ToScreen(const Point2i& point) const
{
    Point2i p = point;
    // The dialog's own position is included: (5, 5) in a dialog at (10, 20) under a root at (0, 0)
    // gives (15, 25). ToLocal is the exact inverse.
    for (const eDialog* d = this; d; d = d->m_parent) {
        p.x += d->m_x;
        p.y += d->m_y;
    }
    return p;
}

Point2i eDialog::ToLocal(const Point2i& point) const
{
    Point2i p = point;
    for (const eDialog* d = this; d; d = d->m_parent) {
        p.x -= d->m_x;
        p.y -= d->m_y;
    }
    return p;
}

const GUI::eStyleValue& eDialog::GetSkinValue(int key)
{
    if (m_flags & FlagOwnSkinner) {
        // Cleared meanwhile, so an override may come back here for the keys it leaves alone.
        m_flags &= ~uint32_t(FlagOwnSkinner);
        const GUI::eStyleValue& value = static_cast<GUI::eSkinner*>(this)->GetValue(this, key);
        m_flags |= FlagOwnSkinner;
        return value;
    }
    return m_skinner ? m_skinner->GetValue(this, key) : GUI::eSkinner::Neutral();
}

Point2i eDialog::MeasureText(const std::string& text)
{
    return GUI::MeasureText(text, GetSkinText(2));
}

void eDialog::TakeBackSkinner(eDialog* borrower)
{
    // Only a borrower still using this dialog as its skinner goes back to its static one; one that
    // has been given another since is left alone.
    if (borrower && borrower->m_skinner == static_cast<GUI::eSkinner*>(this))
        borrower->SetSkinner(borrower->GetStaticSkinner());
}

const GUI::eStyleValue& eDialog::GetStaticSkinValue(int key)
{
    return GetStaticSkinner()->GetValue(this, key);
}

// --- The tree.

void eDialog::AddChild(eDialog* child)
{
    // A child stands once in one list: destroying a list that held it twice
    // would delete it twice.
    if (child->m_parent)
        child->m_parent->RemoveChild(child);
    m_children.push_back(child);
    child->m_parent = this;
    // A new child has never been drawn: a buffered ancestor must draw it.
    MarkDirty();
    // Both hooks run once the list and m_parent are in place, the parent's first. The parent's may
    // reorder the list, as the desktop's does.
    OnChildAdded(child);
    child->OnAttached(this);
}

int eDialog::RemoveChild(eDialog* child)
{
    // Takes out each occurrence and keeps the order of the rest, which is the stacking order. The
    // answer is 0 for a dialog that is not a child.
    const auto end = std::remove(m_children.begin(), m_children.end(), child);
    const int removed = int(m_children.end() - end);
    m_children.erase(end, m_children.end());
    if (removed && child->m_parent == this)
        child->m_parent = nullptr;
    if (removed)
        MarkDirty();
    return removed;
}

void eDialog::SetParent(eDialog* parent)
{
    if (parent == m_parent)
        return;
    if (m_parent)
        m_parent->RemoveChild(this);
    if (parent)
        parent->AddChild(this);
}

void eDialog::DestroyChildren()
{
    // A child's Destroy takes it out of the list; one that is deferred leaves
    // it too, so the list shrinks with every step.
    while (!m_children.empty()) {
        eDialog* child = m_children.back();
        child->Destroy();
        // After an immediate deletion the pointer is dead and only compared. The removal keeps the
        // loop from running forever on a child that stayed in the list.
        if (!m_children.empty() && m_children.back() == child)
            RemoveChild(child);
    }
}

void eDialog::UnhookSubtree()
{
    // Gathered first and held weakly: OnModalChanged sends events whose handlers may change the
    // tree, which the walk over raw pointers would not survive.
    std::vector<SoftLink<eDialog>> modal;
    std::vector<const eDialog*> pending{this};
    while (!pending.empty()) {
        const eDialog* d = pending.back();
        pending.pop_back();
        if (d->IsModal())
            modal.emplace_back(const_cast<eDialog*>(d));
        for (const eDialog* child : d->m_children)
            pending.push_back(child);
    }
    for (SoftLink<eDialog>& link : modal) {
        // The flag is tested again through WriteFlag, since a handler for an earlier dialog may
        // already have ended this one's modal state.
        if (eDialog* d = link.Get(); d && d->WriteFlag(FlagModal, false))
            d->OnModalChanged();
    }
    if (GUI::DragNDrop::eGenericInfo* drag = GUI::DragNDrop::GetActive()) {
        if ((drag->source && drag->source->IsInSubtreeOf(this)) || (drag->target && drag->target->IsInSubtreeOf(this))) {
            drag->accepted = 0;
            drag->End();
        }
    }
    // Detach compares with the dialog alone; here the children stay attached until the deletion,
    // so any descendant holding the capture, hover or focus must lose it too.
    if (eDialog* capture = GUI::GetMouseCapture(); capture && capture->IsInSubtreeOf(this))
        GUI::ReleaseMouseCapture(capture);
    if (eDialog* hover = GUI::GetHoverDialog(); hover && hover->IsInSubtreeOf(this))
        GUI::SetHoverDialog(nullptr);
    if (eDialog* focus = GUI::GetKeyboardFocus(); focus && focus->IsInSubtreeOf(this))
        GUI::SetKeyboardFocus(nullptr);
}

void eDialog::Destroy()
{
    GUI::eStaticSkinner* own = GetStaticSkinner();
    // Back to its own skinner first, so the teardown no longer asks a borrowed one.
    if (m_skinner != own) {
        m_skinner = own;
        OnSkinnerChanged();
    }
    if (GUI::IsDispatching(this)) {
        // Deleted at the next tick; until then out of the tree, and nothing
        // of the GUI (capture, hover, focus, the modal stack) points into it.
        const bool posted = (m_flags & FlagDestroyPending) != 0;
        m_flags |= FlagDestroyPending;
        UnhookSubtree();
        SetParent(nullptr);
        // A second Destroy before the tick finds the flag set and posts no second deletion.
        if (!posted)
            PostEvent(eEventMessage(GUI::kEventDestroyDialog));
        return;
    }
    Detach();
    // The object is gone after this, so a caller must not touch the dialog once Destroy returns.
    delete this;
}

eDialog* eDialog::FindDialog(const std::string& path)
{
    // A leading slash starts at the desktop from wherever the search was asked; "/" alone is the
    // desktop itself.
    if (!path.empty() && path[0] == '/') {
        eDialog* desktop = GUI::GetDesktop();
        if (!desktop || path.size() == 1)
            return desktop;
        return desktop->FindDialog(path.substr(1));
    }
    const size_t slash = path.find('/');
    if (slash == std::string::npos) {
        if (path == "..")
            return m_parent;
        // Searches direct children only, from the back, so of two with the same name the one added
        // later is found.
        for (size_t i = m_children.size(); i-- > 0;) {
            if (m_children[i]->m_name == path)
                return m_children[i];
        }
        return nullptr;
    }
    eDialog* d = this;
    size_t start = 0;
    // Each step holds no slash, so the inner call resolves it directly: "../list/ok" goes to the
    // parent, then its child "list", then "ok" in that.
    for (;;) {
        const size_t end = path.find('/', start);
        const std::string step = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        d = d->FindDialog(step.empty() ? std::string() : step);
        if (!d || end == std::string::npos)
            return d;
        start = end + 1;
    }
}

eDialog* eDialog::FindDialogAt(const Point2i& point)
{
    // The dialog holding the capture is searched even when the point lies outside it.
    if (GUI::GetMouseCapture() != this && !HitTest(point))
        return nullptr;
    for (size_t i = m_children.size(); i-- > 0;) {
        eDialog* child = m_children[i];
        // The point moves into the child's coordinates: (50, 40) over a child at (30, 10) becomes
        // (20, 30).
        if (eDialog* found = child->FindDialogAt(Point2i(point.x - child->m_x, point.y - child->m_y)))
            return found;
    }
    // Without InputHitTest the dialog itself is transparent: its children can be found, but
    // elsewhere the caller goes on to the sibling beneath.
    return (m_inputFlags & InputHitTest) ? this : nullptr;
}

void eDialog::ResolvePositionCodes()
{
    if (!m_parent)
        return;
    // In a parent 800 wide, a dialog 300 wide gets 250 for kCentre and 500 for kFarEdge. The code
    // is replaced by the result, so a later change of either size does not by itself align the
    // dialog again.
    if (m_x == kCentre)
        m_x = (m_parent->m_width - m_width) / 2;
    else if (m_x == kFarEdge)
        m_x = m_parent->m_width - m_width;
    if (m_y == kCentre)
        m_y = (m_parent->m_height - m_height) / 2;
    else if (m_y == kFarEdge)
        m_y = m_parent->m_height - m_height;
}
