#include "units/inventory/eStuff.h"
#include "units/inventory/eStuffViews.h"

#include "units/damage/eArmorHit.h"
#include "units/damage/eBlastwave.h"
#include "units/damage/eFireEffect.h"

#include "core/eAnsiCase.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "data/eSDLKeyword.h"
#include "data/eSDLKeywordScope.h"
#include "data/eSDLReader.h"
#include "data/eSDLText.h"
#include "data/eText.h"
#include "entity/interaction/eDamageEffectDesc.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "render/sprites/eSprite.h"
#include "units/damage/eDamageEffects.h"
#include "units/weapons/eStuffKinds.h"
#include "units/weapons/eStuffWeapon.h"

#include <algorithm>
#include <set>
#include <utility>

namespace {

// The values run on from 153 in the order of kKeywordNames, so "Mass" is 154 and
// "PossibleDamageRadius" 176. Zero must stay unused: the loaders take it to mean that no keyword
// came next.
enum eKeyword : int32_t {
    KW_Tag = 153,
    KW_Mass,
    KW_Desc,
    KW_Entity,
    KW_Inventory,
    KW_LinkBone,
    KW_HandleBone,
    KW_NoView,
    KW_Angles,
    KW_Distance,
    KW_Size,
    KW_Weight,
    KW_Block,
    KW_Fsm,
    KW_Filling,
    KW_FillingVisible,
    KW_Preloaded,
    KW_Empty,
    KW_Standart,
    KW_Special,
    KW_Throw,
    KW_Damage,
    KW_Add,
    KW_PossibleDamageRadius,
};
const char* const kKeywordNames[] = {"Tag",     "Mass",       "Desc",     "Entity",   "Inventory",     "link_bone",
                                     "handle_bone", "NoView", "Angles",   "Distance", "Size",          "Weight",
                                     "Block",   "Fsm",        "Filling",  "FillingVisible", "Preloaded", "Empty",
                                     "Standart", "Special",   "Throw",    "Damage",   "Add",           "PossibleDamageRadius"};
// Compares only the number of names with the enum's range (24 each). The order has to be kept by
// hand, since a name's position alone decides its value.
static_assert(std::size(kKeywordNames) == KW_PossibleDamageRadius - KW_Tag + 1);

// Head of the keyword list, null until RegisterStuffModule links the nodes below into it. The
// nodes are static, so the list needs no allocation.
eSDLKeyword* g_keywords = nullptr;
eSDLKeyword g_nodes[std::size(kKeywordNames)];

// Scales the radius read from a file: a PossibleDamageRadius of 2.5 is stored as 50.
constexpr float kUnitsPerMetre = 20.0f;
// "from" chains deeper than this are refused (each link is one file open).
constexpr size_t kMaxPatternDepth = 64;

struct eTypeRegistration
{
    std::string word; // lower case
    Stuff::eCreator creator;
};

// A file LoadAll has found, with the words of its name, so that LoadStuff can recognise a "from"
// pattern before that file has been read.
struct ePending
{
    eTags words;
    std::string path;
};

// The registry positions of the kinds whose name holds a word, in order.
struct ePostings
{
    eTag word; // keeps the entry the map is keyed by
    // Positions are in rising order because kinds are only appended. FindStuffMatching relies on
    // this to return the earliest registered match.
    std::vector<uint32_t> kinds;
};

// Name word -> its postings: open addressing on the interned entry's
// address, a power-of-two table kept at most half full.
class eWordIndex
{
public:
    // Probes from the key's home slot until it meets the key or a free slot. The loop ends because
    // the table is at most half full. The empty table must be answered first: its shift is still
    // 64, which is undefined for a 64-bit value.
    const ePostings* Find(const eTag::Entry* key) const
    {
        if (m_slots.empty())
            return nullptr;
        for (size_t slot = Home(key);; slot = (slot + 1) & m_mask) {
            if (m_slots[slot].key == key)
                return &m_postings[m_slots[slot].postings];
            if (!m_slots[slot].key)
                return nullptr;
        }
    }
    // Finds the word's postings or adds an empty entry. The reference holds only until another
    // word is added, since that may move the vector.
    ePostings& At(const eTag& word)
    {
        // Checked before probing, because growing moves the slots. With 64 slots the 32nd word
        // still fits (32 * 2 = 64), and the call after that doubles the table to 128.
        if ((m_postings.size() + 1) * 2 > m_slots.size())
            Grow();
        const eTag::Entry* key = word.GetEntry();
        size_t slot = Home(key);
        for (; m_slots[slot].key; slot = (slot + 1) & m_mask)
            if (m_slots[slot].key == key)
                return m_postings[m_slots[slot].postings];
        m_slots[slot] = {key, uint32_t(m_postings.size())};
        m_postings.push_back({word, {}});
        return m_postings.back();
    }
    void Clear()
    {
        m_slots.clear();
        m_postings.clear();
        m_mask = 0;
        m_shift = 64;
    }

private:
    struct eSlot
    {
        const eTag::Entry* key = nullptr;
        uint32_t postings = 0;
    };
    // The multiplication spreads the address over the high bits, and the shift keeps just enough
    // of them for a slot number: 58 for 64 slots, giving 0 to 63.
    size_t Home(const eTag::Entry* key) const
    {
        return size_t((uint64_t(reinterpret_cast<uintptr_t>(key)) * 0x9E3779B97F4A7C15ull) >> m_shift);
    }
    // Doubles the table and places the words again. The postings keep their positions and only the
    // slots are rebuilt. Each word has one entry there, so a free slot can be taken without
    // comparing keys.
    void Grow()
    {
        const size_t size = m_slots.empty() ? 64 : m_slots.size() * 2;
        m_slots.assign(size, eSlot());
        m_mask = size - 1;
        m_shift = 64;
        // Leaves 64 minus the base-2 logarithm of the size: 64 slots take six steps and give 58.
        // The size must remain a power of two for this and for the mask.
        for (size_t bits = size; bits > 1; bits >>= 1)
            --m_shift;
        for (uint32_t i = 0; i < m_postings.size(); ++i) {
            size_t slot = Home(m_postings[i].word.GetEntry());
            while (m_slots[slot].key)
                slot = (slot + 1) & m_mask;
            m_slots[slot] = {m_postings[i].word.GetEntry(), i};
        }
    }

