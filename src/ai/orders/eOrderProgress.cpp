/*
 * Puts the running part of an order into a saved game and reads it back. An order's Save asks
 * SavesProgress or SavesGiven whether to write such a block, then stores its child through
 * WriteChild; its Load takes the same values back through ReadChild and the checked number
 * readers. The values carry no names, so both sides must keep the same order. Values that fail a
 * check go to the reader's RaiseError with a text saying what was being read.
 */
#include "ai/orders/eOrderProgress.h"

#include "ai/orders/eMovementOrders.h"
#include "ai/orders/eWeaponOrders.h"
#include "data/eSDLLexer.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "geometry/eBoundingAreas.h"
#include "scene/eSceneState.h"
#include "units/eOrder.h"

#include <cmath>
#include <memory>
#include <string>
#include <strings.h>

namespace Order {

namespace {
// The two children the registry cannot make from their name.
constexpr const char* kAreaMove = "eMoveTaskInArea";
constexpr const char* kAiming = "eWeaponAiming";

bool SameName(const std::string& a, const char* b)
{
    return strcasecmp(a.c_str(), b) == 0;
}
} // namespace

// A resumed order counts as under way whatever its flags say, so saving again right after a load
// keeps the block.
bool SavesProgress(const eOrder& order, bool resumed)
{
    if (!(Scene::GetSaveContentMask() & Scene::SaveGameState))
        return false;
    return resumed || (order.HasFlag(eOrder::FlagStarted) && !order.HasFlag(eOrder::FlagDone));
}

// For one order this and SavesProgress never both answer true: this one needs an order neither
// resumed nor started. A finished order that was not resumed gets false from both.
bool SavesGiven(const eOrder& order, bool resumed)
{
    if (!(Scene::GetSaveContentMask() & Scene::SaveGameState))
        return false;
    return !resumed && !order.HasFlag(eOrder::FlagStarted) && !order.HasFlag(eOrder::FlagDone);
}

void WriteChild(eSDLWriter& writer, const eOrder* child, const Vector2& areaCentre, float areaRadius)
{
    writer.Apply(eSDLWriter::BlockStart);
    const auto* move = dynamic_cast<const eMoveTask*>(child);
    // Tested before the general branch, because an unregistered move cannot be made again from its
    // name. A child that fits neither branch leaves an empty block, which reads back as no child.
    if (move && !move->IsRegistered()) {
        writer.WriteWord(kAreaMove);
        writer.WriteFloatExact(areaCentre.x);
        writer.WriteFloatExact(areaCentre.y);
        writer.WriteFloatExact(areaRadius);
        child->Save(writer);
    } else if (child && (child->IsRegistered() || dynamic_cast<const eWeaponAiming*>(child))) {
        writer.WriteWord(child->GetName());
        child->Save(writer);
    }
    writer.Apply(eSDLWriter::BlockEnd);
}

eOrder* ReadChild(eSDLReader& reader)
{
    reader.ReadBlockStart();
    if (reader.Peek(SDL::kBlockEnd)) {
        reader.ReadBlockEnd();
        return nullptr;
    }
    const std::string name = reader.ReadIdentifier(true);
    // Holds the child while its fields are read, so an exception in Load frees it. On success the
    // caller becomes the owner.
    std::unique_ptr<eOrder> child;
    if (SameName(name, kAreaMove)) {
        const float x = ReadFiniteNumber(reader, "move area");
        const float y = ReadFiniteNumber(reader, "move area");
        const float r = ReadFiniteNumber(reader, "move area");
        if (r < 0.0f)
            reader.RaiseError("eOrderProgress", __LINE__, "negative move area radius");
        child.reset(eMoveTask::CreateInArea(eBoundingCircle2(Vector2(x, y), r)));
    } else if (SameName(name, kAiming)) {
        child.reset(eWeaponAiming::Create(false));
    } else {
        child.reset(eOrder::CreateByName(name));
        if (!child)
            reader.RaiseError("eOrderProgress", __LINE__, "unknown child order \"" + name + "\"");
    }
    child->Load(reader);
    reader.ReadBlockEnd();
    return child.release();
}

float ReadFiniteNumber(eSDLReader& reader, const char* what)
{
    const float v = reader.ReadFloat();
    if (!std::isfinite(v))
        reader.RaiseError("eOrderProgress", __LINE__, std::string("bad ") + what + " in a saved order");
    return v;
}

int32_t ReadNumberIn(eSDLReader& reader, int32_t low, int32_t high, const char* what)
{
    // Wider than the result, so that the message can show a number past 32 bits. With limits 0 and
    // 1, a stored 2 gives "... 2 is outside 0..1 in a saved order".
    int64_t v = 0;
    if (!reader.ReadIntegerIn(low, high, v))
        reader.RaiseError("eOrderProgress", __LINE__,
                          std::string(what) + " " + std::to_string(v) + " is outside " + std::to_string(low) +
                              ".." + std::to_string(high) + " in a saved order");
    return int32_t(v);
}

Vector3 ReadPoint(eSDLReader& reader, const char* what)
{
    Vector3 p;
    p.x = ReadFiniteNumber(reader, what);
    p.y = ReadFiniteNumber(reader, what);
    p.z = ReadFiniteNumber(reader, what);
    return p;
}

void WritePoint(eSDLWriter& writer, const Vector3& point)
{
    writer.WriteFloatExact(point.x);
    writer.WriteFloatExact(point.y);
    writer.WriteFloatExact(point.z);
}

} // namespace Order
