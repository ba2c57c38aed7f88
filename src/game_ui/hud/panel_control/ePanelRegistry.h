// The registry of named command-panel items: records {name, creator, next}
// in registration order, searched case-insensitively from the head. Filled
// by RegisterPanelItems before the main loop. Main thread.
#pragma once

#include <memory>
#include <string>

namespace GameControl::PanelControl {

class eItem;

struct eItemRecord
{
    const char* name;
    std::unique_ptr<eItem> (*creator)();
    eItemRecord* next = nullptr;
};

const eItemRecord* FindItemRecord(const std::string& name);
std::unique_ptr<eItem> CreateRegisteredItem(const std::string& name);
void RegisterPanelItems();
void ReleasePanelItems();

} // namespace GameControl::PanelControl
