/*
 * Draws the scene's map picture with fog, unit marks and the camera's outline, as a small turning
 * map inside a bar and as a large movable one, and steers the camera from mouse presses on it. A
 * scene-ready event, or creation inside a running scene, loads the options, the picture and the
 * world-to-picture scales. Each paint then builds a picture-to-pixel matrix and its inverse:
 * drawing uses the first, mouse handling the second, so clicks follow the last painted frame. Both
 * forms share one set of live options, which the large map changes through events and saves on a
 * timer. The dialogs must be registered before the bar creates its children by name.
 */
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
#include "device/eDeviceScreen.h"
#include "profile/eProfiles.h"
#include "profile/eSettings.h"
#include "render/eGuiMaterials.h"
#include "render/eMaterial.h"
#include "io/eResourceName.h"
#include "render/eCamera.h"
#include "render/eHaze.h"
#include "render/ePipeline.h"
#include "render/eRenderDevice.h"
#include "render/eSpriteMesh.h"
#include "render/eSurface.h"
#include "render/eTarget.h"
#include "render/eLayer.h"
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
constexpr int32_t kEventDeviceLost = 103;
constexpr int32_t kEventDeviceRestored = 104;
// Must fit in a byte: LoadPicture narrows it to uint8_t.
constexpr uint32_t kSpriteFlags = 145;
constexpr uint32_t kFogSurfaceFlags = 0x30000;
constexpr int kDialogLayer = 20;
// Ends in a slash, as picture names are appended to it directly.
constexpr const char* kFolder = "/interface/scene/minimap/";

constexpr int32_t kLeftButton = 0x100;
constexpr int32_t kRightButton = 0x200;
constexpr float kHalfTurn = 3.14159265f;

eDialog* MakeMiniMap() { return new eMiniMap(); }
eDialog* MakeLargeMap() { return new eMap(); }
eDialog* MakeMiniMapBar() { return new eMiniMapBar(); }
// Static because the same record objects are passed on registration and again on release. The name
// is what CreateDialog looks up.
GUI::eDialogRecord g_miniMap{"minimap", &MakeMiniMap};
GUI::eDialogRecord g_largeMap{"largemap", &MakeLargeMap};
GUI::eDialogRecord g_bar{"gc_minimap_bar", &MakeMiniMapBar};

// Liang-Barsky: the part of the segment inside the rectangle (bounds
// included); false when nothing of it is.
bool ClipSegment(Vector2& a, Vector2& b, const eIntRect& area)
{
    // The segment is a + t * (b - a) with t from 0 to 1, and each side of the rectangle narrows
    // that range. Example: (-5, 5) to (15, 5) against 0..10 gives dx = 20, so the left side raises
    // t0 to 5/20 = 0.25 and the right side lowers t1 to 15/20 = 0.75. The result is (0, 5) to (10,
    // 5).
    const float dx = b.x - a.x, dy = b.y - a.y;
    float t0 = 0.0f, t1 = 1.0f;
    const float p[4] = {-dx, dx, -dy, dy};
    const float q[4] = {a.x - float(area.left), float(area.right) - a.x, a.y - float(area.top),
                        float(area.bottom) - a.y};
    for (int k = 0; k < 4; ++k) {
        // Parallel to this side: there is no crossing to divide for, so the segment is either
        // wholly outside it or not limited by it.
        if (p[k] == 0.0f) {
            if (q[k] < 0.0f)
                return false;
            continue;
        }
        const float t = q[k] / p[k];
        // A negative p means the segment enters across this side, a positive one that it leaves.
        if (p[k] < 0.0f)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return false;
    }
    // Kept aside because a is overwritten before b is worked out from the same start.
    const Vector2 from = a;
    a = Vector2(from.x + t0 * dx, from.y + t0 * dy);
    b = Vector2(from.x + t1 * dx, from.y + t1 * dy);
    return true;
}

// Scale, turn, then move: a sprite's matrix in screen pixels.
Matrix34 Placement(float scaleX, float scaleY, float angle, const Vector3& at)
{
    // The left factor of Multiply acts first, here and in every matrix chain below. Swapping the
    // factors would turn or scale the position as well.
    Matrix34 scale, turn, move, a, out;
    Matrix34::Scaling(scale, Vector3(scaleX, scaleY, 1.0f));
    Matrix34::SetIdentity(turn);
    Matrix34::SetRotationZ(turn, angle);
    Matrix34::Translation(move, at);
    Matrix34::Multiply(a, scale, turn);
    Matrix34::Multiply(out, a, move);
    return out;
}

// Returns a new sprite whose first reference belongs to the caller, hence the Adopt at each call.
// NormalizePath edits its argument, so it works on a copy.
eSprite* LoadPicture(const std::string& path)
{
    std::string name = path;
    IO::NormalizePath(name);
    eSprite* sprite = new eSprite();
    sprite->Load(name, uint8_t(kSpriteFlags), 0);
    return sprite;
}

