/*
 * Stores map limits per player and applies them to points, segments, the camera and the haze.
 * BuildCommon merges the named clippers into m_common and SetForAllPlayers copies one of them into
 * the player slots, so both have to run again after the named ones change. The camera setters and
 * haze functions look up the current player's slot on each call, with the cam_ variables loosening
 * the camera's bounds. Water, players and the view are reached through the function pointers in
 * ClipperServices, which are tested before use.
 */
#include "scene/eSceneClippers.h"

#include "core/eConsoleVar.h"
#include "core/eFormat.h"
#include "data/eDDAAttributes.h"
#include "data/eDDABinders.h"
#include "data/eDDAContext.h"
#include "data/eDDAFunction.h"
#include "data/eDDAPack.h"
#include "data/eDDAServer.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "geometry/eBox.h"
#include "render/eCamera.h"
#include "render/eHaze.h"
#include "scene/eScenePlayers.h"

#include <algorithm>
#include <cmath>

namespace Scene {

// At 0 the clipper is ignored: the angle is held to 0 to 90 degrees and the distance to at least
// 1.
Core::eConsoleVarInt cam_clip("cam_clip", 1, "the camera keeps to the current player's map limits");
// While on, the clipper's own angle range isn't used and a change of distance doesn't tilt the
// camera.
Core::eConsoleVarBool cam_viewAngleFree("cam_viewAngleFree", true, "the view angle is bounded only loosely");
Core::eConsoleVarFloat cam_viewAngleFreeMin("cam_viewAngleFreeMin", 10.0f, "lowest free view angle, degrees");
Core::eConsoleVarFloat cam_viewAngleFreeMax("cam_viewAngleFreeMax", 85.0f, "highest free view angle, degrees");
Core::eConsoleVarFloat cam_viewAngleDistanceK("cam_viewAngleDistanceK", 0.5f,
                                              "how fast the lowest view angle grows with the distance");
// This and the next value can widen a clipper's distance range but not narrow it: 220 to 240
// becomes 200 to 250, while 150 to 400 stays.
Core::eConsoleVarFloat cam_distanceFreeMin("cam_distanceFreeMin", 200.0f, "the camera may come at least this near");
Core::eConsoleVarFloat cam_distanceFreeMax("cam_distanceFreeMax", 250.0f, "the camera may go at least this far");

namespace {

// The limit boxes are flat, so these two stand in as floor and ceiling where the world box is used
// in three dimensions.
constexpr float kLowZ = -1024.0f;
constexpr float kHighZ = 4096.0f;
constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kRadiansToDegrees = 57.29578f;

void Widen(eBoundingBox2& box, const eBoundingBox2& other)
{
    box.min.x = std::min(box.min.x, other.min.x);
    box.min.y = std::min(box.min.y, other.min.y);
    box.max.x = std::max(box.max.x, other.max.x);
    box.max.y = std::max(box.max.y, other.max.y);
}

// A box's and a range's reflected forms: typed values (a box as its four
// floats under the box's type, a range as itself), their numbers in the text
// form, and the property editor's texts rounded half away from zero (two
// decimals for a box, three for a range).
double Rounded(float value, double scale)
{
    const double rounded = std::round(double(value) * scale) / scale;
    return rounded == 0.0 ? 0.0 : rounded; // no "-0"
}

// Order min.x, min.y, max.x, max.y, shared by the packed value and the text form; changing it
// would misread stored boxes.
struct eBoxFloats
{
    float values[4];
};

eBoxFloats FloatsOf(const eBoundingBox2& box)
{
    return {{box.min.x, box.min.y, box.max.x, box.max.y}};
}

void SetFloats(eBoundingBox2& box, const float (&values)[4])
{
    box.min = Vector2(values[0], values[1]);
    box.max = Vector2(values[2], values[3]);
}

const DDA::eBinderOps kBoxOps = {
    [](const void*) { return DDA::TypeOf<eBoundingBox2>(); },
    [](const void* v, DDA::eValue& value) {
        const eBoxFloats floats = FloatsOf(*static_cast<const eBoundingBox2*>(v));
        value.SetRaw(floats.values, DDA::TypeOf<eBoundingBox2>(), sizeof floats.values);
    },
    [](void* v, const DDA::eValue& value) {
        eBoxFloats floats{};
        if (DDA::UnpackRaw(floats.values, value, DDA::TypeOf<eBoundingBox2>(), sizeof floats.values))
            SetFloats(*static_cast<eBoundingBox2*>(v), floats.values);
    },
    [](void* v, eSDLReader& reader, const DDA::eAttributes&) {
        eBoxFloats floats{};
        for (float& value : floats.values)
            value = reader.ReadFloat();
        SetFloats(*static_cast<eBoundingBox2*>(v), floats.values);
    },
    [](const void* v, eSDLWriter& writer, const DDA::eAttributes&) {
        for (float value : FloatsOf(*static_cast<const eBoundingBox2*>(v)).values)
            writer.WriteFloat(value);
    },
    [](const void* v, DDA::eString& text, const DDA::eAttributes&) {
        const eBoxFloats floats = FloatsOf(*static_cast<const eBoundingBox2*>(v));
        const std::string shown = Core::format("{(%1% %2%) (%3% %4%)}") % Rounded(floats.values[0], 100.0) %
                                  Rounded(floats.values[1], 100.0) % Rounded(floats.values[2], 100.0) %
                                  Rounded(floats.values[3], 100.0);
        text.Assign(shown.c_str());
    },
};

const DDA::eBinderOps kRangeOps = {
    [](const void*) { return DDA::TypeOf<tRange<float>>(); },
    [](const void* v, DDA::eValue& value) { DDA::PackFixed(*static_cast<const tRange<float>*>(v), value); },
    [](void* v, const DDA::eValue& value) { DDA::UnpackFixed(*static_cast<tRange<float>*>(v), value); },
    [](void* v, eSDLReader& reader, const DDA::eAttributes&) {
        tRange<float>& range = *static_cast<tRange<float>*>(v);
        range.min = reader.ReadFloat();
        range.max = reader.ReadFloat();
    },
    [](const void* v, eSDLWriter& writer, const DDA::eAttributes&) {
        const tRange<float>& range = *static_cast<const tRange<float>*>(v);
        writer.WriteFloat(range.min);
        writer.WriteFloat(range.max);
    },
    [](const void* v, DDA::eString& text, const DDA::eAttributes&) {
        const tRange<float>& range = *static_cast<const tRange<float>*>(v);
        const std::string shown = Core::format("(%1% %2%)") % Rounded(range.min, 1000.0) % Rounded(range.max, 1000.0);
        text.Assign(shown.c_str());
    },
};

DDA::eAttributes SavedValue()
{
    DDA::eAttributes attributes;
    attributes.Set(DDA::eAttributes::Saved, true);
    return attributes;
}

void DescribeBox(const char* name, eBoundingBox2& box)
{
    DDA::PropertyOps(name, &box, kBoxOps, SavedValue());
}

void DescribeRange(const char* name, tRange<float>& range)
{
    DDA::PropertyOps(name, &range, kRangeOps, SavedValue());
}

eCamera* Camera()
{
    return Render::CurrentCamera;
}

} // namespace

// ---- eClipper

void eClipper::Describe()
{
    DescribeBox("world", world);
    DescribeBox("camera", camera);
    DescribeBox("pather", pather);
    DescribeRange("distance", distance);
    DescribeRange("viewAngle", viewAngle);
    float level = 0.0f;
    const eClipperServices& services = ClipperServices();
    if (services.getWaterLevel)
        services.getWaterLevel(level);
    // A level within 0.00001 of zero isn't marked as saved; that is also the case when no access
    // is installed, as level then stays 0.
    const DDA::eAttributes water(DDA::eAttributes::Saved, std::fabs(level) >= 0.00001f);
    if (DDA::CustomPropertyFloat("water", level, &water)) {
        level = DDA::ReadFloat();
        if (services.setWaterLevel)
            services.setWaterLevel(level);
    }
}

// With x from 0 to 100 and a margin of 10, 95 becomes 90 and 3 becomes 10. The result comes from
// comparing with the old point, so one already within the limits returns false.
bool eClipper::ClampPoint(Vector3& point, float margin) const
{
    const Vector3 before = point;
    auto clamp = [margin](float& value, float low, float high) {
        if (value < low + margin)
            value = low + margin;
        else if (value > high - margin)
            value = high - margin;
    };
    clamp(point.x, world.min.x, world.max.x);
    clamp(point.y, world.min.y, world.max.y);
    clamp(point.z, kLowZ, kHighZ);
    return point.x != before.x || point.y != before.y || point.z != before.z;
}

// Intersects the line with the six faces and keeps the farthest hit on the box. For a start inside
// the box the hit behind it has a negative t, so the maximum is the way out. With x and y from 0
// to 100, going from (50, 50, 0) to (150, 50, 0) gives t = -50 and 50 over a length of 100, so end
// becomes (100, 50, 0). An end inside is left alone.
bool eClipper::ClipSegment(const Vector3& start, Vector3& end) const
{
    Vector3 direction = end - start;
    const float length = std::sqrt(Vector3::Dot(direction, direction));
    if (length <= 0.0f)
        return false;
    // Unit length makes t a distance, which can be compared with length below.
    direction = direction * (1.0f / length);
    const float low[3] = {world.min.x, world.min.y, kLowZ};
    const float high[3] = {world.max.x, world.max.y, kHighZ};
    const float origin[3] = {start.x, start.y, start.z};
    const float dir[3] = {direction.x, direction.y, direction.z};
    bool crossed = false;
    float exit = 0.0f;
    for (int axis = 0; axis < 3; ++axis) {
        // Nearly parallel to this pair of faces: dividing would blow t up, and the other axes
        // still give the exit.
        if (std::fabs(dir[axis]) <= 0.00001f)
            continue;
        for (const float plane : {low[axis], high[axis]}) {
            const float t = (plane - origin[axis]) / dir[axis];
            bool inside = true;
            // A face's plane reaches beyond the box; the hit counts only if the other two
            // coordinates fall within it.
            for (int other = 0; other < 3 && inside; ++other) {
                if (other == axis)
                    continue;
                const float p = origin[other] + t * dir[other];
                inside = p >= low[other] && p <= high[other];
            }
            if (!inside)
                continue;
            exit = crossed ? std::max(exit, t) : t;
            crossed = true;
        }
    }
    if (!crossed || exit >= length)
        return false;
    end = start + direction * exit;
    return true;
}

// Linear in d and not clamped, so a d outside the range extrapolates. With distances 100 to 300,
// angles 20 to 60 and a factor of 0.5, d = 200 gives 20 + 0.5 * 40 * 0.5 = 30. An empty or
// reversed distance range gives the lowest angle, which also avoids dividing by zero.
float eClipper::ViewAngleForDistance(float d) const
{
    if (distance.min < distance.max)
        return viewAngle.min + (d - distance.min) / (distance.max - distance.min) * (viewAngle.max - viewAngle.min) *
                                   cam_viewAngleDistanceK.value;
    return viewAngle.min;
}

void eClipper::CopyLimits(const eClipper& other)
{
    world = other.world;
    pather = other.pather;
    camera = other.camera;
    viewAngle = other.viewAngle;
    distance = other.distance;
}

const eBoundingBox2& eClipper::GetExtendedPatherBox() const
{
    // Rebuilt on each call because the pather box and the haze distance can change in between, and
    // the clippers share the one result.
    static eBoundingBox2 extended;
    const float grow = float(Render::r_hazeBoundaryDistance.value);
    extended.min = Vector2(pather.min.x - grow, pather.min.y - grow);
    extended.max = Vector2(pather.max.x + grow, pather.max.y + grow);
    return extended;
}

const eBoundingBox2& eClipper::GetExtendedWorldBox() const
{
    static eBoundingBox2 extended;
    const float grow = float(Render::r_hazeBoundaryDistance.value);
    extended.min = Vector2(world.min.x - grow, world.min.y - grow);
    extended.max = Vector2(world.max.x + grow, world.max.y + grow);
    return extended;
}

// ---- eClippers

eClippers::eClippers()
{
    options |= DDA::eGenericVector::DescribeItems | DDA::eGenericVector::NamedItems;
}

eClippers::~eClippers()
{
    Clear();
}

void eClippers::Describe()
{
    DDA::eNamedVector<eClipper>::Describe();
    switch (DDA::Function("Set For All Players", DDA::TypeOf<void>())) {
    case DDA::FunctionFind:
    case DDA::FunctionCall: {
        std::string text;
        DDA::PropertyString("name", text);
        if (DDA::IsCallDone())
            Clippers().SetForAllPlayers(eTag(text));
        break;
    }
    default:
        break;
    }
}

DDA::eServer* eClippers::CreateItem(const char* name)
{
    eClipper* clipper = static_cast<eClipper*>(DDA::eNamedVector<eClipper>::CreateItem(name));
    const DDA::eRequest* request = DDA::CurrentRequest();
    // Items made by a text load keep their default limits here, as the text brings the values;
    // ones made otherwise, or with no request running, start from the common limits.
    const bool textLoad = request && (request->code & DDA::Code::KindMask) == DDA::Code::TextLoad;
    if (!textLoad)
        clipper->CopyLimits(m_common);
    return clipper;
}

const eClipper& eClippers::ForPlayer(int player) const
{
    // Any number outside the player range, such as the 255 of a non-actor, falls back to the
    // common limits.
    return player >= 0 && player < kMaxPlayers ? m_players[player] : m_common;
}

const eClipper& eClippers::ForEntity(const eEntity* entity) const
{
    const eClipperServices& services = ClipperServices();
    if (!entity || !services.playerOf)
        return m_common;
    return ForPlayer(services.playerOf(*entity));
}

const eClipper& eClippers::ForCurrentPlayer() const
{
    return ForPlayer(GetCurrentPlayer());
}

const eClipper& eClippers::Find(const eTag& wanted) const
{
    for (size_t i = 0; i < Size(); ++i)
        if (Item(i)->name == wanted)
            return *Item(i);
    static eClipper scratch;
    scratch.name = eTag();
    scratch.CopyLimits(m_common);
    return scratch;
}

void eClippers::SetForAllPlayers(const eTag& wanted)
{
    // Kept as asked for, even when no clipper has that name; the players then get the common
    // limits and a default tag, so BuildCommon has to come first for those to be current.
    m_forAll = wanted;
    const eClipper& found = Find(wanted);
    for (eClipper& player : m_players) {
        player.CopyLimits(found);
        player.name = found.name;
    }
}

void eClippers::EnsureDefault()
{
    if (Size() == 0) {
        eClipper* clipper = new eClipper;
        clipper->name = eTag("[auto]");
        Append(clipper);
    }
}

// The first clipper itself is widened to hold the others' boxes, so its own boxes change too. Only
// boxes are merged: the view angle and distance ranges are the first clipper's. Boxes from 0 to
// 100 and 50 to 200 on an axis give 0 to 200.
void eClippers::BuildCommon()
{
    EnsureDefault();
    eClipper& first = *Item(0);
    for (size_t i = 1; i < Size(); ++i) {
        Widen(first.world, Item(i)->world);
        Widen(first.pather, Item(i)->pather);
        Widen(first.camera, Item(i)->camera);
    }
    m_common.CopyLimits(first);
}

void eClippers::Reset()
{
    m_forAll = eTag();
    m_shown = eTag();
    // Clear comes before EnsureDefault, which adds the "[auto]" clipper only to an empty list.
    Clear();
    EnsureDefault();
    m_common = eClipper();
    for (eClipper& player : m_players)
        player = eClipper();
}

void eClippers::SetCameraViewAngle(float degrees)
{
    eCamera* camera = Camera();
    if (!camera)
        return;
    const eClipper& clipper = Clippers().ForCurrentPlayer();
    float low, high;
    if (cam_clip.value == 0) {
        low = 0.0f;
        high = 90.0f;
    } else if (cam_viewAngleFree.value) {
        low = cam_viewAngleFreeMin.value;
        high = cam_viewAngleFreeMax.value;
    } else {
        // Uses the camera's present distance, so a caller changing both has to set the distance
        // first.
        low = clipper.ViewAngleForDistance(camera->GetDistance());
        high = clipper.viewAngle.max;
    }
    if (degrees < low)
        degrees = low;
    else if (degrees > high)
        degrees = high;
    camera->SetPitch(degrees * kDegreesToRadians);
}

void eClippers::SetCameraDistance(float d)
{
    eCamera* camera = Camera();
    if (!camera)
        return;
    const eClipper& clipper = Clippers().ForCurrentPlayer();
    if (cam_clip.value == 0) {
        d = std::max(d, 1.0f);
    } else {
        const float low = std::min(clipper.distance.min, cam_distanceFreeMin.value);
        const float high = std::max(clipper.distance.max, cam_distanceFreeMax.value);
        if (d < low)
            d = low;
        else if (d > high)
            d = high;
    }
    // Read before SetDistance, as the tilt below scales by the ratio of the lowest angles at the
    // two distances.
    const float old = camera->GetDistance();
    camera->SetDistance(d);
    // Keeps the tilt in proportion to the lowest angle: if that goes from 30 to 40, a view angle
    // of 45 becomes 60, and SetCameraViewAngle then clamps it for the new distance. Without the
    // clipper's angles in force (cam_clip off or free angles) there is nothing to follow.
    if (cam_clip.value != 0 && clipper.viewAngle.min > 0.0f && !cam_viewAngleFree.value) {
        const float before = clipper.ViewAngleForDistance(old);
        if (before != 0.0f)
            SetCameraViewAngle(GetCameraViewAngle() * clipper.ViewAngleForDistance(d) / before);
    }
}

eClippers& Clippers()
{
    static eClippers clippers;
    return clippers;
}

// ---- camera and haze

float GetCameraDistance()
{
    return Camera() ? Camera()->GetDistance() : 0.0f;
}

float GetCameraViewAngle()
{
    return Camera() ? Camera()->GetPitch() * kRadiansToDegrees : 0.0f;
}

float GetCameraYawAngle()
{
    return Camera() ? Camera()->GetYaw() * kRadiansToDegrees : 0.0f;
}

void SetCameraYawAngle(float degrees)
{
    if (Camera())
        Camera()->SetYaw(degrees * kDegreesToRadians);
}

Vector3 GetCameraTarget()
{
    return Camera() ? Camera()->GetTarget() : Vector3();
}

void CameraLookAt(const Vector3& point)
{
    if (ClipperServices().lookAt)
        ClipperServices().lookAt(point);
}

// Multiplies an x and a y falloff, each running from 1 at the pather box's edge to 0 at the
// extended box's edge. With a haze distance of 100, a point 50 outside in x and 75 outside in y
// gets 0.5 * 0.25 = 0.125. With the haze off the factor is 1.
float GetHazeFactor(const Vector3& point)
{
    if (!Render::Haze().IsEnabled())
        return 1.0f;
    const eBoundingBox2& box = Clippers().ForCurrentPlayer().GetExtendedPatherBox();
    const float h = float(Render::r_hazeBoundaryDistance.value);
    const float dx = std::max(0.0f, std::min(box.max.x - point.x, point.x - box.min.x));
    const float dy = std::max(0.0f, std::min(box.max.y - point.y, point.y - box.min.y));
    float f = 1.0f;
    // Not met by a haze distance of 0, since dx is at least 0, so there is no division by zero.
    if (h > dx)
        f = dx / h;
    if (h > dy)
        f = f * dy / h;
    return std::clamp(f, 0.0f, 1.0f);
}

// True as soon as one side sticks out, even if most of the box is within; touching the edge still
// counts as inside. The haze margin isn't added.
bool IsOutsidePatherBox(const Box3& box)
{
    const eBoundingBox2& pather = Clippers().ForCurrentPlayer().pather;
    return box.min.x < pather.min.x || box.min.y < pather.min.y || box.max.x > pather.max.x ||
           box.max.y > pather.max.y;
}

const eBoundingBox2& GetHazeBoundary()
{
    static eBoundingBox2 unlimited(Vector2(-1000000.0f, -1000000.0f), Vector2(1000000.0f, 1000000.0f));
    if (Render::Haze().IsEnabled())
        return Clippers().ForCurrentPlayer().GetExtendedPatherBox();
    return unlimited;
}

eClipperServices& ClipperServices()
{
    // The pointers start null and the callers test them, so the limits work before the modules
    // above install theirs.
    static eClipperServices services;
    return services;
}

void RegisterClipperVariables()
{
    cam_clip.Register();
    cam_viewAngleFree.Register();
    cam_viewAngleFreeMin.Register();
    cam_viewAngleFreeMax.Register();
    cam_viewAngleDistanceK.Register();
    cam_distanceFreeMin.Register();
    cam_distanceFreeMax.Register();
}

} // namespace Scene
