// The game entity's external faces: its keywords in definitions and scene
// blocks, the writer of what differs from the prototype, the reflected
// properties and functions, the restart of simulation for entities saved
// while moving, its part of the synchronisation checksum, and the module's
// registration.
#include "entity/eGameEntity.h"

#include "entity/eArmor.h"

#include "core/eConsoleVar.h"
#include "core/eCRC32.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "data/eDDAAttributeBuilders.h"
#include "data/eDDABinders.h"
#include "data/eDDABrowseItems.h"
#include "data/eDDAFunction.h"
#include "data/eDDAServer.h"
#include "data/eSDLReader.h"
#include "geometry/eSDLTypes.h"
#include "geometry/eBoundingAreas.h"
#include "data/eSDLWriter.h"
#include "entity/eEntityFunctions.h"
#include "entity/eEntityRaw.h"
#include "entity/eEntityServices.h"
#include "entity/extenders/eExtender.h"
#include "entity/extenders/ePreviewExtender.h"
#include "entity/eGameEntityFunctions.h"
#include "entity/eGameEntityServices.h"
#include "entity/interaction/eInteraction.h"
#include "entity/interaction/eInteractionEntity.h"
#include "entity/physics/ePhysics.h"
#include "entity/physics/eBoarder.h"
#include "entity/physics/ePlacement.h"
#include "entity/eSkeleton.h"
#include "entity/eZoneShapes.h"
#include "geometry/trace/eTraceVolume.h"
#include "animation/eBoneAnimationSystem.h"
#include "scene/eSceneIds.h"
#include "scene/eSceneState.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

enum eKeyword : int32_t {
    KW_Body = 131,
    KW_Obstacle,
    KW_Sensible,
    KW_Area,
    KW_AreaDisable,
    KW_DisableObstacles,
    KW_Proper,
    KW_Permit,
    KW_Tag,
    KW_Tags,
    KW_Particle,
    KW_Static,
    KW_Move,
    KW_Rotate,
    KW_Mass,
    KW_Simulation,
    KW_SimulatorId,
    KW_Velocity,
    KW_Able,
    KW_DisableLinked,
    KW_State,
    KW_ObstacleId,
    KW_Collider,
    KW_Props,
    KW_PillarFallen,
    KW_Volume,
    KW_Armor,
    KW_Placer,
    KW_Boarder,
    KW_Extender,
    KW_Interaction,
    KW_Explosive,
    KW_Impregnability,
    KW_HearingBias,
    KW_DefaultMaterial,
    KW_Discovered,
    KW_Examined,
    KW_Fading,
    KW_Rest,
    KW_Resting,
    KW_Beats,
    KW_Overlaps,
    KW_Grounded,
    KW_InWater,
    KW_Supports,
    KW_Counters,
    KW_Placed,
    KW_InnerPoints,
    KW_ObstacleShape,
    KW_SightPatch,
    KW_Damping,
    KW_Gravity,
    KW_Measures,
};
constexpr int kFirstKeyword = KW_Body;
constexpr int kKeywordCount = KW_Measures - KW_Body + 1;
const char* const kKeywordNames[kKeywordCount] = {
    "Body",       "Obstacle",    "Sensible",      "Area",           "AreaDisable", "DisableObstacles", "Proper",
    "Permit",     "Tag",         "Tags",          "Particle",       "Static",      "Move",             "Rotate",
    "Mass",       "Simulation",  "SimulatorId",   "Velocity",       "Able",        "DisableLinked",    "State",
    "ObstacleId", "Collider",    "Props",         "PillarFallen",   "Volume",      "Armor",            "Placer",
    "Boarder",    "Extender",    "Interaction",   "Explosive",      "Impregnability", "HearingBias",   "DefaultMaterial",
    "Discovered", "Examined",   "Fading",         "Rest",
    "Resting",    "Beats",       "Overlaps",      "Grounded",       "InWater",
    "Supports",   "Counters",    "Placed",        "InnerPoints",    "ObstacleShape",
    "SightPatch", "Damping",     "Gravity",       "Measures"};

eSDLKeyword* g_keywords = nullptr;
eSDLKeyword g_nodes[kKeywordCount];

const char* const kImpregnabilityNames[3] = {"disabled", "harmless", "full"};
const DDA::eEnumName kImpregnabilityTable[] = {{"disabled", 0}, {"harmless", 1}, {"full", 2}, {nullptr, 0}};

constexpr float kWorldUnitsPerMetre = 20.0f;

struct eRestoredVelocity
{
    int16_t id = 0;
    Vector3 velocity;
    Vector3 angular;
    // The rest check's timer, armed flag and last placement (a save that
    // has none starts the check anew).
    bool hasRest = false;
    float restTimer = 0.0f;
    bool restArmed = false;
    Matrix34 restPlacement;
    // The body's own placement, unrounded: the saved position and turn are
    // rounded to hundredths, which a landing's bounce carries on to units.
    bool hasBody = false;
    Quaternion orientation;
    Vector3 com, comOffset;
    // The moments and rest weights: drawn from the volumes' random inside
    // points, which a load draws anew from a generator in another state.
    bool hasMassShape = false;
    Vector3 inertia, restWeights;
    // The mass the body was set up with, saved when it is not the entity's
    // with its inventory; else that one, once the inventories are back (the
    // load sets bodies up before they are).
    bool hasMass = false;
    float mass = 0.0f;
    // A body at rest: the entity's own placement, unrounded, which the body
    // takes up again when it is woken.
    bool hasResting = false;
    Matrix34 resting;
    // A running body: the entity's placement as it stood, to the bit. The
    // body's own turn gives one that differs in the last bits, and the
    // contacts of the next quant are found from the placement.
    bool hasPlaced = false;
    Matrix34 placed;
    // The point the simulator holds the body to (a tipping column's foot).
    bool hasHeld = false;
    Vector3 held;
    // What the simulator measured at its start (a hull's size).
    int measureCount = 0;
    float measures[Physics::eBodySimulator::kMeasures] = {};
    // The body's water check deadline (0: the save had none, it arms anew).
    int32_t waterCheck = 0;
    // A stopped body that kept its simulator, saved without its Body block
    // (its mass changed since its run, or it rides on a carrier): its next
    // run goes on from the saved rest and water checks, which a new
    // simulator would start afresh (the water check with a draw).
    bool hasStoppedChecks = false;
    // Damping times a simulator set (a wreck's fall): the events that set
    // them come again on a load in another order. Of a running or resting
    // body in its Body block, of a stopped one without it in a block of
    // their own.
    bool hasDamping = false;
    float linearDamping = 0.0f, angularDamping = 0.0f;
    // Gravity other than the load gives from the water flag: a body set up
    // again in the water (its mass changed) falls as on dry land.
    bool hasGravity = false;
    Vector3 gravity;
    // A stopped body on a carrier with its mass unchanged, saved with its
    // Body block and no Resting one: the load takes its setup up, as a new
    // one at the next start would be set up at another pose.
    bool carried = false;
    // The body had a refresh pending (saves from before it was kept: so).
    bool refreshPending = true;
    // The load took the saved body up: the load's later steps (a weapon
    // linked into a hand rebuilds the visual state, which sets the body up
    // at the pose the load has) must not leave their own moments on it.
    bool bodyTaken = false;
    // The body was down at the save: -1, the save has no block (a running
    // body is then in the air, one at rest down), 0 or 1 as saved.
    int8_t grounded = -1;
    // The body was in the water at the save (saves without the block: dry).
    bool inWater = false;
    // The ids of the bodies at rest on this still one, which its move wakes.
    std::vector<uint16_t> supports;
    // The placement and motionless counters, the motionless time and the
    // static flag, which the checksum reads: taken up when the load has
    // placed everything (its own placing counts anew and sets the flag by
    // whether the entity wants quants then).
    bool hasCounters = false;
    int16_t placementCounter = 0, motionlessCounter = 0;
    int32_t motionlessTime = 0;
    bool stationary = false;
    // The carrier bone had moved since it placed the entity (-1: the save
    // does not say; the link is left as the load made it).
    int8_t linkStale = -1;
    // Its obstacles were in the path networks (-1: an older save, which
    // goes by the static flag).
    int8_t pathObstaclesIn = -1;
    // The obstacle outline measured from the volumes where the entity first
    // stood, which it carries since (null with the zone off): measured anew
    // at the load's pose it would differ. A save without it measures anew.
    bool hasObstacleShape = false;
    int obstacleMode = 0;
    std::shared_ptr<eBoundingObject> obstacleShape;
};

std::vector<eRestoredVelocity>& RestoredVelocities()
{
    static std::vector<eRestoredVelocity> table;
    return table;
}

void ReadOverlaps(eSDLReader& reader, Entity::eVolumes& volumes);
void ReadInnerPoints(eSDLReader& reader, Entity::eVolumes& volumes);

eRestoredVelocity& RestoredEntry(int16_t id)
{
    std::vector<eRestoredVelocity>& table = RestoredVelocities();
    for (eRestoredVelocity& entry : table)
        if (entry.id == id)
            return entry;
    eRestoredVelocity entry;
    entry.id = id;
    table.push_back(entry);
    return table.back();
}

// The linear and angular damping times; one that is no number would make
// every later step of the body none.
void ReadDampingTimes(eSDLReader& reader, eRestoredVelocity& entry)
{
    entry.hasDamping = true;
    for (float* f : {&entry.linearDamping, &entry.angularDamping}) {
        *f = reader.ReadFloat();
        if (!std::isfinite(*f))
            reader.RaiseError("eGameEntitySerialize", __LINE__, "Damping time out of range");
    }
}

