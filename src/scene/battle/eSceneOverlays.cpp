/*
 * Draws the battle's debug overlays, switched by console variables that are read again at every
 * call, so a changed value shows at the next draw. The output takes three routes: boxes added to
 * the shared line mesh that Lines() returns, shapes drawn straight on the render pipeline, and
 * text labels kept per owner and index. The entity, game entity and actor functions each handle
 * one object that the caller passes in, while the others draw state of the whole scene. Contacts
 * take two steps: RecordContactMarks copies them, and DrawContactOverlays later draws the copies.
 * RegisterOverlayVariables hands the switches to the console.
 */
#include "scene/battle/eSceneOverlays.h"

#include "ai/paths/ePP_Types.h"
#include "units/sensing/eVisibilityHeightmap.h"

#include "entity/eArmor.h"
#include "entity/extenders/eBurning.h"

#include "core/eConsoleVar.h"
#include "core/eFormat.h"
#include "entity/eColliderProfiles.h"
#include "entity/eEntity.h"
#include "entity/eGameEntity.h"
#include "entity/extenders/eLandExtender.h"
#include "entity/physics/ePhysics.h"
#include "entity/physics/eRigidBody.h"
#include "entity/terrain/eTerritory.h"
#include "entity/physics/eBoarder.h"
#include "entity/physics/ePlacement.h"
#include "entity/eSkeleton.h"
#include "entity/eVolume.h"
#include "geometry/eBoundingAreas.h"
#include "geometry/eBoundingVolumes.h"
#include "io/eRepository.h"
#include "io/eStorage.h"
#include "render/eCamera.h"
#include "render/eLineMesh.h"
#include "render/text/eTextRender.h"
#include "scene/eSceneClippers.h"
#include "scene/eSceneDebugLines.h"
#include "scene/eSceneValues.h"
#include "units/actor/eActor.h"
#include "units/chassis/eChassisVehicle.h"
#include "units/damage/eDamageEffects.h"
#include "units/damage/eFireEffect.h"
#include "units/weapons/eLineOfSight.h"
#include "visuals/eShapeMesh.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace Scene {

Core::eConsoleVarInt v_boxView("v_boxView", 0, "skeletons' culling and second boxes");
// The default of 1 draws nothing here, because DrawEntityOverlays tests for exactly 2.
Core::eConsoleVarInt v_oldResources("v_oldResources", 1, "2: label entities whose definition comes from mods/old_");
Core::eConsoleVarInt v_boxEntity("v_boxEntity", 0, "spawned entities' bounding boxes");
Core::eConsoleVarInt v_velocity("v_velocity", 0, "entities' velocities");
Core::eConsoleVarBool v_tags("v_tags", false, "entities' tags");
Core::eConsoleVarInt v_entityNames("v_entityNames", 0, "entities' definition names");
Core::eConsoleVarInt v_colliderId("v_colliderId", 0, "entities' collider profiles");
Core::eConsoleVarInt v_bodyCom("v_bodyCom", 0, "rigid bodies' centres of mass");
Core::eConsoleVarInt v_pathInsideGrid("v_pathInsideGrid", 0, "entities inside the path grid");
Core::eConsoleVarInt v_boarder("v_boarder", 0, "boarding components");
Core::eConsoleVarInt v_zones("v_zones", 0, "entities' areas");
Core::eConsoleVarBool v_areaSpecial("v_areaSpecial", false, "entities' special areas");
Core::eConsoleVarBool v_components("v_components", false, "actors' breakable components");
Core::eConsoleVarBool v_MIDs("v_MIDs", false, "actors' object ids");
Core::eConsoleVarInt v_targetClass("v_targetClass", 0, "actors' target classes");
Core::eConsoleVarInt v_targetSelector("v_targetSelector", 0, "actors' target selectors");
Core::eConsoleVarInt v_forth("v_forth", 0, "chassis' directions");
Core::eConsoleVarInt v_patherId("v_patherId", 0, "actors' path agents");
Core::eConsoleVarInt v_axisEntity("v_axisEntity", 0, "actors' axes");
Core::eConsoleVarInt v_supportPoints("v_supportPoints", 0, "vehicles' support points");
Core::eConsoleVarBool v_aimGrenade("v_aimGrenade", false, "grenade aiming");
Core::eConsoleVarInt v_returnPoint("v_returnPoint", 0, "brains' return points");
Core::eConsoleVarBool v_lookAtPoint("v_lookAtPoint", false, "brains' look-at points");
Core::eConsoleVarInt v_moveMode("v_moveMode", 0, "brains' move modes");
Core::eConsoleVarInt v_aiMorale("v_aiMorale", 0, "human brains' morale");
// Only 1 to 4 draw something; DrawHeightmapOverlay ignores other values.
Core::eConsoleVarInt v_hmapMode("v_hmapMode", 0, "heightmap views");
// Read only while v_hmapMode is 2 to 4; the visibility grid of mode 1 is drawn without looking at
// it.
Core::eConsoleVarInt v_hmapLand("v_hmapLand", 0, "the land's heightmap instead of the territory's");
Core::eConsoleVarBool v_gridArea("v_gridArea", false, "the path grid's areas");
Core::eConsoleVarBool v_gridAreaNames("v_gridAreaNames", false, "the path grid's area kinds");
Core::eConsoleVarBool v_boxWorld("v_boxWorld", false, "the shown clipper's boxes");
Core::eConsoleVarBool v_userBoxWorld("v_userBoxWorld", false, "the current player's clipper boxes");
Core::eConsoleVarBool v_contacts("v_contacts", false, "the last quant's rigid-body contacts and their normals");
Core::eConsoleVarBool v_burning("v_burning", false, "burning entities' heat, fire time and flames");
Core::eConsoleVarBool v_damageEffects("v_damageEffects", false, "the active damage effects: blast fronts, fires");

