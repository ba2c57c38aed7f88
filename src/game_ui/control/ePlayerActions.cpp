/*
 * Builds and searches the registry of player actions, loads their descriptions, and picks which
 * action a click on a target stands for. A load drops the old registry, creates the built-ins,
 * then reads each ".set" file into an existing or new action; a block's first word passes from the
 * derived kind down to the base until one knows it. PickAction asks CanPerform in a fixed order,
 * and Perform turns the chosen action into Start calls on units. An action's index is its position
 * in the registry, so numbering and registry must be reset together. The generation counter tells
 * holders to look again.
 */
#include "game_ui/control/ePlayerActions.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "data/eSDLKeyword.h"
#include "data/eSDLLexer.h"
#include "data/eSDLReader.h"
#include "game_ui/control/eCommandUnits.h"
#include "gui/eGUICursor.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "platform/system/eFileSystem.h"
#include "render/sprites/eSprite.h"
#include "scene/eScenePlayers.h"
#include "units/actor/eActor.h"
#include "units/actor/eSquad.h"
#include "units/eBrain.h"
#include "units/inventory/eInventoryBox.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/inventory/eStuff.h"

#include <algorithm>

namespace Interface::Action {

namespace {

constexpr const char* kSource = "eInterfaceActionCustom";

// The registry's reference to each action, in creation order.
std::vector<eGeneric*>& Registry()
{
    // Position i holds the action whose GetIndex() is i; FindActionByIndex relies on it, so
    // entries must not be sorted or erased singly.
    static std::vector<eGeneric*> registry;
    return registry;
}
// Counts in step with the registry's size during a load; LoadActionsOnce sets it back to 0 right
// after emptying the registry.
size_t g_nextIndex = 0;
// Starts at 1 while an eFollowingRef starts at 0, so a default-made one counts as out of date at
// its first read.
uint32_t g_generation = 1;
// The file being read, for the index error.
std::string g_loadingFile;

// The result is a lower-case path with forward slashes: "Sub\Hand" becomes
// "/interface/cursor/sub/hand". An empty name gives null without touching the loader.
eSprite* MakeCursor(const std::string& name)
{
    if (name.empty())
        return nullptr;
    std::string path = "/interface/cursor/" + name;
    std::replace(path.begin(), path.end(), '\\', '/');
    // The parameter is unsigned char because std::tolower is undefined for negative values, which
    // a plain char may hold for non-ASCII letters.
    std::transform(path.begin(), path.end(), path.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return GUI::LoadSprite(path);
}

// The thing in the right hand must carry all the wanted tags; an empty hand fails.
bool HoldsItems(const eActor* unit, const eTags& items)
{
    const eStuff* stuff = Inventory::GetRightHandStuff(unit);
    return stuff && stuff->nameTags.ContainsAll(items);
}

bool IsSquadLeader(const eActor* unit)
{
    return unit && unit->GetBrain() && unit->GetBrain()->IsSquadLeader();
}

// The words of an action's description and their registered numbers.
enum eKeyword : int32_t {
    // The numbers run on from 332 in the order of kGenericWords, up to 346 for KwAbleDrag, since
    // GenericKeywords numbers word i as KwFx + i. A new word goes at the same place in both lists.
    KwFx = 332,
    KwCursor,
    KwButton,
    KwItem,
    KwItemInBox,
    KwRequireSelect,
    KwNotifySelect,
    KwNotifyDoubleClick,
    KwShowCount,
    KwAimEntities,
    KwAimCreatureOnly,
    KwAimRayTrace,
    KwAimStickToEnemy,
    KwDoubleClickAction,
    KwAbleDrag,
    // The squad words lie outside 332 to 346: ReadWordOf tells the kinds apart by number range, so
    // ranges must not overlap.
    KwApplyToAll = 101,
    KwAbleVehicle = 102,
};
constexpr const char* kGenericWords[] = {"Fx",          "Cursor",           "Button",       "Item",
                                         "item_in_box", "RequireSelect",    "NotifySelect", "NotifyDoubleClick",
                                         "ShowCount",   "AimEntities",      "AimCreatureOnly", "AimRayTrace",
                                         "AimStickToEnemy", "DoubleClickAction", "AbleDrag"};
eSDLKeyword* g_genericKeywords = nullptr;
// One node for each word, in static storage, because the list is linked through the nodes
// themselves.
eSDLKeyword g_genericNodes[std::size(kGenericWords)];
eSDLKeyword* g_squadKeywords = nullptr;
eSDLKeyword g_squadNodes[2];

// The block word read and not yet taken: the lexer it was read from and
// where that lexer stood after it. Only while the lexer still stands there
// is it the current token (a serial is never reused on a thread).
struct ePendingWord
{
    uint64_t serial = 0;
    // Null means that no word is pending, whatever the serial says.
    const char* cursor = nullptr;
    bool identifier = false;
    int32_t id = 0;
};
thread_local ePendingWord t_pendingWord;

bool IsPending(const eSDLLexer& lexer)
{
    // Both must match: the serial rules out another lexer, and the cursor rules out the same lexer
    // after it has read on.
    return t_pendingWord.cursor && lexer.Serial() == t_pendingWord.serial && lexer.Cursor() == t_pendingWord.cursor;
}

// A string when the next token is one (read once, not looked at first);
// else the token is left unread and out kept.
bool ReadStringIfAny(eSDLReader& reader, std::string& out)
{
    // Is() has already read the token, so a mismatch must be put back or the caller's next read
    // would skip it.
    if (!reader.Is(SDL::kString)) {
        reader.UngetToken();
        return false;
    }
    out.assign(reader.CurrentLexer().Text().view());
    return true;
}

// The block's first word as one of the kind's numbers [first, last], or
// 0 (the word is left for the next kind then).
int32_t ReadWordOf(eSDLReader& reader, int32_t first, int32_t last)
{
    // An unknown word or a token that is no identifier has number 0, below both ranges, so one
    // test refuses these and other kinds' words alike. A refused word stays pending.
    const int32_t id = BlockWord(reader).id;
    if (id < first || id > last)
        return 0;
    TakeBlockWord();
    return id;
}

// The kinds' words in one list, the most derived kind's first (their
// names differ, so the order decides nothing). Their own lists are made
// on first use and never change; this copy of them is made once.
eSDLKeyword* g_blockWords = nullptr;
// The generic and squad words use 17 of the 32 places, which leaves 15 for the custom kind's
// words.
eSDLKeyword g_blockWordNodes[32];

const eSDLKeyword* BlockWords()
{
    if (!g_blockWords) {
        size_t used = 0;
        for (const eSDLKeyword* list : {CustomKeywords(), ActionSquadKeywords(), GenericKeywords()})
            for (const eSDLKeyword* node = list; node; node = node->Next()) {
                // A word left out would silently reach the resource base instead.
                if (used == std::size(g_blockWordNodes))
                    Core::RaiseFatalErrorFormat(kSource, __LINE__,
                                                Core::format("More action block words than the %1% the list holds") %
                                                    std::size(g_blockWordNodes));
                // A node has a single link to the next one, so a word needs a second node to stand
                // in this list too.
                eSDLKeyword::Register(g_blockWordNodes[used++], g_blockWords, node->Name(), node->Id());
            }
    }
    return g_blockWords;
}

} // namespace

// Reads a token only when none is pending; otherwise it answers from the record. Kinds may
// therefore ask in turn without moving the lexer, as long as nobody reads in between.
eBlockWord BlockWord(eSDLReader& reader)
{
    if (!IsPending(reader.CurrentLexer())) {
        const bool identifier = reader.Is(SDL::kIdentifier);
        // Asked for after the read, so that the cursor recorded below is the place just behind the
        // word.
        const eSDLLexer& lexer = reader.CurrentLexer();
        int32_t id = 0;
        if (identifier) {
            const std::string_view text = lexer.Text().view();
            id = eSDLKeyword::FindId(BlockWords(), text.data(), text.size());
        }
        // A token that is no identifier is recorded as well, otherwise the next kind to ask would
        // read a further token.
        t_pendingWord = ePendingWord{lexer.Serial(), lexer.Cursor(), identifier, id};
    }
    eBlockWord word;
    word.identifier = t_pendingWord.identifier;
    word.id = t_pendingWord.id;
    // The record keeps no text; it is taken again from the lexer, which still stands on this word.
    if (word.identifier)
        word.text = reader.CurrentLexer().Text().view();
    return word;
}

void TakeBlockWord()
{
    // Forgetting the record without ungetting the token is what consumes the word: the next
    // BlockWord call reads a new one.
    t_pendingWord = ePendingWord{};
}

void ReturnBlockWord(eSDLReader& reader)
{
    // With nothing pending there is nothing to give back; ungetting here would return a token some
    // kind has already used.
    if (!IsPending(reader.CurrentLexer()))
        return;
    // Cleared because the base reads the same word again and the lexer then stands at the same
    // cursor, where an old record would pass for a pending word.
    t_pendingWord = ePendingWord{};
    reader.UngetToken();
}

const eSDLKeyword* GenericKeywords()
{
    if (!g_genericKeywords)
        for (size_t i = 0; i < std::size(kGenericWords); ++i)
            eSDLKeyword::Register(g_genericNodes[i], g_genericKeywords, kGenericWords[i], KwFx + int32_t(i));
    return g_genericKeywords;
}

const eSDLKeyword* ActionSquadKeywords()
{
    if (!g_squadKeywords) {
        eSDLKeyword::Register(g_squadNodes[0], g_squadKeywords, "apply_to_all", KwApplyToAll);
        eSDLKeyword::Register(g_squadNodes[1], g_squadKeywords, "able_vehicle", KwAbleVehicle);
    }
    return g_squadKeywords;
}

void RegisterActionKeywords()
{
    // The joint list of BlockWords is not made here but at the first block read.
    GenericKeywords();
    ActionSquadKeywords();
}

void ReleaseActionKeywords()
{
    eSDLKeyword::Release(g_genericKeywords);
    eSDLKeyword::Release(g_squadKeywords);
    eSDLKeyword::Release(g_blockWords);
}

eControllerView& ControllerView()
{
    // Both function pointers are null until a controller installs them; PickAction tests each
    // before calling it.
    static eControllerView view;
    return view;
}

// ---- eGeneric

eGeneric::eGeneric()
{
    // Tested before counting, so 255 is the last number given out and the cast below cannot wrap
    // to an index in use.
    if (g_nextIndex >= kMaximumActions)
        Core::RaiseFatalErrorFormat(kSource, __LINE__,
                                    Core::format("Too many player actions: \"%1%\" would be the 257th; commands carry at most 256")
                                        % (g_loadingFile.empty() ? std::string("(built-in)") : g_loadingFile));
    m_index = uint8_t(g_nextIndex++);
    // The class allocation's reference is the registry's.
    Registry().push_back(this);
}

eGeneric::~eGeneric()
{
    // The action owns one reference to each sprite it has loaded; GetCursor lends the pointer
    // without adding another.
    if (m_cursorSprite)
        m_cursorSprite->Release();
    if (m_secondCursorSprite)
        m_secondCursorSprite->Release();
}

void eGeneric::LoadBlock(int phase, eSDLReader& reader)
{
    // A negative phase consumes no token at all.
    if (phase < 0)
        return;
    // A block that starts with no word of the list (or none at all) is the resource's.
    switch (ReadWordOf(reader, KwFx, KwAbleDrag)) {
    case KwFx:
        m_fx = reader.ReadString();
        break;
    case KwCursor:
        // With no string after the word, the action's own name serves: a bare Cursor in
        // "examine.set" gives "examine". The name must therefore be set before Load.
        if (!ReadStringIfAny(reader, m_cursor)) {
            m_cursor = m_name.Str();
        } else {
            // A second string is looked for only after a first; if it is missing, the token goes
            // back and the second cursor stays as it was.
            ReadStringIfAny(reader, m_secondCursor);
        }
        break;
    case KwButton:
        if (!ReadStringIfAny(reader, m_button))
            m_button = m_name.Str();
        break;
    case KwItem: {
        std::vector<std::string> strings;
        std::string keyword;
        // An identifier may stand before the strings; ReadBody gets it by pointer, or null when
        // there is none.
        const bool clear = reader.Peek(SDL::kIdentifier);
        if (clear)
            keyword = reader.ReadIdentifier();
        std::string text;
        // Ends at the first token that is no string, which is left for the next reader.
        while (ReadStringIfAny(reader, text))
            strings.push_back(text);
        m_items.ReadBody(clear ? &keyword : nullptr, strings);
        break;
    }
    case KwItemInBox:
        // The flag is on from the start (kInitialFlags), so this word is what frees IsUsableBy
        // from looking at the right hand.
        SetFlag(FlagItemInHand, false);
        break;
    case KwRequireSelect:
        SetFlag(FlagRequireSelect, true);
        break;
    case KwNotifySelect:
        SetFlag(FlagNotifySelect, true);
        break;
    case KwNotifyDoubleClick:
        SetFlag(FlagNotifyDoubleClick, true);
        break;
    case KwShowCount:
        SetFlag(FlagShowCount, true);
        break;
    case KwAimEntities:
        SetFlag(FlagAimEntities, true);
        break;
    case KwAimCreatureOnly:
        // The aim flags have their own byte because the eight values of eFlag already fill
        // m_flags.
        m_aimFlags |= AimCreatureOnly;
        break;
    case KwAimRayTrace:
        m_aimFlags |= AimRayTrace;
        break;
    case KwAimStickToEnemy:
        m_aimFlags |= AimStickToEnemy;
        break;
    case KwDoubleClickAction:
        m_aimFlags |= AimDoubleClickAction;
        break;
    case KwAbleDrag:
        m_aimFlags |= AimAbleDrag;
        break;
    default:
        // The word must go back before the base runs, as eResource reads the block from its first
        // word itself.
        ReturnBlockWord(reader);
        eResource::LoadBlock(phase, reader);
        break;
    }
}

// The base accepts nothing, so PickAction's pass over the registry skips a kind that does not
// override this.
bool eGeneric::AcceptsTarget(const eTarget&) const
{
    return false;
}

// The hand is checked only for an action that lists items and still has FlagItemInHand; after that
// the kind's own IsAvailableFor decides.
bool eGeneric::IsUsableBy(eActor* unit) const
{
    if (HasFlag(FlagItemInHand) && !m_items.IsEmpty() && !HoldsItems(unit, m_items))
        return false;
    return IsAvailableFor(unit);
}

bool eGeneric::IsAvailableFor(eActor*) const
{
    return true;
}

bool eGeneric::CanPerform(uint8_t, eActor*, const eTarget&) const
{
    return false;
}

void eGeneric::Start(eActor*, const eTarget&, int32_t, int32_t) {}

void eGeneric::Perform(const std::vector<eActor*>& units, const eTarget& target, uint8_t modifiers)
{
    // The two values differ in bit 4, which is left out when shift is held or the action carries
    // FlagNeverInterrupt. eActionSquad::Perform uses the same pair for its single unit but looks
    // at shift alone.
    const int32_t mode = (HasFlag(FlagNeverInterrupt) || (modifiers & ModShift)) ? 1 : 5;
    for (eActor* unit : units) {
        eActor::OrderMode placement;
        placement.flags = mode;
        // A group gets a random delay drawn per unit; a lone unit keeps the default one.
        if (units.size() >= 2)
            placement.SetRandomDelay();
        Start(unit, target, placement.flags, placement.delay);
    }
}

void eGeneric::PerformInstant(const std::vector<eActor*>&) {}

void eGeneric::PerformOnDoubleClick(const std::vector<eActor*>&) {}

int32_t eGeneric::GetCount(const std::vector<eActor*>&) const
{
    return 0;
}

void eGeneric::FillPreview(ePreview& preview, const std::vector<eActor*>& units, const eTarget& target,
                           uint8_t) const
{
    // GetCount is virtual, so a squad action shows as many points as it has items; the base's 0
    // means all points.
    preview.count = GetCount(units);
    Vector3 d = target.anchor.GetSecondPoint() - target.anchor.GetPoint();
    Vector3::Normalize(d);
    // The heading in radians from the anchor's first point to its second, between -pi and pi: a
    // second point straight along +y gives atan2(1, 0), about 1.57.
    preview.angle = std::atan2(d.y, d.x);
}

// Sprites load at first use and stay with the action until it is destroyed. State 1 without a
// second cursor name falls back to the first cursor.
eSprite* eGeneric::GetCursor(int state)
{
    if (state == 1 && !m_secondCursor.empty()) {
        if (!m_secondCursorSprite)
            m_secondCursorSprite = MakeCursor(m_secondCursor);
        return m_secondCursorSprite;
    }
    if (!m_cursorSprite)
        m_cursorSprite = MakeCursor(m_cursor);
    return m_cursorSprite;
}

// ---- eActionSquad

void eActionSquad::LoadBlock(int phase, eSDLReader& reader)
{
    // The squad words count in phase 0 only. A match returns at once; otherwise the word is still
    // pending when eGeneric asks for it.
    if (phase == 0) {
        switch (ReadWordOf(reader, KwApplyToAll, KwAbleVehicle)) {
        case KwApplyToAll:
            applyToAll = 1;
            return;
        case KwAbleVehicle:
            ableVehicle = 1;
            return;
        default:
            break;
        }
    }
    eGeneric::LoadBlock(phase, reader);
}

bool eActionSquad::IsAble(eActor* unit) const
{
    if (!unit)
        return false;
    // For a vehicle this line decides alone once ableVehicle is set; it must belong to a player,
    // be active and not be linked. Without the flag it has to pass IsFreeHuman like anyone else.
    if (ableVehicle && HasTag(*unit, "vehicle"))
        return unit->GetPlayer() != Scene::kNoPlayer && !static_cast<const eEntity*>(unit)->HasFlag(eEntity::FlagInactive) && !unit->IsLinked();
    return eActor::IsFreeHuman(unit);
}

// Unlike IsUsableBy, which looks at the hand, this searches the unit's whole box; one matching
// item is enough. An action without items needs only an able unit.
bool eActionSquad::IsUnitAble(eActor* unit) const
{
    if (!IsAble(unit))
        return false;
    if (m_items.IsEmpty())
        return true;
    const Inventory::eBox* box = Inventory::GetBox(unit);
    if (!box)
        return false;
    for (const Inventory::eItem* item : box->Items())
        if (item && item->GetStuff() && item->GetStuff()->IsSelectedBy(m_items))
            return true;
    return false;
}

// Kinds override this to mark units that NearestAbleUnit should choose only when no other is able.
bool eActionSquad::IsFallbackUnit(eActor*) const
{
    return false;
}

// Adds up amounts, not entries: matching stacks of 3 and 2 count as 5. An action without items
// counts 0 even for an able unit.
int32_t eActionSquad::CountItems(eActor* unit) const
{
    if (m_items.IsEmpty() || !IsAble(unit))
        return 0;
    const Inventory::eBox* box = Inventory::GetBox(unit);
    int32_t count = 0;
    if (box)
        for (const Inventory::eItem* item : box->Items())
            if (item && item->GetStuff() && item->GetStuff()->IsSelectedBy(m_items))
                count += item->GetAmount();
    return count;
}

bool eActionSquad::IsAvailableFor(eActor* unit) const
{
    if (!unit)
        return false;
    if (IsUnitAble(unit))
        return true;
    // A leader also answers for the squad: one able member makes the action available though the
    // leader cannot do it.
    if (IsSquadLeader(unit))
        if (Actor::eSquad* squad = Actor::eSquad::OfActor(*unit))
            for (const Actor::eSquad::eMember& member : squad->members)
                if (IsUnitAble(member.actor))
                    return true;
    return false;
}

bool eActionSquad::CanPerform(uint8_t, eActor* unit, const eTarget&) const
{
    return IsAvailableFor(unit);
}

int32_t eActionSquad::GetCount(const std::vector<eActor*>& units) const
{
    int32_t count = 0;
    for (eActor* unit : ExpandToSquad(units))
        count += CountItems(unit);
    return count;
}

// Null has two meanings here: no unit is able, or more than one is.
eActor* eActionSquad::SoleAbleUnit(const std::vector<eActor*>& units) const
{
    eActor* sole = nullptr;
    for (eActor* unit : ExpandToSquad(units))
        if (IsUnitAble(unit)) {
            if (sole)
                return nullptr;
            sole = unit;
        }
    return sole;
}

eActor* eActionSquad::NearestAbleUnit(const std::vector<eActor*>& units, const Vector3& point,
                                      const eEntity* excluded) const
{
    // Slot 0 is for ordinary units, slot 1 for fallback units, each with its own nearest.
    eActor* best[2] = {nullptr, nullptr};
    float distance[2] = {1e38f, 1e38f};
    for (eActor* unit : ExpandToSquad(units)) {
        if (unit == excluded || !IsUnitAble(unit))
            continue;
        const int group = IsFallbackUnit(unit) ? 1 : 0;
        const float d = (unit->GetPosition() - point).LengthSq();
        // Distances are squared, which keeps their order and saves the root. The strict comparison
        // keeps the earlier unit on a tie.
        if (d < distance[group]) {
            distance[group] = d;
            best[group] = unit;
        }
    }
    // Any ordinary unit beats a fallback one: at 10 units away (100 squared) it is still chosen
    // over a fallback at 2 (4 squared).
    return best[0] ? best[0] : best[1];
}

void eActionSquad::Perform(const std::vector<eActor*>& units, const eTarget& target, uint8_t modifiers)
{
    if (applyToAll) {
        eGeneric::Perform(ExpandToSquad(units), target, modifiers);
        return;
    }
    // The target's own actor is excluded, so that a unit is not sent to act on itself. When nobody
    // is able, nothing starts.
    if (eActor* unit = NearestAbleUnit(units, target.anchor.GetPoint(), target.anchor.GetActor()))
        Start(unit, target, (modifiers & ModShift) ? 1 : 5, 0);
}

// ---- references

uint32_t RegistryGeneration()
{
    return g_generation;
}

void eActionRef::Reset(eGeneric* action)
{
    // The new action is counted before the old one is let go: resetting to the same action with a
    // count of 1 would otherwise destroy it.
    if (action)
        action->AddRef();
    if (m_action)
        m_action->Release();
    m_action = action;
}

eGeneric* eFollowingRef::Get() const
{
    if (m_generation != g_generation) {
        m_generation = g_generation;
        // The held reference keeps the old action alive, so its name can still be read. If no
        // action has that name now, the hold becomes empty and later loads cannot refill it, the
        // name being gone with it.
        if (m_ref)
            m_ref = FindAction(m_ref->GetName());
    }
    return m_ref.Get();
}

// ---- the registry

eGeneric* CreateBuiltIn(size_t index);

void ReleaseActions()
{
    ++g_generation;
    std::vector<eGeneric*> registry;
    // The registry is emptied before the first Release, so a destructor that looks an action up
    // finds none that is on its way out. Actions held elsewhere live on but can no longer be
    // found.
    registry.swap(Registry());
    for (eGeneric* action : registry)
        action->Release();
    // The next load fills a list as long again: its room is handed back.
    registry.clear();
    // The room goes back only if nothing was registered during the releases; a swap would lose
    // such an entry.
    if (Registry().empty())
        Registry().swap(registry);
}

namespace {

// Can run twice in one load, so it starts from an empty registry each time; its static lists carry
// over only room and names already interned.
void LoadActionsOnce()
{
    ReleaseActions();
    g_nextIndex = 0;
    g_loadingFile.clear();
    // The built-ins' names, interned once: every load names them alike.
    static const std::vector<eTag> builtInNames = [] {
        std::vector<eTag> tags;
        for (size_t i = 0; i < kBuiltInActions; ++i)
            tags.emplace_back(BuiltInActionNames()[i]);
        return tags;
    }();
    static const eTag accelerateName("accelerate"), examineName("examine"), collectName("collect");
    for (size_t i = 0; i < kBuiltInActions; ++i) {
        // The constructor registers the action and gives it index i, hence the fixed order. The
        // name follows separately and is needed before the look-ups below.
        eGeneric* action = CreateBuiltIn(i);
        action->SetName(builtInNames[i]);
    }
    if (eGeneric* accelerate = FindAction(accelerateName))
        accelerate->SetFlag(FlagNeverInterrupt, true);
    // FlagSingleUnit makes PickAction ask these once, with the active unit, instead of once for
    // each selected unit.
    for (const eTag* single : {&examineName, &collectName})
        if (eGeneric* action = FindAction(*single))
            action->SetFlag(FlagSingleUnit, true);

    // Keys are the repository's normalised names under the resource root.
    const std::string prefix = IO::RepositoryKey("/interface/action");
    const std::string& root = IO::GetResourceRootFolder();
    // The names' strings are kept from the last load for their room, each
    // with its action's name: a file named as at the same place last time
    // is not interned again.
    static std::vector<std::string> files;
    // Runs parallel to files. Both may be longer than this load needs; only the first count places
    // are current.
    static std::vector<eTag> fileNames;
    // Each file's entry, read straight from it: no second look-up of the name.
    static std::vector<IO::eStorage*> entries;
    entries.clear();
    size_t count = 0;
    std::string stem;
    // Entries are held from here on.
    const uint64_t changes = IO::Repository::ChangeCount();
    // The map is ordered byte-wise: the keys of the prefix lie together.
    const IO::Repository::NameMap& names = IO::Repository::GetNameMap();
    for (auto it = names.lower_bound(prefix); it != names.end() && it->first.compare(0, prefix.size(), prefix) == 0;
         ++it) {
        const std::string& key = it->first;
        // More than four characters leaves at least one before ".set" and keeps the subtraction
        // from wrapping.
        if (key.size() > 4 && key.compare(key.size() - 4, 4, ".set") == 0) {
            if (count == files.size()) {
                files.emplace_back();
                fileNames.emplace_back();
            }
            std::string& file = files[count];
            // The length of the key behind the root. With a root of "data/",
            // "data/interface/action/throw.set" has 31 characters, so tail is 26 and the file
            // name, with its leading slash, has 27.
            const size_t tail = key.size() - root.size();
            if (file.size() != tail + 1 || file.compare(1, tail, key, root.size(), tail) != 0) {
                file.assign(1, '/');
                file.append(key, root.size());
                const size_t slash = file.rfind('/');
                // The 5 is the slash plus ".set": for "/interface/action/throw.set" the slash is
                // at 17, and 27 - 17 - 5 leaves the five letters of "throw".
                stem.assign(file, slash + 1, file.size() - slash - 5);
                fileNames[count] = eTag(stem);
            }
            ++count;
            entries.push_back(it->second.get());
        }
    }
    // The registry's names side by side, in its order, for the files' look-ups
    // (the actions hold the entries while they are listed).
    static std::vector<const eTag::Entry*> made;
    made.clear();
    for (const eGeneric* action : Registry())
        made.push_back(action->GetName().GetEntry());
    // One reader for the pass: its set-up and room serve every file.
    eSDLReader reader(eSDLRun{"action"});
    for (size_t i = 0; i < count; ++i) {
        const std::string& file = files[i];
        const eTag& name = fileNames[i];
        // Set before an action is made, so that the constructor's index error can name this file.
        g_loadingFile = file;
        eGeneric* action = nullptr;
        // Equal sizes show that the side list still matches the registry place by place. If
        // loading a file registered something else, positions no longer agree and the slower
        // search by name takes over.
        if (made.size() == Registry().size()) {
            const auto found = std::find(made.begin(), made.end(), name.GetEntry());
            if (found != made.end())
                action = Registry()[size_t(found - made.begin())];
        } else {
            action = FindAction(name);
        }
        if (!action) {
            // The constructor puts the action into the registry, so the side list must grow by one
            // as well. The name is set before Load because Cursor and Button may fall back on it.
            action = new eCustom();
            action->SetName(name);
            made.push_back(name.GetEntry());
        }
        // Loading a file leaves the repository as it is; should one change
        // it all the same, the entries held may be gone and names are looked up.
        if (IO::Repository::ChangeCount() == changes)
            reader.Next(*entries[i], file);
        else
            reader.Next(file);
        // Two files with the same stem load into one action, the later on top of the earlier.
        action->Load(reader);
        reader.EndFile();
    }
    g_loadingFile.clear();
    // Holders that looked an action up while the files loaded look again.
    ++g_generation;
}

} // namespace

// Tries a quick pass with errors trapped, then repeats it by full paths if it failed or the folder
// was replaced. Each pass begins by releasing everything, so a half-built registry does not
// survive into the second.
void LoadActions()
{
    bool again = false;
    {
        // The files share one folder: each open walks one name.
        Platform::eFolderReads reads;
        try {
            // A bad file may be one the swapped folder's handle still gave:
            // the error is the full paths' pass's to report.
            const Core::eFatalErrorTrap trap;
            LoadActionsOnce();
        } catch (const Core::eTrappedError&) {
            again = true;
        }
        // Asked inside the block, while the object that watches the folder still exists.
        again = again || reads.Replaced();
    }
    // The folder was swapped under the pass (or the pass failed): some files
    // may have come from the old one, so the pass is made again by full paths.
    if (again) {
        Platform::eFullPathReads byPath;
        // No trap is active here, so an error that is really in a file is reported this time.
        LoadActionsOnce();
    }
}

// Searches in creation order and returns the first match, so a built-in comes before a custom
// action; null when there is none.
eGeneric* FindAction(const eTag& name)
{
    for (eGeneric* action : Registry())
        if (action->GetName() == name)
            return action;
    return nullptr;
}

eGeneric* FindAction(const char* name)
{
    return FindAction(eTag(name));
}

eGeneric* FindActionByIndex(uint8_t index)
{
    return index < Registry().size() ? Registry()[index] : nullptr;
}

// Goes by the button, which comes from the description, not by the action's name.
eGeneric* FindUseAction()
{
    for (eGeneric* action : Registry())
        if (action->GetButton() == "use")
            return action;
    return nullptr;
}

size_t ActionCount()
{
    return Registry().size();
}

eGeneric* ActionAt(size_t index)
{
    return index < Registry().size() ? Registry()[index] : nullptr;
}

// Adds to the list without clearing it and skips what is already there, so it can be called for
// several units in turn.
void CollectActions(std::vector<eGeneric*>& list, eActor* unit)
{
    auto add = [&list](eGeneric* action) {
        if (std::find(list.begin(), list.end(), action) == list.end())
            list.push_back(action);
    };
    // For a unit that is not on the player's side only "emit" can be offered.
    if (!eActor::IsPlayerSide(unit)) {
        if (eGeneric* emit = FindAction("emit"))
            if (emit->IsUsableBy(unit))
                add(emit);
        return;
    }
    static const eTag kUse("use");
    for (eGeneric* action : Registry())
        if (action->GetName() != kUse && action->IsUsableBy(unit))
            add(action);
}

// Only a leader selected alone stands for the squad; two or more units come back as they are. The
// leader is in the result only as an eligible member, and the result can be empty.
std::vector<eActor*> ExpandToSquad(const std::vector<eActor*>& units)
{
    if (units.size() != 1 || !IsSquadLeader(units.front()))
        return units;
    std::vector<eActor*> members;
    if (Actor::eSquad* squad = Actor::eSquad::OfActor(*units.front()))
        for (const Actor::eSquad::eMember& member : squad->members)
            if (Actor::eSquad::IsEligibleMember(member.actor))
                members.push_back(member.actor);
    return members;
}

// The order of the tests is the priority: the first action that can be performed wins, so moving a
// test changes what a click does.
eGeneric* PickAction(const eTarget& target, const std::vector<eGeneric*>& candidates, bool noTargetActions)
{
    const uint8_t player = Scene::GetCurrentPlayer();
    eActor* active = ControllerView().activeEntity ? ControllerView().activeEntity() : nullptr;
    auto candidate = [&candidates](eGeneric* action) {
        return action && std::find(candidates.begin(), candidates.end(), action) != candidates.end();
    };
    // Null unless the action is registered, among the candidates and able to act on this target.
    auto test = [&](const char* name) -> eGeneric* {
        eGeneric* action = FindAction(name);
        return candidate(action) && action->CanPerform(player, active, target) ? action : nullptr;
    };
    eGeneric* move = FindAction("move");
    eGeneric* cover = FindAction("cover");
    eGeneric* none = FindAction("none");
    const bool onEntity = target.anchor.GetKind() == eAnchor::KindEntity && target.anchor.GetEntity();
    if (!onEntity) {
        // Either of move and cover as a candidate lets the other be chosen too. With move offered,
        // cover is tried first, so a spot that gives cover wins over plain walking.
        if (candidate(move)) {
            if (cover && cover->CanPerform(player, active, target))
                return cover;
            if (move->CanPerform(player, active, target))
                return move;
        }
        if (candidate(cover) && move && move->CanPerform(player, active, target))
            return move;
        if (eGeneric* found = test("none"))
            return found;
        if (eGeneric* found = test("emit"))
            return found;
    }
    // Actions that use items come next, in the candidates' order, unless they carry
    // FlagRequireSelect.
    for (eGeneric* action : candidates)
        if (!action->HasFlag(FlagRequireSelect) && !action->GetItems().IsEmpty() &&
            action->CanPerform(player, active, target))
            return action;
    if (onEntity && !noTargetActions && ControllerView().selection) {
        const std::vector<eEntity*> selection = ControllerView().selection();
        // Goes through the whole registry, not the candidates: an action that accepts this target
        // may be picked although it was not offered.
        if (!selection.empty())
            for (eGeneric* action : Registry()) {
                if (!action->AcceptsTarget(target))
                    continue;
                if (action->HasFlag(FlagSingleUnit)) {
                    if (action->CanPerform(player, active, target))
                        return action;
                    continue;
                }
                for (eEntity* entry : selection)
                    if (action->CanPerform(player, eActor::Cast(entry), target))
                        return action;
            }
    }
    // Worked out early because two places below use it, with examine, collect and the
    // friendly-target test between them.
    eGeneric* attack = test("attack");
    if (eGeneric* found = test("select"))
        return found;
    eActor* targetActor = eActor::Cast(target.anchor.GetActor());
    // An enemy vehicle is attacked before examine and collect are considered; for other targets
    // those two come before attack.
    if (attack && targetActor && HasTag(*targetActor, "vehicle") &&
        Scene::GetPlayerRelation(targetActor->GetPlayer(), player) == Scene::RelationEnemy)
        return attack;
    if (eGeneric* found = test("examine"))
        return found;
    if (eGeneric* found = test("collect"))
        return found;
    // On a target of the player's own or an allied side, "none" is returned before attack is
    // reached. Both the mask player and the real one are compared for the own side, but only the
    // mask player for an ally.
    if (candidate(none) && targetActor && targetActor->GetPlayer() != Scene::kNoPlayer) {
        const uint8_t second = targetActor->GetMaskPlayer();
        if (player == second || player == targetActor->GetPlayer() ||
            Scene::GetPlayerRelation(second, player) == Scene::RelationAlly)
            return none;
    }
    if (attack)
        return attack;
    if (eGeneric* found = test("attack_melee"))
        return found;
    if (eGeneric* found = test("drop"))
        return found;
    if (eGeneric* found = test("move"))
        return found;
    // Returned without asking whether it is a candidate, so the answer is null only if "none" is
    // not registered.
    return none;
}

bool RunsAtOnce(int index)
{
    // The range is tested before the cast, which would otherwise turn 256 into index 0 and -1 into
    // 255.
    eGeneric* action = index >= 0 && index < 256 ? FindActionByIndex(uint8_t(index)) : nullptr;
    if (!action)
        return false;
    static const eTag kSelect("select"), kDisable("disable"), kReinforce("reinforce");
    return action->GetName() == kSelect || action->GetName() == kDisable || action->GetName() == kReinforce;
}

} // namespace Interface::Action
