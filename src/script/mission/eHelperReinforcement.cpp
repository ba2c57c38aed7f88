/*
 * Runs each reinforcement through its states: Call takes it from Available to Working, and Arrive
 * brings it back to Available or on to Hidden once its delay has passed. The container owns the
 * items and the score they share, and drives Arrive from the quant event. To avoid walking the
 * list at every quant, ScheduleCheck works out nextCheck, the game time before which nothing is
 * examined. Whatever starts a call must therefore reschedule, as Call does.
 */
#include "script/mission/eHelperReinforcement.h"

#include "core/eCRC32.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eQuantControl.h"
#include "data/eDDAAttributeBuilders.h"
#include "data/eDDAAttributes.h"
#include "data/eDDABinders.h"
#include "script/commands/eTextKey.h"
#include "script/mission/eHelperEvent.h"
#include "script/mission/eHelperWaypoint.h"

#include <algorithm>

namespace Helper {

namespace {

constexpr float kLongestWait = 5.0f;

// Properties marked this way are saved only when they differ from their default, which keeps the
// section short.
DDA::eAttributes SavedWhen(bool on)
{
    return DDA::eAttributes(DDA::eAttributes::Saved, on);
}

const DDA::eEnumName kStates[] = {{"-", eReinforcement::Available},
                                  {"hidden", eReinforcement::Hidden},
                                  {"working", eReinforcement::Working},
                                  {nullptr, 0}};

} // namespace

void eReinforcement::Describe()
{
    DDA::eAttributes stateSaved = SavedWhen(state != Available);
    DDA::PropertyEnumTable("state", state, kStates, &stateSaved);
    DescribeTextKey("text", text);
    DDA::PropertyStringAttr("image", image, SavedWhen(!image.empty()));
    DescribeTextKey("hint", hint);
    DDA::PropertyIntAttr("count", count, SavedWhen(count != 1));
    DDA::PropertyIntAttr("score", score, SavedWhen(score != 0));
    DDA::PropertyFloatAttr("delay", delay, SavedWhen(delay != 0.0f));
    DDA::PropertyTagAttr("eventStart", eventStart, SavedWhen(!eventStart.IsEmpty()));
    DDA::PropertyTagAttr("eventEnd", eventEnd, SavedWhen(!eventEnd.IsEmpty()));
    DDA::PropertyTagAttr("waypoint", waypoint, SavedWhen(!waypoint.IsEmpty()));
    // Start time and pending hide are kept out of the editor but saved while set, so a call that
    // is running when the data is written can still finish after loading.
    DDA::eAttributes hidden = SavedWhen(started != 0);
    hidden.SetEditorKind(DDA::eAttributes::EditorHidden);
    DDA::PropertyIntAttr("started", started, hidden);
    DDA::eAttributes hideSaved = SavedWhen(delayedHide);
    hideSaved.SetEditorKind(DDA::eAttributes::EditorHidden);
    DDA::PropertyBoolAttr("delayedHide", delayedHide, hideSaved);
}

bool eReinforcement::IsAvailable() const
{
    // The count is compared with 0 rather than tested for being positive, because a negative count
    // means unlimited calls. A score equal to the current one is enough.
    return state == Available && count != 0 && score <= Reinforcements().scoreCurrent;
}

void eReinforcement::Call(const Vector3& point)
{
    if (!IsAvailable())
        return;
    // Set before any event is raised, so a further Call on this item is turned away by
    // IsAvailable.
    state = Working;
    // A negative count never runs out.
    if (count > 0)
        --count;
    // The waypoint is moved ahead of the start event, so whatever follows that event finds it at
    // the chosen point. An unknown waypoint name is passed over.
    if (!waypoint.IsEmpty())
        if (eWaypoint* target = Waypoints().Find(eRemapableId(waypoint)))
            target->SetPosition(point);
    started = GetGameTime();
    if (!eventStart.IsEmpty())
        Events().Raise(eEventId(eventStart), true, 0.0f);
    if (!eventEnd.IsEmpty())
        Events().Raise(eEventId(eventEnd), true, delay);
    Reinforcements().Spend(score);
    // Needed because the pending check may be up to 5 s away: with a delay of 2 s the item could
    // otherwise stay Working for 3 s too long.
    Reinforcements().ScheduleCheck();
}

void eReinforcement::Show()
{
    if (state == Hidden)
        state = Available;
}

void eReinforcement::Hide()
{
    if (state == Available)
        state = Hidden;
    else if (state == Working)
        delayedHide = true;
}

void eReinforcement::Arrive()
{
    if (state != Working || GetElapsed() < delay)
        return;
    started = 0;
    state = delayedHide ? Hidden : Available;
    delayedHide = false;
}

float eReinforcement::GetElapsed() const
{
    // Meaningful only while Working, since started is 0 otherwise and the result would be the
    // whole game time.
    return MsToSeconds(GetGameTime() - started);
}

eReinforcements::eReinforcements()
{
    options = DescribeItems | NamedItems;
    Subscribe(kEventSceneDestroyed);
    Subscribe(kEventQuant);
    Reset();
}

void eReinforcements::Describe()
{
    DDA::PropertyInt("scoreTotal", scoreTotal);
    DDA::PropertyInt("scoreCurrent", scoreCurrent);
    DDA::eNamedVector<eReinforcement>::Describe();
}

void eReinforcements::OnEvent(eEventMessage& message)
{
    if (message.id == kEventSceneDestroyed) {
        Reset();
        return;
    }
    // Most quants end here at the cost of one comparison.
    if (message.id != kEventQuant || GetGameTime() < nextCheck)
        return;
    for (size_t i = 0; i < Size(); ++i)
        Item(i)->Arrive();
    // Comes after the arrivals, so finished items no longer shorten the next wait.
    ScheduleCheck();
}

void eReinforcements::CallByIndex(int index, const Vector3& point)
{
    if (index < 0 || size_t(index) >= Size()) {
        Core::LogWarning("eHelperReinforcement", __LINE__,
                         Core::format("reinforcement #%1% is not available") % index);
        return;
    }
    // An item that exists but cannot be called now is refused by Call without a warning.
    Item(size_t(index))->Call(point);
}

void eReinforcements::SetShown(const std::string& pattern, bool show)
{
    const size_t star = pattern.find('*');
    // Only what stands before the first star counts: "air*" matches "air_drop", "a*b" acts like
    // "a*", and "*" alone matches every name.
    const std::string prefix = star == std::string::npos ? pattern : pattern.substr(0, star);
    bool any = false;
    for (size_t i = 0; i < Size(); ++i) {
        eReinforcement& item = *Item(i);
        const std::string& name = item.name.Str();
        const bool match = star == std::string::npos ? name == pattern : name.compare(0, prefix.size(), prefix) == 0;
        if (!match)
            continue;
        // Counts the name match, not a change of state, so hiding an item that is already hidden
        // gives no warning.
        any = true;
        if (show)
            item.Show();
        else
            item.Hide();
    }
    if (!any)
        Core::LogWarning("eHelperReinforcement", __LINE__, Core::format("unknown reinforcement \"%1%\"") % pattern);
}

int eReinforcements::AddScore(int amount)
{
    const int r = scoreCurrent + amount;
    if (r < 0) {
        scoreCurrent = 0;
        return 0;
    }
    // The stored score stays within the total: 90 plus 20 under a total of 100 is kept as 100.
    scoreCurrent = std::min(r, scoreTotal);
    return r;
}

void eReinforcements::SetScoreTotal(int amount)
{
    scoreTotal = amount >= 1 ? amount : 0;
    // Lowering the total cuts the current score with it, so 80 becomes 50 under a new total of 50.
    // Raising the total leaves the current score alone.
    scoreCurrent = std::min(scoreCurrent, scoreTotal);
}

void eReinforcements::ScheduleCheck()
{
    float wait = kLongestWait;
    for (size_t i = 0; i < Size(); ++i) {
        const eReinforcement& item = *Item(i);
        // The shortest remaining delay wins, capped at kLongestWait: 3 s left on one call and 20 s
        // on another give 3 s. An overdue call gives a wait of zero or less, so the next quant
        // checks.
        if (item.state == eReinforcement::Working)
            wait = std::min(wait, item.delay - item.GetElapsed());
    }
    nextCheck = GetGameTime() + SecondsToMs(wait);
}

void eReinforcements::Reset()
{
    // Clearing drops the items, so pointers obtained from Find or Item must not be kept across a
    // reset.
    Clear();
    scoreCurrent = scoreTotal = 0;
    nextCheck = 0;
}

eReinforcement* eReinforcements::Find(const eTag& name) const
{
    for (size_t i = 0; i < Size(); ++i)
        if (Item(i)->name == name)
            return Item(i);
    return nullptr;
}

void eReinforcements::WriteSyncState(eSyncer& syncer) const
{
    const uint32_t count = uint32_t(Size());
    syncer.Add(&count, sizeof count);
    syncer.Add(&scoreCurrent, sizeof scoreCurrent);
    syncer.Add(&scoreTotal, sizeof scoreTotal);
    for (size_t i = 0; i < Size(); ++i) {
        const eReinforcement& item = *Item(i);
        // All fields are widened to 32-bit words, so the block of 16 bytes per item has no padding
        // whose content could differ between machines.
        const int32_t words[] = {item.state, item.count, item.started, item.delayedHide ? 1 : 0};
        syncer.Add(words, sizeof words);
    }
}

} // namespace Helper
