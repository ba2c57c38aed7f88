// The OpenGL device, headless (EGL surfaceless on Mesa): real pixels drawn and read back.
#include "HeadlessGLTest.h"
#include "platform/gfx/eGLInternal.h"
#include <epoxy/egl.h>
#include "platform/gfx/eGfxDevice.h"
#include "platform/gfx/eGfxFormats.h"
#include "platform/gfx/eRecordingDevice.h"
#include "platform/system/eDesktop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace Gfx;

namespace {
// Polls a query until it answers, for at most two seconds; GetData itself never waits.
eResult Poll(eQuery* query, void* data, uint32_t size)
{
    eResult result = RESULT_FALSE;
    for (int tries = 0; tries < 2000 && result == RESULT_FALSE; ++tries) {
        result = query->GetData(data, size, GETDATA_FLUSH);
        if (result == RESULT_FALSE)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return result;
}

constexpr uint32_t kScreenFVF = FVF_XYZRHW | FVF_DIFFUSE;

class GLDevice : public HeadlessGLTest
{
protected:
    void SetUp() override
    {
        HeadlessGLTest::SetUp();
        ASSERT_NE(system, nullptr);
        CreateDeviceOn(system, device);
    }

    // A 64x64 device on the given system.
    static void CreateDeviceOn(eSystem* on, eDevice*& made)
    {
        ePresentParameters parameters = DefaultPresentParameters(64, 64);
        ASSERT_EQ(on->CreateDevice(0, DEVTYPE_HAL, nullptr, CREATE_HARDWARE_VERTEXPROCESSING, &parameters, &made),
                  RESULT_OK)
            << LastSystemError();
    }

    // A second system, with its own context, and a device on it.
    static void CreateOtherSystemAndDevice(eSystem*& other, eDevice*& made)
    {
        other = CreateSystem();
        ASSERT_NE(other, nullptr) << LastSystemError();
        CreateDeviceOn(other, made);
    }

    // The back buffer's pixel (0xAARRGGBB, alpha forced as X8R8G8B8 stores it).
    uint32_t Pixel(int x, int y)
    {
        eSurface* back = nullptr;
        EXPECT_EQ(device->GetBackBuffer(0, 0, BACKBUFFER_TYPE_MONO, &back), RESULT_OK);
        eLockedRect locked{};
        const eRect one{x, y, x + 1, y + 1};
        EXPECT_EQ(back->LockRect(&locked, &one, LOCK_READONLY), RESULT_OK);
        uint32_t value = 0;
        std::memcpy(&value, locked.pBits, 4);
        back->UnlockRect();
        back->Release();
        return value | 0xFF000000u;
    }

    void DrawScreenTriangle(const eScreenVertex (&v)[3])
    {
        ASSERT_EQ(device->SetFVF(kScreenFVF), RESULT_OK);
        ASSERT_EQ(device->DrawPrimitiveUP(PT_TRIANGLELIST, 1, v, sizeof(eScreenVertex)), RESULT_OK);
    }

    void DrawQuad(float left, float top, float right, float bottom, float z, uint32_t color)
    {
        const eScreenVertex quad[4] = {{left, top, z, 1, color}, {right, top, z, 1, color},
                                       {left, bottom, z, 1, color}, {right, bottom, z, 1, color}};
        ASSERT_EQ(device->SetFVF(kScreenFVF), RESULT_OK);
        ASSERT_EQ(device->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, quad, sizeof(eScreenVertex)), RESULT_OK);
    }

    // The whole 64 x 64 target, texture coordinates 0..1 from the top-left corner.
    void DrawTexturedQuad()
    {
        struct eTexturedVertex
        {
            float x, y, z, rhw, u, v;
        };
        const eTexturedVertex quad[4] = {{0, 0, 0.5f, 1, 0, 0}, {64, 0, 0.5f, 1, 1, 0}, {0, 64, 0.5f, 1, 0, 1},
                                         {64, 64, 0.5f, 1, 1, 1}};
        ASSERT_EQ(device->SetFVF(FVF_XYZRHW | FVF_TEX1), RESULT_OK);
        ASSERT_EQ(device->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, quad, sizeof(eTexturedVertex)), RESULT_OK);
    }

    void UseVertexColor()
    {
        device->SetRenderState(RS_LIGHTING, 0);
        device->SetTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
        device->SetTextureStageState(0, TSS_COLORARG1, TA_DIFFUSE);
        device->SetTextureStageState(0, TSS_ALPHAOP, TOP_SELECTARG1);
        device->SetTextureStageState(0, TSS_ALPHAARG1, TA_DIFFUSE);
    }

    void ClearTo(uint32_t color) { ASSERT_EQ(device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, color, 1.0f, 0), RESULT_OK); }

    // The texture alone, unlit, over the whole target cleared to black.
    void DrawTextureOnBlack(eTexture* texture)
    {
        ClearTo(0xFF000000u);
        device->SetRenderState(RS_LIGHTING, 0);
        device->SetTexture(0, texture);
        device->SetTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
        device->SetTextureStageState(0, TSS_COLORARG1, TA_TEXTURE);
        DrawTexturedQuad();
    }
};

uint32_t FloatBits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}
} // namespace

TEST_F(GLDevice, ClearsAndDrawsATriangleThatReadsBack)
{
    ASSERT_EQ(device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF0000FFu, 1.0f, 0), RESULT_OK);
    device->SetRenderState(RS_LIGHTING, 0);
    device->SetRenderState(RS_CULLMODE, CULL_NONE);
    device->SetTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
    device->SetTextureStageState(0, TSS_COLORARG1, TA_DIFFUSE);
    // The top-left half of the target, in pixels with row 0 at the top.
    const eScreenVertex triangle[3] = {{0, 0, 0.5f, 1, 0xFFFF0000u}, {64, 0, 0.5f, 1, 0xFFFF0000u},
                                       {0, 64, 0.5f, 1, 0xFFFF0000u}};
    DrawScreenTriangle(triangle);
    EXPECT_EQ(Pixel(2, 2), 0xFFFF0000u);
    EXPECT_EQ(Pixel(40, 10), 0xFFFF0000u);
    EXPECT_EQ(Pixel(61, 61), 0xFF0000FFu);
    EXPECT_EQ(Pixel(2, 58), 0xFFFF0000u);
    EXPECT_EQ(Pixel(60, 40), 0xFF0000FFu);
}

