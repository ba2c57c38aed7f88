/*
 * Shows one soldier or one vehicle in a large, medium or small HUD panel, with helpers for fitted
 * text, bars, the fuel gauge and the damage scheme. BuildChildren creates the widgets of the
 * current size mode and leaves pointers to the others null, so later code tests pointers as well
 * as modes. OnActorChanged fills the widgets from the unit, while Refresh and the health event
 * redo only the bars or the fuel gauge. The dialog factory makes both panels by name, between
 * RegisterUnitPanels and ReleaseUnitPanels.
 */
#include "game_ui/hud/panels/eUnitPanels.h"

#include "core/eClockTicks.h"
#include "core/eEventMessage.h"
#include "core/eFormat.h"
#include "data/eText.h"
#include "game_ui/control/eGameControl.h"
#include "game_ui/hud/eEntityTexts.h"
#include "game_ui/hud/eInterfaceSettings.h"
#include "game_ui/hud/eVehicleDescription.h"
#include "game_ui/hud/panels/eBreedLooks.h"
#include "gui/eDialogFactory.h"
#include "gui/ePaintContext.h"
#include "gui/eStaticText.h"
#include "io/eResourceName.h"
#include "ai/humans/eHuman.h"
#include "render/eMaterial.h"
#include "render/sprites/eSprite.h"
#include "units/actor/eActor.h"
#include "units/actor/eActorComponent.h"
#include "units/chassis/eChassis.h"
#include "units/chassis/eFuelBag.h"
#include "units/extenders/eVitalityExtender.h"

#include <cmath>

