#include "game_ui/hud/eInventoryBoxView.h"

#include "gui/ePaintContext.h"
#include "render/sprites/eSprite.h"
#include "units/inventory/eInventoryBox.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eStuff.h"

namespace GameControl {

eInventoryBoxView::eInventoryBoxView(Inventory::eBox* box) : m_box(box)
{
    if (m_box)
        m_box->AddRef();
}

eInventoryBoxView::~eInventoryBoxView()
{
    if (m_box)
        m_box->Release();
}

Point2i eInventoryBoxView::GetNaturalSize()
{
    if (!m_box)
        return {0, 0};
    return {m_box->GetWidth() * kCell, m_box->GetHeight() * kCell};
}

void eInventoryBoxView::OnPaint(GUI::ePaintContext& context)
{
    if (!m_box)
        return;
    for (int i = 0;; ++i) {
        Inventory::eItem* item = m_box->GetItem(i);
        if (!item)
            break;
        eStuff* stuff = item->GetStuff();
        eSprite* picture = stuff ? stuff->GetInventoryPicture(0) : nullptr;
        if (picture)
            context.DrawPictureAt(*picture, {item->GetCell().x * kCell, item->GetCell().y * kCell});
    }
}

eInventoryBoxView* NewInventoryBoxView(eDialog* parent, Inventory::eBox* box, const Point2i& position)
{
    auto* view = new eInventoryBoxView(box);
    view->SetParent(parent);
    view->OnCreate();
    const Point2i size = view->GetNaturalSize();
    view->SetSize(size.x, size.y);
    view->SetPosition(position);
    return view;
}

} // namespace GameControl
