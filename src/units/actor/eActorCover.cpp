/*
 * Keeps the place one human holds in cover and steers which look he takes there. Taking a place
 * gives up the old one, turns the owner to the wall, settles a default look, reserves the place
 * and tells the owner. Looks are indices into a shared table, found by flags, by the side a point
 * lies on or by a state's tag, and a finder's 0 stands for nothing found. A change of look goes to
 * the owner's state machine as a request, so the look asked for and the look held can differ.
 * Saving and reading share one field order and need the keywords registered first; a place read
 * back stays pending until it is resumed.
 */
#include "units/actor/eActorCover.h"

#include "core/eFormat.h"
#include "data/eSDLKeyword.h"
#include "data/eSDLKeywordScope.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/actor/eFsm.h"

namespace Actor {

namespace {

constexpr const char* kSource = "eActorCover";

// Numbers run on from 341 in the order of kNames, because registration derives each number as
// KwCover + i: "link" at index 5 becomes 346. A new keyword needs the same position in both lists,
// one more node and a higher loop bound.
enum eKeyword : int32_t { KwCover = 341, KwSector, KwWall, KwRow, KwType, KwLink };
const char* const kNames[] = {"cover", "sector", "wall", "row", "type", "link"};
eSDLKeyword* g_keywords = nullptr;
eSDLKeyword g_nodes[6];

// An actor without a state machine carries no tag, so callers read it as not standing in the
// state.
bool StateHas(const eActor& actor, const eTag& tag)
{
    return actor.HasFsm() && actor.GetFsm().CurrentStateHas(tag);
}

// A machine made without the look requests is not asked (an unknown
// request is fatal).
void AskLookSwitch(eActor& actor, int mode)
{
    const eTag& tag = Cover::LookModeTag(mode);
    if (actor.HasFsm() && actor.GetFsm().GetRequestStatus(tag) != 0)
        actor.GetFsm().Request(0, tag, 2, "none");
}

} // namespace

void RegisterCoverKeywords()
{
    // A filled list means the keywords are registered already; the static nodes must not be
    // registered a second time.
    if (g_keywords)
        return;
    for (int i = 0; i < 6; ++i)
        eSDLKeyword::Register(g_nodes[i], g_keywords, kNames[i], KwCover + i);
}

void ReleaseCoverKeywords()
{
    eSDLKeyword::Release(g_keywords);
}

eCoverServices& CoverServices()
{
    // Made on first use with both callbacks null, which is why Revalidate tests each pointer
    // before calling it.
    static eCoverServices services;
    return services;
}

eCover::eCover(eActor* owner) : owner(owner)
{
    place.slot = Cover::eSlot();
    place.Reset();
}

eCover::~eCover() = default;

eCover& eCover::Inert()
{
    static eCover inert;
    return inert;
}

// Uses the owner without a test: Occupy and Release both return earlier when there is none.
void eCover::Notify()
{
    owner->SendMessage(MsgCoverChanged, 0, 0);
}

// The argument must not be this object's own place, since Release resets that before the copy is
// made.
void eCover::Occupy(const Cover::ePlace& taken)
{
    if (!owner)
        return;
    // A pending place came from a save and was never reserved here, so there is no reservation to
    // give back and no loss to announce.
    if (!pending)
        Release();
    place = taken;
    // A look belongs to the place it was taken in. Both are cleared before ApplyLook, which may
    // set the look again at once.
    look = requested_look = 0;
    ApplyLook();
    place.Reserve(*owner);
    // Sent last, so that whoever handles the message finds the new place filled in and reserved.
    Notify();
}

// Does nothing when no place is held (cover class 0), so it can be called freely and the owner
// hears of a loss once.
void eCover::Release()
{
    if (!owner || place.cover_class == 0)
        return;
    look = requested_look = 0;
    // The reservation is returned while the place still describes what was held; after Reset that
    // is gone.
    place.Unreserve();
    place.Reset();
    Notify();
}

int eCover::Revalidate()
{
    if (!owner || place.cover_class == 0)
        return 2;
    const int code = CoverServices().check ? CoverServices().check(*owner, place) : 2;
    // The cells are marked before Release, which wipes the position they are found by. Codes 0 and
    // 1 leave the place as it is.
    if (code == 2) {
        if (CoverServices().markDirtyAt)
            CoverServices().markDirtyAt(place.position);
        Release();
    }
    return code;
}

// Works once per load, as it clears the pending mark itself. Unlike Occupy it sends no message.
void eCover::ResumeLoaded()
{
    if (!owner || !pending)
        return;
    // The saved placement and look stand as they were: only the
    // reservation, which the scene does not keep, is taken again (facing
    // the wall anew would move a soldier the unsaved game leaves still).
    place.occupant = 0;
    place.Reserve(*owner);
    pending = false;
}

void eCover::Face(bool towardWall)
{
    if (!owner || place.cover_class == 0)
        return;
    const Vector3 position(place.position.x, place.position.y, 0.0f);
    // Without a wall there is no direction to derive, so only the position is passed on.
    if (!place.has_wall) {
        owner->SetTransform(&position, nullptr);
        return;
    }
    // The facing is the wall's direction turned by a quarter. For d = (1, 0) toward gives (0, 1)
    // and away gives (0, -1), so the order of the wall's two ends decides which side counts as
    // toward.
    const Vector2 d = Cover::UnitDirection(Vector2::Subtract(place.wall_end, place.wall_begin));
    const Vector3 facing = towardWall ? Vector3(-d.y, d.x, 0.0f) : Vector3(d.y, -d.x, 0.0f);
    owner->SetTransform(&position, &facing);
}

void eCover::ApplyLook()
{
    if (!owner)
        return;
    if (place.cover_class == Cover::ClassVertical || place.cover_class == Cover::ClassHorizontal) {
        // Away from the wall is the default. The two lying types face it, and snipe cover faces it
        // unless he is down already. Terrain cover does not reach this step, so its owner is not
        // moved.
        bool toward = false;
        if (place.type == Cover::TypeSquatLie || place.type == Cover::TypeOpenLie)
            toward = true;
        else if (place.type == Cover::TypeSnipeCover)
            toward = !StateHas(*owner, eTag("down"));
        Face(toward);
    }
    const int mode = DefaultLookMode();
    // If he already stands in the default look it is recorded at once. Otherwise the machine is
    // asked, except for a place that holds the pose, where the look stays as it was.
    if (StateHas(*owner, Cover::LookModeTag(mode))) {
        look = mode;
        return;
    }
    if (!place.hold_pose)
        AskLookSwitch(*owner, mode);
}

void eCover::SwitchLook(int mode)
{
    if (!owner)
        return;
    requested_look = mode;
    if (StateHas(*owner, Cover::LookModeTag(mode)))
        look = mode;
    else
        AskLookSwitch(*owner, mode);
}

// An actor without a machine gives false: having nobody to ask does not count as a refusal.
bool eCover::LookRefused(int mode) const
{
    return owner && owner->HasFsm() && owner->GetFsm().Refuses(Cover::LookModeTag(mode));
}

void eCover::SetLookFromTag(const eTag& tag)
{
    // Mode 0 means the tag names no look of this place, and the current look is kept.
    if (const int mode = LookModeFromTag(tag))
        look = mode;
}

// The same tag means different modes in different places: "squat" is 9 for the first type of the
// table below, 10 for the second and 14 for the third. Names must match exactly, case included.
int eCover::LookModeFromTag(const eTag& tag) const
{
    struct eTest
    {
        const char* tag;
        int mode;
    };
    const std::string& name = tag.Str();
    if (place.cover_class == Cover::ClassVertical) {
        static const eTest tests[] = {{"peep-left-in", 2},  {"peep-right-in", 5}, {"look-left-in", 3},
                                      {"look-right-in", 6}, {"look-sleft-in", 4}, {"look-sright-in", 7},
                                      {"look-out", 1}};
        for (const eTest& test : tests)
            if (name == test.tag)
                return test.mode;
        return 0;
    }
    if (place.cover_class == 0)
        return 0;
    // Row 0 belongs to TypeSnipeCover and the rows follow the type numbers up to TypeTerrainLie. A
    // type added in that range needs its row at the same position; the test below keeps others
    // from indexing the table.
    static const std::vector<eTest> byType[] = {
        {{"snipe", 8}, {"squat", 9}},
        {{"squat", 10}, {"squat-hide", 11}},
        {{"up", 13}, {"squat", 14}, {"down", 12}, {"snipe", 8}},
        {{"squat", 14}, {"down", 12}, {"snipe", 8}},
        {{"down", 12}, {"snipe", 8}},
        {{"up", 15}, {"squat", 14}, {"down", 12}, {"snipe", 8}},
        {{"squat", 16}, {"up", 15}, {"down", 12}, {"snipe", 8}},
        {{"down", 17}, {"squat", 16}, {"up", 15}, {"snipe", 8}},
        {{"down", 18}, {"squat", 16}, {"up", 15}, {"snipe", 8}},
    };
    if (place.type < Cover::TypeSnipeCover || place.type > Cover::TypeTerrainLie)
        return 0;
    for (const eTest& test : byType[place.type - Cover::TypeSnipeCover])
        if (name == test.tag)
            return test.mode;
    return 0;
}

// The first fitting mode wins, so the table's order is the order of preference. Type 3 tests bit 1
// << 3 = 8 of a mode's types. A match at index 0 looks the same as no match.
int eCover::FindLookMode(uint32_t flags) const
{
    for (int i = 0; i < Cover::kLookModeCount; ++i) {
        const Cover::eLookMode& mode = Cover::GetLookMode(i);
        if ((mode.types & (1u << (place.type & 31))) && (mode.flags & flags))
            return i;
    }
    return 0;
}

int eCover::FindLookModeToward(const Vector2& point, uint32_t flags) const
{
    const uint32_t side = place.SideFlags(point);
    for (int i = 0; i < Cover::kLookModeCount; ++i) {
        const Cover::eLookMode& mode = Cover::GetLookMode(i);
        // The mode must share a bit with the point's side and a bit with the wanted flags, though
        // not the same one. A point with no side flags therefore finds nothing.
        if ((mode.types & (1u << (place.type & 31))) && (mode.flags & side) && (mode.flags & flags))
            return i;
    }
    return 0;
}

int eCover::DefaultLookMode() const
{
    if (place.cover_class == Cover::ClassVertical)
        return 1;
    // Looking over the front is preferred, and hiding is the fallback for types that have no such
    // mode. The result can still be 0.
    const int over = FindLookMode(Cover::LookOverFront);
    return over ? over : FindLookMode(Cover::LookHiding);
}

int eCover::LookModeFor(const Vector2& point) const
{
    uint32_t side = place.SideFlags(point);
    // A point past an end of the wall asks for a peep round that end; the left end wins if both
    // flags are set.
    if (side & Cover::LookLeftEnd)
        side = Cover::LookPeepLeft;
    else if (side & Cover::LookRightEnd)
        side = Cover::LookPeepRight;
    else if (side == 0)
        return 0;
    // The current look already serves one of the wanted sides, so 0 here means no change is
    // needed.
    if (side & Cover::LookModeFlags(look))
        return 0;
    return FindLookMode(side);
}

bool eCover::IsProtectedFrom(const Vector3& point) const
{
    // The place has to shield from the point first. Then his posture decides: a wall protects
    // while his look is not an exposed one, terrain only while he is down.
    if (!place.IsProtectedFrom(point))
        return false;
    if (place.has_wall)
        return !Cover::LookModeExposed(look);
    if (place.cover_class == Cover::ClassTerrain)
        return owner && StateHas(*owner, eTag("down"));
    return false;
}

bool eCover::AllowsFreeFire() const
{
    // Out of cover he may fire freely; in cover his look must be one to the open side or over the
    // front.
    return place.cover_class == 0 || (Cover::LookModeFlags(look) & (Cover::LookOpenSide | Cover::LookOverFront));
}

// ---- saved form

void eCover::Save(eSDLWriter& writer, int)
{
    // The order of the fields is the one ReadSector expects: position, the two looks, then the
    // inner blocks. The keyword list is popped again at the end.
    writer.PushKeywords(g_keywords);
    writer.OpenBlock(KwSector);
    // Exact: a loaded soldier stands on the place to the bit.
    writer.WriteFloatExact(place.position.x);
    writer.WriteFloatExact(place.position.y);
    writer.WriteInteger(look);
    writer.WriteInteger(requested_look);
    writer.OpenBlock(KwType);
    writer.WriteString(Cover::TypeName(place.type));
    writer.Apply(eSDLWriter::BlockEnd);
    if (place.has_wall) {
        writer.OpenBlock(KwWall);
        writer.WriteFloatExact(place.wall_begin.x);
        writer.WriteFloatExact(place.wall_begin.y);
        writer.WriteFloatExact(place.wall_end.x);
        writer.WriteFloatExact(place.wall_end.y);
        writer.Apply(eSDLWriter::BlockEnd);
        writer.OpenBlock(KwRow);
        writer.WriteInteger(place.row);
        writer.Apply(eSDLWriter::BlockEnd);
    }
    if (place.slot.entity != -1) {
        writer.OpenBlock(KwLink);
        writer.Apply(eSDLWriter::Hex);
        // Going through 16 unsigned bits keeps a negative id from being widened: -2 is written as
        // FFFE, inside the range the reader accepts.
        writer.WriteInteger(int32_t(uint16_t(place.slot.entity)));
        writer.Apply(eSDLWriter::BlockEnd);
    }
    writer.Apply(eSDLWriter::BlockEndLine);
    writer.PopKeywords();
}

void eCover::ReadSector(eSDLReader& reader)
{
    place.position.x = reader.ReadFloat();
    place.position.y = reader.ReadFloat();
    // The look modes (older saves have none and start from the default).
    if (reader.Peek(SDL::kNumber)) {
        int64_t modes[2] = {0, 0};
        // A look is used as a table index, so each number is checked against the table's size
        // before it is stored.
        for (int64_t& mode : modes)
            if (!reader.ReadIntegerIn(0, Cover::kLookModeCount - 1, mode))
                reader.RaiseError(kSource, __LINE__, (Core::format("cover look mode %1% is out of range") % mode).str());
        look = int(modes[0]);
        requested_look = int(modes[1]);
    }
    // The inner blocks are optional and may come in any order. One that does not start with a
    // keyword gets -1 and ends in the error case.
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        const int32_t id = reader.Peek(SDL::kKeyword) ? reader.ReadKeyword() : -1;
        switch (id) {
        case KwWall:
            place.has_wall = true;
            place.wall_begin.x = reader.ReadFloat();
            place.wall_begin.y = reader.ReadFloat();
            place.wall_end.x = reader.ReadFloat();
            place.wall_end.y = reader.ReadFloat();
            break;
        case KwRow: place.row = reader.ReadInteger(); break;
        case KwType:
            place.SetType(Cover::TypeFromName(reader.ReadString().c_str()));
            // The type block is what makes a read place pending; Save writes it for every place.
            pending = true;
            break;
        case KwLink: {
            // Cut to 16 bits, a bad id would name some other entity.
            int64_t number = 0;
            if (!reader.ReadIntegerIn(0, 0xFFFF, number))
                reader.RaiseError(kSource, __LINE__,
                                  (Core::format("cover link %1% is not an entity id") % number).str());
            uint16_t entity = uint16_t(number);
            Scene::RemapEntityId(entity);
            place.slot.entity = int16_t(entity);
            break;
        }
        default: reader.RaiseError(kSource, __LINE__, "unexpected token");
        }
        reader.ReadBlockEnd();
    }
}

void eCover::LoadBlock(int phase, eSDLReader& reader)
{
    if (phase < 0) {
        eResource::LoadBlock(phase, reader);
        return;
    }
    int32_t id = -1;
    {
        // The scope ends before the base class is called below, so the base reads with its own
        // keywords.
        const eSDLKeywordScope scope(reader, g_keywords);
        if (reader.Peek(SDL::kKeyword)) {
            id = reader.ReadKeyword();
            if (id == KwSector) {
                ReadSector(reader);
                return;
            }
            if (id < KwCover || id > KwLink) {
                // A keyword of another list is put back, so that the base class can read it
                // itself.
                reader.UngetToken();
                id = -1;
            } else {
                reader.RaiseError(kSource, __LINE__, "unexpected token");
            }
        }
    }
    eResource::LoadBlock(phase, reader);
}

} // namespace Actor
