/*
 * Reads the shot-spread record from keyword blocks, converting to world units and radians on the
 * way in, and answers the spread radius at a distance. The keyword list must be registered before
 * a block is read, since LoadBlock looks its words up there. Assign, the comparison and
 * ApplyChanges each walk the same fields by hand, so a new field has to be added to all three or
 * it is lost in copies and derived sets.
 */
#include "units/weapons/eWeaponModifier.h"

#include "data/eSDLKeyword.h"
#include "data/eSDLKeywordScope.h"
#include "data/eSDLReader.h"

#include <iterator>

namespace Actor::Weapon {

namespace {

// A radius of 0.5 in the data becomes 10 world units.
constexpr float kUnitsPerMetre = 20.0f;
constexpr float kDegreesToRadians = 0.017453294f;

enum eKeyword : int32_t {
    KW_SpreadRadius = 24,
    KW_SpreadXYRatio,
    KW_SpreadYAdjust,
    KW_SpreadPower,
    KW_BurstAccuracy,
    KW_BurstRecoveryTime,
    KW_BurstSpreadDelta,
    KW_BurstSpreadCount,
    KW_BurstSpreadWidth,
    KW_RadiusFunction,
    KW_RadiusTable,
};
// Must stay in the order of the enum, because an id is computed from the index: entry 4 gets 24 +
// 4 = 28, KW_BurstAccuracy. The assert below checks the number of names, not their order.
const char* const kNames[] = {"SpreadRadius",     "SpreadXYRatio",    "SpreadYAdjust",  "SpreadPower",
                              "BurstAccuracy",    "BurstRecoveryTime", "BurstSpreadDelta", "BurstSpreadCount",
                              "BurstSpreadWidth", "RadiusFunction",   "RadiusTable"};
static_assert(std::size(kNames) == KW_RadiusTable - KW_SpreadRadius + 1);

eSDLKeyword* g_keywords = nullptr;
eSDLKeyword g_nodes[std::size(kNames)];

template <class T> void TakeChanged(T& own, const T& base, const T& changed)
{
    // With base 1 and changed 1 an own value of 3 stays 3; with changed 2 it becomes 2. The
    // comparison is exact.
    if (!(changed == base))
        own = changed;
}

} // namespace

void RegisterModifierKeywords()
{
    for (size_t i = 0; i < std::size(kNames); ++i)
        eSDLKeyword::Register(g_nodes[i], g_keywords, kNames[i], KW_SpreadRadius + int32_t(i));
}

void ReleaseModifierKeywords()
{
    eSDLKeyword::Release(g_keywords);
}

void eModifier::LoadBlock(int phase, eSDLReader& reader)
{
    if (phase < 0) {
        eResource::LoadBlock(phase, reader);
        return;
    }
    int32_t keyword = 0;
    {
        // The inner braces end the keyword scope before any value is read and before the base
        // class gets the block.
        eSDLKeywordScope scope(reader, g_keywords);
        keyword = reader.Peek(SDL::kKeyword) ? reader.ReadKeyword() : 0;
    }
    switch (keyword) {
    case KW_SpreadRadius:
        spreadRadius = reader.ReadFloat() * kUnitsPerMetre;
        break;
    case KW_SpreadXYRatio:
        spreadXYRatio = reader.ReadFloat();
        break;
    case KW_SpreadYAdjust:
        spreadYAdjust = reader.ReadFloat() * kDegreesToRadians;
        break;
    case KW_SpreadPower:
        spreadPower = reader.ReadFloat();
        break;
    case KW_BurstAccuracy:
        burstAccuracy.clear();
        // Takes percentages up to the end of the block, so 85 is kept as 0.85. A second block
        // replaces the list.
        while (!reader.Peek(SDL::kBlockEnd))
            burstAccuracy.push_back(reader.ReadFloat() * 0.01f);
        break;
    case KW_BurstRecoveryTime:
        burstRecoveryTime = reader.ReadFloat();
        break;
    case KW_BurstSpreadDelta:
        burstSpreadDelta = reader.ReadFloat() * kUnitsPerMetre;
        break;
    case KW_BurstSpreadCount:
        burstSpreadCount = reader.ReadInteger();
        break;
    case KW_BurstSpreadWidth:
        burstSpreadWidth = reader.ReadFloat() * kUnitsPerMetre;
        break;
    case KW_RadiusFunction:
        radiusFunction.Clear();
        while (reader.Peek(SDL::kNumber)) {
            // x is read in a statement of its own because C++ does not fix the order in which call
            // arguments are evaluated; two reads inside the call could swap x and y.
            const float x = reader.ReadFloat();
            radiusFunction.Add(x, reader.ReadFloat());
        }
        radiusFunction.Sort();
        break;
    case KW_RadiusTable:
        radiusTable.Clear();
        radiusTable.ReadPoints(reader);
        radiusTable.Sort();
        break;
    default:
        eResource::LoadBlock(phase, reader);
        break;
    }
}

float eModifier::GetRadius(float distance, float range) const
{
    // The table wins over the other two forms and ignores the range. It is in metres both ways: at
    // 400 units it is asked for 20, and an answer of 0.5 gives 10 units.
    if (!radiusTable.IsEmpty())
        return radiusTable.GetLinear(distance / kUnitsPerMetre) * kUnitsPerMetre;
    // A weapon without a range reads the spread at the muzzle: d / 0 is no
    // number a table could take.
    const float relative = range > 0.0f ? distance / range : 0.0f;
    // With a spread radius of 10, half the range gives 5 and twice the range gives 20; nothing
    // caps it.
    if (radiusFunction.IsEmpty())
        return spreadRadius * relative;
    return radiusFunction.GetLinear(relative) * spreadRadius;
}

void eModifier::Assign(const eModifier& other)
{
    if (&other == this)
        return;
    // The eResource part is left as it is; only the spread fields are taken over.
    radiusFunction = other.radiusFunction;
    radiusTable = other.radiusTable;
    spreadRadius = other.spreadRadius;
    spreadXYRatio = other.spreadXYRatio;
    spreadYAdjust = other.spreadYAdjust;
    spreadPower = other.spreadPower;
    burstAccuracy = other.burstAccuracy;
    burstRecoveryTime = other.burstRecoveryTime;
    burstSpreadDelta = other.burstSpreadDelta;
    burstSpreadCount = other.burstSpreadCount;
    burstSpreadWidth = other.burstSpreadWidth;
}

bool eModifier::operator==(const eModifier& o) const
{
    return radiusFunction == o.radiusFunction && radiusTable == o.radiusTable && spreadRadius == o.spreadRadius &&
           spreadXYRatio == o.spreadXYRatio && spreadYAdjust == o.spreadYAdjust && spreadPower == o.spreadPower &&
           burstAccuracy == o.burstAccuracy && burstRecoveryTime == o.burstRecoveryTime &&
           burstSpreadDelta == o.burstSpreadDelta && burstSpreadCount == o.burstSpreadCount &&
           burstSpreadWidth == o.burstSpreadWidth;
}

void eModifier::ApplyChanges(const eModifier& base, const eModifier& changed)
{
    // A changed set that merely restates the base value counts as unchanged. Tables and the burst
    // list are taken whole, not point by point.
    TakeChanged(radiusFunction, base.radiusFunction, changed.radiusFunction);
    TakeChanged(radiusTable, base.radiusTable, changed.radiusTable);
    TakeChanged(spreadRadius, base.spreadRadius, changed.spreadRadius);
    TakeChanged(spreadXYRatio, base.spreadXYRatio, changed.spreadXYRatio);
    TakeChanged(spreadYAdjust, base.spreadYAdjust, changed.spreadYAdjust);
    TakeChanged(spreadPower, base.spreadPower, changed.spreadPower);
    TakeChanged(burstAccuracy, base.burstAccuracy, changed.burstAccuracy);
    TakeChanged(burstRecoveryTime, base.burstRecoveryTime, changed.burstRecoveryTime);
    TakeChanged(burstSpreadDelta, base.burstSpreadDelta, changed.burstSpreadDelta);
    TakeChanged(burstSpreadCount, base.burstSpreadCount, changed.burstSpreadCount);
    TakeChanged(burstSpreadWidth, base.burstSpreadWidth, changed.burstSpreadWidth);
}

} // namespace Actor::Weapon
