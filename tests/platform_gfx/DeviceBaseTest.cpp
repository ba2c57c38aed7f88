// What every device of the layer shares, seen through the recording device.
#include "platform/gfx/eGfxFormats.h"
#include "platform/gfx/eGfxSurfaceCopy.h"
#include "platform/gfx/eRecordingDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Gfx;

namespace {
uint32_t ReadPixel(eSurface* surface, int x, int y)
{
    eLockedRect locked{};
    EXPECT_EQ(surface->LockRect(&locked, nullptr, LOCK_READONLY), RESULT_OK);
    eSurfaceDesc desc{};
    surface->GetDesc(&desc);
    const uint32_t bytes = desc.Format == FMT_R5G6B5 ? 2 : 4;
    uint32_t value = 0;
    std::memcpy(&value, static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * bytes, bytes);
    surface->UnlockRect();
    return value;
}

void Fill(eSurface* surface, uint32_t value)
{
    eLockedRect locked{};
    ASSERT_EQ(surface->LockRect(&locked, nullptr, 0), RESULT_OK);
    eSurfaceDesc desc{};
    surface->GetDesc(&desc);
    for (uint32_t y = 0; y < desc.Height; ++y)
        for (uint32_t x = 0; x < desc.Width; ++x)
            std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, &value, 4);
    surface->UnlockRect();
}
} // namespace

TEST(GfxDeviceBase, LocksCheckTheirRectangleAndNesting)
{
    eRecordingDevice device;
    eTexture* texture = nullptr;
    ASSERT_EQ(device.CreateTexture(6, 6, 1, 0, FMT_DXT1, POOL_MANAGED, &texture, nullptr), RESULT_OK);
    eLockedRect locked{};
    struct Case
    {
        eRect rect;
        eResult result;
    };
    const Case cases[] = {
        {{0, 0, 6, 6}, RESULT_OK},         // edges at the size are whole blocks
        {{4, 4, 6, 6}, RESULT_OK},
        {{2, 0, 6, 4}, ERR_INVALIDCALL},   // not on a block boundary
        {{0, 0, 7, 4}, ERR_INVALIDCALL},   // outside
        {{4, 4, 4, 8}, ERR_INVALIDCALL},   // empty
    };
    for (const Case& c : cases) {
        EXPECT_EQ(texture->LockRect(0, &locked, &c.rect, 0), c.result) << c.rect.left << "," << c.rect.top;
        if (c.result == RESULT_OK) {
            EXPECT_EQ(locked.Pitch, 16);
            EXPECT_EQ(texture->UnlockRect(0), RESULT_OK);
        }
    }
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), RESULT_OK);
    EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), ERR_INVALIDCALL);
    EXPECT_EQ(texture->UnlockRect(0), RESULT_OK);
    EXPECT_EQ(texture->UnlockRect(0), ERR_INVALIDCALL);
    EXPECT_EQ(texture->LockRect(1, &locked, nullptr, 0), ERR_INVALIDCALL);
    texture->Release();
}

TEST(GfxDeviceBase, LevelSurfacesAreSharedAndKeepTheirTextureAlive)
{
    eRecordingDevice device;
    eTexture* texture = nullptr;
    ASSERT_EQ(device.CreateTexture(16, 8, 0, 0, FMT_A8R8G8B8, POOL_MANAGED, &texture, nullptr), RESULT_OK);
    EXPECT_EQ(texture->GetLevelCount(), 5u);
    eSurfaceDesc desc{};
    ASSERT_EQ(texture->GetLevelDesc(4, &desc), RESULT_OK);
    EXPECT_EQ(desc.Width, 1u);
    EXPECT_EQ(desc.Height, 1u);
    eSurface* first = nullptr;
    eSurface* again = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(1, &first), RESULT_OK);
    ASSERT_EQ(texture->GetSurfaceLevel(1, &again), RESULT_OK);
    EXPECT_EQ(first, again);
    again->Release();
    Fill(first, 0x11223344u);
    EXPECT_EQ(texture->Release(), 1u); // the level still holds it
    eBaseTexture* container = first->GetContainer();
    EXPECT_EQ(container, texture);
    container->Release();
    EXPECT_EQ(ReadPixel(first, 7, 3), 0x11223344u);
    first->Release();
}

