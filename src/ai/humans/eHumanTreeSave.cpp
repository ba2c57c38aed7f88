/*
 * Writes a brain's state tree into a saved game and reads it back into a tree of the same shape.
 * SaveTree and LoadTree visit the states in the same order, and each Archive method moves its
 * fields either way through one eTreeArchive, so the order of calls in it is the file format.
 * Pointers are stored as positions: states as index paths from the root, order tokens as places in
 * a registered list. Loading has two phases: LoadTree fills the tree, and FinishTreeLoad later
 * resolves the order token and calls AfterLoad on the states.
 */
#include "ai/humans/eHumanTreeSave.h"

#include "ai/humans/eHumanBattle.h"
#include "ai/humans/eHumanBrain.h"
#include "ai/humans/eHumanCoverStates.h"
#include "ai/humans/eHumanLocations.h"
#include "ai/humans/eHumanOpenStates.h"
#include "ai/humans/eHumanStates.h"
#include "scene/eSceneIds.h"
#include "core/eFormat.h"
#include "core/eQuantTimer.h"
#include "core/eTag.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "units/eBrainState.h"
#include "units/weapons/eTarget.h"

#include <algorithm>
#include <string>
#include <vector>

namespace Human {

namespace {

// True only while LoadTree creates the root state, so that code run from there can tell a load
// from a normal start.
bool g_treeLoading = false;
bool g_treeLoadChildren = false;
// A saved game stores positions in this list, so the tokens must be added in the same order in
// each run, or a save resolves to a different token.
std::vector<const void*> g_tokens;

// Writes the path length followed by the child indexes, or a lone -1 for no state, which keeps
// null distinct from a path of length 0.
void WritePath(eSDLWriter& writer, const Actor::eBrainState* state)
{
    if (!state) {
        writer.WriteInteger(-1);
        return;
    }
    const std::vector<int32_t> path = state->IndexPath();
    writer.WriteInteger(int32_t(path.size()));
    for (const int32_t index : path)
        writer.WriteInteger(index);
}

// Null for -1 and for a path that leads nowhere.
Actor::eBrainState* ReadPath(eSDLReader& reader, const Actor::eBrainState& root)
{
    const int32_t count = reader.ReadInteger();
    // Checked ahead of the loop, so a damaged length does not decide how much is read.
    if (count < -1 || count > 64)
        reader.RaiseError("eHumanTreeSave", __LINE__, "Wrong state path length");
    if (count < 0)
        return nullptr;
    std::vector<int32_t> path;
    for (int32_t i = 0; i < count; ++i)
        path.push_back(reader.ReadInteger());
    return root.AtIndexPath(path);
}

// Root first, then each child's subtree in child order.
std::vector<Actor::eBrainState*> PreOrder(Actor::eBrainState& root)
{
    std::vector<Actor::eBrainState*> out;
    std::vector<Actor::eBrainState*> stack{&root};
    while (!stack.empty()) {
        Actor::eBrainState* state = stack.back();
        stack.pop_back();
        out.push_back(state);
        const std::vector<Actor::eBrainState*>& children = state->Children();
        // Pushed in reverse because the stack returns the last entry first. For a root R with
        // children A and B, where A has a child C, the result is R, A, C, B.
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back(*it);
    }
    return out;
}

// Gives -1 for no active child and also for an active state that is not among the children;
// LoadTree turns either into no active child.
int32_t ChildIndex(const Actor::eBrainState& state)
{
    const Actor::eBrainState* active = state.GetActiveChild();
    if (!active)
        return -1;
    const std::vector<Actor::eBrainState*>& children = state.Children();
    const auto at = std::find(children.begin(), children.end(), active);
    return at == children.end() ? -1 : int32_t(at - children.begin());
}

} // namespace

// ---- the archive

void eTreeArchive::Int(int32_t& value)
{
    // The presence of a reader decides the direction for the whole archive: loading overwrites the
    // value, saving only reads it.
    if (m_reader)
        value = m_reader->ReadInteger();
    else
        m_writer->WriteInteger(value);
}

void eTreeArchive::Flag(bool& value)
{
    // Goes through an integer in both directions. Saving writes 0 or 1 and leaves the flag as it
    // was; loading takes any value but 0 as true.
    int32_t bit = value ? 1 : 0;
    Int(bit);
    value = bit != 0;
}

void eTreeArchive::Real(float& value)
{
    if (m_reader)
        value = m_reader->ReadFloat();
    else
        m_writer->WriteFloatExact(value);
}

void eTreeArchive::Point(Vector2& value)
{
    Real(value.x);
    Real(value.y);
}

void eTreeArchive::Point(Vector3& value)
{
    Real(value.x);
    Real(value.y);
    Real(value.z);
}

void eTreeArchive::Timer(eQuantTimer& timer)
{
    // The deadline itself is stored, not the time left, so it makes sense only against a clock
    // that carries on from the saved time.
    int32_t deadline = timer.GetDeadline();
    Int(deadline);
    timer.SetDeadline(deadline);
}

// A presence number goes first, and a target that is none has no data after it. On loading,
// missing then gets 0xffff, the mark by which AfterLoad knows there is nothing to link.
void eTreeArchive::Target(eTarget& target, uint16_t& missing, eTag& missingVolume)
{
    int32_t present = target.IsNone() ? 0 : 1;
    Int(present);
    if (!present) {
        if (m_reader) {
            target.Clear();
            missing = 0xffff;
        }
        return;
    }
    if (m_reader)
        target.Read(*m_reader, missing, missingVolume);
    else
        target.Write(*m_writer);
}

void eTreeArchive::State(eHumanState*& state)
{
    if (m_reader) {
        // The tree must be complete before this runs, since the path may lead to a state whose own
        // fields are read later. A state that is not an eHumanState comes back as null.
        state = dynamic_cast<eHumanState*>(ReadPath(*m_reader, *m_root));
        return;
    }
    WritePath(*m_writer, state);
}

// ---- each kind's fields

void eHumanState::Archive(eTreeArchive& archive)
{
    // Derived kinds call this first, so a field added or moved here shifts the values that follow
    // it in existing saves.
    archive.Timer(lookDeadline);
    archive.Timer(healDeadline);
    archive.Flag(healing);
    archive.Flag(hideTried);
    archive.Point(hideOrigin);
    archive.Point(followStart);
    archive.Point(followTarget);
}

void eHS_RootGeneric::Archive(eTreeArchive& archive)
{
    eHumanState::Archive(archive);
    archive.Int(locationValue);
    archive.Int(restoreKind);
    archive.Point(restorePosition);
    archive.Point(restoreFacing);
    archive.Int(restoreStance);
    archive.Timer(coverCheck);
}

void eLocationGeneric::Archive(eTreeArchive& archive)
{
    eHumanState::Archive(archive);
    archive.State(lastChosen);
}

void eOutdoorsIdle::Archive(eTreeArchive& archive)
{
    eHumanState::Archive(archive);
    archive.Point(lastPosition);
    archive.Flag(weaponRaised);
    archive.Timer(turnDeadline);
    archive.Flag(firstTurn);
    archive.Flag(following);
}

void eOutdoorsFindEnemy::Archive(eTreeArchive& archive)
{
    eHumanState::Archive(archive);
    // Int needs a reference to an int32_t, hence the copies; when saving, the same values are
    // written back.
    int32_t phases[2] = {phase, nextPhase};
    archive.Int(phases[0]);
    archive.Int(phases[1]);
    phase = phases[0];
    nextPhase = phases[1];
    archive.Flag(handsChecked);
    archive.Flag(weaponRaised);
    archive.Flag(sweep);
    archive.Flag(registered);
    int32_t mark = markId;
    archive.Int(mark);
    markId = mark;
    archive.Point(point);
    archive.Point(centre);
    archive.Real(radius);
    int32_t count = int32_t(places.size());
    archive.Int(count);
    // The count precedes the points. When loading, the vector is sized from it first, so that the
    // loop below serves both directions, and the limit is tested before that allocation.
    if (archive.IsLoading()) {
        if (count < 0 || count > 4096)
            archive.Reader()->RaiseError("eHumanTreeSave", __LINE__, "Wrong count of search places");
        places.assign(size_t(count), Vector3(0.0f, 0.0f, 0.0f));
    }
    for (Vector3& place : places)
        archive.Point(place);
    archive.Timer(placesTimer);
    archive.Timer(aimDeadline);
    archive.Timer(pauseDeadline);
    archive.Timer(searchLookDeadline);
}

void eCoverIdle::Archive(eTreeArchive& archive)
{
    eHumanState::Archive(archive);
    archive.Timer(lookoutDeadline);
}

void eBattleGeneric::Archive(eTreeArchive& archive)
{
    eHumanState::Archive(archive);
    int32_t values[2] = {retryCount, moveKind};
    archive.Int(values[0]);
    archive.Int(values[1]);
    // A kind outside 0 to MoveKindCount - 1 is reported before the value reaches the field.
    if (archive.IsLoading() && (values[1] < 0 || values[1] >= MoveKindCount))
        archive.Reader()->RaiseError("eHumanTreeSave", __LINE__, "Wrong battle move kind");
    retryCount = values[0];
    moveKind = values[1];
    archive.Point(moveStart);
    archive.Flag(moveStartValid);
    archive.Timer(battleMoveDeadline);
    archive.Timer(updateCoverDeadline);
    archive.Timer(stanceDeadline);
}

void eCoverBattle::Archive(eTreeArchive& archive)
{
    eBattleGeneric::Archive(archive);
    archive.Timer(hideDeadline);
    archive.Timer(peekDeadline);
}

void eVerticalBattle::Archive(eTreeArchive& archive)
{
    eCoverBattle::Archive(archive);
    // The field is a single byte, so it travels in a wider copy and is narrowed again.
    int32_t side = peekSide;
    archive.Int(side);
    peekSide = uint8_t(side);
}

void eOutdoorsBattle::Archive(eTreeArchive& archive)
{
    eBattleGeneric::Archive(archive);
    archive.Timer(detourCheckDeadline);
    archive.Timer(fightStopDeadline);
    archive.Timer(handFightDeadline);
    archive.Timer(reAimDeadline);
    archive.Timer(detourDeadline);
    archive.Timer(followDeadline);
    archive.Target(aimTarget, aimMissing, aimMissingVolume);
    int32_t count = detourCount;
    archive.Int(count);
    detourCount = count;
    archive.Real(lastDetourRadius);
    archive.Flag(followDelayed);
    archive.Real(fightDistance);
}

void eOutdoorsBattle::AfterLoad()
{
    // 0xffff means no link is pending. Otherwise the actor is looked up by its id now, and if
    // there is none the target stays as the load left it. The mark is set again either way, so a
    // second call does nothing.
    if (aimMissing == 0xffff)
        return;
    if (eActor* actor = Scene::FindActorById(aimMissing))
        aimTarget.SetActor(actor, aimMissingVolume);
    aimMissing = 0xffff;
}

// ---- the block

void SaveTree(const Actor::eHumanBrain& brain, eSDLWriter& writer)
{
    Actor::eBrainState* root = brain.GetRootState();
    // Nothing at all is written for a brain without a root. LoadTree reads a block
    // unconditionally, so it must not be called for such a brain.
    if (!root)
        return;
    writer.WriteString(root->Name());
    writer.WriteInteger(IssueTokenIndex(brain.orderToken));
    WritePath(writer, brain.GetCurrentState());
    writer.Apply(eSDLWriter::EndLine);
    eTreeArchive archive(writer, *root);
    // One line for each state: name, child count, active child, label, then the fields of a human
    // state. LoadTree reads them in exactly this order.
    for (Actor::eBrainState* state : PreOrder(*root)) {
        writer.WriteString(state->Name());
        writer.WriteInteger(int32_t(state->Children().size()));
        writer.WriteInteger(ChildIndex(*state));
        writer.WriteString(state->Label());
        if (auto* human = dynamic_cast<eHumanState*>(state))
            human->Archive(archive);
        writer.Apply(eSDLWriter::EndLine);
    }
}

void LoadTree(Actor::eHumanBrain& brain, eSDLReader& reader)
{
    const std::string rootName = reader.ReadString();
    const int32_t token = reader.ReadInteger();
    const int32_t count = reader.ReadInteger();
    if (count < -1 || count > 64)
        reader.RaiseError("eHumanTreeSave", __LINE__, "Wrong state path length");
    std::vector<int32_t> currentPath;
    for (int32_t i = 0; i < count; ++i)
        currentPath.push_back(reader.ReadInteger());
    // The root's line first: whether the saved root had its location
    // states (a game saved with "ai_tree" off has the root alone).
    std::string name = reader.ReadString();
    int32_t children = reader.ReadInteger();
    // A tree is built only when the brain has none but knows a state name; an existing tree is
    // filled in place.
    if (!brain.GetRootState() && !brain.stateName.empty()) {
        // Its destructor lowers both flags when the block is left, by an exception too, so a
        // failed load does not leave TreeLoading answering true.
        struct eFlag
        {
            explicit eFlag(bool withChildren)
            {
                g_treeLoading = true;
                g_treeLoadChildren = withChildren;
            }
            ~eFlag() { g_treeLoading = g_treeLoadChildren = false; }
        } loading(children > 0);
        brain.CreateRootState();
    }
    Actor::eBrainState* root = brain.GetRootState();
    if (!root || root->Name() != rootName)
        reader.RaiseError("eHumanTreeSave", __LINE__,
                          (Core::format("The saved tree of root \"%1%\" is not the brain's \"%2%\"") % rootName %
                           (root ? root->Name() : std::string()))
                              .str());
    // Only the index is kept here; FinishTreeLoad turns it into the token.
    if (auto* human = dynamic_cast<eHS_RootGeneric*>(root))
        human->loadedOrderToken = token;
    eTreeArchive archive(reader, *root);
    std::vector<std::pair<Actor::eBrainState*, int32_t>> active;
    bool first = true;
    for (Actor::eBrainState* state : PreOrder(*root)) {
        // The root's name and child count were already read above, before the tree was created, so
        // the first round must not read them again.
        if (!first) {
            name = reader.ReadString();
            children = reader.ReadInteger();
        }
        first = false;
        // The fields carry no names in the file, so reading them into a different kind of state
        // would misplace everything after them. Name and child count are compared before any field
        // is read.
        if (name != state->Name() || children != int32_t(state->Children().size()))
            reader.RaiseError("eHumanTreeSave", __LINE__,
                              (Core::format("The saved state \"%1%\" with %2% children is not the tree's \"%3%\"") %
                               name % children % state->PathName())
                                  .str());
        const int32_t child = reader.ReadInteger();
        if (child < -1 || child >= children)
            reader.RaiseError("eHumanTreeSave", __LINE__, "Wrong active child");
        // Only noted here and linked after the loop, so a mismatch further down is reported before
        // any active child is set.
        active.emplace_back(state, child);
        state->label = reader.ReadString();
        if (auto* human = dynamic_cast<eHumanState*>(state))
            human->Archive(archive);
    }
    for (const auto& [state, child] : active)
        state->RestoreActiveChild(child < 0 ? nullptr : state->Children()[size_t(child)]);
    // A path that leads nowhere falls back to the root, as does a saved -1, so the brain gets a
    // current state in each case.
    Actor::eBrainState* current = count < 0 ? nullptr : root->AtIndexPath(currentPath);
    brain.SetCurrentState(current ? current : root);
    Order::eNotifyState::ResolveLoaded(root);
}

void FinishTreeLoad(Actor::eHumanBrain& brain)
{
    auto* root = dynamic_cast<eHS_RootGeneric*>(brain.GetRootState());
    // -2 means that no tree was loaded or that this has already run, so a repeated call changes
    // nothing.
    if (!root || root->loadedOrderToken == -2)
        return;
    // Set before the loop, so the AfterLoad methods see the brain with its token. A saved -1 gives
    // null.
    brain.orderToken = IssueTokenAt(root->loadedOrderToken);
    root->loadedOrderToken = -2;
    for (Actor::eBrainState* state : PreOrder(*root))
        if (auto* human = dynamic_cast<eHumanState*>(state))
            human->AfterLoad();
}

bool TreeLoading()
{
    return g_treeLoading;
}

bool TreeLoadsChildren()
{
    return g_treeLoading && g_treeLoadChildren;
}

// ---- tokens

void AddIssueTokens(std::initializer_list<const void*> tokens)
{
    g_tokens.insert(g_tokens.end(), tokens.begin(), tokens.end());
}

void ClearIssueTokens()
{
    g_tokens.clear();
}

// Null and an unlisted token both give -1, which loads as null. With tokens a and b added in that
// order, b is saved as 1 and IssueTokenAt(1) returns b.
int32_t IssueTokenIndex(const void* token)
{
    const auto at = std::find(g_tokens.begin(), g_tokens.end(), token);
    return token && at != g_tokens.end() ? int32_t(at - g_tokens.begin()) : -1;
}

const void* IssueTokenAt(int32_t index)
{
    // The sign is tested first, because a negative index cast to size_t would become a huge
    // number.
    return index >= 0 && size_t(index) < g_tokens.size() ? g_tokens[size_t(index)] : nullptr;
}

} // namespace Human
