/*
 * Wraps the graphics device in a deferred state cache and a creation path that recovers by a
 * device reset. With caching on, the setters write pending values and mark them dirty; a draw runs
 * FlushStates, which compares pending with applied values and sends the differences, then binds
 * the recorded buffers. The resource creators fall back on DoReset, which also clears the cache,
 * because a reset device no longer holds the states sent to it. The preload registry is
 * independent of the cache: it collects resources between Begin and Flush and holds a reference on
 * them until then.
 */
#include "render/eRenderDevice.h"

#include "core/eConsoleVar.h"
#include "core/eDebugStack.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eLogStream.h"
#include "platform/gfx/eGfxSurfaceCopy.h"
#include "platform/system/eClock.h"
#include "render/eFpuControl.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

using namespace Gfx;

namespace Render {
Core::eConsoleVarInt r_stateOptimize("r_stateOptimize", 1, "not 0: state changes wait for the next draw and only changed ones reach the device");
Core::eConsoleVarInt r_useDepthBias("r_useDepthBias", 0, "not 0: SetDepthBias sets the device's depth bias");
Core::eConsoleVarFloat r_scaleBias("r_scaleBias", 1.0f, "scale of the depth bias levels");
Core::eConsoleVarInt r_disablePreload("r_disablePreload", 0, "not 0: nothing is pushed into video memory while a scene loads");

void RegisterRenderDeviceVariables()
{
    r_stateOptimize.Register();
    r_useDepthBias.Register();
    r_scaleBias.Register();
    r_disablePreload.Register();
}
} // namespace Render

namespace {
eRenderDevice* g_instance = nullptr;
// Null selects the real sleep in Wait.
eRenderDevice::WaitFunction g_wait = nullptr;

// The source name given with fatal errors and warnings.
const char kSource[] = "eRenderDevice";
// Stands for "unknown" in the applied shader and input fields, so the next flush sends them.
template <class T> T* Unknown() { return reinterpret_cast<T*>(~uintptr_t(0)); }
// Plays the part of Unknown() for the FVF. Zero would not do, because zero is what the pending FVF
// holds when none is asked for.
constexpr uint32_t kUnknownFVF = 0xFFFFFFFFu;
// 1024 x 1024 pixels of 4 bytes: 4194304 bytes, one step of the memory figure.
constexpr uint32_t kVideoMemoryStep = 4194304;
// A lost device is tried again every 100 ms; after this many tries the reset gives up with a warning.
constexpr int kResetTries = 300;

void Wait(int milliseconds)
{
    // The widening comes before the multiplication: 3000 ms are 3000000000 ns, more than a 32-bit
    // int holds.
    if (g_wait)
        g_wait(milliseconds);
    else
        Platform::SleepNanoseconds(int64_t(milliseconds) * 1000000);
}

// Compares bits, not numbers: 0.0 and -0.0 count as different here, which costs one extra send at
// most.
bool SameBytes(const void* a, const void* b, size_t size)
{
    return std::memcmp(a, b, size) == 0;
}

// Float comparison: a NaN component always differs.
template <class F> bool SameFloat4(const F& a, const F& b)
{
    // Unlike the byte comparison, 0.0 and -0.0 are equal here, so a change of that sign alone is
    // not sent. A NaN is sent again at every flush that finds its register listed.
    for (int i = 0; i < 4; ++i)
        if (!(a.v[i] == b.v[i]))
            return false;
    return true;
}

// Walks a dirty list from its last entry to its first, clearing the flags.
template <class T, uint32_t N, class Send> void FlushList(eDirtyArray<T, N>& cache, Send send)
{
    // Indices first asked for in the order 7, 3, 9 are sent as 9, 3, 7. The send function decides
    // whether the value really changed; the entry leaves the list either way. It must not call Set
    // on the same cache, since the count is zeroed after the loop.
    for (uint32_t i = cache.count; i-- > 0;) {
        const uint32_t index = cache.list[i];
        cache.dirty[index] = 0;
        send(index);
    }
    cache.count = 0;
}

// The line is a parameter because __LINE__ written here would name this helper instead of the
// creation that failed.
[[noreturn]] void CreationFailed(int line, const char* message)
{
    Core::RaiseFatalError(kSource, line, message);
}

// The resource registry of the loading phase.
struct ePreloadRegistry
{
    // Registration is ignored while this is false; entries already held stay until the flush.
    bool enabled = false;
    std::set<eVertexBuffer*> vertexBuffers;
    std::set<eIndexBuffer*> indexBuffers;
    std::set<eTexture*> textures;
};
ePreloadRegistry g_preload;

template <class T> void Register(std::set<T*>& set, T* resource)
{
    if (!g_preload.enabled || !resource)
        return;
    // Only the first insertion takes a reference, which matches the single Release in PreloadAll.
    // A resource added three times is held once.
    if (set.insert(resource).second)
        resource->AddRef();
}

template <class T> void PreloadAll(std::set<T*>& set)
{
    for (T* resource : set) {
        // The device is asked again for each resource, as it can be lost halfway through. A
        // resource skipped for that reason still gives up its reference below.
        if (eDevice* device = resource->GetDevice(); device && device->TestCooperativeLevel() == RESULT_OK)
            resource->PreLoad();
        resource->Release();
    }
    set.clear();
}
} // namespace

