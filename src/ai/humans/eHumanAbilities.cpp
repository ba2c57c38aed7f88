/*
 * Keeps the ability kinds and the named abilities made from them, and answers what a soldier's
 * perks give him. Registration stores one prototype per kind; loading clones each into the list of
 * named abilities, which the set files then edit or clone further. A perks list holds entries that
 * pair a named ability with values of their own, and Query runs the first entry of a kind that
 * applies, filling the caller's record. Kinds must be registered before abilities are loaded, and
 * abilities loaded before perks lists name them. Entries hold plain pointers into the registry, so
 * clearing it takes the breeds first.
 */
#include "ai/humans/eHumanAbilities.h"

#include "ai/humans/eHuman.h"
#include "ai/humans/eHumanAbilityLeveled.h"
#include "ai/humans/eHumanBreeds.h"
#include "core/eAnsiCase.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "data/eDDABinders.h"
#include "data/eDDAContext.h"
#include "data/eDDAService.h"
#include "data/eDDATags.h"
#include "data/eSDLLexer.h"
#include "data/eSDLReader.h"
#include "io/eRepository.h"
#include "units/inventory/eStuff.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponry.h"

#include <memory>
#include <vector>

namespace Human {

void RegisterLeveledKindsFirst();
void RegisterWeaponKind();

namespace {

// A prototype's position in the first list is its kind number, so that list may not be reordered.
// The named list is searched from the front, so its order decides between equal names.
struct eRegistry
{
    std::vector<std::unique_ptr<eAbility>> prototypes;
    std::vector<std::unique_ptr<eAbility>> named;
    uint32_t generation = 1;
};
eRegistry& Registry()
{
    // Built at the first call, so a caller running during static initialisation still finds it
    // ready.
    static eRegistry registry;
    return registry;
}

// Null when the caller's record is of another type; the Apply methods then leave the record as it
// was.
template <class Record> Record* RecordOf(eAbilityParams& record)
{
    return dynamic_cast<Record*>(&record);
}

class eInfo_Speed : public eAbilityInfo, public eParams_Speed
{
public:
    void Describe() override { DDA::PropertyFloat("", value); }
    // Any token but a number stays unread and the value keeps what it had.
    void ReadInline(eSDLReader& reader) override
    {
        if (reader.Peek(SDL::kNumber))
            value = reader.ReadFloat();
    }
};
// Carries nothing to load: having the entry in the list is the whole perk, and Apply doesn't look
// at it.
class eInfo_Stealth : public eAbilityInfo, public eParams_Stealth
{
};
class eInfo_Vision : public eAbilityInfo
{
public:
    void Describe() override { DDA::PropertyTag("", vision); }
    void ReadInline(eSDLReader& reader) override
    {
        if (reader.Peek(SDL::kString))
            vision = eTag(reader.ReadString());
        else if (reader.Peek(SDL::kIdentifier))
            vision = eTag(reader.ReadIdentifier());
    }
    eTag vision;
};
class eInfo_SpecialVision : public eAbilityInfo
{
};

// Derived must name itself here: the cast in Clone relies on it, and it gives each ability class a
// kind number of its own. Clone copies the name and the fields too, so an ability made "from"
// another starts with the other's values.
template <class Derived> class eSimpleAbility : public eAbility
{
public:
    static int s_kind;
    eAbility* Clone() const override { return new Derived(static_cast<const Derived&>(*this)); }
    int Kind() const override { return s_kind; }
};
// Stays -1 until RegisterSimple stores the real number.
template <class Derived> int eSimpleAbility<Derived>::s_kind = -1;

class eAbility_Speed : public eSimpleAbility<eAbility_Speed>
{
public:
    bool Apply(const eHuman&, eAbilityParams& record, const eAbilityInfo& entry) const override
    {
        eParams_Speed* out = RecordOf<eParams_Speed>(record);
        const auto* own = dynamic_cast<const eInfo_Speed*>(&entry);
        if (out && own)
            out->value = own->value;
        // True even when a cast failed: the result tells Query's caller that an ability applied,
        // not that the record was written.
        return true;
    }
    eAbilityInfo* CreateEntry() const override { return new eInfo_Speed(); }
    const char* DefaultName() const override { return "Speed"; }
};

class eAbility_Stealth : public eSimpleAbility<eAbility_Stealth>
{
public:
    bool Apply(const eHuman&, eAbilityParams& record, const eAbilityInfo&) const override
    {
        if (eParams_Stealth* out = RecordOf<eParams_Stealth>(record))
            out->active = 1;
        return true;
    }
    eAbilityInfo* CreateEntry() const override { return new eInfo_Stealth(); }
    const char* DefaultName() const override { return "Stealth"; }
};

class eAbility_Vision : public eSimpleAbility<eAbility_Vision>
{
public:
    bool Apply(const eHuman&, eAbilityParams& record, const eAbilityInfo& entry) const override
    {
        eParams_Vision* out = RecordOf<eParams_Vision>(record);
        const auto* own = dynamic_cast<const eInfo_Vision*>(&entry);
        if (out && own)
            out->vision = own->vision;
        return true;
    }
    eAbilityInfo* CreateEntry() const override { return new eInfo_Vision(); }
    const char* DefaultName() const override { return "Vision"; }
};

// Here the data sits in the ability, not in the entry, so every perk naming the same ability
// shares its item and visions. Different weapons need separately named abilities.
class eAbility_SpecialVision : public eSimpleAbility<eAbility_SpecialVision>
{
public:
    void Describe() override
    {
        DDA::PropertyTags("item", item);
        DDA::PropertyTag("vision", vision);
        DDA::PropertyTag("aimed_vision", aimedVision);
    }
    // A false result lets Query go on to the next entry of this kind, so one soldier can hold
    // several, each for its own weapon.
    bool AppliesTo(const eHuman& human) const override
    {
        // Only while he aims the matching weapon at something.
        const Actor::Weapon::eWeaponry& weaponry = human.GetWeaponry();
        if (!weaponry.IsCurrentPlaceAimed())
            return false;
        const Actor::eWeapon* weapon = weaponry.GetCurrentWeapon();
        return weapon && MatchesItem(weapon->GetDescription());
    }
    bool MatchesItem(const eStuff* stuff) const override
    {
        // The test for an empty item comes first, so an ability without one matches no stuff,
        // whatever ContainsAll says of an empty set.
        return stuff && !item.IsEmpty() && stuff->allTags.ContainsAll(item);
    }
    // Keeps an ability with no item set, such as the plain clone of the prototype, out of the name
    // choices.
    bool IsEmpty() const override { return item.IsEmpty(); }
    bool Apply(const eHuman&, eAbilityParams& record, const eAbilityInfo&) const override
    {
        if (eParams_SpecialVision* out = RecordOf<eParams_SpecialVision>(record)) {
            out->vision = vision;
            out->aimedVision = aimedVision;
        }
        return true;
    }
    eAbilityInfo* CreateEntry() const override { return new eInfo_SpecialVision(); }
    const char* DefaultName() const override { return "SpecialVision"; }

