/*
 * Records where an entity was hit and how badly, shows it as decals, and holds the armour settings
 * of its volumes. AddWound finds or makes a mark, adds the damage, which may change the mark's
 * decal, and for a hit with a calibre adds a hole. Marks and holes keep their frame relative to
 * their volume, so decals can be cast again at any time. Loaded ones have no volume until
 * OnVolumesRebuilt binds them by name. RegisterArmorModule must run before armour is loaded, as
 * the blocks are read through its keyword list.
 */
#include "entity/eArmor.h"

#include "core/XRnd.h"
#include "core/eAnsiCase.h"
#include "core/eConsoleVar.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eGameEntity.h"
#include "entity/eMaterials.h"
#include "entity/eSkeleton.h"
#include "entity/eVolume.h"
#include "entity/eWordBlocks.h"
#include "geometry/eSDLTypes.h"
#include "geometry/trace/eTraceVolume.h"
#include "io/eResourceName.h"
#include "render/sprites/eSprite.h"
#include "visuals/eMeshDecals.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace Entity {

namespace {

Core::eConsoleVarBool ui_showArmorBar("ui_showArmorBar", false, "draws the wound marks and holes of every entity");

constexpr float kTwoPi = 6.2831853f;

// The words of armour blocks, in id order.
enum eKeyword : int32_t {
    // The ids run from 391 to 404 in the order of kKeywordNames, since RegisterArmorModule gives
    // name i the id 391 + i. A new word has to go to the same place in both lists.
    KW_Setting = 391,
    KW_Wounds,
    KW_DisableDamageAcc,
    KW_WholeWound,
    KW_RayCastThickness,
    KW_Thickness,
    KW_Volumes,
    KW_Threshold,
    KW_Durability,
    KW_Blast,
    KW_Pierce,
    KW_Value,
    KW_Koef,
    KW_Calibre,
};
const char* const kKeywordNames[] = {"Setting",   "Wounds",     "Disable_damage_acc", "Whole_wound", "Ray_cast_thickness",
                                     "Thickness", "Volumes",    "Threshold",          "Durability",  "Blast",
                                     "Pierce",    "Value",      "Koef",               "Calibre"};
// Compares only the number of entries; a swapped order would pass unnoticed.
static_assert(std::size(kKeywordNames) == KW_Calibre - KW_Setting + 1);
eSDLKeyword* g_keywords = nullptr;
eSDLKeyword g_nodes[std::size(kKeywordNames)];

[[noreturn]] void Unexpected(const eSDLReader& reader, int line)
{
    reader.RaiseError("earmor", line, "unexpected token");
}

Vector3 Unit(const Vector3& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A vector of zero length gives the Z axis instead of a division by zero.
    return length > 0.0f ? Vector3(v.x / length, v.y / length, v.z / length) : Vector3(0.0f, 0.0f, 1.0f);
}

void CollectComponentBones(eBone& bone, const std::string& component, std::vector<eBone*>& out)
{
    static const eTag id("id");
    if (const char* const* value = bone.GetParamsValue(id); value && *value) {
        std::string text(*value);
        // Only the bone's text is lowered here, so the component name has to arrive in lower case.
        Core::AnsiLowerInPlace(text);
        if (text == component)
            out.push_back(&bone);
    }
    // The children are searched even when their parent matched, so one component can yield many
    // bones.
    for (eBone* child : bone.GetChildren())
        CollectComponentBones(*child, component, out);
}

// Draws the circle as 16 chords in the plane of a and b, which must be perpendicular unit vectors
// for it to come out round.
void DrawCircle(TraceVolume::eLineSink& lines, const Vector3& c, const Vector3& a, const Vector3& b, float r,
                uint32_t colour)
{
    constexpr int kSegments = 16;
    for (int i = 0; i < kSegments; ++i) {
        const float s = kTwoPi * float(i) / kSegments, t = kTwoPi * float(i + 1) / kSegments;
        lines.AddLine(c + a * (r * std::cos(s)) + b * (r * std::sin(s)), c + a * (r * std::cos(t)) + b * (r * std::sin(t)),
                      colour);
    }
}

uint32_t Shade(uint32_t r, uint32_t g, float brightness)
{
    // Opaque colour with no blue. The brightness must stay within 0 to 1, or a channel would spill
    // into the next: 255, 255 at 0.5 gives 127 each, 0xFF7F7F00.
    return 0xFF000000u | uint32_t(float(r) * brightness) << 16 | uint32_t(float(g) * brightness) << 8;
}

// The field order must match ReadEntry. The calibre is written for holes only; marks pass null.
void WriteEntry(eSDLWriter& writer, const char* word, const eWoundMark& mark, const float* calibre)
{
    writer.Apply(eSDLWriter::BlockStart);
    writer.WriteWord(word);
    writer.WriteString(mark.volumeName.Str());
    writer.WriteFloat(mark.angle);
    writer.WriteFloat(mark.damage);
    if (calibre)
        writer.WriteFloat(*calibre);
    writer.Apply(eSDLWriter::BlockStart);
    writer.WriteWord("matrix");
    SDL::WriteTransform(writer, mark.local);
    writer.Apply(eSDLWriter::BlockEnd);
    writer.Apply(eSDLWriter::BlockEndLine);
}

// The rest of an entry after its word: name, angle, damage, [calibre], {matrix}.
void ReadEntry(eSDLReader& reader, eWoundMark& mark, float* calibre)
{
    mark.volumeName = eTag(reader.ReadString());
    mark.angle = reader.ReadFloat();
    // Keeps loaded damage in the same 0 to 1 range that AddDamage holds to.
    mark.damage = std::clamp(reader.ReadFloat(), 0.0f, 1.0f);
    if (calibre)
        *calibre = reader.ReadFloat();
    ForEachWordBlock(reader, [&](const std::string& word) {
        if (word != "matrix")
            Unexpected(reader, __LINE__);
        SDL::ReadTransform(reader, mark.local);
    });
}

// The surface normal a mark is framed on faces back along the hit: a blast
// hands its travel direction as the normal, and decals are cast against
// their frame's third axis.
Vector3 OutwardNormal(const eVolumeHit& hit)
{
    const Vector3& n = hit.normal;
    const Vector3& d = hit.direction;
    // A positive dot product means that normal and travel point the same way. A blast going down
    // with both at (0, 0, -1) gives 1, so the normal is turned to (0, 0, 1).
    if (n.x * d.x + n.y * d.y + n.z * d.z > 0.0f)
        return Vector3(-n.x, -n.y, -n.z);
    return n;
}

} // namespace

