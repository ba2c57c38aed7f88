/*
 * Turns effect files into vertex and pixel shader objects and caches each variant in memory and,
 * where the driver gives out its binaries, on disk. A lookup makes a path from effect, entry and
 * macros and asks the cache; on a miss it expands the source, wraps it in defines and a main that
 * calls the entry, and has the device compile it. Key building, storing and preloading share one
 * folder name, which Init settles after checking that the stored binaries still match the sources
 * and the driver. Init therefore comes before the first lookup, and Release while the device still
 * exists.
 */
#include "render/eShaders.h"

#include "core/eCRC32.h"
#include "core/eConsoleVar.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eLogStream.h"
#include "data/eSDLText.h"
#include "io/eIOInit.h"
#include "io/eIOStream.h"
#include "io/eIOSystem.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "platform/gfx/eGfxDevice.h"
#include "render/eRenderDevice.h"
#include "render/eRenderOptions.h"
#include "render/eVertexDeclarations.h"

#include <cctype>
#include <cstring>
#include <vector>

namespace Render {
namespace Shader {

// Switching this off only stops new variants from being stored; lookups still return what the
// cache already holds.
Core::eConsoleVarBool r_cacheGeneratedShaders("r_cacheGeneratedShaders", true,
                                              "keep every compiled shader variant and write it to the cache folder");

namespace {

const char kCacheRoot[] = "@/shader_cache/";
// The same folder without "@/": the mount name, the tail of the disk path and the prefix of its
// keys in the repository's name map.
const char kCacheMount[] = "shader_cache/";
const char kChecksumFile[] = "$crc$";
const char kSourcePrefix[] = "//resource/shader";

struct eState
{
    // Ends in a slash because file names are appended directly. Init adds the shader model to the
    // root, so a model of 3 gives "@/shader_cache/3/".
    std::string folder = kCacheRoot;
    // Guards the writing in Store. Init turns it on for a driver with binary formats, and the
    // first shader that yields no code turns it off again.
    bool diskEnabled = false;
    // The folder WriteFile last created, so that the path is made once per folder and not once per
    // file.
    std::string preparedFolder;
};

eState& State()
{
    static eState state;
    return state;
}

std::string Lower(std::string text)
{
    SDL::LowerAnsi(text);
    return text;
}

// A missing file and an empty one both give an empty string, so callers can't tell them apart.
std::string ReadWhole(const std::string& name)
{
    std::unique_ptr<IO::eStream> stream = IO::Repository::Open(name, IO::STREAM_READ);
    std::string bytes;
    if (!stream)
        return bytes;
    bytes.resize(size_t(stream->Size()));
    if (!bytes.empty())
        stream->Read(bytes.data(), bytes.size());
    return bytes;
}

// The disk folder of the cache in the user folder, made when missing.
std::string DiskFolder()
{
    return IO::GetUserFolder() + kCacheMount;
}

// Creates the current cache folder, not the folder in the name, so the name has to lie directly in
// that folder. A file that can't be opened is skipped without a message.
void WriteFile(const std::string& name, const void* bytes, size_t size)
{
    eState& state = State();
    if (state.preparedFolder != state.folder) {
        IO::System::CreatePath(IO::ExpandPath(state.folder));
        state.preparedFolder = state.folder;
    }
    std::unique_ptr<IO::eStream> stream =
        IO::Repository::Open(name, IO::STREAM_WRITE | IO::STREAM_TRUNCATE | IO::STREAM_NO_BACKUP);
    if (stream)
        stream->Write(bytes, size);
}

void LogCacheOff()
{
    Core::eLogStream log(1);
    log << "Shader cache off: the driver keeps no compiled shaders";
    log.EndLine();
}

// "/shader/simple_vs.fx [VS] SKIN TEXCOORDS=2": what a warning calls a variant.
std::string VariantName(const std::string& path, const std::string& entry, const ShaderMacro* macros)
{
    std::string name = path + " [" + entry + "]";
    for (const ShaderMacro* m = macros; m && m->name; ++m) {
        if (!*m->name)
            continue;
        name += " ";
        name += m->name;
        if (m->definition && *m->definition)
            name += std::string("=") + m->definition;
    }
    return name;
}

template <class T> void ReleaseObject(T*& object)
{
    if (object)
        object->Release();
    object = nullptr;
}

// Compiles one variant; the warning names it with the driver's log.
template <class T, class Create>
T* BuildVariant(ShaderCache& cache, const std::string& effect, const std::string& entry, const ShaderMacro* macros,
                bool vertex, const char* missingEntry, Create create)
{
    const std::string path = BuildCacheKey(effect, entry, macros, cache.Extension());
    // Find has already added a reference, so the caller owns one whether the shader was cached or
    // is newly made. The cast holds because each cache keeps a single kind of shader.
    if (Gfx::eObject* cached = cache.Find(path))
        return static_cast<T*>(cached);
    std::unique_ptr<eEffect> compiled = CompileEffect(effect, macros, false);
    if (!compiled)
        return nullptr;
    // An entry the text doesn't define is fatal, while source the driver rejects only logs a
    // warning and gives null.
    if (!compiled->HasEntry(entry))
        Core::RaiseFatalErrorFormat(__FILE__, __LINE__, Core::format(missingEntry) % entry % effect);
    eRenderDevice* device = RenderDevice();
    if (!device)
        return nullptr;
    T* shader = nullptr;
    const std::string body = ComposeVariant(*compiled, entry, macros, vertex);
    if (Gfx::Failed(create(*device, body.c_str(), &shader)) || !shader) {
        Core::LogWarning(__FILE__, __LINE__,
                         Core::format("Can't compile shader \"%1%\" : %2%") %
                             VariantName(compiled->path, entry, macros) % device->GetShaderLog());
        // Nothing is stored for a failed variant, so the next lookup compiles it and warns again.
        return nullptr;
    }
    // The cache takes a reference of its own; the one from the creation goes to the caller.
    if (r_cacheGeneratedShaders.value)
        cache.Store(path, shader);
    return shader;
}

} // namespace

// Refers to the live state, so the text behind the reference changes when Init runs.
const std::string& CacheFolder()
{
    return State().folder;
}

// The result is both the cache key and the file name on disk. In folder "@/shader_cache/3/",
// effect "simple", entry "VS", macros SKIN (empty) and TEXCOORDS 2 with ".vso" give
// "@/shader_cache/3/simple[VS]$skin$texcoords#2.vso". The macros' order counts: the same set
// listed differently makes another key.
std::string BuildCacheKey(const std::string& effect, const std::string& entry, const ShaderMacro* macros,
                          const char* extension)
{
    std::string key = State().folder;
    std::string base = IO::SplitPath(effect, IO::SPLIT_BASE_NAME);
    if (base.empty())
        base = effect;
    key += base;
    key += "[" + entry + "]";
    // The list ends at a null name; an entry with an empty name is skipped, here as in
    // ComposeVariant, so it affects neither the key nor the source.
    for (const ShaderMacro* m = macros; m && m->name; ++m) {
        if (!*m->name)
            continue;
        key += "$" + Lower(m->name);
        if (m->definition && *m->definition)
            key += std::string("#") + m->definition;
    }
    key += extension;
    return key;
}

// --- ShaderCache ---------------------------------------------------------------

ShaderCache::~ShaderCache()
{
    // The device is gone by static destruction; its objects are not touched.
    m_shaders.clear();
}

// The caller receives a reference of its own and has to release it.
Gfx::eObject* ShaderCache::Find(const std::string& path) const
{
    const auto found = m_shaders.find(Lower(path));
    if (found == m_shaders.end())
        return nullptr;
    found->second->AddRef();
    return found->second;
}

// The first shader stored under a key stays; a later one, or null, is ignored. The memory entry is
// made before the disk is considered, so it holds even when no file can be written.
void ShaderCache::Store(const std::string& path, Gfx::eObject* shader)
{
    const std::string key = Lower(path);
    if (!shader || m_shaders.count(key))
        return;
    shader->AddRef();
    m_shaders[key] = shader;
    if (!State().diskEnabled)
        return;
    uint32_t size = 0;
    // Asked twice: with null data for the size, then with a buffer of that size. m_vertex picks
    // the cast, since the map holds only the common base type.
    auto code = [&](void* data, uint32_t* bytes) {
        return m_vertex ? static_cast<Gfx::eVertexShader*>(shader)->GetFunction(data, bytes)
                        : static_cast<Gfx::ePixelShader*>(shader)->GetFunction(data, bytes);
    };
    std::vector<uint8_t> bytes;
    if (Gfx::Succeeded(code(nullptr, &size)) && size > 0) {
        bytes.resize(size);
        if (Gfx::Failed(code(bytes.data(), &size)))
            bytes.clear();
    }
    if (bytes.empty()) {
        // A driver may offer a binary format and still keep no code (Mesa
        // without its own shader cache): the disk cache goes off once.
        State().diskEnabled = false;
        LogCacheOff();
        return;
    }
    WriteFile(path, bytes.data(), size);
}

void ShaderCache::Preload()
{
    const std::string folder = State().folder;
    for (IO::eFileFinder find(folder, m_extension); find.IsFound(); find.Next()) {
        // The cache's extension marks the file as compiled, so the create call below takes the
        // binary path and not the source path.
        const std::string name = find.GetName();
        Gfx::eObject* shader = nullptr;
        if (m_vertex) {
            Gfx::eVertexShader* vertex = nullptr;
            if (CreateVertexShaderFromFile(name, &vertex))
                shader = vertex;
        } else {
            Gfx::ePixelShader* pixel = nullptr;
            if (CreatePixelShaderFromFile(name, &pixel))
                shader = pixel;
        }
        // A binary the driver refuses is left out, so a later lookup compiles that variant from
        // source and can overwrite the file.
        if (!shader)
            continue;
        // Rebuilt from folder and file name so that it equals the lowered BuildCacheKey path,
        // whatever form of name the finder returns.
        const std::string key = Lower(folder + IO::SplitPath(name, IO::SPLIT_FILE_NAME));
        Gfx::eObject*& slot = m_shaders[key];
        if (slot)
            slot->Release();
        // The slot takes over the reference from the creation, so no AddRef is needed.
        slot = shader;
    }
}

// This is where the cached references are given back; the destructor only forgets the pointers.
void ShaderCache::Release()
{
    for (auto& [path, shader] : m_shaders)
        shader->Release();
    m_shaders.clear();
}

ShaderCache& VertexShaders()
{
    static ShaderCache cache(".vso", true);
    return cache;
}

ShaderCache& PixelShaders()
{
    static ShaderCache cache(".pso", false);
    return cache;
}

// --- Files -------------------------------------------------------------------

eShaderCode LoadShaderCode(const std::string& path)
{
    std::string name = path;
    // "simple.vsh" becomes "/shader/simple.vsh", while names starting with '/' or '@', such as
    // those in the cache folder, stay as they are.
    if (name.empty() || (name[0] != '/' && name[0] != '@'))
        name = "/shader/" + name;
    eShaderCode code;
    code.bytes = ReadWhole(name);
    const std::string extension = Lower(IO::SplitPath(name, IO::SPLIT_EXTENSION));
    // The extension alone decides; the bytes are not looked at.
    code.compiled = extension == ".vso" || extension == ".pso";
    return code;
}

namespace {
std::string WithExtension(const std::string& name, const char* extension)
{
    return IO::SplitPath(name, IO::SPLIT_EXTENSION).empty() ? name + extension : name;
}

template <class T, class FromSource, class FromCode>
bool CreateFromFile(const std::string& name, const char* extension, T** shader, FromSource source, FromCode code)
{
    *shader = nullptr;
    eRenderDevice* device = RenderDevice();
    if (!device)
        return false;
    const eShaderCode loaded = LoadShaderCode(WithExtension(name, extension));
    const Gfx::eResult result = loaded.compiled
                                    ? code(*device, loaded.bytes.data(), uint32_t(loaded.bytes.size()), shader)
                                    : source(*device, loaded.bytes.c_str(), shader);
    // A successful result without an object counts as a failure too, so true always comes with a
    // usable pointer.
    if (Gfx::Failed(result) || !*shader) {
        *shader = nullptr;
        return false;
    }
    return true;
}
} // namespace

bool CreateVertexShaderFromFile(const std::string& name, Gfx::eVertexShader** shader)
{
    return CreateFromFile(
        name, ".vsh", shader,
        [](eRenderDevice& d, const char* text, Gfx::eVertexShader** out) { return d.CreateVertexShader(text, out); },
        [](eRenderDevice& d, const void* bytes, uint32_t size, Gfx::eVertexShader** out) {
            return d.CreateVertexShaderFromFunction(bytes, size, out);
        });
}

bool CreatePixelShaderFromFile(const std::string& name, Gfx::ePixelShader** shader)
{
    return CreateFromFile(
        name, ".psh", shader,
        [](eRenderDevice& d, const char* text, Gfx::ePixelShader** out) { return d.CreatePixelShader(text, out); },
        [](eRenderDevice& d, const void* bytes, uint32_t size, Gfx::ePixelShader** out) {
            return d.CreatePixelShaderFromFunction(bytes, size, out);
        });
}

// --- Effects -----------------------------------------------------------------

namespace {
bool IsNameChar(char c)
{
    // The cast matters: isalnum is undefined for negative values, which a plain char above 127 can
    // be.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// The quoted file name of an "#include" line, or false.
bool IncludeOfLine(const std::string& line, std::string& file)
{
    // The '#' has to be the first character after blanks, so an include behind "//" is not
    // expanded.
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] != '#')
        return false;
    i = line.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos || line.compare(i, 7, "include") != 0)
        return false;
    // Only the quoted form counts; with angle brackets or no closing quote the line stays in the
    // text as it is.
    const size_t open = line.find('"', i + 7);
    const size_t close = open == std::string::npos ? open : line.find('"', open + 1);
    if (close == std::string::npos)
        return false;
    file = line.substr(open + 1, close - open - 1);
    return true;
}
} // namespace

