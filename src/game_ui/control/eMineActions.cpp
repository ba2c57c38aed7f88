// "mine" lays a single mine or a minefield along a dragged line; the
// fortification kinds ("barricade", "barbwire", "hedgehog") build a row of
// pieces along it. While the orders work, semi-transparent ghosts show
// where the pieces go: the ghost map holds one preview per order or field.
// Main thread, inside quants (ghosts are made for the local player only).
#include "game_ui/control/eActionKinds.h"
#include "game_ui/control/eActionKindSupport.h"
#include "game_ui/control/eGhosts.h"

#include "animation/eBone.h"
#include "ai/orders/eFortifyOrders.h"
#include "ai/orders/eMineOrders.h"
#include "core/eConsoleVar.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eEventable.h"
#include "core/eEventMessage.h"
#include "data/eSDLLexer.h"
#include "data/eSDLReader.h"
#include "entity/eEntityRaw.h"
#include "entity/eGameEntity.h"
#include "entity/eSkeleton.h"
#include "geometry/eMatrix.h"
#include "render/eCollectState.h"
#include "game_ui/control/eCommandUnits.h"
#include "game_ui/control/eCustomActionOrder.h"
#include "geometry/eBoundingAreas.h"
#include "io/eResourceName.h"
#include "script/mission/eMineLayingField.h"
#include "units/actor/eActor.h"
#include "units/eOrder.h"
#include "units/inventory/eInventoryBox.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/inventory/eStuff.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <memory>

