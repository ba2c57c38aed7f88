// Sprites: a material with four coloured, textured vertices, a pivot, a
// source rectangle and flags; the base of render targets.
//
// A sprite owns one reference to its material. CreateSurface gives it a
// surface of its own (text and render buffers); SetFlags gives it a fresh
// material. The vertices are rebuilt lazily: a change of frame, pivot or
// rectangle marks them stale and the next fill rebuilds them; SetColor and
// SetAlpha edit the stored vertices and leave their state alone, so an edit
// made while they are stale is lost at the next fill. Copies share the
// animator but not the material: a copy gets a material of its own. A sprite
// of a bitmap with several frames steps through them by its frame clock as
// it is drawn; an FX animator moves and colours it by its FX clock, drawing
// its spreads from the local generator seeded with the sprite's seed.
// Drawing thread only.
#pragma once

#include "core/eRectPacker.h"
#include "core/eVector.h"
#include "core/tPoint2.h"
#include "io/resource/eResource.h"
#include "render/eSpriteMesh.h"
#include "render/sprites/eSpriteTimer.h"

#include <cstdint>
#include <string>
#include <vector>

class eSDLReader;
class eSurface;
struct Box3;
struct Matrix34;

namespace Render {
class eMaterial;
class ePipeline;
class ePrimitive;
class eTarget;
} // namespace Render
namespace Sprite {
class eFXAnimator;
}

class eSprite : public eResource
{
public:
    // Flags.
    static constexpr uint32_t FlagCursorSurface = 0x10;
    static constexpr uint32_t FlagMipLevels = 0x20;
    static constexpr uint32_t FlagAlphaSurface = 0x40;
    static constexpr uint32_t FlagRealTime = 0x80;
    static constexpr uint32_t FlagMaterialOption = 0x100;
    static constexpr uint32_t FlagDrawOption = 0x200;
    static constexpr uint32_t BlendMask = 0x30000;
    static constexpr uint32_t BlendLight = 0x10000;
    static constexpr uint32_t BlendShadow = 0x20000;
    static constexpr uint32_t BlendAlpha = 0x30000;
    static constexpr uint32_t FlagPixelExact = 0x100000;
    static constexpr uint32_t FlagHalfTexelInset = 0x200000;
    static constexpr uint32_t FlagWholeTexture = 0x400000;
    static constexpr uint32_t FlagBillboard = 0x800000;
    static constexpr uint32_t FlagColourQuad = 0x1000000;

    // Surface kinds of Load.
    static constexpr uint8_t kWorldKind = 1;
    static constexpr uint8_t kInterfaceKind = 0x91;

    // The material's vertex-type bits every sprite material carries.
    static constexpr int kMaterialVertexType = 4;

    // ResetAnimation events.
    static constexpr int EventStart = Sprite::eTimer::EventStart;
    static constexpr int EventPause = Sprite::eTimer::EventPause;
    static constexpr int EventRestart = Sprite::eTimer::EventRestart;

    // Flags 0, no material, rectangles and pivot zero, frame index -1.
    eSprite();
    // Releases the material and the animator.
    ~eSprite() override;
    eSprite(const eSprite&) = delete;
    eSprite& operator=(const eSprite&) = delete;

    // A new empty sprite.
    eResource* CreateEmpty() const override;
    // The resource copy, then the material through a private copy, the
    // flags, rectangles, pivot and frame data.
    eResource* CopyFrom(const eResource& source, int flags) override;

    // The current frame's duration, pivot and rectangle from the material
    // (its bitmap's frame, or the whole surface without one), the real-time
    // bit to the material's frame animation; vertices stale.
    virtual void Refresh();
    void Invalidate() { m_verticesValid = false; }
    // 0 lets the material drop its video memory, 1 has it restored; a pivot
    // set by hand survives the refresh that follows.
    virtual void SetVideoState(int state);

    // The material for a path (a ".mtl" file or a picture) with the surface
    // kind (1 world sprites, 0x91 interface pictures) and the flags (0x100
    // only asks for the material's option 2 and is not kept); frame 0. An
    // interface picture that does not blend is drawn alpha-blended.
    void Load(const std::string& path, uint8_t kind, uint32_t flags);

