/*
 * Shows the mission's objectives in three dialogs driven by engine events, all reading state that
 * lives elsewhere: the task list of Helper::Tasks() and the scene's progress text. In the
 * objectives window an event or a click first changes the current index in that list, and Rebuild
 * then makes the rows again from it. Rows carry their data in their dialog names, the task index
 * on the text and the point's tags on the show button, and OnCommand parses them back. ShowPlace
 * works beside this on the scene itself, switching marker entities on and off and turning the
 * camera to them.
 */
#include "game_ui/dialogs/eObjectivesDialogs.h"

#include "core/eEventMessage.h"
#include "core/eFormat.h"
#include "data/eText.h"
#include "entity/eGameEntity.h"
#include "entity/eSkeleton.h"
#include "game_ui/control/eSceneView.h"
#include "game_ui/dialogs/eSinglePlayerPage.h"
#include "game_ui/frontend/eFrameView.h"
#include "game_ui/frontend/eMenuWidgets.h"
#include "gui/eButton.h"
#include "gui/eDialogEvents.h"
#include "gui/eDialogFactory.h"
#include "gui/eGUI.h"
#include "gui/eSkinner.h"
#include "gui/eStaticText.h"
#include "render/sprites/eSprite.h"
#include "render/text/eTextWrap.h"
#include "scene/eSceneState.h"
#include "scene/eSceneValues.h"
#include "script/mission/eHelper.h"
#include "script/mission/eHelperTasks.h"

#include <algorithm>
#include <string>

