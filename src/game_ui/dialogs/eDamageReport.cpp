#include "game_ui/dialogs/eDamageReport.h"

#include "core/eConsoleVar.h"
#include "core/eQuantControl.h"
#include "data/eText.h"
#include "units/actor/eActor.h"
#include "units/actor/eActorComponent.h"
#include "units/actor/eGameControlServices.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace DamageReport {

Core::eConsoleVarOf<float> g_damageReportTime("g_damageReportTime", 5.0f, "seconds a damage report line stays");

namespace {

// A line posted again within this long is refreshed, not repeated.
constexpr int32_t kRefreshWindow = 1000;

std::vector<eLine> g_lines;
bool g_enabled = true;

int32_t Lifetime()
{
    const float seconds = g_damageReportTime.value;
    if (!std::isfinite(seconds) || seconds <= 0.0f)
        return 0;
    return int32_t(std::min(double(seconds) * 1000.0, 2.0e9));
}

void PostHook(eActor& actor, const eTag& key, const std::string& text)
{
    Post(actor, key, text);
}

// A component's change: the line of its unit under the component's name,
// which is also the text key of what it shows.
void ComponentHook(Actor::eComponent& component, bool)
{
    if (component.owner)
        Post(*component.owner, component.GetName(), component.GetName().Str());
}

} // namespace

void Post(eActor& actor, const eTag& key, const std::string& textKey)
{
    if (!g_enabled)
        return;
    Update();
    const int32_t now = eQuantControl::Instance().GetGameTime();
    const int32_t until = int32_t(std::min<int64_t>(int64_t(now) + Lifetime(), INT32_MAX));
    const char* shown = Lang::GetText(textKey.c_str());
    for (eLine& line : g_lines)
        if (line.actor.Get() == &actor && line.key == key && now >= line.posted && now - line.posted < kRefreshWindow) {
            line.text = shown;
            line.expires = until;
            return;
        }
    eLine line;
    line.actor = &actor;
    line.key = key;
    line.text = shown;
    line.posted = now;
    line.expires = until;
    g_lines.push_back(std::move(line));
}

void Update()
{
    const int32_t now = eQuantControl::Instance().GetGameTime();
    std::erase_if(g_lines, [now](const eLine& line) { return !line.actor.Get() || now >= line.expires; });
}

const std::vector<eLine>& Lines()
{
    return g_lines;
}

void Clear()
{
    g_lines.clear();
}

void SetEnabled(bool on)
{
    g_enabled = on;
}

bool IsEnabled()
{
    return g_enabled;
}

void Install()
{
    g_damageReportTime.Register();
    Actor::ControlServices().postDamageReport = &PostHook;
    Actor::ControlServices().addDamageReport = &ComponentHook;
}

void Remove()
{
    if (Actor::ControlServices().postDamageReport == &PostHook)
        Actor::ControlServices().postDamageReport = nullptr;
    if (Actor::ControlServices().addDamageReport == &ComponentHook)
        Actor::ControlServices().addDamageReport = nullptr;
    Clear();
    g_enabled = true;
}

} // namespace DamageReport
