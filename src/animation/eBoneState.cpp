/*
 * Moves one bone's saved state between the live skeleton, a BoneState record and its text.
 * SaveState finds the matching bone in a reference tree through the record's path and stores the
 * parts that differ, with a mark bit for each; Write turns marks into blocks, Read turns blocks
 * back into marks, and LoadState lays the marked parts over the bone. The path therefore has to be
 * built before SaveState runs, and the record has to start empty, because marks are only ever
 * added. Reading and writing both need the state keywords registered and pushed for as long as the
 * record is handled.
 */
#include "animation/eBoneState.h"

#include "animation/eBone.h"
#include "animation/eView.h"
#include "data/eSDLReader.h"
#include "geometry/eSDLTypes.h"
#include "data/eSDLWriter.h"

#include <cmath>
#include <memory>

namespace {

eSDLKeyword* g_keywords = nullptr;
eSDLKeyword g_keywordNodes[8];
// The order must match BoneState::eKeyword: entry i is registered as KW_Value + i, so "Enabled" at
// index 3 gets 17 + 3 = 20, which is KW_Enabled.
const char* const kKeywordNames[8] = {"Value",       "Matrix34", "Visible",  "Enabled",
                                      "LastMeshAnimator", "Orientation", "Position", "Animations"};


// Popping in the destructor keeps the reader's keyword stack balanced on every way out of Read,
// including an exception from a malformed block.
struct eReaderKeywords
{
    eSDLReader& reader;
    explicit eReaderKeywords(eSDLReader& r) : reader(r) { reader.PushKeywords(BoneState::Keywords()); }
    ~eReaderKeywords() { reader.PopKeywords(); }
};

// Write names its blocks by keyword id, so the list has to stay pushed until the last block is
// closed.
struct eWriterKeywords
{
    eSDLWriter& writer;
    explicit eWriterKeywords(eSDLWriter& w) : writer(w) { writer.PushKeywords(BoneState::Keywords()); }
    ~eWriterKeywords() { writer.PopKeywords(); }
};

// Leaves the other bits alone: clearing 0x01 in 0x03 gives 0x02. The cast is needed because the
// operators work on int.
void SetBit(uint8_t& byte, uint8_t bit, bool on)
{
    byte = uint8_t(on ? (byte | bit) : (byte & ~bit));
}

// Any change from the rest pose is kept: one a thousandth off still turns
// every bone below it and what the hand holds.
bool Differs(float a, float b)
{
    // Exact on purpose: 0.0 and -0.0 count as equal, while a NaN differs from everything, itself
    // included, and so is kept.
    return a != b;
}

} // namespace

namespace Bone {

void RegisterBoneStateKeywords()
{
    for (int i = 0; i < 8; ++i)
        eSDLKeyword::Register(g_keywordNodes[i], g_keywords, kKeywordNames[i], BoneState::KW_Value + i);
}

void ReleaseBoneStateKeywords()
{
    eSDLKeyword::Release(g_keywords);
}

} // namespace Bone

eSDLKeywordList BoneState::Keywords()
{
    return g_keywords;
}

// Climbs from the bone and puts each parent's name in front, so a hand below an arm below the root
// gives "arm hand". With a null root, or one that is not above the bone, the climb ends at the top
// of the tree and the top's name is included.
void BoneState::BuildPath(const eBone& bone, const eBone* root)
{
    path.clear();
    if (&bone == root)
        return;
    path = bone.GetNameTag().Str();
    for (const eBone* up = bone.GetParent(); up && up != root; up = up->GetParent())
        path = up->GetNameTag().Str() + " " + path;
}

eBone* BoneState::FindBone(const BoneState& state, eBone* root)
{
    if (!root || state.path.empty())
        return root;
    eBone* bone = root;
    size_t start = 0;
    // Split at every single blank, so an unnamed bone (an empty name) is
    // found the way BuildPath wrote it.
    while (bone) {
        // For "arm hand" the first pass cuts out "arm" and the second, finding no more blanks,
        // takes the rest. Two blanks in a row yield an empty name between them.
        const size_t end = state.path.find(' ', start);
        const eTag name(state.path.substr(start, end == std::string::npos ? std::string::npos : end - start));
        eBone* next = nullptr;
        for (eBone* child : bone->GetChildren())
            if (child->GetNameTag() == name) {
                next = child;
                break;
            }
        // A name with no match makes this null, which ends the loop and becomes the result.
        bone = next;
        if (end == std::string::npos)
            break;
        // After a trailing blank, start equals the path's size; substr accepts that and returns an
        // empty name, so an unnamed last bone is still looked up.
        start = end + 1;
    }
    return bone;
}

