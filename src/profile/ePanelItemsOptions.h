// The command panel's item options: one record per panel item, in the
// player's layout order.
//
// A named reflected list: each record is named by its interned item name (an
// action's name or a registered panel item's). Unlike other named lists,
// names may repeat: every record read from a file is appended. A record
// places its item in a fixed cell or none (-1, -1), shows it only while every
// tag of its condition holds, orders it by priority and keeps a browse name
// that the panel reads and writes but does not use. The records live with
// the player's settings that hold them; the command panel above reads them.
// Main thread only.
#pragma once

#include "core/eTag.h"
#include "core/eTags.h"
#include "data/eDDAVector.h"
#include "core/tPoint2.h"

namespace GameControl::PanelControl {

class eItemOptions : public DDA::eServer
{
public:
    static constexpr tPoint2<int> NoCell{-1, -1};

    const char* GetClassName() const override { return "GameControl::PanelControl::eItemOptions"; }
    void Describe() override;

    eTag name;
    tPoint2<int> position = NoCell;
    eTags condition;
    int priority = 0;
    eTag browse;
};

class eItemsOptions : public DDA::eNamedVector<eItemOptions>
{
public:
    eItemsOptions() { options = DescribeItems; }
    eItemsOptions(const eItemsOptions&) = delete;
    eItemsOptions& operator=(const eItemsOptions&) = delete;
    ~eItemsOptions() override { Clear(); }

    const char* GetClassName() const override { return "GameControl::PanelControl::eItemsOptions"; }
    eItemOptions* Item(size_t index) const { return static_cast<eItemOptions*>(At(index)); }
};

} // namespace GameControl::PanelControl
