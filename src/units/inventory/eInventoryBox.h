// The inventory grid box: the rectangle of cells in which an entity keeps
// its items, each covering its kind's inventory size, like items stacked at
// one place up to the stack weight.
//
// Places are found first fit, row by row; a trial repacking (largest area
// first, ties broken by the box's own item order so every machine gets the
// same layout) is applied only when the caller asks. A reserved placeholder
// (amount 0) blocks its cells. Boxes are read and written as part of their
// owner's description: "size" and "cell" are 8-bit and a value outside is
// a data error naming the file. When its owner dies the box spreads its
// items as world entities around it ("human" and "spread_items" owners
// only). The box owns the items of its list. Main thread only.
#pragma once

#include "core/eTag.h"
#include "io/resource/eResource.h"
#include "units/inventory/eInventoryItem.h"

#include <cstdint>
#include <vector>

class eGameEntity;
class eSDLReader;
class eSDLWriter;
struct Vector3;
namespace Core {
template <class T> class eConsoleVarOf;
}

namespace Inventory {

struct eArrangementEntry
{
    eItem* item = nullptr; // null: the item being placed
    eCell cell;
    int32_t amount = 0;
};

class eBox : public eResource
{
public:
    // Copy flags: 2 and 4 copy the size and stack weight only.
    static constexpr int CopyNoItems = 4;

    eBox() = default;
    ~eBox() override;

    // ---- queries
    bool IsInside(eCell cell) const;
    int FindItemAt(eCell cell) const;
    eItem* GetItemAt(eCell cell) const;
    eItem* GetItem(int index) const;
    int32_t CountFitting(const eItem& item, eCell cell) const;
    bool CanPlaceAt(const eItem& item, eCell cell) const;
    int32_t FindPlace(const eItem& item, eCell* cell, bool rearrange);
    // FindPlace's rearranging half alone, for a caller whose plain search
    // of the unchanged box just found nothing.
    int32_t FindPlaceAfterRearranging(const eItem& item, eCell* cell);
    bool NoItemReserved() const;
    bool SameContents(const eBox& other) const;
    float TotalMass() const;

    // ---- changes
    void NotifyChanged();
    eItem* PutAt(eItem* item, eCell cell, int32_t amount);
    eItem* TakeAt(eCell cell, int32_t amount);
    void Remove(eItem* item);
    bool ReserveAt(const eSharedObject::Request& owner, const eItem& item, eCell cell);
    void ReserveItemAt(const eSharedObject::Request& owner, eCell cell);
    void UnreserveAt(const eSharedObject::Request& owner, eCell cell);
    void ShowItem(eItem& item, bool show);
    void RebindUsers();
    bool TryRearrange(const eItem& item);
    void ApplyRearrangement();
    void ReleaseAll();
    void SpreadItems();
    // Appends an item set to its cell (loading, copying, repacking).
    void Append(eItem* item, eCell cell);

    // ---- description
    void Save(eSDLWriter& writer, const eBox* base);
    void Save(eSDLWriter& writer, int) override { Save(writer, nullptr); }
    void LoadBlock(int phase, eSDLReader& reader) override;
    eResource* CreateEmpty() const override { return new eBox(); }
    eResource* CopyFrom(const eResource& source, int flags) override;

    const std::vector<eItem*>& Items() const { return m_items; }
    int8_t GetWidth() const { return m_width; }
    int8_t GetHeight() const { return m_height; }
    void SetSize(int8_t width, int8_t height)
    {
        m_width = width;
        m_height = height;
        InvalidateGrid();
    }
    // After an item of the list moved or left: the cell grid is made again.
    void InvalidateGrid()
    {
        m_gridValid = false;
        DropArrangement();
    }
    float GetStackWeight() const { return m_stackWeight; }
    void SetStackWeight(float weight)
    {
        m_stackWeight = weight;
        DropArrangement();
    }
    bool IsLocked() const { return m_lock; }
    void SetLocked(bool on) { m_lock = on; }
    eGameEntity* GetOwner() const { return m_owner; }
    void SetOwner(eGameEntity* owner) { m_owner = owner; }

    static const std::vector<eArrangementEntry>& Arrangement();
    static eSDLKeywordList Keywords();

private:
    void ReadItem(eSDLReader& reader);
    // Forgets a pending trial repacking made for this box.
    void DropArrangement() const;
    // The grid of the first item in list order covering each cell.
    void BuildGrid() const;
    int32_t CountFittingWithin(const eItem& item, eCell cell, int32_t limit) const;
    void PaintGrid(const eItem& item, int32_t index) const;

    std::vector<eItem*> m_items;
    int8_t m_width = 0;
    int8_t m_height = 0;
    float m_stackWeight = 0.0f;
    bool m_lock = false;
    eGameEntity* m_owner = nullptr;
    mutable std::vector<int32_t> m_grid; // list index + 1, 0 for none
    mutable bool m_gridValid = false;
};

// Sets a spread entity's position, updates its placement and raises the
// event its type binds to "crush_container".
void PlaceSpreadEntity(eGameEntity& entity, const Vector3& position);

// g_max_spread_items (7) and g_inventory_spread (0).
extern Core::eConsoleVarOf<int> g_max_spread_items;
extern Core::eConsoleVarOf<int> g_inventory_spread;

// The box keyword list and console variables, and their release.
void RegisterBoxModule();
void ReleaseBoxModule();

} // namespace Inventory
