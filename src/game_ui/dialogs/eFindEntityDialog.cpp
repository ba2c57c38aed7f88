/*
 * Looks up an actor, entity or waypoint typed by a mission designer and turns the view and the
 * selection to it. The Find command reaches Search, which parses the first filled line, looks it
 * up and hands the outcome to Report for the camera, the selection and the log. The parsers give 0
 * for text they can't read, and Search still looks that id up. The focused line is file-level
 * state: OnCommand writes it on closing and the next window's OnCreate reads it.
 */
#include "game_ui/dialogs/eFindEntityDialog.h"

#include "core/eLogStream.h"
#include "core/eTag.h"
#include "core/eVector.h"
#include "data/eText.h"
#include "entity/eGameEntity.h"
#include "entity/physics/ePlacement.h"
#include "game_ui/control/eGameControl.h"
#include "game_ui/control/eSceneView.h"
#include "game_ui/control/eUnitSelection.h"
#include "gui/eButton.h"
#include "gui/eDialogFactory.h"
#include "gui/eFocus.h"
#include "gui/eInputLine.h"
#include "gui/eStaticText.h"
#include "scene/battle/eScene.h"
#include "scene/eSceneIds.h"
#include "script/mission/eHelper.h"
#include "script/mission/eHelperWaypoint.h"
#include "units/actor/eActor.h"

#include <cctype>
#include <cstdlib>

namespace SceneEditor {

namespace {

int g_focus = eFindEntityDialog::LineActor;

eDialog* MakeDialog()
{
    auto* dialog = new eFindEntityDialog();
    dialog->SetName("find_entity");
    return dialog;
}
GUI::eDialogRecord g_record{"find_entity", &MakeDialog};

// Both tables are indexed like eLine, 0 to 2, because Search compares the row's index with
// LineActor and LineEntity. A row moved here would be parsed as another kind.
constexpr const char* kCaptions[] = {"finddialog/actor", "finddialog/entity", "finddialog/waypoint"};
constexpr int kRows[] = {5, 30, 55};

// strtoul stops at the first character it can't use, so the text counts only when that is the
// terminator: "1f" gives 31, "1g" is refused. Empty text is refused beforehand, since it would
// also end at the terminator and pass as 0.
bool Hexadecimal(const std::string& text, unsigned long& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    value = std::strtoul(text.c_str(), &end, 16);
    return end && *end == '\0';
}

} // namespace

eFindEntityDialog::eFindEntityDialog() = default;

eFindEntityDialog::~eFindEntityDialog() = default;

// A bare "0x" is too short for the hexadecimal branch; the decimal one stops at the "x" and gives
// 0. The result keeps the low 16 bits, so "65537" gives 1.
uint16_t eFindEntityDialog::ParseActorId(const std::string& text)
{
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        unsigned long value = 0;
        return Hexadecimal(text.substr(2), value) ? uint16_t(value) : 0;
    }
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    return end && *end == '\0' ? uint16_t(value) : 0;
}

// "31" is 0x31 here, so 49, where the actor line reads it as 31.
uint16_t eFindEntityDialog::ParseEntityId(const std::string& text)
{
    unsigned long value = 0;
    return Hexadecimal(text, value) ? uint16_t(value) : 0;
}

eGameEntity* eFindEntityDialog::Carrier(eGameEntity* entity)
{
    // Links form a chain; a bound keeps a broken one from looping.
    for (int depth = 0; entity && depth < 64; ++depth) {
        const int kind = entity->GetPlaceLink().GetKind();
        eGameEntity* carrier = entity->GetCarrier();
        if (kind == Entity::ePlaceLink::KindNone || kind == Entity::ePlaceLink::KindAttached || !carrier)
            break;
        entity = carrier;
    }
    return entity;
}

int eFindEntityDialog::RememberedFocus()
{
    return g_focus;
}

void eFindEntityDialog::ResetRememberedFocus()
{
    g_focus = LineActor;
}

// LineNone and other values outside 0 to 2 give null, so OnCreate can pass the remembered focus
// unchecked.
eInputLine* eFindEntityDialog::Line(int line) const
{
    return line >= 0 && line < 3 ? m_lines[line] : nullptr;
}