// Period of the fog and mark refreshes, turned from milliseconds into the clock's ticks.
int64_t RefreshTicks()
{
    return eMiniMap::kRefreshMs * TicksPerMs();
}

Point2i SizeOf(const eSprite& sprite)
{
    const eIntRect& source = sprite.GetSourceRect();
    return {source.Width(), source.Height()};
}

// A plain function, so that FillFog can take it as a pointer and does not depend on the fog of war
// itself.
bool FogHides(const Vector3& point)
{
    return Visibility::eSectorFog::TestPoint(point);
}

} // namespace

eMiniMap::eMiniMap(bool large)
    : m_large(large)
{
}

// Defined here, where the pipeline and target request types are complete, as unique_ptr needs in
// order to delete them.
eMiniMap::~eMiniMap() = default;

void eMiniMap::OnCreate()
{
    ePictureDialog::OnCreate();
    if (!m_large) {
        // The frame picture gives the map its size; the map draws itself.
        SetPicture(0, std::string(kFolder) + "mask", kSpriteFlags);
        const Point2i natural = GetNaturalSize();
        SetSize(natural.x, natural.y);
    }
    // Without a device there is no mesh, and OnPaint then draws no small map. The device-restored
    // event makes a new one.
    if (RenderDevice())
        m_mesh = eRefPtr<eSpriteMesh>::Adopt(new eSpriteMesh());
    m_edge = eRefPtr<eSprite>::Adopt(LoadPicture(std::string(kFolder) + "edge"));
    m_border = eRefPtr<eSprite>::Adopt(LoadPicture(std::string(kFolder) + "border"));
    // DrawFrame places these two by their middles and turns them about that point, so the pivot
    // has to be central.
    m_edge->CenterPivot();
    m_border->CenterPivot();
    m_edge->RebuildVertices();
    m_border->RebuildVertices();
    m_cursor = eRefPtr<eSprite>::Adopt(GUI::LoadSprite("/interface/cursor/map_move"));
    for (int32_t id : {kEventSceneReady, kEventSceneDestroying, kEventDeviceLost, kEventDeviceRestored})
        Subscribe(id);
    if (m_large) {
        // Relies on the large map's event ids being consecutive from kEventWheel to kEventShown.
        // An id outside that range would need its own Subscribe.
        for (int32_t id = kEventWheel; id <= kEventShown; ++id)
            Subscribe(id);
        SetTimer(kSaveTimer, kSaveMs);
    }
    // A dialog made while a scene exists may have missed the scene-ready event, so it loads at
    // once. Otherwise the event does it.
    if (Scene::GetScene())
        LoadSettings();
}

Point2i eMiniMap::GetNaturalSize()
{
    if (!m_large || !m_map)
        return ePictureDialog::GetNaturalSize();
    // A square the turned picture fits in whatever the turn.
    const Point2i size = SizeOf(*m_map);
    // The diagonal: a 300 by 400 picture needs a square of 500, since its corners sweep that
    // circle as the camera turns.
    const int side = int(std::sqrt(double(size.x) * size.x + double(size.y) * size.y));
    return {side, side};
}

// The dialog that moves on screen: the parent when the map sits in one, otherwise the map itself.
eDialog* eMiniMap::Window()
{
    return Parent() ? Parent() : this;
}

// Holds the window's centre inside the desktop, so up to half of the window may hang over an edge.
// Example: a window 500 wide at x = -400 has its centre at -150. The centre is held at 0 and the
// window moves to -250.
void eMiniMap::KeepOnScreen()
{
    eDialog* window = Window();
    const Point2i desktop = GUI::GetDesktop() ? GUI::GetDesktop()->Size() : GUI::GetScreenSize();
    const Point2i half{int(float(window->Width()) * 0.5f), int(float(window->Height()) * 0.5f)};
    const Point2i centre{window->X() + half.x, window->Y() + half.y};
    const Point2i held{std::clamp(centre.x, 0, desktop.x), std::clamp(centre.y, 0, desktop.y)};
    if (held.x != centre.x || held.y != centre.y)
        window->SetPosition(held.x - half.x, held.y - half.y);
}

void eMiniMap::ReadOptions()
{
    const User::eSettings::eBigMap& options = User::LiveSettings().bigMap;
    m_opacity = options.opacity;
    m_clickable = options.clickable;
    // The small map keeps out of the stored scale, because ReloadPicture fits its own to the
    // dialog's width.
    if (m_large)
        m_scale = options.scale;
}

// Only for the large map: called on the small one, it would store that map's fit scale as the
// player's choice. It changes the live settings alone; the save timer writes them to the profile.
void eMiniMap::WriteOptions()
{
    User::eSettings::eBigMap& options = User::LiveSettings().bigMap;
    options.scale = m_scale;
    options.opacity = m_opacity;
    options.clickable = m_clickable;
    m_optionsChanged = true;
}

