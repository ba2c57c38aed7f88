// Handles that turn a mouse drag into a change of another dialog.
//
// A handler holds the mouse capture from the left press until the release,
// or until any dialog's modal state changes (engine event 105), which ends
// the drag as cancelled. It reports the press, every move and the release
// through its notify map as 3, 4 and 5. Its target is the explicit one when
// set, else its parent. The mover moves the target live (snapping when the
// target is a snap target, never further right or down than 15 pixels
// before the desktop's far edges); the resizer changes the target's size
// only when the drag ends, within its least and greatest sizes, and goes
// back to the target's far corner on top of its siblings; the splitter
// moves a split position between its parent's edges, kept unchanged by a
// cancelled drag. Main thread.
#pragma once

#include "core/eReferenced.h"
#include "core/eSoftLink.h"
#include "gui/eFXDialog.h"

#include <cstdint>

class eSprite;

namespace GUI {

class eDialogHandler : public eDialog
{
public:
    static constexpr int32_t kNotifyPress = 3, kNotifyMove = 4, kNotifyRelease = 5;

    void OnCreate() override;
    void OnEvent(eEventMessage& message) override;
    void OnLeftPress() override;
    void OnMouseMove() override;
    void OnLeftClick() override;

    // --- Added after those of eDialog, in this order.
    virtual void StartDrag();
    virtual void Drag();
    virtual void EndDrag(bool cancelled);

    eDialog* GetTarget() const;
    void SetTarget(eDialog* target) { m_target = target; }
    bool IsDragging() const { return m_dragging; }
    Point2i PressPoint() const { return m_pressPoint; }

protected:
    Point2i m_pressPoint;
    bool m_dragging = false;
    SoftLink<eDialog> m_target;
};

class eDialogMover : public eDialogHandler
{
public:
    // How near the desktop's right and bottom edges the target may come.
    static constexpr int kEdgeKeep = 15;

    void StartDrag() override;
    void Drag() override;

private:
    Point2i m_startPosition;
};

class eDialogResizer : public eDialogHandler
{
public:
    static constexpr int kSide = 15;
    static constexpr int KeyColorWorking = 4;

    eDialogResizer();
    ~eDialogResizer() override;

    void OnCreate() override;
    bool ApplyCursor() override;
    void Detach() override;
    GUI::eStaticSkinner* GetStaticSkinner() override;
    static void InitSkinKeys(GUI::eStaticSkinner& skinner);
    void StartDrag() override;
    void Drag() override;
    void EndDrag(bool cancelled) override;
    void OnPaint(ePaintContext& context) override;

    // --- Added after those of the handler, in this order.
    virtual void OnMinSizeChanged();
    virtual void OnMaxSizeChanged();

    void ClampSize();
    Point2i MinSize() const { return m_minSize; }
    Point2i MaxSize() const { return m_maxSize; }
    void SetMinSize(const Point2i& size) { m_minSize = size; OnMinSizeChanged(); }
    void SetMaxSize(const Point2i& size) { m_maxSize = size; OnMaxSizeChanged(); }
    Point2i WorkingSize() const { return m_workingSize; }

private:
    Point2i m_startSize;
    Point2i m_minSize{50, 50};
    Point2i m_maxSize{2048, 2048};
    Point2i m_workingSize;
    eRefPtr<eSprite> m_cursor;
};

class eDialogSplitter : public eFXDialog<eDialogHandler>
{
public:
    static constexpr int KeyFolder = 4, KeyColorWorking = 5;
    static constexpr int kVertical = 1;

    explicit eDialogSplitter(int orientation);
    ~eDialogSplitter() override;

    void OnCreate() override;
    bool ApplyCursor() override;
    void Detach() override;
    GUI::eStaticSkinner* GetStaticSkinner() override;
    static void InitSkinKeys(GUI::eStaticSkinner& skinner);
    void Drag() override;
    void EndDrag(bool cancelled) override;
    void OnPaint(ePaintContext& context) override;

    bool IsVertical() const { return m_orientation == kVertical; }
    void SetPosition(int32_t position);
    // The split with the running drag's offset.
    int32_t GetPosition() const { return m_position + m_offset; }
    int32_t Offset() const { return m_offset; }
    void SetLeastDistances(int32_t nearEdge, int32_t farEdge) { m_leastNear = nearEdge; m_leastFar = farEdge; }

    using eDialog::SetPosition;

private:
    int m_orientation;
    int32_t m_position = -1;
    int32_t m_offset = 0;
    int32_t m_leastNear = 5;
    int32_t m_leastFar = 5;
    eRefPtr<eSprite> m_cursor;
};

} // namespace GUI
