// The minimap "minimap", its bar "gc_minimap_bar" and the large map
// "largemap".
//
// The minimap shows the map's "minimap" picture around the camera target,
// turned with the camera, with the fog of war of the current player
// (filled on the processor into a quarter-size texture every 0.15 s), the
// unit marks of "minimap.set" and the outline of what the camera sees. A
// right click moves the camera there; a right drag glides it along. A map
// box of no area (a map without limits) gives no scale: nothing is drawn
// and clicks do nothing. The bar holds the minimap at (0, 19) and the
// command panel's map toggles, when registered. The minimap draws into a
// render target of its own so that the turned picture stays inside its
// square. The large map is the same engine with its large flag set: the
// player's area of the picture zoomed to a share of the screen through the
// material "gui.minimap", a frame, a chosen opacity, and a window the left
// button drags; its options live in the profile's "map_control_big" block
// and are saved at most once a second. Main thread.
#pragma once

#include "core/eReferenced.h"
#include "core/eVector.h"
#include "game_ui/hud/eMiniMapMarks.h"
#include "geometry/eMatrix.h"
#include "gui/eFXDialog.h"

#include <cstdint>
#include <memory>
#include <vector>

class eSprite;
class eSpriteMesh;
class eSurface;
namespace Render {
class eMaterial;
class ePipeline;
class eTarget;
class eTargetRequest;
}

namespace GameControl {

class eMiniMap : public ePictureDialog
{
public:
    enum eClickState : int32_t { ClickIdle = 0, ClickPressed = 1, ClickDragging = 3 };
    static constexpr int64_t kRefreshMs = 150;
    // The large map's events: wheel (amount), opacity step (steps), scale
    // and opacity set (percent), clickable, the map control dialog shown;
    // and the one it sends when its scale changed.
    static constexpr int32_t kEventWheel = 123;
    static constexpr int32_t kEventOpacityStep = 124;
    static constexpr int32_t kEventScaleSet = 125;
    static constexpr int32_t kEventOpacitySet = 126;
    static constexpr int32_t kEventClickable = 127;
    static constexpr int32_t kEventShown = 128;
    static constexpr int32_t kEventScaleChanged = 129;
    static constexpr int kSaveTimer = 1;
    static constexpr int kSaveMs = 1000;

    explicit eMiniMap(bool large = false);
    ~eMiniMap() override;

    const char* GetClassName() const override { return "GameControl::eMiniMap"; }
    void OnEvent(eEventMessage& message) override;
    void OnTimer(int id) override;
    void OnCreate() override;
    Point2i GetNaturalSize() override;
    void OnMouseWheel(int steps) override;
    void OnMouseMove() override;
    void OnRightPress() override;
    bool OnMouseUp(GUI::eInputEvent& event) override;
    void OnPaint(GUI::ePaintContext& context) override;
    bool ApplyCursor() override;
    void Detach() override;

    // The settings, the picture and the world box of the current map.
    void LoadSettings();
    // Picture pixels of a world point, and the world point under a
    // dialog-relative pixel (through the last paint's transform).
    Vector2 WorldToPicture(const Vector2& world) const;
    Vector3 WorldAt(const Point2i& local) const;
    // The map transform for a camera target and yaw (rebuilt on each paint).
    Matrix34 BuildTransform(const Vector2& target, float yaw) const;
    // The fog texels of the current player: F where hidden, else A.
    static void FillFog(uint32_t* texels, int width, int height, const Vector2& low, const Vector2& high,
                        uint32_t hidden, uint32_t clear, bool (*isHidden)(const Vector3& point));

    // The texels into the fog surface, row by row; the surface's last
    // unlock uploads them to the device.
    static void UploadFog(eSurface& surface, const uint32_t* texels, const Point2i& size);

    const std::vector<eMiniMapMark>& Marks() const { return m_marks; }
    const eMiniMapSettings& Settings() const { return m_settings; }
    float ScaleX() const { return m_sx; }
    float ScaleY() const { return m_sy; }
    float FitScale() const { return m_scale; }
    int32_t GetClickState() const { return m_click; }
    eSprite* MapSprite() const { return m_map.Get(); }
    // The target the last paint drew the map into (null without a device).
    Render::eTarget* Target() const;
    bool IsLarge() const { return m_large; }
    float Scale() const { return m_scale; }
    float Opacity() const { return m_opacity; }
    float Zoom() const { return m_zoom; }
    bool IsShown() const { return m_shown; }
    bool IsClickable() const { return m_clickable; }
    bool OptionsChanged() const { return m_optionsChanged; }
    const eIntRect& Area() const { return m_area; }
    const Matrix34& Transform() const { return m_transform; }
    // The large map's window: the container the left button drags.
    eDialog* Window();
    // The window's centre back inside the desktop.
    void KeepOnScreen();

protected:
    void ReloadPicture();
    void DrawMarks(Render::ePipeline* pipeline, const Matrix34& transform);
    void DrawCameraOutline(GUI::ePaintContext& context);
    void RefreshFog();
    void EndPress();
    // The map, fog, marks and outline with the transform, on the pipeline.
    void DrawContents(Render::ePipeline* pipeline, GUI::ePaintContext& context);
    void PaintLarge(GUI::ePaintContext& context);
    void DrawFrame(Render::ePipeline* pipeline);
    // Where the mouse is for the map transform: screen pixels for the large
    // map, dialog pixels for the minimap.
    Point2i MapPoint(const Point2i& screen) const;
    void ApplyInputFlags();
    void ReadOptions();
    void WriteOptions();

    eRefPtr<eSprite> m_map;
    eRefPtr<eSprite> m_fog;
    eRefPtr<eSprite> m_edge, m_border;
    eRefPtr<eSprite> m_cursor;
    eRefPtr<Render::eMaterial> m_material;
    bool m_large = false;
    float m_zoom = 1.0f;
    float m_opacity = 1.0f;
    eIntRect m_area;
    bool m_shown = false;
    bool m_clickable = false;
    bool m_optionsChanged = false;
    Matrix34 m_transform;
    Matrix34 m_inverse;
    Vector2 m_low, m_high;
    float m_sx = 0.0f, m_sy = 0.0f;
    float m_scale = 1.0f;
    eRealTimeDeadline m_fogDue, m_marksDue;
    Point2i m_press{0, 0};
    int32_t m_click = ClickIdle;
    std::vector<eMiniMapMark> m_marks;
    eMiniMapSettings m_settings;
    // The square the turned map is drawn into, its own pipeline and batch
    // (the batch goes with the device and comes back with it).
    std::unique_ptr<Render::eTargetRequest> m_request;
    std::unique_ptr<Render::ePipeline> m_pipeline;
    eRefPtr<eSpriteMesh> m_mesh;
};

class eMap : public eMiniMap
{
public:
    eMap() : eMiniMap(true) {}
    const char* GetClassName() const override { return "GameControl::eMap"; }
    bool HitTest(const Point2i& point) override;
    void OnMouseMove() override;
    void OnLeftPress() override;
    void OnRightPress() override;
    bool OnMouseUp(GUI::eInputEvent& event) override;
    bool IsDraggingWindow() const { return m_windowDrag; }

private:
    bool m_windowDrag = false;
};

class eMiniMapBar : public ePictureDialog
{
public:
    const char* GetClassName() const override { return "GameControl::eMiniMapBar"; }
    void OnCreate() override;
};

void RegisterMiniMap();
void ReleaseMiniMap();

} // namespace GameControl
