/*
 * Implements the commands that act on the scene as a whole: screen fades, the entity manager,
 * autosave, log text, clips and spawning at a waypoint. Describe binds a command's fields, Execute
 * applies them through the scene and entity services, and AppendSummary gives the short text for
 * the editor. A missing target, such as an unknown waypoint or no entity manager, makes a command
 * end without effect. The static records near the end tie each keyword to its class and take
 * effect through RegisterSceneCommands.
 */
#include "script/commands/eSceneCommands.h"

#include "core/eEventMessage.h"
#include "core/eFormat.h"
#include "core/eLogStream.h"
#include "data/eDDAAttributeBuilders.h"
#include "data/eDDAAttributes.h"
#include "data/eDDABinders.h"
#include "entity/eEntitySpawn.h"
#include "entity/eGameEntity.h"
#include "geometry/eBoundingAreas.h"
#include "render/eCamera.h"
#include "scene/battle/eCarryOver.h"
#include "scene/battle/eEntityManager.h"
#include "scene/eSceneClippers.h"
#include "scene/eSceneFader.h"
#include "script/commands/eCmdAchievement.h"
#include "script/commands/eCmdEnvironment.h"
#include "script/commands/eEditorText.h"
#include "script/mission/eHelper.h"
#include "script/mission/eHelperSearch.h"
#include "script/mission/eHelperWaypoint.h"

#include <cstdio>

