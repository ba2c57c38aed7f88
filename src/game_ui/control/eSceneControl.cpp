/*
 * Tracks a mouse drag over the scene in two forms, screen pixels and points on the ground, and
 * keeps the control objects in a registry that makes them on demand. BeginDrag, OnMouseMove and
 * EndDrag move m_dragState, while PickGround turns a pixel into a ray, traces it and supplies the
 * world points. GetDragRect and GetDragScreenBox go the other way and project the stored world
 * points, so the rectangle that Paint draws stays tied to the ground when the camera moves. A
 * record must be registered before Get can make its object, and SetCurrent picks the one
 * GetCurrent returns.
 */
#include "game_ui/control/eSceneControl.h"

#include "core/eErrors.h"
#include "core/eEventMessage.h"
#include "core/eFormat.h"
#include "core/eRectPacker.h"
#include "geometry/eMatrix.h"
#include "gui/eDesktop.h"
#include "gui/eFocus.h"
#include "gui/eGUICursor.h"
#include "render/eCamera.h"
#include "render/sprites/eSprite.h"
#include "scene/battle/eSceneManager.h"
#include "scene/battle/eSceneQueries.h"
#include "scene/eSceneState.h"
#include "visuals/eShapeMesh.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr const char* kSource = "eSceneControl";
constexpr int32_t kEventCameraChanged = 107;
constexpr int32_t kEventSceneDestroyed = 1010;
constexpr uint32_t kShadowColour = 0xff7f7f7fu;
constexpr uint32_t kOutlineColour = 0xffffffffu;
constexpr uint32_t kFillColour = 0x20000000u;
// The sprite's block channels that scale x and y.
constexpr int kScaleX = 8, kScaleY = 9;
// The dialog the scene view lives in: it holds the mouse while a drag runs.
eDialog* g_captureDialog = nullptr;

eSceneControl::eRecord* g_first = nullptr;

struct eRegistry
{
    std::map<std::string, std::unique_ptr<eSceneControl>> objects;
    eSceneControl* current = nullptr;
    // The drag rectangles' fill, made when first drawn.
    eRefPtr<eSprite> solid;
};
// Built on the first call, so it does not depend on the order in which static objects of other
// files are set up. It owns the control objects and the fill sprite; current just points into
// objects.
eRegistry& Registry()
{
    static eRegistry registry;
    return registry;
}

bool SceneReady()
{
    return Scene::GetLifeState() == Scene::Loaded;
}

std::string Lower(const char* text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

} // namespace

eSceneControl::eSceneControl()
{
    Subscribe(kEventCameraChanged);
    Subscribe(kEventSceneDestroyed);
}

eSceneControl::~eSceneControl() = default;

void eSceneControl::OnEvent(eEventMessage& message)
{
    if (message.id == kEventCameraChanged) {
        // The mouse may be still while the camera moves, so the ground under it is picked again.
        // m_worldStart keeps the point where the drag began.
        UpdateDragPoint(GUI::GetMousePosition());
    } else if (message.id == kEventSceneDestroyed) {
        // EndDrag also releases the mouse capture, so it is called here just for a drag that is
        // running.
        if (m_dragState != DragIdle)
            EndDrag();
        m_cursor = nullptr;
    }
}

void eSceneControl::SetCaptureDialog(eDialog* dialog)
{
    g_captureDialog = dialog;
}

void eSceneControl::BeginDrag()
{
    if (g_captureDialog)
        GUI::SetMouseCapture(g_captureDialog);
    m_dragState = DragPressed;
    // Both ends start at the same point, so the distance test in OnMouseMove begins at zero and a
    // click without movement stays in DragPressed.
    m_dragStart = m_dragCurrent = GUI::GetMousePosition();
    m_worldStart = m_worldCurrent = PickGround(m_dragStart);
}

void eSceneControl::EndDrag()
{
    m_dragState = DragIdle;
    m_dragStart = m_dragCurrent = Point2i{0, 0};
    m_worldStart = m_worldCurrent = Vector3{0.0f, 0.0f, 0.0f};
    if (g_captureDialog)
        GUI::ReleaseMouseCapture(g_captureDialog);
}

void eSceneControl::UpdateDragPoint(const Point2i& position)
{
    if (!SceneReady())
        return;
    m_dragCurrent = position;
    m_worldCurrent = PickGround(position);
}

