/*
 * Holds the cursor sprites and decides for each frame which one the device shows. A forced id
 * wins; otherwise an active drag, or failing that the hovered dialog, may set its own cursor, and
 * slot 0 is used when neither does. The choice lands in one current sprite, which ApplyCursor
 * hands to the device.
 */
#include "gui/eGUICursor.h"

#include "core/eErrors.h"
#include "core/eReferenced.h"
#include "device/eDeviceCursor.h"
#include "device/eWindowMain.h"
#include "gui/eDialog.h"
#include "gui/eDialogEvents.h"
#include "gui/eDragNDrop.h"
#include "gui/eFocus.h"
#include "io/eResourceName.h"
#include "render/eMaterial.h"
#include "render/sprites/eSprite.h"

#include <algorithm>

namespace GUI {

namespace {
constexpr uint8_t kCursorKind = 145;
constexpr uint32_t kCursorFlags = eSprite::FlagCursorSurface | eSprite::FlagRealTime;

struct eCursors
{
    // The current sprite has a reference of its own, so refilling a slot leaves the old picture
    // showing until the next selection.
    eRefPtr<eSprite> slots[kCursorSlots];
    eRefPtr<eSprite> current;
    int forced = -1;
};
eCursors g_cursors;
} // namespace

// The caller receives the one reference and must adopt it, as SetCursorSlot does, or the sprite
// leaks.
eSprite* LoadSprite(const std::string& path)
{
    // Held while the picture is read: a fatal error there may unwind.
    eRefPtr<eSprite> sprite = eRefPtr<eSprite>::Adopt(new eSprite());
    sprite->Load(path, kCursorKind, kCursorFlags);
    if (Render::eMaterial* material = sprite->GetMaterial())
        material->SetFlags(material->GetFlags() & ~Render::eMaterial::FlagFiltered);
    return sprite.Detach();
}

void SetCursorSlot(int id, const std::string& path)
{
    if (id < 0 || id >= kCursorSlots)
        Core::RaiseFatalError(__FILE__, __LINE__, "Invalid _id of cursor");
    std::string name = path;
    IO::NormalizePath(name);
    g_cursors.slots[id] = eRefPtr<eSprite>::Adopt(LoadSprite(name));
}

eSprite* GetCursorSlot(int id)
{
    return id >= 0 && id < kCursorSlots ? g_cursors.slots[id].Get() : nullptr;
}

void LoadCursors()
{
    SetCursorSlot(0, "/interface/cursor/default");
    SetCursorSlot(2, "/interface/cursor/hold");
    SetCursorSlot(1, "/interface/cursor/busy");
    SelectCursor(0);
    ApplyCursor(false);
}

void ReleaseCursors()
{
    for (eRefPtr<eSprite>& slot : g_cursors.slots)
        slot = nullptr;
    g_cursors.forced = -1;
    g_cursors.current = nullptr;
    Device::ReleaseCursor();
}

void SetCursor(eSprite* sprite)
{
    g_cursors.current = sprite;
}

eSprite* GetCursor()
{
    return g_cursors.current.Get();
}

void SelectCursor(int id)
{
    // Out-of-range ids are clamped, not refused: -5 gives slot 0. An empty slot leaves no current
    // sprite, and ApplyCursor then hides the cursor.
    g_cursors.current = g_cursors.slots[std::clamp(id, 0, kCursorSlots - 1)].Get();
}

void SetCursorId(int id)
{
    g_cursors.forced = id;
    ApplyCursor(true);
}

void ResetCursorId()
{
    g_cursors.forced = -1;
    ApplyCursor(true);
}

int GetCursorId()
{
    return g_cursors.forced;
}

void ApplyCursor(bool reselect)
{
    // With nothing forced the id is -1, which becomes slot 0.
    if (reselect)
        SelectCursor(std::max(g_cursors.forced, 0));
    // While the window is inactive the selection above still changes, but the device's cursor is
    // left alone.
    if (!Device::IsMainWindowActive())
        return;
    eSprite* cursor = g_cursors.current.Get();
    if (cursor) {
        cursor->UpdateAnimation();
        if (eSurface* surface = cursor->GetSurface())
            Device::SetCursorProperties(cursor->GetPivot().x, cursor->GetPivot().y, *surface, cursor->VisibleRect());
    }
    Device::ShowCursor(cursor != nullptr);
}

void DrawCursor(ePaintContext& context)
{
    bool own = false;
    // A forced cursor skips both the drag and the hovered dialog, so a drag's picture is not drawn
    // meanwhile.
    if (g_cursors.forced < 0) {
        if (DragNDrop::eGenericInfo* drag = DragNDrop::GetActive()) {
            own = drag->Draw(context);
        } else if (eDialog* hover = GetHoverDialog()) {
            // A dialog that destroys itself here goes at the next tick.
            eDispatchScope scope(hover);
            own = hover->ApplyCursor();
        }
    }
    // A true answer keeps the sprite the drag or dialog chose; reselecting would overwrite it with
    // slot 0.
    ApplyCursor(!own);
}

void ResetCursorAnimations()
{
    // Walks the slots only, so a sprite given through SetCursor alone keeps its animation running.
    for (eRefPtr<eSprite>& slot : g_cursors.slots)
        if (slot)
            slot->ResetAnimation(eSprite::EventRestart);
}

} // namespace GUI
