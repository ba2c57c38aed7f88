/*
 * Reads surface materials into one global table and answers lookups by name, calibre, damage and
 * angle. Load appends a record per block and LoadMaterial fills it through nested keyword blocks,
 * so the keyword list has to be registered first. The table carries a generation number that Load
 * and Clear advance; an eMaterialRef compares it with its own to know when its cached pointer must
 * be looked up again. The built-in default lives outside the table and stays valid through every
 * reload.
 */
#include "entity/eMaterials.h"

#include "core/eErrors.h"
#include "data/eSDLReader.h"
#include "data/eSDLText.h"
#include "io/eResourceName.h"
#include "entity/eWordBlocks.h"
#include "io/eStorage.h"
#include "render/sprites/eSprite.h"

#include <algorithm>
#include <iterator>

namespace Entity {

namespace {

struct eTable
{
    // Held by pointer, so a material keeps its address while the table grows during Load.
    std::vector<std::unique_ptr<eMaterial>> materials;
    uint32_t generation = 1;
};

eTable& Table()
{
    static eTable table;
    return table;
}

// The words of "/set/material.set", in id order.
enum eKeyword : int32_t {
    // Ids run without gaps from 11 because registration computes them from the position in
    // kKeywordNames: "Chance" at index 1 gets 12, "SteelEquivalent" at index 18 gets 29.
    KW_Ricochet = 11,
    KW_Chance,
    KW_Angle,
    KW_GravityScale,
    KW_VelocityDumping,
    KW_Physics,
    KW_Friction,
    KW_Restitution,
    KW_Damage,
    KW_Wound,
    KW_Radius,
    KW_Stage,
    KW_Range,
    KW_Scale,
    KW_Calibre,
    KW_Durability,
    KW_Pierce,
    KW_Blast,
    KW_SteelEquivalent,
};
const char* const kKeywordNames[] = {"Ricochet",   "Chance",   "Angle",     "GravityScale", "VelocityDumping",
                                     "Physics",    "Friction", "Restitution", "Damage",     "Wound",
                                     "Radius",     "Stage",    "Range",     "Scale",        "Calibre",
                                     "Durability", "Pierce",   "Blast",     "SteelEquivalent"};
// Catches a word added on one side only; it cannot notice two names in the wrong order, which
// would swap their meanings.
static_assert(std::size(kKeywordNames) == KW_SteelEquivalent - KW_Ricochet + 1);
eSDLKeyword* g_keywords = nullptr;
eSDLKeyword g_nodes[std::size(kKeywordNames)];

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
        // The caller still adds the stage with its level, so a stage lookup can return one whose
        // sprite is null.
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
        // The first number is always degrees and is stored as radians, the unit in which CurveAt
        // must be asked.
        float x = reader.ReadFloat() * kRadiansPerDegree;
        float y = reader.ReadFloat();
        if (angles)
            y *= kRadiansPerDegree;
        reader.ReadBlockEnd();
        // Both values are radians at this point, so checkAngles needs angles set as well. A body
        // must not leave steeper than it came in: the pair 10, 20 is warned about and stored as
        // 10, 10 degrees.
        if (checkAngles && x < y) {
            Core::LogWarning("ematerial", __LINE__, "Invalid ricochet angle");
            y = x;
        }
        curve.emplace_back(x, y);
    }
    // CurveAt needs points in rising order, while the file may list them in any. The stable sort
    // keeps file order among equal x, which decides the value at a step.
    std::stable_sort(curve.begin(), curve.end(),
                     [](const std::pair<float, float>& a, const std::pair<float, float>& b) { return a.first < b.first; });
    return curve;
}

// Scans the whole list, so stages need not be sorted by level. With levels 50, 0 and 10, damage 30
// picks 10; the strict comparison keeps the earliest of equal levels, and damage below every level
// gives null.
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
    // A single point is a constant: it answers for x beyond it too, unlike a longer curve, which
    // returns false there.
    if (curve.size() == 1 || x <= curve.front().first) {
        y = curve.front().second;
        return true;
    }
    for (size_t i = 1; i < curve.size(); ++i)
        if (x <= curve[i].first) {
            // Between (0.2, 1.0) and (0.6, 0.0), x = 0.3 gives 1.0 + 0.1 * -1.0 / 0.4 = 0.75.
            // Where points share an x, the earliest gives the value at that x and the last starts
            // the next segment.
            const auto& a = curve[i - 1];
            const auto& b = curve[i];
            const float span = b.first - a.first;
            y = span > 0.0f ? a.second + (x - a.first) * (b.second - a.second) / span : b.second;
            return true;
        }
    // y is left untouched, so the caller must test the result before using it.
    return false;
}

// With copies and a destructor declared, the stage types get no implicit move: std::move into a
// stage list copies, and both copies refer to the same sprite for a moment.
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
    // Ranges may overlap; file order then decides which entry serves the calibre.
    for (const eMaterialWound& wound : wounds)
        if (wound.Serves(calibre))
            return &wound;
    return nullptr;
}