namespace {

// Packed with alpha in the top byte, then red, green and blue; Scaled depends on alpha standing
// there.
constexpr uint32_t kBlue = 0xff0000f0u;
constexpr uint32_t kRed = 0xffff0000u;
constexpr uint32_t kGreen = 0xff00ff00u;
constexpr uint32_t kCyan = 0xff00ffffu;
constexpr uint32_t kMagenta = 0xffff00ffu;
constexpr uint32_t kYellow = 0xffffff00u;
constexpr uint32_t kWhite = 0xffffffffu;
constexpr uint32_t kDarkCyan = 0xff007f7fu;
constexpr int kLayerLines = 18;
constexpr int kLayerLabels = 19;
constexpr int kAlignment = 33;

// Label cache indices.
constexpr int kLabelTags = 0;
// Labels of one owner are told apart by these numbers alone, so a new label that can show together
// with another on the same entity needs a number of its own.
constexpr int kLabelName = 2;
constexpr int kLabelCollider = 4;
constexpr int kLabelObjectId = 7;
constexpr int kLabelBurning = 9;
constexpr int kLabelPather = 11;

// The callers in this code test the result for null before they add to it, and a new caller should
// do the same.
eLineMesh* Lines()
{
    return GetDebugLines(DebugLinesMain);
}

// Select has to come first: the calls after it name neither owner nor index, so they work on the
// entry it picked. The same owner and index on the next draw reach the same entry again.
void Label(Render::ePipeline* context, const void* owner, int index, const std::string& markup, const Vector3& at)
{
    TextRender::Select(owner, index);
    TextRender::SetText(markup);
    TextRender::DrawAt(context, at, kLayerLabels, kAlignment, 1.0f, 1.0f);
}

// The colour with its red, green and blue scaled.
uint32_t Scaled(uint32_t colour, float factor)
{
    // The product is truncated, then cut to eight bits, so the factor should stay within 0 and 1:
    // a larger one wraps instead of stopping at 255. With 0.7, a channel of 255 gives 178 (0xB2),
    // so kYellow becomes 0xffb2b200 with its alpha unchanged.
    auto channel = [&](int shift) { return uint32_t(float((colour >> shift) & 0xFF) * factor) & 0xFFu; };
    return (colour & 0xFF000000u) | (channel(16) << 16) | (channel(8) << 8) | channel(0);
}

// Lifts the entity's position by half the diagonal of its body's box, which is never less than
// half the box's height. Half sizes of 3, 4 and 12 lift the label by 13. An entity whose body zone
// has no world shape gets its bare position.
Vector3 LabelPoint(eGameEntity& entity)
{
    Vector3 at = entity.GetPosition();
    if (const eBoundingObject* shape = entity.GetBodyZone().GetWorldShape()) {
        eBoundingBox3 box;
        shape->GetBox3(box);
        at.z += box.HalfSize().Length();
    }
    return at;
}

// Expects an area already in world coordinates, since the outline is rendered with the identity
// matrix; only the height comes from the caller. The circle flag does not change the outline: it
// adds a red ring at a polygon's last vertex, which shows where its point order ends.
void DrawArea(Render::ePipeline* context, const eBoundingObject& area, float height, uint32_t colour, bool circle)
{
    eShapeArea outline;
    outline.Create(area);
    outline.SetColor(colour);
    outline.SetHeight(height);
    outline.Render(context, kLayerLines, Matrix34::Identity);
    // The outline repeats its first point last: the last vertex stands before it.
    if (circle && area.GetType() == BoundingType::Polygon2 && outline.points.size() >= 2) {
        // For a square the points run A, B, C, D, A: five entries, so index 3 is D. The size test
        // above keeps the unsigned subtraction from wrapping on an outline with fewer than two
        // points.
        const eShapeArea::ePoint& last = outline.points[outline.points.size() - 2];
        eShapeArea ring;
        // The ring is built around the origin and moved to the vertex by the matrix below; its
        // height comes from SetHeight, so the translation leaves z at zero.
        ring.MakeCircle(2.0f, 2.0f);
        ring.SetColor(kRed);
        ring.SetHeight(height);
        Matrix34 at;
        Matrix34::Translation(at, Vector3(last.x, last.y, 0.0f));
        ring.Render(context, kLayerLines, at);
    }
}

// Adds to Lines() without testing it, so the caller must have done that. A negative height keeps
// the box's own vertical centre and extent. Any other height replaces both, centring the box on z
// = 0: a height of 100 reaches from -50 to 50.
void AddBox(const Box3& box, uint32_t colour, float height = -1.0f)
{
    Matrix34 at;
    const Vector3 centre = box.Center();
    Matrix34::Translation(at, centre);
    Vector3 half = box.HalfSize();
    if (height >= 0.0f) {
        at.T.z = 0.0f;
        half.z = height * 0.5f;
    }
    eLineMesh::AddBox(half, at, colour, Lines());
}

} // namespace