void eFindEntityDialog::OnCreate()
{
    eDialogBox::OnCreate();
    SetTitle(Lang::GetText("finddialog/title"));
    SetSize(230, 120);
    const eIntRect client = GetClientRect();
    for (int i = 0; i < 3; ++i) {
        GUI::NewStaticText(this, Lang::GetText(kCaptions[i]), {5, client.top + kRows[i]});
        m_lines[i] = GUI::NewInputLine(this, 50, {100, client.top + kRows[i]});
    }
    SetModal(false);
    if (eInputLine* focused = Line(g_focus))
        GUI::SetKeyboardFocus(focused);
    Point2i anchor{Width() - 25, kCentre};
    AddButton("Find", kCommandFind, anchor);
}

void eFindEntityDialog::OnCommand(const GUI::eCommandEvent& event)
{
    if (event.command == kCommandFind) {
        Search();
        return;
    }
    if (event.command == kCommandClose) {
        // Cleared first, so that closing with the focus elsewhere leaves LineNone and the next
        // window sets no keyboard focus. The lines are compared before the base class handles the
        // close.
        g_focus = LineNone;
        for (int i = 0; i < 3; ++i)
            if (m_lines[i] && GUI::GetKeyboardFocus() == m_lines[i])
                g_focus = i;
    }
    eDialogBox::OnCommand(event);
}

// With three empty lines nothing happens: Report isn't reached and the selection stays as it is.
void eFindEntityDialog::Search()
{
    for (int i = 0; i < 3; ++i) {
        eInputLine* line = m_lines[i];
        if (!line || line->Text().empty())
            continue;
        const std::string text = line->Text();
        if (i == LineActor) {
            eActor* actor = Scene::FindActorById(ParseActorId(text));
            Report("actor", text, actor ? Carrier(actor) : nullptr, nullptr);
        } else if (i == LineEntity) {
            const uint16_t id = ParseEntityId(text);
            eEntity* found = nullptr;
            if (Scene::eScene* scene = Scene::GetScene())
                for (const eRefPtr<eEntity>& entity : scene->GetEntities())
                    if (entity && uint16_t(entity->GetSlotId()) == id) {
                        found = entity.Get();
                        break;
                    }
            // The kind is tested before the cast, since Carrier takes a game entity; other kinds
            // are reported as they are.
            if (found && (found->GetKind() & eEntity::KindGameEntity))
                found = Carrier(static_cast<eGameEntity*>(found));
            Report("entity", text, found, nullptr);
        } else {
            const Helper::eWaypoint* waypoint = Helper::Waypoints().Find(Helper::eRemapableId(eTag(text)));
            Report("waypoint", text, nullptr, waypoint ? &waypoint->GetPosition() : nullptr);
        }
        // Selected whole, so that the next search types over it.
        line->SetSelection(0, int32_t(text.size()));
        return;
    }
}

// Search passes an object, a point or neither, and neither means not found. A waypoint comes as a
// point, so it moves the camera but selects nothing, and its search ends with the second message.
void eFindEntityDialog::Report(const char* kind, const std::string& text, eEntity* object, const Vector3* point)
{
    GameControl::eGameControl* control = GameControl::eGameControl::Instance();
    if (control)
        control->Selection().Clear();
    if (!object && !point) {
        Core::eLogStream(3) << "Find failed: " << kind << " (" << text << ") not found";
        return;
    }
    if (eSceneView* view = eSceneView::Current())
        view->LookAt(point ? *point : object->GetPosition());
    if (object && control) {
        control->Selection().Select(object, true);
        // The commit drops what the selection may not hold.
        control->Selection().Update();
    }
    if (!control || control->Selection().GetCount() == 0)
        Core::eLogStream(3) << "Find failed: " << kind << " (" << text
                            << ") was found, but cant be selected in current editor";
}

void RegisterFindEntityDialog()
{
    GUI::RegisterDialog(g_record);
}

void ReleaseFindEntityDialog()
{
    GUI::UnregisterDialog(g_record);
}

} // namespace SceneEditor
