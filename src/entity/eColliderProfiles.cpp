/*
 * Reads collider profiles into one shared list and answers lookups by name. A load clears the
 * list, then each block appends a profile, may copy an earlier one into it, and applies its
 * sub-blocks in file order. Clearing and reading both raise a shared generation number, which
 * eColliderRef compares with its own to know when its cached pointer must be looked up again. The
 * collider keywords stand on the reader only while the blocks are read.
 */
#include "entity/eColliderProfiles.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "data/eSDLReader.h"
#include "io/eResourceName.h"

namespace Entity {

namespace {

enum eKeyword : int32_t {
    KW_CanPush = 40,
    KW_CanPushBroken,
    KW_ColliderId,
    KW_CollideWith,
    KW_UseRamVolume,
    KW_NoContactWith,
    KW_NoContactsAtAll,
    KW_RejectColliderByVolume,
    KW_PointCollider,
    KW_NoCollideForStable,
    KW_Blocking,
    KW_Speed,
    KW_Penetration,
};
constexpr int kFirstKeyword = KW_CanPush;
constexpr int kKeywordCount = KW_Penetration - KW_CanPush + 1;
// The names stand in enum order because registration pairs them by position: index 10, "Blocking",
// gets id 40 + 10 = 50, which is KW_Blocking. A new keyword needs the same place in both lists.
const char* const kKeywordNames[kKeywordCount] = {
    "CanPush",        "CanPushBroken",          "ColliderId",    "CollideWith",       "UseRamVolume",
    "NoContactWith",  "NoContactsAtAll",        "RejectColliderByVolume", "PointCollider", "NoCollideForStable",
    "Blocking",       "Speed",                  "Penetration"};

eSDLKeyword* g_keywords = nullptr;
eSDLKeyword g_nodes[kKeywordCount];

std::vector<eColliderProfile> g_profiles;
uint32_t g_generation = 1;

// Popping in the destructor keeps the reader's keyword stack balanced on each way out, an
// exception included. The list is built here on first use if it was not registered before.
struct eKeywordScope
{
    eSDLReader& reader;
    explicit eKeywordScope(eSDLReader& r) : reader(r)
    {
        if (!g_keywords)
            RegisterColliderKeywords();
        reader.PushKeywords(g_keywords);
    }
    ~eKeywordScope() { reader.PopKeywords(); }
};

[[noreturn]] void Unexpected(eSDLReader& reader)
{
    reader.RaiseError("eColliderProfiles", __LINE__, "unexpected token");
}

// The kind list; every name met is registered (the masks are of the registry's family).
void ReadKinds(eSDLReader& reader, Physics::eColliderMask& mask)
{
    mask.Read(reader);
}

void ReadBlocking(eSDLReader& reader, eColliderProfile& profile)
{
    // The block's presence alone turns blocking on; speed and penetration keep their default or
    // inherited values when it does not name them.
    profile.blocking = 1;
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        // 0 lies outside the ids 40 to 52, so a block that does not begin with a keyword ends in
        // the unexpected-token error.
        const int32_t id = reader.Peek(SDL::kKeyword) ? reader.ReadKeyword() : 0;
        if (id == KW_Speed)
            profile.speed = reader.ReadFloat();
        else if (id == KW_Penetration)
            profile.penetration = reader.ReadFloat();
        else
            Unexpected(reader);
        reader.ReadBlockEnd();
    }
}

void ReadProfileBlock(eSDLReader& reader, eColliderProfile& profile)
{
    const int32_t id = reader.Peek(SDL::kKeyword) ? reader.ReadKeyword() : 0;
    switch (id) {
    case KW_CanPush:
        ReadKinds(reader, profile.canPush);
        break;
    case KW_CanPushBroken:
        ReadKinds(reader, profile.canPushBroken);
        break;
    case KW_ColliderId: {
        const eTag name(reader.ReadString());
        profile.colliderId = uint8_t(Physics::eColliderMask::Register(name, &reader));
        break;
    }
    case KW_CollideWith:
        ReadKinds(reader, profile.collideWith);
        break;
    case KW_UseRamVolume:
        ReadKinds(reader, profile.useRamVolume);
        break;
    case KW_NoContactWith:
        ReadKinds(reader, profile.noContactWith);
        break;
    case KW_NoContactsAtAll:
        profile.noContactsAtAll = reader.ReadOptionalBool() ? 1 : 0;
        break;
    case KW_RejectColliderByVolume:
        // The keyword takes no value: its presence clears the flag, which starts at 1. No
        // sub-block sets it again, so a child of such a profile keeps the 0.
        profile.byVolume = 0;
        break;
    case KW_PointCollider:
        profile.pointCollider = reader.ReadOptionalBool() ? 1 : 0;
        break;
    case KW_NoCollideForStable:
        profile.noCollideForStable = reader.ReadOptionalBool() ? 1 : 0;
        break;
    case KW_Blocking:
        ReadBlocking(reader, profile);
        break;
    default:
        Unexpected(reader);
    }
}

} // namespace

