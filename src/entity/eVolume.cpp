/*
 * Holds the collision volumes of a game entity: shapes that ride on skeleton bones and answer
 * traces, contacts and overlaps. A volume's own part is its flags, shape, owner and overlap state;
 * bone name, local placement, thickness and material sit in a description that copies share until
 * OwnDescription splits it. Load fills both from text, SetOwner binds the bone, and the queries
 * then call Refresh so the placement follows the bone. Overlap and QuantCheck work as a pair: one
 * records a report, the other ends overlaps that were not reported again.
 */
#include "entity/eVolume.h"

#include "animation/eBone.h"
#include "core/eConsoleVar.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "data/eSDLReader.h"
#include "data/eSDLText.h"
#include "geometry/eSDLTypes.h"
#include "data/eSDLWriter.h"
#include "entity/eGameEntity.h"
#include "entity/interaction/eInteractionEntityInfo.h"
#include "entity/interaction/eInteractionInfo.h"
#include "entity/eSkeleton.h"
#include "geometry/trace/ePolyhedron.h"
#include "geometry/trace/eTraceShapes.h"
#include "geometry/trace/eWireframe.h"
#include "render/text/eTextRender.h"

#include <cmath>
#include <cstring>

namespace Entity {

Core::eConsoleVarBool v_volumes("v_volumes", false, "draw the volumes of game entities");
Core::eConsoleVarInt v_volumeMode("v_volumeMode", 0, "what the volume view shows: 0 by kind, 1..11 one flag");
Core::eConsoleVarBool v_volumeNames("v_volumeNames", false, "the volume view names the volumes");

// A name's index is its bit in the flags, for both ReadAble and WriteFlags, so the order must
// match the Able values.
const char* const eVolume::kAbleNames[AbleCount] = {
    "visible", "bullet", "overlap", "obstacle", "contact",  "contact_ground", "blast",       "select",
    "hole",    "holed",  "touch",   "float",    "window",   "nolook",         "nowounddecal"};

namespace {

// Ids run in step with kKeywordNames: the name at index i gets id 32 + i, so Bone at index 8 is
// 40. A new keyword goes in at the same place in both lists; one added after Material must also
// change kKeywordCount, which is taken from the last id.
enum eKeyword : int32_t {
    KW_Thickness = 32,
    KW_Hollow,
    KW_Front,
    KW_Rear,
    KW_Left,
    KW_Right,
    KW_Top,
    KW_Bottom,
    KW_Bone,
    KW_Position,
    KW_Orientation,
    KW_Matrix34,
    KW_Cylinder,
    KW_Box,
    KW_Sphere,
    KW_Polyhedron,
    KW_Tags,
    KW_Component,
    KW_Density,
    KW_Material,
};
constexpr int kFirstKeyword = KW_Thickness;
constexpr int kKeywordCount = KW_Material - KW_Thickness + 1;
const char* const kKeywordNames[kKeywordCount] = {
    "Thickness", "Hollow",   "Front",   "Rear",   "Left",       "Right", "Top",       "Bottom",
    "Bone",      "Position", "Orientation", "Matrix34", "Cylinder", "Box", "Sphere", "Polyhedron",
    "Tags",      "Component", "Density", "Material"};

eSDLKeyword* g_keywords = nullptr;
eSDLKeyword g_nodes[kKeywordCount];

struct eKeywordScope
{
    eSDLReader& reader;
    explicit eKeywordScope(eSDLReader& r) : reader(r)
    {
        if (!g_keywords)
            for (int i = 0; i < kKeywordCount; ++i)
                eSDLKeyword::Register(g_nodes[i], g_keywords, kKeywordNames[i], kFirstKeyword + i);
        // Paired with the destructor, so the volume keywords apply just while the scope lives, by
        // whatever path it is left.
        reader.PushKeywords(g_keywords);
    }
    ~eKeywordScope() { reader.PopKeywords(); }
};

// Side keyword -> thickness index (front, top, left, right, rear, bottom).
int SideIndex(int32_t id)
{
    switch (id) {
    case KW_Front: return 0;
    case KW_Rear: return 4;
    case KW_Left: return 2;
    case KW_Right: return 3;
    case KW_Top: return 1;
    case KW_Bottom: return 5;
    default: return -1;
    }
}

// A rotation into the rotation rows only: nine numbers, or placement blocks.
void ReadOrientation(eSDLReader& reader, Matrix34& matrix)
{
    // Read into a separate matrix so that a translation in the placement blocks is dropped. The
    // caller's T survives, and Position and Orientation blocks can come in either order.
    Matrix34 read;
    if (reader.Peek(SDL::kBlockStart)) {
        SDL::ReadTransform(reader, read);
    } else {
        float v[9];
        SDL::ReadMatrix33(reader, v);
        read.X = Vector3(v[0], v[1], v[2]);
        read.Y = Vector3(v[3], v[4], v[5]);
        read.Z = Vector3(v[6], v[7], v[8]);
    }
    matrix.X = read.X;
    matrix.Y = read.Y;
    matrix.Z = read.Z;
}

// The debug view's colours.
constexpr uint32_t kContactColour = 0xff00ff00u;
constexpr uint32_t kOverlapColour = 0xffffff00u;
constexpr uint32_t kBlastColour = 0xffff0000u;
constexpr uint32_t kGroundColour = 0xff0000f0u;
constexpr uint32_t kOtherColour = 0xffffffffu;
constexpr uint32_t kMarkedColour = 0xffff00ffu;
constexpr uint32_t kNeutralColour = 0xff007f7fu;

uint32_t DebugColour(const eVolume& volume, int mode)
{
    // The first flag that matches decides: a volume with both contact and blast is drawn in the
    // contact colour.
    if (mode <= 0) {
        if (volume.HasFlag(eVolume::AbleContact))
            return kContactColour;
        if (volume.HasFlag(eVolume::AbleOverlap))
            return kOverlapColour;
        if (volume.HasFlag(eVolume::AbleBlast))
            return kBlastColour;
        if (volume.HasFlag(eVolume::AbleContactGround))
            return kGroundColour;
        return kOtherColour;
    }
    // Indexed by the mode, so mode 3 marks the blast volumes. Slot 0 is a filler, as modes up to 0
    // have returned above.
    static const int kModeFlags[12] = {-1,
                                       eVolume::AbleVisible,
                                       eVolume::AbleBullet,
                                       eVolume::AbleBlast,
                                       eVolume::AbleOverlap,
                                       eVolume::AbleContact,
                                       eVolume::AbleContactGround,
                                       eVolume::AbleSelect,
                                       eVolume::AbleObstacle,
                                       eVolume::AbleFloat,
                                       eVolume::AbleTouch,
                                       eVolume::AbleWindow};
    if (mode > 11)
        return kNeutralColour;
    return volume.HasFlag(kModeFlags[mode]) ? kMarkedColour : kNeutralColour;
}

} // namespace

// ---- volume

eVolume::eVolume(const eTag& name)
{
    // Without a name there is no description yet; Load makes one, and until then Bind fails.
    if (name.IsEmpty())
        return;
    m_description = eRefPtr<eVolumeGeneric>::Adopt(new eVolumeGeneric());
    m_description->tags.Insert(name);
}

// The copy shares the description and shape but takes no owner, bone or overlap state, so it must
// be bound before use. StateCentroidFolded comes along because the shared local placement already
// holds the polyhedron's offset; without it a Load on the copy would add the offset again.
eVolume::eVolume(const eVolume& prototype)
    : m_flags(prototype.m_flags),
      m_state(uint16_t(prototype.m_state & StateCentroidFolded)),
      m_description(prototype.m_description),
      m_shape(prototype.m_shape)
{
}

eVolume::~eVolume() = default;

const eTag& eVolume::GetName() const
{
    return m_description ? m_description->GetName() : eTag::Empty();
}

void eVolume::SetFlag(int bit, bool on)
{
    const uint16_t mask = uint16_t(1u << bit);
    m_flags = on ? uint16_t(m_flags | mask) : uint16_t(m_flags & ~mask);
}

bool eVolume::Bind()
{
    // The old bone is dropped first, so a failed bind leaves the volume with none, and Refresh and
    // the bone checks then do nothing. RemoveUnbound relies on the result.
    m_bone = nullptr;
    if (!m_owner)
        return false;
    eSkeleton* skeleton = m_owner->GetSkeleton();
    if (!skeleton || !m_description)
        return false;
    m_bone = skeleton->FindBone(m_description->bone);
    if (!m_bone)
        return false;
    // Noted so that Refresh stays idle until the bone changes again. The counter is cut to 16 bits
    // and compared only for equality.
    m_boneCounter = int16_t(m_bone->GetChangeCounter());
    UpdateWorldTransform();
    return true;
}

void* eVolume::GetComponent() const
{
    if (!m_owner || !(m_owner->GetKind() & eEntity::KindActor) || !m_description ||
        m_description->component.IsEmpty())
        return nullptr;
    auto* find = Interaction::InteractionServices().findComponent;
    return find ? static_cast<void*>(find(*m_owner, m_description->component)) : nullptr;
}

void eVolume::SetOwner(eGameEntity* owner)
{
    // The same owner does not bind again; after a skeleton change Bind has to be called itself. A
    // null owner reaches Bind, which clears the bone.
    if (owner == m_owner)
        return;
    m_owner = owner;
    Bind();
}

void eVolume::UpdateWorldTransform()
{
    if (!m_bone || !m_description)
        return;
    // The bone's matrix can be out of date, so it is recomputed before it is read.
    if (m_bone->IsWorldDirty())
        m_bone->UpdateWorldMatrix();
    Matrix34::Multiply(m_placement.world, m_description->local, m_bone->GetWorldMatrix());
    // A placement that cannot be inverted, such as one flattened by a zero scale, gets an identity
    // inverse in place of unusable numbers.
    if (!Matrix34::Invert(m_placement.inverse, m_placement.world))
        Matrix34::SetIdentity(m_placement.inverse);
}

void eVolume::Refresh()
{
    if (!m_bone)
        return;
    const int16_t counter = int16_t(m_bone->GetChangeCounter());
    if (counter != m_boneCounter) {
        m_boneCounter = counter;
        UpdateWorldTransform();
    }
}

bool eVolume::CheckBoneMoved()
{
    if (!m_bone)
        return false;
    const int16_t counter = int16_t(m_bone->GetChangeCounter());
    // m_checkCounter is apart from Refresh's counter, so refreshing a volume does not use up the
    // movement report. This call does: a second one returns false until the bone changes again.
    if (counter == m_checkCounter)
        return false;
    m_checkCounter = counter;
    return true;
}

bool eVolume::HasBoneMovedSinceCheck() const
{
    return m_bone && int16_t(m_bone->GetChangeCounter()) != m_checkCounter;
}

void eVolume::SetBoneMovedSinceCheck(bool moved)
{
    // Storing one less than the counter forces a difference: with the counter at 7, moved stores 6
    // and the next CheckBoneMoved returns true, while not moved stores 7 and it returns false.
    if (m_bone)
        m_checkCounter = int16_t(int16_t(m_bone->GetChangeCounter()) - (moved ? 1 : 0));
}

// ---- text

void eVolume::Load(eSDLReader& reader)
{
    if (!m_description)
        m_description = eRefPtr<eVolumeGeneric>::Adopt(new eVolumeGeneric());
    // The blocks write straight into the description, so volumes that share it change too unless
    // OwnDescription was called first.
    eVolumeGeneric& d = *m_description;
    // A volume that took the description's shape follows a later shape keyword.
    const TraceVolume::eConvex* described = d.shape.Get();
    {
        const eKeywordScope scope(reader);
        while (reader.Peek(SDL::kBlockStart)) {
            reader.ReadBlockStart();
            if (!reader.Peek(SDL::kKeyword)) {
                if (reader.ReadIdentifier(true) != "able")
                    reader.RaiseError("eVolume", __LINE__, "unexpected token");
                ReadAble(reader);
                reader.ReadBlockEnd();
                continue;
            }
            switch (reader.ReadKeyword()) {
            case KW_Thickness:
                ReadThickness(reader);
                break;
            case KW_Bone:
                d.bone = eTag(reader.ReadString());
                break;
            case KW_Position: {
                // Separate variables fix the reading order x, y, z; calls placed directly in the
                // constructor's arguments could run in another order.
                const float x = reader.ReadFloat(), y = reader.ReadFloat(), z = reader.ReadFloat();
                d.local.T = Vector3(x, y, z);
                break;
            }
            case KW_Orientation:
                ReadOrientation(reader, d.local);
                break;
            case KW_Matrix34:
                SDL::ReadTransform(reader, d.local);
                break;
            case KW_Cylinder: {
                const float radius = reader.ReadFloat(), height = reader.ReadFloat();
                d.shape = eRefPtr<TraceVolume::eConvex>::Adopt(new TraceVolume::eCylinder(radius, height));
                break;
            }
            case KW_Box: {
                const float x = reader.ReadFloat(), y = reader.ReadFloat(), z = reader.ReadFloat();
                d.shape = eRefPtr<TraceVolume::eConvex>::Adopt(new TraceVolume::eBox(Vector3(x, y, z)));
                break;
            }
            case KW_Sphere:
                d.shape = eRefPtr<TraceVolume::eConvex>::Adopt(new TraceVolume::eSphere(reader.ReadFloat()));
                break;
            case KW_Polyhedron: {
                const std::string path = SDL::NormalisePath(reader.ReadString());
                eRefPtr<TraceVolume::ePolyhedron> polyhedron =
                    eRefPtr<TraceVolume::ePolyhedron>::Adopt(new TraceVolume::ePolyhedron());
                polyhedron->Load(path);
                d.shape = polyhedron.Get();
                break;
            }
            case KW_Tags:
                d.tags.Read(reader);
                break;
            case KW_Component:
                d.component = eTag(reader.ReadString());
                break;
            case KW_Density:
                d.density = reader.ReadFloat();
                break;
            case KW_Material: {
                const std::string name = reader.ReadString();
                const eMaterial* material = eMaterials::Find(eTag(name));
                if (!material)
                    reader.RaiseError("eVolume", __LINE__, "Unknown material");
                d.material = eMaterialRef::To(material);
                break;
            }
            // Hollow and the side names are keywords too but belong inside Thickness, so they end
            // here when they open a block.
            default:
                reader.RaiseError("eVolume", __LINE__, "unexpected token");
            }
            reader.ReadBlockEnd();
        }
    }
    // Waits for the last block because Position or Orientation may follow Polyhedron. The flag
    // lets the offset into the local placement once, so a second Load does not add it again.
    if (d.shape && d.shape->GetKind() == TraceVolume::KindPolyhedron && !(m_state & StateCentroidFolded)) {
        m_state |= StateCentroidFolded;
        Matrix34::TranslateLocal(d.local, static_cast<const TraceVolume::ePolyhedron&>(*d.shape).GetCentreOffset());
    }
    if (!m_shape || m_shape.Get() == described)
        m_shape = d.shape;
}

void eVolume::ReadAble(eSDLReader& reader)
{
    // Flags not named keep their value, unless the leading "clear" zeroes them first.
    if (reader.Peek(SDL::kIdentifier)) {
        if (reader.ReadIdentifier(true) != "clear")
            reader.RaiseError("eVolume", __LINE__, "unexpected token");
        m_flags = 0;
    }
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        const std::string& name = reader.ReadIdentifier(true);
        int bit = -1;
        for (int i = 0; i < AbleCount; ++i)
            if (name == kAbleNames[i])
                bit = i;
        if (bit < 0)
            reader.RaiseError("eVolume", __LINE__, "unknown flag");
        // A name alone switches the flag on; a number after it decides, so "bullet" sets the bit
        // and "bullet 0" clears it.
        SetFlag(bit, !reader.Peek(SDL::kNumber) || reader.ReadInteger() != 0);
        reader.ReadBlockEnd();
    }
}

