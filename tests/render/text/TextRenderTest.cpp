// Cached text labels: selection, rendering only on change, eviction after a
// frame without a draw, alignment, the page limits and the stored pages;
// dialog surfaces.
#include "TextTestSupport.h"

#include "core/eErrors.h"
#include "render/eMaterial.h"

using namespace TextTest;

namespace {

class TextLabels : public eTextFixture
{
protected:
    void SetUp() override
    {
        eTextFixture::SetUp();
        StartWithTestFonts();
        s_drawn.clear();
        TextRender::SetPictureDrawer(&Capture);
    }
    static void Capture(GUI::ePaintContext*, eSprite& picture, const Point2i& at)
    {
        s_drawn.push_back({at, picture.GetSourceRect()});
    }
    // Selects, sets and draws the label in the dialog at (100, 50).
    static void Show(const void* owner, int index, const std::string& text, int flags = 0)
    {
        TextRender::Select(owner, index);
        TextRender::SetText(text);
        TextRender::DrawInDialog(nullptr, {100, 50}, flags);
    }
    static TextRender::eLabelInfo Info(const void* owner, int index)
    {
        TextRender::eLabelInfo info;
        EXPECT_TRUE(TextRender::FindLabel(owner, index, info));
        return info;
    }

    struct eDrawn
    {
        Point2i at;
        eIntRect source;
    };
    static inline std::vector<eDrawn> s_drawn;
    const int owner = 0;
};

} // namespace

TEST_F(TextLabels, TwoIndicesAreTwoLabelsAndAnEqualTextIsNotRenderedAgain)
{
    EXPECT_TRUE(TextRender::Select(&owner, 0));
    TextRender::SetText("ab");
    EXPECT_TRUE(TextRender::Select(&owner, 1));
    TextRender::SetText("abcd");
    EXPECT_FALSE(TextRender::Select(&owner, 0));
    EXPECT_EQ(Info(&owner, 0).rect.Width(), 10);
    EXPECT_EQ(Info(&owner, 1).rect.Width(), 20);
    EXPECT_EQ(Info(&owner, 0).rect.Height(), 8);
    EXPECT_NE(Info(&owner, 0).rect, Info(&owner, 1).rect);

    // The page holds the CPU-drawn glyphs; an equal text leaves them alone.
    eSprite& page = *TextRender::Page(false, 0);
    const eIntRect rect = Info(&owner, 0).rect;
    EXPECT_EQ(Pixel(page, rect.left, rect.top), 0xFFFFFFFFu);
    page.GetSurface()->Fill(rect, 0x12345678u);
    TextRender::Select(&owner, 0);
    TextRender::SetText("ab");
    EXPECT_EQ(Pixel(page, rect.left, rect.top), 0x12345678u);
    TextRender::SetText("<c(ff0000)>ab");
    EXPECT_EQ(Pixel(page, Info(&owner, 0).rect.left, Info(&owner, 0).rect.top), 0xFFFF0000u);
}

TEST_F(TextLabels, AChangingLabelGivesItsRectangleBack)
{
    TextRender::Select(&owner, 0);
    for (int i = 0; i < 3000; ++i)
        TextRender::SetText(std::string(size_t(20 + i % 50), 'x') + std::to_string(i));
    EXPECT_EQ(TextRender::PageCount(false), 1);
}

TEST_F(TextLabels, ALabelGoesAtTheEndOfTheFirstFrameWithoutADraw)
{
    for (int frame = 1; frame <= 2; ++frame) {
        Show(&owner, 0, "ab");
        TextRender::EndFrame();
        EXPECT_EQ(TextRender::LabelCount(), 1) << frame;
    }
    // Frame 3: selected and set, but not drawn.
    TextRender::Select(&owner, 0);
    TextRender::EndFrame();
    EXPECT_EQ(TextRender::LabelCount(), 0);
    EXPECT_TRUE(TextRender::Select(&owner, 0));
    EXPECT_EQ(Info(&owner, 0).text, "");
    EXPECT_EQ(Info(&owner, 0).page, -1);
}

TEST_F(TextLabels, AlignmentFlagsPlaceTheLabelAroundTheAnchor)
{
    Show(&owner, 0, "ab", 0x21);
    Show(&owner, 1, "ab", 0x00);
    Show(&owner, 2, "ab", 0x12);
    ASSERT_EQ(s_drawn.size(), 3u);
    // Bottom centre on the anchor; top-left; right and centred down.
    EXPECT_EQ(s_drawn[0].at, Point2i(95, 42));
    EXPECT_EQ(s_drawn[1].at, Point2i(100, 50));
    EXPECT_EQ(s_drawn[2].at, Point2i(90, 46));
    EXPECT_EQ(s_drawn[0].source, Info(&owner, 0).rect);
}

