// The common menu page and the builders the menu pages share.
//
// eLocator places children designed for a 1024 x 768 screen on any page:
// its two scales follow the page's size (width / 1024, height / 768).
// eMainMenuPage binds Escape to "back" (263), builds under "main_menu_skin"
// and lies over the one background page ("dp_background"), which the first
// menu page makes and every page shown after takes over: on its showing the
// background becomes its first child (drawn behind the rest) and follows
// the current page location. The quit command (1) asks first. Boxes a page
// opens are named "POPUP" and go with the page. The status bar is 32 pixels
// along the page's bottom. Main thread.
#pragma once

#include "core/tPoint2.h"
#include "gui/eDialogPage.h"

#include <string>

class ePictureDialog;
class eMenuPictureTextButton;

namespace FrontEnd {

constexpr int32_t kCommandBack = 263;
constexpr int32_t kKeyEscapeBinding = int32_t(0x80000000u | 0x01u);
constexpr int32_t kKeyEnterBinding = int32_t(0x80000000u | 0x1cu);
constexpr int32_t kKeyNumpadEnterBinding = int32_t(0x80000000u | 0x9cu);
constexpr int32_t kKeySpaceBinding = int32_t(0x80000000u | 0x39u);
constexpr const char* kPopupName = "POPUP";
constexpr int kStatusBarHeight = 32;

template <class T>
class eLocator : public T
{
public:
    void OnSizeChanged() override
    {
        T::OnSizeChanged();
        m_scaleX = float(this->Width()) / 1024.0f;
        m_scaleY = float(this->Height()) / 768.0f;
    }
    // The child at (x, y) of the 1024 x 768 design, its size scaled alike.
    void Locate(eDialog* child, int x, int y)
    {
        const int nx = int(float(x) * m_scaleX), ny = int(float(y) * m_scaleY);
        if (child->X() != nx || child->Y() != ny)
            child->SetPosition(nx, ny);
        const int w = int(float(child->Width()) * m_scaleX), h = int(float(child->Height()) * m_scaleY);
        if (child->Width() != w || child->Height() != h)
            child->SetSize(w, h);
    }
    float ScaleX() const { return m_scaleX; }
    float ScaleY() const { return m_scaleY; }

protected:
    float m_scaleX = 1.0f;
    float m_scaleY = 1.0f;
};

class eMainMenuPage : public eLocator<eDialogPage>
{
public:
    ~eMainMenuPage() override;
    void OnCreate() override;
    void OnCommand(const GUI::eCommandEvent& event) override;
    void Detach() override;
    void ShowScript() override;
    void OnDeactivated() override;

    // --- Added after those of eDialogPage.
    // Builds the page's widgets; the base lays the background out.
    virtual void CreateDialogs();

    void ConfirmQuit();
    // An ok/cancel box named "POPUP" whose ok sends the command to this page.
    void ConfirmBox(const std::string& text, int32_t command);
    eDialog* MakeStatusBar();
    eDialog* MakeStatusBarWithBack();
    void SetStatusTitle(const std::string& text);
    void DestroyChildrenKeepBackground();
};

// The background page, null before the first menu page and after it went.
eDialog* BackgroundPage();
// The GUI's end: the background, held by no page, goes with it, so the
// next GUI makes its own and no handler of this one hears the next.
void ReleaseBackgroundPage();

// More than 800 pixels high.
bool IsTallDesktop();
// The wire across the page and the logo above it; returns the logo.
ePictureDialog* MakeMenuHeader(eDialog* page);
// The numbered menu button "/interface/pages/main/button/<index>".
eMenuPictureTextButton* MakeMenuButton(eDialog* container, const std::string& caption, int index);
// Where a container of buttons goes below the logo.
int BelowLogo(const eDialog* logo, int shortOffset, int tallOffset);
// A plain panel of one colour.
eDialog* NewPanel(eDialog* parent, const Point2i& size, const Point2i& position, uint32_t colour);
// Child becomes the first of its parent's children: drawn behind its siblings.
void MoveToBack(eDialog* child);
// Every "POPUP" box on the desktop goes.
void DestroyPopups();
// An error box with OK, or a yes/no question whose yes sends the command.
eDialog* MenuMessage(eDialog* page, const std::string& key, const std::string& title);
eDialog* MenuQuestion(eDialog* page, const std::string& text, int32_t yesCommand);
// The localised text (its key when missing).
std::string MenuText(const std::string& key);

void RegisterMenuPages();
void ReleaseMenuPages();

} // namespace FrontEnd
