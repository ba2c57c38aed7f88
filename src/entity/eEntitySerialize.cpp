// The entity's external faces: the keyword blocks of definitions and scene
// files, the writer of what differs from a reference entity, the reflected
// properties, the synchronisation checksum feed, debug names and the binary
// entity reference.
#include "entity/eEntity.h"

#include "animation/eBoneState.h"
#include "animation/eView.h"
#include "core/eCRC32.h"
#include "core/eErrors.h"
#include "geometry/eSignedZeros.h"
#include "core/eFormat.h"
#include "core/eTextHelpers.h"
#include "data/eDDAAttributeBuilders.h"
#include "data/eDDABinders.h"
#include "data/eDDAServer.h"
#include "data/eSDLReader.h"
#include "data/eSDLText.h"
#include "data/eSDLWriter.h"
#include "entity/eEntityRaw.h"
#include "entity/eEntityServices.h"
#include "entity/eSkeleton.h"
#include "io/eIOStream.h"
#include "scene/eSceneIds.h"
#include "scene/eSceneState.h"

#include <cmath>
#include <cstring>

namespace {

// Position i in kKeywordNames registers as id 159 + i, so "Position" at index 15 is 174, which
// must equal KW_Position. A new word goes into the table and the enum at the same place, and
// kKeywordCount grows with them.
constexpr int kFirstKeyword = 159;
constexpr int kKeywordCount = 40;
const char* const kKeywordNames[kKeywordCount] = {
    "Manager",        "Skeleton",      "SkeletonSrc",    "Bone",       "TexMod",         "SpriteView",
    "LightView",      "ParticleView",  "DecalView",      "Constrain",  "none",           "ground",
    "zero",           "water",         "surface",        "Position",   "Orientation",    "Turn",
    "NoCastShadows",  "NoGetShadows",  "SpawnedInFog",   "UseDecal",   "DecalOrder",     "UseShadow",
    "Opacity",        "StoreAble",     "Fogable",        "TexMods",    "xform",          "zl",
    "zw",             "y",             "scale",          "ForceQuantable", "NoGroupMesh", "Color",
    "ZClipVisibility", "LODClass",     "Saturation",     "IgnoreSaturation"};

// The ids run without gaps in the table's order. KW_None to KW_Surface must also stay together in
// the order of the constrain modes, because reading and writing convert between id and mode by
// adding or subtracting KW_None.
enum eKeyword : int32_t {
    KW_Manager = 159,
    KW_Skeleton,
    KW_SkeletonSrc,
    KW_Bone,
    KW_TexMod,
    KW_SpriteView,
    KW_LightView,
    KW_ParticleView,
    KW_DecalView,
    KW_Constrain,
    KW_None,
    KW_Ground,
    KW_Zero,
    KW_Water,
    KW_Surface,
    KW_Position,
    KW_Orientation,
    KW_Turn,
    KW_NoCastShadows,
    KW_NoGetShadows,
    KW_SpawnedInFog,
    KW_UseDecal,
    KW_DecalOrder,
    KW_UseShadow,
    KW_Opacity,
    KW_StoreAble,
    KW_Fogable,
    KW_TexMods,
    KW_Xform,
    KW_Zl,
    KW_Zw,
    KW_Y,
    KW_Scale,
    KW_ForceQuantable,
    KW_NoGroupMesh,
    KW_Color,
    KW_ZClipVisibility,
    KW_LODClass,
    KW_Saturation,
    KW_IgnoreSaturation,
};

// Head of the entity's keyword list, null until RegisterEntityKeywords has linked the nodes below.
// The nodes are static storage, so the list never owns memory.
eSDLKeyword* g_keywords = nullptr;
eSDLKeyword g_nodes[kKeywordCount];

// The index of a word is the fogable mode itself, both when a block is read and when it is
// written.
const char* const kFogableWords[3] = {"auto", "always", "never"};
// The numbers equal a keyword's id minus KW_None, so the reflected property and the "Constrain"
// block name the same modes. The null name ends the table.
const DDA::eEnumName kConstrainNames[] = {{"none", 0}, {"ground", 1}, {"zero", 2},
                                          {"water", 3}, {"surface", 4}, {nullptr, 0}};
const DDA::eEnumName kFogableNames[] = {{"auto", 0}, {"always", 1}, {"never", 2}, {nullptr, 0}};

// Degrees in one radian: text and properties hold degrees, the matrix functions take radians.
// Values are divided by it on the way in and multiplied on the way out.
constexpr float kDegrees = 57.29577951308232f;

// Pops the keyword list pushed before it, however the block's reading ends.
struct eKeywordScope
{
    eSDLReader& reader;
    eKeywordScope(eSDLReader& r, eSDLKeywordList list) : reader(r) { reader.PushKeywords(list); }
    ~eKeywordScope() { reader.PopKeywords(); }
};

// Halves away from zero; a value that rounds to zero is written as 0, not -0.
float Round(float value, float step)
{
    // With a step of 0.01, -0.004 becomes -0.4 and rounds to -0; adding 0.0f turns that into plain
    // 0.
    return std::round(value / step) * step + 0.0f;
}

// Writes an explicit 1 or 0, so a flag that is off can override a reference where it is on.
void WriteFlagBlock(eSDLWriter& writer, int32_t id, bool value)
{
    writer.OpenBlock(id);
    writer.WriteInteger(value ? 1 : 0);
    writer.Apply(eSDLWriter::BlockEndLine);
}

void WriteHex(eSDLWriter& writer, uint32_t value)
{
    // The cast in the next call keeps all 32 bits: 0xFFFFFFFF passes through the signed parameter
    // as -1.
    writer.Apply(eSDLWriter::Hex);
    writer.WriteInteger(int32_t(value));
}

// A text holding "0x" and hexadecimal digits or a decimal number, in the
// range the number itself may have (opaque colours lie above 2^31).
uint32_t ColorFromText(eSDLReader& reader)
{
    const std::string& text = reader.ReadString();
    // The size test comes first so that text[1] exists. "0xFF00FFFF" hands "FF00FFFF" to the
    // hexadecimal parser.
    if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        return Core::ParseHex(text.c_str() + 2);
    // Signed and unsigned spellings of the same bits are both accepted: 4278255615 and -16711681
    // each give 0xFF00FFFF.
    return uint32_t(reader.CheckedInteger(INT32_MIN, UINT32_MAX));
}

bool ReadFlag(eSDLReader& reader)
{
    return reader.ReadOptionalBool();
}

// Visits the bone itself, then each child's whole subtree, depth first. The visitor must not
// attach or detach children, since the loop is walking that list.
template <class F> void ForEachBone(eBone& bone, const F& visit)
{
    visit(bone);
    for (eBone* child : bone.GetChildren())
        ForEachBone(*child, visit);
}

} // namespace

