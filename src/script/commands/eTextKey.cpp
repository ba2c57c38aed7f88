/*
 * Converts mission text keys between the full form that is stored and the short form shown for
 * editing. The prefix is built anew from the scene manager's origin on each edit, so a shortened
 * key depends on the mission that is current.
 */
#include "script/commands/eTextKey.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "data/eDDAAttributeBuilders.h"
#include "data/eDDABinders.h"
#include "data/eDDAContext.h"
#include "data/eDDAServer.h"
#include "data/eText.h"
#include "scene/battle/eSceneManager.h"

namespace Helper {

std::string MissionTextPrefix()
{
    // The mission's keys live under its path: map folder, then mission name.
    const Scene::eManager* manager = Scene::Manager();
    if (!manager)
        return "mission//";
    const Scene::eLocation& origin = manager->GetOrigin();
    // Map "desert" with mission "m1" gives "mission/desert/m1/"; an empty mission gives
    // "mission/desert/".
    return "mission/" + origin.map + (origin.mission.empty() ? "" : "/" + origin.mission) + "/";
}

void DescribeTextKey(const char* name, std::string& key)
{
    DDA::eAttributes attributes = DDA::Browser("text_browser");
    attributes.Set(DDA::eAttributes::Saved, !key.empty());
    const DDA::eContext* context = DDA::CurrentContext();
    if (context && (context->Reader() || context->Writer())) {
        DDA::PropertyStringAttr(name, key, attributes);
        return;
    }
    const std::string prefix = MissionTextPrefix();
    std::string shown = key;
    if (shown.compare(0, prefix.size(), prefix) == 0)
        shown = "$/" + shown.substr(prefix.size());
    // On false the key stays as it was.
    if (!DDA::CustomPropertyString(name, shown, &attributes))
        return;
    std::string typed = DDA::ReadString();
    if (typed.compare(0, 2, "$/") == 0)
        typed = prefix + typed.substr(2);
    // An empty entry clears the key without a warning.
    if (!typed.empty() && !Lang::FindText(typed.c_str()))
        Core::LogWarning("eHelperCommandScenario", 63, Core::format("Local string not found - \"%1%\"") % typed);
    key = typed;
}

} // namespace Helper