// The saved sight patch takes the place of the entity's own.
void ReadSightPatch(eSDLReader& reader, std::unique_ptr<Entity::eVisibilityPatch>& own)
{
    const auto next = [&reader](int64_t low, int64_t high) {
        reader.ReadInteger();
        return reader.CheckedInteger(low, high);
    };
    auto patch = std::make_unique<Entity::eVisibilityPatch>();
    patch->placementStamp = int16_t(next(INT16_MIN, INT16_MAX));
    patch->small = next(0, 1) != 0;
    const int64_t count = next(0, 1 << 24);
    // Grown as the cells are read: a broken count fails at the block's end
    // without taking room for cells the file does not hold.
    for (int64_t i = 0; i < count; ++i) {
        Entity::eVisibilityPatch::eCell cell;
        cell.cx = int32_t(next(0, INT32_MAX));
        cell.cy = int32_t(next(0, INT32_MAX));
        cell.level = uint8_t(next(0, 255));
        cell.kind = int32_t(next(1, 2));
        patch->cells.push_back(cell);
    }
    for (size_t i = 0; i < patch->cells.size(); ++i) {
        const Entity::eVisibilityPatch::eCell& cell = patch->cells[i];
        patch->x0 = i == 0 ? cell.cx : std::min(patch->x0, cell.cx);
        patch->x1 = i == 0 ? cell.cx : std::max(patch->x1, cell.cx);
        patch->y0 = i == 0 ? cell.cy : std::min(patch->y0, cell.cy);
        patch->y1 = i == 0 ? cell.cy : std::max(patch->y1, cell.cy);
    }
    patch->restored = true;
    if (own && Entity::GameEntityServices().removeVisibilityPatch)
        Entity::GameEntityServices().removeVisibilityPatch(*own);
    own = std::move(patch);
}

// The zone holds the outline a measure gives (none for a zone off or missing).
bool IsSameObstacleShape(const eGameEntity::eZone* zone, const eBoundingObject* measured, int mode)
{
    const eBoundingObject* kept = zone && zone->IsActive() ? zone->GetLocalShape() : nullptr;
    if (!kept || !measured)
        return !kept && !measured;
    if (zone->GetMode() != mode || kept->GetType() != measured->GetType())
        return false;
    if (kept->GetType() == BoundingType::Circle2) {
        const auto& a = static_cast<const eBoundingCircle2&>(*kept);
        const auto& b = static_cast<const eBoundingCircle2&>(*measured);
        return a.center.x == b.center.x && a.center.y == b.center.y && a.radius == b.radius;
    }
    if (kept->GetType() == BoundingType::Obb2) {
        const auto& a = static_cast<const eBoundingObb2&>(*kept);
        const auto& b = static_cast<const eBoundingObb2&>(*measured);
        return a.center.x == b.center.x && a.center.y == b.center.y && a.axis.x == b.axis.x &&
               a.axis.y == b.axis.y && a.halfLength == b.halfLength && a.halfWidth == b.halfWidth;
    }
    return false;
}

// {ObstacleShape} for a zone that is off or missing; with a circle
// {ObstacleShape mode 17 x y radius}, with a box {ObstacleShape mode 19 x y
// axis.x axis.y halfLength halfWidth}, exact floats.
void WriteObstacleShape(eSDLWriter& writer, const eGameEntity::eZone* zone)
{
    const eBoundingObject* shape = zone && zone->IsActive() ? zone->GetLocalShape() : nullptr;
    if (shape && shape->GetType() != BoundingType::Circle2 && shape->GetType() != BoundingType::Obb2)
        return;
    writer.OpenBlock(KW_ObstacleShape);
    if (shape) {
        writer.WriteInteger(zone->GetMode());
        writer.WriteInteger(shape->GetType());
        if (shape->GetType() == BoundingType::Circle2) {
            const auto& circle = static_cast<const eBoundingCircle2&>(*shape);
            for (float f : {circle.center.x, circle.center.y, circle.radius})
                writer.WriteFloatExact(f);
        } else {
            const auto& box = static_cast<const eBoundingObb2&>(*shape);
            for (float f : {box.center.x, box.center.y, box.axis.x, box.axis.y, box.halfLength, box.halfWidth})
                writer.WriteFloatExact(f);
        }
    }
    writer.Apply(eSDLWriter::BlockEndLine);
}

std::shared_ptr<eBoundingObject> ReadObstacleShape(eSDLReader& reader, int& mode)
{
    if (reader.Peek(SDL::kBlockEnd))
        return nullptr;
    reader.ReadInteger();
    mode = int(reader.CheckedInteger(eGameEntity::eZone::ModeMove, eGameEntity::eZone::ModeRotate));
    const int32_t type = reader.ReadInteger();
    const int count = type == BoundingType::Circle2 ? 3 : type == BoundingType::Obb2 ? 6 : 0;
    if (!count)
        reader.RaiseError("eGameEntitySerialize", __LINE__,
                          (Core::format("Bad obstacle shape type %1%") % type).str());
    float v[6] = {};
    for (int i = 0; i < count; ++i) {
        v[i] = reader.ReadFloat();
        if (!std::isfinite(v[i]))
            reader.RaiseError("eGameEntitySerialize", __LINE__, "Obstacle shape number is not finite");
    }
    if (type == BoundingType::Circle2) {
        if (v[2] < 0.0f)
            reader.RaiseError("eGameEntitySerialize", __LINE__, "Obstacle shape radius below 0");
        return std::make_shared<eBoundingCircle2>(Vector2(v[0], v[1]), v[2]);
    }
    const float length = std::sqrt(v[2] * v[2] + v[3] * v[3]);
    if (std::fabs(length - 1.0f) > 0.001f || v[4] < 0.0f || v[5] < 0.0f)
        reader.RaiseError("eGameEntitySerialize", __LINE__,
                          "Obstacle shape box needs a unit axis and half sizes of 0 or more");
    return std::make_shared<eBoundingObb2>(Vector2(v[0], v[1]), Vector2(v[2], v[3]), v[4], v[5]);
}

struct eKeywordScope
{
    eSDLReader& reader;
    eKeywordScope(eSDLReader& r, eSDLKeywordList list) : reader(r) { reader.PushKeywords(list); }
    ~eKeywordScope() { reader.PopKeywords(); }
};

void WriteFlagBlock(eSDLWriter& writer, int32_t id, bool value, bool endLine = true)
{
    writer.OpenBlock(id);
    writer.WriteInteger(value ? 1 : 0);
    writer.Apply(endLine ? eSDLWriter::BlockEndLine : eSDLWriter::BlockEnd);
}

std::string VectorText(const Vector3& v)
{
    char text[96];
    std::snprintf(text, sizeof text, "%g %g %g", double(v.x), double(v.y), double(v.z));
    return text;
}

void ListAnimations(DDA::eBrowseItems& list, void* context, int)
{
    const eGameEntity* entity = static_cast<const eGameEntity*>(context);
    const Bone::eAnimationSystem* system = entity ? entity->GetAnimationSystem() : nullptr;
    const Bone::eAnimations* set = system ? system->GetAnimationSet() : nullptr;
    if (!set)
        return;
    for (const std::unique_ptr<Bone::eAnimation>& animation : set->list)
        list.AddString(animation->GetName().Str());
    list.Sort();
}

// Where the rest check stands: without it the loaded body would check at
// other moments and stop somewhere else. With the water check, for a body
// whose Body block is not written (the deadline then follows the refresh
// flag, written as 0 or 1).
void WriteRest(eSDLWriter& writer, const Physics::eBodySimulator& simulator, bool waterCheck)
{
    const Physics::eRigidBody& body = simulator.GetBody();
    const Matrix34& at = body.GetRestPlacement();
    writer.OpenBlock(KW_Rest);
    writer.WriteFloatExact(body.GetRestTimer());
    writer.WriteInteger(body.IsRestCheckArmed() ? 1 : 0);
    for (const Vector3* row : {&at.X, &at.Y, &at.Z, &at.T})
        for (float f : {row->x, row->y, row->z})
            writer.WriteFloatExact(f);
    // No refresh pending (an optional trailing 0; saves without it load as
    // pending): the loaded body uses the matrices of its turn as it stands
    // and does not normalise the turn once more on its first use.
    if (waterCheck || !body.IsRefreshPending())
        writer.WriteInteger(body.IsRefreshPending() ? 1 : 0);
    if (waterCheck)
        writer.WriteInteger(simulator.GetWaterCheck().GetDeadline());
    writer.Apply(eSDLWriter::BlockEnd);
}

// What the load gives a body from the entity's water flag (a new body's, or
// the mode's once more).
bool IsModeGravity(const Vector3& g, bool water)
{
    const Vector3 mode = Physics::eBodySimulator::ModeGravity(water);
    return g.x == mode.x && g.y == mode.y && g.z == mode.z;
}
bool IsModeDamping(const Physics::eRigidBody& body, bool water)
{
    const float damping = Physics::eBodySimulator::ModeDamping(water);
    return body.GetLinearDamping() == damping && body.GetAngularDamping() == damping;
}

