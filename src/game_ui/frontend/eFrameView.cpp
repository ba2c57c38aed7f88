/*
 * Draws a skinned border around an inner client dialog and keeps the sizes of the two in step.
 * OnCreate loads the pictures of the frame's kind, then makes the title, drag bar and close button
 * that kind has, and the client last. A frame's natural size is its client plus border and header,
 * and a size change on either side passes through OnSizeChanged to the other. Make and NewWindow
 * build an empty frame, Wrap puts one around an existing dialog, and Of finds it again from that
 * dialog.
 */
#include "game_ui/frontend/eFrameView.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "gui/eButton.h"
#include "gui/eDialogHandler.h"
#include "gui/eGUICursor.h"
#include "gui/ePaintContext.h"
#include "gui/eStaticText.h"
#include "io/eStorage.h"
#include "render/sprites/eSprite.h"

#include <algorithm>

namespace {

// Indexed by kind and used as the folder name in picture paths, so the order must match the kind
// constants.
const char* const kKindNames[GUI::eFrameViewBase::kKinds] = {"control", "control_popup", "window", "window_popup",
                                                             "shadow",  "window1",       "window2"};
// Indexed by picture number and used as the file name, so the order must match the picture
// constants.
const char* const kPictureNames[eFrameView::kPictures] = {
    "top",          "bottom",       "left",         "right",           "top_left",         "top_right",
    "bottom_left",  "bottom_right", "client",       "title_center",    "title_left",       "title_right",
    "top_left_corner", "top_right_corner", "bottom_left_corner", "bottom_right_corner", "header", "title",
    "close",        "dirt"};
const char* const kFolder = "/interface/skin/game/frame/";
constexpr uint32_t kHeaderTint = 0x88000000u;
constexpr int kDirtX = -63, kDirtY = -60, kDirtWidth = 164, kDirtHeight = 216;
constexpr int kWindow2TitleY = 27;
constexpr int kWindow2CloseRight = 21, kWindow2CloseTop = 22;
constexpr int kWindow1CloseRight = 45, kWindow1CloseTop = 4;
constexpr int kWindow1HeaderY = 3;

bool HasTitle(int kind)
{
    // KindWindow1 is left out on purpose of this test: its title is a picture, not a label, though
    // it does get a drag bar.
    return kind == eFrameView::KindWindow || kind == eFrameView::KindWindowPopup || kind == eFrameView::KindWindow2;
}

} // namespace

void eFrameView::eClientDialog::OnSizeChanged()
{
    eDialog::OnSizeChanged();
    // A client resized from outside makes its frame take its natural size again. While the client
    // is being created it has no parent yet, and the cast gives null.
    if (auto* frame = dynamic_cast<eFrameView*>(Parent()))
        frame->SetSize(-1, -1);
}

eFrameView::eFrameView(int kind)
    : m_kind(kind)
{
}

eFrameView::~eFrameView() = default;

const char* eFrameView::KindName(int kind)
{
    return kind >= 0 && kind < kKinds ? kKindNames[kind] : nullptr;
}

const char* eFrameView::PictureName(int picture)
{
    return picture >= 0 && picture < kPictures ? kPictureNames[picture] : nullptr;
}

std::string eFrameView::PicturePath(int kind, int picture)
{
    const char* name = KindName(kind);
    const char* pictureName = PictureName(picture);
    // The kind name is the folder and the picture name the file: "window" and "top" give
    // "/interface/skin/game/frame/window/top". If either index is out of range the path is empty.
    return name && pictureName ? std::string(kFolder) + name + "/" + pictureName : std::string();
}

GUI::eStaticSkinner* eFrameView::GetStaticSkinner()
{
    // One skinner serves all frames; its table is filled through InitSkinKeys.
    static GUI::eStaticSkinner skinner(&eFrameView::InitSkinKeys);
    return &skinner;
}

void eFrameView::InitSkinKeys(GUI::eStaticSkinner& skinner)
{
    // The dialog's keys go in first, then the frame adds its text style as key 2, the one GetValue
    // hands to the title label.
    eDialog::InitSkinKeys(skinner);
    skinner.AddTextStyleKey(2, "frame/text_style");
}

const GUI::eStyleValue& eFrameView::GetValue(const eDialog* dialog, int key)
{
    // Its own requests read its table; a borrower (the label) gets the text style
    // and keeps its own table for the rest (a disabled caption is not drawn clear).
    if (key == 2 || !dialog || dialog == this)
        return GetStaticSkinValue(key);
    return const_cast<eDialog*>(dialog)->GetStaticSkinValue(key);
}