// Resources held past their device (a script's picture, a cache torn down
// late) let go of it when it goes: they answer no device, keep their bytes,
// and release without touching what the device freed (an address-sanitizer
// build reports any touch). The device made next mostly takes the freed
// one's place: a release that still counted against the old device would
// give back budget the new one never lent.
TEST(GfxDeviceBase, ResourcesOutlivingTheirDeviceForgetItAndReleaseSafely)
{
    auto device = std::make_unique<eRecordingDevice>();
    eTexture* texture = nullptr;
    eCubeTexture* cube = nullptr;
    eVertexBuffer* vertices = nullptr;
    eIndexBuffer* indices = nullptr;
    eSurface* target = nullptr;
    eSurface* depth = nullptr;
    eSurface* plain = nullptr;
    eSurface* back = nullptr;
    ASSERT_EQ(device->CreateTexture(256, 256, 1, 0, FMT_A8R8G8B8, POOL_DEFAULT, &texture, nullptr), RESULT_OK);
    ASSERT_EQ(device->CreateCubeTexture(4, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &cube, nullptr), RESULT_OK);
    ASSERT_EQ(device->CreateVertexBuffer(64, 0, 0, POOL_DEFAULT, &vertices, nullptr), RESULT_OK);
    ASSERT_EQ(device->CreateIndexBuffer(64, 0, FMT_INDEX16, POOL_MANAGED, &indices, nullptr), RESULT_OK);
    ASSERT_EQ(device->CreateRenderTarget(4, 4, FMT_A8R8G8B8, MULTISAMPLE_NONE, 0, true, &target, nullptr), RESULT_OK);
    ASSERT_EQ(device->CreateDepthStencilSurface(4, 4, FMT_D24S8, MULTISAMPLE_NONE, 0, false, &depth, nullptr),
              RESULT_OK);
    ASSERT_EQ(device->CreateOffscreenPlainSurface(4, 4, FMT_A8R8G8B8, POOL_SYSTEMMEM, &plain, nullptr), RESULT_OK);
    ASSERT_EQ(device->GetBackBuffer(0, 0, BACKBUFFER_TYPE_MONO, &back), RESULT_OK);
    eSurface* level = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(0, &level), RESULT_OK);
    Fill(level, 0x11223344u);
    // Bound ones too: the device drops its own hold first.
    device->SetTexture(0, texture);
    device->SetStreamSource(0, vertices, 0, 16);
    device->SetRenderTarget(0, target);
    device.reset();
    device = std::make_unique<eRecordingDevice>();
    eTexture* fresh = nullptr;
    ASSERT_EQ(device->CreateTexture(256, 256, 1, 0, FMT_A8R8G8B8, POOL_DEFAULT, &fresh, nullptr), RESULT_OK);
    const uint64_t used = device->VideoMemoryUsed();

    const eDeviceResource* resources[] = {texture, cube, vertices, indices, target, depth, plain, back, level};
    for (const eDeviceResource* resource : resources)
        EXPECT_EQ(resource->GetDevice(), nullptr);
    EXPECT_EQ(ReadPixel(level, 3, 3), 0x11223344u) << "the bytes stay readable";
    level->Release();
    texture->Release();
    cube->Release();
    vertices->Release();
    indices->Release();
    target->Release();
    depth->Release();
    plain->Release();
    back->Release();
    EXPECT_EQ(device->VideoMemoryUsed(), used);
    fresh->Release();
}

namespace {
// A child that logs its telling and its deletion, and may run an action when told.
class ToldChild final : public eDeviceChild
{
public:
    ToldChild(eDeviceBase* device, std::vector<std::string>& log, const char* name)
        : eDeviceChild(device), m_log(log), m_name(name)
    {
    }
    ~ToldChild() override { m_log.push_back("~" + m_name); }
    void OnDeviceGone() override
    {
        m_log.push_back(m_name);
        // The action may delete this child: it runs from here.
        const std::function<void()> once = std::move(action);
        if (once)
            once();
    }
    std::function<void()> action;

private:
    std::vector<std::string>& m_log;
    std::string m_name;
};
} // namespace