void DrawHeightmapOverlay(Render::ePipeline* context)
{
    // Mode 1: the visibility grid; modes 2 to 4: the heightmap by height,
    // by terrain type, by slope class.
    if (v_hmapMode.value == 1) {
        eVisibilityHeightmap::Instance().DrawDebug(context);
        return;
    }
    // Rejects other values before the subtraction below, so the mode passed on is 0, 1 or 2.
    if (v_hmapMode.value < 2 || v_hmapMode.value > 4)
        return;
    const int mode = v_hmapMode.value - 2;
    if (v_hmapLand.value) {
        eGameEntity* land = GetLandEntity();
        // The land is used for its position only after both its extender and a heightmap were
        // found.
        if (const Entity::eLandHeightmapExtender* extender = Entity::eLandHeightmapExtender::OfEntity(land))
            if (Terrain::eHeightmap* own = extender->GetHeightmap())
                own->DrawDebug(context, land->GetPosition(), mode);
        // Leaves even when the land had no heightmap to draw: the view stays empty and does not
        // fall back to the territory's.
        return;
    }
    if (Terrain::eTerritory* territory = Terrain::GetTerritory())
        territory->DrawDebug(context, mode);
}

void DrawEntityOverlays(Render::ePipeline* context, eEntity& entity)
{
    eSkeleton* skeleton = entity.GetSkeleton();
    if (v_boxView.value && skeleton && Lines()) {
        // Both boxes are passed with the identity matrix, so they are taken as world coordinates
        // and not moved by the entity's placement.
        eLineMesh::AddBoundingBox(skeleton->GetViewBox(), Matrix34::Identity, kMagenta, Lines());
        eLineMesh::AddBoundingBox(skeleton->GetShadowBox(), Matrix34::Identity, kDarkCyan, Lines());
    }
    if (v_oldResources.value == 2 && !entity.GetDefinitionName().empty()) {
        // The repository is asked which storage provides the definition file, so the label
        // reflects where the file comes from and not what the entity is called.
        const IO::eStorage* storage = IO::Repository::FindStorage("/entity/" + entity.GetDefinitionName() + ".def");
        // With no storage found the origin stays empty and neither test below matches. The first
        // test accepts a relative origin such as "mods/old_x", nine characters being the length of
        // the prefix; the second finds the same folder deeper in a path, where a slash must stand
        // before "mods".
        const std::string origin = storage ? storage->GetOrigin() : std::string();
        if (origin.compare(0, 9, "mods/old_") == 0 || origin.find("/mods/old_") != std::string::npos)
            Label(context, &entity, kLabelTags, "<c(ffffff)e(shadow)>" + entity.GetDefinitionName(),
                  entity.GetPosition());
    }
}