bool ShowArmorBar()
{
    return ui_showArmorBar.value;
}

// ---- marks

void eWoundMark::InitFrame(eVolume& hitVolume, const Vector3& point, const Vector3& normal)
{
    const Vector3 n = Unit(normal);
    Vector3 hint;
    // The hint is normally the horizontal vector at right angles to n: (1, 0, 0) gives (0, -1, 0).
    // For a nearly vertical n that vector shrinks towards zero and gives no usable direction, so
    // the X axis stands in, with the sign of n.z.
    if (std::fabs(n.z) > 0.99f)
        hint = Vector3(n.z < -0.00001f ? -1.0f : (n.z > 0.00001f ? 1.0f : 0.0f), 0.0f, 0.0f);
    else
        hint = Vector3(n.y, -n.x, 0.0f);
    Matrix34 frame = Matrix34::Identity;
    Matrix34::SetDirection(frame, n, hint);
    frame.T = point;
    hitVolume.Refresh();
    // Stores the frame in the volume's space, so the mark moves with the volume. The Refresh
    // before it matters: an outdated inverse matrix would put the mark in the wrong place for
    // good.
    Matrix34::Multiply(local, frame, hitVolume.GetInverseWorldMatrix());
    const uint32_t r = XRnd::Draw("rnd:e.wwiew.bm");
    // The upper 24 bits of the draw become a whole number from -8388608 to 8388607. The added half
    // makes the range symmetric, and the scale maps it to an angle between -pi and pi, so that
    // equal sprites do not all lie the same way.
    angle = (float(int32_t(r >> 8) - 8388608) + 0.5f) * kTwoPi / 16777216.0f;
    volume = &hitVolume;
    volumeName = hitVolume.GetName();
    damage = 0.0f;
    // Only the ids are forgotten here, the decals stay on their bones. A mark that already has
    // decals needs RemoveDecals before it gets a new frame.
    decals.clear();
    decals.reserve(12);
}

