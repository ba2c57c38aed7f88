// Reading bone trees from their text descriptions and "bone" files.
#include "animation/eBone.h"

#include "animation/eBoneAnimationSystem.h"
#include "animation/eBoneArena.h"
#include "animation/eBoneState.h"
#include "animation/eView.h"
#include "core/eFormat.h"
#include "data/eSDLReader.h"
#include "data/eSDLText.h"
#include "geometry/eSDLTypes.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

eSDLKeyword* g_keywords = nullptr;
eSDLKeyword g_keywordNodes[19];
const char* const kKeywordNames[19] = {
    "Bone",       "View",        "SpriteView", "VolumeView", "ParticleView", "Name",  "Matrix34",
    "Position",   "Orientation", "Visibility", "Parameters", "Terminator",   "Animation",
    "DecalView",  "State",       "LODView",    "OFF",        "ControlBone",  "Color",
};

struct eClassWord
{
    const char* word;
    Bone::eBoneMaker maker;
};

eBone* MakePlainBone()
{
    return new eBone();
}

// The IK classes are installed by their module; "wild" is a plain bone.
eClassWord g_classWords[] = {
    {"prizmatic", nullptr}, {"revolute", nullptr}, {"planarsocket", nullptr},
    {"socket", nullptr},    {"wild", &MakePlainBone},
};

eClassWord* FindClassWord(const std::string& word)
{
    for (eClassWord& entry : g_classWords)
        if (word == entry.word)
            return &entry;
    return nullptr;
}

// The bones being read on this thread, outermost first; a bone file appears
// with its name so that a file reached again names the whole chain.
struct eReadFrame
{
    std::string file; // empty for a nested "Bone" block
};
thread_local std::vector<eReadFrame> t_readChain;
// The levels above what is being read when it goes below a bone already in a
// tree (a block that adds to a loaded skeleton): they count as well.
thread_local int t_levelsAbove = 0;

std::string DescribeFileChain(const std::string& last)
{
    std::string chain;
    for (const eReadFrame& frame : t_readChain)
        if (!frame.file.empty())
            chain += "\"" + frame.file + "\" -> ";
    return chain + "\"" + last + "\"";
}

struct eReadScope
{
    eReadScope(eSDLReader& reader, const std::string& file)
    {
        if (t_levelsAbove + int(t_readChain.size()) >= Bone::kMaxBoneDepth)
            reader.RaiseError("eBone", __LINE__,
                              (Core::format("Bones nested deeper than %1% levels") % Bone::kMaxBoneDepth).str());
        if (!file.empty())
            for (const eReadFrame& frame : t_readChain)
                if (frame.file == file)
                    reader.RaiseError("eBone", __LINE__,
                                      (Core::format("Bone file includes itself: %1%") % DescribeFileChain(file)).str());
        t_readChain.push_back({file});
    }
    ~eReadScope() { t_readChain.pop_back(); }
    eReadScope(const eReadScope&) = delete;
    eReadScope& operator=(const eReadScope&) = delete;
};

// Pops a keyword list pushed before it, however the block's reading ends.
struct eKeywordPop
{
    eSDLReader& reader;
    ~eKeywordPop() { reader.PopKeywords(); }
};

bool IsViewKeyword(int32_t id)
{
    return id == eBone::KW_View || id == eBone::KW_SpriteView || id == eBone::KW_VolumeView ||
           id == eBone::KW_ParticleView || id == eBone::KW_DecalView;
}

eView* MakeView(eSDLReader& reader)
{
    if (Bone::eServices& services = Bone::Services(); services.createView)
        return services.createView(reader);
    std::string keyword = reader.CurrentLexer().Text();
    SDL::LowerAnsi(keyword);
    reader.RaiseError("eView", __LINE__, (Core::format("Unknown view - %1%") % keyword).str());
}

