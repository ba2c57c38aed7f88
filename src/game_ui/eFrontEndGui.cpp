/*
 * Joins the GUI to the front end through function pointers written into two service tables, one
 * for pages and widgets and one for drag and drop. ConnectGui must run before the GUI relies on
 * these hooks, and DisconnectGui takes them out again. The first page's name is worked out at the
 * moment it is shown.
 */
#include "game_ui/eFrontEndGui.h"

#include "game_ui/eActionCursors.h"
#include "game_ui/eFrameView.h"
#include "game_ui/eInterfaceSettings.h"
#include "game_ui/eMenuWidgets.h"
#include "gui/eFrontEndServices.h"
#include "gui/eGUI.h"
#include "gui/ePages.h"
#include "gui/eStuffInfo.h"

namespace FrontEnd {

namespace {
GUI::eFrameViewBase* MakeFrameView(eDialog* parent, int kind, const Point2i& innerSize, const std::string& text)
{
    return NewFrameView(parent, kind, innerSize, text);
}
} // namespace

std::string FirstPageName()
{
    return GUI::IsTestPageAsked() ? "test" : "start";
}

void ShowFirstPage()
{
    GUI::ShowPage(FirstPageName(), false);
}

void ConnectGui()
{
    GUI::eFrontEndServices& services = GUI::FrontEndServices();
    services.newFrameView = &MakeFrameView;
    services.loadPageLocations = &GUI::Navigation::Load;
    services.releasePageLocations = &GUI::Navigation::Release;
    services.showFirstPage = &ShowFirstPage;
    services.newMenuListbox = &NewMenuListbox;
    services.addMenuListText = &AddMenuListText;
    GUI::DragNDrop::eStuffServices& drag = GUI::DragNDrop::StuffServices();
    drag.inventoryCellSize = &GameControl::InventoryCellSize;
    drag.forbiddingCursor = &Interface::Action::ForbiddingCursor;
}

// Assigning default-made tables resets them whole, so hooks that other code put into the same
// tables go too.
void DisconnectGui()
{
    GUI::FrontEndServices() = GUI::eFrontEndServices();
    GUI::DragNDrop::StuffServices() = GUI::DragNDrop::eStuffServices();
}

} // namespace FrontEnd

namespace GUI::Navigation {

void Load()
{
}

void Release()
{
}

} // namespace GUI::Navigation
