/*
 * Answers requests addressed to an ordered list of item servers. Describe hands the current
 * request to one handler by its code, and the handlers of the editor's requests first call
 * ResolveItem to learn whether the target means this vector, one of its items or something deeper.
 * Each descent appends the item's name to request.path before the item's Describe and removes it
 * afterwards, so a nested vector knows its depth from the path's size. A handled request ends the
 * search, since Describe returns at once on it. Changes are kept in the vector's Modified bit and
 * in the items' own marks.
 */
#include "data/eDDAVector.h"

#include "data/eDDAAttributeBuilders.h"
#include "data/eDDABinders.h"
#include "data/eDDAContext.h"
#include "data/eDDASDLBridge.h"
#include "data/eDDAService.h"
#include "data/eSDLReader.h"

#include <algorithm>
#include <cstring>

namespace DDA {

namespace {
// True for "a/b" with "a", but not for "ab" with "a" nor for two equal names: the longer name must
// go on with a slash right after the shorter one.
bool NestsWith(const std::string& longer, const std::string& shorter)
{
    return longer.size() > shorter.size() && longer.compare(0, shorter.size(), shorter) == 0 &&
           longer[shorter.size()] == '/';
}

void SetPathFlag(ePropertyPath& path, bool on)
{
    path.flags = uint8_t(on ? (path.flags | 2u) : (path.flags & ~2u));
}

// Tri-state field of an item mode word onto one bit of the info word.
void Fold(uint32_t& info, uint32_t mode, int field, int bit)
{
    uint32_t value = (mode >> field) & 3u;
    if (value == 3u)
        return;
    if (value)
        info |= 1u << bit;
    else
        info &= ~(1u << bit);
}
} // namespace

int eGenericVector::FindItem(const eInlineString& name) const
{
    // The name is folded as an item would store it, so in a vector that lower-cases its names
    // "Foo" finds "foo".
    const std::string wanted = StoredItemName(name.c_str());
    eInlineString own;
    for (size_t i = 0; i < Size(); ++i) {
        GetItemName(own, At(i));
        if (std::strcmp(own.c_str(), wanted.c_str()) == 0)
            return int(i);
    }
    return -1;
}

std::string eGenericVector::ItemName(eServer* item) const
{
    eInlineString name;
    GetItemName(name, item);
    return name.c_str();
}

void eGenericVector::Clear()
{
    // A vector without a list still gets its Modified bit cleared.
    if (items) {
        for (eServer* item : *items)
            DeleteItem(item);
        items->clear();
    }
    SetModified(false);
}

// The created pointer also selects the mode: with it a named vector scans for equal and nesting
// names, without it FindItem decides. A vector without NamedItems does neither and appends a new
// item on each call, so equal names can occur there. The list must exist; Describe has checked
// that for its handlers.
eServer* eGenericVector::FindOrCreate(const char* name, bool* created)
{
    if (created)
        *created = false;
    // Without the nesting test a vector's own lookup finds the item.
    if ((options & NamedItems) && !created) {
        const int index = FindItem(eInlineString(name ? name : ""));
        if (index >= 0)
            return At(size_t(index));
    }
    const std::string wanted = StoredItemName(name);
    if ((options & NamedItems) && created) {
        for (eServer* item : *items) {
            std::string own = ItemName(item);
            // An equal name returns the existing item with created still false, which is how Add
            // tells it from a new one.
            if (own == wanted)
                return item;
            if (created && (NestsWith(own, wanted) || NestsWith(wanted, own)))
                return nullptr;
        }
    }
    eServer* item = CreateItem(name ? name : "");
    if (!item)
        return nullptr;
    items->push_back(item);
    if (created)
        *created = true;
    return item;
}

bool eGenericVector::ShouldDescribe(eServer* item) const
{
    // Starts with every field at 3, because the base GetItemMode leaves the word untouched and the
    // vector's DescribeItems option must then apply.
    uint32_t mode = ~0u;
    GetItemMode(item, mode);
    if ((mode & 3u) == 3u)
        return options & DescribeItems;
    return (mode & 3u) != 0;
}

// Without withIndex the path name carries -1 as its position. Afterwards the path stands for the
// vector again, so the next item is appended at the same depth.
void eGenericVector::EnterItem(eRequest& request, size_t index, bool withIndex)
{
    eServer* item = At(index);
    request.path.Append(ItemName(item).c_str(), withIndex ? int32_t(index) : -1);
    item->Describe();
    request.path.RemoveLast();
    request.path.SetTrailing(true);
}

// Returns true when this vector has to act itself. An index of -1 then means the vector as a
// whole; callers that need an existing item pass index, while Add passes null because its item
// does not exist yet.
bool eGenericVector::ResolveItem(ePathRequest& request, int* index)
{
    const size_t depth = request.path.Size();
    const size_t names = request.target.Size();
    // With path "list" and target "list/a/sub/b" the depth is 1 and the target has 4 names, so the
    // item at names[1] is entered and answers. The step goes by position alone: a name without an
    // index is not followed.
    if (depth + 1 < names) {
        int addressed = request.target.names[depth].index;
        if (addressed >= 0 && size_t(addressed) < Size())
            EnterItem(request, size_t(addressed), false);
        return false;
    }
    if (!index)
        return true;
    *index = -1;
    if (depth + 1 == names) {
        ePathName& last = request.target.names.back();
        // A position already in the target wins over the name. One found by name is written back
        // into the target, so the caller learns it too.
        if (last.index < 0) {
            if (!(options & NamedItems))
                return false;
            last.index = FindItem(eInlineString(last.text.c_str()));
        }
        if (last.index >= 0 && size_t(last.index) < Size()) {
            *index = last.index;
            return true;
        }
        return false;
    }
    return true;
}

void eGenericVector::Describe()
{
    eRequest* current = CurrentRequest();
    if (!current || current->IsHandled() || !items)
        return;
    // Whatever the context still has pending is finished before the items add entries of their
    // own.
    if (eContext* context = CurrentContext())
        context->Finish();
    eRequest& request = *current;
    // Only the low 16 bits select the handler. The casts below rely on the sender using the
    // request class that belongs to the code.
    switch (request.code & 0xffff) {
    case Code::GetByPath:
    case Code::SetByPath:
        GetOrSet(static_cast<ePathRequest&>(request));
        break;
    case Code::LoadByPath:
        LoadItem(static_cast<ePathRequest&>(request));
        break;
    case Code::List:
        List(request);
        break;
    case Code::SetFromList:
        for (size_t i = 0; i < Size(); ++i) {
            if (ShouldDescribe(At(i)))
                EnterItem(request, i, true);
        }
        // Set without checking whether an item took a new value, so the vector counts as modified
        // after each such request.
        SetModified(true);
        break;
    case Code::SaveAll:
        SaveItems(request);
        break;
    case Code::IsModified:
        AskModified(request);
        break;
    case Code::ClearModified:
        ClearModifiedMarks(request);
        break;
    case Code::VectorInfo:
        Info(static_cast<eVectorRequest&>(request));
        break;
    case Code::RemoveItem:
        Remove(static_cast<eVectorRequest&>(request));
        break;
    case Code::AddItem:
        Add(static_cast<eVectorRequest&>(request));
        break;
    case Code::RenameItem:
        Rename(static_cast<eVectorRequest&>(request));
        break;
    case Code::MoveItem:
        Move(static_cast<eVectorRequest&>(request));
        break;
    case Code::EnableItem:
    case Code::MarkItem: {
        auto& r = static_cast<eVectorRequest&>(request);
        int index = -1;
        if (!ResolveItem(r, &index) || index < 0)
            break;
        if ((r.code & 0xffff) == Code::EnableItem) {
            // Enabling or disabling counts as a change of the vector; marking does not.
            SetItemEnabled(At(size_t(index)), r.argument != 0);
            SetModified(true);
        } else {
            SetItemMarked(At(size_t(index)), r.argument != 0);
        }
        r.SetHandled();
        break;
    }
    case Code::FreeNames:
        FreeNamesOf(static_cast<eVectorRequest&>(request));
        break;
    case Code::ListItemPaths:
        ListPaths(static_cast<eVectorRequest&>(request));
        break;
    case Code::ListDisabled:
        ListFlagged(static_cast<eVectorRequest&>(request), false);
        break;
    case Code::MarkAll:
        MarkEvery(static_cast<eVectorRequest&>(request));
        break;
    case Code::ListMarked:
        ListFlagged(static_cast<eVectorRequest&>(request), true);
        break;
    default:
        break;
    }
}

void eGenericVector::GetOrSet(ePathRequest& request)
{
    const size_t depth = request.path.Size();
    if (depth >= request.target.Size())
        return;
    const ePathName& named = request.target.names[depth];
    const ePathName wanted{StoredItemName(named.text.c_str()), named.index};
    // The search goes on past a matching item that did not handle the request, so a later match
    // still gets its turn.
    for (size_t i = 0; i < Size() && !request.IsHandled(); ++i) {
        eServer* item = At(i);
        if (!(wanted == ePathName{ItemName(item), int32_t(i)}))
            continue;
        EnterItem(request, i, false);
        if (request.IsHandled()) {
            SetItemModified(item, true);
            // An item class that keeps no mark still answers false here, as the base class does,
            // and the vector then records the change in its place.
            if (!IsItemModified(item))
                SetModified(true);
        }
    }
}

void eGenericVector::LoadItem(ePathRequest& request)
{
    // Only an entry of this vector's own level names an item.
    if (request.path.Size() + 1 != request.target.Size())
        return;
    eSDLReader* reader = static_cast<eSDLReader*>(request.slot);
    // Without created there is no nesting test: a block for a known name loads into the existing
    // item of a named vector, and otherwise a new item is appended.
    eServer* item = FindOrCreate(request.target.names.back().text.c_str(), nullptr);
    if (!item || !reader)
        return;
    const std::string& tag = reader->BlockTag();
    // The tag only switches off or marks. A tag without these characters leaves an existing item's
    // state alone, so resetting it is up to BeforeItemLoad.
    if (tag.find('#') != std::string::npos)
        SetItemEnabled(item, false);
    if (tag.find('+') != std::string::npos)
        SetItemMarked(item, true);
    BeforeItemLoad(item);
    Load(*item, *reader);
    request.SetHandled();
}

void eGenericVector::List(eRequest& request)
{
    const bool pathFlag = options & PathFlagOption;
    for (size_t i = 0; i < Size(); ++i) {
        eServer* item = At(i);
        // SetPathFlag overwrites the flags for each item, so the caller's flags are kept here and
        // put back after the item.
        const uint8_t savedFlags = request.path.flags;
        request.path.Append(ItemName(item).c_str(), int32_t(i));
        SetPathFlag(request.path, pathFlag);
        if (ShouldDescribe(item)) {
            item->Describe();
        } else {
            // An item that is not described still gets one entry for itself. Finish runs while the
            // path names the item and these local attributes exist.
            eAttributes attributes;
            if (state & PlainItems)
                attributes.SetEditorKind(eAttributes::EditorPlain);
            else
                attributes = Browser(nullptr);
            PropertyServerPtr("", item, &attributes);
            if (eContext* context = CurrentContext())
                context->Finish();
        }
        request.path.RemoveLast();
        request.path.flags = savedFlags;
    }
}

// Every item is written, whatever ShouldDescribe says, because that choice concerns lists and
// searches only.
void eGenericVector::SaveItems(eRequest& request)
{
    eContext* context = CurrentContext();
    if (!context)
        return;
    for (size_t i = 0; i < Size(); ++i) {
        eServer* item = At(i);
        const std::string name = ItemName(item);
        uint32_t flags = eContext::EntryStaysOpen;
        if (!(state & BareNames))
            flags |= eContext::EntryQuoted;
        if (!IsItemEnabled(item))
            flags |= eContext::EntryHidden;
        if (IsItemMarked(item))
            flags |= eContext::EntryPlus;
        context->Finish();
        context->OpenEntry(name.c_str(), flags);
        // Taken after OpenEntry, so the loop below ends only what the item opened beyond this
        // point and leaves the rest to CloseEntry. With level 2 and 4 names open afterwards, two
        // block ends are written.
        const size_t level = context->opened.names.size();
        request.path.Append(name.c_str());
        item->Describe();
        context->Finish();
        // Sections the item opened lazily end inside its block.
        eSDLWriter* writer = context->Writer();
        while (context->opened.names.size() > level) {
            context->opened.names.pop_back();
            if (writer) {
                TextIO::WritePunct(*writer, TextIO::TokenBlockEnd);
                TextIO::SetLineBreak(*writer);
            }
        }
        context->CloseEntry(true);
        context->wanted.names.clear();
        request.path.RemoveLast();
        request.path.SetTrailing(true);
    }
}

void eGenericVector::AskModified(eRequest& request)
{
    auto& r = static_cast<eVectorRequest&>(request);
    // The cheapest answer comes first: the vector's own bit, then each item's mark, then a descent
    // into the item for nested vectors. If nothing has changed, the request stays unhandled and
    // its result false.
    if (IsModified()) {
        r.SetHandled();
        r.result = true;
        return;
    }
    for (size_t i = 0; i < Size() && !r.IsHandled(); ++i) {
        eServer* item = At(i);
        if (IsItemModified(item)) {
            r.SetHandled();
            r.result = true;
            return;
        }
        if (ShouldDescribe(item))
            EnterItem(r, i, true);
    }
}

void eGenericVector::ClearModifiedMarks(eRequest& request)
{
    SetModified(false);
    for (size_t i = 0; i < Size(); ++i) {
        eServer* item = At(i);
        SetItemModified(item, false);
        // Enters items under the same condition as AskModified, so the nested marks that one can
        // find are the ones cleared here. The request is not set handled, as that would stop the
        // walk at the first nested vector.
        if (ShouldDescribe(item))
            EnterItem(request, i, true);
    }
}

void eGenericVector::Info(eVectorRequest& request)
{
    int index = -1;
    if (!ResolveItem(request, &index))
        return;
    if (index < 0) {
        // Packs options into bits 0 to 7, state into 8 to 15 and the reserved bytes above. Bits 4,
        // 5, 8 and 9 are masked out here; for an item they can come from its mode word.
        request.info = uint32_t(options & ~0x30u) | (uint32_t(state & ~0x03u) << 8) |
                       (uint32_t(reserved[0]) << 16) | (uint32_t(reserved[1]) << 24);
        request.text = GetItemEditor();
        request.SetHandled();
        return;
    }
    uint32_t mode = ~0u;
    GetItemMode(At(size_t(index)), mode);
    uint32_t info = uint32_t(options) | (uint32_t(state) << 8);
    Fold(info, mode, 2, 4);
    Fold(info, mode, 4, 5);
    Fold(info, mode, 6, 3);
    Fold(info, mode, 8, 8 + 3);
    Fold(info, mode, 10, 6);
    Fold(info, mode, 12, 7);
    Fold(info, mode, 14, 8 + 1);
    Fold(info, mode, 16, 8 + 0);
    // For an item, bit 16 is set and the reserved bytes are left out.
    request.info = info | (1u << 16);
    request.SetHandled();
}

void eGenericVector::Remove(eVectorRequest& request)
{
    int index = -1;
    if (!ResolveItem(request, &index) || index < 0)
        return;
    // The item is deleted while its pointer is still in the list. Later items move down by one:
    // after removing position 1 of 4, the former 2 and 3 are 1 and 2.
    DeleteItem(At(size_t(index)));
    items->erase(items->begin() + index);
    SetModified(true);
    request.SetHandled();
}

void eGenericVector::Add(eVectorRequest& request)
{
    // The target must name exactly one step below this vector, and that last name becomes the new
    // item's name.
    if (!ResolveItem(request, nullptr) || request.path.Size() + 1 != request.target.Size())
        return;
    ePathName& last = request.target.names.back();
    bool created = false;
    eServer* item = FindOrCreate(last.text.c_str(), &created);
    if (!item || !created)
        return;
    SetItemModified(item, true);
    // Tells the caller the position of the new item, which is the last one.
    last.index = int32_t(Size() - 1);
    SetModified(true);
    request.SetHandled();
}

// Renames the item or, with a nonzero argument, appends a renamed duplicate. A named vector
// refuses a name that is taken, including the item's own: "a" to "A" fails where names are
// lower-cased. The request then stays unhandled.
void eGenericVector::Rename(eVectorRequest& request)
{
    int index = -1;
    if (!ResolveItem(request, &index) || index < 0)
        return;
    if ((options & NamedItems) && FindItem(eInlineString(request.text.c_str())) != -1)
        return;
    eServer* item = At(size_t(index));
    eServer* changed = nullptr;
    int position = index;
    if (request.argument) {
        eServer* copy = CreateItem(request.text.c_str());
        if (!copy)
            return;
        Copy(*copy, *item);
        SetItemEnabled(copy, IsItemEnabled(item));
        SetItemMarked(copy, IsItemMarked(item));
        items->push_back(copy);
        changed = copy;
        // A duplicate goes to the end and not beside its source: copying position 0 of 3 items
        // gives position 3.
        position = int(Size() - 1);
    } else if (SetItemName(item, request.text.c_str())) {
        changed = item;
    }
    if (!changed)
        return;
    request.SetHandled();
    SetItemModified(changed, true);
    ePathName& last = request.target.names.back();
    // Read back from the item, since the vector may store the name in another form than the one
    // requested.
    last.text = ItemName(changed);
    last.index = position;
    SetModified(true);
}

void eGenericVector::Move(eVectorRequest& request)
{
    int index = -1;
    if (!ResolveItem(request, &index) || index < 0)
        return;
    // A nonzero argument moves the item towards the end. Moving the first item up or the last one
    // down leaves the request unhandled.
    int other = request.argument ? index + 1 : index - 1;
    if (other < 0 || size_t(other) >= Size())
        return;
    std::swap((*items)[size_t(index)], (*items)[size_t(other)]);
    request.target.names.back().index = other;
    SetModified(true);
    request.SetHandled();
}

void eGenericVector::FreeNamesOf(eVectorRequest& request)
{
    int index = -1;
    if (!ResolveItem(request, &index))
        return;
    // Unless the vector answers for its items, the addressed item is described with its name on
    // the path. A vector directly inside then has as many path names as the target, so its
    // ResolveItem yields -1 and it fills the list itself.
    if (index >= 0 && !(state & FreeNamesHere)) {
        request.path.Append(request.target.names.back().text.c_str());
        At(size_t(index))->Describe();
        request.path.RemoveLast();
        request.path.SetTrailing(true);
        return;
    }
    if (!request.names)
        return;
    FillNameChoices(*request.names);
    // FindItem folds each candidate as an item would, so a taken name is dropped even when its
    // letters differ in case.
    if (options & NamedItems) {
        std::vector<eInlineString>& list = *request.names;
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [this](const eInlineString& name) { return FindItem(name) != -1; }),
                   list.end());
    }
    request.SetHandled();
}