namespace GameControl {

namespace {

constexpr int32_t kEventShutter = 116;
constexpr int32_t kEventObjective = 119;
constexpr int32_t kEventSceneGone = 1010;
constexpr int32_t kEventSceneReady = 1011;
constexpr int32_t kEventSceneGoing = 1013;
constexpr int32_t kEventGameResult = 1018;
constexpr int32_t kEventPlayBegins = 1056;
constexpr int32_t kEventProgress = 1059;
constexpr int32_t kEventWindowShown = 1080;
constexpr int kOwnStyle = 4;

// A copy of the window's visibility, so that IsObjectivesWindowShown can answer without finding
// the dialog, or when there is none.
bool g_windowShown = false;

std::string Localised(const std::string& key)
{
    return Lang::GetText(key.c_str());
}

// Points are stored as one string of tags separated by spaces; as a set they can be compared and
// used to find entities.
eTags SplitTags(const std::string& text)
{
    eTags tags;
    tags.Parse(text, ' ');
    return tags;
}

template <class T> eDialog* Make(const char* name)
{
    auto* dialog = new T();
    dialog->SetName(name);
    return dialog;
}
eDialog* MakeHint() { return Make<eObjectiveDialog>("objective_hint"); }
eDialog* MakeProgress() { return Make<eObjectiveProgressDlg>("objective_progress"); }
eDialog* MakeWindow() { return Make<eObjectivesDialog>("objectives"); }
GUI::eDialogRecord g_hintRecord{"objective_hint", &MakeHint};
GUI::eDialogRecord g_progressRecord{"objective_progress", &MakeProgress};
GUI::eDialogRecord g_windowRecord{"objectives", &MakeWindow};

} // namespace

// ---- the hint

void eObjectiveDialog::OnCreate()
{
    m_kind = GUI::NewStaticText(this, "", {0, 0});
    m_description = GUI::NewStaticText(this, "", {0, 0});
    eDialog::OnCreate();
    SetInputFlag(InputHitTest, false);
    Show(false);
    Subscribe(kEventObjective);
    Subscribe(kEventSceneGone);
}

// The event carries the task as a pointer in its first word and the new state in its second. A
// state other than active, completed or failed, or a null task, leaves the hint as it was.
void eObjectiveDialog::OnEvent(eEventMessage& message)
{
    if (message.id == kEventObjective) {
        const auto* task = eEventMessage::ToPointer<Helper::eTask>(message.a);
        const char* kind = nullptr;
        switch (int(message.b)) {
        case Helper::eTask::Active: kind = "objectives/objnew"; break;
        case Helper::eTask::Completed: kind = "objectives/objcompleted"; break;
        case Helper::eTask::Failed: kind = "objectives/objfailed"; break;
        default: break;
        }
        if (kind && task) {
            m_kind->SetText(Lang::GetText(kind));
            m_description->SetText(Localised("objectives/objstyle") + Localised(task->desc));
            m_kind->SetSize(-1, -1);
            m_description->SetSize(-1, -1);
            // The texts are stacked at plain coordinates while the natural size is measured, and
            // centred only once the dialog has that size.
            m_kind->SetPosition(0, 0);
            m_description->SetPosition(0, m_kind->Height());
            const Point2i natural = GetNaturalSize();
            SetSize(natural.x, natural.y);
            m_kind->SetPosition(kCentre, 0);
            m_description->SetPosition(kCentre, m_kind->Height());
            // Only x is set; the height on the screen stays where the page put it.
            SetPosition(kCentre, Y());
            Show(true);
            SetTimer(kHideTimer, kHideMs);
        }
    } else if (message.id == kEventSceneGone) {
        // The timer goes with the hint, so it cannot fire for a scene that is gone.
        KillTimer(kHideTimer);
        Show(false);
    }
    eDialog::OnEvent(message);
}

void eObjectiveDialog::OnTimer(int id)
{
    if (id == kHideTimer) {
        KillTimer(kHideTimer);
        Show(false);
        return;
    }
    eDialog::OnTimer(id);
}

// ---- the progress box

void eObjectiveProgressDlg::OnCreate()
{
    ePictureDialog::OnCreate();
    SetInputFlag(InputHitTest, false);
    LayPlate();
    m_text = GUI::NewStaticText(this, "", {kMargin, kMargin});
    m_text->SetSkinner(this);
    Subscribe(kEventProgress);
    Subscribe(kEventGameResult);
    Subscribe(kEventPlayBegins);
    Update();
}

// The caption decides whether the box shows, the objective text what it says. The box is fitted to
// the text with a margin on each side, so it has to be centred again whenever the text changes.
void eObjectiveProgressDlg::Update()
{
    if (Scene::GetObjectiveCaption().empty()) {
        Show(false);
        return;
    }
    Show(true);
    m_text->SetText(Scene::GetObjectiveText());
    m_text->SetSize(-1, -1);
    SetSize(m_text->Width() + 2 * kMargin, m_text->Height() + 2 * kMargin);
    SetPosition(kCentre, Y());
}

void eObjectiveProgressDlg::OnEvent(eEventMessage& message)
{
    ePictureDialog::OnEvent(message);
    // Play beginning counts only with a non-zero second word, the same test the objectives window
    // makes.
    if (message.id == kEventGameResult)
        Show(false);
    else if (message.id == kEventProgress || (message.id == kEventPlayBegins && message.b != 0))
        Update();
}

// ---- the window

GUI::eStaticSkinner* eObjectivesDialog::GetStaticSkinner()
{
    static GUI::eStaticSkinner skinner(&eObjectivesDialog::InitSkinKeys);
    return &skinner;
}

void eObjectivesDialog::InitSkinKeys(GUI::eStaticSkinner& skinner)
{
    eDialog::InitSkinKeys(skinner);
    skinner.AddTextStyleKey(kOwnStyle, "objectives/text_style");
}

void eObjectivesDialog::OnCreate()
{
    eDialog::OnCreate();
    SetInputFlag(InputHitTest, false);
    eFrameView* frame = eFrameView::NewWindow(this, {640, 480}, Lang::GetText("objectives/title"));
    frame->AttachDragBar();
    frame->SetInputFlag(InputHitTest, false);
    if (ePicturebutton* close = frame->CloseButton()) {
        close->Show(true);
        close->MapNotify(this, 3, CommandClose);
    }
    m_client = frame->ClientDialog();
    m_client->SetInputFlag(InputHitTest, false);
    const Point2i natural = GetNaturalSize();
    SetSize(natural.x, natural.y);
    Show(false);
    for (int32_t id : {kEventObjective, kEventToggle, kEventSceneReady, kEventSceneGoing, kEventPlayBegins, kEventShutter})
        Subscribe(id);
    // A window made after play has begun missed that event, so it is handed one directly, with 1
    // as the second word because 0 would be ignored. This stays last: the handler works on a
    // finished window.
    if (Scene::IsStarted()) {
        eEventMessage begun(kEventPlayBegins, 0, 1);
        OnEvent(begun);
    }
}

// Returns pointers into the given list, so the result must not outlive it. Primary tasks with
// status 20 and 10 and a secondary one with 5 come out as 10, 20, 5: the group outweighs the
// status.
std::vector<Helper::eTask*> eObjectivesDialog::Sorted(const Helper::eTasks& tasks, bool* secondary)
{
    std::vector<Helper::eTask*> sorted;
    bool anySecondary = false;
    for (size_t i = 0; i < tasks.Size(); ++i) {
        Helper::eTask* task = tasks.Item(i);
        if (task->state == Helper::eTask::Hidden)
            continue;
        sorted.push_back(task);
        anySecondary = anySecondary || !task->primary;
    }
    // Stable, so objectives given at the same time keep the mission's order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Helper::eTask* a, const Helper::eTask* b) {
        if (a->primary != b->primary)
            return a->primary;
        return a->status < b->status;
    });
    if (secondary)
        *secondary = anySecondary;
    return sorted;
}

