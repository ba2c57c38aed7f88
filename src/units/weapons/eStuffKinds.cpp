/*
 * Adds the word "Skin" to the item kind: LoadBlock keeps the string after it and passes other
 * blocks to eStuff, and CopyFrom carries it along with the base part.
 */
#include "units/weapons/eStuffKinds.h"

#include "data/eSDLKeyword.h"
#include "data/eSDLKeywordScope.h"
#include "data/eSDLLexer.h"
#include "data/eSDLReader.h"

#include <iterator>

namespace {
enum : int32_t { KW_Skin = 1 };
eSDLKeyword* g_skinKeywords = nullptr;
eSDLKeyword g_skinNode;
} // namespace

eResource* eStuffSkin::CopyFrom(const eResource& source, int flags)
{
    eStuff::CopyFrom(source, flags);
    if (const auto* other = dynamic_cast<const eStuffSkin*>(&source))
        skin = other->skin;
    return this;
}

void eStuffSkin::LoadBlock(int phase, eSDLReader& reader)
{
    if (phase == 0) {
        int32_t keyword = 0;
        {
            // The scope has to end before eStuff::LoadBlock runs below, so that the base reads
            // with its own words. A token other than "Skin" is not consumed here.
            eSDLKeywordScope scope(reader, g_skinKeywords);
            keyword = reader.Peek(SDL::kKeyword) ? reader.ReadKeyword() : 0;
        }
        if (keyword == KW_Skin) {
            skin = reader.ReadString();
            return;
        }
    }
    eStuff::LoadBlock(phase, reader);
}

namespace Stuff {

void RegisterKindTypes()
{
    eSDLKeyword::Register(g_skinNode, g_skinKeywords, "Skin", KW_Skin);
    RegisterType("skin", [] { return static_cast<eStuff*>(new eStuffSkin()); });
}

void ReleaseKindTypes()
{
    eSDLKeyword::Release(g_skinKeywords);
}

} // namespace Stuff
