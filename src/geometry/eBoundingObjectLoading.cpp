// Reading bounding objects from their text blocks.
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "data/eSDLReader.h"
#include "geometry/eCompoundBounds.h"

#include <algorithm>
#include <cmath>

namespace {

const char* const kSource = "eBoundingObjectLoading";

// The type names must remain one unbroken run from 10 to 19, because IsTypeName recognises them by
// that range alone.
enum eKeyword : int32_t {
    KW_CompoundArea = 10,
    KW_CompoundVolume = 11,
    KW_Box2 = 12,
    KW_Circle2 = 13,
    KW_Capsule2 = 14,
    KW_Obb2 = 15,
    KW_Polygon2 = 16,
    KW_Sphere3 = 17,
    KW_Capsule3 = 18,
    KW_Lozenge3 = 19,
    KW_Position = 21,
    KW_Center = 22,
    KW_Radius = 24,
    KW_Extent = 25,
    KW_Axis = 26,
    KW_Width = 27,
    KW_Length = 28,
    KW_Vertex = 29,
    // Registered so that data using them fails clearly; no shape accepts them.
    KW_Orientation = 31,
    KW_Matrix = 32,
    KW_Angles = 33,
    KW_Psi = 34,
    KW_Theta = 35,
    KW_Eta = 36,
    KW_Scale = 37,
    KW_Origin = 39,
    KW_Destination = 40,
};

struct eKeywordName
{
    const char* name;
    int32_t id;
};
// In id order; 20, 23, 30 and 38 name nothing.
constexpr eKeywordName kKeywords[] = {
    {"CompoundArea", KW_CompoundArea}, {"CompoundVolume", KW_CompoundVolume}, {"Box2", KW_Box2},
    {"Circle2", KW_Circle2},           {"Capsule2", KW_Capsule2},             {"Obb2", KW_Obb2},
    {"Polygon2", KW_Polygon2},         {"Sphere3", KW_Sphere3},               {"Capsule3", KW_Capsule3},
    {"Lozenge3", KW_Lozenge3},         {"Position", KW_Position},             {"Center", KW_Center},
    {"Radius", KW_Radius},             {"Extent", KW_Extent},                 {"Axis", KW_Axis},
    {"Width", KW_Width},               {"Length", KW_Length},                 {"Vertex", KW_Vertex},
    {"Orientation", KW_Orientation},   {"Matrix", KW_Matrix},                 {"Angles", KW_Angles},
    {"Psi", KW_Psi},                   {"Theta", KW_Theta},                   {"Eta", KW_Eta},
    {"Scale", KW_Scale},               {"Origin", KW_Origin},                 {"Destination", KW_Destination},
};
// Derived from the table, so the node array and the registration loop follow when a keyword is
// added.
constexpr size_t kKeywordCount = sizeof kKeywords / sizeof kKeywords[0];

// Compounds nest by data; a limit keeps a hostile file from exhausting the
// stack here and in the pair tests that recurse over the parts.
constexpr int kMaxCompoundDepth = 64;
// Counts the compounds now being read on this thread, with areas and volumes sharing the one
// counter.
thread_local int t_compoundDepth = 0;

// Holds one nesting level for as long as a compound is being read, and gives it back on every way
// out.
struct eCompoundDepth
{
    explicit eCompoundDepth(eSDLReader& reader)
    {
        // The test precedes the increment. If the error leaves by exception, the destructor of
        // this unfinished object does not run, so the counter must not have been raised yet. Level
        // 64 enters with the counter at 63; the next one finds 64 and is refused.
        if (t_compoundDepth >= kMaxCompoundDepth)
            reader.RaiseError(kSource, __LINE__,
                              (Core::format("Compound bounding objects nested deeper than %1% levels") %
                               kMaxCompoundDepth)
                                  .str());
        ++t_compoundDepth;
    }
    ~eCompoundDepth() { --t_compoundDepth; }
};

// Head of the keyword list, which is linked through the static nodes below. Null means that the
// keywords have not been registered.
eSDLKeyword* g_keywords = nullptr;
eSDLKeyword g_keywordNodes[kKeywordCount];

// Pops the shape's keyword list however the read ends.
struct eKeywordScope
{
    eSDLReader& reader;
    explicit eKeywordScope(eSDLReader& r) : reader(r)
    {
        // Lets a read work before the start-up table has run. The null test keeps later reads from
        // registering the same nodes again.
        if (!g_keywords)
            RegisterBoundingObjectKeywords();
        reader.PushKeywords(g_keywords);
    }
    ~eKeywordScope() { reader.PopKeywords(); }
};

[[noreturn]] void Unexpected(eSDLReader& reader) { reader.RaiseError(kSource, __LINE__, "unexpected token"); }

// A nested block of a compound opens with a type name; a type of the other
// family is the part reader's error, any other keyword is out of place.
bool IsTypeName(int32_t id) { return id >= KW_CompoundArea && id <= KW_Lozenge3; }

// Runs fn(id) for every property block that follows.
template <class Fn> void ReadBlocks(eSDLReader& reader, Fn fn)
{
    // Properties may come in any order, and one given twice keeps its last value for the plain
    // fields. With no blocks at all the shape keeps its defaults.
    while (reader.Peek(SDL::kBlockStart)) {
        const int32_t id = reader.OpenBlock();
        // fn has to consume the block's whole value, since the closing token is expected straight
        // after it. A false return means the shape does not accept that keyword.
        if (!fn(id))
            Unexpected(reader);
        reader.ReadBlockEnd();
    }
}

std::unique_ptr<eBoundingObject> ReadShape(eSDLReader& reader, int type);

std::unique_ptr<eBoundingArea> ReadBox2(eSDLReader& reader)
{
    auto box = std::make_unique<eBoundingBox2>();
    ReadBlocks(reader, [&](int32_t id) {
        // The corners are stored as read, without sorting, so the data has to give the lower
        // corner as Origin.
        if (id == KW_Origin) box->min = Vector2::Read(reader);
        else if (id == KW_Destination) box->max = Vector2::Read(reader);
        else return false;
        return true;
    });
    return box;
}

std::unique_ptr<eBoundingArea> ReadCircle2(eSDLReader& reader)
{
    auto c = std::make_unique<eBoundingCircle2>();
    ReadBlocks(reader, [&](int32_t id) {
        if (id == KW_Center) c->center = Vector2::Read(reader);
        else if (id == KW_Radius) c->radius = reader.ReadFloat();
        else return false;
        return true;
    });
    return c;
}

std::unique_ptr<eBoundingArea> ReadCapsule2(eSDLReader& reader)
{
    auto c = std::make_unique<eBoundingCapsule2>();
    Vector2 start, end;
    ReadBlocks(reader, [&](int32_t id) {
        if (id == KW_Origin) start = Vector2::Read(reader);
        else if (id == KW_Destination) end = Vector2::Read(reader);
        else if (id == KW_Radius) c->radius = reader.ReadFloat();
        else return false;
        return true;
    });
    // The ends are gathered first because the blocks may come in any order, while the segment's
    // direction and length depend on both.
    c->segment.Set(start, end);
    return c;
}

std::unique_ptr<eBoundingArea> ReadObb2(eSDLReader& reader)
{
    auto o = std::make_unique<eBoundingObb2>();
    ReadBlocks(reader, [&](int32_t id) {
        if (id == KW_Center) o->center = Vector2::Read(reader);
        else if (id == KW_Axis) o->axis = Vector2::Read(reader);
        else if (id == KW_Extent) {
            // The two numbers share one block, length first. Separate statements fix the order in
            // which they are read.
            o->halfLength = reader.ReadFloat();
            o->halfWidth = reader.ReadFloat();
        } else return false;
        return true;
    });
    // Every test of the rectangle reads the axis as a unit direction.
    if (std::fabs(o->axis.LengthSq() - 1.0f) > 0.0001f) {
        // The tolerance applies to the squared length. An axis of (3, 4) has 25 there and becomes
        // (0.6, 0.8), while one that is off only by rounding is kept as written and causes no
        // warning.
        Vector2::NormalizeFrom(o->axis, o->axis, 1.0f);
        Core::LogWarning(kSource, __LINE__,
                         Core::format("Obb2 axis is not of unit length, normalised (%1%)") %
                             reader.CurrentLexer().Location());
    }
    return o;
}

std::unique_ptr<eBoundingArea> ReadPolygon2(eSDLReader& reader)
{
    auto p = std::make_unique<eBoundingPolygon2>();
    Vector2 reference;
    // Vertices collect here in file order and become a polygon only after the checks below, so
    // Center may stand before, between or after them.
    std::vector<Vector2> corners;
    ReadBlocks(reader, [&](int32_t id) {
        if (id == KW_Center) reference = Vector2::Read(reader);
        else if (id == KW_Radius) p->radius = reader.ReadFloat();
        else if (id == KW_Vertex) corners.push_back(Vector2::Read(reader));
        else return false;
        return true;
    });
    // The closest-feature walks need a convex polygon whose edge lines face
    // outwards and whose corners all turn.
    if (eBoundingPolygon2::DropDegenerateCorners(corners) != 0)
        Core::LogWarning(kSource, __LINE__,
                         Core::format("Polygon2 has repeated or collinear vertices, dropped (%1%)") %
                             reader.CurrentLexer().Location());
    // Runs after the degenerate corners are gone, so that the order is judged only on corners that
    // really turn.
    switch (eBoundingPolygon2::ClassifyCorners(corners)) {
    case eBoundingPolygon2::eCornerOrder::Concave:
        // Raising the error does not return, so control cannot fall into the clockwise case.
        reader.RaiseError(kSource, __LINE__, "Polygon2 is not convex");
    case eBoundingPolygon2::eCornerOrder::Clockwise:
        // Reversing the list flips the winding without moving a corner: (0, 0), (0, 1), (1, 0)
        // runs clockwise and turns into (1, 0), (0, 1), (0, 0).
        std::reverse(corners.begin(), corners.end());
        Core::LogWarning(kSource, __LINE__,
                         Core::format("Polygon2 vertices are clockwise, reordered (%1%)") %
                             reader.CurrentLexer().Location());
        break;
    case eBoundingPolygon2::eCornerOrder::CounterClockwise:
        break;
    }
    // Must come last, as it takes the corners in their cleaned, counter-clockwise form.
    p->polygon.Build(corners, reference);
    return p;
}

std::unique_ptr<eBoundingArea> ReadCompoundArea(eSDLReader& reader)
{
    // Taken before anything is allocated or read, so a level that is too deep stops at once. It
    // lives to the end of the function and so spans the reads of all nested parts.
    const eCompoundDepth depth(reader);
    auto c = std::make_unique<eCompoundArea>();
    while (reader.Peek(SDL::kBlockStart)) {
        const int32_t id = reader.OpenBlock();
        if (id == KW_Position)
            c->SetPosition(Vector2::Read(reader));
        else if (IsTypeName(id))
            c->Add(eBoundingArea::Read(reader));
        else
            Unexpected(reader);
        reader.ReadBlockEnd();
    }
    return c;
}

std::unique_ptr<eBoundingVolume> ReadSphere3(eSDLReader& reader)
{
    auto s = std::make_unique<eBoundingSphere3>();
    ReadBlocks(reader, [&](int32_t id) {
        if (id == KW_Center) s->center = Vector3::Read(reader);
        else if (id == KW_Radius) s->radius = reader.ReadFloat();
        else return false;
        return true;
    });
    return s;
}

std::unique_ptr<eBoundingVolume> ReadCapsule3(eSDLReader& reader)
{
    auto c = std::make_unique<eBoundingCapsule3>();
    Vector3 start, end;
    ReadBlocks(reader, [&](int32_t id) {
        if (id == KW_Origin) start = Vector3::Read(reader);
        else if (id == KW_Destination) end = Vector3::Read(reader);
        else if (id == KW_Radius) c->radius = reader.ReadFloat();
        else return false;
        return true;
    });
    // As in ReadCapsule2, the segment is set once, when both ends are known; an end that was not
    // given keeps its default.
    c->segment.Set(start, end);
    return c;
}

std::unique_ptr<eBoundingVolume> ReadLozenge3(eSDLReader& reader)
{
    auto l = std::make_unique<eBoundingLozenge3>();
    // Both angles are needed together, so they wait here until the blocks are done. SetAngles runs
    // even if neither was given, with zeros.
    float psi = 0.0f, theta = 0.0f;
    ReadBlocks(reader, [&](int32_t id) {
        if (id == KW_Center) l->rectangle.origin = Vector3::Read(reader);
        else if (id == KW_Length) l->rectangle.length0 = reader.ReadFloat();
        else if (id == KW_Width) l->rectangle.length1 = reader.ReadFloat();
        else if (id == KW_Radius) l->radius = reader.ReadFloat();
        else if (id == KW_Psi) psi = reader.ReadFloat();
        else if (id == KW_Theta) theta = reader.ReadFloat();
        else return false;
        return true;
    });
    l->SetAngles(psi, theta);
    return l;
}

std::unique_ptr<eBoundingVolume> ReadCompoundVolume(eSDLReader& reader)
{
    // Draws on the same counter as ReadCompoundArea, so the limit covers this kind too.
    const eCompoundDepth depth(reader);
    auto c = std::make_unique<eCompoundVolume>();
    while (reader.Peek(SDL::kBlockStart)) {
        const int32_t id = reader.OpenBlock();
        if (id == KW_Position)
            c->SetPosition(Vector3::Read(reader));
        else if (IsTypeName(id))
            c->Add(eBoundingVolume::Read(reader));
        else
            Unexpected(reader);
        reader.ReadBlockEnd();
    }
    return c;
}

// Picks the reader for a code. Each name that TypeFromName knows has a case here, and a new name
// needs one as well, or its block would give a null shape instead of an error.
std::unique_ptr<eBoundingObject> ReadShape(eSDLReader& reader, int type)
{
    switch (type) {
    case BoundingType::Box2: return ReadBox2(reader);
    case BoundingType::Circle2: return ReadCircle2(reader);
    case BoundingType::Capsule2: return ReadCapsule2(reader);
    case BoundingType::Obb2: return ReadObb2(reader);
    case BoundingType::Polygon2: return ReadPolygon2(reader);
    case BoundingType::CompoundArea: return ReadCompoundArea(reader);
    case BoundingType::Sphere3: return ReadSphere3(reader);
    case BoundingType::Capsule3: return ReadCapsule3(reader);
    case BoundingType::Lozenge3: return ReadLozenge3(reader);
    case BoundingType::CompoundVolume: return ReadCompoundVolume(reader);
    default: return nullptr;
    }
}

// Goes by the token's text and not by a keyword id, so it also works for a token that was read
// before the shape keywords were pushed.
int CurrentType(eSDLReader& reader) { return eBoundingObject::TypeFromName(reader.CurrentLexer().Text().c_str()); }

} // namespace