Vector3 eWoundMark::GetWorldPosition() const
{
    // An unbound mark can only give its place in the volume's own space.
    if (!volume)
        return local.T;
    volume->Refresh();
    return volume->GetWorldMatrix().TransformPoint(local.T);
}

const eMaterial* eWoundMark::GetMaterial() const
{
    // An unbound mark, a volume without a description and a description without a material all use
    // the default material.
    if (!volume || !volume->GetDescription())
        return eMaterials::GetDefault();
    const eMaterial* material = volume->GetDescription()->material.Get();
    return material ? material : eMaterials::GetDefault();
}

bool eWoundMark::NoDecals() const
{
    // An unbound mark counts as one without decals, so past this test the volume is known to be
    // set.
    return !volume || volume->HasFlag(eVolume::AbleNoWoundDecal);
}

void eWoundMark::AddDamage(float amount)
{
    const eMaterial* material = GetMaterial();
    // Looked up before the damage changes. The stage before and after are compared by pointer, and
    // the decal is replaced only when they differ.
    const eDamageStage* old = material->GetDamageStage(damage);
    damage = std::clamp(damage + amount, 0.0f, 1.0f);
    // The damage has been added by now, so it also grows on volumes that show no decals.
    if (NoDecals())
        return;
    const eDamageStage* now = material->GetDamageStage(damage);
    if (now != old)
        RemoveDecals();
    // True after a stage change, but also when the mark had no decal yet. OnVolumesRebuilt relies
    // on that by adding a damage of 0.
    if (decals.empty() && now)
        PlaceDecal(now->sprite.Get(), material->damageRadius * material->damageScale, 0);
}

void eWoundMark::DecalBones(std::vector<eBone*>& out) const
{
    out.clear();
    if (!volume)
        return;
    eGameEntity* owner = volume->GetOwner();
    const eVolumeGeneric* description = volume->GetDescription();
    if (volume->GetComponent() && description && owner && owner->GetSkeleton()) {
        // A component volume uses every bone that carries the component's id. If none does, the
        // list stays empty; the volume's own bone is not used instead.
        CollectComponentBones(*owner->GetSkeleton(), description->component.Str(), out);
        return;
    }
    if (volume->GetBone())
        out.push_back(volume->GetBone());
}

void eWoundMark::PlaceDecal(eSprite* sprite, float size, int32_t layer)
{
    if (!sprite || !volume)
        return;
    const eIntRect& rect = sprite->GetSourceRect();
    // The mean of width and height in the sprite's source rectangle. A 64 by 32 sprite gives 48,
    // so a size of 24 scales it by 0.5. An empty rectangle is turned away before the division.
    const float extent = (float(rect.right - rect.left) + float(rect.bottom - rect.top)) * 0.5f;
    if (extent <= 0.0f)
        return;
    const float k = size / extent;
    // The steps apply from left to right: scale, turn about the mark's own normal, place on the
    // volume, then go to the world. Turning after the local frame would swing the decal around the
    // volume's origin.
    Matrix34 cast;
    Matrix34::Scaling(cast, Vector3(k, k, k));
    Matrix34 turn = Matrix34::Identity;
    Matrix34::SetRotationZ(turn, angle);
    Matrix34::Multiply(cast, cast, turn);
    Matrix34::Multiply(cast, cast, local);
    volume->Refresh();
    Matrix34::Multiply(cast, cast, volume->GetWorldMatrix());
    std::vector<eBone*> bones;
    DecalBones(bones);
    // Each bone gets its own cast and its own id; an id of 0 is not kept.
    for (eBone* bone : bones)
        if (const uint32_t id = eMeshDecalViewPool::CastOnBone(*bone, *sprite, cast, layer, false))
            decals.push_back(id);
}

