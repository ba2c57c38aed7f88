/*
 * Loads weapon kinds and keeps their ranges, times and cursors in parameter sets chosen by the
 * tags of the ammunition. LoadBlock sends each such value through WriteParams: outside a
 * "Parameters" block it changes the default set and carries the change to the tagged sets, inside
 * one it goes to the set found for the block's filter. Lookups go through eParamsByAmmo::Find,
 * which falls back to the default set. OnCreated must have built the sets before anything is
 * loaded, copied or looked up, and RegisterWeaponKinds must have run before weapon text is read.
 */
#include "units/weapons/eStuffWeapon.h"

#include "core/eFormat.h"
#include "data/eDDAAttributes.h"
#include "data/eDDABinders.h"
#include "data/eSDLKeyword.h"
#include "data/eSDLKeywordScope.h"
#include "data/eSDLReader.h"
#include "io/eResourceName.h"
#include "render/sprites/eSprite.h"
#include "units/weapons/eStuffBullet.h"
#include "units/weapons/eStuffWeaponBullet.h"
#include "units/weapons/eWeaponModifier.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// PropertyMetres divides by this as a literal 0.05, so the two have to change together.
constexpr float kUnitsPerMetre = 20.0f;
constexpr float kDegreesPerRadian = 57.2957764f;

// The values run on from 146 in the order of kWeaponNames, because registration adds the index:
// "Can_Aim", at index 13, becomes 159, which is KW_CanAim. A new word goes into both lists at the
// same place.
enum eWeaponKeyword : int32_t {
    KW_AimRange = 146,
    KW_MaxRange,
    KW_Range,
    KW_AimingTolerance,
    KW_SpreadTolerance,
    KW_Foresight,
    KW_Automatic,
    KW_States,
    KW_Prepare,
    KW_Reload,
    KW_Unload,
    KW_Fire,
    KW_Aim,
    KW_CanAim,
    KW_Unprepare,
    KW_FireSound,
    KW_ReloadSound,
    KW_RecoveryTime,
    KW_RechargeTime,
    KW_RelaxationTime,
    KW_Gravity,
    KW_Cursor,
    KW_CursorReloading,
    KW_AmmoLocked,
    KW_Reactive,
    KW_Parameters,
};
const char* const kWeaponNames[] = {"AimRange",     "MaxRange",        "Range",       "AimingTolerance",
                                    "SpreadTolerance", "Foresight",    "Automatic",   "States",
                                    "Prepare",      "Reload",          "Unload",      "Fire",
                                    "Aim",          "Can_Aim",         "Unprepare",   "FireSound",
                                    "ReloadSound",  "RecoveryTime",    "RechargeTime", "RelaxationTime",
                                    "Gravity",      "Cursor",          "CursorReloading", "AmmoLocked",
                                    "Reactive",     "Parameters"};
// Catches a missing or extra name, but not two names in the wrong order.
static_assert(std::size(kWeaponNames) == KW_Parameters - KW_AimRange + 1);

// Same pairing as above, from 372: "accuracy", at index 1, becomes 373.
enum eSpecialKeyword : int32_t { KW_Damage = 372, KW_Accuracy, KW_ThrowOff, KW_ThrowOffAlways };
const char* const kSpecialNames[] = {"damage", "accuracy", "throw_off", "throw_off_always"};

eSDLKeyword* g_weaponKeywords = nullptr;
eSDLKeyword g_weaponNodes[std::size(kWeaponNames)];
eSDLKeyword* g_specialKeywords = nullptr;
eSDLKeyword g_specialNodes[std::size(kSpecialNames)];

// Weapons and specials have separate word lists, so the caller names the one to read with. The
// scope lasts for this one token. 0 stands for a token outside the list, which stays in the reader
// for the base class.
int32_t PeekOwnKeyword(eSDLReader& reader, eSDLKeywordList list)
{
    eSDLKeywordScope scope(reader, list);
    return reader.Peek(SDL::kKeyword) ? reader.ReadKeyword() : 0;
}

