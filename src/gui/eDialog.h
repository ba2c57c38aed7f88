// The base of every widget, page, window and HUD element.
//
// A dialog is a rectangle in its parent's coordinates with a name, a text,
// a hint, an ordered list of children (later ones are drawn above and hit
// first), two flag words, a notify map and a skin binding. It owns its
// children, its notify map and its buffer reference; it does not own its
// parent, its skinner or the targets of its notify map (held weakly).
// The virtual operations below keep the slot order of the design; a class
// adds its own after them and passes what it does not handle to the base.
//
// Dialogs die through Destroy: a dialog whose operation is running (it is
// on the dispatch stack) is only taken out of the tree, unhooked from the
// capture, hover, focus and modal stack, and deleted at the next tick;
// anything else is detached and deleted at once. A dialog deleted directly
// (a member, an object on the stack) still unhooks itself and destroys its
// children. The setters compare first and notify only on a change. Main
// thread.
#pragma once

#include "core/eEventable.h"
#include "core/eSoftLink.h"
#include "data/eDDAServer.h"
#include "core/tPoint2.h"
#include "gui/eDialogEvents.h"
#include "gui/eSkinner.h"

#include <cstdint>
#include <string>
#include <vector>

class eSprite;
struct eIntRect;

namespace GUI {
class ePaintContext;
}

class eDialog : public eEventable, public SoftLinkable, public GUI::eSkinner, public DDA::eServer
{
public:
    // Main flag word.
    enum eFlag : uint32_t {
        FlagClean = 0x1,
        FlagVisible = 0x2,
        FlagEnabled = 0x4,
        FlagModal = 0x8,
        FlagNoNotify = 0x10,
        FlagBuffered = 0x20,
        FlagBufferAlpha = 0x40,
        FlagFillBackground = 0x80,
        FlagFrame = 0x100,
        FlagDragSource = 0x200,
        FlagDropTarget = 0x400,
        FlagMouseMaps = 0x800,
        FlagModalKeepsInput = 0x1000,
        FlagOwnSkinner = 0x2000,
        FlagDestroyPending = 0x4000,
        FlagSharedSurface = 0x8000,
    };
    // Input flag word.
    enum eInputFlag : uint16_t {
        InputFocusable = 0x1,
        InputKeyRepeat = 0x2,
        InputHitTest = 0x4,
        InputDraggable = 0x8,
        InputWheel = 0x10,
        InputBufferPass = 0x20,
        InputSmallSurface = 0x40,
        InputSnapTarget = 0x80,
        InputHintFromNotify = 0x100,
    };
    // Position codes stored in x or y until OnMove resolves them.
    static constexpr int32_t kCentre = 0x10000000;
    static constexpr int32_t kFarEdge = 0x10000001;

    eDialog();
    ~eDialog() override;
    eDialog(const eDialog&) = delete;
    eDialog& operator=(const eDialog&) = delete;

    // --- Virtual operations, in slot order after those of eEventable.
    void OnEvent(eEventMessage& message) override;
    void OnTimer(int id) override;
    virtual void Invalidate();
    virtual void OnVisibleChanged();
    virtual void OnEnabledChanged();
    virtual void OnModalChanged();
    virtual void OnBufferedChanged();
    virtual void OnBufferAlphaChanged();
    virtual void OnBackgroundChanged();
    virtual void OnSkinnerChanged();
    virtual void OnNameChanged();
    virtual void OnTextChanged();
    virtual void OnMove();
    virtual void OnSizeChanged();
    // A negative component takes that of the natural size.
    virtual void SetSize(int32_t width, int32_t height);
    virtual void OnHintChanged();
    // Once, right after construction (factories and construction functions).
    virtual void OnCreate();
    virtual Point2i GetNaturalSize();
    // The point in the dialog's own coordinates.
    virtual bool HitTest(const Point2i& point);
    virtual void Draw(GUI::ePaintContext& context, bool bufferPass);
    virtual void OnDragNotify(int stage);
    virtual void OnDragStart(int32_t button, const Point2i& pressPoint);
    virtual void OnCommand(const GUI::eCommandEvent& event);
    virtual void OnMouseMove();
    virtual void OnMouseEnter();
    virtual void OnMouseLeave();
    // Mouse events from the desktop.
    virtual bool OnInput(GUI::eInputEvent& event);
    // Presses of mouse buttons (through OnInput) and of keys (the focus chain).
    virtual bool OnMouseDown(GUI::eInputEvent& event);
    virtual bool OnMouseUp(GUI::eInputEvent& event);
    virtual void OnPaint(GUI::ePaintContext& context);
    virtual void OnChildAdded(eDialog* child);
    virtual void OnAttached(eDialog* parent);
    virtual void OnLeftClick();
    virtual void OnLeftPress();
    virtual void OnRightClick();
    virtual void OnRightPress();
    virtual void OnFocusChanged();
    // One notch toward the user is +1.
    virtual void OnMouseWheel(int steps);
    virtual void GetHintText(std::string& text);
    virtual bool ApplyCursor();
    virtual void Detach();
    virtual void OnValidate();
    virtual GUI::eStaticSkinner* GetStaticSkinner();
    // After the slots above: SetText with the text the dialog already has
    // changes nothing and calls this instead of OnTextChanged. Nothing here;
    // a dialog for which setting a text is an action (the scroller restarts)
    // answers it.
    virtual void OnTextSetAgain();

