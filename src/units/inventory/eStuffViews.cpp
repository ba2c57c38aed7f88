/*
 * Draws item kinds into sprites and hands out the cached results. A request goes from
 * GetPreviewSprite to the manager's Get, which searches its records and on a miss calls Make;
 * there PictureSize sets the size, RenderModel draws into the shared target and the drawing is
 * filtered into the new sprite. RegisterViewManager must come first, since without a manager
 * requests answer null. It also installs the inventory picture hook and the callback that collects
 * what an actor's preview carries.
 */
#include "units/inventory/eStuffViews.h"

#include "core/XRnd.h"
#include "core/eConsoleVar.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eTag.h"
#include "entity/eEntityRaw.h"
#include "entity/extenders/ePreviewExtender.h"
#include "io/eIOSystem.h"
#include "io/eResourceName.h"
#include "platform/gfx/eGfxSurfaceCopy.h"
#include "render/ePipeline.h"
#include "render/sprites/eSprite.h"
#include "render/eSurface.h"
#include "render/eTarget.h"
#include "units/actor/eActor.h"
#include "units/weapons/eWeaponry.h"
#include "units/eActorParts.h"
#include "units/inventory/eInventoryBox.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/eUnitCommands.h"
#include "units/inventory/eStuff.h"

#include <algorithm>
#include <string>