void eVolume::ReadThickness(eSDLReader& reader)
{
    float* thickness = m_description->thickness;
    // A keyword in front, such as Hollow, is accepted and dropped.
    if (reader.Peek(SDL::kKeyword))
        reader.ReadKeyword();
    // One number fills the six sides and side blocks then replace single ones: 5 followed by Top 2
    // leaves index 1 at 2 and the other five at 5. A second number after a thickness is read past
    // and not stored.
    if (reader.Peek(SDL::kNumber)) {
        const float t = reader.ReadFloat();
        for (int i = 0; i < 6; ++i)
            thickness[i] = t;
        if (reader.Peek(SDL::kNumber))
            reader.ReadFloat();
    }
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        const int side = reader.Peek(SDL::kKeyword) ? SideIndex(reader.ReadKeyword()) : -1;
        if (side < 0)
            reader.RaiseError("eVolume", __LINE__, "Wrong side");
        thickness[side] = reader.ReadFloat();
        if (reader.Peek(SDL::kNumber))
            reader.ReadFloat();
        reader.ReadBlockEnd();
    }
}

void eVolume::WriteFlags(eSDLWriter& writer, const eVolume* prototype) const
{
    if (m_state & StateByExtender)
        return;
    // Only differences are written, against the prototype or, without one, kInitialFlags. If
    // bullet is on there and off here, "bullet 0" goes out; ReadAble on top of the same starting
    // flags restores the set. The able block appears even when nothing differs.
    const uint16_t reference = prototype ? prototype->m_flags : kInitialFlags;
    writer.Apply(eSDLWriter::BlockStart);
    writer.WriteWord("able");
    for (int bit = 0; bit < AbleCount; ++bit) {
        const bool mine = HasFlag(bit);
        if (mine == (((reference >> bit) & 1u) != 0))
            continue;
        writer.Apply(eSDLWriter::BlockStart);
        writer.WriteWord(kAbleNames[bit]);
        writer.WriteInteger(mine ? 1 : 0);
        writer.Apply(eSDLWriter::BlockEnd);
    }
    writer.Apply(eSDLWriter::BlockEnd);
}