void eFrameView::LoadPicture(int picture)
{
    const std::string path = PicturePath(m_kind, picture);
    // A missing picture draws nothing, and says which picture it was.
    if (!IO::ResolveFileName(path)) {
        Core::LogWarning(__FILE__, __LINE__, Core::format("Frame picture not found: %1%") % path);
        return;
    }
    // Adopt takes over the reference that came with the loaded sprite, and the local pointer gives
    // it up at the end.
    eRefPtr<eSprite> sprite = eRefPtr<eSprite>::Adopt(GUI::LoadSprite(path));
    AddAnimation(picture, sprite.Get());
}

Point2i eFrameView::PictureSize(int picture)
{
    const eAnimation* animation = FindAnimation(picture);
    // A picture that was not loaded counts as 0 by 0, so the layout built on it shrinks instead of
    // failing.
    if (!animation || !animation->sprite)
        return {};
    const eIntRect rect = animation->sprite->VisibleRect();
    return {rect.Width(), rect.Height()};
}

void eFrameView::OnCreate()
{
    GUI::eResizeable<ePictureDialog>::OnCreate();
    SetFlagBits(FlagOwnSkinner, true);
    SetViewerFlag(ViewerFiltered, false);
    // An unknown kind gets no pictures and no client, which is why Inner() is tested before use in
    // the layout code.
    if (!KindName(m_kind))
        return;
    LoadPicture(Client);
    // Relies on the eight edge and corner constants following each other from Top to BottomRight.
    for (int picture = Top; picture <= BottomRight; ++picture)
        LoadPicture(picture);
    // The top left corner sets the border: its width serves the left and right sides, its height
    // the top and bottom. It must be loaded by now, since the client's place depends on it.
    m_border = PictureSize(TopLeft);
    const bool titled = HasTitle(m_kind);
    if (m_kind == KindWindow || m_kind == KindWindowPopup) {
        LoadPicture(TitleCenter);
        LoadPicture(TitleLeft);
        LoadPicture(TitleRight);
    } else if (m_kind == KindWindow1) {
        for (int picture : {Title, Header, TopLeftCorner, TopRightCorner, BottomLeftCorner, BottomRightCorner})
            LoadPicture(picture);
    } else if (m_kind == KindWindow2) {
        // This kind's header has no picture file: a plain quad is used, and OnPaint gives it its
        // dark tint.
        if (eSprite* plain = CreateSolidSprite()) {
            AddAnimation(Header, plain);
            plain->Release();
        }
        LoadPicture(Dirt);
        m_headerHeight = kWindow2Header;
    }
    if (titled) {
        m_titleLabel = new eStaticText();
        // Set before OnCreate, so the label already finds the frame's text style while it is being
        // created.
        m_titleLabel->SetSkinner(this);
        m_titleLabel->OnCreate();
        m_titleLabel->SetParent(this);
        m_titleLabel->SetName("title");
        m_titleLabel->SetBufferAlpha(true);
        UpdateTitle();
    }
    if (titled || m_kind == KindWindow1) {
        m_dragBar = new GUI::eDialogMover();
        m_dragBar->OnCreate();
        m_dragBar->SetParent(this);
        // UpdateTitle ran before the bar existed, so the bar takes the label's size here.
        if (m_titleLabel && (m_kind == KindWindow || m_kind == KindWindowPopup))
            m_dragBar->SetSize(m_titleLabel->Width(), m_titleLabel->Height());
    }
    if (m_kind == KindWindow1 || m_kind == KindWindow2) {
        m_close = GUI::NewPictureButton(this, PicturePath(m_kind, Close), 0, 0);
        m_close->SetName("close");
        m_close->Show(false);
    }
    auto* client = new eClientDialog();
    client->OnCreate();
    client->SetParent(this);
    // PlaceClient and the sizing below reach the client through Inner(), so it must be registered
    // first.
    SetInner(client);
    PlaceClient();
    SetAnimation(-1);
    SetSize(-1, -1);
}

Point2i eFrameView::HeaderOffset()
{
    if (m_kind == KindWindow1)
        return {0, std::max(0, PictureSize(Header).y - m_border.y)};
    if (m_kind == KindWindow2)
        return {0, kWindow2Header};
    return {};
}

