#include "scene/eSceneMusic.h"

#include "data/eSDLLexer.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "scene/eSceneParticles.h"

namespace Scene {

namespace {
eSDLKeyword* g_sceneKeywords = nullptr;
eSDLKeyword g_musicKeyword;
eSDLKeyword g_particleKeyword;
eMusicBlockHandlers g_handlers;
} // namespace

eSDLKeywordList SceneFileKeywords()
{
    return g_sceneKeywords;
}

void RegisterSceneFileKeywords()
{
    eSDLKeyword::Register(g_particleKeyword, g_sceneKeywords, "ParticleManager", kParticleManagerBlock);
    eSDLKeyword::Register(g_musicKeyword, g_sceneKeywords, "Music", kMusicBlock);
}

void ReleaseSceneFileKeywords()
{
    eSDLKeyword::Release(g_sceneKeywords);
}

void SetMusicBlockHandlers(const eMusicBlockHandlers& handlers)
{
    g_handlers = handlers;
}

void WriteMusicBlock(eSDLWriter& writer)
{
    writer.PushKeywords(SceneFileKeywords());
    writer.OpenBlock(kMusicBlock);
    writer.Apply(eSDLWriter::EndLine);
    if (g_handlers.save)
        g_handlers.save(writer);
    writer.Apply(eSDLWriter::BlockEndLine);
    writer.PopKeywords();
}

void ReadMusicBlock(eSDLReader& reader)
{
    if (g_handlers.load) {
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
