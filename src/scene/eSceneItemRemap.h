// The item remap of the map being loaded: names read from the scene files
// (entity definitions, breeds, tag lists, soldier names) that the map's
// "remap.set" replaces. The table is filled at the start of a load and
// emptied once the loading phases are done, so it is empty outside a load.
// Names compare byte for byte; a later entry for a name replaces the
// earlier one. Main thread.
#pragma once

#include <string>

namespace Scene {

// Empties the table, then reads the file (signature "item_remap"; brace
// blocks of two strings: the name and its replacement) when it exists.
void ReadItemRemap(const std::string& path);
void ClearItemRemap();
// The name's replacement, else the name itself.
std::string RemapItemName(const std::string& name);
size_t ItemRemapCount();

} // namespace Scene