void eWoundMark::RemoveDecals()
{
    std::vector<eBone*> bones;
    DecalBones(bones);
    // An id does not tell which bone holds it, so each is tried on every bone. This works only
    // while DecalBones still names the bones the decals were cast on.
    for (uint32_t id : decals)
        for (eBone* bone : bones)
            eMeshDecalViewPool::RemoveFromBone(*bone, id);
    decals.clear();
}

bool eWoundMark::Bind(eGameEntity& entity)
{
    volume = entity.GetVolumes().FindByName(volumeName);
    return volume != nullptr;
}

// ---- holes

void eWoundHole::PlaceDecals()
{
    if (calibre == 0.0f)
        return;
    const eMaterialWound* entry = GetMaterial()->FindWoundEntry(calibre);
    if (!entry)
        return;
    // The hole's damage is the mark's at the time of the hit, so later hits on the mark do not
    // change its stage.
    const eWoundStage* stage = entry->GetStage(damage);
    if (!stage)
        return;
    const float size = entry->HoleSize(calibre);
    // Both sprites go on layer 1, while the marks' decals use layer 0. PlaceDecal skips a null
    // sprite.
    PlaceDecal(stage->sprites[0].Get(), size, 1);
    PlaceDecal(stage->sprites[1].Get(), size, 1);
}

// ---- the store

eWoundMark* eWounds::FindMark(const eVolumeHit& hit, bool whole)
{
    if (marks.empty() || !hit.volume)
        return nullptr;
    // A whole wound keeps one mark for the volume, however far apart the hits land.
    if (whole) {
        for (eWoundMark& mark : marks)
            if (mark.volume == hit.volume)
                return &mark;
        return nullptr;
    }
    const eMaterial* material = eMaterials::GetDefault();
    if (const eVolumeGeneric* description = hit.volume->GetDescription())
        if (const eMaterial* own = description->material.Get())
            material = own;
    // Compared squared, which saves the root. With a radius of 5 the limit is 25, and a hit offset
    // by (3, 4, 0) gives exactly 25 and still belongs to the mark.
    const float radius2 = material->damageRadius * material->damageRadius;
    void* component = hit.volume->GetComponent();
    eWoundMark* best = nullptr;
    for (eWoundMark& mark : marks) {
        if (!mark.volume)
            continue;
        // A hit on a component only joins marks of that component. Without a component, marks on
        // any volume within the radius are considered.
        if (component && mark.volume->GetComponent() != component)
            continue;
        const Vector3 p = mark.GetWorldPosition();
        const float dx = p.x - hit.position.x, dy = p.y - hit.position.y, dz = p.z - hit.position.z;
        if (dx * dx + dy * dy + dz * dz > radius2)
            continue;
        // The most damaged mark in range wins, and the earlier one on a tie.
        if (!best || mark.damage > best->damage)
            best = &mark;
    }
    return best;
}

eWoundMark& eWounds::FindOrCreateMark(const eVolumeHit& hit, bool whole)
{
    if (eWoundMark* found = FindMark(hit, whole))
        return *found;
    marks.emplace_back();
    marks.back().InitFrame(*hit.volume, hit.position, OutwardNormal(hit));
    // Refers to the element inside marks; AddWound is done with it before another mark can be
    // added.
    return marks.back();
}