void eMiniMap::ApplyInputFlags()
{
    // The minimap always takes its clicks; the large map only while it may.
    if (!m_large)
        return;
    // While shown, the map takes the mouse whatever the clickable option says. The wheel is taken
    // only while shown.
    SetInputFlag(InputHitTest, m_clickable || m_shown);
    SetInputFlag(InputWheel, m_shown);
}

void eMiniMap::OnTimer(int id)
{
    if (id != kSaveTimer || !m_large) {
        ePictureDialog::OnTimer(id);
        return;
    }
    // Set again before the early return, so the timer goes on when there is nothing to save.
    // Gathering changes this way turns a long spin of the wheel into one save.
    SetTimer(kSaveTimer, kSaveMs);
    if (!m_optionsChanged)
        return;
    m_optionsChanged = false;
    if (const User::eProfile* profile = User::GetCurrentProfile())
        profile->SaveOptions(2);
}

// Sent as an event instead of changing the scale here: the map is subscribed to it, so wheel steps
// from any sender take the one path in OnEvent.
void eMiniMap::OnMouseWheel(int steps)
{
    if (m_large && m_shown)
        eEventMessage(kEventWheel, steps).Send();
}

// Gives the space m_inverse expects. The large map is drawn straight into the frame, so its matrix
// is in screen pixels; the small one is drawn into its own target, so its matrix is in dialog
// pixels.
Point2i eMiniMap::MapPoint(const Point2i& screen) const
{
    return m_large ? screen : ToLocal(screen);
}

void eMiniMap::Detach()
{
    // The mouse capture is given back first, while the dialog is still attached.
    EndPress();
    m_marks.clear();
    m_request.reset();
    m_pipeline.reset();
    m_mesh = nullptr;
    ePictureDialog::Detach();
}

// Ends a right-button press in whatever stage it is. With none running the capture is left alone,
// as it may belong to someone else.
void eMiniMap::EndPress()
{
    if (m_click != ClickIdle)
        GUI::ReleaseMouseCapture(this);
    m_click = ClickIdle;
    m_press = {0, 0};
}

// Brings the map in line with the current scene and options. The picture is loaded before the size
// is set, since the large map's natural size comes from it.
void eMiniMap::LoadSettings()
{
    ReadOptions();
    ApplyInputFlags();
    m_settings.Read();
    ReloadPicture();
    m_marks.clear();
    // The two refreshes alternate: the marks half a period after the fog.
    m_fogDue.Set(ClockNow());
    m_marksDue.Set(ClockNow() + RefreshTicks() / 2);
    if (!m_large)
        return;
    const Point2i natural = GetNaturalSize();
    SetSize(natural.x, natural.y);
    eDialog* window = Window();
    // The stored position is the window's centre, not its corner, so the map stays in place when
    // another picture changes its size. (0, 0) stands for no stored position and centres the
    // window.
    const tPoint2<int>& stored = User::LiveSettings().bigMap.position;
    if (stored.x == 0 && stored.y == 0)
        window->SetPosition(kCentre, kCentre);
    else
        window->SetPosition(stored.x - int(float(window->Width()) * 0.5f),
                            stored.y - int(float(window->Height()) * 0.5f));
    KeepOnScreen();
}

void eMiniMap::ReloadPicture()
{
    std::string picture = std::string(kFolder) + "default";
    // The picture next to the map file, not the map's screenshot picture.
    if (const Scene::eManager* manager = Scene::Manager(); manager && !manager->GetLocation().map.empty()) {
        // The path has no extension, so the check tries the three picture types and then the bare
        // name. If none exists, the default picture stays.
        std::string own = manager->GetLocation().FolderFile("minimap");
        IO::NormalizePath(own);
        if (IO::Repository::Exists(own + ".tga") || IO::Repository::Exists(own + ".dds") ||
            IO::Repository::Exists(own + ".png") || IO::Repository::Exists(own))
            picture = own;
    }
    m_map = eRefPtr<eSprite>::Adopt(LoadPicture(picture));
    const Point2i size = SizeOf(*m_map);
    // The whole picture counts as visible at first. PaintLarge narrows this to the player's part
    // on each paint.
    m_area = {0, 0, size.x, size.y};
    if (m_large) {
        // Its textures need the device; without one the map draws nothing anyway.
        if (!m_material && RenderDevice())
            m_material = eRefPtr<Render::eMaterial>::Adopt(Render::eMaterial::Create("gui.minimap"));
        if (m_material)
            m_map->SetMaterial(m_material.Get());
    } else {
        const int larger = std::max(size.x, size.y);
        // A picture of no size gives no fit scale, not a division by zero.
        m_scale = larger > 0 ? float(Width()) / float(larger) : 0.0f;
    }
    // The common world box, not the player's, is what the picture covers. A picture 512 wide over
    // a world 256 wide gives m_sx = 2 pixels per unit.
    const eBoundingBox2& box = Scene::Clippers().Common().world;
    m_low = box.min;
    m_high = box.max;
    const float w = m_high.x - m_low.x, h = m_high.y - m_low.y;
    // The "[auto]" box of a map without limits has no area: no scale, nothing drawn.
    m_sx = w > 0.0f ? float(size.x) / w : 0.0f;
    m_sy = h > 0.0f ? float(size.y) / h : 0.0f;
    // One fog texel covers 4 by 4 picture pixels, so a 512 by 512 picture takes 128 by 128
    // visibility tests per refresh instead of 262144. A picture under 4 pixels on a side gets no
    // fog sprite, which later code checks for.
    const Point2i fogSize{size.x / 4, size.y / 4};
    m_fog = nullptr;
    if (fogSize.x > 0 && fogSize.y > 0) {
        m_fog = eRefPtr<eSprite>::Adopt(new eSprite());
        m_fog->CreateSurface(fogSize, kSpriteFlags, kFogSurfaceFlags);
        // Starts with zero alpha, so the fog hides nothing before the first RefreshFog.
        const uint32_t clear = Render::Haze().IsEnabled() ? (Render::Haze().GetColour() & 0x00FFFFFFu) : 0u;
        m_fog->Clear(clear);
    }
}