    // --- The DDA face: nothing declared, shown as "dialog: " and the name.
    const char* GetClassName() const override { return "dialog"; }
    void GetText(DDA::eString& text) const override;

    // --- Setters.
    void SetName(const std::string& name);
    void SetText(const std::string& text);
    void SetHint(const std::string& hint);
    void SetPosition(int32_t x, int32_t y);
    void SetPosition(const Point2i& position) { SetPosition(position.x, position.y); }
    void SetWidth(int32_t width) { SetSize(width, m_height); }
    void SetHeight(int32_t height) { SetSize(m_width, height); }
    // Last among the parent's children (drawn on top), at the far corner.
    void MoveToCorner();
    // The visible bit, then the enabled bit.
    void Show(bool on);
    void SetVisible(bool on);
    void SetEnabled(bool on);
    void SetModal(bool on);
    void SetFillBackground(bool on);
    void SetBufferAlpha(bool on);
    void SetBuffered(bool on);
    void SetSkinner(GUI::eSkinner* skinner);
    void SetClean(bool on);
    // Input flags 0x1 and 0x2, written without a notification.
    void SetFocusable(bool on) { SetInputFlag(InputFocusable, on); }
    void SetAcceptsKeyRepeat(bool on) { SetInputFlag(InputKeyRepeat, on); }
    void SetInputFlag(uint16_t bit, bool on);
    // Flags that carry no notification of their own (0x10, 0x100, 0x1000, 0x2000).
    void SetFlagBits(uint32_t bits, bool on);
    void MarkDirty();
    // The validation walk of buffered subtrees.
    bool IsClean();
    // Drops the buffer (and a shared surface) and marks the dialog dirty.
    void ReleaseBuffer();

    // --- Drawing (the pass is true inside a buffer).
    // Nothing unless the input flag 0x20 equals the pass: background, OnPaint, frame.
    void PaintSelf(GUI::ePaintContext& context, bool bufferPass);
    // Each child inside a clip frame of its rectangle (drawing on screen in pass 0).
    void DrawChildren(GUI::ePaintContext& context, bool bufferPass);
    // A buffer of the dialog's size (each side at most 2048) unless there is one or the size is empty.
    void EnsureBuffer();
    // A shared small surface with input flag 0x40 below 128 x 128, else a sprite of its own.
    void CreateBuffer(const Point2i& size, uint32_t spriteFlags);
    static constexpr int kMaxBufferSide = 2048;
    static constexpr int kSmallBufferSide = 128;
    // True while a dialog turning modal resets the input devices: the button
    // releases that reset sends belong to the modal change, not to the user.
    static bool IsModalInputReset();

