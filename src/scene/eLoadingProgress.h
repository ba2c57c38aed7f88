// The loading progress of a scene load or save.
//
// The scene manager opens it in loading or saving mode; every phase of the
// work adds weighted steps with a text key, and the loading page follows it
// through engine events 1044 (begin), 1043 (a step: parameter a points to
// the step's text, valid during the event) and 1045 (end). Begins nest:
// only the outermost pair clears the values and sends 1044 and 1045. Before
// the scene files are read the manager counts their top-level "entity",
// "human" and "land" blocks (2.3 each) so the total is known in advance. Steps made
// while nothing is open change nothing. Main thread.
#pragma once

#include <cstdint>
#include <string>

namespace Scene {

class eLoadingProgress
{
public:
    enum eMode : int32_t { Idle = 0, Loading = 1, Saving = 2 };

    void Begin(int mode);
    void BeginLoading() { Begin(Loading); }
    void BeginSaving() { Begin(Saving); }
    void End();
    void Step(const char* text, float weight);
    void AddTotal(float weight) { total += weight; }
    // 2.3 more for every top-level "entity", "human" and "land" block of the file.
    void CountFile(const std::string& path);

    int32_t mode = Idle;
    int32_t depth = 0;
    float total = 0.0f;
    float done = 0.0f;
    float fraction = 0.0f;
};

eLoadingProgress& LoadingProgress();

constexpr int32_t kEventProgressStep = 1043;
constexpr int32_t kEventProgressBegin = 1044;
constexpr int32_t kEventProgressEnd = 1045;

} // namespace Scene
