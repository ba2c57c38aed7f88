#include "io/eResourceName.h"

#include "core/eAnsiCase.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eLineErrors.h"
#include "core/eTags.h"
#include "io/eIOStream.h"
#include "io/eIOSystem.h"
#include "io/ePathParts.h"
#include "platform/system/eUserFolder.h"

#include <cstring>

namespace IO {

void NormalizePath(std::string& text)
{
    Core::AnsiLowerInPlace(text);
    for (char& c : text)
        if (c == '\\')
            c = '/';
}

eResourceName& eResourceName::operator=(const std::string& text)
{
    m_text = text;
    NormalizePath(m_text);
    return *this;
}

eResourceName& eResourceName::operator=(const char* text)
{
    return *this = std::string(text ? text : "");
}

void eResourceName::Write(eStream& stream) const
{
    stream.WriteString(m_text);
}

void eResourceName::Read(eStream& stream)
{
    stream.ReadString(m_text);
}

const std::string& GetResourceRootFolder()
{
    static const std::string folder = "resource/";
    return folder;
}

const std::string& GetResourceRootPack()
{
    static const std::string pack = "resource.pak";
    return pack;
}

namespace {
[[noreturn]] void RefuseName(const Core::format& message)
{
    if (Core::LineErrorsThrown())
        throw Core::eLineError(message.str());
    Core::RaiseFatalErrorFormat(__FILE__, __LINE__, message);
}

[[noreturn]] void RefuseOutsideTree(const std::string& original)
{
    RefuseName(Core::format("Bad resource name \"%1%\": \".\" and \"..\" are not allowed") % original);
}

void CheckInsideTree(const std::string& original, const std::string& rest)
{
    if (!IsInsideFolder(rest))
        RefuseOutsideTree(original);
}

// Whether a path with '/' separators only has a "." or ".." part.
bool HasDotPart(const std::string& path)
{
    for (size_t at = path.find('.'); at != std::string::npos; at = path.find('.', at + 1)) {
        if (at > 0 && path[at - 1] != '/')
            continue;
        size_t end = at + 1;
        if (end < path.size() && path[end] == '.')
            ++end;
        if (end == path.size() || path[end] == '/')
            return true;
    }
    return false;
}

// Every '\\' of the text becomes '/', eight bytes at a time: a byte of the
// word equal to '\\' is the zero byte of word ^ '\\'..., whose high bit the
// exact zero-byte test sets alone.
void ToForwardSlashes(char* text, size_t n)
{
    constexpr uint64_t kOnes = 0x0101010101010101ull, kLow7 = 0x7F7F7F7F7F7F7F7Full;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        std::memcpy(&word, text + i, 8);
        const uint64_t t = word ^ (kOnes * '\\');
        const uint64_t zero = ~(((t & kLow7) + kLow7) | t | kLow7);
        if (zero) {
            word ^= (zero >> 7) * uint64_t('\\' ^ '/');
            std::memcpy(text + i, &word, 8);
        }
    }
    for (; i < n; ++i)
        if (text[i] == '\\')
            text[i] = '/';
}

bool StartsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}
} // namespace

bool IsInsideFolder(const std::string& path)
{
    return EachPathPart(path, "/\\", [](std::string_view part) { return part != "." && part != ".."; });
}

