// One frame of 5,000 small indexed draws on the headless OpenGL device.
//
// Every draw applies its material the way the layers do (blend, depth,
// culling, texture and filter, a pixel constant, shaders and vertex input)
// plus its own vertex constant; materials change every 25 draws, so most
// state changes repeat the state already set. "wrapped" goes through the
// render device (state cache on) and the graphics layer; the reference,
// "direct", issues the same draws straight to OpenGL in a context of its
// own, every state every draw, as an engine without a cache would. Both
// frames end by waiting for the GPU. "ratio render_frame" is the direct
// time over the wrapped time (above 1: the cache saves more than the layer
// costs).
#include "platform/gfx/eGLContext.h"
#include "platform/gfx/eGfxDevice.h"
#include "platform/gfx/eGfxShaderSource.h"
#include "platform/gfx/eRecordingDevice.h"
#include "platform/system/eDesktop.h"
#include "render/eRenderDevice.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace Gfx;
using Clock = std::chrono::steady_clock;

namespace {
// 5,000 draws in runs of 25 make 200 material changes, so the 8 materials are gone through 25
// times.
constexpr int kDraws = 5000;
constexpr int kRun = 25;
constexpr int kMaterials = 8;
// One quad for each cell of the 16 x 16 grid. QuadVertices() has the 16 written in, so this must
// stay at 256 to fill the grid exactly.
constexpr int kQuads = 256;
constexpr int kTarget = 256;

// c[0] to c[3] are the matrix rows and c[4] is the draw's offset. The texture coordinate maps clip
// -1 to 1 onto 0 to 1, so each quad shows its own part of the texture.
const char* kVertexBody = "void main() { vec4 p = vec4(in_Position.xyz, 1.0) + c[4];"
                          " gl_Position = vec4(dot(p, c[0]), dot(p, c[1]), dot(p, c[2]), dot(p, c[3]));"
                          " out_TexCoord0 = vec4(in_Position.xy * 0.5 + 0.5, 0.0, 1.0); }";
const char* kPixelBody = "layout(binding = 0) uniform sampler2D s0;"
                         " void main() { out_Target0 = c[0] * texture(s0, in_TexCoord0.xy); }";

// Values are the graphics layer's constants. The direct path translates them itself when it draws,
// so both paths work from one description.
struct eMaterialSetup
{
    bool blend;
    uint32_t sourceBlend, destinationBlend;
    bool depthWrite;
    uint32_t cull;
    uint32_t filter;
    int texture;
    float color[4];
};

// For i = 5: blending on, no depth writes, counter-clockwise culling, linear filter, texture 1 and
// colour (0.7, 0.5, 0.5, 0.6). With i up to 7 the colours stay between 0 and 1.
eMaterialSetup MaterialOf(int i)
{
    eMaterialSetup m;
    m.blend = i % 2 == 1;
    m.sourceBlend = m.blend ? BLEND_SRCALPHA : BLEND_ONE;
    m.destinationBlend = m.blend ? BLEND_INVSRCALPHA : BLEND_ZERO;
    m.depthWrite = !m.blend;
    m.cull = i % 3 == 0 ? CULL_NONE : CULL_CCW;
    m.filter = i % 4 < 2 ? TEXF_LINEAR : TEXF_POINT;
    m.texture = i % 4;
    m.color[0] = 0.2f + 0.1f * float(i);
    m.color[1] = 0.5f;
    m.color[2] = 1.0f - 0.1f * float(i);
    m.color[3] = 0.6f;
    return m;
}

// Quad i sits on a 16 x 16 grid of the target; its vertex constant moves it a little each draw.
std::vector<float> QuadVertices()
{
    std::vector<float> v;
    for (int q = 0; q < kQuads; ++q) {
        // Quad 17 is column 1, row 1, so it starts at (-0.875, -0.875).
        const float x = -1.0f + 2.0f * float(q % 16) / 16.0f, y = -1.0f + 2.0f * float(q / 16) / 16.0f;
        // 2 / 64 of clip space is 4 pixels of the 256-pixel target, while a cell is 16 pixels
        // wide, so neighbouring quads do not touch.
        const float s = 2.0f / 64.0f;
        const float corners[4][2] = {{x, y}, {x + s, y}, {x, y + s}, {x + s, y + s}};
        for (const auto& c : corners) {
            v.push_back(c[0]);
            v.push_back(c[1]);
            // All quads share one depth. Each is drawn again after 256 draws, and the
            // less-or-equal depth test lets the repeat pass.
            v.push_back(0.5f);
        }
    }
    return v;
}

std::vector<uint16_t> QuadIndices()
{
    std::vector<uint16_t> indices;
    for (int q = 0; q < kQuads; ++q) {
        // The highest index is 4 * 255 + 3 = 1023, well within 16 bits.
        const uint16_t b = uint16_t(4 * q);
        // Both triangles run in the same direction, so culling treats the two halves of a quad
        // alike.
        for (uint16_t i : {b, uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 1), uint16_t(b + 3), uint16_t(b + 2)})
            indices.push_back(i);
    }
    return indices;
}

