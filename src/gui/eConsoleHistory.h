// The in-game console's line history.
//
// Log lines of switched-on channels arrive here with their colour tags
// ("<c(...)>", a doubled '<' for one '<'); the console dialog renders them.
// The history keeps the newest lines only. Lines may come from any thread.
#pragma once

#include <string>
#include <vector>

namespace GUI {

void ConsoleAddLine(const std::string& lineWithTags);
std::vector<std::string> ConsoleHistory();
void ResetConsoleHistory();

} // namespace GUI