namespace Interface::Action {

namespace {

constexpr int32_t kEventSceneReset = 1013;

// A move of more than 0.00001 on one axis is enough to count as a drag; both ends on the same spot
// are a plain click.
bool Dragged(const eTarget& target)
{
    const Vector3 d = target.anchor.GetSecondPoint() - target.anchor.GetPoint();
    return std::fabs(d.x) > 0.00001f || std::fabs(d.y) > 0.00001f || std::fabs(d.z) > 0.00001f;
}

// The ghost map: an order's or field's identity to the preview it owns.
struct eGhostEntry
{
    std::unique_ptr<ePreview> record;
    // Set for an order's ghost: it follows the order.
    std::unique_ptr<eOrderReport> follow;
    // An entry without a report lives until it is detached. One with a report lives while the
    // report still names the order used as key and its value is 0.
    bool IsLive(const void* key) const { return !follow || (follow->order == key && follow->report == 0); }
};

// Keys are plain addresses, compared but never dereferenced, so an entry may outlast the object it
// was made for. Because a new order can get the address of a freed one, the functions below call
// Prune before they look up or insert.
struct eGhostMap : eEventable
{
    eGhostMap() { Subscribe(kEventSceneReset); }
    void OnEvent(eEventMessage& message) override
    {
        // No order of the next scene may find a ghost of this one.
        if (message.id == kEventSceneReset)
            records.clear();
    }
    void Prune()
    {
        // Erasing from a map leaves its other iterators valid, and erase returns the next one, so
        // the walk goes on without a restart.
        for (auto at = records.begin(); at != records.end();)
            at = at->second.IsLive(at->first) ? std::next(at) : records.erase(at);
    }
    std::map<const void*, eGhostEntry> records;
};

eGhostMap& Ghosts()
{
    // Built on first use, which is also when the map subscribes to the scene reset.
    static eGhostMap map;
    return map;
}

// The first box item the action's items select.
const Inventory::eItem* FirstMatchingItem(eActor* unit, const eTags& items)
{
    // A null unit, a unit without a box and a box without a match all give null, so callers can
    // pass the result of a unit search straight in and test once. Items without stuff are skipped,
    // so the stuff of a returned item can be read without another check.
    const Inventory::eBox* box = unit ? Inventory::GetBox(unit) : nullptr;
    if (!box)
        return nullptr;
    for (const Inventory::eItem* item : Interface::ItemsByCell(*box))
        if (item && item->GetStuff() && item->GetStuff()->IsSelectedBy(items))
            return item;
    return nullptr;
}

} // namespace

// ---- the ghost map

void AttachGhost(const void* key, std::unique_ptr<ePreview> record)
{
    if (!key || !record)
        return;
    // Pruned first, so that an ended order's entry at this same address is gone before the key is
    // used again.
    Ghosts().Prune();
    eGhostEntry& entry = Ghosts().records[key];
    // Drops the report of an earlier order ghost under this key; with it in place the new entry
    // would be judged by that order and could be pruned. Without a report the entry stays until
    // DetachGhost, ClearGhosts or a scene reset.
    entry.follow.reset();
    entry.record = std::move(record);
}

// Ties a preview to an order by giving the order a report that the entry owns. No detach call is
// needed when the order ends: once the report no longer names the order or is no longer 0, the
// next Prune drops the entry.
void AttachOrderGhost(eOrder& order, std::unique_ptr<ePreview> record)
{
    if (!record)
        return;
    Ghosts().Prune();
    eGhostEntry& entry = Ghosts().records[&order];
    entry.record = std::move(record);
    entry.follow = std::make_unique<eOrderReport>();
    order.SetReportSink(entry.follow.get());
    // IsLive compares this pointer with the map key, so it must be set before the next Prune or
    // the new ghost would be thrown away at once.
    entry.follow->order = &order;
}

void DetachGhost(const void* key)
{
    // A key without an entry is simply ignored, so owners may detach whether or not they ever had
    // a ghost.
    Ghosts().records.erase(key);
}

// Takes away the points for which the predicate returns true, as pieces get built. The predicate
// runs inside this call and is not kept, which is why the hooks below can capture their arguments
// by reference.
void ConsumeGhost(const void* key, const std::function<bool(const Vector3&)>& placed)
{
    Ghosts().Prune();
    auto found = Ghosts().records.find(key);
    if (found == Ghosts().records.end())
        return;
    // The attach functions refuse a null record, so a found entry has one to dereference.
    ePreview& record = *found->second.record;
    // remove_if keeps the remaining points in their order. That matters because DrawPreview may
    // draw just the first points of the list.
    auto kept = std::remove_if(record.points.begin(), record.points.end(), [&](const Vector3& point) {
        if (!placed(point))
            return false;
        record.count = std::max(0, record.count - 1);
        return true;
    });
    // An entry whose last point goes stays in the map and draws nothing until it is detached or
    // pruned.
    record.points.erase(kept, record.points.end());
}

// The pointer belongs to the map and holds only until the entry is replaced, detached or pruned,
// so use it at once and don't store it.
const ePreview* FindGhost(const void* key)
{
    Ghosts().Prune();
    auto found = Ghosts().records.find(key);
    return found == Ghosts().records.end() ? nullptr : found->second.record.get();
}

size_t GhostCount()
{
    Ghosts().Prune();
    return Ghosts().records.size();
}

// Connects the mining and fortify code to the ghost map, so that the orders can remove ghosts
// without knowing this module. The callbacks find a ghost by the address of its field or row,
// which must be the same pointer that Perform attached it under.
void InstallGhostHooks()
{
    Helper::Mining::RemoveActionMarker = [](const Helper::Mining::eLayingField* field) { DetachGhost(field); };
    // The field's ghost points are its free cells' centres.
    Helper::Mining::MineLaidMarker = [](const Helper::Mining::eLayingField* field, const Vector2& centre) {
        ConsumeGhost(field, [&centre](const Vector3& point) {
            return std::fabs(point.x - centre.x) < 0.01f && std::fabs(point.y - centre.y) < 0.01f;
        });
    };
    // A mine laid on a field's cell takes the field's marks inside the cell.
    Order::MiningServices().removePlannedMarks = [](const Order::eMineCellPlan& plan, const Vector2& centre,
                                                    float half) {
        // The map key is the address of the eLayingField, and a base class pointer to the same
        // object may differ from it, hence the cast before the lookup. A plan that is no laying
        // field has no ghost here.
        const auto* field = dynamic_cast<const Helper::Mining::eLayingField*>(&plan);
        if (!field)
            return;
        // The cell is a square with its edges included. With centre (100, 50) and half 10, a mark
        // at (108, 41) goes and one at (111, 50) stays.
        ConsumeGhost(field, [&centre, half](const Vector3& point) {
            return std::fabs(point.x - centre.x) <= half && std::fabs(point.y - centre.y) <= half;
        });
    };
    // A row's ghosts go as its pieces are built, and with the row.
    Order::FortifyServices().removeMarks = [](const void* owner, const Vector3& centre, float radius) {
        // A circle on the ground plane: height is ignored, so pieces on a slope match too. With
        // radius 5, a mark offset by (3, 4) gives 25 <= 25 and goes.
        ConsumeGhost(owner, [&centre, radius](const Vector3& point) {
            const float dx = point.x - centre.x, dy = point.y - centre.y;
            return dx * dx + dy * dy <= radius * radius;
        });
    };
    Order::FortifyServices().forget = [](const void* owner) { DetachGhost(owner); };
}

void RemoveGhostHooks()
{
    // Only the five callbacks are cleared. Ghosts already in the map stay, and ClearGhosts removes
    // them.
    Helper::Mining::RemoveActionMarker = nullptr;
    Helper::Mining::MineLaidMarker = nullptr;
    Order::MiningServices().removePlannedMarks = nullptr;
    Order::FortifyServices().removeMarks = nullptr;
    Order::FortifyServices().forget = nullptr;
}

void ClearGhosts()
{
    Ghosts().records.clear();
}

// The handle's own address is the map key, so its ghost must be gone before that address can
// belong to something else.
eGhostHandle::~eGhostHandle()
{
    Release();
}

void eGhostHandle::Attach(std::unique_ptr<ePreview> record)
{
    // A second Attach replaces the first preview, while a null record changes nothing and leaves
    // the earlier one showing.
    AttachGhost(this, std::move(record));
}

void eGhostHandle::Release()
{
    DetachGhost(this);
}

// Saves three global draw settings and replaces them for as long as the object lives. The
// destructor puts the saved values back, so passes can nest and an early return in the drawing
// code leaves no setting behind.
eGhostPass::eGhostPass()
    : m_alpha(Render::CollectState().highlight), m_blend(Render::CollectState().blendOverride),
      m_pass(Bone::DrawState().passFlags)
{
    // The renderer draws meshes see-through at the collect state's alpha,
    // lit over what lies beneath.
    Render::CollectState().highlight = kAlpha;
    Render::CollectState().blendOverride = kBlendMode;
    Bone::DrawState().passFlags = 0x4;
}

eGhostPass::~eGhostPass()
{
    Render::CollectState().highlight = m_alpha;
    Render::CollectState().blendOverride = m_blend;
    Bone::DrawState().passFlags = m_pass;
}

// Draws one model at each point of the record and returns whether there was something to draw. The
// record isn't const because the model is loaded here on demand and kept for the next frame.
bool DrawPreview(ePreview& record, Render::ePipeline* context)
{
    // modelName holds the definition the model was made from, so the lookup and copy happen only
    // after a change. A failed lookup leaves it as it was, and the next draw tries again.
    if (!record.definition.empty() && record.definition != record.modelName) {
        if (eSkeleton* data = Entity::GetDefinitionData(record.definition)) {
            // Each record moves its own copy, never the definition's tree.
            auto* copy = static_cast<eSkeleton*>(data->Acquire(eResource::AcquireCopy));
            // The tree is a counted resource, so it is released rather than deleted. A shared_ptr
            // with its own deleter calls it for a null pointer too, hence the check.
            record.model = std::shared_ptr<eSkeleton>(copy, [](eSkeleton* tree) {
                if (tree)
                    tree->Release();
            });
            record.modelName = record.definition;
        }
    }
    if (!record.model || record.points.empty())
        return false;
    // A count above 0 limits the drawing to that many points: 5 points with a count of 3 draw the
    // first three. A count of 0 or less sets no limit.
    const size_t drawn =
        record.count > 0 ? std::min(record.points.size(), size_t(record.count)) : record.points.size();
    // A turn about the vertical axis, shared by all pieces; only the position changes in the loop.
    // Angle 0 gives the identity, and a quarter turn takes X to (0, 1, 0) and Y to (-1, 0, 0).
    const float c = std::cos(record.angle), s = std::sin(record.angle);
    Matrix34 world = Matrix34::Identity;
    world.X = Vector3(c, s, 0.0f);
    world.Y = Vector3(-s, c, 0.0f);
    world.Z = Vector3(0.0f, 0.0f, 1.0f);
    for (size_t i = 0; i < drawn; ++i) {
        world.T = record.points[i];
        record.model->SetLocalMatrix(world);
        record.model->Draw(context);
    }
    return true;
}

void DrawGhosts(Render::ePipeline* context)
{
    Ghosts().Prune();
    if (Ghosts().records.empty())
        return;
    // Lives to the end of the function, so the see-through settings cover the whole loop and are
    // undone after it. With no ghosts the return above leaves the draw state untouched.
    const eGhostPass pass;
    for (auto& [key, entry] : Ghosts().records)
        if (entry.record)
            DrawPreview(*entry.record, context);
}

std::string GhostName(const std::string& name)
{
    // An entity may have a variant made for previews, named with this suffix: for "box" that is
    // "box_vis". Without one the ghost uses the normal entity.
    const std::string ghost = name + "_vis";
    return Entity::FindRawEntity(ghost) ? ghost : name;
}

// Turns the player's input into the line to be worked on, and shortens it to what the units' count
// covers. It changes the target in place, so fields, rows and previews must be made after it to
// agree with each other.
void AdjustDrag(const eGeneric& action, const std::vector<eActor*>& units, eTarget& target, eActor& doer,
                uint8_t modifiers)
{
    if (!Dragged(target)) {
        // A plain click lays from the doer to the click.
        const Vector3 click = target.anchor.GetPoint();
        target.anchor.SetPoint(doer.GetPosition());
        target.anchor.SetSecondPoint(click);
    }
    if (!action.HasFlag(FlagShowCount))
        return;
    ePreview preview;
    // Filled from the target as changed above, so a plain click is measured along the line from
    // the doer.
    action.FillPreview(preview, units, target, modifiers);
    const int32_t count = action.GetCount(units);
    // A negative count sets no limit, and a count that covers all points needs no cut. The test
    // also keeps the index below in range.
    if (count < 0 || size_t(count) >= preview.points.size())
        return;
    const Vector3 press = target.anchor.GetPoint();
    Vector3 d = target.anchor.GetSecondPoint() - press;
    // The doer on the clicked point: no line to cut, the click stays.
    if (d.LengthSq() <= 0.00001f * 0.00001f)
        return;
    Vector3::Normalize(d);
    // points[count] is the first point the count doesn't cover. It may lie beside the line, so it
    // is projected onto the drag direction to keep the end on the line. With press (0, 0, 0), a
    // drag along X, count 3 and points[3] at (70, 5, 0), along is 70 and the line ends at (70, 0,
    // 0).
    const Vector3 cut = preview.points[size_t(count)] - press;
    const float along = cut.x * d.x + cut.y * d.y + cut.z * d.z;
    target.anchor.SetSecondPoint(press + d * along);
}

// The rectangle of a minefield around the dragged line, seen from above. The line is its middle
// axis, lengthened by 5 at each end.
eBoundingObb2 FieldArea(const eTarget& target, int kind)
{
    const Vector3 press = target.anchor.GetPoint(), current = target.anchor.GetSecondPoint();
    Vector2 direction(current.x - press.x, current.y - press.y);
    float length = direction.Length();
    // Dividing by the length needs a line that isn't close to zero. For a shorter one the area
    // lies along X with length 0, which still leaves a half length of 5.
    if (direction.LengthSq() > 0.00001f)
        direction = direction * (1.0f / length);
    else {
        direction = Vector2(1.0f, 0.0f);
        length = 0.0f;
    }
    // Kind 1 doubles its step for the width of the strip. With g_mineApStep at 10 and a drag from
    // (0, 0) to (100, 0), step is 20, the centre (50, 0) and the half sizes 55 and 10.
    const float step = kind == 1 ? 2.0f * float(*Core::eConsoleVar::Find<int>("g_mineApStep"))
                                 : float(*Core::eConsoleVar::Find<int>("g_mineAtStep"));
    const Vector2 centre((press.x + current.x) * 0.5f, (press.y + current.y) * 0.5f);
    return eBoundingObb2(centre, direction, (length + 10.0f) * 0.5f, step * 0.5f);
}

Helper::Mining::eLayingField* MakeField(const eTarget& target, const eActor& doer, const eTags& stuffTags)
{
    // The item's tags choose the kind: 1 for antipersonnel mines, 2 for all others. The new field
    // is returned as a raw pointer, and callers must adopt it into an eRefPtr, which then releases
    // it.
    const int kind = stuffTags.ContainsAll(FixedTags("mine antipersonnel")) ? 1 : 2;
    auto* field = new Helper::Mining::eLayingField(doer.GetPlayer(), kind);
    field->SetArea(FieldArea(target, kind));
    return field;
}

namespace {

// ---- mine

class e_mine : public eActionSquad
{
public:
    bool CanPerform(uint8_t, eActor* active, const eTarget& target) const override
    {
        // Whether a unit carries a fitting item isn't tested here; Perform finds that out and
        // cancels.
        return active && target.anchor.GetKind() == eAnchor::KindPoint;
    }
    // Gives one unit an order for a single mine, or gives the whole squad orders that share one
    // field. The preview is made by the same FillPreview that shows the action beforehand, so the
    // ghosts stand where the work is planned.
    void Perform(const std::vector<eActor*>& units, const eTarget& given, uint8_t modifiers) override
    {
        // A copy, because AdjustDrag moves the ends of the line.
        eTarget target = given;
        eActor* doer = NearestAbleUnit(units, target.anchor.GetPoint(), nullptr);
        const Inventory::eItem* item = FirstMatchingItem(doer, m_items);
        if (!doer || !item) {
            CancelForced(*this);
            return;
        }
        const eTags& stuffTags = item->GetStuff()->nameTags;
        // Clockwork mines are laid singly even without ModShift. A single mine goes to the pressed
        // point, and the drag is ignored.
        if ((modifiers & ModShift) || stuffTags.ContainsAll(FixedTags("mine clockwork"))) {
            eOrder* order = Order::eMineSingle::Create(target.anchor.GetPoint(), stuffTags);
            if (modifiers & ModLocal) {
                auto record = std::make_unique<ePreview>();
                FillPreview(*record, units, target, modifiers);
                // Attached before the order is given, so its report is already in place when
                // GiveOrder runs.
                AttachOrderGhost(*order, std::move(record));
            }
            GiveOrder(*doer, order, 1, 0);
        } else {
            const std::vector<eActor*> members = ExpandToSquad(units);
            if (!members.empty()) {
                AdjustDrag(*this, units, target, *doer, modifiers);
                // This reference keeps the field alive while the orders are made. All able members
                // get the same field and so work on one plan instead of each laying their own.
                auto field = eRefPtr<Helper::Mining::eLayingField>::Adopt(MakeField(target, *doer, stuffTags));
                bool given = false;
                for (eActor* member : members)
                    if (IsUnitAble(member)) {
                        GiveOrder(*member, Order::eMineSequence::Create(*field), 5, 0);
                        given = true;
                    }
                // Attached before the last local reference goes: a field no
                // order took takes its ghost along at once.
                if (given && (modifiers & ModLocal))
                    AttachPreview(field.Get(), units, target, modifiers);
            }
        }
        // With ModShift the action stays chosen, so the next click can place another mine.
        if (!(modifiers & ModShift))
            CancelForced(*this);
    }
    void FillPreview(ePreview& preview, const std::vector<eActor*>& units, const eTarget& target,
                     uint8_t modifiers) const override
    {
        // Picks doer and item the way Perform does. Without either the preview is left as it came,
        // with no points added.
        eActor* doer = NearestAbleUnit(units, target.anchor.GetPoint(), nullptr);
        const Inventory::eItem* item = FirstMatchingItem(doer, m_items);
        if (!doer || !item)
            return;
        eGeneric::FillPreview(preview, units, target, modifiers);
        preview.definition = GhostName(item->GetStuff()->entityName);
        const eTags& stuffTags = item->GetStuff()->nameTags;
        if ((modifiers & ModShift) || stuffTags.ContainsAll(FixedTags("mine clockwork"))) {
            preview.points.push_back(target.anchor.GetPoint());
            return;
        }
        // A throwaway field, made just to learn its free cells and released on return. Perform
        // builds its own from the same function, so both cover the same area for the same target.
        auto field = eRefPtr<Helper::Mining::eLayingField>::Adopt(MakeField(target, *doer, stuffTags));
        field->GetFreeCellPoints(preview.points, target.anchor.GetPoint());
    }

private:
    void AttachPreview(const void* key, const std::vector<eActor*>& units, const eTarget& target, uint8_t modifiers)
    {
        // Keyed by the field and not by an order, since several members' orders share it. The
        // ghost goes when the field's marker is removed.
        auto record = std::make_unique<ePreview>();
        FillPreview(*record, units, target, modifiers);
        AttachGhost(key, std::move(record));
    }
};

// ---- barricade, barbwire, hedgehog

class eFortify : public eCustom
{
public:
    void LoadBlock(int phase, eSDLReader& reader) override
    {
        // The three words below are looked for in phase 0 only. A word is taken just when it
        // matches; otherwise it stays for eCustom to read.
        const eBlockWord block = phase == 0 ? BlockWord(reader) : eBlockWord{};
        if (block.identifier) {
            const std::string_view word = block.text;
            if (word == "entity") {
                TakeBlockWord();
                m_definition = reader.ReadString();
                // The name is brought to lower case with a normalised path, so the spelling in the
                // file doesn't matter to later lookups. tolower is undefined for negative values,
                // hence the unsigned char.
                std::transform(m_definition.begin(), m_definition.end(), m_definition.begin(),
                               [](unsigned char c) { return char(std::tolower(c)); });
                IO::NormalizePath(m_definition);
                return;
            }
            // Scaled on reading, so m_spacing is in world units: 2.5 in the file becomes 50.
            if (word == "spacing") {
                TakeBlockWord();
                // Distance units in the file.
                m_spacing = reader.ReadFloat() * 20.0f;
                return;
            }
            if (word == "able_enqueue") {
                TakeBlockWord();
                // The bare word switches queuing on. A number after it decides instead: 0 switches
                // it off, any other value leaves it on.
                m_ableEnqueue = true;
                if (reader.Peek(SDL::kInteger) || reader.Peek(SDL::kReal))
                    m_ableEnqueue = reader.ReadFloat() != 0.0f;
                return;
            }
        }
        eCustom::LoadBlock(phase, reader);
    }
    bool CanPerform(uint8_t, eActor* active, const eTarget& target) const override
    {
        return active && target.anchor.GetKind() == eAnchor::KindPoint;
    }
    // Gives one unit a single piece to build, or the able squad members a shared row. Unlike the
    // mine action, ModShift leads to the single piece only if the file allows queuing; otherwise
    // it builds a row like a plain click.
    void Perform(const std::vector<eActor*>& units, const eTarget& given, uint8_t modifiers) override
    {
        eTarget target = given;
        eActor* doer = NearestAbleUnit(units, target.anchor.GetPoint(), nullptr);
        const Inventory::eItem* item = FirstMatchingItem(doer, m_items);
        if (!doer || !item) {
            CancelForced(*this);
            return;
        }
        if (m_ableEnqueue && (modifiers & ModShift)) {
            // One piece by the file's instructions; the action stays chosen.
            Order::eCustomActionOrder* order = Order::NewCustomActionOrder(target, this);
            if (modifiers & ModLocal) {
                auto record = std::make_unique<ePreview>();
                FillPreview(*record, units, target, modifiers);
                AttachOrderGhost(*order, std::move(record));
            }
            GiveOrder(*doer, order, 1, 0);
            return;
        }
        const std::vector<eActor*> members = ExpandToSquad(units);
        if (!members.empty()) {
            // Tested before the line is adjusted or a distributor is made, so neither has to deal
            // with a definition that can't be built.
            if (!HasPiece()) {
                // A file naming no obstacle: refused, never a fatal error mid-game.
                Core::LogWarningString("eInterfaceAction", __LINE__,
                                       Core::format("Action \"%1%\": no entity definition \"%2%\" to build") %
                                           GetName().Str() % m_definition);
                CancelForced(*this);
                return;
            }
            AdjustDrag(*this, units, target, *doer, modifiers);
            // Made after AdjustDrag, so the row covers the shortened line. The local reference
            // keeps it alive until the orders and the ghost are set up.
            eRefPtr<Order::eEntityLineDistributor> row = MakeDistributor(target);
            const eTags& material = item->GetStuff()->nameTags;
            bool given = false;
            for (eActor* member : members)
                if (IsUnitAble(member)) {
                    GiveOrder(*member, Order::eFortifySequence::Create(material, row.Get(), static_cast<eCustom*>(this)),
                              5, 0);
                    given = true;
                }
            if (given && (modifiers & ModLocal)) {
                auto record = std::make_unique<ePreview>();
                FillPreview(*record, units, target, modifiers);
                // The row is the key because the fortify callbacks pass it as the owner when a
                // piece is built or the row is dropped.
                AttachGhost(row.Get(), std::move(record));
            }
        }
        // Reached with ModShift too when queuing isn't allowed, so a row always ends the choice of
        // the action.
        CancelForced(*this);
    }
    void FillPreview(ePreview& preview, const std::vector<eActor*>& units, const eTarget& target,
                     uint8_t modifiers) const override
    {
        eActor* doer = NearestAbleUnit(units, target.anchor.GetPoint(), nullptr);
        if (!doer || !FirstMatchingItem(doer, m_items))
            return;
        eGeneric::FillPreview(preview, units, target, modifiers);
        preview.definition = GhostName(m_definition);
        if (m_ableEnqueue && (modifiers & ModShift)) {
            preview.points.push_back(target.anchor.GetPoint());
            return;
        }
        // The definition name is set by now but there are no points, so DrawPreview shows nothing.
        if (!HasPiece())
            return;
        MakeDistributor(target)->CollectFreeCells(preview.points);
    }

