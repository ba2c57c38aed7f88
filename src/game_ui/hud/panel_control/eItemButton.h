// The command panel's button and its drag payload.
//
// eItemButton is a picture state button whose picture strip holds one row of
// looks per variant (0..3); it can be inactive without being disabled (it
// then shows look 4 and ignores clicks), is dragged with the right mouse
// button only, and, on the front bar, previews a command held over it and
// reports drops through engine event 131 (source item, target item or
// none). eItemDragInfo is that payload: the dragged item, drawn pulsing at
// the mouse in place of the cursor. The button never owns its item: the
// panel owns both. Main thread.
#pragma once

#include "gui/eButton.h"
#include "gui/eDragNDrop.h"

#include <cstdint>

namespace GameControl::PanelControl {

class eItem;

// Event 131: a command was dropped on the front bar (a: source item, b:
// target item or 0).
constexpr int32_t kEventFrontDrop = 131;

class eItemButton : public ePictureStatebutton
{
public:
    const char* GetClassName() const override { return "GameControl::PanelControl::eItemButton"; }
    void OnDragNotify(int stage) override;
    void OnDragStart(int32_t button, const Point2i& pressPoint) override;
    void OnPaint(GUI::ePaintContext& context) override;
    void Click() override;
    void UpdateState() override;
    void SetVisualState(int32_t state) override;
    virtual void RefreshLook() { UpdateState(); }

    // The strip's looks by animation id (variants 1-3 first, then variant 0,
    // a later id replacing an earlier one); sub-images the strip lacks add none.
    void LoadLooks(const std::string& path);
    // The animation id a look shows in the current variant.
    int AnimationFor(int32_t look) const;

    void SetInactive(bool on);
    bool IsInactive() const { return m_inactive; }
    void SetVariant(int variant);
    int Variant() const { return m_variant; }
    void SetItem(eItem* item) { m_item = item; }
    eItem* Item() const { return m_item; }
    eItem* DropCandidate() const { return m_candidate; }

private:
    int m_variant = 0;
    bool m_inactive = false;
    eItem* m_item = nullptr;
    eItem* m_candidate = nullptr;
};

class eItemDragInfo : public GUI::DragNDrop::eGenericInfo
{
public:
    explicit eItemDragInfo(eItem* dragged) : item(dragged) {}
    bool Draw(GUI::ePaintContext& context) override;
    // The drag picture's opacity t ms after engine start: 255 down to 20 and
    // back every 1024 ms.
    static int Opacity(int64_t ms);

    eItem* item;
};

} // namespace GameControl::PanelControl