void BoneState::Read(eSDLReader& reader)
{
    path = reader.ReadString();
    eReaderKeywords keywords(reader);
    // Blocks may come in any order, and a repeated one overwrites the earlier. The loop stops at
    // the first token that opens no block, leaving the enclosing block's end to the caller.
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        if (!reader.Peek(SDL::kKeyword))
            reader.RaiseError("eBoneState", __LINE__, "unexpected token");
        switch (reader.ReadKeyword()) {
        case KW_Value:
            value = reader.ReadFloat();
            marks |= MarkValue;
            // The second number is optional, and its own mark tells a single joint value from a
            // pair.
            if (reader.Peek(SDL::kNumber)) {
                secondValue = reader.ReadFloat();
                marks |= MarkSecondValue;
            }
            break;
        // Shorthand for an orientation and a position together. Write never produces it; it emits
        // the two as separate blocks.
        case KW_Matrix34: {
            Matrix34 matrix;
            SDL::ReadTransform(reader, matrix);
            for (int i = 0; i < 9; ++i)
                orientation[i] = matrix.Data()[i];
            position = matrix.T;
            marks |= MarkOrientation | MarkPosition;
            break;
        }
        case KW_Visible:
            SetBit(visibility, VisibleBit, reader.ReadOptionalBool());
            marks |= MarkVisible;
            break;
        case KW_Enabled:
            SetBit(visibility, EnabledBit, reader.ReadOptionalBool());
            marks |= MarkEnabled;
            break;
        case KW_LastMeshAnimator:
            lastMeshAnimation = eTag(reader.ReadString());
            // Without a number the frame keeps its earlier value, -1 in a fresh record.
            if (reader.Peek(SDL::kNumber))
                lastMeshFrame = reader.ReadInteger();
            break;
        case KW_Orientation:
            SDL::ReadMatrix33(reader, orientation);
            marks |= MarkOrientation;
            break;
        case KW_Position: {
            // Declared one after another so that the reads happen in x, y, z order; as constructor
            // arguments their order would be unspecified.
            const float x = reader.ReadFloat(), y = reader.ReadFloat(), z = reader.ReadFloat();
            position = Vector3(x, y, z);
            marks |= MarkPosition;
            break;
        }
        case KW_Animations:
            Bone::eAnimationSystem::ReadStates(animators, reader);
            break;
        default:
            reader.RaiseError("eBoneState", __LINE__, "unexpected token");
        }
        reader.ReadBlockEnd();
    }
}