void WriteBody(eSDLWriter& writer, const Physics::eBodySimulator& simulator)
{
    const Physics::eRigidBody& body = simulator.GetBody();
    // The body as it is, each number as exact as the float.
    const Physics::CRigidBody::State state = body.GetState();
    const Vector3& offset = body.GetComOffset();
    writer.OpenBlock(KW_Body);
    const Vector3& inertia = body.GetInertia();
    const Vector3& weights = body.GetRestWeights();
    for (float f : {state.orientation.w, state.orientation.x, state.orientation.y, state.orientation.z, state.com.x,
                    state.com.y, state.com.z, offset.x, offset.y, offset.z, inertia.x, inertia.y, inertia.z,
                    weights.x, weights.y, weights.z})
        writer.WriteFloatExact(f);
    // Optional trailing values, each written when it or a later one is
    // needed: the water check's next beat (0: none), which a new arming
    // would draw at another phase; the damping times (ms) a simulator set,
    // which a new body does not have (in the water: other than the water's,
    // which the load sets with the mode); the body's mass when it is not the
    // entity's with its inventory (a kit changed since the body was set up).
    const eGameEntity& entity = simulator.GetEntity();
    const bool plainDamping = IsModeDamping(body, entity.IsInWater());
    const bool ownMass = body.GetMass() == entity.GetOwnMass() + entity.GetInventoryMass();
    const bool damping = !plainDamping || !ownMass;
    if (simulator.GetWaterCheck().IsArmed() || damping)
        writer.WriteInteger(simulator.GetWaterCheck().IsArmed() ? simulator.GetWaterCheck().GetDeadline() : 0);
    if (damping) {
        writer.WriteFloatExact(body.GetLinearDamping());
        writer.WriteFloatExact(body.GetAngularDamping());
    }
    if (!ownMass)
        writer.WriteFloatExact(body.GetMass());
    writer.Apply(eSDLWriter::BlockEnd);
    WriteRest(writer, simulator, false);
}

// The gravity a body falls by, only where the load would give another: set
// up again in the water the body takes the dry one.
void WriteGravity(eSDLWriter& writer, const Physics::eRigidBody& body, bool water)
{
    const Vector3& g = body.GetGravity();
    if (IsModeGravity(g, water))
        return;
    writer.OpenBlock(KW_Gravity);
    for (float f : {g.x, g.y, g.z})
        writer.WriteFloatExact(f);
    writer.Apply(eSDLWriter::BlockEnd);
}

} // namespace

eSDLKeywordList eGameEntity::GameKeywords()
{
    return g_keywords;
}

// ---- reading

void eGameEntity::LoadBlock(int phase, eSDLReader& reader)
{
    if (phase < 0) {
        eEntity::LoadBlock(phase, reader);
        LoadKeyword(phase, reader);
        return;
    }
    {
        eKeywordScope scope(reader, g_keywords);
        if (reader.Peek(SDL::kKeyword)) {
            LoadKeyword(reader.ReadKeyword(), reader);
            return;
        }
    }
    eEntity::LoadBlock(phase, reader);
}

void eGameEntity::LoadKeyword(int32_t id, eSDLReader& reader)
{
    if (id == PhaseEnd) {
        Entity::AttachAutoExtenders(*this);
        return;
    }
    if (id == KW_Beats) {
        m_checkDeadline.SetDeadline(reader.ReadInteger());
        // Saves before the measured body box have the beat alone.
        if (reader.Peek(SDL::kNumber)) {
            auto body = std::make_unique<eLoadedBody>();
            for (float* value : {&body->box.min.x, &body->box.min.y, &body->box.min.z, &body->box.max.x,
                                 &body->box.max.y, &body->box.max.z}) {
                *value = reader.ReadFloat();
                if (!std::isfinite(*value))
                    reader.RaiseError("eGameEntity", __LINE__, "Saved body box not finite");
            }
            if (!(body->box.min.x <= body->box.max.x && body->box.min.y <= body->box.max.y &&
                  body->box.min.z <= body->box.max.z))
                reader.RaiseError("eGameEntity", __LINE__, "Saved body box with a corner past the other");
            reader.ReadInteger();
            body->moved = reader.CheckedInteger(0, 1) != 0;
            m_loadedBody = std::move(body);
        }
        return;
    }
    if (id == KW_Overlaps) {
        ReadOverlaps(reader, m_volumes);
        return;
    }
    if (id == KW_InnerPoints) {
        ReadInnerPoints(reader, m_volumes);
        return;
    }
    if (id == KW_Supports) {
        std::vector<uint16_t>& ids = RestoredEntry(GetSlotId()).supports;
        ids.clear();
        while (!reader.Peek(SDL::kBlockEnd)) {
            int64_t number = 0;
            if (!reader.ReadIntegerIn(0, 0xFFFF, number))
                reader.RaiseError("eGameEntitySerialize", __LINE__,
                                  (Core::format("Bad entity id %1% in the resting list") % number).str());
            ids.push_back(uint16_t(number));
        }
        return;
    }
    if (id == KW_ObstacleShape) {
        eRestoredVelocity& entry = RestoredEntry(GetSlotId());
        entry.obstacleShape = ReadObstacleShape(reader, entry.obstacleMode);
        entry.hasObstacleShape = true;
        return;
    }
    if (id == KW_SightPatch) {
        ReadSightPatch(reader, m_visibilityPatch);
        return;
    }
    if (id == KW_Counters) {
        eRestoredVelocity& entry = RestoredEntry(GetSlotId());
        reader.ReadInteger();
        entry.placementCounter = int16_t(reader.CheckedInteger(INT16_MIN, INT16_MAX));
        reader.ReadInteger();
        entry.motionlessCounter = int16_t(reader.CheckedInteger(INT16_MIN, INT16_MAX));
        reader.ReadInteger();
        entry.motionlessTime = int32_t(reader.CheckedInteger(0, INT32_MAX));
        reader.ReadInteger();
        entry.stationary = reader.CheckedInteger(0, 1) != 0;
        entry.linkStale = 0;
        if (reader.Peek(SDL::kNumber)) {
            reader.ReadInteger();
            entry.linkStale = int8_t(reader.CheckedInteger(0, 1));
        }
        if (reader.Peek(SDL::kNumber)) {
            reader.ReadInteger();
            entry.pathObstaclesIn = int8_t(reader.CheckedInteger(0, 1));
        }
        entry.hasCounters = true;
        return;
    }
    if (id < kFirstKeyword || id > KW_Fading)
        return;
    switch (id) {
    case KW_Body:
    case KW_Obstacle:
    case KW_Area:
        ReadZone(id, reader);
        break;
    case KW_AreaDisable: {
        eTags tags;
        tags.Parse(reader.ReadString(), ' ');
        if (!tags.IsEmpty())
            SetZonesActiveByTags(tags, false);
        break;
    }
    case KW_DisableObstacles:
        SetGameFlag(FlagObstaclesOff, reader.ReadOptionalBool());
        break;
    case KW_Tag: {
        eTags added;
        added.Parse(reader.ReadString(), ' ');
        m_tags.AddAll(added);
        break;
    }
    case KW_Tags:
        m_tags.Read(reader);
        LeaveTagIndexWhenUntagged();
        break;
    case KW_Mass:
        m_mass = reader.ReadFloat();
        break;
    case KW_Simulation:
        ReadSimulation(reader);
        break;
    case KW_SimulatorId: {
        const eTag name(reader.ReadString());
        // Named with the file where it is written, not at the first start.
        if (!Physics::FindSimulator(name))
            reader.RaiseError("eGameEntitySerialize", __LINE__, Core::format("unknown simulator '%1%'") % name);
        if (m_generic)
            m_generic->simulatorId = name;
        break;
    }
    case KW_ObstacleId:
        ReadObstacleId(reader);
        break;
    case KW_Collider: {
        const std::string name = reader.ReadString();
        const Entity::eColliderProfile* profile = Entity::FindColliderProfile(eTag(name));
        if (!profile)
            Core::LogWarning("eGameEntitySerialize", __LINE__,
                             Core::format("collider profile '%s' not found") % name.c_str());
        if (m_generic)
            m_generic->collider = Entity::eColliderRef::To(profile);
        break;
    }
    case KW_Props:
        if (m_generic)
            m_generic->props.Read(reader);
        else
            eTags().Read(reader);
        break;
    case KW_PillarFallen:
        SetGameFlag(FlagPillarFallen, reader.ReadOptionalBool());
        break;
    case KW_Volume:
        ReadVolume(reader);
        break;
    case KW_Armor:
        if (!m_armour)
            m_armour = std::make_unique<Entity::eArmor>();
        m_armour->Load(reader);
        break;
    case KW_Placer:
        CreatePlacer();
        m_placer->Load(reader);
        break;
    case KW_Boarder:
        if (m_boarder->IsShared())
            m_boarder = new Entity::eBoarder(this);
        m_boarder->Load(reader);
        break;
    case KW_Extender:
        LoadExtender(reader, eTag::Empty());
        break;
    case KW_Interaction:
        if (!m_interaction)
            CreateInteractionHandler();
        m_interaction->Load(reader);
        break;
    case KW_Explosive:
        SetGameFlag(FlagExplosive, true);
        break;
    case KW_Impregnability: {
        const std::string& word = reader.ReadIdentifier(true);
        int value = -1;
        for (int i = 0; i < 3; ++i)
            if (word == kImpregnabilityNames[i])
                value = i;
        if (value < 0)
            reader.RaiseError("eGameEntitySerialize", __LINE__, "Unknown impregnability");
        SetImpregnability(value);
        break;
    }
    case KW_HearingBias: {
        const float bias = std::fabs(reader.ReadFloat()) * kWorldUnitsPerMetre;
        if (m_generic)
            m_generic->hearingBias = bias;
        break;
    }
    case KW_Discovered:
        SetGameFlag(FlagDiscovered, reader.ReadOptionalBool());
        break;
    case KW_Examined:
        SetGameFlag(FlagExamined, reader.ReadOptionalBool());
        break;
    case KW_Fading: {
        // The opacity byte a "hide" had come down to; its pending step goes on from it.
        const int32_t opacity = reader.ReadInteger();
        SetStoredOpacityMode(1);
        SetOpacity(uint8_t(std::clamp(opacity, 0, 255)));
        break;
    }
    default:
        // Zone-block and simulation-block words outside their blocks.
        reader.RaiseError("eGameEntitySerialize", __LINE__, "unexpected token");
    }
}