std::string ExpandPath(const std::string& name)
{
    std::string rest = name;
    std::string result;
    if (!rest.empty() && rest[0] == '@') {
        rest.erase(0, 1);
        if (!rest.empty() && (rest[0] == '/' || rest[0] == '\\'))
            rest.erase(0, 1);
        CheckInsideTree(name, rest);
        // The user folder is a disk path and keeps its case.
        NormalizePath(rest);
        return GetUserFolder() + rest;
    } else if (!rest.empty() && (rest[0] == '/' || rest[0] == '\\')) {
        rest.erase(0, 1);
        if (!rest.empty() && (rest[0] == '/' || rest[0] == '\\')) {
            rest.erase(0, 1);
            CheckInsideTree(name, rest);
            // "///etc/x" would name a disk path outside the game folder.
            if (!rest.empty() && (rest[0] == '/' || rest[0] == '\\'))
                RefuseName(Core::format("Bad resource name \"%1%\": a rooted path is not allowed") % name);
            result = rest;
        } else {
            CheckInsideTree(name, rest);
            result = GetResourceRootFolder() + rest;
        }
    } else {
        std::string folder = CurrentFolder();
        // Steps up stay inside the tree the folder belongs to: the game folder
        // for a relative folder, the user folder for one inside it. Any other
        // disk folder is its own root.
        // No folder is no tree to stay in: the user folder (read from the
        // environment) is asked only when there is one.
        size_t root = 0;
        if (!folder.empty()) {
            const std::string user = Platform::GetUserFolderPath();
            if (!user.empty() && StartsWith(folder, user.c_str()))
                root = user.size();
            else if (folder[0] == '/')
                root = folder.size();
        }
        while (StartsWith(rest, "../") || StartsWith(rest, "..\\")) {
            if (folder.size() <= root)
                RefuseOutsideTree(name);
            rest.erase(0, 3);
            if (folder.back() == '/')
                folder.pop_back();
            folder = SplitPath(folder, SPLIT_FOLDER);
        }
        // What the steps up leave may not be a rooted path ("..//tmp/x").
        if (!rest.empty() && (rest[0] == '/' || rest[0] == '\\'))
            RefuseOutsideTree(name);
        CheckInsideTree(name, rest);
        NormalizePath(rest);
        return folder + rest;
    }
    NormalizePath(result);
    return result;
}

std::string RepositoryKey(const std::string& name)
{
    std::string key;
    MakeRepositoryKey(name, key);
    return key;
}

void MakeRepositoryKey(const std::string& name, std::string& key)
{
    const auto separator = [](char c) { return c == '/' || c == '\\'; };
    if (name.size() > 1 && separator(name[0]) && !separator(name[1])) {
        // The usual "/folder/file" made in one string: the resource root and
        // the rest, as ExpandPath makes it; no mods or maps key starts there.
        // The root is folded already and ends in '/', so the rest is folded
        // on its own, straight into the key.
        const std::string& root = GetResourceRootFolder();
        const size_t rest = name.size() - 1;
        key.resize(root.size() + rest);
        char* const out = key.data();
        std::memcpy(out, root.data(), root.size());
        Core::AnsiLowerCopy(name.data() + 1, rest, out + root.size());
        ToForwardSlashes(out + root.size(), rest);
        // Normalising keeps every '.' and turns '\\' into '/', so the parts
        // are checked after it, found from their dots.
        if (HasDotPart(key))
            RefuseOutsideTree(name);
        return;
    }
    if (!name.empty() && name[0] == '@') {
        key = name.substr(1);
        if (!key.empty() && (key[0] == '/' || key[0] == '\\'))
            key.erase(0, 1);
        CheckInsideTree(name, key);
    } else {
        key = ExpandPath(name);
        static const std::string resource = "/resource/";
        const size_t at = key.find(resource);
        if (StartsWith(key, "mods/") && at != std::string::npos) {
            key = key.substr(at + 1);
        } else if (StartsWith(key, "maps/")) {
            if (at != std::string::npos)
                key.erase(at, 9);
            key = "resource/map/multi" + key.substr(4);
        }
    }
    NormalizePath(key);
}

std::string MakeResourceName(const std::string& path)
{
    static const size_t rootLength = GetResourceRootFolder().size() - 1;
    std::string name;
    if (path.compare(0, rootLength, GetResourceRootFolder(), 0, rootLength) == 0)
        name = path.substr(rootLength);
    else
        name = "//" + path;
    NormalizePath(name);
    return name;
}