// A cursor under "/interface/cursor/"; the text names nothing above it.
eSprite* LoadCursor(eSDLReader& reader)
{
    const std::string given = reader.ReadString();
    if (!IO::IsInsideFolder(given))
        reader.RaiseError("eStuffWeapon", __LINE__,
                          (Core::format("cursor path \"%1%\" leaves \"/interface/cursor/\"") % given).str());
    // The text as written was checked first and is kept for the error message; only this copy is
    // normalised. The callers adopt the sprite returned, so its reference is theirs to drop.
    std::string path = given;
    IO::NormalizePath(path);
    return Stuff::LoadCursorSprite("/interface/cursor/" + path);
}

void Restart(eSprite* sprite)
{
    if (sprite)
        sprite->ResetAnimation(eSprite::EventRestart);
}

} // namespace

// ---- special

namespace Stuff {

void eSpecial_Weapon::LoadBlock(int phase, eSDLReader& reader)
{
    if (phase != 0) {
        eSpecial::LoadBlock(phase, reader);
        return;
    }
    switch (PeekOwnKeyword(reader, g_specialKeywords)) {
    case KW_Damage:
        // Cleared first, so that a part of the spread that Read does not set is 0 and not a value
        // left from an earlier load or copy.
        damage = eFloatSpread{0.0f, 0.0f};
        damage.Read(reader);
        break;
    case KW_Accuracy: {
        // The sniper's spread is divided by it.
        const float value = reader.ReadFloat();
        // Written as a negation so that NaN is refused along with 0 and negative numbers.
        if (!(value > 0.0f))
            reader.RaiseError("eStuffSpecial", __LINE__,
                              (Core::format("accuracy %1% must be above 0") % value).str());
        accuracy = value;
        break;
    }
    case KW_ThrowOff:
        throwOff = reader.ReadOptionalBool();
        break;
    case KW_ThrowOffAlways:
        throwOffAlways = reader.ReadOptionalBool();
        break;
    default:
        eSpecial::LoadBlock(phase, reader);
        break;
    }
}

// The list is empty until RegisterWeaponKinds has filled it.
const eSDLKeyword* eSpecial_Weapon::Keywords()
{
    return g_specialKeywords;
}

eResource* eSpecial_Weapon::CopyFrom(const eResource& source, int flags)
{
    eSpecial::CopyFrom(source, flags);
    if (const auto* from = dynamic_cast<const eSpecial_Weapon*>(&source); from && from != this) {
        damage = from->damage;
        accuracy = from->accuracy;
        throwOff = from->throwOff;
        throwOffAlways = from->throwOffAlways;
    }
    return this;
}

} // namespace Stuff

// ---- parameter sets

namespace {

// The sets that saved parameters are compared with, innermost last. The stack holds bare pointers,
// so a reference set has to outlive the scope that pushed it.
std::vector<const eStuffWeapon::eStuffWeaponParams*>& ReferenceStack()
{
    static std::vector<const eStuffWeapon::eStuffWeaponParams*> stack;
    return stack;
}

// The value is marked for saving only when it differs from its reference, so a text holds just
// what departs from it.
DDA::eAttributes SavedWhen(bool differs)
{
    return DDA::eAttributes(DDA::eAttributes::Saved, differs);
}

bool Differs(float value, float reference)
{
    return std::fabs(value - reference) > 0.00001f;
}

// A value shown in metres and held in world units.
void PropertyMetres(const char* name, float& units, float reference)
{
    // 100 units are shown as 5 metres. The units are written back only after a change, so merely
    // showing a value cannot shift it by the rounding of the two conversions.
    const float shown = units * 0.05f;
    float metres = shown;
    // A text load reads into the variable without reporting an assignment:
    // a changed value is the sign.
    if (DDA::PropertyFloatAttr(name, metres, SavedWhen(Differs(units, reference))) || metres != shown)
        units = metres * kUnitsPerMetre;
}

} // namespace

eStuffWeapon::eStuffWeaponParams::eReferenceScope::eReferenceScope(const eStuffWeaponParams& reference)
{
    ReferenceStack().push_back(&reference);
}

eStuffWeapon::eStuffWeaponParams::eReferenceScope::~eReferenceScope()
{
    // Removes whatever is on top, so scopes must end in the reverse order of their making, as
    // local variables do.
    ReferenceStack().pop_back();
}

const eStuffWeapon::eStuffWeaponParams& eStuffWeapon::eStuffWeaponParams::Reference(const eStuffWeaponParams& classDefault)
{
    // Without an open scope the values are compared with those of a freshly constructed set.
    return ReferenceStack().empty() ? classDefault : *ReferenceStack().back();
}