eRenderDevice* RenderDevice()
{
    return g_instance;
}

void SetRenderDevice(eRenderDevice* device)
{
    // Only the pointer is stored: the previous instance is not deleted, and whoever created it
    // still owns it.
    g_instance = device;
}

void eRenderDevice::SetResetWait(WaitFunction wait)
{
    g_wait = wait;
}

eRenderDevice::eRenderDevice(eDevice* device, ResetCallback resetCallback)
    : m_device(device), m_resetCallback(resetCallback)
{
    // eDirtyArray gives its flags and applied values no initial value, so this has to run before
    // the first setter.
    ResetStateCache();
    MeasureVideoMemory();
}

// No reference is taken on the device, so nothing is released here and the device has to outlive
// the wrapper.
eRenderDevice::~eRenderDevice() = default;

bool eRenderDevice::Caching() const
{
    // Read on every call, so a change in the console works from the next setter or draw on.
    return Render::r_stateOptimize.value != 0;
}

// Brings the applied side to a known start and forgets recorded changes, shaders, vertex input and
// buffers. Whoever draws after this has to set its states again, even those that were already in
// force.
void eRenderDevice::ResetStateCache()
{
    m_askedVertexShader = nullptr;
    m_askedPixelShader = nullptr;
    m_pendingVertexShader = m_appliedVertexShader = nullptr;
    m_pendingPixelShader = m_appliedPixelShader = nullptr;
    m_pendingDeclaration = m_appliedDeclaration = nullptr;
    m_pendingFVF = m_appliedFVF = 0;
    m_transforms.Reset(eMatrix::Identity());
    m_pixelConstants.Reset(eFloat4{{0, 0, 0, 0}});
    // 0xFFFFFFFF serves as "not known", so the first request for any other value differs and is
    // sent. Transforms and textures start from identity and null instead, so asking for exactly
    // those sends nothing.
    m_renderStates.Reset(0xFFFFFFFFu);
    m_textures.Reset(nullptr);
    for (auto& stage : m_stageStates)
        stage.Reset(0xFFFFFFFFu);
    for (auto& sampler : m_samplerStates)
        sampler.Reset(0xFFFFFFFFu);
    eLight zero;
    // The flush compares lights byte by byte, so the blank one gets known bytes throughout.
    std::memset(&zero, 0, sizeof zero);
    m_lights.Reset(zero);
    m_lightEnables.Reset(0);
    m_indices = nullptr;
    m_streams[0] = m_streams[1] = nullptr;
    m_strides[0] = m_strides[1] = 0;
}

