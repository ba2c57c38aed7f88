// What the front end gives the GUI at its start: framed panels, the page
// locations and the first page.
//
// The first page is "test" when ui_testPage is set, else "start" (the
// engine has no viewer mode here); ShowFirstPage shows it through the page
// registry. The page locations (the tree read from "/interface/pages/")
// come with the menu pages: until then their load and release have nothing
// to do.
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

namespace GUI::Navigation {

void Load();
void Release();
// Until the page location tree is read there is no location to enter.
bool Enter(const std::string& name);
void Exit();

} // namespace GUI::Navigation
