#include "entity/eMaterials.h"

#include "data/eSDLReader.h"
#include "io/eResourceName.h"

namespace Entity {

namespace {

struct eTable
{
    std::vector<std::unique_ptr<eMaterial>> materials;
    uint32_t generation = 1;
};

eTable& Table()
{
    static eTable table;
    return table;
}

} // namespace

namespace {

// {Friction f} {Restitution r}, then the block's end.
void ReadPhysics(eSDLReader& reader, eMaterial& material)
{
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        const std::string key = reader.Peek(SDL::kIdentifier) ? reader.ReadIdentifier(true) : std::string();
        if (key == "friction")
            material.friction = reader.ReadFloat();
        else if (key == "restitution")
            material.restitution = reader.ReadFloat();
        else
            reader.RaiseError("eMaterials", __LINE__, "unexpected token");
        reader.ReadBlockEnd();
    }
    reader.ReadBlockEnd();
}

} // namespace

void eMaterials::Load(eSDLReader& reader)
{
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        auto material = std::make_unique<eMaterial>();
        material->name = eTag(reader.Peek(SDL::kString) ? reader.ReadString() : reader.ReadIdentifier());
        while (reader.Peek(SDL::kBlockStart)) {
            reader.ReadBlockStart();
            if (reader.Peek(SDL::kIdentifier) && reader.ReadIdentifier(true) == "physics")
                ReadPhysics(reader, *material);
            else
                // The other blocks belong to the damage module.
                reader.SkipBlock(false);
        }
        reader.ReadBlockEnd();
        Table().materials.push_back(std::move(material));
    }
    ++Table().generation;
}

const eMaterial* eMaterials::Find(const eTag& name)
{
    for (const std::unique_ptr<eMaterial>& material : Table().materials)
        if (material->name == name)
            return material.get();
    return nullptr;
}

const eMaterial* eMaterials::FindOrDefault(const eTag& name)
{
    const eMaterial* material = Find(name);
    return material ? material : GetDefault();
}

const eMaterial* eMaterials::GetDefault()
{
    static const eMaterial builtIn;
    return &builtIn;
}

void eMaterials::Clear()
{
    Table().materials.clear();
    ++Table().generation;
}

const std::vector<std::unique_ptr<eMaterial>>& eMaterials::All()
{
    return Table().materials;
}

uint32_t eMaterials::Generation()
{
    return Table().generation;
}

void LoadMaterials()
{
    eMaterials::Clear();
    std::string path = "/set/material.set";
    IO::NormalizePath(path);
    eSDLReader reader(path, "materials");
    eMaterials::Load(reader);
}

void ClearMaterials()
{
    eMaterials::Clear();
}

eMaterialRef eMaterialRef::Default()
{
    eMaterialRef ref;
    ref.m_kind = KindDefault;
    return ref;
}

eMaterialRef eMaterialRef::To(const eMaterial* material)
{
    if (!material)
        return {};
    if (material == eMaterials::GetDefault())
        return Default();
    eMaterialRef ref;
    ref.m_kind = KindNamed;
    ref.m_name = material->name;
    ref.m_cached = material;
    ref.m_generation = eMaterials::Generation();
    return ref;
}

const eMaterial* eMaterialRef::Get() const
{
    switch (m_kind) {
    case KindNone:
        return nullptr;
    case KindDefault:
        return eMaterials::GetDefault();
    default:
        if (m_generation != eMaterials::Generation()) {
            m_cached = eMaterials::FindOrDefault(m_name);
            m_generation = eMaterials::Generation();
        }
        return m_cached;
    }
}

} // namespace Entity