void eGameEntity::ReadSimulation(eSDLReader& reader)
{
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        const int32_t id = reader.Peek(SDL::kKeyword) ? reader.ReadKeyword() : 0;
        switch (id) {
        case KW_Velocity: {
            eRestoredVelocity& entry = RestoredEntry(GetSlotId());
            entry.velocity.x = reader.ReadFloat();
            entry.velocity.y = reader.ReadFloat();
            entry.velocity.z = reader.ReadFloat();
            entry.angular.x = reader.ReadFloat();
            entry.angular.y = reader.ReadFloat();
            entry.angular.z = reader.ReadFloat();
            break;
        }
        case KW_Rest: {
            eRestoredVelocity& entry = RestoredEntry(GetSlotId());
            entry.hasRest = true;
            entry.restTimer = reader.ReadFloat();
            // A check runs at most a period and a step late or early: a timer
            // far off it (or not finite) would keep the body from ever resting.
            if (!(std::fabs(entry.restTimer) <= 10.0f * Physics::eRigidBody::kRestPeriod))
                reader.RaiseError("eGameEntitySerialize", __LINE__, "Rest timer out of range");
            entry.restArmed = reader.ReadInteger() != 0;
            for (Vector3* row : {&entry.restPlacement.X, &entry.restPlacement.Y, &entry.restPlacement.Z,
                                 &entry.restPlacement.T}) {
                row->x = reader.ReadFloat();
                row->y = reader.ReadFloat();
                row->z = reader.ReadFloat();
            }
            entry.refreshPending = true;
            if (reader.Peek(SDL::kNumber)) {
                reader.ReadInteger();
                entry.refreshPending = reader.CheckedInteger(0, 1) != 0;
            }
            // A stopped body's water check (saves without it: none kept).
            entry.hasStoppedChecks = reader.Peek(SDL::kNumber);
            if (entry.hasStoppedChecks)
                entry.waterCheck = reader.ReadInteger();
            break;
        }
        case KW_Placed: {
            eRestoredVelocity& entry = RestoredEntry(GetSlotId());
            entry.hasPlaced = true;
            for (Vector3* row : {&entry.placed.X, &entry.placed.Y, &entry.placed.Z, &entry.placed.T}) {
                row->x = reader.ReadFloat();
                row->y = reader.ReadFloat();
                row->z = reader.ReadFloat();
            }
            // Saves from before the held point was kept end here.
            entry.hasHeld = reader.Peek(SDL::kNumber);
            if (entry.hasHeld) {
                entry.held.x = reader.ReadFloat();
                entry.held.y = reader.ReadFloat();
                entry.held.z = reader.ReadFloat();
            }
            break;
        }
        case KW_Resting: {
            eRestoredVelocity& entry = RestoredEntry(GetSlotId());
            entry.hasResting = true;
            for (Vector3* row : {&entry.resting.X, &entry.resting.Y, &entry.resting.Z, &entry.resting.T}) {
                row->x = reader.ReadFloat();
                row->y = reader.ReadFloat();
                row->z = reader.ReadFloat();
            }
            break;
        }
        case KW_Body: {
            eRestoredVelocity& entry = RestoredEntry(GetSlotId());
            entry.hasBody = true;
            for (float* f : {&entry.orientation.w, &entry.orientation.x, &entry.orientation.y, &entry.orientation.z,
                             &entry.com.x, &entry.com.y, &entry.com.z, &entry.comOffset.x, &entry.comOffset.y,
                             &entry.comOffset.z})
                *f = reader.ReadFloat();
            // Saves from before the moments were kept end here.
            entry.hasMassShape = reader.Peek(SDL::kNumber);
            if (entry.hasMassShape)
                for (float* f : {&entry.inertia.x, &entry.inertia.y, &entry.inertia.z, &entry.restWeights.x,
                                 &entry.restWeights.y, &entry.restWeights.z})
                    *f = reader.ReadFloat();
            if (entry.hasMassShape && reader.Peek(SDL::kNumber))
                entry.waterCheck = reader.ReadInteger();
            entry.hasDamping = entry.hasMassShape && reader.Peek(SDL::kNumber);
            if (entry.hasDamping)
                ReadDampingTimes(reader, entry);
            entry.hasMass = entry.hasDamping && reader.Peek(SDL::kNumber);
            if (entry.hasMass)
                entry.mass = reader.ReadFloat();
            break;
        }
        case KW_Damping:
            ReadDampingTimes(reader, RestoredEntry(GetSlotId()));
            break;
        case KW_Measures: {
            eRestoredVelocity& entry = RestoredEntry(GetSlotId());
            entry.measureCount = 0;
            while (reader.Peek(SDL::kNumber)) {
                if (entry.measureCount == Physics::eBodySimulator::kMeasures)
                    reader.RaiseError("eGameEntitySerialize", __LINE__, "Too many measures");
                // A size beyond any map (or no number) would make the forces none.
                const float f = reader.ReadFloat();
                if (!(std::fabs(f) <= 1e6f))
                    reader.RaiseError("eGameEntitySerialize", __LINE__, "Measure out of range");
                entry.measures[entry.measureCount++] = f;
            }
            break;
        }
        case KW_Gravity: {
            eRestoredVelocity& entry = RestoredEntry(GetSlotId());
            entry.hasGravity = true;
            for (float* f : {&entry.gravity.x, &entry.gravity.y, &entry.gravity.z}) {
                *f = reader.ReadFloat();
                // Any pull the data's gravity action gives is kept; one that
                // is no number would make every later step of the body none.
                if (!std::isfinite(*f))
                    reader.RaiseError("eGameEntitySerialize", __LINE__, "Gravity out of range");
            }
            break;
        }
        case KW_Able:
            SetGameFlag(FlagSimulationAble, reader.ReadOptionalBool());
            break;
        case KW_DisableLinked:
            SetGameFlag(FlagDisableLinked, reader.ReadOptionalBool());
            break;
        case KW_State:
            SetGameFlag(FlagSimulationState, reader.ReadOptionalBool());
            break;
        case KW_Grounded:
            RestoredEntry(GetSlotId()).grounded = reader.ReadOptionalBool() ? 1 : 0;
            break;
        case KW_InWater:
            RestoredEntry(GetSlotId()).inWater = reader.ReadOptionalBool();
            break;
        default:
            if (id == 0)
                reader.ReadToken(0);
            reader.RaiseError("eGameEntitySerialize", __LINE__, "unexpected token");
        }
        reader.ReadBlockEnd();
    }
}

void eGameEntity::ReadObstacleId(eSDLReader& reader)
{
    const eTag className(reader.ReadString());
    const eTag name(reader.Peek(SDL::kString) ? reader.ReadString() : std::string());
    const Entity::eGameEntityServices& services = Entity::GameEntityServices();
    const uint8_t id = services.obstacleClassId ? services.obstacleClassId(className) : uint8_t(255);
    if (!m_generic)
        return;
    for (eObstacleEntry& entry : m_generic->obstacles)
        if (entry.name == name) {
            entry.id = id;
            return;
        }
    if (id != 255)
        m_generic->obstacles.push_back({name, id});
}

void eGameEntity::ReadVolume(eSDLReader& reader)
{
    if (reader.Peek(SDL::kKeyword, KW_DefaultMaterial)) {
        reader.ReadKeyword();
        const std::string name = reader.ReadString();
        const Entity::eMaterial* material = Entity::eMaterials::Find(eTag(name));
        if (!material)
            reader.RaiseError("eGameEntitySerialize", __LINE__,
                              (Core::format("Unknown material : %1%") % name).str());
        m_volumes.SetDefaultMaterial(Entity::eMaterialRef::To(material));
        return;
    }
    const eTag name(reader.ReadString());
    Entity::eVolume* volume = m_volumes.FindByName(name);
    if (!volume) {
        auto made = std::make_unique<Entity::eVolume>(name);
        volume = made.get();
        OnVolumeCreated(*volume);
        m_volumes.Append(std::move(made));
    }
    volume->Load(reader);
    const Entity::eVolumeGeneric* description = volume->GetDescription();
    if (!description)
        return;
    if (Entity::dbg_volumeMatrixLoad.value != 0 && !IsOrthonormal(description->local, 0.001f))
        Core::LogWarning("eGameEntitySerialize", __LINE__,
                         Core::format("Not orthonormal matrix for volume \"%s\" in %s") % name.CStr() %
                             GetDebugName(this).c_str());
    Matrix34 inverse;
    if (!Matrix34::Invert(inverse, description->local))
        reader.RaiseError("eGameEntitySerialize", __LINE__, "Not invertable volume matrix");
}