// The largest shift is 0.006 of clip space, about 0.8 pixel, so a quad stays within its cell. The
// fourth component must be 0: the shader adds it to w, which has to remain 1.
void Offset(int draw, float out[4])
{
    out[0] = 0.001f * float(draw % 7);
    out[1] = 0.001f * float(draw % 5);
    out[2] = 0;
    out[3] = 0;
}

// With unit rows the four dot products return the shifted position unchanged.
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The wrapped path: the graphics layer's device behind the render device.
struct eWrapped
{
    eSystem* system = nullptr;
    eDevice* device = nullptr;
    std::unique_ptr<eRenderDevice> render;
    eVertexBuffer* vb = nullptr;
    eIndexBuffer* ib = nullptr;
    eTexture* textures[4] = {};
    eVertexShader* vs = nullptr;
    ePixelShader* ps = nullptr;
    eVertexDeclaration* declaration = nullptr;
    eQuery* frameEnd = nullptr;

    // May fail halfway and leave later members null. The caller then still has to call Close(),
    // which skips what was never made.
    bool Open()
    {
        Platform::SetHeadless(true);
        system = CreateSystem();
        if (!system)
            return false;
        ePresentParameters p = DefaultPresentParameters(kTarget, kTarget);
        if (Failed(system->CreateDevice(0, DEVTYPE_HAL, nullptr, 0, &p, &device)))
            return false;
        render = std::make_unique<eRenderDevice>(device, nullptr);
        const std::vector<float> vertices = QuadVertices();
        const std::vector<uint16_t> indices = QuadIndices();
        // Sizes are in bytes: 256 quads of 4 corners with 3 floats are 12,288 bytes, and 1,536
        // indices of 2 bytes are 3,072.
        render->CreateVertexBuffer(uint32_t(vertices.size() * 4), USAGE_WRITEONLY, 0, POOL_MANAGED, &vb);
        render->CreateIndexBuffer(uint32_t(indices.size() * 2), USAGE_WRITEONLY, FMT_INDEX16, POOL_MANAGED, &ib);
        void* data = nullptr;
        vb->Lock(0, 0, &data, 0);
        std::memcpy(data, vertices.data(), vertices.size() * 4);
        vb->Unlock();
        ib->Lock(0, 0, &data, 0);
        std::memcpy(data, indices.data(), indices.size() * 2);
        ib->Unlock();
        for (int t = 0; t < 4; ++t) {
            render->CreateTexture(8, 8, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &textures[t], false);
            eLockedRect locked{};
            textures[t]->LockRect(0, &locked, nullptr, 0);
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x) {
                    // Red rises with the texture number and x, green with y. The largest red, at t
                    // = 3 and x = 7, is 176, so it does not spill into the next byte.
                    const uint32_t texel = 0xFF000000u | uint32_t(40 * t + 8 * x) << 16 | uint32_t(8 * y) << 8;
                    // Rows are found through the pitch the lock returned, which may be larger than
                    // the 32 bytes of eight texels.
                    std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, &texel, 4);
                }
            textures[t]->UnlockRect(0);
        }
        const eVertexElement elements[] = {{0, 0, DECLTYPE_FLOAT3, 0, DECLUSAGE_POSITION, 0}, DeclEnd()};
        return Succeeded(render->CreateVertexShader(kVertexBody, &vs)) &&
               Succeeded(render->CreatePixelShader(kPixelBody, &ps)) &&
               Succeeded(render->CreateVertexDeclaration(elements, &declaration)) &&
               Succeeded(device->CreateQuery(QUERYTYPE_EVENT, &frameEnd));
    }

    // The device's context must be current here. The resources are released first, then the render
    // device that wraps the device, then the device and its system.
    void Close()
    {
        for (eObject* object : std::initializer_list<eObject*>{vb, ib, textures[0], textures[1], textures[2],
                                                               textures[3], vs, ps, declaration, frameEnd})
            if (object)
                object->Release();
        render.reset();
        if (device)
            device->Release();
        if (system)
            system->Release();
    }

    void Frame()
    {
        render->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        // The matrix rows are set once a frame. The loop writes only register 4, so they hold for
        // all draws.
        render->SetVertexShaderConstants(0, kIdentity, 4);
        for (int i = 0; i < kDraws; ++i) {
            // Draw 30 falls in run 1 and uses material 1; draw 200 starts run 8, which wraps back
            // to material 0.
            const eMaterialSetup m = MaterialOf((i / kRun) % kMaterials);
            render->SetRenderState(RS_ALPHABLENDENABLE, m.blend);
            render->SetRenderState(RS_SRCBLEND, m.sourceBlend);
            render->SetRenderState(RS_DESTBLEND, m.destinationBlend);
            render->SetRenderState(RS_ZWRITEENABLE, m.depthWrite);
            render->SetRenderState(RS_CULLMODE, m.cull);
            render->SetRenderState(RS_ZFUNC, CMP_LESSEQUAL);
            render->SetTexture(0, textures[m.texture]);
            render->SetSamplerState(0, SAMP_MAGFILTER, m.filter);
            render->SetSamplerState(0, SAMP_MINFILTER, m.filter);
            render->SetPixelShaderConstants(0, m.color, 1);
            render->SetVertexShader(vs);
            render->SetPixelShader(ps);
            render->SetVertexDeclaration(declaration);
            render->SetStreamSource(vb, 12, 0);
            render->SetIndices(ib, 0);
            float offset[4];
            Offset(i, offset);
            render->SetVertexShaderConstants(4, offset, 1);
            // Draw 257 uses quad 1, so it starts at index 6 and draws two triangles.
            render->DrawIndexedPrimitive(PT_TRIANGLELIST, 0, 4, uint32_t((i % kQuads) * 6), 2);
        }
        frameEnd->Issue(ISSUE_END);
        // RESULT_FALSE means that the GPU has not reached the query yet. The flush flag sends
        // pending commands on, so the wait can end; a result other than RESULT_FALSE, an error
        // included, leaves the loop.
        while (frameEnd->GetData(nullptr, 0, GETDATA_FLUSH) == RESULT_FALSE) {
        }
    }

    // A pixel of the first quad: not black once the frame drew.
    bool Drew()
    {
        eSurface* back = nullptr;
        device->GetBackBuffer(0, 0, BACKBUFFER_TYPE_MONO, &back);
        eLockedRect locked{};
        // One pixel, column 2 and row 253. Quad 0 covers columns 0 to 3 of the bottom four rows,
        // and the draw offsets are too small to move it off this pixel.
        const eRect one{2, kTarget - 3, 3, kTarget - 2};
        // Stays 0 when the lock fails, so a failed read counts as nothing drawn.
        uint32_t pixel = 0;
        if (Succeeded(back->LockRect(&locked, &one, LOCK_READONLY))) {
            std::memcpy(&pixel, locked.pBits, 4);
            back->UnlockRect();
        }
        back->Release();
        // Alpha is masked out because the clear already sets it to 255.
        return (pixel & 0xFFFFFF) != 0;
    }
};

