// The sprite view: one sprite hung on a bone (type 1), optionally a halo,
// and the base of decal views.
//
// The view places the sprite's quad at the bone's world position plus its
// offset and turns it by its orientation mode: facing the camera, along the
// bone's planes, flat on the ground (following terrain and water), or
// stretched along the bone. A halo's brightness eases towards what the
// camera sees of its point: the device's occlusion query of a small cube
// around it, answered a frame late, or, without queries, a segment test
// from the camera every 1/15 s. The view holds one reference to its sprite
// (copies share or duplicate it by the resource rule) and owns its halo.
// Main thread (or the render thread while it draws).
#pragma once

#include "animation/eView.h"
#include "core/eQuantTimer.h"
#include "core/eVector.h"

#include <cstdint>
#include <memory>

class eSprite;
struct Matrix34;
namespace Core {
template <class T> class eConsoleVarOf;
}
namespace Render {
class eOcclusionQuery;
}

// A sprite view's halo: how bright it is drawn and what decides it.
struct SpriteHalo
{
    enum eFlag : uint8_t { ConstantSize = 0x1, UseDirection = 0x2 };

    SpriteHalo() = default;
    // Releases the occlusion record.
    ~SpriteHalo();
    SpriteHalo(const SpriteHalo&) = delete;
    SpriteHalo& operator=(const SpriteHalo&) = delete;

    float brightness = 0.0f;
    float target = 0.0f;
    eQuantTimer deadline;
    Render::eOcclusionQuery* query = nullptr;
    uint8_t flags = 0;
};

class eSpriteView : public eView
{
public:
    enum eMode : int { ModeUnset = 0, ModeNormal, ModeBillboard, ModeTrace, ModeNormalXY, ModeNormalXZ, ModeNormalYZ };
    static constexpr int kModeMask = 0xF;
    static constexpr int kUseDirection = 0x10;
    static constexpr uint32_t FlagAutoVisible = FlagKindOption;
    static constexpr int kHaloLayer = 16;
    // The halo's visibility test: the cube's half size, the segment's query
    // mask, hits nearer the camera than this fraction ignored, tests a second.
    static constexpr float kHaloCube = 2.0f;
    static constexpr uint32_t kHaloQueryMask = 0x600F;
    static constexpr float kHaloMinFraction = 0.002f;
    static constexpr float kHaloTestPeriod = 1.0f / 15.0f;

    enum eKeyword : int32_t {
        KW_Sprite = 99,
        KW_Offset,
        KW_AutoVisible,
        KW_Orientation,
        KW_Normal,
        KW_NormalXY,
        KW_NormalXZ,
        KW_NormalYZ,
        KW_Billboard,
        KW_Trace,
        KW_None,
        KW_Shadow,
        KW_Alpha,
        KW_Light,
        KW_UseDirection,
        KW_Halo,
        KW_ConstantSize,
    };

    eSpriteView();
    ~eSpriteView() override;

    void LoadBlock(int phase, eSDLReader& reader) override;
    eResource* CreateEmpty() const override { return new eSpriteView(); }
    // The view, the sprite shared or duplicated and restarted, offset and
    // orientation; a halo comes back dark with a record of its own; the
    // rotation starts over.
    eResource* CopyFrom(const eResource& source, int flags) override;
    void Refresh() override;
    int GetType() const override { return TypeSprite; }
    void CollectBitmaps(std::vector<eBitmap*>& bitmaps) const override;
    void SetShown(int request) override;
    void ApplyTexMod(TexMod& mod) override;
    // The sprite's box where it is drawn, grown by 2 (BoxWorld); BoxNone without one.
    int GetBoundingBox(Box3& box, const Matrix34& world) const override;
    void Render(Render::ePipeline* pipeline, const Matrix34& world) override;
    // A per-view option the skeleton switches for sprite kinds; the sprite view has none.
    virtual void SetSwitch(bool on);

    // Radians; the sprite's turn channel in degrees, left alone for a change of 0.001 degrees or less.
    void SetRotation(float radians);

    eSprite* GetSprite() const { return m_sprite; }
    const Vector3& GetOffset() const { return m_offset; }
    int GetOrientation() const { return m_orientation; }
    int GetMode() const { return m_orientation & kModeMask; }
    const SpriteHalo* GetHalo() const { return m_halo.get(); }
    float GetRotation() const { return m_rotation; }

    static eSDLKeywordList Keywords();

protected:
    // Whether the sprite draws and has a box ("AutoVisible" asks the sprite).
    bool IsSpriteShown() const;
    // The sprite's box under a matrix, the offset added (the trace mode's own axis for mode 3).
    void SpriteBox(Box3& box, const Matrix34& world) const;
    // The sprite drawn as this view draws it, under the given world matrix.
    void RenderSprite(Render::ePipeline* pipeline, const Matrix34& world);

    Vector3 m_offset = Vector3::Zero;
    float m_rotation = 0.0f;
    eSprite* m_sprite = nullptr;
    std::unique_ptr<SpriteHalo> m_halo;
    int m_orientation = ModeUnset;

private:
    void ReadHalo(eSDLReader& reader);
    // The halo's brightness for this frame (0 draws nothing).
    float HaloScale(const Vector3& at);
    uint32_t HaloPhaseKey() const;
    float ConstantSizeFactor(const Vector3& at) const;
    // The trace mode's stretch along the bone's x axis.
    void TraceAxis(const Vector3& boneX, Matrix34& out) const;
};

namespace Visuals {

extern Core::eConsoleVarOf<float> r_haloScaleSpeed;

void RegisterSpriteViewKeywords();
void ReleaseSpriteViewKeywords();

} // namespace Visuals