// World units to picture pixels. With m_low at (-100, -100) and both scales 2, the world point (0,
// 50) lands on (200, 300).
Vector2 eMiniMap::WorldToPicture(const Vector2& world) const
{
    return Vector2((world.x - m_low.x) * m_sx, (world.y - m_low.y) * m_sy);
}

// Undoes the drawing matrix, then WorldToPicture. The point must come from MapPoint, and the
// height returned is 0. With no scale it returns a default vector instead of dividing by zero.
Vector3 eMiniMap::WorldAt(const Point2i& local) const
{
    if (m_sx == 0.0f || m_sy == 0.0f)
        return Vector3();
    Vector3 picture;
    Matrix34::TransformPoint(picture, Vector3(float(local.x), float(local.y), 0.0f), m_inverse);
    return Vector3(picture.x / m_sx + m_low.x, picture.y / m_sy + m_low.y, 0.0f);
}

// Puts the target's picture point at the origin, scales and turns about it, then moves it to the
// dialog's middle. In a 200 by 200 dialog the camera's target is therefore at (100, 100) whatever
// the yaw.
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

// Writes the texels row by row without gaps, testing the low corner of each texel's world cell. A
// world of 0 to 100 over 4 texels is tested at 0, 25, 50 and 75.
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
        // Both values share the haze colour and differ only in alpha, so blending at the fog's
        // edge brings in no other colour. With the haze off both stay 0 and the fog shows nothing.
        clear = Render::Haze().GetColour() & 0x00FFFFFFu;
        const float* amount = Core::eConsoleVar::Find<float>("r_fogAmount");
        // An amount of 0.65 gives 0.65 * 128 + 48 = 131.2, so an alpha of 131. The clamp keeps an
        // extreme console value from spilling out of the alpha byte.
        const int alpha = int((amount ? *amount : 0.65f) * 128.0f + 48.0f);
        hidden = clear | (uint32_t(std::clamp(alpha, 0, 255)) << 24);
    }
    const Point2i size = SizeOf(*m_fog);
    // The visibility tests run on plain memory, so the surface is locked only for the copy.
    std::vector<uint32_t> texels(size_t(size.x) * size_t(size.y));
    FillFog(texels.data(), size.x, size.y, m_low, m_high, hidden, clear, &FogHides);
    UploadFog(*surface, texels.data(), size);
}

void eMiniMap::UploadFog(eSurface& surface, const uint32_t* texels, const Point2i& size)
{
    eSurface::eLock lock(surface);
    // Copied row by row because the surface's pitch may be wider than the row: 100 texels take 400
    // bytes, but the next row may start at 512. A surface without 4 bytes per pixel is left as it
    // was.
    if (lock.start && lock.bytesPerPixel == 4)
        for (int y = 0; y < size.y; ++y)
            std::copy_n(texels + size_t(y) * size_t(size.x), size_t(size.x),
                        reinterpret_cast<uint32_t*>(lock.start + int64_t(y) * lock.pitch));
    surface.Unlock();
}

// Null until the first paint of the small map has made a request.
Render::eTarget* eMiniMap::Target() const
{
    return m_request ? Render::TargetManager().GetTarget(*m_request) : nullptr;
}