namespace Stuff {

Core::eConsoleVarOf<int> dbg_stuffView("dbg_stuffView", 0, "");

namespace {

// The sprite's surface kind (a 32-bit managed texture made whole) and flags.
constexpr uint32_t kSpriteSurfaceKind = 145;
constexpr uint32_t kSpriteFlags = eSprite::FlagPixelExact;
// Transparent black, so the picture shows only the model.
constexpr uint32_t kClearColour = 0;

eViewServices g_services;
eViewManager* g_manager = nullptr;

// Indexed by picture type, so the order follows kPictureCell, kPicturePrimary and
// kPictureSecondary.
const char* const kPreviewNames[] = {"stuff", "stuff_primary", "stuff_secondary"};

const eTag& StuffPreview()
{
    static const eTag name("stuff");
    return name;
}

// The warnings of a picture that could not be written name it and why.
void Store(eSurface& surface, const char* name)
{
    const std::string path = std::string("@/screenshots/") + name;
    bool saved = false;
    std::string reason;
    try {
        // While the trap lives, a fatal error in creating the folder or saving arrives as an
        // exception, so a failed debug picture costs only a warning. If SaveImage just returns
        // false, the reason stays empty.
        Core::eFatalErrorTrap trap;
        IO::System::CreatePath(IO::ExpandPath("@/screenshots/"));
        saved = surface.SaveImage(path);
    } catch (const Core::eTrappedError& error) {
        reason = error.what();
    }
    if (!saved)
        Core::LogWarning(__FILE__, __LINE__,
                         Core::format("Can't store stuff view \"%1%\"%2%") % path %
                             (reason.empty() ? std::string() : ": " + reason));
}

void RenderModel(const eStuff& kind, int type, Render::eTarget& target, const eIntRect& area)
{
    const eEntity* entity = Entity::FindRawEntity(kind.entityName);
    if (!entity) {
        // The target has already been cleared by Make, so the sprite comes out transparent and is
        // cached like any other.
        Core::LogWarning(__FILE__, __LINE__,
                         Core::format("Can't render entity preview \"%1%\" (entity not found)") % kind.entityName);
        return;
    }
    // The range test guards the index into kPreviewNames. If the type's own preview reports false,
    // or the type has none, the plain "stuff" preview below is used.
    if (type >= kPictureCell && type <= kPictureSecondary &&
        Entity::RenderPreview(entity, target, area, eTag(kPreviewNames[type]), false))
        return;
    Entity::RenderPreview(entity, target, area, StuffPreview(), true);
}

// An actor's preview shows the weapons of its weapon places and the items
// of its box that a weapon place uses, each at the place's bone. The
// weapon places carry no weapon description of their own yet.
void ActorAttachments(const eGameEntity& entity, std::vector<Entity::ePreviewAttachment>& out)
{
    const auto* actor = dynamic_cast<const eActor*>(&entity);
    const Inventory::eBox* box = Inventory::GetBox(&entity);
    if (!actor || !box)
        return;
    const Actor::Weapon::eWeaponry& weaponry = actor->GetWeaponry();
    // An item can cover several cells and is then met once per cell: a 2 x 1 item at (0, 0) turns
    // up again at (1, 0). Remembering it keeps it from being attached twice.
    std::vector<const Inventory::eItem*> seen;
    for (int8_t y = 0; y < box->GetHeight(); ++y)
        for (int8_t x = 0; x < box->GetWidth(); ++x) {
            const Inventory::eItem* item = box->GetItemAt({x, y});
            if (!item || std::find(seen.begin(), seen.end(), item) != seen.end())
                continue;
            seen.push_back(item);
            if (item->GetAmount() == 0 || item->GetUser().IsEmpty() || !item->GetStuff())
                continue;
            // The item's user tag serves as the name of the weapon place; an item used by anything
            // else finds no place and is left out.
            if (const Actor::Weapon::ePlace* place = weaponry.FindWeaponPlace(item->GetUser()))
                out.push_back({item->GetStuff()->entityName, place->linkBone});
        }
}

eSprite* PictureHook(eStuff* kind, int type)
{
    return GetPreviewSprite(kind, type);
}

} // namespace

eViewServices& ViewServices()
{
    return g_services;
}

Point2i PictureSize(const eStuff& kind, int type)
{
    switch (type) {
    case kPictureCell: {
        // With 32 x 32 pixel cells, a kind 2 wide and 1 high gives 64 x 32. Without the callback
        // the size is 0 x 0, and Make then returns no sprite.
        const Point2i cell = g_services.inventoryCellSize ? g_services.inventoryCellSize() : Point2i{0, 0};
        return {kind.inventory.width * cell.x, kind.inventory.height * cell.y};
    }
    case kPicturePrimary:
        return {115, 43};
    case kPictureSecondary:
        return {71, 43};
    default: {
        // Without a back buffer the size is 0 x 0, so no picture is made.
        const eSurface* screen = Render::ScreenBackBuffer();
        return screen ? Point2i{screen->GetWidth(), screen->GetHeight()} : Point2i{0, 0};
    }
    }
}

// ---- the manager

eViewManager::eViewManager()
{
    Subscribe(kEventSceneDestroyed);
}

eViewManager::~eViewManager()
{
    Clear();
}

void eViewManager::OnEvent(eEventMessage& message)
{
    if (message.id == kEventSceneDestroyed)
        Clear();
}

void eViewManager::Clear()
{
    // Only the records go. The shared target keeps its grown size and the drawing count runs on.
    m_records.clear();
}

Point2i eViewManager::TargetSize() const
{
    // Before the first picture this is the starting size, which Make uses as the lower bound for
    // the first target.
    return m_target ? Point2i{m_target->width, m_target->height} : Point2i{kTargetWidth, kTargetHeight};
}

Render::eTarget* eViewManager::Target() const
{
    return m_target ? Render::TargetManager().GetTarget(*m_target) : nullptr;
}

eSprite* eViewManager::Get(eStuff* kind, int type)
{
    if (!kind)
        return nullptr;
    // Drawing may draw random numbers: never from the synchronised sequence.
    const XRndScope local(XRnd::local.Seed());
    for (const eViewRecord& record : m_records)
        if (record.kind == kind && record.type == type)
            return record.sprite.Get();
    eRefPtr<eSprite> sprite = Make(*kind, type);
    // A failure is not recorded, so the next request tries again, for instance once the cell size
    // callback is installed.
    if (!sprite)
        return nullptr;
    // The vector may move its records when it grows, but the sprites are separate objects, so
    // pointers handed out earlier stay good.
    m_records.push_back({kind, type, sprite});
    return sprite.Get();
}

eRefPtr<eSprite> eViewManager::Make(eStuff& kind, int type)
{
    const Point2i asked = PictureSize(kind, type);
    if (asked.x <= 0 || asked.y <= 0)
        return {};
    // No surface is larger than the largest texture (a wide item kind, the
    // screen's picture on a large screen): such a picture keeps its
    // proportions at that side.
    Point2i size = asked;
    const int longest = std::max(asked.x, asked.y);
    if (longest > eSurface::kMaxTextureSide) {
        // Widened to 64 bits so the product can't overflow, and held at 1 or more so a very thin
        // picture keeps a side. With a limit of 2048, 4096 x 1024 would become 2048 x 512.
        size = {std::max(1, int(int64_t(asked.x) * eSurface::kMaxTextureSide / longest)),
                std::max(1, int(int64_t(asked.y) * eSurface::kMaxTextureSide / longest))};
        Core::LogWarning(__FILE__, __LINE__,
                         Core::format("Stuff view %1% x %2% of \"%3%\" is larger than a surface: made %4% x %5%") %
                             asked.x % asked.y % kind.GetName() % size.x % size.y);
    }
    eRefPtr<eSprite> sprite = eRefPtr<eSprite>::Adopt(new eSprite());
    sprite->CreateSurface(size, kSpriteSurfaceKind, kSpriteFlags);
    sprite->SetBlend(eSprite::BlendAlpha);

    // Supersampled at twice the size unless that is more than a surface can be.
    const int scale = std::max(size.x, size.y) * 2 <= eSurface::kMaxTextureSide ? 2 : 1;
    const Point2i drawn{size.x * scale, size.y * scale};
    // Read before the reset below, after which TargetSize would answer the starting size and lose
    // any growth.
    const Point2i had = TargetSize();
    // Each side grows separately and never shrinks: drawing 200 x 900 on a 768 x 512 target asks
    // for 768 x 900.
    if (!m_target || drawn.x > had.x || drawn.y > had.y) {
        // The old target's place goes before the larger one is asked for.
        m_target.reset();
        m_target = std::make_unique<Render::eTargetRequest>(
            Point2i{std::max(had.x, drawn.x), std::max(had.y, drawn.y)}, false);
    }
    Render::eTarget* target = Render::TargetManager().GetTarget(*m_target);
    eSurface* picture = sprite->GetSurface();
    // Without a target or surface the sprite is returned undrawn rather than null, so Get caches
    // it and won't try again until the cache is cleared.
    if (!target || !target->GetSurface() || !picture)
        return sprite;
    // The target is shared, so colour and depth left by the previous picture must go first.
    target->Clear(kClearColour, 1.0f, 0);
    const eIntRect place = target->GetRect();
    // Limited to this picture's size, as the target may be larger. The same rectangle is the
    // source of the filtering below.
    const eIntRect area{place.left, place.top, place.left + drawn.x, place.top + drawn.y};
    RenderModel(kind, type, *target, area);
    ++m_drawings;

    eSurface& from = *target->GetSurface();
    const eIntRect whole{0, 0, size.x, size.y};
    // At double size the box filter averages the extra pixels; at scale 1 source and sprite match
    // pixel for pixel, so a point copy is enough.
    picture->LoadFromSurface(whole, from, area, scale == 2 ? Gfx::IMAGEFILTER_BOX : Gfx::IMAGEFILTER_POINT);
    if (dbg_stuffView.value != 0) {
        // Takes the drawing at its full drawn size, before any filtering. The file names are fixed
        // and don't tell the kind or type.
        eSurface original(drawn, eSurface::KindPlain | eSurface::KindForce32, 0);
        from.CopyRect(original, area, {0, 0});
        Store(original, "stuff_org.bmp");
        Store(*picture, "stuff_filtered_1box.bmp");
        const struct
        {
            uint32_t filter;
            const char* file;
        } kOthers[] = {{Gfx::IMAGEFILTER_TRIANGLE, "stuff_filtered_2triangle.bmp"},
                       {Gfx::IMAGEFILTER_LINEAR, "stuff_filtered_3linear.bmp"},
                       {Gfx::IMAGEFILTER_POINT, "stuff_filtered_4point.bmp"}};
        for (const auto& other : kOthers) {
            picture->LoadFromSurface(whole, from, area, other.filter);
            Store(*picture, other.file);
        }
    }
    return sprite;
}

eViewManager* ViewManager()
{
    return g_manager;
}

eSprite* GetPreviewSprite(eStuff* kind, int type)
{
    // Null before registration and after release, so callers must allow for having no picture.
    return g_manager ? g_manager->Get(kind, type) : nullptr;
}

void ClearViewCacheCommand(ActiveTemplate::eParser&)
{
    // This drops the cache's sprite references, so plain pointers from earlier requests must not
    // be used afterwards.
    if (g_manager)
        g_manager->Clear();
}

void RegisterViewManager()
{
    dbg_stuffView.Register();
    // A repeated call keeps the existing manager and its cache; the hooks are simply set again.
    if (!g_manager)
        g_manager = new eViewManager();
    SetInventoryPictureHook(&PictureHook);
    Entity::PreviewServices().actorAttachments = &ActorAttachments;
}

void ReleaseViewManager()
{
    // The hook goes before the manager it leads to. The pointer is then nulled so that late
    // requests answer null, and the services are reset, so the cell size callback must be
    // installed again before cell pictures can be made.
    SetInventoryPictureHook(nullptr);
    Entity::ResetPreviewServices();
    delete g_manager;
    g_manager = nullptr;
    g_services = eViewServices();
}

} // namespace Stuff
