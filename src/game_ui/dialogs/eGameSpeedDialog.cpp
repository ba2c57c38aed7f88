/*
 * Lets the player pick a game speed with a slider or numbered preset buttons while the game is
 * paused. SpeedAt and PositionOf convert between slider positions and speed factors, along
 * straight lines between neighbouring presets. Select marks the button of a matching preset and
 * can move the slider; Close with OK takes the speed from the slider's position. The pause is
 * taken in OnCreate and given back by Close or the destructor.
 */
#include "game_ui/dialogs/eGameSpeedDialog.h"

#include "core/eFormat.h"
#include "core/eQuantControl.h"
#include "data/eText.h"
#include "device/eKeyNames.h"
#include "game_ui/frontend/eFrameView.h"
#include "game_ui/frontend/eMenuWidgets.h"
#include "gui/eButton.h"
#include "gui/eDesktop.h"
#include "gui/eDialogEvents.h"
#include "gui/eDialogFactory.h"
#include "gui/eMenuSkinScope.h"
#include "gui/eScroller.h"
#include "gui/eSkinner.h"
#include "gui/eStaticText.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace GameControl {

namespace {

const std::vector<eSpeedPreset>& Steps()
{
    return SpeedPresets();
}

int StepCount()
{
    return int(Steps().size());
}

float Factor(int step)
{
    return Steps()[size_t(std::clamp(step, 0, StepCount() - 1))].scale;
}

eDialog* MakeDialog()
{
    auto* dialog = new eGameSpeedDialog();
    dialog->SetName("game_speed_dialog");
    return dialog;
}
GUI::eDialogRecord g_record{"game_speed_dialog", &MakeDialog};

} // namespace

eGameSpeedDialog::eGameSpeedDialog() : eDialogBox(false)
{
    // Five presets have four gaps, so at 20 units a step the range is 80.
    m_range = (StepCount() - 1) * kUnitsPerStep;
    m_rowWidth = float((StepCount() - 1) * kPixelsPerStep);
}

// A dialog destroyed without Close would otherwise leave its pause registered.
eGameSpeedDialog::~eGameSpeedDialog()
{
    ReleasePause();
}

GUI::eStaticSkinner* eGameSpeedDialog::GetStaticSkinner()
{
    return eDialogBox::GetStaticSkinner();
}

const GUI::eStyleValue& eGameSpeedDialog::GetValue(const eDialog* dialog, int key)
{
    // Static, because the function returns a reference to it.
    static const GUI::eStyleValue style = [] {
        GUI::eStyleValue value;
        value.text = "<f(arial)s(12)c(150 150 150)>";
        return value;
    }();
    if (key == 2)
        return style;
    return eDialogBox::GetValue(dialog, key);
}

// With factors 1.0 and 0.5 at steps 1 and 2, position 30 gives k = 1 and r = 10, so 0.75. The last
// position gives r = 0 and returns before step k + 1 is read.
float eGameSpeedDialog::SpeedAt(float position)
{
    const float last = float((StepCount() - 1) * kUnitsPerStep);
    const float p = std::clamp(position, 0.0f, last);
    const int k = std::min(int(p / kUnitsPerStep), StepCount() - 1);
    const float r = p - float(k * kUnitsPerStep);
    if (r <= 0.0f || k + 1 >= StepCount())
        return Factor(k);
    // From step k's factor at 20k on to step k + 1's at 20(k + 1).
    return Factor(k) + (Factor(k + 1) - Factor(k)) * r / float(kUnitsPerStep);
}

// The inverse of SpeedAt: 0.75 between the same two presets gives 20 + 20 * 0.5 = 30. The factors
// must fall from step to step, as the clamp's limits and the comparisons assume. Exact matches are
// sought first because the second loop's strict comparisons leave them out.
float eGameSpeedDialog::PositionOf(float speed)
{
    const float s = std::clamp(speed, Factor(StepCount() - 1), Factor(0));
    for (int k = 0; k < StepCount(); ++k)
        if (s == Factor(k))
            return float(k * kUnitsPerStep);
    for (int k = 0; k + 1 < StepCount(); ++k)
        if (s < Factor(k) && s > Factor(k + 1))
            return float(k * kUnitsPerStep) +
                   float(kUnitsPerStep) * (s - Factor(k)) / (Factor(k + 1) - Factor(k));
    return 0.0f;
}

