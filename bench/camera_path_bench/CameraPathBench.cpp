/*
 * Times two operations and pairs each with a simpler bound doing comparable work: evaluating a
 * camera curve against glm's Hermite, and a find-and-replace request on a loaded mission against a
 * replace in plain text. Each pair draws on one shared source, Path() for the curves and
 * MissionText() for the mission, so both sides start from the same data. Setup stays outside the
 * timed loops. main names the pairs, then takes the mission down if a benchmark loaded it.
 */
#include "bench/RatioReporter.h"

#include "app/velmorand/eStartupTable.h"
#include "core/eEventMessage.h"
#include "data/eSDLReader.h"
#include "script/mission/eHelper.h"
#include "script/mission/eHelperCameraPath.h"
#include "script/mission/eHelperProcessor.h"

#define GLM_ENABLE_EXPERIMENTAL
#include <glm/gtx/spline.hpp>
#include <glm/vec3.hpp>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace Helper;

constexpr int kKeys = 100;
constexpr int32_t kKeyMs = 500;
// The last key lies at 99 * 500 = 49500 ms, so one pass over the flight makes 49500 / 20 + 1 =
// 2476 evaluations.
constexpr int32_t kStepMs = 20;

Camera::eTrajectory& Path()
{
    static Camera::eTrajectory path;
    // Filled on the first call only; later callers get the same keys and tangents.
    if (path.Size() == 0) {
        for (int i = 0; i < kKeys; ++i) {
            auto* key = new Camera::eKeyFrame;
            key->time = i * kKeyMs;
            const float f = float(i);
            // x advances steadily while y, z and the fov cycle with periods 7, 3 and 5. Key 8 gets
            // position (320, 350, 420) and fov 0.83.
            key->position = Vector3(f * 40.0f, 300.0f + 50.0f * float(i % 7), 400.0f + 10.0f * float(i % 3));
            key->look_at = Vector3(f * 40.0f + 200.0f, 600.0f, 0.0f);
            key->fov = 0.8f + 0.01f * float(i % 5);
            path.Add(key);
        }
        // Runs once all keys are in, and BM_GlmHermite reads the tangents it leaves in them.
        path.ComputeTangents();
    }
    return path;
}

