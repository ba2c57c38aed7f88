/*
 * Loads projectile weapon descriptions, keeps their parameter sets in step and works out the
 * damage a projectile has left after its flight. LoadBlock looks a word up in its own keyword list
 * first and hands the rest to eStuffWeapon. Values of the whole weapon go straight into the
 * description, while values that may differ by ammunition go through WriteBulletParams, which
 * writes the current set. A change of the default set reaches the ammunition sets through
 * ApplyChanges. RegisterBulletWeaponKeywords has to run before the first description is read,
 * since it builds the list the lookup uses.
 */
#include "units/weapons/eStuffWeaponBullet.h"

#include "core/eAnsiCase.h"
#include "data/eDDAAttributes.h"
#include "data/eDDABinders.h"
#include "data/eSDLKeyword.h"
#include "data/eSDLKeywordScope.h"
#include "data/eSDLReader.h"
#include "units/damage/eDamageEffects.h"
#include "units/weapons/eWeaponDamageCurve.h"

#include <cmath>
#include <cstring>
#include <iterator>

namespace {

constexpr float kUnitsPerMetre = 20.0f;
constexpr float kMetresPerUnit = 0.05f;
// 20 units per metre over 1000 ms per second: 800 m/s becomes 16 units per ms.
constexpr float kMetresPerSecondToUnitsPerMs = 0.02f;
constexpr float kDegreesToRadians = 0.017453292f;

// The values run without gaps in the order of kNames, because registration pairs name i with
// KW_Burst + i. 0 must stay free: PeekOwnKeyword returns it for "not one of ours".
enum eKeyword : int32_t {
    KW_Burst = 124,
    KW_Min,
    KW_Noaiming,
    KW_Short,
    KW_Long,
    KW_TraceFreq,
    KW_Spreading,
    KW_Speed,
    KW_ProjectileDamage,
    KW_ProjectileDamageClip,
    KW_ProjectileDamageThreshold,
    KW_ProjectileDamageTable,
    KW_HealthDamage,
    KW_HealthDamageClip,
    KW_Curve,
    KW_AimType,
    KW_BulletView,
    KW_Calibre,
    KW_DisableRicochet,
    KW_RicochetDamageClip,
    KW_RicochetEnergyDamping,
    KW_ZeroingAccuracy,
    KW_RangeKoef,
    KW_OvermatchDamping,
    KW_LockFireDistanceTime,
};
const char* const kNames[] = {"Burst",
                              "Min",
                              "Noaiming",
                              "Short",
                              "Long",
                              "TraceFreq",
                              "Spreading",
                              "Speed",
                              "ProjectileDamage",
                              "ProjectileDamageClip",
                              "ProjectileDamageThreshold",
                              "ProjectileDamageTable",
                              "HealthDamage",
                              "HealthDamageClip",
                              "Curve",
                              "AimType",
                              "bullet_view",
                              "Calibre",
                              "DisableRicochet",
                              "RicochetDamageClip",
                              "RicochetEnergyDamping",
                              "ZeroingAccuracy",
                              "RangeKoef",
                              "OvermatchDamping",
                              "LockFireDistanceTime"};
// Catches a word added to one list only. Two words swapped in one of the lists still pass, so keep
// the order by hand.
static_assert(std::size(kNames) == KW_LockFireDistanceTime - KW_Burst + 1);

eSDLKeyword* g_keywords = nullptr;
eSDLKeyword g_nodes[std::size(kNames)];

// Despite the name, a keyword of this list is consumed. On 0 nothing has been read, so the base
// class can still look at the same token with its own list, and the scope is gone by then.
int32_t PeekOwnKeyword(eSDLReader& reader)
{
    eSDLKeywordScope scope(reader, g_keywords);
    return reader.Peek(SDL::kKeyword) ? reader.ReadKeyword() : 0;
}

// "{angle factor}" blocks, degrees to radians, sorted.
void ReadAngleTable(eSDLReader& reader, eTableFunction& table)
{
    // The set may hold a table copied from the default set or from another description; a new
    // table replaces it and is not merged into it. A block "{45 0.5}" is stored as 0.785 rad with
    // factor 0.5.
    table.Clear();
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        const float angle = reader.ReadFloat() * kDegreesToRadians;
        const float factor = reader.ReadFloat();
        reader.ReadBlockEnd();
        table.Add(angle, factor);
    }
    table.Sort();
}