    std::vector<eSlot> m_slots;
    std::vector<ePostings> m_postings;
    size_t m_mask = 0;
    int m_shift = 64;
};

// The index stores positions in kinds, so a kind can't be removed or moved on its own. UnloadAll
// empties both together.
struct eRegistry
{
    std::vector<eStuff*> kinds;
    eWordIndex index;
    std::vector<eTypeRegistration> types;
    std::vector<ePending> pending;
    // The files being loaded, outermost first ("from" chains).
    std::vector<std::string> loading;
    // Unknown names already reported while no "dummy_checker" exists.
    std::set<std::string> missed;
    // The "dummy_checker" copies standing in for unknown names, in order.
    std::vector<eStuff*> standIns;
    // The next number for the eStuff constructor. Each constructed kind takes one, registered or
    // not, so registered kinds may have gaps between their numbers.
    int32_t serial = 0;
};

// Built on the first call, so an eStuff constructor that runs early still finds a serial counter.
eRegistry& Registry()
{
    static eRegistry registry;
    return registry;
}

const eTag& PatternWord()
{
    static const eTag word("pattern");
    return word;
}

const eTags& DummyWords()
{
    static const eTags words = [] {
        eTags tags;
        tags.Insert(eTag("dummy_checker"));
        return tags;
    }();
    return words;
}

// The subset tests of the lookup, inline: the sets hold a handful of words.
bool Holds(const eTags& words, const eTag::Entry* word)
{
    for (const eTag& held : words)
        if (held.GetEntry() == word)
            return true;
    return false;
}

// True for an empty query, which is why FindStuffMatching turns an empty query away before it gets
// here.
bool HoldsAll(const eTags& words, const eTags& query)
{
    for (const eTag& word : query)
        if (!Holds(words, word.GetEntry()))
            return false;
    return true;
}

// The kind goes last; its name words index it.
void Add(eStuff* kind)
{
    eRegistry& registry = Registry();
    // Taken before the push, so it is the index the new kind is about to get.
    const uint32_t position = uint32_t(registry.kinds.size());
    registry.kinds.push_back(kind);
    for (const eTag& word : kind->nameTags) {
        registry.index.At(word).kinds.push_back(position);
    }
}

// Takes a reference for the registry, because LoadStuff still holds its own and drops it on
// return. Register, by contrast, takes over the caller's reference.
void Append(eStuff* kind)
{
    kind->AddRef();
    Add(kind);
}

// Builds the path shown in a cycle error: files {a, b} with last "c" give "a -> b -> c".
std::string Chain(const std::vector<std::string>& files, const std::string& last)
{
    std::string text;
    for (const std::string& file : files)
        text += file + " -> ";
    return text + last;
}

} // namespace

