/*
 * Keeps a box's items on a grid of cells: finds places, stacks, splits, takes, reserves,
 * rearranges, spreads on the owner's death, saves and loads. The item list is the truth; the grid
 * is a cache of item indices, rebuilt on the next lookup after it was invalidated. Placing runs
 * from FindPlace or CountFitting to PutAt, which trusts the cell and amount it is given. When
 * nothing fits, a trial layout goes into one list shared by all boxes, and ApplyRearrangement must
 * run before the box changes, since a change drops it. Messages to the owner are held back while a
 * description loads.
 */
#include "units/inventory/eInventoryBox.h"

#include "animation/eBone.h"
#include "core/XRnd.h"
#include "core/eConsoleVar.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "data/eSDLKeyword.h"
#include "data/eSDLKeywordScope.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eEntitySpawn.h"
#include "entity/eGameEntity.h"
#include "entity/interaction/eInteractionInfo.h"
#include "entity/physics/ePlacement.h"
#include "entity/eSkeleton.h"
#include "geometry/eBoundingAreas.h"
#include "scene/eSceneIds.h"
#include "units/inventory/eInventoryHolder.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/inventory/eInventoryServices.h"
#include "units/inventory/eStuff.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>

namespace Inventory {

// Read by SpreadItems as the cap on units of one non-stackable kind; a negative value counts as 0.
Core::eConsoleVarOf<int> g_max_spread_items("g_max_spread_items", 7,
                                            "the most separate entities a box spreads for one item kind");
Core::eConsoleVarOf<int> g_inventory_spread("g_inventory_spread", 0, "");

namespace {

// The order must match kKeywordNames: RegisterBoxModule numbers the names from KW_Item upwards, so
// "item" is 706, "size" 707 and "clear" 711. A word added to one list needs its partner at the
// same position in the other.
enum eKeyword : int32_t { KW_Item = 706, KW_Size, KW_Weight, KW_Cell, KW_User, KW_Clear };
const char* const kKeywordNames[] = {"item", "size", "weight", "cell", "user", "clear"};
eSDLKeyword* g_keywords = nullptr;
eSDLKeyword g_nodes[std::size(kKeywordNames)];

constexpr int32_t kMsgBoxChanged = eGameEntity::MsgInventoryChanged;

// One list serves all boxes, so a new trial replaces the last one, and g_arrangedBox tells whose
// it is. An entry with a null item stands for the item being placed, which is not in the box yet.
std::vector<eArrangementEntry>& ArrangementList()
{
    static std::vector<eArrangementEntry> list;
    return list;
}

// The box the pending trial was made for: its entries name that box's
// items as they stood, so any change to the box (or its end) drops them.
const eBox* g_arrangedBox = nullptr;

// How many units of the kind one place holds; a huge, negative or broken
// stack weight gives a limit, never a wrapped count.
int32_t PlaceLimit(float stackWeight, const eStuff* stuff)
{
    if (!stuff)
        return 0;
    // Computed in double so that a weight of 0 gives infinity rather than a trap. A stack weight
    // of 10 with units of 3 gives 3.33, cut to 3 units.
    const double limit = double(stackWeight) / double(stuff->inventory.weight);
    // Written as a negation so that a value that is no number (0 divided by 0) also ends here;
    // "limit <= 0.0" would let it through to the integer cast.
    if (!(limit > 0.0))
        return 0;
    return limit >= double(INT32_MAX) ? INT32_MAX : int32_t(limit);
}

// An item without a kind has size 0 by 0 and so covers no cell of the grid.
int Width(const eItem& item) { return item.GetStuff() ? item.GetStuff()->inventory.width : 0; }
int Height(const eItem& item) { return item.GetStuff() ? item.GetStuff()->inventory.height : 0; }

bool HasProp(const eGameEntity* entity, const char* prop)
{
    return entity && entity->HasGeneric() && entity->GetGeneric().props.Contains(eTag(prop));
}

// An 8-bit cell coordinate from the file; outside 0..127 is a data error.
int8_t ReadCoordinate(eSDLReader& reader, const char* what)
{
    // The full integer is checked before the cast, because eCell holds signed bytes and 128 would
    // turn into a negative coordinate.
    const int32_t value = reader.ReadInteger();
    if (value < 0 || value > 127)
        reader.RaiseError("eInventoryBox", __LINE__,
                          (Core::format("%1% %2% outside 0..127") % what % value).str());
    return int8_t(value);
}

// The spreading radius in metres for a count of entities.
float SpreadRadius(int count)
{
    // Pairs of count and radius, joined by straight lines. Up to 10 entities give 2; 55 lies
    // halfway between 10 and 100 and gives 3.5; beyond 1000 the radius stays at 20.
    static const float points[][2] = {{10.0f, 2.0f}, {100.0f, 5.0f}, {1000.0f, 20.0f}};
    const float x = float(count);
    if (x <= points[0][0])
        return points[0][1];
    for (size_t i = 1; i < std::size(points); ++i)
        if (x <= points[i][0]) {
            const float t = (x - points[i - 1][0]) / (points[i][0] - points[i - 1][0]);
            return points[i - 1][1] + t * (points[i][1] - points[i - 1][1]);
        }
    return points[std::size(points) - 1][1];
}

// The item left its box to become a world entity; without a stuff extender
// to adopt it nobody would own it.
void SettleExtracted(eItem* item, eGameEntity* entity)
{
    // The item survives only if the service confirms that this very item now belongs to the
    // entity. With no entity, no service or another item there, it is deleted, so the caller must
    // not touch the item afterwards.
    const eInventoryServices& services = InventoryServices();
    if (entity && services.entityItem && services.entityItem(*entity) == item)
        return;
    delete item;
}

} // namespace

// The list is emptied before the items are handled, so a lookup in the box meanwhile finds
// nothing. Each item is cut loose from the box first; one still named by a location is left alive,
// the rest are deleted.
eBox::~eBox()
{
    DropArrangement();
    std::vector<eItem*> items;
    items.swap(m_items);
    InvalidateGrid();
    for (eItem* item : items) {
        item->SetBoxCell(nullptr, eCell::None());
        if (!item->IsNamedByLocation())
            delete item;
    }
}

const std::vector<eArrangementEntry>& eBox::Arrangement() { return ArrangementList(); }

// Leaves the shared list alone when the trial belongs to another box, so changing one box does not
// lose the layout just worked out for another.
void eBox::DropArrangement() const
{
    if (g_arrangedBox != this)
        return;
    g_arrangedBox = nullptr;
    ArrangementList().clear();
}

eSDLKeywordList eBox::Keywords() { return g_keywords; }

// ---- queries

bool eBox::IsInside(eCell cell) const { return cell.x >= 0 && cell.y >= 0 && cell.x < m_width && cell.y < m_height; }

// Writes index + 1 into each free cell the item covers, 0 meaning empty. In a box 5 wide, a 2 by 1
// item with index 3 at cell (1, 0) writes 4 into slots 1 and 2. The loops are clipped to the box,
// so an item reaching over the edge does not write outside the grid.
void eBox::PaintGrid(const eItem& item, int32_t index) const
{
    const eCell at = item.GetCell();
    for (int y = std::max<int>(at.y, 0); y < std::min<int>(at.y + Height(item), m_height); ++y)
        for (int x = std::max<int>(at.x, 0); x < std::min<int>(at.x + Width(item), m_width); ++x) {
            int32_t& slot = m_grid[size_t(y) * size_t(m_width) + size_t(x)];
            if (slot == 0)
                slot = index + 1;
        }
}

void eBox::BuildGrid() const
{
    m_grid.assign(size_t(std::max<int>(m_width, 0)) * size_t(std::max<int>(m_height, 0)), 0);
    // In list order: an earlier item keeps a cell two items claim.
    for (size_t i = 0; i < m_items.size(); ++i)
        PaintGrid(*m_items[i], int32_t(i));
    m_gridValid = true;
}

// Answers -1 both for a cell outside the box and for an empty one, since an empty slot holds 0.
// The index holds only until the item list changes.
int eBox::FindItemAt(eCell cell) const
{
    if (!IsInside(cell))
        return -1;
    if (!m_gridValid)
        BuildGrid();
    return int(m_grid[size_t(cell.y) * size_t(m_width) + size_t(cell.x)]) - 1;
}

eItem* eBox::GetItemAt(eCell cell) const
{
    const int index = FindItemAt(cell);
    return index < 0 ? nullptr : m_items[size_t(index)];
}

eItem* eBox::GetItem(int index) const
{
    return index >= 0 && size_t(index) < m_items.size() ? m_items[size_t(index)] : nullptr;
}

// How many units of the item may go to this cell, from 0 to its whole amount. Outside the box, or
// without a kind, the answer is 0; these checks are what CountFittingWithin relies on.
int32_t eBox::CountFitting(const eItem& item, eCell cell) const
{
    if (!IsInside(cell) || !item.GetStuff())
        return 0;
    return CountFittingWithin(item, cell, PlaceLimit(m_stackWeight, item.GetStuff()));
}

// CountFitting for a cell inside the box and an item with a kind, the
// place's limit given.
int32_t eBox::CountFittingWithin(const eItem& item, eCell cell, int32_t limit) const
{
    if (!m_gridValid)
        BuildGrid();
    const int32_t* grid = m_grid.data();
    const size_t stride = size_t(m_width);
    // The value under the top left cell decides the case: 0 means all cells of the footprint must
    // be empty, anything else means they must all belong to that same item.
    const int32_t first = grid[size_t(cell.y) * stride + size_t(cell.x)];
    const eItem* covering = first == 0 ? nullptr : m_items[size_t(first - 1)];
    if (covering) {
        // A reserved place takes nothing, not even units that would stack, so FindPlace passes
        // over placeholders and reserved items alike.
        if (covering->IsReserved())
            return 0;
        // Only the room left in the stack counts. With a limit of 10, a covering stack of 7 and an
        // item of 5 units, 3 fit.
        limit -= covering->GetAmount();
        if (limit <= 0)
            return 0; // full already: nothing more fits whatever the cells say
    }
    const int right = cell.x + Width(item), bottom = cell.y + Height(item);
    if (right > m_width || bottom > m_height)
        return 0;
    // A footprint half on a stack and half on free cells, or across two items, is refused here. So
    // a piece joins a stack only where all its cells lie on that stack.
    for (int y = cell.y; y < bottom; ++y) {
        const int32_t* row = grid + size_t(y) * stride;
        for (int x = cell.x; x < right; ++x)
            if (row[x] != first)
                return 0;
    }
    // Whether the two may merge is asked only of a covering item that has a kind and units; one
    // with amount 0 has nothing to mix with.
    if (covering && covering->GetStuff() && covering->GetAmount() != 0 && !item.CanMergeWith(*covering))
        return 0;
    return std::max<int32_t>(0, std::min(limit, item.GetAmount()));
}

// Asks for free cells only and knows nothing of stacking. The item's own cells count as free, so
// an item already in the box can be tested for a move that overlaps where it lies now.
bool eBox::CanPlaceAt(const eItem& item, eCell cell) const
{
    for (int dy = 0; dy < Height(item); ++dy)
        for (int dx = 0; dx < Width(item); ++dx) {
            const int x = cell.x + dx, y = cell.y + dy;
            if (x < 0 || y < 0 || x >= m_width || y >= m_height)
                return false;
            const eItem* at = GetItemAt({int8_t(x), int8_t(y)});
            if (at && at != &item)
                return false;
        }
    return true;
}

// First fit, row by row from the top left. The answer is the count that fits at that cell, which
// may be less than the item's amount, so the caller has to ask again for the rest; 0 means no
// place, and the cell is then left untouched. With rearrange set, any pending trial is dropped
// first, whichever box it was for.
int32_t eBox::FindPlace(const eItem& item, eCell* cell, bool rearrange)
{
    if (rearrange) {
        ArrangementList().clear();
        g_arrangedBox = nullptr;
    }
    // The limit depends only on the kind and the box, so it is worked out once for the whole
    // search.
    const int32_t limit = PlaceLimit(m_stackWeight, item.GetStuff());
    for (int y = 0; item.GetStuff() && y <= m_height - Height(item); ++y)
        for (int x = 0; x <= m_width - Width(item); ++x) {
            const eCell at{int8_t(x), int8_t(y)};
            if (const int32_t count = CountFittingWithin(item, at, limit)) {
                if (cell)
                    *cell = at;
                return count;
            }
        }
    return rearrange ? FindPlaceAfterRearranging(item, cell) : 0;
}

// Answers the new item's first piece in the trial layout, which may hold only part of its amount.
// Nothing has moved yet: the cell is good only once ApplyRearrangement has been run on this box.
int32_t eBox::FindPlaceAfterRearranging(const eItem& item, eCell* cell)
{
    if (!TryRearrange(item))
        return 0;
    for (const eArrangementEntry& entry : ArrangementList())
        if (!entry.item) {
            if (cell)
                *cell = entry.cell;
            return entry.amount;
        }
    return 0;
}

bool eBox::NoItemReserved() const
{
    return std::none_of(m_items.begin(), m_items.end(), [](const eItem* item) { return item->IsReserved(); });
}

// Compares by place, not by list order. Equal counts plus a match for each item are enough, as the
// match must start at the same cell and not merely cover it. An item with a world entity on either
// side makes the boxes differ, so Save then writes the contents.
bool eBox::SameContents(const eBox& other) const
{
    if (m_items.size() != other.m_items.size())
        return false;
    for (const eItem* item : m_items) {
        const eItem* match = other.GetItemAt(item->GetCell());
        if (!match || !(match->GetCell() == item->GetCell()))
            return false;
        // The current holder's name goes before the stored user, so a held item equals one that is
        // only assigned to the same name.
        const eTag& user = item->GetHolder() ? item->GetHolder()->name : item->GetUser();
        const eTag& matchUser = match->GetHolder() ? match->GetHolder()->name : match->GetUser();
        if (user != matchUser || item->GetWorldEntity() || match->GetWorldEntity() ||
            !item->GetDescription().IsEqual(match->GetDescription()))
            return false;
    }
    return true;
}

float eBox::TotalMass() const
{
    float total = 0.0f;
    for (const eItem* item : m_items)
        total += item->GetMass();
    return total;
}

// ---- changes

void eBox::NotifyChanged()
{
    // The trial is dropped even while loading; the lock holds back only the message to the owner.
    DropArrangement();
    if (!m_lock && m_owner)
        m_owner->SendMessage(kMsgBoxChanged, 0, 0);
}

void eBox::Append(eItem* item, eCell cell)
{
    // Read before SetBoxCell and put back after the push, so the cached grid stays in use whatever
    // that call does to the flag.
    const bool valid = m_gridValid;
    item->SetBoxCell(this, cell);
    m_items.push_back(item);
    // The newest item takes only cells nobody covers: the grid grows with it.
    m_gridValid = valid;
    if (m_gridValid)
        PaintGrid(*item, int32_t(m_items.size() - 1));
}

// Puts amount units at the cell and returns what the caller still owns, or null if the box took
// the item whole. From 30 units with amount 10, a part of 10 is split off and placed, and the
// original with 20 comes back. Limits and cells are not checked here; the amount should come from
// CountFitting or FindPlace.
eItem* eBox::PutAt(eItem* item, eCell cell, int32_t amount)
{
    eItem* leftover = nullptr;
    eItem* part = item;
    if (amount < item->GetAmount()) {
        part = item->Split(amount);
        leftover = item;
    }
    if (eItem* covering = GetItemAt(cell)) {
        part->MoveAmountTo(*covering, amount);
        if (part == item) {
            // The caller's own item was poured into the stack, not stored, so it goes back to the
            // caller even when it is now empty. A split-off part is known to nobody else and is
            // deleted here once empty.
            leftover = part;
        } else if (part->GetAmount() == 0) {
            part->DestroyEntity();
            delete part;
        }
    } else {
        Append(part, cell);
        if (!part->IsUsed())
            part->ShowInBox();
    }
    NotifyChanged();
    return leftover;
}

// The caller owns the result. Asking for the whole amount or more takes the item itself out of the
// box; asking for less returns a split-off part and leaves the item in its cell with the rest. An
// empty cell gives null.
eItem* eBox::TakeAt(eCell cell, int32_t amount)
{
    const int index = FindItemAt(cell);
    if (index < 0)
        return nullptr;
    eItem* item = m_items[size_t(index)];
    eItem* taken = nullptr;
    if (amount >= item->GetAmount()) {
        m_items.erase(m_items.begin() + index);
        // Erasing shifts the indices of all later items, so the numbers in the grid no longer fit.
        InvalidateGrid();
        if (item->GetMode() == eItem::ModeShown)
            item->Detach();
        item->SetBoxCell(nullptr, eCell::None());
        taken = item;
    } else {
        taken = item->Split(amount);
    }
    NotifyChanged();
    return taken;
}

// Only forgets the item: it is neither deleted nor told that it left, which stays with the caller.
// An item not in this box is ignored without a message.
void eBox::Remove(eItem* item)
{
    const auto it = std::find(m_items.begin(), m_items.end(), item);
    if (it == m_items.end())
        return;
    m_items.erase(it);
    InvalidateGrid();
    NotifyChanged();
}

// Reserves the item covering the cell, or puts a reserved placeholder with the given item's
// description there, so that its whole footprint is blocked. The trial is dropped by hand because
// this path does not go through NotifyChanged. False only for a cell outside the box.
bool eBox::ReserveAt(const eSharedObject::Request& owner, const eItem& item, eCell cell)
{
    if (!IsInside(cell))
        return false;
    DropArrangement();
    if (eItem* covering = GetItemAt(cell)) {
        covering->SetReserved(owner, true);
        return true;
    }
    eItem* placeholder = eItem::MakePlaceholder(item.GetDescription());
    placeholder->SetReserved(owner, true);
    Append(placeholder, cell);
    return true;
}

void eBox::ReserveItemAt(const eSharedObject::Request& owner, eCell cell)
{
    DropArrangement();
    if (eItem* covering = GetItemAt(cell))
        covering->SetReserved(owner, true);
}

void eBox::UnreserveAt(const eSharedObject::Request& owner, eCell cell)
{
    const int index = FindItemAt(cell);
    if (index < 0)
        return;
    eItem* item = m_items[size_t(index)];
    item->SetReserved(owner, false);
    // Takes away a placeholder once its last reservation is gone. An item with a kind and units
    // stays, and so does a placeholder some other owner still reserves.
    if (!item->IsReserved() && (!item->GetStuff() || item->GetAmount() == 0)) {
        m_items.erase(m_items.begin() + index);
        InvalidateGrid();
        item->SetBoxCell(nullptr, eCell::None());
        delete item;
    }
}

void eBox::ShowItem(eItem& item, bool show)
{
    eGameEntity* entity = item.GetWorldEntity();
    if (!show) {
        // Unlinks only an entity carried by this box's own owner, so one that has since been
        // linked elsewhere keeps its place.
        if (entity && m_owner && entity->IsLinked() && entity->GetCarrier() == m_owner)
            entity->GetPlaceLink().Unlink();
        return;
    }
    const eStuff* stuff = item.GetStuff();
    if (!stuff || stuff->entityName.empty())
        return;
    eBone* bone = m_owner && m_owner->GetSkeleton() && !stuff->inventory.linkBone.IsEmpty()
                      ? m_owner->GetSkeleton()->FindBone(stuff->inventory.linkBone)
                      : nullptr;
    // Spawned only where it shows (or is kept): anything else would go again at once.
    if (!bone && !entity && !item.HasTag("keepentity"))
        return;
    entity = item.GetEntity(m_owner);
    if (entity && bone)
        LinkItemEntity(*entity, *bone, stuff->inventory.handleBone.IsEmpty() ? eTag("handle") : stuff->inventory.handleBone);
}

void eBox::RebindUsers()
{
    // BindUser may change the box, so the loop runs over a copy, and each pointer is looked up in
    // the live list before it is used.
    const std::vector<eItem*> items = m_items;
    for (eItem* item : items)
        if (std::find(m_items.begin(), m_items.end(), item) != m_items.end())
            item->BindUser(*this);
}

namespace {

// A trial placement: what the box would do with item clones in a locked
// scratch box of the same size and stack weight, kept as plain records
// (the item the piece came from, amount) on a cell grid of piece numbers.
struct eTrialPiece
{
    const eItem* item;
    int32_t amount;
};

struct eTrialCandidate
{
    const eItem* item;
    eItem* own; // null: the item being placed
    // The sort keys, read once.
    int area, height, serial;
};

// Shared by all trials so that its vectors keep their memory; TryRearrange empties each of them
// before use, and only one trial can run at a time.
struct eTrialScratch
{
    std::vector<eTrialCandidate> sorted;
    std::vector<eTrialPiece> pieces;
    std::vector<int32_t> grid; // piece number + 1, 0 for none
};

eTrialScratch& TrialScratch()
{
    static eTrialScratch scratch;
    return scratch;
}

eTrialCandidate TrialCandidate(const eItem& item, eItem* own)
{
    return {&item, own, Width(item) * Height(item), Height(item), item.GetStuff() ? item.GetStuff()->serial : 0};
}

// Larger area first; in a box wider than tall the taller, then the kind
// with the larger serial. Anything else is a tie.
bool SortsBefore(const eTrialCandidate& a, const eTrialCandidate& b, bool wide)
{
    if (a.area != b.area)
        return a.area > b.area;
    // Sizes 2 by 3 and 3 by 2 both cover 6 cells: in a wide box the one 3 high goes first, in any
    // other box they tie and keep their order.
    if (!wide)
        return false;
    if (a.height != b.height)
        return a.height > b.height;
    return a.serial > b.serial;
}

// Whether the piece may join what lies at a place: asked of the items
// themselves, as the box asks, so that a held piece never stacks (its hand
// would come out empty) and two kept world entities never meet in one
// stack (one of them would be owned by no item).
bool TrialMerges(const eItem& piece, const eTrialPiece& covering)
{
    return piece.CanMergeWith(*covering.item);
}

} // namespace

// Works out a layout holding all the box's items and the new one, without touching any of them. On
// success the list holds one entry per placed portion, in placing order, and g_arrangedBox names
// this box; on failure the list is empty. A single reserved item refuses the trial, since its
// place must not move.
bool eBox::TryRearrange(const eItem& item)
{
    std::vector<eArrangementEntry>& list = ArrangementList();
    list.clear();
    g_arrangedBox = nullptr;
    if (!NoItemReserved())
        return false;

    eTrialScratch& scratch = TrialScratch();
    std::vector<eTrialCandidate>& sorted = scratch.sorted;
    sorted.clear();
    for (eItem* own : m_items)
        sorted.push_back(TrialCandidate(*own, own));
    sorted.push_back(TrialCandidate(item, nullptr));
    const bool wide = m_width > m_height;
    // A stable insertion sort: ties keep the box's own order (the new item
    // last), so every machine gets the same layout; the lists are short.
    for (size_t i = 1; i < sorted.size(); ++i) {
        const eTrialCandidate moving = sorted[i];
        size_t j = i;
        for (; j > 0 && SortsBefore(moving, sorted[j - 1], wide); --j)
            sorted[j] = sorted[j - 1];
        sorted[j] = moving;
    }
    int64_t total = 0, placed = 0;
    for (const eTrialCandidate& candidate : sorted)
        total += candidate.item->GetAmount();

    const int width = std::max<int>(m_width, 0), height = std::max<int>(m_height, 0);
    std::vector<eTrialPiece>& pieces = scratch.pieces;
    pieces.clear();
    std::vector<int32_t>& grid = scratch.grid;
    grid.assign(size_t(width) * size_t(height), 0);

    bool failed = false;
    for (const eTrialCandidate& candidate : sorted) {
        const eStuffObject& description = candidate.item->GetDescription();
        const eStuff* stuff = description.stuff;
        int32_t remaining = description.amount;
        const int32_t limit = PlaceLimit(m_stackWeight, stuff);
        // A kind with a size of 0 still takes one cell here. Without a kind the search below does
        // not run, so an item with units but no kind fails the trial.
        const int w = stuff ? std::max<int>(stuff->inventory.width, 1) : 0;
        const int h = stuff ? std::max<int>(stuff->inventory.height, 1) : 0;
        // Each round places one portion at the first cell with room. With a limit of 10 and free
        // cells enough, 25 units become 10, 10 and 5.
        while (remaining > 0) {
            // First fit, row by row, as the box's own place finding.
            int32_t count = 0, first = 0;
            int foundX = 0, foundY = 0;
            for (int y = 0; stuff && !count && y <= height - h; ++y)
                for (int x = 0; x <= width - w; ++x) {
                    const int32_t* row = grid.data() + size_t(y) * size_t(width);
                    const int32_t at = row[x];
                    int32_t room = limit;
                    if (at != 0)
                        room -= pieces[size_t(at - 1)].amount;
                    // A stack is represented by the item that started it, so later pieces are
                    // compared with that one only.
                    if (room <= 0 || (at != 0 && !TrialMerges(*candidate.item, pieces[size_t(at - 1)])))
                        continue;
                    // The same rule as in CountFittingWithin: all cells of the footprint must be
                    // empty, or all must belong to the piece under the top left cell.
                    bool uniform = true;
                    for (int dy = 0; dy < h && uniform; ++dy) {
                        const int32_t* cells = row + size_t(dy) * size_t(width) + x;
                        for (int dx = 0; dx < w; ++dx)
                            if (cells[dx] != at) {
                                uniform = false;
                                break;
                            }
                    }
                    if (!uniform)
                        continue;
                    count = std::min(room, remaining);
                    first = at;
                    foundX = x;
                    foundY = y;
                    break;
                }
            if (count == 0) {
                failed = true;
                break;
            }
            // candidate.own is null for the item being placed, which is how
            // FindPlaceAfterRearranging recognises its entries.
            list.push_back({candidate.own, eCell{int8_t(foundX), int8_t(foundY)}, count});
            if (first != 0) {
                pieces[size_t(first - 1)].amount += count;
            } else {
                pieces.push_back({candidate.item, count});
                const int32_t number = int32_t(pieces.size());
                // Only a new piece is painted; one that joins a stack covers cells already bearing
                // that stack's number.
                for (int dy = 0; dy < h; ++dy)
                    std::fill_n(grid.data() + size_t(foundY + dy) * size_t(width) + foundX, w, number);
            }
            remaining -= count;
            placed += count;
        }
        if (failed)
            break;
    }
    if (failed || placed != total) {
        list.clear();
        return false;
    }
    g_arrangedBox = this;
    return true;
}

// Carries out the trial made for this box, and does nothing if there is none or it was dropped.
// The new item is not placed: its entries are skipped and its cells left for the caller, who puts
// it in afterwards. No message is sent from here.
void eBox::ApplyRearrangement()
{
    if (g_arrangedBox != this || ArrangementList().empty())
        return;
    std::vector<eArrangementEntry> list;
    // Moved into a local, which also ends the trial: a second call finds nothing to apply.
    list.swap(ArrangementList());
    g_arrangedBox = nullptr;
    std::vector<eItem*> old;
    old.swap(m_items);
    InvalidateGrid();
    // An item the trial had nothing to place of (amount 0) would be lost.
    for (eItem* item : old)
        if (item->GetAmount() <= 0) {
            item->SetBoxCell(nullptr, eCell::None());
            delete item;
        }
    for (const eArrangementEntry& entry : list) {
        eItem* item = entry.item;
        if (!item)
            continue;
        // The entries are replayed in the order of the trial, so an item already at the cell is
        // the stack this portion joined there.
        if (eItem* present = GetItemAt(entry.cell)) {
            item->MoveAmountTo(*present, entry.amount);
            if (!item->GetStuff() || item->GetAmount() == 0) {
                // Merged away whole: its world entity (one that may go, or
                // the two would not have stacked) goes with it, as a part
                // merged by PutAt does, rather than hang on the owner.
                item->DestroyEntity();
                item->SetBoxCell(nullptr, eCell::None());
                delete item;
            }
            continue;
        }
        // All portions but the last are split off. For 15 units placed as 10 and 5, the first
        // entry splits off 10, and the second finds 5 left and stores the item itself.
        eItem* part = entry.amount < item->GetAmount() ? item->Split(entry.amount) : item;
        Append(part, entry.cell);
    }
}

void eBox::ReleaseAll()
{
    // Spreading must come first, as the loop below destroys the world entities of whatever is
    // still in the box. It is left out when the owner is being destroyed rather than having died
    // in play.
    if (m_owner && m_owner->IsDead() && !m_owner->HasFlag(eEntity::FlagDestroyMode))
        SpreadItems();
    std::vector<eItem*> items;
    items.swap(m_items);
    InvalidateGrid();
    for (eItem* item : items) {
        item->DestroyEntity();
        item->Detach();
        item->SetBoxCell(nullptr, eCell::None());
        if (!item->IsNamedByLocation())
            delete item;
    }
    NotifyChanged();
}

void eBox::SpreadItems()
{
    // A "human" owner leaves behind only items in use or whose entity must be kept; any other
    // owner needs the "spread_items" property and leaves all items that can show as an entity.
    const bool soldier = HasProp(m_owner, "human");
    if (!soldier && !HasProp(m_owner, "spread_items"))
        return;
    const int cap = std::max(0, g_max_spread_items.value);
    std::vector<eItem*> spread;
    std::map<const eStuff*, int> totals;
    int count = 0;
    // A first pass that only chooses and counts, because the radius depends on the number of
    // entities and has to be known before the first is placed.
    for (eItem* item : m_items) {
        const eStuff* stuff = item->GetStuff();
        if (soldier) {
            if (item->IsUsed() || !item->MayDestroyEntity()) {
                spread.push_back(item);
                ++count;
            }
            continue;
        }
        // Without an entity name there is nothing to spawn, so such an item is passed over unless
        // it has an entity that must be kept.
        if (item->MayDestroyEntity() && (!stuff || stuff->entityName.empty()))
            continue;
        spread.push_back(item);
        if (stuff && stuff->IsStackable()) {
            ++count;
            continue;
        }
        int& total = totals[stuff];
        const int before = total;
        // Caps the units of one kind across all its items, adding in 64 bits so large amounts do
        // not overflow. With a cap of 7, two items of 5 bring the total to 5 and then 7, and count
        // grows by 5 and then 2.
        total = int(std::min<int64_t>(int64_t(total) + item->GetAmount(), cap));
        count += total - before;
    }
    const float radius = SpreadRadius(count) * 20.0f;
    const Vector3 centre = m_owner->GetPosition();
    const eBoundingCircle2 circle(Vector2(centre.x, centre.y), radius);
    // Extracting, spawning and the event raised on placing all run other code, so the owner is
    // asked of the link each time instead of kept as a raw pointer.
    SoftLink<eGameEntity> owner(m_owner);
    for (eItem* item : spread) {
        const eStuff* stuff = item->GetStuff();
        // A single unit or a stackable item goes out as one entity, the item with it; other items
        // get a fresh entity for each unit.
        if (item->GetAmount() == 1 || (stuff && stuff->IsStackable())) {
            eGameEntity* entity = item->ExtractEntity(owner.Get());
            SettleExtracted(item, entity);
            if (entity)
                PlaceSpreadEntity(*entity, centre);
            continue;
        }
        auto it = totals.find(stuff);
        // Each spawn lowers the kind's total, so later items of that kind share what is left: with
        // a cap of 7, the first item of 5 spawns 5 and the second only 2.
        const int n = it == totals.end() ? 0 : std::min(item->GetAmount(), it->second);
        for (int i = 0; i < n && stuff; ++i) {
            eEntitySpawn request(stuff->entityName);
            request.SetSource(owner.Get(), false);
            eGameEntity* entity = static_cast<eGameEntity*>(request.SpawnGameEntity());
            const float rise = float(XRnd::Draw("rnd:intv.box.spitems")) * radius / 16777216.0f;
            Vector2 point;
            circle.RandomInnerPoint(point);
            --it->second;
            if (entity)
                PlaceSpreadEntity(*entity, Vector3(point.x, point.y, centre.z + rise + 20.0f));
        }
    }
}

// The event is raised last, so whatever it starts sees the entity at its new position.
void PlaceSpreadEntity(eGameEntity& entity, const Vector3& position)
{
    entity.Placement().T = position;
    entity.UpdatePlacement(3, 0);
    Interaction::eInfo(&entity).RaiseMappedEvent("crush_container");
}

// ---- description

void eBox::Save(eSDLWriter& writer, const eBox* base)
{
    // A human's box is written even when empty or unchanged; any other only if it differs from its
    // base or, without a base, if it holds something.
    if (!HasProp(m_owner, "human") && (base ? SameContents(*base) : m_items.empty()))
        return;
    writer.PushKeywords(g_keywords);
    // Written first, so that loading removes the items the box already has before the saved ones
    // are read.
    writer.OpenBlock(KW_Clear);
    writer.Apply(eSDLWriter::BlockEndLine);
    for (const eItem* item : m_items) {
        // Leaves out placeholders and empty items, as a reservation is not part of the saved
        // contents.
        if (!item->GetStuff() || item->GetAmount() == 0)
            continue;
        writer.OpenBlock(KW_Item);
        const eGameEntity* entity = item->GetWorldEntity();
        // An entity that is itself stored is named by its number, anything else by its
        // description; ReadItem tells the two apart by whether a number comes first.
        if (entity && entity->HasGameFlag(eGameEntity::FlagStored))
            writer.WriteInteger(uint16_t(entity->GetSlotId()));
        else
            item->GetDescription().Write(writer);
        writer.OpenBlock(KW_Cell);
        writer.WriteInteger(item->GetCell().x);
        writer.WriteInteger(item->GetCell().y);
        writer.Apply(eSDLWriter::BlockEnd);
        if (item->GetHolder()) {
            writer.OpenBlock(KW_User);
            writer.WriteString(item->GetHolder()->name.Str());
            writer.Apply(eSDLWriter::BlockEnd);
        }
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    writer.PopKeywords();
}

// The start phase sets the lock and the end phase clears it, so the changes made in between reach
// the owner without a message for each. Blocks that are not the box's own go on to eResource.
void eBox::LoadBlock(int phase, eSDLReader& reader)
{
    if (phase == PhaseStart) {
        m_lock = true;
        return;
    }
    if (phase == PhaseEnd) {
        m_lock = false;
        return;
    }
    int32_t keyword = 0;
    {
        // The box's keywords apply to this one word only; the scope closes before the values are
        // read, so an item's description is not read with them.
        eSDLKeywordScope scope(reader, g_keywords);
        keyword = reader.Peek(SDL::kKeyword) ? reader.ReadKeyword() : 0;
    }
    switch (keyword) {
    case KW_Size: {
        // Cells are signed bytes: a size beyond them would wrap.
        const int32_t width = reader.ReadInteger();
        const int32_t height = reader.ReadInteger();
        if (width < 0 || width > 127 || height < 0 || height > 127)
            reader.RaiseError("eInventoryBox", __LINE__,
                              (Core::format("box size %1% x %2% outside 0..127") % width % height).str());
        SetSize(int8_t(width), int8_t(height));
        break;
    }
    case KW_Weight:
        m_stackWeight = reader.ReadFloat();
        break;
    case KW_Clear:
        ReleaseAll();
        break;
    case KW_Item:
        ReadItem(reader);
        break;
    default:
        eResource::LoadBlock(phase, reader);
        break;
    }
}

void eBox::ReadItem(eSDLReader& reader)
{
    eItem* item = nullptr;
    eGameEntity* from = nullptr;
    if (reader.Peek(SDL::kNumber)) {
        uint16_t id = Scene::ReadStoredId(reader, 0xFFFFu, "item");
        // The number is the one from the saved game, so it has to be mapped to the present one
        // before the entity is looked up.
        Scene::RemapEntityId(id);
        eGameEntity* entity = id == 0xFFFFu ? nullptr : Scene::FindEntityById(id);
        const eInventoryServices& services = InventoryServices();
        item = entity && services.entityItem ? services.entityItem(*entity) : nullptr;
        if (!item) {
            Core::LogWarning("eInventoryBox", __LINE__, "Entity item not found");
            reader.SkipBlock(true);
            return;
        }
        // The box owns it from now on.
        if (services.forgetEntityItem)
            services.forgetEntityItem(*entity);
        item->SetEntity(entity);
        from = entity;
    } else {
        eStuffObject description;
        description.Read(reader);
        item = new eItem(description);
    }
    // Held until the box takes it: a cell out of range or a stray token
    // raises a fatal error a trap may catch.
    std::unique_ptr<eItem> held(item);
    bool hasCell = false;
    eCell cell;
    eTag user;
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        int32_t keyword = 0;
        {
            eSDLKeywordScope scope(reader, g_keywords);
            keyword = reader.Peek(SDL::kKeyword) ? reader.ReadKeyword() : 0;
        }
        if (keyword == KW_Cell) {
            cell.x = ReadCoordinate(reader, "cell x");
            cell.y = ReadCoordinate(reader, "cell y");
            hasCell = true;
        } else if (keyword == KW_User) {
            user = eTag(reader.ReadString());
            if (item->GetAmount() != 1 && !(item->GetStuff() && item->GetStuff()->IsStackable()))
                Core::LogWarning("eInventoryBox", __LINE__,
                                 Core::format("Invalid amount for non-stack item in holder box (%d, must be 1)") %
                                     item->GetAmount());
        } else {
            reader.RaiseError("eInventoryBox", __LINE__, "unexpected token");
        }
        reader.ReadBlockEnd();
    }
    item->SetUser(user);
    // The saved cell is used only if the whole amount fits there. Otherwise, or with no cell
    // given, the item goes in through the location, and whatever finds no room is deleted with its
    // entity.
    if (hasCell && CountFitting(*item, cell) == item->GetAmount()) {
        Append(held.release(), cell);
        // Its entity names it again, as the entity of a box item does in
        // play (a rifle linked at its hand): a save after this load writes
        // the item with the entity the box refers to.
        if (from && InventoryServices().adoptEntityItem)
            InventoryServices().adoptEntityItem(*from, *item);
        return;
    }
    eLocation location = eLocation::AtBox(this);
    bool all = false;
    if (eItem* leftover = location.Insert(held.release(), all)) {
        Core::LogWarning("eInventoryBox", __LINE__,
                         Core::format("no place in the box for %1%") % leftover->GetLabel());
        leftover->DestroyEntity();
        delete leftover;
    }
}

// Takes over size and stack weight and, unless CopyNoItems is set, adds clones of the source's
// items at their own cells. Items already in this box are not removed first. A source that is no
// box gives only the base part.
eResource* eBox::CopyFrom(const eResource& source, int flags)
{
    eResource::CopyFrom(source, flags);
    const eBox* other = dynamic_cast<const eBox*>(&source);
    if (!other)
        return this;
    m_width = other->m_width;
    m_height = other->m_height;
    m_stackWeight = other->m_stackWeight;
    InvalidateGrid();
    if (flags & CopyNoItems)
        return this;
    for (const eItem* item : other->m_items) {
        eItem* clone = item->Clone(true);
        // The clone is not in anyone's hand, so the holder is kept by name as its user.
        clone->SetUser(item->GetHolder() ? item->GetHolder()->name : item->GetUser());
        Append(clone, item->GetCell());
    }
    return this;
}

// Must run before any box is loaded or saved, since both work with g_keywords. The keyword nodes
// are static because the list refers to them after this call.
void RegisterBoxModule()
{
    for (size_t i = 0; i < std::size(kKeywordNames); ++i)
        eSDLKeyword::Register(g_nodes[i], g_keywords, kKeywordNames[i], KW_Item + int32_t(i));
    g_max_spread_items.Register();
    g_inventory_spread.Register();
}

void ReleaseBoxModule() { eSDLKeyword::Release(g_keywords); }

} // namespace Inventory
