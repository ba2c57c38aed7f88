/*
 * Implements the actions a page script can run and the table that leads a page's events to them.
 * An action with arguments takes them in Read, and its Execute works on CurrentTarget, so actions
 * are tied together through the current page context. Creators add a child dialog and run their
 * nested actions in a copied context aimed at it. The function table turns a hook or a command
 * into a column number, and RunOnPage runs that column in a fresh context. RunCreate has to come
 * before any key command, because it binds the keys.
 */
#include "gui/ePageScripts.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "data/eSDLReader.h"
#include "data/eText.h"
#include "device/eKeyNames.h"
#include "gui/eButton.h"
#include "gui/eDesktop.h"
#include "gui/eDialogFactory.h"
#include "gui/eDialogLayout.h"
#include "gui/eDialogPage.h"
#include "gui/eFXDialog.h"
#include "gui/eFrontEndServices.h"
#include "gui/eMenuSkinScope.h"
#include "gui/ePages.h"
#include "io/eResourceName.h"
#include "script/events/eScriptEvaluators.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Script {

namespace {

// Where the reader stands, for messages given after loading.
std::string ReadLocation(eSDLReader& reader)
{
    return reader.CurrentLexer().Location();
}

// Null when no context is current or the current one is not a page context; callers test for it,
// so a page action run elsewhere does nothing.
eContextPage* PageContext()
{
    return dynamic_cast<eContextPage*>(CurrentContext());
}

// ---- page actions

class ePageBack : public eAction
{
public:
    void Execute() override { GUI::PageBack(true); }
};

class eButtonArrange : public eAction
{
public:
    void Execute() override
    {
        if (eDialog* target = CurrentTarget())
            GUI::ArrangeChildren(target, GUI::ArrangeUp, {eDialog::kFarEdge, eDialog::kFarEdge});
    }
};

class eDialogClose : public eAction
{
public:
    // The path is kept as an evaluator and worked out again at each Execute, so one action may
    // close different dialogs on different runs.
    void Read(eSDLReader& reader) override { path = ReadEvaluator(reader); }
    void Execute() override { CloseDialog(EvaluateToText(path.get(), std::string())); }
    std::unique_ptr<eEvaluator> path;
};

// The parent's size the percentages are taken of (the target's own without one).
Point2i ParentSize(const eDialog* target)
{
    return target->Parent() ? target->Parent()->Size() : target->Size();
}

// Pixels from a script's float: fractions dropped, stopping 2^24 pixels out
// either way, far past every screen yet near enough that the positions and
// sizes of a chain of such dialogs add up without leaving the int32 range;
// NaN (an infinite percentage of nothing) is 0.
constexpr double kFarPixels = 1 << 24;

int32_t ToPixels(float pixels)
{
    // NaN has to be caught first: its comparisons are false, so clamp would hand it through and
    // the conversion to int32 would be undefined. Infinities are clamped like other values, and
    // the cast drops fractions toward zero, so -3.7 gives -3.
    if (std::isnan(pixels))
        return 0;
    return int32_t(std::clamp<double>(pixels, -kFarPixels, kFarPixels));
}

// Two values, horizontal first.
class ePairAction : public eAction
{
public:
    // The order of these two reads is the script's syntax: horizontal value, then vertical.
    void Read(eSDLReader& reader) override
    {
        first = ReadEvaluator(reader);
        second = ReadEvaluator(reader);
    }
    Point2i Integers() const { return {EvaluateToInt(first.get(), 0), EvaluateToInt(second.get(), 0)}; }
    // Percentages of the parent's size, fractions dropped.
    Point2i OfParent(const eDialog* target) const
    {
        // The parent's size is taken at execution, so the result does not follow later size
        // changes of the parent. With a parent 801 pixels wide, 50 percent comes to about 400.5
        // and gives 400.
        const Point2i parent = ParentSize(target);
        const float x = EvaluateToFloat(first.get(), 0.0f), y = EvaluateToFloat(second.get(), 0.0f);
        return {ToPixels(x * float(parent.x) * 0.01f), ToPixels(float(parent.y) * y * 0.01f)};
    }
    std::unique_ptr<eEvaluator> first, second;
};

class eSize : public ePairAction
{
public:
    void Execute() override
    {
        eDialog* target = CurrentTarget();
        if (!target)
            return;
        const Point2i size = Integers();
        // An unchanged size is not set again, which spares the dialog a needless SetSize call.
        if (size != target->Size())
            target->SetSize(size.x, size.y);
    }
};

class eSizePercent : public ePairAction
{
public:
    void Execute() override
    {
        eDialog* target = CurrentTarget();
        if (!target)
            return;
        const Point2i size = OfParent(target);
        if (size != target->Size())
            target->SetSize(size.x, size.y);
    }
};

class eLocation : public ePairAction
{
public:
    void Execute() override
    {
        if (eDialog* target = CurrentTarget())
            target->SetPosition(Integers());
    }
};

class eLocationPercent : public ePairAction
{
public:
    void Execute() override
    {
        if (eDialog* target = CurrentTarget())
            target->SetPosition(OfParent(target));
    }
};

// Gives a value that SetPosition takes in place of a coordinate: 0 for the near edge, or one of
// eDialog's special constants.
int32_t ReadAlignWord(eSDLReader& reader)
{
    const std::string& word = reader.ReadIdentifier(true);
    if (word == "begin")
        return 0;
    if (word == "center")
        return eDialog::kCentre;
    if (word == "end")
        return eDialog::kFarEdge;
    // No return follows, so the function relies on RaiseError not coming back.
    reader.RaiseError("ePageScripts", __LINE__, "unexpected token");
}

class eAlign : public eAction
{
public:
    // The words are turned into numbers while the script is read, so a misspelt one is reported at
    // loading and Execute has nothing left to evaluate.
    void Read(eSDLReader& reader) override
    {
        x = ReadAlignWord(reader);
        y = ReadAlignWord(reader);
    }
    void Execute() override
    {
        if (eDialog* target = CurrentTarget())
            target->SetPosition(x, y);
    }
    int32_t x = 0, y = 0;
};

class eText : public eAction
{
public:
    void Read(eSDLReader& reader) override { key = ReadEvaluator(reader); }
    void Execute() override
    {
        eDialog* target = CurrentTarget();
        if (!target)
            return;
        // The evaluated string is a key for Lang::GetText and not the text shown. The lookup
        // happens at each Execute.
        const std::string text = EvaluateToText(key.get(), std::string());
        target->SetText(Lang::GetText(text.c_str()));
    }
    std::unique_ptr<eEvaluator> key;
};

class eNavigation : public eAction
{
public:
    // Only "enter" is followed by a location; reading an evaluator after "exit" would swallow the
    // start of the next action.
    void Read(eSDLReader& reader) override
    {
        const std::string& word = reader.ReadIdentifier(true);
        if (word == "enter") {
            enter = true;
            location = ReadEvaluator(reader);
        } else if (word != "exit") {
            reader.RaiseError("ePageScripts", __LINE__, "unexpected token");
        }
    }
    void Execute() override
    {
        const GUI::eFrontEndServices& services = GUI::FrontEndServices();
        // Leaving is optional: without an exit service the action does nothing. Entering is not,
        // so below a missing service and one that returns false both end in the same fatal error.
        if (!enter) {
            if (services.exitPageLocation)
                services.exitPageLocation();
            return;
        }
        const std::string name = EvaluateToText(location.get(), std::string());
        if (!services.enterPageLocation || !services.enterPageLocation(name))
            Core::RaiseFatalError(__FILE__, __LINE__, Core::format("Page location \"%1%\" not found") % name);
    }
    bool enter = false;
    std::unique_ptr<eEvaluator> location;
};

// ---- dialog creators

class eDialogCreate : public eActionComplex
{
public:
    // The location is taken before the name is consumed, so a later warning points at the creator
    // itself. The rest follows the script's order: name, the subclass's own arguments, then the
    // nested actions read by the base class.
    void Read(eSDLReader& reader) override
    {
        location = ReadLocation(reader);
        name = ReadEvaluator(reader);
        ReadArguments(reader);
        eActionComplex::Read(reader);
    }
    // Closes the old child, makes the new one through the virtual Create, names it and runs the
    // nested actions on it. When Create gives null, the nested actions are skipped with a warning.
    void Execute() override
    {
        eContextPage* context = PageContext();
        eDialog* target = CurrentTarget();
        if (!context || !target)
            return;
        // The nested actions get a copy because its target is changed below; the actions that
        // follow this creator must still find the outer target.
        eContextPage copy(*context);
        const std::string wanted = EvaluateToText(name.get(), std::string());
        // A creator replaces the same-named child.
        CloseDialog(wanted);
        // The name is used as a path, so closing it can take the target away as well, for example
        // with "..". The raw pointer would then dangle, so the weak link is asked again before it
        // is used.
        if (!CurrentTarget())
            return;
        // A context whose page link is empty sends the commands to the target instead.
        eDialog* page = context->page.Get();
        eDialog* made = Create(target, page ? page : target, wanted);
        if (!made) {
            Core::LogWarningString(
                __FILE__, __LINE__,
                (Core::format("No dialog class '%1%': the creator \"%2%\" and its actions are skipped\n%3%") %
                 ClassName(wanted) % wanted % location)
                    .str());
            return;
        }
        // The name is evaluated afresh and set on the dialog whatever class it was made from.
        // Button and end events are looked up by this name, and the next run of the creator finds
        // the child to replace by it.
        const std::string named = EvaluateToText(name.get(), std::string());
        if (made->Name() != named)
            made->SetName(named);
        copy.target = made;
        // While the scope lives the copy is the current context, so CurrentTarget gives the new
        // dialog to the nested actions, including creators, which thereby nest their dialogs.
        eContextScope scope(&copy);
        eActionComplex::Execute();
    }

