/*
 * Shows one small panel per member of a crew, a squad or the list of squads, and turns clicks on
 * them into selections and commands. The shared base asks the derived class for the current member
 * ids, compares them with those it last built, and then updates the child panels or rebuilds them.
 * A child carries its member's id as its name, by which it is found again and a click is traced to
 * its unit. Selection changes and a timer drive the refresh; the squads column adds scrolling and
 * its own layout.
 */
#include "game_ui/hud/panels/eGroupPanels.h"

#include "core/eEventMessage.h"
#include "core/eFormat.h"
#include "core/eTags.h"
#include "data/eDDABinders.h"
#include "data/eDDAFunction.h"
#include "data/eText.h"
#include "entity/physics/ePlacement.h"
#include "game_ui/control/eControlCommand.h"
#include "game_ui/control/eControlSettings.h"
#include "game_ui/control/eGameControl.h"
#include "game_ui/control/eInterfaceCommands.h"
#include "game_ui/control/eSceneView.h"
#include "game_ui/control/eSelectCommands.h"
#include "game_ui/control/eUnitSelection.h"
#include "game_ui/hud/panels/eBreedLooks.h"
#include "game_ui/hud/panels/eUnitPanels.h"
#include "gui/eButton.h"
#include "gui/eDesktop.h"
#include "gui/eDialogFactory.h"
#include "gui/eStaticText.h"
#include "profile/eSettings.h"
#include "render/sprites/eSprite.h"
#include "scene/eSceneIds.h"
#include "scene/eSceneState.h"
#include "units/actor/eActor.h"
#include "units/actor/eSquad.h"
#include "units/eBrain.h"
#include "units/extenders/eVitalityExtender.h"

#include <algorithm>
#include <cstdlib>
#include <strings.h>

