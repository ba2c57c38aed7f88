// What the GUI asks of the front end, which lies above it: framed panels,
// the page locations and the first page. The front end installs the hooks
// at start-up; a hook left null does nothing (CreateFrameView gives null).
//
// A frame view draws a frame of one kind around its inner dialog and takes
// an alpha byte for its pictures; kinds by index: 0 "control",
// 1 "control_popup", 2 "window", 3 "window_popup", 4 "shadow", 5 "window1",
// 6 "window2". Main thread.
#pragma once

#include "core/eSoftLink.h"
#include "core/tPoint2.h"
#include "gui/eDialogBox.h"
#include "gui/eFXDialog.h"

#include <cstdint>
#include <string>

class eCheckbox;
class eCombobox;
class eInputLine;
class eListbox;
class eStaticText;

namespace GUI {

// A resizable picture dialog: the frame draws its pictures itself.
class eFrameViewBase : public eResizeable<ePictureDialog>
{
public:
    enum eKind : int { KindControl, KindControlPopup, KindWindow, KindWindowPopup, KindShadow, KindWindow1, KindWindow2 };
    static constexpr int kKinds = 7;

    // The dialog the frame is drawn around, or null.
    eDialog* Inner() const { return m_inner.Get(); }
    uint8_t Alpha() const { return m_alpha; }
    // A change marks the frame dirty.
    void SetAlpha(uint8_t alpha);

protected:
    void SetInner(eDialog* inner) { m_inner = inner; }

private:
    SoftLink<eDialog> m_inner;
    uint8_t m_alpha = 255;
};

struct eFrontEndServices
{
    // Parented, created, its inner dialog of the inner size.
    eFrameViewBase* (*newFrameView)(eDialog* parent, int kind, const Point2i& innerSize,
                                    const std::string& text) = nullptr;
    void (*loadPageLocations)() = nullptr;
    void (*releasePageLocations)() = nullptr;
    void (*showFirstPage)() = nullptr;
    // The page location tree: into a child location by name (false when
    // there is none), back to the parent.
    bool (*enterPageLocation)(const std::string& name) = nullptr;
    void (*exitPageLocation)() = nullptr;
    // A menu-styled list box of the size at (0, 0), rows 27 pixels high.
    eListbox* (*newMenuListbox)(eDialog* parent, const Point2i& size) = nullptr;
    void (*addMenuListText)(eListbox* list, const std::string& text) = nullptr;
    // The menu-styled widgets the property editor's skinned look builds its rows with.
    eStaticText* (*newMenuText)(eDialog* parent, const std::string& text, const Point2i& position) = nullptr;
    eCheckbox* (*newMenuCheckbox)(eDialog* parent, const std::string& text, const Point2i& position) = nullptr;
    eInputLine* (*newMenuInputLine)(eDialog* parent, int width, const Point2i& position) = nullptr;
    eCombobox* (*newMenuCombobox)(eDialog* parent, const Point2i& size, const Point2i& position) = nullptr;
};
eFrontEndServices& FrontEndServices();

eFrameViewBase* CreateFrameView(eDialog* parent, int kind, const Point2i& innerSize, const std::string& text);
// Through the hooks; without them a plain list box of 27-pixel rows, and AddItem at the end.
eListbox* NewMenuListbox(eDialog* parent, const Point2i& size);
void AddMenuListText(eListbox* list, const std::string& text);
// Through the hooks; without them the plain widgets.
eStaticText* NewSkinnedText(eDialog* parent, const std::string& text, const Point2i& position);
eCheckbox* NewSkinnedCheckbox(eDialog* parent, const std::string& text, const Point2i& position);
eInputLine* NewSkinnedInputLine(eDialog* parent, int width, const Point2i& position);
eCombobox* NewSkinnedCombobox(eDialog* parent, const Point2i& size, const Point2i& position);

} // namespace GUI