TEST_F(GLDevice, FrontFacesAreClockwiseOnScreen)
{
    UseVertexColor();
    const eScreenVertex clockwise[3] = {{0, 0, 0.5f, 1, 0xFF00FF00u}, {64, 0, 0.5f, 1, 0xFF00FF00u},
                                        {0, 64, 0.5f, 1, 0xFF00FF00u}};
    const eScreenVertex counterClockwise[3] = {clockwise[0], clockwise[2], clockwise[1]};
    struct Case
    {
        uint32_t cull;
        bool clockwiseDrawn, counterClockwiseDrawn;
    };
    for (const Case& c : {Case{CULL_CCW, true, false}, Case{CULL_CW, false, true}, Case{CULL_NONE, true, true}}) {
        device->SetRenderState(RS_CULLMODE, c.cull);
        ClearTo(0xFF000000u);
        DrawScreenTriangle(clockwise);
        EXPECT_EQ(Pixel(4, 4) == 0xFF00FF00u, c.clockwiseDrawn) << "cull " << c.cull;
        ClearTo(0xFF000000u);
        DrawScreenTriangle(counterClockwise);
        EXPECT_EQ(Pixel(4, 4) == 0xFF00FF00u, c.counterClockwiseDrawn) << "cull " << c.cull;
    }
}

TEST_F(GLDevice, ShadersReadTheirConstantsAndIndexedDrawsUseTheBaseVertex)
{
    const char* vertexBody = "void main() { gl_Position = vec4(dot(in_Position, c[0]), dot(in_Position, c[1]),"
                             " dot(in_Position, c[2]), dot(in_Position, c[3])); }";
    const char* pixelBody = "void main() { out_Target0 = c[5]; }";
    eVertexShader* vs = nullptr;
    ePixelShader* ps = nullptr;
    ASSERT_EQ(device->CreateVertexShader(vertexBody, &vs), RESULT_OK);
    ASSERT_EQ(device->CreatePixelShader(pixelBody, &ps), RESULT_OK);
    const eVertexElement elements[] = {{0, 0, DECLTYPE_FLOAT3, 0, DECLUSAGE_POSITION, 0}, DeclEnd()};
    eVertexDeclaration* declaration = nullptr;
    ASSERT_EQ(device->CreateVertexDeclaration(elements, &declaration), RESULT_OK);

    // Two garbage vertices first: the base vertex index must skip them.
    const float vertices[] = {9, 9, 9, 9, 9, 9, -1, 1, 0.5f, 0, 1, 0.5f, -1, 0, 0.5f, 0, 0, 0.5f};
    eVertexBuffer* vb = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(sizeof vertices, USAGE_WRITEONLY, 0, POOL_MANAGED, &vb, nullptr), RESULT_OK);
    void* data = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, &data, 0), RESULT_OK);
    std::memcpy(data, vertices, sizeof vertices);
    vb->Unlock();
    const uint16_t indices[] = {7, 7, 0, 1, 2, 1, 3, 2};
    eIndexBuffer* ib = nullptr;
    ASSERT_EQ(device->CreateIndexBuffer(sizeof indices, 0, FMT_INDEX16, POOL_MANAGED, &ib, nullptr), RESULT_OK);
    ASSERT_EQ(ib->Lock(0, 0, &data, 0), RESULT_OK);
    std::memcpy(data, indices, sizeof indices);
    ib->Unlock();

    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float green[4] = {0, 1, 0, 1};
    device->SetVertexShaderConstantF(0, identity, 4);
    device->SetPixelShaderConstantF(5, green, 1);
    device->SetVertexShader(vs);
    device->SetPixelShader(ps);
    device->SetVertexDeclaration(declaration);
    device->SetStreamSource(0, vb, 0, 12);
    device->SetIndices(ib);
    device->SetRenderState(RS_CULLMODE, CULL_NONE);
    ClearTo(0xFF000000u);
    // Start index 2 skips the two bad indices; base vertex 2 skips the two bad vertices.
    ASSERT_EQ(device->DrawIndexedPrimitive(PT_TRIANGLELIST, 2, 0, 4, 2, 2), RESULT_OK);
    EXPECT_EQ(Pixel(10, 10), 0xFF00FF00u); // the quad covers the top-left quarter
    EXPECT_EQ(Pixel(40, 10), 0xFF000000u);
    EXPECT_EQ(Pixel(10, 40), 0xFF000000u);

    vs->Release();
    ps->Release();
    declaration->Release();
    vb->Release();
    ib->Release();
}

TEST_F(GLDevice, ABadShaderIsRefusedWithItsLog)
{
    std::string logged;
    static std::string* sink = nullptr;
    sink = &logged;
    SetMessageSink([](const char* text) { *sink += text; });
    eVertexShader* vs = nullptr;
    EXPECT_EQ(device->CreateVertexShader("void main() { gl_Position = undefinedThing; }", &vs), ERR_INVALIDCALL);
    EXPECT_EQ(vs, nullptr);
    EXPECT_NE(logged.find("vertex shader does not compile"), std::string::npos) << logged;
    SetMessageSink(nullptr);
}

