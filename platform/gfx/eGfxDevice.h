// The graphics device API the renderer draws through.
//
// Contract:
// - Shaped like the device the renderer's design calls: a system object
//   (adapters, modes, format checks, device creation) and a device (render,
//   texture-stage and sampler states, transforms, lights, shaders and their
//   constants, vertex declarations or FVFs, streams, draws, clears, render
//   targets, resource creation, reset and present). Numbers are those of
//   eGfxEnums.h; results are eResult codes, never exceptions.
// - Objects are reference counted: a creation hands out one reference,
//   Release drops one and deletes at zero. The device must outlive every
//   object it made. Surfaces of a texture keep their texture alive.
// - Coordinates are the design's: depth 0..1, row 0 of every surface and
//   render target is the top row, texture v = 0 is row 0, row-vector
//   matrices; pixel centres need no half-texel offset.
// - Buffers, managed, system-memory and scratch textures keep a CPU copy, so
//   locks read back what was written; render targets read back from the GPU.
// - Queries answer RESULT_FALSE until their result is ready and never stall;
//   an unsupported query type is ERR_NOTAVAILABLE.
// - A GL device is never lost; Reset rebuilds the back buffer. Creation calls
//   fail on demand (InjectCreateFailures) so the reset path can be exercised.
// - Shaders are GLSL source (see eGfxShaderSource.h for the conventions).
// - Every call is made on the thread that created the device.
#pragma once

#include "platform/gfx/eGfxTypes.h"
#include "platform/system/eDebugOutput.h"

#include <cstdint>

namespace Gfx {

class eDevice;
class eBaseTexture;

class eObject
{
public:
    eObject(const eObject&) = delete;
    eObject& operator=(const eObject&) = delete;

    uint32_t AddRef() { return ++m_references; }
    // Deletes the object when the last reference goes; returns the count left.
    uint32_t Release();
    uint32_t RefCount() const { return m_references; }

protected:
    eObject() = default;
    virtual ~eObject() = default;

private:
    uint32_t m_references = 1;
};

class eDeviceResource : public eObject
{
public:
    virtual eResourceType GetType() const = 0;
    virtual ePool GetPool() const = 0;
    virtual uint32_t GetUsage() const = 0;
    virtual eDevice* GetDevice() const = 0;
    // Moves a managed resource into video memory ahead of its first use.
    virtual void PreLoad() {}
};

class eSurface : public eDeviceResource
{
public:
    eResourceType GetType() const override { return RTYPE_SURFACE; }
    virtual eResult GetDesc(eSurfaceDesc* desc) = 0;
    // Null rect: the whole surface. Compressed formats lock whole 4 x 4 blocks.
    virtual eResult LockRect(eLockedRect* locked, const eRect* rect, uint32_t flags) = 0;
    virtual eResult UnlockRect() = 0;
    // The texture this surface is a level of, with one more reference; null for a standalone surface.
    virtual eBaseTexture* GetContainer() = 0;
};

class eBaseTexture : public eDeviceResource
{
public:
    virtual uint32_t GetLevelCount() = 0;
};

class eTexture : public eBaseTexture
{
public:
    eResourceType GetType() const override { return RTYPE_TEXTURE; }
    virtual eResult GetLevelDesc(uint32_t level, eSurfaceDesc* desc) = 0;
    // The same surface object for the same level while it lives (one more reference).
    virtual eResult GetSurfaceLevel(uint32_t level, eSurface** surface) = 0;
    virtual eResult LockRect(uint32_t level, eLockedRect* locked, const eRect* rect, uint32_t flags) = 0;
    virtual eResult UnlockRect(uint32_t level) = 0;
};

// Faces 0..5: +x, -x, +y, -y, +z, -z.
class eCubeTexture : public eBaseTexture
{
public:
    eResourceType GetType() const override { return RTYPE_CUBETEXTURE; }
    virtual eResult GetLevelDesc(uint32_t level, eSurfaceDesc* desc) = 0;
    virtual eResult GetCubeMapSurface(uint32_t face, uint32_t level, eSurface** surface) = 0;
    virtual eResult LockRect(uint32_t face, uint32_t level, eLockedRect* locked, const eRect* rect,
                             uint32_t flags) = 0;
    virtual eResult UnlockRect(uint32_t face, uint32_t level) = 0;
};

class eVertexBuffer : public eDeviceResource
{
public:
    eResourceType GetType() const override { return RTYPE_VERTEXBUFFER; }
    // Size 0 locks from offset to the end.
    virtual eResult Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) = 0;
    virtual eResult Unlock() = 0;
    virtual eResult GetDesc(eBufferDesc* desc) = 0;
};