// ---- queries

bool eVolume::TraceRay(const Vector3& origin, const Vector3& direction, std::vector<eTraceHit>& hits)
{
    if (!m_shape)
        return false;
    Refresh();
    TraceVolume::TraceResult result;
    // 0 is a miss, 2 a line that enters from outside, and 1 a start inside the shape. A line that
    // meets the shape adds two records, entry then exit.
    const int answer = m_shape->TraceLine(m_placement, origin, direction, result);
    if (answer == 0)
        return false;
    if (answer == 2) {
        hits.push_back({this, result.entryNormal, result.entry, uint8_t(result.entrySide), eTraceHit::FlagEntry});
    } else {
        // From inside there is no surface at the entry, so the direction stands in for the normal
        // and the side is 0. The 0.001 is left off for hole volumes, so at equal entry distances a
        // hole gets the smaller value.
        Vector3 unit = direction;
        Vector3::Normalize(unit);
        const float offset = HasFlag(AbleHole) ? 0.0f : 0.001f;
        hits.push_back({this, unit, result.entry + offset, 0, uint8_t(eTraceHit::FlagEntry | eTraceHit::FlagFromInside)});
    }
    hits.push_back({this, result.exitNormal, result.exit, uint8_t(result.exitSide),
                    uint8_t(answer == 1 ? eTraceHit::FlagFromInside : 0)});
    return true;
}