void eSceneControl::OnMouseMove(const Point2i& position)
{
    UpdateDragPoint(position);
    m_cursor = nullptr;
    switch (m_dragState) {
    case DragIdle:
        m_dragStart = m_dragCurrent = Point2i{0, 0};
        m_worldStart = m_worldCurrent = Vector3{0.0f, 0.0f, 0.0f};
        break;
    case DragPressed:
        // The test is strict and made per axis: 20 pixels along x still count as a click, 21 start
        // the box. Moving back afterwards does not undo it, since nothing in this switch leaves
        // DragBox.
        if (std::abs(m_dragCurrent.x - m_dragStart.x) > kDragThreshold ||
            std::abs(m_dragCurrent.y - m_dragStart.y) > kDragThreshold)
            m_dragState = DragBox;
        break;
    default:
        break;
    }
}

bool eSceneControl::ApplyCursor()
{
    if (!m_cursor)
        return false;
    GUI::SetCursor(m_cursor);
    return true;
}

// Sorts the two projected corners, so a drag may run in whichever direction: (300, 80) and (100,
// 200) give left 100, right 300, top 80, bottom 200. A rectangle without width or height yields
// false, although the four outputs have been written by then.
bool eSceneControl::GetDragRect(int& left, int& top, int& right, int& bottom) const
{
    if (m_dragState != DragBox)
        return false;
    const Point2i a = ScreenToPixel(SceneEditor::ProjectToScreen(m_worldStart));
    const Point2i b = ScreenToPixel(SceneEditor::ProjectToScreen(m_worldCurrent));
    left = std::min(a.x, b.x);
    right = std::max(a.x, b.x);
    top = std::min(a.y, b.y);
    bottom = std::max(a.y, b.y);
    return left < right && top < bottom;
}

void eSceneControl::Paint(Render::ePipeline* context)
{
    int left = 0, top = 0, right = 0, bottom = 0;
    if (!GetDragRect(left, top, right, bottom))
        return;
    eIntRect shadow{left + 1, top + 1, right + 1, bottom + 1};
    eShapeMesh::DrawIntRect(context, shadow, kShadowColour, kInfoLayer);
    eIntRect outline{left, top, right, bottom};
    eShapeMesh::DrawIntRect(context, outline, kOutlineColour, kInfoLayer);
    if (!FillsDragRect() || right - left <= 2)
        return;
    eRegistry& registry = Registry();
    if (!registry.solid)
        registry.solid = eRefPtr<eSprite>::Adopt(CreateSolidSprite());
    eSprite* solid = registry.solid.Get();
    if (!solid)
        return;
    solid->RebuildVertices();
    // The fill lies between the outline's vertical sides: for left 100 and right 300 it starts at
    // x 101 and is 198 wide. That is why a width of 2 or less returned above.
    solid->SetBlockParam(kScaleX, float(right - left - 2));
    solid->SetBlockParam(kScaleY, float(bottom - top));
    solid->SetColor(kFillColour);
    solid->DrawAt(context, kInfoLayer, Point2i{left + 1, top});
}

SceneEditor::eSelectionAbstract& eSceneControl::GetSelectionSet()
{
    // One empty set shared by the controls that have none of their own. It is never deleted, so a
    // returned reference stays valid until the program ends.
    static SceneEditor::eSelectionAbstract* empty = new SceneEditor::eSelectionAbstract();
    return *empty;
}

SceneEditor::eScreenBox eSceneControl::GetDragScreenBox() const
{
    Vector3 a = SceneEditor::ProjectToScreen(m_worldStart);
    Vector3 b = SceneEditor::ProjectToScreen(m_worldCurrent);
    // The two depths are fixed at 0 and 1, so the box reaches through the whole depth range and
    // not just between the depths of the two ground points.
    a.z = 0.0f;
    b.z = 1.0f;
    SceneEditor::eScreenBox box;
    box.min = Vector3(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z));
    box.max = Vector3(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z));
    return box;
}

Vector3 eSceneControl::PixelToScreen(const Point2i& pixel)
{
    return Matrix44::TransformCoord(Vector3(float(pixel.x), float(pixel.y), 0.0f),
                                    Render::ParallelCamera.GetViewProjection());
}