void eStuffWeapon::eStuffWeaponParams::Describe()
{
    static const eStuffWeaponParams defaults;
    const eStuffWeaponParams& reference = Reference(defaults);
    DDA::PropertyFloatAttr("recharge_time", rechargeTime, SavedWhen(Differs(rechargeTime, reference.rechargeTime)));
    DDA::PropertyFloatAttr("recovery_time", recoveryTime, SavedWhen(Differs(recoveryTime, reference.recoveryTime)));
    PropertyMetres("aim_range", aimRange, reference.aimRange);
    PropertyMetres("max_range", maxRange, reference.maxRange);
}

eStuffWeapon::eStuffWeaponParams::~eStuffWeaponParams()
{
    // The cursors are held as counted bare pointers, so setting null is what drops their
    // references.
    SetCursor(nullptr);
    SetCursorReloading(nullptr);
}

void eStuffWeapon::eStuffWeaponParams::SetCursor(eSprite* sprite)
{
    eRefPtr<eSprite>::Assign(m_cursor, sprite);
}

void eStuffWeapon::eStuffWeaponParams::SetCursorReloading(eSprite* sprite)
{
    eRefPtr<eSprite>::Assign(m_cursorReloading, sprite);
}

eResource* eStuffWeapon::eStuffWeaponParams::CopyFrom(const eResource& source, int flags)
{
    eResource::CopyFrom(source, flags);
    if (const auto* from = dynamic_cast<const eStuffWeaponParams*>(&source); from && from != this) {
        rechargeTime = from->rechargeTime;
        recoveryTime = from->recoveryTime;
        aimRange = from->aimRange;
        maxRange = from->maxRange;
        SetCursor(from->m_cursor);
        SetCursorReloading(from->m_cursorReloading);
    }
    return this;
}

// Takes over only the fields in which old and now differ. This set's own values are not part of
// the test: if the default aim range goes from 1000 to 1400, a set holding 1200 gets 1400 too,
// while its recharge time stays as it was. Cursors are compared by pointer, so the same picture
// loaded as another sprite counts as a change.
void eStuffWeapon::eStuffWeaponParams::ApplyChanges(const eStuffWeaponParams& old, const eStuffWeaponParams& now)
{
    if (now.rechargeTime != old.rechargeTime)
        rechargeTime = now.rechargeTime;
    if (now.recoveryTime != old.recoveryTime)
        recoveryTime = now.recoveryTime;
    if (now.aimRange != old.aimRange)
        aimRange = now.aimRange;
    if (now.maxRange != old.maxRange)
        maxRange = now.maxRange;
    if (now.m_cursor != old.m_cursor)
        SetCursor(now.m_cursor);
    if (now.m_cursorReloading != old.m_cursorReloading)
        SetCursorReloading(now.m_cursorReloading);
}

eStuffWeapon::eStuffWeaponParams* eStuffWeapon::eStuffWeaponParams::Clone() const
{
    // CreateEmpty rather than new lets a derived set that overrides it and CopyFrom be cloned with
    // its own fields. Detach hands the reference to the caller, who has to adopt it.
    eRefPtr<eStuffWeaponParams> copy = eRefPtr<eStuffWeaponParams>::Adopt(static_cast<eStuffWeaponParams*>(CreateEmpty()));
    copy->CopyFrom(*this, 0);
    return copy.Detach();
}

void eStuffWeapon::eParamsByAmmo::AddFilter(const eTags& filter)
{
    // A filter already present keeps its set and the values in it, so a second "Parameters" block
    // with the same tags goes on from the first.
    for (const eTaggetParameters& entry : entries)
        if (entry.tags == filter)
            return;
    // The new set starts as a copy of the default at this moment. Later changes to the default
    // reach it through ApplyChanges.
    entries.push_back({filter, eRefPtr<eStuffWeaponParams>::Adopt(defaultSet->Clone())});
}

void eStuffWeapon::eParamsByAmmo::ApplyChanges(const eStuffWeaponParams& old)
{
    for (eTaggetParameters& entry : entries)
        entry.params->ApplyChanges(old, *defaultSet);
}