// With caching on, RESULT_OK means only that the value was recorded; the device's own answer at
// the flush is not passed back. The same holds for the other cached setters. The state indexes an
// array of 256 entries and Set does not check it, so it must be below 256.
eResult eRenderDevice::SetRenderState(uint32_t state, uint32_t value)
{
    if (!Caching())
        return m_device->SetRenderState(state, value);
    m_renderStates.Set(state, value);
    return RESULT_OK;
}

eResult eRenderDevice::SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value)
{
    if (!Caching())
        return m_device->SetTextureStageState(stage, type, value);
    m_stageStates[stage].Set(type, value);
    return RESULT_OK;
}

eResult eRenderDevice::SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value)
{
    if (!Caching())
        return m_device->SetSamplerState(sampler, type, value);
    m_samplerStates[sampler].Set(type, value);
    return RESULT_OK;
}

eResult eRenderDevice::SetTexture(uint32_t stage, eBaseTexture* texture)
{
    if (!Caching())
        return m_device->SetTexture(stage, texture);
    m_textures.Set(stage, texture);
    return RESULT_OK;
}

eResult eRenderDevice::SetTransform(uint32_t state, const eMatrix& matrix)
{
    if (!Caching())
        return m_device->SetTransform(state, &matrix);
    m_transforms.Set(state, matrix);
    return RESULT_OK;
}

eResult eRenderDevice::SetPixelShaderConstants(uint32_t first, const float* data, uint32_t count)
{
    if (!Caching())
        return m_device->SetPixelShaderConstantF(first, data, count);
    // Splits the data into registers of four floats that are tracked one by one. With first = 4
    // and count = 2, data[0..3] goes to register 4 and data[4..7] to register 5, and a later flush
    // sends only the one that changed.
    for (uint32_t i = 0; i < count; ++i) {
        eFloat4 value;
        std::memcpy(value.v, data + 4 * i, sizeof value.v);
        m_pixelConstants.Set(first + i, value);
    }
    return RESULT_OK;
}

eResult eRenderDevice::SetLight(uint32_t index, const eLight& light)
{
    if (!Caching())
        return m_device->SetLight(index, &light);
    m_lights.Set(index, light);
    return RESULT_OK;
}

eResult eRenderDevice::LightEnable(uint32_t index, uint8_t enable)
{
    if (!Caching())
        return m_device->LightEnable(index, enable);
    m_lightEnables.Set(index, enable);
    return RESULT_OK;
}

eResult eRenderDevice::SetVertexShader(eVertexShader* shader)
{
    // Recorded in both modes, because HasShaders answers from it even when nothing is cached.
    m_askedVertexShader = shader;
    if (!Caching())
        return m_device->SetVertexShader(shader);
    m_pendingVertexShader = shader;
    return RESULT_OK;
}

eResult eRenderDevice::SetPixelShader(ePixelShader* shader)
{
    m_askedPixelShader = shader;
    if (!Caching())
        return m_device->SetPixelShader(shader);
    m_pendingPixelShader = shader;
    return RESULT_OK;
}

eResult eRenderDevice::SetFVF(uint32_t fvf)
{
    if (!Caching())
        return m_device->SetFVF(fvf);
    // On the device an FVF replaces the declaration, and the other way round.
    m_pendingFVF = fvf;
    // A null pending declaration makes the flush choose the FVF. The applied one is forgotten too:
    // if declaration A is in force, an FVF is drawn with and A is asked for again, A would
    // otherwise compare as unchanged and never be sent.
    m_pendingDeclaration = nullptr;
    m_appliedDeclaration = nullptr;
    return RESULT_OK;
}

eResult eRenderDevice::SetVertexDeclaration(eVertexDeclaration* declaration)
{
    if (!Caching())
        return m_device->SetVertexDeclaration(declaration);
    m_pendingDeclaration = declaration;
    m_pendingFVF = 0;
    // The mirror of SetFVF: going back to the earlier FVF later has to count as a change.
    m_appliedFVF = 0;
    return RESULT_OK;
}