// Ignores case. A name shorter than six characters gives a shorter head, which simply does not
// match.
bool StartsWithBullet(const std::string& name)
{
    std::string head = name.substr(0, 6);
    Core::AnsiLowerInPlace(head);
    return head == "bullet";
}

float Converted(float value, int32_t from, int32_t to)
{
    return Damage::eEnergy(from, value).Get(to);
}

} // namespace

// ---- parameter sets

eStuffWeaponBullet::eStuffWeaponBulletParams::eStuffWeaponBulletParams() : curve(&eWeaponDamageCurves::Default()) {}

// A source that is no bullet set still gives its base fields; the fields below then keep their
// values. The curve is shared by pointer and not owned.
eResource* eStuffWeaponBullet::eStuffWeaponBulletParams::CopyFrom(const eResource& source, int flags)
{
    eStuffWeaponParams::CopyFrom(source, flags);
    const auto* from = dynamic_cast<const eStuffWeaponBulletParams*>(&source);
    if (!from || from == this)
        return this;
    curve = from->curve;
    traceFreq = from->traceFreq;
    projectileDamage = from->projectileDamage;
    projectileDamageClip = from->projectileDamageClip;
    projectileDamageThreshold = from->projectileDamageThreshold;
    healthDamage = from->healthDamage;
    healthDamageClip = from->healthDamageClip;
    healthDamageThreshold = from->healthDamageThreshold;
    projectileDamageTable = from->projectileDamageTable;
    ricochetDamageClip = from->ricochetDamageClip;
    spreading = from->spreading;
    ricochetEnergyDamping = from->ricochetEnergyDamping;
    overmatchDamping = from->overmatchDamping;
    return this;
}

// Compares the default set before and after a write and takes over just what differs. With a trace
// frequency of 5 in this set, a default change from 1 to 3 makes it 3, while writing 3 over 3 in
// the default set leaves the 5 alone.
void eStuffWeaponBullet::eStuffWeaponBulletParams::ApplyChanges(const eStuffWeaponParams& oldBase,
                                                                 const eStuffWeaponParams& nowBase)
{
    eStuffWeaponParams::ApplyChanges(oldBase, nowBase);
    const auto* oldSet = dynamic_cast<const eStuffWeaponBulletParams*>(&oldBase);
    const auto* nowSet = dynamic_cast<const eStuffWeaponBulletParams*>(&nowBase);
    if (!oldSet || !nowSet)
        return;
    const eStuffWeaponBulletParams& old = *oldSet;
    const eStuffWeaponBulletParams& now = *nowSet;
    if (now.curve != old.curve)
        curve = now.curve;
    if (now.traceFreq != old.traceFreq)
        traceFreq = now.traceFreq;
    // The six damage values change together.
    const bool damageChanged =
        now.projectileDamage != old.projectileDamage || now.projectileDamageClip != old.projectileDamageClip ||
        now.projectileDamageThreshold != old.projectileDamageThreshold || now.healthDamage != old.healthDamage ||
        now.healthDamageClip != old.healthDamageClip || now.healthDamageThreshold != old.healthDamageThreshold;
    // One damage keyword may write two of these values, as ProjectileDamage can also derive the
    // health damage. Moving the group as a whole keeps the pair matched, but it also means that a
    // default clip changed after a "Parameters" block replaces that block's own ProjectileDamage.
    if (damageChanged) {
        projectileDamage = now.projectileDamage;
        projectileDamageClip = now.projectileDamageClip;
        projectileDamageThreshold = now.projectileDamageThreshold;
        healthDamage = now.healthDamage;
        healthDamageClip = now.healthDamageClip;
        healthDamageThreshold = now.healthDamageThreshold;
    }
    if (!(now.projectileDamageTable == old.projectileDamageTable))
        projectileDamageTable = now.projectileDamageTable;
    if (now.ricochetDamageClip != old.ricochetDamageClip)
        ricochetDamageClip = now.ricochetDamageClip;
    // The modifier compares its own fields, so a changed radius need not overwrite the rest of
    // this set's spreading.
    spreading.ApplyChanges(old.spreading, now.spreading);
    if (!(now.ricochetEnergyDamping == old.ricochetEnergyDamping))
        ricochetEnergyDamping = now.ricochetEnergyDamping;
    if (!(now.overmatchDamping == old.overmatchDamping))
        overmatchDamping = now.overmatchDamping;
}