eSDLKeywordList eEntity::Keywords()
{
    return g_keywords;
}

// ---- reading

void eEntity::LoadBlock(int phase, eSDLReader& reader)
{
    // The start phase lets the base class read its part first; a number following it is the
    // entity's stored id. A raw prototype has no place in a scene, so for it the number is not
    // looked for.
    if (phase == PhaseStart) {
        eResource::LoadBlock(phase, reader);
        if (!IsRaw() && reader.Peek(SDL::kNumber))
            m_slotId = int16_t(Scene::ReadStoredId(reader, Scene::kNoEntityId, "Entity"));
        return;
    }
    if (phase == PhaseEnd) {
        eResource::LoadBlock(phase, reader);
        // A definition that never mentioned a skeleton still gets one here, so the end of loading
        // can be reported to it.
        EnsureSkeleton()->OnDefinitionLoaded();
        return;
    }
    {
        // The entity's keywords are in force only inside this scope. The early return pops them
        // too, and a block nobody here knows reaches the base class with the list already popped.
        eKeywordScope scope(reader, Keywords());
        if (reader.Peek(SDL::kKeyword)) {
            const int32_t id = reader.ReadKeyword();
            if (ReadKeywordBlock(id, reader))
                return;
            // The keyword goes back to the reader so that the base class sees the block from its
            // first token.
            reader.UngetToken();
        }
    }
    eResource::LoadBlock(phase, reader);
}

