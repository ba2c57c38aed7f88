/*
 * Turns a definition name into a window of widgets whose contents are rebuilt on each request,
 * while the frame is made once in OnCreate. The show event settles visibility first and then calls
 * Fill, which clears the panel, looks the name up and builds a unit sheet or a squad text;
 * ShowSheet joins the same path with a description supplied by its caller. BuildSheet lays out
 * title, picture and pages, and ShowPage switches between the pages. The remembered page and the
 * preview target are shared by all instances until ReleaseUnitInfoDialog resets them.
 */
#include "game_ui/frontend/eUnitInfoDialog.h"

#include "core/eFormat.h"
#include "data/eText.h"
#include "entity/eEntityRaw.h"
#include "entity/extenders/ePreviewExtender.h"
#include "game_ui/frontend/eFrameView.h"
#include "game_ui/frontend/eMenuWidgets.h"
#include "game_ui/hud/eVehicleDescription.h"
#include "gui/eButton.h"
#include "gui/eDialogFactory.h"
#include "gui/eFXDialog.h"
#include "gui/eGUI.h"
#include "gui/eStaticText.h"
#include "platform/gfx/eGfxSurfaceCopy.h"
#include "render/eRenderDevice.h"
#include "render/ePipeline.h"
#include "render/eSurface.h"
#include "render/eTarget.h"
#include "render/sprites/eSprite.h"
#include "render/text/eTextWrap.h"
#include "units/actor/eActor.h"

#include <array>
#include <cmath>
#include <memory>