void SplitPath(const std::string& path, std::string& part, int mode)
{
    if (mode < SPLIT_FOLDER || mode > SPLIT_FILE_NAME)
        return;
    if (path.empty()) {
        part.clear();
        return;
    }
    const size_t slash = path.find_last_of('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t lastDot = path.find_last_of("./");
    const bool hasExtension = lastDot != std::string::npos && path[lastDot] == '.';
    switch (mode) {
    case SPLIT_FOLDER: part = slash == std::string::npos ? std::string() : path.substr(0, slash + 1); break;
    case SPLIT_BASE_NAME: {
        const size_t dot = path.find('.', nameStart);
        part = path.substr(nameStart, dot == std::string::npos ? std::string::npos : dot - nameStart);
        break;
    }
    case SPLIT_EXTENSION: part = hasExtension ? path.substr(lastDot) : std::string(); break;
    case SPLIT_WITHOUT_EXTENSION: part = hasExtension ? path.substr(0, lastDot) : path; break;
    case SPLIT_FILE_NAME: part = path.substr(nameStart); break;
    }
}

std::string SplitPath(const std::string& path, int mode)
{
    std::string part;
    SplitPath(path, part, mode);
    return part;
}

void TrimRoot(std::string& path, const std::string& root)
{
    if (path.compare(0, root.size(), root) == 0) {
        path.erase(0, root.size());
        return;
    }
    Core::LogWarning(__FILE__, __LINE__, Core::format("Cannot trim root \"%s\" from path \"%s\"") % root % path);
}

std::string GetDocumentsFolder()
{
    std::string folder = Platform::GetUserFolderPath();
    static const std::string tail = "My Games/Velmorand/";
    if (folder.size() >= tail.size() && folder.compare(folder.size() - tail.size(), tail.size(), tail) == 0)
        folder.erase(folder.size() - tail.size());
    else
        folder.clear();
    return folder;
}

std::string GetUserFolder()
{
    std::string folder = GetDocumentsFolder();
    if (folder.empty())
        return folder;
    if (folder.back() != '/')
        folder += '/';
    folder += "My Games/Velmorand/";
    System::CreatePath(folder);
    return folder;
}

bool MatchWildcard(const std::string& name, const std::string& mask)
{
    size_t i = 0;
    bool afterStar = false;
    size_t m = 0;
    for (;;) {
        if (m == mask.size())
            return i == name.size();
        const char c = mask[m];
        if (c == '*') {
            if (m + 1 == mask.size())
                return true;
            afterStar = true;
            ++m;
            continue;
        }
        if (!afterStar) {
            if (i == name.size() || name[i] != c)
                return false;
            ++i;
            ++m;
            continue;
        }
        // After a star: the run up to the next star. The last run is compared
        // against the end of the whole name; others take their first occurrence.
        const size_t next = mask.find('*', m);
        if (next == std::string::npos) {
            const size_t run = mask.size() - m;
            return name.size() >= run && name.compare(name.size() - run, run, mask, m, run) == 0;
        }
        const size_t at = name.find(mask.substr(m, next - m), i);
        if (at == std::string::npos)
            return false;
        i = at + 1;
        afterStar = false;
        ++m;
    }
}

bool MatchMaskList(const std::string& name, const std::string& list)
{
    const size_t bar = list.find('|');
    eTags include, exclude;
    include.Parse(list.substr(0, bar), ';');
    if (bar != std::string::npos)
        exclude.Parse(list.substr(bar + 1), ';');
    for (const eTag& mask : include) {
        if (!MatchWildcard(name, mask.Str()))
            continue;
        for (const eTag& out : exclude)
            if (MatchWildcard(name, out.Str()))
                return false;
        return true;
    }
    return false;
}

bool IsNameChar(char c)
{
    static const char specials[] = "[](){}@$%^-+._ !";
    return (c != 0 && std::strchr(specials, c) != nullptr) || Core::IsAnsiAlphaNumeric((unsigned char)c);
}

bool IsValidName(const std::string& text)
{
    if (text.empty() || text.front() == ' ' || text.back() == ' ')
        return false;
    if (text.find_first_not_of('.') == std::string::npos)
        return false;
    bool hasNameChar = false;
    for (const char c : text) {
        const unsigned char u = (unsigned char)c;
        if (c == '/' || c == '\\' || c == ':' || u < 0x20 || u == 0x7F)
            return false;
        if (c != ' ' && IsNameChar(c))
            hasNameChar = true;
    }
    return hasNameChar;
}

} // namespace IO
