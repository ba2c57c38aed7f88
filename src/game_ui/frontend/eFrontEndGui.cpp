/*
 * Connects the GUI library to the front end through tables of function pointers. ConnectGui fills
 * the tables, partly with small adapters that fit the front end's own factory functions to the
 * signatures the tables expect, and DisconnectGui takes the entries out again. Through them the
 * GUI reaches frames, menu widgets, page locations and the first page. The first page's name is
 * worked out anew at each showing and also serves as its script tag.
 */
#include "game_ui/frontend/eFrontEndGui.h"

#include "game_ui/control/eActionCursors.h"
#include "game_ui/frontend/eFrameView.h"
#include "game_ui/hud/eInterfaceSettings.h"
#include "game_ui/frontend/eMenuPage.h"
#include "game_ui/frontend/eMenuWidgets.h"
#include "game_ui/frontend/eNavigation.h"
#include "gui/eFrontEndServices.h"
#include "gui/eGUI.h"
#include "gui/ePages.h"
#include "gui/eStuffInfo.h"
#include "units/inventory/eStuffViews.h"
#include "core/eTags.h"

namespace FrontEnd {

namespace {
GUI::eFrameViewBase* MakeFrameView(eDialog* parent, int kind, const Point2i& innerSize, const std::string& text)
{
    return NewFrameView(parent, kind, innerSize, text);
}

// The hook carries no position, so the list box gets the default placement; the text, input line
// and combo box adapters turn their point into one with Placement::At.
eListbox* MakeMenuListbox(eDialog* parent, const Point2i& size)
{
    return GUI::NewMenuListbox(parent, size, GUI::Placement());
}

eStaticText* MakeMenuText(eDialog* parent, const std::string& text, const Point2i& position)
{
    return GUI::NewMenuText(parent, text, GUI::Placement::At(position));
}

eCheckbox* MakeMenuCheckbox(eDialog* parent, const std::string& text, const Point2i& position)
{
    return GUI::NewMenuCheckbox(parent, text, position);
}

eInputLine* MakeMenuInputLine(eDialog* parent, int width, const Point2i& position)
{
    return GUI::NewMenuInputLine(parent, width, GUI::Placement::At(position));
}

eCombobox* MakeMenuCombobox(eDialog* parent, const Point2i& size, const Point2i& position)
{
    return GUI::NewMenuCombobox(parent, size, GUI::Placement::At(position));
}
} // namespace

std::string FirstPageName()
{
    return GUI::IsTestPageAsked() ? "test" : "start";
}

void ShowFirstPage()
{
    // A page's scripts are those named after it.
    const std::string name = FirstPageName();
    eTags scripts;
    scripts.Insert(eTag(name));
    GUI::ShowPage(name, scripts, false);
}

namespace {

// The background page the menus share goes with the GUI.
void ReleasePages()
{
    ReleaseBackgroundPage();
    GUI::Navigation::Release();
}

} // namespace

void ConnectGui()
{
    GUI::eFrontEndServices& services = GUI::FrontEndServices();
    services.newFrameView = &MakeFrameView;
    services.loadPageLocations = &GUI::Navigation::Load;
    services.releasePageLocations = &ReleasePages;
    services.enterPageLocation = &GUI::Navigation::Enter;
    services.exitPageLocation = &GUI::Navigation::Exit;
    services.showFirstPage = &ShowFirstPage;
    services.newMenuListbox = &MakeMenuListbox;
    services.addMenuListText = &GUI::AddListItem;
    services.newMenuText = &MakeMenuText;
    services.newMenuCheckbox = &MakeMenuCheckbox;
    services.newMenuInputLine = &MakeMenuInputLine;
    services.newMenuCombobox = &MakeMenuCombobox;
    // The cell size goes into two tables, one for dragging and one for the inventory views, so
    // both use the same function.
    GUI::DragNDrop::eStuffServices& drag = GUI::DragNDrop::StuffServices();
    drag.inventoryCellSize = &GameControl::InventoryCellSize;
    Stuff::ViewServices().inventoryCellSize = &GameControl::InventoryCellSize;
    drag.forbiddingCursor = &Interface::Action::ForbiddingCursor;
}

void DisconnectGui()
{
    // Assigning a default-constructed table resets all its hooks at once, so a hook added to
    // either of these two needs no line here. In the view table only the pointer set by ConnectGui
    // is cleared.
    GUI::FrontEndServices() = GUI::eFrontEndServices();
    GUI::DragNDrop::StuffServices() = GUI::DragNDrop::eStuffServices();
    Stuff::ViewServices().inventoryCellSize = nullptr;
}

} // namespace FrontEnd