class eIndexBuffer : public eDeviceResource
{
public:
    eResourceType GetType() const override { return RTYPE_INDEXBUFFER; }
    virtual eResult Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) = 0;
    virtual eResult Unlock() = 0;
    virtual eResult GetDesc(eBufferDesc* desc) = 0;
};

class eQuery : public eObject
{
public:
    virtual eQueryType GetType() const = 0;
    // Occlusion: 4 bytes (samples passed); event: 4 bytes (a BOOL); timestamp: 8.
    virtual uint32_t GetDataSize() const = 0;
    virtual eResult Issue(uint32_t flags) = 0;
    // RESULT_OK with the data, RESULT_FALSE while not ready; never waits.
    virtual eResult GetData(void* data, uint32_t size, uint32_t flags) = 0;
};

// The device's compiled code of a shader (GetFunction, as Direct3D names it):
// what the matching CreateXShaderFromFunction of the same driver takes back.
// A null data pointer asks for the size; ERR_NOTAVAILABLE when the driver
// keeps no code of the shader.
class eVertexShader : public eObject
{
public:
    virtual eResult GetFunction(void* data, uint32_t* size);
};

class ePixelShader : public eObject
{
public:
    virtual eResult GetFunction(void* data, uint32_t* size);
};

class eVertexDeclaration : public eObject
{
public:
    // Copies the elements with their end marker; count receives their number including it.
    virtual eResult GetDeclaration(eVertexElement* elements, uint32_t* count) = 0;
};

class eDevice : public eObject
{
public:
    // Life of the device.
    virtual eResult TestCooperativeLevel() = 0;
    virtual eResult Reset(ePresentParameters* parameters) = 0;
    virtual eResult Present(const eRect* source, const eRect* destination, void* windowOverride) = 0;
    virtual eResult GetPresentParameters(ePresentParameters* parameters) = 0;
    virtual eResult GetBackBuffer(uint32_t swapChain, uint32_t index, eBackBufferType type, eSurface** surface) = 0;
    virtual eResult GetDepthStencilSurface(eSurface** surface) = 0;
    virtual eResult GetRenderTarget(uint32_t index, eSurface** surface) = 0;
    virtual eResult GetDeviceCaps(eCaps* caps) = 0;
    // Bytes, rounded to the nearest MB.
    virtual uint32_t GetAvailableTextureMem() = 0;
    virtual eResult EvictManagedResources() = 0;
    virtual eResult SetSoftwareVertexProcessing(bool software) = 0;
    virtual eResult BeginScene() = 0;
    virtual eResult EndScene() = 0;