namespace GameControl {

namespace {

constexpr const char* kHumanFolder = "/interface/scene/human/";
constexpr const char* kVehicleFolder = "/interface/scene/vehicle/";
constexpr const char* kDescIconFolder = "/interface/scene/vehicle/desc_icon/";
constexpr const char* kSkeletonPortrait = "/interface/scene/portrait/skeleton";
constexpr int32_t kTextStyle = 2;

std::string Localised(const char* key) { return Lang::GetText(key); }

std::string Formatted(const std::string& format, const std::string& text)
{
    return Core::format(format).Arg(text).str();
}

// The width should match the one later given to SetFittedText for the same widget: 104 for the
// headings, 85 for the vehicle rows.
eStaticText* FarRightText(eDialog* parent, int width, int y)
{
    eStaticText* text = GUI::NewStaticText(parent, "", {0, 0});
    text->SetSize(width, 20);
    text->SetPosition(eDialog::kFarEdge, y);
    return text;
}

// The maximum is fixed at 1, so callers pass fractions: 30 of 120 is set as 0.25.
eProgressBar* MakeBar(eDialog* parent, bool vertical, const std::string& picture, const Point2i& size, const Point2i& at)
{
    eProgressBar* bar = GUI::NewPictureProgressBar(parent, vertical, picture, size, at);
    bar->SetMaximum(1.0f);
    return bar;
}

// An empty path removes the old picture, so nothing of the previous unit stays. With a path but
// shown false, the picture is loaded and left unselected, which is what animation -1 means here.
void SetPictureOrNone(ePictureDialog* picture, const std::string& path, bool shown)
{
    if (!picture)
        return;
    if (path.empty())
        picture->RemoveAnimation(0);
    else
        picture->SetPicture(0, path, 0);
    picture->SetAnimation(shown && !path.empty() ? 0 : -1);
}

template <class T> eDialog* Make() { return new T(); }

} // namespace

// Call this after the picture is set, because it changes the material of the sprite loaded at that
// moment. Without an animation, sprite or material it does nothing, and the material's other flags
// are kept.
void SetModulateTwice(GUI::eFXViewer& viewer, int id)
{
    const GUI::eFXViewer::eAnimation* animation = viewer.FindAnimation(id);
    if (Render::eMaterial* material = animation && animation->sprite ? animation->sprite->GetMaterial() : nullptr)
        material->SetFlags(material->GetFlags() | Render::eMaterial::FlagModulate2x);
}

// Puts text into the format and shortens only the text, not the format's own words, until the
// caption fits the width. The full text then becomes the hint.
void SetFittedText(eDialog& widget, int width, const std::string& text, const std::string& format)
{
    std::string fitted = text;
    const std::string tags = widget.GetSkinText(kTextStyle);
    // Fitted as it is shown: the format's own words take room too.
    const std::string whole = Formatted(format, text);
    const Point2i measured = GUI::MeasureText(whole, tags);
    bool shortened = false;
    if (measured.x > width && !text.empty()) {
        // The room the format's words take. At width 104, a caption of 130 whose text alone
        // measures 110 has a frame of 20, so the text is fitted into 84. A frame wider than the
        // widget leaves 0, not a negative width.
        const int frame = measured.x - GUI::MeasureText(text, tags).x;
        GUI::FitText(fitted, std::max(0, width - frame), tags, 1, nullptr);
        shortened = fitted != text;
    }
    const std::string caption = Formatted(format, fitted);
    if (widget.Text() != caption)
        widget.SetText(caption);
    // Set on every call, so a text that fits also clears the hint left by an earlier, shortened
    // one.
    widget.SetHint(shortened ? text : std::string());
}

// Accepts a null bar, since not every size mode has each bar, and leaves an unchanged value alone.
void SetBarValue(eProgressBar* bar, float value)
{
    if (bar && bar->Value() != value)
        bar->SetValue(value);
}

// ---- fuel

bool GetFuelReserve(eActor* unit, float& current, float& maximum)
{
    // Both outputs are zeroed first, so they are defined even when the result is false. On true
    // the maximum is above zero, and callers may divide by it.
    current = maximum = 0.0f;
    if (!unit)
        return false;
    const Actor::eFuelBag* bag = unit->GetChassis().GetFuelBag();
    if (!bag || bag->volume <= 0.0f)
        return false;
    current = bag->remain;
    maximum = bag->volume;
    return true;
}

// Only the large gauge has a text, so SetFuel tests m_text. Any mode other than large or medium
// gets the small upright bar without a meter picture behind it.
eFuelView* eFuelView::Create(eDialog* parent, int sizeMode)
{
    auto* view = new eFuelView();
    view->OnCreate();
    view->SetParent(parent);
    // The gauge lies over the panel and takes no mouse hits itself.
    view->SetInputFlag(InputHitTest, false);
    const std::string folder = kVehicleFolder;
    if (sizeMode == ePanelActor::ModeLarge) {
        ePictureDialog* meters = GUI::NewPictureDialog(view, folder + "meters", {0, 0});
        meters->SetSize(-1, -1);
        view->m_bar = MakeBar(meters, false, folder + "fuel_color", {88, 10}, {5, 5});
        view->m_text = GUI::NewStaticText(view->m_bar, "", {0, 0});
    } else if (sizeMode == ePanelActor::ModeMedium) {
        ePictureDialog* meter = GUI::NewPictureDialog(view, folder + "meter", {0, 0});
        meter->SetSize(-1, -1);
        view->m_bar = MakeBar(meter, false, folder + "fuel_color", {43, 7}, {3, 3});
    } else {
        view->m_bar = MakeBar(view, true, folder + "fuel_color", {4, 19}, {0, 0});
    }
    view->SetSize(-1, -1);
    return view;
}

// A unit without a fuel reserve hides the gauge. Otherwise the values are set before showing, so
// figures of the previous unit do not appear.
void eFuelView::ShowFor(eActor* unit)
{
    float current = 0.0f, maximum = 0.0f;
    if (!GetFuelReserve(unit, current, maximum)) {
        Show(false);
        return;
    }
    SetFuel(current, maximum);
    Show(true);
}

void eFuelView::SetFuel(float current, float maximum)
{
    SetBarValue(m_bar, maximum > 0.0f ? current / maximum : 0.0f);
    if (!m_text)
        return;
    m_text->SetText(Core::format(Localised("vehiclebar/fuel")).Arg(double(current)).str());
    m_text->SetSize(-1, -1);
    // Centres the text on the bar, so it must follow the resize that settles the text's width: on
    // a bar 88 wide, a text of 40 starts at 24.
    m_text->SetPosition((m_bar->Width() - m_text->Width()) / 2, -2);
}

// ---- structure view

void eStructureView::OnCreate()
{
    ePictureDialog::OnCreate();
    SetHint("");
    SetPicture(0, "/interface/scene/structure/bkg", 0);
    // Picture 0 is the background and picture 1 the unit's scheme. OnPaint draws both itself, so
    // no animation is selected.
    SetAnimation(-1);
}

void eStructureView::SetUnit(eActor* unit)
{
    m_unit = unit;
    m_folder = unit ? GetEntitySchemePath(*unit) : std::string();
    if (!m_folder.empty()) {
        // The folder is also handed to GetMaterialView in OnPaint, so it is kept with its closing
        // slash: "a/b" becomes "a/b/" and the scheme "a/b/scheme".
        if (m_folder.back() != '/')
            m_folder += '/';
        SetPicture(1, m_folder + "scheme", 0);
    } else {
        // Without a scheme OnPaint returns early and draws nothing, not even the background.
        RemoveAnimation(1);
    }
    SetAnimation(-1);
}

// Zero means the component is not drawn at all. Repair comes before the state, so a component
// under repair blinks even if it is destroyed.
uint32_t eStructureView::ComponentColour(int state, bool repairing, bool repairable)
{
    const eSettings& settings = eSettings::Instance();
    if (repairing) {
        const int64_t now = ClockNow();
        // All components of the view share one blink phase. The first one under repair to be
        // painted after the interval flips it and restarts the time, so the rest of that paint
        // follows the same phase.
        if (TicksToSeconds(now - m_blinkTime) > kBlinkSeconds) {
            m_blink = !m_blink;
            m_blinkTime = now;
        }
        return m_blink ? settings.structureRepairing : 0;
    }
    if (state == Actor::eComponentGeneric::StateWork)
        return 0;
    // A damaged component that cannot be repaired is shown as destroyed.
    if (state == Actor::eComponentGeneric::StateDestroyed || !repairable)
        return settings.structureDestroyed;
    return settings.structureBroken;
}

void eStructureView::OnPaint(GUI::ePaintContext& context)
{
    eActor* unit = m_unit.Get();
    if (!unit || !HasAnimation(1))
        return;
    DrawAnimation(context, 0, 0, Width(), Height(), 0);
    DrawAnimation(context, 0, 0, Width(), Height(), 1);
    // States and flags are read afresh at every paint, so damage and repair show without any call
    // to SetUnit.
    for (Actor::eComponent* component : unit->Components()) {
        if (!component || !component->description)
            continue;
        eSprite* sprite = Actor::eComponentGeneric::GetMaterialView(*component, unit, m_folder);
        if (!sprite)
            continue;
        const bool repairing = (component->flags & Actor::eComponent::FlagRepair) != 0;
        const uint32_t colour =
            ComponentColour(component->state, repairing, component->description->repairTime != 0);
        if (!colour)
            continue;
        // Fresh vertices first: the colour lives on them.
        sprite->RebuildVertices();
        sprite->SetColor(colour);
        context.DrawPictureAt(*sprite, {0, 0});
    }
}

// ---- human panel

ePanelHuman::eHumanInfo ePanelHuman::GetHumanInfo(eActor* unit)
{
    // The defaults are returned for no unit, a unit that is not human, one flagged dead or
    // finalized, and one without vitality.
    eHumanInfo info;
    if (!unit || !(unit->GetKind() & eEntity::KindHuman) || unit->eEntity::HasFlag(eEntity::FlagDead) ||
        unit->eEntity::HasFlag(eEntity::FlagFinalized))
        return info;
    const Actor::eVitalityExtender* vitality = Actor::eVitalityExtender::OfEntity(unit);
    if (!vitality)
        return info;
    info.dead = vitality->IsDead();
    info.name = GetEntityDisplayName(*unit);
    eBreedLooks looks;
    // An anonymous breed, or one without looks, leaves the description empty.
    if (GetBreedLooks(*unit, looks) && !looks.anonymous)
        info.description = Localised(("desc/human/" + looks.breedName).c_str());
    const float maximum = vitality->GetMaxHealth();
    // Health below zero counts as zero. The bar takes the fraction and the hint the whole percent,
    // cut off: 45 of 60 gives 0.75 and 75.
    info.health = std::max(0.0f, vitality->GetHealth()) / maximum;
    info.healthHint = Core::format(Localised("humanbar/health_hint")).Arg(int32_t(info.health * 100.0f)).str();
    // Energy is scaled by a fixed hundredth, not by a maximum: 80 fills 0.8 of the bar, and the
    // hint shows 80.
    info.energy = vitality->GetEnergy() * 0.01f;
    info.energyHint = Core::format(Localised("humanbar/energy_hint")).Arg(int32_t(vitality->GetEnergy())).str();
    return info;
}

void ePanelHuman::BuildChildren()
{
    // SetSizeMode has destroyed the old children, so these pointers must not survive into the new
    // layout.
    description = firstName = restOfName = nullptr;
    picture = nullptr;
    powerBar = healthBar = nullptr;
    iconButton = nullptr;
    // Made in every mode, though in medium mode the icon button shows the unit instead.
    picture = GUI::NewPictureDialog(this, "", {0, 0});
    const std::string folder = kHumanFolder;
    if (m_sizeMode == ModeLarge) {
        description = FarRightText(this, 104, 5);
        firstName = FarRightText(this, 104, 22);
        restOfName = FarRightText(this, 104, 34);
        ePictureDialog* meters = GUI::NewPictureDialog(this, folder + "meters", {100, 111});
        meters->SetSize(-1, -1);
        healthBar = MakeBar(meters, false, folder + "health_color", {88, 5}, {5, 5});
        powerBar = MakeBar(meters, false, folder + "power_color", {88, 5}, {5, 15});
        picture->SetColour(kTint);
    } else if (m_sizeMode == ModeMedium) {
        iconButton = PanelActor::CreateIconButton(this, m_cursor);
        m_main = iconButton;
    } else if (m_sizeMode == ModeSmall) {
        healthBar = MakeBar(this, true, folder + "health_color", {4, 19}, {26, 16});
        healthBar->SetHint("");
    }
    // Only medium mode has set m_main by now; large and small use the picture.
    if (!m_main)
        m_main = picture;
    Subscribe(kEventHealthChanged);
}

// With full false only the bars and their hints are redone; names and pictures wait for the next
// change of unit.
void ePanelHuman::Update(bool full)
{
    eActor* unit = GetActor();
    const eHumanInfo info = GetHumanInfo(unit);
    // Only the large mode has a description, and it creates both name widgets along with it, so
    // one test covers all three.
    if (full && description) {
        SetFittedText(*description, 104, info.description, Localised("humanbar/desc"));
        const size_t blank = info.name.find(' ');
        // Split at the first blank: "A B C" gives "A" and "B C". Without a blank the whole name
        // goes on the first line and the second stays empty.
        const std::string first = info.name.substr(0, blank);
        const std::string rest = blank == std::string::npos ? std::string() : info.name.substr(blank + 1);
        SetFittedText(*firstName, 104, first, Localised("humanbar/desc"));
        SetFittedText(*restOfName, 104, rest, Localised("humanbar/desc"));
    }
    if (full && picture) {
        std::string path;
        if (m_sizeMode == ModeLarge && unit) {
            eBreedLooks looks;
            GetBreedLooks(*unit, looks);
            // A breed without a portrait gets the skeleton picture, so the path is empty only when
            // there is no unit.
            path = looks.portrait.empty() ? std::string(kSkeletonPortrait) : looks.portrait;
        } else if (m_sizeMode == ModeSmall) {
            path = GetUnitIconPath(unit, IconSquad);
            picture->SetColour(GetUnitTint(unit) | 0xFF000000u);
        }
        if (m_sizeMode == ModeMedium && iconButton)
            iconButton->SetPicture(GetUnitIconPath(unit, IconUnit));
        else
            SetPictureOrNone(picture, path, !info.dead);
        if (m_sizeMode == ModeLarge) {
            // Doubled, the grey tint draws the portrait at its own brightness
            // and the hover tint a little brighter.
            SetModulateTwice(*picture, 0);
            // Sized after the portrait is loaded, as portraits may differ in size.
            picture->SetSize(-1, -1);
        }
    }
    if (healthBar) {
        SetBarValue(healthBar, info.health);
        if (m_sizeMode != ModeSmall)
            healthBar->SetHint(info.healthHint);
    }
    if (powerBar) {
        SetBarValue(powerBar, info.energy);
        powerBar->SetHint(info.energyHint);
    }
}

// The flag is ignored, so setting the same unit again redoes its texts and pictures too.
void ePanelHuman::OnActorChanged(bool)
{
    if (GetActor())
        Update(true);
    else if (picture)
        picture->RemoveAnimation(0);
}

void ePanelHuman::Refresh()
{
    if (IsShown() && GetActor())
        Update(false);
}

void ePanelHuman::OnEvent(eEventMessage& message)
{
    // The base comes first: on scene destruction it clears the unit, before anything below reads
    // it.
    ePanelActor::OnEvent(message);
    if (message.id != kEventHealthChanged || !IsShown())
        return;
    const eGameControl* control = eGameControl::Instance();
    // The message is not asked whose health changed; the panel reacts only while its unit is the
    // active entity. The refresh may have to wait for the next paint, as the event can arrive
    // inside the quant.
    if (control && GetActor() && control->GetActiveEntity() == GetActor())
        RefreshIfDueOutsideQuant();
}

void ePanelHuman::OnMouseEnter()
{
    ePanelActor::OnMouseEnter();
    // Only the large portrait lights up under the mouse; the small picture's colour is the unit
    // tint and must stay.
    if (m_sizeMode == ModeLarge && picture)
        picture->SetColour(kHoverTint);
}

void ePanelHuman::OnMouseLeave()
{
    ePanelActor::OnMouseLeave();
    if (m_sizeMode == ModeLarge && picture)
        picture->SetColour(kTint);
}

void ePanelHuman::GetHintText(std::string& text)
{
    eActor* unit = GetActor();
    // The smaller modes have no room for names, so the hint gives them, read afresh from the unit
    // on each request.
    if ((m_sizeMode == ModeMedium || m_sizeMode == ModeSmall) && unit && (unit->GetKind() & eEntity::KindHuman)) {
        const eHumanInfo info = GetHumanInfo(unit);
        text = info.name + "\n" + info.description;
        return;
    }
    ePanelActor::GetHintText(text);
}

// ---- vehicle panel

void ePanelVehicle::BuildChildren()
{
    structure = nullptr;
    fuel = nullptr;
    title = name = nullptr;
    for (eRow& row : rows)
        row = eRow();
    iconButton = nullptr;
    classButton = nullptr;
    if (m_sizeMode == ModeLarge) {
        structure = new eStructureView();
        structure->OnCreate();
        structure->SetParent(this);
        structure->SetSize(100, 140);
        title = FarRightText(this, 104, 5);
        name = FarRightText(this, 104, 17);
        for (int i = 0; i < kRows; ++i) {
            rows[i].text = FarRightText(this, 85, 37 + 15 * i);
            rows[i].text->SetSize(85, 20);
            // Puts the icon just left of its text: 205 - 85 - 16 = 104. Rows are 15 apart, so the
            // third, i = 2, lies at 37 + 30 = 67.
            rows[i].icon = GUI::NewPictureDialog(this, "", {Width() - 85 - 16, 37 + 15 * i});
        }
        fuel = eFuelView::Create(this, ModeLarge);
        fuel->SetPosition(100, 111);
        fuel->Show(true);
        // Only the large vehicle panel listens for health events; the smaller ones change through
        // SetActor and Refresh.
        Subscribe(ePanelHuman::kEventHealthChanged);
        m_main = structure;
    } else if (m_sizeMode == ModeMedium) {
        iconButton = PanelActor::CreateIconButton(this, m_cursor);
        m_main = iconButton;
    } else if (m_sizeMode == ModeSmall) {
        classButton = new ePictureStatebutton();
        classButton->OnCreate();
        classButton->SetParent(this);
        classButton->SetSize(37, 38);
        classButton->SetEnabled(false);
        fuel = eFuelView::Create(this, ModeSmall);
        fuel->SetPosition(26, 16);
        fuel->Show(true);
        m_main = classButton;
    }
}

void ePanelVehicle::OnActorChanged(bool)
{
    eActor* unit = GetActor();
    if (!unit)
        return;
    if (structure)
        structure->SetUnit(unit);
    if (m_sizeMode == ModeLarge) {
        VehicleDescription described(*unit);
        SetFittedText(*title, 104, described.classText, Localised("vehiclebar/desc"));
        SetFittedText(*name, 104, described.typeName, Localised("vehiclebar/desc"));
        // The pointers lead into the local description, which must outlive the loop. No bound is
        // checked there, so kRows must not be less than the number of entries.
        const std::pair<const char*, const std::string*> entries[] = {
            {"weapon_primary", &described.primaryWeapon}, {"weapon_secondary", &described.secondaryWeapon},
            {"armor", &described.armourText},             {"crew", &described.crewText},
            {"max_speed", &described.maxSpeed}};
        // Counts filled rows, not entries, so empty values leave no gap: without a secondary
        // weapon the armour moves up to row 1.
        int next = 0;
        for (const auto& [icon, value] : entries) {
            if (value->empty())
                continue;
            SetPictureOrNone(rows[next].icon, std::string(kDescIconFolder) + icon, true);
            rows[next].icon->SetSize(-1, -1);
            SetFittedText(*rows[next].text, 85, *value, Localised("vehiclebar/desc_item"));
            ++next;
        }
        // Clears the rows left over from a previous unit that had more to show, hints included.
        for (; next < kRows; ++next) {
            SetPictureOrNone(rows[next].icon, "", false);
            rows[next].text->SetText("");
            rows[next].text->SetHint("");
        }
    }
    if (fuel)
        fuel->ShowFor(unit);
    if (m_sizeMode == ModeMedium && iconButton)
        iconButton->SetPicture(GetUnitIconPath(unit, IconUnit));
    else if (m_sizeMode == ModeSmall && classButton) {
        classButton->SetPicture(GetUnitIconPath(unit, IconSquad));
        classButton->SetColour(GetUnitTint(unit));
    }
}

// Only the fuel needs this: the structure view reads the components whenever it paints, and the
// other texts change with the unit. Medium mode has no gauge, so nothing happens there.
void ePanelVehicle::Refresh()
{
    if (IsShown() && GetActor() && fuel)
        fuel->ShowFor(GetActor());
}

void ePanelVehicle::OnEvent(eEventMessage& message)
{
    ePanelActor::OnEvent(message);
    if (message.id != ePanelHuman::kEventHealthChanged || !IsShown())
        return;
    const eGameControl* control = eGameControl::Instance();
    // As in the human panel, only the active entity's panel reacts, and it refreshes outside the
    // quant.
    if (control && GetActor() && control->GetActiveEntity() == GetActor())
        RefreshIfDueOutsideQuant();
}

std::string ePanelVehicle::FuelHint(float current, float maximum)
{
    // The current value is cut to one decimal, not rounded, and the maximum to a whole number:
    // 12.57 of 80.9 gives "fuel:12.5(80)".
    return Core::format("fuel:%g(%d)").Arg(double(int(current * 10.0f)) * 0.1).Arg(int32_t(maximum)).str();
}

void ePanelVehicle::GetHintText(std::string& text)
{
    eActor* unit = GetActor();
    if ((m_sizeMode == ModeMedium || m_sizeMode == ModeSmall) && unit) {
        text = GetEntityTypeName(*unit) + "\n";
        float current = 0.0f, maximum = 0.0f;
        // A vehicle without a fuel reserve shows its type name alone.
        if (GetFuelReserve(unit, current, maximum))
            text += FuelHint(current, maximum);
        return;
    }
    ePanelActor::GetHintText(text);
}

namespace {

// Kept for the whole run, because the same record objects are given to the factory on registering
// and again on release. A new panel needs only a line here.
GUI::eDialogRecord g_panels[] = {
    {"panel_human", &Make<ePanelHuman>},
    {"panel_vehicle", &Make<ePanelVehicle>},
};

} // namespace

void RegisterUnitPanels()
{
    for (GUI::eDialogRecord& record : g_panels)
        GUI::RegisterDialog(record);
}

void ReleaseUnitPanels()
{
    for (GUI::eDialogRecord& record : g_panels)
        GUI::UnregisterDialog(record);
}

} // namespace GameControl
