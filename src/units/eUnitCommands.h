// Console commands of the unit modules, as the console reaches them.
//
// "ui_clearStuffViewManager" clears the cache of item sprites;
// "g_component" applies break, destroy or restore to a named component of the
// game control's selected actors, or of its active actor when none is
// selected (nothing outside play). The cache itself is the item preview
// pictures' (eStuffViews). Main thread.
#pragma once

namespace ActiveTemplate {
class eParser;
}

namespace Stuff {
// Empties the item preview pictures' cache (defined with it).
void ClearViewCacheCommand(ActiveTemplate::eParser& parser);
} // namespace Stuff

namespace Actor {

enum class eComponentOperation { None, Break, Destroy, Restore };

// "break", "destroy" or "restore"; None for another word.
eComponentOperation ParseComponentOperation(const char* word);
void ComponentCommand(ActiveTemplate::eParser& parser);

// "ui_clearStuffViewManager" and "g_component".
void RegisterUnitCommands();

} // namespace Actor
