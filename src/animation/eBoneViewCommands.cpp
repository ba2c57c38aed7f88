/*
 * Keeps the list of bone names and the console command that shows, switches or replaces it. The
 * command looks at its first argument to choose between reporting, the int switch and a list of
 * names, and changes the list only once the whole line has parsed, so a faulty line leaves the old
 * filter in place.
 */
#include "animation/eBoneViewCommands.h"

#include "core/eActiveTemplate.h"
#include "core/eActiveTemplateCommands.h"
#include "core/eLogStream.h"

namespace Bone {

namespace {
std::vector<std::string>& Filter()
{
    static std::vector<std::string> filter;
    return filter;
}

// A variable holding a text is a name like a quoted one; one holding an int switches.
bool IsVariableOfType(ActiveTemplate::eParser& parser, int type)
{
    if (parser.Kind() != ActiveTemplate::TokenVariable)
        return false;
    // An unknown variable answers false, so the command goes on to read it as a name.
    const ActiveTemplate::eValue* value = parser.Context().FindVariable(parser.Token());
    return value && value->Type() == type;
}

// Without arguments: what the filter shows, on the debug channel.
void ReportFilter()
{
    const std::vector<std::string>& filter = Filter();
    Core::eLogStream line(1);
    if (filter.empty()) {
        line << "0";
    } else if (filter.front() == "*") {
        line << "1";
    } else {
        line << "Showing bones started from:";
        for (const std::string& pattern : filter)
            line << " \"" << pattern << "\"";
    }
}

void BonesNamesCommand(ActiveTemplate::eParser& parser)
{
    parser.NextToken();
    if (parser.Kind() == ActiveTemplate::TokenEnd) {
        ReportFilter();
        return;
    }
    if (parser.Kind() == ActiveTemplate::TokenInt || IsVariableOfType(parser, ActiveTemplate::eValueVariant::Int)) {
        const int value = parser.GetInt();
        parser.NextToken();
        if (!parser.ExpectEnd() || !parser.Error().empty())
            return;
        // Cleared first, so 0 leaves the filter empty and 7 leaves just "*", whatever names it
        // held.
        Filter().clear();
        if (value != 0)
            Filter().push_back("*");
        return;
    }
    std::vector<std::string> names;
    do {
        names.push_back(parser.GetString());
        if (!parser.Error().empty())
            return;
        // A number after a name ends the loop and is left for the end check.
        parser.NextToken();
    } while (parser.Kind() == ActiveTemplate::TokenString || parser.Kind() == ActiveTemplate::TokenVariable);
    if (!parser.ExpectEnd())
        return;
    Filter() = std::move(names);
}
} // namespace

const std::vector<std::string>& BoneNameFilter()
{
    // This refers to the live list, so a later command or reset changes what the caller sees.
    return Filter();
}

void ResetBoneNameFilter()
{
    Filter().clear();
}

void RegisterBoneViewCommands()
{
    ActiveTemplate::RegisterCommand("v_bonesNames", &BonesNamesCommand,
                                    "\"name1\" \"name2\" \"...\" - show bones names started from parameters");
}

} // namespace Bone