void eGameSpeedDialog::OnCreate()
{
    GUI::eMenuSkinScope skin(true);
    eDialogBox::OnCreate();
    SetFlagBits(FlagOwnSkinner, true);
    SetFlagBits(FlagFrame, false);
    SetFillBackground(false);
    const int rowWidth = int(m_rowWidth);
    eFrameView* frame =
        eFrameView::NewWindow(this, {rowWidth + 110, 130}, Lang::GetText("quantspeeddialog/title"));
    frame->AttachDragBar();
    m_client = frame->ClientDialog();
    SetModal(true);
    eQuantControl& quant = eQuantControl::Instance();
    const float current = std::clamp(quant.GetTargetSpeed(), Factor(StepCount() - 1), Factor(0));
    const Point2i natural = GetNaturalSize();
    SetSize(natural.x, natural.y);
    SetPosition(kCentre, kCentre);

    m_slider = GUI::NewSlider(m_client, false);
    m_slider->SetPosition(30, 35);
    m_slider->SetLength(rowWidth + 50);
    m_slider->SetRange(0, m_range);
    m_slider->SetPage(10);
    m_slider->MapNotify(this, 3, CommandSlider);

    int x = kFirstButtonX;
    for (int step = 0; step < StepCount(); ++step) {
        const std::string number = std::to_string(step + 1);
        eTextbutton* button = GUI::NewTextButton(m_client, number, {0, 0});
        button->SetName("center");
        button->MapNotify(this, 3, CommandFirstStep + step);
        // Only the first button's half width is taken off, and the rest follow at a fixed
        // distance. Buttons of equal width are thus centred on kFirstButtonX + step *
        // kPixelsPerStep, the points OnCommand measures the slider against.
        if (step == 0)
            x -= button->Width() / 2;
        else
            x += kPixelsPerStep;
        button->SetPosition(x, m_slider->Y() + 15);
        const char* edge = step == 0 ? "slow" : step == StepCount() - 1 ? "fast" : nullptr;
        if (edge) {
            const std::string key = std::string("quantspeeddialog/") + edge;
            eStaticText* label = GUI::NewMenuText(m_client, Lang::GetText(key.c_str()), GUI::Placement::At({0, 0}));
            label->SetPosition(x, m_slider->Y() - 5 - label->Height());
        }
        const std::string keyName = (Core::format("KEY_%1%") % number).str();
        const int32_t code = Input::FindKeyName(keyName);
        // Step 0 looks for KEY_1. A step whose key name has no code is reached by its button
        // alone. The plain key and the CTRL one send the same command; OnCommand tells them apart
        // by the modifier.
        if (code > 0) {
            BindKey(int32_t(0x80000000u) | code, CommandFirstStep + step, this);
            BindKey(Input::ParseKeyNames("CTRL + " + keyName, nullptr), CommandFirstStep + step, this);
        }
        m_buttons.push_back(button);
    }
    eTextbutton* cancel = GUI::NewTextButton(m_client, Lang::GetText("button/cancel"), {0, 0});
    eTextbutton* ok = GUI::NewTextButton(m_client, Lang::GetText("button/ok"), {0, 0});
    ok->SetName("ok");
    SetupButton(ok, kCommandOk);
    SetupButton(cancel, kCommandCancel);
    const int pair = ok->Width() + 10 + cancel->Width();
    const int left = (m_client->Width() - pair) / 2;
    ok->SetPosition(left, m_client->Height() - ok->Height());
    cancel->SetPosition(left + ok->Width() + 10, m_client->Height() - cancel->Height());

    // Comes after the slider and the buttons are made, since Select changes both.
    Select(current, true);
    if (!m_paused) {
        quant.AddPause(this);
        m_paused = true;
    }
}

// The marked button is the disabled one. The comparison is exact, so a speed between presets
// leaves no button marked and m_marked at -1. moveSlider is false when the slider itself made the
// change.
void eGameSpeedDialog::Select(float speed, bool moveSlider)
{
    if (m_marked >= 0 && size_t(m_marked) < m_buttons.size())
        m_buttons[size_t(m_marked)]->SetEnabled(true);
    m_marked = -1;
    for (int step = 0; step < StepCount() && size_t(step) < m_buttons.size(); ++step)
        if (Factor(step) == speed) {
            m_buttons[size_t(step)]->SetEnabled(false);
            m_marked = step;
        }
    // The slider takes whole positions: 0.97, between 1.0 at step 1 and 0.5 at step 2, lies at
    // 21.2 and is set to 21, which SpeedAt reads as 0.975.
    if (moveSlider && m_slider)
        m_slider->SetValue(int32_t(std::lround(PositionOf(speed))));
}

void eGameSpeedDialog::OnCommand(const GUI::eCommandEvent& event)
{
    if (event.command == CommandSlider && m_slider) {
        const int position = m_slider->GetValue();
        // The position is turned into pixels along the button row, because the snap distance is
        // measured in pixels from each button's centre.
        const float pixel = float(position) * m_rowWidth / float(m_range) + float(kFirstButtonX);
        float speed = SpeedAt(float(position));
        for (int step = 0; step < StepCount(); ++step)
            if (std::fabs(pixel - float(kFirstButtonX + step * kPixelsPerStep)) <= float(kSnapPixels))
                speed = Factor(step);
        Select(speed, false);
        return;
    }
    if (event.command >= CommandFirstStep && event.command < CommandFirstStep + StepCount()) {
        // The slider must move first, because Close reads the speed from it. With CTRL held the
        // dialog stays open for another choice.
        Select(Factor(event.command - CommandFirstStep), true);
        if (!(GUI::GetKeyModifiers() & Input::kCtrl))
            Close(kCommandOk);
        return;
    }
    eDialogBox::OnCommand(event);
}

void eGameSpeedDialog::Close(int32_t code)
{
    // The slider is read before the base class closes the box. Codes other than OK leave the speed
    // alone.
    if (code == kCommandOk && m_slider) {
        eQuantControl& quant = eQuantControl::Instance();
        quant.SetSpeed(&quant, SpeedAt(float(m_slider->GetValue())), float(kEaseQuants));
    }
    ReleasePause();
    eDialogBox::Close(code);
}

// The flag pairs one RemovePause with one AddPause, so Close followed by the destructor gives the
// pause back once.
void eGameSpeedDialog::ReleasePause()
{
    if (m_paused) {
        eQuantControl::Instance().RemovePause(this);
        m_paused = false;
    }
}

void RegisterGameSpeedDialog()
{
    GUI::RegisterDialog(g_record);
}

void ReleaseGameSpeedDialog()
{
    GUI::UnregisterDialog(g_record);
}

} // namespace GameControl
