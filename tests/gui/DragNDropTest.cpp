// Drag and drop through the desktop: the stages dialogs see over accepting
// and refusing targets, the button that ends a drag and the one that does
// not, Escape, a dialog turning modal, a second drag, dialogs destroyed or
// detached in the middle; and the item payload on inventory items: its
// amount from the modifier keys on a stack of 10, the amount's limits,
// leaving a target, the cursor it picks and its picture's place and pulse.
#include "GuiFixture.h"

#include "gui/eGUICursor.h"
#include "gui/ePaintContext.h"
#include "gui/eStuffInfo.h"
#include "render/sprites/eSprite.h"
#include "entity/eGameEntity.h"
#include "units/inventory/eInventoryBox.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/inventory/eStuff.h"

#include <memory>

using namespace GuiTest;
using GUI::DragNDrop::eGenericInfo;
using GUI::DragNDrop::eStuffInfo;

namespace {

constexpr int32_t kLeft = 256;

// A dialog that records the stages it is told and accepts at stage 1 when asked.
class eDropProbe : public eDialog
{
public:
    void OnDragNotify(int stage) override
    {
        stages.push_back(stage);
        // An accepting class sets the acceptance itself; the base refuses.
        if (!accepts)
            eDialog::OnDragNotify(stage);
        else if (stage == 1 && GUI::DragNDrop::GetActive())
            GUI::DragNDrop::GetActive()->accepted = 1;
        if (onStage)
            onStage(stage);
    }
    std::vector<int> TakeStages()
    {
        std::vector<int> taken;
        taken.swap(stages);
        return taken;
    }
    std::vector<int> stages;
    bool accepts = false;
    std::function<void(int)> onStage;
};

eDropProbe* NewDropProbe(eDialog* parent, int x, int y, int width, int height, bool accepts)
{
    auto* probe = new eDropProbe();
    probe->OnCreate();
    probe->SetParent(parent);
    probe->SetSize(width, height);
    probe->SetPosition(x, y);
    probe->accepts = accepts;
    return probe;
}

// A payload that says when it goes.
class eCountedInfo : public eGenericInfo
{
public:
    explicit eCountedInfo(bool* gone) : m_gone(gone) {}
    ~eCountedInfo() override { *m_gone = true; }

private:
    bool* m_gone;
};

eSprite* g_forbidding = nullptr;

class DragNDrop : public GuiFixture
{
protected:
    void SetUp() override
    {
        GuiFixture::SetUp();
        GUI::DragNDrop::StuffServices().inventoryCellSize = [] { return Point2i{30, 20}; };
        kind = eRefPtr<eStuff>::Adopt(new eStuff());
        kind->inventory.width = 2;
        kind->inventory.height = 3;
        kind->inventory.block = 4;
        kind->description = "stack";
        kind->descriptionCached = 1;
        // A free item: the locations naming it own it, the last lets it go.
        stack = new Inventory::eItem(eStuffObject(kind.Get(), 10));
        keeper = Inventory::eLocation::AtItem(stack);
        source = NewDropProbe(desktop, 0, 0, 100, 100, false);
        accepting = NewDropProbe(desktop, 200, 0, 100, 100, true);
        refusing = NewDropProbe(desktop, 400, 0, 100, 100, false);
        MoveTo(50, 50);
    }
    void TearDown() override
    {
        GUI::DragNDrop::ResetDragNDrop();
        GUI::DragNDrop::StuffServices() = GUI::DragNDrop::eStuffServices();
        g_forbidding = nullptr;
        keeper = Inventory::eLocation();
        GuiFixture::TearDown();
    }

