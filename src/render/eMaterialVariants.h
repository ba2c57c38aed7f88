// Generated shader variants of the materials: the vertex and pixel keys of
// the base kind, the macro lists they stand for, and the tables that keep
// one compiled variant per key until the device is released.
//
// A key packs every input of a variant, so a draw finds its shader with one
// indexed load. A table is sized by the keys its kind can form; a key past
// it is a fatal error naming the table, never a read outside it. A variant
// that does not compile is remembered as missing until the table is
// released, so its warning comes once and no draw uses it. Drawing thread only.
#pragma once

#include "render/eShaders.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Gfx {
class ePixelShader;
class eVertexShader;
} // namespace Gfx

class eRenderDevice;

namespace Render {

// One four-float constant register of the vertex (or else the pixel) stage.
void SetShaderConstant(eRenderDevice& device, bool vertex, uint32_t reg, float x, float y, float z, float w);

class eMaterial;
class ePrimitive;

// A macro list under construction: entries with their own storage for
// numeric definitions, ended by a null name.
class eMacroList
{
public:
    static constexpr int kMaxEntries = 24;

    // A null or false condition gives an empty name, skipped everywhere.
    void Add(const char* name, const char* definition = nullptr);
    void AddIf(bool condition, const char* name) { Add(condition ? name : "", nullptr); }
    void AddNumber(const char* name, int value);
    // The shadow macros of a level key (none for 0), then the end.
    void AddShadow(int levelKey);
    const Shader::ShaderMacro* Get();

private:
    Shader::ShaderMacro m_entries[kMaxEntries + 1] = {};
    char m_numbers[kMaxEntries][12] = {};
    int m_count = 0;
};

// The shadow quality minus one (0 for quality 0), 0 to 3.
int ShadowLevelKey();
// The macro of a fog-of-war mode: "FOGMAP" for 1, "FOG_OF_WAR" for 2 and 3, none for 0.
const char* FogOfWarMacro(int mode);
// The macro of a vertex type ("SKIN", "WIND_GLOBAL", "WIND", "SPRITE", "DECAL", "GRASS"; none for 0).
const char* VertexTypeMacro(int type);

constexpr uint32_t kSimpleVertexKeys = 7u << 15; // seven vertex types
constexpr uint32_t kSimplePixelKeys = 1024;

// Texture coordinate sets of a primitive's vertices (1 with a declaration).
int TextureSetsOf(const ePrimitive& primitive);
uint32_t SimpleVertexKey(const eMaterial& material, int pass, const ePrimitive& primitive, int lightCount);
uint32_t SimplePixelKey(const eMaterial& material, int pass, const ePrimitive& primitive);
void SimpleVertexMacros(uint32_t key, eMacroList& macros);
void SimplePixelMacros(uint32_t key, eMacroList& macros);

// Fatal when the key lies outside a table of that size.
void CheckVariantKey(const char* table, uint32_t key, uint32_t size);
// Whether a variant can be built now (a render device exists); one asked for
// without a device is not remembered as missing.
bool CanBuildVariants();

// One lazily compiled variant per key.
template <class T> class eShaderTable
{
public:
    eShaderTable(const char* name, uint32_t size) : m_name(name), m_size(size) {}
    ~eShaderTable() = default;
    eShaderTable(const eShaderTable&) = delete;
    eShaderTable& operator=(const eShaderTable&) = delete;

    // The variant of the key, built by build(key) when the entry is empty.
    template <class Build> T* Get(uint32_t key, Build build)
    {
        CheckVariantKey(m_name, key, m_size);
        if (m_entries.empty()) {
            m_entries.assign(m_size, nullptr);
            m_failed.assign(m_size, false);
        }
        T*& entry = m_entries[key];
        if (!entry && !m_failed[key]) {
            entry = build(key);
            m_failed[key] = entry == nullptr && CanBuildVariants();
        }
        return entry;
    }
    void Release()
    {
        for (T*& entry : m_entries)
            if (entry) {
                entry->Release();
                entry = nullptr;
            }
        m_entries.clear();
        m_failed.clear();
    }
    size_t Built() const
    {
        size_t n = 0;
        for (T* entry : m_entries)
            n += entry != nullptr;
        return n;
    }

private:
    const char* m_name;
    uint32_t m_size;
    std::vector<T*> m_entries;
    std::vector<bool> m_failed;
};

// The base kind's tables ("simple_vs" and "simple_ps", entries "VS" and "PS").
Gfx::eVertexShader* BuildSimpleVertexShader(uint32_t key);
Gfx::ePixelShader* BuildSimplePixelShader(uint32_t key);
Gfx::eVertexShader* SimpleVertexShader(uint32_t key);
Gfx::ePixelShader* SimplePixelShader(uint32_t key);
// The base kind's device callback: on false every variant goes.
void ReleaseSimpleShaders(bool ready);

} // namespace Render