// Leaves the cursor below the header for the next row. From y 10, a text 20 high becomes a header
// of 30, and the cursor moves to 55.
void eObjectivesDialog::AddHeader(const char* key, Point2i& cursor)
{
    eStaticText* header = GUI::NewMenuText(m_client, Lang::GetText(key), GUI::Placement::At({0, cursor.y}));
    const Point2i natural = header->GetNaturalSize();
    header->SetSize(natural.x + 10, natural.y + 10);
    header->SetPosition(kCentre, cursor.y);
    cursor.y = header->Y() + header->Height() + 15;
}

// The index is the task's place in the mission's list, not its row in the window, since it is
// compared with the current index and stored as the row's name.
void eObjectivesDialog::AddRow(Helper::eTask& task, int index, Point2i& cursor)
{
    cursor.x = 0;
    ePicturebutton* show = GUI::NewPictureButton(m_client, "/interface/scene/objectives/show", cursor.x, cursor.y);
    // The name is how CommandShow learns which place to show. A task without a point still gets
    // its button, hidden, so that its text lines up with the other rows.
    show->SetName(task.point);
    show->Show(!task.point.empty());
    show->MapNotify(this, 3, CommandShow);
    cursor.x = show->X() + show->Width() + 5;
    if (task.state == Helper::eTask::Completed)
        GUI::NewPictureDialog(m_client, "/interface/scene/objectives/complete", cursor);
    else if (task.state == Helper::eTask::Failed)
        GUI::NewPictureDialog(m_client, "/interface/scene/objectives/fail", cursor);
    // Added whether or not a state picture was drawn, for the same alignment. With a button 20
    // wide the text starts at 25 + 22 = 47, and in a client area of 640 it gets 640 - 47 - 10 =
    // 583.
    cursor.x += 22;
    const Helper::eTasks& tasks = Helper::Tasks();
    const int key = index == tasks.current ? 6 : 2;
    const std::string style = GUI::eMenuButtonSkinner::Dark().GetValue(nullptr, key).text;
    const std::string own = GetSkinText(kOwnStyle);
    const std::string text = (Core::format("<%1%%2%>%3%") % style % own % Localised(task.desc)).str();
    // At least 1, so that a very narrow client area never gives the wrapping a zero or negative
    // width.
    const int width = std::max(m_client->Width() - cursor.x - 10, 1);
    const std::string wrapped = Text::WrapLines(text, GetSkinText(2).c_str(), width, 0, false);
    eStaticText* row = GUI::NewMenuText(m_client, wrapped, GUI::Placement::At(cursor));
    row->SetSize(width, row->GetNaturalSize().y);
    row->SetInputFlag(InputHitTest, true);
    row->MapMouseEvents(this, CommandPick, 0);
    // CommandPick turns this name back into the index.
    row->SetName(std::to_string(index));
    cursor.y += row->Height() + 15;
}

