// Frame sheets: one page shown per selected tab, the neighbour chosen when
// the shown page's tab is hidden, the tab layout with its spacing, a sheet
// of size 0 x 0 taking its parent's size, the standard sheet's page area,
// and the skinned sheet's pictures: passive tabs under the selected one and
// the divider only when the skin folder has one.
#include "PictureFixture.h"

#include "gui/eFrameSheet.h"
#include "gui/eRadiogroup.h"

namespace GuiTest {
namespace {

constexpr uint32_t kActiveLeft = 0xff100000u, kActiveCentre = 0xff200000u, kActiveRight = 0xff300000u,
                   kPassiveLeft = 0xff001000u, kPassiveCentre = 0xff002000u, kPassiveRight = 0xff003000u,
                   kDivider = 0xff000040u;

class FrameSheets : public PictureFixture
{
protected:
    // A standard sheet on the desktop with pages "a", "b" and "c" in a 300 x 200 holder.
    eFrameSheetStd* ThreePages()
    {
        eFrameSheetStd* sheet = GUI::NewFrameSheetStd(desktop, {400, 300});
        sheet->GetPageHolder()->SetPosition(0, 64);
        sheet->GetPageHolder()->SetSize(300, 200);
        for (const char* name : {"a", "b", "c"}) {
            eProbe* page = NewProbe(nullptr, 0, 0, 10, 10, name);
            sheet->AddPage(page, std::string("Page ") + name);
        }
        return sheet;
    }
    static std::vector<bool> Shown(const eFrameSheet& sheet)
    {
        std::vector<bool> shown;
        for (const eDialog* page : sheet.GetPageHolder()->Children())
            shown.push_back(page->IsVisible() && page->IsEnabled());
        return shown;
    }
    // The skin pictures: caps 4 x 12, middles 10 x 12; the divider when
    // asked (as wide as the gap it fills: into a surface pictures are copied
    // at their own size, the stretching is the screen's).
    void PutSheetSkin(const std::string& folder, bool divider)
    {
        PutSolid(folder + "active_left", 4, 12, kActiveLeft);
        PutSolid(folder + "active_center", 10, 12, kActiveCentre);
        PutSolid(folder + "active_right", 4, 12, kActiveRight);
        PutSolid(folder + "passive_left", 4, 12, kPassiveLeft);
        PutSolid(folder + "passive_center", 10, 12, kPassiveCentre);
        PutSolid(folder + "passive_right", 4, 12, kPassiveRight);
        if (divider)
            PutSolid(folder + "divider", 70, 12, kDivider);
    }
};

} // namespace

TEST_F(FrameSheets, EachTabShowsItsOwnPageOnlyAndTheSheetNotifies)
{
    eProbe* owner = NewProbe(desktop, 0, 0, 10, 10);
    eFrameSheetStd* sheet = ThreePages();
    sheet->MapNotify(owner, eFrameSheet::kNotifyPageChanged, 77);
    for (const eDialog* page : sheet->GetPageHolder()->Children())
        EXPECT_EQ(page->Size(), (Point2i{300, 200})) << "sized to the holder";
    EXPECT_EQ(sheet->FindTab("c"), 2);
    EXPECT_EQ(sheet->FindTab("d"), -1);
    EXPECT_EQ(sheet->GetCurrentTabName(), "");
    for (int tab : {1, 0, 2}) {
        SCOPED_TRACE(tab);
        sheet->GetTabs()->Select(tab);
        std::vector<bool> expected(3, false);
        expected[size_t(tab)] = true;
        EXPECT_EQ(Shown(*sheet), expected);
        EXPECT_EQ(sheet->GetCurrentTabName(), std::string(1, char('a' + tab)));
    }
    EXPECT_EQ(owner->Commands(), (std::vector<int32_t>{77, 77, 77}));
    // A click on a tab chooses it as well.
    eRadiobutton* first = sheet->GetTabs()->RadioAt(0);
    const Point2i at = first->ToScreen({2, 2});
    Click(at.x, at.y);
    EXPECT_EQ(Shown(*sheet), (std::vector<bool>{true, false, false}));
}

TEST_F(FrameSheets, HidingTheShownPagesTabSelectsTheNearestVisibleOneLeftThenRight)
{
    eFrameSheetStd* sheet = ThreePages();
    sheet->GetTabs()->Select(2);
    sheet->SetPageVisible("c", false);
    EXPECT_FALSE(sheet->IsTabVisible("c"));
    EXPECT_EQ(sheet->GetCurrentTabName(), "b") << "to its left";
    EXPECT_EQ(Shown(*sheet), (std::vector<bool>{false, true, false}));
    sheet->GetTabs()->Select(0);
    sheet->SetPageVisible("a", false);
    EXPECT_EQ(sheet->GetCurrentTabName(), "b") << "the first: to its right";
    // A tab that is not shown: the selection stays.
    sheet->SetPageVisible("a", true);
    sheet->SetPageVisible("a", false);
    EXPECT_EQ(sheet->GetCurrentTabName(), "b");
    // Hiding a hidden tab changes nothing: no layout, no selection.
    eRadiobutton* b = sheet->GetTabs()->RadioAt(1);
    b->SetPosition(123, b->Y());
    sheet->SetPageVisible("a", false);
    EXPECT_EQ(b->X(), 123);
    EXPECT_EQ(sheet->GetCurrentTabName(), "b");
    sheet->SetPageVisible("zzz", false);
    // The last visible tab hidden: nothing to move to, the selection stays.
    sheet->SetPageVisible("b", false);
    EXPECT_EQ(sheet->GetCurrentTabName(), "b");
}

TEST_F(FrameSheets, TabsAreLaidOutSpacingApartSkippingHiddenOnes)
{
    eFrameSheetStd* sheet = ThreePages();
    sheet->tabSpacing = 15;
    sheet->LayoutTabs();
    eRadiogroup* tabs = sheet->GetTabs();
    eRadiobutton* a = tabs->RadioAt(0);
    eRadiobutton* b = tabs->RadioAt(1);
    eRadiobutton* c = tabs->RadioAt(2);
    ASSERT_GT(a->Width(), 0);
    EXPECT_EQ(a->X(), 15);
    EXPECT_EQ(b->X(), a->X() + a->Width() + 15);
    EXPECT_EQ(c->X(), b->X() + b->Width() + 15);
    EXPECT_EQ(tabs->Width(), c->X() + c->Width() + 15);
    EXPECT_EQ(tabs->Height(), a->Height());
    sheet->SetPageVisible("b", false);
    EXPECT_EQ(c->X(), a->X() + a->Width() + 15);
    EXPECT_EQ(tabs->Width(), c->X() + c->Width() + 15);
}

TEST_F(FrameSheets, ASheetOfNoSizeTakesItsParentsAndTheStandardOneFillsBelowTheTabs)
{
    eDialog* parent = NewProbe(desktop, 10, 10, 64, 48);
    eFrameSheetStd* sheet = GUI::NewFrameSheetStd(parent, {0, 0});
    EXPECT_EQ(sheet->Size(), (Point2i{64, 48}));
    EXPECT_EQ(sheet->tabHeight, 18);
    EXPECT_EQ(sheet->tabSpacing, 0);
    // The face colour (none in this skin: 0) from the tab height down, over the full width.
    eRefPtr<eSprite> target = Target(64, 48);
    target->GetSurface()->Fill({0, 0, 64, 48}, 0xffffffffu);
    GUI::ePaintContext context(*target);
    sheet->OnPaint(context);
    EXPECT_EQ(SpritePixel(*target, 5, 17), 0xffffffffu);
    EXPECT_EQ(SpritePixel(*target, 0, 18), 0u);
    EXPECT_EQ(SpritePixel(*target, 63, 47), 0u);
}

TEST_F(FrameSheets, SkinnedTabsPassiveUnderTheSelectedOneAndTheDividerOnlyWhenTheFolderHasIt)
{
    for (bool divider : {true, false}) {
        SCOPED_TRACE(divider);
        const std::string folder = divider ? "/Skin/Sheet/" : "/skin/plain/";
        PutSheetSkin(divider ? "/skin/sheet/" : "/skin/plain/", divider);
        eFrameSheetSkinned* sheet = GUI::NewFrameSheetSkinned(desktop, folder, {120, 40});
        EXPECT_FALSE(sheet->IsFiltered()) << "point-sampled";
        EXPECT_EQ(sheet->CurrentAnimation(), -1);
        EXPECT_EQ(sheet->tabHeight, 12);
        EXPECT_EQ(sheet->HasAnimation(eFrameSheetSkinned::Divider), divider);
        for (int id = 0; id < eFrameSheetSkinned::Divider; ++id)
            EXPECT_TRUE(sheet->HasAnimation(id)) << id;
        sheet->tabSpacing = 15;
        sheet->tabsFitCaptions = false;
        for (const char* name : {"x", "y"})
            sheet->AddPage(NewProbe(nullptr, 0, 0, 1, 1, name), name);
        eRadiobutton* tab = sheet->GetTabs()->RadioAt(0);
        EXPECT_EQ(tab->Size(), (Point2i{10, 12})) << "the middle picture's size";
        sheet->GetTabs()->Select(1);
        // Tabs at 15 and 40, 10 wide; the group 65 wide.
        ASSERT_EQ(sheet->GetTabs()->Width(), 65);
        eRefPtr<eSprite> target = Target(120, 40);
        GUI::ePaintContext context(*target);
        sheet->OnPaint(context);
        const struct
        {
            int x;
            uint32_t colour;
        } row[] = {{10, 0},           {11, kPassiveLeft},  {14, kPassiveLeft}, {15, kPassiveCentre},
                   {24, kPassiveCentre}, {25, kPassiveRight}, {28, kPassiveRight}, {29, 0},
                   {36, kActiveLeft}, {40, kActiveCentre}, {49, kActiveCentre}, {50, kActiveRight},
                   {53, kActiveRight}, {54, divider ? kDivider : 0u}, {119, divider ? kDivider : 0u}};
        for (const auto& r : row)
            EXPECT_EQ(SpritePixel(*target, r.x, 5), r.colour) << "at " << r.x;
        EXPECT_EQ(SpritePixel(*target, 60, 12), 0u) << "the divider is the right cap's height";
        sheet->Destroy();
    }
}

} // namespace GuiTest