namespace Helper {

namespace {

// Callers pass whether the field holds a value, so the Saved attribute is off for a field still
// empty. The condition is evaluated anew on each Describe.
DDA::eAttributes SavedWhen(bool saved)
{
    return DDA::eAttributes(DDA::eAttributes::Saved, saved);
}

std::string Quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

// The editor lists the scales in this order.
const DDA::eEnumName kCountScales[] = {{"x0.5", 1}, {"x1", 0}, {"x2", 2}, {"x3", 3}, {"x5", 4}, {nullptr, 0}};

} // namespace

// ---- fade -------------------------------------------------------------------------------

void eCmd_fade::Describe()
{
    DDA::PropertyBool("on", on);
    DDA::PropertyFloat("time", time);
    DDA::PropertyColorAttr("color", color, DDA::Browser("color_browser"));
}

void eCmd_fade::Execute(eScriptContext&)
{
    // Covers both directions: with time 0, "off" does not end a running fade at once but leaves it
    // as it is.
    if (time <= 0.0f)
        return;
    if (on)
        Scene::Fader::Start(time, color);
    else
        Scene::Fader::Stop(time);
}

void eCmd_fade::AppendSummary(EditorText& text) const
{
    char number[32];
    std::snprintf(number, sizeof number, "%g", double(time));
    text.Append(on ? "on" : "off").EndWord();
    text.Append(number).EndWord();
}

// ---- entity_manager ---------------------------------------------------------------------

void eCmd_entity_manager::Describe()
{
    DDA::PropertyBool("enabled", enabled);
    // The scale is offered only while the manager is to be enabled. The stored number is a code,
    // not the factor: "x1" stores 0, "x0.5" stores 1 and "x5" stores 4, so the table must be used
    // to read it.
    if (enabled)
        DDA::PropertyEnumTable("count", count, kCountScales);
}

void eCmd_entity_manager::Execute(eScriptContext&)
{
    Entity::eManager* manager = Entity::GetEntityManager();
    if (!manager)
        return;
    // The switch is set before the scale. When disabling, the scale is not touched, so this
    // command leaves the manager's earlier value alone.
    manager->SetEnabled(enabled);
    if (enabled)
        manager->SetCountScale(count);
}

void eCmd_entity_manager::AppendSummary(EditorText& text) const
{
    // Shows the switch alone; a chosen count scale is not visible in the summary.
    text.Append(enabled ? "+" : "-").EndWord();
}

// ---- autosave ---------------------------------------------------------------------------

void eCmd_autosave::Execute(eScriptContext&)
{
    // Network games never get the autosave event from this command; the script simply goes on.
    if (Scene::IsNetworkGame())
        return;
    eEventMessage(kEventAutosave).Send();
}

// ---- environment and achievement ----------------------------------------------------------

void eCmd_environment::Describe()
{
    DDA::PropertyStringAttr("name", name, SavedWhen(!name.empty()));
}

void eCmd_environment::AppendSummary(EditorText& text) const
{
    if (!name.empty())
        text.Append(Quoted(name)).EndWord();
}

void eCmd_achievement::Describe()
{
    DDA::PropertyStringAttr("name", name, SavedWhen(!name.empty()));
}

void eCmd_achievement::AppendSummary(EditorText& text) const
{
    if (!name.empty())
        text.Append(Quoted(name)).EndWord();
}

// ---- con --------------------------------------------------------------------------------

void eCmd_con::Describe()
{
    DDA::PropertyStringAttr("text", text, SavedWhen(!text.empty()));
}

void eCmd_con::Execute(eScriptContext&)
{
    Core::eLogStream line(1);
    line << text;
    line.EndLine();
}

void eCmd_con::AppendSummary(EditorText& summary) const
{
    if (!text.empty())
        summary.Append(Quoted(text)).EndWord();
}

void eCmd_con::VisitReferences(eSearch& search)
{
    eCommand::VisitReferences(search);
    // Hands the printed text to the search as well, so a search can find this command by what it
    // writes.
    search.VisitText(text);
}

// ---- set_clip ---------------------------------------------------------------------------

void eCmd_set_clip::Describe()
{
    DDA::PropertyTagAttr("name", name, SavedWhen(!name.IsEmpty()));
}

void eCmd_set_clip::Execute(eScriptContext&)
{
    // The name is passed on without a check, so an empty one also reaches the clippers and is not
    // skipped as in the summary.
    Scene::Clippers().SetForAllPlayers(name);
}

void eCmd_set_clip::AppendSummary(EditorText& text) const
{
    if (!name.IsEmpty())
        text.Append(Quoted(name.Str())).EndWord();
}

// ---- spawn ------------------------------------------------------------------------------

void eCmd_spawn::Describe()
{
    DDA::eAttributes browser = DDA::Browser("entity_browser");
    browser.Set(DDA::eAttributes::Saved, !entity.empty());
    DDA::PropertyStringAttr("entity", entity, browser);
    DDA::PropertyTagAttr("waypoint", waypoint, SavedWhen(!waypoint.IsEmpty()));
    DDA::PropertyBool("in_camera", inCamera);
}

void eCmd_spawn::Execute(eScriptContext&)
{
    const eWaypoint* target = Waypoints().Find(eRemapableId(waypoint));
    if (!target)
        return;
    const Vector3& at = target->GetPosition();
    // Only x and y are random. For a waypoint at (100, 50, 3) with radius 10 and offset 1, the
    // point lies within 10 of (100, 50) and its z is exactly 4.
    const eBoundingCircle2 circle(Vector2(at.x, at.y), target->radius);
    Vector2 inner;
    circle.RandomInnerPoint(inner);
    const Vector3 point(inner.x, inner.y, at.z + target->offset);
    // The drawn point is tested, not the waypoint, so a waypoint at the edge of the view may spawn
    // on one run and not on the next. Without a camera nothing spawns. In a network game the test
    // is skipped and the spawn goes ahead, so the result does not hang on the local view.
    if (inCamera && !Scene::IsNetworkGame()) {
        const eCamera* camera = Render::CurrentCamera;
        if (!camera || !camera->GetFrustum().ContainsPoint(point))
            return;
    }
    eEntitySpawn request(entity);
    request.SetPosition(point);
    // A failed spawn returns null and is passed over. The cast is unchecked and relies on
    // SpawnGameEntity returning nothing but game entities; a different spawn call here would break
    // that.
    if (eEntity* spawned = request.SpawnGameEntity())
        static_cast<eGameEntity*>(spawned)->StartSimulation(true, "spawn");
}

void eCmd_spawn::AppendSummary(EditorText& text) const
{
    if (!entity.empty())
        text.Append(Quoted(entity)).EndWord();
}

void eCmd_spawn::VisitReferences(eSearch& search)
{
    // The base class goes first so that references it reports itself are not lost by this
    // override.
    eCommand::VisitReferences(search);
    search.VisitWaypoint(waypoint);
}

// ---- registration -------------------------------------------------------------------------

namespace {

eCommandRecord g_fade{"fade", &MakeCommand<eCmd_fade>};
eCommandRecord g_entityManager{"entity_manager", &MakeCommand<eCmd_entity_manager>};
eCommandRecord g_autosave{"autosave", &MakeCommand<eCmd_autosave>};
eCommandRecord g_environment{"environment", &MakeCommand<eCmd_environment>};
eCommandRecord g_con{"con", &MakeCommand<eCmd_con>};
eCommandRecord g_achievement{"achievement", &MakeCommand<eCmd_achievement>};
eCommandRecord g_setClip{"set_clip", &MakeCommand<eCmd_set_clip>};
eCommandRecord g_spawn{"spawn", &MakeCommand<eCmd_spawn>};

} // namespace

// Each record above needs its own call here. A keyword with a record but no call stays
// unregistered, and nothing in this function reports it.
void RegisterSceneCommands()
{
    RegisterCommand(g_fade);
    RegisterCommand(g_entityManager);
    RegisterCommand(g_autosave);
    RegisterCommand(g_environment);
    RegisterCommand(g_con);
    RegisterCommand(g_achievement);
    RegisterCommand(g_setClip);
    RegisterCommand(g_spawn);
}

} // namespace Helper
