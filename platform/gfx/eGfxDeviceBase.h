// What every device of the layer shares: the state tables with their
// defaults, CPU copies of resources with their locks, the video-memory budget
// and fault injection. The OpenGL device and the recording device derive
// from eDeviceBase and add what reaches their backend.
//
// Images (texture levels and standalone surfaces) and buffers keep their
// bytes here; a backend is told through eImageBackend / eBufferBackend when
// a lock changed bytes, or when bytes must be fetched before a lock reads
// them. Default-pool resources count against the budget (the reported video
// memory); a creation beyond it fails with ERR_OUTOFVIDEOMEMORY.
#pragma once

#include "platform/gfx/eGfxDevice.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Gfx {

class eDeviceBase;

// One image: a texture level of one face, or a standalone surface.
struct eImage
{
    eFormat format = FMT_UNKNOWN;
    uint32_t width = 0, height = 0;
    uint32_t pitch = 0, rows = 0;
    std::vector<uint8_t> bytes; // empty until first needed
    bool locked = false;
    eRect lockRect{};
    uint32_t lockFlags = 0;

    void Describe(eFormat format, uint32_t width, uint32_t height);
    void EnsureBytes();
};

// An object a device made that keeps something living on that device (a
// backend, a GL name, a share of the budget). It stays linked into its
// device's list while both live. A device that goes first tells each one
// (OnDeviceGone): it drops what lives on the device and forgets it, so a
// release after the device touches nothing freed and deletes no name of a
// context made later. Main thread only, as every device call.
class eDeviceChild
{
public:
    eDeviceChild(const eDeviceChild&) = delete;
    eDeviceChild& operator=(const eDeviceChild&) = delete;
    // The device, or null once it went.
    eDeviceBase* Owner() const { return m_owner; }

protected:
    explicit eDeviceChild(eDeviceBase* owner);
    virtual ~eDeviceChild();
    // Drops what lives on the device while it still can; Owner() is null after.
    virtual void OnDeviceGone() = 0;

private:
    friend class eDeviceBase;
    eDeviceBase* m_owner;
    eDeviceChild* m_prev = nullptr;
    eDeviceChild* m_next = nullptr;
};

class eImageBackend
{
public:
    virtual ~eImageBackend() = default;
    // The bytes of the rectangle of image index changed (after an unlock).
    virtual void Upload(uint32_t index, const eImage& image, const eRect& rect) = 0;
    // The bytes must be brought up to date before a lock reads them.
    virtual void Download(uint32_t index, eImage& image, const eRect& rect) = 0;
    virtual void PreLoad() {}
};

class eBufferBackend
{
public:
    virtual ~eBufferBackend() = default;
    virtual void Upload(uint32_t offset, uint32_t size, const uint8_t* bytes) = 0;
    virtual void PreLoad() {}
};

// The storage behind textures and surfaces: faces x levels images.
class eImageStore
{
public:
    eImageStore(eDeviceBase* device, eResourceType type, eFormat format, uint32_t usage, ePool pool,
                uint32_t width, uint32_t height, uint32_t levels, uint32_t faces);
    ~eImageStore();

    eDeviceBase* device;
    eResourceType type;
    eFormat format;
    uint32_t usage;
    ePool pool;
    uint32_t width, height, levels, faces;
    eMultisampleType multiSample = MULTISAMPLE_NONE;
    uint32_t multiSampleQuality = 0;
    bool lockable = true;   // standalone render targets and depth surfaces may refuse locks
    bool gpuTruth = false;  // the pixels live on the GPU: locks read back
    uint64_t budgetBytes = 0;
    std::vector<eImage> images; // index = face * levels + level
    std::unique_ptr<eImageBackend> backend;

    uint32_t Index(uint32_t face, uint32_t level) const { return face * levels + level; }
    eResult Describe(uint32_t index, eSurfaceDesc* desc) const;
    eResult Lock(uint32_t index, eLockedRect* locked, const eRect* rect, uint32_t flags);
    eResult Unlock(uint32_t index);
};

class eDeviceBase : public eDevice
{
public:
    explicit eDeviceBase(const ePresentParameters& parameters);
    ~eDeviceBase() override;

    // Budget of default-pool resources.
    void SetVideoMemoryBudget(uint64_t bytes) { m_budget = bytes; }
    uint64_t VideoMemoryBudget() const { return m_budget; }
    uint64_t VideoMemoryUsed() const { return m_used; }
    bool Reserve(uint64_t bytes);
    void Unreserve(uint64_t bytes);
    // A failure injected by InjectCreateFailures, or RESULT_OK.
    eResult TakeInjectedFailure();
    uint32_t InjectedFailuresLeft() const { return m_failures; }

