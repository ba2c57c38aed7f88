// The command panel's item options: one record per panel item, in the
// player's layout order.
//
// A named reflected list: each record is named by its interned item name.
// Unlike other named lists, names may repeat: every record read from a file
// is appended. The record's further fields belong to the HUD, which declares
// them in the record's Describe. Main thread only.
#pragma once

#include "core/eTag.h"
#include "data/eDDAVector.h"

namespace GameControl::PanelControl {

class eItemOptions : public DDA::eServer
{
public:
    eTag name;

    const char* GetClassName() const override { return "GameControl::PanelControl::eItemOptions"; }
};

class eItemsOptions : public DDA::eNamedVector<eItemOptions>
{
public:
    eItemsOptions() = default;
    eItemsOptions(const eItemsOptions&) = delete;
    eItemsOptions& operator=(const eItemsOptions&) = delete;
    ~eItemsOptions() override { Clear(); }

    const char* GetClassName() const override { return "GameControl::PanelControl::eItemsOptions"; }
};

} // namespace GameControl::PanelControl