void eStuffWeaponBullet::eStuffWeaponBulletParams::Describe()
{
    static const eStuffWeaponBulletParams defaults;
    const eStuffWeaponParams& top = Reference(defaults);
    const auto* bulletTop = dynamic_cast<const eStuffWeaponBulletParams*>(&top);
    // The set on top of the reference stack may be a plain weapon set, which has no trace
    // frequency to compare with; the class defaults stand in for it.
    const eStuffWeaponBulletParams& reference = bulletTop ? *bulletTop : defaults;
    eStuffWeaponParams::Describe();
    DDA::PropertyFloatAttr("trace_freq", traceFreq,
                           DDA::eAttributes(DDA::eAttributes::Saved, traceFreq != reference.traceFreq));
    // A local copy, so nothing done to the property reaches the curve, which other sets may share.
    eTag name = curve ? curve->name : eTag();
    DDA::PropertyTagAttr("curve", name, DDA::eAttributes(DDA::eAttributes::Saved, false));
}

float eStuffWeaponBullet::eStuffWeaponBulletParams::GetProjectileDamage(float distance) const
{
    // A table replaces the whole calculation: neither ProjectileDamage nor the clip applies to its
    // result. A flight of 200 units is looked up at 10 m.
    if (!projectileDamageTable.IsEmpty())
        return projectileDamageTable.GetLinear(distance * kMetresPerUnit);
    // Without an aiming range the curve is read at the muzzle: d / 0 is no
    // number the lookup could take. An endless flight is past the curve's
    // end, which the lookup holds; only no number at all reads the muzzle.
    float x = aimRange > 0.0f ? distance / aimRange : 0.0f;
    if (std::isnan(x))
        x = 0.0f;
    // With an aiming range of 400, a flight of 200 units reads the curve at 0.5. If the curve
    // gives 0.9 there, a ProjectileDamage of 100 makes 90, and a clip of 80 lowers that to 80.
    const eWeaponDamageCurve& used = curve ? *curve : eWeaponDamageCurves::Default();
    return std::min(used.points.GetLinear(x) * projectileDamage, projectileDamageClip);
}

// ---- the description

float eStuffWeaponBullet::CalibreOfName(const std::string& name)
{
    // The number must follow the prefix directly and ends at the first other character:
    // "bullet762x39" gives 762, "bullet0x1F" gives 31, and "bullet_9" gives 0.
    constexpr size_t kPrefix = 6;
    if (!StartsWithBullet(name))
        return 0.0f;
    const char* at = name.c_str() + kPrefix;
    int base = 10;
    // The "0x" itself is no digit, so a bare "bullet0x" ends with no digits counted and gives 0.
    if (at[0] == '0' && (at[1] == 'x' || at[1] == 'X')) {
        base = 16;
        at += 2;
    }
    uint64_t value = 0;
    size_t digits = 0;
    for (; *at; ++at, ++digits) {
        const char c = *at;
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0)
            break;
        // Cannot overflow: the check below left at most 0x7fffffff from the turn before, and 16
        // times that plus 15 is far inside 64 bits.
        value = value * uint64_t(base) + uint64_t(digit);
        // More than a 32-bit number holds: no calibre rather than its low bits.
        if (value > 0x7fffffffu)
            return 0.0f;
    }
    return digits == 0 ? 0.0f : float(value);
}

// Handles the fields this class adds; the parameter sets are not touched here and are left to the
// base call.
eResource* eStuffWeaponBullet::CopyFrom(const eResource& source, int flags)
{
    eStuffWeapon::CopyFrom(source, flags);
    const auto* from = dynamic_cast<const eStuffWeaponBullet*>(&source);
    if (!from || from == this)
        return this;
    aimType = from->aimType;
    view = from->view;
    burstMin = from->burstMin;
    shortBurstRounds = from->shortBurstRounds;
    longBurstRounds = from->longBurstRounds;
    rangeKoef = from->rangeKoef;
    speed = from->speed;
    calibre = from->calibre;
    zeroingAccuracy = from->zeroingAccuracy;
    disableRicochet = from->disableRicochet;
    noAiming = from->noAiming;
    lockFireDistanceTime = from->lockFireDistanceTime;
    return this;
}