void DrawGameEntityOverlays(Render::ePipeline* context, eGameEntity& entity)
{
    if (Entity::v_volumes.value)
        entity.GetVolumes().DrawDebug(context);
    if (Entity::ShowArmorBar() && Lines())
        if (const Entity::eArmor* armor = entity.GetOwnArmor())
            armor->DrawDebug(*Lines());
    // Worked out once for the tag, name and collider labels below, which share the point and
    // differ in their index.
    const Vector3 labelAt = LabelPoint(entity);
    if (v_boxEntity.value && entity.IsSpawned() && Lines())
        if (const eBoundingObject* shape = entity.GetBodyZone().GetWorldShape()) {
            eBoundingBox3 box;
            shape->GetBox3(box);
            // One unit is added to the full size on each axis, so a flat shape still gives a
            // visible box and the lines stand half a unit off the shape: an extent from 0 to 10
            // gives a half size of 5.5 around the same centre.
            const Vector3 half = (box.max - box.min + Vector3(1.0f, 1.0f, 1.0f)) * 0.5f;
            Matrix34 at;
            Matrix34::Translation(at, box.Center());
            eLineMesh::AddBox(half, at, kWhite, Lines());
        }
    if (v_burning.value)
        if (const Entity::eBurning* burning = Entity::eBurning::OfEntity(&entity, false))
            Label(context, &entity, kLabelBurning, burning->GetDebugText(), burning->GetDebugPoint());
    // The line is thirty times the velocity vector, so a velocity of 2 along one axis draws 60
    // units. An entity at rest gives a line of no length.
    if (v_velocity.value)
        eShapeMesh::DrawLine(context, entity.GetPosition(), entity.GetPosition() + entity.GetVelocity() * 30.0f,
                             kBlue, -1);
    if (v_tags.value && !entity.GetTags().IsEmpty()) {
        std::string text = "<c(00ff00)s(shadow)>";
        // Puts the line break between tags only, so the text neither starts nor ends with an empty
        // line.
        bool first = true;
        for (const eTag& tag : entity.GetTags()) {
            if (!first)
                text += "\n";
            text += tag.Str();
            first = false;
        }
        Label(context, &entity, kLabelTags, text, labelAt);
    }
    if (v_entityNames.value)
        Label(context, &entity, kLabelName, std::string("<c(ffffff)e(shadow)>") + eEntity::GetName(&entity), labelAt);
    // HasGeneric is tested before GetGeneric is called for the profile's name, so the order of the
    // conditions matters. Linked entities get no collider label.
    if (v_colliderId.value && !entity.IsLinked() && entity.HasGeneric())
        Label(context, &entity, kLabelCollider,
              "<c(ffffff)e(shadow)>" + entity.GetGeneric().collider.GetName().Str(), labelAt);
    if (v_bodyCom.value)
        if (const Physics::eBodySimulator* body = entity.GetSimulator()) {
            const float size = entity.GetSize();
            const float half = size > 1.0f ? size : 100.0f;
            // The cross takes its directions from the entity's placement but its middle from the
            // simulated body, so it turns with the entity while marking the centre of mass.
            const Matrix34& m = entity.GetPlacement();
            const Vector3& com = body->GetComPosition();
            eShapeMesh::DrawLine(context, com - m.X * half, com + m.X * half, kYellow, kLayerLines);
            eShapeMesh::DrawLine(context, com - m.Y * half, com + m.Y * half, kMagenta, kLayerLines);
            eShapeMesh::DrawLine(context, com - m.Z * half, com + m.Z * half, kGreen, kLayerLines);
        }
    if (v_pathInsideGrid.value && entity.HasGameFlag(0x4000)) {
        // Raised by 3 units so that the cross does not lie at the height of the entity's own
        // position.
        const Vector3 p = entity.GetPosition() + Vector3(0.0f, 0.0f, 3.0f);
        eShapeMesh::DrawLine(context, p - Vector3(10, 0, 0), p + Vector3(10, 0, 0), 0xff00007fu, kLayerLines);
        eShapeMesh::DrawLine(context, p - Vector3(0, 10, 0), p + Vector3(0, 10, 0), 0xff00007fu, kLayerLines);
    }
    // The vehicle's graph once, from its root (the guns on it are part of it).
    if (v_boarder.value && !entity.GetBoarder().IsShared() && &entity.GetBoarder().Root() == &entity.GetBoarder())
        entity.GetBoarder().DrawDebug(context);
    if (v_zones.value || v_areaSpecial.value)
        for (eGameEntity::eZone* zone : entity.GetZones()) {
            // The list may hold null zones, and a zone may have no world shape; both are passed
            // over, as are shapes outside the area family, because DrawArea outlines flat areas
            // only.
            const eBoundingObject* shape = zone ? zone->GetWorldShape() : nullptr;
            if (!shape || BoundingType::Family(shape->GetType()) != BoundingType::AreaFamily)
                continue;
            if (v_zones.value && !(zone->flags & 0x40))
                DrawArea(context, *shape, entity.GetPosition().z,
                         (zone->flags & eGameEntity::eZone::FlagInterior) ? kCyan : kBlue, true);
            // Tested apart from v_zones and without its 0x40 exclusion, so a zone can be outlined
            // by both when both variables are on. This pass leaves out the ring at the last
            // vertex.
            if (v_areaSpecial.value && (zone->flags & 0x1) && (zone->registration.m_flags & 0x10))
                DrawArea(context, *shape, entity.GetPosition().z,
                         (zone->flags & eGameEntity::eZone::FlagInterior) ? kCyan : kBlue, false);
        }
}