    // For subclasses with arguments of their own, which stand between the name and the nested
    // actions.
    virtual void ReadArguments(eSDLReader& reader) { (void)reader; }
    // The class the creator asks the dialog factory for.
    virtual std::string ClassName(const std::string& name) const { return name; }
    // The page is where the made dialog's commands go: buttons and
    // scrollers nested in other creators still reach the page's maps.
    virtual eDialog* Create(eDialog* parent, eDialog* page, const std::string& name)
    {
        (void)page;
        return GUI::CreateDialog(name.c_str(), parent);
    }

    std::unique_ptr<eEvaluator> name;
    std::string location;
};

class eButtonCreate : public eDialogCreate
{
public:
    eDialog* Create(eDialog* parent, eDialog* page, const std::string& name) override
    {
        // Declared outside the block because the menu skin is selected only inside it: the
        // previous skin is back before the nested actions run.
        eTextbutton* button;
        {
            GUI::eMenuSkinScope skin(true);
            button = new eTextbutton();
            // Drawn with alpha like every menu button, so its face blends with the page.
            button->SetBufferAlpha(true);
            button->OnCreate();
            button->SetParent(parent);
            // The creator's name serves twice, as the language key of the caption and later as the
            // dialog name that Dispatch looks up.
            button->SetText(Lang::GetText(name.c_str()));
            button->SetSize(-1, -1);
            button->SetPosition(0, 0);
        }
        // A click reaches the page as kCommandButton with the button as its source. The name may
        // still be unset here, since Dispatch reads it only when the command arrives.
        button->MapNotify(page, eButton::kNotifyClick, eFunctionTablePage::kCommandButton);
        return button;
    }
};

class ePictureCreate : public eDialogCreate
{
public:
    void ReadArguments(eSDLReader& reader) override { path = ReadEvaluator(reader); }
    eDialog* Create(eDialog* parent, eDialog*, const std::string&) override
    {
        std::string picture = EvaluateToText(path.get(), std::string());
        // Works on the string in place, which is why the evaluated path is held in a local that is
        // not const.
        IO::NormalizePath(picture);
        return GUI::NewPictureDialog(parent, picture, {0, 0});
    }
    std::unique_ptr<eEvaluator> path;
};

class eScrollerCreate : public eDialogCreate
{
public:
    // The script's name is only the dialog's name here; the class is fixed, and overriding this
    // makes the warning name the class that was really asked for.
    std::string ClassName(const std::string&) const override { return kClass; }
    eDialog* Create(eDialog* parent, eDialog* page, const std::string&) override
    {
        eDialog* scroller = GUI::CreateDialog(kClass, parent);
        if (scroller)
            scroller->MapNotify(page, 3, eFunctionTablePage::kCommandEnd);
        return scroller;
    }
    static constexpr const char* kClass = "text_scroller";
};

// Gives each action type a plain function with the signature RegisterAction takes. The reader
// stays untouched, as arguments are taken by the action's Read.
template <class T> eAction* NewAction(eSDLReader&)
{
    return new T;
}

template <class T> eEvent* NewEvent(eSDLReader&)
{
    return new T;
}

// "button" appears twice, in separate registrations: the event is the handler of a press, the
// action creates the button. The two meet through the button's name.
void RegisterPageKeywords(eCore& core)
{
    RegisterEvent(&core, "create", &NewEvent<eEventCreate>);
    RegisterEvent(&core, "destroy", &NewEvent<eEventDestroy>);
    RegisterEvent(&core, "button", &NewEvent<eEventButton>);
    RegisterEvent(&core, "key", &NewEvent<eEventKey>);
    RegisterEvent(&core, "end", &NewEvent<eEventEnd>);
    RegisterAction(&core, "page_back", &NewAction<ePageBack>);
    RegisterAction(&core, "button_arrange", &NewAction<eButtonArrange>);
    RegisterAction(&core, "dialog_close", &NewAction<eDialogClose>);
    RegisterAction(&core, "size", &NewAction<eSize>);
    RegisterAction(&core, "size_percent", &NewAction<eSizePercent>);
    RegisterAction(&core, "location", &NewAction<eLocation>);
    RegisterAction(&core, "location_percent", &NewAction<eLocationPercent>);
    RegisterAction(&core, "align", &NewAction<eAlign>);
    RegisterAction(&core, "text", &NewAction<eText>);
    RegisterAction(&core, "navigation", &NewAction<eNavigation>);
    RegisterAction(&core, "dialog", &NewAction<eDialogCreate>);
    RegisterAction(&core, "button", &NewAction<eButtonCreate>);
    RegisterAction(&core, "picture", &NewAction<ePictureCreate>);
    RegisterAction(&core, "scroller", &NewAction<eScrollerCreate>);
}

// Runs a column of the page's table in a new page context.
void RunOnPage(eDialogPage* page, uint8_t column)
{
    // kNoColumn stands for a hook or command without a handler, so callers may pass a failed
    // lookup straight in.
    if (column == kNoColumn || !page || !page->GetScript())
        return;
    // Each run starts with the page as both page and target, whatever an earlier run aimed at.
    eContextPage context(page->GetScript(), page);
    context.Run(column);
}

} // namespace

