// The unit speech table as the rest of the engine reaches it.
//
// LoadTalkTable rebuilds the table from "/set/talk.set" (signature "talks",
// every top-level block a "talk" block). The phrases themselves belong to the
// talk module; until it exists each block is checked and skipped, so only
// the file's shape is enforced. Main thread.
#pragma once

void LoadTalkTable();
// The number of talk blocks the last load read.
int TalkTableSize();
// Forgets the keyword list (release table and tests).
void ReleaseTalkKeywords();
