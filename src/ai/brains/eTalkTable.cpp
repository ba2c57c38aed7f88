#include "ai/brains/eTalkTable.h"

#include "core/eErrors.h"
#include "data/eText.h"
#include "data/eSDLKeyword.h"
#include "data/eSDLReader.h"

namespace {
enum : int32_t { KeywordTalk = 1 };

eSDLKeyword* g_keywords = nullptr;
eSDLKeyword g_talkKeyword;
int g_talkBlocks = 0;

const eSDLKeyword* Keywords()
{
    if (!g_keywords)
        eSDLKeyword::Register(g_talkKeyword, g_keywords, "talk", KeywordTalk);
    return g_keywords;
}
} // namespace

void RegisterTalkTable()
{
    Lang::SetTalkTableLoader(&LoadTalkTable);
}

void ReleaseTalkTable()
{
    Lang::SetTalkTableLoader(nullptr);
    ReleaseTalkKeywords();
}

void LoadTalkTable()
{
    g_talkBlocks = 0;
    eSDLReader reader("/set/talk.set", "talks");
    reader.PushKeywords(Keywords());
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        if (!reader.Is(SDL::kKeyword, KeywordTalk))
            reader.RaiseError("eActorTalkExtender", 0, "unexpected token"); // names the file and line
        reader.SkipBlock(false);
        ++g_talkBlocks;
    }
    reader.PopKeywords();
}

int TalkTableSize()
{
    return g_talkBlocks;
}

void ReleaseTalkKeywords()
{
    eSDLKeyword::Release(g_keywords);
}