// Also binds derived kinds: an override of NewParams must return a set derived from
// eStuffWeaponBulletParams, because neither this cast nor the one in GetBulletParams is checked.
void eStuffWeaponBullet::WriteBulletParams(const std::function<void(eStuffWeaponBulletParams&)>& write)
{
    // Every set of this description is made by NewParams.
    WriteParams([&write](eStuffWeaponParams& set) { write(static_cast<eStuffWeaponBulletParams&>(set)); });
}

// Reads a run of blocks with one burst word each, such as "{Min 3} {RangeKoef 0.4}". Words that
// are left out keep the default or copied value.
void eStuffWeaponBullet::LoadBurst(eSDLReader& reader)
{
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        switch (PeekOwnKeyword(reader)) {
        case KW_Min:
            burstMin = reader.ReadInteger();
            break;
        case KW_Noaiming:
            noAiming = true;
            break;
        case KW_Short:
            // Zeroed first, so that a part the text leaves out does not keep the spread of a
            // copied description.
            shortBurstRounds = eFloatSpread{0.0f, 0.0f};
            shortBurstRounds.Read(reader);
            break;
        case KW_Long:
            longBurstRounds = eFloatSpread{0.0f, 0.0f};
            longBurstRounds.Read(reader);
            break;
        case KW_RangeKoef:
            rangeKoef = reader.ReadFloat();
            break;
        default:
            // Reached by the list's other keywords as well as by a block that starts with none of
            // them, for which PeekOwnKeyword gives 0.
            reader.RaiseError("eStuffWeaponBullet", __LINE__, "unexpected token");
        }
        reader.ReadBlockEnd();
    }
}