eResult eRenderDevice::SetIndices(eIndexBuffer* buffer, int32_t baseVertexIndex)
{
    // Kept in both modes, since the device takes it with the indexed draw and not with the buffer.
    m_baseVertexIndex = baseVertexIndex;
    if (!Caching())
        return m_device->SetIndices(buffer);
    m_indices = buffer;
    return RESULT_OK;
}

eResult eRenderDevice::SetStreamSource(eVertexBuffer* buffer, uint32_t stride, uint32_t stream)
{
    const uint32_t slot = stream == 0 ? 0 : 1;
    if (!Caching())
        return m_device->SetStreamSource(slot, buffer, 0, stride);
    // Streams and indices have no dirty tracking; the draw calls bind whatever is recorded here.
    m_streams[slot] = buffer;
    m_strides[slot] = stride;
    return RESULT_OK;
}

void eRenderDevice::FlushStates()
{
    if (!Caching()) {
        // Switched off while states were recorded: the cache no longer says what the device holds.
        if (m_pendingVertexShader)
            ResetStateCache();
        return;
    }
    // Transforms matter only to the fixed vertex pipeline. While a vertex shader is pending they
    // stay listed, and the first flush without one sends their latest values.
    if (!m_pendingVertexShader) {
        FlushList(m_transforms, [this](uint32_t i) {
            if (!SameBytes(&m_transforms.pending[i], &m_transforms.applied[i], sizeof(eMatrix))) {
                m_transforms.applied[i] = m_transforms.pending[i];
                m_device->SetTransform(i, &m_transforms.applied[i]);
            }
        });
    }
    // Likewise, constants recorded without a pixel shader wait in the list until a flush that has
    // one.
    if (m_pendingPixelShader) {
        FlushList(m_pixelConstants, [this](uint32_t i) {
            if (!SameFloat4(m_pixelConstants.pending[i], m_pixelConstants.applied[i])) {
                m_pixelConstants.applied[i] = m_pixelConstants.pending[i];
                m_device->SetPixelShaderConstantF(i, m_pixelConstants.applied[i].v, 1);
            }
        });
    }
    FlushList(m_textures, [this](uint32_t i) {
        if (m_textures.pending[i] != m_textures.applied[i]) {
            m_textures.applied[i] = m_textures.pending[i];
            m_device->SetTexture(i, m_textures.applied[i]);
        }
    });
    // Being listed does not mean being sent: a state that goes from 1 to 0 and back to 1 between
    // two draws is listed once, found equal to its applied value and dropped.
    FlushList(m_renderStates, [this](uint32_t i) {
        if (m_renderStates.pending[i] != m_renderStates.applied[i]) {
            m_renderStates.applied[i] = m_renderStates.pending[i];
            m_device->SetRenderState(i, m_renderStates.applied[i]);
        }
    });
    // Stages run from 7 down to 0. The loop tests before it decrements, so the unsigned counter
    // ends properly after stage 0.
    for (uint32_t stage = 8; stage-- > 0;) {
        auto& states = m_stageStates[stage];
        FlushList(states, [&](uint32_t i) {
            if (states.pending[i] != states.applied[i]) {
                states.applied[i] = states.pending[i];
                m_device->SetTextureStageState(stage, i, states.applied[i]);
            }
        });
        auto& samplers = m_samplerStates[stage];
        FlushList(samplers, [&](uint32_t i) {
            if (samplers.pending[i] != samplers.applied[i]) {
                samplers.applied[i] = samplers.pending[i];
                m_device->SetSamplerState(stage, i, samplers.applied[i]);
            }
        });
    }
    FlushList(m_lightEnables, [this](uint32_t i) {
        if (m_lightEnables.pending[i] != m_lightEnables.applied[i]) {
            m_lightEnables.applied[i] = m_lightEnables.pending[i];
            m_device->LightEnable(i, m_lightEnables.applied[i]);
        }
    });
    FlushList(m_lights, [this](uint32_t i) {
        if (!SameBytes(&m_lights.pending[i], &m_lights.applied[i], sizeof(eLight))) {
            m_lights.applied[i] = m_lights.pending[i];
            if (m_lightEnables.applied[i])
                m_device->SetLight(i, &m_lights.applied[i]);
        }
    });
    // A pending declaration wins over the FVF; the FVF is looked at only when there is none.
    if (m_pendingDeclaration) {
        if (m_pendingDeclaration != m_appliedDeclaration) {
            m_device->SetVertexDeclaration(m_pendingDeclaration);
            m_appliedDeclaration = m_pendingDeclaration;
        }
    } else if (m_pendingFVF != m_appliedFVF) {
        m_device->SetFVF(m_pendingFVF);
        m_appliedFVF = m_pendingFVF;
    }
    // Null is a real value here and selects the fixed pipeline, so going from a shader to null is
    // sent like any other change.
    if (m_pendingVertexShader != m_appliedVertexShader) {
        m_device->SetVertexShader(m_pendingVertexShader);
        m_appliedVertexShader = m_pendingVertexShader;
    }
    if (m_pendingPixelShader != m_appliedPixelShader) {
        m_device->SetPixelShader(m_pendingPixelShader);
        m_appliedPixelShader = m_pendingPixelShader;
    }
}

