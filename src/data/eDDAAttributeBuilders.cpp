/*
 * Composes attribute sets from the setters of eAttributes, so that every deviation from the
 * default is recorded as specified. The choice builders start from Chosen and add a source of
 * choices, an editor and, for lists, whether text or index is stored.
 */
#include "data/eDDAAttributeBuilders.h"

namespace DDA {

namespace {
// FreeInput has to be switched off explicitly because the default set has it on.
eAttributes Chosen()
{
    eAttributes a;
    a.Set(eAttributes::HasChoices, true);
    a.Set(eAttributes::FreeInput, false);
    return a;
}
} // namespace

eAttributes Browser(const char* dialogName)
{
    eAttributes a = Chosen();
    a.SetEditorKind(eAttributes::EditorInput);
    a.SetChoices(eAttributes::ChoiceBrowserDialog, dialogName, nullptr);
    return a;
}

eAttributes FunctionBrowser()
{
    return Browser("function_browser");
}

eAttributes BrowseAttr(BrowseFunction function, void* context)
{
    eAttributes a = Chosen();
    a.SetValueMode(eAttributes::ValueChoiceText);
    a.SetEditorKind(eAttributes::EditorCombo);
    a.SetChoiceFunction(function, context);
    return a;
}

// Differs from BrowseAttr only in the value mode: here the variable holds the position in the
// list, there the chosen text.
eAttributes BrowseAttrText(BrowseFunction function, void* context)
{
    eAttributes a = Chosen();
    a.SetValueMode(eAttributes::ValueChoiceIndex);
    a.SetEditorKind(eAttributes::EditorCombo);
    a.SetChoiceFunction(function, context);
    return a;
}

eAttributes EnumValue(const char* const* names)
{
    eAttributes a = Chosen();
    a.SetValueMode(eAttributes::ValueChoiceIndex);
    a.SetEditorKind(eAttributes::EditorCombo);
    a.SetChoices(eAttributes::ChoiceNameList, names, nullptr);
    return a;
}

// Leaves HasChoices and FreeInput unspecified, so a set it is merged into keeps its own.
eAttributes MakeEditorHint(BrowseFunction function, void* context)
{
    eAttributes a;
    a.SetEditorKind(eAttributes::EditorSet);
    a.SetChoiceFunction(function, context);
    return a;
}

void FileBrowser(eAttributes& out, const char* browser, const char* extra)
{
    out = Browser(browser);
    // Must follow Browser, whose SetChoices call stores a null context.
    out.SetChoiceContext(const_cast<char*>(extra));
}

} // namespace DDA
