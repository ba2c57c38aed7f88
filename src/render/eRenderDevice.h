// The one wrapper of the graphics device that the engine draws through.
//
// With r_stateOptimize set (the default) every state setter only records the
// wanted value; just before the next draw the recorded values that differ
// from what the device holds are sent, dirty entries only, in a fixed order
// (FlushStates). With it cleared the setters go straight to the device.
// Resource creation survives a failure by resetting the device and trying
// once more, then ends the program with the operation's fatal message. The
// screen creates the one instance with the device and its reset handler and
// deletes it before the device goes; RenderDevice() is null meanwhile.
// Drawing thread only; no locks.
#pragma once

#include "platform/gfx/eGfxDevice.h"

#include <cstddef>
#include <cstdint>

namespace Core {
template <class T> class eConsoleVarOf;
}

// A cache of N device values: what the device holds, what was asked for,
// and the indices asked for since the last flush, in the order first asked.
template <class T, uint32_t N> struct eDirtyArray
{
    T applied[N];
    T pending[N];
    uint32_t dirty[N];
    uint32_t list[N];
    uint32_t count = 0;

    void Set(uint32_t index, const T& value)
    {
        pending[index] = value;
        if (!dirty[index]) {
            dirty[index] = 1;
            list[count++] = index;
        }
    }
    // The pending values stay as they were: a change recorded before a reset is dropped.
    void Reset(const T& value)
    {
        for (uint32_t i = 0; i < N; ++i) {
            applied[i] = value;
            dirty[i] = 0;
        }
        count = 0;
    }
};

class eRenderDevice
{
public:
    // Called with true before and false after a device reset.
    using ResetCallback = void (*)(bool release);

    eRenderDevice(Gfx::eDevice* device, ResetCallback resetCallback);
    ~eRenderDevice();
    eRenderDevice(const eRenderDevice&) = delete;
    eRenderDevice& operator=(const eRenderDevice&) = delete;

    Gfx::eDevice* GetDevice() const { return m_device; }
    uint32_t GetMeasuredVideoMemory() const { return m_measuredVideoMemory; }

    // State setters.
    Gfx::eResult SetRenderState(uint32_t state, uint32_t value);
    Gfx::eResult SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value);
    Gfx::eResult SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value);
    Gfx::eResult SetTexture(uint32_t stage, Gfx::eBaseTexture* texture);
    Gfx::eResult SetTransform(uint32_t state, const Gfx::eMatrix& matrix);
    Gfx::eResult SetPixelShaderConstants(uint32_t first, const float* data, uint32_t count);
    Gfx::eResult SetLight(uint32_t index, const Gfx::eLight& light);
    Gfx::eResult LightEnable(uint32_t index, uint8_t enable);
    Gfx::eResult SetVertexShader(Gfx::eVertexShader* shader);
    Gfx::eResult SetPixelShader(Gfx::ePixelShader* shader);
    Gfx::eResult SetFVF(uint32_t fvf);
    Gfx::eResult SetVertexDeclaration(Gfx::eVertexDeclaration* declaration);
    Gfx::eResult SetIndices(Gfx::eIndexBuffer* buffer, int32_t baseVertexIndex);
    // Any stream other than 0 counts as 1.
    Gfx::eResult SetStreamSource(Gfx::eVertexBuffer* buffer, uint32_t stride, uint32_t stream);

    // Draws flush first.
    Gfx::eResult DrawPrimitive(Gfx::ePrimitiveType type, uint32_t startVertex, uint32_t primitiveCount);
    Gfx::eResult DrawIndexedPrimitive(Gfx::ePrimitiveType type, uint32_t minIndex, uint32_t vertexCount,
                                      uint32_t startIndex, uint32_t primitiveCount);
    Gfx::eResult DrawPrimitiveUP(Gfx::ePrimitiveType type, uint32_t primitiveCount, const void* vertices,
                                 uint32_t stride);
    // Flushes, sends the pending shader and vertex input again and asks the device; null passes allowed.
    bool ValidateDevice(uint32_t* passes);
    void FlushStates();
    void ResetStateCache();

    // Straight to the device in both modes.
    Gfx::eResult SetVertexShaderConstants(uint32_t first, const float* data, uint32_t count);
    Gfx::eResult SetMaterial(const Gfx::eMaterial& material);
    Gfx::eResult SetViewport(const Gfx::eViewport& viewport);
    // A user clip plane (a, b, c, d) in clip space; enabled by RS_CLIPPLANEENABLE.
    Gfx::eResult SetClipPlane(uint32_t index, const float plane[4]);
    Gfx::eResult Clear(uint32_t rectCount, const Gfx::eRect* rects, uint32_t flags, Gfx::eColor color, float z,
                       uint32_t stencil);
    Gfx::eResult ColorFill(Gfx::eSurface* surface, const Gfx::eRect* rect, Gfx::eColor color);
    Gfx::eResult StretchRect(Gfx::eSurface* source, const Gfx::eRect* sourceRect, Gfx::eSurface* destination,
                             const Gfx::eRect* destinationRect, Gfx::eTextureFilter filter);
    Gfx::eResult CreateVertexShader(const char* source, Gfx::eVertexShader** shader);
    Gfx::eResult CreatePixelShader(const char* source, Gfx::ePixelShader** shader);
    Gfx::eResult CreateVertexShaderFromFunction(const void* function, uint32_t size, Gfx::eVertexShader** shader);
    Gfx::eResult CreatePixelShaderFromFunction(const void* function, uint32_t size, Gfx::ePixelShader** shader);
    const char* GetShaderLog();
    Gfx::eResult GetDriverInfo(Gfx::eDriverInfo* info);
    // Whether both shaders last asked for exist (a material's pass draws only then).
    bool HasShaders() const { return m_askedVertexShader && m_askedPixelShader; }
    Gfx::eResult CreateVertexDeclaration(const Gfx::eVertexElement* elements, Gfx::eVertexDeclaration** declaration);
    Gfx::eResult BeginScene();
    Gfx::eResult EndScene();
    Gfx::eResult EvictManagedResources();
    uint32_t GetAvailableTextureMem();
    // Render target 0 only when a target is given; the depth-stencil surface always.
    void SetRenderTarget(Gfx::eSurface* target, Gfx::eSurface* depthStencil);
    // A plain surface in the scratch pool.
    Gfx::eResult CreateOffscreenSurface(uint32_t width, uint32_t height, Gfx::eFormat format, Gfx::eSurface** surface);
    // The source rectangle to the point, without filtering or colour key.
    Gfx::eResult CopySurfaceRect(Gfx::eSurface* source, const Gfx::eRect& sourceRect, Gfx::eSurface* destination,
                                 const Gfx::ePoint& destinationPoint);
    // Switches the device's vertex processing; the next flush sends shaders and vertex input again.
    void SetSoftwareVertexProcessing(bool software);
    // Only with r_useDepthBias: the depth bias (2 - level) x r_scaleBias / 65535, at once.
    void SetDepthBias(int level);

    // Creation that survives one failure by a device reset (fatal after the second).
    void CreateIndexBuffer(uint32_t length, uint32_t usage, Gfx::eFormat format, Gfx::ePool pool,
                           Gfx::eIndexBuffer** buffer);
    // The FVF is not given to the device: buffers are made with FVF 0.
    void CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, Gfx::ePool pool,
                            Gfx::eVertexBuffer** buffer);
    void CreateDepthStencilSurface(uint32_t width, uint32_t height, Gfx::eFormat format,
                                   Gfx::eMultisampleType multiSample, Gfx::eSurface** surface);
    // With allowFailure a failure answers false at once, without reset or error.
    bool CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, Gfx::eFormat format,
                       Gfx::ePool pool, Gfx::eTexture** texture, bool allowFailure);
    void CreateRenderTarget(uint32_t width, uint32_t height, Gfx::eFormat format, Gfx::eMultisampleType multiSample,
                            bool lockable, Gfx::eSurface** surface);
    // Resets the device with its present parameters between the two reset callbacks.
    void DoReset();

    // Resets the device with the parameters (the floating-point state kept), trying
    // again every 100 ms while it is lost, at most 300 times, then with a warning;
    // another failure is reported as a device error. The screen resets through it too.
    static Gfx::eResult ResetWhileLost(Gfx::eDevice* device, Gfx::ePresentParameters& parameters);

    // Tests: how the reset loop waits between tries of a lost device (null: sleeps).
    using WaitFunction = void (*)(int milliseconds);
    static void SetResetWait(WaitFunction wait);