// The small map's layers from bottom to top: picture, fog, marks, camera outline. m_transform must
// already be set for this frame.
void eMiniMap::DrawContents(Render::ePipeline* pipeline, GUI::ePaintContext& context)
{
    Matrix34 corner, placed;
    // The picture's top-left corner lies at picture pixel (0, 0).
    const Point2i& pivot = m_map->GetPivot();
    Matrix34::Translation(corner, Vector3(float(pivot.x), float(pivot.y), 0.0f));
    Matrix34::Multiply(placed, corner, m_transform);
    m_map->Render(pipeline, kDialogLayer, placed, nullptr);
    if (Visibility::IsFogOfWarOn() && m_fog) {
        if (m_fogDue.Due(RefreshTicks()))
            RefreshFog();
        Matrix34 four, fogWorld, fogPlaced;
        // Undoes the quarter size of the fog: its texel (10, 5) lands on picture pixel (40, 20).
        Matrix34::Scaling(four, Vector3(4.0f, 4.0f, 1.0f));
        Matrix34::Multiply(fogWorld, four, m_transform);
        Matrix34::Translation(corner,
                              Vector3(float(SizeOf(*m_fog).x) * 0.5f, float(SizeOf(*m_fog).y) * 0.5f, 0.0f));
        Matrix34::Multiply(fogPlaced, corner, fogWorld);
        m_fog->Render(pipeline, kDialogLayer, fogPlaced, nullptr);
    }
    // New marks are gathered only once the scene is loaded. Between refreshes the last set is
    // drawn again with the current matrix, so it still turns with the camera.
    if (m_marksDue.Due(RefreshTicks()) && Scene::GetLifeState() == Scene::Loaded)
        CollectMarks(m_settings, m_low, m_high, m_marks);
    DrawMarks(pipeline, m_transform);
    DrawCameraOutline(context);
}

// Draws straight into the frame's pipeline, without the small map's target, so m_transform here
// leads to screen pixels. No fog picture is drawn.
void eMiniMap::PaintLarge(GUI::ePaintContext& context)
{
    Render::ePipeline* pipeline = context.GetRenderContext();
    const eCamera* camera = Render::CurrentCamera;
    // The player's area of the picture, in picture pixels.
    const Point2i size = SizeOf(*m_map);
    const eBoundingBox2& box = Scene::Clippers().ForCurrentPlayer().world;
    const float w = m_high.x - m_low.x, h = m_high.y - m_low.y;
    // OnPaint has already turned away zero scales, so w and h are not zero. Example: in a world of
    // 0 to 200 under a picture 400 wide, a player's box from 50 to 150 gives 100 to 300.
    m_area = {int((box.min.x - m_low.x) * float(size.x) / w), int((box.min.y - m_low.y) * float(size.y) / h),
              int((box.max.x - m_low.x) * float(size.x) / w), int((box.max.y - m_low.y) * float(size.y) / h)};
    // Limits reaching past the common box show no texels beyond the picture.
    m_area = Intersection(m_area, eIntRect{0, 0, size.x, size.y});
    const int shorter = std::min(m_area.Width(), m_area.Height());
    int modeWidth = 0, modeHeight = 0;
    Device::Screen::GetModeInfo(modeWidth, modeHeight);
    // A player's area of no size gives no zoom: nothing is drawn.
    if (shorter <= 0 || modeWidth <= 0 || modeHeight <= 0)
        return;
    // At a scale of 0.5 the area's shorter side fills half of the screen's shorter side. With 1920
    // by 1080 and a side of 270 pixels the zoom is 1080 * 0.5 / 270 = 2.
    m_zoom = float(std::min(modeWidth, modeHeight)) * m_scale / float(shorter);
    const Point2i centre = ToScreen({Width() / 2, Height() / 2});
    Matrix34 move, zoom, turn, place, a, b;
    // The large map turns about the middle of the player's area, not about the camera's target as
    // the small one does.
    Matrix34::Translation(move, Vector3(-float(m_area.left + m_area.right) * 0.5f,
                                        -float(m_area.top + m_area.bottom) * 0.5f, 0.0f));
    Matrix34::Scaling(zoom, Vector3(m_zoom, m_zoom, 1.0f));
    Matrix34::SetIdentity(turn);
    Matrix34::SetRotationZ(turn, camera->GetYaw());
    Matrix34::Translation(place, Vector3(float(centre.x), float(centre.y), 0.0f));
    Matrix34::Multiply(a, move, zoom);
    Matrix34::Multiply(b, a, turn);
    Matrix34::Multiply(m_transform, b, place);
    // Kept for HitTest and WorldAt, which run between paints.
    Matrix34::Invert(m_inverse, m_transform);

    // Only the player's area of the picture shows.
    const uint8_t alpha = uint8_t(std::clamp(int(m_opacity * 255.0f), 0, 255));
    m_map->SetRects(m_area, m_area);
    m_map->SetAlpha(alpha);
    const Point2i& pivot = m_map->GetPivot();
    Matrix34 corner, placed;
    // The cut-out piece is moved by the area's corner, so it lies where it was in the whole
    // picture and the marks still match it.
    Matrix34::Translation(corner, Vector3(float(m_area.left + pivot.x), float(m_area.top + pivot.y), 0.0f));
    Matrix34::Multiply(placed, corner, m_transform);
    m_map->Render(pipeline, kDialogLayer, placed, nullptr);
    if (m_marksDue.Due(RefreshTicks()) && Scene::GetLifeState() == Scene::Loaded)
        CollectMarks(m_settings, m_low, m_high, m_marks);
    DrawMarks(pipeline, m_transform);
    // The outline's points are screen pixels, so it needs a context over the whole screen instead
    // of the dialog's.
    GUI::ePaintContext screen(pipeline, kDialogLayer, GUI::GetScreenSize());
    DrawCameraOutline(screen);
    DrawFrame(pipeline);
}