    eResult TestCooperativeLevel() override { return RESULT_OK; }
    eResult Reset(ePresentParameters* parameters) override;
    eResult GetPresentParameters(ePresentParameters* parameters) override;
    eResult GetBackBuffer(uint32_t swapChain, uint32_t index, eBackBufferType type, eSurface** surface) override;
    eResult GetDepthStencilSurface(eSurface** surface) override;
    eResult GetRenderTarget(uint32_t index, eSurface** surface) override;
    eResult GetDeviceCaps(eCaps* caps) override;
    uint32_t GetAvailableTextureMem() override;
    eResult EvictManagedResources() override { return RESULT_OK; }
    eResult SetSoftwareVertexProcessing(bool software) override;
    eResult BeginScene() override;
    eResult EndScene() override;

    eResult CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, eFormat format,
                          ePool pool, eTexture** texture, void* sharedHandle) override;
    eResult CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, eFormat format, ePool pool,
                              eCubeTexture** texture, void* sharedHandle) override;
    eResult CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, ePool pool, eVertexBuffer** buffer,
                               void* sharedHandle) override;
    eResult CreateIndexBuffer(uint32_t length, uint32_t usage, eFormat format, ePool pool, eIndexBuffer** buffer,
                              void* sharedHandle) override;
    eResult CreateRenderTarget(uint32_t width, uint32_t height, eFormat format, eMultisampleType multiSample,
                               uint32_t quality, bool lockable, eSurface** surface, void* sharedHandle) override;
    eResult CreateDepthStencilSurface(uint32_t width, uint32_t height, eFormat format, eMultisampleType multiSample,
                                      uint32_t quality, bool discard, eSurface** surface,
                                      void* sharedHandle) override;
    eResult CreateOffscreenPlainSurface(uint32_t width, uint32_t height, eFormat format, ePool pool,
                                        eSurface** surface, void* sharedHandle) override;
    eResult CreateVertexDeclaration(const eVertexElement* elements, eVertexDeclaration** declaration) override;

    eResult SetRenderState(uint32_t state, uint32_t value) override;
    eResult GetRenderState(uint32_t state, uint32_t* value) override;
    eResult SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) override;
    eResult GetTextureStageState(uint32_t stage, uint32_t type, uint32_t* value) override;
    eResult SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value) override;
    eResult GetSamplerState(uint32_t sampler, uint32_t type, uint32_t* value) override;
    eResult SetTexture(uint32_t stage, eBaseTexture* texture) override;
    eResult SetTransform(uint32_t state, const eMatrix* matrix) override;
    eResult GetTransform(uint32_t state, eMatrix* matrix) override;
    eResult SetMaterial(const eMaterial* material) override;
    eResult SetLight(uint32_t index, const eLight* light) override;
    eResult LightEnable(uint32_t index, int32_t enable) override;
    eResult SetViewport(const eViewport* viewport) override;
    eResult GetViewport(eViewport* viewport) override;
    eResult SetScissorRect(const eRect* rect) override;
    eResult SetClipPlane(uint32_t index, const float* plane) override;
    eResult SetRenderTarget(uint32_t index, eSurface* surface) override;
    eResult SetDepthStencilSurface(eSurface* surface) override;
    eResult SetVertexShader(eVertexShader* shader) override;
    eResult SetPixelShader(ePixelShader* shader) override;
    eResult SetVertexShaderConstantF(uint32_t first, const float* data, uint32_t count) override;
    eResult SetPixelShaderConstantF(uint32_t first, const float* data, uint32_t count) override;
    eResult SetFVF(uint32_t fvf) override;
    eResult SetVertexDeclaration(eVertexDeclaration* declaration) override;
    eResult SetStreamSource(uint32_t stream, eVertexBuffer* buffer, uint32_t offset, uint32_t stride) override;
    eResult SetIndices(eIndexBuffer* buffer) override;
    eResult ValidateDevice(uint32_t* passes) override;
    eResult ColorFill(eSurface* surface, const eRect* rect, eColor color) override;
    eResult GetRenderTargetData(eSurface* renderTarget, eSurface* destination) override;

    void InjectCreateFailures(uint32_t count, eResult result) override;

    // What every device of the layer can do.
    static void DefaultCaps(eCaps& caps);

    // The image store behind a surface of this device, or null.
    static eImageStore* StoreOf(eSurface* surface, uint32_t* index);
    static eImageStore* StoreOf(eBaseTexture* texture);