eStuffWeapon::eParamsByAmmo* eStuffWeapon::eParamsByAmmo::Clone() const
{
    // The tagged sets are cloned as well, so the copy shares no parameter set with its source,
    // only the cursor sprites the sets point to. The entries keep their order, on which Find
    // depends.
    eRefPtr<eParamsByAmmo> copy = eRefPtr<eParamsByAmmo>::Adopt(new eParamsByAmmo());
    copy->defaultSet = eRefPtr<eStuffWeaponParams>::Adopt(defaultSet->Clone());
    for (const eTaggetParameters& entry : entries)
        copy->entries.push_back({entry.tags, eRefPtr<eStuffWeaponParams>::Adopt(entry.params->Clone())});
    return copy.Detach();
}

eStuffWeapon::eStuffWeaponParams* eStuffWeapon::eParamsByAmmo::Find(const eTags& ammo) const
{
    if (ammo.IsEmpty())
        return defaultSet.Get();
    // The first entry whose tags the ammunition all carries wins, not the closest one. With
    // entries "ap" and then "ap heavy", ammunition tagged with both gets the "ap" set, so the
    // order in which filters are added matters.
    for (const eTaggetParameters& entry : entries)
        if (ammo.ContainsAll(entry.tags))
            return entry.params.Get();
    return defaultSet.Get();
}

// ---- the description

eStuffWeapon::~eStuffWeapon() = default;

void eStuffWeapon::OnCreated()
{
    // The parameter functions use m_params and its default set without a null check, so this has
    // to come before loading, copying from this kind and range queries.
    m_params = eRefPtr<eParamsByAmmo>::Adopt(new eParamsByAmmo());
    m_params->defaultSet = eRefPtr<eStuffWeaponParams>::Adopt(NewParams());
}

const eFloatSpread& eStuffWeapon::GetBurst(bool longBurst) const
{
    (void)longBurst;
    // The base kind fires single shots: 1 with no spread, for long and short bursts alike. Being
    // static, it can be returned by reference.
    static const eFloatSpread one{1.0f, 0.0f};
    return one;
}

eStuffWeapon::eStuffWeaponParams* eStuffWeapon::GetParamsByAmmo(const eTags& ammo) const
{
    return m_params->Find(ammo);
}

float eStuffWeapon::GetRange(const eStuff* ammo) const
{
    // A thrown item brings its own range, which goes before the weapon's sets. In the other cases
    // the ammunition's tags choose the set, and null ammunition gives the default one.
    if (IsKind(kThrowing) && ammo && ammo->throwable)
        return ammo->throwable->range;
    return GetParamsByAmmo(ammo ? ammo->allTags : eTags::Empty())->aimRange;
}

void eStuffWeapon::ResetCursorAnimations()
{
    auto restart = [](const eStuffWeaponParams& set) {
        Restart(set.GetCursor());
        Restart(set.GetCursorReloading());
    };
    // Cloned sets share the sprites of their source, so one sprite may be restarted several times
    // in this pass.
    restart(*m_params->defaultSet);
    for (const eTaggetParameters& entry : m_params->entries)
        restart(*entry.params);
}

void eStuffWeapon::WriteParams(const std::function<void(eStuffWeaponParams&)>& write)
{
    if (!m_filter.IsEmpty()) {
        // Inside a "Parameters" block the write goes straight to the set Find gives for the
        // filter; the default set is not compared and nothing is passed on.
        write(*GetParamsByAmmo(m_filter));
        return;
    }
    // The write changes the default set in place, so its former values have to be cloned
    // beforehand; ApplyChanges finds the altered fields by comparing the two. Writing a value the
    // default already has therefore leaves the tagged sets alone.
    const eRefPtr<eStuffWeaponParams> old = eRefPtr<eStuffWeaponParams>::Adopt(m_params->defaultSet->Clone());
    write(*m_params->defaultSet);
    m_params->ApplyChanges(*old);
}