    // --- Queries.
    uint32_t Flags() const { return m_flags; }
    uint16_t InputFlags() const { return m_inputFlags; }
    bool HasFlag(uint32_t bit) const { return (m_flags & bit) != 0; }
    bool HasInputFlag(uint16_t bit) const { return (m_inputFlags & bit) != 0; }
    const std::string& Name() const { return m_name; }
    const std::string& Text() const { return m_text; }
    const std::string& Hint() const { return m_hint; }
    int32_t X() const { return m_x; }
    int32_t Y() const { return m_y; }
    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }
    Point2i Position() const { return {m_x, m_y}; }
    Point2i Size() const { return {m_width, m_height}; }
    eIntRect GetRect() const;
    bool IsShown() const { return (m_flags & (FlagVisible | FlagEnabled)) == (FlagVisible | FlagEnabled); }
    bool IsVisible() const { return HasFlag(FlagVisible); }
    bool IsEnabled() const { return HasFlag(FlagEnabled); }
    bool IsModal() const { return HasFlag(FlagModal); }
    bool IsVisibleInTree() const;
    bool IsEnabledInTree() const;
    eDialog* Parent() const { return m_parent; }
    eDialog* Root();
    // True for the dialog itself and for its descendants.
    bool IsInSubtreeOf(const eDialog* ancestor) const;
    const std::vector<eDialog*>& Children() const { return m_children; }
    eDialog* GetChild(int index) const;
    Point2i ToScreen(const Point2i& point) const;
    Point2i ToLocal(const Point2i& point) const;
    eSprite* Buffer() const { return m_buffer; }
    GUI::eSkinner* Skinner() const { return m_skinner; }
    const std::vector<GUI::eNotifyEntry>& NotifyMap() const { return m_notifyMap; }

    // --- Style values.
    const GUI::eStyleValue& GetSkinValue(int key);
    int32_t GetSkinColor(int key) { return GetSkinValue(key).value; }
    const std::string& GetSkinText(int key) { return GetSkinValue(key).text; }
    const GUI::eStyleValue& GetStaticSkinValue(int key);
    // The text laid out in the dialog's own text style (index 2).
    Point2i MeasureText(const std::string& text);
    // A dialog that lent its skinner face to another (a frame it does not
    // own) gives the borrower its class's skinner back before it goes.
    void TakeBackSkinner(eDialog* borrower);
    // The plain dialog's keys: face colour, frame colour, text style, frame size.
    static void InitSkinKeys(GUI::eStaticSkinner& skinner);

    // --- The tree.
    void AddChild(eDialog* child);
    // Every occurrence; answers how many.
    int RemoveChild(eDialog* child);
    void SetParent(eDialog* parent);
    void DestroyChildren();
    void Destroy();
    // "..", names, "/..." from the desktop; null when a step finds nothing.
    eDialog* FindDialog(const std::string& path);
    // The deepest hit dialog; the point in this dialog's coordinates.
    eDialog* FindDialogAt(const Point2i& point);

    // --- Notify map, commands and notifications.
    // Key 0 is the fatal "Invalid key for bind".
    GUI::eNotifyEntry& BindKey(int32_t key, int32_t command, eDialog* target = nullptr);
    void UnbindKey(int32_t key);
    void MapNotify(eDialog* target, int32_t code, int32_t command);
    // A mask without low bits means press, release, double, move, enter, leave.
    void MapMouseEvents(eDialog* target, int32_t command, int32_t mask);
    void MapEvent(int32_t eventId, int32_t command);
    void SendCommand(int32_t command, eDialog* source);
    void Notify(int32_t code);
    void NotifyRecord(const GUI::eCommandEvent& record);
    // The notification at the next tick.
    void PostNotify(int32_t code);
    // The event for this dialog at the next tick, without coalescing.
    void PostEvent(const eEventMessage& message);
    // The keyboard-focus chain's entries (the desktop calls them).
    bool DispatchKey(GUI::eInputEvent& event);
    bool MatchKeyBinding(const GUI::eInputEvent& event);

protected:
    // Class traits the desktop's focus rules ask for.
    enum eTrait : uint8_t { TraitDialogBox = 0x1, TraitButton = 0x2 };
    void SetTraits(uint8_t traits) { m_traits = traits; }
    // The text itself, changed without OnTextChanged (editors that keep
    // their own caret and notify on their own).
    std::string& EditableText() { return m_text; }

public:
    bool IsDialogBox() const { return (m_traits & TraitDialogBox) != 0; }
    bool IsButton() const { return (m_traits & TraitButton) != 0; }

private:
    // Changes one main flag; true when it changed.
    bool WriteFlag(uint32_t bit, bool on);
    void ResolvePositionCodes();
    // Unhooks a deferred subtree from the capture, hover, focus and modal stack.
    void UnhookSubtree();
    void SubscribeOnce(int32_t eventId);

    uint32_t m_flags = FlagVisible | FlagEnabled;
    uint16_t m_inputFlags = InputHitTest | InputSmallSurface;
    uint8_t m_traits = 0;
    std::string m_name;
    std::string m_text;
    int32_t m_x = 0, m_y = 0;
    int32_t m_width = 0, m_height = 0;
    std::string m_hint;
    std::vector<GUI::eNotifyEntry> m_notifyMap;
    std::vector<eDialog*> m_children;
    eDialog* m_parent = nullptr;
    eSprite* m_buffer = nullptr;
    GUI::eSkinner* m_skinner = nullptr;
};
