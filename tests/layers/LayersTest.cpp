// The build's own graph against the layer order of cmake/Layers.cmake: every
// engine library links, includes and calls only libraries below it. The
// graph comes from what the configure step recorded (layers.txt: the order,
// each library's folder and archive, its link list as CMake keeps it), the
// include lines of every file in each library's folder, and the symbols of
// each archive. Every failure names the two libraries and the file.
#include <cxxabi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// What stands above every library: the game and its tools, the tests, the benchmarks.
constexpr int kAboveAll = INT_MAX;

struct eLibrary
{
    std::string name;
    std::string folder; // relative to the source tree
    std::string archive;
};

struct eGraph
{
    std::vector<std::string> order;
    std::map<std::string, int> rank;
    std::map<std::string, eLibrary> libraries;
    std::vector<std::pair<std::string, std::string>> links;
    std::set<std::string> targets;
};

std::vector<std::string> SplitTabs(const std::string& line)
{
    std::vector<std::string> parts;
    std::stringstream stream(line);
    for (std::string part; std::getline(stream, part, '\t');)
        parts.push_back(part);
    return parts;
}

const eGraph& Graph()
{
    static const eGraph graph = [] {
        eGraph g;
        const std::string path = std::string(TARRINE_BINARY_DIR) + "/layers.txt";
        std::ifstream file(path);
        EXPECT_TRUE(file) << "no " << path << ": the configure step writes it";
        for (std::string line; std::getline(file, line);) {
            const std::vector<std::string> parts = SplitTabs(line);
            if (parts.size() == 2 && parts[0] == "layer") {
                g.rank.emplace(parts[1], int(g.order.size()));
                g.order.push_back(parts[1]);
            } else if (parts.size() == 4 && parts[0] == "library") {
                g.libraries[parts[1]] = eLibrary{parts[1], parts[2], parts[3]};
            } else if (parts.size() == 3 && parts[0] == "link") {
                g.links.emplace_back(parts[1], parts[2]);
            } else if (parts.size() == 2 && parts[0] == "target") {
                g.targets.insert(parts[1]);
            }
        }
        return g;
    }();
    return graph;
}

// The library's place in the order; -1 for one the order lacks (reported once
// by the first test, its edges not judged).
int RankOf(const std::string& library)
{
    if (library == "app" || library == "tests" || library == "bench")
        return kAboveAll;
    const auto it = Graph().rank.find(library);
    return it == Graph().rank.end() ? -1 : it->second;
}

// The library whose folder holds the path (the deepest one: a sub-folder
// library owns its files), else the top-level area above every library.
std::string OwnerOf(const std::string& relative)
{
    std::string best;
    size_t bestLength = 0;
    for (const auto& [name, library] : Graph().libraries) {
        const std::string& folder = library.folder;
        if (relative.size() > folder.size() && relative.compare(0, folder.size(), folder) == 0 &&
            relative[folder.size()] == '/' && folder.size() > bestLength) {
            best = name;
            bestLength = folder.size();
        }
    }
    if (!best.empty())
        return best;
    for (const char* area : {"app", "tests", "bench"})
        if (relative.compare(0, std::strlen(area) + 1, std::string(area) + "/") == 0)
            return area;
    return std::string();
}

// Where the compiler finds a quoted include: beside the file, then the
// project's include folders (src/ and the tree's root); angle includes only
// the latter. Empty when it is no file of the tree (a system header).
std::string ResolveInclude(const fs::path& root, const fs::path& file, const std::string& name, bool quoted)
{
    std::vector<fs::path> folders;
    if (quoted)
        folders.push_back(file.parent_path());
    folders.push_back(root / "src");
    folders.push_back(root);
    for (const fs::path& folder : folders) {
        std::error_code error;
        const fs::path candidate = fs::weakly_canonical(folder / name, error);
        if (!error && fs::is_regular_file(candidate, error))
            return fs::relative(candidate, root).generic_string();
    }
    return std::string();
}

bool IsSourceFile(const fs::path& path)
{
    static const std::set<std::string> kinds = {".h", ".hpp", ".cpp", ".cc", ".inl", ".ipp"};
    return kinds.count(path.extension().string()) != 0;
}

// "<from> <verb> <what> of <to>, which lies above it".
std::string Above(const std::string& from, const std::string& verb, const std::string& what, const std::string& to)
{
    if (RankOf(to) == kAboveAll)
        return from + " " + verb + " " + what + " of " + to + "/, which stands above every library";
    return from + " " + verb + " " + what + " of " + to + ", which lies above it in cmake/Layers.cmake";
}

std::string Demangled(const std::string& symbol)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> text(abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status),
                                                std::free);
    return status == 0 && text ? text.get() : symbol;
}

// One symbol of an archive member as nm lists it.
struct eSymbol
{
    std::string member;
    std::string name;
    char type;
};

