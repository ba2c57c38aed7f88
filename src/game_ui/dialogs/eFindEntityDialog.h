// "find_entity": the mission designer's finder. An actor id (decimal, or
// hexadecimal after "0x"), an entity id (hexadecimal without a prefix) or a
// waypoint name; the first filled line counts. The camera looks at what
// was found and it becomes the selection; a soldier seated in a vehicle
// stands for his vehicle. Every search clears the selection first; what is
// not found, or what the selection refuses, is said on the log's channel 3.
// Which line had the focus when the window closed is remembered for the
// whole run. Main thread.
#pragma once

#include "gui/eDialogBox.h"

#include <cstdint>
#include <string>

class eEntity;
class eGameEntity;
class eInputLine;
struct Vector3;

namespace SceneEditor {

class eFindEntityDialog : public eDialogBox
{
public:
    enum eLine : int { LineNone = -1, LineActor = 0, LineEntity = 1, LineWaypoint = 2 };
    static constexpr int32_t kCommandFind = 3;
    static constexpr int32_t kCommandClose = 4;

    eFindEntityDialog();
    ~eFindEntityDialog() override;
    const char* GetClassName() const override { return "SceneEditor::eFindEntityDialog"; }
    void OnCreate() override;
    void OnCommand(const GUI::eCommandEvent& event) override;

    eInputLine* Line(int line) const;
    void Search();

    // "31", "0x1f": the id; text that is no number gives 0.
    static uint16_t ParseActorId(const std::string& text);
    static uint16_t ParseEntityId(const std::string& text);
    // The outermost carrier along links that are neither none nor attached.
    static eGameEntity* Carrier(eGameEntity* entity);
    static int RememberedFocus();
    static void ResetRememberedFocus();

private:
    void Report(const char* kind, const std::string& text, eEntity* object, const Vector3* point);

    eInputLine* m_lines[3] = {nullptr, nullptr, nullptr};
};

void RegisterFindEntityDialog();
void ReleaseFindEntityDialog();

} // namespace SceneEditor