// Does nothing before OnCreate has made the client area or while the window is disabled, so
// callers need not check. The menu skin is selected only while the rows are made; a return added
// in between must restore it too.
void eObjectivesDialog::Rebuild()
{
    if (!m_client || !IsEnabled())
        return;
    m_client->DestroyChildren();
    int was = 0;
    GUI::SelectSkin(was, "main_menu_skin");
    const Helper::eTasks& tasks = Helper::Tasks();
    bool secondary = false;
    const std::vector<Helper::eTask*> sorted = Sorted(tasks, &secondary);
    // Sorting loses the positions in the mission's list, so each is looked up again by pointer.
    auto indexOf = [&](const Helper::eTask* task) {
        for (size_t i = 0; i < tasks.Size(); ++i)
            if (tasks.Item(i) == task)
                return int(i);
        return -1;
    };
    Point2i cursor{0, 10};
    AddHeader("objectives/primary", cursor);
    for (Helper::eTask* task : sorted)
        if (task->primary)
            AddRow(*task, indexOf(task), cursor);
    if (secondary) {
        AddHeader("objectives/secondary", cursor);
        for (Helper::eTask* task : sorted)
            if (!task->primary)
                AddRow(*task, indexOf(task), cursor);
    }
    GUI::RestoreSkin(was);
}

// Keeps the current objective unless it is hidden or completed, or the index is out of range.
// Otherwise the first one in window order that has a point and is still open takes its place, and
// -1 means that none qualifies.
void eObjectivesDialog::ChooseCurrent()
{
    Helper::eTasks& tasks = Helper::Tasks();
    if (tasks.current >= 0 && size_t(tasks.current) < tasks.Size()) {
        const int state = tasks.Item(size_t(tasks.current))->state;
        if (state != Helper::eTask::Hidden && state != Helper::eTask::Completed)
            return;
    }
    int chosen = -1;
    for (Helper::eTask* task : Sorted(tasks)) {
        if (task->point.empty() || task->state == Helper::eTask::Completed || task->state == Helper::eTask::Failed)
            continue;
        for (size_t i = 0; i < tasks.Size(); ++i)
            if (tasks.Item(i) == task)
                chosen = int(i);
        break;
    }
    if (chosen != tasks.current) {
        tasks.current = chosen;
        tasks.ClampCurrent();
    }
}

// Goes through the tasks with a point and sets their markers on or off, so showing one place hides
// the others. An empty set matches nothing, which makes it the way to hide the markers.
bool eObjectivesDialog::ShowPlace(const eTags& tags, bool look)
{
    const Helper::eTasks& tasks = Helper::Tasks();
    bool any = false;
    bool looked = false;
    for (size_t i = 0; i < tasks.Size(); ++i) {
        const Helper::eTask* task = tasks.Item(i);
        if (task->point.empty())
            continue;
        const eTags point = SplitTags(task->point);
        const std::vector<eGameEntity*> markers = Scene::FindEntitiesByTags(point);
        // This also keeps the division by the marker count below from meeting zero.
        if (markers.empty())
            continue;
        const bool match = !tags.IsEmpty() && tags == point;
        Vector3 sum;
        for (eGameEntity* marker : markers) {
            if (eSkeleton* skeleton = marker->GetSkeleton())
                skeleton->SetVisibility(match);
            sum = sum + marker->GetPosition();
        }
        // The camera turns once, to the middle of the first matching task's markers: two at x 10
        // and 30 give 20.
        if (match && look && !looked) {
            looked = true;
            if (eSceneView* view = FrontEnd::BattleSceneView())
                view->LookAt(sum * (1.0f / float(markers.size())));
        }
        any = any || match;
    }
    if (any)
        SetTimer(kMarkerTimer, kMarkerMs);
    return any;
}