void eWounds::AddWound(const eVolumeHit& hit, float amount, float calibre, bool whole)
{
    if (!hit.volume)
        return;
    const eMaterial* material = eMaterials::GetDefault();
    if (const eVolumeGeneric* description = hit.volume->GetDescription())
        if (const eMaterial* own = description->material.Get())
            material = own;
    // A material without wound entries takes no marks at all, so its damage is not recorded here
    // either.
    if (material->wounds.empty())
        return;
    eWoundMark& mark = FindOrCreateMark(hit, whole);
    mark.AddDamage(amount);
    // Runs after AddDamage because the hole copies the mark's new damage to choose its stage.
    if (calibre != 0.0f)
        AddHole(mark, hit, calibre);
}

void eWounds::AddHole(eWoundMark& mark, const eVolumeHit& hit, float calibre)
{
    if (mark.NoDecals())
        return;
    const float damage = mark.damage;
    // The oldest holes go first, and their decals must come off before the ids are lost with them.
    // The trim runs before the new hole is added, so the list can reach kKeptHoles + 1.
    while (holes.size() > kKeptHoles) {
        holes.front().RemoveDecals();
        holes.erase(holes.begin());
    }
    eWoundHole hole;
    hole.InitFrame(*hit.volume, hit.position, OutwardNormal(hit));
    // Must follow InitFrame, which sets the damage to 0, and precede PlaceDecals, which reads it.
    hole.damage = damage;
    hole.calibre = calibre;
    hole.PlaceDecals();
    holes.push_back(std::move(hole));
}

void eWounds::Load(eSDLReader& reader)
{
    // Entries are added to those already held. They carry a volume name but no volume, so no decal
    // appears until they are bound.
    ForEachWordBlock(reader, [&](const std::string& word) {
        if (word == "damage") {
            eWoundMark mark;
            ReadEntry(reader, mark, nullptr);
            marks.push_back(std::move(mark));
        } else if (word == "wound") {
            eWoundHole hole;
            ReadEntry(reader, hole, &hole.calibre);
            holes.push_back(std::move(hole));
        } else {
            Unexpected(reader, __LINE__);
        }
    });
}

void eWounds::Save(eSDLWriter& writer) const
{
    if (IsEmpty())
        return;
    writer.Apply(eSDLWriter::BlockStart);
    writer.WriteWord("wounds");
    writer.Apply(eSDLWriter::EndLine);
    for (const eWoundMark& mark : marks)
        WriteEntry(writer, "damage", mark, nullptr);
    for (const eWoundHole& hole : holes)
        WriteEntry(writer, "wound", hole, &hole.calibre);
    writer.Apply(eSDLWriter::BlockEndLine);
}

void eWounds::DrawDebug(TraceVolume::eLineSink& lines) const
{
    for (const eWoundMark& mark : marks) {
        if (!mark.volume)
            continue;
        const float d = mark.damage;
        uint32_t colour;
        // Green up to a third, yellow up to two thirds, then red; within each band the brightness
        // falls from full to half. A damage of 0.5 is yellow at 0.75, which is 191 for red and
        // green.
        if (d <= 1.0f / 3.0f)
            colour = Shade(0, 255, 1.0f - 0.5f * d * 3.0f);
        else if (d <= 2.0f / 3.0f)
            colour = Shade(255, 255, 1.0f - 0.5f * (d - 1.0f / 3.0f) * 3.0f);
        else
            colour = Shade(255, 0, 1.0f - 0.5f * (d - 2.0f / 3.0f) * 3.0f);
        const Vector3 c = mark.GetWorldPosition();
        const float r = mark.GetMaterial()->damageRadius;
        // Three circles in the world's axis planes outline the sphere within which FindMark joins
        // a new hit to this mark.
        DrawCircle(lines, c, Vector3(1, 0, 0), Vector3(0, 1, 0), r, colour);
        DrawCircle(lines, c, Vector3(1, 0, 0), Vector3(0, 0, 1), r, colour);
        DrawCircle(lines, c, Vector3(0, 1, 0), Vector3(0, 0, 1), r, colour);
    }
    for (const eWoundHole& hole : holes) {
        if (!hole.volume)
            continue;
        const Vector3 p = hole.GetWorldPosition();
        // The matrix is current because GetWorldPosition has just refreshed the volume. The
        // frame's third axis is the outward normal, drawn 20 units long.
        const Vector3 n = Unit(hole.volume->GetWorldMatrix().RotateVector(hole.local.Z));
        lines.AddLine(p, p + n * 20.0f, 0xFFFF0000u);
    }
}