private:
    struct eFloat4
    {
        float v[4];
    };

    bool Caching() const;
    void MeasureVideoMemory();

    Gfx::eDevice* m_device;
    ResetCallback m_resetCallback;
    uint32_t m_measuredVideoMemory = 0;

    Gfx::eVertexShader* m_askedVertexShader = nullptr;
    Gfx::ePixelShader* m_askedPixelShader = nullptr;
    Gfx::eVertexShader* m_pendingVertexShader = nullptr;
    Gfx::ePixelShader* m_pendingPixelShader = nullptr;
    Gfx::eVertexDeclaration* m_pendingDeclaration = nullptr;
    uint32_t m_pendingFVF = 0;
    Gfx::eVertexShader* m_appliedVertexShader = nullptr;
    Gfx::ePixelShader* m_appliedPixelShader = nullptr;
    Gfx::eVertexDeclaration* m_appliedDeclaration = nullptr;
    uint32_t m_appliedFVF = 0;

    eDirtyArray<Gfx::eMatrix, 512> m_transforms;
    eDirtyArray<eFloat4, 256> m_pixelConstants;
    eDirtyArray<uint32_t, 256> m_renderStates;
    eDirtyArray<Gfx::eBaseTexture*, 8> m_textures;
    eDirtyArray<uint32_t, 33> m_stageStates[8];
    eDirtyArray<Gfx::eLight, 8> m_lights;
    eDirtyArray<uint8_t, 8> m_lightEnables;
    eDirtyArray<uint32_t, 13> m_samplerStates[8];

    Gfx::eIndexBuffer* m_indices = nullptr;
    int32_t m_baseVertexIndex = 0;
    Gfx::eVertexBuffer* m_streams[2] = {};
    uint32_t m_strides[2] = {};
};

// The one instance, or null while no device exists.
eRenderDevice* RenderDevice();
// Set by the screen when it creates and before it deletes the instance.
void SetRenderDevice(eRenderDevice* device);

namespace Render {

extern Core::eConsoleVarOf<int> r_stateOptimize;
extern Core::eConsoleVarOf<int> r_useDepthBias;
extern Core::eConsoleVarOf<float> r_scaleBias;
extern Core::eConsoleVarOf<int> r_disablePreload;
// Links the render device's console variables into the console list.
void RegisterRenderDeviceVariables();

// Resources pushed into video memory at the end of the scene's loading phase
// "loading/resources_to_vidmem". Open from Begin to Flush (unless
// r_disablePreload); each resource registered once, holding one reference
// until Flush, which preloads it while the device is usable and releases it.
namespace Preload {
void Begin();
void AddVertexBuffer(Gfx::eVertexBuffer* buffer);
void AddIndexBuffer(Gfx::eIndexBuffer* buffer);
void AddTexture(Gfx::eTexture* texture);
void Flush();
bool IsEnabled();
// Tests: how many resources wait in the registry.
size_t PendingCount();
} // namespace Preload

} // namespace Render