eResult eRenderDevice::DrawPrimitive(ePrimitiveType type, uint32_t startVertex, uint32_t primitiveCount)
{
    FlushStates();
    // With caching off the setters have already bound the streams. With it on, both slots are
    // bound at every draw without a comparison, so a slot that was never set is bound as null.
    if (Caching()) {
        m_device->SetStreamSource(0, m_streams[0], 0, m_strides[0]);
        m_device->SetStreamSource(1, m_streams[1], 0, m_strides[1]);
    }
    return m_device->DrawPrimitive(type, startVertex, primitiveCount);
}

eResult eRenderDevice::DrawIndexedPrimitive(ePrimitiveType type, uint32_t minIndex, uint32_t vertexCount,
                                            uint32_t startIndex, uint32_t primitiveCount)
{
    FlushStates();
    if (Caching()) {
        m_device->SetIndices(m_indices);
        m_device->SetStreamSource(0, m_streams[0], 0, m_strides[0]);
        m_device->SetStreamSource(1, m_streams[1], 0, m_strides[1]);
    }
    // The device adds the base to every index it reads: with a base of 100, index 5 fetches vertex
    // 105.
    return m_device->DrawIndexedPrimitive(type, m_baseVertexIndex, minIndex, vertexCount, startIndex, primitiveCount);
}

eResult eRenderDevice::DrawPrimitiveUP(ePrimitiveType type, uint32_t primitiveCount, const void* vertices,
                                       uint32_t stride)
{
    FlushStates();
    // The vertices come from the caller's memory, so the recorded streams are not bound for this
    // draw.
    return m_device->DrawPrimitiveUP(type, primitiveCount, vertices, stride);
}

bool eRenderDevice::ValidateDevice(uint32_t* passes)
{
    // Gives the device a place to write the pass count when the caller does not want it.
    uint32_t scratch = 0;
    if (!passes)
        passes = &scratch;
    FlushStates();
    m_device->SetVertexShader(m_pendingVertexShader);
    if (m_pendingDeclaration)
        m_device->SetVertexDeclaration(m_pendingDeclaration);
    else
        m_device->SetFVF(m_pendingFVF);
    return Succeeded(m_device->ValidateDevice(passes));
}

eResult eRenderDevice::SetVertexShaderConstants(uint32_t first, const float* data, uint32_t count)
{
    // Not cached, so the constants arrive at once, possibly before the vertex shader they are
    // meant for, which may still wait for the next flush.
    return m_device->SetVertexShaderConstantF(first, data, count);
}

eResult eRenderDevice::SetMaterial(const eMaterial& material)
{
    return m_device->SetMaterial(&material);
}