// Every step of the flight, 20 ms apart, as the quant plays it.
void BM_TrajectorySteps(benchmark::State& state)
{
    // The playing flight's keys, as the trajectories lay them out at its start.
    const Camera::eCurve curve(Path());
    for (auto _ : state) {
        float sum = 0.0f;
        // Lives across the steps of one pass and returns to 0 with the time.
        size_t segment = 0;
        for (int32_t t = 0; t <= (kKeys - 1) * kKeyMs; t += kStepMs) {
            // A separate copy for the call, so the loop's own counter cannot change.
            int32_t elapsed = t;
            Camera::eState s;
            curve.Evaluate(false, elapsed, s, segment);
            // Every part of the state, as the camera takes it.
            sum += s.position.x + s.position.y + s.position.z + s.look_at.x + s.look_at.y + s.look_at.z + s.fov;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_TrajectorySteps);

// glm's Hermite on the same keys and tangents, the segment known.
void BM_GlmHermite(benchmark::State& state)
{
    const Camera::eTrajectory& path = Path();
    // Copied into glm's types before timing, which keeps the conversion out of the measured loop.
    std::vector<glm::vec3> p, pt, l, lt;
    std::vector<float> f, ft;
    for (size_t i = 0; i < path.Size(); ++i) {
        const Camera::eKeyFrame& k = path.Key(i);
        p.emplace_back(k.position.x, k.position.y, k.position.z);
        pt.emplace_back(k.position_tangent.x, k.position_tangent.y, k.position_tangent.z);
        l.emplace_back(k.look_at.x, k.look_at.y, k.look_at.z);
        lt.emplace_back(k.look_at_tangent.x, k.look_at_tangent.y, k.look_at_tangent.z);
        f.push_back(k.fov);
        ft.push_back(k.fov_tangent);
    }
    for (auto _ : state) {
        float sum = 0.0f;
        for (int32_t t = 0; t <= (kKeys - 1) * kKeyMs; t += kStepMs) {
            // At t = 1270 this gives segment 2 and x = 0.54. At the final t = 49500 the division
            // gives 99, which is held to 98 with x = 1; otherwise i + 1 would read past the last
            // key.
            const size_t i = std::min(size_t(t / kKeyMs), size_t(kKeys - 2));
            const float x = float(t - int32_t(i) * kKeyMs) / float(kKeyMs);
            const glm::vec3 a = glm::hermite(p[i], pt[i], p[i + 1], pt[i + 1], x);
            const glm::vec3 b = glm::hermite(l[i], lt[i], l[i + 1], lt[i + 1], x);
            // The fov is a scalar, so it is spread over a vector and only x is summed.
            const glm::vec3 c = glm::hermite(glm::vec3(f[i]), glm::vec3(ft[i]), glm::vec3(f[i + 1]),
                                             glm::vec3(ft[i + 1]), x);
            // The whole state here too, or the compiler drops what is not summed.
            sum += a.x + a.y + a.z + b.x + b.y + b.z + c.x;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_GlmHermite);

// Names the camera "intro" once in each of 500 triggers and 1000 waypoints, so a full rename
// touches 1500 places.
std::string MissionText()
{
    std::string text = "{triggers\n";
    for (int i = 0; i < 500; ++i)
        text += "{\"t" + std::to_string(i) +
                "\" {condition {terms {\"1.event\" {id \"go\"}}}} {actions {scenario {camera {name \"intro\"}}} "
                "{fog_in_zone {zone \"gate\"} {enable \"off\"}}}}\n";
    text += "}\n{waypoints\n";
    for (int i = 0; i < 1000; ++i)
        text += "{\"w" + std::to_string(i) + "\" {position " + std::to_string(i) +
                " 0 0} {commands {scenario {camera {name \"intro\"}}}}}\n";
    text += "}\n";
    return "{event \"go\"} {zone \"circle\" {position 0 0 0} {Name \"gate\"} {Radius 10}}\n" + text;
}

// Guards against a second load when the benchmark function is entered again, and tells main
// whether there is anything to take down.
bool g_loaded = false;

void LoadMission()
{
    if (g_loaded)
        return;
    g_loaded = true;
    Velmorand::RunStartupRegistrations();
    eSDLReader reader(eSDLSource{MissionText()});
    ReadSections(reader);
}

// The editor's rename: every reference to the trajectory follows it.
void BM_FindReplace(benchmark::State& state)
{
    LoadMission();
    // The direction turns after every pass, so the next one looks for the name just written; a
    // fixed direction would find nothing after the first.
    bool forth = true;
    for (auto _ : state) {
        Processor::eParams request;
        request.request = Processor::Replace;
        request.atom = Processor::AtomCamera;
        request.find.camera = eTag(forth ? "intro" : "outro");
        request.replaceWith.camera = eTag(forth ? "outro" : "intro");
        benchmark::DoNotOptimize(request.Run());
        forth = !forth;
    }
}
BENCHMARK(BM_FindReplace)->Unit(benchmark::kMicrosecond);

// The bound: the quoted name replaced in the mission's text.
void BM_PlainTextReplace(benchmark::State& state)
{
    std::string text = MissionText();
    bool forth = true;
    for (auto _ : state) {
        const std::string from = forth ? "\"intro\"" : "\"outro\"";
        const std::string to = forth ? "\"outro\"" : "\"intro\"";
        // The search resumes behind the inserted name. Both quoted names are 7 characters long, so
        // the text keeps its length and its tail stays in place.
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
        benchmark::DoNotOptimize(text.data());
        forth = !forth;
    }
}
BENCHMARK(BM_PlainTextReplace)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    const int result =
        Bench::RunWithRatios(argc, argv,
                             {{"trajectory_steps_vs_glm_hermite", "BM_TrajectorySteps", "BM_GlmHermite"},
                              {"find_replace_vs_text_replace", "BM_FindReplace", "BM_PlainTextReplace"}});
    std::fflush(stdout);
    // The mission's script goes before the registrations that made it.
    if (g_loaded) {
        eEventMessage(kEventSceneEnding).Send();
        eEventMessage(kEventSceneDestroyed).Send();
        Velmorand::RunStartupReleases();
    }
    return result;
}
