#include "gui/eFrontEndServices.h"

namespace GUI {

void eFrameViewBase::SetAlpha(uint8_t alpha)
{
    if (alpha == m_alpha)
        return;
    m_alpha = alpha;
    MarkDirty();
}

eFrontEndServices& FrontEndServices()
{
    static eFrontEndServices services;
    return services;
}

eFrameViewBase* CreateFrameView(eDialog* parent, int kind, const Point2i& innerSize, const std::string& text)
{
    eFrontEndServices& services = FrontEndServices();
    return services.newFrameView ? services.newFrameView(parent, kind, innerSize, text) : nullptr;
}

} // namespace GUI
