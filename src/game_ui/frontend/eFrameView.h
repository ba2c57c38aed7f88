// Framed panels of the front end's look: a frame of eight border pictures
// around an inner dialog.
//
// The pictures "top", "bottom", "left", "right", "top_left", "top_right",
// "bottom_left" and "bottom_right" come from the kind's folder under
// "/interface/skin/game/frame/" (kinds by index: "control",
// "control_popup", "window", "window_popup", "shadow", "window1",
// "window2"). The frame is as large as its inner dialog plus the borders
// (the left and top pictures' width and height, the right and bottom
// ones'), and follows the inner dialog's size. On screen the edges are
// stretched and every picture takes the frame's alpha byte; drawn into a
// buffer the edges are tiled and the pictures are copied as they are.
// Main thread.
#pragma once

#include "core/eReferenced.h"
#include "gui/eFrontEndServices.h"

#include <string>

class eSprite;

class eFrameView : public GUI::eFrameViewBase
{
public:
    enum ePicture : int { Top, Bottom, Left, Right, TopLeft, TopRight, BottomLeft, BottomRight, kPictures };

    explicit eFrameView(int kind);
    ~eFrameView() override;

    void OnCreate() override;
    void OnPaint(GUI::ePaintContext& context) override;
    void Detach() override;

    // Size and inner position from the inner dialog's size.
    void Arrange();
    int Kind() const { return m_kind; }
    eSprite* Picture(int index) const { return m_pictures[index].Get(); }
    // The border widths: left, top, right, bottom.
    eIntRect Borders() const;

    static const char* KindName(int kind);
    static const char* PictureName(int index);

private:
    int m_kind;
    eRefPtr<eSprite> m_pictures[kPictures];
};

// A frame view of the kind (null for an unknown kind) under the parent,
// created, its inner dialog of the inner size and its text the given one.
eFrameView* NewFrameView(eDialog* parent, int kind, const Point2i& innerSize, const std::string& text);