eResult eRenderDevice::SetClipPlane(uint32_t index, const float plane[4])
{
    return m_device->SetClipPlane(index, plane);
}

eResult eRenderDevice::SetViewport(const eViewport& viewport)
{
    return m_device->SetViewport(&viewport);
}

eResult eRenderDevice::Clear(uint32_t rectCount, const eRect* rects, uint32_t flags, eColor color, float z,
                             uint32_t stencil)
{
    return m_device->Clear(rectCount, rects, flags, color, z, stencil);
}

eResult eRenderDevice::ColorFill(eSurface* surface, const eRect* rect, eColor color)
{
    return m_device->ColorFill(surface, rect, color);
}

eResult eRenderDevice::StretchRect(eSurface* source, const eRect* sourceRect, eSurface* destination,
                                   const eRect* destinationRect, eTextureFilter filter)
{
    return m_device->StretchRect(source, sourceRect, destination, destinationRect, filter);
}

eResult eRenderDevice::CreateVertexShader(const char* source, eVertexShader** shader)
{
    return m_device->CreateVertexShader(source, shader);
}

eResult eRenderDevice::CreatePixelShader(const char* source, ePixelShader** shader)
{
    return m_device->CreatePixelShader(source, shader);
}

eResult eRenderDevice::CreateVertexShaderFromFunction(const void* function, uint32_t size, eVertexShader** shader)
{
    return m_device->CreateVertexShaderFromFunction(function, size, shader);
}

eResult eRenderDevice::CreatePixelShaderFromFunction(const void* function, uint32_t size, ePixelShader** shader)
{
    return m_device->CreatePixelShaderFromFunction(function, size, shader);
}

const char* eRenderDevice::GetShaderLog()
{
    return m_device->GetShaderLog();
}

eResult eRenderDevice::GetDriverInfo(eDriverInfo* info)
{
    return m_device->GetDriverInfo(info);
}

eResult eRenderDevice::CreateVertexDeclaration(const eVertexElement* elements, eVertexDeclaration** declaration)
{
    return m_device->CreateVertexDeclaration(elements, declaration);
}

eResult eRenderDevice::BeginScene()
{
    return m_device->BeginScene();
}

eResult eRenderDevice::EndScene()
{
    return m_device->EndScene();
}

eResult eRenderDevice::EvictManagedResources()
{
    return m_device->EvictManagedResources();
}

uint32_t eRenderDevice::GetAvailableTextureMem()
{
    return m_device->GetAvailableTextureMem();
}

void eRenderDevice::SetRenderTarget(eSurface* target, eSurface* depthStencil)
{
    if (target)
        m_device->SetRenderTarget(0, target);
    m_device->SetDepthStencilSurface(depthStencil);
}

eResult eRenderDevice::CreateOffscreenSurface(uint32_t width, uint32_t height, eFormat format, eSurface** surface)
{
    return m_device->CreateOffscreenPlainSurface(width, height, format, POOL_SCRATCH, surface, nullptr);
}

eResult eRenderDevice::CopySurfaceRect(eSurface* source, const eRect& sourceRect, eSurface* destination,
                                       const ePoint& destinationPoint)
{
    // The target takes the source's size, so nothing is scaled: the source (10, 20)-(42, 52)
    // copied to the point (100, 200) fills (100, 200)-(132, 232).
    const eRect target{destinationPoint.x, destinationPoint.y,
                       destinationPoint.x + (sourceRect.right - sourceRect.left),
                       destinationPoint.y + (sourceRect.bottom - sourceRect.top)};
    return LoadSurfaceFromSurface(destination, &target, source, &sourceRect, IMAGEFILTER_NONE);
}

void eRenderDevice::SetSoftwareVertexProcessing(bool software)
{
    m_device->SetSoftwareVertexProcessing(software);
    // Null would not do as the mark: a pending null shader would compare equal and not be sent
    // again. The marks are only compared, never followed. Of declaration and FVF, the flush sends
    // the one that is pending.
    m_appliedVertexShader = Unknown<eVertexShader>();
    m_appliedPixelShader = Unknown<ePixelShader>();
    m_appliedDeclaration = Unknown<eVertexDeclaration>();
    m_appliedFVF = kUnknownFVF;
}

