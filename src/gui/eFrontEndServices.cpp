/*
 * Sends the creation of menu-styled widgets through a table of function pointers, looked up at
 * each call, so a hook installed later affects only widgets made after it. List boxes, their rows,
 * texts, check boxes, input lines and combo boxes fall back to the plain GUI widgets; a frame view
 * has no plain counterpart, and its callers must cope with null.
 */
#include "gui/eFrontEndServices.h"

#include "gui/eCheckbox.h"
#include "gui/eCombobox.h"
#include "gui/eInputLine.h"
#include "gui/eListbox.h"
#include "gui/eStaticText.h"

namespace GUI {

void eFrameViewBase::SetAlpha(uint8_t alpha)
{
    // Setting the same alpha again, as a finished fade may do every frame, causes no repaint.
    if (alpha == m_alpha)
        return;
    m_alpha = alpha;
    MarkDirty();
}

eFrontEndServices& FrontEndServices()
{
    // Built on the first call, so hooks can be installed without regard to the initialisation
    // order of globals.
    static eFrontEndServices services;
    return services;
}

eFrameViewBase* CreateFrameView(eDialog* parent, int kind, const Point2i& innerSize, const std::string& text)
{
    eFrontEndServices& services = FrontEndServices();
    return services.newFrameView ? services.newFrameView(parent, kind, innerSize, text) : nullptr;
}

} // namespace GUI

namespace GUI {

eListbox* NewMenuListbox(eDialog* parent, const Point2i& size)
{
    eFrontEndServices& services = FrontEndServices();
    // The hook replaces the whole set-up: the row height and the automatic scroll bar below apply
    // to the plain list only.
    if (services.newMenuListbox)
        return services.newMenuListbox(parent, size);
    constexpr int32_t kMenuRowHeight = 27;
    eListbox* list = NewListbox(parent, size, kMenuRowHeight, Point2i(0, 0));
    list->SetAutoScrollBar(true);
    return list;
}

void AddMenuListText(eListbox* list, const std::string& text)
{
    eFrontEndServices& services = FrontEndServices();
    if (services.addMenuListText)
        services.addMenuListText(list, text);
    else
        list->AddItem(text, -1);
}

} // namespace GUI

namespace GUI {

eStaticText* NewSkinnedText(eDialog* parent, const std::string& text, const Point2i& position)
{
    const eFrontEndServices& services = FrontEndServices();
    return services.newMenuText ? services.newMenuText(parent, text, position) : NewStaticText(parent, text, position);
}

eCheckbox* NewSkinnedCheckbox(eDialog* parent, const std::string& text, const Point2i& position)
{
    // Each hook is tested on its own, so a front end may supply some widgets and leave the rest
    // plain.
    const eFrontEndServices& services = FrontEndServices();
    return services.newMenuCheckbox ? services.newMenuCheckbox(parent, text, position)
                                    : NewCheckbox(parent, text, position);
}

eInputLine* NewSkinnedInputLine(eDialog* parent, int width, const Point2i& position)
{
    const eFrontEndServices& services = FrontEndServices();
    return services.newMenuInputLine ? services.newMenuInputLine(parent, width, position)
                                     : NewInputLine(parent, width, position);
}

eCombobox* NewSkinnedCombobox(eDialog* parent, const Point2i& size, const Point2i& position)
{
    const eFrontEndServices& services = FrontEndServices();
    return services.newMenuCombobox ? services.newMenuCombobox(parent, size, position)
                                    : NewCombobox(parent, size, position);
}

} // namespace GUI