void eGenericVector::ListPaths(eVectorRequest& request)
{
    if (!ResolveItem(request, nullptr) || !request.paths)
        return;
    ePropertyPath base = request.target;
    const size_t depth = std::min(request.path.Size(), base.Size());
    // Cuts the target back to this vector: at depth 1 "list/a" becomes "list", to which each
    // item's name is added.
    base.names.resize(depth);
    for (size_t i = 0; i < Size(); ++i) {
        ePropertyPath path = base;
        path.Append(ItemName(At(i)).c_str(), int32_t(i));
        path.SetTrailing(false);
        SetPathFlag(path, options & PathFlagOption);
        request.paths->push_back(path);
    }
}

// Collects flagged items here and in nested vectors, whether or not the parent item is flagged.
// The request is never set handled, because later items and vectors would then be skipped.
void eGenericVector::ListFlagged(eVectorRequest& request, bool marked)
{
    if (!ResolveItem(request, nullptr))
        return;
    for (size_t i = 0; i < Size(); ++i) {
        eServer* item = At(i);
        request.path.Append(ItemName(item).c_str(), int32_t(i));
        bool flagged = marked ? IsItemMarked(item) : !IsItemEnabled(item);
        if (flagged && request.paths)
            request.paths->push_back(request.path);
        if (ShouldDescribe(item))
            item->Describe();
        request.path.RemoveLast();
        request.path.SetTrailing(true);
    }
}

void eGenericVector::MarkEvery(eVectorRequest& request)
{
    if (!ResolveItem(request, nullptr))
        return;
    for (size_t i = 0; i < Size(); ++i) {
        eServer* item = At(i);
        request.path.Append(ItemName(item).c_str(), int32_t(i));
        SetItemMarked(item, request.argument != 0);
        // Each item is entered regardless of ShouldDescribe, so the marks of nested vectors change
        // as well.
        item->Describe();
        request.path.RemoveLast();
        request.path.SetTrailing(true);
    }
}

bool IsModified(eServer& server)
{
    eVectorRequest request;
    request.code = Code::IsModified;
    // Describe takes no argument and finds the request through CurrentRequest, so the request has
    // to exist before this call. The result stays false if no vector answers.
    server.Describe();
    return request.result;
}

} // namespace DDA