void eEventKey::Read(eSDLReader& reader)
{
    // Taken before the string is consumed, so that it marks the key's place in the script.
    location = ReadLocation(reader);
    // Kept as written for the bind error; the name is interned lower case.
    if (reader.Peek(SDL::kString)) {
        written = reader.ReadString();
        name = eTag(written);
    }
}

void eFunctionTablePage::AddEvent(uint8_t index, const eEvent& event)
{
    switch (event.Kind()) {
    // The qualified call matters: BindColumn is overridden to call AddEvent, so an unqualified
    // call would recurse without end.
    case eEventEffect::kKind: eFunctionTable::BindColumn(index, event); break;
    // Create and destroy hold a single column, so a later binding replaces the earlier one,
    // whereas named events are appended to their lists.
    case eEventCreate::kKind: createIndex = index; break;
    case eEventDestroy::kKind: destroyIndex = index; break;
    case eEventButton::kKind: buttons.emplace_back(static_cast<const eEventWithName&>(event).name, index); break;
    case eEventKey::kKind: keys.emplace_back(static_cast<const eEventWithName&>(event).name, index); break;
    case eEventEnd::kKind: ends.emplace_back(static_cast<const eEventWithName&>(event).name, index); break;
    default: break;
    }
}

void eFunctionTablePage::RunCreate(eDialogPage* page)
{
    // The create handler may delete the page or release its script. The weak link is checked
    // first, because page may not be touched once the dialog is gone; in either case no keys are
    // bound.
    SoftLink<eDialog> alive(page);
    RunOnPage(page, createIndex);
    if (!alive.Get() || !page->GetScript() || page->GetScript()->IsReleased())
        return;
    for (const auto& [name, column] : keys) {
        const int32_t code = Input::ParseKeyNames(name.Str(), nullptr);
        // A combination without any key bits names no key that could be bound, so the script's
        // mistake stops the program here.
        if ((code & Input::kKeyBits) == 0) {
            // The cast holds because AddEvent fills keys only from events of kind eEventKey, with
            // the column they were bound to.
            const auto* event = static_cast<const eEventKey*>(Events()[column]);
            Core::RaiseFatalError(__FILE__, __LINE__,
                                  Core::format("Invalid key for bind: \"%1%\"\n%2%") % event->written % event->location);
        }
        // The bound combination rides on the command: its text finds the handler.
        page->BindKey(code, kCommandKey).extra = code;
    }
}