void eObjectivesDialog::OnTimer(int id)
{
    if (id == kMarkerTimer) {
        KillTimer(kMarkerTimer);
        // Hides the markers. Nothing matches an empty set, so the camera stays and the timer is
        // not started again.
        ShowPlace(eTags(), true);
        return;
    }
    eDialog::OnTimer(id);
}

void eObjectivesDialog::OnEvent(eEventMessage& message)
{
    switch (message.id) {
    // Only an enabled window follows the shutter, so a closed one does not appear when the bars go
    // away.
    case kEventShutter:
        if (IsEnabled())
            SetVisible(message.a == 0);
        return;
    case kEventToggle:
        // A non-zero second word opens the window even when the mission has no objectives. A
        // window already shown is closed in either case.
        if ((message.b == 0 && Helper::Tasks().Size() == 0) || IsShown())
            Show(false);
        else
            Show(true);
        Rebuild();
        return;
    case kEventObjective: {
        // The current objective is settled before the rows are made, because its row is drawn in
        // another style.
        ChooseCurrent();
        Rebuild();
        const auto* task = eEventMessage::ToPointer<Helper::eTask>(message.a);
        // A newly given objective has its markers shown, but the camera is left where the player
        // has it.
        if (task && message.b == Helper::eTask::Active)
            ShowPlace(SplitTags(task->point), false);
        return;
    }
    case kEventSceneReady: Show(false); return;
    case kEventSceneGoing:
        Show(false);
        KillTimer(kMarkerTimer);
        return;
    case kEventPlayBegins:
        if (message.b != 0) {
            // Markers start hidden when play begins.
            ShowPlace(eTags(), true);
            ChooseCurrent();
        }
        return;
    default: eDialog::OnEvent(message); return;
    }
}

void eObjectivesDialog::OnCommand(const GUI::eCommandEvent& event)
{
    switch (event.command) {
    case CommandShow:
        if (event.source)
            ShowPlace(SplitTags(event.source->Name()), true);
        return;
    case CommandPick: {
        if (!event.source)
            return;
        Helper::eTasks& tasks = Helper::Tasks();
        // Read before Rebuild, which destroys the rows and with them the source of this command.
        const int index = std::atoi(event.source->Name().c_str());
        // A click on the current objective clears the choice, leaving -1.
        if (index == tasks.current) {
            if (tasks.current == -1)
                return;
            tasks.current = -1;
        } else {
            tasks.current = index;
        }
        tasks.ClampCurrent();
        Rebuild();
        return;
    }
    case CommandClose: Show(false); return;
    default: eDialog::OnCommand(event); return;
    }
}

void eObjectivesDialog::OnVisibleChanged()
{
    eDialog::OnVisibleChanged();
    // Set before the event is sent, so a listener that asks IsObjectivesWindowShown gets the new
    // state.
    g_windowShown = IsVisible();
    eEventMessage(kEventWindowShown).Send();
}

bool IsObjectivesWindowShown()
{
    return g_windowShown;
}

void RegisterObjectivesDialogs()
{
    GUI::RegisterDialog(g_hintRecord);
    GUI::RegisterDialog(g_progressRecord);
    GUI::RegisterDialog(g_windowRecord);
}

void ReleaseObjectivesDialogs()
{
    GUI::UnregisterDialog(g_windowRecord);
    GUI::UnregisterDialog(g_progressRecord);
    GUI::UnregisterDialog(g_hintRecord);
    // No window is left to report its hiding, so the flag is cleared here.
    g_windowShown = false;
}

} // namespace GameControl