std::string eEffectIncludeHandler::Open(const std::string& fileName)
{
    // A missing file reads as empty text, so its include line leaves only the #line marks.
    return ReadWhole("/shader/" + fileName);
}

// Replaces each include line by the expanded text of its file, calling itself for nested ones. The
// depth limit is what ends a file that includes itself; the path serves only the error message.
std::string eEffectIncludeHandler::Expand(const std::string& text, const std::string& path, int depth)
{
    std::string out;
    out.reserve(text.size());
    size_t start = 0;
    int lineNumber = 1;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        std::string file;
        if (IncludeOfLine(line, file)) {
            if (depth >= kMaxIncludeDepth)
                Core::RaiseFatalErrorFormat(__FILE__, __LINE__,
                                            Core::format("Shader include \"%1%\" in %2% nests deeper than %3% files") %
                                                file % path % kMaxIncludeDepth);
            out += "#line 1\n";
            out += Expand(Open(file), "/shader/" + file, depth + 1);
            out += "\n#line " + std::to_string(lineNumber + 1) + "\n";
        } else {
            out += line;
            // The last line gets a newline only if it had one in the source.
            if (end < text.size())
                out += '\n';
        }
        if (end >= text.size())
            break;
        start = end + 1;
        ++lineNumber;
    }
    return out;
}