void eRenderDevice::SetDepthBias(int level)
{
    if (Render::r_useDepthBias.value == 0)
        return;
    // Level 2 is neutral. With a scale of 1, level 0 gives 2 / 65535, about 0.00003, and level 4
    // the same amount below zero.
    const float bias = float(2 - level) * Render::r_scaleBias.value * (1.0f / 65535.0f);
    uint32_t bits = 0;
    // Render states are 32-bit integers, so the float's bits are copied instead of its value being
    // converted: 1.0f would travel as 0x3F800000.
    std::memcpy(&bits, &bias, 4);
    m_device->SetRenderState(RS_DEPTHBIAS, bits);
}

// The first attempt is judged by the pointer, cleared beforehand, and not by the result code. The
// fallback runs the reset callback and empties the state cache, so a caller cannot count on states
// it set before the call. The creators below share this pattern.
void eRenderDevice::CreateIndexBuffer(uint32_t length, uint32_t usage, eFormat format, ePool pool,
                                      eIndexBuffer** buffer)
{
    *buffer = nullptr;
    m_device->CreateIndexBuffer(length, usage, format, pool, buffer, nullptr);
    if (*buffer)
        return;
    DoReset();
    if (Failed(m_device->CreateIndexBuffer(length, usage, format, pool, buffer, nullptr)))
        CreationFailed(__LINE__, "CreateIndexBuffer FAILED!");
}

void eRenderDevice::CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t, ePool pool, eVertexBuffer** buffer)
{
    *buffer = nullptr;
    m_device->CreateVertexBuffer(length, usage, 0, pool, buffer, nullptr);
    if (*buffer)
        return;
    // The reset callback gives the owners of device resources a chance to let go of them, which
    // can make room for the second attempt.
    DoReset();
    if (Failed(m_device->CreateVertexBuffer(length, usage, 0, pool, buffer, nullptr)))
        CreationFailed(__LINE__, "CreateVertexBuffer FAILED!");
}

void eRenderDevice::CreateDepthStencilSurface(uint32_t width, uint32_t height, eFormat format,
                                              eMultisampleType multiSample, eSurface** surface)
{
    *surface = nullptr;
    m_device->CreateDepthStencilSurface(width, height, format, multiSample, 0, false, surface, nullptr);
    if (*surface)
        return;
    DoReset();
    if (Failed(m_device->CreateDepthStencilSurface(width, height, format, multiSample, 0, false, surface, nullptr)))
        CreationFailed(__LINE__, "CreateDepthStencilSurface FAILED!");
}

bool eRenderDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, eFormat format,
                                  ePool pool, eTexture** texture, bool allowFailure)
{
    *texture = nullptr;
    m_device->CreateTexture(width, height, levels, usage, format, pool, texture, nullptr);
    if (*texture)
        return true;
    // Leaves before the reset, so a tolerated failure costs no recorded states. The caller finds
    // *texture null.
    if (allowFailure)
        return false;
    DoReset();
    if (Failed(m_device->CreateTexture(width, height, levels, usage, format, pool, texture, nullptr)))
        CreationFailed(__LINE__, "CreateTexture FAILED!");
    return true;
}

void eRenderDevice::CreateRenderTarget(uint32_t width, uint32_t height, eFormat format,
                                       eMultisampleType multiSample, bool lockable, eSurface** surface)
{
    *surface = nullptr;
    m_device->CreateRenderTarget(width, height, format, multiSample, 0, lockable, surface, nullptr);
    if (!*surface) {
        DoReset();
        if (Failed(m_device->CreateRenderTarget(width, height, format, multiSample, 0, lockable, surface, nullptr)))
            CreationFailed(__LINE__, "CreateRenderTarget FAILED!");
        // The second attempt is judged by its result code, so the pointer is checked once more
        // before it is used below.
        if (!*surface)
            return;
    }
    // The surface leaves with exactly the one reference of its creation.
    (*surface)->AddRef();
    (*surface)->Release();
}