    // Resources. The shared handle must be null.
    virtual eResult CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, eFormat format,
                                  ePool pool, eTexture** texture, void* sharedHandle) = 0;
    virtual eResult CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, eFormat format, ePool pool,
                                      eCubeTexture** texture, void* sharedHandle) = 0;
    virtual eResult CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, ePool pool,
                                       eVertexBuffer** buffer, void* sharedHandle) = 0;
    virtual eResult CreateIndexBuffer(uint32_t length, uint32_t usage, eFormat format, ePool pool,
                                      eIndexBuffer** buffer, void* sharedHandle) = 0;
    virtual eResult CreateRenderTarget(uint32_t width, uint32_t height, eFormat format,
                                       eMultisampleType multiSample, uint32_t quality, bool lockable,
                                       eSurface** surface, void* sharedHandle) = 0;
    virtual eResult CreateDepthStencilSurface(uint32_t width, uint32_t height, eFormat format,
                                              eMultisampleType multiSample, uint32_t quality, bool discard,
                                              eSurface** surface, void* sharedHandle) = 0;
    virtual eResult CreateOffscreenPlainSurface(uint32_t width, uint32_t height, eFormat format, ePool pool,
                                                eSurface** surface, void* sharedHandle) = 0;
    virtual eResult CreateVertexDeclaration(const eVertexElement* elements, eVertexDeclaration** declaration) = 0;
    // GLSL source; a compile or link error is ERR_INVALIDCALL and is logged by the layer.
    virtual eResult CreateVertexShader(const char* source, eVertexShader** shader) = 0;
    virtual eResult CreatePixelShader(const char* source, ePixelShader** shader) = 0;
    // From code GetFunction gave on the same driver; code the driver does not
    // take (another driver's, a damaged copy) is ERR_INVALIDCALL, without a log line.
    virtual eResult CreateVertexShaderFromFunction(const void* function, uint32_t size, eVertexShader** shader);
    virtual eResult CreatePixelShaderFromFunction(const void* function, uint32_t size, ePixelShader** shader);
    // The driver's log of the last shader that did not compile or link; empty
    // when the last one built.
    virtual const char* GetShaderLog() { return ""; }
    // Who made the driver and how many forms of compiled code it hands out
    // (none: GetFunction is never available).
    virtual eResult GetDriverInfo(eDriverInfo* info);
    // A null out pointer asks whether the type is supported.
    virtual eResult CreateQuery(eQueryType type, eQuery** query) = 0;

    // States.
    virtual eResult SetRenderState(uint32_t state, uint32_t value) = 0;
    virtual eResult GetRenderState(uint32_t state, uint32_t* value) = 0;
    virtual eResult SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) = 0;
    virtual eResult GetTextureStageState(uint32_t stage, uint32_t type, uint32_t* value) = 0;
    virtual eResult SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value) = 0;
    virtual eResult GetSamplerState(uint32_t sampler, uint32_t type, uint32_t* value) = 0;
    virtual eResult SetTexture(uint32_t stage, eBaseTexture* texture) = 0;
    virtual eResult SetTransform(uint32_t state, const eMatrix* matrix) = 0;
    virtual eResult GetTransform(uint32_t state, eMatrix* matrix) = 0;
    virtual eResult SetMaterial(const eMaterial* material) = 0;
    virtual eResult SetLight(uint32_t index, const eLight* light) = 0;
    virtual eResult LightEnable(uint32_t index, int32_t enable) = 0;
    virtual eResult SetViewport(const eViewport* viewport) = 0;
    virtual eResult GetViewport(eViewport* viewport) = 0;
    virtual eResult SetScissorRect(const eRect* rect) = 0;
    virtual eResult SetClipPlane(uint32_t index, const float* plane) = 0;
    // Setting render target 0 also sets the viewport to its whole size.
    virtual eResult SetRenderTarget(uint32_t index, eSurface* surface) = 0;
    virtual eResult SetDepthStencilSurface(eSurface* surface) = 0;
    virtual eResult SetVertexShader(eVertexShader* shader) = 0;
    virtual eResult SetPixelShader(ePixelShader* shader) = 0;
    virtual eResult SetVertexShaderConstantF(uint32_t first, const float* data, uint32_t count) = 0;
    virtual eResult SetPixelShaderConstantF(uint32_t first, const float* data, uint32_t count) = 0;
    virtual eResult SetFVF(uint32_t fvf) = 0;
    virtual eResult SetVertexDeclaration(eVertexDeclaration* declaration) = 0;
    virtual eResult SetStreamSource(uint32_t stream, eVertexBuffer* buffer, uint32_t offset, uint32_t stride) = 0;
    virtual eResult SetIndices(eIndexBuffer* buffer) = 0;

    // Drawing.
    virtual eResult Clear(uint32_t rectCount, const eRect* rects, uint32_t flags, eColor color, float z,
                          uint32_t stencil) = 0;
    virtual eResult DrawPrimitive(ePrimitiveType type, uint32_t startVertex, uint32_t primitiveCount) = 0;
    virtual eResult DrawIndexedPrimitive(ePrimitiveType type, int32_t baseVertexIndex, uint32_t minIndex,
                                         uint32_t vertexCount, uint32_t startIndex, uint32_t primitiveCount) = 0;
    virtual eResult DrawPrimitiveUP(ePrimitiveType type, uint32_t primitiveCount, const void* vertices,
                                    uint32_t stride) = 0;
    virtual eResult ValidateDevice(uint32_t* passes) = 0;
    virtual eResult ColorFill(eSurface* surface, const eRect* rect, eColor color) = 0;
    virtual eResult StretchRect(eSurface* source, const eRect* sourceRect, eSurface* destination,
                                const eRect* destinationRect, eTextureFilter filter) = 0;
    // Copies a render target into a system-memory surface of the same size and format.
    virtual eResult GetRenderTargetData(eSurface* renderTarget, eSurface* destination) = 0;

    // The layer's own: the next count resource creations fail with the result
    // (fault injection; Reset does not clear it).
    virtual void InjectCreateFailures(uint32_t count, eResult result) = 0;
    // The layer's own: makes the device's GL context current again after a
    // program used a context of its own on this thread (benchmark references).
    virtual void MakeCurrent() {}
};