std::vector<eSymbol> ReadSymbols(const std::string& archive)
{
    std::vector<eSymbol> symbols;
    const std::string command = std::string("'") + TARRINE_NM + "' -A -P -g '" + archive + "' 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe)
        return symbols;
    char buffer[8192];
    while (std::fgets(buffer, sizeof buffer, pipe.get())) {
        // "archive[member]: name type value size"
        const std::string line(buffer);
        const size_t open = line.find('[');
        const size_t close = line.find("]: ", open);
        if (open == std::string::npos || close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 3));
        std::string name, type;
        if (rest >> name >> type && type.size() == 1)
            symbols.push_back({line.substr(open + 1, close - open - 1), name, type[0]});
    }
    return symbols;
}

// The source file an archive member was compiled from ("eText.cpp.o").
std::string SourceOfMember(const eLibrary& library, const std::string& member)
{
    const std::string name = member.size() > 2 ? member.substr(0, member.size() - 2) : member;
    const fs::path root = TARRINE_SOURCE_DIR;
    std::error_code error;
    for (fs::recursive_directory_iterator it(root / library.folder, error), end; it != end; it.increment(error))
        if (it->path().filename() == name)
            return fs::relative(it->path(), root).generic_string();
    return library.folder + "/" + name;
}

// A depth-first walk that notes each circle it closes, as "a -> b -> ... -> a".
struct eCircleWalk
{
    const std::map<std::string, std::set<std::string>>& edges;
    std::vector<std::string> circles;
    std::set<std::set<std::string>> seen;
    std::map<std::string, int> state; // 1 on the path, 2 done
    std::vector<std::string> path;

    void Visit(const std::string& node)
    {
        state[node] = 1;
        path.push_back(node);
        const auto it = edges.find(node);
        if (it != edges.end())
            for (const std::string& next : it->second) {
                if (state[next] == 1) {
                    const auto start = std::find(path.begin(), path.end(), next);
                    if (seen.insert(std::set<std::string>(start, path.end())).second) {
                        std::string text;
                        for (auto p = start; p != path.end(); ++p)
                            text += *p + " -> ";
                        circles.push_back(text + next);
                    }
                } else if (state[next] == 0) {
                    Visit(next);
                }
            }
        path.pop_back();
        state[node] = 2;
    }
};

std::vector<std::string> Circles(const std::map<std::string, std::set<std::string>>& edges)
{
    eCircleWalk walk{edges, {}, {}, {}, {}};
    for (const auto& [node, targets] : edges)
        if (walk.state[node] == 0)
            walk.Visit(node);
    return walk.circles;
}

// An include line's name and whether it is quoted ("..."), else angled (<...>).
bool ParseInclude(const std::string& line, std::string& name, bool& quoted)
{
    size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line[at] != '#')
        return false;
    at = line.find_first_not_of(" \t", at + 1);
    if (at == std::string::npos || line.compare(at, 7, "include") != 0)
        return false;
    at = line.find_first_not_of(" \t", at + 7);
    if (at == std::string::npos || (line[at] != '"' && line[at] != '<'))
        return false;
    quoted = line[at] == '"';
    const size_t end = line.find(quoted ? '"' : '>', at + 1);
    if (end == std::string::npos || end == at + 1)
        return false;
    name = line.substr(at + 1, end - at - 1);
    return true;
}

// The first few circles as faults (one edge that points up closes many), then how many more.
void AddCircles(std::vector<std::string>& faults, const std::string& what,
                const std::map<std::string, std::set<std::string>>& edges)
{
    constexpr size_t kShown = 4;
    const std::vector<std::string> circles = Circles(edges);
    for (size_t i = 0; i < circles.size() && i < kShown; ++i)
        faults.push_back(what + " run in a circle: " + circles[i]);
    if (circles.size() > kShown)
        faults.push_back(what + " run in " + std::to_string(circles.size() - kShown) + " more circles");
}

std::string Lines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += "\n  " + line;
    return text;
}

} // namespace

TEST(Layers, EveryLibraryHasOneLayerAndEveryLayerALibrary)
{
    const eGraph& graph = Graph();
    ASSERT_FALSE(graph.order.empty());
    std::vector<std::string> faults;
    for (const auto& [name, library] : graph.libraries)
        if (!graph.rank.count(name))
            faults.push_back(library.folder + "/CMakeLists.txt: library " + name +
                             " has no place in the layer order of cmake/Layers.cmake");
    std::set<std::string> listed;
    for (const std::string& layer : graph.order) {
        if (!graph.libraries.count(layer))
            faults.push_back("cmake/Layers.cmake: " + layer + " is no library of the build");
        if (!listed.insert(layer).second)
            faults.push_back("cmake/Layers.cmake: " + layer + " is listed twice");
    }
    EXPECT_TRUE(faults.empty()) << Lines(faults);
}