// Covers the four factors MaterialOf() uses. Another value would silently become GL_ONE, so a new
// factor must be added here too.
GLenum GLBlend(uint32_t blend)
{
    return blend == BLEND_SRCALPHA ? GL_SRC_ALPHA : blend == BLEND_INVSRCALPHA ? GL_ONE_MINUS_SRC_ALPHA
                                                 : blend == BLEND_ZERO        ? GL_ZERO
                                                                              : GL_ONE;
}

// The reference: the same frame straight to OpenGL, in a context of its own.
struct eDirect
{
    std::unique_ptr<eGLContext> context;
    GLuint framebuffer = 0, color = 0, depth = 0, vao = 0, vb = 0, ib = 0, pipeline = 0, vs = 0, ps = 0;
    GLuint vertexConstants = 0, pixelConstants = 0, stateBlock = 0, sampler = 0, textures[4] = {};

    bool Open()
    {
        std::string error;
        context = CreateGLContext(nullptr, error);
        if (!context)
            return false;
        // Depth then runs from 0 to 1, so 0.5 is stored as 0.5 and not as 0.75, and clip y = -1
        // lands at the largest row. That is why Drew() reads the same coordinates in both paths.
        glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
        glFrontFace(GL_CW);
        glCreateTextures(GL_TEXTURE_2D, 1, &color);
        glTextureStorage2D(color, 1, GL_RGBA8, kTarget, kTarget);
        glCreateTextures(GL_TEXTURE_2D, 1, &depth);
        glTextureStorage2D(depth, 1, GL_DEPTH24_STENCIL8, kTarget, kTarget);
        glCreateFramebuffers(1, &framebuffer);
        glNamedFramebufferTexture(framebuffer, GL_COLOR_ATTACHMENT0, color, 0);
        glNamedFramebufferTexture(framebuffer, GL_DEPTH_STENCIL_ATTACHMENT, depth, 0);
        const std::vector<float> vertices = QuadVertices();
        const std::vector<uint16_t> indices = QuadIndices();
        glCreateBuffers(1, &vb);
        glNamedBufferData(vb, GLsizeiptr(vertices.size() * 4), vertices.data(), GL_STATIC_DRAW);
        glCreateBuffers(1, &ib);
        glNamedBufferData(ib, GLsizeiptr(indices.size() * 2), indices.data(), GL_STATIC_DRAW);
        glCreateVertexArrays(1, &vao);
        glEnableVertexArrayAttrib(vao, 0);
        glVertexArrayAttribFormat(vao, 0, 3, GL_FLOAT, GL_FALSE, 0);
        glVertexArrayAttribBinding(vao, 0, 0);
        glVertexArrayVertexBuffer(vao, 0, vb, 0, 12);
        // The index buffer belongs to the vertex array, so binding the array in Frame() brings it
        // along.
        glVertexArrayElementBuffer(vao, ib);
        for (GLuint& texture : textures) {
            glCreateTextures(GL_TEXTURE_2D, 1, &texture);
            glTextureStorage2D(texture, 1, GL_RGBA8, 8, 8);
            // Uniform mid grey: times a material colour it is never black, which the pixel test in
            // Drew() relies on.
            std::vector<uint32_t> texels(64, 0xFF808080u);
            // This format and type pair reads each 32-bit value as alpha, red, green, blue from
            // the top byte down.
            glTextureSubImage2D(texture, 0, 0, 0, 8, 8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, texels.data());
        }
        glCreateSamplers(1, &sampler);
        // Both paths start from the same shader bodies, so the shading work is the same and the
        // difference lies in the calls.
        const std::string vertexSource = ComposeShaderSource(eShaderStage::Vertex, kVertexBody);
        const std::string pixelSource = ComposeShaderSource(eShaderStage::Pixel, kPixelBody);
        const char* v = vertexSource.c_str();
        const char* p = pixelSource.c_str();
        vs = glCreateShaderProgramv(GL_VERTEX_SHADER, 1, &v);
        ps = glCreateShaderProgramv(GL_FRAGMENT_SHADER, 1, &p);
        glCreateProgramPipelines(1, &pipeline);
        // Creates a zero-filled uniform buffer and binds it for good. Frame() only rewrites
        // contents, and the third block keeps its zeros.
        auto block = [](GLuint& name, GLuint binding, GLsizeiptr size) {
            glCreateBuffers(1, &name);
            std::vector<uint8_t> zeros(size_t(size), 0);
            glNamedBufferData(name, size, zeros.data(), GL_DYNAMIC_DRAW);
            glBindBufferBase(GL_UNIFORM_BUFFER, binding, name);
        };
        // Each register is a vec4 of 16 bytes, so 256 registers take 4,096 bytes.
        block(vertexConstants, 0, 256 * 16);
        block(pixelConstants, 1, 224 * 16);
        block(stateBlock, 2, 256);
        GLint linked = 0;
        glGetProgramiv(ps, GL_LINK_STATUS, &linked);
        // An OpenGL error flag stays set until it is read, so one check here covers the calls
        // above.
        return linked && glGetError() == GL_NO_ERROR;
    }