// Reads the body of one block whose keyword has been consumed. True means the block was handled;
// false is returned only for an id outside the entity's own list, with nothing further read, which
// is what lets LoadBlock put the keyword back.
bool eEntity::ReadKeywordBlock(int32_t id, eSDLReader& reader)
{
    switch (id) {
    case KW_Manager:
        // Only the two low bits are kept: 3 stays 3, while 5 becomes 1.
        SetManager(reader.ReadInteger() & 3);
        return true;
    case KW_Skeleton: {
        eSkeleton* skeleton = EnsureSkeleton();
        // A string names a bone file to hang under the skeleton; anything else is a skeleton
        // described in place, read by the skeleton itself.
        if (reader.Peek(SDL::kString)) {
            const std::string path = SDL::NormalisePath(reader.ReadString());
            // The file's bone is the skeleton's top bone.
            eBone* top = Bone::LoadBoneFile(path);
            top->SetParent(skeleton);
        } else {
            skeleton->Load(reader);
        }
        return true;
    }
    case KW_SkeletonSrc:
        // The source is remembered even when no setSkeleton entry is installed, because
        // WriteDescription writes it back and picks the reference for the saved skeleton state by
        // it.
        m_skeletonSource = SDL::NormalisePath(reader.ReadString());
        if (Entity::EntityServices().setSkeleton)
            Entity::EntityServices().setSkeleton(*this, m_skeletonSource);
        return true;
    case KW_Bone: {
        // Other blocks create a missing skeleton on demand, but a fresh one would not hold the
        // bone named here, so the order of blocks is enforced.
        if (!m_skeleton)
            reader.RaiseError("eEntitySerialize", __LINE__, "Bone modifiers must be placed after skeleton load");
        const std::string name = reader.ReadString();
        eBone* bone = m_skeleton->FindBone(eTag(name));
        if (!bone) {
            Core::LogWarning("eEntitySerialize", __LINE__,
                             Core::format("Bone %s not found in %s") % name.c_str() % GetDebugName(this).c_str());
            // An unknown bone costs a warning and not the load: the rest of its block is skipped
            // and reading goes on with the next one.
            reader.SkipBlock(true);
            return true;
        }
        bone->LoadBlocks(reader);
        return true;
    }
    case KW_TexMod:
        EnsureSkeleton()->ReadTexMod(reader);
        return true;
    case KW_SpriteView:
    case KW_LightView:
    case KW_ParticleView:
    case KW_DecalView: {
        eSkeleton* skeleton = EnsureSkeleton();
        // Views are built by a service of the bone module; without that entry the block cannot be
        // read at all, hence the error.
        if (!Bone::Services().createView)
            reader.RaiseError("eEntitySerialize", __LINE__, "unexpected token");
        skeleton->AttachView(Bone::Services().createView(reader), 0, 1);
        return true;
    }
    case KW_Constrain: {
        // A missing keyword yields 0, which lies below KW_None and so raises the same error as a
        // wrong one. "water" is id 172, and 172 - 169 stores mode 3.
        const int32_t mode = reader.Peek(SDL::kKeyword) ? reader.ReadKeyword() : 0;
        if (mode < KW_None || mode > KW_Surface)
            reader.RaiseError("eEntitySerialize", __LINE__, "unknown constrain mode");
        SetConstrain(mode - KW_None);
        return true;
    }
    case KW_Position:
        m_placement.T.x = reader.ReadFloat();
        m_placement.T.y = reader.ReadFloat();
        // The flags record which parts the text gave. Height has its own flag because the third
        // number is optional, and a height left out must be told apart from a height of zero.
        SetFlag(FlagPositionGiven, true);
        if (reader.Peek(SDL::kNumber)) {
            m_placement.T.z = reader.ReadFloat();
            SetFlag(FlagHeightGiven, true);
        }
        return true;
    case KW_Orientation:
        // Nine floats, row by row, in the order WriteDescription writes them. They replace the
        // rotation outright, so this block has to follow any "xform" or "Turn" that it is meant to
        // refine.
        for (Vector3* row : {&m_placement.X, &m_placement.Y, &m_placement.Z}) {
            row->x = reader.ReadFloat();
            row->y = reader.ReadFloat();
            row->z = reader.ReadFloat();
        }
        SetFlag(FlagOrientationGiven, true);
        return true;
    case KW_Turn: {
        const float angle = reader.ReadFloat() / kDegrees;
        // The position is kept aside and put back, so the turn changes the facing only, whatever
        // SetRotationZ does to the translation.
        const Vector3 position = m_placement.T;
        Matrix34::SetRotationZ(m_placement, angle);
        ClearNegativeZeros(m_placement);
        m_placement.T = position;
        return true;
    }
    case KW_NoCastShadows:
        EnsureSkeleton()->SetNoCastShadows(true);
        return true;
    case KW_NoGetShadows:
        EnsureSkeleton()->SetNoGetShadows(true);
        return true;
    case KW_SpawnedInFog:
        SetFogMark(true);
        return true;
    case KW_UseDecal:
        EnsureSkeleton()->SetDecal(ReadFlag(reader));
        return true;
    case KW_DecalOrder:
        EnsureSkeleton()->SetDecalOrder(uint8_t(reader.ReadInteger()));
        return true;
    case KW_UseShadow:
        EnsureSkeleton()->SetShadow(ReadFlag(reader));
        return true;
    case KW_Opacity: {
        // Out of 0..1 the byte would wrap: held at the ends, as the property does.
        // The saved text of a byte (n / 255, six digits) reads back as that byte.
        const float value = reader.ReadFloat();
        // The small addend absorbs text rounded downwards: 50 / 255 is saved as 0.196078, which
        // times 255 is 49.9999 and would truncate to 49. NaN passes through clamp unchanged, so it
        // is replaced by 1 beforehand.
        m_opacity = uint8_t(std::min(255.0f, std::clamp(std::isnan(value) ? 1.0f : value, 0.0f, 1.0f) * 255.0f + 0.001f));
        return true;
    }
    case KW_StoreAble:
        SetStoreable(ReadFlag(reader));
        return true;
    case KW_Fogable: {
        const std::string word = reader.ReadIdentifier(true);
        for (int mode = 0; mode < 3; ++mode)
            if (word == kFogableWords[mode]) {
                SetFogable(mode);
                return true;
            }
        reader.RaiseError("eEntitySerialize", __LINE__, "Unknown fogable mode");
    }
    case KW_TexMods:
        EnsureSkeleton()->ReadTexModAlternatives(reader);
        return true;
    case KW_Xform: {
        Vector3 angles; // zl, y, zw
        // The sub-blocks may come in any order and are gathered first; the rotation is built once
        // after the last of them. Of the three angles only "y" marks the orientation as given.
        while (reader.Peek(SDL::kBlockStart)) {
            reader.ReadBlockStart();
            const int32_t sub = reader.Peek(SDL::kKeyword) ? reader.ReadKeyword() : 0;
            switch (sub) {
            case KW_Zl:
                angles.x = reader.ReadFloat() / kDegrees;
                break;
            case KW_Y:
                angles.y = reader.ReadFloat() / kDegrees;
                SetFlag(FlagOrientationGiven, true);
                break;
            case KW_Zw:
                angles.z = reader.ReadFloat() / kDegrees;
                break;
            case KW_Scale:
                SetScale(reader.ReadFloat());
                break;
            default:
                reader.RaiseError("eEntitySerialize", __LINE__, "unexpected token");
            }
            reader.ReadBlockEnd();
        }
        // The factor stays 1 because the scale does not travel with the angles: it goes through
        // SetScale, in its own sub-block.
        Matrix3::FromEulerZYZ(m_placement, angles, 1.0f);
        ClearNegativeZeros(m_placement);
        return true;
    }
    case KW_Scale:
        SetScale(reader.ReadFloat());
        return true;
    case KW_ForceQuantable:
        SetFlag(FlagForceQuantable, ReadFlag(reader));
        return true;
    case KW_NoGroupMesh:
        // ReadFlag must stand on the left: were the view setting tested first, the short circuit
        // could leave the flag's token unread and the next read would stumble over it.
        SetFlag(FlagNoGroupMesh, ReadFlag(reader) && !Views::IgnoresNoGroupMesh());
        return true;
    case KW_Color:
        // A quoted colour goes through ColorFromText, which also accepts the "0x" form; a bare
        // number is read directly.
        m_color = reader.Peek(SDL::kString) ? ColorFromText(reader) : reader.ReadUnsigned();
        return true;
    case KW_ZClipVisibility:
        SetNearClipFadeBit(ReadFlag(reader));
        return true;
    case KW_LODClass:
        EnsureSkeleton()->SetLODClass(reader.ReadString());
        return true;
    case KW_Saturation:
        m_saturation = reader.ReadFloat();
        return true;
    case KW_IgnoreSaturation:
        SetFlag(FlagIgnoreSaturation, ReadFlag(reader));
        return true;
    // These words have a meaning only inside "Constrain" or "xform". KW_Scale is absent from the
    // group because it is also a block of its own.
    case KW_None:
    case KW_Ground:
    case KW_Zero:
    case KW_Water:
    case KW_Surface:
    case KW_Zl:
    case KW_Zw:
    case KW_Y:
        reader.RaiseError("eEntitySerialize", __LINE__, "unexpected token");
    default:
        return false;
    }
}