    // Stores the flags and gives the sprite a fresh material: "vertex_color"
    // with FlagColourQuad, else "simple".
    void SetFlags(uint32_t flags);
    // The material (one reference held) takes over the old one's textures.
    void SetMaterial(Render::eMaterial* material);
    uint32_t GetFlags() const { return m_flags; }
    void AddFlags(uint32_t flags) { m_flags |= flags; }
    // Flag bits only: the material stays.
    void RemoveFlags(uint32_t flags) { m_flags &= ~flags; }
    // SetFlags, then (unless FlagColourQuad) a new surface of the kind as the
    // material's texture, the blend mode from the blend bits and frame 0.
    void CreateSurface(const Point2i& size, uint32_t kind, uint32_t flags);
    // The material's blend mode from the blend bits of the flags: 0x10000
    // light (4), 0x20000 shadow (5), 0x30000 alpha (3), none 2.
    void SetBlend(uint32_t flags);

    // The colour, or its alpha byte, of the four stored vertices.
    void SetColor(uint32_t argb);
    void SetAlpha(uint8_t alpha);
    // Half the source rectangle's size; vertices stale.
    void CenterPivot();
    void SetPivot(const Point2i& pivot);
    // Source and frame rectangle; vertices stale.
    void SetRects(const eIntRect& source, const eIntRect& frame);

    // The four vertices (top-left, bottom-left, top-right, bottom-right) now,
    // valid afterwards.
    void RebuildVertices();
    // The four vertices for a clock and a seed, the animator evaluated (with
    // the timing override when given) on the local generator; the sprite's
    // own FX clock pauses when a cycle that does not loop is over.
    void UpdateVertices(const Sprite::eTimer& clock, uint32_t seed, eSpriteVertex out[4],
                        const Sprite::eTimerParams* timing);
    // Rebuilds stale vertices (every time while the animator changes over
    // time), then copies them to out (transformed by the matrix when there is one).
    void FillVertices(eSpriteVertex out[4], const Matrix34* matrix);

    // ---- animation
    // Holds the animator (or none), makes the FX clock active and draws a new seed.
    void SetAnimator(Sprite::eFXAnimator* animator);
    Sprite::eFXAnimator* GetAnimator() const { return m_animator; }
    // The seed of the animator's spread values: a draw of the local
    // generator (looks never move the synchronised one); nothing without an animator.
    void NewSeed();
    uint32_t GetSeed() const { return m_seed; }
    void SetSeed(uint32_t seed) { m_seed = seed; }
    // 0x10 start, 0x20 pause, 0x40 restart the active clocks; a restart also
    // draws a new seed and goes back to the first frame (the last one when
    // the bitmap plays in reverse).
    void ResetAnimation(int event);
    // Plays the texture's frames once over `duration` ms, already at `phase`
    // (0 to 1) of it: a countdown shown from where it stands.
    void SetAnimationSpan(int32_t duration, float phase);
    const Sprite::eTimer& GetFxClock() const { return m_fxClock; }
    const Sprite::eTimer& GetFrameClock() const { return m_frameClock; }
    // The sprite shows itself: its FX or frame clock runs.
    bool IsAnimationVisible() const;
    // Channel 7 scales x and y, 8 x, 9 y, 11 turns by degrees: applied to the
    // stored positions; any other is fatal.
    void SetBlockParam(int channel, float value);

    // ---- geometry
    // The quad stretched from one point to another, facing the camera.
    void MakeAxisMatrix(const Vector3& from, const Vector3& to, Matrix34& out) const;
    // Several trace quads at once (a particle drawn along its motion): for
    // each, the direction normalised, then MakeAxisMatrix from `from` to
    // `from` + direction x the source width, to the last bit as those two
    // steps give it one at a time. A direction too short to normalise leaves
    // its matrix alone and its valid flag false.
    void MakeTraceMatrices(const Vector3* from, const Vector3* direction, int count, Matrix34* out,
                           bool* valid) const;
    // The pivot's offset, then the animator's transform now.
    void GetTransform(Matrix34& out) const;
    // From quad space (scaled by 1 / factor) to the texture coordinates of
    // the visible rectangle.
    void GetProjectionMatrix(Matrix34& out, float factor) const;
    // The box around the four filled positions (billboarded for billboards).
    void GetBounds(Box3& box);

