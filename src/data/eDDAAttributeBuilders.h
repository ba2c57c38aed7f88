// Ready-made attribute sets for the common kinds of declared entries:
// browser dialogs, choice lists made by a function, enumerations over a fixed
// name table and editor hints. Each returns a set whose mask names exactly
// what it changed, so it can be laid over a binder's own set.
#pragma once

#include "data/eDDAAttributes.h"

namespace DDA {

// Picked in the named browser dialog (null: the default "server_box").
eAttributes Browser(const char* dialogName);
eAttributes FunctionBrowser();
// A text chosen from the list the function makes.
eAttributes BrowseAttr(BrowseFunction function, void* context);
// An index into the list the function makes.
eAttributes BrowseAttrText(BrowseFunction function, void* context);
// An index into a null-terminated name table.
eAttributes EnumValue(const char* const* names);
eAttributes MakeEditorHint(BrowseFunction function, void* context);
// A value chosen in the named browser, the extra text its argument (for
// "file_browser" the accepted extensions, blank-separated). The text must
// outlive the attributes.
void FileBrowser(eAttributes& out, const char* browser, const char* extra);

} // namespace DDA
