/*
 * Reads the blocks that describe how an item is prepared and thrown, and keeps the records of
 * actor states. RegisterPartKeywords has to run before blocks are read, because each LoadBlock
 * matches a block's first word against its own list and leaves an unmatched block to eResource.
 * State records are filled from files, looked up by name and moved aside on retirement without
 * changing address. Cursor sprites come from a replaceable loader, and the special holds a
 * reference to its own.
 */
#include "units/inventory/eStuffParts.h"

#include "core/eFormat.h"
#include "data/eSDLKeyword.h"
#include "data/eSDLKeywordScope.h"
#include "data/eSDLReader.h"
#include "io/eResourceName.h"
#include "render/sprites/eSprite.h"

#include <algorithm>
#include <list>

namespace Stuff {

namespace {

// Data is written in metres, degrees and metres per second and converted once, while loading. The
// speed factor is 20 units per metre divided by 1000 ms.
constexpr float kUnitsPerMetre = 20.0f;
constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kMetresPerSecondToUnitsPerMs = 0.02f;

enum eSpecialKeyword : int32_t {
    // Order must match kSpecialNames: registration computes each value from the index, so "Mode"
    // at index 2 gets 91. No value may be 0, which PeekOwnKeyword uses for "no word of ours".
    KW_PrepareTime = 89,
    KW_PrepareCursor,
    KW_Mode,
    KW_Aim,
    KW_Detonate,
};
enum eThrowKeyword : int32_t { KW_Range = 26, KW_StartAngle, KW_ConstantSpeed, KW_Spreading };

const char* const kSpecialNames[] = {"PrepareTime", "PrepareCursor", "Mode", "Aim", "Detonate"};
const char* const kThrowNames[] = {"Range", "StartAngle", "ConstantSpeed", "Spreading"};

eSDLKeyword* g_specialKeywords = nullptr;
eSDLKeyword* g_throwKeywords = nullptr;
eSDLKeyword g_specialNodes[std::size(kSpecialNames)];
eSDLKeyword g_throwNodes[std::size(kThrowNames)];

// Stable nodes: kinds keep pointers to the records.
std::list<eFsmState>& States()
{
    static std::list<eFsmState> states;
    return states;
}

// Records of an earlier load: kept, never found.
std::list<eFsmState>& Retired()
{
    static std::list<eFsmState> retired;
    return retired;
}

eSprite* LoadCursorHere(const std::string& path)
{
    // Held while the picture is read: a fatal error there may unwind.
    eRefPtr<eSprite> sprite = eRefPtr<eSprite>::Adopt(new eSprite());
    sprite->Load(path, eSprite::kInterfaceKind, eSprite::FlagCursorSurface | eSprite::FlagRealTime);
    return sprite.Detach();
}

eCursorLoader g_cursorLoader = nullptr;

// The keyword of a block of the list, or 0 (nothing read) when the block
// starts with anything else.
int32_t PeekOwnKeyword(eSDLReader& reader, eSDLKeywordList list)
{
    // The scope ends with this function, so a caller that wants a second word from the same list
    // must call again, as "Mode" does.
    eSDLKeywordScope scope(reader, list);
    return reader.Peek(SDL::kKeyword) ? reader.ReadKeyword() : 0;
}

} // namespace

const eSDLKeyword* ThrowableKeywords()
{
    return g_throwKeywords;
}

void RegisterPartKeywords()
{
    for (size_t i = 0; i < std::size(kSpecialNames); ++i)
        eSDLKeyword::Register(g_specialNodes[i], g_specialKeywords, kSpecialNames[i], KW_PrepareTime + int32_t(i));
    for (size_t i = 0; i < std::size(kThrowNames); ++i)
        eSDLKeyword::Register(g_throwNodes[i], g_throwKeywords, kThrowNames[i], KW_Range + int32_t(i));
}

void ReleasePartKeywords()
{
    eSDLKeyword::Release(g_specialKeywords);
    eSDLKeyword::Release(g_throwKeywords);
}

// ---- state records

bool eFsmState::IsHandOnly() const
{
    return name == eTag("hand-only");
}

const eFsmState& eFsmState::Empty()
{
    static const eFsmState empty;
    return empty;
}

void LoadFsmState(const std::string& path)
{
    eSDLReader reader(path, "state");
    // The inner split takes the file name, the outer one drops the extension:
    // "/set/stuff/rifle.fsm" gives "rifle".
    const eTag name(IO::SplitPath(IO::SplitPath(path, IO::SPLIT_FILE_NAME), IO::SPLIT_WITHOUT_EXTENSION));
    eFsmState* record = nullptr;
    for (eFsmState& state : States())
        if (state.name == name)
            record = &state;
    // A known record is filled in place, so pointers to it stay good and fields the new file
    // leaves out keep their earlier tags. Retired records are not searched, so after a retirement
    // the same name gets a new node.
    if (!record) {
        States().emplace_back();
        record = &States().back();
        record->name = name;
    }
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        const std::string word = reader.ReadIdentifier(true);
        eTag* field = word == "forpick"      ? &record->pick
                      : word == "formount"   ? &record->mount
                      : word == "forunmount" ? &record->unmount
                      : word == "forhold"    ? &record->hold
                      : word == "forthrow"   ? &record->throwing
                                             : nullptr;
        // Null stands for an unknown word. RaiseError must not return here, since the next
        // statement writes through the pointer.
        if (!field)
            reader.RaiseError("eStuffFsmState", __LINE__, "unexpected token");
        *field = eTag(reader.ReadString());
        reader.ReadBlockEnd();
    }
}

