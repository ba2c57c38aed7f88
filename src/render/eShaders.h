// Shaders: the project's GLSL effects under "/shader/", compiled into
// variants by macro list, and the compiled-shader cache.
//
// An effect ("/shader/<name>.fx") is GLSL for one stage holding entry
// functions ("void VS()", "void PS()" ...); "#include" lines are served from
// "/shader/" through the repository (nested at most kMaxIncludeDepth deep).
// A variant is the effect compiled with its macros as "#define"s and one
// entry as main. Variants are kept in two in-memory caches (vertex and
// pixel) keyed by their cache path, and written as the driver's program
// binaries into "@/shader_cache/<model>/" so that a later start-up loads
// them instead of compiling. The folder holds "$crc$": the checksum of every
// shader source together with the driver's vendor, renderer and version
// strings; when it differs the folder is emptied. A driver without program
// binaries keeps the in-memory caches only. A variant that does not compile
// is a warning naming it with the driver's log and yields none; an effect
// without the entry is fatal. Init and Release bracket the device (and
// every reset); the seven vertex declarations live between them. Drawing
// thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace Core {
template <class T> class eConsoleVarOf;
}

namespace Gfx {
class eObject;
class ePixelShader;
class eVertexShader;
} // namespace Gfx

namespace Render {
namespace Shader {

// One {name, definition} pair; a list ends with a null name. An empty name
// is skipped everywhere; a null or empty definition gives a macro without value.
struct ShaderMacro
{
    const char* name;
    const char* definition;
};

constexpr int kMaxIncludeDepth = 16;

extern Core::eConsoleVarOf<bool> r_cacheGeneratedShaders;

// The cache folder followed by the effect's last path component without its
// extension, "[entry]", "$macro" (lower-cased) and "#definition" per macro,
// and the extension.
std::string BuildCacheKey(const std::string& effect, const std::string& entry, const ShaderMacro* macros,
                          const char* extension);
// "@/shader_cache/" before Init, then with the folder of the shader model
// the render options set.
const std::string& CacheFolder();

// Compiled shaders by cache path (compared without regard to letter case),
// each holding one reference.
class ShaderCache
{
public:
    ShaderCache(const char* extension, bool vertex) : m_extension(extension), m_vertex(vertex) {}
    ~ShaderCache();
    ShaderCache(const ShaderCache&) = delete;
    ShaderCache& operator=(const ShaderCache&) = delete;

    // With one more reference, or null.
    Gfx::eObject* Find(const std::string& path) const;
    // A new path takes a reference and its code goes to the disk cache; a
    // known path stays as it is.
    void Store(const std::string& path, Gfx::eObject* shader);
    // Every file of the cache folder with this cache's extension that the
    // device takes back.
    void Preload();
    void Release();
    size_t Size() const { return m_shaders.size(); }
    const char* Extension() const { return m_extension; }

private:
    const char* m_extension;
    bool m_vertex;
    std::map<std::string, Gfx::eObject*> m_shaders;
};

ShaderCache& VertexShaders();
ShaderCache& PixelShaders();

// The bytes of a shader file; names not starting with '/' or '@' lie below
// "/shader/". ".vso" and ".pso" files are compiled code, anything else GLSL.
struct eShaderCode
{
    bool compiled = false;
    std::string bytes;
};
eShaderCode LoadShaderCode(const std::string& path);
// ".vsh" or ".psh" appended to a name without extension; false when no shader was made.
bool CreateVertexShaderFromFile(const std::string& name, Gfx::eVertexShader** shader);
bool CreatePixelShaderFromFile(const std::string& name, Gfx::ePixelShader** shader);

// An effect read and its includes expanded.
struct eEffect
{
    std::string path;
    std::string text;
    // Whether the text defines the entry function "void <entry>()".
    bool HasEntry(const std::string& entry) const;
};
std::unique_ptr<eEffect> CompileEffect(const std::string& effect, const ShaderMacro* macros, bool quiet);
// The body the device compiles for an entry of an effect under the macros.
std::string ComposeVariant(const eEffect& effect, const std::string& entry, const ShaderMacro* macros, bool vertex);

// With one reference for the caller, or null when the variant does not compile.
Gfx::eVertexShader* FindVertexShader(const std::string& effect, const std::string& entry,
                                     const ShaderMacro* macros);
Gfx::ePixelShader* FindPixelShader(const std::string& effect, const std::string& entry, const ShaderMacro* macros);

// Includes of effects: "/shader/" + name, read whole.
class eEffectIncludeHandler
{
public:
    // The text with every #include line replaced by the file it names.
    static std::string Expand(const std::string& text, const std::string& path, int depth = 0);
    static std::string Open(const std::string& fileName);
};

void Init();
void Release();
// Whether the disk cache is in use (Init found program binaries).
bool IsDiskCacheEnabled();

void RegisterShaderVariables();

} // namespace Shader
} // namespace Render