    eGenericInfo* StartGeneric(bool* gone = nullptr)
    {
        eGenericInfo* drag = gone ? new eCountedInfo(gone) : new eGenericInfo();
        drag->source = source;
        drag->button = kLeft;
        drag->Start();
        return drag;
    }
    eStuffInfo* StartStack()
    {
        auto* drag = new eStuffInfo(source, Inventory::eLocation::AtItem(stack, -1));
        drag->button = kLeft;
        drag->Start();
        // Off the source, over the bare desktop.
        MoveTo(600, 300);
        return drag;
    }
    // One frame of the cursor drawing.
    void DrawFrame()
    {
        GUI::ePaintContext context(nullptr, 20, {640, 480});
        if (eGenericInfo* drag = GUI::DragNDrop::GetActive())
            drag->Draw(context);
    }

    eRefPtr<eStuff> kind;
    Inventory::eItem* stack = nullptr;
    Inventory::eLocation keeper;
    eDropProbe* source = nullptr;
    eDropProbe* accepting = nullptr;
    eDropProbe* refusing = nullptr;
};

} // namespace

TEST_F(DragNDrop, StagesOverARefusingThenAnAcceptingTargetAndTheDrop)
{
    Button(0, true);
    eGenericInfo* drag = StartGeneric();
    EXPECT_TRUE(source->HasFlag(eDialog::FlagDragSource));
    MoveTo(450, 50);
    EXPECT_EQ(refusing->TakeStages(), (std::vector<int>{0, 1}));
    EXPECT_TRUE(refusing->HasFlag(eDialog::FlagDropTarget));
    EXPECT_EQ(drag->accepted, 0);
    DrawFrame();
    DrawFrame();
    EXPECT_EQ(source->TakeStages(), (std::vector<int>{4, 4})) << "nobody accepts: the source each frame";
    MoveTo(250, 50);
    EXPECT_EQ(refusing->TakeStages(), (std::vector<int>{2}));
    EXPECT_FALSE(refusing->HasFlag(eDialog::FlagDropTarget));
    EXPECT_EQ(accepting->TakeStages(), (std::vector<int>{0, 1}));
    EXPECT_EQ(drag->accepted, 1);
    MoveTo(260, 60);
    EXPECT_EQ(accepting->TakeStages(), (std::vector<int>{1}));
    DrawFrame();
    EXPECT_EQ(accepting->TakeStages(), (std::vector<int>{3}));
    EXPECT_TRUE(source->TakeStages().empty());
    Button(0, false);
    EXPECT_EQ(accepting->TakeStages(), (std::vector<int>{5}));
    EXPECT_EQ(source->TakeStages(), (std::vector<int>{6}));
    EXPECT_EQ(GUI::DragNDrop::GetActive(), nullptr);
    EXPECT_FALSE(source->HasFlag(eDialog::FlagDragSource));
    EXPECT_FALSE(accepting->HasFlag(eDialog::FlagDropTarget));
}

TEST_F(DragNDrop, AnotherButtonDoesNothingAndTheStartingOneDropsEvenWithNoTarget)
{
    Button(0, true);
    bool gone = false;
    StartGeneric(&gone);
    Button(1, true);
    Button(1, false);
    EXPECT_FALSE(gone);
    EXPECT_EQ(GUI::DragNDrop::GetActive()->target, nullptr);
    Button(0, false);
    EXPECT_TRUE(gone);
    EXPECT_EQ(source->TakeStages(), (std::vector<int>{6}));
}

TEST_F(DragNDrop, EscapeEndsTheDragRefused)
{
    Button(0, true);
    StartGeneric();
    MoveTo(250, 50);
    accepting->TakeStages();
    Tap(kEscape);
    EXPECT_EQ(GUI::DragNDrop::GetActive(), nullptr);
    EXPECT_EQ(accepting->TakeStages(), (std::vector<int>{5}));
    EXPECT_EQ(source->TakeStages(), (std::vector<int>{6}));
}