Point2i eFrameView::GetNaturalSize()
{
    eDialog* client = Inner();
    const Point2i header = HeaderOffset();
    const Point2i inside = client ? client->Size() : Point2i();
    // The size that SetSize(-1, -1) settles on. A client of 718 by 367 with a border of 10 and a
    // header of 30 makes a frame of 738 by 417.
    return {inside.x + 2 * m_border.x + header.x, inside.y + 2 * m_border.y + header.y};
}

void eFrameView::PlaceClient()
{
    eDialog* client = Inner();
    if (!client)
        return;
    const Point2i header = HeaderOffset();
    client->SetPosition(m_border.x + header.x, m_border.y + header.y);
}

void eFrameView::OnSizeChanged()
{
    GUI::eResizeable<ePictureDialog>::OnSizeChanged();
    OnBorderChanged();
}

void eFrameView::OnBorderChanged()
{
    if (eDialog* client = Inner()) {
        PlaceClient();
        const Point2i header = HeaderOffset();
        // The reverse of GetNaturalSize: a frame 300 wide with a border of 10 gives its client
        // 280. A frame narrower than its borders gives 0, not a negative size.
        const Point2i size{std::max(0, Width() - 2 * m_border.x - header.x),
                           std::max(0, Height() - 2 * m_border.y - header.y)};
        // The client's own size change would size the frame again: only a real change goes through.
        if (client->Size() != size)
            client->eDialog::SetSize(size.x, size.y);
        // Smaller than its border and header: the frame keeps the least that fits its client.
        if (Size() != GetNaturalSize())
            SetSize(-1, -1);
    }
    // Read after the client's answer, which may have sized the frame again.
    const int w = Width();
    if (m_kind == KindWindow || m_kind == KindWindowPopup) {
        if (m_titleLabel)
            m_titleLabel->SetPosition(kCentre, 0);
        if (m_dragBar)
            m_dragBar->SetPosition(kCentre, 0);
    } else if (m_kind == KindWindow2) {
        if (m_titleLabel)
            m_titleLabel->SetPosition(kCentre, kWindow2TitleY);
        if (m_dragBar) {
            m_dragBar->SetPosition(m_border.x, m_border.y);
            m_dragBar->SetSize(std::max(0, w - 2 * m_border.x), m_headerHeight);
        }
    } else if (m_kind == KindWindow1 && m_dragBar) {
        // As "window2"'s: the header between the border and the client is what drags.
        m_dragBar->SetPosition(m_border.x, m_border.y);
        m_dragBar->SetSize(std::max(0, w - 2 * m_border.x), HeaderOffset().y);
    }
    if (m_close) {
        // The two right-hand constants measure differently: 45 reaches the button's left edge, 21
        // its right edge. In a frame 400 wide, the "window1" button starts at 355, and a "window2"
        // button 16 wide at 363.
        if (m_kind == KindWindow1)
            m_close->SetPosition(w - kWindow1CloseRight, kWindow1CloseTop);
        else
            m_close->SetPosition(w - m_close->Width() - kWindow2CloseRight, kWindow2CloseTop);
    }
    MarkDirty();
}

void eFrameView::SetBorderSize(const Point2i& border)
{
    if (border == m_border)
        return;
    m_border = border;
    OnBorderChanged();
}

void eFrameView::UpdateTitle()
{
    if (!m_titleLabel)
        return;
    m_titleLabel->SetText(m_title);
    // The text comes first, then the size that fits it, then the centring, which needs the new
    // width. The label keeps its y.
    m_titleLabel->SetSize(-1, -1);
    m_titleLabel->SetPosition(kCentre, m_titleLabel->Y());
    // Under the title the bar follows the label: a title set after the frame was made is draggable too.
    if (m_dragBar && (m_kind == KindWindow || m_kind == KindWindowPopup)) {
        m_dragBar->SetSize(m_titleLabel->Width(), m_titleLabel->Height());
        m_dragBar->SetPosition(kCentre, m_dragBar->Y());
    }
}

void eFrameView::SetTitle(const std::string& text)
{
    m_title = text;
    UpdateTitle();
}

void eFrameView::AttachDragBar()
{
    // The bar then moves the dialog that holds the frame. The parent is read now, so the frame
    // must already be where it belongs.
    if (m_dragBar)
        m_dragBar->SetTarget(Parent());
}

uint32_t eFrameView::DrawColour()
{
    uint32_t alpha = Alpha();
    if (!IsEnabled())
        alpha /= 2;
    // White with the alpha in the top byte, so pictures keep their own colours. A disabled frame
    // gets half the alpha: 255 becomes 127.
    return alpha << 24 | 0xFFFFFFu;
}

