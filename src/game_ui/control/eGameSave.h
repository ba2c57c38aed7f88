// The game control's saves: the in-game save by name and the autosave a
// mission asks for.
//
// SaveGame turns a save name into the profile's save folder and has the
// scene manager save there; the empty name takes the save list's next
// automatic name (autosave1 to autosave5, after the newest). A name that is
// not one plain file name (empty, ".", "..", holding '/', '\\' or ':') is
// refused, so nothing is written outside the profile's save folder. An
// existing save of that name is replaced only once the new one is whole.
// The autosave object answers engine event 1039 at the next quant (1023),
// once that quant's work is all done: the saved game is then the one
// between two quants, and the loaded game goes on with the next quant as
// the saved one does. Saves taken before this was so load as they are.
// Main thread.
#pragma once

#include "core/eEventable.h"

#include <string>

namespace GameControl {

// False, with a warning, for a refused name, without a scene or a profile,
// or when the save did not complete (the previous save of the name stays).
bool SaveGame(const std::string& name);

class eAutosave : public eEventable
{
public:
    eAutosave();
    void OnEvent(eEventMessage& message) override;
    bool IsPending() const { return m_pending || m_due; }
    // The quant control's quant-end hook: takes a save asked for this quant.
    static void OnQuantEnd();

private:
    bool m_pending = false;
    // Asked for and its quant under way: saved at the quant's end.
    bool m_due = false;
};

void CreateAutosave();
void DestroyAutosave();
eAutosave* Autosave();

constexpr int32_t kEventAutosaveRequest = 1039;

} // namespace GameControl
