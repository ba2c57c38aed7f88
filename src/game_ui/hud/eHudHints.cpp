/*
 * Shows a hint box for whatever lies under the mouse. The view polls on a timer: it looks in the
 * hovered dialog for a child named "gc_hint", lets that provider fill it with text lines, and fits
 * itself around them. The view is also the lines' skinner, and a line's dialog name selects its
 * text style. The scene provider describes the unit under the cursor; key texts for hints are made
 * here too.
 */
#include "game_ui/hud/eHudHints.h"

#include "core/eFormat.h"
#include "data/eText.h"
#include "device/eKeyNames.h"
#include "entity/eEntity.h"
#include "game_ui/control/eControlSettings.h"
#include "game_ui/control/eGameControl.h"
#include "game_ui/hud/eVehicleDescription.h"
#include "gui/eDialogFactory.h"
#include "gui/eFocus.h"
#include "gui/eSkinner.h"
#include "gui/eStaticText.h"
#include "profile/eKeys.h"
#include "render/sprites/eSprite.h"
#include "render/text/eTextWrap.h"
#include "units/actor/eActor.h"

#include <algorithm>
#include <cstring>

namespace GameControl {

namespace {

constexpr int kWrapWidth = 300;

// Kinds without a case of their own, such as "action", get the plain text style.
int LineStyleKey(const std::string& kind)
{
    if (kind == "title")
        return eGC_HintView::KeyTitle;
    if (kind == "req")
        return eGC_HintView::KeyReq;
    if (kind == "usage")
        return eGC_HintView::KeyUsage;
    return eGC_HintView::KeyText;
}

void InitHintKeys(GUI::eStaticSkinner& skinner)
{
    skinner.AddColorKey(eGC_HintView::KeyFace, "gc_hint/face_color");
    skinner.AddColorKey(eGC_HintView::KeyFrame, "gc_hint/frame_color");
    skinner.AddTextStyleKey(eGC_HintView::KeyText, "gc_hint/text_style");
    // Where the skin has an action style it stands for the plain one.
    skinner.AddTextStyleKey(eGC_HintView::KeyText, "gc_hint/text_style_action");
    skinner.AddTextStyleKey(eGC_HintView::KeyTitle, "gc_hint/text_style_title");
    skinner.AddTextStyleKey(eGC_HintView::KeyReq, "gc_hint/text_style_req");
    skinner.AddTextStyleKey(eGC_HintView::KeyUsage, "gc_hint/text_style_usage");
}

std::string Label(const char* key, const std::string& value)
{
    return (Core::format("%1%: %2%") % Lang::GetText(key) % value).str();
}

} // namespace

// ---- providers

void eGC_Hint::OnCreate()
{
    eDialog::OnCreate();
    // Poll finds providers by this name, so a derived class that overrides OnCreate has to call
    // this one or set the name itself.
    SetName("gc_hint");
}

eStaticText* eGC_Hint::AddLine(eGC_HintView& view, const std::string& text, Point2i& position, const char* kind)
{
    eStaticText* line = GUI::NewStaticText(&view, "", {0, 0});
    // Name and skinner have to be set before the style is read, because GetValue picks the style
    // by the line's name. The wrapping then measures with the same style the line is drawn in.
    line->SetName(kind);
    line->SetSkinner(&view);
    const std::string style = line->GetSkinText(2);
    line->SetText(Text::WrapLines(text, style.c_str(), kWrapWidth, 0, false));
    line->SetBufferAlpha(true);
    line->SetSize(-1, -1);
    line->SetPosition(position.x, position.y);
    position.y = line->Y() + line->Height();
    return line;
}

// ---- the view

eGC_HintView::~eGC_HintView() = default;

// One table shared by all hint views, built on first use.
GUI::eStaticSkinner* eGC_HintView::GetStaticSkinner()
{
    static GUI::eStaticSkinner skinner(&InitHintKeys);
    return &skinner;
}

// Lines have no table of their own; their requests are answered from the view's, with the text
// style swapped for that of their kind.
const GUI::eStyleValue& eGC_HintView::GetValue(const eDialog* dialog, int key)
{
    GUI::eStaticSkinner* table = GetStaticSkinner();
    // A line asks its text style by its own kind.
    if (dialog && dialog != this && key == KeyText)
        return table->GetValue(this, LineStyleKey(dialog->Name()));
    return table->GetValue(this, key);
}

void eGC_HintView::OnCreate()
{
    ePictureDialog::OnCreate();
    SetFlagBits(FlagOwnSkinner | FlagFrame, true);
    SetInputFlag(InputHitTest, false);
    // The background is a solid sprite stretched over the view and tinted with the face colour.
    // Release gives up this method's own reference after the sprite has been added.
    if (eSprite* solid = CreateSolidSprite()) {
        AddAnimation(0, solid);
        solid->Release();
        SetAnimation(0);
    }
    SetViewerFlag(ViewerStretch, true);
    SetColour(uint32_t(GetSkinColor(KeyFace)));
    SetVisible(false);
    // The timer runs while the view is hidden too, since polling is what makes it appear.
    SetTimer(kPollTimer, kPollMs);
}

void eGC_HintView::OnTimer(int id)
{
    ePictureDialog::OnTimer(id);
    if (id != kPollTimer)
        return;
    Poll();
    SetTimer(kPollTimer, kPollMs);
}

// Ends in one of three ways: no provider hides the view, an unchanged and still current provider
// only has its view placed again, and anything else rebuilds the lines.
void eGC_HintView::Poll()
{
    eDialog* hover = GUI::GetHoverDialog();
    eGC_Hint* provider = nullptr;
    // With hints switched off in the control settings no provider is sought, so an open hint
    // disappears at the next poll.
    if (ControlSettings().hints && hover && hover != this)
        provider = dynamic_cast<eGC_Hint*>(hover->FindDialog("gc_hint"));
    if (!provider) {
        m_provider = nullptr;
        SetVisible(false);
        return;
    }
    if (m_provider.Get() == provider && provider->IsCurrent()) {
        // Keeps the existing lines but follows a change in the parent's size.
        Place();
        return;
    }
    // Old lines go first, because Fill only appends and Place measures all children.
    DestroyChildren();
    m_provider = provider;
    if (provider->Fill(*this)) {
        Place();
        SetVisible(true);
    } else {
        // Forgetting the provider makes the next poll call Fill again, so a hint can appear later
        // without the mouse leaving the dialog.
        m_provider = nullptr;
        SetVisible(false);
    }
}

void eGC_HintView::Place()
{
    // The union of the lines, then 5 pixels more each way.
    int left = 0, top = 0, right = 0, bottom = 0;
    // The first line sets the bounds outright; starting from the zeros would stretch the box to
    // the origin.
    bool first = true;
    for (const eDialog* line : Children()) {
        left = first ? line->X() : std::min(left, line->X());
        top = first ? line->Y() : std::min(top, line->Y());
        right = first ? line->X() + line->Width() : std::max(right, line->X() + line->Width());
        bottom = first ? line->Y() + line->Height() : std::max(bottom, line->Y() + line->Height());
        first = false;
    }
    // Lines from x 5 to 205 and y 0 to 42 give a height of 47 and a width of 205, or kMinWidth if
    // that is larger.
    const int width = std::max(kMinWidth, right - left + 5);
    const int height = bottom - top + 5;
    SetSize(width, height);
    // Fixes the lower right corner 155 pixels from the parent's right edge and 185 above its
    // bottom, so longer hints grow to the left and upwards.
    if (eDialog* parent = Parent())
        SetPosition(parent->Width() - width - 155, parent->Height() - height - 185);
}

// ---- the unit under the cursor

bool eGC_HintScene::Fill(eGC_HintView& view)
{
    const eGameControl* control = eGameControl::Instance();
    // No hint while an active unit is under manual control.
    if (!control || (control->GetActiveEntity() && control->GetManualUnit()))
        return false;
    eEntity* entity = control->GetHoveredEntity();
    // The kind bits are tested before the cast, so entities that are not actors give no hint.
    eActor* unit = entity && (entity->GetKind() & eEntity::KindActor) ? eActor::Cast(entity) : nullptr;
    if (!unit)
        return false;
    const VehicleDescription description(*unit);
    // The last of the checks; all of them precede the first AddLine, so a refusal leaves no lines
    // behind.
    if (description.typeName.empty())
        return false;
    // The 5 is the left margin of the lines; y is advanced by AddLine.
    Point2i at{5, 0};
    const std::string title = description.classText.empty()
                                  ? description.typeName
                                  : (Core::format("%1% %2%") % description.classText % description.typeName).str();
    AddLine(view, title, at, "title");
    if (!description.primaryWeapon.empty())
        AddLine(view, Label("entity_info/weapon_primary", description.primaryWeapon), at, "req");
    if (!description.secondaryWeapon.empty())
        AddLine(view, Label("entity_info/weapon_secondary", description.secondaryWeapon), at, "req");
    if (!description.armourText.empty())
        AddLine(view, Label("entity_info/armor", description.armourText), at, "usage");
    if (!description.crewText.empty())
        AddLine(view, Label("entity_info/crew", description.crewText), at, "action");
    if (!description.maxSpeed.empty())
        AddLine(view, Label("entity_info/max_speed", description.maxSpeed), at, "action");
    return true;
}

// ---- key texts

std::string GetKeyBindingText(const std::string& bindingName)
{
    const User::eKeyValue* binding = User::LiveKeyBindings().values.Find(bindingName.c_str());
    if (!binding || binding->value.empty())
        return std::string();
    const int32_t code = ParseFlagNames(binding->value);
    return code ? Input::KeyComboToString(code, true) : std::string();
}

// ---- registration

namespace {

eDialog* MakeView() { return new eGC_HintView(); }
eDialog* MakeScene() { return new eGC_HintScene(); }

// Static because the records are registered by reference, and the release has to name the same
// objects.
GUI::eDialogRecord g_view{"gc_hint_view", &MakeView};
GUI::eDialogRecord g_scene{"gc_hint_scene", &MakeScene};

} // namespace

void RegisterHudHints()
{
    GUI::RegisterDialog(g_view);
    GUI::RegisterDialog(g_scene);
}

// Unregisters in the reverse order of registration.
void ReleaseHudHints()
{
    GUI::UnregisterDialog(g_scene);
    GUI::UnregisterDialog(g_view);
}

} // namespace GameControl