TEST_F(DragNDrop, ADialogTurningModalDropsOnTheDialogUnderThePointer)
{
    Button(0, true);
    StartGeneric();
    MoveTo(250, 50);
    accepting->TakeStages();
    int acceptedAtDrop = -1;
    accepting->onStage = [&](int stage) {
        if (stage == 5)
            acceptedAtDrop = GUI::DragNDrop::GetActive() ? GUI::DragNDrop::GetActive()->accepted : -2;
    };
    eDialog* box = NewProbe(desktop, 300, 300, 50, 50);
    box->SetModal(true);
    EXPECT_EQ(GUI::DragNDrop::GetActive(), nullptr);
    EXPECT_EQ(accepting->TakeStages(), (std::vector<int>{5}));
    EXPECT_EQ(acceptedAtDrop, 1) << "the target accepted when the box came";
    EXPECT_EQ(source->TakeStages(), (std::vector<int>{6}));
    // The release that follows finds no drag.
    Button(0, false);
    EXPECT_TRUE(source->TakeStages().empty());
}

TEST_F(DragNDrop, StartingADragEndsTheRunningOne)
{
    Button(0, true);
    bool firstGone = false, secondGone = false;
    StartGeneric(&firstGone);
    MoveTo(250, 50);
    eGenericInfo* second = StartGeneric(&secondGone);
    EXPECT_TRUE(firstGone);
    EXPECT_FALSE(secondGone);
    EXPECT_EQ(GUI::DragNDrop::GetActive(), second);
    EXPECT_EQ(accepting->TakeStages(), (std::vector<int>{0, 1, 5}));
    EXPECT_EQ(source->TakeStages(), (std::vector<int>{6}));
    EXPECT_TRUE(source->HasFlag(eDialog::FlagDragSource)) << "the source of the new drag";
    EXPECT_EQ(second->target, nullptr);
}

TEST_F(DragNDrop, ADragStartedByAStageHandlerEndsTheRunningOneAfterItsStepAndKeepsItsFlags)
{
    Button(0, true);
    bool firstGone = false, secondGone = false;
    StartGeneric(&firstGone);
    eGenericInfo* second = nullptr;
    // Entered, the accepting target starts a new drag from the same source.
    accepting->onStage = [&](int stage) {
        if (stage == 0 && !second)
            second = StartGeneric(&secondGone);
    };
    MoveTo(250, 50);
    EXPECT_TRUE(firstGone);
    EXPECT_FALSE(secondGone);
    ASSERT_EQ(GUI::DragNDrop::GetActive(), second);
    EXPECT_TRUE(source->HasFlag(eDialog::FlagDragSource)) << "the new drag's source";
    EXPECT_EQ(source->TakeStages(), (std::vector<int>{6}));
    // The old drag's entry stopped at its end: a drop, and no stage 1 after it.
    EXPECT_EQ(accepting->TakeStages(), (std::vector<int>{0, 5}));
    MoveTo(260, 50);
    EXPECT_EQ(accepting->TakeStages(), (std::vector<int>{0, 1}));
    EXPECT_TRUE(accepting->HasFlag(eDialog::FlagDropTarget));
    Button(0, false);
    EXPECT_TRUE(secondGone);
}

TEST_F(DragNDrop, ATargetDestroyedByItsOwnStageEndsTheDragOnceTheStepHasReturned)
{
    Button(0, true);
    SoftLink<eDialog> refusingLink = refusing;
    refusing->onStage = [&](int stage) {
        if (stage == 0)
            if (eDialog* d = refusingLink.Get())
                d->Destroy();
    };
    bool gone = false;
    StartGeneric(&gone);
    MoveTo(450, 50);
    EXPECT_TRUE(gone);
    EXPECT_EQ(GUI::DragNDrop::GetActive(), nullptr);
    // Entered, then (refused) the drop as its detach ended the drag; the source is told.
    EXPECT_EQ(refusing->TakeStages(), (std::vector<int>{0, 5}));
    EXPECT_EQ(source->TakeStages(), (std::vector<int>{6}));
    Tick();
    EXPECT_EQ(refusingLink.Get(), nullptr);
    MoveTo(460, 60);
    Button(0, false);
}