TEST_F(GLDevice, TexturesSampleRowZeroAtTheTopAsWrittenThroughLocks)
{
    eTexture* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(2, 2, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &texture, nullptr), RESULT_OK);
    eLockedRect locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), RESULT_OK);
    const uint32_t texels[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
    for (int row = 0; row < 2; ++row)
        std::memcpy(static_cast<uint8_t*>(locked.pBits) + row * locked.Pitch, texels + 2 * row, 8);
    texture->UnlockRect(0);

    DrawTextureOnBlack(texture);
    EXPECT_EQ(Pixel(8, 8), 0xFFFF0000u);
    EXPECT_EQ(Pixel(56, 8), 0xFF00FF00u);
    EXPECT_EQ(Pixel(8, 56), 0xFF0000FFu);
    EXPECT_EQ(Pixel(56, 56), 0xFFFFFFFFu);

    // The managed texture keeps its CPU copy: a read lock gives back what was written.
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, LOCK_READONLY), RESULT_OK);
    uint32_t back[2];
    std::memcpy(back, static_cast<uint8_t*>(locked.pBits) + locked.Pitch, 8);
    texture->UnlockRect(0);
    EXPECT_EQ(back[0], 0xFF0000FFu);
    EXPECT_EQ(back[1], 0xFFFFFFFFu);
    device->SetTexture(0, nullptr);
    texture->Release();
}

// A texture held past its device: the device deleted its GL texture as it
// went, so releasing it later touches nothing freed (the device made next
// mostly takes the freed one's place), gives back none of the next device's
// budget and deletes none of its textures.
TEST_F(GLDevice, ATextureReleasedAfterItsDeviceLeavesTheNextDevicesTexturesAlone)
{
    // 4 MB of the budget each, one colour.
    const auto painted = [](eDevice* on, uint32_t colour) {
        eTexture* texture = nullptr;
        EXPECT_EQ(on->CreateTexture(1024, 1024, 1, 0, FMT_A8R8G8B8, POOL_DEFAULT, &texture, nullptr), RESULT_OK);
        eLockedRect locked{};
        EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), RESULT_OK);
        for (int row = 0; row < 1024; ++row)
            for (int column = 0; column < 1024; ++column)
                std::memcpy(static_cast<uint8_t*>(locked.pBits) + row * locked.Pitch + column * 4, &colour, 4);
        texture->UnlockRect(0);
        return texture;
    };
    const auto drawn = [this](eTexture* texture) {
        DrawTextureOnBlack(texture);
        device->SetTexture(0, nullptr);
        return Pixel(32, 32);
    };
    eTexture* held = painted(device, 0xFFFF0000u);
    ASSERT_EQ(drawn(held), 0xFFFF0000u);
    // A shader and a query held alike give their GL names up with the device.
    ePixelShader* shader = nullptr;
    ASSERT_EQ(device->CreatePixelShader("void main() { out_Target0 = c[5]; }", &shader), RESULT_OK);
    eQuery* query = nullptr;
    ASSERT_EQ(device->CreateQuery(QUERYTYPE_OCCLUSION, &query), RESULT_OK);
    ASSERT_EQ(query->Issue(ISSUE_BEGIN), RESULT_OK);
    device->Release();
    device = nullptr;
    EXPECT_EQ(held->GetDevice(), nullptr);

    ASSERT_NO_FATAL_FAILURE(CreateDeviceOn(system, device));
    eTexture* fresh = painted(device, 0xFF00FF00u);
    ASSERT_EQ(drawn(fresh), 0xFF00FF00u);
    const uint32_t available = device->GetAvailableTextureMem();
    held->Release();
    shader->Release();
    query->Release();
    EXPECT_EQ(device->GetAvailableTextureMem(), available);
    EXPECT_EQ(drawn(fresh), 0xFF00FF00u);
    fresh->Release();
}

// A query held past its device has no GL query any more: issuing it is
// refused, and never begins or ends a query of the device made next on the
// same context (its occlusion count stays whole).
TEST_F(GLDevice, AQueryHeldPastItsDeviceLeavesTheNextDevicesQueriesAlone)
{
    eQuery* held = nullptr;
    ASSERT_EQ(device->CreateQuery(QUERYTYPE_OCCLUSION, &held), RESULT_OK);
    eQuery* stamp = nullptr;
    ASSERT_EQ(device->CreateQuery(QUERYTYPE_TIMESTAMP, &stamp), RESULT_OK);
    device->Release();
    device = nullptr;
    ASSERT_NO_FATAL_FAILURE(CreateDeviceOn(system, device));
    eQuery* query = nullptr;
    ASSERT_EQ(device->CreateQuery(QUERYTYPE_OCCLUSION, &query), RESULT_OK);
    UseVertexColor();
    ClearTo(0xFF000000u);
    ASSERT_EQ(query->Issue(ISSUE_BEGIN), RESULT_OK);
    EXPECT_EQ(held->Issue(ISSUE_BEGIN), ERR_DEVICELOST);
    EXPECT_EQ(held->Issue(ISSUE_END), ERR_DEVICELOST);
    EXPECT_EQ(stamp->Issue(ISSUE_END), ERR_DEVICELOST);
    uint32_t samples = 0;
    EXPECT_EQ(held->GetData(&samples, 4, GETDATA_FLUSH), ERR_DEVICELOST);
    DrawQuad(0, 0, 16, 8, 0.5f, 0xFFFFFFFFu);
    ASSERT_EQ(query->Issue(ISSUE_END), RESULT_OK);
    ASSERT_EQ(Poll(query, &samples, 4), RESULT_OK);
    EXPECT_EQ(samples, 128u);
    held->Release();
    stamp->Release();
    query->Release();
}