TEST(Layers, EveryLibraryLinksOnlyLibrariesBelowIt)
{
    const eGraph& graph = Graph();
    ASSERT_FALSE(graph.links.empty());
    std::vector<std::string> faults;
    std::map<std::string, std::set<std::string>> edges;
    for (const auto& [from, to] : graph.links) {
        const std::string where = graph.libraries.at(from).folder + "/CMakeLists.txt: ";
        if (graph.libraries.count(to)) {
            edges[from].insert(to);
            if (RankOf(to) >= RankOf(from) && to != from && RankOf(from) >= 0 && RankOf(to) >= 0)
                faults.push_back(where + from + " links " + to + ", which lies above it in cmake/Layers.cmake");
        } else if (graph.targets.count(to)) {
            faults.push_back(where + from + " links " + to + ", which stands above every library");
        }
    }
    EXPECT_TRUE(edges["render"].count("core"));
    AddCircles(faults, "the link lists", edges);
    EXPECT_TRUE(faults.empty()) << Lines(faults);
}

TEST(Layers, EveryFileIncludesOnlyHeadersOfItsLibraryOrBelow)
{
    const eGraph& graph = Graph();
    const fs::path root = TARRINE_SOURCE_DIR;
    std::vector<std::string> faults;
    std::map<std::string, std::set<std::string>> edges;
    size_t files = 0;
    for (const auto& [name, library] : graph.libraries) {
        std::error_code error;
        for (fs::recursive_directory_iterator it(root / library.folder, error), end; it != end; it.increment(error)) {
            if (!it->is_regular_file() || !IsSourceFile(it->path()))
                continue;
            const std::string relative = fs::relative(it->path(), root).generic_string();
            if (OwnerOf(relative) != name)
                continue; // a sub-folder library's file
            ++files;
            std::ifstream file(it->path());
            int number = 0;
            for (std::string line; std::getline(file, line);) {
                ++number;
                std::string included;
                bool quoted = false;
                if (!ParseInclude(line, included, quoted))
                    continue;
                const std::string target = ResolveInclude(root, it->path(), included, quoted);
                const std::string owner = target.empty() ? std::string() : OwnerOf(target);
                if (owner.empty() || owner == name)
                    continue;
                edges[name].insert(owner);
                if (RankOf(owner) >= RankOf(name) && RankOf(name) >= 0 && RankOf(owner) >= 0)
                    faults.push_back(relative + ":" + std::to_string(number) + ": " +
                                     Above(name, "includes", included, owner));
            }
        }
    }
    EXPECT_GT(files, 100u);
    // The walk sees real edges: the renderer's files include core's headers.
    EXPECT_TRUE(edges["render"].count("core"));
    AddCircles(faults, "the include lines", edges);
    EXPECT_TRUE(faults.empty()) << Lines(faults);
}

TEST(Layers, EveryArchiveCallsOnlyLibrariesBelowIt)
{
    const eGraph& graph = Graph();
    // Who defines each symbol (inline code may be defined in several archives).
    std::map<std::string, std::vector<eSymbol>> symbols;
    std::map<std::string, std::set<std::string>> definedBy;
    for (const auto& [name, library] : graph.libraries) {
        symbols[name] = ReadSymbols(library.archive);
        ASSERT_FALSE(symbols[name].empty()) << "no symbols in " << library.archive << " (is it built?)";
        for (const eSymbol& symbol : symbols[name])
            if (symbol.type != 'U' && symbol.type != 'w')
                definedBy[symbol.name].insert(name);
    }
    std::vector<std::string> faults;
    std::map<std::string, std::set<std::string>> edges;
    for (const auto& [name, list] : symbols) {
        std::set<std::pair<std::string, std::string>> reported; // member, library
        for (const eSymbol& symbol : list) {
            if (symbol.type != 'U')
                continue;
            const auto it = definedBy.find(symbol.name);
            if (it == definedBy.end() || it->second.count(name))
                continue; // a system library's, or its own
            std::string lowest;
            for (const std::string& owner : it->second)
                if (lowest.empty() || RankOf(owner) < RankOf(lowest))
                    lowest = owner;
            edges[name].insert(lowest);
            if (RankOf(lowest) > RankOf(name) && RankOf(name) >= 0 && RankOf(lowest) >= 0 &&
                reported.emplace(symbol.member, lowest).second)
                faults.push_back(SourceOfMember(graph.libraries.at(name), symbol.member) + ": " +
                                 Above(name, "uses", Demangled(symbol.name), lowest));
        }
    }
    EXPECT_TRUE(edges["render"].count("core"));
    AddCircles(faults, "the archives' calls", edges);
    EXPECT_TRUE(faults.empty()) << Lines(faults);
}