    void Close()
    {
        if (!context)
            return;
        // Object names belong to a context. With another one current, the deletes would hit that
        // context's objects.
        context->MakeCurrent();
        glDeleteTextures(4, textures);
        const GLuint owned[] = {color, depth};
        glDeleteTextures(2, owned);
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteVertexArrays(1, &vao);
        const GLuint buffers[] = {vb, ib, vertexConstants, pixelConstants, stateBlock};
        glDeleteBuffers(5, buffers);
        glDeleteSamplers(1, &sampler);
        glDeleteProgram(vs);
        glDeleteProgram(ps);
        glDeleteProgramPipelines(1, &pipeline);
        context.reset();
    }

    void Frame()
    {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
        glViewport(0, 0, kTarget, kTarget);
        // glClear obeys the depth mask. The last draw of a frame uses material 7, which turns
        // depth writes off, so without this line the next frame would keep the old depths.
        glDepthMask(GL_TRUE);
        glClearColor(0, 0, 0, 1);
        glClearDepthf(1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // 64 bytes fill c[0] to c[3]; the per-draw write at byte 64 is c[4].
        glNamedBufferSubData(vertexConstants, 0, 64, kIdentity);
        glEnable(GL_DEPTH_TEST);
        for (int i = 0; i < kDraws; ++i) {
            const eMaterialSetup m = MaterialOf((i / kRun) % kMaterials);
            if (m.blend)
                glEnable(GL_BLEND);
            else
                glDisable(GL_BLEND);
            glBlendFunc(GLBlend(m.sourceBlend), GLBlend(m.destinationBlend));
            glDepthMask(m.depthWrite ? GL_TRUE : GL_FALSE);
            if (m.cull == CULL_NONE) {
                glDisable(GL_CULL_FACE);
            } else {
                glEnable(GL_CULL_FACE);
                // Clockwise was set as the front, so culling the back drops counter-clockwise
                // triangles, which is what CULL_CCW asks for.
                glCullFace(GL_BACK);
            }
            glDepthFunc(GL_LEQUAL);
            glBindTextureUnit(0, textures[m.texture]);
            const GLint filter = m.filter == TEXF_LINEAR ? GL_LINEAR : GL_NEAREST;
            glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, filter);
            glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, filter);
            glBindSampler(0, sampler);
            glNamedBufferSubData(pixelConstants, 0, 16, m.color);
            glUseProgramStages(pipeline, GL_VERTEX_SHADER_BIT, vs);
            glUseProgramStages(pipeline, GL_FRAGMENT_SHADER_BIT, ps);
            glBindProgramPipeline(pipeline);
            glBindVertexArray(vao);
            float offset[4];
            Offset(i, offset);
            glNamedBufferSubData(vertexConstants, 64, 16, offset);
            // The pointer argument is a byte offset into the index buffer: draw 257 uses quad 1,
            // so 6 indices of 2 bytes give 12.
            glDrawElementsBaseVertex(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT,
                                     reinterpret_cast<const void*>(uintptr_t((i % kQuads) * 6) * 2), 0);
        }
        // Waits for the GPU, as the query does in the wrapped frame, so both timings include the
        // finished work.
        glFinish();
    }

    bool Drew()
    {
        uint32_t pixel = 0;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
        glReadPixels(2, kTarget - 3, 1, 1, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, &pixel);
        return (pixel & 0xFFFFFF) != 0;
    }
};