// Two systems, each with its context, and a device on each: the one drawing
// goes on drawing in its own context when the other device and then the
// other system go (the first device's context was left current, and the
// system's going left none).
TEST_F(GLDevice, ADeviceOrSystemGoingLeavesTheOtherContextCurrent)
{
    eSystem* other = nullptr;
    eDevice* drawing = nullptr;
    ASSERT_NO_FATAL_FAILURE(CreateOtherSystemAndDevice(other, drawing));
    const auto clearAndRead = [drawing](uint32_t colour) {
        EXPECT_EQ(drawing->Clear(0, nullptr, CLEAR_TARGET, colour, 1.0f, 0), RESULT_OK);
        eSurface* back = nullptr;
        EXPECT_EQ(drawing->GetBackBuffer(0, 0, BACKBUFFER_TYPE_MONO, &back), RESULT_OK);
        eLockedRect locked{};
        const eRect one{5, 5, 6, 6};
        uint32_t value = 0;
        if (back->LockRect(&locked, &one, LOCK_READONLY) == RESULT_OK) {
            std::memcpy(&value, locked.pBits, 4);
            back->UnlockRect();
        }
        back->Release();
        return value | 0xFF000000u;
    };
    EXPECT_EQ(clearAndRead(0xFF102030u), 0xFF102030u);
    // A multisample question to the system whose context is not current leaves it so.
    uint32_t levels = 0;
    system->CheckDeviceMultiSampleType(0, DEVTYPE_HAL, FMT_X8R8G8B8, false, MULTISAMPLE_4_SAMPLES, &levels);
    EXPECT_EQ(clearAndRead(0xFF0A0B0Cu), 0xFF0A0B0Cu);
    // The fixture's first device goes while the other's context is current.
    device->Release();
    device = nullptr;
    EXPECT_EQ(clearAndRead(0xFF405060u), 0xFF405060u);
    // Then its system, and with it its context.
    system->Release();
    system = nullptr;
    EXPECT_EQ(clearAndRead(0xFF708090u), 0xFF708090u);
    drawing->Release();
    other->Release();
}

// Two systems built alike, so that the objects their devices make take the
// same GL names: a texture, buffer, shader and running query of one device
// written or let go while the other's context is current are written and
// deleted in their own context. The other device's objects of those names
// stay as they were, its running query goes on counting, and its context
// stays current (the writes and deletes, and the query's end, went to the
// current context, and the released objects leaked).
TEST_F(GLDevice, ObjectsReleasedWhileAnotherDevicesContextIsCurrentGoInTheirOwn)
{
    eSystem* other = nullptr;
    eDevice* second = nullptr;
    ASSERT_NO_FATAL_FAILURE(CreateOtherSystemAndDevice(other, second));
    struct Objects
    {
        eTexture* texture = nullptr;
        eVertexBuffer* buffer = nullptr;
        ePixelShader* shader = nullptr;
        eQuery* query = nullptr;
        GLuint names[3] = {}; // texture, buffer, program
    };
    const auto make = [](eDevice* on, Objects& made) {
        on->MakeCurrent();
        ASSERT_EQ(on->CreateTexture(4, 4, 1, 0, FMT_A8R8G8B8, POOL_DEFAULT, &made.texture, nullptr), RESULT_OK);
        eLockedRect locked{};
        ASSERT_EQ(made.texture->LockRect(0, &locked, nullptr, 0), RESULT_OK);
        made.texture->UnlockRect(0);
        ASSERT_EQ(on->CreateVertexBuffer(256, 0, 0, POOL_DEFAULT, &made.buffer, nullptr), RESULT_OK);
        ASSERT_EQ(on->CreatePixelShader("void main() { out_Target0 = c[5]; }", &made.shader), RESULT_OK);
        ASSERT_EQ(on->CreateQuery(QUERYTYPE_OCCLUSION, &made.query), RESULT_OK);
        auto* image = dynamic_cast<eGLImage*>(eDeviceBase::StoreOf(made.texture)->backend.get());
        auto* buffer = dynamic_cast<eGLBuffer*>(BufferBackend(made.buffer));
        auto* shader = dynamic_cast<eGLShader*>(made.shader);
        ASSERT_TRUE(image && buffer && shader);
        made.names[0] = image->EnsureStorage();
        made.names[1] = buffer->Name();
        made.names[2] = shader->program;
        ASSERT_EQ(made.query->Issue(ISSUE_BEGIN), RESULT_OK);
    };
    // Whether the current context has each name as the object it was made as.
    const auto alive = [](const Objects& made) {
        return std::vector<bool>{glIsTexture(made.names[0]) == GL_TRUE, glIsBuffer(made.names[1]) == GL_TRUE,
                                 glIsProgram(made.names[2]) == GL_TRUE};
    };
    const std::vector<bool> all(3, true), none(3, false);
    Objects first, kept;
    make(device, first);
    make(second, kept);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(first.names[i], kept.names[i]) << "the names differ: the test would show nothing";
    ASSERT_EQ(alive(kept), all);

    // Writes to the first device's texture and buffer go to its own as well.
    const uint32_t colour = 0xFF336699u;
    eLockedRect locked{};
    ASSERT_EQ(first.texture->LockRect(0, &locked, nullptr, 0), RESULT_OK);
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            std::memcpy(static_cast<uint8_t*>(locked.pBits) + row * locked.Pitch + column * 4, &colour, 4);
    first.texture->UnlockRect(0);
    void* bytes = nullptr;
    ASSERT_EQ(first.buffer->Lock(0, 0, &bytes, 0), RESULT_OK);
    std::memset(bytes, 0xAB, 256);
    first.buffer->Unlock();
    // The texel and the buffer's first word of the current context's objects of those names.
    const auto written = [](const Objects& made) {
        uint32_t texels[16] = {}, word = 0;
        glGetTextureImage(made.names[0], 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, sizeof texels, texels);
        glGetNamedBufferSubData(made.names[1], 0, 4, &word);
        return std::vector<uint32_t>{texels[5], word};
    };
    EXPECT_EQ(written(kept), (std::vector<uint32_t>{0u, 0u}));
    device->MakeCurrent();
    EXPECT_EQ(written(first), (std::vector<uint32_t>{colour, 0xABABABABu}));
    second->MakeCurrent();

    first.texture->Release();
    first.buffer->Release();
    first.shader->Release();
    first.query->Release();
    EXPECT_EQ(alive(kept), all);
    // The second device's query counts on: 16 x 8 pixels drawn.
    ASSERT_EQ(second->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0), RESULT_OK);
    second->SetRenderState(RS_LIGHTING, 0);
    second->SetTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
    second->SetTextureStageState(0, TSS_COLORARG1, TA_DIFFUSE);
    const eScreenVertex quad[4] = {{0, 0, 0.5f, 1, 0xFFFFFFFFu}, {16, 0, 0.5f, 1, 0xFFFFFFFFu},
                                   {0, 8, 0.5f, 1, 0xFFFFFFFFu}, {16, 8, 0.5f, 1, 0xFFFFFFFFu}};
    ASSERT_EQ(second->SetFVF(kScreenFVF), RESULT_OK);
    ASSERT_EQ(second->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, quad, sizeof(eScreenVertex)), RESULT_OK);
    ASSERT_EQ(kept.query->Issue(ISSUE_END), RESULT_OK);
    uint32_t samples = 0;
    EXPECT_EQ(Poll(kept.query, &samples, 4), RESULT_OK);
    EXPECT_EQ(samples, 128u);
    // The first device's went from its own context.
    device->MakeCurrent();
    EXPECT_EQ(alive(first), none);

    second->MakeCurrent();
    kept.texture->Release();
    kept.buffer->Release();
    kept.shader->Release();
    kept.query->Release();
    second->Release();
    other->Release();
}