// ---- the kind

eStuff::eStuff() : serial(Registry().serial++) {}

// Defined here because the damages are held by unique_ptr and the header only declares their type,
// while deleting them needs the full type.
eStuff::~eStuff() = default;

// Tests allTags, so words from a "Tag" block select a kind just as its name words do.
bool eStuff::IsSelectedBy(const eTags& selector) const
{
    return !selector.IsEmpty() && allTags.ContainsAll(selector);
}

bool eStuff::IsPattern() const
{
    return nameTags.Contains(PatternWord());
}

bool eStuff::IsStackable() const
{
    static const eTag word("stackable");
    return allTags.Contains(word);
}

// "ammo" is tested first, so a kind tagged both ways counts as ammo. GetDescription uses the
// result as part of its text key.
const char* eStuff::GetKindName() const
{
    static const eTag ammo("ammo"), weapon("weapon");
    if (allTags.Contains(ammo))
        return "ammo";
    if (allTags.Contains(weapon))
        return "weapon";
    return "stuff";
}

// Removes the words from a copy, leaving nameTags as indexed: {9mm, ammo} gives "9mm".
std::string eStuff::GetDescriptionName() const
{
    static const eTag hidden[] = {eTag("grenade"), eTag("pattern"), eTag("ammo"), eTag("weapon")};
    eTags words = nameTags;
    for (const eTag& word : hidden)
        words.Remove(word);
    return words.Join(' ');
}

// Until the first call, description holds the text key from "Desc", or nothing. An empty one gets
// a key built from the kind, such as "desc/ammo/9mm". The text then replaces the key in the same
// string, and the flag keeps that text from being looked up as a key later.
const char* eStuff::GetDescription()
{
    if (!descriptionCached) {
        descriptionCached = 1;
        const std::string key =
            description.empty() ? "desc/" + std::string(GetKindName()) + "/" + GetDescriptionName() : description;
        description = Lang::GetText(key.c_str());
    }
    return description.c_str();
}

// A radius above zero set by the file wins. Otherwise the widest damage effect decides, and a kind
// without damages gives 0.
float eStuff::GetPossibleDamageRadius() const
{
    if (possibleDamageRadius > 0.0f)
        return possibleDamageRadius;
    float widest = 0.0f;
    for (const std::unique_ptr<Damage::eEffectDesc>& desc : damages)
        widest = std::max(widest, desc->GetRadius());
    return widest;
}