// ---- settings

bool eArmorSetting::MatchesVolume(const eTag& volumeName) const
{
    // A setting that names no volumes applies to all of them.
    if (volumes.empty())
        return true;
    const std::string& name = volumeName.Str();
    for (const std::string& pattern : volumes)
        if (IO::MatchWildcard(name, pattern))
            return true;
    return false;
}

eArmor& eArmor::SharedEmpty()
{
    // One object shared by every caller: a change made through this reference would show up for
    // all of them.
    static eArmor empty;
    return empty;
}

const eArmorSetting& eArmor::EmptySetting()
{
    static const eArmorSetting empty;
    return empty;
}

const eArmorSetting& eArmor::FindSetting(const eVolume* volume) const
{
    if (!volume)
        return EmptySetting();
    // The first match in load order wins, so a setting without volume patterns hides all that come
    // after it.
    for (const eArmorSetting& setting : settings)
        if (setting.MatchesVolume(volume->GetName()))
            return setting;
    return EmptySetting();
}

void eArmor::CopyFrom(const eArmor& other)
{
    // The wounds are not copied, and this object keeps its own.
    factor = other.factor;
    settings = other.settings;
}

void eArmor::LoadSetting(eArmorSetting& s, eSDLReader& reader)
{
    // A flag word with an optional number: on, or the number's truth.
    auto flag = [&](uint32_t bit) {
        const bool on = reader.Peek(SDL::kNumber) ? reader.ReadFloat() != 0.0f : true;
        // Clearing the bit matters when a block changes a setting loaded earlier: a 0 takes back
        // the flag set there.
        s.flags = on ? (s.flags | bit) : (s.flags & ~bit);
    };
    // "Value" and "Koef" (and "Calibre" where allowed) blocks.
    auto values = [&](float& value, float& koef, float* calibre) {
        ForEachKeywordBlock(reader, g_keywords, [&](int32_t id) {
            if (id == KW_Value)
                value = reader.ReadFloat();
            else if (id == KW_Koef)
                koef = reader.ReadFloat();
            else if (id == KW_Calibre && calibre)
                *calibre = reader.ReadFloat();
            else
                Unexpected(reader, __LINE__);
        });
    };
    ForEachKeywordBlock(reader, g_keywords, [&](int32_t id) {
        switch (id) {
        case KW_Thickness: {
            // One number fills all four values, a second replaces the last three, and a third
            // requires a fourth. So "10 5" gives 10, 5, 5, 5 and "10 5 3 2" gives 10, 5, 3, 2.
            const float first = reader.ReadFloat();
            std::fill(std::begin(s.thickness), std::end(s.thickness), first);
            if (reader.Peek(SDL::kNumber)) {
                const float second = reader.ReadFloat();
                s.thickness[1] = s.thickness[2] = s.thickness[3] = second;
                if (reader.Peek(SDL::kNumber)) {
                    s.thickness[2] = reader.ReadFloat();
                    s.thickness[3] = reader.ReadFloat();
                }
            }
            break;
        }
        case KW_Volumes:
            while (reader.Peek(SDL::kString)) {
                std::string pattern = reader.ReadString();
                Core::AnsiLowerInPlace(pattern);
                // Patterns are added to those the setting already has, so loading it again widens
                // its reach.
                s.volumes.push_back(std::move(pattern));
            }
            break;
        case KW_Threshold:
            // Only the pierce block accepts a calibre; in a blast block that word is an error.
            ForEachKeywordBlock(reader, g_keywords, [&](int32_t kind) {
                if (kind == KW_Pierce)
                    values(s.pierceThresholdValue, s.pierceThresholdKoef, &s.pierceMinCalibre);
                else if (kind == KW_Blast)
                    values(s.blastThresholdValue, s.blastThresholdKoef, nullptr);
                else
                    Unexpected(reader, __LINE__);
            });
            break;
        case KW_Durability:
            ForEachKeywordBlock(reader, g_keywords, [&](int32_t kind) {
                if (kind == KW_Pierce)
                    values(s.pierceDurabilityValue, s.pierceDurabilityKoef, nullptr);
                else if (kind == KW_Blast)
                    values(s.blastDurabilityValue, s.blastDurabilityKoef, nullptr);
                else
                    Unexpected(reader, __LINE__);
            });
            break;
        case KW_DisableDamageAcc:
            flag(eArmorSetting::FlagNoDamage);
            break;
        case KW_WholeWound:
            flag(eArmorSetting::FlagWholeWound);
            break;
        case KW_RayCastThickness:
            flag(eArmorSetting::FlagRayCast);
            break;
        default:
            Unexpected(reader, __LINE__);
        }
    });
}