void eFrameView::DrawPicture(GUI::ePaintContext& context, int picture, const eIntRect& place, uint32_t colour, bool tiled)
{
    // In a small frame the space between the corners can be empty, and a kind may lack the
    // picture; both are skipped here, so callers need not test.
    if (place.Width() <= 0 || place.Height() <= 0 || !HasAnimation(picture))
        return;
    // Into a buffer pictures are copied, never stretched: a stretch there would
    // read past the picture, so edges are tiled.
    if (tiled || context.GetTarget())
        DrawAnimationTiled(context, place.left, place.top, place.Width(), place.Height(), picture);
    else
        DrawAnimation(context, place.left, place.top, place.Width(), place.Height(), picture, colour);
}

void eFrameView::OnPaint(GUI::ePaintContext& context)
{
    const int W = Width(), H = Height();
    const int cw = m_border.x, ch = m_border.y;
    const uint32_t colour = DrawColour();
    if (m_kind == KindWindow2) {
        // Painted first, so the rest goes over it. It starts outside the frame, 63 to the left and
        // 60 above, and reaches 101 and 156 inside.
        DrawPicture(context, Dirt, {kDirtX, kDirtY, kDirtX + kDirtWidth, kDirtY + kDirtHeight}, colour, false);
        DrawPicture(context, Client, {cw, ch, W - cw, H - ch}, colour, true);
        // Multiplies the tint's alpha by the frame's: the tint's 136 stays 136 in an opaque frame
        // and becomes 67 at 127. The colour bits are left at 0, which makes the tint black.
        const uint32_t alpha = ((kHeaderTint >> 24) * (colour >> 24)) / 255;
        DrawPicture(context, Header, {cw, ch, W - cw, ch + m_headerHeight}, alpha << 24, false);
    } else {
        DrawPicture(context, Client, {cw, ch, W - cw, H - ch}, colour, false);
    }
    // The edges run only between the corners, which fill the four squares left over: at a width of
    // 300 and a border of 10 the top edge covers 10 to 290.
    DrawPicture(context, Top, {cw, 0, W - cw, ch}, colour, false);
    DrawPicture(context, Bottom, {cw, H - ch, W - cw, H}, colour, false);
    DrawPicture(context, Left, {0, ch, cw, H - ch}, colour, false);
    DrawPicture(context, Right, {W - cw, ch, W, H - ch}, colour, false);
    DrawPicture(context, TopLeft, {0, 0, cw, ch}, colour, false);
    DrawPicture(context, TopRight, {W - cw, 0, W, ch}, colour, false);
    DrawPicture(context, BottomLeft, {0, H - ch, cw, H}, colour, false);
    DrawPicture(context, BottomRight, {W - cw, H - ch, W, H}, colour, false);
    if ((m_kind == KindWindow || m_kind == KindWindowPopup) && m_titleLabel) {
        const Point2i cap = PictureSize(TitleLeft);
        // Centres the caps on the label: a cap 30 high beside a label 20 high starts 5 above it.
        // The caps stand outside the label's two ends, and the centre piece spans its width at the
        // cap's height.
        const int y = m_titleLabel->Y() + (m_titleLabel->Height() - cap.y) / 2;
        const int x = m_titleLabel->X();
        DrawPicture(context, TitleLeft, {x - cap.x, y, x, y + cap.y}, colour, false);
        DrawPicture(context, TitleRight, {x + m_titleLabel->Width(), y, x + m_titleLabel->Width() + cap.x, y + cap.y},
                  colour, false);
        DrawPicture(context, TitleCenter, {x, y, x + m_titleLabel->Width(), y + cap.y}, colour, false);
    }
}