// Reads one nested block per value until something other than a block follows. A block that
// doesn't open with a keyword leaves 0 and ends in the default error.
void eStuff::LoadInventory(eSDLReader& reader)
{
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        eSDLKeywordScope scope(reader, g_keywords);
        const int32_t keyword = reader.Peek(SDL::kKeyword) ? reader.ReadKeyword() : 0;
        switch (keyword) {
        case KW_LinkBone:
            inventory.linkBone = eTag(reader.ReadString());
            break;
        case KW_HandleBone:
            inventory.handleBone = eTag(reader.ReadString());
            break;
        case KW_NoView:
            inventory.noView = 1;
            break;
        case KW_Size: {
            // Cells are 8-bit and the grid box lays items out by them.
            const int32_t width = reader.ReadInteger();
            const int32_t height = reader.ReadInteger();
            // Checked on the full integers, before narrowing: a width of 300 would otherwise be
            // stored as 44.
            if (width < 1 || width > 127 || height < 1 || height > 127)
                reader.RaiseError("eStuff", __LINE__,
                                  (Core::format("inventory size %1% x %2% outside 1..127") % width % height).str());
            inventory.width = int8_t(width);
            inventory.height = int8_t(height);
            break;
        }
        case KW_Weight: {
            const float weight = reader.ReadFloat();
            // The grid box divides by it.
            if (!(weight > 0.0f))
                reader.RaiseError("eStuff", __LINE__,
                                  (Core::format("inventory weight %1% must be above 0") % weight).str());
            inventory.weight = weight;
            break;
        }
        case KW_Block:
            inventory.block = reader.ReadInteger();
            break;
        case KW_Fsm: {
            const std::string name = reader.ReadString();
            const Stuff::eFsmState* state = Stuff::FindFsmState(eTag(name));
            if (!state)
                reader.RaiseError("eStuff", __LINE__, (Core::format("Unknown fsm state \"%1%\"") % name).str());
            inventory.fsm = state;
            break;
        }
        default:
            reader.RaiseError("eStuff", __LINE__, "unexpected token");
        }
        reader.ReadBlockEnd();
    }
}

// A damage replaces the first held one of the same kind, in its place, so a file can override what
// its pattern gave it. With "Add" in front it is appended, and the kind then carries both.
void eStuff::LoadDamage(eSDLReader& reader)
{
    bool add = false;
    {
        eSDLKeywordScope scope(reader, g_keywords);
        if (reader.Peek(SDL::kKeyword, KW_Add)) {
            reader.ReadKeyword();
            add = true;
        }
    }
    std::unique_ptr<Damage::eEffectDesc> desc(Damage::ReadEffectDesc(reader));
    if (!add)
        for (std::unique_ptr<Damage::eEffectDesc>& held : damages)
            if (held->Kind() == desc->Kind()) {
                held = std::move(desc);
                return;
            }
    damages.push_back(std::move(desc));
}