// A buffer, shader and query of one device made, its query ended and read
// and its shader's code read, while the other's context is current: each is
// made and used in its own device's context, and the other's stays current
// (they were made and read in the current context: the device's own context
// had no such names, and the query's result was the other's).
TEST_F(GLDevice, ObjectsMadeWhileAnotherDevicesContextIsCurrentAreMadeInTheirOwn)
{
    eSystem* other = nullptr;
    eDevice* second = nullptr;
    ASSERT_NO_FATAL_FAILURE(CreateOtherSystemAndDevice(other, second));
    second->MakeCurrent();
    const EGLContext current = eglGetCurrentContext();
    eVertexBuffer* buffer = nullptr;
    ePixelShader* shader = nullptr;
    eQuery* query = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(1234, 0, 0, POOL_DEFAULT, &buffer, nullptr), RESULT_OK);
    ASSERT_EQ(device->CreatePixelShader("void main() { out_Target0 = c[5]; }", &shader), RESULT_OK);
    ASSERT_EQ(device->CreateQuery(QUERYTYPE_OCCLUSION, &query), RESULT_OK);
    EXPECT_EQ(eglGetCurrentContext(), current);
    auto* glBuffer = dynamic_cast<eGLBuffer*>(BufferBackend(buffer));
    auto* glShader = dynamic_cast<eGLShader*>(shader);
    ASSERT_TRUE(glBuffer && glShader);

    device->MakeCurrent();
    GLint size = 0, linked = 0;
    ASSERT_EQ(glIsBuffer(glBuffer->Name()), GL_TRUE);
    glGetNamedBufferParameteriv(glBuffer->Name(), GL_BUFFER_SIZE, &size);
    EXPECT_EQ(size, 1234);
    ASSERT_EQ(glIsProgram(glShader->program), GL_TRUE);
    glGetProgramiv(glShader->program, GL_LINK_STATUS, &linked);
    EXPECT_EQ(linked, GL_TRUE);
    // Counted on this device: 16 x 8 pixels; ended and read with the other current.
    UseVertexColor();
    ClearTo(0xFF000000u);
    ASSERT_EQ(query->Issue(ISSUE_BEGIN), RESULT_OK);
    DrawQuad(0, 0, 16, 8, 0.5f, 0xFFFFFFFFu);
    second->MakeCurrent();
    ASSERT_EQ(query->Issue(ISSUE_END), RESULT_OK);
    uint32_t samples = 0;
    EXPECT_EQ(Poll(query, &samples, 4), RESULT_OK);
    EXPECT_EQ(samples, 128u);
    EXPECT_EQ(eglGetCurrentContext(), current);
    // The shader's code read with either context current is its own program's.
    const auto code = [&shader] {
        uint32_t size = 0;
        EXPECT_EQ(shader->GetFunction(nullptr, &size), RESULT_OK);
        std::vector<uint8_t> bytes(size);
        EXPECT_EQ(shader->GetFunction(bytes.data(), &size), RESULT_OK);
        return bytes;
    };
    const std::vector<uint8_t> read = code();
    device->MakeCurrent();
    EXPECT_EQ(read, code());
    second->MakeCurrent();

    query->Release();
    shader->Release();
    buffer->Release();
    second->Release();
    other->Release();
}

TEST_F(GLDevice, CompressedTexturesDecodeOnTheDevice)
{
    eTexture* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, FMT_DXT1, POOL_MANAGED, &texture, nullptr), RESULT_OK);
    eLockedRect locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), RESULT_OK);
    // One block: both end colours pure green (0x07E0), every index 0.
    const uint8_t block[8] = {0xE0, 0x07, 0xE0, 0x07, 0, 0, 0, 0};
    std::memcpy(locked.pBits, block, 8);
    texture->UnlockRect(0);
    ClearTo(0xFF000000u);
    device->SetRenderState(RS_LIGHTING, 0);
    device->SetTexture(0, texture);
    device->SetTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
    DrawTexturedQuad();
    EXPECT_EQ(Pixel(30, 30), 0xFF00FF00u);
    device->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(GLDevice, DepthTestKeepsTheNearerQuad)
{
    UseVertexColor();
    ClearTo(0xFF000000u);
    DrawQuad(0, 0, 64, 64, 0.25f, 0xFFFF0000u);
    DrawQuad(0, 0, 32, 64, 0.75f, 0xFF00FF00u); // behind: rejected
    DrawQuad(32, 0, 64, 64, 0.10f, 0xFF0000FFu); // in front: drawn
    EXPECT_EQ(Pixel(10, 10), 0xFFFF0000u);
    EXPECT_EQ(Pixel(50, 10), 0xFF0000FFu);
    device->SetRenderState(RS_ZENABLE, ZB_FALSE);
    DrawQuad(0, 0, 32, 64, 0.75f, 0xFF00FF00u);
    EXPECT_EQ(Pixel(10, 10), 0xFF00FF00u);
}