void eMiniMap::DrawFrame(Render::ePipeline* pipeline)
{
    if (!m_edge || !m_border || m_zoom <= 0.0f)
        return;
    const uint8_t alpha = uint8_t(std::clamp(int(m_opacity * 255.0f), 0, 255));
    m_edge->SetAlpha(alpha);
    m_border->SetAlpha(alpha);
    const float yaw = Render::CurrentCamera ? Render::CurrentCamera->GetYaw() : 0.0f;
    // Listed in order around the area, so side k runs from corner k to corner k + 1, and the last
    // one closes at corner 0.
    const Vector2 corners[4] = {{float(m_area.left), float(m_area.top)},
                                {float(m_area.right), float(m_area.top)},
                                {float(m_area.right), float(m_area.bottom)},
                                {float(m_area.left), float(m_area.bottom)}};
    const float edgeWidth = float(SizeOf(*m_edge).x), borderWidth = float(SizeOf(*m_border).x);
    auto onScreen = [&](const Vector2& picture) {
        Vector3 out;
        Matrix34::TransformPoint(out, Vector3(picture.x, picture.y, 0.0f), m_transform);
        return out;
    };
    if (borderWidth > 0.0f)
        for (int k = 0; k < 4; ++k) {
            const Vector2& from = corners[k];
            const Vector2& to = corners[(k + 1) % 4];
            const float length = std::hypot(to.x - from.x, to.y - from.y);
            // Length of the side on screen, less half a corner piece at each end, in border
            // widths. A side of 200 at zoom 2 is 400 pixels; with a corner of 40 and a border of
            // 36 the stretch is 360 / 36 = 10.
            const float stretch = (length - edgeWidth / m_zoom) / borderWidth * m_zoom;
            const Vector2 middle((from.x + to.x) * 0.5f, (from.y + to.y) * 0.5f);
            // Placed in screen pixels, so the frame's thickness does not grow with the zoom. Each
            // side is a quarter turn on from the one before, plus the camera's yaw.
            m_border->Render(pipeline, kDialogLayer,
                             Placement(stretch, 1.0f, float(k + 2) * kHalfTurn * 0.5f + yaw, onScreen(middle)), nullptr);
        }
    for (int k = 0; k < 4; ++k)
        m_edge->Render(pipeline, kDialogLayer,
                       Placement(1.0f, 1.0f, float(k + 1) * kHalfTurn * 0.5f + yaw, onScreen(corners[k])), nullptr);
}

void eMiniMap::OnPaint(GUI::ePaintContext& context)
{
    Render::ePipeline* pipeline = context.GetRenderContext();
    eCamera* camera = Render::CurrentCamera;
    // A zero scale would give a matrix with no inverse, so nothing is drawn and the old inverse
    // stays.
    if (!pipeline || !m_map || !camera || m_sx == 0.0f || m_sy == 0.0f || m_scale == 0.0f)
        return;
    if (m_large) {
        PaintLarge(context);
        return;
    }
    const Vector3& target = camera->GetTarget();
    m_transform = BuildTransform(Vector2(target.x, target.y), camera->GetYaw());
    Matrix34::Invert(m_inverse, m_transform);
    const Point2i size{Width(), Height()};
    if (!RenderDevice() || !m_mesh || size.x <= 0 || size.y <= 0)
        return;
    // The request is kept from frame to frame and remade only when the dialog's size changes.
    if (!m_request || m_request->width != size.x || m_request->height != size.y) {
        m_request.reset();
        m_request = std::make_unique<Render::eTargetRequest>(size, false);
    }
    Render::eTarget* into = Render::TargetManager().GetTarget(*m_request);
    if (!into || !into->GetSurface())
        return;
    if (!m_pipeline)
        m_pipeline = std::make_unique<Render::ePipeline>(false);
    // The turned map is clipped to the square: drawn into the target with
    // the interface camera over the target's size, then shown as one picture.
    const eIntRect rect = into->GetRect();
    m_pipeline->SetTarget(into->GetSurface(), nullptr);
    m_pipeline->SetViewport({rect.left, rect.top, rect.right, rect.bottom});
    into->Clear(0, 1.0f, 0);
    // The interface camera and the dialog sprite mesh are shared by all dialogs. Both are saved
    // here, switched to the target's size and this map's mesh, and put back below.
    const float screenWidth = Render::ParallelCamera.GetViewportWidth();
    const float screenHeight = Render::ParallelCamera.GetViewportHeight();
    eRefPtr<eSpriteMesh> dialogMesh(Render::GetDialogSpriteMesh());
    Render::SetDialogSpriteMesh(m_mesh.Get());
    Render::ParallelCamera.SetViewportSize(float(size.x), float(size.y));
    {
        GUI::ePaintContext inside(m_pipeline.get(), kDialogLayer, size);
        DrawContents(m_pipeline.get(), inside);
    }
    // DrawContents has filled the layers and this draws them into the target. The mesh is reset
    // and the shared camera restored only afterwards, as the drawing still needs both.
    m_pipeline->Activate(true);
    m_pipeline->RenderLayers(true);
    m_mesh->Reset();
    Render::ParallelCamera.SetViewportSize(screenWidth, screenHeight);
    Render::SetDialogSpriteMesh(dialogMesh.Get());
    // Back to the frame's own target for what the frame draws next.
    if (Render::HasFramePipeline())
        Render::GetFramePipeline().Activate(true);
    context.DrawPictureAt(*into, {0, 0});
}