int eVolume::TestSegment(const Vector3& start, const Vector3& direction, TraceVolume::TraceResult& result)
{
    if (!m_shape)
        return 0;
    Refresh();
    return m_shape->TraceLine(m_placement, start, direction, result);
}

bool eVolume::CommonPoint(eVolume& a, eVolume& b, TraceVolume::ContactResult& result)
{
    if (!a.m_shape || !b.m_shape)
        return false;
    a.Refresh();
    b.Refresh();
    return TraceVolume::CommonPoint(a.m_shape.Get(), b.m_shape.Get(), a.m_placement.world, b.m_placement.world, result);
}

void eVolume::CollectPoints(std::vector<Vector3>& points)
{
    if (!m_shape)
        return;
    Refresh();
    m_shape->GetSurfacePoints(m_placement.world, points);
}

// ---- overlaps

void eVolume::AskForQuant()
{
    if (m_owner && !m_owner->HasFlag(eEntity::FlagQuantWanted))
        m_owner->UpdateQuantState();
}

void eVolume::Overlap(eGameEntity* other)
{
    // Marked on each report, since QuantOverlap reads it as proof that the overlap still goes on.
    // The begin event is raised just for the first report of a run.
    m_state |= StateReported;
    if (m_state & StateOverlapping)
        return;
    if (m_owner) {
        Interaction::eInfo info(m_owner);
        info.SetEffector(other);
        info.SetVolume(this);
        info.RaiseFixedEvent(Interaction::FixedOverlapBegin);
        m_owner->GetVolumes().MarkChanged();
    }
    AskForQuant();
    m_state |= StateOverlapping;
}