Point2i eSceneControl::ScreenToPixel(const Vector3& screen)
{
    const Vector3 p = Matrix44::TransformCoord(Vector3(screen.x, screen.y, 0.0f),
                                               Render::ParallelCamera.GetInverseViewProjection());
    // The conversion cuts the fraction off: 99.9 becomes pixel 99.
    return Point2i{int(p.x), int(p.y)};
}

Vector3 eSceneControl::PickGround(const Point2i& pixel)
{
    const Vector3 screen = PixelToScreen(pixel);
    Vector3 start, end;
    SceneEditor::ScreenRay(screen.x, screen.y, start, end);
    std::vector<Scene::eTraceHit> hits;
    Scene::TestSegment(start, end, Scene::TraceGround, &hits, nullptr);
    return GroundOfRay(hits, start, end);
}

Vector3 eSceneControl::GroundOfRay(const std::vector<Scene::eTraceHit>& hits, const Vector3& start, const Vector3& end)
{
    for (const Scene::eTraceHit& hit : hits)
        if (hit.kind == Scene::eTraceHit::KindTerrain || hit.kind == Scene::eTraceHit::KindWater)
            return hit.point;
    const Vector3 d = end - start;
    // Where the ray crosses z = 0: from z 100 to z -100, d.z is -200 and t is 0.5, the middle of
    // the segment. t is not limited to 0..1, so the point may lie outside the segment. A level ray
    // has no crossing and takes the start's x and y instead.
    if (std::fabs(d.z) > 1e-6f) {
        const float t = -start.z / d.z;
        return start + d * t;
    }
    return Vector3{start.x, start.y, 0.0f};
}

// ---- the registry

void eSceneControl::Register(eRecord& record)
{
    // Walks the links themselves, so an empty list and the end of a list are handled alike. A
    // record already in the list is left where it is, which makes a second registration harmless.
    eRecord** at = &g_first;
    while (*at && *at != &record)
        at = &(*at)->next;
    if (!*at) {
        record.next = nullptr;
        *at = &record;
    }
}

void eSceneControl::UnregisterAll()
{
    g_first = nullptr;
}

const eSceneControl::eRecord* eSceneControl::FirstRecord()
{
    return g_first;
}

eSceneControl* eSceneControl::Get(const eTag& name)
{
    if (name.IsEmpty())
        return nullptr;
    eRegistry& registry = Registry();
    // Names are compared in lower case, both as map keys and against the records, so differing
    // case finds the same object.
    const std::string key = Lower(name.CStr());
    auto found = registry.objects.find(key);
    if (found != registry.objects.end())
        return found->second.get();
    for (const eRecord* record = g_first; record; record = record->next)
        if (Lower(record->name) == key) {
            eSceneControl* made = record->creator();
            registry.objects[key].reset(made);
            return made;
        }
    Core::RaiseFatalErrorFormat(kSource, __LINE__, Core::format("Unknown scene control object - '%1%'") % name.CStr());
}

void eSceneControl::SetCurrent(const eTag& name)
{
    // Fetched before the old object is switched off, because an unknown name is fatal. An empty
    // name gives null, which leaves no current object.
    eSceneControl* next = Get(name);
    eRegistry& registry = Registry();
    if (registry.current)
        registry.current->Activate(false);
    registry.current = next;
    if (next)
        next->Activate(true);
}

eSceneControl* eSceneControl::GetCurrent()
{
    return Registry().current;
}

void eSceneControl::Destroy(const eTag& name)
{
    if (name.IsEmpty())
        return;
    eRegistry& registry = Registry();
    auto found = registry.objects.find(Lower(name.CStr()));
    if (found == registry.objects.end())
        return;
    if (registry.current == found->second.get())
        registry.current = nullptr;
    // Taken out of the map before its destructor runs, so code called from there no longer finds
    // the dying object by name. DestroyAll gets the same effect with its swap.
    std::unique_ptr<eSceneControl> doomed = std::move(found->second);
    registry.objects.erase(found);
    doomed.reset();
}

void eSceneControl::DestroyAll()
{
    eRegistry& registry = Registry();
    registry.current = nullptr;
    registry.solid.Reset();
    std::map<std::string, std::unique_ptr<eSceneControl>> doomed;
    doomed.swap(registry.objects);
    doomed.clear();
}