eBone* ReadBoneBody(eSDLReader& reader)
{
    const eClassWord* classWord = nullptr;
    if (reader.Peek(SDL::kIdentifier)) {
        classWord = FindClassWord(reader.ReadIdentifier(true));
        if (!classWord)
            reader.RaiseError("eBoneIK", __LINE__, "unexpected token");
    }
    std::string name;
    if (reader.Peek(SDL::kString)) {
        name = reader.ReadString();
        if (name.find('.') != std::string::npos) {
            const std::string path = SDL::NormalisePath(name);
            eRefPtr<eBone> bone;
            {
                eReadScope scope(reader, path);
                eSDLReader file(path, "bone");
                bone = eRefPtr<eBone>::Adopt(ReadBoneBody(file));
            }
            // The including block adds to or overrides what the file says.
            eReadScope scope(reader, std::string());
            bone->Load(reader);
            eBone* result = bone.Get();
            result->AddRef();
            return result;
        }
    }
    // A class word before a file name is not used, so its class is needed only here.
    if (classWord && !classWord->maker)
        reader.RaiseError("eBoneIK", __LINE__,
                          (Core::format("Bone class \"%1%\" is not available") % classWord->word).str());
    eRefPtr<eBone> bone = eRefPtr<eBone>::Adopt(classWord ? classWord->maker() : new eBone());
    if (!name.empty())
        bone->SetNameTag(eTag(name));
    eReadScope scope(reader, std::string());
    bone->Load(reader);
    eBone* result = bone.Get();
    result->AddRef();
    return result;
}

} // namespace

namespace Bone {

void SetBoneMaker(const char* classWord, eBoneMaker maker)
{
    if (eClassWord* entry = FindClassWord(classWord); entry && entry->maker != &MakePlainBone)
        entry->maker = maker;
}

eBone* ReadBone(eSDLReader& reader)
{
    eArenaScope block;
    return ReadBoneBody(reader);
}

eBone* LoadBoneFile(const std::string& path)
{
    eArenaScope block;
    const std::string name = SDL::NormalisePath(path);
    // Held outside the reader: its end check ("End of SDL file expected")
    // raises as it closes, and the bones read must go with the error.
    eRefPtr<eBone> bone;
    {
        eSDLReader file(name, "bone");
        eReadScope scope(file, name);
        bone = eRefPtr<eBone>::Adopt(ReadBoneBody(file));
    }
    return bone.Detach();
}

bool FitsBelow(const eBone& parent, const eBone& bone)
{
    int levels = 0;
    for (const eBone* up = &parent; up; up = up->GetParent())
        ++levels;
    // The subtree's height, with a list of bones still to visit: a copy may
    // be deeper than the stack would hold a call per level.
    std::vector<std::pair<const eBone*, int>> pending{{&bone, 1}};
    while (!pending.empty()) {
        const auto [at, level] = pending.back();
        pending.pop_back();
        if (levels + level > kMaxBoneDepth)
            return false;
        for (const eBone* child : at->GetChildren())
            pending.emplace_back(child, level + 1);
    }
    return true;
}

void RegisterBoneKeywords()
{
    for (int i = 0; i < 19; ++i)
        eSDLKeyword::Register(g_keywordNodes[i], g_keywords, kKeywordNames[i], eBone::KW_Bone + i);
    Views::RegisterViewKeywords();
    RegisterAnimationKeywords();
    RegisterBoneStateKeywords();
    RegisterBoneConsoleVars();
}

void ReleaseBoneKeywords()
{
    ReleaseBoneStateKeywords();
    ReleaseAnimationKeywords();
    Views::ReleaseViewKeywords();
    eSDLKeyword::Release(g_keywords);
}

void ResetBoneState()
{
    DrawState() = eDrawState();
    Services() = eServices();
    for (eClassWord& entry : g_classWords)
        if (entry.maker != &MakePlainBone)
            entry.maker = nullptr;
    Views::SetNightQuery(nullptr);
}

} // namespace Bone