TEST_F(DragNDrop, ATargetsParentDetachedMidDragEndsItRefused)
{
    eDialog* window = NewProbe(desktop, 0, 200, 300, 200);
    eDropProbe* inner = NewDropProbe(window, 10, 10, 100, 100, true);
    Button(0, true);
    bool gone = false;
    StartGeneric(&gone);
    MoveTo(50, 250);
    EXPECT_EQ(inner->TakeStages(), (std::vector<int>{0, 1}));
    // The window goes at once (no dispatch runs), its child with it: what the child saw is kept outside.
    int acceptedAtDrop = -1;
    std::vector<int> seen;
    inner->onStage = [&](int stage) {
        seen.push_back(stage);
        acceptedAtDrop = GUI::DragNDrop::GetActive()->accepted;
    };
    window->Destroy();
    EXPECT_TRUE(gone);
    EXPECT_EQ(seen, (std::vector<int>{5}));
    EXPECT_EQ(acceptedAtDrop, 0);
    EXPECT_EQ(source->TakeStages(), (std::vector<int>{6}));
    Button(0, false);
}

TEST_F(DragNDrop, ASourceDestroyedMidDragEndsItAndADropThatDestroysTheTargetIsSafe)
{
    Button(0, true);
    bool gone = false;
    StartGeneric(&gone);
    MoveTo(250, 50);
    SoftLink<eDialog> targetLink = accepting;
    accepting->onStage = [&](int stage) {
        if (stage == 5)
            if (eDialog* d = targetLink.Get())
                d->Destroy();
    };
    source->Destroy();
    EXPECT_TRUE(gone) << "the source's detach ends the drag";
    EXPECT_EQ(GUI::DragNDrop::GetActive(), nullptr);
    Tick();
    EXPECT_EQ(targetLink.Get(), nullptr);
    Button(0, false);
}

TEST_F(DragNDrop, ShiftCtrlAndPlainAmountsOfAStackOfTen)
{
    Button(0, true);
    eStuffInfo* drag = StartStack();
    EXPECT_EQ(drag->kind, eStuffInfo::Kind());
    EXPECT_EQ(drag->GetAmount(), 10);
    EXPECT_EQ(drag->RememberedModifiers(), -1);
    Tick(); // the first poll: no key held, nothing changes
    EXPECT_EQ(drag->RememberedModifiers(), 0);
    EXPECT_TRUE(source->TakeStages().empty());
    DrawFrame();
    EXPECT_FALSE(drag->NeedsRedraw());
    struct
    {
        int key; // held while polled, 0 none
        int32_t amount;
    } const steps[] = {{kLeftShift, 1}, {0, 10}, {kLeftCtrl, 4}, {0, 10}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.key);
        if (step.key)
            Key(step.key, true);
        RunUntil(g_now + 50);
        EXPECT_EQ(drag->GetAmount(), step.amount);
        EXPECT_EQ(source->TakeStages(), (std::vector<int>{7})) << "told within one poll";
        EXPECT_TRUE(drag->NeedsRedraw());
        DrawFrame();
        if (step.key)
            Key(step.key, false);
    }
    // The kind moving more at once than the stack holds: the whole stack.
    kind->inventory.block = 25;
    Key(kLeftCtrl, true);
    RunUntil(g_now + 50);
    EXPECT_EQ(drag->GetAmount(), 10);
    EXPECT_TRUE(source->TakeStages().empty()) << "unchanged: nobody told";
    Key(kLeftCtrl, false);
    Button(0, false);
}

