// Scroll bars and sliders: an integer value inside a range shown as the
// position of a draggable thumb along a horizontal or vertical track.
//
// Every picture comes from the folder named by style entry 4 ("scrollbar/
// folder" or "slider/folder") followed by "h_" or "v_" and the part's name.
// The value always lies in [minimum, maximum] after a change through
// SetValue; a change notifies (3) only while the widget is enabled, and the
// end of a mouse interaction (the left release) notifies 4. Home, End, the
// arrow keys (Up and Left down, Down and Right up, whatever the orientation)
// and Page Up and Down step the value; a press on the track pages toward the
// press, once. Dragging the thumb holds the mouse capture, rounds the value
// to the nearest step and keeps the thumb under the pointer; the release
// snaps it to the value; losing the capture mid-drag (hidden, disabled)
// ends the drag the same way. A track without room for travel (the thumb fills
// it) keeps the thumb at its start. eScrollBar adds auto-repeat arrows at
// both ends; eSlider draws end caps and a filler growing up to the value.
// Main thread.
#pragma once

#include "gui/eFXDialog.h"

#include <cstdint>
#include <string>

class ePictureStatebutton;
class ePictureAutobutton;

class eScroller : public ePictureDialog
{
public:
    static constexpr int kKeyFolder = 4;
    static constexpr int32_t kNotifyChanged = 3;
    static constexpr int32_t kNotifyReleased = 4;
    static constexpr int32_t kCommandThumb = 5;
    static constexpr int kKeyHome = 199, kKeyUp = 200, kKeyPrior = 201, kKeyLeft = 203, kKeyRight = 205,
                         kKeyEnd = 207, kKeyDown = 208, kKeyNext = 209;

    // --- Added after those of ePictureDialog, in this order.
    virtual void UpdateThumbState();
    virtual void UpdateSize();
    virtual void SetValue(int32_t value);
    virtual void Refresh();
    virtual int GetEndLength() = 0;

    void OnCreate() override;
    bool OnMouseDown(GUI::eInputEvent& event) override;
    bool OnMouseUp(GUI::eInputEvent& event) override;
    void OnMouseMove() override;
    void OnCommand(const GUI::eCommandEvent& event) override;
    void OnFocusChanged() override;
    void OnVisibleChanged() override;
    void OnEnabledChanged() override;
    void OnPaint(GUI::ePaintContext& context) override;

    void SetLength(int32_t pixels);
    void SetRange(int32_t minimum, int32_t maximum);
    void SetPage(int32_t step) { m_page = step; }
    void ChangeValue(int32_t value);
    // SetValue of the value moved by the delta, which stops at the int32 ends.
    void StepValue(int64_t delta);
    int32_t GetValue() const { return m_value; }
    Point2i GetRange() const { return {m_minimum, m_maximum}; }
    int32_t GetPage() const { return m_page; }
    int32_t GetLength() const { return m_length; }
    bool IsVertical() const { return m_vertical; }
    bool IsDragging() const { return m_dragging; }
    void SetDragging(bool on);
    // Only before OnCreate.
    void SetVertical(bool on) { m_vertical = on; }

    // Length less both end pieces and the thumb.
    int GetTravel();
    // (value - minimum) / (maximum - minimum), 0 for an empty range.
    float ValueFraction() const;
    // At the fraction of the travel, kept within 0 .. 1 (NaN: 0).
    void PlaceThumb(float fraction);
    void UpdateThumbFromValue() { PlaceThumb(ValueFraction()); }
    ePictureStatebutton* Thumb() const { return m_thumb; }
    // The picture path of a part: the folder, "h_" or "v_", the name.
    std::string PartPath(const char* name);

protected:
    // The pointer along the axis, in the widget's coordinates.
    int PointerAlongAxis() const;
    // A drag whose capture went (the widget hidden or disabled, another
    // dialog capturing) ends as a release would end it.
    void EndLostDrag();
    int ThumbStart() const;
    int ThumbLength() const;
    // The size of a picture of the animator (the whole picture).
    Point2i PictureSize(int id) const;

    ePictureStatebutton* m_thumb = nullptr;
    int32_t m_page = 1;
    int32_t m_value = 0;
    int32_t m_minimum = 0, m_maximum = 0;
    int32_t m_length = 0;
    bool m_vertical = true;
    bool m_dragging = false;
    int32_t m_grabOffset = 0;
};

class eScrollBar : public eScroller
{
public:
    static constexpr int32_t kCommandPrevious = 6;
    static constexpr int32_t kCommandNext = 7;

    void OnCreate() override;
    void OnSizeChanged() override;
    void OnCommand(const GUI::eCommandEvent& event) override;
    int GetEndLength() override;
    GUI::eStaticSkinner* GetStaticSkinner() override;
    static void InitSkinKeys(GUI::eStaticSkinner& skinner);

    ePictureAutobutton* Previous() const { return m_previous; }
    ePictureAutobutton* Next() const { return m_next; }

private:
    ePictureAutobutton* m_previous = nullptr;
    ePictureAutobutton* m_next = nullptr;
};

class eSlider : public eScroller
{
public:
    enum ePicture : int { PictureBackground, PictureFiller, PictureFirstEnd, PictureSecondEnd };

    void OnCreate() override;
    bool OnMouseDown(GUI::eInputEvent& event) override;
    void OnMouseMove() override;
    void OnEnabledChanged() override;
    void OnPaint(GUI::ePaintContext& context) override;
    int GetEndLength() override;
    GUI::eStaticSkinner* GetStaticSkinner() override;
    static void InitSkinKeys(GUI::eStaticSkinner& skinner);
};

namespace GUI {

// The orientation stored, parented, then created.
eScrollBar* NewScrollBar(eDialog* parent, bool vertical);
eSlider* NewSlider(eDialog* parent, bool vertical);

} // namespace GUI
