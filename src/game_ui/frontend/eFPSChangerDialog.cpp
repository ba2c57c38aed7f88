/*
 * Holds the quant and render tasks at one fixed period while the dialog is alive, and makes shade
 * boxes. OnCreate saves both periods and applies the default rate, SetRate turns a rate into a
 * period for both tasks, and Restore puts the saved values back. The override object doubles as
 * the state: while it is null, SetRate does nothing and Rate gives 0.
 */
#include "game_ui/frontend/eFPSChangerDialog.h"

#include "core/eEngineThreads.h"
#include "data/eDDABinders.h"
#include "gui/eDialogFactory.h"
#include "gui/eFXDialog.h"
#include "render/sprites/eSprite.h"

#include <algorithm>
#include <cmath>

namespace GUI {

namespace {

constexpr uint32_t kShadeColour = 0x80000000u;

eDialog* CreateFPSChanger()
{
    return new eFPSChangerDialog();
}
eDialogRecord g_fpsChangerRecord{"fps_changer", &CreateFPSChanger};

// Only a real change goes through, and the task hears of it.
void ApplyPeriod(Core::eThread* task, int period)
{
    if (task && task->GetPeriod() != period)
        task->SetPeriod(period);
}

} // namespace

eFPSChangerDialog::eFPSChangerDialog()
{
    SetName("fps_changer");
}

eFPSChangerDialog::~eFPSChangerDialog()
{
    Restore();
}

void eFPSChangerDialog::OnCreate()
{
    eDialog::OnCreate();
    // A second OnCreate would otherwise save the forced periods as if they were the original ones.
    if (m_override)
        return;
    m_override = std::make_unique<eOverride>();
    Core::SetFixedRate(true);
    const Core::eQuantThread* quant = Core::GetQuantThread();
    const Core::eRenderThread* render = Core::GetRenderThread();
    // With no task to ask, 1 is remembered; it is applied only if a task exists by the time of
    // Restore.
    m_override->savedQuantPeriod = quant ? quant->GetPeriod() : 1;
    m_override->savedRenderPeriod = render ? render->GetPeriod() : 1;
    SetRate(kDefaultRate);
}

void eFPSChangerDialog::SetRate(float framesPerSecond)
{
    if (!m_override)
        return;
    // 1000 / r is the period: a rate of 0 would divide by zero, and one
    // above 1000 would give a period of 0. A NaN is no rate: nothing changes.
    if (std::isnan(framesPerSecond))
        return;
    const float rate = std::clamp(framesPerSecond, kMinRate, kMaxRate);
    m_override->framesPerSecond = rate;
    // The cast drops the fraction: 30 gives 33, 60 gives 16 and the upper limit of 1000 gives 1.
    const int period = int(1000.0f / rate);
    ApplyPeriod(Core::GetQuantThread(), period);
    ApplyPeriod(Core::GetRenderThread(), period);
}

float eFPSChangerDialog::Rate() const
{
    return m_override ? m_override->framesPerSecond : 0.0f;
}

void eFPSChangerDialog::Describe()
{
    // Starts from the current rate, so the property shows what is in force; the periods are
    // touched only when the call returns true.
    float value = Rate();
    if (DDA::PropertyFloat("value", value))
        SetRate(value);
}

void eFPSChangerDialog::Restore()
{
    // Both Detach and the destructor come here. The first call drops the override, so the second
    // finds nothing to put back.
    if (!m_override)
        return;
    Core::SetFixedRate(false);
    ApplyPeriod(Core::GetQuantThread(), m_override->savedQuantPeriod);
    ApplyPeriod(Core::GetRenderThread(), m_override->savedRenderPeriod);
    m_override.reset();
}

void eFPSChangerDialog::Detach()
{
    Restore();
    eDialog::Detach();
}

void RegisterFPSChanger()
{
    RegisterDialog(g_fpsChangerRecord);
}

void ReleaseFPSChanger()
{
    UnregisterDialog(g_fpsChangerRecord);
}

ePictureDialog* NewShadeBox(eDialog* parent, const Point2i& position, const Point2i& size)
{
    ePictureDialog* box = NewPictureDialog(parent, "", {0, 0});
    // Stretching lets the one small quad fill whatever size the box is given.
    box->SetViewerFlag(eFXViewer::ViewerStretch, true);
    box->SetPosition(position);
    box->SetSize(size.x, size.y);
    box->SetColour(kShadeColour);
    eSprite* quad = CreateSolidSprite();
    box->AddAnimation(0, quad);
    box->SetAnimation(0);
    // The box holds its own reference now.
    quad->Release();
    return box;
}

} // namespace GUI
