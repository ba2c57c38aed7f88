// What the front end gives the GUI at its start: framed panels, the page
// locations and the first page.
//
// The first page is "test" when ui_testPage is set, else "start" (the
// engine has no viewer mode here); ShowFirstPage shows it through the page
// registry. The page locations are the tree of eNavigation, built when the
// desktop is made and released with it.
// ConnectGui installs these into the GUI's front-end hooks; DisconnectGui
// takes them out. Main thread.
#pragma once

#include <string>

namespace FrontEnd {

std::string FirstPageName();
void ShowFirstPage();

void ConnectGui();
void DisconnectGui();

} // namespace FrontEnd
