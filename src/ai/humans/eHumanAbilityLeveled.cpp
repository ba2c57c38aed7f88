/*
 * Reads ability levels from definition blocks, lets a perks entry select one by name and copies
 * the selected level into the record of a query. During loading a "level" block appends to the
 * ability's table and is then parsed into that new slot, with the member reading telling Describe
 * which of the two jobs it has. At query time Apply goes through SelectedOf to the entry's
 * Selected and copies only when the record has the matching type. The concrete kinds are private
 * to the unnamed namespace and enter the registry through Register, which insists on the numbers
 * in eAbilities::eKind, so the order of registration matters.
 */
#include "ai/humans/eHumanAbilityLeveled.h"

#include "ai/humans/eHuman.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "data/eDDABinders.h"
#include "data/eDDAContext.h"
#include "data/eDDAServer.h"
#include "data/eDDAService.h"
#include "data/eDDATags.h"
#include "data/eSDLLexer.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "units/actor/eActorCover.h"
#include "units/chassis/eChassis.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/inventory/eStuff.h"

namespace Human {

namespace {

// A level's body: blocks by default, an inline number for the float kinds.
template <class T> void ReadLevelBody(eAbility_Leveled<T>& ability, eSDLReader& reader)
{
    // Describes the same ability a second time with reading set, so the block's entries land in
    // the level just appended.
    DDA::Load(ability, reader);
}
template <> void ReadLevelBody<float>(eAbility_Leveled<float>& ability, eSDLReader& reader)
{
    // A level without a number keeps the value-initialised 0 of its params and consumes nothing.
    if (reader.Peek(SDL::kNumber))
        ability.levels[size_t(ability.reading)].params = reader.ReadFloat();
}

} // namespace

template <class T> void eAbility_Leveled<T>::Describe()
{
    // This is the nested pass started by ReadLevelBody. The early return keeps a level's content
    // from being searched for further "level" blocks.
    if (reading >= 0 && size_t(reading) < levels.size()) {
        DescribeLevel(levels[size_t(reading)].params);
        return;
    }
    // Load only: definitions are never written back.
    if (DDA::Custom("level", false) == DDA::eContext::KindTextLoad) {
        eSDLReader& reader = *DDA::CurrentContext()->Reader();
        levels.push_back(eLevel{});
        // ReadLevelBody finds the new slot through this index; for the third level the table has
        // size 3 and reading is 2.
        reading = int(levels.size()) - 1;
        levels.back().name = eTag(reader.ReadString());
        ReadLevelBody(*this, reader);
        // Back to -1 before the next entry of the definition. Left set, a following "level" block
        // would be described as content of this one.
        reading = -1;
    }
}

template <class T> eAbilityInfo* eAbility_Leveled<T>::CreateEntry() const
{
    // The entry comes back without its ability, which has to be filled in before Init, since that
    // reads the level table through it.
    return new eInfo_Leveled<T>();
}

template <class T> void eInfo_Leveled<T>::Init()
{
    // The static cast, here and in the methods below, relies on the entry belonging to an ability
    // of the same T, as CreateEntry pairs them. A fresh entry starts on the first level, so an
    // empty table is fatal.
    const auto* leveled = static_cast<const eAbility_Leveled<T>*>(ability);
    if (!leveled || leveled->levels.empty())
        Core::RaiseFatalErrorFormat("eHumanAbilityLeveled", 87,
                                    Core::format("No levels in ability \"%1%\"") % (ability ? ability->GetName() : std::string()));
    selected = 0;
}

template <class T> void eInfo_Leveled<T>::Describe()
{
    const auto* leveled = static_cast<const eAbility_Leveled<T>*>(ability);
    if (!leveled)
        return;
    // With no valid selection the empty tag stands in for the current name.
    const eTag current = selected >= 0 && size_t(selected) < leveled->levels.size() ? leveled->levels[size_t(selected)].name : eTag();
    eTag level = current;
    // Naming the level already selected changes nothing and skips the lookup. With selected at -1
    // an assigned name goes to SelectLevel even if it equals the empty current tag.
    if (DDA::PropertyTag("", level).Assigned() && !(level == current && selected >= 0))
        SelectLevel(level);
}

template <class T> void eInfo_Leveled<T>::SelectLevel(const eTag& level)
{
    const auto* leveled = static_cast<const eAbility_Leveled<T>*>(ability);
    // A failed lookup also drops the former choice: Selected then returns null and the ability's
    // Apply answers false.
    selected = leveled ? leveled->FindLevel(level) : -1;
    if (selected < 0)
        Core::LogWarning("eHumanAbilityLeveled", 100, Core::format("invalid level param \"%1%\"") % level.Str());
}

template <class T> void eInfo_Leveled<T>::ReadInline(eSDLReader& reader)
{
    // The level may be quoted or a bare word. With neither next, the present choice stays, which
    // after Init is the first level.
    if (reader.Peek(SDL::kString))
        SelectLevel(eTag(reader.ReadString()));
    else if (reader.Peek(SDL::kIdentifier))
        SelectLevel(eTag(reader.ReadIdentifier()));
}

template <class T> bool eInfo_Leveled<T>::GetLevel(int& index, int& count) const
{
    const auto* leveled = static_cast<const eAbility_Leveled<T>*>(ability);
    count = leveled ? int(leveled->levels.size()) : 0;
    // For four levels, selected 0 reports 1 of 4 and selected 3 reports 4 of 4. No valid selection
    // reports the last position, and an empty table gives 0 of 0.
    if (count == 0)
        index = 0;
    else
        index = selected >= 0 && selected < count ? selected + 1 : count;
    return true;
}

template <class T> const T* eInfo_Leveled<T>::Selected() const
{
    const auto* leveled = static_cast<const eAbility_Leveled<T>*>(ability);
    if (!leveled || selected < 0 || size_t(selected) >= leveled->levels.size())
        return nullptr;
    // Points into the level vector, so it is good only until another level is appended.
    return &leveled->levels[size_t(selected)].params;
}

// Cover is tested before the pose, so a man squatting behind a horizontal cover gets the cover
// record. Pose and posture numbers differ: pose 1 is crawl, which is record 2, and pose 2 is
// squat, which is record 1.
int WeaponPostureOf(const eHuman& human)
{
    // Cover class 2 is a horizontal cover: he fires from behind it.
    if (human.GetCover().place.cover_class == 2)
        return PostureCover;
    switch (human.GetChassis().GetCurrentPose()) {
    case 1:
        return PostureCrawl;
    case 2:
        return PostureSquat;
    default:
        return PostureStand;
    }
}

namespace {

template <class Params> bool CopyTo(eAbilityParams& record, const Params* from)
{
    if (!from)
        return false;
    // The record's dynamic type decides. On a match the whole block is overwritten, so the
    // caller's presets survive only a false return.
    if (Params* out = dynamic_cast<Params*>(&record)) {
        static_cast<Params&>(*out) = *from;
        return true;
    }
    return false;
}

// A float level is a bare number, so the record type cannot be deduced from it and the caller has
// to name it.
template <class Record> bool CopyValue(eAbilityParams& record, const float* from)
{
    if (!from)
        return false;
    if (Record* out = dynamic_cast<Record*>(&record)) {
        out->value = *from;
        return true;
    }
    return false;
}

template <class T> const T* SelectedOf(const eAbilityInfo& entry)
{
    // An entry whose levels are of another type gives null here, which the copy helpers turn into
    // false.
    const auto* leveled = dynamic_cast<const eInfo_Leveled<T>*>(&entry);
    return leveled ? leveled->Selected() : nullptr;
}

class eAbility_Avoidance : public eAbility_Leveled<eParams_Avoidance>
{
public:
    // Stays -1 until Register stores the id. The prototype and its clones share it, being static.
    static int s_kind;
    void DescribeLevel(eParams_Avoidance& p) override
    {
        DDA::PropertyFloat("drop_weapon", p.dropWeapon);
        DDA::PropertyFloat("knockdown_melee", p.knockdownMelee);
        DDA::PropertyFloat("aimed_shot", p.aimedShot);
        DDA::PropertyFloat("fire", p.fire);
        DDA::PropertyFloat("explosive", p.explosive);
    }
    bool Apply(const eHuman&, eAbilityParams& record, const eAbilityInfo& entry) const override
    {
        return CopyTo(record, SelectedOf<eParams_Avoidance>(entry));
    }
    // The copy takes the level table along, so the clone starts with the levels its source has.
    eAbility* Clone() const override { return new eAbility_Avoidance(*this); }
    int Kind() const override { return s_kind; }
    const char* DefaultName() const override { return "Avoidance"; }
};

// The strokes as a text property of names.
const DDA::eBinderOps kStrokeOps = {
    [](const void*) { return DDA::TypeOf<std::string>(); },
    [](const void*, DDA::eValue&) {},
    [](void*, const DDA::eValue&) {},
    [](void* variable, eSDLReader& reader, const DDA::eAttributes&) {
        // Collects a run of strings and bare words into one blank-separated list. Words naming
        // Fist and Leg set bits 0 and 1, a mask of 3. The parsed mask replaces the old one, the
        // Basic default included.
        std::string text;
        while (reader.Peek(SDL::kString) || reader.Peek(SDL::kIdentifier)) {
            if (!text.empty())
                text += ' ';
            text += reader.Peek(SDL::kString) ? reader.ReadString() : reader.ReadIdentifier();
        }
        *static_cast<uint8_t*>(variable) = eParams_Melee::ParseStrokes(text);
    },
    [](const void* variable, eSDLWriter& writer, const DDA::eAttributes&) {
        writer.WriteString(eParams_Melee::StrokesText(*static_cast<const uint8_t*>(variable)));
    },
    [](const void*, DDA::eString&, const DDA::eAttributes&) {},
};

class eAbility_Melee : public eAbility_Leveled<eParams_Melee>
{
public:
    static int s_kind;
    void DescribeLevel(eParams_Melee& p) override
    {
        DDA::eAttributes saved;
        saved.Set(DDA::eAttributes::Saved, true);
        DDA::PropertyOps("strokes", &p.strokes, kStrokeOps, saved);
        DDA::PropertyFloat("agility", p.agility);
        DDA::PropertyFloat("strength", p.strength);
        // Without a "chance" section the three values stay as they were.
        if (DDA::eSectionScope chance{"chance"}) {
            DDA::PropertyFloat("defence_stroke", p.defenceStroke);
            DDA::PropertyFloat("counter_attack", p.counterAttack);
            DDA::PropertyFloat("knockdown_blow", p.knockdownBlow);
        }
    }
    bool Apply(const eHuman&, eAbilityParams& record, const eAbilityInfo& entry) const override
    {
        return CopyTo(record, SelectedOf<eParams_Melee>(entry));
    }
    eAbility* Clone() const override { return new eAbility_Melee(*this); }
    int Kind() const override { return s_kind; }
    const char* DefaultName() const override { return "Melee"; }
};

// One body for the kinds whose level is a single number. Each instantiation has its own s_kind, so
// Health, Stamina and Power remain separate kinds.
template <class Record, const char* Name> class eAbility_Float : public eAbility_Leveled<float>
{
public:
    static int s_kind;
    // Nothing to describe: the float form of ReadLevelBody takes the inline number without a
    // nested pass.
    void DescribeLevel(float&) override {}
    bool Apply(const eHuman&, eAbilityParams& record, const eAbilityInfo& entry) const override
    {
        return CopyValue<Record>(record, SelectedOf<float>(entry));
    }
    eAbility* Clone() const override { return new eAbility_Float(*this); }
    int Kind() const override { return s_kind; }
    const char* DefaultName() const override { return Name; }
};
template <class Record, const char* Name> int eAbility_Float<Record, Name>::s_kind = -1;

// Named arrays, because a string literal cannot be a template argument.
constexpr char kHealth[] = "Health";
constexpr char kStamina[] = "Stamina";
constexpr char kPower[] = "Power";
using eAbility_Health = eAbility_Float<eParams_Health, kHealth>;
using eAbility_Stamina = eAbility_Float<eParams_Stamina, kStamina>;
using eAbility_Power = eAbility_Float<eParams_Power, kPower>;

// "default" sets the stand record and copies it to the other three at once,
// so posture sections after it override it.
struct eWeaponDefault
{
    // Borrowed for the duration of one PropertyOps call.
    eWeaponLevel* level;
};
// A short-lived wrapper that gives DDA::Load a server to describe, which a plain record is not.
// Set record before loading, as Describe dereferences it unchecked.
struct eWeaponRecordServer : DDA::eServer
{
    eParams_Weapon* record = nullptr;
    void Describe() override
    {
        DDA::PropertyFloat("accuracy", record->accuracy);
        DDA::PropertyFloat("aim_range", record->aimRange);
    }
};
const DDA::eBinderOps kWeaponDefaultOps = {
    [](const void*) { return DDA::TypeOf<eWeaponDefault>(); },
    [](const void*, DDA::eValue&) {},
    [](void*, const DDA::eValue&) {},
    [](void* variable, eSDLReader& reader, const DDA::eAttributes&) {
        eWeaponLevel& level = *static_cast<eWeaponDefault*>(variable)->level;
        eWeaponRecordServer server;
        server.record = &level.record[PostureStand];
        DDA::Load(server, reader);
        // Whole records are copied, aim_range too when only accuracy was written. A default
        // accuracy of 0.8 followed by a crawl section with 0.6 ends as 0.8, 0.8, 0.6, 0.8.
        for (int posture = PostureSquat; posture < PostureCount; ++posture)
            level.record[posture] = level.record[PostureStand];
    },
    [](const void*, eSDLWriter&, const DDA::eAttributes&) {},
    [](const void*, DDA::eString&, const DDA::eAttributes&) {},
};

class eAbility_Weapon : public eAbility_Leveled<eWeaponLevel>
{
public:
    static int s_kind;
    void Describe() override
    {
        eAbility_Leveled<eWeaponLevel>::Describe();
        DDA::PropertyTags("item", item);
    }
    void DescribeLevel(eWeaponLevel& level) override
    {
        // Indexed by eWeaponPosture, so names and enumerators must keep the same order.
        static const char* const kSections[PostureCount] = {"stand", "squat", "crawl", "cover"};
        eWeaponDefault fallback{&level};
        DDA::PropertyOps("default", &fallback, kWeaponDefaultOps, DDA::eAttributes());
        for (int posture = 0; posture < PostureCount; ++posture)
            if (DDA::eSectionScope section{kSections[posture]}) {
                DDA::PropertyFloat("accuracy", level.record[posture].accuracy);
                DDA::PropertyFloat("aim_range", level.record[posture].aimRange);
            }
    }
    bool AppliesTo(const eHuman& human) const override
    {
        // The empty set is refused first because it names no item to match; MatchesItem alone does
        // not make this test.
        return !item.IsEmpty() && MatchesItem(Inventory::GetRightHandStuff(&human));
    }
    bool MatchesItem(const eStuff* stuff) const override { return stuff && stuff->allTags.ContainsAll(item); }
    // Without item tags AppliesTo is never true, so levels alone do not make the ability worth
    // offering.
    bool IsEmpty() const override { return levels.empty() || item.IsEmpty(); }
    bool Apply(const eHuman& human, eAbilityParams& record, const eAbilityInfo& entry) const override
    {
        const eWeaponLevel* level = SelectedOf<eWeaponLevel>(entry);
        if (!level)
            return false;
        // The posture is taken at query time, so the same entry answers with other figures once
        // the man changes pose or cover.
        return CopyTo(record, &level->record[WeaponPostureOf(human)]);
    }
    eAbility* Clone() const override { return new eAbility_Weapon(*this); }
    int Kind() const override { return s_kind; }
    const char* DefaultName() const override { return "Weapon"; }