    // ---- drawing
    // Material, layer, world matrix and vertex format 0x152; the state key
    // and the material's preparation.
    void PreparePrimitive(Render::ePrimitive& primitive, int layer, const Matrix34& world);
    // One quad into the layer's sprite batch (none when the batch is full),
    // its vertices under the vertex matrix (or the camera's billboard for
    // billboards); a mirrored copy for the water reflection below layer 19.
    void Render(Render::ePipeline* pipeline, int layer, const Matrix34& world, const Matrix34* vertexMatrix);
    // Render at a screen point: the world matrix moves to (x, y, 0).
    void DrawAt(Render::ePipeline* pipeline, int layer, const Point2i& point);
    const eSpriteVertex* Vertices() const { return m_vertices; }
    bool VerticesValid() const { return m_verticesValid; }

    // While the frame clock runs: the bitmap's frame at its place in the
    // cycle (refreshed when it changes); the clock pauses when a cycle that
    // does not loop is over.
    void UpdateAnimation();
    // Shows the bitmap's frame of the index, refreshed when it changed.
    void SetFrame(int index);
    // The surface's source rectangle filled with the value.
    void Clear(uint32_t value);
    // This sprite's current picture into the target: drawn by the device
    // when the target is a render target and the picture a plain texture
    // (see DrawIntoTarget), else its visible pixels copied so that its pivot
    // lands on the target's pivot plus the position, clipped to the
    // target's visible rectangle.
    void BlitTo(eSprite& target, const Point2i& position);

    // Draws the source sprite's quad with its material's passes into the
    // destination target's rectangle, moved by the offset, bypassing the
    // layers. The drawing never leaves the destination's rectangle. The
    // quad's origin goes to the middle of the moved rectangle, or, from the
    // corner, to the rectangle's corner plus the offset.
    static void DrawIntoTarget(eSprite& source, Render::eTarget& destination, const Point2i& offset,
                               bool fromCorner = false);

    // The source rectangle intersected with the frame rectangle (the whole
    // texture with FlagWholeTexture).
    eIntRect VisibleRect() const;

    Render::eMaterial* GetMaterial() const { return m_material; }
    // The material's surface, or null.
    eSurface* GetSurface() const;
    const eIntRect& GetSourceRect() const { return m_source; }
    const eIntRect& GetFrameRect() const { return m_frame; }
    const Point2i& GetPivot() const { return m_pivot; }
    int GetFrameIndex() const { return m_frameIndex; }

protected:
    // One more reference to the material; the old one is dropped.
    void SetMaterialObject(Render::eMaterial* material);
    uint32_t m_flags = 0;
    bool m_verticesValid = false;
    int32_t m_frameDuration = 0;
    Point2i m_pivot;
    eIntRect m_source;
    eIntRect m_frame;
    Render::eMaterial* m_material = nullptr;
    eSpriteVertex m_vertices[4] = {};
    Sprite::eTimer m_fxClock;
    Sprite::eFXAnimator* m_animator = nullptr;
    uint32_t m_seed = 0;
    Sprite::eTimer m_frameClock;
    int16_t m_frameIndex = -1;

private:
    // The visible rectangle and the pivot measured from its corner.
    void VisibleArea(eIntRect& visible, Point2i& pivot) const;
};

// A sprite from a structured-text value: a quoted path loaded as a world
// sprite with the flags, optionally followed by an FX animation block. One
// reference for the caller.
eSprite* ReadSprite(eSDLReader& reader, uint32_t flags);

// An untextured, alpha-blended colour quad of one pixel (stretched and
// tinted with SetBlockParam and SetColor after RebuildVertices). One
// reference for the caller.
eSprite* CreateSolidSprite();

// Sprites shown over world points on the dialog layer (one process-wide
// list): each drawn at its point's place on the screen of the current
// camera. The list holds one reference to each sprite.
class eSpriteMarkers
{
public:
    static eSpriteMarkers& Instance();
    ~eSpriteMarkers();

    void Add(eSprite* sprite, const Vector3& point);
    // Every entry of the sprite.
    void Remove(eSprite* sprite);
    void Draw(Render::ePipeline* pipeline);
    void Clear();
    size_t Count() const { return m_entries.size(); }

private:
    struct eEntry
    {
        eSprite* sprite;
        Vector3 point;
    };
    std::vector<eEntry> m_entries;
};