// Looks for the name as a whole word between "void" and "(", so "VS" doesn't match inside
// "VSMain". In "void VS()" the name is at 5, the last character before it that isn't blank at 3,
// and the four characters from 0 are "void".
bool eEffect::HasEntry(const std::string& entry) const
{
    for (size_t at = text.find(entry); at != std::string::npos; at = text.find(entry, at + 1)) {
        if (at > 0 && IsNameChar(text[at - 1]))
            continue;
        size_t i = at + entry.size();
        if (i < text.size() && IsNameChar(text[i]))
            continue;
        // "void" before the name and "(" after it: the entry's definition or declaration.
        size_t before = text.find_last_not_of(" \t\r\n", at == 0 ? 0 : at - 1);
        if (at == 0 || before == std::string::npos || before < 3 || text.compare(before - 3, 4, "void") != 0)
            continue;
        i = text.find_first_not_of(" \t\r\n", i);
        if (i != std::string::npos && text[i] == '(')
            return true;
    }
    return false;
}

std::unique_ptr<eEffect> CompileEffect(const std::string& effect, const ShaderMacro*, bool)
{
    // GLSL compiles per entry: here the effect is read and its includes
    // expanded; the macros reach the text in ComposeVariant.
    auto compiled = std::make_unique<eEffect>();
    compiled->path = "/shader/" + effect + ".fx";
    compiled->text = eEffectIncludeHandler::Expand(ReadWhole(compiled->path), compiled->path);
    // Never null, even for a missing effect: its text is then empty, and the entry check in
    // BuildVariant reports it.
    return compiled;
}