// ---- writing

void eEntity::Save(eSDLWriter& writer, int mode)
{
    // A live entity is compared with the prototype of its definition, which may be parsed here on
    // first use. A prototype, or an entity whose definition is unknown, is compared with the
    // defaults instead.
    const eEntity* reference = IsRaw() ? nullptr : Entity::FindRawEntity(m_definition);
    WriteDescription(writer, reference == this ? nullptr : reference, uint32_t(mode));
}

// Writes the blocks that ReadKeywordBlock reads. Manager, placement and skeleton state depend on
// the option bits; the rest is mostly written only where it departs from the base. The sequence
// matters, since reading applies the blocks one after another.
void eEntity::WriteDescription(eSDLWriter& writer, const eEntity* reference, uint32_t options)
{
    writer.PushKeywords(Keywords());
    // Built on the first call and kept from then on; it stands in when there is no reference
    // entity.
    static const eEntity defaults;
    const eEntity& base = reference ? *reference : defaults;
    const eSkeleton* baseSkeleton = base.GetSkeleton();

    if (options & SaveManager) {
        writer.OpenBlock(KW_Manager);
        writer.WriteInteger(GetManager());
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    if (options & SavePlacement) {
        // A saved game goes on from the placement as it is, to the bit; a
        // map or mission is written for reading, in hundredths.
        const bool exact = (Scene::GetSaveContentMask() & Scene::SaveGameState) != 0;
        const auto write = [&writer, exact](float value) {
            if (exact)
                writer.WriteFloatExact(value);
            else
                writer.WriteFloat(Round(value, 0.01f));
        };
        writer.OpenBlock(KW_Position);
        write(m_placement.T.x);
        write(m_placement.T.y);
        bool writeZ;
        if (GetConstrain() == ConstrainNone) {
            // An exact save omits the height only for +0: -0 differs in its bits and is written.
            // In hundredths, 0.004 rounds to 0 and is left out, while 0.006 becomes 0.01 and is
            // written.
            writeZ = exact ? m_placement.T.z != 0.0f || std::signbit(m_placement.T.z)
                           : std::fabs(Round(m_placement.T.z, 0.01f)) >= 0.01f;
        } else {
            // A constrained entity's height follows from its position and facing. It is worked out
            // on a copy, and the stored height is written only when it differs from that result;
            // the exact case compares bits, so even 0 against -0 counts.
            Matrix34 placed = m_placement;
            const Vector3 position = m_placement.T, facing = m_placement.X;
            ComputePlacement(placed, &position, &facing);
            writeZ = exact ? std::memcmp(&m_placement.T.z, &placed.T.z, sizeof(float)) != 0
                           : std::fabs(m_placement.T.z - placed.T.z) > 0.01f;
        }
        if (writeZ)
            write(m_placement.T.z);
        writer.Apply(eSDLWriter::BlockEndLine);

        writer.OpenBlock(KW_Xform);
        Vector3 angles;
        float unit = 1.0f;
        Matrix3::ToEulerZYZ(m_placement, angles, unit);
        const int32_t ids[3] = {KW_Zl, KW_Y, KW_Zw};
        const float values[3] = {angles.x * kDegrees, angles.y * kDegrees, angles.z * kDegrees};
        for (int i = 0; i < 3; ++i) {
            float degrees = values[i];
            if (std::fabs(degrees) < 0.01f)
                continue;
            // Both signs of a half turn mean the same rotation, so one spelling is written. Floats
            // near 180 lie about 0.000015 apart, so the tolerance admits just -180 itself.
            if (std::fabs(degrees + 180.0f) <= 0.00001f)
                degrees = 180.0f;
            writer.OpenBlock(ids[i]);
            writer.WriteFloat(Round(degrees, 0.01f));
            writer.Apply(eSDLWriter::BlockEnd);
        }
        const float scale = GetScale();
        // A scale within a thousandth of 1 is left out; others are written in thousandths, so
        // 1.2345 comes out near 1.234 or 1.235.
        if (std::fabs(scale - 1.0f) > 0.001f) {
            writer.OpenBlock(KW_Scale);
            writer.WriteFloat(Round(scale, 0.001f));
            writer.Apply(eSDLWriter::BlockEnd);
        }
        writer.Apply(eSDLWriter::BlockEndLine);
        // The angles above are rounded: the turn itself follows, read after them.
        if (exact && !SavesPlacementWithBody()) {
            // The nine values go out as rows X, Y, Z, the order in which the "Orientation" case
            // reads them.
            writer.OpenBlock(KW_Orientation);
            for (const Vector3* row : {&m_placement.X, &m_placement.Y, &m_placement.Z})
                for (float f : {row->x, row->y, row->z})
                    writer.WriteFloatExact(f);
            writer.Apply(eSDLWriter::BlockEndLine);
        }
    }
    // Stands before the texture, decal and shadow blocks because reading it replaces the skeleton:
    // changes made to the earlier skeleton would go with it.
    if (!m_skeletonSource.empty()) {
        writer.OpenBlock(KW_SkeletonSrc);
        writer.WriteString(m_skeletonSource);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    if (IsStoreable() != base.IsStoreable())
        WriteFlagBlock(writer, KW_StoreAble, IsStoreable());
    // The upper bound keeps the sum below inside the mode words. A mode of 5 would give 169 + 5 =
    // 174, which is the keyword "Position".
    if (GetConstrain() != base.GetConstrain() && GetConstrain() <= ConstrainSurface) {
        writer.OpenBlock(KW_Constrain);
        writer.WriteKeyword(KW_None + GetConstrain());
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    // This block is written for every entity and is empty when there is no skeleton.
    writer.OpenBlock(KW_TexMod);
    if (m_skeleton)
        m_skeleton->WriteTexMod(writer, baseSkeleton);
    writer.Apply(eSDLWriter::BlockEndLine);
    if (m_skeleton) {
        const uint16_t flags = m_skeleton->GetSkeletonFlags();
        // Without a reference skeleton, decal and shadow both count as on. The exclusive or
        // further down leaves a bit set exactly where the two flag words differ, whichever side
        // has it.
        const uint16_t baseFlags = baseSkeleton ? baseSkeleton->GetSkeletonFlags()
                                                : uint16_t(eSkeleton::FlagUseDecal | eSkeleton::FlagUseShadow);
        if ((flags ^ baseFlags) & eSkeleton::FlagUseDecal)
            WriteFlagBlock(writer, KW_UseDecal, flags & eSkeleton::FlagUseDecal);
        if (m_skeleton->GetDecalOrder() != 0) {
            writer.OpenBlock(KW_DecalOrder);
            writer.WriteInteger(m_skeleton->GetDecalOrder());
            writer.Apply(eSDLWriter::BlockEndLine);
        }
        if ((flags ^ baseFlags) & eSkeleton::FlagUseShadow)
            WriteFlagBlock(writer, KW_UseShadow, flags & eSkeleton::FlagUseShadow);
    }
    if (GetNearClipFadeBit() != base.GetNearClipFadeBit())
        WriteFlagBlock(writer, KW_ZClipVisibility, GetNearClipFadeBit());
    if (m_color != 0xFFFFFFFFu) {
        writer.OpenBlock(KW_Color);
        WriteHex(writer, m_color);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    if (m_skeleton && baseSkeleton) {
        // The cast only makes the search by name possible; the reference skeleton is not altered
        // here.
        eSkeleton* referenceSkeleton = const_cast<eSkeleton*>(baseSkeleton);
        ForEachBone(*m_skeleton, [&](eBone& bone) {
            // White tints and tints equal to the entity's own colour are not repeated per bone,
            // and a bone without a name could not be found again on reading. The return leaves the
            // visitor only, so the walk goes on.
            if (bone.GetTintColor() == 0xFFFFFFFFu || bone.GetTintColor() == m_color || bone.GetNameTag().IsEmpty())
                return;
            const eBone* namesake = referenceSkeleton->FindBone(bone.GetNameTag());
            // The bone must exist in the reference skeleton under the same name, and only a tint
            // that differs from that namesake's is written.
            if (!namesake || namesake->GetTintColor() == bone.GetTintColor())
                return;
            writer.OpenBlock(KW_Bone);
            writer.WriteString(bone.GetNameTag().Str());
            writer.OpenBlock(KW_Color);
            WriteHex(writer, bone.GetTintColor());
            writer.Apply(eSDLWriter::BlockEnd);
            writer.Apply(eSDLWriter::BlockEndLine);
        });
    }
    if (std::fabs(m_saturation - base.m_saturation) > 0.00001f) {
        writer.OpenBlock(KW_Saturation);
        writer.WriteFloat(m_saturation);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    if (GetIgnoreSaturation() != base.GetIgnoreSaturation())
        WriteFlagBlock(writer, KW_IgnoreSaturation, GetIgnoreSaturation());
    if (GetStoredOpacityMode() == 0 && m_opacity != 255) {
        writer.OpenBlock(KW_Opacity);
        // Byte 51 is written as 0.2; reading computes 0.2 * 255 + 0.001 and truncates to 51 again.
        writer.WriteFloat(float(m_opacity) / 255.0f);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    // The block has no value: its presence alone sets the mark on reading.
    if (GetFogMark()) {
        writer.OpenBlock(KW_SpawnedInFog);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    // The bound protects the word table, which has entries for modes 0 to 2. "auto" is expressed
    // by leaving the block out.
    if (GetFogable() != FogAuto && GetFogable() < 3) {
        writer.OpenBlock(KW_Fogable);
        writer.WriteWord(kFogableWords[GetFogable()]);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    if ((options & SaveSkeletonState) && m_skeleton) {
        // A skeleton taken from another definition is compared with that definition's skeleton,
        // not with the one of the entity's own prototype. The lookup gives null for an unknown
        // definition.
        eBone* stateReference = m_skeletonSource.empty() ? const_cast<eSkeleton*>(baseSkeleton)
                                                         : Entity::GetDefinitionData(m_skeletonSource);
        writer.OpenBlock(KW_Skeleton);
        m_skeleton->SaveState(writer, stateReference);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    // Popped by hand here, so a return added anywhere above would leave the entity's keywords on
    // the writer's stack.
    writer.PopKeywords();
}

// ---- checksum

void eEntity::SerializeState(eSyncer& syncer)
{
    // Feeds ten bytes per entity: id in two, placement checksum in four, inactive flag in four.
    // The checksum works on bits, so 0 and -0 in a matrix give different results although they
    // compare equal.
    const int16_t id = m_slotId;
    // The twelve floats X, Y, Z, T lie end to end: the checksum reads them
    // where they are (a copy in pieces would stall the wide loads on it).
    static_assert(sizeof(Vector3) == 3 * sizeof(float) && sizeof(Matrix34) == 12 * sizeof(float));
    const uint32_t crc = CRC32::Update(&m_placement, sizeof m_placement, 0xFFFFFFFFu);
    const int32_t inactive = IsInactive() ? 1 : 0;
    uint8_t* out = syncer.Reserve(sizeof id + sizeof crc + sizeof inactive);
    // The fields are packed without padding, at offsets 0, 2 and 6, so they are copied bytewise
    // and not stored through typed pointers.
    std::memcpy(out, &id, sizeof id);
    std::memcpy(out + sizeof id, &crc, sizeof crc);
    std::memcpy(out + sizeof id + sizeof crc, &inactive, sizeof inactive);
    if (eSyncer::IsTracing()) {
        eSyncer::Trace("eEntitySerialize", 545, "id", id);
        eSyncer::Trace("eEntitySerialize", 546, "CalculateCRC(matrixWorld)", crc);
        eSyncer::Trace("eEntitySerialize", 547, "inactive", inactive);
    }
}

// ---- names

const char* eEntity::GetName(const eEntity* entity)
{
    // The pointer refers to the entity's own string and is good only while the entity lives and
    // its definition name is unchanged.
    return entity ? entity->m_definition.c_str() : "NULL!";
}

// A debug label wins over everything else. Otherwise the definition name is followed by an id in
// brackets that tell the kind: [ ] for actors, { } for other game entities, ( ) for the rest.
// Humans add their name after a colon.
std::string eEntity::GetDebugName(const eEntity* entity)
{
    if (!entity)
        return "NULL!";
    if (!entity->m_debugLabel.empty())
        return entity->m_debugLabel;
    std::string text;
    char open = '(', close = ')';
    if (entity->m_kind & KindActor) {
        const Entity::eEntityServices& services = Entity::EntityServices();
        text = services.actorIdText ? services.actorIdText(*entity) : std::string("0");
        if ((entity->m_kind & KindHuman) && services.humanName)
            text += ":" + services.humanName(*entity);
        open = '[';
        close = ']';
    } else {
        // The id is treated as unsigned, so a slot of -1 counts as 65535.
        text = Core::IntToText(uint16_t(entity->m_slotId), true);
        if (entity->m_kind & KindGameEntity) {
            open = '{';
            close = '}';
        }
    }
    // Replaces the id but keeps the brackets chosen above: a raw game entity of definition "crate"
    // reads "crate{raw}".
    if (entity->IsRaw())
        text = "raw";
    return GetName(entity) + std::string(1, open) + text + std::string(1, close);
}

eEntity* eEntity::AsHuman(eEntity* entity)
{
    return entity && (entity->m_kind & KindHuman) ? entity : nullptr;
}

// Two bytes, low byte first on every platform: id 0x0102 is stored as 02 01. 0xFFFF stands for no
// entity, so an entity whose slot is -1 also reads back as null.
void eEntity::WriteEntityRef(const eEntity* entity, IO::eStream& stream)
{
    const uint16_t id = entity ? uint16_t(entity->m_slotId) : 0xFFFFu;
    const uint8_t bytes[2] = {uint8_t(id & 0xFF), uint8_t(id >> 8)};
    stream.Write(bytes, 2);
}

eEntity* eEntity::ReadEntityRef(IO::eStream& stream)
{
    // Preset to the null reference, so that a read which delivers nothing and leaves the buffer
    // alone yields null and not a random id.
    uint8_t bytes[2] = {0xFF, 0xFF};
    stream.Read(bytes, 2);
    const uint16_t id = uint16_t(bytes[0] | (bytes[1] << 8));
    return id == 0xFFFFu ? nullptr : Entity::FindEntityById(id);
}

// ---- reflection

void eEntity::Describe()
{
    // Each property call is handed a local copy and returns true when a value came in; only then
    // is it applied, mostly through the setter so that its side effects run.
    DDA::PropertyStringReadOnly("name", m_definition.c_str(), DDA::eAttributes(DDA::eAttributes::Saved, false));
    DDA::PropertyIntReadOnly("slot_id", int(m_slotId));
    int constrain = GetConstrain();
    if (DDA::PropertyEnumTable("constrain", constrain, kConstrainNames)) {
        SetConstrain(constrain);
        // The constraint affects where the entity stands, so the placement is worked out anew
        // after a change.
        SetTransform(nullptr, nullptr);
    }
    if (DDA::eSectionScope position{"position"}) {
        Vector3 p = m_placement.T;
        bool set = bool(DDA::PropertyVec3("", p));
        // The call stands left of the || on purpose: with "set" first, the short circuit would
        // skip the remaining properties once one had changed. The same holds for the angles below.
        set = bool(DDA::PropertyFloat("x", p.x)) || set;
        set = bool(DDA::PropertyFloat("y", p.y)) || set;
        set = bool(DDA::PropertyFloat("z", p.z)) || set;
        if (set) {
            m_placement.T = p;
            UpdatePlacement(1, 0);
        }
    }
    if (DDA::eSectionScope xform{"xform"}) {
        Vector3 angles;
        float unit = 1.0f;
        const bool split = Matrix3::ToEulerZYZ(m_placement, angles, unit);
        // A matrix that cannot be split into angles shows a read-only text instead, so no edit can
        // be built on meaningless angles.
        if (!split) {
            DDA::PropertyStringReadOnly("zL", "decomp failed", DDA::eAttributes(DDA::eAttributes::Saved, false));
        } else {
            Vector3 degrees(angles.x * kDegrees, angles.y * kDegrees, angles.z * kDegrees);
            const Vector3 before = degrees;
            bool set = bool(DDA::PropertyFloat("zL", degrees.x));
            set = bool(DDA::PropertyFloat("y", degrees.y)) || set;
            set = bool(DDA::PropertyFloat("zW", degrees.z)) || set;
            // Writing back equal angles leaves the matrix alone; otherwise the trip through
            // degrees and back could disturb its last bits.
            if (set && !Vector3::Equals(before, degrees)) {
                Matrix3::FromEulerZYZ(m_placement, Vector3(degrees.x / kDegrees, degrees.y / kDegrees,
                                                           degrees.z / kDegrees), 1.0f);
                ClearNegativeZeros(m_placement);
                UpdatePlacement(2, 0);
            }
        }
        float scale = GetScale();
        if (DDA::PropertyFloat("scale", scale))
            SetScale(scale);
    }
    if (DDA::eSectionScope view{"view"}) {
        if (m_skeleton)
            m_skeleton->Describe();
        float opacity = float(m_opacity) / 255.0f;
        // The value is cut, not rounded: 0.5 gives 127. NaN counts as fully opaque.
        if (DDA::PropertyFloat("opacity", opacity))
            m_opacity = uint8_t(std::clamp(std::isnan(opacity) ? 1.0f : opacity, 0.0f, 1.0f) * 255.0f);
        bool noGroupMesh = HasFlag(FlagNoGroupMesh);
        if (DDA::PropertyBool("no_group_mesh", noGroupMesh)) {
            // The same condition as in the "NoGroupMesh" block. The meshes are regrouped only when
            // the effective flag really changes.
            noGroupMesh = noGroupMesh && !Views::IgnoresNoGroupMesh();
            if (noGroupMesh != HasFlag(FlagNoGroupMesh)) {
                SetFlag(FlagNoGroupMesh, noGroupMesh);
                ApplyGroupMesh();
            }
        }
        // The property type is a signed int; the casts keep the bits, so opaque white appears as
        // -1.
        int color = int(m_color);
        if (DDA::PropertyIntAttr("color", color, DDA::Browser("color_browser_with_update")))
            SetColor(uint32_t(color));
        float saturation = m_saturation;
        if (DDA::PropertyFloat("saturation", saturation))
            SetSaturation(saturation);
        bool ignore = GetIgnoreSaturation();
        if (DDA::PropertyBool("ignore_saturation", ignore))
            SetIgnoreSaturation(ignore);
        bool fade = GetNearClipFadeBit();
        if (DDA::PropertyBool("z_clip_visibility", fade))
            SetNearClipFadeBit(fade);
    }
    int fogable = GetFogable();
    // The range is checked again before storing, because the mode later serves as an index into
    // the word table.
    if (DDA::PropertyEnumTable("fogable", fogable, kFogableNames) && fogable >= 0 && fogable <= 2)
        SetFogable(fogable);
    bool storeable = IsStoreable();
    if (DDA::PropertyBool("storeable", storeable))
        SetStoreable(storeable);
}

// ---- registration

namespace Entity {

// Must run before the first definition or scene is read or written, since Keywords() returns the
// list's head as it is at that moment.
void RegisterEntityKeywords()
{
    for (int i = 0; i < kKeywordCount; ++i)
        eSDLKeyword::Register(g_nodes[i], g_keywords, kKeywordNames[i], kFirstKeyword + i);
}

// Takes the head by name, not the nodes: those are elements of g_nodes and are not freed one by
// one.
void ReleaseEntityKeywords()
{
    eSDLKeyword::Release(g_keywords);
}

} // namespace Entity