TEST_F(GLDevice, BlendingAndAlphaTestFollowTheRenderStates)
{
    UseVertexColor();
    struct Case
    {
        const char* name;
        bool blend, alphaTest;
        uint32_t alphaFunc, alphaRef, color, expected;
    };
    const Case cases[] = {
        {"opaque", false, false, CMP_ALWAYS, 0, 0x80FF0000u, 0xFFFF0000u},
        {"half blend", true, false, CMP_ALWAYS, 0, 0x80FF0000u, 0xFF80007Fu},
        {"alpha test passes", false, true, CMP_GREATER, 0x40, 0x80FF0000u, 0xFFFF0000u},
        {"alpha test rejects", false, true, CMP_GREATER, 0x80, 0x80FF0000u, 0xFF0000FFu},
        {"equal reference passes", false, true, CMP_EQUAL, 0x80, 0x80FF0000u, 0xFFFF0000u},
    };
    for (const Case& c : cases) {
        device->SetRenderState(RS_ALPHABLENDENABLE, c.blend);
        device->SetRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
        device->SetRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
        device->SetRenderState(RS_ALPHATESTENABLE, c.alphaTest);
        device->SetRenderState(RS_ALPHAFUNC, c.alphaFunc);
        device->SetRenderState(RS_ALPHAREF, c.alphaRef);
        ClearTo(0xFF0000FFu);
        DrawQuad(0, 0, 64, 64, 0.5f, c.color);
        const uint32_t pixel = Pixel(20, 20);
        for (int shift = 0; shift < 24; shift += 8) {
            const int got = int(pixel >> shift & 0xFF), want = int(c.expected >> shift & 0xFF);
            EXPECT_NEAR(got, want, 1) << c.name << " channel " << shift;
        }
    }
}

TEST_F(GLDevice, DirectionalLightShadesByTheNormal)
{
    struct eLitVertex
    {
        float x, y, z, nx, ny, nz;
    };
    // A quad at z 0.5 facing -z, seen through identity matrices.
    const eLitVertex quad[4] = {{-1, 1, 0.5f, 0, 0, -1}, {1, 1, 0.5f, 0, 0, -1}, {-1, -1, 0.5f, 0, 0, -1},
                                {1, -1, 0.5f, 0, 0, -1}};
    eLight light{};
    light.Type = LIGHT_DIRECTIONAL;
    light.Diffuse = {1, 1, 1, 1};
    light.Direction = {0, 0, 1};
    eMaterial material{};
    material.Diffuse = {1, 0.5f, 0, 1};
    device->SetMaterial(&material);
    device->SetLight(0, &light);
    device->LightEnable(0, 1);
    device->SetRenderState(RS_LIGHTING, 1);
    device->SetRenderState(RS_CULLMODE, CULL_NONE);
    device->SetTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
    device->SetTextureStageState(0, TSS_COLORARG1, TA_DIFFUSE);
    device->SetFVF(FVF_XYZ | FVF_NORMAL);
    ClearTo(0xFF000000u);
    ASSERT_EQ(device->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, quad, sizeof(eLitVertex)), RESULT_OK);
    const uint32_t lit = Pixel(32, 32);
    EXPECT_EQ(lit >> 16 & 0xFF, 0xFFu);
    EXPECT_NEAR(int(lit >> 8 & 0xFF), 0x80, 1);
    EXPECT_EQ(lit & 0xFF, 0u);
    light.Direction = {0, 0, -1}; // from behind: only the (black) ambient term is left
    device->SetLight(0, &light);
    ClearTo(0xFF0000FFu);
    ASSERT_EQ(device->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, quad, sizeof(eLitVertex)), RESULT_OK);
    EXPECT_EQ(Pixel(32, 32), 0xFF000000u);
}

TEST_F(GLDevice, ColoursFollowPositionsWithBlendWeights)
{
    // The colour lies behind the position and its weights (the last one
    // blend indices when the format says so).
    const struct
    {
        uint32_t fvf;
        int floatsAfterPosition;
    } cases[] = {
        {FVF_XYZB1 | FVF_DIFFUSE, 1},
        {FVF_XYZB2 | FVF_DIFFUSE, 2},
        {FVF_XYZB3 | FVF_DIFFUSE, 3},
        {FVF_XYZB5 | FVF_DIFFUSE, 5},
        {FVF_XYZB2 | FVF_LASTBETA_UBYTE4 | FVF_DIFFUSE, 2},
    };
    UseVertexColor();
    device->SetRenderState(RS_CULLMODE, CULL_NONE);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.fvf);
        const float corners[3][2] = {{-1, -1}, {3, -1}, {-1, 3}}; // covers the whole target
        std::vector<uint32_t> words;
        for (const auto& corner : corners) {
            for (float f : {corner[0], corner[1], 0.5f})
                words.push_back(FloatBits(f));
            for (int i = 0; i < c.floatsAfterPosition; ++i)
                words.push_back(FloatBits(0.25f));
            words.push_back(0xFF00FF00u);
        }
        const uint32_t stride = uint32_t(4 * (4 + c.floatsAfterPosition));
        ASSERT_EQ(FVFVertexSize(c.fvf), stride);
        ClearTo(0xFF0000FFu);
        ASSERT_EQ(device->SetFVF(c.fvf), RESULT_OK);
        ASSERT_EQ(device->DrawPrimitiveUP(PT_TRIANGLELIST, 1, words.data(), stride), RESULT_OK);
        EXPECT_EQ(Pixel(32, 32), 0xFF00FF00u);
    }
}

