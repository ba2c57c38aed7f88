/*
 * Shows spoken lines as a stack of fading plates that grows upward from the bottom of the screen.
 * ShowTalkSubtitle builds a message and hands it to the "talks" container, which is found or
 * created on demand. The container turns the message into a line, moves the older lines up, and
 * then ages them from a timer until none is left and it hides itself. LayoutTalkLine does the
 * geometry of one line and is also installed as the layout for tips.
 */
#include "game_ui/dialogs/eTalkDialogs.h"

#include "ai/humans/eHuman.h"
#include "core/eEventMessage.h"
#include "core/eFormat.h"
#include "core/eQuantControl.h"
#include "core/eRGBAColor.h"
#include "game_ui/frontend/eMenuWidgets.h"
#include "game_ui/hud/eEntityTexts.h"
#include "gui/eDesktop.h"
#include "gui/eDialogFactory.h"
#include "gui/eGUI.h"
#include "gui/eSkinner.h"
#include "gui/eStaticText.h"
#include "render/sprites/eSprite.h"
#include "render/text/eTextWrap.h"
#include "scene/dialogs/eTipDialog.h"
#include "scene/eScenePlayers.h"
#include "units/actor/eActor.h"

#include <algorithm>
#include <sstream>

namespace GameControl {

namespace {

constexpr uint32_t kPlate = 0x3C000000u;
// Has no alpha of its own; MakeLine adds it through WithAlpha.
constexpr uint32_t kFlash = 0x00FAFAFAu;
constexpr int32_t kEventDisplayMode = 103;
constexpr int32_t kEventShutter = 116;
constexpr int32_t kEventSceneGoing = 1013;
constexpr int kTalkStyle = 4;
constexpr uint32_t kOutline = 0x100;

int32_t Now()
{
    return eQuantControl::Instance().GetGameTime();
}

// The plate's alpha byte replaced.
uint32_t WithAlpha(uint32_t colour, int alpha)
{
    return (colour & 0x00FFFFFFu) | (uint32_t(std::clamp(alpha, 0, 255)) << 24);
}

void MouseTransparent(eDialog& dialog)
{
    dialog.SetInputFlag(eDialog::InputHitTest, false);
}

eDialog* MakeTalks()
{
    auto* dialog = new eTalksDialog();
    dialog->SetName("talks");
    return dialog;
}
GUI::eDialogRecord g_talksRecord{"talks", &MakeTalks};

} // namespace

// Builds the contents of one line: plate, optional portrait at the left, text column beside it.
// The line's width is an input and must be set beforehand, because the text is wrapped to it; the
// height is a result. Existing children are destroyed first, so a line can be laid out again.
void LayoutTalkLine(ePictureDialog& line, eDialog& skin, const std::string& text, const std::string& name,
                    const std::string& portrait)
{
    const int width = line.Width();
    MouseTransparent(line);
    line.SetViewerFlag(GUI::eFXViewer::ViewerStretch, true);
    line.SetColour(kPlate);
    eSprite* plate = CreateSolidSprite();
    line.AddAnimation(0, plate);
    line.SetAnimation(0);
    plate->Release();
    line.DestroyChildren();

    int x0 = 10;
    int bottom = 0;
    ePictureDialog* picture = nullptr;
    if (!portrait.empty()) {
        picture = GUI::NewPictureDialog(&line, portrait, {10, 10});
        const Point2i natural = picture->GetNaturalSize();
        picture->SetSize(natural.x / 2, natural.y / 2);
        picture->SetViewerFlag(GUI::eFXViewer::ViewerStretch, true);
        MouseTransparent(*picture);
        // The text starts 10 pixels right of the portrait. A picture 128 wide is shown at 64, so
        // x0 becomes 84; without a portrait it stays 10.
        x0 = 10 + picture->Width() + 10;
        bottom = picture->Y() + picture->Height();
    }
    eDialog* column = GUI::NewDialog(&line, {0, 0}, {x0, 10});
    const std::string style = skin.GetSkinText(2);
    // Keeps 15 pixels free at the right; the lower limit of 1 guards against a line narrower than
    // its portrait and margins.
    const std::string wrapped = Text::WrapLines(text, style.c_str(), std::max(width - x0 - 15, 1), 0, false);
    std::vector<std::string> rows;
    // The name gets a row of its own above the text and is not part of the wrapping.
    if (!name.empty())
        rows.push_back(name + ":");
    std::stringstream split(wrapped);
    for (std::string row; std::getline(split, row, '\n');)
        rows.push_back(row);
    int y = 0;
    for (const std::string& row : rows) {
        eStaticText* label = GUI::NewMenuText(column, row, GUI::Placement::At({0, y}));
        MouseTransparent(*label);
        label->SetSkinner(&skin);
        const Point2i natural = label->GetNaturalSize();
        label->SetSize(natural.x + 5, natural.y + 5);
        // Labels are 5 pixels larger than their text, but the next row starts at the natural
        // height: a row 20 high gets a label of 25, and the next one begins at 20.
        y = label->Y() + label->Height() - 5;
    }
    const Point2i natural = column->GetNaturalSize();
    column->SetSize(natural.x, natural.y);
    MouseTransparent(*column);
    bottom = std::max(bottom, column->Height());
    // The taller of portrait and text sets the height. A portrait shown 64 high ends at 74, so the
    // line is 84 high, the portrait stays at 10, and a text column of 40 is centred at 22.
    line.SetSize(width, bottom + 10);
    if (picture)
        picture->SetPosition(picture->X(), (line.Height() - picture->Height()) / 2);
    column->SetPosition(x0, (line.Height() - column->Height()) / 2);
}

// ---- one line

// Both the lines and their container read the talk style as key 4.
static GUI::eStaticSkinner* TalkSkinner()
{
    // Built on the first call and shared by the lines and the container.
    static GUI::eStaticSkinner skinner([](GUI::eStaticSkinner& s) {
        eDialog::InitSkinKeys(s);
        s.AddTextStyleKey(kTalkStyle, "talk/text_style");
    });
    return &skinner;
}

GUI::eStaticSkinner* eTalkDialog::GetStaticSkinner()
{
    return TalkSkinner();
}

const GUI::eStyleValue& eTalkDialog::GetValue(const eDialog* dialog, int key)
{
    // The rows ask for their text style: the talk style.
    if (key == 2)
        return GetStaticSkinValue(kTalkStyle);
    if (!dialog || dialog == this)
        return GetStaticSkinValue(key);
    return const_cast<eDialog*>(dialog)->GetStaticSkinValue(key);
}

void eTalkDialog::OnCreate()
{
    highlighted = false;
    ePictureDialog::OnCreate();
    SetFlagBits(FlagOwnSkinner, true);
}

// Switches the outline and, when turned on, restores the plate's starting alpha. The fade counter
// is left alone, so a line that was already fading continues from its old level once the mouse has
// left.
void eTalkDialog::SetHighlight(bool on)
{
    highlighted = on;
    SetFlagBits(kOutline, on);
    if (on)
        SetColour(WithAlpha(Colour(), kFadeStart));
    MarkDirty();
}

// Advances one line by one tick and returns true when it should be removed. The flash darkens
// first, whatever the deadline says; the alpha starts to drop only after the deadline and while
// keep is false.
bool eTalkDialog::FadeStep(bool keep)
{
    uint32_t colour = Colour();
    if ((colour >> 16 & 0xFF) != 0) {
        // The plate is grey, so red stands for all three channels. Starting at 250 and losing 50 a
        // tick, it is black after five ticks.
        const uint32_t c = uint32_t(std::max(int(colour >> 16 & 0xFF) - 50, 0));
        colour = (colour & 0xFF000000u) | c << 16 | c << 8 | c;
        SetColour(colour);
        MarkDirty();
    }
    if (Now() < deadline || keep)
        return false;
    // True comes one tick after the counter has reached 0, so the fully transparent state is set
    // before the line goes.
    if (fade < 1)
        return true;
    fade = std::max(fade - 2, 0);
    SetColour(WithAlpha(colour, fade));
    MarkDirty();
    return false;
}

// ---- the container

eTalksDialog::~eTalksDialog() = default;

GUI::eStaticSkinner* eTalksDialog::GetStaticSkinner()
{
    return TalkSkinner();
}

void eTalksDialog::OnCreate()
{
    eDialog::OnCreate();
    const eDialog* desktop = Parent();
    const int width = desktop ? desktop->Width() : 1024;
    const int height = desktop ? desktop->Height() : 768;
    // On a 1024 x 768 parent this gives a width of 419 at (357, 658). The height stays 0 because
    // lines are placed upward from the container's bottom edge, at negative y.
    SetSize(std::max(width - 605, 1), 0);
    SetPosition(357, height - 110);
    MouseTransparent(*this);
    Subscribe(kEventSceneGoing);
    Subscribe(kEventDisplayMode);
    Subscribe(kEventShutter);
    SetTimer(kStepTimer, 1);
    SetName("talks");
}

void eTalksDialog::OnEvent(eEventMessage& message)
{
    if ((message.id == kEventShutter && message.a != 0) || message.id == kEventDisplayMode ||
        message.id == kEventSceneGoing) {
        // The container goes together with its lines and history; the next subtitle creates a new
        // one. The base is not called after the destruction.
        Destroy();
        return;
    }
    eDialog::OnEvent(message);
}

void eTalksDialog::OnVisibleChanged()
{
    eDialog::OnVisibleChanged();
    // Visibility controls the ticking: Show(false) at the end of Step stops the timer, and
    // Show(true) in Flush starts it again.
    if (IsVisible())
        SetTimer(kStepTimer, 1);
    else
        KillTimer(kStepTimer);
}

void eTalksDialog::OnTimer(int id)
{
    if (id == kStepTimer) {
        Step();
        return;
    }
    eDialog::OnTimer(id);
}

int32_t eTalksDialog::Duration(const std::string& text)
{
    int words = 0;
    std::istringstream split(text);
    for (std::string word; split >> word;)
        ++words;
    // Three seconds plus 0.3 for each word separated by white space, rounded to milliseconds: ten
    // words give 6000, an empty text 3000.
    return int32_t((3.0 + 0.3 * words) * 1000.0 + 0.5);
}

void eTalksDialog::Add(const eTalkMessage& message)
{
    m_pending.push_back(message);
    Flush();
}

// Turns the waiting messages into lines in their order of arrival, records them in the history and
// makes the container visible, which restarts the ticks if it was hidden.
void eTalksDialog::Flush()
{
    for (const eTalkMessage& message : m_pending) {
        m_history.push_back(message);
        MakeLine(message);
    }
    m_pending.clear();
    Show(true);
}

void eTalksDialog::MakeLine(const eTalkMessage& message)
{
    int was = 0;
    // The skin is switched for the whole construction and put back at the end, so an early return
    // added in between would have to restore it too.
    GUI::SelectSkin(was, "main_menu_skin");
    auto* line = new eTalkDialog();
    // The width must be in place before LayoutTalkLine wraps the text to it.
    line->SetSize(Width(), Height());
    AddChild(line);
    line->OnCreate();
    LayoutTalkLine(*line, *line, message.text, message.name, message.portrait);
    line->fade = eTalkDialog::kFadeStart;
    line->deadline = Now() + Duration(message.text);
    int32_t latest = line->deadline;
    for (eDialog* child : Children())
        if (auto* other = dynamic_cast<eTalkDialog*>(child))
            latest = std::max(latest, other->deadline);
    // A new line never expires before an older one. With an older deadline at 20000, a one-word
    // line added at 12000 would end at 15300 and is extended to 20000.
    line->deadline = latest;
    // Has to follow the layout, which sets the plain plate colour; this starts the flash.
    line->SetColour(WithAlpha(kFlash, eTalkDialog::kFadeStart));
    // Older lines move up by the new line's height and a gap of 5, so the new height must be final
    // here.
    for (eDialog* child : Children())
        if (child != line)
            child->SetPosition(child->X(), child->Y() - (line->Height() + 5));
    line->SetPosition(0, Height() - line->Height());
    GUI::RestoreSkin(was);
}

void eTalksDialog::Step()
{
    // The line under the mouse (the last one in child order) holds.
    const Point2i mouse = ToLocal(GUI::GetMousePosition());
    eTalkDialog* hovered = nullptr;
    for (eDialog* child : Children())
        if (auto* line = dynamic_cast<eTalkDialog*>(child))
            if (mouse.x >= line->X() && mouse.x < line->X() + line->Width() && mouse.y >= line->Y() &&
                mouse.y < line->Y() + line->Height())
                hovered = line;
    // Only talk lines are ever stored in m_hovered, so the static cast holds. The result may be
    // null, as the test below allows.
    auto* previous = static_cast<eTalkDialog*>(m_hovered.Get());
    if (previous != hovered) {
        if (previous)
            previous->SetHighlight(false);
        if (hovered)
            hovered->SetHighlight(true);
        m_hovered = hovered;
    }
    // Newest first: the lines kept fade; one to go takes every older line
    // along, and so does a line past the number kept.
    std::vector<eTalkDialog*> lines;
    for (eDialog* child : Children())
        if (auto* line = dynamic_cast<eTalkDialog*>(child); line && !line->HasFlag(FlagDestroyPending))
            lines.push_back(line);
    bool going = false;
    int kept = 0;
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        eTalkDialog* line = *it;
        if (!going && kept < m_kept) {
            ++kept;
            // Hovering over one line holds back the expiry of all kept lines, not just that one;
            // their flash still darkens.
            going = line->FadeStep(hovered != nullptr);
        } else {
            going = true;
        }
        if (going) {
            // Cleared so that the next tick does not switch off the highlight on a line that is
            // going away.
            if (m_hovered.Get() == line)
                m_hovered = nullptr;
            line->Destroy();
        }
    }
    bool left = false;
    for (eDialog* child : Children())
        left = left || (dynamic_cast<eTalkDialog*>(child) && !child->HasFlag(FlagDestroyPending));
    if (left) {
        // The timer is armed again on each tick while a line remains; otherwise hiding the
        // container stops it.
        SetTimer(kStepTimer, kStepMs);
        return;
    }
    Show(false);
}