// Every level of blocks is matched against the same keyword list, so a known word can turn up in
// the wrong place, such as "Radius" inside "Physics". The last branch of each level rejects it.
// Values not mentioned keep the defaults of eMaterial.
void eMaterials::LoadMaterial(eMaterial& m, eSDLReader& reader)
{
    ForEachKeywordBlock(reader, g_keywords, [&](int32_t id) {
        switch (id) {
        case KW_Ricochet:
            ForEachKeywordBlock(reader, g_keywords, [&](int32_t sub) {
                if (sub == KW_Chance)
                    m.ricochetChance = ReadCurve(reader, false, false);
                else if (sub == KW_Angle)
                    m.ricochetAngle = ReadCurve(reader, true, true);
                else if (sub == KW_GravityScale)
                    m.gravityScale = reader.ReadFloat();
                else if (sub == KW_VelocityDumping)
                    m.velocityDamping = reader.ReadFloat();
                else
                    Unexpected(reader, __LINE__);
            });
            break;
        case KW_Physics:
            ForEachKeywordBlock(reader, g_keywords, [&](int32_t sub) {
                if (sub == KW_Friction)
                    m.friction = reader.ReadFloat();
                else if (sub == KW_Restitution)
                    m.restitution = reader.ReadFloat();
                else
                    Unexpected(reader, __LINE__);
            });
            break;
        case KW_Damage:
            ForEachKeywordBlock(reader, g_keywords, [&](int32_t sub) {
                if (sub == KW_Radius) {
                    // The file gives metres: 2 is stored as 40 world units. The default of 1.0 is
                    // already in world units and is not scaled.
                    m.damageRadius = reader.ReadFloat() * kUnitsPerMetre;
                } else if (sub == KW_Stage) {
                    eDamageStage stage;
                    stage.sprite = LoadDecalSprite(reader.ReadString());
                    // The level is optional and follows the sprite; without it the stage has level
                    // 0.
                    if (PeekNumber(reader))
                        stage.level = reader.ReadFloat();
                    m.damageStages.push_back(std::move(stage));
                } else if (sub == KW_Scale) {
                    m.damageScale = reader.ReadFloat();
                } else {
                    Unexpected(reader, __LINE__);
                }
            });
            break;
        case KW_Wound: {
            // Each "Wound" block adds its own entry. One without "Range" keeps low and high at 0
            // and so serves no calibre.
            eMaterialWound wound;
            ForEachKeywordBlock(reader, g_keywords, [&](int32_t sub) {
                if (sub == KW_Range) {
                    wound.low = reader.ReadFloat();
                    wound.high = reader.ReadFloat();
                } else if (sub == KW_Stage) {
                    eWoundStage stage;
                    // One or two sprite paths may precede the level; with one, the second sprite
                    // stays null.
                    for (int i = 0; i < 2 && reader.Peek(SDL::kString); ++i)
                        stage.sprites[i] = LoadDecalSprite(reader.ReadString());
                    if (PeekNumber(reader))
                        stage.level = reader.ReadFloat();
                    wound.stages.push_back(std::move(stage));
                } else if (sub == KW_Scale) {
                    wound.scale = reader.ReadFloat();
                } else if (sub == KW_Calibre) {
                    wound.calibre = reader.ReadFloat();
                } else {
                    Unexpected(reader, __LINE__);
                }
            });
            m.wounds.push_back(std::move(wound));
            break;
        }
        case KW_Durability:
            ForEachKeywordBlock(reader, g_keywords, [&](int32_t sub) {
                if (sub == KW_Pierce)
                    m.pierceDurability = reader.ReadFloat();
                else if (sub == KW_Blast)
                    m.blastDurability = reader.ReadFloat();
                else
                    Unexpected(reader, __LINE__);
            });
            break;
        case KW_SteelEquivalent:
            m.steelEquivalent = reader.ReadFloat();
            break;
        default:
            Unexpected(reader, __LINE__);
        }
    });
}

void eMaterials::Load(eSDLReader& reader)
{
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        auto material = std::make_unique<eMaterial>();
        // The name may be quoted or a bare identifier.
        material->name = eTag(reader.Peek(SDL::kString) ? reader.ReadString() : reader.ReadIdentifier());
        LoadMaterial(*material, reader);
        reader.ReadBlockEnd();
        Table().materials.push_back(std::move(material));
    }
    // Advanced after the last block, so a reference that had fallen back to the default looks its
    // name up again in the filled table.
    ++Table().generation;
}

const eMaterial* eMaterials::Find(const eTag& name)
{
    // Repeated names are all kept, but only the first is found by name; the others are reached
    // through All.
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
    // Without this step, references would go on returning cached pointers to the materials just
    // deleted.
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
    // Load only appends, so the old table has to be emptied first.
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

void RegisterDamageMaterialKeywords()
{
    // The nodes are static, so they outlive the list built from them.
    for (size_t i = 0; i < std::size(kKeywordNames); ++i)
        eSDLKeyword::Register(g_nodes[i], g_keywords, kKeywordNames[i], KW_Ricochet + int32_t(i));
}

void ReleaseDamageMaterialKeywords()
{
    eSDLKeyword::Release(g_keywords);
}

const eSDLKeyword* DamageMaterialKeywords()
{
    return g_keywords;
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
    // The default is recognised by its address, not its name, since it is not in the table and
    // Find would not return it.
    if (material == eMaterials::GetDefault())
        return Default();
    eMaterialRef ref;
    ref.m_kind = KindNamed;
    ref.m_name = material->name;
    // Caching the pointer with the current generation spares the first Get a lookup. The material
    // must therefore belong to the present table. For a later material of a repeated name, this
    // holds only until the next generation, when the name leads to the first one.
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
        // The fallback is cached as well, but kind and name stay: IsDefault remains false, and the
        // material is found again if a later load brings the name back.
        if (m_generation != eMaterials::Generation()) {
            m_cached = eMaterials::FindOrDefault(m_name);
            m_generation = eMaterials::Generation();
        }
        return m_cached;
    }
}

} // namespace Entity