void eFrameView::Draw(GUI::ePaintContext& context, bool bufferPass)
{
    if (m_kind != KindWindow1) {
        GUI::eResizeable<ePictureDialog>::Draw(context, bufferPass);
        return;
    }
    // The close button goes over the outer pictures, which go over the children.
    const bool closeShown = m_close && m_close->IsVisible();
    if (closeShown)
        m_close->SetVisible(false);
    GUI::eResizeable<ePictureDialog>::Draw(context, bufferPass);
    if (closeShown)
        m_close->SetVisible(true);
    if (!IsVisible())
        return;
    const int W = Width(), H = Height();
    const uint32_t colour = DrawColour();
    const Point2i header = PictureSize(Header);
    // A header picture that did not load has width 0, and the loop would then never advance.
    if (header.x > 0)
        for (int x = 0; x < W; x += header.x)
            DrawPicture(context, Header, {x, kWindow1HeaderY, std::min(W, x + header.x), kWindow1HeaderY + header.y},
                      colour, true);
    const Point2i b = m_border;
    const Point2i tl = PictureSize(TopLeftCorner), tr = PictureSize(TopRightCorner);
    const Point2i bl = PictureSize(BottomLeftCorner), br = PictureSize(BottomRightCorner);
    // The corner pictures hang over the frame's edges by the border size: with a border of 10, one
    // 40 wide runs from -10 to 30.
    DrawPicture(context, TopLeftCorner, {-b.x, -b.y, -b.x + tl.x, -b.y + tl.y}, colour, false);
    DrawPicture(context, TopRightCorner, {W + b.x - tr.x, -b.y, W + b.x, -b.y + tr.y}, colour, false);
    DrawPicture(context, BottomLeftCorner, {-b.x, H + b.y - bl.y, -b.x + bl.x, H + b.y}, colour, false);
    DrawPicture(context, BottomRightCorner, {W + b.x - br.x, H + b.y - br.y, W + b.x, H + b.y}, colour, false);
    const Point2i title = PictureSize(Title);
    DrawPicture(context, Title, {(W - title.x) / 2, 0, (W - title.x) / 2 + title.x, title.y}, colour, false);
    if (closeShown) {
        const eIntRect rect = m_close->GetRect();
        // The button is drawn here by hand, outside the base pass, so its clip has to be pushed
        // and popped around the call.
        context.PushClip(rect, 0);
        m_close->Draw(context, bufferPass);
        context.Pop();
    }
}

eFrameView* eFrameView::Make(eDialog* parent, int kind, const std::string& title, const Point2i& clientSize)
{
    if (!KindName(kind))
        return nullptr;
    auto* frame = new eFrameView(kind);
    // OnCreate makes the title label from this text, so it must be set first.
    frame->m_title = title;
    frame->SetParent(parent);
    frame->OnCreate();
    if (eDialog* client = frame->Inner())
        client->SetSize(clientSize.x, clientSize.y);
    return frame;
}

eFrameView* eFrameView::NewWindow(eDialog* parent, const Point2i& clientSize, const std::string& title)
{
    return Make(parent, KindWindow2, title, clientSize);
}

eFrameView* eFrameView::Wrap(eDialog* dialog, int kind, const Point2i& border, const Point2i& keep)
{
    if (!dialog)
        return nullptr;
    // The frame goes under the dialog's present parent, so this must happen before the dialog is
    // moved into the client.
    eFrameView* frame = Make(dialog->Parent(), kind, std::string(), dialog->Size());
    if (!frame)
        return nullptr;
    if (border.x != 0 || border.y != 0) {
        // The new border moved the client's edges: the client is the dialog's size again.
        frame->SetBorderSize(border);
        frame->Inner()->SetSize(dialog->Width(), dialog->Height());
        frame->SetSize(-1, -1);
    }
    const Point2i at = dialog->Position();
    // Without keep the frame is moved out by its border: a dialog at 100 with a border of 10 puts
    // the frame at 90. An axis set in keep leaves the frame's coordinate alone.
    frame->SetPosition(keep.x ? frame->X() : at.x - frame->m_border.x, keep.y ? frame->Y() : at.y - frame->m_border.y);
    eDialog* client = frame->Inner();
    dialog->SetParent(client);
    dialog->SetPosition(0, 0);
    const Point2i size = dialog->Size();
    if (keep.x || keep.y)
        frame->SetSize(keep.x ? size.x : frame->Width(), keep.y ? size.y : frame->Height());
    // Comes last, because the client may have shrunk in the step before.
    dialog->SetSize(client->Width(), client->Height());
    return frame;
}

eFrameView* eFrameView::Of(const eDialog* dialog)
{
    eDialog* client = dialog ? dialog->Parent() : nullptr;
    eDialog* frame = client ? client->Parent() : nullptr;
    auto* view = dynamic_cast<eFrameView*>(frame);
    // The grandparent being a frame is not enough: the parent must be that frame's client, so a
    // child of the title label, for one, gives null. So does a dialog nested deeper in the client.
    return view && view->Inner() == client ? view : nullptr;
}

eFrameView* NewFrameView(eDialog* parent, int kind, const Point2i& innerSize, const std::string& text)
{
    return eFrameView::Make(parent, kind, text, innerSize);
}