void eArmor::Load(eSDLReader& reader)
{
    ForEachKeywordBlock(reader, g_keywords, [&](int32_t id) {
        if (id == KW_Setting) {
            const eTag name(reader.ReadString());
            // A name already present changes that setting in place. Values the new block leaves
            // out stay, and so does its rank in FindSetting.
            auto found = std::find_if(settings.begin(), settings.end(),
                                      [&](const eArmorSetting& s) { return s.name == name; });
            if (found == settings.end()) {
                settings.emplace_back();
                settings.back().name = name;
                // Adding an element makes the old iterator invalid, so it is taken anew.
                found = settings.end() - 1;
            }
            LoadSetting(*found, reader);
        } else if (id == KW_Wounds) {
            wounds.Load(reader);
        } else {
            Unexpected(reader, __LINE__);
        }
    });
}

void eArmor::OnVolumesRebuilt(eGameEntity& entity)
{
    // The old volumes are gone: bind first, and remove the decals through
    // the bones the new volume names (the skeleton's, which hold them).
    for (eWoundMark& mark : wounds.marks) {
        if (mark.Bind(entity)) {
            mark.RemoveDecals();
            // Adds nothing, but casts the decal of the current stage, since the list was just
            // emptied.
            mark.AddDamage(0.0f);
        } else {
            // Without a volume there are no bones to remove from, so the old ids are merely
            // forgotten.
            mark.decals.clear();
        }
    }
    for (eWoundHole& hole : wounds.holes) {
        if (hole.Bind(entity)) {
            hole.RemoveDecals();
            hole.PlaceDecals();
        } else {
            hole.decals.clear();
        }
    }
}

void eArmor::RefreshDecals(eGameEntity& entity)
{
    (void)entity;
    // Only holes and marks without decals get new ones, so calling this again does not double what
    // is there.
    for (eWoundHole& hole : wounds.holes)
        if (hole.volume && hole.decals.empty() && !hole.NoDecals())
            hole.PlaceDecals();
    for (eWoundMark& mark : wounds.marks) {
        if (!mark.volume || !mark.decals.empty() || mark.NoDecals())
            continue;
        const eMaterial* material = mark.GetMaterial();
        if (const eDamageStage* stage = material->GetDamageStage(mark.damage))
            mark.PlaceDecal(stage->sprite.Get(), material->damageRadius * material->damageScale, 0);
    }
}

void RegisterArmorModule()
{
    ui_showArmorBar.Register();
    // The position in the name list fixes the id, which is why the list must keep the enum's
    // order.
    for (size_t i = 0; i < std::size(kKeywordNames); ++i)
        eSDLKeyword::Register(g_nodes[i], g_keywords, kKeywordNames[i], KW_Setting + int32_t(i));
}

void ReleaseArmorModule()
{
    eSDLKeyword::Release(g_keywords);
}

const eSDLKeyword* eArmor::Keywords()
{
    return g_keywords;
}

} // namespace Entity