void ClearColliderProfiles()
{
    g_profiles.clear();
    ++g_generation;
}

void LoadColliderProfiles()
{
    ClearColliderProfiles();
    std::string path = "/set/colliders.set";
    IO::NormalizePath(path);
    eSDLReader reader(path, "colliders");
    ReadColliderProfiles(reader);
}

void ReadColliderProfiles(eSDLReader& reader)
{
    const eKeywordScope scope(reader);
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        g_profiles.emplace_back();
        g_profiles.back().name = eTag(reader.ReadString());
        if (reader.Peek(SDL::kIdentifier)) {
            // Only "from" names a parent; any other word here is read and passed over.
            if (reader.ReadIdentifier(true) == "from") {
                const eTag parentName(reader.ReadString());
                const eColliderProfile* parent = nullptr;
                // The search runs from the front, so of several profiles with one name the
                // earliest is the parent, the same one FindColliderProfile would give.
                for (const eColliderProfile& earlier : g_profiles)
                    if (earlier.name == parentName) {
                        parent = &earlier;
                        break;
                    }
                if (!parent)
                    reader.RaiseError("eColliderProfiles", __LINE__,
                                      (Core::format("parent collider %s not found") % parentName.CStr()).str());
                // The parent is copied whole, so the child's own name has to be put back before
                // the copy replaces it. The sub-blocks are read afterwards and therefore overwrite
                // inherited fields.
                eColliderProfile inherited = *parent;
                inherited.name = g_profiles.back().name;
                g_profiles.back() = std::move(inherited);
            }
        }
        while (reader.Peek(SDL::kBlockStart)) {
            reader.ReadBlockStart();
            ReadProfileBlock(reader, g_profiles.back());
            reader.ReadBlockEnd();
        }
        reader.ReadBlockEnd();
    }
    // Appending may move the vector's elements, so pointers cached before or during the read have
    // to count as stale as well.
    ++g_generation;
}

const eColliderProfile* FindColliderProfile(const eTag& name)
{
    for (const eColliderProfile& profile : g_profiles)
        if (profile.name == name)
            return &profile;
    return nullptr;
}

const eColliderProfile& GetDefaultColliderProfile()
{
    // The check comes first because front() on an empty vector is undefined.
    if (g_profiles.empty())
        Core::RaiseFatalError("eColliderProfiles", __LINE__, "no default collider profile");
    return g_profiles.front();
}

uint8_t FindColliderId(const eTag& name)
{
    return Physics::FindColliderId(name);
}

const std::vector<eColliderProfile>& ColliderProfiles()
{
    return g_profiles;
}

uint32_t ColliderGeneration()
{
    return g_generation;
}

const eSDLKeyword* ColliderKeywords()
{
    return g_keywords;
}

void RegisterColliderKeywords()
{
    for (int i = 0; i < kKeywordCount; ++i)
        eSDLKeyword::Register(g_nodes[i], g_keywords, kKeywordNames[i], kFirstKeyword + i);
}

void ReleaseColliderKeywords()
{
    eSDLKeyword::Release(g_keywords);
}

eColliderRef eColliderRef::To(const eColliderProfile* profile)
{
    eColliderRef ref;
    if (profile) {
        ref.m_name = profile->name;
        ref.m_named = true;
        ref.m_cached = profile;
        ref.m_generation = g_generation;
    }
    return ref;
}

const eColliderProfile& eColliderRef::Get() const
{
    // A new reference holds generation 0 while the counter starts at 1, so its first Get does a
    // lookup. Later calls return the cached pointer until a load or clear moves the counter.
    if (m_generation != g_generation || !m_cached) {
        const eColliderProfile* found = m_named ? FindColliderProfile(m_name) : nullptr;
        // Falling back to the default leaves the stored name alone, so a profile missing after one
        // load is found again once a later load brings it back.
        m_cached = found ? found : &GetDefaultColliderProfile();
        m_generation = g_generation;
    }
    return *m_cached;
}

} // namespace Entity
