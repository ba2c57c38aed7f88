// Entity previews: named cameras with lights from which an entity
// definition's model is drawn into a picture (an item's inventory icon, a
// portrait), held by the "preview" extender of the definition.
//
// The extender's text is its reflected preview list; it is shared by every
// copy of its entity. RenderPreview draws a definition's raw entity through
// one of its previews (or the built-in "preview_dummy" when asked to fall
// back) into a rectangle of a render target: for the drawing only, the
// preview camera is current, the preview's lights replace the scene's and
// shadows are off; everything is put back before it returns. The
// definition's own skeleton is never changed: items shown on an actor are
// attached to a private copy. Angles in the text are degrees. Main thread.
#pragma once

#include "core/eRectPacker.h"
#include "core/eTag.h"
#include "data/eDDAVector.h"
#include "entity/extenders/eExtender.h"
#include "core/eVector.h"

#include <cstdint>
#include <string>
#include <vector>

class eEntity;
class eGameEntity;
namespace Render {
class eTarget;
}

namespace Entity {

namespace Preview {

class eCamera : public DDA::eServer
{
public:
    static constexpr float kDefaultFov = 45.0f;

    const char* GetClassName() const override { return "Entity::Preview::eCamera"; }
    void Describe() override;

    Vector3 origin{0.0f, 0.0f, 0.0f};
    Vector3 lookat{1.0f, 0.0f, 0.0f};
    float horizon = 0.0f; // degrees
    float fov = kDefaultFov; // degrees
};

class eLight : public DDA::eServer
{
public:
    enum eType : int { Directional = 0, Point = 1, Spot = 2 };
    static constexpr uint32_t kDefaultDiffuse = 0x00FFFFFFu;
    static constexpr float kDefaultRange = 10000.0f;
    static constexpr float kDefaultTheta = 45.0f;
    static constexpr float kDefaultPhi = 90.0f;

    const char* GetClassName() const override { return "Entity::Preview::eLight"; }
    void Describe() override;

    eTag name;
    int type = Directional;
    uint32_t ambient = 0;               // 0xAARRGGBB
    uint32_t diffuse = kDefaultDiffuse; // 0xAARRGGBB
    Vector3 position{0.0f, 0.0f, 0.0f};
    Vector3 direction{1.0f, 0.0f, 0.0f};
    float range = kDefaultRange;
    float theta = kDefaultTheta; // degrees
    float phi = kDefaultPhi;     // degrees
    float falloff = 0.0f;
};

class eLights : public DDA::eNamedVector<eLight>
{
public:
    eLights() { options = DescribeItems | NamedItems; }
    ~eLights() override { Clear(); }
    const char* GetClassName() const override { return "Entity::Preview::eLights"; }
    eLight* Get(size_t index) const { return Item(index); }
};

} // namespace Preview

class ePreview : public DDA::eServer
{
public:
    ePreview() = default;
    ePreview(const ePreview&) = delete;
    ePreview& operator=(const ePreview&) = delete;
    const char* GetClassName() const override { return "Entity::ePreview"; }
    // Sections "camera" and "lights".
    void Describe() override;
    // Camera, lights and name of the other preview.
    void CopyFrom(const ePreview& other);

    Preview::eCamera camera;
    Preview::eLights lights;
    eTag name;
};

// The built-in default view, one for the whole run.
class ePreviewDummy : public ePreview
{
public:
    ePreviewDummy();
    static const ePreviewDummy& Instance();
};

class ePreviews : public DDA::eNamedVector<ePreview>
{
public:
    ePreviews() { options = DescribeItems | NamedItems; }
    ~ePreviews() override { Clear(); }
    const char* GetClassName() const override { return "Entity::ePreviews"; }
    ePreview* Get(size_t index) const { return Item(index); }
    const ePreview* Find(const eTag& name) const;
};

class ePreviewExtender : public eExtender
{
public:
    // Bit 4 and 5 (reflected text) and 14 (shared).
    ePreviewExtender();
    const char* GetClassName() const override { return "Entity::ePreviewExtender"; }
    void Describe() override;
    eResource* CreateEmpty() const override;
    eResource* CopyFrom(const eResource& source, int mode) override;

    ePreviews previews;
};

// What drawing an actor's preview needs of the units above: the item kinds
// shown on it, each by the entity name of its model and the bone it hangs
// from (the weapons of its weapon places, then the items of its box whose
// user names a weapon place).
struct ePreviewAttachment
{
    std::string entityName;
    eTag bone;
};
struct ePreviewServices
{
    void (*actorAttachments)(const eGameEntity& actor, std::vector<ePreviewAttachment>& out) = nullptr;
};
ePreviewServices& PreviewServices();
void ResetPreviewServices();

// Draws the raw entity through its preview of that name into the rectangle
// of the target's surface (the part of it inside the target's own
// rectangle); true when that preview was found and drawn.
// Without it: false, and with the fallback the default view is drawn (with a
// warning unless the name is "info"). Nothing for no entity or one that is
// not a game entity.
bool RenderPreview(const eEntity* entity, Render::eTarget& target, const eIntRect& rect, const eTag& name,
                   bool fallback);

// Draws the raw entity through the given preview (the drawing alone).
void DrawPreview(const ePreview& preview, const eEntity& entity, Render::eTarget& target, const eIntRect& rect);

// Registers the kind "preview".
void RegisterPreviewExtender();

} // namespace Entity
