/*
 * Keeps one nested progress count and announces its changes through engine events. Begin and End
 * pair up through depth, AddTotal and CountFile raise total, and Step adds to done and works out
 * the fraction again. Since the outermost Begin clears total, counting has to come after it.
 */
#include "scene/eLoadingProgress.h"

#include "core/eEventMessage.h"
#include "data/eSDLLexer.h"
#include "data/eSDLReader.h"

#include <cstring>

namespace Scene {

namespace {
constexpr float kEntityBlockWeight = 2.3f;
}

void eLoadingProgress::Begin(int newMode)
{
    // A nested Begin only deepens the count: its mode is ignored and the values stay.
    if (depth++ != 0)
        return;
    total = done = fraction = 0.0f;
    mode = newMode;
    eEventMessage(kEventProgressBegin, mode).Send();
}

void eLoadingProgress::End()
{
    if (depth <= 0)
        return;
    if (--depth != 0)
        return;
    mode = Idle;
    total = done = fraction = 0.0f;
    eEventMessage(kEventProgressEnd).Send();
}

void eLoadingProgress::Step(const char* text, float weight)
{
    if (mode == Idle)
        return;
    done += weight;
    // A zero total gives 0 instead of dividing; two steps of 2.3 against a total of 9.2 give 0.5.
    fraction = total != 0.0f ? done / total : 0.0f;
    eEventMessage(kEventProgressStep, eEventMessage::FromPointer(text)).Send();
}

void eLoadingProgress::CountFile(const std::string& path)
{
    eSDLReader reader(path);
    reader.ReadBlockStart();
    reader.ReadIdentifier();
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        if (reader.Peek(SDL::kIdentifier)) {
            const std::string& word = reader.ReadIdentifier(true);
            // A Land block makes its entity as the others do.
            if (word == "entity" || word == "human" || word == "land")
                total += kEntityBlockWeight;
        }
        reader.SkipBlock(false);
    }
    reader.ReadBlockEnd();
}

eLoadingProgress& LoadingProgress()
{
    static eLoadingProgress progress;
    return progress;
}

} // namespace Scene