// Seconds per frame from the latest call of the benchmark, read by main(). They stay 0 if it was
// skipped or filtered out.
double g_wrapped = 0, g_direct = 0;

void BM_RenderFrame5000Draws(benchmark::State& state)
{
    eWrapped wrapped;
    eDirect direct;
    // The reference context is made first: making the device's context current last leaves it in place.
    if (!direct.Open() || !wrapped.Open()) {
        state.SkipWithError("no headless OpenGL 4.5 device");
        // Close() makes its own context current, or returns at once if there is none. The wrapped
        // device is null if the direct path failed, since its Open() was then not called.
        direct.Close();
        if (wrapped.device)
            wrapped.device->MakeCurrent();
        wrapped.Close();
        return;
    }
    // Both frames must draw the same quads, or the timing compares nothing.
    direct.context->MakeCurrent();
    direct.Frame();
    // Read before the switch, because Drew() reads from the context that is current. These first
    // frames are untimed and also absorb first-use costs.
    const bool directDrew = direct.Drew();
    wrapped.device->MakeCurrent();
    wrapped.Frame();
    if (!directDrew || !wrapped.Drew()) {
        state.SkipWithError("a frame drew nothing");
        direct.context->MakeCurrent();
        direct.Close();
        wrapped.device->MakeCurrent();
        wrapped.Close();
        return;
    }
    double wrappedSeconds = 0, directSeconds = 0;
    for (auto _ : state) {
        // The two paths take turns within one iteration, so drift in machine speed affects both
        // alike. The context switches fall outside the timed spans.
        direct.context->MakeCurrent();
        auto t0 = Clock::now();
        direct.Frame();
        auto t1 = Clock::now();
        directSeconds += std::chrono::duration<double>(t1 - t0).count();
        // The device's own context: the reference's state lives in another one.
        wrapped.device->MakeCurrent();
        t0 = Clock::now();
        wrapped.Frame();
        t1 = Clock::now();
        wrappedSeconds += std::chrono::duration<double>(t1 - t0).count();
    }
    const double n = double(state.iterations());
    state.counters["wrapped_ms"] = 1000.0 * wrappedSeconds / n;
    state.counters["direct_ms"] = 1000.0 * directSeconds / n;
    // Counts the wrapped path's draws only.
    state.counters["draws/s"] = benchmark::Counter(double(kDraws) * n / wrappedSeconds);
    g_wrapped = wrappedSeconds / n;
    g_direct = directSeconds / n;
    direct.context->MakeCurrent();
    direct.Close();
    wrapped.device->MakeCurrent();
    wrapped.Close();
}
// Asks for at least two seconds of running, so that the averages rest on many frames.
BENCHMARK(BM_RenderFrame5000Draws)->Unit(benchmark::kMillisecond)->MinTime(2.0);
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Without both times there is nothing to divide, so no ratio line is printed.
    if (g_direct > 0 && g_wrapped > 0)
        std::printf("ratio render_frame %.3f\n", g_direct / g_wrapped);
    return 0;
}