    eTags item;
    eTag vision;
    eTag aimedVision;
};

// The kind number is the count of prototypes registered before it, while queries ask by the fixed
// constants. One kind missing or out of order would shift those after it, so a difference is fatal
// at once.
template <class Kind> void RegisterSimple(int expected)
{
    Kind::s_kind = RegisterAbilityKind(new Kind());
    if (Kind::s_kind != expected)
        Core::RaiseFatalErrorFormat("eHumanAbilities", __LINE__,
                                    Core::format("Ability kind %1% registered as %2%") % expected % Kind::s_kind);
}

} // namespace

// ---- strokes

const char* eParams_Melee::StrokeName(int bit)
{
    // The position is the bit number: "fist" is 0x01, "knife" 0x20, "basic" 0x40. Moving a name
    // changes what existing masks mean.
    static const char* const kNames[StrokeCount] = {"fist", "leg", "butt", "slop_size", "slop_down", "knife", "basic"};
    return bit >= 0 && bit < StrokeCount ? kNames[bit] : "";
}

// Names the set bits from the lowest up, with single spaces: 0x21 gives "fist knife", 0 an empty
// text. ParseStrokes turns the text back into the mask.
std::string eParams_Melee::StrokesText(uint8_t strokes)
{
    std::string text;
    for (int bit = 0; bit < StrokeCount; ++bit)
        if (strokes & (1u << bit)) {
            if (!text.empty())
                text += ' ';
            text += StrokeName(bit);
        }
    return text;
}

// Case is ignored, and so are unknown words; a doubled space only yields an empty word that
// matches no name. For "Knife fist" the first word sets 0x20 and the second 0x01, giving 0x21
// whatever the order.
uint8_t eParams_Melee::ParseStrokes(const std::string& text)
{
    uint8_t strokes = 0;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find(' ', at);
        std::string word = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        Core::AnsiLowerInPlace(word);
        for (int bit = 0; bit < StrokeCount; ++bit)
            if (word == StrokeName(bit))
                strokes = uint8_t(strokes | (1u << bit));
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return strokes;
}

// ---- the ability

std::string eAbility::GetName() const
{
    // A given name comes back as it is, but a default one is lower-cased: "SpecialVision" is found
    // as "specialvision". FindAbility compares with exactly this text.
    if (!name.IsEmpty())
        return name.Str();
    std::string lower = DefaultName();
    Core::AnsiLowerInPlace(lower);
    return lower;
}

// ---- the perks list

eAbilities::eAbilities()
{
    options = DDA::eGenericVector::DescribeItems | DDA::eGenericVector::NamedItems;
}

eAbilities::~eAbilities()
{
    Clear();
}

const eAbilities& eAbilities::Empty()
{
    static const eAbilities empty;
    return empty;
}

void eAbilities::GetItemName(DDA::eInlineString& text, DDA::eServer* item) const
{
    const eAbilityInfo* entry = static_cast<const eAbilityInfo*>(item);
    text.Assign(entry->ability ? entry->ability->GetName().c_str() : "");
}

bool eAbilities::SetItemName(DDA::eServer*, const char*)
{
    // An entry is named by its ability.
    return false;
}

DDA::eServer* eAbilities::CreateItem(const char* text)
{
    const eAbility* ability = FindAbility(text ? text : "");
    if (!ability) {
        Core::LogWarning("eHumanAbilities", 76, Core::format("Unknown ability \"%1%\", can't create") % (text ? text : ""));
        return nullptr;
    }
    eAbilityInfo* entry = ability->CreateEntry();
    // Ability and kind are set before Init, so Init can rely on them. The kind is copied so that
    // Query can filter entries without asking the ability.
    entry->ability = ability;
    entry->kind = ability->Kind();
    entry->Init();
    return entry;
}

void eAbilities::FillNameChoices(std::vector<DDA::eInlineString>& list)
{
    for (const auto& ability : Registry().named)
        if (!ability->IsEmpty())
            list.emplace_back(ability->GetName().c_str());
}

void eAbilities::BeforeItemLoad(DDA::eServer* item)
{
    DDA::eContext* context = DDA::CurrentContext();
    eSDLReader* reader = context ? context->Reader() : nullptr;
    // A value may stand directly after the ability's name. A block start belongs to the item's own
    // block and a block end to the enclosing one, so neither is offered to ReadInline.
    if (reader && !reader->Peek(SDL::kBlockStart) && !reader->Peek(SDL::kBlockEnd))
        static_cast<eAbilityInfo*>(item)->ReadInline(*reader);
}

eAbilityInfo* eAbilities::Add(const char* abilityName)
{
    return static_cast<eAbilityInfo*>(FindOrCreate(abilityName, nullptr));
}

// The first entry of the kind whose ability applies decides alone; later ones are neither added
// nor compared, so list order matters. On false the record is untouched and the caller's defaults
// stand.
bool eAbilities::Query(int kind, const eHuman& human, eAbilityParams& record) const
{
    for (size_t i = 0, n = Size(); i < n; ++i) {
        const eAbilityInfo* entry = Item(i);
        if (entry->kind != kind)
            continue;
        const eAbility* ability = entry->ability;
        if (ability->AppliesTo(human))
            return ability->Apply(human, record, *entry);
    }
    return false;
}

// ---- the registry

int RegisterAbilityKind(eAbility* prototype)
{
    Registry().prototypes.emplace_back(prototype);
    return int(Registry().prototypes.size()) - 1;
}

void RegisterAbilityKinds()
{
    // A repeated call does nothing, since registering again would give the kinds new numbers.
    if (!Registry().prototypes.empty())
        return;
    RegisterLeveledKindsFirst();
    RegisterSimple<eAbility_Speed>(eAbilities::KindSpeed);
    RegisterSimple<eAbility_Stealth>(eAbilities::KindStealth);
    RegisterSimple<eAbility_Vision>(eAbilities::KindVision);
    RegisterSimple<eAbility_SpecialVision>(eAbilities::KindSpecialVision);
    RegisterWeaponKind();
}

void ReleaseAbilityKinds()
{
    ClearAbilities();
    Registry().prototypes.clear();
}

void ClearAbilities()
{
    // The breeds' perks point into the abilities: they go first, so no
    // breed outlives what it points to (a release of the kinds alone, a
    // reload of the abilities alone).
    ReleaseBreeds();
    Registry().named.clear();
    // Whoever keeps an ability pointer with the generation it was found in can tell by the
    // difference that it must be looked up again.
    ++Registry().generation;
}

uint32_t AbilityGeneration()
{
    return Registry().generation;
}

// Exact, case-sensitive comparison; the first match wins. The pointer survives later additions, as
// the list holds owning pointers, but not ClearAbilities.
const eAbility* FindAbility(const std::string& text)
{
    for (const auto& ability : Registry().named)
        if (ability->GetName() == text)
            return ability.get();
    return nullptr;
}

size_t AbilityCount()
{
    return Registry().named.size();
}

const eAbility& AbilityAt(size_t index)
{
    // An index of AbilityCount or more throws std::out_of_range.
    return *Registry().named.at(index);
}

// Each block is a name, optionally "from" and a base name, then the properties. Without "from" the
// named ability itself is edited in place, so it must exist already. With it the base is cloned as
// it stands at that moment, so edits made to the base further on don't reach the clone.
void LoadAbilityBlocks(eSDLReader& reader)
{
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        std::string newName = reader.Peek(SDL::kString) ? reader.ReadString() : reader.ReadIdentifier();
        std::string baseName = newName;
        if (reader.Peek(SDL::kIdentifier)) {
            std::string word = reader.ReadIdentifier();
            if (word != "from")
                reader.RaiseError("eHumanAbilities", 137, "unexpected token");
            baseName = reader.Peek(SDL::kString) ? reader.ReadString() : reader.ReadIdentifier();
        }
        const eAbility* base = FindAbility(baseName);
        if (!base)
            reader.RaiseError("eHumanAbilities", 146, (Core::format("Unknown ability \"%1%\"") % baseName).str());
        eAbility* ability = const_cast<eAbility*>(base);
        if (newName != baseName) {
            ability = base->Clone();
            ability->name = eTag(newName);
            // A second definition of a name can never be found: the first one is.
            if (FindAbility(ability->GetName()))
                Core::LogWarning(reader.CurrentLexer().Name().c_str(), reader.CurrentLexer().Line(),
                                 Core::format("Ability \"%1%\" is defined again; the first definition is used") %
                                     ability->GetName());
            // Added only after the check for an earlier definition, which would otherwise find the
            // new ability itself, and before the load, so the registry already owns it should
            // reading fail.
            Registry().named.emplace_back(ability);
        }
        DDA::Load(*ability, reader);
        reader.ReadBlockEnd();
    }
}

void LoadAbilities()
{
    ClearAbilities();
    // The prototypes stay unedited: each load starts from fresh clones under the default names,
    // which the files can change or derive from.
    for (const auto& prototype : Registry().prototypes)
        Registry().named.emplace_back(prototype->Clone());
    std::vector<std::string> files;
    for (IO::eFileFinder finder("/set/ability", ".set"); finder.IsFound(); finder.Next())
        files.push_back(finder.GetName());
    for (const std::string& file : files) {
        eSDLReader reader(file);
        LoadAbilityBlocks(reader);
    }
}

} // namespace Human
