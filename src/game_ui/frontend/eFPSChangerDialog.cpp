#include "game_ui/frontend/eFPSChangerDialog.h"

#include "core/eEngineThreads.h"

namespace GUI {

namespace {
void SetBothPeriods(int quantPeriod, int renderPeriod)
{
    if (Core::eQuantThread* quant = Core::GetQuantThread())
        quant->SetPeriod(quantPeriod);
    if (Core::eRenderThread* render = Core::GetRenderThread())
        render->SetPeriod(renderPeriod);
}
} // namespace

eFPSChangerDialog::~eFPSChangerDialog()
{
    Close();
}

void eFPSChangerDialog::Open(int framesPerSecond)
{
    if (m_open)
        return;
    Core::SetFixedRate(true);
    Core::eQuantThread* quant = Core::GetQuantThread();
    Core::eRenderThread* render = Core::GetRenderThread();
    m_quantPeriod = quant ? quant->GetPeriod() : 0;
    m_renderPeriod = render ? render->GetPeriod() : 0;
    m_open = true;
    SetRate(framesPerSecond);
}

void eFPSChangerDialog::SetRate(int framesPerSecond)
{
    // A rate of 0 would divide by zero: it sets nothing.
    if (!m_open || framesPerSecond <= 0)
        return;
    const int period = 1000 / framesPerSecond;
    SetBothPeriods(period, period);
}

void eFPSChangerDialog::Close()
{
    if (!m_open)
        return;
    m_open = false;
    Core::SetFixedRate(false);
    SetBothPeriods(m_quantPeriod, m_renderPeriod);
}

} // namespace GUI