void eVolume::QuantOverlap()
{
    // An overlap ends when a whole round passes without a report. Overlap sets both states; the
    // first QuantOverlap clears StateReported and keeps StateOverlapping; if no report comes
    // before the next one, that call raises the end event.
    if ((m_state & StateOverlapping) && !(m_state & StateReported)) {
        if (m_owner)
        {
            Interaction::eInfo info(m_owner);
            info.SetVolume(this);
            info.RaiseFixedEvent(Interaction::FixedOverlapEnd);
        }
        m_state &= uint16_t(~StateOverlapping);
        if (m_owner)
            m_owner->UpdateQuantState();
    } else {
        // Marks the list again so the next QuantCheck returns here and can notice the end.
        if (m_owner)
            m_owner->GetVolumes().MarkChanged();
        AskForQuant();
    }
    m_state &= uint16_t(~StateReported);
}

// ---- the list

eVolume* eVolumes::FindByName(const eTag& name) const
{
    for (const std::unique_ptr<eVolume>& volume : m_items)
        if (volume->GetName() == name)
            return volume.get();
    return nullptr;
}

void eVolumes::Clear()
{
    m_items.clear();
    m_defaultMaterial = eMaterialRef();
}

void eVolumes::CopyFrom(const eVolumes& prototype)
{
    Clear();
    m_items.reserve(prototype.m_items.size());
    // The copies have no owner yet and share descriptions with the prototype; call OwnDescriptions
    // before changing one.
    for (const std::unique_ptr<eVolume>& volume : prototype.m_items)
        m_items.push_back(std::make_unique<eVolume>(*volume));
    m_defaultMaterial = prototype.m_defaultMaterial;
}

