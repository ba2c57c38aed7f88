/*
 * Fills a map from key to text by walking the nested blocks of the language files, and answers
 * look-ups from it. The table, the month names and the loaded flag are process-wide and have no
 * lock. FormatTime draws on the same table for its month names and pattern, and uses a fixed form
 * while no month list is found.
 */
#include "data/eText.h"

#include "core/eAnsiCase.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eTokenizer.h"
#include "data/eSDLReader.h"
#include "io/eRepository.h"

#include <ctime>
#include <map>
#include <vector>

namespace Lang {

namespace {
const char kRoot[] = "/interface/text/";

std::map<std::string, std::string>& Table()
{
    static std::map<std::string, std::string> table;
    return table;
}

// Filled by the first FormatTime that finds "time/month" and kept until Reset, so loading files
// later does not change it.
std::vector<std::string>& Months()
{
    static std::vector<std::string> months;
    return months;
}

bool g_loaded = false;
void (*g_talkTableLoader)() = nullptr;

std::string Lower(std::string text)
{
    Core::AnsiLowerInPlace(text);
    return text;
}

// Deepest nesting of entry blocks a file may have; deeper files are broken.
constexpr int kMaxDepth = 64;

void ReadEntries(eSDLReader& reader, const std::string& prefix, int depth = 0)
{
    if (depth >= kMaxDepth)
        reader.RaiseError("eText", __LINE__,
                          (Core::format("text blocks nested deeper than %1% levels") % kMaxDepth).str());
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        const std::string name = reader.ReadString();
        // Under the prefix "menu", a block named "Start" gets the key "menu/start".
        const std::string key = prefix.empty() ? Lower(name) : prefix + "/" + Lower(name);
        // A string after the name makes the block an entry; otherwise it is a level of nested
        // blocks, and an empty one adds nothing.
        if (reader.Peek(SDL::kString)) {
            std::string text;
            // Strings in a row are joined with nothing between them.
            while (reader.Peek(SDL::kString))
                text += reader.ReadString();
            Table()[key] = text;
        } else {
            ReadEntries(reader, key, depth + 1);
        }
        reader.ReadBlockEnd();
    }
}
} // namespace

// "/interface/text/ui/menu.lng" gives "ui/menu", while "/interface/text/ui/#menu.lng" gives "ui".
std::string FilePrefix(const std::string& path)
{
    const size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // sizeof counts the closing zero of kRoot, hence the minus one.
    if (folder.compare(0, sizeof kRoot - 1, kRoot) == 0)
        folder.erase(0, sizeof kRoot - 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(dot);
    if (!name.empty() && name[0] == '#')
        return folder.empty() ? std::string() : folder.substr(0, folder.size() - 1);
    return folder + name;
}

void LoadFile(const std::string& path)
{
    eSDLReader reader(path, "tags");
    // A string ahead of the first block is optional and is read past.
    if (reader.Peek(SDL::kString))
        reader.ReadString();
    ReadEntries(reader, FilePrefix(path));
    // The product name may have come with it.
    Core::RefreshCrashVersionLines();
}

void Load()
{
    for (IO::eFileFinder finder(kRoot, ".lng"); finder.IsFound(); finder.Next())
        LoadFile(finder.GetName());
    if (g_talkTableLoader)
        g_talkTableLoader();
    // Set last, so during a first load the talk table loader still sees IsLoaded as false.
    g_loaded = true;
    Core::RefreshCrashVersionLines();
}

void SetTalkTableLoader(void (*loader)())
{
    g_talkTableLoader = loader;
}

bool IsLoaded()
{
    return g_loaded;
}

const char* FindText(const char* key)
{
    if (!key)
        return nullptr;
    auto it = Table().find(Lower(key));
    return it == Table().end() ? nullptr : it->second.c_str();
}

void ForEachText(const std::string& prefix, const std::function<void(const std::string&, const std::string&)>& visit)
{
    const std::string lower = Lower(prefix.c_str());
    // Keys are sorted, so those with the prefix stand together and the first mismatch ends the
    // walk. An empty prefix visits the whole table. The visitor must not empty the table, as the
    // iterator is still in use.
    for (auto it = Table().lower_bound(lower); it != Table().end() && it->first.compare(0, lower.size(), lower) == 0;
         ++it)
        visit(it->first, it->second);
}

const char* GetText(const char* key)
{
    if (!key)
        return "";
    const char* text = FindText(key);
    // The result may be the caller's own pointer, so it must not be kept longer than key lives.
    return text ? text : key;
}

std::string FormatTime(int64_t time)
{
    std::vector<std::string>& months = Months();
    if (months.empty()) {
        if (const char* list = FindText("time/month")) {
            for (Core::eTokenizer tokens(list, " "); *Core::eTokenizer::Token(); tokens.Next())
                months.emplace_back(Core::eTokenizer::Token());
            // tm_mon runs from 0 to 11 and indexes this list below, so a shorter list would be
            // read past its end.
            if (months.size() != 12)
                Core::RaiseFatalError("eText", 294, "Must be 12 months in localization \"time/month\"");
        }
    }
    const std::time_t t = std::time_t(time);
    const std::tm* local = std::localtime(&t);
    // A time the C library cannot convert gives an empty text.
    if (!local)
        return std::string();
    if (!months.empty()) {
        // The pattern receives year, month name, day, hour, minute and second in that order;
        // tm_year counts from 1900, so 100 means 2000.
        return (Core::format(GetText("time/format")) % (local->tm_year + 1900) % months[size_t(local->tm_mon)] %
                local->tm_mday % local->tm_hour % local->tm_min % local->tm_sec)
            .str();
    }
    // The C library's fixed 24-character form, without its line feed.
    char text[64];
    std::strftime(text, sizeof text, "%a %b %d %H:%M:%S %Y", local);
    return text;
}

void Reset()
{
    Table().clear();
    // The names came from the table and would otherwise outlive it.
    Months().clear();
    g_loaded = false;
    Core::RefreshCrashVersionLines();
}

} // namespace Lang