namespace {

// Draws the ground samples a vehicle's fit takes: each comes as the offset
// from the body's origin and the height the sample would put the origin at.
class eSPP_Paint : public Actor::eSupportPointsProcessor
{
public:
    eSPP_Paint(Render::ePipeline* context, const Vector3& origin) : m_context(context), m_origin(origin) {}
    // A small axis cross, half a metre along each world axis.
    void Process(const Vector3& point) override
    {
        // Only x and y are relative to the origin; z is used as it comes. An origin of (100, 200,
        // 5) and a point of (3, -2, 7) give (103, 198, 7).
        const Vector3 at(m_origin.x + point.x, m_origin.y + point.y, point.z);
        eShapeMesh::DrawLine(m_context, at, at + Vector3(10.0f, 0.0f, 0.0f), kYellow, kLayerLines);
        eShapeMesh::DrawLine(m_context, at, at + Vector3(0.0f, 10.0f, 0.0f), kMagenta, kLayerLines);
        eShapeMesh::DrawLine(m_context, at, at + Vector3(0.0f, 0.0f, 10.0f), kRed, kLayerLines);
    }

private:
    // Borrowed, not owned: the painter is a local object that lives for one SampleGround call.
    Render::ePipeline* m_context;
    Vector3 m_origin;
};

} // namespace