void eVolume::OwnDescription()
{
    if (m_description)
        m_description = eRefPtr<eVolumeGeneric>::Adopt(new eVolumeGeneric(*m_description));
}

void eVolumes::OwnDescriptions()
{
    for (const std::unique_ptr<eVolume>& volume : m_items)
        volume->OwnDescription();
}

void eVolumes::AttachAndResolveMaterials(eGameEntity& entity)
{
    // SetOwner also binds the bone; a volume whose bone is not found stays in the list until
    // RemoveUnbound.
    for (const std::unique_ptr<eVolume>& volume : m_items)
        volume->SetOwner(&entity);
    if (!m_defaultMaterial.IsSet()) {
        // The order is the priority: an entity with both flesh and wood takes flesh.
        static const char* const kByProps[] = {"flesh", "steel", "wood", "concrete", "sand", "ice", "straw"};
        const eTags& props = entity.GetGeneric().props;
        for (const char* name : kByProps)
            if (props.Contains(eTag(name))) {
                m_defaultMaterial = eMaterialRef::To(eMaterials::Find(eTag(name)));
                break;
            }
    }
    if (!m_defaultMaterial.IsSet())
        m_defaultMaterial = eMaterialRef::Default();
    bool builtIn = false;
    for (const std::unique_ptr<eVolume>& volume : m_items) {
        eVolumeGeneric* description = volume->GetDescription();
        // A material of the volume's own is left alone. The default is written into the
        // description, so volumes sharing it get it too.
        if (!description || (description->material.IsSet() && !description->material.IsDefault()))
            continue;
        description->material = m_defaultMaterial;
        builtIn = builtIn || m_defaultMaterial.IsDefault();
    }
    if (!builtIn)
        return;
    // Definitions whose names end in "_x" or "_xx" are left on the default on purpose.
    const std::string& name = entity.GetDefinitionName();
    // Tests the first occurrence of the mark only. In "box_xx" the "_x" is found at 3 and ends at
    // 5, not 6, which is why "_xx" needs a test of its own; "a_x_x" matches neither.
    auto endsAtFirst = [&name](const char* mark) {
        const size_t at = name.find(mark);
        return at != std::string::npos && at + std::strlen(mark) == name.size();
    };
    if (endsAtFirst("_xx") || endsAtFirst("_x"))
        return;
    Core::LogWarning("eVolume", __LINE__,
                     Core::format("Undefined material for entity : %1%") % eEntity::GetDebugName(&entity));
}