void eFunctionTablePage::RunDestroy(eDialogPage* page)
{
    RunOnPage(page, destroyIndex);
}

void eFunctionTablePage::RunShow(eDialogPage* page)
{
    // "show" is looked up among the base table's effects by its tag, which is why it has no index
    // member like create and destroy.
    RunOnPage(page, EffectColumn(eTag("show")));
}

void eFunctionTablePage::Dispatch(eDialogPage* page, const GUI::eCommandEvent& event)
{
    uint8_t column = kNoColumn;
    switch (event.command) {
    case kCommandKey: {
        // RunCreate puts the bound combination in extra; a command that carries 0 there falls back
        // to its own key code.
        const int32_t code = event.extra ? int32_t(event.extra) : int32_t(event.code);
        column = Find(keys, eTag(Input::KeyComboToString(code, false)));
        break;
    }
    case kCommandButton:
        // A command without a source has no name to look up, so the column stays kNoColumn and
        // nothing runs. Commands without a case here end the same way.
        if (event.source)
            column = Find(buttons, eTag(event.source->Name()));
        break;
    case kCommandEnd:
        if (event.source)
            column = Find(ends, eTag(event.source->Name()));
        break;
    default: break;
    }
    RunOnPage(page, column);
}

std::unique_ptr<eFunctionTable> eCorePage::CreateFunctionTable()
{
    // Tables made by the page core are of this type, so that bound events reach AddEvent and are
    // sorted by kind.
    return std::make_unique<eFunctionTablePage>();
}