// Phase 0 reads this class's own keywords and hands blocks without one to the base. PhaseEnd
// finishes and registers the kind, and other phases go straight to the base.
void eStuff::LoadBlock(int phase, eSDLReader& reader)
{
    if (phase == PhaseEnd) {
        eResource::LoadBlock(phase, reader);
        // Rebuilt from nameTags before Append, because a kind can be found as soon as it is
        // registered and must be complete by then.
        allTags = nameTags;
        allTags.AddAll(extraTags);
        Append(this);
        return;
    }
    if (phase != 0) {
        eResource::LoadBlock(phase, reader);
        return;
    }
    int32_t keyword = 0;
    {
        eSDLKeywordScope scope(reader, g_keywords);
        keyword = reader.Peek(SDL::kKeyword) ? reader.ReadKeyword() : 0;
    }
    switch (keyword) {
    case 0:
        eResource::LoadBlock(phase, reader);
        break;
    case KW_Tag:
        extraTags.Read(reader);
        break;
    case KW_Mass:
        mass = reader.ReadFloat();
        break;
    case KW_Desc:
        description = reader.ReadString();
        break;
    case KW_Entity:
        entityName = SDL::NormalisePath(reader.ReadString());
        break;
    case KW_Inventory:
        LoadInventory(reader);
        break;
    case KW_Filling:
        // Only the words are kept here. The kind they name is looked up when an item is filled, so
        // its file may load later than this one. A missing number means an amount of 1.
        filling.Parse(reader.ReadString(), ' ');
        fillingAmount = reader.Peek(SDL::kNumber) ? reader.ReadInteger() : 1;
        break;
    case KW_FillingVisible:
        fillingBones = reader.ReadString();
        break;
    case KW_Preloaded:
        preloaded = 1;
        break;
    case KW_Special:
        // A kind copied from a pattern already has its own special, so the block changes the
        // inherited values instead of starting afresh. "Throw" below works the same way.
        if (!special)
            special = eRefPtr<Stuff::eSpecial>::Adopt(CreateSpecial());
        special->Load(reader);
        break;
    case KW_Throw:
        if (!throwable)
            throwable = eRefPtr<Stuff::eThrowable>::Adopt(new Stuff::eThrowable());
        throwable->Load(reader);
        break;
    case KW_Damage:
        LoadDamage(reader);
        break;
    case KW_PossibleDamageRadius:
        possibleDamageRadius = reader.ReadFloat() * kUnitsPerMetre;
        break;
    default:
        // The inventory's own words, "Empty", "Standart" and "Add" alone do
        // nothing here; the block's end is checked by the caller.
        break;
    }
}

// Gives this kind the source's data but not its name words, allTags, description or serial. A copy
// of a pattern therefore doesn't become a pattern itself: LoadStuff or FindStuff gives it its own
// name.
eResource* eStuff::CopyFrom(const eResource& source, int flags)
{
    eResource::CopyFrom(source, flags);
    const auto* from = dynamic_cast<const eStuff*>(&source);
    // A source that isn't an eStuff has nothing more to give. Copying onto itself has to stop
    // here, as the resets below would drop the parts before they were read.
    if (!from || from == this)
        return this;
    typeWord = from->typeWord;
    extraTags = from->extraTags;
    mass = from->mass;
    entityName = from->entityName;
    filling = from->filling;
    fillingAmount = from->fillingAmount;
    fillingBones = from->fillingBones;
    preloaded = from->preloaded;
    // Saved around the struct assignment, so a pattern's "NoView" is not passed on to the kinds
    // based on it.
    const uint8_t noView = inventory.noView;
    inventory = from->inventory;
    inventory.noView = noView;
    special.Reset();
    // Copied, not shared: a later "Special" block in the derived file must not alter the pattern's
    // part. The same holds for throwable.
    if (from->special)
        special = eRefPtr<Stuff::eSpecial>::Adopt(static_cast<Stuff::eSpecial*>(from->special->Acquire(AcquireCopy)));
    throwable.Reset();
    if (from->throwable)
        throwable =
            eRefPtr<Stuff::eThrowable>::Adopt(static_cast<Stuff::eThrowable*>(from->throwable->Acquire(AcquireCopy)));
    for (const std::unique_ptr<Damage::eEffectDesc>& desc : from->damages)
        if (Damage::eEffectDesc* copy = desc->Clone())
            damages.emplace_back(copy);
    possibleDamageRadius = from->possibleDamageRadius;
    filter = from->filter;
    return this;
}

// ---- the registry

