// The mine laying field: a transient grid of square cells over an area, one
// cell per future mine, shared by the units that lay mines together, the
// "mined" condition term and the player's mine action.
//
// Cells are made by SetArea in rows of increasing y, each row of increasing
// x, at the lattice points (multiples of the step) that the area contains.
// An area whose lattice would hold more than kMaxCells points, or indices
// past 16 bits, is refused with a warning naming it and leaves the field
// without cells. A cell counts a mine when an entity with a mine part,
// armed ("mined"), laid by the field's side and holding an item of the
// field's type tags, stands in the cell's square; a mine that touches two
// cells belongs to the earlier. Nothing of a field is ever saved. Main
// thread only.
#pragma once

#include "ai/orders/eMineOrders.h"
#include "core/eSoftLink.h"
#include "core/eTags.h"
#include "geometry/eBoundingAreas.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class eActor;
class eGameEntity;

namespace Helper::Mining {

enum eFieldType : int { TypeAny = 0, TypeAntiPersonnel = 1, TypeAntiTank = 2 };

struct eCell
{
    int16_t x = 0;
    int16_t y = 0;
    SoftLink<eGameEntity> mine;
    SoftLink<eActor> miner;
};

class eLayingField;

// An order's handle on its cell; empty when it has no field.
struct eCellRef
{
    eLayingField* field = nullptr;
    int index = -1;
    int16_t x = -1;
    int16_t y = -1;

    bool IsEmpty() const { return field == nullptr; }
    void Reserve(eActor* actor) const;
    void Release() const;
    void Refresh() const;
    eBoundingBox2 GetBox() const;
    // A point within a quarter step of the centre, from the current generator.
    void RandomPoint(float& x, float& y) const;
};

class eLayingField : public Order::eMineCellPlan
{
public:
    // Lattice points a field may hold (a 200 m square at the smaller step
    // holds 10,000).
    static constexpr int64_t kMaxCells = 1 << 20;

    // The step comes from "g_mineAtStep" (type 2) or "g_mineApStep", read now.
    eLayingField(uint8_t side, int type);
    ~eLayingField() override;
    eLayingField(const eLayingField&) = delete;
    eLayingField& operator=(const eLayingField&) = delete;

    // Rebuilds the cells and links the mines already lying in them; the name
    // only labels a warning.
    void SetArea(const eBoundingArea& area, const std::string& name = std::string());
    float GetFilledRatio() const;
    bool IsFilled() const;
    const eTags& GetTypeTags() const;
    eCellRef FindNearestFreeCell(const Vector3& point);
    // A point (x, y, terrain height) for each cell without a mine, nearest
    // first; cells at one distance keep their order.
    void GetFreeCellPoints(std::vector<Vector3>& list, const Vector3& point) const;

    int GetType() const { return m_type; }
    uint8_t GetSide() const { return m_side; }
    float GetStep() const { return m_step; }
    const std::vector<eCell>& GetCells() const { return m_cells; }
    Vector2 CellCentre(const eCell& cell) const { return Vector2(float(cell.x) * m_step, float(cell.y) * m_step); }

    void ScanCell(eCell& cell);
    void RelinkMines();

    // eMineCellPlan, for the mine orders.
    int FindNearestFree(const Vector3& point) override { return FindNearestFreeCell(point).index; }
    void ReserveCell(int index, eActor* unit) override;
    void ReleaseCell(int index) override;
    void RefreshCell(int index) override;
    Vector3 LayingPoint(int index) override;
    const eTags& GetMineTags() const override { return GetTypeTags(); }
    bool IsComplete() const override { return IsFilled(); }
    bool GetCellSquare(int index, Vector2& centre, float& half) const override;

private:
    friend struct eCellRef;
    // Whether the entity counts as a mine of this field.
    bool Qualifies(eGameEntity& entity) const;
    // The game entities of the scene standing in the box, in scene order.
    void Gather(const Box2& box, std::vector<eGameEntity*>& out) const;
    bool IsMineOfAnyCell(const eGameEntity* entity) const;

    int m_type;
    uint8_t m_side;
    float m_step;
    std::vector<eCell> m_cells;
};

// Where the fields find the scene's entities; tests hand their own list.
using eEntitySource = std::function<void(std::vector<eGameEntity*>&)>;
void SetEntitySource(eEntitySource source);

// Hook the player's controller installs to drop its on-map marker of a field.
extern void (*RemoveActionMarker)(const eLayingField* field);
// And to drop its mark of a cell a mine was just laid in.
extern void (*MineLaidMarker)(const eLayingField* field, const Vector2& cellCentre);

// The type tags and the step variables, and the mine orders' zone fields
// and flags; the release forgets the source.
void RegisterMiningModule();
void ReleaseMiningModule();

} // namespace Helper::Mining
