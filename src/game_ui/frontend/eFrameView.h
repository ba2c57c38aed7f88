// The front end's frames: a resizable picture dialog that draws a border of
// skin pictures around a client dialog, with an optional title, drag bar
// and close button.
//
// The pictures come from "/interface/skin/game/frame/<kind>/<picture>"; the
// border size is the "top_left" picture's size on every side. The frame always
// fits its client: a client size change resizes the frame to its natural
// size (client + 2 x border + the header offset), and a frame resize places
// and sizes the client again. "window2" has a 56-pixel header with the title
// at y 27 and the close button 21 pixels from the right, 22 from the top.
// The drag bar of "window1" and "window2" spans the header inside the border;
// that of "window" and "window_popup" lies under the title.
// A missing picture is a warning naming the picture and draws nothing. The
// frame draws at half alpha while disabled. Main thread.
#pragma once

#include "gui/eFrontEndServices.h"

#include <string>

class ePicturebutton;
class eStaticText;

namespace GUI {
class eDialogMover;
}

class eFrameView : public GUI::eFrameViewBase
{
public:
    enum ePicture : int {
        Top, Bottom, Left, Right, TopLeft, TopRight, BottomLeft, BottomRight, Client, TitleCenter, TitleLeft,
        TitleRight, TopLeftCorner, TopRightCorner, BottomLeftCorner, BottomRightCorner, Header, Title, Close, Dirt,
        kPictures
    };
    static constexpr int kWindow2Header = 56;

    // The client: a size change makes the frame fit it again.
    class eClientDialog : public eDialog
    {
    public:
        void OnSizeChanged() override;
    };

    explicit eFrameView(int kind);
    ~eFrameView() override;

    void OnSizeChanged() override;
    void OnCreate() override;
    Point2i GetNaturalSize() override;
    void Draw(GUI::ePaintContext& context, bool bufferPass) override;
    void OnPaint(GUI::ePaintContext& context) override;
    GUI::eStaticSkinner* GetStaticSkinner() override;
    static void InitSkinKeys(GUI::eStaticSkinner& skinner);
    // The title label's style: key 2 from the frame's table.
    const GUI::eStyleValue& GetValue(const eDialog* dialog, int key) override;

    // --- Added after those of the bases, in this order.
    virtual void OnBorderChanged();
    virtual void UpdateTitle();

    static eFrameView* Make(eDialog* parent, int kind, const std::string& title, const Point2i& clientSize);
    static eFrameView* NewWindow(eDialog* parent, const Point2i& clientSize, const std::string& title);
    // The dialog moved into a new frame's client; a non-zero border replaces
    // the frame's own; keep.x / keep.y keep the frame's own size on that axis.
    static eFrameView* Wrap(eDialog* dialog, int kind, const Point2i& border, const Point2i& keep);
    // The frame holding the dialog in its client, or null.
    static eFrameView* Of(const eDialog* dialog);

    // The drag bar moves the frame's parent.
    void AttachDragBar();
    void SetTitle(const std::string& text);
    const std::string& GetTitle() const { return m_title; }

    int Kind() const { return m_kind; }
    eDialog* ClientDialog() const { return Inner(); }
    eStaticText* TitleLabel() const { return m_titleLabel; }
    ePicturebutton* CloseButton() const { return m_close; }
    GUI::eDialogMover* DragBar() const { return m_dragBar; }
    Point2i BorderSize() const { return m_border; }
    int HeaderHeight() const { return m_headerHeight; }
    // (0, header picture height - border height) for "window1", (0, 56) for "window2".
    Point2i HeaderOffset();
    // The left, top, right and bottom border widths.
    eIntRect Borders() const { return {m_border.x, m_border.y, m_border.x, m_border.y}; }
    void SetBorderSize(const Point2i& border);

    static const char* KindName(int kind);
    static const char* PictureName(int picture);
    static std::string PicturePath(int kind, int picture);

private:
    void LoadPicture(int picture);
    void PlaceClient();
    Point2i PictureSize(int picture);
    void DrawPicture(GUI::ePaintContext& context, int picture, const eIntRect& place, uint32_t colour, bool tiled);
    uint32_t DrawColour();

    int m_kind;
    eStaticText* m_titleLabel = nullptr;
    ePicturebutton* m_close = nullptr;
    Point2i m_border;
    int m_headerHeight = 0;
    std::string m_title;
    GUI::eDialogMover* m_dragBar = nullptr;
};

// The GUI's hook: a frame of the kind (null for an unknown kind), the client of the size, the title.
eFrameView* NewFrameView(eDialog* parent, int kind, const Point2i& innerSize, const std::string& text);