namespace Stuff {

void RegisterType(const char* word, eCreator creator)
{
    std::string lower(word);
    Core::AnsiLowerInPlace(lower);
    // Changing the creator in place keeps the word's position and stops TypeWords from listing it
    // twice.
    for (eTypeRegistration& type : Registry().types)
        if (type.word == lower) {
            type.creator = creator;
            return;
        }
    Registry().types.push_back({lower, creator});
}

std::vector<std::string> TypeWords()
{
    std::vector<std::string> words;
    for (const eTypeRegistration& type : Registry().types)
        words.push_back(type.word);
    return words;
}

eStuff* CreateByType(const eTag& word, eSDLReader& reader)
{
    for (const eTypeRegistration& type : Registry().types)
        if (type.word == word.CStr()) {
            eStuff* kind = type.creator();
            // Runs before typeWord is assigned, so an override must not depend on that field.
            kind->OnCreated();
            kind->typeWord = word;
            return kind;
        }
    reader.RaiseError("eStuff", __LINE__, (Core::format("Unknown stuff type \"%1%\"") % word.CStr()).str());
}

// "/set/stuff/9mm.ammo" gives {9mm, ammo}. Empty pieces are skipped, so leading, doubled and
// trailing dots add no word.
eTags WordsOfFileName(const std::string& path)
{
    eTags words;
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t start = 0;
    while (start <= name.size()) {
        size_t dot = name.find('.', start);
        if (dot == std::string::npos)
            dot = name.size();
        if (dot > start)
            words.Insert(eTag(name.substr(start, dot - start)));
        start = dot + 1;
    }
    return words;
}

eStuff* LoadStuff(const eTags& words, const std::string& path)
{
    // Makes it harmless for LoadAll to reach a file that was already loaded as a pattern. It also
    // means a file "ammo" is not read once "9mm.ammo" is registered, because that kind holds all
    // its words.
    if (eStuff* known = FindStuffMatching(words, true))
        return known;
    eRegistry& registry = Registry();
    eSDLReader reader(path);
    reader.ReadBlockStart();
    const std::string first = reader.ReadIdentifier(true);
    eRefPtr<eStuff> kind;
    // The first word decides how the kind is made: "from" copies a pattern, while anything else is
    // a type word for CreateByType.
    if (first == "from") {
        const std::string patternText = reader.ReadString();
        eTags patternWords;
        patternWords.Parse(patternText, ' ');
        eStuff* pattern = FindStuffMatching(patternWords, true);
        if (!pattern && !patternWords.IsEmpty()) {
            // Reached only when no registered kind matches. The first pending file whose words
            // hold the whole pattern text is taken.
            for (const ePending& candidate : registry.pending) {
                if (!candidate.words.ContainsAll(patternWords))
                    continue;
                // The pattern is this file or one that waits for it: the chain
                // would never end.
                const bool inProgress = candidate.path == path || std::find(registry.loading.begin(), registry.loading.end(),
                                                                            candidate.path) != registry.loading.end();
                // The loading list has only the outer files, so the current path is compared
                // separately. If a is from b and b is from a, loading b finds a in the list and
                // reports "a -> b -> a".
                if (inProgress)
                    reader.RaiseError("eStuff", __LINE__,
                                      (Core::format("pattern \"%1%\" forms a cycle: %2%") % patternText %
                                       Chain(registry.loading, path + " -> " + candidate.path))
                                          .str());
                // The current file counts too, hence the + 1. Each level keeps its reader open
                // during the recursion, so at most 64 are open at once.
                if (registry.loading.size() + 1 >= kMaxPatternDepth)
                    reader.RaiseError("eStuff", __LINE__,
                                      (Core::format("pattern \"%1%\" nested deeper than %2% files") % patternText %
                                       int32_t(kMaxPatternDepth))
                                          .str());
                const ePending found = candidate;
                registry.loading.push_back(path);
                // Takes the path off again however this block is left, including when an error
                // unwinds out of the nested load.
                struct ePop
                {
                    std::vector<std::string>& list;
                    ~ePop() { list.pop_back(); }
                } pop{registry.loading};
                pattern = LoadStuff(found.words, found.path);
                break;
            }
        }
        if (!pattern)
            reader.RaiseError("eStuff", __LINE__, (Core::format("pattern not found \"%1%\"") % patternText).str());
        // The copy is a separate kind with its own reference, so what this file sets leaves the
        // pattern as it was.
        kind = eRefPtr<eStuff>::Adopt(static_cast<eStuff*>(pattern->Acquire(eResource::AcquireCopy)));
    } else {
        kind = eRefPtr<eStuff>::Adopt(CreateByType(eTag(first), reader));
    }
    const std::string presets = IO::SplitPath(path, IO::SPLIT_FOLDER) + ".presets";
    if (eSDLReader::FileExists(presets))
        reader.IncludeFile(presets);
    // Must come before Load, because PhaseEnd builds allTags from these words and indexes the kind
    // by them.
    kind->nameTags.AddAll(words);
    kind->Load(reader);
    reader.ReadBlockEnd();
    // The local reference ends here. The pointer stays valid through the one Append took for the
    // registry.
    return kind.Get();
}

void LoadAll()
{
    eRegistry& registry = Registry();
    const std::string folder = "/set/stuff/";
    // States come before the kinds, whose "Fsm" blocks look them up by name and fail on an unknown
    // one.
    for (IO::eFileFinder finder(folder, ".fsm"); finder.IsFound(); finder.Next())
        LoadFsmState(finder.GetName());
    // The whole folder is listed before anything is loaded, since a "from" may name a file that
    // comes later in the listing.
    for (IO::eFileFinder finder(folder, ""); finder.IsFound(); finder.Next()) {
        const std::string& name = finder.GetName();
        if (name.empty() || name.back() == '/')
            continue;
        const std::string file = IO::SplitPath(name, IO::SPLIT_FILE_NAME);
        if (file == ".presets" || IO::SplitPath(file, IO::SPLIT_EXTENSION) == ".fsm")
            continue;
        registry.pending.push_back({WordsOfFileName(name), name});
    }
    // Errors unwind through here: the list goes with them.
    struct eClear
    {
        eRegistry& registry;
        ~eClear()
        {
            registry.pending.clear();
            registry.loading.clear();
        }
    } clear{registry};
    for (size_t i = 0; i < registry.pending.size(); ++i) {
        const ePending pending = registry.pending[i];
        LoadStuff(pending.words, pending.path);
    }
    // Patterns are included, so a "dummy_checker" whose name also holds "pattern" will do. Without
    // one, loading still succeeds with a warning.
    if (!FindStuffMatching(DummyWords(), true))
        Core::LogWarning("eStuff", __LINE__,
                         "no \"dummy_checker\" item kind under \"/set/stuff/\": unknown item names give no item");
}

void UnloadAll()
{
    // The pictures name the kinds that go now.
    if (eViewManager* views = ViewManager())
        views->Clear();
    eRegistry& registry = Registry();
    std::vector<eStuff*> kinds;
    // The list and index are emptied before the releases, so code run by a kind's destructor can't
    // find a kind that is already gone.
    kinds.swap(registry.kinds);
    registry.index.Clear();
    for (eStuff* kind : kinds)
        kind->Release();
    registry.missed.clear();
    // These are plain pointers. Their references were among the kinds released above.
    registry.standIns.clear();
    registry.serial = 0;
    // Comes after the kinds, whose inventory data points to these states. The type words stay
    // registered, so LoadAll can run again.
    RetireFsmStates();
}

// Returns the earliest registered kind that holds every queried word, leaving out patterns unless
// the caller asks for them.
eStuff* FindStuffMatching(const eTags& query, bool patterns)
{
    if (query.IsEmpty())
        return nullptr;
    // Only kinds that hold the query's rarest word can match; its list keeps
    // registry order, so the first match is the registry's first.
    const eRegistry& registry = Registry();
    const std::vector<uint32_t>* candidates = nullptr;
    // Picks the shortest list: if "ammo" is in 40 kinds and "9mm" in 3, only those 3 are tested. A
    // word missing from the index rules out any match at once.
    for (const eTag& word : query) {
        const ePostings* found = registry.index.Find(word.GetEntry());
        if (!found)
            return nullptr;
        if (!candidates || found->kinds.size() < candidates->size())
            candidates = &found->kinds;
    }
    const eTag::Entry* pattern = patterns ? nullptr : PatternWord().GetEntry();
    for (const uint32_t position : *candidates) {
        eStuff* kind = registry.kinds[position];
        if (HoldsAll(kind->nameTags, query) && !(pattern && Holds(kind->nameTags, pattern)))
            return kind;
    }
    return nullptr;
}

eStuff* FindStuff(const eTags& query)
{
    // No name is no item: a stand-in named by no word could never be found
    // again, so every such lookup would add one more.
    if (query.IsEmpty())
        return nullptr;
    if (eStuff* kind = FindStuffMatching(query, false))
        return kind;
    // A stand-in named with "pattern" is passed over like any pattern: found
    // here, it is not made and reported again at every lookup.
    if (query.Contains(PatternWord()))
        for (eStuff* standIn : Registry().standIns)
            if (standIn->nameTags.ContainsAll(query))
                return standIn;
    const std::string text = query.Join(' ');
    eStuff* dummy = FindStuffMatching(DummyWords(), true);
    if (!dummy) {
        // Nothing stands in, so nothing would stop the warning repeating.
        if (Registry().missed.insert(text).second)
            Core::LogWarning("eStuff", __LINE__, Core::format("Stuff '%1%' not found") % text);
        return nullptr;
    }
    Core::LogWarning("eStuff", __LINE__, Core::format("Stuff '%1%' not found") % text);
    auto* copy = static_cast<eStuff*>(dummy->Acquire(eResource::AcquireCopy));
    // Set before Register, which indexes the copy by these words. allTags is set by hand because
    // the copy doesn't pass through PhaseEnd.
    copy->nameTags = query;
    copy->allTags = query;
    Registry().standIns.push_back(copy);
    return Register(copy);
}

eStuff* FindStuff(const std::string& name)
{
    eTags tags;
    tags.Parse(name, ' ');
    return FindStuff(tags);
}

eStuff* Register(eStuff* kind)
{
    Add(kind);
    return kind;
}

const std::vector<eStuff*>& Registered()
{
    return Registry().kinds;
}

void ResetCursorAnimations()
{
    for (eStuff* kind : Registry().kinds) {
        if (kind->special)
            if (eSprite* cursor = kind->special->GetCursor())
                cursor->ResetAnimation(eSprite::EventRestart);
        // Called for every kind, including those without a special.
        ResetWeaponCursorAnimations(*kind);
    }
}

const eSDLKeyword* StuffKeywords()
{
    return g_keywords;
}

// Has to run before LoadAll. Each name gets KW_Tag plus its index, which ties the words in the
// files to the enum values used in the switches.
void RegisterStuffModule()
{
    for (size_t i = 0; i < std::size(kKeywordNames); ++i)
        eSDLKeyword::Register(g_nodes[i], g_keywords, kKeywordNames[i], KW_Tag + int32_t(i));
    RegisterPartKeywords();
    Damage::RegisterDamageModule();
    Damage::RegisterBlastwaveModule();
    Damage::RegisterFireModule();
    Entity::RegisterArmorHitModule();
    RegisterType("item", [] { return new eStuff(); });
    RegisterKindTypes();
    RegisterWeaponKinds();
}

void ReleaseStuffModule()
{
    // The kinds go first, because they hold damage descriptions and parts that belong to the
    // modules released after them.
    UnloadAll();
    Registry().types.clear();
    Damage::ReleaseBlastwaveModule();
    Damage::ReleaseFireModule();
    Damage::ReleaseDamageModule();
    ReleasePartKeywords();
    ReleaseWeaponKinds();
    ReleaseKindTypes();
    eSDLKeyword::Release(g_keywords);
}

} // namespace Stuff