eResource* eStuffWeapon::CopyFrom(const eResource& source, int flags)
{
    eStuff::CopyFrom(source, flags);
    const auto* from = dynamic_cast<const eStuffWeapon*>(&source);
    if (!from || from == this)
        return this;
    // A deep clone, so that blocks loaded into this kind afterwards do not alter the one it was
    // copied from.
    m_params = eRefPtr<eParamsByAmmo>::Adopt(from->m_params->Clone());
    for (int i = 0; i < StateCount; ++i)
        states[i] = from->states[i];
    fireSound = from->fireSound;
    reloadSound = from->reloadSound;
    foresight = from->foresight;
    flags = from->flags;
    aimingTolerance = from->aimingTolerance;
    spreadTolerance = from->spreadTolerance;
    relaxationTime = from->relaxationTime;
    gravity = from->gravity;
    return this;
}

void eStuffWeapon::LoadStates(eSDLReader& reader)
{
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        // Stays -1 for a word that names no state. The index below relies on RaiseError not
        // returning in that case.
        int slot = -1;
        switch (PeekOwnKeyword(reader, g_weaponKeywords)) {
        case KW_Prepare: slot = StatePrepare; break;
        case KW_Unprepare: slot = StateUnprepare; break;
        case KW_Reload: slot = StateReload; break;
        case KW_Unload: slot = StateUnload; break;
        case KW_Fire: slot = StateFire; break;
        case KW_Aim: slot = StateAim; break;
        case KW_CanAim: slot = StateCanAim; break;
        default: reader.RaiseError("eStuffWeapon", __LINE__, "unexpected token");
        }
        states[slot] = eTag(reader.ReadString());
        reader.ReadBlockEnd();
    }
}

void eStuffWeapon::LoadParameters(eSDLReader& reader)
{
    eTags filter;
    filter.Parse(reader.ReadString(), ' ');
    m_params->AddFilter(filter);
    // An error unwinds through here: the next load starts outside a block.
    struct eEndFilter
    {
        eTags& filter;
        ~eEndFilter() { filter = eTags(); }
    } end{m_filter};
    // Set only after AddFilter, so that the lookup in WriteParams has an entry to find for these
    // tags.
    m_filter = filter;
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        // The block goes through the full LoadBlock, so any weapon word is accepted here. Only
        // those that use WriteParams depend on the filter; others, such as "Gravity" or
        // "FireSound", change the weapon as a whole.
        LoadBlock(0, reader);
        reader.ReadBlockEnd();
    }
}

void eStuffWeapon::LoadBlock(int phase, eSDLReader& reader)
{
    if (phase != 0) {
        eStuff::LoadBlock(phase, reader);
        return;
    }
    switch (PeekOwnKeyword(reader, g_weaponKeywords)) {
    case 0:
        eStuff::LoadBlock(phase, reader);
        break;
    case KW_AimRange: {
        // The value is read once, before WriteParams, and the lambda only stores it. The text
        // gives metres: 50 becomes 1000 units.
        const float range = reader.ReadFloat() * kUnitsPerMetre;
        WriteParams([range](eStuffWeaponParams& set) { set.aimRange = range; });
        break;
    }
    case KW_MaxRange: {
        // "MaxRange" without a number means no practical limit. The 1e38 is already in world
        // units: multiplied by 20 it would overflow a float to infinity.
        const float range = reader.Peek(SDL::kNumber) ? reader.ReadFloat() * kUnitsPerMetre : 1e38f;
        WriteParams([range](eStuffWeaponParams& set) { set.maxRange = range; });
        break;
    }
    case KW_Range: {
        // Two statements fix the reading order: aim range first, then maximum range. Both fields
        // go into one write, so the default set is cloned and compared once.
        const float aim = reader.ReadFloat() * kUnitsPerMetre;
        const float max = reader.ReadFloat() * kUnitsPerMetre;
        WriteParams([aim, max](eStuffWeaponParams& set) {
            set.aimRange = aim;
            set.maxRange = max;
        });
        break;
    }
    case KW_AimingTolerance:
        // Given in degrees and held in radians: 90 becomes about 1.571.
        aimingTolerance = reader.ReadFloat() / kDegreesPerRadian;
        break;
    case KW_SpreadTolerance:
        spreadTolerance = std::max(reader.ReadFloat(), 0.0f);
        break;
    case KW_Foresight:
        foresight = eTag(reader.ReadString());
        break;
    case KW_Automatic:
        // The word can only switch the flag on, as with "AmmoLocked" below; "Reactive" takes an
        // optional value and can also clear its flag.
        flags |= FlagAutomatic;
        break;
    case KW_States:
        LoadStates(reader);
        break;
    case KW_FireSound:
        fireSound = "weapon/shot/" + reader.ReadString();
        break;
    case KW_ReloadSound:
        reloadSound = "weapon/reload/" + reader.ReadString();
        break;
    case KW_RecoveryTime: {
        const float time = reader.ReadFloat();
        WriteParams([time](eStuffWeaponParams& set) { set.recoveryTime = time; });
        break;
    }
    case KW_RechargeTime: {
        const float time = reader.ReadFloat();
        WriteParams([time](eStuffWeaponParams& set) { set.rechargeTime = time; });
        break;
    }
    case KW_RelaxationTime:
        relaxationTime = eFloatSpread{0.0f, 0.0f};
        relaxationTime.Read(reader);
        break;
    case KW_Gravity:
        gravity = std::max(reader.ReadFloat(), 0.0f);
        break;
    case KW_Cursor: {
        // The handle keeps the loaded reference for the length of the case. Each set that stores
        // the cursor takes one of its own in SetCursor.
        const eRefPtr<eSprite> sprite = eRefPtr<eSprite>::Adopt(LoadCursor(reader));
        WriteParams([&sprite](eStuffWeaponParams& set) { set.SetCursor(sprite.Get()); });
        break;
    }
    case KW_CursorReloading: {
        const eRefPtr<eSprite> sprite = eRefPtr<eSprite>::Adopt(LoadCursor(reader));
        WriteParams([&sprite](eStuffWeaponParams& set) { set.SetCursorReloading(sprite.Get()); });
        break;
    }
    case KW_AmmoLocked:
        flags |= FlagAmmoLocked;
        break;
    case KW_Reactive:
        if (reader.ReadOptionalBool())
            flags |= FlagReactive;
        else
            flags &= ~uint32_t(FlagReactive);
        break;
    case KW_Parameters:
        LoadParameters(reader);
        break;
    default:
        // The state words count only inside "States": here they are passed over.
        reader.SkipBlock(true);
        break;
    }
}