protected:
    struct eStreamBinding
    {
        eVertexBuffer* buffer = nullptr;
        uint32_t offset = 0, stride = 0;
    };

    // Makes the backend part of a new store or buffer; null keeps it CPU-only.
    virtual std::unique_ptr<eImageBackend> MakeImageBackend(eImageStore& store) = 0;
    virtual std::unique_ptr<eBufferBackend> MakeBufferBackend(eResourceType type, uint32_t size, uint32_t usage,
                                                              ePool pool) = 0;
    // Called after Reset rebuilt the back buffer and restored the default states.
    virtual void OnReset() {}
    // Caps to report; the base fills what every device of the layer has.
    virtual void FillCaps(eCaps& caps);
    // Whether a resource of the format, usage and pool can be made (unknown formats never can).
    virtual bool SupportsFormat(eFormat format, uint32_t usage, eResourceType type, ePool pool);
    // Within the largest sides the caps report: anything larger is refused at
    // the call, not left for a draw to find.
    bool FitsCaps(uint32_t width, uint32_t height);

    void RestoreDefaultStates();
    eResult MakeFrameBuffers();
    void ReleaseFrameBuffers();
    // Holds a reference to a bound object, dropping the old one.
    template <class T> static void Bind(T*& slot, T* object)
    {
        if (object)
            object->AddRef();
        if (slot)
            slot->Release();
        slot = object;
    }

    ePresentParameters m_parameters{};
    uint32_t m_renderStates[kRenderStateCount]{};
    uint32_t m_stageStates[kMaxTextureStages][kTextureStageStateCount]{};
    uint32_t m_samplerStates[kMaxSamplers][kSamplerStateCount]{};
    eMatrix m_transforms[512];
    eMaterial m_material{};
    eLight m_lights[kMaxLights]{};
    bool m_lightEnabled[kMaxLights]{};
    eViewport m_viewport{};
    eRect m_scissor{};
    float m_clipPlanes[6][4]{};
    float m_vertexConstants[kVertexShaderConstants][4]{};
    float m_pixelConstants[kPixelShaderConstants][4]{};
    eBaseTexture* m_textures[kMaxSamplers]{};
    eSurface* m_renderTargets[4]{};
    eSurface* m_depthStencil = nullptr;
    eVertexShader* m_vertexShader = nullptr;
    ePixelShader* m_pixelShader = nullptr;
    eVertexDeclaration* m_declaration = nullptr;
    uint32_t m_fvf = 0;
    eStreamBinding m_streams[kMaxStreams];
    eIndexBuffer* m_indices = nullptr;
    bool m_softwareVertexProcessing = false;
    bool m_inScene = false;
    eSurface* m_backBuffer = nullptr;
    eSurface* m_autoDepth = nullptr;

    // Drops every bound object (derived devices call it before their backend goes).
    void UnbindAll();
    // Tells every resource still alive that the device goes (derived devices
    // call it while their backend lives; the base calls it again, for nothing).
    void DetachChildren();

private:
    eResult NewStandalone(bool charge, uint32_t width, uint32_t height, eFormat format, uint32_t usage,
                          ePool pool, eMultisampleType multiSample, uint32_t quality, bool lockable,
                          bool gpuTruth, eSurface** surface);

    friend class eDeviceChild;
    eDeviceChild* m_children = nullptr;
    // The child DetachChildren is telling, until it returns or is deleted.
    eDeviceChild* m_told = nullptr;
    uint64_t m_budget = 256ull << 20;
    uint64_t m_used = 0;
    uint32_t m_failures = 0;
    eResult m_failureResult = ERR_OUTOFVIDEOMEMORY;
};

// The vertex declaration object every device of the layer uses.
class eDeclaration final : public eVertexDeclaration
{
public:
    explicit eDeclaration(std::vector<eVertexElement> elements);
    eResult GetDeclaration(eVertexElement* out, uint32_t* count) override;
    std::vector<eVertexElement> elements; // without the end marker
    uint64_t id; // never reused, unlike the address
};

// The bytes and description behind a buffer of this layer (null for another kind).
const std::vector<uint8_t>* BufferBytes(eDeviceResource* buffer);
eBufferBackend* BufferBackend(eDeviceResource* buffer);

} // namespace Gfx