namespace {

// The volumes a save found in an overlap, each name with its state bits, in
// the order of the list (a name twice: the next volume of that name). A
// volume the entity no longer has is passed over.
void ReadOverlaps(eSDLReader& reader, Entity::eVolumes& volumes)
{
    constexpr uint16_t kBits = Entity::eVolume::StateOverlapping | Entity::eVolume::StateReported;
    std::vector<const Entity::eVolume*> taken;
    while (reader.Peek(SDL::kString)) {
        const eTag name(reader.ReadString());
        const int32_t state = reader.ReadInteger();
        if (!(state & Entity::eVolume::StateOverlapping) || (state & ~int32_t(kBits)))
            reader.RaiseError("eGameEntitySerialize", __LINE__,
                              (Core::format("Bad overlap state %1% for volume \"%2%\"") % state % name).str());
        for (const std::unique_ptr<Entity::eVolume>& volume : volumes.Items()) {
            if (volume->GetName() != name || std::find(taken.begin(), taken.end(), volume.get()) != taken.end())
                continue;
            taken.push_back(volume.get());
            volume->SetState(uint16_t((volume->GetState() & ~kBits) | state));
            break;
        }
    }
    if (!reader.Peek(SDL::kBlockEnd))
        reader.RaiseError("eGameEntitySerialize", __LINE__, "Bad overlap list");
    // Checked in the next quant, as a volume in an overlap is each quant.
    if (!taken.empty())
        volumes.MarkChanged();
}

// A shape's random inside points come back drawn from the seed they were
// drawn from (the sight test and the mass set-up read them): pairs of the
// volume's index and the seed.
bool KeepsInnerPoints(const Entity::eVolume& volume)
{
    // A polyhedron's points are drawn when its file is read, not in play.
    const TraceVolume::eConvex* shape = volume.GetShape();
    return shape && shape->GetKind() != TraceVolume::KindPolyhedron && shape->HasInnerPoints();
}

void ReadInnerPoints(eSDLReader& reader, Entity::eVolumes& volumes)
{
    const auto& items = volumes.Items();
    while (reader.Peek(SDL::kInteger)) {
        int64_t index = 0;
        if (!reader.ReadIntegerIn(0, 0xFFFF, index))
            reader.RaiseError("eGameEntitySerialize", __LINE__,
                              (Core::format("Bad volume index %1% in the inner points") % index).str());
        if (!reader.Peek(SDL::kInteger))
            reader.RaiseError("eGameEntitySerialize", __LINE__, "Bad inner points list");
        const uint32_t seed = uint32_t(reader.ReadInteger());
        // A volume the entity no longer has is passed over.
        if (size_t(index) < items.size() && items[size_t(index)]->GetShape() &&
            items[size_t(index)]->GetShape()->GetKind() != TraceVolume::KindPolyhedron)
            items[size_t(index)]->GetShape()->RefillInnerPoints(seed);
    }
    if (!reader.Peek(SDL::kBlockEnd))
        reader.RaiseError("eGameEntitySerialize", __LINE__, "Bad inner points list");
}

} // namespace

// ---- writing

void eGameEntity::Save(eSDLWriter& writer, int mode)
{
    eEntity::Save(writer, mode);
    const eGameEntity* prototype =
        IsRaw() ? nullptr : dynamic_cast<const eGameEntity*>(Entity::FindRawEntity(GetDefinitionName()));
    writer.PushKeywords(g_keywords);
    SaveGameEntityPart(writer, prototype == this ? nullptr : prototype);
    writer.PopKeywords();
}

