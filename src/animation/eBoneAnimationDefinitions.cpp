// Reading the "Animation" block of a bone description into definitions.
#include "animation/eBoneAnimationSystem.h"

#include "animation/eAnimationQueue.h"
#include "animation/eBoneBlendAnimation.h"
#include "animation/eBoneStateAnimation.h"
#include "animation/eBoneStateAnimationAction.h"
#include "animation/eBoneUvAnimation.h"
#include "data/eSDLReader.h"

#include <algorithm>
#include <memory>

namespace Bone {

namespace {

enum eEntryKeyword : int32_t {
    // The values run on from 271 in the order of kKeywordNames, since registration computes each
    // one as KW_Sequence + i: "blend", at index 3, gets 274. A new keyword needs the same place in
    // both lists, and the two array sizes and the loop bound raised.
    KW_Sequence = 271,
    KW_Uv,
    KW_Texture,
    KW_Blend,
    KW_Smooth,
};

eSDLKeyword* g_keywords = nullptr;
eSDLKeyword g_keywordNodes[5];
const char* const kKeywordNames[5] = {"sequence", "uv", "texture", "blend", "smooth"};

// Pops in its destructor, so the keywords pushed by ReadDefinitions also come off when an error
// unwinds through the loop.
struct eKeywordPop
{
    eSDLReader& reader;
    ~eKeywordPop() { reader.PopKeywords(); }
};

} // namespace

const eSDLKeyword* AnimationKeywords()
{
    return g_keywords;
}

void RegisterAnimationKeywords()
{
    for (int i = 0; i < 5; ++i)
        eSDLKeyword::Register(g_keywordNodes[i], g_keywords, kKeywordNames[i], KW_Sequence + i);
}

void ReleaseAnimationKeywords()
{
    eSDLKeyword::Release(g_keywords);
}

void eAnimationSystem::ReadDefinitions(eSDLReader& reader)
{
    reader.PushKeywords(g_keywords);
    eKeywordPop pop{reader};
    while (reader.Peek(SDL::kBlockStart)) {
        std::unique_ptr<eAnimation> definition;
        switch (reader.OpenBlock()) {
        case KW_Sequence:
            // The default is handed over at construction, so a "smooth" block must come before the
            // sequences it is meant for.
            definition = std::make_unique<eStateAnimation>(m_defaultSmooth);
            break;
        case KW_Uv:
            definition = std::make_unique<eUvAnimation>();
            break;
        case KW_Blend:
            definition = std::make_unique<eBlendAnimation>();
            break;
        case KW_Texture:
            reader.RaiseError("eBoneAnimationSystem", __LINE__, "\"texture\" animations are not supported");
        case KW_Smooth:
            // Out-of-range values are pulled to the nearest end: 1.5 is kept as 1.0.
            m_defaultSmooth = std::clamp(reader.ReadFloat(), 0.0f, 1.0f);
            break;
        default:
            reader.RaiseError("eBoneAnimationSystem", __LINE__, "unexpected token");
        }
        // Stays null after "smooth", whose single value is already read, leaving just the block
        // end.
        if (definition) {
            definition->Read(reader);
            AddDefinition(std::move(definition));
        }
        reader.ReadBlockEnd();
    }
}

void eAnimationSystem::AddDefinition(std::unique_ptr<eAnimation> definition)
{
    // Created on first use; FindAnimation and CreateInstance take a null set as having no
    // definitions. Systems made by CreateInstance share the set, so an addition shows in them too.
    if (!m_set)
        m_set = new eAnimations();
    m_set->list.push_back(std::move(definition));
}

void ResetAnimationState()
{
    eQuantable<eAnimationSystem>::ResetRegistry();
    DropMeshAnimations(nullptr);
    AnimationServices() = eAnimationServices();
}

} // namespace Bone