    const std::string& GetDefinition() const { return m_definition; }
    float GetSpacing() const { return m_spacing; }
    bool AbleEnqueue() const { return m_ableEnqueue; }

private:
    // The cast gives null both for a missing entity and for one that isn't a game entity, so one
    // test covers both.
    bool HasPiece() const { return dynamic_cast<eGameEntity*>(Entity::FindRawEntity(m_definition)) != nullptr; }
    eRefPtr<Order::eEntityLineDistributor> MakeDistributor(const eTarget& target) const
    {
        // Only x and y are used: the row is planned on the ground plane. Preview and Perform both
        // come through here, so they get the same spacing and definition.
        const Vector3 from = target.anchor.GetPoint(), to = target.anchor.GetSecondPoint();
        return eRefPtr<Order::eEntityLineDistributor>::Adopt(
            new Order::eEntityLineDistributor(Vector2(from.x, from.y), Vector2(to.x, to.y), m_definition, m_spacing));
    }

    std::string m_definition;
    float m_spacing = 0.0f;
    bool m_ableEnqueue = false;
};

} // namespace

// Makes the action for a kind name, compared exactly and with case. The caller owns the result,
// and a name of another kind gives null. The name itself must not be null, since a string_view is
// built from it.
eGeneric* CreateMineAction(const char* name)
{
    const std::string_view kind(name);
    if (kind == "mine")
        return new e_mine();
    if (kind == "barricade" || kind == "barbwire" || kind == "hedgehog")
        return new eFortify();
    return nullptr;
}

} // namespace Interface::Action
