/*
 * Runs the mission commands that shape what the player sees: starting a cut-scene step, tying the
 * camera to a bone, and switching the fog of war as a whole or over one zone. Each command holds
 * its settings as fields, which are bound to named properties, acted on when the command runs and
 * boiled down to a short line for the editor. None of them reads the script context, so the effect
 * rests on the fields and on scene-wide state alone. The records near the end tie each command
 * name to its class for the registry.
 */
#include "script/commands/eHelperCommandScenario.h"

#include "animation/eBone.h"
#include "core/eErrors.h"
#include "core/eEventMessage.h"
#include "core/eFormat.h"
#include "data/eDDAAttributeBuilders.h"
#include "data/eDDAAttributes.h"
#include "data/eDDABinders.h"
#include "data/eDDABrowseItems.h"
#include "entity/eGameEntity.h"
#include "entity/eSkeleton.h"
#include "render/eCamera.h"
#include "scene/eSceneIds.h"
#include "scene/eSceneValues.h"
#include "script/commands/eEditorText.h"
#include "script/mission/eHelper.h"
#include "script/mission/eHelperSearch.h"
#include "script/mission/eHelperZones.h"
#include "units/sensing/eSectorFog.h"

#include <cmath>

namespace Helper {

namespace {

constexpr float kDegreesToRadians = 0.017453292f;

// A field still at its default gets Saved off, so that only settings the mission really makes are
// written.
DDA::eAttributes SavedWhen(bool saved)
{
    return DDA::eAttributes(DDA::eAttributes::Saved, saved);
}

std::string Quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

const DDA::eEnumName kSwitch[] = {{"-", -1}, {"off", 0}, {"on", 1}, {nullptr, 0}};

// The empty entry comes first so that a zone once picked can be unset again.
void ListZones(DDA::eBrowseItems& list, void*, int)
{
    list.AddString("");
    for (const auto& entry : Zones().Map())
        list.AddString(entry.first.CStr());
}

// Only -1 goes unsaved. An explicit "off" is 0 and is kept, so it stays distinct from no choice at
// all.
void DescribeSwitch(int& value)
{
    const DDA::eAttributes saved = SavedWhen(value != -1);
    DDA::PropertyEnumTable("enable", value, kSwitch, &saved);
}

// Gives E+ for 1, E- for 0 and nothing for the unset -1.
void AppendSwitch(EditorText& text, int value)
{
    if (value >= 0)
        text.Append(value ? "E+" : "E-").EndWord();
}

} // namespace

// ---- scenario ---------------------------------------------------------------------------

void eCmd_scenario::Execute(eScriptContext&)
{
    // The step and the pending mark are in place before the event is sent, so whoever the event
    // reaches finds this step and not the one before it.
    Scene::CurrentScenario() = step;
    Scene::ScenarioPending() = true;
    eEventMessage(Scene::kEventScenarioStart).Send();
}

void eCmd_scenario::AppendSummary(EditorText& text) const
{
    if (!step.camera.IsEmpty())
        text.Append("C\"" + step.camera.Str() + "\"").EndWord();
    if (!step.text.empty())
        text.Append("T\"" + step.text + "\"").EndWord();
    // Sound and video are joined into a single word: a step with both reads S"a"V"b" without a
    // gap.
    std::string media;
    if (!step.sound.empty())
        media += "S\"" + step.sound + "\"";
    if (!step.video.empty())
        media += "V\"" + step.video + "\"";
    if (!media.empty())
        text.Append(media).EndWord();
}

void eCmd_scenario::VisitReferences(eSearch& search)
{
    eCommand::VisitReferences(search);
    search.VisitText(step.text);
    search.VisitEvent(step.eventOnCancel);
    search.VisitEvent(step.eventOnNext);
    search.VisitCamera(step.camera);
}

// ---- camera_follow_bone -----------------------------------------------------------------

void eCmd_camera_follow_bone::Describe()
{
    DDA::PropertyIntAttr("entity", entity, SavedWhen(entity != 0));
    DDA::PropertyTagAttr("bone", bone, SavedWhen(!bone.IsEmpty()));
    DDA::PropertyFloatAttr("fov", fov, SavedWhen(fov != 0.0f));
}

void eCmd_camera_follow_bone::Execute(eScriptContext&)
{
    const Scene::eFollowBoneHook follow = Scene::FollowBoneHook();
    // Both fields unset is the cancel form, shown as "cancel" in the summary: the hook is called
    // with null instead of a bone. A bone name or an entity alone does not cancel.
    if (entity == 0 && bone.IsEmpty()) {
        if (follow)
            follow(nullptr);
        return;
    }
    // The lookup takes 16-bit ids, so the number wraps above 65535: 65537 would look up 1.
    eGameEntity* target = Scene::FindEntityById(uint16_t(entity));
    if (!target)
        return;
    eSkeleton* skeleton = target->GetSkeleton();
    eBone* found = skeleton ? skeleton->FindBone(bone) : nullptr;
    // Entity, skeleton and bone must all be there before anything changes; a miss on one of them
    // leaves the field of view alone too.
    if (!found)
        return;
    // The field is in degrees and the camera wants radians: 60 becomes about 1.047. Zero keeps the
    // present angle, and the cancel form, which has returned by now, does not put an earlier angle
    // back.
    if (fov != 0.0f && Render::CurrentCamera) {
        Render::CurrentCamera->SetFov(fov * kDegreesToRadians);
        Render::CurrentCamera->Update();
    }
    if (follow)
        follow(found);
}

void eCmd_camera_follow_bone::AppendSummary(EditorText& text) const
{
    if (entity == 0 && bone.IsEmpty()) {
        text.Append("cancel").EndWord();
        return;
    }
    text.Append("E(" + std::to_string(entity) + ") ").EndWord();
    text.Append("B(" + bone.Str() + ") ").EndWord();
    // The fraction is cut for display only: 62.5 shows as FOV(62) but is applied in full.
    if (fov != 0.0f)
        text.Append("FOV(" + std::to_string(int(fov)) + ")").EndWord();
}

// ---- fog_mode and fog_in_zone -----------------------------------------------------------

void eCmd_fog_mode::Describe()
{
    DescribeSwitch(enable);
}

void eCmd_fog_mode::Execute(eScriptContext&)
{
    // An unset switch must stop here, since -1 != 0 would otherwise count as "on".
    if (enable < 0)
        return;
    Scene::SetFogMode(enable != 0);
}

void eCmd_fog_mode::AppendSummary(EditorText& text) const
{
    AppendSwitch(text, enable);
}

void eCmd_fog_in_zone::Describe()
{
    DDA::eAttributes names = DDA::BrowseAttr(&ListZones, nullptr);
    // Saved is set on the browsing attributes themselves, so the property keeps its zone list and
    // still goes unsaved when empty.
    names.Set(DDA::eAttributes::Saved, !zone.IsEmpty());
    DDA::PropertyTagAttr("zone", zone, names);
    DescribeSwitch(enable);
}

void eCmd_fog_in_zone::Execute(eScriptContext&)
{
    if (zone.IsEmpty() || enable < 0)
        return;
    eZone* found = Zones().Find(eRemapableId(zone));
    if (!found) {
        // An unset zone is passed over in silence above, but a name that matches no zone is a
        // mistake in the mission and is reported.
        Core::LogWarning("eHelperCommandScenario", __LINE__, Core::format("Unknown zone %1%") % zone.Str());
        return;
    }
    // "off" lifts the fog over the zone as if a unit of the player looked at it.
    Visibility::eSectorFog::SetZone(found->GetArea(), zone, enable == 0);
}

void eCmd_fog_in_zone::AppendSummary(EditorText& text) const
{
    if (!zone.IsEmpty())
        text.Append(Quoted(zone.Str())).EndWord();
    AppendSwitch(text, enable);
}

void eCmd_fog_in_zone::VisitReferences(eSearch& search)
{
    eCommand::VisitReferences(search);
    search.VisitZone(zone);
}

// ---- registration -------------------------------------------------------------------------

namespace {

// The name in each record is the same word the command's GetName returns; keep the two equal when
// renaming.
eCommandRecord g_scenario{"scenario", &MakeCommand<eCmd_scenario>};
eCommandRecord g_followBone{"camera_follow_bone", &MakeCommand<eCmd_camera_follow_bone>};
eCommandRecord g_fogMode{"fog_mode", &MakeCommand<eCmd_fog_mode>};
eCommandRecord g_fogInZone{"fog_in_zone", &MakeCommand<eCmd_fog_in_zone>};

} // namespace

void RegisterScenarioCommands()
{
    RegisterCommand(g_scenario);
    RegisterCommand(g_followBone);
    RegisterCommand(g_fogMode);
    RegisterCommand(g_fogInZone);
}

} // namespace Helper
