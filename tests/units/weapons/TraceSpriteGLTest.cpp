// The shipped cartridges' tracer on the real headless device: drawn on the
// dialog layer and read back, its texture let go on event 1072's release
// phase, a forced device reset, then rebuilt on the event's rebuild phase,
// it draws as before; a kind that is gone hears no more of the event.
#include "tests/render/PipelineGLSupport.h"
#include "tests/render/ShaderSources.h"
#include "TestSupport.h"

#include "core/eEventMessage.h"
#include "core/eQuantControl.h"
#include "data/eSDLReader.h"
#include "render/eBatchSubmit.h"
#include "render/eFrameServices.h"
#include "render/eLayer.h"
#include "render/eRenderDevice.h"
#include "render/eSpriteMesh.h"
#include "render/images/eBitmapManager.h"
#include "render/sprites/eSprite.h"
#include "units/inventory/eStuff.h"
#include "units/weapons/eStuffBullet.h"

#include <memory>

using namespace PipelineTest;

namespace {

class TraceSpriteGL : public GLPipeline
{
protected:
    void SetUp() override
    {
        GLPipeline::SetUp();
        resources = std::make_unique<RenderTest::eShippedResources>();
        RegisterResourceKeywords();
        Stuff::RegisterStuffModule();
        BitmapManager::RegisterBitmapManager();
        Render::CreateSpriteMeshes();
        Render::InstallBatchSubmitters();
        LookStraightDown(kSide);
        eQuantControl::Instance().SetGameTime(0);
    }
    void TearDown() override
    {
        Stuff::ReleaseStuffModule();
        ReleaseResourceKeywords();
        BitmapManager::ReleaseBitmapManager();
        Render::RemoveBatchSubmitters();
        Render::ReleaseSpriteMeshes();
        eQuantControl::Instance().Reset();
        resources.reset();
        GLPipeline::TearDown();
    }

    // The cartridges' own description of their tracer.
    static eRefPtr<eStuffBullet> Cartridges()
    {
        eRefPtr<eStuffBullet> kind = eRefPtr<eStuffBullet>::Adopt(new eStuffBullet());
        eSDLReader reader(eSDLSource{"{Trace {Length 3} {View \"/texture/fx/tracer.tga\"}}"});
        kind->LoadBlocks(reader);
        return kind;
    }
    std::vector<uint32_t> Frame(eSprite* sprite)
    {
        PrepareFramePipeline();
        sprite->DrawAt(&GetFramePipeline(), Render::LayerDialog, {8, 8});
        DrawFramePipeline();
        return ReadBack();
    }

    std::unique_ptr<RenderTest::eShippedResources> resources;
};

} // namespace

TEST_F(TraceSpriteGL, TheTracerIsReleasedAndRebuiltThroughTheTextureEventAndDrawsAsBefore)
{
    eRefPtr<eStuffBullet> kind = Cartridges();
    eSprite* tracer = kind->GetTraceSprite();
    ASSERT_NE(tracer, nullptr);
    ASSERT_NE(tracer->GetSurface(), nullptr);
    const std::vector<uint32_t> before = Frame(tracer);
    const std::vector<uint32_t> empty = [this] {
        PrepareFramePipeline();
        DrawFramePipeline();
        return ReadBack();
    }();
    ASSERT_NE(before, empty) << "the tracer shows";

    // Held here, the old surface keeps its address: a rebuilt one is another.
    const eRefPtr<eSurface> old(tracer->GetSurface());
    eEventMessage(BitmapManager::kEventCommonTextures, 0, 0).Send();
    RenderDevice()->DoReset();
    eEventMessage(BitmapManager::kEventCommonTextures, 0, 1).Send();
    const eRefPtr<eSurface> held(tracer->GetSurface());
    eSurface* rebuilt = held.Get();
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_NE(rebuilt, old.Get()) << "let go on the release phase, made again on the rebuild";
    EXPECT_EQ(Frame(tracer), before);

    // Gone, the kind hears nothing more; its sprite, held here, keeps its surface.
    const eRefPtr<eSprite> kept(tracer);
    kind.Reset();
    eEventMessage(BitmapManager::kEventCommonTextures, 0, 0).Send();
    EXPECT_EQ(kept->GetSurface(), rebuilt);
}
