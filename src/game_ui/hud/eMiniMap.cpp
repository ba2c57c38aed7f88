#include "game_ui/hud/eMiniMap.h"

#include "core/eClockTicks.h"
#include "core/eConsoleVar.h"
#include "core/eEventMessage.h"
#include "game_ui/control/eSceneView.h"
#include "device/eDeviceInput.h"
#include "gui/eDesktop.h"
#include "gui/eDialogFactory.h"
#include "gui/eFocus.h"
#include "gui/eGUICursor.h"
#include "gui/ePaintContext.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "render/eCamera.h"
#include "render/eHaze.h"
#include "render/ePipeline.h"
#include "render/eSurface.h"
#include "render/sprites/eSprite.h"
#include "scene/battle/eScene.h"
#include "scene/battle/eSceneManager.h"
#include "scene/eSceneClippers.h"
#include "scene/eSceneState.h"
#include "units/sensing/eSectorFog.h"

#include <algorithm>
#include <cmath>

namespace GameControl {

namespace {

constexpr int32_t kEventSceneReady = 1011;
constexpr int32_t kEventSceneDestroying = 1013;
constexpr uint32_t kSpriteFlags = 145;
constexpr uint32_t kFogSurfaceFlags = 0x30000;
constexpr int kDialogLayer = 20;
constexpr const char* kFolder = "/interface/scene/minimap/";

eDialog* MakeMiniMap() { return new eMiniMap(); }
eDialog* MakeMiniMapBar() { return new eMiniMapBar(); }
GUI::eDialogRecord g_miniMap{"minimap", &MakeMiniMap};
GUI::eDialogRecord g_bar{"gc_minimap_bar", &MakeMiniMapBar};

eSprite* LoadPicture(const std::string& path)
{
    std::string name = path;
    IO::NormalizePath(name);
    eSprite* sprite = new eSprite();
    sprite->Load(name, uint8_t(kSpriteFlags), 0);
    return sprite;
}

int64_t RefreshTicks()
{
    return eMiniMap::kRefreshMs * TicksPerMs();
}

Point2i SizeOf(const eSprite& sprite)
{
    const eIntRect& source = sprite.GetSourceRect();
    return {source.Width(), source.Height()};
}

bool FogHides(const Vector3& point)
{
    return Visibility::eSectorFog::TestPoint(point);
}

} // namespace

eMiniMap::eMiniMap() = default;
eMiniMap::~eMiniMap() = default;

void eMiniMap::OnCreate()
{
    ePictureDialog::OnCreate();
    // The frame picture gives the map its size; the map draws itself.
    SetPicture(0, std::string(kFolder) + "mask", kSpriteFlags);
    const Point2i natural = GetNaturalSize();
    SetSize(natural.x, natural.y);
    m_cursor = eRefPtr<eSprite>::Adopt(GUI::LoadSprite("/interface/cursor/map_move"));
    Subscribe(kEventSceneReady);
    Subscribe(kEventSceneDestroying);
    if (Scene::GetScene())
        LoadSettings();
}

void eMiniMap::Detach()
{
    EndPress();
    m_marks.clear();
    ePictureDialog::Detach();
}

void eMiniMap::EndPress()
{
    if (m_click != ClickIdle)
        GUI::ReleaseMouseCapture(this);
    m_click = ClickIdle;
    m_press = {0, 0};
}

void eMiniMap::LoadSettings()
{
    m_settings.Read();
    ReloadPicture();
    m_marks.clear();
    // The two refreshes alternate: the marks half a period after the fog.
    m_fogDue.Set(ClockNow());
    m_marksDue.Set(ClockNow() + RefreshTicks() / 2);
}

void eMiniMap::ReloadPicture()
{
    std::string picture = std::string(kFolder) + "default";
    if (const Scene::eManager* manager = Scene::Manager()) {
        std::string folder = manager->GetMapPath();
        if (!folder.empty() && folder.back() != '/')
            folder += '/';
        std::string own = folder + "minimap";
        IO::NormalizePath(own);
        if (IO::Repository::Exists(own + ".tga") || IO::Repository::Exists(own + ".dds") ||
            IO::Repository::Exists(own + ".png") || IO::Repository::Exists(own))
            picture = own;
    }
    m_map = eRefPtr<eSprite>::Adopt(LoadPicture(picture));
    const Point2i size = SizeOf(*m_map);
    const int larger = std::max(size.x, size.y);
    // A picture of no size gives no fit scale, not a division by zero.
    m_scale = larger > 0 ? float(Width()) / float(larger) : 0.0f;
    const eBoundingBox2& box = Scene::Clippers().Common().world;
    m_low = box.min;
    m_high = box.max;
    const float w = m_high.x - m_low.x, h = m_high.y - m_low.y;
    // The "[auto]" box of a map without limits has no area: no scale, nothing drawn.
    m_sx = w > 0.0f ? float(size.x) / w : 0.0f;
    m_sy = h > 0.0f ? float(size.y) / h : 0.0f;
    const Point2i fogSize{size.x / 4, size.y / 4};
    m_fog = nullptr;
    if (fogSize.x > 0 && fogSize.y > 0) {
        m_fog = eRefPtr<eSprite>::Adopt(new eSprite());
        m_fog->CreateSurface(fogSize, kSpriteFlags, kFogSurfaceFlags);
        const uint32_t clear = Render::Haze().IsEnabled() ? (Render::Haze().GetColour() & 0x00FFFFFFu) : 0u;
        m_fog->Clear(clear);
    }
}

Vector2 eMiniMap::WorldToPicture(const Vector2& world) const
{
    return Vector2((world.x - m_low.x) * m_sx, (world.y - m_low.y) * m_sy);
}

Vector3 eMiniMap::WorldAt(const Point2i& local) const
{
    if (m_sx == 0.0f || m_sy == 0.0f)
        return Vector3();
    Vector3 picture;
    Matrix34::TransformPoint(picture, Vector3(float(local.x), float(local.y), 0.0f), m_inverse);
    return Vector3(picture.x / m_sx + m_low.x, picture.y / m_sy + m_low.y, 0.0f);
}

Matrix34 eMiniMap::BuildTransform(const Vector2& target, float yaw) const
{
    const Vector2 at = WorldToPicture(target);
    Matrix34 move, scale, turn, centre, a, b, out;
    Matrix34::Translation(move, Vector3(-at.x, -at.y, 0.0f));
    Matrix34::Scaling(scale, Vector3(m_scale, m_scale, 1.0f));
    Matrix34::SetIdentity(turn);
    Matrix34::SetRotationZ(turn, yaw);
    Matrix34::Translation(centre, Vector3(float(Width()) * 0.5f, float(Height()) * 0.5f, 0.0f));
    Matrix34::Multiply(a, move, scale);
    Matrix34::Multiply(b, a, turn);
    Matrix34::Multiply(out, b, centre);
    return out;
}

void eMiniMap::FillFog(uint32_t* texels, int width, int height, const Vector2& low, const Vector2& high,
                       uint32_t hidden, uint32_t clear, bool (*isHidden)(const Vector3& point))
{
    // One step per texel: the fog picture is cosmetic, so the rounding of a
    // step taken once is of no account.
    const float dx = (high.x - low.x) / float(width), dy = (high.y - low.y) / float(height);
    uint32_t* out = texels;
    for (int j = 0; j < height; ++j) {
        const float y = low.y + float(j) * dy;
        for (int i = 0; i < width; ++i)
            *out++ = isHidden(Vector3(low.x + float(i) * dx, y, 0.0f)) ? hidden : clear;
    }
}

void eMiniMap::RefreshFog()
{
    if (!m_fog)
        return;
    eSurface* surface = m_fog->GetSurface();
    if (!surface)
        return;
    uint32_t clear = 0, hidden = 0;
    if (Render::Haze().IsEnabled()) {
        clear = Render::Haze().GetColour() & 0x00FFFFFFu;
        const float* amount = Core::eConsoleVar::Find<float>("r_fogAmount");
        const int alpha = int((amount ? *amount : 0.65f) * 128.0f + 48.0f);
        hidden = clear | (uint32_t(std::clamp(alpha, 0, 255)) << 24);
    }
    const Point2i size = SizeOf(*m_fog);
    std::vector<uint32_t> texels(size_t(size.x) * size_t(size.y));
    FillFog(texels.data(), size.x, size.y, m_low, m_high, hidden, clear, &FogHides);
    eSurface::eLock lock(*surface);
    if (lock.start && lock.bytesPerPixel == 4)
        for (int y = 0; y < size.y; ++y)
            std::copy_n(texels.data() + size_t(y) * size_t(size.x), size_t(size.x),
                        reinterpret_cast<uint32_t*>(lock.start + int64_t(y) * lock.pitch));
    surface->Unlock();
}

void eMiniMap::OnPaint(GUI::ePaintContext& context)
{
    Render::ePipeline* pipeline = context.GetRenderContext();
    eCamera* camera = Render::CurrentCamera;
    if (!pipeline || !m_map || !camera || m_sx == 0.0f || m_sy == 0.0f || m_scale == 0.0f)
        return;
    const Point2i origin = ToScreen({0, 0});
    const Vector3& target = camera->GetTarget();
    m_transform = BuildTransform(Vector2(target.x, target.y), camera->GetYaw());
    Matrix34::Invert(m_inverse, m_transform);
    Matrix34 screen, world;
    Matrix34::Translation(screen, Vector3(float(origin.x), float(origin.y), 0.0f));
    Matrix34::Multiply(world, m_transform, screen);
    // The picture's top-left corner lies at picture pixel (0, 0).
    Matrix34 corner;
    Matrix34::Translation(corner, Vector3(float(SizeOf(*m_map).x) * 0.5f, float(SizeOf(*m_map).y) * 0.5f, 0.0f));
    Matrix34 placed;
    Matrix34::Multiply(placed, corner, world);
    m_map->Render(pipeline, kDialogLayer, placed, nullptr);
    if (Visibility::IsFogOfWarOn() && m_fog) {
        if (m_fogDue.Due(RefreshTicks()))
            RefreshFog();
        Matrix34 four, fogWorld, fogPlaced;
        Matrix34::Scaling(four, Vector3(4.0f, 4.0f, 1.0f));
        Matrix34::Multiply(fogWorld, four, world);
        Matrix34::Translation(corner,
                              Vector3(float(SizeOf(*m_fog).x) * 0.5f, float(SizeOf(*m_fog).y) * 0.5f, 0.0f));
        Matrix34::Multiply(fogPlaced, corner, fogWorld);
        m_fog->Render(pipeline, kDialogLayer, fogPlaced, nullptr);
    }
    if (m_marksDue.Due(RefreshTicks()) && Scene::GetLifeState() == Scene::Loaded)
        CollectMarks(m_settings, m_low, m_high, m_marks);
    DrawMarks(pipeline, world);
    DrawCameraOutline(context);
}

void eMiniMap::DrawMarks(Render::ePipeline* pipeline, const Matrix34& transform)
{
    for (const eMiniMapMark& mark : m_marks) {
        Matrix34 local = mark.placement;
        const Vector2 at = WorldToPicture(Vector2(local.T.x, local.T.y));
        local.T = Vector3(at.x, at.y, 0.0f);
        Matrix34 out;
        Matrix34::Multiply(out, local, transform);
        mark.view->image->SetColor(mark.colour);
        mark.view->image->Render(pipeline, kDialogLayer, out, nullptr);
    }
}

void eMiniMap::DrawCameraOutline(GUI::ePaintContext& context)
{
    const eCamera* camera = Render::CurrentCamera;
    if (!camera)
        return;
    // The screen's corners where their rays meet the ground plane through
    // the target, as dialog pixels.
    const Vector2 corners[4] = {{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}};
    Point2i points[4];
    for (int k = 0; k < 4; ++k) {
        const Vector3 ground = camera->ScreenToWorld(corners[k], camera->GetTarget().z);
        const Vector2 picture = WorldToPicture(Vector2(ground.x, ground.y));
        Vector3 local;
        Matrix34::TransformPoint(local, Vector3(picture.x, picture.y, 0.0f), m_transform);
        points[k] = {int(local.x), int(local.y)};
    }
    for (int k = 0; k < 4; ++k)
        context.DrawLineXY(points[k], points[(k + 1) % 4], 0xFFFFFFFFu);
}

void eMiniMap::OnEvent(eEventMessage& message)
{
    if (message.id == kEventSceneReady)
        LoadSettings();
    else if (message.id == kEventSceneDestroying) {
        m_marks.clear();
        EndPress();
    }
    ePictureDialog::OnEvent(message);
}

void eMiniMap::OnRightPress()
{
    GUI::SetMouseCapture(this);
    m_press = GUI::GetMousePosition();
    if (m_click == ClickIdle)
        m_click = ClickPressed;
}

void eMiniMap::OnMouseMove()
{
    ePictureDialog::OnMouseMove();
    if (m_click == ClickIdle || GUI::GetMouseCapture() != this)
        return;
    const Point2i mouse = GUI::GetMousePosition();
    if (m_click != ClickDragging && (mouse.x != m_press.x || mouse.y != m_press.y))
        m_click = ClickDragging;
    if (m_click == ClickDragging)
        if (eSceneView* view = eSceneView::Current())
            view->FlyTo(WorldAt(ToLocal(mouse)), true);
}

bool eMiniMap::OnMouseUp(GUI::eInputEvent& event)
{
    constexpr int32_t kRight = 0x200;
    if (event.code != kRight || m_click == ClickIdle)
        return ePictureDialog::OnMouseUp(event);
    if (m_click != ClickDragging && m_sx != 0.0f && m_sy != 0.0f)
        if (eSceneView* view = eSceneView::Current()) {
            view->CancelAutoMoves();
            view->LookAt(WorldAt(ToLocal(GUI::GetMousePosition())));
        }
    EndPress();
    return true;
}

bool eMiniMap::ApplyCursor()
{
    if (m_cursor)
        GUI::SetCursor(m_cursor.Get());
    return true;
}

void eMiniMapBar::OnCreate()
{
    ePictureDialog::OnCreate();
    SetPicture(0, std::string(kFolder) + "bkg", kSpriteFlags);
    if (eDialog* map = GUI::CreateDialog("minimap", this)) {
        map->SetName("minimap");
        map->SetPosition(0, 19);
    }
    if (eDialog* toggles = GUI::CreateDialog("gc_cp_minimap", this)) {
        toggles->SetName("gc_cp_minimap");
        toggles->SetPosition(4, 2);
    }
    const Point2i natural = GetNaturalSize();
    SetSize(natural.x, natural.y);
}

void RegisterMiniMap()
{
    GUI::RegisterDialog(g_miniMap);
    GUI::RegisterDialog(g_bar);
}

void ReleaseMiniMap()
{
    GUI::UnregisterDialog(g_bar);
    GUI::UnregisterDialog(g_miniMap);
}

} // namespace GameControl