namespace Stuff {

void ResetWeaponCursorAnimations(eStuff& kind)
{
    // Any item kind may be passed: one that is not a weapon is left alone.
    if (eStuffWeapon* weapon = eStuffWeapon::FromStuff(&kind))
        weapon->ResetCursorAnimations();
}

void RegisterWeaponKinds()
{
    // The nodes and list heads are file-level variables, registered here and released together in
    // ReleaseWeaponKinds. Until this has run, PeekOwnKeyword finds no weapon word and every block
    // falls to the base class.
    for (size_t i = 0; i < std::size(kWeaponNames); ++i)
        eSDLKeyword::Register(g_weaponNodes[i], g_weaponKeywords, kWeaponNames[i], KW_AimRange + int32_t(i));
    for (size_t i = 0; i < std::size(kSpecialNames); ++i)
        eSDLKeyword::Register(g_specialNodes[i], g_specialKeywords, kSpecialNames[i], KW_Damage + int32_t(i));
    RegisterBulletWeaponKeywords();
    RegisterBulletKeywords();
    Actor::Weapon::RegisterModifierKeywords();
    RegisterType(eStuffWeapon::kThrowing, [] { return static_cast<eStuff*>(new eStuffWeapon()); });
    // Bullet, flame and bombing weapons share one description class and differ by their type word;
    // only throwing uses the plain eStuffWeapon.
    RegisterType(eStuffWeapon::kBullet, [] { return static_cast<eStuff*>(new eStuffWeaponBullet()); });
    RegisterType(eStuffWeapon::kFlame, [] { return static_cast<eStuff*>(new eStuffWeaponBullet()); });
    RegisterType(eStuffWeapon::kBombing, [] { return static_cast<eStuff*>(new eStuffWeaponBullet()); });
    RegisterType("bullet", [] { return static_cast<eStuff*>(new eStuffBullet()); });
}

void ReleaseWeaponKinds()
{
    // Releases the keyword lists in the reverse order of their registration.
    Actor::Weapon::ReleaseModifierKeywords();
    ReleaseBulletKeywords();
    ReleaseBulletWeaponKeywords();
    eSDLKeyword::Release(g_specialKeywords);
    eSDLKeyword::Release(g_weaponKeywords);
}

} // namespace Stuff
