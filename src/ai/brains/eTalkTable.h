// The unit speech table as the rest of the engine reaches it.
//
// LoadTalkTable rebuilds the table from "/set/talk.set" (signature "talks",
// every top-level block a "talk" block); the language texts run it after
// their last file once RegisterTalkTable has installed it. The phrases
// themselves belong to the talk module; until it exists each block is checked
// and skipped, so only the file's shape is enforced. Main thread.
#pragma once

// Installs LoadTalkTable as the texts' talk-table loader; the release
// removes it and forgets the keyword list.
void RegisterTalkTable();
void ReleaseTalkTable();
void LoadTalkTable();
// The number of talk blocks the last load read.
int TalkTableSize();
// Forgets the keyword list (release table and tests).
void ReleaseTalkKeywords();