TEST_F(DragNDrop, TheAmountStaysWithinTheStackAndAnEmptyLocationDragsNothing)
{
    Button(0, true);
    eStuffInfo* drag = StartStack();
    const struct
    {
        int32_t asked, kept;
    } cases[] = {{-5, 0}, {0, 0}, {3, 3}, {10, 10}, {11, 10}, {INT32_MAX, 10}, {INT32_MIN, 0}};
    for (const auto& c : cases) {
        drag->SetAmount(c.asked);
        EXPECT_EQ(drag->GetAmount(), c.kept) << c.asked;
        EXPECT_EQ(drag->GetSourceLocation().GetAmount(), c.kept) << c.asked;
    }
    // A stored negative amount counts as 1.
    drag->location.SetAmount(-1);
    EXPECT_EQ(drag->GetAmount(), 1);
    // The stack emptied under the drag: nothing to take, whatever the keys.
    stack->SetAmount(0);
    EXPECT_EQ(drag->GetDefaultAmount(), 0);
    drag->SetAmount(5);
    EXPECT_EQ(drag->GetAmount(), 0);
    Button(0, false);

    // A box cell with no item: no amount, no picture size, an empty source location.
    Button(0, true);
    auto* empty = new eStuffInfo(source, Inventory::eLocation::AtBoxCell(nullptr, {3, 3}, -1));
    empty->button = kLeft;
    empty->Start();
    EXPECT_EQ(empty->GetDefaultAmount(), 0);
    EXPECT_EQ(empty->PictureSize(), (Point2i{0, 0}));
    EXPECT_EQ(empty->GetSourceLocation().GetKind(), Inventory::eLocation::KindNone);
    DrawFrame();
    Button(0, false);
}

TEST_F(DragNDrop, ABoxCellsItemIsDraggedFromItsCellAndThePictureCentresOnThePointer)
{
    eGameEntity owner;
    eRefPtr<Inventory::eBox> held = eRefPtr<Inventory::eBox>::Adopt(new Inventory::eBox());
    Inventory::eBox* box = held.Get();
    box->SetSize(4, 4);
    box->SetOwner(&owner);
    Inventory::eItem* cellStack = new Inventory::eItem(eStuffObject(kind.Get(), 6));
    box->Append(cellStack, {1, 2});
    Button(0, true);
    auto* drag = new eStuffInfo(source, Inventory::eLocation::AtBoxCell(box, {1, 2}, -1));
    drag->button = kLeft;
    drag->Start();
    EXPECT_EQ(drag->GetAmount(), 6);
    // 2 x 3 cells of 30 x 20 pixels.
    EXPECT_EQ(drag->PictureSize(), (Point2i{60, 60}));
    EXPECT_EQ(drag->pictureOffset, (Point2i{-30, -30}));
    const Inventory::eLocation from = drag->GetSourceLocation();
    EXPECT_EQ(from.GetBox(), box);
    EXPECT_EQ(from.GetCell(), (Inventory::eCell{1, 2}));
    EXPECT_EQ(from.GetAmount(), 6);
    EXPECT_EQ(from.GetItem(), cellStack);
    Button(0, false);
}

TEST_F(DragNDrop, LeavingATargetResetsTheAmountAndTheHoverCursor)
{
    Key(kLeftShift, true);
    Button(0, true);
    eStuffInfo* drag = StartStack();
    Tick();
    EXPECT_EQ(drag->GetAmount(), 1);
    eRefPtr<eSprite> hover = eRefPtr<eSprite>::Adopt(new eSprite());
    // The accepting target asks for 3 and shows its own cursor.
    accepting->onStage = [&](int stage) {
        if (stage == 1) {
            drag->SetAmount(3);
            drag->SetHoverCursor(hover.Get());
        }
    };
    MoveTo(250, 50);
    EXPECT_EQ(drag->GetAmount(), 3);
    DrawFrame();
    EXPECT_EQ(GUI::GetCursor(), hover.Get());
    source->TakeStages();
    MoveTo(450, 50);
    EXPECT_EQ(drag->GetAmount(), 1) << "what the held Shift gives";
    EXPECT_EQ(drag->GetHoverCursor(), nullptr);
    EXPECT_EQ(source->TakeStages(), (std::vector<int>{7}));
    Key(kLeftShift, false);
    Button(0, false);
}