void RegisterBoundingObjectKeywords()
{
    // The nodes are static storage, so building the list allocates no nodes here.
    for (size_t i = 0; i < kKeywordCount; ++i)
        eSDLKeyword::Register(g_keywordNodes[i], g_keywords, kKeywords[i].name, kKeywords[i].id);
}

const eSDLKeyword* BoundingObjectKeywords() { return g_keywords; }

void ReleaseBoundingObjectKeywords() { eSDLKeyword::Release(g_keywords); }

std::unique_ptr<eBoundingObject> eBoundingObject::Read(eSDLReader& reader)
{
    // The scope object pops the list on return and on an exception alike. Nested parts push it
    // again, so the pushes and pops stay paired at every depth.
    const eKeywordScope scope(reader);
    const int type = CurrentType(reader);
    // An unknown name gives 0, whose family is 0, so it is rejected here before ReadShape can
    // answer null.
    if (BoundingType::Family(type) != BoundingType::AreaFamily && BoundingType::Family(type) != BoundingType::VolumeFamily)
        reader.RaiseError(kSource, __LINE__, "Expected bounding object");
    return ReadShape(reader, type);
}

std::unique_ptr<eBoundingArea> eBoundingArea::Read(eSDLReader& reader)
{
    const eKeywordScope scope(reader);
    const int type = CurrentType(reader);
    if (BoundingType::Family(type) != BoundingType::AreaFamily)
        reader.RaiseError(kSource, __LINE__, "Expected bounding area");
    // The family check above makes the downcast valid: ReadShape builds an eBoundingArea for each
    // area code it handles. Ownership moves from one pointer to the other without a copy.
    return std::unique_ptr<eBoundingArea>(static_cast<eBoundingArea*>(ReadShape(reader, type).release()));
}

std::unique_ptr<eBoundingVolume> eBoundingVolume::Read(eSDLReader& reader)
{
    const eKeywordScope scope(reader);
    const int type = CurrentType(reader);
    if (BoundingType::Family(type) != BoundingType::VolumeFamily)
        reader.RaiseError(kSource, __LINE__, "Expected bounding volume");
    // The same reasoning as for areas holds here, with the volume family as the condition for the
    // cast.
    return std::unique_ptr<eBoundingVolume>(static_cast<eBoundingVolume*>(ReadShape(reader, type).release()));
}