void eVolumes::RemoveUnbound()
{
    // Bind runs again for each volume here; those that fail are destroyed, so pointers to them
    // must not be kept.
    std::erase_if(m_items, [](const std::unique_ptr<eVolume>& volume) { return !volume->Bind(); });
}

void eVolumes::ValidateShapes(const eGameEntity& entity)
{
    // Warns first, as the names are gone once the volumes are erased.
    for (const std::unique_ptr<eVolume>& volume : m_items)
        if (!volume->GetShape())
            Core::LogWarning("eVolume", __LINE__,
                             Core::format("Invalid volume \"%1%\" in %2%") % volume->GetName() %
                                 eEntity::GetDebugName(&entity));
    std::erase_if(m_items, [](const std::unique_ptr<eVolume>& volume) { return !volume->GetShape(); });
}

void eVolumes::CheckThickness() const
{
    if (m_items.empty())
        return;
    const std::string owner = eEntity::GetDebugName(m_items.back()->GetOwner());
    for (const std::unique_ptr<eVolume>& volume : m_items) {
        // Thickness is checked just for volumes that bullets or blasts act on, and one side near
        // zero is enough for the single warning.
        if (!volume->HasFlag(eVolume::AbleBullet) && !volume->HasFlag(eVolume::AbleBlast))
            continue;
        const eVolumeGeneric* description = volume->GetDescription();
        if (!description)
            continue;
        for (float t : description->thickness)
            if (std::fabs(t) < 0.00001f) {
                Core::LogWarning("eVolume", __LINE__,
                                 Core::format("Incorrect thickness for volume \"%s\" in entity %s") %
                                     volume->GetName().CStr() % owner.c_str());
                break;
            }
    }
}

void eVolumes::QuantCheck()
{
    if (!m_changed)
        return;
    // Cleared before the loop because QuantOverlap marks the list again while an overlap goes on;
    // clearing afterwards would lose the mark and the end event would not come.
    m_changed = 0;
    for (const std::unique_ptr<eVolume>& volume : m_items)
        if (volume->GetState() & (eVolume::StateOverlapping | eVolume::StateReported))
            volume->QuantOverlap();
}

void eVolumes::CollectPoints(int flag, std::vector<Vector3>& points) const
{
    points.clear();
    // A negative flag takes each volume; otherwise flag is the bit to match. Volumes append, so
    // points is cleared first.
    for (const std::unique_ptr<eVolume>& volume : m_items)
        if (flag < 0 || volume->HasFlag(flag))
            volume->CollectPoints(points);
}

void eVolumes::DrawDebug(Render::ePipeline* context, TraceVolume::eLineSink* sink) const
{
    if (!sink)
        sink = Wireframe::GetDefaultSink();
    for (const std::unique_ptr<eVolume>& volume : m_items) {
        if (!volume->GetShape())
            continue;
        volume->Refresh();
        if (sink)
            volume->GetShape()->DrawDebug(volume->GetWorldMatrix(), *sink, DebugColour(*volume, v_volumeMode.value));
        if (v_volumeNames.value && context && !volume->GetName().IsEmpty()) {
            TextRender::Select(volume.get(), 0);
            TextRender::SetText(volume->GetName().Str());
            TextRender::DrawAt(context, volume->GetWorldMatrix().T, 20, 0, 1.0f, 1.0f);
        }
    }
}

const eSDLKeyword* VolumeKeywords()
{
    return g_keywords;
}

void RegisterVolumeModule()
{
    v_volumes.Register();
    v_volumeMode.Register();
    v_volumeNames.Register();
    // The nodes are static and enter the list once, so this skips the work when an eKeywordScope
    // has already done it.
    if (!g_keywords)
        for (int i = 0; i < kKeywordCount; ++i)
            eSDLKeyword::Register(g_nodes[i], g_keywords, kKeywordNames[i], kFirstKeyword + i);
}

void ReleaseVolumeModule()
{
    eSDLKeyword::Release(g_keywords);
}

} // namespace Entity
