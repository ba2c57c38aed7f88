// Resource names and the text work around them.
//
// A resource name is a '/'-separated path, lower-cased by the fixed
// Windows-1252 table, whose first characters say where it lives: "@" the
// user folder, "//" the game folder, "/" the resource root ("resource/"),
// anything else the calling thread's current folder. Names are normalised
// for lookup only; disk paths found on disk keep their case. ExpandPath
// refuses "." and ".." components (beyond leading "../" steps that the
// current folder absorbs) and a rooted path after "//", so no resource name
// reaches outside the tree.
// A bad name is a fatal data error, except on a console or script line
// (Core::eLineErrorScope), where it is thrown as that line's
// Core::eLineError. Pure text work apart from the user folder, which is
// created when asked for.
#pragma once

#include <string>
#include <type_traits>

namespace IO {

class eStream;

void NormalizePath(std::string& text);

class eResourceName
{
public:
    eResourceName() = default;
    eResourceName(const std::string& text) : m_text(text) { NormalizePath(m_text); }
    eResourceName(const char* text) : m_text(text ? text : "") { NormalizePath(m_text); }
    eResourceName& operator=(const std::string& text);
    eResourceName& operator=(const char* text);

    const std::string& Str() const { return m_text; }
    const char* CStr() const { return m_text.c_str(); }
    operator const std::string&() const { return m_text; }
    bool IsEmpty() const { return m_text.empty(); }

    bool operator==(const eResourceName& other) const { return m_text == other.m_text; }
    bool operator<(const eResourceName& other) const { return m_text < other.m_text; }

    // Length-prefixed string; reading takes the text as stored, unnormalised.
    void Write(eStream& stream) const;
    void Read(eStream& stream);
    // Structured text: a quoted string, read back as the next string token
    // (also taken as stored). Written for any writer and reader with string
    // calls, so this layer needs none of the text format's own.
    template <class Writer>
        requires(!std::is_base_of_v<eStream, Writer>)
    void Write(Writer& writer) const
    {
        writer.WriteString(m_text);
    }
    template <class Reader>
        requires(!std::is_base_of_v<eStream, Reader>)
    void Read(Reader& reader)
    {
        m_text = reader.ReadString();
    }
    void SetRaw(const std::string& text) { m_text = text; }

private:
    std::string m_text;
};

const std::string& GetResourceRootFolder(); // "resource/"
const std::string& GetResourceRootPack();   // "resource.pak"

std::string ExpandPath(const std::string& name);
// Whether a path relative to a folder stays below it: no "." or ".." part,
// backslashes counting as separators. ExpandPath refuses what fails it.
bool IsInsideFolder(const std::string& path);
std::string RepositoryKey(const std::string& name);
// The same into key, whose memory is reused.
void MakeRepositoryKey(const std::string& name, std::string& key);
std::string MakeResourceName(const std::string& path);

enum SplitPathMode : int
{
    SPLIT_FOLDER = 0,
    SPLIT_BASE_NAME = 1,
    SPLIT_EXTENSION = 2,
    SPLIT_WITHOUT_EXTENSION = 3,
    SPLIT_FILE_NAME = 4,
};
void SplitPath(const std::string& path, std::string& part, int mode);
std::string SplitPath(const std::string& path, int mode);

void TrimRoot(std::string& path, const std::string& root);

// The user folder ends in "/" and is created when missing; empty when the
// system has no documents folder.
std::string GetUserFolder();
std::string GetDocumentsFolder();

bool MatchWildcard(const std::string& name, const std::string& mask);
// "include;include|exclude;exclude"
bool MatchMaskList(const std::string& name, const std::string& list);

bool IsNameChar(char c);
// A name typed by the user that becomes one file name: no separators, no
// drive colon, no control characters, not made only of dots.
bool IsValidName(const std::string& text);

} // namespace IO