std::string ComposeVariant(const eEffect& effect, const std::string& entry, const ShaderMacro* macros, bool vertex)
{
    std::string body = vertex ? "#define VERTEX_SHADER\n" : "#define PIXEL_SHADER\n";
    for (const ShaderMacro* m = macros; m && m->name; ++m) {
        if (!*m->name)
            continue;
        body += std::string("#define ") + m->name;
        if (m->definition && *m->definition)
            body += std::string(" ") + m->definition;
        body += '\n';
    }
    // Restarts the line count so that the defines above, whose number varies with the macros,
    // don't shift the effect's line numbers.
    body += "#line 1\n";
    body += effect.text;
    // The entry is called without arguments. The leading newline keeps main off the effect's last
    // line, where a "//" comment would swallow it.
    body += "\nvoid main()\n{\n    " + entry + "();\n}\n";
    return body;
}

// Returns a reference the caller owns, or null when there is no device or the compilation failed.
Gfx::eVertexShader* FindVertexShader(const std::string& effect, const std::string& entry, const ShaderMacro* macros)
{
    return BuildVariant<Gfx::eVertexShader>(
        VertexShaders(), effect, entry, macros, true, "No vertex shader '%1%' in effect '%2%'",
        [](eRenderDevice& d, const char* body, Gfx::eVertexShader** out) { return d.CreateVertexShader(body, out); });
}