void eGameEntity::SaveGameEntityPart(eSDLWriter& writer, const eGameEntity* prototype)
{
    const uint32_t base = prototype ? prototype->m_gameFlags : kInitialGameFlags;
    const bool gameState = (Scene::GetSaveContentMask() & Scene::SaveGameState) != 0;

    for (const std::unique_ptr<Entity::eVolume>& volume : m_volumes.Items()) {
        if (!volume->GetShape())
            continue;
        writer.OpenBlock(KW_Volume);
        writer.WriteTag(volume->GetName());
        volume->WriteFlags(writer, prototype ? prototype->m_volumes.FindByName(volume->GetName()) : nullptr);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    if (m_armour) {
        writer.OpenBlock(KW_Armor);
        writer.MarkOptional();
        m_armour->SaveWounds(writer);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    if (HasGameFlag(FlagPillarFallen)) {
        writer.OpenBlock(KW_PillarFallen);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    if ((m_gameFlags ^ base) & FlagSimulationAble) {
        writer.OpenBlock(KW_Simulation);
        WriteFlagBlock(writer, KW_Able, HasGameFlag(FlagSimulationAble), false);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    if (GetImpregnability() != 0) {
        writer.OpenBlock(KW_Impregnability);
        writer.WriteWord(kImpregnabilityNames[std::min(GetImpregnability(), 2)]);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    for (Entity::eExtender* extender : m_extenders->Members()) {
        if (!extender->HasFlag(Entity::eExtender::FlagSaved))
            continue;
        writer.OpenBlock(KW_Extender);
        writer.WriteTag(extender->GetName());
        extender->Save(writer, prototype ? prototype->FindExtender(extender->GetName()) : nullptr);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    if (!m_placer->IsShared()) {
        const Entity::ePlacer* declared = prototype && !prototype->m_placer->IsShared() ? prototype->m_placer : nullptr;
        if (m_placer->DiffersFrom(declared)) {
            writer.OpenBlock(KW_Placer);
            m_placer->Save(writer, declared);
            writer.Apply(eSDLWriter::BlockEndLine);
        }
    }
    if (gameState && !m_boarder->IsShared() && m_boarder->HasSavedState()) {
        writer.OpenBlock(KW_Boarder);
        m_boarder->Save(writer);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    if ((m_gameFlags ^ base) & FlagDiscovered)
        WriteFlagBlock(writer, KW_Discovered, HasGameFlag(FlagDiscovered));
    if ((m_gameFlags ^ base) & FlagExamined)
        WriteFlagBlock(writer, KW_Examined, HasGameFlag(FlagExamined));
    if (gameState) {
        if (!m_interaction)
            CreateInteractionHandler();
        writer.OpenBlock(KW_Interaction);
        writer.MarkOptional();
        m_interaction->Save(writer);
        writer.Apply(eSDLWriter::BlockEndLine);
        // What the checksum reads of the motionless detection: a load's own
        // placing would count anew from 0 and set the static flag anew.
        writer.OpenBlock(KW_Counters);
        writer.WriteInteger(m_placementCounter);
        writer.WriteInteger(m_motionlessCounter);
        writer.WriteInteger(m_motionlessTime);
        writer.WriteInteger(IsStatic() ? 1 : 0);
        // A link out of date at the save, then whether the obstacles were in
        // the path networks (an entity that never moved keeps its obstacles
        // from the first build, one that moved has them only once it rests,
        // and the network build of a load does not find every zone). Only a
        // moving entity with them out leaves the word off: a save without it
        // loads that case as saves before the word loaded every entity.
        const bool pathIn = HasGameFlag(FlagPathObstaclesIn);
        const bool pathWord = pathIn || IsStatic();
        if (m_placeLink->IsBoneStale() || pathWord)
            writer.WriteInteger(m_placeLink->IsBoneStale() ? 1 : 0);
        if (pathWord)
            writer.WriteInteger(pathIn ? 1 : 0);
        writer.Apply(eSDLWriter::BlockEndLine);
        // The sight patch as last built, where the entity stood then: the
        // load would build it where it stands now.
        if (m_visibilityPatch && m_visibilityPatch->placementStamp != -1) {
            const Entity::eVisibilityPatch& patch = *m_visibilityPatch;
            writer.OpenBlock(KW_SightPatch);
            writer.WriteInteger(patch.placementStamp);
            writer.WriteInteger(patch.small ? 1 : 0);
            writer.WriteInteger(int32_t(patch.cells.size()));
            for (const Entity::eVisibilityPatch::eCell& cell : patch.cells)
                for (int32_t value : {cell.cx, cell.cy, int32_t(cell.level), cell.kind})
                    writer.WriteInteger(value);
            writer.Apply(eSDLWriter::BlockEndLine);
        }
        // The obstacle outline measured from the volumes where the entity
        // stood then and moved with it since, only when a load, measuring it
        // where the entity stands now, would get another.
        if (HasGameFlag(FlagObstacleFromVolumes)) {
            const eZone* zone = FindObstacleZone();
            bool aligned = false;
            const std::unique_ptr<eBoundingObject> measured = BuildObstacleShape(aligned);
            if (!IsSameObstacleShape(zone, measured.get(), aligned ? eZone::ModeRotate : eZone::ModeMove))
                WriteObstacleShape(writer, zone);
        }
        // The volume check's next beat: armed anew on the load it would draw its phase.
        if (m_checkDeadline.IsArmed()) {
            writer.OpenBlock(KW_Beats);
            writer.WriteInteger(m_checkDeadline.GetDeadline());
            // The body box as the last beat measured it, and whether a bone
            // moved since: a load measures it at once from the pose, where
            // the running game keeps the last beat's box until the next one.
            // Only a box the pose has left is written (so a game loaded
            // from a save without one saves again the same).
            const auto* measured = dynamic_cast<const eBoundingHandler*>(m_bodyZone.local.get());
            eBoundingHandler posed;
            if (measured && m_bodyZone.registration.m_typeMask != KindBodyBox)
                const_cast<eGameEntity*>(this)->ComputeBodyBox(posed);
            if (measured && m_bodyZone.registration.m_typeMask != KindBodyBox &&
                (posed.min != measured->min || posed.max != measured->max)) {
                for (float value : {measured->min.x, measured->min.y, measured->min.z, measured->max.x,
                                    measured->max.y, measured->max.z})
                    writer.WriteFloatExact(value);
                bool moved = false;
                for (const std::unique_ptr<Entity::eVolume>& volume : m_volumes.Items())
                    moved = moved || volume->HasBoneMovedSinceCheck();
                writer.WriteInteger(moved ? 1 : 0);
            }
            writer.Apply(eSDLWriter::BlockEndLine);
        }
        // Volumes in an overlap: after a load it goes on, with no second
        // "overlap begin", and ends as it would have. Only while there is one.
        bool overlapping = false;
        for (const std::unique_ptr<Entity::eVolume>& volume : m_volumes.Items())
            overlapping = overlapping || (volume->GetState() & Entity::eVolume::StateOverlapping);
        if (overlapping) {
            writer.OpenBlock(KW_Overlaps);
            for (const std::unique_ptr<Entity::eVolume>& volume : m_volumes.Items()) {
                const uint16_t state = volume->GetState();
                if (!(state & Entity::eVolume::StateOverlapping))
                    continue;
                writer.WriteTag(volume->GetName());
                writer.WriteInteger(state & (Entity::eVolume::StateOverlapping | Entity::eVolume::StateReported));
            }
            writer.Apply(eSDLWriter::BlockEndLine);
        }
        bool drawn = false;
        for (const std::unique_ptr<Entity::eVolume>& volume : m_volumes.Items())
            drawn = drawn || KeepsInnerPoints(*volume);
        if (drawn) {
            writer.OpenBlock(KW_InnerPoints);
            const auto& items = m_volumes.Items();
            for (size_t i = 0; i < items.size(); ++i)
                if (KeepsInnerPoints(*items[i])) {
                    writer.WriteInteger(int32_t(i));
                    writer.WriteInteger(int32_t(items[i]->GetShape()->GetInnerSeed()));
                }
            writer.Apply(eSDLWriter::BlockEndLine);
        }
        // The bodies at rest on this one (each once, as its contacts may list
        // it more often): its move or end wakes them after a load as before
        // it. Only while there are some, and only bodies the save holds: the
        // id of one it leaves out (dead, not stored) may be another's then.
        std::vector<int32_t> supported;
        for (const SoftLink<eGameEntity>& link : m_resting) {
            const eGameEntity* resting = link.Get();
            if (!resting || resting->GetSlotId() == -1 || !resting->IsStoreable() || resting->IsDead() ||
                resting->IsFinalized())
                continue;
            const int32_t id = int32_t(uint16_t(resting->GetSlotId()));
            if (std::find(supported.begin(), supported.end(), id) == supported.end())
                supported.push_back(id);
        }
        if (!supported.empty()) {
            writer.OpenBlock(KW_Supports);
            for (int32_t id : supported)
                writer.WriteInteger(id);
            writer.Apply(eSDLWriter::BlockEndLine);
        }
        if (GetStoredOpacityMode() == 1 && Interaction::IsHiding(*this)) {
            writer.OpenBlock(KW_Fading);
            writer.WriteInteger(GetOpacity());
            writer.Apply(eSDLWriter::BlockEndLine);
        }
        if (IsSimulating()) {
            writer.OpenBlock(KW_Simulation);
            WriteFlagBlock(writer, KW_State, true, false);
            // Down: the load takes it up on the ground, not as thrown up again.
            if (IsGrounded())
                WriteFlagBlock(writer, KW_Grounded, true, false);
            // In the water: the load goes on in its mode, without a second splash.
            if (IsInWater())
                WriteFlagBlock(writer, KW_InWater, true, false);
            const Vector3 v = GetVelocity();
            const Vector3 w = m_simulator ? m_simulator->GetAngularVelocity() : Vector3();
            writer.OpenBlock(KW_Velocity);
            for (float f : {v.x, v.y, v.z, w.x, w.y, w.z})
                writer.WriteFloatExact(f);
            writer.Apply(eSDLWriter::BlockEnd);
            if (m_simulator) {
                WriteBody(writer, *m_simulator);
                WriteGravity(writer, m_simulator->GetBody(), IsInWater());
                float measures[Physics::eBodySimulator::kMeasures];
                if (const int count = m_simulator->GetStartMeasures(measures); count > 0) {
                    writer.OpenBlock(KW_Measures);
                    for (int i = 0; i < count; ++i)
                        writer.WriteFloatExact(measures[i]);
                    writer.Apply(eSDLWriter::BlockEnd);
                }
                writer.OpenBlock(KW_Placed);
                const Matrix34& at = GetPlacement();
                for (const Vector3* row : {&at.X, &at.Y, &at.Z, &at.T})
                    for (float f : {row->x, row->y, row->z})
                        writer.WriteFloatExact(f);
                if (Vector3 held; m_simulator->GetHeldPoint(held))
                    for (float f : {held.x, held.y, held.z})
                        writer.WriteFloatExact(f);
                writer.Apply(eSDLWriter::BlockEnd);
            }
            writer.Apply(eSDLWriter::BlockEndLine);
        } else {
            // At rest after a run: its moments came from random inside
            // points a load would draw anew (from the generator in another
            // state when it is woken), and its placement is rounded above.
            // On a carrier too: a new body, set up at the next start where
            // the carrier then holds it, takes other last bits.
            const bool resting = m_simulator && !HasGameFlag(FlagMassChanged);
            // Left off the ground (stopped in the air, on another body) or
            // in the water: a wake raises the events the unsaved one's does.
            // Down and dry, as every entity starts, writes nothing.
            const bool lifted = !IsGrounded() || IsInWater();
            // Kept but not resting: only where its checks stand.
            const bool kept = m_simulator && !resting;
            if (resting || lifted || kept) {
                writer.OpenBlock(KW_Simulation);
                if (!IsGrounded())
                    WriteFlagBlock(writer, KW_Grounded, false, false);
                if (IsInWater())
                    WriteFlagBlock(writer, KW_InWater, true, false);
                // Its placement unrounded as well, off a carrier: the next
                // start sets the body up from it.
                if ((resting || kept) && !IsLinked()) {
                    writer.OpenBlock(KW_Resting);
                    const Matrix34& at = GetPlacement();
                    for (const Vector3* row : {&at.X, &at.Y, &at.Z, &at.T})
                        for (float f : {row->x, row->y, row->z})
                            writer.WriteFloatExact(f);
                    writer.Apply(eSDLWriter::BlockEnd);
                }
                if (resting) {
                    WriteBody(writer, *m_simulator);
                } else if (kept) {
                    WriteRest(writer, *m_simulator, true);
                    // Set by its simulator (a wreck's fall), which a new
                    // one does not have.
                    const Physics::eRigidBody& body = m_simulator->GetBody();
                    if (!IsModeDamping(body, IsInWater())) {
                        writer.OpenBlock(KW_Damping);
                        writer.WriteFloatExact(body.GetLinearDamping());
                        writer.WriteFloatExact(body.GetAngularDamping());
                        writer.Apply(eSDLWriter::BlockEnd);
                    }
                }
                if (m_simulator)
                    WriteGravity(writer, m_simulator->GetBody(), IsInWater());
                writer.Apply(eSDLWriter::BlockEndLine);
            }
        }
    }
    if (IsInactive())
        return;
    if (!HasGameFlag(FlagObstaclesOff)) {
        for (const eZone* zone : m_zones) {
            if (zone->name.IsEmpty() || zone->IsActive())
                continue;
            writer.OpenBlock(KW_AreaDisable);
            writer.WriteTag(zone->name);
            writer.Apply(eSDLWriter::BlockEndLine);
        }
    } else if (!IsLinked()) {
        writer.OpenBlock(KW_DisableObstacles);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
}

// ---- simulation restarted after a load

namespace {

bool IsRestWeights(const Vector3& w)
{
    return w.IsFinite() && w.x >= 0.0f && w.y >= 0.0f && w.z >= 0.0f;
}

// The saved body taken up again, only while it is the saved position
// unrounded (a Position edited in the file stands) and a turn.
bool RestoreBody(Physics::eRigidBody& body, const eRestoredVelocity& entry, const Vector3& was, float mass = 0.0f)
{
    if (!entry.hasBody)
        return false;
    Physics::CRigidBody::State state = body.GetState();
    const float q = entry.orientation.w * entry.orientation.w + entry.orientation.x * entry.orientation.x +
                    entry.orientation.y * entry.orientation.y + entry.orientation.z * entry.orientation.z;
    state.orientation = entry.orientation;
    state.com = entry.com;
    Physics::eRigidBody trial = body;
    trial.RestoreState(state);
    trial.SetComOffsetLocal(entry.comOffset);
    const Vector3 at = trial.GetEntityTransform().T;
    if (!(std::fabs(q - 1.0f) < 0.001f && std::fabs(at.x - was.x) <= 0.01f && std::fabs(at.y - was.y) <= 0.01f &&
          std::fabs(at.z - was.z) <= 0.01f))
        return false;
    // Refused (left as drawn) when they are no body's moments. Set before
    // the state: taking them refreshes the body, which would normalise the
    // saved turn once more and move its last bits.
    if (entry.hasMass && entry.mass > 0.0f && std::isfinite(entry.mass))
        mass = entry.mass;
    if (!(mass > 0.0f && std::isfinite(mass)))
        mass = body.GetMass();
    if (entry.hasMassShape && IsRestWeights(entry.restWeights) &&
        body.SetMassProperties(body.GetGravity(), entry.inertia, mass))
        body.SetRestWeights(entry.restWeights);
    body.RestoreState(state);
    body.RestoreRefreshPending(entry.refreshPending);
    body.SetComOffsetLocal(entry.comOffset);
    if (entry.hasRest)
        body.SetRestPhase(entry.restTimer, entry.restArmed, entry.restPlacement);
    if (entry.hasDamping)
        body.SetDamping(entry.linearDamping, entry.angularDamping);
    if (entry.hasGravity)
        body.SetGravity(entry.gravity);
    return true;
}

bool IsNear(const Matrix34& a, const Matrix34& b)
{
    const Vector3* rows[4][2] = {{&a.X, &b.X}, {&a.Y, &b.Y}, {&a.Z, &b.Z}, {&a.T, &b.T}};
    for (const auto& row : rows) {
        const Vector3 d = *row[0] - *row[1];
        if (!d.IsFinite() || std::fabs(d.x) > 0.01f || std::fabs(d.y) > 0.01f || std::fabs(d.z) > 0.01f)
            return false;
    }
    return true;
}

// A body at rest lies where its entity stands, or where its rest check last
// saw it: a soldier who got up and walked off after a fall left his body
// there. A body stopped between two checks lies under its entity, off the
// check's last look.
bool RestoreRestingBody(Physics::eRigidBody& body, const eRestoredVelocity& entry, const Vector3& standing,
                        float mass = 0.0f)
{
    return RestoreBody(body, entry, standing, mass) ||
           (entry.hasRest && RestoreBody(body, entry, entry.restPlacement.T, mass));
}

} // namespace

void eGameEntity::StartSimulationOnLoad()
{
    const eRestoredVelocity* saved = nullptr;
    for (const eRestoredVelocity& entry : RestoredVelocities())
        if (entry.id == GetSlotId())
            saved = &entry;
    if (saved)
        for (uint16_t stored : saved->supports) {
            // A body the load renumbered (a carried slot's) is found by its new id.
            uint16_t id = stored;
            Scene::RemapEntityId(id);
            eEntity* found = Entity::FindEntityById(id);
            if (!found || found == this || !(found->GetKind() & KindGameEntity))
                continue;
            eGameEntity& resting = static_cast<eGameEntity&>(*found);
            const bool listed = std::any_of(m_resting.begin(), m_resting.end(),
                                            [&resting](const SoftLink<eGameEntity>& link) { return link.Get() == &resting; });
            if (!listed)
                AddRestingEntity(resting);
        }
    if (!HasGameFlag(FlagSimulationState)) {
        // Stopped on a carrier: its body as it was set up (the carrier links
        // it back later in the load).
        const bool carried = saved && saved->hasBody && saved->hasMassShape && saved->hasRest && !saved->hasResting;
        if (carried)
            MakeSimulator();
        // Stopped with the simulator it kept: a new one, set up at the next
        // start as the kept one would be, takes up where its checks stood.
        if (saved && saved->hasStoppedChecks && saved->hasRest && !saved->hasBody) {
            MakeSimulator();
            m_simulator->SetWaterCheck(eQuantTimer(saved->waterCheck));
            m_simulator->GetBody().SetRestPhase(saved->restTimer, saved->restArmed, saved->restPlacement);
            if (saved->hasResting && !IsLinked() && IsNear(saved->resting, GetPlacement())) {
                Placement() = saved->resting;
                UpdatePlacement(3, 0);
            }
        }
        // At rest off the ground or in the water: so it is again, with no
        // event; its wake raises what the unsaved one's does.
        if (saved && (saved->grounded == 0 || saved->inWater)) {
            SetGameFlag(FlagGrounded, saved->grounded != 0);
            SetGameFlag(FlagSimulatorMode, saved->inWater);
            SetObstaclesActive(CanSimulate());
            if (m_simulator) {
                m_simulator->OnGroundedChanged(IsGrounded());
                NotifySimulator();
            }
        }
        // What its simulator held beyond the mode (after the mode's own).
        if (saved && m_simulator && !saved->hasBody) {
            if (saved->hasDamping)
                m_simulator->GetBody().SetDamping(saved->linearDamping, saved->angularDamping);
            if (saved->hasGravity)
                m_simulator->GetBody().SetGravity(saved->gravity);
        }
        if (carried) {
            Physics::eRigidBody& body = m_simulator->GetBody();
            m_simulator->SetWaterCheck(eQuantTimer(saved->waterCheck));
            // Its moments taken as saved, it is not set up at its next start.
            if (RestoreRestingBody(body, *saved, GetPlacement().T, GetOwnMass() + GetInventoryMass()) &&
                body.GetInertia() == saved->inertia) {
                SetGameFlag(FlagMassChanged, false);
                RestoredEntry(GetSlotId()).bodyTaken = true;
                RestoredEntry(GetSlotId()).carried = true;
            }
            return;
        }
        // At rest after a run: the body is set up now, as the unsaved run did
        // when the entity first ran, and takes up the saved one, which a wake
        // starts from. The load draws on a generator of its own.
        if (!saved || !saved->hasResting || !saved->hasBody || !IsNear(saved->resting, GetPlacement()))
            return;
        SetUpSimulator();
        if (IsInWater())
            NotifySimulator();
        m_simulator->SetWaterCheck(eQuantTimer(saved->waterCheck));
        if (RestoreRestingBody(m_simulator->GetBody(), *saved, saved->resting.T)) {
            Placement() = saved->resting;
            UpdatePlacement(3, 0);
            RestoredEntry(GetSlotId()).bodyTaken = true;
        }
        return;
    }
    SetGameFlag(FlagSimulationAble, true);
    // The run goes on: its start raised "grounded off" before the save, and
    // a body that was down is down. The restart leaves the ground as a start
    // does and takes the saved state, with no event for either.
    if (MaySimulate() && IsGrounded()) {
        SetGameFlag(FlagGrounded, false);
        SetObstaclesActive(CanSimulate());
        if (m_simulator)
            m_simulator->OnGroundedChanged(false);
    }
    if (!StartSimulation(true, "simulation_start_on_load"))
        return;
    // In the water: its mode goes on, and its next check finds no entry.
    if (saved && saved->inWater) {
        SetGameFlag(FlagSimulatorMode, true);
        NotifySimulator();
        SetObstaclesActive(CanSimulate());
    }
    if (saved && saved->grounded > 0) {
        SetGameFlag(FlagGrounded, true);
        SetObstaclesActive(CanSimulate());
        if (m_simulator)
            m_simulator->OnGroundedChanged(true);
    }
    if (!m_simulator || !saved)
        return;
    // As measured at the run's start, not at the load's pose.
    if (saved->measureCount > 0)
        m_simulator->RestoreStartMeasures(saved->measures, saved->measureCount);
    m_simulator->SetVelocity(saved->velocity);
    m_simulator->SetAngularVelocity(saved->angular);
    m_simulator->SetWaterCheck(eQuantTimer(saved->waterCheck));
    Physics::eRigidBody& body = m_simulator->GetBody();
    if (RestoreBody(body, *saved, GetPlacement().T)) {
        const Matrix34 standing = body.GetEntityTransform();
        if (saved->hasPlaced && IsNear(saved->placed, standing)) {
            Placement() = saved->placed;
            body.HoldPlacement(saved->placed);
        } else {
            Placement() = standing;
        }
        UpdatePlacement(3, 2);
        // The start above took it from the load's rounded placement. Only
        // with the body as saved: a Position edited in the file stands, and
        // the column is held where the file puts it, not pulled back.
        if (saved->hasHeld && saved->held.IsFinite())
            m_simulator->RestoreHeldPoint(saved->held);
        RestoredEntry(GetSlotId()).bodyTaken = true;
    } else if (saved->hasRest) {
        body.SetRestPhase(saved->restTimer, saved->restArmed, saved->restPlacement);
    }
}

void eGameEntity::RestoreSavedCounters()
{
    // A body the load took up and a later load step set up again (at the
    // pose the load has, not the one its run began at) takes the saved
    // moments and centre back, and is as set up as it was at the save.
    for (const eRestoredVelocity& entry : RestoredVelocities())
        if (entry.id == GetSlotId() && entry.bodyTaken && m_simulator &&
            (HasGameFlag(FlagMassChanged) || entry.hasMass ||
             m_simulator->GetBody().GetMass() != GetOwnMass() + GetInventoryMass()) &&
            (entry.hasResting || entry.carried ? RestoreRestingBody(m_simulator->GetBody(), entry, GetPlacement().T,
                                                   GetOwnMass() + GetInventoryMass())
                              : RestoreBody(m_simulator->GetBody(), entry, GetPlacement().T,
                                            GetOwnMass() + GetInventoryMass())))
            SetGameFlag(FlagMassChanged, entry.hasMass);
    for (const eRestoredVelocity& entry : RestoredVelocities())
        if (entry.id == GetSlotId() && entry.hasObstacleShape)
            TakeObstacleShape(entry.obstacleShape ? entry.obstacleShape->Clone() : nullptr, entry.obstacleMode);
    const eRestoredVelocity* saved = nullptr;
    for (const eRestoredVelocity& entry : RestoredVelocities())
        if (entry.id == GetSlotId() && entry.hasCounters)
            saved = &entry;
    if (!saved)
        return;
    // Zones refreshed at the load's last placement stay up to date.
    m_zonesCounter = m_zonesCounter == m_placementCounter ? saved->placementCounter
                                                          : int16_t(saved->placementCounter - 1);
    m_placementCounter = saved->placementCounter;
    m_motionlessCounter = saved->motionlessCounter;
    m_motionlessTime = saved->motionlessTime;
    SetStatic(saved->stationary);
    m_savedPathObstacles = saved->pathObstaclesIn;
    // The load's bone restoring moved the carrier bones' change counters:
    // a link up to date at the save must not place the entity once more.
    if (saved->linkStale >= 0 && !m_placeLink->IsShared())
        m_placeLink->SetBoneStale(saved->linkStale != 0);
}

void eGameEntity::ClearRestoredVelocities()
{
    RestoredVelocities().clear();
}

void eGameEntity::RenumberRestored(int16_t from, int16_t to)
{
    std::vector<eRestoredVelocity>& table = RestoredVelocities();
    if (from == to)
        return;
    const auto under = [&table](int16_t id) {
        return std::find_if(table.begin(), table.end(), [id](const eRestoredVelocity& entry) { return entry.id == id; });
    };
    const auto row = under(from);
    if (row == table.end())
        return;
    // A row already under the new id stays; the one read with no id goes,
    // so that no later entity read with no id takes it for its own.
    if (under(to) != table.end())
        table.erase(row);
    else
        row->id = to;
}

size_t eGameEntity::RestoredVelocityCount()
{
    return RestoredVelocities().size();
}

eGameEntity::eRestoredLoadScope::eRestoredLoadScope()
    : m_outer(std::make_shared<std::vector<eRestoredVelocity>>(std::move(RestoredVelocities())))
{
    RestoredVelocities().clear();
}

eGameEntity::eRestoredLoadScope::~eRestoredLoadScope()
{
    RestoredVelocities() = std::move(*static_cast<std::vector<eRestoredVelocity>*>(m_outer.get()));
}

// ---- reflection

void eGameEntity::Describe()
{
    eEntity::Describe();
    const float shownMass = m_mass + m_inventoryMass;
    if (DDA::CustomPropertyFloat("mass", shownMass))
        DDA::ReadFloat(); // what the editor writes is not the entity's own mass
    bool discovered = HasGameFlag(FlagDiscovered);
    if (DDA::PropertyBool("discovered", discovered))
        SetGameFlag(FlagDiscovered, discovered);
    int impregnability = GetImpregnability();
    if (DDA::PropertyEnumTable("impregnability", impregnability, kImpregnabilityTable) && impregnability >= 0 &&
        impregnability <= 2)
        SetImpregnability(impregnability);
    const std::string tagText = m_tags.Join(' ');
    const DDA::eAttributes tagAttributes = DDA::Browser("tags_browser");
    if (DDA::CustomPropertyString("tags", tagText, &tagAttributes)) {
        m_tags.Parse(DDA::ReadString(), ' ');
        LeaveTagIndexWhenUntagged();
    }
    bool able = HasGameFlag(FlagSimulationAble);
    if (DDA::PropertyBool("simulation_able", able))
        SetGameFlag(FlagSimulationAble, able);
    m_extenders->DescribeAll();
    if (m_interaction) {
        if (DDA::eSectionScope section{"interaction"}) {
            const std::vector<eTag>& names = eInteractionFlags::Names();
            for (size_t i = 0; i < names.size(); ++i) {
                if (!m_interaction->flags.Test(int(i)))
                    continue;
                bool on = true;
                if (DDA::PropertyBool(names[i].CStr(), on))
                    m_interaction->flags.Assign(int(i), on);
            }
        }
    }
    eSkeleton* skeleton = GetSkeleton();
    switch (DDA::Function("AniPlay", DDA::TypeOf<void>())) {
    case DDA::FunctionFind:
    case DDA::FunctionCall: {
        eFunctionAniPlay play;
        DDA::PropertyStringAttr("name", play.name, DDA::BrowseAttr(&ListAnimations, this));
        DDA::PropertyFloat("speed", play.speed);
        DDA::PropertyTag("bone_name", play.boneName);
        if (DDA::IsCallDone() && skeleton)
            Entity::PerformAniPlay(play, *skeleton);
        break;
    }
    case DDA::FunctionInvoke:
        if (skeleton)
            Entity::PerformAniPlay(*static_cast<eFunctionAniPlay*>(DDA::InvokedObject()), *skeleton);
        break;
    }
    switch (DDA::Function("AniStop", DDA::TypeOf<void>())) {
    case DDA::FunctionFind:
    case DDA::FunctionCall: {
        eFunctionAniStop stop;
        DDA::PropertyStringAttr("name", stop.name, DDA::BrowseAttr(&ListAnimations, this));
        if (DDA::IsCallDone() && skeleton)
            Entity::PerformAniStop(stop, *skeleton);
        break;
    }
    case DDA::FunctionInvoke:
        if (skeleton)
            Entity::PerformAniStop(*static_cast<eFunctionAniStop*>(DDA::InvokedObject()), *skeleton);
        break;
    }
    switch (DDA::Function("Clone", DDA::TypeOf<void>())) {
    case DDA::FunctionFind:
    case DDA::FunctionCall:
        if (DDA::IsCallDone())
            Clone();
        break;
    case DDA::FunctionInvoke:
        Clone();
        break;
    }
}

void eGameEntity::Clone()
{
    Entity::CloneNearby(*this);
}

// ---- checksum

void eGameEntity::SerializeState(eSyncer& syncer)
{
    // The handler lies apart from the entity: its flags are asked for now,
    // so that the wait for them overlaps the placement's checksum.
    if (m_interaction)
        __builtin_prefetch(m_interaction->flags.Bytes());
    const bool tracing = eSyncer::IsTracing();
    const int level = Entity::mp_syncLevel.value;
    if (level == 0 || level >= 3) {
        const std::string& name = GetDefinitionName();
        const uint32_t length = uint32_t(name.size() + 1);
        syncer.Add(&length, sizeof length);
        syncer.Add(name.c_str(), length);
        if (tracing)
            eSyncer::TraceText("eGameEntitySerialize", 704, "ResourceID().c_str()", name);
    }
    syncer.Add(&m_placementCounter, sizeof m_placementCounter);
    if (tracing)
        eSyncer::TraceText("eGameEntitySerialize", 706, "bin(placementFrame)",
                           eSyncer::BinaryText(&m_placementCounter, sizeof m_placementCounter));
    eEntity::SerializeState(syncer);

    if (!m_interaction)
        CreateInteractionHandler();
    // The rest in one piece, written in place: the checksum does not depend
    // on how the bytes are cut.
    uint8_t* tail = syncer.Reserve(2 + 4 + 4 + 4 + eInteractionFlags::kBytes);
    const int32_t simulation = (IsSimulating() ? 1 : 0) | (HasGameFlag(FlagSimulationAble) ? 2 : 0);
    const int32_t stationary = IsStatic() ? 1 : 0;
    std::memcpy(tail, &m_motionlessCounter, 2);
    std::memcpy(tail + 2, &m_motionlessTime, 4);
    std::memcpy(tail + 6, &simulation, 4);
    std::memcpy(tail + 10, &stationary, 4);
    std::memcpy(tail + 14, m_interaction->flags.Bytes(), eInteractionFlags::kBytes);
    if (tracing) {
        eSyncer::TraceText("eGameEntitySerialize", 709, "bin(motionless.frame)", eSyncer::BinaryText(tail, 2));
        eSyncer::TraceText("eGameEntitySerialize", 710, "bin(motionless.detected)", eSyncer::BinaryText(tail + 2, 4));
        eSyncer::Trace("eGameEntitySerialize", 711, "simulation", simulation);
        eSyncer::Trace("eGameEntitySerialize", 712, "stationary", stationary);
        eSyncer::TraceText("eGameEntitySerialize", 713, "bin(Interaction().flags)",
                           eSyncer::BinaryText(tail + 14, eInteractionFlags::kBytes));
    }
    if (IsSimulating() && m_simulator) {
        const Vector3 values[3] = {m_simulator->GetVelocity(), m_simulator->GetAngularVelocity(),
                                   m_simulator->GetComPosition()};
        for (const Vector3& v : values) {
            const float f[3] = {v.x, v.y, v.z};
            syncer.Add(f, sizeof f);
        }
        if (tracing) {
            eSyncer::TraceText("eGameEntitySerialize", 717, "sbody->Velocity()", VectorText(values[0]));
            eSyncer::TraceText("eGameEntitySerialize", 718, "sbody->AngularVelocity()", VectorText(values[1]));
            eSyncer::TraceText("eGameEntitySerialize", 719, "sbody->ComPosition()", VectorText(values[2]));
        }
    }
    if (Entity::GameEntityServices().writeInventoryState)
        Entity::GameEntityServices().writeInventoryState(*this, syncer);
}

// ---- registration

namespace Entity {

namespace {

eEntityType g_gameEntityType;

const eGameEntity* AsGameEntity(const eEntity& entity)
{
    return (entity.GetKind() & eEntity::KindGameEntity) ? static_cast<const eGameEntity*>(&entity) : nullptr;
}

bool CarriesItem(const eEntity& entity)
{
    const eGameEntity* game = AsGameEntity(entity);
    return game && HoldsItem(*game);
}

bool IsVehicle(const eEntity& entity)
{
    const eGameEntity* game = AsGameEntity(entity);
    return game && game->HasGeneric() && game->GetGeneric().props.Contains(eTag("vehicle"));
}

bool IsLinkedEntity(const eEntity& entity)
{
    const eGameEntity* game = AsGameEntity(entity);
    return game && game->IsLinked();
}

} // namespace

void RegisterGameEntityModule()
{
    dbg_signal.Register();
    dbg_volumes.Register();
    mp_syncLevel.Register();
    dbg_volumeMatrixLoad.Register();
    for (int i = 0; i < kKeywordCount; ++i)
        eSDLKeyword::Register(g_nodes[i], g_keywords, kKeywordNames[i], kFirstKeyword + i);
    RegisterColliderKeywords();
    RegisterVolumeModule();
    RegisterArmorModule();
    RegisterPlacerKeywords();
    RegisterBoarderKeywords();
    Physics::RegisterSimulators();
    RegisterEntityType(g_gameEntityType, "game_entity", &eGameEntity::Create);
    // Definitions of every kind may carry previews (the item pictures read them).
    RegisterPreviewExtender();
    EntityServices().carriesItem = &CarriesItem;
    EntityServices().isVehicle = &IsVehicle;
    EntityServices().isLinked = &IsLinkedEntity;
    RegisterEntityFunctions();
}

void ReleaseGameEntityModule()
{
    if (EntityServices().carriesItem == &CarriesItem)
        EntityServices().carriesItem = nullptr;
    if (EntityServices().isVehicle == &IsVehicle)
        EntityServices().isVehicle = nullptr;
    if (EntityServices().isLinked == &IsLinkedEntity)
        EntityServices().isLinked = nullptr;
    ReleaseEntityFunctions();
    eGameEntity::ClearRestoredVelocities();
    Scene::ResetTaggedEntities();
    ReleasePlacerKeywords();
    ReleaseBoarderKeywords();
    Physics::ReleaseSimulators();
    ResetExtenderRegistry();
    ReleaseVolumeModule();
    ReleaseArmorModule();
    ReleaseColliderKeywords();
    eSDLKeyword::Release(g_keywords);
}

} // namespace Entity