void eMiniMap::DrawMarks(Render::ePipeline* pipeline, const Matrix34& transform)
{
    for (const eMiniMapMark& mark : m_marks) {
        // A copy, because the stored mark is drawn again in later frames. Its axes are in pixels
        // but its position is in world units, so only the position goes through WorldToPicture.
        Matrix34 local = mark.placement;
        // Divided by the zoom: the large map's marks keep their screen size.
        const float unzoom = m_zoom > 0.0f ? 1.0f / m_zoom : 1.0f;
        local.X = local.X * unzoom;
        local.Y = local.Y * unzoom;
        local.Z = local.Z * unzoom;
        const Vector2 at = WorldToPicture(Vector2(local.T.x, local.T.y));
        local.T = Vector3(at.x, at.y, 0.0f);
        Matrix34 out;
        Matrix34::Multiply(out, local, transform);
        // The image belongs to the view, which several marks may point to, so the colour is set
        // before each draw.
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
    // the target, in picture pixels; each edge clipped to the area.
    const Vector2 corners[4] = {{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}};
    Vector2 points[4];
    for (int k = 0; k < 4; ++k) {
        // Uses the height of the camera's target as the ground, not the terrain under each corner.
        const Vector3 ground = camera->ScreenToWorld(corners[k], camera->GetTarget().z);
        points[k] = WorldToPicture(Vector2(ground.x, ground.y));
    }
    for (int k = 0; k < 4; ++k) {
        Vector2 from = points[k], to = points[(k + 1) % 4];
        // Clipped before the transform, while the area is still upright. On screen it is turned
        // with the camera and no longer fits a plain rectangle.
        if (!ClipSegment(from, to, m_area))
            continue;
        Vector3 a, b;
        Matrix34::TransformPoint(a, Vector3(from.x, from.y, 0.0f), m_transform);
        Matrix34::TransformPoint(b, Vector3(to.x, to.y, 0.0f), m_transform);
        context.DrawLineXY({int(a.x), int(a.y)}, {int(b.x), int(b.y)}, 0xFFFFFFFFu);
    }
}

void eMiniMap::OnEvent(eEventMessage& message)
{
    if (message.id == kEventSceneReady)
        LoadSettings();
    else if (message.id == kEventDeviceLost) {
        // Device objects are dropped here. The restored event makes the mesh again, while the
        // pipeline waits for the next OnPaint.
        m_mesh = nullptr;
        m_pipeline.reset();
    } else if (message.id == kEventDeviceRestored)
        m_mesh = eRefPtr<eSpriteMesh>::Adopt(new eSpriteMesh());
    else if (message.id == kEventSceneDestroying) {
        // Marks and a running press both concern the scene that is going away, so neither may last
        // into the next one.
        m_marks.clear();
        EndPress();
    } else if (m_large)
        switch (message.id) {
        case kEventWheel:
            // Each step is 0.05: from 0.5, three steps give 0.65, and five are held at 0.7. The
            // event sent afterwards tells listeners the new scale is in place.
            m_scale = std::clamp(m_scale + float(message.a) * 0.05f, 0.1f, 0.7f);
            WriteOptions();
            eEventMessage(kEventScaleChanged).Send();
            break;
        case kEventOpacityStep:
            // The lower limit keeps the map from being stepped down to invisible.
            m_opacity = std::clamp(m_opacity + float(message.a) * 0.2f, 0.2f, 1.0f);
            WriteOptions();
            break;
        case kEventScaleSet:
            // The value comes in hundredths, so 45 means 0.45.
            m_scale = float(message.a) * 0.01f;
            WriteOptions();
            break;
        case kEventOpacitySet:
            m_opacity = float(message.a) * 0.01f;
            WriteOptions();
            break;
        case kEventClickable:
            m_clickable = message.a != 0;
            WriteOptions();
            break;
        case kEventShown:
            // Being shown is a passing state, not an option, so it changes the input flags and is
            // not written to the settings.
            m_shown = message.a != 0;
            ApplyInputFlags();
            break;
        default:
            break;
        }
    ePictureDialog::OnEvent(message);
}

// Takes the capture so that moves and the release arrive even outside the map. Whether this is a
// click or a drag is settled by the first move.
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
    // A move of a single pixel makes the press a drag, and it stays one even if the mouse returns
    // to where it began.
    if (m_click != ClickDragging && (mouse.x != m_press.x || mouse.y != m_press.y))
        m_click = ClickDragging;
    if (m_click == ClickDragging)
        if (eSceneView* view = eSceneView::Current())
            view->FlyTo(WorldAt(MapPoint(mouse)), true);
}