namespace MultiplayerGUI {

namespace {

// Exactly twice kPictureSize on both axes (640 / 320 = 384 / 192 = 2), so the box filter in
// DrawPreview averages whole 2 x 2 blocks. Change the two sizes together.
constexpr Point2i kPreviewTarget{640, 384};
constexpr Point2i kPictureSize{320, 192};
constexpr uint32_t kPictureKind = 145;
constexpr int kSplitterX = 172;
constexpr const char* kHorizontal = "/interface/skin/game/splitter/splitter_horizontal";
constexpr const char* kVertical = "/interface/skin/game/splitter/splitter_vertical";

// Kept outside the dialog because Clear destroys the pages; ShowPage writes it and BuildSheet
// reads it for the next unit.
bool g_informationPage = true;

// The small menu skin for the building, the one before it afterwards.
class eSmallSkin
{
public:
    eSmallSkin() { GUI::SelectSkin(m_was, "main_menu_skin_small"); }
    ~eSmallSkin() { GUI::RestoreSkin(m_was); }
    // Not copyable, since each copy would restore the skin once more when destroyed.
    eSmallSkin(const eSmallSkin&) = delete;
    eSmallSkin& operator=(const eSmallSkin&) = delete;

private:
    int m_was = 0;
};
// The shared preview target, made on first use and kept for the run.
std::unique_ptr<Render::eTargetRequest> g_previewTarget;

eDialog* MakeDialog()
{
    auto* dialog = new eUnitInfoDialog();
    dialog->SetName("mp_unit_info");
    return dialog;
}
GUI::eDialogRecord g_record{"mp_unit_info", &MakeDialog};

std::string Localised(const std::string& key)
{
    return Lang::GetText(key.c_str());
}

// Cuts towards zero and does not round: 79.9 gives "79". The value must fit an int.
std::string Truncated(float value)
{
    return std::to_string(int(value));
}

std::string Piercing(float value)
{
    return eUnitInfoDialog::PiercingText(value);
}

std::string OneDecimal(float value)
{
    return (Core::format("%.1f") % double(value)).str();
}

// A label of the text at the row; the next row starts 3 pixels above its bottom.
eStaticText* Row(eDialog* page, const std::string& text, int x, int& y)
{
    // y is both input and result: a label 20 pixels tall at 150 leaves 167. The height is read
    // back from the finished label, so the step follows the text as laid out.
    eStaticText* label = GUI::NewMenuText(page, text, GUI::Placement::At({x, y}));
    y = label->Y() + label->Height() - 3;
    return label;
}

// Callers give a length along the line and -1 across it: {width, -1} for a horizontal line, {-1,
// height} for a vertical one.
eDialog* Splitter(eDialog* page, const char* picture, const Point2i& at, const Point2i& size)
{
    eDialog* splitter = GUI::NewPictureDialog(page, picture, at);
    splitter->SetSize(size.x, size.y);
    return splitter;
}

// The unit's "info" preview, halved into the picture.
void DrawPreview(const eEntity& unit, eSprite& picture)
{
    // Without a device the picture keeps what it held, and the rest of the sheet is still built.
    if (!RenderDevice())
        return;
    if (!g_previewTarget)
        g_previewTarget = std::make_unique<Render::eTargetRequest>(kPreviewTarget, false);
    Render::eTarget* target = Render::TargetManager().GetTarget(*g_previewTarget);
    eSurface* into = picture.GetSurface();
    if (!target || !target->GetSurface() || !into)
        return;
    // The target is shared, so it may still hold the unit drawn before this one.
    target->Clear(0, 1.0f, 0);
    const eIntRect area = target->GetRect();
    Entity::RenderPreview(&unit, *target, area, eTag("info"), true);
    if (Render::HasFramePipeline())
        Render::GetFramePipeline().Activate(true);
    // Has to come after the drawing, as it reads the target's pixels.
    into->LoadFromSurface({0, 0, kPictureSize.x, kPictureSize.y}, *target->GetSurface(), area, Gfx::IMAGEFILTER_BOX);
}

} // namespace

// Stands outside the unnamed namespace because the header's "const struct eTechRows&" declares it
// in MultiplayerGUI; moved inside, it would be a different type. It holds a reference, so the
// description must outlive it.
struct eTechRows
{
    const GameControl::VehicleDescription& unit;
};

// The test is made on the truncated number, so 0.9 gives "-" while 85.7 gives "85".
std::string eUnitInfoDialog::PiercingText(float value)
{
    const int whole = int(value);
    return whole == 0 ? "-" : std::to_string(whole);
}

bool eUnitInfoDialog::InformationPageRemembered()
{
    return g_informationPage;
}

void eUnitInfoDialog::ResetRememberedPage()
{
    g_informationPage = true;
}

eUnitInfoDialog::eUnitInfoDialog() = default;

eUnitInfoDialog::~eUnitInfoDialog() = default;

// Builds the parts that last as long as the dialog. Only the panel's children change later, so
// whatever must survive Clear has to hang elsewhere.
void eUnitInfoDialog::OnCreate()
{
    eDialog::OnCreate();
    SetInputFlag(InputHitTest, false);
    SetInputFlag(InputSnapTarget, true);
    m_window = eFrameView::NewWindow(this, {kWidth, kUnitHeight}, "");
    const Point2i border = m_window->BorderSize();
    m_window->SetBorderSize({border.x + 10, border.y + 10});
    m_window->AttachDragBar();
    m_window->SetInputFlag(InputHitTest, false);
    if (ePicturebutton* close = m_window->CloseButton()) {
        close->Show(true);
        // The button's notification 3 reaches OnCommand as CommandClose, the same command the
        // scene event sends.
        close->MapNotify(this, 3, CommandClose);
    }
    m_panel = m_window->ClientDialog();
    // A child of the window and not of the panel, so that Clear can hide it for reuse instead of
    // destroying it. BuildSheet shows it when a title needs two lines.
    m_classLabel = GUI::NewMenuText(m_window, "", GUI::Placement::At({0, 17}));
    m_classLabel->SetSkinner(m_window->Skinner());
    m_classLabel->Show(false);
    const Point2i natural = GetNaturalSize();
    SetSize(natural.x, natural.y);
    Show(false);
    Subscribe(kEventSceneGone);
    Subscribe(kEventShow);
}

void eUnitInfoDialog::OnEvent(eEventMessage& message)
{
    eDialog::OnEvent(message);
    switch (message.id) {
    case kEventSceneGone: SendCommand(CommandClose, this); break;
    case kEventShow: {
        const char* name = eEventMessage::ToPointer<const char>(message.a);
        // Must run before Fill, which clears m_shown. The null test comes first because a string
        // cannot be compared with a null pointer. For a repeated name the dialog is hidden, Fill
        // then leaves m_shown empty, and a third event with that name shows it again.
        Show(name && m_shown != name);
        Fill(name);
        break;
    }
    default: break;
    }
}

void eUnitInfoDialog::OnCommand(const GUI::eCommandEvent& event)
{
    switch (event.command) {
    case CommandClose:
        Show(false);
        // Filling with null only empties the dialog; m_shown is cleared too, so the next event for
        // the same name opens the window instead of toggling it off.
        Fill(nullptr);
        return;
    case CommandInfo: ShowPage(true); return;
    case CommandTech: ShowPage(false); return;
    default: eDialog::OnCommand(event); return;
    }
}

// Each button is visible only while the other page is open. Any of the four widgets may be null,
// as for a squad or a unit without technical data, but the choice is remembered all the same.
void eUnitInfoDialog::ShowPage(bool information)
{
    g_informationPage = information;
    if (m_infoPage)
        m_infoPage->Show(information);
    if (m_techPage)
        m_techPage->Show(!information);
    if (m_infoButton)
        m_infoButton->Show(!information);
    if (m_techButton)
        m_techButton->Show(information);
}

// The pages and buttons are children of the panel and go with it, so their pointers are nulled at
// once; ShowPage relies on that. The window, the class label and the picture stay.
void eUnitInfoDialog::Clear()
{
    m_shown.clear();
    if (m_panel)
        m_panel->DestroyChildren();
    m_infoPage = m_techPage = nullptr;
    m_infoButton = m_techButton = nullptr;
    if (m_classLabel)
        m_classLabel->Show(false);
}

// Rebuilds the contents for the name, or leaves them empty when the dialog is hidden or the name
// is null, so callers set visibility first. The name must not point into m_shown, because Clear
// empties that before the name is copied.
void eUnitInfoDialog::Fill(const char* name)
{
    // Declared first, so the skin covers every widget built below and is restored on each return.
    eSmallSkin skin;
    Clear();
    if (!IsVisible() || !name || !m_panel)
        return;
    m_shown = name;
    eEntity* raw = Entity::FindRawEntity(m_shown);
    // The kind bit is what permits the cast to eActor. A name without an entity takes the squad
    // branch, like an entity that is no actor.
    if (raw && (raw->GetKind() & eEntity::KindActor)) {
        m_panel->SetSize(kWidth, kUnitHeight);
        BuildUnit(static_cast<eActor&>(*raw), m_shown);
    } else {
        m_panel->SetSize(kWidth, kSquadHeight);
        BuildSquad(m_shown);
    }
    // The panel's height has just changed between 560 and 240, so the dialog is fitted to its
    // contents again.
    const Point2i natural = GetNaturalSize();
    SetSize(natural.x, natural.y);
}

// Unlike Fill it neither tests nor changes visibility, so a hidden dialog is filled and stays
// hidden. Clear runs before the name is used: pass a copy and not the reference from ShownName.
void eUnitInfoDialog::ShowSheet(const std::string& name, const GameControl::VehicleDescription& description)
{
    eSmallSkin skin;
    Clear();
    if (!m_panel)
        return;
    m_shown = name;
    m_panel->SetSize(kWidth, kUnitHeight);
    BuildSheet(name, description);
    const Point2i natural = GetNaturalSize();
    SetSize(natural.x, natural.y);
}

void eUnitInfoDialog::BuildSquad(const std::string& name)
{
    m_window->SetTitle(Localised("desc/squad/" + name));
    // Created empty first, because the text is wrapped with the style read from the label's own
    // skin.
    eStaticText* label = GUI::NewMenuText(m_panel, "", GUI::Placement::At({0, 0}));
    label->SetText(Text::WrapLines(Localised("info/squad/" + name), label->GetSkinText(2).c_str(), m_panel->Width(), 0, false));
    label->SetSize(m_panel->Width(), m_panel->Height());
}

void eUnitInfoDialog::BuildUnit(eActor& unit, const std::string& name)
{
    // One sprite serves all units shown by this dialog; only its pixels are redrawn.
    if (!m_picture) {
        m_picture = eRefPtr<eSprite>::Adopt(new eSprite());
        m_picture->CreateSurface(kPictureSize, kPictureKind, eSprite::FlagPixelExact);
    }
    DrawPreview(unit, *m_picture);
    BuildSheet(name, GameControl::VehicleDescription(unit));
}

void eUnitInfoDialog::BuildSheet(const std::string& name, const GameControl::VehicleDescription& description)
{
    // Needed when ShowSheet comes before any unit was built; after BuildUnit the sprite exists
    // already.
    if (!m_picture) {
        m_picture = eRefPtr<eSprite>::Adopt(new eSprite());
        m_picture->CreateSurface(kPictureSize, kPictureKind, eSprite::FlagPixelExact);
    }

    const std::string title = description.classText.empty()
                                  ? description.typeName
                                  : (Core::format("%1% %2%") % description.classText % description.typeName).str();
    eStaticText* titleLabel = m_window->TitleLabel();
    const int titleWidth = titleLabel ? titleLabel->MeasureText(title).x : 0;
    // The panel is 380 wide, so a title of up to 360 pixels stays on one line at 27. At 361 it is
    // split, with the class at 17 and the type name at 39. Without a title label the width counts
    // as 0 and the single line is taken.
    if (titleWidth > m_panel->Width() - 20) {
        m_window->SetTitle(description.typeName);
        if (titleLabel)
            titleLabel->SetPosition(kCentre, 39);
        m_classLabel->SetText((Core::format("<s(21)>%1%") % description.classText).str());
        m_classLabel->SetSize(-1, -1);
        m_classLabel->SetPosition(kCentre, 17);
        m_classLabel->Show(true);
    } else {
        // The frame outlives each sheet, so the position is set here as well; otherwise a title
        // after a split one would stay at 39.
        m_window->SetTitle(title);
        if (titleLabel)
            titleLabel->SetPosition(kCentre, 27);
    }

    ePictureDialog* preview = GUI::NewPictureDialog(m_panel, "", {50, 10});
    preview->AddAnimation(0, m_picture.Get());
    preview->SetAnimation(0);
    preview->SetSize(kPictureSize.x, kPictureSize.y);

    // The picture spans 10 to 202, so speed and crew lie over its lower part. An empty text takes
    // no row, and crew then moves up to 150.
    int row = 150;
    if (!description.maxSpeed.empty())
        Row(m_panel, (Core::format(Localised("mp/unit_info/speed")) % description.maxSpeed).str(), 0, row);
    if (!description.crewText.empty())
        Row(m_panel, (Core::format(Localised("mp/unit_info/crew")) % description.crewText).str(), 0, row);

    // 10 + 192 = 202; both pages start here.
    const int top = preview->Y() + preview->Height();
    m_infoPage = GUI::NewDialog(m_panel, {m_panel->Width(), m_panel->Height() - kPictureSize.y}, {0, top});
    eStaticText* text = GUI::NewMenuText(m_infoPage, "", GUI::Placement::At({0, 0}));
    text->SetText(Text::WrapLines(Localised("info/entity/" + name), text->GetSkinText(2).c_str(), m_infoPage->Width(), 0, false));
    text->SetSize(m_infoPage->Width(), m_infoPage->Height());

    // Nothing technical to show: the information page opens whatever was remembered, without
    // buttons, and g_informationPage is left as it was for the next unit.
    if (description.flags == 0 && description.machineGuns.empty()) {
        m_infoPage->Show(true);
        return;
    }
    m_techPage = GUI::NewDialog(m_panel, {m_infoPage->Width(), m_infoPage->Height()}, {0, top});
    BuildTechnical(eTechRows{description});
    // Both buttons are placed in the same corner, which works because ShowPage leaves one of them
    // visible.
    m_infoButton = GUI::NewTextButton(m_panel, Localised("mp/unit_info/btn_info"), {kFarEdge, kFarEdge});
    m_infoButton->MapNotify(this, 3, CommandInfo);
    m_techButton = GUI::NewTextButton(m_panel, Localised("mp/unit_info/btn_tech"), {kFarEdge, kFarEdge});
    m_techButton->MapNotify(this, 3, CommandTech);
    // Comes last, since ShowPage skips widgets that do not exist yet.
    ShowPage(g_informationPage);
}

// Runs a cursor, y, down the technical page; each block is added only if the description has its
// data, and the next one starts where it ended. m_techPage must exist.
void eUnitInfoDialog::BuildTechnical(const eTechRows& rows)
{
    using Flag = GameControl::VehicleDescription;
    const GameControl::VehicleDescription& unit = rows.unit;
    eDialog* page = m_techPage;
    const int width = page->Width();
    int y = 0;
    // Draws a line one pixel below the cursor and the text at the cursor. y is captured by
    // reference, so every call moves the cursor of the whole page.
    const auto row = [&](const std::string& text, bool centred) {
        Splitter(page, kHorizontal, {0, y + 1}, {width, -1});
        eStaticText* label = Row(page, text, 0, y);
        if (centred)
            label->SetPosition(kCentre, label->Y());
        return label;
    };
    // Reads values[0] to values[3], so shorter arrays are not allowed; show turns each value into
    // text. The localised text is the format string and has to take four arguments.
    const auto four = [](const std::string& key, const auto& values, auto show) {
        return (Core::format(Localised(key)) % show(values[0]) % show(values[1]) % show(values[2]) % show(values[3])).str();
    };
    // The angles are passed on as text, so they need a formatter that changes nothing.
    const auto same = [](const std::string& text) { return text; };

    const bool armour = unit.flags & (Flag::FlagBodyArmour | Flag::FlagTurretArmour);
    const bool angles = unit.flags & (Flag::FlagBodyAngles | Flag::FlagTurretAngles);
    // Taken before the rows, so the vertical line can be sized once their total height is known.
    const int blockTop = y;
    if (armour) {
        row(Localised("mp/unit_info/armor"), false);
        if (unit.flags & Flag::FlagBodyArmour)
            row(four("mp/unit_info/armor/body", unit.bodyArmour, Truncated), false);
        if (unit.flags & Flag::FlagTurretArmour)
            row(four("mp/unit_info/armor/turret", unit.turretArmour, Truncated), false);
    }
    if (angles) {
        row(Localised("mp/unit_info/armor_angle"), false);
        if (unit.flags & Flag::FlagBodyAngles)
            row(four("mp/unit_info/armor/body", unit.bodyAngles, same), false);
        if (unit.flags & Flag::FlagTurretAngles)
            row(four("mp/unit_info/armor/turret", unit.turretAngles, same), false);
    }
    // Closes the table. With three rows of 20 pixel labels y is 51 here, so the vertical line is
    // 51 tall.
    if (armour || angles) {
        Splitter(page, kHorizontal, {0, y + 1}, {width, -1});
        Splitter(page, kVertical, {kSplitterX, blockTop}, {-1, y - blockTop});
        if (angles) {
            y += 3;
            Row(page, Localised("mp/unit_info/armor_angle_desc"), 0, y);
        }
        y += 13;
    }
    if (unit.flags & Flag::FlagPenetration) {
        row((Core::format(Localised("mp/unit_info/gun")) % unit.primaryWeapon).str(), true);
        // Taken below the gun's name, so the vertical line divides just the range and piercing
        // rows; the recharge row is added after it and stays whole.
        const int gunTop = y;
        // Range and value are stored in pairs, while four wants one array per row.
        std::array<float, 4> ranges{}, piercing{};
        for (size_t i = 0; i < 4; ++i) {
            ranges[i] = unit.penetration[i].range;
            piercing[i] = unit.penetration[i].value;
        }
        row(four("mp/unit_info/gun/range", ranges, Truncated), false);
        row(four("mp/unit_info/gun/piercing", piercing, Piercing), false);
        Splitter(page, kVertical, {kSplitterX, gunTop}, {-1, y - gunTop});
        row((Core::format(Localised("mp/unit_info/gun/recharge_time")) % OneDecimal(unit.rechargeTime)).str(), false);
        y += 10;
    }
    // A single gun gets one line with its weapon; several get a heading and a row each with type
    // and weapon. With none, nothing is added.
    if (unit.machineGuns.size() == 1) {
        row((Core::format(Localised("mp/unit_info/mgun")) % unit.machineGuns.front().weapon).str(), false);
    } else if (unit.machineGuns.size() > 1) {
        row(Localised("mp/unit_info/mguns"), true);
        const int gunsTop = y;
        for (const auto& gun : unit.machineGuns)
            row((Core::format(Localised("mp/unit_info/mguns/text")) % gun.type % gun.weapon).str(), false);
        Splitter(page, kVertical, {kSplitterX, gunsTop}, {-1, y - gunsTop});
    }
}

void RegisterUnitInfoDialog()
{
    GUI::RegisterDialog(g_record);
}

void ReleaseUnitInfoDialog()
{
    // Frees the target here and not at static destruction; after a new registration DrawPreview
    // makes it again.
    GUI::UnregisterDialog(g_record);
    g_previewTarget.reset();
    g_informationPage = true;
}

} // namespace MultiplayerGUI
