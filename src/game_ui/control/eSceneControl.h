// Scene control objects: what interprets the player's mouse over the 3-D
// battle view, and the rubber-band rectangle dragged over it.
//
// A registry keeps one named instance per registered kind, made on first
// request (Get; an unknown name is the fatal "Unknown scene control object -
// '%1%'"), and one current object that the scene view talks to. The only
// kind is "game_manager" (eGameControl). The drag state machine: idle ->
// pressed (BeginDrag) -> dragging (moved more than 20 pixels along x or y)
// -> idle (EndDrag, or event 1010 when the scene goes). The cursor pointer
// is never owned. Main thread only.
#pragma once

#include "core/eEventable.h"
#include "core/eTag.h"
#include "core/eVector.h"
#include "core/tPoint2.h"
#include "game_ui/control/eSelectionSets.h"

#include <cstdint>
#include <vector>

class eDialog;
class eSprite;
namespace Scene {
struct eTraceHit;
}
namespace Render {
class ePipeline;
}

class eSceneControl : public eEventable
{
public:
    enum eDragState : int32_t { DragIdle = 0, DragPressed = 1, DragBox = 2, DragAction = 3 };
    static constexpr int32_t kDragThreshold = 20;
    static constexpr int kInfoLayer = 19;
    static constexpr int32_t kButtonLeft = 256, kButtonRight = 512, kButtonMiddle = 1024;

    eSceneControl();
    ~eSceneControl() override;

    void OnEvent(eEventMessage& message) override;
    virtual void Activate(bool on) { (void)on; }
    virtual void BeginDrag();
    virtual void EndDrag();
    virtual bool OnDrag(int kind) { (void)kind; return false; }
    virtual void OnMouseMove(const Point2i& position);
    virtual bool OnMouseDown(int32_t button) { (void)button; return false; }
    virtual bool OnMouseUp(int32_t button) { (void)button; return false; }
    virtual bool ApplyCursor();
    virtual void UpdateHover() {}
    virtual void Paint(Render::ePipeline* context);
    virtual void GetHint(std::string& hint) { (void)hint; }
    virtual SceneEditor::eSelectionAbstract& GetSelectionSet();
    virtual void UpdateDragPoint(const Point2i& position);
    virtual bool FillsDragRect() const { return false; }

    int32_t GetDragState() const { return m_dragState; }
    const Point2i& GetDragStart() const { return m_dragStart; }
    const Point2i& GetDragCurrent() const { return m_dragCurrent; }
    const Vector3& GetWorldStart() const { return m_worldStart; }
    const Vector3& GetWorldCurrent() const { return m_worldCurrent; }
    eSprite* GetCursorSprite() const { return m_cursor; }
    // The drag rectangle in pixels, when it paints one.
    bool GetDragRect(int& left, int& top, int& right, int& bottom) const;

    // ---- the registry
    using eCreator = eSceneControl* (*)();
    struct eRecord
    {
        const char* name;
        eCreator creator;
        eRecord* next;
    };
    static void Register(eRecord& record);
    static void UnregisterAll();
    static eSceneControl* Get(const eTag& name);
    static void SetCurrent(const eTag& name);
    static eSceneControl* GetCurrent();
    static void Destroy(const eTag& name);
    static void DestroyAll();
    static const eRecord* FirstRecord();
    // The box spanned by the two world points in normalised screen space.
    SceneEditor::eScreenBox GetDragScreenBox() const;
    // The ground under a screen pixel: the terrain and water trace, else the
    // plane z = 0.
    static Vector3 PickGround(const Point2i& pixel);
    // The same from the hits of a trace along the pixel's ray that looked
    // for the ground too (the nearest terrain or water hit, else z = 0), so
    // that a pick does not walk the ground twice.
    static Vector3 GroundOfRay(const std::vector<Scene::eTraceHit>& hits, const Vector3& start, const Vector3& end);
    // A pixel of the screen as a normalised point, and back.
    static Vector3 PixelToScreen(const Point2i& pixel);
    static Point2i ScreenToPixel(const Vector3& screen);
    // The dialog that holds the mouse while a drag runs (the battle page
    // around the scene view); none leaves the capture alone.
    static void SetCaptureDialog(eDialog* dialog);

protected:
    Point2i m_dragStart{0, 0};
    Point2i m_dragCurrent{0, 0};
    Vector3 m_worldStart{0.0f, 0.0f, 0.0f};
    Vector3 m_worldCurrent{0.0f, 0.0f, 0.0f};
    int32_t m_dragState = DragIdle;
    eSprite* m_cursor = nullptr;
};

namespace GameControl {
// The registry's records and the load listener that asks for
// "game_manager" at the start of every mission load; the release destroys
// every object.
void RegisterSceneControls();
void ReleaseSceneControls();
} // namespace GameControl