const eFsmState* FindFsmState(const eTag& name)
{
    for (const eFsmState& state : States())
        if (state.name == name)
            return &state;
    return nullptr;
}

void ResetFsmStates()
{
    // Destroys the retired records too, so pointers kept from earlier loads die as well.
    States().clear();
    Retired().clear();
}

void RetireFsmStates()
{
    // Splicing relinks the nodes without copying them: addresses survive, and States() is left
    // empty for the next load.
    Retired().splice(Retired().end(), States());
}

void SetCursorLoader(eCursorLoader loader)
{
    g_cursorLoader = loader;
}

eSprite* LoadCursorSprite(const std::string& path)
{
    return g_cursorLoader ? g_cursorLoader(path) : LoadCursorHere(path);
}

// ---- special

eSpecial::~eSpecial()
{
    // The cursor is a plain pointer holding a counted reference, so it has to be given back by
    // hand.
    SetCursor(nullptr);
}

void eSpecial::SetCursor(eSprite* cursor)
{
    eRefPtr<eSprite>::Assign(m_cursor, cursor);
}

void eSpecial::LoadBlock(int phase, eSDLReader& reader)
{
    if (phase != 0) {
        eResource::LoadBlock(phase, reader);
        return;
    }
    // A matched keyword is consumed here. With 0 nothing was read, so the base class sees the
    // block from its start.
    const int32_t keyword = PeekOwnKeyword(reader, g_specialKeywords);
    switch (keyword) {
    case KW_PrepareTime:
        prepareTime = reader.ReadFloat();
        break;
    case KW_PrepareCursor: {
        const std::string given = reader.ReadString();
        // The text names a file below the cursor folder, nothing above it.
        if (!IO::IsInsideFolder(given))
            reader.RaiseError("eStuffSpecial", __LINE__,
                              (Core::format("cursor path \"%1%\" leaves \"/interface/cursor/\"") % given).str());
        // Checked as given, before the folder is put in front, so the error quotes the data's own
        // text. "hand/grab.tga" ends up as "/interface/cursor/hand/grab.tga".
        std::string path = given;
        IO::NormalizePath(path);
        path = "/interface/cursor/" + path;
        // The local pointer owns the loader's reference and drops it at the end of the case;
        // SetCursor takes the one that lasts. A null from the loader clears any earlier cursor.
        eRefPtr<eSprite> sprite = eRefPtr<eSprite>::Adopt(g_cursorLoader ? g_cursorLoader(path) : LoadCursorHere(path));
        if (sprite)
            sprite->RemoveFlags(eSprite::FlagRealTime);
        SetCursor(sprite.Get());
        break;
    }
    case KW_Mode: {
        // The mode's value is a word of the same list. "Aim" or "Detonate" at the start of a block
        // is also recognised, but falls to the default case and is an error.
        const int32_t word = PeekOwnKeyword(reader, g_specialKeywords);
        if (word == KW_Aim)
            mode = ModeAim;
        else if (word == KW_Detonate)
            mode = ModeDetonate;
        else
            reader.RaiseError("eStuffSpecial", __LINE__, "unexpected token");
        break;
    }
    case 0:
        eResource::LoadBlock(phase, reader);
        break;
    default:
        reader.RaiseError("eStuffSpecial", __LINE__, "unexpected token");
    }
}

const eSDLKeyword* eSpecial::Keywords()
{
    return g_specialKeywords;
}

eResource* eSpecial::CopyFrom(const eResource& source, int flags)
{
    eResource::CopyFrom(source, flags);
    // A source of another type copies only the base part, and copying from itself changes nothing
    // here.
    if (const auto* from = dynamic_cast<const eSpecial*>(&source); from && from != this) {
        mode = from->mode;
        prepareTime = from->prepareTime;
        SetCursor(from->m_cursor);
    }
    return this;
}

// ---- throw

void eThrowable::LoadBlock(int phase, eSDLReader& reader)
{
    if (phase != 0) {
        eResource::LoadBlock(phase, reader);
        return;
    }
    switch (PeekOwnKeyword(reader, g_throwKeywords)) {
    case KW_Range:
        range = reader.ReadFloat() * kUnitsPerMetre;
        break;
    case KW_StartAngle:
        // Clamped in degrees before converting: 5 becomes 10 degrees, stored as about 0.175
        // radians.
        startAngle = std::clamp(reader.ReadFloat(), 10.0f, 80.0f) * kDegreesToRadians;
        break;
    case KW_ConstantSpeed:
        // 10 m/s is stored as 0.2 units per millisecond.
        constantSpeed = reader.ReadFloat() * kMetresPerSecondToUnitsPerMs;
        break;
    case KW_Spreading:
        // The radius is optional and stands before the nested blocks, so it must be read first. A
        // 2 gives 40 units; without a number the present radius stays.
        if (reader.Peek(SDL::kNumber))
            spread.spreadRadius = reader.ReadFloat() * kUnitsPerMetre;
        spread.LoadBlocks(reader);
        break;
    case 0:
        eResource::LoadBlock(phase, reader);
        break;
    default:
        reader.RaiseError("eStuffThrowable", __LINE__, "unexpected token");
    }
}

eResource* eThrowable::CopyFrom(const eResource& source, int flags)
{
    eResource::CopyFrom(source, flags);
    if (const auto* from = dynamic_cast<const eThrowable*>(&source); from && from != this) {
        range = from->range;
        constantSpeed = from->constantSpeed;
        startAngle = from->startAngle;
        spread = from->spread;
    }
    return this;
}

} // namespace Stuff
