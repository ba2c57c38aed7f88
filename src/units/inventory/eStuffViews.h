// Item preview pictures: each item kind's model drawn through its entity's
// previews into a sprite of its own, made on first demand and cached by
// (kind, picture type) until the scene is destroyed (engine event 1010),
// "ui_clearStuffViewManager" runs or the kinds are unloaded.
//
// A picture is drawn at twice its size into the top-left corner of one
// shared render target and box-filtered down (each sprite pixel the mean of
// a 2 x 2 block). The target starts at 768 x 512 and grows to the largest
// picture asked for, so no drawing reaches outside it; a picture whose
// double would exceed the largest surface is drawn at its own size.
// Drawing never advances the synchronised generator: the local one is
// current meanwhile, and the generator that was current gets its seed and
// count back on every exit. The sprites stay owned by the cache; callers
// keep plain pointers until it is cleared. With dbg_stuffView the target
// and the four filters' results are written to "screenshots/" in the user
// folder. Main thread.
#pragma once

#include "core/eEventable.h"
#include "core/eReferenced.h"
#include "core/tPoint2.h"

#include <cstdint>
#include <memory>
#include <vector>

class eStuff;
class eSprite;
namespace Core {
template <class T> class eConsoleVarOf;
}
namespace Render {
class eTarget;
class eTargetRequest;
} // namespace Render

namespace Stuff {

extern Core::eConsoleVarOf<int> dbg_stuffView;

// Picture types with sizes of their own (any other is the screen's size).
constexpr int kPictureCell = 0;
constexpr int kPicturePrimary = 1;
constexpr int kPictureSecondary = 2;
constexpr int kEventSceneDestroyed = 1010;

struct eViewRecord
{
    eStuff* kind = nullptr;
    int32_t type = 0;
    eRefPtr<eSprite> sprite;
};

// What the pictures ask of the interface above: the inventory grid's cell
// in pixels; without it cell pictures have no size (no picture).
struct eViewServices
{
    Point2i (*inventoryCellSize)() = nullptr;
};
eViewServices& ViewServices();

class eViewManager : public eEventable
{
public:
    static constexpr int kTargetWidth = 768;
    static constexpr int kTargetHeight = 512;

    eViewManager();
    ~eViewManager() override;
    eViewManager(const eViewManager&) = delete;
    eViewManager& operator=(const eViewManager&) = delete;

    void OnEvent(eEventMessage& message) override;

    // The cached sprite of the kind and type, or a new one drawn now; null
    // for no kind or a type whose size is 0.
    eSprite* Get(eStuff* kind, int type);
    // Every record and its sprite gone.
    void Clear();

    const std::vector<eViewRecord>& Records() const { return m_records; }
    // Pictures drawn so far (a cached answer draws none).
    int Drawings() const { return m_drawings; }
    // The shared target's requested size, and the target (null before the
    // first picture or without a device); a picture is drawn into the
    // top-left corner of its rectangle.
    Point2i TargetSize() const;
    Render::eTarget* Target() const;

private:
    eRefPtr<eSprite> Make(eStuff& kind, int type);

    std::vector<eViewRecord> m_records;
    std::unique_ptr<Render::eTargetRequest> m_target;
    int m_drawings = 0;
};

// The picture size of a type for the kind.
Point2i PictureSize(const eStuff& kind, int type);

// The one manager, made by RegisterViewManager.
eViewManager* ViewManager();
eSprite* GetPreviewSprite(eStuff* kind, int type);

// Makes the manager (subscribed to 1010), links dbg_stuffView and answers
// eStuff::GetInventoryPicture; the release deletes it and unhooks.
void RegisterViewManager();
void ReleaseViewManager();

} // namespace Stuff