TEST_F(GLDevice, ARenderTargetTextureSamplesUprightAfterDrawingIntoIt)
{
    eTexture* target = nullptr;
    ASSERT_EQ(device->CreateTexture(32, 32, 1, USAGE_RENDERTARGET, FMT_A8R8G8B8, POOL_DEFAULT, &target, nullptr),
              RESULT_OK);
    eSurface* level = nullptr;
    ASSERT_EQ(target->GetSurfaceLevel(0, &level), RESULT_OK);
    eSurface* back = nullptr;
    device->GetBackBuffer(0, 0, BACKBUFFER_TYPE_MONO, &back);

    UseVertexColor();
    device->SetRenderTarget(0, level);
    device->SetRenderState(RS_ZENABLE, ZB_FALSE);
    ASSERT_EQ(device->Clear(0, nullptr, CLEAR_TARGET, 0xFF0000FFu, 1.0f, 0), RESULT_OK);
    DrawQuad(0, 0, 32, 16, 0.5f, 0xFFFF0000u); // top half red

    device->SetRenderTarget(0, back);
    device->SetTexture(0, target);
    device->SetTextureStageState(0, TSS_COLORARG1, TA_TEXTURE);
    DrawTexturedQuad();
    EXPECT_EQ(Pixel(20, 10), 0xFFFF0000u);
    EXPECT_EQ(Pixel(20, 50), 0xFF0000FFu);

    // Render-target textures cannot be locked; their pixels are read through the device.
    eLockedRect locked{};
    EXPECT_EQ(level->LockRect(&locked, nullptr, 0), ERR_INVALIDCALL);
    eSurface* copy = nullptr;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(32, 32, FMT_A8R8G8B8, POOL_SYSTEMMEM, &copy, nullptr), RESULT_OK);
    ASSERT_EQ(device->GetRenderTargetData(level, copy), RESULT_OK);
    ASSERT_EQ(copy->LockRect(&locked, nullptr, LOCK_READONLY), RESULT_OK);
    uint32_t top = 0, bottom = 0;
    std::memcpy(&top, static_cast<uint8_t*>(locked.pBits) + 2 * locked.Pitch, 4);
    std::memcpy(&bottom, static_cast<uint8_t*>(locked.pBits) + 30 * locked.Pitch, 4);
    copy->UnlockRect();
    EXPECT_EQ(top, 0xFFFF0000u);
    EXPECT_EQ(bottom, 0xFF0000FFu);

    device->SetTexture(0, nullptr);
    copy->Release();
    back->Release();
    level->Release();
    target->Release();
}

TEST_F(GLDevice, ColorFillAndStretchRectWorkOnRenderTargets)
{
    eSurface* target = nullptr;
    ASSERT_EQ(device->CreateRenderTarget(16, 16, FMT_X8R8G8B8, MULTISAMPLE_NONE, 0, true, &target, nullptr), RESULT_OK);
    ASSERT_EQ(device->ColorFill(target, nullptr, 0xFF00FF00u), RESULT_OK);
    const eRect corner{0, 0, 8, 8};
    ASSERT_EQ(device->ColorFill(target, &corner, 0xFFFF0000u), RESULT_OK);
    eLockedRect locked{};
    ASSERT_EQ(target->LockRect(&locked, nullptr, LOCK_READONLY), RESULT_OK);
    uint32_t inCorner = 0, outside = 0;
    std::memcpy(&inCorner, locked.pBits, 4);
    std::memcpy(&outside, static_cast<uint8_t*>(locked.pBits) + 12 * locked.Pitch + 12 * 4, 4);
    target->UnlockRect();
    EXPECT_EQ(inCorner | 0xFF000000u, 0xFFFF0000u);
    EXPECT_EQ(outside | 0xFF000000u, 0xFF00FF00u);

    eSurface* back = nullptr;
    device->GetBackBuffer(0, 0, BACKBUFFER_TYPE_MONO, &back);
    ASSERT_EQ(device->StretchRect(target, nullptr, back, nullptr, TEXF_POINT), RESULT_OK);
    EXPECT_EQ(Pixel(10, 10), 0xFFFF0000u); // the corner, scaled 4 times
    EXPECT_EQ(Pixel(50, 50), 0xFF00FF00u);
    back->Release();
    target->Release();
}

TEST_F(GLDevice, OcclusionQueriesCountSamplesWithoutStalling)
{
    eQuery* query = nullptr;
    EXPECT_EQ(device->CreateQuery(eQueryType(4), nullptr), ERR_NOTAVAILABLE);
    ASSERT_EQ(device->CreateQuery(QUERYTYPE_OCCLUSION, &query), RESULT_OK);
    uint32_t samples = 0;
    EXPECT_EQ(query->GetData(&samples, 4, 0), ERR_INVALIDCALL); // never issued
    UseVertexColor();
    ClearTo(0xFF000000u);
    query->Issue(ISSUE_BEGIN);
    DrawQuad(0, 0, 16, 8, 0.5f, 0xFFFFFFFFu);
    query->Issue(ISSUE_END);
    ASSERT_EQ(Poll(query, &samples, 4), RESULT_OK);
    EXPECT_EQ(samples, 128u);
    query->Release();

    eQuery* event = nullptr;
    ASSERT_EQ(device->CreateQuery(QUERYTYPE_EVENT, &event), RESULT_OK);
    event->Issue(ISSUE_END);
    int32_t done = 0;
    EXPECT_EQ(Poll(event, &done, 4), RESULT_OK);
    EXPECT_EQ(done, 1);
    event->Release();
}