// The order matters: the release callback, the reset, the cleared cache, then the restore
// callback. It must not run in the middle of setting up a draw, because what was recorded so far
// is lost.
void eRenderDevice::DoReset()
{
    Core::eDebugFrame frame("rdev:reset");
    {
        Core::eLogStream log(1);
        log << "eRenderDevice::DoReset()";
        log.EndLine();
    }
    // Taken from the device itself, so the reset keeps the current presentation settings.
    ePresentParameters parameters{};
    m_device->GetPresentParameters(&parameters);
    if (m_resetCallback)
        m_resetCallback(true);
    ResetWhileLost(m_device, parameters);
    // Cleared before the second callback, so that states set by that callback are not wiped.
    ResetStateCache();
    if (m_resetCallback)
        m_resetCallback(false);
}

eResult eRenderDevice::ResetWhileLost(eDevice* device, ePresentParameters& parameters)
{
    // Lives until the function returns and so covers every retry, not just the first reset.
    Render::eFpuControlGuard fpu;
    eResult result = device->Reset(&parameters);
    // The reset above counts as try 1, so at most 300 resets are made with 299 waits between them,
    // about 30 seconds. Any other result, success or failure, ends the loop at once.
    for (int tries = 1; (result == ERR_DEVICELOST || result == ERR_DEVICENOTRESET) && tries < kResetTries; ++tries) {
        Wait(100);
        result = device->Reset(&parameters);
    }
    if (result == ERR_DEVICELOST || result == ERR_DEVICENOTRESET)
        Core::LogWarning(kSource, __LINE__,
                         Core::format("The graphics device stayed lost through %d reset tries; going on without it") %
                             kResetTries);
    else if (Failed(result))
        Core::ReportD3DError(__FILE__, __LINE__, ResultName(result));
    // The last result goes back to the caller after the report, so going on or giving up is the
    // caller's decision.
    return result;
}

void eRenderDevice::MeasureVideoMemory()
{
    // The device's own figure (its query, or the configured size), in whole
    // render targets of 1024 x 1024: nothing is allocated to find it.
    const uint64_t reported = m_device->GetAvailableTextureMem();
    // Integer division rounds down to whole steps: 10000000 bytes hold 2 steps and give 8388608,
    // and anything under 4194304 gives 0.
    const uint64_t measured = reported / kVideoMemoryStep * kVideoMemoryStep;
    m_measuredVideoMemory = uint32_t(std::min<uint64_t>(measured, UINT32_MAX));
}

namespace Render::Preload {

void Begin()
{
    // The variable is read only here, so changing it during a loading phase has no effect until
    // the next Begin. Entries still held from before are kept.
    g_preload.enabled = r_disablePreload.value == 0;
}

void AddVertexBuffer(eVertexBuffer* buffer)
{
    Register(g_preload.vertexBuffers, buffer);
}

void AddIndexBuffer(eIndexBuffer* buffer)
{
    Register(g_preload.indexBuffers, buffer);
}

void AddTexture(eTexture* texture)
{
    Register(g_preload.textures, texture);
}

void Flush()
{
    // Closed first, so that an Add call made during the preloading is ignored and cannot alter a
    // set while it is walked.
    g_preload.enabled = false;
    PreloadAll(g_preload.vertexBuffers);
    PreloadAll(g_preload.indexBuffers);
    PreloadAll(g_preload.textures);
}

bool IsEnabled()
{
    return g_preload.enabled;
}

size_t PendingCount()
{
    // Counts distinct resources, not Add calls, and is 0 after a Flush.
    return g_preload.vertexBuffers.size() + g_preload.indexBuffers.size() + g_preload.textures.size();
}

} // namespace Render::Preload
