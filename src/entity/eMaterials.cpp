#include "entity/eMaterials.h"

#include "core/eErrors.h"
#include "data/eSDLReader.h"
#include "data/eSDLText.h"
#include "io/eResourceName.h"
#include "entity/eWordBlocks.h"
#include "io/eStorage.h"
#include "render/sprites/eSprite.h"

#include <algorithm>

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

constexpr float kUnitsPerMetre = 20.0f;
constexpr float kRadiansPerDegree = 0.017453292f;

[[noreturn]] void Unexpected(const eSDLReader& reader, int line)
{
    reader.RaiseError("ematerial", line, "unexpected token");
}

// A decal sprite; null for an empty path or a texture that is not there.
eRefPtr<eSprite> LoadDecalSprite(const std::string& text)
{
    if (text.empty())
        return {};
    const std::string path = SDL::NormalisePath(text);
    // A missing texture would show the checker: the stage keeps no decal.
    if (!IO::ResolveFileName(path)) {
        Core::LogWarningString("ematerial", __LINE__, "decal sprite \"" + text + "\" not found: its stage has no decal");
        return {};
    }
    eRefPtr<eSprite> sprite = eRefPtr<eSprite>::Adopt(new eSprite());
    sprite->Load(path, eSprite::kWorldKind, 0);
    return sprite;
}

bool PeekNumber(eSDLReader& reader)
{
    return reader.Peek(SDL::kNumber);
}

// Blocks of two numbers, degrees, sorted by the first.
eCurve ReadCurve(eSDLReader& reader, bool angles, bool checkAngles)
{
    eCurve curve;
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        float x = reader.ReadFloat() * kRadiansPerDegree;
        float y = reader.ReadFloat();
        if (angles)
            y *= kRadiansPerDegree;
        reader.ReadBlockEnd();
        if (checkAngles && x < y) {
            Core::LogWarning("ematerial", __LINE__, "Invalid ricochet angle");
            y = x;
        }
        curve.emplace_back(x, y);
    }
    std::stable_sort(curve.begin(), curve.end(),
                     [](const std::pair<float, float>& a, const std::pair<float, float>& b) { return a.first < b.first; });
    return curve;
}

template <class Stage> const Stage* ChooseStage(const std::vector<Stage>& stages, float damage)
{
    const Stage* best = nullptr;
    for (const Stage& stage : stages)
        if (stage.level <= damage && (!best || stage.level > best->level))
            best = &stage;
    return best;
}

} // namespace

bool CurveAt(const eCurve& curve, float x, float& y)
{
    if (curve.empty())
        return false;
    if (curve.size() == 1 || x <= curve.front().first) {
        y = curve.front().second;
        return true;
    }
    for (size_t i = 1; i < curve.size(); ++i)
        if (x <= curve[i].first) {
            const auto& a = curve[i - 1];
            const auto& b = curve[i];
            const float span = b.first - a.first;
            y = span > 0.0f ? a.second + (x - a.first) * (b.second - a.second) / span : b.second;
            return true;
        }
    return false;
}

eDamageStage::eDamageStage() = default;
eDamageStage::eDamageStage(const eDamageStage& other) = default;
eDamageStage& eDamageStage::operator=(const eDamageStage& other) = default;
eDamageStage::~eDamageStage() = default;

eWoundStage::eWoundStage() = default;
eWoundStage::eWoundStage(const eWoundStage& other) = default;
eWoundStage& eWoundStage::operator=(const eWoundStage& other) = default;
eWoundStage::~eWoundStage() = default;

const eWoundStage* eMaterialWound::GetStage(float damage) const
{
    return ChooseStage(stages, damage);
}

const eDamageStage* eMaterial::GetDamageStage(float damage) const
{
    return ChooseStage(damageStages, damage);
}

const eMaterialWound* eMaterial::FindWoundEntry(float calibre) const
{
    for (const eMaterialWound& wound : wounds)
        if (wound.Serves(calibre))
            return &wound;
    return nullptr;
}

void eMaterials::LoadMaterial(eMaterial& m, eSDLReader& reader)
{
    ForEachWordBlock(reader, [&](const std::string& word) {
        if (word == "ricochet") {
            ForEachWordBlock(reader, [&](const std::string& sub) {
                if (sub == "chance")
                    m.ricochetChance = ReadCurve(reader, false, false);
                else if (sub == "angle")
                    m.ricochetAngle = ReadCurve(reader, true, true);
                else if (sub == "gravityscale")
                    m.gravityScale = reader.ReadFloat();
                else if (sub == "velocitydumping")
                    m.velocityDamping = reader.ReadFloat();
                else
                    Unexpected(reader, __LINE__);
            });
        } else if (word == "physics") {
            ForEachWordBlock(reader, [&](const std::string& sub) {
                if (sub == "friction")
                    m.friction = reader.ReadFloat();
                else if (sub == "restitution")
                    m.restitution = reader.ReadFloat();
                else
                    Unexpected(reader, __LINE__);
            });
        } else if (word == "damage") {
            ForEachWordBlock(reader, [&](const std::string& sub) {
                if (sub == "radius") {
                    m.damageRadius = reader.ReadFloat() * kUnitsPerMetre;
                } else if (sub == "stage") {
                    eDamageStage stage;
                    stage.sprite = LoadDecalSprite(reader.ReadString());
                    if (PeekNumber(reader))
                        stage.level = reader.ReadFloat();
                    m.damageStages.push_back(std::move(stage));
                } else if (sub == "scale") {
                    m.damageScale = reader.ReadFloat();
                } else {
                    Unexpected(reader, __LINE__);
                }
            });
        } else if (word == "wound") {
            eMaterialWound wound;
            ForEachWordBlock(reader, [&](const std::string& sub) {
                if (sub == "range") {
                    wound.low = reader.ReadFloat();
                    wound.high = reader.ReadFloat();
                } else if (sub == "stage") {
                    eWoundStage stage;
                    for (int i = 0; i < 2 && reader.Peek(SDL::kString); ++i)
                        stage.sprites[i] = LoadDecalSprite(reader.ReadString());
                    if (PeekNumber(reader))
                        stage.level = reader.ReadFloat();
                    wound.stages.push_back(std::move(stage));
                } else if (sub == "scale") {
                    wound.scale = reader.ReadFloat();
                } else if (sub == "calibre") {
                    wound.calibre = reader.ReadFloat();
                } else {
                    Unexpected(reader, __LINE__);
                }
            });
            m.wounds.push_back(std::move(wound));
        } else if (word == "durability") {
            ForEachWordBlock(reader, [&](const std::string& sub) {
                if (sub == "pierce")
                    m.pierceDurability = reader.ReadFloat();
                else if (sub == "blast")
                    m.blastDurability = reader.ReadFloat();
                else
                    Unexpected(reader, __LINE__);
            });
        } else if (word == "steelequivalent") {
            m.steelEquivalent = reader.ReadFloat();
        } else {
            Unexpected(reader, __LINE__);
        }
    });
}

void eMaterials::Load(eSDLReader& reader)
{
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        auto material = std::make_unique<eMaterial>();
        material->name = eTag(reader.Peek(SDL::kString) ? reader.ReadString() : reader.ReadIdentifier());
        LoadMaterial(*material, reader);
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
