/*
 * Frames the music block and leaves its records to a pair of handlers, copied into one static
 * struct, so a later install replaces both at once.
 */
#include "scene/eSceneMusic.h"

#include "data/eSDLLexer.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"

namespace Scene {

namespace {
eMusicBlockHandlers g_handlers;
} // namespace

void SetMusicBlockHandlers(const eMusicBlockHandlers& handlers)
{
    g_handlers = handlers;
}

void WriteMusicBlock(eSDLWriter& writer)
{
    writer.PushKeywords(SceneFileKeywords());
    writer.OpenBlock(kMusicBlock);
    writer.MarkOptional();
    if (g_handlers.save)
        g_handlers.save(writer);
    writer.Apply(eSDLWriter::BlockEndLine);
    writer.PopKeywords();
}

void ReadMusicBlock(eSDLReader& reader)
{
    if (g_handlers.load) {
        // The handler has to stop before the block's closing brace, which the caller reads.
        g_handlers.load(reader);
        return;
    }
    // Nobody plays music: the records are passed over.
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        reader.SkipBlock(false);
    }
}

} // namespace Scene