eSDLKeywordList eBone::Keywords()
{
    return g_keywords;
}

void eBone::LoadBlock(int phase, eSDLReader& reader)
{
    if (phase < 0) {
        eResource::LoadBlock(phase, reader);
        return;
    }
    reader.PushKeywords(Keywords());
    if (!reader.Peek(SDL::kKeyword)) {
        reader.PopKeywords();
        eResource::LoadBlock(phase, reader);
        return;
    }
    eKeywordPop pop{reader};
    const int32_t id = reader.ReadKeyword();
    if (IsViewKeyword(id)) {
        AttachView(MakeView(reader), 0, 1);
        return;
    }
    switch (id) {
    case KW_Bone: {
        // Below a bone of a tree, as a file read from its root would be.
        const int levelsAbove = t_levelsAbove;
        if (m_parent) {
            int above = 2;
            for (const eBone* bone = m_parent; bone; bone = bone->m_parent)
                ++above;
            t_levelsAbove = std::max(levelsAbove, above);
        }
        struct eRestore
        {
            int levels;
            ~eRestore() { t_levelsAbove = levels; }
        } restore{levelsAbove};
        Bone::ReadBone(reader)->SetParent(this);
        break;
    }
    case KW_Name:
        m_name = eTag(reader.ReadString());
        break;
    // The description writes the local matrix without an invalidation walk;
    // the bone itself still goes stale, or a root would keep its old world
    // matrix (attaching invalidates every other bone anyway).
    case KW_Matrix34:
        SDL::ReadTransform(reader, m_local);
        m_flags |= FlagWorldDirty;
        break;
    case KW_Position: {
        const float x = reader.ReadFloat(), y = reader.ReadFloat(), z = reader.ReadFloat();
        m_local.T = Vector3(x, y, z);
        m_flags |= FlagWorldDirty;
        break;
    }
    case KW_Orientation:
        SDL::ReadMatrix33(reader, m_local.Data());
        m_flags |= FlagWorldDirty;
        break;
    case KW_Visibility:
        SetVisibility(reader.ReadOptionalBool());
        break;
    case KW_Parameters: {
        const std::string text = reader.ReadString();
        SetParameters(text.c_str());
        break;
    }
    case KW_Terminator:
        SetTerminator(true);
        break;
    case KW_Animation:
        if (m_animation->IsEmptySystem())
            m_animation = new Bone::eAnimationSystem(this);
        m_animation->ReadDefinitions(reader);
        break;
    case KW_LODView:
        ReadLodViews(reader);
        break;
    case KW_Color:
        if (!reader.Peek(SDL::kBlockEnd)) {
            int32_t colour = 0;
            SDL::ReadIntegerOrText(reader, colour);
            m_tint = uint32_t(colour);
        }
        break;
    default: // "State", "OFF", "ControlBone": nothing at this level
        break;
    }
}

void eBone::ReadLodViews(eSDLReader& reader)
{
    int level = 0;
    bool off = false;
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        if (!reader.Peek(SDL::kKeyword))
            reader.RaiseError("eBone", __LINE__, "unexpected token");
        const int32_t id = reader.ReadKeyword();
        if (IsViewKeyword(id)) {
            AttachView(MakeView(reader), uint8_t(level), 0);
            ++level;
        } else if (id == KW_OFF) {
            off = true;
        } else if (id == KW_ControlBone) {
            reader.SkipBlock(true);
        } else {
            reader.RaiseError("eBone", __LINE__, "unexpected token");
        }
        reader.ReadBlockEnd();
    }
    // The coarsest level also serves every coarser one, unless "OFF" ends drawing there.
    if (!off && level > 0 && !m_views.empty())
        m_views.back().fallback = 1;
    if (level >= 2)
        for (const eViewEntry& entry : m_views)
            if (entry.view && entry.view->GetType() == eView::TypePoly && entry.level == 0)
                entry.view->SetFlag(eView::FlagNoGroupMesh, true);
}
