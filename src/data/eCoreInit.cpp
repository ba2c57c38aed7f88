/*
 * Turns the start-up command line and the registry file into entries of the configuration tree.
 * SetCommandLine keeps the arguments in two function-local statics, one printable text and one
 * list of tokens, and has to run before ReadConfiguration, whose argument-free ReadCommandLine
 * works from the tokens. Both forms of ReadCommandLine end in ReadArguments, which rebuilds the
 * "cmdline" key; only the text form must first cut its input into tokens. The version lines and
 * the repository listing share only the log helper with each other and leave the tree alone.
 */
#include "data/eCoreInit.h"

#include "core/eActiveTemplate.h"
#include "core/eActiveTemplateCommands.h"
#include "core/eErrors.h"
#include "core/eEventMessage.h"
#include "core/eFormat.h"
#include "core/eLogStream.h"
#include "core/eRegistry.h"
#include "core/eTokenizer.h"
#include "core/eVersion.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "platform/system/eProgramFile.h"

#include <vector>

namespace Core {

namespace {
// Sent after the registry file was read, before the command line.
constexpr int32_t EventRegistryRead = 999;

// Null until a reader is installed; ReadConfiguration then skips the camera step.
void (*g_cameraSettingsReader)() = nullptr;

std::string& CommandLineText()
{
    static std::string text;
    return text;
}

// The arguments after the program path, each as the shell passed it.
std::vector<std::string>& Arguments()
{
    static std::vector<std::string> arguments;
    return arguments;
}

void LogLine(int channel, const std::string& text)
{
    eLogStream log(channel);
    log << text;
    log.EndLine();
}

void SelectCommand(ActiveTemplate::eParser& parser)
{
    parser.NextToken();
    const std::string prefix = parser.GetString();
    parser.NextToken();
    std::string suffix;
    if (parser.Kind() != ActiveTemplate::TokenEnd)
        suffix = parser.GetString();
    // One check covers both arguments, so a malformed command lists nothing.
    if (!parser.Error().empty())
        return;
    SelectResources(prefix, suffix);
}
// A path the configuration tree can hold: no empty component.
bool IsOptionName(const std::string& name)
{
    // Accepts "video/width"; refuses "", "/video", "video/" and "video//width".
    return !name.empty() && name.front() != '/' && name.back() != '/' && name.find("//") == std::string::npos;
}
} // namespace

void SetCommandLine(int argc, const char* const* argv)
{
    std::string& text = CommandLineText();
    text.clear();
    Arguments().clear();
    for (int i = 0; i < argc; ++i) {
        // A null entry counts as an empty argument, because a std::string cannot be built from
        // null.
        const std::string argument = argv[i] ? argv[i] : "";
        // Quoted where a blank would otherwise split it, so the logged line reads back as run.
        const bool quoted = i == 0 || argument.empty() || argument.find_first_of(" \t") != std::string::npos;
        // The program path goes into the text only. The arguments game, -name and a b give the
        // text "game" -name "a b" and the two tokens -name and a b.
        if (i > 0) {
            text += ' ';
            Arguments().push_back(argument);
        }
        text += quoted ? '"' + argument + '"' : argument;
    }
}

const std::string& GetCommandLine()
{
    return CommandLineText();
}

std::string GetModulePath()
{
    std::string path = Platform::GetProgramPath();
    if (path.size() > 260)
        path.resize(260);
    return path;
}

void ReadConfiguration()
{
    eRegistry::Load(IO::eResourceName("/set/registry.reg").Str());
    eEventMessage(EventRegistryRead).Send();
    // Loading empties the tree, so the command line has to come after it or the "cmdline" keys
    // would be lost. The cameras come last and so see the file and the command line together.
    ReadCommandLine();
    if (g_cameraSettingsReader)
        g_cameraSettingsReader();
}

void SetCameraSettingsReader(void (*reader)())
{
    g_cameraSettingsReader = reader;
}

namespace {
// An option opens a key and the arguments after it fill that key: the tokens -res 800 600 give
// "cmdline/res" the value 800 and a child "0" holding 600. A leading '-' always marks an option,
// so -5 opens the key "5" and is not taken as a number.
void ReadArguments(const std::vector<std::string>& tokens)
{
    eRegistryKey cmdline("cmdline");
    cmdline.Clear();
    cmdline.SetValue(GetModulePath());
    std::string option;
    for (const std::string& token : tokens) {
        if (!token.empty() && token[0] == '-') {
            option = token.substr(1);
            // "-" alone or "-a//b" names no key; the tree would end the process on it.
            if (!IsOptionName(option)) {
                LogWarning("eCoreInit", 0, format("Wrong command line parameter \"%1%\"") % token);
                // With no current option, the arguments of the refused one are warned about below
                // instead of landing under the option before it.
                option.clear();
                continue;
            }
            // Creates the key even when no argument follows, and leaves the value empty so that
            // the first argument can take it.
            eRegistryKey(cmdline, option).SetValue("");
        } else if (!option.empty()) {
            eRegistryKey key(cmdline, option);
            eRegistryNode* node = key.GetOrCreateNode();
            if (node->Value().empty())
                node->SetValue(token);
            else
                node->AddChild(std::to_string(node->ChildCount()), true)->SetValue(token);
        } else {
            LogWarning("eCoreInit", 0, format("Wrong command line parameter \"%1%\"") % token);
        }
    }
}
} // namespace

void ReadCommandLine()
{
    ReadArguments(Arguments());
}

void ReadCommandLine(const std::string& commandLine)
{
    // Drop the program path: quoted up to its closing quote, else up to the first blank.
    std::string rest = commandLine;
    // The text "C:\my game\g.exe" -w 800, quoted as shown, leaves -w 800: the closing quote ends
    // the path and the blanks after it go too.
    if (rest.size() >= 2 && rest[0] == '"') {
        const size_t close = rest.find('"', 1);
        if (close != std::string::npos)
            rest.erase(0, close + 1);
        rest.erase(0, rest.find_first_not_of(' ') == std::string::npos ? rest.size() : rest.find_first_not_of(' '));
    } else if (!rest.empty()) {
        const size_t blank = rest.find(' ');
        rest.erase(0, blank == std::string::npos ? rest.size() : blank + 1);
    }

    std::vector<std::string> tokens;
    // The loop ends at the first empty token. Tokens are copied into strings because Token is a
    // static function and belongs to no particular tokenizer object.
    for (eTokenizer split(rest, " "); *eTokenizer::Token(); split.Next())
        tokens.emplace_back(eTokenizer::Token());
    ReadArguments(tokens);
}

void LogVersionLines()
{
    LogLine(0, std::string("Product: ") + GetProductName() + " - v" + GetVersionText() + " - " + GetEdition());
    LogLine(0, std::string("Build: ") + GetBuildText());
}

// Both texts are taken by value because they are normalised in place. An empty prefix lists
// nothing, and "set" is searched as "/set".
void SelectResources(std::string prefix, std::string suffix)
{
    if (prefix.empty())
        return;
    if (prefix[0] != '/')
        prefix = "/" + prefix; // (insert draws a false -Wrestrict from GCC 12)
    LogLine(1, "Select " + prefix + " " + suffix);
    IO::NormalizePath(prefix);
    IO::NormalizePath(suffix);
    for (IO::eFileFinder finder(prefix, suffix); finder.IsFound(); finder.Next())
        LogLine(1, finder.GetName());
}

void RegisterCoreInitCommands()
{
    ActiveTemplate::RegisterCommand("s_select", &SelectCommand,
                                    "s_select \"path_begin\" [\"path_end\"] - display repository resources");
}

} // namespace Core