void ShowTalkSubtitle(const eEntity* speaker, const std::string& text)
{
    eTalkMessage message;
    message.text = text;
    // Without a speaker, or with one that is not human, the message keeps an empty name and
    // portrait and shows as text alone.
    if (speaker && (speaker->GetKind() & eEntity::KindHuman)) {
        const eHuman& human = static_cast<const eHuman&>(*speaker);
        const int relation = Scene::GetPlayerEntityRelation(Scene::GetUserPlayer(), eActor::Cast(speaker), false);
        // Relation 1 to the user's player gives a light red name, any other relation a green one.
        // The colour travels as a tag inside the name.
        const uint32_t colour = relation == 1 ? 0xFFFF8080u : 0xFF00FF00u;
        message.name = (Core::format("<c(%1%)>%2%") % ColorToText(eRGBAColor::FromWord(colour)) %
                        GetEntityDisplayName(human))
                           .str();
        message.portrait = human.GetPortraitPath();
    }
    eDialog* talks = nullptr;
    if (GUI::HasDesktop())
        talks = GUI::GetDesktop()->FindDialog("talks");
    // An existing container is reused, so that consecutive lines stack; a new one can be made only
    // while the "talks" record is registered.
    if (!talks)
        talks = GUI::CreateTopDialog("talks");
    if (auto* container = dynamic_cast<eTalksDialog*>(talks))
        container->Add(message);
}

void RegisterTalkDialogs()
{
    GUI::RegisterDialog(g_talksRecord);
    Scene::SetTipLayout(&LayoutTalkLine);
}

void ReleaseTalkDialogs()
{
    // The layout hook is cleared only if it is still this one, so a replacement installed by
    // someone else survives.
    if (Scene::GetTipLayout() == &LayoutTalkLine)
        Scene::SetTipLayout(nullptr);
    GUI::UnregisterDialog(g_talksRecord);
}

} // namespace GameControl