    eTags item;
};

int eAbility_Avoidance::s_kind = -1;
int eAbility_Melee::s_kind = -1;
int eAbility_Weapon::s_kind = -1;

template <class Kind> void Register(int expected)
{
    // The id returned must equal the enumerator that queries use. A kind registered out of turn
    // would answer for another one, hence the fatal error.
    Kind::s_kind = RegisterAbilityKind(new Kind());
    if (Kind::s_kind != expected)
        Core::RaiseFatalErrorFormat("eHumanAbilityLeveled", __LINE__,
                                    Core::format("Ability kind %1% registered as %2%") % expected % Kind::s_kind);
}

} // namespace

// The leveled kinds, in their places among the ten.
void RegisterLeveledKindsFirst()
{
    // Ids are handed out in sequence, so these five calls must come before the other kinds and in
    // this order to receive 0 to 4.
    Register<eAbility_Avoidance>(eAbilities::KindAvoidance);
    Register<eAbility_Melee>(eAbilities::KindMelee);
    Register<eAbility_Health>(eAbilities::KindHealth);
    Register<eAbility_Stamina>(eAbilities::KindStamina);
    Register<eAbility_Power>(eAbilities::KindPower);
}

void RegisterWeaponKind()
{
    // Weapon expects id 9, so the other nine kinds must be registered by now.
    Register<eAbility_Weapon>(eAbilities::KindWeapon);
}

// The header only declares these members. A level type missing from this list would fail to link
// where other sources use it.
template class eAbility_Leveled<eParams_Avoidance>;
template class eAbility_Leveled<eParams_Melee>;
template class eAbility_Leveled<float>;
template class eAbility_Leveled<eWeaponLevel>;
template class eInfo_Leveled<eParams_Avoidance>;
template class eInfo_Leveled<eParams_Melee>;
template class eInfo_Leveled<float>;
template class eInfo_Leveled<eWeaponLevel>;

} // namespace Human
