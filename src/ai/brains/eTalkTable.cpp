/*
 * Forwards to the talk module; release removes the loader before emptying the table, so a later
 * text load cannot refill it.
 */
#include "ai/brains/eTalkTable.h"

#include "data/eText.h"
#include "units/actor/eTalkExtender.h"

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
    Actor::LoadTalks();
}

int TalkTableSize()
{
    return int(Actor::TalkTable().size());
}

void ReleaseTalkKeywords()
{
    Actor::ReleaseTalks();
}
