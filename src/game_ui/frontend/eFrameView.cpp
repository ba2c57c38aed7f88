#include "game_ui/frontend/eFrameView.h"

#include "gui/eGUICursor.h"
#include "gui/ePaintContext.h"
#include "render/sprites/eSprite.h"

#include <algorithm>

namespace {

const char* const kKindNames[GUI::eFrameViewBase::kKinds] = {"control", "control_popup", "window", "window_popup",
                                                         "shadow",  "window1",       "window2"};
const char* const kPictureNames[eFrameView::kPictures] = {"top",      "bottom",    "left",        "right",
                                                          "top_left", "top_right", "bottom_left", "bottom_right"};
const char* const kFolder = "/interface/skin/game/frame/";
// SetBlockParam channels that stretch a picture's x and y.
constexpr int kStretchX = 8, kStretchY = 9;

// The inner dialog tells its frame of every size change.
class eFrameInner : public eDialog
{
public:
    void OnSizeChanged() override
    {
        eDialog::OnSizeChanged();
        if (auto* frame = dynamic_cast<eFrameView*>(Parent()))
            frame->Arrange();
    }
};

Point2i SizeOf(const eSprite* sprite)
{
    if (!sprite)
        return {};
    const eIntRect rect = sprite->VisibleRect();
    return {rect.Width(), rect.Height()};
}

// One picture at a place, stretched to the size on screen or tiled over it in a buffer.
void DrawPicture(GUI::ePaintContext& context, eSprite* sprite, const eIntRect& place, uint8_t alpha)
{
    const Point2i size = SizeOf(sprite);
    if (!sprite || size.x <= 0 || size.y <= 0 || place.IsEmpty())
        return;
    if (context.GetTarget()) {
        for (int y = place.top; y < place.bottom; y += size.y)
            for (int x = place.left; x < place.right; x += size.x)
                context.DrawPictureAt(*sprite, {x + sprite->GetPivot().x, y + sprite->GetPivot().y});
        return;
    }
    sprite->RebuildVertices();
    if (place.Width() != size.x)
        sprite->SetBlockParam(kStretchX, float(place.Width()) / float(size.x));
    if (place.Height() != size.y)
        sprite->SetBlockParam(kStretchY, float(place.Height()) / float(size.y));
    sprite->SetAlpha(alpha);
    context.DrawPictureAt(*sprite, {place.left + sprite->GetPivot().x, place.top + sprite->GetPivot().y});
}

} // namespace

eFrameView::eFrameView(int kind)
    : m_kind(kind)
{
}

eFrameView::~eFrameView() = default;

const char* eFrameView::KindName(int kind)
{
    return kind >= 0 && kind < kKinds ? kKindNames[kind] : nullptr;
}

const char* eFrameView::PictureName(int index)
{
    return index >= 0 && index < kPictures ? kPictureNames[index] : nullptr;
}

void eFrameView::OnCreate()
{
    eDialog::OnCreate();
    if (const char* kind = KindName(m_kind))
        for (int i = 0; i < kPictures; ++i)
            m_pictures[i] = eRefPtr<eSprite>::Adopt(GUI::LoadSprite(std::string(kFolder) + kind + "/" + kPictureNames[i]));
    auto* inner = new eFrameInner();
    inner->OnCreate();
    inner->SetParent(this);
    SetInner(inner);
    Arrange();
}

void eFrameView::Detach()
{
    for (eRefPtr<eSprite>& picture : m_pictures)
        picture = nullptr;
    eFrameViewBase::Detach();
}

eIntRect eFrameView::Borders() const
{
    return {SizeOf(m_pictures[Left].Get()).x, SizeOf(m_pictures[Top].Get()).y, SizeOf(m_pictures[Right].Get()).x,
            SizeOf(m_pictures[Bottom].Get()).y};
}

void eFrameView::Arrange()
{
    eDialog* inner = Inner();
    if (!inner)
        return;
    const eIntRect borders = Borders();
    inner->SetPosition(borders.left, borders.top);
    SetSize(inner->Width() + borders.left + borders.right, inner->Height() + borders.top + borders.bottom);
    MarkDirty();
}

void eFrameView::OnPaint(GUI::ePaintContext& context)
{
    const int w = Width(), h = Height();
    const Point2i tl = SizeOf(m_pictures[TopLeft].Get()), tr = SizeOf(m_pictures[TopRight].Get());
    const Point2i bl = SizeOf(m_pictures[BottomLeft].Get()), br = SizeOf(m_pictures[BottomRight].Get());
    const eIntRect borders = Borders();
    const uint8_t alpha = Alpha();
    // Edges first: a tile running past its end is covered by the corner.
    DrawPicture(context, m_pictures[Top].Get(), {tl.x, 0, w - tr.x, borders.top}, alpha);
    DrawPicture(context, m_pictures[Bottom].Get(), {bl.x, h - borders.bottom, w - br.x, h}, alpha);
    DrawPicture(context, m_pictures[Left].Get(), {0, tl.y, borders.left, h - bl.y}, alpha);
    DrawPicture(context, m_pictures[Right].Get(), {w - borders.right, tr.y, w, h - br.y}, alpha);
    DrawPicture(context, m_pictures[TopLeft].Get(), {0, 0, tl.x, tl.y}, alpha);
    DrawPicture(context, m_pictures[TopRight].Get(), {w - tr.x, 0, w, tr.y}, alpha);
    DrawPicture(context, m_pictures[BottomLeft].Get(), {0, h - bl.y, bl.x, h}, alpha);
    DrawPicture(context, m_pictures[BottomRight].Get(), {w - br.x, h - br.y, w, h}, alpha);
}

eFrameView* NewFrameView(eDialog* parent, int kind, const Point2i& innerSize, const std::string& text)
{
    if (!eFrameView::KindName(kind))
        return nullptr;
    auto* view = new eFrameView(kind);
    view->SetParent(parent);
    view->OnCreate();
    if (eDialog* inner = view->Inner())
        inner->SetSize(innerSize.x, innerSize.y);
    view->SetText(text);
    return view;
}
