// Finding the dialog under the pointer in a tree of 10,000 dialogs.
//
// The desktop (640 x 480) holds 100 windows of 64 x 48 pixels in a 10 x 10
// grid, each with 99 children of 5 x 4 pixels in an 11 x 9 grid (10,000
// dialogs in all, every one hit-testable). "Find" asks the desktop for the
// dialog under each of 1,024 fixed points; "dispatch" moves the pointer
// between points in different children, so every move changes the hover
// (a leave and an enter) and the whole road runs: the injected cursor, the
// mouse poll, the desktop's edge events, the hit search and the hover
// change. The reference walks the whole tree for each point, computing each
// dialog's screen rectangle from its ancestors' positions, and keeps the
// last visible, hit-testable dialog that contains the point (the topmost in
// drawing order), which is the answer the tree's search must give too.
#include "bench/RatioReporter.h"

#include "device/eDeviceInput.h"
#include "device/eWindowMain.h"
#include "gui/eDesktop.h"
#include "gui/eGUI.h"
#include "gui/eDialog.h"
#include "gui/eDialogFactory.h"
#include "gui/eFocus.h"
#include "gui/eModalDialogs.h"
#include "gui/ePostedEvents.h"
#include "platform/input/eInputDevice.h"
#include "platform/system/eDesktop.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kPoints = 1024;

Point2i Screen() { return Point2i(640, 480); }

struct eTree
{
    eTree()
    {
        Platform::SetHeadless(true);
        Device::MainWindow().Create();
        Device::SetMainWindowActive(true);
        Device::CreateDirectInput();
        Device::Input::InitDevices();
        Device::Input::SetDelivery(&GUI::DeliverInputEvent);
        GUI::SetScreenSizeSource(&Screen);
        GUI::RegisterDialogClasses();
        GUI::CreateDesktop();
        desktop = GUI::GetDesktop();
        for (int w = 0; w < 100; ++w) {
            eDialog* window = GUI::NewDialog(desktop, Point2i(64, 48), Point2i((w % 10) * 64, (w / 10) * 48));
            for (int c = 0; c < 99; ++c)
                GUI::NewDialog(window, Point2i(5, 4), Point2i(2 + (c % 11) * 5, 4 + (c / 11) * 4));
        }
        unsigned seed = 12345;
        for (int i = 0; i < kPoints; ++i) {
            seed = seed * 1103515245u + 12345u;
            const int x = int((seed >> 8) % 640);
            seed = seed * 1103515245u + 12345u;
            points.emplace_back(x, int((seed >> 8) % 480));
        }
        // Pairs of points in different children of different windows.
        for (int i = 0; i < kPoints; ++i) {
            const int w = i % 100, c = (i * 7) % 99;
            moves.emplace_back((w % 10) * 64 + 2 + (c % 11) * 5 + 2, (w / 10) * 48 + 4 + (c / 11) * 4 + 1);
        }
        GUI::ProcessPostedEvents();
    }

    eDialog* desktop = nullptr;
    std::vector<Point2i> points;
    std::vector<Point2i> moves;
};

eTree& Tree()
{
    static eTree tree;
    return tree;
}

// The topmost hit of a walk over every dialog, each with its screen rectangle.
eDialog* BruteForceAt(eDialog* dialog, const Point2i& origin, const Point2i& point, eDialog* best)
{
    if (!dialog->IsVisible())
        return best;
    const int left = origin.x + dialog->X(), top = origin.y + dialog->Y();
    if (dialog->HasInputFlag(eDialog::InputHitTest) && point.x >= left && point.y >= top &&
        point.x < left + dialog->Width() && point.y < top + dialog->Height())
        best = dialog;
    for (eDialog* child : dialog->Children())
        best = BruteForceAt(child, Point2i(left, top), point, best);
    return best;
}

void CheckSameAnswers()
{
    eTree& tree = Tree();
    for (const Point2i& p : tree.points) {
        if (tree.desktop->FindDialogAt(p) != BruteForceAt(tree.desktop, Point2i(), p, nullptr)) {
            std::fprintf(stderr, "the hit search and the brute-force walk disagree at %d, %d\n", p.x, p.y);
            std::abort();
        }
    }
}

void BM_FindDialogAt(benchmark::State& state)
{
    eTree& tree = Tree();
    CheckSameAnswers();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tree.desktop->FindDialogAt(tree.points[i]));
        i = (i + 1) % tree.points.size();
    }
}
BENCHMARK(BM_FindDialogAt);

void BM_BruteForceAt(benchmark::State& state)
{
    eTree& tree = Tree();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(BruteForceAt(tree.desktop, Point2i(), tree.points[i], nullptr));
        i = (i + 1) % tree.points.size();
    }
}
BENCHMARK(BM_BruteForceAt);

void BM_MouseMoveDispatch(benchmark::State& state)
{
    eTree& tree = Tree();
    size_t i = 0;
    eDialog* previous = nullptr;
    for (auto _ : state) {
        const Point2i& p = tree.moves[i];
        Platform::Input::InjectCursorPosition(p.x, p.y);
        Input::PollDevices();
        i = (i + 1) % tree.moves.size();
        if (GUI::GetHoverDialog() == previous)
            state.SkipWithError("the hover did not change");
        previous = GUI::GetHoverDialog();
        // The tick's posted hover refresh, taken off the queue as the tasks do.
        GUI::ResetPostedEvents();
    }
}
BENCHMARK(BM_MouseMoveDispatch);

void BM_BruteForceMove(benchmark::State& state)
{
    eTree& tree = Tree();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(BruteForceAt(tree.desktop, Point2i(), tree.moves[i], nullptr));
        i = (i + 1) % tree.moves.size();
    }
}
BENCHMARK(BM_BruteForceMove);

} // namespace

int main(int argc, char** argv)
{
    return Bench::RunWithRatios(argc, argv,
                                {{"find_dialog_at_vs_brute_force", "BM_FindDialogAt", "BM_BruteForceAt"},
                                 {"mouse_move_dispatch_vs_brute_force", "BM_MouseMoveDispatch", "BM_BruteForceMove"},
                                 {"resize_layout_vs_direct_scale", "BM_ResizeLayoutApply", "BM_DirectScale"},
                                 {"editor_refresh_vs_list_request", "BM_EditorRefresh", "BM_BareListRequest"}},
                                {{"desktop_frame_vs_direct_sprites", "BM_DesktopFrameVsDirectSprites", "reference_over_ours"},
                                 {"hit_mask_vs_alpha_scan", "BM_HitMaskVsAlphaScan", "reference_over_ours"},
                                 {"page_dispatch_vs_brute_force", "BM_PageTableDispatch", "reference_over_ours"}});
}