TEST_F(GLDevice, DefaultPoolCreationStopsAtTheBudgetAndFailsOnDemand)
{
    device->Release();
    device = nullptr;
    SetFallbackVideoMemory(10u << 20);
    ePresentParameters parameters = DefaultPresentParameters(64, 64);
    ASSERT_EQ(system->CreateDevice(0, DEVTYPE_HAL, nullptr, 0, &parameters, &device), RESULT_OK);
    SetFallbackVideoMemory(256u << 20);
    EXPECT_EQ(device->GetAvailableTextureMem(), 10u << 20);
    eTexture* textures[3] = {};
    for (eTexture*& texture : textures)
        device->CreateTexture(1024, 1024, 1, USAGE_RENDERTARGET, FMT_A8R8G8B8, POOL_DEFAULT, &texture, nullptr);
    EXPECT_NE(textures[0], nullptr);
    EXPECT_NE(textures[1], nullptr);
    EXPECT_EQ(textures[2], nullptr);
    EXPECT_EQ(device->GetAvailableTextureMem(), 2u << 20);
    // Managed resources are not charged.
    eTexture* managed = nullptr;
    EXPECT_EQ(device->CreateTexture(1024, 1024, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &managed, nullptr), RESULT_OK);
    textures[0]->Release();
    EXPECT_EQ(device->CreateTexture(1024, 1024, 1, USAGE_RENDERTARGET, FMT_A8R8G8B8, POOL_DEFAULT, &textures[2],
                                    nullptr),
              RESULT_OK);

    device->InjectCreateFailures(1, ERR_OUTOFVIDEOMEMORY);
    eVertexBuffer* vb = nullptr;
    EXPECT_EQ(device->CreateVertexBuffer(64, 0, 0, POOL_MANAGED, &vb, nullptr), ERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(vb, nullptr);
    EXPECT_EQ(device->CreateVertexBuffer(64, 0, 0, POOL_MANAGED, &vb, nullptr), RESULT_OK);
    vb->Release();
    managed->Release();
    textures[1]->Release();
    textures[2]->Release();
}

// Sizes past what the caps report are refused at the call, never left for
// the next draw to find as an incomplete framebuffer.
TEST_F(GLDevice, SizesAboveTheCapsAreInvalidCalls)
{
    eCaps caps{};
    ASSERT_EQ(device->GetDeviceCaps(&caps), RESULT_OK);
    const uint32_t limit = caps.MaxTextureWidth;
    ASSERT_GE(limit, 2048u);
    for (const uint32_t side : {limit + 1, 70000u}) {
        SCOPED_TRACE(side);
        for (const auto& [width, height] : {std::pair<uint32_t, uint32_t>{side, 1}, {1, side}}) {
            eTexture* texture = nullptr;
            EXPECT_EQ(device->CreateTexture(width, height, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &texture, nullptr),
                      ERR_INVALIDCALL);
            EXPECT_EQ(device->CreateTexture(width, height, 1, USAGE_RENDERTARGET, FMT_A8R8G8B8, POOL_DEFAULT,
                                            &texture, nullptr),
                      ERR_INVALIDCALL);
            EXPECT_EQ(texture, nullptr);
            eSurface* surface = nullptr;
            EXPECT_EQ(device->CreateRenderTarget(width, height, FMT_A8R8G8B8, MULTISAMPLE_NONE, 0, false, &surface,
                                                 nullptr),
                      ERR_INVALIDCALL);
            EXPECT_EQ(device->CreateDepthStencilSurface(width, height, FMT_D24S8, MULTISAMPLE_NONE, 0, false,
                                                        &surface, nullptr),
                      ERR_INVALIDCALL);
            EXPECT_EQ(device->CreateOffscreenPlainSurface(width, height, FMT_A8R8G8B8, POOL_SYSTEMMEM, &surface,
                                                          nullptr),
                      ERR_INVALIDCALL);
            EXPECT_EQ(surface, nullptr);
            ePresentParameters parameters = DefaultPresentParameters(width, height);
            EXPECT_EQ(device->Reset(&parameters), ERR_INVALIDCALL);
        }
        eCubeTexture* cube = nullptr;
        EXPECT_EQ(device->CreateCubeTexture(side, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &cube, nullptr), ERR_INVALIDCALL);
        EXPECT_EQ(cube, nullptr);
        eDevice* other = nullptr;
        ePresentParameters parameters = DefaultPresentParameters(side, 64);
        EXPECT_EQ(system->CreateDevice(0, DEVTYPE_HAL, nullptr, 0, &parameters, &other), ERR_INVALIDCALL);
        EXPECT_EQ(other, nullptr);
    }
    // The limit itself is a size like any other, and the device still draws at its own.
    eTexture* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(limit, 1, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &texture, nullptr), RESULT_OK);
    texture->Release();
    eSurface* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, BACKBUFFER_TYPE_MONO, &back), RESULT_OK);
    eSurfaceDesc desc{};
    back->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 64u);
    back->Release();
    ASSERT_EQ(device->Clear(0, nullptr, CLEAR_TARGET, 0xFF336699u, 1.0f, 0), RESULT_OK);
    EXPECT_EQ(Pixel(3, 3), 0xFF336699u);
}

TEST_F(GLDevice, ResetResizesTheBackBufferAndRestoresDefaultStates)
{
    device->SetRenderState(RS_CULLMODE, CULL_NONE);
    device->SetRenderState(RS_FOGEND, FloatBits(5.0f));
    ePresentParameters parameters = DefaultPresentParameters(32, 16);
    ASSERT_EQ(device->Reset(&parameters), RESULT_OK);
    uint32_t value = 0;
    device->GetRenderState(RS_CULLMODE, &value);
    EXPECT_EQ(value, uint32_t(CULL_CCW));
    device->GetRenderState(RS_FOGEND, &value);
    EXPECT_EQ(value, FloatBits(1.0f));
    eSurface* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, BACKBUFFER_TYPE_MONO, &back), RESULT_OK);
    eSurfaceDesc desc{};
    back->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 32u);
    EXPECT_EQ(desc.Height, 16u);
    back->Release();
    // The device draws after the reset.
    UseVertexColor();
    ClearTo(0xFF000000u);
    DrawQuad(0, 0, 32, 16, 0.5f, 0xFF00FF00u);
    EXPECT_EQ(Pixel(31, 15), 0xFF00FF00u);
    EXPECT_EQ(device->TestCooperativeLevel(), RESULT_OK);
}