// A child that deletes itself, one not told yet or one told already, while
// the going device tells it: the device tells every other one still there,
// a texture behind them included, and touches none that went (it dropped the
// rest of its list and wrote into the deleted child before).
TEST(GfxDeviceBase, ChildrenDeletedWhileTheirDeviceTellsThemItGoesAreLeftOut)
{
    struct Case
    {
        const char* deleted;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {"b", {"a", "b", "~b", "c"}},
        {"c", {"a", "b", "~c"}},
        {"a", {"a", "b", "~a", "c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deleted);
        std::vector<std::string> log;
        auto device = std::make_unique<eRecordingDevice>();
        eTexture* texture = nullptr;
        ASSERT_EQ(device->CreateTexture(16, 16, 1, 0, FMT_A8R8G8B8, POOL_DEFAULT, &texture, nullptr), RESULT_OK);
        // Told newest first: a, b, c, then the texture.
        ToldChild* children[3] = {};
        for (int i = 2; i >= 0; --i)
            children[i] = new ToldChild(device.get(), log, i == 0 ? "a" : i == 1 ? "b" : "c");
        const int gone = c.deleted[0] - 'a';
        children[1]->action = [&children, gone] {
            ToldChild* doomed = children[gone];
            children[gone] = nullptr;
            delete doomed;
        };
        device.reset();
        EXPECT_EQ(log, c.log);
        EXPECT_EQ(texture->GetDevice(), nullptr);
        for (ToldChild* child : children)
            if (child) {
                EXPECT_EQ(child->Owner(), nullptr);
                delete child;
            }
        texture->Release();
    }
}

TEST(GfxDeviceBase, ResetRebuildsTheFrameBuffersAndRestoresDefaults)
{
    eRecordingDevice device;
    device.SetRenderState(RS_ZFUNC, CMP_ALWAYS);
    device.SetTextureStageState(1, TSS_COLOROP, TOP_MODULATE);
    device.resetResults = {ERR_DEVICELOST};
    ePresentParameters parameters = DefaultPresentParameters(800, 600);
    EXPECT_EQ(device.Reset(&parameters), ERR_DEVICELOST);
    EXPECT_EQ(device.Reset(&parameters), RESULT_OK);
    uint32_t value = 0;
    device.GetRenderState(RS_ZFUNC, &value);
    EXPECT_EQ(value, uint32_t(CMP_LESSEQUAL));
    device.GetTextureStageState(1, TSS_COLOROP, &value);
    EXPECT_EQ(value, uint32_t(TOP_DISABLE));
    eSurface* target = nullptr;
    ASSERT_EQ(device.GetRenderTarget(0, &target), RESULT_OK);
    eSurfaceDesc desc{};
    target->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 800u);
    EXPECT_EQ(desc.Height, 600u);
    eViewport viewport{};
    device.GetViewport(&viewport);
    EXPECT_EQ(viewport.Width, 800u);
    target->Release();
    EXPECT_EQ(device.calls, (std::vector<std::string>{"SetRenderState 23 8", "SetTextureStageState 1 1 4",
                                                      "Reset 800x600", "Reset 800x600"}));
}

TEST(GfxDeviceBase, DrawingFromUserMemoryUnsetsStreamZero)
{
    eRecordingDevice device;
    eVertexBuffer* vb = nullptr;
    ASSERT_EQ(device.CreateVertexBuffer(64, 0, 0, POOL_MANAGED, &vb, nullptr), RESULT_OK);
    device.SetStreamSource(0, vb, 0, 16);
    const float vertices[12] = {};
    device.DrawPrimitiveUP(PT_TRIANGLELIST, 1, vertices, 16);
    EXPECT_EQ(vb->RefCount(), 1u); // the device no longer holds it
    const std::vector<std::string> calls = device.TakeCalls();
    EXPECT_EQ(calls, (std::vector<std::string>{"CreateVertexBuffer 64 0x0 0x0 1 vb3", "SetStreamSource 0 vb3 0 16",
                                               "DrawPrimitiveUP 4 1 16"}));
    vb->Release();
}

TEST(GfxDeviceBase, SurfaceLoadingConvertsDecodesAndScales)
{
    eRecordingDevice device;
    eSurface* source = nullptr;
    eSurface* small = nullptr;
    eSurface* big = nullptr;
    ASSERT_EQ(device.CreateOffscreenPlainSurface(4, 4, FMT_A8R8G8B8, POOL_SCRATCH, &source, nullptr), RESULT_OK);
    ASSERT_EQ(device.CreateOffscreenPlainSurface(2, 2, FMT_R5G6B5, POOL_SCRATCH, &small, nullptr), RESULT_OK);
    ASSERT_EQ(device.CreateOffscreenPlainSurface(8, 8, FMT_A8R8G8B8, POOL_SCRATCH, &big, nullptr), RESULT_OK);
    Fill(source, 0xFF00FF00u);
    eLockedRect locked{};
    source->LockRect(&locked, nullptr, 0);
    const uint32_t red = 0xFFFF0000u;
    std::memcpy(static_cast<uint8_t*>(locked.pBits) + 3 * locked.Pitch + 3 * 4, &red, 4);
    source->UnlockRect();

    // No filter: sizes are kept, only the overlap is copied, converted to 16 bits.
    const eRect corner{2, 2, 4, 4};
    ASSERT_EQ(LoadSurfaceFromSurface(small, nullptr, source, &corner, IMAGEFILTER_NONE), RESULT_OK);
    EXPECT_EQ(ReadPixel(small, 0, 0), 0x07E0u);
    EXPECT_EQ(ReadPixel(small, 1, 1), 0xF800u);
    // A filter scales: every source texel covers 2 x 2 target pixels.
    ASSERT_EQ(LoadSurfaceFromSurface(big, nullptr, source, nullptr, IMAGEFILTER_POINT), RESULT_OK);
    EXPECT_EQ(ReadPixel(big, 6, 6), red);
    EXPECT_EQ(ReadPixel(big, 7, 7), red);
    EXPECT_EQ(ReadPixel(big, 5, 5), 0xFF00FF00u);

    // A compressed source is decoded; a DXT1 or DXT5 target is encoded, a DXT3 one refuses.
    eTexture* dxt = nullptr;
    ASSERT_EQ(device.CreateTexture(4, 4, 1, 0, FMT_DXT1, POOL_SYSTEMMEM, &dxt, nullptr), RESULT_OK);
    dxt->LockRect(0, &locked, nullptr, 0);
    const uint8_t block[8] = {0x1F, 0x00, 0x1F, 0x00, 0, 0, 0, 0};
    std::memcpy(locked.pBits, block, 8);
    dxt->UnlockRect(0);
    eSurface* dxtLevel = nullptr;
    dxt->GetSurfaceLevel(0, &dxtLevel);
    ASSERT_EQ(LoadSurfaceFromSurface(source, nullptr, dxtLevel, nullptr, IMAGEFILTER_NONE), RESULT_OK);
    EXPECT_EQ(ReadPixel(source, 3, 3), 0xFF0000FFu);
    dxtLevel->LockRect(&locked, nullptr, 0);
    std::memset(locked.pBits, 0, 8);
    dxtLevel->UnlockRect();
    ASSERT_EQ(LoadSurfaceFromSurface(dxtLevel, nullptr, source, nullptr, IMAGEFILTER_NONE), RESULT_OK);
    dxtLevel->LockRect(&locked, nullptr, LOCK_READONLY);
    uint32_t decoded[16];
    DecodeBlock(FMT_DXT1, static_cast<const uint8_t*>(locked.pBits), decoded);
    dxtLevel->UnlockRect();
    EXPECT_EQ(decoded[15], 0xFF0000FFu);
    eTexture* dxt3 = nullptr;
    ASSERT_EQ(device.CreateTexture(4, 4, 1, 0, FMT_DXT3, POOL_SYSTEMMEM, &dxt3, nullptr), RESULT_OK);
    eSurface* dxt3Level = nullptr;
    dxt3->GetSurfaceLevel(0, &dxt3Level);
    EXPECT_EQ(LoadSurfaceFromSurface(dxt3Level, nullptr, source, nullptr, IMAGEFILTER_NONE), ERR_INVALIDCALL);
    dxt3Level->Release();
    dxt3->Release();

    dxtLevel->Release();
    dxt->Release();
    source->Release();
    small->Release();
    big->Release();
}