void DrawActorOverlays(Render::ePipeline* context, eActor& actor)
{
    if (v_supportPoints.value && actor.GetChassis().IsVehicle()) {
        // The cast relies on the IsVehicle test just above and must not be moved out from under
        // it.
        const auto& vehicle = static_cast<const Actor::eChassisVehicle&>(actor.GetChassis());
        const Matrix34& m = actor.GetPlacement();
        // The forward direction with its height dropped, and the same vector turned a quarter turn
        // in the ground plane. Both have the same length, so one division makes both unit vectors:
        // (0.6, 0) becomes (1, 0), with (0, 1) as the side.
        Vector3 forward(m.X.x, m.X.y, 0.0f), side(-m.X.y, m.X.x, 0.0f);
        const float length = std::sqrt(forward.x * forward.x + forward.y * forward.y);
        // A vehicle pointing straight up or down has almost no horizontal direction left; dividing
        // by that length would give huge or undefined vectors, so no samples are drawn.
        if (length > 0.00001f) {
            forward = forward * (1.0f / length);
            side = side * (1.0f / length);
            eSPP_Paint paint(context, m.T);
            vehicle.SampleGround(paint, forward, side, m.T);
        }
    }
    if (v_MIDs.value) {
        // The flag is tested first and wins over the link: white with the flag, magenta for a
        // linked actor without it, red for the rest.
        const char* format = actor.HasGameFlag(0x800000) ? "<e(shadow)s(9)c(ffffff)>%d"
                             : actor.IsLinked()          ? "<e(shadow)s(9)c(ff00ff)>%d"
                                                         : "<e(shadow)s(9)c(ff0000)>%d";
        Label(context, &actor, kLabelObjectId, Core::format(format) % int(actor.GetActorId()), LabelPoint(actor));
    }
    if (v_patherId.value) {
        // The agent path planning makes of the actor: its type's radius and name.
        Pather::eAgent agent;
        // Has to precede the use of the agent's profile below, which supplies the circle's radius
        // and the label's name.
        agent.SetEntity(&actor);
        const Vector3& p = actor.GetPosition();
        DrawArea(context, eBoundingCircle2(p.XY(), agent.profile->radius), p.z, kYellow, false);
        Label(context, &actor, kLabelPather, "<e(shadow)c(ffff00)>" + agent.profile->name, p);
    }
    if (v_axisEntity.value) {
        // Scaled with the actor so the axes reach well outside it: a size of 20 gives lines of 60.
        const float length = 3.0f * actor.GetSize();
        const Matrix34& m = actor.GetPlacement();
        const Vector3& p = m.T;
        eShapeMesh::DrawLine(context, p, p + m.X * length, kRed, kLayerLines);
        eShapeMesh::DrawLine(context, p, p + m.Y * length, kGreen, kLayerLines);
        eShapeMesh::DrawLine(context, p, p + m.Z * length, kBlue, kLayerLines);
    }
}

void DrawGridAreas(Render::ePipeline*)
{
    // The scene's grid-area list belongs to the path grid, which is not built.
}

