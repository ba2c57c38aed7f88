// The game progress: the "game_progress" file of a profile.
//
// The highest campaign level reached ("level") and one result per mission
// played, named by the mission exactly as given ("missions/<name>/..."):
// whether it was ever won, when it was last finished (seconds since 1970,
// UTC) and the outro and statistics texts the game-over dialog showed. A
// result is only added or updated, never removed, and a mission once won
// stays won. Times are written with all 64 bits; files with the low 32 bits
// only still read (sign-extended). Main thread only.
#pragma once

#include "data/eDDAVector.h"
#include "profile/eOptionsServer.h"

#include <cstdint>
#include <string>

namespace User {

struct eMissionResult
{
    bool completed = false;
    int64_t time = 0;
    std::string outro;
    std::string stat;
};

class eMissionResult_ : public DDA::eServer, public eMissionResult
{
public:
    const char* GetClassName() const override { return "User::eMissionResult_"; }
    void Describe() override;

    std::string name;
};

// Names unique and compared exactly.
class eMissionResults : public DDA::eTextNamedVector<eMissionResult_>
{
public:
    eMissionResults() { options = DescribeItems | NamedItems; }
    ~eMissionResults() override { Clear(); }
    const char* GetClassName() const override { return "User::eMissionResults"; }
    // "completed" is written only when true: an entry read without it, even
    // over a won one of the default profile, is not completed.
    void BeforeItemLoad(DDA::eServer* item) override { static_cast<eMissionResult_*>(item)->completed = false; }
    eMissionResult_* Item(size_t index) const { return static_cast<eMissionResult_*>(At(index)); }
};

class eGameProgress : public eOptionsServer
{
public:
    static constexpr const char* kFileName = "game_progress";

    const char* GetClassName() const override { return "User::eGameProgress"; }
    void Describe() override;
    void Validate() override {}

    int level = 0;
    eMissionResults missions;
};

// The live game progress (empty, not live, until the first load).
eGameProgress& LiveGameProgress();

// Stamps the result with the current time and stores it under the name;
// an entry already won stays won.
void RecordMissionResult(const std::string& mission, const eMissionResult& result);
// The stored result, or the shared empty one; valid until the list changes.
const eMissionResult& GetMissionResult(const std::string& mission);
int GetProgressLevel();
// Raises "level" to the given level when that is higher.
void RaiseProgressLevel(int level);

// Where the current time comes from (tests); null puts the clock back.
using eTimeSource = int64_t (*)();
void SetTimeSource(eTimeSource source);

} // namespace User