std::unique_ptr<eContext> eHandlerPage::NewContext()
{
    // If the page has been deleted by then, the context starts with an empty target and actions
    // that ask CurrentTarget do nothing.
    return std::make_unique<eContextPage>(this, page.Get());
}

eCorePage& PageCore()
{
    // Made on first use and never destroyed: pages and their handlers may
    // go at exit after the statics of this file.
    static eCorePage* core = [] {
        auto* made = new eCorePage();
        // Done inside the initialiser, so no caller can get a core without its keywords. The core
        // is passed in, because calling PageCore from here would re-enter its own initialisation.
        RegisterPageKeywords(*made);
        return made;
    }();
    return *core;
}

eDialog* CurrentTarget()
{
    eContextPage* context = PageContext();
    if (!context)
        return nullptr;
    return context->target.Get();
}

// The path is resolved from the current target. An empty path, or one that finds nothing, is
// passed over silently, so creators can call this without knowing whether an old child exists.
void CloseDialog(const std::string& path)
{
    eDialog* target = CurrentTarget();
    if (!target || path.empty())
        return;
    eDialog* found = target->FindDialog(path);
    if (!found)
        return;
    // The desktop holds the whole interface: a script ("/", "..") leaves it standing.
    if (found == GUI::GetDesktop()) {
        Core::LogWarningString(__FILE__, __LINE__,
                               (Core::format("A page script does not close the desktop (path \"%1%\")") % path).str());
        return;
    }
    // The dialog found may be the target itself or one of its parents, so callers must ask
    // CurrentTarget again before using a pointer they held.
    found->Destroy();
}

} // namespace Script
