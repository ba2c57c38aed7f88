// The engine's configuration at start-up: the command line and
// "/set/registry.reg" read into the configuration tree, the version lines of
// the log, and the console command that lists repository names.
//
// The command line is kept as one text in the form the process was started
// with (the program path first, quoted, and so is every argument holding a
// blank); options ("-name") become the keys "cmdline/name" with their
// following arguments as value and numbered children. Each argument the
// process was given stays one token, blanks and all. It reads a structured
// text file and lists the repository, so it lies in the data layer, above
// both. Main thread.
#pragma once

#include <string>

namespace Core {

// Keeps the process's arguments as one command-line text.
void SetCommandLine(int argc, const char* const* argv);
const std::string& GetCommandLine();
// The program file's full path (what "cmdline" holds).
std::string GetModulePath();

// Empties the tree, reads the registry file, sends event 999, reads the
// command line, then lets the cameras take their settings.
void ReadConfiguration();
// What reads the cameras' settings from the tree (the renderer installs it).
void SetCameraSettingsReader(void (*reader)());
// The arguments given to SetCommandLine.
void ReadCommandLine();
// A command line as one text, split at blanks (no quoting).
void ReadCommandLine(const std::string& commandLine);
// "Product: ..." and "Build: ..." on log channel 0.
void LogVersionLines();

// "s_select".
void RegisterCoreInitCommands();
// Logs "Select <prefix> <suffix>" and every repository name under the
// prefix that ends with the suffix, on channel 1.
void SelectResources(std::string prefix, std::string suffix);

} // namespace Core