namespace GameControl {

namespace {

constexpr const char* kUnitIconFolder = "/interface/scene/unit_icon/";
constexpr const char* kSquadFolder = "/interface/scene/squad/";
constexpr const char* kVehicleFolder = "/interface/scene/vehicle/";
constexpr int32_t kShift = 0x1000000;
constexpr uint16_t kInputRelease = 0x2;
constexpr uint16_t kInputDouble = 0x4;

bool HasTag(const eActor& actor, const eTag& tag) { return ePanelActor::HasUnitTag(actor, tag); }

// Interned once per name: the column weighs every entry at each rebuild,
// so a tag is looked up by its call site, not by its text.
template <size_t N> struct eLiteral
{
    // N counts the terminating zero, so chars can be read as a C string. Wrapping the text in a
    // literal type is what lets it be a template argument; a bare string literal can't be one.
    constexpr eLiteral(const char (&text)[N]) { std::copy_n(text, N, chars); }
    char chars[N];
};
// Each different text is its own instantiation with its own static tag, built on the first call
// and then returned by reference.
template <eLiteral S> const eTag& Tag()
{
    static const eTag tag(S.chars);
    return tag;
}

eActor* ActiveUnit()
{
    const eGameControl* control = eGameControl::Instance();
    return control ? eActor::Cast(control->GetActiveEntity()) : nullptr;
}

bool ShiftHeld() { return (GUI::GetKeyModifiers() & kShift) != 0; }

Actor::eSquad* SquadOf(const eActor* actor)
{
    const Actor::eBrain* brain = actor ? actor->GetBrain() : nullptr;
    return brain ? brain->squad : nullptr;
}

// Callers read SquadOf(actor)->members straight after a true result, so true must imply that the
// brain has a squad.
bool LeadsSquad(const eActor* actor)
{
    const Actor::eBrain* brain = actor ? actor->GetBrain() : nullptr;
    return brain && brain->IsSquadLeader();
}

// Replaces the whole selection: it is cleared first, the units are added one by one, and Update
// runs once at the end for the finished set.
void SelectUnits(eGameControl& control, const std::vector<eActor*>& units)
{
    control.Selection().Clear();
    for (eActor* unit : units)
        control.Selection().Select(unit, true);
    control.Selection().Update();
}

template <class T> eDialog* Make() { return new T(); }

} // namespace

// ---- the group base

void ePanelGroup::OnCreate()
{
    ePanelActor::OnCreate();
    Subscribe(kEventSelectionChanged);
    RefreshIfDue();
    SetTimer(kFollowTimer, kFollowMs);
}

// The new selection may have another active unit, so the panel is pointed at it at once and
// doesn't wait for the timer.
void ePanelGroup::OnEvent(eEventMessage& message)
{
    ePanelActor::OnEvent(message);
    if (message.id == kEventSelectionChanged)
        Follow();
}

void ePanelGroup::OnTimer(int id)
{
    ePanelActor::OnTimer(id);
    if (id != kFollowTimer)
        return;
    // Sets the timer again at each tick, which keeps the refresh going while the panel lives.
    SetTimer(kFollowTimer, kFollowMs);
    RefreshIfDue();
}

void ePanelGroup::Follow() { SetActor(ActiveUnit()); }

// Members stand in a row, each overlapping the one before by 3 pixels: at a width of 40 they start
// at 0, 37 and 74.
Point2i ePanelGroup::GetMemberStep() const { return {GetSizeForMode(GetMemberSizeMode()).x - 3, 0}; }

// Checks the id against a freshly made member list, not the list the panels were built from. A
// click on a panel whose unit has since left the group therefore gives null. Id 0 means no unit.
eActor* ePanelGroup::FindMember(uint16_t id)
{
    if (id == 0)
        return nullptr;
    const std::vector<uint16_t>* ids = GetMemberIds();
    if (!ids || std::find(ids->begin(), ids->end(), id) == ids->end())
        return nullptr;
    return Scene::FindActorById(id);
}

ePanelActor* ePanelGroup::MemberPanel(uint16_t id)
{
    return dynamic_cast<ePanelActor*>(FindDialog(std::to_string(id)));
}

// Panels are kept while the ids are the same in the same order, and just get their actors set
// again. Any other list, even {9, 5} after {5, 9}, destroys and rebuilds them all. No members at
// all empties the panel and returns before the resize.
void ePanelGroup::OnActorChanged(bool)
{
    const std::vector<uint16_t>* ids = GetMemberIds();
    if (!ids) {
        DestroyChildren();
        m_memberIds.clear();
        return;
    }
    if (*ids == m_memberIds) {
        for (uint16_t id : m_memberIds)
            if (ePanelActor* panel = MemberPanel(id))
                UpdateMemberPanel(panel, Scene::FindActorById(id));
    } else {
        DestroyChildren();
        // The ids are copied because GetMemberIds hands out a static buffer that its next call
        // refills.
        m_memberIds = *ids;
        Point2i at{0, 0};
        for (uint16_t id : m_memberIds) {
            eActor* actor = Scene::FindActorById(id);
            ePanelActor* panel = actor ? CreateMemberPanel(actor) : nullptr;
            // A member that is gone or is neither human nor vehicle gets no panel and leaves no
            // gap in the row, yet its id stays in m_memberIds. Code that walks the list must
            // expect MemberPanel to return null.
            if (!panel)
                continue;
            UpdateMemberPanel(panel, actor);
            if (panel->Position() != at)
                panel->SetPosition(at);
            at = {at.x + GetMemberStep().x, at.y + GetMemberStep().y};
        }
    }
    const Point2i natural = GetNaturalSize();
    if (natural != Size())
        SetSize(-1, -1);
}

// Builds the panel for one member and routes its mouse input to this group. In the large and small
// modes the panel itself sends the click commands; in the medium mode its main child, a button,
// does. Only the small mode has a role icon.
ePanelActor* ePanelGroup::CreateMemberPanel(eActor* actor)
{
    const char* kind = HasTag(*actor, Tag<"human">()) ? "panel_human" : HasTag(*actor, Tag<"vehicle">()) ? "panel_vehicle" : nullptr;
    if (!kind)
        return nullptr;
    auto* panel = dynamic_cast<ePanelActor*>(GUI::CreateDialog(kind, this));
    if (!panel)
        return nullptr;
    panel->SetName(std::to_string(actor->GetActorId()));
    panel->SetCursorPicture(m_cursor);
    const int mode = GetMemberSizeMode();
    panel->SetSizeMode(mode);
    if (mode == ModeLarge || mode == ModeSmall) {
        // The input flags travel in the upper 16 bits: 0x2 for a release becomes 0x20000.
        panel->MapMouseEvents(this, kCommandClick, kInputRelease << 16);
        panel->MapMouseEvents(this, kCommandDoubleClick, kInputDouble << 16);
        if (mode == ModeSmall)
            GUI::NewPictureDialog(panel, "", {3, 16})->SetName("role_icon");
    } else if (mode == ModeMedium) {
        if (eDialog* button = panel->GetMainChild()) {
            // OnCommand reads the member id from the name of the dialog that sent the command, so
            // the button needs the panel's name as well.
            button->SetName(panel->Name());
            button->MapNotify(this, eButton::kNotifyClick, kCommandClick);
            button->MapMouseEvents(this, kCommandDoubleClick, kInputDouble << 16);
        }
    }
    return panel;
}

void ePanelGroup::UpdateMemberPanel(ePanelActor* panel, eActor* actor)
{
    panel->SetActor(actor);
    // Panels without a "role_icon" child skip this. An empty path removes the picture, so a member
    // who lost his role doesn't keep showing the old one.
    if (auto* role = dynamic_cast<ePictureDialog*>(panel->FindDialog("role_icon"))) {
        const std::string path = actor ? GetRoleIconPath(actor) : std::string();
        if (path.empty()) {
            role->RemoveAnimation(0);
        } else {
            role->SetPicture(0, path, 0);
            role->SetAnimation(0);
            role->SetSize(-1, -1);
        }
    }
}

// Click commands end here even when the name gives no usable id; all others go on to the base
// class. A name that is no number parses as 0 and is ignored.
void ePanelGroup::OnCommand(const GUI::eCommandEvent& event)
{
    if ((event.command == kCommandClick || event.command == kCommandDoubleClick) && event.source) {
        const long id = std::strtol(event.source->Name().c_str(), nullptr, 10);
        // The range check keeps the cast to 16 bits exact: 70000 would otherwise wrap to 4464 and
        // hit another unit.
        if (id > 0 && id <= 0xFFFF) {
            if (event.command == kCommandClick)
                OnMemberClick(uint16_t(id));
            else
                OnMemberDoubleClick(uint16_t(id));
        }
        return;
    }
    ePanelActor::OnCommand(event);
}

// Does nothing while a unit is under manual control. A member of a squad without a commander
// stands for the whole squad, any other member for himself alone. With lookAt the camera then
// moves to the middle of the units concerned.
void ePanelGroup::SelectMember(uint16_t id, bool lookAt)
{
    eGameControl* control = eGameControl::Instance();
    eActor* member = FindMember(id);
    if (!member || !control || control->GetManualUnit())
        return;
    Actor::eSquad* squad = SquadOf(member);
    const bool leaderless = squad && !squad->commander;
    std::vector<eActor*> units;
    if (leaderless && ControlSettings().rtsStyleSelection) {
        for (const Actor::eSquad::eMember& entry : squad->members)
            if (entry.actor)
                units.push_back(entry.actor);
        // In this selection style the click asks for the leaderless squad to be formed and stops
        // there; neither the selection nor the camera is touched here.
        Interface::WriteCommand(Interface::eSelect(Interface::eSelect::FormSquad, &units, nullptr));
        return;
    }
    if (leaderless) {
        for (const Actor::eSquad::eMember& entry : squad->members)
            if (entry.actor)
                units.push_back(entry.actor);
    } else {
        units.push_back(member);
    }
    // A member who is already selected leaves the selection as it is, so clicking one of several
    // selected units doesn't drop the others. A leaderless squad is always selected anew, since
    // perhaps only some of its members were in the selection.
    if (!(control->Selection().Contains(member) && !leaderless))
        SelectUnits(*control, units);
    if (lookAt && !units.empty())
        if (eSceneView* view = eSceneView::Current()) {
            Vector3 sum{0.0f, 0.0f, 0.0f};
            for (eActor* unit : units)
                sum = sum + unit->GetPosition();
            // The target is the mean of the positions: units at x 10 and 30 centre the view on x
            // 20.
            view->LookAt(sum * (1.0f / float(units.size())));
        }
}

// ---- crew

const std::vector<uint16_t>* ePanelCrew::GetMemberIds()
{
    // One buffer serves all crew panels, so the returned pointer is good only until the next call.
    // Ids follow the order of the vehicle's places, stop at kMaxCrew and leave out occupants that
    // aren't human; an empty crew is returned as null.
    static std::vector<uint16_t> ids;
    ids.clear();
    eActor* vehicle = GetActor();
    if (!vehicle)
        return nullptr;
    for (const Entity::ePlacer::ePlace& place : vehicle->GetPlacer().GetPlaces()) {
        const eActor* occupant = eActor::Cast(place.occupant.Get());
        if (!occupant || !HasTag(*occupant, Tag<"human">()))
            continue;
        ids.push_back(occupant->GetActorId());
        if (ids.size() >= kMaxCrew)
            break;
    }
    return ids.empty() ? nullptr : &ids;
}

void ePanelCrew::OnActorChanged(bool changed)
{
    ePanelGroup::OnActorChanged(changed);
    // Visibility depends on the unit being a vehicle, not on its crew, so an empty vehicle still
    // shows the panel without members.
    Show(GetActor() && HasTag(*GetActor(), Tag<"vehicle">()));
}

std::string ePanelCrew::GetRoleIconPath(eActor* actor)
{
    eActor* vehicle = GetActor();
    if (!vehicle || !actor)
        return std::string();
    const int index = vehicle->GetPlacer().FindPlaceOfOccupant(*actor);
    if (index < 0)
        return std::string();
    const std::string& name = vehicle->GetPlacer().GetPlaces()[size_t(index)].name.Str();
    // Only the start of the place name has to match, so a place called "gunner2" gets the "gunner"
    // picture. A place that starts with none of the four words has no icon.
    for (const char* role : {"driver", "gunner", "charger", "commander"})
        if (name.rfind(role, 0) == 0)
            return std::string(kVehicleFolder) + role;
    return std::string();
}

// The order names the place in the vehicle and not the soldier, so his place is looked up at the
// moment of the click. Members not on the player's side and a locked manual control are refused.
void ePanelCrew::OnMemberClick(uint16_t id)
{
    eActor* member = FindMember(id);
    const eGameControl* control = eGameControl::Instance();
    eActor* vehicle = GetActor();
    if (!member || !vehicle || !eActor::IsPlayerSide(member) || (control && control->IsManualControlLocked()))
        return;
    const int index = vehicle->GetPlacer().FindPlaceOfOccupant(*member);
    if (index < 0)
        return;
    Interface::eControl command(Interface::eControl::CrewPlace);
    command.SetIndex(int16_t(index));
    Interface::IssueControl(command);
}

// ---- squad

const std::vector<uint16_t>* ePanelSquad::GetMemberIds()
{
    static std::vector<uint16_t> ids;
    ids.clear();
    eActor* soldier = GetActor();
    if (!soldier)
        return nullptr;
    // A leader brings up every controllable member of his squad; a soldier who doesn't lead shows
    // only himself, even when he belongs to a squad.
    if (LeadsSquad(soldier)) {
        for (const Actor::eSquad::eMember& member : SquadOf(soldier)->members)
            if (IsControllableUnit(member.actor))
                ids.push_back(member.actor->GetActorId());
    } else if (IsControllableUnit(soldier)) {
        ids.push_back(soldier->GetActorId());
    }
    return ids.empty() ? nullptr : &ids;
}

void ePanelSquad::OnActorChanged(bool changed)
{
    ePanelGroup::OnActorChanged(changed);
    Show(GetActor() && HasTag(*GetActor(), Tag<"human">()));
}

std::string ePanelSquad::GetRoleIconPath(eActor* actor)
{
    return LeadsSquad(actor) ? std::string(kVehicleFolder) + "commander" : std::string();
}

// ---- the squads column

void ePanelSquads::Describe()
{
    eFXDialog<ePanelGroup>::Describe();
    const bool empty = m_memberIds.empty();
    // The property is bound to a local constant, so it reports whether the column is empty without
    // giving access to the list.
    DDA::CustomPropertyBool("empty", empty);
    switch (DDA::Function("Update", DDA::TypeOf<void>())) {
    case DDA::FunctionFind:
    case DDA::FunctionCall:
        if (DDA::IsCallDone())
            Follow();
        break;
    default:
        break;
    }
}

void ePanelSquads::OnCreate()
{
    ePanelGroup::OnCreate();
    for (int i = 0; i < 3; ++i) {
        static constexpr const char* kMarks[3] = {"mark_human", "mark_cannon", "mark_vehicle"};
        // The order of these pictures is a contract with MemberMarks, whose picture numbers 0, 1
        // and 2 mean human, cannon and anything else.
        SetPicture(i, std::string(kSquadFolder) + kMarks[i], 0);
        // The damage colours are drawn doubled.
        SetModulateTwice(*this, i);
    }
    SetAnimation(-1);
    m_addCursor = GetSprite("/interface/cursor/add", false);
    // This reference is given back in Detach. m_cursor below borrows the same sprite without a
    // count of its own, and CreateMemberPanel passes it to each entry.
    if (m_addCursor)
        m_addCursor->AddRef();
    m_cursor = m_addCursor;
    Subscribe(kEventSceneDestroyed);
    m_up = GUI::NewPictureButton(this, std::string(kUnitIconFolder) + "scroll_up", 0, 0);
    m_down = GUI::NewPictureButton(this, std::string(kUnitIconFolder) + "scroll_down", 0, 0);
    m_up->MapNotify(this, eButton::kNotifyClick, kCommandScrollUp);
    m_down->MapNotify(this, eButton::kNotifyClick, kCommandScrollDown);
    Show(false);
}

void ePanelSquads::Detach()
{
    if (m_addCursor) {
        m_addCursor->Release();
        m_addCursor = nullptr;
    }
    // Cleared together with m_addCursor, as it pointed to the sprite just released.
    m_cursor = nullptr;
    eFXDialog<ePanelGroup>::Detach();
}

void ePanelSquads::OnEvent(eEventMessage& message)
{
    eFXDialog<ePanelGroup>::OnEvent(message);
    // Lets go of the unit when its scene goes away.
    if (message.id == kEventSceneDestroyed)
        SetActor(nullptr);
}

// Ranks an entry for the sort; higher weights stand further up. For a squad led by a human, the
// human member with the highest icon priority is judged in place of the leader, so one marine with
// the top priority gives the whole squad 9. Tags are tried from airborne down, and a unit that
// matches none weighs 0.
int ePanelSquads::GetClassWeight(const eActor& unit)
{
    const eActor* speaker = &unit;
    if (LeadsSquad(&unit) && (unit.GetKind() & eEntity::KindHuman)) {
        int best = -1;
        for (const Actor::eSquad::eMember& member : SquadOf(&unit)->members) {
            if (!member.actor || !(member.actor->GetKind() & eEntity::KindHuman))
                continue;
            eBreedLooks looks;
            GetBreedLooks(*member.actor, looks);
            // Starting at -1 lets a priority of 0 win, and the strict comparison leaves a tie with
            // the earlier member.
            if (looks.iconPriority > best) {
                best = looks.iconPriority;
                speaker = member.actor;
            }
        }
    }
    if (HasTag(*speaker, Tag<"airborne">()))
        return 10;
    if (HasTag(*speaker, Tag<"marine">()))
        return 9;
    if (HasTag(*speaker, Tag<"tank">()))
        return HasTag(*speaker, Tag<"heavy">()) ? 8 : HasTag(*speaker, Tag<"medium">()) ? 7 : HasTag(*speaker, Tag<"light">()) ? 6 : 5;
    if (HasTag(*speaker, Tag<"cannon">()))
        return 4;
    if (HasTag(*speaker, Tag<"human">()))
        return 3;
    return 0;
}

// Picks the member that stands for a squad without a commander: the one whose best tag comes
// latest in the list below. Given a marine (rank 1) and a medium vehicle (rank 7), the vehicle is
// chosen; equal ranks keep the earlier member.
eActor* ePanelSquads::PickRepresentative(const std::vector<eActor*>& members)
{
    static const std::vector<eTag> order = [] {
        std::vector<eTag> tags;
        for (const char* word : {"train_part", "marine", "airborne", "cannon", "car", "armored_car", "light", "medium",
                                 "heavy"})
            tags.emplace_back(word);
        return tags;
    }();
    eActor* best = nullptr;
    int bestRank = -1;
    for (eActor* member : members) {
        if (!member)
            continue;
        // Only a higher class than the best so far can win, so the member's
        // highest class is looked for from the top down to that.
        for (int i = int(order.size()) - 1; i > bestRank; --i)
            if (HasTag(*member, order[size_t(i)])) {
                bestRank = i;
                best = member;
                break;
            }
        // Nothing can outrank the last tag, so the remaining members needn't be looked at.
        if (bestRank == int(order.size()) - 1)
            break;
    }
    // Without any ranked member the first one that exists is taken; null comes back only when
    // there is none.
    if (bestRank < 0)
        for (eActor* member : members)
            if (member)
                return member;
    return best;
}

// Lists one unit per squad, its commander or a picked representative, followed by the units that
// have a brain but no squad, and then sorts them by class weight. Nothing is listed unless the
// scene is fully loaded.
const std::vector<uint16_t>* ePanelSquads::GetMemberIds()
{
    static std::vector<eActor*> units;
    static std::vector<uint16_t> ids;
    units.clear();
    ids.clear();
    if (Scene::GetLifeState() != Scene::Loaded)
        return nullptr;
    // A unit under tow gets no entry of its own; MemberMarks shows it beside the unit that pulls
    // it.
    auto listed = [](const eActor* actor) {
        return IsControllableUnit(actor) &&
               !(actor->GetPlaceLink().GetCarrier() && actor->GetPlaceLink().GetKind() == Entity::ePlaceLink::KindTowed);
    };
    std::vector<eActor*> members;
    for (size_t i = 0; i < Actor::eSquad::Count(); ++i) {
        Actor::eSquad* squad = Actor::eSquad::GetByIndex(int(i));
        if (!squad || squad->members.empty())
            continue;
        eActor* representative = squad->commander;
        if (!representative) {
            members.clear();
            for (const Actor::eSquad::eMember& member : squad->members)
                members.push_back(member.actor);
            representative = PickRepresentative(members);
        }
        if (representative && listed(representative))
            units.push_back(representative);
    }
    for (const auto& [id, actor] : Scene::ActorsById()) {
        if (!actor || !actor->GetBrain() || actor->GetBrain()->squad || !listed(actor))
            continue;
        if (std::find(units.begin(), units.end(), actor) == units.end())
            units.push_back(actor);
    }
    std::vector<std::pair<int, eActor*>> weighted;
    weighted.reserve(units.size());
    for (eActor* unit : units)
        weighted.emplace_back(GetClassWeight(*unit), unit);
    // The sort must be stable: units of equal weight keep the order they were gathered in, squads
    // before single units. An order that changed between refreshes would make the base class
    // rebuild every panel.
    std::stable_sort(weighted.begin(), weighted.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& entry : weighted)
        ids.push_back(entry.second->GetActorId());
    // The static vector keeps its memory for the next call but no pointers to units, which may be
    // gone by then.
    units.clear();
    return ids.empty() ? nullptr : &ids;
}

// Turns the row of the base class into a column with 2 pixels between entries.
Point2i ePanelSquads::GetMemberStep() const { return {0, GetSizeForMode(ModeMedium).y + 2}; }

ePanelActor* ePanelSquads::CreateMemberPanel(eActor* actor)
{
    ePanelActor* panel = ePanelGroup::CreateMemberPanel(actor);
    if (!panel)
        return nullptr;
    GUI::NewStaticText(panel, "", {3, 1})->SetName("fast_number");
    if (eDialog* button = panel->GetMainChild()) {
        // The wheel over an entry reaches its button, so the button's wheel notices are mapped to
        // the column's scroll commands.
        button->MapNotify(this, PanelActor::eIconButton::kNotifyWheelBack, kCommandScrollUp);
        button->MapNotify(this, PanelActor::eIconButton::kNotifyWheelForward, kCommandScrollDown);
    }
    ePictureDialog* noCrew = GUI::NewPictureDialog(panel, std::string(kUnitIconFolder) + "no_crew", {0, 0});
    noCrew->SetName("no_crew");
    noCrew->SetAnimation(0);
    noCrew->SetSize(-1, -1);
    // Starts hidden; UpdateMemberPanel decides at each refresh whether it shows.
    noCrew->Show(false);
    return panel;
}

void ePanelSquads::UpdateMemberPanel(ePanelActor* panel, eActor* actor)
{
    ePanelGroup::UpdateMemberPanel(panel, actor);
    if (!actor)
        return;
    int number = 0;
    if (const eGameControl* control = eGameControl::Instance())
        number = control->GetGroupOf(actor) + 1;
    if (!number)
        if (const Actor::eSquad* squad = SquadOf(actor))
            number = squad->userId;
    if (eDialog* text = panel->FindDialog("fast_number")) {
        if (number >= 1) {
            text->SetText(Core::format(Lang::GetText("actionbar/count_black")).Arg(int32_t(number)).str());
            text->SetSize(-1, -1);
        } else {
            text->SetText("");
        }
    }
    if (eDialog* noCrew = panel->FindDialog("no_crew"))
        noCrew->Show(HasTag(*actor, Tag<"vehicle">()) && !actor->HasActorFlag(eActor::FlagOperatable));
}

void ePanelSquads::OnActorChanged(bool changed)
{
    // The rebuild destroys every child; the scroll buttons stand aside.
    m_up->SetParent(nullptr);
    m_down->SetParent(nullptr);
    ePanelGroup::OnActorChanged(changed);
    // Layout measures and places both buttons, so they have to be children again before it runs.
    m_up->SetParent(this);
    m_down->SetParent(this);
    Layout();
}

// Scrolls by showing only the kVisible entries from m_first on; the others are hidden, not
// destroyed. Both buttons appear only when the list is longer than that, and a shorter list resets
// the scroll to 0.
void ePanelSquads::Layout()
{
    const int n = int(m_memberIds.size());
    if (n > kVisible) {
        m_up->Show(true);
        m_down->Show(true);
        // The list may have shrunk since the last scroll. With two entries more than kVisible,
        // m_first can be at most 2.
        m_first = std::min(m_first, n - kVisible);
        m_up->SetEnabled(m_first > 0);
        m_down->SetEnabled(m_first + kVisible < n);
        m_up->SetVisible(true);
        m_down->SetVisible(true);
    } else {
        m_up->Show(false);
        m_down->Show(false);
        m_first = 0;
    }
    // Entries stand centred in a column below the scroll-up button.
    int widest = std::max(m_up->Width(), m_down->Width());
    // Hidden entries count too, so the column keeps its width while it scrolls.
    for (uint16_t id : m_memberIds)
        if (ePanelActor* panel = MemberPanel(id))
            widest = std::max(widest, panel->Width());
    const int top = n > kVisible ? m_up->Height() + 2 : 0;
    Point2i at{0, top};
    for (int i = 0; i < n; ++i) {
        ePanelActor* panel = MemberPanel(m_memberIds[size_t(i)]);
        if (!panel)
            continue;
        const bool visible = i >= m_first && i < m_first + kVisible;
        panel->SetVisible(visible);
        if (visible) {
            // An entry 40 wide in a column 60 wide starts at x 10.
            panel->SetPosition((widest - panel->Width()) / 2, at.y);
            at = {at.x + GetMemberStep().x, at.y + GetMemberStep().y};
        } else {
            panel->SetPosition(0, 0);
        }
    }
    m_up->SetPosition((widest - m_up->Width()) / 2, 0);
    m_down->SetPosition((widest - m_down->Width()) / 2, at.y);
    // The size has to be settled first, because the position below is worked out from Height().
    SetSize(-1, -1);
    // Keeps the lowest visible entry 200 pixels above the parent's bottom in both cases. A
    // scroll-down button 20 high gives a margin of 178, so its top lies at 198, and the entry ends
    // 2 pixels above it.
    m_bottomMargin = n > kVisible ? 198 - m_down->Height() : 200;
    if (eDialog* parent = Parent())
        SetPosition(10, parent->Height() - Height() - m_bottomMargin);
    Show(n > 0 && User::LiveSettings().barSquads);
}

void ePanelSquads::OnCommand(const GUI::eCommandEvent& event)
{
    // The base handles the click commands first; neither of them equals a scroll command, so they
    // end at the next test.
    ePanelGroup::OnCommand(event);
    if (event.command != kCommandScrollUp && event.command != kCommandScrollDown)
        return;
    const int n = int(m_memberIds.size());
    if (n < 1)
        return;
    if (event.command == kCommandScrollUp && m_first > 0)
        --m_first;
    else if (event.command == kCommandScrollDown && m_first + kVisible < n)
        ++m_first;
    // The new m_first takes effect only in Layout, which is reached through the refresh and not
    // called here.
    Follow();
}

// Goes through OnCommand so that the wheel obeys the same limits as the buttons.
void ePanelSquads::OnMouseWheel(int steps)
{
    GUI::eCommandEvent event;
    event.command = steps > 0 ? kCommandScrollDown : kCommandScrollUp;
    event.source = this;
    OnCommand(event);
}

void ePanelSquads::OnMemberDoubleClick(uint16_t id)
{
    // Shift clicks change squads, which OnMemberClick deals with, so the double click adds nothing
    // to them.
    if (!ShiftHeld())
        SelectMember(id, true);
}

// A plain click selects. With Shift the clicked unit, or the whole squad it leads, joins the
// active unit: a leader takes them into his squad, otherwise a new squad is formed. A lone active
// unit A and a clicked leader of B and C give the list B, C, A. Shift-clicking the active unit
// does nothing.
void ePanelSquads::OnMemberClick(uint16_t id)
{
    if (!ShiftHeld()) {
        SelectMember(id, false);
        return;
    }
    eActor* active = ActiveUnit();
    eActor* clicked = FindMember(id);
    if (!active || !clicked || clicked == active)
        return;
    std::vector<eActor*> list;
    if (LeadsSquad(clicked)) {
        for (const Actor::eSquad::eMember& member : SquadOf(clicked)->members)
            if (member.actor)
                list.push_back(member.actor);
    } else {
        list.push_back(clicked);
    }
    if (LeadsSquad(active)) {
        Interface::WriteCommand(Interface::eSelect(Interface::eSelect::AddToSquad, &list, active));
    } else {
        list.push_back(active);
        Interface::WriteCommand(Interface::eSelect(Interface::eSelect::FormSquad, &list, nullptr));
    }
}

uint32_t ePanelSquads::DamageColour(const eActor& unit)
{
    const Actor::eVitalityExtender* vitality = Actor::eVitalityExtender::OfEntity(&unit);
    // d is the share of health lost: 60 of 100 left gives 0.4 and the middle colour, 20 left gives
    // 0.8 and the first one. A unit without a vitality extender counts as unhurt.
    const float d = vitality ? 1.0f - vitality->GetHealth() / vitality->GetMaxHealth() : 0.0f;
    if (d > 2.0f / 3.0f)
        return 0xFF831F1Fu;
    if (d > 1.0f / 3.0f)
        return 0xFFB2B200u;
    return 0xFF009900u;
}

std::vector<ePanelSquads::eMark> ePanelSquads::MemberMarks(eActor& unit, const eIntRect& entry)
{
    std::vector<eActor*> units;
    if (eActor* towed = eActor::Cast(unit.GetPlaceLink().FindLinkedByPlaceKind()))
        if (IsControllableUnit(towed))
            units.push_back(towed);
    if (const Actor::eSquad* squad = SquadOf(&unit))
        for (const Actor::eSquad::eMember& member : squad->members)
            if (IsControllableUnit(member.actor))
                units.push_back(member.actor);
    std::vector<eMark> marks;
    // A single unit is already shown by its own entry, so marks start at two.
    if (units.size() < 2)
        return marks;
    const int x0 = entry.right + 3;
    for (size_t i = 0; i < units.size(); ++i) {
        eMark mark;
        // Marks fill columns of two, downwards and then to the right: number 3 is in column 1, row
        // 1, at x0 + 14 and top + 27.
        mark.position = {x0 + int(i / 2) * 14, entry.top + int(i % 2) * 27};
        mark.picture = HasTag(*units[i], Tag<"human">()) ? 0 : HasTag(*units[i], Tag<"cannon">()) ? 1 : 2;
        mark.colour = DamageColour(*units[i]);
        marks.push_back(mark);
    }
    return marks;
}

// Brings each entry's checked state in line with the selection at every paint, then draws the
// squad marks to the right of the entry.
void ePanelSquads::OnPaint(GUI::ePaintContext& context)
{
    GUI::eFXViewer::Draw(context);
    for (eDialog* child : Children()) {
        auto* panel = dynamic_cast<ePanelActor*>(child);
        if (!panel || !panel->IsShown())
            continue;
        const long id = std::strtol(panel->Name().c_str(), nullptr, 10);
        eActor* unit = id > 0 ? Scene::FindActorById(uint16_t(id)) : nullptr;
        if (!unit)
            continue;
        if (auto* button = dynamic_cast<PanelActor::eIconButton*>(panel->GetMainChild())) {
            const bool selected = eGameControl::Instance() && eGameControl::Instance()->IsSelected(unit);
            if (button->IsChecked() != selected) {
                // The flag silences the button while its state is set from code, as no user
                // pressed it.
                button->SetFlagBits(FlagNoNotify, true);
                button->SetChecked(selected);
                button->SetFlagBits(FlagNoNotify, false);
            }
        }
        // Nothing is lost by skipping here: without a squad, MemberMarks finds at most one towed
        // unit and returns no marks.
        if (!SquadOf(unit))
            continue;
        const eIntRect rect = panel->GetRect();
        for (const eMark& mark : MemberMarks(*unit, rect)) {
            const eAnimation* animation = FindAnimation(mark.picture);
            if (!animation || !animation->sprite)
                continue;
            const eIntRect frame = FrameRect(*animation);
            DrawAnimation(context, mark.position.x, mark.position.y, frame.Width(), frame.Height(), mark.picture,
                          mark.colour);
        }
    }
}

namespace {

// CreateDialog finds a panel class by these names, so they have to match the names used in the
// interface data. The same records are passed to registering and unregistering, which is why they
// are static.
GUI::eDialogRecord g_groups[] = {
    {"panel_crew", &Make<ePanelCrew>},
    {"panel_squad", &Make<ePanelSquad>},
    {"panel_squads", &Make<ePanelSquads>},
};

} // namespace

void RegisterGroupPanels()
{
    for (GUI::eDialogRecord& record : g_groups)
        GUI::RegisterDialog(record);
}

void ReleaseGroupPanels()
{
    for (GUI::eDialogRecord& record : g_groups)
        GUI::UnregisterDialog(record);
}

} // namespace GameControl