bool eMiniMap::OnMouseUp(GUI::eInputEvent& event)
{
    if (event.code != kRightButton || m_click == ClickIdle)
        return ePictureDialog::OnMouseUp(event);
    // A press that never moved is a click and turns the view to that point. After a drag there is
    // nothing left to do, as OnMouseMove has already sent the camera along.
    if (m_click != ClickDragging && m_sx != 0.0f && m_sy != 0.0f)
        if (eSceneView* view = eSceneView::Current()) {
            view->CancelAutoMoves();
            view->LookAt(WorldAt(MapPoint(GUI::GetMousePosition())));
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

// The window is a square around a turned picture, so its empty corners must let clicks through to
// what lies beneath. The point is taken back to picture pixels and checked against the player's
// area.
bool eMap::HitTest(const Point2i& point)
{
    if (!ePictureDialog::HitTest(point) || m_sx == 0.0f || m_sy == 0.0f)
        return false;
    const Point2i screen = ToScreen(point);
    Vector3 picture;
    Matrix34::TransformPoint(picture, Vector3(float(screen.x), float(screen.y), 0.0f), m_inverse);
    const int x = int(picture.x), y = int(picture.y);
    return x >= m_area.left && x <= m_area.right && y >= m_area.top && y <= m_area.bottom;
}

void eMap::OnLeftPress()
{
    if (!m_shown && !m_clickable)
        return;
    GUI::SetMouseCapture(this);
    m_press = GUI::GetMousePosition();
    m_windowDrag = true;
}

void eMap::OnMouseMove()
{
    if (!m_windowDrag || GUI::GetMouseCapture() != this) {
        eMiniMap::OnMouseMove();
        return;
    }
    ePictureDialog::OnMouseMove();
    const Point2i mouse = GUI::GetMousePosition();
    eDialog* window = Window();
    // Moves by the step since the last event and then takes the mouse as the new start. From (100,
    // 100) to (110, 95) the window goes 10 right and 5 up.
    window->SetPosition(window->X() + mouse.x - m_press.x, window->Y() + mouse.y - m_press.y);
    m_press = mouse;
}

void eMap::OnRightPress()
{
    // Ignored during a window drag, because both actions share m_press and the mouse capture.
    if (!m_windowDrag)
        eMiniMap::OnRightPress();
}

bool eMap::OnMouseUp(GUI::eInputEvent& event)
{
    if (event.code == kLeftButton && m_windowDrag) {
        m_windowDrag = false;
        GUI::ReleaseMouseCapture(this);
        m_press = {0, 0};
        eDialog* window = Window();
        // Stored as the centre, the form LoadSettings reads back. Setting the flag leaves the
        // actual save to the timer.
        User::LiveSettings().bigMap.position = {window->X() + int(float(window->Width()) * 0.5f),
                                                window->Y() + int(float(window->Height()) * 0.5f)};
        m_optionsChanged = true;
        return true;
    }
    // Swallowed, so that releasing the right button does not disturb the window drag still going
    // on.
    if (event.code == kRightButton && m_windowDrag)
        return true;
    return eMiniMap::OnMouseUp(event);
}

void eMiniMapBar::OnCreate()
{
    ePictureDialog::OnCreate();
    SetPicture(0, std::string(kFolder) + "bkg", kSpriteFlags);
    // Children are made by their registered names. One that cannot be made is left out, and the
    // bar still gets its size from its own background.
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
    GUI::RegisterDialog(g_largeMap);
    GUI::RegisterDialog(g_bar);
    Render::RegisterMinimapMaterial();
}

void ReleaseMiniMap()
{
    // Undoes RegisterMiniMap in reverse order.
    Render::ReleaseMinimapMaterial();
    GUI::UnregisterDialog(g_bar);
    GUI::UnregisterDialog(g_largeMap);
    GUI::UnregisterDialog(g_miniMap);
}

} // namespace GameControl