TEST_F(DragNDrop, ThePictureAlphaPulsesOverOneSecond)
{
    const struct
    {
        int64_t ms;
        int alpha;
    } cases[] = {{0, 255}, {2, 255}, {300, 106}, {472, 20}, {512, 20}, {552, 20}, {800, 144}, {1024, 255}, {1536, 20}};
    for (const auto& c : cases)
        EXPECT_EQ(GUI::DragNDrop::PulseAlpha(c.ms), c.alpha) << c.ms;
}

TEST_F(DragNDrop, ASourceEndingTheDragWhenToldOfANewAmountOrDestroyedThenIsSafe)
{
    Button(0, true);
    eStuffInfo* drag = StartStack();
    Tick();
    // Told of the amount by the keys' poll, the source ends the drag: the payload goes after the poll.
    source->onStage = [&](int stage) {
        if (stage == eStuffInfo::kStageAmount)
            drag->End();
    };
    Key(kLeftShift, true);
    RunUntil(g_now + 50);
    EXPECT_EQ(GUI::DragNDrop::GetActive(), nullptr);
    EXPECT_EQ(source->TakeStages(), (std::vector<int>{7, 6}));
    // No poll of the gone payload follows.
    RunUntil(g_now + 200);
    Key(kLeftShift, false);
    Button(0, false);

    // Destroyed by its own amount notice, in the middle of a target's leave.
    Button(0, true);
    drag = StartStack();
    Tick();
    SoftLink<eDialog> sourceLink = source;
    source->onStage = [&](int stage) {
        if (stage == eStuffInfo::kStageAmount)
            if (eDialog* d = sourceLink.Get())
                d->Destroy();
    };
    accepting->onStage = [&](int stage) {
        if (stage == 1)
            drag->SetAmount(2);
    };
    MoveTo(250, 50);
    EXPECT_EQ(GUI::DragNDrop::GetActive(), nullptr) << "the source's detach ended it";
    Tick();
    EXPECT_EQ(sourceLink.Get(), nullptr);
    Button(0, false);
}

TEST_F(DragNDrop, ADragWaitingForItsEndForgetsItsSourceDestroyedMeanwhile)
{
    Button(0, true);
    bool firstGone = false, secondGone = false;
    eDropProbe* other = NewDropProbe(desktop, 0, 200, 100, 100, false);
    StartGeneric(&firstGone);
    SoftLink<eDialog> sourceLink = source;
    eGenericInfo* second = nullptr;
    // Entered, the target starts a drag of its own from another dialog (the
    // first one's end waits for this step) and then destroys the first one's
    // source, which no dispatch holds: it goes at once.
    accepting->onStage = [&](int stage) {
        if (stage != 0 || second)
            return;
        second = new eCountedInfo(&secondGone);
        second->source = other;
        second->button = kLeft;
        second->Start();
        if (eDialog* d = sourceLink.Get())
            d->Destroy();
    };
    MoveTo(250, 50);
    EXPECT_EQ(sourceLink.Get(), nullptr);
    EXPECT_TRUE(firstGone) << "the first drag ended once the step returned";
    EXPECT_FALSE(secondGone);
    ASSERT_EQ(GUI::DragNDrop::GetActive(), second);
    EXPECT_TRUE(other->HasFlag(eDialog::FlagDragSource));
    EXPECT_EQ(accepting->TakeStages(), (std::vector<int>{0, 5}));
    Button(0, false);
    EXPECT_TRUE(secondGone);
    EXPECT_EQ(other->TakeStages(), (std::vector<int>{6}));
}

