// The unit speech table as the rest of the engine reaches it.
//
// LoadTalkTable rebuilds the phrase table of the talk module
// (units/actor/eTalkExtender.h) from "/set/talk.set"; the language texts run
// it after their last file once RegisterTalkTable has installed it. Main
// thread.
#pragma once

// Installs LoadTalkTable as the texts' talk-table loader; the release
// removes it and forgets the keyword list.
void RegisterTalkTable();
void ReleaseTalkTable();
void LoadTalkTable();
// The number of phrases the table holds.
int TalkTableSize();
// Empties the table and forgets its keyword list (release table and tests).
void ReleaseTalkKeywords();