// Phase 0 delivers the keywords one at a time, PhaseEnd settles what depends on the finished
// description, and other phases concern the base alone.
void eStuffWeaponBullet::LoadBlock(int phase, eSDLReader& reader)
{
    if (phase == PhaseEnd) {
        eStuffWeapon::LoadBlock(phase, reader);
        // 0 stands for "not given", so a written 0 is replaced too, while a calibre copied from
        // another description stays whatever the filling says.
        if (calibre == 0.0f)
            for (const eTag& name : filling)
                if (StartsWithBullet(name.CStr())) {
                    // The first matching name decides even when it carries no number: "bullet_ap"
                    // before "bullet762" leaves the calibre at 0.
                    calibre = CalibreOfName(name.CStr());
                    break;
                }
        return;
    }
    if (phase != 0) {
        eStuffWeapon::LoadBlock(phase, reader);
        return;
    }
    switch (PeekOwnKeyword(reader)) {
    case 0:
        // No word of this list, so the token is still unread and the base tries it.
        eStuffWeapon::LoadBlock(phase, reader);
        break;
    case KW_Burst:
        LoadBurst(reader);
        break;
    case KW_TraceFreq: {
        const float value = reader.ReadFloat();
        WriteBulletParams([value](eStuffWeaponBulletParams& set) { set.traceFreq = value; });
        break;
    }
    case KW_Spreading:
        // The stream is read inside the write, because the blocks alter the modifier the set
        // already holds. This depends on the function being called once for each keyword; a second
        // call would read the tokens that follow.
        WriteBulletParams([&reader](eStuffWeaponBulletParams& set) {
            // The radius is optional and in metres: 0.5 becomes 10 units. Without a number the set
            // keeps its radius and only the blocks are read.
            if (reader.Peek(SDL::kNumber))
                set.spreading.spreadRadius = reader.ReadFloat() * kUnitsPerMetre;
            set.spreading.LoadBlocks(reader);
        });
        break;
    case KW_Speed:
        speed = reader.ReadFloat() * kMetresPerSecondToUnitsPerMs;
        break;
    case KW_ProjectileDamage: {
        const float value = reader.ReadFloat();
        WriteBulletParams([value](eStuffWeaponBulletParams& set) {
            set.projectileDamage = value;
            // A weapon may give one damage and have the other derived. The derived value then
            // counts as given: ProjectileDamage 100 followed by 200 keeps the health damage made
            // from 100, and a "Parameters" block that writes ProjectileDamage alone keeps the
            // health damage copied from the default set.
            if (std::fabs(set.healthDamage) < 0.00001f)
                set.healthDamage = Converted(value, Damage::eEnergy::UnitProjective, Damage::eEnergy::UnitHealth);
        });
        break;
    }
    case KW_ProjectileDamageClip: {
        const float value = reader.ReadFloat();
        WriteBulletParams([value](eStuffWeaponBulletParams& set) { set.projectileDamageClip = value; });
        break;
    }
    case KW_ProjectileDamageThreshold: {
        // A written threshold is at least 1, so 0.5 becomes 1; the 0 of a fresh set remains only
        // where the keyword is absent.
        const float value = std::max(reader.ReadFloat(), 1.0f);
        WriteBulletParams([value](eStuffWeaponBulletParams& set) { set.projectileDamageThreshold = value; });
        break;
    }
    case KW_ProjectileDamageTable:
        WriteBulletParams([&reader](eStuffWeaponBulletParams& set) {
            // Replaces the points copied from the default set. Distances stay in metres, as
            // GetProjectileDamage converts the flight before its lookup.
            set.projectileDamageTable.Clear();
            set.projectileDamageTable.ReadPoints(reader);
            set.projectileDamageTable.Sort();
        });
        break;
    case KW_HealthDamage: {
        const float value = reader.ReadFloat();
        WriteBulletParams([value](eStuffWeaponBulletParams& set) {
            set.healthDamage = value;
            // The mirror of ProjectileDamage: a written health damage fills in the projectile
            // damage while that is still about 0, and leaves it alone otherwise.
            if (std::fabs(set.projectileDamage) < 0.00001f)
                set.projectileDamage = Converted(value, Damage::eEnergy::UnitHealth, Damage::eEnergy::UnitProjective);
        });
        break;
    }
    case KW_HealthDamageClip: {
        const float value = reader.ReadFloat();
        WriteBulletParams([value](eStuffWeaponBulletParams& set) { set.healthDamageClip = value; });
        break;
    }
    case KW_Curve: {
        // Curves have to be known before the weapons that name them are read, and must outlive the
        // sets, which keep the pointer.
        const eWeaponDamageCurve* found = eWeaponDamageCurves::Find(eTag(reader.ReadString()));
        if (!found)
            reader.RaiseError("eStuffWeaponBullet", __LINE__, "Unknown curve");
        WriteBulletParams([found](eStuffWeaponBulletParams& set) { set.curve = found; });
        break;
    }
    case KW_AimType: {
        const std::string word = reader.ReadIdentifier(true);
        if (word == "direct")
            aimType = AimDirect;
        else if (word == "curved")
            aimType = AimCurved;
        else if (word == "adaptive")
            aimType = AimAdaptive;
        else
            reader.RaiseError("eStuffWeaponBullet", __LINE__, "Unknown aim type");
        break;
    }
    case KW_BulletView:
        view.Read(reader);
        break;
    case KW_Calibre:
        calibre = reader.ReadFloat();
        break;
    case KW_DisableRicochet:
        disableRicochet = reader.ReadOptionalBool();
        break;
    case KW_RicochetDamageClip: {
        const float value = reader.ReadFloat();
        WriteBulletParams([value](eStuffWeaponBulletParams& set) { set.ricochetDamageClip = value; });
        break;
    }
    case KW_RicochetEnergyDamping:
        WriteBulletParams([&reader](eStuffWeaponBulletParams& set) { ReadAngleTable(reader, set.ricochetEnergyDamping); });
        break;
    case KW_OvermatchDamping:
        WriteBulletParams([&reader](eStuffWeaponBulletParams& set) { ReadAngleTable(reader, set.overmatchDamping); });
        break;
    case KW_ZeroingAccuracy:
        // Entry 0 is a fixed 1 and the written numbers start at index 1: "0.9 0.8" gives 1, 0.9,
        // 0.8. A repeated keyword starts over, and without the keyword the table stays empty.
        zeroingAccuracy.assign(1, 1.0f);
        while (reader.Peek(SDL::kNumber))
            zeroingAccuracy.push_back(reader.ReadFloat());
        break;
    case KW_LockFireDistanceTime:
        lockFireDistanceTime = reader.ReadFloat();
        break;
    default:
        // The burst words count only inside "Burst": here they are passed over.
        reader.SkipBlock(true);
        break;
    }
}

namespace Stuff {

void RegisterBulletWeaponKeywords()
{
    for (size_t i = 0; i < std::size(kNames); ++i)
        eSDLKeyword::Register(g_nodes[i], g_keywords, kNames[i], KW_Burst + int32_t(i));
}

void ReleaseBulletWeaponKeywords()
{
    eSDLKeyword::Release(g_keywords);
}

} // namespace Stuff