class eSystem : public eObject
{
public:
    virtual uint32_t GetAdapterCount() = 0;
    virtual eResult GetAdapterIdentifier(uint32_t adapter, uint32_t flags, eAdapterIdentifier* identifier) = 0;
    virtual uint32_t GetAdapterModeCount(uint32_t adapter, eFormat format) = 0;
    virtual eResult EnumAdapterModes(uint32_t adapter, eFormat format, uint32_t mode, eDisplayMode* displayMode) = 0;
    virtual eResult GetAdapterDisplayMode(uint32_t adapter, eDisplayMode* displayMode) = 0;
    virtual eResult CheckDeviceType(uint32_t adapter, eDeviceType type, eFormat displayFormat,
                                    eFormat backBufferFormat, bool windowed) = 0;
    virtual eResult CheckDeviceFormat(uint32_t adapter, eDeviceType type, eFormat adapterFormat, uint32_t usage,
                                      eResourceType resourceType, eFormat checkFormat) = 0;
    virtual eResult CheckDepthStencilMatch(uint32_t adapter, eDeviceType type, eFormat adapterFormat,
                                           eFormat renderTargetFormat, eFormat depthStencilFormat) = 0;
    virtual eResult CheckDeviceMultiSampleType(uint32_t adapter, eDeviceType type, eFormat format, bool windowed,
                                               eMultisampleType multiSample, uint32_t* qualityLevels) = 0;
    virtual eResult GetDeviceCaps(uint32_t adapter, eDeviceType type, eCaps* caps) = 0;
    // window: the platform main window's handle, or null for a headless device.
    virtual eResult CreateDevice(uint32_t adapter, eDeviceType type, void* window, uint32_t behaviour,
                                 ePresentParameters* parameters, eDevice** device) = 0;
};

// The system object of the backend in use: OpenGL (the window's context, or
// EGL surfaceless headless), or what a test installed. Null when the backend
// cannot start; the reason is then in LastSystemError().
eSystem* CreateSystem();
const char* LastSystemError();
// Tests: makes CreateSystem call the factory; null restores the real backend.
using SystemFactory = eSystem* (*)();
void SetSystemFactory(SystemFactory factory);
// Where the layer's diagnostics go (shader compile logs, framebuffer errors):
// the portable layer's one message sink (platform/system/eDebugOutput.h).
using Platform::MessageSink;
using Platform::ReportMessage;
using Platform::SetMessageSink;
// The video memory reported when the driver offers no query (bytes).
void SetFallbackVideoMemory(uint64_t bytes);
uint64_t GetFallbackVideoMemory();
// On a display the back buffer is the window's own framebuffer whenever it
// can be (no multisampling, the window's size and bits): frames are drawn
// into the window and presented by a swap alone. Otherwise, and headless, it
// is an image of its own copied to the window at present; reads of either
// give the same rows. Not allowing it (tests, or TARRINE_GL_PRESENT=copy in
// the environment) keeps the copy; devices take a change at their next
// reset or present. A window resized away from the back buffer's size is
// drawn apart from the next scene on.
void SetWindowFramebufferAllowed(bool allowed);
bool IsWindowFramebufferAllowed();
// True while the device's back buffer is the window's framebuffer.
bool DrawsIntoWindow(eDevice* device);

} // namespace Gfx
