// The actor's reveal state: per player whether it is seen and since when,
// turned into a level that fades over 300 ms. Entries exist for players
// 0..17; any other player reads 1.0 without touching them.
#include "units/actor/eActor.h"

#include "core/XRnd.h"
#include "core/eQuantControl.h"
#include "scene/eScenePlayers.h"

#include <algorithm>

namespace {

bool HasEntry(int player)
{
    return player >= 0 && player < eActor::kRevealPlayers;
}

int PlayerCount()
{
    // Capped because the result bounds an index into the entries.
    return std::min(Scene::GetPlayerCount(), int(eActor::kRevealPlayers));
}

} // namespace

// Turning round in mid-fade keeps the level steady by dating the change back. Seen at 1000 and
// lost at 1100, 200 ms of fade remain, so changedAt becomes 900: the level is 1 - 200/300, the
// same third it had reached.
void eActor::RevealEntry::SetVisible(bool on, int32_t now)
{
    visible = on;
    const int32_t elapsed = now - changedAt;
    const int32_t rest = kFadeTime - elapsed;
    changedAt = rest >= 1 ? now - rest : now;
}

void eActor::RevealState::Evaluate(int player)
{
    RevealEntry& entry = entries[size_t(player)];
    const int32_t now = ::GetGameTime();
    const bool visible = entry.observers > 0 || now < entry.revealUntil;
    // Only a real change may reach SetVisible, which would otherwise move the fade's start each
    // time.
    if (visible != entry.visible)
        entry.SetVisible(visible, now);
}

bool eActor::RevealState::IsSeenBy(int player) const
{
    if (!HasEntry(player))
        return false;
    if (entries[size_t(player)].visible)
        return true;
    const int count = PlayerCount();
    // Being seen by an ally counts as being seen.
    for (int other = 0; other < count; ++other)
        if (other != player && entries[size_t(other)].visible &&
            Scene::GetPlayerRelation(other, player) == Scene::RelationAlly)
            return true;
    return false;
}

float eActor::RevealState::GetLevel(int player)
{
    if (!HasEntry(player))
        return 1.0f;
    const int32_t now = ::GetGameTime();
    if (levelTime == now)
        return level;
    levelTime = now;
    // Capped at 1, so a finished fade gives exactly 1.0 or 0.0. After 75 ms t is 0.25, which reads
    // as 0.25 when seen and 0.75 when not.
    const float t = std::min(float(now - entries[size_t(player)].changedAt) / float(kFadeTime), 1.0f);
    level = IsSeenBy(player) ? t : 1.0f - t;
    return level;
}

void eActor::RevealState::RevealFor(int player, int32_t duration)
{
    if (!HasEntry(player))
        return;
    const int32_t now = ::GetGameTime();
    entries[size_t(player)].revealUntil = now + duration;
    Evaluate(player);
    // Pulls the next update forward to the deadline, so that the reveal is ended on time.
    nextUpdate = std::min(nextUpdate, now + duration);
}

void eActor::RevealState::ChangeObservers(int player, bool seen)
{
    if (!HasEntry(player))
        return;
    entries[size_t(player)].observers = int16_t(entries[size_t(player)].observers + (seen ? 1 : -1));
    Evaluate(player);
}

void eActor::RevealState::Update()
{
    const float u = XRnd::Fraction("rnd:a.obs.up");
    const int32_t now = ::GetGameTime();
    // The sum is cut to whole seconds first: u = 0.7 gives 6.4, then 6, then 6000 ms. The draw is
    // made even when a deadline below shortens the wait.
    nextUpdate = now + int32_t(5.0f + 2.0f * u) * 1000;
    const int count = PlayerCount();
    for (int player = 0; player < count; ++player) {
        Evaluate(player);
        const int32_t until = entries[size_t(player)].revealUntil;
        if (until > now && until < nextUpdate)
            nextUpdate = until;
    }
}

float eActor::GetRevealLevel()
{
    const int current = Scene::GetCurrentPlayer();
    // The player's own and allied actors read as fully revealed without consulting the entries.
    if (current == m_player || Scene::GetPlayerEntityRelation(current, this, false) == Scene::RelationAlly)
        return 1.0f;
    return m_reveal.GetLevel(current);
}