void BoneState::Write(eSDLWriter& writer) const
{
    eWriterKeywords keywords(writer);
    // The path goes first, outside any block, because Read takes it before looking for blocks.
    writer.WriteString(path);
    writer.Apply(eSDLWriter::EndLine);
    // Orientations, positions and values to the bit: a pose a finished clip
    // left on a bone is played by nothing after a load, and when a bone
    // reaches its target, and the quant of its event, follows from them.
    if (marks & MarkOrientation) {
        writer.OpenBlock(KW_Orientation);
        for (int row = 0; row < 3; ++row) {
            writer.Apply(eSDLWriter::EndLine);
            for (int i = 0; i < 3; ++i)
                writer.WriteFloatExact(orientation[row * 3 + i]);
        }
        writer.Apply(eSDLWriter::EndLine);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    if (marks & MarkPosition) {
        writer.OpenBlock(KW_Position);
        writer.WriteFloatExact(position.x);
        writer.WriteFloatExact(position.y);
        writer.WriteFloatExact(position.z);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    if (marks & MarkValue) {
        writer.OpenBlock(KW_Value);
        writer.WriteFloatExact(value);
        // The second value has no block of its own, so it is written only when the first is marked
        // too.
        if (marks & MarkSecondValue)
            writer.WriteFloatExact(secondValue);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    if (marks & MarkVisible) {
        writer.OpenBlock(KW_Visible);
        // Visible is an empty block and hidden a block holding 0; Read takes either form through
        // ReadOptionalBool. Enabled below works the same way.
        if (!(visibility & VisibleBit))
            writer.WriteInteger(0);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    if (marks & MarkEnabled) {
        writer.OpenBlock(KW_Enabled);
        if (!(visibility & EnabledBit))
            writer.WriteInteger(0);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    // There is no mark bit for the mesh animation: a non-empty name is what says it is present.
    if (!lastMeshAnimation.IsEmpty()) {
        writer.OpenBlock(KW_LastMeshAnimator);
        writer.WriteString(lastMeshAnimation.Str());
        writer.WriteInteger(lastMeshFrame);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    if (!animators.empty()) {
        writer.OpenBlock(KW_Animations);
        writer.Apply(eSDLWriter::EndLine);
        Bone::eAnimationSystem::WriteStates(animators, writer);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
}

// ---- the bone side

void eBone::SaveState(BoneState& state, eBone* referenceRoot)
{
    // With a null reference root, or a path that leads nowhere in its tree, there is nothing to
    // compare with, and only the animators at the end are saved.
    if (eBone* reference = BoneState::FindBone(state, referenceRoot)) {
        const float* mine = m_local.Data();
        const float* theirs = reference->m_local.Data();
        bool rotated = false;
        for (int i = 0; i < 9; ++i)
            rotated = rotated || Differs(mine[i], theirs[i]);
        // One differing element stores all nine, since a rotation cannot be restored from single
        // elements.
        if (rotated) {
            for (int i = 0; i < 9; ++i)
                state.orientation[i] = mine[i];
            state.marks |= BoneState::MarkOrientation;
        }
        if (Differs(m_local.T.x, reference->m_local.T.x) || Differs(m_local.T.y, reference->m_local.T.y) ||
            Differs(m_local.T.z, reference->m_local.T.z)) {
            state.position = m_local.T;
            state.marks |= BoneState::MarkPosition;
        }
        // The mark says the bit is meaningful and the bit holds the state: a bone hidden against a
        // visible reference sets MarkVisible and leaves VisibleBit clear.
        if (IsVisible() != reference->IsVisible()) {
            SetBit(state.visibility, BoneState::VisibleBit, IsVisible());
            state.marks |= BoneState::MarkVisible;
        }
        if (IsEnabled() != reference->IsEnabled()) {
            SetBit(state.visibility, BoneState::EnabledBit, IsEnabled());
            state.marks |= BoneState::MarkEnabled;
        }
        // Only bones with this parameter keep their mesh animation, taken from the first polygon
        // view in the list.
        if (GetParamsValue(eTag("commonmesh")))
            for (const eViewEntry& entry : m_views)
                if (entry.view && entry.view->GetType() == eView::TypePoly) {
                    state.lastMeshAnimation = entry.view->GetLastMeshAnimation();
                    state.lastMeshFrame = entry.view->GetLastMeshAnimationFrame();
                    break;
                }
    }
    m_animation->SaveStates(state.animators);
}

void eBone::LoadState(const BoneState& state, bool restoreAnimators)
{
    // The move may run the root's handler, which may let the bone go.
    Bone::eHold hold(*this);
    // Unmarked parts keep the bone's present values, so the result matches the saved bone only if
    // this one still stands as the reference did when the record was made.
    Matrix34 local = m_local;
    if (state.marks & BoneState::MarkOrientation)
        for (int i = 0; i < 9; ++i)
            local.Data()[i] = state.orientation[i];
    if (state.marks & BoneState::MarkPosition)
        local.T = state.position;
    SetLocalMatrix(local);
    if (state.marks & BoneState::MarkVisible)
        SetFlag(FlagVisible, (state.visibility & BoneState::VisibleBit) != 0);
    if (state.marks & BoneState::MarkEnabled)
        SetFlag(FlagEnabled, (state.visibility & BoneState::EnabledBit) != 0);
    if (!state.lastMeshAnimation.IsEmpty() && GetParamsValue(eTag("commonmesh")))
        if (Bone::eAnimation* animation = GetRoot()->GetAnimationSystem()->FindAnimation(state.lastMeshAnimation)) {
            // A passing animator puts the meshes back as that frame left them.
            std::unique_ptr<Bone::eAnimator> animator(animation->CreateAnimator(this));
            // CreateAnimator can return null, for instance for a definition that has no animation
            // file.
            if (animator)
                animator->ReplayMeshActions(this, state.lastMeshFrame);
        }
    if (restoreAnimators)
        m_animation->RestoreStates(state.animators);
}