TEST_F(DragNDrop, TheAmountTheKeysGiveAgreesWithAPlainReferenceAtTheStacksEdges)
{
    const int32_t counts[] = {0, 1, 2, 9, 10, 11, INT32_MAX};
    const int32_t blocks[] = {-1, 0, 1, 4, 10, 11, INT32_MAX};
    const struct
    {
        std::vector<int> keys;
        int32_t modifiers;
    } held[] = {{{}, 0}, {{kLeftShift}, Input::kShift}, {{kLeftCtrl}, Input::kCtrl},
                {{kLeftShift, kLeftCtrl}, Input::kShift | Input::kCtrl}};
    for (const auto& keys : held)
        for (int32_t count : counts)
            for (int32_t block : blocks) {
                SCOPED_TRACE(testing::Message() << "count " << count << " block " << block << " modifiers "
                                                << keys.modifiers);
                stack->SetAmount(count);
                kind->inventory.block = block;
                for (int key : keys.keys)
                    Key(key, true);
                Button(0, true);
                eStuffInfo* drag = StartStack();
                EXPECT_EQ(drag->GetAmount(), count) << "the whole stack before the first poll";
                Tick();
                ASSERT_EQ(drag->RememberedModifiers(), keys.modifiers);
                // The reference: Ctrl the kind's move-at-once amount (at most the
                // stack), else Shift one, else the whole stack; the dragged amount
                // is that kept within the stack.
                int32_t wanted = count;
                if (count <= 0)
                    wanted = 0;
                else if (keys.modifiers & Input::kCtrl)
                    wanted = block < count ? block : count;
                else if (keys.modifiers & Input::kShift)
                    wanted = 1;
                const int32_t kept = wanted < 0 ? 0 : wanted > count ? count : wanted;
                EXPECT_EQ(drag->GetDefaultAmount(), wanted);
                EXPECT_EQ(drag->GetAmount(), kept);
                EXPECT_EQ(drag->GetSourceLocation().GetAmount(), kept);
                const std::vector<int> told = kept != count ? std::vector<int>{7} : std::vector<int>{};
                EXPECT_EQ(source->TakeStages(), told) << "told exactly when the amount changed";
                Button(0, false);
                source->TakeStages();
                for (int key : keys.keys)
                    Key(key, false);
            }
}

TEST_F(DragNDrop, ThreeDragsStartedInOneStepLeaveTheLastActiveAndTheOthersEndedOnce)
{
    Button(0, true);
    bool firstGone = false, secondGone = false, thirdGone = false;
    eDropProbe* second = NewDropProbe(desktop, 0, 200, 50, 50, false);
    eDropProbe* third = NewDropProbe(desktop, 100, 200, 50, 50, false);
    StartGeneric(&firstGone);
    SoftLink<eDialog> firstSource = source, secondSource = second;
    eGenericInfo* last = nullptr;
    auto start = [&](eDialog* from, bool* gone) {
        auto* drag = new eCountedInfo(gone);
        drag->source = from;
        drag->button = kLeft;
        drag->Start();
        return drag;
    };
    accepting->onStage = [&](int stage) {
        if (stage != 0 || last)
            return;
        start(second, &secondGone); // the first drag's end waits for this step
        last = start(third, &thirdGone); // the second one ends at once
        EXPECT_TRUE(secondGone);
        EXPECT_FALSE(firstGone);
        // Both earlier sources go at once, no dispatch holding them.
        for (SoftLink<eDialog>* link : {&firstSource, &secondSource})
            if (eDialog* d = link->Get())
                d->Destroy();
    };
    MoveTo(250, 50);
    EXPECT_TRUE(firstGone);
    EXPECT_FALSE(thirdGone);
    ASSERT_EQ(GUI::DragNDrop::GetActive(), last);
    EXPECT_TRUE(third->HasFlag(eDialog::FlagDragSource));
    EXPECT_EQ(accepting->TakeStages(), (std::vector<int>{0, 5})) << "the first drag's drop only";
    Button(0, false);
    EXPECT_TRUE(thirdGone);
    EXPECT_EQ(third->TakeStages(), (std::vector<int>{6}));
    EXPECT_FALSE(third->HasFlag(eDialog::FlagDragSource));
}
