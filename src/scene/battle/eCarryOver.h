// Carry-over between missions: units a mission stores under slot names
// ("store_units") come back in the next mission of its campaign
// ("load_units"), hidden and tagged with the slot's name.
//
// Each stored slot is the text of its entities as the mission file's writer
// gives it ('{', the quoted slot name, the entity blocks and their records,
// '}'). When the mission is won (engine event 1018 with its won flag) every
// slot goes to the profile's "carryover/<campaign path>/<mission>" file;
// every game over and every scene destruction (1013) then empties the store.
// Loading reads the previous mission's file of the same campaign. Failures
// are warnings and leave scene and store as they were; a damaged file is a
// warning naming it. Where the current mission lies comes from the front
// end's campaign tree through CarryOverServices. One store for the run,
// made at start-up. Main thread.
#pragma once

#include "core/eEventable.h"
#include "core/eTag.h"

#include <memory>
#include <string>
#include <vector>

class eEntity;
class eSDLReader;
namespace IO {
class eMemoryStream;
}

namespace Scene {

// The current mission as the campaign tree knows it.
struct eMissionLocation
{
    // The node's path: the names from the top down, each followed by '/'.
    std::string path;
    bool hasParent = false;
    // The mission before it in its campaign (empty for the first).
    std::string previousPath;
    std::string previousName;
};

struct eCarryOverServices
{
    // False without a current mission node.
    bool (*currentMission)(eMissionLocation& location) = nullptr;
};
eCarryOverServices& CarryOverServices();

// The store's file of a mission path in the current profile; empty, with a
// warning, when a path component is empty, "." or "..", or holds '\\' or ':'.
std::string CarryOverFile(const std::string& missionPath);

class eCarryOverStorage : public eEventable
{
public:
    eCarryOverStorage();
    ~eCarryOverStorage() override;
    eCarryOverStorage(const eCarryOverStorage&) = delete;
    eCarryOverStorage& operator=(const eCarryOverStorage&) = delete;

    void OnEvent(eEventMessage& message) override;

    void Store(const eTag& slot, const std::vector<eEntity*>& entities);
    // True when the load ran to its end (nothing found in the file included).
    bool Load(const eTag& slot);
    bool WriteFile();
    void Clear();

    size_t SlotCount() const { return m_slots.size(); }

private:
    struct eSlot
    {
        eTag name;
        std::unique_ptr<IO::eMemoryStream> data;
    };
    void Restore(const eTag& slot, eSDLReader& reader);

    std::vector<eSlot> m_slots;
};

// No network game exists in this system.
inline bool IsNetworkGame() { return false; }

void CreateCarryOverStorage();
void DestroyCarryOverStorage();
eCarryOverStorage* CarryOverStorage();

constexpr int32_t kEventGameOver = 1018;

} // namespace Scene
