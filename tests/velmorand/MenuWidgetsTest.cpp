// The menu pages' combo box and input line on the shipped skins: buffered
// with alpha and without a background fill, the record's row height taken,
// the drop button from the skin's "combobox/button" picture.
#include "GuiFrameFixture.h"

#include "game_ui/frontend/eMenuWidgets.h"
#include "gui/eButton.h"
#include "gui/eCombobox.h"
#include "gui/eFrontEndServices.h"
#include "gui/eInputLine.h"
#include "gui/eSkinner.h"

namespace {

using namespace GuiFrameTest;

class MenuWidgets : public GuiFrame
{
};

TEST_F(MenuWidgets, TheMenuComboAndInputLineBlendWithThePage)
{
    GUI::eMenuStyle style;
    style.flags = GUI::eMenuStyle::FlagRowHeight;
    style.rowHeight = 24;
    eCombobox* combo = FrontEnd::NewMenuCombobox(desktop, {200, 16}, {10, 10}, &style);
    EXPECT_TRUE(combo->HasFlag(eDialog::FlagBufferAlpha));
    EXPECT_FALSE(combo->HasFlag(eDialog::FlagFillBackground));
    EXPECT_TRUE(combo->List()->HasFlag(eDialog::FlagBufferAlpha));
    EXPECT_EQ(combo->List()->ItemHeight(), 24);
    EXPECT_EQ(combo->Size(), (Point2i{200, 24}));
    EXPECT_EQ(combo->DropButton()->Size(), (Point2i{16, 16})) << "the generated drop button";

    eInputLine* line = FrontEnd::NewMenuInputLine(desktop, 150, {10, 60}, nullptr);
    EXPECT_TRUE(line->HasFlag(eDialog::FlagBufferAlpha));
    EXPECT_FALSE(line->HasFlag(eDialog::FlagFillBackground));
    EXPECT_EQ(line->Width(), 150);
}

} // namespace