TEST_F(TextLabels, DrawsWithoutALabelOrLargerThanAPageDrawNothingWithOneWarning)
{
    TestSupport::LogCapture log;
    TextRender::DrawInDialog(nullptr, {0, 0}, 0);
    TextRender::Select(&owner, 0);
    TextRender::DrawInDialog(nullptr, {0, 0}, 0);
    EXPECT_TRUE(s_drawn.empty());
    EXPECT_TRUE(log.Contains("without one selected"));
    EXPECT_FALSE(log.Contains("before its text was set")); // one warning only

    // 120 characters are 600 pixels: no page takes the label.
    TextRender::Select(&owner, 1);
    TextRender::SetText(std::string(120, 'w'));
    EXPECT_TRUE(log.Contains("larger than a text page"));
    TextRender::DrawInDialog(nullptr, {0, 0}, 0);
    EXPECT_TRUE(s_drawn.empty());
    EXPECT_EQ(TextRender::PageCount(false), 0);
    // Without a page a label still counts as not rendered; its equal text
    // is not laid out again.
    EXPECT_TRUE(TextRender::Select(&owner, 1));
    TestSupport::LogCapture again;
    TextRender::SetText(std::string(120, 'w'));
    EXPECT_FALSE(again.Contains("larger than a text page"));
    TextRender::Select(&owner, 2);
    TextRender::SetText("<c(ff0000)>");
    EXPECT_TRUE(TextRender::Select(&owner, 2));
}

TEST_F(TextLabels, DialogSurfacesShareAPageAndGiveTheirRectanglesBack)
{
    const int a = 0, b = 0;
    eRefPtr<eSprite> first =
        eRefPtr<eSprite>::Adopt(TextRender::ReserveDialogSurface(&a, 100, 60, eSprite::BlendAlpha));
    eRefPtr<eSprite> second =
        eRefPtr<eSprite>::Adopt(TextRender::ReserveDialogSurface(&b, 100, 60, eSprite::BlendAlpha));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->GetSurface(), second->GetSurface());
    EXPECT_EQ(first->GetSurface(), TextRender::Page(true, 0)->GetSurface());
    EXPECT_EQ(first->GetSourceRect().Width(), 100);
    EXPECT_EQ(first->GetFrameRect(), first->GetSourceRect());
    EXPECT_EQ(first->GetMaterial()->GetFlags() & Render::eMaterial::FlagFiltered, 0u);
    EXPECT_TRUE(Intersection(first->GetSourceRect(), second->GetSourceRect()).IsEmpty());
    // Reserving again and again gives the old rectangle back first.
    for (int i = 0; i < 500; ++i)
        first = eRefPtr<eSprite>::Adopt(TextRender::ReserveDialogSurface(&a, 120, 120, eSprite::BlendAlpha));
    EXPECT_EQ(TextRender::PageCount(true), 1);
    TextRender::ReleaseDialogSurface(&a);
    TextRender::ReleaseDialogSurface(&a); // without a record: ignored
    TestSupport::LogCapture log;
    EXPECT_EQ(TextRender::ReserveDialogSurface(&a, 600, 10, 0), nullptr);
    EXPECT_TRUE(log.Contains("does not fit"));
}

TEST_F(TextLabels, StoredPagesAreNamedByPoolAndIndex)
{
    // Two labels of 320 rows do not share a page.
    std::string tall;
    for (int i = 0; i < 40; ++i)
        tall += std::string(60, 'a') + "\n";
    Show(&owner, 0, tall);
    Show(&owner, 1, tall + "x");
    ASSERT_EQ(TextRender::PageCount(false), 2);
    eRefPtr<eSprite> dialog = eRefPtr<eSprite>::Adopt(TextRender::ReserveDialogSurface(&owner, 8, 8, 0));
    const std::filesystem::path shots = std::filesystem::path(IO::GetUserFolder()) / "screenshots";
    std::filesystem::remove_all(shots);
    EXPECT_TRUE(TextRender::StoreSurfaces());
    for (const char* name : {"text_buffer0.bmp", "text_buffer1.bmp", "dialog_buffer0.bmp"})
        EXPECT_TRUE(std::filesystem::is_regular_file(shots / name)) << name;
    EXPECT_FALSE(std::filesystem::exists(shots / "dialog_buffer1.bmp"));

    // A folder in the way of a file: reported, nothing else changed.
    std::filesystem::remove(shots / "text_buffer1.bmp");
    std::filesystem::create_directory(shots / "text_buffer1.bmp");
    TestSupport::LogCapture log;
    EXPECT_FALSE(TextRender::StoreSurfaces());
    EXPECT_TRUE(log.Contains("Can't store text render surface"));
    EXPECT_TRUE(std::filesystem::is_directory(shots / "text_buffer1.bmp"));
    EXPECT_TRUE(std::filesystem::is_regular_file(shots / "dialog_buffer0.bmp"));
    std::filesystem::remove_all(shots);
}

TEST_F(TextLabels, AnOwnerThatGoesAwayForgetsItsLabels)
{
    const int other = 0;
    Show(&owner, 0, "ab");
    Show(&owner, 1, "cd");
    Show(&other, 0, "ef");
    TextRender::Forget(&owner);
    EXPECT_EQ(TextRender::LabelCount(), 1);
    TextRender::eLabelInfo info;
    EXPECT_FALSE(TextRender::FindLabel(&owner, 1, info));
}
