/*
 * Puts boats on the water and runs torpedoes below its surface. Without physics, a boat's height
 * is the water level less its current line, which creeps toward a target line once a quant; moves
 * are tested against the shore, then nudged off it or refused. Under physics, a simulator pushes
 * the hull up at its corners, or at its remaining floats once some are lost, before the body step.
 * Torpedoes gather speed along their heading at a fixed depth and raise an event when the ground
 * rises above them. The register function must run before blocks are read or written, since both
 * use its keyword lists.
 */
#include "units/chassis/eChassisWater.h"

#include "animation/eBone.h"
#include "animation/eView.h"
#include "core/eFormat.h"
#include "core/eQuantControl.h"
#include "data/eDDABinders.h"
#include "data/eSDLKeyword.h"
#include "data/eSDLKeywordScope.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eEntityRaw.h"
#include "entity/eEntityServices.h"
#include "entity/eGameEntity.h"
#include "entity/eSkeleton.h"
#include "entity/eVolume.h"
#include "entity/interaction/eInteractionInfo.h"
#include "entity/interaction/eInteractionTerrain.h"
#include "entity/terrain/eHeightmap.h"
#include "entity/terrain/eTerrainServices.h"
#include "entity/terrain/eTerritory.h"
#include "entity/terrain/eTerritoryTypes.h"
#include "geometry/trace/eTraceVolume.h"
#include "units/actor/eActor.h"
#include "units/chassis/eChassisManager.h"
#include "units/chassis/eLocomotionPath.h"
#include "units/chassis/ePathBuilders.h"
#include "units/eActorParts.h"
#include "geometry/eSignedZeros.h"

#include <algorithm>
#include <cmath>
#include <strings.h>