void DrawClipper(Render::ePipeline* context, const eClipper& clipper)
{
    if (Lines()) {
        // The clipper's areas are flat, so the box gets zero height here and AddBox supplies the
        // vertical extent.
        auto box = [](const eBoundingBox2& area) {
            return Box3(Vector3(area.min.x, area.min.y, 0.0f), Vector3(area.max.x, area.max.y, 0.0f));
        };
        // The four heights differ so that boxes of equal or nearly equal areas can still be told
        // apart.
        AddBox(box(clipper.camera), Scaled(kYellow, 0.7f), 100.0f);
        AddBox(box(clipper.pather), Scaled(kCyan, 0.7f), 200.0f);
        AddBox(box(clipper.GetExtendedPatherBox()), Scaled(kGreen, 0.7f), 300.0f);
        AddBox(box(clipper.world), Scaled(kMagenta, 0.7f), 400.0f);
    }
    // The flat rectangles go straight to the pipeline and are drawn even when there is no line
    // mesh.
    eShapeMesh::DrawRect(context, clipper.pather.min, clipper.pather.max, kYellow, kLayerLines);
    eShapeMesh::DrawRect(context, clipper.camera.min, clipper.camera.max, kCyan, kLayerLines);
    eShapeMesh::DrawRect(context, clipper.world.min, clipper.world.max, kMagenta, kLayerLines);
}

void DrawClipperOverlays(Render::ePipeline* context)
{
    if (v_boxWorld.value)
        DrawClipper(context, Clippers().Find(Clippers().ShownName()));
    if (v_userBoxWorld.value)
        DrawClipper(context, Clippers().ForCurrentPlayer());
}

namespace {
// Point and normal of each contact, held as copies, so drawing does not depend on the physics
// contact list still being as it was when recorded.
std::vector<std::pair<Vector3, Vector3>> g_contactMarks;
} // namespace

void RecordContactMarks()
{
    // Cleared before the switch is tested, so a call with the overlay off also drops the old
    // marks, and they cannot reappear when it is turned on again.
    g_contactMarks.clear();
    if (!v_contacts.value)
        return;
    for (const Physics::eRigidBody::Contact& contact : Physics::eRigidBody::Contacts())
        if (!contact.IsRemoved())
            g_contactMarks.emplace_back(contact.point, contact.normal);
}

void DrawContactOverlays(Render::ePipeline* context)
{
    // Tested here as well, because marks recorded before the switch went off stay in the list
    // until the next RecordContactMarks.
    if (!v_contacts.value)
        return;
    // A normal of unit length shows as a line of 20 units starting at the contact point.
    for (const auto& [point, normal] : g_contactMarks)
        eShapeMesh::DrawLine(context, point, point + normal * 20.0f, kRed, kLayerLines);
}

void DrawDamageOverlays(Render::ePipeline* context)
{
    if (!v_damageEffects.value || !Lines())
        return;
    Damage::GetEffectList().DebugDraw(*Lines());
    // The list holds effects of several kinds; the cast picks out the fires, and only registered
    // ones are labelled. The effect itself is the label's owner, so index 0 cannot clash with the
    // labels of an entity.
    for (Damage::eEffect* effect : Damage::GetEffectList().Effects())
        if (const auto* fire = dynamic_cast<const Damage::eEffectFire*>(effect); fire && fire->IsRegistered())
            Label(context, fire, 0, fire->GetDebugText(), fire->position);
}

void RegisterOverlayVariables()
{
    // The element type is spelled out because the list mixes integer and boolean variables, from
    // which no common type could be deduced. A new overlay variable must be added here to be
    // registered by this function. The pointers stay valid after the call, since the variables
    // defined above live at namespace scope.
    for (Core::eConsoleVar* variable : std::initializer_list<Core::eConsoleVar*>{
             &v_boxView,      &v_oldResources, &v_boxEntity,   &v_velocity,    &v_tags,          &v_entityNames,
             &v_colliderId,   &v_bodyCom,      &v_pathInsideGrid, &v_boarder,  &v_zones,         &v_areaSpecial,
             &v_components,   &v_MIDs,         &v_targetClass, &v_targetSelector, &v_forth,      &v_patherId,
             &v_axisEntity,   &v_supportPoints, &Actor::v_aimTraces,  &v_aimGrenade,  &v_returnPoint,   &v_lookAtPoint,
             &v_moveMode,     &v_aiMorale,     &v_hmapMode,    &v_hmapLand,    &v_gridArea,      &v_gridAreaNames,
             &v_boxWorld,     &v_userBoxWorld, &v_contacts,    &v_burning,     &v_damageEffects})
        variable->Register();
}

} // namespace Scene
