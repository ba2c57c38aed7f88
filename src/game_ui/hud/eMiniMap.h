// The minimap "minimap" and its bar "gc_minimap_bar".
//
// The minimap shows the map's "minimap" picture around the camera target,
// turned with the camera, with the fog of war of the current player
// (filled on the processor into a quarter-size texture every 0.15 s), the
// unit marks of "minimap.set" and the outline of what the camera sees. A
// right click moves the camera there; a right drag glides it along. A map
// box of no area (a map without limits) gives no scale: nothing is drawn
// and clicks do nothing. The bar holds the minimap at (0, 19) and the
// command panel's map toggles, when registered. Main thread.
#pragma once

#include "core/eReferenced.h"
#include "core/eVector.h"
#include "game_ui/hud/eMiniMapMarks.h"
#include "geometry/eMatrix.h"
#include "gui/eFXDialog.h"

#include <cstdint>
#include <vector>

class eSprite;
namespace Render {
class ePipeline;
}

namespace GameControl {

class eMiniMap : public ePictureDialog
{
public:
    enum eClickState : int32_t { ClickIdle = 0, ClickPressed = 1, ClickDragging = 3 };
    static constexpr int64_t kRefreshMs = 150;

    eMiniMap();
    ~eMiniMap() override;

    const char* GetClassName() const override { return "GameControl::eMiniMap"; }
    void OnEvent(eEventMessage& message) override;
    void OnCreate() override;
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

    const std::vector<eMiniMapMark>& Marks() const { return m_marks; }
    const eMiniMapSettings& Settings() const { return m_settings; }
    float ScaleX() const { return m_sx; }
    float ScaleY() const { return m_sy; }
    float FitScale() const { return m_scale; }
    int32_t GetClickState() const { return m_click; }
    eSprite* MapSprite() const { return m_map.Get(); }

private:
    void ReloadPicture();
    void DrawMarks(Render::ePipeline* pipeline, const Matrix34& transform);
    void DrawCameraOutline(GUI::ePaintContext& context);
    void RefreshFog();
    void EndPress();

    eRefPtr<eSprite> m_map;
    eRefPtr<eSprite> m_fog;
    eRefPtr<eSprite> m_cursor;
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