namespace Actor {

namespace {

// The values must stay consecutive and in the order of the name arrays in RegisterWaterChassis,
// which numbers keywords as first value plus index. The boat's reader also tests this range by its
// first and last entry.
enum : int32_t { KW_WaterLine = 345, KW_CurWaterLine, KW_SinkSpeed };
// RunSpeed: saved games only.
enum : int32_t { KW_MaxSpeed = 627, KW_Acceleration, KW_Depth, KW_RunSpeed };

eSDLKeyword* g_waterKeywords = nullptr;
eSDLKeyword g_waterNodes[3];
eSDLKeyword* g_torpedoKeywords = nullptr;
eSDLKeyword g_torpedoNodes[4];
eChassisRegistration g_waterKind;
eChassisRegistration g_torpedoKind;
Physics::eSimulatorRecord g_waterSimulator{
    "water", [](eGameEntity& entity) -> std::unique_ptr<Physics::eBodySimulator> {
        return std::make_unique<eWaterborneSimulator>(entity);
    }};
// The fall hook that was installed before ours. RefusesFall asks it first, so both answers count.
bool (*g_previousRefusesFall)(const eEntity&) = nullptr;

constexpr float kTolerance = 0.00001f;
constexpr uint16_t kBuoyantFlag = 0x800;

Vector2 UnitOrX(const Vector2& v)
{
    // A vector too short to have a direction becomes +X, so placements built from the result have
    // axes of length one.
    const float length = std::sqrt(v.x * v.x + v.y * v.y);
    return length > 0.00001f ? Vector2(v.x / length, v.y / length) : Vector2(1.0f, 0.0f);
}

// The metres value that reads back to the held value bit for bit (a saved
// game must load to the same checksum).
float ExactSource(float held, float scale)
{
    // Division and multiplication each round, so held / scale may not multiply back to held. The
    // loop steps to the neighbouring float on the side that brings the product closer, and after
    // eight steps settles for the last value tried. A negative scale reverses the direction of the
    // step.
    float value = held / scale;
    for (int i = 0; i < 8 && value * scale != held; ++i)
        value = std::nextafter(value, value * scale < held ? (scale > 0.0f ? 1e30f : -1e30f)
                                                           : (scale > 0.0f ? -1e30f : 1e30f));
    return value;
}

void WriteValue(eSDLWriter& writer, int32_t keyword, float value)
{
    writer.OpenBlock(keyword);
    writer.WriteFloatExact(value);
    writer.Apply(eSDLWriter::BlockEndLine);
}

// An upright placement at the point, facing along the heading.
void Upright(Matrix34& out, const Vector3& at, const Vector2& heading)
{
    // The heading must have unit length, as it becomes the X axis unchanged. Y is X turned a
    // quarter left: heading (1, 0) gives Y (-0, 1), and that negative zero is why the matrix is
    // cleaned at the end.
    out.X = Vector3(heading.x, heading.y, 0.0f);
    out.Y = Vector3(-heading.y, heading.x, 0.0f);
    out.Z = Vector3(0.0f, 0.0f, 1.0f);
    out.T = at;
    ClearNegativeZeros(out);
}

float GroundAt(float x, float y)
{
    return Scene::GetTerrainHeight(Vector3(x, y, 0.0f));
}

// The definition's entity, whose volumes are the whole hull; the entity
// itself when it has none.
const eGameEntity& BuoyantSource(const eGameEntity& entity)
{
    // Counting on the definition rather than the entity keeps the total right for a hull that has
    // already lost volumes when the simulator is attached.
    const eEntity* prototype = Entity::FindRawEntity(entity.GetDefinitionName());
    if (prototype && prototype != &entity && (prototype->GetKind() & eEntity::KindGameEntity))
        return static_cast<const eGameEntity&>(*prototype);
    return entity;
}

// A volume whose bone moved gets its world placement anew.
void RefreshWorld(Entity::eVolume& volume)
{
    if (volume.GetBone() && volume.GetBone()->IsWorldDirty())
        volume.UpdateWorldTransform();
    else
        volume.Refresh();
}

bool RefusesFall(const eEntity& entity)
{
    // Either side can refuse: the earlier hook's yes stands, otherwise an actor is kept from
    // falling while its chassis reports being in water.
    if (g_previousRefusesFall && g_previousRefusesFall(entity))
        return true;
    return (entity.GetKind() & eEntity::KindActor) && static_cast<const eActor&>(entity).GetChassis().IsInWater();
}

} // namespace

float WaterLevel()
{
    // A world without a water level counts as having it at 0, so callers need no test of their
    // own.
    float level = 0.0f;
    return Terrain::GetWaterLevel(level) ? level : 0.0f;
}

bool IsWaterAt(const Vector3& point)
{
    // The low byte alone is compared; the higher bits of the terrain type do not matter here.
    // Values 3, 4 and 5 count as water.
    const int pp = int(Scene::GetTerrainType(point) & 0xFF);
    return pp >= 3 && pp <= 5;
}

// ---- the boat

eChassis* eChassisWater::CopyFrom(const eChassis& prototype, int mode)
{
    eChassisWheel::CopyFrom(prototype, mode);
    if (const eChassisWater* from = dynamic_cast<const eChassisWater*>(&prototype)) {
        waterLine = from->waterLine;
        sinkSpeed = from->sinkSpeed;
        // A spawned boat starts at its target depth.
        currentWaterLine = from->waterLine;
    }
    return this;
}

bool eChassisWater::LoadBlock(int phase, eSDLReader& reader)
{
    // Negative phases hold no boat keywords and go straight to the base.
    if (phase < 0)
        return eChassisWheel::LoadBlock(phase, reader);
    int32_t keyword = 0;
    {
        eSDLKeywordScope scope(reader, g_waterKeywords);
        if (reader.Peek(SDL::kKeyword)) {
            keyword = reader.ReadKeyword();
            // A keyword that is not one of the boat's three must be put back, or the wheel
            // chassis's reader below would miss it. The inner braces end the boat's keyword scope
            // before that reader runs.
            if (keyword < KW_WaterLine || keyword > KW_SinkSpeed) {
                reader.UngetToken();
                keyword = 0;
            }
        }
        switch (keyword) {
        case KW_WaterLine:
            // Metres to world units: 1.5 in the text is held as 30. Save divides by the same
            // factor.
            waterLine = reader.ReadFloat() * 20.0f;
            return true;
        case KW_CurWaterLine:
            currentWaterLine = reader.ReadFloat() * 20.0f;
            return true;
        case KW_SinkSpeed:
            // A text value of 0.5 is held as 0.01, which is also the default Save compares with
            // when it has no prototype. Quant uses the held value as the largest change of the
            // line in one quant.
            sinkSpeed = reader.ReadFloat() * 0.02f;
            return true;
        default:
            break;
        }
    }
    return eChassisWheel::LoadBlock(phase, reader);
}

void eChassisWater::Save(eSDLWriter& writer, const eChassis* reference) const
{
    eChassisWheel::Save(writer, reference);
    const eChassisWater* prototype = dynamic_cast<const eChassisWater*>(reference);
    // Values equal to the reference within the tolerance are left out, as loading starts from the
    // prototype. Without a boat to compare with, the bases are 0 for the line and 0.01 for the
    // sink speed.
    const float baseLine = prototype ? prototype->waterLine : 0.0f;
    const float baseSink = prototype ? prototype->sinkSpeed : 0.5f * 0.02f;
    writer.PushKeywords(g_waterKeywords);
    if (std::fabs(waterLine - baseLine) > kTolerance)
        WriteValue(writer, KW_WaterLine, ExactSource(waterLine, 20.0f));
    // A loaded boat starts at the definition's line: one that has come to
    // rest at another line writes it too, or it would sink again.
    if (std::fabs(currentWaterLine - waterLine) > kTolerance || std::fabs(currentWaterLine - baseLine) > kTolerance)
        WriteValue(writer, KW_CurWaterLine, ExactSource(currentWaterLine, 20.0f));
    if (std::fabs(sinkSpeed - baseSink) > kTolerance)
        WriteValue(writer, KW_SinkSpeed, ExactSource(sinkSpeed, 0.02f));
    writer.PopKeywords();
}

bool eChassisWater::FitToGround(Matrix34& out, const Vector3* position, const Vector3* direction)
{
    if (!owner)
        return false;
    // Only x and y of the position are used; the height comes from the water, not from the terrain
    // or the caller. With the water at 100 and a current line of 10 the origin sits at 90. Either
    // pointer may be null: the owner's position and the chassis's own facing then stand in.
    const Vector3 p = position ? *position : owner->GetPosition();
    const Vector2 heading = direction ? UnitOrX(Vector2(direction->x, direction->y)) : facing;
    Upright(out, Vector3(p.x, p.y, WaterLevel() - currentWaterLine), heading);
    return true;
}

void eChassisWater::Quant()
{
    eChassisWheel::Quant();
    if (!owner)
        return;
    // Under physics the body's height belongs to the simulator, so the line stays as it is.
    // Otherwise the gap closes by at most sinkSpeed and the last step lands on the target: a gap
    // of 0.025 at 0.01 takes steps of 0.01, 0.01 and 0.005.
    if (!owner->IsSimulating() && std::fabs(waterLine - currentWaterLine) > kTolerance) {
        // Once a quant, whatever its length: the sink speed is per quant.
        currentWaterLine += std::clamp(waterLine - currentWaterLine, -sinkSpeed, sinkSpeed);
        // MoveTo works out the height from the current line itself, so the new line is applied
        // here only when the pather is idle.
        if (patherState == PatherIdle) {
            const Vector3& p = owner->GetPosition();
            const Vector3& x = owner->GetPlacement().X;
            SetPlacement(Vector2(p.x, p.y), Vector2(x.x, x.y));
        }
        // At rest again: a boat without a brain is stepped no longer, as
        // one loaded at this line would not be.
        if (std::fabs(waterLine - currentWaterLine) <= kTolerance)
            owner->UpdateQuantState();
    }
    // The bubble bones follow the water surface only while the body is simulated.
    if (owner->IsSimulating())
        if (eSkeleton* skeleton = owner->GetSkeleton())
            UpdateBubbleBones(*skeleton);
}

bool eChassisWater::IsMoving() const
{
    // A boat that is still sinking or rising counts as moving even at zero speed, which keeps it
    // stepped until Quant has closed the gap.
    return std::fabs(waterLine - currentWaterLine) > kTolerance || eChassisWheel::IsMoving();
}

bool eChassisWater::IsInWater() const
{
    // A broken boat is not in the water by this test, so RefusesFall no longer holds it up.
    return owner && !IsBroken() && IsWaterAt(owner->GetPosition());
}

bool eChassisWater::CanStandAt(const Vector3& point) const
{
    // The target line is used, not the current one, so a boat that has yet to sink is judged by
    // its final depth. With the water at 100 and a line of 10 the ground must lie below 90.
    return IsWaterAt(point) && Scene::GetTerrainHeight(point) < WaterLevel() - waterLine;
}

void eChassisWater::DescribeProperties()
{
    eChassisWheel::DescribeProperties();
    // World units to metres for display, undone by the factor 20 below. An edit moves only the
    // target; the current line follows in Quant at the sink speed.
    float value = waterLine * 0.05f;
    if (DDA::PropertyFloat("waterline", value)) {
        waterLine = value * 20.0f;
        // A boat without a brain is stepped only while it moves: sinking
        // or rising, it must be.
        if (owner)
            owner->UpdateQuantState();
    }
}

void eChassisWater::CopyState(const eChassis& previous)
{
    eChassisWheel::CopyState(previous);
    if (owner)
        lastWaterPosition = Vector2(owner->GetPosition().x, owner->GetPosition().y);
}

float eChassisWater::GetPathCost(const Locomotion::PathStatistics& statistics) const
{
    return CarPathCost(statistics, 0.35f);
}

void eChassisWater::CreateLocomotionPath(const std::vector<Vector2>& route, Locomotion::Path& path, int flag)
{
    BuildCarPath(route, path, flag, 2.0f * turnRadius, 20.0f, true);
}

int eChassisWater::ExecuteMove(eMoveTask& order, int phase)
{
    // MoveTo returns nothing, so it reports a refusal through this flag. It is cleared as it is
    // read, so that one refusal ends one order and the next starts fresh.
    if (moveRefused) {
        moveRefused = 0;
        return StatusRefused;
    }
    return eChassisWheel::ExecuteMove(order, phase);
}

void eChassisWater::MoveTo(const Vector2& position, const Vector2& direction, float distance)
{
    if (!owner)
        return;
    // Leaving the water is refused before any hull test, and the boat stays where it is. This
    // holds for manual control too, unlike the shore test further down.
    if (!IsWaterAt(Vector3(position.x, position.y, 0.0f))) {
        moveRefused = 1;
        return;
    }
    const Vector2 heading = UnitOrX(direction);
    Vector3 at(position.x, position.y, WaterLevel() - currentWaterLine);
    Matrix34 test;
    Upright(test, at, heading);
    // The hull's ground samples, carried from the present placement to the test one.
    std::vector<Physics::eBodySimulator::eSamplePoint> samples;
    // The samples are in world space for the present placement, so they must be moved to the test
    // placement before they say anything about the new position.
    Physics::eBodySimulator::SamplePoints(*owner, 5, samples);
    const Matrix34& now = owner->GetPlacement();
    Vector2 push(0.0f, 0.0f);
    bool grounded = false;
    const Terrain::eTerritory* territory = Terrain::GetTerritory();
    for (const Physics::eBodySimulator::eSamplePoint& sample : samples) {
        const Vector3 d(sample.point.x - now.T.x, sample.point.y - now.T.y, sample.point.z - now.T.z);
        // Dot products with the present axes give the point in the hull's frame, and the test axes
        // carry it back out. The test placement is upright, so local z is simply added. For a boat
        // at (100, 0) facing +X, a sample at (110, 0) has lx = 10; tested at (200, 50) facing +Y
        // it lands on (200, 60).
        const float lx = d.x * now.X.x + d.y * now.X.y + d.z * now.X.z;
        const float ly = d.x * now.Y.x + d.y * now.Y.y + d.z * now.Y.z;
        const float lz = d.x * now.Z.x + d.y * now.Z.y + d.z * now.Z.z;
        const Vector3 w(at.x + test.X.x * lx + test.Y.x * ly, at.y + test.X.y * lx + test.Y.y * ly, at.z + lz);
        if (!(GroundAt(w.x, w.y) > w.z))
            continue;
        // Set even if no ray can be cast or none hits: the sample is under ground all the same,
        // and only its share of the push is missing.
        grounded = true;
        Vector3 hit;
        if (!territory || !territory->HasHeightmap() || !territory->IntersectRay(at, w, hit))
            continue;
        const float full = std::sqrt((w.x - at.x) * (w.x - at.x) + (w.y - at.y) * (w.y - at.y) +
                                     (w.z - at.z) * (w.z - at.z));
        const float reach = std::sqrt((hit.x - at.x) * (hit.x - at.x) + (hit.y - at.y) * (hit.y - at.y) +
                                      (hit.z - at.z) * (hit.z - at.z));
        // The ground was met between the hull's origin and the sample. The vector from sample to
        // hit draws that part of the hull back out: origin at x = 0, sample at 30 and hit at 20
        // add -10. Shares of several samples add up.
        if (reach < full) {
            push.x += hit.x - w.x;
            push.y += hit.y - w.y;
        }
    }
    if (grounded) {
        const float squared = push.x * push.x + push.y * push.y;
        const Vector2 n = squared > 0.00001f ? UnitOrX(push) : Vector2(1.0f, 0.0f);
        // The motion: the chassis's velocity, or before any, the step asked for.
        Vector2 v(velocity.x, velocity.y);
        if (v.x * v.x + v.y * v.y <= 0.0f)
            v = Vector2(position.x - owner->GetPosition().x, position.y - owner->GetPosition().y);
        v = v.x * v.x + v.y * v.y > 0.0f ? UnitOrX(v) : Vector2(0.0f, 0.0f);
        // The cosine between the push and the motion: -1 is heading straight at the shore, 0 is
        // gliding along it, 1 is leaving it.
        const float u = n.x * v.x + n.y * v.y;
        if (u < 0.0f) {
            // The shore opposes the motion.
            if (eChassisManager* manager = eChassisManager::OfEntity(owner))
                manager->BeginExitFromWater();
            // A driven path ends here and ExecuteMove reports the refusal. Under manual control
            // the move goes on, with the push below keeping the hull off the shore.
            if (!(manualBits & ManualControl)) {
                moveRefused = 1;
                return;
            }
        }
        const float length = std::sqrt(squared);
        // The correction is spread over several steps so the boat does not jump. Leaving within 60
        // degrees of the push it is at most 0.1; otherwise at most 1.5 times the speed. A push of
        // 10 at speed 0.2 is cut to 0.3, and at speed 0 it vanishes.
        const float limit = u > 0.5f ? 0.1f : std::min(1.5f * std::fabs(speed), length);
        if (length > limit && length > 0.0f) {
            push.x *= limit / length;
            push.y *= limit / length;
        }
        at.x += push.x;
        at.y += push.y;
    }
    lastWaterPosition = Vector2(at.x, at.y);
    // The base gets the corrected point but the heading and distance of the step as asked.
    eChassisWheel::MoveTo(Vector2(at.x, at.y), heading, distance);
}

// ---- the torpedo

eChassis* eChassisTorpedo::CopyFrom(const eChassis& prototype, int mode)
{
    // The gathered speed is left out of the copy, being a state of one torpedo and not of its
    // definition.
    eChassis::CopyFrom(prototype, mode);
    if (const eChassisTorpedo* from = dynamic_cast<const eChassisTorpedo*>(&prototype)) {
        maxSpeed = from->maxSpeed;
        acceleration = from->acceleration;
        depth = from->depth;
    }
    return this;
}

bool eChassisTorpedo::LoadBlock(int phase, eSDLReader& reader)
{
    if (phase < 0)
        return eChassis::LoadBlock(phase, reader);
    {
        eSDLKeywordScope scope(reader, g_torpedoKeywords);
        if (reader.Peek(SDL::kKeyword)) {
            const int32_t keyword = reader.ReadKeyword();
            switch (keyword) {
            case KW_MaxSpeed:
                // Metres a second to units a millisecond: 20 / 1000, so 10 becomes 0.2. The
                // acceleration below divides by 1000 once more, so 10 becomes 0.0002.
                maxSpeed = reader.ReadFloat() * 0.02f;
                return true;
            case KW_Acceleration:
                acceleration = reader.ReadFloat() * 0.00002f;
                return true;
            case KW_Depth:
                depth = reader.ReadFloat() * 20.0f;
                return true;
            case KW_RunSpeed: {
                const float speed = reader.ReadFloat();
                // Checked against the maximum held at this moment, so MaxSpeed has to come from
                // the prototype or stand earlier in the block. Written as a negated range, the
                // test also refuses a value that is not a number. The speed is in internal units
                // and takes no scale, just as Save writes it.
                if (!(speed >= 0.0f && speed <= maxSpeed))
                    reader.RaiseError("eChassisTorpedo", __LINE__,
                                      (Core::format("RunSpeed %1% is outside 0..MaxSpeed (%2%)") % speed % maxSpeed)
                                          .str());
                runSpeed = speed;
                return true;
            }
            default:
                reader.UngetToken();
                break;
            }
        }
    }
    return eChassis::LoadBlock(phase, reader);
}

void eChassisTorpedo::Save(eSDLWriter& writer, const eChassis* reference) const
{
    eChassis::Save(writer, reference);
    // The speed it has gathered: without it a loaded torpedo ran from rest
    // again and fell behind the one of the unsaved game.
    if (runSpeed != 0.0f) {
        // Written unscaled, so it needs no ExactSource to read back bit for bit. A torpedo at rest
        // writes nothing.
        writer.PushKeywords(g_torpedoKeywords);
        writer.OpenBlock(KW_RunSpeed);
        writer.WriteFloatExact(runSpeed);
        writer.Apply(eSDLWriter::BlockEndLine);
        writer.PopKeywords();
    }
}

bool eChassisTorpedo::FitToGround(Matrix34& out, const Vector3* position, const Vector3* direction)
{
    if (!owner)
        return false;
    // The height is kept as given, as Quant has already put it at the running depth. Position and
    // heading are copied first because Quant passes the owner's own placement as the output.
    const Vector3 p = position ? *position : owner->GetPosition();
    const Vector3& x = owner->GetPlacement().X;
    const Vector2 heading = direction ? UnitOrX(Vector2(direction->x, direction->y)) : UnitOrX(Vector2(x.x, x.y));
    Upright(out, p, heading);
    return true;
}

void eChassisTorpedo::Quant()
{
    if (!owner)
        return;
    const float q = float(eQuantControl::Instance().GetQuantPeriod());
    // The speed is raised before the step, so the new speed already moves the torpedo in this
    // quant. With 0.0002 and a quant of 50 ms it grows by 0.01, the first step is 0.5 units, and a
    // maximum of 0.4 is reached after 40 quants.
    runSpeed = std::min(runSpeed + q * acceleration, maxSpeed);
    const Vector3& forward = owner->GetPlacement().X;
    velocity = Vector3(forward.x * runSpeed, forward.y * runSpeed, forward.z * runSpeed);
    const Vector3& p = owner->GetPosition();
    // The height is set afresh from the water level each quant, so a vertical part of the velocity
    // never changes the depth.
    const Vector3 next(p.x + q * velocity.x, p.y + q * velocity.y, WaterLevel() - depth);
    FitToGround(owner->Placement(), &next, nullptr);
    // The grid's own sample under the point, not the blend of its neighbours.
    float ground = 0.0f;
    if (const Terrain::eTerritory* territory = Terrain::GetTerritory(); territory && territory->HasHeightmap()) {
        const Terrain::eHeightmap& map = territory->GetHeightmap();
        // The cell is clamped to the map below, so a torpedo beyond the edge is tested against the
        // border sample. Without a heightmap the ground stays at 0.
        const Point2i cell = map.WorldToCell(next, 0);
        const Terrain::eHeightmap::Level& level = map.GetLevel(0);
        if (!level.cells.empty())
            ground = float(level.At(std::clamp(cell.x, 0, level.width - 1), std::clamp(cell.y, 0, level.height - 1)).height);
    }
    // The event carries the speed of the impact, and the effect is placed at the point just
    // reached. The placement update after the block runs whether or not there was a hit.
    if (ground > next.z) {
        Interaction::eInfo hit(owner);
        hit.SetData(runSpeed);
        hit.RaiseMappedEvent("ground_hit");
        Interaction::eInfo effect(owner);
        effect.SetPosition(next);
        effect.SetEffector(owner);
        Interaction::SpawnTerrainEffect(Interaction::EffectHit, effect);
    }
    owner->UpdatePlacement(3, 1);
}

// ---- the boat's body under physics

void eWaterborneSimulator::OnAttach()
{
    // The number of floats on an undamaged hull. ApplyBuoyancy compares the floats still present
    // with it to tell whether some were lost.
    for (const auto& volume : BuoyantSource(GetEntity()).GetVolumes().Items())
        if (volume->GetFlags() & kBuoyantFlag)
            ++buoyantVolumeCount;
}

void eWaterborneSimulator::OnSimulationChanged(bool started)
{
    // The hull is measured once, when physics takes over; ApplyBuoyancy relies on these extents
    // for its corners.
    if (!started)
        return;
    eGameEntity& entity = GetEntity();
    const Matrix34& placement = entity.GetPlacement();
    float minA = 1e30f, maxA = -1e30f, minB = 1e30f, maxB = -1e30f;
    std::vector<Vector3> points;
    for (const auto& item : entity.GetVolumes().Items()) {
        Entity::eVolume* volume = item.get();
        if (!(volume->GetFlags() & kBuoyantFlag) || !volume->GetShape())
            continue;
        RefreshWorld(*volume);
        points.clear();
        volume->GetShape()->GetSurfacePoints(volume->GetWorldMatrix(), points);
        for (const Vector3& point : points) {
            const Vector3 d(point.x - placement.T.x, point.y - placement.T.y, point.z - placement.T.z);
            const float a = std::fabs(d.x * placement.X.x + d.y * placement.X.y + d.z * placement.X.z);
            const float b = std::fabs(d.x * placement.Y.x + d.y * placement.Y.y + d.z * placement.Y.z);
            minA = std::min(minA, a), maxA = std::max(maxA, a);
            minB = std::min(minB, b), maxB = std::max(maxB, b);
        }
    }
    // The starting bounds are still crossed, so no float gave a point, and both extents fall back
    // to 60 units.
    if (minA > maxA) {
        hullLength = hullWidth = 60.0f;
        return;
    }
    hullLength = maxA - minA;
    hullWidth = maxB - minB;
}

void eWaterborneSimulator::ApplyBuoyancy()
{
    eGameEntity& entity = GetEntity();
    // Anything that is not a boat floats with its origin at the water level.
    float line = 0.0f;
    if (entity.GetKind() & eEntity::KindActor)
        if (const eChassisWater* boat = dynamic_cast<const eChassisWater*>(&static_cast<eActor&>(entity).GetChassis()))
            line = boat->currentWaterLine;
    Physics::eRigidBody& body = GetBody();
    body.SetDamping(400.0f, 400.0f);
    std::vector<Entity::eVolume*> buoyant;
    float sum = 0.0f;
    for (const auto& item : entity.GetVolumes().Items())
        if (Entity::eVolume* volume = item.get(); (volume->GetFlags() & kBuoyantFlag) && volume->GetShape()) {
            // The body has moved since the last step: the centres follow it.
            RefreshWorld(*volume);
            buoyant.push_back(volume);
            sum += volume->GetShape()->GetVolume();
        }
    const float level = WaterLevel();
    const float mass = body.GetMass();
    const float gravityZ = body.GetGravity().z;
    // A hull that has lost every float has nothing to hold it up.
    if (buoyant.empty() && buoyantVolumeCount > 0)
        return;
    // Floats that hold no room carry the hull on its corners as a whole one does.
    const bool whole = int32_t(buoyant.size()) >= buoyantVolumeCount || !(sum > 0.0f);
    // A definition without floats has a count of 0, which passes as whole, so such a body is
    // carried on its corners too.
    if (whole) {
        const Matrix34& placement = entity.GetPlacement();
        const Vector3 com = GetComPosition();
        const float corners[4][2] = {
            {-hullLength, -hullWidth}, {hullLength, hullWidth}, {-hullLength, hullWidth}, {hullLength, -hullWidth}};
        for (const auto& c : corners) {
            // The corners spread around the centre of mass in x and y, but their height starts
            // from the placement's origin, because that is the point the water line is measured
            // from.
            const Vector3 point(com.x + c[0] * placement.X.x + c[1] * placement.Y.x,
                                com.y + c[0] * placement.X.y + c[1] * placement.Y.y,
                                placement.T.z + c[0] * placement.X.z + c[1] * placement.Y.z);
            // The depth below the floating height. Gravity's z is negative, so the minus sign
            // turns the force upward. Each corner carries a quarter of the weight, growing by 1/40
            // of that with each unit: at 20 units deep it is 0.375, and four such corners lift 1.5
            // times the weight. At or above the line there is no lift.
            const float d = level - line - point.z;
            if (d > 0.0f && IsWaterAt(point))
                body.AddStepForceAt(Vector3(0.0f, 0.0f, mass * (-(d / 40.0f + 1.0f) * 0.25f * gravityZ)), point, false);
        }
        return;
    }
    for (Entity::eVolume* volume : buoyant) {
        const Vector3 centre = volume->GetWorldMatrix().T;
        const float d = level - line - centre.z;
        if (d > 0.0f && IsWaterAt(centre)) {
            // The remaining floats share the whole weight by volume: volumes of 3 and 1 carry 0.75
            // and 0.25 of it. The lift acts at their own centres, so the part of the hull that
            // lost its float is left unsupported and dips.
            const float share = volume->GetShape()->GetVolume() / sum;
            body.AddStepForceAt(Vector3(0.0f, 0.0f, mass * (-share * (d / 40.0f + 1.0f) * gravityZ)), centre, false);
        }
    }
}

void eWaterborneSimulator::SimulateMovement()
{
    // The lift has to be on the body before the base advances it, or it would miss this step.
    ApplyBuoyancy();
    Physics::eBodySimulator::SimulateMovement();
}

// ---- bubble bones

void StopBoneViews(eBone& bone, const eTag& tag, int kind)
{
    // A negative kind matches views of every kind and an empty tag every name, so passing both
    // hides all views on the bone and below. Children are visited whether or not the bone itself
    // matched.
    for (const eBone::eViewEntry& entry : bone.GetViews()) {
        if (!entry.view || (kind >= 0 && entry.view->GetType() != kind))
            continue;
        if (!tag.IsEmpty() && entry.view->GetName() != tag)
            continue;
        entry.view->SetShown(eView::RequestHide);
    }
    for (eBone* child : bone.GetChildren())
        StopBoneViews(*child, tag, kind);
}

namespace {

void ShowBoneViews(eBone& bone)
{
    // Restarting makes the effect play from its beginning each time the bone comes back to the
    // surface.
    for (const eBone::eViewEntry& entry : bone.GetViews())
        if (entry.view)
            entry.view->SetShown(eView::RequestShow | eView::RequestRestart);
    for (eBone* child : bone.GetChildren())
        ShowBoneViews(*child);
}

} // namespace

void UpdateBubbleBones(eBone& bone)
{
    const std::string name = bone.GetName();
    // The prefix is matched without regard to case, so any ending may follow it.
    if (name.size() >= 7 && strncasecmp(name.c_str(), "fx_bulb", 7) == 0) {
        const Vector3 p = bone.GetWorldPosition();
        // Within 20 units, one metre, above or below the surface, and over water: a bone at the
        // same height over land stays hidden.
        const bool surface = IsWaterAt(p) && std::fabs(p.z - WaterLevel()) <= 20.0f;
        // Views are touched only when the state changes. Showing them every quant would restart
        // the effect each time and it would never play through.
        if (surface && !bone.IsVisible()) {
            bone.SetVisibility(true);
            ShowBoneViews(bone);
        } else if (!surface && bone.IsVisible()) {
            bone.SetVisibility(false);
            StopBoneViews(bone, eTag(), -1);
        }
    }
    for (eBone* child : bone.GetChildren())
        UpdateBubbleBones(*child);
}

void RegisterWaterChassis()
{
    const char* const water[] = {"WaterLine", "CurWaterLine", "SinkSpeed"};
    // Each name gets the enum value at its index, so a new keyword needs its place in the enum,
    // the array, the node storage and the loop count alike.
    for (int i = 0; i < 3; ++i)
        eSDLKeyword::Register(g_waterNodes[i], g_waterKeywords, water[i], KW_WaterLine + i);
    const char* const torpedo[] = {"MaxSpeed", "Acceleration", "Depth", "RunSpeed"};
    for (int i = 0; i < 4; ++i)
        eSDLKeyword::Register(g_torpedoNodes[i], g_torpedoKeywords, torpedo[i], KW_MaxSpeed + i);
    RegisterChassis(g_waterKind, "water", []() -> eChassis* { return new eChassisWater(); });
    RegisterChassis(g_torpedoKind, "torpedo", []() -> eChassis* { return new eChassisTorpedo(); });
    if (!Physics::FindSimulator(eTag("water")))
        Physics::RegisterSimulator(g_waterSimulator);
    Entity::eEntityServices& services = Entity::EntityServices();
    // On a second call the hook is already ours; saving it as the previous one would make
    // RefusesFall call itself without end.
    if (services.chassisRefusesFall != &RefusesFall) {
        g_previousRefusesFall = services.chassisRefusesFall;
        services.chassisRefusesFall = &RefusesFall;
    }
}

const eSDLKeyword* WaterKeywords()
{
    return g_waterKeywords;
}

const eSDLKeyword* TorpedoKeywords()
{
    return g_torpedoKeywords;
}

void ReleaseWaterChassis()
{
    eSDLKeyword::Release(g_waterKeywords);
    eSDLKeyword::Release(g_torpedoKeywords);
    Entity::eEntityServices& services = Entity::EntityServices();
    // The earlier hook is put back only while ours is still the one installed, so a hook set later
    // by others is not overwritten.
    if (services.chassisRefusesFall == &RefusesFall)
        services.chassisRefusesFall = g_previousRefusesFall;
    g_previousRefusesFall = nullptr;
}

} // namespace Actor