Gfx::ePixelShader* FindPixelShader(const std::string& effect, const std::string& entry, const ShaderMacro* macros)
{
    return BuildVariant<Gfx::ePixelShader>(
        PixelShaders(), effect, entry, macros, false, "No pixel shader '%1%' in effect '%2%'",
        [](eRenderDevice& d, const char* body, Gfx::ePixelShader** out) { return d.CreatePixelShader(body, out); });
}

// --- Life cycle --------------------------------------------------------------

bool IsDiskCacheEnabled()
{
    return State().diskEnabled;
}

void Init()
{
    eState& state = State();
    // Back to the bare root, because the shader model is appended further down and a second Init
    // would otherwise append it twice.
    state.folder = kCacheRoot;
    state.diskEnabled = false;
    state.preparedFolder.clear();
    const std::string disk = DiskFolder();
    IO::System::CreatePath(disk);
    IO::MountFolder(disk, kCacheMount);

    // Every source and the driver that compiles them: either changing makes
    // every cached binary useless.
    uint32_t crc = CRC32::Start;
    for (IO::eFileFinder find(kSourcePrefix, ""); find.IsFound(); find.Next()) {
        std::unique_ptr<IO::eStream> stream = IO::Repository::Open(find.GetName(), IO::STREAM_READ);
        if (stream)
            crc = CRC32::UpdateFromStream(*stream, crc);
    }
    eRenderDevice* device = RenderDevice();
    Gfx::eDriverInfo driver{};
    if (device)
        device->GetDriverInfo(&driver);
    // The + 1 takes in each terminating zero, so "AB", "C" and "A", "BC" give different checksums.
    for (const char* text : {driver.Vendor, driver.Renderer, driver.Version})
        crc = CRC32::Update(text, std::strlen(text) + 1, crc);

    const std::string checksumName = state.folder + kChecksumFile;
    uint32_t stored = 0xFFFFFFFFu;
    bool known = false;
    if (IO::Repository::Exists(checksumName)) {
        const std::string bytes = ReadWhole(checksumName);
        // A file too short for four bytes counts as no checksum, and the cache is then rebuilt.
        // The separate flag is needed because the starting value of stored could itself be a real
        // checksum.
        if (bytes.size() >= 4) {
            std::memcpy(&stored, bytes.data(), 4);
            known = true;
        }
    }
    if (!known || stored != crc) {
        Core::eLogStream log(1);
        log << "Invalidating shader cache";
        log.EndLine();
        IO::System::DeleteFolder(disk, true);
        std::vector<std::string> names;
        // Names are gathered first, since removing entries inside the loop could change the map
        // being walked. sizeof counts the terminating zero, hence the - 1: 13 characters are
        // compared.
        for (const auto& [key, storage] : IO::Repository::GetNameMap())
            if (key.compare(0, sizeof kCacheMount - 1, kCacheMount) == 0)
                names.push_back(key);
        // The keys in the map lack the "@/" that repository names start with, so it is put back.
        for (const std::string& key : names)
            IO::Repository::Remove("@/" + key);
        IO::System::CreatePath(disk);
        // Written while the folder is still the root, so one checksum covers the subfolders of
        // every shader model.
        WriteFile(checksumName, &crc, 4);
    }
    // Keys and preloading use the model's subfolder from here on, so this has to come before the
    // Preload calls.
    state.folder += std::to_string(GetShaderModel());
    if (state.folder.back() != '/')
        state.folder += '/';

    // Without binary formats nothing is preloaded and the disk stays off, but variants are still
    // cached in memory.
    if (device && driver.BinaryFormats == 0) {
        LogCacheOff();
    } else if (device) {
        state.diskEnabled = true;
        VertexShaders().Preload();
        PixelShaders().Preload();
    }
    CreateVertexDeclarations();
}

// With the disk switched off, a shader stored after this stays in memory only until the next Init.
void Release()
{
    VertexShaders().Release();
    PixelShaders().Release();
    ReleaseVertexDeclarations();
    State().diskEnabled = false;
}

void RegisterShaderVariables()
{
    r_cacheGeneratedShaders.Register();
}

} // namespace Shader
} // namespace Render
