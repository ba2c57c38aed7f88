// The console in the running game on the real headless device: key events
// through SDL's queue open it over the test page with the grave key, type
// "s_version" and run it with Return. The prompt line reads back as the
// processor draws "> " and the command in the console's text style on its
// face, the version lines reach the console buffer and show in the history
// above the prompt, and the frame is kept as "console.png" (the user
// folder's screenshot, copied into the test's build folder).
#include "GuiFrameFixture.h"

#include "core/eVersion.h"
#include "gui/eConsole.h"
#include "gui/eFocus.h"
#include "gui/eInputLine.h"
#include "gui/ePaintContext.h"
#include "gui/eSkinner.h"
#include "gui/eStaticText.h"
#include "platform/input/eInputDevice.h"
#include "render/sprites/eSprite.h"
#include "render/eSurface.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>

namespace {

using namespace GuiFrameTest;

void Push(SDL_Scancode scancode, bool down)
{
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = scancode;
    event.key.windowID = Device::GetMainWindow();
    SDL_PushEvent(&event);
}

void Press(SDL_Scancode scancode)
{
    Push(scancode, true);
    Push(scancode, false);
}

void PumpAll()
{
    while (Device::MainWindow().PumpMessage() == 1) {
    }
}

class ConsoleFrame : public GuiFrame
{
};

TEST_F(ConsoleFrame, TheGraveKeyOpensTheConsoleWhereATypedCommandRunsAndPrints)
{
    auto* console = dynamic_cast<eConsole*>(desktop->ConsoleOverlay());
    ASSERT_NE(console, nullptr);
    const int h = console->LineHeight();
    ASSERT_GT(h, 0);
    EXPECT_EQ(console->Size(), (Point2i{800, 16 * h}));
    EXPECT_FALSE(console->IsEnabled()) << "it starts closed";

    Press(SDL_SCANCODE_GRAVE);
    PumpAll();
    ASSERT_TRUE(console->IsEnabled());
    eInputLine* line = console->InputLine();
    EXPECT_EQ(GUI::GetKeyboardFocus(), line);

    Press(SDL_SCANCODE_S);
    Push(SDL_SCANCODE_LSHIFT, true);
    Press(SDL_SCANCODE_MINUS);
    Push(SDL_SCANCODE_LSHIFT, false);
    for (SDL_Scancode key : {SDL_SCANCODE_V, SDL_SCANCODE_E, SDL_SCANCODE_R, SDL_SCANCODE_S, SDL_SCANCODE_I,
                             SDL_SCANCODE_O, SDL_SCANCODE_N})
        Press(key);
    PumpAll();
    ASSERT_EQ(line->Text(), "s_version");

    // The prompt line as the processor draws it: "> " and the text part's markup on the face.
    const std::vector<uint32_t> typed = Frame();
    const std::string style = console->GetSkinText(eConsole::KeyTextStyle);
    const uint32_t face = uint32_t(console->GetSkinColor(eConsole::KeyFace));
    const int top = line->Y();
    const int rowHeight = line->Height();
    const int textEnd = line->X() + GUI::MeasureText(line->Part(0)->Text(), line->Part(0)->GetSkinText(2)).x;
    eRefPtr<eSprite> reference = eRefPtr<eSprite>::Adopt(new eSprite());
    reference->CreateSurface({800, rowHeight}, 145, 0x100040);
    reference->Clear(face);
    {
        GUI::ePaintContext context(*reference);
        context.PushClip({0, 0, console->PromptWidth() + 1, rowHeight}, 0);
        context.DrawText(eConsole::kPrompt, style);
        context.Pop();
        context.PushClip({line->X(), 0, 800, rowHeight}, 0);
        context.DrawText(line->Part(0)->Text(), line->Part(0)->GetSkinText(2));
        context.Pop();
    }
    eSurface& surface = *reference->GetSurface();
    surface.Lock();
    int mismatched = 0, glyphPixels = 0;
    for (int y = 0; y < rowHeight; ++y) {
        for (int x = 0; x < textEnd; ++x) {
            uint32_t expected = 0;
            std::memcpy(&expected, surface.GetData() + y * surface.GetPitch() + x * 4, 4);
            glyphPixels += !Near(expected, face, 8);
            mismatched += !Near(At(typed, x, top + y), expected, 8);
        }
    }
    surface.Unlock();
    EXPECT_GT(glyphPixels, 40) << "the prompt and the command have glyphs";
    EXPECT_EQ(mismatched, 0) << "of " << textEnd * rowHeight << " pixels";

    // Return runs it: the echo and the version lines reach the buffer and the history.
    Press(SDL_SCANCODE_RETURN);
    PumpAll();
    EXPECT_EQ(line->Text(), "");
    std::vector<std::string> texts;
    for (const GUI::eConsoleBuffer::eLine& l : GUI::ConsoleBuffer().Lines())
        texts.push_back(l.text);
    const auto has = [&](const std::string& part) {
        return std::any_of(texts.begin(), texts.end(),
                           [&](const std::string& t) { return t.find(part) != std::string::npos; });
    };
    EXPECT_TRUE(has("> s_version"));
    EXPECT_TRUE(has(std::string("Version: ") + Core::GetVersionText()));
    EXPECT_EQ(GUI::ConsoleBuffer().History().back(), "s_version");

    const std::vector<uint32_t> ran = Frame();
    int history = 0;
    for (int y = top - 5 * h; y < top; ++y)
        for (int x = 0; x < 400; ++x)
            history += !Near(At(ran, x, y), face, 24);
    EXPECT_GT(history, 200) << "the version lines above the prompt";
    EXPECT_TRUE(Near(At(ran, 799, 2), face, 2)) << "the console's face";
    EXPECT_TRUE(GUI::SaveScreenshot("console.png"));
    // The proof outlives the test's user folder: a copy in the test's build folder.
    std::error_code error;
    std::filesystem::copy_file(GUI::GetScreenshotPath("console.png"),
                               std::filesystem::path(VELMORAND_TEST_BINARY_DIR) / "console.png",
                               std::filesystem::copy_options::overwrite_existing, error);
    EXPECT_FALSE(error) << error.message();

    // Closed again, the newest lines stay on the overlay for 5 seconds.
    Press(SDL_SCANCODE_GRAVE);
    PumpAll();
    EXPECT_FALSE(console->IsEnabled());
    Frame();
    EXPECT_GE(console->FirstTimedLine(), 0);
}

// The buffer's line breaking with every width measured over the whole line.
std::vector<std::string> PrintMeasuringWholeLines(const std::vector<std::string>& texts, const std::string& style)
{
    const std::string white = GUI::eConsoleBuffer::kLineStart;
    std::vector<std::string> lines{white};
    bool pending = false;
    size_t start = white.size();
    auto newLine = [&] {
        lines.push_back(white);
        start = white.size();
        pending = false;
    };
    for (const std::string& text : texts) {
        for (size_t i = 0; i < text.size();) {
            if (text[i] == '\n') {
                if (pending)
                    newLine();
                pending = true;
                ++i;
                continue;
            }
            if (text[i] == '\r') {
                lines.back().clear();
                start = 0;
                ++i;
                continue;
            }
            if (pending)
                newLine();
            const std::string unit = text.substr(i, GUI::MarkupUnitLength(text, i));
            i += unit.size();
            const bool tag = unit.size() > 1 && unit[1] != '<';
            if (!tag && lines.back().size() > start && GUI::MeasureText(lines.back() + unit, style).x > 800) {
                const std::string colour = GUI::LastColorTag(lines.back());
                newLine();
                lines.back() += colour;
                start = lines.back().size();
                if (unit == " ") {
                    while (i < text.size() && text[i] == ' ')
                        ++i;
                    continue;
                }
            }
            lines.back() += unit;
            if (tag && lines.back().size() == start + unit.size())
                start = lines.back().size();
        }
    }
    return lines;
}

// The buffer grows the last line's width glyph by glyph while it holds only
// glyphs and colour groups; with the shipped proportional fonts its breaks
// are those of measuring each whole line, over random texts of glyphs (code
// page 1252 among them), colour groups, other tags, tabs, doubled '<',
// carriage returns and line feeds, printed in pieces.
TEST_F(ConsoleFrame, TheGlyphWiseWidthBreaksLinesAsMeasuringTheWholeLine)
{
    const eRegistryNode* node =
        eRegistryNode::Root().FindChild(std::string(GUI::GetSkinsPath()) + "/default_skin/console/text_style");
    ASSERT_NE(node, nullptr);
    const std::string style = node->Value();
    ASSERT_NE(GUI::TextAdvance('i', style), GUI::TextAdvance('W', style)) << "a proportional font";
    const std::vector<std::string> pieces = {
        "a", "W", "i", "m", "j", "f", "T", "AV", "1", "_", ".", ",", "'", "\"", " ", "  ", "\t", "<<",
        "\xe9", "\xff", "\x80", "\x9f", "<c(ff0000ff)>", "<c(red)>", "<c(ff)>", "<s(12)>", "<b>", "<i>",
        "<x(300)>", "\n", "\r"};
    // Units that end the glyph-wise width of a line (it is measured whole from there on).
    auto measuredWhole = [](const std::string& piece) {
        return piece == "\t" || (piece.size() > 2 && piece[0] == '<' && piece.rfind("<c(", 0) != 0);
    };
    std::mt19937 random(7);
    for (int round = 0; round < 150; ++round) {
        std::vector<std::string> texts(1);
        const int count = 20 + int(random() % 600);
        // Most rounds keep to glyphs and colour groups, so that long lines break on the glyph-wise width.
        const bool mixed = round % 3 == 0;
        for (int k = 0; k < count; ++k) {
            size_t p = random() % pieces.size();
            // Tags, line feeds and carriage returns are rarer than glyphs.
            if (pieces[p].size() > 2 && pieces[p][0] == '<' && random() % 4 != 0)
                p = 0;
            if ((pieces[p] == "\n" || pieces[p] == "\r") && random() % 8 != 0)
                p = 2;
            if (measuredWhole(pieces[p]) && (!mixed || random() % 8 != 0))
                p = 3;
            texts.back() += pieces[p];
            if (random() % 40 == 0)
                texts.emplace_back();
        }
        GUI::ResetConsoleBuffer();
        for (const std::string& text : texts)
            GUI::ConsoleBuffer().Print(text);
        std::vector<std::string> lines;
        for (const GUI::eConsoleBuffer::eLine& line : GUI::ConsoleBuffer().Lines())
            lines.push_back(line.text);
        ASSERT_EQ(lines, PrintMeasuringWholeLines(texts, style)) << "round " << round;
    }
    GUI::ResetConsoleBuffer();
}

// With the shipped proportional fonts a password line measures, places its
// caret and finds the character under the pointer by the widths of '*'.
TEST_F(ConsoleFrame, APasswordLineFollowsTheWidthsOfStars)
{
    eInputLine* line = GUI::NewInputLine(desktop, 300, Point2i(100, 400));
    const std::string style = line->GetSkinText(eInputLine::KeyTextStyle);
    const int narrow = GUI::TextAdvance('i', style), star = GUI::TextAdvance('*', style);
    ASSERT_GT(narrow, 0);
    ASSERT_NE(narrow, star) << "the font is proportional";
    line->SetText("iiiiiiii");
    EXPECT_EQ(line->TextWidth(0, 8), 8 * narrow);
    line->SetLineFlag(eInputLine::LinePassword, true);
    EXPECT_EQ(line->TextWidth(0, 8), 8 * star);
    Platform::Input::InjectCursorPosition(100 + 5 * star + star / 2, 405);
    Input::PollDevices();
    EXPECT_EQ(line->CharIndexAtMouse(), 5) << "inside the sixth star";
    line->Destroy();
}

} // namespace
